#include "render/gl/oglBinding.h"

#include <mutex>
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

template <auto Member, class Entry>
struct TSerialised;

template <auto Member, class Result, class... Args>
struct TSerialised<Member, Result(APIENTRY*)(Args...)> {
  static Result APIENTRY Call(Args... args) {
    std::lock_guard hold(GLDRIVERLOCK());
    return (Driver.*Member)(args...);
  }
};

template <auto Member>
bool LoadEntry(const char* name) {
  using TEntry = std::remove_reference_t<decltype(GL.*Member)>;
  void* proc = GLGETPROCADDRESS ? GLGETPROCADDRESS(name) : nullptr;
  if (!proc) return false;
  // A table already loaded keeps its pointers when a later look-up fails, and is not written
  // again with the same values while other threads call through it.
  if (Driver.*Member != reinterpret_cast<TEntry>(proc))
    Driver.*Member = reinterpret_cast<TEntry>(proc);
  if (!(GL.*Member)) GL.*Member = &TSerialised<Member, TEntry>::Call;
  return true;
}

}  // namespace

std::mutex& GLDRIVERLOCK() {
  static std::mutex lock;
  return lock;
}

#define SP_GL_LOAD(type, member, name) ok = LoadEntry<&TGLApi::member>(name) && ok;

bool LOAD_GL_VERSION_1_4() {
  std::lock_guard hold(LoadLock());
  bool ok = true;
  SP_GL_CORE_ENTRIES(SP_GL_LOAD)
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
