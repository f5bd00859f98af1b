/*
 * Gives each surface owner one shared bitmap to draw into. A surface owner is a window that either
 * lacks WS_CHILD or whose parent runs on another thread. The bitmap is kept as window data and
 * resized to the owner's shown client area each time it is asked for. SurfaceFor maps any window
 * onto its owner's bitmap: its offset inside that bitmap, the part left visible after clipping by
 * each ancestor, its shape region, and the rectangles that clip-children and clip-siblings styles
 * keep it from painting. SetWindowRgn and GetWindowRgn store that shape as separate window data,
 * which owns the region handle.
 */
#include "platform/win/WindowSurfaces.h"

#include <algorithm>
#include <mutex>

#include "platform/win/GdiBlit.h"
#include "platform/win/GdiDc.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/GdiRegion.h"
#include "platform/win/RectFunctions.h"
#include "platform/win/Window.h"
#include "platform/win/Singletons.h"

namespace vqplatform {
namespace {

constexpr const char* kSurfaceKey = "vq.gdi.surface";
constexpr const char* kShapeKey = "vq.gdi.shape";

// A window's region, kept as window data and deleted with it.
struct ShapeAttachment {
  // Deleting here means a region handed to SetWindowRgn belongs to this attachment from then on,
  // and the caller must not delete it as well.
  ~ShapeAttachment() { DeleteObject(region); }
  HRGN region = nullptr;
};

HRGN ShapeOf(HWND window) {
  // Null when no shape was ever set, and also after SetWindowRgn with a null region, because that
  // stores an empty pointer under the key.
  auto shape = std::static_pointer_cast<ShapeAttachment>(GetWindowAttachment(window, kShapeKey));
  return shape ? shape->region : nullptr;
}

// A surface owner's bitmap, kept as window data.
struct SurfaceAttachment {
  ~SurfaceAttachment() {
    if (bitmap) DeleteObject(bitmap);
  }
  // Guards the bitmap and its size, so concurrent OwnedSurface calls for one owner resize the
  // bitmap one at a time.
  std::mutex mutex;
  HBITMAP bitmap = nullptr;
  int width = 0;
  int height = 0;
};

// The WS_CHILD test decides where both the owner search and the visible-area walk stop climbing.
bool IsChildStyle(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0; }

POINT ScreenOriginOf(HWND window) {
  POINT p{0, 0};
  ClientToScreen(window, &p);
  return p;
}

// A window's rectangle relative to the point `origin` of the screen.
RECT RectFrom(HWND window, POINT origin) {
  RECT r;
  GetWindowRect(window, &r);
  // Example: origin (100, 50) and window rectangle (130, 60, 230, 160) give (30, 10, 130, 110).
  OffsetRect(&r, -origin.x, -origin.y);
  return r;
}

// What a window's drawing leaves alone, relative to its own origin: its
// visible children when it has WS_CLIPCHILDREN, and the visible siblings
// above it (or above an ancestor within the surface) that have
// WS_CLIPSIBLINGS on the way.
std::vector<RECT> ClippedOut(HWND window, HWND owner) {
  std::vector<RECT> out;
  POINT origin = ScreenOriginOf(window);
  // Only direct children are collected; grandchildren are not walked.
  if (GetWindowLongW(window, GWL_STYLE) & WS_CLIPCHILDREN)
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (IsWindowVisible(c)) out.push_back(RectFrom(c, origin));
  // The walk stops before the owner, so the owner's own siblings never clip anything. GW_HWNDPREV
  // walks towards the top of the z order, so only siblings drawn above each ancestor are excluded.
  for (HWND a = window; a && a != owner; a = GetParent(a)) {
    if (!(GetWindowLongW(a, GWL_STYLE) & WS_CLIPSIBLINGS)) continue;
    for (HWND s = GetWindow(a, GW_HWNDPREV); s; s = GetWindow(s, GW_HWNDPREV))
      if (IsWindowVisible(s)) out.push_back(RectFrom(s, origin));
  }
  return out;
}

// Resizes a surface to the window, keeping what fits of its pixels.
void FitSurface(SurfaceAttachment& s, int width, int height) {
  // Clamped so a hidden or zero-sized owner still gets a bitmap; 0 x 0 becomes 1 x 1.
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (s.bitmap && s.width == width && s.height == height) return;
  HBITMAP fresh = CreateSurfaceBitmap(width, height);
  // When allocation fails, the old bitmap and its recorded size stay in use.
  if (!fresh) return;
  if (s.bitmap) {
    HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = SelectObject(from, s.bitmap), oldTo = SelectObject(to, fresh);
    // Only the top-left overlap is copied. Going from 300 x 200 to 200 x 400 copies 200 x 200, and
    // the rest stays as CreateSurfaceBitmap made it.
    BitBlt(to, 0, 0, std::min(width, s.width), std::min(height, s.height), from, 0, 0, SRCCOPY);
    // The original objects are selected back before the DCs go, because GDI will not delete a
    // bitmap while it is still selected into a DC.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(s.bitmap);
  }
  s.bitmap = fresh;
  s.width = width;
  s.height = height;
}

class WindowSurfaceProvider : public SurfaceProvider {
 public:
  // Returns false for a dead window or when its owner yields no bitmap. The unnamed flag is not
  // read.
  bool SurfaceFor(HWND window, bool, WindowSurface* out) override {
    if (!IsWindow(window)) return false;
    HWND owner = SurfaceOwner(window);
    HBITMAP bitmap = OwnedSurface(owner);
    if (!bitmap) return false;
    RECT own;
    GetClientRect(window, &own);  // windows have no frame: client = window
    const RECT ownerShown = ShownClientOnScreen(owner);
    POINT screen = ScreenOriginOf(window);
    out->bitmap = bitmap;
    out->screen = screen;
    // Example: a window at screen (150, 120) whose owner is shown from (100, 100) draws at (50,
    // 20) in the bitmap.
    out->origin = POINT{screen.x - ownerShown.left, screen.y - ownerShown.top};
    // Clipped to the shown part of its own and every ancestor's client area
    // up to the surface owner.
    RECT visible = own;
    // Each ancestor's shown client area, moved into the window's own coordinates, narrows the
    // rectangle. The loop stops at the owner, at a non-child, or at a window with no parent, after
    // that window's own area has been applied.
    for (HWND a = window;; a = GetParent(a)) {
      const RECT shown = ShownClientOnScreen(a);
      visible = RECT{std::max(visible.left, shown.left - screen.x), std::max(visible.top, shown.top - screen.y),
                     std::min(visible.right, shown.right - screen.x), std::min(visible.bottom, shown.bottom - screen.y)};
      if (a == owner || !IsChildStyle(a) || !GetParent(a)) break;
    }
    // An empty intersection collapses to zero size instead of going negative: left 40 with right
    // 10 becomes right 40.
    if (visible.right < visible.left) visible.right = visible.left;
    if (visible.bottom < visible.top) visible.bottom = visible.top;
    out->visible = visible;
    out->shape = ShapeOf(window);
    out->excluded = ClippedOut(window, owner);
    return true;
  }

