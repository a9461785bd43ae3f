/*
 * Keeps APP pointing at the latest application object until that object is disposed.
 */
#include "base/threads/mvApplication.h"

#include "base/core/AssertHook.h"

namespace sp {

TApplication::TApplication() {
  SP_ASSERT(APP == nullptr, "Application object already exists");
  APP = this;
}

void TApplication::DISPOSE() {
  // An object that was replaced must not clear its successor.
  if (APP == this) APP = nullptr;
  TPostEventList::DISPOSE();
}

}  // namespace sp
