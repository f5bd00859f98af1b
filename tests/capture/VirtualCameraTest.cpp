// The virtual camera: its listing through VQ_VIRTUAL_CAMERA, its device
// path, unplugging, what it shows and how it sends motion-JPEG.
#include <cstdlib>

#include <opencv2/imgcodecs.hpp>

#include "capture/CameraDevices.h"
#include "capture/CameraFormatProbe.h"
#include "platform/dshow/FrameConversion.h"
#include "tests/capture/CameraFixture.h"
#include "platform/win/Clock.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Windows.h"

using namespace vq::dshow;

namespace {
class VirtualCameraTest : public vqtest::CameraTest {
 protected:
  void TearDown() override {
    // The variable is process-wide. Unsetting it keeps virtual cameras out of later tests.
    unsetenv("VQ_VIRTUAL_CAMERA");
    vqtest::CameraTest::TearDown();
  }
};
}  // namespace

TEST_F(VirtualCameraTest, EnvironmentListsTheCameras) {
  CUSBCamra source;
  EXPECT_EQ(source.CountDevices(VirtualVendorId().c_str(), VirtualDocumentProductId().c_str()), 0);
  setenv("VQ_VIRTUAL_CAMERA", "1", 1);
  // The value "1" lists the document camera alone, so the portrait lookup finds nothing.
  EXPECT_EQ(source.CountDevices(VirtualVendorId().c_str(), VirtualDocumentProductId().c_str()), 1);
  EXPECT_EQ(source.CountDevices(VirtualVendorId().c_str(), VirtualPortraitProductId().c_str()), 0);
  setenv("VQ_VIRTUAL_CAMERA", "document;portrait;vid=abcd,pid=0123,name=Desk,sizes=320x240,fps=30", 1);
  EXPECT_EQ(source.CountDevices(VirtualVendorId().c_str(), VirtualPortraitProductId().c_str()), 1);
  EXPECT_EQ(source.CountDevicesByName(L"Desk"), 1);
  CCameraFormatProbe probe;
  // The custom camera offers one size, 320x240, so the probe counts one format.
  EXPECT_EQ(probe.GetFormatCount(L"abcd", L"0123", 0), 1);
  // One malformed entry voids the whole list. The document camera named before it disappears too.
  setenv("VQ_VIRTUAL_CAMERA", "vid=abcd,bogus", 1);  // malformed: no camera
  EXPECT_EQ(source.CountDevicesByName(L"Desk"), 0);
  EXPECT_EQ(source.CountDevices(VirtualVendorId().c_str(), VirtualDocumentProductId().c_str()), 0);
}

TEST_F(VirtualCameraTest, CameraLeavingTheListIsUnpluggedAndTheOthersStay) {
  setenv("VQ_VIRTUAL_CAMERA", "document;portrait", 1);
  const auto before = VirtualCameras();
  ASSERT_EQ(before.size(), 2u);
  setenv("VQ_VIRTUAL_CAMERA", "portrait;vid=abcd,pid=0123", 1);
  const auto after = VirtualCameras();
  ASSERT_EQ(after.size(), 2u);
  // The portrait camera is the same object after the rescan. The new abcd camera is appended after
  // it.
  EXPECT_EQ(after[0], before[1]) << "the portrait camera keeps running";
  EXPECT_TRUE(after[0]->IsPresent());
  EXPECT_FALSE(before[0]->IsPresent()) << "the document camera was unplugged";
  EXPECT_EQ(after[1]->Config().vendorId, L"abcd");
}

TEST_F(VirtualCameraTest, ParsesItsListStrictly) {
  std::vector<VirtualCameraConfig> list;
  EXPECT_TRUE(ParseVirtualCameraList("", &list));
  EXPECT_TRUE(list.empty());
  ASSERT_TRUE(ParseVirtualCameraList("vid=1234,pid=abcd,still=0,sizes=640x480+320x240,instance=0000beef", &list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].vendorId, L"1234");
  EXPECT_FALSE(list[0].stillPin);
  EXPECT_EQ(list[0].sizes, (std::vector<cv::Size>{{640, 480}, {320, 240}}));
  // An odd width fails because YUY2 packs two pixels into four bytes.
  EXPECT_FALSE(ParseVirtualCameraList("sizes=641x480", &list));  // YUY2 needs even widths
  EXPECT_FALSE(ParseVirtualCameraList("fps=0", &list));
  EXPECT_FALSE(ParseVirtualCameraList("script=other", &list));
  EXPECT_FALSE(ParseVirtualCameraList("colour=red", &list));
  // The list held one entry before these calls; every failed parse leaves it empty.
  EXPECT_TRUE(list.empty());
}

