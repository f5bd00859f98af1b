// Where glyphs lie on a line and what follows from it: the line's glyph box
// from the readings, readings of one shape told apart by size and height,
// parts of Chinese glyphs, specks and the signs a faint glyph falls apart
// into yielding to the whole glyph, faint noise read as nothing, touching
// glyphs parted, letters and digits half-width as printed, and the geometry
// records of the model file.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ocr/FileOperator.h"
#include "ocr/GlyphGeometry.h"
#include "ocr/LineBox.h"
#include "ocr/OCREngine.h"
#include "ocr/PrintedWidth.h"
#include "ocr/ShapeChecks.h"
#include "ocr/TextLineSegmentation.h"
#include "tests/ocr/ModelWriter.h"
#include "tests/ocr/PrintedText.h"
#include "tests/support/TestEnv.h"

using namespace ocrtest;

namespace {

// Labels as the model names them: full-width forms and Chinese characters.
const std::string kLowerO = Gbk("ｏ"), kUpperO = Gbk("Ｏ"), kOne = Gbk("１"), kFive = Gbk("５"), kComma = Gbk("，"),
                  kEl = Gbk("ｌ");
const std::string kGuo = Gbk("国"), kChuan = Gbk("川");

// A geometry as a model gives it: Chinese glyphs fill the box; "o" sits on
// the baseline at x-height, "O" at cap height; the comma low; "l" and "1"
// are bars.
GlyphGeometry LineGeometry() {
  const std::string labels = kGuo + kChuan + kLowerO + kUpperO + kOne + kComma + kEl + kFive;
  const std::vector<double> table = {
      0.0,  0.03, 1.0,  0.03, 0.95, 0.04,   // 国
      0.0,  0.03, 1.0,  0.03, 0.9,  0.05,   // 川
      0.35, 0.03, 0.9,  0.03, 0.5,  0.05,   // o
      0.12, 0.03, 0.9,  0.03, 0.62, 0.05,   // O
      0.12, 0.03, 0.9,  0.03, 0.3,  0.05,   // 1
      0.75, 0.04, 1.05, 0.04, 0.15, 0.04,   // ，
      0.05, 0.03, 0.9,  0.03, 0.1,  0.04,   // l
      0.12, 0.03, 0.9,  0.03, 0.45, 0.05,   // 5
  };
  ModelWriter writer;
  writer.Text("GEO").Text(labels).Doubles(8, 6, table);
  CCmmFileOperatorImp file;
  EXPECT_EQ(0, file.Open(writer.Save("geometry.tpl"), false));
  OCRMatrixPtr tag(file.ReadRecord());
  GlyphGeometry geometry;
  EXPECT_TRUE(geometry.Read(file));
  return geometry;
}

CellReadings Cell(cv::Rect rect, std::vector<std::pair<std::string, double>> readings, double ink = 200.0) {
  CellReadings cell;
  cell.rect = rect;
  cell.ink = ink;
  for (const auto& [label, distance] : readings) {
    cell.labels.push_back(label);
    cell.distances.push_back(distance);
  }
  return cell;
}

// A line of Chinese glyphs 40 pixels high from row 10, falling one row every
// 100 columns, one every 50 columns.
std::vector<CellReadings> ChineseLine(int count) {
  std::vector<CellReadings> cells;
  for (int i = 0; i < count; ++i) cells.push_back(Cell({50 * i, 10 + i / 2, 38, 40}, {{kGuo, 0.05}}));
  return cells;
}

}  // namespace

TEST(LineBox, ComesFromTheCloseReadingsAndFollowsTheLinesFall) {
  const GlyphGeometry geometry = LineGeometry();
  std::vector<CellReadings> cells = ChineseLine(8);
  cells.push_back(Cell({420, 0, 30, 12}, {{kGuo, 0.05}}));   // an odd one out, set aside
  cells.push_back(Cell({460, 30, 20, 20}, {{kGuo, 0.3}}));   // too far to tell
  LineBox box;
  ASSERT_TRUE(EstimateLineBox(cells, geometry, &box));
  EXPECT_NEAR(40.0, box.height, 0.5);
  EXPECT_NEAR(0.01, box.slope, 0.002);
  EXPECT_NEAR(10.0 + 0.01 * 19, box.TopAt(19.0), 0.6);
  // A single close reading does not make a line.
  EXPECT_FALSE(EstimateLineBox(ChineseLine(1), geometry, &box));
}

TEST(LineBox, CloseReadingsNearTogetherLeaveTheLineLevel) {
  const GlyphGeometry geometry = LineGeometry();
  // A glyph and a piece of it read closely, nine columns apart, their tops
  // three rows apart: they tell nothing of the line's turn.
  const std::vector<CellReadings> cells = {Cell({680, 2, 26, 30}, {{kGuo, 0.1}}), Cell({689, 5, 10, 27}, {{kGuo, 0.15}})};
  LineBox box;
  ASSERT_TRUE(EstimateLineBox(cells, geometry, &box));
  EXPECT_EQ(0.0, box.slope);
  EXPECT_NEAR(3.5, box.TopAt(0.0), 0.01);
  // So the glyphs read poorly at the line's other end still lie in its box.
  EXPECT_TRUE(IsWholeCharacter(Cell({30, 3, 27, 29}, {{kGuo, 0.4}}), geometry, box, 0.45));
  // Spread along the line, the same fall turns it.
  const std::vector<CellReadings> apart = {Cell({100, 2, 26, 30}, {{kGuo, 0.1}}), Cell({689, 5, 26, 27}, {{kGuo, 0.15}})};
  ASSERT_TRUE(EstimateLineBox(apart, geometry, &box));
  EXPECT_NEAR(3.0 / 589.0, box.slope, 1e-6);
}

