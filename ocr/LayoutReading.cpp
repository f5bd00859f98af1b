#include "ocr/LayoutReading.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <opencv2/imgproc.hpp>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "ocr/PageLayout.h"
#include "ocr/TableRows.h"
#include "ocr/TextHeight.h"

namespace {

// The page's ink, found as the own engine finds it.
constexpr int kPageBlockSize = 51;
constexpr double kThresholdOffset = 25.0;
// A rule the layout analysis finds is painted out this many pixels around
// its region.
constexpr int kPaintMargin = 3;
// An enlarged page's reading the engine is sure of at least this share of
// stands without a reading at the page's own size.
constexpr double kSureEnough = 1.0 / 1.15;
// An enlarged reading has lost print where more than this share of the
// page's letter-sized marks meets no word it read (SureCharacters may still
// be high: what is read is read well).
constexpr double kLostShare = 0.08;
// Paper around a block read alone, in pixels at least.
constexpr int kLeastMargin = 10;
// Print is enlarged only where that brings it up by more than this.
constexpr double kLeastEnlargement = 1.5;
// A form's lines stand at least this many times their height apart;
// running text's closer.
constexpr double kFieldPitch = 2.0;

// The page with the runs of `rules` painted over with paper where the
// layout analysis calls them rules: a headline's stems and a line of print
// are long runs of ink too.
cv::Mat PaintRules(const cv::Mat& grey, cv::Mat rules, const std::vector<PageRegion>& regions) {
  cv::Mat called = cv::Mat::zeros(grey.size(), CV_8U);
  for (const PageRegion& region : regions)
    if (region.kind == RegionKind::kRule)
      cv::rectangle(called, region.box + cv::Size(2 * kPaintMargin, 2 * kPaintMargin) - cv::Point(kPaintMargin, kPaintMargin),
                    cv::Scalar::all(255), cv::FILLED);
  // The engine takes a rule's faint fringe, one pixel past the mask, for
  // a stroke: a "|" between a table's cells.
  cv::dilate(rules, rules, cv::Mat());
  cv::bitwise_and(rules, called, rules);
  if (cv::countNonZero(rules) == 0) return grey;
  cv::Mat page = grey.clone();
  page.setTo(cv::Scalar::all(255), rules);
  return page;
}

// The characters of the last reading weighed by the engine's confidence in
// their words; `characters`, when given, gets the characters read.
double SureCharacters(tesseract::TessBaseAPI& api, double* characters = nullptr) {
  double sure = 0.0, read = 0.0;
  const std::unique_ptr<tesseract::ResultIterator> word(api.GetIterator());
  if (word) {
    do {
      const std::unique_ptr<char[]> utf8(word->GetUTF8Text(tesseract::RIL_WORD));
      if (!utf8) continue;
      const double length = static_cast<double>(std::strlen(utf8.get()));
      sure += word->Confidence(tesseract::RIL_WORD) / 100.0 * length;
      read += length;
    } while (word->Next(tesseract::RIL_WORD));
  }
  if (characters) *characters = read;
  return sure;
}

// The share of the letter-sized marks of `ink` (print `height` high) that
// meet no word of the last reading: a paragraph its layout left unread.
double UnreadShare(tesseract::TessBaseAPI& api, const cv::Mat& ink, int height) {
  cv::Mat read = cv::Mat::zeros(ink.size(), CV_8U);
  // The page's words as laid out; the result iterator passes over the
  // words of some lines.
  Boxa* words = api.GetWords(nullptr);
  for (int i = 0; words && i < boxaGetCount(words); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    if (boxaGetBoxGeometry(words, i, &x, &y, &w, &h) == 0)
      read(cv::Rect(x, y, w, h) & cv::Rect(0, 0, ink.cols, ink.rows)).setTo(255);
  }
  boxaDestroy(&words);
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
  int marks = 0, unread = 0;
  for (int i = 1; i < count; ++i) {
    const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                       stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    if (2 * box.height < height || box.height > 2 * height) continue;
    ++marks;
    // Marks of two lines run together (a "g" into the "h" below) lie
    // between the words: a mark counts as read where it meets one.
    if (cv::countNonZero(read(box)) == 0) ++unread;
  }
  return marks ? static_cast<double>(unread) / marks : 0.0;
}

// Whether the text regions of a page (ink 0) are a form's fields, read row
// by row: each is one line or lines far apart, none a column of running
// text. Beside a ruled table two of them stand side by side on one row too,
// else the page is the table's.
bool FieldRows(const std::vector<PageRegion>& regions, const cv::Mat& paper) {
  bool beside = false, table = false;
  for (const PageRegion& a : regions) {
    table = table || a.kind == RegionKind::kTable;
    if (a.kind != RegionKind::kText) continue;
    for (const PageRegion& b : regions)
      beside = beside || (b.kind == RegionKind::kText && a.box.br().x <= b.box.x &&
                          2 * (std::min(a.box.br().y, b.box.br().y) - std::max(a.box.y, b.box.y)) >=
                              std::min(a.box.height, b.box.height));
    const std::vector<InkBand> lines = InkBands(paper, a.box);
    for (size_t i = 1; i < lines.size(); ++i)
      if (lines[i].top - lines[i - 1].top < kFieldPitch * std::max(lines[i].Height(), lines[i - 1].Height())) return false;
  }
  return beside || !table;
}

// The last reading's lines row by row: rows top to bottom, the lines of a
// row (each overlapping it by half its height) left to right.
std::string ReadingByRows(tesseract::TessBaseAPI& api) {
  struct Line {
    cv::Rect box;
    std::string text;
  };
  std::vector<Line> lines;
  const std::unique_ptr<tesseract::ResultIterator> line(api.GetIterator());
  if (line) {
    do {
      int left = 0, top = 0, right = 0, bottom = 0;
      const std::unique_ptr<char[]> utf8(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
      if (utf8 && line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
        lines.push_back({cv::Rect(left, top, right - left, bottom - top), utf8.get()});
    } while (line->Next(tesseract::RIL_TEXTLINE));
  }
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.box.y < b.box.y; });
  std::string text;
  for (size_t first = 0; first < lines.size();) {
    int bottom = lines[first].box.br().y;
    size_t end = first + 1;
    for (; end < lines.size(); ++end) {
      const cv::Rect& box = lines[end].box;
      if (2 * (std::min(bottom, box.br().y) - box.y) < box.height) break;
      bottom = std::max(bottom, box.br().y);
    }
    std::stable_sort(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const Line& a, const Line& b) { return a.box.x < b.box.x; });
    for (; first < end; ++first) text += lines[first].text;
  }
  return text;
}

