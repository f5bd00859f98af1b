#include "ocr/DocOCR.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "imaging/CvCompat.h"
#include "ocr/GlyphRecognition.h"
#include "ocr/OCREngine.h"
#include "ocr/PageFocus.h"
#include "ocr/PageLayout.h"
#include "ocr/PagePictures.h"
#include "ocr/TextHeight.h"

namespace {

// GBK progress texts.
const char kPreprocessing[] = "\xCD\xBC\xCF\xF1\xD4\xA4\xB4\xA6\xC0\xED";  // 图像预处理
// 完成图像预处理，开始字符识别
const char kPreprocessed[] =
    "\xCD\xEA\xB3\xC9\xCD\xBC\xCF\xF1\xD4\xA4\xB4\xA6\xC0\xED\xA3\xAC\xBF\xAA\xCA\xBC\xD7\xD6\xB7\xFB\xCA\xB6\xB1\xF0";
// 字符识别中，识别处理已经完成
const char kRecognising[] =
    "\xD7\xD6\xB7\xFB\xCA\xB6\xB1\xF0\xD6\xD0\xA3\xAC\xCA\xB6\xB1\xF0\xB4\xA6\xC0\xED\xD2\xD1\xBE\xAD\xCD\xEA\xB3\xC9";

constexpr int kPageBlockSize = 51;
constexpr int kLineBlockSize = 11;
constexpr int kStrokeRadius = 5;
constexpr int kStrokeBand = 32;
constexpr int kMinimumBlockArea = 1024;
// A line read again from fainter ink takes what lies within this share of
// the print's height of its own marks.
constexpr double kFainterInkReach = 0.33;
// An enlarged grainy page's lines are read again from ink this far below the
// paper around it, fainter than its own binarisation's but above its grain.
constexpr int kGrainyFainterInkOffset = 18;
// A page of faded or grey print read poorly is read again binarised this
// share of its print's contrast below its paper, where that is less than
// the usual offset.
constexpr double kFaintInkShare = 0.25;
// Lines of grain read no closer than this; print read that closely is not
// grain.
constexpr double kGrainyLineDistance = 0.2;
// Marks of the line image smaller than this many of the page's own pixels
// are sharpened grain, not print.
constexpr double kGrainSpeckArea = 4.0;
// The marks of a line reach at least this share of the print's height to
// either side, so the blank of a full-width sign does not part its line.
constexpr double kJoiningReach = 0.6;
// A band of marks lower than this share of the print's height along most of
// a line (the dots atop a line of headline glyphs) joins that line when it
// lies within the gap share of it.
constexpr double kThinBand = 0.5;
constexpr double kThinBandGap = 0.3;
// Thin print may part along its horizontal strokes into an upper and a
// lower band, each at least twice the print's height long (a lone stroke's
// widened mark is shorter) and lower than this share of its height, that
// end within the reach share of it of each other on both sides and
// together are at least the least share of it high and at most the most.
constexpr double kHalfRow = 0.75;
constexpr double kHalfRowReach = 0.5;
constexpr double kSplitRowLeast = 0.8;
constexpr double kSplitRowMost = 1.25;
// A stroke at least this share of the print's height long is no grain.
constexpr double kHalfStroke = 0.5;
// A mark of a sharpened page no darker than this many times its sharpened
// noise under the paper around it is that noise: about three pixels in a
// hundred thousand reach so far.
constexpr double kNoiseReach = 4.0;
// Marks lower than this share of the print's height are specks: they reach
// no further than their own width.
constexpr double kSpeckShare = 0.3;
// Marks at least this many times the print's height are large print.
constexpr double kLargePrint = 1.5;
// Line skew: blocks at least this many times longer than thick tell it;
// turns beyond the maximum are not lines, within the tolerance the page is level.
constexpr double kLongBlockRatio = 4.0;
constexpr double kMaximumLineSkew = 20.0;
constexpr double kLevelTolerance = 0.5;
const char kSameLine[] = "      ";
const char kNextLine[] = "\r\n";

// Bridges each thin band of the widened line image (ink 255; its outlines
// given) to the nearest line above or below it, within the gap, that it runs
// along for at least half of that line's length. True when it bridged any.
bool JoinThinBands(cv::Mat* lines, const cvcompat::ContourList& outlines, int textHeight) {
  // Thin bands at least two glyphs long, and lines.
  std::vector<cv::Rect> thinBands, fullLines;
  for (const auto& outline : outlines) {
    const cv::Rect r = cv::boundingRect(outline);
    if (r.height >= kThinBand * textHeight)
      fullLines.push_back(r);
    else if (r.width >= 2 * textHeight)
      thinBands.push_back(r);
  }
  bool joined = false;
  for (const cv::Rect& thin : thinBands) {
    const cv::Rect* nearest = nullptr;
    int nearestGap = static_cast<int>(kThinBandGap * textHeight) + 1;
    for (const cv::Rect& other : fullLines) {
      const int overlap = std::min(thin.br().x, other.br().x) - std::max(thin.x, other.x);
      // The band runs along most of the line: the dots of its glyphs, not specks.
      if (2 * overlap < other.width) continue;
      const int gap = std::max(other.y - thin.br().y, thin.y - other.br().y);
      if (gap >= 0 && gap < nearestGap) {
        nearest = &other;
        nearestGap = gap;
      }
    }
    if (!nearest) continue;
    const int left = std::max(thin.x, nearest->x), right = std::min(thin.br().x, nearest->br().x);
    const int top = std::min(thin.br().y, nearest->br().y) - 1, bottom = std::max(thin.y, nearest->y) + 1;
    cv::rectangle(*lines, cv::Rect(left, top, right - left, bottom - top), cv::Scalar::all(255), cv::FILLED, cv::LINE_8);
    joined = true;
  }
  return joined;
}

// Whether the page ink (255) in `band` is strokes, not grain: a third of it
// lies in marks at least the speck share of the print's height long, and
// one of them is at least half its height long.
bool InkOfStrokes(const cv::Mat& inversePage, const cv::Rect& band, int textHeight) {
  cv::Mat labels, stats, centres;
  const int n = cv::connectedComponentsWithStats(inversePage(band) != 0, labels, stats, centres, 8, CV_32S);
  int ink = 0, strokes = 0, longest = 0;
  for (int i = 1; i < n; ++i) {
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    const int length = std::max(stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    ink += area;
    if (length >= kSpeckShare * textHeight) strokes += area;
    longest = std::max(longest, length);
  }
  return 3 * strokes > ink && longest >= kHalfStroke * textHeight;
}

// Bridges the upper and lower bands a row of thin print parted into (of the
// widened line image, ink 255; its outlines given): both lower than a row
// and longer than a lone stroke's mark, one above the other, ending alike
// on either side, together a row's height, and each of strokes. True when
// it bridged any.
bool JoinSplitRows(cv::Mat* lines, const cvcompat::ContourList& outlines, const cv::Mat& inversePage,
                   int textHeight) {
  std::vector<cv::Rect> halves;
  for (const auto& outline : outlines)
    if (const cv::Rect r = cv::boundingRect(outline);
        r.height < kHalfRow * textHeight && r.height >= kSpeckShare * textHeight && r.width >= 2 * textHeight)
      halves.push_back(r);
  const double reach = kHalfRowReach * textHeight;
  bool joined = false;
  for (const cv::Rect& upper : halves)
    for (const cv::Rect& lower : halves) {
      const cv::Rect both = upper | lower;
      if (lower.y <= upper.y || lower.br().y <= upper.br().y || both.height < kSplitRowLeast * textHeight ||
          both.height > kSplitRowMost * textHeight || std::abs(upper.x - lower.x) > reach ||
          std::abs(upper.br().x - lower.br().x) > reach)
        continue;
      if (!InkOfStrokes(inversePage, upper, textHeight) || !InkOfStrokes(inversePage, lower, textHeight)) continue;
      const int left = std::max(upper.x, lower.x), right = std::min(upper.br().x, lower.br().x);
      if (right <= left) continue;
      cv::rectangle(*lines, cv::Rect(left, both.y, right - left, both.height), cv::Scalar::all(255), cv::FILLED,
                    cv::LINE_8);
      joined = true;
    }
  return joined;
}

cv::Rect MarkBox(const cv::Mat& stats, int i) {
  return cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                  stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
}

// Calls f(x, y) for each pixel of mark i (of the labels and their stats).
template <typename F>
void ForEachMarkPixel(const cv::Mat& labels, const cv::Mat& stats, int i, F f) {
  const cv::Rect box = MarkBox(stats, i);
  for (int y = box.y; y < box.br().y; ++y) {
    const int* label = labels.ptr<int>(y);
    for (int x = box.x; x < box.br().x; ++x)
      if (label[x] == i) f(x, y);
  }
}

// Whitens (255) the pixels of a binary image whose marks' labels are
// flagged. Flagged marks are small: only their boxes are looked at.
void WhitenMarks(const cv::Mat& labels, const cv::Mat& stats, const std::vector<uint8_t>& flagged, cv::Mat* image) {
  for (int i = 1; i < static_cast<int>(flagged.size()); ++i)
    if (flagged[i]) ForEachMarkPixel(labels, stats, i, [image](int x, int y) { image->at<uint8_t>(y, x) = 255; });
}

// The ink of a block (its image `block` at `box` of the page `grey`) as a
// binarisation `offset` below the paper around it finds it: the block's
// own marks and what lies near them, no other line's.
cv::Mat FainterInk(const cv::Mat& grey, const cv::Mat& block, const cv::Rect& box, int textHeight, double offset) {
  const cv::Rect around = cv::Rect(box.x - kPageBlockSize, box.y - kPageBlockSize, box.width + 2 * kPageBlockSize,
                                   box.height + 2 * kPageBlockSize) & cv::Rect(0, 0, grey.cols, grey.rows);
  cv::Mat paper, near;
  cv::adaptiveThreshold(grey(around), paper, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, kPageBlockSize,
                        offset);
  const int reach = std::max(1, static_cast<int>(kFainterInkReach * textHeight));
  cv::dilate(block, near, cv::getStructuringElement(cv::MORPH_RECT, {2 * reach + 1, 2 * reach + 1}));
  cv::Mat ink = 255 - paper(box - around.tl());
  return ink & near;
}

// The binarisations' offset below the paper for print of the page's focus.
double InkOffset(double offset, const PageFocus& focus) {
  return focus.printContrast > 0.0 ? std::min(offset, kFaintInkShare * focus.printContrast) : offset;
}

bool Report(OCRProgressCallback progress, double fraction, const char* message) {
  return progress && progress(fraction, message) != 0;
}

}  // namespace

std::string GrainyModelPath(const std::string& modelPath) {
  static const std::string kExtension = ".tpl";
  const bool hasExtension = modelPath.size() > kExtension.size() &&
                            modelPath.compare(modelPath.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
  const std::string stem = hasExtension ? modelPath.substr(0, modelPath.size() - kExtension.size()) : modelPath;
  return stem + "_Dim" + kExtension;
}

void CDocOCR::Clear() {
  glyphReadings_.clear();
  ReleaseRecognitionEngine(engine_);
  ReleaseRecognitionEngine(grainyEngine_);
  grainyModelPath_.clear();
  grainyLoadTried_ = false;
  reader_ = nullptr;
}

bool CDocOCR::Initialize(const char* modelPath) {
  Clear();
  engine_ = LoadRecognitionEngine(modelPath);
  reader_ = engine_;
  if (engine_ && modelPath) grainyModelPath_ = GrainyModelPath(modelPath);
  return engine_ != nullptr;
}

COCREngine* CDocOCR::ReaderFor(bool grainyPage) {
  if (!grainyPage) return engine_;
  if (!grainyLoadTried_) {
    grainyLoadTried_ = true;
    // Without one, grainy pages are read by the main model; anything else
    // under its name (a link that leads nowhere included) is tried, and told
    // of when it does not load.
    std::error_code error;
    if (!grainyModelPath_.empty() &&
        std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(grainyModelPath_), error))) {
      grainyEngine_ = LoadRecognitionEngine(grainyModelPath_.c_str(), false);
      if (!grainyEngine_) {
        std::fprintf(stderr, "Grainy pages are read by the main recognition model: the model \"%s\" is damaged.\n",
                     grainyModelPath_.c_str());
        std::fflush(stderr);
      }
    }
  }
  return grainyEngine_ ? grainyEngine_ : engine_;
}

