/*
 * Answers system-colour queries from one fixed table of the classic scheme, never from live
 * settings. GetSysColor reads the table directly. GetSysColorBrush builds one stock brush handle
 * per entry on its first call and returns those same handles ever after. Both accept indexes 0
 * through COLOR_MENUBAR and answer anything else with 0 or null.
 */
#include "platform/win/SysColors.h"

#include <array>
#include <mutex>

#include "platform/win/GdiInternal.h"
#include "platform/win/Singletons.h"

namespace {

// One entry per index from 0 up to and including COLOR_MENUBAR, so the colour table and the brush
// array share this size.
constexpr int kColorCount = COLOR_MENUBAR + 1;

// The classic Windows scheme.
constexpr COLORREF kClassic[kColorCount] = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(181, 181, 181),  // 25: unused
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),    // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};

}  // namespace

// An index outside the table, negative included, gives 0 (black) and sets no error.
DWORD GetSysColor(int index) { return index >= 0 && index < kColorCount ? kClassic[index] : 0; }

HBRUSH GetSysColorBrush(int index) {
  using namespace vqplatform::gdi;
  static std::once_flag once;
  static HBRUSH* brushes = nullptr;
  // The brushes are built exactly once across all threads; a concurrent first caller waits until
  // they exist. Each carries its table index and is marked stock. The array comes from
  // MakeSingleton, and nothing in this file frees it.
  std::call_once(once, [] {
    brushes = vqplatform::MakeSingleton<std::array<HBRUSH, kColorCount>>()->data();
    for (int i = 0; i < kColorCount; ++i) {
      auto brush = std::make_shared<BrushObject>();
      brush->color = kClassic[i];
      brush->sysColorIndex = i;
      brush->stock = true;
      brushes[i] = MakeHandle<HBRUSH>(brush);
    }
  });
  // An out-of-range index gives a null brush, but still only after the array has been built.
  return index >= 0 && index < kColorCount ? brushes[index] : nullptr;
}
