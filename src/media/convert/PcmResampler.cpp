#include "media/convert/PcmResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sp {

namespace {

int32_t Clip16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// Rounds half away from zero, as llround does, without a library call.
int64_t RoundHalfAway(double v) {
  return v >= 0 ? static_cast<int64_t>(v + 0.5) : -static_cast<int64_t>(-v + 0.5);
}

int32_t FloatSample(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  if (std::isnan(f)) return 0;
  return Clip16(RoundHalfAway(std::clamp<double>(f * 32767.0, -40000.0, 40000.0)));
}

template <int Bits>
int32_t Sample(const uint8_t* p) {
  if constexpr (Bits == 8) return (p[0] - 128) * 256;
  if constexpr (Bits == 16) return static_cast<int16_t>(p[0] | (p[1] << 8));
  if constexpr (Bits == 24) return static_cast<int16_t>(p[1] | (p[2] << 8));
  if constexpr (Bits == 32) return FloatSample(p);
}

// One input frame as left and right: mono feeds both, six channels are folded (taken in the
// fold's order), any other layout plays its first two channels.
template <int Bits>
void ReadFrameOf(const uint8_t* frame, int channels, const TFoldOrder& order, int32_t& left,
                 int32_t& right) {
  constexpr int kWidth = Bits / 8;
  if (channels == 1) {
    left = right = Sample<Bits>(frame);
  } else if (channels == 6) {
    int32_t c[6];
    for (int i = 0; i < 6; ++i) c[i] = Sample<Bits>(frame + order[i] * kWidth);
    left = c[0] + c[1] + c[3] + c[5];
    right = c[1] + c[2] + c[4] + c[5];
  } else {
    left = Sample<Bits>(frame);
    right = Sample<Bits>(frame + kWidth);
  }
}

// Output samples are in the machine's order, as OpenAL takes them.
void Put16(uint8_t* p, int32_t v) {
  const int16_t sample = static_cast<int16_t>(v);
  std::memcpy(p, &sample, 2);
}

// Weights are fixed-point with this many fraction bits; they sum to one exactly. Their magnitudes
// add up to at most 1.25, so 16-bit samples weigh in within 32 bits; the folded sums of six
// channels (Wide) need 64.
constexpr int kWeightBits = 15;

template <bool Wide>
[[gnu::always_inline]] inline int32_t ApplyWeights(const TPcmResampler::TWeights& w,
                                                   const int32_t s[3]) {
  using Sum = std::conditional_t<Wide, int64_t, int32_t>;
  Sum sum = Sum{w.W0} * s[0] + Sum{w.W1} * s[1] + Sum{w.W2} * s[2];
  return Clip16((sum + (Sum{1} << (kWeightBits - 1))) >> kWeightBits);
}

#if defined(__SSE2__)
// Both sides of 16-bit stereo at once: the left sample in lane 0, the right in lane 2, where the
// unsigned 32 x 32 multiply works. Only the low 32 bits of each product are kept, which equal the
// signed product, and the narrow sums fit 32 bits; the saturating pack is the clip.
struct TStereoLanes {
  __m128i H0 = _mm_setzero_si128(), H1 = _mm_setzero_si128(), H2 = _mm_setzero_si128();

  void Push(int32_t left, int32_t right) {
    H0 = H1;
    H1 = H2;
    H2 = _mm_set_epi32(0, right, 0, left);
  }
  // The two weighted, rounded and clipped samples, left in the low half.
  uint32_t Apply(const __m128i w[3]) const {
    __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_mul_epu32(H0, w[0]), _mm_mul_epu32(H1, w[1])),
                                _mm_mul_epu32(H2, w[2]));
    sum = _mm_add_epi32(sum, _mm_set1_epi32(1 << (kWeightBits - 1)));
    sum = _mm_srai_epi32(_mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 0, 2, 0)), kWeightBits);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packs_epi32(sum, sum)));
  }
};
#endif

}  // namespace

// The quadratic Lagrange weights of the samples at 0, 1 and 2 for the point v, in fixed point.
TPcmResampler::TWeights TPcmResampler::WeightsAt(double v) {
  constexpr double kOne = 1 << kWeightBits;
  TWeights w;
  w.W0 = static_cast<int32_t>(RoundHalfAway((v - 1) * (v - 2) / 2 * kOne));
  w.W2 = static_cast<int32_t>(RoundHalfAway(v * (v - 1) / 2 * kOne));
  w.W1 = (1 << kWeightBits) - w.W0 - w.W2;
  return w;
}

