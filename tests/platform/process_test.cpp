// Child processes of the platform layer: exit codes, waits, standard channels, isolation and tracing.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A pipe whose ends close with the object.
struct test_pipe_t
{
  // O_CLOEXEC lets these ends reach a child only as one of the standard channels it is given in
  // the request, never by plain inheritance.
  test_pipe_t() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
  ~test_pipe_t()
  {
    close_read();
    close_write();
  }
  // Setting the descriptor to -1 after closing makes a second close, from the destructor, do
  // nothing.
  void close_read()
  {
    if ( fds[0] >= 0 )
      close(fds[0]);
    fds[0] = -1;
  }
  void close_write()
  {
    if ( fds[1] >= 0 )
      close(fds[1]);
    fds[1] = -1;
  }
  // Everything until every writer has closed its end.
  std::string read_all()
  {
    // Our own write end must be closed first. Otherwise read never sees end of file, because this
    // process would still count as a writer. The loop retries on EINTR and stops at end of file or
    // any other error.
    close_write();
    std::string text;
    char buf[256];
    ssize_t n;
    while ( (n = read(fds[0], buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR) )
      if ( n > 0 )
        text.append(buf, size_t(n));
    return text;
  }
  int fds[2] = {-1, -1};
};

// Runs /bin/sh -c script with the given standard channels and returns the handle (null on failure).
os_handle_t *spawn_shell(const char *script, int in = -1, int out = -1, int err = -1, uint32_t *pid = nullptr)
{
  const char *argv[] = {"sh", "-c", script, nullptr};
  process_spawn_request_t request;
  request.path = "/bin/sh";
  request.argv = argv;
  request.std_fds[0] = in;
  request.std_fds[1] = out;
  request.std_fds[2] = err;
  return platform_process_spawn(request, pid);
}

// Waits without limit and returns the exit code (-1000 when it cannot be read).
int32_t finish(os_handle_t *handle)
{
  // -1000 is outside every code the tests expect. If the exit code cannot be read, the caller's
  // comparison fails visibly. The handle is deleted here, so callers must not use it afterwards.
  int32_t code = -1000;
  // wait(-1) waits without limit, and "signalled" means the child has ended.
  EXPECT_EQ(handle->wait(-1), wait_result_t::signalled);
  EXPECT_TRUE(platform_process_exit_code(handle, &code));
  delete handle;
  return code;
}

TEST(PlatformProcessTest, ExitCodes)
{
  struct row_t
  {
    const char *script;
    // A child killed by a signal is reported as 128 plus the signal number. For SIGTERM, 15, that
    // is 143. Plain exits keep their code from 0 to 255.
    int32_t code;
  } rows[] = {
    {"exit 0", 0},
    {"exit 1", 1},
    {"exit 42", 42},
    {"exit 255", 255},
    {"kill -TERM $$", 128 + SIGTERM},
    {"kill -KILL $$", 128 + SIGKILL},
  };
  for ( const row_t &row : rows )
  {
    os_handle_t *handle = spawn_shell(row.script);
    ASSERT_NE(handle, nullptr) << row.script;
    EXPECT_EQ(finish(handle), row.code) << row.script;
  }
}

TEST(PlatformProcessTest, WaitTimesOutWhileRunningAndStaysSignalledAfterwards)
{
  test_pipe_t input;
  // The child blocks on reading stdin, so every wait until the line is written must time out, even
  // at 0 and 1 ms. Reading the exit code must fail with EAGAIN.
  os_handle_t *handle = spawn_shell("read line; exit 7", input.fds[0]);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->wait(0), wait_result_t::timed_out);
  EXPECT_EQ(handle->wait(1), wait_result_t::timed_out) << "a 1 ms time-out must come back";
  EXPECT_EQ(handle->wait(20), wait_result_t::timed_out);
  int32_t code = 0;
  // errno is cleared first so that a stale EAGAIN cannot satisfy the check below.
  errno = 0;
  EXPECT_FALSE(platform_process_exit_code(handle, &code));
  EXPECT_EQ(errno, EAGAIN) << "no exit code while it runs";

