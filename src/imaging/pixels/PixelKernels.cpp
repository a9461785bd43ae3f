#include "imaging/pixels/PixelKernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define SP_X86_VECTORS 1
#endif

namespace sp::PixelKernels {

namespace {

bool ProcessorHasAvx2() {
#ifdef SP_X86_VECTORS
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// -1 until first asked: then whether the vector loops are in use.
std::atomic<int> gVectorised{-1};

// ---- Portable loops: also the tails and edges of the vector loops.

// Swap exchanges the first and third byte.
template <bool Swap>
void ExpandTo4Portable(uint8_t* dst, const uint8_t* src, size_t count) {
  constexpr int first = Swap ? 2 : 0;
  for (size_t i = 0; i < count; ++i) {
    dst[4 * i] = src[3 * i + first];
    dst[4 * i + 1] = src[3 * i + 1];
    dst[4 * i + 2] = src[3 * i + 2 - first];
    dst[4 * i + 3] = 255;
  }
}

void RGBToBGRPortable(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < 3 * count; i += 3) {
    const uint8_t first = src[i];
    dst[i] = src[i + 2];
    dst[i + 1] = src[i + 1];
    dst[i + 2] = first;
  }
}

void RGBAToBGRAPortable(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < 4 * count; i += 4) {
    const uint8_t first = src[i];
    dst[i] = src[i + 2];
    dst[i + 1] = src[i + 1];
    dst[i + 2] = first;
    dst[i + 3] = src[i + 3];
  }
}

void ByteToAlpha4Portable(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    dst[4 * i] = dst[4 * i + 1] = dst[4 * i + 2] = 0;
    dst[4 * i + 3] = src[i];
  }
}

void MixRowsPortable(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t weight,
                     size_t count) {
  for (size_t i = 0; i < count; ++i)
    dst[i] = uint8_t(a[i] + (int32_t(b[i]) - int32_t(a[i])) * weight / 256);
}

void MixPixelPairsPortable(uint8_t* dst, const uint8_t* src, const int32_t* map, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* a = src + size_t(map[2 * i]) * 4;
    const int32_t w = map[2 * i + 1];
    for (size_t c = 0; c < 4; ++c)
      dst[4 * i + c] = uint8_t(a[c] + (((int32_t(a[c + 4]) - int32_t(a[c])) * w) >> 8));
  }
}

// c × a / 255 rounded, then × 255 / a rounded (halves up). Alpha 0 divides by 1 and gives 0,
// alpha 255 gives c.
uint8_t PremulRoundTrip(uint32_t c, uint32_t a) {
  const uint32_t m = c * a + 128;
  const uint32_t premultiplied = (m + (m >> 8)) >> 8;
  const uint32_t divisor = std::max<uint32_t>(a, 1);
  return uint8_t((2 * premultiplied * 255 + divisor) / (2 * divisor));
}

void RGBAToBGRAPremulRoundTripPortable(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < 4 * count; i += 4) {
    const uint32_t a = src[i + 3];
    for (size_t k = 0; k < 3; ++k) dst[i + k] = PremulRoundTrip(src[i + 2 - k], a);
    dst[i + 3] = uint8_t(a);
  }
}

void PremulShift8Portable(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* s = src + 4 * i;
    uint8_t* d = dst + 4 * i;
    const uint32_t a = s[3];
    if (a == 255) {
      std::memmove(d, s, 4);
    } else {
      d[0] = uint8_t((s[0] * a) >> 8);
      d[1] = uint8_t((s[1] * a) >> 8);
      d[2] = uint8_t((s[2] * a) >> 8);
      d[3] = uint8_t(a);
    }
  }
}

void MipRowPortable(uint8_t* out, const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                    int32_t bpp, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    const size_t left = size_t(2 * i - 1) * bpp, centre = left + bpp, right = centre + bpp;
    for (int32_t c = 0; c < bpp; ++c) {
      const uint32_t sum = r0[left + c] + 2 * r0[centre + c] + r0[right + c] +
                           2 * (r1[left + c] + 2 * r1[centre + c] + r1[right + c]) + r2[left + c] +
                           2 * r2[centre + c] + r2[right + c];
      out[size_t(i) * bpp + c] = uint8_t(sum >> 4);
    }
  }
}

