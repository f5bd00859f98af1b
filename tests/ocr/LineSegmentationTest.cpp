// Text-line segmentation: runs of ink columns, the candidate cells made of
// them, the reject boundary, and the glyph bytes the engine receives.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ocr/DocOCR.h"
#include "ocr/FeatureChain.h"
#include "ocr/SeparatorRows.h"
#include "ocr/TextLineSegmentation.h"
#include "tests/ocr/ModelWriter.h"

using namespace ocrtest;

namespace {

struct Rect4 {
  int left, top, height, width;
  bool operator==(const Rect4&) const = default;
};

std::vector<Rect4> Rectangles(const std::vector<OCRCandidate>& candidates) {
  std::vector<Rect4> rects;
  for (const OCRCandidate& c : candidates) rects.push_back({c.left, c.top, c.height, c.width});
  return rects;
}

std::vector<int> Profile(std::vector<int> profile, int maxWidth) {
  std::vector<int> covered(profile.size(), 0);
  for (const ColumnRun& run : SplitRuns(profile, maxWidth))
    for (int c = run.first; c <= run.last; ++c) covered[c] = 1;
  return covered;
}

// A model (LN, GRA, L2) whose templates are the features of the glyphs
// given, each with its label; empty when a glyph has none.
std::string OwnModel(const std::vector<std::pair<cv::Mat, std::string>>& templates, const std::string& name) {
  FeatureChain chain;
  chain.normalizer = CreateImageNormalizer("LN");
  chain.extractor = CreateFeatureExtractor("GRA");
  if (!chain.SetDistance("L2")) return "";
  ModelWriter model;
  model.Text("NEW").Text("LN").Text("GRA").Text("L2");
  for (const auto& [glyph, label] : templates) {
    OCRMatrixPtr features(chain.Compute(glyph.data, glyph.cols, glyph.rows, false));
    if (!features) return "";
    const double* v = MatrixData<double>(features.get());
    model.Text(label).Doubles(1, 512, std::vector<double>(v, v + 512));
  }
  return model.Save(name);
}

}  // namespace

TEST(LineSegmentation, RunsWiderThanAGlyphAreCutAtTheirWeakestColumn) {
  // A run exactly maxW wide is cut at its leftmost smallest count.
  EXPECT_EQ((std::vector<int>{0, 1, 1, 0, 1, 1, 1, 0}), Profile({0, 3, 2, 1, 1, 2, 3, 0}, 6));
  EXPECT_EQ((std::vector<int>{0, 1, 1, 1, 1, 1, 1, 0}), Profile({0, 3, 2, 1, 1, 2, 3, 0}, 7));
  // Cut pass after pass until every run is narrower.
  EXPECT_EQ((std::vector<int>{1, 0, 1, 0, 0, 1}), Profile({5, 1, 4, 2, 3, 9}, 2));
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), Profile({1, 2, 3, 4}, 1));

  // A one-pixel-wide stroke adds nothing to the column profile.
  cv::Mat block = cv::Mat::zeros(20, 10, CV_8U);
  block.col(4).setTo(255);
  EXPECT_EQ(std::vector<int>(10, 0), ColumnProfile(block));
  block.col(5).setTo(255);
  EXPECT_EQ(20, ColumnProfile(block)[4]);
}

class ScalarLine : public ::testing::Test {
 protected:
  void Load(const ModelWriter& model) { ASSERT_TRUE(ocr_.Initialize(model.Save("line.tpl").c_str())); }
  std::vector<OCRCandidate> Segment(const cv::Mat& block) {
    std::vector<OCRCandidate> candidates;
    ocr_.SegmentLine(block, &candidates, block);
    return candidates;
  }
  CDocOCR ocr_;
};

