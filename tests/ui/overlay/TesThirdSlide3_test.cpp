/*
 * Runs the overlay against a recording drawer, files held in memory and a clock set by hand. Tests
 * load an overlay from the keys of a [Main] section, then feed it draws, timer calls and mouse
 * events and check its state and the recorded calls. Drawing clears the modified flag and lets a
 * new dialog begin its fade, while timer calls move the fades on. The order of draw, clock step
 * and timer call therefore decides the expected numbers. The groups cover loading, the logo, the
 * drawing order, the panel's keys, the panel itself and the dialogs.
 */
#include "ui/overlay/TesThirdSlide3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "DialogFixtures.h"
#include "ImageCacheFixtures.h"
#include "RecordingDrawer.h"
#include "SlideFixtures.h"
#include "VideoSkinFixtures.h"
#include "engine/dialogs/mvTesDialogs.h"
#include "engine/frame/TesRootItem.h"
#include "engine/input/MouseMoveDetection.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/colour/mvColorProfile.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {
namespace {

using test::KeyAt;
using test::Lines;
using test::ObjectBlock;
using test::SlideSection;
using test::TDrawCallKind;
using TOverlay = TesThirdSlide3::TThirdSlide;

const std::string kTimes = Lines({"[Times]", "opt_slidescount=1", "opt_synchpos1=100000"});

// Records what the overlay draws, in order: dialogs and images by the names the test gives
// them, and one "hider" for each run of hider bars.
class TOrderDrawer : public test::TRecordingDrawer {
 public:
  std::vector<std::string> Order;
  // Keyed by address, so a test fills it once the dialogs and pictures exist and must add an entry
  // for a picture that comes later.
  std::map<const void*, std::string> Names;

  bool DRAWITEM(TDrawItem* item) override {
    // An item without a name, such as the overlay itself, is passed on but leaves no trace in
    // Order.
    if (auto it = Names.find(item); it != Names.end()) Order.push_back(it->second);
    return TRecordingDrawer::DRAWITEM(item);
  }
  using TRecordingDrawer::DRAWIMAGE;
  void DRAWIMAGE(TImage* image, T3DPoint pos, TFloatPoint center, T3DVector u, T3DVector v,
                 const TBitmapExtParams& params) override {
    auto it = Names.find(image);
    // A picture without a name is still listed, so an unexpected one makes the comparison of the
    // order fail.
    Order.push_back(it != Names.end() ? it->second : "image");
    TRecordingDrawer::DRAWIMAGE(image, pos, center, u, v, params);
  }
  void CLEAREX(TFColorA color, const TRect& rect) override {
    // Bars that follow one another become a single entry here, while the base class goes on
    // recording the separate calls. A test can thus check the place in Order and the number of
    // bars with Find.
    if (Order.empty() || Order.back() != "hider") Order.push_back("hider");
    TRecordingDrawer::CLEAREX(color, rect);
  }
};

TRef<TImage> PlainImage(int32_t width, int32_t height, const std::u16string& name) {
  return TRef<TImage>(ALLOCIMAGEFROMBITMAP(ALLOCSYSBITMAP(width, height, PF_BGRA8), true, name));
}

class OverlayTest : public ::testing::Test {
 protected:
  OverlayTest() {
    Source->Files = {{u"logo.bmp", test::SolidBmp(100, 50, FCOLOR(10, 20, 30))},
                     {u"big.bmp", test::SolidBmp(1000, 500, FCOLOR(40, 50, 60))}};
    Drawer->DeviceRect = {0, 0, 800, 600};
  }

  TThirdSlideArgs Args() {
    TThirdSlideArgs args;
    args.Accessor = Accessor.get();
    // Viewport and viewport size agree, so pixels are square, and the default height of a tenth is
    // 60 pixels. Tests that need another shape change these fields before loading.
    args.Viewport = {0, 0, 800, 600};
    args.ViewportSize = {800, 600};
    args.WindowSize = {800, 600};
    args.TotalTime = 60000;
    args.Volume = 0.5;
    return args;
  }

  // An overlay from [Main] with the keys, on the test's clock.
  TRef<TOverlay> Load(const std::string& mainKeys, TThirdSlideArgs args) {
    // Docs holds a reference to each document until the fixture goes, because args.Ini is a plain
    // pointer and a test may load several overlays. Growth of the vector moves the references, not
    // the documents they point to.
    Docs.push_back(test::ProjectOf("[Main]\r\n" + mainKeys));
    args.Ini = Docs.back().get();
    return TRef<TOverlay>(TesThirdSlide3::LOADTHIRDSLIDE(args, [this] { return Now; }));
  }
  TRef<TOverlay> Load(const std::string& mainKeys) { return Load(mainKeys, Args()); }

  // A dialog whose objects come from the blocks, at time 0.
  TTesDialog* MakeDialog(const std::u16string& name, bool modal, const std::string& blocks) {
    Docs.push_back(test::ProjectOf(kTimes + SlideSection(1, "", blocks)));
    return test::MakeDialog(Stage, Docs.back().get(), name, modal);
  }
  TTesDialog* MakeDialog(const std::u16string& name, bool modal = false) {
    return MakeDialog(name, modal, ObjectBlock("Box", "b", {"Size=20,20", "FillMode=Solid"}));
  }
  // A dialog added, drawn once and, with settle, faded in completely.
  TTesDialog* OpenDialog(TOverlay* overlay, const std::u16string& name, bool settle = true) {
    TTesDialog* dialog = MakeDialog(name);
    // The order matters: the dialog has to be in the overlay to be drawn, and drawn before its
    // fade can start. Without settle it is left drawn but at opacity 0, and the next timer call
    // starts the fade.
    overlay->ADDDIALOG(dialog);
    Draw(overlay);
    if (settle) RunFade(overlay);
    return dialog;
  }

  // One frame; the image calls.
  std::vector<test::TDrawCall> Draw(TOverlay* overlay) {
    // Both logs are emptied first, so what a test reads afterwards belongs to this one frame.
    // Calls of other kinds stay available through Drawer->Find.
    Drawer->Calls.clear();
    Drawer->Order.clear();
    Drawer->DRAWITEM(overlay);
    return Drawer->Find(TDrawCallKind::Image);
  }

  // Timer calls until the running dialog fade has ended.
  void RunFade(TOverlay* overlay) {
    // The timer runs before the clock moves, so the first call marks the start of the fade. The
    // fifth call comes at 200 ms and reaches the final opacity; the two after it, at 250 and 300
    // ms, give a dialog that has faded out the further call it needs to be removed.
    for (int32_t i = 0; i < 6; ++i) {
      overlay->TIMER(0);
      Now += 50;
    }
    overlay->TIMER(0);
  }

  // Milliseconds. The overlay reads this through the function given at load, so a change takes
  // effect at its next look at the clock.
  uint32_t Now = 1000;
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  test::TSlideStage Stage{Accessor.get()};
  std::vector<TRef<TIniFile>> Docs;
  TRef<TOrderDrawer> Drawer{new TOrderDrawer};
};

// ---- Building

TEST_F(OverlayTest, WithoutMainItDrawsNothingAndTakesNoMouseEvent) {
  for (const char* text : {"", "[Other]\r\nopt_logo=1\r\nopt_logo_fn=logo.bmp\r\n"}) {
    TThirdSlideArgs args = Args();
    Docs.push_back(test::ProjectOf(text));
    // The empty text stands for having no document at all, the other for a document that lacks
    // [Main]; its logo keys sit in a foreign section and must not be read.
    args.Ini = *text ? Docs.back().get() : nullptr;
    TRef<TOverlay> overlay(TesThirdSlide3::LOADTHIRDSLIDE(args, [this] { return Now; }));
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->Images().empty());
    EXPECT_TRUE(overlay->GETMODIFIED()) << "a new overlay asks for its first frame";
    overlay->TIMER(0);
    Draw(overlay.get());
    // The frame is opened and closed with nothing in between.
    EXPECT_EQ(Drawer->Kinds(), (std::vector<TDrawCallKind>{TDrawCallKind::BeginDraw,
                                                           TDrawCallKind::EndDraw}));
    EXPECT_FALSE(overlay->GETMODIFIED());
    for (TMouseAction mouse : {maMove, maDown, maUp, maDoubleClick}) {
      // Action, hit and handled all start with wrong values, to prove that the call resets them
      // even when it takes nothing. The hit pointer is just a non-null marker and does not point
      // to a real object.
      TTesActionInfo action = ActionInfo(3, 1, u"stale");
      TTesObject* hit = reinterpret_cast<TTesObject*>(&action);
      bool handled = true;
      overlay->MOUSEPROC(0, 400, 300, 1, mouse, action, hit, handled);
      EXPECT_FALSE(handled);
      EXPECT_EQ(hit, nullptr);
      EXPECT_EQ(action, DEFACTION);
    }
    EXPECT_FALSE(overlay->GETPAUSED());
    EXPECT_EQ(overlay->GETNAVPANELSTATUS(), 0);
  }
}

