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

// Points across each side: this many pixels apart along it, at least and at most this many.
constexpr double kSampleSpacing = 8.0;
constexpr int kLeastSamples = 12, kMostSamples = 64;
// Samples lie along the middle of a side, clear of its corners by this share.
constexpr double kCornerClearance = 0.08;
// Brightness across a side is averaged over this many pixels either way along it.
constexpr int kAlongSide = 3;
// A side is looked at where the frame holds it and this many pixels beyond.
constexpr double kBeyondSide = 4.0;
// A step counts where it exceeds this many times the profile's median step and this many grey levels.
constexpr double kStepOverNoise = 4.0, kLeastStep = 6.0;
// A side is found where this share of its samples shows a step, and they lie
// within this many pixels of the fitted line.
constexpr double kFoundShare = 0.4;
constexpr double kStrayPixels = 2.5;

struct Line {
  cv::Point2d point, direction;
};

// The brightness at (x, y): channel `channel` of the pixels, the frame's
// edge pixels repeated beyond it.
double Bilinear(const cv::Mat& image, int channel, double x, double y) {
  x = std::clamp(x, 0.0, image.cols - 1.001);
  y = std::clamp(y, 0.0, image.rows - 1.001);
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y)), n = image.channels();
  const double fx = x - x0, fy = y - y0;
  const uchar* a = image.ptr<uchar>(y0) + x0 * n + channel;
  const uchar* b = image.ptr<uchar>(y0 + 1) + x0 * n + channel;
  return (a[0] * (1 - fx) + a[n] * fx) * (1 - fy) + (b[0] * (1 - fx) + b[n] * fx) * fy;
}

// The steps in brightness across a side, at its sample points: of each
// sign (the inside brighter than the outside, or darker), the outermost
// step at least half the strongest of that sign and clear of the noise
// (the sheet's edge lies outside the print's). `contrast` sums the inside's
// brightness less the outside's at the profiles' ends.
struct SideSteps {
  std::vector<cv::Point2d> brighter, darker;
  double contrast = 0;
  int samples = 0;
};

// The side from a to b, looked at within `reach` across it (outward: away
// from `centre`). With `deskBeyond`, a step counts only where what lies
// beyond it, to the profile's end, is darker (or brighter) than what lies
// inside it by half the step: desk, not the paper that follows a line of print.
SideSteps EdgeSteps(const cv::Mat& frame, int channel, cv::Point2d a, cv::Point2d b, cv::Point2d centre, int reach,
                    bool deskBeyond = false) {
  SideSteps found;
  const cv::Point2d side = b - a;
  const double length = std::hypot(side.x, side.y);
  if (!(length > 1.0)) return found;
  const cv::Point2d along = side / length;
  cv::Point2d out(along.y, -along.x);
  if ((a - centre).dot(out) < 0) out = -out;
  found.samples = std::clamp(int(length / kSampleSpacing), kLeastSamples, kMostSamples);
  const int span = 2 * reach + 1;
  std::vector<double> profile(static_cast<size_t>(span)), steps, sizes;
  for (int i = 0; i < found.samples; ++i) {
    const double t = kCornerClearance + (1 - 2 * kCornerClearance) * (i + 0.5) / found.samples;
    const cv::Point2d at = a + side * t;
    // The side's own line must lie in the frame, a little beyond it too;
    // the profile's ends may run off it (edge pixels repeated).
    bool inside = true;
    for (const cv::Point2d end : {at + out * kBeyondSide + along * kAlongSide, at + out * kBeyondSide - along * kAlongSide})
      inside = inside && end.x >= 0 && end.y >= 0 && end.x <= frame.cols - 1 && end.y <= frame.rows - 1;
    if (!inside) continue;
    for (int d = -reach; d <= reach; ++d) {
      double sum = 0;
      for (int k = -kAlongSide; k <= kAlongSide; ++k) {
        const cv::Point2d p = at + out * d + along * k;
        sum += Bilinear(frame, channel, p.x, p.y);
      }
      profile[size_t(d + reach)] = sum / (2 * kAlongSide + 1);
    }
    found.contrast += profile.front() - profile.back();
    // The step at d: the two pixels inside it less the two beyond.
    steps.assign(size_t(span), 0.0);
    sizes.clear();
    for (int j = 2; j + 2 < span; ++j) {
      steps[size_t(j)] = profile[size_t(j - 1)] + profile[size_t(j - 2)] - profile[size_t(j + 1)] - profile[size_t(j + 2)];
      sizes.push_back(std::fabs(steps[size_t(j)]));
    }
    if (sizes.empty()) return found;
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    const double floor = std::max(2 * kLeastStep, kStepOverNoise * sizes[sizes.size() / 2]);
    for (const double sign : {1.0, -1.0}) {
      double strongest = 0;
      for (int j = 2; j + 2 < span; ++j) strongest = std::max(strongest, sign * steps[size_t(j)]);
      if (strongest <= floor) continue;
      int outermost = -1;
      for (int j = 2; j + 2 < span; ++j) {
        const double here = sign * steps[size_t(j)];
        if (here >= 0.5 * strongest && here >= sign * steps[size_t(j - 1)] && here >= sign * steps[size_t(j + 1)])
          outermost = j;
      }
      // The peak placed between pixels by the parabola through it and its neighbours.
      const double before = sign * steps[size_t(outermost - 1)], here = sign * steps[size_t(outermost)];
      const double after = sign * steps[size_t(outermost + 1)], bend = before - 2 * here + after;
      const double shift = bend < 0 ? std::clamp(0.5 * (before - after) / bend, -0.5, 0.5) : 0.0;
      if (deskBeyond) {
        const auto mean = [&](int from, int to) {
          double sum = 0;
          for (int j = from; j < to; ++j) sum += profile[size_t(j)];
          return sum / std::max(1, to - from);
        };
        if (outermost < 4 || span - outermost < 5 ||
            sign * (mean(0, outermost - 1) - mean(outermost + 2, span)) < 0.25 * here)
          continue;
      }
      (sign > 0 ? found.brighter : found.darker).push_back(at + out * (outermost + shift - reach));
    }
  }
  return found;
}

