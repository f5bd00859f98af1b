// The dialog manager: modal loops, default and cancel buttons, tab order,
// modeless dialogs, accelerators, popup menus, message boxes and the folder
// browser without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/PathEncoding.h"
#include "platform/win/Accelerators.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/FolderBrowser.h"
#include "platform/win/GdiSurface.h"
#include "platform/win/InputFocus.h"
#include "platform/win/Menu.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/TestInput.h"
#include "platform/win/Window.h"
#include "platform/win/WindowActivation.h"
#include "tests/platform/MessageTestSupport.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Windows.h"

namespace {

using vqplatform::ModalScript;

// Builds the one template every test shares, once, and returns a reference so callers can pass a
// stable pointer. Edit 101 lacks WS_VISIBLE and edit 102 is disabled, so neither can take focus.
// Apply (103) is the default push button, so Enter ends with 103 rather than IDOK. The template
// has no WS_VISIBLE of its own: modeless tests copy it and add the bit.
const DialogTemplate& Form() {
  static const DialogTemplate form{
      WS_POPUP | DS_SETFONT | DS_MODALFRAME, 0, 0, 0, 160, 80, L"Form", L"MS Shell Dlg", 9,
      {
          {100, WC_EDIT, L"", WS_VISIBLE | WS_TABSTOP, WS_EX_CLIENTEDGE, 7, 7, 80, 14},
          {101, WC_EDIT, L"", WS_TABSTOP, WS_EX_CLIENTEDGE, 7, 25, 80, 14},  // hidden
          {102, WC_EDIT, L"", WS_VISIBLE | WS_TABSTOP | WS_DISABLED, WS_EX_CLIENTEDGE, 7, 43, 80, 14},
          {103, WC_BUTTON, L"Apply", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 100, 7, 50, 14},
          {IDOK, WC_BUTTON, L"OK", WS_VISIBLE | WS_TABSTOP, 0, 100, 25, 50, 14},
          {IDCANCEL, WC_BUTTON, L"Cancel", WS_VISIBLE | WS_TABSTOP, 0, 100, 43, 50, 14},
      }};
  return form;
}

// A dialog procedure that ends on every button with the button's id.
INT_PTR EndOnButton(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // Returning TRUE from WM_INITDIALOG lets the dialog manager put the focus on the first tab stop,
  // edit 100, which the tab-order test reads as its start.
  if (message == WM_INITDIALOG) return TRUE;
  // BN_CLICKED is zero, so commands from Enter and Escape, which also carry notification zero, end
  // the dialog here too. Accelerator commands carry 1 and do not.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    // The button's id becomes the value DialogBoxIndirectParamW returns, which is what the tests
    // compare against 103, IDOK or IDCANCEL.
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

// Counts WM_APP messages in the window's user data, which starts at zero. This lets a test see
// whether messages posted to the owner were dispatched.
LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, GetWindowLongPtrW(hwnd, GWLP_USERDATA) + 1);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class DialogModalTest : public ::testing::Test {
 protected:
  // Registers the owner's class and creates a visible owner afresh for each test. It also clears
  // the message box log, so a test's log holds only its own boxes.
  void SetUp() override {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = CountingProc;
    windowClass.lpszClassName = L"DialogModalTestOwner";
    RegisterClassW(&windowClass);
    owner_ = CreateWindowExW(0, L"DialogModalTestOwner", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    vqplatform::ClearMessageBoxLog();
  }
  void TearDown() override {
    // The owner is destroyed before its class is unregistered, because UnregisterClassW fails
    // while a window of the class still exists.
    DestroyWindow(owner_);
    UnregisterClassW(L"DialogModalTestOwner", nullptr);
  }
  HWND owner_ = nullptr;
};

// The script's steps run in turn while the dialog's modal loop is up.
TEST_F(DialogModalTest, ModalLoopDispatchesPostedMessagesAndDisablesTheOwner) {
  bool ownerEnabledDuring = true;
  ModalScript script({
      [&](HWND) {
        // Sampled inside the loop, because the owner is enabled again once the dialog ends.
        ownerEnabledDuring = IsWindowEnabled(owner_) != FALSE;
        // Both posts go to the owner, not the dialog. A count of 2 afterwards shows the dialog's
        // own loop dispatched other windows' queued messages.
        PostMessageW(owner_, WM_APP, 0, 0);
        PostMessageW(owner_, WM_APP, 0, 0);
      },
      [](HWND dialog) { vqplatform::ClickControl(dialog, IDOK); },
  });
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &Form(), owner_, EndOnButton, 0), IDOK);
  EXPECT_FALSE(ownerEnabledDuring);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_EQ(GetWindowLongPtrW(owner_, GWLP_USERDATA), 2);
}

