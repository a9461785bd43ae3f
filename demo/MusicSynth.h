// The demo's music, synthesised: a soft chord progression of pads over a bass, with a plucked
// arpeggio running through each chord. Always the same samples for the same arguments.
//
// Threads: plain functions; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace sp::demo {

// Interleaved stereo samples in -1..1.
struct TSound {
  int32_t Rate = 44100;
  int32_t Channels = 2;
  std::vector<float> Samples;

  int64_t Frames() const { return static_cast<int64_t>(Samples.size()) / Channels; }
  int32_t DurationMs() const { return static_cast<int32_t>(Frames() * 1000 / Rate); }
};

// The chords in the order they play.
inline constexpr int32_t kChordCount = 5;

// kChordCount chords of chordMs each, fading out over the last fadeOutMs.
TSound SynthesiseChords(int32_t chordMs, int32_t fadeOutMs);

}  // namespace sp::demo
