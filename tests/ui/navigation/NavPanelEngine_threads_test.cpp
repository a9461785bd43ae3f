// The navigation panel inside a running engine: a packed show with a skin and "opt_fcp", frames
// on the spy renderer, mouse events posted as the main form posts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelEngineFixture.h"
#include "ProjectTextBuilder.h"
#include "SlideFixtures.h"

namespace sp {
namespace {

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

class NavPanelInEngine : public test::TPanelEngineTest {
 protected:
  void SetUp() override { Start({{"Project.tes", Project()},
                 {"nav\\skin.ini", Skin()},
                 {"nav\\bg.bmp", test::SolidBmp(20, 10, FCOLOR(0, 0, 200))}}, {320, 240}, true); }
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
