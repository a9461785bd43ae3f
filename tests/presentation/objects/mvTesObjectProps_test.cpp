/*
 * Checks how an object's properties are loaded from text blocks, reloaded, rescaled, edited and
 * turned into field values at a given time. The usual path builds a block with the fixtures, loads
 * it against a set of slide times, moves the object with SETTIME and reads Values, which already
 * hold a result straight after loading. SETTIME keeps its place in the sorted key frames between
 * calls, so the order in which a test visits its times matters. Expected complaints are read from
 * standard output, through a capture that has to exist before the call that prints.
 */
#include "presentation/objects/mvTesObjectProps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CalcFixtures.h"
#include "CaptureStdout.h"
#include "PropsFixtures.h"
#include "base/math/RunTimeRandom.h"

namespace sp {
namespace {

using test::Block;
using test::KeyPoint;
using test::Keys;
using test::LoadProps;

// Length, end of the previous effect, and how long before the end the next effect begins:
// prevEffectEnd stands for 1000 and NextEffectBegin for 5000 - 500 = 4500.
constexpr TTesSlideTimes fiveSeconds{5000, 1000, 500};

std::string Guid(std::string_view id) { return std::string("GUID=").append(id); }

// --- types and tables ---

TEST(ObjectProps, TypesComeFromClassNames) {
  // Class names match in any case but only as a whole, so "Fram" and "Frames" both give otNone.
  // AnimEnable turns an Image into otAniImage and leaves a Text as it is.
  struct Case {
    const char* className;
    const char* keys;
    TTesObjectType type;
  } cases[] = {
      {"Frame", "", otFrame},
      {"box", "", otBox},
      {"Splitter", "", otSplitter},
      {"Image", "", otImage},
      {"Image", "AnimEnable=1", otAniImage},
      {"image", "AnimEnable=0", otImage},
      {"Text", "AnimEnable=1", otText},
      {"BUTTON", "", otButton},
      {"Video", "", otVideo},
      {"viewport", "", otViewport},
      {"MaskStencil", "", otMaskStencil},
      {"MaskContent", "", otMaskContent},
      {"Picture", "", otNone},
      {"Fram", "", otNone},
      {"Frames", "", otNone},
  };
  for (const Case& c : cases) {
    test::TLoadedProps props = LoadProps(Block(c.className, Keys({c.keys})), fiveSeconds);
    EXPECT_EQ(props->Type, c.type) << c.className << " " << c.keys;
  }
  // The animated image has no class name of its own, since it is reached through "Image" plus a
  // key; the way back from type to name therefore gives an empty string.
  EXPECT_EQ(OBJECTTYPE2NAME(otAniImage), u"");
  EXPECT_EQ(OBJECTTYPE2NAME(otViewport), u"ViewPort");
}

TEST(ObjectProps, UnitStartDerivesTheFieldLayout) {
  test::CaptureStdout out;
  CHECKOBJECTTYPENAMES();
  const TAniFieldLayout layout = CHECKANIFIELDS(ANIFIELDS, FIELDCOUNT);
  EXPECT_EQ(out.Finish(), "");
  // Each group covers the fields from its first up to, but not including, its last: group 1 holds
  // fields 1, 2 and 3. Group 6 has no fields, which shows as 0 to 0.
  const int32_t first[GROUPCOUNT] = {0, 1, 4, 6, 9, 11, 0, 12};
  const int32_t last[GROUPCOUNT] = {1, 4, 6, 9, 11, 12, 0, 15};
  for (int32_t g = 0; g < GROUPCOUNT; ++g) {
    EXPECT_EQ(layout.GroupFirst[g], first[g]) << GROUPNAMES[g].size();
    EXPECT_EQ(layout.GroupLast[g], last[g]);
  }
  // Only the first field of each pair is listed: Position fills X and Y from one comma-separated
  // value, CenterPos does the same for the centre.
  EXPECT_EQ(layout.TwoPartKeys, (std::vector<int32_t>{afPosX, afCenterX}));
}

TEST(ObjectProps, UnitStartReportsABrokenFieldTable) {
  // A row out of place, a group beyond 7, and only one two-part key.
  const TAniField rows[] = {
      {grOpacity, 0, u"Opacity", u"Opacity", -1, 100},
      {grPos, 2, u"Pos.X", u"Position", 0, 0},
      {9, 2, u"Odd", u"Odd", -1, 0},
  };
  test::CaptureStdout out;
  const TAniFieldLayout layout = CHECKANIFIELDS(rows, 3);
  const std::string text = out.Finish();
  EXPECT_NE(text.find("row index differs"), std::string::npos) << text;
  EXPECT_NE(text.find("group out of range"), std::string::npos) << text;
  EXPECT_NE(text.find("two two-part keys expected"), std::string::npos) << text;
  // The layout is still built from where a row stands, not from the index it states: the Pos row
  // is at 1, so its group ends at 2; its stated index 2 would give 3.
  EXPECT_EQ(layout.GroupLast[grPos], 2);
}

// --- loading ---

TEST(ObjectProps, ABlockWithoutGuidGetsOne) {
  test::CaptureStdout out;
  test::TLoadedProps props =
      LoadProps(Block("Frame", Block("Box", Keys({"DeltaTime1=250"}), "child")), fiveSeconds);
  const std::string text = out.Finish();
  EXPECT_NE(text.find("TesObject GUID not Assigned"), std::string::npos) << text;
  ASSERT_EQ(props->Children.Count(), 1);
  TTesObjectProps* child = props->Children.Items[0];
  EXPECT_FALSE(child->Guid.ISEMPTY());
  // The GUID is written into the block, so that a reload matches the child.
  TIniList* block = child->Src;
  EXPECT_EQ(GETDATA(block->FINDIDENT(u"GUID")).TOSTRING(0, 100), child->Guid.TOSTRING(0, 100));
  EXPECT_EQ(child->DeltaTime1, 250);
  EXPECT_EQ(child->Parent, props.Props.get());
}

// Without the keys both delays are 0 and TreeNode is 1, so an object leaves the tree only by an
// explicit TreeNode=0.
TEST(ObjectProps, DelaysAndTreeNodeAreRead) {
  test::TLoadedProps props = LoadProps(
      Block("Image", Keys({"DeltaTime1=120", "DeltaTime2=340", "TreeNode=0"})), fiveSeconds);
  EXPECT_EQ(props->DeltaTime1, 120);
  EXPECT_EQ(props->DeltaTime2, 340);
  EXPECT_EQ(props->TreeNode, 0);
  test::TLoadedProps plain = LoadProps(Block("Image", ""), fiveSeconds);
  EXPECT_EQ(plain->DeltaTime1, 0);
  EXPECT_EQ(plain->DeltaTime2, 0);
  EXPECT_EQ(plain->TreeNode, 1);
}

// The opacity in the child's single key frame shows after a reload whether the new block was
// really read, not just the old object kept.
std::string Child(std::string_view guid, std::string_view opacity) {
  return Block(
      "Box",
      Keys({Guid(guid)}).append(KeyPoint({"Time=0", std::string("Opacity=").append(opacity)})),
      "c");
}

TEST(ObjectProps, AReloadMatchesChildrenByGuidAndKeyFramesByPosition) {
  test::TLoadedProps props = LoadProps(
      Block("Frame", KeyPoint({"Time=0"}) + KeyPoint({"Time=1000"}) + Child("A", "10") +
                         Child("B", "20") + Child("C", "30") + Child("D", "40") + Child("E", "50")),
      fiveSeconds);
  ASSERT_EQ(props->Children.Count(), 5);
  // A copy, because the reload changes the list in place. Some of these objects are dropped by it,
  // so afterwards the pointers are only compared and not followed.
  std::vector<TTesObjectProps*> before = props->Children.Items;
  TTesKeyFrame* firstKey = props->KeyFrames.Items[0];

  // A stays, E and C move forward, F is new, B and D are gone; one key frame is left.
  props.Reload(Block("Frame", KeyPoint({"Time=500"}) + Child("A", "11") + Child("E", "51") +
                                  Child("C", "31") + Child("F", "61")),
               fiveSeconds);
  const std::vector<TTesObjectProps*>& after = props->Children.Items;
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[4]);
  EXPECT_EQ(after[2], before[2]);
  for (TTesObjectProps* old : before) EXPECT_NE(after[3], old);
  const float opacities[] = {11, 51, 31, 61};
  // Kept children take their Index from the new order and their values from the new blocks; E
  // moves from 4 to 1 and its opacity from 50 to 51.
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(after[i]->Index, i);
    EXPECT_EQ(after[i]->Values[afOpacity], opacities[i]);
  }
  // Key frames carry no GUID, so the first one is reused for the new first block although its time
  // changes from 0 to 500, and the surplus second one goes.
  ASSERT_EQ(props->KeyFrames.Count(), 1);
  EXPECT_EQ(props->KeyFrames.Items[0], firstKey);
  EXPECT_EQ(firstKey->Time, 500);
}