// Activation moves with the modal dialog and back: the owner saves the
// focus of its control when the dialog comes and gets it back when it goes;
// while it runs, activating the disabled owner activates the dialog.
TEST_F(DialogModalTest, ModalDialogTakesTheActivationAndGivesTheOwnersFocusBack) {
  // Logs only WM_ACTIVATE states. Returning false leaves every message to the default handling.
  std::vector<WPARAM> ownerActivations;
  DialogTemplate visible = Form();
  visible.style |= WS_VISIBLE;
  HWND form = vqplatform::CreateDialogFromTemplate(visible, nullptr, [&](HWND, UINT message, WPARAM wParam, LPARAM,
                                                                          LRESULT*) {
    if (message == WM_ACTIVATE) ownerActivations.push_back(LOWORD(wParam));
    return false;
  }, 0);
  ASSERT_NE(form, nullptr);
  HWND apply = GetDlgItem(form, 103);
  // Focusing Apply also makes the form active. This is the focus the form must get back after the
  // modal dialog closes.
  SetFocus(apply);
  EXPECT_EQ(GetActiveWindow(), form);
  HWND activeDuring = nullptr, redirected = nullptr;
  ModalScript script({
      [&](HWND dialog) {
        activeDuring = GetActiveWindow();
        // Returns the window that actually became active. Because the form is disabled while the
        // modal dialog runs, the dialog is expected instead.
        redirected = vqplatform::ActivateTopLevel(form, WA_CLICKACTIVE);  // a click on the disabled owner
        vqplatform::ClickControl(dialog, IDOK);
      },
  });
  // Here the form is the owner, not owner_, so it is the form that is disabled and then
  // reactivated.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &Form(), form, EndOnButton, 0), IDOK);
  EXPECT_NE(activeDuring, form);
  EXPECT_EQ(redirected, activeDuring);
  EXPECT_EQ(GetActiveWindow(), form);
  EXPECT_EQ(GetFocus(), apply);
  // Exactly three entries: the redirected click on the disabled form adds no activation of its
  // own.
  EXPECT_EQ(ownerActivations, (std::vector<WPARAM>{WA_ACTIVE, WA_INACTIVE, WA_ACTIVE}));
  DestroyWindow(form);
  // With the last active window gone, no window is active.
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

// The window manager's focus came to a window and left the program again
// before the window's thread ran the activation: once the thread has run
// both, the process is inactive and told so last.
TEST_F(DialogModalTest, ActivationQueuedBeforeTheFocusLeftDoesNotOutliveIt) {
  std::vector<WPARAM> activateApp;
  DialogTemplate visible = Form();
  visible.style |= WS_VISIBLE;
  auto logApp = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message == WM_ACTIVATEAPP) activateApp.push_back(wParam);
    return false;
  };
  HWND first = vqplatform::CreateDialogFromTemplate(visible, nullptr, logApp, 0);
  HWND second = vqplatform::CreateDialogFromTemplate(visible, nullptr, logApp, 0);
  ASSERT_TRUE(first && second);
  vqplatform::ActivateTopLevel(first, WA_ACTIVE);
  ASSERT_EQ(vqplatform::ForegroundWindowOfProcess(), first);
  // Cleared after the first activation so that only the notifications caused by the other thread
  // are checked.
  activateApp.clear();
  std::thread presenter([&] {
    vqplatform::ActivateTopLevel(second, WA_ACTIVE);  // queued on this thread
    vqplatform::DeactivateProcess();
  });
  // Joining first ensures both the queued activation and the deactivation have happened before
  // this thread runs the stale activation.
  presenter.join();
  vqtest::DispatchQueued();
  EXPECT_EQ(vqplatform::ForegroundWindowOfProcess(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  // Asserted first, because back() on an empty vector is undefined.
  ASSERT_FALSE(activateApp.empty());
  EXPECT_EQ(activateApp.back(), static_cast<WPARAM>(FALSE));
  vqplatform::ActivateTopLevel(first, WA_ACTIVE);  // the focus back: the process is told it is active again
  EXPECT_EQ(activateApp.back(), static_cast<WPARAM>(TRUE));
  DestroyWindow(second);
  DestroyWindow(first);
}

TEST_F(DialogModalTest, QuitEndsTheLoopAndIsPostedAgain) {
  ModalScript script({[](HWND) { PostQuitMessage(3); }});
  // A quit message inside the modal loop ends the dialog with -1 instead of a button id.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &Form(), owner_, EndOnButton, 0), -1);
  MSG msg{};
  // The quit is posted again with its exit code 3, so the caller's own loop still sees it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(DialogModalTest, EnterPressesTheDefaultButtonAndEscapeCancels) {
  {
    ModalScript script({[](HWND) { vqplatform::PressKey(VK_RETURN); }});
    // Enter yields 103, the default push button, rather than IDOK.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &Form(), owner_, EndOnButton, 0), 103);
  }
  {
    ModalScript script({[](HWND) { vqplatform::PressKey(VK_ESCAPE); }});
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &Form(), owner_, EndOnButton, 0), IDCANCEL);
  }
  {
    // Enter on a focused push button presses that one; a disabled cancel
    // button makes Escape do nothing.
    ModalScript script({
        [](HWND dialog) {
          // With Cancel disabled, Escape ends nothing, so the second step gets to run.
          EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
          vqplatform::PressKey(VK_ESCAPE);
        },
        [](HWND dialog) {
          // With a push button focused, Enter presses that button (IDOK) rather than the default,
          // Apply.
          SetFocus(GetDlgItem(dialog, IDOK));
          vqplatform::PressKey(VK_RETURN);
        },
    });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &Form(), owner_, EndOnButton, 0), IDOK);
  }
}

