// Internal errors: thrown for a thread that asked, fatal otherwise; the fatal path with and without a UI.
#include "core/internal_error.h"

#include "core/ui_callback.h"
#include "tests/support/file_contents.h"
#include "tests/support/recording_ui_callback.h"

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

TEST(InterrTest, ThrowsForThreadThatAskedAndProcessGoesOn)
{
  const uint8_t previous = set_interr_throws(1);
  EXPECT_EQ(previous, 0) << "threads start with fatal internal errors";
  try
  {
    interr(1280);
  }
  catch ( const interr_exc_t &e )
  {
    EXPECT_EQ(e.code, 1280);
  }
  EXPECT_EQ(set_interr_throws(previous), 1);
  EXPECT_EQ(interr_throws(), 0);
}

TEST(InterrTest, ChoiceIsPerThread)
{
  set_interr_throws(1);
  uint8_t seen_by_worker = 99;
  std::thread worker([&] { seen_by_worker = interr_throws(); });
  worker.join();
  EXPECT_EQ(seen_by_worker, 0);
  set_interr_throws(0);
}

TEST(InterrDeathTest, FatalWithoutRequestToThrow)
{
  EXPECT_EXIT(interr(77), testing::ExitedWithCode(1), "Oops! internal error 77 occurred\\.");
}

TEST(InterrDeathTest, FatalReachesTheUiCallbackAsKindThree)
{
  EXPECT_EXIT(
    {
      recording_ui_callback_t ui;
      interr(2676);
    },
    testing::ExitedWithCode(1), "Oops! internal error 2676 occurred\\.");
}

TEST(FatalDeathTest, WithoutCallbackTextAndNewlineGoToStderr)
{
  ASSERT_EQ(ui_callback, nullptr);
  EXPECT_EXIT(fatal_printf("disk %s is %a", "D", uint64_t(0xFULL)), testing::ExitedWithCode(1), "^disk D is F\n$");
}

TEST(FatalDeathTest, CountsAndMarksExiting)
{
  EXPECT_EXIT(
    {
      recording_ui_callback_t ui;
      ui.script(ui_code_message, 0);
      const uint32_t before = fatal_error_count.load();
      // The recorder ends the process on kind 3: report what was seen first.
      fatal_printf("count %u exiting %d", before, int(process_exiting.load()));
    },
    testing::ExitedWithCode(1), "count 0 exiting 0");
}

TEST(FatalTest, DebuggerIsNotAttachedUnderTest)
{
  EXPECT_FALSE(debugger_present);
}

constexpr const char TRACED_CHILD_VARIABLE[] = "AKUI_TEST_TRACED_CHILD";

// The traced half of the test below: this test program started again under a tracer, running only this test.
TEST(InterrTracedChild, CaughtInternalErrorLeavesTheProgramRunning)
{
  if ( std::getenv(TRACED_CHILD_VARIABLE) == nullptr )
    GTEST_SKIP() << "runs only as the traced child of InterrTest.TracerThatPassesSignalsOnChangesNothing";
  EXPECT_TRUE(debugger_present) << "the tracer attached before the program started";
  const uint8_t previous = set_interr_throws(1);
  int32_t caught = 0;
  try
  {
    interr(1280);
  }
  catch ( const interr_exc_t &e )
  {
    caught = e.code;
  }
  set_interr_throws(previous);
  EXPECT_EQ(caught, 1280);
}

// A tracer that passes every signal on, as strace does: the trap reaches it (a debugger would stop there), and the
// program goes on as it does untraced, catching the internal error it asked to have thrown.
TEST(InterrTest, TracerThatPassesSignalsOnChangesNothing)
{
  char self[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string output = (std::filesystem::path(std::getenv("TMPDIR")) / "traced-child.txt").string();
  // The child's environment, made before the fork: this one without GoogleTest's settings (a shard of this run
  // might leave the child's one test out), and the child marker. LeakSanitizer stops a program's threads with
  // ptrace when it ends, which a traced program cannot allow: the child runs without it (builds without
  // sanitizers ignore the setting).
  std::vector<std::string> variables;
  for ( char **entry = environ; *entry != nullptr; ++entry )
    if ( std::strncmp(*entry, "ASAN_OPTIONS=", 13) != 0 && std::strncmp(*entry, "GTEST_", 6) != 0 )
      variables.emplace_back(*entry);
  const char *asan_options = std::getenv("ASAN_OPTIONS");
  variables.push_back(std::string("ASAN_OPTIONS=") + (asan_options != nullptr ? asan_options : "") + ":detect_leaks=0");
  variables.push_back(std::string(TRACED_CHILD_VARIABLE) + "=1");
  std::vector<char *> envp;
  for ( std::string &variable : variables )
    envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=InterrTracedChild.*";
  char *argv[] = {self, filter.data(), nullptr};
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if ( pid == 0 )
  {
    // Traced from before the program starts: the debugger check runs before main.
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if ( fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 )
      _exit(126);
    execve(self, argv, envp.data());
    _exit(127);
  }
  bool first_stop = true;
  bool trapped = false;
  int status = 0;
  while ( waitpid(pid, &status, 0) == pid && WIFSTOPPED(status) )
  {
    // The first stop comes with exec; every later one is a signal, which goes on to the program.
    const int signal = first_stop ? 0 : WSTOPSIG(status);
    trapped = trapped || signal == SIGTRAP;
    first_stop = false;
    if ( ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(intptr_t(signal))) != 0 )
      kill(pid, SIGKILL);
  }
  EXPECT_TRUE(trapped) << "the internal error's trap reaches the tracer";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                 << read_file(output);
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(output);
  EXPECT_NE(read_file(output).find("[  PASSED  ] 1 test"), std::string::npos) << read_file(output);
}

} // namespace
