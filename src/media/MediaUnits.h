// Initialisation and finalisation of the media library's units, called after the presentation
// units in start-up order (never from static initialisers).
#pragma once

namespace sp {
void InitializeMediaUnits();
// Runs the finalisations in reverse order.
void FinalizeMediaUnits();
}  // namespace sp
