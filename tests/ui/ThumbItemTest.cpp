// Thumbnails of real files (JPEG, G4 TIFF, a ".GIF" holding JPEG data), their
// placement, drawing and the notifications their parent receives.
#include "ui/ThumbItem.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <utility>

#include <opencv2/imgcodecs.hpp>

#include "app/BrandingData.h"
#include "platform/display/Cursors.h"
#include "platform/mfc/CImageDraw.h"
#include "platform/win/Encoding.h"
#include "platform/win/GdiDraw.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Shell.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Windows.h"
#include "tests/ui/FxButtonTestSupport.h"

namespace {

// Written through a .jpg path because OpenCV picks the encoder from the extension, then renamed,
// so a name like photo.GIF holds JPEG data; the Scalar is BGR, so red 220 and blue 30 are what the
// pixel checks expect.
std::string WriteJpeg(const std::string& name, int width, int height) {
  cv::Mat image(height, width, CV_8UC3, cv::Scalar(30, 140, 220));
  std::string path = vqtest::TempPath(name).string();
  std::string jpeg = path + ".jpg";
  cv::imwrite(jpeg, image, {cv::IMWRITE_JPEG_QUALITY, 95});
  std::rename(jpeg.c_str(), path.c_str());
  return path;
}

// A black-on-white page stored with CCITT G4.
std::string WriteG4Tiff(const std::string& name, int width, int height) {
  std::string path = vqtest::TempPath(name).string();
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  // One bit per pixel, rounded up to whole bytes: 400 pixels take 50.
  std::vector<uint8_t> row(static_cast<size_t>((width + 7) / 8));
  for (int y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0);  // white
    // With PHOTOMETRIC_MINISWHITE a set bit is black, so the middle half in each direction becomes
    // an ink square on white.
    if (y >= height / 4 && y < height * 3 / 4)
      for (int x = width / 4; x < width * 3 / 4; ++x) row[static_cast<size_t>(x / 8)] |= 0x80 >> (x % 8);
    TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
  }
  TIFFClose(tiff);
  return path;
}

// Paths go from UTF-8 to UTF-16, so non-ASCII temp paths keep their characters.
CString Wide(const std::string& path) { return CString(vq::Utf8ToWide(path).c_str()); }

// The test dialog, noting the WM_THUMB_NOTIFY messages it receives as (id, kind).
class NotedDialog : public vqtest::FxButtonDialog {
 public:
  // Every other message goes to the base dialog; WM_THUMB_NOTIFY is kept as (wParam, lParam) and
  // reported as handled.
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message != WM_THUMB_NOTIFY) return FxButtonDialog::OnWndMsg(message, wParam, lParam, result);
    notes.emplace_back(wParam, lParam);
    return TRUE;
  }
  std::vector<std::pair<WPARAM, LPARAM>> notes;
};

class ThumbItemTest : public ::testing::Test {
 protected:
  // The template is registered before Create, and earlier tests' shell calls are cleared, so
  // counts start at zero.
  void SetUp() override {
    vqtest::FxButtonDialog::RegisterTemplate();
    ASSERT_TRUE(dialog_.Create(vqtest::FxButtonDialog::kTemplate));
    vqplatform::ClearRecordedShellCalls();
  }
  void TearDown() override { dialog_.DestroyWindow(); }
  // The notifications posted to the dialog so far.
  std::vector<std::pair<WPARAM, LPARAM>> TakeNotifications() {
    // Posted notifications arrive only once the queue is dispatched; std::exchange hands them over
    // and leaves the list empty.
    vqtest::DispatchQueued();
    return std::exchange(dialog_.notes, {});
  }
  NotedDialog dialog_;
};

TEST_F(ThumbItemTest, WidePictureFillsTheWidthAndIsCentred) {
  CThumbItem item(3);
  item.Init(WM_THUMB_NOTIFY, 3, 10, 20, 110, 100, &dialog_, false);  // 100 x 80
  ASSERT_TRUE(item.LoadFile(Wide(WriteJpeg("wide.jpg", 400, 100))));
  // Width limits: 100 - 2 - 2 wide; height trunc(100/400*100/2) = 12 each side, less 1.
  EXPECT_EQ(item.GetWidth(), 96);
  EXPECT_EQ(item.GetHeight(), 22);
  // 48,11 is the middle of the 96 by 22 picture.
  COLORREF middle = item.GetPixel(48, 11);
  EXPECT_NEAR(GetRValue(middle), 220, 6);
  EXPECT_NEAR(GetBValue(middle), 30, 6);
}

