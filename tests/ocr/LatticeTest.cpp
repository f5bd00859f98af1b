// The candidate lattice: groups and arcs, the ten arcs kept per group, and
// which path wins.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ocr/OCRLattice.h"

namespace {

// Builds a candidate at a fixed top of 0 and height of 20, adding one alternative per (text,
// score) pair in the order given. As the tests' own comments count it, left 0 with width 10 ends
// at column 9.
OCRCandidate Cell(int left, int width, const std::vector<std::pair<const char*, double>>& readings) {
  OCRCandidate c;
  c.left = left;
  c.width = width;
  c.top = 0;
  c.height = 20;
  for (const auto& [text, score] : readings) c.alternatives.Append(OCRAlternative{text, score});
  return c;
}

// Appends the cells in the given order and runs the full path search. The tests take `texts[0]` as
// the winning path. An empty vector means no path reached the end.
std::vector<std::string> BestTexts(const std::vector<OCRCandidate>& cells) {
  OCRList<OCRCandidate> candidates;
  for (const OCRCandidate& c : cells) candidates.Append(c);
  OCRLattice lattice;
  OCRList<OCRString> results;
  FindBestLatticePath(&candidates, &lattice, &results);
  std::vector<std::string> texts;
  results.ForEach([&](const OCRString& s) { texts.push_back(s.c_str()); });
  return texts;
}

// Walks the singly linked `inArcs` list through `next`. A node with no incoming arcs gives 0.
int InArcs(const OCRLatticeNode* node) {
  int n = 0;
  for (const OCRLatticeArc* arc = node->inArcs; arc; arc = arc->next) ++n;
  return n;
}

}  // namespace

TEST(Lattice, OneCellGivesItsReading) {
  const std::vector<std::string> texts = BestTexts({Cell(0, 10, {{"A", 0.9}})});
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ("A", texts[0]);
}

TEST(Lattice, CellsEndingTogetherFormOneGroupThatFeedsTheNext) {
  OCRList<OCRCandidate> candidates;
  candidates.Append(Cell(0, 10, {{"A", 0.9}}));   // ends at 9
  candidates.Append(Cell(12, 8, {{"C", 0.8}}));   // ends at 19
  candidates.Append(Cell(5, 5, {{"B", 0.7}}));    // ends at 9 too
  OCRLattice lattice;
  int groups = 0;
  // Cells are grouped by end column, not by order. A and B both end at 9 and form group 0, and C,
  // ending at 19, forms group 1, so there are 2 groups.
  ASSERT_TRUE(BuildCandidateLattice(&lattice, &candidates, &groups));
  EXPECT_EQ(2, groups);
  const OCRLatticeNode* a = lattice.Find(0, 0);
  const OCRLatticeNode* b = lattice.Find(0, 1);
  const OCRLatticeNode* c = lattice.Find(1, 0);
  ASSERT_TRUE(a && b && c);
  EXPECT_STREQ("B", b->text.c_str());
  EXPECT_EQ(-1, b->predecessorGroup) << "nothing ends left of column 5 but the first column itself";
  EXPECT_EQ(0, c->predecessorGroup);
  // Both A and B end in group 0, left of C's column 12, so each of them feeds one arc into C.
  EXPECT_EQ(2, InArcs(c));
  EXPECT_EQ(1, InArcs(lattice.Find(-2, 0)));
  EXPECT_EQ(0, InArcs(lattice.Find(-1, 0)));
}

