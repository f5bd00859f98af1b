#pragma once
// Pages drawn afresh at every run from wide ranges, each from a seed of its
// own, in faces the recognition model was not made from (HeldOutPages.h):
// the families bench_ocr_fresh reads (bench/ocr/fresh).
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "bench/ocr/CameraPages.h"

namespace ocrbench {

struct FreshPage {
  cv::Mat image;         // what the reader is given
  std::u32string text;   // the characters in reading order, without blanks
  std::string label;     // what was drawn
  std::string variant;   // the kind of page among its family's, for the report's groups
  bool english = false;  // read by the dialog's English path
  bool separators = false;  // holds separator rows that are not text
  int dpi = 0;           // the print's resolution where known; else as an A4 sheet's height
  // Photographed: the camera frame `image` was cut from, and the sheet's
  // drawn corners in it (top left, top right, bottom right, bottom left).
  cv::Mat frame;
  std::vector<cv::Point2f> sheetCorners;
  cv::Vec4i trimmed;  // pixels the cut trimmed from its left, top, right and bottom
};

// A newspaper page scanned at 200 dpi: 1-4 columns, gutters 4-12 mm, a
// headline over all columns, a title over one column or none, columns
// starting at different heights, photos with captions in the columns.
FreshPage NewspaperPage(uint64_t seed, bool chinese);
// A Chinese till slip, scanned or photographed: shop, address, telephone,
// date with hyphens, items and totals between separator rows of dashes or
// dots that are not text.
FreshPage Receipt(uint64_t seed);
// Small English print on a sheet photographed by a 1280x720 camera, cut as
// the recognition command cuts it; a headline on some.
FreshPage SmallCameraPrint(uint64_t seed);
// Chinese sheets in a dim room: exposure 0.22-0.30, sensor noise 5-8, JPEG
// 70-95 as cameras save, cameras of 720p to 5 MP, cut as the recognition
// command cuts.
FreshPage DimPhoto(uint64_t seed);
// The same in harsher light: exposure 0.15-0.35, noise 5-10, JPEG 20-95.
FreshPage HarshDimPhoto(uint64_t seed);
// Ruled tables (Chinese or English) and forms of labelled, underlined fields.
FreshPage FormPage(uint64_t seed);
// Chinese sheets from cameras of 720p to 5 MP: exposure 0.15-1, noise 0-10,
// JPEG 20-95, cut as the recognition command cuts.
FreshPage CameraPage(uint64_t seed);
// One Chinese sheet photographed by a 1280x720 camera in the four quarter
// turns, each cut as the orientation thread cuts it.
std::vector<TurnedPage> TurnedCameraPages(uint64_t seed, std::string* label);

}  // namespace ocrbench
