// Timers under the manual clock: due times, coalescing, replacement, timer
// procedures, killing, and a message loop on another thread woken by a timer.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/win/Clock.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Timers.h"
#include "platform/win/Window.h"
#include "tests/platform/MessageTestSupport.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Windows.h"

namespace {

using vqplatform::Clock;
using vqplatform::ManualClockScope;
using vqtest::MakeWindow;
using vqtest::MessageLog;

// Id given with a window; SetTimer with a non-null window answers this id itself on success, as
// the first test checks.
const UINT_PTR TIMER_EXPOSURE_POLL = 100;

// Each test gets a fresh window and an empty message log, and manual_ keeps the clock manual for
// the whole test, so time moves only by Clock::Advance.
class MessageTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageLog::Clear();
    window_ = MakeWindow(L"Timed");
    // Leaves the new window with nothing to paint; a pending WM_PAINT would come out of Next() and
    // break every "no message" expectation.
    ValidateRect(window_, nullptr);
  }
  void TearDown() override {
    // Destroying the window also takes its timers away, so none reaches the next test.
    DestroyWindow(window_);
    MessageLog::Clear();
  }
  // The next message, if any, without waiting.
  std::optional<MSG> Next() {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return std::nullopt;
    return msg;
  }
  ManualClockScope manual_;
  HWND window_ = nullptr;
};

TEST_F(MessageTimer, FiresOncePerDueIntervalAndDoesNotPileUp) {
  ASSERT_EQ(SetTimer(window_, TIMER_EXPOSURE_POLL, 1000, nullptr), TIMER_EXPOSURE_POLL);
  EXPECT_FALSE(Next());
  // Due exactly at 1000: at 999 nothing is due, and the one step to 1000 makes it due.
  Clock::Advance(999);
  EXPECT_FALSE(Next());
  Clock::Advance(1);
  auto msg = Next();
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg->hwnd, window_);
  EXPECT_EQ(msg->wParam, TIMER_EXPOSURE_POLL);
  EXPECT_FALSE(Next());
  // Five missed periods give one WM_TIMER, then the rhythm restarts from now.
  Clock::Advance(5000);
  EXPECT_TRUE(Next());
  EXPECT_FALSE(Next());
  // The coalesced tick at 6000 restarted the period, so the next is due at 7000, one Advance(1000)
  // later.
  Clock::Advance(1000);
  EXPECT_TRUE(Next());
  EXPECT_TRUE(KillTimer(window_, TIMER_EXPOSURE_POLL));
  // The second kill fails because the id no longer exists on this window.
  EXPECT_FALSE(KillTimer(window_, TIMER_EXPOSURE_POLL));
  Clock::Advance(3000);
  EXPECT_FALSE(Next());
}

TEST_F(MessageTimer, PostedMessagesAndPaintGoBeforeTimers) {
  SetTimer(window_, 1, 500, nullptr);
  Clock::Advance(500);
  PostMessageW(window_, WM_USER + 1, 0, 0);
  InvalidateRect(window_, nullptr, FALSE);
  EXPECT_EQ(Next()->message, static_cast<UINT>(WM_USER + 1));
  auto paint = Next();
  EXPECT_EQ(paint->message, static_cast<UINT>(WM_PAINT));
  // Paint stays queued until validated, so it must be validated here or WM_PAINT would come out
  // again instead of the timer.
  ValidateRect(window_, nullptr);
  EXPECT_EQ(Next()->message, static_cast<UINT>(WM_TIMER));
}

