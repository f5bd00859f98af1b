// The USB camera source on virtual cameras: finding a camera, opening it at
// each size and format, streaming into the frame holder, formats, controls,
// the snapshot button, unplugging and rebuilding the graph.

#include <opencv2/imgproc.hpp>

#include "capture/CameraDevices.h"
#include "platform/dshow/FrameConversion.h"
#include "platform/dshow/VirtualFrameSource.h"
#include "platform/win/MessageBox.h"
#include "tests/capture/CameraFixture.h"
#include "tests/support/Waiting.h"
#include "tests/support/MessageBoxes.h"
#include "tests/imaging/ImagingTestSupport.h"

using vq::dshow::VirtualCameraConfig;
using vqtest::FakeWindow;
using vqtest::WaitForFrame;
using imagingtest::MeanDifference;

namespace {

// Still-ready messages go to the main window and frame messages to the preview, so the two can be
// counted apart.
const HWND kMainWindow = FakeWindow(1);
const HWND kPreview = FakeWindow(2);

class UsbCamera : public vqtest::CameraTest {
 protected:
  // The document camera opened (with its still branch or not), running, and
  // its first frame in the preview's holder.
  ::testing::AssertionResult Started(CUSBCamra& camera, bool still) {
    // The notify window is set before Open and Run so that the first frame's message reaches the
    // preview. Each failing step names itself in the result.
    camera.SetNotifyWindow(kPreview, WM_VIDEO_FRAME);
    if (camera.Open(L"5651", L"d0c0", nullptr, kMainWindow, still, 0) != S_OK)
      return ::testing::AssertionFailure() << "not opened";
    if (!camera.Run()) return ::testing::AssertionFailure() << "not running";
    if (WaitForFrame(camera, recorder_, kPreview).empty()) return ::testing::AssertionFailure() << "no frame";
    return ::testing::AssertionSuccess();
  }
};

}  // namespace

TEST_F(UsbCamera, OpensByIdsAndStreamsBottomUpBgrIntoTheHolder) {
  Plug(Quick());
  CUSBCamra camera;
  // Before Open the source is closed and has no frame holder.
  EXPECT_EQ(camera.GetState(), VIDEO_STATE_CLOSED);
  EXPECT_EQ(camera.GetGrabData(), nullptr);
  camera.SetNotifyWindow(kPreview, WM_VIDEO_FRAME);
  ASSERT_EQ(camera.Open(L"5651", L"D0C0", nullptr, kMainWindow, true, 0), S_OK);  // ids in any case
  EXPECT_EQ(camera.GetState(), VIDEO_STATE_STOPPED);
  int w = 0, h = 0;
  // With no size requested, the camera opens at 640 x 480.
  camera.GetResolution(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  ASSERT_TRUE(camera.Run());
  EXPECT_EQ(camera.GetState(), VIDEO_STATE_RUNNING);

  cv::Mat frame = WaitForFrame(camera, recorder_, kPreview, 2);
  ASSERT_EQ(frame.size(), cv::Size(640, 480));
  cv::Mat expected = vq::dshow::RenderDeskWithSheet(cv::Size(640, 480));
  EXPECT_LT(MeanDifference(frame, expected), 4.0);
  // The holder keeps the bottom row first.
  CDPrgb24 held;
  ASSERT_TRUE(camera.GetGrabData()->GetFrame(&held));
  // The held buffer's first row is compared with row 479, the last row of the top-down frame.
  cv::Mat firstRow(1, 640, CV_8UC3, held.GetBuffer());
  EXPECT_LT(MeanDifference(firstRow, expected.row(479)), 6.0);
  EXPECT_TRUE(camera.Stop());
  EXPECT_EQ(camera.GetState(), VIDEO_STATE_STOPPED);
}

TEST_F(UsbCamera, OpensAtEverySizeAndSubtype) {
  const VirtualCameraConfig config = VirtualCameraConfig::Document();
  auto device = Plug(config);
  CUSBCamra camera;
  camera.SetNotifyWindow(kPreview, WM_VIDEO_FRAME);
  const auto sizes = config.sizes;
  // The largest size is asserted so the loop is known to cover it.
  ASSERT_EQ(sizes.back(), cv::Size(2592, 1944));
  // One source is reused throughout. The subtype and size are set before each Open, the device
  // reports the format it actually streamed, and Stop ends each pass before the next Open.
  for (int subtype : {VIDEO_SUBTYPE_YUY2, VIDEO_SUBTYPE_MJPG}) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(testing::Message() << size << " subtype " << subtype);
      // Clearing the recorder makes WaitForFrame wait for this pass's frame rather than one from
      // the previous size.
      recorder_.Clear();
      camera.SetSubtype(subtype);
      ASSERT_EQ(camera.SetResolution(size.width, size.height), S_OK);
      ASSERT_EQ(camera.Open(config.vendorId.c_str(), config.productId.c_str(), nullptr, kMainWindow, true, 0), S_OK);
      ASSERT_TRUE(camera.Run());
      cv::Mat frame = WaitForFrame(camera, recorder_, kPreview);
      EXPECT_EQ(frame.size(), size);
      vq::dshow::CaptureFormat streamed{};
      ASSERT_TRUE(device->LastStreamFormat(&streamed));
      EXPECT_EQ(streamed.subtype, subtype == VIDEO_SUBTYPE_MJPG ? MEDIASUBTYPE_MJPG : MEDIASUBTYPE_YUY2);
      EXPECT_EQ(cv::Size(streamed.width, streamed.height), size);
      ASSERT_TRUE(camera.Stop());
    }
  }
}