TEST_F(OverlayTest, TheUnitInstallsItsMakerAndPutsThePreviousOneBack) {
  ASSERT_TRUE(LOADTHIRDSLIDE) << "the ui units are up";
  TRef<sp::TThirdSlide> made(LOADTHIRDSLIDE(Args()));
  EXPECT_TRUE(dynamic_cast<TOverlay*>(made.get()));
  // DoneUnit puts back the previous maker, which here is none. InitUnit has to run again below,
  // since the maker is global and later tests would otherwise find it null.
  TesThirdSlide3::DoneUnit();
  EXPECT_FALSE(LOADTHIRDSLIDE);
  TesThirdSlide3::InitUnit();
  EXPECT_TRUE(LOADTHIRDSLIDE);
}

TEST_F(OverlayTest, AMissingAccessorIsReportedAndTheOverlayStaysEmpty) {
  TThirdSlideArgs args = Args();
  args.Accessor = nullptr;
  // Captured from before the load, because the assertion is printed while the overlay is being
  // built.
  test::CaptureStdout out;
  TRef<TOverlay> overlay = Load(Lines({"opt_logo=1", "opt_logo_fn=logo.bmp"}), args);
  EXPECT_NE(out.Finish().find("Assertion: "), std::string::npos);
  ASSERT_TRUE(overlay);
  // Holds for an empty list as well as for entries without a picture; what counts is that no
  // picture was loaded.
  EXPECT_TRUE(std::none_of(overlay->Images().begin(), overlay->Images().end(),
                           [](const TBMPDATA& d) { return d.Image; }));
}

TEST_F(OverlayTest, ViewportWindowAndPixelAspect) {
  TThirdSlideArgs args = Args();
  args.Viewport = {100, 0, 500, 300};
  args.ViewportSize = {200, 300};
  args.WindowSize = {640, 4};
  TRef<TOverlay> overlay = Load("", args);
  // 400 / 200 × 300 / 300.
  EXPECT_EQ(overlay->PixelAspect(), 2.0f);
  // The width is kept, but a window height of 4 is raised to 10.
  EXPECT_EQ(overlay->WindowSize(), (TSize{640, 10}));
  EXPECT_EQ(overlay->ViewportRect(), (TRect{100, 0, 500, 300}));
  // A zero size would be a divisor in the aspect, so the aspect stays at 1.
  args.ViewportSize = {0, 0};
  EXPECT_EQ(Load("", args)->PixelAspect(), 1.0f) << "an empty size changes nothing";
}

// ---- The logo

TEST_F(OverlayTest, LogoPlacedForEveryPositionCode) {
  // 100 × 50 drawn 10 % of 600 high: 120 × 60.
  struct Case {
    const char* pos;
    TFloatPoint corner;
  };
  // The logo's codes are not numbered like the alignment values of the anchoring functions: here 0
  // is the middle of the left edge and 5 the left-top corner. Code 2 gives x = 800 - 120 = 680 and
  // y = (600 - 60) / 2 = 270. Numbers outside 0 to 8 fall back to the centre, whereas text that is
  // no number reads as 0.
  const Case cases[] = {
      {"0", {0, 270}},   {"1", {340, 0}},    {"2", {680, 270}},    {"3", {340, 540}},
      {"4", {340, 270}}, {"5", {0, 0}},      {"6", {680, 0}},      {"7", {680, 540}},
      {"8", {0, 540}},   {"9", {340, 270}},  {"-1", {340, 270}},   {"2147483647", {340, 270}},
      {"x", {0, 270}},
  };
  for (const Case& c : cases) {
    TRef<TOverlay> overlay = Load(Lines({"opt_logo=1", "opt_logo_fn=logo.bmp",
                                         std::string("opt_logo_pos=") + c.pos,
                                         "opt_logo_opacity=40"}));
    const auto images = Draw(overlay.get());
    ASSERT_EQ(images.size(), 1u) << c.pos;
    EXPECT_TRUE(test::Same(images[0].Pos, {c.corner.X, c.corner.Y, 0})) << c.pos;
    // U and V are the steps on screen for one picture pixel: 120 / 100 and 60 / 50, both 1.2.
    EXPECT_TRUE(test::Same(images[0].U, {1.2f, 0, 0})) << c.pos;
    EXPECT_TRUE(test::Same(images[0].V, {0, 1.2f, 0})) << c.pos;
    EXPECT_TRUE(test::Same(images[0].Center, {0, 0}));
    EXPECT_EQ(images[0].ImageParams.Opacity, 40);
    EXPECT_EQ(overlay->LogoIndex(), 0);
  }
}

TEST_F(OverlayTest, LogoMarginSizeAndAspect) {
  struct Case {
    const char* what;
    std::vector<std::string_view> keys;
    TSize viewportSize;
    TFloatPoint corner;
    TFloatPoint scale;
  };
  // For the margin case the far corner at (760, 570) less the 120 × 60 logo gives (640, 510). For
  // the aspect case 800 / 400 = 2 doubles the width alone, so 240 / 100 = 2.4 across and 60 / 50 =
  // 1.2 down.
  const Case cases[] = {
      // Margin 10 % of half the viewport: the right-bottom corner at (760, 570).
      {"offset", {"opt_logo_pos=7", "opt_logo_offset=10"}, {800, 600}, {640, 510}, {1.2f, 1.2f}},
      // 25 % of 600 = 150 high, 300 wide.
      {"size", {"opt_logo_pos=5", "opt_logo_size=25"}, {800, 600}, {0, 0}, {3, 3}},
      // Pixels twice as wide: 240 × 60.
      {"pixel aspect", {"opt_logo_pos=5"}, {400, 600}, {0, 0}, {2.4f, 1.2f}},
  };
  for (const Case& c : cases) {
    std::string keys = Lines({"opt_logo=1", "opt_logo_fn=logo.bmp"});
    for (std::string_view key : c.keys) keys.append(key).append("\r\n");
    TThirdSlideArgs args = Args();
    args.ViewportSize = c.viewportSize;
    const auto images = Draw(Load(keys, args).get());
    ASSERT_EQ(images.size(), 1u) << c.what;
    EXPECT_TRUE(test::Same(images[0].Pos, {c.corner.X, c.corner.Y, 0})) << c.what;
    EXPECT_TRUE(test::Same(images[0].U, {c.scale.X, 0, 0})) << c.what;
    EXPECT_TRUE(test::Same(images[0].V, {0, c.scale.Y, 0})) << c.what;
  }
}

TEST_F(OverlayTest, NoLogoWithoutItsFlagItsNameOrAVisibleHeight) {
  // The last text asks for 0.08 % of 600 = 0.48 pixels, which rounds to 0. A height of zero or
  // less means no entry at all rather than an empty one.
  const std::vector<std::string> texts = {
      Lines({"opt_logo=1"}),
      Lines({"opt_logo_fn=logo.bmp"}),
      Lines({"opt_logo=0", "opt_logo_fn=logo.bmp"}),
      // Below one pixel: once it halved the picture forever.
      Lines({"opt_logo=1", "opt_logo_fn=logo.bmp", "opt_logo_size=0"}),
      Lines({"opt_logo=1", "opt_logo_fn=logo.bmp", "opt_logo_size=-5"}),
      Lines({"opt_logo=1", "opt_logo_fn=logo.bmp", "opt_logo_size=0.08"}),
  };
  for (const std::string& text : texts) {
    TRef<TOverlay> overlay = Load(text);
    EXPECT_TRUE(overlay->Images().empty()) << text;
    EXPECT_EQ(overlay->LogoIndex(), -1) << text;
    EXPECT_TRUE(Draw(overlay.get()).empty()) << text;
  }
  // 0.1 % of 600 rounds to one pixel: drawn, from a picture halved down to 2 × 1.
  TRef<TOverlay> tiny = Load(Lines({"opt_logo=1", "opt_logo_fn=big.bmp", "opt_logo_size=0.1"}));
  ASSERT_TRUE(tiny->LogoImage());
  // Nine halvings, with odd sizes rounded up: the height goes 500, 250, 125, 63, 32, 16, 8, 4, 2,
  // 1. It stops at 1, the first height below twice the drawn one.
  EXPECT_EQ(tiny->LogoImage()->Params.Width, 2);
  EXPECT_EQ(tiny->LogoImage()->Params.Height, 1);
}