bool CDocOCR::Recognize(cv::Mat page, std::string* text, OCRProgressCallback progress, bool pageIsBinary) {
  if (!engine_ || !text) return false;
  std::vector<OCRTextBlock> blocks;
  double lineSkew = 0.0;
  // OpenCV reports trouble (an odd page type, memory) by throwing.
  if (!cvcompat::Guarded(false, [&] { return RecognizeBlocks(page, &blocks, progress, pageIsBinary, &lineSkew); }))
    return false;
  return JoinTextBlocks(blocks, text, lineSkew);
}

bool CDocOCR::RecognizeBlocks(cv::Mat page, std::vector<OCRTextBlock>* blocks, OCRProgressCallback progress,
                              bool pageIsBinary, double* lineSkew) {
  if (page.empty() || !engine_) return false;
  // Glyph readings are kept for one page.
  struct Forget {
    std::unordered_map<std::string, GlyphReading>& readings;
    COCREngine*& reader;
    COCREngine* engine;
    ~Forget() {
      readings.clear();
      reader = engine;
    }
  } forget{glyphReadings_, reader_, engine_};
  glyphReadings_.clear();
  if (StopRequested() || Report(progress, 0.0, kPreprocessing)) return false;
  cv::Mat grey = page;
  if (page.channels() > 1) cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
  // The page's focus and noise are measured where they are, before the
  // page is scaled: enlarging joins the noise of neighbouring pixels.
  PageFocus focus = pageIsBinary ? PageFocus() : MeasurePageFocus(grey);
  if (!pageIsBinary && frameBlockiness_ > 0.0) focus.blockiness = frameBlockiness_;
  // Faded print lies less far below its paper than the binarisations'
  // offset: a page whose print's contrast tells so, read poorly, is read
  // again binarised a share of that contrast below its paper, and the
  // reading the engine is surer of kept.
  double distance = 0.0;
  if (!PrepareAndRead(grey, focus, pageIsBinary, thresholdOffset_, progress, blocks, &distance, lineSkew)) return false;
  const double faintOffset = pageIsBinary ? thresholdOffset_ : InkOffset(thresholdOffset_, focus);
  if (faintOffset >= thresholdOffset_ || distance < kRereadDistance) return true;
  std::vector<OCRTextBlock> faint;
  double faintDistance = 0.0, faintSkew = 0.0;
  // Stopped, the first reading stands.
  if (!PrepareAndRead(grey, focus, false, faintOffset, nullptr, &faint, &faintDistance, &faintSkew)) return true;
  if (faintDistance < distance) {
    *blocks = std::move(faint);
    if (lineSkew) *lineSkew = faintSkew;
  }
  return true;
}

