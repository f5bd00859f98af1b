#include "ocr/ShapeChecks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>

#include <opencv2/imgproc.hpp>

namespace {

// Full-width GBK forms, as the model names letters and digits.
const char kUpperO[] = "\xA3\xCF", kLowerO[] = "\xA3\xEF", kZero[] = "\xA3\xB0";
const char kUpperC[] = "\xA3\xC3", kLowerC[] = "\xA3\xE3", kLowerE[] = "\xA3\xE5";
const char kUpperT[] = "\xA3\xD4", kLowerF[] = "\xA3\xE6";
const char kUpperL[] = "\xA3\xCC", kLowerT[] = "\xA3\xF4";
const char kUpperQ[] = "\xA3\xD1", kUpperW[] = "\xA3\xD7", kLowerW[] = "\xA3\xF7";
const char kLowerI[] = "\xA3\xE9";
const char kUpperY[] = "\xA3\xD9", kYen[] = "\xA3\xA4";
// The case twin's place must fit this much better (in PlaceMismatch units).
constexpr double kCaseMargin = 2.0;

// The ASCII character of a full-width letter or digit label, or 0.
char AsciiOf(const std::string& label) {
  if (label.size() != 2 || static_cast<uint8_t>(label[0]) != 0xA3) return 0;
  const int c = static_cast<uint8_t>(label[1]) - 0x80;
  return std::isalnum(c) ? static_cast<char>(c) : 0;
}

std::string FullWidth(char c) { return std::string{'\xA3', static_cast<char>(static_cast<uint8_t>(c) + 0x80)}; }

bool IsBar(const std::string& label) {
  const char c = AsciiOf(label);
  return c == 'l' || c == 'I' || c == '1' || label == "\xA3\xFC";  // "|"
}

// Each reading relabelled; a label already read keeps the closer distance
// (readings come closest first).
void Relabel(CellReadings* cell, const std::function<std::string(const std::string&)>& relabel) {
  CellReadings settled = *cell;
  settled.labels.clear();
  settled.distances.clear();
  for (size_t k = 0; k < cell->labels.size(); ++k) {
    const std::string label = relabel(cell->labels[k]);
    if (std::find(settled.labels.begin(), settled.labels.end(), label) != settled.labels.end()) continue;
    settled.labels.push_back(label);
    settled.distances.push_back(cell->distances[k]);
  }
  *cell = settled;
}

void BarsToI(CellReadings* cell) {
  Relabel(cell, [](const std::string& label) { return IsBar(label) ? std::string(kLowerI) : label; });
}

// Where a cell reads as both labels, one of them first, `wanted` comes
// first: the two swap their distances when the other was closer.
void PutFirst(CellReadings* cell, const char* wanted, const char* other) {
  const auto w = std::find(cell->labels.begin(), cell->labels.end(), wanted);
  const auto o = std::find(cell->labels.begin(), cell->labels.end(), other);
  if (w == cell->labels.end() || o == cell->labels.end() || (w != cell->labels.begin() && o != cell->labels.begin()))
    return;
  double& toWanted = cell->distances[static_cast<size_t>(w - cell->labels.begin())];
  double& toOther = cell->distances[static_cast<size_t>(o - cell->labels.begin())];
  if (toOther < toWanted) std::swap(toWanted, toOther);
  SortReadings(cell);
}

}  // namespace

bool OpensToTheRight(const cv::Mat& ink) {
  if (ink.empty() || ink.type() != CV_8UC1 || ink.rows < 6 || ink.cols < 4) return false;
  const int top = ink.rows / 3, bottom = ink.rows - ink.rows / 3, right = ink.cols - std::max(1, ink.cols / 4);
  int reaching = 0;
  for (int y = top; y < bottom; ++y) reaching += cv::countNonZero(ink.row(y).colRange(right, ink.cols)) > 0;
  return 2 * reaching < bottom - top;
}

void SettleOpenRounds(const cv::Mat& ink, CellReadings* cell) {
  bool round = false;
  for (const std::string& label : cell->labels) round = round || label == kUpperO || label == kLowerO || label == kZero;
  if (!round || !OpensToTheRight(ink)) return;
  Relabel(cell, [](const std::string& label) -> std::string {
    return label == kLowerO ? kLowerC : label == kUpperO || label == kZero ? kUpperC : label;
  });
}

