/*
 * Paints an owner-drawn push, check or radio button with four looks, one each for normal, pressed,
 * hover and disabled, each with its own picture, transparent key colours, caption, font, colours,
 * edge style and regions. PreSubclassWindow reads the style and fills every state with defaults,
 * and the Set* calls then override them per state. UpdateLayout must run after the setters: it
 * derives edge colours, lays out pictures, builds regions and only then lets Redraw invalidate.
 * DrawItem picks a state, composes backdrop, background or rounded frame, picture, caption, border
 * and focus in a memory DC and copies the result to the screen. States share pictures and regions
 * through the pictureFrom, pictureRegionFrom and windowRegionFrom indexes, and WindowProc keeps
 * the check state itself and tracks hover, capture and presses that started outside the button.
 */
#include "ui/FxButton.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/win/GdiBlit.h"
#include "platform/win/GdiDc.h"
#include "platform/win/GdiDraw.h"
#include "platform/win/GdiFrames.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/GdiRegion.h"
#include "platform/win/GdiText.h"
#include "platform/win/InputFocus.h"
#include "platform/win/MousePointer.h"
#include "platform/win/BitmapResources.h"
#include "platform/win/SysColors.h"
#include "platform/win/WindowSurfaces.h"

#ifndef BS_PUSHLIKE
#define BS_PUSHLIKE 0x00001000L
#endif

namespace {

// The only alignment values AlignImageRect acts on; any other value leaves the picture rect where
// it is. In each, the low two bits pick the horizontal placement and bits 4 and 8 pick the
// vertical one.
constexpr UINT kAlignCodes[] = {0x20, 0x21, 0x22, 0x24, 0x25, 0x26, 0x28, 0x29, 0x2A};

// The system button face colour: the default background and key of every state, and the value the
// colour setter reads as "not given".
COLORREF Face() { return GetSysColor(COLOR_BTNFACE); }

// Deletes the region and nulls the handle, so a second call or ReleaseAll cannot delete it twice.
void DeleteRegion(HRGN& region) {
  if (region) DeleteObject(region);
  region = nullptr;
}

// A 24-bit top-down DIB section and its pixels.
HBITMAP CreatePixelBitmap(int width, int height, BYTE** bits) {
  void* raw = nullptr;
  // The null DC is passed as given; the pixels live in the DIB section and are freed with the
  // bitmap by DeleteObject.
  HBITMAP bitmap = vqplatform::CreateTopDownDib24(nullptr, width, height, &raw);
  *bits = static_cast<BYTE*>(raw);
  return bitmap;
}

// One ring of the rounded frame: the left and top edges with the top-left
// corner in the light colour, the rest in the dark colour.
void DrawRing(HDC dc, const RECT& rect, SIZE corner, COLORREF light, COLORREF dark, int lightWidth, int darkWidth) {
  // Right and bottom are pulled in by one because a RECT's right and bottom lie outside it; hx and
  // hy are half the corner ellipse, the point where each straight edge meets its arc.
  const int l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
  const int cx = corner.cx, cy = corner.cy, hx = cx / 2, hy = cy / 2;
  HPEN lightPen = CreatePen(PS_SOLID, lightWidth, light);
  HPEN darkPen = CreatePen(PS_SOLID, darkWidth, dark);
  // The light pen draws the left edge, the top-left arc and the top edge; the dark pen draws the
  // other three arcs and the right and bottom edges, so the ring reads as lit from the top left.
  HGDIOBJ old = SelectObject(dc, lightPen);
  MoveToEx(dc, l, b - hy, nullptr);
  LineTo(dc, l, t + hy);
  Arc(dc, l, t, l + cx, t + cy, l + hx, t, l, t + hy);
  MoveToEx(dc, l + hx, t, nullptr);
  LineTo(dc, r - hx, t);
  SelectObject(dc, darkPen);
  Arc(dc, r - cx, t, r, t + cy, r, t + hy, r - hx, t);
  MoveToEx(dc, r, t + hy, nullptr);
  LineTo(dc, r, b - hy);
  Arc(dc, r - cx, b - cy, r, b, r - hx, b, r, b - hy);
  MoveToEx(dc, r - hx, b, nullptr);
  LineTo(dc, l + hx, b);
  Arc(dc, l, b - cy, l + cx, b, l, b - hy, l + hx, b);
  SelectObject(dc, old);
  DeleteObject(lightPen);
  DeleteObject(darkPen);
}

}  // namespace

CFxButton::CFxButton() = default;

// The tooltip window is destroyed before the GDI handles are released.
CFxButton::~CFxButton() {
  if (m_tooltip.GetSafeHwnd()) m_tooltip.DestroyWindow();
  ReleaseAll();
}

// A bitmap cannot be deleted while it is selected into a DC, so each picture DC goes before its
// bitmap. Every handle is nulled, so a later release or rebuild does not touch it again.
void CFxButton::ReleaseAll() {
  for (State& s : m_states) {
    if (s.pictureDc) DeleteDC(s.pictureDc);
    s.pictureDc = nullptr;
    if (s.bitmap) DeleteObject(s.bitmap);
    s.bitmap = nullptr;
    DeleteRegion(s.pictureRegion);
    DeleteRegion(s.windowRegion);
  }
  if (m_backdropDc) DeleteDC(m_backdropDc);
  m_backdropDc = nullptr;
  if (m_backdropBitmap) DeleteObject(m_backdropBitmap);
  m_backdropBitmap = nullptr;
}

// A state borrows another state's picture through pictureFrom; a negative index gives a null DC.
// The two region lookups below work the same way, each with its own index.
HDC CFxButton::PictureDc(int index) const {
  int from = m_states[index].pictureFrom;
  return from >= 0 ? m_states[from].pictureDc : nullptr;
}

HRGN CFxButton::PictureRegionOf(int index) const {
  int from = m_states[index].pictureRegionFrom;
  return from >= 0 ? m_states[from].pictureRegion : nullptr;
}

