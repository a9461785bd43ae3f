// Initialisation and finalisation of the presentation library's units, called after the imaging
// units in start-up order (never from static initialisers).
#pragma once

namespace sp {
void InitializePresentationUnits();
// Runs the finalisations in reverse order.
void FinalizePresentationUnits();
}  // namespace sp
