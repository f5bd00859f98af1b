// Second looks at shapes the templates confuse: a round glyph open to the
// right is a "C", whatever the templates say.
#include <gtest/gtest.h>

#include <functional>

#include <opencv2/imgproc.hpp>

#include "ocr/ShapeChecks.h"
#include "tests/ocr/PrintedText.h"

using namespace ocrtest;

namespace {

// A ring of ink (255) in a box of `size`, its arc from `start` to `end`
// degrees (0 at the right, counting clockwise), strokes `thickness` wide.
cv::Mat Arc(cv::Size size, int start, int end, int thickness) {
  cv::Mat ink = cv::Mat::zeros(size, CV_8U);
  const cv::Point centre(size.width / 2, size.height / 2);
  const cv::Size axes(size.width / 2 - thickness / 2 - 1, size.height / 2 - thickness / 2 - 1);
  cv::ellipse(ink, centre, axes, 0, start, end, cv::Scalar::all(255), thickness);
  return ink;
}

// Bars of ink (255) in a box `width` by `height`.
cv::Mat Bars(int width, int height, const std::vector<cv::Rect>& bars) {
  cv::Mat ink = cv::Mat::zeros(height, width, CV_8U);
  for (const cv::Rect& bar : bars) ink(bar).setTo(cv::Scalar::all(255));
  return ink;
}

struct ShapeCase {
  const char* name;
  cv::Mat ink;
  bool open;
};

CellReadings Read(std::vector<std::pair<std::string, double>> readings) {
  CellReadings cell;
  for (const auto& [label, distance] : readings) {
    cell.labels.push_back(label);
    cell.distances.push_back(distance);
  }
  return cell;
}

}  // namespace

TEST(ShapeChecks, OnlyARoundOpenToTheRightIsOpen) {
  const ShapeCase cases[] = {
      {"O", Arc({18, 25}, 0, 360, 3), false},
      {"C", Arc({16, 25}, 45, 315, 3), true},
      {"small c", Arc({10, 12}, 50, 310, 2), true},
      {"G: its bar closes the middle", [] {
         cv::Mat g = Arc({18, 25}, 35, 330, 3);
         cv::line(g, {9, 13}, {16, 13}, cv::Scalar::all(255), 2);
         cv::line(g, {16, 13}, {16, 20}, cv::Scalar::all(255), 2);
         return g;
       }(), false},
      {"a bar", cv::Mat(25, 4, CV_8U, cv::Scalar::all(255)), false},
      {"too small to tell", Arc({3, 4}, 45, 315, 1), false},
  };
  for (const ShapeCase& c : cases) EXPECT_EQ(c.open, OpensToTheRight(c.ink)) << c.name;
}

TEST(ShapeChecks, RoundReadingsOfAnOpenGlyphBecomeTheOpenLetter) {
  const cv::Mat c = Arc({16, 25}, 45, 315, 3), o = Arc({18, 25}, 0, 360, 3);
  CellReadings cell = Read({{Gbk("Ｏ"), 0.07}, {Gbk("ｏ"), 0.1}, {Gbk("Ｃ"), 0.2}, {Gbk("０"), 0.25}});
  SettleOpenRounds(c, &cell);
  EXPECT_EQ((std::vector<std::string>{Gbk("Ｃ"), Gbk("ｃ")}), cell.labels);
  EXPECT_EQ((std::vector<double>{0.07, 0.1}), cell.distances);

  // A closed ring, or readings with no round among them, are left as read.
  CellReadings closed = Read({{Gbk("Ｏ"), 0.07}, {Gbk("０"), 0.1}});
  SettleOpenRounds(o, &closed);
  EXPECT_EQ((std::vector<std::string>{Gbk("Ｏ"), Gbk("０")}), closed.labels);
  CellReadings other = Read({{Gbk("国"), 0.1}});
  SettleOpenRounds(c, &other);
  EXPECT_EQ(Gbk("国"), other.labels[0]);
}