HRGN CFxButton::WindowRegionOf(int index) const {
  int from = m_states[index].windowRegionFrom;
  return from >= 0 ? m_states[from].windowRegion : nullptr;
}

HRGN CFxButton::PictureRegion(int state) const { return PictureRegionOf(Index(state)); }

// Raised states draw picture and caption one pixel up and left, and sunken ones one pixel down and
// right. Pressing a push-like button therefore moves its contents by two pixels.
int CFxButton::EdgeShift(int index) const {
  switch (m_states[index].edgeStyle) {
    case EDGE_STYLE_RAISED: return -1;
    case EDGE_STYLE_SUNKEN: return 1;
    default: return 0;
  }
}

// Picture and caption are inset by the widest edge of any state, so they sit in the same place
// whatever state is drawn.
int CFxButton::LargestEdgeWidth() const {
  int largest = 0;
  for (const State& s : m_states) largest = std::max(largest, s.edgeWidth);
  return largest;
}

void CFxButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  // The type is read from the style before the style is rewritten as owner-drawn below. Low bits 3
  // make a check box, 9 a radio button, and anything else a push button; radio is tested last, so
  // it wins when both match.
  DWORD style = GetStyle();
  m_type = TYPE_PUSH;
  if ((style & 3) == 3) m_type = TYPE_CHECK;
  if ((style & 9) == 9) m_type = TYPE_RADIO;
  m_pushLike = (style & BS_PUSHLIKE) != 0;
  m_leftText = (style & BS_LEFTTEXT) != 0;
  // Switches the control to owner drawing, so every paint comes through DrawItem.
  SendMessage(BM_SETSTYLE, (style & 0xFFFF) | BS_OWNERDRAW, TRUE);
  m_checked = m_captured = m_hasFocus = m_hover = m_tracking = m_enteredWhilePressed = false;

  // Each state's caption font starts as the window's font, or as the system font when the window
  // has none.
  LOGFONTW font{};
  if (HFONT handle = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)))
    GetObjectW(handle, sizeof font, &font);
  else
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font);
  CString text;
  GetWindowText(text);
  // The focus rectangle is the client area less three pixels on each side; FollowSize keeps it
  // that way on resize.
  GetClientRect(&m_clientRect);
  m_focusRect = m_clientRect;
  m_focusRect.DeflateRect(3, 3);
  const bool pushLike = PushLike();
  // Index 0 is normal, 1 pressed, 2 hover and 3 disabled, the order in which the Set* methods take
  // their arguments. Only the disabled state gets grey text, and on push-like buttons only the
  // pressed state gets a sunken edge. By AlignImageRect's bit rules, picture alignment 0x25
  // centres both ways.
  for (int i = 0; i < 4; ++i) {
    State& s = m_states[static_cast<size_t>(i)];
    s.pictureAlign = 0x25;
    s.key = s.key2 = Face();
    // keySet stays false until a transparent colour is set, so until then no picture region is
    // built and pictures draw unclipped.
    s.keySet = false;
    s.background = Face();
    s.fillBackground = true;
    s.caption = text;
    s.fontFace = font.lfFaceName;
    s.fontHeight = font.lfHeight;
    s.fontFlags = 0;
    s.textColour = GetSysColor(i == 3 ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    s.captionAlign = pushLike ? 0x25 : 0x24;
    s.edgeStyle = pushLike ? (i == 1 ? EDGE_STYLE_SUNKEN : EDGE_STYLE_RAISED) : EDGE_STYLE_FLAT;
    // Width 2 is also the value the border setter treats as "not given".
    s.edgeWidth = 2;
  }
}

// Each nonzero id whose bitmap loads replaces that state's picture: the bitmap is selected into
// the state's own memory DC, made on first use, and its size is recorded. With fillMissing and a
// normal picture loaded, every other state that did not load its own picture here drops its DC and
// borrows the normal picture at the normal size.
void CFxButton::SetBitmaps(UINT normalId, bool fillMissing, UINT pressedId, UINT hoverId, UINT disabledId) {
  const UINT ids[4] = {normalId, pressedId, hoverId, disabledId};
  HDC windowDc = ::GetDC(m_hWnd);
  for (int i = 0; i < 4; ++i) {
    if (ids[i] == 0) continue;
    HBITMAP bitmap = LoadBitmapW(nullptr, MAKEINTRESOURCEW(ids[i]));
    if (!bitmap) continue;  // an unknown id leaves the state as it was
    m_hasPictures = true;
    State& s = m_states[static_cast<size_t>(i)];
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    s.pictureSize = CSize(info.bmWidth, info.bmHeight);
    if (!s.pictureDc) s.pictureDc = CreateCompatibleDC(windowDc);
    // The old bitmap is deleted only after the new one is selected, so it is never deleted while
    // it sits in the DC.
    SelectObject(s.pictureDc, bitmap);
    if (s.bitmap) DeleteObject(s.bitmap);
    s.bitmap = bitmap;
    s.pictureFrom = i;
  }
  if (windowDc) ::ReleaseDC(m_hWnd, windowDc);
  if (fillMissing && m_states[0].pictureFrom == 0) {
    for (int i = 1; i < 4; ++i) {
      if (ids[i] != 0 && m_states[static_cast<size_t>(i)].pictureFrom == i) continue;
      State& s = m_states[static_cast<size_t>(i)];
      if (s.pictureDc) DeleteDC(s.pictureDc);
      s.pictureDc = nullptr;
      s.pictureSize = m_states[0].pictureSize;
      s.pictureFrom = 0;
    }
  }
}

// A colour equal to the button face counts as "not given": with fillMissing such a state takes the
// normal key, otherwise it keeps its own. A key set here lets BuildStateRegion cut the picture's
// region when regions are next built.
void CFxButton::SetTransparentColors(COLORREF normal, bool fillMissing, COLORREF pressed, COLORREF hover,
                                     COLORREF disabled) {
  const COLORREF values[4] = {normal, pressed, hover, disabled};
  const COLORREF face = Face();
  for (int i = 0; i < 4; ++i) {
    State& s = m_states[static_cast<size_t>(i)];
    if (values[i] != face) {
      s.key = values[i];
      s.keySet = true;
    } else if (fillMissing && i > 0) {
      s.key = normal;
      s.keySet = true;
    }
  }
  Redraw();
}

