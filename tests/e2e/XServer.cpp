/*
 * Drives a live X server for end-to-end tests of a program that draws Win32-style windows onto X.
 * XServer holds one Xlib connection (display_) for input, window queries and EWMH requests, plus
 * outer_, a second connection to an enclosing display when one is given, from which screenshots
 * are read. Most actions end with XSync or a round trip through the window manager
 * (WindowManagerCaughtUp), so a test's next step sees their effect. Keycodes that TypeUnicode
 * remaps are kept in unicodeKeys_ until the destructor clears them. UseDesktop and the runner
 * helpers restart the test binary under a prepared Xvfb desktop, and DragAsWestonUser drives the
 * outer display directly.
 */
#include "tests/e2e/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <cairo.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "platform/display/ConnectionLoss.h"
#include "platform/display/Presenter.h"
#include "base/TextEncoding.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogUnits.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/GdiSurface.h"
#include "platform/win/Window.h"
#include "platform/win/WindowRegistry.h"
#include "tests/support/TestEnv.h"

namespace vqtest {
namespace {

// Weston's pointer left on its panel, then out of its output (the outer
// screen is a column wider). Weston keeps the last place its pointer was
// seen in (the outer screen's middle, where it came in, or the end of a
// drag) and gives the focus to whatever window appears there: Xwayland
// then moves its own pointer to weston's, under the clicks made by XTest.
// Over the panel it gives it to no window of ours, and Xwayland's pointer
// stays with XTest.
void ParkWestonPointer(Display* outer) {
  // The first motion lands on the outer screen's top-middle, 12 pixels down, where the panel is;
  // the second moves to the top-right column, which lies beyond weston's output.
  XTestFakeMotionEvent(outer, -1, DisplayWidth(outer, 0) / 2, 12, CurrentTime);
  XTestFakeMotionEvent(outer, -1, DisplayWidth(outer, 0) - 1, 0, CurrentTime);
  XSync(outer, False);
}

}  // namespace

// Copies the pixels row by row because cairo's stride may be wider than width * 4; pixels already
// hold 0x00RRGGBB values, which is the layout of CAIRO_FORMAT_RGB24. Returns false when cairo
// cannot write the PNG.
bool Screenshot::SavePng(const std::string& path) const {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y)
    std::copy_n(&pixels[size_t(y) * width], width, reinterpret_cast<uint32_t*>(data + size_t(y) * stride));
  cairo_surface_mark_dirty(s);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// Counts strongly blue pixels in the 0x00RRGGBB layout: blue (low byte) above 200, green and red
// both below 60.
size_t Screenshot::BluePixels() const {
  return size_t(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
    return (p & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && ((p >> 16) & 0xFF) < 60;
  }));
}

// Compares only the low 24 bits, ignoring any alpha or padding byte. When sizes differ it returns
// pixels.size() + other.size() + 1, which is never zero, so a size mismatch always counts as
// different, even between two empty images.
size_t Screenshot::CountDifferences(const std::vector<uint32_t>& other, int otherWidth, int otherHeight) const {
  if (otherWidth != width || otherHeight != height) return pixels.size() + other.size() + 1;
  size_t count = 0;
  for (size_t i = 0; i < pixels.size(); ++i) count += (pixels[i] & 0xFFFFFF) != (other[i] & 0xFFFFFF);
  return count;
}

// Returns the image that the program itself composed for the window, used as the expected picture.
vqplatform::WindowImage LayerImage(HWND hwnd) {
  vqplatform::WindowImage image;
  vqplatform::ComposeWindowImage(hwnd, &image);
  return image;
}

// Retries until the server's pixels inside the window's client area match the composed layer
// exactly. *differences starts at SIZE_MAX, so a caller can tell when no comparison ever ran (no X
// window, or no flush).
Screenshot ShownOnServer(XServer& server, HWND hwnd, size_t* differences) {
  Screenshot shot;
  *differences = SIZE_MAX;
  WaitFor([&] {
    if (!vqplatform::PresentedXWindow(hwnd) || !vqplatform::FlushPresenter(vqtest::kPatienceMs)) return false;
    vqplatform::WindowImage layer = LayerImage(hwnd);
    shot = server.Grab(ClientRectOnScreen(hwnd));
    *differences = shot.CountDifferences(layer);
    return *differences == 0;
  });
  return shot;
}

