/*
 * Lets a fixed-size dialog whose client area is larger than the work area show only part of it and
 * scroll. FitDialogToWorkArea works out the frame, the shown size and the content size (the client
 * plus room for any bar) and hands them to SetClientView. It then creates one VqViewBar child for
 * each direction that needs one and centres the window; FitViewToFrame redoes the shown size once
 * the real frame is known. Scrolling from the bars, the wheel and focus changes all goes through
 * ScrollTo, which applies the new scroll and moves the bars with it. Every step re-reads the view
 * from the top-level window, and a bar keeps only its drag offset in GWLP_USERDATA.
 */
#include "platform/win/DialogView.h"

#include <algorithm>
#include <mutex>

#include "platform/display/FrameMemory.h"
#include "platform/win/Dialog.h"
#include "platform/win/GdiDraw.h"
#include "platform/win/GdiFrames.h"
#include "platform/win/GdiPaint.h"
#include "platform/win/InputFocus.h"
#include "platform/win/RectFunctions.h"
#include "platform/win/SysColors.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/Window.h"
#include "platform/win/WindowRegistry.h"

namespace vqplatform {
namespace {

constexpr wchar_t kBarClass[] = L"VqViewBar";
// Kept in the bar's own class-specific style bits; IsVerticalBar tests it.
constexpr DWORD kVertical = 1;  // bar style: scrolls up and down
// Content pixels scrolled for each WHEEL_DELTA of wheel turn.
constexpr int kWheelStep = 48;

HWND TopOf(HWND window) {
  while (window && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) window = GetParent(window);
  return window;
}

int Thickness() { return GetSystemMetrics(SM_CXVSCROLL); }

// content is the full client size and shown the part on screen; a direction needs a bar only when
// content exceeds shown in it.
struct View {
  SIZE content{}, shown{};
  POINT scroll{};
  bool Scrolls() const { return content.cx > shown.cx || content.cy > shown.cy; }
  bool Vertical() const { return content.cy > shown.cy; }
  bool Horizontal() const { return content.cx > shown.cx; }
  // The shown part less the bars' strips.
  SIZE Room() const {
    return SIZE{shown.cx - (Vertical() ? Thickness() : 0), shown.cy - (Horizontal() ? Thickness() : 0)};
  }
};

View ViewOf(HWND top) {
  RECT client{};
  GetClientRect(top, &client);
  const RECT shown = ShownClientOnScreen(top);
  return View{SIZE{client.right, client.bottom}, SIZE{Width(shown), Height(shown)}, ClientScroll(top)};
}

bool IsVerticalBar(HWND bar) { return (GetWindowLongW(bar, GWL_STYLE) & kVertical) != 0; }

template <typename Each>
void ForEachBar(HWND top, Each each) {
  // Only direct children are examined; the bars are created as children of the top-level window.
  for (HWND child = GetWindow(top, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[16] = {};
    // The 16-character buffer holds kBarClass with its terminator; a longer class name is cut off
    // and cannot match.
    GetClassNameW(child, name, 16);
    if (std::wstring(name) == kBarClass) each(child);
  }
}

// The bars lie along the right and bottom edges of the shown part.
void PlaceBars(HWND top, const View& v) {
  const int t = Thickness();
  const SIZE room = v.Room();
  // Positions are client coordinates, so the scroll offset is added to keep each bar on the shown
  // edge; the vertical bar stops at room.cy and the horizontal at room.cx, leaving the corner
  // square uncovered when both show.
  ForEachBar(top, [&](HWND bar) {
    if (IsVerticalBar(bar))
      MoveWindow(bar, v.scroll.x + room.cx, v.scroll.y, t, room.cy, TRUE);
    else
      MoveWindow(bar, v.scroll.x, v.scroll.y + room.cy, room.cx, t, TRUE);
  });
}

void ScrollTo(HWND top, POINT to) {
  View v = ViewOf(top);
  // Nothing happens for a window that does not scroll, or when the target equals the current
  // scroll.
  if (!v.Scrolls() || (to.x == v.scroll.x && to.y == v.scroll.y)) return;
  SetClientView(top, v.content, v.shown, to);
  // The bars are placed from the scroll read back from the window, not from `to`.
  v.scroll = ClientScroll(top);
  PlaceBars(top, v);
}

// A bar's track, its thumb and the scroll range along it.
struct Track {
  // length is the bar's client extent along its axis; thumb and thumbStart are in the same pixels,
  // range in content pixels.
  int length = 0, thumb = 0, thumbStart = 0, range = 0;
};

Track TrackOf(HWND bar, const View& v) {
  RECT r{};
  GetClientRect(bar, &r);
  const bool vertical = IsVerticalBar(bar);
  const int length = vertical ? r.bottom : r.right;
  const int content = vertical ? v.content.cy : v.content.cx;
  const int room = vertical ? v.Room().cy : v.Room().cx;
  const int range = std::max(content - room, 0);
  // The thumb is the track scaled by room/content, held between 16 pixels (or the whole track when
  // shorter) and the track. With length 300, room 300 and content 900 the thumb is 100 and range
  // is 600; at scroll 300 the thumb starts at 200*300/600 = 100.
  Track track{length, std::clamp(length * room / std::max(content, 1), std::min(16, length), length), 0, range};
  const int scroll = vertical ? v.scroll.y : v.scroll.x;
  // With nothing to scroll the thumb stays at 0, which also avoids dividing by zero.
  if (range > 0) track.thumbStart = (length - track.thumb) * scroll / range;
  return track;
}

void PaintBar(HWND bar) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(bar, &paint);
  if (dc) {
    RECT r{};
    GetClientRect(bar, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
    // The thumb comes from the parent's current view on every paint; PlaceBars moves the bars with
    // repainting on, so the thumb follows each scroll.
    const Track track = TrackOf(bar, ViewOf(GetParent(bar)));
    RECT thumb = r;
    if (IsVerticalBar(bar)) {
      thumb.top = track.thumbStart;
      thumb.bottom = track.thumbStart + track.thumb;
    } else {
      thumb.left = track.thumbStart;
      thumb.right = track.thumbStart + track.thumb;
    }
    FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
  }
  EndPaint(bar, &paint);
}

// A press on the thumb drags it (GWLP_USERDATA: where it was taken, plus
// one); elsewhere on the track it pages towards the press.
LRESULT CALLBACK BarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND top = GetParent(bar);
  const bool vertical = IsVerticalBar(bar);
  // The coordinate along the bar's axis, read as signed so a captured drag past the bar's start
  // gives a negative value.
  const int at = vertical ? static_cast<short>(HIWORD(lParam)) : static_cast<short>(LOWORD(lParam));
  switch (message) {
    case WM_PAINT: PaintBar(bar); return 0;
    // PaintBar fills the whole client area, so erasing is reported as done.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: {
      const View v = ViewOf(top);
      const Track track = TrackOf(bar, v);
      if (at >= track.thumbStart && at < track.thumbStart + track.thumb) {
        // The press offset within the thumb is stored plus one, so 0 keeps meaning no drag even
        // for a press on the thumb's first pixel.
        SetWindowLongPtrW(bar, GWLP_USERDATA, at - track.thumbStart + 1);
        SetCapture(bar);
        return 0;
      }
      const SIZE room = v.Room();
      // A press before the thumb scrolls back, after it forward, by one room's length in that
      // direction.
      const int page = (at < track.thumbStart ? -1 : 1) * (vertical ? room.cy : room.cx);
      ScrollTo(top, vertical ? POINT{v.scroll.x, v.scroll.y + page} : POINT{v.scroll.x + page, v.scroll.y});
      return 0;
    }
    case WM_MOUSEMOVE: {
      const LONG_PTR taken = GetWindowLongPtrW(bar, GWLP_USERDATA);
      // Moves count only during a drag for which this bar holds the capture.
      if (!taken || GetCapture() != bar) return 0;
      const View v = ViewOf(top);
      const Track track = TrackOf(bar, v);
      const int free = std::max(track.length - track.thumb, 1);
      // Inverse of TrackOf: the thumb's new start, from the held offset, is scaled from the free
      // track to the scroll range. With free 200 and range 600, a move to 150 after taking the
      // thumb 50 in gives (150-50)*600/200 = 300. The product is formed in LONG_PTR width.
      const int to = static_cast<int>((at - (taken - 1)) * static_cast<LONG_PTR>(track.range) / free);
      ScrollTo(top, vertical ? POINT{v.scroll.x, to} : POINT{to, v.scroll.y});
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      SetWindowLongPtrW(bar, GWLP_USERDATA, 0);
      // Capture is released only on button-up; WM_CAPTURECHANGED means it is already gone.
      if (message == WM_LBUTTONUP && GetCapture() == bar) ReleaseCapture();
      return 0;
    default: return DefWindowProcW(bar, message, wParam, lParam);
  }
}

void RegisterBarClass() {
  static std::once_flag once;
  // Registered once per process, on the first fit; the class has only a procedure and a name.
  std::call_once(once, [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = BarProc;
    windowClass.lpszClassName = kBarClass;
    RegisterClassW(&windowClass);
  });
}

SIZE FrameSize(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  const RECT shown = ShownClientOnScreen(window);
  // The outer size less the shown client size: the frame's total width and height.
  return SIZE{Width(outer) - Width(shown), Height(outer) - Height(shown)};
}

// The frame's width and height around the dialog: its own once the window
// manager told it, else what windows of its look got, else its owner's.
SIZE FrameOf(HWND dialog, HWND owner, const RECT& client) {
  const SIZE own = FrameSize(dialog);
  // Non-zero once the window manager has framed the window.
  if (own.cx > 0 || own.cy > 0) return own;
  RECT onScreen = client;
  // Converts the rectangle's two corners in place, using RECT's left/top and right/bottom pairs as
  // POINTs.
  ClientToScreen(dialog, reinterpret_cast<POINT*>(&onScreen.left));
  ClientToScreen(dialog, reinterpret_cast<POINT*>(&onScreen.right));
  const RECT expected = ExpectedFrame(WindowLook{static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)),
                                                 static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)),
                                                 owner != nullptr, WC_DIALOG, onScreen});
  // An all-zero expected frame is taken as no estimate.
  if (expected.left || expected.top || expected.right || expected.bottom)
    return SIZE{expected.left + expected.right, expected.top + expected.bottom};
  return owner ? FrameSize(owner) : own;
}

