// Page recognition: reading order and joins, the progress and cancel
// protocol, block detection limits, and whole pages read with the product
// model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <leptonica/allheaders.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>

#include "ocr/DocOCR.h"
#include "ocr/LayoutReading.h"
#include "ocr/PageLayout.h"
#include "ocr/PagePictures.h"
#include "ocr/TableRows.h"
#include "ocr/TextHeight.h"
#include "scene/PrintedPage.h"
#include "tests/ocr/ModelWriter.h"
#include "tests/ocr/PrintedText.h"
#include "tests/support/TestEnv.h"

using namespace ocrtest;

namespace {

std::vector<std::pair<double, std::string>> reports;
double cancelAt = -1.0;

int Record(double fraction, const char* message) {
  reports.emplace_back(fraction, message);
  return fraction == cancelAt ? 3 : 0;
}

OCRTextBlock Block(const std::string& text, int x, int y, int width, int height) {
  OCRTextBlock block;
  block.text = text;
  block.x = x;
  block.y = y;
  block.width = width;
  block.height = height;
  return block;
}

// A recogniser whose engine reads every glyph as 上 at distance 0.05.
class ScalarPage : public ::testing::Test {
 protected:
  void SetUp() override {
    reports.clear();
    cancelAt = -1.0;
    ASSERT_TRUE(ocr_.Initialize(ScalarTemplateModel("Cos", 1.0, {{kShang, 0.95}}).Save("scalar.tpl").c_str()));
  }
  CDocOCR ocr_;
};

}  // namespace

TEST(ReadingOrder, BlocksAreJoinedBySixSpacesOnALineAndCrLfBelow) {
  std::string text = "old";
  EXPECT_FALSE(JoinTextBlocks({}, &text));
  EXPECT_EQ("", text);

  // Given in detector order: bottom row first, right before left.
  const std::vector<OCRTextBlock> blocks = {Block("D", 10, 200, 100, 40), Block("B", 300, 12, 100, 40),
                                            Block("A", 10, 10, 100, 40), Block("", 10, 100, 100, 40),
                                            Block("C", 300, 100, 100, 40)};
  ASSERT_TRUE(JoinTextBlocks(blocks, &text));
  EXPECT_EQ("A      B\r\n      C\r\nD", text);

  // Not a strict order: a block whose centre row lies in the other's rows
  // comes first on an equal centre column, whichever way round.
  EXPECT_TRUE(CompareReadingOrder(Block("", 0, 0, 10, 10), Block("", 0, 2, 10, 10)));
  EXPECT_TRUE(CompareReadingOrder(Block("", 0, 2, 10, 10), Block("", 0, 0, 10, 10)));
  EXPECT_TRUE(CompareReadingOrder(Block("", 0, 0, 10, 10), Block("", 0, 6, 10, 10)));
  EXPECT_FALSE(CompareReadingOrder(Block("", 0, 20, 10, 10), Block("", 0, 0, 10, 14)));
}

// Columns of long lines are read one after the other, below a title that
// reaches across them; a table's short cells are read row by row.
TEST(ReadingOrder, ColumnsOfLinesAreReadOneAfterTheOther) {
  std::vector<OCRTextBlock> page = {Block("T", 10, 0, 900, 40)};
  for (int i = 0; i < 4; ++i) {
    page.push_back(Block("R" + std::to_string(i), 500, 60 + 60 * i, 400, 40));
    page.push_back(Block("L" + std::to_string(i), 10, 60 + 60 * i, i == 3 ? 200 : 400, 40));
  }
  std::string text;
  ASSERT_TRUE(JoinTextBlocks(page, &text));
  EXPECT_EQ("T\r\nL0\r\nL1\r\nL2\r\nL3\r\nR0\r\nR1\r\nR2\r\nR3", text);

  std::vector<OCRTextBlock> table;
  for (int row = 1; row >= 0; --row)
    for (int cell = 0; cell < 3; ++cell)
      table.push_back(Block(std::string(1, char('a' + 3 * row + cell)), 10 + 300 * cell, 10 + 60 * row, 120, 40));
  ASSERT_TRUE(JoinTextBlocks(table, &text));
  EXPECT_EQ("a      b      c\r\nd      e      f", text);
}

// Rules are runs of ink over two and a half print heights along the rows or
// the columns; a glyph's strokes are not.
TEST(TextBlocks, RulesAreFoundAndGlyphsAreNot) {
  cv::Mat ink(200, 300, CV_8U, cv::Scalar(0));
  cv::rectangle(ink, cv::Rect(20, 30, 50, 20), cv::Scalar(255), cv::FILLED);  // a glyph's blot, 20 high
  EXPECT_TRUE(FindRules(ink, 24).empty());
  cv::line(ink, {10, 100}, {290, 100}, cv::Scalar(255), 2);
  cv::line(ink, {150, 60}, {150, 190}, cv::Scalar(255), 2);
  const cv::Mat rules = FindRules(ink, 24);
  ASSERT_FALSE(rules.empty());
  EXPECT_EQ(255, rules.at<uchar>(100, 280));
  EXPECT_EQ(255, rules.at<uchar>(180, 150));
  EXPECT_EQ(0, rules.at<uchar>(40, 50));
  EXPECT_TRUE(FindRules(ink, 0).empty());
}

TEST(TextBlocks, BlobsBelow1024SquarePixelsAreSkipped) {
  // A mark 10 wide widens to 30, a one-pixel mark beside it to 3: together
  // 32 x 32 (kept) or 31 x 33 (skipped).
  auto detect = [](int secondMarkX, int height) {
    cv::Mat lines(80, 80, CV_8U, cv::Scalar(255)), page(80, 80, CV_8U, cv::Scalar(255));
    lines(cv::Rect(20, 10, 10, height)).setTo(0);
    lines(cv::Rect(secondMarkX, 10, 1, height)).setTo(0);
    page(cv::Rect(20, 10, 10, height)).setTo(0);
    std::vector<cv::Mat> images;
    std::vector<cv::Rect> rectangles;
    DetectTextBlocks(lines, page, &images, &rectangles);
    return rectangles;
  };
  const std::vector<cv::Rect> kept = detect(40, 32);
  ASSERT_EQ(1u, kept.size());
  EXPECT_EQ(cv::Rect(9, 9, 34, 34), kept[0]);
  EXPECT_TRUE(detect(39, 33).empty());
}

TEST(TextBlocks, BlockImageHoldsThePageInkInsideTheOutline) {
  cv::Mat lines(60, 200, CV_8U, cv::Scalar(255)), page(60, 200, CV_8U, cv::Scalar(255));
  lines(cv::Rect(60, 10, 20, 40)).setTo(0);
  page(cv::Rect(60, 10, 20, 40)).setTo(100);
  page(cv::Rect(150, 10, 20, 40)).setTo(0);  // outside every outline
  std::vector<cv::Mat> images;
  std::vector<cv::Rect> rectangles;
  DetectTextBlocks(lines, page, &images, &rectangles);
  ASSERT_EQ(1u, images.size());
  EXPECT_EQ(cv::Rect(39, 9, 62, 42), rectangles[0]);
  EXPECT_EQ(155, images[0].at<uint8_t>(21, 31)) << "page ink, inverted";
  EXPECT_EQ(0, images[0].at<uint8_t>(0, 0));
  EXPECT_EQ(20 * 40, cv::countNonZero(images[0]));
}