XServer::XServer(const std::string& displayName) {
  // XInitThreads must precede every other Xlib call in the process for the connections to be
  // usable from several threads.
  XInitThreads();
  display_ = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  // A window may go while a test looks at it: the query fails, the test
  // goes on and says what it expected.
  if (display_) vqplatform::IgnoreProtocolErrors(display_);
  // An outer display is opened only when the variable is set, is not empty, and the main display
  // opened.
  if (const char* outer = std::getenv("VQ_E2E_OUTER_DISPLAY"); outer && *outer && display_) {
    outer_ = XOpenDisplay(outer);
    if (outer_) ParkWestonPointer(outer_);
  }
  // Without an outer display, Grab and ShowsInPlace use the main connection, and ShowsInPlace's
  // weston check is skipped.
  if (!outer_) outer_ = display_;
}

XServer::~XServer() {
  if (!display_) return;
  // Gives every keycode TypeUnicode borrowed its empty mapping back, so later clients of the
  // server do not inherit the test's symbols.
  for (const auto& [ch, code] : unicodeKeys_) {
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(display_, code, 1, &none, 1);
  }
  if (outer_ != display_) XCloseDisplay(outer_);
  XCloseDisplay(display_);
  // Called after the close so errors raised while closing still go to the ignoring handler.
  vqplatform::ForgetProtocolErrors(display_);
}

// Reads from outer_'s root, so under a nested setup the picture is what the enclosing screen
// really shows. If XGetImage fails (for instance, a rectangle reaching off screen), the result has
// zero size and no pixels.
Screenshot XServer::Grab(const RECT& r) {
  Screenshot shot;
  int width = r.right - r.left, height = r.bottom - r.top;
  XImage* image = XGetImage(outer_, DefaultRootWindow(outer_), r.left, r.top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return shot;
  shot.width = width;
  shot.height = height;
  shot.pixels.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) shot.pixels[size_t(y) * width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
  XDestroyImage(image);
  return shot;
}

// Button 1 is X's primary button; button 3 is the secondary, used for RightClick.
void XServer::Click(POINT p) { ClickButton(p, 1); }

void XServer::RightClick(POINT p) { ClickButton(p, 3); }

void XServer::ClickButton(POINT p, unsigned button) {
  // A device id of -1 uses XTest's default, and the coordinates are on the default screen's root.
  XTestFakeMotionEvent(display_, -1, p.x, p.y, CurrentTime);
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
  // A window manager may hold the pointer frozen from the press until it
  // has looked at it (openbox grabs clicks on its clients to raise them);
  // a motion made meanwhile moves the pointer under the queued release and
  // the next click, which then land where the last motion went. So the
  // pointer moves on only once the manager has let the press go.
  WindowManagerCaughtUp();
}

void XServer::MovePointer(POINT p) {
  XTestFakeMotionEvent(display_, -1, p.x, p.y, CurrentTime);
  XSync(display_, False);
}

// Moves in steps equal parts of the way, using integer division. From (0,0) to (10,5) in 2 steps
// visits (5,2), then (10,5), so the last step always lands exactly on to. steps must be positive.
void XServer::Drag(POINT from, POINT to, int steps, const std::function<bool()>& arrived) {
  MovePointer(from);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XSync(display_, False);
  // A window manager takes the pointer on the press and follows each motion
  // as it comes: a burst of motions before it took it would be lost.
  WindowManagerCaughtUp();
  for (int i = 1; i <= steps; ++i) {
    MovePointer(POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    WindowManagerCaughtUp();
  }
  // It ends a move on the release: it must have followed the last motion first.
  if (arrived) WaitFor(arrived);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

// Measures whether the manager has handled everything sent before: it answers requests in order,
// so its reply to a new request means older events are done. Managers without
// _NET_REQUEST_FRAME_EXTENTS leave nothing to wait on, and true is returned at once.
bool XServer::WindowManagerCaughtUp() {
  const Window root = DefaultRootWindow(display_);
  const std::vector<std::string> supported = ReadAtoms(root, "_NET_SUPPORTED");
  if (std::find(supported.begin(), supported.end(), "_NET_REQUEST_FRAME_EXTENTS") == supported.end()) return true;
  // A window of this connection that the manager never sees mapped, asked
  // about; the answer is taken as soon as it comes (a double click waits
  // for it between its clicks).
  const Window probe = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display_, probe, PropertyChangeMask);
  const Atom extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  // Sent to the root with substructure masks, the way EWMH clients address the window manager.
  XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display_);
  const auto end = std::chrono::steady_clock::now() + kPatience;
  bool answered = false;
  // Polls the connection in 10 ms slices until the manager sets _NET_FRAME_EXTENTS on the probe or
  // kPatience runs out.
  while (!answered && std::chrono::steady_clock::now() < end) {
    XEvent e;
    while (XCheckTypedWindowEvent(display_, probe, PropertyNotify, &e)) answered |= e.xproperty.atom == extents;
    if (answered) break;
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    poll(&connection, 1, 10);
  }
  // Counts as an answer only if the property really holds the four EWMH values: left, right, top,
  // bottom.
  answered = answered && ReadProperty(probe, "_NET_FRAME_EXTENTS").items.size() == 4;
  XDestroyWindow(display_, probe);
  XSync(display_, False);
  XEvent rest;  // what came for the probe after the answer
  // Drains what is left in the queue for the destroyed probe, so stale events do not pile up
  // across many calls.
  while (XCheckWindowEvent(display_, probe, PropertyChangeMask, &rest)) {
  }
  return answered;
}

// Waits until the window manager, the presenter and the window's thread are all idle. The loop
// runs twice because the work of one party can give new work to another that had already looked
// idle; the closing flush and manager round catch what the last round caused.
bool XServer::ProgramCaughtUp(HWND window) {
  const int patience = static_cast<int>(std::chrono::milliseconds(kPatience).count());
  // The window's thread has taken all that was queued for it, and is back
  // in its loop (gone: nothing more comes of it).
  const auto threadCaughtUp = [&] {
    return WaitFor([&] {
      // PeekMessageW with PM_NOREMOVE returns nonzero while a message waits, so 0 means the
      // thread's queue is empty.
      return vqplatform::RunOnWindowThread(window, [] {
               MSG msg;
               return LRESULT(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
             }) == 0;
    });
  };
  for (int round = 0; round < 2; ++round)
    if (!WindowManagerCaughtUp() || !vqplatform::FlushPresenterSettled(patience) || !threadCaughtUp()) return false;
  return vqplatform::FlushPresenterSettled(patience) && WindowManagerCaughtUp();
}

// The grab succeeds only if no other client holds the pointer grabbed; it is released at once, so
// calling this changes nothing.
bool XServer::PointerFree() {
  const int grabbed = XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask, GrabModeAsync,
                                   GrabModeAsync, None, None, CurrentTime);
  if (grabbed == GrabSuccess) XUngrabPointer(display_, CurrentTime);
  XSync(display_, False);
  return grabbed == GrabSuccess;
}

bool XServer::PointerAt(POINT screen) {
  Window root = 0, child = 0;
  int x = -1, y = -1, wx = 0, wy = 0;
  unsigned mask = 0;
  // If the query fails, x and y stay -1 and the answer is false.
  XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask);
  return x == screen.x && y == screen.y;
}

