// Video clips and slide roots in the project text: the clip record of a GUID, whether a slide's
// objects use a clip, the show time of the first slide that uses it, the root object of a slide,
// and the cycle prefix of a clip's identifier.
//
// Threads: any; the routines touch only their arguments (GETROOTOBJECTINSLIDESECTION may add
// the root object, so its caller owns the section).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ini/mvIni.h"

namespace sp {

// The first child "VideoClip" object of the list whose "ClipGUID" is the GUID (letter case
// aside), or nil.
TIniObject* FINDVIDEOCLIPBYGUID(const TIniList* list, std::u16string_view guid);
// Whether a "Video" object of the GUID is anywhere in the list's objects; the contents of
// "KeyPoint" objects do not count.
bool FINDVIDEORECBYGUID(const TIniList* list, std::u16string_view guid);
// The section's "Root" object, made as a "Container" when absent.
TIniObject* GETROOTOBJECTINSLIDESECTION(TIniSection* section);
// The show time in milliseconds of the first slide using the clip; -1 when none does.
double FINDSTARTTIMEOFFIRSTSLIDEWHERECLIPGUIDISISED(const TIniFile* project,
                                                    std::u16string_view guid);
// "n:ident", and the reverse (everything after the first ':').
std::u16string ADDCYCLENUMBERTOCLIPIDENT(std::u16string_view ident, int32_t cycle);
std::u16string REMOVECYCLENUMBERFROMCLIPIDENT(std::u16string_view ident);

}  // namespace sp
