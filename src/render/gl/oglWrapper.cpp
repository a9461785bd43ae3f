/*
 * Implements the 3D device's engine, renderer, textures, vertex lists and shaders on OpenGL. The
 * engine makes a renderer, gives it a context, loads the GL entry points, lets the registered
 * checkers replace the software factories, and then creates the back buffer. A frame runs from
 * BEGINSCENE through target changes, clears and draws to ENDSCENE and PRESENT. Created objects are
 * listed in the device's TDevStore, through which they learn that the store or their renderer is
 * going away. GL acts on the calling thread's context, so renderer methods make it current before
 * they draw; the renderer's Mutex guards the target and the matrices.
 */
#include "render/gl/oglWrapper.h"

#include <algorithm>
#include <cstring>

#include "base/log/FrameTrace.h"
#include "base/log/StartupTrace.h"
#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "render/device/DisplayHooks.h"
#include "render/egl/MACOPENGLEVENTS.h"
#include "render/gl/DriverHeadroom.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglShaderProgram.h"

namespace sp {

namespace {

// The three address modes all clamp to the edge, so a texture does not repeat whichever mode is
// set.
constexpr GLenum WRAPMODES[3] = {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
constexpr GLenum FILTERMODES[4] = {GL_NEAREST, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST,
                                   GL_LINEAR_MIPMAP_LINEAR};
// The order must follow T3DPrimitiveType, whose value DORENDERVERTEXLIST uses as the index;
// SETRENDERUSAGE caps that value at PT_POINTSPRITES beforehand.
constexpr GLenum PRIMITIVEMODE2GL[7] = {GL_POINTS,    GL_LINES,          GL_LINE_STRIP,
                                        GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,
                                        GL_POINTS};

// The registered extension checkers, in registration order. Guarded by CheckListLock.
std::mutex CheckListLock;
// Exists only between InitUnit and DoneUnit; outside that span registering and unregistering do
// nothing.
std::vector<TExtensionChecker>* CHECKLIST = nullptr;

void WriteMissingSampler(int32_t stage) {
  WriteStdOut("Uniform with name \"tex" + std::to_string(stage) +
              "\" is not declared in shader program\n");
}

}  // namespace

uint32_t WRAPMODE2GL(TTextureAddressMode mode) { return WRAPMODES[std::min<int>(mode, 2)]; }
// A filter out of range takes the nearest end: -1 gives GL_NEAREST and 7 gives
// GL_LINEAR_MIPMAP_LINEAR.
uint32_t FILTERMODE2GL(int32_t filter) { return FILTERMODES[std::clamp(filter, 0, 3)]; }

// Duplicates are kept, so a checker registered twice runs twice; UNREGISTERCHECK removes all its
// entries at once.
void REGISTERCHECK(TExtensionChecker checker) {
  std::lock_guard hold(CheckListLock);
  if (CHECKLIST) CHECKLIST->push_back(checker);
}

void UNREGISTERCHECK(TExtensionChecker checker) {
  std::lock_guard hold(CheckListLock);
  if (CHECKLIST) std::erase(*CHECKLIST, checker);
}

// The factories pass by reference through the checkers in registration order, so a later checker
// sees, and may replace, what an earlier one chose.
void GETEXTENSIONSUPPORTED(const std::string& extensions, TBackBufferFactory& back,
                           TTextureFactory& texture, TVertexListFactory& vertexList) {
  // The checkers run on a copy, outside the lock: one that registers or unregisters from within
  // its call would otherwise deadlock on CheckListLock, which is not recursive.
  std::vector<TExtensionChecker> checkers;
  {
    std::lock_guard hold(CheckListLock);
    if (CHECKLIST) checkers = *CHECKLIST;
  }
  for (TExtensionChecker checker : checkers) checker(extensions, back, texture, vertexList);
}

// ---------------------------------------------------------------------------------------------
// Device store

TDevStore::TDevStore(TDrawDevice* device) : Device(device) {
  // The lists must exist before the store is added to the device, where other threads can find it
  // and call ADD.
  for (TList*& list : Lists) list = new TList;
  if (!device) return;
  TSysLockHold hold(device->ListsLock);
  device->Stores()->ADD(this);
}

void TDevStore::ADD(TKind kind, TObject* obj) {
  TSysLockHold hold(Lock);
  Lists[kind]->ADD(obj);
}

void TDevStore::REMOVE(TKind kind, TObject* obj) {
  TSysLockHold hold(Lock);
  // The list is null once DISPOSE has freed it, and a late removal then does nothing.
  if (Lists[kind]) Lists[kind]->REMOVE(obj);
}

// Returns a snapshot, so that callers can notify the objects without holding Lock, and an object
// that calls REMOVE meanwhile does not disturb the walk.
std::vector<TObject*> TDevStore::ITEMS(TKind kind) {
  TSysLockHold hold(Lock);
  std::vector<TObject*> items;
  for (int32_t i = 0; i < Lists[kind]->GetCount(); ++i) items.push_back(Lists[kind]->GETITEMS(i));
  return items;
}

void TDevStore::DISPOSE() {
  // The objects outlive their store: each forgets it and is told through its lost callback.
  for (TKind kind : {Textures, VolumeTextures, VertexLists, Shaders})
    for (TObject* obj : ITEMS(kind))
      if (auto* item = dynamic_cast<TDevStoreItem*>(obj)) item->STOREGONE();
  // CREATERENDERER lists TOpenGLRenderer objects under this kind, which the static cast relies on.
  for (TObject* obj : ITEMS(Renderers)) static_cast<TOpenGLRenderer*>(obj)->STOREGONE();
  TSysLockHold hold(Lock);
  for (TList*& list : Lists) FreeAndNil(list);
  TRefObject::DISPOSE();
}

// ---------------------------------------------------------------------------------------------
// Engine

int32_t TOpenGLEngine::GETMONITORINDEX(const TRect& rect) {
  // Picks the display sharing the largest area with rect. A 1000 x 500 window with 300 columns on
  // one monitor and 700 on the next compares 150000 with 350000 and takes the second. A tie keeps
  // the monitor listed first, and no overlap at all gives display 0.
  int64_t bestArea = 0;
  int32_t display = 0;
  for (const TMonitorInfo& monitor : GETMONITORS()) {
    TRect common;
    if (!INTERSECTRECT(common, rect, monitor.Bounds)) continue;
    // Widened before the multiplication: 65536 x 32768 no longer fits a signed 32-bit value.
    int64_t area = int64_t{common.Width()} * common.Height();
    if (area > bestArea) {
      bestArea = area;
      display = monitor.DisplayId;
    }
  }
  return display;
}

// The texture limits are fixed answers that need no context. An unknown name gives 0.
uint32_t TOpenGLEngine::GETINFOVALUE(const std::string& name, int32_t /*param*/) {
  if (name == "MaxTexWidth" || name == "MaxTexHeight") return 4096;
  if (name == "Vendor") {
    // The entry point is null until the core group has loaded, and glGetString itself answers null
    // without a current context; both cases end as 0xFFFFFFFF.
    const GLubyte* vendor = GL.GetString ? GL.GetString(GL_VENDOR) : nullptr;
    bool intel = vendor && std::strcmp(reinterpret_cast<const char*>(vendor), "Intel Inc.") == 0;
    return intel ? 0x8086 : 0xFFFFFFFF;
  }
  return 0;
}

bool TOpenGLEngine::GETDISPLAYMODE(TDisplayMode& mode, int32_t index) {
  return oglContext::GETDISPLAYMODE && oglContext::GETDISPLAYMODE(mode, index);
}

TShaderAwaliability TOpenGLEngine::CANUSESHADER(int32_t /*kind*/) { return 2; }

// Builds the renderer in an order that matters: store, context, entry points, factories, back
// buffer. A failure on the way frees the renderer, whose DISPOSE takes it out of the store and
// releases whatever context it has, and returns null.
T3DRenderer* TOpenGLEngine::CREATERENDERER(TDrawDevice* device, const TRendererParams& params) {
  if (!device) return nullptr;
  auto* renderer = new TOpenGLRenderer(device);
  TDevStore* store = nullptr;
  {
    // Renderers of one device share its first TDevStore. The hold ends before a new store is made,
    // because the store's constructor takes ListsLock itself.
    TSysLockHold hold(device->ListsLock);
    int32_t index = 0;
    if (device->Stores()->FINDFIRSTCLASS<TDevStore>(index))
      store = static_cast<TDevStore*>(device->Stores()->GETITEMS(index));
  }
  if (!store) store = new TDevStore(device);
  renderer->Store = store;
  store->ADD(TDevStore::Renderers, renderer);

  TRect rect = device->GETRECT();
  TNativeWindow window = device->GETWINDOW();
  // The driver's start-up does not survive running out of memory (DriverHeadroom.h).
  renderer->Context = ALLOCGLCONTEXT && HASADDRESSSPACEFOR(kContextHeadroom)
                          ? ALLOCGLCONTEXT(window, {rect.Width(), rect.Height()})
                          : nullptr;
  // STARTTHREAD has to succeed before the steps below, since glGetString and the factories need a
  // current context.
  if (!renderer->Context || !renderer->Context->STARTTHREAD()) {
    LOG()->STR(u"OpenGL context cannot be made");
    Free(renderer);
    return nullptr;
  }
  // A headless device has no window whose sub-rectangle could change.
  if (window && !rect.IsEmpty()) {
    SETOPENGLSUBRECT(window, rect);
    SENDWINDOWSUBRECTCHANGENOTIFY(window);
  }

  // Each loader stands to the left of &&, so it runs even after an earlier group has failed.
  bool loaded = LOAD_GL_VERSION_1_4();
  loaded = LOAD_GL_ARB_MULTITEXTURE() && loaded;
  loaded = LOAD_GL_ARB_SHADER_OBJECTS() && loaded;
  loaded = LOAD_GL_EXT_BLEND_FUNC_SEPARATE() && loaded;
  if (!loaded) {
    Free(renderer);
    LOG()->STR(u"tex3d not supported");
    return nullptr;
  }
  // A null answer counts as an empty extension list.
  const GLubyte* extString = GL.GetString(GL_EXTENSIONS);
  LOGGLERROR("glGetString(GL_EXTENSIONS)");
  std::string extensions = extString ? reinterpret_cast<const char*>(extString) : "";
  renderer->AnySizeTextures =
      GLEXTENSIONLISTED(extensions.c_str(), "GL_ARB_texture_non_power_of_two");

  // The software factories are set first as defaults, which the checkers called next may
  // overwrite. HASRENDERTARGETS later compares against this default.
  renderer->BackBufferFactory = CREATEBACKBUFFER;
  renderer->TextureFactory = CREATESOFTWARETEXTURE;
  renderer->VertexListFactory = CREATESOFTWAREVERTEXLIST;
  GETEXTENSIONSUPPORTED(extensions, renderer->BackBufferFactory, renderer->TextureFactory,
                        renderer->VertexListFactory);
  {
    // The back buffer comes from the factory the checkers settled on, so it cannot be made any
    // earlier.
    std::lock_guard hold(renderer->Mutex);
    renderer->BackBuffer = renderer->BackBufferFactory(renderer);
    renderer->Target = renderer->BackBuffer;
  }
  if (device->GETFULLSCREEN())
    renderer->Context->STARTFULLSCREEN(params.Rect.Width(), params.Rect.Height(),
                                       params.RefreshRate, params.Display);
  else
    renderer->Context->STOPFULLSCREEN(true);
  return renderer;
}

// ---------------------------------------------------------------------------------------------
// Renderer

TOpenGLRenderer::TOpenGLRenderer(TDrawDevice* device) : T3DRenderer(device), PixelFormat(PF_BGR8) {
  // Identity matrices give the first RELOADMATRICES something valid to load before any SETMATRIX.
  for (auto& matrix : Matrices) matrix = GETIDENTITYMATRIX();
}

bool TOpenGLRenderer::MAKECURRENT() { return Context && Context->STARTTHREAD(); }

// Takes the device rectangle's Bottom, not its height: a device spanning rows 20 to 620 gives 620.
// Without a device the context's size is used.
int32_t TOpenGLRenderer::BACKBUFFERHEIGHT() {
  if (TDrawDevice* device = GETDEVICE()) return device->GETRECT().Bottom;
  return Context ? Context->GETDEVICESIZE().cy : 0;
}

int32_t TOpenGLRenderer::BACKBUFFERWIDTH() {
  if (TDrawDevice* device = GETDEVICE()) return device->GETRECT().Right;
  return Context ? Context->GETDEVICESIZE().cx : 0;
}

// Called while the store is being disposed, so it drops the pointer without calling REMOVE.
// Objects created afterwards are returned unlisted, and SETCLIPCUBE refuses to work.
void TOpenGLRenderer::STOREGONE() {
  Store.store(nullptr);
  if (OnDeviceLost) OnDeviceLost(this);
}

// Lets null pass through, so the creating methods can hand over a failed factory result unchecked.
template <class T>
T* TOpenGLRenderer::Register(TDevStore::TKind kind, T* obj) {
  if (!obj) return nullptr;
  if (TDevStore* store = GETSTORE()) store->ADD(kind, obj);
  return obj;
}

// GL_MODULATE multiplies the texture by the vertex colour, which is why the white colour array of
// TSoftwareVertexList leaves a picture's own colours unchanged.
void TOpenGLRenderer::ENABLEGLDEFAULTS() {
  GL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  LOGGLERROR("glTexEnvi");
  GL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  GL.Enable(GL_BLEND);
  LOGGLERROR("Setting Alpha");
}

// Decides once per frame whether there is memory to draw. CLEAR, DRAWPRIMITIVE and PRESENT read
// RoomToDraw afterwards, so a frame is drawn or skipped as a whole. The result is true even for a
// skipped frame.
bool TOpenGLRenderer::BEGINSCENE() {
  const bool room = HASADDRESSSPACEFOR(kDriverHeadroom);
  // Logged only when the state changes; a lasting shortage would otherwise write a line for each
  // frame.
  if (room != RoomToDraw)
    LOG()->STR(room ? u"TOpenGLRenderer: memory again, frames are drawn"
                    : u"TOpenGLRenderer: no memory to spare, frames are skipped");
  RoomToDraw = room;
  FRAMESTARTED();
  MAKECURRENT();
  if (Context) Context->SETDRAWINGTHREAD();
  LOGGLERROR("TOpenGLRenderer. PRE BeginScene");
  ENABLEGLDEFAULTS();
  {
    std::lock_guard hold(Mutex);
    // A null target counts as the back buffer, so the SETRENDERTARGET call below sees no change
    // and does not end a target left over from an earlier scene.
    Target = nullptr;
  }
  SETRENDERTARGET(nullptr);
  return true;
}

// Ends the current target and leaves Target null, which the other methods read as the back buffer.
bool TOpenGLRenderer::ENDSCENE() {
  std::lock_guard hold(Mutex);
  if (Target) Target->ENDRENDER();
  Target = nullptr;
  return true;
}

void TOpenGLRenderer::FLUSH() {
  // The entry point is null while the core group has not loaded.
  if (!MAKECURRENT() || !GL.Flush) return;
  GL.Flush();
  LOGGLERROR("TOpenGLRenderer.FLUSH: glFlush");
}

bool TOpenGLRenderer::PRESENT(const TRect* /*dest*/, const TRect* /*src*/, int32_t /*count*/) {
  // A skipped frame leaves the window's last picture.
  if (!RoomToDraw) return false;
  MAKECURRENT();
  bool offScreen;
  {
    std::lock_guard hold(Mutex);
    offScreen = Target && Target != BackBuffer;
  }
  // An off-screen target still selected is ended here, and the back buffer bound again, before the
  // swap.
  if (offScreen) SETRENDERTARGET(nullptr);
  bool swapped = Context && Context->SWAPBUFFERS();
  // Reset even when the swap fails.
  ClearedSincePresent = false;
  return swapped;
}

// Null selects the back buffer. A surface that is not a TOpenGLSurface is refused, and the current
// target stays as it was.
bool TOpenGLRenderer::SETRENDERTARGET(T3DSurface* surface) {
  MAKECURRENT();
  std::lock_guard hold(Mutex);
  TOpenGLSurface* next = surface ? dynamic_cast<TOpenGLSurface*>(surface) : BackBuffer;
  if (!next) return false;
  TOpenGLSurface* current = Target ? Target : BackBuffer;
  if (next != current && current) {
    current->ENDRENDER();
    LOGGLERROR("SetRenderTarget: EndRender");
  }
  // The current target is bound again as well: a scene starts by selecting the back buffer.
  Target = next;
  next->BINDRENDER();
  LOGGLERROR("Setting render target");
  // Matrix stacks belong to a context and each thread has its own, so the stored matrices are
  // loaded into the one now drawing.
  RELOADMATRICES();
  return true;
}

T3DSurface* TOpenGLRenderer::GETRENDERTARGET() {
  std::lock_guard hold(Mutex);
  return Target;
}

// Makes the back buffer on first demand if there is none. The result is true even when no factory
// could supply one, so a caller must also look at surface.
bool TOpenGLRenderer::GETBACKBUFFER(T3DSurface*& surface) {
  std::lock_guard hold(Mutex);
  if (!BackBuffer) BackBuffer = BackBufferFactory ? BackBufferFactory(this) : nullptr;
  surface = BackBuffer;
  return true;
}

// SETRENDERTARGET and SETMATRIX call this with Mutex held, so Mutex has to be recursive.
void TOpenGLRenderer::RELOADMATRICES() {
  std::lock_guard hold(Mutex);
  // Saves the matrix mode, so that the caller's choice survives the two switches below.
  GL.PushAttrib(GL_TRANSFORM_BIT);
  GL.MatrixMode(GL_PROJECTION);
  GL.LoadMatrixf(&Matrices[MT_PROJECTION].M[0][0]);
  GL.MatrixMode(GL_MODELVIEW);
  // glMultMatrixf multiplies on the right, so the result is view times world: a vertex goes
  // through the world matrix first and the view matrix second. Swapping the two calls would
  // reverse that.
  GL.LoadMatrixf(&Matrices[MT_VIEW].M[0][0]);
  GL.MultMatrixf(&Matrices[MT_WORLD].M[0][0]);
  GL.PopAttrib();
  LOGGLERROR("Reloading matrices");
}

bool TOpenGLRenderer::SETMATRIX(TMatrixType kind, const TTransformMatrix& m) {
  // Other kinds would index outside Matrices.
  if (kind < MT_WORLD || kind > MT_PROJECTION) return false;
  MAKECURRENT();
  std::lock_guard hold(Mutex);
  Matrices[kind] = m;
  RELOADMATRICES();
  return true;
}

bool TOpenGLRenderer::SETCLIPCUBE(const TRect& rect, float zmin, float zmax) {
  if (!GETSTORE()) return false;
  MAKECURRENT();
  int32_t height;
  {
    // The height must be that of the surface being drawn to, as the flip below depends on it.
    std::lock_guard hold(Mutex);
    bool offScreen = Target && Target != BackBuffer;
    height = offScreen ? Target->GETSIZE().cy : BACKBUFFERHEIGHT();
  }
  // GL places the viewport from the bottom edge. On a target 600 high, a rectangle from row 100 to
  // row 300 gets y = 600 - 300 = 300 and height 200.
  GL.Viewport(rect.Left, height - rect.Bottom, rect.Width(), rect.Height());
  LOGGLERROR("SetClipCube. glViewport");
  GL.DepthRange(zmin, zmax);
  LOGGLERROR("SetClipCube. glDepthRange");
  return true;
}

// Obeys the scissor that CLEAR has set. With neither flag given the mask stays 0 and glClear
// changes nothing.
void TOpenGLRenderer::DOCLEAR(TFColorA color, float depth, TClearFlags flags) {
  GLbitfield bits = 0;
  if (flags & CF_COLOR) {
    float r, g, b, a;
    FCOLORATOFLOATS(color, r, g, b, a);
    GL.ClearColor(r, g, b, a);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & CF_DEPTH) {
    GL.ClearDepth(depth);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  GL.Clear(bits);
  LOGGLERROR("glClear");
}

bool TOpenGLRenderer::CLEAR(const TRect* rects, int32_t count, TFColorA color, float depth,
                            TClearFlags flags) {
  // A skipped frame clears nothing either: a clear allocates in the driver like a draw.
  if (!RoomToDraw) return false;
  ClearedSincePresent = true;
  MAKECURRENT();
  bool offScreen;
  TSize size;
  {
    std::lock_guard hold(Mutex);
    offScreen = Target && Target != BackBuffer;
    size = offScreen ? Target->GETSIZE() : TSize{BACKBUFFERWIDTH(), BACKBUFFERHEIGHT()};
  }
  const int32_t height = size.cy;
  // Saves both the scissor box and its enable flag, which the loop or the branch below changes;
  // the matching glPopAttrib restores them.
  GL.PushAttrib(GL_SCISSOR_BIT);
  if (rects && count > 0) {
    GL.Enable(GL_SCISSOR_TEST);
    for (int32_t i = 0; i < count; ++i) {
      const TRect& r = rects[i];
      // A rectangle wholly outside the target clears nothing; the driver would still build a
      // program to clear it (tens of milliseconds on the software rasteriser).
      if (r.Right <= 0 || r.Bottom <= 0 || r.Left >= size.cx || r.Top >= size.cy) continue;
      // GL counts rows from the bottom, on the back buffer as on a texture.
      GL.Scissor(r.Left, height - r.Bottom, r.Width(), r.Height());
      LOGGLERROR("Clear. glScissor");
      DOCLEAR(color, depth, flags);
    }
  } else {
    // Without rectangles the whole target is cleared, so a scissor left enabled must not limit it.
    GL.Disable(GL_SCISSOR_TEST);
    DOCLEAR(color, depth, flags);
  }
  GL.PopAttrib();
  LOGGLERROR("Clear. glPopAttrib");
  return true;
}

// Applies the stored operation just before a draw, once it is known how the source textures and
// the target hold alpha. Operations 0 and 2 blend alike.
void TOpenGLRenderer::SetBlendState(bool premultiplied) {
  bool targetPremultiplied = false;
  {
    std::lock_guard hold(Mutex);
    if (Target)
      if (T3DTexture* owner = Target->OWNERTEXTURE()) targetPremultiplied = owner->Premultiplied;
  }
  switch (Blend) {
    case 0:
    case 2:
      GL.BlendEquation(GL_FUNC_ADD);
      // A premultiplied source already has alpha in its colour, so it enters with factor one:
      // half-transparent white is stored as 0.5, and a second multiplication would make it 0.25.
      // For a premultiplied target the separate alpha factor of one does the same for coverage:
      // alpha 0.5 drawn on an empty target must leave 0.5, where GL_SRC_ALPHA would leave 0.25.
      if (premultiplied)
        GL.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      else if (targetPremultiplied)
        GL.BlendFuncSeparateEXT(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
      else
        GL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case 1:
      // GL_MAX keeps the larger of source and target in each component and ignores the blend
      // factors.
      GL.BlendEquation(GL_MAX);
      GL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    // An unlisted operation keeps whatever blending the context has from before.
    default:
      break;
  }
  LOGGLERROR("Setting blend operation");
}

bool TOpenGLRenderer::DRAWPRIMITIVE(T3DTexture* const* textures, int32_t count, T3DVertexList* list,
                                    TDrawFlags flags) {
  // The cast gives null for a null list or one of another class, and the draw is refused.
  auto* vertices = dynamic_cast<TOpenGLVertexList*>(list);
  if (!vertices || !RoomToDraw) return false;
  // Capped at the eight stages; a null array counts as no textures, so the loops below never read
  // it.
  count = textures ? std::clamp(count, 0, 8) : 0;
  // A single premultiplied texture makes the whole draw count as premultiplied.
  bool premultiplied = false;
  if (flags & DF_TEXTURED)
    for (int32_t i = 0; i < count; ++i)
      premultiplied = premultiplied || (textures[i] && textures[i]->Premultiplied);
  MAKECURRENT();
  GL.Disable(GL_CULL_FACE);
  SetBlendState(premultiplied);
  // A null or foreign texture is passed over and its unit left alone, so later textures keep their
  // stage numbers.
  for (int32_t i = 0; i < count; ++i) {
    auto* texture = dynamic_cast<TOpenGLTexture*>(textures[i]);
    if (!texture) continue;
    GL.ActiveTexture(GL_TEXTURE0 + i);
    texture->BINDTEXTURE();
    // The bias is state of the texture unit, not of the texture, so it is set while this unit is
    // active.
    if (texture->USESMIPLEVELS())
      GL.TexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, texture->MIPLODBIAS());
    LOGGLERROR("Binding texture");
  }
  vertices->DORENDERVERTEXLIST(flags, count);
  LOGGLERROR("Drawing primitive");
  // Runs backwards, so that a draw with a texture on stage 0 ends with unit 0 active.
  for (int32_t i = count - 1; i >= 0; --i) {
    auto* texture = dynamic_cast<TOpenGLTexture*>(textures[i]);
    if (!texture) continue;
    GL.ActiveTexture(GL_TEXTURE0 + i);
    texture->UNBINDTEXTURE();
  }
  LOGGLERROR("Unbinding textures");
  return true;
}

// Points the sampler at its unit: stage 2 sets "tex2" to 2. Without a program there is nothing to
// set.
void TOpenGLRenderer::SetSamplerUniform(int32_t stage) {
  if (Program && !Program->SETUNIFORM1I("tex" + std::to_string(stage), stage))
    WriteMissingSampler(stage);
}

// Stages remembers which GL target was enabled on each unit, so that clearing a stage unbinds and
// disables just that. A texture of an unknown class clears the stage like null.
bool TOpenGLRenderer::SETTEXTUREONSTAGE(int32_t stage, TBaseTexture* texture) {
  // A stage outside the eight would index past the stage table.
  if (!SP_ASSERT(stage >= 0 && stage < 8, "SetTextureOnStage: stage out of range")) return false;
  MAKECURRENT();
  // A volume is kept as a flat picture of stacked slices, hence the 2D target.
  if (auto* volume = dynamic_cast<TOpenGLVolumeTexture*>(texture)) {
    GL.ActiveTexture(GL_TEXTURE0 + stage);
    GL.Enable(GL_TEXTURE_2D);
    volume->BINDVOLUME();
    Stages[stage] = GL_TEXTURE_2D;
  } else if (auto* plane = dynamic_cast<TOpenGLTexture*>(texture)) {
    GL.ActiveTexture(GL_TEXTURE0 + stage);
    plane->BINDTEXTURE();
    Stages[stage] = GL_TEXTURE_2D;
  } else {
    if (Stages[stage] != 0) {
      GL.ActiveTexture(GL_TEXTURE0 + stage);
      GL.BindTexture(Stages[stage], 0);
      GL.Disable(Stages[stage]);
      Stages[stage] = 0;
    }
    GL.ActiveTexture(GL_TEXTURE0);
    LOGGLERROR("SetTextureOnStage: nil");
    return true;
  }
  LOGGLERROR("SetTextureOnStage");
  SetSamplerUniform(stage);
  // Later calls that choose no unit, such as the bind in PRELOAD, would otherwise replace the
  // texture on this stage.
  GL.ActiveTexture(GL_TEXTURE0);
  return true;
}

// The factory's error code stops here; the caller sees only a null texture.
T3DTexture* TOpenGLRenderer::CREATETEXTURE(TTextureType kind, int32_t width, int32_t height,
                                           bool mipmapped) {
  MAKECURRENT();
  TRenderError error = RE_NONE;
  T3DTexture* texture =
      TextureFactory ? TextureFactory(this, kind, width, height, mipmapped, error) : nullptr;
  return Register(TDevStore::Textures, texture);
}

// Judged by the factory: the software one is still in place when no checker has replaced it.
bool TOpenGLRenderer::HASRENDERTARGETS() {
  return TextureFactory && TextureFactory != CREATESOFTWARETEXTURE;
}

TVolumeTexture* TOpenGLRenderer::CREATEVOLUMETEXTURE(int32_t width, int32_t height, int32_t depth) {
  // The volume multiplies these sizes to get its storage, so each has to be positive.
  if (width <= 0 || height <= 0 || depth <= 0) return nullptr;
  MAKECURRENT();
  return Register(TDevStore::VolumeTextures, new TOpenGLVolumeTexture(this, width, height, depth));
}

T3DVertexList* TOpenGLRenderer::CREATEVERTEXLIST(int32_t stages, TVertexFormat format,
                                                 int32_t count) {
  MAKECURRENT();
  T3DVertexList* list =
      VertexListFactory ? VertexListFactory(this, stages, format, count) : nullptr;
  return Register(TDevStore::VertexLists, list);
}

// Only stored; SetBlendState applies it at the next draw, so no context is needed here.
bool TOpenGLRenderer::SETBLENDOPERATION(TBlendOperation op) {
  Blend = op;
  return true;
}

// Builds a program around one shader, which leaves the other stage to GL's fixed pipeline. Each
// failure frees what was made so far and returns null; the compiler's log goes to standard output.
T3DShader* TOpenGLRenderer::REGISTERSHADER(const std::string& source, TShaderType kind) {
  if (!MAKECURRENT() || !HASADDRESSSPACEFOR(kDriverHeadroom)) {
    LOG()->STR(u"TOpenGLRenderer.RegisterShader: no context or no memory for the compile");
    return nullptr;
  }
  auto* shader = new TGLShader(kind);
  if (!shader->GETHANDLE()) {
    Free(shader);
    return nullptr;
  }
  if (!shader->COMPILE(source)) {
    WriteStdOut(shader->LOG() + "\n");
    Free(shader);
    return nullptr;
  }
  auto* program = new TGLShaderProgram;
  program->ADDSHADER(shader);
  bool linked = program->LINK();
  // The program keeps the attached GL shader.
  Free(shader);
  if (!linked) {
    Free(program);
    return nullptr;
  }
  std::lock_guard hold(Mutex);
  // The TOGLShader takes over the program and frees it in its DISPOSE.
  return Register(TDevStore::Shaders, new TOGLShader(this, program));
}

// Null, or a shader of another class, returns to the fixed pipeline. Program is the one that later
// uniform and sampler calls address, so it has to match what is bound.
bool TOpenGLRenderer::SETSHADER(T3DShader* shader) {
  MAKECURRENT();
  if (auto* wrapped = dynamic_cast<TOGLShader*>(shader)) {
    wrapped->GETPROGRAM()->BIND();
    Program = wrapped->GETPROGRAM();
  } else {
    TGLShaderProgram::UNBIND();
    Program = nullptr;
  }
  return true;
}

bool TOpenGLRenderer::SETSHADERCONSTANTF(int32_t reg, const float* values, int32_t components,
                                         int32_t count) {
  if (!Program) return false;
  if (!SP_ASSERT(components >= 1 && components <= 4, "SetShaderConstantF: components"))
    return false;
  MAKECURRENT();
  // The register number forms the uniform's name: register 3 is "u3". The call is false when the
  // bound program does not use that name.
  std::string name = "u" + std::to_string(reg);
  switch (components) {
    case 1:
      return Program->SETUNIFORM1FV(name, values, count);
    case 2:
      return Program->SETUNIFORM2FV(name, values, count);
    case 3:
      return Program->SETUNIFORM3FV(name, values, count);
    default:
      return Program->SETUNIFORM4FV(name, values, count);
  }
}

// Works inwards: the back buffer goes first, then the ties to the store and its objects, and the
// context last, so that it still exists while RENDERERGONE runs.
void TOpenGLRenderer::DISPOSE() {
  {
    std::lock_guard hold(Mutex);
    FreeAndNil(BackBuffer);
    Target = nullptr;
  }
  // exchange leaves null behind, so the store can be used for this farewell only once.
  if (TDevStore* store = Store.exchange(nullptr)) {
    store->REMOVE(TDevStore::Renderers, this);
    // What this renderer made outlives it, but must not reach it again.
    for (auto kind : {TDevStore::Textures, TDevStore::VolumeTextures, TDevStore::VertexLists,
                      TDevStore::Shaders})
      for (TObject* obj : store->ITEMS(kind))
        if (auto* item = dynamic_cast<TDevStoreItem*>(obj)) item->RENDERERGONE(this);
  }
  if (RELEASEGLCONTEXT) RELEASEGLCONTEXT(Context);
  Context = nullptr;
  T3DRenderer::DISPOSE();
}

// ---------------------------------------------------------------------------------------------
// Textures

TOpenGLTexture::TOpenGLTexture(TOpenGLRenderer* renderer)
    : Renderer(renderer), Target(GL_TEXTURE_2D) {
  // Store and context are copied from the renderer, so that DISPOSE can unlist the texture and
  // delete its GL name without going through the renderer.
  if (renderer) {
    Store = renderer->GETSTORE();
    Context = renderer->GETCONTEXT();
  }
}

void TOpenGLTexture::SETADDRESSMODE(TTextureAddressMode u, TTextureAddressMode v) {
  AddressU = u;
  AddressV = v;
}

void TOpenGLTexture::GETADDRESSMODE(TTextureAddressMode& u, TTextureAddressMode& v) {
  u = AddressU;
  v = AddressV;
}

bool TOpenGLTexture::MakeCurrent() { return Context && Context->STARTTHREAD(); }

void TOpenGLTexture::DODELETETEXTURE() {
  // When no context can be made current the name is kept, since nothing was deleted.
  if (!Name || !MakeCurrent()) return;
  GLuint name = Name;
  GL.DeleteTextures(1, &name);
  LOGGLERROR("Deleting Texture " + std::to_string(name));
  Name = 0;
}

// Deleted makes this happen once: a second call neither deletes nor reports again, and PRELOAD
// refuses from then on. DISPOSE calls it with TexLock already held, so that lock has to be
// recursive.
void TOpenGLTexture::DELETETEXTURE(bool skip) {
  std::lock_guard hold(TexLock);
  if (Deleted || skip) return;
  Deleted = true;
  DODELETETEXTURE();
  if (OnLost) {
    // An exception from the callback must not leave here, as this also runs during disposal.
    try {
      OnLost(this);
    } catch (...) {
    }
  }
}

// Called by the store's own DISPOSE. With Store null, the texture's later DISPOSE does not try to
// unlist itself from a store that is gone.
void TOpenGLTexture::STOREGONE() {
  Store.store(nullptr);
  Renderer.store(nullptr);
  if (OnLost) OnLost(this);
}

void TOpenGLTexture::DISPOSE() {
  {
    // The block ends TexLock before the base class tears the object down.
    std::lock_guard hold(TexLock);
    DELETETEXTURE(false);
    if (TDevStore* store = Store.exchange(nullptr)) store->REMOVE(TDevStore::Textures, this);
  }
  T3DTexture::DISPOSE();
}

TSoftwareSurface::TSoftwareSurface(TSoftwareTexture* owner, int32_t width, int32_t height)
    : Owner(owner) {
  SETSIZE(width, height);
}

// Negative sizes become 0 and the pixels start as zeros. The array may move, so no bitmap from
// LOCK may be in use.
void TSoftwareSurface::SETSIZE(int32_t width, int32_t height) {
  Width = std::max(width, 0);
  Height = std::max(height, 0);
  Pixels.assign(static_cast<size_t>(Width) * Height, 0);
}

TPixelFormat* TSoftwareSurface::GETPIXELFORMAT() { return PF_BGRA8; }

T3DTexture* TSoftwareSurface::OWNERTEXTURE() { return Owner; }

// Hands out a bitmap whose rows point straight into Pixels, so writes need no copying back. An
// empty rect means the whole surface; one that misses the surface gives null, as does a second
// lock before UNLOCK.
TSysBitmap* TSoftwareSurface::LOCK(const TRect& rect, bool readOnly) {
  if (Locked) return nullptr;
  TRect whole{0, 0, Width, Height};
  TRect area = whole;
  if (!rect.IsEmpty() && !INTERSECTRECT(area, rect, whole)) return nullptr;
  if (area.IsEmpty()) return nullptr;
  // Bitmap row 0 is the last row of the array: OpenGL stores pictures bottom-up.
  TScanLines rows;
  // In a surface 10 wide and 4 high, with Left 2, row 0 starts at pixel (4 - 1 - 0) * 10 + 2 = 32
  // and row 3 at pixel 2.
  for (int32_t y = area.Top; y < area.Bottom; ++y)
    rows.push_back(reinterpret_cast<uint8_t*>(
        &Pixels[static_cast<size_t>(Height - 1 - y) * Width + area.Left]));
  Locked = new TSysBitmap({area.Width(), area.Height()}, PF_BGRA8, std::move(rows));
  LockedReadOnly = readOnly;
  return Locked;
}

bool TSoftwareSurface::UNLOCK(TSysBitmap* bmp) {
  // Only the bitmap that LOCK returned closes the lock.
  if (!bmp || bmp != Locked) return false;
  // Pixels written after the first upload must reach the GPU on the next bind.
  if (!LockedReadOnly && Owner) Owner->INVALIDATE();
  FreeAndNil(Locked);
  return true;
}

TSoftwareTexture::TSoftwareTexture(TOpenGLRenderer* renderer, int32_t width, int32_t height)
    : TOpenGLTexture(renderer), Surface(new TSoftwareSurface(this, width, height)) {}

void TSoftwareTexture::SETSIZE(int32_t width, int32_t height) {
  Surface->SETSIZE(width, height);
  // The GL texture still has the old size; the next bind uploads the surface and so redefines it.
  Uploaded = false;
}

T3DSurface* TSoftwareTexture::GETSURFACE(int32_t level) { return level == 0 ? Surface : nullptr; }

// Uploads the whole surface, making the GL name on first use. BINDTEXTURE calls it whenever
// Uploaded is false, so calling it early only moves the cost. It does nothing after deletion or
// without a context.
void TSoftwareTexture::PRELOAD() {
  std::lock_guard hold(TexLock);
  if (Deleted || !MakeCurrent()) return;
  if (!Name) {
    GLuint name = 0;
    GL.GenTextures(1, &name);
    LOGGLERROR("glGenTextures");
    Name = name;
  }
  TSize size = Surface->GETSIZE();
  GL.BindTexture(GL_TEXTURE_2D, Name);
  GL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.cx, size.cy, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                Surface->PIXELS());
  LOGGLERROR("glTexImage2D");
  // SETADDRESSMODE only stores its modes; they reach GL here, with an upload.
  GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, WRAPMODE2GL(AddressU));
  GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, WRAPMODE2GL(AddressV));
  GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, FILTERMODE2GL(Filtering));
  GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, FILTERMODE2GL(Filtering));
  LOGGLERROR("glTexParameteri");
  Uploaded = true;
  STARTUPSTAGE("texture");
}

