#include "ocr/TextLineSegmentation.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "imaging/CvCompat.h"
#include "ocr/DocOCR.h"
#include "ocr/GlyphRecognition.h"
#include "ocr/LineBox.h"
#include "ocr/OCREngine.h"
#include "ocr/OCRLattice.h"
#include "ocr/PageFocus.h"
#include "ocr/PrintedWidth.h"
#include "ocr/SeparatorRows.h"
#include "ocr/ShapeChecks.h"

namespace {

// Grey this share of a cell's ink is ink.
constexpr double kMarkShare = 0.5;

std::vector<ColumnRun> FindRuns(const std::vector<int>& profile) {
  std::vector<ColumnRun> runs;
  const int n = static_cast<int>(profile.size());
  for (int c = 0; c < n;) {
    if (profile[c] == 0) {
      ++c;
      continue;
    }
    ColumnRun run{c, c};
    while (run.last + 1 < n && profile[run.last + 1] != 0) ++run.last;
    runs.push_back(run);
    c = run.last + 1;
  }
  return runs;
}

// Ink pixels in each column of a block.
std::vector<int> InkPerColumn(const cv::Mat& blockImage) {
  std::vector<int> ink(static_cast<size_t>(blockImage.cols), 0);
  for (int y = 0; y < blockImage.rows; ++y) {
    const uint8_t* row = blockImage.ptr<uint8_t>(y);
    for (int x = 0; x < blockImage.cols; ++x) ink[x] += row[x] != 0;
  }
  return ink;
}

// The blank columns on either side of a cell up to the nearest ink; a side
// without ink (the line's end) counts as `missing`. A cell ends a column
// before its last ink (the column profile pairs each column with the next).
double BlankAround(const std::vector<int>& ink, const cv::Rect& cell, double missing) {
  const int n = static_cast<int>(ink.size()), end = cell.x + cell.width + 1;
  int before = 0, after = 0;
  for (int x = cell.x - 1; x >= 0 && ink[x] == 0; --x) ++before;
  for (int x = end; x < n && ink[x] == 0; ++x) ++after;
  return (cell.x - before <= 0 ? missing : before) + (end + after >= n ? missing : after);
}

// A full-width letter or digit label, but the bars that strokes resemble.
bool IsLetterOrDigit(const std::string& label) {
  if (label.size() != 2 || static_cast<uint8_t>(label[0]) != 0xA3) return false;
  const int c = static_cast<uint8_t>(label[1]) - 0x80;
  return std::isalnum(c) && c != 'l' && c != 'I' && c != '1';
}

// True when the rectangle's top and bottom lie within kSmallLetterReach
// (in line boxes) of where an "x"'s lie: the run holds small letters.
constexpr double kSmallLetterReach = 0.1;
// Marks this close (in line boxes) lie beside a run.
constexpr double kMarkGap = 0.3;
// A run this wide (in line boxes) may be two half-width glyphs.
constexpr double kTwoGlyphWidth = 0.8;
bool InSmallLetters(const cv::Rect& rect, const GlyphGeometry& geometry, const LineBox& box) {
  const GlyphPlace* x = geometry.Find("\xA3\xF8");
  if (!x || box.height <= 0.0) return false;
  const double top = box.TopAt(rect.x + rect.width / 2.0);
  return std::abs((rect.y - top) / box.height - x->top) <= kSmallLetterReach &&
         std::abs((rect.br().y - top) / box.height - x->bottom) <= kSmallLetterReach;
}

// True when the rectangle's top and bottom lie within kSmallLetterReach (in
// line boxes) of where the line's digits read closer than `closeness` lie
// (the median of at least two, "1" aside): a run of digits' height.
bool InDigits(const std::vector<CellReadings>& cells, const cv::Rect& rect, const LineBox& box, double closeness) {
  std::vector<int> tops, bottoms;
  for (const CellReadings& cell : cells) {
    if (cell.labels.empty() || cell.distances[0] >= closeness || cell.labels[0].size() != 2 ||
        static_cast<uint8_t>(cell.labels[0][0]) != 0xA3)
      continue;
    const int c = static_cast<uint8_t>(cell.labels[0][1]) - 0x80;
    if (c < '2' || c > '9') continue;
    tops.push_back(cell.rect.y);
    bottoms.push_back(cell.rect.br().y);
  }
  if (tops.size() < 2 || box.height <= 0.0) return false;
  const auto median = [](std::vector<int>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  return std::abs(rect.y - median(tops)) <= kSmallLetterReach * box.height &&
         std::abs(rect.br().y - median(bottoms)) <= kSmallLetterReach * box.height;
}

// BesideLetter, also through the dots and ticks read closer than
// `closeness` beside the rectangle (a decimal point between digits).
bool BesideLetterPastMarks(const std::vector<CellReadings>& cells, cv::Rect rect, const GlyphGeometry& geometry,
                           const LineBox& box, double closeness) {
  if (BesideLetter(cells, rect, geometry, box)) return true;
  const int reach = static_cast<int>(kMarkGap * box.height);
  for (const CellReadings& mark : cells) {
    if (mark.labels.empty() || IsChineseLabel(mark.labels[0]) || mark.distances[0] >= closeness) continue;
    const GlyphPlace* place = geometry.Find(mark.labels[0].c_str());
    if (!place || !IsSlight(*place)) continue;
    const int gap = std::max(mark.rect.x - rect.br().x, rect.x - mark.rect.br().x);
    if (gap >= 0 && gap <= reach && BesideLetter(cells, rect | mark.rect, geometry, box)) return true;
  }
  return false;
}

// The run in two at its weakest column in its middle half.
std::vector<ColumnRun> HalvesAtWeakest(const std::vector<int>& profile, ColumnRun run) {
  const int quarter = (run.last - run.first + 1) / 4;
  // Of equally weak columns (a bar both glyphs share), the middle one.
  int cut = run.first + quarter;
  for (int c = cut + 1; c <= run.last - quarter; ++c)
    if (profile[c] < profile[cut] ||
        (profile[c] == profile[cut] && std::abs(2 * c - run.first - run.last) < std::abs(2 * cut - run.first - run.last)))
      cut = c;
  if (cut <= run.first || cut >= run.last) return {run};
  return {{run.first, cut - 1}, {cut + 1, run.last}};
}

// An ink under this share of a cell's is one reaching in from beside.
constexpr int kBesideInkShare = 10;

// Glyphs apart share at most this share of the narrower one's columns.
constexpr double kSharedColumns = 0.5;

// A glyph of a run apart from the rest of its ink: its connected ink and
// the ink within its columns, left to right.
struct InkPart {
  cv::Rect rect;  // in the block
  cv::Mat mask;   // over the rectangle
};

// The glyphs of a run that share columns without touching (an "L"'s foot
// under the hyphen after it): its connected inks, each joined to one whose
// columns hold it (an "i"'s dot). None when the run holds one such glyph,
// more than `most`, or one of less ink than `least` pixels (a speck).
std::vector<InkPart> InkParts(const cv::Mat& blockImage, ColumnRun run, size_t most, int least) {
  const cv::Mat columns = blockImage.colRange(run.first, run.last + 1);
  cv::Mat labels, stats, centres;
  const int n = cv::connectedComponentsWithStats(columns != 0, labels, stats, centres, 8, CV_32S);
  // Widest first, so that each joins the first whose columns hold it.
  std::vector<int> order;
  for (int k = 1; k < n; ++k) order.push_back(k);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return stats.at<int>(a, cv::CC_STAT_WIDTH) > stats.at<int>(b, cv::CC_STAT_WIDTH);
  });
  std::vector<int> partOf(static_cast<size_t>(std::max(n, 1)), -1);
  std::vector<ColumnRun> spans;
  std::vector<int> area;
  for (int k : order) {
    const int first = stats.at<int>(k, cv::CC_STAT_LEFT), last = first + stats.at<int>(k, cv::CC_STAT_WIDTH) - 1;
    for (size_t p = 0; p < spans.size() && partOf[k] < 0; ++p)
      if (first >= spans[p].first - 1 && last <= spans[p].last + 1) partOf[k] = static_cast<int>(p);
    if (partOf[k] < 0) {
      partOf[k] = static_cast<int>(spans.size());
      spans.push_back({first, last});
      area.push_back(0);
    }
    area[partOf[k]] += stats.at<int>(k, cv::CC_STAT_AREA);
  }
  // Glyphs apart share few of their columns; the parts of one ("%") share most.
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t p = 0; p < spans.size() && !joined; ++p)
      for (size_t q = p + 1; q < spans.size() && !joined; ++q) {
        const int shared = std::min(spans[p].last, spans[q].last) - std::max(spans[p].first, spans[q].first) + 1;
        const int narrower = std::min(spans[p].last - spans[p].first, spans[q].last - spans[q].first) + 1;
        if (shared <= kSharedColumns * narrower) continue;
        spans[p] = {std::min(spans[p].first, spans[q].first), std::max(spans[p].last, spans[q].last)};
        area[p] += area[q];
        for (int& part : partOf) {
          if (part == static_cast<int>(q)) part = static_cast<int>(p);
          else if (part > static_cast<int>(q)) --part;
        }
        spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(q));
        area.erase(area.begin() + static_cast<std::ptrdiff_t>(q));
        joined = true;
      }
  }
  if (spans.size() < 2 || spans.size() > most || *std::min_element(area.begin(), area.end()) < least) return {};
  std::vector<InkPart> parts;
  for (size_t p = 0; p < spans.size(); ++p) {
    cv::Mat mask(labels.size(), CV_8U, cv::Scalar::all(0));
    for (int y = 0; y < labels.rows; ++y)
      for (int x = 0; x < labels.cols; ++x) {
        const int label = labels.at<int>(y, x);
        if (label > 0 && partOf[label] == static_cast<int>(p)) mask.at<uint8_t>(y, x) = 255;
      }
    const cv::Rect rect = cv::boundingRect(mask);
    parts.push_back({rect + cv::Point(run.first, 0), mask(rect).clone()});
  }
  std::sort(parts.begin(), parts.end(), [](const InkPart& a, const InkPart& b) { return a.rect.x < b.rect.x; });
  return parts;
}

