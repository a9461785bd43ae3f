// The engine protocol on one thread: the test thread plays the engine (it processes the engine's
// queue) and the main thread (it drains a TThreadEventList that stands in for the application's
// post list).
#include "engine/protocol/mvTesEngineTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "IniFixture.h"
#include "LogLines.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/SysImage.h"
#include "presentation/show/mvTesLoader2.h"

namespace sp::test {
namespace {

// Records what the engine's steps are asked to do.
class TProtocolEngine : public TCustomTesEngine {
 public:
  explicit TProtocolEngine(TPostEventList* client) : TCustomTesEngine(client) {}

  using TCustomTesEngine::DOCALLBACK;
  using TCustomTesEngine::POSTACTION;
  using TCustomTesEngine::POSTFIRSTDRAW;
  using TCustomTesEngine::POSTPOSITION;
  using TCustomTesEngine::POSTSNAPSHOT;
  using TCustomTesEngine::POSTWINDOWSETUP;
  using TCustomTesEngine::PROCESSASYNCOPEN;

  void Post(uint32_t code, TRefObject* data) { GETEVENTLIST()->POST(code, data); }
  void Process() { GETEVENTLIST()->PROCESSEVENTS(); }

  // Applies an open as the engine does: it takes the request's project text and accessor.
  void DOASYNCOPEN(TOpenParams& request) override {
    Steps.push_back("open@" + std::to_string(request.Position));
    OpenedIni.Reset(std::exchange(request.Ini, nullptr));
    OpenedAccessor.Reset(std::exchange(request.Accessor, nullptr));
    // The engine keeps handling its queue while the old loader winds down.
    if (DuringApply) DuringApply();
    Process();
  }
  void DOASYNCSETPOSITION(TOpenParams& request) override {
    Steps.push_back("position@" + std::to_string(request.Position));
    if (DuringApply) DuringApply();
    Process();
  }
  void DOMOUSEEVENT(mvTesEngineTypes::TMouseData* data) override {
    Steps.push_back("mouse " + std::to_string(data->X) + "," + std::to_string(data->Y));
  }
  void DOSNAPSHOTEVENT() override { Steps.push_back("snapshot"); }
  void DOCLOSEDIALOGEVENT() override { Steps.push_back("close dialog"); }
  void DOHELPEVENT() override { Steps.push_back("help"); }

  std::vector<std::string> Steps;
  std::function<void()> DuringApply;
  TRef<TIniFile> OpenedIni;
  TRef<TFileAccessor> OpenedAccessor;

