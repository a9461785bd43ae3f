// What the logical streams that open an Ogg file carry, read from the codec headers of their
// first pages (every logical stream of an Ogg file begins with such a page, all at the file's
// start), so that a file can be routed to its decoder before any decoder library is loaded.
//
// Threads: one caller at a time per stream.
#pragma once

#include "base/streams/mvStream.h"

namespace sp {

struct TOggStreams {
  bool Ogg = false;     // the stream begins with an Ogg page
  bool Vorbis = false;  // one of its logical streams is Vorbis
  bool Video = false;   // one of them is a picture codec (Theora, Dirac, VP8, ...)
};

namespace OggHeaders {

// Reads the first pages from the stream's start; the stream's position is left anywhere.
TOggStreams READOGGSTREAMS(TStream* stream);

// Ogg Vorbis without pictures: the files the Ogg Vorbis decoder plays by itself.
inline bool ISVORBISAUDIO(const TOggStreams& streams) {
  return streams.Ogg && streams.Vorbis && !streams.Video;
}

}  // namespace OggHeaders

}  // namespace sp
