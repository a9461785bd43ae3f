// Converts PCM between rates, channel counts (1, 2 or 6 in; 1 or 2 out) and sample widths
// (8, 16, 24-bit integer and 32-bit float in; 8 or 16 out) by quadratic interpolation, carrying
// its state from block to block so that blocks join without a seam.
//
// Threads: one caller at a time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "media/audio/WaveOutDevice.h"

namespace sp {

// The sample rates the audio side takes. Outside them one block would resample into hundreds of
// megabytes, or never advance.
constexpr uint32_t kMinSampleRate = 1000;
constexpr uint32_t kMaxSampleRate = 768000;
constexpr bool UsableSampleRate(int64_t rate) {
  return rate >= kMinSampleRate && rate <= kMaxSampleRate;
}

// Where each channel of the six-channel fold lies in an input frame, the fold's channels taken in
// Vorbis order: left, centre, right, rear left, rear right, LFE.
using TFoldOrder = std::array<uint8_t, 6>;
constexpr TFoldOrder kVorbisFoldOrder = {0, 1, 2, 3, 4, 5};
// WAVE, FLAC and the wrapper library deliver left, right, centre, LFE, rear left, rear right.
constexpr TFoldOrder kWaveFoldOrder = {0, 2, 1, 4, 5, 3};

class TPcmResampler {
public:
  // How six-channel input is laid out; kept across SETUP.
  void SETFOLDORDER(const TFoldOrder& order) { FoldOrder = order; }
  // Starts a new stream from `in` to `out`.
  void SETUP(const TWaveFormatEx& in, const TWaveFormatEx& out);
  // Output bytes that RESAMPLE of `inBytes` input bytes will produce from the present state.
  int64_t GETOUTBUFFERSIZE(int64_t inBytes) const;
  // Resamples the whole input frames of `inBytes` onto `out` (room for GETOUTBUFFERSIZE bytes);
  // answers the bytes produced. A partial frame at the end is not consumed: see ConsumedBytes.
  int64_t RESAMPLE(const uint8_t* in, int64_t inBytes, uint8_t* out);
  // The input bytes that RESAMPLE of `inBytes` takes: its whole frames.
  int64_t ConsumedBytes(int64_t inBytes) const { return inBytes - inBytes % InFrameBytes; }
  const TWaveFormatEx& GetOutFormat() const { return Out; }

  struct TWeights {
    int32_t W0 = 0, W1 = 0, W2 = 0;
  };
  // The same weights, each repeated across a vector register's four lanes.
  struct alignas(16) TLaneWeights {
    int32_t W[3][4];
  };

private:
  static TWeights WeightsAt(double v);
  // Rate pairs with more output phases than this compute their weights as they go.
  static constexpr int64_t kMaxTable = 4096;

  template <int Bits>
  int64_t ResampleFrom(const uint8_t* in, int64_t inBytes, uint8_t* out);
  template <int Bits, bool Wide>
  int64_t ResampleWith(const uint8_t* in, int64_t inBytes, uint8_t* out);
  template <int Bits, bool Wide, bool Stereo, bool EightBit>
  int64_t ResampleInto(const uint8_t* in, int64_t inBytes, uint8_t* out, int channels);
  // 16-bit stereo output from at most two channels with a weight table: the common case, both
  // sides at once.
  template <int Bits>
  int64_t ResampleStereo16(const uint8_t* in, int64_t inBytes, uint8_t* out, int channels);

  TWaveFormatEx In;
  TWaveFormatEx Out;
  TFoldOrder FoldOrder = kVorbisFoldOrder;
  int32_t InFrameBytes = 1;
  int32_t OutFrameBytes = 1;
  // The last three input samples of each side, oldest first.
  int32_t HistoryL[3] = {};
  int32_t HistoryR[3] = {};
  // The rates divided by their greatest common divisor Step.
  int64_t Step = 1;
  int64_t InSteps = 1;
  int64_t OutSteps = 1;
  // The next output frame's position, in input frames times OutSteps, counted from the start of
  // the next block: integers, so that one block or many give the same output.
  int64_t Next = 0;
  // The weights of each of the OutSteps points between two input frames, when not too many.
  std::vector<TWeights> Table;
  std::vector<TLaneWeights> LaneTable;
};

}  // namespace sp
