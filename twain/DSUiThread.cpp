/*
 * Runs a hidden window on a thread of its own, so that work can be handed to that thread and run
 * there. Start creates the thread and waits until Run has tried to make the window. Call posts a
 * task by pointer and blocks until RunTask marks it done. Wake and WakeAfter nudge the loop so it
 * runs its top-level work, and Stop closes the window and joins the thread. One mutex and
 * condition variable serve both the start handshake and task completion.
 */
#include "twain/DSUiThread.h"

#include <system_error>

#include "platform/win/MessageQueue.h"
#include "platform/win/ModalLoops.h"
#include "platform/win/Timers.h"
#include "platform/win/Threads.h"
#include "platform/win/Window.h"

namespace {

constexpr wchar_t kClassName[] = L"StrenvikTripletWindow";
// lParam: the task to run.
constexpr UINT WM_DS_TRIPLET = WM_APP + 0x100;
constexpr UINT_PTR kWakeTimer = 1;

}  // namespace

CDSUiThread::~CDSUiThread() { Stop(); }

bool CDSUiThread::Start() {
  // A thread that is already running needs nothing more.
  if (m_thread.joinable()) return true;
  std::unique_lock lock(m_mutex);
  m_window = nullptr;
  m_wakePending = false;
  m_starting = true;
  try {
    m_thread = vqplatform::StartThread([this] { Run(); });
  } catch (const std::system_error&) {
    m_starting = false;
    return false;
  }
  m_threadId = m_thread.get_id();
  // The mutex is held while the thread starts, so Run cannot publish its window until this wait
  // releases the lock. Run clears m_starting whether or not the window was made.
  m_changed.wait(lock, [&] { return !m_starting; });
  if (m_window) return true;
  lock.unlock();
  m_thread.join();  // the window could not be made; the thread has ended
  m_threadId = std::thread::id();
  return false;
}

void CDSUiThread::Stop() {
  // Stop called on the window thread itself does nothing, because a thread cannot join itself.
  if (!m_thread.joinable() || IsCurrentThread()) return;
  PostMessageW(m_window, WM_CLOSE, 0, 0);
  m_thread.join();
  m_threadId = std::thread::id();
  m_window = nullptr;
}

bool CDSUiThread::Call(const std::function<void()>& work, bool outsideModalLoops) {
  // With no thread, or when already on it, the work runs here. Waiting for our own message would
  // never end.
  if (!m_thread.joinable() || IsCurrentThread()) {
    work();
    return true;
  }
  // The task lives on this caller's stack and reaches the window thread through lParam. This call
  // does not return until RunTask sets done, so the pointer stays valid for as long as the window
  // thread uses it. A failed post returns false without running the work.
  Task task{&work, outsideModalLoops};
  if (!PostMessageW(m_window, WM_DS_TRIPLET, 0, reinterpret_cast<LPARAM>(&task))) return false;
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] { return task.done; });
  return true;
}

void CDSUiThread::Run() {
  WNDCLASSW windowClass{};
  // The class is registered once per process; a later Start finds it already there.
  if (!GetClassInfoW(nullptr, kClassName, &windowClass)) {
    windowClass.lpfnWndProc = &CDSUiThread::WindowProc;
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);
  }
  HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                this);
  // WindowProc finds this object through the window's user data.
  if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  {
    std::lock_guard lock(m_mutex);
    m_window = window;
    m_starting = false;
  }
  m_changed.notify_all();
  if (!window) return;
  vqplatform::RunThreadLoop([this] {
    if (m_topLevelWork) m_topLevelWork();
  });
}

void CDSUiThread::Wake() {
  if (m_window) PostMessageW(m_window, WM_NULL, 0, 0);
}

void CDSUiThread::WakeAfter(unsigned milliseconds, bool replace) {
  // A pending wake is kept unless replace is set. SetTimer on the same id restarts the timer with
  // the new delay.
  if (!m_window || (m_wakePending && !replace)) return;
  m_wakePending = SetTimer(m_window, kWakeTimer, milliseconds, nullptr) != 0;
}

void CDSUiThread::RunTask(Task* task) {
  (*task->work)();
  {
    // done is set under the mutex so that Call's wait cannot miss the notify.
    std::lock_guard lock(m_mutex);
    task->done = true;
  }
  m_changed.notify_all();
}

LRESULT CDSUiThread::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DS_TRIPLET: {
      auto* task = reinterpret_cast<Task*>(lParam);
      auto* self = reinterpret_cast<CDSUiThread*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      // Tasks marked outsideModalLoops are deferred to the loop's top level. The rest run within
      // this message.
      if (task->outsideModalLoops)
        vqplatform::RunAtTopLevel([self, task] { self->RunTask(task); }, true);
      else
        self->RunTask(task);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kWakeTimer) {
        // Once: the loop looks at its top-level work after this message.
        KillTimer(hwnd, kWakeTimer);
        if (auto* self = reinterpret_cast<CDSUiThread*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
          self->m_wakePending = false;
        return 0;
      }
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_DESTROY:
      KillTimer(hwnd, kWakeTimer);
      PostQuitMessage(0);
      return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}