TEST_F(ScalarLine, TwoGlyphsGiveFirstBothAndSecondCells) {
  Load(ScalarTemplateModel("Cos", 1.0, {{kShang, 0.95}}));
  cv::Mat block = cv::Mat::zeros(40, 60, CV_8U);
  block(cv::Rect(5, 5, 15, 30)).setTo(200);    // columns 5..19, rows 5..34
  block(cv::Rect(21, 10, 15, 21)).setTo(200);  // columns 21..35, rows 10..30
  int height = 0;
  ASSERT_TRUE(EstimateGlyphHeight(block, &height));
  EXPECT_EQ(30, height);  // maxW 36: the pair (30 columns) is a cell too
  const std::vector<OCRCandidate> candidates = Segment(block);
  // A run ends one column before its glyph's last: that column has no right neighbour.
  EXPECT_EQ((std::vector<Rect4>{{5, 5, 30, 14}, {5, 5, 30, 30}, {21, 10, 21, 14}}), Rectangles(candidates));
  for (const OCRCandidate& c : candidates) {
    ASSERT_EQ(1, c.alternatives.Count());
    EXPECT_STREQ(kShang.c_str(), c.alternatives.At(0)->text.c_str());
    EXPECT_NEAR(0.95, c.alternatives.At(0)->score, 1e-12);
    EXPECT_NEAR(0.05, c.bestDistance, 1e-12);
  }
  std::string text;
  LineSureness sureness;
  ASSERT_TRUE(ocr_.RecognizeTextLine(block, &text, block, 0, 1.0, &sureness));
  EXPECT_EQ(kShang + kShang, text) << "two cells of 0.95 beat one of 0.95 only on a tie: the first complete path";
  EXPECT_NEAR(0.05, sureness.distance, 1e-9) << "the path's mean distance";
  EXPECT_EQ(2, sureness.cells);

  // Farther apart than 1.2 glyph heights: no joint cell.
  cv::Mat apart = cv::Mat::zeros(40, 80, CV_8U);
  apart(cv::Rect(5, 5, 15, 30)).setTo(200);
  apart(cv::Rect(40, 5, 15, 30)).setTo(200);
  EXPECT_EQ(2u, Segment(apart).size());
}

TEST_F(ScalarLine, FlatOutlinesGiveNoCandidate) {
  Load(ScalarTemplateModel("Cos", 1.0, {{kShang, 0.95}}));
  cv::Mat block = cv::Mat::zeros(20, 60, CV_8U);
  block(cv::Rect(5, 5, 40, 1)).setTo(255);
  block(cv::Rect(5, 12, 40, 1)).setTo(255);
  EXPECT_TRUE(Segment(block).empty());
  std::string text = "old";
  EXPECT_FALSE(ocr_.RecognizeTextLine(block, &text, block));
  EXPECT_EQ("old", text);
}

// A line read no closer than near the reject distance, or made of specks
// alone, is noise: it reads as nothing.
TEST_F(ScalarLine, DoubtfulLinesAndLinesOfSpecksReadAsNothing) {
  for (double constant : {0.2, 0.31}) {
    Load(ScalarMQDFModel("Cos", 1.0, {{kXia, 1.0, 0.0, 1.0, constant}}));
    cv::Mat block = cv::Mat::zeros(40, 40, CV_8U);
    block(cv::Rect(5, 5, 20, 30)).setTo(255);
    std::string text;
    ASSERT_TRUE(ocr_.RecognizeTextLine(block, &text, block, 30));
    EXPECT_EQ(constant < 0.3 ? kXia : "", text) << constant;
  }
  cv::Mat specks = cv::Mat::zeros(40, 120, CV_8U);
  for (int x = 5; x < 110; x += 13) specks(cv::Rect(x, 5 + x % 20, 4 + x % 3, 6)).setTo(255);
  std::string text = "old";
  ASSERT_TRUE(ocr_.RecognizeTextLine(specks, &text, specks, 30));
  EXPECT_EQ("", text);
}

