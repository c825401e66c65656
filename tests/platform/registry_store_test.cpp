// Tests of the per-user registry store file: its folder, atomic writes, sharing between views and processes,
// recovery from an unreadable file, and writers killed in the middle of a change.
#include "platform/registry_store.h"

#include "tests/support/file_contents.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every helper and most tests read and write values under this key path; the store file also lists
// each ancestor key on its own line, as the expected text in the round-trip test shows.
constexpr const char *app_key = "Software\\Quorvin\\akui";

// Each test gets a fresh temporary root, and a store folder two levels below it that does not
// exist yet, so the store must create the folders itself on its first write; TearDown removes the
// whole root.
class RegistryStore : public testing::Test
{
protected:
  void SetUp() override
  {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the template is held in a
    // writable std::string and passed through data().
    std::string base = (fs::temp_directory_path() / "store-XXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root_ = base;
    // Only a path is set here and nothing creates it, so tests that need the folder to exist
    // beforehand call create_directories themselves.
    dir_ = root_ / "config" / "Quorvin";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes one integer value in its own operation.
  static void put(registry_store_t &store, const std::string &name, int value)
  {
    ASSERT_EQ(store.begin(true), 0);
    bool created;
    // The key is created on every call because set_value on a missing key returns ENOENT, and
    // another view, a hand edit or a removed folder may have dropped the key since the last write.
    ASSERT_EQ(store.create_key(app_key, created), 0);
    ASSERT_EQ(store.set_value(app_key, name, registry_value_t::integer(value)), 0);
    ASSERT_EQ(store.end(), 0);
  }

  // Reads one integer value in its own operation; -1 when it is missing.
  static int get(registry_store_t &store, const std::string &name)
  {
    // EXPECT is used instead of ASSERT because ASSERT's early return only compiles in void
    // functions; a failed begin is recorded and the read still returns a value for the caller to
    // check.
    EXPECT_EQ(store.begin(false), 0);
    const registry_value_t *v = store.find_value(app_key, name);
    // A missing value maps to -1, so the tests store only positive numbers to keep the two cases
    // apart.
    const int result = v == nullptr ? -1 : v->as_integer();
    EXPECT_EQ(store.end(), 0);
    return result;
  }

  fs::path root_;
  fs::path dir_;
};

TEST(RegistryStoreDir, FollowsTheConfigurationFolderRules)
{
  struct row
  {
    const char *label;
    const char *xdg;
    const char *home;
    const char *dir;
  };
  // The first argument is the configuration-folder variable and the second the home folder.
  // "/x/conf//" loses its trailing slashes before the folder name is joined. A relative "conf"
  // falls through to home, whose trailing slash is also dropped. "/" joins without doubling the
  // slash.
  const std::vector<row> rows = {
    {"config variable wins", "/x/conf", "/home/u", "/x/conf/Quorvin"},
    {"trailing slashes dropped", "/x/conf//", "/home/u", "/x/conf/Quorvin"},
    {"home when unset", "", "/home/u", "/home/u/.config/Quorvin"},
    {"relative config variable ignored", "conf", "/home/u/", "/home/u/.config/Quorvin"},
    {"root as config folder", "/", "/home/u", "/Quorvin"},
    {"root as home", "", "/", "/.config/Quorvin"},
  };
  for ( const row &r : rows )
    EXPECT_EQ(registry_store_t::default_dir(r.xdg, r.home), r.dir) << r.label;
  // Without HOME the password database gives an absolute home folder.
  const std::string fallback = registry_store_t::default_dir("", "relative");
  // A relative home counts as no home at all, so the folder comes from the system's account data;
  // only its shape can be checked, because the real home differs from machine to machine.
  ASSERT_FALSE(fallback.empty());
  EXPECT_EQ(fallback.front(), '/');
  EXPECT_TRUE(fallback.ends_with("/.config/Quorvin")) << fallback;
}

TEST_F(RegistryStore, WritesATextFileThatANewViewReadsBack)
{
  {
    // This view goes out of scope before the file is checked, so everything checked below is what
    // end() left on disk.
    registry_store_t store(dir_.string());
    ASSERT_EQ(store.begin(true), 0);
    bool created;
    // Creating the subkey also brings its missing ancestors into being, which is why the expected
    // text has a key line for every level.
    ASSERT_EQ(store.create_key(std::string(app_key) + "\\Sub", created), 0);
    EXPECT_TRUE(created);
    ASSERT_EQ(store.set_value(app_key, "Name", registry_value_t::text("value one")), 0);
    ASSERT_EQ(store.set_value(app_key, "Blob", registry_value_t::binary("\x01\x02")), 0);
    ASSERT_EQ(store.end(), 0);
  }
  // The layout is a header, then a blank line before each key, keys in path order, and values
  // sorted by name within their key. That is why Blob comes before Name although Name was set
  // first. The bytes 01 and 02 are written as the hex 0102.
  EXPECT_EQ(read_file(dir_ / "registry"), "akui registry 1\n\nkey Software\n\nkey Software\\Quorvin\n"
                                          "\nkey Software\\Quorvin\\akui\nbytes Blob 0102\ntext Name value one\n"
                                          "\nkey Software\\Quorvin\\akui\\Sub\n");
  // Masking with perms::all drops the type bits, leaving exactly the owner read and write bits.
  EXPECT_EQ(fs::status(dir_ / "registry").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The temporary file used for the atomic replace must not outlive a successful end().
  EXPECT_FALSE(fs::exists(dir_ / "registry.new"));

  registry_store_t other(dir_.string());
  ASSERT_EQ(other.begin(false), 0);
  // Looking up "name" in lower case finds "Name", because value names ignore ASCII case.
  ASSERT_NE(other.find_value(app_key, "name"), nullptr);
  EXPECT_EQ(*other.find_value(app_key, "name"), registry_value_t::text("value one"));
  std::vector<std::string> names;
  EXPECT_EQ(other.list_names(app_key, false, names), 0);
  EXPECT_EQ(other.list_names(app_key, true, names), 0);
  // After both calls, names holds the two value names and the subkey name, each in sorted order.
  EXPECT_EQ(names, (std::vector<std::string> {"Blob", "Name", "Sub"}));
  // A missing key gives ENOENT rather than an empty list.
  EXPECT_EQ(other.list_names("Software\\Missing", true, names), ENOENT);
  EXPECT_EQ(other.end(), 0);
}

TEST_F(RegistryStore, ViewsSeeEachOthersChangesAtTheNextOperation)
{
  // Two views share one folder but no memory, so a change made through one reaches the other only
  // through the file, at the other's next operation.
  registry_store_t a(dir_.string());
  registry_store_t b(dir_.string());
  EXPECT_EQ(get(b, "n"), -1);
  for ( int i = 1; i <= 5; ++i )
  {
    // Odd i writes through a and even i through b, so each view in turn reads a value the other
    // one wrote.
    put(i % 2 ? a : b, "n", i);
    EXPECT_EQ(get(a, "n"), i);
    EXPECT_EQ(get(b, "n"), i);
  }
  ASSERT_EQ(a.begin(true), 0);
  // Removing the key as a tree drops its value with it, so b's next read finds nothing.
  EXPECT_EQ(a.remove_key(app_key, true), 0);
  EXPECT_EQ(a.end(), 0);
  EXPECT_EQ(get(b, "n"), -1);
}

TEST_F(RegistryStore, ReadsNeverWriteAndUnchangedValuesWriteNothing)
{
  registry_store_t store(dir_.string());
  put(store, "n", 1);
  const auto stamp = fs::last_write_time(dir_ / "registry");
  // An atomic replace renames a new file over the old one, which gives the path a new inode. An
  // unchanged inode and modification time therefore show that no rewrite happened.
  const auto ino = [&] {
    struct stat st;
    stat((dir_ / "registry").c_str(), &st);
    return st.st_ino;
  };
  const auto before = ino();
  EXPECT_EQ(get(store, "n"), 1);
  // Writing the same value again changes nothing, and neither do the two failed removals, so none
  // of these operations may touch the file.
  put(store, "n", 1);
  ASSERT_EQ(store.begin(true), 0);
  EXPECT_EQ(store.remove_value(app_key, "missing"), ENOENT);
  EXPECT_EQ(store.remove_key("Software\\missing", false), ENOENT);
  EXPECT_EQ(store.end(), 0);
  EXPECT_EQ(ino(), before);
  EXPECT_EQ(fs::last_write_time(dir_ / "registry"), stamp);
}

TEST_F(RegistryStore, OperationRulesAndErrors)
{
  registry_store_t store(dir_.string());
  ASSERT_EQ(store.begin(false), 0);
  // The second begin is refused with EINVAL, but the first operation stays open, as the later
  // end() returning 0 shows.
  EXPECT_EQ(store.begin(false), EINVAL); // one operation at a time
  bool created;
  // A path made only of a separator names the root, which cannot be created.
  EXPECT_EQ(store.create_key("\\", created), EINVAL);
  EXPECT_EQ(store.set_value("Software\\None", "v", registry_value_t::integer(1)), ENOENT);
  // A change made in an operation begun for reading is still written at end(); the second view
  // below finds the key.
  ASSERT_EQ(store.create_key(app_key, created), 0); // a reader may make a change too
  EXPECT_TRUE(created);
  EXPECT_EQ(store.set_value(app_key, "", registry_value_t::integer(1)), EINVAL);
  EXPECT_EQ(store.end(), 0);
  // Once end() has run, no operation is open, so changes are refused.
  EXPECT_EQ(store.set_value(app_key, "v", registry_value_t::integer(1)), EINVAL); // outside an operation

  registry_store_t other(dir_.string());
  ASSERT_EQ(other.begin(false), 0);
  EXPECT_TRUE(other.key_exists(app_key));
  EXPECT_EQ(other.end(), 0);

  registry_store_t nowhere("");
  EXPECT_EQ(nowhere.begin(false), ENOENT);
  // A leading slash plus PATH_MAX characters makes a path one longer than PATH_MAX, which begin
  // reports as ENAMETOOLONG.
  registry_store_t too_long(std::string(PATH_MAX, 'x').insert(0, "/"));
  EXPECT_EQ(too_long.begin(true), ENAMETOOLONG);
}

TEST_F(RegistryStore, AnUnreadableStoreIsMovedAsideAndReportedOnce)
{
  fs::create_directories(dir_);
  const std::string garbage = "akui registry 1\nkey a\nint x twelve\n";
  write_file(dir_ / "registry", garbage);

  registry_store_t store(dir_.string());
  registry_store_t other(dir_.string());
  // begin still succeeds on the bad file. The file is renamed to registry.bad and the view starts
  // empty, so key "a" from the bad file is not seen.
  ASSERT_EQ(store.begin(false), 0);
  EXPECT_FALSE(store.key_exists("a"));
  EXPECT_EQ(store.end(), 0);
  const std::string report = store.take_recovery_report();
  EXPECT_NE(report.find("line 3: bad integer"), std::string::npos) << report;
  EXPECT_NE(report.find((dir_ / "registry.bad").string()), std::string::npos) << report;
  // The report is handed out once; a second take returns an empty string.
  EXPECT_EQ(store.take_recovery_report(), "");
  EXPECT_EQ(read_file(dir_ / "registry.bad"), garbage);
  EXPECT_FALSE(fs::exists(dir_ / "registry"));

  // The other view finds the fresh store and has nothing to report.
  put(other, "n", 3);
  // The first view had already moved the bad file aside, so this view never saw it and reports
  // nothing. The first view then picks up this view's write at its next read.
  EXPECT_EQ(other.take_recovery_report(), "");
  EXPECT_EQ(get(store, "n"), 3);
}

// A store that is no regular file is neither waited for nor read without end: it is moved aside and reported by name
// as an unreadable one is. A lock that is none is refused at once.
TEST_F(RegistryStore, AStoreOrLockThatIsNoRegularFileIsRefusedAtOnce)
{
  // Each kind makes a path on which a plain open or read could block or never end: a pipe with no
  // writer, a link to a device that never reaches end of file, and a folder.
  const struct
  {
    const char *name;
    std::function<void(const fs::path &)> make;
  } kinds[] = {
    {"a pipe", [](const fs::path &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
    {"a link to an endless device", [](const fs::path &path) { fs::create_symlink("/dev/zero", path); }},
    {"a folder", [](const fs::path &path) { fs::create_directory(path); }},
  };
  for ( const auto &kind : kinds )
  {
    SCOPED_TRACE(kind.name);
    // Each kind starts from an empty folder, so nothing left over from the previous kind affects
    // it.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    kind.make(dir_ / "registry");
    int begun = -1;
    int ended = -1;
    std::string report;
    // The watchdog limits each attempt to five seconds, so a store that blocks fails the test
    // instead of hanging it.
    run_with_watchdog(kind.name, std::chrono::milliseconds(5000), [&] {
      registry_store_t store(dir_.string());
      begun = store.begin(false);
      if ( begun == 0 )
        ended = store.end();
      report = store.take_recovery_report();
    });
    EXPECT_EQ(begun, 0);
    EXPECT_EQ(ended, 0);
    EXPECT_NE(report.find("\"" + (dir_ / "registry").string() + "\" could not be read (not a regular file)"),
              std::string::npos)
      << report;
    // symlink_status is used so that a leftover link still counts as existing; the path must be
    // gone entirely.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "registry")));
    registry_store_t fresh(dir_.string());
    put(fresh, "n", 5);
    EXPECT_EQ(get(fresh, "n"), 5);

    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The same kinds are placed at the lock file's path. There begin must give up rather than set
    // them aside.
    kind.make(dir_ / "registry.lock");
    run_with_watchdog(kind.name, std::chrono::milliseconds(5000), [&] {
      registry_store_t store(dir_.string());
      begun = store.begin(true);
    });
    // Any nonzero code passes; the test requires only a refusal within the time limit.
    EXPECT_NE(begun, 0);
  }
}

TEST_F(RegistryStore, AChangeMadeByHandIsSeenByTheNextWriter)
{
  registry_store_t store(dir_.string());
  put(store, "n", 1);
  // The hand-written file has no blank lines or ancestor keys and is still valid, and it adds m.
  // The next writer reads the file before applying its change, so m survives and n becomes 7.
  write_file(dir_ / "registry", "akui registry 1\nkey Software\\Quorvin\\akui\nint n 5\nint m 6\n");
  put(store, "n", 7);
  EXPECT_EQ(get(store, "m"), 6);
  EXPECT_EQ(get(store, "n"), 7);
}

TEST_F(RegistryStore, TheFolderIsMadeAgainWhenRemoved)
{
  registry_store_t store(dir_.string());
  put(store, "n", 1);
  fs::remove_all(dir_);
  // The writer makes the removed folder again. The earlier value n went with the old file.
  put(store, "m", 2);
  EXPECT_EQ(get(store, "n"), -1);
  EXPECT_EQ(get(store, "m"), 2);
  registry_store_t other(dir_.string());
  EXPECT_EQ(get(other, "m"), 2);
}

TEST_F(RegistryStore, AFailedWriteDropsTheChangeAndReportsIt)
{
  registry_store_t store(dir_.string());
  put(store, "n", 1);
  ASSERT_EQ(store.begin(true), 0);
  ASSERT_EQ(store.set_value(app_key, "n", registry_value_t::integer(2)), 0);
  // A folder in the way of the rename makes the write fail.
  fs::remove(dir_ / "registry");
  // The store file is replaced by a folder holding an entry, so renaming the new file onto that
  // path fails, and end() returns EISDIR.
  fs::create_directories(dir_ / "registry" / "in-the-way");
  EXPECT_EQ(store.end(), EISDIR);
  // The failed write removes its temporary file.
  EXPECT_FALSE(fs::exists(dir_ / "registry.new"));
  // The folder left in the way is no store: it is set aside and reported, and the dropped change is nowhere.
  EXPECT_EQ(get(store, "n"), -1);
  EXPECT_NE(store.take_recovery_report().find("(not a regular file)"), std::string::npos);
  // The entry inside the folder shows that the folder itself was renamed aside, not a new empty
  // one.
  EXPECT_TRUE(fs::is_directory(dir_ / "registry.bad" / "in-the-way"));
}

// A child process inherits its parent's view, lock file included; each must still exclude the other.
TEST_F(RegistryStore, AForkedChildAndItsParentShareOneViewWithoutLosingWrites)
{
  // Each process makes this many writes, interleaved with the other's through the shared lock.
  constexpr int count = 300;
  registry_store_t store(dir_.string());
  put(store, "start", 1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  const bool in_child = child == 0;
  const std::string prefix = in_child ? "child" : "parent";
  bool ok = true;
  // Each write re-creates the key and uses a name unique to its process and index, so a write lost
  // by either side shows up as a missing name.
  for ( int i = 0; i < count && ok; ++i )
  {
    bool created;
    ok = store.begin(true) == 0 && store.create_key(app_key, created) == 0
         && store.set_value(app_key, prefix + std::to_string(i), registry_value_t::integer(i)) == 0 && store.end() == 0;
  }
  if ( in_child )
    _exit(ok ? 0 : 1);
  EXPECT_TRUE(ok);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A fresh view reads the final file; all 600 names must be there, each holding its index.
  registry_store_t fresh(dir_.string());
  ASSERT_EQ(fresh.begin(false), 0);
  for ( int i = 0; i < count; ++i )
    for ( const char *who : {"child", "parent"} )
    {
      const registry_value_t *v = fresh.find_value(app_key, who + std::to_string(i));
      ASSERT_NE(v, nullptr) << who << i;
      EXPECT_EQ(v->as_integer(), i);
    }
  EXPECT_EQ(fresh.end(), 0);
}

// Every state a writer produces is derived from one number, so any file on disk can be checked whole.
std::string state_text(int n, int index)
{
  // For example, state_text(3, 27) is "state 3 entry 27" followed by 200 copies of 'b', since 27 %
  // 26 is 1 and 'a' + 1 is 'b'.
  return "state " + std::to_string(n) + " entry " + std::to_string(index) + std::string(200, 'a' + index % 26);
}

TEST_F(RegistryStore, AWriterKilledMidChangeLeavesTheOldOrTheNewState)
{
  // 400 texts of about 215 bytes each.
  constexpr int entries = 400; // about 100 KB of store
  // A fixed seed makes the kill delays repeat from run to run.
  std::mt19937 random(12345);
  int last_seen = 0;
  // Each round forks a writer that loops without end, writing n and every entry for one state per
  // operation, and kills it at a random moment.
  for ( int round = 0; round < 12; ++round )
  {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if ( child == 0 )
    {
      registry_store_t store(dir_.string());
      // Starting above last_seen makes every new state larger than any state already checked, so
      // the reader can tell whether the kill left the old state or a newer one.
      for ( int n = last_seen + 1;; ++n )
      {
        bool created;
        if ( store.begin(true) != 0 || store.create_key(app_key, created) != 0 )
          _exit(1);
        if ( store.set_value(app_key, "n", registry_value_t::integer(n)) != 0 )
          _exit(1);
        for ( int i = 0; i < entries; ++i )
          if ( store.set_value(app_key, "e" + std::to_string(i), registry_value_t::text(state_text(n, i))) != 0 )
            _exit(1);
        if ( store.end() != 0 )
          _exit(1);
      }
    }
    // The first writer gets to finish one state however slow the disk, so that later rounds kill a writer
    // that replaces an existing store.
    for ( int wait = 0; wait < 1000 && !fs::exists(dir_ / "registry"); ++wait )
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The delay runs from 3 to just under 23 milliseconds after the file first appears.
    std::this_thread::sleep_for(std::chrono::microseconds(3000 + random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A writer that exited on its own hit an error instead of being killed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed in round " << round;

    registry_store_t reader(dir_.string());
    ASSERT_EQ(reader.begin(false), 0);
    // A killed writer must never leave a file that needs recovery.
    EXPECT_EQ(reader.take_recovery_report(), "") << "round " << round;
    const registry_value_t *n = reader.find_value(app_key, "n");
    ASSERT_NE(n, nullptr) << "round " << round;
    const int state = n->as_integer();
    // The state may equal last_seen when the kill came before the new writer finished any state.
    EXPECT_GE(state, last_seen) << "round " << round;
    for ( int i = 0; i < entries; ++i )
    {
      const registry_value_t *v = reader.find_value(app_key, "e" + std::to_string(i));
      ASSERT_NE(v, nullptr) << "round " << round << " entry " << i;
      // Every entry must match the same state as n, so a file mixing two states fails here.
      ASSERT_EQ(v->data, state_text(state, i)) << "round " << round << " entry " << i;
    }
    EXPECT_EQ(reader.end(), 0);
    last_seen = state;
  }
  // Across all rounds, no file was ever set aside as unreadable.
  EXPECT_FALSE(fs::exists(dir_ / "registry.bad"));
  EXPECT_GT(last_seen, 0);
}

} // namespace