// Soft small print reads no glyph closely: three or more cells read as
// Chinese characters as closely as one is taken tell the box; letters read
// as far, or fewer characters, do not.
struct LooseLine {
  const char* what;
  std::vector<std::pair<std::string, double>> readings;  // one cell each, 100 columns apart
  bool placed;
};

class SoftLineBox : public ::testing::TestWithParam<LooseLine> {};

TEST_P(SoftLineBox, IsToldByTheCharactersReadAsTaken) {
  const GlyphGeometry geometry = LineGeometry();
  std::vector<CellReadings> cells;
  for (size_t i = 0; i < GetParam().readings.size(); ++i)
    cells.push_back(Cell({100 * static_cast<int>(i), 10 + static_cast<int>(i), 38, 40}, {GetParam().readings[i]}));
  cells.push_back(Cell({400, 24, 20, 22}, {{kLowerO, 0.3}}));  // a letter read as far never tells
  LineBox box;
  ASSERT_EQ(GetParam().placed, EstimateLineBox(cells, geometry, &box));
  if (!GetParam().placed) return;
  EXPECT_NEAR(40.0, box.height, 0.5);
  EXPECT_NEAR(0.01, box.slope, 0.002);
  EXPECT_NEAR(10.0, box.TopAt(0.0), 0.6);
}

INSTANTIATE_TEST_SUITE_P(
    LineBox, SoftLineBox,
    ::testing::Values(LooseLine{"CharactersReadAsTaken", {{kGuo, 0.28}, {kChuan, 0.3}, {kGuo, 0.25}, {kChuan, 0.31}}, true},
                      LooseLine{"OneCloseAmongThem", {{kGuo, 0.1}, {kChuan, 0.3}, {kGuo, 0.29}}, true},
                      LooseLine{"TooFewCharacters", {{kGuo, 0.28}, {kChuan, 0.3}}, false},
                      LooseLine{"ReadFurtherThanTaken", {{kGuo, 0.35}, {kChuan, 0.4}, {kGuo, 0.33}, {kChuan, 0.5}}, false},
                      LooseLine{"LettersDoNotTell", {{kUpperO, 0.25}, {kFive, 0.28}, {kOne, 0.3}}, false}),
    [](const ::testing::TestParamInfo<LooseLine>& info) { return std::string(info.param.what); });

// Two close readings, one of them a Chinese glyph's stroke read as a "1",
// alone would tilt the box across the line and make it too tall: the
// characters read as taken along the line keep it level.
TEST(LineBox, AFewCloseReadingsDoNotTiltTheLine) {
  const GlyphGeometry geometry = LineGeometry();
  std::vector<CellReadings> cells = {Cell({0, 10, 38, 40}, {{kGuo, 0.1}}), Cell({556, 4, 6, 46}, {{kOne, 0.1}})};
  LineBox box;
  ASSERT_TRUE(EstimateLineBox(cells, geometry, &box));
  EXPECT_GT(std::abs(box.slope), 0.02);  // alone, they tilt it: 13 rows over the line
  for (int i = 3; i < 11; ++i) cells.push_back(Cell({50 * i, 10, 38, 40}, {{i % 2 ? kGuo : kChuan, 0.28}}));
  ASSERT_TRUE(EstimateLineBox(cells, geometry, &box));
  EXPECT_NEAR(0.0, box.slope, 0.002);
  EXPECT_NEAR(10.0, box.TopAt(300.0), 0.6);
  EXPECT_NEAR(40.0, box.height, 0.5);
}

TEST(LineBox, SizeAndHeightTellReadingsOfOneShapeApart) {
  const GlyphGeometry geometry = LineGeometry();
  LineBox box;
  box.height = 40.0;
  box.top = 10.0;
  // A round letter at x-height is an "o", at cap height an "O", however
  // the shapes' distances fall.
  CellReadings small = Cell({100, 24, 20, 22}, {{kUpperO, 0.04}, {kLowerO, 0.05}});
  CellReadings tall = Cell({150, 15, 24, 31}, {{kLowerO, 0.04}, {kUpperO, 0.05}});
  RankByPlace(&small, geometry, box);
  RankByPlace(&tall, geometry, box);
  EXPECT_EQ(kLowerO, small.labels[0]);
  EXPECT_EQ(kUpperO, tall.labels[0]);
  EXPECT_LT(PlaceMismatch(small.rect, *geometry.Find(kLowerO.c_str()), box), 3.0);
  EXPECT_GT(PlaceMismatch(small.rect, *geometry.Find(kUpperO.c_str()), box), 10.0);
  // Shapes that favour the other case by more than its place costs still
  // yield to the case the place tells.
  CellReadings favoured = Cell({100, 24, 20, 22}, {{kUpperO, 0.04}, {kLowerO, 0.16}});
  RankByPlace(&favoured, geometry, box);
  SettleCaseByPlace(&favoured, geometry, box);
  EXPECT_EQ(kLowerO, favoured.labels[0]);
  // Labels the model places nowhere keep their distances.
  CellReadings unknown = Cell({100, 24, 20, 22}, {{Gbk("大"), 0.1}});
  RankByPlace(&unknown, geometry, box);
  EXPECT_EQ(0.1, unknown.distances[0]);
}

