/*
 * Builds dialog windows from templates. Each dialog's DialogState is made before its window, and
 * the window takes it as an attachment with its first message, so DialogClassProc can pass every
 * message to the handler and fall back on DefDlgProcW. CreateDialogFromTemplate sizes the window
 * and its controls from the template's dialog units and the dialog font, sends WM_INITDIALOG and
 * only then shows the dialog. RunModalDialog disables the owner and runs a modal loop until
 * EndDialog marks the state ended, then destroys the window. The Win32 entry points at the end
 * wrap a DLGPROC as a DialogHandler and find templates by integer id in the registry.
 */
#include "platform/win/Dialog.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "platform/display/FrameMemory.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogKeys.h"
#include "platform/win/DialogUnits.h"
#include "platform/win/DialogView.h"
#include "platform/win/GdiDraw.h"
#include "platform/win/GdiFrames.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/GdiPaint.h"
#include "platform/win/GdiSurface.h"
#include "platform/win/InputFocus.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/ModalLoops.h"
#include "platform/win/Singletons.h"
#include "platform/win/SysColors.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/Window.h"
#include "platform/win/WindowActivation.h"

namespace vqplatform {
namespace {

// Held through shared_ptr by the window attachment and by running calls, so RunModalDialog can
// still read ended and result after the handler destroys the window.
struct DialogState {
  DialogHandler handler;
  HFONT font = nullptr;
  bool ended = false;
  INT_PTR result = 0;
  HWND savedFocus = nullptr;     // the control that had the focus when the dialog was deactivated
  HWND disabledOwner = nullptr;  // the owner the modal loop disabled, enabled again by EndDialog
  ~DialogState() {
    if (font) DeleteObject(font);
  }
};

// A function-local static, so it is built on first use whatever the order of static
// initialisation.
std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}
// Copies, kept with the layer's tables: a registration does not depend on
// its caller's table living on.
std::map<int, DialogTemplate>& Templates() {
  static auto* templates = vqplatform::MakeSingleton<std::map<int, DialogTemplate>>();
  return *templates;
}

// Guards idleHandler. CurrentModalIdleHandler hands out a copy, so the handler runs without the
// lock held and may itself call SetModalIdleHandler.
std::mutex idleMutex;
ModalIdleHandler idleHandler;

std::shared_ptr<DialogState> StateOf(HWND dialog) {
  return std::static_pointer_cast<DialogState>(GetWindowAttachment(dialog, "dialog"));
}

// The state of the dialog this thread is creating; its window takes it with
// its first message, so the handler sees WM_NCCREATE and WM_CREATE.
thread_local std::shared_ptr<DialogState> stateBeingCreated;

std::shared_ptr<DialogState> StateOrPending(HWND dialog) {
  std::shared_ptr<DialogState> state = StateOf(dialog);
  if (!state && stateBeingCreated) {
    // The move empties the thread-local, so only the first window to get a message takes the
    // state; windows made later on this thread, such as controls made in WM_CREATE, do not.
    state = std::move(stateBeingCreated);
    SetWindowAttachment(dialog, "dialog", state);
  }
  return state;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// Gives the focus back to the control that had it when the dialog was
// deactivated. Mere activation leaves it alone when there is none; gaining
// the focus itself falls back on the first control of the tab order.
void RestoreFocus(HWND dialog, DialogState* state, bool justActivated) {
  // An ended or minimized dialog leaves the focus alone. savedFocus is cleared before it is used,
  // so a saved control is restored only once.
  if (!state || state->ended || IsIconic(dialog)) return;
  HWND saved = state->savedFocus;
  state->savedFocus = nullptr;
  // The saved control may have been destroyed or moved since deactivation, so it is used only
  // while it is still a live child of the dialog.
  if (saved && IsWindow(saved) && IsChild(dialog, saved)) {
    if (justActivated)
      SetFocus(saved);
    else
      FocusControl(saved);
    return;
  }
  if (!justActivated) FocusControl(GetNextDlgTabItem(dialog, nullptr, FALSE));
}

LRESULT CALLBACK DialogClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<DialogState> state = StateOrPending(hwnd);
  LRESULT result = 0;
  // When there is no state, no handler, or the handler returns false, DefDlgProcW answers; this
  // also covers messages sent before the state is attached.
  bool handled = state && state->handler && state->handler(hwnd, message, wParam, lParam, &result);
  if (!handled) result = DefDlgProcW(hwnd, message, wParam, lParam);
  return result;
}

void RegisterDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW windowClass{};
    // DLGWINDOWEXTRA reserves the window bytes behind DWLP_MSGRESULT, which AdaptProc uses.
    // COLOR_BTNFACE + 1 is the Win32 way to name a system-colour brush as the class background.
    windowClass.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS;
    windowClass.lpfnWndProc = DialogClassProc;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.cbWndExtra = DLGWINDOWEXTRA;
    windowClass.lpszClassName = WC_DIALOG;
    RegisterClassW(&windowClass);
  });
}

