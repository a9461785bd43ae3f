// What the music player schedules for a show: the show-wide play list (the project's music as
// one composite source) and, per slide, its sound comment (the comment and the sound of the
// slide's video clips, itself one composite source), read from the project's music objects.
//
// Threads: built on the engine's thread; afterwards only read, by the music player's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ini/mvIni.h"
#include "presentation/show/mvTesSource2.h"

namespace sp {

struct TMusicItemInfo {
  std::u16string Name;
  double Start = 0;     // ms from the list's beginning
  double Offset = 0;    // ms into the source where playing starts
  double Duration = 0;  // ms
  bool operator==(const TMusicItemInfo&) const = default;
};

class TPlayList : public TRefObject {
 public:
  explicit TPlayList(bool repeat) : Repeat(repeat) {}

  // Appends an item right behind the last one.
  void ADD(const std::u16string& name, double duration);
  int32_t ADDITEMINFO(const TMusicItemInfo& info);
  void CLEAR();
  // Item i of the list repeated end to end (i >= 0); an empty list gives an empty item.
  TMusicItemInfo GETITEMREP(int32_t i) const;
  // The source's items in `repetitions` shuffled rounds, back to back.
  void ASSIGNRANDOM(const TPlayList* source, int32_t repetitions);
  int32_t GETCOUNT() const { return static_cast<int32_t>(Items.size()); }

  std::vector<TMusicItemInfo> Items;
  // The largest Start + Duration.
  double TotalTime = 0;
  bool Repeat;
};

class TSlideMusicInfo : public TRefObject {
 public:
  TSlideTimes Times;
  // The following slide; 0 after the last.
  int32_t NextSlide = 0;
  // Composite name of the slide's sound, or empty.
  std::u16string Sound;
  double SoundStart = 0;
  double SoundOffset = 0;
  double SoundDuration = 0;
  // A list of the slide's own; never filled by this source.
  TRef<TPlayList> SlidePlayList;
};

class TTesMusicSource : public TRefObject {
 public:
  explicit TTesMusicSource(TTesSource* source);

  int32_t GETSLIDECOUNT() const { return static_cast<int32_t>(Slides.size()); }
  // Nil outside 0 .. count - 1.
  TSlideMusicInfo* GETSLIDEINFO(int32_t index) const;
  // The length of one pass of the show.
  double GETSHOWTIME() const { return Source ? Source->Duration : 0; }
  void PRELOADSLIDES(bool useReader);

  TTesSource* Source = nullptr;
  TIniFile* Project = nullptr;
  bool Enabled = true;
  // The music follows the slides (it is sought and stopped with them).
  bool SyncMode = false;
  bool Repeat = false;
  bool Random = false;
  // A comment stops at its slide's end.
  bool CutSound = true;
  bool RandomDisabled = true;
  std::vector<TRef<TSlideMusicInfo>> Slides;
  TRef<TPlayList> PlayList;

  // The first object of class "Music" among the show's objects: those of the document and of
  // its sections other than the slides'; nil when none.
  static TIniObject* FINDSHOWMUSIC(const TIniFile* project);
  // The slide section's own object of class "Music"; nil when none.
  static TIniObject* FINDSLIDEMUSIC(const TIniSection* slide);
};

namespace mvTesMusicSource2 {
// Random music order; off in this player, so the project's choice is ignored. Changed only while
// no music source is being built.
inline bool ENABLERANDOMMUSIC = false;
}  // namespace mvTesMusicSource2

}  // namespace sp