// Parts of a digit's cell are read apart where each reads this much closer.
constexpr double kClearlyCloser = 0.15;

// A run this wide (in line boxes) may hold a hyphen at its left end; a "4"
// whose slant is faint, narrower, leaves its bar so.
constexpr double kFlatEndRun = 0.65;

// A cell is at most this many glyph heights wide.
constexpr double kWidestGlyph = 1.2;

// The height of the tallest cell read first as a Chinese character closer
// than `closeness`; 0 when none is.
int TallestCharacter(const std::vector<CellReadings>& cells, double closeness) {
  int tallest = 0;
  for (const CellReadings& cell : cells)
    if (!cell.labels.empty() && IsChineseLabel(cell.labels[0]) && cell.distances[0] < closeness)
      tallest = std::max(tallest, cell.rect.height);
  return tallest;
}

// Per run: whether it lies within a cell read first as a Chinese character
// closer than `closeness`.
std::vector<uint8_t> RunsInCharacters(const std::vector<CellReadings>& cells, const std::vector<ColumnRun>& runs,
                                      double closeness) {
  std::vector<uint8_t> in(runs.size(), 0);
  for (const CellReadings& cell : cells)
    if (IsChineseLabel(cell.labels[0]) && cell.distances[0] < closeness)
      for (size_t r = 0; r < runs.size(); ++r) in[r] |= runs[r].first >= cell.rect.x && runs[r].last < cell.rect.br().x;
  return in;
}

}  // namespace