// Binds on whichever unit is active, so the caller selects the unit first.
bool TSoftwareTexture::BINDTEXTURE() {
  if (!Uploaded) PRELOAD();
  GL.Enable(GL_TEXTURE_2D);
  GL.BindTexture(GL_TEXTURE_2D, Name);
  LOGGLERROR("glBindTexture");
  return true;
}

void TSoftwareTexture::UNBINDTEXTURE() {
  GL.BindTexture(GL_TEXTURE_2D, 0);
  LOGGLERROR("glBindTexture(0)");
}

void TSoftwareTexture::DISPOSE() {
  // The base class goes first because it may call OnLost, whose handler can then still reach the
  // surface.
  TOpenGLTexture::DISPOSE();
  FreeAndNil(Surface);
}

// ---------------------------------------------------------------------------------------------
// Volume textures

TOpenGLVolumeTexture::TOpenGLVolumeTexture(TOpenGLRenderer* renderer, int32_t width, int32_t height,
                                           int32_t depth)
    : Renderer(renderer), Width(width), Height(height), Depth(depth) {
  if (renderer) {
    Store = renderer->GETSTORE();
    Context = renderer->GETCONTEXT();
  }
}

// Gives direct access to a box of voxels as one tall bitmap, slice below slice: a box 8 wide, 4
// high and 2 deep comes back as 8 x 8. The box excludes its Right, Bottom and Back, must not be
// empty and must lie inside level 0; otherwise the result is null.
TSysBitmap* TOpenGLVolumeTexture::LOCKBOX(int32_t level, const TTexBox& box) {
  bool inside = level == 0 && box.Left >= 0 && box.Top >= 0 && box.Front >= 0 &&
                box.Left < box.Right && box.Top < box.Bottom && box.Front < box.Back &&
                box.Right <= Width && box.Bottom <= Height && box.Back <= Depth;
  if (!inside) return nullptr;
  LOG()->STR(u"TOpenGLVolumeTexture.LockBox: " +
             UTF8TOWIDESTRING(std::to_string(box.Left) + ", " + std::to_string(box.Top) + ", " +
                              std::to_string(box.Front) + ", " + std::to_string(box.Right) + ", " +
                              std::to_string(box.Bottom) + ", " + std::to_string(box.Back)));
  std::lock_guard hold(VolumeLock);
  if (Pixels.empty()) Pixels.assign(static_cast<size_t>(Width) * Height * Depth, 0);
  // Slice after slice downwards, as the texture stores them.
  TScanLines rows;
  // Rows are not flipped here, unlike in TSoftwareSurface. In a volume 16 wide and 16 high, z 2, y
  // 3 and Left 5 start at pixel (2 * 16 + 3) * 16 + 5 = 565.
  for (int32_t z = box.Front; z < box.Back; ++z)
    for (int32_t y = box.Top; y < box.Bottom; ++y)
      rows.push_back(reinterpret_cast<uint8_t*>(
          &Pixels[(static_cast<size_t>(z) * Height + y) * Width + box.Left]));
  int32_t rowCount = static_cast<int32_t>(rows.size());
  return new TSysBitmap({box.Right - box.Left, rowCount}, PF_BGRA8, std::move(rows));
}

