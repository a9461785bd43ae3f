#include "presentation/files/LooseFileNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LogLines.h"
#include "ShowFixtures.h"
#include "TempFolder.h"
#include "base/files/WPFILEUTILS.h"

namespace sp {
namespace {

using test::U16;

// A show folder with a sub-folder and links, a file beside it and a folder whose name begins
// like the show's; relative names start from the show folder, as the file streams take them.
class ShowFolderTest : public ::testing::Test {
 protected:
  ShowFolderTest() : SavedStart(PROGRAMSTARTPATH) {
    Folder.Put("outside.txt", "secret");
    Folder.Put("ShowTwin/x.jpg", "twin");
    Folder.Put("Show/clip.mp4", "clip");
    Folder.Put("Show/Sub/deep.jpg", "deep");
    std::filesystem::create_symlink("../outside.txt", Root() + "/Show/link-out.jpg");
    std::filesystem::create_directory_symlink("..", Root() + "/Show/up");
    std::filesystem::create_symlink("Sub/deep.jpg", Root() + "/Show/link-in.jpg");
    PROGRAMSTARTPATH = ShowFolder();
  }
  ~ShowFolderTest() override { PROGRAMSTARTPATH = SavedStart; }

  const std::string& Root() const { return Folder.Path(); }
  std::u16string ShowFolder() const { return U16(Root() + "/Show"); }

  test::TempFolder Folder;
  std::u16string SavedStart;
};

TEST_F(ShowFolderTest, NamesOutsideTheShowsFolderAreRefusedAndLogged) {
  const std::string root = Root();
  const std::string refused[] = {
      "/etc/passwd",
      root + "/outside.txt",
      "../outside.txt",
      "Sub/../../outside.txt",
      "Sub\\..\\..\\outside.txt",
      root + "/Show/../outside.txt",
      root + "/Show/link-out.jpg",
      "up/outside.txt",
      root + "/ShowTwin/x.jpg",
  };
  for (const std::string& name : refused) {
    test::TLogLines log;
    EXPECT_FALSE(FINDLOOSEFILE(U16(name)).empty()) << name << " exists";
    EXPECT_EQ(FINDSHOWFILE(U16(name), ShowFolder()), u"") << name;
    ASSERT_EQ(log.Lines.size(), 1u) << name;
    EXPECT_NE(log.Lines[0].find(U16(name)), std::u16string::npos);
  }
}

TEST_F(ShowFolderTest, NamesInTheShowsFolderOrBelowAreFound) {
  const std::string root = Root();
  const std::string accepted[] = {
      "clip.mp4",
      "Sub/deep.jpg",
      "sub\\DEEP.JPG",
      "Sub/../clip.mp4",
      root + "/Show/clip.mp4",
      root + "/show/sub/../CLIP.MP4",
      root + "/Show/link-in.jpg",
  };
  for (const std::string& name : accepted) {
    test::TLogLines log;
    EXPECT_NE(FINDSHOWFILE(U16(name), ShowFolder()), u"") << name;
    EXPECT_TRUE(log.Lines.empty()) << name;
  }
  // Without a show folder (plain disk files) any file is found.
  EXPECT_NE(FINDSHOWFILE(U16(root + "/outside.txt"), u""), u"");
  EXPECT_EQ(FINDSHOWFILE(u"missing.jpg", ShowFolder()), u"");
}

TEST_F(ShowFolderTest, TheShowsFolderIsTheFolderOfItsFile) {
  EXPECT_EQ(SHOWFOLDER(U16(Root() + "/Show/show.dat")), ShowFolder());
  EXPECT_EQ(SHOWFOLDER(u"Sub\\project.tes"), ShowFolder() + u"/Sub");
  EXPECT_TRUE(ISINFOLDER(u"clip.mp4", SHOWFOLDER(u"show.dat")));
  // The folder itself is not a file in it.
  EXPECT_FALSE(ISINFOLDER(ShowFolder(), ShowFolder()));
}

}  // namespace
}  // namespace sp
