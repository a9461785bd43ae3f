#include "presentation/filters/mvTesObjectFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "CaptureStdout.h"
#include "IniFixture.h"
#include "base/core/MVLOCAL.h"
#include "base/math/WPMATH.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/colour/TES_HSL_RGBUNIT.h"

namespace sp {
namespace {

// Colours that reach both ends of every channel, greys, and mixed ones; alpha is never 255.
const TFColorA samples[] = {
    FCOLORA(0, 0, 0, 0),       FCOLORA(255, 255, 255, 77), FCOLORA(128, 128, 128, 0),
    FCOLORA(127, 127, 127, 1), FCOLORA(200, 40, 40, 2),    FCOLORA(10, 100, 250, 3),
    FCOLORA(1, 2, 3, 4),       FCOLORA(254, 127, 64, 5),   FCOLORA(30, 220, 90, 6),
    FCOLORA(50, 51, 49, 7),
};
constexpr int32_t sampleCount = std::size(samples);

// One channel through a per-channel formula, in blue, green, red order.
using TChannelFormula = std::function<int32_t(int32_t c)>;
TFColorA PerChannel(TFColorA p, const TChannelFormula& f) {
  return {uint8_t(f(p.B)), uint8_t(f(p.G)), uint8_t(f(p.R)), 255};
}

int32_t TruncClamp(TExtended v) {
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : int32_t(v);
}

class Filters : public ::testing::Test {
 protected:
  // A filter from one block of the text "object NAME: Filter" ... "end".
  TRef<TObjectFilter> Make(const std::string& name, const std::string& keys = "") {
    TRef<TIniFile> ini =
        test::LoadIni("[Frame]\r\nobject " + name + ": Filter\r\n" + keys + "end\r\n");
    Docs.push_back(ini);
    return GETOBJECTFILTER(Block(ini.get()));
  }
  static TIniList* Block(TIniFile* ini) { return ini->FINDSECTION(u"Frame")->FINDFIRSTOBJECT(); }
  TIniList* LastBlock() { return Block(Docs.back().get()); }

  // The samples in one row, transformed by the chain.
  std::vector<TFColorA> Apply(TObjectFilter* chain) {
    TRef<TSysBitmap> bitmap(ALLOCSYSBITMAP(sampleCount, 1, PF_BGRA8));
    for (int32_t x = 0; x < sampleCount; ++x) test::SetPixelA(bitmap.get(), x, 0, samples[x]);
    chain->TRANSFORM(bitmap.get(), sampleCount, 1);
    std::vector<TFColorA> out;
    for (int32_t x = 0; x < sampleCount; ++x) out.push_back(test::PixelA(bitmap.get(), x, 0));
    return out;
  }

