/*
 * Polls a condition every 10 ms against a steady-clock deadline; a condition already true returns
 * at once, without sleeping.
 */
#include "tests/support/Waiting.h"

#include <thread>

namespace vqtest {

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vqtest