// By X convention button 4 scrolls up and button 5 down; positive notches press 4. Every notch is
// a full ClickButton, so it waits for the window manager each time, and zero notches do nothing.
void XServer::Wheel(POINT p, int notches) {
  for (int i = 0; i < std::abs(notches); ++i) ClickButton(p, notches > 0 ? 4 : 5);
}

void XServer::PressKey(unsigned long keysym) {
  KeyCode code = XKeysymToKeycode(display_, keysym);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
}

void XServer::Type(const std::string& text) {
  // Each byte is cast through unsigned char so values 0x80 to 0xFF stay Latin-1 keysyms instead of
  // sign-extending.
  for (char c : text) PressKey(static_cast<unsigned char>(c));  // Latin-1 key symbols are the characters
}

// Types characters that may have no key, by binding each to a keycode that has no symbols. Spare
// codes are searched from the highest down and skip codes already borrowed. A character already
// bound reuses its code, and one with no spare code left is silently not typed.
void XServer::TypeUnicode(const std::wstring& text) {
  int first = 0, last = 0, perCode = 0;
  XDisplayKeycodes(display_, &first, &last);
  KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(first), last - first + 1, &perCode);
  const auto spare = [&](int code) {
    for (int i = 0; i < perCode; ++i)
      if (map[(code - first) * perCode + i] != NoSymbol) return false;
    for (const auto& [ch, taken] : unicodeKeys_)
      if (taken == code) return false;
    return true;
  };
  for (wchar_t ch : text) {
    if (unicodeKeys_.count(ch)) continue;
    for (int code = last; code >= first; --code)
      if (spare(code)) {
        // X's keysym convention for Unicode: the code point plus 0x01000000.
        KeySym sym = 0x01000000 | static_cast<KeySym>(ch);
        XChangeKeyboardMapping(display_, code, 1, &sym, 1);
        unicodeKeys_[ch] = code;
        break;
      }
  }
  XFree(map);
  // The server must have the new mapping before the fake key events that rely on it.
  XSync(display_, False);
  for (wchar_t ch : text) {
    const auto key = unicodeKeys_.find(ch);
    if (key == unicodeKeys_.end()) continue;
    XTestFakeKeyEvent(display_, static_cast<unsigned>(key->second), True, CurrentTime);
    XTestFakeKeyEvent(display_, static_cast<unsigned>(key->second), False, CurrentTime);
  }
  XSync(display_, False);
}

