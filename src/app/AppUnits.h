// Start-up and shut-down of the shell's units, after every library below them.
#pragma once

namespace sp {
void InitializeAppUnits();
void FinalizeAppUnits();
}  // namespace sp
