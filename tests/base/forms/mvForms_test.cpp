/*
 * Checks how a form and its controller share the work of a change. A setter asks the controller,
 * here a recorder that logs the call; on false the form stores the value and sends an event, on
 * true it leaves its state alone. UPDATEFORM is the other way in, storing a batch of changes and
 * then sending their events. Events are written to the same log as the controller's calls, so one
 * list shows the order of both. That log must be in place before the form is made and stay until
 * it is gone.
 */
#include "base/forms/mvForms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sp {
namespace {

// Records every call; its setters answer Carry (false: the form records the change itself).
class RecordingController : public TFormController {
 public:
  explicit RecordingController(TMvForm* form) : TFormController(form) {}
  // Static because an allocator receives nothing but the form and so has no way to hand a log
  // over.
  static inline std::vector<std::string>* Log = nullptr;
  bool Carry = false;
  // The form takes its first bounds from here, before a test can change them.
  TRect DefaultBounds{10, 20, 110, 70};

  void Note(const std::string& s) {
    // The allocator tests make controllers without a log, so null has to be allowed.
    if (Log) Log->push_back(s);
  }
  TRect GETDEFAULTBOUNDSRECT() override { return DefaultBounds; }
  bool GETCAPTURED() override { return false; }
  // The shift shows that the form passes the point on: 3,4 comes back as 4,6.
  TPoint CLIENTTOSCREEN(TPoint p) override { return {p.X + 1, p.Y + 2}; }
  TPoint SCREENTOCLIENT(TPoint p) override { return {p.X - 1, p.Y - 2}; }
  bool SETBOUNDSRECT(const TRect& r) override {
    Note("bounds " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
         std::to_string(r.Right) + "," + std::to_string(r.Bottom));
    return Carry;
  }
  // The comma runs Note first and then gives Carry as the answer; the setters below work the same
  // way.
  bool SETCAPTION(const std::u16string&) override { return Note("caption"), Carry; }
  bool SETCURSOR(int32_t) override { return Note("cursor"), Carry; }
  bool SETVISIBLE(bool) override { return Note("visible"), Carry; }
  bool SETTASKBARVISIBLE(bool) override { return Note("taskbar"), Carry; }
  bool SETSTAYONTOP(bool) override { return Note("stayontop"), Carry; }
  bool SETFORMSTATE(TMvFormState) override { return Note("formstate"), Carry; }
  bool SETFORMSTYLE(TMvFormStyle) override { return Note("style"), Carry; }
  bool SETBORDERICONS(TMvBorderIcons) override { return Note("icons"), Carry; }
  void ACTIVATE() override { Note("activate"); }
  void CLOSE() override { Note("close"); }
  void CAPTURE() override {}
  void RELEASECAPTURE() override {}
  void INVALIDATE() override {}
  void INVALIDATERECT(const TRect&) override {}
  TRect GETCLIENTRECT() override { return {0, 0, 5, 6}; }
  TPoint GETCLIENTOFFS() override { return {0, 22}; }
  uint64_t GETHANDLE() override { return 77; }

 protected:
  // Notes the disposal before the base class finishes it; the disposal test reads this entry to
  // see that the controller goes after event 0.
  void DISPOSE() override {
    Note("controller freed");
    TFormController::DISPOSE();
  }
};

// The pointer from new is not kept here: constructing the controller ties it to the form, and the
// tests find it again through GETCONTROLLER.
void AllocRecording(TMvForm* form) { new RecordingController(form); }
int RegisteredCalls = 0;
void AllocRegistered(TMvForm* form) {
  ++RegisteredCalls;
  new RecordingController(form);
}

// Logs "<id>" for every event it is bound to, and runs an action.
class Listener : public TEventHandler {
 public:
  explicit Listener(std::vector<std::string>* log) : Log(log) {}
  // Optional action, run after the event is logged. The id tells which data class the parameter
  // may be cast to.
  std::function<void(int32_t, TRefObject*)> Then;
  void EVENTPROC(TRefObject*, int32_t id, TRefObject* param) override {
    Log->push_back("event " + std::to_string(id));
    if (Then) Then(id, param);
  }

 private:
  std::vector<std::string>* Log;
};

struct FormTest : testing::Test {
  std::vector<std::string> log;
  TRef<TMvForm> form;
  // Has to be declared after log, since members are built in the order of their declaration and
  // the listener keeps the address of log.
  TRef<Listener> listener{new Listener(&log)};