TEST_F(OverlayTest, AMissingLogoFileIsDrawnAsThePlaceholder) {
  TRef<TOverlay> overlay = Load(Lines({"opt_logo=1", "opt_logo_fn=missing.bmp"}));
  const auto images = Draw(overlay.get());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(images[0].Image);
  // The placeholder's own size is not assumed; step times picture height gives the drawn height,
  // the usual 60.
  EXPECT_NEAR(images[0].V.Y * images[0].Image->Params.Height, 60, 0.001);
}

TEST_F(OverlayTest, ALargeLogoIsHalvedOnTheCpuThenResizedOnce) {
  // Counted before the load, so that a full-size picture left in the cache shows up as a
  // difference.
  const int32_t cached = IMAGESCOUNT();
  TRef<TOverlay> overlay = Load(Lines({"opt_logo=1", "opt_logo_fn=big.bmp", "opt_logo_pos=5"}));
  // Drawn 120 × 60: 1000 × 500 halves to 500 × 250, 250 × 125, then 125 × 63, below twice.
  TImage* logo = overlay->LogoImage();
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->Params.Width, 125);
  EXPECT_EQ(logo->Params.Height, 63);
  EXPECT_EQ(IMAGESCOUNT(), cached) << "the full-size picture is released";
  TBitmap* level0 = logo->GETORIGINALBITMAP();
  ASSERT_TRUE(level0);
  EXPECT_EQ(level0->PixelFormat, PF_BGR8) << "a 24-bit picture stays 24-bit";
  TFColor pixel{};
  // Reads the middle of the 125 × 63 picture; halving an evenly coloured picture must not change
  // its colour.
  level0->GETPIXELS24(std::span(&pixel, 1), 0, 62, 31, 1);
  EXPECT_EQ(pixel, FCOLOR(40, 50, 60));
  const auto images = Draw(overlay.get());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Image, logo);
  // The drawn width follows the halved picture's aspect: nearest(60 × 125 / 63) = 119.
  EXPECT_FLOAT_EQ(images[0].U.X, 119.0f / 125);
  EXPECT_FLOAT_EQ(images[0].V.Y, 60.0f / 63);
  // A picture already below twice its drawn size is kept as it is.
  TRef<TOverlay> small = Load(Lines({"opt_logo=1", "opt_logo_fn=logo.bmp"}));
  // Its 50 rows are below 2 × 60, so not even one halving takes place.
  EXPECT_EQ(small->LogoImage()->Params.Width, 100);
}

TEST_F(OverlayTest, HugeSizesSaturateTheRectangle) {
  TRef<TOverlay> overlay =
      Load(Lines({"opt_logo=1", "opt_logo_fn=logo.bmp", "opt_logo_pos=5", "opt_logo_size=1e30",
                  "opt_logo_offset=-1e30"}));
  const auto images = Draw(overlay.get());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(overlay->LogoImage()->Params.Width, 100);
  // More than 1e6 per row over 50 rows means a drawn height above 50 million pixels: the huge size
  // was clamped and did not wrap to something small or negative.
  EXPECT_GT(images[0].V.Y, 1e6f);
}

TEST_F(OverlayTest, TheLogoLookupTableOnlyWhenAColourTransformIsNeeded) {
  test::TFakeColorGradeScope fakeTextures;
  test::TComplementTransformScope complement;
  const std::string keys = Lines({"opt_logo=1", "opt_logo_fn=logo.bmp"});
  // The picture is in sRGB, like the default target: nothing to do.
  TRef<TOverlay> same = Load(keys);
  EXPECT_FALSE(same->LogoLookup());
  auto images = Draw(same.get());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].ImageParams.ColorGrade.Kind, 0);
  EXPECT_FALSE(same->LogoGrade());

  TThirdSlideArgs args = Args();
  // A target that differs from the picture's profile is what makes a transform necessary.
  args.TargetProfile = FUNKYRGB;
  // This switch is global. It is put back right after the check, and the check is an EXPECT, which
  // does not leave the function; an ASSERT that failed here would leave colour management off for
  // later tests.
  DISABLECOLORMANAGEMENT = true;
  EXPECT_FALSE(Load(keys, args)->LogoLookup()) << "colour management switched off";
  DISABLECOLORMANAGEMENT = false;

  TRef<TOverlay> graded = Load(keys, args);
  TSysBitmap* table = graded->LogoLookup();
  ASSERT_TRUE(table);
  // The table holds 32 × 32 × 32 colours, laid out as 1024 rows of 32 entries of three bytes. Red
  // grows along a row.
  EXPECT_EQ(table->Width, 32);
  EXPECT_EQ(table->Height, 1024);
  EXPECT_EQ(table->PixelFormat, PF_BGR8);
  // Red 255 (column 31 of the first row) went through the transform.
  const uint8_t* entry = table->SCANLINE(0) + 31 * 3;
  // The bytes are stored blue, green, red. Pure red becomes its complement, full blue and green
  // with no red.
  EXPECT_EQ((std::vector<int>{entry[0], entry[1], entry[2]}), (std::vector<int>{255, 255, 0}));
  EXPECT_FALSE(graded->LogoGrade()) << "made on the first draw";
  // The table exists from loading on, but the texture is made here, with the drawer that draws the
  // frame.
  images = Draw(graded.get());
  ASSERT_EQ(images.size(), 1u);
  const TColorGradeParams& grade = images[0].ImageParams.ColorGrade;
  EXPECT_EQ(grade.Kind, 1);
  // Both slots get the same texture and the blend is 0, so the logo has one grade and no
  // transition.
  EXPECT_EQ(grade.Blend, 0);
  ASSERT_TRUE(graded->LogoGrade());
  EXPECT_EQ(grade.GradeA, graded->LogoGrade());
  EXPECT_EQ(grade.GradeB, graded->LogoGrade());
  ASSERT_EQ(test::TFakeColorGradeTexture::Made.size(), 1u);
  const test::TFakeColorGradeTexture* texture = test::TFakeColorGradeTexture::Made[0];
  EXPECT_EQ(texture->Kind, CGK_VOLUME);
  EXPECT_EQ(texture->Drawer, Drawer.get());
  EXPECT_EQ(texture->Table, table);
  Draw(graded.get());
  // The second frame uses the texture again instead of filling it anew.
  EXPECT_EQ(texture->Feeds, 1) << "fed once";

  // The overlay owns its texture: letting go of the overlay must bring the number alive back to
  // zero.
  graded.Reset();
  EXPECT_EQ(test::TFakeColorGradeTexture::Alive, 0);
}

// ---- Drawing order