// The last reading, its blocks in reading order (ColumnsInOrder): the
// engine reads the blocks of columns that photos part across the columns.
std::string ReadingInColumns(tesseract::TessBaseAPI& api) {
  std::vector<cv::Rect> boxes;
  std::vector<int> lines;
  std::vector<std::string> texts;
  // The blocks' text in the engine's order, as its GetUTF8Text gives it
  // (pictures and rules left out): no second pass over the page's words.
  std::string whole;
  const std::unique_ptr<tesseract::ResultIterator> line(api.GetIterator());
  if (line && !line->Empty(tesseract::RIL_BLOCK)) {
    bool blank = false;
    do {
      if (line->IsAtBeginningOf(tesseract::RIL_BLOCK)) {
        // A photo read as a blank block may reach across the gutters: it
        // holds no text to place.
        const std::unique_ptr<char[]> utf8(line->GetUTF8Text(tesseract::RIL_BLOCK));
        const std::string read = utf8 ? utf8.get() : "";
        const tesseract::PolyBlockType type = line->BlockType();
        if (!tesseract::PTIsImageType(type) && !tesseract::PTIsLineType(type)) whole += read;
        blank = read.find_first_not_of(" \n") == std::string::npos;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!blank && line->BoundingBox(tesseract::RIL_BLOCK, &left, &top, &right, &bottom)) {
          boxes.emplace_back(left, top, right - left, bottom - top);
          texts.push_back(read);
          lines.push_back(0);
        }
      }
      if (!blank && !lines.empty()) ++lines.back();
    } while (line->Next(tesseract::RIL_TEXTLINE));
  }
  const std::vector<size_t> order = ColumnsInOrder(boxes, lines);
  if (std::is_sorted(order.begin(), order.end())) return whole;
  std::string text;
  for (const size_t i : order) text += texts[i];
  return text;
}

}  // namespace

