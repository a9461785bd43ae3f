/*
 * Defines the tab control allocator hook, initially empty, and a page hit test that always answers
 * 0.
 */
#include "ui/controls/mvStdTabControl.h"

namespace sp {

constinit THook<TAllocTabControlFunc> ALLOCTABCONTROL = nullptr;

int32_t TFramePage::HITTEST(int32_t x, int32_t y) {
  (void)x, (void)y;
  return 0;
}

}  // namespace sp