TEST_F(UsbCamera, MjpgFramesArriveDecoded) {
  Plug(Quick());
  CUSBCamra camera;
  camera.SetNotifyWindow(kPreview, WM_VIDEO_FRAME);
  camera.SetSubtype(VIDEO_SUBTYPE_MJPG);
  ASSERT_EQ(camera.Open(L"5651", L"d0c0", nullptr, kMainWindow, false, 0), S_OK);
  ASSERT_TRUE(camera.Run());
  cv::Mat frame = WaitForFrame(camera, recorder_, kPreview);
  ASSERT_EQ(frame.size(), cv::Size(640, 480));
  // Decoded MJPG frames get a bound of 5, slightly looser than the 4 used for YUY2.
  EXPECT_LT(MeanDifference(frame, vq::dshow::RenderDeskWithSheet(cv::Size(640, 480))), 5.0);
}

TEST_F(UsbCamera, ChoosesTheClosestYuy2SizeFirstOfEqualDistances) {
  auto c = Quick();
  c.sizes = {{640, 480}, {1280, 1024}, {1600, 1200}};
  Plug(c);
  CUSBCamra camera;
  ASSERT_EQ(camera.SetResolution(1280, 960), S_OK);
  ASSERT_EQ(camera.Open(L"5651", L"d0c0", nullptr, kMainWindow, false, 0), S_OK);
  int w = 0, h = 0;
  camera.GetResolution(&w, &h);
  // Sizes are compared by area. 1280 x 960 is 1,228,800, so 1280 x 1024 is 81,920 away, 1600 x
  // 1200 is 691,200 away and 640 x 480 is 921,600 away.
  EXPECT_EQ(cv::Size(w, h), cv::Size(1280, 1024));  // difference 81920

  // The first camera is removed so that only the two tie sizes are offered.
  vq::dshow::RemoveVirtualCameras();
  auto tie = Quick();
  tie.sizes = {{1000, 1000}, {1200, 1000}};
  Plug(tie);
  CUSBCamra second;
  ASSERT_EQ(second.SetResolution(1100, 1000), S_OK);
  ASSERT_EQ(second.Open(L"5651", L"d0c0", nullptr, kMainWindow, false, 0), S_OK);
  second.GetResolution(&w, &h);
  // 1100 x 1000 is 100,000 from both 1,000,000 and 1,200,000, so the first listed size wins.
  EXPECT_EQ(cv::Size(w, h), cv::Size(1000, 1000));
}