 protected:
  void MAINLOOP() override {}
};

// A 2 × 2 picture.
TImage* SmallImage() {
  TRef<TSysBitmap> b(ALLOCSYSBITMAP(2, 2, PF_BGRA8));
  TRef<TBitmapStore> store(new TWrapperBitmapStore(u"shot", b.Detach(), true, DEFLOADFILTER));
  return new TImage(store.get());
}

struct ProtocolTest : ::testing::Test {
  TRef<TThreadEventList> Main{new TThreadEventList};
  TRef<TProtocolEngine> Engine{new TProtocolEngine(Main.get())};
};

// A request as the viewer posts it: open with a project text, or a bare position.
TOpenParams* OpenRequest(int32_t id, int32_t position, bool withShow) {
  auto* r = new TOpenParams;
  r->OpenId = id;
  r->Position = position;
  if (withShow) {
    r->Ini = LoadIni("[Main]\r\nprojectname=p" + std::to_string(id) + "\r\n").Detach();
    r->Accessor = ALLOCMAPPEDFILEACCESSOR();
  }
  return r;
}

// One step of a sequence: a message to the engine, or the engine's next pass applying the
// waiting request.
struct Step {
  enum Kind { Open, Position, Pause, Apply } What;
  int32_t Value = 0;  // position, or pause 0/1
};

struct SupersedeCase {
  const char* Name;
  bool EnginePaused;  // the engine's pause state before the sequence
  std::vector<Step> Steps;
  // After the sequence:
  std::vector<std::string> Applied;  // the steps the engine carried out
  int32_t PendingPosition;           // -1: no request waits
  bool PendingIsOpen;
  bool Paused;  // the engine's pause state
  int32_t CurrentOpenId;
};

class SupersedeTest : public ProtocolTest, public ::testing::WithParamInterface<SupersedeCase> {};

TEST_P(SupersedeTest, AppliesTheNewestRequestOnce) {
  const SupersedeCase& c = GetParam();
  int32_t id = 0;
  // Paused directly while nothing waits.
  Engine->Post(TEE_PAUSE, new TModeData(c.EnginePaused));
  Engine->Process();
  ASSERT_EQ(Engine->GETPAUSED(), c.EnginePaused);
  for (const Step& s : c.Steps) {
    switch (s.What) {
      case Step::Open:
        Engine->Post(TEE_OPEN, OpenRequest(++id, s.Value, true));
        break;
      case Step::Position:
        Engine->Post(TEE_OPEN, OpenRequest(++id, s.Value, false));
        break;
      case Step::Pause:
        Engine->Post(TEE_PAUSE, new TModeData(s.Value != 0));
        break;
      case Step::Apply:
        Engine->Process();
        Engine->PROCESSASYNCOPEN();
        break;
    }
  }
  Engine->Process();
  EXPECT_EQ(Engine->Steps, c.Applied);
  TOpenParams* pending = Engine->GETPENDINGREQUEST();
  if (c.PendingPosition < 0) {
    EXPECT_EQ(pending, nullptr);
  } else {
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->Position, c.PendingPosition);
    EXPECT_EQ(pending->Ini != nullptr, c.PendingIsOpen);
    EXPECT_EQ(pending->Accessor != nullptr, c.PendingIsOpen);
    EXPECT_EQ(pending->OpenId, id) << "a waiting request carries the newest open id";
  }
  EXPECT_EQ(Engine->GETPAUSED(), c.Paused);
  EXPECT_EQ(Engine->GETCURRENTOPENID(), c.CurrentOpenId);
  EXPECT_EQ(Engine->GETREQUESTINPROGRESS(), nullptr);
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    Sequences, SupersedeTest,
    ::testing::Values(
        SupersedeCase{"PositionBurstAppliedOnceAtTheNewest",
                      false,
                      {{S::Position, 100}, {S::Position, 200}, {S::Position, 300}, {S::Apply}},
                      {"position@300"},
                      -1,
                      false,
                      false,
                      3},
        SupersedeCase{"PositionAfterPendingOpenKeepsTheOpen",
                      false,
                      {{S::Open, 0}, {S::Position, 5000}, {S::Apply}},
                      {"open@5000"},
                      -1,
                      false,
                      false,
                      2},
        SupersedeCase{"OpenAfterPendingPositionReplacesIt",
                      false,
                      {{S::Position, 700}, {S::Open, 40}, {S::Apply}},
                      {"open@40"},
                      -1,
                      false,
                      false,
                      2},
        SupersedeCase{"NewerOpenReplacesAnOlderOne",
                      false,
                      {{S::Open, 10}, {S::Open, 20}},
                      {},
                      20,
                      true,
                      false,
                      0},
        SupersedeCase{"PauseWhileARequestWaitsWaitsWithIt",
                      false,
                      {{S::Position, 900}, {S::Pause, 1}},
                      {},
                      900,
                      false,
                      false,
                      0},
        SupersedeCase{"PauseWhileARequestWaitsTakesEffectWhenApplied",
                      false,
                      {{S::Position, 900}, {S::Pause, 1}, {S::Apply}},
                      {"position@900"},
                      -1,
                      false,
                      true,
                      1},
        SupersedeCase{"RequestKeepsThePauseInForce",
                      true,
                      {{S::Open, 0}, {S::Position, 30}, {S::Apply}},
                      {"open@30"},
                      -1,
                      false,
                      true,
                      2},
        SupersedeCase{"ResumeWhilePausedRequestWaits",
                      true,
                      {{S::Open, 0}, {S::Pause, 0}, {S::Position, 80}, {S::Apply}},
                      {"open@80"},
                      -1,
                      false,
                      false,
                      2},
        SupersedeCase{
            "PauseWithNothingWaitingIsDirect", false, {{S::Pause, 1}}, {}, -1, false, true, 0},
        SupersedeCase{
            "ApplyWithNothingWaitingDoesNothing", true, {{S::Apply}}, {}, -1, false, true, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ProtocolTest, PauseWhileARequestIsAppliedGoesIntoThatRequest) {
  Engine->Post(TEE_OPEN, OpenRequest(Engine->NEXTOPENID(), 250, false));
  Engine->Process();
  // Arrives while the engine applies the request (it handles its queue meanwhile).
  Engine->DuringApply = [this] {
    Engine->Post(TEE_PAUSE, new TModeData(true));
    Engine->DuringApply = nullptr;
  };
  Engine->PROCESSASYNCOPEN();
  EXPECT_EQ(Engine->Steps, std::vector<std::string>{"position@250"});
  EXPECT_TRUE(Engine->GETPAUSED()) << "the pause came into force with the request";
  EXPECT_EQ(Engine->GETPENDINGREQUEST(), nullptr);
  EXPECT_EQ(Engine->GETCURRENTOPENID(), 1);
}

TEST_F(ProtocolTest, RequestArrivingWhileOneIsAppliedWaitsForTheNextPass) {
  Engine->Post(TEE_OPEN, OpenRequest(Engine->NEXTOPENID(), 100, true));
  Engine->Process();
  Engine->DuringApply = [this] {
    Engine->Post(TEE_OPEN, OpenRequest(Engine->NEXTOPENID(), 600, false));
    Engine->Post(TEE_PAUSE, new TModeData(true));
    Engine->DuringApply = nullptr;
  };
  Engine->PROCESSASYNCOPEN();
  EXPECT_FALSE(Engine->GETPAUSED()) << "the pause belongs to the waiting request";
  EXPECT_EQ(Engine->GETCURRENTOPENID(), 1);
  ASSERT_NE(Engine->GETPENDINGREQUEST(), nullptr);
  EXPECT_TRUE(Engine->GETPENDINGREQUEST()->Paused);
  Engine->PROCESSASYNCOPEN();
  EXPECT_EQ(Engine->Steps, (std::vector<std::string>{"open@100", "position@600"}));
  EXPECT_TRUE(Engine->GETPAUSED());
  EXPECT_EQ(Engine->GETCURRENTOPENID(), 2);
}

TEST_F(ProtocolTest, OpenRequestHandsItsShowToTheEngineOnce) {
  // Under ASan: the superseded open's text and accessor are freed, the applied one's go to the
  // engine, and nothing is freed twice.
  Engine->Post(TEE_OPEN, OpenRequest(1, 0, true));
  Engine->Post(TEE_OPEN, OpenRequest(2, 0, true));
  Engine->Process();
  TOpenParams* pending = Engine->GETPENDINGREQUEST();
  ASSERT_NE(pending, nullptr);
  TIniFile* ini = pending->Ini;
  EXPECT_EQ(ini->READSTRING(u"Main", u"projectname", u""), u"p2");
  Engine->PROCESSASYNCOPEN();
  EXPECT_EQ(Engine->OpenedIni.get(), ini);
  EXPECT_NE(Engine->OpenedAccessor.get(), nullptr);
}

TEST_F(ProtocolTest, RequestsPostedToAClosedQueueAreFreed) {
  Engine->GETEVENTLIST()->CLOSEQUEUE();
  Engine->Post(TEE_OPEN, OpenRequest(1, 0, true));
  Engine->Post(TEE_PAUSE, new TModeData(true));
  EXPECT_EQ(Engine->GETPENDINGREQUEST(), nullptr);
}

TEST_F(ProtocolTest, ProtocolStepsAreLogged) {
  TLogLines log;
  Engine->Post(TEE_OPEN, OpenRequest(1, 0, true));
  Engine->Post(TEE_OPEN, OpenRequest(2, 50, false));
  Engine->Process();
  Engine->PROCESSASYNCOPEN();
  auto has = [&](std::u16string_view start) {
    for (const auto& line : log.Lines)
      if (line.starts_with(start)) return true;
    return false;
  };
  EXPECT_TRUE(has(u"TTesEngine: OpenShow Async"));
  EXPECT_TRUE(has(u"TTesEngine: SetPosition Async"));
  EXPECT_TRUE(has(u"TTesEngine: Current Pause Status: "));
  EXPECT_TRUE(has(u"TTesEngine: Async Pause Status: "));
  EXPECT_TRUE(has(u"TTesEngine: Begin ProcessAsyncOpen"));
  EXPECT_TRUE(has(u"TTesEngine: Process AsyncEvent Open"));
}

// Main-thread side: what the callbacks see of the engine's messages.
struct Received {
  std::vector<std::string> Calls;
  std::vector<TRef<TTesEventData>> Kept;
};

void Listen(TCustomTesEngine& engine, Received& r) {
  engine.OnFirstDraw = [&r](TCustomTesEngine*) { r.Calls.push_back("first draw"); };
  engine.OnChangePos = [&r](TCustomTesEngine*, int32_t pos, int32_t dur, bool ended) {
    r.Calls.push_back("pos " + std::to_string(pos) + "/" + std::to_string(dur) +
                      (ended ? " ended" : ""));
  };
  engine.OnCallback = [&r](TCustomTesEngine*, TTesEventData* data) {
    r.Calls.push_back("callback " + std::to_string(data->Code));
    r.Kept.push_back(TRef<TTesEventData>::Share(data));
  };
}

TEST_F(ProtocolTest, PositionReportsOfOlderOpenIdsNeverReachOnChangePos) {
  Received r;
  Listen(*Engine, r);
  // The first show reports with open id 0 until a request was applied.
  Engine->POSTPOSITION(100, 9000, false);
  Main->PROCESSEVENTS();
  const int32_t id = Engine->NEXTOPENID();  // a seek asked for on the main thread
  Engine->POSTPOSITION(120, 9000, false);   // made before the engine applied it
  Main->PROCESSEVENTS();
  Engine->Post(TEE_OPEN, OpenRequest(id, 4000, false));
  Engine->Process();
  Engine->PROCESSASYNCOPEN();
  Engine->POSTPOSITION(4000, 9000, false);
  Engine->POSTPOSITION(9000, 9000, true);
  Main->PROCESSEVENTS();
  Engine->NEXTOPENID();  // another request on its way: the report below is stale again
  Engine->POSTPOSITION(9000, 9000, true);
  Main->PROCESSEVENTS();
  EXPECT_EQ(r.Calls,
            (std::vector<std::string>{"pos 100/9000", "pos 4000/9000", "pos 9000/9000 ended"}));
}

TEST_F(ProtocolTest, MainThreadCallbacksByCode) {
  Received r;
  Listen(*Engine, r);
  Engine->POSTFIRSTDRAW();
  Engine->POSTWINDOWSETUP(800, 600, TWM_NOBORDER);
  Engine->POSTACTION({8, 0, u"http://example.org/"});
  Main->PROCESSEVENTS();
  EXPECT_EQ(r.Calls,
            (std::vector<std::string>{"first draw", "callback 1", "callback 17", "callback 12"}));
  EXPECT_EQ(r.Kept[1]->Values, (std::vector<int32_t>{800, 600, 2}));
  EXPECT_TRUE(r.Kept[0]->Values.empty());
}

TEST_F(ProtocolTest, ActionMessageCarriesItsTextOnlyWhenThereIsOne) {
  Received r;
  Listen(*Engine, r);
  Engine->POSTACTION({7, 3, u""});
  Engine->POSTACTION({15, 0, u"dialog one"});
  Main->PROCESSEVENTS();
  ASSERT_EQ(r.Kept.size(), 2u);
  EXPECT_EQ(r.Kept[0]->Values, (std::vector<int32_t>{7, 3}));
  EXPECT_EQ(r.Kept[0]->Data, nullptr);
  EXPECT_FALSE(r.Kept[0]->OwnsData);
  EXPECT_EQ(r.Kept[1]->Values, (std::vector<int32_t>{15, 0}));
  auto* text = dynamic_cast<TStrValue*>(r.Kept[1]->Data);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Value, u"dialog one");
  EXPECT_TRUE(r.Kept[1]->OwnsData);
}

TEST_F(ProtocolTest, SnapshotImageBelongsToTheMessage) {
  // A handler that keeps the image takes its own reference; the message releases its own.
  TRef<TImage> kept;
  Engine->OnCallback = [&kept](TCustomTesEngine*, TTesEventData* data) {
    if (data->Code == TEE_SNAPSHOTIMAGE)
      kept = TRef<TImage>::Share(dynamic_cast<TImage*>(data->Data));
  };
  TRef<TImage> image(SmallImage());
  TImage* raw = image.get();
  Engine->POSTSNAPSHOT(image.Detach());
  Engine->POSTSNAPSHOT(nullptr);  // no picture: nothing is posted
  Main->PROCESSEVENTS();
  ASSERT_EQ(kept.get(), raw);
  EXPECT_EQ(raw->GetRefCount(), 1);
}

// Message data that counts how often it was freed.
struct TCountedData : TObject {
  static inline int32_t Freed = 0;
  ~TCountedData() override { ++Freed; }
};

// The engine's messages to the main thread that are alive now.
int32_t LiveMessages() {
  int32_t count = 0;
  for (TRefObject* obj = CLASSLIST().First; obj; obj = obj->NextInstance())
    count += dynamic_cast<TTesEventData*>(obj) != nullptr;
  return count;
}

TEST_F(ProtocolTest, UnhandledMessagesAreFreed) {
  // Nobody listens: the data a message owns still goes, handled or dropped by a closed queue;
  // data it only carries stays its owner's.
  TCountedData::Freed = 0;
  TCountedData lent;
  Engine->DOCALLBACK(TEE_ACTION, {12, 0}, new TCountedData, true);
  Engine->DOCALLBACK(TEE_SNAPSHOTIMAGE, {}, new TCountedData, true);
  Engine->DOCALLBACK(TEE_ACTION, {7, 0}, &lent, false);
  TRef<TImage> image(SmallImage());
  Engine->POSTSNAPSHOT(TRef<TImage>::Share(image.get()).Detach());
  EXPECT_EQ(image->GetRefCount(), 2);
  Main->PROCESSEVENTS();
  EXPECT_EQ(TCountedData::Freed, 2);
  EXPECT_EQ(image->GetRefCount(), 1);
  Main->CLOSEQUEUE();
  Engine->DOCALLBACK(TEE_ACTION, {10, 0}, new TCountedData, true);
  EXPECT_EQ(TCountedData::Freed, 3);
  // An action's message, which owns its text, goes the same way, at once.
  const int32_t messages = LiveMessages();
  Engine->POSTACTION({10, 0, u"after close"});
  EXPECT_EQ(LiveMessages(), messages);
}

TEST_F(ProtocolTest, EngineHandlesItsOwnCodes) {
  auto* mouse = new mvTesEngineTypes::TMouseData;
  mouse->X = 12;
  mouse->Y = 34;
  Engine->Post(TEE_MOUSE, mouse);
  Engine->Post(TEE_SNAPSHOT, nullptr);
  Engine->Post(TEE_CLOSEDIALOG, nullptr);
  Engine->Post(TEE_HELP, nullptr);
  CaptureStdout out;
  Engine->Post(TEE_WINDOWSETUP, nullptr);  // a main-thread code sent the wrong way
  Engine->Post(999, nullptr);
  Engine->Process();
  const std::string printed = out.Finish();
  EXPECT_EQ(Engine->Steps,
            (std::vector<std::string>{"mouse 12,34", "snapshot", "close dialog", "help"}));
  size_t lines = 0;
  for (size_t p = printed.find("Assertion: "); p != std::string::npos;
       p = printed.find("Assertion: ", p + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << printed;
}

TEST_F(ProtocolTest, EventIdIsUnregisteredWithTheEngine) {
  Received r;
  Listen(*Engine, r);
  Engine->POSTFIRSTDRAW();
  const uint32_t id = Engine->GETCLIENTEVENTID();
  Engine.Reset();
  Main->PROCESSEVENTS();  // the engine is gone: its message reaches nobody
  EXPECT_TRUE(r.Calls.empty());
  TRef<TProtocolEngine> second(new TProtocolEngine(Main.get()));
  EXPECT_NE(second->GETCLIENTEVENTID(), id);
}

TEST(ProtocolNoClient, NilClientListIsReported) {
  CaptureStdout out;
  TRef<TProtocolEngine> engine(new TProtocolEngine(nullptr));
  engine->POSTACTION({8, 0, u"text"});  // reaches nobody, frees its text
  EXPECT_NE(out.Finish().find("Assertion: "), std::string::npos);
}

// Slide lists from the loader.
TRef<TDrawContainer> Container(double start, double fullEnd) {
  TRef<TDrawContainer> c(new TDrawContainer);
  c->Times.Start = start;
  c->Times.VisibleEnd = fullEnd;
  return c;
}

TEST_F(ProtocolTest, SlideListReplacesTheEnginesContainersAndIsLogged) {
  TRef<TDrawContainer> a = Container(0, 5000.9), b = Container(4000, 9000),
                       c = Container(-1073741823, -0.5);
  TDrawContainer* items[] = {c.get(), a.get(), b.get()};
  TLogLines log;
  TRef<TSlideData> list(new TSlideData(items, 3));
  Engine->GETEVENTLIST()->POST(TEE_SLIDELIST, TRef<TSlideData>::Share(list.get()).Detach());
  Engine->Process();
  ASSERT_EQ(Engine->GETCONTAINERCOUNT(), 3);
  EXPECT_EQ(Engine->GETCONTAINER(1), a.get());
  EXPECT_EQ(Engine->GETCONTAINER(3), nullptr);
  ASSERT_EQ(log.Lines.size(), 1u);
  EXPECT_EQ(log.Lines[0], u">>>>>>>>>>>>> slide list synched : -1073741823-0  0-5000  4000-9000");
  // The containers stay the loader's: the message released only its own reference.
  EXPECT_EQ(a->GetRefCount(), 1);

  TDrawContainer* one[] = {b.get()};
  Engine->GETEVENTLIST()->POST(TEE_SLIDELIST, new TSlideData(one, 1));
  Engine->Process();
  EXPECT_EQ(Engine->GETCONTAINERCOUNT(), 1);
  EXPECT_EQ(Engine->GETCONTAINER(0), b.get());
  EXPECT_EQ(Engine->GETCONTAINER(1), nullptr);
}

}  // namespace
}  // namespace sp::test
