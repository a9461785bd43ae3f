// A drawer that records every operation with its parameters in call order, for tests of show
// objects and of everything that draws through the drawing interface. Header-only: only suites
// that link the presentation library include it.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/images/mvImage.h"
#include "presentation/drawing/mvDrawManager2.h"

namespace sp::test {

// Stands in for a real drawer: each drawing override packs its arguments into a TDrawCall, appends
// it to Calls and paints nothing. The overrides start from Call, or from Placed when the operation
// has a position, and end in Record, the one place that stamps the nesting, stores the call and
// raises a requested failure. Tests set the public answer fields and FailNext beforehand, run the
// code that draws, then read Calls directly or through Find, FindImage and Kinds. Calls is not
// emptied here, so a test that reuses a drawer clears it between steps.
enum class TDrawCallKind {
  BeginDraw,
  EndDraw,
  Init,
  Close,
  Preload,
  Unload,
  SetVirtualRenderSize,
  BugFix,
  Clear,
  ClearEx,
  Filtered,
  Image,
  Box,
  BorderBoxes,
  AllocYUV,
  Video,
  Rect,
  Viewport,
  StartUnsharping,
  EndUnsharping,
  GetBuffer,
};

// One recorded call; only the fields of its kind are filled.
struct TDrawCall {
  TDrawCallKind Kind{};
  // Kept as the bare pointer passed in, with no ownership: good for comparing identity, but not to
  // be followed once the image may be gone. ImageName is the part that outlives it.
  TImage* Image = nullptr;
  std::u16string ImageName;
  T3DPoint Pos{};
  TFloatPoint Center{};
  T3DVector U{};
  T3DVector V{};
  TBitmapExtParams ImageParams{};
  TBoxExtParams BoxParams{};
  TFloatSize Border{};
  TFloatSize Size{};
  TFColorA Color{};
  // Shared by several kinds: the opacity of BorderBoxes and Viewport, and the amount of
  // EndUnsharping.
  float Opacity = 0;
  // Its meaning depends on Kind: withDepth for Clear, antialias for BorderBoxes, rgb for AllocYUV.
  bool Flag = false;
  TRect Rect{};
  TFloatPoint P1{};
  TFloatPoint P2{};
  // First and Second hold the two items of Filtered in argument order; for Viewport they are the
  // content and the mask.
  TDrawItem* First = nullptr;
  TDrawItem* Second = nullptr;
  TYUVImage* Frame = nullptr;
  TVideoDrawParams VideoParams{};
  // Whole-number sizes, from SetVirtualRenderSize and AllocYUV; the fractional size of BorderBoxes
  // goes to Size instead.
  TSize Extent{};
  // DrawNesting when the call came: 1 inside an outermost frame.
  int32_t Nesting = 0;
};

class TRecordingDrawer : public TDeviceDrawer {
 public:
  std::vector<TDrawCall> Calls;
  // What GETINITED answers.
  bool Inited = true;
  // What ENDDRAW answers.
  bool EndDrawResult = true;
  // The kind whose next call raises std::runtime_error (after being recorded); cleared then.
  bool FailArmed = false;
  // The zero value is BeginDraw, a real kind, so FailArmed is needed to tell whether a failure is
  // waiting.
  TDrawCallKind FailOn{};
  // Filled into the bitmap by GETBUFFER when set; false otherwise.
  bool BufferAvailable = false;

  // Holds one request at a time: a second call before the first has fired replaces its kind.
  void FailNext(TDrawCallKind kind) {
    FailArmed = true;
    FailOn = kind;
  }

