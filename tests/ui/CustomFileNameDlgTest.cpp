// The name dialog driven through its window with typed keys and clicks.
#include <gtest/gtest.h>

#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/RectFunctions.h"
#include "platform/win/Dialog.h"
#include "platform/win/InputFocus.h"
#include "platform/win/MessageBox.h"
#include "platform/win/TestInput.h"
#include "platform/win/Window.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/ScreenshotSupport.h"
#include "ui/CustomFileNameDlg.h"
#include "tests/support/MessageBoxes.h"

using vqplatform::ModalScript;

namespace {

// These are the control ids of the name edit and of its label in the dialog template.
constexpr int kEdit = 1090;
constexpr int kLabel = 1092;

// Text longer than 255 characters comes back truncated, because the buffer holds 256 wide
// characters.
std::wstring ItemText(HWND dialog, int id) {
  wchar_t text[256] = {};
  GetDlgItemTextW(dialog, id, text, 256);
  return text;
}

class CustomFileNameDlgTest : public ::testing::Test {
 protected:
  // The message box log is cleared before and after each test, so every test sees only the boxes
  // it caused.
  void SetUp() override {
    vqres::LoadResources();
    vqplatform::ClearMessageBoxLog();
  }
  void TearDown() override { vqplatform::ClearMessageBoxLog(); }
};

// The constructor takes the parent, the mode and the language; language 2 here still expects the
// Simplified Chinese label below.
TEST_F(CustomFileNameDlgTest, TypedNameIsAcceptedWithEnter) {
  CCustomFileNameDlg dialog(nullptr, 0, 2);
  std::wstring label;
  ModalScript script({
      [&](HWND d) {
        label = ItemText(d, kLabel);
        // The edit must have focus when the dialog opens, or the typed keys would not reach it.
        EXPECT_EQ(GetFocus(), GetDlgItem(d, kEdit));
        vqplatform::TypeText(L"report 7.v2");
        vqplatform::PressKey(VK_RETURN);
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetName(), L"report 7.v2");
  EXPECT_EQ(label, L"文件名:");
  EXPECT_TRUE(vqplatform::MessageBoxLog().empty());
}

TEST_F(CustomFileNameDlgTest, EveryForbiddenCharacterKeepsTheDialogOpenAndEmptiesTheEdit) {
  // Each of the eight forbidden characters gets a fresh dialog and box expectation, and is typed
  // between "a" and "b", e.g. "a?b".
  for (wchar_t bad : std::wstring(L"\\/:*?<>|")) {
    vqtest::ExpectedBoxes boxes;
    boxes.Expect(L"File name contains unsupported characters, such as \n/ \\ : * ? < > |");
    CCustomFileNameDlg dialog(nullptr, 0, 2);
    std::wstring afterRefusal;
    bool openAfterRefusal = false;
    ModalScript script({
        [&](HWND d) {
          (void)d;
          vqplatform::TypeText(std::wstring(L"a") + bad + L"b");
          vqplatform::PressKey(VK_RETURN);
        },
        [&](HWND d) {
          afterRefusal = ItemText(d, kEdit);
          openAfterRefusal = IsWindowVisible(d) && !vqplatform::IsModalDialogEnded(d);
          vqplatform::TypeText(L"fine");
          vqplatform::ClickControl(d, IDOK);
        },
    });
    // The cast only labels a failure; every forbidden character is ASCII, so it survives the
    // narrowing.
    EXPECT_EQ(dialog.DoModal(), IDOK) << static_cast<char>(bad);
    EXPECT_EQ(afterRefusal, L"") << static_cast<char>(bad);
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(dialog.GetName(), L"fine");
    auto log = vqplatform::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, L"File name contains unsupported characters, such as \n/ \\ : * ? < > |");
    EXPECT_EQ(log[0].caption, L"");
    EXPECT_EQ(log[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  }
}

// Language 1 gives the Traditional Chinese empty-name text.
TEST_F(CustomFileNameDlgTest, EmptyNameIsRefusedAndSpacesAreAccepted) {
  vqtest::ExpectedBoxes boxes;
  boxes.Expect(L"檔案名不能為空!");
  CCustomFileNameDlg dialog(nullptr, 0, 1);
  ModalScript script({
      [](HWND d) { vqplatform::ClickControl(d, IDOK); },
      [](HWND d) {
        EXPECT_FALSE(vqplatform::IsModalDialogEnded(d));
        // Clicking the edit gives it focus so that the spaces typed next land in it.
        vqplatform::ClickControl(d, kEdit);
      },
      [](HWND d) {
        vqplatform::TypeText(L"   ");
        vqplatform::ClickControl(d, IDOK);
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // A name of only spaces is taken as it is, not trimmed and refused as empty.
  EXPECT_EQ(dialog.GetName(), L"   ");
  auto log = vqplatform::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, L"檔案名不能為空!");
  EXPECT_EQ(log[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

// Both ways of cancelling discard whatever was typed, and GetName returns an empty name.
TEST_F(CustomFileNameDlgTest, CancelGivesAnEmptyNameByButtonAndByEscape) {
  {
    CCustomFileNameDlg dialog(nullptr, 0, 0);
    ModalScript script({[](HWND d) {
      vqplatform::TypeText(L"typed but cancelled");
      vqplatform::ClickControl(d, IDCANCEL);
    }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetName(), L"");
  }
  {
    CCustomFileNameDlg dialog(nullptr, 0, 0);
    ModalScript script({[](HWND) {
      vqplatform::TypeText(L"x");
      vqplatform::PressKey(VK_ESCAPE);
    }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetName(), L"");
  }
}

// Mode 1 is the watermark mode: the label reads "水印名:" instead of the file-name label.
TEST_F(CustomFileNameDlgTest, WatermarkModeLabelsTheFieldAndTabReachesTheButtons) {
  CCustomFileNameDlg dialog(nullptr, 1, 0);
  std::wstring label;
  ModalScript script({
      [&](HWND d) {
        label = ItemText(d, kLabel);
        vqplatform::TypeText(L"水印");
        // From the edit, the first Tab reaches OK and the second reaches Cancel; Space then
        // presses the focused Cancel.
        vqplatform::PressKey(VK_TAB);
        vqplatform::PressKey(VK_TAB);
      },
      [](HWND d) {
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDCANCEL));
        vqplatform::PressKey(VK_SPACE);
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(label, L"水印名:");
}

// SetLanguageTexts changes the messages of the same object. Language 7, which is outside the
// three, still expects the Traditional texts. The Simplified message ends in a full-width "！" and
// the Traditional one in "!".
TEST_F(CustomFileNameDlgTest, MessagesFollowTheLanguage) {
  CCustomFileNameDlg simplified(nullptr, 0, 0);
  EXPECT_EQ(simplified.ForbiddenCharacterMessage(), L"文件名中不能包含下列任何字符:\n/ \\ : * ? < > |");
  EXPECT_EQ(simplified.EmptyNameMessage(), L"文件名不能为空！");
  simplified.SetLanguageTexts(1);
  EXPECT_EQ(simplified.ForbiddenCharacterMessage(), L"檔案名中不能包含下列任何字元:\n/ \\ : * ? < > |");
  simplified.SetLanguageTexts(7);
  EXPECT_EQ(simplified.EmptyNameMessage(), L"檔案名不能為空!");
}

TEST_F(CustomFileNameDlgTest, ScreenshotsInAllThreeLanguagesShowTheTemplateLayout) {
  const char* names[] = {"file_name_dialog_zh_cn.png", "file_name_dialog_zh_tw.png", "file_name_dialog_en.png"};
  for (int language = 0; language < 3; ++language) {
    CCustomFileNameDlg dialog(nullptr, 0, language);
    std::string saved;
    RECT client{}, edit{};
    ModalScript script({
        [](HWND) { vqplatform::TypeText(L"Scan 01"); },
        [&](HWND d) {
          saved = vqtest::SaveScreenshot(d, names[language]);
          GetClientRect(d, &client);
          GetWindowRect(GetDlgItem(d, kEdit), &edit);
          POINT origin{0, 0};
          ClientToScreen(d, &origin);
          // Subtracting the client origin in screen coordinates turns the edit's screen rectangle
          // into client coordinates.
          OffsetRect(&edit, -origin.x, -origin.y);
          vqplatform::ClickControl(d, IDCANCEL);
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_FALSE(saved.empty());
    std::string png = vqtest::ReadFile(saved);
    ASSERT_GT(png.size(), 8u);
    // A PNG signature carries "PNG" in bytes 1 to 3, after a leading non-ASCII byte.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // 246 x 72 dialog units in the 9-point dialog font, edit at 54, 17.
    RECT dialogUnits{0, 0, 246, 72}, editUnits{54, 17, 234, 31};
    HFONT font = vqplatform::CreateDialogFont(L"MS Shell Dlg", 9);
    // The base units of the 9-point MS Shell Dlg font turn the template's dialog units into
    // pixels. Only the client size and the edit's top-left corner are compared.
    vqplatform::DialogBaseUnits base = vqplatform::BaseUnitsOfFont(font);
    DeleteObject(font);
    RECT expected = vqplatform::DialogUnitsToPixels(dialogUnits, base);
    RECT expectedEdit = vqplatform::DialogUnitsToPixels(editUnits, base);
    EXPECT_EQ(client.right, expected.right);
    EXPECT_EQ(client.bottom, expected.bottom);
    EXPECT_EQ(edit.left, expectedEdit.left);
    EXPECT_EQ(edit.top, expectedEdit.top);
  }
}

}  // namespace
