/*
 * Answers questions about the monitors stored in a TScreenList and joins their bounds into the
 * desktop rectangle; an index outside the list, or a list without monitors, gives empty values and
 * not an error.
 */
#include "base/forms/ScreenInfo.h"

#include <algorithm>

namespace sp {

constinit THook<TScreenInfoProc> SCREENINFO = nullptr;

TScreenInfo* CURRENTSCREENINFO() { return SCREENINFO ? SCREENINFO() : nullptr; }

namespace {
// Edges in reversed order count as empty too.
bool IsEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
}  // namespace

TRect TScreenList::GETMONITORBOUNDS(int32_t index) const {
  return index >= 0 && index < GETMONITORSCOUNT() ? Monitors[index].Bounds : TRect{};
}

bool TScreenList::GETMONITORPRIMARY(int32_t index) const {
  return index >= 0 && index < GETMONITORSCOUNT() && Monitors[index].Primary;
}

TSize TScreenList::GETSCREENSIZE() const {
  if (Monitors.empty()) return {};
  auto primary = std::find_if(Monitors.begin(), Monitors.end(),
                              [](const TScreenMonitor& m) { return m.Primary; });
  const TRect& r = (primary != Monitors.end() ? *primary : Monitors.front()).Bounds;
  return {r.Width(), r.Height()};
}

TRect TScreenList::GETDESKTOPWINDOWRECT() const { return UNIONMONITORBOUNDS(Monitors); }

TRect UNIONMONITORBOUNDS(const std::vector<TScreenMonitor>& monitors) {
  TRect result;
  for (const TScreenMonitor& m : monitors) {
    const TRect& b = m.Bounds;
    if (IsEmpty(b)) continue;
    // The first rectangle with an area starts the union. Merged into the zero rectangle instead, a
    // lone monitor from 1920 to 3840 would come out as 0 to 3840.
    if (IsEmpty(result)) {
      result = b;
      continue;
    }
    result.Left = std::min(result.Left, b.Left);
    result.Top = std::min(result.Top, b.Top);
    result.Right = std::max(result.Right, b.Right);
    result.Bottom = std::max(result.Bottom, b.Bottom);
  }
  return result;
}

}  // namespace sp
