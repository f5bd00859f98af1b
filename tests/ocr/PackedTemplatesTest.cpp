// Templates compared in blocks give, on real glyphs of printed lines, the
// very distances of the one-template-at-a-time comparison, and, through the
// labels' means, its near candidates. Screening in whole numbers bounds
// every exact distance and keeps what the exact search finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/CandidateSet.h"
#include "ocr/OCRMultiTpl.h"
#include "ocr/PackedTemplates.h"
#include "tests/ocr/PrintedText.h"

using namespace ocrtest;

namespace {

constexpr int kCount = 10;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const char kText[] = "文字识别结果正确显示方向";
constexpr int kChars = 12;
// In the Hei face: characters whose label's templates (at size and enlarged
// small print) average far from the sharp glyph.
const char kHeiText[] = "阀嚣避";
constexpr int kHeiChars = 3;

// Glyphs as the page reader hands them over (ink bright), one per pitch of
// a printed line: sharp, soft as under a camera, and small; then the sharp
// Hei line.
std::vector<cv::Mat> LineGlyphs() {
  const cv::Mat sharp = PrintedLines({kChars * kPitch + 40, 100}, {kText}, {20, 30});
  const cv::Mat hei = PrintedLines({kChars * kPitch + 40, 100}, {kHeiText}, {20, 30}, vqscene::HeiFont());
  cv::Mat soft, small;
  cv::GaussianBlur(sharp, soft, cv::Size(), 1.2);
  cv::resize(soft, small, cv::Size(), 0.6, 0.6, cv::INTER_AREA);
  std::vector<cv::Mat> glyphs;
  const std::pair<cv::Mat, int> lines[] = {{sharp, kChars}, {soft, kChars}, {small, kChars}, {hei, kHeiChars}};
  for (const auto& [line, chars] : lines) {
    const double scale = static_cast<double>(line.cols) / sharp.cols;
    for (int i = 0; i < chars; ++i) {
      const int x0 = static_cast<int>((20 + i * kPitch) * scale);
      const int x1 = static_cast<int>((20 + (i + 1) * kPitch) * scale);
      cv::Mat glyph;
      cv::subtract(cv::Scalar::all(255), line(cv::Rect(x0, 0, x1 - x0, line.rows)), glyph);
      glyphs.push_back(glyph.clone());
    }
  }
  return glyphs;
}

// Line glyphs, then noise: bright dots scattered at random over odd sizes.
std::vector<cv::Mat> LineAndNoiseGlyphs() {
  std::vector<cv::Mat> glyphs = LineGlyphs();
  cv::RNG rng(7);
  for (int i = 0; i < 12; ++i) {
    cv::Mat noise(rng.uniform(8, 70), rng.uniform(8, 70), CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::threshold(noise, noise, rng.uniform(120, 250), 255, cv::THRESH_TOZERO);
    glyphs.push_back(noise);
  }
  return glyphs;
}

std::vector<PackedTemplates::Kernel> Kernels() {
  std::vector<PackedTemplates::Kernel> kernels = {PackedTemplates::Kernel::kPortable};
  if (PackedTemplates::WideKernelAvailable()) kernels.push_back(PackedTemplates::Kernel::kWide);
  if (PackedTemplates::WidestKernelAvailable()) kernels.push_back(PackedTemplates::Kernel::kWidest);
  return kernels;
}

// The `count` nearest of all vectors by exact distance, the earlier of equal
// ones first, in ascending order of their indices.
std::vector<size_t> NearestOfAll(const PackedTemplates& packed, const double* x, size_t count) {
  std::vector<std::pair<double, size_t>> all;
  for (size_t t = 0; t < packed.Count(); ++t) all.emplace_back(packed.CosineDistance(x, t), t);
  std::sort(all.begin(), all.end());
  std::vector<size_t> nearest;
  for (size_t i = 0; i < count && i < all.size(); ++i) nearest.push_back(all[i].second);
  std::sort(nearest.begin(), nearest.end());
  return nearest;
}

std::vector<size_t> Sorted(std::vector<size_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class ProductTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VQ_RECOGNITION_MODEL).empty()) GTEST_SKIP() << "this build tree makes no recognition model";
    ASSERT_TRUE(engine_.Load(VQ_RECOGNITION_MODEL));
    ASSERT_FALSE(engine_.Sets().empty());
  }
  COCRMultiTpl engine_;
};

}  // namespace

