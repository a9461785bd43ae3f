// The abstract drawing interface: the drawable node TDrawItem from which every show object and the
// frame's root item derive, the drawer TDeviceDrawer through which they draw, the image and box
// parameter records with their defaults, and the one lock that serialises drawing. The drawer's
// implementation lives in the rendering layer; show objects never talk to the 3D layer themselves.
//
// Threads: drawing runs on the engine thread. DRAWITEM takes the process-wide drawing lock on
// every call, so a draw from another thread waits for the engine's frame to end; every other
// operation is called only by the thread that draws and takes no lock.
#pragma once

#include <cstdint>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/math/FloatGeometry.h"
#include "imaging/images/ImageDrawer.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

class TImage;
class TSysBitmap;
class TDeviceDrawer;
// Only named here: the 3D device, the video frame image (drawing/YUVImage.h) and the colour-grade
// holder of a key frame.
class TDrawDevice;
class TYUVImage;
class TColorGradeWrapper;

// A drawable node. Descendants set the flags when something changes and clear them after a frame.
class TDrawItem : public TRefObject {
 public:
  // A drawing parameter changed (image name, colours, filtering, border, animation, font, ...).
  bool ParamsModified = false;
  // The coordinates, the visibility or the pressed state changed.
  bool CoordsModified = false;

  virtual bool GETMODIFIED();
  // The blur radius the item wants applied to it.
  virtual float GETBLUR();
  // Called once after a complete frame was drawn.
  virtual void PERFORMENDDRAW(TDeviceDrawer* drawer);
  virtual void DRAWTO(TDeviceDrawer* drawer) = 0;
};

// The base of the parameter objects of filtered (transition) drawing.
class TFilterParams : public TRefObject {};

struct TColorGradeParams {
  // The fraction between the two key frames.
  float Blend = 0;
  // Not owned: the holders of the current and of the next key frame.
  TColorGradeWrapper* GradeA = nullptr;
  TColorGradeWrapper* GradeB = nullptr;
  // 0 none, 1 a three-dimensional lookup, 2 a lookup of each channel on its own.
  uint8_t Kind = 0;
};

// How one image is drawn.
struct TBitmapExtParams {
  bool Antialias = false;
  bool Premultiplied = false;
  // Percent.
  float Opacity = 100.0f;
  uint8_t Filtering = 2;
  // In pixels of the full-size image; empty means the whole image.
  TFloatRect SrcRect{};
  bool UseColor = false;
  TFColor Color = CL_WHITE;
  // Mip level drawn: level n is 2^n times smaller.
  int32_t Level = 0;
  // Screen pixels the whole picture needs at most (the largest any key frame shows it, with the
  // margin the level was chosen with): the drawer may keep the level no larger. Empty: as it is.
  TSize FitSize{};
  float LodBias = 0.0f;
  // A sprite sheet of Columns × Rows cells.
  bool Animated = false;
  int32_t Columns = 1;
  int32_t Rows = 1;
  TFColorA BorderColor = CLA_WHITE;
  TColorGradeParams ColorGrade{};
};

// How one filled box is drawn.
struct TBoxExtParams {
  bool EdgeAntialias[4] = {false, false, false, false};
  // 0..3 diagonal gradients, 4..7 linear gradients, 8 solid Color1.
  uint8_t Style = 8;
  TFColorA Color1 = CLA_BLACK;
  TFColorA Color2 = CLA_BLACK;
  float ScaleU = 1.0f;
  float ScaleV = 1.0f;
  // Percent; a box at 0 or below is not drawn.
  float Opacity = 100.0f;
};

// How one video frame is drawn; the video object fills it for every frame.
struct TVideoDrawParams {
  // Percent.
  float Opacity = 100.0f;
  bool Antialias = false;
  // 0 the whole frame, 1 the first field, 2 the second field.
  uint8_t Field = 0;
  // In luma pixels; empty means the whole frame.
  TFloatRect SrcRect{};
  bool ChromaKey = false;
  // Components 1 and 2 are compared with the U and V planes.
  float KeyColor[3] = {0, 0, 0};
  float KeyTolerance = 0;
  // Kind applies to RGB frames; YUV frames always go through the video grade tables.
  TColorGradeParams ColorGrade{};
};

inline const TBitmapExtParams DEFBITMAPEXTPARAMS{};
inline const TBoxExtParams DEFBOXEXTPARAMS{};

// The drawer. Geometry arguments place a parallelogram in slide space: Pos is where the point
// Center (in fractions of the edge vectors u and v; for images in picture pixels) lies; the
// implementation adds DrawOffset to Pos. It also serves the imaging library's shadows as their
// image drawer.
class TDeviceDrawer : public TRefObject, public TImageDrawer {
 public:
  bool HasDrawOffset = false;
  TFlatVector DrawOffset{};
  // Depth of DRAWITEM calls; 0 outside any draw. Changed only under the drawing lock.
  int32_t DrawNesting = 0;
  // Set only by SETEDITORPARAMS; zero in the player, where DeviceRect stands in for them.
  TFloatRect EditorRect{};
  TFloatSize EditorSlideSize{};
  // Written by the implementation when it makes its buffers.
  TRect DeviceRect{};
  // All zero means the whole device.
  TRect Viewport{};
  // Written by the implementation at the start of each frame.
  TRect CurrentViewport{};
  T3DPoint Camera{};
  bool VirtualRenderSizeSet = false;
  // Set by the engine while it draws a frame for a snapshot.
  bool SnapshotMode = false;
  // Set while drawing what is not shown (a frame drawn ahead, unseen, or a transition's cells
  // rendered ahead): the drawing ends without presenting.
  bool DrawUnshown = false;
  // Whether the frame drawn now goes to the window when it ends; a frame that does not is drawn
  // for its time, not for the moment it is drawn.
  bool PRESENTSFRAME() const { return !SnapshotMode && !DrawUnshown; }

