#include "ocr/TableRows.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <utility>

#include <opencv2/imgproc.hpp>

namespace {

// Lines on one baseline: heights within this ratio (digits beside Chinese
// glyphs), overlapping this share of the lower's height, bottoms this
// share of the taller's apart at most.
constexpr double kLikeHeight = 0.45;
constexpr double kSameRow = 0.8;
constexpr double kBaseline = 0.4;
// Columns of newspaper print are wider than this many line heights, and
// most of their lines longer than a table's short lines; a table's cells
// lie at least the wide gap apart, further than a title over one column
// from the next column's lines.
constexpr double kNarrowColumn = 6.0;
constexpr double kShortLine = 7.0;
constexpr double kWideGap = 3.0;
// Regions side by side closer than this many line heights whose lines
// share baselines are pieces of those lines that the analysis cut apart
// ("10:" and "07"); no gutter is that narrow.
constexpr double kPieceGap = 0.5;
// A line of one region no longer than this many line heights, this near a
// line of another region on its baseline, is a label beside its value.
constexpr double kShortLabel = 4.0;
constexpr double kLabelGap = 2.0;
// A blank holds no more than this share of specks.
constexpr double kSpeckInk = 0.01;
// Bands lower than this share of a region's tallest are specks.
constexpr double kSpeck = 0.4;
// Marks no larger either way than this share of the print's height are
// grain (a photographed page's, a thermal slip's).
constexpr double kGrain = 0.2;

bool Text(const PageRegion& region) { return region.kind == RegionKind::kText || region.kind == RegionKind::kTable; }

// The bands of `bands` whose middle lies within rows [top, bottom).
std::vector<InkBand> Within(const std::vector<InkBand>& bands, int top, int bottom) {
  std::vector<InkBand> inside;
  for (const InkBand& b : bands)
    if ((b.top + b.bottom) / 2 >= top && (b.top + b.bottom) / 2 < bottom) inside.push_back(b);
  return inside;
}

bool OneBaseline(const InkBand& a, const InkBand& b) {
  const int taller = std::max(a.Height(), b.Height()), shorter = std::min(a.Height(), b.Height());
  const int overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return shorter >= kLikeHeight * taller && overlap >= kSameRow * shorter &&
         std::abs(a.bottom - b.bottom) <= kBaseline * taller;
}

// The columns of ink in a band of `area`: where its ink starts and ends,
// specks (a share of kSpeckInk of it at either end) left out.
std::pair<int, int> InkSpan(const cv::Mat& page, cv::Rect area, const InkBand& band) {
  cv::Mat columns;
  cv::reduce(page(cv::Rect(area.x, band.top, area.width, band.Height())) == 0, columns, 0, cv::REDUCE_SUM, CV_64F);
  const double total = cv::sum(columns)[0], speck = kSpeckInk * total;
  int left = 0, right = columns.cols;
  for (double ink = 0; left < columns.cols && (ink += columns.at<double>(left)) <= speck;) ++left;
  for (double ink = 0; right > left && (ink += columns.at<double>(right - 1)) <= speck;) --right;
  return {area.x + left, area.x + right};
}

// Where the ink of a band's line that ends at column `edge` (its right end,
// exclusive, or with `leftwards` its left end) runs on to, no further than
// `limit`: a region's box may end inside its longest line. Blanks narrower
// than `gap` do not end it.
int InkRunsTo(const cv::Mat& page, const InkBand& band, int edge, int limit, bool leftwards, int gap) {
  auto inked = [&](int x) {
    return cv::countNonZero(page(cv::Range(band.top, band.bottom), cv::Range(x, x + 1)) == 0) > 0;
  };
  int end = edge;
  if (leftwards) {
    for (int x = edge - 1; x >= limit && end - x <= gap; --x)
      if (inked(x)) end = x;
  } else {
    for (int x = edge; x < limit && x - end < gap; ++x)
      if (inked(x)) end = x + 1;
  }
  return end;
}

// Whether the rows [top, bottom) between columns `from` and `to` are blank
// but for specks.
bool Blank(const cv::Mat& page, int top, int bottom, int from, int to) {
  if (to <= from || bottom <= top) return false;
  const cv::Mat gap = page(cv::Rect(from, top, to - from, bottom - top));
  return cv::countNonZero(gap == 0) <= kSpeckInk * static_cast<double>(gap.total());
}

// Whether the lines of a region are a column of text: more than half of
// them reaching to where the longest ends and long, or (a paragraph's
// first line; not its last) starting no more than kIndent line heights
// right of the longest, itself long: a narrow column's indented first line
// is short of a table's short line by a glyph or two.
constexpr double kIndent = 3.0;
bool TextColumn(const cv::Mat& page, const PageRegion& region) {
  struct Line {
    int from, to, height;
  };
  std::vector<Line> lines;
  Line widest{0, 0, 0};
  for (const InkBand& band : InkBands(page, region.box)) {
    const auto [from, to] = InkSpan(page, region.box, band);
    lines.push_back({from, to, band.Height()});
    if (to - from > widest.to - widest.from) widest = lines.back();
  }
  const auto longLine = [](const Line& line) { return line.to - line.from >= kShortLine * line.height; };
  const auto full = std::count_if(lines.begin(), lines.end(), [&](const Line& line) {
    return line.to >= widest.to - line.height &&
           (longLine(line) || (longLine(widest) && line.from <= widest.from + kIndent * line.height));
  });
  return 2 * static_cast<size_t>(full) > lines.size();
}

// Whether `left` and `right` (side by side, `left` first) hold one table's
// rows: every line of each beside the other has a line on its baseline,
// with nothing but blank between them, and the lines are a table's, not a
// newspaper's: a narrow column of labels beside two or more lines, or rows
// far apart whose lines are short in each region holding more lines. One
// line beside a region of more lines (a time beside a slip's date, an
// amount's heading) is a row's cell where the blank between is wide and no
// region of more lines is a column of text: a caption or title beside a
// column is not; so is a short label just left of its value. A line's ink
// runs on past its region's box where the box ends inside it.
bool OneTable(const PageRegion& left, const PageRegion& right, const cv::Mat& page) {
  const int top = std::max(left.box.y, right.box.y), bottom = std::min(left.box.br().y, right.box.br().y);
  if (bottom <= top) return false;
  const std::vector<InkBand> a = Within(InkBands(page, left.box), top, bottom);
  const std::vector<InkBand> b = Within(InkBands(page, right.box), top, bottom);
  if (a.empty() || a.size() != b.size()) return false;
  // A region holding more than this row reads as a table's only where its line is short.
  const bool aMore = InkBands(page, left.box).size() > 1, bMore = InkBands(page, right.box).size() > 1;
  const bool oneCell = a.size() < 2 && (aMore || bMore);
  if (oneCell && ((aMore && TextColumn(page, left)) || (bMore && TextColumn(page, right)))) return false;
  bool shortRows = true, blank = true;
  int least = INT_MAX, labelWidth = 0;
  double height = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!OneBaseline(a[i], b[i])) return false;
    const int rowHeight = std::max(a[i].Height(), b[i].Height());
    auto [aFrom, aTo] = InkSpan(page, left.box, a[i]);
    auto [bFrom, bTo] = InkSpan(page, right.box, b[i]);
    if (aTo < bFrom) {
      const int gap = static_cast<int>(kPieceGap * rowHeight);
      aTo = InkRunsTo(page, a[i], aTo, bFrom, false, gap);
      bFrom = InkRunsTo(page, b[i], bFrom, aTo, true, gap);
    }
    blank = blank && Blank(page, std::min(a[i].top, b[i].top), std::max(a[i].bottom, b[i].bottom), aTo, bFrom);
    shortRows = shortRows && (!aMore || aTo - aFrom < kShortLine * a[i].Height()) &&
                (!bMore || bTo - bFrom < kShortLine * b[i].Height());
    least = std::min(least, bFrom - aTo);
    labelWidth = aTo - aFrom;
    height += rowHeight;
  }
  height /= static_cast<double>(a.size());
  // Pieces' boxes may cut through a glyph: no blank between them.
  if (right.box.x - left.box.br().x < kPieceGap * height) return true;
  if (!blank) return false;
  // A short label left of its value, the value's line in a region of more.
  if (oneCell && !aMore && labelWidth < kShortLabel * height && least < kLabelGap * height) return true;
  if (oneCell) return least >= kWideGap * height;
  const int narrowest = std::min(left.box.width, right.box.width);
  return (a.size() > 1 && narrowest < kNarrowColumn * height) || (shortRows && least >= kWideGap * height);
}