TEST_F(ProductTemplates, BlocksGiveEveryDistanceToTheBit) {
  const std::vector<cv::Mat> glyphs = LineGlyphs();
  for (const TemplateSet& set : engine_.Sets()) {
    ASSERT_TRUE(set.chain.cosine);
    ASSERT_EQ(set.templates.size(), set.packed.Count());
    const size_t count = set.packed.Count();
    std::vector<PackedTemplates::Kernel> kernels = {PackedTemplates::Kernel::kPortable};
    if (PackedTemplates::WideKernelAvailable()) kernels.push_back(PackedTemplates::Kernel::kWide);
    for (size_t g = 0; g < glyphs.size(); ++g) {
      const cv::Mat& glyph = glyphs[g];
      OCRMatrixPtr features(set.chain.Compute(glyph.data, glyph.cols, glyph.rows, false));
      ASSERT_TRUE(features);
      ASSERT_EQ(set.packed.Length(), OCRElementCount(features.get()));
      std::vector<double> plain(count);
      for (size_t t = 0; t < count; ++t)
        ASSERT_EQ(0, set.chain.distance->Distance(set.templates[t].get(), features.get(), &plain[t]));
      for (PackedTemplates::Kernel kernel : kernels) {
        // The whole set at once, and from a later block on with a short end.
        std::vector<double> packed(count, -1.0);
        set.packed.CosineDistances(MatrixData<double>(features.get()), 0, count, packed.data(), kInfinity, kernel);
        const size_t first = PackedTemplates::kLanes * 3, n = count - first - 5;
        std::vector<double> part(n + 1, -1.0);
        set.packed.CosineDistances(MatrixData<double>(features.get()), first, n, part.data(), kInfinity, kernel);
        for (size_t t = 0; t < count; ++t) ASSERT_EQ(plain[t], packed[t]) << "glyph " << g << " template " << t;
        for (size_t t = 0; t < n; ++t) ASSERT_EQ(plain[first + t], part[t]) << "glyph " << g << " template " << t;
        EXPECT_EQ(-1.0, part[n]) << "written past the end";
        // Only the lanes asked for, the others unfinished.
        const unsigned lanes = 0xA5;
        std::vector<double> some(count, -1.0);
        set.packed.CosineDistances(set.packed.Prepare(MatrixData<double>(features.get())), 0, count, some.data(),
                                   kInfinity, kernel, lanes);
        for (size_t t = 0; t < count; ++t)
          ASSERT_EQ(lanes >> (t % PackedTemplates::kLanes) & 1 ? plain[t] : kInfinity, some[t]) << "template " << t;

        // Given the tenth best distance as a limit, a template is either
        // finished to the bit or provably beyond the limit; most are not
        // finished.
        std::vector<double> sorted = plain;
        std::nth_element(sorted.begin(), sorted.begin() + kCount - 1, sorted.end());
        const double limit = sorted[kCount - 1];
        std::vector<double> bounded(count, -1.0);
        set.packed.CosineDistances(MatrixData<double>(features.get()), 0, count, bounded.data(), limit, kernel);
        size_t unfinished = 0;
        for (size_t t = 0; t < count; ++t) {
          if (bounded[t] == kInfinity) {
            ++unfinished;
            ASSERT_GT(plain[t], limit) << "glyph " << g << " template " << t;
          } else {
            ASSERT_EQ(plain[t], bounded[t]) << "glyph " << g << " template " << t;
          }
        }
        EXPECT_GT(unfinished, count / 4) << "glyph " << g;
      }
    }
  }
}

// Candidates this much further than the best, or no closer than the
// reject distance, need not be found: besides the best, no reading that far
// is ever taken. Of the nearer ones, the labels' means let few slip.
constexpr double kNear = 0.15;
constexpr double kRejected = 0.32;
constexpr double kNearFound = 0.9;

