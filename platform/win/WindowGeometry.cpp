// Window geometry and state: rectangles, position and z-order, showing,
// enabling, and invalidation.
#include <algorithm>

#include "platform/win/DialogKeys.h"
#include "platform/win/DialogView.h"
#include "platform/win/InputFocus.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Threads.h"
#include "platform/win/Window.h"
#include "platform/win/WindowActivation.h"
#include "platform/win/WindowRegistry.h"

namespace vqplatform {
namespace {

// Minimised is tested before maximised, so a style carrying both bits reports SIZE_MINIMIZED. The
// result is the wParam of WM_SIZE.
WPARAM SizeKind(DWORD style) {
  if (style & WS_MINIMIZE) return SIZE_MINIMIZED;
  if (style & WS_MAXIMIZE) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

// SW_HIDE, SW_SHOWNA, SW_SHOWNOACTIVATE, SW_MINIMIZE and SW_SHOWMINNOACTIVE are not listed, so
// ShowWindow leaves the activation alone for them.
bool ActivatesWhenShown(int command) {
  return command == SW_SHOWNORMAL || command == SW_SHOWMINIMIZED || command == SW_SHOWMAXIMIZED || command == SW_SHOW ||
         command == SW_RESTORE || command == SW_SHOWDEFAULT;
}

// Invalidates a window and its visible descendants (they appear with it).
void InvalidateShownTree(WindowObject& w) {
  // MarkInvalid skips children of other threads and children of a WS_CLIPCHILDREN window. The
  // recursion here still reaches every visible child, since all of them appear at once.
  MarkInvalid(&w, nullptr, true);
  for (WindowObject* child : w.children)
    if (child->style & WS_VISIBLE) InvalidateShownTree(*child);
}

// Runs under the dispatcher lock, inside WithWindow. When a window hides, the parent's area under
// its old rect (parent client coordinates) is invalidated so that whatever lay behind it is
// repainted. Hiding a top-level window invalidates nothing here.
void ApplyVisibility(WindowObject& w, bool visible) {
  if (visible) {
    w.style |= WS_VISIBLE;
    InvalidateShownTree(w);
  } else {
    w.style &= ~static_cast<DWORD>(WS_VISIBLE);
    if (w.parent) MarkInvalid(w.parent, &w.rect, true);
  }
}

// The sibling list is top-first, and the window must already be in it. The window is taken out
// first and then put back. Moving C after A in [A, B, C] gives [A, C, B]. A handle that is no
// longer in the list, including the window's own handle, places it at the bottom.
void PlaceInZOrder(WindowObject& w, HWND insertAfter) {
  auto& siblings = SiblingsOf(&w);
  siblings.erase(std::find(siblings.begin(), siblings.end(), &w));
  if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
    siblings.insert(siblings.begin(), &w);
    if (insertAfter == HWND_TOPMOST) w.exStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) w.exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
    return;
  }
  auto after = std::find_if(siblings.begin(), siblings.end(),
                            [&](WindowObject* s) { return s->handle == insertAfter; });
  if (insertAfter == HWND_BOTTOM || after == siblings.end())
    siblings.push_back(&w);
  else
    siblings.insert(after + 1, &w);
}

}  // namespace

// The rect is copied under the lock and the messages are sent after it is released. Both messages
// describe the client rect, not the frame, and each coordinate is packed into 16 bits by
// MAKELPARAM. An unknown handle sends nothing.
void SendSizeAndMove(HWND hwnd, WPARAM sizeKind, bool sized, bool moved) {
  RECT rect{};
  if (!WithWindow(hwnd, false, [&](WindowObject& w) {
        rect = w.rect;
        return true;
      }))
    return;
  if (sized) SendMessageW(hwnd, WM_SIZE, sizeKind, MAKELPARAM(Width(rect), Height(rect)));
  if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
}

