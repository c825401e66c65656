// Disassembler command templates: defaults, expansion, quoting, the launch and the site's diff.
#include "repo/disassembler_commands.h"

#include "core/command_line.h"
#include "core/directories.h"
#include "core/error_state.h"
#include "core/process_launch.h"
#include "repo/local_site.h"
#include "repo/plain_fs.h"
#include "tests/repo/disassembler_standin.h"
#include "tests/repo/work_dir_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using strings_t = std::vector<std::string>;

// Returns the first argument text of the error state, which is where a refused or failed launch
// leaves its detail. An unset text becomes an empty string, so EXPECT_EQ can compare it.
std::string disassembler_detail()
{
  const char *text = get_error_arg_text(0);
  return text != nullptr ? text : "";
}

// Wraps expand_merge_template with the common defaults: no remote side, no base and an empty item.
// The text is copied out of the returned qstring before that temporary is destroyed.
std::string expand(const char *templ, const merge_side_t &local, const merge_side_t *remote = nullptr,
                   const char *base = nullptr, const char *item = "")
{
  return std::string(expand_merge_template(templ, item, local, remote, base).view());
}

// Splits a command line the way the launcher does and returns the arguments. On request it also
// returns how many redirections the splitter recognised.
strings_t split(const std::string &text, size_t *redirections = nullptr)
{
  qvector<qstring> args;
  qvector<redirection_t> found;
  split_command_line(&args, &found, text.c_str(), 0);
  if ( redirections != nullptr )
    *redirections = found.size();
  strings_t result;
  for ( const qstring &arg : args )
    result.emplace_back(arg.view());
  return result;
}

// The installation directory as a std::string. It builds the expected expansion of %I.
std::string install_dir()
{
  qstring dir;
  install_dir_string(&dir);
  return std::string(dir.view());
}

TEST(DisassemblerTemplates, DefaultsByOperationAndMethod)
{
  EXPECT_EQ(default_diff_arguments(),
            "-Omerge:policy=diff:delete_local=%<:delete_remote=%>:batch=off -MTL%[ -MTR%] -MR%r %l");
  // Every merge template ends in " -MB%b -MR%r %l". Only the leading options differ. Keep-local,
  // take-remote, 0 and -1 get no options, so the template keeps its leading blank.
  const struct
  {
    int method;
    const char *expected;
  } cases[] = {
    {merge_auto_safe, "-A -Omerge:save:policy=postpone:batch=on -MB%b -MR%r %l"},
    {merge_auto_local, "-A -Omerge:save:policy=local:batch=on -MB%b -MR%r %l"},
    {merge_auto_remote, "-A -Omerge:save:policy=remote:batch=on -MB%b -MR%r %l"},
    {merge_interactive, "-Omerge:save:policy=postpone:batch=off -MB%b -MR%r %l"},
    {merge_keep_local, " -MB%b -MR%r %l"},
    {merge_take_remote, " -MB%b -MR%r %l"},
    {0, " -MB%b -MR%r %l"},
    {-1, " -MB%b -MR%r %l"},
  };
  for ( const auto &c : cases )
    EXPECT_EQ(default_merge_arguments(c.method), c.expected) << "method " << c.method;
}