TEST_F(DialogModalTest, TabSkipsHiddenAndDisabledControlsAndWraps) {
  std::vector<int> visited;
  ModalScript script({
      [&](HWND) {
        visited.push_back(GetDlgCtrlID(GetFocus()));
        // Trace from 100: the first Tab goes to 103, then IDOK, then IDCANCEL. The fourth wraps to
        // 100, skipping hidden 101 and disabled 102 each time.
        for (int i = 0; i < 4; ++i) vqplatform::PressKey(VK_TAB);
      },
      [&](HWND) {
        visited.push_back(GetDlgCtrlID(GetFocus()));
        // Shift stays held across the step boundary and is released only in the next step.
        // Shift+Tab from 100 wraps backwards to IDCANCEL.
        vqplatform::SetKeyDown(VK_SHIFT, true);
        vqplatform::PressKey(VK_TAB);
      },
      [&](HWND dialog) {
        vqplatform::SetKeyDown(VK_SHIFT, false);
        visited.push_back(GetDlgCtrlID(GetFocus()));
        // 9 matches no button, so the returned 9 proves this step ended the dialog.
        EndDialog(dialog, 9);
      },
  });
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &Form(), owner_, EndOnButton, 0), 9);
  EXPECT_EQ(visited, (std::vector<int>{100, 100, IDCANCEL}));
}

