// Tests of the user's credential file: round trips of awkward texts and secrets, replacement and deletion,
// private modes, atomic replacement, unreadable files left alone, and writers in parallel threads and processes.
#include "platform/generic_credentials.h"

#include "tests/support/file_contents.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Secrets are byte vectors: this copies the text's bytes unchanged and adds no terminator, so
// secret_bytes("") is the empty secret.
std::vector<std::uint8_t> secret_bytes(std::string_view text)
{
  return {text.begin(), text.end()};
}

// Keeps only the permission bits, with the file-type bits masked off, so results compare directly
// with 0700 or 0600; a failed stat fails the test and names the path.
mode_t mode_of(const fs::path &p)
{
  struct stat st;
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// Each test gets its own mkdtemp folder under the system temporary directory, removed whole in
// TearDown; the credential folder dir_ lies two levels below it and is not created here, so each
// test starts with no folder at all.
class GenericCredentials : public testing::Test
{
protected:
  void SetUp() override
  {
    std::string base = (fs::temp_directory_path() / "creds-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is held in a mutable
    // string and passed through data().
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root_ = base;
    dir_ = root_ / "config" / "Quorvin";
  }
  void TearDown() override { fs::remove_all(root_); }

  // A new object on every call, so each read sees what a fresh view finds in the folder rather
  // than anything one object kept.
  generic_credential_file_t file() const { return generic_credential_file_t(dir_.string()); }

  fs::path root_;
  fs::path dir_;
};

TEST_F(GenericCredentials, RoundTripsAwkwardTextsAndSecrets)
{
  struct row
  {
    const char *label;
    std::string target;
    std::string user;
    std::vector<std::uint8_t> secret;
  };
  // Tabs and line breaks separate the file's fields and '%' starts its escapes (see the unreadable
  // rows below), so these rows check that each such byte is encoded on write and decoded back on
  // read.
  const std::vector<row> rows = {
    {"plain password", "alice@arkive.example:65433/arkstore", "alice", secret_bytes("s3cret")},
    {"empty secret", "bob@host:1/arkstore", "bob", {}},
    {"zero bytes and high bytes", "carol@host:2/arkstore_proxy", "carol", {0, 1, 0xFF, 0x80, 0, 0x7F}},
    {"line breaks, tabs and percent signs", "d%0a\tx@h\n:3/s", "d%0a\tx\r\n", secret_bytes("a\tb\nc%d")},
    {"UTF-8 names", "\xC3\xA9lodie@h\xC3\xB4te:4/arkstore", "\xC3\xA9lodie", secret_bytes("\xE2\x82\xAC")},
    {"empty user", "@host:5/arkstore", "", secret_bytes("x")},
  };
  // Every row is written before any is read, so each later write must keep the earlier lines
  // intact.
  for ( const row &r : rows )
    ASSERT_EQ(file().write({r.target, r.user, r.secret}), 0) << r.label;
  // Every credential comes back from a fresh view, whatever was written after it.
  for ( const row &r : rows )
  {
    generic_credential_t got;
    ASSERT_EQ(file().read(r.target, &got), 0) << r.label;
    EXPECT_EQ(got.target, r.target) << r.label;
    EXPECT_EQ(got.user, r.user) << r.label;
    EXPECT_EQ(got.secret, r.secret) << r.label;
  }
  // One line per credential: no byte of a text or secret breaks the line format.
  const std::string text = read_file(dir_ / "credentials");
  // The header is one line and each credential one more: six rows give seven newlines, and any raw
  // line break in a text or secret would add to the count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(rows.size() + 1));
}

// ENOKEY means no such target, whether the file is missing or merely lacks it; a miss leaves the
// output untouched, as the user check below shows.
TEST_F(GenericCredentials, MissingCredentialsAreReportedAsMissingKeys)
{
  generic_credential_t got;
  got.user = "untouched";
  EXPECT_EQ(file().read("nobody@nowhere:1/arkstore", &got), ENOKEY) << "no file yet";
  EXPECT_EQ(file().remove("nobody@nowhere:1/arkstore"), ENOKEY) << "no file yet";
  ASSERT_EQ(file().write({"u@h:1/arkstore", "u", secret_bytes("pw")}), 0);
  EXPECT_EQ(file().read("u@h:1/arkstore_proxy", &got), ENOKEY) << "other service";
  EXPECT_EQ(file().read("U@h:1/arkstore", &got), ENOKEY) << "names are compared byte for byte";
  EXPECT_EQ(got.user, "untouched");
  EXPECT_EQ(file().remove("u@h:1/arkstore"), 0);
  EXPECT_EQ(file().read("u@h:1/arkstore", &got), ENOKEY) << "deleted";
  EXPECT_EQ(file().remove("u@h:1/arkstore"), ENOKEY) << "deleted twice";
}

// Writing a target that is already there replaces its user and secret together and leaves the
// other credential alone; three newlines prove no second line was added for it.
TEST_F(GenericCredentials, WritingAgainReplacesOnlyThatCredential)
{
  ASSERT_EQ(file().write({"a@h:1/arkstore", "a", secret_bytes("first")}), 0);
  ASSERT_EQ(file().write({"b@h:1/arkstore", "b", secret_bytes("other")}), 0);
  ASSERT_EQ(file().write({"a@h:1/arkstore", "a2", secret_bytes("second")}), 0);
  generic_credential_t got;
  ASSERT_EQ(file().read("a@h:1/arkstore", &got), 0);
  EXPECT_EQ(got.secret, secret_bytes("second"));
  EXPECT_EQ(got.user, "a2");
  ASSERT_EQ(file().read("b@h:1/arkstore", &got), 0);
  EXPECT_EQ(got.secret, secret_bytes("other"));
  const std::string text = read_file(dir_ / "credentials");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "header and two credentials";
}

TEST_F(GenericCredentials, EmptyTargetIsRefused)
{
  // The empty target is refused with EINVAL before any credential file is created.
  EXPECT_EQ(file().write({"", "u", secret_bytes("pw")}), EINVAL);
  EXPECT_FALSE(fs::exists(dir_ / "credentials"));
}

TEST_F(GenericCredentials, FilesArePrivateAndReplacedWhole)
{
  ASSERT_EQ(file().write({"u@h:1/arkstore", "u", secret_bytes("pw")}), 0);
  // The folder is private to its owner, and so are the file and the lock, and no temporary file is
  // left once the write is done.
  EXPECT_EQ(mode_of(dir_), 0700u);
  EXPECT_EQ(mode_of(dir_ / "credentials"), 0600u);
  EXPECT_EQ(mode_of(dir_ / "credentials.lock"), 0600u);
  EXPECT_FALSE(fs::exists(dir_ / "credentials.tmp"));

  // A file someone opened up is private again after the next change, which replaces it.
  struct stat before;
  ASSERT_EQ(stat((dir_ / "credentials").c_str(), &before), 0);
  // Opening the file up to 0644 and writing again shows the change replaces the file: a new inode,
  // back at 0600.
  ASSERT_EQ(chmod((dir_ / "credentials").c_str(), 0644), 0);
  ASSERT_EQ(file().write({"v@h:1/arkstore", "v", secret_bytes("pw2")}), 0);
  struct stat after;
  ASSERT_EQ(stat((dir_ / "credentials").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file was renamed over the old one";
}

TEST_F(GenericCredentials, TemporaryFileLeftByAKilledWriterIsIgnoredAndReplaced)
{
  fs::create_directories(dir_);
  // A leftover temporary file neither fails the next write nor survives it.
  write_file(dir_ / "credentials.tmp", "garbage from a writer that died");
  ASSERT_EQ(file().write({"u@h:1/arkstore", "u", secret_bytes("pw")}), 0);
  EXPECT_FALSE(fs::exists(dir_ / "credentials.tmp"));
  generic_credential_t got;
  EXPECT_EQ(file().read("u@h:1/arkstore", &got), 0);
}

// A good file is the header, then per line a target, a tab, a user, a tab and the secret as an
// even count of lower-case hex digits, ended by a newline; any deviation below makes read, write
// and remove all give EBADMSG.
TEST_F(GenericCredentials, UnreadableFilesAreNeverWrittenOver)
{
  const std::string header = "Quorvin credentials 1\n";
  struct row
  {
    const char *label;
    std::string text;
  };
  const std::vector<row> rows = {
    {"unknown header", "Quorvin credentials 2\n"},
    {"no header", "u@h:1/arkstore\tu\t7077\n"},
    {"missing field", header + "u@h:1/arkstore\t7077\n"},
    {"extra field", header + "u@h:1/arkstore\tu\t7077\tx\n"},
    {"odd hex digits", header + "u@h:1/arkstore\tu\t707\n"},
    {"upper-case hex", header + "u@h:1/arkstore\tu\t70AA\n"},
    {"bad escape", header + "u%zz@h:1/arkstore\tu\t7077\n"},
    {"cut escape", header + "u@h:1/arkstore%4\tu\t7077\n"},
    {"raw control byte", header + "u\r@h:1/arkstore\tu\t7077\n"},
    {"empty target", header + "\tu\t7077\n"},
    {"same target twice", header + "u@h:1/arkstore\tu\t7077\nu@h:1/arkstore\tu\t7078\n"},
    {"blank line", header + "\n"},
    {"last line cut", header + "u@h:1/arkstore\tu\t7077"},
  };
  for ( const row &r : rows )
  {
    fs::create_directories(dir_);
    write_file(dir_ / "credentials", r.text);
    generic_credential_t got;
    EXPECT_EQ(file().read("u@h:1/arkstore", &got), EBADMSG) << r.label;
    EXPECT_EQ(file().write({"v@h:1/arkstore", "v", secret_bytes("pw")}), EBADMSG) << r.label;
    EXPECT_EQ(file().remove("u@h:1/arkstore"), EBADMSG) << r.label;
    // The bytes are compared after all three calls to show that a file that cannot be parsed is
    // never rewritten.
    EXPECT_EQ(read_file(dir_ / "credentials"), r.text) << r.label;
  }
}

// Unlike a file with an unknown header, an empty file counts as one with no credentials, and
// writing to it succeeds.
TEST_F(GenericCredentials, EmptyFileHoldsNoCredentials)
{
  fs::create_directories(dir_);
  write_file(dir_ / "credentials", "");
  generic_credential_t got;
  EXPECT_EQ(file().read("u@h:1/arkstore", &got), ENOKEY);
  EXPECT_EQ(file().write({"u@h:1/arkstore", "u", secret_bytes("pw")}), 0);
  EXPECT_EQ(file().read("u@h:1/arkstore", &got), 0);
}

TEST_F(GenericCredentials, SymbolicLinkInPlaceOfTheFileIsNotFollowed)
{
  fs::create_directories(dir_);
  const fs::path elsewhere = root_ / "elsewhere";
  // The link target is well formed, so ELOOP can only come from refusing to follow the link, not
  // from its content.
  write_file(elsewhere, "Quorvin credentials 1\nu@h:1/arkstore\tu\t7077\n");
  fs::create_symlink(elsewhere, dir_ / "credentials");
  generic_credential_t got;
  EXPECT_EQ(file().read("u@h:1/arkstore", &got), ELOOP);
}

// A credential file or lock that is a pipe or a folder is neither waited for nor written over: every operation fails
// at once and leaves it as it is.
TEST_F(GenericCredentials, AFileOrLockThatIsNoRegularFileIsRefusedAtOnce)
{
  const struct
  {
    const char *label;
    const char *name;
    std::function<void(const fs::path &)> make;
    fs::file_type type;
    int error;
  } rows[] = {
    {"a pipe for the file", "credentials", [](const fs::path &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     fs::file_type::fifo, ENXIO},
    {"a folder for the file", "credentials", [](const fs::path &p) { fs::create_directory(p); },
     fs::file_type::directory, EISDIR},
    {"a pipe for the lock", "credentials.lock", [](const fs::path &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     fs::file_type::fifo, ENXIO},
  };
  for ( const auto &r : rows )
  {
    SCOPED_TRACE(r.label);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    r.make(dir_ / r.name);
    int read = 0;
    int written = 0;
    // The watchdog limits each row to five seconds, so an open that blocks on a pipe fails the
    // test instead of hanging it.
    run_with_watchdog(r.label, std::chrono::milliseconds(5000), [&] {
      generic_credential_t got;
      read = file().read("u@h:1/arkstore", &got);
      written = file().write({"u@h:1/arkstore", "u", secret_bytes("pw")});
    });
    EXPECT_EQ(read, r.error);
    EXPECT_EQ(written, r.error);
    // symlink_status checks that the pipe or folder is still there, of the same type, and was not
    // replaced.
    EXPECT_EQ(fs::symlink_status(dir_ / r.name).type(), r.type);
  }
}

TEST_F(GenericCredentials, FolderThatCannotBeCreatedIsAnError)
{
  fs::create_directories(root_);
  // A regular file stands where the config folder must be, so creating the credential folder below
  // it fails with ENOTDIR.
  write_file(root_ / "config", "a file where the folder should be");
  generic_credential_t got;
  EXPECT_EQ(file().read("u@h:1/arkstore", &got), ENOTDIR);
  EXPECT_EQ(file().write({"u@h:1/arkstore", "u", secret_bytes("pw")}), ENOTDIR);
}

// Four processes and four threads each write ten targets of their own, eighty in all, so a write
// that overwrote another writer's file would show up as a missing target.
TEST_F(GenericCredentials, ParallelWritersInThreadsAndProcessesLoseNothing)
{
  constexpr int writers = 4;
  constexpr int per_writer = 10;
  auto write_many = [this](const std::string &who) {
    for ( int i = 0; i < per_writer; ++i )
    {
      const std::string target = who + "@h:" + std::to_string(i) + "/arkstore";
      if ( file().write({target, who, secret_bytes(target)}) != 0 )
        return false;
    }
    return true;
  };
  std::vector<pid_t> children;
  // Every child is forked before any thread starts, so each child is a copy of a single-threaded
  // process.
  for ( int p = 0; p < writers; ++p )
  {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if ( pid == 0 )
      _exit(write_many("process" + std::to_string(p)) ? 0 : 1);
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  // char rather than bool, so each thread writes its own byte and no two threads share one.
  std::vector<char> ok(writers, 0);
  for ( int t = 0; t < writers; ++t )
    threads.emplace_back([&, t] { ok[t] = write_many("thread" + std::to_string(t)); });
  for ( std::thread &t : threads )
    t.join();
  for ( pid_t pid : children )
  {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for ( int t = 0; t < writers; ++t )
    EXPECT_TRUE(ok[t]) << "thread " << t;
  for ( const char *kind : {"process", "thread"} )
    for ( int w = 0; w < writers; ++w )
      for ( int i = 0; i < per_writer; ++i )
      {
        const std::string who = kind + std::to_string(w);
        const std::string target = who + "@h:" + std::to_string(i) + "/arkstore";
        generic_credential_t got;
        ASSERT_EQ(file().read(target, &got), 0) << target;
        EXPECT_EQ(got.secret, secret_bytes(target));
      }
}

// An empty folder refuses all three calls with ENOENT; the loop checks that no file was made at
// the root, where an empty folder joined with a file name would point.
TEST(GenericCredentialsDir, NoHomeFolderRefusesEveryOperation)
{
  // default_dir gives "" when neither an absolute XDG_CONFIG_HOME or HOME nor a password entry names a home.
  const generic_credential_file_t nowhere("");
  generic_credential_t got;
  EXPECT_EQ(nowhere.read("u@h:1/arkstore", &got), ENOENT);
  EXPECT_EQ(nowhere.write({"u@h:1/arkstore", "u", secret_bytes("pw")}), ENOENT);
  EXPECT_EQ(nowhere.remove("u@h:1/arkstore"), ENOENT);
  for ( const char *name : {"/credentials", "/credentials.lock", "/credentials.tmp"} )
    EXPECT_FALSE(fs::exists(name)) << name;
}

TEST(GenericCredentialsDir, IsTheFolderOfTheSettingsStore)
{
  // A relative config folder is ignored in favour of the home folder's .config, just as an empty
  // one is.
  EXPECT_EQ(generic_credential_file_t::default_dir("/x/config", "/home/u"), "/x/config/Quorvin");
  EXPECT_EQ(generic_credential_file_t::default_dir("", "/home/u"), "/home/u/.config/Quorvin");
  EXPECT_EQ(generic_credential_file_t::default_dir("relative", "/home/u"), "/home/u/.config/Quorvin");
}

} // namespace
