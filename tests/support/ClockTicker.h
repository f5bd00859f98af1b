#pragma once
// Runs the layer's manual clock from a thread of its own, for a test whose
// thread is held in a modal loop or a call: it moves time on by one step each
// time the threads have done what the last step woke them for and wait
// again, one of them for a deadline (Clock::WaitForClockAwaited), so whatever
// the machine's load each of them sees the same frames at the same times.
// Past the patience with one still at work it moves on anyway, so that a
// thread that never rests fails the test instead of hanging it.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win/Clock.h"
#include "tests/support/TestEnv.h"

namespace vqtest {

class ClockTicker {
 public:
  // The constructing thread counts at work until it waits: the threads it
  // goes on to start are all up before the first step.
  // `ready`: a further condition (work not clocked, still pending).
  // `beforeStep`: called on the ticker's thread before each step.
  explicit ClockTicker(std::chrono::milliseconds step, std::function<bool()> ready = {},
                       std::function<void()> beforeStep = {})
      : step_(step), ready_(std::move(ready)), beforeStep_(std::move(beforeStep)) {
    vqplatform::Clock::CountCallerAtWork();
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
  // Empty unless a step was once taken while threads were still at work:
  // then their names.
  std::string HeldUpBy() const {
    std::lock_guard lock(mutex_);
    return heldUpBy_;
  }

 private:
  // How long one look blocks: only how soon Stop is noticed.
  static constexpr std::chrono::milliseconds kLook{50};

  // Every thread woken waits again, one for a deadline, and the further
  // condition holds; looking at it may ask one of them, which then has to
  // rest again.
  bool AtRest() const {
    using vqplatform::Clock;
    if (!Clock::WaitForClockAwaited(kLook)) return false;
    if (ready_ && !ready_()) return false;
    return Clock::WaitForClockAwaited(kLook);
  }
  void Run() {
    using vqplatform::Clock;
    auto since = std::chrono::steady_clock::now();
    bool heldUp = false;
    while (running_) {
      if (!AtRest() && !heldUp) {
        // Nothing waits for the clock and nothing works: a step would wake nothing.
        if (Clock::TimedWaiterCount() == 0 && Clock::ThreadsAtWork() == 0) since = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - since < kPatience) continue;
        heldUp = true;
        std::lock_guard lock(mutex_);
        heldUpBy_ = Clock::DescribeThreadsAtWork() + (ready_ && !ready_() ? " (not ready)" : "");
        if (heldUpBy_.empty()) heldUpBy_ = "no thread waits for the clock";
      }
      if (heldUp && Clock::TimedWaiterCount() == 0) {
        std::this_thread::sleep_for(kLook);
        continue;
      }
      if (beforeStep_) beforeStep_();
      Clock::Advance(step_);
      since = std::chrono::steady_clock::now();
    }
  }

  const std::chrono::milliseconds step_;
  const std::function<bool()> ready_;
  const std::function<void()> beforeStep_;
  std::atomic<bool> running_{true};
  mutable std::mutex mutex_;
  std::string heldUpBy_;
  std::thread thread_;
};

}  // namespace vqtest