// Each unlock marks the volume as changed, even if nothing was written, and the next BINDVOLUME
// uploads all of it.
bool TOpenGLVolumeTexture::UNLOCKBOX(int32_t /*level*/, TSysBitmap* bmp) {
  if (!bmp) return false;
  Free(bmp);
  std::lock_guard hold(VolumeLock);
  Changed = true;
  return true;
}

// Expects VolumeLock held and the texture bound. A volume of 32 x 32 x 32 becomes a picture 32
// wide and 32 * 32 = 1024 high, so height times depth has to stay within the driver's texture
// limit.
void TOpenGLVolumeTexture::UPDATETEXDATA() {
  if (Pixels.empty()) Pixels.assign(static_cast<size_t>(Width) * Height * Depth, 0);
  GL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Storage is made once; as the size is fixed at construction, later uploads only replace the
  // pixels.
  if (!Created) {
    GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Width, Height * Depth, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                  Pixels.data());
    LOGGLERROR("Volume: glTexImage2D");
    Created = true;
  } else {
    GL.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Width, Height * Depth, GL_BGRA, GL_UNSIGNED_BYTE,
                     Pixels.data());
    LOGGLERROR("Volume: glTexSubImage2D");
  }
  Changed = false;
}

void TOpenGLVolumeTexture::BINDVOLUME() {
  std::lock_guard hold(VolumeLock);
  if (!Name) {
    GLuint name = 0;
    GL.GenTextures(1, &name);
    Name = name;
  }
  GL.BindTexture(GL_TEXTURE_2D, Name);
  if (Changed) UPDATETEXDATA();
  // GL's default minifying filter expects mip levels, and with level 0 alone the texture would be
  // incomplete. Linear filtering also mixes rows across a slice border, since the slices touch in
  // the picture.
  GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  LOGGLERROR("Volume: bind");
}