  void ExpectPixels(TObjectFilter* chain, const std::function<TFColorA(TFColorA)>& expected,
                    const std::string& what) {
    const std::vector<TFColorA> out = Apply(chain);
    for (int32_t i = 0; i < sampleCount; ++i) {
      const TFColorA e = expected(samples[i]);
      EXPECT_EQ(out[i], e) << what << " sample " << i << ": got " << int(out[i].R) << ","
                           << int(out[i].G) << "," << int(out[i].B) << " expected " << int(e.R)
                           << "," << int(e.G) << "," << int(e.B);
    }
  }
  std::vector<TRef<TIniFile>> Docs;
};

// Channel values the tables below map, from both ends and around mid grey.
constexpr int32_t kLevelsIn[] = {0, 1, 30, 64, 100, 127, 128, 200, 254, 255};
constexpr size_t kLevelsCount = std::size(kLevelsIn);
using TLevelsOut = std::array<int32_t, kLevelsCount>;

// One row whose pixels carry the values in blue, green and red each in another order, so that every
// channel is checked on its own: each must come out as `expected` says for its value.
void ExpectChannelMap(TObjectFilter* filter, const TLevelsOut& expected, const std::string& what) {
  constexpr size_t n = kLevelsCount;
  auto at = [](size_t i, size_t shift) { return (i + shift) % n; };
  TRef<TSysBitmap> bitmap(ALLOCSYSBITMAP(int32_t(n), 1, PF_BGRA8));
  for (size_t i = 0; i < n; ++i)
    test::SetPixelA(bitmap.get(), int32_t(i), 0,
                    {uint8_t(kLevelsIn[i]), uint8_t(kLevelsIn[at(i, 3)]),
                     uint8_t(kLevelsIn[at(i, 7)]), uint8_t(i)});
  filter->TRANSFORM(bitmap.get(), int32_t(n), 1);
  for (size_t i = 0; i < n; ++i) {
    const TFColorA out = test::PixelA(bitmap.get(), int32_t(i), 0);
    const TFColorA want{uint8_t(expected[i]), uint8_t(expected[at(i, 3)]),
                        uint8_t(expected[at(i, 7)]), 255};
    EXPECT_EQ(out, want) << what << " pixel " << i << ": got " << int(out.B) << "," << int(out.G)
                         << "," << int(out.R) << " expected " << int(want.B) << "," << int(want.G)
                         << "," << int(want.R);
  }
}

// A filter's keys and what it must make of each value in kLevelsIn.
struct TChannelMapCase {
  const char* Keys;
  TLevelsOut Out;
};

TEST_F(Filters, LevelsMapEachChannel) {
  // v = (c - Min, within 0..255) / (Max - Min), or times 1 when they are equal; out = v raised to
  // the gamma (100 - Med) / (100 + Med), 10 at Med -100, kept within 0.1..10; times 255,
  // truncated. Parameters beyond their ranges are clamped first.
  const TChannelMapCase cases[] = {
      {"", {0, 1, 30, 64, 100, 127, 128, 200, 254, 255}},  // the identity
      {"Min=0\r\nMed=0\r\nMax=255\r\n", {0, 1, 30, 64, 100, 127, 128, 200, 254, 255}},
      // Gamma 10: (200/255)^10 × 255 = 22.4, (254/255)^10 × 255 = 245.2.
      {"Med=-100\r\n", {0, 0, 0, 0, 0, 0, 0, 22, 245, 255}},
      // Gamma 0, kept at 0.1: (1/255)^0.1 × 255 = 146.5, (30/255)^0.1 × 255 = 205.9.
      {"Med=100\r\n", {0, 146, 205, 222, 232, 237, 238, 248, 254, 255}},
      // Gamma 1/3: (64/255)^(1/3) × 255 = 160.8.
      {"Med=50\r\n", {0, 40, 124, 160, 186, 202, 202, 235, 254, 255}},
      // Gamma 60/140 over 190 steps: ((100 - 30)/190)^(3/7) × 255 = 166.2.
      {"Min=30\r\nMed=40\r\nMax=220\r\n", {0, 0, 0, 121, 166, 191, 192, 243, 255, 255}},
      // Min equal to Max: a threshold above it.
      {"Min=50\r\nMax=50\r\n", {0, 0, 0, 255, 255, 255, 255, 255, 255, 255}},
      {"Min=100\r\nMed=50\r\nMax=101\r\n", {0, 0, 0, 0, 0, 255, 255, 255, 255, 255}},
      // Max below Min: every value 0.
      {"Min=200\r\nMed=30\r\nMax=100\r\n", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Clamped to Min 0, Med -100, Max 255.
      {"Min=-20\r\nMed=-300\r\nMax=900\r\n", {0, 0, 0, 0, 0, 0, 0, 22, 245, 255}},
  };
  for (const TChannelMapCase& c : cases)
    ExpectChannelMap(Make("Levels", c.Keys).get(), c.Out, c.Keys);
}

TEST_F(Filters, BrightnessAndContrastScaleAroundMidGrey) {
  // out = c × k + ((1 - k) × 0.5 + k × Bright / 255) × 255, truncated, with k the cotangent of
  // (100 - Contrast) × π / 400 within 0..10000. Parameters are clamped to -100..100 first.
  const TChannelMapCase cases[] = {
      {"", {0, 1, 30, 64, 100, 127, 128, 200, 254, 255}},  // the identity
      {"Bright=0\r\nContrast=0\r\n", {0, 1, 30, 64, 100, 127, 128, 200, 254, 255}},
      // Contrast 0 is k = 1: a shift only.
      {"bright=50\r\n", {50, 51, 80, 114, 150, 177, 178, 250, 255, 255}},
      {"Bright=-100\r\n", {0, 0, 0, 0, 0, 27, 28, 100, 154, 155}},
      {"Bright=500\r\n", {100, 101, 130, 164, 200, 227, 228, 255, 255, 255}},
      {"Bright=-500\r\n", {0, 0, 0, 0, 0, 27, 28, 100, 154, 155}},
      // Contrast -100 is k = 0: mid grey 127.5, truncated, whatever the brightness.
      {"Contrast=-100\r\n", {127, 127, 127, 127, 127, 127, 127, 127, 127, 127}},
      {"Contrast=-100\r\nBright=80\r\n", {127, 127, 127, 127, 127, 127, 127, 127, 127, 127}},
      {"Bright=500\r\nContrast=-500\r\n", {127, 127, 127, 127, 127, 127, 127, 127, 127, 127}},
      // Contrast 100 is k = 10000: a threshold at mid grey, moved by the brightness.
      {"contrast=100\r\n", {0, 0, 0, 0, 0, 0, 255, 255, 255, 255}},
      {"Bright=100\r\nContrast=100\r\n", {0, 0, 255, 255, 255, 255, 255, 255, 255, 255}},
      // k = cot(0.175π) = 1.63185, offset -47.92: 64 × k - 47.92 = 56.5.
      {"Bright=20\r\nContrast=30\r\n", {0, 0, 1, 56, 115, 159, 160, 255, 255, 255}},
      // k = cot(0.4π) = 0.32492, offset 73.08: 200 × k + 73.08 = 138.1.
      {"Bright=-40\r\nContrast=-60\r\n", {73, 73, 82, 93, 105, 114, 114, 138, 155, 155}},
      // k = cot(0.375π) = √2 - 1, offset 87.11: 255 × k + 87.11 = 192.7.
      {"Bright=30\r\nContrast=-50\r\n", {87, 87, 99, 113, 128, 139, 140, 169, 192, 192}},
  };
  for (const TChannelMapCase& c : cases)
    ExpectChannelMap(Make("BrightContrast", c.Keys).get(), c.Out, c.Keys);
}

TEST_F(Filters, InvertTurnsEveryChannel) {
  ExpectPixels(
      Make("Invert").get(),
      [](TFColorA p) { return PerChannel(p, [](int32_t c) { return 255 - c; }); }, "invert");
}

TEST_F(Filters, HslShiftsAndWrapsTheHue) {
  struct Case {
    int32_t hue, saturation, lightness;
  };
  const Case cases[] = {{180, 0, 0}, {-180, 0, 0},  {45, 0, 0},       {-90, 20, -20}, {0, -100, 0},
                        {0, 0, 100}, {170, 50, 10}, {400, 300, -300}, {0, 0, 0}};
  for (const Case& c : cases) {
    const std::string keys = "Hue=" + std::to_string(c.hue) +
                             "\r\nSaturation=" + std::to_string(c.saturation) +
                             "\r\nLightness=" + std::to_string(c.lightness) + "\r\n";
    TRef<TObjectFilter> f = Make("HSL", keys);
    const int32_t dh = int32_t(std::nearbyint(std::clamp(c.hue, -180, 180) / 360.0 * 256));
    const int32_t ds = int32_t(std::nearbyint(std::clamp(c.saturation, -100, 100) * 2.56));
    const int32_t dl = int32_t(std::nearbyint(std::clamp(c.lightness, -100, 100) * 2.56));
    ExpectPixels(
        f.get(),
        [&](TFColorA p) {
          int32_t h = p.R, s = p.G, l = p.B;
          RGBTOHSLINT(h, s, l);
          h += dh;
          h = h > 255 ? h - 256 : h < 0 ? h + 256 : h;
          s = std::clamp(s + ds, 0, 255);
          l = std::clamp(l + dl, 0, 255);
          HSLTORGBINT(h, s, l);
          return FCOLORA(uint8_t(h), uint8_t(s), uint8_t(l), 255);
        },
        keys);
  }
  // A half turn by hand: pure red (hue 0) becomes cyan (hue 128).
  TRef<TObjectFilter> half = Make("HSL", "Hue=180\r\n");
  TRef<TSysBitmap> bitmap(ALLOCSYSBITMAP(1, 1, PF_BGRA8));
  test::SetPixelA(bitmap.get(), 0, 0, FCOLORA(255, 0, 0, 9));
  half->TRANSFORM(bitmap.get(), 1, 1);
  const TFColorA cyan = test::PixelA(bitmap.get(), 0, 0);
  EXPECT_LE(cyan.R, 2);
  EXPECT_GE(cyan.G, 250);
  EXPECT_GE(cyan.B, 250);
  EXPECT_EQ(cyan.A, 255);
}

TEST_F(Filters, ColourisationsBlendTowardsTheirTargets) {
  struct Case {
    const char* name;
    const char* color;
    int32_t amount;
    int32_t r, g, b;  // the colour as it reads
  };
  const Case cases[] = {
      {"Colorization", "#808080", 100, 128, 128, 128},
      {"Colorization", "155,130,99", 60, 155, 130, 99},
      {"Colorization", "#FF8000", 0, 255, 128, 0},
      {"Colorization", "", 33, 128, 128, 128},
      {"Colorisation2", "#6B7E92", 100, 0x6B, 0x7E, 0x92},
      {"Colorisation2", "255,255,255", 50, 255, 255, 255},
      {"Colorisation3", "#808080", 100, 128, 128, 128},
      {"Colorisation3", "200,10,255", 75, 200, 10, 255},
      {"Colorisation3", "255,255,255", 250, 255, 255, 255},
  };
  for (const Case& c : cases) {
    const std::string keys =
        std::string("Color=") + c.color + "\r\nAmount=" + std::to_string(c.amount) + "\r\n";
    TRef<TObjectFilter> f = Make(c.name, keys);
    const int32_t a = int32_t(std::nearbyint(256.0 * std::clamp(c.amount, 0, 100) / 100));
    const std::string kind = c.name;
    ExpectPixels(
        f.get(),
        [&](TFColorA p) {
          const int32_t y = (13933 * p.R + 46871 * p.G + 7471 * p.B) / 65536;
          auto channel = [&](int32_t ch, int32_t k) {
            int32_t t = kind == "Colorization"    ? k * y / 128
                        : kind == "Colorisation2" ? (ch * k) >> 8
                                                  : std::min(255, (ch * k) >> 7);
            return uint8_t(std::min(255, ch + (t - ch) * a / 256));
          };
          return FCOLORA(channel(p.R, c.r), channel(p.G, c.g), channel(p.B, c.b), 255);
        },
        kind + " " + keys);
  }
  // By hand: no amount changes nothing but alpha; a grey colour at full amount gives the grey.
  ExpectPixels(
      Make("Colorization", "Amount=0\r\nColor=#FF0000\r\n").get(),
      [](TFColorA p) { return FCOLORA(p.R, p.G, p.B, 255); }, "amount 0");
  ExpectPixels(
      Make("Colorization", "Color=#808080\r\n").get(),
      [](TFColorA p) {
        // The weights add up to more than 65536: white's grey is clamped.
        const uint8_t y = uint8_t(std::min(255, (13933 * p.R + 46871 * p.G + 7471 * p.B) / 65536));
        return FCOLORA(y, y, y, 255);
      },
      "grey");
}

// Counts its initialisations; reads "k" and "d" like the linear generator.
class TCountingLinear : public TLinearGenerator {
 public:
  bool INIT() override {
    ++Inits;
    return TLinearGenerator::INIT();
  }
  int Inits = 0;
};

TEST_F(Filters, TheLinearFilterCopiesItsFirstRowDownwards) {
  TRef<TIniFile> ini = test::LoadIni("[Frame]\r\nobject Lin: Filter\r\nk=0.5\r\nd=0.1\r\nend\r\n");
  TRef<TCountingLinear> f(new TCountingLinear());
  ASSERT_TRUE(f->UPDATESRC(Block(ini.get())));
  TRef<TSysBitmap> bitmap(ALLOCSYSBITMAP(4, 3, PF_BGRA8));
  test::FillPattern(bitmap.get());
  const std::vector<uint8_t> before = test::RowBytes(bitmap.get(), 0);
  f->TRANSFORM(bitmap.get(), 3, 1);
  std::vector<uint8_t> expected = before;
  for (size_t i = 0; i < 12; ++i)
    expected[i] = i % 4 == 3 ? 255 : uint8_t(TruncClamp(before[i] * 0.5L + 25.5L));
  EXPECT_EQ(test::RowBytes(bitmap.get(), 0), expected);  // the fourth pixel lies beyond the width
  EXPECT_EQ(test::RowBytes(bitmap.get(), 1), expected);
  EXPECT_EQ(test::RowBytes(bitmap.get(), 2), expected);
}

TEST_F(Filters, TheRegistryFindsNamesInAnyLetterCase) {
  EXPECT_TRUE(dynamic_cast<TLevelsGenerator*>(Make("levels").get()));
  EXPECT_TRUE(dynamic_cast<THSLGenerator*>(Make("HSL").get()));
  EXPECT_TRUE(dynamic_cast<TBrightContrastGenerator*>(Make("BRIGHTCONTRAST").get()));
  EXPECT_TRUE(dynamic_cast<TDoubleColorMultiply*>(Make("colorisation3").get()));
  EXPECT_TRUE(dynamic_cast<TColorMultiply*>(Make("Colorisation2").get()));
  EXPECT_TRUE(dynamic_cast<TInvertColor*>(Make("invert").get()));
  EXPECT_FALSE(Make("Blur"));
  EXPECT_FALSE(GETOBJECTFILTER(nullptr));
  // Newest first.
  REGISTERFILTER(ALLOCFILTER<TInvertColor>, u"RegisteredTwice");
  REGISTERFILTER(ALLOCFILTER<TLevelsGenerator>, u"RegisteredTwice", u"Twice");
  TRef<TObjectFilter> twice = Make("registeredtwice");
  EXPECT_TRUE(dynamic_cast<TLevelsGenerator*>(twice.get()));
  EXPECT_EQ(twice->GETCAPTION(), u"Twice");
  // Captions are localised.
  TRANSLATE = [](const std::u16string& section, const std::u16string& key,
                 const std::u16string& text) {
    return section == u"Objects" && key == u"filter_Levels" ? std::u16string(u"Niveaux") : text;
  };
  EXPECT_EQ(Make("LEVELS")->GETCAPTION(), u"Niveaux");
  EXPECT_EQ(Make("Invert")->GETCAPTION(), u"Invert");
  TRANSLATE = nullptr;
}

TEST_F(Filters, ChainsRunOldestFirstAndSkipDisabledMembers) {
  TRef<TObjectFilter> invert = Make("Invert");
  TRef<TObjectFilter> brighter = Make("BrightContrast", "Bright=50\r\n");
  // The key frame binds each new filter to the chain so far: the head is the last block.
  TObjectFilter* chain = BINDTO(brighter.Detach(), invert.Detach());
  ExpectPixels(
      chain,
      [](TFColorA p) {
        return PerChannel(p, [](int32_t c) { return std::min(255, 255 - c + 50); });
      },
      "invert, then brighter");
  chain->Next->Disabled = true;
  ExpectPixels(
      chain,
      [](TFColorA p) { return PerChannel(p, [](int32_t c) { return std::min(255, c + 50); }); },
      "brighter only");
  chain->Next->Disabled = false;
  chain->Disabled = true;
  ExpectPixels(
      chain, [](TFColorA p) { return PerChannel(p, [](int32_t c) { return 255 - c; }); },
      "invert only");
  EXPECT_EQ(BINDTO(nullptr, chain), chain);
  FREEFILTERS(chain);
  EXPECT_EQ(chain, nullptr);
}

// A value filter answering a fixed value, as the modifiers compute theirs.
class TValueFilter : public TObjectFilter {
 public:
  explicit TValueFilter(double value) : Value(value) {}
  bool INIT() override { return true; }
  double EXECINT() override { return Value; }
  int32_t GETTYPEINT() override { return FILTERTYPE_VALUE; }
  double Value;
};

TEST_F(Filters, TheChainTypeIsItsLargestEnabledType) {
  TObjectFilter* chain = BINDTO(Make("Levels").Detach(), nullptr);
  EXPECT_EQ(chain->GETFILTERTYPE(), FILTERTYPE_CHANNEL);
  chain = BINDTO(Make("HSL").Detach(), chain);
  EXPECT_EQ(chain->GETFILTERTYPE(), FILTERTYPE_MIXING);
  // A disabled mixing filter reports the rest of its chain.
  chain->Disabled = true;
  EXPECT_EQ(chain->GETTYPEINT(), FILTERTYPE_CHANNEL);
  EXPECT_EQ(chain->GETFILTERTYPE(), FILTERTYPE_CHANNEL);
  chain->Disabled = false;

  // A value filter combined with a colour filter: reported, and the larger type wins.
  chain = BINDTO(new TValueFilter(1), chain);
  test::CaptureStdout out;
  EXPECT_EQ(chain->GETFILTERTYPE(), FILTERTYPE_MIXING);
  EXPECT_NE(out.Finish().find("&Error: Value filters can`t be combined"), std::string::npos);
  TObjectFilter* values = BINDTO(new TValueFilter(2), new TValueFilter(1));
  test::CaptureStdout quiet;
  EXPECT_EQ(values->GETFILTERTYPE(), FILTERTYPE_VALUE);
  EXPECT_EQ(quiet.Finish(), "");
  FREEFILTERS(chain);
  FREEFILTERS(values);
}

TEST_F(Filters, ValueChainsRunOldestFirst) {
  TObjectFilter* chain = BINDTO(new TValueFilter(2), new TValueFilter(1));
  double value = 0;
  chain->EXEC(value);
  EXPECT_EQ(value, 2);
  chain->Disabled = true;
  float single = 0;
  chain->EXECFLOAT(single);
  EXPECT_EQ(single, 1);
  chain->Next->Disabled = true;
  value = 7;
  chain->EXEC(value);
  EXPECT_EQ(value, 7);
  FREEFILTERS(chain);
}

TEST_F(Filters, ChainsInvertAndCut) {
  TValueFilter* a = new TValueFilter(1);
  TValueFilter* b = new TValueFilter(2);
  TValueFilter* c = new TValueFilter(3);
  TObjectFilter* chain = BINDTO(c, BINDTO(b, a));  // c → b → a
  chain = INVERTFILTERSLIST(chain);                // a → b → c
  EXPECT_EQ(chain, a);
  EXPECT_EQ(a->Next, b);
  EXPECT_EQ(b->Next, c);
  EXPECT_EQ(c->Next, nullptr);
  TObjectFilter* tail = CUTTAIL(chain);
  EXPECT_EQ(tail, b);
  EXPECT_EQ(a->Next, nullptr);
  TObjectFilter* none = nullptr;
  EXPECT_EQ(CUTTAIL(none), nullptr);
  EXPECT_EQ(INVERTFILTERSLIST(nullptr), nullptr);
  FREEFILTERS(chain);
  FREEFILTERS(tail);
}

TEST_F(Filters, ALongChainIsFreedWithoutRecursion) {
  TObjectFilter* chain = nullptr;
  for (int i = 0; i < 200000; ++i) chain = BINDTO(new TValueFilter(i), chain);
  EXPECT_EQ(chain->GETFILTERLISTREVISION(), u"");
  FREEFILTERS(chain);
}

TEST_F(Filters, UpdateSrcInitialisesAgainOnlyWhenTheRevisionChanges) {
  TRef<TIniFile> ini = test::LoadIni("[Frame]\r\nobject Lin: Filter\r\nk=2\r\n$rev=4\r\nend\r\n");
  TIniList* block = Block(ini.get());
  TRef<TCountingLinear> f(new TCountingLinear());
  ASSERT_TRUE(f->UPDATESRC(block));
  EXPECT_EQ(f->Caption, u"Lin");
  EXPECT_EQ(f->Rev, 4);
  EXPECT_EQ(f->AppliedRev, 5);
  EXPECT_EQ(f->Inits, 1);
  EXPECT_EQ(f->K[0], 2);
  // The block had no "id": it gets one, which the filter keeps.
  const TByteString id = GETDATA(block->FINDIDENT(u"id"));
  ASSERT_FALSE(id.ISEMPTY());
  EXPECT_EQ(test::Str(f->Id), test::Str(id));

  // The same revision re-reads the flags but does not initialise again.
  SETVALUE(block->GETIDENT(u"k"), u"3");
  SETVALUE(block->GETIDENT(u"Disable"), u"1");
  ASSERT_TRUE(f->UPDATESRC(block));
  EXPECT_EQ(f->Inits, 1);
  EXPECT_TRUE(f->Disabled);
  EXPECT_EQ(f->K[0], 2);
  // A reloaded block with a new revision does.
  TRef<TIniFile> reloaded = test::LoadIni("[Frame]\r\nobject Lin: Filter\r\nid=" + test::Str(id) +
                                          "\r\nk=3\r\n$rev=5\r\nend\r\n");
  ASSERT_TRUE(f->UPDATESRC(Block(reloaded.get())));
  EXPECT_EQ(f->Inits, 2);
  EXPECT_EQ(f->K[0], 3);
  EXPECT_FALSE(f->Disabled);
  EXPECT_EQ(f->Src, Block(reloaded.get()));
  // A block of another identity is refused and changes nothing.
  TRef<TIniFile> other =
      test::LoadIni("[Frame]\r\nobject Lin: Filter\r\nid=other\r\n$rev=9\r\nk=7\r\nend\r\n");
  EXPECT_FALSE(f->UPDATESRC(Block(other.get())));
  EXPECT_EQ(f->Src, Block(reloaded.get()));
  EXPECT_EQ(f->Rev, 5);
  EXPECT_EQ(f->Inits, 2);
  // A revision at the end of the range wraps instead of overflowing.
  TRef<TIniFile> last = test::LoadIni("[Frame]\r\nobject Lin: Filter\r\nid=" + test::Str(id) +
                                      "\r\n$rev=9223372036854775807\r\nend\r\n");
  ASSERT_TRUE(f->UPDATESRC(Block(last.get())));
  EXPECT_EQ(f->Inits, 3);
  EXPECT_EQ(f->AppliedRev, INT64_MIN);
}

TEST_F(Filters, RevisionsAddUpOverTheChain) {
  TObjectFilter* chain =
      BINDTO(Make("Invert", "$rev=3\r\n").Detach(), Make("Levels", "$rev=2\r\n").Detach());
  EXPECT_EQ(chain->GETFILTERLISTREVISION(), u"5");
  TObjectFilter* fresh = Make("Invert").Detach();
  EXPECT_EQ(fresh->GETFILTERLISTREVISION(), u"");
  FREEFILTERS(chain);
  FREEFILTERS(fresh);
}

TEST_F(Filters, SetParamWritesBackAndCountsAChange) {
  TRef<TObjectFilter> levels = Make("Levels", "Min=10\r\n$rev=7\r\n");
  TIniList* block = LastBlock();
  ASSERT_EQ(levels->GETPARAMSCOUNT(), 3);
  const std::vector<TFilterParamInfo> params = levels->GETPARAMSINFO();
  EXPECT_EQ(test::Str(params[2].Name), "Max");
  EXPECT_EQ(params[2].Default, 255);
  EXPECT_EQ(levels->GETPARAM(0), u"10");
  EXPECT_EQ(levels->GETPARAM(2), u"");  // not written: the default applies
  EXPECT_EQ(levels->GETPARAM(3), u"");
  EXPECT_EQ(levels->SETPARAM(0, u"20"), 1);
  EXPECT_EQ(GETVALUE(block->FINDIDENT(u"Min")), u"20");
  EXPECT_EQ(levels->Rev, 8);
  EXPECT_EQ(GETVALUE(block->FINDIDENT(u"$rev")), u"8");
  EXPECT_EQ(levels->SETPARAM(0, u"20"), 0);
  EXPECT_EQ(levels->Rev, 8);
  EXPECT_EQ(levels->SETPARAM(2, u"200"), 1);
  EXPECT_EQ(GETVALUE(block->FINDIDENT(u"Max")), u"200");
  EXPECT_EQ(levels->SETPARAM(-1, u"1"), 0);
  // The next reload initialises with the new values.
  ASSERT_TRUE(levels->UPDATESRC(block));
  ExpectPixels(
      levels.get(),
      [](TFColorA p) {
        return PerChannel(p, [](int32_t c) {
          return TruncClamp(std::clamp(c - 20, 0, 255) * (1.0L / 180) * 255);
        });
      },
      "after SETPARAM");

  // The colourisations drop the editor's preset when a value changes.
  TRef<TObjectFilter> colour = Make("Colorization", "Color=#808080\r\nPreset=GrayScale\r\n");
  block = LastBlock();
  EXPECT_EQ(colour->SETPARAM(0, u"#808080"), 0);
  EXPECT_NE(block->FINDIDENT(u"Preset"), nullptr);
  EXPECT_EQ(colour->SETPARAM(1, u"50"), 1);
  EXPECT_EQ(block->FINDIDENT(u"Preset"), nullptr);
  const std::vector<TFilterParamInfo> colourParams = colour->GETPARAMSINFO();
  EXPECT_EQ(colourParams[0].Type, FILTERPARAM_COLOR);
  EXPECT_EQ(colourParams[0].ComboCaptions.front(), u"GrayScale");
  EXPECT_EQ(colourParams[0].ComboValues[1], u"155,130,99");
}

}  // namespace
}  // namespace sp
