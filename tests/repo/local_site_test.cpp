// Local site path conversions: absolute local paths, server paths of local paths and back.
#include "repo/local_site.h"

#include "repo/locked_fs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of a conversion table: the text handed to the site and the exact string the conversion
// must return.
struct convert_case_t
{
  const char *input;
  const char *expected;
};

// A site over an in-memory file system whose current directory the test chooses.
class LocalSite : public testing::Test
{
protected:
  // Changes the shared file system's current directory before the site is built, because relative
  // inputs such as "f.txt" are resolved against it during conversion.
  local_site_t site_with(const char *root, const char *cwd)
  {
    fs_.chdir(cwd);
    return local_site_t("s", root, &fs_);
  }

  locked_fs_t fs_;
};

TEST_F(LocalSite, AbsoluteLocalPathResolvesRelativePathsAgainstTheCurrentDirectory)
{
  // Root and current directory are the same here, so "x/../y/./z" becomes C:/w/y/z, "." and "a/.."
  // end in a separator, and ".." stops at the drive root C:/ however many times it climbs.
  const local_site_t site = site_with("C:/w", "C:/w");
  const convert_case_t cases[] = {
    {"x/../y/./z", "C:/w/y/z"},
    {"x\\y", "C:/w/x/y"},
    {"a//b", "C:/w/a/b"},
    {"..", "C:/"},
    {"../../..", "C:/"},
    {"a/..", "C:/w/"},
    {".", "C:/w/"},
    {"C:/w/../x", "C:/w/../x"}, // absolute paths stay as written
    {"C:\\w\\x", "C:/w/x"},
    {"/abs/./p", "/abs/./p"},
    {"", ""},
  };
  // The input is streamed on failure so that a broken row names itself.
  for ( const convert_case_t &c : cases )
    EXPECT_EQ(site.absolute_local_path(c.input), c.expected) << c.input;
  EXPECT_EQ(site.absolute_local_path(nullptr), "");
}

TEST_F(LocalSite, AbsoluteLocalPathUnderAnEmptyCurrentDirectoryStartsAtSlash)
{
  // This fs_ was never given a current directory, so relative paths start at "/" and "a/../b"
  // becomes "/b".
  const local_site_t site("s", "/w", &fs_);
  EXPECT_EQ(site.absolute_local_path("a/../b"), "/b");
}

TEST_F(LocalSite, ServerPathOfPathsInsideTheRoot)
{
  // The current directory is one level below the root, so "f.txt" maps to //sub/f.txt and
  // "../g.txt" climbs back to //g.txt; the root is matched without regard to case, as "c:/WORK/a"
  // shows.
  const local_site_t site = site_with("C:/work", "C:/work/sub");
  const convert_case_t cases[] = {
    {"C:/work/a/b", "//a/b"},    {"c:/WORK/a", "//a"},     {"C:/work", "//"},       {"C:/work/", "//"},
    {"C:\\work\\a\\b", "//a/b"}, {"f.txt", "//sub/f.txt"}, {"../g.txt", "//g.txt"},
  };
  for ( const convert_case_t &c : cases )
    EXPECT_EQ(site.server_path_of(c.input), c.expected) << c.input;
}

TEST_F(LocalSite, ServerPathOfPathsOutsideTheRootStaysLocal)
{
  const local_site_t site = site_with("C:/work", "C:/work");
  // "C:/workshop/x" shares the root's leading text but not a whole path component, so it stays
  // local; "../other/x" leaves the root and comes back as an absolute local path, not a server
  // path.
  const convert_case_t cases[] = {
    {"C:/workshop/x", "C:/workshop/x"},
    {"D:/x", "D:/x"},
    {"//a", "//a"},
    {"@12", "@12"},
    {"", ""},
    {"../other/x", "C:/other/x"},
    // An absolute path keeps its "..": its part below the root may climb out, so it is not a server path.
    {"C:/work/../etc/passwd", "C:/work/../etc/passwd"},
    {"C:/work/a/../../x", "C:/work/a/../../x"},
    {"C:\\work\\..\\x", "C:/work/../x"},
  };
  for ( const convert_case_t &c : cases )
    EXPECT_EQ(site.server_path_of(c.input), c.expected) << c.input;
  EXPECT_EQ(site.server_path_of(nullptr), "");
}

TEST_F(LocalSite, ServerPathOfUnderADriveRootOrSlashRoot)
{
  // A root that is itself a drive root or "/" still maps the paths below it, and the root itself
  // maps to "//".
  EXPECT_EQ(site_with("C:/", "C:/").server_path_of("C:/a"), "//a");
  EXPECT_EQ(site_with("/", "/").server_path_of("/a/b"), "//a/b");
  EXPECT_EQ(site_with("/", "/").server_path_of("/"), "//");
}

TEST_F(LocalSite, ServerPathOfUnderARootWrittenWithAFinalSlash)
{
  // A root typed as "/home/u/work/" names the same folder as "/home/u/work".
  const local_site_t site = site_with("/home/u/work/", "/home/u/work");
  const convert_case_t cases[] = {
    {"/home/u/work/a/b", "//a/b"}, {"/HOME/u/work/a", "//a"},
    {"/home/u/work", "//"},        {"/home/u/work/", "//"},
    {"f.txt", "//f.txt"},          {"/home/u/workshop/x", "/home/u/workshop/x"},
    {"/home/u", "/home/u"},        {"/home/u/work/../x", "/home/u/work/../x"},
  };
  for ( const convert_case_t &c : cases )
    EXPECT_EQ(site.server_path_of(c.input), c.expected) << c.input;
  // The same holds for a drive-letter root written with a final slash.
  EXPECT_EQ(site_with("C:/w/", "C:/w").server_path_of("C:/w/a"), "//a");
}

TEST_F(LocalSite, LocalPathOfJoinsTheServerPathToTheRoot)
{
  // local_path_of does not use the current directory, so these sites are built with an empty one;
  // a final slash on the root is not doubled when the server path is joined on.
  EXPECT_EQ(site_with("C:/w", "").local_path_of("//a/b"), "C:/w/a/b");
  EXPECT_EQ(site_with("C:/w/", "").local_path_of("//a/b"), "C:/w/a/b");
  EXPECT_EQ(site_with("/home/u/w", "").local_path_of("//"), "/home/u/w/");
}

TEST_F(LocalSite, ServerAndLocalPathsRoundTrip)
{
  const local_site_t site = site_with("/home/u/work", "/");
  // Spaces in the names must survive: each server path goes to local form and back and has to come
  // out unchanged.
  for ( const char *server_path : {"//a", "//a/b/c.txt", "//d i r/f i l e"} )
    EXPECT_EQ(site.server_path_of(site.local_path_of(server_path).c_str()), server_path);
}

} // namespace