// Width 2, the default, counts as "not given"; with fillMissing a state given 2 takes the normal
// width. DrawBorder draws one ring for width 1 and two rings for 2 or more.
void CFxButton::SetBorderWidths(int normal, bool fillMissing, int pressed, int hover, int disabled) {
  const int values[4] = {normal, pressed, hover, disabled};
  for (int i = 0; i < 4; ++i) {
    State& s = m_states[static_cast<size_t>(i)];
    if (values[i] != 2)
      s.edgeWidth = values[i];
    else if (fillMissing)
      s.edgeWidth = i == 0 ? 2 : normal;
  }
  Redraw();
}

// An empty string counts as "not given"; with fillMissing that state shows the normal caption.
void CFxButton::SetCaptions(const CString& normal, bool fillMissing, const CString& pressed, const CString& hover,
                            const CString& disabled) {
  const CString* values[4] = {&normal, &pressed, &hover, &disabled};
  for (int i = 0; i < 4; ++i) {
    State& s = m_states[static_cast<size_t>(i)];
    if (!values[i]->IsEmpty())
      s.caption = *values[i];
    else if (fillMissing)
      s.caption = normal;
  }
  Redraw();
}

// Unlike the other setters, fillMissing here copies the normal value to all four states and
// ignores the other arguments.
void CFxButton::SetBackgroundFill(bool normal, bool fillMissing, bool pressed, bool hover, bool disabled) {
  const bool values[4] = {normal, pressed, hover, disabled};
  for (int i = 0; i < 4; ++i) m_states[static_cast<size_t>(i)].fillBackground = fillMissing ? normal : values[i];
  Redraw();
}

// The flag lets DrawItem apply the window region for a state; fillMissing copies the normal value
// to all states.
void CFxButton::SetWindowRegionFlags(bool normal, bool fillMissing, bool pressed, bool hover, bool disabled) {
  const bool values[4] = {normal, pressed, hover, disabled};
  for (int i = 0; i < 4; ++i) m_states[static_cast<size_t>(i)].applyWindowRegion = fillMissing ? normal : values[i];
  Redraw();
}

// The first call creates the tooltip and registers the client rectangle as it is at that moment;
// later calls only replace the text. The colours are set on every call.
void CFxButton::SetTooltip(const CString& text, COLORREF textColour, COLORREF backColour) {
  if (!m_tooltip.GetSafeHwnd()) {
    if (!m_tooltip.Create(this, 0)) return;
    RECT client{};
    GetClientRect(&client);
    m_tooltip.AddTool(this, text, &client, 0);
    m_tooltip.Activate(TRUE);
  } else {
    // The tool added above: this window with id 0 (UpdateTipText would take
    // id 0 for a tool named by its window handle).
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = m_hWnd;
    info.uId = 0;
    info.lpszText = const_cast<LPWSTR>(text.GetString());
    m_tooltip.SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  }
  m_tooltip.SetTipTextColor(textColour);
  m_tooltip.SetTipBkColor(backColour);
}

// Setters called before UpdateLayout change only the stored values; painting waits until layout
// has derived the colours and regions.
void CFxButton::Redraw() {
  if (m_layoutDone && m_hWnd) Invalidate(TRUE);
}

COLORREF CFxButton::DeriveEdgeColour(COLORREF base, int line, int style) {
  auto channel = [&](double c) -> int {
    double value = c;
    if (style == EDGE_STYLE_RAISED) {
      switch (line) {
        case 1: value = 255; break;
        case 2: value = c + (255 - c) * 0.4; break;
        case 3: value = c * 0.5; break;
        case 4: value = c * 0.7; break;
        default: break;
      }
    } else if (style == EDGE_STYLE_SUNKEN) {
      switch (line) {
        case 1: value = c * 0.5; break;
        case 2: value = c * 0.7; break;
        case 3: value = 255; break;
        case 4: value = c + (255 - c) * 0.4; break;
        default: break;
      }
    }
    return static_cast<int>(value);
  };
  return RGB(channel(GetRValue(base)), channel(GetGValue(base)), channel(GetBValue(base)));
}

// Builds a region from the pixels that match neither key, as one-pixel-high rectangles, one per
// horizontal run: a row of key, key, A, A, key at y gives the rectangle (2,y)-(4,y+1). Pixels are
// 3 bytes in blue, green, red order. The caller owns the returned region, which is empty for null
// pixels or a zero size.
HRGN CFxButton::RegionFromBitmap(const BYTE* bgr, int stride, int width, int height, COLORREF key1, COLORREF key2) {
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  if (!bgr || width <= 0 || height <= 0) return region;
  auto opaque = [&](const BYTE* p) {
    COLORREF colour = RGB(p[2], p[1], p[0]);
    // The keys' high byte is masked off, so only the colour is compared.
    return colour != (key1 & 0xFFFFFF) && colour != (key2 & 0xFFFFFF);
  };
  std::vector<RECT> runs;
  for (int y = 0; y < height; ++y) {
    const BYTE* row = bgr + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width;) {
      if (!opaque(row + x * 3)) {
        ++x;
        continue;
      }
      int start = x;
      while (x < width && opaque(row + x * 3)) ++x;
      runs.push_back(RECT{start, y, x, y + 1});
    }
  }
  for (const RECT& run : runs) {
    HRGN piece = CreateRectRgnIndirect(&run);
    CombineRgn(region, region, piece, RGN_OR);
    DeleteObject(piece);
  }
  return region;
}

