/*
 * Walks one slide's object tree and turns each audible "Video" object into an item of sound placed
 * relative to the slide's start. The slide's time window is worked out once, before the walk, and
 * travels with the output list in a TWalk. A video that names a known clip takes its timing and
 * volume from the clip, otherwise from its own keys; both routes end in Add, which drops silent
 * items and trims early ones. The caller's clipsTaken list is the only state kept between calls,
 * so the order in which slides are converted decides which slide gets a shared clip.
 */
#include "media/music/MusicConverterUtils.h"

#include <algorithm>
#include <cmath>

#include "base/text/mvCaseFolding.h"
#include "presentation/effects/TesEffManager.h"
#include "presentation/show/ProjectClips.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {

namespace MusicConverterUtils {

namespace {

bool IsClass(const TIniObject* object, std::u16string_view name) {
  return COMPAREFOLD(object->Data.TOSTRING(0, INT32_MAX), name);
}

bool EndsWithGif(const std::u16string& name) {
  return name.size() >= 4 && COMPAREFOLD(name.substr(name.size() - 4), u".gif");
}

// The start of slide i on the first pass: the previous slide's synchrony point.
double SlideStart(const TIniSection* times, int32_t i) {
  if (i <= 0 || !times) return 0;
  return TOFLOAT(times->FINDIDENTNUM(u"opt_synchpos", i), 0);
}

struct TSlideWindow {
  double Start = 0;
  // The slide has left the screen: its end plus the transition into the next slide.
  double VisibleEnd = 0;
};

// Synchrony point n starts slide n and ends slide n - 1. With a start of 5000, an end of 9000 and
// a next transition of 1500, VisibleEnd is 10500.
TSlideWindow WindowOf(TIniFile* project, TTESEffectManager* effects, int32_t slide) {
  const TIniSection* times = project->FINDSECTION(u"Times");
  const int32_t count = READSLIDESCOUNT(project);
  TSlideWindow w;
  w.Start = SlideStart(times, slide);
  const double end = times ? TOFLOAT(times->FINDIDENTNUM(u"opt_synchpos", slide + 1), 0) : 0;
  double next = 0;
  if (effects && count > 0) {
    const bool repeat = SELECT(project->FINDSECTION(u"Main")
                                   ? project->FINDSECTION(u"Main")->FINDIDENT(u"opt_repeat")
                                   : nullptr,
                               {u"repeat", u"close", u"stop"}, true, 0) == 0;
    // The last slide is followed by a transition only in a repeating show, and then it is slide
    // 0's.
    if (slide + 1 < count)
      next = effects->GETEFFECTTIMEEX(slide + 1);
    else if (repeat)
      next = effects->GETEFFECTTIMEEX(0);
  }
  // A missing or earlier end counts as the start, so the window is never negative.
  w.VisibleEnd = std::max(end, w.Start) + std::max(0.0, next);
  return w;
}

// Holds references to the caller's list and the result, so it must not outlive the call that
// builds it.
struct TWalk {
  TIniFile* Project;
  const TIniSection* Tracks;
  TSlideWindow Window;
  std::vector<std::u16string>& ClipsTaken;
  TExtraMusic& Out;
};

std::u16string SourceName(const TIniList* keys) {
  std::u16string name = GETVALUE(keys->FINDIDENT(u"FileName"));
  // Tested before the prefix goes on: a prefix alone would pass Add's check for an empty name.
  if (name.empty()) return name;
  if (TOBOOL(keys->FINDIDENT(u"LoadFromDisk"), false)) name.insert(0, DIRECTLOADPREFIX);
  return name;
}

float VolumeOf(const TIniList* keys) {
  return static_cast<float>(TOINT(keys->FINDIDENT(u"Volume"), 100)) / 100.0f;
}

void Add(TWalk& w, std::u16string name, double timeLine, double begin, double duration,
         float volume) {
  if (name.empty() || EndsWithGif(name)) return;
  // A clip that began before this slide is heard from the slide's start.
  if (timeLine < 0) {
    // With timeLine -2000, begin 500 and duration 5000, the item becomes 0, 2500 and 3000.
    // timeLine is zeroed last because both sums need it.
    begin -= timeLine;
    duration += timeLine;
    timeLine = 0;
  }
  if (!(duration > 0) || volume <= 0) return;
  w.Out.push_back({std::move(name), timeLine, std::max(0.0, begin), duration, volume});
}

void AddClip(TWalk& w, const TIniObject* video, const TIniObject* clip,
             const std::u16string& guid) {
  if (CLIPIDENTALREADYADDED(guid, w.ClipsTaken)) return;
  // Recorded before the mute and speed checks, so a clip rejected here is not tried again on a
  // later slide.
  w.ClipsTaken.push_back(guid);
  if (TOBOOL(clip->FINDIDENT(u"Mute"), false) || TOBOOL(video->FINDIDENT(u"Mute"), false)) return;
  if (TOFLOAT(clip->FINDIDENT(u"FPSMultiplier"), 1) != 1) return;
  if (TOFLOAT(video->FINDIDENT(u"FPSMultiplier"), 1) != 1) return;
  const int32_t first = TOINT(clip->FINDIDENT(u"StartSlideIdx"), 0);
  // StartTESTime counts from the clip's own first slide, so the result is negative when the clip
  // began before this one. The duration is not cut to the window, unlike in AddVideo.
  const double clipStart = first != 0 ? SlideStart(w.Project->FINDSECTION(u"Times"), first) : 0;
  Add(w, SourceName(clip),
      clipStart - w.Window.Start + TOFLOAT(clip->FINDIDENT(u"StartTESTime"), 0),
      TOFLOAT(clip->FINDIDENT(u"StartVideoTime"), 0), TOFLOAT(clip->FINDIDENT(u"Duration"), 0),
      VolumeOf(clip));
}

void AddVideo(TWalk& w, const TIniObject* video) {
  const std::u16string guid = GETVALUE(video->FINDIDENT(u"ClipGUID"));
  if (!guid.empty()) {
    if (const TIniObject* clip = FINDVIDEOCLIPBYGUID(w.Tracks, guid)) {
      AddClip(w, video, clip, guid);
      return;
    }
  }
  if (TOBOOL(video->FINDIDENT(u"Mute"), false)) return;
  if (TOFLOAT(video->FINDIDENT(u"FPSMultiplier"), 1) != 1) return;
  const double at = std::max(0.0, TOFLOAT(video->FINDIDENT(u"StartTESTime"), 0));
  // The object is heard only while its slide is on screen.
  const double remaining = w.Window.VisibleEnd - w.Window.Start - at;
  // In a window from 5000 to 10500, a video at 1000 has 4500 left, so 6000 is cut to 4500. A start
  // after the window gives a negative duration, which Add drops.
  const double duration = std::min(TOFLOAT(video->FINDIDENT(u"Duration"), 0), remaining);
  Add(w, SourceName(video), at, TOFLOAT(video->FINDIDENT(u"StartVideoTime"), 0), duration,
      VolumeOf(video));
}

void SEEKVIDEO(TWalk& w, const TIniList* list) {
  for (TIniObject* o = list->FINDFIRSTOBJECT(); o; o = list->FINDNEXTOBJECT(o)) {
    // Skips everything nested in the key point too.
    if (IsClass(o, u"KeyPoint")) continue;
    if (IsClass(o, u"Video")) AddVideo(w, o);
    SEEKVIDEO(w, o);
  }
}

}  // namespace

bool CLIPIDENTALREADYADDED(std::u16string_view ident, const std::vector<std::u16string>& list) {
  return std::any_of(list.begin(), list.end(),
                     [ident](const std::u16string& taken) { return COMPAREFOLD(taken, ident); });
}

TExtraMusic SLIDE2EXTRAMUSIC(TIniFile* project, TTESEffectManager* effectManager, int32_t slide,
                             TIniSection* slideSection, std::vector<std::u16string>& clipsTaken) {
  TExtraMusic out;
  if (!project || !slideSection) return out;
  TWalk w{project, project->FINDSECTION(u"Tracks"), WindowOf(project, effectManager, slide),
          clipsTaken, out};
  SEEKVIDEO(w, slideSection);
  return out;
}

}  // namespace MusicConverterUtils

}  // namespace sp
