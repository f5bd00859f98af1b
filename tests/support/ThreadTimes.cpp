#include "tests/support/ThreadTimes.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <opencv2/core/utility.hpp>

#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"

namespace vqtest {
namespace {

// The fields of a thread's stat after its name (which may hold spaces),
// read through a descriptor; null when unreadable. Parsed without streams:
// callers read this while the process has no descriptor left, where a
// sanitizer's checks of stream objects misfire.
const char* StatFields(int fd, char (&text)[1024]) {
  const ssize_t n = fd >= 0 ? pread(fd, text, sizeof text - 1, 0) : -1;
  if (n <= 0) return nullptr;
  text[n] = '\0';
  const char* name = std::strrchr(text, ')');
  return name ? name + 1 : nullptr;
}

// Whether the state, the first field, is a wait in the kernel.
bool InAWait(const char* fields) {
  if (!fields) return false;
  while (*fields == ' ') ++fields;
  return *fields == 'S' || *fields == 'D';
}

}  // namespace

int ThreadCount() {
  int count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error))
    ++count;
  return count;
}

void StartOpenCvWorkers() {
  // Each stripe holds its thread until as many threads hold one as the pool
  // has, so every worker has started; a pool that runs fewer at once is let
  // go after the patience.
  const int pool = cv::getNumThreads();
  std::mutex mutex;
  std::condition_variable changed;
  int holding = 0;
  bool full = false;
  cv::parallel_for_(
      cv::Range(0, pool),
      [&](const cv::Range&) {
        std::unique_lock lock(mutex);
        full = full || ++holding >= pool;
        changed.notify_all();
        changed.wait_for(lock, kPatience, [&] { return full; });
      },
      pool);
}

std::string ThreadNames() {
  std::string names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names += name + " ";
  }
  return names;
}

bool Blocked(int threadId) {
  const int fd = open(("/proc/self/task/" + std::to_string(threadId) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  char text[1024];
  const char* fields = StatFields(fd, text);
  if (fd >= 0) close(fd);
  return InAWait(fields);
}

bool WaitUntilBlocked(int threadId) {
  return WaitFor([&] { return Blocked(threadId); });
}

ThreadCpu::ThreadCpu(const std::string& name) {
  // A thread names itself once it runs, maybe a moment after it was started.
  WaitFor([&] {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string line;
      if (std::getline(comm, line) && line == name) {
        fd_ = open((task.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
        return true;
      }
    }
    return false;
  });
}

ThreadCpu::~ThreadCpu() {
  if (fd_ >= 0) close(fd_);
}

bool ThreadCpu::Blocked() const {
  char text[1024];
  return InAWait(StatFields(fd_, text));
}

long ThreadCpu::Ticks() const {
  char text[1024];
  // State is the first field, user time the twelfth, system time the thirteenth.
  const char* cursor = StatFields(fd_, text);
  if (!cursor) return -1;
  long user = -1, system = -1;
  for (int i = 1; i <= 13; ++i) {
    while (*cursor == ' ') ++cursor;
    if (!*cursor) break;
    char* end = nullptr;
    const long value = std::strtol(cursor, &end, 10);
    if (i == 12) user = end != cursor ? value : -1;
    if (i == 13) system = end != cursor ? value : -1;
    while (*cursor && *cursor != ' ') ++cursor;
  }
  return user < 0 || system < 0 ? -1 : user + system;
}

long ThreadCpu::Milliseconds() const {
  const long ticks = Ticks();
  return ticks < 0 ? -1 : ticks * 1000 / sysconf(_SC_CLK_TCK);
}

}  // namespace vqtest
