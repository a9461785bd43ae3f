#include "media/info/OggHeaders.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "media/info/StreamWindow.h"

namespace sp::OggHeaders {

namespace {

constexpr int32_t kPageHeader = 27;  // "OggS" up to the segment count
constexpr uint8_t kFirstPage = 0x02;
// Beginning pages looked at; a file multiplexes far fewer streams.
constexpr int kMaxStreams = 64;

bool StartsWith(const uint8_t* packet, int32_t size, std::string_view magic) {
  return size >= static_cast<int32_t>(magic.size()) &&
         std::memcmp(packet, magic.data(), magic.size()) == 0;
}

// The identification headers of the picture codecs Ogg carries ("\200" is the header's type byte).
bool IsPictureCodec(const uint8_t* packet, int32_t size) {
  constexpr std::string_view kMagics[] = {
      {"\200theora", 7}, {"BBCD\0", 5}, {"OVP80", 5}, {"\200daala", 6}, {"\001video\0\0\0", 9}};
  for (std::string_view magic : kMagics)
    if (StartsWith(packet, size, magic)) return true;
  return false;
}

}  // namespace

TOggStreams READOGGSTREAMS(TStream* stream) {
  TOggStreams streams;
  if (!stream) return streams;
  TStreamWindow window(stream);
  int64_t pos = 0;
  for (int page = 0; page < kMaxStreams; ++page) {
    uint8_t header[kPageHeader];
    if (!window.ReadAllAt(pos, header, kPageHeader) || std::memcmp(header, "OggS", 4) != 0) break;
    if (page == 0) streams.Ogg = true;
    // The beginning pages of all logical streams come first; the first other page ends them.
    if (!(header[5] & kFirstPage)) break;
    uint8_t lacing[255];
    const int32_t segments = header[26];
    if (!window.ReadAllAt(pos + kPageHeader, lacing, segments)) break;
    int32_t body = 0;
    for (int32_t i = 0; i < segments; ++i) body += lacing[i];
    // A codec's identification header is the beginning page's one packet; its magic is enough.
    uint8_t packet[16] = {};
    const int32_t got = window.ReadAt(pos + kPageHeader + segments, packet,
                                      std::min<int32_t>(body, sizeof(packet)));
    if (StartsWith(packet, got, std::string_view("\001vorbis", 7))) streams.Vorbis = true;
    if (IsPictureCodec(packet, got)) streams.Video = true;
    pos += kPageHeader + segments + body;
  }
  return streams;
}

}  // namespace sp::OggHeaders