TEST_F(OverlayTest, DrawingOrderAndTheHidersPlace) {
  TRootItem root(true);
  root.HiderColor = CL_WHITE;
  // Leaves 50 rows free above and below the viewport on the 600-row device for the hider to cover.
  Drawer->Viewport = {0, 50, 800, 550};
  TThirdSlideArgs args = Args();
  args.Root = &root;
  TRef<TOverlay> overlay = Load(Lines({"opt_logo=1", "opt_logo_fn=logo.bmp"}), args);
  TTesDialog* lower = MakeDialog(u"lower");
  TTesDialog* upper = MakeDialog(u"upper");
  overlay->ADDDIALOG(lower);
  overlay->ADDDIALOG(upper);
  // Set by hand to skip the fades; new dialogs start at 0.
  lower->Opacity = upper->Opacity = 100;
  Drawer->Names = {{lower, "lower"}, {upper, "upper"}, {overlay->LogoImage(), "logo"}};

  Draw(overlay.get());
  EXPECT_EQ(Drawer->Order, (std::vector<std::string>{"lower", "upper", "logo", "hider"}))
      << "without the panel's pictures the hider comes last";
  EXPECT_TRUE(lower->Drawn);
  EXPECT_TRUE(upper->Drawn);
  EXPECT_EQ(Drawer->Find(TDrawCallKind::ClearEx).size(), 4u) << "the bars round the viewport";

  // The panel's pictures lie above the hider, whichever of them came first.
  TRef<TImage> bar = PlainImage(200, 40, u"bar");
  TRef<TImage> exit = PlainImage(20, 20, u"exit");
  Drawer->Names[bar.get()] = "bar";
  Drawer->Names[exit.get()] = "exit";
  int32_t exitIndex = -1, barIndex = -1;
  // An index of -1 asks for a new entry, and the call writes the entry's number back. The logo has
  // 0, so the exit picture gets 1 and the bar 2, and the drawing follows these numbers.
  overlay->DRAWEXITBTN(exit.get(), DEFBITMAPEXTPARAMS, exitIndex, {780, 0, 800, 20});
  overlay->DRAWNAVPANEL(bar.get(), DEFBITMAPEXTPARAMS, barIndex, {300, 560, 500, 600});
  EXPECT_EQ(exitIndex, 1);
  EXPECT_EQ(barIndex, 2);
  EXPECT_TRUE(overlay->GETMODIFIED());
  Draw(overlay.get());
  EXPECT_EQ(Drawer->Order,
            (std::vector<std::string>{"lower", "upper", "logo", "hider", "exit", "bar"}));
  // A snapshot leaves the panel out; the hider comes last again.
  overlay->SETPANELSUPPRESSED(true);
  EXPECT_TRUE(overlay->GETPANELSUPPRESSED());
  Draw(overlay.get());
  EXPECT_EQ(Drawer->Order, (std::vector<std::string>{"lower", "upper", "logo", "hider"}));
  overlay->SETPANELSUPPRESSED(false);
  // Entries without a picture are skipped, the hider keeps its place.
  overlay->REPLACEIMAGE(1, TBMPDATA{});
  Draw(overlay.get());
  EXPECT_EQ(Drawer->Order, (std::vector<std::string>{"lower", "upper", "logo", "hider", "bar"}));
  // The draw just before has cleared the flag that the replacements set.
  EXPECT_FALSE(overlay->GETMODIFIED());
}

TEST_F(OverlayTest, PanelCallbacksAppendThenReplaceKeepingTheParameters) {
  TRef<TOverlay> overlay = Load("");
  TRef<TImage> first = PlainImage(100, 20, u"first");
  TRef<TImage> second = PlainImage(200, 40, u"second");
  int32_t index = -1;
  overlay->DRAWNAVPANEL(first.get(), DEFBITMAPEXTPARAMS, index, {0, 0, 100, 20});
  ASSERT_EQ(index, 0);
  EXPECT_EQ(overlay->PanelImageIndex(), 0);
  EXPECT_EQ(overlay->PanelRect(), (TRect{0, 0, 100, 20}));
  // The fade's opacity stands in the entry; a redraw of the bar keeps it.
  TBMPDATA faded = overlay->Images()[0];
  faded.Params.Opacity = 35;
  overlay->REPLACEIMAGE(0, faded);
  Draw(overlay.get());
  // The opacity of 90 is a decoy: on a replacement the entry keeps its own 35, and just picture
  // and place are taken from the call. Otherwise a redraw in the middle of a fade would make the
  // bar jump.
  TBitmapExtParams other = DEFBITMAPEXTPARAMS;
  other.Opacity = 90;
  overlay->DRAWNAVPANEL(second.get(), other, index, {10, 10, 410, 90});
  EXPECT_TRUE(overlay->GETMODIFIED());
  ASSERT_EQ(overlay->Images().size(), 1u);
  const TBMPDATA& entry = overlay->Images()[0];
  EXPECT_EQ(entry.Image, second.get());
  EXPECT_EQ(entry.Params.Opacity, 35);
  EXPECT_TRUE(test::Same(entry.Origin, {10, 10}));
  // The 200 × 40 picture fills 400 × 80 pixels, a factor of 2 both ways; a scale kept from the
  // first picture would be wrong here.
  EXPECT_TRUE(test::Same(TFloatPoint{entry.XAxis.X, entry.YAxis.Y}, {2, 2}));
  EXPECT_EQ(overlay->PanelRect(), (TRect{10, 10, 410, 90}));

  int32_t exitIndex = -1;
  overlay->DRAWEXITBTN(first.get(), DEFBITMAPEXTPARAMS, exitIndex, {5, 5, 25, 25});
  EXPECT_EQ(exitIndex, 1);
  EXPECT_EQ(overlay->ExitImageIndex(), 1);
  EXPECT_EQ(overlay->ExitRect(), (TRect{5, 5, 25, 25}));
  // Replacing outside the images does nothing.
  overlay->REPLACEIMAGE(7, TBMPDATA{});
  overlay->REPLACEIMAGE(-1, TBMPDATA{});
  EXPECT_EQ(overlay->Images().size(), 2u);
}

// ---- The panel's keys

TEST_F(OverlayTest, PanelKeysAndAPanelWhoseSkinIsMissing) {
  // The count of 3 limits which buttons are read, so number 4 is left out. The list follows the
  // numbers, not the order of the lines. Key names match in any letter case, but "02" is not taken
  // for 2.
  TRef<TOverlay> overlay = Load(Lines(
      {"opt_fcp=1", "opt_nav_inifile=skin\\nav.ini", "opt_nav_showbg=1", "opt_nav_hue=30",
       "opt_nav_viewscale=12.5", "opt_nav_usevideoscale=1", "opt_nav_offset=4", "opt_cp=bottom",
       "opt_newnavbuttons_count=3", "opt_newnavbutton3=Exit", "opt_newnavbutton1=Home",
       "opt_newnavbutton4=Beyond", "OPT_NEWNAVBUTTON2=Pause", "opt_newnavbutton02=Zero",
       "opt_hidenavbar=1", "opt_nav_hideinterval=3", "opt_nav_hidefadeout=700",
       "opt_nav_fadein=300", "opt_nav_wndbottom=0", "opt_nav_videoexit=0"}));
  const TNavPanelKeys& keys = overlay->PanelKeys();
  EXPECT_EQ(keys.SkinFile, u"skin\\nav.ini");
  EXPECT_TRUE(keys.ShowBackground);
  EXPECT_EQ(keys.Hue, 30);
  EXPECT_EQ(keys.ViewScale, 12.5f);
  EXPECT_TRUE(keys.UseVideoScale);
  EXPECT_EQ(keys.Offset, 4);
  EXPECT_EQ(keys.Align, tcaBottom);
  // The offset of 4 pulls the position in from the edge, 100 - 4 = 96, and the anchor stays at the
  // edge itself.
  EXPECT_TRUE(test::Same(keys.Position, {0, 96}));
  EXPECT_TRUE(test::Same(keys.Anchor, {0, 100}));
  EXPECT_EQ(keys.Buttons, (std::vector<std::u16string>{u"Home", u"Pause", u"Exit"}));
  EXPECT_FALSE(keys.VideoExit);
  EXPECT_EQ(keys.TotalTime, 60000);
  EXPECT_EQ(keys.Volume, 0.5);
  EXPECT_TRUE(overlay->HideNavBar());
  EXPECT_TRUE(overlay->PanelHidden());
  EXPECT_EQ(overlay->PanelOpacity(), 0);
  EXPECT_EQ(overlay->FadeOutTime(), 700);
  EXPECT_EQ(overlay->FadeInTime(), 300);
  EXPECT_FALSE(overlay->WindowBottom());
  // The key is in seconds and the detector counts milliseconds, so 3 becomes 3000.
  EXPECT_EQ(overlay->MoveDetector()->HideInterval, 3000u);
  EXPECT_TRUE(overlay->MoveDetector()->ISHIDDEN()) << "reset as hidden";
  // The show lacks the skin: a panel without a bar, which draws nothing.
  ASSERT_TRUE(overlay->Panel());
  // The panel object exists even when its skin cannot be loaded. Code that reaches the bar through
  // it has to expect null, and the two picture indices stay -1.
  EXPECT_EQ(overlay->Panel()->Bar(), nullptr);
  EXPECT_EQ(overlay->Panel()->ScreenRect(), (TRect{0, 0, 800, 600})) << "the viewport";
  EXPECT_EQ(overlay->GETNAVPANELSTATUS(), 0);
  EXPECT_TRUE(overlay->Images().empty());
  EXPECT_EQ(overlay->PanelImageIndex(), -1);
  EXPECT_EQ(overlay->ExitImageIndex(), -1);
}

