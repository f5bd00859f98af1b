/*
 * ExpectedBoxes installs itself as the layer's answer hook: each box goes through Answer_, which
 * logs its text, answers with the newest matching expectation, and records it as unexpected when
 * none matches. The destructor restores GuardBoxes and turns each unexpected text into a test
 * failure. GuardBoxes shows a box on screen when there is a display, or answers it with its
 * default button and keeps its text until BoxesAnsweredBlindlyUtf8 hands the texts over and clears
 * them. Mutexes guard every list because boxes can come from other threads.
 */
#include "tests/support/MessageBoxes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/display/Headless.h"
#include "platform/win/Encoding.h"

namespace vqtest {

ExpectedBoxes::ExpectedBoxes() {
  vqplatform::ClearMessageBoxLog();
  Resume();
}

void ExpectedBoxes::Resume() {
  // The hook captures this, so it must not outlive the object; the destructor replaces it first.
  vqplatform::SetMessageBoxAnswer([this](const vqplatform::MessageBoxRecord& box) { return Answer_(box); });
}

ExpectedBoxes::~ExpectedBoxes() {
  // The guard goes back before the failures are reported, so a box shown afterwards no longer
  // reaches this object.
  detail::GuardBoxes();
  for (const std::wstring& text : Unexpected()) ADD_FAILURE() << "an unexpected message box: " << vq::WideToUtf8(text);
}

void ExpectedBoxes::Expect(const std::wstring& text, int answer) {
  Expect(text, [answer](const vqplatform::MessageBoxRecord&) { return answer; });
}

void ExpectedBoxes::Expect(const std::wstring& text, Answer answer) {
  std::lock_guard lock(mutex_);
  expected_.push_back(Expectation{text, false, std::move(answer)});
}

void ExpectedBoxes::ExpectStarting(const std::wstring& start, int answer) {
  ExpectStarting(start, [answer](const vqplatform::MessageBoxRecord&) { return answer; });
}

void ExpectedBoxes::ExpectStarting(const std::wstring& start, Answer answer) {
  std::lock_guard lock(mutex_);
  expected_.push_back(Expectation{start, true, std::move(answer)});
}

void ExpectedBoxes::Forget(const std::wstring& text) {
  std::lock_guard lock(mutex_);
  // Removes every expectation whose text equals this one, whole-text and prefix kinds alike.
  std::erase_if(expected_, [&](const Expectation& e) { return e.text == text; });
}

std::vector<std::wstring> ExpectedBoxes::Unexpected() const {
  std::lock_guard lock(mutex_);
  return unexpected_;
}

int ExpectedBoxes::Shown(const std::wstring& text) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(shown_.begin(), shown_.end(), text));
}

std::vector<std::wstring> ExpectedBoxes::Texts() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

int ExpectedBoxes::Answer_(const vqplatform::MessageBoxRecord& box) {
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    shown_.push_back(box.text);
    // The latest expectation first: a test may answer a box anew.
    for (auto it = expected_.rbegin(); it != expected_.rend() && !answer; ++it)
      if (it->prefix ? box.text.starts_with(it->text) : box.text == it->text) answer = it->answer;
    // A box with no match is kept both in shown_ and in unexpected_, and gets the layer's default
    // answer.
    if (!answer) unexpected_.push_back(box.text);
  }
  // Answered outside the lock: an answer may show a dialog, whose loop may show more boxes.
  return answer ? answer(box) : vqplatform::DefaultMessageBoxAnswer(box.type);
}

int ShowBoxOnScreen(const vqplatform::MessageBoxRecord& box) {
  return vqplatform::RunMessageBoxDialog(box.owner, box.text, box.caption, box.type);
}

namespace detail {
namespace {
std::mutex blindMutex;
std::vector<std::wstring> blind;
}  // namespace

void GuardBoxes() {
  vqplatform::SetMessageBoxAnswer([](const vqplatform::MessageBoxRecord& box) {
    // With a display the box is shown for the test to find; only without one is it answered
    // blindly and remembered.
    if (!vqplatform::IsHeadless()) return ShowBoxOnScreen(box);
    std::lock_guard lock(blindMutex);
    blind.push_back(box.text);
    return vqplatform::DefaultMessageBoxAnswer(box.type);
  });
}

// Each call hands over the texts collected since the previous call and empties the list, so a box
// fails only the test it appeared in.
std::vector<std::string> BoxesAnsweredBlindlyUtf8() {
  std::lock_guard lock(blindMutex);
  std::vector<std::string> texts;
  for (const std::wstring& text : blind) texts.push_back(vq::WideToUtf8(text));
  blind.clear();
  return texts;
}
}  // namespace detail

}  // namespace vqtest
