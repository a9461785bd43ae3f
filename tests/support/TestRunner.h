// The body every test runner shares: units up in start-up order, the tests, units down, and a
// failed run when the leak report found objects that outlived the tests.
#pragma once

namespace sp::test {
// initializeMore and finalizeMore (may be nil) bring up and down the units of the layers above
// base and imaging that the executable links.
int RunAllTestsWithUnits(int argc, char** argv, void (*initializeMore)(),
                         void (*finalizeMore)());
}  // namespace sp::test