// The page with its grain taken out: specks between lines would join them
// into one band, and specks between cells fill their blank.
cv::Mat WithoutGrain(const cv::Mat& page, int textHeight) {
  const int largest = static_cast<int>(kGrain * textHeight);
  if (largest < 1) return page;
  cv::Mat labels, stats, centres, clean;
  const int marks = cv::connectedComponentsWithStats(page == 0, labels, stats, centres, 8, CV_32S);
  for (int i = 1; i < marks; ++i) {
    const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                       stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    if (box.width > largest || box.height > largest) continue;
    if (clean.empty()) clean = page.clone();
    for (int y = box.y; y < box.br().y; ++y)
      for (int x = box.x; x < box.br().x; ++x)
        if (labels.at<int>(y, x) == i) clean.at<uchar>(y, x) = 255;
  }
  return clean.empty() ? page : clean;
}

// Whether `inner`, one line mostly inside `outer`'s box, is a piece of a
// line of `outer`: ink of `outer` beside it, left or right, on its baseline
// (a label's first glyph the analysis cut away).
bool PieceOfLine(const PageRegion& inner, const PageRegion& outer, const cv::Mat& page) {
  const std::vector<InkBand> line = InkBands(page, inner.box);
  if (line.size() != 1) return false;
  const cv::Rect left(outer.box.x, outer.box.y, inner.box.x - outer.box.x, outer.box.height);
  const cv::Rect right(inner.box.br().x, outer.box.y, outer.box.br().x - inner.box.br().x, outer.box.height);
  for (const cv::Rect& side : {left, right}) {
    if (side.width <= 0) continue;
    for (const InkBand& band : InkBands(page, side))
      if (OneBaseline(band, line.front())) return true;
  }
  return false;
}