void TOpenGLVolumeTexture::STOREGONE() {
  Store.store(nullptr);
  Renderer.store(nullptr);
  if (OnLost) OnLost(this);
}

void TOpenGLVolumeTexture::DISPOSE() {
  {
    std::lock_guard hold(VolumeLock);
    // The name is deleted only if a context can be made current, but is forgotten in either case.
    if (Name && Context && Context->STARTTHREAD()) {
      GLuint name = Name;
      GL.DeleteTextures(1, &name);
      LOGGLERROR("Deleting volume texture");
    }
    Name = 0;
  }
  if (TDevStore* store = Store.exchange(nullptr)) store->REMOVE(TDevStore::VolumeTextures, this);
  TVolumeTexture::DISPOSE();
}

// ---------------------------------------------------------------------------------------------
// Vertex lists

TOpenGLVertexList::TOpenGLVertexList(TOpenGLRenderer* renderer) : Renderer(renderer) {
  if (renderer) Store = renderer->GETSTORE();
}

// Only stored: DORENDERVERTEXLIST fits the range to the list when it draws. count is in vertices,
// so two separate triangles take 6.
bool TOpenGLVertexList::SETRENDERUSAGE(int32_t first, int32_t count, T3DPrimitiveType prim) {
  First = first;
  Count = count;
  Primitive = static_cast<T3DPrimitiveType>(std::min<int>(prim, PT_POINTSPRITES));
  return true;
}

