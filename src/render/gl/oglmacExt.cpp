/*
 * Keeps texture levels in client arrays, hands them out as bitmaps, and sends the changed areas to
 * OpenGL when the texture is preloaded, uploaded or bound. Unlocking a written level marks its
 * rectangle on the owning texture, which gathers such marks into one level-0 rectangle; the next
 * upload scales that rectangle to each level, copies it and leaves a fence. Render targets replace
 * both ends of this path: their storage is defined without pixels, and a lock reads the level back
 * from the GPU. Surfaces share their owner's TexLock, which must be recursive because locked
 * methods call one another. The factory must run INITTEXTURE before a texture is used.
 */
#include "render/gl/oglmacExt.h"

#include <algorithm>
#include <atomic>

#include "base/log/StartupTrace.h"
#include "base/log/wpLog.h"
#include "render/gl/OGLFBOUTILS.h"
#include "render/gl/OGLUTILS.h"
#include "render/gl/oglBinding.h"

namespace sp {

namespace {

int32_t BytesPerPixelOf(TTextureType type) {
  switch (type) {
    case TT_GRAY8:
      return 1;
    case TT_COLOR16:
      return 2;
    default:
      return 4;
  }
}

// Halves the side once per level but stops at one texel: 100 by 25 at level 5 gives 3 by 1, since
// 25 >> 5 is 0.
int32_t LevelSide(int32_t side, int32_t level) { return std::max(1, side >> level); }

// A level-0 rectangle on level n, grown outward to whole texels.
TRect LevelRect(const TRect& rect, int32_t level, int32_t width, int32_t height) {
  // Adding 2^level - 1 before the shift rounds the far edges up while the near edges round down.
  // At level 2, columns 5 to 9 become 5 >> 2 = 1 to (9 + 3) >> 2 = 3, which covers level-0 columns
  // 4 to 12.
  int32_t round = (1 << level) - 1;
  TRect scaled{rect.Left >> level, rect.Top >> level, (rect.Right + round) >> level,
               (rect.Bottom + round) >> level};
  TRect clipped;
  // Rounding up can pass the level's edge, because level sides round down: a width of 5 gives (5 +
  // 1) >> 1 = 3 on level 1, which is 2 texels wide.
  INTERSECTRECT(clipped, scaled, {0, 0, width, height});
  return clipped;
}

// An empty rectangle counts as nothing rather than as a point, otherwise a fresh {0, 0, 0, 0}
// would stretch each union to the origin. The result is a bounding box and includes any gap
// between the two.
TRect UnionRect(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

// Saves the 2-D binding of the active stage and puts it back at the end of the scope.
class TBindingKeeper {
 public:
  TBindingKeeper() { GL.GetIntegerv(GL_TEXTURE_BINDING_2D, &Previous); }
  ~TBindingKeeper() { GL.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(Previous)); }
  TBindingKeeper(const TBindingKeeper&) = delete;
  TBindingKeeper& operator=(const TBindingKeeper&) = delete;

 private:
  // Zero, GL's name for no texture, is what gets bound if the query writes nothing.
  GLint Previous = 0;
};

// 64 rows of a 512-texel tile: on llvmpipe, an exclusive hold of some 50 microseconds.
std::atomic<size_t> StripBytes{128 * 1024};

}  // namespace

// The result is both a switch and a size: 0 means one call per area. Relaxed order is enough
// because no other data is published through this number. An upload reads it more than once, and a
// change in between alters the size of the pieces, not the pixels copied.
size_t UploadStripBytes() {
  return GLDRIVERQUIRKS().UploadInStrips ? StripBytes.load(std::memory_order_relaxed) : 0;
}

void SETUPLOADSTRIPBYTES(size_t bytes) { StripBytes.store(bytes, std::memory_order_relaxed); }

// ---------------------------------------------------------------------------------------------
// Levels

TFrameBufferSurface::TFrameBufferSurface(TFrameBufferTexture2* owner, int32_t level, int32_t width,
                                         int32_t height)
    : Owner(owner),
      Level(level),
      Width(width),
      Height(height),
      BytesPerPixel(BytesPerPixelOf(owner->TYPE())),
      RowPixels(width) {}

TPixelFormat* TFrameBufferSurface::GETPIXELFORMAT() {
  return TFrameBufferTexture2::LOCKEDFORMAT(Owner->TYPE());
}

T3DTexture* TFrameBufferSurface::OWNERTEXTURE() { return Owner; }

// Pixels already present are kept, so a second lock sees what the first one wrote. The view has to
// go before a new array is made, since its row pointers are addresses in the old one. The caller
// holds TexLock.
void TFrameBufferSurface::ALLOCSURFACEDATA() {
  if (!Pixels.empty()) return;
  FreeAndNil(View);
  Pixels.assign(static_cast<size_t>(RowPixels) * Height * BytesPerPixel, 0);
}

// The locked bitmap's rows point into Pixels, so the array must outlive the lock. Swapping with a
// temporary vector gives the memory back, which clear() would not do.
void TFrameBufferSurface::RELEASESURFACEDATA() {
  if (Locked) return;
  FreeAndNil(View);
  std::vector<uint8_t>().swap(Pixels);
}

// Pixels must be allocated first, because the row pointers are computed from its address when the
// bitmap is made.
TSysBitmap* TFrameBufferSurface::PixelsView() {
  if (!View) {
    View = new TSysBitmap({Width, Height}, GETPIXELFORMAT(),
                          BottomUpRows(Pixels.data(), size_t(RowPixels) * BytesPerPixel));
  } else {
    // Whatever the last holder attached does not follow the bitmap to the next one.
    View->OnProgress = nullptr;
  }
  return View;
}

TScanLines TFrameBufferSurface::BottomUpRows(uint8_t* data, size_t rowBytes) const {
  // Bitmap row 0 is the array's last row: OpenGL stores pictures bottom-up.
  TScanLines rows(static_cast<size_t>(Height));
  // With 4 rows of 256 bytes, bitmap row 0 starts at byte 768 and row 3 at byte 0.
  for (int32_t y = 0; y < Height; ++y) rows[y] = data + rowBytes * (Height - 1 - y);
  return rows;
}

// Works on client memory alone, so the calling thread needs no GL context. The rectangle does not
// narrow the bitmap; it is remembered for UNLOCK, and counts rows from the bottom as GL does,
// unlike the bitmap's own rows.
TSysBitmap* TFrameBufferSurface::LOCK(const TRect& rect, bool readOnly) {
  std::lock_guard hold(Owner->TEXLOCK());
  if (Locked) return nullptr;
  TRect whole{0, 0, Width, Height};
  TRect area = whole;
  // A rectangle wholly outside the level fails here, before anything is allocated or marked as
  // locked.
  if (!rect.IsEmpty() && !INTERSECTRECT(area, rect, whole)) return nullptr;
  ALLOCSURFACEDATA();
  Locked = PixelsView();
  LockedRect = area;
  LockedReadOnly = readOnly;
  return Locked;
}

// Accepts just the bitmap that LOCK returned, so a null, foreign or repeated unlock changes
// nothing. The bitmap stays with the level as its view, and the caller must not free it.
bool TFrameBufferSurface::UNLOCK(TSysBitmap* bmp) {
  std::lock_guard hold(Owner->TEXLOCK());
  if (!bmp || bmp != Locked) return false;
  if (!LockedReadOnly) Owner->INVALIDATETEX(LockedRect, Level);
  Locked = nullptr;
  return true;
}

// In an ordinary level Locked and View are the same object while it is locked, and freeing both
// would delete it twice. The comparison lets Locked be freed by itself just where it is a separate
// bitmap.
void TFrameBufferSurface::DISPOSE() {
  // A render target's level locks a bitmap of its own.
  if (Locked != View) FreeAndNil(Locked);
  Locked = nullptr;
  FreeAndNil(View);
  TOpenGLSurface::DISPOSE();
}

// Makes the calling thread's context ready, gives the texture storage if it has none yet, then
// directs drawing into it. The viewport is set to this level's size, and a GL error there counts
// as failure.
bool TFrameBufferSurface::BINDRENDER() {
  TGLContext* context = Owner->CONTEXT();
  if (!context || !context->STARTTHREAD()) return false;
  if (!Owner->ISCREATED()) {
    LOG()->STR(u"BindRender: Texture is empty");
    Owner->DEFINELEVELS();
  }
  if (!context->SETTEXTURETARGET(GL_TEXTURE_2D, static_cast<int32_t>(Owner->GETNAME())))
    return false;
  GL.Viewport(0, 0, Width, Height);
  return LOGGLERROR("BindRender: glViewport") == 0;
}

void TFrameBufferSurface::ENDRENDER() {
  if (TGLContext* context = Owner->CONTEXT()) context->SETTEXTURETARGET(0, 0);
}

// ---------------------------------------------------------------------------------------------
// Textures

TFrameBufferTexture2::TFrameBufferTexture2(TOpenGLRenderer* renderer, TTextureType type,
                                           int32_t width, int32_t height, bool mipmapped)
    : TOpenGLTexture(renderer), Type(type), MipMapped(mipmapped), Width(width), Height(height) {}

// The format pair describes the client pixels and must agree with BytesPerPixelOf and
// LOCKEDFORMAT: 16-bit colour is 2 bytes there, 565 here and PF_RGB565 in the bitmap. A type added
// to one switch needs its case in all three, or uploads read the array with the wrong stride.
void TFrameBufferTexture2::UPLOADFORMAT(TTextureType type, int32_t& internalFormat,
                                        uint32_t& format, uint32_t& componentType) {
  format = GL_BGRA;
  componentType = GL_UNSIGNED_BYTE;
  switch (type) {
    case TT_RENDERTARGET:
      internalFormat = GL_RGB8;
      break;
    case TT_GRAY8:
      internalFormat = GL_LUMINANCE8;
      format = GL_LUMINANCE;
      break;
    case TT_COLOR16:
      internalFormat = GL_RGB5;
      format = GL_RGB;
      componentType = GL_UNSIGNED_SHORT_5_6_5;
      break;
    default:
      internalFormat = GL_RGBA8;
      break;
  }
}

TPixelFormat* TFrameBufferTexture2::LOCKEDFORMAT(TTextureType type) {
  switch (type) {
    case TT_GRAY8:
      return PF_GRAY8;
    case TT_COLOR16:
      return PF_RGB565;
    default:
      // 32-bit BGRA in memory, the order GL_BGRA with unsigned bytes reads.
      return PF_BGRA8;
  }
}

// Has to run after construction: ALLOCSURFACE is virtual, and called from the base constructor it
// would give a render target ordinary surfaces. No pixels or GL storage are made here; those wait
// for a lock, an upload or DEFINELEVELS.
TRenderError TFrameBufferTexture2::INITTEXTURE() {
  std::lock_guard hold(TexLock);
  LevelsCount = MipMapped ? GETLEVELSCOUNTBYSIZE(Width, Height) : 1;
  Surfaces.assign(static_cast<size_t>(LevelsCount), nullptr);
  for (int32_t level = 0; level < LevelsCount; ++level)
    Surfaces[level] = ALLOCSURFACE(level, LevelSide(Width, level), LevelSide(Height, level));
  if (!MakeCurrent()) return RE_OTHER;
  GLuint name = 0;
  GL.GenTextures(1, &name);
  TRenderError error = GLERROR2DEV3DCOREERROR();
  if (error != RE_NONE) LOGGLERROR("Pre AllocTexture: glGenTextures ");
  Name = name;
  return error;
}

TFrameBufferSurface* TFrameBufferTexture2::ALLOCSURFACE(int32_t level, int32_t width,
                                                        int32_t height) {
  return new TFrameBufferSurface(this, level, width, height);
}

// The surface stays the texture's property and is freed in its DISPOSE. A level outside the range
// gives null.
T3DSurface* TFrameBufferTexture2::GETSURFACE(int32_t level) {
  std::lock_guard hold(TexLock);
  if (level < 0 || level >= LevelsCount) return nullptr;
  TFrameBufferSurface*& surface = Surfaces[level];
  if (!surface) surface = ALLOCSURFACE(level, LevelSide(Width, level), LevelSide(Height, level));
  return surface;
}

// Ignored for a texture with a single level. The choice takes effect when ApplySampling next runs
// and needs no new upload.
void TFrameBufferTexture2::SETMIPLEVELSUSAGE(bool on) {
  if (MipMapped) UseMipLevels = on;
}

bool TFrameBufferTexture2::ISDIRTY() {
  std::lock_guard hold(TexLock);
  return Dirty;
}

bool TFrameBufferTexture2::ISCREATED() {
  std::lock_guard hold(TexLock);
  return Created;
}

TRect TFrameBufferTexture2::DIRTYRECT() {
  std::lock_guard hold(TexLock);
  return DirtyRect;
}

void TFrameBufferTexture2::INVALIDATETEX(const TRect& rect, int32_t level) {
  std::lock_guard hold(TexLock);
  TRect whole{0, 0, Width, Height};
  TRect area = whole;
  if (!rect.IsEmpty()) {
    // A level's texels stand for 2^level texels of level 0 on each side.
    TRect scaled{rect.Left << level, rect.Top << level, rect.Right << level, rect.Bottom << level};
    // On level 2, columns 3 to 5 become 12 to 20 of level 0. A rectangle that misses the texture
    // leaves the dirty state as it was.
    if (!INTERSECTRECT(area, scaled, whole)) return;
  }
  // One rectangle is kept, not a list: columns 0 to 10 and 50 to 60 together upload as 0 to 60.
  DirtyRect = UnionRect(DirtyRect, area);
  Dirty = true;
}

// Smaller levels are not computed from level 0: each one sends its own array, so whoever fills a
// mipmapped texture has to fill every level. The caller holds TexLock and has a current context.
void TFrameBufferTexture2::UPDATETEXDATA(const TRect& rect) {
  int32_t internalFormat;
  uint32_t format, componentType;
  UPLOADFORMAT(Type, internalFormat, format, componentType);
  // Grey and 16-bit rows are not 4-byte aligned.
  GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int32_t level = 0; level < LevelsCount; ++level) {
    auto* surface = static_cast<TFrameBufferSurface*>(GETSURFACE(level));
    TSize size = surface->GETSIZE();
    // The array may have been released after an earlier upload, or never made; without this DATA()
    // could be null when glTexSubImage2D reads from it.
    surface->ALLOCSURFACEDATA();
    GL.PixelStorei(GL_UNPACK_ROW_LENGTH, surface->ROWPIXELS());
    TRect area;
    if (!Created) {
      const bool inStrips = UploadStripBytes() > 0;
      // In strips, the storage comes first and the pixels follow as for an update.
      GL.TexImage2D(Target, level, internalFormat, size.cx, size.cy, 0, format, componentType,
                    inStrips ? nullptr : surface->DATA());
      LOGGLERROR("Rebind: glTexImage2D");
      if (!inStrips) continue;
      area = {0, 0, size.cx, size.cy};
    } else {
      // Only what was invalidated goes up: a picture rarely fills its power-of-two backing.
      area = LevelRect(rect, level, size.cx, size.cy);
    }
    // A rectangle can vanish on a smaller level: with a width of 5, columns 4 to 5 become 2 to 3
    // on level 1, which ends at 2. UploadArea relies on never getting an empty area.
    if (area.IsEmpty()) continue;
    UploadArea(level, area, format, componentType, surface);
  }
  // Unpack settings belong to the context, not to the texture. Left as they are, they would make
  // the next upload of any other texture read its memory with this one's stride and offsets.
  GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  GL.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  GL.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  GL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  STARTUPSTAGE("texture");
  if (!Created) {
    // GL expects a full chain down to one texel by default; with fewer levels, a mipmapped filter
    // would treat the texture as incomplete.
    GL.TexParameteri(Target, GL_TEXTURE_MAX_LEVEL, LevelsCount - 1);
    LOGGLERROR("Rebind: GL_TEXTURE_MAX_LEVEL");
  }
  // Set after the loop, because each level tests it: set any earlier, the remaining levels would
  // be updated without having storage.
  Created = true;
}

