/*
 * Tests CImageOutput on synthetic frames. The tests cover camera-model lookup, the page-cut modes,
 * the colour modes with shadow removal, brightening in ProcessImage, and watermark range checks,
 * placement and blending. Most tests build their settings from PlainSettings and change only the
 * fields under test. Process runs each frame through a new output object, so nothing is carried
 * from one run to the next. CountDifferent compares results pixel by pixel.
 */
#include "app/ImageOutput.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "app/CameraModels.h"
#include "app/WatermarkRenderer.h"
#include "tests/app/OutputTestSupport.h"

using outputtest::DeskWithSheets;
using outputtest::PlainSettings;

namespace {

// A new CImageOutput(2) for each frame keeps runs independent. A nonzero return from ProcessFrame
// fails the expectation, but the pages are still returned for the checks that follow.
std::vector<cv::Mat> Process(const CSysSettings& settings, const cv::Mat& frame) {
  CImageOutput output(2);
  output.SetSettings(settings);
  std::vector<cv::Mat> pages;
  EXPECT_EQ(output.ProcessFrame(frame, &pages), 0);
  return pages;
}

int CountDifferent(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  // Colour differences are folded to one grey channel, so each pixel is counted once rather than
  // once per channel.
  if (diff.channels() > 1) cv::cvtColor(diff, diff, cv::COLOR_BGR2GRAY);
  return cv::countNonZero(diff);
}

}  // namespace

TEST(CameraModels, IndexOrderDefaultsAndSpecialModel) {
  // Vendor and product are matched without regard to case ("2e1a" equals "2E1A"), and a known
  // vendor with an unknown product gives -1.
  EXPECT_EQ(IdentifyCameraModel(L"2e1a", L"0103"), 0);
  EXPECT_EQ(IdentifyCameraModel(L"2E1C", L"0301"), kSpecialCameraModel);
  EXPECT_EQ(IdentifyCameraModel(L"1D6B", L"0102"), 1);
  EXPECT_EQ(IdentifyCameraModel(L"2E1A", L"9999"), -1);
  CameraModelDefaults d{0, 0, 0};
  ASSERT_TRUE(LookUpModelDefaults(L"2e1a", L"0106", &d));
  EXPECT_EQ(d.width, 4000);
  EXPECT_EQ(d.height, 3000);
  EXPECT_EQ(d.dpi, 330);
  // A failed lookup leaves the defaults untouched, which is why width still reads 4000.
  EXPECT_FALSE(LookUpModelDefaults(L"FFFF", L"0001", &d));
  EXPECT_EQ(d.width, 4000);
  // [0] portrait product, [1] portrait vendor, [2] document product, [3] document vendor.
  EXPECT_TRUE(IsSpecialCameraModel({L"0110", L"2E1A", L"0202", L"2E1B"}));
  EXPECT_FALSE(IsSpecialCameraModel({L"0301", L"2E1C", L"0106", L"2E1A"}));
  // Two entries are not enough; the special-model check needs all four.
  EXPECT_FALSE(IsSpecialCameraModel({L"0301", L"2E1C"}));
}

TEST(ProcessFrame, EmptyFrameGivesNoPage) {
  CImageOutput output(0);
  std::vector<cv::Mat> pages;
  // An empty frame returns 1 and produces no pages.
  EXPECT_EQ(output.ProcessFrame(cv::Mat(), &pages), 1);
  EXPECT_TRUE(pages.empty());
}

