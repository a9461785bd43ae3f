/*
 * Runs TPcmResampler on raw bytes and compares the 16-bit or 8-bit samples that come out with
 * values worked out here by hand, by formula or by a second implementation. Resample is the common
 * path: it cuts the input into blocks, lets the resampler say how much of what is waiting it can
 * use, and joins the outputs. Some tests check properties such as length and pitch, others demand
 * exact samples. At equal input and output rates each input frame gives one output frame, so
 * folding and width changes are tested there without interpolation in the way.
 */
#include "media/convert/PcmResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "SoundFiles.h"

namespace sp {
namespace {

using Bytes = std::vector<uint8_t>;

// Streams input through one resampler in blocks of blockBytes, which need not hold whole frames.
// Bytes the resampler does not take stay at the front of pending and go ahead of the next block.
// What is still pending after the last block is dropped.
Bytes Resample(const TWaveFormatEx& in, const TWaveFormatEx& out, const Bytes& input,
               size_t blockBytes) {
  TPcmResampler resampler;
  resampler.SETUP(in, out);
  Bytes result;
  Bytes pending;
  for (size_t at = 0; at < input.size(); at += blockBytes) {
    pending.insert(pending.end(), input.begin() + at,
                   input.begin() + std::min(input.size(), at + blockBytes));
    int64_t take = resampler.ConsumedBytes(static_cast<int64_t>(pending.size()));
    // The size is asked for before the call so that result can grow first and RESAMPLE can write
    // straight into it. RESAMPLE must then return exactly the promised count, or bytes in result
    // would be left unwritten or overrun.
    int64_t expected = resampler.GETOUTBUFFERSIZE(take);
    size_t before = result.size();
    result.resize(before + static_cast<size_t>(expected));
    EXPECT_EQ(resampler.RESAMPLE(pending.data(), take, result.data() + before), expected);
    pending.erase(pending.begin(), pending.begin() + take);
  }
  return result;
}

Bytes AsBytes(const test::Samples& s) {
  Bytes b(s.size() * 2);
  std::memcpy(b.data(), s.data(), b.size());
  return b;
}

test::Samples AsSamples(const Bytes& b) {
  // An odd last byte is left out, as half a sample cannot be compared.
  test::Samples s(b.size() / 2);
  std::memcpy(s.data(), b.data(), s.size() * 2);
  return s;
}

// Rising zero crossings per second of one channel.
double Frequency(const test::Samples& s, int channels, int channel, int rate) {
  int crossings = 0;
  size_t frames = s.size() / channels;
  for (size_t i = 1; i < frames; ++i)
    if (s[(i - 1) * channels + channel] < 0 && s[i * channels + channel] >= 0) ++crossings;
  // Crossings divided by the length in seconds, frames / rate: 440 crossings in 44100 frames at
  // 44100 Hz give 440.
  return crossings * double(rate) / double(frames);
}

TEST(PcmResampler, OneBlockOrManyGiveTheSameOutput) {
  TWaveFormatEx in = PcmFormat(2, 48000);
  Bytes input = AsBytes(test::Sine(9000, 2, 48000, 1000));
  // One rate slightly lower, one doubled and one below half. With 4-byte frames a block of 4096 is
  // 1024 whole frames, 1001 is 250 frames and a byte, and 6 is a frame and a half, so both the
  // leftover bytes and the position between input frames must carry over from call to call.
  for (uint32_t outRate : {44100u, 96000u, 22050u}) {
    SCOPED_TRACE(outRate);
    TWaveFormatEx out = PcmFormat(2, outRate);
    Bytes whole = Resample(in, out, input, input.size());
    // Blocks that split frames, too.
    for (size_t block : {4096u, 1001u, 6u}) EXPECT_EQ(Resample(in, out, input, block), whole);
  }
}

TEST(PcmResampler, RateChangesKeepPitchAndGiveTheImpliedLength) {
  struct Case {
    uint32_t In, Out;
  };
  const Case cases[] = {{48000, 44100}, {22050, 44100}, {44100, 88200}, {32000, 44100}, {96000, 44100}};
  for (const Case& c : cases) {
    // A second of sound: the crossings count whole hertz.
    const int inFrames = static_cast<int>(c.In);
    SCOPED_TRACE(testing::Message() << c.In << " -> " << c.Out);
    Bytes input = AsBytes(test::Sine(inFrames, 2, static_cast<int>(c.In), 440));
    test::Samples out = AsSamples(Resample(PcmFormat(2, c.In), PcmFormat(2, c.Out), input, 4096));
    // One second in must be one second out: 48000 frames at 48000 Hz become 44100 at 44100 Hz. The
    // tolerance of one frame covers the end, where the last output frame may need input that does
    // not come.
    double implied = double(inFrames) * c.Out / c.In;
    EXPECT_NEAR(double(out.size() / 2), implied, 1.0);
    EXPECT_NEAR(Frequency(out, 2, 0, static_cast<int>(c.Out)), 440, 2);
    // The right channel is an octave above the left, so exchanged or mixed channels would fail
    // here.
    EXPECT_NEAR(Frequency(out, 2, 1, static_cast<int>(c.Out)), 880, 2);
  }
}

TEST(PcmResampler, DoublingTheRateDoublesFramesAcrossBlocks) {
  Bytes input = AsBytes(test::Sine(10000, 1, 22050, 300));
  // Blocks of 1000 bytes are 500 mono frames, so there are 19 seams. A frame lost or repeated at
  // each would miss the length by far more than 1.
  Bytes out = Resample(PcmFormat(1, 22050), PcmFormat(1, 44100), input, 1000);
  EXPECT_NEAR(double(out.size() / 2), 20000, 1);
}

// One input frame in every width from 16-bit values; the widths keep at least their top 8 bits.
void PutSample(Bytes& out, int16_t v, int bits) {
  switch (bits) {
    case 8:
      // 8-bit samples are unsigned around 128: -32768 becomes 0, 0 becomes 128 and 32767 becomes
      // 255.
      out.push_back(static_cast<uint8_t>((v >> 8) + 128));
      break;
    case 16:
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
      break;
    case 24:
      out.push_back(0x5A);  // the lowest byte is dropped
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
      break;
    default: {
      // Dividing by 32767 makes the highest sample exactly 1.0. The test expects the resampler to
      // bring back the same integer v.
      float f = static_cast<float>(v / 32767.0);
      uint8_t b[4];
      std::memcpy(b, &f, 4);
      out.insert(out.end(), b, b + 4);
    }
  }
}

TEST(PcmResampler, EveryWidthAndLayoutAtTheSameRate) {
  const int frames = 500;
  // The source has six channels throughout; narrower layouts use the first ones of each frame.
  test::Samples source = test::Sine(frames, 6, 44100, 300, 0.2);
  for (int bits : {8, 16, 24, 32}) {
    for (int channels : {1, 2, 6, 3}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels");
      TWaveFormatEx in = PcmFormat(static_cast<uint16_t>(channels), 44100, static_cast<uint16_t>(bits));
      // Format tag 3 is IEEE float, which is what PutSample writes for 32 bits.
      if (bits == 32) in.wFormatTag = 3;
      Bytes input;
      std::vector<std::vector<int32_t>> value(frames, std::vector<int32_t>(6));
      for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
          int16_t v = source[size_t(i) * 6 + c];
          // An 8-bit sample carries just the top byte, so the expected value loses its low byte
          // too: -257 >> 8 is -2, which stands for -512.
          if (bits == 8) v = static_cast<int16_t>((v >> 8) * 256);
          PutSample(input, v, bits);
          value[i][c] = v;
        }
      }
      test::Samples out = AsSamples(Resample(in, DEFWAVEFORMAT, input, 4096));
      ASSERT_EQ(out.size(), size_t(frames) * 2);
      for (int i = 0; i < frames; ++i) {
        const auto& v = value[i];
        int32_t left, right;
        if (channels == 1) {
          left = right = v[0];
        } else if (channels == 6) {
          // No fold order is set in this test, so this is the default one: L, C, R, RL, RR, LFE,
          // with centre and LFE on both sides. Four samples can exceed 16 bits, hence the 32-bit
          // sums and the clamp afterwards.
          left = v[0] + v[1] + v[3] + v[5];
          right = v[1] + v[2] + v[4] + v[5];
        } else {
          // Stereo passes through. With three channels the third is not heard, rather than folded
          // in.
          left = v[0];
          right = v[1];
        }
        left = std::clamp(left, -32768, 32767);
        right = std::clamp(right, -32768, 32767);
        ASSERT_EQ(out[size_t(i) * 2], left) << "frame " << i;
        ASSERT_EQ(out[size_t(i) * 2 + 1], right) << "frame " << i;
      }
    }
  }
}

