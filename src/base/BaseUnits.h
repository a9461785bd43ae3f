// Initialisation and finalisation of the base library's units, called explicitly in start-up
// order by the program's entry and by the test runner (never from static initialisers).
#pragma once

namespace sp {
void InitializeBaseUnits();
// Runs the finalisations in reverse order; the leak report comes last.
void FinalizeBaseUnits();
}  // namespace sp
