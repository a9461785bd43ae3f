#include "engine/transitions/TesSlideEffect.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <typeinfo>

#include "base/containers/mvLists.h"
#include "base/ini/mvIni.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "engine/transitions/Dev3DEffects2.h"
#include "imaging/images/mvImage.h"
#include "presentation/objects/ImageObject.h"
#include "presentation/objects/mvTesObjects4.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {

namespace {

// Guards FCUSTEFFPRODUCER: the loader's producer may go on another thread than the engine's.
std::mutex ProducerLock;
// Held while an effect slide is built on the cached producer.
std::mutex BuildLock;
TSlideProducer* FCUSTEFFPRODUCER = nullptr;

TGetSlideFilterProc PreviousSlideFilter = nullptr;
TIsCustomEffectSlideFunc PreviousIsCustomEffectSlide = nullptr;
TSlideHostReleaseProc PreviousHostRelease = nullptr;
TCustomEffectFilterFunc PreviousCustomEffectFilter = nullptr;

// Effect slides are the ones the cached producer makes: their pictures of index 1 and 2 then
// ask for the transition's buffers, not for effect resources.
bool IsCustomEffectSlide(TTesSlide* slide) {
  if (!slide) return false;
  {
    std::lock_guard hold(ProducerLock);
    if (FCUSTEFFPRODUCER && slide->Creator == FCUSTEFFPRODUCER) return true;
  }
  return PreviousIsCustomEffectSlide && PreviousIsCustomEffectSlide(slide);
}

// The loader's producer lets its host go: the effect slides' producer built on it goes first.
void HostReleased(TTesSlideHost* host) {
  TSlideProducer* stale = nullptr;
  {
    std::lock_guard hold(ProducerLock);
    if (FCUSTEFFPRODUCER && FCUSTEFFPRODUCER->GETHOST() == host)
      stale = std::exchange(FCUSTEFFPRODUCER, nullptr);
  }
  Free(stale);
  if (PreviousHostRelease) PreviousHostRelease(host);
}

template <class F>
void ForEachImage(TTesObject* object, const F& f) {
  if (!object) return;
  // Exactly the picture class: kinds derived from it draw their own pictures.
  if (typeid(*object) == typeid(TTesImage)) f(static_cast<TTesImage*>(object));
  for (TTesObject* child : object->Items) ForEachImage(child, f);
}

TFColor Blend(TFColor a, TFColor b, float f) {
  auto mix = [f](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(std::clamp(std::nearbyint(x + (y - x) * f), 0.0f, 255.0f));
  };
  return {mix(a.B, b.B), mix(a.G, b.G), mix(a.R, b.R)};
}

}  // namespace

// --- TRealSlideFilter

TRealSlideFilter::TRealSlideFilter(TIniSection* section) {
  if (!section) return;
  TransparentBg = TOBOOL(section->FINDIDENT(u"TransparentBg"), false);
  BgMode = TOINT(section->FINDIDENT(u"CustomEffBg"), 0);
}

void TRealSlideFilter::DISPOSE() {
  REMOVEBUFFERSFROMIMAGETAGS();
  EffectItem = nullptr;
  FreeAndNil(EffectSlide);
  TSlideEffFilter::DISPOSE();
}

void TRealSlideFilter::SETEFFECTSLIDE(TTesSlide* slide) {
  FreeAndNil(EffectSlide);
  EffectSlide = slide;
  EffectItem = slide;
}

void TRealSlideFilter::PERFORMENDDRAW(TDeviceDrawer* drawer) {
  if (EffectSlide) EffectSlide->PERFORMENDDRAW(drawer);
}

void TRealSlideFilter::PRELOAD(TDeviceDrawer* drawer) {
  if (EffectSlide) EffectSlide->PRELOAD(drawer);
}

void TRealSlideFilter::SETPHASE(float p) {
  PhaseValue = p;
  if (!EffectSlide) return;
  const double start = EffectSlide->SlideStart, end = EffectSlide->SlideEnd;
  EffectSlide->SETTIME(start + (end - start) * p, true);
}