TEST_F(ThumbItemTest, G4TiffKeepsItsBlackInk) {
  CThumbItem item(1);
  item.Init(WM_THUMB_NOTIFY, 1, 0, 0, 82, 82, &dialog_, true);
  ASSERT_TRUE(item.LoadFile(Wide(WriteG4Tiff("page.tif", 400, 400))));
  EXPECT_EQ(item.GetWidth(), 78);  // a square fills the width first
  EXPECT_EQ(item.GetHeight(), 80);
  int centre = item.GetWidth() / 2;
  // The centre lies in the square written black; 2,2 lies in the white border around it.
  EXPECT_LT(GetRValue(item.GetPixel(centre, centre)), 40);  // ink
  EXPECT_GT(GetRValue(item.GetPixel(2, 2)), 215);           // paper
}

TEST_F(ThumbItemTest, GifNamedJpegLoadsAndBadInputGivesNoPicture) {
  CThumbItem item(2);
  item.Init(WM_THUMB_NOTIFY, 2, 0, 0, 60, 60, &dialog_, false);
  EXPECT_TRUE(item.LoadFile(Wide(WriteJpeg("photo.GIF", 120, 90))));
  EXPECT_FALSE(item.IsNull());
  vqtest::WriteFile(vqtest::TempPath("broken.jpg"), "not a picture");
  EXPECT_FALSE(item.LoadFile(Wide(vqtest::TempPath("broken.jpg").string())));
  EXPECT_TRUE(item.IsNull());
  // A rectangle of zero width leaves no room, so even a good file fails to load and the item stays
  // empty.
  item.SetRect(0, 0, 0, 40);
  EXPECT_FALSE(item.LoadFile(Wide(WriteJpeg("ok.jpg", 50, 50))));
  EXPECT_TRUE(item.IsNull());
}

TEST_F(ThumbItemTest, ClickOpensTheSelectedFileAndRightClickAsksForTheMenu) {
  CThumbItem first(7), second(8);
  first.Init(WM_THUMB_NOTIFY, 7, 0, 0, 50, 50, &dialog_, false);
  second.Init(WM_THUMB_NOTIFY, 8, 60, 0, 110, 50, &dialog_, false);
  std::string file = WriteJpeg("a.jpg", 64, 64);
  ASSERT_TRUE(first.LoadFile(Wide(file)));
  ASSERT_TRUE(second.LoadFile(Wide(WriteJpeg("b.jpg", 64, 64))));

  // Press on the first, release on the second: nothing opens.
  EXPECT_TRUE(first.OnLButtonDown(MK_LBUTTON, 10, 10));
  EXPECT_FALSE(second.OnLButtonDown(MK_LBUTTON, 10, 10));
  EXPECT_FALSE(first.OnLButtonUp(0, 70, 10));
  EXPECT_FALSE(second.OnLButtonUp(0, 70, 10));
  EXPECT_TRUE(TakeNotifications().empty());
  EXPECT_TRUE(vqplatform::RecordedShellCalls().empty());

  // Hover first, then press and release inside the same item: a click.
  EXPECT_TRUE(first.OnMouseMove(0, 10, 10));
  EXPECT_TRUE(first.IsHover());
  EXPECT_TRUE(first.OnLButtonDown(MK_LBUTTON, 10, 10));
  EXPECT_TRUE(first.OnLButtonUp(0, 12, 12));
  // The click opens the file but leaves the item unselected.
  EXPECT_FALSE(first.IsSelected());
  EXPECT_TRUE(second.OnRButtonDown(MK_RBUTTON, 80, 20));
  auto notes = TakeNotifications();
  ASSERT_EQ(notes.size(), 2u);
  // Each note carries the item's id: kind 1 from the click on item 7, kind 2 from the right click
  // on item 8.
  EXPECT_EQ(notes[0], std::make_pair(WPARAM{7}, LPARAM{1}));
  EXPECT_EQ(notes[1], std::make_pair(WPARAM{8}, LPARAM{2}));
  auto calls = vqplatform::RecordedShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  // The shell is asked to open the file itself, maximised.
  EXPECT_EQ(calls[0].target, vq::Utf8ToWide(file));
  EXPECT_EQ(calls[0].showCommand, SW_SHOWMAXIMIZED);

  // An empty item posts nothing on a right click.
  second.Clear();
  EXPECT_FALSE(second.OnRButtonDown(MK_RBUTTON, 80, 20));
  EXPECT_TRUE(TakeNotifications().empty());
}

