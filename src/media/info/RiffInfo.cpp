#include "media/info/RiffInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "media/convert/PcmResampler.h"
#include "media/info/MpegInfo3.h"
#include "media/info/StreamWindow.h"

namespace sp {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagAdpcm = 2;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagMpegLayer3 = 85;

bool IsChunk(const uint8_t* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

// Whether the fields would let the duration, the play clock and the resampler work: none of
// them may be zero, and the sample width must be one the resampler reads.
bool UsableFormat(const TWaveFormatEx& f) {
  if (!UsableSampleRate(f.nSamplesPerSec)) return false;
  if (f.nAvgBytesPerSec == 0 || f.nChannels == 0 || f.nBlockAlign == 0) return false;
  switch (f.wFormatTag) {
    case kTagPcm:
      return f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 24 ||
             f.wBitsPerSample == 32;
    case kTagFloat:
      return f.wBitsPerSample == 32;
    case kTagAdpcm:
      return f.wBitsPerSample == 4;
    default:
      return true;
  }
}

struct TChunk {
  int64_t Start = 0;  // of the payload
  int64_t Size = 0;   // the declared size
};

// The next "data" chunk from pos, with its size cut to the bytes the stream holds: a file written
// while streaming may declare more than it has.
bool FindDataChunk(TStreamWindow& window, int64_t pos, TChunk& data) {
  uint8_t head[8];
  while (pos + 8 <= window.Size() && window.ReadAllAt(pos, head, 8)) {
    int64_t size = LittleEndian32(head + 4);
    if (IsChunk(head, "data")) {
      data.Start = pos + 8;
      data.Size = std::min(size, window.Size() - data.Start);
      return true;
    }
    // Chunks of odd size are followed by a pad byte.
    pos += 8 + size + (size & 1);
  }
  return false;
}

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()));
}

// PCM frames an MS ADPCM block holds: the stored figure, else the one its size implies.
int64_t AdpcmSamplesPerBlock(const TMediaInfo& info) {
  const TWaveFormatEx& f = info.WaveFormat;
  int64_t stored = LittleEndian16(info.ExtraFormat);
  if (stored > 0) return stored;
  int64_t header = 7 * int64_t{f.nChannels};
  return f.nBlockAlign > header ? (f.nBlockAlign - header) * 2 / f.nChannels + 2 : 0;
}

// The PCM frames the data's blocks hold; a partial ADPCM block counts its whole samples.
int64_t CountPcmFrames(const TMediaInfo& info, int64_t size) {
  const TWaveFormatEx& f = info.WaveFormat;
  if (f.wFormatTag != kTagAdpcm) return size / f.nBlockAlign;
  int64_t perBlock = AdpcmSamplesPerBlock(info);
  int64_t rest = size % f.nBlockAlign, header = 7 * int64_t{f.nChannels};
  int64_t partial = rest > header ? std::min(perBlock, (rest - header) * 2 / f.nChannels + 2) : 0;
  return size / f.nBlockAlign * perBlock + partial;
}

// The byte rate the block layout implies; 0 when it tells none.
uint32_t LayoutByteRate(const TMediaInfo& info) {
  const TWaveFormatEx& f = info.WaveFormat;
  int64_t perBlock = f.wFormatTag == kTagAdpcm ? AdpcmSamplesPerBlock(info) : 1;
  if (perBlock <= 0) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(
      std::llround(static_cast<double>(f.nSamplesPerSec) * f.nBlockAlign / perBlock),
      std::numeric_limits<uint32_t>::max()));
}

bool ReadPcmData(TStreamWindow& window, int64_t pos, TMediaInfo& info) {
  TChunk data;
  if (!FindDataChunk(window, pos, data)) return false;
  int64_t size = data.Size;
  const TWaveFormatEx& f = info.WaveFormat;
  // A partial frame at the end is no sample.
  if (f.wFormatTag != kTagAdpcm) size -= size % f.nBlockAlign;
  size = ClampToInt32(size);
  size -= size % f.nBlockAlign;
  info.DataOffset = ClampToInt32(data.Start);
  info.DataSize = static_cast<int32_t>(size);
  info.Duration = static_cast<int32_t>(std::llround(static_cast<double>(size) / f.nAvgBytesPerSec * 1000.0));
  // A byte rate that does not match the block layout (some writers store the bit rate there)
  // would cut the sound at a wrong length: the blocks are counted instead.
  uint32_t layoutRate = LayoutByteRate(info);
  if (layoutRate != 0 && std::abs(int64_t{layoutRate} - int64_t{f.nAvgBytesPerSec}) > layoutRate / 100) {
    info.WaveFormat.nAvgBytesPerSec = layoutRate;
    info.Duration = ClampToInt32(std::llround(static_cast<double>(CountPcmFrames(info, size)) /
                                              f.nSamplesPerSec * 1000.0));
  }
  return true;
}

}  // namespace

bool TRiffInfo::GETMEDIAINFO(TStream* stream, TMediaInfo& info) {
  TStreamWindow window(stream);
  uint8_t wave[4];
  if (!window.ReadAllAt(8, wave, 4) || !IsChunk(wave, "WAVE")) return false;
  // The RIFF size is not trusted: files written while streaming, or cut, disagree with it.
  int64_t pos = 12;
  uint8_t head[8];
  while (pos + 8 <= window.Size() && window.ReadAllAt(pos, head, 8)) {
    int64_t size = LittleEndian32(head + 4);
    int64_t next = pos + 8 + size + (size & 1);
    if (!IsChunk(head, "fmt ")) {
      // "data" before any "fmt " cannot be described.
      if (IsChunk(head, "data")) return false;
      pos = next;
      continue;
    }
    uint8_t fmt[16];
    if (size < 16 || !window.ReadAllAt(pos + 8, fmt, 16)) return false;
    TWaveFormatEx f;
    f.wFormatTag = LittleEndian16(fmt);
    f.nChannels = LittleEndian16(fmt + 2);
    f.nSamplesPerSec = LittleEndian32(fmt + 4);
    f.nAvgBytesPerSec = LittleEndian32(fmt + 8);
    f.nBlockAlign = LittleEndian16(fmt + 12);
    f.wBitsPerSample = LittleEndian16(fmt + 14);
    if (!UsableFormat(f)) return false;
    if (f.wFormatTag == kTagMpegLayer3) {
      TChunk data;
      if (!FindDataChunk(window, next, data)) return false;
      if (!TMpegInfo::GETMEDIAINFORANGE(window, data.Start, data.Start + data.Size, info,
                                        static_cast<int32_t>(std::min<int64_t>(
                                            int64_t{f.nAvgBytesPerSec} * 8,
                                            std::numeric_limits<int32_t>::max()))))
        return false;
      info.InRiff = 1;
      return true;
    }
    if (f.wFormatTag != kTagPcm && f.wFormatTag != kTagAdpcm && f.wFormatTag != kTagFloat)
      return false;
    info.Kind = static_cast<uint8_t>(f.wFormatTag);
    if (f.wFormatTag == kTagAdpcm) {
      // The 32 bytes of coefficients after the 2-byte extra-size field.
      if (size < 18 + 32 || !window.ReadAllAt(pos + 8 + 18, info.ExtraFormat, 32)) return false;
      f.cbSize = 32;
    }
    info.WaveFormat = f;
    return ReadPcmData(window, next, info);
  }
  return false;
}

}  // namespace sp
