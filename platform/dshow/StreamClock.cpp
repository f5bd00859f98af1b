/*
 * Keeps a filter's stream time as milliseconds since the last Run, with two manual-reset events
 * marking running and stopped. Pause clears both, so a waiter blocks until Run or Stop, and
 * WaitUntil then sleeps on the stopped event in slices until its deadline.
 */
#include "platform/dshow/StreamClock.h"

#include "platform/win/Clock.h"
#include "platform/win/Handles.h"
#include "platform/win/Sync.h"

namespace vq::dshow {

StreamClock::StreamClock()
    : running_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), stopped_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

StreamClock::~StreamClock() {
  CloseHandle(running_);
  CloseHandle(stopped_);
}

void StreamClock::Run() {
  startMs_ = vqplatform::Clock::NowMs();
  started_ = true;
  ResetEvent(stopped_);
  SetEvent(running_);
}

void StreamClock::Pause() {
  ResetEvent(running_);
  ResetEvent(stopped_);
}

void StreamClock::Stop() {
  ResetEvent(running_);
  SetEvent(stopped_);
}

bool StreamClock::WaitUntil(REFERENCE_TIME time) {
  const HANDLE either[2] = {stopped_, running_};
  // Index 1 is running_; a set stopped_ (index 0) or a failed wait returns false.
  if (WaitForMultipleObjects(2, either, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return false;
  // 100-ns units become ms, e.g. 333333 gives 33 ms; negative times are due at once.
  const uint64_t offsetMs = time > 0 ? uint64_t(time) / 10000 : 0;
  for (;;) {
    const uint64_t deadline = startMs_ + offsetMs;
    const uint64_t now = vqplatform::Clock::NowMs();
    if (now >= deadline) return true;
    if (WaitForSingleObject(stopped_, DWORD(deadline - now)) == WAIT_OBJECT_0) return false;
  }
}

REFERENCE_TIME StreamClock::Now() const {
  if (!started_) return 0;
  const uint64_t now = vqplatform::Clock::NowMs(), start = startMs_;
  return now > start ? REFERENCE_TIME(now - start) * 10000 : 0;
}

}  // namespace vq::dshow
