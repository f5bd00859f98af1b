// The settings sheet driven through its pages with clicks and keys, on
// virtual cameras whose sizes fill the resolution list.
#include <gtest/gtest.h>

#include "app/IniFile.h"
#include "base/PathEncoding.h"
#include "platform/dshow/VirtualCamera.h"
#include "platform/win/Clock.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/FolderBrowser.h"
#include "platform/win/InputFocus.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/TestInput.h"
#include "platform/win/Window.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/LayoutCheck.h"
#include "tests/ui/ScreenshotSupport.h"
#include "ui/ImageParaDialog.h"
#include "ui/SystemInfoDialog.h"
#include "tests/support/Windows.h"
#include "tests/support/MessageBoxes.h"

using vqplatform::ModalScript;
using vqtest::DispatchQueued;

namespace {

// Id of the sheet's tab control: the pages are found among its child windows, and the tab in front
// is read from it with TCM_GETCURSEL.
constexpr int kTab = 1117;
using Ints = std::vector<int>;

// Reads into a fixed buffer of 256 wide characters, so a longer text comes back cut; a missing
// control leaves the buffer zeroed and gives an empty string.
std::wstring ItemText(HWND window, int id) {
  wchar_t text[256] = {};
  GetDlgItemTextW(window, id, text, 256);
  return text;
}

// Gets the count, then each entry's text in order; every entry is read into 64 wide characters, so
// longer entries would overflow the buffer the test owns.
std::vector<std::wstring> ComboEntries(HWND page, int id) {
  std::vector<std::wstring> entries;
  HWND box = GetDlgItem(page, id);
  for (int i = 0; i < static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0)); ++i) {
    wchar_t text[64] = {};
    SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

// The page (a child dialog inside the tab control) that holds a control.
HWND PageWith(HWND sheet, int controlId) {
  // Walks the tab control's children from the first sibling on and returns the first page holding
  // the id; if two pages held the same id, the earlier sibling would win.
  for (HWND page = GetWindow(GetDlgItem(sheet, kTab), GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT))
    if (GetDlgItem(page, controlId)) return page;
  return nullptr;
}
// Each page is found by a control id that only it holds; before the sheet creates its pages these
// return nullptr.
HWND ImagePage(HWND sheet) { return PageWith(sheet, 1038); }
HWND WaterMarkPage(HWND sheet) { return PageWith(sheet, 1103); }
HWND AdvancedPage(HWND sheet) { return PageWith(sheet, 1062); }

// Shown on its page, whichever page is in front.
bool ShownOnPage(HWND page, int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; }

// The dispatch after the click runs the sheet's handlers before the next step reads any state; a
// failed ASSERT_TRUE only leaves this helper, not the calling test.
void Click(HWND sheet, HWND window, int id) {
  ASSERT_TRUE(vqplatform::ClickControl(window, id)) << id;
  DispatchQueued(sheet);
}

// A real click at the centre of the item's rectangle lets the sheet react through its own
// tab-change handling, as for a user, and swap the visible page.
void SelectTab(HWND sheet, int index) {
  HWND tab = GetDlgItem(sheet, kTab);
  RECT rect{};
  SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
  vqplatform::ClickAt(tab, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
  DispatchQueued(sheet);
}

// All keys are pressed before one dispatch, so they queue up and are handled in the order given.
void Keys(HWND sheet, std::initializer_list<int> keys) {
  for (int key : keys) vqplatform::PressKey(key);
  DispatchQueued(sheet);
}

// Clicks into an edit, erases it from the end and types the new text.
void Retype(HWND sheet, HWND page, int id, const std::wstring& text) {
  Click(sheet, page, id);
  Keys(sheet, {VK_END});
  // After End, forty backspaces erase up to forty existing characters; a longer old value would
  // keep its head in front of the new text.
  vqplatform::TypeText(std::wstring(40, L'\b') + text);
  DispatchQueued(sheet);
}

// Opens a list box and moves its selection by `steps` entries.
void MoveInList(HWND sheet, HWND page, int id, int steps) {
  Click(sheet, page, id);
  // Each arrow is dispatched on its own, so the selection moves one entry per key; for example
  // steps = -1 sends a single VK_UP, then Return commits the choice.
  for (int i = 0; i < std::abs(steps); ++i) Keys(sheet, {steps > 0 ? VK_DOWN : VK_UP});
  Keys(sheet, {VK_RETURN});
}

// Fixture for every sheet test: message box and folder browser logs start empty, and cameras and
// the folder browser answer are removed afterwards, so no camera leaks into another test's
// resolution list.
class SettingsSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vqplatform::ClearMessageBoxLog();
    vqplatform::ClearFolderBrowserLog();
  }
  void TearDown() override {
    vq::dshow::RemoveVirtualCameras();
    vqplatform::SetFolderBrowserAnswer(nullptr);
    vqplatform::ClearMessageBoxLog();
  }

  // The sizes are offered in this order, which the resolution lists below follow; the ids are
  // passed as written, and the tests plug lower-case ids while the records hold upper case.
  static void PlugCamera(const wchar_t* vid, const wchar_t* pid, std::vector<cv::Size> sizes) {
    vq::dshow::VirtualCameraConfig camera;
    camera.vendorId = vid;
    camera.productId = pid;
    camera.sizes = std::move(sizes);
    vq::dshow::PlugInVirtualCamera(camera);
  }

  // A record as the main window hands it over, on the document camera 5651:D0C0.
  static CSysSettings Record(int language = 0) {
    // The dpi 200 and size 1280*960 set here are the values later tests expect to survive when a
    // page is refused or nothing is changed.
    CSysSettings s;
    s.language = language;
    s.docVendorId = L"5651";
    s.docProductId = L"D0C0";
    s.docCamWidth = 1280;
    s.docCamHeight = 960;
    s.xDpi = s.yDpi = 200;
    s.jpgQuality = 80;
    s.foldPath = L"/data/scans";
    s.dateFolder = 1;
    s.offersMjpg = 1;
    return s;
  }

  // Only the logged boxes' texts, in the order shown, so a test can compare the whole sequence at
  // once.
  static std::vector<std::wstring> MessageTexts() {
    std::vector<std::wstring> texts;
    for (const auto& box : vqplatform::MessageBoxLog()) texts.push_back(box.text);
    return texts;
  }
};

