// The body shared by every suite's test main: private folders for the process, GoogleTest, clean-up.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

// Gives the test process its own HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and TMPDIR, a session bus address that leads
// nowhere (and the offscreen Qt platform), initialises GoogleTest, answers what `run` answers (with Qt's warnings
// checked: tests/support/qt_message_check.h) and removes the private folders afterwards. `run` receives the arguments
// GoogleTest left, for a suite that builds an application object from them; it answers 2 without running `run` when the
// private folder cannot be made.
int run_test_process(int &argc, char **argv, const std::function<int(int &argc, char **argv)> &run);

// LSAN_OPTIONS for a program that a test starts: the test's own options with a suppressions file, written into
// `folder`, that names the libraries whose buffers outlive the program through no fault of its own.
std::string child_lsan_options(const std::filesystem::path &folder);