// The outputs are reset first, so a false result leaves an empty region and no erase. On success
// the whole window is validated, which also removes it from its thread's invalidWindows list. Both
// pointers are optional.
bool TakeUpdateRegion(HWND hwnd, std::vector<RECT>* region, bool* erase) {
  std::lock_guard lock(Dispatcher::Mutex());
  WindowObject* window = FindWindowObject(hwnd);
  if (region) region->clear();
  if (erase) *erase = false;
  if (!window || !window->invalid) return false;
  if (region) *region = window->update.Rectangles();
  if (erase) *erase = window->eraseBackground;
  MarkValid(window);
  return true;
}

// Adds step to paintsOpen. An unknown handle is ignored.
void CountPaint(HWND hwnd, int step) {
  std::lock_guard lock(Dispatcher::Mutex());
  if (WindowObject* window = FindWindowObject(hwnd)) window->paintsOpen += step;
}

}  // namespace vqplatform

using namespace vqplatform;

// A top-level window reports its client rect grown by its frame. A child has no frame and is
// shifted by its parent's screen origin: a parent at (100, 50) and a child rect (10, 10, 60, 30)
// give (110, 60, 160, 80).
BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  return WithWindow(hwnd, FALSE, [&](WindowObject& w) {
    if (!w.parent) {
      *rect = WithFrame(w.rect, w.frame);
      return TRUE;
    }
    POINT origin = ScreenOrigin(w.parent);
    *rect = RECT{w.rect.left + origin.x, w.rect.top + origin.y, w.rect.right + origin.x, w.rect.bottom + origin.y};
    return TRUE;
  });
}

// When a top-level window shows part of a larger client area, the whole content size is reported.
// Content 800x600 shown at 400x300 gives {0, 0, 800, 600}.
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  return WithWindow(hwnd, FALSE, [&](WindowObject& w) {
    *rect = w.content.cx > 0 ? RECT{0, 0, w.content.cx, w.content.cy} : RECT{0, 0, Width(w.rect), Height(w.rect)};
    return TRUE;
  });
}

// ScreenOrigin sums rect.left - scroll.x up the parent chain. A top-level window at (100, 50)
// scrolled by (0, 20) maps (5, 30) to (105, 60).
BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!point) return FALSE;
  return WithWindow(hwnd, FALSE, [&](WindowObject& w) {
    POINT origin = ScreenOrigin(&w);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
  });
}

// This is the inverse of ClientToScreen and uses the same scroll-aware origin.
BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!point) return FALSE;
  return WithWindow(hwnd, FALSE, [&](WindowObject& w) {
    POINT origin = ScreenOrigin(&w);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
  });
}

// The z-order and activation are kept. Passing repaint FALSE adds SWP_NOREDRAW, so nothing is
// invalidated.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW));
  return SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
}

