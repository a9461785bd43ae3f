// The viewer's surroundings without a display: a form whose controller leaves every change to the
// form, has a frame only while the form is decorated and keeps the colour it was given, a monitor
// list and a command line of the test's choosing, and a stand-in for the application's post list
// that the test drains itself. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FormFixtures.h"
#include "base/core/wpCommandLine.h"
#include "base/forms/ScreenInfo.h"
#include "base/forms/mvForms.h"
#include "base/threads/SysLock.h"
#include "base/threads/mvThreadEventList.h"
#include "engine/playback/mvTesShowViewer.h"

namespace sp::test {

class TFakeFormController : public TStillFormController {
 public:
  using TStillFormController::TStillFormController;

  // The window manager's frame around the client area of a decorated form (styles other than 0).
  TPoint Frame;
  TPoint Offset() const { return Form->GETFORMSTYLE() != 0 ? Frame : TPoint{}; }
  // The form's colour ($RRGGBB), and what it was when the form was last shown; none before.
  std::optional<uint32_t> Colour, ColourWhenShown;

  bool SETCOLOR(uint32_t rgb) override {
    Colour = rgb;
    return true;
  }
  bool SETVISIBLE(bool visible) override {
    if (visible) ColourWhenShown = Colour;
    return false;
  }

  TRect GETDEFAULTBOUNDSRECT() override { return {0, 0, 100, 80}; }
  TPoint CLIENTTOSCREEN(TPoint p) override {
    const TRect& b = Form->GETBOUNDSRECT();
    return {b.Left + Offset().X + p.X, b.Top + Offset().Y + p.Y};
  }
  TPoint SCREENTOCLIENT(TPoint p) override {
    const TPoint origin = CLIENTTOSCREEN({0, 0});
    return {p.X - origin.X, p.Y - origin.Y};
  }
  TRect GETCLIENTRECT() override {
    const TRect& b = Form->GETBOUNDSRECT();
    return {0, 0, b.Width() - Offset().X, b.Height() - Offset().Y};
  }
  TPoint GETCLIENTOFFS() override { return Offset(); }
};

inline void AllocFakeFormController(TMvForm* form) { new TFakeFormController(form); }

// Frees itself with the device and says so.
class TDeviceGoneFlag : public TRefObject {
 public:
  explicit TDeviceGoneFlag(bool* gone) : Gone(gone) {}

 protected:
  void DISPOSE() override {
    *Gone = true;
    TRefObject::DISPOSE();
  }

 private:
  bool* Gone;
};

// One message taken from a queue: its code and a reference to its data.
struct TPostedMessage {
  uint32_t Code = 0;
  TRef<TRefObject> Data;
};

// Everything queued so far, oldest first; the queue is left empty.
inline std::vector<TPostedMessage> TakeMessages(TThreadEventList* list) {
  std::vector<TPostedMessage> out;
  TMessageItem* message = nullptr;
  while (list->GETMESSAGE(message)) {
    out.push_back({message->EventId, TRef<TRefObject>::Share(message->Data)});
    message->MESSAGEDONE();
  }
  return out;
}

inline std::vector<uint32_t> Codes(const std::vector<TPostedMessage>& messages) {
  std::vector<uint32_t> codes;
  for (const TPostedMessage& m : messages) codes.push_back(m.Code);
  return codes;
}

// A form with the fake controller, a viewer on it reporting to Client, and the command line and
// monitor list of Use; both restored afterwards.
class ViewerScope : public ::testing::Test {
 protected:
  ~ViewerScope() override {
    ReleaseViewer();
    Form.Reset();
    INITCOMMANDS(wpCommandLine::ProgramArguments());
    SCREENINFO = SavedScreens;
  }

  void Use(std::vector<std::string> args, std::vector<TScreenMonitor> monitors) {
    args.insert(args.begin(), "player");
    INITCOMMANDS(args);
    Screens = TScreenList(std::move(monitors));
    SCREENINFO = [] { return static_cast<TScreenInfo*>(&Screens); };
  }

  TFakeFormController* Controller() const {
    return static_cast<TFakeFormController*>(Form->GETCONTROLLER());
  }

  // INIT, with a watch on the device the engine now owns.
  void Init(TIniFile* ini = nullptr) {
    Viewer->INIT(ini);
    WatchDevice();
  }
  void WatchDevice() {
    TSysDevice* device = Viewer->GETDEVICE();
    if (!device || Watched == device) return;
    Watched = device;
    DeviceGone = false;
    TSysLockHold hold(device->ListsLock);
    device->Stores()->ADD(new TDeviceGoneFlag(&DeviceGone));
  }

  // The engine owns the device: it goes with the engine.
  void ReleaseViewer() {
    Viewer.Reset();
    if (Watched) {
      EXPECT_TRUE(DeviceGone) << "the device outlived the viewer's engine";
    }
    Watched = nullptr;
  }

  static inline TScreenList Screens;
  TScreenInfoProc SavedScreens = SCREENINFO;
  TRef<TThreadEventList> Client{new TThreadEventList};
  TRef<TMvForm> Form{new TMvForm(AllocFakeFormController)};
  TRef<TTesShowViewer> Viewer{new TTesShowViewer(Form.get(), Client.get())};
  TSysDevice* Watched = nullptr;
  bool DeviceGone = false;
};

}  // namespace sp::test