TEST_F(VirtualCameraTest, DevicePathCarriesTheIdsWhereTheyAreMatched) {
  auto c = Quick(L"ABCD", L"12Ef");
  c.instance = L"0000beef";
  auto camera = Plug(c);
  const std::wstring path = camera->DevicePath();
  // Ids are lowercased in the path, and PathMatches ignores case, including the instance.
  EXPECT_TRUE(vqcapture::PathMatches(path.c_str(), L"abcd", L"12ef", L"0000BEEF"));
  // The instance sits at the same offset 34 as in V4L2 device paths.
  EXPECT_EQ(path.substr(34, 8), L"0000beef");
  // Cameras with the same ids get different instances.
  auto twin = Plug(Quick(L"ABCD", L"12Ef"));
  // Three cameras with equal ids get three distinct paths.
  EXPECT_NE(twin->DevicePath(), Plug(Quick(L"ABCD", L"12Ef"))->DevicePath());
}

TEST_F(VirtualCameraTest, UnplugAndReplugTellTheTopLevelWindows) {
  auto camera = Plug(Quick());
  recorder_.Clear();
  CUSBCamra source;
  EXPECT_EQ(source.CountDevices(L"5651", L"d0c0"), 1);
  camera->Unplug();
  camera->Unplug();  // once is enough
  EXPECT_EQ(source.CountDevices(L"5651", L"d0c0"), 0);
  // Opening an unplugged camera fails softly with S_FALSE, not an error code.
  EXPECT_EQ(source.Open(L"5651", L"d0c0", nullptr, nullptr, false, 0), S_FALSE);
  camera->Replug();
  EXPECT_EQ(source.CountDevices(L"5651", L"d0c0"), 1);
  auto messages = recorder_.Messages();
  // One message for the unplug, since the second Unplug posts nothing, and one for the replug.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, 0x0219u);
  EXPECT_EQ(messages[0].wParam, 0x8004u);
  EXPECT_EQ(messages[1].wParam, 0x8000u);
}

TEST_F(VirtualCameraTest, SendsMotionJpegWithoutHuffmanTables) {
  auto camera = Plug(Quick());
  CaptureFormat mjpg{MEDIASUBTYPE_MJPG, 640, 480, 166667};
  auto payload = camera->Payload(0, mjpg);
  ASSERT_TRUE(payload && payload->size() > 100);
  EXPECT_FALSE(HasHuffmanTables(payload->data(), payload->size()));
  // The second call returns the same buffer pointer, so the JPEG is not encoded again.
  EXPECT_EQ(camera->Payload(0, mjpg), payload);  // encoded once
  CaptureFormat yuy2{MEDIASUBTYPE_YUY2, 640, 480, 166667};
  // YUY2 is two bytes per pixel: 640 * 480 * 2 = 614400 bytes.
  EXPECT_EQ(camera->Payload(0, yuy2)->size(), size_t(640 * 480 * 2));
}

