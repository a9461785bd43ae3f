/*
 * Searches the objects of a project text for video clips by GUID and turns a clip's first use into
 * a show time. The time lookup walks the slide sections in show order and has FINDVIDEORECBYGUID
 * search each one recursively, stopping at the first hit. Two small helpers put a cycle number
 * before a clip's identifier and take it off again.
 */
#include "presentation/show/ProjectClips.h"

#include "base/text/mvCaseFolding.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {

namespace {

std::u16string ClassOf(const TIniObject* object) { return object->Data.TOSTRING(0, INT32_MAX); }

bool IsClass(const TIniObject* object, std::u16string_view name) {
  return COMPAREFOLD(ClassOf(object), name);
}

std::u16string ClipGuidOf(const TIniObject* object) {
  return GETVALUE(object->FINDIDENT(u"ClipGUID"));
}

std::u16string Decimal(int64_t n) {
  const std::string digits = std::to_string(n);
  return {digits.begin(), digits.end()};
}

}  // namespace

TIniObject* FINDVIDEOCLIPBYGUID(const TIniList* list, std::u16string_view guid) {
  if (!list) return nullptr;
  for (TIniObject* o = list->FINDFIRSTOBJECT(); o; o = list->FINDNEXTOBJECT(o))
    if (IsClass(o, u"VideoClip") && COMPAREFOLD(ClipGuidOf(o), guid)) return o;
  return nullptr;
}

bool FINDVIDEORECBYGUID(const TIniList* list, std::u16string_view guid) {
  if (!list) return false;
  for (TIniObject* o = list->FINDFIRSTOBJECT(); o; o = list->FINDNEXTOBJECT(o)) {
    // Skipped before the recursion below, so a "Video" nested in a "KeyPoint" is never reached.
    if (IsClass(o, u"KeyPoint")) continue;
    if (IsClass(o, u"Video")) {
      const std::u16string clip = ClipGuidOf(o);
      // A "Video" without a clip must not match an empty GUID. One that does not match still has
      // its own children searched below.
      if (!clip.empty() && COMPAREFOLD(clip, guid)) return true;
    }
    if (FINDVIDEORECBYGUID(o, guid)) return true;
  }
  return false;
}

TIniObject* GETROOTOBJECTINSLIDESECTION(TIniSection* section) {
  if (!section) return nullptr;
  if (TIniObject* root = section->FINDOBJECT(u"Root")) return root;
  return TIniObject::CREATE(section, u"Root", u"Container");
}

double FINDSTARTTIMEOFFIRSTSLIDEWHERECLIPGUIDISISED(const TIniFile* project,
                                                    std::u16string_view guid) {
  if (!project || guid.empty() || !project->FINDSECTION(u"Main")) return -1.0;
  const TIniSection* times = project->FINDSECTION(u"Times");
  if (!times) return -1.0;
  const int32_t count = READSLIDESCOUNT(project);
  for (int32_t i = 0; i < count; ++i) {
    const TIniSection* slide = project->FINDSECTION(u"Slide" + Decimal(int64_t(i) + 1));
    // A gap in the slide numbering gives a nil section, which counts as not using the clip.
    if (!FINDVIDEORECBYGUID(slide, guid)) continue;
    // The first slide starts the show, so its time is 0 whatever the project holds.
    if (i == 0) return 0.0;
    return TOFLOAT(times->FINDIDENTNUM(u"opt_synchpos", i), 0.0);
  }
  return -1.0;
}

std::u16string ADDCYCLENUMBERTOCLIPIDENT(std::u16string_view ident, int32_t cycle) {
  return Decimal(cycle) + u':' + std::u16string(ident);
}

std::u16string REMOVECYCLENUMBERFROMCLIPIDENT(std::u16string_view ident) {
  const size_t colon = ident.find(u':');
  // "3:a:b" gives "a:b"; an identifier without ':' gives an empty string, not itself.
  return colon == std::u16string_view::npos ? std::u16string()
                                            : std::u16string(ident.substr(colon + 1));
}

}  // namespace sp