// The model's places of a letter's two cases are wide apart in spread: a
// small "o" a little high may still fit "O" about as well. The line's own
// small letters and capitals tell: the nearer of their tops takes the case.
TEST(LineBox, TheLinesOwnLetterTopsTellTheCaseOfSharedShapes) {
  const GlyphGeometry geometry = LineGeometry();
  LineBox box;
  box.height = 40.0;
  box.top = 10.0;
  // Small letters topping out at 0.35 of the box, capitals and digits at 0.12.
  const std::vector<CellReadings> line = {
      Cell({0, 24, 20, 22}, {{Gbk("ａ"), 0.05}}),  Cell({30, 24, 20, 22}, {{Gbk("ｎ"), 0.06}}),
      Cell({60, 25, 20, 21}, {{Gbk("ｅ"), 0.07}}),  Cell({90, 15, 24, 31}, {{Gbk("Ｅ"), 0.05}}),
      Cell({120, 15, 20, 31}, {{kFive, 0.05}}),     Cell({150, 14, 24, 32}, {{Gbk("Ａ"), 0.1}}),
      Cell({180, 15, 24, 31}, {{kUpperO, 0.04}}),   // shared shapes tell nothing
      Cell({210, 14, 20, 32}, {{Gbk("ｎ"), 0.3}}),  // nor do poor readings
  };
  const LetterTops tops = MeasureLetterTops(line, box, 0.18);
  EXPECT_NEAR(0.35, tops.small, 0.03);
  EXPECT_NEAR(0.12, tops.capital, 0.03);
  const struct {
    int top;
    const char* first;
    const char* settled;
  } cases[] = {
      {24, "Ｘ", "ｘ"}, {23, "Ｓ", "ｓ"}, {15, "ｓ", "Ｓ"}, {15, "Ｓ", "Ｓ"}, {14, "ｏ", "Ｏ"}, {24, "Ｅ", "Ｅ"},
  };
  for (const auto& c : cases) {
    CellReadings cell = Cell({300, c.top, 20, 46 - c.top}, {{Gbk(c.first), 0.04}});
    SettleCaseByTops(&cell, geometry, box, tops);
    EXPECT_EQ(Gbk(c.settled), cell.labels[0]) << c.first << " at " << c.top;
    EXPECT_EQ(0.04, cell.distances[0]);
  }
  // Halfway between the tops, or without both tops, the model's places tell
  // as before: an "O" at x-height is an "o".
  CellReadings middle = Cell({300, 19, 20, 27}, {{Gbk("Ｓ"), 0.04}});
  SettleCaseByTops(&middle, geometry, box, tops);
  EXPECT_EQ(Gbk("Ｓ"), middle.labels[0]);
  // With the capitals' top alone, the model's "o" and "O" place the small letters'.
  CellReadings times = Cell({300, 24, 20, 22}, {{Gbk("Ｘ"), 0.04}});
  SettleCaseByTops(&times, geometry, box, LetterTops{-1.0, 0.12});
  EXPECT_EQ(Gbk("ｘ"), times.labels[0]);
  for (const LetterTops& unknown : {LetterTops{}, LetterTops{0.35, -1.0}, LetterTops{0.2, 0.15}}) {
    CellReadings low = Cell({100, 24, 20, 22}, {{kUpperO, 0.04}, {kLowerO, 0.16}});
    SettleCaseByTops(&low, geometry, box, unknown);
    EXPECT_EQ(kLowerO, low.labels[0]);
  }
}

