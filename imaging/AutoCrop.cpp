#include "imaging/AutoCrop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "imaging/CvCompat.h"
#include "imaging/DocumentDetection.h"
#include "imaging/RectCut.h"
#include "imaging/SheetCorners.h"

namespace {

// Documents covering less of the frame than this are never trimmed.
constexpr double kMinCoverageToTrim = 0.08;
// A sheet whose corners lie further than this share of its shorter side from
// its rectangle's is seen at an angle: it is cut by its own corners.
constexpr double kSquareOnTolerance = 0.03;
// The sheet's edges are looked for this far across its outline's corners:
// this share of its shorter side, at least these pixels.
constexpr double kEdgeReachShare = 0.05, kLeastEdgeReach = 16.0;
// A rectangle whose sides all lie this close to the edges is cut as it is.
constexpr double kOnEdgesPixels = 5.0;
// Paper left between a trimmed side and the print nearest to it.
constexpr int kPrintClearance = 2;
constexpr float kAffineMinAreaRatio = 0.03f;
constexpr int kAffineDefaultMargin = 5;

// How far the rectangle's sides lie from the edges found for them: the
// furthest a corner moves across either side it joins.
double SidesOff(const SheetQuad& square, const SheetQuad& edges) {
  const cv::Point2f across[2] = {square[1] - square[0], square[3] - square[0]};
  double off = 0.0;
  for (size_t k = 0; k < 4; ++k)
    for (const cv::Point2f& side : across) {
      const double length = cv::norm(side);
      if (length > 0.0) off = std::max(off, std::fabs((edges[k] - square[k]).dot(side)) / length);
    }
  return off;
}

// How far marks reach into a band along one side: `band` has that side as
// its row 0. Dark marks (darker than their surroundings by several times
// the paper's grain) count when they are character-sized: not touching the
// cut's edges (the sheet's edge, its shadow, desk), not running along most
// of the side, at least a few pixels across. The least distance of such a
// mark from the side; `none` when there is none.
int NearestPrint(const cv::Mat& band, int none) {
  cv::Mat smooth, local, diff;
  cv::GaussianBlur(band, smooth, cv::Size(3, 3), 0);
  const int block = std::max(15, (std::min(band.rows, band.cols) / 2) | 1);
  cv::blur(smooth, local, cv::Size(block, block), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  cv::subtract(local, smooth, diff, cv::noArray(), CV_16S);  // darkness against the surroundings
  // The grain: median absolute darkness, most of the band being paper.
  std::vector<short> values(diff.begin<short>(), diff.end<short>());
  for (short& v : values) v = short(std::abs(v));
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  const double grain = 1.4826 * values[values.size() / 2];
  const cv::Mat dark = diff > std::max(8.0, 5.0 * grain);
  cv::Mat labels, stats, centres;
  const int count = cv::connectedComponentsWithStats(dark, labels, stats, centres, 8, CV_32S);
  int nearest = none;
  for (int i = 1; i < count; ++i) {
    const int top = stats.at<int>(i, cv::CC_STAT_TOP), width = stats.at<int>(i, cv::CC_STAT_WIDTH);
    const int height = stats.at<int>(i, cv::CC_STAT_HEIGHT), area = stats.at<int>(i, cv::CC_STAT_AREA);
    const int left = stats.at<int>(i, cv::CC_STAT_LEFT);
    const bool touchesEdges = top < 2 || left == 0 || left + width == band.cols;
    if (touchesEdges || width > band.cols / 2 || std::max(width, height) < 4 || area < 8) continue;
    nearest = std::min(nearest, top);
  }
  return nearest;
}

// The margin to trim from each side (left, top, right, bottom) of a cut-out:
// the whole margin, or where print lies within it, less so that it is kept
// whole.
std::array<int, 4> TrimsClearOfPrint(const cv::Mat& cut, int margin) {
  cv::Mat grey;
  if (cut.channels() == 1)
    grey = cut;
  else
    cv::cvtColor(cut, grey, cut.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
  if (grey.depth() != CV_8U) grey.convertTo(grey, CV_8U, grey.depth() == CV_16U ? 1.0 / 256 : 1.0);
  // Deep enough to see a mark that reaches into the margin whole.
  const int depth = std::min({3 * margin, grey.cols / 2, grey.rows / 2});
  std::array<int, 4> trims{};
  for (int side = 0; side < 4; ++side) {
    cv::Mat band;
    switch (side) {
      case 0: cv::transpose(grey.colRange(0, depth), band); break;
      case 1: band = grey.rowRange(0, depth); break;
      case 2: cv::flip(grey.colRange(grey.cols - depth, grey.cols).t(), band, 0); break;
      default: cv::flip(grey.rowRange(grey.rows - depth, grey.rows), band, 0); break;
    }
    const int nearest = NearestPrint(band, margin);
    trims[side] = nearest < margin ? std::max(0, nearest - kPrintClearance) : margin;
  }
  return trims;
}

// Cuts a found rectangle out of the frame with the margin applied; empty when
// nothing would be left. A sheet seen at an angle (its outline given, one
// sheet enclosing `outlineArea`) is cut by its corners, so that no desk is
// left in the cut-out's corners. The outline, drawn on a shrunk frame, lies
// pixels off the sheet's edges: the corners or the rectangle are moved onto
// the edges found in the frame first, the rectangle kept upright (and as it
// is where it lies on them already).
cv::Mat CutWithMargin(const cv::Mat& image, cv::RotatedRect rect, int margin,
                      const std::vector<cv::Point>* outline = nullptr, double outlineArea = 0.0,
                      cv::Vec4i* trimmed = nullptr) {
  const double coverage = double(rect.size.width) * rect.size.height / image.cols / image.rows;
  SheetQuad quad;
  const bool slanted =
      margin >= 0 && outline && FindSheetQuad(*outline, outlineArea, rect, kSquareOnTolerance, &quad);
  if (margin >= 0 && outline) {
    const double reach = std::max(kLeastEdgeReach, kEdgeReachShare * std::min(rect.size.width, rect.size.height));
    SheetQuad edges;
    // Corners the outline put beyond the edges' reach are looked for from
    // the rectangle's instead.
    const SheetQuad square = RectangleCorners(rect);
    if (slanted && (RefineSheetCorners(image, quad, reach, &edges) || RefineSheetCorners(image, square, reach, &edges))) {
      quad = edges;
    } else if (!slanted && RefineSheetCorners(image, square, reach, &edges) &&
               SidesOff(square, edges) > kOnEdgesPixels) {
      rect = RectangleOn(edges, rect);
    }
  }
  if (margin < 0) {
    const float grow = -2.0f * float(margin);
    rect.size.width += grow;
    rect.size.height += grow;
  }
  cv::Mat cut = slanted ? CutSheetQuad(image, quad) : ExtractRotatedRect(rect, image);
  if (cut.empty() || margin <= 0 || coverage < kMinCoverageToTrim) return cut;
  if (cut.cols <= 2LL * margin || cut.rows <= 2LL * margin) return cv::Mat();
  const std::array<int, 4> trim = TrimsClearOfPrint(cut, margin);
  if (trimmed) *trimmed = cv::Vec4i(trim[0], trim[1], trim[2], trim[3]);
  return cut(cv::Rect(trim[0], trim[1], cut.cols - trim[0] - trim[2], cut.rows - trim[1] - trim[3])).clone();
}

// The outline point nearest to p (p itself for an empty outline).
cv::Point2f SnapToOutline(cv::Point2f p, const std::vector<cv::Point>& outline) {
  double best = 1e11;
  cv::Point2f snapped = p;
  for (const auto& q : outline) {
    const double dx = double(p.x) - q.x, dy = double(p.y) - q.y;
    if (std::fabs(dx) + std::fabs(dy) > best) continue;
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (distance < best) {
      best = distance;
      snapped = cv::Point2f(float(q.x), float(q.y));
    }
  }
  return snapped;
}

}  // namespace

bool AutoCropDocument(cv::Mat image, float minAreaRatio, int margin, float scale, int sobelKernel,
                      int medianKernel, double thresholdFactor, cv::Mat* out, cv::Vec4i* trimmed) {
  if (!out) return false;
  cv::RotatedRect rect;
  std::vector<cv::Point> outline;
  double area = 0.0;
  if (!FindDocumentRectAndContour(&rect, medianKernel, sobelKernel, &outline, scale, minAreaRatio, image,
                                  thresholdFactor, &area))
    return false;
  cv::Vec4i trim;
  cv::Mat cut = cvcompat::Guarded(cv::Mat(), [&] { return CutWithMargin(image, rect, margin, &outline, area, &trim); });
  if (cut.empty()) return false;
  *out = cut;
  if (trimmed) *trimmed = trim;
  return true;
}

bool AutoCropDocuments(cv::Mat image, float minAreaRatio, int margin, float scale, int sobelKernel,
                       int medianKernel, double thresholdFactor, std::vector<cv::Mat>* out) {
  if (!out) return false;
  out->clear();
  std::vector<cv::RotatedRect> rects;
  if (!FindDocumentRects(&rects, medianKernel, sobelKernel, scale, minAreaRatio, image, thresholdFactor))
    return false;
  for (const auto& rect : rects) {
    cv::Mat cut = cvcompat::Guarded(cv::Mat(), [&] { return CutWithMargin(image, rect, margin); });
    if (!cut.empty()) out->push_back(cut);
  }
  return !out->empty();
}

bool AutoCropDocumentAffine(cv::Mat image, float scale, int margin, int sobelKernel, int medianKernel,
                            double thresholdFactor, cv::Mat* out) {
  if (!out) return false;
  cv::RotatedRect rect;
  std::vector<cv::Point> outline;
  if (!FindDocumentRectAndContour(&rect, medianKernel, sobelKernel, &outline, scale, kAffineMinAreaRatio, image,
                                  thresholdFactor))
    return false;
  if (std::fabs(rect.angle) > 45.0f) {
    rect.angle += 90.0f;
    std::swap(rect.size.width, rect.size.height);
  }
  const float cx = rect.center.x, cy = rect.center.y, w = rect.size.width, h = rect.size.height;
  const cv::Point2f unturned[4] = {{cx - w / 2, cy - h / 2}, {cx + w / 2, cy - h / 2},
                                   {cx + w / 2, cy + h / 2}, {cx - w / 2, cy + h / 2}};
  std::vector<cv::Point2f> corners;
  for (const auto& p : unturned) corners.push_back(SnapToOutline(RotatePointAboutCentre(rect, p.x, p.y), outline));
  const std::vector<cv::Point2f> upright{{0, 0}, {w, 0}, {w, h}, {0, h}};
  const cv::Mat m = cvcompat::EstimateAffine(upright, corners);
  if (m.empty()) return false;

  if (margin < 0) margin = kAffineDefaultMargin;
  if (2.0f * float(margin) > h) margin = 0;
  if (2.0f * float(margin) > w) margin = 0;
  const double rowsWanted = double(h) - 2.0 * margin, colsWanted = double(w) - 2.0 * margin;
  if (!(rowsWanted >= 1.0) || !(colsWanted >= 1.0) || rowsWanted > INT32_MAX || colsWanted > INT32_MAX) return false;
  const int rows = int(rowsWanted), cols = int(colsWanted);
  cv::Mat result = cvcompat::Guarded(cv::Mat(), [&] {
    const cv::Matx23d t(m);
    cv::Mat mapX(rows, cols, CV_32F), mapY(rows, cols, CV_32F);
    for (int i = 0; i < rows; ++i) {
      float* px = mapX.ptr<float>(i);
      float* py = mapY.ptr<float>(i);
      const double v = double(i) + margin;
      for (int j = 0; j < cols; ++j) {
        const double u = double(j) + margin;
        px[j] = float(t(0, 0) * u + t(0, 1) * v + t(0, 2));
        py[j] = float(t(1, 0) * u + t(1, 1) * v + t(1, 2));
      }
    }
    cv::Mat warped;
    cv::remap(image, warped, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return warped;
  });
  if (result.empty()) return false;
  *out = result;
  return true;
}
