// Windows on a real X server: the file-name dialog typed into and closed
// through X input, the splash window, the window manager's close request.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/BrandingData.h"
#include "app/BrandingDataWriter.h"
#include "app/SplashDlg.h"
#include "platform/display/Presenter.h"
#include "platform/win/Dialog.h"
#include "platform/win/GdiDraw.h"
#include "platform/win/GdiLayered.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/GdiPaint.h"
#include "platform/win/GdiSurface.h"
#include "platform/win/Icons.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Sync.h"
#include "platform/win/ModalLoops.h"
#include "platform/win/TestInput.h"
#include "platform/win/Threads.h"
#include "platform/win/Window.h"
#include "resources/Resources.h"
#include "tests/e2e/XServer.h"
#include "tests/e2e/XServer.h"
#include "ui/CustomFileNameDlg.h"

namespace {

using namespace std::chrono_literals;

using vqtest::LayerImage;
using vqtest::ScreenRectOf;
using vqtest::ShownOnServer;
using vqtest::WaitFor;

// Fixture for each test here: SetUp makes the run use the Xvfb display, loads the resources and
// requires that server_ reached the X server, and TearDown stops the presenter the test's windows
// started.
class XvfbWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Called first, as every test must: it may re-run the program under run-under-xvfb, and it
    // lets the presenter start.
    vqtest::UseXvfbDisplay();
    vqres::LoadResources();
    ASSERT_TRUE(server_.Connected());
  }
  void TearDown() override { vqplatform::StopPresenter(); }
  vqtest::XServer server_;
};

// The headless run of the same dialog: what it shows first, and the name.
struct HeadlessRun {
  // The layer's picture of the dialog taken in the first script step, before anything is clicked
  // or typed.
  vqplatform::WindowImage firstLook;
  CString name;
  INT_PTR result = 0;
};

// Runs the same dialog with VQ_HEADLESS set, and returns its result and name and its first picture
// as the reference the X run must match. The script clicks control 1090, types "scan01" and clicks
// OK.
HeadlessRun RunFileNameDialogHeadless() {
  setenv("VQ_HEADLESS", "1", 1);
  HeadlessRun run;
  // Built with the same arguments as the dialog the X run shows, so both pictures can be compared.
  CCustomFileNameDlg dialog(nullptr, 0, 2);
  vqplatform::ModalScript script({
      [&](HWND d) { run.firstLook = LayerImage(d); },
      [](HWND d) { vqplatform::ClickControl(d, 1090); },
      [](HWND) { vqplatform::TypeText(L"scan01"); },
      [](HWND d) { vqplatform::ClickControl(d, IDOK); },
  });
  run.result = dialog.DoModal();
  run.name = dialog.GetName();
  // Cleared again so the dialog that follows is shown on the X server.
  unsetenv("VQ_HEADLESS");
  return run;
}

// The window and all its controls have painted what they were asked to:
// the first look is the whole dialog, not its frame before the controls.
bool PaintedThrough(HWND window) {
  // With no region left, GetUpdateRect returns zero. Anything left means a paint is still pending.
  // Children are checked depth first, and the first pending one gives false.
  if (GetUpdateRect(window, nullptr, FALSE)) return false;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (!PaintedThrough(child)) return false;
  return true;
}

