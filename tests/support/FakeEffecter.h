// An effecter that only lends two cells, for the custom transition's tests: the cells stand in
// for render targets, whose identity is all that matters there. Header-only.
#pragma once

#include "render/drawing/DrawManager3D2.h"

namespace sp::test {

class TFakeCell : public TCustomTexture {
 public:
  TFakeCell() : TCustomTexture(nullptr) {}
  void DOUPDATETEXTURE(TSysBitmap*) override {}
};

class TFakeEffecter : public TCustomD3DEffecter {
 public:
  void SETVIEWPORT(const TRect&) override {}
  void INITCELLS(bool) override {}
  void CLEARCELLS() override {}
  void DRAWTOBUFFER(const TDrawProc&, bool) override {}
  void SWAP() override {}
  TEffController* GETEFFECTCONTROLLER(const TDrawProc&, bool) override { return nullptr; }
  void DISCARDBATCHES() override {}
  TCustomTexture* GETBUFFER(int32_t index) const override {
    return index >= 0 && index < 2 ? Cells[index].get() : nullptr;
  }
  TRef<TFakeCell> Cells[2] = {TRef<TFakeCell>(new TFakeCell), TRef<TFakeCell>(new TFakeCell)};
};

}  // namespace sp::test
