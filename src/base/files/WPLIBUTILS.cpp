/*
 * Wraps dlopen, dlsym and dlclose behind an integer handle, where 0 stands for no library and is
 * turned away before the system is called.
 */
#include "base/files/WPLIBUTILS.h"

#include <dlfcn.h>

#include "base/text/PathCase.h"

namespace sp {

HMODULE LOADLIBRARYW(const std::u16string& path) {
  return reinterpret_cast<HMODULE>(dlopen(PathCase::TOUTF8(path).c_str(), RTLD_LAZY));
}

void* GETPROCADDRESS(HMODULE handle, const std::string& symbol) {
  if (handle == 0) return nullptr;
  return dlsym(reinterpret_cast<void*>(handle), symbol.c_str());
}

void FREELIBRARY(HMODULE handle) {
  if (handle != 0) dlclose(reinterpret_cast<void*>(handle));
}

}  // namespace sp
