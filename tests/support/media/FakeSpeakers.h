// A wave-out device for threaded tests without sound: each buffer plays on a simulated OpenAL
// source of its own, and one pump thread plays every source at real time's pace, as a sound card
// would.
//
// Threads: the pump thread and the buffers' play threads meet only inside FakeOpenAL, which locks.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FakeOpenAL.h"
#include "media/audio/oalWaveOutDevice.h"

namespace sp::test {

class FakeSpeakers {
public:
  FakeSpeakers() {
    Pump = std::thread([this] {
      // Plays as much as the time since its last step holds, however late this thread ran, as a
      // sound card keeps real time's pace on a busy machine: 4 bytes a frame, 44100 frames a
      // second. A pause plays nothing, and nothing is owed for it afterwards.
      auto last = std::chrono::steady_clock::now();
      double owed = 0;
      while (!Quit.load()) {
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        if (!Paused.load()) {
          owed += ms * 44.1;
          const auto frames = static_cast<int64_t>(owed);
          owed -= static_cast<double>(frames);
          std::lock_guard<std::mutex> hold(Lock);
          for (auto& api : Apis) api->Advance(frames * 4);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  // Every buffer made on these speakers must be gone by now.
  ~FakeSpeakers() {
    Quit.store(true);
    Pump.join();
  }
  FakeOpenAL* NewSource() {
    std::lock_guard<std::mutex> hold(Lock);
    Apis.push_back(std::make_unique<FakeOpenAL>());
    Apis.back()->SetDeviceClock(DeviceClock);
    if (Gone) Apis.back()->Disconnect();
    return Apis.back().get();
  }
  // The mixer clock every source, made or to be made, answers, ms; negative: no such query.
  // The test moves it; the pump does not.
  void SetDeviceClock(double ms) {
    std::lock_guard<std::mutex> hold(Lock);
    DeviceClock = ms;
    for (auto& api : Apis) api->SetDeviceClock(ms);
  }
  bool GetDeviceClock(double& ms) {
    std::lock_guard<std::mutex> hold(Lock);
    ms = DeviceClock;
    return DeviceClock >= 0;
  }
  // What the source of the n-th buffer made has played.
  std::vector<uint8_t> Played(size_t n) {
    std::lock_guard<std::mutex> hold(Lock);
    return n < Apis.size() ? Apis[n]->Played() : std::vector<uint8_t>();
  }
  // The source of the n-th buffer made; it lives as long as the speakers.
  FakeOpenAL* Source(size_t n) {
    std::lock_guard<std::mutex> hold(Lock);
    return Apis.at(n).get();
  }
  size_t SourceCount() {
    std::lock_guard<std::mutex> hold(Lock);
    return Apis.size();
  }
  // A stalled sound card: nothing plays while paused.
  std::atomic<bool> Paused{false};
  // The sound server goes away: every source, made or to be made, is disconnected.
  void Disconnect() {
    std::lock_guard<std::mutex> hold(Lock);
    Gone = true;
    for (auto& api : Apis) api->Disconnect();
  }
  bool Disconnected() {
    std::lock_guard<std::mutex> hold(Lock);
    return Gone;
  }

private:
  std::mutex Lock;
  std::vector<std::unique_ptr<FakeOpenAL>> Apis;
  double DeviceClock = -1;
  bool Gone = false;
  std::atomic<bool> Quit{false};
  std::thread Pump;
};

class FakeSpeakerDevice : public TWaveOutDevice {
public:
  explicit FakeSpeakerDevice(FakeSpeakers* speakers) : Speakers(speakers) {}
  bool GETISOPEN() override { return true; }
  TWaveOutBuffer* CREATEBUFFER(const TWaveFormatEx& format) override {
    if (!TOpenALWaveOutBuffer::PlayableFormat(format)) return nullptr;
    auto* buffer = new TOpenALWaveOutBuffer(format, Speakers->NewSource());
    buffer->KEEPDEVICE(this);
    return buffer;
  }
  TTimerChannel* CREATETIMER() override {
    auto* timer = new TOpenALTimerChannel(Speakers->NewSource());
    timer->GetBuffer()->KEEPDEVICE(this);
    return timer;
  }
  bool GETMIXERCLOCK(double& ms) override { return Speakers->GetDeviceClock(ms); }
  bool GETLOST() override { return Speakers->Disconnected(); }

private:
  FakeSpeakers* Speakers;
};

}  // namespace sp::test
