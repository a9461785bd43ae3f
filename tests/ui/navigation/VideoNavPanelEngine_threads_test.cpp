// The video-style bar inside a running engine: a packed show with a video skin and "opt_fcp",
// frames on the spy renderer, mouse events posted as the main form posts them.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "VideoSkinFixtures.h"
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

// On the 400 × 200 window the bar is 20 high (10 %) at scale 1 along the bottom, y 180..200: the
// time track lies at x 40..263 and its band at y 188..192.
std::string Project() {
  test::ProjectTextBuilder b;
  b.Section("Main")
      .Key("opt_repeat", "repeat")
      .Key("opt_scr_full", "0")
      .Key("opt_scr_width", "400")
      .Key("opt_scr_height", "200")
      .Key("opt_fcp", "1")
      .Key("opt_nav_inifile", "nav\\skin.ini")
      .Key("opt_nav_usevideoscale", "1")
      .Key("opt_nav_viewscale", "10")
      .Key("opt_newnavbuttons_count", "2")
      .Key("opt_newnavbutton1", "backward")
      .Key("opt_newnavbutton2", "forward");
  test::AddSlides(b, {10000, 20000, 30000}, {{}, {}, {}});
  return b.Text();
}

class VideoBarInEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ContainerWriter writer;
    writer.Add("Project.tes", Project());
    for (const auto& [name, bytes] : test::VideoSkinFiles("nav\\")) writer.Add(name, bytes);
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
    device->SETPARAMS({0, 0, 400, 200}, {}, false);
    // Playing, so that a drag pauses the show and resumes it.
    Engine.Reset(new TTesEngine(device, true, false, false, Client.get()));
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

TEST_F(VideoBarInEngine, DraggingTheKnobSeeksThroughTheEngine) {
  Mouse(maDown, 100, 190);
  Mouse(maMove, 150, 190);
  Mouse(maUp, 150, 190);
  // The drag pauses the playing show, seeks (action 19 with the position) and resumes it.
  ASSERT_TRUE(Until([this] {
    const std::vector<int32_t> codes = Actions();
    return std::count(codes.begin(), codes.end(), 5) == 2;
  }));
  std::vector<TMessage> seeks;
  for (const TMessage& m : Of(TEE_ACTION))
    if (!m.Values.empty() && m.Values[0] == 19) seeks.push_back(m);
  ASSERT_EQ(seeks.size(), 2u);
  ASSERT_GE(seeks[0].Values.size(), 2u);
  // Centres 42..261 of the track span the 30-second show.
  EXPECT_NEAR(seeks[0].Values[1], (150.0 - 42) / 219 * 30000, 1);
}

TEST_F(VideoBarInEngine, TheHoverClassOverTheBarIsNavPanel) {
  Mouse(maMove, 100, 190);
  EXPECT_TRUE(Until([this] { return Engine->GETHOVERCLASSNAME() == "NavPanel"; }));
}

}  // namespace
}  // namespace sp
