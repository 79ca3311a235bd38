// A shared library opened the first time one of its functions is called instead of when the
// program starts. Linked in the usual way, a library and the ones it needs cost every start
// their loading and relocation, even in runs that never call it.
//
// A file of stand-ins (formats/Lib*OnDemand.cpp) defines functions of the library's own names,
// each of which finds its real function once, in a function-local static, and calls it. A
// program that links the library itself (the tests) gets the same library from dlopen. A
// function the program starts to use needs a stand-in, or the link fails naming it.
#pragma once

namespace velmora::ondemand {

// The function name of library soname, opening the library when it is not open yet; throws
// std::runtime_error("<purpose>: <why>") when it cannot be opened and
// std::runtime_error("<purpose>: <soname> has no <name>") when it lacks the function.
void* FindFunction(const char* soname, const char* name, const char* purpose);

// The same, as the type of the stand-in it is found for.
template <typename Function>
Function Find(Function, const char* soname, const char* name, const char* purpose) {
  return reinterpret_cast<Function>(FindFunction(soname, name, purpose));
}

}  // namespace velmora::ondemand

// In a stand-in: real, the library's function of the stand-in's own name, found on the
// first call. The file of stand-ins names its library kLibrary and what fails without it
// kPurpose.
#define VELMORA_REAL(name) \
  static const auto real = velmora::ondemand::Find(&::name, kLibrary, #name, kPurpose)
