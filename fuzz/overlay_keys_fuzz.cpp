// The overlay built from arbitrary project text (its [Main] keys: logo sizes, positions and
// codes, panel words, counts, fade times, button names) over a show whose pictures are
// placeholders but for two small ones and a navigation skin with its pictures, then timed, handed mouse events, given dialogs to open and
// close and drawn into the recording drawer, on a clock that runs a little each call.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "DialogFixtures.h"
#include "FuzzSetup.h"
#include "ImageCacheFixtures.h"
#include "RecordingDrawer.h"
#include "SlideFixtures.h"
#include "engine/frame/TesRootItem.h"
#include "ui/navigation/NavBar2.h"
#include "ui/overlay/TesThirdSlide3.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

// A common bar of three places over a tiled background, its buttons named as the seeds name them.
std::string Skin() {
  std::string text = test::Lines({"[Common]", "ColsCount=3", "RowsCount=1", "[CellWithObjects]",
                                  "Cell=2,1", "LeftOffset=2", "RightOffset=2", "[Cell(1:1)]",
                                  "Bounds=0,0,6,12", "flnm_Texture=bg.bmp", "[Cell(3:1)]",
                                  "Bounds=0,0,6,12", "flnm_Texture=bg.bmp", "[Objects]", "Count=3",
                                  "[Object1]", "ShiftPressed=1", "Space=2"});
  for (const char* name : {"Home", "Pause", "Exit"})
    text += test::Lines({std::string("[Action-") + name + "]", "BgTextureNormalBounds=0,0,20,12",
                         "flnm_BgTextureNormal=bg.bmp", "BtnTextureNormalBounds=0,0,8,8",
                         "flnm_BtnTextureNormal=btn.bmp", "BtnTexturePressedBounds=1,1,6,6",
                         "flnm_BtnTexturePressed=btn.bmp", "flnm_BtnTextureNormalPlay=btn.bmp"});
  return text;
}

struct TShowFiles {
  TShowFiles() {
    Source->Files = {{u"logo.bmp", test::SolidBmp(40, 20, FCOLOR(10, 20, 30))},
                     {u"big.bmp", test::SolidBmp(300, 120, FCOLOR(1, 2, 3))},
                     {u"skin\\nav.ini", Skin()},
                     {u"skin\\bg.bmp", test::SolidBmp(20, 12, FCOLOR(0, 0, 200))},
                     {u"skin\\btn.bmp", test::SolidBmp(8, 8, FCOLOR(200, 200, 200))}};
    Dialogs = test::ProjectOf(test::Lines({"[Times]", "opt_slidescount=1"}) +
                              test::SlideSection(1, "",
                                                 test::ObjectBlock("Box", "b",
                                                                   {"Size=40,40",
                                                                    "Action=nextslide"})));
  }
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  TRef<TIniFile> Dialogs;
};

TShowFiles& Files() {
  static TShowFiles* files = new TShowFiles;
  return *files;
}

uint32_t gNow = 0;

TTesDialog* MakeDialog(test::TSlideStage& stage, const std::u16string& name, bool modal) {
  return test::MakeDialog(stage, Files().Dialogs.get(), name, modal);
}

void Frame(TesThirdSlide3::TThirdSlide* overlay, test::TRecordingDrawer* drawer) {
  drawer->Calls.clear();
  drawer->DRAWITEM(overlay);
  CHECK(drawer->DrawNesting == 0);
  CHECK(!overlay->GETMODIFIED());
  for (const test::TDrawCall& call : drawer->Calls) {
    if (call.Kind != test::TDrawCallKind::Image) continue;
    CHECK(call.Image != nullptr);
    CHECK(std::isfinite(call.Pos.X) && std::isfinite(call.Pos.Y));
  }
}

void Exercise(TesThirdSlide3::TThirdSlide* overlay, test::TSlideStage& stage) {
  TRef<test::TRecordingDrawer> drawer(new test::TRecordingDrawer);
  drawer->DeviceRect = {0, 0, 800, 600};
  drawer->Viewport = {0, 20, 800, 580};
  CHECK(overlay->GETNAVPANELSTATUS() >= 0 && overlay->GETNAVPANELSTATUS() <= 2);
  Frame(overlay, drawer.get());
  overlay->ADDDIALOG(MakeDialog(stage, u"help", true));
  overlay->ADDDIALOG(MakeDialog(stage, u"dialog_1", false));
  const TRect bar = overlay->PanelRect();
  // Off the bar, on its corner and middle, and the point of a mouse that left the window.
  const TPoint points[] = {{400, 300},
                           {10, 10},
                           {-5, 1000000000},
                           {bar.Left, bar.Top},
                           {bar.Left / 2 + bar.Right / 2, bar.Top / 2 + bar.Bottom / 2},
                           {2147483647, 2147483647}};
  for (int32_t step = 0; step < 12; ++step) {
    overlay->TIMER(step * 40.0);
    gNow += 37;
    for (TPoint p : points)
      for (TMouseAction mouse : {maMove, maDown, maUp, maDoubleClick}) {
        TTesActionInfo action;
        TTesObject* hit = nullptr;
        bool handled = false;
        overlay->MOUSEPROC(0, p.X, p.Y, 1, mouse, action, hit, handled);
        // Only the panel takes an event without a hit object.
        CHECK(handled || hit == nullptr);
        CHECK(!handled || hit != nullptr || overlay->Panel() != nullptr);
      }
    if (step == 3) overlay->ADDDIALOG(MakeDialog(stage, u"help", false));
    if (step == 5) overlay->CLOSEALLMODALDIALOGS();
    if (step == 8) overlay->DELETEDIALOG(-1);
    Frame(overlay, drawer.get());
  }
  overlay->SETPANELSUPPRESSED(true);
  Frame(overlay, drawer.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (fuzz::InitializePresentationOnce(), NavBar2::InitUnit(), true);
  (void)started;
  TShowFiles& files = Files();
  TRef<TIniFile> project = test::ParseDocument(std::span(data, size));
  if (!project) return 0;
  test::TSlideStage stage(files.Accessor.get());
  TRootItem root(true);
  const TSize viewportSizes[] = {{800, 560}, {1, 3}};
  for (TSize viewportSize : viewportSizes) {
    TThirdSlideArgs args;
    args.Accessor = files.Accessor.get();
    args.Ini = project.get();
    args.Viewport = {0, 20, 800, 580};
    args.ViewportSize = viewportSize;
    args.WindowSize = {800, 600};
    args.Root = &root;
    TRef<TesThirdSlide3::TThirdSlide> overlay(
        TesThirdSlide3::LOADTHIRDSLIDE(args, [] { return gNow; }));
    CHECK(overlay);
    Exercise(overlay.get(), stage);
  }
  return 0;
}
