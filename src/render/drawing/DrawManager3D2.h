// The draw manager: the one implementation of the drawing interface. It owns the 3D screen of the
// form's draw device, compiles the drawer's fragment shaders, keeps the GPU textures of decoded
// images in a texture store in each image's tag list, and turns images, boxes, borders,
// rectangles and viewports into quads on the screen. Transitions go to the engine's GPU effecter
// and its filters, which it reaches through hooks; blurred and sharpened items go to their passes.
//
// Threads: drawing runs on the engine thread (DRAWITEM holds the drawing lock around a frame).
// INIT, CLOSE, DISPOSE, PRELOADIMAGE, UNLOADIMAGE and ALLOCYUV may run on the slide loader's
// thread too: they take the unit lock, D3DOBJECTSLOCK (Dev3DApp2), which also guards the texture
// stores, the tile pools, the list of video frames and the screen's object list wherever the
// engine reaches them. Video frames are written on the decoding threads (Draw3DVideo.h). The unit
// lock is taken after the drawing lock and never held across an upload. The hooks are set only
// during unit start-up and shut-down.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>

#include "base/containers/mvLists.h"
#include "base/core/Hooks.h"
#include "presentation/drawing/mvDrawManager2.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {

class TBitmapStore;
class TMultiTexture6;
class TTextureManager6;
class TBoxAntialiaser;
class TRenderTargetManager;
class TRenderTargetTexture;
class TEffController;
class TTransitionFilter;
class TTesFilter;
class TCustomColorGradeTexture;
class T3DYUV;

// The band beyond a slide's part of a cell that the effecter clears and repeats the slide's edges
// into: all that edge moves, filtering and expansion read outside the part.
inline constexpr int32_t CELLBAND = 32;

// The GPU side of transitions as the drawer drives it; the engine implements it.
class TCustomD3DEffecter : public TRefObject {
 public:
  // Draws what a cell of the transition shows.
  using TDrawProc = std::function<void()>;
  virtual void SETVIEWPORT(const TRect& rect) = 0;
  virtual void INITCELLS(bool flag) = 0;
  virtual void CLEARCELLS() = 0;
  // Renders through draw into the current cell buffer and repeats its right and bottom edges
  // outwards: up to 31 pixels when wide (for slides that move), else one (for bilinear sampling
  // up to the edge).
  virtual void DRAWTOBUFFER(const TDrawProc& draw, bool wide) = 0;
  virtual void SWAP() = 0;
  // The controller through which a filter draws what draw renders.
  virtual TEffController* GETEFFECTCONTROLLER(const TDrawProc& draw, bool expandEdges) = 0;
  // Drops every batch a tile opened and did not close: the filter raised half-way through.
  virtual void DISCARDBATCHES() = 0;
  // Cell 0 or 1 of the frame; nil for any other index or a cell not taken.
  virtual TCustomTexture* GETBUFFER(int32_t index) const = 0;
  // Ends a slide effect's frame keeping both cells, with what was rendered into them, on loan
  // for the next frame, where INITCELLS(true) takes them up again; INITCELLS(false) and
  // CLEARCELLS give them back. An effecter that cannot keep them gives them back at once.
  virtual void KEEPCELLS() { CLEARCELLS(); }
  // Both cells were kept and still hold what was rendered into them.
  virtual bool CELLSINTACT() const { return false; }
  // Renders through draw into target, a texture of the drawer's that outlives the frame: as a
  // cell (over the cells' transparent grey, its edge repeated one pixel out with expandEdges) or,
  // not as a cell, over transparent black into a premultiplied target, to be drawn as it stands
  // over what lies below. Answers the device rectangle it shows, whose top-left is the target's
  // texel (0, 0); empty when nothing was rendered (an effecter that cannot).
  virtual TRect RENDERKEPT(TCustomTexture* /*target*/, const TDrawProc& /*draw*/, bool /*cell*/,
                           bool /*expandEdges*/) {
    return {};
  }
  // The controller whose tiles sample cell, rendered by RENDERKEPT with its texel (0, 0) at the
  // device pixel origin, until the next GETEFFECTCONTROLLER or CLEARCELLS; nil when the
  // effecter cannot.
  virtual TEffController* KEPTCONTROLLER(TCustomTexture* /*cell*/, TPoint /*origin*/) {
    return nullptr;
  }
};