// With the print's height given, marks reach over the blank a full-width
// sign leaves, and a band of dots along a line joins it; specks reach no
// further than before.
TEST(TextBlocks, LinesHoldTogetherAcrossTheBlankOfAFullWidthSignAndKeepTheirDots) {
  const int height = 30;
  // Glyphs as the stroke filter leaves them: three strokes 4 pixels wide.
  auto glyph = [&](cv::Mat& lines, int x) {
    for (int stroke = 0; stroke < 3; ++stroke) lines(cv::Rect(x + 12 * stroke, 40, 4, height)).setTo(0);
  };
  auto blocks = [&](int gap, int textHeight) {
    cv::Mat lines(100, 300, CV_8U, cv::Scalar(255));
    glyph(lines, 20);
    lines(cv::Rect(50, 62, 5, 8)).setTo(0);  // a full-width comma low in its box...
    glyph(lines, 55 + gap);                  // ...and the blank after it
    std::vector<cv::Mat> images;
    std::vector<cv::Rect> rectangles;
    DetectTextBlocks(lines, lines.clone(), &images, &rectangles, textHeight);
    return rectangles.size();
  };
  EXPECT_EQ(2u, blocks(25, 0)) << "widened by their own width alone, the line parts";
  EXPECT_EQ(1u, blocks(25, height));
  EXPECT_EQ(2u, blocks(80, height)) << "a column's gutter still parts";

  // A headline shrunk to the print size: the top strokes of its glyphs
  // stand a little apart, a thin band along the line.
  cv::Mat lines(100, 300, CV_8U, cv::Scalar(255));
  for (int x = 20; x < 260; x += 40) {
    lines(cv::Rect(x + 5, 20, 20, 5)).setTo(0);
    lines(cv::Rect(x, 30, 30, 26)).setTo(0);
  }
  lines(cv::Rect(100, 80, 3, 3)).setTo(0);  // a speck below keeps to itself
  std::vector<cv::Mat> images;
  std::vector<cv::Rect> rectangles;
  DetectTextBlocks(lines, lines.clone(), &images, &rectangles, height);
  ASSERT_EQ(1u, rectangles.size());
  EXPECT_LE(rectangles[0].y, 20);
  EXPECT_LE(rectangles[0].br().y, 60);

  // Thin print parted along its horizontal strokes: the upper halves of a
  // row's glyphs apart from their lower halves, each band lower than the
  // print, together as high as it. Halves further apart are two rows; a
  // band of grain (its page ink specks) under a row's halves is none; nor
  // are the halves of a lone stroke (too small a block either way).
  struct Halves {
    int glyphs, width, lowerTop;
    bool grain;
    size_t blocks;
  };
  for (const auto& [glyphs, width, lowerTop, grain, expected] :
       {Halves{4, 30, 58, false, 1u}, Halves{4, 30, 72, false, 2u}, Halves{4, 30, 58, true, 2u},
        Halves{1, 10, 58, false, 0u}}) {
    cv::Mat halves(120, 300, CV_8U, cv::Scalar(255)), page;
    for (int x = 20; x < 20 + 40 * glyphs; x += 40) {
      halves(cv::Rect(x, 40, width, 16)).setTo(0);
      halves(cv::Rect(x, lowerTop, width, 16)).setTo(0);
    }
    halves.copyTo(page);
    if (grain) {
      page(cv::Rect(0, lowerTop, 300, 16)).setTo(255);
      for (int x = 20; x < 170; x += 6)
        for (int y = lowerTop; y < lowerTop + 16; y += 5) page(cv::Rect(x, y, 3, 3)).setTo(0);
    }
    rectangles.clear();
    DetectTextBlocks(halves, page, &images, &rectangles, height);
    EXPECT_EQ(expected, rectangles.size()) << glyphs << " of " << width << " px, " << lowerTop << (grain ? " grain" : "");
  }
}

TEST(TextHeight, PrintIsMeasuredAtEverySizeAndScaledIntoTheRangeReadBest) {
  for (int em : {10, 16, 33, 80, 120}) {
    const int width = std::max(600, 14 * em), lines = 8;
    cv::Mat page = PrintedLines({width, (lines + 1) * em * 17 / 10 + 40}, {}, {0, 0});
    vqscene::CjkTextRenderer renderer(vqscene::SongFont());
    for (int i = 0; i < lines; ++i)
      renderer.DrawLine(page, Codes("文字识别的结果应当正确显示"), {20, 20 + i * em * 17 / 10}, em, em + em / 10);
    const int measured = MeasureTextHeight(255 - page);
    EXPECT_GE(measured, static_cast<int>(0.85 * em)) << em;
    EXPECT_LE(measured, em + 2) << em << ", the soft edges of small print included";
    const double scaled = measured * TextScale(measured, page.size());
    EXPECT_GE(scaled, 24) << em;
    EXPECT_LE(scaled, 40) << em;
  }
  // Fewer than a dozen marks measure nothing, and nothing is scaled.
  cv::Mat specks(200, 200, CV_8U, cv::Scalar::all(0));
  for (int i = 0; i < 5; ++i) specks(cv::Rect(20 + 30 * i, 50, 6, 6)).setTo(255);
  EXPECT_EQ(0, MeasureTextHeight(specks));
  EXPECT_EQ(1.0, TextScale(0, specks.size()));
  EXPECT_EQ(1.0, TextScale(5, specks.size())) << "lower than print";
  // A caption beside two dark photographs (400 x 300): the photographs do not
  // decide the print's height, and no height shrinks a page below a quarter.
  cv::Mat pictures = PrintedLines({1654, 2339}, {}, {0, 0});
  cv::RNG rng(58);
  for (int x : {100, 530}) {
    cv::Mat coarse(6, 8, CV_32F), photo;
    rng.fill(coarse, cv::RNG::UNIFORM, 15.0, 110.0);
    cv::resize(coarse, photo, {400, 300}, 0, 0, cv::INTER_CUBIC);
    for (int i = 0; i < 6; ++i)
      cv::ellipse(photo, {rng.uniform(0, 400), rng.uniform(0, 300)}, {rng.uniform(20, 130), rng.uniform(20, 100)},
                  rng.uniform(0.0, 180.0), 0, 360, cv::Scalar::all(rng.uniform(5.0, 140.0)), cv::FILLED);
    cv::Mat grain(photo.size(), CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0.0, 8.0);
    cv::Mat(photo + grain).convertTo(pictures(cv::Rect(x, 420, 400, 300)), CV_8U);
  }
  vqscene::CjkTextRenderer caption(vqscene::HeiFont());
  caption.DrawLine(pictures, Codes("图一与图二为现场照片"), {970, 520}, 32, 35);
  const int captionHeight = MeasurePrintHeight(pictures, 51, 25);
  EXPECT_GE(captionHeight, 24);
  EXPECT_LE(captionHeight, 34);
  // Whitened, the photographs go; a caption just under one keeps its print.
  caption.DrawLine(pictures, Codes("现场照片"), {110, 726}, 32, 35);
  cv::Mat whitened = pictures.clone();
  EXPECT_EQ(2, WhitenPictures(&whitened, captionHeight));
  const cv::Rect under(100, 721, 400, 50);
  EXPECT_EQ(cv::countNonZero(pictures(under) < 128), cv::countNonZero(whitened(under) < 128));
  EXPECT_GT(cv::mean(whitened(cv::Rect(100, 420, 400, 300)))[0], 200.0);
  EXPECT_EQ(0.25, TextScale(1000, {8000, 8000}));
  // Small print on a large page is enlarged only as far as the largest page read.
  const double limited = TextScale(10, {3000, 2000});
  EXPECT_GT(limited, 1.0);
  EXPECT_LT(limited, 2.0);
  EXPECT_LE(3000 * 2000 * limited * limited, 12.01e6);
}

