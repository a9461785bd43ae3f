// A platform form controller that carries nothing out: every setter leaves the change to the
// portable form, which records it itself, and the window actions do nothing. Tests derive from it
// and give the geometry their case needs. Header-only.
#pragma once

#include <cstdint>
#include <string>

#include "base/forms/mvForms.h"

namespace sp::test {

class TStillFormController : public TFormController {
 public:
  using TFormController::TFormController;

  bool GETCAPTURED() override { return false; }
  bool SETBOUNDSRECT(const TRect&) override { return false; }
  bool SETCAPTION(const std::u16string&) override { return false; }
  bool SETCURSOR(int32_t) override { return false; }
  bool SETVISIBLE(bool) override { return false; }
  bool SETTASKBARVISIBLE(bool) override { return false; }
  bool SETSTAYONTOP(bool) override { return false; }
  bool SETFORMSTATE(TMvFormState) override { return false; }
  bool SETFORMSTYLE(TMvFormStyle) override { return false; }
  bool SETBORDERICONS(TMvBorderIcons) override { return false; }
  void ACTIVATE() override {}
  void CLOSE() override {}
  void CAPTURE() override {}
  void RELEASECAPTURE() override {}
  void INVALIDATE() override {}
  void INVALIDATERECT(const TRect&) override {}
  TPoint GETCLIENTOFFS() override { return {}; }
  uint64_t GETHANDLE() override { return 0; }
};

}  // namespace sp::test
