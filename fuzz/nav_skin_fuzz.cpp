// A navigation skin from arbitrary text, read as the show's skin file beside a few small pictures
// (every other name resolves to the accessor's placeholder), built into a placed panel with a
// button list, screen rectangle and scale chosen by the input's first bytes, then fed mouse
// events at arbitrary points (the leave point included), time updates (negative and beyond the
// total) and volumes while the answer to "is the show playing" changes. Skins with [Common]
// "VideoStyle" get the video-style bar.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "FuzzSetup.h"
#include "ImageCacheFixtures.h"
#include "SlideFixtures.h"
#include "ui/navigation/NavBar2.h"
#include "ui/navigation/TesNavigationPanel3.h"
#include "ui/navigation/VideoNavBar.h"
#include "ui/overlay/TESTEXTTYPES.h"

using namespace sp;

// Aborting makes a failed check a crash that the fuzzer records with its input, and unlike assert
// it stays active when NDEBUG is defined.
#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

// With a bar present, 15 control bytes are spent before the event loop and the other 17 last
// through step 11; later steps read zeros.
constexpr size_t kControls = 32;
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct TShowFiles {
  TShowFiles() {
    Source->Files = {{u"skins/a.bmp", test::SolidBmp(8, 8, FCOLOR(200, 10, 10))},
                     {u"skins/b.bmp", test::SolidBmp(3, 5, FCOLOR(10, 200, 10))},
                     {u"skins/Wide.bmp", test::SolidBmp(64, 2, FCOLOR(10, 10, 200))},
                     {u"skins/tall.bmp", test::SolidBmp(1, 300, FCOLOR(90, 90, 9))},
                     {u"skins/sheet.bmp", test::SolidBmp(700, 30, FCOLOR(9, 90, 90))}};
  }
  // Source must stay declared before Accessor, whose initializer takes the pointer. The
  // constructor body fills the file table after both members exist.
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
};

// Created by the first call and never deleted, so the accessor outlives each panel that holds a
// raw pointer to it.
TShowFiles& Files() {
  static TShowFiles* files = new TShowFiles;
  return *files;
}