TEST(TextBlocks, StrokeFilterDarkensNarrowStrokesOnly) {
  cv::Mat grey(40, 60, CV_8U, cv::Scalar(255));
  grey(cv::Rect(10, 0, 3, 40)).setTo(0);     // a stroke 3 pixels wide, to the edges
  grey(cv::Rect(30, 5, 25, 25)).setTo(60);   // a blot much wider than the radius
  cv::Mat result;
  StrokeFilter(grey, 5, &result);
  ASSERT_EQ(grey.size(), result.size());
  EXPECT_EQ(0, result.at<uint8_t>(20, 11)) << "stroke centre";
  EXPECT_EQ(255, result.at<uint8_t>(17, 42)) << "inside the blot";
  EXPECT_EQ(255, result.at<uint8_t>(20, 3)) << "paper";
  EXPECT_EQ(255, result.at<uint8_t>(0, 11)) << "the outermost rows stay paper";
  cv::Mat untouched = cv::Mat(3, 3, CV_8U, cv::Scalar(7));
  StrokeFilter(cv::Mat(), 5, &untouched);
  EXPECT_EQ(7, untouched.at<uint8_t>(1, 1));
}

TEST_F(ScalarPage, ProgressRunsFromZeroToOneWithTheBlockCount) {
  cv::Mat page(500, 400, CV_8U, cv::Scalar(255));
  for (int i = 0; i < 4; ++i) DrawBox(page, 150, 40 + 110 * i, 30);
  std::string text;
  ASSERT_TRUE(ocr_.Recognize(page, &text, Record, false));
  EXPECT_EQ(kShang + "\r\n" + kShang + "\r\n" + kShang + "\r\n" + kShang, text);
  ASSERT_EQ(6u, reports.size());
  EXPECT_EQ(0.0, reports[0].first);
  EXPECT_EQ("\xCD\xBC\xCF\xF1\xD4\xA4\xB4\xA6\xC0\xED", reports[0].second);  // 图像预处理
  EXPECT_EQ(0.05, reports[1].first);
  EXPECT_EQ(Gbk("完成图像预处理，开始字符识别"), reports[1].second);
  EXPECT_DOUBLE_EQ(0.2875, reports[2].first);
  EXPECT_EQ(Gbk("字符识别中，识别处理已经完成") + "28.750%", reports[2].second);
  EXPECT_DOUBLE_EQ(1.0, reports[5].first);
  EXPECT_EQ(Gbk("字符识别中，识别处理已经完成") + "100.000%", reports[5].second);
}

TEST_F(ScalarPage, CancelStopsAtOnceAndLeavesTheTextAlone) {
  cv::Mat page(300, 400, CV_8U, cv::Scalar(255));
  DrawBox(page, 150, 40, 30);
  DrawBox(page, 150, 160, 30);
  std::string text = "kept";
  cancelAt = 0.05;
  EXPECT_FALSE(ocr_.Recognize(page, &text, Record, false));
  EXPECT_EQ("kept", text);
  EXPECT_EQ(2u, reports.size());

  reports.clear();
  cancelAt = 0.525;  // after the first of two blocks
  EXPECT_FALSE(ocr_.Recognize(page, &text, Record, false));
  EXPECT_EQ("kept", text);
  EXPECT_EQ(3u, reports.size());
}

// Asked before it starts, it reads nothing; asked once the first of three
// blocks is read, it ends with that block and leaves the text alone.
TEST_F(ScalarPage, AStopRequestEndsItBeforeTheNextStepOrBlock) {
  cv::Mat page(400, 400, CV_8U, cv::Scalar(255));
  for (int i = 0; i < 3; ++i) DrawBox(page, 150, 40 + 110 * i, 30);
  for (const size_t stopAtReports : {size_t{0}, size_t{3}}) {
    reports.clear();
    ocr_.SetStopCheck([stopAtReports] { return reports.size() >= stopAtReports; });
    std::vector<OCRTextBlock> blocks;
    EXPECT_FALSE(ocr_.RecognizeBlocks(page, &blocks, Record, false));
    EXPECT_EQ(stopAtReports == 0 ? 0u : 1u, blocks.size());
    EXPECT_EQ(stopAtReports, reports.size());
    std::string text = "kept";
    EXPECT_FALSE(ocr_.Recognize(page, &text, Record, false));
    EXPECT_EQ("kept", text);
  }
  ocr_.SetStopCheck(nullptr);
  std::string text;
  EXPECT_TRUE(ocr_.Recognize(page, &text, Record, false));
}

TEST_F(ScalarPage, BlankPageGivesNoTextAfterTwoReports) {
  cv::Mat page(300, 400, CV_8U, cv::Scalar(255));
  page(cv::Rect(100, 100, 4, 4)).setTo(0);  // a speck, far below a block's size
  std::string text = "old";
  EXPECT_FALSE(ocr_.Recognize(page, &text, Record, false));
  EXPECT_EQ("", text);
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ(0.05, reports[1].first);

  CDocOCR unloaded;
  text = "old";
  EXPECT_FALSE(unloaded.Recognize(page, &text, Record, false));
  EXPECT_FALSE(ocr_.Recognize(cv::Mat(), &text, Record, false));
  EXPECT_EQ("old", text);
  EXPECT_EQ(2u, reports.size());
}

TEST_F(ScalarPage, GlyphsAtThePageEdgesAreRead) {
  // Boxes touching the left, right and bottom edges: their blocks reach the
  // edge and must neither vanish nor leave the page.
  cv::Mat page(300, 400, CV_8U, cv::Scalar(255));
  DrawBox(page, 0, 40, 30);
  DrawBox(page, 370, 140, 30);
  DrawBox(page, 180, 270, 30);
  std::string text;
  ASSERT_TRUE(ocr_.Recognize(page, &text, nullptr, false));
  EXPECT_EQ(kShang + "\r\n" + kShang + "\r\n" + kShang, text);

  // A binary page takes the same way without the stroke filter.
  std::string binaryText;
  ASSERT_TRUE(ocr_.Recognize(page, &binaryText, nullptr, true));
  EXPECT_EQ(text, binaryText);
}

// The failure is told in UTF-8 with the path as it is, whatever its script.
TEST(ModelLoading, MissingModelPrintsTheFailureText) {
  CDocOCR ocr;
  const std::string missing = vqtest::TempPath("识别模型/缺少.tpl");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ocr.Initialize(missing.c_str()));
  EXPECT_EQ("Text recognition cannot start: the recognition model \"" + missing + "\" is missing or damaged.\n",
            testing::internal::GetCapturedStderr());
  std::string text = "old";
  EXPECT_FALSE(ocr.Recognize(cv::Mat(50, 50, CV_8U, cv::Scalar(255)), &text, nullptr, false));
  EXPECT_EQ("old", text);
}

// The product model made from the fonts at build time.
class ProductModel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VQ_RECOGNITION_MODEL).empty()) GTEST_SKIP() << "this build tree makes no recognition model";
    ASSERT_TRUE(ocr_.Initialize(VQ_RECOGNITION_MODEL));
  }
  std::string Read(const cv::Mat& page) {
    std::string text;
    EXPECT_TRUE(ocr_.Recognize(page, &text, nullptr, false));
    return text;
  }
  CDocOCR ocr_;
};

TEST_F(ProductModel, PrintedLineGivesItsGbkBytes) {
  const cv::Mat page = PrintedLines({360, 140}, {"大人天子手"}, {40, 40});
  EXPECT_EQ(std::string("\xB4\xF3\xC8\xCB\xCC\xEC\xD7\xD3\xCA\xD6"), Read(page));
  // 明 is two runs of ink; the lattice keeps it whole.
  EXPECT_EQ(Gbk("明天明白"), Read(PrintedLines({300, 140}, {"明天明白"}, {40, 40})));
}

TEST_F(ProductModel, TwoColumnPageIsReadInReadingOrder) {
  const std::vector<std::string> left = {"我们今天学习中文", "大家都很高兴见面", "这本书非常有意思"};
  const std::vector<std::string> right = {"明天上午去图书馆", "老师说话声音很大", "学生认真回答问题"};
  cv::Mat page(320, 1000, CV_8U, cv::Scalar(255));
  cv::min(page, PrintedLines(page.size(), left, {40, 50}), page);
  cv::min(page, PrintedLines(page.size(), right, {560, 50}), page);
  // Column by column: the left column's lines, then the right one's.
  std::string expected;
  for (const std::vector<std::string>* column : {&left, &right})
    for (const std::string& line : *column) expected += (expected.empty() ? "" : "\r\n") + Gbk(line);
  const std::string text = Read(page);
  EXPECT_EQ(expected, text) << Utf8(text);

  // A camera's colour picture of the page reads the same.
  cv::Mat colour;
  cv::cvtColor(page, colour, cv::COLOR_GRAY2BGR);
  EXPECT_EQ(text, Read(colour));
}

