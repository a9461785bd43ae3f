/*
 * Exercises the container reader from writing to reading back. ContainerWriter lays out a
 * container, the fixture opens it, GETFILEINFO gives a stored file's position, size and method,
 * and UNPACKSTREAM turns that window of the source into plain data. Failures show in different
 * ways: a reader that stays closed, with a text when the show is missing, modified or damaged, or
 * a single stored file that reads as absent while the rest stay readable. Damaged deflate data
 * raises an exception instead. Constructing a reader on a bad file does not raise, so the tests
 * ask GETOPEND.
 */
#include "presentation/container/mvTesUnpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ContainerWriter.h"
#include "ShowFixtures.h"
#include "TempFolder.h"
#include "base/text/mvUTF8.h"

namespace sp {
namespace {

using test::ReadAll;
using test::U16;

using test::ContainerWriter;
using test::TempFolder;

class ContainerTest : public ::testing::Test {
 protected:
  TRef<TTesUnpack> Open(const ContainerWriter& writer, int64_t hole = 0) {
    writer.WriteFile(Path, hole);
    return TRef<TTesUnpack>(new TTesUnpack(U16(Path)));
  }
  TRef<TTesUnpack> OpenBytes(const std::string& bytes) {
    Folder.Put("show.dat", bytes);
    return TRef<TTesUnpack>(new TTesUnpack(U16(Path)));
  }
  // The stored file's content through the reader, or "<absent>".
  std::string Content(TTesUnpack* reader, const std::string& name) {
    int64_t position = 0, size = 0;
    TPackMethod method = 0;
    if (!reader->GETFILEINFO(U16(name), position, size, method)) return "<absent>";
    // The stream owns the duplicate source, as the true argument asks, so it does not depend on
    // the reader staying open.
    TRef<TStream> s(
        UNPACKSTREAM(reader->GETSRCDUP(), position, size, method, true, reader->GetKey()));
    return ReadAll(s.get());
  }

  TempFolder Folder;
  std::string Path = Folder.Path() + "/show.dat";
};

TEST_F(ContainerTest, BothTrailerFormsOpenAndHandOutTheirFiles) {
  for (bool appended : {false, true}) {
    SCOPED_TRACE(appended);
    ContainerWriter w;
    w.Appended = appended;
    // The bytes in front move the container's base away from 0, so offsets taken from the start of
    // the file would miss.
    if (appended) w.Prefix = "#!/bin/sh\nexit 0\n" + test::VariedBytes(300);
    w.Add("Project.tes", "[Main]\r\nTesVersion=7\r\n")
        .Add("images\\a.jpg", test::VariedBytes(5000));
    auto reader = Open(w);
    ASSERT_TRUE(reader->GETOPEND());
    EXPECT_EQ(reader->GetErrorText(), u"");
    EXPECT_EQ(reader->GetVersion(), u"7.1.0.42");
    // The appended form ends in an 8-byte length, which lies after the container's own data.
    EXPECT_EQ(reader->GetDataEnd(), w.Layout.FileSize - (appended ? 8 : 0));
    EXPECT_EQ(Content(reader.get(), "Project.tes"), "[Main]\r\nTesVersion=7\r\n");
    EXPECT_EQ(Content(reader.get(), "IMAGES\\A.JPG"), w.Files[1].Data);
    EXPECT_EQ(Content(reader.get(), "images\\b.jpg"), "<absent>");
  }
}

TEST_F(ContainerTest, FilesThatAreNoContainerGiveAClosedReaderWithoutText) {
  // Too short for the trailer that the magic announces, or no magic at all.
  const std::vector<std::string> cases = {"",
                                          ".dne",
                                          "1234567.dne",
                                          std::string(7, 'x') + ".dne" + "12345678",
                                          ".dne12345678",
                                          test::VariedBytes(4000),
                                          "not a show here"};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    auto reader = OpenBytes(bytes);
    EXPECT_FALSE(reader->GETOPEND());
    EXPECT_EQ(reader->GetErrorText(), u"");
  }
  TRef<TTesUnpack> missing(new TTesUnpack(U16(Folder.Path() + "/none.dat")));
  EXPECT_FALSE(missing->GETOPEND());
  EXPECT_EQ(missing->GetErrorText(), u"Slideshow File not Found");
}

// A folder, a pipe that nobody writes and a device are there but are no show: no text, and no
// wait for a writer.
TEST_F(ContainerTest, WhatIsNoRegularFileIsNoShow) {
  Folder.Put("folder/x", "");
  const std::string pipe = Folder.Path() + "/pipe.tesshow";
  // Opening a pipe for reading normally blocks until a writer appears; a reader that did so would
  // hang this test.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& name : {Folder.Path() + "/folder", pipe, std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    TRef<TTesUnpack> reader(new TTesUnpack(U16(name)));
    EXPECT_FALSE(reader->GETOPEND());
    EXPECT_EQ(reader->GetErrorText(), u"");
  }
}

