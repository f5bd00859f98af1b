#pragma once
// Waiting for a named condition, with the common patience: a wait ends as
// soon as its condition holds.
#include <chrono>
#include <functional>

#include "tests/support/TestEnv.h"

namespace vqtest {

// Polls the condition every 10 ms until it holds or the limit passes.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kPatience);

}  // namespace vqtest