namespace {

// A client message about a window, with its first two values.
XEvent ClientMessageAbout(Display* display, unsigned long xwindow, const char* type, long first, long second) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xwindow;
  e.xclient.message_type = XInternAtom(display, type, False);
  // Format 32 makes data.l carry the values as longs.
  e.xclient.format = 32;
  e.xclient.data.l[0] = first;
  e.xclient.data.l[1] = second;
  return e;
}

}  // namespace

void XServer::Focus(unsigned long xwindow) {
  XSetInputFocus(display_, xwindow, RevertToParent, CurrentTime);
  XSync(display_, False);
}

void XServer::RequestClose(unsigned long xwindow) {
  XEvent e = ClientMessageAbout(display_, xwindow, "WM_PROTOCOLS",
                                static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False)), CurrentTime);
  // With an empty event mask, X delivers the event to the client that created the window, which is
  // how WM_DELETE_WINDOW reaches the program.
  XSendEvent(display_, xwindow, False, NoEventMask, &e);
  XSync(display_, False);
}

void XServer::DestroyWindow(unsigned long xwindow) {
  XDestroyWindow(display_, xwindow);
  XSync(display_, False);
}

void XServer::ClickControl(HWND dialog, int id) {
  HWND top = dialog;
  while (GetWindowLongW(top, GWL_STYLE) & WS_CHILD) top = GetParent(top);
  const RECT believed = vqtest::ClientRectOnScreen(top), shown = ClientRectOnScreen(vqplatform::PresentedXWindow(top));
  const POINT middle = MiddleOf(GetDlgItem(dialog, id));
  // Shifts the control's centre by the gap between where the program believes its client area is
  // and where X shows it. With believed.left 100, shown.left 110 and middle.x 150, the click goes
  // to x 160.
  Click(POINT{middle.x - believed.left + shown.left, middle.y - believed.top + shown.top});
}

std::vector<std::string> XServer::PropertyNames(unsigned long xwindow) {
  std::vector<std::string> names;
  int count = 0;
  // A window that has gone yields an empty list instead of a protocol error.
  XErrorsIgnored ignored(display_);
  Atom* atoms = XListProperties(display_, xwindow, &count);
  for (int i = 0; i < count; ++i) {
    char* name = XGetAtomName(display_, atoms[i]);
    names.emplace_back(name ? name : "");
    if (name) XFree(name);
  }
  if (atoms) XFree(atoms);
  return names;
}

void XServer::RequestMaximised(unsigned long xwindow, bool maximised) {
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = xwindow;
  request.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
  request.xclient.format = 32;
  request.xclient.data.l[0] = maximised ? 1 : 0;
  request.xclient.data.l[1] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  request.xclient.data.l[2] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  // Data: l[0] 1 adds the state and 0 removes it; l[1] and l[2] name both maximised states so they
  // change together.
  request.xclient.data.l[3] = 2;  // a pager's request
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XSync(display_, False);
}

void XServer::Shoot(HWND window, const std::string& name) {
  // Flushes so the last presented frame is on screen before the grab; a timed-out flush still
  // takes the picture.
  vqplatform::FlushPresenter(vqtest::kPatienceMs);
  Grab(ScreenRectOf(window)).SavePng(ScreenshotPath(name));
}

bool XServer::Shows(HWND window) {
  const unsigned long xwindow = vqplatform::PresentedXWindow(window);
  return xwindow && vqplatform::FlushPresenter(vqtest::kPatienceMs) && IsShown(xwindow);
}

bool XServer::ShowsInPlace(HWND window) {
  const unsigned long xwindow = vqplatform::PresentedXWindow(window);
  // weston maps a new window's frame at the screen's corner and moves it
  // below its panel once it has chosen a place: not in place before.
  const RECT frame = FrameRectOnScreen(xwindow);
  // With only one display there is no weston, and any frame position counts as placed.
  const bool westonPlaced = outer_ == display_ || frame.left != 0 || frame.top != 0;
  // Besides being shown, the X client area must match the rectangle the program believes it has.
  return Shows(window) && westonPlaced && SameRect(ClientRectOnScreen(xwindow), vqtest::ClientRectOnScreen(window));
}

bool XServer::IsShown(unsigned long xwindow) {
  XWindowAttributes attributes{};
  // Syncs first so requests made before are handled by the server before the state is read.
  XSync(display_, False);
  Status ok = 0;
  {
    XErrorsIgnored ignored(display_);
    ok = XGetWindowAttributes(display_, xwindow, &attributes);
  }
  // IsViewable also needs every ancestor mapped, so a client inside an unmapped frame counts as
  // not shown.
  return ok && attributes.map_state == IsViewable;
}