#ifdef SP_X86_VECTORS

#define SP_AVX2 __attribute__((target("avx2")))
// For the small pieces of the mip loops, which the compiler would otherwise call.
#define SP_AVX2_INLINE inline __attribute__((target("avx2"), always_inline))

// Places 4 three-byte pixels of each 128-bit half into 4-byte slots, fourth byte zero; Swap
// exchanges the first and third byte of each.
template <bool Swap>
SP_AVX2 __m256i ExpandMask() {
  if constexpr (Swap)
    return _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,  //
                            2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  return _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
}

// 8 three-byte pixels from p as 4-byte slots; reads 4 bytes past the 8th pixel.
template <bool Swap>
SP_AVX2 __m256i Load8Of3(const uint8_t* p) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
  return _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), ExpandMask<Swap>());
}

// Returns the pixels done; the caller's portable loop does the rest.
template <bool Swap>
SP_AVX2 size_t ExpandTo4Avx2(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m256i alpha = _mm256_set1_epi32(int32_t(0xFF000000u));
  size_t i = 0;
  // Each block reads 28 bytes for 8 pixels (24 bytes).
  for (; 3 * i + 28 <= 3 * count; i += 8) {
    const __m256i v = _mm256_or_si256(Load8Of3<Swap>(src + 3 * i), alpha);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), v);
  }
  return i;
}

SP_AVX2 void RGBToRGBAAvx2(uint8_t* dst, const uint8_t* src, size_t count) {
  const size_t done = ExpandTo4Avx2<false>(dst, src, count);
  ExpandTo4Portable<false>(dst + 4 * done, src + 3 * done, count - done);
}

SP_AVX2 void RGBToBGRAAvx2(uint8_t* dst, const uint8_t* src, size_t count) {
  const size_t done = ExpandTo4Avx2<true>(dst, src, count);
  ExpandTo4Portable<true>(dst + 4 * done, src + 3 * done, count - done);
}

// Each 128-bit half swaps 5 whole pixels (15 bytes) in place; its 16th byte is the next pixel's
// first byte unchanged, which the high half or the next block (or the tail loop) writes again.
SP_AVX2 void RGBToBGRAvx2(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m256i swap = _mm256_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15,  //
                                        2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t i = 0;
  // A block of 10 pixels reads and writes 31 bytes: one pixel past it must exist.
  for (; i + 11 <= count; i += 10) {
    const uint8_t* s = src + 3 * i;
    uint8_t* d = dst + 3 * i;
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 15),
                                          reinterpret_cast<const __m128i*>(s));
    // Low half first, so that the high half's pixels win in the byte both write.
    _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(d + 15), reinterpret_cast<__m128i*>(d),
                         _mm256_shuffle_epi8(v, swap));
  }
  RGBToBGRPortable(dst + 3 * i, src + 3 * i, count - i);
}

SP_AVX2 void RGBAToBGRAAvx2(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m256i swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                        2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_shuffle_epi8(v, swap));
  }
  RGBAToBGRAPortable(dst + 4 * i, src + 4 * i, count - i);
}

SP_AVX2 void ByteToAlpha4Avx2(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
    const __m256i pixels = _mm256_slli_epi32(_mm256_cvtepu8_epi32(bytes), 24);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), pixels);
  }
  ByteToAlpha4Portable(dst + 4 * i, src + i, count - i);
}

