/*
 * Checks how a text is turned into a launch request and what a real launch then does. The fixture
 * swaps the shared launcher for a recorder, so LAUNCHBYNAME can be examined for the kind, target
 * and folder it asks for without starting anything. The LaunchForReal tests keep the GLib launcher
 * and judge it by the record file that a started script appends to, or by the log. The script runs
 * on its own, so that file is polled. The address test has two halves: a parent that prepares the
 * folders and a child process that launches with them in its environment.
 */
#include "platform/launch/RUNAPPPROC.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "LogLines.h"
#include "SelfProcess.h"
#include "TempFolder.h"
#include "base/text/mvUTF8.h"

namespace sp {
namespace {

std::u16string U(const std::string& s) { return UTF8TOWIDESTRING(s); }

void WriteExecutable(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), 0755);
}

// Waits up to 10 s for the file to hold at least one line.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // A closing newline is required, so a file caught with its line half written is read again.
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

class LaunchRoute : public testing::Test {
 protected:
  void SetUp() override {
    // The recorder captures this fixture, so it must not stay installed after the fixture is gone;
    // TearDown puts the GLib launcher back.
    RUNAPPPROC::LAUNCHER = [this](const TLaunchRequest& request) {
      Requests.push_back(request);
      return true;
    };
    Folder.Put("docs/Read me.pdf", "%PDF");
    Folder.Put("docs/bundle.app/Contents/Info", "");
    WriteExecutable(Folder.Path() + "/docs/tool", "#!/bin/sh\n");
  }
  void TearDown() override { RUNAPPPROC::LAUNCHER = TLauncherProc(RUNAPPPROC::GLIBLAUNCH); }

  test::TempFolder Folder;
  std::vector<TLaunchRequest> Requests;
};

TEST_F(LaunchRoute, EachTextTakesItsRoute) {
  const std::string root = Folder.Path();
  struct Case {
    std::string name;
    std::string startFolder;
    TLaunchRequest::TKind kind;
    std::string target;
    std::string folder;
  };
  const Case cases[] = {
      {"http://example.org/a?b=c d", "", TLaunchRequest::Uri, "http://example.org/a?b=c d", ""},
      {"mailto:someone@example.org", "", TLaunchRequest::Uri, "mailto:someone@example.org", ""},
      {"C:\\shows\\x.exe", "", TLaunchRequest::Uri, "C:\\shows\\x.exe", ""},
      {root + "/docs/Read me.pdf", "", TLaunchRequest::Uri,
       "file://" + root + "/docs/Read%20me.pdf", ""},
      {"Read me.pdf", root + "/docs", TLaunchRequest::Uri, "file://" + root + "/docs/Read%20me.pdf",
       ""},
      {root + "/docs/tool", root, TLaunchRequest::Program, root + "/docs/tool", root},
      {"tool", root + "/docs/", TLaunchRequest::Program, root + "/docs/tool", root + "/docs/"},
      {root + "/docs/tool", "", TLaunchRequest::Program, root + "/docs/tool", root + "/docs"},
      {root + "/docs", "", TLaunchRequest::Uri, "file://" + root + "/docs", ""},
      {"bundle", root + "/docs", TLaunchRequest::Uri, "file://" + root + "/docs/bundle.app", ""},
      {"/no:such/file", "", TLaunchRequest::Uri, "file:///no:such/file.app", ""},
      {"missing.txt", root, TLaunchRequest::Uri, "file://" + root + "/missing.app", ""},
  };
  for (const Case& c : cases) {
    Requests.clear();
    EXPECT_TRUE(LAUNCHBYNAME(U(c.name), U(c.startFolder))) << c.name;
    ASSERT_EQ(Requests.size(), 1u) << c.name;
    EXPECT_EQ(Requests[0].Kind, c.kind) << c.name;
    EXPECT_EQ(Requests[0].Target, c.target) << c.name;
    EXPECT_EQ(Requests[0].Folder, c.folder) << c.name;
  }
  Requests.clear();
  // An empty text is refused before the launcher is reached, even with a usable start folder.
  EXPECT_FALSE(LAUNCHBYNAME(u"", U(root)));
  EXPECT_TRUE(Requests.empty());
}

