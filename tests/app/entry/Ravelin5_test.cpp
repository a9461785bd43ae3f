/*
 * Checks how two paths are worked out from the player's bundle and executable: the program file,
 * and the place of a wrapper library. Each row of the table gives both inputs and both expected
 * results, and one parameterised test runs them all. The functions get plain strings, and the rows
 * need no such folders on disk.
 */
#include "app/entry/Ravelin5.h"

#include <gtest/gtest.h>

#include <string>

namespace sp {
namespace {

// In a row where bundle and executable are equal, the player runs without a bundle around it.
struct BundleCase {
  const char* name;
  std::u16string bundle;
  std::u16string executable;
  std::u16string programFile;
  std::u16string wrapper;
};

class ProgramFile : public testing::TestWithParam<BundleCase> {};

TEST_P(ProgramFile, IsTheShowFolderOrTheExecutable) {
  const BundleCase& c = GetParam();
  EXPECT_EQ(Ravelin5::PARENTBUNDLEPATH(c.bundle, c.executable), c.programFile);
  // The two results are independent: a bundle outside a show folder has its executable as program
  // file, yet its wrapper still lies in the bundle's Contents/Resources.
  EXPECT_EQ(Ravelin5::WRAPPERPATH(c.bundle, c.executable, u"libw.so"), c.wrapper);
}

const std::u16string kInFolder = u"/s/Show.app/Contents/Resources/viewer.app";
// Built from kInFolder, so it must stay below it: globals in one source file are initialised from
// top to bottom.
const std::u16string kInFolderExe = kInFolder + u"/Contents/Linux/slideplayer";

// The first row climbs from /s/Show.app/Contents/Resources/viewer.app to /s/Show.app. The later
// rows each break one condition for that climb, such as an outer folder without ".app" or "Other"
// in place of "Resources", and get the executable back. In BuildTree the wrapper sits beside the
// executable, as /b/bin/libw.so.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramFile,
    testing::Values(
        BundleCase{"InAShowFolder", kInFolder, kInFolderExe, u"/s/Show.app",
                   kInFolder + u"/Contents/Resources/libw.so"},
        // Outside a show folder the executable stands for the bundle.
        BundleCase{"BuildTree", u"/b/bin/slideplayer", u"/b/bin/slideplayer",
                   u"/b/bin/slideplayer", u"/b/bin/libw.so"},
        // A player bundle on its own is no show folder.
        BundleCase{"LoneBundle", u"/opt/viewer.app", u"/opt/viewer.app/Contents/Linux/p",
                   u"/opt/viewer.app/Contents/Linux/p",
                   u"/opt/viewer.app/Contents/Resources/libw.so"},
        BundleCase{"OuterNotABundle", u"/s/Show/Contents/Resources/viewer.app",
                   u"/s/Show/Contents/Resources/viewer.app/Contents/Linux/p",
                   u"/s/Show/Contents/Resources/viewer.app/Contents/Linux/p",
                   u"/s/Show/Contents/Resources/viewer.app/Contents/Resources/libw.so"},
        BundleCase{"NotUnderResources", u"/s/Show.app/Contents/Other/viewer.app",
                   u"/s/Show.app/Contents/Other/viewer.app/Contents/Linux/p",
                   u"/s/Show.app/Contents/Other/viewer.app/Contents/Linux/p",
                   u"/s/Show.app/Contents/Other/viewer.app/Contents/Resources/libw.so"},
        // ".app" alone names no folder.
        BundleCase{"BareAppName", u"/.app/Contents/Resources/viewer.app",
                   u"/.app/Contents/Resources/viewer.app/Contents/Linux/p",
                   u"/.app/Contents/Resources/viewer.app/Contents/Linux/p",
                   u"/.app/Contents/Resources/viewer.app/Contents/Resources/libw.so"}),
    [](const testing::TestParamInfo<BundleCase>& info) { return info.param.name; });

}  // namespace
}  // namespace sp
