// The sample video renderer's window on a real X server: a graph renders the
// virtual camera into it; black before the first frame, the picture once it
// runs, stretched when the window is resized; its events reach the graph.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "capture/CameraDevices.h"
#include "capture/SampleVideoRenderer.h"
#include "platform/display/Cursors.h"
#include "platform/display/Presenter.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/VirtualCamera.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"
#include "tests/e2e/XServer.h"
#include "tests/support/VirtualCameras.h"

namespace {

using namespace std::chrono_literals;

// Mean absolute difference per channel between a screenshot and a picture of its size.
double MeanDifference(const vqtest::Screenshot& shot, const cv::Mat& bgr) {
  // A size mismatch returns 255, the largest possible per-channel difference, so every threshold
  // check fails instead of reading past either picture.
  if (shot.width != bgr.cols || shot.height != bgr.rows) return 255;
  double sum = 0;
  for (int y = 0; y < bgr.rows; ++y)
    for (int x = 0; x < bgr.cols; ++x) {
      // Pixels are row-major with a stride of the shot's width. The low byte is compared with
      // c[0], the next byte with c[1] and the bits from 16 up with c[2], which matches OpenCV's
      // blue, green, red order.
      const uint32_t p = shot.pixels[size_t(y) * shot.width + x];
      const cv::Vec3b c = bgr.at<cv::Vec3b>(y, x);
      sum += std::abs(int(p & 0xFF) - c[0]) + std::abs(int((p >> 8) & 0xFF) - c[1]) + std::abs(int(p >> 16) - c[2]);
    }
  // Averages over every channel value: a 640 by 480 picture divides by 921600, so the result stays
  // between 0 and 255.
  return sum / (3.0 * bgr.total());
}

// Only the low 24 bits count as colour, so the byte above them is ignored. An empty screenshot is
// not black, so a failed grab cannot pass.
bool AllBlack(const vqtest::Screenshot& shot) {
  for (uint32_t p : shot.pixels)
    if (p & 0xFFFFFF) return false;
  return !shot.pixels.empty();
}

// Each poll drains the queue without waiting (timeout 0) and frees every event's parameters.
// Events that come before the wanted one are consumed and lost.
bool NextEvent(IMediaEventEx* events, long wanted) {
  return vqtest::WaitFor([&] {
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      events->FreeEventParams(code, p1, p2);
      if (code == wanted) return true;
    }
    return false;
  });
}