// An "e" whose thin bar the grey took reads about as close as a "c": the
// ink tells them apart.
TEST(ShapeChecks, TheBarAcrossTheMiddleTellsAnEFromAC) {
  const cv::Mat c = Arc({14, 17}, 45, 315, 2);
  cv::Mat e = Arc({14, 17}, 0, 315, 2);
  e.row(8).setTo(255);
  EXPECT_TRUE(HasMiddleBar(e));
  EXPECT_FALSE(HasMiddleBar(c));
  EXPECT_FALSE(HasMiddleBar(Arc({14, 17}, 0, 360, 2))) << "an o";

  CellReadings barred = Read({{Gbk("ｃ"), 0.08}, {Gbk("ｅ"), 0.09}});
  SettleBarredRounds(e, &barred);
  EXPECT_EQ((std::vector<std::string>{Gbk("ｅ"), Gbk("ｃ")}), barred.labels);
  EXPECT_EQ((std::vector<double>{0.08, 0.09}), barred.distances);
  CellReadings open = Read({{Gbk("ｅ"), 0.08}, {Gbk("ｃ"), 0.09}});
  SettleBarredRounds(c, &open);
  EXPECT_EQ(Gbk("ｃ"), open.labels[0]);
  // Neither read first: left as read.
  CellReadings other = Read({{Gbk("国"), 0.05}, {Gbk("ｃ"), 0.08}, {Gbk("ｅ"), 0.09}});
  SettleBarredRounds(e, &other);
  EXPECT_EQ(Gbk("ｃ"), other.labels[1]);
}

// A "T"'s bar is its top; an "f"'s lies lower, under a hook to the right.
TEST(ShapeChecks, ATopBarTellsATFromAnF) {
  cv::Mat t = Bars(14, 22, {{0, 0, 14, 3}, {6, 0, 3, 22}});
  cv::Mat f = Bars(12, 22, {{4, 2, 3, 20}, {6, 0, 6, 3}, {0, 7, 11, 3}});
  EXPECT_TRUE(HasTopBar(t));
  EXPECT_FALSE(HasTopBar(f));

  CellReadings barred = Read({{Gbk("ｆ"), 0.19}, {Gbk("Ｔ"), 0.25}});
  SettleToppedBars(t, &barred);
  EXPECT_EQ((std::vector<std::string>{Gbk("Ｔ"), Gbk("ｆ")}), barred.labels);
  EXPECT_EQ((std::vector<double>{0.19, 0.25}), barred.distances);
  CellReadings hooked = Read({{Gbk("Ｔ"), 0.19}, {Gbk("ｆ"), 0.25}});
  SettleToppedBars(f, &hooked);
  EXPECT_EQ(Gbk("ｆ"), hooked.labels[0]);
  // Neither read first: left as read.
  CellReadings other = Read({{Gbk("ｒ"), 0.1}, {Gbk("ｆ"), 0.19}, {Gbk("Ｔ"), 0.25}});
  SettleToppedBars(t, &other);
  EXPECT_EQ(Gbk("ｆ"), other.labels[1]);
}

