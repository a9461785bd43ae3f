// The application postman: a monitor with a message list, made once at start-up and released at
// exit. It delivers nothing; its list is expected to be empty when it goes.
#pragma once

#include "base/containers/mvLists.h"
#include "base/threads/mvMonitors.h"

namespace sp {

class TAppPostman : public TMonitor {
public:
  TAppPostman() : Messages(new TList) {}
  TList* GETMESSAGES() const { return Messages; }

protected:
  // Reports a missing or non-empty list.
  void DISPOSE() override;

private:
  TList* Messages;
};

// The process's postman, between unit initialisation and finalisation.
TAppPostman* APPPOSTMAN();

namespace mvAppPostman {
void InitUnit();
void DoneUnit();
}  // namespace mvAppPostman

}  // namespace sp
