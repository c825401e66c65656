// A watchdog for tests of work that must end: a hang fails the test instead of stalling the whole run.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

// Runs `work` on a thread of its own and returns once it has ended. When it has not ended within `limit` (ten times
// that under the sanitizers), prints "watchdog: <what> did not end within N ms" on standard error and ends the test
// process with status 3: a hung thread cannot be stopped from outside, so the process is the unit that fails.
// `work` may use gtest assertions: failures it adds count for the calling test.
void run_with_watchdog(std::string_view what, std::chrono::milliseconds limit, const std::function<void()> &work);
