// Reports of faults caught by the framework's guards: when one is written, where it lands, and that work goes on.
#include "tests/ui/app/test_app.h"
#include "ui/exception_handler.h"
#include "ui/fault_guard.h"
#include "ui/request_queue.h"
#include "ui/ui_action.h"
#include "ui/ui_action_registry.h"

#include "core/internal_error.h"
#include "tests/support/file_contents.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Names reports as the client does and records what it is told.
class recording_dump_handler_t : public win32_exception_handler_t
{
public:
  // One record per after_dump_message call: the path it was given, whether the fault was an
  // internal error, and whether the report was written.
  struct told_t
  {
    std::string path;
    bool internal_error;
    bool written;
  };

  // Builds the report name from the fault time and the process id. tm_year counts from 1900 and
  // tm_mon from 0, hence the +1900 and +1. Internal errors get the "akui-interr-" prefix and other
  // faults "akui-". A non-empty fixed_name replaces the built name, so a test can choose a name
  // that already exists.
  void dump_file_name(qstring *out, const std::exception_ptr &, const tm &t, long pid, bool internal_error) override
  {
    // snprintf truncates to the buffer rather than writing past it.
    char buf[128];
    snprintf(buf, sizeof(buf),
             internal_error ? "akui-interr-%04d%02d%02d-%02d%02d%02d-%ld.dmp"
                            : "akui-%04d%02d%02d-%02d%02d%02d-%ld.dmp",
             t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, pid);
    *out = fixed_name.empty() ? buf : fixed_name.c_str();
  }
  // Records every call. It then runs the optional on_told hook, so a test can raise a second fault
  // while a report is still being told about.
  void after_dump_message(const std::exception_ptr &, const char *path, bool internal_error, bool written) override
  {
    told.push_back({path, internal_error, written});
    if ( on_told )
      on_told();
  }
  // Records the fault's text. The answer 7 is what the tests compare with handle's result to tell
  // that this path was taken.
  int32_t no_dump_message(const std::exception_ptr &fault) override
  {
    no_dump.push_back(fault_exception_text(fault));
    return 7;
  }

  // When empty, the name built from the time and pid is used.
  std::string fixed_name;
  std::function<void()> on_told;
  // told and no_dump only grow, so a case that needs them empty assigns a fresh handler.
  std::vector<told_t> told;
  std::vector<std::string> no_dump;
};

// Raises internal error 40002 as a thrown exception.
[[noreturn]] void raise_internal_error()
{
  // The previous setting is kept, and restore_t's destructor puts it back while the exception
  // unwinds. Code after the throw therefore sees the setting as it was.
  const uint8_t previous = set_interr_throws(1);
  struct restore_t
  {
    uint8_t flag;
    ~restore_t() { set_interr_throws(flag); }
  } restore {previous};
  // With throwing turned on, interr leaves by an exception, so control never reaches the end of
  // this [[noreturn]] function.
  interr(40002);
}

struct interr_request_t : exec_request_t
{
  // A request whose run never returns normally.
  int32_t run() override { raise_internal_error(); }
};

// Activation callbacks for the test action. This one raises the internal error; logic_activation
// throws the logic_error whose text the no-dump path records.
int interr_activation(ui_action_activation_ctx_t *)
{
  raise_internal_error();
}

int logic_activation(ui_action_activation_ctx_t *)
{
  throw std::logic_error("broken");
}

// Counts its runs. A count of 1 after the queue is drained shows the queue kept working after the
// faulting request.
struct crash_value_request_t : exec_request_t
{
  int32_t run() override { return ++runs; }
  int runs = 0;
};

// Builds the fault directly, so handle can be called without going through a guard.
std::exception_ptr internal_error_fault()
{
  return std::make_exception_ptr(interr_exc_t(40002));
}

// Runs each test in an empty working directory of its own beside an empty temporary directory.
class CrashDump : public testing::Test
{
protected:
  // Each test gets a fresh crash-work directory and an emptied TMPDIR, and runs with crash-work as
  // its current directory. The handler is installed last, once the directories are ready.
  void SetUp() override
  {
    previous_cwd = fs::current_path();
    temp = getenv("TMPDIR");
    // work sits beside temp rather than inside it, so emptying temp never removes it, and a report
    // found in temp cannot be one written to work.
    work = temp.parent_path() / "crash-work";
    fs::remove_all(work);
    fs::create_directories(work);
    for ( const auto &entry : fs::directory_iterator(temp) )
      fs::remove_all(entry.path());
    // Reports named without a directory land here, which is what the file checks in work rely on.
    fs::current_path(work);
    test_app().exception_handler = &handler;
  }
  void TearDown() override
  {
    // The handler is detached first, so no fault reaches it once the test ends. The current
    // directory is left before work is removed.
    test_app().exception_handler = nullptr;
    fs::current_path(previous_cwd);
    fs::remove_all(work);
  }

