/*
 * Connects window device contexts and bitmaps to pixel surfaces supplied by a replaceable
 * SurfaceProvider, and turns those surfaces into PNG files or plain pixel arrays. The provider is
 * held in an atomic pointer; while it is null, ActiveProvider falls back to WindowSurfaces().
 * Closing a window DC reports its dirty rectangle to the provider before the DC's state is reset.
 * ComposeWindow copies a window's visible bitmap area into a new image and then pastes each
 * foreign child's area at its offset; both PNG saving and ComposeWindowImage build on it.
 */
#include "platform/win/GdiSurface.h"

#include <atomic>

#include "platform/win/GdiDcInternal.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSurfaces.h"

namespace vqplatform::gdi {

HDC NewWindowDc(HWND window, const WindowSurface& surface, HRGN clip);

namespace {

// Swapped by SetSurfaceProvider; null selects the default provider.
std::atomic<SurfaceProvider*> g_provider{nullptr};
// The reported screen size stays at these values until SetScreenSize is given positive ones.
std::atomic<int> g_screenWidth{1920};
std::atomic<int> g_screenHeight{1080};

}  // namespace

SurfaceProvider& ActiveProvider() {
  SurfaceProvider* provider = g_provider.load();
  return provider ? *provider : WindowSurfaces();
}

// The drawn area is reported first, and only for window DCs that drew something; then selected
// objects, the drawing state and the saved states are cleared before the handle is unregistered.
void CloseDc(HDC handle, const std::shared_ptr<DcObject>& dc) {
  if (dc->kind == DcObject::Kind::Window && !RectIsEmpty(dc->dirty)) ActiveProvider().SurfaceDrawn(dc->window, dc->dirty);
  dc->Unselect();
  dc->state = DcState();
  dc->saved.clear();
  UnregisterObject(handle);
}

}  // namespace vqplatform::gdi

