/*
 * Checks two streams layered on a source: a window that confines access to part of it, and a coder
 * that XORs each byte with a repeating key. Neither is independent of the source: a window reads
 * where the source stands, and the key character is chosen by position, so seeking and chunk sizes
 * must not change the result. The cases also cover who releases the source, and the different ways
 * of refusing: exceptions for bad windows and seeks, a count of 0 for transfers.
 */
#include "base/streams/mvStreamUtils.h"

#include <gtest/gtest.h>

#include "CaptureStdout.h"
#include "StreamFixtures.h"

namespace sp {
namespace {

using test::Bytes;
using test::MemoryWith;

// Byte i holds i modulo 256, so a value read back tells its origin: position 190 gives 190,
// position 299 gives 43.
Bytes Counting(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

// Answers an empty text when nothing is raised. Only EStreamError is caught; another kind of
// exception would end the test.
std::string StreamErrorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const EStreamError& e) {
    return e.what();
  }
  return "";
}

TEST(PartialStream, AcceptsOnlyWindowsInsideTheSource) {
  auto source = MemoryWith(Counting(100));
  struct Case {
    int64_t Start, Size;
    bool Accepted;
  };
  // An empty window at the very end is accepted, while 40 + 61 passes the end by one. With
  // INT64_MAX the sum of start and size would overflow, so these cases need a check that does not
  // rely on adding them.
  for (Case c : {Case{0, 100, true}, Case{40, 60, true}, Case{100, 0, true}, Case{40, 61, false},
                 Case{101, 0, false}, Case{-1, 10, false}, Case{10, -1, false},
                 Case{INT64_MAX, INT64_MAX, false}, Case{1, INT64_MAX, false}}) {
    std::string error = StreamErrorOf([&] { MakeRef<TPartialStream>(source.get(), c.Start, c.Size, false); });
    EXPECT_EQ(error, c.Accepted ? "" : "Insufficient Source Size") << c.Start << " " << c.Size;
  }
}

TEST(PartialStream, ReadsOnlyItsWindow) {
  auto source = MemoryWith(Counting(300));
  auto window = MakeRef<TPartialStream>(source.get(), 100, 100, false);
  EXPECT_EQ(source->GETPOSITION(), 100);
  EXPECT_EQ(window->GETSIZE(), 100);
  Bytes buffer(200);
  window->SETPOSITION(90);
  // Only 10 bytes remain from window position 90, and they are the source's bytes 190 to 199.
  EXPECT_EQ(window->READ(buffer, 100), 10);
  EXPECT_EQ(buffer[0], 190);
  EXPECT_EQ(buffer[9], 199);
  EXPECT_EQ(window->GETPOSITION(), 100);
  EXPECT_EQ(window->READ(buffer, 100), 0);
  window->SETPOSITION(100);  // the end itself is a position
  EXPECT_EQ(StreamErrorOf([&] { window->SETPOSITION(101); }), "Incorrect Position");
  EXPECT_EQ(StreamErrorOf([&] { window->SETPOSITION(-1); }), "Incorrect Position");
  EXPECT_EQ(StreamErrorOf([&] { window->SETSIZE(5); }), "Stream Cannot be resized");
  // A source moved outside the window by someone else gives nothing from outside it.
  source->SETPOSITION(50);
  // Source position 50 lies before the window's start at 100.
  EXPECT_EQ(window->READ(buffer, 10), 0);
}

TEST(PartialStream, ChunkedReadsReportProgressAndMatchOneRead) {
  Bytes content = test::SampleBytes(5000);
  auto source = MemoryWith(content);
  auto window = MakeRef<TPartialStream>(source.get(), 1000, 3000, false);
  Bytes whole(3000);
  ASSERT_EQ(window->READ(whole, 3000), 3000);
  EXPECT_EQ(whole, Bytes(content.begin() + 1000, content.begin() + 4000));

  struct Case {
    int32_t Asked, Chunk, Calls;
  };
  // A request for 100 is raised to 256, and 3000 bytes then take 12 calls: eleven full chunks and
  // a last one of 184. With 32768 the whole read fits one chunk.
  for (Case c : {Case{100, 256, 12}, Case{32768, 32768, 1}}) {
    int calls = 0;
    std::vector<int64_t> positions;
    window->SETPROGRESSCALLBACK([&](TPartialStream* sender) { positions.push_back(sender->GETPOSITION()); }, c.Asked);
    EXPECT_EQ(window->ChunkSize(), c.Chunk);
    window->SETPOSITION(0);
    Bytes pieces(3000);
    ASSERT_EQ(window->READ(pieces, 3000), 3000);
    calls = static_cast<int>(positions.size());
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(calls, c.Calls);
    // The callback runs after the position has advanced, so the last call already sees the end.
    EXPECT_EQ(positions.back(), 3000);
  }
  // Without a callback the requested size is ignored and the chunk goes back to 32768.
  window->SETPROGRESSCALLBACK(nullptr, 100);
  EXPECT_EQ(window->ChunkSize(), 32768);
}

TEST(PartialStream, StopsAtAFailingSource) {
  auto trickle = MakeRef<test::TScriptedStream>(Counting(1000));
  trickle->Piece = 7;
  auto window = MakeRef<TPartialStream>(trickle.get(), 0, 1000, false);
  Bytes buffer(1000);
  int calls = 0;
  window->SETPROGRESSCALLBACK([&](TPartialStream*) { ++calls; }, 256);
  // Pieces short of the chunk are taken as they come.
  EXPECT_EQ(window->READ(buffer, 1000), 1000);
  EXPECT_EQ(buffer, Counting(1000));
  trickle->Content.resize(10);  // the source shrank behind the window's back
  window->SETPOSITION(0);
  calls = 0;
  EXPECT_EQ(window->READ(buffer, 1000), 10);
  EXPECT_EQ(calls, 3);  // 7, 3, then the empty read
  trickle->ReadError = -5;  // a system error is no data either
  window->SETPOSITION(0);
  EXPECT_EQ(window->READ(buffer, 1000), 0);
}

TEST(PartialStream, WritesAndCopiesStopAtTheWindowsEnd) {
  auto target = MemoryWith(Bytes(100, 0));
  auto window = MakeRef<TPartialStream>(target.get(), 10, 20, false);
  Bytes ones(50, 1);
  EXPECT_EQ(window->WRITE(ones, 50), 20);
  window->SETPOSITION(5);
  auto from = MemoryWith(Bytes(50, 2));
  // Position 5 in a window of 20 leaves room for 15 of the 50 bytes.
  EXPECT_EQ(window->COPY(from.get(), 50), 15);
  // The window starts at target position 10. The ones first filled 10 to 29, then the copy
  // overwrote everything from 15 on; outside the window the zeros must survive.
  Bytes expected(100, 0);
  std::fill(expected.begin() + 10, expected.begin() + 15, 1);
  std::fill(expected.begin() + 15, expected.begin() + 30, 2);
  target->SETPOSITION(0);
  EXPECT_EQ(test::ReadToEnd(*target), expected);
}

TEST(PartialStream, OwnedSourceGoesWithTheWindow) {
  auto source = MemoryWith(Counting(10));
  // An owning window releases one reference when it goes. This extra one is for it to consume;
  // without it the release would take the reference that `source` itself holds.
  source->_ADDREF();
  MakeRef<TPartialStream>(source.get(), 0, 10, true);
  EXPECT_EQ(source->GetRefCount(), 1);
}

TEST(CryptStream, KeyFollowsTheSourcePositionWhateverTheChunks) {
  Bytes plain = Counting(7);
  const std::string key = "abc";
  auto source = MemoryWith(plain);
  auto crypt = MakeRef<TCryptStream>(source.get(), false, key);
  Bytes coded;
  // The chunks add up to the 7 bytes and break the three-character key at uneven places: the
  // second one starts at position 2, with 'c'.
  for (int32_t chunk : {2, 4, 1}) {
    Bytes piece(static_cast<size_t>(chunk));
    ASSERT_EQ(crypt->READ(piece, chunk), chunk);
    coded.insert(coded.end(), piece.begin(), piece.end());
  }
  for (size_t p = 0; p < plain.size(); ++p)
    EXPECT_EQ(coded[p], plain[p] ^ static_cast<uint8_t>(key[p % 3])) << p;

  crypt->SETPOSITION(0);
  Bytes once(7);
  ASSERT_EQ(crypt->READ(once, 7), 7);
  EXPECT_EQ(once, coded);
  // After a seek into the middle the key follows.
  crypt->SETPOSITION(4);
  Bytes tail(3);
  ASSERT_EQ(crypt->READ(tail, 3), 3);
  EXPECT_EQ(tail, Bytes(coded.begin() + 4, coded.end()));
}

TEST(CryptStream, OverAWindowTheFirstStoredByteMeetsTheFirstKeyCharacter) {
  Bytes plain = test::SampleBytes(1000);
  const std::string key = "secret";
  Bytes container(300, 0xEE);
  for (size_t p = 0; p < plain.size(); ++p) container.push_back(plain[p] ^ static_cast<uint8_t>(key[p % key.size()]));
  auto file = MemoryWith(container);
  // The window is handed over as owned, so no variable here keeps it; `file` stays with the test.
  auto crypt = MakeRef<TCryptStream>(new TPartialStream(file.get(), 300, 1000, false), true, key);
  // The second pass shows that rewinding also takes the key back to its first character.
  for (int pass = 0; pass < 2; ++pass) {
    crypt->SETPOSITION(0);
    EXPECT_EQ(test::ReadToEnd(*crypt, 333), plain);
  }
}

TEST(CryptStream, WritesCodedBytesAndLeavesTheCallersAlone) {
  auto target = MakeRef<TMemoryStream>();
  auto crypt = MakeRef<TCryptStream>(target.get(), false, "k2");
  const Bytes plain = {1, 2, 3, 4, 5};
  Bytes mine = plain;
  // Skips the first byte of the buffer. The key follows the stream position, not the buffer index,
  // so the value 2 lands at position 0 and meets 'k'.
  EXPECT_EQ(crypt->WRITE(mine, 1, 4), 4);
  // The coding must not happen in place, since the buffer belongs to the caller.
  EXPECT_EQ(mine, plain);
  crypt->SETPOSITION(0);
  Bytes back(4);
  EXPECT_EQ(crypt->READ(back, 4), 4);
  EXPECT_EQ(back, Bytes(plain.begin() + 1, plain.end()));
  target->SETPOSITION(0);
  EXPECT_EQ(test::ReadToEnd(*target), (Bytes{2 ^ 'k', 3 ^ '2', 4 ^ 'k', 5 ^ '2'}));
}

TEST(CryptStream, ReportsMisuseAndMovesNothing) {
  auto source = MemoryWith(Counting(10));
  Bytes buffer(4);
  test::CaptureStdout capture;
  auto keyless = MakeRef<TCryptStream>(source.get(), false, "");
  EXPECT_EQ(keyless->READ(buffer, 4), 0);
  EXPECT_EQ(keyless->WRITE(buffer, 4), 0);
  auto sourceless = MakeRef<TCryptStream>(nullptr, false, "k");
  EXPECT_EQ(sourceless->READ(buffer, 4), 0);
  EXPECT_EQ(sourceless->GETSIZE(), 0);
  auto crypt = MakeRef<TCryptStream>(source.get(), false, "k");
  // Offset 5 lies beyond the four-byte buffer. The negative offset in the next call is refused as
  // well, whereas TMemoryStream takes one as 0.
  EXPECT_EQ(crypt->READ(buffer, 5, 1), 0);
  EXPECT_EQ(crypt->READ(buffer, -1, 1), 0);
  std::string lines = capture.Finish();
  EXPECT_NE(lines.find("Assertion: "), std::string::npos);
  EXPECT_EQ(source->GETPOSITION(), 0);
}

}  // namespace
}  // namespace sp
