/*
 * Keeps one context per thread in the layer, found by id, and counts the threads at work, so a
 * caller can wait until every other thread rests or blocks for a deadline. A thread gets its
 * context on first use, or adopts an id reserved before it starts; a thread_local holder ends the
 * context when the thread exits, answering its pending sends. WaitOnce and Wake move a thread
 * between rest and work and keep the list of deadline waiters that the clock wakes. Where both
 * locks are taken, the dispatcher mutex comes first.
 */
#include "platform/win/Dispatcher.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/win/Clock.h"
#include "platform/win/WindowRegistry.h"
#include "platform/win/Singletons.h"

namespace vqplatform {
namespace {

struct DispatcherState {
  std::mutex mutex;
  std::mutex threadsMutex;  // guards `threads` and `starting`; taken after `mutex`, never before
  std::unordered_map<DWORD, std::weak_ptr<ThreadContext>> threads;
  // Threads CreateThread started that have not waited yet.
  std::unordered_set<DWORD> starting;
  // Threads blocked in WaitOnce with a deadline, for the clock to wake.
  std::vector<ThreadContext*> timedWaiters;
  size_t atWork = 0;  // threads at work (ThreadContext::atWork)
  std::condition_variable atRest;
  // Ids go up by 4 from 0x100; fetch_add lets reservation run without either lock.
  std::atomic<DWORD> nextThreadId{0x100};
};

DispatcherState& State() {
  static auto* state = MakeSingleton<DispatcherState>();
  return *state;
}

// Owns the thread's context; ends it when the thread exits.
struct ContextHolder {
  std::shared_ptr<ThreadContext> context;
  ~ContextHolder() {
    // Runs when the thread_local is destroyed at thread exit, so a thread that never detaches
    // still ends its context.
    if (context) Dispatcher::DetachCurrentThread();
  }
};
thread_local ContextHolder t_holder;

void RemoveTimedWaiter(DispatcherState& state, ThreadContext* waiter) {
  auto it = std::find(state.timedWaiters.begin(), state.timedWaiters.end(), waiter);
  if (it != state.timedWaiters.end()) state.timedWaiters.erase(it);
}

// A thread CreateThread started stops counting as starting (lock held).
void EndStart(DispatcherState& state, ThreadContext& thread) {
  // startPending is cleared on the first call, so later calls skip the lock and the notify.
  if (!std::exchange(thread.startPending, false)) return;
  {
    std::lock_guard lock(state.threadsMutex);
    state.starting.erase(thread.id);
  }
  // Waiters in WaitForThreadsAtRest count starting threads, so they re-check.
  state.atRest.notify_all();
}

void SetAtWork(DispatcherState& state, ThreadContext& thread, bool atWork) {
  if (thread.atWork == atWork) return;
  thread.atWork = atWork;
  if (atWork) {
    ++state.atWork;
  } else {
    --state.atWork;
    // Only a drop in the count can satisfy WaitForThreadsAtRest, so only then are its waiters
    // notified.
    state.atRest.notify_all();
  }
}

}  // namespace

std::mutex& Dispatcher::Mutex() { return State().mutex; }

DWORD Dispatcher::ReserveThreadId() { return State().nextThreadId.fetch_add(4); }

DWORD Dispatcher::ReserveStartingThreadId() {
  const DWORD id = ReserveThreadId();
  std::lock_guard lock(State().threadsMutex);
  // From here ThreadsAtWork counts the thread, before it exists.
  State().starting.insert(id);
  return id;
}

void Dispatcher::ForgetStartingThread(DWORD threadId) {
  // Both locks, in the fixed order.
  std::lock_guard lock(State().mutex);
  {
    std::lock_guard threadsLock(State().threadsMutex);
    State().starting.erase(threadId);
  }
  State().atRest.notify_all();
}

// Called with or without the dispatcher lock held (a thread's first call
// into the layer may come from under it).
void Dispatcher::AttachCurrentThread(DWORD threadId) {
  // A second attach is ignored and the first id stays.
  if (t_holder.context) return;
  auto context = std::make_shared<ThreadContext>(threadId);
  {
    // Only threadsMutex is taken, which is why a caller may already hold the dispatcher mutex.
    std::lock_guard lock(State().threadsMutex);
    State().threads[threadId] = context;
    // A thread reserved as starting keeps counting through `starting` until its first wait;
    // startPending lets EndStart drop it then.
    context->startPending = State().starting.count(threadId) > 0;
  }
  t_holder.context = std::move(context);
}

ThreadContext& Dispatcher::Current() { return *CurrentShared(); }

std::shared_ptr<ThreadContext> Dispatcher::CurrentShared() {
  // A thread the layer did not start gets a fresh id on first use.
  if (!t_holder.context) AttachCurrentThread(ReserveThreadId());
  return t_holder.context;
}

std::shared_ptr<ThreadContext> Dispatcher::FindThread(DWORD threadId) {
  std::lock_guard lock(State().threadsMutex);
  auto& threads = State().threads;
  auto it = threads.find(threadId);
  if (it == threads.end()) return nullptr;
  auto context = it->second.lock();
  // An ended context still held elsewhere is reported as gone.
  return context && !context->ended ? context : nullptr;
}

void Dispatcher::DetachCurrentThread() {
  // The copy keeps the context alive while it is torn down.
  std::shared_ptr<ThreadContext> context = t_holder.context;
  if (!context) return;
  std::vector<std::shared_ptr<SentMessage>> unanswered;
  {
    std::lock_guard lock(State().mutex);
    // Checked under the lock, the ended flag makes later calls return at once.
    if (context->ended) return;
    context->ended = true;
    EndStart(State(), *context);
    SetAtWork(State(), *context, false);
    {
      std::lock_guard threadsLock(State().threadsMutex);
      State().threads.erase(context->id);
    }
    unanswered.assign(context->sentInbox.begin(), context->sentInbox.end());
    context->sentInbox.clear();
    context->posted.clear();
    context->timers.clear();
    context->invalidWindows.clear();
    // Each unanswered sender gets 0 and is woken, so none blocks on a thread that has ended.
    for (auto& sent : unanswered) {
      sent->result = 0;
      sent->done = true;
      Wake(*sent->sender);
    }
  }
  // Window removal runs after the dispatcher lock is released.
  RemoveWindowsOfEndedThread(*context);
}

void Dispatcher::WaitOnce(std::unique_lock<std::mutex>& lock, ThreadContext& self,
                          std::optional<uint64_t> deadline) {
  DispatcherState& state = State();
  uint64_t now = Clock::NowMs();
  // A passed deadline returns at once, without the thread counting as at rest.
  if (deadline && now >= *deadline) return;
  EndStart(state, self);
  SetAtWork(state, self, false);
  self.waiting = true;
  if (!deadline) {
    self.wake.wait(lock);
    self.waiting = false;
    SetAtWork(state, self, true);
    return;
  }
  self.timedDeadline = *deadline;
  state.timedWaiters.push_back(&self);
  // Notified so a WaitForThreadsAtRest with timedWaiter sees the new timed waiter.
  state.atRest.notify_all();
  if (Clock::IsManual())
    self.wake.wait(lock);  // Clock::Advance wakes us when the deadline passes
  else
    self.wake.wait_for(lock, std::chrono::milliseconds(*deadline - now));
  self.waiting = false;
  SetAtWork(state, self, true);
  // Wake or the clock may have removed it already; an absent entry is left alone.
  RemoveTimedWaiter(state, &self);
}

void Dispatcher::Wake(ThreadContext& thread) {
  RemoveTimedWaiter(State(), &thread);
  // Counted at work at once, before the woken thread runs, so no caller sees zero at work in
  // between.
  if (thread.waiting) SetAtWork(State(), thread, true);
  thread.wake.notify_one();
}

void Dispatcher::WakeExpiredWaiters(uint64_t now) {
  DispatcherState& state = State();
  // Waiters not yet due stay in front in their order; those due at or before `now` move to the
  // tail. Deadlines 10, 30, 20 at now 20 keep 30 and wake 10 and 20.
  auto expired = std::stable_partition(state.timedWaiters.begin(), state.timedWaiters.end(),
                                       [now](ThreadContext* w) { return w->timedDeadline > now; });
  if (expired == state.timedWaiters.end()) return;
  for (auto it = expired; it != state.timedWaiters.end(); ++it) {
    SetAtWork(state, **it, true);
    (*it)->wake.notify_one();
  }
  state.timedWaiters.erase(expired, state.timedWaiters.end());
}

void Dispatcher::WakeAllTimedWaiters() {
  DispatcherState& state = State();
  for (ThreadContext* waiter : state.timedWaiters) {
    SetAtWork(state, *waiter, true);
    waiter->wake.notify_one();
  }
  state.timedWaiters.clear();
}

size_t Dispatcher::TimedWaiterCount() { return State().timedWaiters.size(); }

size_t Dispatcher::ThreadsAtWork() {
  DispatcherState& state = State();
  const ThreadContext* self = t_holder.context.get();
  std::lock_guard lock(state.threadsMutex);
  // The caller's own work and start are taken out, since a thread waiting for the others to rest
  // would otherwise count itself.
  return state.atWork - (self && self->atWork ? 1 : 0) + state.starting.size() - (self && self->startPending ? 1 : 0);
}

std::string Dispatcher::DescribeThreadsAtWork() {
  DispatcherState& state = State();
  const ThreadContext* self = t_holder.context.get();
  std::string names;
  auto add = [&names](DWORD id, const char* name) {
    char line[64];
    // Each entry is cut to 63 characters.
    snprintf(line, sizeof line, "%s%s (thread %lu)", names.empty() ? "" : ", ", name, static_cast<unsigned long>(id));
    names += line;
  };
  std::lock_guard lock(state.threadsMutex);
  for (const auto& [id, weak] : state.threads) {
    auto context = weak.lock();
    // Lists only threads at work or still starting, other than the caller.
    if (!context || context.get() == self || context->ended || !(context->atWork || context->startPending)) continue;
    char name[32] = "?";
    pthread_getname_np(context->native, name, sizeof name);
    add(id, name);
  }
  for (DWORD id : state.starting)
    if (!state.threads.count(id)) add(id, "not started yet");
  return names;
}

void Dispatcher::SetCurrentAtWork(bool atWork) {
  ThreadContext& self = Current();
  std::lock_guard lock(State().mutex);
  // Blocking outside the layer ends a pending start, as a first wait would.
  EndStart(State(), self);
  SetAtWork(State(), self, atWork);
}

bool Dispatcher::WaitForThreadsAtRest(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds realTimeout,
                                      bool timedWaiter) {
  // Returns false when the real-time timeout ends first.
  return State().atRest.wait_for(
      lock, realTimeout, [timedWaiter] { return ThreadsAtWork() == 0 && (!timedWaiter || TimedWaiterCount() > 0); });
}

std::optional<uint64_t> DeadlineAfter(DWORD milliseconds) {
  // INFINITE means no deadline; 0 gives the present time, so WaitOnce returns at once.
  if (milliseconds == INFINITE) return std::nullopt;
  return Clock::NowMs() + milliseconds;
}

}  // namespace vqplatform