void XServer::DoubleClick(POINT p) {
  MovePointer(p);
  WindowManagerCaughtUp();
  // Both clicks go to the server in one batch: however late the window
  // manager reads them, their times are as far apart as the server put
  // them. xfwm4 grabs the pointer with the first press's time to count the
  // clicks, and a grab older than a later press fails: the server holds the
  // second press back half a second, for xfwm4 to take the first, well
  // within the double-click time of its runs (1000 ms, run-under-xvfb).
  const unsigned long secondPressAfterMs = WindowManagerIs("Xfwm4") ? 500 : CurrentTime;
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, secondPressAfterMs);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
  WindowManagerCaughtUp();
}

bool XServer::WindowManagerIs(const std::string& name) {
  const Property check = ReadProperty(DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK");
  // The EWMH check window named on the root carries the manager's own _NET_WM_NAME.
  return !check.items.empty() && Title(static_cast<unsigned long>(check.items[0])) == name;
}

void XServer::MinimiseAsTaskbar(unsigned long xwindow) {
  // XIconifyWindow asks the window manager through WM_CHANGE_STATE, the way a taskbar does.
  XIconifyWindow(display_, xwindow, DefaultScreen(display_));
  XSync(display_, False);
}

void XServer::ActivateAsTaskbar(unsigned long xwindow) {
  XEvent e = ClientMessageAbout(display_, xwindow, "_NET_ACTIVE_WINDOW", 2 /* from a pager or taskbar */, CurrentTime);
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(display_, False);
}

// Uses the window's own size, and translates its origin into root coordinates; borders and frames
// are left out.
RECT XServer::ClientRectOnScreen(unsigned long xwindow) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, xwindow, &attributes);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display_, xwindow, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return RECT{x, y, x + attributes.width, y + attributes.height};
}

RECT XServer::FrameExtents(unsigned long xwindow) {
  Property extents = ReadProperty(xwindow, "_NET_FRAME_EXTENTS");
  if (extents.items.size() != 4) return RECT{};
  auto v = [&](size_t i) { return static_cast<LONG>(extents.items[i]); };
  // _NET_FRAME_EXTENTS holds left, right, top, bottom, so index 2 goes to RECT's top and 1 to its
  // right. A missing or malformed property gives an empty RECT.
  return RECT{v(0), v(2), v(1), v(3)};
}

bool XServer::BoundingShaped(unsigned long xwindow) {
  Bool bounding = False, clip = False;
  int x = 0, y = 0, cx = 0, cy = 0;
  unsigned w = 0, h = 0, cw = 0, ch = 0;
  // True only when the query succeeds and the window has a bounding shape set.
  return XShapeQueryExtents(display_, xwindow, &bounding, &x, &y, &w, &h, &clip, &cx, &cy, &cw, &ch) && bounding;
}

RECT XServer::FrameRectOnScreen(unsigned long xwindow) {
  // The ancestor that is a child of the root.
  Window frame = xwindow, root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  // Climbs parents until the next one is the root; a window that is already the root's child is
  // its own frame.
  while (XQueryTree(display_, frame, &root, &parent, &children, &count)) {
    if (children) XFree(children);
    children = nullptr;
    if (parent == root || parent == 0) break;
    frame = parent;
  }
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display_, frame, &a)) return RECT{};
  // The frame's x and y are relative to the root, so they are screen coordinates; the border is
  // counted on both sides.
  return RECT{a.x, a.y, a.x + a.width + 2 * a.border_width, a.y + a.height + 2 * a.border_width};
}

std::optional<XServer::XwininfoReport> XServer::Xwininfo(unsigned long xwindow) {
  std::string report;
  // Relies on the xwininfo tool; a failing run or any missing label gives nullopt.
  if (RunShell("xwininfo -frame -id " + std::to_string(xwindow) + " 2>/dev/null", &report) != 0) return std::nullopt;
  auto after = [&](const char* label) -> const char* {
    size_t at = report.find(label);
    // Points just past the first occurrence of the label; atoi then skips the spaces and reads the
    // number.
    return at == std::string::npos ? nullptr : report.c_str() + at + strlen(label);
  };
  const char *x = after("Absolute upper-left X:"), *y = after("Absolute upper-left Y:"),
             *inFrameX = after("Relative upper-left X:"), *inFrameY = after("Relative upper-left Y:"),
             *width = after("Width:"), *height = after("Height:");
  if (!x || !y || !inFrameX || !inFrameY || !width || !height) return std::nullopt;
  XwininfoReport told;
  const int left = atoi(x), top = atoi(y);
  // Relative: the client window's place in its parent, the frame.
  told.frameCorner = POINT{left - atoi(inFrameX), top - atoi(inFrameY)};
  told.client = RECT{left, top, left + atoi(width), top + atoi(height)};
  return told;
}

