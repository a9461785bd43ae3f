/*
 * Checks how the files of a show are found: first the parsers for mapping and rotation lines, then
 * the lookup of stored files through an accessor. The container tests write a container to a
 * temporary folder, open it with TTesUnpack, wrap the reader in a TPackedFileSource and ask a
 * TFileAccessor for streams by name. A stored file that does not inflate has to come back as a nil
 * stream with a log line, so those tests redirect the log while they run.
 */
#include "presentation/container/ShowFileSources.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "ContainerWriter.h"
#include "ShowFixtures.h"
#include "TempFolder.h"
#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"

namespace sp {
namespace {

using test::ReadAll;
using test::U16;

using test::ContainerWriter;

// The lines the log receives while it lives.
class LogCapture {
 public:
  // Saved is filled before the body replaces OutProc; the destructor needs the earlier procedure
  // to put it back.
  LogCapture() : Saved(LOG()->OutProc) {
    LOG()->OutProc = [this](const std::u16string& line) { Lines.push_back(line); };
  }
  ~LogCapture() { LOG()->OutProc = Saved; }
  std::vector<std::u16string> Lines;

 private:
  TLog::TOutProc Saved;
};

// The first equals sign outside quotes separates the two names, so a=b=c gives a and b=c while
// "x=y.jpg" stays whole. Both sides must be non-empty.
TEST(FileMapLines, ParseAsTheProjectWritesThem) {
  const struct {
    std::u16string Line;
    bool Parsed;
    std::u16string Source, Target;
  } cases[] = {
      {u";\"My Photo.jpg\"=\"img/p1.jpg\"", true, u"My Photo.jpg", u"img/p1.jpg"},
      {u";a=b=c", true, u"a", u"b=c"},
      {u"\"x=y.jpg\" = \"z.jpg\"", true, u"x=y.jpg", u"z.jpg"},
      {u" spaced name.jpg =  other.jpg ", true, u"spaced name.jpg", u"other.jpg"},
      {u";a=", false, u"", u""},
      {u"no mapping", false, u"", u""},
      {u"=b", false, u"", u""},
      {u"\"\" = b", false, u"", u""},
      {u"\"a=b\"", false, u"", u""},
  };
  for (const auto& c : cases) {
    std::u16string source, target;
    EXPECT_EQ(EXTRACTFILEMAPPING(c.Line, source, target), c.Parsed) << WIDESTRINGTOUTF8(c.Line);
    if (c.Parsed) {
      EXPECT_EQ(source, c.Source);
      EXPECT_EQ(target, c.Target);
    }
  }
  EXPECT_EQ(REMOVEQUOT(u"  \"quoted\"  "), u"quoted");
  // One pair of quotes comes off: three quotes leave one, and a lone quote is no pair and stays.
  EXPECT_EQ(REMOVEQUOT(u"\"\"\""), u"\"");
  EXPECT_EQ(REMOVEQUOT(u"\""), u"\"");
  EXPECT_TRUE(ISEQUALFN(u"Show.APP", u"show.app"));
  EXPECT_FALSE(ISEQUALFN(u"Show.app", u"Show.ap"));
}

// An orientation of 0 means that the line does not count. The name runs to the last quote before
// the equals sign, so ;"x="y.jpg"=8 gives x="y.jpg, and a number too large for 32 bits is refused
// rather than wrapped.
TEST(RotationLines, OnlyTheFourTurnsOfQuotedNamesCount) {
  const struct {
    std::u16string Line;
    TCopyOrientation Orientation;
    std::u16string Name;
  } cases[] = {
      {u";\"IMG1.JPG\"=6", 6, u"IMG1.JPG"},
      {u";\"a b.jpg\"=1", 1, u"a b.jpg"},
      {u";\"a\"=3", 3, u"a"},
      {u";\"x=\"y.jpg\"=8", 8, u"x=\"y.jpg"},
      {u";\"IMG1.JPG\"=2", 0, u""},
      {u"\"IMG1.JPG\"=6", 0, u""},
      {u";\"\"=6", 0, u""},
      {u";\"a\"=6x", 0, u""},
      {u";\"a\"=", 0, u""},
      {u";\"a\"=99999999999", 0, u""},
  };
  for (const auto& c : cases) {
    std::u16string name;
    EXPECT_EQ(EXTRACTROTATEINFO(c.Line, name), c.Orientation) << WIDESTRINGTOUTF8(c.Line);
    if (c.Orientation) {
      EXPECT_EQ(name, c.Name);
    }
  }
}

class PackedSourceTest : public ::testing::Test {
 protected:
  TRef<TFileAccessor> OpenAccessor(const ContainerWriter& writer,
                                   int64_t inflateLimit = MAXINFLATEDSIZE) {
    writer.WriteFile(Path);
    TRef<TTesUnpack> unpack(new TTesUnpack(U16(Path)));
    EXPECT_TRUE(unpack->GETOPEND());
    TRef<TPackedFileSource> source(new TPackedFileSource(unpack.Detach(), true));
    source->SetInflateLimit(inflateLimit);
    return TRef<TFileAccessor>(new TFileAccessor(source.get()));
  }
  test::TempFolder Folder;
  // Path is built from Folder, so Folder has to be declared above it.
  std::string Path = Folder.Path() + "/show.dat";
};

TEST_F(PackedSourceTest, StoredFilesOfEveryMethodAndSuffixedNames) {
  const std::string data(100'000, 'q');
  ContainerWriter w;
  w.Add("a.bin", data, 0).Add("b.bin", data + "b", 1).Add("c.bin", data + "c", 2);
  auto accessor = OpenAccessor(w);
  for (const auto& [name, content] : std::vector<std::pair<std::u16string, std::string>>{
           {u"A.BIN", data}, {u"b.bin|2", data + "b"}, {u"c.bin", data + "c"}}) {
    TRef<TStream> s(accessor->GETSTREAM(name));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GETSIZE(), int64_t(content.size()));
    EXPECT_EQ(ReadAll(s.get()), content);
  }
  EXPECT_FALSE(TRef<TStream>(accessor->GETSTREAM(u"d.bin")));
}

TEST_F(PackedSourceTest, DamagedDeflateDataGivesNilAndALogLine) {
  ContainerWriter w;
  w.Add("cut.bin", "", 1).Add("junk.bin", "", 1).Add("fine.bin", "fine", 1);
  w.File(0).Packed = test::RawDeflate(std::string(50'000, 'x')).substr(0, 20);
  // The low bits of 0xff announce block type 3, which deflate reserves, so inflating fails at
  // once.
  w.File(1).Packed = "\xff\xff\xff\xff";
  auto accessor = OpenAccessor(w);
  // Installed after the container is open, so the count below covers the lookups alone.
  LogCapture log;
  EXPECT_FALSE(TRef<TStream>(accessor->GETSTREAM(u"cut.bin")));
  EXPECT_FALSE(TRef<TStream>(accessor->GETSTREAM(u"junk.bin")));
  ASSERT_EQ(log.Lines.size(), 2u);
  EXPECT_NE(log.Lines[0].find(u"cut.bin"), std::u16string::npos);
  EXPECT_NE(log.Lines[1].find(u"junk.bin"), std::u16string::npos);
  TRef<TStream> fine(accessor->GETSTREAM(u"fine.bin"));
  ASSERT_TRUE(fine);
  EXPECT_EQ(ReadAll(fine.get()), "fine");
}

// Zeros deflated in pieces, so that the plain data is never held.
std::string DeflatedZeros(int64_t count) {
  z_stream z{};
  // Negative window bits ask zlib for raw deflate data without header or trailer.
  deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  const std::vector<uint8_t> zeros(1 << 20, 0);
  std::string out;
  std::vector<uint8_t> buffer(1 << 16);
  // A count of 1 MiB + 1 takes two passes: 1,048,576 zeros without a flush, then one with
  // Z_FINISH. The test for zero lets a count of 0 still run one finishing pass.
  while (count >= 0) {
    const auto piece = static_cast<uInt>(std::min<int64_t>(count, int64_t(zeros.size())));
    count -= piece;
    const int flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = const_cast<uint8_t*>(zeros.data());
    z.avail_in = piece;
    // A full output buffer may mean that deflate has more to hand out, so it is called again until
    // room is left.
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(buffer.begin(), buffer.end() - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  return out;
}

TEST_F(PackedSourceTest, DataInflatingPastTheBoundGivesNilAndALogLine) {
  // The real bound is 256 MiB; the same path at a bound of 1 MiB, with a file just inside it.
  constexpr int64_t kBound = 1 << 20;
  ContainerWriter w;
  w.Add("huge.bin", "", 1).Add("fits.bin", "", 1);
  // The bound itself is allowed: 1,048,577 bytes are refused and 1,048,576 pass.
  w.File(0).Packed = DeflatedZeros(kBound + 1);
  w.File(1).Packed = DeflatedZeros(kBound);
  auto accessor = OpenAccessor(w, kBound);
  LogCapture log;
  EXPECT_FALSE(TRef<TStream>(accessor->GETSTREAM(u"huge.bin")));
  EXPECT_EQ(log.Lines.size(), 1u);
  TRef<TStream> fits(accessor->GETSTREAM(u"fits.bin"));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->GETSIZE(), kBound);
}

}  // namespace
}  // namespace sp