TEST(ProcessFrame, CropModes) {
  const cv::Mat frame = DeskWithSheets(3);
  CSysSettings s = PlainSettings();

  // Type 0 keeps the whole frame; type 1 with multiCutPage yields one page per sheet, each
  // narrower than half the frame.
  s.cutPageType = 0;
  auto pages = Process(s, frame);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].size(), frame.size());

  s.cutPageType = 1;
  s.multiCutPage = true;
  pages = Process(s, frame);
  ASSERT_EQ(pages.size(), 3u);
  for (const cv::Mat& p : pages) EXPECT_LT(p.cols, frame.cols / 2);

  // One document cut out, straight or mapped.
  const cv::Mat oneSheet = DeskWithSheets(1);
  s.multiCutPage = false;
  for (int deformation : {0, 1}) {
    s.deformation = deformation;
    pages = Process(s, oneSheet);
    ASSERT_EQ(pages.size(), 1u) << deformation;
    EXPECT_LT(pages[0].cols, oneSheet.cols * 3 / 4) << deformation;
    EXPECT_LT(pages[0].rows, oneSheet.rows * 3 / 4) << deformation;
  }

  // No document: the whole frame, in every automatic variant.
  const cv::Mat desk(600, 800, CV_8UC3, cv::Scalar(60, 70, 80));
  // Variant 0 cuts one page straight, 1 maps it (deformation) and 2 asks for several pages. All
  // three fall back to the full frame when no sheet is found.
  for (int variant = 0; variant < 3; ++variant) {
    s.multiCutPage = variant == 2;
    s.deformation = variant == 1;
    pages = Process(s, desk);
    ASSERT_EQ(pages.size(), 1u) << variant;
    EXPECT_EQ(pages[0].size(), desk.size()) << variant;
  }

  // Type 2 uses the fixed cropRect. One reaching past the 800 x 600 desk keeps only the 100 x 100
  // inside it, and one wholly outside gives no page at all.
  s.cutPageType = 2;
  const int partly[4] = {700, 500, 900, 700};
  std::copy(partly, partly + 4, s.cropRect);
  pages = Process(s, desk);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].size(), cv::Size(100, 100));
  const int outside[4] = {900, 700, 1000, 800};
  std::copy(outside, outside + 4, s.cropRect);
  EXPECT_TRUE(Process(s, desk).empty());
}

TEST(ProcessFrame, ColourModesAndShadow) {
  const cv::Mat page = outputtest::TextPage({640, 480});
  CSysSettings s = PlainSettings();
  // Colour mode 1 returns a single channel; mode 2 must hold only 0 and 255, with text black and
  // paper white.
  s.colorMode = 1;
  auto pages = Process(s, page);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].channels(), 1);

  s.colorMode = 2;
  pages = Process(s, page);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].type(), CV_8UC1);
  cv::Mat notTwoLevel = (pages[0] != 0) & (pages[0] != 255);
  EXPECT_EQ(cv::countNonZero(notTwoLevel), 0);
  EXPECT_EQ(pages[0].at<uchar>(45, 320), 0);     // a text line
  EXPECT_EQ(pages[0].at<uchar>(30, 100), 255);   // paper
  s.shadow = 1;  // ignored in black-and-white
  EXPECT_EQ(CountDifferent(Process(s, page)[0], pages[0]), 0);

  // Colour with shadow removal: paper pure white, text and colour kept.
  cv::Mat coloured = page.clone();
  cv::rectangle(coloured, cv::Rect(20, 300, 120, 120), cv::Scalar(40, 40, 200), cv::FILLED);
  cv::Mat shaded = coloured.clone();
  // Column x loses x / 16, saturating, so x = 600 is 37 darker than x = 10. Both must come back as
  // pure white paper.
  for (int x = 0; x < shaded.cols; ++x)  // darker towards the right
    shaded.col(x) -= cv::Scalar::all(x / 16);
  s.colorMode = 0;
  s.shadow = 1;
  pages = Process(s, shaded);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].at<cv::Vec3b>(30, 600), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(pages[0].at<cv::Vec3b>(30, 10), cv::Vec3b(255, 255, 255));
  EXPECT_LT(pages[0].at<cv::Vec3b>(45, 400)[0], 100);
  const cv::Vec3b red = pages[0].at<cv::Vec3b>(360, 80);
  // The red square survives shadow removal: its red channel stays more than 80 above its blue.
  EXPECT_GT(red[2], red[0] + 80);
}

TEST(ProcessImage, EmptyInputAndBrightness) {
  CImageOutput output(1);
  output.SetSettings(PlainSettings());
  cv::Mat out(5, 5, CV_8UC3);
  output.ProcessImage(out, cv::Mat());
  // An empty input empties the output, even though it held a 5 x 5 image.
  EXPECT_TRUE(out.empty());
  // A dim page is brightened towards 250.
  cv::Mat dim = outputtest::TextPage({400, 300}) * 0.7;
  output.ProcessImage(out, dim);
  ASSERT_EQ(out.size(), dim.size());
  // The paper at (20, 20), dimmed to 70 %, must gain more than 40 in green.
  EXPECT_GT(out.at<cv::Vec3b>(20, 20)[1], dim.at<cv::Vec3b>(20, 20)[1] + 40);
}