// What the drawer needs of the custom transition's filter beyond TTransitionFilter: the filter
// plays a small slide of its own (the effect item) whose pictures show the two slides, which the
// drawer renders into the effecter's cells. A filter of the role trSlideEffect implements it.
class TSlideEffectFace {
 public:
  // The two slides are rendered without their backgrounds.
  virtual bool GETTRANSPARENTBG() const = 0;
  // The item drawn as the transition; nil draws the outgoing slide.
  virtual TDrawItem* GETEFFECTITEM() const = 0;
  // Puts the effecter's cells into the tags of the effect item's pictures that show the slides;
  // REMOVEBUFFERSFROMIMAGETAGS takes every one out again. Both under D3DOBJECTSLOCK.
  virtual void PUSHBUFFERSINTOIMAGETAGS(TCustomD3DEffecter* effecter) = 0;
  virtual void REMOVEBUFFERSFROMIMAGETAGS() = 0;
  virtual void PRELOAD(TDeviceDrawer* drawer) = 0;
  // p: the phase as a fraction 0..1.
  virtual void SETPHASE(float p) = 0;
  // The outgoing and the incoming slide, for the effect item's background.
  virtual void SETBGPARAMS(TDrawItem* slide1, TDrawItem* slide2) = 0;

 protected:
  ~TSlideEffectFace() = default;
};

// (screen, shared render-target pool) → a new effecter the drawer owns. Empty until the engine
// starts; without it transitions show the outgoing slide.
using TAllocD3DEffecterProc = TCustomD3DEffecter* (*)(T3DScreen* screen,
                                                      TRenderTargetManager* pool);
extern THook<TAllocD3DEffecterProc> ALLOCD3DEFFECTER;

// One prepared texture of an image and the key of the parameters it was made for.
class TTextureWrapper : public TRefObject {
 public:
  TTextureWrapper(TMultiTexture6* texture, std::u16string key);
  // Owned.
  TMultiTexture6* Texture;
  std::u16string Key;

 protected:
  void DISPOSE() override;
};

// The textures of one picture for one drawer's tiles, kept in the tags of the picture's bitmap
// store: every image of the same file (a slide shown in several passes, or several slides that
// show the same photograph) draws with the same tiles. The images count as its uses.
class TTextureStore2 : public TRefObject {
 public:
  explicit TTextureStore2(TTextureManager6* manager = nullptr);
  // Under D3DOBJECTSLOCK.
  TMultiTexture6* FIND(const std::u16string& key);
  void ADD(TMultiTexture6* texture, const std::u16string& key);
  int32_t COUNT();

  // Whose tiles the textures are made of; identity only.
  TTextureManager6* Manager;
  // The images using the store. Under D3DOBJECTSLOCK.
  int32_t Uses = 0;

 protected:
  // Under D3DOBJECTSLOCK: the tiles go back to their pools from whichever thread frees the image.
  void DISPOSE() override;

 private:
  // Of TTextureWrapper, owned.
  TList* Wrappers;
};

// An image's use of its picture's texture store, kept in the image's tags: the last use takes the
// store out of the bitmap store's tags, which frees it with its textures.
class TTextureStoreUse : public TRefObject {
 public:
  // Holds a reference to both and counts one use.
  TTextureStoreUse(TTextureStore2* store, TBitmapStore* owner);
  TTextureStore2* Store;
  TBitmapStore* Owner;

 protected:
  // Under D3DOBJECTSLOCK, from whichever thread frees the image.
  void DISPOSE() override;
};

// "MultiTexID: " + level + ":" + columns + ":" + rows + ":" + premultiplied + ":" + animated.
std::u16string MULTITEXTUREKEY(const TBitmapExtParams& params);
// The store the image uses (through the use in its tags), or nil. Under D3DOBJECTSLOCK.
TTextureStore2* FINDTEXTURESTORE(TImage* image);