// Places rect inside face and keeps its size: low bits 1 centre it and 2 right-align it, bits 4
// centre it vertically and 8 bottom-align it, and otherwise it goes to the left or top. A 20 by 10
// picture centred both ways in a face from (3,3) to (97,37) lands at (40,15)-(60,25).
void CFxButton::AlignImageRect(CRect& rect, const CRect& face, UINT align) const {
  if (std::find(std::begin(kAlignCodes), std::end(kAlignCodes), align) == std::end(kAlignCodes)) return;
  const int width = rect.Width(), height = rect.Height();
  int x = face.left, y = face.top;
  switch (align & 3) {
    case 1: x = face.left + face.Width() / 2 - width / 2; break;
    case 2: x = face.right - width; break;
    default: break;
  }
  switch (align & 12) {
    case 4: y = face.top + face.Height() / 2 - height / 2; break;
    case 8: y = face.bottom - height; break;
    default: break;
  }
  rect.SetRect(x, y, x + width, y + height);
}

// Stretches the state's picture to its laid-out rect in a 24-bit DIB, so the region matches the
// pixels DrawImage puts on screen, then moves the region to client coordinates. Without a
// transparent key only the scratch bitmap is made and freed, and the state gets no new region.
void CFxButton::BuildStateRegion(int state) {
  const int i = Index(state);
  State& s = m_states[static_cast<size_t>(i)];
  HDC source = PictureDc(i);
  if (!source) return;
  const int width = s.pictureRect.Width(), height = s.pictureRect.Height();
  if (width <= 0 || height <= 0) return;
  BYTE* bits = nullptr;
  HBITMAP scaled = CreatePixelBitmap(width, height, &bits);
  if (!scaled) return;
  HDC scaledDc = CreateCompatibleDC(source);
  HGDIOBJ old = SelectObject(scaledDc, scaled);
  StretchBlt(scaledDc, 0, 0, width, height, source, 0, 0, s.pictureSize.cx, s.pictureSize.cy, SRCCOPY);
  if (s.keySet) {
    DeleteRegion(s.pictureRegion);
    // DIB rows are padded to four bytes: a 10-pixel-wide picture has 30 bytes of pixels per row
    // and a stride of 32.
    s.pictureRegion = RegionFromBitmap(bits, ((width * 3) + 3) & ~3, width, height, s.key, s.key2);
    OffsetRgn(s.pictureRegion, s.pictureRect.left, s.pictureRect.top);
    s.pictureRegionBuilt = true;
    // The state now uses its own region, even if it borrowed one before.
    s.pictureRegionFrom = i;
  }
  SelectObject(scaledDc, old);
  DeleteDC(scaledDc);
  DeleteObject(scaled);
}

// Must run after the setters. It sets the check, copies the backdrop, derives edge colours, lays
// out captions, glyph and pictures, builds picture and window regions, shares the equal ones and
// then turns on drawing. Only the low byte of check is sent, and only for check and radio types.
void CFxButton::UpdateLayout(HBITMAP backdrop, int /*reserved*/, UINT disableFlags, int check) {
  if (m_type != TYPE_PUSH) SendMessage(BM_SETCHECK, static_cast<WPARAM>(check & 0xFF));
  if (backdrop) {
    // A backdrop replaces the solid background of every state. The part under the button is found
    // from the button's rectangle in the parent's client coordinates and copied once into a
    // private DC, which DrawBackdrop reads at every paint.
    SetBackgroundFill(false, true, false, false, false);
    CRect inParent;
    GetWindowRect(&inParent);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&inParent);
    HDC windowDc = ::GetDC(m_hWnd);
    if (m_backdropDc) DeleteDC(m_backdropDc);
    if (m_backdropBitmap) DeleteObject(m_backdropBitmap);
    m_backdropBitmap = CreateCompatibleBitmap(windowDc, m_clientRect.Width(), m_clientRect.Height());
    m_backdropDc = CreateCompatibleDC(windowDc);
    SelectObject(m_backdropDc, m_backdropBitmap);
    HDC sourceDc = CreateCompatibleDC(windowDc);
    HGDIOBJ old = SelectObject(sourceDc, backdrop);
    BitBlt(m_backdropDc, 0, 0, m_clientRect.Width(), m_clientRect.Height(), sourceDc, inParent.left, inParent.top,
           SRCCOPY);
    SelectObject(sourceDc, old);
    DeleteDC(sourceDc);
    ::ReleaseDC(m_hWnd, windowDc);
  }
  for (State& s : m_states)
    for (int line = 1; line <= 4; ++line)
      s.edge[static_cast<size_t>(line - 1)] = DeriveEdgeColour(s.background, line, s.edgeStyle);

  // Push-like captions keep a rect set earlier and otherwise use the whole client. Otherwise the
  // glyph rect is shifted, not set, from where it stands: it is centred vertically at the left
  // with the caption starting 6 pixels after it, or placed 2 pixels from the right edge with the
  // caption from x=4 when the text is on the left.
  if (PushLike()) {
    for (State& s : m_states)
      if (s.captionRect.IsRectEmpty()) s.captionRect = m_clientRect;
  } else {
    const int gw = m_glyphRect.Width(), gh = m_glyphRect.Height();
    for (State& s : m_states) s.captionRect = m_clientRect;
    if (!m_leftText) {
      m_glyphRect.OffsetRect(0, m_clientRect.Height() / 2 - gh / 2);
      for (State& s : m_states) s.captionRect.left += gw + 6;
    } else {
      m_glyphRect.OffsetRect(m_clientRect.Width() - gw - 2, (m_clientRect.Height() - gh) / 2);
      for (State& s : m_states) s.captionRect.left += 4;
    }
  }

  CRect face = m_clientRect;
  // Pictures align inside the client less the widest edge plus one pixel, the same inset
  // DrawCaption uses for a full-client caption.
  const int inset = LargestEdgeWidth() + 1;
  face.DeflateRect(inset, inset);
  for (int i = 0; i < 4; ++i) {
    State& s = m_states[static_cast<size_t>(i)];
    if (!HasPicture(i)) continue;
    m_hasPictures = true;
    // A picture rect that is already set is kept. The aligned rect and the client size are saved
    // so FollowSize can later scale from them.
    if (!s.pictureRect.IsRectEmpty()) continue;
    s.pictureRect.SetRect(0, 0, s.pictureSize.cx, s.pictureSize.cy);
    AlignImageRect(s.pictureRect, face, s.pictureAlign);
    s.laidOutPictureRect = s.pictureRect;
    m_laidOutClient = m_clientRect;
  }
  // Only states that show a picture get a region built, and a state without a key still keeps
  // none.
  for (int state : {STATE_NORMAL, STATE_HOVER, STATE_PRESSED, STATE_DISABLED})
    if (HasPicture(Index(state))) BuildStateRegion(state);

  // For rounded corners the corner is clamped to the client size, and one round-rect window region
  // is built on the normal state and shared by all four. The window region is turned on for every
  // state.
  if (m_cornerSize.cx != 0 || m_cornerSize.cy != 0) {
    m_cornerSize.cx = std::min<LONG>(m_cornerSize.cx, m_clientRect.Width());
    m_cornerSize.cy = std::min<LONG>(m_cornerSize.cy, m_clientRect.Height());
    SetWindowRegionFlags(true, true, true, true, true);
    State& normal = m_states[0];
    DeleteRegion(normal.windowRegion);
    normal.windowRegion = CreateRoundRectRgn(m_clientRect.left, m_clientRect.top, m_clientRect.right,
                                             m_clientRect.bottom, m_cornerSize.cx, m_cornerSize.cy);
    normal.windowRegionBuilt = true;
    for (State& s : m_states) s.windowRegionFrom = 0;
  }
  // Any state whose region equals the normal one frees its copy and points at the normal state's
  // region, so each distinct region is held once.
  if (m_states[0].windowRegionBuilt) m_states[0].windowRegionFrom = 0;
  if (m_states[0].pictureRegionBuilt) m_states[0].pictureRegionFrom = 0;
  for (int i = 1; i < 4; ++i) {
    State& s = m_states[static_cast<size_t>(i)];
    if (s.windowRegion && m_states[0].windowRegion && EqualRgn(s.windowRegion, m_states[0].windowRegion)) {
      DeleteRegion(s.windowRegion);
      s.windowRegionFrom = 0;
    }
    if (s.pictureRegion && m_states[0].pictureRegion && EqualRgn(s.pictureRegion, m_states[0].pictureRegion)) {
      DeleteRegion(s.pictureRegion);
      s.pictureRegionFrom = 0;
    }
  }
  // All bits set means "change nothing". Otherwise bit 1 drops the background fill, 2 the caption,
  // 4 the pictures, 8 the edges and 16 the focus rectangle.
  if (disableFlags != 0xFFFFFFFF) {
    if (disableFlags & 1) SetBackgroundFill(false, true, false, false, false);
    if (disableFlags & 2) m_drawCaption = false;
    if (disableFlags & 4) m_hasPictures = false;
    if (disableFlags & 8) m_drawEdges = false;
    if (disableFlags & 16) m_drawFocusRect = false;
  }
  // Starts hover tracking without relaying to the tooltip; Redraw invalidates only once
  // m_layoutDone is set.
  OnMouseMove(0, 0, false);
  m_layoutDone = true;
}

