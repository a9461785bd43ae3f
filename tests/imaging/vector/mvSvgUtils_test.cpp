#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/vector/mvSvgUtils.h"

namespace sp {
namespace {

std::vector<TPathItem> Items(const TPath& p) {
  return {p.Items.begin(), p.Items.begin() + p.Count};
}

TEST(SvgPath, CommandsGiveItemsOfTheirKinds) {
  struct Case {
    const char* Text;
    std::vector<TPathItem> Expected;
  } cases[] = {
      {"M 1 1 L 5 1 L 5 5 Z", {{1, 1, 0}, {5, 1, 1}, {5, 5, 1}}},
      // Numbers after a move-to repeat as line-tos.
      {"M1 2 3 4", {{1, 2, 0}, {3, 4, 1}}},
      {"m 1 1 2 0", {{1, 1, 0}, {3, 1, 1}}},
      {"M1,1 l2,0 h3 v4 H0 V-1", {{1, 1, 0}, {3, 1, 1}, {6, 1, 1}, {6, 5, 1}, {0, 5, 1}, {0, -1, 1}}},
      {"M0 0 C 1 1 2 2 3 3", {{0, 0, 0}, {1, 1, 3}, {2, 2, 2}, {3, 3, 1}}},
      {"M0 0 c1 1 2 2 3 3 1 0 1 0 1 0",
       {{0, 0, 0}, {1, 1, 3}, {2, 2, 2}, {3, 3, 1}, {4, 3, 3}, {4, 3, 2}, {4, 3, 1}}},
      // Smooth segments mirror the last control point through the current point.
      {"M0 0 Q1 1 2 0 T 4 0", {{0, 0, 0}, {1, 1, 2}, {2, 0, 1}, {3, -1, 2}, {4, 0, 1}}},
      {"M0 0 C0 1 1 1 1 0 S2 -1 2 0",
       {{0, 0, 0}, {0, 1, 3}, {1, 1, 2}, {1, 0, 1}, {1, -1, 3}, {2, -1, 2}, {2, 0, 1}}},
      // After a line the mirrored point is the line's start reflected through its end.
      {"M0 0 L1 1 s 1 0 2 0", {{0, 0, 0}, {1, 1, 1}, {2, 2, 3}, {2, 1, 2}, {3, 1, 1}}},
      {"M0 0 Z M 1 1 .5 -.5e1 2 3", {{0, 0, 0}, {1, 1, 0}, {0.5f, -5, 1}, {2, 3, 1}}},
      {" \t\n", {}},
  };
  for (const Case& c : cases) {
    TPath path;
    EXPECT_EQ(PARSESVGPATH(c.Text, path), 0) << c.Text;
    EXPECT_EQ(Items(path), c.Expected) << c.Text;
  }
}

TEST(SvgPath, ParsingStopsWhereTheTextCannotBeRead) {
  struct Case {
    const char* Text;
    int32_t Stop;
  } cases[] = {
      {"L 1 1", 1},                 // no move-to first
      {"M 0 0 S 1 1 2 2", 7},       // a smooth cubic right after a move-to
      {"M 0 0 T 1 1", 7},
      {"M 0 0 L 1-2", 7},           // numbers must be separated
      {"M 0 0 Z L 2 2", 9},         // after a close only a move-to
      {"M 0 0 Z 1 1", 9},
      {"M 0 0 L 1 +-2", 7},
      {"M 0 0 X", 7},
      {"M 0 0 L 1", 7},
      {"12", 1},
      {"M 0 0 +1 2", 7},            // a plus sign does not repeat the command
  };
  for (const Case& c : cases) {
    TPath path;
    EXPECT_EQ(PARSESVGPATH(c.Text, path), c.Stop) << c.Text;
    EXPECT_EQ(PARSESVGPATHEX(c.Text).Count, 0) << c.Text;
  }
  EXPECT_EQ(PARSESVGPATHEX("M 1 2 L 3 4").Count, 2);
}

TEST(SvgPath, NumbersAndScanning) {
  int32_t pos = 1;
  float v = 0;
  ASSERT_TRUE(PARSESVGFLOAT("  -1.5e1 , 7", pos, v));
  EXPECT_EQ(v, -15);
  EXPECT_EQ(pos, 11);  // spaces, then one comma
  pos = 1;
  EXPECT_FALSE(PARSESVGFLOAT("e5", pos, v));
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(SCANWHILE("aab", "a", 1), 3);
  EXPECT_EQ(SCANWHILE("aaa", "a", 2), 4);
  TFloatPoint p;
  pos = 1;
  EXPECT_TRUE(PARSESVGFLOATPOINT("3,4", pos, p));
  EXPECT_EQ(p.X, 3);
  EXPECT_EQ(p.Y, 4);
}

}  // namespace
}  // namespace sp