// Each page driven by mouse and keys, on the document camera offering three
// sizes and the manual clock at 5 March 2024.
class SettingsSheetPages : public SettingsSheetTest {
 protected:
  // The base SetUp runs first, so the logs are cleared before the camera is plugged.
  void SetUp() override {
    SettingsSheetTest::SetUp();
    PlugCamera(L"5651", L"d0c0", {{640, 480}, {1280, 960}, {1600, 1200}});
  }
  // A member initialiser, so the manual clock is in force for the fixture's whole lifetime and the
  // date folder built on the advanced page does not depend on the real day.
  vqplatform::ManualClockScope clock_{SYSTEMTIME{2024, 3, 2, 5, 10, 0, 0, 0}};
};

// What the image page took stays when OK is clicked on another page.
TEST_F(SettingsSheetPages, ImagePageTakesTypedAndChosenValuesThatOutlastAPageSwitch) {
  CSystemInfoDialog sheet(nullptr);
  sheet.SetSettings(Record(2));
  std::vector<std::wstring> sizes;
  std::wstring shownSize;
  // Steps run in order with the sheet's handle: the first edits the image page and leaves it for
  // tab 2, the second clicks OK from there.
  ModalScript script({
      [&](HWND d) {
        HWND page = ImagePage(d);
        sizes = ComboEntries(page, 1006);
        shownSize = ItemText(page, 1006);
        Retype(d, page, 1038, L"300");
        Retype(d, page, 1039, L"250");
        // Per the expected record, 1069 lands in cutLeft and 1072 in cutBottom, while cutTop stays
        // 0.
        Retype(d, page, 1069, L"12");
        Retype(d, page, 1072, L"7");
        // One step down from the shown 1280*960 picks 1600*1200, which comes back as the document
        // size.
        MoveInList(d, page, 1006, 1);
        Click(d, page, 1076);
        // Leaving the image page before OK shows its values are taken even though its page is
        // hidden, and it makes settingsTab 2.
        SelectTab(d, 2);
      },
      [&](HWND d) { vqplatform::ClickControl(d, IDOK); },
  });
  ASSERT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(sizes, (std::vector<std::wstring>{L"640*480", L"1280*960", L"1600*1200"}));
  EXPECT_EQ(shownSize, L"1280*960");
  const CSysSettings& s = sheet.GetSettings();
  // dpi, quality, margins, document and portrait size, format, tab at OK
  EXPECT_EQ(Ints({s.xDpi, s.yDpi, s.jpgQuality, s.cutLeft, s.cutTop, s.cutBottom, s.docCamWidth, s.docCamHeight,
                  s.porCamWidth, s.imgFormat, s.settingsTab}),
            Ints({300, 250, 80, 12, 0, 7, 1600, 1200, -1, 3, 2}));
  // An empty log means none of the typed values was refused.
  EXPECT_TRUE(vqplatform::MessageBoxLog().empty());
}

