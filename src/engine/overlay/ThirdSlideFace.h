// What the engine asks of the overlay drawn above the slides (the author's logo, in-show dialogs,
// the navigation panel). The engine library only knows this face; the overlay itself lives in a
// higher library and installs its maker into LOADTHIRDSLIDE when its unit starts. Without it the
// engine plays with no overlay: the frame composition then draws the hider bars last.
//
// Threads: engine thread only; the engine builds, times, feeds and frees the overlay.
#pragma once

#include <cstdint>
#include <functional>

#include "base/core/Hooks.h"
#include "base/core/Types.h"
#include "presentation/actions/TESACTIONTYPES.h"
#include "presentation/drawing/mvDrawManager2.h"
#include "presentation/objects/mvTesObjects4.h"

namespace sp {

class TFileAccessor;
class TIniFile;
class TColorProfile;
class TRootItem;
class TTesDialog;

// 0: no panel, or hidden while the mouse rests; 1: shown; 2: the mouse is over the panel.
using TNAVPANELSTATUS = int32_t;

class TThirdSlide : public TDrawItem {
 public:
  // Show time in ms, once per engine pass: runs the fades.
  virtual void TIMER(double time) = 0;
  // Offered every mouse event before any slide. x, y in device pixels; mouse 0 move, 1 down,
  // 2 up, 3 double click. handled: no slide sees the event; hit: the dialog object under the
  // mouse, or nil.
  virtual void MOUSEPROC(uint32_t shift, int32_t x, int32_t y, int32_t button, TMouseAction mouse,
                         TTesActionInfo& action, TTesObject*& hit, bool& handled) = 0;
  // Takes ownership; a dialog of the same name already open is closed instead.
  virtual void ADDDIALOG(TTesDialog* dialog) = 0;
  // Starts the fade-out of the dialog at index; outside the list: the topmost one.
  virtual void DELETEDIALOG(int32_t index) = 0;
  virtual void CLOSEALLMODALDIALOGS() = 0;
  // The topmost open dialog, or nil.
  virtual TTesDialog* GETLASTDIALOG() = 0;
  // True while an open dialog is modal: the show time stands still.
  virtual bool GETPAUSED() = 0;
  virtual TNAVPANELSTATUS GETNAVPANELSTATUS() = 0;
  // Set while the engine renders a snapshot: no navigation panel, no exit button.
  virtual bool GETPANELSUPPRESSED() const = 0;
  virtual void SETPANELSUPPRESSED(bool value) = 0;
};

// What the engine hands the overlay maker when it opens a show.
struct TThirdSlideArgs {
  // Never nil.
  TFileAccessor* Accessor = nullptr;
  // Nil or without [main]: an empty overlay.
  TIniFile* Ini = nullptr;
  // The slide viewport in device pixels.
  TRect Viewport;
  // The show's duration, rounded to whole ms.
  int32_t TotalTime = 0;
  // The music player's volume, 0 without music.
  double Volume = 0;
  // Either set: no navigation panel.
  bool NoPanel1 = false;
  bool NoPanel2 = false;
  TSize ViewportSize;
  TSize WindowSize;
  std::function<bool()> IsPlaying;
  std::function<void(double positionMs)> OnPositionChange;
  std::function<void(double volume)> OnVolumeChange;
  // Not owned; its hider is drawn by the overlay.
  TRootItem* Root = nullptr;
  // Nil: the default profile.
  TColorProfile* TargetProfile = nullptr;
};

// Answers a new overlay (the caller owns one reference), or nil while no overlay unit is linked.
using TLoadThirdSlideProc = std::function<TThirdSlide*(const TThirdSlideArgs& args)>;
extern THook<TLoadThirdSlideProc> LOADTHIRDSLIDE;

}  // namespace sp