// The line through the steps, fitted again without those further than
// kStrayPixels from it; false when too few are left.
bool FitEdge(const std::vector<cv::Point2d>& steps, size_t least, Line* line) {
  std::vector<cv::Point2f> points(steps.begin(), steps.end());
  for (int round = 0; round < 2; ++round) {
    if (points.size() < std::max<size_t>(least, 2)) return false;
    cv::Vec4f fit;
    cv::fitLine(points, fit, cv::DIST_HUBER, 0, 0.01, 0.01);
    line->direction = {fit[0], fit[1]};
    line->point = {fit[2], fit[3]};
    const cv::Point2d normal(-fit[1], fit[0]);
    std::vector<cv::Point2f> near;
    for (const cv::Point2f& p : points)
      if (std::fabs((cv::Point2d(p) - line->point).dot(normal)) <= kStrayPixels) near.push_back(p);
    points = std::move(near);
  }
  return points.size() >= least;
}

bool Intersect(const Line& a, const Line& b, cv::Point2d* at) {
  const double cross = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
  if (std::fabs(cross) < 0.1) return false;  // neighbouring sides nearly parallel
  const cv::Point2d d = b.point - a.point;
  *at = a.point + a.direction * ((d.x * b.direction.y - d.y * b.direction.x) / cross);
  return true;
}

}  // namespace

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

cv::RotatedRect RectangleOn(const SheetQuad& quad, const cv::RotatedRect& like) {
  const cv::Point2f centre = (quad[0] + quad[1] + quad[2] + quad[3]) / 4.0f;
  const cv::Point2f along = quad[1] - quad[0] + quad[2] - quad[3];
  const float cols = float((Distance(quad[0], quad[1]) + Distance(quad[3], quad[2])) / 2);
  const float rows = float((Distance(quad[0], quad[3]) + Distance(quad[1], quad[2])) / 2);
  const float turn = float(std::atan2(double(along.y), double(along.x)) * 180.0 / CV_PI);
  if (std::fabs(like.angle) > 45.0f)
    return cv::RotatedRect(centre, cv::Size2f(rows, cols), like.angle > 45.0f ? turn + 90.0f : turn - 90.0f);
  return cv::RotatedRect(centre, cv::Size2f(cols, rows), turn);
}

bool RefineSheetCorners(const cv::Mat& image, const SheetQuad& rough, double reach, SheetQuad* refined) {
  if (image.empty() || image.depth() != CV_8U || !refined || !(reach >= 3.0) || reach > 1e4) return false;
  return cvcompat::Guarded(false, [&] {
    // Colour frames are looked at in their green, which carries most of the
    // brightness: the frame is never converted whole.
    if (image.channels() > 4 || image.cols < 2 || image.rows < 2) return false;
    const int channel = image.channels() >= 3 ? 1 : 0;
    const cv::Point2d centre = cv::Point2d((rough[0] + rough[1] + rough[2] + rough[3]) / 4.0f);
    SideSteps sides[4];
    double contrast = 0;
    for (int k = 0; k < 4; ++k) {
      sides[k] = EdgeSteps(image, channel, cv::Point2d(rough[k]), cv::Point2d(rough[(k + 1) % 4]), centre, int(reach));
      contrast += sides[k].contrast;
    }
    // The sheet is brighter than the desk, or darker, all round.
    auto fit = [&](const SideSteps& side, Line* line) {
      return FitEdge(contrast >= 0 ? side.brighter : side.darker, size_t(kFoundShare * side.samples), line);
    };
    Line lines[4];
    bool deeper[4] = {};
    int found = 0;
    for (int k = 0; k < 4; ++k) {
      const cv::Point2d a(rough[k]), b(rough[(k + 1) % 4]);
      if (fit(sides[k], &lines[k])) {
        ++found;
        continue;
      }
      // In a dark, grainy frame the outline takes in grain beside the
      // sheet and may lie further out than the reach: a side not found is
      // looked for once more a reach further in, where desk lies beyond it.
      cv::Point2d in((b - a).y, -(b - a).x);
      in *= reach / std::max(1e-9, cv::norm(in)) * ((a - centre).dot(in) > 0 ? -1 : 1);
      deeper[k] = fit(EdgeSteps(image, channel, a + in, b + in, centre, int(reach), true), &lines[k]);
      if (deeper[k])
        ++found;
      else
        lines[k] = {a, (b - a) / std::max(1e-9, cv::norm(b - a))};
    }
    if (found == 0) return false;
    SheetQuad corners;
    for (int k = 0; k < 4; ++k) {
      cv::Point2d at;
      const double moved = 2 * reach + (deeper[k] || deeper[(k + 3) % 4] ? reach : 0);
      if (!Intersect(lines[(k + 3) % 4], lines[k], &at) || cv::norm(at - cv::Point2d(rough[k])) > moved) return false;
      corners[size_t(k)] = cv::Point2f(at);
    }
    if (!cv::isContourConvex(std::vector<cv::Point2f>(corners.begin(), corners.end()))) return false;
    *refined = corners;
    return true;
  });
}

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