TEST_F(OverlayTest, PanelDefaultsAndWhatTurnsThePanelOff) {
  TRef<TOverlay> overlay = Load(Lines({"opt_fcp=1"}));
  const TNavPanelKeys& keys = overlay->PanelKeys();
  EXPECT_EQ(keys.ViewScale, 10);
  EXPECT_EQ(keys.Align, tcaCenter);
  EXPECT_TRUE(keys.Buttons.empty());
  EXPECT_TRUE(keys.VideoExit);
  EXPECT_TRUE(overlay->WindowBottom());
  EXPECT_FALSE(overlay->PanelHidden());
  EXPECT_EQ(overlay->PanelOpacity(), 100);
  EXPECT_EQ(overlay->FadeOutTime(), 1000);
  EXPECT_EQ(overlay->FadeInTime(), 500);

  // Without "opt_fcp", or with either of the engine's flags, nothing of the panel is read.
  const std::string hiding = Lines({"opt_fcp=1", "opt_hidenavbar=1", "opt_nav_hideinterval=-2"});
  EXPECT_FALSE(Load(Lines({"opt_hidenavbar=1"}))->HideNavBar());
  // Tries the two flags one at a time, since either must be enough by itself to turn the panel
  // off.
  for (int32_t flag : {1, 2}) {
    TThirdSlideArgs args = Args();
    (flag == 1 ? args.NoPanel1 : args.NoPanel2) = true;
    EXPECT_FALSE(Load(hiding, args)->HideNavBar()) << flag;
  }
  TRef<TOverlay> hidden = Load(hiding);
  EXPECT_TRUE(hidden->HideNavBar());
  // Clamped before it becomes unsigned; -2 seconds would otherwise turn into a wait of many days.
  EXPECT_EQ(hidden->MoveDetector()->HideInterval, 0u) << "a negative rest time counts as none";
}

TEST_F(OverlayTest, PanelPositionWordsInAnyLetterCase) {
  struct Case {
    const char* word;
    TTEXTCOMMENTALIGN align;
  };
  // Case is ignored, but the order within a word counts: the horizontal part comes first, so
  // "Bottom-Left" is not recognised. Such words and an empty value give the centre, the same as a
  // missing key.
  const Case cases[] = {
      {"Left-Top", tcaLeftTop},        {"TOP", tcaTop},           {"right-TOP", tcaRightTop},
      {"Right", tcaRight},             {"right-bottom", tcaRightBottom},
      {"bottom", tcaBottom},           {"Left-Bottom", tcaLeftBottom},
      {"lEFT", tcaLeft},               {"Center", tcaCenter},     {"Centre", tcaCenter},
      {"Bottom-Left", tcaCenter},      {"", tcaCenter},
  };
  for (const Case& c : cases) {
    TRef<TOverlay> overlay = Load(Lines({"opt_fcp=1", std::string("opt_cp=") + c.word}));
    EXPECT_EQ(overlay->PanelKeys().Align, c.align) << c.word;
  }
  EXPECT_EQ(Load(Lines({"opt_fcp=1"}))->PanelKeys().Align, tcaCenter);
}

TEST_F(OverlayTest, AHugeButtonCountReadsOnlyTheKeysThatExist) {
  // The list must come from the keys present, as stepping from 1 to the count would take two
  // billion lookups. Number 1 comes before 2000000000 although it is written later, and of two
  // lines with the same number the last one wins.
  TRef<TOverlay> overlay = Load(Lines({"opt_fcp=1", "opt_newnavbuttons_count=2147483647",
                                       "opt_newnavbutton2000000000=Far", "opt_newnavbutton1=Near",
                                       "opt_newnavbutton1=Last"}));
  EXPECT_EQ(overlay->PanelKeys().Buttons, (std::vector<std::u16string>{u"Last", u"Far"}));
  EXPECT_TRUE(Load(Lines({"opt_fcp=1", "opt_newnavbuttons_count=0", "opt_newnavbutton1=A"}))
                  ->PanelKeys()
                  .Buttons.empty());
}

// ---- The navigation panel

// A common bar of one 20 × 10 place holding "forward", drawn 60 pixels high (10 % of 600) and
// 120 wide at the bottom of the 800 × 600 window: (340, 540)-(460, 600).
class OverlayPanelTest : public OverlayTest {
 protected:
  OverlayPanelTest() {
    Source->Files[u"nav/skin.ini"] =
        Lines({"[Common]", "ColsCount=1", "RowsCount=1", "[CellWithObjects]", "Cell=1,1",
               "[Objects]", "Count=1", "[Action-forward]", "BgTextureNormalBounds=0,0,20,10",
               "flnm_BgTextureNormal=bg.bmp"});
    Source->Files[u"nav/bg.bmp"] = test::SolidBmp(20, 10, FCOLOR(0, 0, 200));
  }
  std::string PanelKeys(const std::string& more = "") {
    return Lines({"opt_fcp=1", "opt_nav_inifile=nav/skin.ini", "opt_cp=Bottom",
                  "opt_newnavbuttons_count=1", "opt_newnavbutton1=Forward"}) +
           more;
  }
  TTesActionInfo Mouse(TOverlay* overlay, TMouseAction mouse, int32_t x, int32_t y,
                       bool* handled = nullptr) {
    TTesActionInfo action;
    TTesObject* hit = nullptr;
    // The hit object is dropped on purpose; callers look at the returned action and, if they ask
    // for it, at whether the event was taken.
    bool taken = false;
    overlay->MOUSEPROC(0, x, y, 1, mouse, action, hit, taken);
    if (handled) *handled = taken;
    return action;
  }
  float BarOpacity(TOverlay* overlay) {
    // Needs a bar that has been drawn: the index is -1 before that, and the cast would turn it
    // into a huge subscript.
    return overlay->Images()[size_t(overlay->PanelImageIndex())].Params.Opacity;
  }
  // Timer calls every step ms for ms.
  void Run(TOverlay* overlay, uint32_t ms, uint32_t step = 50) {
    for (uint32_t t = 0; t < ms; t += step) {
      // The clock moves before the timer call, unlike in RunFade, so the last call falls exactly
      // ms after the start when ms is a multiple of step. A call that marks the start of a fade
      // has to be made beforehand.
      Now += step;
      overlay->TIMER(0);
    }
  }
};

TEST_F(OverlayPanelTest, TheBarLiesAboveTheHiderAndTheLogoNeitherFadesNorLeavesASnapshot) {
  TRootItem root(true);
  root.HiderColor = CL_WHITE;
  Drawer->Viewport = {0, 50, 800, 550};
  TThirdSlideArgs args = Args();
  args.Root = &root;
  TRef<TOverlay> overlay = Load(
      Lines({"opt_logo=1", "opt_logo_fn=logo.bmp", "opt_hidenavbar=1", "opt_nav_hideinterval=9"}) +
          PanelKeys(),
      args);
  EXPECT_EQ(overlay->LogoIndex(), 0);
  // The bar has already drawn itself during the load, right after the logo took entry 0.
  EXPECT_EQ(overlay->PanelImageIndex(), 1);
  EXPECT_EQ(overlay->ExitImageIndex(), -1);
  EXPECT_EQ(overlay->PanelRect(), (TRect{340, 540, 460, 600}));
  TImage* bar = overlay->Images()[1].Image;
  ASSERT_TRUE(bar);
  Drawer->Names = {{overlay->LogoImage(), "logo"}, {bar, "bar"}};
  const std::vector<test::TDrawCall> images = Draw(overlay.get());
  EXPECT_EQ(Drawer->Order, (std::vector<std::string>{"logo", "hider", "bar"}));
  ASSERT_EQ(images.size(), 2u);

  // Hidden from the start: the bar fades, the logo keeps its opacity.
  overlay->TIMER(0);
  EXPECT_EQ(BarOpacity(overlay.get()), 0);
  EXPECT_EQ(overlay->Images()[0].Params.Opacity, 100);
  // With the panel left out the hider becomes the last thing drawn, but the logo is still there.
  overlay->SETPANELSUPPRESSED(true);
  Draw(overlay.get());
  EXPECT_EQ(Drawer->Order, (std::vector<std::string>{"logo", "hider"}));
}

