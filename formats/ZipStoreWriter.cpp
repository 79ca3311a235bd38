/*
 * Writes a ZIP archive in one forward pass. Add writes a local header and the data, and remembers
 * checksum, size and offset in entries_; Finish turns those records into the central directory,
 * appends the end records and commits the output. Offsets are taken from out_->Size(), so the
 * archive has to start at the beginning of the output and nothing else may write to it meanwhile.
 * Call Finish once, after the last Add.
 */
#include "formats/ZipStoreWriter.h"

#include <zlib.h>

#include <stdexcept>

namespace velmora {

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kZip64EndOfDirectory = 0x06064b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr uint16_t kZip64ExtraTag = 0x0001;
constexpr uint16_t kVersionStored = 10;  // 1.0: stored entries
constexpr uint16_t kVersionZip64 = 45;   // 4.5: ZIP64 records
// The upper byte names the host system, 3 for Unix, which tells readers to take a file mode from
// the upper half of the external attributes.
constexpr uint16_t kMadeByUnix = 3 << 8;
constexpr uint32_t kFileMode = 0100644;

// Little-endian fields, appended.
class Bytes {
 public:
  void U16(uint32_t v) {
    data_.push_back(static_cast<uint8_t>(v));
    data_.push_back(static_cast<uint8_t>(v >> 8));
  }
  // The low half goes first, so 0x04034b50 comes out as the bytes 50 4B 03 04.
  void U32(uint32_t v) {
    U16(v & 0xffff);
    U16(v >> 16);
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Text(const std::string& s) { data_.insert(data_.end(), s.begin(), s.end()); }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

uint32_t Crc32(const std::vector<uint8_t>& bytes) {
  return static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
}

// MS-DOS date and time fields of t in local time; 1980-01-01 for times before the format's
// epoch.
void DosTimeStamp(std::time_t t, uint16_t& time, uint16_t& date) {
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr || local.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  // Five bits are left for the seconds, so they are halved: 13:45:31 becomes 26624 + 1440 + 15 =
  // 28079 and reads back as 13:45:30.
  time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  // tm_year counts from 1900 and the format from 1980, hence the 80; tm_mon starts at 0 and the
  // format's months at 1.
  date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                               local.tm_mday);
}

}  // namespace

ZipStoreWriter::ZipStoreWriter(std::unique_ptr<OutputStream> out, std::time_t modified)
    : out_(std::move(out)) {
  DosTimeStamp(modified, dosTime_, dosDate_);
}

void ZipStoreWriter::Put(const std::vector<uint8_t>& bytes) {
  out_->Write(bytes.data(), bytes.size());
}

void ZipStoreWriter::Add(const std::string& name, const std::vector<uint8_t>& bytes) {
  // 0xffffffff itself is refused as well, because in a 32-bit size field it means that the real
  // size is in a ZIP64 field. This check and the next come before any output, so a refused entry
  // leaves the archive as it was.
  if (bytes.size() >= 0xffffffffu) {
    throw std::runtime_error("cannot store " + name + ": 4 GiB or more, too large for an entry");
  }
  if (name.size() > 0xffff) throw std::runtime_error("cannot store an entry with so long a name");
  Entry entry;
  entry.name = name;
  entry.crc = Crc32(bytes);
  entry.size = static_cast<uint32_t>(bytes.size());
  // Taken before the header is written, since the directory must point at the local header and not
  // at the data.
  entry.offset = out_->Size();

  // Sizes and checksum are known before the data, so the local header carries them and no
  // data descriptor follows: the layout every reader handles.
  Bytes header;
  header.U32(kLocalHeader);
  header.U16(kVersionStored);
  header.U16(0);  // flags
  header.U16(0);  // stored
  header.U16(dosTime_);
  header.U16(dosDate_);
  header.U32(entry.crc);
  header.U32(entry.size);  // compressed
  header.U32(entry.size);  // uncompressed
  header.U16(static_cast<uint32_t>(entry.name.size()));
  header.U16(0);  // no extra field
  header.Text(entry.name);
  Put(header.data());
  Put(bytes);
  // Recorded after both writes, so an entry whose writing throws is not listed.
  entries_.push_back(std::move(entry));
}

void ZipStoreWriter::Finish() {
  const uint64_t directoryOffset = out_->Size();
  Bytes directory;
  for (const Entry& e : entries_) {
    // The marker value 0xffffffff counts as far too. The directory lies behind the entries, so a
    // far entry also brings in the ZIP64 end records below.
    const bool farOffset = e.offset >= 0xffffffffu;
    directory.U32(kCentralHeader);
    directory.U16(kMadeByUnix | (farOffset ? kVersionZip64 : kVersionStored));
    directory.U16(farOffset ? kVersionZip64 : kVersionStored);
    directory.U16(0);  // flags
    directory.U16(0);  // stored
    directory.U16(dosTime_);
    directory.U16(dosDate_);
    directory.U32(e.crc);
    directory.U32(e.size);
    directory.U32(e.size);
    directory.U16(static_cast<uint32_t>(e.name.size()));
    // Tag 2 bytes, length 2 and offset 8 make 12. The sizes stay out of the extra field because
    // Add keeps them within 32 bits.
    directory.U16(farOffset ? 12 : 0);  // extra field length
    directory.U16(0);                   // comment length
    directory.U16(0);                   // disk number
    directory.U16(0);                   // internal attributes
    directory.U32(kFileMode << 16);     // external attributes: a plain file, rw-r--r--
    directory.U32(farOffset ? 0xffffffffu : static_cast<uint32_t>(e.offset));
    directory.Text(e.name);
    if (farOffset) {
      directory.U16(kZip64ExtraTag);
      directory.U16(8);
      directory.U64(e.offset);
    }
  }
  Put(directory.data());
  const uint64_t directorySize = directory.data().size();
  const uint64_t count = entries_.size();

  Bytes end;
  const bool zip64 =
      count > 0xfffe || directoryOffset >= 0xffffffffu || directorySize >= 0xffffffffu;
  if (zip64) {
    // The end records are still only in memory, so the output's present size is where this one
    // will start; the locator needs that position.
    const uint64_t recordOffset = out_->Size();
    end.U32(kZip64EndOfDirectory);
    // Counts what follows this field: two versions of 2 bytes, two disk numbers of 4 and four
    // values of 8 make 44.
    end.U64(44);  // size of the rest of this record
    end.U16(kMadeByUnix | kVersionZip64);
    end.U16(kVersionZip64);
    end.U32(0);  // this disk
    end.U32(0);  // disk of the directory
    end.U64(count);
    end.U64(count);
    end.U64(directorySize);
    end.U64(directoryOffset);
    end.U32(kZip64Locator);
    end.U32(0);  // disk of the ZIP64 record
    end.U64(recordOffset);
    end.U32(1);  // disks in all
  }
  end.U32(kEndOfDirectory);
  end.U16(0);
  end.U16(0);
  // All ones send the reader to the ZIP64 record. Once one value needs it, all four fields are
  // marked, which is why 65,535 entries already count as too many for the short form.
  end.U16(zip64 ? 0xffff : static_cast<uint32_t>(count));
  end.U16(zip64 ? 0xffff : static_cast<uint32_t>(count));
  end.U32(zip64 ? 0xffffffffu : static_cast<uint32_t>(directorySize));
  end.U32(zip64 ? 0xffffffffu : static_cast<uint32_t>(directoryOffset));
  end.U16(0);  // comment length
  Put(end.data());
  // Commits last, after the directory and end records have been handed to the output.
  out_->Commit();
}

}  // namespace velmora