TEST_F(UsbCamera, FindsCamerasByExtraIdAndFriendlyName) {
  auto a = Quick();
  a.instance = L"aaaa0001";
  a.friendlyName = L"Cam A";
  a.sizes = {{640, 480}};
  auto b = a;
  b.instance = L"bbbb0002";
  b.friendlyName = L"Cam B";
  b.sizes = {{1280, 960}};
  Plug(a);
  Plug(b);
  CUSBCamra camera;
  // Both cameras share vendor and product ids and differ in instance and name. The extra id
  // matches the instance without regard to case. A null vendor id or null name gives -1, and name
  // index 2 is past the two cameras.
  EXPECT_EQ(camera.CountDevices(L"5651", L"d0c0"), 2);
  EXPECT_EQ(camera.CountDevicesById(L"5651", L"d0c0", L"BBBB"), 1);
  EXPECT_EQ(camera.CountDevicesByName(L"Cam A"), 1);
  EXPECT_EQ(camera.CountDevices(nullptr, L"d0c0"), -1);
  EXPECT_EQ(camera.CountDevicesByName(nullptr), -1);
  EXPECT_EQ(camera.GetDeviceName(L"5651", L"d0c0", 1), CString(L"Cam B"));
  EXPECT_TRUE(camera.GetDeviceName(L"5651", L"d0c0", 2).IsEmpty());

  int w = 0, h = 0;
  // The instance string as third argument picks camera b, whose only size is 1280 wide.
  ASSERT_EQ(camera.Open(L"5651", L"d0c0", L"bbbb0002", kMainWindow, false, 0), S_OK);
  camera.GetResolution(&w, &h);
  EXPECT_EQ(w, 1280);

  CUSBCamra byName;
  ASSERT_EQ(byName.Open(nullptr, nullptr, L"Cam B", kMainWindow, false, 0), S_OK);
  byName.GetResolution(&w, &h);
  EXPECT_EQ(w, 1280);
  // Names match with case: "cam b" finds nothing, returns S_FALSE and leaves the source closed.
  EXPECT_EQ(byName.Open(nullptr, nullptr, L"cam b", kMainWindow, false, 0), S_FALSE);
  EXPECT_EQ(byName.GetState(), VIDEO_STATE_CLOSED);

  // The index does not choose among matching cameras: index 1 binds the first.
  CUSBCamra second;
  ASSERT_EQ(second.Open(L"5651", L"d0c0", nullptr, kMainWindow, false, 1), S_OK);
  second.GetResolution(&w, &h);
  EXPECT_EQ(w, 640);
}

TEST_F(UsbCamera, PathMatchingStaysInsideThePath) {
  using vqcapture::PathMatches;
  const wchar_t* path = L"\\\\?\\usb#vid_5651&pid_d0c0&mi_00#6&aaaa0001&0&0000#{guid}";
  // Vendor and product ids are four characters compared without regard to case, and the extra id
  // is matched in the instance part.
  EXPECT_TRUE(PathMatches(path, L"5651", L"D0C0", nullptr));
  EXPECT_TRUE(PathMatches(path, L"5651", L"d0c0", L"AAAA"));
  EXPECT_FALSE(PathMatches(path, L"565", L"d0c0", nullptr));    // three characters never match
  EXPECT_FALSE(PathMatches(path, L"56511", L"d0c0", nullptr));  // nor five
  EXPECT_FALSE(PathMatches(path, L"5651", L"d0c0", L"bbbb"));
  // Each malformed path below is refused without reading past its end: one that stops after "vid",
  // one with pid before a short vid, and a null path.
  EXPECT_FALSE(PathMatches(L"usb#vid", L"5651", L"d0c0", nullptr));      // ends right after "vid"
  EXPECT_FALSE(PathMatches(L"pid_d0c0 vid_56", L"5651", L"d0c0", nullptr));
  EXPECT_FALSE(PathMatches(L"vid_5651&pid_d0c0", L"5651", L"d0c0", L"x"));  // shorter than 34
  EXPECT_FALSE(PathMatches(nullptr, L"5651", L"d0c0", nullptr));
  std::wstring huge(300, L'a');
  // A 317-character path is refused even though its ids match.
  EXPECT_FALSE(PathMatches((L"vid_5651&pid_d0c0" + huge).c_str(), L"5651", L"d0c0", nullptr));
}