TEST(LineBox, PartsOfAChineseGlyphYieldToTheWholeAndADigitsCommaDoesNot) {
  const GlyphGeometry geometry = LineGeometry();
  const std::vector<CellReadings> line = ChineseLine(4);
  LineBox box;
  ASSERT_TRUE(EstimateLineBox(line, geometry, &box));
  // 川 read poorly as a whole (0.3) and closely as three bars: the bars yield.
  std::vector<CellReadings> cells = line;
  cells.push_back(Cell({250, 12, 36, 40}, {{kChuan, 0.3}}));
  for (int x : {250, 264, 278}) cells.push_back(Cell({x, 12, 6, 40}, {{kEl, 0.06}, {kOne, 0.08}}));
  // "5," beside a "5" read closely: a whole-looking cell over it does not
  // take the comma (nor the digits).
  cells.push_back(Cell({400, 15, 18, 31}, {{kFive, 0.05}}));
  cells.push_back(Cell({420, 15, 12, 31}, {{kFive, 0.05}}));
  cells.push_back(Cell({433, 40, 6, 12}, {{kComma, 0.08}}));
  cells.push_back(Cell({420, 15, 36, 40}, {{kGuo, 0.3}}));
  // "11" read no closer than a character is taken (0.36, as 国): its two
  // bars stay digits.
  cells.push_back(Cell({552, 14, 8, 31}, {{kOne, 0.05}}));
  cells.push_back(Cell({574, 14, 8, 31}, {{kOne, 0.06}}));
  cells.push_back(Cell({550, 12, 36, 40}, {{kGuo, 0.36}}));
  YieldToCoveringCharacters(&cells, &geometry, &box, 0.25, 0.05);
  for (size_t c = 5; c < 8; ++c) EXPECT_DOUBLE_EQ(0.35, cells[c].distances[0]) << c;
  EXPECT_EQ(kComma, cells[10].labels[0]);
  EXPECT_EQ(0.08, cells[10].distances[0]);
  EXPECT_EQ(0.05, cells[9].distances[0]);
  EXPECT_EQ(0.05, cells[12].distances[0]);
  EXPECT_EQ(0.06, cells[13].distances[0]);

  // Without the geometry only a close Chinese reading over it counts.
  std::vector<CellReadings> plain = {Cell({0, 0, 40, 40}, {{kChuan, 0.2}}), Cell({10, 0, 6, 40}, {{kOne, 0.05}}),
                                     Cell({60, 0, 40, 40}, {{kChuan, 0.3}}), Cell({70, 0, 6, 40}, {{kOne, 0.05}})};
  YieldToCoveringCharacters(&plain, nullptr, nullptr, 0.25, 0.05);
  EXPECT_DOUBLE_EQ(0.25, plain[1].distances[0]);
  EXPECT_EQ(0.05, plain[3].distances[0]);
}

TEST(LineBox, SlicesOfAPoorlyReadGlyphReadAsSignsYieldToItButASignBesideAGlyphDoesNot) {
  const GlyphGeometry geometry = LineGeometry();
  std::vector<CellReadings> cells = ChineseLine(4);
  LineBox box;
  ASSERT_TRUE(EstimateLineBox(cells, geometry, &box));
  // Faint print of 国 fallen apart: read as a whole only poorly (0.4), its
  // slices closely as "!" and ":".
  cells.push_back(Cell({250, 12, 36, 40}, {{kGuo, 0.4}}));
  cells.push_back(Cell({252, 12, 8, 40}, {{Gbk("！"), 0.15}}));
  cells.push_back(Cell({266, 14, 8, 36}, {{Gbk("："), 0.16}}));
  // A full-width comma after a glyph read closely: a cell over the comma
  // and most of the glyph reads poorly as a character, not closer than the glyph.
  cells.push_back(Cell({350, 12, 36, 40}, {{kGuo, 0.1}}));
  cells.push_back(Cell({388, 40, 6, 12}, {{kComma, 0.08}}));
  cells.push_back(Cell({360, 12, 36, 40}, {{kGuo, 0.4}}));
  // The point of "5.5", read poorly as a character as a whole.
  cells.push_back(Cell({450, 15, 14, 31}, {{kFive, 0.05}}));
  cells.push_back(Cell({466, 41, 5, 5}, {{Gbk("．"), 0.1}}));
  cells.push_back(Cell({473, 15, 14, 31}, {{kFive, 0.05}}));
  cells.push_back(Cell({450, 12, 37, 40}, {{kGuo, 0.4}}));
  YieldToCoveringCharacters(&cells, &geometry, &box, 0.25, 0.05, 0.45);
  EXPECT_DOUBLE_EQ(0.45, cells[5].distances[0]);
  EXPECT_DOUBLE_EQ(0.45, cells[6].distances[0]);
  EXPECT_EQ(kComma, cells[8].labels[0]);
  EXPECT_EQ(0.08, cells[8].distances[0]);
  EXPECT_EQ(0.1, cells[11].distances[0]);
}

TEST(LineBox, AWholeGlyphReadPoorlyIsStillAGlyphUnlessLettersLieBeside) {
  const GlyphGeometry geometry = LineGeometry();
  std::vector<CellReadings> cells = ChineseLine(4);
  LineBox box;
  ASSERT_TRUE(EstimateLineBox(cells, geometry, &box));
  const CellReadings poor = Cell({200, 12, 38, 40}, {{kGuo, 0.4}});
  EXPECT_TRUE(IsPoorlyReadGlyph(cells, poor, geometry, box, 0.45));
  EXPECT_FALSE(IsPoorlyReadGlyph(cells, Cell({200, 12, 38, 40}, {{kGuo, 0.5}}), geometry, box, 0.45)) << "too far";
  EXPECT_FALSE(IsPoorlyReadGlyph(cells, Cell({200, 12, 14, 40}, {{kGuo, 0.4}}), geometry, box, 0.45))
      << "half as wide as a glyph";
  EXPECT_FALSE(IsPoorlyReadGlyph(cells, Cell({200, 30, 38, 40}, {{kGuo, 0.4}}), geometry, box, 0.45))
      << "off the line";
  EXPECT_FALSE(IsPoorlyReadGlyph(cells, Cell({200, 12, 38, 40}, {{kFive, 0.4}}), geometry, box, 0.45))
      << "not a Chinese reading";
  // Beside a "5" read closely: "55" that touch, not a glyph.
  cells.push_back(Cell({243, 15, 18, 31}, {{kFive, 0.05}}));
  EXPECT_FALSE(IsPoorlyReadGlyph(cells, poor, geometry, box, 0.45));
}

