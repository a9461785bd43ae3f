/*
 * Checks that the process-wide object list and the reference counts hold up when many threads
 * create and release objects at once. The list's length is taken before the threads start and
 * after they are joined, and must match.
 */
#include "base/core/SysObj2.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "CaptureStdout.h"

namespace sp {
namespace {

struct Item : TRefObject {};

size_t ListLength() {
  size_t n = 0;
  // Walks the links without a lock, so call it only while no other thread creates or frees
  // objects.
  for (TRefObject* o = CLASSLIST().First; o; o = o->NextInstance()) ++n;
  return n;
}

TEST(InstanceListThreads, StaysWholeUnderConcurrentAllocationAndFree) {
  size_t before = ListLength();
  test::CaptureStdout out;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      std::vector<Item*> held;
      for (int round = 0; round < 2000; ++round) {
        held.push_back(new Item);
        // Frees one object in every three rounds, 666 in all, leaving 1334 per thread for the
        // final loop.
        if (round % 3 == 2) {
          // Free out of creation order so removals hit the middle of the list too.
          Free(held[held.size() / 2]);
          held.erase(held.begin() + static_cast<ptrdiff_t>(held.size() / 2));
        }
      }
      for (Item* item : held) Free(item);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(out.Finish(), "");
  EXPECT_EQ(ListLength(), before);
}

TEST(InstanceListThreads, LastReleaseOnAnyThreadDisposesOnce) {
  // Atomic because any of the releasing threads may be the one that disposes.
  std::atomic<int> disposals{0};
  struct Counted : TRefObject {
    explicit Counted(std::atomic<int>* d) : Disposals(d) {}
    std::atomic<int>* Disposals;

  protected:
    void DISPOSE() override {
      ++*Disposals;
      TRefObject::DISPOSE();
    }
  };
  for (int round = 0; round < 200; ++round) {
    auto* obj = new Counted(&disposals);
    // Makes 4 references for the 4 threads, so exactly one Free is the last, whichever thread gets
    // there.
    for (int i = 0; i < 3; ++i) obj->_ADDREF();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back([obj] { Free(obj); });
    for (std::thread& t : threads) t.join();
  }
  EXPECT_EQ(disposals.load(), 200);
}

}  // namespace
}  // namespace sp