// A yen sign is a "Y" with two bars across its stem below its arms.
TEST(ShapeChecks, TwoBarsAcrossTheStemTellAYenFromAY) {
  const std::vector<cv::Rect> y = {{0, 0, 3, 9}, {11, 0, 3, 9}, {2, 7, 10, 3}, {6, 10, 3, 14}};
  std::vector<cv::Rect> yen = y;
  yen.push_back({1, 13, 12, 2});
  yen.push_back({1, 17, 12, 2});
  std::vector<cv::Rect> oneBar = y;
  oneBar.push_back({1, 15, 12, 2});
  EXPECT_TRUE(HasTwoBarsBelow(Bars(14, 24, yen)));
  EXPECT_FALSE(HasTwoBarsBelow(Bars(14, 24, y)));
  EXPECT_FALSE(HasTwoBarsBelow(Bars(14, 24, oneBar)));

  CellReadings barred = Read({{Gbk("Ｙ"), 0.12}, {Gbk("Ｖ"), 0.2}});
  SettleYen(Bars(14, 24, yen), &barred);
  EXPECT_EQ((std::vector<std::string>{Gbk("￥"), Gbk("Ｖ")}), barred.labels);
  EXPECT_EQ((std::vector<double>{0.12, 0.2}), barred.distances);
  CellReadings plain = Read({{Gbk("Ｙ"), 0.12}});
  SettleYen(Bars(14, 24, y), &plain);
  EXPECT_EQ(Gbk("Ｙ"), plain.labels[0]);
  CellReadings notFirst = Read({{Gbk("国"), 0.1}, {Gbk("Ｙ"), 0.2}});
  SettleYen(Bars(14, 24, yen), &notFirst);
  EXPECT_EQ(Gbk("Ｙ"), notFirst.labels[1]) << "only a cell read first as a Y";
}

// A "t"'s crossbar lies below its top; an "L" has none, a serif "L"'s bar
// lies at its very top.
TEST(ShapeChecks, ACrossbarTellsATFromAnL) {
  cv::Mat t = Bars(13, 20, {{2, 0, 4, 20}, {0, 5, 13, 3}, {2, 17, 9, 3}});
  cv::Mat l = Bars(13, 20, {{2, 0, 4, 20}, {2, 17, 11, 3}});
  cv::Mat serifL = l.clone();
  serifL(cv::Rect(0, 0, 10, 2)).setTo(255);
  EXPECT_TRUE(HasCrossBar(t));
  EXPECT_FALSE(HasCrossBar(l));
  EXPECT_FALSE(HasCrossBar(serifL));

  CellReadings crossed = Read({{Gbk("Ｌ"), 0.29}, {Gbk("ｔ"), 0.32}});
  SettleCrossedBars(t, &crossed);
  EXPECT_EQ((std::vector<std::string>{Gbk("ｔ"), Gbk("Ｌ")}), crossed.labels);
  EXPECT_EQ((std::vector<double>{0.29, 0.32}), crossed.distances);
  // Without a bar the readings stay as read, either way round.
  for (const auto& readings : {std::vector<std::pair<std::string, double>>{{Gbk("Ｌ"), 0.29}, {Gbk("ｔ"), 0.32}},
                               std::vector<std::pair<std::string, double>>{{Gbk("ｔ"), 0.29}, {Gbk("Ｌ"), 0.32}}}) {
    CellReadings plain = Read(readings);
    SettleCrossedBars(serifL, &plain);
    EXPECT_EQ(readings[0].first, plain.labels[0]);
  }
}

TEST(ShapeChecks, ABarWithADotAboveIsAnI) {
  cv::Mat i = Bars(5, 24, {{1, 0, 3, 4}, {1, 7, 3, 17}});
  cv::Mat exclamation;
  cv::flip(i, exclamation, 0);
  EXPECT_TRUE(HasDotAbove(i));
  EXPECT_FALSE(HasDotAbove(exclamation));
  EXPECT_FALSE(HasDotAbove(cv::Mat(24, 3, CV_8U, cv::Scalar::all(255))));
  CellReadings cell = Read({{Gbk("ｌ"), 0.05}, {Gbk("１"), 0.07}, {Gbk("ｉ"), 0.1}});
  SettleDottedBars(i, &cell);
  EXPECT_EQ(std::vector<std::string>{Gbk("ｉ")}, cell.labels);
  EXPECT_EQ(std::vector<double>{0.05}, cell.distances);
}