// Serif letters touch at their serifs, a "w" falls apart into two runs
// between its halves: each "w" is read whole, not as "\" and "v".
TEST_F(ProductModel, SerifLettersThatTouchAreReadWhole) {
  vqscene::CjkTextRenderer renderer(vqscene::SongFont());
  const int em = 24;
  const std::vector<std::string> lines = {"请访问www.manual.com查看说明", "网址www.service.org和www.network.cn",
                                          "登录www.support.com下载"};
  cv::Mat print(60 + 2 * em * static_cast<int>(lines.size()), 1000, CV_8U, cv::Scalar::all(255));
  for (size_t i = 0; i < lines.size(); ++i)
    renderer.DrawProportional(print, Codes(lines[i]), {40, 40 + em + 2 * em * static_cast<int>(i)}, em);
  // Scanned: grey paper and ink, a blur, the scanner's noise.
  cv::Mat grey, noise(print.size(), CV_32F), page;
  print.convertTo(grey, CV_32F, 200.0 / 255.0, 35.0);
  cv::GaussianBlur(grey, grey, cv::Size(), 0.9);
  cv::RNG(3).fill(noise, cv::RNG::NORMAL, 0.0, 4.0);
  cv::Mat(grey + noise).convertTo(page, CV_8U);
  std::string text = Utf8(Read(page));
  EXPECT_EQ(std::string::npos, text.find('\\')) << text;
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  size_t found = 0;
  for (size_t at = text.find("www."); at != std::string::npos; at = text.find("www.", at + 1)) ++found;
  EXPECT_EQ(4u, found) << text;
}

namespace {

// A newspaper page at 200 dpi: a headline across the page (glyphs
// `headline` pixels high), three columns of Chinese lines 4 mm apart (the
// own engine joins lines across so narrow a gutter) and a ruled table under
// them; what each block holds is told by where it lies: "H", the column's
// number, "T". Or, where `stagger` is given, two columns `gutter` apart,
// the second's lines that much lower; with `titles` 2, two titles instead of
// the headline, each filling the column under it. With `pictures`, the
// first two columns hold a picture each in place of kPictureLines lines from
// line kPictureTop on, side by side, and under each, set apart from the
// lines below, a caption of two short lines on the same baselines.
constexpr int kColumnWidth = 450, kGutter = 31, kLeft = 100, kTableTop = 1150, kPictureTop = 6, kPictureLines = 4;
cv::Mat NewspaperPage(int gutter = kGutter, int stagger = 0, int headline = 90, int titles = 1, bool pictures = false,
                      size_t last = 6) {
  cv::Mat page(1500, 1654, CV_8U, cv::Scalar(255));
  vqscene::CjkTextRenderer renderer(vqscene::SongFont());
  const std::u32string pool = Codes("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动");
  if (titles == 1) renderer.DrawLine(page, pool.substr(headline > 90 ? 2 : 0, 12), {kLeft, 60}, headline, headline + 6);
  for (int title = 0; titles == 2 && title < 2; ++title)
    renderer.DrawLine(page, pool.substr(4 * static_cast<size_t>(title) + 3, 4), {kLeft + title * (kColumnWidth + gutter), 60},
                      headline, (kColumnWidth - headline) / 3);
  for (int column = 0; column < (stagger > 0 ? 2 : 3); ++column)
    for (int line = 0; line < 16; ++line) {
      const int x = kLeft + column * (kColumnWidth + gutter), y = 220 + 50 * line + column * stagger;
      // The picture, then the caption's two lines and a blank one.
      const int below = pictures && column < 2 ? line - kPictureTop : -1;
      const bool picture = (below >= 0 && below < kPictureLines) || below == kPictureLines + 2;
      if (below == 0) {
        cv::Mat photo = page(cv::Rect(x, y, kColumnWidth, 50 * kPictureLines - 10));
        cv::RNG rng(column + 5);
        for (int blob = 0; blob < 12; ++blob)
          cv::circle(photo, {rng.uniform(0, photo.cols), rng.uniform(0, photo.rows)}, rng.uniform(20, 80),
                     cv::Scalar::all(rng.uniform(60, 200)), cv::FILLED);
        cv::GaussianBlur(photo, photo, cv::Size(), 6);
      }
      const size_t glyphs = below == kPictureLines || below == kPictureLines + 1 ? 5 : line % 5 == 4 ? last : 13;
      if (!picture) renderer.DrawLine(page, pool.substr(static_cast<size_t>(line), glyphs), {x, y}, 30, 34);
    }
  if (stagger > 0) return page;
  for (int row = 0; row <= 4; ++row) cv::line(page, {kLeft, kTableTop + 60 * row}, {1550, kTableTop + 60 * row}, 0, 2);
  for (int x = kLeft; x <= 1550; x += 290) cv::line(page, {x, kTableTop}, {x, kTableTop + 240}, 0, 2);
  for (int row = 0; row < 4; ++row)
    for (int x = kLeft + 20; x < 1550; x += 290) renderer.DrawLine(page, pool.substr(20, 4), {x, kTableTop + 60 * row + 15}, 30, 34);
  return page;
}

std::string BlockLabel(const cv::Rect& r, int gutter = kGutter) {
  if (r.y < 200) return "H";
  if (r.y >= kTableTop) return "T";
  return std::to_string((r.x + r.width / 2 - kLeft) / (kColumnWidth + gutter));
}

}  // namespace