TEST_F(SettingsSheetPages, WaterMarkPageTakesItsMarksAndItsSliderMovesByKeysAfterAClick) {
  CSystemInfoDialog sheet(nullptr);
  sheet.SetSettings(Record(2));
  bool customTextEnabled = false, onlyWaterMarkShown = false;
  int released = -1, afterKeys = -1;
  std::wstring shownAfterKeys;
  ModalScript script({
      [&](HWND d) { SelectTab(d, 1); },
      [&](HWND d) {
        HWND page = WaterMarkPage(d);
        // The three pages share the tab control's area, so after the switch only the watermark
        // page may be visible.
        onlyWaterMarkShown = IsWindowVisible(page) && !IsWindowVisible(ImagePage(d)) && !IsWindowVisible(AdvancedPage(d));
        Click(d, page, 1073);
        Click(d, page, 1091);
        // Read right after the clicks: the custom text edit 1090 must be enabled before it can be
        // retyped.
        customTextEnabled = IsWindowEnabled(GetDlgItem(page, 1090));
        Retype(d, page, 1090, L"Archiv");
        Retype(d, page, 1101, L"120");
        MoveInList(d, page, 1102, 2);
        MoveInList(d, page, 1100, -1);
        // Keys move the slider on after a click released it.
        HWND slider = GetDlgItem(page, 1103);
        // The click moves the slider to wherever it landed, so the keys are measured from the
        // released position, not from a fixed value.
        Click(d, page, 1103);
        released = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
        // The test expects a net move of +22: three line steps right and one left give +2, leaving
        // +20 for the page step.
        Keys(d, {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_NEXT, VK_LEFT});
        afterKeys = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
        // The label beside the slider must show the position the keys left, as text.
        shownAfterKeys = ItemText(page, 1104);
        vqplatform::ClickControl(d, IDOK);
      },
  });
  ASSERT_EQ(sheet.DoModal(), IDOK);
  EXPECT_TRUE(onlyWaterMarkShown);
  EXPECT_TRUE(customTextEnabled);
  EXPECT_EQ(afterKeys, released + 22);
  EXPECT_EQ(shownAfterKeys, std::to_wstring(afterKeys));
  const CSysSettings& s = sheet.GetSettings();
  // marks, size, blue, bottom right, the slider's last position, tab at OK
  EXPECT_EQ(Ints({s.dateMark, s.customMark, s.markSize, s.markColor, s.markPosition, s.markTransparency, s.settingsTab}),
            Ints({1, 1, 120, 16711680, 3, afterKeys, 1}));
  EXPECT_EQ(s.markName, L"Archiv");
  EXPECT_TRUE(vqplatform::MessageBoxLog().empty());
}

