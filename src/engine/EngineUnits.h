// Initialisation and finalisation of the playback engine's units, called after the layers below
// it in start-up order (never from static initialisers).
#pragma once

namespace sp {
void InitializeEngineUnits();
// Runs the finalisations in reverse order.
void FinalizeEngineUnits();
}  // namespace sp