  ASSERT_EQ(write(input.fds[1], "go\n", 3), 3);
  EXPECT_EQ(handle->wait(-1), wait_result_t::signalled);
  EXPECT_EQ(handle->wait(0), wait_result_t::signalled) << "an ended child stays signalled";
  EXPECT_TRUE(platform_process_exit_code(handle, &code));
  EXPECT_EQ(code, 7);
  // Reading the exit code does not use it up: a second read gives 7 again.
  EXPECT_TRUE(platform_process_exit_code(handle, &code)) << "the code can be read again";
  EXPECT_EQ(code, 7);
  delete handle;
}

TEST(PlatformProcessTest, TimeOutBeyondTheClocksWaitsWithoutLimit)
{
  test_pipe_t input;
  os_handle_t *handle = spawn_shell("read line; exit 3", input.fds[0]);
  ASSERT_NE(handle, nullptr);
  // Writes the line only after 20 ms, while the main thread is already blocked in wait(INT64_MAX).
  // That wait must end as signalled, not as a time-out or an error from an overflowing deadline.
  std::thread feeder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(write(input.fds[1], "go\n", 3), 3);
  });
  EXPECT_EQ(handle->wait(INT64_MAX), wait_result_t::signalled);
  feeder.join();
  EXPECT_EQ(finish(handle), 3);
}

TEST(PlatformProcessTest, StartFailuresAreReportedNotRun)
{
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "spawn-failures";
  std::filesystem::create_directories(dir);
  const std::string plain = (dir / "plain.txt").string();
  std::ofstream(plain) << "not a program\n";
  // Read and write permission only, so this file exists but cannot be run.
  std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  struct row_t
  {
    const char *name;
    std::string path;
    std::string directory;
    int error;
  } rows[] = {
    {"missing program", (dir / "nothing").string(), "", ENOENT},
    {"file without execute permission", plain, "", EACCES},
    {"a directory", dir.string(), "", EACCES},
    {"missing working directory", "/bin/true", (dir / "no-such-dir").string(), ENOENT},
    {"empty path", "", "", ENOENT},
  };
  for ( const row_t &row : rows )
  {
    process_spawn_request_t request;
    request.path = row.path.c_str();
    request.directory = row.directory.c_str();
    // errno is cleared each pass so that a value left by the previous row cannot pass the check.
    errno = 0;
    uint32_t pid = 0;
    EXPECT_EQ(platform_process_spawn(request, &pid), nullptr) << row.name;
    EXPECT_EQ(errno, row.error) << row.name;
    EXPECT_EQ(pid, 0u) << row.name;
  }
}

TEST(PlatformProcessTest, ArgumentsEnvironmentAndDirectory)
{
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "spawn-dir";
  std::filesystem::create_directories(dir);
  test_pipe_t out;
  // With sh -c, "dollar-zero" becomes $0 and "first arg" becomes $1, while argv[0] itself stays
  // "name-of-zero". The script reads it back as the first zero-terminated field of
  // /proc/$$/cmdline; head -z keeps that zero, hence the trailing '\0' expected below.
  const char *argv[] = {"name-of-zero",
                        "-c",
                        "printf '%s|%s|%s|%s|' \"$0\" \"$1\" \"$GREETING\" \"$(pwd)\"; head -z -n 1 /proc/$$/cmdline",
                        "dollar-zero",
                        "first arg",
                        nullptr};
  const char *envp[] = {"GREETING=hello there", nullptr};
  process_spawn_request_t request;
  request.path = "/bin/sh";
  request.argv = argv;
  request.envp = envp;
  request.directory = dir.c_str();
  request.std_fds[1] = out.fds[1];
  os_handle_t *handle = platform_process_spawn(request, nullptr);
  ASSERT_NE(handle, nullptr);
  // The output is read before waiting, so a child writing to a full pipe could not keep both sides
  // waiting on each other.
  EXPECT_EQ(out.read_all(),
            "dollar-zero|first arg|hello there|" + dir.string() + "|name-of-zero" + std::string(1, '\0'));
  EXPECT_EQ(finish(handle), 0);
}

