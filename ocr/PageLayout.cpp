#include "ocr/PageLayout.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>

#include <leptonica/allheaders.h>
#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/pageiterator.h>

#include "ocr/DocOCR.h"
#include "ocr/OCRList.h"
#include "ocr/TableRows.h"

namespace {

// A column's lines: blocks at least this many times wider than high, and
// this share of a column's blocks must be such lines.
constexpr double kLineRatio = 8.0;
constexpr double kLineShare = 0.6;
// The blank strip between columns is at least this many block heights wide.
constexpr double kGutterHeights = 1.0;
// A block reaching across this share of the blocks' width parts columns.
constexpr double kSpanningShare = 0.6;
// Rules this many pixels apart, at least, touch.
constexpr int kRuleMargin = 3;
// A page may hold regions where blank strips this many print heights wide
// lie at one place down this many lines one under the other.
constexpr double kGutterGap = 0.6;
constexpr int kGutterLines = 3;
// Ink outside the regions within this many print heights above or below
// one belongs to it.
constexpr int kNearRegion = 2;
// A block is cut between regions that each hold this share of the ink of
// the one holding most, or, but for a headline, ink this many print heights
// across (a column's short last line joined to two lines of the next).
constexpr double kSplitShare = 0.15;
constexpr double kSplitWidth = 3.0;
// A region no higher than this many print heights holds one line.
constexpr double kLineHeights = 1.5;
// A grid of at least this many rules across and down is a ruled table.
constexpr int kGridRows = 3, kGridColumns = 2;

using Blocks = std::vector<OCRTextBlock>;

std::vector<OCRTextBlock> ByLines(const Blocks& blocks) {
  OCRList<OCRTextBlock> ordered;
  for (const OCRTextBlock& block : blocks) ordered.Append(block);
  ordered.MergeSort(CompareReadingOrder);
  Blocks out;
  ordered.ForEach([&](const OCRTextBlock& block) { out.push_back(block); });
  return out;
}

bool MostlyLines(const Blocks& blocks) {
  if (blocks.size() < 2) return false;
  size_t lines = 0;
  for (const OCRTextBlock& b : blocks) lines += b.width >= kLineRatio * b.height;
  return lines >= kLineShare * static_cast<double>(blocks.size());
}

int MedianHeight(const Blocks& blocks) {
  std::vector<int> heights;
  for (const OCRTextBlock& b : blocks) heights.push_back(b.height);
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
  return heights[heights.size() / 2];
}

// The x of the widest blank strip down the blocks that parts them into two
// columns of lines; -1 when there is none.
int ColumnCut(const Blocks& blocks) {
  std::vector<std::pair<int, int>> spans;
  for (const OCRTextBlock& b : blocks) spans.emplace_back(b.x, b.x + b.width);
  std::sort(spans.begin(), spans.end());
  const int leastGap = static_cast<int>(kGutterHeights * MedianHeight(blocks));
  int reach = spans.front().second, bestGap = 0, cut = -1;
  for (const auto& [left, right] : spans) {
    if (left - reach > std::max(bestGap, leastGap)) {
      Blocks before, after;
      const int at = (reach + left) / 2;
      for (const OCRTextBlock& b : blocks) (b.x + b.width / 2 < at ? before : after).push_back(b);
      if (MostlyLines(before) && MostlyLines(after)) {
        bestGap = left - reach;
        cut = at;
      }
    }
    reach = std::max(reach, right);
  }
  return cut;
}

void Order(const Blocks& blocks, Blocks* out) {
  if (blocks.size() < 2) {
    out->insert(out->end(), blocks.begin(), blocks.end());
    return;
  }
  if (const int cut = ColumnCut(blocks); cut >= 0) {
    Blocks left, right;
    for (const OCRTextBlock& b : blocks) (b.x + b.width / 2 < cut ? left : right).push_back(b);
    Order(left, out);
    Order(right, out);
    return;
  }
  // Blocks across the page part it into sections, each read on its own.
  int x0 = blocks.front().x, x1 = x0;
  for (const OCRTextBlock& b : blocks) {
    x0 = std::min(x0, b.x);
    x1 = std::max(x1, b.x + b.width);
  }
  const Blocks lines = ByLines(blocks);
  Blocks section;
  bool parted = false;
  for (const OCRTextBlock& b : lines) {
    if (b.width >= kSpanningShare * (x1 - x0)) {
      parted = parted || !section.empty();
      Order(section, out);
      section.clear();
      out->push_back(b);
    } else {
      section.push_back(b);
    }
  }
  if (!parted && section.size() == blocks.size()) {
    out->insert(out->end(), section.begin(), section.end());
    return;
  }
  Order(section, out);
}

RegionKind KindOf(tesseract::PolyBlockType type) {
  if (PTIsLineType(type)) return RegionKind::kRule;
  if (PTIsImageType(type)) return RegionKind::kPicture;
  return type == tesseract::PT_TABLE ? RegionKind::kTable : RegionKind::kText;
}



cv::Rect Grown(const cv::Rect& r, int by) { return cv::Rect(r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by); }

std::vector<cv::Point> Corners(const cv::Rect& box) {
  return {box.tl(), cv::Point(box.br().x, box.y), box.br(), cv::Point(box.x, box.br().y)};
}

// Whether a page's blocks may stand in more than one region: blank
// strips at one place down three lines or more one under the other, within
// a line's block (a gutter that lines were joined across) or between blocks
// side by side. A page of one column of lines is not: its layout needs no
// analysis. Blocks reach past their ink by the joining reach, and columns'
// lines need not share baselines: the blank between blocks is measured from
// ink to ink, beside any block whose rows meet the line's.
bool MayHaveRegions(const std::vector<cv::Mat>& images, const std::vector<cv::Rect>& rectangles, int width,
                    int textHeight) {
  if (textHeight <= 0 || width <= 0) return false;
  const int leastGap = static_cast<int>(kGutterGap * textHeight);
  // Down each column of the page: how many lines one under the other had a
  // blank there, and where the last of them ends.
  std::vector<int> run(static_cast<size_t>(width), 0), end(static_cast<size_t>(width), INT_MIN / 2);
  const auto blank = [&](const cv::Rect& line, int from, int to) {
    if (to - from < leastGap) return false;
    for (int at = std::max(from, 0); at < std::min(to, width); ++at) {
      const size_t x = static_cast<size_t>(at);
      const bool under = line.y - end[x] <= textHeight && line.y > end[x] - line.height / 2;
      run[x] = under ? run[x] + 1 : 1;
      end[x] = line.br().y;
      if (run[x] >= kGutterLines) return true;
    }
    return false;
  };
  std::vector<size_t> byTop(rectangles.size());
  std::vector<cv::Mat> columns(rectangles.size());
  std::vector<int> inkLeft(rectangles.size(), INT_MAX), inkRight(rectangles.size(), INT_MIN);
  for (size_t i = 0; i < byTop.size(); ++i) {
    byTop[i] = i;
    cv::reduce(images[i], columns[i], 0, cv::REDUCE_MAX);
    const uchar* ink = columns[i].ptr<uchar>(0);
    for (int x = 0; x < columns[i].cols; ++x)
      if (ink[x]) {
        inkLeft[i] = std::min(inkLeft[i], rectangles[i].x + x);
        inkRight[i] = rectangles[i].x + x + 1;
      }
  }
  std::sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) { return rectangles[a].y < rectangles[b].y; });
  for (const size_t i : byTop) {
    const cv::Rect& a = rectangles[i];
    if (inkRight[i] < inkLeft[i]) continue;
    // The nearest ink to the right on the same line.
    int next = INT_MAX;
    for (size_t j = 0; j < rectangles.size(); ++j) {
      const cv::Rect& b = rectangles[j];
      const int overlap = std::min(a.br().y, b.br().y) - std::max(a.y, b.y);
      if (overlap > 0 && inkLeft[j] >= inkRight[i]) next = std::min(next, inkLeft[j]);
    }
    if (next != INT_MAX && blank(a, inkRight[i], next)) return true;
    const uchar* ink = columns[i].ptr<uchar>(0);
    for (int x = 0, lastInk = -1; x < columns[i].cols; ++x) {
      if (!ink[x]) continue;
      if (lastInk >= 0 && blank(a, a.x + lastInk + 1, a.x + x)) return true;
      lastInk = x;
    }
  }
  return false;
}