TEST_F(OverlayPanelTest, ImageIndicesBeforeAndAfterTheBarsFirstDraw) {
  // Before a bar draws, no entry is the panel's: the logo is not taken for it.
  Source->Files.erase(u"nav/skin.ini");
  TRef<TOverlay> missing =
      Load(Lines({"opt_logo=1", "opt_logo_fn=logo.bmp", "opt_hidenavbar=1"}) + PanelKeys());
  // An index of 0 here would point at the logo, and the timer call below would then fade it out
  // with the hidden panel.
  EXPECT_EQ(missing->PanelImageIndex(), -1);
  EXPECT_EQ(missing->ExitImageIndex(), -1);
  missing->TIMER(0);
  EXPECT_EQ(missing->Images()[0].Params.Opacity, 100);

  // The bar's first draw appends its picture; a common bar has no exit picture.
  Source->Files[u"nav/skin.ini"] = Lines({"[Common]", "ColsCount=1", "RowsCount=1",
                                          "[CellWithObjects]", "Cell=1,1", "[Objects]", "Count=1",
                                          "[Action-forward]", "BgTextureNormalBounds=0,0,20,10"});
  // This skin names no texture file, and the bar still delivers a picture.
  TRef<TOverlay> drawn = Load(PanelKeys());
  EXPECT_EQ(drawn->PanelImageIndex(), 0);
  EXPECT_EQ(drawn->ExitImageIndex(), -1);
  ASSERT_EQ(drawn->Images().size(), 1u);
  EXPECT_NE(drawn->Images()[0].Image, nullptr);
}

TEST_F(OverlayPanelTest, TheFadeByIdleness) {
  TRef<TOverlay> overlay = Load(PanelKeys(Lines({"opt_hidenavbar=1", "opt_nav_hideinterval=2"})));
  overlay->TIMER(0);
  EXPECT_EQ(BarOpacity(overlay.get()), 0);
  EXPECT_EQ(overlay->GETNAVPANELSTATUS(), 0);

  // A move fades the panel in over 500 ms.
  Mouse(overlay.get(), maMove, 100, 100);
  // Two moves at different places, so that the detector sees the pointer actually change its
  // position.
  Mouse(overlay.get(), maMove, 110, 100);
  // This call notices the move and marks the start of the fade-in, and the run after it is
  // measured from here: 250 of 500 ms is half.
  overlay->TIMER(0);
  EXPECT_FALSE(overlay->PanelHidden());
  EXPECT_EQ(BarOpacity(overlay.get()), 0) << "the flip itself changes nothing";
  Run(overlay.get(), 250);
  EXPECT_FLOAT_EQ(BarOpacity(overlay.get()), 50);
  EXPECT_TRUE(overlay->GETMODIFIED());
  Run(overlay.get(), 250);
  EXPECT_FLOAT_EQ(BarOpacity(overlay.get()), 100);
  EXPECT_EQ(overlay->GETNAVPANELSTATUS(), 1);

  // Resting after the interval fades it out over 1000 ms; a move halfway fades it back in from
  // the level reached.
  Run(overlay.get(), 1500);
  EXPECT_FALSE(overlay->PanelHidden());
  // The rest interval ends 2050 ms after the move; 500 ms later the fade-out is halfway.
  Run(overlay.get(), 550);
  EXPECT_TRUE(overlay->PanelHidden());
  EXPECT_FLOAT_EQ(BarOpacity(overlay.get()), 50);
  Mouse(overlay.get(), maMove, 200, 100);
  overlay->TIMER(0);
  EXPECT_FALSE(overlay->PanelHidden());
  // Checks that the turn does not jump: the new fade begins at the 50 it found.
  overlay->TIMER(0);
  EXPECT_FLOAT_EQ(BarOpacity(overlay.get()), 50);
  Run(overlay.get(), 100);
  // The fade-in keeps its rate of 100 per 500 ms, so 100 ms add 20 to the 50, and the missing half
  // takes 250 ms instead of the full time.
  EXPECT_FLOAT_EQ(BarOpacity(overlay.get()), 70);
  Run(overlay.get(), 150);
  EXPECT_FLOAT_EQ(BarOpacity(overlay.get()), 100);
  // Settled: no longer modified.
  Draw(overlay.get());
  overlay->TIMER(0);
  EXPECT_FALSE(overlay->GETMODIFIED());

  // Resting over the bar keeps it shown.
  Mouse(overlay.get(), maMove, 400, 570);
  // Status 2 means that the pointer is over the bar; it holds back the hiding however long the
  // pointer rests.
  EXPECT_EQ(overlay->GETNAVPANELSTATUS(), 2);
  Run(overlay.get(), 5000);
  EXPECT_FALSE(overlay->PanelHidden());
  EXPECT_FLOAT_EQ(BarOpacity(overlay.get()), 100);
  // Off the bar it hides after the interval.
  Mouse(overlay.get(), maMove, 400, 100);
  Run(overlay.get(), 2050);
  EXPECT_TRUE(overlay->PanelHidden());
  // The status goes to 0 as soon as the panel counts as hidden, although the fade-out has just
  // begun and the bar is still visible.
  EXPECT_EQ(overlay->GETNAVPANELSTATUS(), 0);
  Run(overlay.get(), 1000);
  EXPECT_FLOAT_EQ(BarOpacity(overlay.get()), 0);
}

TEST_F(OverlayPanelTest, TheStatusAndTheMouseRouting) {
  EXPECT_EQ(Load("")->GETNAVPANELSTATUS(), 0);
  TRef<TOverlay> overlay = Load(PanelKeys());
  // 0 stands for no panel or a hidden one, 1 for a panel that is shown and 2 for one with the
  // pointer over its bar.
  EXPECT_EQ(overlay->GETNAVPANELSTATUS(), 1);
  EXPECT_EQ(BarOpacity(overlay.get()), 100);

  // A double click is not offered to the panel.
  bool handled = true;
  EXPECT_EQ(Mouse(overlay.get(), maDoubleClick, 400, 570, &handled), DEFACTION);
  EXPECT_FALSE(handled);
  // The point lies on the bar, yet the status stays 1: the panel has not even noticed the pointer.
  EXPECT_EQ(overlay->GETNAVPANELSTATUS(), 1);

  // Off the bar the panel takes nothing; on it every event is taken.
  EXPECT_EQ(Mouse(overlay.get(), maMove, 100, 100, &handled), DEFACTION);
  EXPECT_FALSE(handled);
  EXPECT_EQ(Mouse(overlay.get(), maMove, 345, 545, &handled).Action, NAVPANELTAKENACTION);
  EXPECT_TRUE(handled);
  EXPECT_EQ(overlay->GETNAVPANELSTATUS(), 2);
  EXPECT_EQ(Mouse(overlay.get(), maDown, 400, 570, &handled).Action, NAVPANELTAKENACTION);
  EXPECT_TRUE(handled);
  // Moving and pressing merely report that the panel took the event. The button's own action, 3
  // for "Forward", comes with the release.
  EXPECT_EQ(Mouse(overlay.get(), maUp, 400, 570, &handled).Action, 3);
  EXPECT_TRUE(handled);
  // Leaving the window: the leave point takes the bar's leave path.
  EXPECT_EQ(Mouse(overlay.get(), maMove, 2147483647, 2147483647, &handled), DEFACTION);
  EXPECT_FALSE(handled);
  EXPECT_EQ(overlay->GETNAVPANELSTATUS(), 1);
}