TEST_F(VirtualCameraTest, ShowsTheImagesOfAFolderInTurn) {
  auto folder = vqtest::TempPath("pictures");
  std::filesystem::create_directories(folder);
  cv::imwrite((folder / "b.png").string(), cv::Mat(120, 160, CV_8UC3, cv::Scalar(0, 0, 200)));
  cv::imwrite((folder / "a.png").string(), cv::Mat(120, 160, CV_8UC3, cv::Scalar(200, 0, 0)));
  // Files that do not decode as images are skipped, leaving two pictures.
  vqtest::WriteFile(folder / "notes.txt", "not a picture");
  VirtualContent content;
  content.kind = VirtualContent::Kind::Folder;
  content.folder = folder;
  content.secondsPerImage = 1.0;
  VirtualFrameSource frames(content);
  EXPECT_EQ(frames.KeyAt(0.5), 0);
  EXPECT_EQ(frames.KeyAt(1.5), 1);
  // With two images at one second each, 2.5 s wraps back to the first.
  EXPECT_EQ(frames.KeyAt(2.5), 0);
  auto first = frames.Picture(frames.KeyAt(0.0), cv::Size(320, 240));
  ASSERT_EQ(first->size(), cv::Size(320, 240));
  // Images are taken in name order, so a.png (written second) comes first. It is scaled from
  // 160x120 up to the requested 320x240.
  EXPECT_EQ(first->at<cv::Vec3b>(100, 100), cv::Vec3b(200, 0, 0));  // a.png first
  EXPECT_EQ(frames.Picture(1, cv::Size(320, 240))->at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 200));
}

TEST_F(VirtualCameraTest, ScriptedSceneChangesOverTime) {
  auto script = std::make_shared<vqscene::SceneScript>(vqscene::EmptyDesk(cv::Size(320, 240)), 3);
  script->ClearDesk(1).LaySheet(1).Wait(2);
  VirtualContent content;
  content.kind = VirtualContent::Kind::Script;
  content.script = script;
  VirtualFrameSource frames(content);
  auto empty = frames.Picture(frames.KeyAt(0.5), cv::Size(320, 240));
  auto sheet = frames.Picture(frames.KeyAt(3.0), cv::Size(320, 240));
  // The sheet laid after the first second raises the mean green channel by more than 10.
  EXPECT_GT(cv::mean(*sheet)[1], cv::mean(*empty)[1] + 10);  // a light sheet now lies there
  // Keys repeat after Duration(), so the script plays in a loop.
  EXPECT_EQ(frames.KeyAt(3.0), frames.KeyAt(3.0 + script->Duration()));  // played in a loop
}

TEST_F(VirtualCameraTest, FramesFollowTheSystemClockWhenTestsRunItByHand) {
  vqplatform::ManualClockScope manual;
  auto config = Quick();
  config.sizes = {{320, 240}};
  // At 10 frames per second, each frame is due 100 ms after the one before.
  config.framesPerSecond = 10;
  auto script = std::make_shared<vqscene::SceneScript>(vqscene::EmptyDesk(cv::Size(320, 240)), 3);
  script->ClearDesk(1).LaySheet(1).Wait(5);
  config.content.kind = VirtualContent::Kind::Script;
  config.content.script = script;
  Plug(config);
  const HWND preview = vqtest::FakeWindow(4);
  CUSBCamra camera;
  camera.SetNotifyWindow(preview, WM_VIDEO_FRAME);
  ASSERT_EQ(camera.Open(L"5651", L"d0c0", nullptr, nullptr, false, 0), S_OK);
  ASSERT_TRUE(camera.Run());
  cv::Mat first = vqtest::WaitForFrame(camera, recorder_, preview, 1);  // frame 0 is due at once
  ASSERT_FALSE(first.empty());
  // Every thread waits again: until the clock moves, nothing brings a frame.
  ASSERT_TRUE(vqtest::Settle());
  EXPECT_EQ(recorder_.Count(preview, WM_VIDEO_FRAME), 1u);
  // Moving the clock by one frame period makes exactly the next frame due.
  vqplatform::Clock::Advance(100);
  ASSERT_FALSE(vqtest::WaitForFrame(camera, recorder_, preview, 2).empty());
  // Three seconds on, the sheet lies on the desk in the frame.
  ASSERT_TRUE(vqtest::Settle());
  // 3000 ms later the script has passed the desk-clearing and sheet-laying steps.
  vqplatform::Clock::Advance(3000);
  cv::Mat later = vqtest::WaitForFrame(camera, recorder_, preview, 3);
  ASSERT_FALSE(later.empty());
  EXPECT_GT(cv::mean(later)[1], cv::mean(first)[1] + 10);
  camera.Stop();
}
