// A photograph-like JPEG for the benchmarks that decode or show big pictures: smooth gradients
// with fine noise, quality 90, 4:2:0, so that its entropy and its decode cost are a camera's.
// Another seed gives another noise and shifts the gradients, for a second photograph.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace sp::bench {

inline std::vector<uint8_t> MakePhotoJpeg(int32_t width, int32_t height, uint32_t seed = 7) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  std::mt19937 random(seed);
  const int32_t shift = int32_t(seed - 7) * 40;
  while (cinfo.next_scanline < cinfo.image_height) {
    const int32_t y = int32_t(cinfo.next_scanline);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t noise = int32_t(random() % 24);
      row[size_t(3 * x)] = uint8_t((x * 255 / width + shift + noise) & 255);
      row[size_t(3 * x + 1)] = uint8_t((y * 255 / height + noise) & 255);
      row[size_t(3 * x + 2)] = uint8_t(((x + y) / 40 * 16 + noise) & 255);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> bytes(out, out + outSize);
  std::free(out);
  return bytes;
}

}  // namespace sp::bench
