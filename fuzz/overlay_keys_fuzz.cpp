// The overlay built from arbitrary project text (its [Main] keys: logo sizes, positions and
// codes, panel words, counts, fade times, button names) over a show whose pictures are
// placeholders but for two small ones, then timed, handed mouse events, given dialogs to open and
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
#include "ui/overlay/TesThirdSlide3.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

struct TShowFiles {
  TShowFiles() {
    Source->Files = {{u"logo.bmp", test::SolidBmp(40, 20, FCOLOR(10, 20, 30))},
                     {u"big.bmp", test::SolidBmp(300, 120, FCOLOR(1, 2, 3))}};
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
  CHECK(overlay->GETNAVPANELSTATUS() == 0);
  Frame(overlay, drawer.get());
  overlay->ADDDIALOG(MakeDialog(stage, u"help", true));
  overlay->ADDDIALOG(MakeDialog(stage, u"dialog_1", false));
  const TFloatPoint points[] = {{400, 300}, {10, 10}, {-5, 1e9f}};
  for (int32_t step = 0; step < 12; ++step) {
    overlay->TIMER(step * 40.0);
    gNow += 37;
    for (TFloatPoint p : points)
      for (TMouseAction mouse : {maMove, maDown, maUp, maDoubleClick}) {
        TTesActionInfo action;
        TTesObject* hit = nullptr;
        bool handled = false;
        overlay->MOUSEPROC(0, int32_t(p.X), int32_t(p.Y), 1, mouse, action, hit, handled);
        CHECK(handled == (hit != nullptr));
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
  fuzz::InitializePresentationOnce();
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