void TPcmResampler::SETUP(const TWaveFormatEx& in, const TWaveFormatEx& out) {
  In = in;
  Out = out;
  InFrameBytes = std::max(1, in.wBitsPerSample / 8 * in.nChannels);
  OutFrameBytes = std::max(1, out.wBitsPerSample / 8 * out.nChannels);
  std::fill(std::begin(HistoryL), std::end(HistoryL), 0);
  std::fill(std::begin(HistoryR), std::end(HistoryR), 0);
  Next = 0;
  // The output falls on outRate / gcd points between two input frames: their weights are made
  // once when there are not too many.
  Step = std::gcd<int64_t>(std::max<uint32_t>(in.nSamplesPerSec, 1), std::max<uint32_t>(out.nSamplesPerSec, 1));
  int64_t phases = std::max<uint32_t>(out.nSamplesPerSec, 1) / Step;
  InSteps = std::max<uint32_t>(in.nSamplesPerSec, 1) / Step;
  OutSteps = phases;
  Table.clear();
  LaneTable.clear();
  if (phases <= kMaxTable) {
    Table.resize(static_cast<size_t>(phases));
    LaneTable.resize(static_cast<size_t>(phases));
    for (int64_t d = 0; d < phases; ++d) {
      const TWeights w = WeightsAt(2.0 - static_cast<double>(d * Step) / out.nSamplesPerSec);
      Table[static_cast<size_t>(d)] = w;
      for (int lane = 0; lane < 4; ++lane) {
        LaneTable[static_cast<size_t>(d)].W[0][lane] = w.W0;
        LaneTable[static_cast<size_t>(d)].W[1][lane] = w.W1;
        LaneTable[static_cast<size_t>(d)].W[2][lane] = w.W2;
      }
    }
  }
}

int64_t TPcmResampler::GETOUTBUFFERSIZE(int64_t inBytes) const {
  int64_t frames = inBytes / InFrameBytes;
  if (frames <= 0) return 0;
  int64_t last = (frames - 1) * OutSteps;
  if (Next > last) return 0;
  int64_t outputs = (last - Next) / InSteps + 1;
  return outputs * OutFrameBytes;
}

int64_t TPcmResampler::RESAMPLE(const uint8_t* in, int64_t inBytes, uint8_t* out) {
  switch (In.wBitsPerSample) {
    case 8:
      return ResampleFrom<8>(in, inBytes, out);
    case 16:
      return ResampleFrom<16>(in, inBytes, out);
    case 24:
      return ResampleFrom<24>(in, inBytes, out);
    case 32:
      return ResampleFrom<32>(in, inBytes, out);
    default:
      return 0;
  }
}

template <int Bits>
int64_t TPcmResampler::ResampleFrom(const uint8_t* in, int64_t inBytes, uint8_t* out) {
  if (In.nChannels == 6) return ResampleWith<Bits, true>(in, inBytes, out);
  return ResampleWith<Bits, false>(in, inBytes, out);
}

template <int Bits, bool Wide>
int64_t TPcmResampler::ResampleWith(const uint8_t* in, int64_t inBytes, uint8_t* out) {
  const int channels = In.nChannels;
#if defined(__SSE2__)
  if (!Wide && channels <= 2 && Out.nChannels >= 2 && Out.wBitsPerSample != 8 && !Table.empty())
    return ResampleStereo16<Bits>(in, inBytes, out, channels);
#endif
  if (Out.nChannels >= 2) {
    if (Out.wBitsPerSample == 8)
      return ResampleInto<Bits, Wide, true, true>(in, inBytes, out, channels);
    return ResampleInto<Bits, Wide, true, false>(in, inBytes, out, channels);
  }
  if (Out.wBitsPerSample == 8)
    return ResampleInto<Bits, Wide, false, true>(in, inBytes, out, channels);
  return ResampleInto<Bits, Wide, false, false>(in, inBytes, out, channels);
}

