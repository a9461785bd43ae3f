// Sound as an Ogg Vorbis file, through libvorbisenc at a variable bit rate.
//
// Threads: plain functions; any thread.
#pragma once

#include <string>

#include "MusicSynth.h"

namespace sp::demo {

// quality: libvorbis's -0.1 .. 1; serial: the logical stream's number (fixed, so the file is the
// same on every build). Throws std::runtime_error.
std::string EncodeOggVorbis(const TSound& sound, float quality, int serial);

}  // namespace sp::demo
