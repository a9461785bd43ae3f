/*
 * Checks sizes and names that are worked out by plain arithmetic and string search, against small
 * hand-made inputs, so no GL context is needed.
 */
#include "render/gl/OGLUTILS.h"

#include <gtest/gtest.h>

namespace sp {
namespace {

TEST(OglUtils, LevelsCountIsHowOftenASideHalvesBeforeZero) {
  // For 300 the sides are 300, 150, 75, 37, 18, 9, 4, 2 and 1, each rounded down: nine levels.
  struct {
    int32_t Side, Levels;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {300, 9}, {4096, 13}};
  for (auto& c : cases) EXPECT_EQ(GETLEVELSCOUNT(c.Side), c.Levels) << c.Side;
  EXPECT_EQ(GETLEVELSCOUNTBYSIZE(300, 200), 9);
}

TEST(OglUtils, VertexBlockLaysOutTheArraysOneAfterTheOther) {
  TVertexListInfo info;
  // With 10 vertices, positions and normals take 12 bytes each, a pair of coordinates 8, and each
  // of the three colour arrays 4. An array left out has offset -1.
  EVALVERTEXLISTSIZE(VF_COLORS | VF_NORMALS, 2, 10, info);
  EXPECT_EQ(info.Positions, 0);
  EXPECT_EQ(info.TexCoords[0], 120);
  EXPECT_EQ(info.TexCoords[1], 200);
  EXPECT_EQ(info.TexCoords[2], -1);
  EXPECT_EQ(info.Colors, 280);
  EXPECT_EQ(info.WhiteAlpha, 320);
  EXPECT_EQ(info.OpaqueColors, 360);
  EXPECT_EQ(info.Normals, 400);
  EXPECT_EQ(info.Size, 520);
  EVALVERTEXLISTSIZE(0, 0, 10, info);
  EXPECT_EQ(info.Colors, -1);
  EXPECT_EQ(info.Normals, -1);
  EXPECT_EQ(info.Size, 120);
}

// A name counts only as a whole word of the list: a longer extension that begins with it does not.
TEST(OglUtils, AnExtensionIsListedOnlyAsAWholeWord) {
  // The longer name stands first, so the search must go on after a false match.
  const char* list = "GL_ARB_sync_extra GL_MESA_pack_invert GL_ARB_sync";
  EXPECT_TRUE(GLEXTENSIONLISTED(list, "GL_MESA_pack_invert"));
  EXPECT_TRUE(GLEXTENSIONLISTED(list, "GL_ARB_sync"));
  EXPECT_FALSE(GLEXTENSIONLISTED(list, "GL_MESA_pack"));
  EXPECT_FALSE(GLEXTENSIONLISTED("GL_ARB_sync_extra", "GL_ARB_sync"));
  EXPECT_FALSE(GLEXTENSIONLISTED(nullptr, "GL_ARB_sync"));
}

}  // namespace
}  // namespace sp