TEST(ObjectProps, AShowNestedToTheReadersLimitLoadsAndAnimates) {
  // The reader refuses deeper nesting, which is what bounds the recursion of loading.
  const int32_t depth = TIniList::MAXNESTING - 1;
  std::string text;
  for (int32_t i = 0; i < depth; ++i)
    text.append("object o:Box\r\n").append(Guid(std::to_string(i))).append("\r\n");
  text.append(KeyPoint({"Time=0", "Opacity=0"}) + KeyPoint({"Time=1000", "Opacity=100"}));
  for (int32_t i = 0; i < depth; ++i) text.append("end\r\n");
  test::TLoadedProps props = LoadProps(text, fiveSeconds);
  TTesObjectProps* deepest = props.Props.get();
  int32_t levels = 1;
  while (deepest->Children.Count() > 0) deepest = deepest->Children.Items[0], ++levels;
  EXPECT_EQ(levels, depth);
  // Passing true carries the time down the tree, which is needed here: only the innermost object
  // has key frames.
  props->SETTIME(250, true);
  EXPECT_FLOAT_EQ(deepest->Values[afOpacity], 25);
  // Every level has its own GUID, so the reload keeps each object and the pointer to the deepest
  // one stays usable.
  props.Reload(text, fiveSeconds);
  props->SETTIME(750, true);
  EXPECT_FLOAT_EQ(deepest->Values[afOpacity], 75);

  // One more enclosing object pushes the key frames past the limit, and the whole document is
  // refused.
  text.insert(0, "object o:Box\r\n").append("end\r\n");
  EXPECT_FALSE(test::SlideDocument(text));
}

