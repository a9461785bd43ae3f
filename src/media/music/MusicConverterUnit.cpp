/*
 * Turns a project's music objects into composite description strings with their durations. The
 * constructor gathers slide starts and GUID links, which SETOPTIONS then needs. SETOPTIONS
 * flattens the object tree with LOADFROMINT2, splits it into tracks, shuffles the random ones,
 * works out links and limits, and lets LOADFROMINT place the items. Each track starts at 0, so
 * tracks sound side by side. LOADCOMMENT builds its own description last and can also be called
 * alone; CommentLimit must be set before either call.
 */
#include "media/music/MusicConverterUnit.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/math/RunTimeRandom.h"
#include "base/text/mvCaseFolding.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {

namespace {

// The largest value, so std::min with a link always yields the link.
constexpr int32_t kNoLimit = INT32_MAX;

bool IsClass(const TIniObject* object, std::u16string_view name) {
  return COMPAREFOLD(object->Data.TOSTRING(0, INT32_MAX), name);
}

int32_t Int(const TIniList* list, std::u16string_view key, int32_t defaultValue) {
  return TOINT(list->FINDIDENT(key), defaultValue);
}

// The keys an item and a comment share.
struct TItemKeys {
  std::u16string FileName;
  int32_t StartTime = 0;
  int32_t Duration = 0;
  int32_t CrossMode = 0;
  int32_t Cross = 0;
  int32_t Pause = 0;
  int32_t FadeIn = 0;
  int32_t FadeOut = 0;
  int32_t Level = 1000;  // thousandths
  std::u16string VolumeParams;
  std::u16string Guid;

  // The "Volume" percentage is multiplied in 64 bits, so a huge value cannot overflow before the
  // clamp: 80 gives 800, -5 gives 0, a missing key gives 1000.
  explicit TItemKeys(const TIniList* o)
      : FileName(GETVALUE(o->FINDIDENT(u"FileName"))),
        StartTime(Int(o, u"StartTime", 0)),
        Duration(Int(o, u"Duration", 0)),
        CrossMode(Int(o, u"CrossMode", 0)),
        Cross(Int(o, u"Cross", 0)),
        Pause(Int(o, u"Pause", 0)),
        FadeIn(Int(o, u"FadeIn", 0)),
        FadeOut(Int(o, u"FadeOut", 0)),
        Level(static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{Int(o, u"Volume", 100)} * 10, 0, INT32_MAX))),
        VolumeParams(GETVALUE(o->FINDIDENT(u"VolumeParams"))),
        Guid(GETVALUE(o->FINDIDENT(u"GUID"))) {}
};

// The item's level and fades as one envelope (none when the level stays 1000 throughout).
void AddLevelEnvelope(TCompositeItem* member, const TItemKeys& k) {
  const int32_t d = member->Duration;
  const bool fadeIn = k.FadeIn > 0;
  // A member that plays to its file's end has no end to fade out at.
  const bool fadeOut = k.FadeOut > 0 && d > 0;
  if (!fadeIn && !fadeOut && k.Level == 1000) return;
  // With a duration of 10000, FadeIn 2000, FadeOut 3000 and level 800, the points are (0, 0),
  // (2000, 800), (7000, 800) and (10000, 0). Times count from the member's start.
  TVolumeParams* envelope = member->ADDVOLUMEPARAMS();
  if (fadeIn) {
    envelope->ADDPOINT(0, 0);
    envelope->ADDPOINT(std::min(k.FadeIn, d > 0 ? d : k.FadeIn), k.Level);
  }
  if (fadeOut) {
    envelope->ADDPOINT(std::max(0, d - k.FadeOut), k.Level);
    envelope->ADDPOINT(d, 0);
  }
  if (!fadeIn && !fadeOut) {
    envelope->ADDPOINT(0, k.Level);
    if (d > 0) envelope->ADDPOINT(d, k.Level);
  }
}

int32_t Rounded(double v) {
  return static_cast<int32_t>(std::clamp<double>(std::llround(v), INT32_MIN, INT32_MAX));
}

}  // namespace

bool RANDOMSORT(double a, double b) { return a < b; }

