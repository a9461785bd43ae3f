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

int64_t WALKPAGES(const TOggReadAt& readAt, const std::function<bool(const TOggPage&)>& visit) {
  int64_t at = 0;
  for (;;) {
    uint8_t header[kPageHeader + 255];
    if (readAt(at, header, kPageHeader) != kPageHeader || std::memcmp(header, "OggS", 4) != 0)
      return at;
    const int32_t segments = header[26];
    if (readAt(at + kPageHeader, header + kPageHeader, segments) != segments) return at;
    TOggPage page{at, header[5], kPageHeader + segments, 0};
    for (int32_t i = 0; i < segments; ++i) page.BodySize += header[kPageHeader + i];
    if (!visit(page)) return at;
    at += page.HeaderSize + page.BodySize;
  }
}

TOggStreams READOGGSTREAMS(TStream* stream) {
  TOggStreams streams;
  if (!stream) return streams;
  TStreamWindow window(stream);
  const TOggReadAt readAt = [&window](int64_t pos, uint8_t* buffer, int64_t size) {
    return window.ReadAt(pos, buffer, static_cast<int32_t>(size));
  };
  int pages = 0;
  WALKPAGES(readAt, [&](const TOggPage& page) {
    streams.Ogg = true;
    // The beginning pages of all logical streams come first; the first other page ends them.
    if (!(page.Flags & kFirstPage)) return false;
    // A codec's identification header is the beginning page's one packet; its magic is enough.
    uint8_t packet[16] = {};
    const int32_t got = window.ReadAt(page.At + page.HeaderSize, packet,
                                      static_cast<int32_t>(std::min<int64_t>(page.BodySize, 16)));
    if (StartsWith(packet, got, std::string_view("\001vorbis", 7))) streams.Vorbis = true;
    if (IsPictureCodec(packet, got)) streams.Video = true;
    return ++pages < kMaxStreams;
  });
  return streams;
}

}  // namespace sp::OggHeaders
