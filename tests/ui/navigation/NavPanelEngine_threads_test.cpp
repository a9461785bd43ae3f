// The navigation panel inside a running engine: a packed show with a skin and "opt_fcp", frames
// on the spy renderer, mouse events posted as the main form posts them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ContainerWriter.h"
#include "ProjectTextBuilder.h"
#include "ShowFixtures.h"
#include "ShowSourceFixtures.h"
#include "SlideFixtures.h"
#include "SpyRenderer.h"
#include "TempFolder.h"
#include "engine/playback/mvTesEngine2.h"
#include "engine/protocol/mvTesEngineTypes.h"
#include "presentation/show/PresentationPaths.h"
#include "presentation/show/mvTesLoader2.h"

namespace sp {
namespace {

struct TMessage {
  int32_t Code = 0;
  std::vector<int32_t> Values;
};

// Two 20 × 10 places, "forward" then "help" as the project orders them; on the 320 × 240 window
// the bar is 24 high (10 %) and 96 wide at the bottom: forward at x 112..160, help at 160..208,
// y 216..240.
std::string Project() {
  test::ProjectTextBuilder b;
  b.Section("Main")
      .Key("opt_repeat", "repeat")
      .Key("opt_scr_full", "0")
      .Key("opt_scr_width", "320")
      .Key("opt_scr_height", "240")
      .Key("opt_fcp", "1")
      .Key("opt_nav_inifile", "nav\\skin.ini")
      .Key("opt_cp", "Bottom")
      .Key("opt_newnavbuttons_count", "2")
      .Key("opt_newnavbutton1", "forward")
      .Key("opt_newnavbutton2", "Help");
  test::AddSlides(b, {1000, 2000, 3000}, {{}, {}, {}});
  return b.Text() + "[dialog_1_]\r\nhelp=1\r\n";
}

std::string Skin() {
  return test::Lines({"[Common]", "ColsCount=1", "RowsCount=1", "[CellWithObjects]", "Cell=1,1",
                      "[Objects]", "Count=2", "[Action-help]", "BgTextureNormalBounds=0,0,20,10",
                      "flnm_BgTextureNormal=bg.bmp", "[Action-forward]",
                      "BgTextureNormalBounds=0,0,20,10", "flnm_BgTextureNormal=bg.bmp"});
}

class NavPanelInEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ContainerWriter writer;
    writer.Add("Project.tes", Project())
        .Add("nav\\skin.ini", Skin())
        .Add("nav\\bg.bmp", test::SolidBmp(20, 10, FCOLOR(0, 0, 200)));
    const std::string path = Folder.Path() + "/Nav.app";
    writer.WriteFile(path);
    std::u16string error;
    TRef<TTesShowLocator> show(GETEXESHOW(test::U16(path), error));
    ASSERT_TRUE(show && show->Ini);
    TFileAccessor* accessor = show->Accessor->DUPLICATE();
    TIniFile* ini = std::exchange(show->Ini, nullptr);

    Client->OnPerform = [this](TThreadEventList*, uint32_t, TRefObject* data, bool& handled) {
      handled = true;
      if (auto* event = dynamic_cast<TTesEventData*>(data))
        Messages.push_back({event->Code, event->Values});
    };
    auto* device = new TDrawDevice(0);
    device->SETPARAMS({0, 0, 320, 240}, {}, false);
    Engine.Reset(new TTesEngine(device, true, true, false, Client.get()));
    Engine->OPEN(accessor, ini, true, true, 0);
    ASSERT_TRUE(Engine->START());
    ASSERT_TRUE(Until([this] { return !Of(TEE_FIRSTDRAW).empty(); }));
  }

  void TearDown() override {
    Engine.Reset();
    SETPATHMODIFIERSLIST(SavedModifiers);
  }

  bool Until(const std::function<bool()>& done, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      Client->PROCESSEVENTS();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Client->PROCESSEVENTS();
    return done();
  }

  std::vector<TMessage> Of(int32_t code) const {
    std::vector<TMessage> out;
    for (const TMessage& m : Messages)
      if (m.Code == code) out.push_back(m);
    return out;
  }

  void Mouse(TMouseAction action, int32_t x, int32_t y) {
    auto* mouse = new mvTesEngineTypes::TMouseData;
    mouse->X = x;
    mouse->Y = y;
    mouse->Button = 1;
    mouse->Action = action;
    Engine->GETEVENTLIST()->POST(TEE_MOUSE, mouse);
  }

  // Action codes the engine passed to the main thread, other than the panel's taken events.
  std::vector<int32_t> Actions() const {
    std::vector<int32_t> codes;
    for (const TMessage& m : Of(TEE_ACTION))
      if (!m.Values.empty() && m.Values[0] != 20) codes.push_back(m.Values[0]);
    return codes;
  }

  test::TSpyEngineScope Spy;
  TPathModifiersList SavedModifiers = GETPATHMODIFIERSLIST();
  test::TempFolder Folder;
  TRef<TThreadEventList> Client{new TThreadEventList};
  TRef<TTesEngine> Engine;
  std::vector<TMessage> Messages;
};

TEST_F(NavPanelInEngine, TheForwardButtonPostsItsActionToTheMainThread) {
  Mouse(maDown, 130, 228);
  Mouse(maUp, 130, 228);
  ASSERT_TRUE(Until([this] { return !Actions().empty(); }));
  EXPECT_EQ(Actions(), (std::vector<int32_t>{3}));
  EXPECT_FALSE(Engine->ISDIALOGMODE());
}

TEST_F(NavPanelInEngine, TheHelpButtonOpensTheHelpDialogInTheEngine) {
  Mouse(maDown, 180, 228);
  Mouse(maUp, 180, 228);
  EXPECT_TRUE(Until([this] { return Engine->ISDIALOGMODE(); }));
  EXPECT_TRUE(Actions().empty()) << "help stays in the engine";
}

TEST_F(NavPanelInEngine, TheHoverClassOverTheBarIsNavPanel) {
  Mouse(maMove, 150, 230);
  EXPECT_TRUE(Until([this] { return Engine->GETHOVERCLASSNAME() == "NavPanel"; }));
  Mouse(maMove, 150, 100);
  EXPECT_TRUE(Until([this] { return Engine->GETHOVERCLASSNAME() != "NavPanel"; }));
}

}  // namespace
}  // namespace sp
