// The custom transition: a small slide of its own (the effect slide), authored in the
// transition's project-text section, plays over the transition's length while its image objects
// of buffer index 1 and 2 show the outgoing and the incoming slide, which the drawer renders into
// the effecter's two cells. One cached slide producer builds the effect slides of a show; it
// never outlives the slide host it builds on.
//
// Threads: the filters and the producer cache are used on the engine thread; the cache is also
// dropped from whichever thread frees the loader's producer, so it has a lock. The cells go into
// and out of the pictures' tags under D3DOBJECTSLOCK, because the slide loader adds its texture
// stores to the same tags of the same shared pictures under that lock. The hooks are set only
// during unit start-up and shut-down.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/transitions/mvDrawFilter.h"
#include "render/drawing/DrawManager3D2.h"

namespace sp {

class TIniSection;
class TImage;
class TSlideProducer;
class TTesSlide;
class TTesSlideHost;
class TTesSource;

// A filter that draws an item of its own as the transition; the drawer drives it through
// TSlideEffectFace.
class TSlideEffFilter : public TDrawFilter, public TSlideEffectFace {
 public:
  bool TransparentBg = false;
  // Not owned here.
  TDrawItem* EffectItem = nullptr;

  TTransitionRole GetRole() const override { return trSlideEffect; }
  bool GETTRANSPARENTBG() const override { return TransparentBg; }
  TDrawItem* GETEFFECTITEM() const override { return EffectItem; }
};

class TRealSlideFilter : public TSlideEffFilter {
 public:
  // Reads "TransparentBg" (default false) and "CustomEffBg" (default 0).
  explicit TRealSlideFilter(TIniSection* section);

  // "CustomEffBg": 0 the effect slide's own background; 1 the outgoing slide's; 2 the incoming
  // slide's; 3 the outgoing slide's blended toward the incoming one's over the transition.
  int32_t BgMode = 0;
  float PhaseValue = 0;
  // Owned; also the EffectItem.
  TTesSlide* EffectSlide = nullptr;

  // Takes the slide over (nil allowed).
  void SETEFFECTSLIDE(TTesSlide* slide);

  // The effect slide draws itself.
  void GENPHASE(TEffController*) override {}
  void PERFORMENDDRAW(TDeviceDrawer* drawer) override;
  void PRELOAD(TDeviceDrawer* drawer) override;
  // The effect slide's time runs from its start to its end as p runs from 0 to 1.
  void SETPHASE(float p) override;
  // Items that are not slides leave the background as it is.
  void SETBGPARAMS(TDrawItem* slide1, TDrawItem* slide2) override;
  void PUSHBUFFERSINTOIMAGETAGS(TCustomD3DEffecter* effecter) override;
  void REMOVEBUFFERSFROMIMAGETAGS() override;

  // The cells in pictures' tags since the last push; empty after the removal.
  int32_t PUSHEDCOUNT() const { return static_cast<int32_t>(Pushed.size()); }

 protected:
  void DISPOSE() override;

 private:
  struct TPushedCell {
    TImage* Image;
    TRefObject* Cell;
  };
  // Each entry holds a reference to its picture and one to its cell, which the tag list holds.
  std::vector<TPushedCell> Pushed;
};

// The cached producer when it serves this host and source; otherwise a new one for them. Nil for
// a nil source or host. The cache keeps the producer.
TSlideProducer* GETCUSTOMEFFPRODUCER(TTesSource* source, TTesSlideHost* host);
// The filter of a custom transition for the outgoing item: a dissolve when the item is not a
// slide made by a slide producer, or when there is no section.
TDrawFilter* GETREALSLIDEFILTER(TDrawItem* item, TIniSection* section, bool flag);
// The CUSTOMEFFECTFILTER of the engine: the transition filter of slide's incoming custom
// transition for the drawer's viewport, with its effect slide preloaded for the drawer. Runs on
// the thread that prepares the slide, so that the transition's first frame finds it made.
TTransitionFilter* MAKECUSTOMEFFECTFILTER(TTesSlide* slide, TTesEffect* effect,
                                          TDeviceDrawer* drawer, double length);

namespace TesSlideEffect {
// The cached producer, for inspection; nil when there is none.
TSlideProducer* CACHEDPRODUCER();
// Frees the cached producer.
void DROPPRODUCER();
// Fills GETSLIDEFILTER, ISCUSTOMEFFECTSLIDE and the producers' host-release hook; DoneUnit
// restores them and frees the cached producer.
void InitUnit();
void DoneUnit();
}  // namespace TesSlideEffect

}  // namespace sp
