#include "render/device/Dev3DCore.h"

namespace sp {

THook<TAllocEngineProc> ALLOCENGINE = nullptr;
THook<TShaderCompilerProc> SHADERCOMPILER = nullptr;

T3DRenderer::T3DRenderer(TDrawDevice* device) : Device(device) {
  if (!device) return;
  TSysLockHold hold(device->ListsLock);
  device->Renderers()->ADD(this);
}

void T3DRenderer::DISPOSE() {
  if (TDrawDevice* device = Device.exchange(nullptr)) {
    TSysLockHold hold(device->ListsLock);
    if (TList* list = device->Renderers()) list->REMOVE(this);
  }
  TRefObject::DISPOSE();
}

TDrawDevice::TDrawDevice(TNativeWindow window)
    : RendererList(new TList), StoreList(new TList), Window(window) {}

void TDrawDevice::GETPARAMS(TRect& rect, TPoint& origin, bool& fullScreen) const {
  TSysLockHold hold(ParamsLock);
  rect = Rect;
  origin = Origin;
  fullScreen = FullScreen;
}

TRect TDrawDevice::GETRECT() const {
  TSysLockHold hold(ParamsLock);
  return Rect;
}

TPoint TDrawDevice::GETORIGIN() const {
  TSysLockHold hold(ParamsLock);
  return Origin;
}

bool TDrawDevice::GETFULLSCREEN() const {
  TSysLockHold hold(ParamsLock);
  return FullScreen;
}

TRect TDrawDevice::GETABSOLUTERECT() const {
  TRect rect;
  TPoint origin;
  bool fullScreen;
  GETPARAMS(rect, origin, fullScreen);
  return {origin.X, origin.Y, origin.X + rect.Width(), origin.Y + rect.Height()};
}

void TDrawDevice::SETPARAMS(const TRect& rect, TPoint origin, bool fullScreen) {
  {
    TSysLockHold hold(ParamsLock);
    bool sameRect = rect == Rect || (rect.IsEmpty() && Rect.IsEmpty());
    if (sameRect && origin == Origin && fullScreen == FullScreen) return;
    Rect = rect;
    Origin = origin;
    FullScreen = fullScreen;
  }
  // REINIT must neither bind nor free renderers: the list is held while it runs.
  TSysLockHold hold(ListsLock);
  for (int32_t i = 0; i < RendererList->GetCount(); ++i)
    static_cast<T3DRenderer*>(RendererList->GETITEMS(i))->REINIT();
}

void TDrawDevice::DISPOSE() {
  // Freeing a store may call back into renderers that unbind themselves, so the store list is
  // freed without holding the lock; only the dying device reaches it now.
  FORCEFREEITEMS(StoreList);
  FreeAndNil(StoreList);
  {
    TSysLockHold hold(ListsLock);
    for (int32_t i = 0; i < RendererList->GetCount(); ++i)
      static_cast<T3DRenderer*>(RendererList->GETITEMS(i))->DEVICEGONE();
    FreeAndNil(RendererList);
  }
  TRefObject::DISPOSE();
}

namespace Dev3DCore {
void InitUnit() {}
void DoneUnit() { ALLOCENGINE = nullptr; }
}  // namespace Dev3DCore

}  // namespace sp
