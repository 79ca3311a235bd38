// The writing end of a file job: the cleaned page once per checked output format, under
// the output naming rule.
#pragma once

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "formats/PageFiles.h"
#include "formats/SafeWrite.h"
#include "jobs/JobHost.h"
#include "kernel/Bitmap.h"

namespace velmora {

// One of a page's files encoded before its turn came (by an encoder that followed the
// cleaning), or the error that encoder threw. The encoder either gathered the bytes, or
// wrote them into the file's stream as it went, opened on the file's output path; the
// stream's content then replaces the file in its turn.
struct EncodedFile {
  OutputFormat format = OutputFormat::Jpeg;
  std::vector<uint8_t> bytes;
  std::exception_ptr error;
  std::unique_ptr<OutputStream> stream = nullptr;
};

// Writes one file per checked format, in the order of the format table, reading the
// formats and the quality slider from host now. namePath is the input's path, or for one
// page of several its numbered path (NumberedPagePath); the output takes its file name. info
// goes into every format that can hold it. An empty result writes nothing and logs why.
// Each file is replaced only once its new content is complete. encoded, when given, stands
// for the encoding of its format (its error thrown in that encoding's place).
void EncodeImageFiles(JobHost& host, const Bitmap& result, const PageInfo& info,
                      const std::string& namePath, const std::string& outputFolder,
                      FileWriter& writer = DefaultFileWriter(), EncodedFile* encoded = nullptr);

// The same for a page without information.
void EncodeImageFiles(JobHost& host, const Bitmap& result, const std::string& inputPath,
                      const std::string& outputFolder, FileWriter& writer = DefaultFileWriter());

// The files a file job writes for inputPath with these formats checked, in the order it
// writes them: one a format, or for a file of pageCount pages one a format and page under
// the numbered page names. With halves, each page may also be cut in two (its halves
// numbered under the page's name): the files of both ways are listed. A batch knows from
// it every output before any page is cleaned.
std::vector<std::string> OutputPathsOf(const std::string& inputPath,
                                       const std::string& outputFolder,
                                       const std::array<bool, kFormatCount>& formats,
                                       int pageCount = 1, bool halves = false);

// The pages of the file at path as a file job counts them: 1 for a format that holds one
// page, without reading the file; otherwise the file is opened and counted (1 when it
// cannot be read: the job then fails on it).
int PageCountOf(const std::string& path);

}  // namespace velmora
