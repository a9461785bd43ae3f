#include "render/drawing/Draw3DVideo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#include "base/core/AssertHook.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/grading/ColorGradeGenerator.h"

namespace sp {

namespace {

using TUnitLock = std::lock_guard<std::recursive_mutex>;

// Holds a monitor for a scope.
class TMonitorHold {
 public:
  explicit TMonitorHold(TMonitor* monitor) : Monitor(monitor) { Monitor->LOCK(); }
  ~TMonitorHold() { Monitor->UNLOCK(); }
  TMonitorHold(const TMonitorHold&) = delete;
  TMonitorHold& operator=(const TMonitorHold&) = delete;

 private:
  TMonitor* Monitor;
};

bool ValidPlane(int32_t plane) { return plane >= 0 && plane < 5; }

// A video quad is antialiased on all four edges.
constexpr int32_t kVideoEdges = AAE_LEFT | AAE_TOP | AAE_RIGHT | AAE_BOTTOM;

// The columns a plane's upload covers. Whole rows go up as one block copy, which outruns a copy
// a row while the unused columns are few; otherwise only the picture and its margin go up.
int32_t UploadWidth(T3DTexture* texture, int32_t used) {
  T3DSurface* level = texture->GETSURFACE(0);
  const int32_t backing = level ? level->GETSIZE().cx : 0;
  return backing > used && (backing - used) * 8 <= backing ? backing : used;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Plane textures

TYUVPlaneTexture::TYUVPlaneTexture(T3DScreen* screen, T3DYUV* owner, TTextureType type, TSize size)
    : TCustomTexture(screen), Owner(owner) {
  SETTEXTURETYPE(type);
  SETSIZE(size);
}

void TYUVPlaneTexture::CLEAR3DOBJECTS() {
  const bool had = GPUTEXTURE() != nullptr;
  TCustomTexture::CLEAR3DOBJECTS();
  // The new GPU object starts empty: the frame must be decoded again.
  if (had && Owner) Owner->MARKINVALID();
}

// ---------------------------------------------------------------------------------------------
// Frames

T3DYUV::T3DYUV(T3DDrawer* drawer, int32_t width, int32_t height, bool rgb)
    : TYUVImage(width, height), Drawer(drawer) {
  RGBA = rgb;
}

void T3DYUV::MAKETEXTURES(T3DScreen* screen, bool shaders) {
  const TSize full{Width, Height};
  if (RGBA) {
    Planes[PLANE_RGBA] = new TRGBATexture(screen, this, full);
  } else if (shaders) {
    Planes[PLANE_Y] = new TVideoTexture(screen, this, full);
    Planes[PLANE_U] = new TVideoTexture(screen, this, PLANESIZE(PLANE_U));
    Planes[PLANE_V] = new TVideoTexture(screen, this, PLANESIZE(PLANE_V));
  } else {
    Planes[PLANE_GREY] = new TGrayScaleTexture(screen, this, full);
    Grey = true;
  }
  for (TYUVPlaneTexture* plane : Planes)
    if (plane) plane->GETTEXTURE();
}

TSize T3DYUV::PLANESIZE(int32_t plane) const {
  if (plane == PLANE_U || plane == PLANE_V) return {Width / 2, Height / 2};
  return {Width, Height};
}

TYUVPlaneTexture* T3DYUV::PLANE(int32_t plane) const {
  return ValidPlane(plane) ? Planes[plane] : nullptr;
}

void T3DYUV::MARKINVALID() {
  Invalid = true;
  if (OnUpdate) OnUpdate(this);
}

TSysBitmap* T3DYUV::LOCKTEXTURE(int32_t plane) {
  TMonitorHold hold(this);
  if (Released || !ValidPlane(plane) || !Planes[plane] || Locked[plane]) return nullptr;
  TYUVPlaneTexture* texture = Planes[plane];
  const TSize size = PLANESIZE(plane);
  TSysBitmap* bitmap = nullptr;
  {
    // A device change on the engine thread drops GPU objects under the unit lock.
    TUnitLock unit(D3DOBJECTSLOCK());
    T3DTexture* gpu = texture->GETTEXTURE();
    if (!gpu) return nullptr;
    // The margin goes up with the picture, so that the filters read copies of the edge.
    const TRect area{0, 0, UploadWidth(gpu, size.cx + EDGEMARGIN), size.cy + EDGEMARGIN};
    if (!texture->LOCKTEXTURE(area, bitmap, 0) || !bitmap) return nullptr;
    sp::_ADDREF(gpu);
    Locked[plane] = gpu;
  }
  ++Pending;
  return bitmap;
}

bool T3DYUV::UNLOCKTEXTURE(int32_t plane, TSysBitmap* bitmap) {
  TMonitorHold hold(this);
  if (!ValidPlane(plane) || !Locked[plane]) return false;
  T3DTexture* gpu = std::exchange(Locked[plane], nullptr);
  bool uploaded = false;
  if (!Released && bitmap) {
    FILLEDGES(plane, bitmap);
    T3DSurface* surface = gpu->GETSURFACE(0);
    uploaded = surface && surface->UNLOCK(bitmap);
    // The upload runs here, on the writer's thread, so the engine never reads the pixels
    // while the next frame is written into them.
    if (uploaded) gpu->UPLOAD();
  }
  Free(gpu);
  --Pending;
  return uploaded;
}

namespace {

// Copies each row's last texel into the two texels after it, for one-channel planes with the whole
// margin. The rows lie far apart in memory, so the reads of a batch of rows are issued together
// before its writes, one 16-bit store a row.
void FillRightMargins8(const TScanLines& lines, int32_t rows, size_t edge) {
  static_assert(T3DYUV::EDGEMARGIN == 2);
  constexpr int32_t kBatch = 16;
  for (int32_t y = 0; y < rows; y += kBatch) {
    const int32_t count = std::min(kBatch, rows - y);
    uint16_t pairs[kBatch];
    for (int32_t i = 0; i < count; ++i)
      pairs[i] = static_cast<uint16_t>(lines[static_cast<size_t>(y + i)][edge] * 0x0101u);
    for (int32_t i = 0; i < count; ++i)
      std::memcpy(lines[static_cast<size_t>(y + i)] + edge + 1, &pairs[i], sizeof pairs[i]);
  }
}

}  // namespace

void T3DYUV::FILLEDGES(int32_t plane, TSysBitmap* bitmap) {
  if (!bitmap || !bitmap->PixelFormat || !ValidPlane(plane)) return;
  const TSize size = PLANESIZE(plane);
  if (size.cx <= 0 || size.cy <= 0) return;
  // Every row of every frame passes here: the row table is read directly rather than through
  // SCANLINE.
  const TScanLines& lines = bitmap->ROWS();
  const int32_t bitmapHeight = std::min(bitmap->Height, static_cast<int32_t>(lines.size()));
  const size_t bpp = static_cast<size_t>(bitmap->PixelFormat->BytesPerPixel);
  const int32_t width = std::min(bitmap->Width, size.cx + EDGEMARGIN);
  const int32_t height = std::min(bitmapHeight, size.cy + EDGEMARGIN);
  const int32_t rows = std::min(size.cy, bitmapHeight);
  const int32_t extra = width - size.cx;
  const size_t edge = static_cast<size_t>(size.cx - 1) * bpp;
  if (bpp == 1 && extra == EDGEMARGIN) {
    FillRightMargins8(lines, rows, edge);
  } else if (extra > 0) {
    for (int32_t y = 0; y < rows; ++y) {
      uint8_t* last = lines[static_cast<size_t>(y)] + edge;
      for (int32_t x = 1; x <= extra; ++x) std::memcpy(last + x * bpp, last, bpp);
    }
  }
  if (rows < size.cy) return;
  const uint8_t* lastRow = lines[static_cast<size_t>(size.cy - 1)];
  for (int32_t y = size.cy; y < height; ++y)
    std::memcpy(lines[static_cast<size_t>(y)], lastRow, static_cast<size_t>(width) * bpp);
}

void T3DYUV::PRELOAD() {
  TMonitorHold hold(this);
  if (Released) return;
  T3DTexture* held[5] = {};
  {
    TUnitLock unit(D3DOBJECTSLOCK());
    for (int32_t i = 0; i < 5; ++i)
      if (Planes[i] && (held[i] = Planes[i]->GETTEXTURE())) sp::_ADDREF(held[i]);
  }
  // The uploads run outside the unit lock, on references of their own.
  for (T3DTexture*& texture : held)
    if (texture) {
      texture->PRELOAD();
      FreeAndNil(texture);
    }
}

void T3DYUV::RELEASETEXTURES() {
  TMonitorHold hold(this);
  // A writer between its lock and unlock still writes into a plane.
  while (Pending > 0) AWAIT();
  {
    // A device change on the engine thread may be dropping these planes' GPU objects.
    TUnitLock unit(D3DOBJECTSLOCK());
    for (TYUVPlaneTexture*& plane : Planes)
      if (plane) {
        plane->FORGETOWNER();
        FreeAndNil(plane);
      }
  }
  Drawer = nullptr;
  Released = true;
}

void T3DYUV::DISPOSE() {
  RELEASETEXTURES();
  TYUVImage::DISPOSE();
}

// ---------------------------------------------------------------------------------------------
// Drawer: video

TYUVImage* T3DDrawer::ALLOCYUV(int32_t width, int32_t height, bool rgb) {
  if (width <= 0 || height <= 0) return nullptr;
  auto* image = new T3DYUV(this, width, height, rgb);
  std::vector<T3DYUV*> unused;
  {
    // The slide loader calls this while the engine draws: the textures join the screen's list
    // and the image joins the drawer's, both walked on the engine thread.
    TUnitLock hold(D3DOBJECTSLOCK());
    image->MAKETEXTURES(Screen, CANUSESHADER());
    sp::_ADDREF(image);
    YUVImages->ADD(image);
    // Frames whose source let go are held by this list alone and nobody can reach them again.
    for (int32_t i = YUVImages->GetCount() - 1; i >= 0; --i) {
      auto* listed = static_cast<T3DYUV*>(YUVImages->GETITEMS(i));
      if (listed->GetRefCount() == 1) {
        YUVImages->DELETE(i);
        unused.push_back(listed);
      }
    }
  }
  for (T3DYUV* listed : unused) Free(listed);
  return image;
}

int32_t T3DDrawer::YUVIMAGECOUNT() {
  TUnitLock hold(D3DOBJECTSLOCK());
  return YUVImages ? YUVImages->GetCount() : 0;
}

void T3DDrawer::ReleaseVideoImages() {
  std::vector<T3DYUV*> images;
  {
    TUnitLock hold(D3DOBJECTSLOCK());
    if (!YUVImages) return;
    for (int32_t i = 0; i < YUVImages->GetCount(); ++i)
      images.push_back(static_cast<T3DYUV*>(YUVImages->GETITEMS(i)));
    YUVImages->CLEAR();
  }
  // Outside the unit lock: a writer may hold the frame's monitor and wait for the unit lock.
  for (T3DYUV* image : images) {
    image->RELEASETEXTURES();
    Free(image);
  }
}

TCustomColorGradeTexture* T3DDrawer::VideoIdentityTable() {
  if (!VideoIdentity) {
    TSysBitmap* table = ALLOCSYSBITMAP(32, 1024, PF_BGRA8);
    GETIDENTITYVOLVIDEO(table);
    VideoIdentity = new TCustomColorGradeTexture(Screen, GRADEKIND_VOLUME);
    VideoIdentity->SETPROFILE(table, true);
  }
  return VideoIdentity;
}

int32_t T3DDrawer::VIDEOSHADERFOR(bool chromaKey, int32_t field) {
  if (!SP_ASSERT(field >= 0 && field <= 2, "DrawVideoObject: deinterlace mode out of range"))
    return -1;
  if (field == 0) return chromaKey ? SH_COLOR_GRADE_CHROMAKEY : SH_COLOR_GRADE_VIDEO;
  return chromaKey ? SH_COLOR_GRADE_CHROMA_DEINTER : SH_COLOR_GRADE_DEINTER;
}

// Where a video frame's quad lies, its vertex colour, and its edge grid when antialiased.
struct T3DDrawer::TVideoQuad {
  T3DPoint Corner;
  T3DVector Across, Down;
  TFColorA Colours[4];
  bool Antialias = false;
  TAntialiaseCoords Grid;
  // The luma plane's source rectangle; the chroma planes' is half of it.
  TFloatRect Luma, Chroma;
};

namespace {

// A shader and its two colour-grade tables on consecutive stages for one draw: deselected and
// cleared again when the draw ends, however it ends.
class TGradedDraw {
 public:
  TGradedDraw(T3DDrawer* drawer, T3DRenderer* renderer, TShader* shader)
      : Drawer(drawer), Renderer(renderer) {
    Drawer->SETSHADER(shader);
  }
  ~TGradedDraw() {
    Drawer->SETSHADER(nullptr);
    if (TableStage >= 0) {
      Renderer->SETTEXTUREONSTAGE(TableStage, nullptr);
      Renderer->SETTEXTUREONSTAGE(TableStage + 1, nullptr);
    }
  }
  TGradedDraw(const TGradedDraw&) = delete;
  TGradedDraw& operator=(const TGradedDraw&) = delete;

  void SETTABLES(int32_t stage, TBaseTexture* a, TBaseTexture* b) {
    TableStage = stage;
    Renderer->SETTEXTUREONSTAGE(stage, a);
    Renderer->SETTEXTUREONSTAGE(stage + 1, b);
  }

 private:
  T3DDrawer* Drawer;
  T3DRenderer* Renderer;
  int32_t TableStage = -1;
};

}  // namespace

void T3DDrawer::DRAWVIDEOOBJECT(TYUVImage* frame, T3DPoint pos, TFloatPoint center, T3DVector u,
                                T3DVector v, const TVideoDrawParams& params) {
  auto* yuv = dynamic_cast<T3DYUV*>(frame);
  if (!yuv || !GETINITED()) return;
  TVideoQuad quad;
  const double scaled = std::trunc(params.Opacity * 255.0 / 100.0);
  const auto a = static_cast<uint8_t>(std::clamp(scaled, 0.0, 255.0));
  for (TFColorA& colour : quad.Colours) colour = {a, a, a, a};
  if (HasDrawOffset) {
    pos.X += DrawOffset.X;
    pos.Y += DrawOffset.Y;
  }
  quad.Luma = ISFLOATRECTEMPTY(params.SrcRect)
                  ? TFloatRect{0, 0, float(yuv->Width), float(yuv->Height)}
                  : params.SrcRect;
  const TFloatRect& luma = quad.Luma;
  quad.Chroma = {luma.Left / 2, luma.Top / 2, luma.Right / 2, luma.Bottom / 2};
  // Placed like a picture: centre is a point of the frame in luma pixels, u and v span one such
  // pixel, and the quad covers the source rectangle.
  quad.Corner = _3DPOINTMOVE(
      pos, _3DVECTORSUMEX(u, v, double(luma.Left) - center.X, double(luma.Top) - center.Y));
  quad.Across = _3DVECTORSCALE(u, FLOATRECTWIDTH(luma));
  quad.Down = _3DVECTORSCALE(v, FLOATRECTHEIGHT(luma));
  UPDATEBLURAROUNDBOX(quad.Corner, quad.Across, quad.Down);
  quad.Antialias = params.Antialias;
  if (quad.Antialias)
    Screen->CALCANTIALIASECOORDS(quad.Corner, quad.Across, quad.Down, Camera, kVideoEdges,
                                 quad.Grid);

  // The upload on binding and the decoder's writes take turns on the frame's monitor.
  TMonitorHold hold(yuv);
  if (yuv->RELEASED() || !Screen->RENDERER()) return;
  {
    // GPU objects lost in a device change come back here, where the slide loader may be making
    // textures of other frames at the same time.
    TUnitLock unit(D3DOBJECTSLOCK());
    for (int32_t plane = 0; plane < 5; ++plane)
      if (TYUVPlaneTexture* texture = yuv->PLANE(plane)) texture->GETTEXTURE();
  }
  if (yuv->RGBA)
    DrawRgbaFrame(yuv, quad, params);
  else if (!yuv->Grey && CANUSESHADER())
    DrawYuvFrame(yuv, quad, params);
  else
    DrawGreyFrame(yuv, quad);
}

void T3DDrawer::DrawVideoStages(const TVideoQuad& quad, std::span<const TQuadStage> stages,
                                bool antialias) {
  if (antialias)
    Screen->DRAWANTIALIASECOORDS(kVideoEdges, quad.Colours, quad.Grid, stages);
  else
    Screen->DRAWCOLOREDQUAD(quad.Corner, quad.Across, quad.Down, quad.Colours, stages);
}

void T3DDrawer::DrawYuvFrame(T3DYUV* yuv, const TVideoQuad& quad,
                             const TVideoDrawParams& params) {
  const int32_t index = VIDEOSHADERFOR(params.ChromaKey, params.Field);
  if (index < 0) return;
  TShader* shader = Shaders[index];
  TYUVPlaneTexture* y = yuv->PLANE(T3DYUV::PLANE_Y);
  TYUVPlaneTexture* pu = yuv->PLANE(T3DYUV::PLANE_U);
  TYUVPlaneTexture* pv = yuv->PLANE(T3DYUV::PLANE_V);
  if (!shader || !shader->GPUSHADER() || !y || !pu || !pv) return;
  TCustomColorGradeTexture* gradeA = GETCUSTOMGRADETEXTURE(params.ColorGrade.GradeA);
  TCustomColorGradeTexture* gradeB = GETCUSTOMGRADETEXTURE(params.ColorGrade.GradeB);
  if (!gradeA) gradeA = gradeB;
  if (!gradeB) gradeB = gradeA;
  // Without tables of its own the frame is converted by the plain video table.
  if (!gradeA) gradeA = gradeB = VideoIdentityTable();
  TBaseTexture* tableA = gradeA->GETTEXTURE();
  TBaseTexture* tableB = gradeB->GETTEXTURE();
  if (!tableA || !tableB) return;
  T3DRenderer* renderer = Screen->RENDERER();
  TGradedDraw graded(this, renderer, shader);
  const float blend = params.ColorGrade.Blend;
  renderer->SETSHADERCONSTANTF(0, &blend, 1, 1);
  const float height = static_cast<float>(y->BACKINGHEIGHT());
  const float lines[2] = {height, height > 0 ? 1 / height : 0};
  renderer->SETSHADERCONSTANTF(1, lines, 2, 1);
  if (params.Field != 0) {
    const float fields[2] = {params.Field == 2 ? 1.0f : 0.0f, params.Field == 2 ? -1.0f : 0.0f};
    renderer->SETSHADERCONSTANTF(2, fields, 2, 1);
  }
  if (params.ChromaKey) {
    const float tolerance = params.KeyTolerance;
    const float key[2] = {tolerance, tolerance > 0 ? 1 / tolerance : 0};
    renderer->SETSHADERCONSTANTF(3, key, 2, 1);
    const float keyColour[2] = {params.KeyColor[1], params.KeyColor[2]};
    renderer->SETSHADERCONSTANTF(4, keyColour, 2, 1);
  }
  graded.SETTABLES(3, tableA, tableB);
  const TQuadStage stages[3] = {{y, quad.Luma}, {pu, quad.Chroma}, {pv, quad.Chroma}};
  DrawVideoStages(quad, stages, quad.Antialias);
}

void T3DDrawer::DrawGreyFrame(T3DYUV* yuv, const TVideoQuad& quad) {
  // Without colour conversion the decoder writes a grey picture; it is drawn plainly.
  TYUVPlaneTexture* grey = yuv->PLANE(T3DYUV::PLANE_GREY);
  if (!grey) return;
  const TQuadStage stage{grey, quad.Luma};
  DrawVideoStages(quad, {&stage, 1}, false);
}

void T3DDrawer::DrawRgbaFrame(T3DYUV* yuv, const TVideoQuad& quad,
                              const TVideoDrawParams& params) {
  TYUVPlaneTexture* rgba = yuv->PLANE(T3DYUV::PLANE_RGBA);
  if (!rgba) return;
  const TQuadStage stage{rgba, quad.Luma};
  const uint8_t kind = params.ColorGrade.Kind;
  TShader* shader = kind == 1   ? Shaders[SH_COLOR_GRADING]
                    : kind == 2 ? Shaders[SH_COLOR_GRADE_LINEAR]
                                : nullptr;
  TCustomColorGradeTexture* gradeA = GETCUSTOMGRADETEXTURE(params.ColorGrade.GradeA);
  TCustomColorGradeTexture* gradeB = GETCUSTOMGRADETEXTURE(params.ColorGrade.GradeB);
  if (!gradeA) gradeA = gradeB;
  if (!gradeB) gradeB = gradeA;
  TBaseTexture* tableA = gradeA ? gradeA->GETTEXTURE() : nullptr;
  TBaseTexture* tableB = gradeB ? gradeB->GETTEXTURE() : nullptr;
  // An RGB frame without grading, or without shaders or tables, is an ordinary picture.
  if (!shader || !shader->GPUSHADER() || !CANUSESHADER() || !tableA || !tableB) {
    DrawVideoStages(quad, {&stage, 1}, quad.Antialias);
    return;
  }
  T3DRenderer* renderer = Screen->RENDERER();
  TGradedDraw graded(this, renderer, shader);
  graded.SETTABLES(1, tableA, tableB);
  const float blend = params.ColorGrade.Blend;
  renderer->SETSHADERCONSTANTF(0, &blend, 1, 1);
  DrawVideoStages(quad, {&stage, 1}, quad.Antialias);
}

}  // namespace sp