// For a top-level window, the position and size refer to the outer rectangle. With frame {4, 30,
// 4, 4} and client (100, 100, 500, 400), the outer rect is (96, 70, 504, 404). A move to (0, 0)
// gives outer (0, 0, 408, 334) and client (4, 30, 404, 330). No activation is done here, and
// SWP_SHOWWINDOW sends no WM_SHOWWINDOW.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  bool moved = false, sized = false;
  WPARAM kind = SIZE_RESTORED;
  BOOL ok = WithWindow(hwnd, FALSE, [&](WindowObject& w) {
    RECT old = w.rect;
    // A top-level window is placed and sized with its frame, as on Windows.
    RECT outer = w.parent ? old : WithFrame(old, w.frame);
    if (!(flags & SWP_NOMOVE)) outer = RECT{x, y, x + Width(outer), y + Height(outer)};
    if (!(flags & SWP_NOSIZE)) {
      // A negative size is clamped to 0.
      outer.right = outer.left + std::max(cx, 0);
      outer.bottom = outer.top + std::max(cy, 0);
    }
    RECT next = w.parent ? outer : WithoutFrame(outer, w.frame);
    // Both flags compare client rects, so a frame that changes alone counts as neither a move nor
    // a resize.
    moved = next.left != old.left || next.top != old.top;
    sized = Width(next) != Width(old) || Height(next) != Height(old);
    w.rect = next;
    // The z-order is only touched when SWP_NOZORDER is absent, so MoveWindow leaves the sibling
    // order unchanged.
    if (!(flags & SWP_NOZORDER)) PlaceInZOrder(w, insertAfter);
    if (flags & SWP_SHOWWINDOW) ApplyVisibility(w, true);
    if (flags & SWP_HIDEWINDOW) ApplyVisibility(w, false);
    // The window is invalidated, and the parent too at both the old and new positions, so the
    // uncovered and the newly covered areas repaint.
    if ((moved || sized) && !(flags & SWP_NOREDRAW)) {
      MarkInvalid(&w, nullptr, true);
      if (w.parent) {
        MarkInvalid(w.parent, &old, true);
        MarkInvalid(w.parent, &next, true);
      }
    }
    kind = SizeKind(w.style);
    return TRUE;
  });
  // WM_SIZE and WM_MOVE are sent only after the lock is released, and only for what actually
  // changed.
  if (ok) SendSizeAndMove(hwnd, kind, sized, moved);
  return ok;
}

// A command missing from the switch keeps the minimised or maximised state. Every command except
// SW_HIDE makes the window visible. The return value is the previous visibility.
BOOL ShowWindow(HWND hwnd, int command) {
  bool wasVisible = false, visibilityChanged = false, stateChanged = false;
  DWORD style = 0, exStyle = 0;
  BOOL ok = WithWindow(hwnd, FALSE, [&](WindowObject& w) {
    wasVisible = (w.style & WS_VISIBLE) != 0;
    DWORD oldState = w.style & (WS_MINIMIZE | WS_MAXIMIZE);
    DWORD newState = oldState;
    switch (command) {
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE: newState = WS_MINIMIZE; break;
      case SW_SHOWMAXIMIZED: newState = WS_MAXIMIZE; break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
      case SW_SHOWDEFAULT: newState = 0; break;
      default: break;
    }
    bool visible = command != SW_HIDE;
    visibilityChanged = visible != wasVisible;
    stateChanged = newState != oldState;
    w.style = (w.style & ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE)) | newState;
    if (visibilityChanged) ApplyVisibility(w, visible);
    style = w.style;
    exStyle = w.exStyle;
    return TRUE;
  });
  if (!ok) return FALSE;
  if (visibilityChanged) SendMessageW(hwnd, WM_SHOWWINDOW, (style & WS_VISIBLE) ? TRUE : FALSE, 0);
  // The order is WM_SHOWWINDOW, then activation (handing it on when a visible window hides, or
  // activating it only when its styles allow), then WM_SIZE for a changed state.
  if (command == SW_HIDE && wasVisible)
    PassActivationOn(hwnd);
  else if (ActivatesWhenShown(command) && IsActivatable(style, exStyle))
    ActivateTopLevel(hwnd, WA_ACTIVE);
  if (stateChanged) SendSizeAndMove(hwnd, SizeKind(style), true, false);
  return wasVisible ? TRUE : FALSE;
}

