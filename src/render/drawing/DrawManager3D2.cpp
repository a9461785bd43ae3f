#include "render/drawing/DrawManager3D2.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/log/FrameTrace.h"
#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "base/time/MonotonicClock.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "presentation/drawing/ColorGradeTexture.h"
#include "presentation/drawing/TransitionFilter.h"
#include "presentation/objects/mvTesObjects4.h"
#include "render/drawing/DrawShaders.h"
#include "render/drawing/TextureFit.h"
#include "render/grading/ColorGradeGenerator.h"
#include "render/screen/Dev3DBoxExt2.h"
#include "render/targets/Dev3DRTPool.h"
#include "render/tiles/Dev3DExt2.h"

namespace sp {

THook<TAllocD3DEffecterProc> ALLOCD3DEFFECTER;

namespace {

using TUnitLock = std::lock_guard<std::recursive_mutex>;

// Gives a member a value for a scope and puts the previous one back on every way out.
template <class T>
class TValueScope {
 public:
  TValueScope(T& member, T value) : Member(member), Saved(std::exchange(member, value)) {}
  ~TValueScope() { Member = Saved; }
  TValueScope(const TValueScope&) = delete;
  TValueScope& operator=(const TValueScope&) = delete;

 private:
  T& Member;
  T Saved;
};

// Counts one level for a scope.
class TCountScope {
 public:
  explicit TCountScope(int32_t& counter) : Counter(counter) { ++Counter; }
  ~TCountScope() { --Counter; }
  TCountScope(const TCountScope&) = delete;
  TCountScope& operator=(const TCountScope&) = delete;