TEST(PlatformProcessTest, MissingArgvRunsThePathAsArgumentZero)
{
  test_pipe_t out;
  process_spawn_request_t request;
  request.path = "/bin/sh";
  // An argv holding only its terminating null. The test expects the path "/bin/sh" as the child's
  // $0.
  const char *empty[] = {nullptr};
  request.argv = empty;
  test_pipe_t in;
  // With no -c, sh reads commands from stdin. The write end is closed before the spawn, so the
  // shell runs the one line (10 bytes) and exits 0 at end of file.
  ASSERT_EQ(write(in.fds[1], "echo \"$0\"\n", 10), 10);
  in.close_write();
  request.std_fds[0] = in.fds[0];
  request.std_fds[1] = out.fds[1];
  os_handle_t *handle = platform_process_spawn(request, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(out.read_all(), "/bin/sh\n");
  EXPECT_EQ(finish(handle), 0);
}

TEST(PlatformProcessTest, StandardChannelsGoWhereAsked)
{
  // Each channel gets its own pipe. stdin holds one line and is closed for writing before the
  // spawn, so "read line" gets it without waiting.
  test_pipe_t in, out, err;
  ASSERT_EQ(write(in.fds[1], "from stdin\n", 11), 11);
  in.close_write();
  os_handle_t *handle = spawn_shell("read line; echo \"out:$line\"; echo \"err:$line\" >&2", in.fds[0], out.fds[1],
                                    err.fds[1]);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(out.read_all(), "out:from stdin\n");
  EXPECT_EQ(err.read_all(), "err:from stdin\n");
  EXPECT_EQ(finish(handle), 0);
}

// Our own channels 1 and 2 are pointed at pipes for the duration, so that a child told to take its
// output from our 2 and its errors from our 1 can be observed.
TEST(PlatformProcessTest, SwappedStandardChannelsAreNotOverwrittenWhileSetUp)
{
  test_pipe_t to_one, to_two;
  // Flushed before fds 1 and 2 are redirected, so nothing already buffered lands in the test
  // pipes.
  fflush(stdout);
  fflush(stderr);
  const int saved_out = dup(1), saved_err = dup(2);
  dup2(to_one.fds[1], 1);
  dup2(to_two.fds[1], 2);
  // The child's stdout is our fd 2 and its stderr is our fd 1. Setting them up one after the other
  // with dup2 would overwrite the second source with the first. The expected output shows each
  // stream reaching the other pipe.
  os_handle_t *handle = spawn_shell("echo out; echo err >&2", -1, 2, 1);
  // Restored right after the spawn and before any assertion, so test failure messages reach the
  // real terminal rather than the pipes.
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(finish(handle), 0);
  EXPECT_EQ(to_two.read_all(), "out\n");
  EXPECT_EQ(to_one.read_all(), "err\n");
}

// A standard channel that we lack ourselves reaches the child closed, wherever it is asked for.
TEST(PlatformProcessTest, ChannelsWeLackArePassedOnClosed)
{
  test_pipe_t out;
  const int saved_in = dup(0);
  // With fd 0 closed, this process has no stdin. The child asks for our fd 0 as both its stdin and
  // its stderr, and the script checks that both are closed in the child.
  close(0);
  os_handle_t *handle = spawn_shell(
    "for fd in 0 2; do if [ -e /proc/self/fd/$fd ]; then echo open; else echo closed; fi; done", 0, out.fds[1], 0);
  dup2(saved_in, 0);
  close(saved_in);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(out.read_all(), "closed\nclosed\n");
  EXPECT_EQ(finish(handle), 0);
}

TEST(PlatformProcessTest, ChildGetsNoOtherDescriptor)
{
  int leaky[2];
  // Made without O_CLOEXEC, so only the spawn itself can keep this descriptor out of the child.
  ASSERT_EQ(pipe(leaky), 0) << "inheritable on purpose";
  test_pipe_t out;
  const std::string script = "if [ -e /proc/self/fd/" + std::to_string(leaky[1])
                             + " ]; then echo leaked; else echo closed; fi";
  os_handle_t *handle = spawn_shell(script.c_str(), -1, out.fds[1]);
  // Closed only after the spawn, so the descriptor was open in this process while the child was
  // created.
  close(leaky[0]);
  close(leaky[1]);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(out.read_all(), "closed\n");
  EXPECT_EQ(finish(handle), 0);
}

TEST(PlatformProcessTest, ChildStartsWithDefaultSignals)
{
  // SIGUSR1 is ignored and SIGUSR2 blocked in this thread only, for the two spawns, then both are
  // restored. Each child must still die from the signal it sends itself, giving 128 plus the
  // signal number.
  struct sigaction ignore = {}, old_action = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR1, &ignore, &old_action);
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);

  os_handle_t *ignored_here = spawn_shell("kill -USR1 $$; exit 0");
  os_handle_t *blocked_here = spawn_shell("kill -USR2 $$; exit 0");

  // Restored before the ASSERTs, so a failed assertion cannot leave the signal state changed for
  // later tests.
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGUSR1, &old_action, nullptr);
  ASSERT_NE(ignored_here, nullptr);
  ASSERT_NE(blocked_here, nullptr);
  EXPECT_EQ(finish(ignored_here), 128 + SIGUSR1) << "an ignored signal is not ignored in the child";
  EXPECT_EQ(finish(blocked_here), 128 + SIGUSR2) << "a blocked signal is not blocked in the child";
}

