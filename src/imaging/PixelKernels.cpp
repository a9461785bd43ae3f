#include "imaging/PixelKernels.h"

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

void RGBToRGBAPortable(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    dst[4 * i] = src[3 * i];
    dst[4 * i + 1] = src[3 * i + 1];
    dst[4 * i + 2] = src[3 * i + 2];
    dst[4 * i + 3] = 255;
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

// The mip filter reads two new source rows per output row straight from memory: asking for them
// this many bytes ahead keeps more reads in flight than the hardware would on its own.
constexpr size_t kPrefetchAhead = 2048;

// Places 4 three-byte pixels of each 128-bit half into 4-byte slots, fourth byte zero.
SP_AVX2 __m256i ExpandMask() {
  return _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
}

// 8 pixels from p as 4-byte slots; a 3-byte source is read 4 bytes past its 8th pixel.
template <int Bpp>
SP_AVX2 __m256i Load8(const uint8_t* p) {
  if constexpr (Bpp == 4) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  } else {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    return _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), ExpandMask());
  }
}

// 4 pixels held in 4-byte slots to out; a 3-byte destination gets 4 zero bytes past them.
template <int Bpp>
SP_AVX2 void Store4(uint8_t* out, __m128i pixels) {
  if constexpr (Bpp == 3)
    pixels = _mm_shuffle_epi8(
        pixels, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
}

SP_AVX2 void RGBToRGBAAvx2(uint8_t* dst, const uint8_t* src, size_t count) {
  const __m256i alpha = _mm256_set1_epi32(int32_t(0xFF000000u));
  size_t i = 0;
  // Each block reads 28 bytes for 8 pixels (24 bytes).
  for (; 3 * i + 28 <= 3 * count; i += 8) {
    const __m256i v = _mm256_or_si256(Load8<3>(src + 3 * i), alpha);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), v);
  }
  RGBToRGBAPortable(dst + 4 * i, src + 3 * i, count - i);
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

// Vertical sums r0 + 2 r1 + r2 of 8 pixels as 16-bit channels: pixels 0, 1, 4, 5 in lo and
// 2, 3, 6, 7 in hi.
template <int Bpp>
SP_AVX2 void VerticalSums(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, __m256i& lo,
                          __m256i& hi) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = Load8<Bpp>(r0), b = Load8<Bpp>(r1), c = Load8<Bpp>(r2);
  const __m256i bLo = _mm256_unpacklo_epi8(b, zero), bHi = _mm256_unpackhi_epi8(b, zero);
  lo = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(c, zero)),
      _mm256_add_epi16(bLo, bLo));
  hi = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(c, zero)),
      _mm256_add_epi16(bHi, bHi));
}

// Four output pixels a step: with v the vertical sums, even E_k = v(2k) and odd O_k = v(2k + 1),
// out(i) = (O_(i-1) + 2 E_i + O_i) shr 4.
template <int Bpp>
SP_AVX2 int32_t MipRowAvx2(uint8_t* out, const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                           int32_t from, int32_t to) {
  // A step reads source pixels up to 2i + 8 (3-byte rows a little more) and a 3-byte row writes
  // 4 bytes past its 4 pixels: keep both inside the interior.
  const int32_t stop = to - (Bpp == 3 ? 6 : 4);
  if (from > stop) return from;
  uint16_t left[4] = {0, 0, 0, 0};
  const size_t l = size_t(2 * from - 1) * Bpp;
  for (int c = 0; c < Bpp; ++c) left[c] = uint16_t(r0[l + c] + 2 * r1[l + c] + r2[l + c]);
  int64_t packed;
  std::memcpy(&packed, left, 8);
  __m256i previousOdd = _mm256_set_epi64x(packed, 0, 0, 0);
  int32_t i = from;
  for (; i <= stop; i += 4) {
    const size_t at = size_t(2 * i) * Bpp;
    _mm_prefetch(reinterpret_cast<const char*>(r1 + at + kPrefetchAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(r2 + at + kPrefetchAhead), _MM_HINT_T0);
    __m256i lo, hi;
    VerticalSums<Bpp>(r0 + at, r1 + at, r2 + at, lo, hi);
    const __m256i even = _mm256_unpacklo_epi64(lo, hi);
    const __m256i odd = _mm256_unpackhi_epi64(lo, hi);
    const __m256i joined = _mm256_permute2x128_si256(previousOdd, odd, 0x21);
    const __m256i oddBefore = _mm256_alignr_epi8(odd, joined, 8);
    __m256i sum = _mm256_add_epi16(_mm256_add_epi16(oddBefore, odd), _mm256_add_epi16(even, even));
    sum = _mm256_srli_epi16(sum, 4);
    const __m256i packed8 = _mm256_permute4x64_epi64(_mm256_packus_epi16(sum, sum), 0x08);
    Store4<Bpp>(out + size_t(i) * Bpp, _mm256_castsi256_si128(packed8));
    previousOdd = odd;
  }
  return i;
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
  RGBToRGBAPortable(dst, src, count);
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

void MipRow(uint8_t* out, const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, int32_t bpp,
            int32_t from, int32_t to) {
#ifdef SP_X86_VECTORS
  if (UseAvx2() && bpp == 4) from = MipRowAvx2<4>(out, r0, r1, r2, from, to);
  if (UseAvx2() && bpp == 3) from = MipRowAvx2<3>(out, r0, r1, r2, from, to);
#endif
  MipRowPortable(out, r0, r1, r2, bpp, from, to);
}

}  // namespace sp::PixelKernels