// Print enlarged twice is as uncertain as the page's own pixels: a glyph
// whose top and bottom stray two of them (four of the line's) still lies
// where its character's glyphs lie; four of them do not. At the page's own
// size the same four rows are off the line.
TEST(LineBox, AnEnlargedPagesGlyphsStrayByItsOwnPixels) {
  const GlyphGeometry geometry = LineGeometry();
  const GlyphPlace& guo = *geometry.Find(kGuo.c_str());
  const std::vector<CellReadings> cells = ChineseLine(4);
  LineBox box;
  box.height = 28.0;
  box.top = 10.0;
  const CellReadings strayed = Cell({200, 14, 26, 20}, {{kGuo, 0.4}});
  const CellReadings farOff = Cell({200, 18, 26, 12}, {{kGuo, 0.4}});
  EXPECT_FALSE(IsPoorlyReadGlyph(cells, strayed, geometry, box, 0.45));
  const double ownSize = PlaceMismatch(strayed.rect, guo, box);
  box.pixel = 2.0;
  EXPECT_TRUE(IsPoorlyReadGlyph(cells, strayed, geometry, box, 0.45));
  EXPECT_LT(PlaceMismatch(strayed.rect, guo, box), ownSize / 1.5);
  EXPECT_FALSE(IsPoorlyReadGlyph(cells, farOff, geometry, box, 0.45));
}

TEST(LineBox, FaintCellsAreReadAsNothing) {
  std::vector<CellReadings> cells = ChineseLine(5);
  cells.push_back(Cell({300, 20, 4, 10}, {{Gbk("："), 0.05}, {kGuo, 0.3}}, 80.0));   // a speck of noise
  cells.push_back(Cell({320, 20, 4, 10}, {{kComma, 0.05}}, 150.0));                 // real ink
  RejectFaintCells(&cells, 0.5);
  EXPECT_GE(cells[5].distances[0], 1.0);
  EXPECT_GE(cells[5].distances[1], 1.0);
  EXPECT_EQ(0.05, cells[6].distances[0]);
  // A line without close Chinese readings keeps every cell.
  std::vector<CellReadings> signs = {Cell({0, 0, 5, 5}, {{kComma, 0.05}}, 10.0)};
  RejectFaintCells(&signs, 0.5);
  EXPECT_EQ(0.05, signs[0].distances[0]);
}

// The arm of a "T"'s bar cut off its stem reads as a tick; as ink joined
// to the stem within the "T" it gives way to the letter, but a tick of its
// own beside it, or one whose ink runs on only where the letter does not
// reach, keeps its reading.
TEST(LineBox, ArmOfALetterReadAsATickYieldsToTheLetter) {
  const std::string kTee = Gbk("Ｔ"), kEye = Gbk("Ｉ"), kTick = Gbk("＇");
  struct Case {
    uint8_t joined;
    bool yields;
  };
  for (const Case c : {Case{kJoinedLeft, true}, Case{kJoinedLeft | kJoinedRight, true}, Case{0, false},
                       Case{kJoinedRight, false}}) {
    SCOPED_TRACE(static_cast<int>(c.joined));
    std::vector<CellReadings> cells = {Cell({290, 5, 14, 20}, {{kTee, 0.2}}), Cell({290, 5, 10, 20}, {{kEye, 0.06}}),
                                       Cell({301, 5, 3, 6}, {{kTick, 0.16}, {kEye, 0.4}})};
    YieldToCoveringLetters(&cells, 0.25, 0.32, {0, kJoinedRight, c.joined});
    EXPECT_EQ(0.06, cells[1].distances[0]);
    if (c.yields) {
      EXPECT_EQ(kTick, cells[2].labels[0]);
      EXPECT_EQ(0.32, cells[2].distances[0]);
    } else {
      EXPECT_EQ(0.16, cells[2].distances[0]);
    }
  }
  // A letter read no closer than `closeness` takes nothing.
  std::vector<CellReadings> poor = {Cell({290, 5, 14, 20}, {{kTee, 0.3}}), Cell({301, 5, 3, 6}, {{kTick, 0.16}})};
  YieldToCoveringLetters(&poor, 0.25, 0.32, {0, kJoinedLeft});
  EXPECT_EQ(0.16, poor[1].distances[0]);
}