cv::Mat InkWithMarksAbove(const cv::Mat& blockImage, const cv::Mat& greyBlock, const CellReadings& cell) {
  const cv::Rect strip(cell.rect.x, 0, cell.rect.width, cell.rect.br().y);
  cv::Mat ink = blockImage(strip).clone();
  if (greyBlock.size() != blockImage.size() || greyBlock.type() != CV_8UC1 || cell.rect.y == 0) return ink;
  const cv::Rect above(0, 0, strip.width, cell.rect.y);
  ink(above).setTo(cv::Scalar::all(255), greyBlock(above + strip.tl()) > kMarkShare * cell.ink);
  const cv::Mat blockAbove = blockImage(above + strip.tl());
  if (cv::countNonZero(blockAbove.col(0)) == 0 && cv::countNonZero(blockAbove.col(above.width - 1)) == 0) return ink;
  // The marks above over the columns beside too, a cell's width either side.
  const int first = std::max(0, strip.x - strip.width), last = std::min(blockImage.cols, strip.br().x + strip.width);
  const cv::Rect wide(first, 0, last - first, cell.rect.y);
  cv::Mat labels;
  const int n = cv::connectedComponents((greyBlock(wide) > kMarkShare * cell.ink) | blockImage(wide), labels, 8, CV_32S);
  const cv::Rect own(strip.x - first, 0, strip.width, cell.rect.y);
  for (int k = 1; k < n; ++k) {
    const cv::Mat part = labels == k;
    const int inside = cv::countNonZero(part(own));
    if (inside > 0 && 2 * inside < cv::countNonZero(part)) ink(above).setTo(cv::Scalar::all(0), part(own));
  }
  return ink;
}

cv::Mat WithoutInkFromBeside(const cv::Mat& blockImage, cv::Range columns, int below) {
  const cv::Mat own = blockImage.colRange(columns);
  cv::Mat labels, stats, centres;
  const int n = cv::connectedComponentsWithStats(own != 0, labels, stats, centres, 8, CV_32S);
  if (n <= 2) return own;
  const int total = cv::countNonZero(own);
  // Whether the ink at (row, side column) runs on into the column beyond.
  auto runsOn = [&](int k, int side, int beyond) {
    if (beyond < 0 || beyond >= blockImage.cols) return false;
    for (int y = 0; y < own.rows; ++y) {
      if (labels.at<int>(y, side) != k) continue;
      for (int dy = -1; dy <= 1; ++dy)
        if (y + dy >= 0 && y + dy < own.rows && blockImage.at<uint8_t>(y + dy, beyond) != 0) return true;
    }
    return false;
  };
  cv::Mat kept = own.clone();
  for (int k = 1; k < n; ++k) {
    if (kBesideInkShare * stats.at<int>(k, cv::CC_STAT_AREA) >= total) continue;
    int bottom = -1;
    for (int o = 1; o < n; ++o)
      if (o != k) bottom = std::max(bottom, stats.at<int>(o, cv::CC_STAT_TOP) + stats.at<int>(o, cv::CC_STAT_HEIGHT) - 1);
    if (stats.at<int>(k, cv::CC_STAT_TOP) <= std::max(bottom, below)) continue;
    if (runsOn(k, 0, columns.start - 1) || runsOn(k, own.cols - 1, columns.end)) kept.setTo(0, labels == k);
  }
  return kept;
}

bool EstimateGlyphHeight(const cv::Mat& blockImage, int* height) {
  *height = 0;
  if (blockImage.empty()) return false;
  const cvcompat::ContourList outlines = cvcompat::FindOuterContours(blockImage);
  if (outlines.empty()) return false;
  std::vector<int> heights;
  for (const auto& outline : outlines) heights.push_back(cv::boundingRect(outline).height);
  std::sort(heights.begin(), heights.end(), std::greater<int>());
  *height = heights[heights.size() / 8];
  return true;
}

cv::Mat MakeGlyphImage(cv::Mat binaryCrop, cv::Mat greyCrop, bool wholeInk) {
  if (binaryCrop.empty() || greyCrop.empty()) return cv::Mat();
  if (binaryCrop.channels() > 1) cv::cvtColor(binaryCrop, binaryCrop, cv::COLOR_RGB2GRAY);
  if (greyCrop.channels() > 1) cv::cvtColor(greyCrop, greyCrop, cv::COLOR_RGB2GRAY);
  cv::Mat dilated, glyph;
  cv::dilate(binaryCrop, dilated, cv::Mat());
  if (wholeInk) {
    const cv::Mat paper = dilated == 0;
    const double level = cv::countNonZero(paper) > 0 ? cv::mean(greyCrop, paper)[0] : 0.0;
    cv::subtract(greyCrop, cv::Scalar::all(level), glyph);
    return glyph;
  }
  cv::bitwise_and(dilated, greyCrop, glyph);
  return glyph;
}

bool CutCell(const cv::Mat& blockImage, const cv::Mat& greyBlock, int first, int last, cv::Rect* cell,
             cv::Mat* glyph, bool wholeInk) {
  const cv::Mat columns = blockImage.colRange(first, last + 1);
  int top = -1, bottom = -1;
  for (int y = 0; y < columns.rows; ++y)
    if (cv::countNonZero(columns.row(y)) > 0) {
      if (top < 0) top = y;
      bottom = y;
    }
  if (top < 0) return false;
  *cell = cv::Rect(first, top, last - first + 1, bottom - top + 1);
  *glyph = MakeGlyphImage(blockImage(*cell).clone(), greyBlock(*cell).clone(), wholeInk);
  return true;
}

std::vector<int> ColumnProfile(const cv::Mat& blockImage) {
  std::vector<int> profile(static_cast<size_t>(blockImage.cols), 0);
  for (int y = 0; y < blockImage.rows; ++y) {
    const uint8_t* row = blockImage.ptr<uint8_t>(y);
    for (int c = 0; c + 1 < blockImage.cols; ++c)
      if (row[c] && row[c + 1]) ++profile[c];
  }
  return profile;
}

std::vector<ColumnRun> SplitRuns(std::vector<int> profile, int maxWidth) {
  for (;;) {
    bool cut = false;
    for (const ColumnRun& run : FindRuns(profile)) {
      if (run.last - run.first + 1 < maxWidth) continue;
      const auto weakest = std::min_element(profile.begin() + run.first, profile.begin() + run.last + 1);
      *weakest = 0;
      cut = true;
    }
    if (!cut) return FindRuns(profile);
  }
}