// Sends the area in runs of whole rows. With a limit of 131072 bytes and an area of 1000 by 100
// texels at 4 bytes, a row is 4000 bytes, so 32 rows fit and the calls carry 32, 32, 32 and 4
// rows. A row longer than the limit still goes up whole, since the count never falls below 1. The
// area must not be empty, or the clamp's bounds would cross.
void TFrameBufferTexture2::UploadArea(int32_t level, const TRect& area, uint32_t format,
                                      uint32_t componentType, TFrameBufferSurface* surface) {
  const size_t stripBytes = UploadStripBytes();
  const size_t rowBytes = size_t(area.Width()) * size_t(surface->BYTESPERPIXEL());
  const int32_t stripRows =
      stripBytes == 0 ? area.Height()
                      : int32_t(std::clamp<size_t>(stripBytes / std::max<size_t>(rowBytes, 1), 1,
                                                   size_t(area.Height())));
  // DATA() stays at the start of the array, and the skips find the rectangle in it: with a row
  // length of 512, left 10 and top 40 start at pixel 40 * 512 + 10 = 20490.
  GL.PixelStorei(GL_UNPACK_SKIP_PIXELS, area.Left);
  for (int32_t top = area.Top; top < area.Bottom; top += stripRows) {
    const int32_t rows = std::min(stripRows, area.Bottom - top);
    GL.PixelStorei(GL_UNPACK_SKIP_ROWS, top);
    GL.TexSubImage2D(Target, level, area.Left, top, area.Width(), rows, format, componentType,
                     surface->DATA());
  }
  LOGGLERROR("Rebind: glTexSubImage2D");
}