  recording_dump_handler_t handler;
  fs::path previous_cwd;
  fs::path work;
  fs::path temp;
};

TEST_F(CrashDump, GuardedFaultsAreReportedWhenTheyShouldBeAndTheWorkGoesOn)
{
  struct case_t
  {
    const char *what;
    bool dump_all;
    bool internal_error; // the work raises an internal error, else a logic_error
    bool action;         // the work is an action's activation, else a request run by the GUI thread's queue
    bool expect_report;
    const char *expect_prefix;
    const char *expect_text;
  };
  // expect_text is the start the report must have; expect_prefix is the start of its file name.
  // Logic errors are reported only when dump_all is set, while internal errors are reported
  // without it.
  const case_t cases[] = {
    {"request: internal error, only those dumped", false, true, false, true, "akui-interr-",
     "Exception code 0xE0424242\nException: internal error 40002\n"},
    {"request: other exception, all dumped", true, false, false, true, "akui-",
     "Exception code 0xE0464F52\nException: broken\n"},
    {"request: other exception, not dumped", false, false, false, false, "", ""},
    {"action: internal error, only those dumped", false, true, true, true, "akui-interr-",
     "Exception code 0xE0424242\nException: internal error 40002\n"},
    {"action: other exception, not dumped", false, false, true, false, "", ""},
  };
  for ( const case_t &c : cases )
  {
    SCOPED_TRACE(c.what);
    // A fresh handler empties told and no_dump. dump_all_exceptions is set after the assignment,
    // because the assignment would reset it.
    handler = recording_dump_handler_t();
    handler.dump_all_exceptions = c.dump_all;
    // Removes the previous case's report, so the one-file check counts only this case's.
    for ( const auto &entry : fs::directory_iterator(work) )
      fs::remove(entry.path());

    // The faulting work is reported (or not) and the next request still runs. The requests outlive the
    // queue's run of them.
    interr_request_t interr_request;
    struct logic_request_t : exec_request_t
    {
      int32_t run() override { throw std::logic_error("broken"); }
    } logic_request;
    crash_value_request_t next;
    if ( c.action )
    {
      action_desc_t desc;
      desc.name = "crash.faulty";
      desc.label = "Faulty";
      desc.activate = c.internal_error ? interr_activation : logic_activation;
      // Registered anew for each action case and unregistered below, so the same name can be
      // registered again.
      ui_action_t *action = test_app().get_action_registry()->register_core_action(desc);
      ASSERT_NE(action, nullptr);
      action->widget_kinds = ~uint64_t(0);
      action->context_word = 0;
      // run_from_ui answers 0 although the activation threw: the guard caught the fault.
      EXPECT_EQ(action->run_from_ui(), 0);
      ASSERT_TRUE(unregister_ui_action_by_name("crash.faulty"));
    }
    else
    {
      // The cast gives the conditional's two operands a common type; otherwise they are two
      // unrelated derived classes.
      exec_request_t *faulting = c.internal_error ? static_cast<exec_request_t *>(&interr_request) : &logic_request;
      (void)execute_request(faulting, exec_flag_no_wait);
    }
    (void)execute_request(&next, exec_flag_no_wait);
    // Both requests were queued with exec_flag_no_wait, so they run only while the event loop is
    // pumped here.
    for ( int i = 0; i < 3; ++i )
      QCoreApplication::processEvents();
    EXPECT_EQ(next.runs, 1);

    const std::vector<std::string> files = file_names_in(work);
    if ( c.expect_report )
    {
      ASSERT_EQ(files.size(), 1u);
      // rfind(prefix, 0) == 0 is a starts-with test. For example, "akui-interr-…" passes for the
      // prefix "akui-interr-".
      EXPECT_EQ(files[0].rfind(c.expect_prefix, 0), 0u) << files[0];
      // The pid that dump_file_name wrote must be this process's id.
      EXPECT_NE(files[0].find("-" + std::to_string(getpid()) + ".dmp"), std::string::npos) << files[0];
      const std::string report = read_file(work / files[0]);
      EXPECT_EQ(report.rfind(c.expect_text, 0), 0u) << report;
      EXPECT_NE(report.find("End of report\n"), std::string::npos);
      ASSERT_EQ(handler.told.size(), 1u);
      // The path told to the client is the full path in work, not the bare name.
      EXPECT_EQ(handler.told[0].path, (work / files[0]).string());
      EXPECT_EQ(handler.told[0].internal_error, c.internal_error);
      EXPECT_TRUE(handler.told[0].written);
      EXPECT_TRUE(handler.no_dump.empty());
    }
    else
    {
      EXPECT_TRUE(files.empty());
      EXPECT_TRUE(handler.told.empty());
      // Both no-report cases throw "broken" with dump_all off, so no_dump_message runs exactly
      // once.
      EXPECT_EQ(handler.no_dump, (std::vector<std::string> {"broken"}));
      // A direct call with dump_all still off takes the same no-dump path and passes on its
      // answer.
      EXPECT_EQ(handler.handle(std::make_exception_ptr(std::logic_error("direct"))), 7)
        << "handle answers what no_dump_message answers";
    }
  }
}

