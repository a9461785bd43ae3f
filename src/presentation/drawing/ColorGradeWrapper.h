// The colour-grade holder of a show object's key frame and the narrow face through which it
// reaches its lookup texture, which the 3D layer makes through the ALLOCCOLORGRADETEXTURE hook.
// The drawer reads the holders of the current and the next key frame from TColorGradeParams.
//
// Threads: a holder is made on the slide loader's thread and set up (SETTYPE) and drawn on the
// engine thread; it takes no lock. The hook is set only during unit start-up and shut-down.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"

namespace sp {

class T3DScreen;
class TObjectFilter;
class TSysBitmap;

// A lookup texture of the 3D layer as the object layer sees it.
class IColorGradeTexture {
 public:
  // Replaces the starting table (nil: the identity), freeing an owned previous one.
  virtual void SETPROFILE(TSysBitmap* table, bool owns) = 0;
  // The filter chain (not owned) that transforms the table; the GPU table is made again.
  virtual void SETTRANSFORM(TObjectFilter* filter) = 0;
  // 1 a volume of mixed channels, otherwise a curve per channel.
  virtual int32_t GETKIND() const = 0;
  // Releases the holder's reference.
  virtual void RELEASE() = 0;

 protected:
  ~IColorGradeTexture() = default;
};

// (screen, kind) → a new texture the caller releases, or nil. Empty until the 3D layer starts.
using TAllocColorGradeTextureProc = IColorGradeTexture* (*)(T3DScreen* screen, int32_t kind);
extern THook<TAllocColorGradeTextureProc> ALLOCCOLORGRADETEXTURE;

class TColorGradeWrapper : public TRefObject {
 public:
  // Holds a reference to filter (nil allowed).
  explicit TColorGradeWrapper(TObjectFilter* filter);
  // The same chain with a changed revision, or another chain, marks the holder dirty.
  void SETFILTER(TObjectFilter* filter);
  // Makes the texture again when there is none or its kind (1 for filter type 3, else 2) differs;
  // when dirty, gives it the table (when given, not owned) and the filter chain.
  void SETTYPE(T3DScreen* screen, int32_t filterType, TSysBitmap* table);

  // Nil until SETTYPE made one (or when the hook is empty).
  IColorGradeTexture* GETTEXTURE() const { return Texture; }
  TObjectFilter* GETFILTER() const { return Filter; }
  bool GETDIRTY() const { return Dirty; }

 protected:
  void DISPOSE() override;

 private:
  IColorGradeTexture* Texture = nullptr;
  TObjectFilter* Filter = nullptr;
  std::u16string Revision;
  bool Dirty = true;
};

}  // namespace sp