void TOpenGLVertexList::STOREGONE() {
  Store.store(nullptr);
  Renderer.store(nullptr);
  if (OnLost) OnLost(this);
}

void TOpenGLVertexList::DISPOSE() {
  if (TDevStore* store = Store.exchange(nullptr)) store->REMOVE(TDevStore::VertexLists, this);
  T3DVertexList::DISPOSE();
}

TSoftwareVertexList::TSoftwareVertexList(TOpenGLRenderer* renderer, int32_t stages,
                                         TVertexFormat format, int32_t count)
    : TOpenGLVertexList(renderer) {
  // Info receives the byte offset of each array inside the single Block; a negative offset marks
  // an array that the format lacks.
  EVALVERTEXLISTSIZE(format, stages, count, Info);
  Block.assign(static_cast<size_t>(Info.Size), 0);
}

// Splits count vertices, from items[first] on, into the separate arrays of Block, from vertex
// start on. A range outside either side is refused before anything is written.
bool TSoftwareVertexList::SETITEMS(int32_t start, const TVertexParams* items, int32_t itemsCount,
                                   int32_t first, int32_t count) {
  // The sums are taken in 64 bits, so that a huge start or first cannot wrap round and pass the
  // test.
  bool inRange = items && start >= 0 && first >= 0 && count >= 0 &&
                 int64_t{start} + count <= Info.Count && int64_t{first} + count <= itemsCount;
  if (!SP_ASSERT(inRange, "SetItems: range outside the list")) return false;
  uint8_t* block = Block.data();
  for (int32_t i = 0; i < count; ++i) {
    const TVertexParams& item = items[first + i];
    int32_t index = start + i;
    float position[3] = {item.X, item.Y, item.Z};
    // The arrays are packed without gaps, as the stride 0 in DORENDERVERTEXLIST requires: three
    // floats take 12 bytes, so vertex 5 has its position at byte 60 of the array.
    std::memcpy(block + Info.Positions + 12 * index, position, 12);
    for (int32_t stage = 0; stage < Info.Stages; ++stage) {
      // Texture rows run bottom-up.
      float uv[2] = {item.Tex[stage].U, 1 - item.Tex[stage].V};
      std::memcpy(block + Info.TexCoords[stage] + 8 * index, uv, 8);
    }
    if (Info.Colors >= 0) {
      // Three versions of each colour are kept, so that a draw's flags can pick the full colour,
      // alpha alone or colour alone without rewriting the list.
      const TFColorA& c = item.Color;
      uint8_t full[4] = {c.R, c.G, c.B, c.A};
      uint8_t white[4] = {255, 255, 255, c.A};
      uint8_t opaque[4] = {c.R, c.G, c.B, 255};
      std::memcpy(block + Info.Colors + 4 * index, full, 4);
      std::memcpy(block + Info.WhiteAlpha + 4 * index, white, 4);
      std::memcpy(block + Info.OpaqueColors + 4 * index, opaque, 4);
    }
    if (Info.Normals >= 0) {
      float normal[3] = {item.NX, item.NY, item.NZ};
      std::memcpy(block + Info.Normals + 12 * index, normal, 12);
    }
  }
  return true;
}

