// Creating directories with their parents.
#include "repo/local_directories.h"

#include "core/error_state.h"

#include "tests/repo/work_dir_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>

namespace {

TEST(MakeDirectories, CreatesEveryMissingLevel)
{
  scratch_dir_t dir;
  // a, a/b and a/b/c are all missing and all get made.
  EXPECT_TRUE(make_directories(dir.at("a/b/c").c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(dir.at("a/b/c")));
}

TEST(MakeDirectories, AnExistingDirectoryIsSuccess)
{
  scratch_dir_t dir;
  EXPECT_TRUE(make_directories(dir.path().c_str()));
  EXPECT_TRUE(make_directories((dir.path() + "/").c_str()));
}

TEST(MakeDirectories, BackslashesSeparateToo)
{
  scratch_dir_t dir;
  EXPECT_TRUE(make_directories((dir.path() + "\\x\\y").c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(dir.at("x/y")));
}

TEST(MakeDirectories, AFileInTheWayFails)
{
  scratch_dir_t dir;
  dir.write("f", "file");
  EXPECT_FALSE(make_directories(dir.at("f/sub").c_str()));
  // Fails both for a path under a file and for the file's own name, leaving the file's content as
  // it was.
  EXPECT_FALSE(make_directories(dir.at("f").c_str()));
  EXPECT_EQ(dir.read("f"), "file");
}

TEST(MakeDirectories, KeepsTheCreationsErrorThroughTheRecheck)
{
  // A dangling link: the creation finds the name taken, the re-check that follows finds nothing behind it.
  scratch_dir_t dir;
  // The link points at a name that does not exist, so creating it fails with EEXIST and following
  // it afterwards finds nothing; errno must still hold the creation's EEXIST.
  std::filesystem::create_symlink(dir.at("nowhere"), dir.at("link"));
  errno = 0;
  EXPECT_FALSE(make_directories(dir.at("link").c_str()));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(dir.exists("nowhere"));
}

TEST(MakeDirectories, AnOverlongPathFailsWithoutCreatingAnything)
{
  scratch_dir_t dir;
  std::string path = dir.at("long");
  // Grows the path until it is at least 10 characters past PATH_MAX; the length is refused before
  // any level is made, so "long" never appears.
  while ( path.size() < PATH_MAX + 10 )
    path += "/segment";
  errno = 0;
  EXPECT_FALSE(make_directories(path.c_str()));
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_FALSE(dir.exists("long"));
}

TEST(MkdirParents, RestoresThePathItWasGiven)
{
  scratch_dir_t dir;
  std::string path = dir.at("p/q/r");
  std::string buffer = path;
  // The call works on a writable buffer; afterwards the buffer must read as the original path
  // again, and a second call on the now existing path also answers 0.
  EXPECT_EQ(mkdir_parents(buffer.data()), 0);
  EXPECT_EQ(buffer, path);
  EXPECT_EQ(mkdir_parents(buffer.data()), 0); // exists now
}

} // namespace