TEST_F(DialogModalTest, TemplatesAreFoundByIdAndMissingOnesFail) {
  vqplatform::RegisterDialogTemplate(4711, &Form());
  ModalScript script({[](HWND dialog) { vqplatform::ClickControl(dialog, IDCANCEL); }});
  // The id is passed as an integer resource through MAKEINTRESOURCEW and resolved through the
  // registered template.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4711), owner_, EndOnButton, 0), IDCANCEL);
  // An unregistered id fails the usual ways: -1 from the modal call and nullptr from the modeless
  // one.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4712), owner_, EndOnButton, 0), -1);
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(4712), owner_, EndOnButton, 0), nullptr);
}

TEST_F(DialogModalTest, ModelessDialogsLiveUntilDestroyed) {
  DialogTemplate visible = Form();
  visible.style |= WS_VISIBLE;
  HWND dialog = CreateDialogIndirectParamW(nullptr, &visible, owner_, EndOnButton, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(IsWindowVisible(dialog));
  // Unlike a modal dialog, a modeless one leaves its owner enabled.
  EXPECT_TRUE(IsWindowEnabled(owner_));
  SetDlgItemTextW(dialog, 100, L"42");
  BOOL translated = FALSE;
  EXPECT_EQ(GetDlgItemInt(dialog, 100, &translated, TRUE), 42u);
  EXPECT_TRUE(translated);
  // A string with a non-digit in it is not translated, so GetDlgItemInt reports FALSE through its
  // flag.
  SetDlgItemTextW(dialog, 100, L"4x2");
  GetDlgItemInt(dialog, 100, &translated, TRUE);
  EXPECT_FALSE(translated);
  EXPECT_TRUE(DestroyWindow(dialog));
  EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(DialogModalTest, AcceleratorsTurnKeysIntoCommands) {
  // VK_SPACE carries FVIRTKEY, so it matches a key-down. The 'o' entry has no FVIRTKEY, so it
  // matches a WM_CHAR of that character. The 'P' entry also requires Control.
  ACCEL entries[] = {{FVIRTKEY, VK_SPACE, 32774}, {0, L'o', 32778}, {FVIRTKEY | FCONTROL, 'P', 32775}};
  HACCEL table = CreateAcceleratorTableW(entries, 3);
  ASSERT_NE(table, nullptr);
  std::vector<int> commands;
  DialogTemplate visible = Form();
  HWND dialog = vqplatform::CreateDialogFromTemplate(
      visible, nullptr,
      [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
        // Accelerator commands arrive as WM_COMMAND with 1 in the high word, so only those are
        // logged.
        if (message == WM_COMMAND && HIWORD(wParam) == 1) commands.push_back(LOWORD(wParam));
        return false;
      },
      0);
  MSG space{dialog, WM_KEYDOWN, VK_SPACE, 0, 0, {0, 0}};
  MSG letter{dialog, WM_CHAR, L'o', 0, 0, {0, 0}};
  MSG plainP{dialog, WM_KEYDOWN, 'P', 0, 0, {0, 0}};
  EXPECT_TRUE(TranslateAcceleratorW(dialog, table, &space));
  EXPECT_TRUE(TranslateAcceleratorW(dialog, table, &letter));
  // Without Control down, the Ctrl+P entry does not match a plain P.
  EXPECT_FALSE(TranslateAcceleratorW(dialog, table, &plainP));
  vqplatform::SetKeyDown(VK_CONTROL, true);
  EXPECT_TRUE(TranslateAcceleratorW(dialog, table, &plainP));
  vqplatform::SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(commands, (std::vector<int>{32774, 32778, 32775}));
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  // Once the table is destroyed, translating through its handle fails.
  EXPECT_FALSE(TranslateAcceleratorW(dialog, table, &space));
  DestroyWindow(dialog);
}

TEST_F(DialogModalTest, PopupMenusAreAnsweredByTheHook) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 32786, L"删除");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 32787, L"Insert");
  vqplatform::PopupMenuRecord seen{};
  UINT pick = 32786;
  // The hook gets the menu's record and answers with a command id. Its texts include the
  // separator's slot, which is why there are 3 entries for 3 items.
  vqplatform::SetPopupMenuAnswer([&](const vqplatform::PopupMenuRecord& record) {
    seen = record;
    return pick;
  });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 20, 0, owner_, nullptr), 32786);
  ASSERT_EQ(seen.texts.size(), 3u);
  EXPECT_EQ(seen.texts[0], L"删除");
  EXPECT_EQ(seen.where.y, 20);
  pick = 32787;  // grayed: not chosen
  // The hook picked a grayed item, so the call returns 0 instead of that command.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  EnableMenuItem(menu, 32787, MF_ENABLED);
  // Without TPM_RETURNCMD the call returns nonzero and posts WM_COMMAND to the owner, which is
  // read back below.
  EXPECT_TRUE(TrackPopupMenu(menu, 0, 0, 0, 0, owner_, nullptr));
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(msg.wParam), 32787);
  vqplatform::SetPopupMenuAnswer(nullptr);
  // With no hook installed, the menu counts as dismissed and returns 0.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  std::vector<MenuItemTemplate> table{{MF_POPUP, 0, L"", {{MF_STRING, 5, L"Five", {}}}}};
  vqplatform::RegisterMenuTemplate(147, &table);
  // The registered template's top level holds one popup, whose first item has id 5.
  HMENU loaded = LoadMenuW(nullptr, MAKEINTRESOURCEW(147));
  HMENU popup = GetSubMenu(loaded, 0);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(GetMenuItemID(popup, 0), 5u);
  DestroyMenu(loaded);
  DestroyMenu(menu);
}

