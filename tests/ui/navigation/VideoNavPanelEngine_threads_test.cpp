// The video-style bar inside a running engine: a packed show with a video skin and "opt_fcp",
// frames on the spy renderer, mouse events posted as the main form posts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "PanelEngineFixture.h"
#include "ProjectTextBuilder.h"
#include "SlideFixtures.h"
#include "VideoSkinFixtures.h"

namespace sp {
namespace {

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

// The project and the video skin's files; the show starts playing, so that a drag pauses and
// resumes it.
std::map<std::string, std::string> Files() {
  std::map<std::string, std::string> files = test::VideoSkinFiles("nav\\");
  files["Project.tes"] = Project();
  return files;
}

class VideoBarInEngine : public test::TPanelEngineTest {
 protected:
  void SetUp() override { Start(Files(), {400, 200}, false); }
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
  std::vector<test::TMessage> seeks;
  for (const test::TMessage& m : Of(TEE_ACTION))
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