void TFrameBufferTexture2::DEFINELEVELS() {
  std::lock_guard hold(TexLock);
  if (Created || Deleted || !Name || !MakeCurrent()) return;
  // Made after MakeCurrent has succeeded, because its constructor already calls GL.
  TBindingKeeper keep;
  GL.BindTexture(GL_TEXTURE_2D, Name);
  UPDATETEXDATA({0, 0, Width, Height});
  // Another thread's context may draw into it next: the definition must have reached the driver.
  GL.Flush();
  LOGGLERROR("BindRender: Texture updated");
}

// Must follow the upload commands, since a fence covers what was issued before it. One fence is
// kept per texture, so an older one is deleted first. Where sync objects are not loaded,
// UploadFence stays null and WaitForUpload returns at once.
void TFrameBufferTexture2::FenceUpload() {
  if (!GL.FenceSync) return;
  if (UploadFence) GL.DeleteSync(static_cast<GLsync>(UploadFence));
  UploadFence = GL.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Other contexts can only wait for a fence that has reached the driver.
  GL.Flush();
  UploadThread = std::this_thread::get_id();
  LOGGLERROR("Upload: glFenceSync");
}

// Within one context commands run in order, so the uploading thread can draw without waiting. The
// timeout is in nanoseconds, which limits the wait to one second. The handle is cleared after
// deletion so that no later call deletes it again.
void TFrameBufferTexture2::WaitForUpload(bool evenOwnThread) {
  if (!UploadFence) return;
  auto fence = static_cast<GLsync>(UploadFence);
  if (evenOwnThread || UploadThread != std::this_thread::get_id())
    GL.ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
  GL.DeleteSync(fence);
  UploadFence = nullptr;
  LOGGLERROR("Upload: glClientWaitSync");
}