// Draws straight from Block in client memory. GL reads the arrays during glDrawArrays, so Block
// must stay unchanged until that call returns.
void TSoftwareVertexList::DORENDERVERTEXLIST(TDrawFlags flags, int32_t textures) {
  TOpenGLRenderer* renderer = Renderer.load();
  TGLShaderProgram* program = renderer ? renderer->GETPROGRAM() : nullptr;
  const uint8_t* block = Block.data();
  // Saves which arrays are enabled and where they point; the pop at the end keeps this list's
  // pointers from leaking into the next draw.
  GL.PushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  GL.EnableClientState(GL_VERTEX_ARRAY);
  GL.VertexPointer(3, GL_FLOAT, 0, block + Info.Positions);
  // The flags choose the colour array. A textured draw with neither colour nor alpha still takes
  // the vertex alpha over white. An untextured one leaves -1, so no array is set and GL's current
  // colour applies.
  int32_t colors = -1;
  bool colorBit = flags & DF_COLOR, alphaBit = flags & DF_ALPHA;
  if (colorBit && alphaBit)
    colors = Info.Colors;
  else if (alphaBit)
    colors = Info.WhiteAlpha;
  else if (colorBit)
    colors = Info.OpaqueColors;
  else if (flags & DF_TEXTURED)
    colors = Info.WhiteAlpha;
  if (colors >= 0) {
    GL.EnableClientState(GL_COLOR_ARRAY);
    GL.ColorPointer(4, GL_UNSIGNED_BYTE, 0, block + colors);
  }
  if (flags & DF_TEXTURED) {
    for (int32_t stage = 0; stage < Info.Stages; ++stage) {
      // Texture coordinate arrays exist per client unit, so the unit is chosen before the next two
      // calls.
      GL.ClientActiveTexture(GL_TEXTURE0 + stage);
      GL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
      GL.TexCoordPointer(2, GL_FLOAT, 0, block + Info.TexCoords[stage]);
      // A list keeps the stages of its widest draw (a video's three): only a stage this draw
      // binds is missed when its shader has no sampler for it.
      if (program && !program->SETUNIFORM1I("tex" + std::to_string(stage), stage) &&
          stage < textures)
        WriteMissingSampler(stage);
    }
  }
  if ((flags & DF_NORMALS) && Info.Normals >= 0) {
    GL.EnableClientState(GL_NORMAL_ARRAY);
    GL.NormalPointer(GL_FLOAT, 0, block + Info.Normals);
  }
  // The stored range is cut to the list: with 10 vertices, First 8 and Count 5 draw only 2.
  int32_t first = std::clamp(First, 0, Info.Count);
  int32_t count = std::clamp(Count, 0, Info.Count - first);
  GL.DrawArrays(PRIMITIVEMODE2GL[Primitive], first, count);
  LOGGLERROR("glDrawArrays");
  GL.PopClientAttrib();
  GL.ClientActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------------------------------------
// Shaders

TOGLShader::TOGLShader(TOpenGLRenderer* renderer, TGLShaderProgram* program)
    : Renderer(renderer), Program(program) {
  if (renderer) {
    Store = renderer->GETSTORE();
    Context = renderer->GETCONTEXT();
  }
}

void TOGLShader::STOREGONE() {
  Store.store(nullptr);
  Renderer.store(nullptr);
  if (OnLost) OnLost(this);
}

void TOGLShader::DISPOSE() {
  if (TDevStore* store = Store.exchange(nullptr)) store->REMOVE(TDevStore::Shaders, this);
  // Freeing the program deletes a GL object, which needs a current context on this thread.
  if (Context) Context->STARTTHREAD();
  FreeAndNil(Program);
  T3DShader::DISPOSE();
}

// ---------------------------------------------------------------------------------------------
// Back buffer

TBackbuffer::TBackbuffer(TOpenGLRenderer* renderer) : Renderer(renderer) {}

TSize TBackbuffer::GETSIZE() {
  TGLContext* context = Renderer->GETCONTEXT();
  return context ? context->GETDEVICESIZE() : TSize{};
}

TPixelFormat* TBackbuffer::GETPIXELFORMAT() { return Renderer->BACKBUFFERFORMAT(); }

// Resets the viewport to the whole buffer, so SETCLIPCUBE has to follow a change of target, not
// precede it.
bool TBackbuffer::BINDRENDER() {
  GL.DrawBuffer(GL_BACK);
  LOGGLERROR("glDrawBuffer(GL_BACK)");
  TSize size = GETSIZE();
  GL.Viewport(0, 0, size.cx, size.cy);
  LOGGLERROR("glViewport");
  return true;
}

// Copies the top left part of the back buffer, as large as bmp. Bitmaps of other than 3 or 4 bytes
// a pixel, or larger than the buffer, are refused. Call it before PRESENT, as a swap leaves the
// back buffer's contents undefined.
bool TBackbuffer::GETDATA(TSysBitmap* bmp) {
  if (!bmp) return false;
  int32_t pixelSize = bmp->PIXELSIZE();
  GLenum format = pixelSize == 3 ? GL_BGR : pixelSize == 4 ? GL_BGRA : 0;
  TSize size = GETSIZE();
  if (!format || bmp->Width <= 0 || bmp->Height <= 0 || bmp->Width > size.cx ||
      bmp->Height > size.cy || !Renderer->MAKECURRENT())
    return false;
  // The picture's top rows are GL's highest; tight rows of any width.
  std::vector<uint8_t> rows(static_cast<size_t>(bmp->Width) * pixelSize * bmp->Height);
  GL.ReadBuffer(GL_BACK);
  // Without this GL pads rows to 4 bytes: 5 pixels of 3 bytes would take 16 instead of 15, and the
  // read would run past the vector.
  GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
  GL.ReadPixels(0, size.cy - bmp->Height, bmp->Width, bmp->Height, format, GL_UNSIGNED_BYTE,
                rows.data());
  GL.PixelStorei(GL_PACK_ALIGNMENT, 4);
  if (LOGGLERROR("back buffer: glReadPixels")) return false;
  size_t rowBytes = static_cast<size_t>(bmp->Width) * pixelSize;
  // GL delivers the lowest row first, so the order is reversed: in a picture 100 high, bitmap row
  // 0 comes from row 99.
  for (int32_t y = 0; y < bmp->Height; ++y)
    std::memcpy(bmp->SCANLINE(y), rows.data() + rowBytes * (bmp->Height - 1 - y), rowBytes);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Factories and the unit

TOpenGLSurface* CREATEBACKBUFFER(TOpenGLRenderer* renderer) { return new TBackbuffer(renderer); }

// Ignores the kind and the mipmap wish, as a software texture has level 0 alone.
T3DTexture* CREATESOFTWARETEXTURE(TOpenGLRenderer* renderer, TTextureType /*kind*/, int32_t width,
                                  int32_t height, bool /*mipmapped*/, TRenderError& error) {
  if (width <= 0 || height <= 0) {
    error = RE_INVALID;
    return nullptr;
  }
  error = RE_NONE;
  return new TSoftwareTexture(renderer, width, height);
}

T3DVertexList* CREATESOFTWAREVERTEXLIST(TOpenGLRenderer* renderer, int32_t stages,
                                        TVertexFormat format, int32_t count) {
  // A count of 0 is allowed and makes an empty list.
  if (count < 0) return nullptr;
  return new TSoftwareVertexList(renderer, stages, format, count);
}

T3DEngine* ALLOCOPENGL() { return new TOpenGLEngine; }

void INITOPENGLDEV3D() { ALLOCENGINE = ALLOCOPENGL; }

namespace oglWrapper {

// Has to run before checkers register, since REGISTERCHECK drops them while there is no list.
void InitUnit() {
  {
    std::lock_guard hold(CheckListLock);
    CHECKLIST = new std::vector<TExtensionChecker>;
  }
  INITOPENGLDEV3D();
}

void DoneUnit() {
  // Cleared only if it still names this engine, so that one installed later by other code stays.
  if (ALLOCENGINE == ALLOCOPENGL) ALLOCENGINE = nullptr;
  std::lock_guard hold(CheckListLock);
  delete CHECKLIST;
  CHECKLIST = nullptr;
}

}  // namespace oglWrapper

}  // namespace sp