 private:
  int32_t& Counter;
};

std::u16string BoolText(bool value) { return value ? u"True" : u"False"; }

// Percent times 2.55, computed as * 255 / 100 so that 50 gives exactly 127.5.
uint8_t OpacityByte(double percent, bool truncate) {
  const double scaled = percent * 255.0 / 100.0;
  const double value = truncate ? std::trunc(scaled) : std::nearbyint(scaled);
  return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
}

// Below 100 percent the alpha is scaled (to the nearest integer); at 100 or more it is kept.
TFColorA TintColor(TFColorA colour, float opacity) {
  if (opacity < 100)
    colour.A =
        static_cast<uint8_t>(std::clamp(std::nearbyint(colour.A * opacity * 0.01), 0.0, 255.0));
  return colour;
}

T3DPoint Moved(T3DPoint p, T3DVector v) { return _3DPOINTMOVE(p, v); }

TCustomColorGradeTexture* GradeTexture(TColorGradeWrapper* wrapper) {
  return GETCUSTOMGRADETEXTURE(wrapper);
}

// The holders ask with the drawer they draw through; only this layer's drawer has a screen.
TColorGradeTexture* AllocGradeTexture(TDeviceDrawer* drawer, int32_t kind) {
  auto* d3d = dynamic_cast<T3DDrawer*>(drawer);
  return d3d ? ALLOCCUSTOMCOLORGRADETEXTURE(d3d->SCREEN(), kind) : nullptr;
}

// The 32-bit level with a reference for the caller: another texture of the same picture may
// give the store's reference up at any time.
TSysBitmap* HeldLevelBitmap(TBitmapStore* store, int32_t level) {
  TCriticalSectionHold hold(store->GetLock());
  auto* bitmap =
      dynamic_cast<TSysBitmap*>(store->GETBITMAP(level, PF_BGRA8, TSysBitmap::CLASS()));
  if (bitmap) sp::_ADDREF(bitmap);
  return bitmap;
}

// Once the tiles hold the picture, the store forgets its 32-bit level; should the tiles lose
// their textures, the level is made again from the file. A reduced level is the texture's own
// copy (the store gave the level up when it was made): it goes, and is reduced again on return.
void GiveSourceBackAfterUpload(TMultiTexture6* texture, TBitmapStore* store, int32_t level,
                               const TTextureFit& fit) {
  if (!store) return;
  sp::_ADDREF(store);
  TRef<TBitmapStore> held(store);
  if (fit.REDUCED()) {
    const TSize size = fit.Texture;
    texture->Reacquire = [held, level, size]() -> TSysBitmap* {
      TRef<TSysBitmap> bitmap(HeldLevelBitmap(held.get(), level));
      return ReduceLevel(held.get(), level, bitmap.get(), size);
    };
    texture->OnSourceReleased = [](TSysBitmap*) { return true; };
    return;
  }
  texture->Reacquire = [held, level] { return HeldLevelBitmap(held.get(), level); };
  texture->OnSourceReleased = [held, level](TSysBitmap* bitmap) {
    return held->RELEASEBITMAP(level, bitmap);
  };
}

TSize PictureSize(TImage* image) { return {image->Params.Width, image->Params.Height}; }

// A GPU-produced texture that an image carries in its tags. Under D3DOBJECTSLOCK.
TCustomTexture* FindTagTexture(TImage* image) {
  TList* tags = image->GETTAGS();
  for (int32_t i = 0; i < tags->GetCount(); ++i)
    if (auto* texture = dynamic_cast<TCustomTexture*>(tags->GETITEMS(i))) return texture;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Texture stores

TTextureWrapper::TTextureWrapper(TMultiTexture6* texture, std::u16string key)
    : Texture(texture), Key(std::move(key)) {}

void TTextureWrapper::DISPOSE() {
  FreeAndNil(Texture);
  TRefObject::DISPOSE();
}

TTextureStore2::TTextureStore2(TTextureManager6* manager) : Manager(manager), Wrappers(new TList) {}

TMultiTexture6* TTextureStore2::FIND(const std::u16string& key) {
  TUnitLock hold(D3DOBJECTSLOCK());
  for (int32_t i = 0; i < Wrappers->GetCount(); ++i) {
    auto* wrapper = static_cast<TTextureWrapper*>(Wrappers->GETITEMS(i));
    if (wrapper->Key == key) return wrapper->Texture;
  }
  return nullptr;
}

void TTextureStore2::ADD(TMultiTexture6* texture, const std::u16string& key) {
  TUnitLock hold(D3DOBJECTSLOCK());
  Wrappers->ADD(new TTextureWrapper(texture, key));
}

int32_t TTextureStore2::COUNT() {
  TUnitLock hold(D3DOBJECTSLOCK());
  return Wrappers->GetCount();
}

void TTextureStore2::DISPOSE() {
  {
    TUnitLock hold(D3DOBJECTSLOCK());
    FORCEFREEITEMS(Wrappers);
    FreeAndNil(Wrappers);
  }
  TRefObject::DISPOSE();
}

TTextureStoreUse::TTextureStoreUse(TTextureStore2* store, TBitmapStore* owner)
    : Store(store), Owner(owner) {
  TUnitLock hold(D3DOBJECTSLOCK());
  sp::_ADDREF(store);
  sp::_ADDREF(owner);
  ++store->Uses;
}

void TTextureStoreUse::DISPOSE() {
  {
    TUnitLock hold(D3DOBJECTSLOCK());
    if (--Store->Uses == 0 && Owner->GETTAGS()->REMOVE(Store) >= 0) Free(Store);
    FreeAndNil(Store);
  }
  FreeAndNil(Owner);
  TRefObject::DISPOSE();
}

std::u16string MULTITEXTUREKEY(const TBitmapExtParams& params) {
  // A grid of fewer than one cell counts as one, as the tiled view makes it.
  const std::string text = "MultiTexID: " + std::to_string(params.Level) + ":" +
                           std::to_string(std::max(params.Columns, 1)) + ":" +
                           std::to_string(std::max(params.Rows, 1)) + ":";
  return UTF8TOWIDESTRING(text) + BoolText(params.Premultiplied) + u":" + BoolText(params.Animated);
}

TTextureStore2* FINDTEXTURESTORE(TImage* image) {
  TUnitLock hold(D3DOBJECTSLOCK());
  TList* tags = image->GETTAGS();
  for (int32_t i = 0; i < tags->GetCount(); ++i)
    if (auto* use = dynamic_cast<TTextureStoreUse*>(tags->GETITEMS(i))) return use->Store;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Drawer: life cycle

T3DDrawer::T3DDrawer() : Screen(new T3DScreen), YUVImages(new TList), ShaderStack(new TList) {}

void T3DDrawer::DISPOSE() {
  ReleaseVideoImages();
  {
    TUnitLock hold(D3DOBJECTSLOCK());
    FreeAndNil(YUVImages);
    FreeAndNil(VideoIdentity);
    if (UnsharpTarget && PassPool) PassPool->RETURNTARGET(UnsharpTarget);
    UnsharpTarget = nullptr;
    FreeAndNil(PassPool);
    FreeAndNil(HalfPassPool);
    FreeAndNil(ShaderStack);
    for (TShader*& shader : Shaders) FreeAndNil(shader);
    DropStills();
    FreeSpareStills(true);
    FreeAndNil(Effecter);
    FreeAndNil(SharedPool);
    FreeAndNil(HalfPool);
    FreeAndNil(TextureManager);
    FreeAndNil(Antialiaser);
    FreeAndNil(Screen);
  }
  TDeviceDrawer::DISPOSE();
}

void T3DDrawer::INIT(TDrawDevice* device) {
  TUnitLock hold(D3DOBJECTSLOCK());
  Screen->ASSIGNDEVICE(device);
  for (int32_t i = 0; i < SH_COUNT; ++i) {
    const std::string text = GETSHADERTEXT(i);
    if (!Shaders[i] && !text.empty()) Shaders[i] = new TShader(Screen, text, ST_FRAGMENT);
  }
  CREATEBUFFERSIFNEEDED();
}

void T3DDrawer::CLOSE() {
  TUnitLock hold(D3DOBJECTSLOCK());
  LOG()->STR(u"T3DDrawer.Close");
  Screen->CLEAR3DOBJECTS();
}

bool T3DDrawer::GETINITED() { return Screen && Screen->GETINITED(); }

void T3DDrawer::BUGFIXNVIDIAINVISIBLETRIANGLE() {
  if (T3DRenderer* renderer = Screen->RENDERER()) renderer->BUGFIXNVIDIAINVISIBLETRIANGLE();
}

bool T3DDrawer::CANUSESHADER() {
  T3DEngine* engine = D3D();
  return engine && engine->CANUSESHADER(0) > 0;
}

void T3DDrawer::SETSHADER(TShader* shader) {
  T3DRenderer* renderer = Screen->RENDERER();
  if (shader) {
    ShaderStack->ADD(shader);
  } else {
    if (ShaderStack->GetCount() > 0) ShaderStack->DELETE(ShaderStack->GetCount() - 1);
    shader = static_cast<TShader*>(ShaderStack->LAST());
  }
  if (!renderer) return;
  // The batch drawn so far belongs to the shader selected before.
  Screen->VERTEXBUFFER()->ENDPAINT();
  renderer->SETSHADER(shader ? shader->GPUSHADER() : nullptr);
}

void T3DDrawer::CREATEBUFFERSIFNEEDED() {
  const TRect device = Screen->DEVICERECT();
  const int32_t width = device.Width(), height = device.Height();
  DeviceRect = {0, 0, width, height};
  Camera = {width * 0.5f, height * 0.5f, static_cast<float>(-height)};
  const TRect viewport = GETVIEWPORT();
  if (!SharedPool) SharedPool = new TRenderTargetManager(false);
  SharedPool->SETSIZE({viewport.Width(), viewport.Height()});
  if (!HalfPool) HalfPool = new TRenderTargetManager(false);
  HalfPool->SETSIZE({viewport.Width() / 2, viewport.Height() / 2});
  if (Effecter && viewport != EffecterViewport) {
    Effecter->SETVIEWPORT(viewport);
    EffecterViewport = viewport;
  }
}

void T3DDrawer::BEGINDRAW() {
  FrameThread = std::this_thread::get_id();
  SlideEffectDrawn = false;
  StillsUsed = false;
  // The scene takes the device's rectangle first: the drawer's, the hider's bars among what it
  // sizes, is the frame's own, not the one before a resize.
  Screen->BEGINSCENE();
  CREATEBUFFERSIFNEEDED();
  CurrentViewport = GETVIEWPORT();
  if (VirtualRenderSizeSet) SETVIRTUALRENDERSIZE(VirtualSize);
}

bool T3DDrawer::ENDDRAW() {
  // The slide effect's cells go back to the shared pool once its transition is over.
  if (!SlideEffectDrawn) DropSlideCells();
  // So do the kept pictures of still slides, their textures after a while.
  if (!StillsUsed) {
    DropStills();
    FreeSpareStills(false);
  }
  // A snapshot's frame stays in the back buffer for GETBUFFER.
  const bool present = PRESENTSFRAME();
  const bool result = Screen->ENDSCENE(present);
  if (present && result) {
    PresentedAt = MONOTONICMS();
    FRAMEPRESENTED(PresentedAt);
  }
  FrameThread = std::thread::id();
  return result;
}

bool T3DDrawer::InFrameOnThisThread() const {
  return FrameThread.load() == std::this_thread::get_id();
}

void T3DDrawer::CLEAR(TFColorA color, bool withDepth) { Screen->CLEAR(color, withDepth); }

void T3DDrawer::CLEAREX(TFColorA color, const TRect& rect) { Screen->CLEAREX(color, rect); }

void T3DDrawer::SETVIRTUALRENDERSIZE(TSize size) {
  VirtualSize = size;
  VirtualRenderSizeSet = true;
  if (Viewport.IsEmpty()) return;
  const int32_t left =
      static_cast<int32_t>(std::nearbyint((Viewport.Left + Viewport.Right - size.cx) / 2.0));
  const int32_t top =
      static_cast<int32_t>(std::nearbyint((Viewport.Top + Viewport.Bottom - size.cy) / 2.0));
  Viewport = {left, top, left + size.cx, top + size.cy};
}

void T3DDrawer::SETEDITORPARAMS(const TFloatRect& rect, TFloatSize slideSize, T3DPoint camera,
                                bool resetClip) {
  TDeviceDrawer::SETEDITORPARAMS(rect, slideSize, camera, resetClip);
  if (Screen->GETRTCOUNT() > 1) return;
  if (resetClip) Screen->SETCLIPCUBE2({0, 0, DeviceRect.Width(), DeviceRect.Height()}, 0, 1);
  Screen->SETMATRICES(rect.Left, rect.Top, FLOATRECTWIDTH(rect), FLOATRECTHEIGHT(rect),
                      slideSize.Width, slideSize.Height);
}

bool T3DDrawer::GETBUFFER(TSysBitmap* bitmap) {
  if (!SnapshotMode) return true;
  T3DRenderer* renderer = Screen->RENDERER();
  T3DSurface* back = nullptr;
  if (!renderer || !renderer->GETBACKBUFFER(back) || !back) return false;
  return back->GETDATA(bitmap);
}

double T3DDrawer::WIDTHFORBLUR() {
  const TRect viewport = GETVIEWPORT();
  if (viewport.IsEmpty() || !VirtualRenderSizeSet || VirtualSize.cx <= 0) return 1;
  return double(VirtualSize.cx) / viewport.Width();
}

// ---------------------------------------------------------------------------------------------
// Drawer: items

bool T3DDrawer::DRAWITEM(TDrawItem* item) {
  // A kept slide drawn live, changed, takes its changes along: its picture is rendered again.
  if (item)
    for (TKeptStill& kept : Stills)
      if (kept.Item == item && item->GETMODIFIED()) kept.Rect = {};
  // Routing applies to the items of the frame this thread draws, outside any pass.
  if (item && InFrameOnThisThread() && !BlurInProgress && !UnsharpInProgress) {
    const float blur = item->GETBLUR();
    if (blur >= 0.00001f) {
      TValueScope pass(BlurInProgress, true);
      MAKE_BLUR_LEVELS(item, WIDTHFORBLUR() * blur / 1000);
      return true;
    }
    if (blur < 0) {
      TValueScope pass(UnsharpInProgress, true);
      STARTUNSHARPING();
      const bool drawn = TDeviceDrawer::DRAWITEM(item);
      ENDUNSHARPING(static_cast<float>(WIDTHFORBLUR() * (-blur / 100)));
      return drawn;
    }
  }
  return TDeviceDrawer::DRAWITEM(item);
}

TEffController* T3DDrawer::GETEFFCONTROLLER(TDrawItem* item, bool expandEdges) {
  EffecterItem = item;
  return Effecter->GETEFFECTCONTROLLER([this, item] { TDeviceDrawer::DRAWITEM(item); },
                                       expandEdges);
}

TTransitionFilter* T3DDrawer::FilterOf(TTesFilter* tes, TDrawItem* first, TDrawItem* second) {
  if (!tes) return nullptr;
  // The incoming slide's loader may have made the filter already (the custom transition's).
  if (!tes->Filter && tes->Effect)
    if (auto* incoming = dynamic_cast<TTesSlide*>(second))
      if ((tes->Filter = incoming->TAKEEFFECTFILTER())) tes->Filter->SetOutRect(GETVIEWPORT());
  if (!tes->Filter && tes->Effect && GETTRANSITIONFILTER) {
    const TRect viewport = GETVIEWPORT();
    tes->Filter =
        GETTRANSITIONFILTER(viewport, tes->Effect, tes->Length, tes->Smooth, first, false);
    if (tes->Filter) tes->Filter->SetOutRect(viewport);
  }
  return tes->Filter;
}

void T3DDrawer::DRAWITEMSFILTERED(TDrawItem* first, TDrawItem* second, TFilterParams* params) {
  auto* tes = dynamic_cast<TTesFilter*>(params);
  TTransitionFilter* filter = FilterOf(tes, first, second);
  if (filter) {
    filter->SETPHASEOFFS(static_cast<float>(tes->Time));
    // Past its end the transition shows the incoming slide; before its start the outgoing one.
    if (tes->Time > filter->GetLength()) {
      if (second) TDeviceDrawer::DRAWITEM(second);
      return;
    }
    if (tes->Time < 0) filter = nullptr;
  }
  if (filter) MakeEffecter();
  // Without a filter, outside its time, or before the engine's effecter exists, the outgoing
  // slide stands.
  if (!filter || !Effecter) {
    if (first) TDeviceDrawer::DRAWITEM(first);
    return;
  }
  FRAMESHOWSTRANSITION();
  if (filter->GetRole() == trSlideEffect) {
    DrawSlideEffect(filter, dynamic_cast<TSlideEffectFace*>(filter), first, second);
    return;
  }
  DrawFilteredWith(filter, first, second);
}

bool T3DDrawer::MakeEffecter() {
  if (Effecter || !ALLOCD3DEFFECTER) return false;
  CREATEBUFFERSIFNEEDED();
  Effecter = ALLOCD3DEFFECTER(Screen, SharedPool);
  EffecterViewport = {};
  CREATEBUFFERSIFNEEDED();
  return Effecter != nullptr;
}

void T3DDrawer::PREPARETRANSITIONBUFFERS() {
  if (!GETINITED() || !MakeEffecter()) return;
  Effecter->INITCELLS(true);
  Effecter->CLEARCELLS();
  Effecter->INITCELLS(false);
  Effecter->CLEARCELLS();
}

namespace {

// Draws a slide with or without its background for a scope; its own setting comes back after.
class TObjectsOnlyScope {
 public:
  TObjectsOnlyScope(TDrawItem* item, bool objectsOnly) : Slide(dynamic_cast<TTesSlide*>(item)) {
    if (!Slide) return;
    Before = Slide->ObjectsOnly;
    Slide->ObjectsOnly = objectsOnly;
  }
  ~TObjectsOnlyScope() {
    if (Slide) Slide->ObjectsOnly = Before;
  }
  TObjectsOnlyScope(const TObjectsOnlyScope&) = delete;
  TObjectsOnlyScope& operator=(const TObjectsOnlyScope&) = delete;

 private:
  TTesSlide* Slide;
  bool Before = false;
};

}  // namespace

void T3DDrawer::DrawSlideEffect(TTransitionFilter* filter, TSlideEffectFace* face, TDrawItem* first,
                                TDrawItem* second) {
  TDrawItem* effect = face ? face->GETEFFECTITEM() : nullptr;
  if (!effect) {
    if (first) TDeviceDrawer::DRAWITEM(first);
    return;
  }
  SlideEffectDrawn = true;
  const bool transparent = face->GETTRANSPARENTBG();
  TObjectsOnlyScope firstOnly(first, transparent), secondOnly(second, transparent);
  const TSlideCellsKey key{first,         second,       filter,      transparent,
                           GETVIEWPORT(), DrawOffset.X, DrawOffset.Y};
  Effecter->INITCELLS(true);
  // The two pictures stand still through the transition unless something on a slide moves or
  // changes, which leaves its modified flags set until it is drawn again: rendering both slides
  // and repeating their edges every frame costs more than the effect slide itself.
  const bool rendered = key == SlideCells && Effecter->CELLSINTACT() &&
                        !(first && first->GETMODIFIED()) && !(second && second->GETMODIFIED());
  SlideCells = {};
  const TFlatVector saved = DrawOffset;
  try {
    if (!rendered) RenderSlideCells(first, second);
    face->SETPHASE(static_cast<float>(filter->GetPhase() * filter->GetInvLength()));
    face->SETBGPARAMS(first, second);
    face->PRELOAD(this);
    Screen->CLEAR({0, 0, 0, 255}, false);
    face->PUSHBUFFERSINTOIMAGETAGS(Effecter);
    // The effect item is laid out on the slide's own rectangle.
    const TRect viewport = GETVIEWPORT();
    SETDRAWOFFSET(
        VECTORSUM(saved, {static_cast<float>(viewport.Left), static_cast<float>(viewport.Top)}));
    TDeviceDrawer::DRAWITEM(effect);
  } catch (...) {
    // No cell may stay in a picture's tags once it is back in its pool.
    SETDRAWOFFSET(saved);
    face->REMOVEBUFFERSFROMIMAGETAGS();
    Effecter->DISCARDBATCHES();
    Effecter->CLEARCELLS();
    throw;
  }
  SETDRAWOFFSET(saved);
  face->REMOVEBUFFERSFROMIMAGETAGS();
  Effecter->KEEPCELLS();
  if (Effecter->CELLSINTACT()) SlideCells = key;
}

void T3DDrawer::RenderSlideCells(TDrawItem* first, TDrawItem* second) {
  // The effect's pictures show only the slide's rectangle of a cell: one pixel of edge beyond it
  // serves their filtering, and the 31 of a moving slide would cost more than the frame.
  auto render = [this](TDrawItem* item) {
    Effecter->DRAWTOBUFFER(
        [this, item] {
          if (item) TDeviceDrawer::DRAWITEM(item);
        },
        false);
  };
  TValueScope custom(CustomEffectBackground, true);
  render(first);
  Effecter->SWAP();
  try {
    render(second);
  } catch (...) {
    Effecter->SWAP();
    throw;
  }
  Effecter->SWAP();
}

namespace {

// A frame that only renders a coming transition's cells; its slides end their drawing as in a
// frame of the show (a video gives its held frame back).
class TCellsAheadItem : public TDrawItem {
 public:
  TCellsAheadItem(TDrawItem* first, TDrawItem* second, std::function<void()> render)
      : First(first), Second(second), Render(std::move(render)) {}
  void DRAWTO(TDeviceDrawer*) override { Render(); }
  void PERFORMENDDRAW(TDeviceDrawer* drawer) override {
    First->PERFORMENDDRAW(drawer);
    Second->PERFORMENDDRAW(drawer);
  }

 private:
  TDrawItem* First;
  TDrawItem* Second;
  std::function<void()> Render;
};

}  // namespace

void T3DDrawer::PREPARESLIDECELLS(TDrawItem* first, TDrawItem* second, TFilterParams* params) {
  if (!first || !second || !params || !GETINITED()) return;
  TCellsAheadItem item(first, second, [&] { RenderCellsAhead(first, second, params); });
  TValueScope unshown(DrawUnshown, true);
  try {
    DRAWITEM(&item);
  } catch (...) {
    FRAMENOTSHOWN();
    throw;
  }
  FRAMENOTSHOWN();
}

void T3DDrawer::RenderCellsAhead(TDrawItem* first, TDrawItem* second, TFilterParams* params) {
  TTransitionFilter* filter = FilterOf(dynamic_cast<TTesFilter*>(params), first, second);
  if (!filter) return;
  if (filter->GetRole() != trSlideEffect) {
    RenderStillsAhead(filter, first, second);
    return;
  }
  auto* face = dynamic_cast<TSlideEffectFace*>(filter);
  if (!face || !face->GETEFFECTITEM()) return;
  MakeEffecter();
  if (!Effecter) return;
  const bool transparent = face->GETTRANSPARENTBG();
  const TSlideCellsKey key{first,         second,       filter,      transparent,
                           GETVIEWPORT(), DrawOffset.X, DrawOffset.Y};
  // Kept for the frames that show nothing until the transition: the frame that drops them
  // draws something else.
  SlideEffectDrawn = true;
  if (key == SlideCells && Effecter->CELLSINTACT() && !first->GETMODIFIED() &&
      !second->GETMODIFIED())
    return;
  SlideCells = {};
  TObjectsOnlyScope firstOnly(first, transparent), secondOnly(second, transparent);
  Effecter->INITCELLS(true);
  try {
    RenderSlideCells(first, second);
  } catch (...) {
    Effecter->CLEARCELLS();
    throw;
  }
  Effecter->KEEPCELLS();
  if (Effecter->CELLSINTACT()) SlideCells = key;
}

void T3DDrawer::DropSlideCells() {
  if (SlideCells == TSlideCellsKey{}) return;
  SlideCells = {};
  if (Effecter) Effecter->CLEARCELLS();
}

namespace {

// The slide draws one opaque, ungraded picture over all of itself, and nothing else: its
// background picture at full opacity with no object above it.
bool ShowsOneOpaquePicture(TDrawItem* item, TDeviceDrawer* drawer) {
  auto* slide = dynamic_cast<TTesSlide*>(item);
  if (!slide || slide->ObjectsOnly || !slide->HasBackground || !slide->Items.empty()) return false;
  if (slide->Background.FillMode != 3 || slide->BackgroundOpacity != 255) return false;
  const TSlideBackground* background = slide->NEEDTEXTURE(slide->Background);
  if (!background || !background->Opaque) return false;
  return slide->GETCOLORGRADE(drawer).Kind == 0;
}

}  // namespace

bool T3DDrawer::CANDRAWSTRAIGHT(TTransitionFilter* filter, TDrawItem* item, uint8_t& alpha) {
  TRect rect;
  if (!StraightTransitions || !filter || filter->GetRole() != trMasked) return false;
  if (!filter->GETUNIFORMALPHA(alpha, rect) || rect != GETVIEWPORT()) return false;
  // Moved or offset, the slide would not fill the viewport as the cell's triangles do.
  if (HasDrawOffset && (DrawOffset.X != 0 || DrawOffset.Y != 0)) return false;
  return ShowsOneOpaquePicture(item, this);
}

void T3DDrawer::DrawFilteredWith(TTransitionFilter* filter, TDrawItem* first, TDrawItem* second) {
  const bool reverse = filter->GetReverse(), expand = filter->GetExpandEdges();
  const bool secondHalf = filter->GetPhase() * filter->GetInvLength() >= 0.5;
  const double remaining = static_cast<double>(filter->GetLength()) - filter->GetPhase();
  auto generate = [&](TDrawItem* item) {
    if (!item) return;
    TEffController* controller = nullptr;
    if (TKeptStill* kept = KeptStill(filter, item, true, remaining))
      controller = Effecter->KEPTCONTROLLER(kept->Texture, {kept->Rect.Left, kept->Rect.Top});
    filter->GENPHASE(controller ? controller : GETEFFCONTROLLER(item, expand));
  };
  auto plain = [&](TDrawItem* item) {
    if (item) TDeviceDrawer::DRAWITEM(item);
  };
  Effecter->INITCELLS(false);
  try {
    switch (filter->GetRole()) {
      case trOverturn:
        generate(secondHalf != reverse ? second : first);
        break;
      case trTwoSlides: {
        TDrawItem* back = secondHalf != reverse ? first : second;
        TDrawItem* front = back == first ? second : first;
        generate(back);
        generate(front);
        break;
      }
      case trPush: {
        // The outgoing slide moves by fractions of a pixel: a kept picture would be resampled.
        const TFlatVector saved = DrawOffset;
        const TFlatVector offset = filter->GETPREVOFFS(GETVIEWPORT());
        SETDRAWOFFSET(VECTORSUM(saved, offset));
        try {
          plain(first);
        } catch (...) {
          SETDRAWOFFSET(saved);
          throw;
        }
        SETDRAWOFFSET(saved);
        generate(second);
        break;
      }
      default: {
        TDrawItem* under = reverse ? second : first;
        if (TKeptStill* kept = under ? KeptStill(filter, under, false, remaining) : nullptr)
          DrawKeptPicture(*kept);
        else
          plain(under);
        TDrawItem* over = reverse ? first : second;
        uint8_t alpha = 0;
        if (over && CANDRAWSTRAIGHT(filter, over, alpha)) {
          TValueScope straight(StraightAlpha, alpha);
          plain(over);
        } else {
          generate(over);
        }
        break;
      }
    }
  } catch (...) {
    // A batch left open would be drawn, or kept into the next frame, by its tile.
    Effecter->DISCARDBATCHES();
    Effecter->CLEARCELLS();
    throw;
  }
  Effecter->CLEARCELLS();
}

// ---------------------------------------------------------------------------------------------
// Drawer: images

TMultiTexture6* T3DDrawer::GETIMAGETEXTURE(TImage* image, const TBitmapExtParams& params) {
  return ImageTexture(image, params, false);
}

TRef<TMultiTexture6> T3DDrawer::HeldImageTexture(TImage* image, const TBitmapExtParams& params) {
  return TRef<TMultiTexture6>(ImageTexture(image, params, true));
}

// With addRef the caller's reference is taken under the same lock that found or made the
// texture: once the lock is given up, another thread may unload the image and free it.
TMultiTexture6* T3DDrawer::ImageTexture(TImage* image, const TBitmapExtParams& params,
                                        bool addRef) {
  const auto found = [addRef](TMultiTexture6* texture) {
    if (addRef) sp::_ADDREF(texture);
    return texture;
  };
  const TTextureFit fit = TextureFitOf(PictureSize(image), params);
  const std::u16string key = MULTITEXTUREKEY(params) + TextureFitKey(fit);
  {
    TUnitLock hold(D3DOBJECTSLOCK());
    // Another image of the picture may have made the texture, and its source given up since.
    if (TTextureStore2* store = SharedTextureStore(image, false))
      if (TMultiTexture6* texture = store->FIND(key)) {
        SharedTextureStore(image, true);
        return found(texture);
      }
  }
  // Decoding may take long: it runs outside the unit lock, under the image store's own lock.
  const int32_t level = std::max(params.Level, 0);
  TRef<TSysBitmap> held(image->Store ? HeldLevelBitmap(image->Store, level) : nullptr);
  if (held && fit.REDUCED())
    held.Reset(ReduceLevel(image->Store, level, held.get(), fit.Texture));
  TSysBitmap* bitmap = held.get();
  if (!bitmap || bitmap->Width <= 0 || bitmap->Height <= 0) return nullptr;
  TUnitLock hold(D3DOBJECTSLOCK());
  if (!TextureManager) TextureManager = new TTextureManager6(Screen);
  TTextureStore2* store = SharedTextureStore(image, true);
  // Another thread may have made it while the picture was decoded.
  if (TMultiTexture6* texture = store->FIND(key)) return found(texture);
  auto* texture = new TMultiTexture6(TextureManager);
  texture->SETSOURCE(bitmap, false, bitmap->BOUNDS(), params.Columns, params.Rows,
                     params.Premultiplied, params.Animated);
  GiveSourceBackAfterUpload(texture, image->Store, level, fit);
  store->ADD(texture, key);
  return found(texture);
}

TTextureStore2* T3DDrawer::SharedTextureStore(TImage* image, bool use) {
  if (TTextureStore2* store = FINDTEXTURESTORE(image)) return store;
  if (!image->Store || !TextureManager) return nullptr;
  TList* shared = image->Store->GETTAGS();
  TTextureStore2* store = nullptr;
  for (int32_t i = 0; i < shared->GetCount() && !store; ++i) {
    auto* candidate = dynamic_cast<TTextureStore2*>(shared->GETITEMS(i));
    if (candidate && candidate->Manager == TextureManager) store = candidate;
  }
  if (!use) return store;
  if (!store) {
    // The bitmap store's tags own it until its last use goes.
    store = new TTextureStore2(TextureManager);
    shared->ADD(store);
  }
  image->GETTAGS()->ADD(new TTextureStoreUse(store, image->Store));
  return store;
}

void T3DDrawer::PRELOADIMAGE(TImage* image, const TBitmapExtParams& params) {
  if (!image) return;
  // A reference of this call: another thread may unload the image meanwhile.
  if (TRef<TMultiTexture6> texture = HeldImageTexture(image, params)) texture->PRELOAD();
}

void T3DDrawer::UNLOADIMAGE(TImage* image) {
  if (!image) return;
  TUnitLock hold(D3DOBJECTSLOCK());
  TList* tags = image->GETTAGS();
  for (int32_t i = tags->GetCount() - 1; i >= 0; --i)
    if (auto* use = dynamic_cast<TTextureStoreUse*>(tags->GETITEMS(i))) {
      tags->DELETE(i);
      Free(use);
    }
}

void T3DDrawer::DrawTextureDirectly(TCustomTexture* texture, T3DPoint pos, TFloatPoint center,
                                    T3DVector u, T3DVector v, const TBitmapExtParams& params) {
  const uint8_t a = OpacityByte(params.Opacity, true);
  if (a == 0) return;
  texture->PointFilter = params.Filtering == 0;
  const TSize size = texture->SIZE();
  const TFloatRect src = ISFLOATRECTEMPTY(params.SrcRect)
                             ? TFloatRect{0, 0, float(size.cx), float(size.cy)}
                             : params.SrcRect;
  // Placed by its pixels like a picture: the centre is a point of the texture, u and v span one
  // of its pixels.
  const T3DPoint corner =
      Moved(pos, _3DVECTORSUMEX(u, v, double(src.Left) - center.X, double(src.Top) - center.Y));
  const T3DVector x = _3DVECTORSCALE(u, FLOATRECTWIDTH(src));
  const T3DVector y = _3DVECTORSCALE(v, FLOATRECTHEIGHT(src));
  const TFColorA colours[4] = {{a, a, a, a}, {a, a, a, a}, {a, a, a, a}, {a, a, a, a}};
  UPDATEBLURAROUNDBOX(corner, x, y);
  const TQuadStage stage{texture, src};
  if (params.Antialias) {
    const int32_t all = AAE_LEFT | AAE_TOP | AAE_RIGHT | AAE_BOTTOM;
    TAntialiaseCoords grid;
    Screen->CALCANTIALIASECOORDS(corner, x, y, Camera, all, grid);
    Screen->DRAWANTIALIASECOORDS(all, colours, grid, {&stage, 1});
  } else {
    Screen->DRAWCOLOREDQUAD(corner, x, y, colours, {&stage, 1});
  }
}

void T3DDrawer::DrawGradedQuad(TMultiTexture6* texture, T3DPoint pos, TFloatPoint point,
                               T3DVector vx, T3DVector vy, const TFloatRect& src,
                               const TColorGradeParams& grade) {
  TShader* shader = Shaders[grade.Kind == 1 ? SH_COLOR_GRADING : SH_COLOR_GRADE_LINEAR];
  TCustomColorGradeTexture* a = GradeTexture(grade.GradeA);
  TCustomColorGradeTexture* b = GradeTexture(grade.GradeB);
  if (!a) a = b;
  if (!b) b = a;
  TBaseTexture* tableA = a ? a->GETTEXTURE() : nullptr;
  TBaseTexture* tableB = b ? b->GETTEXTURE() : nullptr;
  T3DRenderer* renderer = Screen->RENDERER();
  if (!tableA || !tableB || !renderer || !shader || !shader->GPUSHADER() || !CANUSESHADER()) {
    // Without its tables or shader the picture is drawn ungraded.
    texture->DRAWQUAD3DEX(pos, point, vx, vy, src);
    return;
  }
  SETSHADER(shader);
  renderer->SETTEXTUREONSTAGE(1, tableA);
  renderer->SETTEXTUREONSTAGE(2, tableB);
  const float blend = grade.Blend;
  renderer->SETSHADERCONSTANTF(0, &blend, 1, 1);
  // The shader and the tables go on every way out, so that later quads draw plainly.
  auto done = [&] {
    SETSHADER(nullptr);
    renderer->SETTEXTUREONSTAGE(1, nullptr);
    renderer->SETTEXTUREONSTAGE(2, nullptr);
  };
  try {
    texture->DRAWQUAD3DEX(pos, point, vx, vy, src);
  } catch (...) {
    done();
    throw;
  }
  done();
}

void T3DDrawer::DRAWIMAGE(TImage* image, T3DPoint pos, TFloatPoint center, T3DVector u, T3DVector v,
                          const TBitmapExtParams& params) {
  if (!image || !GETINITED()) return;
  if (HasDrawOffset) {
    pos.X += DrawOffset.X;
    pos.Y += DrawOffset.Y;
  }
  TRef<TCustomTexture> produced;
  {
    TUnitLock hold(D3DOBJECTSLOCK());
    produced = TRef<TCustomTexture>::Share(FindTagTexture(image));
  }
  if (produced) {
    DrawTextureDirectly(produced.get(), pos, center, u, v, params);
    return;
  }
  int32_t width = image->Params.Width, height = image->Params.Height;
  if (width <= 0 || height <= 0)
    if (TBitmap* original = image->GETORIGINALBITMAP()) {
      width = original->Width;
      height = original->Height;
    }
  if (width <= 0 || height <= 0) return;
  TFloatRect src = ISFLOATRECTEMPTY(params.SrcRect) ? TFloatRect{0, 0, float(width), float(height)}
                                                    : params.SrcRect;
  if (!(FLOATRECTWIDTH(src) > 0) || !(FLOATRECTHEIGHT(src) > 0)) return;
  // Level n stands for 2^n pixels of the full-size picture per texel: the centre and the source
  // shrink to texels, the per-pixel vectors grow to span one texel. A sprite sheet's cell comes
  // in the coordinates of its bordered view already (animated pictures use level 0).
  const int32_t level = std::clamp(params.Level, 0, 30);
  const double scale = std::ldexp(1.0, level);
  TFloatPoint point{float(center.X / scale), float(center.Y / scale)};
  T3DVector vx = _3DVECTORSCALE(u, scale);
  T3DVector vy = _3DVECTORSCALE(v, scale);
  src = {float(src.Left / scale), float(src.Top / scale), float(src.Right / scale),
         float(src.Bottom / scale)};
  UPDATEBLURAROUNDBOX(
      Moved(pos, _3DVECTORSUMEX(vx, vy, double(src.Left) - point.X, double(src.Top) - point.Y)),
      _3DVECTORSCALE(vx, FLOATRECTWIDTH(src)), _3DVECTORSCALE(vy, FLOATRECTHEIGHT(src)));

  TRef<TMultiTexture6> held = HeldImageTexture(image, params);
  if (!held) return;
  TMultiTexture6* texture = held.get();
  // A level reduced before tiling has fewer texels: the same quad spans them.
  if (const TTextureFit fit = TextureFitOf(PictureSize(image), params); fit.REDUCED()) {
    const double kx = fit.SCALEX(), ky = fit.SCALEY();
    point = {float(point.X * kx), float(point.Y * ky)};
    src = {float(src.Left * kx), float(src.Top * ky), float(src.Right * kx),
           float(src.Bottom * ky)};
    vx = _3DVECTORSCALE(vx, 1 / kx);
    vy = _3DVECTORSCALE(vy, 1 / ky);
  }
  {
    std::lock_guard hold(texture->UploadLock);
    texture->Tint = params.UseColor || params.ColorGrade.Kind != 0;
    texture->TintColor = params.Color;
    texture->BorderColor = params.BorderColor;
    texture->Opacity = uint8_t(OpacityByte(params.Opacity, false) * StraightAlpha / 255);
    texture->PointFilter = params.Filtering == 0;
    texture->MipLodBias = params.LodBias;
    texture->AntialiasEdges = params.Antialias;
  }
  if (params.ColorGrade.Kind == 1 || params.ColorGrade.Kind == 2)
    DrawGradedQuad(texture, pos, point, vx, vy, src, params.ColorGrade);
  else
    texture->DRAWQUAD3DEX(pos, point, vx, vy, src);
}

// ---------------------------------------------------------------------------------------------
// Drawer: boxes and rectangles

void T3DDrawer::DRAWBOX(T3DPoint pos, TFloatPoint center, T3DVector u, T3DVector v,
                        const TBoxExtParams& params) {
  if (params.Opacity <= 0 || !GETINITED()) return;
  if (HasDrawOffset) {
    pos.X += DrawOffset.X;
    pos.Y += DrawOffset.Y;
  }
  const T3DPoint origin = Moved(pos, _3DVECTORSUMEX(u, v, -double(center.X), -double(center.Y)));
  const T3DVector x = _3DVECTORSCALE(u, params.ScaleU);
  const T3DVector y = _3DVECTORSCALE(v, params.ScaleV);
  UPDATEBLURAROUNDBOX(origin, x, y);
  const TFColorA c1 = TintColor(params.Color1, params.Opacity);
  const TFColorA c2 = TintColor(params.Color2, params.Opacity);
  const TFColorA m = MIXFCOLORSA(c1, c2);
  // Corners O, O + X, O + Y, O + X + Y; a style outside the table is drawn solid.
  const TFColorA table[9][4] = {{c1, m, m, c2},   {m, c1, c2, m},   {c2, m, m, c1},
                                {m, c2, c1, m},   {c2, c2, c1, c1}, {c1, c1, c2, c2},
                                {c1, c2, c1, c2}, {c2, c1, c2, c1}, {c1, c1, c1, c1}};
  const auto& row = table[std::min<int32_t>(params.Style, 8)];
  const TFColorA colours[4] = {row[0], row[1], row[2], row[3]};
  int32_t edges = 0;
  for (int32_t i = 0; i < 4; ++i)
    if (params.EdgeAntialias[i]) edges |= 1 << i;
  if (edges) {
    if (!Antialiaser) Antialiaser = new TBoxAntialiaser(Screen);
    Antialiaser->DRAW(origin, x, y, colours, edges);
  } else {
    Screen->DRAWCOLOREDQUAD(origin, x, y, colours, {});
  }
}

void T3DDrawer::DRAWBORDERBOXES(T3DPoint pos, TFloatPoint center, TFloatSize border,
                                TFloatSize size, TFColorA color, float opacity, bool antialias) {
  if (border.Width <= 0 || border.Height <= 0) return;
  const float bw = border.Width, bh = border.Height, w = size.Width, h = size.Height;
  const T3DPoint topLeft{pos.X - center.X * w, pos.Y - center.Y * h, pos.Z};
  struct TStrip {
    float X, Y, W, H;
    bool Edges[4];
  };
  const TStrip strips[4] = {
      {0, 0, bw, h, {true, true, false, true}},
      {w - bw, 0, bw, h, {false, true, true, true}},
      {bw, 0, w - 2 * bw, bh, {false, true, false, false}},
      {bw, h - bh, w - 2 * bw, bh, {false, false, false, true}},
  };
  for (const TStrip& strip : strips) {
    TBoxExtParams params = DEFBOXEXTPARAMS;
    params.Color1 = color;
    params.Opacity = opacity;
    params.ScaleU = strip.W;
    params.ScaleV = strip.H;
    for (int32_t i = 0; i < 4; ++i) params.EdgeAntialias[i] = antialias && strip.Edges[i];
    DRAWBOX({topLeft.X + strip.X, topLeft.Y + strip.Y, topLeft.Z}, {0, 0}, {1, 0, 0}, {0, 1, 0},
            params);
  }
}

void T3DDrawer::DRAWRECT(TFloatPoint p1, TFloatPoint p2, TFColorA color) {
  if (!GETINITED()) return;
  if (HasDrawOffset) {
    p1 = FLOATPOINTMOVE(p1, DrawOffset);
    p2 = FLOATPOINTMOVE(p2, DrawOffset);
  }
  const T3DPoint first[3] = {{p1.X, p1.Y, 0}, {p2.X, p1.Y, 0}, {p1.X, p2.Y, 0}};
  const T3DPoint second[3] = {{p2.X, p1.Y, 0}, {p2.X, p2.Y, 0}, {p1.X, p2.Y, 0}};
  UPDATEBLURAROUNDBOX({p1.X, p1.Y, 0}, {p2.X - p1.X, 0, 0}, {0, p2.Y - p1.Y, 0});
  const TFColorA colours[3] = {color, color, color};
  Screen->DRAW2TRIANGLES(first, second, colours);
}

// ---------------------------------------------------------------------------------------------
// Drawer: viewports

void T3DDrawer::RestoreMatricesForTarget() {
  const TRect device = Screen->DEVICERECT();
  const int32_t width = device.Width(), height = device.Height();
  if (Screen->GETRTCOUNT() > 1 || CustomEffectBackground) {
    const TRect target = Screen->GETRTRECT();
    const TPoint offset = Screen->TARGETOFFSET();
    Screen->SETMATRICES(offset.X, offset.Y, target.Width(), target.Height(), width, height);
  } else {
    Screen->SETMATRICES(0, 0, width, height, width, height);
  }
}

void T3DDrawer::DRAWVIEWPORT(TDrawItem* content, TDrawItem* mask, TImage* image, double opacity) {
  if (!GETINITED() || !CANUSESHADER()) return;
  TShader* premul3 = Shaders[SH_PREMUL3];
  if (!premul3 || !premul3->GPUSHADER() || !SharedPool) return;
  TClipStateInfo clip;
  Screen->STORECLIPSTATE(clip);
  const TRect former = Screen->GETFORMERCLIPRECT();
  const TFloatRect editor = GETEDITORRECT();
  const TFloatSize slide = GETEDITORSLIDESIZE();
  auto prepare = [&] {
    Screen->SETCLIPCUBE(former, 0, 1);
    Screen->SETMATRICES(editor.Left, editor.Top, FLOATRECTWIDTH(editor), FLOATRECTHEIGHT(editor),
                        slide.Width, slide.Height);
  };
  TRef<TRenderTargetTexture> contentTarget(SharedPool->GETTARGET(Screen));
  const TSize size = contentTarget->SIZE();
  Screen->SETRENDERTARGET(contentTarget.get());
  Screen->CLEAR({0, 0, 0, 0}, false);
  if (image) {
    int32_t tileWidth = image->Params.Width, tileHeight = image->Params.Height;
    if (tileWidth <= 0 || tileHeight <= 0)
      if (TBitmap* original = image->GETORIGINALBITMAP()) {
        tileWidth = original->Width;
        tileHeight = original->Height;
      }
    if (tileWidth > 0 && tileHeight > 0)
      for (int32_t row = 0; row * tileHeight < size.cy; ++row)
        for (int32_t column = 0; column * tileWidth < size.cx; ++column)
          DRAWIMAGE(image, {float(column * tileWidth), float(row * tileHeight), 0}, {0, 0},
                    {1, 0, 0}, {0, 1, 0}, DEFBITMAPEXTPARAMS);
  }
  prepare();
  {
    TCountScope nesting(ContentNesting);
    if (content) TDeviceDrawer::DRAWITEM(content);
  }
  Screen->SETRENDERTARGET(nullptr);

  TRef<TRenderTargetTexture> maskTarget(SharedPool->GETTARGET(Screen));
  Screen->SETRENDERTARGET(maskTarget.get());
  Screen->CLEAR({0, 0, 0, 255}, false);
  prepare();
  {
    TCountScope nesting(MaskNesting);
    if (mask) TDeviceDrawer::DRAWITEM(mask);
  }
  Screen->SETRENDERTARGET(nullptr);

  T3DRenderer* renderer = Screen->RENDERER();
  renderer->SETBLENDOPERATION(2);
  SETSHADER(premul3);
  const uint8_t a = OpacityByte(opacity, false);
  const TFColorA white{255, 255, 255, a};
  const TFColorA colours[4] = {white, white, white, white};
  const TFloatRect whole{0, 0, float(size.cx), float(size.cy)};
  const TQuadStage stages[2] = {{maskTarget.get(), whole}, {contentTarget.get(), whole}};
  Screen->DRAWCOLOREDQUAD({0, 0, 0}, {float(size.cx), 0, 0}, {0, float(size.cy), 0}, colours,
                          stages);
  SETSHADER(nullptr);
  renderer->SETBLENDOPERATION(0);
  SharedPool->RETURNTARGET(maskTarget.Detach());

  // With targets stacked the clip belongs to the target, so it is restored after its matrices.
  const bool restoreClipAfter = Screen->GETRTCOUNT() > 1;
  if (!restoreClipAfter) Screen->RESTORECLIPSTATE(clip);
  RestoreMatricesForTarget();
  if (restoreClipAfter) Screen->RESTORECLIPSTATE(clip);
  SharedPool->RETURNTARGET(contentTarget.Detach());
}

namespace DrawManager3D2 {

void InitUnit() { ALLOCCOLORGRADETEXTURE = AllocGradeTexture; }

void DoneUnit() {
  if (ALLOCCOLORGRADETEXTURE == AllocGradeTexture) ALLOCCOLORGRADETEXTURE = nullptr;
}

}  // namespace DrawManager3D2

}  // namespace sp