// An "r" cut from the "y" after it: the y's tail under the r's columns
// runs on into the y, below the line's foot; a speck there does not.
TEST(WithoutInkFromBeside, ATailReachingInFromTheNextGlyphIsLeftOut) {
  cv::Mat block = cv::Mat::zeros(30, 24, CV_8U);
  block(cv::Rect(2, 5, 3, 16)).setTo(255);   // the r's stem, its foot at row 20
  block(cv::Rect(5, 5, 5, 2)).setTo(255);    // its arm
  block(cv::Rect(12, 5, 3, 16)).setTo(255);  // the y's arm
  block(cv::Rect(8, 24, 8, 2)).setTo(255);   // the y's tail, under both
  const cv::Range r(0, 10);
  EXPECT_EQ(0, cv::countNonZero(WithoutInkFromBeside(block, r, 20).rowRange(21, 30)));
  EXPECT_EQ(cv::countNonZero(block.colRange(r).rowRange(0, 21)), cv::countNonZero(WithoutInkFromBeside(block, r, 20)));
  // Above the line's foot it is the cell's own.
  EXPECT_EQ(cv::countNonZero(block.colRange(r)), cv::countNonZero(WithoutInkFromBeside(block, r, 25)));
  // A speck that stops at the side is no glyph's beside.
  cv::Mat speck = block.clone();
  speck(cv::Rect(10, 24, 6, 2)).setTo(0);
  EXPECT_EQ(cv::countNonZero(speck.colRange(r)), cv::countNonZero(WithoutInkFromBeside(speck, r, 20)));
  // Ink as much as a tenth of the cell's stays.
  cv::Mat heavy = block.clone();
  heavy(cv::Rect(6, 22, 10, 6)).setTo(255);
  EXPECT_EQ(cv::countNonZero(heavy.colRange(r)), cv::countNonZero(WithoutInkFromBeside(heavy, r, 20)));
}

// Over an "s" after a slash, the slash's top is no mark of the "s"'s own;
// an "i"'s dot, wider than its bar, is.
TEST(InkWithMarksAbove, AStrokeOfTheGlyphBesideIsNoMark) {
  cv::Mat block = cv::Mat::zeros(30, 40, CV_8U);
  cv::line(block, {1, 29}, {15, 1}, cv::Scalar::all(255), 2);  // the slash
  block(cv::Rect(15, 10, 9, 15)).setTo(255);                     // the "s"
  block(cv::Rect(31, 10, 3, 15)).setTo(255);                     // the "i"'s bar
  CellReadings s;
  s.rect = cv::Rect(15, 10, 9, 15);
  s.ink = 255.0;
  EXPECT_GT(cv::countNonZero(block(cv::Rect(15, 0, 9, 10))), 0);
  EXPECT_EQ(0, cv::countNonZero(InkWithMarksAbove(block, block, s).rowRange(0, 10)));
  // The dot lies apart from the block's ink: only the grey holds it.
  cv::Mat grey = block.clone();
  grey(cv::Rect(30, 4, 5, 3)).setTo(255);
  CellReadings i;
  i.rect = cv::Rect(31, 10, 3, 15);
  i.ink = 255.0;
  EXPECT_EQ(9, cv::countNonZero(InkWithMarksAbove(block, grey, i).rowRange(0, 10)));
  // A dot reaching the columns' side keeps its place too.
  block(cv::Rect(30, 4, 5, 3)).setTo(255);
  EXPECT_EQ(9, cv::countNonZero(InkWithMarksAbove(block, block, i).rowRange(0, 10)));
}

