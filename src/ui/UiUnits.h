// Start-up and shut-down of the player screens' units, after the libraries below them.
#pragma once

namespace sp {
void InitializeUiUnits();
// Empties the hooks the shell filled, in reverse order.
void FinalizeUiUnits();
}  // namespace sp
