// Tests of path text, file-system calls, streams, line readers and directory scans.
#include "core/file_ops.h"

#include "core/error_state.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh directory under the test process's private TMPDIR; the working directory is restored.
class FileOpsTest : public testing::Test
{
protected:
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the directory. The working
  // directory is saved first because several tests change into dir_.
  void SetUp() override
  {
    // tmpl is a std::string so that mkdtemp can write the suffix into its data in place.
    std::string tmpl = fs::temp_directory_path() / "files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    saved_cwd_ = fs::current_path();
    qerrno_set(0);
  }
  void TearDown() override
  {
    // The working directory is restored before removal, so the process never stays inside a
    // directory that no longer exists.
    fs::current_path(saved_cwd_);
    std::error_code ignored;
    // The error_code overload keeps a cleanup failure from throwing out of TearDown.
    fs::remove_all(dir_, ignored);
  }

  std::string path(const std::string &name) const { return (dir_ / name).string(); }

  // Binary mode writes bytes such as CR unchanged. The temporary ofstream is flushed and closed at
  // the end of its statement, before the path is returned.
  std::string write_file(const std::string &name, const std::string &content) const
  {
    std::ofstream(path(name), std::ios::binary) << content;
    return path(name);
  }

  static std::string read_file(const std::string &p)
  {
    std::ifstream in(p, std::ios::binary);
    // The file is read to its end as raw bytes, so a NUL or a CR in the content is kept.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  fs::path saved_cwd_;
};

// ---------------------------------------------------------------------------------------------------------
// Path text

struct text_case
{
  const char *input;
  const char *expected;
};

TEST(PathText, FileNameAfterLastSeparatorOrDrive)
{
  // path_file_name returns the text after the last '/' or '\\', or after a drive prefix such as
  // "C:"; a trailing separator gives an empty name.
  const text_case cases[] = {
    {"C:\\x", "x"},   {"C:x", "x"}, {"a/b\\c", "c"}, {"", ""},     {"/usr/lib/", ""},
    {"name", "name"}, {"/x", "x"},  {"a\\b/c", "c"}, {"1:y", "y"}, {"C:", ""},
  };
  for ( const text_case &c : cases )
    EXPECT_STREQ(path_file_name(c.input), c.expected) << c.input;
  EXPECT_EQ(path_file_name(static_cast<const char *>(nullptr)), nullptr);
}

TEST(PathText, DirectoryPartOfWindowsAndLinuxPaths)
{
  struct dir_case
  {
    const char *input;
    const char *expected;
    bool has_dir;
  };
  // With no directory part, the result is "." and the call returns false. "//x" reduces to "/", a
  // trailing separator is dropped, and "1:x" has no drive because a digit is no drive letter.
  const dir_case cases[] = {
    {"C:\\x", "C:\\", true},     {"C:/x", "C:/", true},   {"C:x", "C:", true},
    {"\\x", "\\", true},         {"/x", "/", true},       {"a\\b\\c", "a\\b", true},
    {"a/b/c", "a/b", true},      {"c", ".", false},       {"/usr/lib/", "/usr/lib", true},
    {"//x", "/", true},          {"a/b\\c", "a/b", true}, {"", ".", false},
    {"C:\\a\\b", "C:\\a", true}, {"1:x", ".", false},
  };
  for ( const dir_case &c : cases )
  {
    char buf[64];
    EXPECT_EQ(path_directory(buf, sizeof(buf), c.input), c.has_dir) << c.input;
    EXPECT_STREQ(buf, c.expected) << c.input;
    // A null buffer with size 0 still answers whether a directory part exists, without writing
    // anything.
    EXPECT_EQ(path_directory(nullptr, 0, c.input), c.has_dir) << c.input;
  }
}

TEST(PathText, DirectoryPartInPlaceAndBounds)
{
  // buf is both input and output, so the directory part is cut out of the path in place.
  char buf[32] = "/home/user/file.txt";
  EXPECT_TRUE(path_directory(buf, sizeof(buf), buf));
  EXPECT_STREQ(buf, "/home/user");

  char small[5];
  // "/home/user" needs 11 bytes and small holds 5. The call fails, leaves an empty string, sets
  // errno to ENAMETOOLONG and sets qerrno to 1.
  EXPECT_FALSE(path_directory(small, sizeof(small), "/home/user/f"));
  EXPECT_STREQ(small, "");
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(qerrno_get(), 1);

  char tiny[1];
  // tiny has room only for the terminating NUL, so even the one-byte directory "a" does not fit.
  EXPECT_FALSE(path_directory(tiny, sizeof(tiny), "a/b"));
  EXPECT_FALSE(path_directory(buf, sizeof(buf), nullptr));
}

TEST(PathText, AbsolutePaths)
{
  struct abs_case
  {
    const char *input;
    bool absolute;
  };
  // A drive letter followed by a separator, or a leading separator of either kind, makes a path
  // absolute. "C:x" is relative to a drive's current directory, and "1:/x" has no drive letter.
  const abs_case cases[] = {
    {"C:\\x", true}, {"\\x", true}, {"//h/s", true}, {"/usr", true},  {"c:/x", true},
    {"C:x", false},  {"x", false},  {"", false},     {"1:/x", false}, {"./x", false},
  };
  for ( const abs_case &c : cases )
    EXPECT_EQ(is_absolute_path(c.input), c.absolute) << c.input;
}

TEST(PathText, JoinComponents)
{
  struct join_case
  {
    std::vector<const char *> parts;
    const char *expected;
  };
  // Either separator becomes '/', and separators between parts collapse into one. Empty parts are
  // skipped, and a trailing separator is dropped, except for the root "/" and a drive root such as
  // "C:/". A bare "C:" stays as it is.
  const join_case cases[] = {
    {{"C:\\"}, "C:/"},
    {{"C:\\", "x"}, "C:/x"},
    {{"a/", "/b/", "c"}, "a/b/c"},
    {{"a\\", "\\b\\", "c"}, "a/b/c"},
    {{"/usr/", "lib"}, "/usr/lib"},
    {{"a", "", "b"}, "a/b"},
    {{"a", "/", "b"}, "a/b"},
    {{"/", "x"}, "/x"},
    {{"/"}, "/"},
    {{"//"}, "/"},
    {{"", "x"}, "x"},
    {{"a/b\\"}, "a/b"},
    {{"C:", ""}, "C:/"},
    {{"C:"}, "C:"},
    {{}, ""},
  };
  for ( const join_case &c : cases )
  {
    // rest holds every part after the first, followed by a null entry; join_path_list takes its
    // extra parts in this null-terminated form.
    std::vector<const char *> rest(c.parts.size() > 1 ? c.parts.begin() + 1 : c.parts.end(), c.parts.end());
    rest.push_back(nullptr);
    // The buffer starts as "garbage", so an empty result shows that the function wrote the
    // terminator itself.
    char buf[64] = "garbage";
    const char *first = c.parts.empty() ? nullptr : c.parts[0];
    EXPECT_STREQ(join_path_list(buf, sizeof(buf), first, rest.data()), c.expected) << c.expected;
  }

  char buf[64];
  EXPECT_STREQ(join_path(buf, sizeof(buf), "a/", "/b/", "c", nullptr), "a/b/c");
  EXPECT_EQ(join_path(nullptr, 10, "a", nullptr), nullptr);
}

TEST(PathText, JoinExtendsInPlaceAndNeverCuts)
{
  // buf is both the first part and the output, so the join extends the existing text in place.
  char buf[16] = "/base/";
  EXPECT_EQ(join_path(buf, sizeof(buf), buf, "x", nullptr), buf);
  EXPECT_STREQ(buf, "/base/x");

  // "/base/x/12345678" needs 17 bytes: refused, not cut.
  errno = 0;
  EXPECT_EQ(join_path(buf, sizeof(buf), buf, "12345678", nullptr), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(qerrno_get(), 1);

  char exact[8];
  // "abc/def" is 7 characters plus the NUL, which exactly fills exact[8]. "abcdefgh" needs 9 bytes
  // and is refused.
  EXPECT_STREQ(join_path(exact, sizeof(exact), "abc", "def", nullptr), "abc/def");
  EXPECT_EQ(join_path(exact, sizeof(exact), "abcdefgh", nullptr), nullptr);
  EXPECT_EQ(join_path(exact, 0, nullptr), nullptr);
}

TEST(PathText, ExtensionReplacedOrAdded)
{
  struct ext_case
  {
    const char *path;
    const char *ext;
    const char *expected;
  };
  // The text after the last dot of the final component is replaced, or an extension is added if
  // there is none. A leading dot (".cfg") belongs to the name, and a dot in a directory ("x.y/z")
  // is ignored. A leading dot on the new extension is optional, and an empty extension leaves just
  // the dot.
  const ext_case cases[] = {
    {"a.b", "exe", "a.exe"},
    {"a", "exe", "a.exe"},
    {".cfg", "exe", ".cfg.exe"},
    {"dir\\", "exe", "dir\\.exe"},
    {"dir/", ".exe", "dir/.exe"},
    {"a.b", ".exe", "a.exe"},
    {"x.y/z", "exe", "x.y/z.exe"},
    {"a.tar.gz", "zip", "a.tar.zip"},
    {"C:x", "y", "C:x.y"},
    {"a.", "b", "a.b"},
    {"a.b", "", "a."},
  };
  for ( const ext_case &c : cases )
  {
    char buf[64];
    EXPECT_STREQ(set_path_extension(buf, sizeof(buf), c.path, c.ext), c.expected) << c.path << " " << c.ext;
  }

  char in_place[16] = "dir/file.txt";
  EXPECT_STREQ(set_path_extension(in_place, sizeof(in_place), in_place, "md5"), "dir/file.md5");
  char small[8];
  // "file.backup" needs 12 bytes, and small holds only 8.
  EXPECT_EQ(set_path_extension(small, sizeof(small), "file.txt", "backup"), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST_F(FileOpsTest, FullPathResolvesAsText)
{
  fs::current_path(dir_);
  const std::string cwd = fs::current_path().string();
  // Absolute input is normalised as text: "." and ".." are resolved (".." at the root stays at the
  // root), repeated separators collapse, backslashes become '/', and a trailing separator is kept.
  // Empty input stays empty.
  const text_case cases[] = {
    {"/a/./b/../c", "/a/c"}, {"\\a\\b\\", "/a/b/"}, {"/..", "/"}, {"/a//b", "/a/b"}, {"C:\\a\\..\\b", "C:/b"}, {"", ""},
  };
  for ( const text_case &c : cases )
  {
    char buf[PATH_MAX];
    EXPECT_STREQ(full_path(buf, sizeof(buf), c.input), c.expected) << c.input;
  }
  char buf[PATH_MAX];
  // A relative path is joined to the working directory, which is dir_ after the current_path call
  // above.
  EXPECT_EQ(std::string(full_path(buf, sizeof(buf), "rel/x")), cwd + "/rel/x");
  EXPECT_EQ(std::string(full_path(buf, sizeof(buf), ".")), cwd);
  EXPECT_EQ(std::string(full_path(buf, sizeof(buf), "sub/../y")), cwd + "/y");

  // When the absolute form does not fit, the path is copied unchanged; when neither fits, it fails.
  char small[4];
  // The absolute form of "x" does not fit in 4 bytes, so "x" itself is copied. "longer" needs 7
  // bytes, so neither form fits.
  EXPECT_STREQ(full_path(small, sizeof(small), "x"), "x");
  EXPECT_EQ(full_path(small, sizeof(small), "longer"), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST_F(FileOpsTest, CurrentDirectory)
{
  fs::current_path(dir_);
  const std::string cwd = fs::current_path().string();
  char buf[PATH_MAX];
  EXPECT_EQ(std::string(current_directory(buf, sizeof(buf))), cwd);
  // cwd.size() + 2 bytes are enough; the death test below shows that cwd.size() + 1 is not.
  std::vector<char> exact(cwd.size() + 2);
  EXPECT_EQ(std::string(current_directory(exact.data(), ptrdiff_t(exact.size()))), cwd);
}

using FileOpsDeathTest = FileOpsTest;

TEST_F(FileOpsDeathTest, CurrentDirectoryThatDoesNotFitIsFatal)
{
  fs::current_path(dir_);
  const size_t len = fs::current_path().string().size();
  std::vector<char> buf(len + 1); // the text must fit in size - 1 bytes
  // EXPECT_EXIT runs the call in a child process, which must exit with code 1 and print the getcwd
  // message with ERANGE's text.
  EXPECT_EXIT(current_directory(buf.data(), ptrdiff_t(buf.size())), testing::ExitedWithCode(1),
              "getcwd: Numerical result out of range");
}

TEST(PathTextDeathTest, NegativeSizesAreInternalErrors)
{
  char buf[8];
  // A negative size is rejected with internal error 1225 by each of the three builders, before any
  // write to buf.
  EXPECT_EXIT(join_path(buf, -1, "a", nullptr), testing::ExitedWithCode(1), "internal error 1225");
  EXPECT_EXIT(set_path_extension(buf, -1, "a", "b"), testing::ExitedWithCode(1), "internal error 1225");
  EXPECT_EXIT(full_path(buf, -1, "a"), testing::ExitedWithCode(1), "internal error 1225");
}

// ---------------------------------------------------------------------------------------------------------
// File system

TEST_F(FileOpsTest, ExistenceTests)
{
  const std::string file = write_file("f.txt", "x");
  fs::create_directory(path("d"));
  fs::create_symlink(file, path("link"));
  fs::create_symlink(path("d"), path("dirlink"));
  fs::create_symlink(path("missing"), path("dangling"));
  struct exist_case
  {
    std::string path;
    bool exists;
    bool directory;
  };
  // file_exists is true only for files, following links; is_directory is true for directories and
  // links to them. A dangling link, a missing name and an over-long path are false for both. The
  // backslash form shows that '\\' is accepted as a separator.
  const exist_case cases[] = {
    {file, true, false},
    {path("d"), false, true},
    {path("d") + "/", false, true},
    {path("link"), true, false},
    {path("dirlink"), false, true},
    {path("dangling"), false, false},
    {path("missing"), false, false},
    {dir_.string() + "\\f.txt", true, false},
    {path("f\xC3("), false, false},
    {std::string(PATH_MAX + 10, 'a'), false, false},
  };
  for ( const exist_case &c : cases )
  {
    EXPECT_EQ(file_exists(c.path.c_str()), c.exists) << c.path;
    EXPECT_EQ(is_directory(c.path.c_str()), c.directory) << c.path;
  }
}

TEST_F(FileOpsTest, MakeDirectoryReportsErrors)
{
  struct mkdir_case
  {
    std::string path;
    int rc;
    int err;
  };
  // The order matters: the second "new" fails with EEXIST because the first case made it. The
  // backslash path then makes "inner" inside that same "new", which is checked after the loop.
  const mkdir_case cases[] = {
    {path("new"), 0, 0},
    {path("new"), -1, EEXIST},
    {path("no/such/parent"), -1, ENOENT},
    {path("bad\xFF"), 0, 0}, // a name is bytes: not UTF-8 is no reason to refuse it
    {dir_.string() + "\\new\\inner", 0, 0},
    {std::string(PATH_MAX + 1, 'd'), -1, ENAMETOOLONG},
  };
  for ( const mkdir_case &c : cases )
  {
    // Both codes are reset so that a failure's errno and qerrno come from this call alone.
    qerrno_set(0);
    errno = 0;
    EXPECT_EQ(make_directory(c.path.c_str(), 0755), c.rc) << c.path;
    if ( c.rc != 0 )
    {
      EXPECT_EQ(errno, c.err) << c.path;
      EXPECT_EQ(qerrno_get(), 1) << c.path;
    }
  }
  EXPECT_TRUE(fs::is_directory(path("new/inner")));
}

// A directory is made under exactly the bytes it is given, UTF-8 or not: the server may hold any of them.
TEST_F(FileOpsTest, EveryByteSequenceNamesItsOwnDirectory)
{
  // Valid UTF-8 names are mixed with byte sequences that are not UTF-8; each must become a
  // directory of its own.
  const char *const names[] = {
    "plain",    "caf\xC3\xA9",          "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "a\x80",
    "\xC0\xAF", "\xE0\x80\xAF",         "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82",
    "x\xC3",    "\xF8\x88\x80\x80\x80", "caf\xE9",
  };
  for ( const char *name : names )
  {
    EXPECT_EQ(make_directory(path(name).c_str(), 0755), 0) << name;
    EXPECT_TRUE(is_directory(path(name).c_str())) << name;
    EXPECT_TRUE(fs::is_directory(dir_ / name)) << name;
  }
  std::set<std::string> listed;
  for ( const auto &entry : fs::directory_iterator(dir_) )
    listed.insert(entry.path().filename().string());
  // The listing must hold exactly these names: none was changed on the way to the disk or merged
  // with another.
  EXPECT_EQ(listed, std::set<std::string>(std::begin(names), std::end(names)));
}

TEST_F(FileOpsTest, DeleteFileReportsErrors)
{
  const std::string file = write_file("f", "x");
  fs::create_directory(path("d"));
  struct delete_case
  {
    std::string path;
    int rc;
    int err;
  };
  // Deleting the same file a second time fails with ENOENT. A directory is refused with EISDIR.
  const delete_case cases[] = {
    {file, 0, 0},
    {file, -1, ENOENT},
    {path("d"), -1, EISDIR},
    {path("\xC3"), -1, ENOENT},
  };
  for ( const delete_case &c : cases )
  {
    qerrno_set(0);
    errno = 0;
    EXPECT_EQ(delete_file(c.path.c_str()), c.rc) << c.path;
    if ( c.rc != 0 )
    {
      EXPECT_EQ(errno, c.err) << c.path;
      EXPECT_EQ(qerrno_get(), 1) << c.path;
    }
  }
  EXPECT_TRUE(fs::is_directory(path("d"))) << "a directory is never removed by delete_file";
}

TEST_F(FileOpsTest, RenameReplacesTargetAtomically)
{
  const std::string from = write_file("from", "new content");
  const std::string to = write_file("to", "old content");
  // The rename succeeds even though "to" already exists, and the old content is replaced.
  EXPECT_EQ(rename_file(from.c_str(), to.c_str()), 0);
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(read_file(to), "new content");
}

TEST_F(FileOpsTest, FailedRenameLeavesBothFiles)
{
  const std::string from = write_file("from", "source");
  fs::create_directory(path("target"));
  write_file("target/inside", "kept");
  struct rename_case
  {
    std::string from;
    std::string to;
    int err;
  };
  // Each rename fails before anything moves: the target is a non-empty directory, the source is
  // missing, or the target's parent is missing.
  const rename_case cases[] = {
    {from, path("target"), EISDIR},
    {path("missing"), path("other"), ENOENT},
    {from, path("no/dir/x"), ENOENT},
    {path("bad\xC3"), path("x"), ENOENT},
  };
  for ( const rename_case &c : cases )
  {
    qerrno_set(0);
    errno = 0;
    EXPECT_EQ(rename_file(c.from.c_str(), c.to.c_str()), -1) << c.to;
    EXPECT_EQ(errno, c.err) << c.to;
    EXPECT_EQ(qerrno_get(), 1) << c.to;
  }
  EXPECT_EQ(read_file(from), "source");
  EXPECT_EQ(read_file(path("target/inside")), "kept");
}

TEST_F(FileOpsTest, StatGivesSizeModeAndPackedTimes)
{
  const std::string file = write_file("f", "hello world");
  // Access time is set to 1700000000 s plus 123456789 ns, and modification time to 1600000000 s
  // plus 987654000 ns.
  const struct timespec times[2] = {{1700000000, 123456789}, {1600000000, 987654000}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  file_info_t info;
  qerrno_set(0);
  ASSERT_EQ(file_stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.size, 11);
  // 0x8000 and 0x4000 are the file-type bits of a regular file and a directory.
  EXPECT_EQ(info.mode & 0xF000, 0x8000u);
  // Seconds go in the upper 32 bits and microseconds in the lower ones, with nanoseconds
  // truncated: 123456789 ns becomes 123456.
  EXPECT_EQ(info.access_time, (uint64_t(1700000000) << 32) | 123456);
  EXPECT_EQ(info.modification_time, (uint64_t(1600000000) << 32) | 987654);
  EXPECT_EQ(info.reserved, 0u);
  EXPECT_EQ(info.link_count, 1);
  EXPECT_EQ(info.user_id, int32_t(geteuid()));
  // Only a lower bound is checked for the creation time: its seconds are at least the earlier of
  // the two timestamps set above.
  EXPECT_GE(info.creation_time >> 32, uint64_t(1600000000));
  // A null info pointer still answers whether stat succeeds.
  EXPECT_EQ(file_stat(file.c_str(), nullptr), 0);

  fs::create_directory(path("d"));
  ASSERT_EQ(file_stat(path("d").c_str(), &info), 0);
  EXPECT_EQ(info.mode & 0xF000, 0x4000u);
  // The lower half holds microseconds, so it always stays below one million.
  EXPECT_LT(info.modification_time & 0xFFFFFFFF, 1000000u);
}

TEST_F(FileOpsTest, StatFailuresLeaveErrorCodeAlone)
{
  struct stat_case
  {
    std::string path;
    int err;
  };
  const stat_case cases[] = {{path("missing"), ENOENT}, {path("\xC3\x28"), ENOENT}, {path("f/x"), ENOENT}};
  for ( const stat_case &c : cases )
  {
    // qerrno is set to 77 before each call. It must still be 77 afterwards, so file_stat reports
    // failure through errno only, unlike the other calls here.
    qerrno_set(77);
    file_info_t info;
    EXPECT_EQ(file_stat(c.path.c_str(), &info), -1) << c.path;
    EXPECT_EQ(errno, c.err) << c.path;
    EXPECT_EQ(qerrno_get(), 77) << c.path;
  }
}

// A name is the bytes the server and the disk hold: one that is not UTF-8 is created, found, listed, renamed and
// removed under exactly those bytes.
TEST_F(FileOpsTest, NamesThatAreNotUtf8KeepTheirBytes)
{
  const std::string latin = path("caf\xE9.txt");
  FILE *fp = file_open_write(latin.c_str());
  ASSERT_NE(fp, nullptr);
  EXPECT_GE(std::fputs("latin", fp), 0);
  EXPECT_EQ(file_close(fp), 0);
  EXPECT_TRUE(fs::exists(fs::path(latin)));
  EXPECT_TRUE(fs::is_regular_file(fs::path(latin)));
  file_info_t info;
  ASSERT_EQ(file_stat(latin.c_str(), &info), 0);
  EXPECT_EQ(info.size, 5);

  dir_scan_t scan;
  // A wildcard scan returns the entry's name as the exact bytes on disk.
  ASSERT_EQ(dir_scan_first((dir_.string() + "/caf*").c_str(), &scan, 0), 0);
  EXPECT_STREQ(scan.name, "caf\xE9.txt");
  dir_scan_close(&scan);

  const std::string renamed = path("\xFF\xFE.txt");
  ASSERT_EQ(rename_file(latin.c_str(), renamed.c_str()), 0);
  EXPECT_TRUE(fs::exists(fs::path(renamed)));
  EXPECT_FALSE(fs::exists(fs::path(latin)));
  ASSERT_EQ(delete_file(renamed.c_str()), 0);
  EXPECT_FALSE(fs::exists(fs::path(renamed)));
}

// ---------------------------------------------------------------------------------------------------------
// Directory scans

std::set<std::string> scan_names(const std::string &pattern, uint32_t filter)
{
  // Collects every name a scan yields, or none if dir_scan_first fails. It also checks that
  // another next after the end still fails and that dir_scan_close clears the handle.
  std::set<std::string> names;
  dir_scan_t scan;
  if ( dir_scan_first(pattern.c_str(), &scan, filter) != 0 )
    return names;
  // dir_scan_first has already filled in the first entry, so the loop stores a name before asking
  // for the next one.
  do
  {
    names.insert(scan.name);
  } while ( dir_scan_next(&scan) == 0 );
  EXPECT_EQ(dir_scan_next(&scan), -1) << "the end stays the end";
  dir_scan_close(&scan);
  EXPECT_EQ(scan.handle, nullptr);
  return names;
}

TEST_F(FileOpsTest, ScanMatchesWildcardsAndFiltersDirectories)
{
  write_file("a.txt", "1");
  write_file("b.txt", "22");
  write_file("c.log", "333");
  fs::create_directory(path("sub"));
  fs::create_directory(path("s.txt"));
  struct scan_case
  {
    std::string pattern;
    uint32_t filter;
    std::set<std::string> names;
  };
  const std::string d = dir_.string();
  // Filter 0 leaves out every directory, including "." and "..", while DIR_ATTR_SUBDIR lets them
  // in. '?' matches one character, and '\\' works as a separator. Matching is case-sensitive
  // ("C.LOG"), and a pattern that ends in a separator or lies in a missing directory matches
  // nothing.
  const scan_case cases[] = {
    {d + "/*.txt", 0, {"a.txt", "b.txt"}},
    {d + "/*.txt", DIR_ATTR_SUBDIR, {"a.txt", "b.txt", "s.txt"}},
    {d + "/*", 0, {"a.txt", "b.txt", "c.log"}},
    {d + "/*", DIR_ATTR_SUBDIR, {".", "..", "a.txt", "b.txt", "c.log", "sub", "s.txt"}},
    {d + "\\?.txt", 0, {"a.txt", "b.txt"}},
    {d + "/s*", 0, {}},
    {d + "/s*", DIR_ATTR_SUBDIR, {"sub", "s.txt"}},
    {d + "/c.log", 0, {"c.log"}},
    {d + "/C.LOG", 0, {}},
    {d + "/", DIR_ATTR_SUBDIR, {}},
    {d + "/missing/*", DIR_ATTR_SUBDIR, {}},
  };
  for ( const scan_case &c : cases )
    EXPECT_EQ(scan_names(c.pattern, c.filter), c.names) << c.pattern << " filter " << c.filter;
}

TEST_F(FileOpsTest, ScanReportsEntryDetails)
{
  write_file("data.bin", std::string(1234, 'x'));
  fs::create_directory(path("folder"));
  // The local time is 2021-03-04 05:06:09 (tm_mon counts from 0). tm_isdst -1 lets mktime decide
  // whether daylight time applies.
  struct tm local = {};
  local.tm_year = 2021 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 4;
  local.tm_hour = 5;
  local.tm_min = 6;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  const struct timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path("data.bin").c_str(), times, 0), 0);
  // Mode 0444 removes every write permission, so the entry's only attribute is DIR_ATTR_READONLY.
  chmod(path("data.bin").c_str(), 0444);

  dir_scan_t scan;
  ASSERT_EQ(dir_scan_first(path("data.bin").c_str(), &scan, 0), 0);
  EXPECT_STREQ(scan.name, "data.bin");
  EXPECT_EQ(scan.size, 1234);
  EXPECT_EQ(scan.attributes, DIR_ATTR_READONLY);
  // DOS date is (year - 1980) * 512 + month * 32 + day, and time is hour * 2048 + minute * 32 +
  // seconds / 2. So 9 seconds is stored as 4.
  EXPECT_EQ(scan.dos_date, (2021 - 1980) * 512 + 3 * 32 + 4);
  EXPECT_EQ(scan.dos_time, 5 * 2048 + 6 * 32 + 9 / 2);

  ASSERT_EQ(dir_scan_first(path("folder").c_str(), &scan, DIR_ATTR_SUBDIR), 0) << "a new scan closes the old";
  EXPECT_STREQ(scan.name, "folder");
  EXPECT_EQ(scan.attributes & DIR_ATTR_SUBDIR, DIR_ATTR_SUBDIR);
}

TEST_F(FileOpsTest, ScanFailuresAreReported)
{
  fs::create_directory(path("only_dirs"));
  fs::create_directory(path("only_dirs/x"));
  struct fail_case
  {
    std::string pattern;
    int err;
  };
  // An empty match with filter 0 fails with ENOENT even though the directory holds a subdirectory.
  // An over-long pattern fails with ENAMETOOLONG.
  const fail_case cases[] = {
    {path("only_dirs/*"), ENOENT}, // only directories match, filter 0
    {path("missing/*"), ENOENT},
    {path("\xC3(/*"), ENOENT},
    {path("only_dirs/x/*") + std::string(PATH_MAX, 'z'), ENAMETOOLONG},
  };
  for ( const fail_case &c : cases )
  {
    dir_scan_t scan;
    qerrno_set(0);
    EXPECT_EQ(dir_scan_first(c.pattern.c_str(), &scan, 0), -1) << c.pattern;
    EXPECT_EQ(errno, c.err) << c.pattern;
    EXPECT_EQ(qerrno_get(), 1) << c.pattern;
    // A failed first call leaves the handle null, so no later close is needed.
    EXPECT_EQ(scan.handle, nullptr) << c.pattern;
  }
}

TEST_F(FileOpsTest, ScanListsNamesThatAreNotUtf8)
{
  write_file("good", "");
  write_file("bad\xFF", "");
  EXPECT_EQ(scan_names(path("*"), 0), std::set<std::string>({"bad\xFF", "good"}));
}

// ---------------------------------------------------------------------------------------------------------
// Streams

TEST_F(FileOpsTest, OpenFunctionsHonourTheirModes)
{
  write_file("existing", "abc");
  struct open_case
  {
    const char *what;
    FILE *(*open)(const char *);
    const char *name;
    bool opens;
    const char *after_write; // content after writing "XY" (null: do not write)
  };
  // Update overwrites the first two bytes of "abc", write truncates the file, and append adds to
  // its end. after_write gives the bytes expected once "XY" is written.
  const open_case cases[] = {
    {"read", file_open_read, "existing", true, nullptr},
    {"read missing", file_open_read, "missing", false, nullptr},
    {"text", file_open_text, "existing", true, nullptr},
    {"update", file_open_update, "existing", true, "XYc"},
    {"update missing", file_open_update, "missing", false, nullptr},
    {"write", file_open_write, "existing", true, "XY"},
    {"write new", file_open_write, "created", true, "XY"},
    {"append", file_open_append, "existing", true, "abcXY"},
    {"read bad name", file_open_read, "bad\xC3", false, nullptr},
  };
  for ( const open_case &c : cases )
  {
    // The file is rewritten on each pass, because the write and update cases change it.
    write_file("existing", "abc");
    qerrno_set(0);
    FILE *fp = c.open(path(c.name).c_str());
    ASSERT_EQ(fp != nullptr, c.opens) << c.what;
    if ( fp == nullptr )
    {
      EXPECT_EQ(qerrno_get(), 1) << c.what;
      continue;
    }
    EXPECT_NE(fcntl(fileno(fp), F_GETFD) & FD_CLOEXEC, 0) << c.what << ": launched programs must not inherit it";
    if ( c.after_write != nullptr )
    {
      EXPECT_EQ(file_write(fp, "XY", 2), 2) << c.what;
    }
    EXPECT_EQ(file_close(fp), 0) << c.what;
    if ( c.after_write != nullptr )
    {
      EXPECT_EQ(read_file(path(c.name)), c.after_write) << c.what;
    }
  }
}

TEST_F(FileOpsTest, AFolderIsNotOpenedButDevicesAndPipesAre)
{
  fs::create_directory(path("folder"));
  // All three openers refuse a directory with EISDIR and set qerrno to 1.
  for ( FILE *(*open)(const char *) : {file_open_read, file_open_text, file_open_update} )
  {
    qerrno_set(0);
    errno = 0;
    EXPECT_EQ(open(path("folder").c_str()), nullptr);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(qerrno_get(), 1);
  }
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  // Opened for reading and writing, a pipe needs no other end to open.
  const struct
  {
    std::string name;
    const char *mode;
  } cases[] = {{"/dev/null", "r"}, {"/dev/null", "w"}, {"/dev/stderr", "a"}, {path("pipe"), "r+"}};
  for ( const auto &c : cases )
  {
    FILE *fp = file_open_mode(c.name.c_str(), c.mode);
    ASSERT_NE(fp, nullptr) << c.name << " " << c.mode;
    EXPECT_EQ(file_close(fp), 0) << c.name;
  }
}

// The open of every reader of a named file: a regular file opens as usual, anything else is refused at once.
TEST_F(FileOpsTest, OpenRegularRefusesWhatIsNoRegularFile)
{
  write_file("plain", "abc");
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  // The link leads to a device whose reads never end, so following it must be refused like the
  // pipe.
  std::filesystem::create_symlink("/dev/zero", path("endless"));
  std::filesystem::create_directory(path("folder"));
  // A bound local socket leaves an entry of socket type in the directory, which is one more kind
  // of non-regular file.
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socket_path = path("socket");
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
  const struct
  {
    const char *name;
    int error;
  } refused[] = {{"pipe", ENXIO}, {"endless", ENXIO}, {"socket", ENXIO}, {"folder", EISDIR}, {"missing", ENOENT}};
  for ( const auto &c : refused )
  {
    // Each case runs under run_with_watchdog with a 5000 ms limit, because opening a pipe that has
    // no writer could otherwise wait.
    run_with_watchdog(c.name, std::chrono::milliseconds(5000), [&] {
      qerrno_set(0);
      errno = 0;
      EXPECT_EQ(file_open_regular(path(c.name).c_str()), nullptr) << c.name;
      EXPECT_EQ(errno, c.error) << c.name;
      EXPECT_EQ(qerrno_get(), 1) << c.name;
    });
  }
  close(listener);
  FILE *fp = file_open_regular(path("plain").c_str());
  ASSERT_NE(fp, nullptr);
  EXPECT_NE(fcntl(fileno(fp), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(fcntl(fileno(fp), F_GETFL) & O_NONBLOCK, 0) << "reads block as usual";
  char buf[4] = {};
  EXPECT_EQ(file_read(fp, buf, 3), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(file_close(fp), 0);
}

// The log file's open never waits: a pipe that nobody reads is refused at once, as is a folder; a pipe being
// read and a device are written as files are; a regular file is appended to, a missing one made.
TEST_F(FileOpsTest, OpeningForAppendingNeverWaitsForAReader)
{
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(path("read pipe").c_str(), 0600), 0);
  // The reader opens non-blocking so that it does not wait for a writer. Its presence lets the
  // append open of "read pipe" succeed.
  const int reader = open(path("read pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::filesystem::create_symlink("/dev/null", path("sink"));
  std::filesystem::create_directory(path("folder"));
  write_file("plain", "abc");
  // "pipe" has no reader, so a non-blocking open for writing fails with ENXIO. After the open,
  // writes still block, as the O_NONBLOCK check shows.
  const struct
  {
    const char *name;
    int error;         // 0: opened, "XY" written
    const char *after; // a regular file's bytes afterwards
  } cases[] = {
    {"pipe", ENXIO, nullptr}, {"folder", EISDIR, nullptr}, {"read pipe", 0, nullptr},
    {"sink", 0, nullptr},     {"plain", 0, "abcXY"},       {"missing", 0, "XY"},
  };
  for ( const auto &c : cases )
  {
    run_with_watchdog(c.name, std::chrono::milliseconds(5000), [&] {
      qerrno_set(0);
      errno = 0;
      FILE *fp = file_open_append_at_once(path(c.name).c_str());
      if ( c.error != 0 )
      {
        EXPECT_EQ(fp, nullptr) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
        EXPECT_EQ(qerrno_get(), 1) << c.name;
        return;
      }
      ASSERT_NE(fp, nullptr) << c.name;
      EXPECT_NE(fcntl(fileno(fp), F_GETFD) & FD_CLOEXEC, 0) << c.name;
      EXPECT_EQ(fcntl(fileno(fp), F_GETFL) & O_NONBLOCK, 0) << c.name << ": writes block as usual";
      EXPECT_EQ(file_write(fp, "XY", 2), 2) << c.name;
      EXPECT_EQ(file_close(fp), 0) << c.name;
    });
    // Regular files are checked after the watchdog run, once the stream is closed and its bytes
    // are on disk.
    if ( c.after != nullptr )
    {
      EXPECT_EQ(read_file(path(c.name)), c.after);
    }
  }
  char got[3] = {};
  // The two bytes written through the stream must be waiting in the pipe for the reader.
  EXPECT_EQ(read(reader, got, 2), 2);
  EXPECT_STREQ(got, "XY") << "the pipe's reader gets what was written";
  close(reader);
}

TEST_F(FileOpsTest, OpenWithCallerMode)
{
  write_file("existing", "abc");
  // The system reads only the first letters of a mode: the longest mode allowed is no exception.
  for ( const char *mode : {"r+", "rb+", "r+bbbbbbbbbbbbbbbb"} )
  {
    FILE *fp = file_open_mode(path("existing").c_str(), mode);
    ASSERT_NE(fp, nullptr) << mode;
    EXPECT_NE(fcntl(fileno(fp), F_GETFD) & FD_CLOEXEC, 0) << mode;
    EXPECT_EQ(file_write(fp, "X", 1), 1) << mode << ": open for update";
    EXPECT_EQ(file_close(fp), 0) << mode;
  }
  // Each of the three opens wrote one 'X' at offset 0, so only the first byte changed.
  EXPECT_EQ(read_file(path("existing")), "Xbc");

  // "wx" refuses an existing file with EEXIST. The longer mode after it is refused with EINVAL.
  EXPECT_EQ(file_open_mode(path("existing").c_str(), "wx"), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(file_open_mode(path("x").c_str(), "wbbbbbbbbbbbbbbbbbbb"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(qerrno_get(), 1);
}

TEST_F(FileOpsTest, ExclusiveCreationNeverOpensAnExistingName)
{
  const std::string name = path("fresh");
  FILE *fp = file_create_exclusive(name.c_str());
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(file_write(fp, "1", 1), 1);
  EXPECT_EQ(file_close(fp), 0);

  // The link's target does not exist. Exclusive creation must refuse the link itself rather than
  // create the target through it.
  fs::create_symlink(path("target"), path("link"));
  const std::string taken[] = {name, path("link")};
  for ( const std::string &p : taken )
  {
    qerrno_set(0);
    EXPECT_EQ(file_create_exclusive(p.c_str()), nullptr) << p;
    EXPECT_EQ(errno, EEXIST) << p;
    EXPECT_EQ(qerrno_get(), 1) << p;
  }
  EXPECT_EQ(read_file(name), "1");
  EXPECT_FALSE(fs::exists(path("target"))) << "a link is never followed";
}

TEST_F(FileOpsTest, ReadWriteAndTheirErrorCodes)
{
  FILE *fp = file_open_write(path("f").c_str());
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(file_write(fp, "abcd", 4), 4);
  EXPECT_EQ(file_write(fp, "", 0), 0);
  char buf[16];
  qerrno_set(0);
  // A read from a write-only stream yields 0 and sets qerrno to 1.
  EXPECT_EQ(file_read(fp, buf, 4), 0) << "a write-only stream cannot be read";
  EXPECT_EQ(qerrno_get(), 1);
  EXPECT_EQ(file_close(fp), 0);

  fp = file_open_read(path("f").c_str());
  ASSERT_NE(fp, nullptr);
  qerrno_set(0);
  // A zero-length read leaves the code at 0. A read that gets fewer bytes than asked (4 of 10)
  // sets it to 3.
  EXPECT_EQ(file_read(fp, buf, 0), 0);
  EXPECT_EQ(qerrno_get(), 0);
  EXPECT_EQ(file_read(fp, buf, 10), 4);
  EXPECT_EQ(qerrno_get(), 3);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  qerrno_set(0);
  EXPECT_EQ(file_write(fp, "x", 1), 0) << "a read-only stream cannot be written";
  EXPECT_EQ(qerrno_get(), 1);
  EXPECT_EQ(file_close(fp), 0);
}

TEST_F(FileOpsTest, PartialWriteSetsCode2)
{
  // A file-size limit makes the system store only part of a large unbuffered write.
  struct rlimit saved = {};
  // The saved limit and signal handler are restored later. SIGXFSZ is ignored because going past
  // RLIMIT_FSIZE would otherwise end the process.
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto saved_handler = signal(SIGXFSZ, SIG_IGN);
  FILE *fp = file_open_write(path("limited").c_str());
  ASSERT_NE(fp, nullptr);
  // Unbuffered, the 5000 bytes go to the system in one write, and the 1000-byte limit lets only
  // 1000 of them through.
  setvbuf(fp, nullptr, _IONBF, 0);
  struct rlimit limit = saved;
  limit.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string data(5000, 'x');
  qerrno_set(0);
  const ptrdiff_t written = file_write(fp, data.data(), ptrdiff_t(data.size()));
  const int code = qerrno_get();
  // The limit and handler are restored before any expectation, so a failing check cannot leave
  // them in force for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);
  EXPECT_EQ(file_close(fp), 0);
  EXPECT_EQ(written, 1000);
  EXPECT_EQ(code, 2);
}

TEST_F(FileOpsTest, SeekTellSizeAndCommit)
{
  FILE *fp = file_open_write(path("f").c_str());
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(file_write(fp, "0123456789", 10), 10);
  EXPECT_EQ(file_size(fp), 10) << "buffered bytes count";
  EXPECT_EQ(file_commit(fp), 0);
  EXPECT_EQ(read_file(path("f")), "0123456789") << "committed data is in the file";
  EXPECT_EQ(file_close(fp), 0);

  fp = file_open_read(path("f").c_str());
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(file_seek(fp, 4, SEEK_SET), 0);
  EXPECT_EQ(file_size(fp), 10);
  EXPECT_EQ(file_tell(fp), 4) << "file_size keeps the position";
  // From the end, -2 gives 8. Then +1 from the current position gives 9, and the byte read there
  // is '9'.
  EXPECT_EQ(file_seek(fp, -2, SEEK_END), 0);
  EXPECT_EQ(file_tell(fp), 8);
  EXPECT_EQ(file_seek(fp, 1, SEEK_CUR), 0);
  char c = 0;
  EXPECT_EQ(file_read(fp, &c, 1), 1);
  EXPECT_EQ(c, '9');
  qerrno_set(0);
  // A negative absolute position fails and sets qerrno to 1.
  EXPECT_NE(file_seek(fp, -100, SEEK_SET), 0);
  EXPECT_EQ(qerrno_get(), 1);
  EXPECT_EQ(file_close(fp), 0);
}

// A pipe or a device cannot be written to a disk: once its buffer is flushed, its commit has succeeded.
TEST_F(FileOpsTest, CommitOfAPipeOrADeviceSucceedsAfterTheFlush)
{
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  for ( const std::string &name : {path("pipe"), std::string("/dev/null")} )
  {
    // "r+" opens the pipe without a waiting writer, so the same stream can read back the bytes the
    // commit flushed.
    FILE *fp = file_open_mode(name.c_str(), "r+");
    ASSERT_NE(fp, nullptr) << name;
    ASSERT_EQ(file_write(fp, "abc", 3), 3) << name;
    qerrno_set(0);
    EXPECT_EQ(file_commit(fp), 0) << name;
    EXPECT_EQ(qerrno_get(), 0) << name;
    if ( name != "/dev/null" )
    {
      char buf[4] = {};
      EXPECT_EQ(read(fileno(fp), buf, 3), 3) << "the flushed bytes are in the pipe";
      EXPECT_STREQ(buf, "abc");
    }
    EXPECT_EQ(file_close(fp), 0) << name;
  }

  // A flush that fails is still a failed commit.
  FILE *full = file_open_write("/dev/full");
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(file_write(full, "abc", 3), 3) << "the bytes wait in the buffer";
  qerrno_set(0);
  errno = 0;
  EXPECT_NE(file_commit(full), 0);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(qerrno_get(), 1);
  (void)file_close(full);
}

// A write to a pipe whose reader has gone fails with EPIPE like any other failed write: the signal the system
// raises for it neither ends the process nor stays pending, and the thread's signal mask is as it was.
TEST(FileStreams, WriteToAPipeWithoutReaderFails)
{
  struct pipe_case
  {
    const char *what;
    bool buffered; // the bytes first wait in the stream's buffer
    int code;      // qerrno afterwards (putc and puts answer as the C library does)
    bool (*failed)(FILE *fp);
  };
  // Buffered cases fail when the buffer is flushed by the commit, seek or close. putc and puts
  // leave qerrno at 0.
  const pipe_case cases[] = {
    {"write", false, 1, [](FILE *fp) { return file_write(fp, "abc", 3) == 0; }},
    {"putc", false, 0, [](FILE *fp) { return file_putc('a', fp) == EOF; }},
    {"puts", false, 0, [](FILE *fp) { return file_puts("abc", fp) == EOF; }},
    {"commit", true, 1, [](FILE *fp) { return file_commit(fp) != 0; }},
    {"seek", true, 1, [](FILE *fp) { return file_seek(fp, 0, SEEK_SET) != 0; }},
    {"close", true, 1, [](FILE *fp) { return file_close(fp) != 0; }},
  };
  // The system's default action for the signal ends the process.
  const auto saved_handler = signal(SIGPIPE, SIG_DFL);
  for ( const pipe_case &c : cases )
  {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Closing the read end before any write makes every write to fds[1] fail with EPIPE.
    close(fds[0]);
    FILE *fp = fdopen(fds[1], "w");
    ASSERT_NE(fp, nullptr);
    if ( c.buffered )
      ASSERT_EQ(file_write(fp, "abc", 3), 3) << c.what;
    else
      setvbuf(fp, nullptr, _IONBF, 0);
    qerrno_set(0);
    errno = 0;
    EXPECT_TRUE(c.failed(fp)) << c.what;
    EXPECT_EQ(errno, EPIPE) << c.what;
    EXPECT_EQ(qerrno_get(), c.code) << c.what;
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // SIGPIPE must be neither pending nor left blocked once the call returns.
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << c.what;
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGPIPE)) << c.what;
    // The "close" case has already closed its stream.
    if ( std::string_view(c.what) != "close" )
      (void)file_close(fp);
  }
  signal(SIGPIPE, saved_handler);
}

TEST(FileStreams, NullStreamIsBadDescriptor)
{
  char buf[4];
  qstring line;
  struct null_case
  {
    const char *what;
    int64_t result;
  };
  // Each call runs as the array is built. Every result must be -1 for a null stream.
  const null_case cases[] = {
    {"close", file_close(nullptr)},         {"read", file_read(nullptr, buf, 4)},
    {"write", file_write(nullptr, buf, 4)}, {"seek", file_seek(nullptr, 0, SEEK_SET)},
    {"tell", file_tell(nullptr)},           {"putc", file_putc('a', nullptr)},
    {"puts", file_puts("a", nullptr)},      {"read_line", file_read_line(&line, nullptr)},
  };
  for ( const null_case &c : cases )
    EXPECT_EQ(c.result, -1) << c.what;
  qerrno_set(0);
  errno = 0;
  // A null stream's commit fails with errno EBADF and sets qerrno to 1.
  EXPECT_NE(file_commit(nullptr), 0);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(qerrno_get(), 1);
}

TEST(FileStreamsDeathTest, ProgrammingErrorsAreInternalErrors)
{
  char buf[4];
  // A null stream given to file_size, and a negative count given to file_read, end the child with
  // internal errors 552 and 1225.
  EXPECT_EXIT(file_size(nullptr), testing::ExitedWithCode(1), "internal error 552");
  EXPECT_EXIT((void)file_read(stdin, buf, -1), testing::ExitedWithCode(1), "internal error 1225");
}

TEST_F(FileOpsTest, PutcAndPuts)
{
  FILE *fp = file_open_write(path("f").c_str());
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(file_putc('A', fp), 'A');
  EXPECT_GE(file_puts("bc\n", fp), 0);
  EXPECT_EQ(file_close(fp), 0);
  EXPECT_EQ(read_file(path("f")), "Abc\n");
}

// ---------------------------------------------------------------------------------------------------------
// Line readers

struct lines_case
{
  const char *what;
  std::string content;
  std::vector<std::string> lines;
};

TEST_F(FileOpsTest, StreamLines)
{
  // A CR before LF is kept and a NUL stays inside its line, so each line's length is the returned
  // value, not strlen. An empty file yields no lines.
  const lines_case cases[] = {
    {"CR kept before LF", "a\r\nb", {"a\r", "b"}},
    {"empty lines", "\n\nx\n", {"", "", "x"}},
    {"empty file", "", {}},
    {"last line without LF", "abc", {"abc"}},
    {"long line", std::string(5000, 'q') + "\nz", {std::string(5000, 'q'), "z"}},
    {"NUL inside", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for ( const lines_case &c : cases )
  {
    write_file("lines", c.content);
    FILE *fp = file_open_text(path("lines").c_str());
    ASSERT_NE(fp, nullptr);
    // The line starts as "stale" to show that reaching the end empties it.
    qstring line("stale");
    std::vector<std::string> got;
    ptrdiff_t len;
    // Each call returns the length of one line without its LF, and -1 once the file is exhausted.
    while ( (len = file_read_line(&line, fp)) >= 0 )
    {
      EXPECT_EQ(size_t(len), line.size()) << c.what;
      got.emplace_back(line.view());
    }
    EXPECT_EQ(len, -1) << c.what;
    EXPECT_TRUE(line.empty()) << c.what;
    EXPECT_EQ(got, c.lines) << c.what;
    file_close(fp);
  }
}

TEST_F(FileOpsTest, StreamLineReadErrorIsNotTheEndOfTheFile)
{
  // A directory opens as a stream but every read of it fails.
  FILE *fp = std::fopen(dir_.c_str(), "r");
  ASSERT_NE(fp, nullptr);
  qstring line("stale");
  EXPECT_EQ(file_read_line(&line, fp), -1);
  EXPECT_EQ(qerrno_get(), 1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(line.empty());
  std::fclose(fp);
}

TEST(ByteBufferLines, SplitAtLfAndCrLf)
{
  // A CR directly before LF is removed with it. A lone CR inside a line, or at the very end of the
  // buffer, stays part of the line.
  const lines_case cases[] = {
    {"CR LF and lone CR", "a\r\nb\rc\n", {"a", "b\rc"}},
    {"empty buffer", "", {}},
    {"one empty line", "\n", {""}},
    {"CR at the end stays", "x\r", {"x\r"}},
    {"empty CR LF lines", "\r\n\r\n", {"", ""}},
    {"no terminator", "last", {"last"}},
  };
  for ( const lines_case &c : cases )
  {
    byte_buffer_t buf;
    for ( char ch : c.content )
      buf.push_back(uint8_t(ch));
    size_t pos = 0;
    qstring line;
    std::vector<std::string> got;
    // pos moves past each line's terminator and ends at the buffer's size. After that, the call
    // returns false.
    while ( byte_buffer_next_line(buf, &line, &pos) )
      got.emplace_back(line.view());
    EXPECT_EQ(got, c.lines) << c.what;
    EXPECT_EQ(pos, c.content.size()) << c.what;
    EXPECT_FALSE(byte_buffer_next_line(buf, &line, &pos)) << c.what;
  }
  byte_buffer_t buf;
  buf.push_back('a');
  // A position past the end of the buffer yields no line.
  size_t past = 5;
  qstring line;
  EXPECT_FALSE(byte_buffer_next_line(buf, &line, &past));
}

} // namespace