TEST(ThinPieces, TouchingGlyphsPartWhereOnlyAThinStrokeJoinsThem) {
  struct Case {
    std::vector<int> profile;
    std::vector<std::pair<int, int>> pieces;
  };
  const std::vector<Case> cases = {
      // "0-": a digit's strokes, then a hyphen three rows thick: two pieces.
      {{9, 12, 12, 9, 3, 3, 3, 3, 3, 3}, {{0, 3}, {4, 9}}},
      // "rt": a touching point one column wide, dropped between them.
      {{10, 8, 6, 2, 8, 12, 9}, {{0, 2}, {4, 6}}},
      // A glyph whose columns are all thick stays whole.
      {{9, 12, 12, 9, 8, 10}, {{0, 5}}},
      // A thin tail at the run's end is no piece.
      {{9, 12, 12, 2}, {{0, 3}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> got;
    for (const ColumnRun& piece :
         ThinPieces(c.profile, {0, static_cast<int>(c.profile.size()) - 1}, 3, 5))
      got.emplace_back(piece.first, piece.last);
    EXPECT_EQ(c.pieces, got) << ::testing::PrintToString(c.profile);
  }
  // Serifs of letters that touch ("ww"): a thin stretch wider than `thin`
  // between thicker parts parts at its weakest column nearest its middle.
  const std::vector<int> serifs = {9, 8, 3, 2, 2, 1, 2, 2, 3, 8, 9};
  const std::vector<ColumnRun> apart = ThinPieces(serifs, {0, 10}, 3, 5, true);
  ASSERT_EQ(4u, apart.size());
  EXPECT_EQ(5, apart[2].first);
  EXPECT_EQ(3u, ThinPieces(serifs, {0, 10}, 3, 5, false).size()) << "a hyphen between digits stays one piece";
  // A thin arm read apart from its letter, touching the next one's serif,
  // opens a run: the stretch parts all the same, at either end.
  const std::vector<int> opening = {2, 2, 2, 2, 3, 7, 9, 6, 2, 1, 7, 9};
  const std::vector<ColumnRun> arm = ThinPieces(opening, {0, 11}, 3, 6, true);
  ASSERT_EQ(4u, arm.size());
  EXPECT_EQ(0, arm[0].first);
  EXPECT_EQ(1, arm[0].last);
  EXPECT_EQ(2, arm[1].first);
  EXPECT_EQ(4, ThinPieces(opening, {0, 11}, 3, 6, false).front().last) << "without serifs it stays one piece";
  // More pieces than allowed: the run alone.
  const std::vector<int> comb = {9, 1, 9, 1, 9, 1, 9, 1, 9};
  EXPECT_EQ(1u, ThinPieces(comb, {0, 8}, 3, 3).size());
  EXPECT_EQ(5u, ThinPieces(comb, {0, 8}, 3, 5).size());
}

TEST(ThinPieces, AFlatMarkAtARunsRightEndIsAPieceOfItsOwn) {
  // A stem 20 rows high (columns 0-3) and a bar at its right (columns 4-10).
  const auto run = [](int top, int rows) {
    cv::Mat ink = cv::Mat::zeros(24, 11, CV_8U);
    ink(cv::Rect(0, 2, 4, 20)).setTo(cv::Scalar::all(255));
    ink(cv::Rect(4, top, 7, rows)).setTo(cv::Scalar::all(255));
    return ink;
  };
  const struct {
    const char* name;
    cv::Mat ink;
    size_t pieces;
  } cases[] = {{"hyphen at mid-height", run(10, 4), 2}, {"bar low", run(17, 4), 1}, {"bar too thick", run(9, 6), 1}};
  for (const auto& c : cases) EXPECT_EQ(c.pieces, WithFlatEndApart(c.ink, {{0, 10}}, 5).size()) << c.name;
  cv::Mat mirrored;
  cv::flip(run(10, 4), mirrored, 1);
  EXPECT_EQ(1u, WithFlatEndApart(mirrored, {{0, 10}}, 5).size()) << "a bar at the left, as a faint 4 leaves";
  EXPECT_EQ(1u, WithFlatEndApart(mirrored, {{0, 10}}, 5, 12).size()) << "a run as narrow as a 4";
  const std::vector<ColumnRun> hyphen = WithFlatEndApart(mirrored, {{0, 10}}, 5, 11);
  ASSERT_EQ(2u, hyphen.size()) << "a hyphen before a digit";
  EXPECT_EQ(6, hyphen.front().last);
  const std::vector<ColumnRun> apart = WithFlatEndApart(run(10, 4), {{0, 10}}, 5);
  EXPECT_EQ(3, apart.front().last);
}

TEST(PrintedWidth, LettersDigitsAndSignsComeOutAsPrinted) {
  struct Case {
    const char* label;  // UTF-8 of the model's label
    bool fullBox;
    const char* printed;
  };
  const Case cases[] = {
      {"Ａ", false, "A"}, {"ｚ", true, "z"}, {"７", true, "7"},      // letters and digits are half-width
      {"，", false, ","}, {"，", true, "，"},                        // a sign takes the width it stands in
      {"％", false, "%"}, {"＄", false, "$"}, {"～", false, "~"},    // "$" and "~" lie in row A1
      {"。", false, "。"}, {"国", false, "国"}, {"￥", false, "￥"},  // no half-width form
  };
  for (const Case& c : cases) EXPECT_EQ(Gbk(c.printed), AsPrinted(Gbk(c.label), c.fullBox)) << c.label;

  // A sign at a line's end beside a Chinese character is full-width.
  EXPECT_EQ(Gbk("你好，"), SettleLineEnds(Gbk("你好,")));
  EXPECT_EQ(Gbk("（你好"), SettleLineEnds(Gbk("(你好")));
  EXPECT_EQ(Gbk("共3.5%"), SettleLineEnds(Gbk("共3.5%")));
  EXPECT_EQ(Gbk("%"), SettleLineEnds(Gbk("%")));
  EXPECT_EQ("", SettleLineEnds(""));
}

// Bars and ticks standing alone among Chinese characters are strokes of a
// glyph read apart; beside letters and digits they are print, and so is
// a label's colon after a Chinese character.
TEST(PrintedWidth, StrayStrokesAmongChineseCharactersAreDropped) {
  const std::pair<const char*, const char*> cases[] = {
      {"你l好", "你好"},   {"你lI!好", "你好"},    {"l你好}", "你好"},  // alone, in runs, at the ends
      {"共1个", "共1个"},  {"型号Il2", "型号Il2"}, {"email", "email"},  // digits, runs with a letter
      {"地址:", "地址："}, {"日期:2023", "日期：2023"}, {"你:好", "你好"},  // a label's colon, not a stroke's
  };
  for (const auto& [read, kept] : cases) EXPECT_EQ(Gbk(kept), DropStrayStrokes(Gbk(read))) << read;
  EXPECT_EQ("l", DropStrayStrokes("l")) << "a line of one stroke is not beside a Chinese character";
}

TEST(PrintedWidth, LookalikesTakeTheKindOfTheirNeighbours) {
  const std::pair<const char*, const char*> cases[] = {
      {"电话OlO-6l023", "电话010-61023"},   // among digits, digits
      {"fiIe和emaiI", "file和email"},      // inside lower-case words, "l"
      {"OCR和lSO", "OCR和ISO"},            // among capitals, capitals
      {"Wi1dows", "Wildows"},              // among letters, a digit takes their case
      {"Win1O", "Win10"}, {"server1@", "server1@"},  // but digits that end a word stay
      {"BI-7318", "BI-7318"}, {"Sl-7", "SI-7"}, // the word tells before the signs
      {"PIus", "Plus"}, {"SNl94", "SNI94"},     // an "I" before a small letter; a bar takes the letters' case
      {"I-6051A", "I-6051A"}, {"V1.O.9", "V1.0.9"},  // a lone one as read, or joined to a number
      {"24/01/01V7", "24/01/01V7"},         // digits beside a number past a sign stay
      {"No.7", "No.7"},                    // a letter and a digit: left as read
      {"国0国", "国0国"},                  // no neighbours of either kind
      {"XK-3O49A", "XK-3049A"},
      {"好o你好o", "好。你好。"},          // a small circle alone beside Chinese: their full stop
      {"o你", "o你"}, {"好o.", "好o."}, {"共O型", "共O型"},
      {"www。cs。cn", "www.cs.cn"}, {"V6．2。1", "V6.2.1"},  // a stop inside a word: its period
      {"在11：47到", "在11:47到"}, {"好：a", "好：a"},      // a colon too, where both sides are its word
      {"见USB。好", "见USB。好"}, {"好。USB", "好。USB"}, {"a。", "a。"},  // at a word's end it stays
  };
  for (const auto& [read, settled] : cases) EXPECT_EQ(Gbk(settled), SettleLookalikes(Gbk(read))) << read;
}

// A dash between digits is a hyphen; a line of rule marks alone is a separator.
TEST(PrintedWidth, SeparatorsReadAsTextAreSettled) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024一05—01", "2024-05-01"}, {"单号312－6359", "单号312-6359"},  // between digits
      {"一个", "一个"}, {"第一2", "第一2"}, {"3一", "3一"},              // not between digits
      {"————", ""}, {"＿_－ -一…", ""}, {"＊＊＊＊＊", ""}, {"……。。", ""},  // rows of rule marks
      {"———", "———"}, {"——好——", "——好——"},                           // too few, or with text
  };
  for (const auto& [read, settled] : cases) EXPECT_EQ(Gbk(settled), SettleSeparators(Gbk(read))) << read;
}