// The runs [first, end) of set entries of `ink`, parted where more than
// `gap` entries lie between two set ones.
std::vector<std::pair<int, int>> InkRuns(const std::vector<bool>& ink, double gap) {
  std::vector<std::pair<int, int>> runs;
  for (int i = 0, last = -1; i < static_cast<int>(ink.size()); ++i) {
    if (!ink[static_cast<size_t>(i)]) continue;
    if (last < 0 || i - last > gap) runs.emplace_back(i, i + 1);
    runs.back().second = i + 1;
    last = i;
  }
  return runs;
}

// Whether each column (along 0) or row (along 1) of an 8-bit image holds at
// least `least` pixels of ink.
std::vector<bool> InkedLines(const cv::Mat& image, int along, double least = 1) {
  std::vector<bool> inked(static_cast<size_t>(along == 0 ? image.cols : image.rows));
  for (size_t i = 0; i < inked.size(); ++i) {
    const int at = static_cast<int>(i);
    inked[i] = cv::countNonZero(along == 0 ? image.col(at) : image.row(at)) >= least;
  }
  return inked;
}

// Grain joins a page's columns across their gutters in the analysis and
// parts their lines into bits. On a page of columns (kGutterLines lines or
// more whose stretches of ink, parted at blanks of kGutterGap print heights,
// hold one at least kLongLine print heights long with another such beside
// it) the analysis is given the page without its grain: the marks outside
// the stretches no larger than kThinMark print heights, and those inside no
// larger than the share kGrainShare of these is. Other pages keep theirs: a
// slip's cells may be told apart by it.
constexpr double kLongLine = 6.0;
constexpr double kGrainShare = 0.99;
cv::Mat WithoutGrain(const cv::Mat& page, const std::vector<cv::Mat>& images, const std::vector<cv::Rect>& rectangles,
                     int textHeight) {
  const int leastGap = static_cast<int>(kGutterGap * textHeight);
  std::vector<cv::Rect> stretches, longOnes;
  for (size_t i = 0; i < images.size(); ++i)
    for (const auto& [first, end] : InkRuns(InkedLines(images[i], 0), leastGap)) {
      stretches.emplace_back(rectangles[i].x + first, rectangles[i].y, end - first, rectangles[i].height);
      if (stretches.back().width >= kLongLine * textHeight) longOnes.push_back(stretches.back());
    }
  int beside = 0;
  for (const cv::Rect& a : longOnes)
    beside += std::any_of(longOnes.begin(), longOnes.end(), [&](const cv::Rect& b) {
      return b.x >= a.br().x + leastGap && std::min(a.br().y, b.br().y) > std::max(a.y, b.y);
    });
  if (beside < kGutterLines) return page;
  cv::Mat lines = cv::Mat::zeros(page.size(), CV_8U);
  for (const cv::Rect& r : stretches) lines(r & cv::Rect(0, 0, page.cols, page.rows)).setTo(cv::Scalar::all(255));
  cv::Mat labels, stats, centres;
  const int marks = cv::connectedComponentsWithStats(page == 0, labels, stats, centres, 8, CV_32S);
  const auto box = [&](int i) {
    return cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                    stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
  };
  cv::Mat cleaned = page.clone();
  std::vector<int> grain;
  std::vector<bool> inLines(static_cast<size_t>(marks), true);
  for (int i = 1; i < marks; ++i) {
    const cv::Rect mark = box(i);
    const int size = std::max(mark.width, mark.height);
    if (size > kThinMark * textHeight || cv::countNonZero(lines(mark)) > 0) continue;
    cleaned(mark).setTo(cv::Scalar::all(255), labels(mark) == i);
    grain.push_back(size);
    inLines[static_cast<size_t>(i)] = false;
  }
  if (grain.empty()) return cleaned;
  const auto share = grain.begin() + static_cast<std::ptrdiff_t>(kGrainShare * static_cast<double>(grain.size() - 1));
  std::nth_element(grain.begin(), share, grain.end());
  for (int i = 1; i < marks; ++i) {
    const cv::Rect mark = box(i);
    if (inLines[static_cast<size_t>(i)] && std::max(mark.width, mark.height) <= *share)
      cleaned(mark).setTo(cv::Scalar::all(255), labels(mark) == i);
  }
  return cleaned;
}

// The rows of each line of a piece of a block joined across a gutter
// (8-bit, ink non-zero): where columns' lines do not share baselines, a line
// of one column joins two of the next. A piece no higher than kLineHeights
// print heights is one line; else its lines are the runs, at least
// kThinMark print heights high, of rows holding that many pixels of ink or
// more (grain holds fewer), parted by more than kLineGap print heights of
// other rows. Neighbours meet halfway across the blank between them.
constexpr double kLineGap = 0.25;
std::vector<std::pair<int, int>> StackedLines(const cv::Mat& piece, int textHeight) {
  if (piece.rows <= kLineHeights * textHeight) return {{0, piece.rows}};
  const double least = kThinMark * textHeight;
  std::vector<std::pair<int, int>> lines;
  for (const auto& run : InkRuns(InkedLines(piece, 1, least), kLineGap * textHeight))
    if (run.second - run.first >= least) lines.push_back(run);
  if (lines.size() < 2) return {{0, piece.rows}};
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    lines[i + 1].first = lines[i].second = (lines[i].second + lines[i + 1].first) / 2;
  lines.front().first = 0;
  lines.back().second = piece.rows;
  return lines;
}