namespace vqplatform {

// The rect is the client rect in screen coordinates. Only the minimise and maximise bits of
// stateMask are replaced, and restored is true when the minimise bit goes away.
void ApplySystemPlacement(HWND hwnd, const RECT& rect, DWORD state, DWORD stateMask, const RECT* frame) {
  stateMask &= WS_MINIMIZE | WS_MAXIMIZE;
  bool moved = false, sized = false, stateChanged = false, restored = false;
  DWORD style = 0;
  if (!WithWindow(hwnd, false, [&](WindowObject& w) {
        DWORD next = (w.style & ~stateMask) | (state & stateMask);
        restored = (w.style & WS_MINIMIZE) && !(next & WS_MINIMIZE);
        stateChanged = next != w.style;
        moved = rect.left != w.rect.left || rect.top != w.rect.top;
        sized = Width(rect) != Width(w.rect) || Height(rect) != Height(w.rect);
        w.style = next;
        w.rect = rect;
        if (frame) w.frame = *frame;
        if (sized) MarkInvalid(&w, nullptr, true);
        style = w.style;
        return true;
      }))
    return;
  // WM_SIZE is sent on a change of size or of state, even when the rect is unchanged.
  SendSizeAndMove(hwnd, SizeKind(style), sized || stateChanged, moved);
  if (sized || frame) FitViewToFrame(hwnd);
  // Activated while minimised, the window could not take the focus then.
  HWND focus = GetFocus();
  // ActivateTopLevel leaves the focus alone while the window is iconic, so the focus is handed
  // over here once the window is restored.
  if (restored && GetActiveWindow() == hwnd && focus != hwnd && !IsChild(hwnd, focus)) SetFocus(hwnd);
}

// Children are refused. With a clientCorner, the client area moves to that corner. Without one,
// the outer rectangle stays put and the client area is recomputed inside the new frame, keeping
// its size. Old frame {0, 0, 0, 0}, client (100, 100, 500, 400), new frame {4, 30, 4, 4} gives
// client (104, 130, 504, 430).
void ApplyWindowFrame(HWND hwnd, const RECT& frame, const POINT* clientCorner) {
  bool moved = false;
  if (!WithWindow(hwnd, false, [&](WindowObject& w) {
        if (w.parent) return false;
        RECT client = clientCorner ? RECT{clientCorner->x, clientCorner->y, 0, 0}
                                   : WithoutFrame(WithFrame(w.rect, w.frame), frame);
        client.right = client.left + Width(w.rect);
        client.bottom = client.top + Height(w.rect);
        moved = client.left != w.rect.left || client.top != w.rect.top;
        w.rect = client;
        w.frame = frame;
        return true;
      }))
    return;
  // The client size never changes here, so only WM_MOVE can be due.
  if (moved) SendSizeAndMove(hwnd, SIZE_RESTORED, false, true);
  FitViewToFrame(hwnd);
}

// Top-level windows only. shown is the visible client size. Content larger than shown in either
// dimension is stored; otherwise it is cleared, so GetClientRect reports the shown size.
bool SetClientView(HWND hwnd, SIZE content, SIZE shown, POINT scroll) {
  bool sized = false;
  const bool ok = WithWindow(hwnd, false, [&](WindowObject& w) {
    if (w.parent) return false;
    sized = shown.cx != Width(w.rect) || shown.cy != Height(w.rect);
    const bool larger = content.cx > shown.cx || content.cy > shown.cy;
    w.content = larger ? content : SIZE{};
    // Clamps to 0..whole-part. Content 800x600, shown 400x300 and scroll (500, -5) give (400, 0).
    const auto within = [](LONG at, LONG whole, LONG part) { return std::clamp<LONG>(at, 0, std::max<LONG>(0, whole - part)); };
    w.scroll = larger ? POINT{within(scroll.x, content.cx, shown.cx), within(scroll.y, content.cy, shown.cy)} : POINT{};
    w.rect.right = w.rect.left + shown.cx;
    w.rect.bottom = w.rect.top + shown.cy;
    // The shown part of the client area may have changed, so the whole visible tree repaints.
    InvalidateShownTree(w);
    return true;
  });
  if (ok && sized) SendSizeAndMove(hwnd, SIZE_RESTORED, true, false);
  return ok;
}

// An unknown handle gives (0, 0).
POINT ClientScroll(HWND hwnd) {
  return WithWindow(hwnd, POINT{}, [](WindowObject& w) { return w.scroll; });
}

// ScreenOrigin subtracts the window's own scroll, so adding it back gives the screen corner of the
// shown part. The size is the shown size from rect. An unknown handle gives an empty rect.
RECT ShownClientOnScreen(HWND hwnd) {
  return WithWindow(hwnd, RECT{}, [](WindowObject& w) {
    const POINT origin = ScreenOrigin(&w);
    const LONG left = origin.x + w.scroll.x, top = origin.y + w.scroll.y;
    return RECT{left, top, left + Width(w.rect), top + Height(w.rect)};
  });
}

}  // namespace vqplatform

