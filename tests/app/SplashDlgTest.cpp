/*
 * Tests for CSplashDlg. It is built from a CBrandingData parsed from bytes that EncodeBrandingData
 * produces, so the real branding file format is used. The fixture sets the screen to 1280 x 1024
 * for each test and restores the earlier size afterwards. The tests check where the window is
 * placed and which pixels it draws.
 */
#include <gtest/gtest.h>

#include <array>

#include "app/BrandingData.h"
#include "app/BrandingDataWriter.h"
#include "app/SplashDlg.h"
#include "platform/win/Encoding.h"
#include "platform/win/GdiSurface.h"
#include "tests/support/TestEnv.h"

namespace {

// The bytes are stored as blue = x, green = y and red = (x + y) / 2. Each is cast to uint8_t, so
// values wrap at 256.
BrandingPicture Gradient(int width, int height) {
  BrandingPicture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      p.bgr.push_back(static_cast<uint8_t>(x));
      p.bgr.push_back(static_cast<uint8_t>(y));
      p.bgr.push_back(static_cast<uint8_t>((x + y) / 2));
    }
  return p;
}

// Loads branding data with the given splash through the real file format.
void LoadBranding(CBrandingData& branding, const BrandingPicture& splash) {
  BrandingContent content;
  content.logo = Gradient(5, 3);
  content.splash = splash;
  content.cameraList = "1A2B3C4D5E6F7A8B;";
  // ASSERT_EQ returns only from this helper, so a failed parse still lets the calling test go on.
  ASSERT_EQ(branding.Parse(EncodeBrandingData(content)), 0);
}

class SplashDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = vqplatform::GetScreenSize();
    vqplatform::SetScreenSize(1280, 1024);
  }
  void TearDown() override { vqplatform::SetScreenSize(saved_.cx, saved_.cy); }
  SIZE saved_{};
};

// Centred on the 1280 x 1024 screen, halves truncated toward zero; a picture
// wider than the screen starts left of it; no picture, an empty window.
TEST_F(SplashDlgTest, IsCentredOnTheScreenAtThePicturesSize) {
  // For 301 x 201: left = (1280 - 301) / 2 = 489, top = (1024 - 201) / 2 = 411, right = 489 + 301
  // = 790, bottom = 612. For a width of 1301: (1280 - 1301) / 2 = -21 / 2 = -10.
  const struct {
    BrandingPicture picture;
    std::array<LONG, 4> window;  // left, top, right, bottom
  } rows[] = {
      {Gradient(301, 201), {489, 411, 790, 612}},
      {Gradient(1301, 11), {-10, 506, 1291, 517}},
      {BrandingPicture{}, {640, 512, 640, 512}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.picture.width << " x " << row.picture.height);
    CBrandingData branding;
    LoadBranding(branding, row.picture);
    EXPECT_EQ(branding.splashImage.IsNull(), row.picture.width == 0);
    CSplashDlg splash(nullptr, branding);
    ASSERT_TRUE(splash.Create(CSplashDlg::IDD, nullptr));
    EXPECT_EQ(splash.Picture().IsNull(), row.picture.width == 0);
    RECT r{};
    ::GetWindowRect(splash.GetSafeHwnd(), &r);
    EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}), row.window);
    splash.ShowWindow(SW_SHOW);  // draws nothing without a picture
    splash.UpdateWindow();
    splash.DestroyWindow();
  }
}

TEST_F(SplashDlgTest, DrawsThePictureAtItsSizeFromItsOwnCopy) {
  CBrandingData branding;
  LoadBranding(branding, Gradient(301, 201));
  CSplashDlg splash(nullptr, branding);
  ASSERT_TRUE(splash.Create(CSplashDlg::IDD, nullptr));
  splash.ShowWindow(SW_SHOW);
  splash.UpdateWindow();
  std::string png = vqtest::TempPath("splash.png").string();
  ASSERT_TRUE(vqplatform::SaveWindowAsPng(splash.GetSafeHwnd(), png));
  CImage shown;
  ASSERT_EQ(shown.Load(vq::Utf8ToWide(png).c_str()), S_OK);
  ASSERT_EQ(shown.GetWidth(), 301);
  ASSERT_EQ(shown.GetHeight(), 201);
  for (int y = 0; y < 201; y += 25)
    for (int x = 0; x < 301; x += 30) {
      COLORREF c = shown.GetPixel(x, y);
      // Red is (x + y) / 2, as Gradient stores it; for example, at (30, 25) red is 27, green 25
      // and blue 30.
      ASSERT_EQ(GetRValue(c), (x + y) / 2 % 256) << x << "," << y;
      ASSERT_EQ(GetGValue(c), y % 256) << x << "," << y;
      ASSERT_EQ(GetBValue(c), x % 256) << x << "," << y;
    }
  // The window keeps its own copy: the branding picture may go.
  branding.splashImage.Destroy();
  EXPECT_EQ(splash.Picture().GetWidth(), 301);
  splash.DestroyWindow();
}

}  // namespace
