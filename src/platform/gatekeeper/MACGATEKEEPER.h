// Whether the player runs from a translocated copy of its bundle: Linux does not move downloaded
// programs, so the answer is always no.
//
// Threads: any.
#pragma once

#include <string>

namespace sp::MACGATEKEEPER {
// Always false; path is left unchanged.
bool ISTRANSLOCATED(std::u16string& path);
}  // namespace sp::MACGATEKEEPER