TEST_F(SettingsSheetPages, AdvancedPageTakesItsOptionsAndTheChosenFolderWithTodaysFolder) {
  const std::wstring chosen = vq::FromFsPath(vqtest::TempDir());
  // Answers the folder browser with the temp directory without showing it; the lambda holds chosen
  // by reference, which outlives DoModal in this scope.
  vqplatform::SetFolderBrowserAnswer([&](const vqplatform::FolderBrowserRecord&) { return chosen; });
  CSystemInfoDialog sheet(nullptr);
  sheet.SetSettings(Record(2));
  HWND sheetWindow = nullptr;
  ModalScript script({
      [&](HWND d) {
        // Kept to check that the browser's owner is the sheet itself, not one of its pages.
        sheetWindow = d;
        SelectTab(d, 2);
      },
      [&](HWND d) {
        HWND page = AdvancedPage(d);
        Click(d, page, 1087);
        Click(d, page, 1080);
        Retype(d, page, 1062, L"7");
        Click(d, page, 1017);
        // One of these clicks opens the folder browser, and only once, as the log check below
        // requires.
        Click(d, page, 1116);
        vqplatform::ClickControl(d, IDOK);
      },
  });
  ASSERT_EQ(sheet.DoModal(), IDOK);
  const CSysSettings& s = sheet.GetSettings();
  // shadow, scaled print, noise, fast mode, language, tab at OK
  EXPECT_EQ(Ints({s.shadow, s.printType, s.noiseSize, s.fastMode, s.language, s.settingsTab}), Ints({1, 1, 7, 1, 2, 2}));
  EXPECT_EQ(s.foldPath, CString(chosen.c_str()));
  // The current folder is the chosen one plus a subfolder named from the manual clock's day as
  // eight digits.
  EXPECT_EQ(s.currentFolder, CString((chosen + L"/20240305").c_str()));
  auto browsed = vqplatform::FolderBrowserLog();
  ASSERT_EQ(browsed.size(), 1u);
  EXPECT_EQ(browsed[0].owner, sheetWindow);
  EXPECT_EQ(browsed[0].title, L"选择图像存储文件夹");
  EXPECT_EQ(browsed[0].flags, 0x55u);
  EXPECT_TRUE(vqplatform::MessageBoxLog().empty());
}

// Opened again it shows the tab of the last OK; Cancel keeps the copy.
TEST_F(SettingsSheetPages, OpenedAgainItShowsTheTabOfTheLastOkAndCancelKeepsTheCopy) {
  CSysSettings record = Record(2);
  // Tab 2 in the record must be the page in front when the sheet opens.
  record.settingsTab = 2;
  record.shadow = 1;
  record.xDpi = 300;
  CSystemInfoDialog again(nullptr);
  again.SetSettings(record);
  int shownTab = -1;
  ModalScript cancel({[&](HWND d) {
    shownTab = static_cast<int>(SendDlgItemMessageW(d, kTab, TCM_GETCURSEL, 0, 0));
    EXPECT_TRUE(IsWindowVisible(AdvancedPage(d)));
    Click(d, AdvancedPage(d), 1087);
    // Changes on two pages, one of them not in front, must all be dropped by Cancel.
    Retype(d, ImagePage(d), 1038, L"100");
    vqplatform::ClickControl(d, IDCANCEL);
  }});
  EXPECT_EQ(again.DoModal(), IDCANCEL);
  EXPECT_EQ(shownTab, 2);
  // After Cancel, GetSettings still gives the record handed to SetSettings, unchanged by the
  // edits.
  EXPECT_EQ(Ints({again.GetSettings().shadow, again.GetSettings().xDpi}), Ints({1, 300}));
}

