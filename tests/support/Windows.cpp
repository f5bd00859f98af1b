/*
 * Drives the layer's windows from a test: it reads window texts and list rows, presses buttons by
 * control id, finds visible top-level windows by their controls, and works out screen places from
 * window rectangles or dialog templates. Serving messages always goes through one RunModalLoop per
 * call: Pump checks a condition between messages, Settle pumps until the manual clock's threads
 * all wait again, and AdvanceUntil alternates Settle with Clock::Advance. DispatchQueued and
 * DispatchPosted drain the queue. OnNextDialog and OnIdleModalLoop run work on the program's
 * thread by setting the modal idle handler and clearing it again. AwaitInputBriefly is the idle
 * wait every pump shares, so it keeps looking again while other threads change things.
 */
#include "tests/support/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/win/Clock.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogKeys.h"
#include "platform/win/DialogUnits.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/ModalLoops.h"
#include "platform/win/Threads.h"
#include "platform/win/TestInput.h"
#include "platform/win/Window.h"
#include "tests/support/Waiting.h"

namespace vqtest {

std::wstring TextOf(HWND window) {
  // Allocates the reported length plus one for the terminator, then trims to the count
  // GetWindowTextW copied; a window without text gives an empty string.
  std::wstring text(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(size_t(GetWindowTextW(window, text.data(), int(text.size()))));
  return text;
}

std::wstring TextOf(HWND dialog, int id) { return TextOf(GetDlgItem(dialog, id)); }

std::vector<std::wstring> ListRows(HWND list) {
  std::vector<std::wstring> rows;
  // The item count is read again on every pass, so rows removed meanwhile end the loop early.
  for (int i = 0; i < int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); ++i) {
    // Texts longer than MAX_PATH - 1 characters are cut; iSubItem stays 0, the item's own text.
    wchar_t text[MAX_PATH] = {};
    LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    rows.push_back(text);
  }
  return rows;
}

// BM_CLICK is sent, not posted, so this blocks until the button's thread has handled the click.
void Press(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void PressLater(HWND dialog, int id) {
  // Posts the WM_COMMAND the button would send its parent, so this returns at once even when the
  // handler goes on to run a modal loop.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

HWND ShownWindow(const std::function<bool(HWND)>& matches) {
  // The search state travels through the LPARAM, because the callback is a captureless lambda
  // converted to a plain function pointer.
  struct Search {
    const std::function<bool(HWND)>& matches;
    HWND found;
  } search{matches, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        // Returning FALSE at the first visible match stops EnumWindows; found stays null when
        // nothing matches.
        if (!IsWindowVisible(window) || !s->matches(window)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND ShownWindowWith(int controlId, int otherControlId) {
  return ShownWindow([&](HWND window) {
    // An otherControlId of 0 means no second control is needed.
    return GetDlgItem(window, controlId) && (!otherControlId || GetDlgItem(window, otherControlId));
  });
}

bool Says(HWND window, const std::wstring& text) {
  // Only direct children are compared, by exact text.
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (TextOf(child) == text) return true;
  return false;
}

void OnNextDialog(HWND owner, std::function<void(HWND dialog)> work) {
  vqplatform::SetModalIdleHandler([owner, work = std::move(work)](HWND dialog) {
    // The owner's own idle loop is skipped, so work runs for the first other dialog whose modal
    // loop becomes idle.
    if (dialog == owner) return;
    // The loop runs its own copy of this handler: `work` outlives the reset.
    vqplatform::SetModalIdleHandler(nullptr);
    work(dialog);
  });
}

bool ClickTab(HWND tab, int index) {
  RECT item{};
  // If TCM_GETITEMRECT fails the rectangle stays zero and the click lands at the control's origin;
  // otherwise it hits the item's centre in tab client coordinates.
  SendMessageW(tab, TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&item));
  return vqplatform::ClickAt(tab, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
}

HWND PageWith(HWND tab, int controlId) {
  // Returns the first child of the tab control that owns a control with that id, or null when none
  // does.
  for (HWND page = GetWindow(tab, GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT))
    if (GetDlgItem(page, controlId)) return page;
  return nullptr;
}

bool OnIdleModalLoop(DWORD threadId, const std::function<void(HWND dialog)>& work) {
  // The flag is shared through a shared_ptr so the handler copy held by the loop and this waiting
  // thread see the same value; once set, later idle calls do nothing.
  auto done = std::make_shared<std::atomic<bool>>(false);
  vqplatform::SetModalIdleHandler([&work, done](HWND dialog) {
    if (done->load()) return;
    work(dialog);
    vqplatform::SetModalIdleHandler(nullptr);
    *done = true;
  });
  // The WM_NULL wakes the target thread's loop if it is waiting for input, so it reaches its idle
  // step.
  PostThreadMessageW(threadId, WM_NULL, 0, 0);
  const bool ran = WaitFor([&] { return done->load(); });
  // On a timeout the handler is cleared here, so it cannot run later with its reference to work no
  // longer valid.
  if (!ran) vqplatform::SetModalIdleHandler(nullptr);
  return ran;
}

namespace {

// Whether the thread's next PeekMessage would find something (sent messages
// are answered meanwhile).
bool SomethingQueued() {
  MSG msg{};
  return PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
}

// Waits until this thread's queue holds input, for a few milliseconds at
// most: the condition is looked at again then. On the manual clock the
// layer's waits stand still until the clock moves, which this thread may be
// the one to move: it looks again after a millisecond of real time instead.
void AwaitInputBriefly() {
  if (vqplatform::Clock::IsManual()) {
    if (!SomethingQueued()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  // On the real clock, waits at most 5 ms; any input, sent messages included, ends it early.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
}

}  // namespace

bool Pump(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  bool held = false;
  // Counts loop checks since the condition was last evaluated: with messages still queued, the
  // 16th check (++unchecked reaching 16) evaluates it.
  int unchecked = 0;
  vqplatform::ModalLoop loop;
  loop.done = [&] {
    // Every few messages, and whenever the queue is empty.
    if (++unchecked < 16 && SomethingQueued()) return false;
    unchecked = 0;
    held = condition();
    // The limit ends the loop only when the condition has just been evaluated, so held is always
    // that last result.
    return held || std::chrono::steady_clock::now() > end;
  };
  loop.idle = [] {
    AwaitInputBriefly();
    return true;  // the loop looks at the condition and the queue again
  };
  // kDone means done() ended the loop, so held carries the last evaluation.
  if (vqplatform::RunModalLoop(loop) == vqplatform::LoopEnd::kDone) return held;
  // The quit (left queued) or the thread's loops told to end: the condition as it is.
  return condition();
}

::testing::AssertionResult Settle(std::chrono::milliseconds limit) {
  using vqplatform::Clock;
  // Settling needs the manual clock, since only there do threads wait until the clock moves.
  if (!Clock::IsManual()) return ::testing::AssertionFailure() << "Settle on the real clock";
  // The queue first: looking at it answers the sends waiting, which wakes their senders.
  if (Pump([] { return !SomethingQueued() && Clock::ThreadsAtWork() == 0; }, limit))
    return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "not settled: ";
  // The queue is looked at again on failure, to tell a refilling queue apart from threads still at
  // work.
  if (SomethingQueued()) failure << "this thread's queue refills; ";
  return failure << "at work: " << Clock::DescribeThreadsAtWork();
}

::testing::AssertionResult AdvanceUntil(const std::function<bool()>& condition, std::chrono::milliseconds step,
                                        std::chrono::milliseconds clockLimit) {
  using vqplatform::Clock;
  // Time is measured on the manual clock: with the defaults of 100 ms steps and 10 minutes, the
  // 6000th Advance reaches the limit and the next pass fails.
  const uint64_t start = Clock::NowMs();
  for (;;) {
    auto settled = Settle();
    // A step that does not settle fails with Settle's message plus the clock time reached.
    if (!settled) return settled << " at " << Clock::NowMs() - start << " ms of the clock";
    if (condition()) return ::testing::AssertionSuccess();
    if (Clock::NowMs() - start >= uint64_t(clockLimit.count()))
      return ::testing::AssertionFailure() << "the condition does not hold after " << clockLimit.count()
                                           << " ms of the clock";
    Clock::Advance(step);
  }
}

void DispatchQueued(HWND) {
  vqplatform::ModalLoop loop;
  // No idle step is set: the loop ends as soon as a peek finds nothing queued, so messages
  // arriving during dispatch are served too.
  loop.done = [] { return !SomethingQueued(); };
  vqplatform::RunModalLoop(loop);
}

bool DispatchPosted(std::chrono::milliseconds limit) {
  constexpr UINT kMark = WM_APP + 0x3ff0;  // posted last, taken out of the loop's way
  // A thread message posted now sits behind everything already posted, so meeting it means all of
  // those have been dispatched.
  if (!PostThreadMessageW(GetCurrentThreadId(), kMark, 0, 0)) return false;
  const auto end = std::chrono::steady_clock::now() + limit;
  bool marked = false;
  vqplatform::ModalLoop loop;
  // True only for the mark, which keeps it from being dispatched; the assignment inside the
  // condition sets marked at the same time.
  loop.preTranslate = [&](MSG* msg) { return !msg->hwnd && msg->message == kMark && (marked = true); };
  loop.done = [&] { return marked || std::chrono::steady_clock::now() > end; };
  loop.idle = [] {
    AwaitInputBriefly();
    return true;
  };
  vqplatform::RunModalLoop(loop);
  return marked;
}

bool QuitQueued() {
  MSG msg{};
  // Peeks for WM_QUIT only and leaves it queued, so the loops outside still see it.
  return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) && msg.message == WM_QUIT;
}

RECT ScreenRectOf(HWND hwnd) {
  RECT r{};
  // A failed GetWindowRect leaves the rectangle zeroed.
  GetWindowRect(hwnd, &r);
  return r;
}

RECT ClientRectOnScreen(HWND hwnd) { return vqplatform::ShownClientOnScreen(hwnd); }

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

POINT MiddleOf(HWND hwnd) {
  const RECT r = ScreenRectOf(hwnd);
  // Integer halving: left 10 and right 21 give x 15.
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

RECT ControlPixels(const DialogTemplate& dialog, int id) {
  // The font is created only to read its base units and is deleted at once; control rectangles are
  // converted from dialog units with them.
  const HFONT font = vqplatform::CreateDialogFont(dialog.fontFace.c_str(), dialog.pointSize);
  const vqplatform::DialogBaseUnits base = vqplatform::BaseUnitsOfFont(font);
  DeleteObject(font);
  for (const DialogItemTemplate& item : dialog.items)
    if (item.id == id)
      return vqplatform::DialogUnitsToPixels(RECT{item.x, item.y, item.x + item.cx, item.y + item.cy}, base);
  // An unknown id records a non-fatal failure and returns an empty rectangle.
  ADD_FAILURE() << "no control " << id;
  return RECT{};
}

POINT ControlCentre(const DialogTemplate& dialog, const RECT& client, int id) {
  // Adds the client area's screen origin to the control's centre in client pixels: client at (100,
  // 200) and a control spanning 10..30 by 20..40 give (120, 230).
  const RECT r = ControlPixels(dialog, id);
  return POINT{client.left + (r.left + r.right) / 2, client.top + (r.top + r.bottom) / 2};
}

}  // namespace vqtest
