#pragma once
// Threads: creation, ids, exit codes and the per-thread last error. A thread
// handle is waitable and becomes signalled when the thread ends.
#include <functional>
#include <thread>
#include <utility>

#include "platform/win/Handles.h"
#include "platform/win/WinTypes.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

#define CREATE_SUSPENDED 0x00000004

// CREATE_SUSPENDED is not supported (FALSE-like failure: null handle).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// Ends the calling thread with `exitCode`, unwinding its stack. Only for
// threads started by CreateThread (elsewhere it ends the process).
[[noreturn]] void ExitThread(DWORD exitCode);
DWORD GetCurrentThreadId();
// STILL_ACTIVE while the thread runs, then the value its routine returned.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

DWORD GetLastError();
void SetLastError(DWORD error);

namespace vqplatform {
namespace counted_thread {
DWORD Reserve();
void Forget(DWORD id);
void Enter(DWORD id);
void Leave();
}  // namespace counted_thread

// A std::thread of the program's own, counted at work as CreateThread's from
// its start until it first waits (so a test settling the threads does not
// miss one still starting).
template <class F, class... Args>
std::thread StartThread(F&& f, Args&&... args) {
  const DWORD id = counted_thread::Reserve();
  try {
    return std::thread(
        [id](auto&& body, auto&&... values) {
          counted_thread::Enter(id);
          std::invoke(std::move(body), std::move(values)...);
          counted_thread::Leave();
        },
        std::forward<F>(f), std::forward<Args>(args)...);
  } catch (...) {
    counted_thread::Forget(id);
    throw;
  }
}
}  // namespace vqplatform
