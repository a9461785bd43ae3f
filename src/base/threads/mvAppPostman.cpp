/*
 * Creates the one postman at unit initialisation and frees it at finalisation; outside that span
 * APPPOSTMAN answers null.
 */
#include "base/threads/mvAppPostman.h"

#include <utility>

namespace sp {
namespace {

TAppPostman* gPostman = nullptr;

}  // namespace

void TAppPostman::DISPOSE() {
  TList* messages = std::exchange(Messages, nullptr);
  // Judged before the list is freed, reported afterwards.
  bool valid = messages && messages->GetCount() == 0;
  Free(messages);
  SP_ASSERT(valid, "Invalid Messages List at " + ClassName() + ".Dispose");
  TMonitor::DISPOSE();
}

TAppPostman* APPPOSTMAN() { return gPostman; }

namespace mvAppPostman {

void InitUnit() { gPostman = new TAppPostman; }

void DoneUnit() { FreeAndNil(gPostman); }

}  // namespace mvAppPostman
}  // namespace sp