// The difference is taken as |b - a| so that its product with the weight fits 16 bits; dropping
// the fraction of |b - a| × w / 256 and then applying the sign drops it toward zero.
SP_AVX2 void MixRowsAvx2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t weight,
                         size_t count) {
  const __m256i w = _mm256_set1_epi16(int16_t(weight)), zero = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i high = _mm256_max_epu8(va, vb);
    const __m256i diff = _mm256_sub_epi8(high, _mm256_min_epu8(va, vb));
    const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(diff, zero), w), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(diff, zero), w), 8);
    const __m256i step = _mm256_packus_epi16(lo, hi);
    const __m256i rising = _mm256_cmpeq_epi8(high, vb);
    const __m256i mixed =
        _mm256_blendv_epi8(_mm256_sub_epi8(va, step), _mm256_add_epi8(va, step), rising);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), mixed);
  }
  MixRowsPortable(dst + i, a + i, b + i, weight, count - i);
}

// 8 bytes: the source pixel pair of one output pixel.
SP_AVX2_INLINE __m128i LoadPair(const uint8_t* src, int32_t index) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + size_t(index) * 4));
}

// Per pixel pair as 16-bit slots: 256 - w for the first pixel's four channels, w for the
// second's; the two pairs' weights are at the entries that which picks (each four times).
SP_AVX2_INLINE __m256i PairWeights(__m256i entries, __m256i which) {
  const __m256i w = _mm256_permutevar8x32_epi32(entries, which);
  const __m256i both = _mm256_blend_epi32(_mm256_sub_epi32(_mm256_set1_epi32(256), w), w, 0xCC);
  return _mm256_or_si256(both, _mm256_slli_epi32(both, 16));
}

// a + ((b - a) × w shr 8) is (a × (256 - w) + b × w) shr 8, whose terms and sum fit 16 bits
// unsigned. Four output pixels a step; each 128-bit half works on one pixel pair at a time.
SP_AVX2 void MixPixelPairsAvx2(uint8_t* dst, const uint8_t* src, const int32_t* map,
                               size_t count) {
  const __m256i firstTwo = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
  const __m256i lastTwo = _mm256_setr_epi32(5, 5, 5, 5, 7, 7, 7, 7);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const int32_t* m = map + 2 * i;
    const __m256i entries = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m));
    const __m128i p01 = _mm_unpacklo_epi64(LoadPair(src, m[0]), LoadPair(src, m[2]));
    const __m128i p23 = _mm_unpacklo_epi64(LoadPair(src, m[4]), LoadPair(src, m[6]));
    __m256i s01 = _mm256_mullo_epi16(_mm256_cvtepu8_epi16(p01), PairWeights(entries, firstTwo));
    __m256i s23 = _mm256_mullo_epi16(_mm256_cvtepu8_epi16(p23), PairWeights(entries, lastTwo));
    s01 = _mm256_add_epi16(s01, _mm256_shuffle_epi32(s01, 0x4E));
    s23 = _mm256_add_epi16(s23, _mm256_shuffle_epi32(s23, 0x4E));
    // Pixels i, i + 2 in the low half, i + 1, i + 3 in the high half.
    const __m256i sums = _mm256_srli_epi16(_mm256_unpacklo_epi64(s01, s23), 8);
    const __m256i packed =
        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(sums, sums), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm256_castsi256_si128(packed));
  }
  MixPixelPairsPortable(dst + 4 * i, src, map + 2 * i, count - i);
}

// One channel (the byte at Shift) of 8 pixels through the round trip, in 32-bit slots. The
// float quotient is exact enough: a true result is either a whole half or at least 1 / 508 from
// one, far beyond the float error, and the small bias keeps whole halves from rounding down.
template <int Shift>
SP_AVX2_INLINE __m256i RoundTripChannel(__m256i pixels, __m256i alpha, __m256 scale) {
  const __m256i c = _mm256_and_si256(_mm256_srli_epi32(pixels, Shift), _mm256_set1_epi32(0xFF));
  // c × a stays below 65536: the 16-bit product of the low halves is the whole product.
  const __m256i m = _mm256_add_epi32(_mm256_mullo_epi16(c, alpha), _mm256_set1_epi32(128));
  const __m256i premultiplied = _mm256_srli_epi32(_mm256_add_epi32(m, _mm256_srli_epi32(m, 8)), 8);
  const __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(premultiplied), scale),
                                 _mm256_set1_ps(0.5f + 1.0f / 4096));
  return _mm256_cvttps_epi32(q);
}