// The virtual camera rendered through a graph into the sample renderer,
// connected but not yet run.
class SampleRendererXvfbTest : public ::testing::Test {
 protected:
  // The camera has to be plugged in before Connect binds a device from it.
  void SetUp() override {
    vqtest::UseXvfbDisplay();
    CoInitialize(nullptr);
    vq::dshow::PlugInVirtualCamera(vqtest::BrandedDocumentCamera({{640, 480}}, 30));
    // An ASSERT inside Connect only returns from Connect; this wrapper also stops SetUp, so the
    // test body is skipped.
    ASSERT_NO_FATAL_FAILURE(Connect());
  }
  void TearDown() override {
    // The graph goes before the cameras, the presenter and COM it uses.
    events_.Reset();
    renderer_.Reset();
    camera_.Reset();
    builder_.Reset();
    graph_.Reset();
    vq::dshow::RemoveVirtualCameras();
    vqplatform::StopPresenter();
    CoUninitialize();
  }
  void Connect() {
    // Adopt takes over the reference that new created, so the graph is not referenced twice.
    graph_ = ComPtr<CFilterGraph>::Adopt(new CFilterGraph());
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                               builder_.PutVoid()),
              S_OK);
    ASSERT_EQ(builder_->SetFiltergraph(graph_.Get()), S_OK);
    camera_ = vqcapture::BindDeviceById(L"5651", L"d0c0", nullptr, 0);
    ASSERT_TRUE(camera_);
    HRESULT hr = S_OK;
    // renderer_ owns the filter. video_ is a plain pointer to the same object and stays valid only
    // while renderer_ holds it.
    renderer_ = ComPtr<IBaseFilter>::Adopt(static_cast<IBaseFilter*>(CVideoRenderer::CreateInstance(nullptr, &hr)));
    video_ = static_cast<CVideoRenderer*>(renderer_.Get());
    ASSERT_EQ(graph_->AddFilter(camera_.Get(), L"Capture Filter"), S_OK);
    ASSERT_EQ(graph_->AddFilter(renderer_.Get(), CVideoRenderer::kName), S_OK);
    // With a null intermediate filter, the builder connects the camera's capture pin straight to
    // the renderer.
    ASSERT_EQ(builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera_.Get(), nullptr, renderer_.Get()),
              S_OK);
    events_ = graph_.As<IMediaEventEx>(IID_IMediaEventEx);
    // The renderer's window already exists once the graph is connected, before it runs.
    window_ = video_->Control().GetWindowHWND();
    ASSERT_TRUE(IsWindow(window_));
  }
  // Runs the graph until a few frames are drawn, stops it, and returns the
  // picture the renderer holds.
  cv::Mat RunUntilFramesDrawn() {
    // Failures here are EXPECTs, not ASSERTs, so a picture is returned even when the run or the
    // wait fails.
    auto control = graph_.As<IMediaControl>(IID_IMediaControl);
    EXPECT_EQ(control->Run(), S_OK);
    EXPECT_TRUE(vqtest::WaitFor([&] { return video_->FramesDrawn() >= 3; }));
    // Stopping first means no later frame replaces the held picture while a test compares it with
    // the screen.
    EXPECT_EQ(control->Stop(), S_OK);
    return video_->Drawing().HeldPicture();
  }

  ComPtr<CFilterGraph> graph_;
  ComPtr<ICaptureGraphBuilder2> builder_;
  ComPtr<IBaseFilter> camera_, renderer_;
  ComPtr<IMediaEventEx> events_;
  CVideoRenderer* video_ = nullptr;
  HWND window_ = nullptr;
  vqtest::XServer server_;
};

TEST_F(SampleRendererXvfbTest, TheWindowHasItsClassAndStylesAndIsShownAtTheVideoSize) {
  wchar_t className[64] = {};
  GetClassNameW(window_, className, 64);
  EXPECT_STREQ(className, L"VideoTextRenderer");
  // Checks only that every bit of kWindowStyle is set; the window may carry other style bits as
  // well.
  EXPECT_EQ(DWORD(GetWindowLongW(window_, GWL_STYLE)) & CMVideoControl::kWindowStyle, CMVideoControl::kWindowStyle);
  WNDCLASSW wc{};
  ASSERT_TRUE(GetClassInfoW(nullptr, L"VideoTextRenderer", &wc));
  EXPECT_EQ(wc.style, UINT(CS_BYTEALIGNCLIENT | CS_HREDRAW | CS_VREDRAW));
  // The window becomes visible asynchronously, so the test polls before measuring it.
  ASSERT_TRUE(vqtest::WaitFor([&] { return IsWindowVisible(window_) != FALSE; }));
  RECT client{};
  GetClientRect(window_, &client);
  // The client area matches the camera's 640 by 480 format.
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
}

TEST_F(SampleRendererXvfbTest, BlackBeforeTheFirstFrameThenTheHeldPictureCopiedOneToOne) {
  // Starts at SIZE_MAX, so the later zero check fails unless a count is actually written.
  size_t differences = SIZE_MAX;
  vqtest::Screenshot before = vqtest::ShownOnServer(server_, window_, &differences);
  before.SavePng(vqtest::ScreenshotPath("renderer-before-run.png"));
  EXPECT_TRUE(AllBlack(before)) << "the background is black before the first frame";

  const cv::Mat held = RunUntilFramesDrawn();
  ASSERT_EQ(held.size(), cv::Size(640, 480));
  vqtest::Screenshot shown = vqtest::ShownOnServer(server_, window_, &differences);
  shown.SavePng(vqtest::ScreenshotPath("renderer-running.png"));
  EXPECT_EQ(differences, 0u);
  // A mean below 1.0 allows only rounding-level change between the held picture and the screen.
  EXPECT_LT(MeanDifference(shown, held), 1.0);
}