TEST_F(ScalarLine, DistanceOf032IsRejectedAsASpace) {
  // MQDF with mean 1 on the scalar feature 1: the distance is the constant.
  for (double constant : {0.32, 0.3199}) {
    Load(ScalarMQDFModel("Cos", 1.0, {{kXia, 1.0, 0.0, 1.0, constant}}));
    cv::Mat block = cv::Mat::zeros(40, 40, CV_8U);
    block(cv::Rect(5, 5, 20, 30)).setTo(255);
    const std::vector<OCRCandidate> candidates = Segment(block);
    ASSERT_EQ(1u, candidates.size());
    const OCRAlternative& reading = *candidates[0].alternatives.At(0);
    if (constant == 0.32) {
      EXPECT_STREQ(" ", reading.text.c_str());
      EXPECT_DOUBLE_EQ(0.68, reading.score);
      EXPECT_DOUBLE_EQ(0.32, candidates[0].bestDistance);
      std::string text;
      ASSERT_TRUE(ocr_.RecognizeTextLine(block, &text, block));
      EXPECT_EQ("", text);
    } else {
      EXPECT_STREQ(kXia.c_str(), reading.text.c_str());
      EXPECT_DOUBLE_EQ(constant, candidates[0].bestDistance);
    }
  }
}

TEST(GlyphRecognition, GlyphCutFromALargerImageReachesTheEngineWithoutPadding) {
  // A model whose one template is the glyph's own features: the glyph reads
  // at distance 0 only when its rows arrive unpadded.
  cv::Mat page = cv::Mat::zeros(80, 90, CV_8U);
  page(cv::Rect(20, 15, 30, 6)).setTo(180);
  page(cv::Rect(32, 15, 6, 40)).setTo(220);
  page(cv::Rect(20, 45, 25, 5)).setTo(255);
  const cv::Mat glyph = page(cv::Rect(15, 10, 41, 47));
  ASSERT_FALSE(glyph.isContinuous());
  CDocOCR ocr;
  ASSERT_TRUE(ocr.Initialize(OwnModel({{glyph.clone(), kDa}}, "own.tpl").c_str()));
  std::string labels;
  std::vector<double> distances = {7.0};
  ASSERT_TRUE(ocr.RecognizeGlyph(1, glyph, &labels, &distances));
  EXPECT_EQ(kDa, labels);
  ASSERT_EQ(2u, distances.size()) << "distances are appended";
  EXPECT_EQ(0.0, distances[1]);
  EXPECT_FALSE(ocr.RecognizeGlyph(1, cv::Mat::zeros(10, 10, CV_8U), &labels, &distances)) << "no ink";
  EXPECT_EQ(2u, distances.size());
}

TEST(GlyphRecognition, ReadingsKeptForAPageDependOnTheCountAndTheGlyphsShape) {
  // Two templates: the glyph's own features (kDa) and a bar's (kXia).
  cv::Mat glyph = cv::Mat::zeros(30, 20, CV_8U), bar = cv::Mat::zeros(30, 20, CV_8U);
  glyph(cv::Rect(2, 3, 14, 5)).setTo(255);
  glyph(cv::Rect(8, 3, 5, 25)).setTo(200);
  bar(cv::Rect(8, 2, 4, 26)).setTo(255);
  CDocOCR ocr;
  ASSERT_TRUE(ocr.Initialize(OwnModel({{glyph, kDa}, {bar, kXia}}, "two.tpl").c_str()));
  std::string labels;
  std::vector<double> distances;
  ASSERT_TRUE(ocr.RecognizeGlyph(1, glyph, &labels, &distances));
  EXPECT_EQ(kDa, labels);
  ASSERT_TRUE(ocr.RecognizeGlyph(2, glyph, &labels, &distances));
  EXPECT_EQ(kDa + kXia, labels) << "a reading of one label serves no request for two";
  // The same bytes as 20 rows of 30 are another glyph.
  ASSERT_TRUE(ocr.RecognizeGlyph(1, glyph.reshape(1, 20), &labels, &distances));
  ASSERT_EQ(4u, distances.size());
  EXPECT_EQ(0.0, distances[0]);
  EXPECT_GT(distances[3], 0.0);
  ASSERT_TRUE(ocr.RecognizeGlyph(2, glyph, &labels, &distances));
  EXPECT_EQ(std::vector<double>(distances.begin() + 1, distances.begin() + 3),
            std::vector<double>(distances.begin() + 4, distances.end()));
}