TEST_F(DialogModalTest, TheLayersPopupMenuIsDrivenByKeysAndClicks) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 32787, L"插入 Insert");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, 32786, L"删除 Delete");
  AppendMenuW(menu, MF_STRING | MF_CHECKED, 32788, L"Keep sources");
  {
    ModalScript script({[](HWND window) {
      // The screenshot runs only when the variable is set. Its Down is undone by Up, so the
      // highlight the next Down starts from is the same either way.
      if (const char* folder = std::getenv("VQ_SCREENSHOT_DIR")) {
        vqplatform::PressKey(VK_DOWN);
        vqtest::DispatchQueued();
        vqplatform::RepaintWindowTree(window);
        vqplatform::SaveWindowAsPng(window, std::string(folder) + "/popup_menu.png");
        vqplatform::PressKey(VK_UP);
      }
      // One Down passes over the grayed first item and the separator and lands on 32786.
      vqplatform::PressKey(VK_DOWN);  // the grayed item and the separator are skipped
      vqplatform::PressKey(VK_RETURN);
    }});
    EXPECT_EQ(vqplatform::RunPopupMenu(menu, 40, 50, owner_), 32786u);
  }
  {
    UINT shownAt = 0;
    ModalScript script({[&](HWND window) {
      RECT rect{};
      GetWindowRect(window, &rect);
      // Packs the window's top-left as left*1000+top. A menu at (40,50) gives 40*1000+50 = 40050.
      shownAt = static_cast<UINT>(rect.left * 1000 + rect.top);
      GetClientRect(window, &rect);
      vqplatform::ClickAt(window, POINT{30, rect.bottom - 8});  // the last row
    }});
    EXPECT_EQ(vqplatform::RunPopupMenu(menu, 40, 50, owner_), 32788u);
    EXPECT_EQ(shownAt, 40050u);
  }
  {
    ModalScript script({[](HWND window) { vqplatform::ClickAt(window, POINT{30, 8}); },  // grayed: stays open
                        [](HWND) { vqplatform::PressKey(VK_ESCAPE); }});
    EXPECT_EQ(vqplatform::RunPopupMenu(menu, 0, 0, owner_), 0u);
    // Both steps ran, so the click on the grayed row did not close the menu; Escape did.
    EXPECT_EQ(script.StepsRun(), 2u);
  }
  {
    // A click on the owner, outside the menu, dismisses it with 0.
    ModalScript script({[&](HWND) { vqplatform::ClickAt(owner_, POINT{5, 5}); }});
    EXPECT_EQ(vqplatform::RunPopupMenu(menu, 0, 0, owner_), 0u);
  }
  // "#32768" is the menu window's class name. Finding none means no menu window outlived its run.
  EXPECT_EQ(FindWindowW(L"#32768", nullptr), nullptr);
  DestroyMenu(menu);
}