// Only "i" and "j" have a dot: a dot over a wider cell is a serif "i"'s
// (its foot wider than twice the dot) or an "i" beside more ("in" read as "m").
TEST(ShapeChecks, ADotOverAWiderCellIsAnIOrHoldsOne) {
  cv::Mat serifI = Bars(9, 24, {{3, 0, 3, 4}, {3, 7, 3, 17}, {0, 21, 9, 3}});
  cv::Mat in = Bars(16, 24, {{1, 0, 3, 4}, {1, 7, 3, 17}, {7, 7, 9, 3}, {7, 7, 3, 17}, {13, 7, 3, 17}});
  cv::Mat m = in.clone();
  m.rowRange(0, 4).setTo(0);
  EXPECT_FALSE(HasDotAbove(serifI)) << "the dot is narrower than half the foot";
  EXPECT_TRUE(HasNarrowMarkAbove(serifI));
  EXPECT_TRUE(HasNarrowMarkAbove(in));
  EXPECT_FALSE(HasNarrowMarkAbove(m));
  cv::Mat grainy = m.clone();  // specks of grain over three rows are no dot
  grainy.at<uint8_t>(0, 1) = grainy.at<uint8_t>(1, 4) = grainy.at<uint8_t>(2, 2) = 255;
  EXPECT_FALSE(HasNarrowMarkAbove(grainy));

  CellReadings bar = Read({{Gbk("１"), 0.1}, {Gbk("ｊ"), 0.2}});
  SettleMarkedLetters(serifI, &bar, 1.0);
  EXPECT_EQ((std::vector<std::string>{Gbk("ｉ"), Gbk("ｊ")}), bar.labels);
  CellReadings joined = Read({{Gbk("ｍ"), 0.1}, {Gbk("国"), 0.3}, {Gbk("ｎ"), 0.35}});
  SettleMarkedLetters(in, &joined, 1.0);
  EXPECT_EQ((std::vector<std::string>{Gbk("国"), Gbk("ｍ"), Gbk("ｎ")}), joined.labels);
  EXPECT_EQ((std::vector<double>{0.3, 1.0, 1.0}), joined.distances);
  // Without the dot an "m" stays one.
  CellReadings plain = Read({{Gbk("ｍ"), 0.1}});
  SettleMarkedLetters(m, &plain, 1.0);
  EXPECT_EQ(std::vector<double>{0.1}, plain.distances);
}

// A zero is as wide as the line's digits, an "O" clearly wider; between
// the two, and without digits to tell, the readings stay as they were.
TEST(ShapeChecks, AZeroIsAsWideAsTheLinesDigits) {
  auto round = [](int width) {
    CellReadings cell = Read({{Gbk("Ｏ"), 0.08}, {Gbk("０"), 0.09}});
    cell.rect = cv::Rect(0, 0, width, 30);
    return cell;
  };
  std::vector<CellReadings> line = {round(14), round(14), round(14)};
  for (const char* digit : {"２", "７", "４"}) line.push_back(Read({{Gbk(digit), 0.05}}));
  line[3].rect.width = 14, line[4].rect.width = 15, line[5].rect.width = 16;
  line.push_back(Read({{Gbk("１"), 0.05}}));  // a bar, however wide its cell
  line.back().rect.width = 30;
  EXPECT_EQ(15.0, DigitWidth(line, 0.18));
  EXPECT_EQ(0.0, DigitWidth({line[0], line[6]}, 0.18));
  EXPECT_EQ(0.0, DigitWidth(line, 0.05)) << "none read that closely";

  const struct {
    int width;
    double digitWidth;
    const char* first;
  } cases[] = {{15, 15.0, "０"}, {14, 15.0, "０"}, {19, 15.0, "Ｏ"}, {17, 15.0, "Ｏ"}, {15, 0.0, "Ｏ"}};
  for (const auto& c : cases) {
    CellReadings cell = round(c.width);
    SettleRoundsByWidth(&cell, c.digitWidth);
    EXPECT_EQ(Gbk(c.first), cell.labels[0]) << c.width << " in " << c.digitWidth;
    EXPECT_EQ(0.08, cell.distances[0]);
  }
  CellReadings zero = Read({{Gbk("０"), 0.08}, {Gbk("Ｏ"), 0.09}});
  zero.rect.width = 20;
  SettleRoundsByWidth(&zero, 15.0);
  EXPECT_EQ(Gbk("Ｏ"), zero.labels[0]);
}

