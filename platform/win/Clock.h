#pragma once
// The one time source behind GetTickCount, GetLocalTime, Sleep, wait
// time-outs and timers. It runs on the real clocks, or in manual mode, where
// time stands still until a test advances it: a thread waiting for a
// time-out wakes when the advanced time passes its deadline. (So the thread
// that advances the clock must not itself Sleep or wait with a time-out.)
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

namespace vqplatform {

class Clock {
 public:
  // Milliseconds of the monotonic tick count.
  static uint64_t NowMs();
  // Wall-clock time (follows the manual time in manual mode).
  static std::chrono::system_clock::time_point WallNow();

  // Manual mode starting at the current real time, or at a local date and
  // time (interpreted in the process's time zone).
  static void SetManual();
  static void SetManual(const SYSTEMTIME& localTime);
  static bool IsManual();
  // Moves manual time forward and wakes the waits whose deadline it passes.
  static void Advance(std::chrono::milliseconds amount);
  static void Advance(uint64_t milliseconds) { Advance(std::chrono::milliseconds(milliseconds)); }
  // Back to the real clocks.
  static void SetReal();

  // Number of threads blocked in a wait with a deadline (Sleep, a time-out,
  // a message loop with a timer running).
  static size_t TimedWaiterCount();
  // Number of threads at work: returned from a wait of theirs (woken, or
  // their time-out ended) and not blocked in one again, or started by
  // CreateThread or StartThread and not yet waiting; the calling thread is
  // not counted. None: every thread the layer drives waits again, and the
  // manual clock may move on without running ahead of their work.
  static size_t ThreadsAtWork();
  // Their names and ids, for a test that waited in vain.
  static std::string DescribeThreadsAtWork();
  // Blocks (in real time, at most realTimeout) until none is at work.
  static bool WaitForThreadsAtRest(std::chrono::milliseconds realTimeout);
  // The same, and until a thread waits for a deadline: moving the clock
  // then wakes something.
  static bool WaitForClockAwaited(std::chrono::milliseconds realTimeout);
  // The calling thread counts at work until it next waits (a thread about
  // to start those another one paces on the manual clock).
  static void CountCallerAtWork();
};

// Manual mode for the lifetime of the scope (tests); within another such
// scope it keeps the manual time as it is.
class ManualClockScope {
 public:
  ManualClockScope() : outer_(Clock::IsManual()) {
    if (!outer_) Clock::SetManual();
  }
  explicit ManualClockScope(const SYSTEMTIME& localTime) : outer_(false) { Clock::SetManual(localTime); }
  ~ManualClockScope() {
    if (!outer_) Clock::SetReal();
  }
  ManualClockScope(const ManualClockScope&) = delete;
  ManualClockScope& operator=(const ManualClockScope&) = delete;

 private:
  const bool outer_;
};

// Declares the calling thread at rest while it blocks outside the layer's
// waits (poll on its descriptors) for what only comes from outside the
// program; it is at work again once the wait returns. Threads of the
// program wake each other with the layer's objects, never behind its back.
class RestingOutside {
 public:
  RestingOutside();
  ~RestingOutside();
  RestingOutside(const RestingOutside&) = delete;
  RestingOutside& operator=(const RestingOutside&) = delete;
};

// Splits a wall-clock time into local (or UTC) calendar fields.
SYSTEMTIME ToSystemTime(std::chrono::system_clock::time_point time, bool local);

}  // namespace vqplatform

DWORD GetTickCount();
ULONGLONG GetTickCount64();
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
