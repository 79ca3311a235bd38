#include "formats/OnDemandLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace velmora::ondemand {

void* OpenLibrary(const char* soname, const char* purpose) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror() is only valid right after the call that failed.
    const char* why = dlerror();
    throw std::runtime_error(std::string(purpose) + ": " + (why != nullptr ? why : soname));
  }
  return handle;
}

void* FindFunction(void* handle, const char* soname, const char* name, const char* purpose) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    throw std::runtime_error(std::string(purpose) + ": " + soname + " has no " + name);
  }
  return symbol;
}

}  // namespace velmora::ondemand
