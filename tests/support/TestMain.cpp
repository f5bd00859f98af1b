// Shared main of every test executable: each test gets a fresh temporary
// folder and an environment that points every per-user and per-machine
// location into it. The folder is removed after a passing test and kept
// (its path printed) after a failing one.
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

// The message box guard of the kit (tests/support/MessageBoxes.h), in every
// suite that links the layer; suites without it show no boxes.
namespace vqtest::detail {
__attribute__((weak)) void GuardBoxes();
__attribute__((weak)) std::vector<std::string> BoxesAnsweredBlindlyUtf8();
}  // namespace vqtest::detail

namespace {

class TempFolderListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    vqtest::detail::EnterNewTestFolder();
    if (vqtest::detail::GuardBoxes) vqtest::detail::GuardBoxes();
  }

  // Runs before the result is printed: a box nobody could see or answer
  // fails the test it came up in, with its text.
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (vqtest::detail::BoxesAnsweredBlindlyUtf8)
      for (const std::string& text : vqtest::detail::BoxesAnsweredBlindlyUtf8())
        ADD_FAILURE() << "a message box the test did not name: " << text;
    vqtest::detail::LeaveTestFolder(info.result()->Failed() || std::getenv("VQ_KEEP_TEST_DIRS"));
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TempFolderListener);
  // A death test's child forwards no test events: it gets its folder here,
  // inside its parent test's, so that one goes with the other.
  if (!GTEST_FLAG_GET(internal_run_death_test).empty())
    vqtest::detail::EnterNewTestFolder(std::getenv("VQ_TEST_FOLDER"));
  return RUN_ALL_TESTS();
}