TEST_F(OverlayPanelTest, ThePanelLiesInTheViewportWhenAsked) {
  TThirdSlideArgs args = Args();
  args.Viewport = {100, 50, 700, 550};
  // The viewport is made smaller than the window here; with the fixture's usual arguments both
  // rectangles are equal and the key would make no visible difference.
  TRef<TOverlay> overlay = Load(PanelKeys(Lines({"opt_nav_wndbottom=0"})), args);
  ASSERT_TRUE(overlay->Panel());
  EXPECT_EQ(overlay->Panel()->ScreenRect(), (TRect{100, 50, 700, 550}));
  // 50 high (10 % of 500), 100 wide, at the viewport's bottom.
  EXPECT_EQ(overlay->PanelRect(), (TRect{350, 500, 450, 550}));
}

// ---- Dialogs

TEST_F(OverlayTest, DialogFadesInOnlyAfterItsFirstDraw) {
  TRef<TOverlay> overlay = Load("");
  TTesDialog* dialog = MakeDialog(u"help");
  overlay->ADDDIALOG(dialog);
  EXPECT_EQ(overlay->GETLASTDIALOG(), dialog);
  // Waiting 500 ms, more than a whole fade, must not use up a fade that has not begun.
  Now += 500;
  overlay->TIMER(0);
  EXPECT_EQ(dialog->Opacity, 0) << "not drawn yet";
  Draw(overlay.get());
  EXPECT_TRUE(dialog->Drawn);
  struct Step {
    uint32_t advance;
    float opacity;
    bool modified;
  };
  // The fade starts at the first timer call after the draw and runs 200 ms.
  const Step steps[] = {{0, 0, false}, {50, 25, true}, {100, 75, true}, {50, 100, true},
                        {1000, 100, false}};
  for (const Step& s : steps) {
    Now += s.advance;
    overlay->TIMER(0);
    EXPECT_EQ(dialog->Opacity, s.opacity) << s.advance;
    EXPECT_EQ(overlay->GETMODIFIED(), s.modified) << s.advance;
    // Clears the modified flag, so that the next row tells about its own timer call alone.
    Draw(overlay.get());
  }
}

TEST_F(OverlayTest, ASettledFadeNoLongerReportsTheOverlayModified) {
  TRef<TOverlay> overlay = Load("");
  TTesDialog* dialog = OpenDialog(overlay.get(), u"help");
  Draw(overlay.get());
  // A change of 0.001 or less is left alone.
  dialog->Opacity = 100.0005f;
  Now += 1000;
  overlay->TIMER(0);
  EXPECT_FALSE(overlay->GETMODIFIED());
  EXPECT_EQ(dialog->Opacity, 100.0005f);
  // Off by 0.1 and so beyond the tolerance: the timer puts the opacity right and asks for a new
  // frame.
  dialog->Opacity = 99.9f;
  overlay->TIMER(0);
  EXPECT_TRUE(overlay->GETMODIFIED());
  EXPECT_EQ(dialog->Opacity, 100);
}

TEST_F(OverlayTest, AFadeRunsAcrossTheClocksWrap) {
  // The clock stands 100 ms before it wraps. After 150 ms it reads 50, and the unsigned difference
  // is still 150, which gives 150 / 200 = 75 %. Comparing the two times directly would fail here.
  Now = 0xFFFFFFFFu - 99;
  TRef<TOverlay> overlay = Load("");
  TTesDialog* dialog = OpenDialog(overlay.get(), u"help", false);
  overlay->TIMER(0);
  Now += 150;
  overlay->TIMER(0);
  EXPECT_EQ(dialog->Opacity, 75);
}

TEST_F(OverlayTest, ASecondOpenOfTheSameNameClosesTheDialog) {
  TRef<TOverlay> overlay = Load("");
  TTesDialog* help = OpenDialog(overlay.get(), u"help");
  // Asking for a dialog that is already open works as a switch: the open one starts to close and
  // the new one is not added.
  overlay->ADDDIALOG(MakeDialog(u"help"));
  ASSERT_EQ(overlay->Dialogs().size(), 1u) << "the second one is freed";
  EXPECT_TRUE(overlay->DialogClosing());
  // Marks the start of the fade-out. Opacity is 50 after 100 ms and 0 after 200, and the removal
  // takes one more timer call after that.
  overlay->TIMER(0);
  Now += 100;
  overlay->TIMER(0);
  EXPECT_EQ(help->Opacity, 50);
  Now += 100;
  overlay->TIMER(0);
  EXPECT_EQ(help->Opacity, 0);
  overlay->TIMER(0);
  EXPECT_TRUE(overlay->Dialogs().empty()) << "gone once below 1";
  EXPECT_FALSE(overlay->DialogClosing());
  EXPECT_TRUE(overlay->GETMODIFIED());
  // Names are compared exactly.
  overlay->ADDDIALOG(MakeDialog(u"help"));
  overlay->ADDDIALOG(MakeDialog(u"Help"));
  EXPECT_EQ(overlay->Dialogs().size(), 2u);
  int32_t index = -1;
  EXPECT_EQ(overlay->FINDDIALOG(u"Help", index), overlay->Dialogs()[1].get());
  EXPECT_EQ(index, 1);
  EXPECT_EQ(overlay->FINDDIALOG(u"HELP", index), nullptr);
  // A failed search sets the index to 0, which is also a valid position, so callers have to test
  // the returned pointer and not the index.
  EXPECT_EQ(index, 0);
}

TEST_F(OverlayTest, RequestsWhileAFadeOutRunsAreDropped) {
  TRef<TOverlay> overlay = Load("");
  OpenDialog(overlay.get(), u"help");
  // The index is far past the end, yet the one open dialog starts to close.
  overlay->DELETEDIALOG(5);
  EXPECT_TRUE(overlay->DialogClosing());
  overlay->ADDDIALOG(MakeDialog(u"other"));
  // While the close runs, neither an addition nor another deletion is queued for later; both have
  // no effect.
  overlay->DELETEDIALOG(0);
  EXPECT_EQ(overlay->Dialogs().size(), 1u);
  RunFade(overlay.get());
  EXPECT_TRUE(overlay->Dialogs().empty());
  overlay->ADDDIALOG(MakeDialog(u"other"));
  EXPECT_EQ(overlay->Dialogs().size(), 1u) << "taken again once the close ended";
}

TEST_F(OverlayTest, ACloseWithoutDialogsDoesNotBlockLaterRequests) {
  TRef<TOverlay> overlay = Load("");
  // With an empty list nothing could fade out and so end the close. If the closing flag were set
  // all the same, the addition below would be dropped.
  overlay->DELETEDIALOG(-1);
  overlay->CLOSEALLMODALDIALOGS();
  EXPECT_FALSE(overlay->DialogClosing());
  overlay->ADDDIALOG(MakeDialog(u"dialog_1"));
  EXPECT_EQ(overlay->Dialogs().size(), 1u);
  // Only non-modal dialogs: nothing closes.
  overlay->CLOSEALLMODALDIALOGS();
  EXPECT_FALSE(overlay->DialogClosing());
  // A removal of a dialog that is not there is reported, and ends a close.
  test::CaptureStdout out;
  // Called directly with an index that does not exist, to show that the list is left as it is.
  overlay->FINISHDELETEDIALOG(4);
  EXPECT_NE(out.Finish().find("Assertion: "), std::string::npos);
  EXPECT_EQ(overlay->Dialogs().size(), 1u);
}

