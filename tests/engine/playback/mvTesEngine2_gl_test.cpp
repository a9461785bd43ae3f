// A packed show played end to end through the engine on Mesa, headless: the first open on the
// test thread, frames on the engine thread, uploads on the loader thread. Paused seeks are read
// back through the snapshot messages; a short real-time run checks the position reports.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "BmpWriter.h"
#include "ContainerWriter.h"
#include "CustomTransitionShow.h"
#include "GlFixtures.h"
#include "ShowFixtures.h"
#include "SlideFixtures.h"
#include "SpyRenderer.h"
#include "TempFolder.h"
#include "engine/frame/mvTesEngineUtils2.h"
#include "engine/playback/mvTesEngine2.h"
#include "engine/transitions/mvDrawFilter2.h"
#include "render/drawing/DrawManager3D2.h"
#include "base/time/MonotonicClock.h"
#include "render/egl/oglmacContext.h"
#include "render/gl/DriverHeadroom.h"
#include "render/gl/oglWrapper.h"
#include "render/screen/Dev3DApp2.h"
#include "presentation/show/PresentationPaths.h"
#include "presentation/show/mvTesLoader2.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

// A 24-bit picture of one colour.
std::string SolidBmp(uint32_t rgb) {
  std::vector<std::vector<uint32_t>> rows(kHeight, std::vector<uint32_t>(kWidth, rgb));
  test::TBmpFixture f(kWidth, kHeight, 24);
  f.Pixels = test::PackBmpRows(24, rows);
  return test::WriteBmp(f);
}

// A mono 16-bit WAV of silence.
std::string SilentWav(int32_t ms) {
  const int32_t rate = 22050;
  const uint32_t bytes = static_cast<uint32_t>(rate / 1000 * ms * 2);
  std::string out = "RIFF";
  test::PutLE(out, 36 + bytes, 4);
  out += "WAVEfmt ";
  test::PutLE(out, 16, 4);
  test::PutLE(out, 1, 2);
  test::PutLE(out, 1, 2);
  test::PutLE(out, rate, 4);
  test::PutLE(out, rate * 2, 4);
  test::PutLE(out, 2, 2);
  test::PutLE(out, 16, 2);
  out += "data";
  test::PutLE(out, bytes, 4);
  out.append(bytes, '\0');
  return out;
}

// Three slides of one colour each, 1 s apart, a half-second dissolve into the second, and a
// short music file.
std::string Project(const std::string& endAction) {
  auto slide = [](int n, const std::string& file, const std::string& effect) {
    std::string text = "[Slide" + std::to_string(n) + "]\r\nbstyle=2\r\nbfn=" + file + "\r\n";
    text += "object TheEffect:AnEffect\r\n  ref=" + effect + "\r\n";
    if (effect == "dissolve") text += "  time=500\r\n";
    return text + "end\r\n";
  };
  std::string text = test::Lines({"[Main]", "TesVersion=7.2", "opt_scr_full=0",
                                  "opt_scr_width=160", "opt_scr_height=120"});
  text += "opt_repeat=" + endAction + "\r\n";
  text += "object Music1:Music\r\n  object Track1:TMusicTrack\r\n"
          "    object Item1:TMusicItem\r\n      FileName=song.wav\r\n      Duration=2500\r\n"
          "    end\r\n  end\r\nend\r\n";
  text += test::Lines({"[Times]", "opt_slidescount=3", "opt_synchpos1=1000",
                       "opt_synchpos2=2000", "opt_synchpos3=3000"});
  return text + slide(1, "red.bmp", "quick") + slide(2, "green.bmp", "dissolve") +
         slide(3, "blue.bmp", "quick");
}