TMusicOptionsReader::TMusicOptionsReader(TIniFile* project) : GuidStore(new TGuidStore) {
  if (!project) return;
  SlideCount = READSLIDESCOUNT(project);
  const TIniSection* times = project->FINDSECTION(u"Times");
  SlideStarts.assign(static_cast<size_t>(SlideCount), 0.0);
  double previous = 0;
  for (int32_t i = 1; i < SlideCount; ++i) {
    const double start = times ? TOINT(times->FINDIDENTNUM(u"opt_synchpos", i), 0) : 0;
    // Starts never run backwards: positions 5000, 0 (or missing) and 8000 for slides 1 to 3 give
    // 5000, 5000 and 8000.
    previous = std::max(previous, start);
    SlideStarts[static_cast<size_t>(i)] = previous;
  }
  // Slides are read in rising order, so a GUID listed by several slides ends up linked to the last
  // of them.
  for (int32_t i = 0; i < SlideCount; ++i) {
    const TIniSection* section = GETSLIDESECTION(project, i);
    if (!section) continue;
    const std::u16string linked = GETVALUE(section->FINDIDENT(u"LinkedAudio"));
    if (!linked.empty()) GuidStore->PARSEGUIDSTRING(i, linked);
  }
}

double TMusicOptionsReader::GETRANDOM() {
  // The table is filled on first use. The counter lives on between SETOPTIONS calls, so a rebuild
  // goes on with the next numbers and may shuffle differently.
  if (RandomTable.empty()) {
    Randomize();
    RandomTable.resize(256);
    for (double& r : RandomTable) r = Random();
  }
  const double r = RandomTable[static_cast<size_t>(RandomCounter)];
  RandomCounter = (RandomCounter + 1) % 256;
  return r;
}

int32_t TMusicOptionsReader::READLINKPOS(const TIniList* item, const TGuidStore& guidStore,
                                         const std::vector<double>& slideStarts) {
  if (!item) return -1;
  const int32_t slide = guidStore.FIND(GETVALUE(item->FINDIDENT(u"GUID")), -1);
  if (slide < 0 || slide >= static_cast<int32_t>(slideStarts.size())) return -1;
  // For a slide at 8000, CrossMode 0 with Cross 2000 gives 6000, so the overlap comes before the
  // slide; any other mode with Pause 500 gives 8500.
  double start = slideStarts[static_cast<size_t>(slide)];
  if (Int(item, u"CrossMode", 0) == 0)
    start = std::max(0.0, start - Int(item, u"Cross", 0));
  else
    start += std::max(0, Int(item, u"Pause", 0));
  return Rounded(start);
}

void TMusicOptionsReader::LOADFROMINT2(const TIniList* list,
                                       std::vector<const TIniObject*>& entries,
                                       const TIniObject*& comment) {
  for (TIniObject* o = list->FINDFIRSTOBJECT(); o; o = list->FINDNEXTOBJECT(o)) {
    if (IsClass(o, u"TMusicTrack")) {
      // Skips the whole subtree, so options or a comment nested in a muted track are not read
      // either.
      if (TOBOOL(o->FINDIDENT(u"IsMute"), false)) continue;
      entries.push_back(o);  // the track's marker
      LOADFROMINT2(o, entries, comment);
    } else if (IsClass(o, u"TMusicItem")) {
      entries.push_back(o);
    } else if (IsClass(o, u"TMusicOptions")) {
      MusicRepeat = TOBOOL(o->FINDIDENT(u"IsRepeat"), false);
      MuteVolume = TOBOOL(o->FINDIDENT(u"IsMute"), false) ? Int(o, u"MuteVolume", 100) : 100;
    } else if (IsClass(o, u"TSoundComment")) {
      // The first comment met wins, whereas a later "TMusicOptions" overwrites an earlier one.
      if (!comment) comment = o;
    }
  }
}