bool ReadByLayout(tesseract::TessBaseAPI& api, const cv::Mat& grey, tesseract::ETEXT_DESC* monitor, std::string* text) {
  text->clear();
  if (grey.empty() || grey.type() != CV_8UC1) return true;
  const auto measure = [](const cv::Mat& image, cv::Mat* ink) {
    cv::Mat binary;
    cv::adaptiveThreshold(image, binary, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, kPageBlockSize,
                          kThresholdOffset);
    cv::subtract(cv::Scalar::all(255), binary, *ink);
    return MeasureTextHeight(*ink);
  };
  cv::Mat ink, page = grey;
  int textHeight = measure(grey, &ink);
  // The page is read at the size of body text at the resolution it is
  // said to have: small print enlarged, headlines shrunk. The layout
  // analysis's bounds then hold alike for every page.
  // Print a little below that is read as it is, once: Tesseract reads it
  // as well there, in far less time than enlarged and again as it is.
  // Print left at its size is said to be that much lower in resolution:
  // at the full one, a row of bold words lined up across the columns is
  // thin enough to pass for a rule.
  int resolution = kLayoutResolution;
  if (const double scale = TextScale(textHeight, grey.size()); scale < 1.0 || scale > kLeastEnlargement) {
    cv::resize(grey, page, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
    textHeight = measure(page, &ink);
  } else {
    resolution = static_cast<int>(std::lround(kLayoutResolution / scale));
  }
  // A page without long runs of ink has no rules nor ruled table; one
  // without a ruled table is laid out by Tesseract itself, which takes out
  // the rules it finds (a form's underlines keep its rows together).
  // Where the page is read at the analysis's resolution, `api` lays it out:
  // its reading of the whole page then takes that layout as it stands.
  std::vector<PageRegion> regions;
  bool laidOut = false;
  const cv::Mat rules = FindRules(ink, textHeight);
  if (!rules.empty()) {
    laidOut = resolution == kLayoutResolution;
    regions = laidOut ? AnalysePageLayout(api, page, textHeight) : AnalysePageLayout(page, textHeight);
  }
  // A form's fields side by side are read row by row: Tesseract's layout
  // reads them a column at a time.
  cv::Mat paper;
  if (!regions.empty()) cv::bitwise_not(ink, paper);
  const bool fields = !regions.empty() && FieldRows(regions, paper);
  // `dpi` 0: Tesseract's own estimate. `held`: `api` holds the image
  // already, laid out.
  const auto read = [&](const cv::Mat& image, int dpi, bool held = false) {
    if (!held) {
      api.SetImage(image.data, image.cols, image.rows, 1, static_cast<int>(image.step));
      if (dpi > 0) api.SetSourceResolution(dpi);
    }
    if (api.Recognize(monitor) != 0) return false;
    if (fields) {
      *text += ReadingByRows(api);
      return true;
    }
    *text += ReadingInColumns(api);
    return true;
  };
  if (fields ||
      std::none_of(regions.begin(), regions.end(), [](const PageRegion& r) { return r.kind == RegionKind::kTable; })) {
    api.SetPageSegMode(tesseract::PSM_AUTO);
    if (!read(page, resolution, laidOut)) return false;
    if (page.cols <= grey.cols) return true;
    // Enlarged, small print may lose marks the engine finds at the page's
    // own size (a blurred monospace "m" read as "s"): it is read that way
    // too, and the reading the engine is surer of more of kept. Enlarged
    // print the engine is sure of nearly all of is read better so.
    const std::string resized = *text;
    double characters = 0.0;
    const double resizedSure = SureCharacters(api, &characters);
    const double unread = UnreadShare(api, ink, textHeight);
    if (resizedSure >= kSureEnough * characters && unread <= kLostShare) return true;
    text->clear();
    if (!read(grey, 0)) return false;
    if (SureCharacters(api) <= resizedSure) *text = resized;
    return true;
  }
  // Its own layout would read a table's cells column by column: each
  // region is read as one block, a table row by row, its rules painted out.
  page = PaintRules(page, rules, regions);
  const cv::Mat map = TextRegionMap(regions, page.size());
  api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  // The regions of columns that a photo parts, column by column.
  std::vector<size_t> inText;
  std::vector<cv::Rect> boxes;
  std::vector<int> lines;
  for (size_t i = 0; i < regions.size(); ++i)
    if (regions[i].kind == RegionKind::kText || regions[i].kind == RegionKind::kTable) {
      inText.push_back(i);
      boxes.push_back(regions[i].box);
      lines.push_back(static_cast<int>(InkBands(paper, regions[i].box).size()));
    }
  for (const size_t at : ColumnsInOrder(boxes, lines)) {
    const size_t i = inText[at];
    // The region alone: the print of others in its box is paper.
    const cv::Rect box = regions[i].box;
    cv::Mat outside, block = page(box).clone();
    cv::compare(map(box), cv::Scalar::all(static_cast<int>(i)), outside, cv::CMP_NE);
    block.setTo(cv::Scalar::all(255), outside);
    // A block cut tight to its print loses glyphs' edges to the engine
    // ("7" read as "/"): it gets a margin of paper.
    const int margin = std::max(kLeastMargin, textHeight);
    cv::copyMakeBorder(block, block, margin, margin, margin, margin, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    if (!read(block, resolution)) return false;
  }
  return true;
}