TEST(PcmResampler, SixChannelsFoldByTheNamesTheirOrderGives) {
  // One channel sounding at a time; the gains on the left and right by the channel's name.
  struct Order {
    const char* What;
    TFoldOrder Order;
    double Left[6], Right[6];
  };
  const Order orders[] = {
      // L, C, R, RL, RR, LFE
      {"Vorbis", kVorbisFoldOrder, {1, 1, 0, 1, 0, 1}, {0, 1, 1, 0, 1, 1}},
      // L, R, C, LFE, RL, RR
      {"WAVE", kWaveFoldOrder, {1, 0, 1, 1, 1, 0}, {0, 1, 1, 1, 0, 1}},
  };
  const TWaveFormatEx in = PcmFormat(6, 44100);
  for (const Order& order : orders) {
    for (int sounding = 0; sounding < 6; ++sounding) {
      SCOPED_TRACE(testing::Message() << order.What << " channel " << sounding);
      TPcmResampler resampler;
      resampler.SETFOLDORDER(order.Order);
      resampler.SETUP(in, DEFWAVEFORMAT);
      test::Samples frames(6 * 8, 0);
      // The eight frames are alike and the last one, samples 14 and 15 of the output, is compared.
      // A level of 1000 stays clear of clipping, so the result is the plain gain.
      for (int i = 0; i < 8; ++i) frames[size_t(i) * 6 + sounding] = 1000;
      Bytes input = AsBytes(frames);
      Bytes output(static_cast<size_t>(resampler.GETOUTBUFFERSIZE(int64_t(input.size()))));
      ASSERT_EQ(resampler.RESAMPLE(input.data(), int64_t(input.size()), output.data()), int64_t(output.size()));
      test::Samples out = AsSamples(output);
      ASSERT_EQ(out.size(), 16u);
      EXPECT_EQ(out[14], 1000 * order.Left[sounding]);
      EXPECT_EQ(out[15], 1000 * order.Right[sounding]);
    }
  }
}

