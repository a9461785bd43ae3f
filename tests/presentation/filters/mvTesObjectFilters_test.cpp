#include "presentation/filters/mvTesObjectFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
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

TEST_F(Filters, LevelsMapEachChannel) {
  struct Case {
    int32_t min, med, max;
  };
  const Case cases[] = {{0, 0, 255},   {0, -100, 255}, {0, 100, 255},    {50, 0, 50},
                        {30, 40, 220}, {200, 0, 100},  {-20, -300, 900}, {100, 50, 101}};
  for (const Case& c : cases) {
    const std::string keys = "Min=" + std::to_string(c.min) + "\r\nMed=" + std::to_string(c.med) +
                             "\r\nMax=" + std::to_string(c.max) + "\r\n";
    TRef<TObjectFilter> f = Make("Levels", keys);
    const int32_t in = std::clamp(c.min, 0, 255), mid = std::clamp(c.med, -100, 100),
                  top = std::clamp(c.max, 0, 255);
    const TExtended s = top == in ? 1 : 1.0L / (top - in);
    const TExtended g =
        std::clamp<TExtended>(mid == -100 ? 10 : TExtended(100 - mid) / (100 + mid), 0.1L, 10);
    ExpectPixels(
        f.get(),
        [&](TFColorA p) {
          return PerChannel(p, [&](int32_t ch) {
            const TExtended v = std::clamp<TExtended>(std::clamp(ch - in, 0, 255) * s, 0, 1);
            return TruncClamp(POWER(v, g) * 255);
          });
        },
        keys);
  }
  // The ends by hand: the identity, a threshold, and "Max" below "Min" (every value 0).
  ExpectPixels(
      Make("Levels").get(), [](TFColorA p) { return PerChannel(p, [](int32_t c) { return c; }); },
      "identity");
  ExpectPixels(
      Make("Levels", "Min=50\r\nMax=50\r\n").get(),
      [](TFColorA p) { return PerChannel(p, [](int32_t c) { return c > 50 ? 255 : 0; }); },
      "threshold");
  ExpectPixels(
      Make("Levels", "Min=200\r\nMax=100\r\nMed=30\r\n").get(),
      [](TFColorA p) { return PerChannel(p, [](int32_t) { return 0; }); }, "max below min");
}

TEST_F(Filters, BrightnessAndContrastScaleAroundMidGrey) {
  struct Case {
    int32_t bright, contrast;
  };
  const Case cases[] = {{0, 0},   {0, -100},  {0, 100},   {50, 0},    {-100, 0},
                        {20, 30}, {-40, -60}, {100, 100}, {500, -500}};
  for (const Case& c : cases) {
    const std::string keys = "Bright=" + std::to_string(c.bright) +
                             "\r\nContrast=" + std::to_string(c.contrast) + "\r\n";
    TRef<TObjectFilter> f = Make("BrightContrast", keys);
    const int32_t bright = std::clamp(c.bright, -100, 100),
                  contrast = std::clamp(c.contrast, -100, 100);
    const TExtended a = (100 - contrast) * std::numbers::pi_v<TExtended> * 0.0025L;
    const double k =
        double(std::fabs(a) > 0.001L ? std::clamp<TExtended>(1 / std::tan(a), 0, 10000) : 10000);
    const double d = double((1 - k) * 0.5L * 255 + k * static_cast<TExtended>(bright));
    ExpectPixels(
        f.get(),
        [&](TFColorA p) {
          return PerChannel(p, [&](int32_t ch) { return TruncClamp(ch * TExtended(k) + d); });
        },
        keys);
  }
  ExpectPixels(
      Make("BrightContrast").get(),
      [](TFColorA p) { return PerChannel(p, [](int32_t c) { return c; }); }, "identity");
  ExpectPixels(
      Make("BrightContrast", "Contrast=-100\r\nBright=80\r\n").get(),
      [](TFColorA p) { return PerChannel(p, [](int32_t) { return 127; }); }, "no contrast");
  ExpectPixels(
      Make("BrightContrast", "contrast=100\r\n").get(),
      [](TFColorA p) { return PerChannel(p, [](int32_t c) { return c >= 128 ? 255 : 0; }); },
      "full contrast");
  ExpectPixels(
      Make("BrightContrast", "bright=50\r\n").get(),
      [](TFColorA p) { return PerChannel(p, [](int32_t c) { return std::min(255, c + 50); }); },
      "brighter");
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
