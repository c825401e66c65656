// Revision copies: unique private names created exclusively, the private folder, and database removal.
#include "repo/revision_copies.h"

#include "core/error_state.h"
#include "repo/plain_fs.h"
#include "tests/repo/work_dir_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string revision_copy_detail()
{
  // Null means no detail is set; it maps to "" so tests can compare after resetting it with
  // error_arg_text(0, nullptr).
  const char *text = get_error_arg_text(0);
  return text != nullptr ? text : "";
}

// Points TMPDIR at a scratch folder for the test, and restores it afterwards.
class RevisionCopies : public testing::Test
{
protected:
  // A TMPDIR that was unset is saved as "". The constructor then points TMPDIR at the scratch
  // folder, so the private folder is made inside it.
  RevisionCopies() : saved_tmpdir_(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "")
  {
    setenv("TMPDIR", scratch.path().c_str(), 1);
  }
  ~RevisionCopies() override { setenv("TMPDIR", saved_tmpdir_.c_str(), 1); }

  // The per-user folder name the tests expect: "akui-" followed by the effective user id.
  std::string private_dir() const { return "akui-" + std::to_string(geteuid()); }
  std::string private_path(const std::string &name) const { return scratch.at(private_dir() + "/" + name); }
  // lstat rather than stat, so a symlink reports its own mode, not its target's; only permission
  // bits are kept, and a missing path gives 0.
  static unsigned mode_of(const std::string &path)
  {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
  }

  scratch_dir_t scratch;

private:
  std::string saved_tmpdir_;
};

TEST_F(RevisionCopies, NamesCarryTheTagAndTakeTheNextFreeNumber)
{
  const struct
  {
    const char *local;
    const char *tag;
    std::vector<std::string> expected; // names of successive calls
  } cases[] = {
    {"d/a.zdb", "base", {"a.base.zdb", "a.base.1.zdb", "a.base.2.zdb"}},
    {"d/a.zdb", "remote", {"a.remote.zdb", "a.remote.1.zdb"}},
    {"C:\\w\\b.z64", "#last", {"b.#last.z64", "b.#last.1.z64"}},
    {"d/mk", "#3", {"mk.#3", "mk.#3.1"}},
    {"d/x.y.zdb", "#current", {"x.y.#current.zdb"}},
  };
  for ( const auto &c : cases )
    for ( const std::string &name : c.expected )
    {
      // Each call makes the file, empty and 0600, so the next call for the same name must move on
      // to the next number.
      const qstring made = unique_temp_name(c.local, c.tag);
      EXPECT_EQ(made, private_path(name)) << c.local << " " << c.tag;
      EXPECT_EQ(read_file_text(made.c_str()), "") << name;
      EXPECT_EQ(mode_of(made.c_str()), 0600u) << name;
    }
  // The folder itself is made 0700.
  EXPECT_EQ(mode_of(scratch.at(private_dir())), 0700u);
}

TEST_F(RevisionCopies, NamesTakenByAnythingAreSkippedUntouched)
{
  // A regular file, a link to a real file, a dangling link and a folder each take a name, so the
  // first free one is number 4.
  scratch.write("outside", "keep");
  fs::create_directories(scratch.at(private_dir()));
  scratch.write(private_dir() + "/a.base.zdb", "older copy");
  fs::create_symlink(scratch.at("outside"), private_path("a.base.1.zdb"));
  fs::create_symlink(scratch.at("nowhere"), private_path("a.base.2.zdb"));
  fs::create_directories(private_path("a.base.3.zdb"));

  EXPECT_EQ(unique_temp_name("/w/a.zdb", "base"), private_path("a.base.4.zdb"));
  // Nothing is written through the links: the link target keeps its text and the dangling link's
  // target is never created.
  EXPECT_EQ(scratch.read("outside"), "keep");
  EXPECT_FALSE(scratch.exists("nowhere"));
  EXPECT_EQ(scratch.read(private_dir() + "/a.base.zdb"), "older copy");
}

TEST_F(RevisionCopies, PrivateFolderIsClosedAgainWhenOthersCouldEnterIt)
{
  fs::create_directories(scratch.at(private_dir()));
  // A private folder that already exists with 0777 is accepted, but its mode is set back to 0700.
  chmod(scratch.at(private_dir()).c_str(), 0777);
  qstring dir;
  ASSERT_TRUE(private_temp_directory(&dir));
  EXPECT_EQ(dir, scratch.at(private_dir()));
  EXPECT_EQ(mode_of(dir.c_str()), 0700u);
}

TEST_F(RevisionCopies, PrivateFolderNameTakenByAnythingElseIsRefused)
{
  const struct
  {
    const char *name;
    void (*take)(const std::string &path, const scratch_dir_t &scratch);
  } cases[] = {
    {"a file", [](const std::string &path, const scratch_dir_t &) { std::ofstream(path) << "x"; }},
    {"a link to a folder",
     [](const std::string &path, const scratch_dir_t &scratch) {
       fs::create_directories(scratch.at("elsewhere"));
       fs::create_symlink(scratch.at("elsewhere"), path);
     }},
  };
  for ( const auto &c : cases )
  {
    const std::string path = scratch.at(private_dir());
    std::error_code ignored;
    // Clears the previous row's entry; errors are ignored because the path may not exist yet.
    fs::remove_all(path, ignored);
    c.take(path, scratch);
    // Resets the detail so the check below sees only this row's error.
    error_arg_text(0, nullptr);
    qstring dir;
    EXPECT_FALSE(private_temp_directory(&dir)) << c.name;
    EXPECT_EQ(unique_temp_name("/w/a.zdb", "base"), "") << c.name;
    // rfind at position 0 is a starts-with check: the detail is the folder path, ": ", then the
    // reason.
    EXPECT_EQ(revision_copy_detail().rfind(path + ": ", 0), 0u) << c.name << ": " << revision_copy_detail();
    // Nothing is made through a link that stands in for the folder.
    EXPECT_FALSE(scratch.exists("elsewhere/a.base.zdb")) << c.name;
  }
}