// Expects the texture bound and a context current; PRELOAD, UPLOAD and BINDTEXTURE see to the
// binding. A clean texture skips the copy, and force asks for a preload through the renderer's
// context as well.
void TFrameBufferTexture2::DOPRELOAD(bool force) {
  std::lock_guard hold(TexLock);
  if (Dirty) {
    UPDATETEXDATA(DirtyRect);
    // The dirty state is cleared after the upload because UPDATETEXDATA receives DirtyRect by
    // reference; emptied sooner, it would leave nothing to copy.
    Dirty = false;
    DirtyRect = {};
    FenceUpload();
    // Without client storage the driver copied the levels; a texture rewritten whole on every
    // update has no use for a second copy. A level still locked is part of an update under way.
    if (!KeepClientPixels &&
        std::none_of(Surfaces.begin(), Surfaces.end(),
                     [](TFrameBufferSurface* s) { return s && s->ISLOCKED(); }))
      for (TFrameBufferSurface* surface : Surfaces)
        if (surface) surface->RELEASESURFACEDATA();
  }
  // Where the upload was a copy made by the calls above, a draw with the texture would add
  // nothing but a scene that every rasteriser thread must pass, and a wait for the engine's frame.
  if (!force || GLDRIVERQUIRKS().UploadCopiesPixels) return;
  if (TOpenGLRenderer* renderer = GETRENDERER())
    if (TGLContext* context = renderer->GETCONTEXT())
      context->PERFORMPRELOAD(1, 1, static_cast<int32_t>(Name), static_cast<int32_t>(Target));
}

