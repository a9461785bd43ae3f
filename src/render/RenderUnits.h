// Initialisation and finalisation of the 3D rendering library's units, called after the
// presentation units in start-up order (never from static initialisers).
#pragma once

namespace sp {
void InitializeRenderUnits();
// Runs the finalisations in reverse order.
void FinalizeRenderUnits();
}  // namespace sp