// --- values ---

TEST(ObjectProps, ObjectWithoutKeyFramesShowsTheDefaults) {
  // Opacity=20 stands on the object itself, not in a key frame, and so has no effect on Values,
  // whether the time is before, within or after the slide.
  test::TLoadedProps props = LoadProps(Block("Image", Keys({"Opacity=20"})), fiveSeconds);
  for (double t : {-100.0, 0.0, 2500.0, 99999.0}) {
    props->SETTIME(t, false);
    for (int32_t f = 0; f < FIELDCOUNT; ++f) EXPECT_EQ(props->Values[f], ANIFIELDS[f].Default);
  }
}

// A key frame's time is its origin plus its offset, with the fraction cut towards zero: SLIDEEND
// with 1500.9 gives 5000 + 1500 = 6500, and -3.9 gives -3. An unknown origin counts as the slide's
// begin, and text that is no number as 0. Times may lie past the slide's end.
TEST(ObjectProps, OriginsAndTimes) {
  struct Case {
    const char* keys;
    double time;
  } cases[] = {
      {"Time=250", 250},
      {"Origin=SlideBegin\r\nTime=250", 250},
      {"Origin=prevEffectEnd\r\nTime=250", 1250},
      {"Origin=NextEffectBegin\r\nTime=-250", 4250},
      {"Origin=SLIDEEND\r\nTime=1500.9", 6500},
      {"Origin=Elsewhere\r\nTime=7", 7},
      {"Time=12.5.7", 12},
      {"Time=-3.9", -3},
      {"Time=.9", 0},
      {"Time=ten", 0},
  };
  for (const Case& c : cases) {
    test::TLoadedProps props = LoadProps(Block("Box", KeyPoint({c.keys})), fiveSeconds);
    ASSERT_EQ(props->KeyFrames.Count(), 1);
    EXPECT_EQ(props->KeyFrames.Items[0]->Time, c.time) << c.keys;
  }
}