// A thin "4" cut into a dot and a bar: the parts, each read hardly closer
// than the whole, yield to it; parts read clearly closer, or within a "1"'s
// cell, stay as read.
TEST(ShapeChecks, PartsOfADigitReadNoBetterYieldToIt) {
  const struct {
    const char* whole;
    double dot, bar;
    bool yield;
  } cases[] = {{"４", 0.21, 0.17, true}, {"４", 0.12, 0.1, false}, {"１", 0.21, 0.17, false}};
  for (const auto& c : cases) {
    std::vector<CellReadings> cells = {Read({{Gbk(c.whole), 0.24}}), Read({{Gbk("·"), c.dot}}),
                                       Read({{Gbk("ｌ"), c.bar}})};
    cells[0].rect = cv::Rect(30, 0, 13, 20), cells[1].rect = cv::Rect(30, 10, 4, 6);
    cells[2].rect = cv::Rect(36, 0, 7, 20);
    YieldToWholeDigits(&cells, 13.0, 0.35, 0.1);
    EXPECT_EQ(c.yield ? 0.35 : c.dot, cells[1].distances[0]) << c.whole << " " << c.dot;
    EXPECT_EQ(c.yield ? 0.35 : c.bar, cells[2].distances[0]) << c.whole << " " << c.bar;
    EXPECT_EQ(0.24, cells[0].distances[0]);
  }
}

