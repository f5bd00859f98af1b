// The test kit's pump and its message box rule.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "base/TextEncoding.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/ModalLoops.h"
#include "platform/win/ProgramWindows.h"
#include "platform/win/Sound.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "platform/win/WaveFile.h"
#include "platform/win/Window.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/Processes.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Windows.h"

namespace {

using namespace std::chrono_literals;

TEST(KitPump, EndsAsSoonAsAnotherThreadMakesTheConditionHold) {
  std::atomic<bool> set{false};
  std::thread other([&] {
    // Once the pump waits for input (with a time-out: it looks again).
    if (vqplatform::Clock::WaitForClockAwaited(vqtest::kPatience)) set = true;  // no message
  });
  // A pump that did not look again would see the condition only at its
  // limit, however busy the machine.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(vqtest::Pump([&] { return set.load(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, vqtest::kPatience / 2) << "looked again without a message";
  other.join();
}

TEST(KitPump, EndsAtTheQuitAndKeepsIt) {
  for (int i = 0; i < 3; ++i) PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
  PostQuitMessage(7);
  // The messages before the quit are served; the quit ends the pump, which
  // gives up on its condition, and stays for the loops outside.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(vqtest::Pump([] { return false; }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, vqtest::kPatience / 2) << "ended by the quit, not the limit";
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_NOREMOVE) && msg.message == WM_APP);
  EXPECT_TRUE(vqtest::QuitQueued());
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(vqtest::QuitQueued());
}

int g_depthInHandler = -1;

LRESULT DepthProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) g_depthInHandler = vqplatform::ModalLoopDepth();
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(KitPump, ServesAnotherThreadsSendInsideOneModalLoop) {
  WNDCLASSW c{};
  c.lpfnWndProc = DepthProc;
  c.lpszClassName = L"VqKitPumpTest";
  RegisterClassW(&c);
  HWND window = CreateWindowExW(0, L"VqKitPumpTest", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  std::atomic<bool> answered{false};
  std::thread other([&] {
    SendMessageW(window, WM_APP, 0, 0);
    answered = true;
  });
  EXPECT_TRUE(vqtest::Pump([&] { return answered.load(); }));
  other.join();
  EXPECT_EQ(g_depthInHandler, 1);
  DestroyWindow(window);
}

TEST(KitPump, GivesUpAtItsLimit) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(vqtest::Pump([] { return false; }, 100ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

// On the manual clock, with the program's listener idling in its poll.
class KitSettle : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(listening_.Listening()); }

  vqplatform::ManualClockScope manual_;
  vqplatform::ProgramListenerScope listening_;
};

// A worker wakes from its own time-out and works outside the layer's waits:
// settling waits for that work, and names the worker when it does not end.
TEST_F(KitSettle, WaitsForAWorkerWokenByItsTimeOutWhileTheListenerIdles) {
  struct Worker {
    HANDLE end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> hold{false};
    std::atomic<int> rounds{0};
  } worker;
  HANDLE thread = CreateThread(nullptr, 0, [](LPVOID parameter) -> DWORD {
    pthread_setname_np(pthread_self(), "vq-kit-worker");
    auto* w = static_cast<Worker*>(parameter);
    while (WaitForSingleObject(w->end, 100) == WAIT_TIMEOUT) {
      std::this_thread::sleep_for(20ms);
      while (w->hold) std::this_thread::yield();
      ++w->rounds;
    }
    return 0;
  }, &worker, 0, nullptr);
  ASSERT_TRUE(vqtest::Settle());
  EXPECT_EQ(worker.rounds, 0);
  for (int round = 1; round <= 2; ++round) {
    vqplatform::Clock::Advance(100);
    ASSERT_TRUE(vqtest::Settle());
    EXPECT_EQ(worker.rounds, round) << "settled before the worker's work was done";
  }
  worker.hold = true;
  vqplatform::Clock::Advance(100);
  const auto held = vqtest::Settle(300ms);
  EXPECT_FALSE(held);
  EXPECT_NE(std::string(held.message()).find("vq-kit-worker"), std::string::npos) << held.message();
  worker.hold = false;
  EXPECT_TRUE(vqtest::Settle());
  SetEvent(worker.end);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(worker.end);
}

// A caller plays a sound and waits for its end: the sound worker takes it
// and waits for the sound's time, both at rest until the clock moves; then
// both are settled once the sound has ended, and the idle worker does not
// hold settling up.
TEST_F(KitSettle, WaitsForTheSoundWorkersRoundNotForItsIdling) {
  vqplatform::WaveSound sound;
  sound.channels = 1;
  sound.samplesPerSecond = 8000;
  sound.bitsPerSample = 8;
  sound.samples.assign(800, 0x80);  // 100 ms
  const std::string path = vqtest::TempPath("快门声.wav").string();
  ASSERT_TRUE(vqplatform::WriteWaveFile(path, sound));
  vqplatform::ClearRecordedSoundCalls();
  std::atomic<bool> returned{false};
  std::thread caller = vqplatform::StartThread([&] {
    PlaySoundW(vq::Utf8ToWide(path).c_str(), nullptr, SND_FILENAME | SND_SYNC);
    returned = true;
  });
  ASSERT_TRUE(vqtest::Settle());
  ASSERT_EQ(vqplatform::RecordedSoundCalls().size(), 1u);
  EXPECT_EQ(vqplatform::RecordedSoundCalls().back().end, vqplatform::SoundEnd::Playing);
  EXPECT_FALSE(returned);
  vqplatform::Clock::Advance(100);
  ASSERT_TRUE(vqtest::Settle());
  EXPECT_EQ(vqplatform::RecordedSoundCalls().back().end, vqplatform::SoundEnd::Played)
      << "settled before the worker ended the sound";
  EXPECT_TRUE(returned) << "settled before the caller returned";
  caller.join();
  EXPECT_TRUE(vqtest::Settle());
}

TEST(ExpectedBoxes, AnswersTheBoxTheTestNamesByItsText) {
  vqtest::ExpectedBoxes boxes;
  boxes.Expect(L"保存吗？", IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, L"保存吗？", L"Vorquell", MB_YESNO), IDNO);
  EXPECT_EQ(boxes.Shown(L"保存吗？"), 1);
  EXPECT_TRUE(boxes.Unexpected().empty());
}