TEST(PlatformProcessTest, NewSessionDetachesTheChild)
{
  for ( bool new_session : {false, true} )
  {
    test_pipe_t in;
    const char *argv[] = {"cat", nullptr};
    process_spawn_request_t request;
    request.path = "/bin/cat";
    request.argv = argv;
    request.std_fds[0] = in.fds[0];
    request.new_session = new_session;
    uint32_t pid = 0;
    os_handle_t *handle = platform_process_spawn(request, &pid);
    ASSERT_NE(handle, nullptr);
    // Read while cat still waits on its open stdin, so the pid still names the running child. With
    // a new session, the session id equals the child's pid; otherwise it equals ours.
    const pid_t session = getsid(pid_t(pid));
    in.close_write();
    EXPECT_EQ(finish(handle), 0);
    if ( new_session )
      EXPECT_EQ(session, pid_t(pid));
    else
      EXPECT_EQ(session, getsid(0));
  }
}

TEST(PlatformProcessTest, TracedChildStopsForTheCaller)
{
  const char *argv[] = {"sh", "-c", "exit 5", nullptr};
  process_spawn_request_t request;
  request.path = "/bin/sh";
  request.argv = argv;
  request.traced = true;
  uint32_t pid = 0;
  os_handle_t *handle = platform_process_spawn(request, &pid);
  ASSERT_NE(handle, nullptr);
  int status = 0;
  // This process waits on the pid itself and gets the stop (SIGTRAP) of a traced child after exec.
  // The handle must not count that stop as an end.
  ASSERT_EQ(waitpid(pid_t(pid), &status, 0), pid_t(pid));
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTRAP);
  EXPECT_EQ(handle->wait(0), wait_result_t::timed_out) << "stopped is not ended";
  // Detaching lets the child run on to "exit 5", which finish then reads through the handle.
  ASSERT_EQ(ptrace(PTRACE_DETACH, pid_t(pid), nullptr, nullptr), 0);
  EXPECT_EQ(finish(handle), 5);
}