TEST(Lattice, OnlyTheTenBestArcsIntoAGroupSurvive) {
  OCRList<OCRCandidate> candidates;
  // All twelve cells end at column 9, so they share one group, with scores 0.1 through 1.2.
  for (int i = 0; i < 12; ++i) candidates.Append(Cell(0, 10, {{"A", 0.1 * (i + 1)}}));
  OCRLattice lattice;
  int groups = 0;
  ASSERT_TRUE(BuildCandidateLattice(&lattice, &candidates, &groups));
  ScoreLatticeGroup(&lattice, 0);
  int arcs = 0, unreachable = 0;
  for (int i = 0; i < 12; ++i) {
    const OCRLatticeNode* node = lattice.Find(0, i);
    arcs += InArcs(node);
    // With only ten arcs kept, the two lowest scores, 0.1 and 0.2 at i = 0 and 1, are left with no
    // arc and stay at `kUnreachableAverage`.
    if (node->average == kUnreachableAverage) {
      ++unreachable;
      EXPECT_LT(i, 2) << "a weakest reading lost its arc";
    } else {
      // A kept node is the only cell on its path, so its average is its own score and its length
      // is 1.
      EXPECT_DOUBLE_EQ(0.1 * (i + 1), node->average);
      EXPECT_EQ(1, node->length);
    }
  }
  EXPECT_EQ(10, arcs);
  EXPECT_EQ(2, unreachable);
}

TEST(Lattice, RejectedCellsLeaveNoText) {
  const std::vector<std::string> texts = BestTexts({Cell(0, 10, {{" ", 0.68}}), Cell(12, 10, {{" ", 0.68}})});
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ("", texts[0]);
  // The last cell without a reading: nothing reaches the end.
  EXPECT_TRUE(BestTexts({Cell(0, 10, {{"A", 0.9}}), Cell(12, 10, {})}).empty());
}

TEST(Lattice, WideCellRanksAgainstTheMeanOfItsHalves) {
  auto best = [](double wide, double left, double right) {
    return BestTexts({Cell(0, 10, {{"L", left}}), Cell(0, 21, {{"W", wide}}), Cell(11, 10, {{"R", right}})})[0];
  };
  // The wide cell's 0.8 beats the mean of its halves, (0.9 + 0.6) / 2 = 0.75.
  EXPECT_EQ("W", best(0.8, 0.9, 0.6));   // halves average 0.75
  EXPECT_EQ("LR", best(0.8, 0.9, 0.8));  // halves average 0.85
  // The halves average (0.95 + 0.8) / 2 = 0.875, which is below 0.9.
  EXPECT_EQ("W", best(0.9, 0.95, 0.8));
}

TEST(Lattice, SeveralReadingsPerCellAreSearched) {
  const std::vector<std::string> texts =
      BestTexts({Cell(0, 10, {{"A", 0.9}, {"a", 0.5}}), Cell(12, 10, {{"B", 0.4}, {"b", 0.8}})});
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ("Ab", texts[0]);
  // Two readings in each of two cells give 2 × 2 = 4 paths. "Ab" leads because 0.9 and 0.8 are the
  // highest score in each cell.
  EXPECT_EQ(4u, texts.size());
}

// A rejected cell over three letters read a little worse than the line's
// mean would win as one cell of a mean; weighing as the three cells it
// passes over, it leaves them their reading.
TEST(Lattice, RejectedCellWeighsAsThePartsItSpans) {
  auto best = [](int parts) {
    std::vector<OCRCandidate> cells;
    for (int i = 0; i < 12; ++i) cells.push_back(Cell(12 * i, 10, {{"A", 0.95}}));
    cells.push_back(Cell(144, 10, {{"r", 0.84}}));
    cells.push_back(Cell(156, 10, {{"t", 0.85}}));
    cells.push_back(Cell(168, 10, {{".", 0.83}}));
    OCRCandidate rejected = Cell(144, 34, {{" ", 0.68}});
    rejected.parts = parts;
    cells.push_back(rejected);
    return BestTexts(cells)[0];
  };
  // Counted as one part, the rejected cell wins narrowly: (12 × 0.95 + 0.68) / 13 ≈ 0.929 against
  // (11.4 + 0.84 + 0.85 + 0.83) / 15 = 0.928. The rejected cell adds no text.
  EXPECT_EQ("AAAAAAAAAAAA", best(1));
  // Counted as three parts, the rejected cell drops to (11.4 + 3 × 0.68) / 15 = 0.896, so the
  // three letters keep their reading.
  EXPECT_EQ("AAAAAAAAAAAArt.", best(3));
}