// The layout analysis gives the headline, the columns left to right and the
// ruled table as one region; the own engine's lines joined across the
// gutters are cut at them and read column by column. Columns 7.5 mm apart
// whose lines stand on baselines of their own are read so too, and 4.5 mm
// apart, where a line joined across the gutter holds two lines of the
// other column, line by line. The headline is one line, its glyphs' long
// strokes no rules, at 3.7 print heights too; where the analysis cuts it
// in pieces, it is still read whole before the columns. Grain over the
// page, in the gutters too, changes none of it, nor pictures side by side
// cutting two columns, their captions on the same baselines. Two titles side
// by side over a gutter narrower than half their height, which the analysis
// takes for one region, are read each before its own column. A line joined
// across both gutters whose block holds grain above, below and in the
// gutters, as high as large print then, is no headline; a speck beside a
// headline leaves it one.
TEST(PageLayout, NewspaperIsReadHeadlineColumnByColumnThenTable) {
  auto english = std::make_unique<tesseract::TessBaseAPI>();
  if (english->Init(VQ_TESSDATA_DIR, "eng") != 0) english.reset();
  struct Layout {
    int gutter, stagger, headline, specks;
    const char* analysed = nullptr;  // the regions, where the analysis cuts the headline
    int titles = 1;
    bool pictures = false, grainyLine = false, speckBeside = false;
  };
  for (const auto& [gutter, stagger, headline, specks, analysed, titles, pictures, grainyLine, speckBeside] :
       {Layout{kGutter, 0, 90, 0}, Layout{60, 25, 90, 0}, Layout{kGutter, 0, 110, 0}, Layout{kGutter, 0, 90, 6000},
        Layout{60, 25, 90, 6000}, Layout{36, 25, 80, 0}, Layout{45, 0, 110, 0, "H01HT"},
        Layout{80, 25, 120, 0, "H01H"}, Layout{36, 25, 110, 0, "H01", 2}, Layout{40, 25, 100, 6000, "H01", 2},
        Layout{kGutter, 0, 90, 0, "H00000111112T", 1, true}, Layout{kGutter, 0, 90, 0, nullptr, 1, false, true},
        Layout{45, 0, 110, 0, "H01HT", 1, false, false, true}}) {
    cv::Mat page = NewspaperPage(gutter, stagger, headline, titles, pictures);
    if (speckBeside) {
      // A speck a little beyond the headline's last glyph, halfway down it.
      const cv::Rect inked = cv::boundingRect(page.rowRange(0, 200) < 128);
      page(cv::Rect(inked.br().x + 30, inked.y + inked.height / 2, 3, 3)).setTo(cv::Scalar::all(0));
    }
    // A grainy page: its lines are found without the grain, its ink holds it.
    cv::Mat grainy = page.clone();
    cv::RNG rng(11);
    for (int speck = 0; speck < specks; ++speck)
      grainy(cv::Rect(rng.uniform(0, page.cols - 2), rng.uniform(0, page.rows - 2), 2, 2)).setTo(cv::Scalar::all(0));
    std::string kinds;
    const std::vector<PageRegion> regions = AnalysePageLayout(page, 30);
    for (const PageRegion& region : regions)
      if (region.kind != RegionKind::kRule)
        kinds += region.kind == RegionKind::kTable ? "T" : BlockLabel(region.box, gutter);
    const std::string expected = titles == 2 ? "H0H1" : stagger > 0 ? "H01" : "H012T";
    EXPECT_EQ(analysed ? analysed : expected, kinds);
    // The English reader's own engine lays the page out alike.
    if (english) {
      const std::vector<PageRegion> byEnglish = AnalysePageLayout(*english, page, 30);
      ASSERT_EQ(regions.size(), byEnglish.size());
      for (size_t i = 0; i < regions.size(); ++i) {
        EXPECT_EQ(regions[i].kind, byEnglish[i].kind);
        EXPECT_EQ(regions[i].box, byEnglish[i].box);
      }
    }

    std::vector<cv::Mat> images;
    std::vector<cv::Rect> rectangles;
    DetectTextBlocks(page, grainy, &images, &rectangles, 30);
    const size_t detected = rectangles.size();
    if (grainyLine) {
      const auto joined = std::find_if(rectangles.begin(), rectangles.end(),
                                       [](const cv::Rect& r) { return r.y > 600 && r.width > 2 * kColumnWidth; });
      ASSERT_NE(rectangles.end(), joined);
      const size_t at = static_cast<size_t>(joined - rectangles.begin());
      constexpr int kMore = 10;
      const cv::Rect grown(joined->x, joined->y - kMore, joined->width, joined->height + 2 * kMore);
      cv::Mat image = cv::Mat::zeros(grown.size(), CV_8U);
      images[at].copyTo(image(cv::Rect(0, kMore, joined->width, joined->height)));
      // Specks every 10 pixels across the blanks between the columns' print.
      cv::Mat inked;
      cv::reduce(image, inked, 0, cv::REDUCE_MAX);
      const int rows[] = {4, grown.height / 2, grown.height - 6};
      for (int x = 0, last = -1, row = 0; x < image.cols; ++x) {
        if (!inked.at<uchar>(x)) continue;
        for (int speckX = last + 10; last >= 0 && speckX + 5 < x; speckX += 10, ++row) {
          const cv::Rect speck(speckX, rows[row % 3], 2, 2);
          image(speck).setTo(cv::Scalar::all(255));
          grainy(speck + grown.tl()).setTo(cv::Scalar::all(0));
        }
        last = x;
      }
      images[at] = image;
      *joined = grown;
    }
    const auto headlines = std::count_if(rectangles.begin(), rectangles.end(), [](const cv::Rect& r) { return r.y < 200; });
    EXPECT_EQ(1, headlines) << headline;
    const std::vector<int> places = PlaceInRegions(grainy, 30, &images, &rectangles);
    ASSERT_EQ(places.size(), rectangles.size());
    if (stagger == 0 && gutter == kGutter && !pictures) {
      EXPECT_GT(rectangles.size(), detected + 16);  // lines joined across both gutters part
    }
    std::vector<OCRTextBlock> blocks;
    for (size_t i = 0; i < rectangles.size(); ++i) {
      const cv::Rect& r = rectangles[i];
      blocks.push_back(Block(BlockLabel(r, gutter), r.x, r.y, r.width, r.height));
      blocks.back().region = places[i];
    }
    // Every column's lines, one after the other.
    std::string order;
    for (const OCRTextBlock& block : ReadingOrder(blocks))
      if (order.empty() || order.back() != block.text[0]) order += block.text;
    EXPECT_EQ(expected, order);
    for (const char column : expected) {
      if (!std::isdigit(column)) continue;
      const int lines = pictures && column < '2' ? 15 - kPictureLines : 16;
      EXPECT_EQ(lines, std::count_if(blocks.begin(), blocks.end(),
                                     [&](const OCRTextBlock& b) { return b.text[0] == column; }));
    }
  }
}

// Four columns under a headline over the first two, a blank photo at the
// top of the second: the analysis holds only the headline's right part,
// which is still read whole before the columns.
TEST(PageLayout, HeadlineTheAnalysisHoldsInPartIsReadFirst) {
  constexpr int kPitch = 359, kX = 129;
  vqscene::CjkTextRenderer renderer(vqscene::HeiFont());
  const std::u32string pool = Codes("癸撩浮句友涡斋的一是在不了有和人这中大为上个国我以要他时来用们生到作");
  cv::Mat page(2339, 1654, CV_8U, cv::Scalar(255));
  renderer.DrawLine(page, pool.substr(0, 7), {kX, 157}, 100, 112);
  cv::rectangle(page, cv::Rect(kX + kPitch + 10, 346, 280, 250), cv::Scalar::all(235), cv::FILLED);
  cv::rectangle(page, cv::Rect(kX + kPitch + 10, 346, 280, 250), cv::Scalar::all(200), 1);
  for (int column = 0; column < 4; ++column)
    for (int line = column == 1 ? 5 : 0; line < 34; ++line) {
      const int indent = (line + column) % 5 == 0 ? 2 : 0;
      const bool caption = line < 7 && column == 1;
      renderer.DrawLine(page, pool.substr(static_cast<size_t>(7 + line % 20), caption ? 13 : 8 - static_cast<size_t>(indent)),
                        {kX + column * kPitch + (caption ? 0 : 37 * indent), 350 + 52 * line}, caption ? 20 : 31, caption ? 22 : 37);
    }
  std::vector<cv::Mat> images;
  std::vector<cv::Rect> rectangles;
  DetectTextBlocks(page, page, &images, &rectangles, 31);
  const std::vector<int> places = PlaceInRegions(page, 31, &images, &rectangles);
  std::vector<OCRTextBlock> blocks;
  for (size_t i = 0; i < rectangles.size(); ++i) {
    const cv::Rect& r = rectangles[i];
    blocks.push_back(Block(r.y < 300 ? "H" : std::to_string((r.x + r.width / 2 - kX) / kPitch), r.x, r.y, r.width, r.height));
    blocks.back().region = places[i];
  }
  std::string order;
  for (const OCRTextBlock& block : ReadingOrder(blocks))
    if (order.empty() || order.back() != block.text[0]) order += block.text;
  EXPECT_EQ("H0123", order);
}

