// zlib, loaded the first time a CBZ pack's check sums are worked out (or with libpng, which
// needs it) rather than when the program starts: a library linked in the usual way costs
// every start its loading and relocation.
//
// The function below stands in for the library's function of the same name (see
// formats/OnDemandLibrary.h).
#include <zlib.h>

#include "formats/OnDemandLibrary.h"

extern "C" {

uLong crc32_z(uLong crc, const Bytef* bytes, z_size_t length) {
  // crc32_z came with zlib 1.2.9.
  static const auto real =
      velmora::ondemand::Find(&::crc32_z, "libz.so.1", "crc32_z", "CBZ packs cannot be written");
  return real(crc, bytes, length);
}

}  // extern "C"