// Each row expands one placeholder against a local side that is temporary and has a title. An
// absent or empty value comes out as the quoted empty argument "", so the argument count does not
// change. %< and %> print on or off from each side's temporary flag. A lone trailing % is dropped,
// %% gives a literal %, and an unknown letter leaves just the letter.
TEST(DisassemblerTemplates, EveryPlaceholder)
{
  const merge_side_t local {"/w/a.zdb", "local title", true};
  const merge_side_t remote {"/t/a.remote.zdb", "//a.zdb#last", false};
  const struct
  {
    const char *name;
    const char *templ;
    const merge_side_t *remote;
    const char *base;
    const char *item;
    std::string expected;
  } cases[] = {
    {"local path", "%l", &remote, nullptr, "", "/w/a.zdb"},
    {"remote path", "%r", &remote, nullptr, "", "/t/a.remote.zdb"},
    {"no remote side", "[%r]", nullptr, nullptr, "", "[\"\"]"},
    {"base", "-MB%b", &remote, "/t/a.base.zdb", "", "-MB/t/a.base.zdb"},
    {"no base", "-MB%b", &remote, nullptr, "", "-MB\"\""},
    {"empty item", "%i", &remote, nullptr, "", "\"\""},
    {"item", "%i", &remote, nullptr, "it", "it"},
    {"temporary local", "%<", &remote, nullptr, "", "on"},
    {"working remote", "%>", &remote, nullptr, "", "off"},
    {"no remote is not temporary", "%>", nullptr, nullptr, "", "off"},
    {"local title with a blank", "%[", &remote, nullptr, "", "\"local title\""},
    {"remote title with '#'", "%]", &remote, nullptr, "", "\"//a.zdb#last\""},
    {"no remote title", "%]", nullptr, nullptr, "", "\"\""},
    {"installation directory", "%I/zuk", &remote, nullptr, "", install_dir() + "/zuk"},
    {"percent at the end", "x%", &remote, nullptr, "", "x"},
    {"doubled percent", "%%l", &remote, nullptr, "", "%l"},
    {"unknown placeholder", "%q", &remote, nullptr, "", "q"},
    {"empty template", "", &remote, nullptr, "", ""},
    {"plain text", "-A -B", &remote, nullptr, "", "-A -B"},
  };
  for ( const auto &c : cases )
    EXPECT_EQ(expand(c.templ, local, c.remote, c.base, c.item), c.expected) << c.name;
}

// Null titles expand to "", and the temporary flags give "off" for local and "on" for remote. So
// "%<%>%[%]" becomes "offon" followed by two quoted empty titles.
TEST(DisassemblerTemplates, SidesWithoutTitlesOrTemporaryFlags)
{
  const merge_side_t local {"/w/a.zdb", nullptr, false};
  const merge_side_t remote {"/t/b.zdb", nullptr, true};
  EXPECT_EQ(expand("%<%>%[%]", local, &remote), "offon\"\"\"\"");
}

// Worked default diff: the copy is temporary, giving delete_local=on, and the working side is not,
// giving delete_remote=off. The copy's path and title contain '#' and come out quoted, while
// /w/a.zdb is appended bare.
TEST(DisassemblerTemplates, DefaultDiffOfACopyAgainstTheWorkingFile)
{
  const merge_side_t copy {"/tmp/a.#12.zdb", "//a.zdb#12", true};
  const merge_side_t working {"/w/a.zdb", "/w/a.zdb", false};
  EXPECT_EQ(expand(default_diff_arguments().c_str(), copy, &working),
            "-Omerge:policy=diff:delete_local=on:delete_remote=off:batch=off -MTL\"//a.zdb#12\" -MTR/w/a.zdb "
            "-MR/w/a.zdb \"/tmp/a.#12.zdb\"");

  // With no remote side, -MTR and -MR get "" and delete_remote is off. The untitled local side
  // gives -MTL"" and delete_local=off.
  const merge_side_t untitled {"/w/a.zdb", nullptr, false};
  EXPECT_EQ(expand(default_diff_arguments().c_str(), untitled),
            "-Omerge:policy=diff:delete_local=off:delete_remote=off:batch=off -MTL\"\" -MTR\"\" -MR\"\" /w/a.zdb");
}

// Rules of append_quoted_argument: null and empty both give "", and a plain word is appended bare.
// A blank forces double quotes, an inner quote is escaped with a backslash, and an unquoted value
// keeps its trailing backslash as it is.
TEST(DisassemblerTemplates, AppendQuotedArgument)
{
  const struct
  {
    const char *value;
    const char *expected;
  } cases[] = {
    {nullptr, "x \"\""},  {"", "x \"\""},           {"abc", "x abc"},
    {"a b", "x \"a b\""}, {"a\"b", "x \"a\\\"b\""}, {"C:\\dir\\", "x C:\\dir\\"},
  };
  for ( const auto &c : cases )
  {
    // Each row starts from "x ", so the test also checks that the argument is added after existing
    // text.
    qstring command("x ");
    append_quoted_argument(&command, c.value);
    EXPECT_EQ(command, c.expected) << (c.value != nullptr ? c.value : "(null)");
  }
}

