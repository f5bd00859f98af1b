// MFC's critical section, event and single lock over the layer's objects.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/mfc/SyncObjects.h"
#include "platform/win/Clock.h"
#include "platform/win/Threads.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Windows.h"

namespace {

TEST(ThreadMfcSync, CriticalSectionNestsOnOneThreadAndBlocksOthers) {
  CCriticalSection lock;
  CSingleLock outer(&lock, TRUE);
  EXPECT_TRUE(outer.IsLocked());
  {
    // The critical section counts recursive locks by its owner, so this second Lock succeeds
    // instead of deadlocking, and its destructor gives back only this one level.
    CSingleLock inner(&lock, TRUE);  // the same thread takes it again
    EXPECT_TRUE(inner.IsLocked());
  }
  std::atomic<BOOL> other{TRUE};
  // Lock(0) polls without waiting; outer still holds the section here, so the other thread gets
  // FALSE.
  std::thread([&] { other = lock.Lock(0); }).join();
  EXPECT_FALSE(other);
  outer.Unlock();
  EXPECT_FALSE(outer.IsLocked());
  std::thread([&] {
    other = lock.Lock(0);
    // Unlock only if the poll took the section, so it ends up free again.
    if (other) lock.Unlock();
  }).join();
  EXPECT_TRUE(other);
}

TEST(ThreadMfcSync, EventWakesAWaitingThreadAndTimesOutOnTheClock) {
  vqplatform::ManualClockScope manual;
  CEvent stop;  // auto-reset, not signalled
  std::atomic<BOOL> result{-1};
  std::thread waiter = vqplatform::StartThread([&] { result = stop.Lock(800); });
  // Settle lets the waiter block first; advancing the manual clock by 800 then ends its 800 ms
  // timeout, with no real waiting.
  ASSERT_TRUE(vqtest::Settle());
  vqplatform::Clock::Advance(800);
  waiter.join();
  EXPECT_FALSE(result);

  std::thread second([&] { result = stop.Lock(); });
  // Auto-reset keeps the signal until one wait consumes it, so this works whether or not the
  // second thread is already waiting.
  stop.SetEvent();
  second.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_TIMEOUT) << "auto-reset";

  // Both calls name one manual-reset event, so setting `named` is seen through `same`, and
  // resetting `same` clears it for `named`.
  CEvent named(FALSE, TRUE, L"StopInspectThread");
  CEvent same(FALSE, TRUE, L"StopInspectThread");
  named.SetEvent();
  EXPECT_TRUE(same.Lock(0));
  EXPECT_TRUE(same.Lock(0)) << "manual reset stays set";
  same.ResetEvent();
  EXPECT_FALSE(named.Lock(0));
}

}  // namespace