// A column's short last line joined across the gutter with the three lines
// beside it holds far less ink than they do: the block is still cut there,
// the short line read in its column.
TEST(PageLayout, ShortLineJoinedAcrossTheGutterIsCutOff) {
  const cv::Mat page = NewspaperPage(60, 25, 90, 1, false, 3);
  std::vector<cv::Mat> images;
  std::vector<cv::Rect> rectangles;
  DetectTextBlocks(page, page, &images, &rectangles, 30);
  const auto isShort = [](const cv::Rect& r) { return r.x > kLeft + kColumnWidth && r.width < 200; };
  const auto shortLine = std::find_if(rectangles.begin(), rectangles.end(), isShort);
  ASSERT_NE(rectangles.end(), shortLine);
  const auto member = [&](const cv::Rect& r) {
    return r == *shortLine || (r.x < kLeft + kColumnWidth && std::abs(r.y - shortLine->y) < 80);
  };
  cv::Rect joined = *shortLine;
  for (const cv::Rect& r : rectangles)
    if (member(r)) joined |= r;
  ASSERT_GT(joined.height, 120);
  std::vector<cv::Mat> kept{cv::Mat::zeros(joined.size(), CV_8U)};
  std::vector<cv::Rect> keptRectangles{joined};
  for (size_t i = 0; i < rectangles.size(); ++i) {
    if (member(rectangles[i])) {
      kept[0](rectangles[i] - joined.tl()) |= images[i];
      continue;
    }
    kept.push_back(images[i]);
    keptRectangles.push_back(rectangles[i]);
  }
  PlaceInRegions(page, 30, &kept, &keptRectangles);
  std::set<int> secondColumn;
  for (size_t i = 0; i < keptRectangles.size(); ++i)
    if (BlockLabel(keptRectangles[i], 60) == "1") secondColumn.insert(keptRectangles[i].y);
  EXPECT_EQ(16u, secondColumn.size());
}

// A till slip: labels beside values, items beside prices far to the right,
// on one baseline a row. Regions side by side whose lines share baselines
// are one table; newspaper columns whose lines share baselines too are not.
TEST(PageLayout, SlipRegionsAreOneTableNewspaperColumnsAreNot) {
  vqscene::CjkTextRenderer renderer(vqscene::SongFont());
  cv::Mat slip(760, 700, CV_8U, cv::Scalar(255));
  const char32_t* const rows[][2] = {{U"地址：", U"和平路十二号"}, {U"电话：", U"0571-8801"}, {U"苹果", U"x2 12.50"},
                                     {U"大白菜", U"x1 3.20"},    {U"牛奶面包", U"x3 27.00"}, {U"鸡蛋", U"x1 9.90"}};
  for (int row = 0; row < 6; ++row) {
    const int x = row < 2 ? 150 : 480;
    renderer.DrawProportional(slip, rows[row][0], {40, 80 + 60 * row + (row > 1 ? 60 : 0)}, 30);
    renderer.DrawProportional(slip, rows[row][1], {x, 80 + 60 * row + (row > 1 ? 60 : 0)}, 30);
  }
  // Found as regions: labels, values; items, prices. Newspaper columns of
  // long lines on one baseline each are not a table.
  const auto box = [](int x, int y, int width, int height) {
    return PageRegion{RegionKind::kText, {x, y, width, height}, {}};
  };
  const std::vector<PageRegion> slipRegions = {box(35, 40, 100, 120), box(145, 40, 200, 120), box(35, 210, 140, 250),
                                               box(470, 210, 160, 250), box(0, 0, 10, 10)};
  EXPECT_EQ((std::vector<size_t>{0, 0, 2, 2, 4}), TableRowGroups(slipRegions, slip));
  // A photographed slip's grain between lines and cells is passed over.
  cv::Mat grainy = slip.clone();
  cv::RNG rng(7);
  for (int speck = 0; speck < 4000; ++speck) grainy.at<uchar>(rng.uniform(0, slip.rows), rng.uniform(0, slip.cols)) = 0;
  EXPECT_EQ((std::vector<size_t>{0, 0, 2, 2, 4}), TableRowGroups(slipRegions, grainy, 30));
  // Nor where the analysis's boxes overlap a little, or one ends inside its longest line.
  std::vector<PageRegion> cut = slipRegions;
  cut[0].box.width = 120;
  EXPECT_EQ((std::vector<size_t>{0, 0, 2, 2, 4}), TableRowGroups(cut, slip));
  cut[2].box.width = 60;
  EXPECT_EQ((std::vector<size_t>{0, 0, 2, 2, 4}), TableRowGroups(cut, slip));
  const auto column = [&](int c) { return box(kLeft + c * (kColumnWidth + kGutter), 180, kColumnWidth, 820); };
  EXPECT_EQ((std::vector<size_t>{0, 1, 2}), TableRowGroups({column(0), column(1), column(2)}, NewspaperPage()));
  // Nor where the analysis takes them for one table no rule touches: it is
  // its columns. A slip's narrow columns of items and prices are not parted.
  std::vector<PageRegion> columns = {{RegionKind::kTable, {kLeft - 5, 180, 3 * kColumnWidth + 2 * kGutter + 10, 820}, {}}};
  ColumnsOfTables(&columns, NewspaperPage(), 30);
  ASSERT_EQ(3u, columns.size());
  EXPECT_EQ(RegionKind::kText, columns[2].kind);
  EXPECT_EQ((std::vector<size_t>{0, 1, 2}), TableRowGroups(columns, NewspaperPage()));
  std::vector<PageRegion> items = {{RegionKind::kTable, {35, 210, 600, 250}, {}}};
  ColumnsOfTables(&items, slip, 30);
  EXPECT_EQ(1u, items.size());
  // Nor is a caption beside a column whose paragraph ends on its baseline.
  cv::Mat captioned(320, 800, CV_8U, cv::Scalar(255));
  for (int line = 0; line < 3; ++line) renderer.DrawProportional(captioned, U"这是一段很长的新闻正文", {400, 80 + 60 * line}, 30);
  renderer.DrawProportional(captioned, U"完。", {400, 260}, 30);
  renderer.DrawProportional(captioned, U"图一", {40, 260}, 30);
  EXPECT_EQ((std::vector<size_t>{0, 1}), TableRowGroups({box(35, 220, 100, 60), box(390, 40, 400, 240)}, captioned));
  // Nor beside a narrow column whose paragraphs' first lines are indented.
  cv::Mat indented(380, 800, CV_8U, cv::Scalar(255));
  const char32_t* const paragraphs[] = {U"新闻正文很长", U"这是一段新闻正文", U"完了。", U"新闻正文很长", U"这是一段新闻正文"};
  for (int line = 0; line < 5; ++line)
    renderer.DrawProportional(indented, paragraphs[line], {line % 3 == 0 ? 460 : 400, 80 + 60 * line}, 30);
  renderer.DrawProportional(indented, U"图一", {40, 260}, 30);
  EXPECT_EQ((std::vector<size_t>{0, 1}), TableRowGroups({box(35, 220, 100, 60), box(390, 40, 260, 300)}, indented));

  // A time far right of a slip's date, an amount's heading beside the
  // items' one: one line beside a region of more lines is a row's cell.
  cv::Mat header(400, 700, CV_8U, cv::Scalar(255));
  const std::pair<const char32_t*, cv::Point> cells[] = {
      {U"地址：和平路十二号大楼", {40, 80}}, {U"日期：2024-5-18", {40, 140}}, {U"09:35", {560, 140}},
      {U"单号：889204", {40, 200}},         {U"品名", {40, 300}},            {U"苹果", {40, 360}},
      {U"金额", {580, 300}}};
  for (const auto& [text, at] : cells) renderer.DrawProportional(header, text, at, 30);
  EXPECT_EQ((std::vector<size_t>{0, 0, 2, 2}),
            TableRowGroups({box(35, 40, 400, 180), box(550, 105, 120, 50), box(35, 265, 80, 110), box(570, 265, 80, 50)},
                           header));
  // The time cut in two where the analysis took a blank in it for a gutter.
  EXPECT_EQ((std::vector<size_t>{0, 0}), TableRowGroups({box(550, 105, 62, 50), box(614, 105, 60, 50)}, header, 30));
  // The date's label's first glyph cut off as a region inside the labels' one.
  EXPECT_EQ((std::vector<size_t>{0, 0}), TableRowGroups({box(35, 40, 400, 180), box(38, 108, 34, 40)}, header));
  // The time beside a table region holding the date.
  EXPECT_EQ((std::vector<size_t>{0, 0}),
            TableRowGroups({box(550, 105, 120, 50), PageRegion{RegionKind::kTable, {35, 120, 640, 280}, {}}}, header));
  // A label just left of its value, the title above in the value's region.
  cv::Mat titled(240, 700, CV_8U, cv::Scalar(255));
  renderer.DrawProportional(titled, U"和平书店", {200, 80}, 30);
  renderer.DrawProportional(titled, U"地址：", {40, 160}, 30);
  renderer.DrawProportional(titled, U"和平路十二号", {150, 160}, 30);
  EXPECT_EQ((std::vector<size_t>{0, 0}), TableRowGroups({box(35, 125, 90, 45), box(148, 45, 200, 125)}, titled));

  // A table is read after a title above it and before a closing line
  // below it, whichever the analysis gave first; another region is read
  // before what stands below it, not after what stands above it.
  const std::vector<cv::Rect> units = {{400, 10, 100, 30}, {0, 870, 100, 30}, {30, 110, 670, 660}, {280, 50, 150, 30},
                                       {200, 800, 200, 30}, {400, 800, 100, 30}};
  using K = UnitKind;
  const K o = K::kOther;
  EXPECT_EQ((std::vector<size_t>{0, 3, 2, 1, 4, 5}), TablesInPlace(units, {o, o, K::kTable, o, o, o}));
  EXPECT_EQ((std::vector<size_t>{0, 1, 3, 2, 4, 5}), TablesInPlace(units, std::vector<K>(6, o)));
  // Another engine's blocks: a headline, then columns that a photo parts,
  // a title over the second; a form's one-line fields as given.
  EXPECT_EQ((std::vector<size_t>{0, 1, 4, 2, 3, 5}),
            ColumnsInOrder({{100, 100, 900, 100}, {100, 400, 400, 300}, {600, 300, 200, 50}, {600, 400, 400, 200},
                            {100, 900, 400, 300}, {600, 900, 400, 400}},
                           {1, 7, 1, 4, 6, 8}));
  EXPECT_EQ((std::vector<size_t>{0, 1, 2}),
            ColumnsInOrder({{0, 0, 300, 40}, {500, 0, 300, 40}, {0, 100, 300, 40}}, {1, 1, 1}));
  // Boxes overlapping by the line where they meet: the higher is read first.
  EXPECT_EQ((std::vector<size_t>{1, 0}), TablesInPlace({{3, 82, 883, 188}, {93, 29, 440, 82}}, {K::kTable, o}));
  // A headline given after the first column under it is read before it;
  // columns side by side, whatever their heights, keep their order.
  const std::vector<cv::Rect> news = {{140, 283, 390, 1918}, {117, 136, 1381, 73}, {629, 459, 389, 70},
                                      {628, 845, 390, 1346}, {1116, 371, 390, 686}, {1116, 1334, 394, 868}};
  EXPECT_EQ((std::vector<size_t>{1, 0, 2, 3, 4, 5}), TablesInPlace(news, std::vector<K>(6, o)));
  // A column's last line found apart (its column's box reaching into it)
  // and a column's paragraph under a photo, given after the columns beside
  // them, are read right after their columns; a line under all of them, or
  // reaching into the next column, is not.
  std::vector<cv::Rect> tail = {{107, 102, 1112, 62},  {133, 164, 418, 2042},  {610, 164, 418, 1000},
                                {1087, 164, 418, 2042}, {135, 2188, 415, 32},   {610, 1500, 418, 700},
                                {133, 2250, 1372, 32}};
  EXPECT_EQ((std::vector<size_t>{0, 1, 4, 2, 5, 3, 6}), TablesInPlace(tail, std::vector<K>(7, o)));
  tail[4].width = 700;
  EXPECT_EQ((std::vector<size_t>{0, 1, 2, 5, 3, 4, 6}), TablesInPlace(tail, std::vector<K>(7, o)));
}