// Whatever a path or title holds, the command line splits back into the same texts, one argument each,
// and nothing in them is taken for a redirection.
TEST(DisassemblerTemplates, ExpandedTextsSplitBackUnchanged)
{
  // These texts stress the quoting. They hold trailing and doubled backslashes, quotes, tab and
  // newline, shell wildcards and operators, and redirection forms such as "<in" and "2>err". The
  // last one holds bytes above 0x7F.
  const char *const texts[] = {
    "plain",
    "with blank",
    "ends in a backslash\\",
    "ends\\",
    "C:\\dir with blank\\",
    "two backslashes\\\\",
    "inner \"quote\"",
    "backslash before quote\\\"x",
    "quote at end\"",
    "tab\there",
    "new\nline",
    "",
    "?",
    "*",
    "[x]",
    "(x)",
    "<in",
    ">out",
    "2>err",
    "a;b",
    "a&b",
    "$HOME",
    "a|b",
    "a^b",
    "//a.zdb#12",
    "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
  };
  for ( const char *text : texts )
  {
    // The same text serves as both sides' path and title and as the base. So every placeholder in
    // the template carries it.
    const merge_side_t local {text, text, true};
    const merge_side_t remote {text, text, false};
    size_t redirections = 0;
    const strings_t args = split(expand("-MTL%[ -MTR%] -MB%b -MR%r %l", local, &remote, text), &redirections);
    const std::string t(text);
    // Each prefix such as -MTL stays joined to its value, so each expanded placeholder must split
    // back into exactly one argument.
    EXPECT_EQ(args, (strings_t {"-MTL" + t, "-MTR" + t, "-MB" + t, "-MR" + t, t})) << text;
    EXPECT_EQ(redirections, 0u) << text;
  }
}

// The launches run the stand-in built beside the test executables under the names "zuk" and "zuk64".
class DisassemblerLaunch : public testing::Test
{
protected:
  // Launches and waits: the exit code, or -1000 when nothing was launched.
  int launch_and_wait(const char *variable, const char *templ, const merge_side_t &local, const merge_side_t *remote,
                      const char *base)
  {
    os_handle_t *process = launch_merge_tool(variable, templ, local, remote, base);
    if ( process == nullptr )
      return -1000;
    // Preset to -1, so a wait that leaves the code unset does not report a clean exit.
    int32_t code = -1;
    EXPECT_EQ(wait_process(process, &code, -1), 0);
    return code;
  }

  disassembler_standin_t standin;
  // A temporary directory. at() gives a path inside it, and write, read and exists act on its
  // files.
  scratch_dir_t dir;
};

// The program is chosen from the extension of the file itself: .zdb runs zuk and .z64 runs zuk64.
// A .z64 directory above the file does not count, so dir.z64/a.zdb still runs zuk.
TEST_F(DisassemblerLaunch, ExecutableChosenByTheDatabaseExtension)
{
  standin.exit_with(0); // only the command line matters here
  const struct
  {
    const char *file;
    const char *program;
  } cases[] = {
    {"a.zdb", "zuk"},
    {"a.z64", "zuk64"},
    {"dir.z64/a.zdb", "zuk"},
  };
  // Runs accumulate across rows. The expected count therefore rises by one per launch, and back()
  // is the launch just made.
  size_t runs = 0;
  for ( const auto &c : cases )
  {
    const std::string path = dir.at(c.file);
    const merge_side_t local {path.c_str(), nullptr, false};
    ASSERT_EQ(launch_and_wait("ARKIVE_MANUAL_MERGE", "-X %l", local, nullptr, nullptr), 0) << c.file;
    const std::vector<standin_run_t> recorded = standin.runs();
    ASSERT_EQ(recorded.size(), ++runs);
    EXPECT_EQ(recorded.back().program, c.program) << c.file;
    EXPECT_EQ(recorded.back().args, (strings_t {"-X", path})) << c.file;
  }
}

