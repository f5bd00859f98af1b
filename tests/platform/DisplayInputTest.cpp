// The display's input, headless: what the presenter hands over for a
// top-level window reaches the right window of the owning thread as the
// messages of a user's mouse and keyboard.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/display/Cursors.h"
#include "platform/display/InputDelivery.h"
#include "platform/win/Controls.h"
#include "platform/win/InputFocus.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/TestInput.h"
#include "platform/win/Window.h"
#include "tests/support/Windows.h"

namespace {

using vqplatform::MouseAction;
using vqplatform::MouseInput;

// One message as the window procedure saw it, kept in arrival order so tests can check both the
// target window and the order.
struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Shared by every window of the recording classes; it is cleared before each test's input so that
// counts cover only the input under test.
std::vector<Seen> g_seen;

// Records the whole mouse range from WM_MOUSEMOVE to WM_MOUSEWHEEL, which includes the button and
// double-click messages, plus key, character, cursor and command messages.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) || message == WM_KEYDOWN || message == WM_KEYUP ||
      message == WM_CHAR || message == WM_SETCURSOR || message == WM_COMMAND)
    g_seen.push_back(Seen{hwnd, message, wParam, lParam});
  // Lets a test enable a window through a posted message, so it can check that input is queued
  // behind messages posted before it.
  if (message == WM_APP) EnableWindow(reinterpret_cast<HWND>(wParam), TRUE);
  // A window whose user data is 1 answers WM_SETCURSOR with the hand and returns TRUE without
  // calling DefWindowProcW. Every other window falls through to the default, which gives the
  // arrow.
  if (message == WM_SETCURSOR && GetWindowLongPtrW(hwnd, GWLP_USERDATA) == 1) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class DisplayInputTest : public ::testing::Test {
 protected:
  // Registers two classes that share the recording procedure; only the first has CS_DBLCLKS, so
  // double clicks can be compared. top_ sits at screen 100,50 with a 400x300 size. left_ (first
  // class) is at client 10,10 and plain_ (second class) at client 200,10, each 100x100.
  void SetUp() override {
    g_seen.clear();
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = L"VqDisplayInputTest";
    RegisterClassW(&wc);
    wc.style = 0;
    wc.lpszClassName = L"VqDisplayInputTestPlain";
    RegisterClassW(&wc);
    top_ = CreateWindowExW(0, L"VqDisplayInputTest", L"top", WS_POPUP | WS_VISIBLE, 100, 50, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
    left_ = CreateWindowExW(0, L"VqDisplayInputTest", L"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top_,
                            reinterpret_cast<HMENU>(1), nullptr, nullptr);
    plain_ = CreateWindowExW(0, L"VqDisplayInputTestPlain", L"", WS_CHILD | WS_VISIBLE, 200, 10, 100, 100, top_,
                             reinterpret_cast<HMENU>(2), nullptr, nullptr);
    // Dispatches the messages that window creation queued, then clears them so they do not count
    // as input.
    vqtest::DispatchQueued();
    g_seen.clear();
  }
  // Drops capture and focus before destroying the windows so the next test does not start with
  // either held.
  void TearDown() override {
    ReleaseCapture();
    SetFocus(nullptr);
    DestroyWindow(top_);
  }

  // Takes a screen point and hands top_ its client point. For example, screen 140,110 becomes
  // client 40,60. Button 1 is the left button and 3 the right. Dispatching afterwards makes the
  // recorded messages visible as soon as the call returns.
  void Mouse(MouseAction action, POINT screen, DWORD time = 0, int button = 1) {
    MouseInput in;
    in.action = action;
    in.button = button;
    in.client = POINT{screen.x - 100, screen.y - 50};  // the window's client area is at 100, 50
    in.timeMs = time;
    vqplatform::DeliverMouse(top_, in);
    vqtest::DispatchQueued();
  }
  // Returns the matching entries in arrival order and leaves g_seen unchanged, so calling it twice
  // gives the same result.
  std::vector<Seen> Take(UINT message) {
    std::vector<Seen> found;
    for (const Seen& s : g_seen)
      if (s.message == message) found.push_back(s);
    return found;
  }

  HWND top_ = nullptr, left_ = nullptr, plain_ = nullptr;
};

TEST_F(DisplayInputTest, PressGoesToTheChildUnderThePointerInItsClientCoordinates) {
  // Client 40,60 falls inside left_ (10..110 on both axes), so left_ gets the press at its own
  // client point 30,40.
  Mouse(MouseAction::Press, POINT{100 + 10 + 30, 50 + 10 + 40});
  Mouse(MouseAction::Release, POINT{100 + 10 + 30, 50 + 10 + 40});
  auto down = Take(WM_LBUTTONDOWN), up = Take(WM_LBUTTONUP);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].hwnd, left_);
  EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 30);
  EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 40);
  EXPECT_TRUE(down[0].wParam & MK_LBUTTON);
  ASSERT_EQ(up.size(), 1u);
  // By the time of the release the button is up, so the release's key state no longer carries
  // MK_LBUTTON.
  EXPECT_FALSE(up[0].wParam & MK_LBUTTON);
  // Between the children the top-level window itself takes it.
  Mouse(MouseAction::Press, POINT{100 + 150, 50 + 200}, 5000, 3);
  auto right = Take(WM_RBUTTONDOWN);
  ASSERT_EQ(right.size(), 1u);
  // Client 150,200 lies right of left_, left of plain_ and below both children.
  EXPECT_EQ(right[0].hwnd, top_);
}