TEST(LaunchRouteText, IsFilePath) {
  // A text counts as a path when it has no colon or begins with a slash or backslash: "/x:y"
  // passes by its first character, "a/b:c" does not.
  for (const char16_t* yes : {u"", u"a/b", u"/x:y", u"\\\\server\\share:1", u"name"}) {
    EXPECT_TRUE(ISFILEPATH(yes));
  }
  for (const char16_t* no : {u"http://x", u"mailto:a@b", u"C:\\x", u"a/b:c"}) {
    EXPECT_FALSE(ISFILEPATH(no));
  }
}

TEST(LaunchForReal, ProgramWithShellCharactersInItsPathRunsOnceAndAlone) {
  test::TempFolder folder;
  const std::string dir = folder.Path() + "/a b;touch x";
  std::filesystem::create_directories(dir);
  const std::string record = folder.Path() + "/record";
  const std::string script = dir + "/run $(touch y) `touch z`;touch x";
  // The script appends, so a second run would add a second line; $# shows whether pieces of the
  // path arrived as arguments, and pwd shows the working folder.
  WriteExecutable(script, "#!/bin/sh\necho \"ran $# $(pwd)\" >> '" + record + "'\n");
  test::TLogLines log;

  EXPECT_TRUE(LAUNCHBYNAME(U(script), U(folder.Path())));
  EXPECT_EQ(WaitForFile(record), "ran 0 " + folder.Path() + "\n");
  // Leaves time for an unwanted second run to write its line.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(folder.Get("record"), "ran 0 " + folder.Path() + "\n") << "ran more than once";
  // A shell reading the path would create these files in whichever folder it ran, so both folders
  // are searched.
  for (const char* stray : {"x", "y", "z", "a b/x"}) {
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/" + stray)) << stray;
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + stray)) << stray;
  }
  ASSERT_FALSE(log.Lines.empty());
  EXPECT_NE(log.Lines.back().find(u"started"), std::u16string::npos);
}

TEST(LaunchForReal, FailureIsLoggedAndAnswersFalse) {
  test::TLogLines log;
  EXPECT_FALSE(LAUNCHBYNAME(u"nosuchscheme-sp:whatever", u""));
  ASSERT_FALSE(log.Lines.empty());
  EXPECT_NE(log.Lines.back().find(u"failed"), std::u16string::npos);
}

// The child half: GLib reads the user folders once per process.
TEST(LaunchForReal, AddressReachesTheInstalledHandlerChild) {
  if (!test::InChildProcess("launch-address")) GTEST_SKIP() << "runs in its own process";
  EXPECT_TRUE(LAUNCHBYNAME(u"sptest://hello/world?x=1&y=a%20b", u""));
  EXPECT_EQ(WaitForFile(std::string(g_getenv("SP_RECORD"))), "sptest://hello/world?x=1&y=a%20b\n");
}

TEST(LaunchForReal, AddressReachesTheInstalledHandler) {
  if (test::InChildProcess("launch-address")) GTEST_SKIP();
  test::TempFolder folder;
  const std::string record = folder.Path() + "/record";
  const std::string handler = folder.Path() + "/handler";
  // The address is an argument of printf and not its format, so its %20 is written out unchanged.
  WriteExecutable(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n");
  folder.Put("data/applications/sp-recorder.desktop",
             "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + handler +
                 " %u\nMimeType=x-scheme-handler/sptest;\n");
  folder.Put("config/mimeapps.list",
             "[Default Applications]\nx-scheme-handler/sptest=sp-recorder.desktop\n");
  // The XDG variables must be in place before GLib first looks, hence the fresh process.
  EXPECT_EQ(test::RunSelf("launch-address", "LaunchForReal.AddressReachesTheInstalledHandlerChild",
                          {{"XDG_DATA_HOME", folder.Path() + "/data"},
                           {"XDG_CONFIG_HOME", folder.Path() + "/config"},
                           {"SP_RECORD", record}}),
            0);
  EXPECT_EQ(folder.Get("record"), "sptest://hello/world?x=1&y=a%20b\n");
}

}  // namespace
}  // namespace sp