// Opacity at the times given, after moving through them in order.
std::vector<float> OpacitiesAt(TTesObjectProps* props, std::initializer_list<double> times) {
  std::vector<float> values;
  // Each step starts from where the last one left the object, so an unsorted list of times also
  // tests moving backwards.
  for (double t : times) {
    props->SETTIME(t, false);
    values.push_back(props->Values[afOpacity]);
  }
  return values;
}

TEST(ObjectProps, ValuesAtBetweenBeforeAndAfterKeyFrames) {
  test::TLoadedProps props = LoadProps(
      Block("Box", KeyPoint({"Time=0", "Opacity=0"}) + KeyPoint({"Time=1000", "Opacity=100"})),
      fiveSeconds);
  // Outside the key frames the nearest one holds: -50 gives the first value, and 6000, past the
  // slide's end, still gives the last.
  EXPECT_EQ(OpacitiesAt(props.Props.get(), {250, -50, 0, 1000, 999, 4000, 6000, 500}),
            (std::vector<float>{25, 0, 0, 100, 99.9f, 100, 100, 50}));
}

// Sorting must be stable, as the later of two key frames at one time wins from that time on. In
// the other order the value at 1000 would be 50 instead of 80, and at 1500 it would be 75 instead
// of 90.
TEST(ObjectProps, KeyFramesAtOneTimeKeepFileOrder) {
  // Written out of order: the two at 1000 keep their order in the file.
  test::TLoadedProps props = LoadProps(
      Block("Box", KeyPoint({"Time=2000", "Opacity=100"}) + KeyPoint({"Time=1000", "Opacity=50"}) +
                       KeyPoint({"Time=0", "Opacity=0"}) + KeyPoint({"Time=1000", "Opacity=80"})),
      fiveSeconds);
  const std::vector<TTesKeyFrame*>& keys = props->KeyFrames.Items;
  ASSERT_EQ(keys.size(), 4u);
  // Index follows the sorted position, not the position in the file: the key frame written first,
  // at 2000, ends up with Index 3.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(keys[i]->Index, i);
  EXPECT_EQ(keys[1]->Time, 1000);
  // The value jumps at 1000: the zero-length segment between the two interpolates nothing.
  EXPECT_EQ(OpacitiesAt(props.Props.get(), {500, 999, 1000, 1500, 999, 1000}),
            (std::vector<float>{25, 49.95f, 80, 90, 49.95f, 80}));
}

// A missing, empty or unreadable component counts as 0 without disturbing its partner, so ",6"
// gives 0 and 6. Components after the second are ignored.
TEST(ObjectProps, TwoPartKeysWithMissingComponents) {
  struct Case {
    const char* keys;
    float x, y, cx, cy;
  } cases[] = {
      {"Position=5,6\r\nCenterPos=7,8", 5, 6, 7, 8},
      {"Position=5", 5, 0, 0, 0},
      {"Position=,6\r\nCenterPos=1,2,3", 0, 6, 1, 2},
      {"Position=\r\nCenterPos=x,4", 0, 0, 0, 4},
  };
  for (const Case& c : cases) {
    test::TLoadedProps props = LoadProps(Block("Box", KeyPoint({c.keys})), fiveSeconds);
    EXPECT_EQ(props->Values[afPosX], c.x) << c.keys;
    EXPECT_EQ(props->Values[afPosY], c.y) << c.keys;
    EXPECT_EQ(props->Values[afCenterX], c.cx) << c.keys;
    EXPECT_EQ(props->Values[afCenterY], c.cy) << c.keys;
  }
}

