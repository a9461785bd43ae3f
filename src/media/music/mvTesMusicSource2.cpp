/*
 * Turns a project's music objects into a schedule: a play list for the whole show and one entry
 * per slide with that slide's sound. The constructor finds the show's music object, lets a
 * TMusicOptionsReader work out names and durations, fills PlayList and then calls PRELOADSLIDES
 * for the slides. That call reads RandomDisabled and CutSound, so both have to be set before it. A
 * missing source or disabled music ends the constructor early and leaves both lists empty.
 */
#include "media/music/mvTesMusicSource2.h"

#include <algorithm>
#include <cmath>

#include "base/core/AssertHook.h"
#include "base/text/mvCaseFolding.h"
#include "media/music/MusicConverterUnit.h"
#include "media/music/MusicConverterUtils.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {

namespace {

bool IsClass(const TIniObject* object, std::u16string_view name) {
  return COMPAREFOLD(object->Data.TOSTRING(0, INT32_MAX), name);
}

TIniObject* FirstOfClass(const TIniList* list, std::u16string_view name) {
  // A null list counts as one without the object, so HasOwnComment can pass on a slide section
  // that was not found.
  if (!list) return nullptr;
  for (TIniObject* o = list->FINDFIRSTOBJECT(); o; o = list->FINDNEXTOBJECT(o))
    if (IsClass(o, name)) return o;
  return nullptr;
}

bool IsSlideSection(const TIniList* section) {
  const std::u16string name = GETNAME(section);
  // "Slide12" is a slide section; "Slide" alone is too short and "SlideShow" goes on with letters,
  // so FINDSHOWMUSIC still searches those two.
  if (name.size() <= 5 || !COMPAREFOLD(name.substr(0, 5), u"Slide")) return false;
  return std::all_of(name.begin() + 5, name.end(),
                     [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Whether the slide has a comment of its own: a "TSoundComment" with a file in its "Music".
bool HasOwnComment(const TIniSection* slide) {
  const TIniObject* music = TTesMusicSource::FINDSLIDEMUSIC(slide);
  if (!music) return false;
  for (TIniObject* o = music->FINDFIRSTOBJECT(); o; o = music->FINDNEXTOBJECT(o))
    if (IsClass(o, u"TSoundComment") && !GETVALUE(o->FINDIDENT(u"FileName")).empty()) return true;
  return false;
}

}  // namespace

// ---- TPlayList

void TPlayList::ADD(const std::u16string& name, double duration) {
  // Items of 3000 and 2000 ms added to an empty list start at 0 and 3000 and leave TotalTime at
  // 5000.
  ADDITEMINFO({name, TotalTime, 0, duration});
}

int32_t TPlayList::ADDITEMINFO(const TMusicItemInfo& info) {
  Items.push_back(info);
  // The caller chooses Start here, so an item that ends before the others must not shorten the
  // total.
  TotalTime = std::max(TotalTime, info.Start + info.Duration);
  return static_cast<int32_t>(Items.size()) - 1;
}

void TPlayList::CLEAR() {
  Items.clear();
  // A cleared list starts again at 0, or ADD would leave a gap.
  TotalTime = 0;
}

TMusicItemInfo TPlayList::GETITEMREP(int32_t i) const {
  SP_ASSERT(i >= 0, "TPlayList.GetItemRep: negative index");
  if (Items.empty() || i < 0) return {};
  const int32_t n = GETCOUNT();
  TMusicItemInfo info = Items[static_cast<size_t>(i % n)];
  // With 3 items and a total of 9000 ms, i = 7 gives item 1 in the third round, moved on by 2 *
  // 9000 ms.
  info.Start += static_cast<double>(i / n) * TotalTime;
  return info;
}

void TPlayList::ASSIGNRANDOM(const TPlayList* source, int32_t repetitions) {
  CLEAR();
  if (!source) return;
  repetitions = std::max(1, repetitions);
  const int32_t n = source->GETCOUNT();
  std::vector<TPair> pairs(static_cast<size_t>(n));
  for (int32_t r = 0; r < repetitions; ++r) {
    for (int32_t k = 0; k < n; ++k) pairs[static_cast<size_t>(k)] = {k, 0};
    RANDOMIZEPAIRSLIST(pairs, n);
    for (const TPair& p : pairs) {
      const TMusicItemInfo& item = source->Items[static_cast<size_t>(p.index)];
      // Starts are laid out anew in the shuffled order; the source item's Offset is not taken
      // over.
      ADD(item.Name, item.Duration);
    }
  }
}

// ---- TTesMusicSource

TIniObject* TTesMusicSource::FINDSHOWMUSIC(const TIniFile* project) {
  if (!project) return nullptr;
  if (TIniObject* found = FirstOfClass(project, u"Music")) return found;
  if (!project->Sections) return nullptr;
  for (TIniList* section : project->Sections->Items) {
    if (IsSlideSection(section)) continue;
    if (TIniObject* found = FirstOfClass(section, u"Music")) return found;
  }
  return nullptr;
}

TIniObject* TTesMusicSource::FINDSLIDEMUSIC(const TIniSection* slide) {
  return FirstOfClass(slide, u"Music");
}

TTesMusicSource::TTesMusicSource(TTesSource* source)
    : Source(source), PlayList(new TPlayList(false)) {
  SP_ASSERT(source != nullptr, "TTesMusicSource.Create: no source");
  if (!source) {
    Enabled = false;
    return;
  }
  Project = source->Ini;
  const TIniObject* music = FINDSHOWMUSIC(Project);
  if (music && TOBOOL(music->FINDIDENT(u"music_disable"), false)) {
    Enabled = false;
    return;
  }
  Enabled = true;
  Random = false;
  RandomDisabled = true;
  if (mvTesMusicSource2::ENABLERANDOMMUSIC)
    RandomDisabled = Project->READBOOL(u"Main", u"opt_disablemusicrandom", false);
  TRef<TMusicOptionsReader> reader(new TMusicOptionsReader(Project));
  reader->SETOPTIONS(music, RandomDisabled, nullptr, nullptr);
  if (reader->MusicDuration > 0) PlayList->ADD(reader->MusicName, reader->MusicDuration);
  Repeat = reader->MusicRepeat;
  PlayList->Repeat = Repeat;
  SyncMode = Project->READBOOL(u"Main", u"opt_syncmode", false);
  // Stored the other way round: when the option is set, CutSound is false and a comment may run
  // past its slide.
  CutSound = !Project->READBOOL(u"Main", u"opt_fullyplaysound", false);
  PRELOADSLIDES(true);
  // Music that a pass barely holds would start again just before the pass does.
  if (SyncMode && Repeat && GETSHOWTIME() < PlayList->TotalTime + 200) {
    // For example, 60000 ms of music in a show of 60100 ms: 60100 < 60200, so it plays once
    // instead of starting again for the last 100 ms.
    Repeat = false;
    PlayList->Repeat = false;
  }
}

TSlideMusicInfo* TTesMusicSource::GETSLIDEINFO(int32_t index) const {
  if (index < 0 || index >= GETSLIDECOUNT()) return nullptr;
  return Slides[static_cast<size_t>(index)].get();
}

void TTesMusicSource::PRELOADSLIDES(bool useReader) {
  Slides.clear();
  const int32_t count = Source->SlidesCount;
  TRef<TMusicOptionsReader> reader;
  if (useReader) reader.Reset(new TMusicOptionsReader(Project));
  std::vector<std::u16string> clipsTaken;
  // Which slides have a comment of their own, for the comments that play on.
  std::vector<bool> ownComment(static_cast<size_t>(count));
  // Filled in a loop of its own because the main loop looks ahead to later slides.
  for (int32_t i = 0; i < count; ++i)
    ownComment[static_cast<size_t>(i)] = HasOwnComment(GETSLIDESECTION(Project, i));
  for (int32_t i = 0; i < count; ++i) {
    TRef<TSlideMusicInfo> info(new TSlideMusicInfo);
    info->Times = Source->SlideInfo[static_cast<size_t>(i)].Times;
    info->NextSlide = i + 1 < count ? i + 1 : 0;
    TIniSection* section = GETSLIDESECTION(Project, i);
    SP_ASSERT(section != nullptr, "Slide not Found");
    if (section && reader) {
      const TIniObject* music = FINDSLIDEMUSIC(section);
      const TExtraMusic clips = MusicConverterUtils::SLIDE2EXTRAMUSIC(
          Project, Source->EffectManager, i, section, clipsTaken);
      if (music || !clips.empty()) {
        // The slide at whose end this sound must stop. Without CutSound it plays on up to the next
        // slide with a comment of its own: from slide 1, with such a comment on slide 3, last
        // becomes 2. A slide with nothing but clip sounds does not end it.
        int32_t last = i;
        if (!CutSound) {
          last = count - 1;
          for (int32_t j = i + 1; j < count; ++j)
            if (ownComment[static_cast<size_t>(j)]) {
              last = j - 1;
              break;
            }
        }
        const double end = Source->SlideInfo[static_cast<size_t>(last)].Times.End;
        // At least 1 ms: 0 would mean no limit, and a slide without length still bounds it.
        reader->CommentLimit =
            std::max<int32_t>(1, static_cast<int32_t>(std::llround(end - info->Times.Start)));
        // One reader serves all slides, so its limit is set anew before this call and its results
        // are copied out right after it.
        reader->SETOPTIONS(music, RandomDisabled, nullptr, &clips);
        if (reader->CommentDuration > 0) {
          info->Sound = reader->CommentName;
          info->SoundDuration = reader->CommentDuration;
        }
      }
    }
    // A slide without a section or sound gets an entry too, which keeps the index in Slides equal
    // to the slide's number.
    Slides.push_back(std::move(info));
  }
}

}  // namespace sp
