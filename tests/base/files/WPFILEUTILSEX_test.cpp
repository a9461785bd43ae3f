/*
 * Checks that one stat query fills a file record with name, extension position, attributes, size
 * and dates. The tests make real files in a temporary folder, ask GETFILEINFO about them and
 * compare the fields.
 */
#include "base/files/WPFILEUTILSEX.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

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
    // The place of the last dot counted from 1, so 7 in ".x.tar.gz"; a name without a dot gives
    // its length, 5 for "plain".
    int32_t ExtPos;
    uint16_t Attr;
    int64_t Size;
  };
  for (Case c : {Case{u".x.tar.gz", 7, TFILEPARAMS::ATTRHIDDEN, 7}, Case{u"plain", 5, 0, 0},
                 Case{u".hidden", 1, TFILEPARAMS::ATTRHIDDEN | TFILEPARAMS::ATTRFOLDER, -1}}) {
    TFILEPARAMS params;
    ASSERT_TRUE(WPFILEUTILSEX::GETFILEINFO(folder.Path16() + u"/" + c.Name, params));
    EXPECT_EQ(params.Name, c.Name);
    EXPECT_EQ(params.ExtPos, c.ExtPos) << std::filesystem::path(c.Name);
    EXPECT_EQ(params.Attr, c.Attr) << std::filesystem::path(c.Name);
    EXPECT_EQ(params.IsFolder, (c.Attr & TFILEPARAMS::ATTRFOLDER) != 0);
    // A folder's own size depends on the file system, so -1 in the table leaves it unchecked.
    if (c.Size >= 0) {
      EXPECT_EQ(params.Size, c.Size);
    }
    // Path stays empty although a full path was passed in.
    EXPECT_TRUE(params.Path.empty());
  }
  TFILEPARAMS params;
  EXPECT_FALSE(WPFILEUTILSEX::GETFILEINFO(folder.Path16() + u"/missing", params));
}

TEST(FileParams, DatesToTheMillisecond) {
  test::TempFolder folder;
  folder.Put("dated", "");
  // 2000-02-29 12:34:56.789 UTC for access and modification.
  const timespec times[2] = {{951827696, 789000000}, {951827696, 789999999}};
  ASSERT_EQ(utimensat(AT_FDCWD, (folder.Path() + "/dated").c_str(), times, 0), 0);
  TFILEPARAMS params;
  ASSERT_TRUE(WPFILEUTILSEX::GETFILEINFO(folder.Path16() + u"/dated", params));
  // The modification time was set with 789999999 nanoseconds, so 789 shows that the rest is cut
  // off; rounding would give 790.
  for (const TDATETIME& date : {params.LastAccess, params.LastModified}) {
    EXPECT_EQ(date.Year, 2000);
    EXPECT_EQ(date.Month, 2);
    EXPECT_EQ(date.Day, 29);
    EXPECT_EQ(date.Hour, 12);
    EXPECT_EQ(date.Minute, 34);
    EXPECT_EQ(date.Second, 56);
    EXPECT_EQ(date.Milliseconds, 789);
  }
  // The kernel sets this time itself and utimensat cannot choose it, so only a lower bound can be
  // tested.
  EXPECT_GE(params.StatusChanged.Year, 2024);
}

}  // namespace
}  // namespace sp