namespace {

// How many columns at the right end of `run` (at its left with `left`) hold
// a flat mark (WithFlatEndApart) whose middle lies in the middle third of
// rows `inkTop`..`inkBottom`, or 0.
int FlatEnd(const cv::Mat& ink, ColumnRun run, int band, int inkTop, int inkBottom, bool left) {
  const int columns = run.last - run.first + 1;
  int top = ink.rows, bottom = -1, width = 0;
  for (; width < columns; ++width) {
    const int c = left ? run.first + width : run.last - width;
    int first = -1, last = -1;
    for (int y = 0; y < ink.rows; ++y)
      if (ink.at<uint8_t>(y, c)) {
        if (first < 0) first = y;
        last = y;
      }
    if (first < 0 || std::max(bottom, last) - std::min(top, first) + 1 > band) break;
    top = std::min(top, first);
    bottom = std::max(bottom, last);
  }
  const int height = bottom - top + 1, middle2 = top + bottom, rows = inkBottom - inkTop + 1;
  const bool middle = 3 * middle2 >= 6 * inkTop + 2 * rows && 3 * middle2 <= 6 * inkTop + 4 * rows;
  if (width == columns || height < 2 || 2 * width < 3 * height || !middle) return 0;
  // Solid, as MarkBetweenDigits wants it: a bar and the stroke it meets are not.
  const int first = left ? run.first : run.last - width + 1;
  const cv::Mat mark = ink(cv::Range(top, bottom + 1), cv::Range(first, first + width));
  return 4 * cv::countNonZero(mark) >= 3 * static_cast<int>(mark.total()) ? width : 0;
}

}  // namespace

std::vector<ColumnRun> WithFlatEndApart(const cv::Mat& ink, std::vector<ColumnRun> pieces, int band, int leftRun) {
  if (pieces.empty() || ink.type() != CV_8UC1) return pieces;
  const cv::Rect run = cv::boundingRect(ink.colRange(pieces.front().first, pieces.back().last + 1));
  const int top = run.y, bottom = run.br().y - 1;
  if (const int width = FlatEnd(ink, pieces.back(), band, top, bottom, false)) {
    pieces.back().last -= width;
    pieces.push_back({pieces.back().last + 1, pieces.back().last + width});
  }
  if (leftRun <= 0 || pieces.back().last - pieces.front().first + 1 < leftRun) return pieces;
  if (const int width = FlatEnd(ink, pieces.front(), band, top, bottom, true)) {
    const ColumnRun mark{pieces.front().first, pieces.front().first + width - 1};
    pieces.front().first += width;
    pieces.insert(pieces.begin(), mark);
  }
  return pieces;
}

std::vector<ColumnRun> ThinPieces(const std::vector<int>& profile, ColumnRun run, int thin, size_t maxPieces,
                                  bool serifs) {
  std::vector<ColumnRun> pieces;
  int start = run.first;
  for (int c = run.first; c <= run.last;) {
    if (profile[c] > thin) {
      ++c;
      continue;
    }
    int end = c;
    while (end < run.last && profile[end + 1] <= thin) ++end;
    if (end - c + 1 > thin) {
      // A stroke of its own: it parts from what lies on either side. Among
      // small letters it may as well be two serifs that touch ("ww", "rv"
      // of a serif face; at a run's end where a letter's thin arm is a run
      // of its own): it parts at its weakest columns too.
      if (c > start) pieces.push_back({start, c - 1});
      if (serifs) {
        // The weakest column nearest the stretch's middle.
        int middle = c;
        for (int k = c + 1; k <= end; ++k)
          if (profile[k] < profile[middle] ||
              (profile[k] == profile[middle] && std::abs(2 * k - c - end) < std::abs(2 * middle - c - end)))
            middle = k;
        if (middle > c) pieces.push_back({c, middle - 1});
        pieces.push_back({middle, end});
      } else {
        pieces.push_back({c, end});
      }
      start = end + 1;
    } else if (c > run.first && end < run.last) {
      const int weakest = static_cast<int>(std::min_element(profile.begin() + c, profile.begin() + end + 1) -
                                           profile.begin());
      if (weakest > start) pieces.push_back({start, weakest - 1});
      start = weakest + 1;
    }
    c = end + 1;
  }
  if (start <= run.last) pieces.push_back({start, run.last});
  if (pieces.size() > maxPieces) return {run};
  return pieces;
}

