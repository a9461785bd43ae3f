/*
 * Checks reference counting, the process-wide list of live objects, the leak report, assertion
 * lines, TRef and small helpers. New objects start with one reference and a place in CLASSLIST;
 * the last release runs DISPOSE and then FREEINSTANCE, which unlinks and frees. Small classes
 * below override those steps to count, skip, fail or delay them. Leak tests move objects to a
 * PrivateList, so the report sees nothing else that is alive in the process.
 */
#include "base/core/SysObj2.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "CaptureStdout.h"
#include "base/core/AssertionRepeats.h"

namespace sp {
namespace {

using test::CaptureStdout;

struct A : TRefObject {
  // Gives this class a different size from the next one, so the byte totals in the leak report can
  // be told apart.
  int Payload[4] = {};
};
struct B : TRefObject {
  double Payload[3] = {};
};

struct Tracked : TRefObject {
  explicit Tracked(int* disposals) : Disposals(disposals) {}
  // The counter lives outside the object so it can be read after the object is gone.
  int* Disposals;

protected:
  void DISPOSE() override {
    ++*Disposals;
    TRefObject::DISPOSE();
  }
};

struct ForgetsInheritedDispose : TRefObject {
protected:
  void DISPOSE() override {}
};

struct RaisesInDispose : TRefObject {
  bool Raise = true;

protected:
  void DISPOSE() override {
    // Leaves before the inherited DISPOSE, so the object stays whole until Raise is turned off.
    if (Raise) throw std::runtime_error("dispose failed");
    TRefObject::DISPOSE();
  }
};

// Keeps its memory after the last release until Release() returns it.
struct Deferred : TRefObject {
  explicit Deferred(int* disposals) : Disposals(disposals) {}
  int* Disposals;
  bool Parked = false;
  // Calls the base version by name, since a plain call would reach the override that only sets
  // Parked.
  void Release() { TRefObject::FREEINSTANCE(); }

protected:
  void DISPOSE() override {
    ++*Disposals;
    TRefObject::DISPOSE();
  }
  void FREEINSTANCE() override { Parked = true; }
};

bool InList(const TCLASSLISTROOT& root, const TRefObject* obj) {
  for (TRefObject* o = root.First; o; o = o->NextInstance())
    if (o == obj) return true;
  return false;
}

// Moves objects out of the process list into a private one so the report sees only them.
class PrivateList {
public:
  void Adopt(TRefObject* obj) {
    // An object carries its own list links, so it must leave one list before it joins another.
    obj->REMOVEFROM(CLASSLIST());
    obj->INSERTLAST(Root);
    Held.push_back(obj);
  }
  ~PrivateList() {
    for (TRefObject* obj : Held) {
      // Back to the process list before the Free, because freeing unlinks an object from that
      // list.
      obj->REMOVEFROM(Root);
      obj->INSERTLAST(CLASSLIST());
      Free(obj);
    }
  }
  TCLASSLISTROOT Root;

private:
  std::vector<TRefObject*> Held;
};

TEST(RefObject, CountsReferencesAndDisposesOnceAtZero) {
  int disposals = 0;
  auto* obj = new Tracked(&disposals);
  EXPECT_EQ(obj->GetRefCount(), 1);
  EXPECT_EQ(obj->GetFlags(), TRefObject::FLAG_CREATED | TRefObject::FLAG_CONSTRUCTED);
  EXPECT_TRUE(InList(CLASSLIST(), obj));
  EXPECT_EQ(_ADDREF(obj), 2);
  // Gives up only the added reference: no disposal, and the object stays listed.
  Free(obj);
  EXPECT_EQ(disposals, 0);
  EXPECT_EQ(obj->GetRefCount(), 1);
  EXPECT_TRUE(InList(CLASSLIST(), obj));
  Free(obj);
  EXPECT_EQ(disposals, 1);
}

TEST(RefObject, ReleaseReturnsZeroAfterDisposing) {
  int disposals = 0;
  auto* obj = new Tracked(&disposals);
  obj->_ADDREF();
  EXPECT_EQ(obj->_RELEASE(), 1);
  EXPECT_EQ(obj->_RELEASE(), 0);
  EXPECT_EQ(disposals, 1);
}

TEST(RefObject, NilIsSafe) {
  EXPECT_EQ(_ADDREF(nullptr), 0);
  Free(nullptr);
  A* nothing = nullptr;
  FreeAndNil(nothing);
}

TEST(RefObject, ReportsMissingInheritedDisposeAndStillFrees) {
  auto* obj = new ForgetsInheritedDispose;
  CaptureStdout out;
  Free(obj);
  std::string text = out.Finish();
  EXPECT_EQ(text.rfind("Assertion: Error: inherited ForgetsInheritedDispose.Dispose not called! at "
                       "SysObj2.cpp line:",
                       0),
            0u)
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  // Only the address is compared; the object is already freed and must not be read.
  EXPECT_FALSE(InList(CLASSLIST(), obj));
}

TEST(RefObject, ExceptionInDisposeReachesCallerAndKeepsObjectListed) {
  auto* obj = new RaisesInDispose;
  {
    CaptureStdout out;
    EXPECT_THROW(Free(obj), std::runtime_error);
    EXPECT_NE(out.Finish().find("Assertion: Unhandled Exception at \"RaisesInDispose\" Disposing at "),
              std::string::npos);
  }
  EXPECT_TRUE(InList(CLASSLIST(), obj));
  {
    // The count is now 0: one more release is one too many.
    CaptureStdout out;
    // With the count already at 0 this only reports. DISPOSE must not run again, or it would
    // throw.
    Free(obj);
    // The spelling must match the text that the code prints.
    EXPECT_NE(out.Finish().find("Assertion: Dupliacte free or _release at RaisesInDispose at "),
              std::string::npos);
  }
  PrivateList leaked;
  leaked.Adopt(obj);
  CaptureStdout out;
  CHECKCLASSESLIST(leaked.Root);
  EXPECT_NE(out.Finish().find("RaisesInDispose: 1"), std::string::npos);
  // Bring it back to a disposable state so the test leaves nothing behind.
  obj->_ADDREF();
  // The failed release took the count to 0 and the extra one took it lower, so two references are
  // needed for the list's single Free to be the last release.
  obj->_ADDREF();
  // Must be off before leaked goes out of scope: an exception leaving its destructor would end the
  // process.
  obj->Raise = false;
}

TEST(RefObject, AnOverriddenLastStepDefersTheMemory) {
  int disposals = 0;
  auto* obj = new Deferred(&disposals);
  Free(obj);
  // Disposed, but memory, class and list entry stay until the deferred step runs.
  EXPECT_EQ(disposals, 1);
  EXPECT_TRUE(obj->Parked);
  // The class name is still right because the object has not been destroyed, only disposed.
  EXPECT_EQ(obj->ClassName(), "Deferred");
  EXPECT_TRUE(InList(CLASSLIST(), obj));
  obj->Release();
  EXPECT_FALSE(InList(CLASSLIST(), obj));
}

TEST(LeakReport, ListsClassesLastFoundFirst) {
  PrivateList leaked;
  for (int i = 0; i < 3; ++i) leaked.Adopt(new A);
  leaked.Adopt(new B);
  CaptureStdout out;
  CHECKCLASSESLIST(leaked.Root);
  // B was adopted last and is reported first. Each class shows its count and that count times its
  // size, and ends with a carriage return; the only line feed closes the line.
  std::string expected = "Assertion: B: 1 (" + std::to_string(sizeof(B)) + " bytes)\rA: 3 (" +
                         std::to_string(3 * sizeof(A)) +
                         " bytes)\r at Objects Leaks line:0 addr 00000030\n";
  EXPECT_EQ(out.Finish(), expected);
}

// Each N makes a class of its own, so one template supplies the 40 classes needed.
template <int N>
struct Distinct : TRefObject {};

template <int... N>
void AdoptDistinct(PrivateList& list, std::integer_sequence<int, N...>) {
  (list.Adopt(new Distinct<N>), ...);
}

TEST(LeakReport, StopsAtThirtyTwoClasses) {
  PrivateList leaked;
  AdoptDistinct(leaked, std::make_integer_sequence<int, 40>{});
  CaptureStdout out;
  CHECKCLASSESLIST(leaked.Root);
  std::string text = out.Finish();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 32);
  // Objects are adopted in the order 0 to 39, so the 32 classes kept are 0 to 31, and dots stand
  // for the rest.
  EXPECT_NE(text.find("Distinct<31>: 1"), std::string::npos);
  EXPECT_EQ(text.find("Distinct<32>"), std::string::npos);
  EXPECT_NE(text.find("\r... at Objects Leaks line:0 addr 00000030\n"), std::string::npos);
}

TEST(LeakReport, SilentWithoutLeaks) {
  TCLASSLISTROOT empty;
  CaptureStdout out;
  CHECKCLASSESLIST(empty);
  EXPECT_EQ(out.Finish(), "");
}

TEST(Assertion, LineFormat) {
  CaptureStdout out;
  MACASSERT("boom", "mvLists", 42, 0xABC);
  EXPECT_EQ(out.Finish(), "Assertion: boom at mvLists line:42 addr 00000ABC\n");
}

// A check failing for each of thousands of objects writes its line a few times, not once an
// object; another line in between lets it be written again.
TEST(Assertion, ARepeatedLineIsWrittenAFewTimesOnly) {
  CaptureStdout out;
  for (int i = 0; i < 1000; ++i) MACASSERT("no GUID", "props", 7, 0x10);
  MACASSERT("other", "props", 9, 0x10);
  MACASSERT("no GUID", "props", 7, 0x10);
  // Another line number makes this a different line, so it is written in full.
  MACASSERT("no GUID", "props", 8, 0x10);
  const std::string repeated = "Assertion: no GUID at props line:7 addr 00000010\n";
  std::string expected;
  for (int i = 0; i < kAssertionRepeatsWritten; ++i) expected += repeated;
  EXPECT_EQ(out.Finish(), expected + "Assertion: other at props line:9 addr 00000010\n" + repeated +
                              "Assertion: no GUID at props line:8 addr 00000010\n");
}

TEST(Assertion, MacroReportsAndAnswersFalse) {
  CaptureStdout out;
  bool ok = SP_ASSERT(1 + 1 == 3, "");
  EXPECT_FALSE(ok);
  // The empty message leaves two spaces after the colon. Only the start is compared, as the line
  // number moves with edits.
  EXPECT_EQ(out.Finish().rfind("Assertion:  at SysObj2_test.cpp line:", 0), 0u);
}

TEST(Handle, ReleasesOnEveryPath) {
  int disposals = 0;
  {
    // TRef takes over the first reference without adding one, so the copy makes 2. The move
    // empties b, leaving a and c to release once each.
    TRef<Tracked> a(new Tracked(&disposals));
    TRef<Tracked> b = a;
    EXPECT_EQ(a->GetRefCount(), 2);
    TRef<Tracked> c = std::move(b);
    EXPECT_FALSE(b);
  }
  EXPECT_EQ(disposals, 1);
}

TEST(Guid, MakesDistinctRandomGuids) {
  TGUID a, b;
  EXPECT_EQ(COCREATEGUID(a), 0);
  EXPECT_EQ(COCREATEGUID(b), 0);
  EXPECT_NE(a, b);
}

TEST(IntToHex, PadsAndGrows) {
  struct Case {
    uint64_t Value;
    int Digits;
    std::u16string Expected;
  };
  // Digits is a minimum: 123456789 keeps its nine digits when 8 are asked for, and 0 with no
  // digits gives an empty string.
  const Case cases[] = {
      {48, 8, u"00000030"}, {0x123456789ULL, 8, u"123456789"}, {0, 0, u""}, {0, 2, u"00"},
      {0xFFFFFFFFFFFFFFFFULL, 1, u"FFFFFFFFFFFFFFFF"}};
  for (const Case& c : cases) EXPECT_EQ(SysObj2::INTTOHEX(c.Value, c.Digits), c.Expected);
  EXPECT_EQ(INTTOSTRA(-17), "-17");
}

}  // namespace
}  // namespace sp