bool HasMiddleBar(const cv::Mat& ink) {
  if (ink.empty() || ink.type() != CV_8UC1 || ink.rows < 6 || ink.cols < 4) return false;
  for (int y = ink.rows / 4; y < ink.rows * 2 / 3; ++y)
    if (4 * cv::countNonZero(ink.row(y)) >= 3 * ink.cols) return true;
  return false;
}

void SettleBarredRounds(const cv::Mat& ink, CellReadings* cell) {
  const bool barred = HasMiddleBar(ink);
  PutFirst(cell, barred ? kLowerE : kLowerC, barred ? kLowerC : kLowerE);
}

bool HasTopBar(const cv::Mat& ink) {
  if (ink.empty() || ink.type() != CV_8UC1 || ink.rows < 6 || ink.cols < 4) return false;
  for (int y = 0; y < std::max(1, ink.rows / 5); ++y)
    if (4 * cv::countNonZero(ink.row(y)) >= 3 * ink.cols) return true;
  return false;
}

void SettleToppedBars(const cv::Mat& ink, CellReadings* cell) {
  const bool topped = HasTopBar(ink);
  PutFirst(cell, topped ? kUpperT : kLowerF, topped ? kLowerF : kUpperT);
}

bool HasTwoBarsBelow(const cv::Mat& ink) {
  if (ink.empty() || ink.type() != CV_8UC1 || ink.rows < 8 || ink.cols < 4) return false;
  // Runs of wide rows in the lower half, parted by narrower ones.
  int bars = 0;
  bool inBar = false;
  for (int y = ink.rows * 9 / 20; y < ink.rows; ++y) {
    const bool wide = 2 * cv::countNonZero(ink.row(y)) >= ink.cols;
    bars += wide && !inBar;
    inBar = wide;
  }
  return bars >= 2;
}

void SettleYen(const cv::Mat& ink, CellReadings* cell) {
  if (cell->labels.empty() || cell->labels[0] != kUpperY || !HasTwoBarsBelow(ink)) return;
  Relabel(cell, [](const std::string& label) { return label == kUpperY ? std::string(kYen) : label; });
}

bool HasCrossBar(const cv::Mat& ink) {
  if (ink.empty() || ink.type() != CV_8UC1 || ink.rows < 6 || ink.cols < 4) return false;
  for (int y = ink.rows / 6; y < ink.rows / 2; ++y)
    if (4 * cv::countNonZero(ink.row(y)) >= 3 * ink.cols) return true;
  return false;
}

void SettleCrossedBars(const cv::Mat& ink, CellReadings* cell) {
  const auto read = [&](const char* label) {
    return std::find(cell->labels.begin(), cell->labels.end(), label) != cell->labels.end();
  };
  if (read(kUpperL) && read(kLowerT) && HasCrossBar(ink)) PutFirst(cell, kLowerT, kUpperL);
}

double DigitWidth(const std::vector<CellReadings>& cells, double closeness) {
  std::vector<int> widths;
  for (const CellReadings& cell : cells) {
    if (cell.labels.empty() || cell.distances[0] >= closeness) continue;
    const char c = AsciiOf(cell.labels[0]);
    if (c >= '2' && c <= '9') widths.push_back(cell.rect.width);
  }
  if (widths.empty()) return 0.0;
  std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
  return widths[widths.size() / 2];
}

void YieldToWholeDigits(std::vector<CellReadings>* cells, double digitWidth, double taken, double margin) {
  // A digit's cell is this wide (in digits); a part of one at most this.
  constexpr double kLeastDigit = 0.75, kMostDigit = 1.35, kMostPart = 0.6;
  if (digitWidth <= 0.0) return;
  std::vector<size_t> yielding;
  for (const CellReadings& whole : *cells) {
    if (whole.labels.empty() || whole.distances[0] >= taken) continue;
    const char c = AsciiOf(whole.labels[0]);
    const double width = whole.rect.width / digitWidth;
    if (!std::isdigit(static_cast<uint8_t>(c)) || c == '1' || width < kLeastDigit || width > kMostDigit) continue;
    std::vector<size_t> parts;
    bool clearlyBetter = true;
    for (size_t k = 0; k < cells->size(); ++k) {
      const CellReadings& part = (*cells)[k];
      if (part.labels.empty() || part.distances[0] >= taken || part.rect.width > kMostPart * digitWidth ||
          part.rect.x < whole.rect.x || part.rect.br().x > whole.rect.br().x)
        continue;
      parts.push_back(k);
      clearlyBetter = clearlyBetter && part.distances[0] <= whole.distances[0] - margin;
    }
    if (!clearlyBetter) yielding.insert(yielding.end(), parts.begin(), parts.end());
  }
  for (size_t k : yielding)
    for (double& distance : (*cells)[k].distances) distance = std::max(distance, taken);
}