TEST_F(CrashDump, ATakenNameGoesToTheTemporaryDirectoryAndAFailedWriteLeavesNoFile)
{
  // The fixed name collides with the file written next, so the report must go elsewhere.
  handler.fixed_name = "taken.dmp";
  write_file(work / "taken.dmp", "keep me");
  // handle answers 1 where a report was written.
  EXPECT_EQ(handler.handle(internal_error_fault()), 1);
  // The existing file keeps its contents; the report lands in the temporary directory instead.
  EXPECT_EQ(read_file(work / "taken.dmp"), "keep me");
  EXPECT_NE(read_file(temp / "taken.dmp").find("internal error 40002"), std::string::npos);
  ASSERT_EQ(handler.told.size(), 1u);
  EXPECT_EQ(handler.told[0].path, (temp / "taken.dmp").string());

  // Under a file-size limit of 0 the created file cannot be written: it is removed, and handle falls back.
  handler = recording_dump_handler_t();
  rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Only the soft limit drops to 0. rlim_max is kept because an unprivileged process cannot raise
  // its hard limit again, and the restore below would fail.
  const rlimit none {0, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
  const int32_t answer = handler.handle(internal_error_fault());
  // The limit is restored at once, before any expectation, so later writes in this process are not
  // limited.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  // 7 is no_dump_message's answer: after the failed write, handle fell back to the no-dump path.
  EXPECT_EQ(answer, 7);
  ASSERT_EQ(handler.told.size(), 1u);
  EXPECT_FALSE(handler.told[0].written);
  EXPECT_TRUE(handler.told[0].internal_error);
  // The file that was created and could not be written was removed again.
  EXPECT_FALSE(fs::exists(handler.told[0].path));
  // fixed_name is empty after the reset, so the failed file was a built name; only the file from
  // the first half remains in work.
  EXPECT_EQ(file_names_in(work), (std::vector<std::string> {"taken.dmp"}));
}

TEST_F(CrashDump, AFaultDuringAReportIsNotReportedAgain)
{
  // A guarded fault raised while the report is being told about: the nested one writes nothing.
  handler.on_told = [] { EXPECT_FALSE(run_guarded([] { throw interr_exc_t(40003); })); };
  // The outer report is still written, and handle answers as for any written report.
  EXPECT_EQ(handler.handle(internal_error_fault()), 1);
  EXPECT_EQ(handler.told.size(), 1u);
  EXPECT_EQ(handler.no_dump, (std::vector<std::string> {"internal error 40003"}));
  // Only the outer report exists.
  EXPECT_EQ(file_names_in(work).size(), 1u);

  // A report under way elsewhere (a signal report, another thread) also holds further reports back.
  handler = recording_dump_handler_t();
  // Claims the report in progress; while it is held, handle falls back to the no-dump answer and
  // writes nothing. end_crash_report releases it.
  ASSERT_TRUE(begin_crash_report());
  EXPECT_EQ(handler.handle(internal_error_fault()), 7);
  end_crash_report();
  EXPECT_TRUE(handler.told.empty());
  // Still only the file from the first half.
  EXPECT_EQ(file_names_in(work).size(), 1u);
}

} // namespace
