/*
 * Paints rectangles, text lines and images into a borrowed cairo context, and offers a variant
 * that owns both context and target in memory. Images pass through ImageSurfaceOf, which gets a
 * TMacBitmap from the image's store and borrows its cached surface. The calls that clip or
 * transform do so between cairo_save and cairo_restore, so one call leaves no clip or matrix
 * behind for the next.
 */
#include "platform/cairo/macDrawFrames.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "imaging/images/mvImage.h"
#include "platform/cairo/macBitmap.h"
#include "platform/pango/macTextElement.h"

namespace sp {
namespace {

double Channel(uint8_t byte) {
  if (byte == 0) return 0.0;
  if (byte == 255) return 1.0;
  return byte / 255.0;
}

// Level 0 of the image as the cairo image surface of its bitmap; nil when it cannot be had.
cairo_surface_t* ImageSurfaceOf(TImage* image) {
  if (!image || !image->Store) return nullptr;
  // The cast turns a missing bitmap or one of another class into nil. The surface returned belongs
  // to the bitmap and must not be destroyed.
  auto* bitmap =
      dynamic_cast<TMacBitmap*>(image->Store->GETBITMAP(0, nullptr, TMacBitmap::CLASS()));
  return bitmap ? bitmap->GETIMAGE() : nullptr;
}

}  // namespace

void TContextSurface::FILLRECT(const TRect& r, TFColorA color) {
  if (!Context) return;
  cairo_set_source_rgba(Context, Channel(color.R), Channel(color.G), Channel(color.B),
                        Channel(color.A));
  // A path left over from earlier drawing would otherwise be filled along with the rectangle.
  cairo_new_path(Context);
  cairo_rectangle(Context, r.Left, r.Top, r.Width(), r.Height());
  cairo_fill(Context);
}

void TContextSurface::DRAWTEXT(TTextElement* element, TPoint& pos, const TRect& clip) {
  auto* line = dynamic_cast<TATSUTextElement*>(element);
  if (!Context || !line) return;
  cairo_save(Context);
  cairo_new_path(Context);
  cairo_rectangle(Context, clip.Left, clip.Top, clip.Width(), clip.Height());
  cairo_clip(Context);
  if (!line->GETTRANSPARENT()) {
    const TFColor back = line->GetFont().Colors.Background;
    cairo_set_source_rgb(Context, back.R / 255.0, back.G / 255.0, back.B / 255.0);
    cairo_paint(Context);
  }
  // The line draws into a context whose y axis points up: turn the surface over, so that its
  // top-left corner still lands at pos.
  const double height = GETSURFACEBOUNDS().Height();
  // With height 100 and pos.Y 30 the line is drawn at 70, which the flip puts back at 30 from the
  // top. The clip was set before the flip and stays where it was.
  cairo_translate(Context, 0, height);
  cairo_scale(Context, 1, -1);
  line->DRAWTOCONTEXT(Context, pos.X, height - pos.Y);
  cairo_restore(Context);
}

void TContextSurface::DRAWIMAGE(TImage* image, const TRect& r, int32_t x, int32_t y) {
  if (!Context || r.IsEmpty()) return;
  cairo_surface_t* source = ImageSurfaceOf(image);
  if (!source) return;
  // Only the part inside r: the brush's edge tiles and the controls' parts stay in their area.
  cairo_save(Context);
  cairo_new_path(Context);
  cairo_rectangle(Context, r.Left, r.Top, r.Width(), r.Height());
  cairo_clip(Context);
  // The image's corner may lie outside r: with r.Left 10 and x 4, the first 6 columns are clipped
  // away.
  cairo_set_source_surface(Context, source, x, y);
  cairo_paint(Context);
  cairo_restore(Context);
}

void TContextSurface::DRAWTRANSFORMEDIMAGE(TImage* image, const TBasis& basis,
                                           const TRect& source, uint8_t smooth) {
  if (!Context || !image) return;
  // The area scale of the two axes: (2, 0) and (0, 3) give 6, while the parallel (1, 2) and (2, 4)
  // give 0 and are refused.
  const double det = double(basis.X.X) * basis.Y.Y - double(basis.X.Y) * basis.Y.X;
  // cairo refuses a singular matrix and then ignores every later drawing on the context.
  if (det == 0 || !std::isfinite(det) || !std::isfinite(basis.Origin.X) ||
      !std::isfinite(basis.Origin.Y))
    return;
  cairo_matrix_t frame;
  cairo_matrix_init(&frame, basis.X.X, basis.X.Y, basis.Y.X, basis.Y.Y, basis.Origin.X,
                    basis.Origin.Y);
  cairo_save(Context);
  cairo_transform(Context, &frame);
  if (cairo_status(Context) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_t* pixels = ImageSurfaceOf(image);
    if (pixels && !source.IsEmpty()) {
      cairo_new_path(Context);
      cairo_rectangle(Context, 0, 0, source.Width(), source.Height());
      cairo_clip(Context);
      // Shifts the image so that the part's corner meets the basis origin: with source.Left 16,
      // column 16 lands at x = 0.
      cairo_set_source_surface(Context, pixels, -source.Left, -source.Top);
      // Setting the source makes a new pattern, so the filter has to be chosen after it.
      cairo_pattern_set_filter(cairo_get_source(Context),
                               smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
      cairo_paint(Context);
    }
  }
  cairo_restore(Context);
}

TImageContextSurface::TImageContextSurface(int32_t width, int32_t height)
    : Width(std::max(width, 0)), Height(std::max(height, 0)) {
  Target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
  Context = cairo_create(Target);
}

uint32_t TImageContextSurface::GETPIXEL(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return 0;
  // Finishes pending drawing, so that the memory read below is current.
  cairo_surface_flush(Target);
  const unsigned char* data = cairo_image_surface_get_data(Target);
  if (!data) return 0;
  const unsigned char* row = data + size_t(y) * cairo_image_surface_get_stride(Target);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

// The base class does not own its context, so this one releases it here; the nil pointers make
// later drawing calls do nothing.
void TImageContextSurface::DISPOSE() {
  if (Context) cairo_destroy(Context);
  Context = nullptr;
  if (Target) cairo_surface_destroy(Target);
  Target = nullptr;
  TContextSurface::DISPOSE();
}

}  // namespace sp
