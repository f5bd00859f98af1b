#pragma once
// Second looks at shapes the templates confuse. Blurred, a "C" keeps the
// gradients of an "O" but for a gap at its right: the readings of a round
// glyph open to the right are read as the open letter instead. An "i" is a
// bar with a dot above it: its bar readings ("l", "I", "1") become "i". A
// letter whose two cases share one shape ("s" and "S") is told by its size.
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/GlyphGeometry.h"
#include "ocr/LineBox.h"

// True when the ink (non-zero) of a glyph box holds no stroke at the right
// of its middle rows: of the middle third of its rows, fewer than half
// reach into its rightmost quarter of columns.
bool OpensToTheRight(const cv::Mat& ink);

// Readings "O", "o" and "0" of a cell whose ink opens to the right become
// "C", "c" and "C" at their distances; a label already read keeps the closer
// of its distances.
void SettleOpenRounds(const cv::Mat& ink, CellReadings* cell);

// True when a row of the middle of a glyph box's ink (from a quarter to
// two thirds of its height) has ink across at least three quarters of its
// columns: the bar of an "e", which a "c" lacks.
bool HasMiddleBar(const cv::Mat& ink);

// The thin bar of a serif face's "e" is faint in the grey: the "e" reads
// as a "c" about as closely as an "e". Where a cell's readings hold both, the
// one its ink agrees with (HasMiddleBar) comes first: the two swap their
// distances when the other one was closer.
void SettleBarredRounds(const cv::Mat& ink, CellReadings* cell);

// True when a row of the top fifth of a glyph box's ink has ink across at
// least three quarters of its columns: the bar of a "T", which an "f"
// lacks (its bar lies lower, its top is a hook).
bool HasTopBar(const cv::Mat& ink);

// Where a cell's readings hold both "T" and "f", one of them first, the one
// its ink agrees with (HasTopBar) comes first, as in SettleBarredRounds.
void SettleToppedBars(const cv::Mat& ink, CellReadings* cell);

// True when the lower 0.55 of a glyph box's ink hold two runs of
// rows with ink across at least half its columns, parted by narrower rows:
// the two bars across a yen sign's stem, which a "Y" lacks.
bool HasTwoBarsBelow(const cv::Mat& ink);

// A cell read first as "Y" whose ink has two bars below (HasTwoBarsBelow)
// is a yen sign: that reading becomes "￥" at its distance.
void SettleYen(const cv::Mat& ink, CellReadings* cell);

// True when a row from a sixth to half of a glyph box's ink has ink across
// at least three quarters of its columns: the crossbar of a "t", which an
// "L" lacks (a serif "L"'s bar at its top lies above those rows).
bool HasCrossBar(const cv::Mat& ink);

// Where a cell's readings hold both "L" and "t", one of them first, and its
// ink has a crossbar (HasCrossBar), the "t" comes first, as in
// SettleBarredRounds ("tt" of a bold face touch at their bars: the first
// with its bar's right half reads closer as an "L"). Without a bar the
// readings stay as read.
void SettleCrossedBars(const cv::Mat& ink, CellReadings* cell);

// The median width of the cells best read closely (below `closeness`) as
// a digit of full width (2 to 9: not the "1", a bar); 0 when none is.
double DigitWidth(const std::vector<CellReadings>& cells, double closeness);

// A thin digit may be cut into narrow parts that each read a little better
// than the whole (a "4" as a dot and a bar). Of a cell as wide as a digit
// (`digitWidth`) read as one (not a "1") closer than `taken`, the parts
// within its columns narrower than a digit yield to it unless each reads
// closer by `margin`: they become no closer than `taken`.
void YieldToWholeDigits(std::vector<CellReadings>* cells, double digitWidth, double taken, double margin);

// A zero is as wide as the other digits of its face, an "O" wider. Where a
// cell reads as both and the line has digits (`digitWidth` > 0), a cell
// no wider than them reads first as the zero, one clearly wider as the
// "O" (the two swap their distances, as in SettleBarredRounds); one a
// little wider is left as read.
void SettleRoundsByWidth(CellReadings* cell, double digitWidth);

// True when blank rows part the ink of a glyph box into a dot above and a
// bar below: the dot at least two rows, at most a third of the height, as
// wide as the bar or down to half of it, no further above it than twice its
// own height.
bool HasDotAbove(const cv::Mat& ink);

// True when blank rows part the ink of a glyph box into a mark above and a
// body below as HasDotAbove's, the mark narrower than half the body: the dot
// of an "i" or "j" over a cell wider than its bar.
bool HasNarrowMarkAbove(const cv::Mat& ink);