// Whether a block is one line of large print (more than kLineHeights print
// heights high, no higher than kGlyphMarkSize) whose blanks are no wider
// than kWordGap of its height, all of its print: a headline, whatever the
// regions under it. Grain (marks no larger than kThinMark print heights
// either way) is passed over: it makes a line of body print joined across
// a gutter look high and bridges the gutter, and a speck beside a headline
// is none of its print.
constexpr double kWordGap = 0.5;
constexpr double kLikePrint = 0.6;
bool OneLargeLine(const cv::Mat& block, int textHeight) {
  if (block.rows <= kLineHeights * textHeight) return false;
  cv::Mat labels, stats, centres;
  const int marks = cv::connectedComponentsWithStats(block, labels, stats, centres, 8, CV_32S);
  std::vector<uchar> kept(static_cast<size_t>(marks), 0);
  for (int i = 1; i < marks; ++i)
    kept[size_t(i)] =
        std::max(stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)) > kThinMark * textHeight
            ? 255
            : 0;
  cv::Mat image(block.size(), CV_8U);
  for (int y = 0; y < image.rows; ++y) {
    const int* label = labels.ptr<int>(y);
    uchar* out = image.ptr<uchar>(y);
    for (int x = 0; x < image.cols; ++x) out[x] = kept[size_t(label[x])];
  }
  const cv::Rect print = cv::boundingRect(image);
  if (print.empty()) return false;
  image = image(print);
  if (image.rows <= kLineHeights * textHeight || image.rows > kGlyphMarkSize * textHeight ||
      image.cols < 2 * image.rows)
    return false;
  // Each stretch of ink between blanks of kThinMark print heights is of
  // the line's print: no shorter than kLikePrint of its height, no blank
  // rows more than kLineGap print heights high inside (lines one under
  // the other).
  const auto likePrint = [&](int from, int to) {
    const cv::Mat stretch = image.colRange(from, to);
    const cv::Rect inked = cv::boundingRect(stretch);
    if (inked.height < kLikePrint * image.rows) return false;
    cv::Mat rows;
    cv::reduce(stretch, rows, 1, cv::REDUCE_MAX);
    for (int y = inked.y, blank = 0; y < inked.br().y; ++y) {
      blank = rows.at<uchar>(y) ? 0 : blank + 1;
      if (blank > kLineGap * textHeight) return false;
    }
    return true;
  };
  const std::vector<std::pair<int, int>> stretches = InkRuns(InkedLines(image, 0), kThinMark * textHeight);
  for (size_t i = 0; i < stretches.size(); ++i) {
    if (i > 0 && stretches[i].first - (stretches[i - 1].second - 1) > kWordGap * image.rows) return false;
    if (!likePrint(stretches[i].first, stretches[i].second)) return false;
  }
  return !stretches.empty();
}

// The titles a line of large print (`image`, ink non-zero, in `box` of
// `page`, ink 0) holds: its pieces, as high as the box, parted at blanks
// over a gutter that goes on below it between the bodies, each a title over
// its own article; else none. Below such a blank, down kBodyDepth times the
// line's height, the page is blank across at least kGutterGap print heights
// with ink on either side, no wider than the blank and kThinMark print
// heights; and the blank is wider than the line's others by kLineGap print
// heights. A headline's blanks are alike, and one over a gutter narrower.
constexpr double kBodyDepth = 2.0;
std::vector<cv::Rect> TitlesOfLine(const cv::Mat& image, const cv::Rect& box, const cv::Mat& page, int textHeight) {
  const cv::Rect band = cv::Rect(box.x, box.br().y, box.width, static_cast<int>(kBodyDepth * box.height)) &
                        cv::Rect(0, 0, page.cols, page.rows);
  cv::Mat below = cv::Mat::zeros(1, box.width, CV_8U);
  if (!band.empty()) cv::reduce(page(band) == 0, below.colRange(band.x - box.x, band.br().x - box.x), 0, cv::REDUCE_MAX);
  const auto blank = [&](int x) { return below.at<uchar>(x) == 0; };
  const std::vector<std::pair<int, int>> stretches = InkRuns(InkedLines(image, 0), kThinMark * textHeight);
  std::vector<int> widths;
  for (size_t i = 1; i < stretches.size(); ++i) widths.push_back(stretches[i].first - stretches[i - 1].second);
  std::vector<int> cuts{0};
  for (size_t i = 1; i < stretches.size(); ++i) {
    const int from = stretches[i - 1].second, to = stretches[i].first;
    int others = 0;
    for (size_t j = 0; j < widths.size(); ++j)
      if (j + 1 != i) others = std::max(others, widths[j]);
    if (to - from < others + kLineGap * textHeight) continue;
    for (int x = from; x < to; ++x) {
      if (!blank(x)) continue;
      int left = x, right = x;
      while (left > 0 && blank(left - 1)) --left;
      while (right < box.width && blank(right)) ++right;
      if (left > 0 && right < box.width && right - left >= kGutterGap * textHeight &&
          to - from >= right - left - kThinMark * textHeight) {
        cuts.push_back((from + to) / 2);
        break;
      }
      x = right;
    }
  }
  if (cuts.size() == 1) return {};
  cuts.push_back(box.width);
  std::vector<cv::Rect> titles;
  for (size_t i = 1; i < cuts.size(); ++i) {
    const cv::Rect inked = cv::boundingRect(image.colRange(cuts[i - 1], cuts[i]));
    if (!inked.empty()) titles.emplace_back(box.x + cuts[i - 1] + inked.x, box.y, inked.width, box.height);
  }
  return titles;
}

// A headline the analysis cut in pieces (regions holding kSplitShare of its
// box each, more than one, or a table, or one holding no more than
// kPartHeadline of it: the rest lies outside every region), or a title
// beside another (the analysis may take both for one), is one region of its
// own: those inside it go, those reaching below it start under it. A
// headline takes the first one's place, a title that of the first region
// under it.
constexpr double kPartHeadline = 0.8;
void JoinHeadline(const cv::Rect& line, std::vector<PageRegion>* regions, bool beside = false) {
  const auto text = [](const PageRegion& r) { return r.kind == RegionKind::kText || r.kind == RegionKind::kTable; };
  int met = 0;
  bool table = false, part = false;
  for (const PageRegion& r : *regions)
    if (const int held = (r.box & line).area(); text(r) && held >= kSplitShare * line.area()) {
      ++met;
      table = table || r.kind == RegionKind::kTable;
      part = held <= kPartHeadline * line.area();
    }
  if (met < 2 && !table && !beside && !(met == 1 && part)) return;
  std::vector<PageRegion> kept;
  size_t place = SIZE_MAX, under = SIZE_MAX;
  for (PageRegion& r : *regions) {
    const int inside = (r.box & line).area();
    if (!text(r) || inside == 0) {
      if (text(r) && under == SIZE_MAX && r.box.y >= line.br().y &&
          std::min(r.box.br().x, line.br().x) > std::max(r.box.x, line.x))
        under = kept.size();
      kept.push_back(r);
      continue;
    }
    place = std::min(place, kept.size());
    if (2 * inside >= r.box.area() || r.box.br().y <= line.br().y) continue;
    r.box = cv::Rect(r.box.x, line.br().y, r.box.width, r.box.br().y - line.br().y);
    kept.push_back(r);
  }
  if (beside) place = std::min(under, place == SIZE_MAX ? kept.size() : place);
  kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(place), PageRegion{RegionKind::kText, line, Corners(line)});
  *regions = std::move(kept);
}