// Returns after waiting on the fence, with TexLock held throughout, so another thread that locks
// or binds this texture is held up for as long.
void TFrameBufferTexture2::PRELOAD() {
  std::lock_guard hold(TexLock);
  if (Deleted || !Name) return;
  if (!Dirty) {
    LOG()->STR(u"--- not dirty. no need to preload");
    return;
  }
  if (!MakeCurrent()) return;
  TBindingKeeper keep;
  GL.BindTexture(Target, Name);
  DOPRELOAD(true);
  // The slide loader's preload counts only once the upload is done on the GPU.
  WaitForUpload(true);
}

// Unlike PRELOAD it does not wait: the fence is left for the thread that binds the texture next.
void TFrameBufferTexture2::UPLOAD() {
  std::lock_guard hold(TexLock);
  if (Deleted || !Name || !Dirty || !MakeCurrent()) return;
  // Destroyed before the lock guard above it, so the old binding is restored while TexLock is
  // still held.
  TBindingKeeper keep;
  GL.BindTexture(Target, Name);
  DOPRELOAD(false);
}

// These settings are stored in the bound texture object, so the texture must be bound first.
// Magnification has no mipmapped modes in GL, hence the offset on the other filter alone:
// Filtering 1 with levels in use asks for mode 1 and mode 3.
void TFrameBufferTexture2::ApplySampling() {
  GL.TexParameteri(Target, GL_TEXTURE_MAG_FILTER, FILTERMODE2GL(Filtering));
  GL.TexParameteri(Target, GL_TEXTURE_MIN_FILTER,
                   FILTERMODE2GL(Filtering + (UseMipLevels ? 2 : 0)));
  GL.TexParameteri(Target, GL_TEXTURE_WRAP_S, WRAPMODE2GL(AddressU));
  GL.TexParameteri(Target, GL_TEXTURE_WRAP_T, WRAPMODE2GL(AddressV));
  LOGGLERROR("BindTexture: glTexParameteri");
}