TEST_F(DialogModalTest, MessageBoxesAreRecordedAndAnswered) {
  vqplatform::SetMessageBoxAnswer(nullptr);  // the layer's own answers, not the tests' rule
  EXPECT_EQ(MessageBoxW(owner_, L"Saved", L"", MB_OK | MB_ICONINFORMATION), IDOK);
  // The default answer is the default button: MB_DEFBUTTON2 of Yes/No gives IDNO.
  EXPECT_EQ(MessageBoxW(owner_, L"Again?", L"Title", MB_YESNO | MB_DEFBUTTON2), IDNO);
  vqplatform::SetMessageBoxAnswer([](const vqplatform::MessageBoxRecord&) { return IDRETRY; });
  EXPECT_EQ(MessageBoxW(nullptr, L"Failed", nullptr, MB_RETRYCANCEL), IDRETRY);
  // Removed again so the IDRETRY rule does not leak into later tests.
  vqplatform::SetMessageBoxAnswer(nullptr);
  auto log = vqplatform::MessageBoxLog();
  // All three boxes are logged, whether the layer or the hook answered them.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].caption, L"Title");
  EXPECT_EQ(log[2].text, L"Failed");
}

TEST_F(DialogModalTest, TheLayersMessageBoxDialogAnswersByItsButtons) {
  // Fixes the button texts to English so the focused button's text can be compared with "No".
  vqtest::LanguageScope english("en_US.UTF-8");
  {
    std::wstring shown;
    ModalScript script({[&](HWND box) {
      shown = [&] {
        wchar_t text[128] = {};
        GetWindowTextW(GetFocus(), text, 128);
        return std::wstring(text);
      }();
      if (const char* folder = std::getenv("VQ_SCREENSHOT_DIR")) {
        vqplatform::RepaintWindowTree(box);
        vqplatform::SaveWindowAsPng(box, std::string(folder) + "/message_box.png");
      }
      vqplatform::PressKey(VK_RETURN);
    }});
    EXPECT_EQ(vqplatform::RunMessageBoxDialog(owner_, L"文件名不能为空！\nSave the capture anyway?", L"",
                                              MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION),
              IDNO);
    // The box opens with its default button focused: the second of Yes/No/Cancel, "No".
    EXPECT_EQ(shown, L"No");
  }
  {
    ModalScript script({[](HWND) { vqplatform::PressKey(VK_ESCAPE); }});
    EXPECT_EQ(vqplatform::RunMessageBoxDialog(owner_, L"Failed", L"Title", MB_RETRYCANCEL), IDCANCEL);
  }
  {
    // Yes/No has no Cancel: Escape does nothing.
    ModalScript script({[](HWND) { vqplatform::PressKey(VK_ESCAPE); },
                        [](HWND box) { vqplatform::ClickControl(box, IDYES); }});
    EXPECT_EQ(vqplatform::RunMessageBoxDialog(owner_, L"Delete?", L"", MB_YESNO), IDYES);
    EXPECT_EQ(script.StepsRun(), 2u);
  }
  {
    ModalScript script({[](HWND) { vqplatform::PressKey(VK_ESCAPE); }});
    // MB_OK has only OK, so Escape answers IDOK.
    EXPECT_EQ(vqplatform::RunMessageBoxDialog(owner_, L"Done", L"", MB_OK), IDOK);
  }
}