// True only when this button is the window under the cursor, so a window covering the button
// counts as outside.
bool CFxButton::CursorOverButton() const {
  POINT cursor{};
  ::GetCursorPos(&cursor);
  return ::WindowFromPoint(cursor) == m_hWnd;
}

void CFxButton::DrawItem(LPDRAWITEMSTRUCT item) {
  // While the mouse is captured, the pushed look follows the cursor. When that look must change,
  // SetState flips it and the button is drawn again for the new state, so this pass draws nothing.
  if (::GetCapture() == m_hWnd && m_captured) {
    const bool pushed = (GetState() & BST_PUSHED) != 0;
    if (CursorOverButton()) {
      m_hover = true;
      if (!pushed) {
        SetState(TRUE);
        return;
      }
    } else {
      m_hover = false;
      if (pushed) {
        SetState(FALSE);
        return;
      }
    }
  }
  // Disabled wins over pressed, a checked button draws as pressed, and hover shows only when
  // neither applies.
  int state = STATE_NORMAL;
  if (item->itemState & ODS_DISABLED)
    state = STATE_DISABLED;
  else if ((item->itemState & ODS_SELECTED) || m_checked)
    state = STATE_PRESSED;
  else if (m_hover)
    state = STATE_HOVER;
  m_currentState = state;
  m_hasFocus = (item->itemState & ODS_FOCUS) != 0;
  const int i = Index(state);
  const bool rounded = m_cornerSize.cx != 0 || m_cornerSize.cy != 0;
  HDC target = item->hDC;
  // With rounded corners the paint is clipped to the state's window region, so nothing lands
  // outside the rounded shape.
  if (rounded) SelectClipRgn(target, WindowRegionOf(i));

  const int width = m_clientRect.Width(), height = m_clientRect.Height();
  // Everything is composed in a client-sized memory bitmap and copied in one go at the end;
  // together with the skipped erase in WindowProc, this keeps the button from flickering.
  HDC memory = CreateCompatibleDC(target);
  HBITMAP faceBitmap = CreateCompatibleBitmap(target, width, height);
  HGDIOBJ oldBitmap = SelectObject(memory, faceBitmap);
  HGDIOBJ oldFont = SelectObject(memory, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
  CDC* dc = CDC::FromHandle(memory);
  if (m_backdropDc) DrawBackdrop(state, dc);
  // Rounded buttons draw their background and ring edges in DrawRoundedFrame instead of the square
  // border.
  if (!rounded) {
    if (m_states[static_cast<size_t>(i)].fillBackground) DrawBackground(dc, m_clientRect, state);
  } else {
    DrawRoundedFrame(dc, state);
  }
  if (m_hasPictures && HasPicture(i)) DrawImage(dc, state);
  if (m_drawCaption) DrawCaption(dc, m_clientRect, state);
  if (m_drawEdges && !rounded) DrawBorder(dc, m_clientRect, state);
  if (m_hasFocus && m_drawFocusRect) DrawFocus(dc, state);

  const State& s = m_states[static_cast<size_t>(i)];
  // SetWindowRgn takes ownership of the region it is given, so a copy is passed and the state
  // keeps its own. The region is applied only for a state with the flag, a region and a picture,
  // and it is removed otherwise.
  if (s.applyWindowRegion && WindowRegionOf(i) && PictureDc(i)) {
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(copy, WindowRegionOf(i), nullptr, RGN_COPY);
    SetWindowRgn(m_hWnd, copy, FALSE);
  } else {
    SetWindowRgn(m_hWnd, nullptr, FALSE);
  }
  BitBlt(target, 0, 0, width, height, memory, 0, 0, SRCCOPY);
  if (oldFont) SelectObject(memory, oldFont);
  SelectObject(memory, oldBitmap);
  DeleteObject(faceBitmap);
  DeleteDC(memory);
  // The clip is removed, so later drawing on this DC is not limited to the rounded shape.
  if (rounded) SelectClipRgn(target, nullptr);
}

// The source is offset by the state's edge shift, so a sunken or raised state shows the backdrop
// one pixel off from the flat position.
void CFxButton::DrawBackdrop(int state, CDC* dc) {
  int shift = EdgeShift(Index(state));
  BitBlt(dc->GetSafeHdc(), 0, 0, m_clientRect.Width(), m_clientRect.Height(), m_backdropDc, shift, shift, SRCCOPY);
}

void CFxButton::DrawBackground(CDC* dc, const CRect& rect, int state) {
  dc->FillSolidRect(rect, m_states[static_cast<size_t>(Index(state))].background);
}

// Width 1 draws only the outer ring; 2 or more adds an inner ring one pixel in. Each ring is lit
// top-left in its light colour.
void CFxButton::DrawBorder(CDC* dc, const CRect& rect, int state) {
  const State& s = m_states[static_cast<size_t>(Index(state))];
  if (s.edgeWidth >= 1) dc->Draw3dRect(rect, s.edge[0], s.edge[2]);
  if (s.edgeWidth >= 2) {
    CRect inner = rect;
    inner.DeflateRect(1, 1);
    dc->Draw3dRect(inner, s.edge[1], s.edge[3]);
  }
}

// The inner ring is drawn first with 3- and 2-pixel pens, and the 1-pixel outer ring goes on top
// of it. When edges are turned off, the background is still filled.
void CFxButton::DrawRoundedFrame(CDC* dc, int state) {
  const State& s = m_states[static_cast<size_t>(Index(state))];
  if (s.fillBackground) DrawBackground(dc, m_clientRect, state);
  if (!m_drawEdges) return;
  HDC h = dc->GetSafeHdc();
  HGDIOBJ oldBrush = SelectObject(h, GetStockObject(NULL_BRUSH));
  if (s.edgeWidth >= 2) {
    CRect inner = m_clientRect;
    inner.DeflateRect(1, 1);
    DrawRing(h, inner, m_cornerSize, s.edge[1], s.edge[3], 3, 2);
  }
  if (s.edgeWidth >= 1) DrawRing(h, m_clientRect, m_cornerSize, s.edge[0], s.edge[2], 1, 1);
  SelectObject(h, oldBrush);
}

// Clips to the picture region when the state has a key and its region was built, and to the whole
// client otherwise. Both the rect and the clip move by the edge shift.
void CFxButton::DrawImage(CDC* dc, int state) {
  const int i = Index(state);
  const State& s = m_states[static_cast<size_t>(i)];
  HDC h = dc->GetSafeHdc();
  CRect rect = s.pictureRect;
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  if (HRGN region = PictureRegionOf(i); region && m_states[static_cast<size_t>(s.pictureRegionFrom)].pictureRegionBuilt)
    CombineRgn(clip, region, nullptr, RGN_COPY);
  else
    SetRectRgn(clip, m_clientRect.left, m_clientRect.top, m_clientRect.right, m_clientRect.bottom);
  const int shift = EdgeShift(i);
  rect.OffsetRect(shift, shift);
  OffsetRgn(clip, shift, shift);
  if (s.keySet) SelectClipRgn(h, clip);
  // A disabled state that shows the normal picture draws it as an embossed silhouette: the
  // picture's shape in the light colour, then the same shape one pixel up and left in the dark
  // colour. Without a key the whole picture rect is used, and the picture itself is not drawn.
  if (state == STATE_DISABLED && s.pictureFrom == 0) {
    HBRUSH light = CreateSolidBrush(DeriveEdgeColour(s.background, 1, EDGE_STYLE_RAISED));
    HBRUSH dark = CreateSolidBrush(DeriveEdgeColour(s.background, 4, EDGE_STYLE_RAISED));
    if (s.keySet) {
      FillRgn(h, clip, light);
      OffsetRgn(clip, -1, -1);
      SelectClipRgn(h, clip);
      FillRgn(h, clip, dark);
      OffsetRgn(clip, 1, 1);
      SelectClipRgn(h, clip);
    } else {
      FillRect(h, rect, light);
      CRect moved = rect;
      moved.OffsetRect(-1, -1);
      FillRect(h, moved, dark);
    }
    DeleteObject(light);
    DeleteObject(dark);
  } else {
    // HALFTONE averages the pixels when the picture is stretched to a rect of another size.
    SetStretchBltMode(h, HALFTONE);
    StretchBlt(h, rect.left, rect.top, rect.Width(), rect.Height(), PictureDc(i), 0, 0, s.pictureSize.cx,
               s.pictureSize.cy, SRCCOPY);
  }
  SelectClipRgn(h, nullptr);
  DeleteObject(clip);
}

// A font is made on each call from the state's face, height and flag bits, and it is freed at the
// end: 0x20 gives bold, 0x40 italic, 0x80 underline and 0x100 strike-out.
void CFxButton::DrawCaption(CDC* dc, const CRect& /*rect*/, int state) {
  const int i = Index(state);
  const State& s = m_states[static_cast<size_t>(i)];
  HDC h = dc->GetSafeHdc();
  LOGFONTW description{};
  wcsncpy(description.lfFaceName, s.fontFace, LF_FACESIZE - 1);
  description.lfHeight = s.fontHeight;
  description.lfWeight = (s.fontFlags & 0x20) ? FW_BOLD : 0;
  description.lfItalic = (s.fontFlags & 0x40) ? 1 : 0;
  description.lfUnderline = (s.fontFlags & 0x80) ? 1 : 0;
  description.lfStrikeOut = (s.fontFlags & 0x100) ? 1 : 0;
  description.lfCharSet = DEFAULT_CHARSET;
  description.lfQuality = ANTIALIASED_QUALITY;
  HFONT font = CreateFontIndirectW(&description);
  HGDIOBJ oldFont = SelectObject(h, font);
  COLORREF oldColour = SetTextColor(h, s.textColour);
  CRect area = s.captionRect;
  // A caption spanning the whole client is inset like the pictures, so it stays clear of the
  // edges; a caption rect set smaller is used as given.
  if (area == m_clientRect) {
    const int inset = LargestEdgeWidth() + 1;
    area.DeflateRect(inset, inset);
  }
  const int shift = EdgeShift(i);
  area.OffsetRect(shift, shift);
  int oldMode = SetBkMode(h, TRANSPARENT);
  const wchar_t* text = s.caption;
  // Disabled text is drawn twice, first light one pixel down and right and then dark in place,
  // which gives an engraved look.
  if (state == STATE_DISABLED) {
    CRect moved = area;
    moved.OffsetRect(1, 1);
    SetTextColor(h, DeriveEdgeColour(s.background, 1, EDGE_STYLE_RAISED));
    DrawTextW(h, text, -1, moved, s.captionAlign);
    SetTextColor(h, DeriveEdgeColour(s.background, 4, EDGE_STYLE_RAISED));
    DrawTextW(h, text, -1, area, s.captionAlign);
  } else {
    DrawTextW(h, text, -1, area, s.captionAlign);
  }
  SetTextColor(h, oldColour);
  SetBkMode(h, oldMode);
  // Check and radio buttons that are not push-like also draw the standard glyph. A disabled one
  // gets check value 2, which never adds the checked mark, and it is drawn inactive.
  if (m_type != TYPE_PUSH && !m_pushLike) {
    UINT mark = m_type == TYPE_RADIO ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    int check = state == STATE_DISABLED ? 2 : static_cast<int>(SendMessage(BM_GETCHECK));
    if (check == 1) mark |= DFCS_CHECKED;
    if (state == STATE_DISABLED) mark |= DFCS_INACTIVE;
    CRect glyph = m_glyphRect;
    DrawFrameControl(h, glyph, DFC_BUTTON, mark);
  }
  SelectObject(h, oldFont);
  DeleteObject(font);
}

// Push-like buttons show the fixed inset focus rectangle. Other buttons get a box as wide as the
// caption plus one space, starting one space in when the text is on the left and otherwise past
// the glyph plus two spaces, centred on the caption rect's height.
void CFxButton::DrawFocus(CDC* dc, int state) {
  HDC h = dc->GetSafeHdc();
  if (PushLike()) {
    DrawFocusRect(h, m_focusRect);
    return;
  }
  const State& s = m_states[static_cast<size_t>(Index(state))];
  SIZE caption{0, 0}, space{0, 0};
  GetTextExtentPoint32W(h, s.caption, s.caption.GetLength(), &caption);
  GetTextExtentPoint32W(h, L" ", 1, &space);
  CRect focus(0, 0, caption.cx + space.cx, caption.cy);
  focus.OffsetRect(m_leftText ? space.cx : m_glyphRect.Width() + 2 * space.cx,
                   (s.captionRect.Height() - caption.cy) / 2);
  DrawFocusRect(h, focus);
}

// The tooltip learns of mouse events only through RelayEvent, and the point is taken from lParam.
void CFxButton::RelayToTooltip(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_tooltip.GetSafeHwnd()) return;
  MSG msg{m_hWnd, message, wParam, lParam, 0, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}};
  m_tooltip.RelayEvent(&msg);
}

