#include "media/music/OutputOpening.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace sp {

std::shared_ptr<TOutputOpening> TOutputOpening::START(TOpen open) {
  auto opening = std::make_shared<TOutputOpening>();
  try {
    // Detached: an opening its server never answers must not hold up whoever ends the show.
    std::thread([opening, open] { opening->Run(open); }).detach();
  } catch (const std::system_error&) {
    opening->Run(open);
  }
  return opening;
}

void TOutputOpening::Run(const TOpen& open) {
  TRef<TMusicPlayer> output;
  std::exception_ptr failure;
  try {
    output = open();
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> hold(Lock);
    Output = std::move(output);
    // Handed over, not shared: the thread that takes it is the only one to free it.
    Failure = std::move(failure);
    Ended = true;
  }
  Changed.notify_all();
}

bool TOutputOpening::WAIT(double ms) {
  std::unique_lock<std::mutex> hold(Lock);
  return Changed.wait_for(hold, std::chrono::duration<double, std::milli>(ms),
                          [this] { return Ended; });
}

TRef<TMusicPlayer> TOutputOpening::TAKE() {
  std::lock_guard<std::mutex> hold(Lock);
  if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
  return std::move(Output);
}

}  // namespace sp
