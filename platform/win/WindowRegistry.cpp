/*
 * Holds the process's window table. A map keyed by handle value owns each WindowObject, while the
 * z-ordered top-level list and each parent's children list hold raw pointers into it.
 * AddWindowObject issues handles and links windows in; RemoveWindowObject unlinks one and purges
 * what its thread still holds for it: posted messages, timers, pending paint and waiting senders.
 * MarkInvalid and MarkValid keep a window's invalid flag, update region and its thread's
 * invalidWindows list in step. The coordinate helpers walk the parent chain, and UpdateRegion
 * wraps a cairo region.
 */
#include "platform/win/WindowRegistry.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <unordered_map>

#include "platform/display/Presenter.h"
#include "platform/win/ModalLoops.h"
#include "platform/win/Window.h"
#include "platform/win/Singletons.h"

namespace vqplatform {
namespace {

// windows owns each object. next only grows, by 2 per window, so a handle value is not handed out
// twice unless the counter wraps.
struct Registry {
  std::unordered_map<uintptr_t, std::shared_ptr<WindowObject>> windows;
  std::vector<WindowObject*> topLevel;
  uintptr_t next = 0x10010;
};

Registry& TheRegistry() {
  static auto* registry = MakeSingleton<Registry>();
  return *registry;
}

// The erase-remove idiom: matching elements are compacted away and the tail is erased.
template <class Container, class Predicate>
void EraseIf(Container& container, Predicate predicate) {
  container.erase(std::remove_if(container.begin(), container.end(), predicate), container.end());
}

}  // namespace

// Returns null for a handle that was never issued or has been removed.
WindowObject* FindWindowObject(HWND hwnd) {
  auto& windows = TheRegistry().windows;
  auto it = windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == windows.end() ? nullptr : it->second.get();
}

// The caller sets parent and thread beforehand. A new top-level window goes to the top of the
// z-order, while a child is appended, which places it at the bottom of its top-first sibling list.
WindowObject* AddWindowObject(std::shared_ptr<WindowObject> window) {
  Registry& registry = TheRegistry();
  uintptr_t value = registry.next;
  registry.next += 2;
  window->handle = reinterpret_cast<HWND>(value);
  WindowObject* raw = window.get();
  registry.windows.emplace(value, std::move(window));
  if (raw->parent)
    raw->parent->children.push_back(raw);
  else
    registry.topLevel.insert(registry.topLevel.begin(), raw);
  return raw;
}

// A handle not in the table gives null, so a second removal does nothing. Children stay in the
// table but lose their parent pointer.
std::shared_ptr<WindowObject> RemoveWindowObject(WindowObject* window) {
  Registry& registry = TheRegistry();
  auto it = registry.windows.find(reinterpret_cast<uintptr_t>(window->handle));
  if (it == registry.windows.end()) return nullptr;
  // Ownership moves to the caller so the object is destroyed after the lock is dropped.
  std::shared_ptr<WindowObject> removed = std::move(it->second);
  registry.windows.erase(it);
  auto& siblings = SiblingsOf(window);
  EraseIf(siblings, [window](WindowObject* w) { return w == window; });
  for (WindowObject* child : window->children) child->parent = nullptr;
  window->children.clear();
  HWND hwnd = window->handle;
  ThreadContext& thread = *window->thread;
  EraseIf(thread.posted, [hwnd](const PostedMessage& m) { return m.msg.hwnd == hwnd; });
  EraseIf(thread.timers, [hwnd](const QueueTimer& t) { return t.hwnd == hwnd; });
  EraseIf(thread.invalidWindows, [hwnd](HWND h) { return h == hwnd; });
  // Senders still waiting for this window are answered with 0.
  EraseIf(thread.sentInbox, [hwnd](const std::shared_ptr<SentMessage>& sent) {
    // Each waiting sender gets result 0 and is woken, so its blocked send returns.
    if (sent->hwnd != hwnd) return false;
    sent->result = 0;
    sent->done = true;
    Dispatcher::Wake(*sent->sender);
    return true;
  });
  return removed;
}

std::vector<WindowObject*>& TopLevelWindows() { return TheRegistry().topLevel; }

std::vector<WindowObject*>& SiblingsOf(WindowObject* window) {
  return window->parent ? window->parent->children : TheRegistry().topLevel;
}

bool IsVisibleOnScreen(const WindowObject* window) {
  for (const WindowObject* w = window; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// The walk starts at the parent, so a window is not its own descendant. A null window gives false.
bool IsDescendant(const WindowObject* ancestor, const WindowObject* window) {
  for (const WindowObject* w = window ? window->parent : nullptr; w; w = w->parent)
    if (w == ancestor) return true;
  return false;
}

// Each level adds its position minus its scroll. A top-level window at x 100 scrolled by 20
// holding a child at x 10 gives an origin x of 90.
POINT ScreenOrigin(const WindowObject* window) {
  POINT origin{0, 0};
  for (const WindowObject* w = window; w; w = w->parent) {
    origin.x += w->rect.left - w->scroll.x;
    origin.y += w->rect.top - w->scroll.y;
  }
  return origin;
}

RECT WithFrame(const RECT& client, const RECT& frame) {
  return RECT{client.left - frame.left, client.top - frame.top, client.right + frame.right,
              client.bottom + frame.bottom};
}

// A window too small for its frame keeps an empty client area.
RECT WithoutFrame(const RECT& window, const RECT& frame) {
  // Window (0, 0, 6, 6) with frame {4, 4, 4, 4} would give (4, 4, 2, 2), which the clamps turn
  // into the empty (4, 4, 4, 4).
  RECT client{window.left + frame.left, window.top + frame.top, window.right - frame.right,
              window.bottom - frame.bottom};
  client.right = std::max(client.right, client.left);
  client.bottom = std::max(client.bottom, client.top);
  return client;
}

void UpdateRegion::Add(const RECT& r) {
  // cairo takes x, y, width and height rather than two corners.
  cairo_rectangle_int_t c{r.left, r.top, r.right - r.left, r.bottom - r.top};
  cairo_region_union_rectangle(region_, &c);
}

void UpdateRegion::Subtract(const RECT& r) {
  cairo_rectangle_int_t c{r.left, r.top, r.right - r.left, r.bottom - r.top};
  cairo_region_subtract_rectangle(region_, &c);
}

void UpdateRegion::Clear() {
  cairo_region_destroy(region_);
  region_ = cairo_region_create();
}

RECT UpdateRegion::Bounds() const {
  cairo_rectangle_int_t c;
  cairo_region_get_extents(region_, &c);
  return RECT{c.x, c.y, c.x + c.width, c.y + c.height};
}

std::vector<RECT> UpdateRegion::Rectangles() const {
  std::vector<RECT> out;
  for (int i = 0, n = cairo_region_num_rectangles(region_); i < n; ++i) {
    cairo_rectangle_int_t c;
    cairo_region_get_rectangle(region_, i, &c);
    out.push_back(RECT{c.x, c.y, c.x + c.width, c.y + c.height});
  }
  return out;
}

// The area is clipped to the shown part of the client area. With scroll (0, 100) and a 400x300
// rect, the shown part is (0, 100, 400, 400), and an area (0, 0, 400, 150) becomes (0, 100, 400,
// 150). An empty intersection changes nothing and wakes nobody.
void MarkInvalid(WindowObject* window, const RECT* area, bool erase) {
  // The part of the client area shown (a top-level window may show part of it).
  const POINT at = window->scroll;
  RECT client{at.x, at.y, at.x + window->rect.right - window->rect.left, at.y + window->rect.bottom - window->rect.top};
  RECT add = area ? *area : client;
  add.left = std::max(add.left, client.left);
  add.top = std::max(add.top, client.top);
  add.right = std::min(add.right, client.right);
  add.bottom = std::min(add.bottom, client.bottom);
  if (add.left >= add.right || add.top >= add.bottom) return;
  window->update.Add(add);
  // The handle is queued once, on the first invalidation. The erase flag below stays set until the
  // window is validated.
  if (!window->invalid) {
    window->invalid = true;
    window->thread->invalidWindows.push_back(window->handle);
  }
  window->eraseBackground = window->eraseBackground || erase;
  Dispatcher::Wake(*window->thread);
  if (!window->parent) NotifyPresenter();  // a top-level window is about to be drawn
  // Children of other threads draw into surfaces of their own.
  if (window->style & WS_CLIPCHILDREN) return;
  for (WindowObject* child : window->children) {
    if (!(child->style & WS_VISIBLE) || child->destroying || child->thread != window->thread) continue;
    // The area moves into the child's client coordinates by subtracting the child's position in
    // the parent.
    RECT inChild{add.left - child->rect.left, add.top - child->rect.top, add.right - child->rect.left,
                 add.bottom - child->rect.top};
    MarkInvalid(child, &inChild, erase);
  }
}

// A window with nothing pending is left alone. A partial subtraction that leaves area behind keeps
// the window invalid.
void MarkValid(WindowObject* window, const RECT* area) {
  if (!window->invalid) return;
  if (area) {
    window->update.Subtract(*area);
    if (!window->update.IsEmpty()) return;
  }
  window->invalid = false;
  window->eraseBackground = false;
  window->update.Clear();
  HWND hwnd = window->handle;
  EraseIf(window->thread->invalidWindows, [hwnd](HWND h) { return h == hwnd; });
}

bool IsOwnedByCaller(HWND hwnd) {
  ThreadContext& self = Dispatcher::Current();
  // An unknown handle gives false and sets the last error.
  return WithWindow(hwnd, false, [&](WindowObject& w) { return w.thread.get() == &self; });
}

// At most capacity-1 characters are copied and a terminator is always written. Ten characters into
// capacity 4 copies 3 and returns 3. A null buffer or zero capacity writes nothing.
size_t CopyText(const std::wstring& text, LPWSTR buffer, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  size_t count = std::min(text.size(), capacity - 1);
  std::wmemcpy(buffer, text.data(), count);
  buffer[count] = L'\0';
  return count;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// The procedure is read under the lock and called after the lock is released, inside a
// HandlerScope. An unknown handle or a missing procedure gives 0.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(Dispatcher::Mutex());
    if (WindowObject* window = FindWindowObject(hwnd)) proc = window->proc;
  }
  if (!proc) return 0;
  HandlerScope handler(hwnd);
  return proc(hwnd, message, wParam, lParam);
}

void RemoveWindowsOfEndedThread(ThreadContext& thread) {
  // Declared before the lock_guard, so it is destroyed after the lock is released, and the window
  // objects are freed unlocked.
  std::vector<std::shared_ptr<WindowObject>> removed;  // released after the lock
  std::lock_guard lock(Dispatcher::Mutex());
  std::vector<WindowObject*> pending;
  for (auto& [value, window] : TheRegistry().windows)
    if (window->thread.get() == &thread) pending.push_back(window.get());
  // Remove whole subtrees, children first, skipping what is already gone.
  std::vector<HWND> handles;
  // Handles are copied first, and each one is looked up again, because removing a subtree can
  // already have taken out later entries.
  for (WindowObject* w : pending) handles.push_back(w->handle);
  for (HWND hwnd : handles) {
    std::vector<WindowObject*> order;
    if (WindowObject* root = FindWindowObject(hwnd)) order.push_back(root);
    // The subtree is collected breadth-first, including children of other threads, and removed in
    // reverse so that descendants go before their ancestors.
    for (size_t i = 0; i < order.size(); ++i)
      for (WindowObject* child : order[i]->children) order.push_back(child);
    for (auto it = order.rbegin(); it != order.rend(); ++it) removed.push_back(RemoveWindowObject(*it));
  }
}

}  // namespace vqplatform
