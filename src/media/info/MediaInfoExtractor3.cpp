/*
 * Chooses a reader by the stream's first bytes, then by its name, and leaves the rest to the hook.
 * The content check comes first, so a RIFF file named ".mp3" still goes to the RIFF reader.
 */
#include "media/info/MediaInfoExtractor3.h"

#include <cstring>

#include "base/text/wpStringUtils.h"
#include "media/info/MpegInfo3.h"
#include "media/info/RiffInfo.h"
#include "media/streams/MusicTypes.h"

namespace sp {

namespace MediaInfoExtractor3 {
THook<TGetMediaInfoFunc> GETMEDIAINFOFUNC = nullptr;
}  // namespace MediaInfoExtractor3

namespace {

// Clears what a refusing RIFF reader may have left in the info; without a hook the answer is
// false.
bool AskHook(TStream* stream, const std::u16string& name, TMediaInfo& info) {
  info = TMediaInfo();
  if (!MediaInfoExtractor3::GETMEDIAINFOFUNC) return false;
  return MediaInfoExtractor3::GETMEDIAINFOFUNC(stream, name, info);
}

bool HasMpegExtension(const std::u16string& name) {
  std::u16string folded = WIDELOWERCASE(MusicTypes::GETRIGHTFILENAME(name));
  for (const char16_t* ext : {u".mp3", u".mp2", u".mp1"})
    if (folded.ends_with(ext)) return true;
  return false;
}

}  // namespace

bool TMediaInfoExtractor::GETMEDIAINFO(TStream* stream, const std::u16string& name,
                                       TMediaInfo& info) {
  info = TMediaInfo();
  if (!stream) return false;
  uint8_t head[8];
  MusicTypes::STREAMWRAPPER->SETPOINTER(stream, 0, 0);
  // A stream shorter than 8 bytes is refused without asking the hook.
  if (MusicTypes::STREAMWRAPPER->READ(stream, head, 8) < 8) return false;
  if (std::memcmp(head, "RIFF", 4) == 0) {
    if (TRiffInfo::GETMEDIAINFO(stream, info)) return true;
    return AskHook(stream, name, info);
  }
  // The MPEG reader's answer is final: the hook is not asked when it refuses.
  if (HasMpegExtension(name)) return TMpegInfo::GETMEDIAINFO(stream, info, 0);
  return AskHook(stream, name, info);
}

}  // namespace sp
