#pragma once
// Runs the layer's manual clock from a thread of its own: it moves time on
// by one step each time the threads the test drives have done what the last
// step woke them for and wait again (no thread at work, Clock::ThreadsAtWork),
// so whatever the machine's load each of them sees the same frames at the
// same times. Past the patience with one still at work it moves on anyway,
// so that a thread that never rests fails the test instead of hanging it.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/win/Clock.h"
#include "tests/support/TestEnv.h"

namespace vqtest {

class ClockTicker {
 public:
  // `sleepers`: how many threads wait on the clock once the test's threads
  // are all up; the first step waits for them (until then the thread that
  // starts them, which the layer does not count while it runs, may still be
  // at it).
  // `ready`: a further condition (work not clocked, still pending).
  // `beforeStep`: called on the ticker's thread before each step.
  ClockTicker(size_t sleepers, std::chrono::milliseconds step, std::function<bool()> ready = {},
              std::function<void()> beforeStep = {})
      : sleepers_(sleepers), step_(step), ready_(std::move(ready)), beforeStep_(std::move(beforeStep)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~ClockTicker() { Stop(); }
  ClockTicker(const ClockTicker&) = delete;
  ClockTicker& operator=(const ClockTicker&) = delete;

  // No more steps: once this returns, the clock stands still.
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  // Whether a step was ever taken while a thread was still at work (or
  // before the threads were up).
  bool HeldUp() const { return heldUp_; }

 private:
  // How long one look blocks: only how soon Stop is noticed.
  static constexpr std::chrono::milliseconds kLook{50};

  // Every thread the layer woke waits again, and the further condition
  // holds; looking at it may ask one of them, which then has to rest again.
  bool AtRest() const {
    if (!vqplatform::Clock::WaitForThreadsAtRest(kLook)) return false;
    if (ready_ && !ready_()) return false;
    return vqplatform::Clock::WaitForThreadsAtRest(kLook);
  }
  void Run() {
    using vqplatform::Clock;
    auto since = std::chrono::steady_clock::now();
    while (running_ && !heldUp_ && !Clock::WaitForTimedWaiters(sleepers_, kLook))
      heldUp_ = std::chrono::steady_clock::now() - since > kPatience;
    while (running_) {
      // A step wakes nothing while no thread waits for a deadline.
      if (!Clock::WaitForTimedWaiters(1, kLook)) {
        since = std::chrono::steady_clock::now();
        continue;
      }
      if (!AtRest() && !heldUp_) {
        if (std::chrono::steady_clock::now() - since < kPatience) continue;
        heldUp_ = true;
      }
      if (beforeStep_) beforeStep_();
      Clock::Advance(step_);
      since = std::chrono::steady_clock::now();
    }
  }

  const size_t sleepers_;
  const std::chrono::milliseconds step_;
  const std::function<bool()> ready_;
  const std::function<void()> beforeStep_;
  std::atomic<bool> running_{true}, heldUp_{false};
  std::thread thread_;
};

}  // namespace vqtest
