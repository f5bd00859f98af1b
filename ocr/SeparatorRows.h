#pragma once
// Rows of evenly spaced equal marks (dashes, dots, stars, equals signs) and
// long thin bars are a page's separators, not text: they are taken out of a
// line before it is read.
#include <opencv2/core.hpp>

// Least marks of a row of equal marks that is a separator.
constexpr int kLeastSeparatorMarks = 6;

// Blanks (0) in the line's binary image (ink non-zero) and its grey image
// (ink bright; same size, or empty) the separators among its marks, whole
// columns: runs of at least kLeastSeparatorMarks column runs alike in size,
// height on the line and shape, lower than 0.6 of the print's height
// `textHeight`, at an even pitch, over four print heights at least (not an
// ellipsis); and runs at least three times as long as
// the print is high whose columns nearly all hold no more than 0.3 of it
// (a bar, equals signs run together, a bar turned a little). The images
// given are left alone: the blanked ones are copies. True when any was
// blanked.
bool BlankSeparators(cv::Mat* blockImage, cv::Mat* greyBlock, int textHeight);