class T3DDrawer : public TDeviceDrawer {
 public:
  enum TShaderIndex : int32_t {
    SH_UNSHARP,
    SH_VIDEOMASK,
    SH_COLOR_GRADING,
    SH_COLOR_GRADE_LINEAR,
    SH_COLOR_GRADE_VIDEO,
    SH_COLOR_GRADE_DEINTER,
    SH_COLOR_GRADE_CHROMAKEY,
    SH_COLOR_GRADE_CHROMA_DEINTER,
    SH_PREMUL,
    SH_PREMUL2,
    SH_PREMUL3,
    SH_GAUSS_BLUR_H7,
    SH_GAUSS_BLUR_V7,
    SH_GAUSS_MIX,
    SH_COUNT
  };

  T3DDrawer();

  void BEGINDRAW() override;
  bool ENDDRAW() override;
  // When ENDDRAW last handed a frame to the window: ms on MONOTONICMS's clock, 0 before the
  // first. The drawing thread's.
  double LASTPRESENTED() const { return PresentedAt; }
  bool GETINITED() override;
  bool GETDRAWWITHCUSTEFFECT() override { return CustomEffectBackground; }
  void INIT(TDrawDevice* device) override;
  void CLOSE() override;
  void PRELOADIMAGE(TImage* image, const TBitmapExtParams& params) override;
  void UNLOADIMAGE(TImage* image) override;
  void SETVIRTUALRENDERSIZE(TSize size) override;
  void BUGFIXNVIDIAINVISIBLETRIANGLE() override;
  void CLEAR(TFColorA color, bool withDepth) override;
  void CLEAREX(TFColorA color, const TRect& rect) override;
  bool DRAWITEM(TDrawItem* item) override;
  void DRAWITEMSFILTERED(TDrawItem* first, TDrawItem* second, TFilterParams* params) override;
  // True when the slide the filter lays over the other one can be drawn straight with the
  // filter's alpha (answered) and give the pixels of the off-screen pass: a filter of one alpha
  // over the whole viewport, and a slide that shows one opaque, ungraded picture over all of
  // itself and nothing above it.
  bool CANDRAWSTRAIGHT(TTransitionFilter* filter, TDrawItem* item, uint8_t& alpha);
  // Makes the effecter and the off-screen cells of both kinds of transition, once, and leaves the
  // cells in their pools, so that no transition's first frame makes them. The drawing thread's.
  void PREPARETRANSITIONBUFFERS();
  // Renders the two slides of a custom transition that has not started into the effecter's
  // cells and keeps them, so that its first frame finds them rendered, unless a slide changes
  // before it; of any other transition, the pictures it will keep of its still slides. Shows
  // nothing; a call whose cells are already rendered does nothing. The drawing thread's,
  // outside a frame.
  void PREPARESLIDECELLS(TDrawItem* first, TDrawItem* second, TFilterParams* params);
  void DRAWIMAGE(TImage* image, T3DPoint pos, TFloatPoint center, T3DVector u, T3DVector v,
                 const TBitmapExtParams& params) override;
  void DRAWBOX(T3DPoint pos, TFloatPoint center, T3DVector u, T3DVector v,
               const TBoxExtParams& params) override;
  void DRAWBORDERBOXES(T3DPoint pos, TFloatPoint center, TFloatSize border, TFloatSize size,
                       TFColorA color, float opacity, bool antialias) override;
  // Under the unit lock: the slide loader makes frames while the engine draws. The list holds a
  // reference on each frame; frames only the list still holds are freed on the next call.
  TYUVImage* ALLOCYUV(int32_t width, int32_t height, bool rgb) override;
  void DRAWVIDEOOBJECT(TYUVImage* frame, T3DPoint pos, TFloatPoint center, T3DVector u, T3DVector v,
                       const TVideoDrawParams& params) override;
  void DRAWRECT(TFloatPoint p1, TFloatPoint p2, TFColorA color) override;
  void DRAWVIEWPORT(TDrawItem* content, TDrawItem* mask, TImage* image, double opacity) override;
  // Without full shader support both do nothing and the item draws unsharpened.
  void STARTUNSHARPING() override;
  void ENDUNSHARPING(float amount) override;
  bool GETBUFFER(TSysBitmap* bitmap) override;
  void SETEDITORPARAMS(const TFloatRect& rect, TFloatSize slideSize, T3DPoint camera,
                       bool resetClip) override;

