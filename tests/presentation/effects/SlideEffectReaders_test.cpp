/*
 * Checks how catalogue records and slide entries of a show become transition effects.
 * ProjectTextBuilder writes a project as text, MakeSource loads it, and the tests then ask the
 * source for effects by slide index. Records are read into flags, numbers and a count of variants;
 * those with at least one variant that are checked form the random pool, from which "default" and
 * "defowntime" slides draw. A drawn effect is narrowed to a single combination of its flags,
 * picked at random or, with FixedChoice set, worked out from slide index and seed.
 */
#include "presentation/effects/SlideEffectReaders.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "ShowFixtures.h"
#include "ShowSourceFixtures.h"
#include "base/math/RunTimeRandom.h"

namespace sp {
namespace {

using test::AddSlides;
using test::MakeSource;
using test::ProjectTextBuilder;
using test::SlideEffect;

using Keys = std::vector<std::pair<std::string, std::string>>;

// One catalogue record "rec" of a class with the given keys, slides referring to the ids given.
std::string Show(const std::string& className, const Keys& keys,
                 const std::vector<SlideEffect>& slides, const std::string& defaultTime = "1200") {
  ProjectTextBuilder b;
  b.Section("Main").Object("TheEffect", "AnEffect").Key("time", defaultTime);
  b.Object("rec", className);
  for (const auto& [name, value] : keys) b.Key(name, value);
  b.End().End();
  std::vector<int> synchpos;
  // Slides sit 5000 apart, starting at 5000.
  for (size_t i = 0; i < slides.size(); ++i) synchpos.push_back(5000 * static_cast<int>(i + 1));
  AddSlides(b, synchpos, slides);
  return b.Text();
}

// Any character other than '1' gives an unset flag, so the tables below can write flags as strings
// of 0 and 1.
std::vector<bool> Bits(const std::string& text) {
  std::vector<bool> bits;
  for (char c : text) bits.push_back(c == '1');
  return bits;
}

// Flags hold the option strings one after another at fixed widths: an hour hand takes 2 action and
// 9 direction characters, so "11" and "100000001" give "11100000001". A short string is filled up
// with zeros, as the page's "1" becomes "10000000". Push, slide, flip and swap exchange the first
// two direction characters, so "1000" is stored as "0100".
TEST(SlideTransitionParameters, EveryKindsOptionsAreRead) {
  struct Case {
    const char* id;
    Keys keys;
    int32_t kind;
    std::string flags;
    // Numbers appear in a fixed order for each kind, and missing or unreadable ones take the
    // kind's default: a centery of "x" gives 50.
    std::vector<int32_t> ints;
    std::vector<float> floats;
    double smooth;
    // The number of combinations that can be drawn: marked actions times marked directions where a
    // kind has both. The hour hand with 2 actions and 2 directions has 4, and with no direction
    // marked the product is 0. Switches such as usecolor, usevolume or spin_center do not count.
    int32_t variants;
  };
  const Case cases[] = {
      {"dissolve", {}, 1, "1", {}, {}, 0.001, 1},
      {"dissolve", {{"checked", "0"}}, 1, "0", {}, {}, 0.001, 0},
      {"hourhand", {}, 2, "00000000000", {}, {0}, 0.35, 0},
      {"hourhand",
       {{"action", "11"}, {"direction", "100000001"}, {"offset", "2.5"}, {"smoothline", "0.05"}},
       2,
       "11100000001",
       {},
       {2.5f},
       0.001,
       4},
      {"shapes",
       {{"action", "01"}, {"direction", "111"}, {"centerx", "20"}},
       3,
       "01111",
       {20, 50},
       {},
       0.001,
       3},
      {"shapes", {{"centery", "x"}, {"smoothline", "0.2"}}, 3, "00000", {50, 50}, {}, 0.2, 0},
      {"gates", {{"direction", "10110001"}}, 4, "10110001", {}, {}, 0.001, 4},
      {"page", {{"direction", "1"}, {"smoothline", "0.5"}}, 5, "10000000", {}, {}, 0.5, 1},
      {"mosaic", {}, 6, "1", {1, 1, 0}, {}, 0.001, 1},
      {"mosaic",
       {{"cols", "8"}, {"rows", "6"}, {"appearence", "2"}},
       6,
       "1",
       {8, 6, 2},
       {},
       0.001,
       1},
      {"push", {{"direction", "1000"}}, 7, "0100", {}, {}, 0.001, 1},
      {"slide", {{"direction", "0111"}}, 8, "1011", {}, {}, 0.001, 3},
      {"curling", {}, 9, "000000000000", {1, 0}, {0, 0.125f}, 0.001, 0},
      {"curling",
       {{"action", "10"},
        {"direction", "00000011"},
        {"usecolor", "1"},
        {"usevolume", "1"},
        {"pipe", "3"},
        {"color", "255"},
        {"radius", "4.5"},
        {"3dvolume", "0.25"}},
       9,
       "100000001111",
       {3, 255},
       {4.5f, 0.25f},
       0.001,
       2},
      {"flip", {{"direction", "0110"}, {"spin_center", "1"}}, 10, "101010", {}, {0.5f}, 0.001, 2},
      {"flip",
       {{"direction", "1111"}, {"nonlinear_speed", "1"}, {"3dvolume", "2"}},
       10,
       "111101",
       {},
       {2},
       0.001,
       4},
      {"swap", {}, 11, "0000", {}, {4, 0, 60}, 0.001, 0},
      {"swap",
       {{"direction", "1100"}, {"depth", "2"}, {"distance", "10"}, {"angle", "45"}},
       11,
       "1100",
       {},
       {2, 10, 45},
       0.001,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " with " + std::to_string(c.keys.size()) + " options");
    ProjectTextBuilder b;
    // The record's id and its class are the same word here, so one string serves for both and for
    // the effect's name.
    b.Section("Main").Object("TheEffect", "AnEffect").Object(c.id, c.id);
    for (const auto& [name, value] : c.keys) b.Key(name, value);
    b.End().End();
    AddSlides(b, {4000}, {{c.id, "800"}});
    auto source = MakeSource(b.Text());
    TRef<TTesEffect> e(READKINDEFFECT(source->EffectManager->GETSLIDEEFFECT(0), c.kind));
    EXPECT_EQ(e->Kind, c.kind);
    EXPECT_EQ(e->Name, test::U16(c.id));
    EXPECT_EQ(e->Flags, Bits(c.flags));
    EXPECT_EQ(e->IntParams, c.ints);
    EXPECT_EQ(e->FloatParams, c.floats);
    EXPECT_DOUBLE_EQ(e->Smooth, c.smooth);
    EXPECT_EQ(e->VariantCount, c.variants);
  }
}

// The eight slides cover the ways an id can be resolved. "default" and "defowntime" draw from the
// pool, the first with the catalogue's time of 1200 and the second with the slide's own 450. A
// named id is found in any case and uses the slide's time, even if its record is unchecked. An
// unknown id, an empty time or a time of 0 gives no transition.
TEST(SlideTransitionParameters, TransitionOfEveryKindOfId) {
  ProjectTextBuilder b;
  b.Section("Main").Object("TheEffect", "AnEffect").Key("time", "1200");
  b.Object("dissolve", "dissolve")
      .Key("stdidx", "2")
      .Key("checked", "1")
      .Key("smoothline", "0.4")
      .End();
  b.Object("Push", "push").Key("stdidx", "9").Key("direction", "0100").End();
  b.Object("mosaic", "mosaic").Key("stdidx", "8").Key("checked", "0").End();
  b.Object("Stars", "custom").Key("stdidx", "14").Key("checked", "0").End();
  b.End();
  AddSlides(b, {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000},
            {{"default", "300"},
             {"defowntime", "450"},
             {"quick", "500"},
             {"PUSH", "650", {{"direction", "0010"}}},
             {"push", ""},
             {"mosaic", "900"},
             {"stars", "700"},
             {"dissolve", "0"}});
  b.Section("effect_stars").Key("kind", "sparkle");
  auto source = MakeSource(b.Text());
  // Only the dissolve is in the pool.
  ASSERT_EQ(source->RandomEffects->GetCount(), 1);
  source->FixedChoice = true;
  source->FixedSeed = 0x5A5A;
  struct Case {
    int32_t index;
    int32_t kind;  // 0: no transition
    double time, smooth;
  };
  // Slide 7 names the dissolve with time 0: there is no effect and the time is 0, but the record's
  // smoothness of 0.4 is still reported. Indexes past the end wrap around the eight slides, so 8
  // gives the result of slide 0 and 14 that of slide 6.
  const Case cases[] = {
      // Drawn transitions take the smoothness of the effect; a dissolve keeps a hard edge.
      {0, 1, 1200, 0.001}, {1, 1, 450, 0.001}, {2, 0, 0, 0},    {3, 7, 650, 0},
      {4, 0, 0, 0},        {5, 6, 900, 0},     {6, 12, 700, 0}, {7, 0, 0, 0.4},
      {8, 1, 1200, 0.001}, {14, 12, 700, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Both start at -1, a value no case expects, so the checks also prove that they are written
    // when no effect is returned.
    double time = -1, smooth = -1;
    TRef<TTesEffect> e(source->GETEFFPARAMS(c.index, time, smooth));
    EXPECT_EQ(e ? e->Kind : 0, c.kind);
    EXPECT_EQ(time, c.time);
    EXPECT_DOUBLE_EQ(smooth, c.smooth);
  }
  double time, smooth;
  TRef<TTesEffect> push(source->GETEFFPARAMS(3, time, smooth));
  // The slide's own direction, in the order of characters 2, 1, 3, 4.
  EXPECT_EQ(push->Flags, Bits("0010"));
  // Mosaic carries the seed of its pattern as a fourth parameter.
  TRef<TTesEffect> mosaic(source->GETEFFPARAMS(5, time, smooth));
  // The seed is mixed with the slide index by exclusive or: 0x5A5A ^ 5 = 0x5A5F. The same slide
  // therefore gets the same pattern on each request while the choice is fixed.
  EXPECT_EQ(mosaic->IntParams, (std::vector<int32_t>{1, 1, 0, 0x5A5A ^ 5}));
  source->FixedChoice = false;
  TRef<TTesEffect> randomMosaic(source->GETEFFPARAMS(5, time, smooth));
  ASSERT_EQ(randomMosaic->IntParams.size(), 4u);
  EXPECT_GE(randomMosaic->IntParams[3], 0);
  // Without a fixed choice the seed is drawn from 24 bits, 0 to 16777215.
  EXPECT_LE(randomMosaic->IntParams[3], 16777215);
  // The custom transition carries its resource section, written for drawing.
  TRef<TTesEffect> custom(source->GETEFFPARAMS(6, time, smooth));
  ASSERT_NE(custom->Section, nullptr);
  EXPECT_EQ(custom->Section->GETSTRING(u"kind", u""), u"sparkle");
  EXPECT_EQ(custom->Section->GETSTRING(u"CoverMode", u""), u"1");
  // A custom effect leaves its name empty; the section is what describes it.
  EXPECT_EQ(custom->Name, u"");
  EXPECT_EQ(custom->Flags, Bits("1"));
}

TEST(SlideTransitionParameters, SmoothnessBelowATenthIsHard) {
  TTesEffect* e = new TTesEffect(ekPage);
  // The limit itself is kept: 0.1 stays 0.1, while smaller and negative values become 0.001.
  const std::pair<double, double> cases[] = {{0.05, 0.001}, {0.2, 0.2}, {0.1, 0.1}, {-3, 0.001}};
  for (auto [v, smooth] : cases) {
    e->SETSMOOTH(v);
    EXPECT_DOUBLE_EQ(e->Smooth, smooth) << v;
  }
  Free(e);
}

TEST(SlideTransitionParameters, CopiesShareTheSectionUntilTheLastHolderGoes) {
  TRef<TIniSection> section(new TIniSection);
  section->SETSTRING(u"kind", u"star");
  TTesEffect* e = new TTesEffect(ekCustom);
  e->SetSection(section.get());
  e->VariantCount = 1;
  e->SETSMOOTH(0.5);
  e->IntParams = {1, 2};
  e->FloatParams = {0.5f};
  e->Flags = {true, false};
  TTesEffect* copy = COPYEFFECT(e);
  EXPECT_EQ(copy->Section, section.get());
  // The variant count is the one field here that a copy does not take over; it starts again at 0.
  EXPECT_EQ(copy->VariantCount, 0);
  EXPECT_EQ(copy->Smooth, 0.5);
  EXPECT_EQ(copy->IntParams, e->IntParams);
  EXPECT_EQ(copy->FloatParams, e->FloatParams);
  EXPECT_EQ(copy->Flags, e->Flags);
  // Three holders: the test's own reference, the effect and its copy. Freeing an effect gives back
  // just its own reference, so the copy can still read the section after the original is gone.
  EXPECT_EQ(section->GetRefCount(), 3);
  Free(e);
  EXPECT_EQ(copy->Section->GETSTRING(u"kind", u""), u"star");
  Free(copy);
  EXPECT_EQ(section->GetRefCount(), 1);
}

// The variant number is split by the count of marked directions: the quotient picks the marked
// action, the remainder the marked direction. For the hour hand "11" + "100000001" there are 2
// directions, so variant 2 means action 2 / 2 = 1 and direction 2 % 2 = 0, which leaves "01" +
// "100000000". Only marked flags are counted: variant 2 of the gates' "10110001" is the third
// mark, at position 3.
TEST(SlideTransitionParameters, NarrowingKeepsOneCombination) {
  struct Case {
    int32_t kind;
    std::string flags;
    int32_t v;
    std::string narrowed;
  };
  const Case cases[] = {
      // Hour hand: actions 0..1, directions 2..10; the second action's variants follow the first's.
      {ekHourHand, "11100000001", 0, "10100000000"},
      {ekHourHand, "11100000001", 1, "10000000001"},
      {ekHourHand, "11100000001", 2, "01100000000"},
      {ekHourHand, "11100000001", 3, "01000000001"},
      // A single action narrows its directions too.
      {ekHourHand, "10111000000", 1, "10010000000"},
      {ekShapes, "01111", 2, "01001"},
      // Curling's colour and volume flags stay.
      {ekCurling, "110000001111", 1, "100000000111"},
      {ekCurling, "011000000001", 0, "011000000001"},
      {ekGates, "10110001", 2, "00010000"},
      {ekPush, "1011", 0, "1000"},
      {ekSwap, "1111", 3, "0001"},
      // Flip's spin and speed flags stay.
      {ekFlip, "011111", 1, "001011"},
      {ekDissolve, "1", 0, "1"},
      {ekCustom, "1", 0, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.flags + " variant " + std::to_string(c.v));
    TRef<TTesEffect> e(new TTesEffect(c.kind));
    e->Flags = Bits(c.flags);
    NARROWTOVARIANT(e.get(), c.v);
    EXPECT_EQ(e->Flags, Bits(c.narrowed));
  }
}

// Kinds in the order a run of picks gave them.
std::vector<int32_t> PickKinds(TTesSource* source, int32_t picks) {
  std::vector<int32_t> kinds;
  for (int32_t i = 0; i < picks; ++i) {
    double time, smooth;
    TRef<TTesEffect> e(source->GETEFFPARAMS(i, time, smooth));
    // A slide without a transition is recorded as 0, so the list keeps one entry for each pick.
    kinds.push_back(e ? e->Kind : 0);
  }
  return kinds;
}

// Of the five records, three can be drawn: dissolve, page and swap. The hour hand marks two
// actions but no direction, which makes 2 × 0 = 0 combinations.
std::string PoolShow(int slides) {
  ProjectTextBuilder b;
  b.Section("Main").Object("TheEffect", "AnEffect").Key("time", "1000");
  b.Object("dissolve", "dissolve").Key("stdidx", "2").Key("checked", "1").End();
  b.Object("page", "page").Key("stdidx", "7").Key("key", "direction").Key("direction", "11").End();
  b.Object("swap", "swap").Key("stdidx", "13").Key("checked", "1").Key("direction", "1").End();
  // Unchecked, or checked without any combination: never drawn.
  b.Object("push", "push").Key("stdidx", "9").Key("checked", "0").Key("direction", "1111").End();
  b.Object("hourhand", "hourhand")
      .Key("stdidx", "4")
      .Key("key", "action")
      .Key("action", "11")
      .End();
  b.End();
  // Each slide asks for "default", so one request per slide makes one pick from the pool.
  AddSlides(b, std::vector<int>(static_cast<size_t>(slides), 0),
            std::vector<SlideEffect>(static_cast<size_t>(slides), {"default", ""}));
  return b.Text();
}

// The pool is used up before any effect comes again: each run of three picks must contain all
// three kinds. The 90 picks make 30 such runs, and at least two of them must differ in order,
// which shows that the pool is shuffled again and not just repeated.
TEST(SlideTransitionPool, EveryPassThroughThePoolHasAnOrderOfItsOwn) {
  test::CaptureStdout quiet;
  auto source = MakeSource(PoolShow(90));
  ASSERT_EQ(source->RandomEffects->GetCount(), 3);
  const std::vector<int32_t> kinds = PickKinds(source.get(), 90);
  std::set<std::vector<int32_t>> orders;
  for (size_t pass = 0; pass < 30; ++pass) {
    // The picks of this pass are the three that start at pass * 3.
    std::vector<int32_t> order(kinds.begin() + pass * 3, kinds.begin() + pass * 3 + 3);
    EXPECT_EQ(std::set<int32_t>(order.begin(), order.end()),
              (std::set<int32_t>{ekDissolve, ekPage, ekSwap}))
        << pass;
    orders.insert(order);
  }
  EXPECT_GT(orders.size(), 1u);
}

// With one record in the pool, each pick differs only in its variant. The source switches
// AlternateParity from pick to pick, so that two neighbouring slides do not get the same
// direction: starting from false, the first pick is odd, the second even, and so on.
TEST(SlideTransitionPool, ConsecutivePicksAlternateParity) {
  ProjectTextBuilder b;
  b.Section("Main").Object("TheEffect", "AnEffect").Key("time", "1000");
  b.Object("gates", "gates")
      .Key("stdidx", "6")
      .Key("key", "direction")
      .Key("direction", "11110000")
      .End();
  b.End();
  AddSlides(b, std::vector<int>(40, 0), std::vector<SlideEffect>(40, {"default", ""}));
  test::CaptureStdout quiet;
  auto source = MakeSource(b.Text());
  for (uint64_t seed : {1u, 2u, 3u}) {
    RandSeed(seed);
    // The flag carries over from pick to pick, so it is put back here to make each seed start with
    // an odd variant.
    source->AlternateParity = false;
    for (int32_t i = 0; i < 40; ++i) {
      TRef<TTesEffect> e(source->GETRANDOMEFFNUM(i));
      ASSERT_EQ(std::count(e->Flags.begin(), e->Flags.end(), true), 1);
      // Only the first four directions of the record are marked, so the position of the single
      // remaining flag is also the variant number.
      const auto v = std::find(e->Flags.begin(), e->Flags.end(), true) - e->Flags.begin();
      EXPECT_EQ(v % 2, i % 2 == 0 ? 1 : 0) << "seed " << seed << " pick " << i;
    }
  }
}

// The expected variant is worked out here in the same way as in the source, from seed, slide index
// and the parity flag, with nothing random in it.
TEST(SlideTransitionPool, AFixedChoiceFollowsTheSlideAndTheSeed) {
  ProjectTextBuilder b;
  b.Section("Main").Object("TheEffect", "AnEffect").Key("time", "1000");
  b.Object("gates", "gates")
      .Key("stdidx", "6")
      .Key("key", "direction")
      .Key("direction", "11110000")
      .End();
  b.Object("swap", "swap")
      .Key("stdidx", "13")
      .Key("key", "direction")
      .Key("direction", "1111")
      .End();
  b.End();
  test::CaptureStdout quiet;
  auto source = MakeSource(b.Text());
  source->FixedChoice = true;
  source->FixedSeed = 6;
  for (bool parity : {false, true}) {
    source->AlternateParity = parity;
    for (int32_t i = 0; i < 8; ++i) {
      TRef<TTesEffect> e(source->GETRANDOMEFFNUM(i));
      // The pool holds two effects, so even and odd slides take the first and second entry of
      // RandomOrder. The order itself is read from the source and not assumed.
      const auto* base = static_cast<TTesEffect*>(
          source->RandomEffects->GETITEMS(source->RandomOrder[static_cast<size_t>(i % 2)]));
      EXPECT_EQ(e->Kind, base->Kind) << i;
      // Slide 1 gives 6 ^ 1 = 7 and 7 % 4 = 3, which is odd.
      int32_t v = (6 ^ i) % 4;
      // A variant of the wrong parity moves on by one and wraps at 4. For slide 1 with the flag
      // unset an odd variant is wanted, so 3 stays; with the flag set an even one is wanted and 3
      // becomes 0. As the seed 6 is even, the step is never taken with the flag unset and always
      // with it set.
      if ((v & 1) != ((i & 1) ^ int32_t(parity))) v = (v + 1) % 4;
      const auto picked = std::find(e->Flags.begin(), e->Flags.end(), true) - e->Flags.begin();
      // Swap's first two flags take the second and first direction characters.
      EXPECT_EQ(picked, v) << i;
    }
    // A fixed pick leaves the flag as it was, so asking for a slide again, or in another order,
    // gives the same variant.
    EXPECT_EQ(source->AlternateParity, parity);
  }
}

// The catalogue and the pool judge the record differently. HASRANDOMEFFECTS accepts it, although
// its nine directions are all unmarked and it has 2 × 0 = 0 combinations, so the pool stays empty.
// A source must then return no effect instead of picking from an empty list.
TEST(SlideTransitionPool, EffectsWithoutCombinationsStayOutOfThePool) {
  test::CaptureStdout quiet;
  auto source = MakeSource(
      Show("hourhand",
           {{"stdidx", "4"}, {"key", "action"}, {"action", "11"}, {"direction", "000000000"}},
           {{"default", ""}, {"defowntime", "500"}}));
  EXPECT_TRUE(source->EffectManager->HASRANDOMEFFECTS());
  EXPECT_EQ(source->RandomEffects->GetCount(), 0);
  double time, smooth;
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(source->GETEFFPARAMS(i, time, smooth), nullptr);
    // Slide 1 has its own time of 500, but without an effect the reported time is still 0.
    EXPECT_EQ(time, 0);
    EXPECT_EQ(smooth, 0);
  }
}

// Each marked character of the field named by sectionfield leads to one section: in "101" the
// first goes through slide_100 to effect_circle and the third through slide_001 to effect_star.
// The unmarked middle character adds nothing.
TEST(SlideTransitionPool, CustomRecordsAddOneEffectPerCheckedSection) {
  test::CaptureStdout quiet;
  ProjectTextBuilder b;
  b.Section("Main").Object("TheEffect", "AnEffect").Key("time", "1000");
  b.Object("mine", "Custom")
      .Key("stdidx", "14")
      .Key("key", "shape")
      .Key("sectionfield", "shape")
      .Key("shape", "101")
      .Key("slide_100", "circle")
      .Key("slide_001", "star")
      .End();
  b.End();
  b.Section("effect_circle").Key("kind", "circle");
  b.Section("effect_star").Key("kind", "star");
  auto source = MakeSource(b.Text());
  ASSERT_EQ(source->RandomEffects->GetCount(), 2);
  // A set, because the test does not depend on the order in which the two effects enter the pool.
  std::set<std::u16string> kinds;
  for (int32_t i = 0; i < 2; ++i) {
    const auto* e = static_cast<TTesEffect*>(source->RandomEffects->GETITEMS(i));
    EXPECT_EQ(e->Kind, ekCustom);
    // Each section is an effect of its own with a single variant, so a custom effect has no
    // combinations to narrow.
    EXPECT_EQ(e->VariantCount, 1);
    ASSERT_NE(e->Section, nullptr);
    kinds.insert(e->Section->GETSTRING(u"kind", u""));
  }
  EXPECT_EQ(kinds, (std::set<std::u16string>{u"circle", u"star"}));
}

}  // namespace
}  // namespace sp