TEST_F(UsbCamera, MissingCameraLeavesTheSourceClosed) {
  Plug(Quick());
  CUSBCamra camera;
  // A null vendor id gives E_POINTER. Ids that no camera has give S_FALSE and keep the source
  // closed, so Run, Stop, the controls and PollEvent all fail.
  EXPECT_EQ(camera.Open(nullptr, L"d0c0", nullptr, kMainWindow, false, 0), E_POINTER);
  EXPECT_EQ(camera.Open(L"ffff", L"ffff", nullptr, kMainWindow, false, 0), S_FALSE);
  EXPECT_EQ(camera.GetState(), VIDEO_STATE_CLOSED);
  EXPECT_FALSE(camera.Run());
  EXPECT_FALSE(camera.Stop());
  // Without ids only the size is recorded.
  EXPECT_EQ(camera.SetResolution(800, 600), S_OK);
  int w = 0, h = 0;
  camera.GetResolution(&w, &h);
  EXPECT_EQ(cv::Size(w, h), cv::Size(800, 600));
  EXPECT_EQ(camera.GetState(), VIDEO_STATE_CLOSED);
  long value = 0, flags = 0;
  EXPECT_EQ(camera.GetCameraControl(CameraControl_Exposure, &value, &flags), E_POINTER);
  EXPECT_EQ(camera.SetVideoProcAmp(VideoProcAmp_Brightness, &value), E_POINTER);
  int status = -1;
  long code = 0;
  EXPECT_FALSE(camera.PollEvent(&status, &code));
  EXPECT_TRUE(camera.TriggerStill().empty());
}

TEST_F(UsbCamera, GraphThatCannotBeBuiltIsReportedAndClosed) {
  auto c = Quick();
  c.sizes.clear();  // a camera that offers no format connects to nothing
  Plug(c);
  vqtest::ExpectedBoxes boxes;
  // The expected box is registered before Open, and the log must then hold exactly that one text.
  boxes.Expect(L"Can't build the graph");
  CUSBCamra camera;
  EXPECT_TRUE(FAILED(camera.Open(L"5651", L"d0c0", nullptr, kMainWindow, false, 0)));
  EXPECT_EQ(camera.GetState(), VIDEO_STATE_CLOSED);
  // A failed build leaves no frame holder behind.
  EXPECT_EQ(camera.GetGrabData(), nullptr);
  ASSERT_EQ(vqplatform::MessageBoxLog().size(), 1u);
  EXPECT_EQ(vqplatform::MessageBoxLog()[0].text, L"Can't build the graph");
  EXPECT_EQ(camera.SetResolution(640, 480), S_OK);  // the ids are gone: only recorded
  EXPECT_EQ(camera.GetState(), VIDEO_STATE_CLOSED);
}

