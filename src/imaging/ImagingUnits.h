// Initialisation and finalisation of the imaging library's units, called after the base units
// in start-up order (never from static initialisers).
#pragma once

namespace sp {
void InitializeImagingUnits();
// Runs the finalisations in reverse order.
void FinalizeImagingUnits();
}  // namespace sp