TEST(Watermark, SetWaterMarkRanges) {
  CImageOutput output(2);
  // Accepted: second argument 0 to 100, third (position, as in the test below) 0 to 4, fourth
  // (size) at least 1. Each false case breaks exactly one of these.
  EXPECT_TRUE(output.SetWaterMark(L"x", 0, 0, 1, 0));
  EXPECT_TRUE(output.SetWaterMark(L"x", 100, 4, 1, 0));
  EXPECT_FALSE(output.SetWaterMark(L"x", 101, 4, 10, 0));
  EXPECT_FALSE(output.SetWaterMark(L"x", -1, 4, 10, 0));
  EXPECT_FALSE(output.SetWaterMark(L"x", 50, 5, 10, 0));
  EXPECT_FALSE(output.SetWaterMark(L"x", 50, -1, 10, 0));
  EXPECT_FALSE(output.SetWaterMark(L"x", 50, 4, 0, 0));
}

TEST(Watermark, TextIsDrawnThroughGdiAtEveryPosition) {
  const cv::Mat tile = RenderWatermarkTile(L"Vorquell 2026", 40, 0x0000FF);
  ASSERT_FALSE(tile.empty());
  EXPECT_EQ(tile.type(), CV_8UC3);
  EXPECT_GT(tile.cols, tile.rows * 3);  // a line of text
  EXPECT_GE(tile.rows, 30);
  std::vector<cv::Mat> planes;
  cv::split(tile, planes);
  // 0x0000FF comes out in channel 2 of BGR with channel 0 low, so the value is read with red in
  // its low byte.
  EXPECT_GT(cv::countNonZero((planes[2] > 200) & (planes[0] < 50)), 50);  // pure-red text pixels

  const cv::Size pageSize(500, 300);
  // Positions 0 to 4 are top-left, top-right, bottom-left, bottom-right and centre; the centre
  // uses integer halving of the spare room.
  const cv::Rect expected[5] = {
      {0, 0, tile.cols, tile.rows},
      {pageSize.width - tile.cols, 0, tile.cols, tile.rows},
      {0, pageSize.height - tile.rows, tile.cols, tile.rows},
      {pageSize.width - tile.cols, pageSize.height - tile.rows, tile.cols, tile.rows},
      {(pageSize.width - tile.cols) / 2, (pageSize.height - tile.rows) / 2, tile.cols, tile.rows},
  };
  for (int position = 0; position < 5; ++position) {
    cv::Mat page(pageSize, CV_8UC3, cv::Scalar::all(255));
    CImageOutput output(2);
    ASSERT_TRUE(output.SetWaterMark(L"Vorquell 2026", 0, position, 40, 0x0000FF));
    OutputWaterMark mark;
    mark.text = L"Vorquell 2026";
    mark.position = position;
    mark.size = 40;
    mark.color = 0x0000FF;
    output.DrawWatermark(page, mark);
    cv::Mat changed = page != cv::Scalar::all(255);
    cv::cvtColor(changed, changed, cv::COLOR_BGR2GRAY);
    const cv::Rect bounds = cv::boundingRect(changed);
    ASSERT_FALSE(bounds.empty()) << position;
    // Intersecting with the expected rectangle and getting the bounds back means every changed
    // pixel lies inside the tile's place.
    EXPECT_EQ(bounds & expected[position], bounds) << position;
    // Opaque stamping puts the tile's own text pixels there, and only those.
    const cv::Mat placed = page(expected[position]);
    // Text pixels are those of the tile that differ from kWatermarkTileGrey, the tile's
    // background.
    cv::Mat text = tile != cv::Scalar::all(kWatermarkTileGrey);
    cv::cvtColor(text, text, cv::COLOR_BGR2GRAY);
    cv::Mat mismatch;
    cv::absdiff(placed, tile, mismatch);
    cv::cvtColor(mismatch, mismatch, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::countNonZero(mismatch & text), 0) << position;
    // Equal counts mean no background grey was stamped onto the page.
    EXPECT_EQ(cv::countNonZero(changed), cv::countNonZero(text)) << position;
  }
}

