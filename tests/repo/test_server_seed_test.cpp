// The seed format of the test server: entries it understands, and the line it stops at.
#include "tests/server/seed_file.h"

#include "tests/support/test_paths.h"

#include "repo/packets_sites.h"
#include "repo/packets_users.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The root folder the repository gives for a site.
std::string site_root(server_repository_t &repository, const std::string &site)
{
  // The site is fetched the way the user alice would ask for it, with a GET_SITE request through
  // the repository's handler.
  server_session_t session;
  session.user = "alice";
  name_flag_packet_t request(GET_SITE);
  request.name = site.c_str();
  const auto reply = repository.handle(session, request);
  // A reply of any other type gives "", which never equals a real root, so a missing site fails
  // the comparison.
  if ( reply->type != GET_SITE_RESULT )
    return "";
  // The static_cast is valid only because the reply type was checked above.
  return static_cast<const site_packet_t &>(*reply).site.root_dir.c_str();
}

// A fresh folder of this test process.
fs::path scratch_folder(const std::string &name)
{
  const char *tmp = std::getenv("TMPDIR");
  const fs::path folder = fs::path(tmp != nullptr ? tmp : "/tmp") / name;
  // Whatever an earlier run left under this name is removed, so each test starts with the folder
  // empty.
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(test_server_seed_test, entries_fill_the_repository)
{
  server_repository_t repository;
  std::string error;
  // Quoting makes one word of "two words" and "alice pc". Escaped quotes stay inside a
  // description. "//d/b=" commits an empty file.
  ASSERT_TRUE(load_seed_text(repository,
                             "# a comment line\n"
                             "\n"
                             "user alice \"two words\" admin\n"
                             "user bob pw\n"
                             "group devs alice bob\n"
                             "site ws alice /work \"alice pc\"\n"
                             "commit alice ws \"first \\\"one\\\"\" //d/a=1 //d/b=\n"
                             "commit alice ws second //d/a=2\n"
                             "worklist bob ws docs\n"
                             "site bws bob /bwork pc\n"
                             "sync bws //d/a //d/b\n"
                             "worklist bob bws \"bob's\"\n"
                             "edit bob bws 2 //d/a\n"
                             "commit alice ws lines //d/t=\"one\\ntwo\\tend\\\\n\" //d/bin=\"\\x00\\xfF\\x7e\"\n"
                             "permission * //d/... 3\n"
                             "permission devs //d/a -1\n"
                             "filter ws \"# a comment\" \"!//d/build/...\"\n",
                             &error))
    << error;
  // //d/a was committed twice, so ws holds it at revision 2. //d/b was committed once, so it is at
  // 1. A path never committed gives 0.
  EXPECT_EQ(repository.site_revision("ws", "//d/a"), 2);
  EXPECT_EQ(repository.site_revision("ws", "//d/b"), 1);
  EXPECT_EQ(repository.site_revision("ws", "//d/c"), 0);
  // sync: the last revisions; edit: opened in the numbered worklist.
  EXPECT_EQ(repository.held_files("bws"), (std::map<std::string, int32_t> {{"//d/a", 2}, {"//d/b", 1}}));
  const auto worklists = repository.worklists_of("bws");
  // The site has two worklists even though only one worklist line names bws. The edit line's
  // worklist 2 is index 1 here, so worklist numbers count from 1 and a worklist already exists
  // before the worklist line.
  ASSERT_EQ(worklists.size(), 2u);
  EXPECT_EQ(worklists[1].description, "bob's");
  EXPECT_EQ(worklists[1].opened, std::vector<std::string> {"//d/a"});
  // \n, \t and \xNN in a quoted word; \\ stays one backslash.
  std::string content;
  ASSERT_TRUE(repository.revision_content("//d/t", 1, &content));
  EXPECT_EQ(content, "one\ntwo\tend\\n");
  ASSERT_TRUE(repository.revision_content("//d/bin", 1, &content));
  // "\x00\xfF\x7e" becomes the bytes 0, 0xff and '~', and hex digits may be in either case. The
  // explicit length 3 is needed because the first byte is zero.
  EXPECT_EQ(content, std::string("\x00\xff~", 3));
  EXPECT_TRUE(repository.has_group("devs"));
  // An absolute root is kept exactly as written.
  EXPECT_EQ(site_root(repository, "ws"), "/work");
}

TEST(test_server_seed_test, the_first_bad_line_is_reported)
{
  const std::string people = "user alice pw\nuser bob pw\nsite ws alice /work pc\n"; // lines 1 to 3
  // The cases show several rules. The word count reads "1 word" but "0 words" or "3 words". A
  // quoted empty word is still a word, but it is not a permission number. A \x at the very end of
  // the text is reported as a bad escape, not as an unterminated quote. A commit alone makes
  // worklist 1 exist, since editing //d/b fails on the file rather than on the worklist.
  const struct
  {
    std::string text;
    const char *error;
  } cases[] = {
    // Words that do not make an entry.
    {"user alice\n", "1: user expects LOGIN PASSWORD [admin] [name=TEXT] [email=TEXT], found 1 word"},
    {"user alice pw\nuser bob pw root\n", "2: unknown user option root"},
    {"site ws alice /work\n", "1: site expects NAME USER ROOT HOST, found 3 words"},
    {"group\n", "1: group expects NAME [MEMBER...], found 0 words"},
    {people + "worklist alice ws a b\n", "4: worklist expects USER SITE DESCRIPTION, found 4 words"},
    {people + "commit alice ws msg\n", "4: commit expects USER SITE DESCRIPTION PATH=CONTENT..., found 3 words"},
    {"permission * //d/...\n", "1: permission expects WHO PATTERN NUMBER, found 2 words"},
    {"filter\n", "1: filter expects SITE LINE..., found 0 words"},
    {people + "commit alice ws msg //d/a\n", "4: a committed file is PATH=CONTENT"},
    {"permission * //d/... three\n", "1: a permission number is decimal"},
    {"permission * //d/... \"\"\n", "1: a permission number is decimal"},
    {"user \"alice pw\n", "1: unterminated quote"},
    {"frobnicate\n",
     "1: unknown entry frobnicate (user, group, site, commit, worklist, sync, edit, permission or filter)"},
    {"user alice \"p\\x4\"\n", "1: \\x needs two hexadecimal digits"},
    {"user alice \"p\\xg0\"\n", "1: \\x needs two hexadecimal digits"},
    {"user alice \"p\\x", "1: \\x needs two hexadecimal digits"},
    {people + "sync ws\n", "4: sync expects SITE PATTERN..., found 1 word"},
    {people + "edit alice ws 1\n", "4: edit expects USER SITE WORKLIST PATH..., found 3 words"},
    // Files and worklists that are not there.
    {people + "sync other //d/...\n", "4: no site other"},
    {people + "sync ws //d/...\n", "4: no file matches //d/..."},
    {people + "sync ws d/...\n", "4: path d/... does not start with //"},
    {people + "commit bob ws msg //d/a=1\nedit alice ws one //d/a\n", "5: a worklist number is decimal"},
    {people + "commit bob ws msg //d/a=1\nedit alice ws 2 //d/a\n", "5: site ws has no worklist 2"},
    {people + "commit bob ws msg //d/a=1\nedit alice ws 1 //d/b\n", "5: site ws does not hold //d/b"},
    {people + "commit bob ws msg //d/a=1\nedit alice ws 1 //d/a //d/a\n", "5: //d/a is already opened on site ws"},
    {people + "edit carol ws 1 //d/a\n", "4: no user carol"},
    // Names of nothing.
    {"user alice pw\ngroup devs alice carol\n", "2: group devs: no user carol"},
    {"site ws carol /work pc\n", "1: no user carol"},
    {people + "commit carol ws msg //d/a=1\n", "4: no user carol"},
    {people + "commit alice other msg //d/a=1\n", "4: no site other"},
    {people + "worklist alice other docs\n", "4: no site other"},
    {people + "worklist carol other docs\n", "4: no user carol"},
    {people + "filter other \"!//d/x\"\n", "4: no site other"},
    {people + "permission carol //d/... 3\n", "4: no user or group carol"},
    // Duplicates, which would silently replace the first.
    {"user alice pw\nuser bob pw\nuser alice other\n", "3: duplicate user alice"},
    {people + "site ws bob /elsewhere pc\n", "4: duplicate site ws"},
    {people + "group devs alice\ngroup devs bob\n", "5: duplicate group devs"},
    // Server paths.
    {people + "commit alice ws msg //d/a=1 d/b=2\n", "4: path d/b does not start with //"},
    {people + "commit alice ws msg /d/a=1\n", "4: path /d/a does not start with //"},
    {"permission * depot/... 3\n", "1: path depot/... does not start with //"},
  };
  // Each case loads into a fresh repository, and the error must be the first failing line's
  // number, a colon and the reason.
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.text);
    server_repository_t repository;
    std::string error;
    EXPECT_FALSE(load_seed_text(repository, c.text, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(test_server_seed_test, a_refused_seed_file_is_named_in_the_reason)
{
  const fs::path folder = scratch_folder("seed-files");
  const fs::path seed = folder / "seed.txt";
  std::ofstream(seed) << "user alice pw\n# the same again\nuser alice pw\n";
  // A missing path gives the system's error text, and a folder is refused by name. A bad line
  // inside a file is reported as path, then line number, then reason.
  const struct
  {
    std::string path;
    std::string error;
  } cases[] = {
    {"/nonexistent/seed.txt", "/nonexistent/seed.txt: cannot read: No such file or directory"},
    {folder.string(), folder.string() + ": a folder, not a seed file"},
    {seed.string(), seed.string() + ":3: duplicate user alice"},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.path);
    server_repository_t repository;
    std::string error;
    EXPECT_FALSE(load_seed_file(repository, c.path, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(test_server_seed_test, relative_site_roots_are_placed_under_the_base_and_made)
{
  const fs::path base = scratch_folder("site-root-base");
  server_repository_t repository;
  std::string error;
  // The base is passed as base/sub/.., and the expected roots have no sub/.. in them, so the base
  // is normalised before it is joined.
  ASSERT_TRUE(load_seed_text(repository,
                             "user alice pw\n"
                             "site ws alice ws pc\n"
                             "site deep alice team/deep/ pc\n"
                             "site fixed alice /srv/fixed pc\n",
                             &error, (base / "sub" / "..").string()))
    << error;
  // A relative root is placed under the base. The trailing slash of team/deep/ is dropped, and an
  // absolute root stays as given.
  EXPECT_EQ(site_root(repository, "ws"), (base / "ws").string());
  EXPECT_EQ(site_root(repository, "deep"), (base / "team" / "deep").string());
  EXPECT_EQ(site_root(repository, "fixed"), "/srv/fixed");
  // Relative roots are created on disk while the seed loads.
  EXPECT_TRUE(fs::is_directory(base / "ws"));
  EXPECT_TRUE(fs::is_directory(base / "team" / "deep"));

  // Without a base, the current folder; a base that cannot hold folders is refused.
  const fs::path was = fs::current_path();
  // The process's current folder is changed only for this load and set back right after it.
  fs::current_path(base);
  server_repository_t here;
  EXPECT_TRUE(load_seed_text(here, "user alice pw\nsite ws alice here pc\n", &error)) << error;
  fs::current_path(was);
  EXPECT_EQ(site_root(here, "ws"), (base / "here").string());

  std::ofstream(base / "plain") << "a file";
  server_repository_t blocked;
  EXPECT_FALSE(load_seed_text(blocked, "user alice pw\nsite ws alice ws pc\n", &error, (base / "plain").string()));
  EXPECT_TRUE(error.starts_with("2: cannot make the site root ws under " + (base / "plain").string() + ": ")) << error;
}

// The files under a folder by their path relative to it, with their contents.
std::map<std::string, std::string> files_under(const fs::path &folder)
{
  std::map<std::string, std::string> files;
  // Only regular files are kept, keyed by their path relative to the folder, for example
  // depot/readme.txt. Empty folders do not appear.
  for ( const fs::directory_entry &entry : fs::recursive_directory_iterator(folder) )
    if ( entry.is_regular_file() )
    {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      files[fs::relative(entry.path(), folder).string()] = content.str();
    }
  return files;
}

TEST(test_server_seed_test, the_demo_seed_puts_what_each_site_holds_on_its_disk)
{
  const fs::path base = scratch_folder("demo-sites");
  server_repository_t repository;
  std::string error;
  ASSERT_TRUE(load_seed_file(repository, test_demo_seed_path, &error, base.string())) << error;
  // A file left from an earlier run is replaced.
  fs::create_directories(base / "alice-ws" / "depot");
  // The stale file is written after the load and before the held files are written. The equality
  // check below passes only if this content is gone, whether it was replaced or removed.
  std::ofstream(base / "alice-ws" / "depot" / "readme.txt") << "left from an earlier run";
  ASSERT_TRUE(repository.write_held_files(&error)) << error;

  for ( const char *site : {"alice-ws", "bob-ws"} )
  {
    SCOPED_TRACE(site);
    EXPECT_EQ(site_root(repository, site), (base / site).string());
    // Every file the site holds is there with the content of its revision, and nothing else is.
    std::map<std::string, std::string> expected;
    for ( const auto &[path, revision] : repository.held_files(site) )
      ASSERT_TRUE(repository.revision_content(path, revision, &expected[path.substr(2)])) << path;
    // Without this, an empty site would match an empty folder and pass without checking anything.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(files_under(base / site), expected);
  }

  // Something in every view: files in folders, several revisions, both users' commits, a database and a binary
  // file, a file alice holds at an older revision, and bob's worklist with a file he opened.
  server_repository_t::last_change_t change;
  ASSERT_TRUE(repository.last_change("//depot/src/main.c", &change));
  EXPECT_EQ(change.user, "bob");
  EXPECT_EQ(change.revision, 3);
  // main.c was last changed at revision 3 by bob, but alice-ws holds revision 2: this is the file
  // held at an older revision.
  EXPECT_EQ(repository.site_revision("alice-ws", "//depot/src/main.c"), 2);
  ASSERT_TRUE(repository.last_change("//depot/db/model.zdb", &change));
  EXPECT_EQ(change.user, "alice");
  EXPECT_EQ(change.revision, 2);
  EXPECT_EQ(repository.site_revision("alice-ws", "//depot/db/model.zdb"), 2);
  ASSERT_TRUE(repository.last_change("//depot/assets/logo.png", &change));
  // The content starts with the PNG signature bytes, so it is checked as binary data.
  EXPECT_TRUE(change.content.starts_with("\x89PNG\r\n")) << change.content;
  const auto worklists = repository.worklists_of("bob-ws");
  ASSERT_EQ(worklists.size(), 2u);
  EXPECT_EQ(worklists[1].opened, std::vector<std::string> {"//depot/docs/guide.txt"});
}

TEST(test_server_seed_test, a_held_file_that_cannot_be_written_is_named)
{
  const fs::path base = scratch_folder("blocked-sites");
  server_repository_t repository;
  std::string error;
  ASSERT_TRUE(load_seed_text(repository, "user alice pw\nsite ws alice ws pc\ncommit alice ws msg //d/a=1\n", &error,
                             base.string()))
    << error;
  // A file where the folder of the held file must go.
  std::ofstream(base / "ws" / "d") << "in the way";
  EXPECT_FALSE(repository.write_held_files(&error));
  // The error begins with the full local path of the file that could not be written.
  EXPECT_TRUE(error.starts_with((base / "ws" / "d" / "a").string() + ": ")) << error;
}

} // namespace