SP_AVX2 void RGBAToBGRAPremulRoundTripAvx2(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m256i swapRB = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                          2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const __m256i opaque = _mm256_set1_epi32(255);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    const __m256i alpha = _mm256_srli_epi32(v, 24);
    __m256i out;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, opaque)) == -1) {
      out = _mm256_shuffle_epi8(v, swapRB);
    } else {
      // Alpha 0 divides by 1: its channels premultiply to 0 and stay 0.
      const __m256 scale = _mm256_div_ps(
          _mm256_set1_ps(255.0f), _mm256_cvtepi32_ps(_mm256_max_epi32(alpha, _mm256_set1_epi32(1))));
      const __m256i r = RoundTripChannel<0>(v, alpha, scale);
      const __m256i g = RoundTripChannel<8>(v, alpha, scale);
      const __m256i b = RoundTripChannel<16>(v, alpha, scale);
      out = _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                            _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(alpha, 24)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), out);
  }
  RGBAToBGRAPremulRoundTripPortable(dst + 4 * i, src + 4 * i, count - i);
}

// Per 16-bit slot of two pixels: their alpha for the colour slots, 256 where alpha is 255 and
// 256 for the alpha slot itself, so that (c shl 8) × m shr 16 is (c × a) shr 8 or c unchanged.
SP_AVX2 __m256i PremulMultipliers(__m256i pixels, __m256i alphaMask) {
  __m256i m = _mm256_shuffle_epi8(pixels, alphaMask);
  m = _mm256_add_epi16(m, _mm256_srli_epi16(_mm256_add_epi16(m, _mm256_set1_epi16(1)), 8));
  return _mm256_or_si256(m, _mm256_set1_epi64x(int64_t(0x0100) << 48));
}

SP_AVX2 void PremulShift8Avx2(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaLo =
      _mm256_setr_epi8(3, -1, 3, -1, 3, -1, -1, -1, 7, -1, 7, -1, 7, -1, -1, -1, 3, -1, 3, -1, 3,
                       -1, -1, -1, 7, -1, 7, -1, 7, -1, -1, -1);
  const __m256i alphaHi =
      _mm256_setr_epi8(11, -1, 11, -1, 11, -1, -1, -1, 15, -1, 15, -1, 15, -1, -1, -1, 11, -1, 11,
                       -1, 11, -1, -1, -1, 15, -1, 15, -1, 15, -1, -1, -1);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    const __m256i lo =
        _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, v), PremulMultipliers(v, alphaLo));
    const __m256i hi =
        _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, v), PremulMultipliers(v, alphaHi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_packus_epi16(lo, hi));
  }
  PremulShift8Portable(dst + 4 * i, src + 4 * i, count - i);
}

// The mip filter in vector form. Per source row, output pixel k gets the row sum C + B with
// C = p(2k - 1) + 2 p(2k), one multiply-add of byte pairs, and B = p(2k + 1); the rows then add
// 1-2-1. Each 128-bit half works on its own two output pixels, whose five source pixels it loads
// itself, so nothing has to cross halves before the final pack. A step makes eight output pixels
// from two such blocks.

// Source rows come straight from memory and the hardware prefetcher alone keeps too few reads
// in flight; the first row is asked for this many bytes ahead, every later pair of rows a whole
// output row ahead (see FinishRow).
constexpr size_t kMipPrefetchAhead = 8192;

