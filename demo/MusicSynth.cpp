#include "MusicSynth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sp::demo {
namespace {

constexpr double kTwoPi = 6.283185307179586;

struct TChord {
  int32_t Bass;                  // MIDI note
  std::array<int32_t, 3> Voices;  // MIDI notes, close together so the pads glide
};

// C, A minor, F, G, C: each chord keeps the notes it shares with the one before.
constexpr std::array<TChord, kChordCount> kChords{{
    {48, {55, 60, 64}},
    {45, {57, 60, 64}},
    {41, {57, 60, 65}},
    {43, {55, 59, 62}},
    {36, {55, 60, 64}},
}};

double Frequency(int32_t note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Rises over `rise`, holds to `length`, then falls over `fall`: chords overlap as they change.
double PadEnvelope(double t, double length, double rise, double fall) {
  if (t < 0 || t > length + fall) return 0;
  if (t < rise) return 0.5 - 0.5 * std::cos(t / rise * kTwoPi / 2);
  if (t <= length) return 1;
  return 0.5 + 0.5 * std::cos((t - length) / fall * kTwoPi / 2);
}

// A warm tone: the fundamental with a little of the next two harmonics.
double Warm(double phase) {
  return std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.08 * std::sin(3 * phase);
}

}  // namespace

TSound SynthesiseChords(int32_t chordMs, int32_t fadeOutMs) {
  TSound sound;
  const double rate = sound.Rate;
  const double chord = chordMs / 1000.0;
  const int64_t frames = static_cast<int64_t>(chord * kChordCount * rate);
  std::vector<double> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));

  for (size_t c = 0; c < kChords.size(); ++c) {
    const double start = c * chord;
    // The last chord rings to the end instead of falling after it.
    const double fall = c + 1 < kChords.size() ? 0.6 : 0.0;
    const int64_t first = static_cast<int64_t>(start * rate);
    const int64_t last = std::min(frames, static_cast<int64_t>((start + chord + fall) * rate));
    for (int64_t i = first; i < last; ++i) {
      const double t = i / rate - start;
      const double envelope = PadEnvelope(t, chord, 0.4, fall);
      double l = 0, r = 0;
      for (int32_t note : kChords[c].Voices) {
        // Each side a shade off pitch: the two beat slowly against each other.
        const double f = Frequency(note);
        l += Warm(kTwoPi * f * 0.9985 * t);
        r += Warm(kTwoPi * f * 1.0015 * t);
      }
      const double bass = 1.4 * std::sin(kTwoPi * Frequency(kChords[c].Bass) * t);
      left[static_cast<size_t>(i)] += envelope * (0.18 * l + 0.3 * bass);
      right[static_cast<size_t>(i)] += envelope * (0.18 * r + 0.3 * bass);
    }

    // Eight plucks a chord, up and down its notes an octave above the pad, alternating sides.
    constexpr std::array<int32_t, 8> kPattern{0, 1, 2, 1, 0, 2, 1, 2};
    for (size_t k = 0; k < kPattern.size(); ++k) {
      const double at = start + k * chord / kPattern.size();
      const double f = Frequency(kChords[c].Voices[kPattern[k]] + 12);
      const double pan = k % 2 ? 0.35 : 0.65;
      const int64_t from = static_cast<int64_t>(at * rate);
      const int64_t to = std::min(frames, from + static_cast<int64_t>(1.5 * rate));
      for (int64_t i = from; i < to; ++i) {
        const double t = (i - from) / rate;
        const double envelope = std::min(1.0, t / 0.005) * std::exp(-t / 0.35);
        const double v = 0.22 * envelope * (std::sin(kTwoPi * f * t) + 0.3 * std::sin(2 * kTwoPi * f * t));
        left[static_cast<size_t>(i)] += v * (1 - pan);
        right[static_cast<size_t>(i)] += v * pan;
      }
    }
  }

  // A short fade in, the fade out, then everything scaled to a quiet peak.
  const int64_t fadeIn = static_cast<int64_t>(0.2 * rate);
  const int64_t fadeOut = std::min<int64_t>(frames, static_cast<int64_t>(fadeOutMs / 1000.0 * rate));
  double peak = 0;
  for (int64_t i = 0; i < frames; ++i) {
    double gain = 1;
    if (i < fadeIn) gain *= static_cast<double>(i) / fadeIn;
    if (i >= frames - fadeOut) gain *= static_cast<double>(frames - i) / fadeOut;
    left[static_cast<size_t>(i)] *= gain;
    right[static_cast<size_t>(i)] *= gain;
    peak = std::max({peak, std::fabs(left[static_cast<size_t>(i)]), std::fabs(right[static_cast<size_t>(i)])});
  }
  const double scale = peak > 0 ? 0.6 / peak : 0;
  sound.Samples.resize(static_cast<size_t>(frames) * 2);
  for (int64_t i = 0; i < frames; ++i) {
    sound.Samples[static_cast<size_t>(2 * i)] = static_cast<float>(left[static_cast<size_t>(i)] * scale);
    sound.Samples[static_cast<size_t>(2 * i + 1)] = static_cast<float>(right[static_cast<size_t>(i)] * scale);
  }
  return sound;
}

}  // namespace sp::demo