TEST_F(OverlayTest, CloseAllModalDialogsKeepsTheTopmostForItsFadeOut) {
  TRef<TOverlay> overlay = Load("");
  TTesDialog* m1 = MakeDialog(u"m1", true);
  TTesDialog* plain = MakeDialog(u"plain");
  TTesDialog* m2 = MakeDialog(u"m2", true);
  TTesDialog* m3 = MakeDialog(u"m3", true);
  TTesDialog* top = MakeDialog(u"top");
  for (TTesDialog* d : {m1, plain, m2, m3, top}) overlay->ADDDIALOG(d);
  EXPECT_TRUE(overlay->GETPAUSED());
  Draw(overlay.get());
  // The lower modal dialogs, m1 and m2, are removed at once, without a fade. The topmost modal
  // one, m3, stays and fades out, and the dialogs that are not modal keep their order around it.
  overlay->CLOSEALLMODALDIALOGS();
  ASSERT_EQ(overlay->Dialogs().size(), 3u);
  EXPECT_EQ(overlay->Dialogs()[0].get(), plain);
  EXPECT_EQ(overlay->Dialogs()[1].get(), m3);
  EXPECT_EQ(overlay->Dialogs()[2].get(), top);
  EXPECT_TRUE(overlay->DialogClosing());
  // The index is that of m3 after the removals: it was 3 of five and is 1 of three.
  EXPECT_EQ(overlay->DialogFadeIndex(), 1);
  EXPECT_TRUE(overlay->GETPAUSED()) << "until the fade-out ends";
  RunFade(overlay.get());
  EXPECT_EQ(overlay->Dialogs().size(), 2u);
  EXPECT_FALSE(overlay->GETPAUSED());
  EXPECT_EQ(overlay->GETLASTDIALOG(), top);
  // The close cut the topmost dialog's fade-in short: it stands at full opacity, not halfway.
  EXPECT_EQ(top->Opacity, 100);
}

TEST_F(OverlayTest, RemovingLowerModalDialogsDoesNotLoseARunningClose) {
  TRef<TOverlay> overlay = Load("");
  TTesDialog* m1 = MakeDialog(u"m1", true);
  TTesDialog* m2 = MakeDialog(u"m2", true);
  TTesDialog* plain = MakeDialog(u"plain");
  for (TTesDialog* d : {m1, m2, plain}) overlay->ADDDIALOG(d);
  Draw(overlay.get());
  RunFade(overlay.get());
  // Starts to close the plain dialog at index 2, and the timer call below marks the start of its
  // fade-out.
  overlay->DELETEDIALOG(2);
  overlay->TIMER(0);
  // m1 goes at once; the running close follows its dialog down to index 1 and still ends.
  overlay->CLOSEALLMODALDIALOGS();
  ASSERT_EQ(overlay->Dialogs().size(), 2u);
  EXPECT_EQ(overlay->DialogFadeIndex(), 1);
  RunFade(overlay.get());
  ASSERT_EQ(overlay->Dialogs().size(), 1u);
  // The second modal dialog is still open: a close was already running, so the request removed m1
  // but did not start another fade-out.
  EXPECT_EQ(overlay->GETLASTDIALOG(), m2);
  EXPECT_FALSE(overlay->DialogClosing());
  // The request has to be repeated for m2 now that the first close has ended.
  overlay->CLOSEALLMODALDIALOGS();
  RunFade(overlay.get());
  EXPECT_TRUE(overlay->Dialogs().empty());
  EXPECT_FALSE(overlay->GETPAUSED());
}

TEST_F(OverlayTest, MouseGoesToTheDialogsFromTheTopmostDown) {
  TRef<TOverlay> overlay = Load("");
  // The lower dialog's box is a 600 pixel square in the middle, the upper one's a tenth of it.
  TTesDialog* lower = MakeDialog(
      u"lower", false, ObjectBlock("Box", "all", {"Size=20,20", "Action=nextslide"}));
  TTesDialog* upper =
      MakeDialog(u"upper", false,
                 ObjectBlock("Box", "middle", {"Size=20,20", "Action=prevslide"},
                             KeyAt(0, {"ScaleX=10", "ScaleY=10"})));
  overlay->ADDDIALOG(lower);
  overlay->ADDDIALOG(upper);
  struct Case {
    int32_t x, y;
    TMouseAction mouse;
    TTesObject* hit;
    TTesActionInfo action;
  };
  // The upper box covers (370, 270) to (430, 330), so (400, 300) is in both dialogs and must go to
  // the upper one. (150, 150) lies in the lower square alone. The action comes with the release;
  // double click and move find the object and are taken, but return the default action.
  const Case cases[] = {
      {400, 300, maUp, upper->Items.at(0), String2ActionInfo(u"prevslide")},
      {150, 150, maUp, lower->Items.at(0), String2ActionInfo(u"nextslide")},
      {400, 300, maDoubleClick, upper->Items.at(0), DEFACTION},
      {150, 150, maDoubleClick, lower->Items.at(0), DEFACTION},
      {400, 300, maMove, upper->Items.at(0), DEFACTION},
  };
  for (const Case& c : cases) {
    TTesActionInfo action = ActionInfo(9, 9, u"stale");
    TTesObject* hit = nullptr;
    bool handled = false;
    overlay->MOUSEPROC(0, c.x, c.y, 1, c.mouse, action, hit, handled);
    EXPECT_EQ(hit, c.hit) << c.x << "," << c.y << " " << int(c.mouse);
    EXPECT_EQ(action, c.action) << c.x << "," << c.y << " " << int(c.mouse);
    EXPECT_TRUE(handled);
  }
  // Where no dialog has an object the event goes on to the slides.
  overlay->DELETEDIALOG(0);
  // The dialogs have not been drawn so far in this test, so a frame goes before the timer calls of
  // the fade-out.
  Draw(overlay.get());
  RunFade(overlay.get());
  ASSERT_EQ(overlay->Dialogs().size(), 1u);
  TTesActionInfo action;
  TTesObject* hit = nullptr;
  bool handled = true;
  // Falls outside the small box that is left, so hit stays null and handled is set to false.
  overlay->MOUSEPROC(0, 150, 150, 1, maDown, action, hit, handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(hit, nullptr);
}

TEST_F(OverlayTest, MouseFeedsTheMoveDetectorAndReportsABadAction) {
  TRef<TOverlay> overlay = Load("");
  TTesActionInfo action;
  TTesObject* hit = nullptr;
  bool handled = false;
  overlay->MOUSEPROC(0, 10, 10, 0, maMove, action, hit, handled);
  overlay->MOUSEPROC(0, 30, 10, 0, maMove, action, hit, handled);
  EXPECT_EQ(overlay->MoveDetector()->Samples, 2);
  // Now was not changed in this test, so the time of the move must equal it exactly; any other
  // clock would give a different number.
  EXPECT_EQ(overlay->MoveDetector()->LastMoveTime, Now) << "on the overlay's clock";
  test::CaptureStdout out;
  // A value that is none of the known mouse actions: it is reported, and the event is not taken.
  overlay->MOUSEPROC(0, 30, 10, 0, TMouseAction(4), action, hit, handled);
  EXPECT_NE(out.Finish().find("Assertion: "), std::string::npos);
  EXPECT_FALSE(handled);
}

TEST_F(OverlayPanelTest, TheVideoBarAndItsExitButtonLieAboveTheHider) {
  // The skin's files are copied into the in-memory source first, because the bar is built during
  // the load.
  for (const auto& [name, bytes] : test::VideoSkinFiles("vnav/"))
    Source->Files[std::u16string(name.begin(), name.end())] = bytes;
  TRootItem root(true);
  TThirdSlideArgs args = Args();
  args.Root = &root;
  TRef<TOverlay> overlay =
      Load(Lines({"opt_fcp=1", "opt_nav_inifile=vnav/skin.ini", "opt_nav_usevideoscale=1",
                  "opt_nav_viewscale=10", "opt_newnavbuttons_count=1", "opt_newnavbutton1=forward"}),
           args);
  // The bar (60 high: a tenth of the screen) along the bottom, then its exit picture, 60 × 60 at
  // the top right.
  EXPECT_EQ(overlay->PanelImageIndex(), 0);
  // Unlike the common bar, the video bar brings an exit picture of its own, which takes the entry
  // after the bar's.
  EXPECT_EQ(overlay->ExitImageIndex(), 1);
  EXPECT_EQ(overlay->PanelRect(), (TRect{0, 540, 800, 600}));
  ASSERT_EQ(overlay->Images().size(), 2u);
  Drawer->Names = {{overlay->Images()[0].Image, "bar"}, {overlay->Images()[1].Image, "exit"}};
  const std::vector<test::TDrawCall> images = Draw(overlay.get());
  // The hider precedes both pictures, so neither the bar nor the exit button can be covered by it.
  EXPECT_EQ(Drawer->Order, (std::vector<std::string>{"hider", "bar", "exit"}));
  ASSERT_EQ(images.size(), 2u);
}

}  // namespace
}  // namespace sp
