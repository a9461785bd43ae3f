/*
 * Creates a few files and a folder in a temporary place and checks the name, extension position,
 * attributes and size that GETFILEINFO reports for them.
 */
#include "base/WPFILEUTILSEX.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolder.h"

namespace sp {
namespace {

TEST(FileParams, FromTheStatRecord) {
  test::TempFolder folder;
  folder.Put(".x.tar.gz", "1234567");
  folder.Put("plain", "");
  folder.Put(".hidden/x", "");
  struct Case {
    const char16_t* Name;
    int32_t ExtPos;
    uint16_t Attr;
    int64_t Size;
  };
  // ExtPos is the index just after the last dot, 7 in ".x.tar.gz", or the length of the name when
  // it has no dot, 5 for "plain".
  for (Case c : {Case{u".x.tar.gz", 7, TFILEPARAMS::ATTRHIDDEN, 7}, Case{u"plain", 5, 0, 0},
                 Case{u".hidden", 1, TFILEPARAMS::ATTRHIDDEN | TFILEPARAMS::ATTRFOLDER, -1}}) {
    TFILEPARAMS params;
    ASSERT_TRUE(WPFILEUTILSEX::GETFILEINFO(folder.Path16() + u"/" + c.Name, params));
    EXPECT_EQ(params.Name, c.Name);
    EXPECT_EQ(params.ExtPos, c.ExtPos) << std::filesystem::path(c.Name);
    EXPECT_EQ(params.Attr, c.Attr) << std::filesystem::path(c.Name);
    EXPECT_EQ(params.IsFolder, (c.Attr & TFILEPARAMS::ATTRFOLDER) != 0);
    // A size of -1 skips the check, since a folder's own size depends on the file system.
    if (c.Size >= 0) {
      EXPECT_EQ(params.Size, c.Size);
    }
    EXPECT_TRUE(params.Path.empty());
  }
  TFILEPARAMS params;
  EXPECT_FALSE(WPFILEUTILSEX::GETFILEINFO(folder.Path16() + u"/missing", params));
}

}  // namespace
}  // namespace sp