void TRealSlideFilter::SETBGPARAMS(TDrawItem* slide1, TDrawItem* slide2) {
  if (!EffectSlide) return;
  auto* first = dynamic_cast<TTesSlide*>(slide1);
  auto* second = dynamic_cast<TTesSlide*>(slide2);
  auto take = [this](const TTesSlide* from) {
    EffectSlide->Background = from->Background;
    EffectSlide->HasBackground = from->HasBackground;
  };
  switch (BgMode) {
    case 1:
      if (first) take(first);
      break;
    case 2:
      if (second) take(second);
      break;
    case 3: {
      if (!first || !second) break;
      take(first);
      // Colours blend; a picture layer gives way to the incoming one at the half.
      TBackgroundParams& bg = EffectSlide->Background;
      const TBackgroundParams& to = second->Background;
      if (bg.FillMode == 3 || to.FillMode == 3) {
        if (PhaseValue >= 0.5f) take(second);
        break;
      }
      if (bg.FillMode != to.FillMode && PhaseValue >= 0.5f) bg.FillMode = to.FillMode;
      bg.Color1 = Blend(bg.Color1, to.Color1, PhaseValue);
      bg.Color2 = Blend(bg.Color2, to.Color2, PhaseValue);
      bg.ProfiledColor1 = Blend(bg.ProfiledColor1, to.ProfiledColor1, PhaseValue);
      bg.ProfiledColor2 = Blend(bg.ProfiledColor2, to.ProfiledColor2, PhaseValue);
      EffectSlide->HasBackground = first->HasBackground || second->HasBackground;
      break;
    }
    default:
      break;
  }
}

void TRealSlideFilter::PUSHBUFFERSINTOIMAGETAGS(TCustomD3DEffecter* effecter) {
  if (!EffectSlide || !effecter) return;
  std::lock_guard hold(D3DOBJECTSLOCK());
  ForEachImage(EffectSlide, [&](TTesImage* object) {
    const int32_t index = object->ReplaceWithEffectBuffer;
    if (index != 1 && index != 2) return;
    TCustomTexture* cell = effecter->GETBUFFER(index - 1);
    if (!object->Image || !cell) return;
    // The tag list frees what it holds when the picture goes: it gets a reference of its own.
    sp::_ADDREF(cell);
    sp::_ADDREF(object->Image);
    object->Image->GETTAGS()->ADD(cell);
    Pushed.push_back({object->Image, cell});
  });
}

void TRealSlideFilter::REMOVEBUFFERSFROMIMAGETAGS() {
  if (Pushed.empty()) return;
  std::lock_guard hold(D3DOBJECTSLOCK());
  for (const TPushedCell& pushed : Pushed) {
    TList* tags = pushed.Image->GETTAGS();
    const int32_t at = tags->INDEXOF(pushed.Cell);
    if (at >= 0) {
      tags->DELETE(at);
      Free(pushed.Cell);
    }
    Free(pushed.Image);
  }
  Pushed.clear();
}

// --- The producer and the filter maker

TSlideProducer* GETCUSTOMEFFPRODUCER(TTesSource* source, TTesSlideHost* host) {
  if (!source || !host) return nullptr;
  TSlideProducer* stale = nullptr;
  TSlideProducer* producer = nullptr;
  {
    std::lock_guard hold(ProducerLock);
    if (FCUSTEFFPRODUCER &&
        (FCUSTEFFPRODUCER->GETHOST() != host || FCUSTEFFPRODUCER->GETSOURCE() != source))
      stale = std::exchange(FCUSTEFFPRODUCER, nullptr);
    if (!FCUSTEFFPRODUCER) FCUSTEFFPRODUCER = new TSlideProducer(source, host, {}, false);
    producer = FCUSTEFFPRODUCER;
  }
  Free(stale);
  return producer;
}