  void BEGINDRAW() override { Record(Call(TDrawCallKind::BeginDraw)); }
  bool ENDDRAW() override {
    Record(Call(TDrawCallKind::EndDraw));
    return EndDrawResult;
  }
  // Not recorded, so it leaves no trace in Calls and cannot be made to fail. INIT and CLOSE do not
  // change Inited; the test sets it.
  bool GETINITED() override { return Inited; }
  void INIT(TDrawDevice*) override { Record(Call(TDrawCallKind::Init)); }
  void CLOSE() override { Record(Call(TDrawCallKind::Close)); }
  using TDeviceDrawer::PRELOADIMAGE;
  void PRELOADIMAGE(TImage* image, const TBitmapExtParams& params) override {
    TDrawCall c = Call(TDrawCallKind::Preload);
    c.Image = image;
    c.ImageName = NameOf(image);
    c.ImageParams = params;
    Record(c);
  }
  void UNLOADIMAGE(TImage* image) override {
    TDrawCall c = Call(TDrawCallKind::Unload);
    c.Image = image;
    c.ImageName = NameOf(image);
    Record(c);
  }
  void SETVIRTUALRENDERSIZE(TSize size) override {
    TDrawCall c = Call(TDrawCallKind::SetVirtualRenderSize);
    c.Extent = size;
    Record(c);
  }
  void BUGFIXNVIDIAINVISIBLETRIANGLE() override { Record(Call(TDrawCallKind::BugFix)); }
  void CLEAR(TFColorA color, bool withDepth) override {
    TDrawCall c = Call(TDrawCallKind::Clear);
    c.Color = color;
    c.Flag = withDepth;
    Record(c);
  }
  void CLEAREX(TFColorA color, const TRect& rect) override {
    TDrawCall c = Call(TDrawCallKind::ClearEx);
    c.Color = color;
    c.Rect = rect;
    Record(c);
  }
  // The filter parameters are not kept, so a test can check only which items were passed.
  void DRAWITEMSFILTERED(TDrawItem* first, TDrawItem* second, TFilterParams*) override {
    TDrawCall c = Call(TDrawCallKind::Filtered);
    c.First = first;
    c.Second = second;
    Record(c);
  }
  using TDeviceDrawer::DRAWIMAGE;
  void DRAWIMAGE(TImage* image, T3DPoint pos, TFloatPoint center, T3DVector u, T3DVector v,
                 const TBitmapExtParams& params) override {
    TDrawCall c = Placed(TDrawCallKind::Image, pos, center, u, v);
    c.Image = image;
    c.ImageName = NameOf(image);
    c.ImageParams = params;
    Record(c);
  }
  void DRAWBOX(T3DPoint pos, TFloatPoint center, T3DVector u, T3DVector v,
               const TBoxExtParams& params) override {
    TDrawCall c = Placed(TDrawCallKind::Box, pos, center, u, v);
    c.BoxParams = params;
    Record(c);
  }
  void DRAWBORDERBOXES(T3DPoint pos, TFloatPoint center, TFloatSize border, TFloatSize size,
                       TFColorA color, float opacity, bool antialias) override {
    TDrawCall c = Placed(TDrawCallKind::BorderBoxes, pos, center, {}, {});
    c.Border = border;
    c.Size = size;
    c.Color = color;
    c.Opacity = opacity;
    c.Flag = antialias;
    Record(c);
  }
  // No frame image exists without the rendering layer: the call is recorded and answers what
  // YUVMaker makes (nil without one).
  std::function<TYUVImage*(int32_t width, int32_t height, bool rgb)> YUVMaker;
  TYUVImage* ALLOCYUV(int32_t width, int32_t height, bool rgb) override {
    TDrawCall c = Call(TDrawCallKind::AllocYUV);
    c.Flag = rgb;
    c.Extent = {width, height};
    // Recorded before YUVMaker runs, so a requested failure leaves the maker uncalled.
    Record(c);
    return YUVMaker ? YUVMaker(width, height, rgb) : nullptr;
  }
  void DRAWVIDEOOBJECT(TYUVImage* frame, T3DPoint pos, TFloatPoint center, T3DVector u, T3DVector v,
                       const TVideoDrawParams& params) override {
    TDrawCall c = Placed(TDrawCallKind::Video, pos, center, u, v);
    c.Frame = frame;
    c.VideoParams = params;
    Record(c);
  }
  void DRAWRECT(TFloatPoint p1, TFloatPoint p2, TFColorA color) override {
    TDrawCall c = Call(TDrawCallKind::Rect);
    c.Color = color;
    c.P1 = p1;
    c.P2 = p2;
    Record(c);
  }
  void DRAWVIEWPORT(TDrawItem* content, TDrawItem* mask, TImage* image, double opacity) override {
    TDrawCall c = Call(TDrawCallKind::Viewport);
    c.Image = image;
    c.ImageName = NameOf(image);
    // Narrowed to float: 0.5 compares equal afterwards, but 0.1 must be compared with 0.1f or a
    // tolerance.
    c.Opacity = static_cast<float>(opacity);
    c.First = content;
    c.Second = mask;
    Record(c);
  }
  void STARTUNSHARPING() override { Record(Call(TDrawCallKind::StartUnsharping)); }
  void ENDUNSHARPING(float amount) override {
    TDrawCall c = Call(TDrawCallKind::EndUnsharping);
    c.Opacity = amount;
    Record(c);
  }
  bool GETBUFFER(TSysBitmap*) override {
    Record(Call(TDrawCallKind::GetBuffer));
    return BufferAvailable;
  }

  // The calls of one kind, in order.
  std::vector<TDrawCall> Find(TDrawCallKind kind) const {
    // Returns copies, so the result stays valid, and does not grow, when more calls are recorded.
    std::vector<TDrawCall> found;
    for (const TDrawCall& call : Calls)
      if (call.Kind == kind) found.push_back(call);
    return found;
  }
  // The calls of one kind that name the image.
  std::vector<TDrawCall> FindImage(TDrawCallKind kind, const std::u16string& name) const {
    std::vector<TDrawCall> found;
    // An empty name also matches calls recorded with a null image, since NameOf gives those an
    // empty string.
    for (const TDrawCall& call : Find(kind))
      if (call.ImageName == name) found.push_back(call);
    return found;
  }
  std::vector<TDrawCallKind> Kinds() const {
    std::vector<TDrawCallKind> kinds;
    for (const TDrawCall& call : Calls) kinds.push_back(call.Kind);
    return kinds;
  }

 private:
  static TDrawCall Call(TDrawCallKind kind) {
    TDrawCall call;
    call.Kind = kind;
    return call;
  }
  static TDrawCall Placed(TDrawCallKind kind, T3DPoint pos, TFloatPoint center, T3DVector u,
                          T3DVector v) {
    TDrawCall call = Call(kind);
    call.Pos = pos;
    call.Center = center;
    call.U = u;
    call.V = v;
    return call;
  }
  static std::u16string NameOf(TImage* image) {
    return image ? image->Params.Name : std::u16string();
  }
  void Record(TDrawCall call) {
    call.Nesting = DrawNesting;
    // Stored before the throw, so the failing call is the last entry in Calls.
    Calls.push_back(call);
    if (FailArmed && FailOn == call.Kind) {
      // Disarmed before throwing, so the failure comes once. After FailNext(Box), a DRAWRECT
      // passes, the first DRAWBOX throws and the second is recorded normally.
      FailArmed = false;
      throw std::runtime_error("recording drawer: failure on request");
    }
  }
};

}  // namespace sp::test
