// The sound of a slide's video objects and clips, collected for the slide's sound comment, and
// the source-name prefix of files opened from disk.
//
// Threads: one thread at a time (the music source's builder); the project text is only read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ini/mvIni.h"

namespace sp {

class TTESEffectManager;

// A source name that begins with this is a path on disk, opened directly and not from the show.
inline constexpr std::u16string_view DIRECTLOADPREFIX = u"LoadFromDisk:";

// One clip's sound on a comment's timeline.
struct TExtraMusicItem {
  std::u16string FileName;
  double TimeLine = 0;   // ms from the slide's start
  double BeginTime = 0;  // ms into the file
  double Duration = 0;   // ms
  float Volume = 1.0f;
  bool operator==(const TExtraMusicItem&) const = default;
};
using TExtraMusic = std::vector<TExtraMusicItem>;

namespace MusicConverterUtils {

// Whether the clip was taken already (GUIDs compared without regard to case).
bool CLIPIDENTALREADYADDED(std::u16string_view ident, const std::vector<std::u16string>& list);

// The sound of slide `slide`'s video objects: each not muted, at normal speed and not a ".gif",
// from the object's own keys or, for a clip of the "Tracks" section, from the clip's keys on the
// first slide that uses it (`clipsTaken` remembers them across slides). Without a section, none.
TExtraMusic SLIDE2EXTRAMUSIC(TIniFile* project, TTESEffectManager* effectManager, int32_t slide,
                             TIniSection* slideSection, std::vector<std::u16string>& clipsTaken);

}  // namespace MusicConverterUtils

}  // namespace sp