std::vector<unsigned long> XServer::ManagedWindows() {
  std::vector<unsigned long> windows;
  // _NET_CLIENT_LIST lists the windows the manager manages; without the property the list is
  // empty.
  for (long item : ReadProperty(DefaultRootWindow(display_), "_NET_CLIENT_LIST").items)
    windows.push_back(static_cast<unsigned long>(item));
  return windows;
}

unsigned long XServer::ShownManagedWindow(const std::string& titleStart) {
  XErrorsIgnored ignored(display_);
  for (unsigned long window : ManagedWindows())
    if (Title(window).rfind(titleStart, 0) == 0 && IsShown(window)) return window;
  return 0;
}

std::string XServer::Title(unsigned long xwindow) { return ReadProperty(xwindow, "_NET_WM_NAME").bytes; }

// Walks viewable windows in stacking order, lowest first, descending at most depth levels. Named
// windows are recorded with their root-relative rectangle; nameless frames with children are
// descended into while depth remains.
void XServer::CollectShown(unsigned long parent, int depth, std::vector<ShownX>* shown) {
  Window root = 0, above = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, parent, &root, &above, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable) continue;
    const Property name = ReadProperty(children[i], "_NET_WM_NAME");
    Window inner = 0, *innerChildren = nullptr;
    unsigned innerCount = 0;
    XQueryTree(display_, children[i], &inner, &inner, &innerChildren, &innerCount);
    if (innerChildren) XFree(innerChildren);
    // A window manager's frame holds the named window beside nameless parts
    // of its own; a nameless top-level window (a popup menu) holds nothing.
    if (name.type.empty() && depth > 0 && innerCount > 0) {
      CollectShown(children[i], depth - 1, shown);
    } else if (!name.type.empty() || parent == root) {
      int x = 0, y = 0;
      XTranslateCoordinates(display_, children[i], root, 0, 0, &x, &y, &inner);
      shown->push_back(ShownX{children[i], RECT{x, y, x + a.width, y + a.height}, name.bytes});
    }
  }
  if (children) XFree(children);
}

std::vector<ShownX> XServer::ShownWindows() {
  std::vector<ShownX> shown;
  // Depth 2 reaches a client inside a frame nested up to two levels below the root.
  CollectShown(DefaultRootWindow(display_), 2, &shown);
  return shown;
}

std::optional<ShownX> XServer::FindShown(const std::function<bool(const ShownX&)>& wanted) {
  // Returns the first match in stacking order, which is the lowest window that matches.
  for (ShownX& shown : ShownWindows())
    if (wanted(shown)) return shown;
  return std::nullopt;
}

std::optional<ShownX> XServer::ShownTitled(const std::string& title) {
  return FindShown([&](const ShownX& shown) { return shown.title == title; });
}

unsigned long XServer::FocusedWindow() {
  Window focus = None;
  int revert = 0;
  // The result may be None (0) or PointerRoot (1) rather than a real window.
  XGetInputFocus(display_, &focus, &revert);
  return focus;
}

namespace {

std::string AtomName(Display* display, Atom atom) {
  char* name = XGetAtomName(display, atom);
  std::string result = name ? name : "";
  if (name) XFree(name);
  return result;
}

}  // namespace