// The line's outline may cut a "Q"'s thin tail off below its bowl: the
// cell holds the bowl alone and reads as "O" or zero. The tail, still in
// the grey under the right of the cell, tells the "Q"; an underline (ink
// under the left of the cell too), a tail too short and a small "o" do not.
TEST(ShapeChecks, ARoundWithATailBelowIsAQ) {
  // Ink-bright grey: a ring of ink 200 in rows 0-24, below it what each case draws.
  auto grey = [](const std::function<void(cv::Mat&)>& below) {
    cv::Mat ink = cv::Mat::zeros(40, 30, CV_8U);
    Arc({18, 25}, 0, 360, 3).copyTo(ink(cv::Rect(4, 0, 18, 25)));
    ink.setTo(cv::Scalar::all(200), ink);
    below(ink);
    return ink;
  };
  const cv::Rect bowl(4, 0, 18, 25);
  const struct {
    const char* name;
    std::function<void(cv::Mat&)> below;
    bool tail;
  } cases[] = {
      {"tail", [](cv::Mat& m) { cv::line(m, {15, 23}, {21, 30}, cv::Scalar::all(190), 3); }, true},
      {"faint tail", [](cv::Mat& m) { cv::line(m, {15, 23}, {21, 30}, cv::Scalar::all(60), 3); }, false},
      {"short tail", [](cv::Mat& m) { cv::line(m, {15, 23}, {16, 25}, cv::Scalar::all(190), 2); }, false},
      {"underline", [](cv::Mat& m) { cv::rectangle(m, cv::Rect(2, 26, 24, 4), cv::Scalar::all(190), cv::FILLED); }, false},
      {"nothing", [](cv::Mat&) {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat ink = grey(c.below);
    EXPECT_EQ(c.tail, HasTailBelow(ink, bowl, 200.0, 3));
    for (const char* label : {"Ｏ", "０", "ｏ"}) {
      CellReadings cell = Read({{Gbk(label), 0.06}, {Gbk("Ｃ"), 0.2}});
      cell.rect = bowl;
      cell.ink = 200.0;
      SettleTailedRounds(ink, &cell, 3);
      EXPECT_EQ(Gbk(c.tail && std::string(label) != "ｏ" ? "Ｑ" : label), cell.labels[0]) << label;
      EXPECT_EQ(0.06, cell.distances[0]);
    }
  }
  EXPECT_FALSE(HasTailBelow(grey([](cv::Mat&) {}), cv::Rect(4, 15, 18, 25), 200.0, 3)) << "no rows below the block";
}

// A "V" and a bold "7" that touch make one run that reads as a "W"; the
// "7"'s bar across the top right tells them apart, as a "W"'s arms end
// apart at the top.
TEST(ShapeChecks, AWWithABarAtTheTopRightIsAVAndASeven) {
  auto strokes = [](const std::vector<std::pair<cv::Point, cv::Point>>& lines) {
    cv::Mat ink = cv::Mat::zeros(24, 30, CV_8U);
    for (const auto& [from, to] : lines) cv::line(ink, from, to, cv::Scalar::all(255), 3);
    return ink;
  };
  const cv::Mat w = strokes({{{1, 1}, {7, 22}}, {{7, 22}, {15, 1}}, {{15, 1}, {22, 22}}, {{22, 22}, {28, 1}}});
  const cv::Mat v7 = strokes({{{1, 1}, {7, 22}}, {{7, 22}, {13, 1}}, {{16, 1}, {28, 1}}, {{28, 1}, {21, 22}}});
  const cv::Mat t7 = strokes({{{1, 1}, {28, 1}}, {{28, 1}, {21, 22}}});  // a bar alone, as wide as the box
  EXPECT_FALSE(HasBarAtTopRight(w));
  EXPECT_TRUE(HasBarAtTopRight(v7));
  EXPECT_TRUE(HasBarAtTopRight(t7));
  EXPECT_FALSE(HasBarAtTopRight(strokes({{{1, 1}, {12, 1}}, {{12, 1}, {12, 22}}}))) << "a bar at the top left";
  EXPECT_FALSE(HasBarAtTopRight(cv::Mat::zeros(4, 30, CV_8U))) << "too low to tell";

  CellReadings cell = Read({{Gbk("ｗ"), 0.2}, {Gbk("Ｗ"), 0.22}, {Gbk("Ｖ"), 0.35}});
  SettleBarredW(v7, &cell, 1.0);
  EXPECT_EQ(Gbk("Ｖ"), cell.labels[0]);
  EXPECT_EQ((std::vector<double>{0.35, 1.0, 1.0}), cell.distances);
  CellReadings letter = Read({{Gbk("Ｗ"), 0.1}, {Gbk("ｗ"), 0.12}});
  SettleBarredW(w, &letter, 1.0);
  EXPECT_EQ((std::vector<double>{0.1, 0.12}), letter.distances);
}

// A full stop beside a small letter may make one cell with it (".n" read as
// "m"): blank columns part the cell's ink and all of it on one side lies
// low, a dot. A letter's own ink is not parted so; two bars apart, a mark
// apart but high (a tick) or low but long (a stroke) are no full stop.
TEST(ShapeChecks, ALetterReadOverAFullStopAndALetterGivesWay) {
  auto ink = [](const std::vector<cv::Rect>& parts) { return Bars(20, 18, parts); };
  const cv::Rect stop(0, 15, 3, 3), stem(5, 0, 3, 18), arch(5, 0, 12, 3), rightStem(15, 0, 3, 18);
  const struct {
    const char* name;
    cv::Mat ink;
    bool stopApart;
  } cases[] = {
      {"full stop, n", ink({stop, stem, arch, rightStem}), true},
      {"n, comma", ink({{0, 0, 3, 18}, {0, 0, 10, 3}, {8, 0, 3, 18}, {15, 13, 3, 5}}), true},
      {"n", ink({stem, arch, rightStem}), false},
      {"two bars", ink({{0, 0, 3, 18}, stem}), false},
      {"tick, n", ink({{0, 0, 3, 4}, stem, arch, rightStem}), false},
      {"foot serif joined", ink({{0, 15, 5, 3}, stem, arch, rightStem}), false},
      {"low stroke apart, wider than a dot", ink({{0, 15, 8, 3}, {10, 0, 3, 18}, {10, 0, 9, 3}, {17, 0, 3, 18}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.stopApart, HasLowMarkApart(c.ink));
    CellReadings cell = Read({{Gbk("ｍ"), 0.1}, {Gbk("．"), 0.3}, {Gbk("ｎ"), 0.4}});
    SettleLettersBesideStops(c.ink, &cell, 1.0);
    EXPECT_EQ(Gbk(c.stopApart ? "．" : "ｍ"), cell.labels[0]);
    EXPECT_EQ(c.stopApart ? 1.0 : 0.4, cell.distances[2]);
  }
}

TEST(ShapeChecks, AMarkBetweenDigitsIsToldByItsShapeAndPlace) {
  const cv::Rect digits(0, 0, 40, 20);  // the digits' box; the line is 25 high
  const struct {
    const char* name;
    cv::Rect mark;
    int inked;  // of its rows, from the top
    char sign;
  } cases[] = {
      {"flat at mid-height", {15, 9, 7, 4}, 4, '-'},       {"flat on the foot", {15, 16, 7, 4}, 4, 0},
      {"square on the foot", {15, 16, 4, 4}, 4, '.'},     {"square at mid-height", {15, 9, 4, 4}, 4, '-'},
      {"narrow at mid-height", {15, 9, 3, 4}, 4, 0},
      {"hollow", {15, 9, 7, 4}, 2, 0},                    {"taller than a fifth of the line", {15, 14, 6, 6}, 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat ink = cv::Mat::zeros(c.mark.size(), CV_8U);
    ink.rowRange(0, c.inked).setTo(cv::Scalar::all(255));
    EXPECT_EQ(c.sign, MarkBetweenDigits(ink, c.mark, digits, 25));
    CellReadings cell = Read({{Gbk("圃"), 0.4}, {Gbk("．"), 0.45}});
    cell.rect = c.mark;
    SettleMarkBetweenDigits(ink, digits, 25, 0.18, &cell);
    EXPECT_EQ(Gbk(c.sign == '-' ? "－" : c.sign == '.' ? "．" : "圃"), cell.labels[0]);
    EXPECT_EQ(c.sign ? 0.18 : 0.4, cell.distances[0]);
    EXPECT_EQ(c.sign == '-' ? 3u : 2u, cell.labels.size()) << "a label read once";
  }
  // A piece cut beside a digit may hold the digit's edge in its first column.
  cv::Mat edged = cv::Mat::zeros(10, 6, CV_8U);
  edged.col(0).setTo(cv::Scalar::all(255));
  edged.rowRange(5, 8).setTo(cv::Scalar::all(255));
  EXPECT_EQ('-', MarkBetweenDigits(edged, {15, 4, 6, 10}, digits, 25));
  edged.at<uint8_t>(1, 3) = 255;
  EXPECT_EQ(0, MarkBetweenDigits(edged, {15, 4, 6, 10}, digits, 25)) << "ink past the edge";
  // Two dots one above the other are a colon; with a tail below, a semicolon.
  cv::Mat colon = cv::Mat::zeros(13, 4, CV_8U);
  colon.rowRange(0, 4).setTo(cv::Scalar::all(255));
  colon.rowRange(7, 11).setTo(cv::Scalar::all(255));
  EXPECT_EQ(':', MarkBetweenDigits(colon, {15, 7, 4, 13}, digits, 40));
  colon.rowRange(11, 13).colRange(1, 3).setTo(cv::Scalar::all(255));
  EXPECT_EQ(0, MarkBetweenDigits(colon, {15, 7, 4, 13}, digits, 40));
}