TEST_F(DisplayInputTest, SecondQuickPressIsADoubleClickOnlyForClassesThatAskForIt) {
  // Client 30,30 is on left_ (CS_DBLCLKS) and client 230,30 is on plain_ (no CS_DBLCLKS).
  POINT onLeft{130, 80}, onPlain{330, 80};
  Mouse(MouseAction::Press, onLeft, 1000);
  Mouse(MouseAction::Release, onLeft, 1050);
  Mouse(MouseAction::Press, onLeft, 1200);
  EXPECT_EQ(Take(WM_LBUTTONDBLCLK).size(), 1u);
  // A third press starts over.
  Mouse(MouseAction::Press, onLeft, 1300);
  // Take reads the running log, so the count staying at 1 means the third press was a plain press.
  EXPECT_EQ(Take(WM_LBUTTONDBLCLK).size(), 1u);
  // Too slow: two single presses.
  Mouse(MouseAction::Press, onLeft, 5000);
  Mouse(MouseAction::Press, onLeft, 5000 + 501);
  // The presses at 1300 and 5000, and then 5000 and 5501, are too far apart, so the double-click
  // count does not rise.
  EXPECT_EQ(Take(WM_LBUTTONDBLCLK).size(), 1u);
  g_seen.clear();
  Mouse(MouseAction::Press, onPlain, 9000);
  Mouse(MouseAction::Press, onPlain, 9100);
  // On plain_, two presses 100 ms apart stay two WM_LBUTTONDOWN messages because its class did not
  // ask for double clicks.
  EXPECT_EQ(Take(WM_LBUTTONDBLCLK).size(), 0u);
  EXPECT_EQ(Take(WM_LBUTTONDOWN).size(), 2u);
}

TEST_F(DisplayInputTest, CaptureTakesTheMouseAnywhere) {
  SetCapture(left_);
  Mouse(MouseAction::Move, POINT{100 + 390, 50 + 290});
  auto moves = Take(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, left_);
  // Client 390,290 is far outside left_, yet the capture sends the move to left_, in left_'s
  // coordinates: 390-10=380 and 290-10=280.
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 390 - 10);
  EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 290 - 10);
}

TEST_F(DisplayInputTest, DisabledWindowsTakeNoInput) {
  EnableWindow(left_, FALSE);
  Mouse(MouseAction::Press, POINT{130, 80});
  // Nothing at all is recorded: top_ does not get the click either.
  EXPECT_TRUE(Take(WM_LBUTTONDOWN).empty());
  EnableWindow(left_, TRUE);
  EnableWindow(top_, FALSE);  // the owner of a modal dialog
  Mouse(MouseAction::Press, POINT{130, 80});
  vqplatform::DeliverKey(top_, 'A', true, L"a");
  vqtest::DispatchQueued();
  // With the top-level window disabled, neither mouse nor keys reach it or its enabled child.
  EXPECT_TRUE(g_seen.empty());
  EnableWindow(top_, TRUE);
}