  virtual void BEGINDRAW() = 0;
  virtual bool ENDDRAW() = 0;
  virtual bool GETINITED() = 0;
  virtual void SETVIEWPORT(const TRect& rect);
  virtual bool GETDRAWWITHCUSTEFFECT();
  virtual void INIT(TDrawDevice* device) = 0;
  virtual void CLOSE() = 0;
  virtual void PRELOADIMAGE(TImage* image, const TBitmapExtParams& params) = 0;
  void UNLOADIMAGE(TImage* image) override = 0;
  virtual void SETVIRTUALRENDERSIZE(TSize size) = 0;
  virtual void BUGFIXNVIDIAINVISIBLETRIANGLE() = 0;
  virtual void CLEAR(TFColorA color, bool withDepth) = 0;
  virtual void CLEAREX(TFColorA color, const TRect& rect) = 0;
  virtual void SETDRAWOFFSET(TFlatVector offset);
  // Draws the item as a frame of its own (outermost call) or as part of the frame being drawn.
  // Returns ENDDRAW's result when outermost, whether the item was drawn when nested.
  virtual bool DRAWITEM(TDrawItem* item);
  virtual void DRAWITEMSFILTERED(TDrawItem* first, TDrawItem* second, TFilterParams* params) = 0;
  // Pictures are placed by their own pixels: Center is a point of the full-size picture in its
  // pixels and u, v span one such pixel, whatever Level the texture is drawn from.
  virtual void DRAWIMAGE(TImage* image, T3DPoint pos, TFloatPoint center, T3DVector u, T3DVector v,
                         const TBitmapExtParams& params) = 0;
  virtual void DRAWBOX(T3DPoint pos, TFloatPoint center, T3DVector u, T3DVector v,
                       const TBoxExtParams& params) = 0;
  // Nothing is drawn unless both border widths are above 0.
  virtual void DRAWBORDERBOXES(T3DPoint pos, TFloatPoint center, TFloatSize border, TFloatSize size,
                               TFColorA color, float opacity, bool antialias) = 0;
  virtual TYUVImage* ALLOCYUV(int32_t width, int32_t height, bool rgb) = 0;
  virtual void DRAWVIDEOOBJECT(TYUVImage* frame, T3DPoint pos, TFloatPoint center, T3DVector u,
                               T3DVector v, const TVideoDrawParams& params) = 0;
  virtual void DRAWRECT(TFloatPoint p1, TFloatPoint p2, TFColorA color) = 0;
  virtual void DRAWVIEWPORT(TDrawItem* content, TDrawItem* mask, TImage* image, double opacity) = 0;
  virtual void STARTUNSHARPING() = 0;
  virtual void ENDUNSHARPING(float amount) = 0;
  virtual bool GETBUFFER(TSysBitmap* bitmap) = 0;
  // The current frame as a PF_BGR8 image the caller owns; nil when it cannot be read.
  virtual TImage* GETIMAGE();
  virtual void SETEDITORPARAMS(const TFloatRect& rect, TFloatSize slideSize, T3DPoint camera,
                               bool resetClip);

  // Viewport, or DeviceRect when Viewport is empty.
  TRect GETVIEWPORT() const;
  TFloatRect GETEDITORRECT() const;
  TFloatSize GETEDITORSLIDESIZE() const;
  // Covers everything outside the viewport (and a pixel around the device) with an opaque colour.
  void DRAWHIDER(TFColor color);
  // A flat parallelogram with corners p0, p1, p2 and p1 + p2 - p0.
  void DRAWPARALLBOX(TFloatPoint p0, TFloatPoint p1, TFloatPoint p2, TFColorA color);

  // The shadows' image calls, mapped onto the default image parameters.
  void DRAWIMAGE(const TImageDrawParams& params, T3DPoint origin, T3DVector axisX, T3DVector axisY,
                 TFloatPoint texScale, TImage* image) final;
  void PRELOADIMAGE(TImage* image) final;

 private:
  bool DrawFrame(TDrawItem* item);
};

// a's shape shrunk to fit into b, never enlarged; a side of either that is not positive gives
// the zero size.
TSize MINSIZEKEEPASPECT(TSize a, TSize b);
// a's shape scaled to fill b in one direction (it may enlarge); the same rule for empty sizes.
TSize FITSIZEKEEPASPECT(TSize a, TSize b);

namespace mvDrawManager2 {
void InitUnit();
void DoneUnit();
}  // namespace mvDrawManager2

}  // namespace sp