// The dialog's window rectangle: the template gives the client area's size
// and the window's position, in its owner's client area. A dialog the
// template does not place (DS_CENTER, or at 0, 0 with an owner) is centred
// on its owner (below the owner's title bar).
RECT PlaceDialog(const DialogTemplate& dialogTemplate, const DialogBaseUnits& base, HWND parent) {
  RECT units{dialogTemplate.x, dialogTemplate.y, dialogTemplate.x + dialogTemplate.cx,
             dialogTemplate.y + dialogTemplate.cy};
  RECT rect = DialogUnitsToPixels(units, base);
  bool child = (dialogTemplate.style & WS_CHILD) != 0;
  if (child) return rect;
  DWORD exStyle = static_cast<DWORD>(dialogTemplate.exStyle | WS_EX_CONTROLPARENT);
  RECT frame = ExpectedFrame(WindowLook{dialogTemplate.style, exStyle, parent != nullptr, WC_DIALOG, rect});
  // Example: a client area of 200 by 100 pixels with frames of 3 pixels at the sides, 26 at the
  // top and 3 at the bottom gives a window of 206 by 129.
  int width = rect.right - rect.left + frame.left + frame.right;
  int height = rect.bottom - rect.top + frame.top + frame.bottom;
  bool unplaced = dialogTemplate.x == 0 && dialogTemplate.y == 0 && parent;
  if ((dialogTemplate.style & DS_CENTER) || unplaced) return CentredOnOwner(SIZE{width, height}, parent);
  // Without an owner, template coordinates are screen coordinates; with one, they are taken from
  // the top-left of the owner's client area.
  POINT origin{0, 0};
  if (parent) ClientToScreen(parent, &origin);
  return RECT{rect.left + origin.x, rect.top + origin.y, rect.left + origin.x + width, rect.top + origin.y + height};
}

}  // namespace

RECT CentredRect(SIZE size, HWND over) {
  const RECT area = GetWorkArea();
  RECT target = area;
  if (over && IsWindowVisible(over) && !IsIconic(over)) GetWindowRect(over, &target);
  // Example: in a work area 1920 wide, a 400-pixel dialog over a window spanning 1800 to 2100 gets
  // left 1750, which the clamp below turns into 1520. A dialog wider than the area is pinned to
  // the area's left edge.
  LONG left = target.left + ((target.right - target.left) - size.cx) / 2;
  LONG top = target.top + ((target.bottom - target.top) - size.cy) / 2;
  // Its title bar stays on the screen.
  left = std::max(area.left, std::min(left, area.right - size.cx));
  top = std::max(area.top, std::min(top, area.bottom - size.cy));
  return RECT{left, top, left + size.cx, top + size.cy};
}

RECT CentredOnOwner(SIZE size, HWND owner) {
  RECT placed = CentredRect(size, owner);
  if (!owner || !IsWindowVisible(owner) || IsIconic(owner)) return placed;
  // Below the owner's title bar, so the owner can still be seen and moved,
  // as far as the work area has room.
  POINT ownerClient{0, 0};
  ClientToScreen(owner, &ownerClient);
  const LONG lowest = GetWorkArea().bottom - size.cy;
  // The max keeps the centred top when it already lies below the owner's client top. Example:
  // centred top 150, owner client top 200 and lowest 700 move the whole rectangle down 50 pixels.
  const LONG top = std::max(placed.top, std::min(ownerClient.y, lowest));
  placed.bottom += top - placed.top;
  placed.top = top;
  return placed;
}

void RegisterDialogTemplate(int id, const DialogTemplate* dialogTemplate) {
  std::lock_guard lock(RegistryMutex());
  // A null template is ignored. Registering an id again replaces the stored copy.
  if (dialogTemplate) Templates()[id] = *dialogTemplate;
}