// Red and blue slides of two seconds each; the blue ones come in by a flip (direction 2, flat),
// a swap (direction 3, sideways by half the width, flat) and the custom transition of
// CustomTransitionShow.h, each taking a second.
std::string TransitionProject() {
  auto slide = [](int n, const std::string& file, const std::string& effect) {
    std::string text = "[Slide" + std::to_string(n) + "]\r\nbstyle=2\r\nbfn=" + file + "\r\n";
    text += "object TheEffect:AnEffect\r\n  ref=" + effect + "\r\n";
    if (effect != "quick") text += "  time=1000\r\n";
    return text + "end\r\n";
  };
  std::string text = test::Lines({"[Main]", "TesVersion=7.2", "opt_scr_full=0",
                                  "opt_scr_width=160", "opt_scr_height=120", "opt_repeat=stop"});
  text += "object TheEffect:AnEffect\r\n  time=1000\r\n"
          "  object flip:flip\r\n    stdidx=12\r\n    key=direction\r\n    direction=01\r\n"
          "    3dvolume=0\r\n  end\r\n"
          "  object swap:swap\r\n    stdidx=13\r\n    key=direction\r\n    direction=001\r\n"
          "    depth=0\r\n    distance=0.5\r\n    angle=0\r\n  end\r\n"
          "  object mine:Custom\r\n    stdidx=14\r\n    checked=1\r\n    slide_1=fx\r\n  end\r\n"
          "end\r\n";
  text += test::Lines({"[Times]", "opt_slidescount=6", "opt_synchpos1=2000", "opt_synchpos2=4000",
                       "opt_synchpos3=6000", "opt_synchpos4=8000", "opt_synchpos5=10000",
                       "opt_synchpos6=12000"});
  text += slide(1, "red.bmp", "quick") + slide(2, "blue.bmp", "flip") +
          slide(3, "red.bmp", "quick") + slide(4, "blue.bmp", "swap") +
          slide(5, "red.bmp", "quick") + slide(6, "blue.bmp", "mine");
  return text + test::CustomEffectSection("effect_fx", "", kWidth, kHeight);
}

struct TMessage {
  int32_t Code = 0;
  std::vector<int32_t> Values;
  TRef<TImage> Image;
  std::u16string Text;
  double At = 0;  // MONOTONICMS when the test thread took it
};

// The driver's headroom as a test scripts it: from a moment on, the frames' probe finds no room,
// for a while or for ever; every other probe, and every probe before, finds room. Installed
// before the engine's threads start, taken out after they ended (the fixture frees the engine
// first).
class TScriptedHeadroom {
 public:
  ~TScriptedHeadroom() {
    if (Installed) HEADROOMPROBE = nullptr;
  }
  void RefuseFrames(double fromMs, double forMs) {
    From = fromMs;
    For = forMs;
    FirstRefused = 0;
    if (!Installed) HEADROOMPROBE = &Probe;
    Installed = true;
  }
  static double FIRSTREFUSED() { return FirstRefused.load(); }

 private:
  static bool Probe(size_t bytes) {
    const double now = MONOTONICMS();
    if (bytes != kDriverHeadroom || now < From.load() || now >= From.load() + For.load())
      return true;
    double none = 0;
    FirstRefused.compare_exchange_strong(none, now);
    return false;
  }
  static inline std::atomic<double> From{0}, For{0}, FirstRefused{0};
  bool Installed = false;
};

class EngineOnMesa : public ::testing::Test {
 protected:
  ~EngineOnMesa() override {
    Engine.Reset();
    SETPATHMODIFIERSLIST(SavedModifiers);
  }

