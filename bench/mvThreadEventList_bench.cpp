// Messages per second through a thread message queue (POST, then PROCESSEVENTS on the receiver)
// beside a plain mutex-and-deque queue doing the same hand-over.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "base/BaseUnits.h"
#include "base/threads/mvThreadEventList.h"

namespace sp {
namespace {

constexpr int kBatch = 1000;

// Both benchmarks need the units; initialising them twice would orphan the live objects.
void EnsureUnits() {
  static const bool initialized = [] {
    InitializeBaseUnits();
    return true;
  }();
  (void)initialized;
}

// The reference: a deque of (id, data) under a std::mutex, drained by the receiver.
class PlainQueue {
public:
  void Post(uint32_t id, void* data) {
    std::lock_guard<std::mutex> hold(Lock);
    Items.push_back({id, data});
    Arrived.notify_one();
  }
  template <class Handler>
  void Process(Handler handler) {
    for (;;) {
      Item item;
      {
        std::lock_guard<std::mutex> hold(Lock);
        if (Items.empty()) return;
        item = Items.front();
        Items.pop_front();
      }
      handler(item.Id, item.Data);
    }
  }
  void WaitForItems() {
    std::unique_lock<std::mutex> hold(Lock);
    Arrived.wait(hold, [this] { return !Items.empty(); });
  }

private:
  struct Item {
    uint32_t Id;
    void* Data;
  };
  std::mutex Lock;
  std::condition_variable Arrived;
  std::deque<Item> Items;
};

// A message queue that wakes its receiver on every arrival, as a worker's loop would be woken.
class WakingList : public TThreadEventList {
public:
  void WaitForMessages() {
    std::unique_lock<std::mutex> hold(WakeLock);
    Woken.wait(hold, [this] { return Pending.exchange(false); });
  }

protected:
  void NOTIFY(TNOTIFYTYPE) override {
    std::lock_guard<std::mutex> hold(WakeLock);
    Pending = true;
    Woken.notify_one();
  }

private:
  std::mutex WakeLock;
  std::condition_variable Woken;
  std::atomic<bool> Pending{false};
};

void BM_PostProcessEvents_SameThread(benchmark::State& state) {
  EnsureUnits();
  TRef<TThreadEventList> list(new TThreadEventList);
  int64_t performed = 0;
  list->OnPerform = [&](TThreadEventList*, uint32_t, TRefObject*, bool& handled) {
    ++performed;
    handled = true;
  };
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) list->POST(1, nullptr);
    list->PROCESSEVENTS();
  }
  benchmark::DoNotOptimize(performed);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MutexDeque_SameThread(benchmark::State& state) {
  PlainQueue queue;
  int64_t performed = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) queue.Post(1, nullptr);
    queue.Process([&](uint32_t, void*) { ++performed; });
  }
  benchmark::DoNotOptimize(performed);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// One producer thread posts a batch per iteration; the receiver thread performs them.
void BM_PostProcessEvents_CrossThread(benchmark::State& state) {
  EnsureUnits();
  TRef<WakingList> list(new WakingList);
  std::atomic<int64_t> performed{0};
  std::atomic<bool> stop{false};
  list->OnPerform = [&](TThreadEventList*, uint32_t, TRefObject*, bool& handled) {
    performed.fetch_add(1, std::memory_order_relaxed);
    handled = true;
  };
  std::thread receiver([&] {
    while (!stop.load()) {
      list->WaitForMessages();
      list->PROCESSEVENTS();
    }
  });
  int64_t posted = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) list->POST(1, nullptr);
    posted += kBatch;
    while (performed.load() < posted) std::this_thread::yield();
  }
  stop = true;
  list->POST(1, nullptr);
  receiver.join();
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MutexDeque_CrossThread(benchmark::State& state) {
  PlainQueue queue;
  std::atomic<int64_t> performed{0};
  std::atomic<bool> stop{false};
  std::thread receiver([&] {
    while (!stop.load()) {
      queue.WaitForItems();
      queue.Process([&](uint32_t, void*) { performed.fetch_add(1, std::memory_order_relaxed); });
    }
  });
  int64_t posted = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) queue.Post(1, nullptr);
    posted += kBatch;
    while (performed.load() < posted) std::this_thread::yield();
  }
  stop = true;
  queue.Post(1, nullptr);
  receiver.join();
  state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_PostProcessEvents_SameThread);
BENCHMARK(BM_MutexDeque_SameThread);
BENCHMARK(BM_PostProcessEvents_CrossThread)->UseRealTime();
BENCHMARK(BM_MutexDeque_CrossThread)->UseRealTime();

}  // namespace
}  // namespace sp