// Does not make a context current; the drawing thread must have done so. The order matters:
// uploads and sampling settings go to whatever is bound, and the wait has to come before the first
// draw. On false, GL's state is untouched.
bool TFrameBufferTexture2::BINDTEXTURE() {
  std::lock_guard hold(TexLock);
  if (Deleted || !Name) return false;
  GL.Enable(Target);
  GL.BindTexture(Target, Name);
  LOGGLERROR("BindTexture: glBindTexture");
  if (Dirty) DOPRELOAD(false);
  WaitForUpload(false);
  ApplySampling();
  return true;
}

void TFrameBufferTexture2::UNBINDTEXTURE() {
  GL.BindTexture(Target, 0);
  GL.Disable(Target);
  LOGGLERROR("UnbindTexture");
}

// The fence is a GL object, so deleting it needs a current context just as the texture name does.
void TFrameBufferTexture2::DODELETETEXTURE() {
  if (UploadFence && MakeCurrent()) GL.DeleteSync(static_cast<GLsync>(UploadFence));
  UploadFence = nullptr;
  TOpenGLTexture::DODELETETEXTURE();
}

// Surface pointers obtained from GETSURFACE become invalid here.
void TFrameBufferTexture2::DISPOSE() {
  TOpenGLTexture::DISPOSE();
  std::lock_guard hold(TexLock);
  for (TFrameBufferSurface*& surface : Surfaces) FreeAndNil(surface);
}

// ---------------------------------------------------------------------------------------------
// Render targets