// A driver thread plays the user over X with its own XServer connection while this thread runs the
// dialog modally. Its pictures and its result are checked against the headless run.
TEST_F(XvfbWindowsTest, FileNameDialogIsTypedIntoAndClosedThroughXInput) {
  HeadlessRun headless = RunFileNameDialogHeadless();
  ASSERT_EQ(headless.result, IDOK);
  ASSERT_EQ(headless.name, CString(L"scan01"));

  std::atomic<HWND> dialogWindow{nullptr};
  std::atomic<bool> driverDone{false};
  // SIZE_MAX stays in any count the driver never reached, so an early return fails the checks
  // below.
  size_t differencesFromLayer = SIZE_MAX, differencesFromHeadless = SIZE_MAX, typedDifferences = SIZE_MAX;
  std::thread driver([&] {
    vqtest::XServer server;
    HWND dialog = nullptr;
    // Whatever goes wrong, the dialog ends, so the test fails instead of hanging.
    auto cancelIfOpen = [&] {
      // Only waits when the dialog closes by itself. Otherwise IDCANCEL is posted to each dialog
      // window still found, and the driver gives up if one outlives 10 s.
      if (WaitFor([&] { return !IsWindow(FindWindowW(WC_DIALOG, nullptr)); })) return;
      // Message boxes first, then the dialog: each cancelled, and gone,
      // before the next.
      for (HWND open = nullptr; (open = FindWindowW(WC_DIALOG, nullptr)) != nullptr;) {
        PostMessageW(open, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        if (!WaitFor([&] { return !IsWindow(open); }, 10000ms)) return;
      }
    };
    // Exists, has an X window, and has painted every control. Only then is the first picture
    // comparable with the headless firstLook.
    if (!WaitFor([&] {
          return (dialog = FindWindowW(WC_DIALOG, nullptr)) && vqplatform::PresentedXWindow(dialog) && PaintedThrough(dialog);
        })) {
      cancelIfOpen();
      return;
    }
    // Set only once that wait succeeded, so a null value below means the dialog never reached the
    // server.
    dialogWindow = dialog;
    vqtest::Screenshot first = ShownOnServer(server, dialog, &differencesFromLayer);
    first.SavePng(vqtest::ScreenshotPath("file-name-dialog.png"));
    // CountDifferences counts every pixel when the sizes differ.
    differencesFromHeadless = first.CountDifferences(headless.firstLook);

    // The same control the headless script typed into, clicked where the server shows the dialog.
    server.ClickControl(dialog, 1090);
    server.Type("scan01");
    // Waits for all six characters of "scan01" to reach the control, so the typed picture includes
    // them.
    WaitFor([&] { return GetWindowTextLengthW(GetDlgItem(dialog, 1090)) == 6; });
    vqtest::Screenshot typed = ShownOnServer(server, dialog, &typedDifferences);
    typed.SavePng(vqtest::ScreenshotPath("file-name-dialog-typed.png"));
    server.ClickControl(dialog, IDOK);
    // With OK clicked, cancelIfOpen only waits for the dialog to end, and cancels it if the click
    // did not close it.
    driverDone = true;
    cancelIfOpen();
  });
  CCustomFileNameDlg dialog(nullptr, 0, 2);
  INT_PTR result = dialog.DoModal();
  // Joined before the driver's counts and dialogWindow are read.
  driver.join();

  ASSERT_NE(dialogWindow.load(), nullptr) << "the dialog never reached the X server";
  EXPECT_TRUE(driverDone);
  EXPECT_EQ(differencesFromLayer, 0u) << "the server shows other pixels than the layer drew";
  EXPECT_EQ(differencesFromHeadless, 0u) << "the server shows other pixels than the headless run";
  EXPECT_EQ(typedDifferences, 0u);
  EXPECT_EQ(result, headless.result);
  EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(dialog.GetName())), std::wstring(static_cast<LPCWSTR>(headless.name)));
}

// A 40-pixel checkerboard in three bytes per pixel, stored in the order the field name gives. Even
// squares get the fixed 200, 60, 20; the others get gradients. For example, (45, 10) gives 45/40 +
// 10/40 = 1, which is odd, so its bytes are 45, 10, 210.
BrandingPicture SplashPicture(int width, int height) {
  BrandingPicture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bool band = (x / 40 + y / 40) % 2 == 0;
      p.bgr.push_back(static_cast<uint8_t>(band ? 200 : x % 256));
      p.bgr.push_back(static_cast<uint8_t>(band ? 60 : y % 256));
      p.bgr.push_back(static_cast<uint8_t>(band ? 20 : 255 - x % 256));
    }
  return p;
}

// The splash is created, shown and updated without a message loop on this thread. It must appear
// centred on the 1920×1080 screen, at left (1920-400)/2 = 760 and top (1080-240)/2 = 420.
TEST_F(XvfbWindowsTest, SplashShowsCentredAndGoesWhenDestroyed) {
  BrandingContent content;
  content.logo = SplashPicture(5, 3);
  content.splash = SplashPicture(400, 240);
  content.cameraList = "1A2B3C4D5E6F7A8B";
  CBrandingData branding;
  ASSERT_EQ(branding.Parse(EncodeBrandingData(content)), 0);

  // Start-up: create, show and update at once, and go on without serving
  // messages; the splash is deleted once the server has shown it.
  auto splash = std::make_unique<CSplashDlg>(nullptr, branding);
  ASSERT_TRUE(splash->Create(CSplashDlg::IDD, nullptr));
  HWND hwnd = splash->GetSafeHwnd();
  splash->ShowWindow(SW_SHOW);
  splash->UpdateWindow();
  size_t differences = SIZE_MAX;
  ShownOnServer(server_, hwnd, &differences).SavePng(vqtest::ScreenshotPath("splash.png"));
  // The X window and the screen place are read before DestroyWindow, while hwnd is still valid.
  const unsigned long xwindow = vqplatform::PresentedXWindow(hwnd);
  RECT r = ScreenRectOf(hwnd);
  splash->DestroyWindow();
  splash.reset();

  EXPECT_EQ(r.left, (1920 - 400) / 2);
  EXPECT_EQ(r.top, (1080 - 240) / 2);
  EXPECT_EQ(differences, 0u);
  ASSERT_NE(xwindow, 0u);
  // Waits until the presenter's requests, the destruction included, have reached the server, so
  // IsShown sees them.
  ASSERT_TRUE(vqplatform::FlushPresenter(vqtest::kPatienceMs));
  EXPECT_FALSE(server_.IsShown(xwindow));
  // Only saved as a picture; it is not compared with anything.
  vqtest::Screenshot after = server_.Grab(r);
  after.SavePng(vqtest::ScreenshotPath("splash-closed.png"));
}