// A page of one column of lines is not analysed: its blocks keep the lines'
// order. Nothing, or a page of another type, has no regions.
TEST(PageLayout, OneColumnNothingAndOddPagesHaveNoRegions) {
  const cv::Mat page = PrintedLines({900, 400}, {"我们今天学习中文大家都很高兴", "明天上午去图书馆", "学生认真回答问题"}, {40, 40});
  std::vector<cv::Mat> images;
  std::vector<cv::Rect> rectangles;
  DetectTextBlocks(page, page, &images, &rectangles, kEm);
  EXPECT_EQ(std::vector<int>(3, -1), PlaceInRegions(page, kEm, &images, &rectangles));
  EXPECT_EQ(3u, rectangles.size());
  EXPECT_TRUE(AnalysePageLayout(cv::Mat()).empty());
  EXPECT_TRUE(AnalysePageLayout(cv::Mat(400, 400, CV_8U, cv::Scalar(255))).empty());
  EXPECT_TRUE(AnalysePageLayout(cv::Mat(400, 400, CV_8UC3, cv::Scalar::all(0))).empty());
}

// The English reading: a headline whose stems are long runs of ink is print
// (the page is read as Tesseract reads it untouched, its columns too); a
// ruled table is read row by row with its rules painted out, and so are a
// form's fields side by side.
TEST(PageLayout, EnglishPageKeepsItsPrintAndReadsATableRowByRow) {
  tesseract::TessBaseAPI api;
  if (api.Init(VQ_TESSDATA_DIR, "eng") != 0) GTEST_SKIP() << "no English data in this build tree";
  vqscene::CjkTextRenderer renderer(vqscene::SongFont());
  cv::Mat page(900, 1400, CV_8U, cv::Scalar(255));
  renderer.DrawProportional(page, U"Hillside Mill Holds Its Fall Lists", {60, 140}, 96);
  // Two columns of running text under a rule, their lines side by side, stay columns.
  cv::line(page, {60, 200}, {1340, 200}, 0, 3);
  for (int line = 0; line < 6; ++line) {
    renderer.DrawProportional(page, U"the village council will meet", {60, 260 + 50 * line}, 30);
    renderer.DrawProportional(page, U"in the hall on monday night", {760, 260 + 50 * line}, 30);
  }
  std::string read, plain;
  size_t at = 0;
  ASSERT_TRUE(ReadByLayout(api, page, nullptr, &read));
  api.SetPageSegMode(tesseract::PSM_AUTO);
  api.SetImage(page.data, page.cols, page.rows, 1, static_cast<int>(page.step));
  api.SetSourceResolution(300);
  plain = std::unique_ptr<char[]>(api.GetUTF8Text()).get();
  EXPECT_EQ(plain, read);
  EXPECT_NE(std::string::npos, read.find("Hillside Mill")) << read;
  // Photos across both columns part them into blocks: still column by column.
  cv::Mat photos(1300, 1400, CV_8U, cv::Scalar(255));
  const char32_t* const words[] = {U"apple", U"pear", U"plum", U"fig"};
  for (int column = 0; column < 2; ++column) {
    photos(cv::Rect(60 + 700 * column, 520, 580, 260)).setTo(cv::Scalar::all(90));
    for (int line = 0; line < 12; ++line)
      renderer.DrawProportional(photos, std::u32string(words[2 * column + line / 6]) + U" is ripe in the village today",
                                {60 + 700 * column, 160 + 50 * line + (line < 6 ? 0 : 380)}, 30);
  }
  // Read so too region by region, where a ruled table under them is read row by row.
  cv::Mat ruled(1500, 1400, CV_8U, cv::Scalar(255));
  photos.copyTo(ruled.rowRange(0, 1300));
  for (int row = 0; row <= 2; ++row) cv::line(ruled, {60, 1200 + 120 * row}, {1340, 1200 + 120 * row}, 0, 3);
  for (int x = 60; x <= 1340; x += 640) cv::line(ruled, {x, 1200}, {x, 1440}, 0, 3);
  for (const cv::Mat& image : {photos, ruled}) {
    ASSERT_TRUE(ReadByLayout(api, image, nullptr, &read));
    at = 0;
    for (const char* word : {"apple", "pear", "plum", "fig"}) {
      at = read.find(word, at);
      ASSERT_NE(std::string::npos, at) << word << " in " << read;
    }
  }

  // Sharp on white, and photographed: grey paper, rules with a faint
  // fringe that is no stroke.
  cv::Mat table(700, 1400, CV_8U, cv::Scalar(255)), soft(420, 840, CV_8U, cv::Scalar(235));
  const char32_t* const cells[3][3] = {{U"apple", U"12", U"oak"}, {U"pear", U"34", U"elm"}, {U"plum", U"56", U"ash"}};
  for (int row = 0; row <= 3; ++row) cv::line(table, {100, 150 + 120 * row}, {1300, 150 + 120 * row}, 0, 3);
  for (int x = 100; x <= 1300; x += 400) cv::line(table, {x, 150}, {x, 510}, 0, 3);
  for (int pass = 0; pass < 2; ++pass) {
    const int thick = pass ? 4 : 8, shade = pass ? 35 : 150;
    for (int row = 0; row <= 3; ++row) cv::line(soft, {60, 90 + 72 * row}, {780, 90 + 72 * row}, shade, thick);
    for (int x = 60; x <= 780; x += 240) cv::line(soft, {x, 90}, {x, 306}, shade, thick);
  }
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      renderer.DrawProportional(table, cells[row][column], {140 + 400 * column, 225 + 120 * row}, 40);
      renderer.DrawProportional(soft, cells[row][column], {72 + 240 * column, 135 + 72 * row}, 24);
    }
  for (const cv::Mat& image : {table, soft}) {
    ASSERT_TRUE(ReadByLayout(api, image, nullptr, &read));
    at = 0;
    for (const char* word : {"apple", "12", "oak", "pear", "34", "elm", "plum", "56", "ash"}) {
      at = read.find(word, at);
      ASSERT_NE(std::string::npos, at) << word << " in " << read;
    }
    EXPECT_EQ(std::string::npos, read.find_first_of("|[]_()")) << read;
  }

  // Small clear print is read enlarged, and only so.
  cv::Mat small(220, 640, CV_8U, cv::Scalar(255));
  for (int line = 0; line < 6; ++line)
    renderer.DrawProportional(small, U"the village council will meet in the hall on monday", {20, 30 + 30 * line}, 16);
  ASSERT_TRUE(ReadByLayout(api, small, nullptr, &read));
  Pix* last = api.GetThresholdedImage();
  EXPECT_GT(pixGetWidth(last), small.cols);
  pixDestroy(&last);
  // Blurred small monospace print, as a 720p camera takes it, enlarged has
  // its "m" read as "s"; the engine is a little surer of it at its own
  // size, where it is read at least as well as Tesseract reads it alone.
  const vqscene::CjkFont mono{"Liberation Mono", "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf", 0};
  ASSERT_TRUE(vqscene::FontInstalled(mono));
  vqscene::CjkTextRenderer monoRenderer(mono);
  const char* const mLines[] = {"the summer market meeting may move to monday morning",
                                "members of the farm committee came from the harbour",
                                "a small number of women made warm jam in the mill",
                                "we remember them in the museum by the main stream"};
  const auto letters = [](const std::string& text) {
    std::u32string kept;
    for (const char c : text)
      if (!std::isspace(static_cast<unsigned char>(c))) kept += static_cast<char32_t>(static_cast<unsigned char>(c));
    return kept;
  };
  // Grey print (float) as a camera takes it: blurred, grainy, compressed.
  const auto photographed = [](cv::Mat print, uint64_t seed, int quality) {
    cv::Mat grain(print.size(), CV_32F), image;
    cv::GaussianBlur(print, print, cv::Size(), 1.0);
    cv::RNG(seed).fill(grain, cv::RNG::NORMAL, 0.0, 3.0);
    cv::Mat(print + grain).convertTo(image, CV_8U);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", image, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality});
    return cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE);
  };
  const auto readNoWorseThanTesseract = [&](const cv::Mat& image, const std::u32string& truth) {
    ASSERT_TRUE(ReadByLayout(api, image, nullptr, &read));
    api.SetImage(image.data, image.cols, image.rows, 1, static_cast<int>(image.step));
    plain = std::unique_ptr<char[]>(api.GetUTF8Text()).get();
    EXPECT_LE(vqscene::EditDistance(truth, letters(read)), vqscene::EditDistance(truth, letters(plain))) << read;
  };
  cv::Mat fine(304, 1120, CV_8U, cv::Scalar(255)), blurred;
  std::u32string truth;
  for (int line = 0; line < 4; ++line) {
    monoRenderer.DrawProportional(fine, Codes(mLines[line]), {40, 60 + 44 * line}, 22);
    truth += letters(mLines[line]);
  }
  cv::resize(fine, blurred, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
  blurred.convertTo(blurred, CV_32F, 170.0 / 255.0, 40.0);
  readNoWorseThanTesseract(photographed(blurred, 2, 75), truth);
  // Small print half in a shadow: enlarged, the layout leaves lines under
  // its edge unread, sure of the rest; the page is read at its own size
  // too, and so at least as well as by Tesseract alone.
  const char* const pool[] = {"river", "garden", "planned", "market", "winter", "station", "yellow", "museum"};
  cv::Mat sheet(1200, 840, CV_8U, cv::Scalar(255)), shaded;
  cv::RNG pick(7);
  truth.clear();
  for (int line = 0; line < 16; ++line) {
    std::string words;
    for (int word = 0; word < 5; ++word) words += std::string(word ? " " : "") + pool[pick.uniform(0, 8)];
    monoRenderer.DrawProportional(sheet, Codes(words.c_str()), {36, 80 + 48 * line + 30 * (line / 4)}, 32);
    truth += letters(words);
  }
  cv::resize(sheet, shaded, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
  shaded.convertTo(shaded, CV_32F, 190.0 / 255.0, 30.0);
  for (int row = 300; row < shaded.rows; ++row) {
    cv::Mat under = shaded.row(row).colRange(0, std::min(shaded.cols, 2 * (row - 300)));
    under *= 0.6;
  }
  readNoWorseThanTesseract(photographed(shaded, 3, 80), truth);
  // A form's fields side by side, filled in over underlines, are read row by row.
  cv::Mat form(1300, 1400, CV_8U, cv::Scalar(255));
  const char32_t* const fields[6][2] = {{U"Name: Pearl", U"Date: 2016"}, {U"Phone: 4471", nullptr},
                                        {U"Amount: 93", U"Number: 58"}, {U"Signed: Oak", U"Company: Elm"},
                                        {U"Address: Ash", nullptr},      {U"Purpose: 17", U"Department: 40"}};
  for (int row = 0; row < 6; ++row)
    for (int field = 0; field < 2 && fields[row][field]; ++field) {
      const int x = 100 + 620 * field, y = 200 + 160 * row;
      renderer.DrawProportional(form, fields[row][field], {x, y}, 40);
      cv::line(form, {x + 160, y + 10}, {x + (fields[row][1] ? 560 : 1180), y + 10}, 0, 2);
    }
  ASSERT_TRUE(ReadByLayout(api, form, nullptr, &read));
  at = 0;
  for (const char* word : {"Pearl", "2016", "4471", "93", "58", "Oak", "Elm", "Ash", "17", "40"}) {
    at = read.find(word, at);
    ASSERT_NE(std::string::npos, at) << word << " in " << read;
  }
  api.End();
}
