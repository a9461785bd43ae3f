/*
 * Runs the file-name helpers against real files in a temporary folder, then checks the preferences
 * folder and the bundle path. Names go in as UTF-16 while the set-up and several checks go through
 * std::filesystem, so those results don't rest on the helpers themselves. Lookups and listings
 * work in two steps: GETFILEREF turns a name into a reference, and an iterator opened on that
 * reference hands out entries until a status ends the loop.
 */
#include "base/files/macFileAPI.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "TempFolder.h"
#include "base/files/WPFILEUTILS.h"

namespace sp {
namespace {

using test::TempFolder;

TEST(FileServices, ExistenceInformationAndDeletion) {
  TempFolder folder;
  folder.Put("f.dat", "12345");
  folder.Put("d/inner", "");
  std::filesystem::create_symlink(folder.Path() + "/f.dat", folder.Path() + "/link");
  std::filesystem::create_symlink(folder.Path() + "/gone", folder.Path() + "/dangling");
  const std::u16string base = folder.Path16() + u"/";
  struct Case {
    const char16_t* Name;
    bool File, Folder;
  };
  // Links are followed: one to a file counts as a file, one whose target is gone counts as neither
  // file nor folder. A slash at the end still finds the folder.
  for (Case c : {Case{u"f.dat", true, false}, Case{u"d", false, true}, Case{u"d/", false, true},
                 Case{u"link", true, false}, Case{u"dangling", false, false},
                 Case{u"missing", false, false}}) {
    EXPECT_EQ(FILEEXISTS(base + c.Name), c.File) << std::filesystem::path(c.Name);
    EXPECT_EQ(FOLDEREXISTS(base + c.Name), c.Folder) << std::filesystem::path(c.Name);
  }

  TMACOSFILEINFO info;
  ASSERT_TRUE(macFileAPI::GETFILEINFO(base + u"f.dat", info));
  EXPECT_EQ(info.Name, u"f.dat");
  EXPECT_EQ(info.CatalogInfo.DataLogicalSize, 5);
  EXPECT_EQ(info.CatalogInfo.NodeFlags, 0);
  // The name comes back without the slash it was asked with: "d/" gives "d".
  ASSERT_TRUE(macFileAPI::GETFILEINFO(base + u"d/", info));
  EXPECT_EQ(info.Name, u"d");
  EXPECT_EQ(info.CatalogInfo.NodeFlags, TCatalogInfo::NODEISDIRECTORY);
  EXPECT_FALSE(macFileAPI::GETFILEINFO(base + u"missing", info));
  TFileRef ref;
  EXPECT_LT(GETFILEREF(base + u"missing", ref), 0);

  // Deleting a link removes the link, never what it points at; a full folder stays.
  FILEDELETE(base + u"link");
  // Both existence checks answer false for this link, so a delete that asked them first would
  // leave it behind.
  FILEDELETE(base + u"dangling");
  FILEDELETE(base + u"d");
  EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/f.dat"));
  EXPECT_FALSE(std::filesystem::is_symlink(folder.Path() + "/link"));
  EXPECT_FALSE(std::filesystem::is_symlink(folder.Path() + "/dangling"));
  EXPECT_TRUE(FOLDEREXISTS(base + u"d"));
  // Once its only entry is gone, the same call that left the folder alone removes it.
  FILEDELETE(base + u"d/inner");
  FILEDELETE(base + u"d");
  EXPECT_FALSE(FOLDEREXISTS(base + u"d"));

  // An empty name stands for the root. In the next check U+00E9 turns into its two UTF-8 bytes, C3
  // A9.
  EXPECT_EQ(GETMACOSPOSIXNAME(u""), "/");
  EXPECT_EQ(GETMACOSPOSIXNAME(u"/t\u00E9"), "/t\xC3\xA9");
}

TEST(FileServices, ListsAFolderOneEntryAtATime) {
  TempFolder folder;
  folder.Put("a.txt", "");
  folder.Put("sub/b.txt", "");
  TFileRef ref;
  ASSERT_EQ(GETFILEREF(folder.Path16(), ref), 0);
  TFSIterator iterator = OPENITERATOR(ref, 0);
  ASSERT_TRUE(iterator);
  std::vector<std::pair<std::u16string, uint16_t>> seen;
  TMACOSFILEINFO info;
  // Starts as true so that the check after the loop shows the call has written it.
  bool changed = true;
  int32_t status;
  // Status 0 means an entry was delivered; the regular way out is ERRFSNOMOREITEMS, not a flag.
  while ((status = GETNEXTFILEINFO(*iterator, info, changed)) == 0)
    seen.emplace_back(info.Name, info.CatalogInfo.NodeFlags);
  EXPECT_EQ(status, ERRFSNOMOREITEMS);
  EXPECT_FALSE(changed);
  CLOSEITERATOR(iterator);
  EXPECT_FALSE(iterator);
  // A folder lists its entries in no fixed order, so they are sorted before comparing.
  std::sort(seen.begin(), seen.end());
  const std::vector<std::pair<std::u16string, uint16_t>> expected = {
      {u"a.txt", 0}, {u"sub", TCatalogInfo::NODEISDIRECTORY}};
  EXPECT_EQ(seen, expected);

  // A plain file gets a valid reference, but no iterator opens on it.
  ASSERT_EQ(GETFILEREF(folder.Path16() + u"/a.txt", ref), 0);
  EXPECT_FALSE(OPENITERATOR(ref, 0));
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : Name(name) {
    const char* old = getenv(name);
    // Copied before setenv runs, because the text getenv points at may change with the variable.
    if (old) Saved = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (Saved)
      setenv(Name, Saved->c_str(), 1);
    else
      unsetenv(Name);
  }

private:
  // Only the pointer is kept, so the name has to outlive this object; string literals do.
  const char* Name;
  // Empty means the variable was not set at all, which differs from being set to an empty text:
  // the destructor then unsets it.
  std::optional<std::string> Saved;
};

TEST(FileServices, PreferencesFolderFollowsXdgConfigHome) {
  TempFolder folder;
  // Neither "conf" nor "deeper" exists yet, so creating the folder has to make both levels.
  std::string config = folder.Path() + "/conf/deeper";
  ScopedEnv configHome("XDG_CONFIG_HOME", config);
  EXPECT_EQ(GETPREFERENCESPATH(), u"");  // looked up without creating it
  std::u16string created = GETSYSTEMFOLDER(PREFERENCESFOLDERTYPE);
  EXPECT_EQ(created, folder.Path16() + u"/conf/deeper");
  EXPECT_EQ(std::filesystem::status(config).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(GETPREFERENCESPATH(), created);
  EXPECT_EQ(GETFOLDERBYTYPE(0x74656D70, true), u"");  // other folder types are not known here

  // A relative setting is ignored for the home folder's .config.
  ScopedEnv relative("XDG_CONFIG_HOME", "relative");
  // Destructors run in reverse order, so XDG_CONFIG_HOME goes back to the conf folder first and
  // then to the value it had before the test.
  ScopedEnv home("HOME", folder.Path());
  EXPECT_EQ(GETSYSTEMFOLDER(PREFERENCESFOLDERTYPE), folder.Path16() + u"/.config");
}

TEST(FileServices, BundleOfTheRunningProgram) {
  struct Case {
    const char* Exe;
    const char* Bundle;
  };
  // The bundle is the nearest folder with a name before ".app" that holds Contents/MacOS and the
  // program. When a part of that pattern is missing, the program's own path comes back unchanged.
  for (Case c : {Case{"/opt/Show.app/Contents/MacOS/player", "/opt/Show.app"},
                 Case{"/opt/Show.app/Contents/Resources/Viewer.app/Contents/MacOS/player",
                      "/opt/Show.app/Contents/Resources/Viewer.app"},
                 Case{"/usr/bin/player", "/usr/bin/player"},
                 Case{"/opt/Show.app/Other/MacOS/player", "/opt/Show.app/Other/MacOS/player"},
                 Case{"/.app/Contents/MacOS/player", "/.app/Contents/MacOS/player"},
                 Case{"player", "player"}})
    EXPECT_EQ(macFileAPI::BUNDLEOFEXECUTABLE(c.Exe), c.Bundle) << c.Exe;
  EXPECT_EQ(std::filesystem::path(GETAPPBUNDLENAME()),
            std::filesystem::canonical("/proc/self/exe"));
  // The start-up has since moved into the program's folder; the folder it began in stays known.
  EXPECT_TRUE(std::filesystem::path(INITIALPATH).is_absolute());
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(INITIALPATH)));
}

}  // namespace
}  // namespace sp