  // The screen's view of shader support: the engine's answer, and the shader compiled.
  bool CANUSESHADER();
  // Nil pops the stack and selects the new top (or none); any other shader is pushed.
  void SETSHADER(TShader* shader);
  // The virtual width over the viewport's width; 1 without either.
  double WIDTHFORBLUR();
  // The texture an image is drawn with, made and stored on first use. The pointer is borrowed:
  // only the thread that may unload the image can keep using it.
  TMultiTexture6* GETIMAGETEXTURE(TImage* image, const TBitmapExtParams& params);
  // The same texture with a reference of the caller's, safe while another thread unloads.
  TRef<TMultiTexture6> HeldImageTexture(TImage* image, const TBitmapExtParams& params);

  // The frames listed by ALLOCYUV.
  int32_t YUVIMAGECOUNT();
  // The video shader of a chroma-key flag and deinterlace mode; -1 (after the assertion) for a
  // mode outside 0 to 2.
  static int32_t VIDEOSHADERFOR(bool chromaKey, int32_t field);
  // Grows the blur bounds by the screen corners of the quad origin, +X, +Y, +X+Y.
  void UPDATEBLURAROUNDBOX(T3DPoint origin, T3DVector vx, T3DVector vy);
  void UPDATEBLURAROUNDBOX2(const T3DPoint (&corners)[4]);
  // Empties the blur bounds; a blur pass does so before it draws its item.
  void RESETBLURBOUNDS();
  // Screen pixels; empty when nothing was drawn since the reset.
  TRect BLURBOUNDS() const;
  // The point on the screen, scaled from the editor rectangle to the slide size.
  TFloatPoint PROJECTPOINT(T3DPoint point) const;
  bool BLURINPROGRESS() const { return BlurInProgress; }

  // False sends every masked transition through the off-screen pass, for comparisons.
  bool StraightTransitions = true;
  // False draws every slide of a transition live each frame, for comparisons; true renders a
  // slide that stands still through the rest of the transition (ITEMSTILLFOR) once and composes
  // its kept picture every frame.
  bool StillTransitions = true;
  // The slides the running transition keeps as pictures (0 to 2); none once it ended.
  int32_t KEPTSTILLS() const;
  // Whether the item is one of them.
  bool KEEPS(const TDrawItem* item) const;
  // The textures of ended transitions waiting for the next one's pictures (0 to 2), and how many
  // textures were made for kept pictures since the drawer was made.
  int32_t SPARESTILLS() const;
  int64_t STILLTEXTURESMADE() const { return StillTexturesMade; }
  // How many times a slide was rendered into a kept picture, since the drawer was made.
  int64_t KEPTRENDERS() const { return KeptRenders; }

  T3DScreen* SCREEN() const { return Screen; }
  TShader* SHADER(TShaderIndex index) const { return Shaders[index]; }
  TTextureManager6* TEXTUREMANAGER() const { return TextureManager; }
  TRenderTargetManager* SHAREDPOOL() const { return SharedPool; }
  TRenderTargetManager* HALFPOOL() const { return HalfPool; }
  // The premultiplied pools of the blur and unsharp passes (nil before the first pass).
  TRenderTargetManager* PASSPOOL() const { return PassPool; }
  TRenderTargetManager* HALFPASSPOOL() const { return HalfPassPool; }
  TCustomD3DEffecter* EFFECTER() const { return Effecter; }
  TSize VIRTUALSIZE() const { return VirtualSize; }
  int32_t CONTENTNESTING() const { return ContentNesting; }
  int32_t MASKNESTING() const { return MaskNesting; }

 protected:
  void DISPOSE() override;
  // Draws the item blurred by radius (screen pixels of the virtual size) at half resolution.
  virtual void MAKE_BLUR_LEVELS(TDrawItem* item, double radius);
  // One separable pass from source into destination, or onto the current target at (x, y) at
  // double scale when destination is nil.
  void GAUSSBLURPASS(TRenderTargetTexture* source, TRenderTargetTexture* destination, int32_t x,
                     int32_t y, double fraction, bool vertical, int32_t step);
  // The small-radius mix of the sharp and the half-size picture, drawn at (x, y).
  void GAUSSBLURMIX(int32_t x, int32_t y, double fraction);
  void APPLYUNSHARP(float amount);
  // True while more than one render target is stacked: the clip belongs to the target, so it
  // is restored after the target's matrices.
  bool RESTORECLIPAFTER() const;
  void CREATEBUFFERSIFNEEDED();
  // The effecter's controller drawing item.
  TEffController* GETEFFCONTROLLER(TDrawItem* item, bool expandEdges);