TEST_F(ThumbItemTest, DrawingShowsPictureFramesAndPageNumber) {
  CThumbItem item(4);
  item.Init(WM_THUMB_NOTIFY, 4, 10, 10, 70, 70, &dialog_, true);
  ASSERT_TRUE(item.LoadFile(Wide(WriteJpeg("c.jpg", 64, 64))));
  // Index 2 is drawn as page number 3.
  item.m_index = 2;
  CImage canvas;
  // A negative height makes a top-down bitmap, so rows count from the top as GetPixel reads them.
  ASSERT_TRUE(canvas.Create(90, -90, 24));
  HDC dc = vqplatform::GetImageDC(canvas);
  item.Draw(CDC::FromHandle(dc));
  // The item spans columns 10 to 69, so these are the frame's left and right edges.
  EXPECT_EQ(GetPixel(dc, 10, 40), RGB(128, 128, 128));  // grey frame
  EXPECT_EQ(GetPixel(dc, 69, 40), RGB(128, 128, 128));
  COLORREF inside = GetPixel(dc, 50, 50);
  EXPECT_NEAR(GetRValue(inside), 220, 8);
  // Hover turns the frame light on the left and dark on the right.
  item.OnMouseMove(0, 40, 40);  // hover: raised frame
  item.Draw(CDC::FromHandle(dc));
  EXPECT_EQ(GetPixel(dc, 10, 40), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 69, 40), RGB(0, 0, 0));
  vqplatform::ReleaseImageDC(canvas);
  // The number "3" is now part of the picture's own pixels (dark text).
  bool dark = false;
  // The number is looked for in the picture's top-left 10 by 12 pixels.
  for (int y = 0; y < 12 && !dark; ++y)
    for (int x = 0; x < 10; ++x)
      if (GetRValue(item.GetPixel(x, y)) < 100) dark = true;
  EXPECT_TRUE(dark);
}

TEST_F(ThumbItemTest, LogoIgnoresThumbnailClicksButOpensTheBrandingLink) {
  CLogoItem logo;
  logo.Init(WM_THUMB_NOTIFY, -1, 0, 0, 40, 40, &dialog_, false);
  ASSERT_TRUE(logo.LoadFile(Wide(WriteJpeg("logo.jpg", 40, 40))));
  EXPECT_FALSE(logo.OnLButtonDown(MK_LBUTTON, 5, 5));
  EXPECT_FALSE(logo.OnLButtonUp(0, 5, 5));
  EXPECT_FALSE(logo.OnRButtonDown(MK_RBUTTON, 5, 5));
  // The logo takes no clicks and posts nothing to its parent.
  EXPECT_TRUE(TakeNotifications().empty());
  CBrandingData branding;
  branding.linkTarget = L"https://example.org/";
  // The branding pointer is static and shared by all items, so it is set back to nullptr before
  // the test ends.
  CThumbItem::SetBrandingData(&branding);
  // x 50 lies outside the logo's 40-pixel square, so nothing opens.
  EXPECT_FALSE(logo.OpenLinkIfHit(0, 50, 5));
  EXPECT_TRUE(logo.OpenLinkIfHit(0, 5, 5));
  CThumbItem::SetBrandingData(nullptr);
  auto calls = vqplatform::RecordedShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].target, L"https://example.org/");
  EXPECT_TRUE(logo.SetHandCursorIfHit(0, 5, 5));
  EXPECT_EQ(vqplatform::SystemCursorId(GetCursor()), 32649);
}

}  // namespace