TEST_F(DisassemblerLaunch, FilesThatAreNotDatabasesAreRefused)
{
  const char *const files[] = {"a.ZDB", "a.Z64", "a.txt", "a", "a.zdb.bak", "a.zdbx", "zdb", ".zdb/a"};
  for ( const char *file : files )
  {
    // Clears the detail, so each row's check sees the text left by its own refusal.
    error_arg_text(0, nullptr);
    const std::string path = dir.at(file);
    const merge_side_t local {path.c_str(), nullptr, false};
    EXPECT_EQ(launch_and_wait("ARKIVE_DIFF", "%l", local, nullptr, nullptr), -1000) << file;
    EXPECT_EQ(disassembler_detail(), "Currently only ZUK databases can be merged") << file;
  }
  const merge_side_t no_path {};
  EXPECT_EQ(launch_and_wait("ARKIVE_DIFF", "%l", no_path, nullptr, nullptr), -1000);
  EXPECT_TRUE(standin.runs().empty());
}

// A set variable replaces the passed template and is expanded the same way. An empty value yields
// no arguments at all. With ARKIVE_AUTO_MERGE unset, the template is expanded instead, giving
// base, remote and local.
TEST_F(DisassemblerLaunch, EnvironmentReplacesTheTemplate)
{
  standin.exit_with(0); // only the command line matters here
  const std::string db = dir.at("a.zdb");
  const std::string base = dir.at("a.base.zdb");
  const merge_side_t local {db.c_str(), nullptr, false};
  const merge_side_t remote {"/r/a b.zdb", nullptr, true};
  const struct
  {
    const char *variable;
    const char *value; // null: unset
    strings_t expected;
  } cases[] = {
    {"ARKIVE_AUTO_MERGE", nullptr, {"-MB" + base, "-MR/r/a b.zdb", db}},
    {"ARKIVE_AUTO_MERGE", "-Y %r %>", {"-Y", "/r/a b.zdb", "on"}},
    {"ARKIVE_AUTO_MERGE", "", {}},
    {"ARKIVE_LMERGE", "%b", {base}},
    {"ARKIVE_RMERGE", "x%", {"x"}},
    {"ARKIVE_MANUAL_MERGE", "%%I", {"%I"}},
    {"ARKIVE_DIFF", "-D %l", {"-D", db}},
  };
  size_t runs = 0;
  for ( const auto &c : cases )
  {
    if ( c.value != nullptr )
      setenv(c.variable, c.value, 1);
    ASSERT_EQ(launch_and_wait(c.variable, "-MB%b -MR%r %l", local, &remote, base.c_str()), 0) << c.variable;
    // Unset at once, so the value cannot carry into the next row, which may use the same variable.
    unsetenv(c.variable);
    const std::vector<standin_run_t> recorded = standin.runs();
    ASSERT_EQ(recorded.size(), ++runs);
    EXPECT_EQ(recorded.back().args, c.expected) << c.variable << "=" << (c.value != nullptr ? c.value : "(unset)");
  }
}

// Only the variable named in the launch is read. ARKIVE_LMERGE is set, but the launch names
// ARKIVE_RMERGE, so "-right %l" is used.
TEST_F(DisassemblerLaunch, AVariableOfAnotherOperationChangesNothing)
{
  standin.exit_with(0); // only the command line matters here
  const std::string db = dir.at("a.zdb");
  const merge_side_t local {db.c_str(), nullptr, false};
  setenv("ARKIVE_LMERGE", "-wrong", 1);
  ASSERT_EQ(launch_and_wait("ARKIVE_RMERGE", "-right %l", local, nullptr, nullptr), 0);
  const std::vector<standin_run_t> recorded = standin.runs();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].args, (strings_t {"-right", db}));
}

