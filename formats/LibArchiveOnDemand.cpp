// libarchive, loaded the first time an archive is read rather than when the program starts.
// Linked in the usual way, it and the libraries it needs (XML, Unicode tables, compressors)
// cost every start several milliseconds of loading and relocation, and most runs clean page
// files without ever opening an archive.
//
// The functions below stand in for the library's functions of the same names, which the
// archive reader calls as usual: each looks its real function up once and calls it. A
// program that links libarchive itself (the tests, which write archives) gets the same
// library from dlopen. A function the reader starts to use needs a line here, or the link
// fails naming it.
#include <archive.h>
#include <archive_entry.h>

#include "formats/OnDemandLibrary.h"

namespace {

// The name the library has gone by since libarchive 3.0.
constexpr const char* kLibrary = "libarchive.so.13";
constexpr const char* kPurpose = "archives cannot be read";

}  // namespace

extern "C" {

struct archive* archive_read_new(void) {
  VELMORA_REAL(archive_read_new);
  return real();
}
int archive_read_free(struct archive* a) {
  VELMORA_REAL(archive_read_free);
  return real(a);
}
int archive_read_support_format_zip(struct archive* a) {
  VELMORA_REAL(archive_read_support_format_zip);
  return real(a);
}
int archive_read_support_format_rar(struct archive* a) {
  VELMORA_REAL(archive_read_support_format_rar);
  return real(a);
}
int archive_read_support_format_rar5(struct archive* a) {
  VELMORA_REAL(archive_read_support_format_rar5);
  return real(a);
}
int archive_read_support_format_7zip(struct archive* a) {
  VELMORA_REAL(archive_read_support_format_7zip);
  return real(a);
}
int archive_read_open_memory(struct archive* a, const void* buffer, size_t size) {
  VELMORA_REAL(archive_read_open_memory);
  return real(a, buffer, size);
}
int archive_read_open_fd(struct archive* a, int fd, size_t blockSize) {
  VELMORA_REAL(archive_read_open_fd);
  return real(a, fd, blockSize);
}
int archive_read_next_header(struct archive* a, struct archive_entry** entry) {
  VELMORA_REAL(archive_read_next_header);
  return real(a, entry);
}
la_ssize_t archive_read_data(struct archive* a, void* buffer, size_t size) {
  VELMORA_REAL(archive_read_data);
  return real(a, buffer, size);
}
const char* archive_error_string(struct archive* a) {
  VELMORA_REAL(archive_error_string);
  return real(a);
}
const char* archive_entry_pathname(struct archive_entry* e) {
  VELMORA_REAL(archive_entry_pathname);
  return real(e);
}
const char* archive_entry_pathname_utf8(struct archive_entry* e) {
  VELMORA_REAL(archive_entry_pathname_utf8);
  return real(e);
}
const char* archive_entry_hardlink(struct archive_entry* e) {
  VELMORA_REAL(archive_entry_hardlink);
  return real(e);
}
__LA_MODE_T archive_entry_filetype(struct archive_entry* e) {
  VELMORA_REAL(archive_entry_filetype);
  return real(e);
}
la_int64_t archive_entry_size(struct archive_entry* e) {
  VELMORA_REAL(archive_entry_size);
  return real(e);
}
int archive_entry_size_is_set(struct archive_entry* e) {
  VELMORA_REAL(archive_entry_size_is_set);
  return real(e);
}
int archive_entry_is_data_encrypted(struct archive_entry* e) {
  VELMORA_REAL(archive_entry_is_data_encrypted);
  return real(e);
}
int archive_entry_is_metadata_encrypted(struct archive_entry* e) {
  VELMORA_REAL(archive_entry_is_metadata_encrypted);
  return real(e);
}

}  // extern "C"
