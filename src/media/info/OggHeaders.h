// What the logical streams that open an Ogg file carry, read from the codec headers of their
// first pages (every logical stream of an Ogg file begins with such a page, all at the file's
// start), so that a file can be routed to its decoder before any decoder library is loaded.
//
// Threads: one caller at a time per stream.
#pragma once

#include <cstdint>
#include <functional>

#include "base/streams/mvStream.h"

namespace sp {

struct TOggStreams {
  bool Ogg = false;     // the stream begins with an Ogg page
  bool Vorbis = false;  // one of its logical streams is Vorbis
  bool Video = false;   // one of them is a picture codec (Theora, Dirac, VP8, ...)
};

namespace OggHeaders {

// One page as its header tells it.
struct TOggPage {
  int64_t At = 0;          // where the page starts
  uint8_t Flags = 0;       // the header type: continued, first, last
  int32_t HeaderSize = 0;  // the fixed header and the lacing values
  int64_t BodySize = 0;    // the packet data after them
};
// Copies up to size bytes at pos into buffer; answers how many came.
using TOggReadAt = std::function<int64_t(int64_t pos, uint8_t* buffer, int64_t size)>;

// Walks the pages from the stream's start, each where the last ended, and hands each to visit
// until it answers false. Answers where the walk ended: the end of the last whole page header
// followed by a missing or broken one, or the start of the page visit declined.
int64_t WALKPAGES(const TOggReadAt& readAt, const std::function<bool(const TOggPage&)>& visit);

// Reads the first pages from the stream's start; the stream's position is left anywhere.
TOggStreams READOGGSTREAMS(TStream* stream);

// Ogg Vorbis without pictures: the files the Ogg Vorbis decoder plays by itself.
inline bool ISVORBISAUDIO(const TOggStreams& streams) {
  return streams.Ogg && streams.Vorbis && !streams.Video;
}

}  // namespace OggHeaders

}  // namespace sp