template <int Bits, bool Wide, bool Stereo, bool EightBit>
int64_t TPcmResampler::ResampleInto(const uint8_t* in, int64_t inBytes, uint8_t* out,
                                    int channels) {
  const int64_t frames = inBytes / InFrameBytes;
  const int64_t inRate = InSteps;
  const int64_t outRate = OutSteps;
  const double perOutput = 1.0 / static_cast<double>(outRate);
  const TWeights* table = Table.empty() ? nullptr : Table.data();
  // The history in locals while the block runs.
  int32_t l0 = HistoryL[0], l1 = HistoryL[1], l2 = HistoryL[2];
  int32_t r0 = HistoryR[0], r1 = HistoryR[1], r2 = HistoryR[2];
  int64_t next = Next;
  uint8_t* const start = out;
  for (int64_t i = 0; i < frames; ++i) {
    int32_t left, right;
    if (channels == 2) [[likely]] {
      left = Sample<Bits>(in + i * InFrameBytes);
      right = Sample<Bits>(in + i * InFrameBytes + Bits / 8);
    } else {
      ReadFrameOf<Bits>(in + i * InFrameBytes, channels, FoldOrder, left, right);
    }
    l0 = l1;
    l1 = l2;
    l2 = left;
    r0 = r1;
    r1 = r2;
    r2 = right;
    const int64_t here = i * outRate;
    for (; next <= here; next += inRate) {
      const TWeights w = table ? table[here - next]
                               : WeightsAt(static_cast<double>(next - here) * perOutput + 2);
      const int32_t hl[3] = {l0, l1, l2};
      const int32_t hr[3] = {r0, r1, r2};
      int32_t l = ApplyWeights<Wide>(w, hl);
      int32_t r = ApplyWeights<Wide>(w, hr);
      if constexpr (Stereo && EightBit) {
        *out++ = static_cast<uint8_t>((l >> 8) + 128);
        *out++ = static_cast<uint8_t>((r >> 8) + 128);
      } else if constexpr (Stereo) {
        Put16(out, l);
        Put16(out + 2, r);
        out += 4;
      } else if constexpr (EightBit) {
        *out++ = static_cast<uint8_t>(((l + r) >> 9) + 128);
      } else {
        Put16(out, (l + r) / 2);
        out += 2;
      }
    }
  }
  HistoryL[0] = l0, HistoryL[1] = l1, HistoryL[2] = l2;
  HistoryR[0] = r0, HistoryR[1] = r1, HistoryR[2] = r2;
  Next = next - frames * outRate;
  return out - start;
}

template <int Bits>
int64_t TPcmResampler::ResampleStereo16(const uint8_t* in, int64_t inBytes, uint8_t* out,
                                        int channels) {
#if defined(__SSE2__)
  const int64_t frames = inBytes / InFrameBytes;
  const int64_t inRate = InSteps;
  const int64_t outRate = OutSteps;
  const TLaneWeights* table = LaneTable.data();
  TStereoLanes lanes;
  for (int k = 0; k < 3; ++k) lanes.Push(HistoryL[k], HistoryR[k]);
  int64_t next = Next;
  uint8_t* const start = out;
  for (int64_t i = 0; i < frames; ++i) {
    const uint8_t* frame = in + i * InFrameBytes;
    const int32_t left = Sample<Bits>(frame);
    lanes.Push(left, channels == 2 ? Sample<Bits>(frame + Bits / 8) : left);
    const int64_t here = i * outRate;
    for (; next <= here; next += inRate) {
      const TLaneWeights& w = table[here - next];
      const __m128i weights[3] = {_mm_load_si128(reinterpret_cast<const __m128i*>(w.W[0])),
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(w.W[1])),
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(w.W[2]))};
      const uint32_t pair = lanes.Apply(weights);
      std::memcpy(out, &pair, 4);
      out += 4;
    }
  }
  const __m128i* history[3] = {&lanes.H0, &lanes.H1, &lanes.H2};
  for (int k = 0; k < 3; ++k) {
    HistoryL[k] = _mm_cvtsi128_si32(*history[k]);
    HistoryR[k] = _mm_cvtsi128_si32(_mm_srli_si128(*history[k], 8));
  }
  Next = next - frames * outRate;
  return out - start;
#else
  (void)in, (void)inBytes, (void)out, (void)channels;
  return 0;
#endif
}

}  // namespace sp
