#pragma once
// The layout of a recognised page: its regions (text, tables, pictures,
// rules) and their reading order from Tesseract's layout analysis; the rules
// of a ruled table are taken out before the text's blocks are found, and the
// blocks are put in reading order region by region, column by column where
// a region sets its text in columns.
#include <vector>

#include <opencv2/core.hpp>

struct OCRTextBlock;
namespace tesseract {
class TessBaseAPI;
}

// A mark no longer than kGlyphMarkSize print heights either way, and no
// thinner than kThinMark of one, is a glyph (a headline's), whatever its
// strokes' length.
constexpr double kGlyphMarkSize = 4.0;
constexpr double kThinMark = 0.5;

// The glyph-shaped marks of a binary image (8-bit, ink non-zero) whose
// longer side reaches minLonger and whose height reaches minHeight: each
// its box and its own pixels (a mask of the box's size). Marks are told at
// half size, which is plenty and four times as quick.
struct GlyphMark {
  cv::Rect box;
  cv::Mat mask;
};
std::vector<GlyphMark> GlyphShapedMarks(const cv::Mat& ink, int textHeight, int minLonger, int minHeight);

// The rules of a binary image (8-bit, ink non-zero) as a mask: runs of ink
// at least kRuleLength times the print's height long, along the rows or the
// columns, outside marks of a glyph's shape, and their soft edges. Rules are
// not text and must not join a table's cells into one block. Empty when
// there is none or no print height.
constexpr double kRuleLength = 2.5;
cv::Mat FindRules(const cv::Mat& ink, int textHeight);

// The resolution every page is analysed at, whatever its print's size: the
// analysis's own bounds then hold alike for every page (at a page's true
// resolution it takes narrow columns for a table now and then).
constexpr int kLayoutResolution = 300;

// A region of a page as the layout analysis finds it: its kind, its
// outline's bounding box and the outline itself (page pixels).
enum class RegionKind { kText, kTable, kPicture, kRule };
struct PageRegion {
  RegionKind kind = RegionKind::kText;
  cv::Rect box;
  std::vector<cv::Point> outline;
};
// The regions of a page (8-bit, one channel, ink dark; grey or binary) in
// reading order: newspaper columns one after the other, a headline before
// the columns under it, a caption where it stands. Empty when the analysis
// finds nothing or fails. `textHeight`, the print's height in pixels where
// measured, tells how near rules must lie to form one ruled table.
std::vector<PageRegion> AnalysePageLayout(const cv::Mat& page, int textHeight = 0);
// The same by `api` (started with a language, or for analysis alone), left
// holding the page laid out in PSM_AUTO_ONLY: its next Recognize, with no
// SetImage between, reads by that layout and does not lay the page out again.
std::vector<PageRegion> AnalysePageLayout(tesseract::TessBaseAPI& api, const cv::Mat& page, int textHeight);

// The reading order of `boxes` given in reading order, but each table
// read after every box standing above it, and each box before every one
// below it (over half the narrower one's width at least, sharing no more
// than half the shorter one's rows): the analysis may give a table before
// a slip's title above it, a slip's line or a headline after what stands
// below it. Boxes side by side, as newspaper columns, keep their order; a
// box under one of them, reaching into no other, is read right after it.
enum class UnitKind { kOther, kTable };
std::vector<size_t> TablesInPlace(const std::vector<cv::Rect>& boxes, const std::vector<UnitKind>& kinds);

// The reading order of blocks that another engine laid out and gave in
// `boxes`' order, each holding `lines` lines: where blank strips down the
// page part them into columns, each holding a block of running text (three
// lines or more), column by column, left to right; where blank rows across
// part them, section by section, top to bottom; the rest in the order
// given. Photos across the columns part their text into blocks, which the
// engine reads across the columns, row of blocks by row.
std::vector<size_t> ColumnsInOrder(const std::vector<cv::Rect>& boxes, const std::vector<int>& lines);

// The region of each pixel of a page of `size`: the index into `regions` of
// the text or table region whose outline holds it (a smaller region over a
// larger one), -1 outside them (CV_32S).
cv::Mat TextRegionMap(const std::vector<PageRegion>& regions, cv::Size size);

// The analysis takes narrow newspaper columns whose lines share baselines
// for a table now and then. A table region no rule touches whose ink (0 on
// `page`) parts at blanks of 0.6 print heights down its whole height
// becomes its columns, each a text region in its place, left to right,
// where each is 6 print heights wide at least, as a column of running text:
// a slip's narrow columns of items, counts and prices keep their rows.
// Whether they are read as a table's rows after all is TableRowGroups' to
// tell.
void ColumnsOfTables(std::vector<PageRegion>* regions, const cv::Mat& page, int textHeight);

// The place in reading order (OCRTextBlock::region) of each block found on
// a binary page image (ink 0) by DetectTextBlocks (8-bit block images, ink
// non-zero): all -1 for a page of one column of lines, else twice the place
// of the text or table region holding most of its ink plus one, or, for
// ink outside every region, twice that of the first region below it. A
// block joined across a gutter is cut into its regions' pieces. Regions
// holding one table's rows (TableRowGroups) take the first one's place, so
// their rows are read across.
std::vector<int> PlaceInRegions(const cv::Mat& pageImage, int textHeight, std::vector<cv::Mat>* blockImages,
                                std::vector<cv::Rect>* blockRectangles);

// The blocks in reading order: group by group of OCRTextBlock::region
// (lowest first, -1 last), and within a group as follows. Blocks that stand
// in columns (a blank strip down the page with lines on either side, most
// of them long) are read column by column, left to right; blocks reaching
// across most of the page (a title above the columns) part it into
// sections read top to bottom. Elsewhere, and within a column, blocks are
// read by lines (CompareReadingOrder).
std::vector<OCRTextBlock> ReadingOrder(const std::vector<OCRTextBlock>& blocks);
