/*
 * Carries requests from the main thread into engine state and engine reports back out as
 * callbacks. Incoming messages pass through DOPERFORMEVENT and ONPERFORMEVENT, which pick a
 * handler by code; open and position requests are only parked in PendingRequest there, and
 * PROCESSASYNCOPEN applies them later. Outgoing reports all go through DOCALLBACK, which wraps
 * them in a TTesEventData and posts it under ClientEventId for CALLBACK to unpack. The open id
 * ties both directions together: NEXTOPENID advances the counter, PROCESSASYNCOPEN brings a
 * request's id into force, and CALLBACK compares the two.
 */
#include "engine/protocol/mvTesEngineTypes.h"

#include <cmath>
#include <string>
#include <utility>

#include "base/log/wpLog.h"
#include "engine/slides/mvTesSlideUtils3.h"

namespace sp {

namespace {

// Whole milliseconds toward zero; times far outside the 64-bit range (or not numbers) are pinned
// instead of overflowing the conversion.
int64_t WholeMs(double ms) {
  if (std::isnan(ms)) return 0;
  // The limits sit just inside the int64_t range (about 9.22e18), so whatever passes them can be
  // cast without overflow.
  if (ms >= 9.0e18) return INT64_MAX;
  if (ms <= -9.0e18) return INT64_MIN;
  return static_cast<int64_t>(std::trunc(ms));
}

std::u16string Decimal(int64_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

}  // namespace

void TTesEventData::DISPOSE() {
  if (OwnsData) {
    // Data is cleared before it is freed, so the record never holds a pointer to a freed object.
    // Without OwnsData the object is left alone.
    TObject* data = std::exchange(Data, nullptr);
    Free(data);
  }
  TRefObject::DISPOSE();
}

void TOpenParams::DISPOSE() {
  // After DOOPENEVENT has moved both objects into its own copy these fields are nil, so releasing
  // the posted record does not free what the copy now holds.
  FreeAndNil(Accessor);
  FreeAndNil(Ini);
  TRefObject::DISPOSE();
}

// Empty slots are skipped. Two slides running 0 to 1500.9 and 1500.9 to 4000 give "0-1500
// 1500-4000" after the prefix.
std::u16string SLIDELISTLOGLINE(const TDrawContainer* const* items, int32_t count) {
  std::u16string line = u">>>>>>>>>>>>> slide list synched : ";
  for (int32_t i = 0; i < count; ++i) {
    if (!items[i]) continue;
    if (i > 0) line.append(u"  ");
    line.append(Decimal(WholeMs(items[i]->Times.Start)));
    line.append(u"-");
    line.append(Decimal(WholeMs(items[i]->Times.VisibleEnd)));
  }
  return line;
}

TCustomTesEngine::TCustomTesEngine(TPostEventList* clientEvents)
    : ClientEvents(TRef<TPostEventList>::Share(clientEvents)) {
  // Without a list nothing is registered, and DOCALLBACK frees each report instead of posting it.
  if (!SP_ASSERT(clientEvents != nullptr, "TCustomTesEngine without client events")) return;
  ClientEventId = ClientEvents->REGITEREVENTID();
  ClientEvents->REGISTEREVENT(ClientEventId, EventCallback<&TCustomTesEngine::CALLBACK>(this));
}

void TCustomTesEngine::DISPOSE() {
  if (ClientEvents) {
    ClientEvents->UNREGISTEREVENT(ClientEventId, EventCallback<&TCustomTesEngine::CALLBACK>(this));
  }
  // The thread is waited for first: it may still post through ClientEvents.
  TTesThread::DISPOSE();
  // The requests belong to the engine thread, so they are released only once that thread has
  // ended.
  PendingRequest.Reset();
  RequestInProgress.Reset();
  ClientEvents.Reset();
}

// The first id is 1; 0 is the value both sides hold before any request.
int32_t TCustomTesEngine::NEXTOPENID() { return ++OpenIdCounter; }

TDrawContainer* TCustomTesEngine::GETCONTAINER(int32_t index) const {
  return index >= 0 && index < ContainerCount ? Containers[index] : nullptr;
}

void TCustomTesEngine::CALLBACK(TRefObject*, uint32_t id, TRefObject* data) {
  if (id != ClientEventId || !data) return;
  auto* event = dynamic_cast<TTesEventData*>(data);
  if (!event) return;
  // Values are open id, position, duration and ended flag. If a seek takes id 5 while the engine
  // still plays under id 4, reports stamped 4 are dropped until the engine has applied the seek.
  // Position reports never reach OnCallback.
  if (event->Code == TEE_POSITION) {
    // Reports made before the newest request would move the position back: dropped.
    if (event->Values.size() >= 4 && event->Values[0] == OpenIdCounter && OnChangePos)
      OnChangePos(this, event->Values[1], event->Values[2], event->Values[3] != 0);
    return;
  }
  // A first-frame report goes to OnFirstDraw and then to OnCallback as well.
  if (event->Code == TEE_FIRSTDRAW && OnFirstDraw) OnFirstDraw(this);
  if (OnCallback) OnCallback(this, event);
}

void TCustomTesEngine::DOCALLBACK(int32_t code, std::vector<int32_t> values, TObject* data,
                                  bool ownsData) {
  auto* event = new TTesEventData(code, std::move(values), data, ownsData);
  if (ClientEvents)
    ClientEvents->POST(ClientEventId, event);
  else
    Free(event);
}

void TCustomTesEngine::POSTFIRSTDRAW() { DOCALLBACK(TEE_FIRSTDRAW, {}, nullptr, false); }

void TCustomTesEngine::POSTPOSITION(int32_t position, int32_t duration, bool ended) {
  // The report is stamped with the id in force, not the newest one handed out, which is how
  // CALLBACK recognises stale positions.
  DOCALLBACK(TEE_POSITION, {CurrentOpenId, position, duration, ended ? 1 : 0}, nullptr, false);
}

void TCustomTesEngine::POSTACTION(const TTesActionInfo& info) {
  TObject* text = info.TextParam.empty() ? nullptr : new TStrValue(info.TextParam);
  DOCALLBACK(TEE_ACTION, {info.Action, info.IntParam}, text, text != nullptr);
}

void TCustomTesEngine::POSTSNAPSHOT(TImage* image) {
  if (!image) return;
  DOCALLBACK(TEE_SNAPSHOTIMAGE, {}, image, true);
}

void TCustomTesEngine::POSTWINDOWSETUP(int32_t width, int32_t height, int32_t mode) {
  DOCALLBACK(TEE_WINDOWSETUP, {width, height, mode}, nullptr, false);
}

void TCustomTesEngine::POSTFAILURE(std::u16string_view message) {
  DOCALLBACK(TEE_FAILURE, {}, new TStrValue(std::u16string(message)), true);
}

void TCustomTesEngine::DOPERFORMEVENT(TThreadEventList*, uint32_t eventId, TRefObject* data,
                                      bool& handled) {
  ONPERFORMEVENT(eventId, data);
  // Set for unknown codes too.
  handled = true;
}

void TCustomTesEngine::ONPERFORMEVENT(uint32_t code, TRefObject* data) {
  switch (code) {
    case TEE_MOUSE:
      // A record of another type fails the cast and is silently ignored, here and in the other
      // cases that take data.
      if (auto* mouse = dynamic_cast<mvTesEngineTypes::TMouseData*>(data)) DOMOUSEEVENT(mouse);
      break;
    case TEE_SNAPSHOT:
      DOSNAPSHOTEVENT();
      break;
    case TEE_CLOSEDIALOG:
      DOCLOSEDIALOGEVENT();
      break;
    case TEE_HELP:
      DOHELPEVENT();
      break;
    case TEE_SLIDELIST:
      if (auto* list = dynamic_cast<TSlideData*>(data)) DOSLIDELISTEVENT(list);
      break;
    case TEE_OPEN:
      if (auto* request = dynamic_cast<TOpenParams*>(data)) DOOPENEVENT(request);
      break;
    case TEE_PAUSE:
      if (auto* mode = dynamic_cast<TModeData*>(data)) DOPAUSEEVENT(mode);
      break;
    default:
      SP_ASSERT(false, "TTesEngine: unknown event code");
      break;
  }
}

void TCustomTesEngine::DOOPENEVENT(TOpenParams* request) {
  // A request carries no pause state of its own: it keeps the one in force when it arrives.
  request->Paused = PendingRequest ? PendingRequest->Paused : Paused;
  if (request->Ini) {
    LOG()->STR(u"TTesEngine: OpenShow Async");
    // The posted record is released after handling, so the request is rebuilt in a copy that takes
    // over the accessor and project text. Storing it replaces any request still waiting.
    auto* copy = new TOpenParams;
    copy->Paused = request->Paused;
    copy->OpenId = request->OpenId;
    copy->Position = request->Position;
    copy->Accessor = std::exchange(request->Accessor, nullptr);
    copy->Ini = std::exchange(request->Ini, nullptr);
    PendingRequest.Reset(copy);
  } else {
    LOG()->STR(u"TTesEngine: SetPosition Async");
    // With an open waiting under id 3 at 0, a move to 5000 under id 4 leaves one open with id 4 at
    // 5000, its project text and pause state kept.
    if (PendingRequest) {
      // A waiting open stays an open; it only starts at the newer position.
      PendingRequest->OpenId = request->OpenId;
      PendingRequest->Position = request->Position;
    } else {
      auto* copy = new TOpenParams;
      copy->Paused = request->Paused;
      copy->OpenId = request->OpenId;
      copy->Position = request->Position;
      PendingRequest.Reset(copy);
    }
  }
  LOG()->BOOL(u"TTesEngine: Current Pause Status: ", Paused, u"");
  LOG()->BOOL(u"TTesEngine: Async Pause Status: ", PendingRequest->Paused, u"");
}

void TCustomTesEngine::DOPAUSEEVENT(TModeData* mode) {
  // With no request waiting or being applied, nothing will overwrite Paused later, so it can
  // change at once.
  if (!PendingRequest && !RequestInProgress) {
    LOG()->BOOL(u"TTesEngine: Before Pause Status: ", Paused, u"");
    Paused = mode->Paused;
    LOG()->BOOL(u"TTesEngine: SetPauseEvent Direct: ", Paused, u"");
    return;
  }
  // The show that is playing now is about to be replaced: the pause belongs to the request.
  TOpenParams* target = PendingRequest ? PendingRequest.get() : RequestInProgress.get();
  // A waiting request is preferred to the one in progress because it is applied last and its pause
  // state is the one that remains.
  target->Paused = mode->Paused;
  LOG()->BOOL(u"TTesEngine: SetPauseEvent Async: ", mode->Paused, u"");
}

void TCustomTesEngine::DOSLIDELISTEVENT(TSlideData* list) {
  const int32_t count = list->Count < 0                    ? 0
                        : list->Count > MAXSLIDECONTAINERS ? MAXSLIDECONTAINERS
                                                           : list->Count;
  // All slots are cleared first, so those past the new count do not keep pointers from a longer
  // previous list.
  Containers = {};
  for (int32_t i = 0; i < count; ++i) Containers[i] = list->Items[i];
  ContainerCount = count;
  LOG()->STR(SLIDELISTLOGLINE(Containers.data(), ContainerCount));
}

void TCustomTesEngine::PROCESSASYNCOPEN() {
  if (!PendingRequest) return;
  // Moving the request out frees PendingRequest, so one that arrives during the step waits for the
  // next call instead of altering this one.
  RequestInProgress = std::move(PendingRequest);
  LOG()->STR(u"TTesEngine: Begin ProcessAsyncOpen");
  TOpenParams& request = *RequestInProgress;
  if (request.Ini) {
    LOG()->STR(u"TTesEngine: Process AsyncEvent Open");
    DOASYNCOPEN(request);
  } else {
    LOG()->STR(u"TTesEngine: Process AsyncEvent SetPosition");
    DOASYNCSETPOSITION(request);
  }
  // The id changes only after the step, so positions posted during it still carry the old id and
  // CALLBACK drops them.
  CurrentOpenId = request.OpenId;
  LOG()->BOOL(u"TTesEngine: Pause Status Before: ", Paused, u"");
  // Read after the step, so a pause that DOPAUSEEVENT stored in the request meanwhile takes
  // effect.
  Paused = request.Paused;
  LOG()->BOOL(u"TTesEngine: Pause Status After: ", Paused, u"");
  RequestInProgress.Reset();
}

}  // namespace sp
