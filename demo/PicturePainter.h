// The demo's pictures, painted in memory: a dawn landscape, shapes on a transparent ground and a
// colour pattern. The same size always gives the same pixels, so the build's show is repeatable.
//
// Threads: plain functions over their own data; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sp::demo {

// Rows top to bottom without padding, 8 bits a channel: RGB (3 channels) or RGBA (4).
struct TPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Channels = 3;
  std::vector<uint8_t> Pixels;

  TPicture(int32_t width, int32_t height, int32_t channels)
      : Width(width), Height(height), Channels(channels),
        Pixels(static_cast<size_t>(width) * height * channels, 0) {}
  uint8_t* At(int32_t x, int32_t y) {
    return Pixels.data() + (static_cast<size_t>(y) * Width + x) * Channels;
  }
};

// A sky from deep blue to orange, a glowing sun low on the right, two ranges of hills. RGB.
TPicture PaintDawn(int32_t width, int32_t height);
// A disc, a ring, a rounded square and a triangle in soft colours, edges antialiased, on a fully
// transparent ground. RGBA.
TPicture PaintShapes(int32_t width, int32_t height);
// Rounded tiles whose hue runs across and whose lightness runs down, on a dark ground. RGB.
TPicture PaintColourPattern(int32_t width, int32_t height);

}  // namespace sp::demo