void CDocOCR::SegmentLine(cv::Mat blockImage, std::vector<OCRCandidate>* candidates, cv::Mat greyBlock,
                          int textHeight, double pagePixel, GlyphInk glyphInk) {
  int glyphHeight = 0;
  if (blockImage.empty() || !reader_ || !EstimateGlyphHeight(blockImage, &glyphHeight)) return;
  glyphHeight = std::max(glyphHeight, static_cast<int>(kLeastGlyphShare * textHeight));
  const int maxWidth = static_cast<int>(glyphHeight * kWidestGlyph);
  const std::vector<int> profile = ColumnProfile(blockImage);
  const std::vector<ColumnRun> runs = SplitRuns(profile, maxWidth);
  // The binarisation's window is as dark as the strokes inside a dense
  // glyph of grain-filtered print and leaves it hollow: the grainy model
  // reads its cells' whole grey ink.
  const bool wholeInk = reader_ != engine_;

  // Cells over every sequence of parts not wider than a glyph may be; the
  // index of each part's own cell, or -1.
  std::vector<CellReadings> cells;
  // The parts each cell spans: of the runs (pass 0), of their pieces (pass
  // 1), or the run whose ink part it is (pass 2).
  struct PartSpan {
    int pass;
    size_t first, last;
  };
  std::vector<PartSpan> spans;
  int pass = 0;
  // Where the line's small letters stand, once the line is placed; and
  // which pieces of runs (pass 1) lie among letters.
  std::function<int(int)> footAt;
  std::vector<uint8_t> amongLetters;
  // Which cells over parts i..j are wanted: none, all, those read as a
  // letter, digit or sign, those read as a Chinese character, or either of
  // the two, the character read closely.
  enum class Wanted { kNone, kAll, kLetters, kCharacters, kLettersOrCloseCharacters };
  int widest = maxWidth;
  auto addCells = [&](const std::vector<ColumnRun>& parts, const std::function<Wanted(size_t, size_t)>& wanted) {
    std::vector<int> own(parts.size(), -1);
    for (size_t i = 0; i < parts.size(); ++i)
      for (size_t j = i; j < parts.size(); ++j) {
        if (parts[j].last - parts[i].first + 1 > widest) break;
        const Wanted want = wanted(i, j);
        if (want == Wanted::kNone) continue;
        CellReadings cell;
        cv::Mat glyph;
        // A piece's cell among letters leaves out what reaches in from the
        // letter beside it.
        const bool joined = (parts[i].first > 0 && profile[parts[i].first - 1] > 0) || profile[parts[j].last] > 0;
        if (footAt && pass == 1 && (amongLetters[i] || amongLetters[j]) && joined) {
          const cv::Range columns(parts[i].first, parts[j].last + 1);
          const cv::Mat own = WithoutInkFromBeside(blockImage, columns, footAt((parts[i].first + parts[j].last) / 2));
          if (!CutCell(own, greyBlock.colRange(columns), 0, own.cols - 1, &cell.rect, &glyph)) continue;
          cell.rect.x += parts[i].first;
        } else if (!CutCell(blockImage, greyBlock, parts[i].first, parts[j].last, &cell.rect, &glyph, wholeInk)) {
          continue;
        }
        cell.ink = cv::mean(greyBlock(cell.rect), blockImage(cell.rect))[0];
        // A cell the engine cannot read has no rectangle or readings to offer.
        if (!ReadCell(glyph, &cell, glyphInk)) continue;
        const bool chinese = IsChineseLabel(cell.labels[0]);
        if (want != Wanted::kAll && cell.distances[0] >= rejectDistance_) continue;
        if ((want == Wanted::kLetters && chinese) || (want == Wanted::kCharacters && !chinese) ||
            (want == Wanted::kLettersOrCloseCharacters && chinese && cell.distances[0] >= kCoverDistance))
          continue;
        SettleOpenRounds(blockImage(cell.rect), &cell);
        SettleBarredRounds(blockImage(cell.rect), &cell);
        SettleToppedBars(blockImage(cell.rect), &cell);
        SettleBarredW(blockImage(cell.rect), &cell, kRejectAllowance);
        SettleYen(blockImage(cell.rect), &cell);
        if (i == j) own[i] = static_cast<int>(cells.size());
        cells.push_back(std::move(cell));
        spans.push_back({pass, i, j});
      }
    return own;
  };
  const std::vector<int> runCells = addCells(runs, [](size_t, size_t) { return Wanted::kAll; });
  // A line of digits, or of glyphs in several parts, has outlines lower than
  // its Chinese glyphs: wider cells, as wide as one read as a Chinese
  // character allows, are read for Chinese characters where a run of theirs
  // lies in no character read closely.
  widest = std::max(maxWidth, static_cast<int>(TallestCharacter(cells, rejectDistance_) * kWidestGlyph));
  if (widest > maxWidth) {
    const std::vector<uint8_t> read = RunsInCharacters(cells, runs, kCoverDistance);
    addCells(runs, [&](size_t i, size_t j) {
      if (runs[j].last - runs[i].first + 1 <= maxWidth) return Wanted::kNone;
      const bool explained = std::all_of(read.begin() + i, read.begin() + j + 1, [](uint8_t in) { return in != 0; });
      return explained ? Wanted::kNone : Wanted::kCharacters;
    });
  }
  widest = maxWidth;

  // Where the line's glyphs lie tells readings of one shape apart.
  const GlyphGeometry* geometry = reader_->Geometry();
  LineBox box;
  box.pixel = pagePixel;
  const bool placed = geometry && EstimateLineBox(cells, *geometry, &box);
  if (placed)
    for (CellReadings& cell : cells) RankByPlace(&cell, *geometry, box);
  if (const GlyphPlace* x = placed ? geometry->Find("\xA3\xF8") : nullptr)
    footAt = [&box, x](int column) { return static_cast<int>(std::lround(box.TopAt(column) + x->bottom * box.height)); };

  // A run read badly may be glyphs that touch: its pieces are read too,
  // unless it lies where a Chinese glyph does (a poor print of one) with no
  // letter or digit beside it; one lying where small letters do is parted
  // all the same ("www" read as a character, a dot beside it). A letter may
  // also reach over a run beside (a serif "w" is two runs, its halves
  // apart): pieces go with the runs beside them not read as (parts of)
  // Chinese characters, where such a cell reads as a letter, digit or sign
  // (read as nothing, it would only let the line skip a run read well).
  const int thin = std::max(2, glyphHeight / 8);
  const size_t readCells = cells.size();
  // Runs within a cell read closely as a Chinese character are its parts.
  std::vector<uint8_t> inChinese = RunsInCharacters(cells, runs, kCoverDistance);
  std::vector<ColumnRun> parts;
  std::vector<size_t> runOf;
  std::vector<uint8_t> opensRun, closesRun;
  bool parted = false;
  for (size_t r = 0; r < runs.size(); ++r) {
    std::vector<ColumnRun> pieces{runs[r]};
    const CellReadings* run = runCells[r] < 0 ? nullptr : &cells[runCells[r]];
    // Small letters (where an "x" lies) may touch at their serifs.
    const bool letters = run && placed && InSmallLetters(run->rect, *geometry, box);
    const bool poor = run && run->distances[0] >= kTouchingDistance;
    // Two thin digits that touch read as one Chinese glyph, poorly; a run as
    // high as the line's digits, no taller, is parted all the same.
    const bool beside = poor && placed &&
                        (BesideLetterPastMarks(cells, run->rect, *geometry, box, rejectDistance_) ||
                         (run->distances[0] >= rejectDistance_ && InDigits(cells, run->rect, box, kConfidentDigit)));
    if (poor && !(placed && !letters && IsWholeCharacter(*run, *geometry, box, kRejectAllowance) && !beside)) {
      pieces = ThinPieces(profile, runs[r], thin, letters ? kMaxLetterPieces : kMaxPieces, letters);
      // Two half-width glyphs may touch with no thin column between them
      // ("44", "TT" of a bold face): a run among letters or digits as wide
      // as two of them is cut at its weakest column near its middle.
      if (pieces.size() == 1 && (beside || letters) && runs[r].last - runs[r].first + 1 >= kTwoGlyphWidth * box.height)
        pieces = HalvesAtWeakest(profile, runs[r]);
      pieces = WithFlatEndApart(blockImage, pieces, static_cast<int>((placed ? box.height : glyphHeight) / 5),
                                static_cast<int>(kFlatEndRun * (placed ? box.height : glyphHeight)));
    }
    parted = parted || pieces.size() > 1;
    for (size_t k = 0; k < pieces.size(); ++k) {
      parts.push_back(pieces[k]);
      runOf.push_back(r);
      opensRun.push_back(k == 0);
      closesRun.push_back(k + 1 == pieces.size());
      amongLetters.push_back(letters || beside);
    }
    inChinese[r] |= pieces.size() == 1 && run && IsChineseLabel(run->labels[0]);
  }
  // Cells of whole runs were read above.
  std::vector<int> pieceCells(parts.size(), -1);
  pass = 1;
  if (parted)
    pieceCells = addCells(parts, [&](size_t i, size_t j) {
      if (opensRun[i] && closesRun[j]) return Wanted::kNone;
      if (runOf[i] == runOf[j]) return Wanted::kAll;
      for (size_t r = runOf[i]; r <= runOf[j]; ++r)
        if (inChinese[r]) return Wanted::kNone;
      // A piece may be the part of a Chinese glyph that touches the glyph
      // beside, its other part a run of its own: read closely, it is one.
      return Wanted::kLettersOrCloseCharacters;
    });
  std::vector<std::pair<size_t, ColumnRun>> pathColumns;
  if (placed) {
    for (size_t c = readCells; c < cells.size(); ++c) RankByPlace(&cells[c], *geometry, box);
    // Glyphs of a run among letters that share columns but do not touch
    // ("L-" of a sans face) are read each by its own ink, where each reads as
    // a letter, digit or sign (the strokes of a broken letter do not all).
    // In the line's path each takes its columns up to the middle of those
    // they share.
    for (size_t r = 0; r < runs.size(); ++r) {
      const CellReadings* run = runCells[r] < 0 ? nullptr : &cells[runCells[r]];
      if (!run || run->distances[0] < kTouchingDistance ||
          !(InSmallLetters(run->rect, *geometry, box) ||
            BesideLetterPastMarks(cells, run->rect, *geometry, box, rejectDistance_)))
        continue;
      const std::vector<InkPart> inks = InkParts(blockImage, runs[r], kMaxPieces, thin * thin);
      std::vector<CellReadings> read;
      std::vector<ColumnRun> columns;
      int left = runs[r].first;
      for (size_t k = 0; k < inks.size(); ++k) {
        int right = runs[r].last;
        if (k + 1 < inks.size())
          right = std::clamp((inks[k].rect.br().x - 1 + inks[k + 1].rect.x) / 2, left, runs[r].last - 1);
        columns.push_back({left, right});
        left = right + 1;
        CellReadings cell;
        cell.rect = inks[k].rect;
        const cv::Mat ink = blockImage(cell.rect) & inks[k].mask;
        cell.ink = cv::mean(greyBlock(cell.rect), ink)[0];
        if (!ReadCell(MakeGlyphImage(ink, greyBlock(cell.rect).clone()), &cell, glyphInk) ||
            cell.distances[0] >= rejectDistance_ || IsChineseLabel(cell.labels[0]))
          break;
        SettleOpenRounds(ink, &cell);
        SettleBarredRounds(ink, &cell);
        SettleToppedBars(ink, &cell);
        SettleBarredW(ink, &cell, kRejectAllowance);
        RankByPlace(&cell, *geometry, box);
        if (cell.distances[0] >= rejectDistance_ + kPlaceAllowance || IsChineseLabel(cell.labels[0])) break;
        read.push_back(std::move(cell));
      }
      if (read.size() < inks.size()) continue;
      for (size_t k = 0; k < read.size(); ++k) {
        pathColumns.push_back({cells.size(), columns[k]});
        cells.push_back(std::move(read[k]));
        spans.push_back({2, r, r});
      }
    }
    // After the places: a zero and an "O" of one height are told by width.
    const double digitWidth = DigitWidth(cells, kConfidentDigit);
    for (CellReadings& cell : cells) SettleRoundsByWidth(&cell, digitWidth);
    // After the line box is set: an "i" cell holds only its bar, and a "Q"'s
    // tail may lie below its cell.
    const LetterTops tops = MeasureLetterTops(cells, box, kConfidentLetter);
    const int tail = std::max(2, static_cast<int>(std::lround(kTailShare * box.height)));
    for (CellReadings& cell : cells) {
      SettleCaseByTops(&cell, *geometry, box, tops);
      SettleTailedRounds(greyBlock, &cell, tail);
      // The place of a "t" whose bar joins the next glyph's fits an "L" better.
      SettleCrossedBars(blockImage(cell.rect), &cell);
      // Among letters, a letter read over a full stop and a letter gives way.
      const std::string& first = cell.labels[0];
      const int ascii =
          first.size() == 2 && static_cast<uint8_t>(first[0]) == 0xA3 ? static_cast<uint8_t>(first[1]) - 0x80 : 0;
      const bool letter = ascii > 0 && std::isalpha(ascii);
      if (letter && spans[static_cast<size_t>(&cell - cells.data())].pass != 2 &&
          BesideLetter(cells, cell.rect, *geometry, box))
        SettleLettersBesideStops(blockImage(cell.rect), &cell, kRejectAllowance);
      const cv::Mat ink = InkWithMarksAbove(blockImage, greyBlock, cell);
      SettleDottedBars(ink, &cell);
      SettleMarkedLetters(ink, &cell, kRejectAllowance);
    }
    // Before the marks between digits: a thin digit's bar is none.
    YieldToWholeDigits(&cells, digitWidth, rejectDistance_ + kPlaceAllowance, kClearlyCloser);
    // A mark between digits (a run or a run's piece: a hyphen may touch the
    // digit beside) may be a hyphen or a decimal point, a few pixels the
    // templates read poorly.
    const auto own = [&](size_t k) {
      return pieceCells[k] >= 0 ? pieceCells[k] : opensRun[k] && closesRun[k] ? runCells[runOf[k]] : -1;
    };
    // Letters count too: a digit may read as its lookalike ("O", "l").
    const auto digit = [&](int c) {
      if (c < 0 || cells[c].distances[0] >= rejectDistance_) return false;
      const std::string& label = cells[c].labels[0];
      return label.size() == 2 && static_cast<uint8_t>(label[0]) == 0xA3 &&
             std::isalnum(static_cast<uint8_t>(label[1]) - 0x80);
    };
    // A piece, a whole run, or pieces of one run (a hyphen's thin middle
    // may part it).
    for (size_t c = 0; c < cells.size(); ++c) {
      size_t first = spans[c].first, last = spans[c].last;
      if (spans[c].pass == 0 && first == last)
        first = last = static_cast<size_t>(std::find(runOf.begin(), runOf.end(), first) - runOf.begin());
      else if (spans[c].pass != 1 || runOf[first] != runOf[last])
        continue;
      if (first == 0 || last + 1 >= parts.size() || (spans[c].pass == 0 && !(opensRun[first] && closesRun[first])))
        continue;
      const int left = own(first - 1), right = own(last + 1);
      if (digit(left) && digit(right))
        SettleMarkBetweenDigits(blockImage(cells[c].rect), cells[left].rect | cells[right].rect, box.height,
                                kConfidentDigit, &cells[c]);
    }
  }
  RejectFaintCells(&cells, kFaintShare);
  // The pieces of a run whose ink runs on past their sides.
  std::vector<uint8_t> joined(cells.size(), 0);
  for (size_t c = 0; c < cells.size(); ++c)
    if (spans[c].pass == 1 && runOf[spans[c].first] == runOf[spans[c].last])
      joined[c] = (opensRun[spans[c].first] ? 0 : kJoinedLeft) | (closesRun[spans[c].last] ? 0 : kJoinedRight);
  YieldToCoveringLetters(&cells, kTouchingDistance, rejectDistance_, joined);
  YieldToCoveringCharacters(&cells, placed ? geometry : nullptr, placed ? &box : nullptr, kCoverDistance, kCoverMargin,
                            kPoorGlyphDistance);
  // A label's colon, two dots, yields to no character over it and the label.
  if (placed)
    for (size_t c = 0; c < readCells; ++c) {
      const cv::Rect& mark = cells[c].rect;
      // Faint ones are specks.
      if (spans[c].pass != 0 || spans[c].first != spans[c].last || mark.width * 2 > box.height ||
          cells[c].distances[0] >= kRejectAllowance)
        continue;
      for (const CellReadings& label : cells) {
        const int gap = mark.x - label.rect.br().x;
        if (IsChineseLabel(label.labels[0]) && label.distances[0] < kCoverDistance && gap >= 0 && gap < box.height / 2)
          SettleMarkBetweenDigits(blockImage(mark), label.rect, box.height, kConfidentDigit, &cells[c], true);
      }
    }

  // A rejected cell over a half-width run (a letter beside it, and one of
  // its parts read as a letter or digit) weighs in a path's mean as the
  // cells of the parts it spans would: else it would swallow letters read
  // a little worse than the line's mean ("rt." of "support.com"). Over
  // Chinese glyphs or noise it stays one cell: their poorly read parts are
  // not worth reading apart.
  auto RejectedWeight = [&](const CellReadings& whole, const PartSpan& span) {
    if (span.pass == 2 || !placed || !BesideLetter(cells, whole.rect, *geometry, box)) return 1;
    // A run's cell spans the pieces it was cut into.
    size_t first = span.first, last = span.last;
    if (span.pass == 0) {
      first = static_cast<size_t>(std::find(runOf.begin(), runOf.end(), span.first) - runOf.begin());
      last = static_cast<size_t>(runOf.rend() - std::find(runOf.rbegin(), runOf.rend(), span.last)) - 1;
    }
    for (size_t k = first; k <= last && k < parts.size(); ++k) {
      const int own = pieceCells[k] >= 0 ? pieceCells[k] : opensRun[k] && closesRun[k] ? runCells[runOf[k]] : -1;
      if (own < 0) continue;
      const CellReadings& part = cells[static_cast<size_t>(own)];
      if (!part.labels.empty() && part.distances[0] < rejectDistance_ && IsLetterOrDigit(part.labels[0]))
        return static_cast<int>(last - first + 1);
    }
    return 1;
  };
  const std::vector<int> ink = InkPerColumn(blockImage);
  const double boxHeight = placed ? box.height : glyphHeight;
  for (const CellReadings& cell : cells) {
    OCRCandidate candidate;
    candidate.left = cell.rect.x;
    candidate.top = cell.rect.y;
    candidate.height = cell.rect.height;
    candidate.width = cell.rect.width;
    for (const auto& [index, columns] : pathColumns)
      if (&cells[index] == &cell) {
        candidate.left = columns.first;
        candidate.width = columns.last - columns.first + 1;
      }
    const bool taken = cell.distances[0] < rejectDistance_ + (placed ? kPlaceAllowance : 0.0);
    if (!taken && placed && IsPoorlyReadGlyph(cells, cell, *geometry, box, kPoorGlyphDistance)) {
      // A whole Chinese glyph read poorly (small or soft print) is that
      // character more often than not: it counts as read just closer than a
      // rejected cell rather than dropped.
      candidate.bestDistance = rejectDistance_ - kPoorGlyphMargin;
      candidate.alternatives.Append(OCRAlternative{cell.labels[0].c_str(), 1.0 - candidate.bestDistance});
    } else if (taken) {
      candidate.bestDistance = cell.distances[0];
      // At the line's end, only the side that has a neighbour tells.
      const bool fullBox = BlankAround(ink, cell.rect, kFullWidthBlank * boxHeight / 2) >= kFullWidthBlank * boxHeight;
      for (size_t k = 0; k < cell.labels.size() && k < static_cast<size_t>(candidatesPerGlyph_); ++k)
        candidate.alternatives.Append(
            OCRAlternative{AsPrinted(cell.labels[k], fullBox).c_str(), std::max(0.0, 1.0 - cell.distances[k])});
    } else {
      candidate.bestDistance = rejectDistance_;
      candidate.parts = RejectedWeight(cell, spans[static_cast<size_t>(&cell - cells.data())]);
      candidate.alternatives.Append(OCRAlternative{" ", std::max(0.0, 1.0 - rejectDistance_)});
    }
    candidates->push_back(candidate);
  }
}