TEST_F(UsbCamera, ControlsSnapToTheirStepsAndOutOfRangeMeansAutomatic) {
  Plug(Quick());
  CUSBCamra camera;
  ASSERT_EQ(camera.Open(L"5651", L"d0c0", nullptr, kMainWindow, false, 0), S_OK);
  long value = 0, flags = 0, min, max, step, dflt, caps;
  ASSERT_EQ(camera.GetCameraControlRange(CameraControl_Focus, &min, &max, &step, &dflt, &caps), S_OK);
  // The virtual focus control steps by 5.
  EXPECT_EQ(step, 5);

  EXPECT_EQ(camera.SetCameraControl(CameraControl_Focus, 13), S_OK);  // between 10 and 15
  ASSERT_EQ(camera.GetCameraControl(CameraControl_Focus, &value, &flags), S_OK);
  // 13 lies between the steps 10 and 15 and is stored as the lower one, 10, in manual mode.
  EXPECT_EQ(value, 10);
  EXPECT_EQ(flags, CameraControl_Flags_Manual);

  EXPECT_EQ(camera.SetCameraControl(CameraControl_Exposure, -3), S_OK);
  ASSERT_EQ(camera.GetCameraControl(CameraControl_Exposure, &value, &flags), S_OK);
  EXPECT_EQ(value, -3);
  EXPECT_EQ(flags, CameraControl_Flags_Manual);
  // A value above the range is not clamped; instead the control switches to automatic.
  EXPECT_EQ(camera.SetCameraControl(CameraControl_Exposure, 4), S_OK);  // above the maximum
  ASSERT_EQ(camera.GetCameraControl(CameraControl_Exposure, &value, &flags), S_OK);
  EXPECT_EQ(flags, CameraControl_Flags_Auto);

  long wb = 3333;
  EXPECT_EQ(camera.SetVideoProcAmp(VideoProcAmp_WhiteBalance, &wb), S_OK);
  // The value is written back through the pointer after snapping, so 3333 becomes 3330.
  EXPECT_EQ(wb, 3330);
  ASSERT_EQ(camera.GetVideoProcAmp(VideoProcAmp_WhiteBalance, &value, &flags), S_OK);
  EXPECT_EQ(value, 3330);
  EXPECT_EQ(flags, VideoProcAmp_Flags_Manual);
  long brightness = 500;  // out of range: the default, written back
  EXPECT_EQ(camera.SetVideoProcAmp(VideoProcAmp_Brightness, &brightness), S_OK);
  EXPECT_EQ(brightness, 0);
  ASSERT_EQ(camera.GetVideoProcAmpRange(VideoProcAmp_Contrast, &min, &max, &step, &dflt, &caps), S_OK);
  EXPECT_EQ(max, 100);
  // A control the virtual camera does not offer fails to set.
  EXPECT_TRUE(FAILED(camera.SetCameraControl(CameraControl_Zoom, 1)));  // no such control
}

TEST_F(UsbCamera, ControlReportingStepZeroDoesNotCrash) {
  auto c = Quick();
  for (auto& s : c.cameraControl) s.step = 0;
  for (auto& s : c.procAmp) s.step = 0;
  Plug(c);
  CUSBCamra camera;
  ASSERT_EQ(camera.Open(L"5651", L"d0c0", nullptr, kMainWindow, false, 0), S_OK);
  // With every step 0 nothing is snapped: focus 13 and gain 7 are stored as given.
  EXPECT_EQ(camera.SetCameraControl(CameraControl_Focus, 13), S_OK);
  long value = 0, flags = 0;
  ASSERT_EQ(camera.GetCameraControl(CameraControl_Focus, &value, &flags), S_OK);
  EXPECT_EQ(value, 13);
  long gain = 7;
  EXPECT_EQ(camera.SetVideoProcAmp(VideoProcAmp_Gain, &gain), S_OK);
  EXPECT_EQ(gain, 7);
}

// The snapshot button and a trigger each post one still-ready per still
// sample; a camera without a still pin opens without the still branch and
// posts none.
class UsbCameraStill : public UsbCamera, public ::testing::WithParamInterface<bool> {};

TEST_P(UsbCameraStill, SnapshotButtonAndTriggerPostStillReadyWhereTheCameraHasAStillPin) {
  // The suite runs once with a still pin and once without. Started asks for the still branch in
  // both runs.
  const bool stillPin = GetParam();
  auto c = Quick();
  c.stillPin = stillPin;
  auto device = Plug(c);
  CUSBCamra camera;
  ASSERT_TRUE(Started(camera, true));
  // No still message arrives before anything asks for one.
  EXPECT_EQ(recorder_.Count(kMainWindow, WM_VIDEO_STILL_READY), 0u);
  device->PressSnapshotButton();
  if (stillPin) {
    ASSERT_TRUE(recorder_.WaitFor(kMainWindow, WM_VIDEO_STILL_READY, 1));
  }
  EXPECT_TRUE(camera.TriggerStill().empty());
  if (stillPin) {
    ASSERT_TRUE(recorder_.WaitFor(kMainWindow, WM_VIDEO_STILL_READY, 2));
  }
  // One message per still sample, no more.
  ASSERT_TRUE(recorder_.WaitFor(kPreview, WM_VIDEO_FRAME, recorder_.Count(kPreview, WM_VIDEO_FRAME) + 3));
  EXPECT_EQ(recorder_.Count(kMainWindow, WM_VIDEO_STILL_READY), stillPin ? 2u : 0u);
}

