// The heap under an address-space limit (ulimit -v): the C library gives each thread that
// allocates a heap of its own, reserving 64 MB of address space apiece; a dozen threads' unused
// reservations use up a limit the player itself is far from needing.
#pragma once

namespace sp {

// The heaps the threads share when an address-space limit is in force.
inline constexpr int kHeapsUnderAddressLimit = 2;

// With a finite address-space limit, the threads share a few heaps instead of one a thread;
// without one, nothing changes. Answers whether a limit was found, and keeps the answer for
// UNDERADDRESSSPACELIMIT. Called once, at start-up, before any thread allocates.
bool FITHEAPSTOADDRESSLIMIT();

// Whether FITHEAPSTOADDRESSLIMIT found a finite limit. A limit can only be lowered from inside
// the process, which the player never does, so the answer holds for the whole run.
bool UNDERADDRESSSPACELIMIT();

}  // namespace sp