// Titles side by side over their articles' columns that the analysis took
// for one region (a line of large print: its ink more than kLineHeights
// print heights high, no higher than kGlyphMarkSize, without blank rows
// more than kLineGap print heights high) part it, each a region read
// before the one under it (JoinHeadline). The titles' boxes.
std::vector<cv::Rect> PartTitles(std::vector<PageRegion>* regions, const cv::Mat& page, int textHeight) {
  std::vector<cv::Rect> lines, titles;
  for (const PageRegion& r : *regions) {
    if (r.kind != RegionKind::kText) continue;
    const cv::Mat ink = page(r.box) == 0;
    const std::vector<std::pair<int, int>> rows = InkRuns(InkedLines(ink, 1), kLineGap * textHeight);
    if (rows.size() != 1) continue;
    const int height = rows.front().second - rows.front().first;
    if (height > kLineHeights * textHeight && height <= kGlyphMarkSize * textHeight && r.box.width >= 2 * height)
      lines.push_back(r.box);
  }
  for (const cv::Rect& line : lines)
    for (const cv::Rect& title : TitlesOfLine(page(line) == 0, line, page, textHeight)) {
      JoinHeadline(title, regions, true);
      titles.push_back(title);
    }
  return titles;
}

// A ruled table is one region read row by row: the rules that cross or
// touch one another form a grid (at least kGridRows across and kGridColumns
// down, or around a region the analysis calls a table), and the regions
// inside the grid's box join it, at the first one's place in the order.
void JoinRuledTables(std::vector<PageRegion>* regions, int margin) {
  std::vector<PageRegion>& all = *regions;
  std::vector<int> cluster(all.size(), -1);
  int clusters = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].kind != RegionKind::kRule || cluster[i] >= 0) continue;
    cluster[i] = clusters;
    for (std::vector<size_t> open{i}; !open.empty();) {
      const size_t at = open.back();
      open.pop_back();
      for (size_t j = 0; j < all.size(); ++j)
        if (all[j].kind == RegionKind::kRule && cluster[j] < 0 && (Grown(all[at].box, margin) & all[j].box).area() > 0) {
          cluster[j] = clusters;
          open.push_back(j);
        }
    }
    ++clusters;
  }
  for (int c = 0; c < clusters; ++c) {
    cv::Rect grid;
    int across = 0, down = 0;
    for (size_t i = 0; i < all.size(); ++i)
      if (cluster[i] == c) {
        grid = grid.empty() ? all[i].box : grid | all[i].box;
        (all[i].box.width >= all[i].box.height ? across : down) += 1;
      }
    bool table = across >= kGridRows && down >= kGridColumns;
    for (const PageRegion& r : all) table = table || (r.kind == RegionKind::kTable && (r.box & grid).area() > 0);
    if (!table || across < 2 || down < 2) continue;
    // The regions inside the grid join it.
    std::vector<PageRegion> kept;
    std::vector<int> keptCluster;
    int place = -1;
    for (size_t i = 0; i < all.size(); ++i) {
      const cv::Point centre(all[i].box.x + all[i].box.width / 2, all[i].box.y + all[i].box.height / 2);
      const bool inside = cluster[i] == c || (all[i].kind != RegionKind::kRule && grid.contains(centre));
      if (inside && all[i].kind != RegionKind::kRule) grid |= all[i].box;
      if (inside && place < 0) place = static_cast<int>(kept.size());
      if (inside && all[i].kind != RegionKind::kRule) continue;
      kept.push_back(all[i]);
      keptCluster.push_back(cluster[i]);
    }
    PageRegion joined;
    joined.kind = RegionKind::kTable;
    joined.box = grid;
    joined.outline = Corners(grid);
    kept.insert(kept.begin() + place, joined);
    keptCluster.insert(keptCluster.begin() + place, -1);
    all = std::move(kept);
    cluster = std::move(keptCluster);
  }
}

std::vector<cv::Point> Outline(const tesseract::PageIterator& block, const cv::Rect& box) {
  std::vector<cv::Point> outline;
  if (Pta* polygon = block.BlockPolygon()) {
    for (int i = 0; i < ptaGetCount(polygon); ++i) {
      l_int32 x = 0, y = 0;
      if (ptaGetIPt(polygon, i, &x, &y) == 0) outline.emplace_back(x, y);
    }
    ptaDestroy(&polygon);
  }
  if (outline.size() < 3) outline = Corners(box);
  return outline;
}