const DialogTemplate* FindDialogTemplate(int id) {
  std::lock_guard lock(RegistryMutex());
  auto found = Templates().find(id);
  return found == Templates().end() ? nullptr : &found->second;
}

HWND CreateDialogFromTemplate(const DialogTemplate& dialogTemplate, HWND parent, DialogHandler handler, LPARAM param) {
  RegisterStandardControls();
  RegisterDialogClass();
  auto state = std::make_shared<DialogState>();
  state->font = CreateDialogFont(dialogTemplate.fontFace.c_str(), dialogTemplate.pointSize);
  DialogBaseUnits base = BaseUnitsOfFont(state->font);
  RECT rect = PlaceDialog(dialogTemplate, base, parent);
  // WS_VISIBLE is removed so the window appears only after its controls exist, WM_INITDIALOG has
  // run and the dialog has been fitted to the work area; the template's flag is honoured at the
  // end.
  DWORD style = dialogTemplate.style & ~WS_VISIBLE;
  state->handler = std::move(handler);
  // Set only around CreateWindowExW so that the dialog adopts it with its first message. It is
  // reset afterwards in case creation failed before any message.
  stateBeingCreated = state;
  HWND dialog = CreateWindowExW(dialogTemplate.exStyle | WS_EX_CONTROLPARENT, WC_DIALOG, dialogTemplate.caption.c_str(),
                                style, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                                nullptr, nullptr, nullptr);
  stateBeingCreated.reset();
  if (!dialog) return nullptr;
  for (const DialogItemTemplate& item : dialogTemplate.items) {
    RECT units{item.x, item.y, item.x + item.cx, item.y + item.cy};
    RECT place = DialogUnitsToPixels(units, base);
    // WS_CHILD is forced on every item, and the item id travels in the menu parameter. If one
    // control fails, the whole dialog is destroyed and null is returned.
    HWND control = CreateWindowExW(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
                                   place.left, place.top, place.right - place.left, place.bottom - place.top, dialog,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), nullptr, nullptr);
    if (!control) {
      DestroyWindow(dialog);
      return nullptr;
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
  }
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  // WM_INITDIALOG gets the first control in tab order and the caller's parameter, and a nonzero
  // answer asks for the default focus. The handler may destroy the dialog here, hence the IsWindow
  // check.
  LRESULT focusDefault = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(dialog)) return nullptr;
  FitDialogToWorkArea(dialog, parent);
  // The first tab item is looked up again because WM_INITDIALOG may have changed or refocused the
  // controls.
  if (focusDefault) FocusControl(GetNextDlgTabItem(dialog, nullptr, FALSE));
  if (dialogTemplate.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

bool IsModalDialogEnded(HWND dialog) {
  std::shared_ptr<DialogState> state = StateOf(dialog);
  // A window without dialog state counts as ended, so anything waiting on it stops.
  return !state || state->ended;
}

INT_PTR RunModalDialog(HWND dialog, HWND owner, const std::function<void()>& destroy) {
  std::shared_ptr<DialogState> state = StateOf(dialog);
  if (!state) return -1;
  // A loop told to end before it starts ends as a cancel, unseen.
  if (ModalLoopsEnding()) {
    state->ended = true;
    state->result = IDCANCEL;
  }
  // The owner is disabled only if it was enabled and the dialog will really run. It is kept in the
  // state so EndDialog can enable it again before the dialog hides.
  bool disabledOwner = owner && IsWindowEnabled(owner) && !state->ended;
  state->disabledOwner = disabledOwner ? owner : nullptr;
  if (disabledOwner) EnableWindow(owner, FALSE);
  if (!state->ended) {
    ShowWindow(dialog, SW_SHOW);
    ModalLoop loop;
    // The loop also stops when the window is destroyed without EndDialog; then ended stays false
    // and the result is -1.
    loop.done = [&] { return state->ended || !IsWindow(dialog); };
    loop.idle = [&] {
      ModalIdleHandler handler = CurrentModalIdleHandler();
      if (handler) handler(dialog);
      return handler != nullptr;
    };
    // kEnding, meaning modal loops are being told to end, closes the dialog as a cancel.
    if (RunModalLoop(loop) == LoopEnd::kEnding) {
      state->ended = true;
      state->result = IDCANCEL;
    }
  }
  INT_PTR result = -1;
  if (state->ended) result = state->result;
  if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  // The caller's destroy callback runs while the window still exists, before DestroyWindow.
  if (destroy && IsWindow(dialog)) destroy();
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

void SetModalIdleHandler(ModalIdleHandler handler) {
  std::lock_guard lock(idleMutex);
  idleHandler = std::move(handler);
}

ModalIdleHandler CurrentModalIdleHandler() {
  std::lock_guard lock(idleMutex);
  return idleHandler;
}

// Repaints depth-first: each visible window is invalidated with erasing and painted at once by
// UpdateWindow before its children. A hidden window's whole subtree is skipped.
void RepaintWindowTree(HWND window) {
  if (!IsWindowVisible(window)) return;
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    RepaintWindowTree(child);
}

}  // namespace vqplatform

using vqplatform::DialogHandler;

namespace {

DialogHandler AdaptProc(DLGPROC proc) {
  if (!proc) return nullptr;
  return [proc](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // DWLP_MSGRESULT is zeroed before each call, so a value left by an earlier message is not
    // returned. A zero answer means unhandled. WM_INITDIALOG, the WM_CTLCOLOR range and
    // WM_QUERYDRAGICON pass the answer itself on; every other message passes DWLP_MSGRESULT.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    INT_PTR answer = proc(hwnd, message, wParam, lParam);
    if (!answer) return false;
    bool direct = message == WM_INITDIALOG || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
                  message == WM_QUERYDRAGICON;
    *result = direct ? answer : GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
    return true;
  };
}

const DialogTemplate* TemplateByName(LPCWSTR name) {
  // Only integer ids made with MAKEINTRESOURCE are found. A string name gives null, which the
  // callers turn into a null window or -1.
  if (!IS_INTRESOURCE(name)) return nullptr;
  return vqplatform::FindDialogTemplate(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
}

}  // namespace

HWND CreateDialogIndirectParamW(HINSTANCE, const DialogTemplate* dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM param) {
  if (!dialogTemplate) return nullptr;
  return vqplatform::CreateDialogFromTemplate(*dialogTemplate, parent, AdaptProc(proc), param);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  return CreateDialogIndirectParamW(instance, TemplateByName(templateName), parent, proc, param);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE, const DialogTemplate* dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM param) {
  if (!dialogTemplate) return -1;
  // The copy drops WS_VISIBLE so that RunModalDialog decides whether to show the dialog; a dialog
  // whose loop is ended before it starts is never seen.
  DialogTemplate hidden = *dialogTemplate;
  hidden.style &= ~WS_VISIBLE;
  HWND dialog = vqplatform::CreateDialogFromTemplate(hidden, parent, AdaptProc(proc), param);
  if (!dialog) return -1;
  return vqplatform::RunModalDialog(dialog, parent);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  return DialogBoxIndirectParamW(instance, TemplateByName(templateName), parent, proc, param);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  std::shared_ptr<vqplatform::DialogState> state = vqplatform::StateOf(dialog);
  if (!state) return FALSE;
  // The modal loop watches this flag. The window is destroyed by RunModalDialog, not here, so for
  // a modeless dialog EndDialog only hides it.
  state->ended = true;
  state->result = result;
  // The owner is enabled before the dialog goes, so it takes the activation.
  if (HWND owner = std::exchange(state->disabledOwner, nullptr); owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  ShowWindow(dialog, SW_HIDE);
  // WM_NULL wakes a modal loop that is blocked waiting for a message, so it checks done again.
  PostMessageW(dialog, WM_NULL, 0, 0);
  return TRUE;
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<vqplatform::DialogState> state = vqplatform::StateOf(dialog);
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(dialog, &client);
      // The brush comes from WM_CTLCOLORDLG. The default branch answers 0 to that message, which
      // falls back on the button-face colour.
      auto brush = reinterpret_cast<HBRUSH>(SendMessageW(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(dialog, &paint);
      // Without a caption the presenter adds no frame: the dialog draws its own.
      DWORD style = vqplatform::StyleOf(dialog);
      // A top-level dialog with a border or modal frame but without a full caption gets a raised
      // edge inside its client area.
      if (dc && !(style & WS_CHILD) && (style & WS_CAPTION) != WS_CAPTION && (style & (WS_BORDER | DS_MODALFRAME))) {
        RECT client{};
        GetClientRect(dialog, &client);
        DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
      }
      EndPaint(dialog, &paint);
      return 0;
    }
    case WM_CLOSE: vqplatform::PressCancel(dialog); return 0;
    case WM_GETFONT: return state ? reinterpret_cast<LRESULT>(state->font) : 0;
    case WM_SETFONT:
      if (state) state->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case DM_GETDEFID:
      // The first child whose dialog code claims DLGC_DEFPUSHBUTTON wins. With none, IDOK is
      // reported, always with DC_HASDEFID.
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (vqplatform::DialogCode(child, nullptr) & DLGC_DEFPUSHBUTTON) return MAKELRESULT(GetDlgCtrlID(child), DC_HASDEFID);
      return MAKELRESULT(IDOK, DC_HASDEFID);
    case DM_SETDEFID:
      // Every push button is restyled with a redraw: the one with the given id becomes the default
      // and all the others plain buttons.
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        LRESULT code = vqplatform::DialogCode(child, nullptr);
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
        bool isDefault = GetDlgCtrlID(child) == static_cast<int>(wParam);
        SendMessageW(child, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
      }
      return TRUE;
    case WM_NEXTDLGCTL: {
      // A nonzero LOWORD(lParam) makes wParam a control handle. Otherwise a nonzero wParam moves
      // to the previous tab item from the focus and zero to the next.
      HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : GetNextDlgTabItem(dialog, GetFocus(), wParam ? TRUE : FALSE);
      vqplatform::FocusControl(target);
      return 0;
    }
    case WM_SETFOCUS: vqplatform::RestoreFocus(dialog, state.get(), false); return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        vqplatform::RestoreFocus(dialog, state.get(), true);
      } else if (state) {
        HWND focus = GetFocus();
        // On deactivation the focused control is remembered only if it belongs to this dialog.
        state->savedFocus = focus && IsChild(dialog, focus) ? focus : nullptr;
      }
      return 0;
    case WM_GETDLGCODE: return 0;
    case WM_MOUSEWHEEL: vqplatform::ScrollViewByWheel(dialog, GET_WHEEL_DELTA_WPARAM(wParam)); return 0;
    default:
      // The WM_CTLCOLOR messages answer 0 (no brush), so the background and the controls use their
      // default colours.
      if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) return 0;
      return DefWindowProcW(dialog, message, wParam, lParam);
  }
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) {
    // A missing control gives an empty string when the buffer has room for the terminator.
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(control, buffer, maxCount));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SetWindowTextW(control, text) : FALSE;
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  HWND control = GetDlgItem(dialog, id);
  if (!control) return 0;
  wchar_t text[64] = {};
  // At most 63 characters are read. Only spaces, not tabs, are skipped before and after the
  // number.
  GetWindowTextW(control, text, 64);
  const wchar_t* p = text;
  while (*p == L' ') ++p;
  bool negative = false;
  if (*p == L'-' && isSigned) negative = true, ++p;
  // Example: "  -42 " with isSigned gives -42, returned as 0xFFFFFFD6 with translated TRUE.
  // Without isSigned, the '-' fails this digit test and 0 is returned.
  if (*p < L'0' || *p > L'9') return 0;
  long long value = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    value = value * 10 + (*p - L'0');
    // Stops as soon as the digits pass 32 bits, so the long long never overflows.
    if (value > 0xFFFFFFFFLL) return 0;
  }
  while (*p == L' ') ++p;
  if (*p) return 0;
  if (negative) value = -value;
  // A signed result must fit an int: "2147483648" fails, "-2147483648" passes.
  if (isSigned && (value > 0x7FFFFFFFLL || value < -0x80000000LL)) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(value);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // A signed value reinterprets the bits, so 0xFFFFFFFF is written as -1.
  std::wstring text = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemTextW(dialog, id, text.c_str());
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessageW(control, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return FALSE;
  SendMessageW(control, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  // A missing control gives 0 (BST_UNCHECKED) through SendDlgItemMessageW.
  return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  // Ids with no control are skipped, and a checkId outside the range unchecks every button; the
  // result is always TRUE.
  for (int id = firstId; id <= lastId; ++id)
    if (HWND control = GetDlgItem(dialog, id)) SendMessageW(control, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}
