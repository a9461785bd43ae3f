// What the portable layers ask of the displays: the monitors with their bounds and which one is
// the primary, the primary's size, the rectangle of the whole desktop, the pixels per inch and
// the screen's pixels to a unit of the desktop. The platform layer reads the displays once on the
// main thread and hands out its stored copy through SCREENINFO; engine tests fill the hook with a
// TScreenList of their own.
//
// Bounds and sizes are in the desktop's units, the ones windows are placed in and the mouse moves
// in; a scaled screen (a HiDPI screen at GDK_SCALE=2) has GETPIXELSCALE of its pixels to a unit.
//
// Threads: TScreenList is a plain value; its readers need no lock once it is built. The hook is
// set at unit initialisation, while no thread runs.
#pragma once

#include <cstdint>
#include <vector>

#include "base/core/Hooks.h"
#include "base/core/Types.h"

namespace sp {

struct TScreenMonitor {
  // Global coordinates.
  TRect Bounds;
  bool Primary = false;
  bool operator==(const TScreenMonitor&) const = default;
};

class TScreenInfo {
 public:
  virtual int32_t GETMONITORSCOUNT() const = 0;
  // The empty rectangle and false outside the list.
  virtual TRect GETMONITORBOUNDS(int32_t index) const = 0;
  virtual bool GETMONITORPRIMARY(int32_t index) const = 0;
  // The primary monitor's size in pixels.
  virtual TSize GETSCREENSIZE() const = 0;
  // The smallest rectangle holding every monitor that is not empty.
  virtual TRect GETDESKTOPWINDOWRECT() const = 0;
  // 96 × 96 a unit of the desktop, whatever the real resolution: the show's sizes are meant at
  // that density, so a scaled screen has that many times its pixel scale.
  virtual TSize GETPPI() const = 0;
  // The screen's pixels to a unit of the desktop on each axis; 1 on a screen that is not scaled.
  virtual int32_t GETPIXELSCALE() const = 0;
  // The main display's refresh rate in whole hertz; 0 when it is not known.
  virtual int32_t GETVRATE() const = 0;

 protected:
  // Never freed through this interface: the platform's object is reference counted.
  virtual ~TScreenInfo() = default;
};

// A stored monitor list.
class TScreenList : public TScreenInfo {
 public:
  TScreenList() = default;
  explicit TScreenList(std::vector<TScreenMonitor> monitors) : Monitors(std::move(monitors)) {}

  int32_t GETMONITORSCOUNT() const override { return static_cast<int32_t>(Monitors.size()); }
  TRect GETMONITORBOUNDS(int32_t index) const override;
  bool GETMONITORPRIMARY(int32_t index) const override;
  // The first monitor marked primary, else the first monitor; (0, 0) without monitors.
  TSize GETSCREENSIZE() const override;
  TRect GETDESKTOPWINDOWRECT() const override;
  TSize GETPPI() const override { return {96 * PixelScale, 96 * PixelScale}; }
  int32_t GETPIXELSCALE() const override { return PixelScale; }
  int32_t GETVRATE() const override { return VRate; }

  std::vector<TScreenMonitor> Monitors;
  int32_t VRate = 0;
  int32_t PixelScale = 1;
};

// The union that GETDESKTOPWINDOWRECT builds: empty rectangles add nothing.
TRect UNIONMONITORBOUNDS(const std::vector<TScreenMonitor>& monitors);

// The platform's screen object; nil while there is none (before the display was read, or without
// a display).
using TScreenInfoProc = TScreenInfo* (*)();
extern THook<TScreenInfoProc> SCREENINFO;
// SCREENINFO's answer, nil when the hook is empty.
TScreenInfo* CURRENTSCREENINFO();

}  // namespace sp