 private:
  // The engine's effecter, made on first need; false when it already existed or cannot be made.
  bool MakeEffecter();
  bool InFrameOnThisThread() const;
  TMultiTexture6* ImageTexture(TImage* image, const TBitmapExtParams& params, bool addRef);
  // The store the image uses, else the one its picture has for this drawer (nil when none).
  // With use the image becomes one of the store's uses, the store made when there is none yet.
  // Under D3DOBJECTSLOCK.
  TTextureStore2* SharedTextureStore(TImage* image, bool use);
  void DrawGradedQuad(TMultiTexture6* texture, T3DPoint pos, TFloatPoint point, T3DVector vx,
                      T3DVector vy, const TFloatRect& src, const TColorGradeParams& grade);
  void DrawTextureDirectly(TCustomTexture* texture, T3DPoint pos, TFloatPoint center, T3DVector u,
                           T3DVector v, const TBitmapExtParams& params);
  void RestoreMatricesForTarget();
  void DrawFilteredWith(TTransitionFilter* filter, TDrawItem* first, TDrawItem* second);
  void DrawSlideEffect(TTransitionFilter* filter, TSlideEffectFace* face, TDrawItem* first,
                       TDrawItem* second);
  // The transition's filter: the one the incoming slide's loader made, else made now.
  TTransitionFilter* FilterOf(TTesFilter* tes, TDrawItem* first, TDrawItem* second);
  // Renders both slides into the effecter's cells: what a slide effect's pictures show.
  void RenderSlideCells(TDrawItem* first, TDrawItem* second);
  // The cells rendered ahead by PREPARESLIDECELLS, inside its frame.
  void RenderCellsAhead(TDrawItem* first, TDrawItem* second, TFilterParams* params);
  // Gives the slide effect's kept cells back and forgets what they held.
  void DropSlideCells();
  // The pictures the transition's first frame will keep of its still slides, inside the frame
  // of PREPARESLIDECELLS.
  void RenderStillsAhead(TTransitionFilter* filter, TDrawItem* first, TDrawItem* second);
  // A slide of the running transition that stands still, as the picture kept for it: rendered
  // now when it is not yet, or changed since (as a cell for the filter's tiles, or as a picture
  // drawn as it stands); nil draws the slide live. remaining: ms left of the transition.
  struct TKeptStill;
  TKeptStill* KeptStill(TTransitionFilter* filter, TDrawItem* item, bool cell, double remaining);
  // Draws a kept picture where its slide would draw itself.
  void DrawKeptPicture(const TKeptStill& kept);
  // Lets the kept pictures go: their transition ended, or another began. Their textures wait
  // as spares for the next transition's pictures.
  void DropStills();
  // Keeps a kept picture's texture for reuse, in a free spare place or in place of the first.
  void SpareStill(TRenderTargetTexture*& texture);
  // A spare texture of the size and kind asked for, or a new one.
  TRenderTargetTexture* StillTexture(TSize size, bool premultiplied, bool exact);
  // Frees the spares that no transition took up in time, or all of them.
  void FreeSpareStills(bool all);
  // Releases and frees every listed frame, outside the unit lock.
  void ReleaseVideoImages();
  // The plain video conversion table, made on first use.
  TCustomColorGradeTexture* VideoIdentityTable();
  // A video frame by its kind, under the frame's monitor: three planes converted by a video
  // shader, the grey picture of a GPU without shaders, or a 32-bit picture (colour graded when
  // asked).
  struct TVideoQuad;
  void DrawYuvFrame(T3DYUV* yuv, const TVideoQuad& quad, const TVideoDrawParams& params);
  void DrawGreyFrame(T3DYUV* yuv, const TVideoQuad& quad);
  void DrawRgbaFrame(T3DYUV* yuv, const TVideoQuad& quad, const TVideoDrawParams& params);
  void DrawVideoStages(const TVideoQuad& quad, std::span<const TQuadStage> stages,
                       bool antialias);
  // Makes the passes' pools and sizes them to the viewport and its half.
  void SizePassPools();
  // Restores the clip state and the current target's matrices in the order the target needs.
  void RestoreClipAndMatrices(const TClipStateInfo& clip);

