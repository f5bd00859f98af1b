#pragma once
// Dialogs larger than the work area: fitted to it, their client area
// scrolls (a scroll bar along each edge that needs one, the wheel, and the
// keyboard focus brought into view).
#include "platform/win/WinTypes.h"

namespace vqplatform {

// A top-level dialog of a fixed size, with controls, larger than the work
// area (the screen where the desktop publishes none) shows as much of its client area as the work area
// holds and is centred on its owner again; one that fits is left as it is.
void FitDialogToWorkArea(HWND dialog, HWND owner);
// A window showing part of its client area, given its frame by the window
// manager, shows as much as the work area holds in that frame, centred.
void FitViewToFrame(HWND window);
// The window's top-level window scrolled so the window lies in its shown part.
void ScrollIntoView(HWND window);
// A wheel turn (WM_MOUSEWHEEL's delta) over a window or its top-level window
// scrolls the top-level window where it shows part of its client area.
bool ScrollViewByWheel(HWND window, int delta);

}  // namespace vqplatform