// Reads the control bytes; past their end, zeros.
struct TControls {
  std::span<const uint8_t> Bytes;
  size_t At = 0;
  uint8_t Next() { return At < Bytes.size() ? Bytes[At++] : 0; }
  template <class T, size_t N>
  T Pick(const T (&table)[N]) {
    // The modulo keeps the index inside the table, and a zero byte, or exhausted input, takes the
    // first entry.
    return table[Next() % N];
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static local is initialized once per process, so the comma chain runs in order on the first
  // input and is skipped afterwards.
  static const bool started =
      (fuzz::InitializePresentationOnce(), NavBar2::InitUnit(), VideoNavBar::InitUnit(), true);
  (void)started;
  TShowFiles& files = Files();
  // A 40-byte input gives 32 control bytes and 8 bytes of skin text; 32 bytes or fewer leave the
  // skin empty.
  const size_t controlSize = size < kControls ? size : kControls;
  TControls c{std::span(data, controlSize)};
  files.Source->Files[u"skins/nav.ini"] =
      std::string(reinterpret_cast<const char*>(data) + controlSize, size - controlSize);

  static const std::u16string kNames[] = {u"home",  u"Backward", u"FORWARD", u"pause",
                                          u"print", u"help",     u"exit",    u"jump"};
  std::vector<std::u16string> buttons;
  const uint8_t mask = c.Next(), rotate = c.Next();
  // Each set bit adds one name, shifted by rotate: mask 0x05 with rotate 2 gives FORWARD (0+2) and
  // print (2+2).
  for (int32_t i = 0; i < 8; ++i)
    if (mask & (1 << i)) buttons.push_back(kNames[(i + rotate) % 8]);
  // This is the name bit 0 stands for, so the list holds a duplicate when that bit is also set.
  if (c.Next() & 1) buttons.push_back(kNames[rotate % 8]);

  static const int32_t kSides[] = {0, 1, 17, 320, 1080, 1920, 70000, kMax / 2, kMax, -50};
  static const int32_t kOrigins[] = {0, 0, 13, -400, kMax - 10, kMin};
  const int32_t left = c.Pick(kOrigins), top = c.Pick(kOrigins);
  const int32_t width = c.Pick(kSides), height = c.Pick(kSides);
  // The sums are made in 64 bits because kMax - 10 plus 320 would overflow int32_t before it could
  // be clamped. A side of -50 puts right before left.
  const TRect screen{left, top, SATURATE32(int64_t(left) + width),
                     SATURATE32(int64_t(top) + height)};
  static const float kScales[] = {0,   0.5f,   10,     25,     100,
                                  1e6f, -10, 3e38f, std::nanf(""), 1e-30f};
  const float scale = c.Pick(kScales);
  const uint8_t flags = c.Next();
  static const float kMargins[] = {0, 10, 50, 100, -300, 1e30f};
  TFloatPoint position, anchor;
  ALIGNOFFSETTOPOSITION(static_cast<TTEXTCOMMENTALIGN>(c.Next() % 10), c.Pick(kMargins), position,
                        anchor);
  // The cast to 16 bits brings in negative hues: 0xFF9C becomes -100.
  const int32_t hue = int16_t(c.Next() << 8 | c.Next());

  bool playing = true;
  int32_t draws = 0;
  TRef<TNavPanel> panel(new TNavPanel);
  panel->Buttons = buttons;
  panel->Hue = hue;
  panel->ShowBackground = (flags & 2) != 0;
  panel->Accessor = files.Accessor.get();
  // The callbacks capture playing and draws by reference; both are declared before the panel and
  // so outlive it.
  panel->IsPlaying = [&playing] { return playing; };
  panel->OnPositionChange = [](double) {};
  panel->OnVolumeChange = [](double) {};
  // An index of -1 is replaced by the running draw count, as a drawer handing out a slot would do;
  // other values are kept. Both copies of the lambda share the one counter.
  auto draw = [&draws](TImage* image, const TBitmapExtParams&, int32_t& index, const TRect&) {
    CHECK(image != nullptr);
    if (index == -1) index = draws;
    ++draws;
  };
  panel->DrawBar = draw;
  panel->DrawExit = draw;
  panel->SETSCREENRECT(scale, position, anchor, screen);
  panel->INITNAVBAR(u"skins/nav.ini", 60000, 0.5, (flags & 1) != 0, (flags & 4) != 0);

  // A skin that yields no bar or no bitmap is acceptable; a bitmap that does exist must be
  // non-empty and within the size limit.
  auto checkBar = [&] {
    TCustomNavBar* bar = panel->Bar();
    if (!bar || !bar->Bitmap) return;
    CHECK(bar->Bitmap->Width > 0 && bar->Bitmap->Width <= NavBar2::MAXBARSIDE);
    CHECK(bar->Bitmap->Height > 0 && bar->Bitmap->Height <= NavBar2::MAXBARSIDE);
    if (bar->ExitBitmap) CHECK(bar->ExitBitmap->Width <= VideoNavBar::MAXBARSIDE);
  };
  checkBar();

  // Points inside and around the bar, arbitrary ones, and the leave point.
  const TRect r = panel->BarRect();
  // The rectangle is read once, before the events. Its edges may be near the int32_t limits, so
  // the middle and the last column are computed in 64 bits.
  const int32_t xs[] = {r.Left, SATURATE32((int64_t(r.Left) + r.Right) / 2),
                        SATURATE32(int64_t(r.Right) - 1),
                        r.Right, 0, kMax, kMin, int32_t(c.Next()) * 7};
  const int32_t ys[] = {r.Top, SATURATE32((int64_t(r.Top) + r.Bottom) / 2),
                        SATURATE32(int64_t(r.Bottom) - 1),
                        r.Bottom, 0, kMax, kMin, int32_t(c.Next()) * 5};
  for (int32_t step = 0; step < 24; ++step) {
    const uint8_t b = c.Next();
    const int32_t x = step == 23 ? kMax : xs[b % 8];
    // Bits 3 to 5 choose the row and bit 5 also toggles playing below, so rows 4 to 7 come with a
    // toggle and rows 0 to 3 without. The last step is a button release at the leave point
    // whatever the byte.
    const int32_t y = step == 23 ? kMax : ys[(b >> 3) % 8];
    const int32_t button = (b & 0x40) ? 2 : 1;
    const uint32_t shift = (b & 0x80) ? 0x10 : 0;
    TTesActionInfo action;
    switch (step % 3) {
      case 0:
        panel->MOUSEMOVE1(nullptr, shift, x, y, action);
        break;
      case 1:
        panel->MOUSEDOWN1(nullptr, button, shift, x, y, action);
        break;
      default:
        panel->MOUSEUP1(nullptr, button, shift, x, y, action);
    }
    CHECK(action.Action <= 7 || action.Action == NAVPANELTAKENACTION);
    // The toggle comes between the event and the timer, so ONTIMER can meet a different answer
    // than the mouse handler did.
    if (b & 0x20) playing = !playing;
    static const double kTimes[] = {0, 40, 59999, 60000, 60001, 250000, -1, -1e300, 1e300,
                                    std::nan("")};
    // The table brackets the total of 60000 given to INITNAVBAR. Steps that don't pick from it
    // advance by 40 each, so step 5 passes 200.
    panel->ONTIMER(step % 4 == 0 ? c.Pick(kTimes) : step * 40.0);
    if (step % 5 == 4 && panel->Bar()) {
      static const double kVolumes[] = {0, 0.25, 1, -3, 7, std::nan("")};
      panel->Bar()->SETVOLUME(c.Pick(kVolumes));
    }
    checkBar();
  }
  return 0;
}