TEST_F(MessageTimer, SettingTheSameIdRestartsIt) {
  SetTimer(window_, 2, 1000, nullptr);
  Clock::Advance(800);
  // Setting id 2 again at 800 restarts it: due at 1800, so nothing at 1600 and one tick at 1800.
  SetTimer(window_, 2, 1000, nullptr);
  Clock::Advance(800);
  EXPECT_FALSE(Next());
  Clock::Advance(200);
  auto msg = Next();
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->wParam, 2u);
  // Ids are per window.
  HWND other = MakeWindow(L"Other");
  ValidateRect(other, nullptr);
  SetTimer(other, 2, 300, nullptr);
  Clock::Advance(300);
  msg = Next();
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->hwnd, other);
  // Trace: window_ ticked at 1800, so it is next due at 2800; other's timer would be due at 2400,
  // 2700 and 3000. After Advance(1000) to 3100, only window_'s single tick is queued.
  DestroyWindow(other);
  Clock::Advance(1000);
  msg = Next();
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->hwnd, window_) << "the destroyed window's timer went with it";
  EXPECT_FALSE(Next());
}

std::atomic<int> g_procCalls{0};
void CALLBACK CountingTimerProc(HWND, UINT message, UINT_PTR, DWORD) {
  if (message == WM_TIMER) ++g_procCalls;
}

TEST_F(MessageTimer, TimerProceduresAreCalledByDispatch) {
  g_procCalls = 0;
  // With no window the id argument is ignored and SetTimer picks a new nonzero id, different for
  // each timer.
  UINT_PTR first = SetTimer(nullptr, 0, 200, CountingTimerProc);
  UINT_PTR second = SetTimer(nullptr, 0, 400, CountingTimerProc);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  // First (200 ms) is due at 200 and 400, coalesced into one message; second is due at 400: two
  // messages in all.
  Clock::Advance(400);
  int dispatched = 0;
  while (auto msg = Next()) {
    EXPECT_EQ(msg->hwnd, nullptr);
    // Dispatch calls the timer procedure named in lParam instead of a window procedure, so the
    // message log sees no WM_TIMER.
    DispatchMessageW(&*msg);
    ++dispatched;
  }
  EXPECT_EQ(dispatched, 2);
  EXPECT_EQ(g_procCalls.load(), 2);
  EXPECT_EQ(MessageLog::Count(WM_TIMER), 0u);
  // A forged WM_TIMER with an unregistered procedure is not called.
  MSG forged{nullptr, WM_TIMER, 999, reinterpret_cast<LPARAM>(CountingTimerProc), 0, {0, 0}};
  DispatchMessageW(&forged);
  EXPECT_EQ(g_procCalls.load(), 2);
  KillTimer(nullptr, first);
  KillTimer(nullptr, second);
}

TEST_F(MessageTimer, AWindowOfAnotherThreadCannotBeGivenATimer) {
  vqtest::WindowThread other(L"Elsewhere");
  EXPECT_EQ(SetTimer(other.Window(), 1, 100, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x1234), 1, 100, nullptr), 0u);
}

TEST_F(MessageTimer, AMessageLoopOnAnotherThreadWakesForItsTimer) {
  // Static so the capture-less handler below can reach it.
  static HANDLE ticked;
  ticked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  MessageLog::SetHandler([](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    // Runs on the worker's thread, so the timer belongs to the worker's window; the id comes back
    // as SendMessage's result.
    if (message == WM_USER + 1) return static_cast<LRESULT>(SetTimer(hwnd, 1, 800, nullptr));
    if (message == WM_TIMER && wParam == 1) SetEvent(ticked);
    return std::nullopt;
  });
  vqtest::WindowThread worker(L"Worker");
  ASSERT_EQ(SendMessageW(worker.Window(), WM_USER + 1, 0, 0), 1);
  // Each round the timer must stay silent at 799 and wake the worker's loop at 800; three rounds
  // show it rearms after each tick.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(vqtest::Settle());
    Clock::Advance(799);
    ASSERT_TRUE(vqtest::Settle());
    EXPECT_EQ(WaitForSingleObject(ticked, 0), WAIT_TIMEOUT);
    Clock::Advance(1);
    ASSERT_EQ(WaitForSingleObject(ticked, INFINITE), WAIT_OBJECT_0);
  }
  EXPECT_EQ(MessageLog::Count(WM_TIMER), 3u);
  worker.Stop();
  CloseHandle(ticked);
}

}  // namespace