  T3DScreen* Screen;
  TRenderTargetManager* SharedPool = nullptr;
  TRenderTargetManager* HalfPool = nullptr;
  // The blur and unsharp passes draw their item off screen and put it back over what is there,
  // so their targets keep its coverage as premultiplied alpha; the shared pools' targets have
  // none. Made and sized by SizePassPools.
  TRenderTargetManager* PassPool = nullptr;
  TRenderTargetManager* HalfPassPool = nullptr;
  TTextureManager6* TextureManager = nullptr;
  TBoxAntialiaser* Antialiaser = nullptr;
  // Of the video images made by ALLOCYUV, each with a reference held. Under the unit lock.
  TList* YUVImages;
  TCustomColorGradeTexture* VideoIdentity = nullptr;
  TSize VirtualSize;
  TCustomD3DEffecter* Effecter = nullptr;
  TRect EffecterViewport;
  // What the slide effect's kept cells hold: the slides are rendered again only when one of
  // them or the way they are drawn changed. Identities only, never dereferenced; empty while
  // no cells are kept.
  struct TSlideCellsKey {
    const TDrawItem* First = nullptr;
    const TDrawItem* Second = nullptr;
    const TTransitionFilter* Filter = nullptr;
    bool Transparent = false;
    TRect Viewport;
    float OffsetX = 0, OffsetY = 0;
    bool operator==(const TSlideCellsKey&) const = default;
  };
  TSlideCellsKey SlideCells;
  // A frame drew the slide effect: its cells stay kept until a frame draws none.
  bool SlideEffectDrawn = false;
  struct TKeptStill {
    // Identity only, never dereferenced outside the frame that renders it.
    TDrawItem* Item = nullptr;
    bool Cell = false;
    // Owned; made at the viewport's size when the slide is first kept.
    TRenderTargetTexture* Texture = nullptr;
    // The texture's loss count when rendered: a device change empties it.
    uint32_t Losses = 0;
    // The device rectangle the picture shows; empty until rendered.
    TRect Rect;
  };
  TKeptStill Stills[2];
  // Textures of ended transitions, reused by the next one: the driver may keep a deleted
  // texture's memory until a later draw, so a new pair each transition would hold three.
  TRenderTargetTexture* SpareStills[2] = {};
  double SparesSince = 0;
  int64_t StillTexturesMade = 0;
  // The transition the kept pictures belong to and the way its slides were drawn into them.
  struct TStillsKey {
    const TTransitionFilter* Filter = nullptr;
    TRect Viewport;
    float OffsetX = 0, OffsetY = 0;
    bool operator==(const TStillsKey&) const = default;
  };
  TStillsKey StillsKey;
  // A frame used the kept pictures: they stay until a frame draws no transition.
  bool StillsUsed = false;
  int64_t KeptRenders = 0;
  TDrawItem* EffecterItem = nullptr;
  bool BlurInProgress = false;
  // Where the item of the running blur pass drew, in screen pixels; the pass's state.
  TRect BlurBounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  // Lent from the shared pool while an unsharp pass runs; nil when the pass does nothing.
  TRenderTargetTexture* UnsharpTarget = nullptr;
  TClipStateInfo UnsharpClip;
  // The sharp and the half-size target of the running blur, for the small-radius mix.
  TRenderTargetTexture** BlurSources = nullptr;
  bool UnsharpInProgress = false;
  int32_t ContentNesting = 0;
  int32_t MaskNesting = 0;
  bool CustomEffectBackground = false;
  // Multiplies the opacity of the pictures drawn while a slide is drawn straight through its
  // transition; 255 otherwise.
  uint8_t StraightAlpha = 255;
  TShader* Shaders[SH_COUNT] = {};
  // Of TShader, not owning.
  TList* ShaderStack;
  // The thread between BEGINDRAW and ENDDRAW; blur routing applies to the items of its frame.
  std::atomic<std::thread::id> FrameThread{};
  double PresentedAt = 0;
};

namespace DrawManager3D2 {
// Installs the colour-grade texture hook of the slide layer.
void InitUnit();
void DoneUnit();
}  // namespace DrawManager3D2

}  // namespace sp
