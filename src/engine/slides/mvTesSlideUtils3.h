// The window of prepared slides: a container per prepared slide, the producer that builds slides
// (and the in-show dialogs and custom transition slides) with the show's geometry, and the cache
// that keeps the slide at the show time and the ones after it, one build per pass.
//
// Threads: the cache and GETDRAWCONTAINER belong to the slide loader's thread. The geometry
// (SETSIZE and its parts) is set while the loader thread is not running; after that the engine
// thread may call GETTESDIALOG, GETEFFECTSLIDE and the read-only getters, which only read what was
// fixed before the loader started (the project text, the geometry) and build on the host, whose
// shared generators are locked. A container is made and freed by the loader thread; the engine
// reads it only between the delivery of a list that holds it and the delivery of the next list
// without it.
#pragma once

// The slide classes are only declared here: the engine's protocol header, which sees this one,
// also sees the form layer's mouse types, and the two must not meet in one unit.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/ini/mvIni.h"
#include "engine/slides/mvTesTimings2.h"
#include "presentation/drawing/TransitionFilter.h"
#include "presentation/host/SlideHost.h"
#include "presentation/show/mvTesSource2.h"

namespace sp {

class TTesDialog;
class TTesSlide;

// One prepared slide of the loader's window: its times on the unbounded show time line and the
// shared timing it follows. The loader's cache owns every container; the engine borrows them
// through the slide list it receives.
class TDrawContainer : public TRefObject {
 public:
  TRef<TTiming> Timing;
  // Owned; nil when the slide's section is missing: the engine skips such a container.
  TTesSlide* Slide = nullptr;
  // The slide's times with the repetition offset already added to start, end and full end.
  TSlideTimes Times;
  // The offset added to the times: repetition number times the show duration, in ms.
  double RepOffset = 0;
  // The incoming transition, one without effect at a cut; nil without a slide.
  TRef<TTesFilter> Effect;
  // Slide index counted through the repetitions: repetition × slide count + slide.
  int32_t AbsIndex = 0;

 protected:
  void DISPOSE() override;
};

// Told when a producer that made its own slide host goes, before it lets the host go, so that
// what was built on that host goes first. Set at unit start-up only.
using TSlideHostReleaseProc = void (*)(TTesSlideHost* host);
extern THook<TSlideHostReleaseProc> SLIDEHOSTRELEASE;

// Scale modes of the slide geometry.
enum TSlideScaleMode : int32_t { smFit = 0, smCover = 1 };

class TSlideProducer : public TRefObject {
 public:
  // Without a host the producer makes (and owns) its own over the source's file accessor. Without
  // a virtual size (a side of 0) the show's [Main] "opt_scr_width" and "opt_scr_height" give it.
  // A nil source is reported; such a producer builds nothing.
  TSlideProducer(TTesSource* source, TTesSlideHost* host, TSize virtualSize, bool ownsSource);

  // A new container of that index with its times, slide and transition; nil without timing.
  TDrawContainer* GETDRAWCONTAINER(int32_t absIndex);
  // The times of an index with the repetition offset added (see the source for the rules).
  TSlideTimes GETTIMESWITHOFFS(int32_t absIndex) const;
  // The repetition offset GETTIMESWITHOFFS adds to that index: 0 when it is not positive.
  double GETREPOFFSET(int32_t absIndex) const;
  // The indices visible at t: first from the cursor, last the next slide when it has started.
  // Moves the cursor; never walks without end, whatever the times.
  void GETVISIBLEINTERVAL(double t, int32_t& first, int32_t& last);
  // The slide of that index, or nil when its section is missing (or the show has no slides);
  // effect receives its incoming transition, one without effect at a cut (nil without a slide).
  // The caller owns the slide.
  TTesSlide* GETTESSLIDE(int32_t absIndex, TRef<TTesFilter>& effect);
  // The dialog of that name ("help", a custom dialog's name or a numbered dialog's), or nil. The
  // caller owns it.
  TTesDialog* GETTESDIALOG(const std::u16string& name);
  // The slide of a custom transition from its section, lasting its "CustomEffTime"; nil without a
  // section. The caller owns it.
  TTesSlide* GETEFFECTSLIDE(TIniSection* section);