TEST(GlyphGeometry, ModelRecordsAreCheckedWhenRead) {
  struct Case {
    std::string labels;
    std::vector<double> table;
    int rows;
    bool ok;
  };
  const std::vector<double> place = {0.0, 0.03, 1.0, 0.03, 0.9, 0.05};
  std::vector<double> flat = place;
  flat[3] = 0.0;
  std::vector<double> infinite = place;
  infinite[0] = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {kGuo, place, 1, true},
      {kGuo + "x", place, 1, false},                // labels of two bytes each
      {kGuo + kChuan, place, 1, false},             // a row a label
      {kGuo, flat, 1, false},                       // spreads above zero
      {kGuo, infinite, 1, false},                   // finite values
      {std::string("\0x", 2), place, 1, false},     // no NUL in a label
  };
  for (const Case& c : cases) {
    ModelWriter writer;
    writer.Text(c.labels).Doubles(c.rows, 6, c.table);
    CCmmFileOperatorImp file;
    ASSERT_EQ(0, file.Open(writer.Save("geometry.tpl"), false));
    GlyphGeometry geometry;
    EXPECT_EQ(c.ok, geometry.Read(file)) << c.labels.size() << " bytes of labels";
    EXPECT_EQ(c.ok, geometry.Find(kGuo.c_str()) != nullptr);
  }
}

// The engine finds the places after the templates of a multi-template model
// and among the classes of an MQDF model, and a model without them has none.
TEST(GlyphGeometry, EnginesOfBothKindsReadTheirModelsPlaces) {
  const std::vector<double> place = {0.1, 0.03, 0.9, 0.03, 0.5, 0.05};
  ModelWriter templates = ScalarTemplateModel("Cos", 1.0, {{kShang, 0.95}});
  templates.Text("GEO").Text(kShang).Doubles(1, 6, place);
  ModelWriter mqdf = ScalarMQDFModel("Cos", 1.0, {{kShang, 0.9, 0.0, 1.0, 0.05}});
  mqdf.Text("GEO").Text(kShang).Doubles(1, 6, place);
  for (const auto& [name, writer] : {std::pair{"templates.tpl", templates}, std::pair{"mqdf.tpl", mqdf}}) {
    COCREngine engine;
    ASSERT_TRUE(engine.Load(writer.Save(name).c_str())) << name;
    ASSERT_NE(nullptr, engine.Geometry()) << name;
    EXPECT_EQ(0.5, engine.Geometry()->Find(kShang.c_str())->width);
    EXPECT_EQ(nullptr, engine.Geometry()->Find(kXia.c_str()));
  }
  COCREngine plain;
  ASSERT_TRUE(plain.Load(ScalarTemplateModel("Cos", 1.0, {{kShang, 0.95}}).Save("plain.tpl").c_str()));
  EXPECT_EQ(nullptr, plain.Geometry());
  // A broken geometry record fails the load.
  ModelWriter broken = ScalarTemplateModel("Cos", 1.0, {{kShang, 0.95}});
  broken.Text("GEO").Text(kShang).Doubles(1, 5, {0, 1, 1, 1, 1});
  COCREngine refused;
  EXPECT_FALSE(refused.Load(broken.Save("broken.tpl").c_str()));
}