// Push buttons never become checked. Checking a radio button posts an uncheck message to every
// other item in its dialog group, walking forward until the walk comes back to this button; on
// receipt, WindowProc clears only checked radio buttons.
void CFxButton::OnSetCheck(WPARAM wParam) {
  m_checked = wParam != 0 && m_type != TYPE_PUSH;
  if (m_type == TYPE_RADIO && m_checked) {
    HWND parent = ::GetParent(m_hWnd);
    for (HWND next = parent ? GetNextDlgGroupItem(parent, m_hWnd, FALSE) : nullptr; next && next != m_hWnd;
         next = GetNextDlgGroupItem(parent, next, FALSE))
      ::PostMessageW(next, WM_FXBUTTON_UNCHECK, 0, 0);
  }
  Redraw();
}

// A move with the left button held but no capture of ours means the press started elsewhere: it is
// only flagged, and the release then just redraws. During our capture the pushed state follows
// whether the cursor is over the button. Otherwise leave and hover tracking starts once, with a 1
// ms hover time, so WM_MOUSEHOVER marks hover almost at once.
void CFxButton::OnMouseMove(WPARAM wParam, LPARAM lParam, bool relay) {
  if ((wParam & MK_LBUTTON) && !m_captured) {
    m_enteredWhilePressed = true;
    return;
  }
  if (relay) RelayToTooltip(WM_MOUSEMOVE, wParam, lParam);
  if (::GetCapture() == m_hWnd && m_captured) {
    SendMessage(BM_SETSTATE, CursorOverButton() ? TRUE : FALSE);
  } else if (!m_tracking) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
    m_tracking = ::TrackMouseEvent(&track) != FALSE;
  }
}