// Lines the analysis left out of its regions (it passes over print now and
// then: a slip's column of items) form regions of their own: such lines
// overlapping across and within kNearRegion print heights one under the
// other make one; rows of dots or dashes (lower than kThinMark print
// heights) join none. Each is read right after the region nearest above
// its first line within that reach or right before the nearest below;
// else before the first region below it across, else last. A region of
// its own may be one table with a region beside it. `map` (TextRegionMap's)
// takes them in where it held no region.
void AddStrayRegions(const std::vector<cv::Mat>& images, const std::vector<cv::Rect>& rectangles, int textHeight,
                     std::vector<PageRegion>* regions, cv::Mat* map) {
  std::vector<size_t> stray;
  for (size_t b = 0; b < images.size(); ++b) {
    if (rectangles[b].height < kThinMark * textHeight) continue;
    const cv::Mat outside = (*map)(rectangles[b]) < 0;
    const int total = cv::countNonZero(images[b]), left = cv::countNonZero(images[b] & outside);
    if (total > 0 && 2 * left > total) stray.push_back(b);
  }
  if (stray.empty()) return;
  const int reach = kNearRegion * textHeight;
  const auto across = [](const cv::Rect& a, const cv::Rect& b) {
    return std::min(a.br().x, b.br().x) > std::max(a.x, b.x);
  };
  const auto gap = [](const cv::Rect& a, const cv::Rect& b) { return std::max(b.y - a.br().y, a.y - b.br().y); };
  std::vector<size_t> group(stray.size());
  for (size_t i = 0; i < group.size(); ++i) group[i] = i;
  const auto root = [&](size_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  for (size_t i = 0; i < stray.size(); ++i)
    for (size_t j = i + 1; j < stray.size(); ++j) {
      const cv::Rect &a = rectangles[stray[i]], &b = rectangles[stray[j]];
      if (across(a, b) && gap(a, b) <= reach) group[std::max(root(i), root(j))] = std::min(root(i), root(j));
    }
  // Each group's box and first line, top to bottom.
  std::map<size_t, std::pair<cv::Rect, cv::Rect>> found;
  for (size_t i = 0; i < stray.size(); ++i) {
    auto& [box, first] = found[root(i)];
    const cv::Rect& line = rectangles[stray[i]];
    if (box.empty() || line.y < first.y) first = line;
    box = box.empty() ? line : box | line;
  }
  std::vector<std::pair<cv::Rect, cv::Rect>> groups;
  for (const auto& [key, boxes] : found) groups.push_back(boxes);
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.second.y < b.second.y; });
  const auto text = [](const PageRegion& r) { return r.kind == RegionKind::kText || r.kind == RegionKind::kTable; };
  std::vector<PageRegion>& all = *regions;
  std::vector<bool> added(all.size(), false);
  for (const auto& [box, first] : groups) {
    size_t at = all.size();
    int nearest = reach + 1;
    for (size_t r = 0; r < all.size(); ++r) {
      const cv::Rect& other = all[r].box;
      if (!text(all[r]) || !across(first, other) || gap(first, other) >= nearest) continue;
      nearest = std::max(gap(first, other), 0);
      at = other.y + other.height / 2 < first.y + first.height / 2 ? r + 1 : r;
    }
    for (size_t r = 0; nearest > reach && r < all.size(); ++r)
      if (text(all[r]) && across(box, all[r].box) && all[r].box.y + all[r].box.height / 2 > first.y + first.height / 2) {
        at = r;
        break;
      }
    // After those added there before: they stand higher.
    while (at < all.size() && added[at]) ++at;
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(at), PageRegion{RegionKind::kText, box, Corners(box)});
    added.insert(added.begin() + static_cast<std::ptrdiff_t>(at), true);
  }
  // The analysis's regions as before; those added only where they left paper.
  std::vector<PageRegion> analysed = all;
  for (size_t r = 0; r < all.size(); ++r)
    if (added[r]) analysed[r].kind = RegionKind::kPicture;
  *map = TextRegionMap(analysed, map->size());
  for (size_t r = 0; r < all.size(); ++r) {
    if (!added[r]) continue;
    cv::Mat part = (*map)(all[r].box);
    part.setTo(cv::Scalar::all(static_cast<int>(r)), part < 0);
  }
}

// Regions grouped as one table's rows are captions under pictures side by
// side where two or more stand in a column of their own (the nearest text
// region above or below is a column of running text, kColumnLines lines or
// more, no table's, reaching across none of the others) and the rest are columns
// themselves. Each is read in its column. A slip's or a form's rows have
// no such column over one cell alone.
constexpr size_t kColumnLines = 3;
void CaptionsInColumns(const std::vector<PageRegion>& regions, const cv::Mat& page, std::vector<size_t>* tables) {
  const auto across = [](const cv::Rect& a, const cv::Rect& b) {
    return std::min(a.br().x, b.br().x) - std::max(a.x, b.x);
  };
  const auto lines = [&](const cv::Rect& box) { return InkBands(page, box).size(); };
  const auto inColumn = [&](size_t m, size_t group) {
    const cv::Rect& cell = regions[m].box;
    for (const int side : {-1, 1}) {
      size_t nearest = regions.size();
      int least = INT_MAX;
      for (size_t r = 0; r < regions.size(); ++r) {
        const cv::Rect& other = regions[r].box;
        const int gap = side < 0 ? cell.y - other.br().y : other.y - cell.br().y;
        if (regions[r].kind != RegionKind::kText || (*tables)[r] == group || gap < 0 || gap >= least ||
            2 * across(cell, other) < std::min(cell.width, other.width))
          continue;
        least = gap;
        nearest = r;
      }
      if (nearest == regions.size()) continue;
      // A table's column (a slip's items over its totals) is no column of text.
      const bool grouped = std::count(tables->begin(), tables->end(), (*tables)[nearest]) > 1;
      if (grouped || lines(regions[nearest].box) < kColumnLines) continue;
      bool own = true;
      for (size_t o = 0; o < regions.size(); ++o)
        own = own && (o == m || (*tables)[o] != group || across(regions[nearest].box, regions[o].box) <= 0);
      if (own) return true;
    }
    return false;
  };
  for (size_t group = 0; group < regions.size(); ++group) {
    if ((*tables)[group] != group || regions[group].kind != RegionKind::kText) continue;
    size_t captions = 0;
    bool apart = true;
    for (size_t m = 0; apart && m < regions.size(); ++m) {
      if ((*tables)[m] != group) continue;
      const bool caption = regions[m].kind == RegionKind::kText && inColumn(m, group);
      captions += caption;
      apart = caption || lines(regions[m].box) >= kColumnLines;
    }
    for (size_t m = 0; apart && captions > 1 && m < regions.size(); ++m)
      if ((*tables)[m] == group) (*tables)[m] = m;
  }
}

}  // namespace


std::vector<PageRegion> AnalysePageLayout(const cv::Mat& page, int textHeight) {
  if (page.empty() || page.type() != CV_8UC1) return {};
  tesseract::TessBaseAPI api;
  api.InitForAnalysePage();
  api.SetVariable("debug_file", "/dev/null");
  return AnalysePageLayout(api, page, textHeight);
}

std::vector<PageRegion> AnalysePageLayout(tesseract::TessBaseAPI& api, const cv::Mat& page, int textHeight) {
  std::vector<PageRegion> regions;
  if (page.empty() || page.type() != CV_8UC1) return regions;
  api.SetPageSegMode(tesseract::PSM_AUTO_ONLY);
  api.SetImage(page.data, page.cols, page.rows, 1, static_cast<int>(page.step));
  api.SetSourceResolution(kLayoutResolution);
  const std::unique_ptr<tesseract::PageIterator> block(api.AnalyseLayout());
  if (!block) return regions;
  const cv::Rect pageArea(0, 0, page.cols, page.rows);
  do {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!block->BoundingBox(tesseract::RIL_BLOCK, &left, &top, &right, &bottom)) continue;
    PageRegion region;
    region.kind = KindOf(block->BlockType());
    region.box = cv::Rect(left, top, right - left, bottom - top) & pageArea;
    if (region.box.empty()) continue;
    region.outline = Outline(*block, region.box);
    regions.push_back(std::move(region));
  } while (block->Next(tesseract::RIL_BLOCK));
  JoinRuledTables(&regions, std::max(kRuleMargin, textHeight / 2));
  return regions;
}