TEST(Watermark, BlendRules) {
  cv::Mat tile(10, 40, CV_8UC3, cv::Scalar::all(kWatermarkTileGrey));
  tile(cv::Rect(0, 0, 40, 5)).setTo(cv::Scalar(0, 0, 200));
  cv::Mat page(20, 20, CV_8UC3, cv::Scalar(100, 100, 100));

  cv::Mat opaque = page.clone();
  // Centring places a 40 x 10 tile on a 20 x 20 page at x = (20 - 40) / 2 = -10, y = (20 - 10) / 2
  // = 5. Rows 5 to 9 get the red stripe, rows 10 to 14 the skipped grey, and row 4 lies above.
  BlendWatermarkTile(opaque, tile, 4, 0);  // wider than the page: x = -10
  EXPECT_EQ(opaque.at<cv::Vec3b>(5, 0), cv::Vec3b(0, 0, 200));
  EXPECT_EQ(opaque.at<cv::Vec3b>(5, 19), cv::Vec3b(0, 0, 200));
  EXPECT_EQ(opaque.at<cv::Vec3b>(12, 5), cv::Vec3b(100, 100, 100));  // tile grey skipped
  EXPECT_EQ(opaque.at<cv::Vec3b>(4, 5), cv::Vec3b(100, 100, 100));   // above the tile

  cv::Mat half = page.clone();
  BlendWatermarkTile(half, tile, 0, 50);
  // At transparency 50 the result is the mean of page and tile: blue (100 + 0) / 2 = 50, red (100
  // + 200) / 2 = 150.
  EXPECT_EQ(half.at<cv::Vec3b>(0, 0), cv::Vec3b(50, 50, 150));

  cv::Mat none = page.clone();
  BlendWatermarkTile(none, tile, 0, 100);
  EXPECT_EQ(CountDifferent(none, page), 0);
  // Transparency 100 changes nothing, and position 5, outside 0 to 4, draws nothing.
  BlendWatermarkTile(none, tile, 5, 0);
  EXPECT_EQ(CountDifferent(none, page), 0);

  cv::Mat grey(20, 20, CV_8UC1, cv::Scalar(100));
  BlendWatermarkTile(grey, tile, 0, 0);
  EXPECT_EQ(grey.type(), CV_8UC1);
  // Back to grey with the RGB weights on B, G, R as stored: 0.114 * 200.
  EXPECT_EQ(grey.at<uchar>(0, 0), 23);

  // Text in the tile grey itself never shows.
  const cv::Mat invisible = RenderWatermarkTile(L"grey", 30, 0xA8A8A8);
  ASSERT_FALSE(invisible.empty());
  cv::Mat unchanged = page.clone();
  BlendWatermarkTile(unchanged, invisible, 0, 0);
  EXPECT_EQ(CountDifferent(unchanged, page), 0);
}

TEST(Watermark, InvalidSettingsLeaveThePageUnstampedInBothOperations) {
  const cv::Mat frame = outputtest::TextPage({320, 240});
  CSysSettings s = PlainSettings();
  s.customMark = 1;
  s.markName = L"CONFIDENTIAL";
  // A size of 0 makes the stamped run equal to a run with the watermark switched off.
  s.markSize = 0;  // invalid
  const auto pages = Process(s, frame);
  ASSERT_EQ(pages.size(), 1u);
  s.customMark = 0;
  const auto plain = Process(s, frame);
  EXPECT_EQ(CountDifferent(pages[0], plain[0]), 0);

  s.customMark = 1;
  s.markSize = 30;
  s.markTransparency = 0;
  s.markColor = 0;
  // With valid settings, transparency 0 and colour 0 must change more than 100 pixels.
  const auto stamped = Process(s, frame);
  ASSERT_EQ(stamped.size(), 1u);
  EXPECT_GT(CountDifferent(stamped[0], plain[0]), 100);

  CImageOutput output(0);
  // Position 9 is out of range; ProcessImage then leaves the page unstamped. One output object
  // serves both calls, with the settings swapped through SetSettings.
  s.markPosition = 9;
  output.SetSettings(s);
  cv::Mat out;
  output.ProcessImage(out, frame);
  cv::Mat unmarked;
  s.customMark = 0;
  output.SetSettings(s);
  output.ProcessImage(unmarked, frame);
  EXPECT_EQ(CountDifferent(out, unmarked), 0);
}