  void SetUp() override {
    RecordingController::Log = &log;
    form.Reset(new TMvForm(&AllocRecording));
    // Listens to every id from 0 to 24, so an event in that range that a test doesn't expect shows
    // up in its log too.
    for (int32_t id = 0; id <= 24; ++id) form->GETEVENTS()->REGEVENTHANDLER(id, listener.get());
  }
  void TearDown() override {
    // The form goes first because its disposal still writes to the log.
    form.Reset();
    RecordingController::Log = nullptr;
  }
  RecordingController* controller() {
    // The cast holds only for forms made with AllocRecording, as SetUp does.
    return static_cast<RecordingController*>(form->GETCONTROLLER());
  }
};

TEST_F(FormTest, StartsWithTheControllersBoundsAndTheDefaults) {
  EXPECT_EQ(form->GETBOUNDSRECT(), (TRect{10, 20, 110, 70}));
  EXPECT_EQ(form->GETCAPTION(), u"");
  EXPECT_EQ(form->GETFORMSTYLE(), 1);
  EXPECT_EQ(form->GETBORDERICONS(), 7u);
  EXPECT_FALSE(form->GETVISIBLE());
  EXPECT_FALSE(form->GETACTIVE());
  EXPECT_EQ(form->GETHANDLE(), 77u);
  EXPECT_EQ(form->CLIENTTOSCREEN({3, 4}), (TPoint{4, 6}));
  // The log was set before the form was made, so a controller setter called during construction
  // would show here. Events sent by the constructor would not, as the listener is bound later.
  EXPECT_TRUE(log.empty());
}

// Each setter, with a controller that leaves the change to the form: the first call stores the
// value and sends the kind's event; the same value again sends nothing.
TEST_F(FormTest, SetterStoresOnceAndTheSameValueAgainSendsNothing) {
  struct Case {
    const char* call;
    std::function<void(TMvForm&)> set;
    std::function<bool(TMvForm&)> stored;
    int32_t event;
  };
  const std::vector<Case> cases = {
      {"caption", [](TMvForm& f) { f.SETCAPTION(u"Show"); },
       [](TMvForm& f) { return f.GETCAPTION() == u"Show"; }, 3},
      {"cursor", [](TMvForm& f) { f.SETCURSOR(-21); },
       [](TMvForm& f) { return f.GETCURSOR() == -21; }, 5},
      {"visible", [](TMvForm& f) { f.SETVISIBLE(true); }, [](TMvForm& f) { return f.GETVISIBLE(); },
       6},
      {"taskbar", [](TMvForm& f) { f.SETTASKBARVISIBLE(true); },
       [](TMvForm& f) { return f.GETTASKBARVISIBLE(); }, 9},
      {"stayontop", [](TMvForm& f) { f.SETSTAYONTOP(true); },
       [](TMvForm& f) { return f.GETSTAYONTOP(); }, 10},
      {"style", [](TMvForm& f) { f.SETFORMSTYLE(5); },
       [](TMvForm& f) { return f.GETFORMSTYLE() == 5; }, 12},
      {"icons", [](TMvForm& f) { f.SETBORDERICONS(3); },
       [](TMvForm& f) { return f.GETBORDERICONS() == 3; }, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    log.clear();
    c.set(*form);
    EXPECT_TRUE(c.stored(*form));
    // The controller is asked before the event goes out.
    EXPECT_EQ(log, (std::vector<std::string>{c.call, "event " + std::to_string(c.event)}));
    log.clear();
    c.set(*form);
    // The same value still reaches the controller; only the event is left out.
    EXPECT_EQ(log, (std::vector<std::string>{c.call}));
  }
}

TEST_F(FormTest, AControllerThatCarriesTheChangeOutLeavesTheStateToItsReport) {
  controller()->Carry = true;
  form->SETCAPTION(u"Show");
  form->SETBOUNDSRECT({0, 0, 10, 10});
  EXPECT_EQ(form->GETCAPTION(), u"");
  EXPECT_EQ(form->GETBOUNDSRECT(), (TRect{10, 20, 110, 70}));
  // Event 23 goes out before the controller is asked, so listeners can adjust the bounds even when
  // the controller then carries the change out. No caption, move or resize event follows.
  EXPECT_EQ(log, (std::vector<std::string>{"caption", "event 23", "bounds 0,0,10,10"}));
}

TEST_F(FormTest, AdjustedBoundsAreStoredAndResizeGoesOutBeforeMove) {
  // The listener changes the rectangle in place, and the form goes on with what it finds there.
  listener->Then = [](int32_t id, TRefObject* data) {
    if (id == FORMEVENT_ADJUSTBOUNDS) static_cast<TAdjustBoundsData*>(data)->Rect = {5, 6, 55, 46};
  };
  form->SETBOUNDSRECT({0, 0, 300, 200});
  EXPECT_EQ(form->GETBOUNDSRECT(), (TRect{5, 6, 55, 46}));
  // The controller sees the adjusted rectangle, not the 0,0,300,200 asked for. Going from
  // 10,20,110,70 to 5,6,55,46 changes both the size and the corner, so both events go out.
  EXPECT_EQ(log, (std::vector<std::string>{"event 23", "bounds 5,6,55,46", "event 8", "event 7"}));
}

TEST_F(FormTest, UpdatesAreStoredLastToFirstAndNotifiedFirstToLast) {
  std::vector<std::string> seen;
  listener->Then = [&](int32_t id, TRefObject*) {
    // What each listener sees is the state after every update of the batch.
    if (id == 3 || id == 6) {
      seen.push_back(std::string(form->GETVISIBLE() ? "visible" : "hidden") + "/" +
                     (form->GETCAPTION() == u"B" ? "B" : "other"));
    }
  };
  TFormUpdate updates[4];
  updates[0].Kind = FN_CAPTION;
  updates[0].Caption = u"A";
  updates[1].Kind = FN_VISIBLE;
  updates[1].Visible = true;
  updates[2].Kind = FN_CAPTION;  // stored first, so the earlier "A" wins
  updates[2].Caption = u"B";
  updates[3].Kind = FN_DEACTIVATED;  // no change: no event
  // Stored from the back: caption "B", visible, caption "A". Each caption differs from the one
  // before it, so both send event 3. Events go out after the last store, so even the listener
  // called for "B" already finds "A".
  form->UPDATEFORM(updates, 4);
  EXPECT_EQ(form->GETCAPTION(), u"A");
  EXPECT_EQ(log, (std::vector<std::string>{"event 3", "event 6", "event 3"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"visible/other", "visible/other", "visible/other"}));
}

TEST_F(FormTest, ActivationAndMisuseOfUpdates) {
  TFormUpdate active;
  active.Kind = FN_ACTIVATED;
  form->UPDATEFORM(&active, 1);
  // The form is active already, so this second call adds no event.
  form->UPDATEFORM(&active, 1);
  EXPECT_TRUE(form->GETACTIVE());
  TFormUpdate reserved;
  reserved.Kind = FN_RESERVED;
  // Misuse is reported on standard output instead of raising, so capturing has to begin before the
  // calls.
  testing::internal::CaptureStdout();
  form->UPDATEFORM(&reserved, 1);
  form->UPDATEFORM(&reserved, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Form update of a kind"), std::string::npos) << out;
  EXPECT_NE(out.find("UpdateForm without updates"), std::string::npos) << out;
  EXPECT_EQ(log, (std::vector<std::string>{"event 1"}));
}

TEST_F(FormTest, KeyListenerCanClearTheKeyAndMouseAndWheelCarryTheirData) {
  listener->Then = [](int32_t id, TRefObject* data) {
    // KEYPRESS takes the key by reference and copies the listener's value back, so 0x51 reaches
    // the caller as 0.
    if (id == FORMEVENT_KEY) static_cast<TKeybordData*>(data)->Key = 0;
  };
  uint16_t key = 0x51;
  form->KEYPRESS(0, key, 1);
  EXPECT_EQ(key, 0);
  TMouseData* mouse = nullptr;
  TMouseWheelData* wheel = nullptr;
  listener->Then = [&](int32_t id, TRefObject* data) {
    if (id == FORMEVENT_MOUSE) mouse = static_cast<TMouseData*>(data);
    if (id == FORMEVENT_WHEEL) wheel = static_cast<TMouseWheelData*>(data);
  };
  // Different numbers show where each argument lands: -3 is X, 4 the button and 3 the action.
  form->MOUSE(0, -3, 7, 4, 3);
  form->WHEEL(0, 1, 2, -120);
  ASSERT_TRUE(mouse && wheel);
  EXPECT_EQ(mouse->X, -3);
  EXPECT_EQ(mouse->Button, 4);
  EXPECT_EQ(mouse->Action, 3);
  EXPECT_EQ(wheel->Delta, -120);
}

TEST_F(FormTest, DisposalSendsEventZeroBeforeTheControllerGoes) {
  bool controllerAlive = false;
  // The listener runs while Reset is under way, so it uses this pointer rather than rely on what
  // the form variable holds then.
  TMvForm* raw = form.get();
  listener->Then = [&](int32_t id, TRefObject*) {
    if (id == FORMEVENT_DISPOSED) controllerAlive = raw->GETCONTROLLER() != nullptr;
  };
  form.Reset();
  EXPECT_TRUE(controllerAlive);
  EXPECT_EQ(log, (std::vector<std::string>{"event 0", "controller freed"}));
}

TEST(FormAllocator, AGivenAllocatorIsUsedAndTheRegisteredOneOnlyWithoutIt) {
  RegisteredCalls = 0;
  REGISTERFORMCONTROLLERALLOCATOR(&AllocRegistered);
  {
    TRef<TMvForm> own(new TMvForm(&AllocRecording));
    EXPECT_EQ(RegisteredCalls, 0);
    ASSERT_NE(own->GETCONTROLLER(), nullptr);
    TRef<TMvForm> registered(new TMvForm);
    EXPECT_EQ(RegisteredCalls, 1);
  }
  testing::internal::CaptureStdout();
  // A second registration prints a message but still takes the place of the first.
  REGISTERFORMCONTROLLERALLOCATOR(&AllocRecording);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("already registered"), std::string::npos) << out;
  EXPECT_EQ(GETFORMCONTROLLERALLOCATOR(), &AllocRecording);
  // Clears the registration, so the next form finds no allocator and later tests don't inherit
  // one.
  mvForms::DoneUnit();
  testing::internal::CaptureStdout();
  {
    TRef<TMvForm> none(new TMvForm);
    // A form without a controller is still made and can be asked for its state; the lack is only
    // reported.
    EXPECT_EQ(none->GETCONTROLLER(), nullptr);
    EXPECT_FALSE(none->GETACTIVE());
  }
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("No form controller allocator"), std::string::npos) << out;
}

}  // namespace
}  // namespace sp
