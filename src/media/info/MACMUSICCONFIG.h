// The media information of what libsndfile opens: MPEG audio, WAVE and the other formats it
// reads (AIFF, FLAC, ...), described as the 16-bit PCM its decoder delivers.
//
// Threads: any thread.
#pragma once

#include "media/info/MediaInfoExtractor3.h"

namespace sp::MACMUSICCONFIG {
// False for streams libsndfile cannot open, and for Ogg files, which the Ogg decoder reads; those
// go to the previous hook.
bool GETMEDIAINFO(TStream* stream, const std::u16string& name, TMediaInfo& info);
// Installs GETMEDIAINFO ahead of the hook present.
void InitUnit();
void DoneUnit();
}  // namespace sp::MACMUSICCONFIG
