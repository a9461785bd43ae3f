// The messages that pass between the main thread, the engine thread and the slide loader: their
// codes, their data records, and the engine's base class, which registers the engine with the
// main thread's event list, turns the engine's reports into main-thread callbacks, and keeps the
// one waiting open or position request by which a burst of requests is applied once.
//
// Ownership: a posted record belongs to the message and is released after handling (or at once
// by a closed queue); a sent record stays the sender's. TTesEventData frees its Data when
// OwnsData is set; TOpenParams frees its accessor and project text unless someone took them over.
//
// Threads: NEXTOPENID, CALLBACK and the callbacks run on the main thread. The handlers of the
// engine's own queue, PROCESSASYNCOPEN and the request state (Paused, CurrentOpenId, the
// requests, the slide list) belong to the engine thread. DOCALLBACK and the POST helpers may be
// called from any thread: posting never blocks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/forms/mvForms.h"
#include "base/ini/mvIni.h"
#include "base/threads/mvTesThreads.h"
#include "base/threads/mvThreadEventList.h"
#include "engine/slides/SlideList.h"
#include "imaging/images/mvImage.h"
#include "presentation/actions/TESACTIONTYPES.h"
#include "presentation/files/mvTesFileAccessor2.h"

namespace sp {

// Message codes. To the main thread: 1, 2, 12, 14, 17, 18, 19; to the engine: 11, 13, 15, 16, 101,
// 102, 103.
enum TTesEngineEvent : uint32_t {
  TEE_FIRSTDRAW = 1,
  TEE_POSITION = 2,
  TEE_MOUSE = 11,
  TEE_ACTION = 12,
  TEE_SNAPSHOT = 13,
  TEE_SNAPSHOTIMAGE = 14,
  TEE_CLOSEDIALOG = 15,
  TEE_HELP = 16,
  TEE_WINDOWSETUP = 17,
  // The show cannot play (on): the text to tell the user, in a TStrValue.
  TEE_FAILURE = 19,
  TEE_SLIDELIST = 101,
  TEE_OPEN = 102,
  TEE_PAUSE = 103,
};

// Window setup modes of message 17.
enum TTesWindowMode : int32_t { TWM_FULLSCREEN = 0, TWM_BORDER = 1, TWM_NOBORDER = 2 };

// Engine to main thread.
class TTesEventData : public TRefObject {
 public:
  TTesEventData(int32_t code, std::vector<int32_t> values, TObject* data, bool ownsData)
      : Code(code), Values(std::move(values)), Data(data), OwnsData(ownsData) {}

  int32_t Code = 0;
  std::vector<int32_t> Values;
  TObject* Data = nullptr;
  bool OwnsData = false;

 protected:
  void DISPOSE() override;
};

// The text of an action in message 12, or of a failure in message 19; a plain object, freed by the
// message.
class TStrValue : public TObject {
 public:
  explicit TStrValue(std::u16string value) : Value(std::move(value)) {}
  std::u16string Value;
};

// Main thread to engine, code 102. With Ini the request opens a show, without it only moves the
// position. Whoever takes Accessor or Ini over sets the field to nil first.
class TOpenParams : public TRefObject {
 public:
  bool Paused = false;
  int32_t OpenId = 0;
  TFileAccessor* Accessor = nullptr;
  TIniFile* Ini = nullptr;
  int32_t Position = 0;

 protected:
  void DISPOSE() override;
};

// Code 103.
class TModeData : public TRefObject {
 public:
  explicit TModeData(bool paused) : Paused(paused) {}
  bool Paused = false;
};

namespace mvTesEngineTypes {

// Code 11: a mouse event of the show window, with the action the input mapping found for it.
class TMouseData : public TRefObject {
 public:
  uint32_t Shift = 0;
  int32_t X = 0;
  int32_t Y = 0;
  // 1 left, 4 right.
  int32_t Button = 0;
  // 0 move, 1 down, 2 up, 3 double click.
  TMouseAction Action = 0;
  // Action 0: none.
  TTesActionInfo MappedAction;
};

}  // namespace mvTesEngineTypes

// The base of the engine thread.
class TCustomTesEngine : public TTesThread {
 public:
  using TOnFirstDraw = std::function<void(TCustomTesEngine* sender)>;
  using TOnChangePos =
      std::function<void(TCustomTesEngine* sender, int32_t position, int32_t duration, bool ended)>;
  using TOnCallback = std::function<void(TCustomTesEngine* sender, TTesEventData* data)>;

