#include "ocr/SeparatorRows.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace {

// Marks of a separator row are lower than this share of the print's height.
constexpr double kMarkHeightShare = 0.6;
// A row of marks this many print heights long at least: an ellipsis
// ("……", six dots over two glyphs) is text.
constexpr double kLeastRowLength = 4.0;
// A bar this many print heights long, no thicker than the share, is a rule.
constexpr double kBarLength = 3.0;
constexpr double kBarThickness = 0.3;
// Dots are no higher than this share of the print's height, and those of a
// row lie no further apart than the gap share.
constexpr double kDotHeight = 0.4;
constexpr double kDotGap = 0.5;
// This share of a bar's columns hold no more ink than its thickness.
constexpr double kThinColumns = 0.9;
// Alike: sizes within this share (or two pixels), tops within this share of
// the print's height, pitches within this share of the row's first, and
// shapes overlapping by at least this share of their union.
constexpr double kSizeSpread = 0.3;
constexpr double kTopSpread = 0.2;
constexpr double kPitchSpread = 0.3;
constexpr double kLeastOverlap = 0.6;

// The ink's box in each run of inked columns.
std::vector<cv::Rect> ColumnMarks(const cv::Mat& ink) {
  cv::Mat columns;
  cv::reduce(ink, columns, 0, cv::REDUCE_MAX);
  std::vector<cv::Rect> marks;
  for (int x = 0; x < ink.cols;) {
    if (!columns.at<uint8_t>(0, x)) {
      ++x;
      continue;
    }
    int end = x;
    while (end < ink.cols && columns.at<uint8_t>(0, end)) ++end;
    const cv::Mat run = ink.colRange(x, end);
    const cv::Rect inRun = cv::boundingRect(run);
    marks.emplace_back(x, inRun.y, end - x, inRun.height);
    x = end;
  }
  return marks;
}

// True when nearly every column of the box holds little ink: a bar, bars
// over one another (equals signs run together), or a bar turned a little.
bool Bars(const cv::Mat& ink, const cv::Rect& box, int textHeight) {
  cv::Mat columns;
  cv::reduce(ink(box) != 0, columns, 0, cv::REDUCE_SUM, CV_32S);
  int thin = 0;
  for (int x = 0; x < columns.cols; ++x) thin += columns.at<int>(0, x) / 255 <= kBarThickness * textHeight;
  return thin >= kThinColumns * columns.cols;
}

bool Near(int a, int b, double share) { return std::abs(a - b) <= std::max(2.0, share * std::max(a, b)); }

// The share of two marks' ink that both hold, the second scaled to the first's box.
double Overlap(const cv::Mat& ink, const cv::Rect& a, const cv::Rect& b) {
  cv::Mat first = ink(a) != 0, second;
  cv::resize(ink(b), second, a.size(), 0, 0, cv::INTER_NEAREST);
  second = second != 0;
  const double both = cv::countNonZero(first & second), either = cv::countNonZero(first | second);
  return either > 0 ? both / either : 0.0;
}

// A speck beside a row's marks: no more than half as wide and as high as
// its first.
bool Speck(const cv::Rect& first, const cv::Rect& mark) {
  return 2 * mark.width <= first.width && 2 * mark.height <= first.height;
}

// Alike in size and shape to the row's first mark, beside the one before it
// (a row turned a little climbs from mark to mark). Dashes and dots are
// too small for their shapes to tell.
bool Alike(const cv::Mat& ink, const cv::Rect& first, const cv::Rect& before, const cv::Rect& other, int textHeight) {
  return Near(first.width, other.width, kSizeSpread) && Near(first.height, other.height, kSizeSpread) &&
         std::abs(before.y - other.y) <= std::max(2.0, kTopSpread * textHeight) &&
         (first.height <= kBarThickness * textHeight || Overlap(ink, first, other) >= kLeastOverlap);
}

}  // namespace

bool BlankSeparators(cv::Mat* blockImage, cv::Mat* greyBlock, int textHeight) {
  if (!blockImage || blockImage->empty() || blockImage->type() != CV_8UC1 || textHeight <= 0) return false;
  const std::vector<cv::Rect> marks = ColumnMarks(*blockImage);
  std::vector<cv::Rect> separators;
  auto low = [&](const cv::Rect& m) { return m.height < kMarkHeightShare * textHeight && m.width <= textHeight; };
  for (size_t i = 0; i < marks.size();) {
    const cv::Rect& box = marks[i];
    if (box.width >= kBarLength * textHeight && Bars(*blockImage, box, textHeight)) {
      separators.push_back(box);
      ++i;
      continue;
    }
    // The row's marks alike to its first at its pitch, specks among them
    // (noise, a dot broken off) passed over.
    std::vector<size_t> row{i};
    size_t j = i + 1;
    if (low(box)) {
      int pitch = 0;
      for (; j < marks.size(); ++j) {
        const cv::Rect& before = marks[row.back()];
        if (Speck(box, marks[j])) continue;
        const int step = marks[j].x - before.x;
        if (!low(marks[j]) || !Alike(*blockImage, box, before, marks[j], textHeight) ||
            (pitch > 0 && !Near(step, pitch, kPitchSpread)))
          break;
        if (pitch == 0) pitch = step;
        row.push_back(j);
      }
    }
    // Dots too small for their shapes to tell, run together here and there:
    // a row of marks no higher than a dot, close together, whatever their
    // widths. No glyph of a line is that low.
    if (row.size() < static_cast<size_t>(kLeastSeparatorMarks) && box.height <= kDotHeight * textHeight) {
      row.assign(1, i);
      for (j = i + 1; j < marks.size(); ++j) {
        const cv::Rect& before = marks[row.back()];
        if (marks[j].height > kDotHeight * textHeight || marks[j].x - before.br().x > kDotGap * textHeight ||
            std::abs(before.y - marks[j].y) > std::max(2.0, kTopSpread * textHeight))
          break;
        row.push_back(j);
      }
    }
    if (row.size() >= static_cast<size_t>(kLeastSeparatorMarks) &&
        marks[row.back()].br().x - box.x >= kLeastRowLength * textHeight) {
      for (size_t k = i; k <= row.back(); ++k) separators.push_back(marks[k]);
      i = row.back() + 1;
    } else {
      ++i;
    }
  }
  if (separators.empty()) return false;
  *blockImage = blockImage->clone();
  const bool grey = greyBlock && greyBlock->size() == blockImage->size();
  if (grey) *greyBlock = greyBlock->clone();
  for (const cv::Rect& r : separators) {
    // The whole columns of a mark: its grey fringe goes with it.
    const cv::Rect columns(r.x, 0, r.width, blockImage->rows);
    (*blockImage)(columns).setTo(cv::Scalar::all(0));
    if (grey) (*greyBlock)(columns).setTo(cv::Scalar::all(0));
  }
  return true;
}
