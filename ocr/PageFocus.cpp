#include "ocr/PageFocus.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

namespace {

// Only the strongest edges are measured: 2 % of the pixels, with at least
// this much contrast around them.
constexpr double kEdgeShare = 0.02;
constexpr int kMinimumContrast = 40;
constexpr int kContrastWindow = 7;
// Steps up to this many grey levels are the paper's.
constexpr int kSmallStep = 12;
// Square tiles, one in every three along each side.
constexpr int kTile = 96;
constexpr int kTileStep = 3 * kTile;

// The paper's spread is measured over windows this wide, and read where
// this share of them is lower.
constexpr int kSpreadWindow = 5;
constexpr double kPaperShare = 0.25;

constexpr double kNoiseAfterSmoothing = 2.0;
// A page whose steps across the 8 x 8 grid are this many times those inside
// it was compressed hard; it is smoothed at least this much (its own pixels).
constexpr double kBlockyPage = 1.15;
constexpr double kDeblocking = 0.7;
// The paper spreads wider than its single pixels' noise tells (white noise
// spreads about 0.9 of it): it has grain, taken out by a median this wide.
// Grain of a few grey levels is left alone.
constexpr double kGrainShare = 1.5;
constexpr double kLeastGrain = 3.0;
// A page read as one with grain takes its single pixels' noise as no more
// than its paper's spread over this: the rest is grain, which its own
// filter takes out, not the smoothing before the sharpening.
constexpr double kGrainyNoiseShare = 2.0;
// Within this factor of its bound either way a test (grain, faint print) is close.
constexpr double kNearGrainBound = 1.25;
// Pages with less single pixels' noise than this (grey levels) are not dim:
// which way their grain is read matters little.
constexpr double kNoisyPage = 5.0;
constexpr int kGrainMedian = 3;
// Grain is taken out by non-local means of this strength against the
// paper's spread, over patches and a search window this wide. Faint print
// read at its own size (its contrast under this many times the paper's
// spread) has strokes too thin for the patches: a median takes it out there.
constexpr double kGrainDenoising = 1.5;
constexpr double kFaintPrint = 11.0;
constexpr int kPatch = 5;
constexpr int kSearchWindow = 11;
constexpr double kMinimumSmoothing = 0.3;
constexpr double kUnsharpSigma = 1.5;
constexpr double kUnsharpAmount = 4.0;
// The pixels and the Sobel blur a crisp step by about this much (pixels):
// crisp print's edges measure 0.5. The blur told by a page's edges is held
// within these bounds.
constexpr double kPixelBlur = 0.8;
constexpr double kLeastPrintBlur = 0.4;
constexpr double kMostPrintBlur = 1.6;
// Enlarged grainy print is deblurred (its paper's level found over windows
// this wide) in this many steps.
constexpr int kPaperWindow = 15;
constexpr int kDeblurSteps = 10;

// Appends f of every value of a float image, row by row.
template <typename F>
void AppendRows(const cv::Mat& image, F f, std::vector<float>* values) {
  for (int y = 0; y < image.rows; ++y) {
    const float* row = image.ptr<float>(y);
    for (int x = 0; x < image.cols; ++x) values->push_back(f(row[x]));
  }
}

// Appends the spread of the pixels in a small window about each pixel of a tile.
void AppendSpreads(const cv::Mat& tile, std::vector<float>* spreads) {
  cv::Mat floatTile, mean, square;
  tile.convertTo(floatTile, CV_32F);
  cv::blur(floatTile, mean, cv::Size(kSpreadWindow, kSpreadWindow));
  cv::blur(floatTile.mul(floatTile), square, cv::Size(kSpreadWindow, kSpreadWindow));
  square -= mean.mul(mean);
  AppendRows(square, [](float v) { return std::sqrt(std::max(v, 0.0f)); }, spreads);
}

// The paper's spread: the share of the windows that spread less.
double PaperSpread(std::vector<float>& spreads) {
  if (spreads.empty()) return 0.0;
  auto rank = spreads.begin() + static_cast<std::ptrdiff_t>(kPaperShare * (spreads.size() - 1));
  std::nth_element(spreads.begin(), rank, spreads.end());
  return *rank;
}

// The small steps between neighbours (the paper's, not the print's edges)
// of tiles whose 8 x 8 grid starts at their top left corner, on the grid and
// inside its blocks.
struct GridSteps {
  double grid = 0.0, inner = 0.0;
  long gridCount = 0, innerCount = 0;