void SettleRoundsByWidth(CellReadings* cell, double digitWidth) {
  // An "O" is up to half again as wide as a zero, in some faces hardly
  // wider: between these widths (in digits) the readings stay as they were.
  constexpr double kAsWideAsDigits = 1.05, kWiderThanDigits = 1.2;
  if (digitWidth <= 0.0) return;
  const double width = cell->rect.width / digitWidth;
  if (width > kAsWideAsDigits && width < kWiderThanDigits) return;
  const bool wider = width >= kWiderThanDigits;
  PutFirst(cell, wider ? kUpperO : kZero, wider ? kZero : kUpperO);
}

namespace {

// The rows of a glyph box's ink parted by blank rows into a mark above and
// a body below: the mark at least two rows, at most a third of the height,
// no further above the body than twice its own height (not a speck of
// noise), its ink filling half its box at least. The mark's and the body's
// widths in columns; false when the ink is not so parted.
bool MarkAbove(const cv::Mat& ink, int* markWidth, int* bodyWidth) {
  if (ink.empty() || ink.type() != CV_8UC1 || ink.rows < 6) return false;
  int y = 0;
  while (y < ink.rows && cv::countNonZero(ink.row(y)) == 0) ++y;
  const int dotTop = y;
  while (y < ink.rows && cv::countNonZero(ink.row(y)) > 0) ++y;
  const int dotBottom = y;
  while (y < ink.rows && cv::countNonZero(ink.row(y)) == 0) ++y;
  const int barTop = y, dot = dotBottom - dotTop;
  if (barTop >= ink.rows || dotBottom == barTop || dot < 2 || barTop - dotBottom > 2 * dot ||
      3 * dot > ink.rows - dotTop)
    return false;
  cv::Mat columns;
  auto width = [&](int first, int last) {
    cv::reduce(ink.rowRange(first, last), columns, 0, cv::REDUCE_MAX);
    return cv::countNonZero(columns);
  };
  *markWidth = width(dotTop, dotBottom);
  *bodyWidth = width(barTop, ink.rows);
  // Solid: grain scattered over the rows fills little of its box.
  const cv::Rect mark = cv::boundingRect(ink.rowRange(dotTop, dotBottom));
  return 2 * cv::countNonZero(ink.rowRange(dotTop, dotBottom)) >= mark.area();
}

bool IsDotted(char c) { return c == 'i' || c == 'j'; }

}  // namespace

bool HasDotAbove(const cv::Mat& ink) {
  int dotWidth = 0, barWidth = 0;
  return MarkAbove(ink, &dotWidth, &barWidth) && dotWidth <= barWidth && 2 * dotWidth >= barWidth;
}

bool HasNarrowMarkAbove(const cv::Mat& ink) {
  int markWidth = 0, bodyWidth = 0;
  return MarkAbove(ink, &markWidth, &bodyWidth) && 2 * markWidth < bodyWidth;
}

void SettleDottedBars(const cv::Mat& ink, CellReadings* cell) {
  if (cell->labels.empty() || !IsBar(cell->labels[0]) || !HasDotAbove(ink)) return;
  BarsToI(cell);
}

void SettleCaseByPlace(CellReadings* cell, const GlyphGeometry& geometry, const LineBox& box) {
  static const std::string kShared = "cosvwxz";
  Relabel(cell, [&](const std::string& label) {
    const char c = AsciiOf(label);
    if (!c || kShared.find(static_cast<char>(std::tolower(c))) == std::string::npos) return label;
    const std::string twin = FullWidth(std::islower(c) ? static_cast<char>(std::toupper(c)) : static_cast<char>(std::tolower(c)));
    const GlyphPlace* place = geometry.Find(label.c_str());
    const GlyphPlace* twinPlace = geometry.Find(twin.c_str());
    if (!place || !twinPlace) return label;
    return PlaceMismatch(cell->rect, *twinPlace, box) + kCaseMargin < PlaceMismatch(cell->rect, *place, box) ? twin : label;
  });
}