  std::vector<HWND> ForeignChildren(HWND window) override {
    std::vector<HWND> found;
    Collect(window, &found);
    return found;
  }

 private:
  // Hidden windows are skipped together with their whole subtrees. The recursion does continue
  // inside foreign children, so nested ones are found too.
  void Collect(HWND window, std::vector<HWND>* found) {
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (!IsWindowVisible(c)) continue;
      if (SurfaceOwner(c) == c) found->push_back(c);
      Collect(c, found);
    }
  }
};

}  // namespace

// Climbs while the window is WS_CHILD and its parent exists on the same thread. A child whose
// parent belongs to another thread owns its own surface.
HWND SurfaceOwner(HWND window) {
  HWND owner = window;
  while (IsChildStyle(owner)) {
    HWND parent = GetParent(owner);
    if (!parent || GetWindowThreadProcessId(parent, nullptr) != GetWindowThreadProcessId(owner, nullptr)) break;
    owner = parent;
  }
  return owner;
}

HBITMAP OwnedSurface(HWND owner) {
  // Only owners get a surface; asking with a child returns null. The attachment is created on
  // first use.
  if (!IsWindow(owner) || SurfaceOwner(owner) != owner) return nullptr;
  auto attachment = std::static_pointer_cast<SurfaceAttachment>(GetWindowAttachment(owner, kSurfaceKey));
  if (!attachment) {
    attachment = std::make_shared<SurfaceAttachment>();
    SetWindowAttachment(owner, kSurfaceKey, attachment);
  }
  // The size is read on every call, so the bitmap follows the owner as it is resized.
  const RECT r = ShownClientOnScreen(owner);
  std::lock_guard<std::mutex> lock(attachment->mutex);
  FitSurface(*attachment, r.right - r.left, r.bottom - r.top);
  return attachment->bitmap;
}

}  // namespace vqplatform

// Replaces the stored shape, and a null region clears it. Returns 0 only for a window that is not
// valid.
int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
  if (!IsWindow(window)) return 0;
  std::shared_ptr<vqplatform::ShapeAttachment> shape;
  if (region) {
    shape = std::make_shared<vqplatform::ShapeAttachment>();
    shape->region = region;
  }
  vqplatform::SetWindowAttachment(window, vqplatform::kShapeKey, shape);
  if (redraw) InvalidateRect(window, nullptr, TRUE);
  return 1;
}

int GetWindowRgn(HWND window, HRGN region) {
  HRGN shape = IsWindow(window) ? vqplatform::ShapeOf(window) : nullptr;
  // ERROR when there is no shape or no target region; otherwise the region type that CombineRgn
  // returns for the copy.
  if (!shape || !region) return ERROR;
  return CombineRgn(region, shape, nullptr, RGN_COPY);
}

namespace vqplatform {

SurfaceProvider& WindowSurfaces() {
  // A function-local static, so the provider is made once, and C++11 makes that first
  // initialisation thread-safe.
  static WindowSurfaceProvider* provider = MakeSingleton<WindowSurfaceProvider>();
  return *provider;
}

}  // namespace vqplatform
