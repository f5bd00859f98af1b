// When the presenter may take the program's state of a window, read on the
// display thread, as the program's own: only when it holds every placement
// the window manager's reports gave the window.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/display/PlacementHandOver.h"

namespace {

using vqplatform::PlacementHandOver;

// The steps of one round of the display thread and the window's thread, in
// the order they happen.
enum class Step { Sent, Marked, Arrived };

struct Round {
  const char* name;
  std::vector<Step> steps;
  bool current;  // the state read at the mark holds all that was given
};
void PrintTo(const Round& round, std::ostream* out) { *out << round.name; }

class PlacementHandOverTest : public ::testing::TestWithParam<Round> {};

TEST_P(PlacementHandOverTest, ReadIsCurrentOnlyWhenNothingWasOnItsWay) {
  PlacementHandOver handOver;
  PlacementHandOver::Mark mark;
  for (Step step : GetParam().steps) {
    switch (step) {
      case Step::Sent: handOver.Sent(); break;
      case Step::Marked: mark = handOver.BeforeRead(); break;
      case Step::Arrived: handOver.Arrived(); break;
    }
  }
  EXPECT_EQ(handOver.ReadIsCurrent(mark), GetParam().current);
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, PlacementHandOverTest,
    ::testing::Values(Round{"NothingGiven", {Step::Marked}, true},
                      Round{"ArrivedBeforeTheRead", {Step::Sent, Step::Arrived, Step::Marked}, true},
                      // A drag's end handed over, the state read, then the
                      // program takes the placement: what was read is the
                      // place before the drag, not a move of the program's.
                      Round{"ArrivedAfterTheRead", {Step::Sent, Step::Marked, Step::Arrived}, false},
                      Round{"StillOnItsWay", {Step::Sent, Step::Marked}, false},
                      Round{"SentAfterTheRead", {Step::Marked, Step::Sent}, false},
                      Round{"SentAndArrivedAfterTheRead", {Step::Marked, Step::Sent, Step::Arrived}, false},
                      Round{"OneOfTwoArrivedBeforeTheRead",
                            {Step::Sent, Step::Sent, Step::Arrived, Step::Marked, Step::Arrived},
                            false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