  void Add(const cv::Mat& tile) {
    auto add = [&](int step, bool onGrid) {
      if (step > kSmallStep) return;
      (onGrid ? grid : inner) += step;
      ++(onGrid ? gridCount : innerCount);
    };
    for (int r = 0; r < tile.rows; ++r) {
      const uint8_t* row = tile.ptr<uint8_t>(r);
      const uint8_t* below = r + 1 < tile.rows ? tile.ptr<uint8_t>(r + 1) : nullptr;
      for (int c = 0; c + 1 < tile.cols; ++c) {
        add(std::abs(row[c + 1] - row[c]), (c + 1) % 8 == 0);
        if (below) add(std::abs(below[c] - row[c]), (r + 1) % 8 == 0);
      }
    }
  }

  // A tenth of a grey level keeps flat paper's ratio near 1.
  double Blockiness() const {
    if (gridCount == 0 || innerCount == 0) return 1.0;
    return (grid / static_cast<double>(gridCount) + 0.1) / (inner / static_cast<double>(innerCount) + 0.1);
  }
};

double Median(std::vector<float>& values) {
  if (values.empty()) return 0.0;
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

PageFocus MeasurePageFocus(const cv::Mat& grey) {
  PageFocus focus;
  if (grey.empty() || grey.type() != CV_8UC1 || grey.rows < 3 || grey.cols < 3) return focus;

  // Tiles spread over the page tell as much as the whole page, at a ninth of
  // the cost. Filters on a tile read the page around it. Tiles start on the
  // 8 x 8 grid of a compressed page.
  std::vector<float> gradients, ratios, contrasts, differences, spreads;
  std::vector<cv::Mat> tileGradients, tileContrasts;
  const cv::Mat window = cv::Mat::ones(kContrastWindow, kContrastWindow, CV_8U);
  const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 1, -2, 1, -2, 4, -2, 1, -2, 1);
  const size_t tiles =
      static_cast<size_t>((grey.rows + kTileStep - 1) / kTileStep) * ((grey.cols + kTileStep - 1) / kTileStep);
  gradients.reserve(tiles * kTile * kTile);
  differences.reserve(tiles * kTile * kTile);
  spreads.reserve(tiles * kTile * kTile);
  GridSteps steps;
  for (int y = 0; y < grey.rows; y += kTileStep)
    for (int x = 0; x < grey.cols; x += kTileStep) {
      const cv::Mat tile = grey(cv::Rect(x, y, std::min(kTile, grey.cols - x), std::min(kTile, grey.rows - y)));
      // Sobel scaled to grey levels per pixel.
      cv::Mat dx, dy, gradient, brightest, darkest, second;
      cv::Sobel(tile, dx, CV_32F, 1, 0, 3, 0.125);
      cv::Sobel(tile, dy, CV_32F, 0, 1, 3, 0.125);
      cv::magnitude(dx, dy, gradient);
      cv::dilate(tile, brightest, window);
      cv::erode(tile, darkest, window);
      tileGradients.push_back(gradient);
      tileContrasts.push_back(brightest - darkest);
      AppendRows(gradient, [](float v) { return v; }, &gradients);
      // The noise from the second differences, whose median ignores the ink edges.
      cv::filter2D(tile, second, CV_32F, kernel);
      AppendRows(second, [](float v) { return std::fabs(v); }, &differences);
      // The spread of small windows: the paper's are the lowest.
      AppendSpreads(tile, &spreads);
      steps.Add(tile);
    }
  auto edgeRank = gradients.begin() + static_cast<std::ptrdiff_t>((1.0 - kEdgeShare) * (gradients.size() - 1));
  std::nth_element(gradients.begin(), edgeRank, gradients.end());
  const float strong = std::max(*edgeRank, 1.0f);
  for (size_t t = 0; t < tileGradients.size(); ++t)
    for (int y = 0; y < tileGradients[t].rows; ++y) {
      const float* gradient = tileGradients[t].ptr<float>(y);
      const uint8_t* contrast = tileContrasts[t].ptr<uint8_t>(y);
      for (int x = 0; x < tileGradients[t].cols; ++x)
        if (gradient[x] >= strong && contrast[x] > kMinimumContrast) {
          ratios.push_back(gradient[x] / static_cast<float>(contrast[x]));
          contrasts.push_back(contrast[x]);
        }
    }
  focus.edgeSharpness = Median(ratios);
  focus.printContrast = Median(contrasts);
  // The kernel's L2 norm is 6; the median of |N(0, s)| is 0.6745 s.
  focus.noise = Median(differences) / (0.6745 * 6.0);
  focus.paperNoise = PaperSpread(spreads);
  focus.blockiness = steps.Blockiness();
  return focus;
}

double MeasurePaperSpread(const cv::Mat& grey) {
  if (grey.empty() || grey.type() != CV_8UC1 || grey.rows < 3 || grey.cols < 3) return 0.0;
  std::vector<float> spreads;
  for (int y = 0; y < grey.rows; y += kTileStep)
    for (int x = 0; x < grey.cols; x += kTileStep)
      AppendSpreads(grey(cv::Rect(x, y, std::min(kTile, grey.cols - x), std::min(kTile, grey.rows - y))), &spreads);
  return PaperSpread(spreads);
}

double MeasureBlockiness(const cv::Mat& image) {
  if (image.empty() || image.depth() != CV_8U || (image.channels() != 1 && image.channels() != 3)) return 1.0;
  GridSteps steps;
  cv::Mat grey;
  for (int y = 0; y < image.rows; y += kTileStep)
    for (int x = 0; x < image.cols; x += kTileStep) {
      const cv::Mat tile = image(cv::Rect(x, y, std::min(kTile, image.cols - x), std::min(kTile, image.rows - y)));
      if (image.channels() == 3) cv::cvtColor(tile, grey, cv::COLOR_BGR2GRAY);
      steps.Add(image.channels() == 3 ? grey : tile);
    }
  return steps.Blockiness();
}

namespace {

bool IsSoft(const PageFocus& focus) {
  return focus.edgeSharpness > 0.0 && focus.edgeSharpness < kSoftEdgeSharpness;
}

double GrainBound(const PageFocus& focus) { return std::max(kGrainShare * focus.noise, kLeastGrain); }

}  // namespace

bool HasGrain(const PageFocus& focus) {
  return focus.grainy >= 0 ? focus.grainy == 1 : focus.paperNoise > GrainBound(focus);
}

PageFocus GrainyReading(const PageFocus& focus) {
  PageFocus grainy = focus;
  grainy.grainy = 1;
  grainy.noise = std::min(focus.noise, focus.paperNoise / kGrainyNoiseShare);
  return grainy;
}

bool FaintPrint(const PageFocus& focus) {
  return focus.faint >= 0 ? focus.faint == 1 : focus.printContrast < kFaintPrint * focus.paperNoise;
}

bool NearFaintBound(const PageFocus& focus, double scale) {
  const double bound = kFaintPrint * focus.paperNoise;
  return focus.faint < 0 && scale <= 1.0 && IsSoft(focus) && HasGrain(focus) &&
         focus.printContrast > bound / kNearGrainBound && focus.printContrast < bound * kNearGrainBound;
}

bool NearGrainBound(const PageFocus& focus) {
  const double bound = GrainBound(focus);
  return focus.grainy < 0 && IsSoft(focus) && focus.noise >= kNoisyPage &&
         focus.paperNoise > bound / kNearGrainBound && focus.paperNoise < bound * kNearGrainBound;
}

namespace {

// The Gaussian that goes before the sharpening of a page scaled by `scale`.
double Smoothing(const PageFocus& focus, double scale) {
  // A Gaussian of sigma s leaves white noise at noise / (2 sqrt(pi) s). The
  // page was measured before it was scaled: shrunk, its pixels average the
  // noise of several; enlarged, each pixel's noise is spread over several.
  // Either way that much less is left to smooth.
  const double resampling = std::max(scale, 1.0 / scale);
  double smoothing = focus.noise / (resampling * 2.0 * std::sqrt(CV_PI) * kNoiseAfterSmoothing);
  // The steps of a page compressed into 8 x 8 blocks are smoothed away:
  // sharpened, they read as ink.
  if (focus.blockiness > kBlockyPage) smoothing = std::max(smoothing, kDeblocking * scale);
  return smoothing;
}

void Smooth(const cv::Mat& grey, double smoothing, cv::Mat* smoothed) {
  if (smoothing >= kMinimumSmoothing)
    cv::GaussianBlur(grey, *smoothed, cv::Size(), smoothing);
  else
    *smoothed = grey;
}

void UnsharpMask(const cv::Mat& source, cv::Mat* sharpened) {
  cv::Mat soft;
  cv::GaussianBlur(source, soft, cv::Size(), kUnsharpSigma);
  cv::addWeighted(source, 1.0 + kUnsharpAmount, soft, -kUnsharpAmount, 0.0, *sharpened);
}

// Richardson-Lucy on the ink (the paper's level less the page): the ink
// stays positive and thin strokes gather back what the blur spread, where
// a linear filter raises the grain as much as the strokes.
void DeblurInk(const cv::Mat& source, double sigma, cv::Mat* sharpened) {
  cv::Mat paper, observed;
  cv::dilate(source, paper, cv::Mat::ones(kPaperWindow, kPaperWindow, CV_8U));
  paper.convertTo(paper, CV_32F);
  cv::GaussianBlur(paper, paper, cv::Size(), kPaperWindow / 2);
  source.convertTo(observed, CV_32F);
  cv::subtract(paper, observed, observed);
  observed = cv::max(observed, 0.0f) + 1.0f;
  const int reach = 2 * static_cast<int>(std::ceil(3.0 * sigma)) + 1;
  const cv::Size window(reach, reach);
  // Each step goes on along the last one as far as the two agree: the same
  // sharpness in about half the steps.
  cv::Mat estimate = observed.clone(), previous, next, pushed, blurred, ratio, step, lastStep;
  for (int i = 0; i < kDeblurSteps; ++i) {
    const cv::Mat* ahead = &estimate;
    if (i >= 2) {
      const double push = std::clamp(step.dot(lastStep) / std::max(lastStep.dot(lastStep), 1e-12), 0.0, 1.0);
      cv::addWeighted(estimate, 1.0 + push, previous, -push, 0.0, pushed);
      cv::max(pushed, 1e-3, pushed);
      ahead = &pushed;
    }
    cv::GaussianBlur(*ahead, blurred, window, sigma);
    cv::divide(observed, blurred, ratio);
    cv::GaussianBlur(ratio, ratio, window, sigma);
    cv::multiply(*ahead, ratio, next);
    std::swap(step, lastStep);
    cv::subtract(next, *ahead, step);
    std::swap(previous, estimate);
    std::swap(estimate, next);
  }
  cv::Mat page = paper - (estimate - 1.0f);
  page.convertTo(*sharpened, CV_8U);
}

// The Gaussian blur of a page's print in its own pixels: a step blurred by
// sigma rises at most its contrast / (sigma sqrt(2 pi)).
double PrintBlur(const PageFocus& focus) {
  const double total = 1.0 / (std::sqrt(2.0 * CV_PI) * focus.edgeSharpness);
  return std::clamp(std::sqrt(std::max(0.0, total * total - kPixelBlur * kPixelBlur)), kLeastPrintBlur,
                    kMostPrintBlur);
}

}  // namespace

double SharpenedNoise(const PageFocus& focus, double scale) {
  if (!IsSoft(focus) || scale <= 0.0) return focus.noise;
  // The filters are linear: white noise comes out at the root of the sum of
  // the squared responses to one of its pixels, shared among the scale's
  // square of pixels. Pixels far enough apart that their responses do not
  // meet (an odd number of pixels apart, at several offsets to the scaled
  // grid), tell the mean response.
  constexpr int kSpacing = 17, kAcross = 4;
  cv::Mat impulses = cv::Mat::zeros(kSpacing * kAcross, kSpacing * kAcross, CV_32F), scaled, smoothed, sharpened;
  for (int i = 0; i < kAcross; ++i)
    for (int j = 0; j < kAcross; ++j) impulses.at<float>(kSpacing * i + kSpacing / 2, kSpacing * j + kSpacing / 2) = 1.0f;
  if (scale != 1.0)
    cv::resize(impulses, scaled, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
  else
    scaled = impulses;
  Smooth(scaled, Smoothing(focus, scale), &smoothed);
  UnsharpMask(smoothed, &sharpened);
  const double energy = sharpened.dot(sharpened) / (kAcross * kAcross * scale * scale);
  return focus.noise * std::sqrt(energy);
}

void MeasureGrainSpread(const cv::Mat& grey, double scale, PageFocus* focus) {
  if (!IsSoft(*focus) || !HasGrain(*focus) || scale <= 0.0 || grey.empty() || grey.type() != CV_8UC1) return;
  // The Gaussian of the scaled page in the page's own pixels, over the tiles
  // MeasurePageFocus reads, with the page around them.
  const double smoothing = Smoothing(*focus, scale) / scale;
  const int reach = static_cast<int>(std::ceil(3.0 * smoothing));
  std::vector<float> spreads;
  const size_t tiles =
      static_cast<size_t>((grey.rows + kTileStep - 1) / kTileStep) * ((grey.cols + kTileStep - 1) / kTileStep);
  spreads.reserve(tiles * kTile * kTile);
  const cv::Rect page(0, 0, grey.cols, grey.rows);
  for (int y = 0; y < grey.rows; y += kTileStep)
    for (int x = 0; x < grey.cols; x += kTileStep) {
      const cv::Rect tile(x, y, std::min(kTile, grey.cols - x), std::min(kTile, grey.rows - y));
      const cv::Rect around =
          cv::Rect(tile.x - reach, tile.y - reach, tile.width + 2 * reach, tile.height + 2 * reach) & page;
      cv::Mat smoothed;
      Smooth(grey(around), smoothing, &smoothed);
      AppendSpreads(smoothed(tile - around.tl()), &spreads);
    }
  focus->grainSpread = PaperSpread(spreads);
}

bool SharpenSoftPage(const cv::Mat& grey, const PageFocus& focus, double scale, cv::Mat* sharpened) {
  if (!IsSoft(focus) || scale <= 0.0) return false;
  cv::Mat source;
  Smooth(grey, Smoothing(focus, scale), &source);
  // Grain wider than a pixel (a dim frame's noise, resampled and compressed)
  // is left by the Gaussian and would be sharpened into specks that join the
  // lines: it is taken out first.
  if (HasGrain(focus)) {
    cv::Mat filtered;
    if (scale > 1.0 || !FaintPrint(focus)) {
      // Set for the grain the smoothing left, not the page's: stronger, it
      // takes faint strokes with the grain.
      const double grain = focus.grainSpread > 0.0 ? focus.grainSpread : focus.paperNoise;
      cv::fastNlMeansDenoising(source, filtered, static_cast<float>(kGrainDenoising * grain), kPatch, kSearchWindow);
    } else {
      cv::medianBlur(source, filtered, std::max(kGrainMedian, 2 * static_cast<int>(kGrainMedian * scale / 2) + 1));
    }
    source = filtered;
    // Enlarged, its strokes (a pixel or less of the page's own) are spread
    // over several pixels of the blur: sharpened, they stay grey.
    if (scale > 1.0) {
      DeblurInk(source, std::hypot(PrintBlur(focus) * scale, Smoothing(focus, scale)), sharpened);
      return true;
    }
  }
  UnsharpMask(source, sharpened);
  return true;
}

bool SharpenSoftPage(const cv::Mat& grey, cv::Mat* sharpened) {
  return SharpenSoftPage(grey, MeasurePageFocus(grey), 1.0, sharpened);
}

cv::Mat ThinnedInk(const cv::Mat& glyph) {
  cv::Mat thinned;
  cv::erode(glyph, thinned, cv::Mat::ones(2, 2, CV_8U));
  cv::max(thinned, glyph / 2, thinned);
  return thinned;
}