// Counts WM_CLOSE messages. It is global because ClosingWindowProc is a plain function.
std::atomic<int> g_closeRequests{0};

// Counts WM_CLOSE, lets DefWindowProc destroy the window, and quits this thread's loop on
// WM_DESTROY, so RunThreadLoop returns.
LRESULT CALLBACK ClosingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) ++g_closeRequests;
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(XvfbWindowsTest, WindowManagerCloseRequestArrivesAsWmClose) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ClosingWindowProc;
  wc.lpszClassName = L"VqE2eClosing";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, L"VqE2eClosing", L"关闭 me", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  g_closeRequests = 0;
  ASSERT_TRUE(WaitFor([&] { return vqplatform::PresentedXWindow(hwnd) != 0; }));
  // The window's creation must have reached the server before the close request is sent to its X
  // window.
  ASSERT_TRUE(vqplatform::FlushPresenter(vqtest::kPatienceMs));
  unsigned long xwindow = vqplatform::PresentedXWindow(hwnd);
  server_.RequestClose(xwindow);

  // DefWindowProc destroys the window on WM_CLOSE; its WM_DESTROY quits.
  std::atomic<bool> timedOut{false};
  // If the window is not gone within WaitFor's patience, it records the timeout and posts WM_QUIT,
  // so the loop below ends instead of hanging.
  std::thread watchdog([&] {
    if (!WaitFor([&] { return !IsWindow(hwnd); })) {
      timedOut = true;
      PostMessageW(hwnd, WM_QUIT, 0, 0);
    }
  });
  vqplatform::RunThreadLoop();
  watchdog.join();
  EXPECT_FALSE(timedOut);
  // The one close request must arrive as exactly one WM_CLOSE.
  EXPECT_EQ(g_closeRequests.load(), 1);
  EXPECT_FALSE(IsWindow(hwnd));
  ASSERT_TRUE(vqplatform::FlushPresenter(vqtest::kPatienceMs));
  EXPECT_FALSE(server_.IsShown(xwindow));
}

// At first the window has no _NET_WM_ICON. After both WM_SETICON messages the property holds two
// 32×32 icons, each with its width and height first: 2 × (2 + 1024) = 2052 items.
TEST_F(XvfbWindowsTest, WindowIconsReachTheWindowManager) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"VqE2eIcon";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, L"VqE2eIcon", L"Icon", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 200, 100, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_TRUE(WaitFor([&] { return vqplatform::PresentedXWindow(hwnd) != 0; }));
  unsigned long xwindow = vqplatform::PresentedXWindow(hwnd);
  ASSERT_TRUE(vqplatform::FlushPresenter(vqtest::kPatienceMs));
  EXPECT_TRUE(server_.ReadProperty(xwindow, "_NET_WM_ICON").items.empty());

  HICON big = LoadIconW(nullptr, IDI_WARNING), small = LoadIconW(nullptr, IDI_ERROR);
  SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  std::vector<long> icon;
  ASSERT_TRUE(WaitFor([&] {
    // The icon reaches the server through the presenter, so each try flushes before reading.
    vqplatform::FlushPresenter(vqtest::kPatienceMs);
    icon = server_.ReadProperty(xwindow, "_NET_WM_ICON").items;
    return icon.size() == 2 * (2 + 32 * 32);
  }));
  vqplatform::IconPixels warning, error;
  vqplatform::GetIconPixels(big, &warning);
  vqplatform::GetIconPixels(small, &error);
  EXPECT_EQ(icon[0], 32);
  EXPECT_EQ(icon[1], 32);
  // 32-bit values, widened to long by Xlib.
  EXPECT_EQ(static_cast<uint32_t>(icon[2 + 26 * 32 + 8]), warning.argb[26 * 32 + 8]);
  // 2 + 1024 + 2 skips the first icon and the second icon's header, then row 4, column 16 of the
  // icon set as ICON_SMALL.
  EXPECT_EQ(static_cast<uint32_t>(icon[2 + 32 * 32 + 2 + 4 * 32 + 16]), error.argb[4 * 32 + 16]);
  // Removing both takes the property away.
  SendMessageW(hwnd, WM_SETICON, ICON_BIG, 0);
  SendMessageW(hwnd, WM_SETICON, ICON_SMALL, 0);
  EXPECT_TRUE(WaitFor([&] {
    vqplatform::FlushPresenter(vqtest::kPatienceMs);
    return server_.ReadProperty(xwindow, "_NET_WM_ICON").items.empty();
  }));
  DestroyWindow(hwnd);
}