TEST(ObjectProps, AKeyFrameWithoutAGroupIsSkippedByIt) {
  // The middle key frame carries everything but Pos (255 - 2).
  test::TLoadedProps props = LoadProps(
      Block("Box", KeyPoint({"Time=0", "Position=0,0", "Opacity=0"}) +
                       KeyPoint({"Time=1000", "grps=253", "Position=999,999", "Opacity=100"}) +
                       KeyPoint({"Time=2000", "Position=100,10", "Opacity=0"})),
      fiveSeconds);
  // Pos runs straight from 0 to 2000 and is half way at 1000: 50 and 5. Had the middle key frame
  // counted for it, 999 would appear; Opacity does use that key frame and reaches 100.
  props->SETTIME(1000, false);
  EXPECT_FLOAT_EQ(props->Values[afPosX], 50);
  EXPECT_FLOAT_EQ(props->Values[afPosY], 5);
  EXPECT_FLOAT_EQ(props->Values[afOpacity], 100);
}

// Bit n of the mask stands for group n, and the object type limits which bits a key frame keeps.
// 127 drops group 7 with the frame zoom, 63 drops group 6 as well, and 0 leaves nothing to
// animate. A dropped group shows its defaults, here 100, instead of the half-way values 50 and
// 200.
TEST(ObjectProps, GroupMasksPerObjectType) {
  const std::string keys = KeyPoint({"Time=0", "Opacity=0", "Zoom=100"}) +
                           KeyPoint({"Time=1000", "Opacity=100", "Zoom=300"});
  struct Case {
    const char* className;
    float opacity, zoom;
    uint32_t groups;
  } cases[] = {
      {"Image", 50, 200, 255},   {"Video", 50, 200, 255},      {"Text", 50, 100, 127},
      {"Button", 50, 100, 127},  {"Box", 50, 100, 63},         {"Frame", 50, 100, 63},
      {"Splitter", 100, 100, 0}, {"MaskStencil", 100, 100, 0}, {"MaskContent", 100, 100, 0},
  };
  for (const Case& c : cases) {
    test::TLoadedProps props = LoadProps(Block(c.className, keys), fiveSeconds);
    props->SETTIME(500, false);
    EXPECT_EQ(props->Values[afOpacity], c.opacity) << c.className;
    EXPECT_EQ(props->Values[afFrameS], c.zoom) << c.className;
    EXPECT_EQ(props->KeyFrames.Items[0]->Groups, c.groups) << c.className;
  }
}

