/*
 * Checks the register of temporary folders that are deleted, together with their lock files, when
 * the program ends. Locked makes a real folder, opens a lock file beside it and registers the
 * pair; the tests then release through DoneUnit or RELEASEALL, or call UNLOCK directly, and look
 * at what is left on disk. The register is shared by the process, so a test that shuts it down
 * must start it again.
 */
#include "base/files/MVTEMPMANAGER.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "base/files/WPFILEUTILS.h"
#include "base/text/PathCase.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

class TempManagerTest : public testing::Test {
protected:
  // A folder with content and its open lock file, registered.
  std::u16string Locked(const std::string& name) {
    // The file sits one level down, so the folder goes only if its subfolders are emptied too.
    Temp.Put(name + "/inside/file.txt", "x");
    std::u16string folder = PathCase::FROMUTF8(Temp.Path() + "/" + name);
    TRef<TStream> lock = mvStream::WRITEFILE(folder + u".lock", true);
    EXPECT_TRUE(lock);
    REGISTERTEMPFOLDER(folder, std::move(lock));
    return folder;
  }
  // Looks at the entry itself without following a link.
  bool Exists(const std::string& relative) const { return fs::exists(fs::symlink_status(Temp.Path() + "/" + relative)); }

  test::TempFolder Temp;
};

TEST_F(TempManagerTest, RegisteredFoldersGoAtExitWithTheirLocks) {
  Locked("first");
  Locked("second");
  ASSERT_NE(TEMPS, nullptr);
  EXPECT_EQ(TEMPS->GETCOUNT(), 2);
  EXPECT_EQ(VENDORTEMPNAME, u"MORVEL_TEMP_ROOT");
  MVTEMPMANAGER::DoneUnit();
  EXPECT_EQ(TEMPS, nullptr);
  EXPECT_TRUE(VENDORTEMPNAME.empty());
  for (const char* gone : {"first", "first.lock", "second", "second.lock"}) EXPECT_FALSE(Exists(gone)) << gone;
  // DoneUnit left TEMPS null, and later tests need the register again.
  MVTEMPMANAGER::InitUnit();
}

// Permissions do not bind the superuser: as root the release runs in a child as nobody.
TEST_F(TempManagerTest, AFolderThatCannotGoKeepsItsLock) {
  Locked("busy");
  // Deleting a file needs write permission on the folder that holds it, so file.txt has to stay
  // and keeps its parents in place.
  fs::permissions(Temp.Path() + "/busy/inside", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(test::RunUnprivileged(Temp.Path(), [this] {
    RELEASEALL();
    EXPECT_TRUE(Exists("busy/inside/file.txt"));
    EXPECT_TRUE(Exists("busy.lock"));
    // The registration is dropped even though the folder stayed.
    EXPECT_EQ(TEMPS->GETCOUNT(), 0);
  }));
  fs::permissions(Temp.Path() + "/busy/inside", fs::perms::owner_all);
  RELEASEALL();  // a child's release leaves this process's registration behind
}

TEST_F(TempManagerTest, AMissingFolderIsNotReleased) {
  EXPECT_FALSE(UNLOCK(PathCase::FROMUTF8(Temp.Path() + "/missing"), nullptr));
  Temp.Put("plain/file.txt", "x");
  // A null lock is accepted, and the folder is deleted.
  EXPECT_TRUE(UNLOCK(PathCase::FROMUTF8(Temp.Path() + "/plain"), nullptr));
  EXPECT_FALSE(Exists("plain"));
}

}  // namespace
}  // namespace sp
