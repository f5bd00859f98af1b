#include "imaging/SheetCorners.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "imaging/CvCompat.h"

namespace {

// The hull is simplified within this share of its perimeter.
constexpr double kSimplifyShare = 0.02;
// An outline enclosing less than this share of its hull traces the sheet's
// edges, not its face (a sheet reaching the frame's borders, the detector's
// edges found apart, a shade's edge across it): its area tells nothing, and
// its hull's corners are taken as they are. Things lying beside a sheet
// join its face (DocumentDetection.h).
constexpr double kFaceShare = 0.5;

// A corner lies on the hull's rectangle's edges within this many steps of
// the outline (the detector's pixels in the frame's); a sheet seen at an
// angle has a corner further than this many from the rectangle's, as well
// as beyond the tolerance: nearer, the rectangle is the surer fit.
constexpr double kOnEdgeSteps = 2.5;
// Or within this share of the rectangle's shorter side: the corners of a
// large sheet seen at an angle lie as far inside it as the outline's
// simplification lets them.
constexpr double kOnEdgeShare = 0.015;
constexpr double kSlantSteps = 4.0;

// The outline's step: the least reach along either axis from one of its
// points to the next (its straight runs are kept as their ends).
double OutlineStep(const std::vector<cv::Point>& outline) {
  int least = 0;
  for (size_t i = 1; i < outline.size(); ++i)
    for (int reach : {std::abs(outline[i].x - outline[i - 1].x), std::abs(outline[i].y - outline[i - 1].y)})
      if (reach > 0 && (least == 0 || reach < least)) least = reach;
  return std::max(1, least);
}

double Distance(cv::Point2f a, cv::Point2f b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

// How far the corner furthest inside the rectangle around the hull, turned
// along the mean of the quadrilateral's top and bottom, lies from its edges.
// The simplified hull may turn short of the sheet's corner: each corner is
// taken as the hull's point within `reach` of it that reaches furthest its
// way from the quadrilateral's centre.
double OffEdges(const std::vector<cv::Point>& hull, const SheetQuad& quad, double reach) {
  const cv::Point2f centre = (quad[0] + quad[1] + quad[2] + quad[3]) / 4.0f;
  SheetQuad outermost = quad;
  for (cv::Point2f& corner : outermost) {
    const cv::Point2f out = corner - centre, simplified = corner;
    for (const cv::Point& p : hull)
      if (Distance(p, simplified) <= reach && (cv::Point2f(p) - centre).dot(out) > (corner - centre).dot(out))
        corner = p;
  }
  const cv::Point2f along = outermost[1] - outermost[0] + outermost[2] - outermost[3];
  const double length = std::hypot(double(along.x), double(along.y));
  if (!(length > 0.0)) return 0.0;
  const double c = along.x / length, s = along.y / length;
  auto turned = [&](cv::Point2f p) { return cv::Point2d(p.x * c + p.y * s, -p.x * s + p.y * c); };
  cv::Point2d low(1e18, 1e18), high(-1e18, -1e18);
  for (const cv::Point& p : hull) {
    const cv::Point2d t = turned(cv::Point2f(p));
    low = {std::min(low.x, t.x), std::min(low.y, t.y)};
    high = {std::max(high.x, t.x), std::max(high.y, t.y)};
  }
  double furthest = 0.0;
  for (const cv::Point2f& corner : outermost) {
    const cv::Point2d t = turned(corner);
    furthest = std::max(furthest, std::min({t.x - low.x, high.x - t.x, t.y - low.y, high.y - t.y}));
  }
  return furthest;
}

// The rectangle's corners as ExtractRotatedRect's cut-out shows them: the
// cut-out's top left, top right, bottom right and bottom left.
SheetQuad RectangleCorners(const cv::RotatedRect& rect) {
  float turn = rect.angle, halfRows = rect.size.height / 2, halfCols = rect.size.width / 2;
  if (std::fabs(rect.angle) > 45.0f) {
    turn = rect.angle > 45.0f ? rect.angle - 90.0f : rect.angle + 90.0f;
    std::swap(halfRows, halfCols);
  }
  const double t = turn * CV_PI / 180.0, c = std::cos(t), s = std::sin(t);
  auto at = [&](double dj, double di) {
    return cv::Point2f(float(rect.center.x + dj * c - di * s), float(rect.center.y + dj * s + di * c));
  };
  return {at(-halfCols, -halfRows), at(halfCols, -halfRows), at(halfCols, halfRows), at(-halfCols, halfRows)};
}

}  // namespace

bool FindSheetQuad(const std::vector<cv::Point>& outline, double outlineArea, const cv::RotatedRect& rect,
                   double tolerance, SheetQuad* quad) {
  if (outline.size() < 4 || !quad || !(outlineArea > 0.0)) return false;
  std::vector<cv::Point> hull, corners;
  cv::convexHull(outline, hull);
  // Four convex corners are not enough: the outline must be one sheet.
  const double hullArea = cv::contourArea(hull);
  const bool face = outlineArea >= kFaceShare * hullArea;
  if (face && hullArea > (1.0 + kOneSheetShare) * outlineArea) return false;
  const double simplified = kSimplifyShare * cv::arcLength(hull, true);
  cv::approxPolyDP(hull, corners, simplified, true);
  if (corners.size() != 4 || !cv::isContourConvex(corners)) return false;
  // Each corner of the rectangle takes the hull's corner nearest to it; all
  // four must differ.
  const SheetQuad square = RectangleCorners(rect);
  SheetQuad found;
  std::vector<bool> taken(4, false);
  double farthest = 0.0;
  for (int k = 0; k < 4; ++k) {
    int nearest = 0;
    for (int i = 1; i < 4; ++i)
      if (Distance(corners[i], square[k]) < Distance(corners[nearest], square[k])) nearest = i;
    if (taken[nearest]) return false;
    taken[nearest] = true;
    found[k] = cv::Point2f(corners[nearest]);
    farthest = std::max(farthest, Distance(found[k], square[k]));
  }
  const double shorter = std::min(rect.size.width, rect.size.height), step = OutlineStep(outline);
  if (farthest <= std::max(tolerance * shorter, kSlantSteps * step)) return false;
  // A sheet's corners are its outermost points: each lies on an edge of the
  // rectangle around the hull that runs along the quadrilateral's top and
  // bottom. Corners inside it are where a ragged outline (a dim sheet's
  // noisy edge) turns, not the sheet's.
  if (OffEdges(hull, found, 2.0 * simplified) > std::max(kOnEdgeSteps * step, kOnEdgeShare * shorter)) return false;
  *quad = found;
  return true;
}

cv::Mat CutSheetQuad(const cv::Mat& image, const SheetQuad& quad) {
  const double width = (Distance(quad[0], quad[1]) + Distance(quad[3], quad[2])) / 2;
  const double height = (Distance(quad[0], quad[3]) + Distance(quad[1], quad[2])) / 2;
  if (image.empty() || !(width >= 1.0 && height >= 1.0) || width > 1e5 || height > 1e5) return cv::Mat();
  const float w = float(width), h = float(height);
  const cv::Point2f to[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  return cvcompat::Guarded(cv::Mat(), [&] {
    const cv::Mat mapping = cv::getPerspectiveTransform(quad.data(), to);
    cv::Mat cut;
    cv::warpPerspective(image, cut, mapping, cv::Size(int(width), int(height)), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar::all(255));
    return cut;
  });
}