TEST(PcmResampler, NarrowOutputs) {
  // 16-bit stereo in; mono and 8-bit out at the same rate.
  test::Samples stereo = {1000, 3000, -32768, -32768, 32767, 32767, -257, 0};
  Bytes input = AsBytes(stereo);
  test::Samples mono16 = AsSamples(Resample(PcmFormat(2, 8000), PcmFormat(1, 8000), input, 64));
  // Mono is the mean of both sides: 1000 and 3000 give 2000. The last pair, -257 and 0, gives
  // -128; an arithmetic shift of -257 would give -129.
  EXPECT_EQ(mono16, (test::Samples{2000, -32768, 32767, -128}));
  Bytes stereo8 = Resample(PcmFormat(2, 8000), PcmFormat(2, 8000, 8), input, 64);
  // The top byte plus 128: 1000 >> 8 is 3, giving 131, and -257 >> 8 is -2, giving 126.
  EXPECT_EQ(stereo8, (Bytes{131, 139, 0, 0, 255, 255, 126, 128}));
  Bytes mono8 = Resample(PcmFormat(2, 8000), PcmFormat(1, 8000, 8), input, 64);
  // These are the 16-bit mono values above narrowed the same way: 2000 >> 8 is 7, giving 135, and
  // -128 >> 8 is -1, giving 127.
  EXPECT_EQ(mono8, (Bytes{135, 0, 255, 127}));
}

// Each output frame k lies at t = k * in / out input frames, on the parabola through the input
// frames ceil(t) - 2 .. ceil(t) (silence before the first), with weights in 15-bit fixed point
// rounded half away from zero, the sum rounded and clipped to 16 bits.
test::Samples QuadraticReference(const test::Samples& stereo, uint32_t inRate, uint32_t outRate) {
  const int64_t frames = static_cast<int64_t>(stereo.size() / 2);
  auto at = [&](int64_t frame, int side) -> int64_t {
    return frame < 0 ? 0 : stereo[static_cast<size_t>(frame) * 2 + side];
  };
  auto fixed = [](double w) { return std::llround(w * 32768); };
  test::Samples out;
  for (int64_t k = 0;; ++k) {
    const int64_t i = (k * inRate + outRate - 1) / outRate;  // ceil(t)
    // An output frame that needs an input frame past the end is not made. Doubling the rate of 4
    // frames thus gives 7, not 8.
    if (i >= frames) break;
    // The position on the parabola, whose three input frames lie at 0, 1 and 2; v is above 1 and
    // at most 2. From 22050 to 44100, k = 1 gives t = 0.5, i = 1 and v = 1.5.
    const double v = 2 - static_cast<double>(i * outRate - k * inRate) / outRate;
    const int64_t w0 = fixed((v - 1) * (v - 2) / 2), w2 = fixed(v * (v - 1) / 2);
    // Taking the middle weight as the remainder keeps the sum at exactly 32768, so a constant
    // input keeps its level whatever the rounding. At v = 1.5 the weights are -4096, 24576 and
    // 12288.
    const int64_t w1 = 32768 - w0 - w2;
    for (int side = 0; side < 2; ++side) {
      const int64_t sum = w0 * at(i - 2, side) + w1 * at(i - 1, side) + w2 * at(i, side);
      out.push_back(static_cast<int16_t>(std::clamp<int64_t>((sum + 16384) >> 15, -32768, 32767)));
    }
  }
  return out;
}

TEST(PcmResampler, FullScaleNoiseFollowsTheFixedPointParabola) {
  // Noise at full scale overshoots: the clip and the rounding of every sum are seen.
  test::Samples noise(2 * 6000);
  uint32_t seed = 1;
  // A fixed seed gives the same noise on each run. The unsigned product wraps by definition, and
  // the upper 16 bits serve as the sample.
  for (int16_t& s : noise) s = static_cast<int16_t>((seed = seed * 1103515245u + 12345u) >> 16);
  const uint32_t pairs[][2] = {{48000, 44100}, {44100, 48000}, {22050, 44100}, {32000, 44100}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(testing::Message() << pair[0] << " -> " << pair[1]);
    test::Samples out = AsSamples(
        Resample(PcmFormat(2, pair[0]), PcmFormat(2, pair[1]), AsBytes(noise), 1000));
    EXPECT_EQ(out, QuadraticReference(noise, pair[0], pair[1]));
  }
}

}  // namespace
}  // namespace sp
