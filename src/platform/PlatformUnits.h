// Initialisation and finalisation of the platform layer's units, called after the imaging units
// in start-up order: they fill the hooks of the libraries below.
#pragma once

namespace sp {
void InitializePlatformUnits();
// Runs the finalisations in reverse order.
void FinalizePlatformUnits();
}  // namespace sp