TEST_F(DialogModalTest, TheLayersFolderDialogOpensSubfoldersAndReturnsTheChoice) {
  std::filesystem::path root = vqtest::TempPath("photos");
  std::filesystem::create_directories(root / "2024" / "january");
  std::filesystem::create_directories(root / "scans");
  // The hidden folder and the file must not appear in the list, which shows only "..", "2024" and
  // "scans".
  std::filesystem::create_directories(root / ".hidden");
  vqtest::WriteFile(root / "note.txt", "not a folder");
  auto rowTexts = [](HWND dialog) {
    std::vector<std::wstring> texts;
    HWND list = GetDlgItem(dialog, 101);
    for (int i = 0; i < SendMessageW(list, LVM_GETITEMCOUNT, 0, 0); ++i) {
      wchar_t text[64] = {};
      LVITEMW item{};
      item.pszText = text;
      item.cchTextMax = 64;
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      texts.push_back(text);
    }
    return texts;
  };
  auto doubleClickRow = [](HWND dialog, int row) {
    HWND list = GetDlgItem(dialog, 101);
    RECT rect{};
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
    // Posted at 3 pixels in from the row's left edge and halfway down it. Row 1 is "2024" because
    // row 0 is "..".
    PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(rect.left + 3, (rect.top + rect.bottom) / 2));
  };
  std::vector<std::wstring> first, inside;
  ModalScript script({
      [&](HWND dialog) {
        first = rowTexts(dialog);
        if (const char* folder = std::getenv("VQ_SCREENSHOT_DIR")) {
          vqplatform::RepaintWindowTree(dialog);
          vqplatform::SaveWindowAsPng(dialog, std::string(folder) + "/folder_dialog.png");
        }
        doubleClickRow(dialog, 1);  // "2024"
      },
      [&](HWND dialog) {
        inside = rowTexts(dialog);
        SetDlgItemTextW(dialog, 102, vq::FromFsPath(root / "missing").c_str());
        // A path that does not exist keeps the dialog open, which is why a third step runs.
        vqplatform::ClickControl(dialog, IDOK);  // no such folder: stays open
      },
      [&](HWND dialog) {
        SetDlgItemTextW(dialog, 102, vq::FromFsPath(root / "2024" / "january").c_str());
        vqplatform::ClickControl(dialog, IDOK);
      },
  });
  EXPECT_EQ(vqplatform::RunFolderBrowserDialog(owner_, L"选择文件夹", vq::FromFsPath(root)),
            vq::FromFsPath(root / "2024" / "january"));
  EXPECT_EQ(first, (std::vector<std::wstring>{L"..", L"2024", L"scans"}));
  EXPECT_EQ(inside, (std::vector<std::wstring>{L"..", L"january"}));
  ModalScript cancel({[](HWND dialog) { vqplatform::PressKey(VK_ESCAPE), (void)dialog; }});
  // Escape cancels, and the result is an empty string.
  EXPECT_EQ(vqplatform::RunFolderBrowserDialog(owner_, L"", vq::FromFsPath(root)), L"");
}

TEST_F(DialogModalTest, FolderBrowserIsAnsweredByTheHook) {
  wchar_t name[MAX_PATH] = {};
  BROWSEINFOW info{owner_, nullptr, name, L"选择文件夹", 0x55, nullptr, 0, 0};
  // With no hook answer, the browser counts as cancelled and returns nullptr.
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);  // no answer: cancelled
  vqplatform::SetFolderBrowserAnswer([](const vqplatform::FolderBrowserRecord&) { return L"/home/user/Scans/"; });
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  vqplatform::SetFolderBrowserAnswer(nullptr);
  ASSERT_NE(list, nullptr);
  wchar_t path[MAX_PATH] = {};
  EXPECT_TRUE(SHGetPathFromIDListW(list, path));
  EXPECT_STREQ(path, L"/home/user/Scans/");
  // The display-name buffer receives the last path component, "Scans", even though the answer ends
  // in a slash.
  EXPECT_STREQ(name, L"Scans");
  std::free(list);
  auto log = vqplatform::FolderBrowserLog();
  // Both calls are logged, the unanswered one too, with the title and flags exactly as passed.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].title, L"选择文件夹");
  EXPECT_EQ(log[0].flags, 0x55u);
  // Cleared here because SetUp clears only the message box log.
  vqplatform::ClearFolderBrowserLog();
}

}  // namespace
