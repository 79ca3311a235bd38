#include "formats/PageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/PageMemory.h"
#include "util/DString.h"

namespace velmora {

namespace {

enum class InputKind { None, Jpeg, Bmp, Gif, Png };

InputKind KindOf(const std::string& path) {
  const std::string ext = AnsiUpperCase(ExtractFileExt(path));
  if (ext == ".JPG") return InputKind::Jpeg;
  if (ext == ".BMP") return InputKind::Bmp;
  if (ext == ".GIF") return InputKind::Gif;
  if (ext == ".PNG") return InputKind::Png;
  return InputKind::None;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The whole content of a file, in memory that is cheap to fill (see PageMemory).
struct FileBytes {
  PageMemory data;
  size_t size = 0;
};

// Opened without waiting, so that a named pipe or a device given a page's name is refused
// instead of holding the job until something writes to it.
FileBytes ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw ImageError("cannot read " + path + ": " + std::strerror(errno));
  std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
  if (!file) {
    const int err = errno;
    ::close(fd);
    throw ImageError("cannot read " + path + ": " + std::strerror(err));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw ImageError("cannot read " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw ImageError("cannot read " + path + ": it is a folder");
  if (!S_ISREG(st.st_mode)) throw ImageError("cannot read " + path + ": not a regular file");
  FileBytes bytes;
  const size_t expected = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  bytes.data = AllocatePageMemory(std::max<size_t>(expected, 1));
  bytes.size = std::fread(bytes.data.get(), 1, expected, file.get());
  if (std::ferror(file.get())) {
    throw ImageError("cannot read " + path + ": " + std::strerror(errno));
  }
  return bytes;
}

}  // namespace

bool IsPageFile(const std::string& path) { return KindOf(path) != InputKind::None; }

Bitmap DecodeImageFile(const std::string& path, const RowsWanted& rowsWanted) {
  const InputKind kind = KindOf(path);
  if (kind == InputKind::None) return Bitmap();
  const FileBytes file = ReadWholeFile(path);
  const uint8_t* bytes = file.data.get();
  switch (kind) {
    case InputKind::Jpeg:
      return rowsWanted ? DecodeJpegRows(bytes, file.size, path, rowsWanted)
                        : DecodeJpeg(bytes, file.size, path);
    case InputKind::Bmp:
      return DecodeBmp(bytes, file.size, path);
    case InputKind::Gif:
      return DecodeGif(bytes, file.size, path);
    case InputKind::Png:
      return DecodePng(bytes, file.size, path);
    case InputKind::None:
      break;
  }
  return Bitmap();
}

std::string OutputPath(const std::string& inputPath, const std::string& outputFolder,
                       OutputFormat format) {
  return AddBackslash(outputFolder) +
         ChangeFileExt(ExtractFileName(inputPath), SpecOf(format).extension);
}

int PngLevelForQuality(int quality) {
  // Integer division truncates toward zero, like the real quotient's truncation.
  return (quality - 1) / 10;
}

std::vector<uint8_t> EncodePage(const Bitmap& result, OutputFormat format, int quality) {
  switch (format) {
    case OutputFormat::Bitmap:
      return EncodeBmp(result);
    case OutputFormat::Jpeg:
      return EncodeJpeg(result, quality);
    case OutputFormat::Png:
      return EncodePng(result, PngLevelForQuality(quality));
    case OutputFormat::Gif:
      return EncodeGif(result);
  }
  return {};
}

}  // namespace velmora