// An offset counts in proportion to the room the zoom leaves, factor × zoom - 1, so that product
// is interpolated and then divided by the room at the current time. With factor 0.02, A = 10 × (2
// - 1) = 10, B = 30 × (4 - 1) = 90 and d = 0.02 × 150 - 1 = 2, which gives 50 / 2 = 25. An aspect
// of 0 or a size without width falls back to the factor 0.01 on both axes.
TEST(ObjectProps, FrameOffsetsAreCompensatedForTheZoom) {
  const std::string keys = KeyPoint({"Time=0", "Zoom=100", "OffsX=10", "OffsY=10"}) +
                           KeyPoint({"Time=1000", "Zoom=200", "OffsX=30", "OffsY=30"});
  struct Case {
    const char* aspectKeys;
    TFloatSize size;
    float framingX, framingY, offsX, offsY;
  } cases[] = {
      // Without an aspect both factors are 0.01: d = 0.5, A = 0, B = 30.
      {"", {300, 100}, 0.01f, 0.01f, 30, 30},
      // Wider than the aspect: factor X = 300 / 150 × 0.01, d = 2, A = 10, B = 90.
      {"EnableAspect=1\r\nAspect=1.5", {300, 100}, 0.02f, 0.01f, 25, 30},
      // Narrower: factor Y = 100 × 1.5 / 100 × 0.01; d = 1.25, A = 5, B = 60.
      {"EnableAspect=1\r\nAspect=1.5", {100, 100}, 0.01f, 0.015f, 30, 26},
      {"EnableAspect=1\r\nAspect=0", {300, 100}, 0.01f, 0.01f, 30, 30},
      {"EnableAspect=1\r\nAspect=1.5", {0, 100}, 0.01f, 0.01f, 30, 30},
  };
  for (const Case& c : cases) {
    test::TLoadedProps props = LoadProps(Block("Image", Keys({c.aspectKeys}) + keys), fiveSeconds);
    props->SETFRAMINGSIZE(c.size);
    EXPECT_FLOAT_EQ(props->FramingX, c.framingX) << c.aspectKeys;
    EXPECT_FLOAT_EQ(props->FramingY, c.framingY) << c.aspectKeys;
    props->SETTIME(500, false);
    EXPECT_FLOAT_EQ(props->Values[afFrameS], 150);
    EXPECT_NEAR(props->Values[afFrameX], c.offsX, 1e-4) << c.aspectKeys;
    EXPECT_NEAR(props->Values[afFrameY], c.offsY, 1e-4) << c.aspectKeys;
  }
  // Equal zooms interpolate linearly.
  test::TLoadedProps flat = LoadProps(
      Block("Image", KeyPoint({"Time=0", "OffsX=10"}) + KeyPoint({"Time=1000", "OffsX=30"})),
      fiveSeconds);
  // Both zooms default to 100, so the room is 0.01 × 100 - 1 = 0 and the compensated form would
  // divide by zero; the plain mean of 10 and 30 is expected.
  flat->SETTIME(500, false);
  EXPECT_FLOAT_EQ(flat->Values[afFrameX], 20);
}

TEST(ObjectProps, CursorsMovingAnyWayAgreeWithAComputationFromScratch) {
  // A fixed seed makes a failure repeatable with the same key frames and times.
  RandSeed(23);
  std::string keys;
  for (int32_t i = 0; i < 12; ++i) {
    // Repeated times, groups left out, values of every field.
    const int32_t time = Random(8) * 250;
    keys += KeyPoint({"Time=" + std::to_string(time), "grps=" + std::to_string(Random(256)),
                      "Opacity=" + std::to_string(Random(101)),
                      "Position=" + std::to_string(Random(500)) + "," + std::to_string(Random(9)),
                      "ScaleX=" + std::to_string(Random(300)), "Zoom=" + std::to_string(100 + i),
                      "OffsX=" + std::to_string(Random(50)), "Blur=" + std::to_string(i)});
  }
  test::TLoadedProps moving = LoadProps(Block("Image", keys), {2000, 100, 100});
  test::TLoadedProps fresh = LoadProps(Block("Image", keys), {2000, 100, 100});
  for (int32_t step = 0; step < 2000; ++step) {
    // Times run from before the first key frame to beyond the slide's end. About a quarter have no
    // fraction, so that they can land exactly on a key frame, where the choice of segment is most
    // delicate.
    const double t = Random(2400) - 200 + (Random(4) == 0 ? 0.0 : Random());
    moving->SETTIME(t, false);
    // Forgetting the place in the key frames makes this object search anew each time. Without it
    // both objects would step alike and share any mistake.
    fresh->RESETKFGROUPS();
    fresh->SETTIME(t, false);
    for (int32_t f = 0; f < FIELDCOUNT; ++f)
      ASSERT_EQ(moving->Values[f], fresh->Values[f]) << "t=" << t << " field " << f;
  }
}

// With nothing to interpolate towards, the one key frame holds at every time. It leaves out Pos
// (253 lacks bit 1), so its Position=5,5 is not used and X stays at the default 0.
TEST(ObjectProps, SingleKeyFrameKeepsItsValues) {
  test::TLoadedProps props = LoadProps(
      Block("Box", KeyPoint({"Time=1000", "Opacity=40", "grps=253", "Position=5,5"})), fiveSeconds);
  for (double t : {0.0, 1000.0, 3000.0, 9000.0}) {
    props->SETTIME(t, false);
    EXPECT_EQ(props->Values[afOpacity], 40);
    EXPECT_EQ(props->Values[afPosX], 0);
  }
}