// Left half in the colour key, right half blue.
LRESULT CALLBACK KeyedWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The left 100 pixels are painted in the colour key set on the window, and the right 100 in pure
  // blue. The brushes are made and deleted on each paint.
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd, &paint);
    RECT left{0, 0, 100, 100}, right{100, 0, 200, 100};
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255)), blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &left, key);
    FillRect(dc, &right, blue);
    DeleteObject(key);
    DeleteObject(blue);
    EndPaint(hwnd, &paint);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(XvfbWindowsTest, LayeredWindowShowsWhatLiesBehindItsColourKey) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = KeyedWindowProc;
  wc.lpszClassName = L"VqE2eKeyed";
  RegisterClassW(&wc);
  // An unframed popup at 300,300 of 200×100, so the rectangle grabbed below is exactly its client
  // area.
  HWND hwnd = CreateWindowExW(WS_EX_LAYERED, L"VqE2eKeyed", L"", WS_POPUP, 300, 300, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  // Only LWA_COLORKEY is given, so only the key takes effect; the alpha of 255 does not.
  ASSERT_TRUE(SetLayeredWindowAttributes(hwnd, RGB(255, 0, 255), 255, LWA_COLORKEY));
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  ASSERT_TRUE(WaitFor([&] { return vqplatform::PresentedXWindow(hwnd) != 0; }));
  vqtest::Screenshot shot;
  // The root window behind is black; the keyed half shows it.
  bool shown = WaitFor([&] {
    vqplatform::FlushPresenter(vqtest::kPatienceMs);
    shot = server_.Grab(RECT{300, 300, 500, 400});
    // Row 50 of the 200-wide grab. Column 150 lies in the blue half (0x0000FF as 0x00RRGGBB), and
    // column 50 lies in the keyed half, where the black root must show.
    return shot.pixels[size_t(50) * 200 + 150] == 0x0000FF && shot.pixels[size_t(50) * 200 + 50] == 0x000000;
  });
  shot.SavePng(vqtest::ScreenshotPath("layered-colour-key.png"));
  EXPECT_TRUE(shown) << std::hex << shot.pixels[size_t(50) * 200 + 50] << " " << shot.pixels[size_t(50) * 200 + 150];
  DestroyWindow(hwnd);
}

// Two CJK characters, typed through spare key codes, and then an ASCII 7 must reach the name
// control. Return then ends the dialog through its default button.
TEST_F(XvfbWindowsTest, ChineseTextTypedThroughXReachesTheNameDialog) {
  std::thread driver([&] {
    vqtest::XServer server;
    HWND dialog = nullptr;
    if (WaitFor([&] { return (dialog = FindWindowW(WC_DIALOG, nullptr)) && vqplatform::PresentedXWindow(dialog); })) {
      // The dialog's X window must be where the server shows it before ClickControl aims there.
      vqplatform::FlushPresenter(vqtest::kPatienceMs);
      server.ClickControl(dialog, 1090);
      server.TypeUnicode(L"扫描");
      server.Type("7");
      WaitFor([&] { return GetWindowTextLengthW(GetDlgItem(dialog, 1090)) == 3; });
      // Only the screenshot is saved; the count is not checked.
      size_t differences = 0;
      ShownOnServer(server, dialog, &differences).SavePng(vqtest::ScreenshotPath("file-name-dialog-chinese.png"));
      server.PressKey(XK_Return);  // the default button
    }
    // A dialog still open is cancelled, so DoModal returns and the test fails instead of hanging.
    if (!WaitFor([&] { return !IsWindow(FindWindowW(WC_DIALOG, nullptr)); }))
      PostMessageW(FindWindowW(WC_DIALOG, nullptr), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  CCustomFileNameDlg dialog(nullptr, 0, 0);
  INT_PTR result = dialog.DoModal();
  driver.join();
  EXPECT_EQ(result, IDOK);
  // The two characters typed through TypeUnicode, followed by the 7 from Type.
  EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(dialog.GetName())), L"扫描7");
}

}  // namespace
