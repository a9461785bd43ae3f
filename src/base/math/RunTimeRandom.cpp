#include "base/math/RunTimeRandom.h"

#include <chrono>
#include <mutex>
#include <random>

namespace sp {

namespace {

// Guards Generator: several threads draw at once.
std::mutex GeneratorLock;
std::mt19937_64 Generator;

}  // namespace

void Randomize() {
  RandSeed(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

void RandSeed(uint64_t seed) {
  std::lock_guard<std::mutex> hold(GeneratorLock);
  Generator.seed(seed);
}

int32_t Random(int32_t range) {
  if (range <= 0) return 0;
  std::uniform_int_distribution<int32_t> pick(0, range - 1);
  std::lock_guard<std::mutex> hold(GeneratorLock);
  return pick(Generator);
}

double Random() {
  // 53 random bits give every double of [0, 1) on a grid of 2^-53.
  std::lock_guard<std::mutex> hold(GeneratorLock);
  return static_cast<double>(Generator() >> 11) * 0x1.0p-53;
}

}  // namespace sp
