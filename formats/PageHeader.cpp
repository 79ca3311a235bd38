/*
 * Reads a page's sides from the header of a JPEG, PNG, GIF or BMP file and estimates what its
 * decoder will hold. Both ReadPageHeader overloads wrap their input in a HeaderFile, so the
 * parsers work the same on a file and on memory. HeaderOf picks the parser by extension, turns
 * down sides that are not positive and fills in the file size last. Failed reads and wrong
 * signatures end in an empty result; TIFF has no parser here and comes back empty too.
 */
#include "formats/PageHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "util/DString.h"

namespace velmora {

namespace {

// A file read on demand at any offset, closed on destruction; or bytes held in memory.
class HeaderFile {
 public:
  // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer; Size then turns the
  // pipe down because it is not a regular file. A failed open leaves fd_ at -1, which Size reports
  // as nothing.
  explicit HeaderFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  HeaderFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  ~HeaderFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeaderFile(const HeaderFile&) = delete;
  HeaderFile& operator=(const HeaderFile&) = delete;

  // The size of a regular file (or of the bytes), or nothing for anything else.
  std::optional<uint64_t> Size() const {
    if (data_ != nullptr) return size_;
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
  }
  // Exactly n bytes at offset, or false.
  bool Read(uint64_t offset, uint8_t* out, size_t n) const {
    if (data_ != nullptr) {
      // Written as a subtraction because offset + n could wrap around; the first test keeps size_
      // - offset from going below zero.
      if (offset > size_ || n > size_ - offset) return false;
      std::memcpy(out, data_ + offset, n);
      return true;
    }
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
      // pread may return fewer bytes than asked, so the loop goes on; 0 means the end of the file
      // and -1 an error, and both fail the read.
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_ = -1;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

uint32_t Big16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t Big32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint32_t Little16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
int32_t Little32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

// Walks the markers up to the first start-of-frame.
std::optional<PageHeader> JpegHeader(const HeaderFile& file) {
  uint8_t b[8];
  if (!file.Read(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  uint64_t at = 2;
  // The limit bounds the reads spent on a damaged file; fill bytes count toward it as well.
  for (int markers = 0; markers < 1000; ++markers) {
    if (!file.Read(at, b, 4)) return std::nullopt;
    if (b[0] != 0xFF) return std::nullopt;
    if (b[1] == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const uint8_t marker = b[1];
    // In this range C4 holds Huffman tables, C8 is reserved and CC sets arithmetic coding
    // conditions, so none of them starts a frame.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      uint8_t f[8];
      // After the marker and length come precision, height, width and component count, in 1, 2, 2
      // and 1 bytes.
      if (!file.Read(at + 4, f, 6)) return std::nullopt;
      PageHeader h;
      h.height = Big16(f + 1);
      h.width = Big16(f + 3);
      const int components = f[5];
      // A progressive picture of 1000 x 1000 with 3 components counts 6,000,000 bytes, a
      // sequential one of that width 192,000.
      const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      // Coefficients of every block of every component, two bytes each, for a progressive
      // picture; a sequential one is decoded a few rows at a time.
      h.decoderBytes = progressive
                           ? static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height) *
                                 static_cast<uint64_t>(components > 0 ? components : 3) * 2
                           : static_cast<uint64_t>(h.width) * 3 * 64;
      return h;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the data
    // The length counts its own two bytes but not the marker's, so a segment at 2 with length 16
    // is followed by one at 20.
    at += 2 + Big16(b + 2);
  }
  return std::nullopt;
}

std::optional<PageHeader> PngHeader(const HeaderFile& file) {
  static constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                        '\r', '\n', 0x1A, '\n'};
  uint8_t b[24];
  if (!file.Read(0, b, sizeof b)) return std::nullopt;
  for (size_t i = 0; i < kSignature.size(); ++i) {
    if (b[i] != kSignature[i]) return std::nullopt;
  }
  // IHDR must be the first chunk: its length fills bytes 8 to 11, its type 12 to 15, and the sides
  // follow from 16.
  if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return std::nullopt;
  PageHeader h;
  h.width = Big32(b + 16);
  h.height = Big32(b + 20);
  // Two rows of up to 16 bits per channel with alpha.
  h.decoderBytes = static_cast<uint64_t>(h.width) * 8 * 2;
  return h;
}

std::optional<PageHeader> GifHeader(const HeaderFile& file) {
  uint8_t b[10];
  if (!file.Read(0, b, sizeof b) || b[0] != 'G' || b[1] != 'I' || b[2] != 'F') {
    return std::nullopt;
  }
  PageHeader h;
  h.width = Little16(b + 6);
  h.height = Little16(b + 8);
  h.decoderBytes = static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height);
  return h;
}

std::optional<PageHeader> BmpHeader(const HeaderFile& file) {
  uint8_t b[26];
  if (!file.Read(0, b, 18) || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  const int32_t infoSize = Little32(b + 14);
  PageHeader h;
  // The 12-byte header holds unsigned 16-bit sides; the others are read as signed 32-bit sides.
  if (infoSize == 12) {
    if (!file.Read(18, b + 18, 4)) return std::nullopt;
    h.width = Little16(b + 18);
    h.height = Little16(b + 20);
  } else {
    if (!file.Read(18, b + 18, 8)) return std::nullopt;
    h.width = Little32(b + 18);
    // Widened to 64 bits before the sign is turned, since -2147483648 has no positive int32_t.
    const int64_t height = Little32(b + 22);
    h.height = height < 0 ? -height : height;  // negative: rows stored top-down
  }
  return h;
}

std::optional<PageHeader> HeaderOf(const HeaderFile& file, const std::string& name) {
  const std::optional<uint64_t> size = file.Size();
  if (!size) return std::nullopt;
  const std::string ext = AnsiUpperCase(ExtractFileExt(name));
  std::optional<PageHeader> header;
  if (ext == ".JPG" || ext == ".JPEG" || ext == ".JPE" || ext == ".JFIF") header = JpegHeader(file);
  if (ext == ".PNG") header = PngHeader(file);
  if (ext == ".GIF") header = GifHeader(file);
  if (ext == ".BMP") header = BmpHeader(file);
  if (!header || header->width <= 0 || header->height <= 0) return std::nullopt;
  header->fileBytes = *size;
  return header;
}

}  // namespace

std::optional<PageHeader> ReadPageHeader(const std::string& path) {
  return HeaderOf(HeaderFile(path), path);
}

std::optional<PageHeader> ReadPageHeader(const uint8_t* data, size_t size,
                                         const std::string& name) {
  return HeaderOf(HeaderFile(data, size), name);
}

}  // namespace velmora