TEST_F(RevisionCopies, WorkingFolderStandsInForAMissingTemporaryDirectory)
{
  // TMPDIR names a folder that does not exist, so the private folder goes under the working
  // directory and the returned name is relative.
  setenv("TMPDIR", scratch.at("missing").c_str(), 1);
  fs::create_directories(scratch.at("cwd"));
  fs::current_path(scratch.at("cwd"));
  EXPECT_EQ(unique_temp_name("/w/a.zdb", "base"), "./" + private_dir() + "/a.base.zdb");
  EXPECT_TRUE(scratch.exists("cwd/" + private_dir() + "/a.base.zdb"));
}

TEST_F(RevisionCopies, NamesThatDoNotFitAreErrorsNeverCut)
{
  const std::string long_name = "/w/" + std::string(PATH_MAX, 'n') + ".zdb";
  error_arg_text(0, nullptr);
  // A name longer than PATH_MAX is refused with an empty result and the ENAMETOOLONG text in the
  // detail; it is never shortened to fit.
  EXPECT_EQ(unique_temp_name(long_name.c_str(), "base"), "");
  EXPECT_NE(revision_copy_detail().find(strerror(ENAMETOOLONG)), std::string::npos) << revision_copy_detail();
}

// A path that names a folder has no file name to copy to: joined with the private folder it would name a
// file beside that folder, out in the shared temporary directory.
TEST_F(RevisionCopies, PathsWithoutAFileNameGetNoCopy)
{
  for ( const char *local : {"", "d/", "d\\", "/"} )
  {
    error_arg_text(0, nullptr);
    EXPECT_EQ(unique_temp_name(local, "#3"), "") << local;
    // A path that is empty or ends in either kind of separator gives an empty result and the
    // detail "<path>: " plus the EISDIR text.
    EXPECT_EQ(revision_copy_detail(), std::string(local) + ": " + strerror(EISDIR)) << local;
  }
  error_arg_text(0, nullptr);
  EXPECT_EQ(unique_temp_name(nullptr, "#3"), "");
  // A null path has no path to report, so the detail is the EISDIR text alone.
  EXPECT_EQ(revision_copy_detail(), strerror(EISDIR));
  std::vector<std::string> left;
  // Only the private folder may remain in the scratch folder, the temporary directory here,
  // proving no file was made beside it.
  for ( const fs::directory_entry &entry : fs::directory_iterator(scratch.path()) )
    if ( entry.path().filename() != private_dir() )
      left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string> {});
}

// The process file system with a record of every removal it was asked for.
class recording_fs_t : public process_fs_t
{
public:
  int remove(const char *path, uint32_t flags) override
  {
    // Records the path and checks the flags are 0, then forwards to the process file system so the
    // files really go.
    removed.emplace_back(path);
    EXPECT_EQ(flags, 0u);
    return process_fs_t::remove(path, flags);
  }
  std::vector<std::string> removed;
};

TEST_F(RevisionCopies, DatabaseRemovalTakesTheComponentFilesInOrder)
{
  const char *const components[] = {"zd0", "$$$", "zd1", "nam", "seg", "til", "zd2"};
  const struct
  {
    const char *file;
    bool database;
  } cases[] = {
    {"c.zdb", true},
    {"c.z64", true},
    {"c.ZDB", false},
    {"c.txt", false},
  };
  for ( const auto &c : cases )
  {
    // The first two characters, "c.", so component names come out as "c.zd0", "c.$$$" and so on.
    const std::string stem = std::string(c.file).substr(0, 2);
    scratch.write(c.file, "db");
    for ( const char *ext : components )
      scratch.write(stem + ext, "component");
    // A file that shares the stem but is no component must survive.
    scratch.write(stem + "keep", "other");

    recording_fs_t fs;
    delete_database_files(&fs, scratch.at(c.file).c_str());

    std::vector<std::string> expected = {scratch.at(c.file)};
    if ( c.database )
      for ( const char *ext : components )
        expected.push_back(scratch.at(stem + ext));
    EXPECT_EQ(fs.removed, expected) << c.file;
    EXPECT_FALSE(scratch.exists(c.file)) << c.file;
    for ( const char *ext : components )
      EXPECT_EQ(scratch.exists(stem + ext), !c.database) << c.file << " " << ext;
    EXPECT_EQ(scratch.read(stem + "keep"), "other");
    // Every row shares the stem "c.", so leftover components are cleared before the next row.
    for ( const char *ext : components )
      std::remove(scratch.at(stem + ext).c_str());
  }
}

TEST_F(RevisionCopies, DatabaseRemovalIgnoresMissingFiles)
{
  scratch.write("m.nam", "component");
  recording_fs_t fs;
  delete_database_files(&fs, scratch.at("m.zdb").c_str());
  // Eight removals are asked for, the missing m.zdb and the six other missing components included;
  // a missing file does not stop the run, and the one present is removed.
  EXPECT_EQ(fs.removed.size(), 8u);
  EXPECT_FALSE(scratch.exists("m.nam"));
}

} // namespace
