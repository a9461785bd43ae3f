// Dynamic libraries loaded by path or name at run time.
#pragma once

#include <cstdint>
#include <string>

namespace sp {

using HMODULE = uintptr_t;

// The library's handle (lazy binding), 0 when it cannot be loaded.
HMODULE LOADLIBRARYW(const std::u16string& path);
// The symbol's address, nil when the library has none.
void* GETPROCADDRESS(HMODULE handle, const std::string& symbol);
void FREELIBRARY(HMODULE handle);

}  // namespace sp
