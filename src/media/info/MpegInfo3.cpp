#include "media/info/MpegInfo3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "media/info/StreamWindow.h"
#include "media/streams/MusicTypes.h"

namespace sp {

namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index].
constexpr int kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

constexpr int kSampleRates[3] = {44100, 48000, 32000};

// The frame bytes a side-information block takes before a Xing header, after the 4 header bytes.
int XingOffset(const TMpegHeader& h) {
  if (h.Version == 1) return 4 + (h.Mode == 3 ? 17 : 32);
  return 4 + (h.Mode == 3 ? 9 : 17);
}

// Bytes looked at for a VBR header from the first frame's start.
constexpr int32_t kVbrSearchSize = 1729;

struct TVbrHeader {
  bool Found = false;
  uint32_t Frames = 0;
  uint32_t Bytes = 0;
};

TVbrHeader ReadVbrHeader(TStreamWindow& window, int64_t frameStart, const TMpegHeader& h) {
  TVbrHeader vbr;
  uint8_t frame[kVbrSearchSize] = {};
  int32_t got = window.ReadAt(frameStart, frame, kVbrSearchSize);
  int xing = XingOffset(h);
  // "Info" is the same header written for constant bit rate.
  if (xing + 8 <= got &&
      (std::memcmp(frame + xing, "Xing", 4) == 0 || std::memcmp(frame + xing, "Info", 4) == 0)) {
    uint32_t flags = BigEndian32(frame + xing + 4);
    int at = xing + 8;
    vbr.Found = true;
    if ((flags & 1) && at + 4 <= got) {
      vbr.Frames = BigEndian32(frame + at);
      at += 4;
    }
    if ((flags & 2) && at + 4 <= got) vbr.Bytes = BigEndian32(frame + at);
    return vbr;
  }
  constexpr int kVbri = 4 + 32;
  if (kVbri + 18 <= got && std::memcmp(frame + kVbri, "VBRI", 4) == 0) {
    vbr.Found = true;
    vbr.Bytes = BigEndian32(frame + kVbri + 10);
    vbr.Frames = BigEndian32(frame + kVbri + 14);
  }
  return vbr;
}

// Where the audio starts after an ID3v2 tag at start; start itself when there is none.
int64_t SkipId3v2(TStreamWindow& window, int64_t start) {
  uint8_t tag[10];
  if (!window.ReadAllAt(start, tag, 10) || std::memcmp(tag, "ID3", 3) != 0 || tag[3] == 0xFF ||
      tag[4] == 0xFF)
    return start;
  int64_t size = 0;
  for (int i = 6; i < 10; ++i) {
    if (tag[i] & 0x80) return start;
    size = (size << 7) | tag[i];
  }
  return start + size + 10;
}

bool HeaderAt(TStreamWindow& window, int64_t pos, TMpegHeader& h) {
  int b0 = window.ByteAt(pos);
  if (b0 != 0xFF) return false;
  uint8_t bytes[4] = {0xFF, 0, 0, 0};
  for (int i = 1; i < 4; ++i) {
    int b = window.ByteAt(pos + i);
    if (b < 0) return false;
    bytes[i] = static_cast<uint8_t>(b);
  }
  return TMpegInfo::PARSEHEADER(bytes, h);
}

// The PCM frames of the MPEG frames from `start` on, walked header by header up to the end or to
// the first byte that is no frame; `varying` tells whether their bit rates differ.
int64_t WalkFrames(TStreamWindow& window, int64_t start, int64_t end, bool& varying) {
  int64_t samples = 0;
  int firstRate = 0;
  varying = false;
  TMpegHeader h;
  for (int64_t pos = start; pos + 4 <= end && HeaderAt(window, pos, h);) {
    int length = h.FrameLength();
    if (length <= 4 || pos + length > end) break;
    if (firstRate == 0) firstRate = h.BitRate;
    varying = varying || h.BitRate != firstRate;
    samples += h.SamplesPerFrame();
    pos += length;
  }
  return samples;
}

int32_t ToInt32(double v) {
  if (!(v >= 0)) return 0;
  return static_cast<int32_t>(std::min<double>(std::llround(v), std::numeric_limits<int32_t>::max()));
}

}  // namespace

int TMpegHeader::FrameLength() const {
  // Layer I counts in 4-byte slots, 384 samples a frame; layer II 1152 samples in every version;
  // layer III 576 samples outside MPEG-1.
  if (Layer == 1) return (12 * BitRate * 1000 / SampleRate + Padding) * 4;
  int coefficient = (Layer == 3 && Version != 1) ? 72 : 144;
  return coefficient * BitRate * 1000 / SampleRate + Padding;
}