void TMusicOptionsReader::SETOPTIONS(const TIniObject* musicObject, bool disableRandom,
                                     const TVolumeOptions* volumeOptions,
                                     const TExtraMusic* extras) {
  // The object can be reused: results of an earlier call are cleared first, while the slide data,
  // CommentLimit and the random table stay.
  MusicName.clear();
  MusicDuration = 0;
  MusicRepeat = false;
  IsRandom = false;
  MuteVolume = 100;
  CommentName.clear();
  CommentDuration = 0;
  FileNames.clear();
  Links.clear();
  Limits.clear();

  std::vector<const TIniObject*> entries;
  const TIniObject* comment = nullptr;
  if (musicObject) LOADFROMINT2(musicObject, entries, comment);

  // Split into tracks at the markers; empty tracks (repeated or trailing markers) vanish.
  std::vector<std::vector<const TIniObject*>> tracks(1);
  for (const TIniObject* e : entries) {
    if (!IsClass(e, u"TMusicTrack")) {
      tracks.back().push_back(e);
      continue;
    }
    const bool random = TOBOOL(e->FINDIDENT(u"IsRandom"), false);
    // Ends up holding the flag of the last marker read, even when disableRandom keeps the order. A
    // marker pushed below only flags its track for shuffling and is removed again before the sort.
    IsRandom = random;
    if (!tracks.back().empty()) tracks.emplace_back();
    // The marker's flag belongs to the items that follow it.
    if (random && !disableRandom) tracks.back().push_back(e);
  }
  for (auto& track : tracks) {
    if (track.empty() || !IsClass(track.front(), u"TMusicTrack")) continue;
    track.erase(track.begin());
    std::vector<std::pair<double, const TIniObject*>> keyed;
    // Each item gets its key before sorting, because the comparison must answer the same for a
    // pair throughout the sort. Keys 0.7, 0.2, 0.5 for A, B, C give B, C, A.
    for (const TIniObject* item : track) keyed.emplace_back(GETRANDOM(), item);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return RANDOMSORT(a.first, b.first); });
    for (size_t i = 0; i < keyed.size(); ++i) track[i] = keyed[i].second;
  }
  std::erase_if(tracks, [](const auto& t) { return t.empty(); });

  TRef<TCompositeParams> params(new TCompositeParams);
  int32_t duration = 0;
  for (const auto& track : tracks) {
    // Links, Limits and FileNames run across all tracks, and first is this track's offset into
    // them. Limits need a pass of their own, since a later item can shorten earlier ones: links
    // -1, 20000, 15000 give limits 15000, 15000 and none.
    const size_t first = Links.size();
    for (size_t i = 0; i < track.size(); ++i) {
      const int32_t link = READLINKPOS(track[i], *GuidStore, SlideStarts);
      Links.push_back(link);
      Limits.push_back(kNoLimit);
      FileNames.push_back(GETVALUE(track[i]->FINDIDENT(u"FileName")));
      // Everything before a linked item of the track makes way for it.
      if (link >= 0)
        for (size_t j = first; j < first + i; ++j) Limits[j] = std::min(Limits[j], link);
    }
    TTrackPos pos;
    for (size_t i = 0; i < track.size(); ++i) {
      const TIniObject* next = i + 1 < track.size() ? track[i + 1] : nullptr;
      // A linked item starts at its link rather than overlapping its predecessor, so the
      // predecessor is given no next item and gets no closing cross-fade.
      const int32_t nextLink = i + 1 < track.size() ? Links[first + i + 1] : -1;
      LOADFROMINT(params.get(), track[i], nextLink >= 0 ? nullptr : next, Links[first + i],
                  Limits[first + i], pos);
    }
    duration = std::max(duration, pos.Length);
  }
  // Length is pulled back at an overlap, so a long member can outlast it. After an item of 10000,
  // one of 1000 with Cross 8000 ends the track at 3000, yet the first still sounds until 10000.
  for (const auto& member : params->Items)
    duration = std::max<int64_t>(duration, int64_t{member->TimeLine} + member->Duration);
  params->Duration = duration;

  if (volumeOptions) {
    TVolumeParams* master = nullptr;
    for (const auto& range : volumeOptions->Ranges) {
      if (!range.Level || range.To < range.From) continue;
      if (!master) master = params->ADDVOLUMEPARAMS();
      // The counter is 64-bit so that adding 100 near the int32_t maximum cannot overflow. A range
      // from 0 to 250 gets points at 0, 100 and 200.
      for (int64_t t = range.From; t <= range.To; t += 100)
        master->ADDPOINT(static_cast<int32_t>(t),
                         Rounded(range.Level(static_cast<double>(t)) * 1000.0));
    }
  }
  // MusicName and MusicDuration are set together or left empty together.
  if (duration > 0 && !params->Items.empty()) {
    MusicName = params->GETPARAMSTR();
    MusicDuration = MusicName.empty() ? 0 : duration;
  }
  LOADCOMMENT(comment, extras);
}