size_t Root(std::vector<size_t>& group, size_t i) {
  while (group[i] != i) i = group[i] = group[group[i]];
  return i;
}

}  // namespace

std::vector<InkBand> InkBands(const cv::Mat& page, cv::Rect area) {
  std::vector<InkBand> bands;
  area &= cv::Rect(0, 0, page.cols, page.rows);
  if (area.empty() || page.type() != CV_8UC1) return bands;
  // A row holds a line where it holds ink; a blank row or two inside a
  // line (between a glyph's strokes) do not part it.
  constexpr int kJoinedGap = 2;
  const cv::Mat region = page(area);
  for (int y = 0; y < region.rows; ++y) {
    const uchar* row = region.ptr<uchar>(y);
    if (std::find(row, row + region.cols, uchar(0)) == row + region.cols) continue;
    if (!bands.empty() && area.y + y - bands.back().bottom <= kJoinedGap)
      bands.back().bottom = area.y + y + 1;
    else
      bands.push_back({area.y + y, area.y + y + 1});
  }
  // Specks of grain or a rule's dots are no line.
  int tallest = 0;
  for (const InkBand& b : bands) tallest = std::max(tallest, b.Height());
  bands.erase(std::remove_if(bands.begin(), bands.end(), [&](const InkBand& b) { return b.Height() < kSpeck * tallest; }),
              bands.end());
  return bands;
}

std::vector<size_t> TableRowGroups(const std::vector<PageRegion>& regions, const cv::Mat& binary, int textHeight) {
  std::vector<size_t> group(regions.size());
  std::iota(group.begin(), group.end(), size_t{0});
  if (binary.empty() || binary.type() != CV_8UC1) return group;
  const cv::Mat page = WithoutGrain(binary, textHeight);
  for (size_t i = 0; i < regions.size(); ++i)
    for (size_t j = 0; j < regions.size(); ++j) {
      // Side by side, `i` first: boxes may overlap by less than half the narrower.
      const cv::Rect &left = regions[i].box, &right = regions[j].box;
      if (i == j || !Text(regions[i]) || !Text(regions[j]) || left.x >= right.x || left.br().x >= right.br().x ||
          2 * (left.br().x - right.x) > std::min(left.width, right.width))
        continue;
      if (!OneTable(regions[i], regions[j], page)) continue;
      const size_t a = Root(group, i), b = Root(group, j);
      group[std::max(a, b)] = std::min(a, b);
    }
  // A text region lying mostly inside a table region's box is a cell the
  // analysis gave apart (a slip's time beside its date); inside a text
  // region's, a piece of one of its lines.
  for (size_t i = 0; i < regions.size(); ++i)
    for (size_t j = 0; j < regions.size(); ++j) {
      if (i == j || regions[i].kind != RegionKind::kText || !Text(regions[j])) continue;
      if (2 * (regions[i].box & regions[j].box).area() < regions[i].box.area()) continue;
      if (regions[j].kind == RegionKind::kText &&
          (regions[j].box.area() <= regions[i].box.area() || !PieceOfLine(regions[i], regions[j], page)))
        continue;
      const size_t a = Root(group, i), b = Root(group, j);
      group[std::max(a, b)] = std::min(a, b);
    }
  for (size_t i = 0; i < regions.size(); ++i) group[i] = Root(group, i);
  return group;
}
