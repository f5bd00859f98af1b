// One picture of a dialog-sized window with sixty labelled controls put on
// an X server (run under Xvfb: xvfb-run bench_platform
// --benchmark_filter=Present), with and without what tests read of the
// windows (VQ_TEST_PROPERTIES): the live preview presents every frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/display/Presenter.h"
#include "platform/win/Controls.h"
#include "platform/win/GdiDc.h"
#include "platform/win/GdiDraw.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/GdiTypes.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/ModalLoops.h"
#include "platform/win/Window.h"

namespace {

void BM_PresentWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display");
    return;
  }
  vqplatform::StopPresenter();
  setenv("VQ_TEST_PROPERTIES", state.range(0) ? "1" : "0", 1);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"VqPresentBench";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, L"VqPresentBench", L"演示", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                             nullptr, nullptr);
  for (int i = 0; i < 60; ++i) {
    const std::wstring text = L"按钮 " + std::to_wstring(i);
    CreateWindowExW(0, WC_BUTTON, text.c_str(), WS_CHILD | WS_VISIBLE, (i % 6) * 130, (i / 6) * 58, 120, 50, top,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(1000 + i)), nullptr, nullptr);
  }
  const auto present = [&] {
    // A frame drawn as the preview draws it.
    HDC dc = GetDC(top);
    RECT r{0, 0, 800, 20};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(top, dc);
    // Serves what is queued (the paint), as the program's loop does.
    bool drained = false;
    vqplatform::ModalLoop loop;
    loop.done = [&] { return drained; };
    loop.idle = [&] { return drained = true; };
    vqplatform::RunModalLoop(loop);
    vqplatform::FlushPresenter(5000);
  };
  present();
  for (auto _ : state) present();
  DestroyWindow(top);
  vqplatform::StopPresenter();
}
BENCHMARK(BM_PresentWindow)->Arg(0)->Arg(1)->ArgName("test_properties")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
