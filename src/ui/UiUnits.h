// Start-up and shut-down of the player screens' units, after the libraries below them.
#pragma once

namespace sp {
// Installs the common navigation bar's allocator, then the overlay's maker into the engine's
// overlay hook.
void InitializeUiUnits();
// Empties the hooks the shell filled and puts the engine's overlay hook back, in reverse order.
void FinalizeUiUnits();
}  // namespace sp
