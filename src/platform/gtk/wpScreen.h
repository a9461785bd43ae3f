// The displays over GDK: the monitor list in GDK's order with the bounds of each monitor's
// geometry, the primary monitor (GDK's, or the first when GDK names none), the primary's size,
// the rectangle of the whole desktop, the pixels per inch, the primary's refresh rate and the
// screen's pixels to a unit of the desktop. The list is read from GDK when the screen object is
// made and when UPDATEINFO runs; every question is answered from that copy, so the engine and the
// slide loader may ask from their threads without touching GDK.
//
// The pixel scale is where the player learns how many of the screen's pixels make one of GDK's
// units: GDK's scale factor of the primary monitor (GDK_SCALE, or the desktop's setting). On X11
// GDK gives every monitor and every window that one factor.
//
// Threads: SCREEN and UPDATEINFO on the main thread only (they call GDK), before the engine
// starts. The TScreenInfo questions from any thread, under the object's lock. GETMONITOR and the
// TMonitor it returns: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/forms/ScreenInfo.h"

namespace sp {

namespace wpScreen {

// One display of the list (the thread monitors of the base library have the same name).
class TMonitor : public TObject {
 public:
  TMonitor(int32_t index, const TScreenMonitor& info) : Index(index), Info(info) {}
  // Global coordinates.
  TRect GETBOUNDSRECT() const { return Info.Bounds; }
  bool GETPRIMARY() const { return Info.Primary; }
  int32_t GETINDEX() const { return Index; }

 private:
  int32_t Index;
  TScreenMonitor Info;
};

}  // namespace wpScreen

class TScreen : public TRefObject, public TScreenInfo {
 public:
  // Reads the monitors (UPDATEINFO).
  TScreen();

  // Reads the monitors from GDK again; without a display the list is empty.
  void UPDATEINFO();
  wpScreen::TMonitor* GETMONITOR(int32_t index) const;

  int32_t GETMONITORSCOUNT() const override;
  TRect GETMONITORBOUNDS(int32_t index) const override;
  bool GETMONITORPRIMARY(int32_t index) const override;
  TSize GETSCREENSIZE() const override;
  TRect GETDESKTOPWINDOWRECT() const override;
  TSize GETPPI() const override;
  // Read with the monitors (UPDATEINFO).
  int32_t GETPIXELSCALE() const override;
  int32_t GETVRATE() const override;

 private:
  // Guards List and Monitors: UPDATEINFO replaces them while readers on other threads ask.
  mutable std::mutex Lock;
  TScreenList List;
  std::vector<std::unique_ptr<wpScreen::TMonitor>> Monitors;
};

// The monitor list of these geometries with the primary at primaryIndex; an index outside the
// list makes the first monitor primary.
std::vector<TScreenMonitor> MAKEMONITORLIST(const std::vector<TRect>& bounds, int32_t primaryIndex);

// GDK's refresh rate (millihertz) in whole hertz, rounded; 0 for a rate GDK does not know.
int32_t REFRESHRATEHERTZ(int32_t milliHertz);

// The process-wide screen object, made on the first call (main thread); the unit's finalisation
// frees it.
TScreen* SCREEN();

namespace wpScreen {
// Points SCREENINFO at the screen object once it exists.
void InitUnit();
void DoneUnit();
}  // namespace wpScreen

}  // namespace sp