bool CDocOCR::PrepareAndRead(const cv::Mat& grey, PageFocus focus, bool pageIsBinary, double offset,
                             OCRProgressCallback progress, std::vector<OCRTextBlock>* blocks, double* meanDistance,
                             double* lineSkew) {
  // Headlines and small print are read at the size of body text; the
  // blocks keep the page's own coordinates.
  const int textHeight =
      pageIsBinary ? MeasureTextHeight(255 - grey) : MeasurePrintHeight(grey, kPageBlockSize, offset);
  const double scale = pageIsBinary ? 1.0 : TextScale(textHeight, grey.size());
  if (StopRequested()) return false;
  PreparedPage prepared;
  // A page whose grain, or whose print's contrast against it, lies near the
  // bound that tells it is prepared both ways.
  if (!pageIsBinary && NearGrainBound(focus)) {
    const bool grainy = HasGrain(focus);
    PageFocus other = grainy ? focus : GrainyReading(focus);
    other.grainy = grainy ? 0 : 1;
    focus.grainy = grainy ? 1 : 0;
    if (!PrepareBothWays(grey, focus, other, textHeight, scale, offset, &prepared)) return false;
  } else if (!pageIsBinary && NearFaintBound(focus, scale)) {
    PageFocus other = focus;
    focus.faint = FaintPrint(focus) ? 1 : 0;
    other.faint = 1 - focus.faint;
    if (!PrepareBothWays(grey, focus, other, textHeight, scale, offset, &prepared)) return false;
  } else if (!PreparePage(grey, focus, textHeight, scale, pageIsBinary, offset, &prepared)) {
    return false;
  }
  if (lineSkew) *lineSkew = EstimateLineSkew(prepared.blockImages);
  if (Report(progress, 0.05, kPreprocessed)) return false;
  blocks->clear();
  return ReadBlocks(prepared, 0, prepared.blockImages.size(), blocks, progress, meanDistance);
}