// A click comes after what was posted to the window's thread before it: a
// button that a message posted first enables takes the click.
TEST_F(DisplayInputTest, InputComesAfterTheMessagesPostedBeforeIt) {
  vqplatform::RegisterStandardControls();
  // The button starts disabled at client 10..90 by 150..180, so client 50,165 is on it.
  HWND button = CreateWindowExW(0, WC_BUTTON, L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, 150, 80, 30, top_,
                                reinterpret_cast<HMENU>(11), nullptr, nullptr);
  vqtest::DispatchQueued();
  g_seen.clear();
  // Posted before the input and only handled at the dispatch below, this enables the button before
  // the press reaches it.
  PostMessageW(top_, WM_APP, reinterpret_cast<WPARAM>(button), 0);
  for (MouseAction action : {MouseAction::Press, MouseAction::Release}) {
    MouseInput in;
    in.action = action;
    in.client = POINT{50, 165};
    vqplatform::DeliverMouse(top_, in);
  }
  vqtest::DispatchQueued();
  const std::vector<Seen> commands = Take(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  // The button reports the click to its parent with its id 11 and BN_CLICKED.
  EXPECT_EQ(commands[0].wParam, MAKEWPARAM(11, BN_CLICKED));
}

TEST_F(DisplayInputTest, KeysAndTextGoToTheFocusedWindow) {
  SetFocus(plain_);
  vqplatform::DeliverKey(top_, 'A', true, L"a");
  // A key code of 0 with text gives one WM_CHAR per character and no WM_KEYDOWN.
  vqplatform::DeliverKey(top_, 0, true, L"中文");  // an input method's text
  vqplatform::DeliverKey(top_, VK_DELETE, true, L"\x7f");
  vqplatform::DeliverKey(top_, 'A', false, L"");
  vqtest::DispatchQueued();
  auto chars = Take(WM_CHAR);
  // Three characters: 'a' and the two input-method characters. The delete key yields no WM_CHAR.
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(L'a'));
  EXPECT_EQ(chars[1].wParam, static_cast<WPARAM>(L'中'));
  EXPECT_EQ(chars[2].wParam, static_cast<WPARAM>(L'文'));
  for (const Seen& s : g_seen) EXPECT_EQ(s.hwnd, plain_);
  auto downs = Take(WM_KEYDOWN);
  // Only 'A' and VK_DELETE produce key-down messages, in that order.
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[1].wParam, static_cast<WPARAM>(VK_DELETE));
  EXPECT_EQ(Take(WM_KEYUP).size(), 1u);
  // Without a focus inside the window, the window itself.
  SetFocus(nullptr);
  g_seen.clear();
  vqplatform::DeliverKey(top_, VK_RETURN, true, L"\r");
  vqtest::DispatchQueued();
  ASSERT_EQ(Take(WM_CHAR).size(), 1u);
  EXPECT_EQ(Take(WM_CHAR)[0].hwnd, top_);
}

// A busy window's thread falls behind the display: each input still goes
// where the input before it left the capture and the focus.
TEST_F(DisplayInputTest, InputAheadOfTheWindowGoesWhereTheInputBeforeItLeftCaptureAndFocus) {
  vqplatform::RegisterStandardControls();
  // Places children 100 pixels apart at y 150, so client x 50, 150 and 250 hit buttons 11, 12 and
  // the edit field 13.
  auto child = [&](const wchar_t* cls, int x, int id) {
    return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE, x, 150, 80, 30, top_, reinterpret_cast<HMENU>(id),
                           nullptr, nullptr);
  };
  HWND first = child(WC_BUTTON, 10, 11);
  child(WC_BUTTON, 110, 12);
  HWND field = child(WC_EDIT, 210, 13);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(field, nullptr);
  vqtest::DispatchQueued();
  g_seen.clear();
  auto deliver = [&](MouseAction action, int x) {
    MouseInput in;
    in.action = action;
    in.client = POINT{x, 165};
    vqplatform::DeliverMouse(top_, in);
  };
  // The window handles the first press, and with it takes the capture,
  // before the display hands over the rest of this click and all the next.
  deliver(MouseAction::Move, 50);
  deliver(MouseAction::Press, 50);
  // Runs this thread's messages until the first button holds the capture; the assertion fails if
  // Pump gives up first.
  ASSERT_TRUE(vqtest::Pump([&] { return GetCapture() == first; })) << "the first press takes the capture";
  deliver(MouseAction::Release, 50);
  // Everything from here is delivered before the window handles any of it, so each step must be
  // routed by where earlier input left the capture and focus.
  for (int x : {150, 250}) {
    deliver(MouseAction::Move, x);
    deliver(MouseAction::Press, x);
    deliver(MouseAction::Release, x);
  }
  vqplatform::DeliverKey(top_, 'X', true, L"x");  // typed into the field just clicked
  vqtest::DispatchQueued();
  std::vector<int> clicked;
  for (const Seen& s : Take(WM_COMMAND))
    if (HIWORD(s.wParam) == BN_CLICKED) clicked.push_back(LOWORD(s.wParam));
  // Both buttons report a click, in order; the click on the field gives no BN_CLICKED.
  EXPECT_EQ(clicked, (std::vector<int>{11, 12}));
  EXPECT_EQ(GetFocus(), field);
  wchar_t text[8] = {};
  GetWindowTextW(field, text, 8);
  // The key went to the field that the last click focused.
  EXPECT_STREQ(text, L"x");
}