namespace oglmacExt {

// INITTEXTURE and GETSURFACE both create levels through this override, which is how a render
// target gets surfaces that read back.
TFrameBufferSurface* TRenderTargetTexture::ALLOCSURFACE(int32_t level, int32_t width,
                                                        int32_t height) {
  return new TRenderTargetSurface(this, level, width, height);
}

// Reached through DEFINELEVELS, as DOPRELOAD does nothing for this class. The null pointer
// reserves storage and leaves its contents undefined until something is drawn. Linear filters
// replace GL's default minification, which expects mipmaps; ApplySampling sets them anew when the
// texture is bound.
void TRenderTargetTexture::UPDATETEXDATA(const TRect& /*rect*/) {
  GL.TexParameteri(Target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  GL.TexParameteri(Target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  GLint internalFormat = Type == TT_RENDERTARGET ? GL_RGB8 : GL_RGBA8;
  for (int32_t level = 0; level < LevelsCount; ++level)
    GL.TexImage2D(Target, level, internalFormat, LevelSide(Width, level), LevelSide(Height, level),
                  0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  GL.TexParameteri(Target, GL_TEXTURE_MAX_LEVEL, LevelsCount - 1);
  LOGGLERROR("RenderTarget: glTexImage2D");
  Created = true;
}

// Reads the whole level on each lock, whatever the rectangle, and needs a context for the calling
// thread. Before the texture has storage the bitmap shows zeros.
TSysBitmap* TRenderTargetSurface::LOCK(const TRect& /*rect*/, bool /*readOnly*/) {
  std::lock_guard hold(Owner->TEXLOCK());
  TGLContext* context = Owner->CONTEXT();
  if (Locked || !context || !context->STARTTHREAD()) return nullptr;
  if (ReadBack.empty()) ReadBack.assign(static_cast<size_t>(Width) * Height * 4, 0);
  if (Owner->ISCREATED()) {
    TBindingKeeper keep;
    GL.BindTexture(GL_TEXTURE_2D, Owner->GETNAME());
    // Four bytes a pixel keep each row a multiple of 4, so no padding is added and the rows match
    // Width * 4: a width of 3 gives 12 bytes.
    GL.PixelStorei(GL_PACK_ALIGNMENT, 4);
    GL.GetTexImage(GL_TEXTURE_2D, Level, GL_BGRA, GL_UNSIGNED_BYTE, ReadBack.data());
    LOGGLERROR("RenderTarget: glGetTexImage");
  }
  Locked =
      new TSysBitmap({Width, Height}, PF_BGRA8, BottomUpRows(ReadBack.data(), size_t(Width) * 4));
  return Locked;
}

// Changes made to the bitmap are dropped, since nothing is invalidated or sent back. The bitmap is
// freed, while ReadBack stays allocated for the next lock.
bool TRenderTargetSurface::UNLOCK(TSysBitmap* bmp) {
  std::lock_guard hold(Owner->TEXLOCK());
  if (!bmp || bmp != Locked) return false;
  FreeAndNil(Locked);
  return true;
}

}  // namespace oglmacExt

// ---------------------------------------------------------------------------------------------
// Checker, factory and unit

void CHECKAPPLEEXTS(const std::string& extensions, TBackBufferFactory& /*back*/,
                    TTextureFactory& texture, TVertexListFactory& /*vertexList*/) {
  // Leaves the texture factory as it was unless both extensions are listed and both groups load.
  bool framebuffers = GLEXTENSIONLISTED(extensions.c_str(), "GL_EXT_framebuffer_object") ||
                      GLEXTENSIONLISTED(extensions.c_str(), "GL_ARB_framebuffer_object");
  if (!framebuffers || !GLEXTENSIONLISTED(extensions.c_str(), "GL_ARB_sync")) return;
  // Both groups must load: the entry points of both are called without further checks.
  bool loaded = LOAD_GL_EXT_FRAMEBUFFER_OBJECT();
  // The call stands left of the && so that it runs even when the first group failed; the other way
  // round it would be skipped.
  loaded = LOAD_GL_ARB_SYNC() && loaded;
  if (loaded) texture = CREATEFRAMEBUFFERTEXTURE2;
}

T3DTexture* CREATEFRAMEBUFFERTEXTURE2(TOpenGLRenderer* renderer, TTextureType type, int32_t width,
                                      int32_t height, bool mipmapped, TRenderError& error) {
  // Stands until INITTEXTURE reports its own result, so a size of zero or less and an unknown type
  // both return null with RE_INVALID.
  error = RE_INVALID;
  if (width <= 0 || height <= 0) return nullptr;
  TFrameBufferTexture2* texture = nullptr;
  switch (type) {
    case TT_COLOR32:
    case TT_GRAY8:
    case TT_COLOR16:
      texture = new TFrameBufferTexture2(renderer, type, width, height, mipmapped);
      break;
    case TT_RENDERTARGET:
    case TT_RENDERTARGETALPHA:
      texture = new oglmacExt::TRenderTargetTexture(renderer, type, width, height, mipmapped);
      break;
    default:
      return nullptr;
  }
  error = texture->INITTEXTURE();
  // Without a usable GL name the texture is freed here together with its surfaces, and the caller
  // gets the error alone.
  if (error != RE_NONE) {
    FreeAndNil(texture);
    return nullptr;
  }
  // A render target's storage comes with it: pools lend targets ahead of the frames that draw
  // into them, and making a screen-sized one costs a frame or more on a software rasteriser.
  if (type == TT_RENDERTARGET || type == TT_RENDERTARGETALPHA) texture->DEFINELEVELS();
  return texture;
}

namespace oglmacExt {

// DoneUnit must name the same function for the registration to be undone.
void InitUnit() { REGISTERCHECK(CHECKAPPLEEXTS); }

void DoneUnit() { UNREGISTERCHECK(CHECKAPPLEEXTS); }

}  // namespace oglmacExt

}  // namespace sp
