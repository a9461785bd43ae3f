/*
 * Tests formulas that modify the animated values of an object's key frames. Most tests write a
 * small block as text, load it into properties, set a time and compare the resulting values with
 * numbers worked out by hand; others look at the compiled listing or at the chains in which
 * modifiers are kept. A modifier aims either at a group's time fraction, such as Pos.T, or at a
 * single field, such as Pos.X, and the fraction is settled before the fields. The function table
 * and MODENABLED are global, so the fixture rebuilds the first and tests restore the second.
 */
#include "presentation/modifiers/mvTesObjectMods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CalcFixtures.h"
#include "CaptureStdout.h"
#include "PropsFixtures.h"
#include "presentation/objects/mvTesObjectProps.h"

namespace sp {
namespace {

using test::Block;
using test::KeyPoint;
using test::Keys;
using test::LoadProps;
using test::Mod;

// The first number, 5000, is the visible end; a lone key frame animates towards it in a later
// test.
constexpr TTesSlideTimes fiveSeconds{5000, 1000, 500};

// Opacity 0 → 100, Pos.X 0 → 8 and Scale.X 100 → 200 from 0 to 1000 ms; the first key frame
// carries the modifiers.
std::string TwoKeys(std::string_view mods) {
  // The modifiers are nested in the first key point because it governs the stretch up to the
  // second. Pos.Y is 2 at both ends, which gives formulas a zero, Pos.Y-2, that is not a constant
  // when they are compiled.
  return Block("Box", KeyPoint({"Time=0", "Opacity=0", "Position=0,2"}, mods) +
                          KeyPoint({"Time=1000", "Opacity=100", "Position=8,2", "ScaleX=200"}));
}

// Other suites empty the calculator's table; each test starts from the table as start-up leaves
// it, with "QSplineGraph" registered by this unit.
class ObjectMods : public ::testing::Test {
 protected:
  // The table is emptied first so that InitUnit registers its function into a known state,
  // whatever ran before.
  void SetUp() override {
    MATHFREE();
    mvTesObjectMods::InitUnit();
  }
};

// Returns nullptr unless there is exactly one modifier, so a single ASSERT_TRUE in a test covers
// both none and too many.
TTesObjectMod* OnlyMod(const test::TLoadedProps& props) {
  const std::vector<TTesObjectMod*>& mods = props->KeyFrames.Items[0]->Mods;
  return mods.size() == 1 ? mods[0] : nullptr;
}

// --- ranges and tables ---

TEST_F(ObjectMods, ByteRanges) {
  // The upper end is exclusive: {3, 5} holds 3 and 4. Joining an empty range changes nothing, and
  // {0, 0} counts as empty too, so it does not pull the lower end down to 0. Joining {1, 2} gives
  // {1, 5}, which also covers the gap at 2.
  TByteRange range = EMPTYBYTERANGE;
  EXPECT_FALSE(INBYTERANGE(0, range));
  UNIONRANGE(range, {3, 5});
  EXPECT_EQ(range, (TByteRange{3, 5}));
  EXPECT_TRUE(INBYTERANGE(4, range));
  EXPECT_FALSE(INBYTERANGE(5, range));
  UNIONRANGE(range, EMPTYBYTERANGE);
  UNIONRANGE(range, {0, 0});
  EXPECT_EQ(range, (TByteRange{3, 5}));
  UNIONRANGE(range, {1, 2});
  EXPECT_EQ(range, (TByteRange{1, 5}));
}

TEST_F(ObjectMods, DotPositionsAndChoices) {
  // The dots stand at 3 and 5. The search finds the last dot before the end position, and returns
  // that end when there is none: looking at "Pos" alone, 0 to 3, gives 3. Bounds outside the text
  // are pulled in, so -4 to 100 acts like 0 to 7.
  const TByteString text = test::Bytes("Pos.X.T");
  EXPECT_EQ(DOTPOS(text, 0, 7), 5);
  EXPECT_EQ(DOTPOS(text, 0, 5), 3);
  EXPECT_EQ(DOTPOS(text, 0, 3), 3);
  EXPECT_EQ(DOTPOS(text, -4, 100), 5);
  // Letter case is ignored, but the whole word has to match: "Po" is not taken as a short form of
  // "Pos".
  EXPECT_EQ(SELSTRING(test::Bytes("pos"), {u"Opacity", u"Pos"}), 1);
  EXPECT_EQ(SELSTRING(test::Bytes("Po"), {u"Opacity", u"Pos"}), -1);
}

// A slot holds a chain with the newest modifier at its head. The range has an exclusive upper end,
// so slot 254 already needs 255 and slot 255 would need 256, more than a byte can hold.
TEST_F(ObjectMods, SlotTablesChainAndRefuseSlot255) {
  TModList list;
  auto* older = new TTesObjectMod();
  auto* newer = new TTesObjectMod();
  EXPECT_TRUE(MODLISTADD(list, 6, older));
  EXPECT_TRUE(MODLISTADD(list, 6, newer));
  EXPECT_EQ(list.Items.size(), 8u);
  EXPECT_EQ(MODLISTGET(list, 6), newer);
  EXPECT_EQ(newer->Next, older);
  // Slot 8 lies just beyond the table of 8 entries; reading there gives nullptr and does not grow
  // it.
  EXPECT_EQ(MODLISTGET(list, 8), nullptr);
  EXPECT_EQ(list.Range, (TByteRange{6, 7}));

  auto* refused = new TTesObjectMod();
  test::CaptureStdout out;
  EXPECT_FALSE(MODLISTADD(list, 255, refused));
  EXPECT_NE(out.Finish().find("MODLISTADD"), std::string::npos);
  // A refused modifier is not taken over by the list, so it is still the caller's to free.
  Free(refused);
  EXPECT_TRUE(MODLISTADD(list, 254, new TTesObjectMod()));
  EXPECT_EQ(list.Range, (TByteRange{6, 255}));
  MODLISTCLEAR(list);
  EXPECT_TRUE(list.Items.empty());
  EXPECT_EQ(list.Range, EMPTYBYTERANGE);
}

// The lookup is written in lower case although the function is registered as "QSplineGraph", so
// this also shows that case does not matter.
TEST_F(ObjectMods, QSplineGraphIsRegisteredAtStart) { EXPECT_TRUE(FINDMATHFUNC("qsplinegraph")); }

// --- compiling ---

TEST_F(ObjectMods, NamesResolveInOrder) {
  // The listings show what a name was resolved to. A bare T means the time of the target's own
  // group, so it is Pos for Pos.X and Opacity for Opacity, while "value" means the target field
  // itself. Constant parts are worked out while compiling: amp*2 with amp=0.5 becomes "load 1".
  struct Case {
    const char* dst;
    const char* fn;
    const char* listing;  // nullptr: the formula does not compile
  } cases[] = {
      // A block key named like a built-in or like "T" never hides them.
      {"Pos.X", "Pi", "load 3.141592653589793"},
      {"Pos.X", "T", "call Pos"},
      {"Pos.X", "t*2", "call Pos; mulc 2"},
      {"Opacity", "T", "call Opacity"},
      {"Pos.T", "Opacity.T", "call Opacity"},
      {"Pos.X", "Scale.t", "call Scale"},
      {"Pos.X", "value", "call Pos.X"},
      {"Pos.X", "VALUE+1", "call Pos.X; addc 1"},
      {"Pos.X", "amp*2", "load 1"},
      {"Pos.X", "Pos.Y", "call Pos.Y"},
      // Ends in T but is no group time: the block's key, then the object.
      {"Pos.X", "BadT", "load 3"},
      {"Pos.X", "Blat", nullptr},
      {"Pos.X", "Pos.Q", nullptr},
      {"Pos.X", "Wibble", nullptr},
      {"Pos.X", "Sin(0)", "load 0"},
  };
  for (const Case& c : cases) {
    // The same four keys go with every formula. Sin=9 and T=4 are there as bait: were they looked
    // up first, "Sin(0)" and "T" would give other listings.
    test::TLoadedProps props =
        LoadProps(TwoKeys(Mod(c.dst, c.fn, {"amp=0.5", "BadT=3", "Sin=9", "T=4"})), fiveSeconds);
    TTesObjectMod* mod = OnlyMod(props);
    ASSERT_TRUE(mod) << c.fn;
    // A formula that does not compile still leaves a modifier object behind, marked as failed, so
    // OnlyMod finds one either way.
    EXPECT_EQ(mod->Failed, c.listing == nullptr) << c.fn;
    if (c.listing) {
      EXPECT_EQ(test::Listing(mod->Cmds), c.listing) << c.fn;
    }
  }
}

// The target needs a known group with a known part, or a field that stands alone like Opacity.
// Otherwise no modifier is made at all, unlike a bad formula, which gives a failed one.
TEST_F(ObjectMods, TargetsThatAreNotUnderstoodAreIgnored) {
  for (const char* dst : {"Pos", "Pos.Q", "Pos.TT", "Nothing.T", "X", "Opacity.X", ""}) {
    test::TLoadedProps props = LoadProps(TwoKeys(Mod(dst, "1")), fiveSeconds);
    EXPECT_EQ(props->KeyFrames.Items[0]->GETMODSCOUNT(), 0) << dst;
  }
  // Letter case does not matter in targets. The two land in different tables: a single field goes
  // to FieldMods, a group's time to GroupMods.
  test::TLoadedProps props =
      LoadProps(TwoKeys(Mod("frame.s", "1") + Mod("COLOR.t", "1")), fiveSeconds);
  const TTesKeyFrame* key = props->KeyFrames.Items[0];
  EXPECT_EQ(key->GETMODSCOUNT(), 2);
  EXPECT_TRUE(MODLISTGET(key->FieldMods, afFrameS));
  EXPECT_TRUE(MODLISTGET(key->GroupMods, grColor));
}

TEST_F(ObjectMods, FormulaLengthAndMissingKeys) {
  // Starting with two characters and adding two at a time reaches exactly 256, the longest formula
  // accepted; one more character makes 257 and fails. A missing or empty "fn" also fails, but
  // still leaves a modifier.
  std::string fits = "11";
  while (fits.size() < 256) fits.append("+1");
  const std::string longest = fits + "1";
  ASSERT_EQ(fits.size(), 256u);
  struct Case {
    std::string block;
    bool failed;
  } cases[] = {
      {Mod("Pos.X", fits), false},
      {Mod("Pos.X", longest), true},
      {Block("Mod", Keys({"dst=Pos.X"}), "m"), true},
      {Block("Mod", Keys({"dst=Pos.X", "fn="}), "m"), true},
  };
  for (const Case& c : cases) {
    test::TLoadedProps props = LoadProps(TwoKeys(c.block), fiveSeconds);
    TTesObjectMod* mod = OnlyMod(props);
    ASSERT_TRUE(mod);
    EXPECT_EQ(mod->Failed, c.failed) << c.block.size();
  }
  // Without "dst" there is no target: nothing is made.
  test::TLoadedProps props = LoadProps(TwoKeys(Block("Mod", Keys({"fn=1"}), "m")), fiveSeconds);
  EXPECT_FALSE(OnlyMod(props));
}

// --- running ---

struct Fact {
  // Not owned. Passing Mod(...).c_str() inside the call to ExpectFacts works because the temporary
  // string lives until that call has returned; a Fact stored for later would be left with a
  // dangling pointer.
  const char* mods;
  double time;
  int32_t field;
  float value;
  double tolerance = 1e-3;
};

// Loads fresh properties for each fact, so no result depends on the time or modifiers of the one
// before.
void ExpectFacts(std::initializer_list<Fact> facts) {
  for (const Fact& f : facts) {
    test::TLoadedProps props = LoadProps(TwoKeys(f.mods), fiveSeconds);
    props->SETTIME(f.time, false);
    EXPECT_NEAR(props->Values[f.field], f.value, f.tolerance) << f.mods << " at " << f.time;
  }
}

// At 250 ms the plain fraction is 0.25. A modifier on a group's time bends the fraction before
// interpolation: T*T gives 0.0625, so opacity is 6.25 and Scale.X is 100 + 100 × 0.0625 = 106.25.
// A modifier on a field works on the interpolated value: 25 doubled is 50. With amp=4 the wave at
// 500 ms is 4 × sin(π/2) = 4.
TEST_F(ObjectMods, HandWorkedFacts) {
  const std::string easeIn = Mod("Opacity.T", "T*T");
  const std::string easeOut = Mod("Opacity.T", "1-(1-T)*(1-T)");
  const std::string doubled = Mod("Opacity", "value*2");
  const std::string wave = Mod("Pos.X", "amp*Sin(Pos.T*Pi)", {"amp=4"});
  const std::string linearSpline = Mod("Pos.T", "QSplineGraph(T, 0, 0, 1, 1)");
  const std::string easeSpline = Mod("Pos.T", "QSplineGraph(T, 0.42, 0, 0.58, 1)");
  const std::string scaleIn = Mod("Scale.T", "T*T");
  ExpectFacts({
      {"", 250, afOpacity, 25},
      {"", 250, afPosX, 2},
      {"", 250, afScaleX, 125},
      {"", 250, afScaleY, 100},
      {scaleIn.c_str(), 250, afScaleX, 106.25f},
      {scaleIn.c_str(), 250, afOpacity, 25},
      {easeIn.c_str(), 0, afOpacity, 0},
      {easeIn.c_str(), 250, afOpacity, 6.25f},
      {easeIn.c_str(), 500, afOpacity, 25},
      {easeOut.c_str(), 500, afOpacity, 75},
      {doubled.c_str(), 250, afOpacity, 50},
      {wave.c_str(), 500, afPosX, 4},
      {wave.c_str(), 250, afPosX, float(4 * std::sin(M_PI / 4))},
      {linearSpline.c_str(), 250, afPosX, 2},
      {easeSpline.c_str(), 500, afPosX, 4},
      // With constant control points the curve is cut into straight pieces: y within 1e-3.
      {easeSpline.c_str(), 250, afPosX, 8 * 0.129162f, 8e-3},
      // After the last key frame the modifiers of the first no longer apply.
      {easeIn.c_str(), 3000, afOpacity, 100},
  });
}

// A formula that cannot be compiled is skipped, whereas one that fails while running yields 0. For
// Opacity.T that 0 is the fraction, which gives the first key frame's opacity, also 0. ArcSin
// fails because 25 lies outside -1 to 1.
TEST_F(ObjectMods, FailuresLeaveOrZeroTheValue) {
  ExpectFacts({
      // Does not compile (division by a constant 0): the value is left alone.
      {Mod("Opacity", "value/0").c_str(), 250, afOpacity, 25},
      {Mod("Opacity.T", "Nonsense(").c_str(), 250, afOpacity, 25},
      // Fails while running (Pos.Y - 2 is 0 here): the value becomes 0.
      {Mod("Opacity", "1/(Pos.Y-2)").c_str(), 250, afOpacity, 0},
      {Mod("Opacity.T", "1/(Pos.Y-2)").c_str(), 250, afOpacity, 0},
      {Mod("Opacity", "ArcSin(value)").c_str(), 250, afOpacity, 0},
  });
}

// Running oldest first gives the last modifier in the block the final word, so 20 replaces 10.
// Disabled and failed ones are passed over, and when that leaves none the interpolated 25 stands.
TEST_F(ObjectMods, ChainsRunOldestFirst) {
  const std::string two = Mod("Opacity", "10") + Mod("Opacity", "20", {"id=second"});
  ExpectFacts({
      {two.c_str(), 250, afOpacity, 20},
      {(Mod("Opacity", "10") + Mod("Opacity", "20", {"Disable=1"})).c_str(), 250, afOpacity, 10},
      {(Mod("Opacity", "10") + Mod("Opacity", "20/0")).c_str(), 250, afOpacity, 10},
      {(Mod("Opacity", "10", {"Disable=1"}) + Mod("Opacity", "1/0")).c_str(), 250, afOpacity, 25},
  });
  test::TLoadedProps props = LoadProps(TwoKeys(two), fiveSeconds);
  const TTesKeyFrame* key = props->KeyFrames.Items[0];
  // The chain itself is stored newest first, the reverse of the running order.
  TTesObjectMod* head = MODLISTGET(key->FieldMods, afOpacity);
  ASSERT_TRUE(head && head->Next);
  EXPECT_EQ(head->Id.TOSTRING(0, 6), u"second");
}

TEST_F(ObjectMods, SwitchedOffModifiersDoNothing) {
  test::TLoadedProps props =
      LoadProps(TwoKeys(Mod("Opacity.T", "T*T") + Mod("Opacity", "value+1")), fiveSeconds);
  // The switch is global, so it is turned on again before the checks. Setting the same time a
  // second time must compute afresh: T*T makes 0.25 at 500 ms, opacity 25, and value+1 gives 26.
  MODENABLED = false;
  props->SETTIME(500, false);
  MODENABLED = true;
  EXPECT_FLOAT_EQ(props->Values[afOpacity], 50);
  props->SETTIME(500, false);
  EXPECT_FLOAT_EQ(props->Values[afOpacity], 26);
}

TEST_F(ObjectMods, SingleKeyFrameWithModifiersKeepsAnimating) {
  // The fraction runs from the key frame's time (1000) to the visible end (5000).
  const std::string block =
      Block("Box", KeyPoint({"Time=1000", "Opacity=80", "Position=10,0"},
                            Mod("Pos.T", "T*T") + Mod("Pos.X", "value+100*Pos.T") +
                                Mod("Opacity", "value*(1-T)")));
  test::TLoadedProps props = LoadProps(block, fiveSeconds);
  // At 3000 T is (3000 - 1000) / 4000 = 0.5, so opacity is 80 × 0.5 = 40. Pos.T is bent to 0.25
  // before Pos.X reads it, giving 10 + 100 × 0.25 = 35. Before the key frame the fraction stays 0.
  struct Case {
    double time;
    float opacity, x;
  } cases[] = {{0, 80, 10}, {1000, 80, 10}, {3000, 40, 35}, {5000, 0, 110}, {2000, 60, 16.25f}};
  for (const Case& c : cases) {
    props->SETTIME(c.time, false);
    EXPECT_NEAR(props->Values[afOpacity], c.opacity, 1e-4) << c.time;
    EXPECT_NEAR(props->Values[afPosX], c.x, 1e-4) << c.time;
  }
  MODENABLED = false;
  props->SETTIME(3000, false);
  MODENABLED = true;
  EXPECT_FLOAT_EQ(props->Values[afOpacity], 80);
  EXPECT_FLOAT_EQ(props->Values[afPosX], 10);
  // A key frame at the visible end has nothing left to animate over.
  test::TLoadedProps atEnd =
      LoadProps(Block("Box", KeyPoint({"Time=5000", "Opacity=80"}, Mod("Opacity", "value*(1-T)"))),
                fiveSeconds);
  // From 5000 to 5000 the span is empty, so the opacity stays as written and no fraction is worked
  // out of a zero length.
  atEnd->SETTIME(6000, false);
  EXPECT_FLOAT_EQ(atEnd->Values[afOpacity], 80);
}

// A modifier is recognised by its id across reloads and keeps its object. Its formula is compiled
// again when "$rev" differs; a changed "fn" alone leaves the old code running, so whoever edits
// the text has to change the revision too.
TEST_F(ObjectMods, ReloadCompilesAgainOnlyForANewRevision) {
  test::TLoadedProps props = LoadProps(TwoKeys(Mod("Opacity", "1", {"id=m1"})), fiveSeconds);
  TTesObjectMod* mod = OnlyMod(props);
  ASSERT_TRUE(mod);
  props.Reload(TwoKeys(Mod("Opacity", "2", {"id=m1"})), fiveSeconds);
  EXPECT_EQ(OnlyMod(props), mod);
  EXPECT_EQ(test::Listing(mod->Cmds), "load 1");
  props.Reload(TwoKeys(Mod("Opacity", "2", {"id=m1", "$rev=1"})), fiveSeconds);
  EXPECT_EQ(OnlyMod(props), mod);
  EXPECT_EQ(test::Listing(mod->Cmds), "load 2");
  props->SETTIME(250, false);
  EXPECT_FLOAT_EQ(props->Values[afOpacity], 2);
  // Another identity is another modifier.
  props.Reload(TwoKeys(Mod("Opacity", "3", {"id=m2"})), fiveSeconds);
  EXPECT_NE(OnlyMod(props), nullptr);
  EXPECT_EQ(test::Listing(OnlyMod(props)->Cmds), "load 3");
}

TEST_F(ObjectMods, FiltersOfAKeyFrameChainInBlockOrder) {
  test::TLoadedProps props =
      LoadProps(Block("Image", KeyPoint({"Time=0"}, Block("Filter", Keys({"id=f1"}), "Levels") +
                                                        Block("Filter", Keys({"id=f2"}), "Invert") +
                                                        Block("Filter", "", "NoSuchFilter"))),
                fiveSeconds);
  // The head is the filter that came last in the block. The block of unknown type adds nothing to
  // the chain, hence the nullptr after f1.
  TObjectFilter* head = props->KeyFrames.Items[0]->Filters;
  ASSERT_TRUE(head && head->Next);
  EXPECT_EQ(head->Id.TOSTRING(0, 2), u"f2");
  EXPECT_EQ(head->Next->Id.TOSTRING(0, 2), u"f1");
  EXPECT_EQ(head->Next->Next, nullptr);
  props.Reload(Block("Image", KeyPoint({"Time=0"}, Block("Filter", Keys({"id=f2"}), "Invert"))),
               fiveSeconds);
  // The reload keeps the object of f2 and drops f1 from the chain, although f2 was second in the
  // old block and is first in the new one.
  EXPECT_EQ(props->KeyFrames.Items[0]->Filters, head);
  EXPECT_EQ(head->Next, nullptr);
}

TEST_F(ObjectMods, ParameterDeclarations) {
  test::TLoadedProps props = LoadProps(
      TwoKeys(Mod("Opacity", "amp",
                  {"amp=0.5", "pcount=4", "pinfo0=name:Amplitude;id:amp;type:float;range:0,2,0.5",
                   "pinfo1=name:On;id:on;type:Bool", "pinfo2=name:Kind;id:kind;type:Combo",
                   "pinfo3=id:x;name:Wrong order;type:Int", "Preset=Gentle"})),
      fiveSeconds);
  TTesObjectMod* mod = OnlyMod(props);
  ASSERT_TRUE(mod);
  // Four are declared and two remain: the Bool type is not taken, and neither is the one whose id
  // comes before its name. The others close up, so the Combo is at index 1 although it was written
  // as pinfo2.
  ASSERT_EQ(mod->GETPARAMSCOUNT(), 2);
  const std::vector<TFilterParamInfo> info = mod->GETPARAMSINFO();
  EXPECT_EQ(info[0].Caption, u"Amplitude");
  EXPECT_EQ(info[0].Name.TOSTRING(0, 3), u"amp");
  EXPECT_EQ(info[0].Type, FILTERPARAM_FLOAT);
  // The range is written as minimum, maximum, default: "0,2,0.5" gives a maximum of 2 and a
  // default of 0.5.
  EXPECT_EQ(info[0].Max, 2);
  EXPECT_EQ(info[0].Default, 0.5);
  EXPECT_EQ(info[1].Type, FILTERPARAM_COMBO);
  EXPECT_EQ(info[1].Max, 0);
  // Changing a parameter drops the preset and counts one more change.
  EXPECT_EQ(mod->SETPARAM(0, u"0.75"), 2);
  EXPECT_EQ(mod->Src->FINDIDENT(u"Preset"), nullptr);
  // Writing the value that is already there counts as no change.
  EXPECT_EQ(mod->SETPARAM(0, u"0.75"), 0);

  // A count far beyond the block's keys ends at once.
  test::TLoadedProps huge =
      LoadProps(TwoKeys(Mod("Opacity", "1", {"pcount=2147483647"})), fiveSeconds);
  EXPECT_EQ(OnlyMod(huge)->GETPARAMSCOUNT(), 0);
}

}  // namespace
}  // namespace sp