std::vector<size_t> TablesInPlace(const std::vector<cv::Rect>& boxes, const std::vector<UnitKind>& kinds) {
  std::vector<size_t> order(boxes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Whether `a` stands above `b` over half the narrower one's width at
  // least: higher at top and bottom, sharing no more than half the shorter
  // one's rows (boxes may overlap by the line where they meet).
  const auto above = [&](size_t a, size_t b) {
    const cv::Rect &upper = boxes[a], &lower = boxes[b];
    const int across = std::min(upper.br().x, lower.br().x) - std::max(upper.x, lower.x);
    const int shared = upper.br().y - lower.y;
    return upper.y < lower.y && upper.br().y < lower.br().y && 2 * shared <= std::min(upper.height, lower.height) &&
           2 * across >= std::min(upper.width, lower.width);
  };
  for (size_t t = 0; t < boxes.size() && t < kinds.size(); ++t) {
    const bool table = kinds[t] == UnitKind::kTable;
    const auto at = std::find(order.begin(), order.end(), t);
    // Those before it not below it, (a table's) those after it above it;
    // it; the rest.
    std::vector<size_t> head, tail;
    for (auto i = order.begin(); i != order.end(); ++i) {
      if (i == at) continue;
      const bool before = i < at ? !above(t, *i) : table && above(*i, t);
      (before ? head : tail).push_back(*i);
    }
    head.push_back(t);
    head.insert(head.end(), tail.begin(), tail.end());
    order = std::move(head);
  }
  // A box under a column (the nearest box higher at top and bottom, over
  // half its width: the analysis's box of a column may reach into its last
  // line) that reaches into none of the boxes beside the column read after
  // it is read right after the column: a column's tail, or its paragraph
  // under a photo, is not read after the columns beside it.
  const auto across = [&](size_t a, size_t b) {
    return std::min(boxes[a].br().x, boxes[b].br().x) - std::max(boxes[a].x, boxes[b].x);
  };
  std::vector<size_t> rank(boxes.size()), under(boxes.size(), SIZE_MAX);
  for (size_t k = 0; k < order.size(); ++k) rank[order[k]] = k;
  for (const size_t u : order) {
    size_t column = SIZE_MAX;
    int nearest = INT_MAX;
    for (const size_t c : order)
      if (boxes[c].y < boxes[u].y && boxes[c].br().y < boxes[u].br().y && 2 * across(c, u) >= boxes[u].width &&
          boxes[u].y - boxes[c].br().y < nearest) {
        nearest = boxes[u].y - boxes[c].br().y;
        column = c;
      }
    if (column == SIZE_MAX) continue;
    const cv::Rect& col = boxes[column];
    bool beside = false, reaches = false;
    for (const size_t n : order)
      if (n != u && rank[n] > rank[column] && across(n, column) <= 0 &&
          std::min(col.br().y, boxes[n].br().y) > std::max(col.y, boxes[n].y)) {
        beside = true;
        reaches = reaches || across(n, u) > 0;
      }
    if (beside && !reaches) under[u] = column;
  }
  std::vector<size_t> read, open;
  for (auto i = order.rbegin(); i != order.rend(); ++i)
    if (under[*i] == SIZE_MAX) open.push_back(*i);
  while (!open.empty()) {
    const size_t at = open.back();
    open.pop_back();
    read.push_back(at);
    for (auto i = order.rbegin(); i != order.rend(); ++i)
      if (under[*i] == at) open.push_back(*i);
  }
  return read;
}

namespace {

// The blocks of `set` (indices into `boxes`, in the given order) in reading
// order, after those of `out`: cut down into columns, else across into
// sections, each read on its own.
void CutInOrder(const std::vector<cv::Rect>& boxes, const std::vector<int>& lines, const std::vector<size_t>& set,
                std::vector<size_t>* out) {
  for (const bool down : {true, false}) {
    if (set.size() < 2) break;
    const auto from = [&](size_t i) { return down ? boxes[i].x : boxes[i].y; };
    const auto to = [&](size_t i) { return down ? boxes[i].br().x : boxes[i].br().y; };
    std::vector<size_t> along = set;
    std::stable_sort(along.begin(), along.end(), [&](size_t a, size_t b) { return from(a) < from(b); });
    std::vector<std::vector<size_t>> parts;
    int reach = INT_MIN;
    for (const size_t i : along) {
      if (parts.empty() || from(i) >= reach) parts.emplace_back();
      parts.back().push_back(i);
      reach = std::max(reach, to(i));
    }
    // Sections across part only where one of the two holds a block reaching
    // across the blocks (a headline): a title over one column stands above
    // the next column's first block now and then.
    if (!down) {
      int x0 = INT_MAX, x1 = INT_MIN;
      for (const size_t i : set) {
        x0 = std::min(x0, boxes[i].x);
        x1 = std::max(x1, boxes[i].br().x);
      }
      const auto spanning = [&](const std::vector<size_t>& part) {
        return std::any_of(part.begin(), part.end(),
                           [&](size_t i) { return boxes[i].width >= kSpanningShare * (x1 - x0); });
      };
      std::vector<std::vector<size_t>> sections;
      for (size_t p = 0; p < parts.size(); ++p) {
        if (p == 0 || spanning(parts[p - 1]) || spanning(parts[p])) sections.emplace_back();
        sections.back().insert(sections.back().end(), parts[p].begin(), parts[p].end());
      }
      parts = std::move(sections);
    }
    const auto running = [&](const std::vector<size_t>& part) {
      return std::any_of(part.begin(), part.end(),
                         [&](size_t i) { return lines[i] >= static_cast<int>(kColumnLines); });
    };
    if (parts.size() < 2 || (down && !std::all_of(parts.begin(), parts.end(), running))) continue;
    for (std::vector<size_t>& part : parts) {
      std::sort(part.begin(), part.end());
      CutInOrder(boxes, lines, part, out);
    }
    return;
  }
  out->insert(out->end(), set.begin(), set.end());
}

}  // namespace

std::vector<size_t> ColumnsInOrder(const std::vector<cv::Rect>& boxes, const std::vector<int>& lines) {
  std::vector<size_t> all(std::min(boxes.size(), lines.size())), order;
  std::iota(all.begin(), all.end(), size_t{0});
  CutInOrder(boxes, lines, all, &order);
  return order;
}

cv::Mat TextRegionMap(const std::vector<PageRegion>& regions, cv::Size size) {
  cv::Mat map(size, CV_32S, cv::Scalar::all(-1));
  std::vector<size_t> text;
  for (size_t i = 0; i < regions.size(); ++i)
    if (regions[i].kind == RegionKind::kText || regions[i].kind == RegionKind::kTable) text.push_back(i);
  // Larger regions first: one that holds a smaller one keeps only the rest.
  std::stable_sort(text.begin(), text.end(),
                   [&](size_t a, size_t b) { return regions[a].box.area() > regions[b].box.area(); });
  for (size_t i : text)
    cv::fillPoly(map, std::vector<std::vector<cv::Point>>{regions[i].outline}, cv::Scalar::all(static_cast<int>(i)),
                 cv::LINE_8);
  return map;
}

void ColumnsOfTables(std::vector<PageRegion>* regions, const cv::Mat& page, int textHeight) {
  std::vector<PageRegion> kept;
  for (const PageRegion& r : *regions) {
    const bool ruled = std::any_of(regions->begin(), regions->end(), [&](const PageRegion& rule) {
      return rule.kind == RegionKind::kRule && (rule.box & r.box).area() > 0;
    });
    const std::vector<std::pair<int, int>> columns =
        r.kind == RegionKind::kTable && !ruled ? InkRuns(InkedLines(page(r.box) == 0, 0), kGutterGap * textHeight)
                                               : std::vector<std::pair<int, int>>{};
    const bool wide = std::all_of(columns.begin(), columns.end(),
                                  [&](const auto& run) { return run.second - run.first >= kLongLine * textHeight; });
    if (columns.size() < 2 || !wide) {
      kept.push_back(r);
      continue;
    }
    for (const auto& [first, end] : columns) {
      const cv::Rect column(r.box.x + first, r.box.y, end - first, r.box.height);
      kept.push_back(PageRegion{RegionKind::kText, column, Corners(column)});
    }
  }
  *regions = std::move(kept);
}

std::vector<int> PlaceInRegions(const cv::Mat& pageImage, int textHeight, std::vector<cv::Mat>* blockImages,
                                std::vector<cv::Rect>* blockRectangles) {
  std::vector<int> places(blockImages->size(), -1);
  if (pageImage.empty() || !MayHaveRegions(*blockImages, *blockRectangles, pageImage.cols, textHeight)) return places;
  const cv::Mat analysed = WithoutGrain(pageImage, *blockImages, *blockRectangles, textHeight);
  std::vector<PageRegion> regions = AnalysePageLayout(analysed, textHeight);
  std::vector<cv::Rect> headlines;
  for (size_t b = 0; b < blockImages->size(); ++b)
    if (OneLargeLine((*blockImages)[b], textHeight)) {
      headlines.push_back((*blockRectangles)[b]);
      JoinHeadline(headlines.back(), &regions);
    }
  ColumnsOfTables(&regions, analysed, textHeight);
  const std::vector<cv::Rect> besideTitles = PartTitles(&regions, analysed, textHeight);
  cv::Mat map = TextRegionMap(regions, pageImage.size());
  AddStrayRegions(*blockImages, *blockRectangles, textHeight, &regions, &map);
  // A headline's ink is its own region's, not that of one inside it.
  for (const cv::Rect& line : headlines)
    for (size_t i = 0; i < regions.size(); ++i)
      if (regions[i].kind == RegionKind::kText && regions[i].box == line)
        map(line).setTo(cv::Scalar::all(static_cast<int>(i)));
  // Each text or table region's place among them.
  std::vector<int> placeOf(regions.size(), -1);
  std::vector<cv::Rect> read;
  for (size_t i = 0; i < regions.size(); ++i)
    if (regions[i].kind == RegionKind::kText || regions[i].kind == RegionKind::kTable) {
      placeOf[i] = static_cast<int>(read.size());
      read.push_back(regions[i].box);
    }
  std::vector<cv::Mat> images;
  std::vector<cv::Rect> rectangles;
  places.clear();
  for (size_t b = 0; b < blockImages->size(); ++b) {
    const cv::Mat& image = (*blockImages)[b];
    const cv::Rect& rectangle = (*blockRectangles)[b];
    // The block's ink by the region it lies in: how much, and how far across.
    struct Share {
      int ink = 0, left = INT_MAX, right = -1;
    };
    std::map<int, Share> shares;
    for (int y = 0; y < image.rows; ++y) {
      const uchar* ink = image.ptr<uchar>(y);
      const int* label = map.ptr<int>(y + rectangle.y) + rectangle.x;
      for (int x = 0; x < image.cols; ++x) {
        if (!ink[x]) continue;
        Share& share = shares[label[x] < 0 ? -1 : placeOf[static_cast<size_t>(label[x])]];
        ++share.ink;
        share.left = std::min(share.left, x);
        share.right = std::max(share.right, x);
      }
    }
    // A line joined across a gutter is cut where its regions part. Joined
    // across three, its lines stacked unevenly, a column's piece may hold
    // far less than a share of the whole.
    int largest = 0;
    const bool headline = OneLargeLine(image, textHeight);
    for (const auto& [place, share] : shares)
      if (place >= 0) largest = std::max(largest, share.ink);
    std::vector<std::pair<int, Share>> parts;
    for (const auto& [place, share] : shares)
      if (place >= 0 && (share.ink >= kSplitShare * largest ||
                         (share.right - share.left >= kSplitWidth * textHeight && !headline)))
        parts.emplace_back(place, share);
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.second.left < b.second.left; });
    bool apart = parts.size() > 1;
    for (size_t i = 1; i < parts.size(); ++i) apart = apart && parts[i].second.left >= parts[i - 1].second.right;
    if (apart) {
      for (size_t i = 0; i < parts.size(); ++i) {
        const int from = i == 0 ? 0 : (parts[i - 1].second.right + parts[i].second.left) / 2;
        const int to = i + 1 == parts.size() ? image.cols : (parts[i].second.right + parts[i + 1].second.left) / 2;
        const cv::Mat piece = image(cv::Rect(from, 0, to - from, image.rows));
        for (const auto& [top, bottom] : StackedLines(piece, textHeight)) {
          const cv::Mat line = piece.rowRange(top, bottom);
          const cv::Rect inked = cv::boundingRect(line);
          if (inked.empty()) continue;
          images.push_back(line(inked).clone());
          rectangles.push_back(inked + rectangle.tl() + cv::Point(from, top));
          places.push_back(2 * parts[i].first + 1);
        }
      }
      continue;
    }
    int most = -1, place = -1;
    for (const auto& [at, share] : shares)
      if (share.ink > most) {
        most = share.ink;
        place = at;
      }
    if (place >= 0) {
      place = 2 * place + 1;
    } else {
      // Ink the analysis left out of its regions belongs to a region just
      // above or below it; else it is read before the first region below it
      // that it overlaps across, or last.
      int nearest = kNearRegion * textHeight + 1;
      for (size_t next = 0; next < read.size(); ++next) {
        const cv::Rect& other = read[next];
        const bool across = std::min(other.br().x, rectangle.br().x) > std::max(other.x, rectangle.x);
        const int gap = std::max(other.y - rectangle.br().y, rectangle.y - other.br().y);
        if (across && gap < nearest) {
          nearest = std::max(gap, 0);
          place = 2 * static_cast<int>(next) + 1;
        }
      }
      for (size_t next = 0; place < 0 && next < read.size(); ++next) {
        const cv::Rect& below = read[next];
        const bool across = std::min(below.br().x, rectangle.br().x) > std::max(below.x, rectangle.x);
        if (across && below.y + below.height / 2 > rectangle.y + rectangle.height / 2) {
          place = 2 * static_cast<int>(next);
          break;
        }
      }
    }
    images.push_back(image);
    rectangles.push_back(rectangle);
    places.push_back(place);
  }
  // A table's regions are read as one, row by row.
  std::vector<size_t> tables = TableRowGroups(regions, pageImage, textHeight);
  // Titles side by side are no table's row.
  const auto title = [&](size_t i) {
    return std::find(besideTitles.begin(), besideTitles.end(), regions[i].box) != besideTitles.end();
  };
  for (size_t i = 0; i < regions.size(); ++i)
    if (title(i) || title(tables[i])) tables[i] = i;
  CaptionsInColumns(regions, pageImage, &tables);
  std::vector<size_t> tablePlace(read.size());
  for (size_t i = 0; i < regions.size(); ++i)
    if (placeOf[i] >= 0) tablePlace[static_cast<size_t>(placeOf[i])] = static_cast<size_t>(placeOf[tables[i]]);
  // Each table (of rows, or as the analysis found it) and each other region
  // is read as a unit; a table after what stands above it, each unit
  // before what stands below it, whichever the analysis gave first.
  std::vector<size_t> unitOf(read.size());
  std::vector<cv::Rect> unitBoxes;
  std::vector<UnitKind> unitKinds;
  for (size_t p = 0; p < read.size(); ++p) {
    if (tablePlace[p] == p) {
      unitOf[p] = unitBoxes.size();
      unitBoxes.push_back(read[p]);
      unitKinds.push_back(UnitKind::kOther);
      continue;
    }
    unitOf[p] = unitOf[tablePlace[p]];
    unitBoxes[unitOf[p]] |= read[p];
    unitKinds[unitOf[p]] = UnitKind::kTable;
  }
  for (size_t i = 0; i < regions.size(); ++i)
    if (placeOf[i] >= 0 && regions[i].kind == RegionKind::kTable)
      unitKinds[unitOf[static_cast<size_t>(placeOf[i])]] = UnitKind::kTable;
  const std::vector<size_t> order = TablesInPlace(unitBoxes, unitKinds);
  std::vector<int> rank(order.size());
  for (size_t k = 0; k < order.size(); ++k) rank[order[k]] = static_cast<int>(k);
  for (int& place : places)
    if (place >= 0) place = 2 * rank[unitOf[static_cast<size_t>(place / 2)]] + place % 2;
  *blockImages = std::move(images);
  *blockRectangles = std::move(rectangles);
  return places;
}

