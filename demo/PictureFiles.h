// The demo's pictures as files: JPEG through libjpeg's compressor, PNG written here over zlib
// (one IDAT chunk, every row filtered "Up").
//
// Threads: plain functions; any thread.
#pragma once

#include <string>

#include "PicturePainter.h"

namespace sp::demo {

// An RGB picture as a baseline JPEG of the quality (1..100). Throws std::runtime_error.
std::string EncodeJpeg(const TPicture& picture, int quality);
// An RGB or RGBA picture as an 8-bit truecolour PNG. Throws std::runtime_error.
std::string EncodePng(const TPicture& picture);

}  // namespace sp::demo
