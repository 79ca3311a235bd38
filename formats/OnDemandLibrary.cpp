#include "formats/OnDemandLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace velmora::ondemand {

void* FindFunction(const char* soname, const char* name, const char* purpose) {
  // Each stand-in looks its function up once; a library already open is only counted again.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror() is only valid right after the call that failed.
    const char* why = dlerror();
    throw std::runtime_error(std::string(purpose) + ": " + (why != nullptr ? why : soname));
  }
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    throw std::runtime_error(std::string(purpose) + ": " + soname + " has no " + name);
  }
  return symbol;
}

}  // namespace velmora::ondemand