// A 16-bit row sum of two output pixels in each half, from the source bytes of each half
// starting at pixel 2k - 1 (pairs) and at pixel 2k (the odd pixels). 4-byte pixels fill all
// 8 slots of a half; 3-byte pixels leave the last 2 slots zero.
template <int Bpp>
SP_AVX2_INLINE __m256i RowSums(__m256i fromLeft, __m256i fromCentre) {
  __m256i pairs, odd;
  if constexpr (Bpp == 4) {
    pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,  //
                             0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    odd = _mm256_setr_epi8(4, -1, 5, -1, 6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1,  //
                           4, -1, 5, -1, 6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1);
  } else {
    // The halves start 6 pixels apart in the source but 16 bytes apart in the register, so
    // each half has its own offsets (see RowSums3).
    pairs = _mm256_setr_epi8(4, 7, 5, 8, 6, 9, 10, 13, 11, 14, 12, 15, -1, -1, -1, -1,  //
                             0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, -1, -1, -1, -1);
    odd = _mm256_setr_epi8(7, -1, 8, -1, 9, -1, 13, -1, 14, -1, 15, -1, -1, -1, -1, -1,  //
                           3, -1, 4, -1, 5, -1, 9, -1, 10, -1, 11, -1, -1, -1, -1, -1);
  }
  const __m256i weights12 = _mm256_set1_epi16(0x0201);
  const __m256i c = _mm256_maddubs_epi16(_mm256_shuffle_epi8(fromLeft, pairs), weights12);
  return _mm256_add_epi16(c, _mm256_shuffle_epi8(fromCentre, odd));
}

// 4-byte pixels: output pixels i .. i + 3, from source pixel 2i - 1 (left) and 2i (centre).
SP_AVX2_INLINE __m256i RowSums4(const uint8_t* row, size_t i) {
  const uint8_t* left = row + (2 * i - 1) * 4;
  return RowSums<4>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(left)),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + 4)));
}

// 3-byte pixels: output pixels i, i + 1 in the low half and i + 2, i + 3 in the high half,
// from two whole loads with no inserts: the pairs from byte 6i - 7, the odd pixels from
// 6i - 4, where each half finds what it needs within its own 16 bytes. Reads 4 bytes before
// source pixel 2i - 1 (so i >= 2) and 4 bytes past pixel 2i + 7.
SP_AVX2_INLINE __m256i RowSums3(const uint8_t* row, size_t i) {
  const uint8_t* p = row + 6 * i;
  return RowSums<3>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 7)),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 4)));
}

// Row sums of the step's two blocks: pixels i .. i + 3 and i + 4 .. i + 7.
template <int Bpp>
SP_AVX2_INLINE void StepRowSums(const uint8_t* row, size_t i, __m256i& a, __m256i& b) {
  if constexpr (Bpp == 4) {
    a = RowSums4(row, i);
    b = RowSums4(row, i + 4);
  } else {
    a = RowSums3(row, i);
    b = RowSums3(row, i + 4);
  }
}

// The step's 16-bit channels, already divided, as eight pixels at out + i pixels. 3-byte pixels
// write 4 bytes more.
template <int Bpp>
SP_AVX2_INLINE void StoreStep(uint8_t* out, size_t i, __m256i a, __m256i b) {
  // The pack interleaves the halves: pixels i, i+1, i+4, i+5 | i+2, i+3, i+6, i+7.
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
  if constexpr (Bpp == 4) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), packed);
  } else {
    const __m256i closeGaps = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1,
                                               -1, 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1,
                                               -1, -1);
    const __m256i pixels = _mm256_shuffle_epi8(packed, closeGaps);
    // Low half first: the high half overwrites its 4 spare bytes.
    _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(out + 3 * (i + 4)),
                         reinterpret_cast<__m128i*>(out + 3 * i), pixels);
  }
}

SP_AVX2_INLINE __m256i LoadSums(const void* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

SP_AVX2_INLINE void StoreSums(void* p, __m256i v) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}

// The passes of one output row over the steps from `from`; sums holds two 32-byte blocks a
// step and ends holding the bottom row's sums, which the next output row takes as its top.

// sums = the top row's sums; only the first output row needs this pass.
template <int Bpp>
SP_AVX2 void StartSums(uint16_t* sums, const uint8_t* top, int32_t from, int32_t steps) {
  for (int32_t s = 0; s < steps; ++s, sums += 32) {
    const size_t i = size_t(from) + 8 * size_t(s);
    _mm_prefetch(reinterpret_cast<const char*>(top + 2 * Bpp * i + kMipPrefetchAhead),
                 _MM_HINT_T0);
    __m256i a, b;
    StepRowSums<Bpp>(top, i, a, b);
    StoreSums(sums, a);
    StoreSums(sums + 16, b);
  }
}