  // Geometry: the view size, the scale percentages and fit or cover, then the slide size.
  void SETSIZE(TSize viewSize, float scaleX, float scaleY, bool cover);
  void SETVIEWSIZE(TSize viewSize);
  // The design size; a host the producer made takes it as its effect-resource size, a borrowed
  // one is left to its owner.
  void SETVIRTSIZE(TSize virtualSize);
  void UPDATESLIDESIZE();
  // The slide rectangle centred on the view, cut to the view; empty when they do not meet.
  TRect GETVIEWPORTRECT() const;

  // The slide host's callbacks.
  TIniList* ONGETPROJSECT(const std::u16string& name) const;
  TSize ONGETSIZE() const;
  T3DPoint ONGETCAMERA() const;

  TTesSource* GETSOURCE() const { return Source; }
  TTesSlideHost* GETHOST() const { return Host.get(); }
  TSize GETVIEWSIZE() const { return ViewSize; }
  TSize GETSLIDESIZE() const { return SlideSize; }
  TSize GETVIRTSIZE() const { return VirtSize; }
  TFloatPoint GETCENTER() const { return Center; }
  double GETRATIO() const { return Ratio; }
  int32_t GETSCALEMODE() const { return ScaleMode; }
  int32_t GETCURSOR() const { return Cursor; }

  // Shared with the loader and every container; must be set before containers are made.
  TRef<TTiming> Timing;

 protected:
  void DISPOSE() override;

 private:
  // The project's [Main] section, or nil.
  TIniList* Main() const;
  // The full end of an index rounded to whole ms, as the window search compares it.
  double RoundedFullEnd(int32_t absIndex) const;
  // Size, centre, depth and root scale of a new slide or dialog.
  void PlaceSlide(TTesSlide* slide) const;
  TIniSection* DialogSection(const std::u16string& name) const;

  TTesSource* Source = nullptr;
  bool OwnsSource = false;
  TRef<TTesSlideHost> Host;
  // The producer made Host itself.
  bool MadeHost = false;
  std::u16string ButtonsPath;
  TSize ViewSize{};
  TSize SlideSize{};
  TSize VirtSize{};
  TFloatPoint Center{};
  float ScaleX = 100;
  float ScaleY = 100;
  double Ratio = 4.0 / 3.0;
  int32_t ScaleMode = smFit;
  bool Cover = false;
  bool FixedSize = false;
  // The absolute index where the last window search ended.
  int32_t Cursor = 0;
  // The smallest full end of the first pass and the largest up to its end (the indices before the
  // show included), for skipping whole passes.
  double PassMinFullEnd = 0;
  double PassMaxFullEnd = 0;
};

class TSlideCache : public TRefObject {
 public:
  using TOnPreload = std::function<void(TSlideCache* cache, TDrawContainer* container)>;
  // True when the list reached its reader; false leaves the reader drawing the list before.
  using TOnSlideSynch =
      std::function<bool(TSlideCache* cache, TDrawContainer* const* items, int32_t count)>;

  // A nil producer and a preload count outside 1..3 are reported; the count is clamped.
  TSlideCache(TSlideProducer* producer, bool ownsProducer, int32_t preloadCount);

  // Frees every item; nothing is delivered.
  void CLEAR();
  // One pass of the loader at show time t: drops one or more items that left the window, or
  // builds the nearest missing one. True when a container was built.
  bool UPDATEONE(double t);

  TSlideProducer* GETPRODUCER() const { return Producer; }
  int32_t GETITEMCOUNT() const { return ItemCount; }
  TDrawContainer* GETITEM(int32_t index) const;
  int32_t GETPRELOADCOUNT() const { return PreloadCount; }

  // Set before the loader starts; called on the loader thread.
  TOnPreload OnPreload;
  TOnSlideSynch OnSlideSynch;

 protected:
  void DISPOSE() override;

 private:
  bool Deliver();
  bool Holds(int32_t absIndex) const;
  void Insert(TDrawContainer* container);
  // Takes the item out of the list without freeing it; a bad index is reported.
  TDrawContainer* Remove(int32_t index);

  TSlideProducer* Producer = nullptr;
  bool OwnsProducer = false;
  // Sorted by AbsIndex; references.
  std::array<TDrawContainer*, 3> Items{};
  int32_t ItemCount = 0;
  int32_t PreloadCount = 3;
};

}  // namespace sp