// A start failure leaves "<program>: <system reason>" as the detail. The program is named by its
// full path under the installation directory.
TEST_F(DisassemblerLaunch, AFailedStartNamesTheProgramAndTheSystemsReason)
{
  const std::string db = dir.at("a.zdb");
  const merge_side_t local {db.c_str(), nullptr, false};
  qstring install;
  install_dir_string(&install);
  const std::string program = std::string(install.view()) + "/zuk";
  const struct
  {
    const char *templ;
    std::string expected;
  } cases[] = {
    {"3>x %l", program + ": Bad file descriptor"},
    {"%l <"
     "missing-input",
     program + ": No such file or directory"},
  };
  for ( const auto &c : cases )
  {
    error_arg_text(0, nullptr);
    errno = 0; // a launch that left no reason would end the text in ": Success"
    EXPECT_EQ(launch_and_wait("ARKIVE_DIFF", c.templ, local, nullptr, nullptr), -1000) << c.templ;
    EXPECT_EQ(disassembler_detail(), c.expected) << c.templ;
  }
  EXPECT_TRUE(standin.runs().empty());

  // Installed where no disassembler is (tests/repo/helpers/lone_merge_launch.cpp), then beside a "zuk" that
  // may not be run.
  const std::filesystem::path zuk = bare_install_dir() / "zuk";
  // The helper runs from an install directory of its own, so the zuk it finds there is the one
  // this loop creates or leaves out. Its output is the detail, and the test expects it to exit 0.
  const struct
  {
    const char *label;
    bool present;
    const char *reason;
  } installs[] = {
    {"no disassembler", false, "No such file or directory"},
    {"a disassembler that is not executable", true, "Permission denied"},
  };
  for ( const auto &c : installs )
  {
    if ( c.present )
    {
      // A shell script with owner read and write but no execute bit. Starting it fails with a
      // permission error rather than a missing file.
      std::ofstream(zuk) << "#!/bin/sh\nexit 0\n";
      std::filesystem::permissions(zuk, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    int exit_code = 0;
    const std::string detail = run_bare_install_program("lone_merge_launch " + db, &exit_code);
    // Removed before the checks, so a failed expectation does not leave the file behind for the
    // next row.
    std::filesystem::remove(zuk);
    EXPECT_EQ(exit_code, 0) << c.label << ": nothing was launched";
    EXPECT_EQ(detail, zuk.string() + ": " + c.reason) << c.label;
  }
}

// Adds a local site named "ws", rooted at "/w", over the process file system. Diff is then tested
// through the site.
class SiteDiff : public DisassemblerLaunch
{
protected:
  process_fs_t fs;
  local_site_t site {"ws", "/w", &fs};
};

TEST_F(SiteDiff, LaunchesWithoutWaitingAndTheToolDeletesTheCopies)
{
  dir.write("a.#3.zdb", "three");
  dir.write("a.zdb", "working");
  const std::string copy = dir.at("a.#3.zdb");
  const std::string working = dir.at("a.zdb");
  const merge_side_t left {copy.c_str(), "//a.zdb#3", true};
  const merge_side_t right {working.c_str(), working.c_str(), false};

  standin.hold();
  ASSERT_EQ(site.diff(left, right, default_diff_arguments().c_str()), 0);
  EXPECT_TRUE(dir.exists("a.#3.zdb")); // the stand-in still waits: diff did not wait for it
  standin.release();

  const std::vector<standin_run_t> recorded = standin.wait_for_runs(1);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].program, "zuk");
  EXPECT_EQ(recorded[0].args, (strings_t {"-Omerge:policy=diff:delete_local=on:delete_remote=off:batch=off",
                                          "-MTL//a.zdb#3", "-MTR" + working, "-MR" + working, copy}));
  // Polls up to 6000 times with a 5 ms sleep, about 30 seconds in all, for the copy to be deleted.
  for ( int i = 0; i < 6000 && dir.exists("a.#3.zdb"); ++i )
    usleep(5000);
  EXPECT_FALSE(dir.exists("a.#3.zdb"));
  EXPECT_EQ(dir.read("a.zdb"), "working");
}

// A refused file and a failed start both make site.diff return 33, with the same detail the launch
// leaves. The first call is refused over the .txt local side. The second reaches the launch, where
// the "3>x" taken from ARKIVE_DIFF fails the start.
TEST_F(SiteDiff, FailuresAreCode33WithTheirDetail)
{
  const merge_side_t text {"/w/a.txt", nullptr, false};
  const merge_side_t db {"/w/a.zdb", nullptr, false};
  EXPECT_EQ(site.diff(text, db, "%l"), 33);
  EXPECT_EQ(disassembler_detail(), "Currently only ZUK databases can be merged");

  setenv("ARKIVE_DIFF", "3>x", 1);
  EXPECT_EQ(site.diff(db, text, default_diff_arguments().c_str()), 33);
  qstring install;
  install_dir_string(&install);
  EXPECT_EQ(disassembler_detail(), std::string(install.view()) + "/zuk: Bad file descriptor");
  EXPECT_TRUE(standin.runs().empty());
}

} // namespace