void TMusicOptionsReader::LOADFROMINT(TCompositeParams* params, const TIniObject* item,
                                      const TIniObject* next, int32_t link, int32_t limit,
                                      TTrackPos& track) {
  const TItemKeys k(item);
  const bool crossIn = link < 0 && k.CrossMode == 0 && k.Cross > 0;
  if (link >= 0) {
    track.P = link;
  } else {
    // Only an unlinked item moves by its pause here; READLINKPOS has already worked it into a
    // link.
    if (k.CrossMode == 1 && k.Pause > 0) track.P += k.Pause;
    // The first item of a track has nothing to overlap.
    if (crossIn && track.Length > 0) {
      track.P = std::max(0, track.P - k.Cross);
      track.Length = track.P;
    }
  }
  const int32_t start = track.P;
  int32_t duration = std::max(0, k.Duration);
  if (limit != kNoLimit) {
    // An item of 10000 starting at 5000 with limit 12000 is cut to 7000. One without a duration
    // gets the whole room, and a start at or past the limit leaves 0.
    const int32_t room = std::max(0, limit - start);
    duration = duration > 0 ? std::min(duration, room) : room;
  }
  // Cut away entirely by a later link: nothing of it sounds.
  const bool cutAway = limit != kNoLimit && duration == 0;
  if (!k.FileName.empty() && k.Level > 0 && !cutAway) {
    TCompositeItem* member = params->ADD(k.FileName, start);
    member->BeginTime = std::max(0, k.StartTime);
    member->Duration = duration;
    AddLevelEnvelope(member, k);
    // The next item's overlap becomes this one's closing fade: with duration 20000 and Cross 3000
    // it runs from 17000 to 20000, just where the next item fades in. These points use the full
    // 1000, as the item's own level sits in a separate envelope.
    const int32_t c = next ? TItemKeys(next).CrossMode == 0 ? TItemKeys(next).Cross : 0 : 0;
    if (crossIn || (c > 0 && duration > 0)) {
      TVolumeParams* cross = member->ADDVOLUMEPARAMS();
      if (crossIn) {
        cross->ADDPOINT(0, 0);
        cross->ADDPOINT(k.Cross, 1000);
      }
      if (c > 0 && duration > 0) {
        cross->ADDPOINT(std::max(0, duration - c), 1000);
        cross->ADDPOINT(duration, 0);
      }
    }
    if (!k.VolumeParams.empty()) member->ADDSTRINGVOLUMEPARAMS(k.VolumeParams, member->BeginTime);
  }
  // Runs for items that added no member too, so a silent or nameless item still takes up its time.
  // A duration of 0 leaves the next item at the same start.
  track.P = start + duration;
  track.Length = std::max(track.Length, track.P);
}

void TMusicOptionsReader::LOADCOMMENT(const TIniObject* commentObject, const TExtraMusic* extras) {
  CommentName.clear();
  CommentDuration = 0;
  TRef<TCompositeParams> params(new TCompositeParams);
  int64_t length = 0;
  if (commentObject) {
    const TItemKeys k(commentObject);
    const int32_t pause = std::max(0, k.Pause);
    int64_t least = int64_t{std::max(0, k.Duration)} + pause;
    // The limit covers the pause as well: Duration 5000, Pause 1000 and limit 4000 leave 3000 to
    // play, from 1000 to 4000. A pause as long as the limit leaves nothing.
    if (CommentLimit > 0) least = std::min<int64_t>(least, CommentLimit);
    // The comment ends at its least length: the member after the pause plays up to there.
    const int64_t play = least - pause;
    if (!k.FileName.empty() && k.Duration > 0 && play > 0) {
      // Counted even at level 0, so a muted comment can still lengthen the description when clips
      // are present.
      length = least;
      if (k.Level > 0) {
        TCompositeItem* member = params->ADD(k.FileName, pause);
        member->BeginTime = std::max(0, k.StartTime);
        // Must be set before AddLevelEnvelope, which reads it to place the fade-out at the
        // shortened end.
        member->Duration = static_cast<int32_t>(play);
        AddLevelEnvelope(member, k);
        if (!k.VolumeParams.empty())
          member->ADDSTRINGVOLUMEPARAMS(k.VolumeParams, member->BeginTime);
      }
    }
  }
  if (extras) {
    for (const TExtraMusicItem& clip : *extras) {
      const int32_t at = Rounded(clip.TimeLine);
      const int32_t d = Rounded(clip.Duration);
      // Checked after rounding, so a clip shorter than half a millisecond is dropped too.
      if (clip.FileName.empty() || d <= 0 || at < 0) continue;
      TCompositeItem* member = params->ADD(clip.FileName, at);
      member->BeginTime = std::max(0, Rounded(clip.BeginTime));
      member->Duration = d;
      if (clip.Volume != 1.0f) {
        const int32_t level = Rounded(clip.Volume * 1000.0);
        TVolumeParams* flat = member->ADDVOLUMEPARAMS();
        flat->ADDPOINT(0, level);
        flat->ADDPOINT(d, level);
      }
      // Clips may overlap the comment and each other, so the furthest end counts; CommentLimit
      // does not shorten them.
      length = std::max<int64_t>(length, int64_t{at} + d);
    }
  }
  if (params->Items.empty() || length <= 0) return;
  params->Duration = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
  CommentName = params->GETPARAMSTR();
  if (!CommentName.empty()) CommentDuration = params->Duration;
}

}  // namespace sp