TEST_F(SampleRendererXvfbTest, ASmallerWindowGetsThePictureAreaResampledIntoIt) {
  const cv::Mat held = RunUntilFramesDrawn();
  ASSERT_EQ(held.size(), cv::Size(640, 480));
  // The target follows the client.
  SetWindowPos(window_, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(vqtest::WaitFor([&] { return video_->Drawing().GetTargetRect().right == 400; }));
  EXPECT_EQ(video_->Drawing().GetTargetRect().bottom, 300);
  cv::Mat expected;
  // INTER_AREA is the reference downscale. The 4.0 tolerance allows the renderer's own resampling
  // to differ from it.
  cv::resize(held, expected, cv::Size(400, 300), 0, 0, cv::INTER_AREA);
  vqtest::Screenshot stretched;
  size_t differences = SIZE_MAX;
  // The repaint comes through the window's own thread.
  vqtest::WaitFor([&] {
    stretched = vqtest::ShownOnServer(server_, window_, &differences);
    return MeanDifference(stretched, expected) < 4.0;
  });
  stretched.SavePng(vqtest::ScreenshotPath("renderer-stretched.png"));
  EXPECT_LT(MeanDifference(stretched, expected), 4.0);
}

TEST_F(SampleRendererXvfbTest, CursorActivationAndDisplayChangeReachTheRendererAndTheGraph) {
  video_->Control().HideCursor(true);
  // With the cursor hidden, the window handles WM_SETCURSOR by returning TRUE and leaves no cursor
  // set.
  EXPECT_EQ(SendMessageW(window_, WM_SETCURSOR, WPARAM(window_), HTCLIENT), TRUE);
  EXPECT_EQ(GetCursor(), nullptr);
  video_->Control().HideCursor(false);
  // Activation is expected to reach the graph as an EC_ACTIVATE event.
  SendMessageW(window_, WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_TRUE(NextEvent(events_.Get(), EC_ACTIVATE));
  const int version = video_->Drawing().DisplayFormatVersion();
  // A display change bumps the format version by exactly one; the wParam of 24 is the new depth in
  // bits per pixel.
  SendMessageW(window_, WM_DISPLAYCHANGE, 24, 0);
  EXPECT_EQ(video_->Drawing().DisplayFormatVersion(), version + 1);
  EXPECT_GT(video_->Drawing().DisplayBitsPerPixel(), 0);
}

TEST_F(SampleRendererXvfbTest, ClosingAbortsTheGraphAndHidesTheWindowFromTheServer) {
  RunUntilFramesDrawn();
  ASSERT_TRUE(vqtest::WaitFor([&] { return server_.Shows(window_); }));
  // The X window is taken while the window is shown, so the final check watches that same X window
  // after the close.
  const unsigned long xwindow = vqplatform::PresentedXWindow(window_);
  PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_TRUE(NextEvent(events_.Get(), EC_USERABORT));
  EXPECT_TRUE(vqtest::WaitFor([&] { return !IsWindowVisible(window_); }));
  // Closing hides the window rather than destroying it.
  EXPECT_TRUE(IsWindow(window_)) << "closing hides the window";
  // Flushing ensures the hide has been sent to the server before its state is polled.
  ASSERT_TRUE(vqplatform::FlushPresenter(vqtest::kPatienceMs));
  EXPECT_TRUE(vqtest::WaitFor([&] { return !server_.IsShown(xwindow); }));
}

}  // namespace