TEST_F(ProductTemplates, NearCandidatesAreThoseOfThePlainComparison) {
  const std::vector<cv::Mat> glyphs = LineGlyphs();
  const std::string printed = Gbk(kText);
  int near = 0, found = 0;
  for (size_t g = 0; g < glyphs.size(); ++g) {
    const cv::Mat& glyph = glyphs[g];
    std::string expectedLabels;
    for (const TemplateSet& set : engine_.Sets()) {
      OCRMatrixPtr features(set.chain.Compute(glyph.data, glyph.cols, glyph.rows, false));
      ASSERT_TRUE(features);
      CandidateSet<size_t> best(kCount);
      std::vector<double> plain(set.templates.size());
      for (size_t t = 0; t < set.templates.size(); ++t) {
        ASSERT_EQ(0, set.chain.distance->Distance(set.templates[t].get(), features.get(), &plain[t]));
        best.Offer(plain[t], t);
      }
      char labels[2 * kCount + 1] = {};
      double distances[kCount] = {};
      ASSERT_TRUE(engine_.MatchTemplateSet(glyph.data, glyph.cols, glyph.rows, labels, kCount, distances, set));
      ASSERT_EQ(static_cast<size_t>(kCount), best.Items().size());
      ASSERT_FALSE(set.members.empty()) << "the product model compares the labels' means first";
      auto returned = [&](const std::string& label, double distance) {
        for (int i = 0; i < kCount; ++i)
          if (std::string(labels + 2 * i, 2) == label && distances[i] == distance) return true;
        return false;
      };
      // Every candidate given is a template's own distance, to the bit.
      for (int i = 0; i < kCount; ++i) {
        bool exact = false;
        for (size_t t = 0; t < set.templates.size() && !exact; ++t)
          exact = set.labels[t] == std::string(labels + 2 * i, 2) && plain[t] == distances[i];
        EXPECT_TRUE(exact) << "glyph " << g << " candidate " << i;
      }
      // The best is found; of the near ones, most.
      const double first = best.Items().begin()->first;
      EXPECT_EQ(set.labels[best.Items().begin()->second], std::string(labels, 2)) << "glyph " << g;
      EXPECT_EQ(first, distances[0]) << "glyph " << g;
      for (const auto& [distance, t] : best.Items())
        if (distance > first && distance <= first + kNear && distance < kRejected) {
          ++near;
          found += returned(set.labels[t], distance);
        }
    if (expectedLabels.empty()) expectedLabels = set.labels[best.Items().begin()->second];
    }
    // The whole engine agrees on the best one.
    char labels[2 * kCount + 1] = {};
    double distances[kCount] = {};
    ASSERT_TRUE(engine_.Recognize(glyph.data, glyph.cols, glyph.rows, labels, kCount, distances));
    if (engine_.Sets().size() == 1) {
      EXPECT_EQ(expectedLabels, std::string(labels, 2));
    }
    // The sharp line is read as printed: these are glyphs, not fragments.
    if (g < kChars) {
      EXPECT_EQ(printed.substr(2 * g, 2), std::string(labels, 2)) << "glyph " << g;
    }
    if (g >= 3 * kChars) {
      EXPECT_EQ(Gbk(kHeiText).substr(2 * (g - 3 * kChars), 2), std::string(labels, 2)) << "glyph " << g;
    }
  }
  EXPECT_GE(found, kNearFound * near) << found << " of " << near << " near candidates found";
}

TEST_F(ProductTemplates, WholeNumbersBoundEveryExactDistance) {
  for (const TemplateSet& set : engine_.Sets())
    for (const cv::Mat& glyph : LineAndNoiseGlyphs()) {
      OCRMatrixPtr features(set.chain.Compute(glyph.data, glyph.cols, glyph.rows, false));
      ASSERT_TRUE(features);
      const double* x = MatrixData<double>(features.get());
      for (const PackedTemplates* packed : {&set.packed, &set.means}) {
        const size_t count = packed->Count();
        const PackedTemplates::Query query = packed->Prepare(x);
        for (PackedTemplates::Kernel kernel : Kernels()) {
          std::vector<float> lower(count), upper(count);
          ASSERT_TRUE(packed->DistanceBounds(query, 0, count, lower.data(), upper.data(), kernel));
          for (size_t t = 0; t < count; ++t) {
            const double d = packed->CosineDistance(x, t);
            ASSERT_LE(lower[t], d) << "template " << t;
            ASSERT_GE(upper[t], d) << "template " << t;
          }
          // Narrow enough to turn most templates away: few may come as
          // near as the nearest one's upper bound.
          const float nearest = *std::min_element(upper.begin(), upper.end());
          const auto near = std::count_if(lower.begin(), lower.end(), [&](float bound) { return bound <= nearest; });
          EXPECT_LE(static_cast<size_t>(near), count / 100);
          // The lower bounds of some templates alone are the same.
          std::vector<size_t> some;
          for (size_t t = 3; t < count; t += 7) some.push_back(t);
          std::vector<float> someLower(some.size());
          ASSERT_TRUE(packed->LowerBounds(query, some, someLower.data(), kernel));
          for (size_t i = 0; i < some.size(); ++i) ASSERT_EQ(lower[some[i]], someLower[i]);
        }
      }
    }
}

