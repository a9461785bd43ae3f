// The per-show service of slides and show objects: so far the reading of the show's stored
// "ExeGUID", the key under which the glyph cache keeps this show's vector outlines.
//
// Threads: READEXEGUID only reads the stream it is given; any thread.
#pragma once

#include <string>

namespace sp {

class TStream;

// A 32-bit length and that many UTF-16 characters from the stream's position. A length that is
// negative or larger than what the stream still holds, or a stream too short for the length,
// gives the empty text: the show then has no GUID.
std::u16string READEXEGUID(TStream* stream);

}  // namespace sp
