// Folder trees made and deleted on the real file system.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "base/files/WPFILEUTILS.h"
#include "base/text/PathCase.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder of its own and helpers that take paths relative to it.
class FolderTest : public testing::Test {
protected:
  std::u16string At(const std::string& relative) const { return PathCase::FROMUTF8(Temp.Path() + "/" + relative); }
  // The status is that of the entry itself, so a link to a folder does not count as a folder.
  bool IsFolder(const std::string& relative) const { return fs::is_directory(fs::symlink_status(Temp.Path() + "/" + relative)); }
  bool Exists(const std::string& relative) const { return fs::exists(fs::symlink_status(Temp.Path() + "/" + relative)); }

  test::TempFolder Temp;
};

TEST_F(FolderTest, CreatesMissingParents) {
  fs::create_directory(Temp.Path() + "/a");
  // Only "a" exists, so both b and c have to be made; the closing slash must not count as another,
  // empty folder name.
  EXPECT_TRUE(FORCECREATEFOLDER(At("a/b/c/")));
  EXPECT_TRUE(IsFolder("a/b/c"));
  EXPECT_TRUE(FORCECREATEFOLDER(At("a/b/c")));  // already there
  EXPECT_FALSE(FORCECREATEFOLDER(u""));
  // Unlike FORCECREATEFOLDER, which treats an existing folder as success.
  EXPECT_FALSE(RECCREATEFOLDER(At("a/b")));  // an existing folder cannot be made again
  Temp.Put("file", "x");
  // A plain file stands where the parent folder would have to be.
  EXPECT_FALSE(FORCECREATEFOLDER(At("file/sub")));
  EXPECT_FALSE(CREATEFOLDERHERE(TFileRef{Temp.Path()}, u""));
}

TEST_F(FolderTest, DeletesATreeButNotWhatLinksPointTo) {
  Temp.Put("tree/one.txt", "1");
  Temp.Put("tree/sub/two.txt", "2");
  Temp.Put("tree/sub/deeper/three.txt", "3");
  Temp.Put("tree/.hidden", "h");
  Temp.Put("outside/keep.txt", "k");
  // Lies inside the tree but points out of it: a deletion that followed the link would take
  // keep.txt along.
  fs::create_directory_symlink(Temp.Path() + "/outside", Temp.Path() + "/tree/sub/link-to-folder");
  fs::create_symlink(Temp.Path() + "/outside/keep.txt", Temp.Path() + "/tree/link-to-file");

  EXPECT_TRUE(FORCEDELETEFOLDER(At("tree")));
  EXPECT_FALSE(Exists("tree"));
  EXPECT_EQ(Temp.Get("outside/keep.txt"), "k");
}

TEST_F(FolderTest, DeletesOnlyFolders) {
  Temp.Put("file", "x");
  Temp.Put("target/keep.txt", "k");
  fs::create_directory_symlink(Temp.Path() + "/target", Temp.Path() + "/link");
  EXPECT_FALSE(FORCEDELETEFOLDER(At("file")));
  // A link to a folder is refused as a starting point, and both the link and its target survive.
  EXPECT_FALSE(FORCEDELETEFOLDER(At("link")));
  EXPECT_FALSE(FORCEDELETEFOLDER(At("missing")));
  EXPECT_EQ(Temp.Get("file"), "x");
  EXPECT_TRUE(Exists("link"));
  EXPECT_EQ(Temp.Get("target/keep.txt"), "k");
}

// The entries here can be listed but not removed, so a deletion that read the folder again until
// it was empty would never return.
TEST(FolderDeletion, EndsWhenNothingMoreCanBeDeleted) {
  // The kernel refuses to delete what a process folder lists, to every user.
  EXPECT_FALSE(RECDELETEFOLDER(TFileRef{"/proc/self/fdinfo"}));
  EXPECT_FALSE(RECDELETEFOLDER(TFileRef{"/no/such/folder"}));
}

// Permissions do not bind the superuser: as root the deletion runs in a child as nobody.
TEST_F(FolderTest, StopsAtEntriesItMayNotDelete) {
  Temp.Put("tree/gone.txt", "g");
  Temp.Put("tree/locked/stays.txt", "s");
  // Read and enter but no writing: stays.txt can be seen, yet its entry cannot be removed.
  chmod((Temp.Path() + "/tree/locked").c_str(), 0500);
  EXPECT_TRUE(test::RunUnprivileged(Temp.Path(), [this] {
    EXPECT_FALSE(FORCEDELETEFOLDER(At("tree")));
    // One entry that cannot go does not save the others: the call reports failure but has still
    // deleted what it could.
    EXPECT_FALSE(Exists("tree/gone.txt"));
    EXPECT_EQ(Temp.Get("tree/locked/stays.txt"), "s");
  }));
  // Gives the owner the right to empty the folder again.
  chmod((Temp.Path() + "/tree/locked").c_str(), 0700);
}

TEST(StartFolder, IsTheFolderOfTheProgramAndTheCurrentFolder) {
  char exe[PATH_MAX] = {};
  // readlink writes no closing zero; the zeroed array and the byte held back by the -1 supply it.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::u16string expected = PathCase::FROMUTF8(fs::path(exe).parent_path().string());
  EXPECT_EQ(LAUNCHDIRECTORY, expected);
  EXPECT_EQ(PROGRAMSTARTPATH, expected);
  // Holds only while the working folder is the program's own, so a test that changed it would have
  // to change it back.
  EXPECT_EQ(GETCURRENTPATH(false), expected);
}

}  // namespace
}  // namespace sp