  // Packs the show, opens it on this thread as the viewer's first open does, starts the engine.
  void Open(const std::string& endAction, bool paused) {
    Open(Project(endAction), "Show" + endAction, paused);
  }
  void Open(const std::string& project, const std::string& name, bool paused) {
    test::ContainerWriter writer;
    writer.Add("Project.tes", project)
        .Add("red.bmp", SolidBmp(0xFF0000))
        .Add("green.bmp", SolidBmp(0x00FF00))
        .Add("blue.bmp", SolidBmp(0x0000FF))
        .Add("song.wav", SilentWav(2500));
    const std::string path = Folder.Path() + "/" + name + ".app";
    writer.WriteFile(path);
    std::u16string error;
    TRef<TTesShowLocator> show(GETEXESHOW(test::U16(path), error));
    ASSERT_TRUE(show && show->Ini);
    TFileAccessor* accessor = show->Accessor->DUPLICATE();
    TIniFile* ini = std::exchange(show->Ini, nullptr);

    Messages.clear();
    Client->OnPerform = [this](TThreadEventList*, uint32_t, TRefObject* data, bool& handled) {
      handled = true;
      auto* event = dynamic_cast<TTesEventData*>(data);
      if (!event) return;
      TMessage m{event->Code, event->Values, {}, {}, MONOTONICMS()};
      if (auto* image = dynamic_cast<TImage*>(event->Data)) m.Image = TRef<TImage>::Share(image);
      if (auto* text = dynamic_cast<TStrValue*>(event->Data)) m.Text = text->Value;
      Messages.push_back(std::move(m));
    };
    auto* device = new TDrawDevice(0);
    device->SETPARAMS({0, 0, kWidth, kHeight}, {}, false);
    Engine.Reset(new TTesEngine(device, true, true, false, Client.get()));
    Engine->SETREPSTOPENABLED(true);
    Engine->OPEN(accessor, ini, true, true, 0);
    ASSERT_TRUE(Engine->START());
    if (!paused) Engine->GETEVENTLIST()->POST(TEE_PAUSE, new TModeData(false));
  }