TEST_F(DisplayInputTest, WheelTurnsTheFocusedWindowWithScreenCoordinates) {
  SetFocus(left_);
  // Screen 330,80 lies over plain_, but the wheel goes to the focused left_.
  Mouse(MouseAction::WheelDown, POINT{330, 80});
  auto wheel = Take(WM_MOUSEWHEEL);
  ASSERT_EQ(wheel.size(), 1u);
  EXPECT_EQ(wheel[0].hwnd, left_);
  // One notch down is -120 in the high word of wParam, and lParam keeps the screen X 330, not a
  // client X.
  EXPECT_EQ(static_cast<short>(HIWORD(wheel[0].wParam)), -120);
  EXPECT_EQ(GET_X_LPARAM(wheel[0].lParam), 330);
}

TEST_F(DisplayInputTest, PointerMovesSetTheCursorThroughWmSetCursor) {
  SetWindowLongPtrW(left_, GWLP_USERDATA, 1);  // asks for the hand
  Mouse(MouseAction::Move, POINT{130, 80});
  // 32649 and 32512 are the standard resource ids of IDC_HAND and IDC_ARROW.
  EXPECT_EQ(vqplatform::SystemCursorId(GetCursor()), 32649);
  Mouse(MouseAction::Move, POINT{330, 80});  // no answer: the arrow
  EXPECT_EQ(vqplatform::SystemCursorId(GetCursor()), 32512);
  POINT at{};
  GetCursorPos(&at);
  // The pointer position follows the last move: client 230,30 plus top_'s origin 100,50.
  EXPECT_EQ(at.x, 330);
  EXPECT_EQ(at.y, 80);
}

TEST(DisplayCursors, OnlySystemCursorsLoad) {
  EXPECT_NE(LoadCursorW(nullptr, IDC_CROSS), nullptr);
  EXPECT_NE(LoadCursorW(nullptr, IDC_SIZENWSE), LoadCursorW(nullptr, IDC_SIZENESW));
  // Only system cursors load: an unknown id, a non-null module handle or a string name all give
  // null.
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(12345)), nullptr);
  EXPECT_EQ(LoadCursorW(reinterpret_cast<HINSTANCE>(1), IDC_ARROW), nullptr);
  EXPECT_EQ(LoadCursorW(nullptr, L"custom"), nullptr);
}

TEST(DisplayKeys, KeySymbolsMapToVirtualKeys) {
  // Lower-case and upper-case letters both map to the upper-case letter key.
  EXPECT_EQ(vqplatform::VirtualKeyOfKeysym(XK_a), 'A');
  EXPECT_EQ(vqplatform::VirtualKeyOfKeysym(XK_Z), 'Z');
  EXPECT_EQ(vqplatform::VirtualKeyOfKeysym(XK_7), '7');
  EXPECT_EQ(vqplatform::VirtualKeyOfKeysym(XK_F12), VK_F1 + 11);
  EXPECT_EQ(vqplatform::VirtualKeyOfKeysym(XK_Return), VK_RETURN);
  // ISO_Left_Tab maps to VK_TAB and Shift_R to VK_SHIFT, so the modified and right-side keysyms
  // share the plain key codes.
  EXPECT_EQ(vqplatform::VirtualKeyOfKeysym(XK_ISO_Left_Tab), VK_TAB);
  EXPECT_EQ(vqplatform::VirtualKeyOfKeysym(XK_Down), VK_DOWN);
  EXPECT_EQ(vqplatform::VirtualKeyOfKeysym(XK_Page_Down), VK_NEXT);
  EXPECT_EQ(vqplatform::VirtualKeyOfKeysym(XK_Shift_R), VK_SHIFT);
  // A keysym outside the mapped set gives 0.
  EXPECT_EQ(vqplatform::VirtualKeyOfKeysym(0x4E2D), 0);
}

TEST(DisplayInputThreads, InputRunsOnTheThreadOwningTheWindow) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = L"VqDisplayInputOwner";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, L"VqDisplayInputOwner", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                             nullptr, nullptr);
  g_seen.clear();
  // Delivering from another thread only queues the input for the owning thread, so nothing is
  // handled yet.
  std::thread display([top] { vqplatform::DeliverKey(top, 'Q', true, L"q"); });
  display.join();
  EXPECT_TRUE(g_seen.empty());  // nothing until this thread takes its messages
  vqtest::DispatchQueued();
  // Dispatching on the owning thread yields the key-down and then the character 'q'.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].wParam, static_cast<WPARAM>(L'q'));
  DestroyWindow(top);
  // A window gone before its thread looks is no error.
  std::thread late([top] { vqplatform::DeliverKey(top, 'Q', true, L"q"); });
  late.join();
  vqtest::DispatchQueued();
}

}  // namespace
