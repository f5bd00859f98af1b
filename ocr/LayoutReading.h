#pragma once
// Another engine (Tesseract) reading a page as the layout analysis lays it
// out: the recognition dialog's English path.
#include <string>

#include <opencv2/core.hpp>

namespace tesseract {
class TessBaseAPI;
class ETEXT_DESC;
}

// Reads a grey page (8-bit, one channel, ink dark) with Tesseract (`api`
// started with its language) at the size of body text, in its own layout,
// its blocks column by column (ColumnsInOrder);
// a form's fields (regions all single lines or lines set far apart; two of
// them on one row where the page holds a ruled table) are read row by row,
// left to right;
// a page holding a ruled table is read region by region, column by column,
// each region as one block (a table row by row), with the rules that the
// layout analysis finds painted out and no other print touched. False when
// Tesseract fails or `monitor` stops it; the text read so far stays.
bool ReadByLayout(tesseract::TessBaseAPI& api, const cv::Mat& grey, tesseract::ETEXT_DESC* monitor, std::string* text);
