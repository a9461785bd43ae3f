/*
 * Tests a table from byte strings to integers, driven by free functions on a TIntHashList. It
 * covers the hash itself, the growth of the table as values are set, and explicit resizing, where
 * a doubtful size is reported on standard output and either used or refused.
 */
#include "base/containers/mvHashUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "CaptureStdout.h"

namespace sp {
namespace {

using test::CaptureStdout;

TEST(IntHashList, HashesBytesWithThePjwRecurrence) {
  EXPECT_EQ(HASHPJWANSI(""), 0u);
  EXPECT_EQ(HASHPJWANSI("printf"), 0x077905A6u);
  EXPECT_EQ(HASHPJWANSI("abcdefghijklmnopqrstuvwxyz"), 0x08D1E00Au);
  // Bytes above 0x7F must count as unsigned: 0xC40 + 0xE4 = 0xD24.
  EXPECT_EQ(HASHPJWANSI("\xC4\xE4"), (0xC4u << 4) + 0xE4u);
}

TEST(IntHashList, StartsEmptyAndDoublesWhenFull) {
  TIntHashList list;
  EXPECT_EQ(INTHASHLIST_GETVALUE(list, "absent", -9), -9);
  INTHASHLIST_SETVALUE(list, "k0", 0);
  EXPECT_EQ(list.Size, 16);
  for (int i = 1; i < 16; ++i) INTHASHLIST_SETVALUE(list, "k" + std::to_string(i), i * 10);
  EXPECT_EQ(list.Size, 16);
  // Sixteen items fill the table exactly, so the seventeenth doubles it and the earlier items must
  // still be found.
  INTHASHLIST_SETVALUE(list, "k16", 160);
  EXPECT_EQ(list.Size, 32);
  EXPECT_EQ(list.Count, 17);
  for (int i = 0; i <= 16; ++i)
    EXPECT_EQ(INTHASHLIST_GETVALUE(list, "k" + std::to_string(i), -1), i * 10) << i;
  INTHASHLIST_SETVALUE(list, "k3", 333);
  EXPECT_EQ(list.Count, 17);
  EXPECT_EQ(INTHASHLIST_GETVALUE(list, "k3", -1), 333);
  EXPECT_EQ(INTHASHLIST_FINDINDEX(list, "k17"), -1);
  EXPECT_EQ(list.FreeHead, 0);
}

TEST(IntHashList, SizesThatAreNotPowersOfTwoAreReportedButUsed) {
  TIntHashList list;
  for (const char* key : {"a", "b", "c"}) INTHASHLIST_SETVALUE(list, key, key[0]);
  CaptureStdout out;
  INTHASHLIST_SETSIZE(list, 24);
  // Searching with rfind from position 0 tests for a prefix, which leaves the line number in the
  // message open.
  EXPECT_EQ(out.Finish().rfind("Assertion:  at mvHashUtils.cpp line:", 0), 0u);
  EXPECT_EQ(list.Size, 24);
  for (const char* key : {"a", "b", "c"}) EXPECT_EQ(INTHASHLIST_GETVALUE(list, key, 0), key[0]);
}

TEST(IntHashList, RefusesASizeThatCannotHoldTheItems) {
  TIntHashList list;
  for (const char* key : {"a", "b", "c"}) INTHASHLIST_SETVALUE(list, key, 1);
  // One list serves all three sizes, so each refusal must leave size and values untouched for the
  // next.
  for (int32_t n : {2, 0, -4}) {
    CaptureStdout out;
    INTHASHLIST_SETSIZE(list, n);
    EXPECT_NE(out.Finish(), "");
    EXPECT_EQ(list.Size, 16);
    EXPECT_EQ(INTHASHLIST_GETVALUE(list, "c", 0), 1);
  }
}

}  // namespace
}  // namespace sp
