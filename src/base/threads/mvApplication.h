// The application object: the main thread's event loop and the one road by which other threads
// hand work to the main thread. The platform layer implements it; the portable layers reach it
// through APP.
//
// Threads: POST and SEND from any thread; every other operation on the main thread only. The
// callbacks registered on the object always run on the main thread, one at a time.
#pragma once

#include <cstdint>
#include <string>

#include "base/threads/mvThreadEventList.h"

namespace sp {

class TApplication : public TPostEventList {
 public:
  // Becomes APP; a second application object is reported and then takes APP over.
  TApplication();

  // Queues EventId for the main loop and returns at once; the message takes over the caller's
  // reference to Data and releases it after the callbacks ran.
  void POST(uint32_t EventId, TRefObject* Data) override = 0;
  // Returns once the callbacks of EventId ran on the main thread; Data stays the caller's.
  void SEND(uint32_t EventId, TRefObject* Data) override = 0;
  // Performs every message still pending, oldest first.
  virtual void FINALIZE() = 0;
  virtual bool GETTERMINATED() = 0;
  virtual std::u16string GETTITLE() = 0;
  virtual void SETTITLE(const std::u16string& Title) = 0;
  virtual void INITIALIZE() = 0;
  // Runs the event loop until TERMINATE, then performs event id 0 (the loop has ended) and
  // FINALIZE.
  virtual void RUN() = 0;
  virtual void TERMINATE() = 0;
  virtual void LOCKEXIT(TRefObject* Object) = 0;
  virtual void UNLOCKEXIT(TRefObject* Object) = 0;

 protected:
  void DISPOSE() override;
};

// The one application object; nil until it is created and after it is freed. Set and cleared on
// the main thread, before the workers that post to it start and after they ended.
inline TApplication* APP = nullptr;

}  // namespace sp