// Hover tracking is cancelled on a press; a move after the release starts it again.
void CFxButton::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
  m_enteredWhilePressed = false;
  RelayToTooltip(WM_LBUTTONDOWN, wParam, lParam);
  if (m_tracking) {
    TRACKMOUSEEVENT cancel{sizeof(TRACKMOUSEEVENT), TME_CANCEL | TME_LEAVE, m_hWnd, 0};
    if (::TrackMouseEvent(&cancel)) m_tracking = false;
  }
}

void CFxButton::OnLButtonUp(WPARAM wParam, LPARAM lParam) {
  if (m_enteredWhilePressed) {
    Redraw();
    return;
  }
  // For check and radio types, a release over the button toggles the check or sets the radio. The
  // default handling that follows in WindowProc still runs.
  if (m_type != TYPE_PUSH && CursorOverButton()) {
    if (m_type == TYPE_CHECK)
      SendMessage(BM_SETCHECK, m_checked ? 0 : 1);
    else
      SendMessage(BM_SETCHECK, 1);
  }
  RelayToTooltip(WM_LBUTTONUP, wParam, lParam);
  m_captured = false;
}

// An empty client, as when minimised, or an unchanged one is ignored. Before layout only the
// stored rects follow the new size.
void CFxButton::FollowSize() {
  CRect client;
  GetClientRect(&client);
  if (client == m_clientRect || client.IsRectEmpty()) return;
  const CRect was = m_clientRect;
  m_clientRect = client;
  m_focusRect = client;
  m_focusRect.DeflateRect(3, 3);
  if (!m_layoutDone) return;
  // A picture is stretched as the button was from the size it was aligned
  // for, so that what it shows stays whole and where it was on the face.
  const CRect from = m_laidOutClient.IsRectEmpty() ? was : m_laidOutClient;
  // Each edge is scaled by the ratio of the client sizes and rounded: a left of 10 in a 100-wide
  // layout becomes 15 when the client grows to 150.
  const auto scaled = [](LONG v, LONG length, LONG to) { return LONG(std::lround(double(v) * to / length)); };
  for (int i = 0; i < 4; ++i) {
    State& s = m_states[static_cast<size_t>(i)];
    if (s.captionRect == was) s.captionRect = client;
    if (!HasPicture(i) || s.laidOutPictureRect.IsRectEmpty() || from.IsRectEmpty()) continue;
    const CRect r = s.laidOutPictureRect;
    s.pictureRect.SetRect(scaled(r.left, from.Width(), client.Width()), scaled(r.top, from.Height(), client.Height()),
                          scaled(r.right, from.Width(), client.Width()),
                          scaled(r.bottom, from.Height(), client.Height()));
    DeleteRegion(s.pictureRegion);
    s.pictureRegion = nullptr;
    s.pictureRegionBuilt = false;
    // The region is rebuilt at the new picture size so that it matches what DrawImage stretches.
    BuildStateRegion(STATE_NORMAL + i);
  }
  State& normal = m_states[0];
  // The rounded window region is rebuilt at the new size, with the corner size that was clamped at
  // layout.
  if (normal.windowRegionBuilt) {
    DeleteRegion(normal.windowRegion);
    normal.windowRegion =
        CreateRoundRectRgn(client.left, client.top, client.right, client.bottom, m_cornerSize.cx, m_cornerSize.cy);
  }
  Redraw();
}