// out = (sums + 2 × the centre row's sums + the bottom row's sums) / 16; sums = the bottom row's
// sums. Both rows are read in one pass, but memory still sees a single stream front to back:
// each step asks for its share of the next two source rows (where rows lie evenly spaced, as in
// every bitmap with its own memory), so the rows a pass reads are already in the cache.
template <int Bpp>
SP_AVX2 void FinishRow(uint8_t* out, uint16_t* sums, const uint8_t* centre, const uint8_t* bottom,
                       int32_t from, int32_t steps) {
  // Worked out on addresses: the rows need not belong to one block of memory.
  const uintptr_t nextRows = 2 * reinterpret_cast<uintptr_t>(bottom) - reinterpret_cast<uintptr_t>(centre);
  constexpr size_t kNextBytesPerStep = 2 * 16 * Bpp;  // two rows of 16 source pixels
  for (int32_t s = 0; s < steps; ++s, sums += 32) {
    const size_t i = size_t(from) + 8 * size_t(s);
    const char* ahead = reinterpret_cast<const char*>(nextRows + size_t(s) * kNextBytesPerStep);
    _mm_prefetch(ahead, _MM_HINT_T0);
    _mm_prefetch(ahead + 64, _MM_HINT_T0);
    __m256i ca, cb, ba, bb;
    StepRowSums<Bpp>(centre, i, ca, cb);
    StepRowSums<Bpp>(bottom, i, ba, bb);
    const __m256i a =
        _mm256_add_epi16(_mm256_add_epi16(LoadSums(sums), ba), _mm256_add_epi16(ca, ca));
    const __m256i b =
        _mm256_add_epi16(_mm256_add_epi16(LoadSums(sums + 16), bb), _mm256_add_epi16(cb, cb));
    StoreStep<Bpp>(out, i, _mm256_srli_epi16(a, 4), _mm256_srli_epi16(b, 4));
    StoreSums(sums, ba);
    StoreSums(sums + 16, bb);
  }
}

// haveTop: sums already holds r0's sums.
template <int Bpp>
SP_AVX2 void MipRowAvx2(uint8_t* out, uint16_t* sums, bool haveTop, const uint8_t* r0,
                        const uint8_t* r1, const uint8_t* r2, int32_t from, int32_t steps) {
  if (!haveTop) StartSums<Bpp>(sums, r0, from, steps);
  FinishRow<Bpp>(out, sums, r1, r2, from, steps);
}

#endif  // SP_X86_VECTORS

bool UseAvx2() {
  int use = gVectorised.load(std::memory_order_relaxed);
  if (use < 0) gVectorised.store(use = ProcessorHasAvx2(), std::memory_order_relaxed);
  return use != 0;
}

}  // namespace

void SetVectorised(bool enabled) { gVectorised = enabled && ProcessorHasAvx2(); }

bool Vectorised() { return UseAvx2(); }

void RGBToRGBA(uint8_t* dst, const uint8_t* src, size_t count) {
#ifdef SP_X86_VECTORS
  if (UseAvx2()) return RGBToRGBAAvx2(dst, src, count);
#endif
  ExpandTo4Portable<false>(dst, src, count);
}

void RGBToBGRA(uint8_t* dst, const uint8_t* src, size_t count) {
#ifdef SP_X86_VECTORS
  if (UseAvx2()) return RGBToBGRAAvx2(dst, src, count);
#endif
  ExpandTo4Portable<true>(dst, src, count);
}

void RGBToBGR(uint8_t* dst, const uint8_t* src, size_t count) {
#ifdef SP_X86_VECTORS
  if (UseAvx2()) return RGBToBGRAvx2(dst, src, count);
#endif
  RGBToBGRPortable(dst, src, count);
}

void RGBAToBGRA(uint8_t* dst, const uint8_t* src, size_t count) {
#ifdef SP_X86_VECTORS
  if (UseAvx2()) return RGBAToBGRAAvx2(dst, src, count);
#endif
  RGBAToBGRAPortable(dst, src, count);
}

