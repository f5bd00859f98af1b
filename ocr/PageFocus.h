#pragma once
// How sharp and how noisy a page's ink is, and the sharpening that brings a
// soft page (a desk photograph: blur about a pixel, twice resampled) back to
// the crisp strokes the line finder and the glyph reader expect. Crisp pages
// are left alone.
#include <opencv2/core.hpp>

struct PageFocus {
  // Median, over the page's strongest edges, of the gradient against the
  // local contrast: about 0.5 for crisp print, about 0.33 under a blur of a
  // pixel; 0 when the page holds no edge worth measuring.
  double edgeSharpness = 0.0;
  // Standard deviation of the pixel noise, grey levels, from the second
  // differences: the noise of single pixels.
  double noise = 0.0;
  // The spread of the paper between the marks, grey levels: noise of any
  // grain, that of a resampled or compressed page too.
  double paperNoise = 0.0;
  // The steps across the page's 8 x 8 grid against those inside it: about 1
  // for a page, well above for one that was JPEG-compressed hard.
  double blockiness = 1.0;
  // Median contrast around the strongest edges, grey levels: the print's.
  double printContrast = 0.0;
  // The paper's spread as the grain filter meets it, at the page's own size
  // (MeasureGrainSpread); 0 until measured, when the paper's spread stands in.
  double grainSpread = 0.0;
  // 1 or 0 where whether the page has grain is settled (the page read both
  // ways near the bound); -1: the spreads tell (HasGrain).
  int grainy = -1;
  // The same for whether its print is faint against its grain (FaintPrint).
  int faint = -1;
};

// Measures an 8-bit one-channel page.
PageFocus MeasurePageFocus(const cv::Mat& grey);
// MeasurePageFocus(grey).paperNoise alone, at a fraction of the cost.
double MeasurePaperSpread(const cv::Mat& grey);
// The blockiness (as PageFocus::blockiness) of an 8-bit grey or BGR image
// whose 8 x 8 grid starts at its top left corner: a camera frame as it was
// compressed. A page cut from it turned, or off the grid, keeps the blocks
// but not their grid; 1 for an image of another type.
double MeasureBlockiness(const cv::Mat& image);

// True when the paper spreads wider than its single pixels' noise tells:
// grain wider than a pixel (a dim frame's noise, resampled and compressed).
bool HasGrain(const PageFocus& focus);
// True when the paper's spread lies within a quarter of the bound HasGrain
// sets it against, of a soft page with noise of five grey levels or more
// (a dim room's): a hair either way flips the test.
bool NearGrainBound(const PageFocus& focus);
// True when a grainy page's print is faint against its grain (its contrast
// under 11 times the paper's spread): read at its own size, its strokes are
// too thin for the filter that takes out the grain of other print.
bool FaintPrint(const PageFocus& focus);
// True when that test of a soft grainy page read at its own size (`scale`
// 1 or less) lies within a quarter of its bound either way.
bool NearFaintBound(const PageFocus& focus, double scale);
// The focus of a page that failed the grain test read as one with grain
// (grainy 1): its single pixels' noise no more than half its paper's
// spread, the rest taken for grain.
PageFocus GrainyReading(const PageFocus& focus);

// The paper's spread of a soft page with grain (8-bit, one channel, before
// it is scaled by `scale`), once smoothed as SharpenSoftPage smooths it
// before taking its grain out: that smoothing lowers the grain, and a filter
// set for the grain it no longer has takes faint strokes with it. Measured on
// the page's own pixels, the Gaussian taken to them: enlarging spreads each
// pixel's noise over several, which tells nothing of the grain. Sets
// focus->grainSpread; other pages are left as they are.
void MeasureGrainSpread(const cv::Mat& grey, double scale, PageFocus* focus);

// Below this edge sharpness a page is soft.
constexpr double kSoftEdgeSharpness = 0.42;

// A sharpened copy of a soft page (8-bit, one channel) whose `focus` was
// measured before it was scaled by `scale`: smoothed only as far as needed
// to bring its single pixels' noise under two grey levels, smoothed across
// the blocks of a hard JPEG compression, its grain taken out, then
// unsharp-masked (enlarged grainy print: its blur undone). False, and
// *sharpened untouched, for a crisp or blank page.
bool SharpenSoftPage(const cv::Mat& grey, const PageFocus& focus, double scale, cv::Mat* sharpened);
// The standard deviation of the page's single-pixel noise after the page is
// scaled by `scale` and sharpened as SharpenSoftPage sharpens it (its grain
// filters aside); the noise as measured for a page left as it is.
double SharpenedNoise(const PageFocus& focus, double scale);
// The same for a page measured as it is.
bool SharpenSoftPage(const cv::Mat& grey, cv::Mat* sharpened);

// A glyph's ink (8-bit, one channel, ink bright) a pixel thinner, each
// pixel keeping at least half its own: deblurred, the strokes of enlarged
// grainy print spread wider than print's, and a few glyphs then read as
// another.
cv::Mat ThinnedInk(const cv::Mat& glyph);