  bool Until(const std::function<bool()>& done, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      Client->PROCESSEVENTS();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // A paused seek, then snapshots until one shows the window caught up with the new time.
  TFColor FrameAt(int32_t position, TFColor expected) {
    TRef<TImage> frame = SnapshotAt(position, [&](TImage* image) {
      return Near(Pixel(image, kWidth / 2, kHeight / 2), expected);
    });
    return Pixel(frame.get(), kWidth / 2, kHeight / 2);
  }
  // The same, the snapshot itself, the window caught up once ready says so of a snapshot (or the
  // last one when it never does).
  TRef<TImage> SnapshotAt(int32_t position, const std::function<bool(TImage*)>& ready) {
    auto* seek = new TOpenParams;
    seek->OpenId = ++OpenId;
    seek->Position = position;
    Engine->GETEVENTLIST()->POST(TEE_OPEN, seek);
    TRef<TImage> last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const size_t before = Messages.size();
      Engine->GETEVENTLIST()->POST(TEE_SNAPSHOT, nullptr);
      Until([&] {
        for (size_t i = before; i < Messages.size(); ++i)
          if (Messages[i].Code == TEE_SNAPSHOTIMAGE) return true;
        return false;
      }, 2);
      for (size_t i = before; i < Messages.size(); ++i)
        if (Messages[i].Code == TEE_SNAPSHOTIMAGE) last = Messages[i].Image;
      if (ready(last.get())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return last;
  }

  static TFColor Pixel(TImage* image, int32_t x, int32_t y) {
    TBitmap* bitmap = image ? image->GETORIGINALBITMAP() : nullptr;
    if (!bitmap || x < 0 || y < 0 || x >= bitmap->Width || y >= bitmap->Height) return {};
    std::vector<TFColor> pixel(1);
    bitmap->GETPIXELS24(pixel, 0, x, y, 1);
    return pixel[0];
  }

  static bool Near(TFColor a, TFColor b, int tolerance = 4) {
    return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
           std::abs(a.B - b.B) <= tolerance;
  }

  std::vector<TMessage> Of(int32_t code) const {
    std::vector<TMessage> out;
    for (const TMessage& m : Messages)
      if (m.Code == code) out.push_back(m);
    return out;
  }

  bool LogHas(const std::string& text) {
    for (const std::string& line : Log.Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<TMessage> Reports() const {
    std::vector<TMessage> out;
    for (const TMessage& m : Messages)
      if (m.Code == TEE_POSITION) out.push_back(m);
    return out;
  }

  void ExpectNoGraphicsErrors() {
    for (const std::string& line : Log.Lines())
      EXPECT_EQ(line.find("!!!ERROR!!!"), std::string::npos) << line;
  }

  TScriptedHeadroom Headroom;
  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  TPathModifiersList SavedModifiers = GETPATHMODIFIERSLIST();
  test::TempFolder Folder;
  test::TLogCapture Log;
  TRef<TThreadEventList> Client{new TThreadEventList};
  TRef<TTesEngine> Engine;
  std::vector<TMessage> Messages;
  int32_t OpenId = 0;
};

TEST_F(EngineOnMesa, PausedSeeksShowTheSlideOrTheDissolveOfTheirTime) {
  Open("stop", true);
  ASSERT_TRUE(Until([this] {
    for (const TMessage& m : Messages)
      if (m.Code == TEE_FIRSTDRAW) return true;
    return false;
  }));
  // Halfway through the dissolve the incoming slide is drawn at alpha 127 over the outgoing one.
  const TFColor red{.R = 255}, green{.G = 255}, blue{.B = 255};
  const TFColor half{.G = 127, .R = 128};
  const struct {
    int32_t Time;
    TFColor Expected;
  } cases[] = {{500, red}, {1250, half}, {1750, green}, {2500, blue}, {100, red}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Time);
    const TFColor got = FrameAt(c.Time, c.Expected);
    EXPECT_TRUE(Near(got, c.Expected))
        << int(got.R) << "," << int(got.G) << "," << int(got.B);
  }
  Engine.Reset();
  ExpectNoGraphicsErrors();
}

// A show that opens another one opens it on the engine's thread, which goes on drawing with the
// context it has: the second show's slides are drawn as the first one's were.
TEST_F(EngineOnMesa, AShowOpenedOnTheEngineThreadIsDrawnThere) {
  Open("stop", true);
  ASSERT_TRUE(Until([this] { return !Of(TEE_FIRSTDRAW).empty(); }));
  const TFColor red{.R = 255}, green{.G = 255}, blue{.B = 255};
  ASSERT_TRUE(Near(FrameAt(500, red), red));

  // The same slides, the other way round.
  std::string project = Project("stop");
  const size_t first = project.find("red.bmp"), last = project.rfind("blue.bmp");
  project.replace(last, 8, "red.bmp");
  project.replace(first, 7, "blue.bmp");
  test::ContainerWriter writer;
  writer.Add("Project.tes", project)
      .Add("red.bmp", SolidBmp(0xFF0000))
      .Add("green.bmp", SolidBmp(0x00FF00))
      .Add("blue.bmp", SolidBmp(0x0000FF));
  const std::string path = Folder.Path() + "/Reversed.app";
  writer.WriteFile(path);
  std::u16string error;
  TRef<TTesShowLocator> show(GETEXESHOW(test::U16(path), error));
  ASSERT_TRUE(show && show->Ini);
  auto* open = new TOpenParams;
  open->OpenId = ++OpenId;
  open->Accessor = show->Accessor->DUPLICATE();
  open->Ini = std::exchange(show->Ini, nullptr);
  open->Paused = true;
  Engine->GETEVENTLIST()->POST(TEE_OPEN, open);

  const struct {
    int32_t Time;
    TFColor Expected;
  } cases[] = {{500, blue}, {1750, green}, {2500, red}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Time);
    const TFColor got = FrameAt(c.Time, c.Expected);
    EXPECT_TRUE(Near(got, c.Expected)) << int(got.R) << "," << int(got.G) << "," << int(got.B);
  }
  Engine.Reset();
  ExpectNoGraphicsErrors();
}

// The engine's thread draws with the context the device was made with, which the thread that
// opened the show gives back, instead of making one of its own before its first frame.
TEST_F(EngineOnMesa, TheEngineDrawsWithTheContextTheDeviceWasMadeWith) {
  Open("stop", true);
  auto* renderer = dynamic_cast<TOpenGLRenderer*>(
      Engine->GETDRAWCONTROLLER()->DRAWER()->SCREEN()->RENDERER());
  ASSERT_NE(renderer, nullptr);
  auto* context = dynamic_cast<TCarbonGLContext*>(renderer->GETCONTEXT());
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->THREADCONTEXT(), nullptr) << "the opening thread kept its context";
  ASSERT_TRUE(Until([this] { return !Of(TEE_FIRSTDRAW).empty(); }));
  EXPECT_EQ(context->DRAWINGCONTEXT(), context->FIRSTCONTEXT());
  Engine.Reset();
  ExpectNoGraphicsErrors();
}

TEST_F(EngineOnMesa, PlaysThroughInRealTimeAndReportsTheEndOnce) {
  Open("stop", false);
  ASSERT_TRUE(Until([this] {
    for (const TMessage& m : Reports())
      if (m.Values[3]) return true;
    return false;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Client->PROCESSEVENTS();
  std::vector<int32_t> positions;
  std::vector<std::vector<int32_t>> ends;
  for (const TMessage& m : Reports()) {
    if (m.Values[3])
      ends.push_back(m.Values);
    else
      positions.push_back(m.Values[1]);
  }
  EXPECT_EQ(ends, (std::vector<std::vector<int32_t>>{{0, 3000, 3000, 1}}));
  ASSERT_GT(positions.size(), 10u);
  // More than 20 ms apart as show times; whole ms toward zero may bring that to 20.
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i] - positions[i - 1], 20);
  EXPECT_LE(positions.back(), 3000);
  // The engine and loader threads gave their drawing contexts back: only this thread's is left.
  Engine->STOP();
  auto* renderer = dynamic_cast<TOpenGLRenderer*>(
      Engine->GETDRAWCONTROLLER()->DRAWER()->SCREEN()->RENDERER());
  ASSERT_NE(renderer, nullptr);
  auto* context = dynamic_cast<TCarbonGLContext*>(renderer->GETCONTEXT());
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->ENTRYCOUNT(), 1);
  Engine.Reset();
  ExpectNoGraphicsErrors();
}

TEST_F(EngineOnMesa, ARepeatingShowPlaysOnPastItsDuration) {
  Open("repeat", false);
  ASSERT_TRUE(Until([this] {
    const std::vector<TMessage> reports = Reports();
    return !reports.empty() && reports.back().Values[1] > 3300;
  }));
  for (const TMessage& m : Reports()) EXPECT_EQ(m.Values[3], 0);
  Engine.Reset();
  ExpectNoGraphicsErrors();
}

// A driver without memory to spare skips frames. Once it has drawn none for the screen's limit,
// the show ends with its message instead of playing on unseen to its end; skipped for less, the
// frames are drawn again once there is room and the show plays on.
TEST_F(EngineOnMesa, FramesSkippedForWantOfMemoryEndTheShowOnlyPastTheLimit) {
  constexpr double kLimit = T3DScreen::kSkippedFramesLimitMs;
  constexpr double kForEver = 1e12;
  Headroom.RefuseFrames(kForEver, 0);
  Open("repeat", false);
  // Refused in the dissolve into the second slide, whose frames change pass by pass.
  const auto inTheDissolve = [this] {
    return Until([this] {
      const std::vector<TMessage> reports = Reports();
      const int32_t t = reports.empty() ? 0 : reports.back().Values[1] % 3000;
      return t > 1050 && t < 1350;
    });
  };
  ASSERT_TRUE(inTheDissolve());
  Headroom.RefuseFrames(MONOTONICMS(), kLimit / 2);
  // A second later, and round to the next dissolve: the show played on.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_TRUE(inTheDissolve());
  EXPECT_TRUE(LogHas("no memory to spare, frames are skipped"));
  EXPECT_TRUE(LogHas("memory again, frames are drawn"));
  EXPECT_TRUE(Of(TEE_FAILURE).empty());

  // No room from now on: the show ends once the limit is past, within a few passes.
  const double refused = MONOTONICMS();
  Headroom.RefuseFrames(refused, kForEver);
  ASSERT_TRUE(Until([this] { return !Of(TEE_FAILURE).empty(); }));
  const std::vector<TMessage> failures = Of(TEE_FAILURE);
  EXPECT_GE(failures[0].At - TScriptedHeadroom::FIRSTREFUSED(), kLimit);
  EXPECT_LT(failures[0].At - refused, kLimit + 1000);
  EXPECT_EQ(failures[0].Text, PLAYBACKSTOPPEDERROR);
  // Told once.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Client->PROCESSEVENTS();
  EXPECT_EQ(Of(TEE_FAILURE).size(), 1u);
  Engine.Reset();
}

// A show whose every frame was skipped was never seen: it did not start, though its clock ran.
TEST_F(EngineOnMesa, AShowThatNeverDrewAFrameEndsAsOneThatCouldNotStart) {
  Headroom.RefuseFrames(MONOTONICMS(), 1e12);
  Open("repeat", false);
  ASSERT_TRUE(Until([this] { return !Of(TEE_FAILURE).empty(); }));
  EXPECT_EQ(Of(TEE_FAILURE)[0].Text, PLAYBACKSTARTERROR);
  Engine.Reset();
}

TEST_F(EngineOnMesa, FlipSwapAndCustomFramesShowEachSlideWhereItsGeometryPutsIt) {
  Open(TransitionProject(), "Transitions", true);
  ASSERT_TRUE(Until([this] {
    for (const TMessage& m : Messages)
      if (m.Code == TEE_FIRSTDRAW) return true;
    return false;
  }));
  const TFColor red{.R = 255}, blue{.B = 255}, black{}, green{.G = 200};
  struct Probe {
    TPoint At;
    TFColor Colour;
  };
  // Every probe of a frame, the frame once the engine shows them all or after the time limit: the
  // frame before the seek may already match some of them.
  auto frameAt = [this](int32_t position, std::initializer_list<Probe> probes) {
    return SnapshotAt(position, [probes](TImage* image) {
      for (const Probe& p : probes)
        if (!Near(Pixel(image, p.At.X, p.At.Y), p.Colour, 8)) return false;
      return true;
    });
  };
  auto check = [](const char* name, TImage* frame, std::initializer_list<Probe> probes) {
    for (const Probe& p : probes) {
      const TFColor got = Pixel(frame, p.At.X, p.At.Y);
      EXPECT_TRUE(Near(got, p.Colour, 8)) << name << " at " << p.At.X << "," << p.At.Y << ": "
                                          << int(got.R) << "," << int(got.G) << "," << int(got.B);
    }
  };

  // The flip a quarter in: the outgoing slide narrowed by cos(pi/4) about the middle and shaded,
  // black beside it.
  const uint8_t shade = TOverturnEffect::SHADE(std::numbers::pi / 4);
  const TFColor shaded{.R = shade};
  const int32_t half = static_cast<int32_t>(kWidth / 2 * std::cos(std::numbers::pi / 4));
  const std::initializer_list<Probe> flip = {{{kWidth / 2, kHeight / 2}, shaded},
                                             {{kWidth / 2 - half + 4, kHeight / 2}, shaded},
                                             {{kWidth / 2 + half - 4, 5}, shaded},
                                             {{kWidth / 2 - half - 4, kHeight / 2}, black},
                                             {{kWidth / 2 + half + 4, kHeight - 5}, black}};
  check("flip", frameAt(2250, flip).get(), flip);

  // The swap past its half: the outgoing slide moved right and the incoming one left, each by
  // sin(pi t) of half the width, the incoming one in front where they overlap.
  const double t = mvDrawFilter2::SMOOTH(0.6);
  const int32_t shift = static_cast<int32_t>(std::sin(std::numbers::pi * t) * kWidth / 2);
  const std::initializer_list<Probe> swap = {{{3, kHeight / 2}, blue},
                                             {{kWidth / 2, kHeight / 2}, blue},
                                             {{kWidth - shift - 4, kHeight / 2}, blue},
                                             {{kWidth - shift + 4, kHeight / 2}, red},
                                             {{kWidth - 3, kHeight / 2}, red}};
  check("swap", frameAt(6600, swap).get(), swap);

  // The custom transition at its half: the outgoing slide in the effect slide's left picture, the
  // incoming one in the right picture halfway down, the effect slide's own green around them.
  const std::initializer_list<Probe> custom = {{{kWidth / 4, kHeight / 2}, red},
                                               {{kWidth * 3 / 4, kHeight / 2}, blue},
                                               {{kWidth * 3 / 4, 10}, green},
                                               {{kWidth / 4, kHeight - 10}, green}};
  check("custom", frameAt(10500, custom).get(), custom);
  Engine.Reset();
  ExpectNoGraphicsErrors();
}

}  // namespace
}  // namespace sp