// The control keeps its own check state: BM_GETCHECK and BM_SETCHECK are answered here and never
// reach the default procedure.
LRESULT CFxButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      const LRESULT result = CButton::WindowProc(message, wParam, lParam);
      FollowSize();
      return result;
    }
    case BM_GETCHECK: return m_checked ? 1 : 0;
    case BM_SETCHECK: OnSetCheck(wParam); return 0;
    case WM_FXBUTTON_UNCHECK:
      if (m_type == TYPE_RADIO && m_checked) {
        m_checked = false;
        Redraw();
      }
      return 0;
    // The background is never erased, because DrawItem copies the whole client from its memory
    // bitmap.
    case WM_ERASEBKGND: return TRUE;
    case WM_KEYDOWN:
      // Space changes the check here on key down, and the default handling still runs afterwards.
      if (wParam == VK_SPACE) {
        if (m_type == TYPE_CHECK) SendMessage(BM_SETCHECK, m_checked ? 0 : 1);
        if (m_type == TYPE_RADIO) SendMessage(BM_SETCHECK, 1);
      }
      break;
    case WM_MOUSEMOVE:
      OnMouseMove(wParam, lParam);
      // A move with the button pressed elsewhere is kept from the default procedure.
      if ((wParam & MK_LBUTTON) && !m_captured) return 0;
      break;
    case WM_MOUSEHOVER:
      if (!m_hover) {
        m_hover = true;
        Redraw();
      }
      return TRUE;
    case WM_MOUSELEAVE:
      m_hover = false;
      m_tracking = false;
      Redraw();
      return 0;
    // The default handling takes the capture and pushes the button. m_captured is set after it, so
    // DrawItem's capture block applies only from then on.
    case WM_LBUTTONDOWN: {
      OnLButtonDown(wParam, lParam);
      LRESULT result = CButton::WindowProc(message, wParam, lParam);
      m_captured = true;
      return result;
    }
    case WM_LBUTTONUP:
      if (m_enteredWhilePressed) {
        Redraw();
        break;
      }
      OnLButtonUp(wParam, lParam);
      break;
    // A double click acts as a second press, so fast clicks are not lost.
    case WM_LBUTTONDBLCLK: return SendMessage(WM_LBUTTONDOWN, wParam, lParam);
    case WM_SETFOCUS: m_hasFocus = true; break;
    // Losing focus while captured ends the capture, so later moves are no longer treated as
    // captured.
    case WM_KILLFOCUS:
      if (::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
        m_captured = false;
      }
      break;
    default: break;
  }
  return CButton::WindowProc(message, wParam, lParam);
}