XServer::Property XServer::ReadProperty(unsigned long xwindow, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Property property;
  // long_length counts 32-bit units, so at most 4 MiB is read. Properties of other formats (16)
  // keep their type but fill neither bytes nor items.
  if (XGetWindowProperty(display_, xwindow, XInternAtom(display_, name, False), 0, 1 << 20, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      type != None) {
    property.type = AtomName(display_, type);
    if (format == 8) property.bytes.assign(reinterpret_cast<char*>(data), count);
    // Xlib hands format-32 data back as an array of long, even where long is 64 bits.
    if (format == 32) property.items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  }
  if (data) XFree(data);
  return property;
}

std::vector<std::string> XServer::ReadAtoms(unsigned long xwindow, const char* name) {
  std::vector<std::string> names;
  // Reads the property's 32-bit items as atoms and names each one.
  for (long atom : ReadProperty(xwindow, name).items) names.push_back(AtomName(display_, static_cast<Atom>(atom)));
  return names;
}

bool XServer::WaitForWindowManager() {
  // An EWMH window manager announces itself by setting _NET_SUPPORTING_WM_CHECK on the root.
  return WaitFor([&] { return !ReadProperty(DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK").items.empty(); });
}

KnownMessageBox::KnownMessageBox(const std::wstring& text, UINT type)
    : KnownMessageBox(text, vqplatform::DefaultMessageBoxCaption(), type) {}

// The template is built from the same text, caption and type the program uses, so its control
// positions match the box shown on screen.
KnownMessageBox::KnownMessageBox(const std::wstring& text, const std::wstring& caption, UINT type)
    : text_(text), template_(vqplatform::MessageBoxTemplate(text, caption, type)), caption_(vq::WideToUtf8(caption)) {}

std::optional<ShownX> KnownMessageBox::Find(XServer& server) const {
  const std::string text = vq::WideToUtf8(text_);
  std::optional<ShownX> found;
  for (ShownX& shown : server.ShownWindows())
    if (shown.title == caption_ && server.ReadProperty(shown.window, "_VQ_MESSAGE_TEXT").bytes == text) found = shown;
  return found;
}

bool KnownMessageBox::Press(XServer& server, int id) const {
  const std::optional<ShownX> box = Find(server);
  // The control's centre comes from the template, placed at the box's rectangle on screen; false
  // means no such box is shown.
  if (box) server.Click(ControlCentre(template_, box->place, id));
  return box.has_value();
}

RECT XServer::WorkArea() {
  // _NET_WORKAREA holds x, y, width, height per desktop; only the first desktop's four values are
  // used.
  std::vector<long> area = ReadProperty(DefaultRootWindow(display_), "_NET_WORKAREA").items;
  if (area.size() < 4) return RECT{};
  return RECT{LONG(area[0]), LONG(area[1]), LONG(area[0] + area[2]), LONG(area[1] + area[3])};
}

unsigned long XServer::AddPanel(Side side, int thickness) {
  const int screen = DefaultScreen(display_);
  const LONG width = DisplayWidth(display_, screen), height = DisplayHeight(display_, screen);
  const bool vertical = side == Side::kLeft || side == Side::kRight;
  const auto edge = static_cast<size_t>(side);
  // The strip, and how far it reaches along its edge (all of it).
  long strut[12] = {};
  strut[edge] = thickness;
  strut[5 + 2 * edge] = (vertical ? height : width) - 1;
  RECT strip{0, 0, width, height};
  if (side == Side::kLeft) strip.right = thickness;
  if (side == Side::kRight) strip.left = width - thickness;
  if (side == Side::kTop) strip.bottom = thickness;
  if (side == Side::kBottom) strip.top = height - thickness;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = 0x30343C;
  const Window panel = XCreateWindow(display_, DefaultRootWindow(display_), strip.left, strip.top,
                                     unsigned(strip.right - strip.left), unsigned(strip.bottom - strip.top), 0,
                                     CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
  XStoreName(display_, panel, "panel");
  XSizeHints* hints = XAllocSizeHints();
  // USPosition and USSize tell the manager to keep the strip where it was created.
  hints->flags = USPosition | USSize;
  XSetWMNormalHints(display_, panel, hints);
  XFree(hints);
  Atom dock = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display_, panel, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&dock), 1);
  // The old _NET_WM_STRUT takes the first four values, for managers that read only that.
  XChangeProperty(display_, panel, XInternAtom(display_, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(strut), 4);
  XChangeProperty(display_, panel, XInternAtom(display_, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
  XMapWindow(display_, panel);
  XSync(display_, False);
  // The reservation counts once the work area no longer overlaps the strip; an empty or missing
  // work area does not count.
  const auto reserved = [&] {
    const RECT area = WorkArea();
    if (area.right <= area.left) return false;
    switch (side) {
      case Side::kLeft: return area.left >= strip.right;
      case Side::kRight: return area.right <= strip.left;
      case Side::kTop: return area.top >= strip.bottom;
      case Side::kBottom: return area.bottom <= strip.top;
    }
    return false;
  };
  // Returns 0 when the panel is not shown with its space reserved within the wait.
  return WaitFor([&] { return IsShown(panel) && reserved(); }) ? panel : 0;
}

// Files go to the folder in VQ_E2E_SCREENSHOTS when it is set and not empty, otherwise to the
// test's temporary folder.
std::string ScreenshotPath(const std::string& name) {
  const char* folder = std::getenv("VQ_E2E_SCREENSHOTS");
  if (folder && *folder) return std::string(folder) + "/" + name;
  return TempPath(name).string();
}

namespace {

std::string ScreenOf(const Desktop& desktop) {
  // A screen of 1024 by 768 gives "1024x768", the form passed to the runner and compared in
  // UseDesktop.
  return std::to_string(desktop.width) + "x" + std::to_string(desktop.height);
}

// Starts the test program again under the runner, with the same arguments.
[[noreturn]] void RunAgainUnderRunner(const Desktop& desktop) {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  // cmdline holds the arguments separated by NUL bytes; the first is replaced below by the real
  // executable path.
  for (std::string arg; std::getline(cmdline, arg, '\0');) args.push_back(arg);
  char self[4096] = {};
  // readlink does not add a terminating NUL, so the length n is used explicitly.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) std::abort();
  std::vector<std::string> command{VQ_E2E_RUNNER};
  if (!desktop.windowManager.empty()) command.push_back("--window-manager=" + desktop.windowManager);
  command.push_back("--screen=" + ScreenOf(desktop));
  command.push_back(VQ_E2E_SCREENSHOT_DIR);
  command.push_back(std::string(self, static_cast<size_t>(n)));
  command.insert(command.end(), args.begin() + 1, args.end());
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(TempDir(), ignored);  // the run under the runner makes its own
  // execv returns only when it fails, leaving this process in place.
  execv(VQ_E2E_RUNNER, argv.data());
  std::abort();  // the runner could not be started
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

// Returns an empty string when the test may run on this desktop, otherwise the reason to skip.
// Outside the runner it never returns, because the process is replaced. "0" stands for no window
// manager in VQ_E2E_WINDOW_MANAGER, and an empty VQ_E2E_SCREEN accepts any screen.
std::string UseDesktop(const Desktop& desktop) {
  if (!std::getenv("VQ_E2E_UNDER_XVFB")) RunAgainUnderRunner(desktop);
  unsetenv("VQ_HEADLESS");
  const std::string manager = Environment("VQ_E2E_WINDOW_MANAGER"), screen = Environment("VQ_E2E_SCREEN");
  const std::string wanted = desktop.windowManager.empty() ? "0" : desktop.windowManager;
  if (manager == "absent") return "the window manager " + desktop.windowManager + " is not installed";
  if (manager != wanted || (!screen.empty() && screen != ScreenOf(desktop)))
    return "runs only on its own desktop (" + wanted + ", " + ScreenOf(desktop) + "): run it alone";
  return {};
}

bool UseXvfbDisplay(bool withWindowManager) {
  return UseDesktop(Desktop{withWindowManager ? "openbox" : ""}).empty();
}

std::string UseXvfbDisplayWithWindowManager() { return UseDesktop(Desktop{"openbox"}); }

// Drives the drag on the outer display, as a user of the enclosing weston would, and falls back to
// a plain Drag when there is none.
void DragAsWestonUser(XServer& server, POINT from, POINT to, int steps, const std::function<bool()>& arrived,
                      POINT rest) {
  const std::string outerName = Environment("VQ_E2E_OUTER_DISPLAY");
  Display* outer = outerName.empty() ? nullptr : XOpenDisplay(outerName.c_str());
  if (!outer) {
    server.Drag(from, to, steps, arrived);
    return;
  }
  const auto move = [&](POINT p) {
    XTestFakeMotionEvent(outer, -1, p.x, p.y, CurrentTime);
    XSync(outer, False);
  };
  // Pressed once weston has brought its pointer into the window, with no
  // grab of the program's in the way: a press before starts no move.
  WaitFor([&] { return server.PointerFree(); });
  move(from);
  WaitFor([&] { return server.PointerAt(from); });
  server.WindowManagerCaughtUp();
  XTestFakeButtonEvent(outer, 1, True, CurrentTime);
  XSync(outer, False);
  server.WindowManagerCaughtUp();
  for (int i = 1; i <= steps; ++i) {
    move(POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    server.WindowManagerCaughtUp();
  }
  // A move weston began after the last motion waits for another.
  int nudge = 0;
  WaitFor([&] {
    if (arrived()) return true;
    // Alternates one pixel right and left, then back onto to, so weston sees fresh motion every
    // try without the end point moving.
    move(POINT{to.x + (++nudge % 2 ? 1 : -1), to.y});
    move(to);
    return false;
  });
  XTestFakeButtonEvent(outer, 1, False, CurrentTime);
  XSync(outer, False);
  // Parks weston's pointer off our windows before closing, so a later window of ours is not given
  // its focus.
  ParkWestonPointer(outer);
  XCloseDisplay(outer);
  server.WindowManagerCaughtUp();
  // Leaves the inner pointer at rest, away from where the drag ended.
  server.MovePointer(rest);
}

}  // namespace vqtest
