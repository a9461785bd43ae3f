/*
 * Lends render targets and takes them back, reusing the GPU targets behind them. GETTARGET puts a
 * free or new target on the loan list and sets its lender; RETURNTARGET, GIVEBACK or plain
 * disposal undo both. The lender pointer decides whether a disposed target still hands its GPU
 * target to a pool.
 */
#include "render/targets/Dev3DRTPool.h"

#include "base/math/MVBITUTILS.h"

namespace sp {

TRenderTargetTexture::TRenderTargetTexture(T3DScreen* screen, TSize size, bool premultiplied)
    : TCustomTexture(screen) {
  SETTEXTURETYPE(premultiplied ? TT_RENDERTARGETALPHA : TT_RENDERTARGET);
  SETPREMULTIPLED(premultiplied);
  SETSIZE(size);
}

void TRenderTargetTexture::CLEAR3DOBJECTS() {
  // Counted before the base class drops the GPU target, since afterwards nothing tells a loss from
  // clearing an empty texture.
  if (GPUTEXTURE()) Losses.fetch_add(1, std::memory_order_acq_rel);
  TCustomTexture::CLEAR3DOBJECTS();
}

void TRenderTargetTexture::DISPOSE() {
  if (TRenderTargetManager* lender = std::exchange(Lender, nullptr)) lender->RETURNDISPOSING(this);
  TCustomTexture::DISPOSE();
}

TRenderTargetManager::TRenderTargetManager(bool premultiplied)
    : FreeTargets(new TList), Lent(new TList), Premultiplied(premultiplied) {}

void TRenderTargetManager::SETSIZE(TSize size) {
  // Negative sides become 0 before the unsigned cast. 800 x 600 gives 1024 x 1024, so a later 900
  // x 700 finds the same size and keeps the pool.
  TSize rounded{static_cast<int32_t>(MINPOWEROF2(static_cast<uint32_t>(std::max(size.cx, 0)))),
                static_cast<int32_t>(MINPOWEROF2(static_cast<uint32_t>(std::max(size.cy, 0))))};
  if (rounded == Size) return;
  CLEAR();
  Size = rounded;
}

TRenderTargetTexture* TRenderTargetManager::GETTARGET(T3DScreen* screen) {
  TRenderTargetTexture* target = nullptr;
  if (FreeTargets->GetCount() > 0)
    target = static_cast<TRenderTargetTexture*>(FreeTargets->EXTRACT(FreeTargets->GetCount() - 1));
  else
    target = new TRenderTargetTexture(screen, Size, Premultiplied);
  target->Lender = this;
  Lent->ADD(target);
  target->GETTEXTURE();
  return target;
}

bool TRenderTargetManager::Fits(TRenderTargetTexture* target) const {
  return target->SIZE() == Size && target->PREMULTIPLIED() == Premultiplied;
}

void TRenderTargetManager::RETURNTARGET(TRenderTargetTexture* target) {
  if (!target) return;
  // Cleared before any Free, or the target's DISPOSE would hand it back to this pool a second
  // time.
  target->Lender = nullptr;
  Lent->REMOVE(target);
  // A target of another size would reach a later pass that expects this pool's size.
  if (!SP_ASSERT(Fits(target), "ReturnTarget: target of another size or kind")) {
    Free(target);
    return;
  }
  FreeTargets->ADD(target);
}

void TRenderTargetManager::GIVEBACK(TRenderTargetTexture* target) {
  if (!target) return;
  if (Fits(target)) {
    RETURNTARGET(target);
    return;
  }
  target->Lender = nullptr;
  Lent->REMOVE(target);
  Free(target);
}

void TRenderTargetManager::RETURNDISPOSING(TRenderTargetTexture* target) {
  Lent->REMOVE(target);
  // The disposing target finishes; its GPU target stays pooled in a fresh one.
  if (!SP_ASSERT(Fits(target), "ReturnTarget: target of another size or kind")) return;
  if (!target->SCREEN() || !target->GPUTEXTURE()) return;
  auto* heir = new TRenderTargetTexture(target->SCREEN(), Size, Premultiplied);
  // Must happen while the old target still holds its GPU target, before the base DISPOSE runs.
  heir->TAKEGPUOBJECT(target);
  FreeTargets->ADD(heir);
}

void TRenderTargetManager::CLEAR() { FORCEFREEITEMS(FreeTargets); }

void TRenderTargetManager::DISPOSE() {
  CLEAR();
  FreeAndNil(FreeTargets);
  // Targets still out on loan are freed by their borrowers, no longer into this pool.
  for (int32_t i = 0; i < Lent->GetCount(); ++i)
    static_cast<TRenderTargetTexture*>(Lent->GETITEMS(i))->Lender = nullptr;
  FreeAndNil(Lent);
  TRefObject::DISPOSE();
}

}  // namespace sp