// Names the two runs StillPin and NoStillPin.
INSTANTIATE_TEST_SUITE_P(Pins, UsbCameraStill, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "StillPin" : "NoStillPin"; });

TEST_F(UsbCamera, UnpluggingIsReportedThroughPollEvent) {
  auto document = Plug(Quick());
  auto portrait = Plug(Quick(L"5651", L"b0f0"));
  CUSBCamra camera;
  ASSERT_TRUE(Started(camera, false));
  int status = -1;
  long code = 0;
  // PollEvent succeeds with no event while the camera is plugged in.
  ASSERT_TRUE(camera.PollEvent(&status, &code));
  EXPECT_EQ(status, VIDEO_EVENT_NONE);

  portrait->Unplug();  // not this graph's camera: nothing for it
  ASSERT_TRUE(camera.PollEvent(&status, &code));
  EXPECT_EQ(status, VIDEO_EVENT_NONE);

  // Unplugging this graph's camera is reported as device lost with EC_DEVICE_LOST. The removals
  // counted are windowless broadcasts, one for each of the two unplugged cameras, and the camera
  // no longer counts.
  document->Unplug();
  ASSERT_TRUE(camera.PollEvent(&status, &code));
  EXPECT_EQ(status, VIDEO_EVENT_DEVICE_LOST);
  EXPECT_EQ(code, EC_DEVICE_LOST);
  size_t removals = 0;
  for (const auto& m : recorder_.Messages())
    if (!m.window && m.message == 0x0219 && m.wParam == 0x8004) ++removals;
  EXPECT_EQ(removals, 2u);
  EXPECT_EQ(camera.CountDevices(L"5651", L"d0c0"), 0);

  // Plugging the camera back in is reported as another-device and it counts again.
  document->Replug();
  ASSERT_TRUE(camera.PollEvent(&status, &code));
  EXPECT_EQ(status, VIDEO_EVENT_OTHER_DEVICE);
  EXPECT_EQ(camera.CountDevices(L"5651", L"d0c0"), 1);
}

TEST_F(UsbCamera, BrokenTransferAbortsTheGraph) {
  auto device = Plug(Quick());
  CUSBCamra camera;
  ASSERT_TRUE(Started(camera, false));
  device->SetTransferErrors(true);
  int status = VIDEO_EVENT_NONE;
  long code = 0;
  bool polled = true;
  // Polls until PollEvent fails or reports an event. The following assertion then tells a failed
  // poll apart from a real event.
  EXPECT_TRUE(vqtest::WaitFor([&] { return !(polled = camera.PollEvent(&status, &code)) || status != VIDEO_EVENT_NONE; }));
  ASSERT_TRUE(polled);
  EXPECT_EQ(status, VIDEO_EVENT_ABORTED);
  EXPECT_EQ(code, EC_ERRORABORT);
  // Stopping and running again streams once the camera recovers.
  device->SetTransferErrors(false);
  ASSERT_TRUE(camera.Stop());
  const size_t before = recorder_.Count(kPreview, WM_VIDEO_FRAME);
  ASSERT_TRUE(camera.Run());
  EXPECT_TRUE(recorder_.WaitFor(kPreview, WM_VIDEO_FRAME, before + 1));
}