// Only an "i" and a "j" have a dot. A cell read as a bar whose ink has a
// narrow mark above (HasNarrowMarkAbove) is a serif "i": its bar readings
// become "i" as SettleDottedBars does. One read as another letter or digit
// holds an "i" or "j" and more ("in" read as "m"): its letter and digit
// readings but those two become no closer than `rejected`, and the
// readings are ordered anew.
void SettleMarkedLetters(const cv::Mat& ink, CellReadings* cell, double rejected);

// Readings "l", "I", "1" and "|" of a cell whose ink has a dot above become
// "i" at their distances, as SettleOpenRounds does.
void SettleDottedBars(const cv::Mat& ink, CellReadings* cell);

// A reading of a letter whose cases share their shape (c, o, s, v, w, x, z)
// becomes the other case, at its distance, where that case's place on the
// line (PlaceMismatch) fits the cell clearly better.
void SettleCaseByPlace(CellReadings* cell, const GlyphGeometry& geometry, const LineBox& box);

// Where the line's own letters' tops lie, in line boxes below the box's top:
// the median of small letters without ascenders ("a", "e", "n"...) and of
// capitals and digits, each among the cells read closer than `closeness`
// (letters whose cases share their shape left out); -1 where none is.
struct LetterTops {
  double small = -1.0, capital = -1.0;
};
LetterTops MeasureLetterTops(const std::vector<CellReadings>& cells, const LineBox& box, double closeness);

// With both of the line's tops known and apart, a letter whose cases share
// their shape takes the case whose top the cell's lies clearly nearer (by a
// quarter of the tops' distance); otherwise as SettleCaseByPlace.
// Where only one of the tops is known, the model's places of "o" and "O"
// give the other.
void SettleCaseByTops(CellReadings* cell, const GlyphGeometry& geometry, const LineBox& box, LetterTops tops);

// True when ink at least half as bright as the glyph's own (`ink`, in the
// line's ink-bright grey) runs straight down from under the right two
// thirds of a cell's box for at least `rows` rows, with none under its left
// third: the tail of a "Q" that the line's outline cut off below its bowl.
bool HasTailBelow(const cv::Mat& inkBright, const cv::Rect& cell, double ink, int rows);

// A cell read first as "O" or zero whose ink has a tail below (HasTailBelow)
// is a "Q": those readings become "Q" at their distances.
void SettleTailedRounds(const cv::Mat& inkBright, CellReadings* cell, int rows);

// True when the top rows of a glyph box's ink (the top eighth, at least
// one) hold a run of ink at least three tenths of its width that reaches
// its right fifth: a bar there, as a "7" has, where a "W"'s arms end apart.
bool HasBarAtTopRight(const cv::Mat& ink);

// A cell read as "W" or "w" whose ink has a bar at the top right
// (HasBarAtTopRight) holds a "V" and a "7" that touch: those readings
// become no closer than `rejected`, and the readings are ordered anew.
void SettleBarredW(const cv::Mat& ink, CellReadings* cell, double rejected);

// True when blank columns part a glyph box's ink and the ink on one side of
// them lies wholly in the bottom third of its rows, no more than about twice
// as wide as high: a full stop or comma beside a glyph.
bool HasLowMarkApart(const cv::Mat& ink);

// A cell read as a letter whose ink has a low mark apart (HasLowMarkApart)
// holds a full stop and a letter (".n" read as "m"): its letter readings
// become no closer than `rejected`, and the readings are ordered anew.
void SettleLettersBesideStops(const cv::Mat& ink, CellReadings* cell, double rejected);

// What a small solid mark between two digits (`digits`: their box, in
// `mark`'s coordinates) is by its shape and place: ':' when two small dots
// one above the other (each roundish, solid, no higher than a fifth of
// `lineHeight`, neither half again as high as the other) within the digits'
// rows, the lower in their lower half; '-' when at least as
// wide as tall with its middle in the middle third of the digits' rows, '.'
// when less than half again as wide as tall with its foot on theirs; 0 when it is
// taller than a fifth of `lineHeight`, less than two rows, not solid, or
// elsewhere. A cell cut from beside a digit may hold the digit's edge in its
// side columns: where all its other ink lies in a band of rows inked across
// half its width, that band is the mark.
char MarkBetweenDigits(const cv::Mat& ink, const cv::Rect& cell, const cv::Rect& digits, double lineHeight);

// A cell over a mark between digits that is a hyphen, decimal point or colon
// (MarkBetweenDigits) reads first as that sign, no farther than `distance`
// (the templates read so small a mark poorly, as a character or not at all).
// With `colonOnly` (a label's colon: a Chinese character before it), only
// a colon.
void SettleMarkBetweenDigits(const cv::Mat& ink, const cv::Rect& digits, double lineHeight, double distance,
                             CellReadings* cell, bool colonOnly = false);
