// Runs a body on several threads at once and joins them all.
#pragma once

#include <thread>
#include <vector>

namespace sp::test {

// body(i) runs on thread i of count.
template <class Body>
void RunThreads(int count, Body body) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
  for (std::thread& t : threads) t.join();
}

}  // namespace sp::test