TEST(ObjectProps, SlideTimesRescaleEveryTime) {
  test::TLoadedProps props =
      LoadProps(Block("Box", Keys({"DeltaTime1=1001", "DeltaTime2=1003"}) +
                                 KeyPoint({"Time=1001", "Opacity=0"}) + KeyPoint({"Time=1003"}) +
                                 Block("Box", Keys({Guid("child")}) + KeyPoint({"Time=3"}), "c")),
                fiveSeconds);
  const TTesSlideTimes halved{2500, 500, 250};
  props->SETSLIDETIMES(halved, 0.5f, false);
  // Halves round to the even neighbour: 1001 × 0.5 = 500.5 becomes 500, while 1003 × 0.5 = 501.5
  // becomes 502. The child's 1.5 becomes 2.
  EXPECT_EQ(props->DeltaTime1, 500);
  EXPECT_EQ(props->DeltaTime2, 502);
  EXPECT_EQ(props->KeyFrames.Items[0]->Time, 500);
  EXPECT_EQ(props->KeyFrames.Items[1]->Time, 502);
  EXPECT_EQ(props->Children.Items[0]->KeyFrames.Items[0]->Time, 2);
  // The slide times are taken over as given, not multiplied by the factor, and reach the children
  // too.
  EXPECT_EQ(props->SlideTimes.VisibleEnd, 2500);
  EXPECT_EQ(props->Children.Items[0]->SlideTimes.VisibleEnd, 2500);
  // Half way between 500 and 502. The second key frame names no opacity and so has the default
  // 100, which makes the value 50.
  props->SETTIME(501, false);
  EXPECT_FLOAT_EQ(props->Values[afOpacity], 50);

  // Factors below 0.0001 count as 1.
  for (float factor : {0.0f, 0.00009f, -2.0f, NAN}) {
    // NAN fails every comparison, so a plain test for "below 0.0001" would miss it. Each pass
    // works on the result of the one before, so a factor wrongly applied would also show in the
    // later passes.
    props->SETSLIDETIMES(halved, factor, false);
    EXPECT_EQ(props->KeyFrames.Items[0]->Time, 500) << factor;
  }
}

TEST(ObjectProps, RescalingSortsKeyFramesAgainAndKeepsTheModifiedState) {
  test::TLoadedProps props = LoadProps(
      Block("Box", KeyPoint({"Time=0", "Opacity=0"}) + KeyPoint({"Time=1000", "Opacity=100"}) +
                       KeyPoint({"Time=2000", "Opacity=0"})),
      fiveSeconds);
  // Starts from an unmodified list, so that the check after the rescaling shows that sorting again
  // does not mark it.
  props->KeyFrames.SAVED();
  TTesKeyFrame* last = props->KeyFrames.Items[2];
  // Written straight into the field, this leaves the list out of order: 0, 1000, 500. Doubled, the
  // times are 0, 2000, 1000, and the sort moves this key frame from index 2 to 1.
  last->Time = 500;
  props->SETSLIDETIMES(fiveSeconds, 2, false);
  EXPECT_EQ(props->KeyFrames.Items[1], last);
  EXPECT_EQ(last->Index, 1);
  EXPECT_EQ(last->Time, 1000);
  EXPECT_FALSE(props->KeyFrames.ISMODIFIED());
  props->SETTIME(1500, false);
  EXPECT_FLOAT_EQ(props->Values[afOpacity], 50);
}

TEST(ObjectProps, FreeingAKeyFrameLeavesTheListInOrder) {
  test::TLoadedProps props = LoadProps(
      Block("Box", KeyPoint({"Time=0", "Opacity=0"}) + KeyPoint({"Time=1000", "Opacity=100"}) +
                       KeyPoint({"Time=2000", "Opacity=0"})),
      fiveSeconds);
  // Puts the object between the second and third key frames, so that its place refers to the one
  // about to be freed.
  props->SETTIME(1500, false);
  Free(props->KeyFrames.Items[1]);
  ASSERT_EQ(props->KeyFrames.Count(), 2);
  EXPECT_EQ(props->KeyFrames.Items[1]->Index, 1);
  // The same time again must not return the earlier 50: the two key frames left both have opacity
  // 0.
  props->SETTIME(1500, false);
  EXPECT_FLOAT_EQ(props->Values[afOpacity], 0);
}