TDrawFilter* GETREALSLIDEFILTER(TDrawItem* item, TIniSection* section, bool) {
  // A container without a slide, or an item that is not one, has no host to build on.
  auto* slide = dynamic_cast<TTesSlide*>(item);
  auto* owner = slide ? dynamic_cast<TSlideProducer*>(slide->Creator) : nullptr;
  if (!slide || !slide->Host || !owner || !section) return new TAlphaFilter;
  // The loader builds effect slides ahead and the engine when one was not: one at a time, as
  // they share the producer.
  std::lock_guard building(BuildLock);
  TSlideProducer* producer = GETCUSTOMEFFPRODUCER(owner->GETSOURCE(), slide->Host);
  if (!producer) return new TAlphaFilter;
  const bool cover = TOBOOL(section->FINDIDENT(u"CoverMode"), true);
  const int32_t width = TOINT(section->FINDIDENT(u"opt_scr_width"), 1920);
  const int32_t height = TOINT(section->FINDIDENT(u"opt_scr_height"), 1080);
  producer->SETVIRTSIZE({width, height});
  const float scaleX = slide->GETSCALEX(), scaleY = slide->GETSCALEY();
  auto side = [](double value) {
    return value > 0 && value < 1 << 30 ? static_cast<int32_t>(std::nearbyint(value)) : 0;
  };
  producer->SETSIZE(
      {side(slide->OrigSize.Width * scaleX * 0.01), side(slide->OrigSize.Height * scaleY * 0.01)},
      scaleX, scaleY, cover);
  TTesSlide* effectSlide = producer->GETEFFECTSLIDE(section);
  if (!effectSlide) return new TAlphaFilter;
  auto* filter = new TRealSlideFilter(section);
  filter->SETEFFECTSLIDE(effectSlide);
  return filter;
}

TTransitionFilter* MAKECUSTOMEFFECTFILTER(TTesSlide* slide, TTesEffect* effect,
                                          TDeviceDrawer* drawer, double length) {
  if (!drawer || !GETTRANSITIONFILTER) return nullptr;
  const TRect viewport = drawer->GETVIEWPORT();
  TTransitionFilter* filter = GETTRANSITIONFILTER(viewport, effect, length, 0, slide, false);
  if (!filter) return nullptr;
  filter->SetOutRect(viewport);
  // The effect slide's pictures go up now, on the thread that prepares the slide.
  if (auto* face = dynamic_cast<TSlideEffectFace*>(filter)) face->PRELOAD(drawer);
  return filter;
}

namespace TesSlideEffect {

TSlideProducer* CACHEDPRODUCER() {
  std::lock_guard hold(ProducerLock);
  return FCUSTEFFPRODUCER;
}

void DROPPRODUCER() {
  TSlideProducer* stale = nullptr;
  {
    std::lock_guard hold(ProducerLock);
    stale = std::exchange(FCUSTEFFPRODUCER, nullptr);
  }
  Free(stale);
}

void InitUnit() {
  PreviousSlideFilter = GETSLIDEFILTER;
  GETSLIDEFILTER = GETREALSLIDEFILTER;
  PreviousIsCustomEffectSlide = ISCUSTOMEFFECTSLIDE;
  ISCUSTOMEFFECTSLIDE = IsCustomEffectSlide;
  PreviousHostRelease = SLIDEHOSTRELEASE;
  SLIDEHOSTRELEASE = HostReleased;
  PreviousCustomEffectFilter = CUSTOMEFFECTFILTER;
  CUSTOMEFFECTFILTER = MAKECUSTOMEFFECTFILTER;
}

void DoneUnit() {
  DROPPRODUCER();
  CUSTOMEFFECTFILTER = PreviousCustomEffectFilter;
  SLIDEHOSTRELEASE = PreviousHostRelease;
  ISCUSTOMEFFECTSLIDE = PreviousIsCustomEffectSlide;
  GETSLIDEFILTER = PreviousSlideFilter;
}

}  // namespace TesSlideEffect

}  // namespace sp