TEST_F(SettingsSheetTest, ResolutionListHoldsEachSizeOnceAndFollowsTheCurrentCamera) {
  // Model ids that add 3742 x 2806 (reported already) and 4000 x 3000.
  PlugCamera(L"2e1a", L"0106", {{1280, 960}, {640, 480}, {1280, 960}, {3742, 2806}});
  CImageParaDialog page;
  // Ids match regardless of case: the camera was plugged as 2e1a.
  ASSERT_TRUE(page.BuildResolutionList(L"2E1A", L"0106"));
  std::vector<std::tuple<int, int, int>> list;
  for (const ResolutionEntry& e : page.Resolutions()) list.emplace_back(e.formatIndex, e.width, e.height);
  // -1 marks a size added for the model rather than reported by the camera.
  EXPECT_EQ(list, (std::vector<std::tuple<int, int, int>>{{0, 1280, 960}, {1, 640, 480}, {3, 3742, 2806}, {-1, 4000, 3000}}));
  EXPECT_TRUE(page.HasResolution(4000, 3000));
  EXPECT_FALSE(page.HasResolution(1280, 720));
  EXPECT_FALSE(page.BuildResolutionList(L"5651", L"FFFF"));
  // A failed build also empties the list left by the previous one.
  EXPECT_TRUE(page.Resolutions().empty());

  // The portrait camera current, configured at a size it lacks: the first
  // entry is taken, and only the portrait size changes.
  CSysSettings portrait = Record();
  portrait.currentCamera = 1;
  portrait.portraitVendorId = L"2E1A";
  portrait.portraitProductId = L"0106";
  portrait.porCamWidth = 800;
  portrait.porCamHeight = 600;
  portrait.markColor = 123456;  // no colour of the box: red
  portrait.markPosition = 9;    // no position of the box: kept
  CSystemInfoDialog sheet(nullptr);
  sheet.SetSettings(portrait);
  std::wstring shownSize;
  bool fastModeVisible = false, fastModeEnabled = true;
  ModalScript script({[&](HWND d) {
    shownSize = ItemText(ImagePage(d), 1006);
    fastModeVisible = ShownOnPage(AdvancedPage(d), 1116);
    // With offersMjpg 1 the fast-mode box is shown, but it is disabled while the portrait camera
    // is current.
    fastModeEnabled = IsWindowEnabled(GetDlgItem(AdvancedPage(d), 1116));
    vqplatform::ClickControl(d, IDOK);
  }});
  ASSERT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(shownSize, L"1280*960");
  EXPECT_TRUE(fastModeVisible);
  EXPECT_FALSE(fastModeEnabled);
  const CSysSettings& p = sheet.GetSettings();
  EXPECT_EQ(Ints({p.porCamWidth, p.porCamHeight, p.docCamWidth, p.markColor, p.markPosition}),
            Ints({1280, 960, 1280, 255, 9}));

  // No camera with the ids: an empty list, every other field loaded, the
  // size kept; without MJPG the fast-mode box is hidden and keeps its value.
  CSysSettings absent = Record();
  absent.docProductId = L"FFFF";
  absent.offersMjpg = 0;
  absent.fastMode = 1;
  CSystemInfoDialog empty(nullptr);
  empty.SetSettings(absent);
  // Seeded with one entry, so an empty result proves the combo box was read and found empty.
  std::vector<std::wstring> entries{L"?"};
  std::wstring dpi;
  ModalScript second({[&](HWND d) {
    entries = ComboEntries(ImagePage(d), 1006);
    dpi = ItemText(ImagePage(d), 1038);
    fastModeVisible = ShownOnPage(AdvancedPage(d), 1116);
    vqplatform::ClickControl(d, IDOK);
  }});
  ASSERT_EQ(empty.DoModal(), IDOK);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(dpi, L"200");
  EXPECT_FALSE(fastModeVisible);
  const CSysSettings& e = empty.GetSettings();
  // The size stays though the list had no entries, and fast mode keeps 1 behind its hidden box.
  EXPECT_EQ(Ints({e.docCamWidth, e.docCamHeight, e.fastMode}), Ints({1280, 960, 1}));
}