LetterTops MeasureLetterTops(const std::vector<CellReadings>& cells, const LineBox& box, double closeness) {
  static const std::string kSmall = "aemnru", kShared = "CcOoSsVvWwXxZz";
  std::vector<double> small, capital;
  for (const CellReadings& cell : cells) {
    if (cell.labels.empty() || cell.distances[0] >= closeness || box.height <= 0.0) continue;
    const char c = AsciiOf(cell.labels[0]);
    if (!c || kShared.find(c) != std::string::npos) continue;
    const double top = (cell.rect.y - box.TopAt(cell.rect.x + cell.rect.width / 2.0)) / box.height;
    if (kSmall.find(c) != std::string::npos) small.push_back(top);
    else if (std::isupper(c) || (c >= '2' && c <= '9')) capital.push_back(top);
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return -1.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  return {median(small), median(capital)};
}

void SettleCaseByTops(CellReadings* cell, const GlyphGeometry& geometry, const LineBox& box, LetterTops tops) {
  // The tops must lie this far apart (in boxes) to tell.
  constexpr double kTopsApart = 0.1, kNearer = 0.25;
  // With one of them known (digits, an "x" beside them), the model's "o" and
  // "O" place the other.
  const GlyphPlace* lowerO = geometry.Find(kLowerO);
  const GlyphPlace* upperO = geometry.Find(kUpperO);
  if (lowerO && upperO && (tops.small < 0.0) != (tops.capital < 0.0)) {
    if (tops.small < 0.0) tops.small = tops.capital + lowerO->top - upperO->top;
    else tops.capital = tops.small - lowerO->top + upperO->top;
  }
  const double apart = tops.small - tops.capital;
  if (tops.small < 0.0 || tops.capital < 0.0 || apart < kTopsApart || box.height <= 0.0) {
    SettleCaseByPlace(cell, geometry, box);
    return;
  }
  const double top = (cell->rect.y - box.TopAt(cell->rect.x + cell->rect.width / 2.0)) / box.height;
  const double toSmall = std::fabs(top - tops.small), toCapital = std::fabs(top - tops.capital);
  if (std::fabs(toSmall - toCapital) < kNearer * apart) {
    SettleCaseByPlace(cell, geometry, box);
    return;
  }
  static const std::string kShared = "cosvwxz";
  const bool small = toSmall < toCapital;
  Relabel(cell, [&](const std::string& label) {
    const char c = AsciiOf(label);
    if (!c || kShared.find(static_cast<char>(std::tolower(c))) == std::string::npos) return label;
    return FullWidth(small ? static_cast<char>(std::tolower(c)) : static_cast<char>(std::toupper(c)));
  });
}

void SettleMarkedLetters(const cv::Mat& ink, CellReadings* cell, double rejected) {
  if (cell->labels.empty()) return;
  const char best = AsciiOf(cell->labels[0]);
  if (!best || IsDotted(best) || !HasNarrowMarkAbove(ink)) return;
  // A serif "i": its foot is wider than twice its dot.
  if (IsBar(cell->labels[0])) {
    BarsToI(cell);
    return;
  }
  for (size_t k = 0; k < cell->labels.size(); ++k) {
    const char c = AsciiOf(cell->labels[k]);
    if (c && !IsDotted(c)) cell->distances[k] = std::max(cell->distances[k], rejected);
  }
  SortReadings(cell);
}

bool HasTailBelow(const cv::Mat& inkBright, const cv::Rect& cell, double ink, int rows) {
  if (inkBright.empty() || inkBright.type() != CV_8UC1 || cell.width < 3 || rows < 1 || ink <= 0.0) return false;
  const int bottom = cell.y + cell.height, third = cell.x + cell.width / 3;
  if (bottom + rows > inkBright.rows || cell.x < 0 || cell.br().x > inkBright.cols) return false;
  const double dark = ink / 2;
  for (int y = bottom; y < bottom + rows; ++y) {
    const uint8_t* row = inkBright.ptr<uint8_t>(y);
    bool right = false;
    for (int x = cell.x; x < cell.br().x; ++x) {
      if (row[x] < dark) continue;
      if (x < third) return false;
      right = true;
    }
    if (!right) return false;
  }
  return true;
}

void SettleTailedRounds(const cv::Mat& inkBright, CellReadings* cell, int rows) {
  if (cell->labels.empty() || (cell->labels[0] != kUpperO && cell->labels[0] != kZero) ||
      !HasTailBelow(inkBright, cell->rect, cell->ink, rows))
    return;
  Relabel(cell,
          [](const std::string& label) { return label == kUpperO || label == kZero ? std::string(kUpperQ) : label; });
}

bool HasBarAtTopRight(const cv::Mat& ink) {
  if (ink.empty() || ink.type() != CV_8UC1 || ink.rows < 6 || ink.cols < 6) return false;
  const int right = ink.cols - std::max(1, ink.cols / 5);
  for (int y = 0; y < std::max(1, ink.rows / 8); ++y) {
    const uint8_t* row = ink.ptr<uint8_t>(y);
    for (int x = 0, start = -1; x <= ink.cols; ++x) {
      const bool on = x < ink.cols && row[x];
      if (on && start < 0) start = x;
      if (on || start < 0) continue;
      if (10 * (x - start) >= 3 * ink.cols && x > right) return true;
      start = -1;
    }
  }
  return false;
}

void SettleBarredW(const cv::Mat& ink, CellReadings* cell, double rejected) {
  auto isW = [](const std::string& label) { return label == kUpperW || label == kLowerW; };
  if (std::none_of(cell->labels.begin(), cell->labels.end(), isW) || !HasBarAtTopRight(ink)) return;
  for (size_t k = 0; k < cell->labels.size(); ++k)
    if (isW(cell->labels[k])) cell->distances[k] = std::max(cell->distances[k], rejected);
  SortReadings(cell);
}

bool HasLowMarkApart(const cv::Mat& ink) {
  if (ink.empty() || ink.type() != CV_8UC1 || ink.rows < 6 || ink.cols < 3) return false;
  cv::Mat columns;
  cv::reduce(ink, columns, 0, cv::REDUCE_MAX);
  std::vector<int> inked;
  for (int x = 0; x < ink.cols; ++x)
    if (columns.at<uint8_t>(0, x)) inked.push_back(x);
  // A low mark's top lies at or below this row.
  const int low = ink.rows * 2 / 3;
  // A mark whose ink lies low only, and about as wide as high (a dot, not
  // the foot of a stroke).
  auto lowOnly = [&](int first, int last) {
    int top = ink.rows;
    for (int y = ink.rows - 1; y >= 0; --y)
      if (cv::countNonZero(ink.row(y).colRange(first, last + 1)) > 0) top = y;
    return top >= low && last - first + 1 <= 2 * (ink.rows - top) + 1;
  };
  for (size_t k = 1; k < inked.size(); ++k)
    if (inked[k] > inked[k - 1] + 1 && (lowOnly(inked.front(), inked[k - 1]) || lowOnly(inked[k], inked.back())))
      return true;
  return false;
}

void SettleLettersBesideStops(const cv::Mat& ink, CellReadings* cell, double rejected) {
  if (cell->labels.empty() || !std::isalpha(static_cast<unsigned char>(AsciiOf(cell->labels[0]))) ||
      !HasLowMarkApart(ink))
    return;
  for (size_t k = 0; k < cell->labels.size(); ++k)
    if (std::isalpha(static_cast<unsigned char>(AsciiOf(cell->labels[k]))))
      cell->distances[k] = std::max(cell->distances[k], rejected);
  SortReadings(cell);
}

namespace {

// The rows of a mark's box without a digit's edge that its side columns (a
// quarter of them, one at least) may hold: where ink lies in other columns
// only in a band of rows inked across half the width, that band.
cv::Range WithoutEdgeBeside(const cv::Mat& ink) {
  const int edge = std::max(1, ink.cols / 4);
  if (ink.cols <= 2 * edge) return cv::Range(0, ink.rows);
  int top = -1, bottom = -1;
  for (int y = 0; y < ink.rows; ++y)
    if (2 * cv::countNonZero(ink.row(y)) >= ink.cols) {
      if (top < 0) top = y;
      bottom = y;
    }
  if (top < 0) return cv::Range(0, ink.rows);
  bool beside = false;
  for (int y = 0; y < ink.rows; ++y) {
    if (y >= top && y <= bottom) continue;
    if (cv::countNonZero(ink.row(y).colRange(edge, ink.cols - edge)) > 0) return cv::Range(0, ink.rows);
    beside = beside || cv::countNonZero(ink.row(y)) > 0;
  }
  return beside ? cv::Range(top, bottom + 1) : cv::Range(0, ink.rows);
}

// True when a glyph box's ink, but specks, is two small dots one above the
// other (a colon): each two rows high or more, no higher than a fifth of
// `lineHeight`, roundish and solid, sharing columns, neither half again as
// high as the other (a semicolon's tail is). In a box (`cell`) within the
// rows of `digits`, the lower one in their lower half.
bool IsColon(const cv::Mat& ink, const cv::Rect& cell, const cv::Rect& digits, double lineHeight) {
  cv::Mat labels, stats, centres;
  const int n = cv::connectedComponentsWithStats(ink != 0, labels, stats, centres, 8, CV_32S);
  std::vector<cv::Rect> dots;
  int area[2] = {0, 0};
  for (int k = 1; k < n; ++k) {
    if (stats.at<int>(k, cv::CC_STAT_AREA) < 3) continue;  // a speck
    if (dots.size() == 2) return false;
    area[dots.size()] = stats.at<int>(k, cv::CC_STAT_AREA);
    dots.emplace_back(stats.at<int>(k, cv::CC_STAT_LEFT), stats.at<int>(k, cv::CC_STAT_TOP),
                      stats.at<int>(k, cv::CC_STAT_WIDTH), stats.at<int>(k, cv::CC_STAT_HEIGHT));
  }
  if (dots.size() != 2) return false;
  if (dots[0].y > dots[1].y) {
    std::swap(dots[0], dots[1]);
    std::swap(area[0], area[1]);
  }
  for (int d = 0; d < 2; ++d) {
    const cv::Rect& dot = dots[d];
    if (dot.height < 2 || 5 * dot.height > lineHeight || dot.width > 2 * dot.height || dot.height > 2 * dot.width ||
        5 * area[d] < 3 * dot.area())
      return false;
  }
  const int shared = std::min(dots[0].br().x, dots[1].br().x) - std::max(dots[0].x, dots[1].x);
  const int low = std::min(dots[0].height, dots[1].height), high = std::max(dots[0].height, dots[1].height);
  const int foot = cell.y + dots[1].br().y;
  return dots[0].br().y < dots[1].y && 2 * shared >= std::min(dots[0].width, dots[1].width) && 2 * high < 3 * low &&
         cell.y + dots[0].y >= digits.y - 1 && foot <= digits.br().y + 1 && 2 * foot >= 2 * digits.y + digits.height;
}

}  // namespace

char MarkBetweenDigits(const cv::Mat& wholeInk, const cv::Rect& cell, const cv::Rect& digits, double lineHeight) {
  if (wholeInk.empty() || wholeInk.type() != CV_8UC1) return 0;
  if (IsColon(wholeInk, cell, digits, lineHeight)) return ':';
  const cv::Range rows = WithoutEdgeBeside(wholeInk);
  const cv::Mat ink = wholeInk.rowRange(rows);
  const cv::Rect mark(cell.x, cell.y + rows.start, cell.width, rows.size());
  if (mark.height < 2 || mark.height * 5 > lineHeight) return 0;
  // Solid: three quarters of its box inked.
  if (4 * cv::countNonZero(ink) < 3 * static_cast<int>(ink.total())) return 0;
  const int middle2 = 2 * mark.y + mark.height;  // twice the mark's middle row
  const bool middle = 3 * middle2 >= 2 * (3 * digits.y + digits.height) &&
                      3 * middle2 <= 2 * (3 * digits.y + 2 * digits.height);
  // Blurred, a hyphen may be no wider than high; a dot amid digits' middles
  // is no sign a slip prints.
  if (middle && mark.width >= mark.height) return '-';
  if (2 * mark.width >= 3 * mark.height) return 0;
  const int foot = mark.br().y, digitsFoot = digits.br().y;
  return foot <= digitsFoot + 1 && foot >= digitsFoot - std::max(1, digits.height / 8) ? '.' : 0;
}

void SettleMarkBetweenDigits(const cv::Mat& ink, const cv::Rect& digits, double lineHeight, double distance,
                             CellReadings* cell, bool colonOnly) {
  const char sign = MarkBetweenDigits(ink, cell->rect, digits, lineHeight);
  if (!sign || (colonOnly && sign != ':') || cell->labels.empty()) return;
  const std::string label = FullWidth(sign);
  const auto read = std::find(cell->labels.begin(), cell->labels.end(), label);
  const double closest = std::min(distance, cell->distances[0]);
  if (read != cell->labels.end()) {
    cell->distances.erase(cell->distances.begin() + (read - cell->labels.begin()));
    cell->labels.erase(read);
  }
  cell->labels.insert(cell->labels.begin(), label);
  cell->distances.insert(cell->distances.begin(), closest);
}