int TMpegHeader::SamplesPerFrame() const {
  if (Layer == 1) return 384;
  return (Layer == 3 && Version != 1) ? 576 : 1152;
}

bool TMpegInfo::PARSEHEADER(const uint8_t* b, TMpegHeader& h) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  int versionBits = (b[1] >> 3) & 3;
  int layerBits = (b[1] >> 1) & 3;
  int bitRateIndex = b[2] >> 4;
  int rateIndex = (b[2] >> 2) & 3;
  if (versionBits == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 ||
      rateIndex == 3 || (b[3] & 3) == 2)
    return false;
  h.Version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
  h.Layer = 4 - layerBits;
  h.BitRate = kBitRates[h.Version == 1 ? 0 : 1][h.Layer - 1][bitRateIndex];
  int divider = h.Version == 1 ? 1 : h.Version == 2 ? 2 : 4;
  h.SampleRate = kSampleRates[rateIndex] / divider;
  h.Padding = (b[2] >> 1) & 1;
  h.Mode = b[3] >> 6;
  return true;
}

bool TMpegInfo::GETMEDIAINFO(TStream* stream, TMediaInfo& info, int32_t bitRate) {
  TStreamWindow window(stream);
  return GETMEDIAINFORANGE(window, 0, window.Size(), info, bitRate);
}

int64_t TMpegInfo::COUNTPCMFRAMES(TStream* stream) {
  int64_t was = MusicTypes::STREAMWRAPPER->GETPOINTER(stream);
  TStreamWindow window(stream);
  TMediaInfo info;
  int64_t frames = -1;
  if (GETMEDIAINFORANGE(window, 0, window.Size(), info, 0) && info.Vbr == 0) {
    bool varying = false;
    frames = WalkFrames(window, info.DataOffset, int64_t{info.DataOffset} + info.DataSize, varying);
  }
  MusicTypes::STREAMWRAPPER->SETPOINTER(stream, was, 0);
  return frames;
}

bool TMpegInfo::GETMEDIAINFORANGE(TStreamWindow& window, int64_t start, int64_t end,
                                  TMediaInfo& info, int32_t bitRate) {
  end = std::min(end, window.Size());
  int64_t pos = SkipId3v2(window, start);
  TMpegHeader first, second;
  int64_t frameStart = -1;
  for (; pos + 4 <= end; ++pos) {
    if (!HeaderAt(window, pos, first)) continue;
    int64_t next = pos + first.FrameLength();
    if (next + 4 <= end && HeaderAt(window, next, second)) {
      frameStart = pos;
      break;
    }
  }
  if (frameStart < 0) return false;

  int64_t audioEnd = end;
  uint8_t tag[3];
  if (end - frameStart >= 128 && window.ReadAllAt(end - 128, tag, 3) &&
      std::memcmp(tag, "TAG", 3) == 0)
    audioEnd -= 128;
  int64_t audioBytes = audioEnd - frameStart;
  TVbrHeader vbr = ReadVbrHeader(window, frameStart, first);

  double duration;
  if (vbr.Found && vbr.Frames > 0)
    duration = static_cast<double>(vbr.Frames) * first.SamplesPerFrame() / first.SampleRate * 1000.0;
  else if (bitRate > 0)
    duration = static_cast<double>(audioBytes) * 8 / (bitRate / 1000.0);
  else
    duration = static_cast<double>(audioBytes) * 8 / first.BitRate;
  if (!vbr.Found) {
    // Without a VBR header the bit rate's figure is a guess that is wrong for variable rates,
    // and the sound would be cut at it: the frames are counted instead.
    bool varying = false;
    int64_t samples = WalkFrames(window, frameStart, audioEnd, varying);
    if (varying)
      duration = std::max(duration, static_cast<double>(samples) / first.SampleRate * 1000.0);
  }

  info.DataOffset = ToInt32(static_cast<double>(frameStart));
  info.DataSize = ToInt32(static_cast<double>(audioBytes));
  info.Duration = ToInt32(duration);
  info.BitRateDuration = ToInt32(static_cast<double>(audioBytes) * 8 / first.BitRate);
  info.MaxFrameLength = std::max(first.FrameLength(), second.FrameLength());
  if (vbr.Found && vbr.Frames > 0)
    info.MsPerFrame = duration / vbr.Frames;
  else
    info.MsPerFrame = audioBytes > 0 ? duration / static_cast<double>(audioBytes) * first.FrameLength() : 0;
  info.Vbr = vbr.Found ? -1 : 0;
  info.Kind = kMediaMpeg;
  info.WaveFormat = PcmFormat(static_cast<uint16_t>(first.Channels()),
                              static_cast<uint32_t>(first.SampleRate));
  return true;
}

}  // namespace sp
