#include "media/convert/PcmResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sp {

namespace {

int32_t Clip16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

int32_t FloatSample(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  if (std::isnan(f)) return 0;
  return Clip16(std::llround(std::clamp<double>(f * 32767.0, -40000.0, 40000.0)));
}

int32_t Sample(const uint8_t* p, int bits) {
  switch (bits) {
    case 8:
      return (p[0] - 128) * 256;
    case 16:
      return static_cast<int16_t>(p[0] | (p[1] << 8));
    case 24:
      return static_cast<int16_t>(p[1] | (p[2] << 8));
    default:
      return FloatSample(p);
  }
}

// Quadratic Lagrange interpolation through s0, s1, s2 at 0, 1, 2, taken at v.
int32_t Interpolate(const int32_t s[3], double v) {
  double value = ((v - 1) * (v - 2) * s[0] + 2 * v * (2 - v) * s[1] + v * (v - 1) * s[2]) / 2;
  return Clip16(std::llround(value));
}

void Put16(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

void TPcmResampler::SETUP(const TWaveFormatEx& in, const TWaveFormatEx& out) {
  In = in;
  Out = out;
  InFrameBytes = std::max(1, in.wBitsPerSample / 8 * in.nChannels);
  OutFrameBytes = std::max(1, out.wBitsPerSample / 8 * out.nChannels);
  std::fill(std::begin(HistoryL), std::end(HistoryL), 0);
  std::fill(std::begin(HistoryR), std::end(HistoryR), 0);
  Next = 0;
}

void TPcmResampler::ReadFrame(const uint8_t* frame, int32_t& left, int32_t& right) const {
  int bits = In.wBitsPerSample;
  int width = bits / 8;
  auto channel = [&](int c) { return Sample(frame + c * width, bits); };
  if (In.nChannels == 1) {
    left = right = channel(0);
  } else if (In.nChannels == 6) {
    left = channel(0) + channel(1) + channel(3) + channel(5);
    right = channel(1) + channel(2) + channel(4) + channel(5);
  } else {
    // Any other layout plays its first two channels.
    left = channel(0);
    right = channel(1);
  }
}

int64_t TPcmResampler::GETOUTBUFFERSIZE(int64_t inBytes) const {
  int64_t frames = inBytes / InFrameBytes;
  if (frames <= 0) return 0;
  int64_t last = (frames - 1) * Out.nSamplesPerSec;
  if (Next > last) return 0;
  int64_t outputs = (last - Next) / In.nSamplesPerSec + 1;
  return outputs * OutFrameBytes;
}

int64_t TPcmResampler::RESAMPLE(const uint8_t* in, int64_t inBytes, uint8_t* out) {
  const int64_t frames = inBytes / InFrameBytes;
  const int64_t inRate = In.nSamplesPerSec;
  const int64_t outRate = Out.nSamplesPerSec;
  const bool stereo = Out.nChannels >= 2;
  const bool eightBit = Out.wBitsPerSample == 8;
  uint8_t* const start = out;
  for (int64_t i = 0; i < frames; ++i) {
    int32_t left, right;
    ReadFrame(in + i * InFrameBytes, left, right);
    HistoryL[0] = HistoryL[1];
    HistoryL[1] = HistoryL[2];
    HistoryL[2] = left;
    HistoryR[0] = HistoryR[1];
    HistoryR[1] = HistoryR[2];
    HistoryR[2] = right;
    const int64_t here = i * outRate;
    for (; Next <= here; Next += inRate) {
      double v = static_cast<double>(Next - here) / static_cast<double>(outRate) + 2;
      int32_t l = Interpolate(HistoryL, v);
      int32_t r = Interpolate(HistoryR, v);
      if (stereo) {
        if (eightBit) {
          *out++ = static_cast<uint8_t>((l >> 8) + 128);
          *out++ = static_cast<uint8_t>((r >> 8) + 128);
        } else {
          Put16(out, l);
          Put16(out + 2, r);
          out += 4;
        }
      } else if (eightBit) {
        *out++ = static_cast<uint8_t>(((l + r) >> 9) + 128);
      } else {
        Put16(out, (l + r) / 2);
        out += 2;
      }
    }
  }
  Next -= frames * outRate;
  return out - start;
}

}  // namespace sp
