// The CBZ pack: a ZIP of the encoded pages, each stored as it is (pages are compressed
// already), named by its number in reading order ("0001.jpg", "0002.jpg", ...).
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "formats/PackWriter.h"
#include "formats/SafeWrite.h"
#include "formats/ZipStoreWriter.h"

namespace velmora {

class CbzWriter : public PackWriter {
 public:
  // out receives the archive; modified is the time stamp of every entry.
  CbzWriter(std::unique_ptr<OutputStream> out, int pageCount, std::time_t modified)
      : zip_(std::move(out), modified), pageCount_(pageCount) {}

  void AddPage(const PackPage& page) override;
  void Finish() override { zip_.Finish(); }

  // The entry name of page number n of pageCount with extension ext: n in at least four
  // digits, more when pageCount needs them. A page that failed leaves its number unused.
  static std::string EntryName(int number, int pageCount, const std::string& ext);

 private:
  ZipStoreWriter zip_;
  int pageCount_;
};

}  // namespace velmora