// Rows of equal marks at an even pitch, of dots close together and long
// bars are blanked; marks of other shapes, too few of them, or a glyph's own
// strokes are kept.
TEST(LineSegmentation, SeparatorRowsAreBlankedBeforeTheLineIsRead) {
  constexpr int kTextHeight = 30;
  using Draw = std::function<void(cv::Mat&)>;
  auto row = [](int count, const Draw& mark) {
    return [count, mark](cv::Mat& line) {
      for (int i = 0; i < count; ++i) {
        cv::Mat cell = line(cv::Rect(4 + 16 * i, 0, 14, line.rows));
        mark(cell);
      }
    };
  };
  const Draw dash = [](cv::Mat& c) { cv::rectangle(c, cv::Rect(1, 14, 11, 3), 255, cv::FILLED); };
  const Draw equals = [](cv::Mat& c) {
    cv::rectangle(c, cv::Rect(1, 11, 11, 2), 255, cv::FILLED);
    cv::rectangle(c, cv::Rect(1, 17, 11, 2), 255, cv::FILLED);
  };
  const Draw star = [](cv::Mat& c) {
    cv::line(c, {6, 8}, {6, 20}, 255, 2);
    cv::line(c, {1, 11}, {12, 17}, 255, 2);
    cv::line(c, {1, 17}, {12, 11}, 255, 2);
  };
  int turn = 0;
  const Draw lettersApart = [&turn](cv::Mat& c) {  // "o" and "n" in turn
    if (turn++ % 2) {
      cv::circle(c, {6, 16}, 5, 255, 2);
    } else {
      cv::rectangle(c, cv::Rect(1, 11, 2, 11), 255, cv::FILLED);
      cv::rectangle(c, cv::Rect(10, 13, 2, 9), 255, cv::FILLED);
      cv::ellipse(c, {6, 14}, {4, 3}, 0, 180, 360, 255, 2);
    }
  };
  struct Case {
    const char* what;
    Draw draw;
    bool blanked;
  };
  const Case cases[] = {
      {"dashes", row(10, dash), true},
      {"equals signs", row(10, equals), true},
      {"stars", row(8, star), true},
      {"five dashes", row(5, dash), false},
      {"six dots of an ellipsis", row(6, [](cv::Mat& c) { cv::rectangle(c, cv::Rect(4, 14, 3, 3), 255, cv::FILLED); }),
       false},
      {"marks of two shapes", row(10, lettersApart), false},
      {"dots run together here and there", [](cv::Mat& l) {
         for (int i = 0; i < 19; ++i) cv::rectangle(l, cv::Rect(4 + 9 * i, 12, i % 5 == 2 ? 16 : 6, 10), 255, cv::FILLED);
       }, true},
      {"a long bar", [](cv::Mat& l) { cv::rectangle(l, cv::Rect(4, 14, 150, 3), 255, cv::FILLED); }, true},
      {"a bar turned a little", [](cv::Mat& l) { cv::line(l, {4, 8}, {180, 20}, 255, 3); }, true},
      {"a glyph's long stroke with stems", [](cv::Mat& l) {
         cv::rectangle(l, cv::Rect(4, 14, 150, 3), 255, cv::FILLED);
         for (int x = 10; x < 150; x += 12) cv::rectangle(l, cv::Rect(x, 2, 3, 26), 255, cv::FILLED);
       }, false},
  };
  for (const Case& c : cases) {
    cv::Mat line = cv::Mat::zeros(30, 220, CV_8U);
    c.draw(line);
    cv::Rect glyph(190, 2, 26, 26);  // a Chinese glyph after the row
    if (cv::countNonZero(line(glyph)) == 0) cv::rectangle(line, glyph, 255, 3);
    cv::Mat block = line.clone(), grey = line.clone();
    EXPECT_EQ(c.blanked, BlankSeparators(&block, &grey, kTextHeight)) << c.what;
    const int left = cv::countNonZero(block.colRange(0, 186));
    EXPECT_EQ(c.blanked, left == 0) << c.what;
    EXPECT_EQ(cv::countNonZero(block), cv::countNonZero(grey)) << c.what;
    if (c.blanked) {
      EXPECT_GT(cv::countNonZero(block.colRange(186, 220)), 0) << c.what << ": the glyph stays";
    }
  }
}