TEST_F(ProductTemplates, ScreeningKeepsWhatTheExactSearchFinds) {
  for (const TemplateSet& set : engine_.Sets()) {
    ASSERT_FALSE(set.members.empty());
    for (const cv::Mat& glyph : LineAndNoiseGlyphs()) {
      OCRMatrixPtr features(set.chain.Compute(glyph.data, glyph.cols, glyph.rows, false));
      ASSERT_TRUE(features);
      const double* x = MatrixData<double>(features.get());
      // The nearest means of the exact distances of all of them, and the
      // candidates among their templates, each template compared alone.
      const std::vector<size_t> means = NearestOfAll(set.means, x, COCRMultiTpl::kNearestMeans);
      for (PackedTemplates::Kernel kernel : Kernels())
        ASSERT_EQ(means, Sorted(set.means.Nearest(x, COCRMultiTpl::kNearestMeans, kernel)));
      std::vector<size_t> compared;
      for (size_t mean : means) compared.insert(compared.end(), set.members[mean].begin(), set.members[mean].end());
      std::sort(compared.begin(), compared.end());
      CandidateSet<size_t> best(kCount);
      for (size_t t : compared) {
        double d = 0.0;
        ASSERT_EQ(0, set.chain.distance->Distance(set.templates[t].get(), features.get(), &d));
        best.Offer(d, t);
      }
      char labels[2 * kCount + 1] = {};
      double distances[kCount] = {};
      ASSERT_TRUE(engine_.MatchTemplateSet(glyph.data, glyph.cols, glyph.rows, labels, kCount, distances, set));
      int i = 0;
      for (const auto& [distance, t] : best.Items()) {
        EXPECT_EQ(set.labels[t], std::string(labels + 2 * i, 2)) << "candidate " << i;
        EXPECT_EQ(distance, distances[i]) << "candidate " << i;
        ++i;
      }
    }
  }
}

// Vectors that cannot be screened in whole numbers (a value out of range)
// are still searched exactly; those that can, the same.
class WholeNumberRange : public ::testing::TestWithParam<double> {};

TEST_P(WholeNumberRange, NearestAreThoseOfTheExactSearch) {
  constexpr size_t kLength = 37, kVectors = 203;
  std::mt19937 rng(11);
  std::normal_distribution<double> normal;
  std::vector<std::vector<double>> vectors(kVectors, std::vector<double>(kLength));
  for (auto& v : vectors)
    for (double& value : v) value = normal(rng);
  vectors[90][5] = GetParam();
  std::vector<const double*> pointers;
  for (const auto& v : vectors) pointers.push_back(v.data());
  PackedTemplates packed;
  packed.Assign(pointers, kLength);
  const bool screened = GetParam() < 1e6;
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<double> x(kLength);
    for (double& value : x) value = normal(rng);
    // Now and then one of the vectors itself, which ties with no other.
    if (trial % 5 == 0) x = vectors[static_cast<size_t>(trial) * 7];
    std::vector<float> lower(kVectors), upper(kVectors);
    EXPECT_EQ(screened, packed.DistanceBounds(packed.Prepare(x.data()), 0, kVectors, lower.data(), upper.data()));
    for (size_t count : {size_t{1}, size_t{10}, kVectors + 1})
      for (PackedTemplates::Kernel kernel : Kernels())
        ASSERT_EQ(NearestOfAll(packed, x.data(), count), Sorted(packed.Nearest(x.data(), count, kernel)))
            << "trial " << trial << ", " << count << " nearest";
  }
}

INSTANTIATE_TEST_SUITE_P(InAndOutOfRange, WholeNumberRange, ::testing::Values(2.5, 1e13));
