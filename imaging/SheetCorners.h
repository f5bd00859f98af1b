#pragma once
// A sheet seen at an angle (lifted toward the camera, or lying on a
// slanted stand) is a quadrilateral in the frame, not a rectangle: the
// rectangle around it keeps wedges of desk in its corners. These find its
// four corners on the detector's outline and cut it out by them.
#include <array>
#include <vector>

#include <opencv2/core.hpp>

using SheetQuad = std::array<cv::Point2f, 4>;  // top left, top right, bottom right, bottom left

// The hull's area may exceed the outline's by this share and the outline
// still be one sheet; beyond it something else is joined to the sheet (a
// note beside it), and the hull's corners are not the sheet's.
constexpr double kOneSheetShare = 0.02;

// The corners of the sheet the outline traces, in the order of the cut-out
// ExtractRotatedRect makes of `rect` (its top left first, clockwise).
// `outlineArea` is the area the outline encloses (its shapes filled). False
// when the outline is not one sheet (it encloses its sheet's face, at least
// half its hull, and its hull's area exceeds `outlineArea` by more than
// kOneSheetShare), when the hull is not four-cornered, when a corner lies
// off the edges of the rectangle around the hull (turned along the corners'
// top and bottom) by more than two and a half of the outline's steps (the
// detector's pixels) and 1.5 % of its shorter side (a ragged outline
// turning inside the sheet's corners),
// or when its corners lie within `tolerance` (a share of
// the rectangle's shorter side) or four of the outline's steps of the
// rectangle's own: the sheet is seen square on.
bool FindSheetQuad(const std::vector<cv::Point>& outline, double outlineArea, const cv::RotatedRect& rect,
                   double tolerance, SheetQuad* quad);

// The rectangle's corners as ExtractRotatedRect's cut-out shows them: its
// top left, top right, bottom right and bottom left.
SheetQuad RectangleCorners(const cv::RotatedRect& rect);

// The corners moved onto the sheet's edges in `image` (8-bit, any channels):
// across each side, at points spread along its middle, the strongest step
// in brightness within `reach` pixels is taken as the edge, a line fitted
// to those steps (strays dropped), and neighbouring lines intersected. The
// outline the corners came from is drawn on a shrunk frame and lies up to
// several of its pixels off the edge; its noisy stretches (a dim sheet's)
// lie further: a side not found within `reach` is looked for once more a
// reach further in, where desk lies beyond the step. A side that runs off
// the frame or shows too few steps keeps its rough line. False, *refined
// untouched, when no side was found or a corner would move further than
// twice `reach` (a rectangle turned off the sheet's turn moves its corners
// further than its sides), three times beside a side found further in.
bool RefineSheetCorners(const cv::Mat& image, const SheetQuad& rough, double reach, SheetQuad* refined);

// The rectangle fitted to the quadrilateral (RectangleCorners' order): its
// centre, its sides' mean lengths and its top and bottom's mean turn, given
// as `like` gives its own (ExtractRotatedRect cuts it out the same way up).
cv::RotatedRect RectangleOn(const SheetQuad& quad, const cv::RotatedRect& like);

// The quadrilateral mapped onto an upright rectangle as wide and high as its
// opposite sides are on average; parts beyond the frame come out white.
// Empty when the corners give no mapping.
cv::Mat CutSheetQuad(const cv::Mat& image, const SheetQuad& quad);