  // Main thread. A nil list is reported; such an engine reports nothing.
  explicit TCustomTesEngine(TPostEventList* clientEvents);

  // Main thread: a new open id for an open or position request.
  int32_t NEXTOPENID();

  // Main thread: the handler registered for ClientEventId.
  void CALLBACK(TRefObject* sender, uint32_t id, TRefObject* data);

  // Main thread, set before the engine starts.
  TOnFirstDraw OnFirstDraw;
  TOnChangePos OnChangePos;
  TOnCallback OnCallback;

  TPostEventList* GETCLIENTEVENTS() const { return ClientEvents.get(); }
  uint32_t GETCLIENTEVENTID() const { return ClientEventId; }
  // Main thread: the last open id handed out.
  int32_t GETOPENIDCOUNTER() const { return OpenIdCounter; }

  // Engine thread: the state of the request protocol.
  bool GETPAUSED() const { return Paused; }
  int32_t GETCURRENTOPENID() const { return CurrentOpenId; }
  TOpenParams* GETPENDINGREQUEST() const { return PendingRequest.get(); }
  TOpenParams* GETREQUESTINPROGRESS() const { return RequestInProgress.get(); }
  int32_t GETCONTAINERCOUNT() const { return ContainerCount; }
  TDrawContainer* GETCONTAINER(int32_t index) const;

 protected:
  void DISPOSE() override;

  // Posts a TTesEventData to the main thread; the message takes Data when ownsData is set.
  void DOCALLBACK(int32_t code, std::vector<int32_t> values, TObject* data, bool ownsData);
  void POSTFIRSTDRAW();
  void POSTPOSITION(int32_t position, int32_t duration, bool ended);
  // Message 12: [action, integer parameter], with the text only when there is one.
  void POSTACTION(const TTesActionInfo& info);
  // Message 14; the message takes the caller's reference to the image.
  void POSTSNAPSHOT(TImage* image);
  void POSTWINDOWSETUP(int32_t width, int32_t height, int32_t mode);
  void POSTFAILURE(std::u16string_view message);

  // The handler of the engine's own queue: dispatches by code; an unknown code is reported.
  void DOPERFORMEVENT(TThreadEventList* list, uint32_t eventId, TRefObject* data,
                      bool& handled) override;
  void ONPERFORMEVENT(uint32_t code, TRefObject* data);
  // Codes 102, 103 and 101.
  void DOOPENEVENT(TOpenParams* request);
  void DOPAUSEEVENT(TModeData* mode);
  void DOSLIDELISTEVENT(TSlideData* list);
  // What the engine itself does for codes 11, 13, 15 and 16; nothing here.
  virtual void DOMOUSEEVENT(mvTesEngineTypes::TMouseData* /*data*/) {}
  virtual void DOSNAPSHOTEVENT() {}
  virtual void DOCLOSEDIALOGEVENT() {}
  virtual void DOHELPEVENT() {}

  // Applies the waiting request, if any: the open or the position step of the engine, then the
  // request's open id and pause state come into force. The request is freed with whatever
  // accessor and project text the step left in it.
  void PROCESSASYNCOPEN();
  virtual void DOASYNCOPEN(TOpenParams& /*request*/) {}
  virtual void DOASYNCSETPOSITION(TOpenParams& /*request*/) {}

  // Engine thread.
  bool Paused = false;
  int32_t CurrentOpenId = 0;
  TRef<TOpenParams> PendingRequest;
  TRef<TOpenParams> RequestInProgress;
  // The loader's window as last received; the loader owns the containers.
  std::array<TDrawContainer*, MAXSLIDECONTAINERS> Containers{};
  // Written on the engine's thread; its count may be read from any (the viewer asks how full the
  // window is).
  std::atomic<int32_t> ContainerCount{0};

 private:
  TRef<TPostEventList> ClientEvents;
  uint32_t ClientEventId = 0;
  // Main thread only.
  int32_t OpenIdCounter = 0;
};

// The log line of a delivered slide list: each container's start and full end in whole ms.
std::u16string SLIDELISTLOGLINE(const TDrawContainer* const* items, int32_t count);

}  // namespace sp
