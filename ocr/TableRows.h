#pragma once
// Regions of a page that hold one table's rows: a till slip's items and
// prices, a form's labels and values, which the layout analysis finds as
// regions side by side. Their lines share baselines line for line, so the
// rows are read across, not the regions one after the other.
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/PageLayout.h"

// The lines of ink in `area` of a binary page (ink 0): their top and bottom
// rows (page pixels), top to bottom; specks far lower than the tallest
// line are none.
struct InkBand {
  int top = 0, bottom = 0;  // bottom exclusive
  int Height() const { return bottom - top; }
};
std::vector<InkBand> InkBands(const cv::Mat& page, cv::Rect area);

// For each region, the index of the first region (in `regions`' order) of
// the table its rows belong to; a region of no table, its own index. Two
// text regions side by side belong to one table where every line of each
// beside the other has one line of like height on the same baseline
// beside it, and they do not read as newspaper columns: one of them is
// narrow, the blank between their lines is wide, or it varies row by row.
// One line beside a region of more lines (a time beside a slip's date) is
// a row's cell only where the blank between is wide and no region of more
// lines is a column of text (most of its lines long, ending where its
// longest ends), or where it is a short label just left of its value.
// Regions nearly touching or overlapping a little whose lines share
// baselines are pieces of those lines, one table. A line runs on past its
// region's box where its ink does. A text region lying mostly inside a
// table region's box is one of its cells; one line lying mostly inside a
// larger text region's box, beside a line of it on its baseline, is a
// piece of that line.
// `textHeight`, the print's height where measured, tells the page's grain
// (marks far smaller), which is passed over.
std::vector<size_t> TableRowGroups(const std::vector<PageRegion>& regions, const cv::Mat& page, int textHeight = 0);