bool CDocOCR::ReadCell(const cv::Mat& glyph, CellReadings* cell, GlyphInk glyphInk) {
  // More readings than kept: a reading of the right shape but the wrong
  // size may still give way to the next one.
  const int count = std::max(candidatesPerGlyph_, kReadingsPerCell);
  std::string labels;
  std::vector<double> distances;
  if (!RecognizeGlyph(count, glyph, &labels, &distances, glyphInk)) return false;
  for (size_t k = 0; 2 * k + 1 < labels.size() && k < distances.size(); ++k) {
    const std::string label = labels.substr(2 * k, 2);
    if (std::find(cell->labels.begin(), cell->labels.end(), label) != cell->labels.end()) continue;
    cell->labels.push_back(label);
    cell->distances.push_back(distances[k]);
  }
  return !cell->labels.empty();
}

namespace {

// The `count` closest of two sets of readings (labels two bytes each), a
// label found in both at the closer of its distances, into the first.
void KeepCloserReadings(int count, const std::string& otherLabels, const std::vector<double>& otherDistances,
                        std::string* labels, std::vector<double>* distances) {
  std::vector<std::pair<double, std::string>> readings;
  const auto add = [&readings](const std::string& some, const std::vector<double>& far) {
    for (size_t k = 0; 2 * k + 1 < some.size() && k < far.size(); ++k) {
      const std::string label = some.substr(2 * k, 2);
      const auto same =
          std::find_if(readings.begin(), readings.end(), [&](const auto& r) { return r.second == label; });
      if (same == readings.end())
        readings.emplace_back(far[k], label);
      else
        same->first = std::min(same->first, far[k]);
    }
  };
  add(*labels, *distances);
  add(otherLabels, otherDistances);
  std::stable_sort(readings.begin(), readings.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  labels->clear();
  distances->clear();
  for (size_t k = 0; k < readings.size() && k < static_cast<size_t>(count); ++k) {
    *labels += readings[k].second;
    distances->push_back(readings[k].first);
  }
}

}  // namespace

bool CDocOCR::RecognizeGlyph(int count, cv::Mat glyph, std::string* labels, std::vector<double>* distances,
                             GlyphInk glyphInk) {
  if (glyph.empty() || glyph.type() != CV_8UC1) return RecognizeGlyphWith(reader_, count, glyph, labels, distances);
  // The engine's readings depend on nothing but these and the engine.
  const int shape[4] = {count, glyph.rows, glyph.cols, static_cast<int>(glyphInk)};
  const size_t head = sizeof shape + sizeof reader_;
  std::string key(head + glyph.total(), '\0');
  std::memcpy(key.data(), shape, sizeof shape);
  std::memcpy(key.data() + sizeof shape, &reader_, sizeof reader_);
  for (int y = 0; y < glyph.rows; ++y)
    std::memcpy(key.data() + head + static_cast<size_t>(y) * glyph.cols, glyph.ptr(y), glyph.cols);
  auto it = glyphReadings_.find(key);
  if (it == glyphReadings_.end()) {
    GlyphReading reading;
    if (glyphInk == GlyphInk::kAlsoThinned) {
      // Read as it is (perhaps read so already), then thinned where it reads
      // as a glyph; each label keeps the closer of its two readings.
      reading.read = RecognizeGlyph(count, glyph, &reading.labels, &reading.distances, GlyphInk::kAsItIs);
      std::string labelsThinned;
      std::vector<double> distancesThinned;
      if (reading.read && !reading.distances.empty() && reading.distances.front() < rejectDistance_ &&
          RecognizeGlyphWith(reader_, count, ThinnedInk(glyph), &labelsThinned, &distancesThinned))
        KeepCloserReadings(count, labelsThinned, distancesThinned, &reading.labels, &reading.distances);
    } else {
      reading.read = RecognizeGlyphWith(reader_, count, glyph, &reading.labels, &reading.distances);
    }
    if (glyphReadings_.size() >= kMaxGlyphReadings) glyphReadings_.clear();
    it = glyphReadings_.emplace(std::move(key), std::move(reading)).first;
  }
  const GlyphReading& reading = it->second;
  if (!reading.read) return false;
  *labels = reading.labels;
  distances->insert(distances->end(), reading.distances.begin(), reading.distances.end());
  return true;
}

namespace {

// True when every column run of the line's ink is lower than `height`.
bool AllSpecks(const cv::Mat& blockImage, double height) {
  const std::vector<ColumnRun> runs = FindRuns(InkPerColumn(blockImage));
  for (const ColumnRun& run : runs)
    if (cv::boundingRect(blockImage.colRange(run.first, run.last + 1)).height >= height) return false;
  return !runs.empty();
}

}  // namespace

bool CDocOCR::RecognizeTextLine(cv::Mat blockImage, std::string* text, cv::Mat greyBlock, int textHeight,
                                double pagePixel, LineSureness* sureness, GlyphInk glyphInk) {
  if (blockImage.empty() || !reader_) return false;
  // A separator row is no text; nothing else left, the line reads as nothing.
  // So is a line of grain: none of its marks as high as a speck's share of the print.
  if ((BlankSeparators(&blockImage, &greyBlock, textHeight) && cv::countNonZero(blockImage) == 0) ||
      (textHeight > 0 && AllSpecks(blockImage, kSpeckLine * textHeight))) {
    text->clear();
    return true;
  }
  std::vector<OCRCandidate> candidates;
  SegmentLine(blockImage, &candidates, greyBlock, textHeight, pagePixel, glyphInk);
  if (candidates.empty()) return false;
  OCRList<OCRCandidate> list;
  for (const OCRCandidate& candidate : candidates) list.Append(candidate);
  OCRLattice lattice;
  OCRList<OCRString> results;
  FindBestLatticePath(&list, &lattice, &results);
  // The end's mean is the best path's: scores are ten times one less the
  // distance. A line whose glyphs read no closer than near the reject
  // distance is noise.
  const OCRLatticeNode* end = lattice.Find(kEndGroup, 0);
  const double distance = end && end->length > 0 ? 1.0 - end->average / 10.0 : rejectDistance_;
  if (sureness && end && end->length > 0) *sureness = LineSureness{distance, end->length};
  const bool doubtful = distance >= kDoubtfulLine;
  *text = results.Count() > 0 && !doubtful
              ? SettleSeparators(SettleLookalikes(SettleLineEnds(DropStrayStrokes(results.At(0)->c_str()))))
              : "";
  return true;
}