namespace {

// Large print (a headline's) has strokes too wide for the stroke filter,
// which leaves bits of their edges: the marks of its glyphs (at least
// kLargePrint print heights high, of a glyph's shape) join the lines
// whole.
void AddLargePrint(const cv::Mat& inversePage, int textHeight, cv::Mat* lines) {
  const int minHeight = static_cast<int>(std::ceil(kLargePrint * textHeight));
  for (const GlyphMark& glyph : GlyphShapedMarks(inversePage, textHeight, 0, minHeight))
    (*lines)(glyph.box).setTo(cv::Scalar::all(255), glyph.mask & inversePage(glyph.box));
}

}  // namespace

bool CDocOCR::PreparePage(cv::Mat grey, const PageFocus& measured, int textHeight, double scale, bool pageIsBinary,
                          double offset, PreparedPage* prepared) {
  PageFocus focus = measured;
  if (!pageIsBinary) MeasureGrainSpread(grey, scale, &focus);
  if (scale != 1.0) cv::resize(grey, grey, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
  // A photographed page is soft: blurred strokes fall apart in the line
  // image and read badly. Sharpened, it is read like a print; crisp pages
  // stay as they are.
  bool sharpenedPage = false;
  if (!pageIsBinary) {
    cv::Mat sharpened;
    if (SharpenSoftPage(grey, focus, scale, &sharpened)) {
      grey = sharpened;
      sharpenedPage = true;
    }
    prepared->grainy = sharpenedPage && HasGrain(focus);
    prepared->reader = ReaderFor(prepared->grainy);
    // Photographs and dark blocks are not print: read, they would be strays.
    WhitenPictures(&grey, static_cast<int>(textHeight * scale));
  }
  cv::Mat pageImage, lineImage;
  if (pageIsBinary) {
    pageImage = grey.clone();
    lineImage = grey.clone();
  } else {
    cv::adaptiveThreshold(grey, pageImage, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, kPageBlockSize,
                          offset);
    // Sharpened noise that passes for ink is specks among the print: they
    // would join cells and lines into blocks and be read. The filters that
    // take out grain are not linear: what they leave is measured on the
    // sharpened page itself, as the spread of its paper.
    if (sharpenedPage)
      DropNoiseSpecks(grey, HasGrain(focus) ? MeasurePaperSpread(grey) : SharpenedNoise(focus, scale),
                      static_cast<int>(kSpeckShare * textHeight * scale), &pageImage);
    if (scale > 1.0) {
      // Enlarged small print is too soft for the stroke filter: its glyphs'
      // strokes run together. The page image finds its lines.
      lineImage = pageImage.clone();
    } else {
      cv::Mat strokes;
      StrokeFilter(grey, kStrokeRadius, &strokes);
      cv::adaptiveThreshold(strokes, lineImage, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                            kLineBlockSize, offset);
    }
    // Sharpening raises a soft page's grain as well as its print: the
    // stroke filter's small window takes the grain for strokes, and specks
    // of it would join the lines into blocks. Enlarged small print keeps
    // its dots unless the page has grain.
    if (sharpenedPage && (scale <= 1.0 || HasGrain(focus)))
      KeepPrintedLineMarks(pageImage, scale <= 1.0, kGrainSpeckArea * scale * scale, &lineImage);
  }
  if (StopRequested()) return false;
  // The grain filter of an enlarged grainy page moves its glyphs' edges by
  // the page's own pixels: their places are no surer.
  prepared->pagePixel = sharpenedPage && HasGrain(focus) ? std::max(1.0, scale) : 1.0;
  prepared->grey = grey;
  prepared->binary = pageIsBinary;
  prepared->scale = scale;
  prepared->textHeight = static_cast<int>(textHeight * scale);
  DetectTextBlocks(lineImage, pageImage, &prepared->blockImages, &prepared->rectangles, prepared->textHeight);
  // The layout analysis puts the blocks of a page of columns, tables and
  // pictures into its regions' reading order.
  prepared->regions = PlaceInRegions(pageImage, prepared->textHeight, &prepared->blockImages, &prepared->rectangles);
  return true;
}

bool CDocOCR::PrepareBothWays(const cv::Mat& grey, const PageFocus& focus, const PageFocus& other, int textHeight,
                              double scale, double offset, PreparedPage* prepared) {
  PreparedPage otherWay;
  std::vector<OCRTextBlock> trial;
  double distance = 0.0, otherDistance = 0.0;
  if (!PreparePage(grey, other, textHeight, scale, false, offset, &otherWay) ||
      !ReadBlocks(otherWay, 0, kTrialLines, &trial, nullptr, &otherDistance) ||
      !PreparePage(grey, focus, textHeight, scale, false, offset, prepared) ||
      !ReadBlocks(*prepared, 0, kTrialLines, &trial, nullptr, &distance))
    return false;
  if (otherDistance < distance) *prepared = std::move(otherWay);
  return true;
}

bool CDocOCR::ReadBlocks(const PreparedPage& page, size_t first, size_t last, std::vector<OCRTextBlock>* blocks,
                         OCRProgressCallback progress, double* meanDistance) {
  reader_ = page.reader ? page.reader : engine_;
  const bool grainySmallPrint = page.grainy && page.scale > 1.0 && reader_ != engine_;
  const size_t n = page.blockImages.size();
  double distances = 0.0;
  int cells = 0;
  for (size_t i = first; i < std::min(last, n); ++i) {
    if (StopRequested()) return false;
    cv::Mat inkBright;
    cv::subtract(cv::Scalar::all(255), page.grey(page.rectangles[i]), inkBright);
    OCRTextBlock block;
    LineSureness sureness;
    RecognizeTextLine(page.blockImages[i], &block.text, inkBright, page.textHeight, page.pagePixel, &sureness);
    // Another reading of the line replaces it where the engine is surer of it.
    const auto readAgain = [&](const cv::Mat& ink, GlyphInk glyphs) {
      std::string text;
      LineSureness other;
      RecognizeTextLine(ink, &text, inkBright, page.textHeight, page.pagePixel, &other, glyphs);
      if (other.cells > 0 && other.distance < sureness.distance) {
        block.text = text;
        sureness = other;
      }
    };
    // Thin strokes of faint print fall apart in the page's binarisation:
    // a line read poorly is read again from fainter ink. A grainy page's
    // fainter ink is grain.
    if (!page.binary && !page.grainy && page.textHeight > 0 && sureness.cells > 0 &&
        sureness.distance >= kRereadDistance)
      readAgain(FainterInk(page.grey, page.blockImages[i], page.rectangles[i], page.textHeight, kFainterInkOffset),
                GlyphInk::kAsItIs);
    // Enlarged grainy print: its strokes thin out under the grain filter,
    // yet the deblurring spreads them. A line read closely (grain is not)
    // is read again from ink a little fainter, its glyphs thinned as well.
    if (grainySmallPrint && page.textHeight > 0 && !block.text.empty() && sureness.distance < kGrainyLineDistance) {
      readAgain(FainterInk(page.grey, page.blockImages[i], page.rectangles[i], page.textHeight,
                           kGrainyFainterInkOffset),
                GlyphInk::kAlsoThinned);
    }
    distances += sureness.distance * sureness.cells;
    cells += sureness.cells;
    const cv::Rect& r = page.rectangles[i];
    block.x = static_cast<int>(std::lround(r.x / page.scale));
    block.y = static_cast<int>(std::lround(r.y / page.scale));
    block.width = static_cast<int>(std::lround(r.width / page.scale));
    block.height = static_cast<int>(std::lround(r.height / page.scale));
    block.region = page.regions[i];
    blocks->push_back(block);
    if (progress) {
      const double fraction = 0.05 + 0.95 * static_cast<double>(i + 1) / static_cast<double>(n);
      char message[128];
      std::snprintf(message, sizeof message, "%s%.3f%%", kRecognising, fraction * 100.0);
      if (progress(fraction, message) != 0) return false;
    }
  }
  // A page read as nothing is read no closer than the reject distance.
  if (meanDistance) *meanDistance = cells > 0 ? distances / cells : rejectDistance_;
  return true;
}

bool CompareReadingOrder(const OCRTextBlock& a, const OCRTextBlock& b) {
  const int centreY = a.y + a.height / 2;
  if (centreY < b.y) return true;
  if (centreY > b.y + b.height) return false;
  return a.x + a.width / 2 <= b.x + b.width / 2;
}

bool JoinTextBlocks(const std::vector<OCRTextBlock>& blocks, std::string* text, double lineSkew) {
  std::vector<OCRTextBlock> level;
  for (const OCRTextBlock& block : blocks) level.push_back(lineSkew == 0.0 ? block : LevelTextBlock(block, lineSkew));
  text->clear();
  if (level.empty()) return false;
  const OCRTextBlock* previous = nullptr;
  const std::vector<OCRTextBlock> ordered = ReadingOrder(level);
  for (const OCRTextBlock& block : ordered) {
    // The next column's first line lies above the last one's: a new line.
    const int centre = block.y + block.height / 2;
    if (previous) *text += centre < previous->y + previous->height && centre > previous->y ? kSameLine : kNextLine;
    *text += block.text;
    previous = &block;
  }
  return true;
}

double EstimateLineSkew(const std::vector<cv::Mat>& blockImages) {
  std::vector<std::pair<double, double>> turns;  // (degrees, weight)
  double total = 0.0;
  for (const cv::Mat& block : blockImages) {
    const cv::Moments m = cv::moments(block, true);
    if (m.m00 <= 0.0) continue;
    // The ink's principal axes: a line's long axis at least four times its short one.
    const double spread = std::hypot(m.mu20 - m.mu02, 2.0 * m.mu11);
    const double major = m.mu20 + m.mu02 + spread, minor = m.mu20 + m.mu02 - spread;
    if (minor <= 0.0 || major < kLongBlockRatio * kLongBlockRatio * minor) continue;
    const double degrees = 0.5 * std::atan2(2.0 * m.mu11, m.mu20 - m.mu02) * 180.0 / CV_PI;
    if (std::fabs(degrees) > kMaximumLineSkew) continue;
    turns.emplace_back(degrees, block.cols);
    total += block.cols;
  }
  if (turns.empty()) return 0.0;
  // The weighted median: fragments and odd blocks do not pull it.
  std::sort(turns.begin(), turns.end());
  double seen = 0.0, skew = 0.0;
  for (const auto& [degrees, weight] : turns) {
    skew = degrees;
    if ((seen += weight) >= total / 2) break;
  }
  return std::fabs(skew) < kLevelTolerance ? 0.0 : skew;
}

OCRTextBlock LevelTextBlock(const OCRTextBlock& block, double skew) {
  const double a = skew * CV_PI / 180.0, c = std::cos(a), s = std::sin(a), sa = std::fabs(s);
  const double w = block.width, h = block.height;
  // The turned band of length L and thickness t spans w = L c + t |s| and
  // h = L |s| + t c; solved for L and t, neither below half the shorter side.
  const double det = c * c - sa * sa, floor = 0.5 * std::min(w, h);
  const double length = std::max((w * c - h * sa) / det, floor), thickness = std::max((h * c - w * sa) / det, floor);
  const double cx = block.x + w / 2, cy = block.y + h / 2;
  const double lx = cx * c + cy * s, ly = -cx * s + cy * c;
  OCRTextBlock level = block;
  level.x = static_cast<int>(std::lround(lx - length / 2));
  level.y = static_cast<int>(std::lround(ly - thickness / 2));
  level.width = static_cast<int>(std::lround(length));
  level.height = static_cast<int>(std::lround(thickness));
  return level;
}

void DetectTextBlocks(cv::Mat lineImage, cv::Mat pageImage, std::vector<cv::Mat>* blockImages,
                      std::vector<cv::Rect>* blockRectangles, int textHeight) {
  if (lineImage.empty()) return;
  blockImages->clear();
  cv::Mat lines, inversePage;
  cv::subtract(cv::Scalar::all(255), lineImage, lines);
  cv::subtract(cv::Scalar::all(255), pageImage, inversePage);
  // A table's rules would join its cells into one block and read as glyphs.
  if (const cv::Mat rules = FindRules(inversePage, textHeight); !rules.empty()) {
    lines.setTo(cv::Scalar::all(0), rules);
    inversePage.setTo(cv::Scalar::all(0), rules);
  }
  AddLargePrint(inversePage, textHeight, &lines);

  // Each mark widened to three times its width, or by the reach on either
  // side: the glyphs of a line merge.
  const int reach = static_cast<int>(kJoiningReach * textHeight);
  for (const auto& outline : cvcompat::FindOuterContours(lines)) {
    const cv::Rect r = cv::boundingRect(outline);
    const int side = r.height >= kSpeckShare * textHeight ? std::max(r.width, reach) : r.width;
    cv::rectangle(lines, cv::Rect(r.x - side, r.y, r.width + 2 * side, r.height), cv::Scalar::all(255), cv::FILLED,
                  cv::LINE_8);
  }
  cvcompat::ContourList outlines = cvcompat::FindOuterContours(lines);
  if (textHeight > 0 && JoinThinBands(&lines, outlines, textHeight)) outlines = cvcompat::FindOuterContours(lines);
  if (textHeight > 0 && JoinSplitRows(&lines, outlines, inversePage, textHeight))
    outlines = cvcompat::FindOuterContours(lines);

  const cv::Rect pageArea(0, 0, inversePage.cols, inversePage.rows);
  for (const auto& outline : outlines) {
    const cv::Rect r = cv::boundingRect(outline);
    if (r.area() < kMinimumBlockArea) continue;
    const cv::Rect grown = cv::Rect(r.x - 1, r.y - 1, r.width + 2, r.height + 2) & pageArea;
    if (grown.empty()) continue;
    cv::Mat mask = cv::Mat::zeros(grown.size(), CV_8U);
    cv::drawContours(mask, std::vector<std::vector<cv::Point>>{outline}, 0, cv::Scalar::all(255), cv::FILLED,
                     cv::LINE_8, cv::noArray(), INT_MAX, cv::Point(-grown.x, -grown.y));
    cv::Mat block;
    cv::bitwise_and(inversePage(grown), mask, block);
    blockImages->push_back(block);
    blockRectangles->push_back(grown);
  }
}

void DropNoiseSpecks(const cv::Mat& grey, double noise, int largest, cv::Mat* pageImage) {
  if (noise <= 0.0 || largest <= 0 || grey.size() != pageImage->size()) return;
  cv::Mat labels, stats, centres;
  const int n = cv::connectedComponentsWithStats(255 - *pageImage, labels, stats, centres, 8, CV_32S);
  std::vector<int> small;
  for (int i = 1; i < n; ++i)
    if (MarkBox(stats, i).width <= largest && MarkBox(stats, i).height <= largest) small.push_back(i);
  if (small.empty()) return;
  std::vector<int> darkest(static_cast<size_t>(n), 255);
  for (const int i : small)
    ForEachMarkPixel(labels, stats, i,
                     [&](int x, int y) { darkest[i] = std::min<int>(darkest[i], grey.at<uint8_t>(y, x)); });
  // The paper around a mark: the mean of the pixels of the binarisation's
  // block about it that are not ink (print nearby does not darken it). The
  // sums are whole: held in ints where the page cannot overflow them, they
  // are the same at half the memory.
  cv::Mat paper, paperGrey, paperSums, paperCounts;
  cv::threshold(*pageImage, paper, 0, 1, cv::THRESH_BINARY);
  // Paper is 255, ink 0: the grey of the paper alone.
  cv::bitwise_and(grey, *pageImage, paperGrey);
  const int depth = 255.0 * (grey.rows + 1.0) * (grey.cols + 1.0) < INT_MAX ? CV_32S : CV_64F;
  cv::integral(paperGrey, paperSums, depth);
  cv::integral(paper, paperCounts, depth);
  auto sum = [depth](const cv::Mat& sums, const cv::Rect& r) {
    const auto at = [&](int y, int x) {
      return depth == CV_32S ? static_cast<double>(sums.at<int>(y, x)) : sums.at<double>(y, x);
    };
    return at(r.br().y, r.br().x) - at(r.y, r.br().x) - at(r.br().y, r.x) + at(r.y, r.x);
  };
  std::vector<uint8_t> speck(static_cast<size_t>(n), 0);
  const cv::Rect page(0, 0, grey.cols, grey.rows);
  for (const int i : small) {
    const cv::Rect mark = MarkBox(stats, i);
    const cv::Rect block = cv::Rect(mark.x - kPageBlockSize / 2, mark.y - kPageBlockSize / 2,
                                    mark.width + kPageBlockSize, mark.height + kPageBlockSize) & page;
    const double papers = sum(paperCounts, block);
    speck[i] = papers > 0.0 && sum(paperSums, block) / papers - darkest[i] < kNoiseReach * noise;
  }
  WhitenMarks(labels, stats, speck, pageImage);
}

void KeepPrintedLineMarks(const cv::Mat& pageImage, bool nearPrint, double leastArea, cv::Mat* lineImage) {
  if (nearPrint) {
    // The page image's ink widened by a pixel (ink is 0): line ink elsewhere goes.
    cv::Mat nearInk;
    cv::erode(pageImage, nearInk, cv::Mat());
    cv::max(*lineImage, nearInk, *lineImage);
  }
  cv::Mat labels, stats, centres;
  const int n = cv::connectedComponentsWithStats(255 - *lineImage, labels, stats, centres, 8, CV_32S);
  std::vector<uint8_t> speck(static_cast<size_t>(n), 0);
  for (int i = 1; i < n; ++i) speck[i] = stats.at<int>(i, cv::CC_STAT_AREA) < leastArea;
  WhitenMarks(labels, stats, speck, lineImage);
}

void StrokeFilter(cv::Mat grey, int radius, cv::Mat* result) {
  if (grey.empty()) return;
  if (grey.channels() > 1) cv::cvtColor(grey, grey, cv::COLOR_BGR2GRAY);
  cv::Mat inverse;
  cv::subtract(cv::Scalar::all(255), grey, inverse);
  const int m = radius;
  // Samples outside the image read 255, which leaves the minimum alone: the
  // same as skipping the pair.
  cv::Mat padded;
  cv::copyMakeBorder(inverse, padded, m, m, m, m, cv::BORDER_CONSTANT, cv::Scalar::all(255));
  cv::Mat lowest(grey.size(), CV_8U, cv::Scalar::all(255));
  cv::Mat low, pair;
  static const int kDirections[4][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}};
  // A band of rows at a time: the images it goes over stay in the cache.
  for (int top = 0; top < grey.rows; top += kStrokeBand) {
    const cv::Rect band(m, m + top, grey.cols, std::min(kStrokeBand, grey.rows - top));
    auto shifted = [&](int dx, int dy) { return padded(band + cv::Point(dx, dy)); };
    cv::Mat bandLowest = lowest(band - cv::Point(m, m));
    for (const auto& d : kDirections) {
      low.create(band.size(), CV_8U);
      low.setTo(cv::Scalar::all(255));
      for (int k = 0; k < m; ++k) {
        const int back = 1 - m + k, front = 1 + k;
        cv::max(shifted(back * d[0], back * d[1]), shifted(front * d[0], front * d[1]), pair);
        cv::min(low, pair, low);
      }
      // The best direction stands out most: the smallest "low".
      cv::min(bandLowest, low, bandLowest);
    }
  }
  // best = max(0, inverse - lowest), then 255 - best; the outermost frame stays 255.
  cv::Mat best;
  cv::subtract(inverse, lowest, best);
  *result = cv::Mat(grey.size(), CV_8U, cv::Scalar::all(255));
  if (grey.rows > 2 && grey.cols > 2) {
    const cv::Rect inner(1, 1, grey.cols - 2, grey.rows - 2);
    cv::Mat target = (*result)(inner);
    cv::subtract(cv::Scalar::all(255), best(inner), target);
  }
}