// The window and every ancestor must carry WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd) {
  return WithWindow(hwnd, FALSE, [](WindowObject& w) { return IsVisibleOnScreen(&w) ? TRUE : FALSE; });
}

// changed holds when the old state differs from the requested one. The result is the previous
// disabled state, and an unknown handle changes nothing and returns FALSE.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled = false, changed = false;
  WithWindow(hwnd, FALSE, [&](WindowObject& w) {
    wasDisabled = (w.style & WS_DISABLED) != 0;
    changed = wasDisabled == (enable != FALSE);
    if (enable)
      w.style &= ~static_cast<DWORD>(WS_DISABLED);
    else
      w.style |= WS_DISABLED;
    return TRUE;
  });
  // A disabled control keeps no focus: the keys would go nowhere.
  if (changed && !enable) vqplatform::PassFocusFromDisabled(hwnd);
  // The focus is moved away before WM_ENABLE is sent.
  if (changed) SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  return WithWindow(hwnd, FALSE, [](WindowObject& w) { return (w.style & WS_DISABLED) ? FALSE : TRUE; });
}

BOOL IsIconic(HWND hwnd) {
  return WithWindow(hwnd, FALSE, [](WindowObject& w) { return (w.style & WS_MINIMIZE) ? TRUE : FALSE; });
}

BOOL IsZoomed(HWND hwnd) {
  return WithWindow(hwnd, FALSE, [](WindowObject& w) { return (w.style & WS_MAXIMIZE) ? TRUE : FALSE; });
}

// A window being destroyed accepts no new invalid area, yet the call still reports TRUE.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  return WithWindow(hwnd, FALSE, [&](WindowObject& w) {
    if (!w.destroying) MarkInvalid(&w, rect, erase != FALSE);
    return TRUE;
  });
}

// A null rect validates everything. A partial rect clears the pending paint only once the region
// becomes empty.
BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  return WithWindow(hwnd, FALSE, [&](WindowObject& w) {
    MarkValid(&w, rect);
    return TRUE;
  });
}

// Reports the bounding box of the possibly ragged update region. The erase argument is ignored.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  return WithWindow(hwnd, FALSE, [&](WindowObject& w) {
    if (rect) *rect = w.invalid ? w.update.Bounds() : RECT{};
    return w.invalid ? TRUE : FALSE;
  });
}

// A window of another thread is not painted from here; the call only reports whether it exists.
BOOL UpdateWindow(HWND hwnd) {
  if (!IsOwnedByCaller(hwnd)) return IsWindow(hwnd);
  // The window and its descendants of this thread, parents first.
  std::vector<HWND> tree;
  WithWindow(hwnd, false, [&](WindowObject& root) {
    std::vector<WindowObject*> order{&root};
    // The index loop walks order breadth-first while it grows, which iterators could not survive.
    // Children of other threads, and everything beneath them, are left out.
    for (size_t i = 0; i < order.size(); ++i) {
      tree.push_back(order[i]->handle);
      for (WindowObject* child : order[i]->children)
        if (child->thread == root.thread) order.push_back(child);
    }
    return true;
  });
  // Paint is sent with the lock released. Each window is checked again, because an earlier
  // WM_PAINT handler may have validated or destroyed it.
  for (HWND window : tree) {
    bool due = WithWindow(window, false, [](WindowObject& w) { return w.invalid && IsVisibleOnScreen(&w); });
    if (due) SendMessageW(window, WM_PAINT, 0, 0);
  }
  return IsWindow(hwnd);
}
