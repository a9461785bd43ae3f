#include "render/gl/oglBinding.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <type_traits>

namespace sp {

THook<TGLProcLoader> GLGETPROCADDRESS = nullptr;
TGLApi GL;

namespace {

std::mutex& LoadLock() {
  static std::mutex lock;
  return lock;
}

// The driver's own entry points, which GL's entries call under the lock.
TGLApi Driver;

// The loaded driver's quirks, as the bytes of the record (a plain word is atomic everywhere
// without a library call); read on every call.
using TQuirkBits = uint64_t;
static_assert(sizeof(TGLDriverQuirks) <= sizeof(TQuirkBits));

TQuirkBits QuirkBits(const TGLDriverQuirks& quirks) {
  TQuirkBits bits = 0;
  std::memcpy(&bits, &quirks, sizeof quirks);
  return bits;
}

std::atomic<TQuirkBits> Quirks{QuirkBits(TGLDriverQuirks{})};

bool MappingRunsAlone() { return GLDRIVERQUIRKS().MappingRunsAlone; }

// Calls that map a texture or the window's pixels: the driver then looks through the queued
// drawing of every context, so no other thread may be inside the driver meanwhile.
template <auto A, auto B>
constexpr bool IsEntry = false;
template <auto A>
constexpr bool IsEntry<A, A> = true;

template <auto Member>
constexpr bool MapsPixels() {
  return IsEntry<Member, &TGLApi::TexImage2D> || IsEntry<Member, &TGLApi::TexSubImage2D> ||
         IsEntry<Member, &TGLApi::GetTexImage> || IsEntry<Member, &TGLApi::ReadPixels>;
}

template <auto Member, class Entry>
struct TSerialised;

template <auto Member, class Result, class... Args>
struct TSerialised<Member, Result(APIENTRY*)(Args...)> {
  static Result APIENTRY Call(Args... args) {
    TGLDriverHold hold(MapsPixels<Member>());
    return (Driver.*Member)(args...);
  }
};

// A texture's storage made without pixels only allocates and zeroes memory (milliseconds on
// llvmpipe): it neither reads nor changes any context's queued drawing, so it runs without the
// lock and no other thread's swap or upload waits for it. The vertices the thread still buffers
// are drawn first, under the lock, so that the call has no drawing of its own to add. (No pixel
// buffer is ever bound, so a nil pointer is never an offset into one.)
void APIENTRY TexImage2DOutsideTheLock(GLenum target, GLint level, GLint internalFormat,
                                       GLsizei width, GLsizei height, GLint border, GLenum format,
                                       GLenum type, const void* pixels) {
  if (pixels || !MappingRunsAlone()) {
    TGLDriverHold hold(pixels != nullptr);
    Driver.TexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    return;
  }
  {
    TGLDriverHold hold(false);
    Driver.Flush();
  }
  Driver.TexImage2D(target, level, internalFormat, width, height, border, format, type, nullptr);
}

// A fence wait only sleeps on the fence: the flush it asks for runs under the lock, the wait
// without it, so that no other thread waits for this one's upload.
GLenum APIENTRY ClientWaitSyncUnlocked(GLsync sync, GLbitfield flags, GLuint64 timeout) {
  if (!MappingRunsAlone()) return Driver.ClientWaitSync(sync, flags, timeout);
  if (flags & GL_SYNC_FLUSH_COMMANDS_BIT) {
    TGLDriverHold hold(false);
    Driver.Flush();
  }
  return Driver.ClientWaitSync(sync, flags & ~GLbitfield{GL_SYNC_FLUSH_COMMANDS_BIT}, timeout);
}

// glFinish as a flush and a fence wait, for the same reason.
void APIENTRY FinishUnlocked() {
  if (!MappingRunsAlone() || !Driver.FenceSync || !Driver.ClientWaitSync || !Driver.DeleteSync) {
    TGLDriverHold hold(false);
    Driver.Finish();
    return;
  }
  GLsync fence;
  {
    TGLDriverHold hold(false);
    fence = Driver.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    Driver.Flush();
  }
  if (!fence) return;
  while (Driver.ClientWaitSync(fence, 0, 1000000000) == GL_TIMEOUT_EXPIRED) {
  }
  TGLDriverHold hold(false);
  Driver.DeleteSync(fence);
}

template <auto Member, class TEntry>
TEntry TableEntry() {
  if constexpr (IsEntry<Member, &TGLApi::ClientWaitSync>)
    return &ClientWaitSyncUnlocked;
  else if constexpr (IsEntry<Member, &TGLApi::Finish>)
    return &FinishUnlocked;
  else if constexpr (IsEntry<Member, &TGLApi::TexImage2D>)
    return &TexImage2DOutsideTheLock;
  else
    return &TSerialised<Member, TEntry>::Call;
}

template <auto Member>
bool LoadEntry(const char* name) {
  using TEntry = std::remove_reference_t<decltype(GL.*Member)>;
  void* proc = GLGETPROCADDRESS ? GLGETPROCADDRESS(name) : nullptr;
  if (!proc) return false;
  // A table already loaded keeps its pointers when a later look-up fails, and is not written
  // again with the same values while other threads call through it.
  if (Driver.*Member != reinterpret_cast<TEntry>(proc))
    Driver.*Member = reinterpret_cast<TEntry>(proc);
  if (!(GL.*Member)) GL.*Member = TableEntry<Member, TEntry>();
  return true;
}

// Takes the quirks of the current context's driver; a loader without a current context leaves
// them as they were.
void NoteDriver() {
  if (!Driver.GetString) return;
  const GLubyte* renderer = Driver.GetString(GL_RENDERER);
  if (renderer)
    Quirks.store(QuirkBits(GLDRIVERQUIRKSOF(reinterpret_cast<const char*>(renderer))),
                 std::memory_order_relaxed);
}

}  // namespace

std::shared_mutex& GLDRIVERLOCK() {
  static std::shared_mutex lock;
  return lock;
}

TGLDriverQuirks GLDRIVERQUIRKSOF(const char* renderer) {
  TGLDriverQuirks quirks;
  // Mesa's software rasteriser: its scene list is walked unlocked by mapping threads, its
  // uploads are copies made by the call, and it puts a window's frames through the X socket.
  if (renderer && std::strstr(renderer, "llvmpipe")) {
    quirks.MappingRunsAlone = true;
    quirks.UploadInStrips = true;
    quirks.UploadCopiesPixels = true;
    quirks.FinishBeforeSwap = true;
    quirks.PresentThroughSharedMemory = true;
  }
  return quirks;
}

TGLDriverQuirks GLDRIVERQUIRKS() {
  const TQuirkBits bits = Quirks.load(std::memory_order_relaxed);
  TGLDriverQuirks quirks;
  std::memcpy(static_cast<void*>(&quirks), &bits, sizeof quirks);
  return quirks;
}

TGLDriverHold::TGLDriverHold(bool mapsPixels) {
  if (!MappingRunsAlone()) return;
  Exclusive = mapsPixels;
  if (Exclusive)
    GLDRIVERLOCK().lock();
  else
    GLDRIVERLOCK().lock_shared();
  Held = true;
}

TGLDriverHold::~TGLDriverHold() {
  if (!Held) return;
  if (Exclusive)
    GLDRIVERLOCK().unlock();
  else
    GLDRIVERLOCK().unlock_shared();
}

#define SP_GL_LOAD(type, member, name) ok = LoadEntry<&TGLApi::member>(name) && ok;

bool LOAD_GL_VERSION_1_4() {
  std::lock_guard hold(LoadLock());
  bool ok = true;
  SP_GL_CORE_ENTRIES(SP_GL_LOAD)
  NoteDriver();
  return ok;
}

bool LOAD_GL_ARB_MULTITEXTURE() {
  std::lock_guard hold(LoadLock());
  bool ok = true;
  SP_GL_MULTITEXTURE_ENTRIES(SP_GL_LOAD)
  return ok;
}

bool LOAD_GL_ARB_SHADER_OBJECTS() {
  std::lock_guard hold(LoadLock());
  bool ok = true;
  SP_GL_SHADER_OBJECTS_ENTRIES(SP_GL_LOAD)
  return ok;
}

bool LOAD_GL_EXT_BLEND_FUNC_SEPARATE() {
  std::lock_guard hold(LoadLock());
  bool ok = true;
  SP_GL_BLEND_FUNC_SEPARATE_ENTRIES(SP_GL_LOAD)
  return ok;
}

bool LOAD_GL_EXT_FRAMEBUFFER_OBJECT() {
  std::lock_guard hold(LoadLock());
  bool ok = true;
  SP_GL_FRAMEBUFFER_OBJECT_ENTRIES(SP_GL_LOAD)
  return ok;
}

bool LOAD_GL_ARB_SYNC() {
  std::lock_guard hold(LoadLock());
  bool ok = true;
  SP_GL_SYNC_ENTRIES(SP_GL_LOAD)
  return ok;
}

#undef SP_GL_LOAD

namespace oglBinding {
void InitUnit() {}
void DoneUnit() {}
}  // namespace oglBinding

}  // namespace sp
