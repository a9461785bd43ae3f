// Brings up and tears down the units a test executable links, in the program's start-up order.
#pragma once

namespace sp::test {
void InitializeUnits();
void FinalizeUnits();
}  // namespace sp::test