TEST(PlatformProcessTest, WatchHandleSignalsWithoutTakingTheExitCode)
{
  for ( bool watch_first : {true, false} )
  {
    test_pipe_t in;
    os_handle_t *handle = spawn_shell("read line; exit 3", in.fds[0]);
    ASSERT_NE(handle, nullptr);
    // The watch handle is created while the child still runs. Both orders are tried: waiting on
    // the watch first, and reaping through the process handle first. Neither may take the exit
    // code from the other or lose the end signal.
    os_handle_t *watch = platform_process_watch(handle);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->wait(0), wait_result_t::timed_out);
    in.close_write();
    if ( watch_first )
    {
      EXPECT_EQ(watch->wait(-1), wait_result_t::signalled);
      delete watch;
      EXPECT_EQ(finish(handle), 3);
    }
    else
    {
      EXPECT_EQ(finish(handle), 3);
      EXPECT_EQ(watch->wait(-1), wait_result_t::signalled)
        << "still signalled after the process handle reaped the child";
      delete watch;
    }
  }
}

TEST(PlatformProcessTest, OtherHandlesAreNotProcesses)
{
  os_handle_t *semaphore = platform_semaphore_create(1);
  int32_t code = 0;
  errno = 0;
  // A semaphore handle is refused with EBADF both for reading an exit code and for creating a
  // watch. A null handle is refused too, though errno is not checked for it.
  EXPECT_FALSE(platform_process_exit_code(semaphore, &code));
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  EXPECT_EQ(platform_process_watch(semaphore), nullptr);
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(platform_process_exit_code(nullptr, &code));
  delete semaphore;
}

// Closing the handle of a running child neither kills it nor leaves it a zombie once it ends.
TEST(PlatformProcessTest, ClosedHandleLeavesTheChildRunningAndReapsIt)
{
  const std::filesystem::path marker = std::filesystem::temp_directory_path() / "closed-handle-marker";
  // Removed first so that a marker left by an earlier run cannot pass the check.
  std::filesystem::remove(marker);
  test_pipe_t in;
  const std::string script = "read line; echo done > '" + marker.string() + "'";
  uint32_t pid = 0;
  os_handle_t *handle = spawn_shell(script.c_str(), in.fds[0], -1, -1, &pid);
  ASSERT_NE(handle, nullptr);
  // The handle is deleted while the child still waits on stdin. The child must go on to write the
  // marker after the line arrives.
  delete handle;
  ASSERT_EQ(write(in.fds[1], "go\n", 3), 3);
  in.close_write();
  const std::string proc_entry = "/proc/" + std::to_string(pid);
  bool gone = false;
  // Polls for at most 1000 × 10 ms = 10 s for /proc/<pid> to disappear. It disappears only once
  // the ended child has been reaped.
  for ( int i = 0; i < 1000 && !gone; ++i )
  {
    gone = !std::filesystem::exists(proc_entry);
    if ( !gone )
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "a zombie keeps its /proc entry until it is reaped";
  std::ifstream text(marker);
  std::string line;
  EXPECT_TRUE(std::getline(text, line));
  EXPECT_EQ(line, "done");
}

TEST(PlatformProcessTest, ExecutableFiles)
{
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "executables";
  std::filesystem::create_directories(dir);
  const std::string script = (dir / "script").string(), plain = (dir / "plain").string();
  std::ofstream(script) << "#!/bin/sh\n";
  std::ofstream(plain) << "text\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  struct row_t
  {
    std::string path;
    bool executable;
  } rows[] = {
    {"/bin/sh", true}, {script, true}, {plain, false}, {dir.string(), false}, {(dir / "missing").string(), false},
  };
  for ( const row_t &row : rows )
    EXPECT_EQ(platform_is_executable_file(row.path.c_str()), row.executable) << row.path;
  EXPECT_FALSE(platform_is_executable_file(nullptr));
}

} // namespace
