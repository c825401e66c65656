// Qt's warnings in tests: a Qt warning or critical message fails the test it comes in, unless the test says it
// expects it. Every test main installs the check (run_test_process does).
#pragma once

#include <atomic>
#include <functional>
#include <string>

// Allows, while it lives, the Qt warnings and critical messages whose text contains `pattern`, from any thread.
// The text is the one Qt prints: "category: message" for a message of a named category ("qt.svg: Cannot open
// file ..."), the message alone for the default one. A test that expects a message also sees it come: when none
// came, the expectation fails the test at its end. Expectations nest; the innermost that matches takes a message.
class expect_qt_message_t
{
public:
  explicit expect_qt_message_t(std::string pattern);
  ~expect_qt_message_t();
  expect_qt_message_t(const expect_qt_message_t &) = delete;
  expect_qt_message_t &operator=(const expect_qt_message_t &) = delete;

  // The messages it allowed so far.
  [[nodiscard]] int seen() const { return seen_.load(); }

private:
  friend bool qt_message_expected(const std::string &text);
  std::string pattern_;
  std::atomic<int> seen_ {0};
};

// Answers what `run` answers, with the check installed while it runs: each Qt warning or critical message that no
// expect_qt_message_t allows fails the running test (from whatever thread it comes) and is still printed. One
// that came outside every test (while the application is made or destroyed) makes a 0 answer 1. Qt's debug and
// info messages pass unchecked, and so do the offscreen platform's notes that it cannot do a window operation
// ("This plugin does not support raise()").
int run_with_qt_message_check(const std::function<int()> &run);