TEST_F(UsbCamera, ResolutionChangeRebuildsTheGraphAndLeavesItStopped) {
  Plug(Quick());
  CUSBCamra camera;
  camera.SetNotifyWindow(kPreview, WM_VIDEO_FRAME);
  ASSERT_EQ(camera.Open(L"5651", L"d0c0", nullptr, kMainWindow, true, 0), S_OK);
  ASSERT_TRUE(camera.Run());
  ASSERT_EQ(WaitForFrame(camera, recorder_, kPreview).size(), cv::Size(640, 480));
  // Asking for the size already open rebuilds nothing and keeps the camera running.
  EXPECT_EQ(camera.SetResolution(640, 480), S_OK);
  EXPECT_EQ(camera.GetState(), VIDEO_STATE_RUNNING);  // the same size: nothing rebuilt

  // Another size rebuilds the graph and leaves it stopped until the next Run.
  ASSERT_EQ(camera.SetResolution(1280, 960), S_OK);
  EXPECT_EQ(camera.GetState(), VIDEO_STATE_STOPPED);
  int w = 0, h = 0;
  camera.GetResolution(&w, &h);
  EXPECT_EQ(cv::Size(w, h), cv::Size(1280, 960));
  recorder_.Clear();
  ASSERT_TRUE(camera.Run());
  EXPECT_EQ(WaitForFrame(camera, recorder_, kPreview).size(), cv::Size(1280, 960));

  ASSERT_EQ(camera.SetFormatIndex(0), S_OK);  // the 1280 x 960 open chose index 1
  camera.GetResolution(&w, &h);
  EXPECT_EQ(cv::Size(w, h), cv::Size(640, 480));
  EXPECT_EQ(camera.GetState(), VIDEO_STATE_STOPPED);
}

TEST_F(UsbCamera, DocumentAndPortraitCamerasStreamAtOnce) {
  Plug(Quick());
  auto p = Quick(L"5651", L"b0f0");
  p.sizes = {{640, 480}};
  p.friendlyName = L"Virtual Portrait Camera";
  Plug(p);
  const HWND portraitPreview = FakeWindow(7);
  CUSBCamra document, portrait;
  document.SetNotifyWindow(kPreview, WM_VIDEO_FRAME);
  portrait.SetNotifyWindow(portraitPreview, WM_VIDEO_FRAME);
  ASSERT_EQ(document.SetResolution(1280, 960), S_OK);
  ASSERT_EQ(document.Open(L"5651", L"d0c0", nullptr, kMainWindow, true, 0), S_OK);
  // Both sources run at once with separate preview windows: the document camera at 1280 x 960 and
  // the portrait camera at its only size, 640 x 480.
  ASSERT_EQ(portrait.Open(L"5651", L"b0f0", nullptr, kMainWindow, true, 1), S_OK);
  ASSERT_TRUE(document.Run());
  ASSERT_TRUE(portrait.Run());
  EXPECT_EQ(WaitForFrame(document, recorder_, kPreview, 3).size(), cv::Size(1280, 960));
  EXPECT_EQ(WaitForFrame(portrait, recorder_, portraitPreview, 3).size(), cv::Size(640, 480));
}

TEST_F(UsbCamera, FormatQueriesReportYuy2SizesAndSubtypes) {
  auto c = Quick();
  c.mjpgFirst = true;  // MJPG listed before YUY2
  Plug(c);
  CUSBCamra camera;
  // Before Open the format count is -1, and GetSubtypes fails and empties the vector it was given.
  EXPECT_EQ(camera.GetFormatCount(), -1);
  std::vector<int> subtypes{7};
  EXPECT_FALSE(camera.GetSubtypes(subtypes));
  EXPECT_TRUE(subtypes.empty());
  // Device queries count only YUY2 sizes, two here, even though MJPG is listed first. Index 2 is
  // among the four capabilities but not among the YUY2 sizes, so it gives -6. Index 4 is past the
  // capabilities and gives -5, and an unknown camera gives -3.
  EXPECT_EQ(camera.GetDeviceFormatCount(L"5651", L"d0c0", 0), 2);
  int w = 0, h = 0;
  EXPECT_EQ(camera.GetDeviceFormatSize(L"5651", L"d0c0", 0, 1, &w, &h), 0);
  EXPECT_EQ(cv::Size(w, h), cv::Size(1280, 960));
  EXPECT_EQ(camera.GetDeviceFormatSize(L"5651", L"d0c0", 0, 2, &w, &h), -6);  // only two YUY2 sizes
  EXPECT_EQ(camera.GetDeviceFormatSize(L"5651", L"d0c0", 0, 4, &w, &h), -5);  // four capabilities
  ASSERT_TRUE(camera.GetDeviceSubtypes(L"5651", L"d0c0", 0, subtypes));
  // In these lists 1 stands for MJPG, as the MJPG-only camera below reports {1}.
  EXPECT_EQ(subtypes, (std::vector<int>{0, 1}));
  EXPECT_EQ(camera.GetDeviceFormatCount(L"ffff", L"d0c0", 0), -3);

  ASSERT_EQ(camera.Open(L"5651", L"d0c0", nullptr, kMainWindow, false, 0), S_OK);
  EXPECT_EQ(camera.GetFormatCount(), 2);
  EXPECT_EQ(camera.GetFormatSize(0, &w, &h), 0);
  EXPECT_EQ(cv::Size(w, h), cv::Size(640, 480));
  ASSERT_TRUE(camera.GetSubtypes(subtypes));
  EXPECT_EQ(subtypes.size(), 2u);
  // While a graph is built, a query for another device index gives -1 and leaves the open camera
  // stopped.
  EXPECT_EQ(camera.GetDeviceFormatCount(L"5651", L"d0c0", 1), -1);  // another index while built
  EXPECT_EQ(camera.GetState(), VIDEO_STATE_STOPPED);
}