void ByteToAlpha4(uint8_t* dst, const uint8_t* src, size_t count) {
#ifdef SP_X86_VECTORS
  if (UseAvx2()) return ByteToAlpha4Avx2(dst, src, count);
#endif
  ByteToAlpha4Portable(dst, src, count);
}

void MixRows(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t weight, size_t count) {
#ifdef SP_X86_VECTORS
  // The 16-bit products hold |b - a| × weight only for weights up to 256.
  if (weight >= 0 && weight <= 256 && UseAvx2()) return MixRowsAvx2(dst, a, b, weight, count);
#endif
  MixRowsPortable(dst, a, b, weight, count);
}

void MixPixelPairs(uint8_t* dst, const uint8_t* src, const int32_t* map, size_t count) {
#ifdef SP_X86_VECTORS
  if (UseAvx2()) return MixPixelPairsAvx2(dst, src, map, count);
#endif
  MixPixelPairsPortable(dst, src, map, count);
}

void RGBAToBGRAPremulRoundTrip(uint8_t* dst, const uint8_t* src, size_t count) {
#ifdef SP_X86_VECTORS
  if (UseAvx2()) return RGBAToBGRAPremulRoundTripAvx2(dst, src, count);
#endif
  RGBAToBGRAPremulRoundTripPortable(dst, src, count);
}

void RGBAToRGB(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    dst[3 * i] = src[4 * i];
    dst[3 * i + 1] = src[4 * i + 1];
    dst[3 * i + 2] = src[4 * i + 2];
  }
}

void PremulShift8(uint8_t* dst, const uint8_t* src, size_t count) {
#ifdef SP_X86_VECTORS
  if (UseAvx2()) return PremulShift8Avx2(dst, src, count);
#endif
  PremulShift8Portable(dst, src, count);
}

void PremulDiv255(uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + 4 * i;
    const uint32_t a = p[3];
    if (a == 255) continue;
    p[0] = uint8_t(p[0] * a / 255);
    p[1] = uint8_t(p[1] * a / 255);
    p[2] = uint8_t(p[2] * a / 255);
  }
}

namespace {

// A 3-byte step reads 4 bytes past source pixel 2i + 15 and writes 4 bytes past output
// pixel i + 7: it needs more room before the end.
int32_t MipVectorSteps(int32_t bpp, int32_t from, int32_t to) {
  if (!UseAvx2()) return 0;
  const int32_t room = bpp == 4 ? 8 : 10;
  return to - from >= room ? (to - from - room) / 8 + 1 : 0;
}

}  // namespace

TMipRowFilter::TMipRowFilter(int32_t bpp, int32_t from, int32_t to)
    : Bpp(bpp), From(from), To(to),
      // 3-byte steps read 4 bytes before source pixel 2i - 1: from 2 on, those lie in the row.
      VectorFrom(bpp == 3 ? std::max(from, 2) : from),
      Steps(MipVectorSteps(bpp, VectorFrom, to)), Sums(size_t(Steps) * 2) {}

void TMipRowFilter::Filter(uint8_t* out, const uint8_t* r0, const uint8_t* r1,
                           const uint8_t* r2) {
  int32_t vectorEnd = From;
#ifdef SP_X86_VECTORS
  if (Steps > 0) {
    MipRowPortable(out, r0, r1, r2, Bpp, From, VectorFrom);
    uint16_t* sums = Sums.data()->Words;
    if (Bpp == 4) MipRowAvx2<4>(out, sums, r0 == SumsRow, r0, r1, r2, VectorFrom, Steps);
    if (Bpp == 3) MipRowAvx2<3>(out, sums, r0 == SumsRow, r0, r1, r2, VectorFrom, Steps);
    SumsRow = r2;
    vectorEnd = VectorFrom + 8 * Steps;
  }
#endif
  MipRowPortable(out, r0, r1, r2, Bpp, vectorEnd, To);
}

}  // namespace sp::PixelKernels
