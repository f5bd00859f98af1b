// The source's test of whether a host's thread is back in its own code,
// with calls shaped as a manager's: a host function calls a manager
// function, which calls the entry, which notes the call as DS_Entry does;
// the manager's return path may wait on a lock. Any doubt must read "not
// yet"; a thread surely back, ended, or waiting in its own code must read
// "back" as soon as it is back, with no file descriptor free too.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/support/TestEnv.h"
#include "tests/support/ThreadTimes.h"
#include "tests/support/Waiting.h"
#include "twain/HostCalls.h"

namespace {

constexpr TW_UINT32 kHost = 7;

CHostCalls* g_calls = nullptr;
// Held by the test while the manager's return path must wait.
std::mutex g_managerLock;
// Calls that have left the entry.
std::atomic<int> g_leftEntry{0};

// DS_Entry's bookkeeping.
__attribute__((noinline)) void Entry() {
  TW_IDENTITY origin{};
  origin.Id = kHost;
  {
    CHostCallScope call(*g_calls, &origin, FindCallerFrame(__builtin_return_address(0)));
    asm volatile("" ::: "memory");
  }
  ++g_leftEntry;
  g_leftEntry.notify_all();
}

// A manager whose return path waits on its lock.
__attribute__((noinline)) void ManagerEntry() {
  Entry();
  std::lock_guard lock(g_managerLock);
  asm volatile("" ::: "memory");
}

// A host thread: one call through the manager, then a wait in its own code
// until told to end.
class HostThread {
 public:
  HostThread() : thread_([this] { Run(); }) {}
  ~HostThread() {
    {
      std::lock_guard lock(mutex_);
      end_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  bool Returned() {
    std::lock_guard lock(mutex_);
    return returned_;
  }
  // Waits until the thread is blocked in the kernel (in the manager's
  // return path while the test holds its lock, else in its own wait).
  bool Blocked() {
    id_.wait(0);
    return vqtest::WaitUntilBlocked(id_);
  }
  // Waits until the thread has come back through the manager into its own
  // code (needs no file descriptor).
  bool Back() { return vqtest::WaitFor([&] { return Returned(); }); }

 private:
  void Run() {
    id_ = int(gettid());
    id_.notify_all();
    ManagerEntry();
    std::unique_lock lock(mutex_);
    returned_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return end_; });
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool returned_ = false, end_ = false;
  std::atomic<int> id_{0};
  std::thread thread_;
};

class HostCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls;
    g_leftEntry = 0;
  }
  // Until `calls` calls have left the entry (they may still be in the manager).
  static void WaitForLeft(int count) {
    for (int left; (left = g_leftEntry) < count;) g_leftEntry.wait(left);
  }
  void TearDown() override { g_calls = nullptr; }
  CHostCalls calls;
};

TEST_F(HostCalls, TheCallersFrameIsFound) {
  CallerFrame frame;
  [&]() __attribute__((noinline)) { frame = FindCallerFrame(__builtin_return_address(0)); }();
  EXPECT_NE(frame.slot, 0u);
  EXPECT_NE(frame.address, 0u);
  EXPECT_EQ(frame.frameTop, frame.slot + sizeof(uintptr_t));
}

TEST_F(HostCalls, AManagerWaitingOnALockInItsReturnPathIsNotBack) {
  std::unique_lock managerLock(g_managerLock);
  HostThread host;
  WaitForLeft(1);
  // Waiting in the kernel inside the manager's frame.
  ASSERT_TRUE(host.Blocked());
  int back = 0;
  for (int look = 0; look < 200; ++look)
    if (calls.BackInHost(kHost)) ++back;
  EXPECT_FALSE(host.Returned());
  EXPECT_EQ(back, 0);
  managerLock.unlock();
  ASSERT_TRUE(host.Back());
  ASSERT_TRUE(host.Blocked());
  EXPECT_TRUE(calls.BackInHost(kHost)) << "back in its own wait";
}

TEST_F(HostCalls, WithNoDescriptorFreeADoubtIsNotYet) {
  if (vqtest::kTypeChecksNeedDescriptors) GTEST_SKIP() << "the type checks of this build need descriptors";
  std::unique_lock managerLock(g_managerLock);
  HostThread host;
  WaitForLeft(1);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  int back = 0;
  for (int look = 0; look < 200; ++look)
    if (calls.BackInHost(kHost)) ++back;
  managerLock.unlock();
  // Back in its own code: seen without a descriptor too.
  const bool returned = host.Back();
  const bool seenBack = calls.BackInHost(kHost);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(back, 0);
  ASSERT_TRUE(returned);
  EXPECT_TRUE(seenBack);
}

TEST_F(HostCalls, EveryCallingThreadIsWatched) {
  std::unique_lock managerLock(g_managerLock);
  HostThread first;  // waits in the manager's return path
  WaitForLeft(1);
  ASSERT_TRUE(first.Blocked());
  // A second thread of the host calls and is back in its own code.
  std::thread second([] { Entry(); });
  second.join();
  int back = 0;
  for (int look = 0; look < 200; ++look)
    if (calls.BackInHost(kHost)) ++back;
  EXPECT_EQ(back, 0) << "the first thread is still in the manager";
  managerLock.unlock();
  ASSERT_TRUE(first.Back());
  EXPECT_TRUE(calls.BackInHost(kHost));
}

TEST_F(HostCalls, AThreadInACallIsNotBackAndAHostThatNeverCalledIs) {
  EXPECT_TRUE(calls.BackInHost(kHost));
  TW_IDENTITY origin{};
  origin.Id = kHost;
  std::atomic<bool> inside{false}, leave{false};
  std::atomic<int> callerId{0};
  std::thread caller([&] {
    callerId = int(gettid());
    CHostCallScope call(calls, &origin, CallerFrame{});
    inside = true;
    inside.notify_all();
    leave.wait(false);
  });
  inside.wait(false);
  EXPECT_FALSE(calls.BackInHost(kHost));
  EXPECT_TRUE(calls.InCall(kHost));
  leave = true;
  leave.notify_all();
  caller.join();
  // Joined once it left its code; ended once the kernel let it go.
  ASSERT_TRUE(vqtest::WaitFor(
      [&] { return !std::filesystem::exists("/proc/self/task/" + std::to_string(callerId.load())); }));
  EXPECT_TRUE(calls.BackInHost(kHost)) << "an ended thread is back";
}

}  // namespace