void CentreOnOwner(HWND window) {
  const RECT shown = ShownClientOnScreen(window);
  const SIZE frame = FrameSize(window);
  // The outer size is the shown client plus the frame, centred on the GW_OWNER window; only the
  // position changes.
  const RECT placed = CentredOnOwner(SIZE{Width(shown) + frame.cx, Height(shown) + frame.cy}, GetWindow(window, GW_OWNER));
  SetWindowPos(window, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void FitDialogToWorkArea(HWND dialog, HWND owner) {
  // Windows that may be resized or maximised are fitted by the presenter;
  // one without controls (a picture) has nothing to reach.
  if (!IsWindow(dialog) || (GetWindowLongW(dialog, GWL_STYLE) & (WS_CHILD | WS_THICKFRAME | WS_MAXIMIZEBOX)) ||
      !GetWindow(dialog, GW_CHILD))
    return;
  RECT client{};
  GetClientRect(dialog, &client);
  const RECT area = GetWorkArea();
  const SIZE frame = FrameOf(dialog, owner, client);
  const SIZE room{Width(area) - frame.cx, Height(area) - frame.cy};
  // Room is the work area less the frame; a dialog whose whole client fits is left untouched.
  if (client.right <= room.cx && client.bottom <= room.cy) return;
  // Each bar takes room from the other direction.
  const int t = Thickness();
  // Say t is 17 and room is 800x600: a 700x700 client needs only a vertical bar, since 717 still
  // fits across; a 790x700 client needs both, since 790+17 exceeds 800. The second check catches a
  // bar made necessary by the other.
  bool tall = client.bottom > room.cy, wide = client.right > room.cx;
  wide = wide || (tall && client.right + t > room.cx);
  tall = tall || (wide && client.bottom + t > room.cy);
  // Content grows by the other bar's thickness so the whole client still fits beside it: a 700x700
  // client gets content 717x700, shown 717x600 and Room 700x600.
  const SIZE content{client.right + (tall ? t : 0), client.bottom + (wide ? t : 0)};
  const SIZE shown{std::min(content.cx, room.cx), std::min(content.cy, room.cy)};
  // The view starts at scroll 0,0.
  SetClientView(dialog, content, shown, POINT{});
  RegisterBarClass();
  for (bool vertical : {true, false}) {
    if (!(vertical ? tall : wide)) continue;
    HWND bar = CreateWindowExW(0, kBarClass, L"", WS_CHILD | WS_VISIBLE | (vertical ? kVertical : 0), 0, 0, 0, 0, dialog,
                               nullptr, nullptr, nullptr);
    // Put first among the dialog's children in z-order, so it lies over the controls.
    SetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // Placed from the view read back after SetClientView.
  PlaceBars(dialog, ViewOf(dialog));
  // Centred with the frame it has now: the presenter centres it again in
  // the frame the window manager gives it.
  CentreOnOwner(dialog);
}

void FitViewToFrame(HWND window) {
  const View v = ViewOf(window);
  if (!v.Scrolls()) return;
  const RECT area = GetWorkArea();
  const SIZE frame = FrameSize(window);
  // Content and scroll are kept; only the shown size is redone with the frame the window has now,
  // and nothing moves when it is unchanged.
  const SIZE shown{std::min(v.content.cx, Width(area) - frame.cx), std::min(v.content.cy, Height(area) - frame.cy)};
  if (shown.cx == v.shown.cx && shown.cy == v.shown.cy) return;
  SetClientView(window, v.content, shown, v.scroll);
  PlaceBars(window, ViewOf(window));
  CentreOnOwner(window);
}

void ScrollIntoView(HWND window) {
  const HWND top = TopOf(window);
  // A top-level window itself, or one without a top-level ancestor, has nothing to bring into
  // view.
  if (!top || top == window) return;
  const View v = ViewOf(top);
  if (!v.Scrolls()) return;
  RECT r{};
  GetWindowRect(window, &r);
  // The window's screen rectangle, turned into the top-level window's client coordinates.
  POINT corner{r.left, r.top}, far{r.right, r.bottom};
  ScreenToClient(top, &corner);
  ScreenToClient(top, &far);
  const SIZE room = v.Room();
  // Scrolls just enough for the far edge to show, then back if needed so the near edge shows; a
  // window longer than the room keeps its near edge. With scroll 0 and length 500, a span 600..650
  // gives 150; a span 100..800 gives 300, then 100.
  const auto into = [](LONG scroll, LONG low, LONG high, LONG length) {
    if (high > scroll + length) scroll = high - length;
    return std::min(scroll, low);
  };
  ScrollTo(top, POINT{into(v.scroll.x, corner.x, far.x, room.cx), into(v.scroll.y, corner.y, far.y, room.cy)});
}

bool ScrollViewByWheel(HWND window, int delta) {
  const HWND top = TopOf(window);
  // Without a top-level window the empty view does not scroll and false is returned.
  const View v = top ? ViewOf(top) : View{};
  if (!v.Scrolls()) return false;
  // Integer division drops a partial notch: delta 120 gives -48, while 60 gives 0 yet still
  // returns true. A positive delta scrolls back.
  const int step = -delta / WHEEL_DELTA * kWheelStep;
  // The vertical direction wins when both scroll.
  ScrollTo(top, v.Vertical() ? POINT{v.scroll.x, v.scroll.y + step} : POINT{v.scroll.x + step, v.scroll.y});
  return true;
}

}  // namespace vqplatform
