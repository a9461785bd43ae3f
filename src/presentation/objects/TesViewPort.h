// Viewports and masks: a viewport ("ViewPort") shows its mask content ("MaskContent") through the
// shape of its mask stencil ("MaskStencil"). The viewport draws nothing of its own: it hands
// itself with the two children to the drawer's viewport operation. At start the unit chains its
// creation function into the show-object factory.
//
// Threads: like every show object, built on the slide loader's thread, then drawn on the engine
// thread only; the factory hook is set during unit start-up only.
#pragma once

#include "presentation/objects/mvTesObjects4.h"

namespace sp {

class TTesMaskStencil;
class TTesMaskContent;

class TTesViewPort : public TTesObject {
 public:
  using TTesObject::TTesObject;

  // Found at the last draw; not owned.
  TTesMaskStencil* Stencil = nullptr;
  TTesMaskContent* Content = nullptr;
  // What the drawer tiles under the content; not owned.
  TImage* Source = nullptr;

  void INITPARAMS() override;
  // Size from "Size", then the common keys.
  void READPARAMS(TTesObjectProps* props, bool reload) override;
  // Finds the last stencil and content child and hands them over (when both exist); the
  // children are drawn by the drawer through the viewport, not one by one.
  void DRAWTO(TDeviceDrawer* drawer) override;
  void INTERNALDRAW(TDeviceDrawer* drawer) override;
};

// The shape of a viewport; takes its parent's size.
class TTesMaskStencil : public TTesObject {
 public:
  using TTesObject::TTesObject;
  void READPARAMS(TTesObjectProps* props, bool reload) override;
};

// What a viewport shows; takes its parent's size.
class TTesMaskContent : public TTesObject {
 public:
  using TTesObject::TTesObject;
  void READPARAMS(TTesObjectProps* props, bool reload) override;
};

// Types 9, 10 and 11 make a viewport, a stencil and a content; every other type goes on to the
// factory function installed before.
TTesObject* CREATEVIEWPORT(TTesObjectType type, TTesObject* parent, TTesObjectProps* props);

namespace TesViewPort {
void InitUnit();
void DoneUnit();
}  // namespace TesViewPort

}  // namespace sp
