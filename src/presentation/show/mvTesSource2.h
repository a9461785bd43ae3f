// The show description that playback works from: the playback options of the project text, the
// time line of the slides (a repeating show repeats it without end), each slide's end action and
// program launch, and the transition into each slide, drawn for "default" slides from a shuffled
// pool of the catalogue's checked transitions.
//
// Threads: built by its owner; the times and options are read-only afterwards and may be read
// from any thread. GETEFFPARAMS and the pool belong to the one thread that prepares slides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/containers/mvLists.h"
#include "base/ini/mvIni.h"
#include "imaging/pixels/mvColorTypes.h"
#include "presentation/effects/TesEffManager.h"
#include "presentation/effects/mvTesTypes2.h"
#include "presentation/files/mvTesFileAccessor2.h"

namespace sp {

// Milliseconds of show time.
struct TSlideTimes {
  double Start = 0;
  double End = 0;
  // The transition into the slide, cut to End - Start.
  double EffectIn = 0;
  // The transition into the following slide.
  double NextEffect = 0;
  // End + NextEffect: the slide has left the screen.
  double VisibleEnd = 0;
  bool operator==(const TSlideTimes&) const = default;
};

struct TSlideInfo {
  TSlideTimes Times;
  std::u16string Name;
};

enum TShowEndAction : uint8_t { eaRepeat = 0, eaClose = 1, eaStop = 2 };

// Where the blank stretch before the show starts, and where the slides before it lie.
inline constexpr double BEFORESHOWSTART = -1073741823.0;
inline constexpr double FARBEFORESHOWSTART = -2147483647.0;

class TTesSource : public TRefObject {
 public:
  // Reads the options, writes the screen-saver keys, builds the transition pool and the times.
  TTesSource(TFileAccessor* accessor, TIniFile* ini, bool ownsIni);

  // The times of a slide on the unbounded time line; answers the repetition (-1 before the
  // show and for any index of a show without slides).
  int32_t GETSLIDETIMESWITHREP(int32_t index, TSlideTimes& times) const;
  // The slide on screen at a time, repetitions counted on; -1 before the show.
  int32_t GETSLIDEINDEX(double time) const;
  double GETEFFECTTIME(int32_t index);
  static double GETINTTIME(const TSlideTimes& times) {
    return times.End - times.Start - times.EffectIn;
  }
  // Whether the slide halts ("pause") or loops ("loop", for loopTime ms) at its end.
  bool ISSLIDEREPSTOP(int32_t index, double& loopTime) const;
  // Whether the slide launches a program, and which.
  bool ISITEMRUNACTION(int32_t index, std::u16string& program) const;

  // The transition into a slide, or nil; the caller owns it.
  TTesEffect* GETEFFPARAMS(int32_t index, double& time, double& smooth);
  TTesEffect* READEFFECT(TEffectProp* record, int32_t index);
  void READGLOBALEFF();
  TTesEffect* GETRANDOMEFFNUM(int32_t index);

  TTESEffectManager* EffectManager = nullptr;
  TIniFile* Ini = nullptr;
  bool OwnsIni = false;
  TFileAccessor* Accessor = nullptr;
  bool OwnsAccessor = false;
  TIniSection* MainSection = nullptr;
  TIniSection* TimesSection = nullptr;
  int32_t SlidesCount = 0;
  std::vector<TSlideInfo> SlideInfo;
  uint8_t EndAction = eaRepeat;
  // The end of the last slide: one pass of the show.
  double Duration = 0;
  TFColor HiderColor{};
  float UnsharpAmount = 0;
  bool IsScreenSaver = false;
  bool PauseWhenInactive = true;

  double DefaultEffectTime = 0;
  // Owned effects, each with at least one variant.
  TList* RandomEffects = nullptr;
  std::vector<int32_t> RandomOrder;
  uint32_t RandomCounter = 0;
  // With a fixed choice, the slide index and FixedSeed pick the transition, not the generator.
  bool FixedChoice = false;
  int32_t FixedSeed = 0;
  bool AlternateParity = false;

 protected:
  void DISPOSE() override;

 private:
  void ReadOptions();
  void GiveEverySlideItsRoot();
  void WriteScreenSaverKeys();
  void PRELOADTIMES();
  std::u16string SlideName(int32_t index) const;
};

// Shuffles the first n entries in place, the generator reseeded from the clock.
void RANDOMIZEARRAY(std::vector<int32_t>& a, int32_t n);
// A random number 0 .. 16777215.
int32_t RNDDWORD();

}  // namespace sp