// A field's name gives its value whatever the flag. A group's name gives how far its current
// segment has run, from 0 to 1, and only when group time is asked for. Opacity names both a group
// and a field, so there the flag decides: 0.25 of the way, or the value 100.
TEST(ObjectProps, ParameterResolverGivesTimesAndFields) {
  test::TLoadedProps props = LoadProps(
      Block("Box", KeyPoint({"Time=0", "Position=0,0"}) + KeyPoint({"Time=1000", "Position=8,4"})),
      fiveSeconds);
  props->SETTIME(250, false);
  struct Case {
    const char* name;
    bool groupTime;
    double value;  // NAN: no getter
  } cases[] = {
      {"Pos", true, 0.25},     {"pos.y", false, 1},       {"Pos.X", true, 2},
      {"Pos", false, NAN},     {"Scale.X", false, 100},   {"Pos.Q", false, NAN},
      {"Opacity", false, 100}, {"Opacity", true, 0.25},   {"Color", true, 0},
      {"Frame.S", false, 100}, {"Angle.X.Y", false, NAN},
  };
  for (const Case& c : cases) {
    const std::string name(c.name);
    TRef<TCalcFunc> getter =
        props->ONGETPARAM(test::Bytes(name), 0, int32_t(name.size()), c.groupTime);
    // NAN equals nothing, not even itself, so the marker for "no getter" has to be recognised this
    // way.
    if (std::isnan(c.value)) {
      EXPECT_FALSE(getter) << c.name;
      continue;
    }
    ASSERT_TRUE(getter) << c.name;
    EXPECT_EQ(getter->ParamCount, 0);
    // It takes no parameters, yet its result changes with each SETTIME, so it must not be replaced
    // by a constant.
    EXPECT_FALSE(getter->Optimizable);
    TCalcStack stack;
    getter->EXEC(stack);
    EXPECT_DOUBLE_EQ(stack.Top, c.value) << c.name;
    EXPECT_DOUBLE_EQ(static_cast<TParamGetter*>(getter.get())->GETDEBUGVALUE(), c.value);
  }
}

TEST(ObjectProps, EditingAKeyFrameWritesItsBlock) {
  test::TLoadedProps props =
      LoadProps(Block("Box", KeyPoint({"Time=0", "grps=1", "Position=3"})), fiveSeconds);
  TTesKeyFrame* key = props->KeyFrames.Items[0];
  // Setting one half of a two-part key keeps the other, giving "3,2.5", and switches the field's
  // group on. The mask grows from 1 by 2 for Pos and by 32 for Blur to 35; without those bits the
  // new values would be left out of the animation.
  key->SETVALUE(afPosY, 2.5f);
  key->SETVALUE(afBlur, 1.25f);
  EXPECT_EQ(GETVALUE(key->Src->FINDIDENT(u"Position")), u"3,2.5");
  EXPECT_EQ(GETVALUE(key->Src->FINDIDENT(u"Blur")), u"1.250000");
  EXPECT_EQ(GETVALUE(key->Src->FINDIDENT(u"grps")), u"35");
  float value = 0;
  EXPECT_TRUE(key->GETVALUE(afPosY, value));
  EXPECT_EQ(value, 2.5f);
  EXPECT_TRUE(props->KeyFrames.ISMODIFIED());
  test::CaptureStdout out;
  // FIELDCOUNT is one past the last field: the call reports it and returns false.
  EXPECT_FALSE(key->GETVALUE(FIELDCOUNT, value));
  EXPECT_NE(out.Finish().find("field out of range"), std::string::npos);
}

}  // namespace
}  // namespace sp
