#include "base/files/wpFileStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "OpenFileModes.h"
#include "TempFolder.h"
#include "base/files/WPFILEUTILS.h"

namespace sp {
namespace {

using test::OpenAccessModes;
using test::TempFolder;

// Files of a test live in a temporary folder that stands as the program's start folder.
class FileStreamTest : public testing::Test {
protected:
  FileStreamTest() : SavedStart(PROGRAMSTARTPATH) { PROGRAMSTARTPATH = Folder.Path16(); }
  ~FileStreamTest() override { PROGRAMSTARTPATH = SavedStart; }

  std::u16string Full(const std::string& name) const {
    return Folder.Path16() + u"/" + std::u16string(name.begin(), name.end());
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(Folder.Path() + "/" + name);
  }
  static std::string ReadAll(TStream& stream) {
    std::string text(static_cast<size_t>(stream.GETSIZE() - stream.GETPOSITION()), '\0');
    stream.READANSICHARS(text, 1, static_cast<int32_t>(text.size()));
    return text;
  }

  TempFolder Folder;
  std::u16string SavedStart;
};

TEST_F(FileStreamTest, OpenModes) {
  struct Case {
    TFILEOPENMODE Mode;
    bool Existing;
    bool Raises;
    std::optional<std::string> Content;  // what the open stream reads; none when it is closed
    bool FileAfter;
  };
  const Case cases[] = {
      {0, true, false, "old", true},  {0, false, false, "", true},
      {1, true, false, "", true},     {1, false, false, "", true},
      {2, true, false, "old", true},  {2, false, true, std::nullopt, false},
      {3, true, false, "", true},     {3, false, false, "", true},
      {4, true, false, std::nullopt, true}, {4, false, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::string label = "mode " + std::to_string(c.Mode) + (c.Existing ? " existing" : " missing");
    std::filesystem::remove(Folder.Path() + "/f.bin");
    if (c.Existing) Folder.Put("f.bin", "old");
    try {
      auto stream = MakeRef<TFileStream>(u"f.bin", 0, 2, c.Mode);
      EXPECT_FALSE(c.Raises) << label;
      if (c.Content) {
        EXPECT_EQ(stream->GETPOSITION(), 0) << label;
        EXPECT_EQ(ReadAll(*stream), *c.Content) << label;
      } else {
        uint8_t b[1];
        EXPECT_LT(stream->READ(b, 1), 0) << label << ": a closed stream answers an error";
      }
    } catch (const EFileOpenError& e) {
      EXPECT_TRUE(c.Raises) << label;
      EXPECT_EQ(e.Message(), "cannot open file: " + Folder.Path() + "/f.bin") << label;
    }
    EXPECT_EQ(Exists("f.bin"), c.FileAfter) << label;
  }
}

TEST_F(FileStreamTest, FoldersAndMissingFoldersCannotBeOpened) {
  Folder.Put("dir/x", "");
  for (TFILEOPENMODE mode : {0, 1, 2}) {
    EXPECT_THROW(MakeRef<TFileStream>(u"dir", 0, 2, mode), EFileOpenError) << int(mode);
    EXPECT_THROW(MakeRef<TFileStream>(u"nowhere/x", 0, 2, mode), EFileOpenError) << int(mode);
  }
  EXPECT_TRUE(std::filesystem::is_directory(Folder.Path() + "/dir"));
}

TEST_F(FileStreamTest, RelativeNamesStartFromTheStartFolder) {
  TempFolder elsewhere;
  char* saved = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(elsewhere.Path().c_str()), 0);
  Folder.Put("sub/in.txt", "start folder");
  {
    auto reading = MakeRef<TFileStream>(u"sub/in.txt", 0, 2, 2);
    EXPECT_EQ(ReadAll(*reading), "start folder");
    auto writing = MakeRef<TFileStream>(u"out.txt", 2, 2, 1);
    writing->WRITEANSISTRING("x");
  }
  EXPECT_EQ(chdir(saved), 0);
  free(saved);
  EXPECT_EQ(Folder.Get("out.txt"), "x");
  EXPECT_FALSE(std::filesystem::exists(elsewhere.Path() + "/out.txt"));
}

TEST_F(FileStreamTest, ReadsWritesAndSeeks) {
  auto stream = MakeRef<TFileStream>(u"data.bin", 2, 2, 1);
  stream->WRITEINTEGER(-2);
  stream->WRITEWIDESTRING(u"\u00E9t\u00E9");
  stream->WRITEANSISTRING(std::string(70000, 'z'));
  EXPECT_EQ(stream->GETSIZE(), 70010);
  EXPECT_EQ(stream->GETPOSITION(), 70010);

  stream->SETPOSITION(0);
  EXPECT_EQ(stream->READINTEGER(), -2);
  std::u16string wide(3, u'?');
  EXPECT_EQ(stream->READWIDECHARS(wide, 1, 3), 3);
  EXPECT_EQ(wide, u"\u00E9t\u00E9");

  // At the end a read answers 0 and a typed read raises.
  stream->SETPOSITION(70010);
  std::vector<uint8_t> buffer(10);
  EXPECT_EQ(stream->READ(buffer, 10), 0);
  EXPECT_THROW(stream->READBYTE(), EStreamReadError);

  // Two streams on one file keep their own marks.
  auto second = MakeRef<TFileStream>(Full("data.bin"), 0, 2, 2);
  second->SETPOSITION(4);
  EXPECT_EQ(second->READWORD(), 0xE9);
  stream->SETPOSITION(0);
  EXPECT_EQ(stream->READBYTE(), 0xFE);

  // Cutting the file pulls the mark back to its end.
  stream->SETPOSITION(9000);
  stream->SETSIZE(6);
  EXPECT_EQ(stream->GETSIZE(), 6);
  EXPECT_EQ(stream->GETPOSITION(), 6);

  // Transfers stay inside the caller's buffer.
  stream->SETPOSITION(0);
  EXPECT_EQ(stream->READ(buffer, 8, 100), 2);
  EXPECT_EQ(stream->READ(buffer, 11, 1), 0);
}

TEST_F(FileStreamTest, CopiesIntoAMemoryStreamWhole) {
  std::string content(100000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  Folder.Put("big.bin", content);
  auto file = wpFileStream::READFILE(Full("big.bin"));
  ASSERT_TRUE(file);
  auto memory = MakeRef<TMemoryStream>();
  memory->ASSIGN(file.get());
  EXPECT_EQ(ReadAll(*memory), content);
}

TEST_F(FileStreamTest, ReadFileAndWriteFile) {
  Folder.Put("a.txt", "alpha");
  Folder.Put("dir/x", "");
  EXPECT_FALSE(wpFileStream::READFILE(Full("missing.txt")));
  EXPECT_FALSE(wpFileStream::READFILE(Full("dir")));
  EXPECT_FALSE(Exists("missing.txt"));

  // The stream unit's hooks open through this unit once it is initialised.
  auto reading = mvStream::READFILE(Full("a.txt"));
  ASSERT_TRUE(reading);
  EXPECT_EQ(ReadAll(*reading), "alpha");
  reading.Reset();

  auto keeping = mvStream::WRITEFILE(Full("a.txt"), false);
  ASSERT_TRUE(keeping);
  EXPECT_EQ(keeping->GETPOSITION(), 0);
  EXPECT_EQ(keeping->GETSIZE(), 5);
  keeping->WRITEANSISTRING("A");
  EXPECT_TRUE(RELEASEFILE(keeping));
  EXPECT_FALSE(RELEASEFILE(keeping));
  EXPECT_EQ(Folder.Get("a.txt"), "Alpha");

  auto replacing = wpFileStream::WRITEFILE(Full("a.txt"), true);
  ASSERT_TRUE(replacing);
  EXPECT_EQ(replacing->GETSIZE(), 0);
  EXPECT_FALSE(wpFileStream::WRITEFILE(Full("dir"), true));
  EXPECT_FALSE(wpFileStream::WRITEFILE(Full("nowhere/b.txt"), false));
}

// Readers open read-only, whatever the file's mode and whoever runs them; only writers ask to
// write.
TEST_F(FileStreamTest, ReadersOpenReadOnlyAndWritersForWriting) {
  Folder.Put("a.txt", "alpha");
  const std::string path = Folder.Path() + "/a.txt";
  using Modes = std::vector<int>;
  for (TFILEOPENMODE mode : {0, 2}) {
    auto reader = MakeRef<TFileStream>(Full("a.txt"), 0, 2, mode);
    EXPECT_EQ(OpenAccessModes(path), Modes{O_RDONLY}) << "open mode " << int(mode);
  }
  {
    auto reading = mvStream::READFILE(Full("a.txt"));
    ASSERT_TRUE(reading);
    EXPECT_EQ(OpenAccessModes(path), Modes{O_RDONLY});
    EXPECT_EQ(ReadAll(*reading), "alpha");
  }
  {
    // A missing file that the open mode creates is read-only to a reader too.
    auto created = MakeRef<TFileStream>(Full("new.txt"), 0, 2, 0);
    EXPECT_EQ(OpenAccessModes(Folder.Path() + "/new.txt"), Modes{O_RDONLY});
  }
  auto writing = mvStream::WRITEFILE(Full("a.txt"), false);
  ASSERT_TRUE(writing);
  EXPECT_EQ(OpenAccessModes(path), Modes{O_RDWR});
  writing.Reset();
  EXPECT_TRUE(OpenAccessModes(path).empty());
}

}  // namespace
}  // namespace sp

namespace sp {
namespace {

// Only regular files hold data: a folder, a pipe without a writer, or a device is refused at
// once, by every open mode and by the readers.
TEST_F(FileStreamTest, OnlyRegularFilesOpenAndAPipeDoesNotWaitForAWriter) {
  Folder.Put("dir/x", "");
  ASSERT_EQ(mkfifo((Folder.Path() + "/pipe").c_str(), 0600), 0);
  for (const std::u16string& name : {Full("dir"), Full("pipe"), std::u16string(u"/dev/zero")}) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_THROW(MakeRef<TFileStream>(name, 0, 2, 2), EFileOpenError);
    EXPECT_THROW(MakeRef<TSharedFileStream>(name), EFileOpenError);
    EXPECT_FALSE(wpFileStream::READFILE(name));
  }
  EXPECT_TRUE(NONFILEEXISTS(Full("pipe")));
  EXPECT_TRUE(NONFILEEXISTS(Full("dir")));
  Folder.Put("plain", "");
  EXPECT_FALSE(NONFILEEXISTS(Full("plain")));
  EXPECT_FALSE(NONFILEEXISTS(Full("missing")));
}

// Streams made from one open file read it at positions of their own, and go on reading it as it
// was opened after its name was given to another file or taken away, and after the first
// stream went.
TEST_F(FileStreamTest, SharedStreamsReadTheFileAsOpenedWhateverBecomesOfItsName) {
  Folder.Put("show", "0123456789");
  TRef<TSharedFileStream> first(new TSharedFileStream(u"show"));
  TRef<TStream> second(first->DUPLICATE());
  first->SETPOSITION(6);
  EXPECT_EQ(second->GETPOSITION(), 0);
  EXPECT_EQ(second->GETSIZE(), 10);
  std::string text(4, '\0');
  EXPECT_EQ(second->READANSICHARS(text, 1, 3), 3);
  EXPECT_EQ(text.substr(0, 3), "012");
  EXPECT_EQ(ReadAll(*first), "6789");
  // Written over by a rename, the way copy tools replace a file, then deleted.
  Folder.Put("new", "abcdefghij");
  ASSERT_EQ(std::rename((Folder.Path() + "/new").c_str(), (Folder.Path() + "/show").c_str()), 0);
  TRef<TStream> third(first->DUPLICATE());
  first.Reset();
  std::filesystem::remove(Folder.Path() + "/show");
  EXPECT_EQ(ReadAll(*second), "3456789");
  EXPECT_EQ(ReadAll(*third), "0123456789");
  // Read-only: nothing is written, and the size stays.
  const uint8_t byte = 'x';
  EXPECT_EQ(third->WRITE(std::span<const uint8_t>(&byte, 1), 1), 0);
  third->SETSIZE(2);
  EXPECT_EQ(third->GETSIZE(), 10);
}

}  // namespace
}  // namespace sp