namespace vqplatform {

using namespace gdi;

// Returns the provider that was active, so a caller can put it back; passing null restores the
// default.
SurfaceProvider* SetSurfaceProvider(SurfaceProvider* provider) { return g_provider.exchange(provider); }

HDC CreateWindowSurfaceDC(HWND window, bool client, HRGN clip) {
  WindowSurface surface;
  // A null window or a window the provider has no surface for yields no DC.
  if (!window || !ActiveProvider().SurfaceFor(window, client, &surface)) return nullptr;
  return NewWindowDc(window, surface, clip);
}

HBITMAP CreateSurfaceBitmap(int width, int height) {
  auto bitmap = BitmapObject::Create(width, height, PixelFormat(32, {}), true, false);
  if (!bitmap) return nullptr;
  // The size_t cast keeps width * height from overflowing int; mark_dirty tells cairo the pixels
  // were written behind its back.
  std::fill_n(reinterpret_cast<uint32_t*>(bitmap->Bits()), size_t(width) * height, 0x00FFFFFFu);
  cairo_surface_mark_dirty(bitmap->View());
  return MakeHandle<HBITMAP>(bitmap);
}

namespace {

// Copies the visible part of a surface area into `out` at `at`.
void CopyArea(BitmapObject& bitmap, const RECT& area, cairo_surface_t* out, POINT at) {
  // Example: area {-10,-10,50,50} on a 40x30 bitmap gives r = {0,0,40,30}; the clip starts at
  // at+10 and the source is placed at at+10, so bitmap pixel (0,0) lands at at+(10,10).
  RECT r = IntersectRects(area, RECT{0, 0, bitmap.Width(), bitmap.Height()});
  if (RectIsEmpty(r)) return;
  bitmap.Load(r);
  // Pending drawing on the view is finished before it is read as a source.
  cairo_surface_flush(bitmap.View());
  cairo_t* cr = cairo_create(out);
  // SOURCE replaces the destination pixels instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, at.x + (r.left - area.left), at.y + (r.top - area.top), r.right - r.left, r.bottom - r.top);
  cairo_clip(cr);
  cairo_set_source_surface(cr, bitmap.View(), at.x - area.left, at.y - area.top);
  cairo_paint(cr);
  cairo_destroy(cr);
}

bool WritePng(cairo_surface_t* image, const std::string& path) {
  return cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool SaveBitmapAsPng(HBITMAP handle, const std::string& path) {
  auto bitmap = BitmapFromHandle(handle);
  if (!bitmap) return false;
  // RGB24 output drops alpha; false comes back for an unknown handle or a failed write.
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bitmap->Width(), bitmap->Height());
  CopyArea(*bitmap, RECT{0, 0, bitmap->Width(), bitmap->Height()}, out, POINT{0, 0});
  bool ok = WritePng(out, path);
  cairo_surface_destroy(out);
  return ok;
}

namespace {

// The window's surface area with its foreign children, as a new RGB24
// surface; null when there is nothing to show.
cairo_surface_t* ComposeWindow(HWND window) {
  SurfaceProvider& provider = ActiveProvider();
  WindowSurface surface;
  if (!window || !provider.SurfaceFor(window, false, &surface)) return nullptr;
  auto bitmap = BitmapFromHandle(surface.bitmap);
  RECT visible = NormalizeRect(surface.visible);
  if (!bitmap || RectIsEmpty(visible)) return nullptr;
  // A window showing part of its client area shows it from there.
  const POINT from = ClientScroll(window);
  // Example: visible {0,0,300,200} scrolled by (0,50) gives a 300x150 image filled from bitmap
  // rows 50..200, shifted by the surface origin.
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, visible.right - from.x, visible.bottom - from.y);
  CopyArea(*bitmap, OffsetRectBy(RECT{from.x, from.y, visible.right, visible.bottom}, surface.origin), out, POINT{0, 0});
  for (HWND child : provider.ForeignChildren(window)) {
    WindowSurface s;
    // Children without a surface or bitmap are skipped instead of failing the whole image.
    if (!provider.SurfaceFor(child, false, &s)) continue;
    auto childBitmap = BitmapFromHandle(s.bitmap);
    if (!childBitmap) continue;
    RECT v = NormalizeRect(s.visible);
    // Example: parent at screen (100,100), child at (120,150) with v.left = v.top = 0 and scroll
    // (0,50) gives at = (20,0).
    POINT at{s.screen.x - surface.screen.x + v.left - from.x, s.screen.y - surface.screen.y + v.top - from.y};
    CopyArea(*childBitmap, OffsetRectBy(v, s.origin), out, at);
  }
  cairo_surface_flush(out);
  return out;
}

}  // namespace

bool SaveWindowAsPng(HWND window, const std::string& path) {
  cairo_surface_t* out = ComposeWindow(window);
  if (!out) return false;
  bool ok = WritePng(out, path);
  cairo_surface_destroy(out);
  return ok;
}

bool ComposeWindowImage(HWND window, WindowImage* image) {
  cairo_surface_t* out = ComposeWindow(window);
  if (!out) return false;
  int width = cairo_image_surface_get_width(out), height = cairo_image_surface_get_height(out);
  int stride = cairo_image_surface_get_stride(out);
  const unsigned char* data = cairo_image_surface_get_data(out);
  image->width = width;
  image->height = height;
  image->pixels.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    // Rows are read through the stride, which may be wider than width * 4; the mask clears the
    // unused top byte of each RGB24 pixel.
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < width; ++x) image->pixels[size_t(y) * width + x] = row[x] & 0x00FFFFFFu;
  }
  cairo_surface_destroy(out);
  return true;
}

void SetScreenSize(int width, int height) {
  // Non-positive sizes are ignored, keeping the last valid size.
  if (width <= 0 || height <= 0) return;
  g_screenWidth = width;
  g_screenHeight = height;
}

SIZE GetScreenSize() { return SIZE{g_screenWidth.load(), g_screenHeight.load()}; }

}  // namespace vqplatform
