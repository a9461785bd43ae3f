// Pools of same-size render targets, so that off-screen passes borrow a target and give it back
// instead of making GPU targets every frame.
//
// Threads: the engine thread only, like the screen the targets belong to.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/containers/mvLists.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {

class TRenderTargetManager;

// A managed texture the GPU draws into; it remembers the pool that lent it.
class TRenderTargetTexture : public TCustomTexture {
 public:
  TRenderTargetTexture(T3DScreen* screen, TSize size, bool premultiplied);
  void DOUPDATETEXTURE(TSysBitmap*) override {}
  void UPDATETEXTURE() override {}
  TRenderTargetManager* LENDER() const { return Lender; }
  // Counts the GPU targets this texture lost (device changes): what was rendered into it is
  // gone when the count moved. Any thread may read it.
  uint32_t LOSSES() const { return Losses.load(std::memory_order_acquire); }
  void CLEAR3DOBJECTS() override;

 protected:
  // A lent target goes back to its pool.
  void DISPOSE() override;

 private:
  friend class TRenderTargetManager;
  TRenderTargetManager* Lender = nullptr;
  // Device changes drop GPU objects under D3DOBJECTSLOCK, possibly on the slide loader's thread.
  std::atomic<uint32_t> Losses{0};
};

class TRenderTargetManager : public TRefObject {
 public:
  explicit TRenderTargetManager(bool premultiplied);
  // Rounds each side up to a power of two; a new size empties the pool.
  void SETSIZE(TSize size);
  // The target returned last, or a new one; its GPU target exists when the screen can make it.
  // The caller holds the reference and gives it back with RETURNTARGET or Free.
  TRenderTargetTexture* GETTARGET(T3DScreen* screen);
  // Takes the caller's reference. A target of another size or kind is freed instead of pooled.
  void RETURNTARGET(TRenderTargetTexture* target);
  // As RETURNTARGET for a target kept on loan across frames, during which the pool may have
  // been resized: one that no longer fits is freed without complaint.
  void GIVEBACK(TRenderTargetTexture* target);
  void CLEAR();

  TSize SIZE() const { return Size; }
  bool PREMULTIPLIED() const { return Premultiplied; }
  int32_t FREECOUNT() const { return FreeTargets->GetCount(); }

 protected:
  void DISPOSE() override;

 private:
  friend class TRenderTargetTexture;
  bool Fits(TRenderTargetTexture* target) const;
  // A lent target is being disposed: a fresh one takes over its GPU target in the pool.
  void RETURNDISPOSING(TRenderTargetTexture* target);

  TList* FreeTargets;
  // The targets out on loan (not owned), told when the pool goes first.
  TList* Lent;
  TSize Size;
  bool Premultiplied;
};

}  // namespace sp
