#pragma once
// Helpers of the line segmenter (CDocOCR::SegmentLine).
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/LineBox.h"

// The height of the (n/8 + 1)-th tallest of the n outer outlines of a binary
// block (ink non-zero); false when there is none.
bool EstimateGlyphHeight(const cv::Mat& blockImage, int* height);

// The glyph the engine reads: the grey crop (ink bright) where the dilated
// binary crop has ink, 0 elsewhere; or, with `wholeInk`, all of the grey
// crop less the mean of its paper (what lies off the dilated ink). Empty
// when either crop is.
cv::Mat MakeGlyphImage(cv::Mat binaryCrop, cv::Mat greyCrop, bool wholeInk = false);

// The glyph of the cell spanning columns first..last of a block, its rows
// tight to the ink of those columns; false when they hold no ink.
bool CutCell(const cv::Mat& blockImage, const cv::Mat& greyBlock, int first, int last, cv::Rect* cell,
             cv::Mat* glyph, bool wholeInk = false);

// Column profile: K[c] counts the rows in which columns c and c + 1 both hold
// ink; the last column counts 0.
std::vector<int> ColumnProfile(const cv::Mat& blockImage);

// A run of consecutive columns with non-zero profile, first and last inclusive.
struct ColumnRun {
  int first;
  int last;
};

// The runs of the profile after every run of maxWidth or more columns has
// been cut at its weakest column (the leftmost of equals), pass after pass.
std::vector<ColumnRun> SplitRuns(std::vector<int> profile, int maxWidth);

// The ink of a cell's columns from the block's top to the cell's bottom,
// with the marks above the cell that the block leaves out (an "i"'s dot is
// a mark of its own): grey at least half as dark as the cell's ink. Where
// the block's ink above reaches a side of the columns, a mark that lies
// mostly beside them is a stroke of the glyph beside (a slash's top over
// the "s" after it), left out.
cv::Mat InkWithMarksAbove(const cv::Mat& blockImage, const cv::Mat& greyBlock, const CellReadings& cell);

// A cell's columns of the block (`columns`) without the inks that reach
// into them from the glyph beside: each ink that runs on past a side of the
// columns into the block's ink there, is less than a tenth of the ink in
// the columns, and lies wholly below the rows of the rest of it and row
// `below` (the line's foot: a "y"'s tail under the "r" before it).
cv::Mat WithoutInkFromBeside(const cv::Mat& blockImage, cv::Range columns, int below);

// Where glyphs that touch may part within a run: the run cut where only a
// thin stroke (a profile of at most `thin`) joins thicker parts. A thin
// stretch no wider than `thin` is cut through its weakest column (which
// belongs to neither piece); a wider one (a hyphen, a slash) becomes a
// piece of its own; with `serifs` (a run of small letters: "ww" of a serif
// face touch at their serifs), one is cut in two at its weakest column
// nearest its middle, also where it opens or closes the run. At most
// `maxPieces` pieces, else the run alone.
std::vector<ColumnRun> ThinPieces(const std::vector<int>& profile, ColumnRun run, int thin, size_t maxPieces,
                                  bool serifs = false);

// The pieces of a run with a flat mark at its right end apart: end columns
// whose ink (non-zero in `ink`) lies within `band` rows, solid, half again
// as wide as high, its middle in the middle third of the run's inked rows
// (a hyphen too thick to be a thin stroke, touching the digit before it).
// At the left end likewise where the run is at least `leftRun` columns
// wide (0: never): a narrower one is a "4" whose slant is faint.
std::vector<ColumnRun> WithFlatEndApart(const cv::Mat& ink, std::vector<ColumnRun> pieces, int band,
                                        int leftRun = 0);