TEST_F(SettingsSheetTest, RefusedFieldsKeepTheSheetOpenOnTheirPageAndStoreNothing) {
  vqtest::ExpectedBoxes boxes;
  // The three refusals the sheet is to show, in the order they come.
  for (const wchar_t* refusal : {L"Please enter an integer between 1 and 400.", L"Please enter an integer between 1 and 20.",
                                 L"水印内容为空"})
    boxes.Expect(refusal);
  PlugCamera(L"5651", L"d0c0", {{640, 480}, {1280, 960}});
  CSystemInfoDialog sheet(nullptr);
  sheet.SetSettings(Record());
  std::vector<int> tabsAfterRefusal;
  std::vector<bool> open;
  HWND focusAfterDpi = nullptr, dpiEdit = nullptr;
  // Runs on the step after each refusal: notes whether the modal loop is still open and which tab
  // is in front.
  auto refused = [&](HWND d) {
    open.push_back(!vqplatform::IsModalDialogEnded(d));
    tabsAfterRefusal.push_back(static_cast<int>(SendDlgItemMessageW(d, kTab, TCM_GETCURSEL, 0, 0)));
  };
  ModalScript script({
      [&](HWND d) {
        // One above the 1..400 range the first refusal names.
        Retype(d, ImagePage(d), 1038, L"401");
        vqplatform::ClickControl(d, IDOK);
      },
      [&](HWND d) {
        refused(d);
        // The refused edit must hold the focus.
        focusAfterDpi = GetFocus();
        dpiEdit = GetDlgItem(ImagePage(d), 1038);
        Retype(d, ImagePage(d), 1038, L"400");
        SelectTab(d, 2);
        // One over the 1..20 range, typed then left with the image page in front, so the refusal
        // must bring tab 2 back.
        Retype(d, AdvancedPage(d), 1062, L"21");
        SelectTab(d, 0);
        vqplatform::ClickControl(d, IDOK);
      },
      [&](HWND d) {
        refused(d);
        EXPECT_TRUE(IsWindowVisible(AdvancedPage(d)));
        Retype(d, AdvancedPage(d), 1062, L"20");
        SelectTab(d, 1);
        // Record sets no mark name, so turning the custom mark on gives the third refusal, on tab
        // 1.
        Click(d, WaterMarkPage(d), 1091);
        SelectTab(d, 0);
        vqplatform::ClickControl(d, IDOK);
      },
      [&](HWND d) {
        refused(d);
        // Cancel after three refusals, so nothing is stored.
        vqplatform::ClickControl(d, IDCANCEL);
      },
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_EQ(open, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(tabsAfterRefusal, (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(focusAfterDpi, dpiEdit);
  EXPECT_EQ(MessageTexts(), (std::vector<std::wstring>{L"Please enter an integer between 1 and 400.",
                                                        L"Please enter an integer between 1 and 20.", L"水印内容为空"}));
  // The last refusal is shown with the error icon.
  EXPECT_EQ(vqplatform::MessageBoxLog().back().type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  // The pages that did save wrote into a copy that was dropped.
  EXPECT_EQ(Ints({sheet.GetSettings().xDpi, sheet.GetSettings().noiseSize}), Ints({200, Record().noiseSize}));
}

TEST_F(SettingsSheetTest, DefaultsResetEveryPageAlsoForAnUnknownModel) {
  PlugCamera(L"5651", L"d0c0", {{1280, 960}, {4000, 3000}});
  CSysSettings s = Record(1);
  // An unknown model: Defaults has no model dpi or size to take, so the typed dpi and the current
  // size stay.
  s.cameraModel = -1;
  s.cutLeft = s.cutBottom = 5;
  s.imgFormat = 2;
  s.dateMark = s.customMark = 1;
  s.markName = L"Kept";
  s.markSize = 50;
  s.markPosition = 0;
  s.markColor = 65280;
  s.markTransparency = 10;
  s.printType = 1;
  s.shadow = s.playSound = s.docCheck = 1;
  s.noiseSize = 9;
  s.twoImagesInOne = 0;
  s.engOcr = 1;
  CSystemInfoDialog sheet(nullptr);
  sheet.SetSettings(s);
  std::wstring dpiAfterDefaults;
  ModalScript script({[&](HWND d) {
    Retype(d, ImagePage(d), 1038, L"333");
    // 1032 sits on the sheet itself, not on a page, and resets all three pages.
    Click(d, d, 1032);
    dpiAfterDefaults = ItemText(ImagePage(d), 1038);
    vqplatform::ClickControl(d, IDOK);
  }});
  ASSERT_EQ(sheet.DoModal(), IDOK);
  const CSysSettings& r = sheet.GetSettings();
  EXPECT_EQ(dpiAfterDefaults, L"333");
  // image page: typed dpi and the size stay, the rest resets
  EXPECT_EQ(Ints({r.xDpi, r.docCamWidth, r.jpgQuality, r.cutLeft, r.cutBottom, r.imgFormat}),
            Ints({333, 1280, 70, 0, 0, 0}));
  // watermark page: marks off, centre, 96, red, 50; the text stays
  EXPECT_EQ(Ints({r.dateMark, r.customMark, r.markPosition, r.markSize, r.markColor, r.markTransparency}),
            Ints({0, 0, 4, 96, 255, 50}));
  EXPECT_EQ(r.markName, L"Kept");
  // advanced page: actual size, options off, noise 5, picture in picture on, language kept
  EXPECT_EQ(Ints({r.printType, r.shadow, r.playSound, r.docCheck, r.engOcr, r.dateFolder, r.noiseSize,
                  r.twoImagesInOne, r.language}),
            Ints({0, 0, 0, 0, 0, 0, 5, 1, 1}));
  EXPECT_EQ(r.foldPath, DefaultImageFolder());

  // A known model takes its dpi and size.
  s.cameraModel = 4;
  CSystemInfoDialog known(nullptr);
  known.SetSettings(s);
  ModalScript second({[&](HWND d) {
    Click(d, d, 1032);
    vqplatform::ClickControl(d, IDOK);
  }});
  ASSERT_EQ(known.DoModal(), IDOK);
  const CSysSettings& k = known.GetSettings();
  EXPECT_EQ(Ints({k.xDpi, k.yDpi, k.docCamWidth, k.docCamHeight}), Ints({330, 330, 4000, 3000}));
}

TEST_F(SettingsSheetTest, PagesInThreeLanguagesShowEveryTextWhole) {
  PlugCamera(L"5651", L"d0c0", {{640, 480}, {1280, 960}, {2592, 1944}});
  const char* languages[] = {"zh_cn", "zh_tw", "en"};
  const wchar_t* captions[] = {L"设置系统参数", L"系統參數設定", L"Preference"};
  const wchar_t* lastTab[] = {L"高级功能", L"高階設定", L"Advanced"};
  // Nine sheets: each language opened on each tab, each saved as a screenshot named by language
  // and tab.
  for (int language = 0; language < 3; ++language) {
    for (int tab = 0; tab < 3; ++tab) {
      CSysSettings s = Record(language);
      s.settingsTab = tab;
      s.customMark = 1;
      s.markName = L"Vorquell";
      CSystemInfoDialog sheet(nullptr);
      sheet.SetSettings(s);
      std::string name = std::string("settings_") + languages[language] + "_" + std::to_string(tab) + ".png";
      std::string saved;
      std::vector<std::string> problems;
      std::wstring caption, tabText;
      ModalScript script({[&](HWND d) {
        HWND pages[] = {ImagePage(d), WaterMarkPage(d), AdvancedPage(d)};
        saved = vqtest::SaveScreenshot(d, name);
        // Layout is checked on the page in front and on the sheet, and both sets of problems go
        // into one list.
        problems = vqtest::LayoutProblems(pages[tab]);
        for (const std::string& problem : vqtest::LayoutProblems(d)) problems.push_back(problem);
        wchar_t text[64] = {};
        GetWindowTextW(d, text, 64);
        caption = text;
        // With TCIF_TEXT the label of tab 2 is read into the same 64-character buffer that held
        // the caption.
        TCITEMW item{TCIF_TEXT, 0, 0, text, 64, 0, 0};
        SendDlgItemMessageW(d, kTab, TCM_GETITEMW, 2, reinterpret_cast<LPARAM>(&item));
        tabText = text;
        vqplatform::ClickControl(d, IDCANCEL);
      }});
      EXPECT_EQ(sheet.DoModal(), IDCANCEL);
      EXPECT_FALSE(saved.empty()) << name;
      EXPECT_TRUE(problems.empty()) << name << ": " << ::testing::PrintToString(problems);
      EXPECT_EQ(caption, captions[language]);
      EXPECT_EQ(tabText, lastTab[language]);
    }
  }
}

}  // namespace