// The container is opened once: replaced by a rename or deleted while it is open, it hands out
// its stored files as they were, also through streams that outlive the reader.
TEST_F(ContainerTest, AContainerReplacedOrDeletedReadsOnAsOpened) {
  ContainerWriter w;
  w.Add("Project.tes", "old project").Add("a.jpg", test::VariedBytes(70'000), 0);
  w.Add("b.ogg", test::VariedBytes(5'000, 3), 1).Add("c.png", test::VariedBytes(900, 5), 2);
  auto reader = Open(w);
  ASSERT_TRUE(reader->GETOPEND());
  // The replacement has other sizes and another pack method, so a reader that went back to the
  // path would return different bytes.
  ContainerWriter other;
  other.Add("Project.tes", "another show, laid out otherwise")
      .Add("a.jpg", test::VariedBytes(1'000, 9), 1);
  other.WriteFile(Folder.Path() + "/new.dat");
  // A rename gives the path to the new file, while a file already open keeps its old content until
  // it is closed.
  ASSERT_EQ(std::rename((Folder.Path() + "/new.dat").c_str(), Path.c_str()), 0);
  EXPECT_EQ(Content(reader.get(), "Project.tes"), "old project");
  EXPECT_EQ(Content(reader.get(), "a.jpg"), w.Files[1].Data);
  int64_t position = 0, size = 0;
  TPackMethod method = 0;
  ASSERT_TRUE(reader->GETFILEINFO(u"c.png", position, size, method));
  // Opened now but read after the file is removed and the reader released; method 2 makes it
  // depend on the key as well.
  TRef<TStream> kept(
      UNPACKSTREAM(reader->GETSRCDUP(), position, size, method, true, reader->GetKey()));
  std::filesystem::remove(Path);
  EXPECT_EQ(Content(reader.get(), "b.ogg"), w.Files[2].Data);
  reader.Reset();
  EXPECT_EQ(ReadAll(kept.get()), w.Files[3].Data);
}

TEST_F(ContainerTest, DamagedTrailersAndDirectoriesAreReportedAsDamaged) {
  struct Case {
    const char* Name;
    std::function<void(ContainerWriter&)> Damage;
  };
  // The base is the container's end minus the appended length: 1,000,000 puts it below 0, and -5
  // puts it five bytes past the end. Directory offsets count from the base, so with a prefix of 4
  // bytes an offset of -2 points at byte 2, inside the file but before the container.
  const std::vector<Case> cases = {
      {"length larger than the file (negative base)",
       [](ContainerWriter& w) { w.Appended = true, w.Length = 1'000'000; }},
      {"negative length (base after the end)",
       [](ContainerWriter& w) { w.Appended = true, w.Length = -5; }},
      {"length of the minimum int64",
       [](ContainerWriter& w) { w.Appended = true, w.Length = INT64_MIN; }},
      {"directory before the base",
       [](ContainerWriter& w) { w.Appended = true, w.Prefix = "xxxx", w.DirectoryOffset = -2; }},
      {"directory after the trailer", [](ContainerWriter& w) { w.DirectoryOffset = 1 << 20; }},
      {"directory offset overflowing", [](ContainerWriter& w) { w.DirectoryOffset = INT64_MAX; }},
      {"directory not deflate data",
       [](ContainerWriter& w) { w.RawDirectory = "\xff\xfe garbage"; }},
      {"directory cut short",
       [](ContainerWriter& w) {
         w.RawDirectory = test::RawDeflate(std::string(5000, 'a') + "[x]\r\n").substr(0, 10);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ContainerWriter w;
    w.Add("Project.tes", "text");
    // Applied before Open writes the file, because the writer lays the container out from these
    // fields.
    c.Damage(w);
    auto reader = Open(w);
    EXPECT_FALSE(reader->GETOPEND());
    EXPECT_EQ(reader->GetErrorText(), u"Slide-show File Damaged");
  }
}

TEST_F(ContainerTest, DirectoryPositionIsCheckedAgainstStrucpos) {
  struct Case {
    const char* Name;
    std::string StrucPos;
    std::optional<std::string> AllowModify;
    bool Moved;
    std::u16string Error;
  };
  // The permission is looked at first: with a mismatch and no allowmodify of 1 the answer is
  // modified, even for a strucpos that is no number. With permission, a strucpos that is
  // unreadable, negative or beyond the real position is damaged. An empty strucpos turns the
  // comparison off.
  const std::vector<Case> cases = {
      {"equal", ContainerWriter::kAuto, std::nullopt, false, u""},
      {"equal, 32-bit form", ContainerWriter::kAuto32, "0", false, u""},
      {"empty", "", std::nullopt, true, u""},
      {"moved, allowed", ContainerWriter::kAuto, "1", true, u""},
      {"moved, not allowed", ContainerWriter::kAuto, "0", true, u"Slide-show File Modified"},
      {"moved, no allowmodify", ContainerWriter::kAuto, std::nullopt, true,
       u"Slide-show File Modified"},
      {"too large, allowed", "99999999", "1", false, u"Slide-show File Damaged"},
      {"too large, not allowed", "99999999", std::nullopt, false, u"Slide-show File Modified"},
      {"not a number, allowed", "12ab", "1", false, u"Slide-show File Damaged"},
      {"negative, allowed", "-4", "1", false, u"Slide-show File Damaged"},
      {"not a number, not allowed", "12ab", "0", false, u"Slide-show File Modified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ContainerWriter w;
    w.Add("Project.tes", "project").Add("a.bin", test::VariedBytes(777), 2);
    w.StrucPos = c.StrucPos;
    w.AllowModify = c.AllowModify;
    if (c.Moved) {
      // Written stand-alone, then put behind 500 other bytes.
      w.Prefix = test::VariedBytes(500, 3);
      // The recorded positions stay those of the stand-alone file, so the directory is found 500
      // bytes after its strucpos. That difference is the relocation by which stored positions have
      // to move.
      w.PositionShift = 500;
    }
    auto reader = Open(w);
    EXPECT_EQ(reader->GetErrorText(), c.Error);
    EXPECT_EQ(reader->GETOPEND(), c.Error.empty());
    if (!reader->GETOPEND()) continue;
    // With an empty strucpos nothing moves, so the shifted positions miss the files.
    const bool relocated = c.Moved && !c.StrucPos.empty();
    EXPECT_EQ(reader->GetRelocation(), relocated ? 500 : 0);
    if (!c.Moved || relocated) {
      EXPECT_EQ(Content(reader.get(), "a.bin"), w.Files[1].Data);
    }
  }
}

TEST_F(ContainerTest, ContainerBeyondTwoGigabytesAcceptsBothStrucposForms) {
  // 3 GiB is 3,221,225,472, beyond the largest signed 32-bit number; the same 32 bits read as
  // signed give -1,073,741,824. Both written forms must still match the real position, hence a
  // relocation of 0.
  const int64_t hole = int64_t(3) << 30;
  for (const char* form : {ContainerWriter::kAuto, ContainerWriter::kAuto32}) {
    SCOPED_TRACE(form + 1);
    ContainerWriter w;
    w.StrucPos = form;
    w.Add("Project.tes", "far away").Add("m.bin", test::VariedBytes(40000), 2);
    auto reader = Open(w, hole);
    ASSERT_TRUE(reader->GETOPEND());
    EXPECT_EQ(reader->GetRelocation(), 0);
    EXPECT_EQ(Content(reader.get(), "Project.tes"), "far away");
    EXPECT_EQ(Content(reader.get(), "m.bin"), w.Files[1].Data);
  }
}

TEST_F(ContainerTest, StoredNamesWithBracketsAndControlCharacters) {
  // Square brackets mark sections in the directory, so they are stored as angle brackets; a
  // control character becomes # and two upper-case hex digits, as 0x1f gives #1F.
  EXPECT_EQ(STOREFILENAME(u"a[1].jpg"), u"a<1>.jpg");
  EXPECT_EQ(STOREFILENAME(u"x\ty\x1f.png"), u"x#09y#1F.png");
  EXPECT_EQ(STOREFILENAME(u"\x01"), u"#01");
  ContainerWriter w;
  w.Add("a[1].jpg", "brackets").Add("tab\there.txt", "control").Add("a<1>.gif", "look-alike");
  auto reader = Open(w);
  ASSERT_TRUE(reader->GETOPEND());
  EXPECT_EQ(Content(reader.get(), "A[1].JPG"), "brackets");
  EXPECT_EQ(Content(reader.get(), "tab\there.txt"), "control");
  // The mapping is not reversible: an already converted name finds the same file, and a[1].gif
  // finds one added as a<1>.gif.
  EXPECT_EQ(Content(reader.get(), "tab#09here.txt"), "control");
  EXPECT_EQ(Content(reader.get(), "a[1].gif"), "look-alike");
}

TEST_F(ContainerTest, EachPackMethodIsUndone) {
  const std::string data = test::VariedBytes(100'000);
  const std::string text(70'000, 'z');
  ContainerWriter w;
  w.Add("stored", data, 0)
      .Add("deflated", text + data, 1)
      .Add("keyed", data, 2)
      .Add("seven", data, 7);
  auto reader = Open(w);
  ASSERT_TRUE(reader->GETOPEND());
  for (const char* name : {"stored", "keyed", "seven"})
    EXPECT_EQ(Content(reader.get(), name), data) << name;
  EXPECT_EQ(Content(reader.get(), "deflated"), text + data);
}

TEST_F(ContainerTest, KeyStreamReadsFromAnyOffsetAndAfterSeeks) {
  const std::string data = test::VariedBytes(5000);
  ContainerWriter w;
  w.Add("keyed", data, 2);
  auto reader = Open(w);
  int64_t position = 0, size = 0;
  TPackMethod method = 0;
  ASSERT_TRUE(reader->GETFILEINFO(u"keyed", position, size, method));
  ASSERT_EQ(method, PM_KEYSTREAM);
  TRef<TStream> s(
      UNPACKSTREAM(reader->GETSRCDUP(), position, size, method, true, reader->GetKey()));
  std::vector<uint8_t> buffer(64);
  // The offsets jump back and forth and touch both sides of a multiple of 32 (31, 32, 33). A key
  // stream that simply ran on from the last read, instead of being set from the new offset, would
  // decode wrongly here.
  for (int64_t offset : {33, 0, 4999, 31, 32, 1234, 64, 1}) {
    s->SETPOSITION(offset);
    const int32_t got = s->READ(buffer, 40);
    // At 4999 one byte is left of 5000, so a short read is right there.
    ASSERT_EQ(got, std::min<int64_t>(40, 5000 - offset)) << offset;
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got), data.substr(offset, got))
        << offset;
  }
}

TEST_F(ContainerTest, AbsentOrUnusableWindowsReadAsAbsent) {
  struct Case {
    const char* Name;
    std::function<void(test::StoredFile&)> Damage;
  };
  // f.bin is 100 bytes long and the last file before the directory, so a size of 101 reaches into
  // the directory. The largest int64 added to a position above 0 would overflow, so the check of
  // the window's end has to cope with that.
  const std::vector<Case> cases = {
      {"no _ps", [](test::StoredFile& f) { f.OmitPs = true; }},
      {"no _sz", [](test::StoredFile& f) { f.OmitSz = true; }},
      {"unreadable _ps", [](test::StoredFile& f) { f.Ps = "abc"; }},
      {"unreadable _sz", [](test::StoredFile& f) { f.Sz = "1x"; }},
      {"negative _ps", [](test::StoredFile& f) { f.Ps = "-1"; }},
      {"negative _sz", [](test::StoredFile& f) { f.Sz = "-10"; }},
      {"window into the directory", [](test::StoredFile& f) { f.Sz = "101"; }},
      {"window past the end", [](test::StoredFile& f) { f.Ps = "9000000000"; }},
      {"window overflowing", [](test::StoredFile& f) { f.Sz = "9223372036854775807"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ContainerWriter w;
    w.Add("Project.tes", "p").Add("f.bin", test::VariedBytes(100));
    // File 1 is f.bin; Project.tes is left whole to show that one bad entry does not close the
    // container.
    c.Damage(w.File(1));
    auto reader = Open(w);
    ASSERT_TRUE(reader->GETOPEND());
    EXPECT_EQ(Content(reader.get(), "f.bin"), "<absent>");
    EXPECT_EQ(Content(reader.get(), "Project.tes"), "p");
  }
  // A missing or unreadable pack method reads as stored.
  ContainerWriter w;
  w.Add("a", "plain").Add("b", "plain");
  w.File(0).OmitPm = true;
  w.File(1).Pm = "deflate";
  auto reader = Open(w);
  EXPECT_EQ(Content(reader.get(), "a"), "plain");
  EXPECT_EQ(Content(reader.get(), "b"), "plain");
}

TEST_F(ContainerTest, DamagedOrOversizedDeflateDataRaisesInsteadOfPassingAsWhole) {
  const std::string text = test::VariedBytes(20000);
  std::string packed = test::RawDeflate(text);
  const std::vector<std::string> damaged = {packed.substr(0, packed.size() / 2), "\xff\xff\xff"};
  for (const std::string& bytes : damaged) {
    TRef<TStream> source(new TStringStream(bytes));
    // Free takes the result in case nothing is raised, so a failing test does not leak the stream.
    EXPECT_THROW(Free(UNPACKSTREAM(source.get(), 0, int64_t(bytes.size()), PM_DEFLATE, false, "")),
                 TCommonException);
  }
  // The same data within and beyond a limit.
  TRef<TStream> source(new TStringStream(packed));
  // The limit is inclusive: 20,000 bytes pass at 20,000 and raise at 19,999. The source stays with
  // its TRef, as the false argument says, and serves both calls, so UNPACKSTREAM must seek to
  // position 0 itself.
  TRef<TStream> whole(UNPACKSTREAM(source.get(), 0, int64_t(packed.size()), PM_DEFLATE, false, "",
                                   int64_t(text.size())));
  EXPECT_EQ(ReadAll(whole.get()), text);
  EXPECT_THROW(Free(UNPACKSTREAM(source.get(), 0, int64_t(packed.size()), PM_DEFLATE, false, "",
                                 int64_t(text.size()) - 1)),
               EStreamReadError);
  // A window outside the source raises and still frees an owned source.
  EXPECT_THROW(UNPACKSTREAM(new TStringStream("abc"), 2, 5, PM_STORED, true, ""), EStreamError);
}

}  // namespace
}  // namespace sp
