// Decodes every page of the files given, as the file jobs do, and nothing else: the
// decoding half of a cleaning run, for timing against other programs.
//   velmora_decode [-n times] file...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "formats/PageFiles.h"

int main(int argc, char** argv) {
  int times = 1;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "-n") == 0) {
    times = std::atoi(argv[2]);
    first = 3;
  }
  uint64_t pixels = 0;
  try {
    for (int t = 0; t < times; ++t) {
      for (int i = first; i < argc; ++i) {
        const auto source = velmora::OpenPageFile(argv[i]);
        if (!source) throw std::runtime_error(std::string("not a page file: ") + argv[i]);
        for (int p = 0; p < source->PageCount(); ++p) {
          const velmora::Bitmap page = source->DecodePage(p).bitmap;
          pixels += static_cast<uint64_t>(page.Width()) * page.Height();
        }
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora_decode: %s\n", e.what());
    return 1;
  }
  std::printf("%llu pixels\n", static_cast<unsigned long long>(pixels));
  return 0;
}
