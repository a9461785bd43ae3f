#include "render/gl/oglBinding.h"

#include <mutex>

namespace sp {

THook<TGLProcLoader> GLGETPROCADDRESS = nullptr;
TGLApi GL;

namespace {

std::mutex& LoadLock() {
  static std::mutex lock;
  return lock;
}

template <class T>
bool LoadEntry(T& slot, const char* name) {
  void* proc = GLGETPROCADDRESS ? GLGETPROCADDRESS(name) : nullptr;
  // A table already loaded keeps its pointers when a later look-up fails, and is not written
  // again with the same values while other threads call through it.
  if (proc && slot != reinterpret_cast<T>(proc)) slot = reinterpret_cast<T>(proc);
  return proc != nullptr;
}

}  // namespace

#define SP_GL_LOAD(type, member, name) ok = LoadEntry(GL.member, name) && ok;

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