TEST(ExpectedBoxes, AnUnexpectedBoxFailsTheTestWithItsText) {
  EXPECT_NONFATAL_FAILURE(
      {
        vqtest::ExpectedBoxes boxes;
        boxes.Expect(L"已保存");
        // Answered with its default button, and failed at the rule's end.
        EXPECT_EQ(MessageBoxW(nullptr, L"磁盘已满，无法保存", L"Vorquell", MB_OKCANCEL), IDOK);
      },
      "an unexpected message box: 磁盘已满，无法保存");
}

TEST(ExpectedBoxes, ABoxNamedByTheStartOfItsText) {
  vqtest::ExpectedBoxes boxes;
  boxes.ExpectStarting(L"无法打开文件", IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, L"无法打开文件 /tmp/a.jpg", L"", MB_OKCANCEL), IDCANCEL);
  EXPECT_TRUE(boxes.Unexpected().empty());
}

// Where no hook of the test answers and nothing could see the box: the
// test that showed it fails, with its text, even though it asserted nothing.
TEST(ExpectedBoxes, ABoxNoTestNamedFailsTheTestThatShowedIt) {
  if (std::getenv("VQ_KIT_SHOW_BOX")) {
    EXPECT_EQ(MessageBoxW(nullptr, L"相机断开", L"Vorquell", MB_OK), IDOK);
    return;
  }
  vqtest::SpawnOptions options;
  options.set = {{"VQ_KIT_SHOW_BOX", "1"}, {"VQ_HEADLESS", "1"}};
  options.errorLog = (vqtest::TempDir() / "child.log").string();
  options.outputToo = true;
  EXPECT_EQ(vqtest::RunCurrentTestAgain(options), 1);
  EXPECT_NE(vqtest::ReadFile(options.errorLog).find("a message box the test did not name: 相机断开"), std::string::npos)
      << vqtest::ReadFile(options.errorLog);
}

}  // namespace