TEST_F(UsbCamera, CamerasWithoutOrWithUnreadableCapabilities) {
  auto none = Quick(L"5651", L"0001");
  none.sizes.clear();
  Plug(none);
  auto broken = Quick(L"5651", L"0002");
  broken.unreadableFormat = 1;
  Plug(broken);
  auto mjpgOnly = Quick(L"5651", L"0003");
  mjpgOnly.yuy2 = false;
  Plug(mjpgOnly);
  CUSBCamra camera;
  int w = 0, h = 0;
  // A camera with no formats counts 0, and its size query gives -4. For a camera with an
  // unreadable capability the count is -6 while index 0 still reads. An MJPG-only camera counts 0
  // YUY2 sizes yet lists subtype 1.
  EXPECT_EQ(camera.GetDeviceFormatCount(L"5651", L"0001", 0), 0);
  EXPECT_EQ(camera.GetDeviceFormatSize(L"5651", L"0001", 0, 0, &w, &h), -4);
  EXPECT_EQ(camera.GetDeviceFormatCount(L"5651", L"0002", 0), -6);
  EXPECT_EQ(camera.GetDeviceFormatSize(L"5651", L"0002", 0, 0, &w, &h), 0);
  EXPECT_EQ(camera.GetDeviceFormatSize(L"5651", L"0002", 0, 1, &w, &h), -6);
  std::vector<int> subtypes;
  EXPECT_FALSE(camera.GetDeviceSubtypes(L"5651", L"0002", 0, subtypes));
  EXPECT_EQ(camera.GetDeviceFormatCount(L"5651", L"0003", 0), 0);
  ASSERT_TRUE(camera.GetDeviceSubtypes(L"5651", L"0003", 0, subtypes));
  EXPECT_EQ(subtypes, (std::vector<int>{1}));
}

TEST_F(UsbCamera, EnumDevicesListsFriendlyNames) {
  CUSBCamra camera;
  const HWND combo = FakeWindow(9);
  // With no camera attached EnumDevices gives -1, and a null combo also gives -1 even with cameras
  // plugged in. Otherwise the names are added in the order the cameras were plugged.
  EXPECT_EQ(camera.EnumDevices(combo), -1);  // nothing attached
  EXPECT_EQ(camera.CountDevices(L"5651", L"d0c0"), 0);
  auto a = Quick();
  a.friendlyName = L"First";
  auto b = Quick(L"5651", L"b0f0");
  b.friendlyName = L"Second";
  Plug(a);
  Plug(b);
  EXPECT_EQ(camera.EnumDevices(nullptr), -1);
  EXPECT_EQ(camera.EnumDevices(combo), 2);
  EXPECT_EQ(recorder_.ComboStrings(combo), (std::vector<std::wstring>{L"First", L"Second"}));
}