std::vector<GlyphMark> GlyphShapedMarks(const cv::Mat& ink, int textHeight, int minLonger, int minHeight) {
  std::vector<GlyphMark> glyphs;
  if (textHeight <= 0 || ink.empty()) return glyphs;
  cv::Mat half, labels, stats, centres;
  cv::resize(ink, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
  const int marks = cv::connectedComponentsWithStats(half, labels, stats, centres, 8, CV_32S);
  const cv::Rect page(0, 0, ink.cols, ink.rows);
  for (int i = 1; i < marks; ++i) {
    const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                       stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    const int longer = 2 * std::max(box.width, box.height), shorter = 2 * std::min(box.width, box.height);
    if (longer < minLonger || 2 * box.height < minHeight || longer > kGlyphMarkSize * textHeight ||
        shorter < kThinMark * textHeight)
      continue;
    GlyphMark glyph;
    glyph.box = cv::Rect(2 * box.x, 2 * box.y, 2 * box.width, 2 * box.height) & page;
    cv::resize(labels(box) == i, glyph.mask, cv::Size(2 * box.width, 2 * box.height), 0, 0, cv::INTER_NEAREST);
    glyph.mask = glyph.mask(cv::Rect(0, 0, glyph.box.width, glyph.box.height));
    glyphs.push_back(std::move(glyph));
  }
  return glyphs;
}

cv::Mat FindRules(const cv::Mat& ink, int textHeight) {
  if (ink.empty() || ink.type() != CV_8UC1 || textHeight <= 0) return cv::Mat();
  const int length = static_cast<int>(kRuleLength * textHeight);
  // Runs of ink at least `length` long, along the rows and down the
  // columns (each column's run followed row by row: no turned copies).
  cv::Mat rules = cv::Mat::zeros(ink.size(), CV_8U);
  std::vector<int> top(static_cast<size_t>(ink.cols), -1);
  const auto markDown = [&](int x, int end) {
    if (end - top[x] >= length)
      for (int y = top[x]; y < end; ++y) rules.at<uchar>(y, x) = 255;
    top[x] = -1;
  };
  for (int y = 0; y < ink.rows; ++y) {
    const uchar* row = ink.ptr<uchar>(y);
    uchar* mark = rules.ptr<uchar>(y);
    for (int x = 0; x < ink.cols;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < ink.cols && row[end]) ++end;
      if (end - x >= length) std::fill(mark + x, mark + end, uchar(255));
      x = end;
    }
    for (int x = 0; x < ink.cols; ++x)
      if (row[x] && top[x] < 0)
        top[x] = y;
      else if (!row[x] && top[x] >= 0)
        markDown(x, y);
  }
  for (int x = 0; x < ink.cols; ++x)
    if (top[x] >= 0) markDown(x, ink.rows);
  if (cv::countNonZero(rules) == 0) return cv::Mat();
  // A headline's glyph holds strokes that long: a mark of a glyph's shape
  // is print.
  for (const GlyphMark& glyph : GlyphShapedMarks(ink, textHeight, length, 0))
    rules(glyph.box).setTo(cv::Scalar::all(0), glyph.mask);
  if (cv::countNonZero(rules) == 0) return cv::Mat();
  // The rules' soft edges go with them.
  cv::dilate(rules, rules, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  return rules;
}

std::vector<OCRTextBlock> ReadingOrder(const std::vector<OCRTextBlock>& blocks) {
  std::vector<int> regions;
  for (const OCRTextBlock& b : blocks) regions.push_back(b.region < 0 ? INT_MAX : b.region);
  std::sort(regions.begin(), regions.end());
  regions.erase(std::unique(regions.begin(), regions.end()), regions.end());
  Blocks out;
  for (const int region : regions) {
    Blocks inRegion;
    for (const OCRTextBlock& b : blocks)
      if ((b.region < 0 ? INT_MAX : b.region) == region) inRegion.push_back(b);
    Order(inRegion, &out);
  }
  return out;
}
