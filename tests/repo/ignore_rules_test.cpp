// Ignore rules: global and per-directory rule files, negation and last-rule-wins, the component boundary
// of the root, rule-file syntax, reading each file once, and exported rules.
#include "repo/ignore_rules.h"

#include "core/directories.h"
#include "core/error_state.h"
#include "core/file_ops.h"
#include "repo/locked_fs.h"
#include "repo/plain_fs.h"
#include "tests/repo/work_dir_helpers.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// The global rule file sits beside the running executable; the in-memory file system lets each test
// put one there without touching the disk.
std::string global_rule_path()
{
  char exe[PATH_MAX];
  char dir[PATH_MAX];
  // On failure the answer is an empty string, not a path.
  if ( executable_path(exe, sizeof(exe)) == nullptr || !path_directory(dir, sizeof(dir), exe) )
    return "";
  return std::string(dir) + "/akignore";
}

void put(locked_fs_t *fs, const std::string &path, const std::string &text)
{
  byte_buffer_t bytes;
  bytes.insert(0, reinterpret_cast<const uint8_t *>(text.data()),
               reinterpret_cast<const uint8_t *>(text.data()) + text.size());
  // ASSERT_EQ in a void helper ends only the helper; the calling test goes on with the failure
  // recorded.
  ASSERT_EQ(fs->write_whole_file(path.c_str(), bytes), 0) << path;
}

struct rule_file_t
{
  std::string path; // "<global>" for the file beside the executable
  std::string text;
};

struct ignore_case_t
{
  const char *name;
  std::vector<rule_file_t> files;
  const char *root;
  // A path ending in "/" is judged as a folder: in the rows below "/w/build/" is ignored by
  // "build/" while "/w/build" is not.
  std::vector<std::pair<const char *, bool>> paths; // path, ignored
};

// Example from LastMatchingRuleWins: a.c is matched by "*.c", "!*.c" and "*.c", the last of which
// ignores it; keep.c is last matched by "!keep.c"; a.h matches nothing. In DeeperFileComesLater,
// /w/a/b/y.log is last matched by a's "*.log", since b's "!x.log" does not match it.
const ignore_case_t ignore_cases[] = {
  {"NegationInTheRootOverridesTheGlobalRule",
   {{"<global>", "*.obj\n"}, {"/w/.akignore", "!keep.obj\n"}},
   "/w",
   {{"/w/x/keep.obj", false}, {"/w/x/a.obj", true}, {"/w/a.obj", true}, {"/w/keep.obj", false}}},
  {"LastMatchingRuleWins",
   {{"/w/.akignore", "*.c\n!*.c\n*.c\n!keep.c\n"}},
   "/w",
   {{"/w/a.c", true}, {"/w/keep.c", false}, {"/w/a.h", false}}},
  {"DeeperFileComesLater",
   {{"/w/.akignore", "!*.log\n"}, {"/w/a/.akignore", "*.log\n"}, {"/w/a/b/.akignore", "!x.log\n"}},
   "/w",
   {{"/w/y.log", false}, {"/w/a/y.log", true}, {"/w/a/b/y.log", true}, {"/w/a/b/x.log", false}}},
  {"DirectoryRuleLeavesOutTheDirectoryAndItsFiles",
   {{"/w/.akignore", "build/\n"}},
   "/w",
   {{"/w/build/", true},
    {"/w/build/x.c", true},
    {"/w/src/build/y", true},
    {"/w/build", false},
    {"/w/src/build.c", false}}},
  {"StarRuleIgnoresItsOwnDirectoryTestedWithSlash",
   {{"/w/d/.akignore", "*\n"}},
   "/w",
   {{"/w/d/", true}, {"/w/d/x", true}, {"/w/d/e/f", true}, {"/w/d", false}, {"/w/e/x", false}}},
  {"RulesMatchTheRestBehindTheirDirectory",
   {{"/w/a/.akignore", "/x\nsub/y\n"}},
   "/w",
   {{"/w/a/x", true}, {"/w/x", false}, {"/w/a/b/x", false}, {"/w/a/sub/y", true}, {"/w/sub/y", false}}},
  {"RootFileStopsAtTheComponentBoundary",
   {{"/w/.akignore", "*\n"}, {"/w2/.akignore", "!*\n"}},
   "/w",
   {{"/w/x", true}, {"/w2/x", false}, {"/w", false}, {"/", false}, {"w/x", false}, {"/wx", false}}},
  {"DirectoryFileStopsAtTheComponentBoundary",
   {{"/w/a/.akignore", "*.c\n"}},
   "/w",
   {{"/w/a/x.c", true}, {"/w/ab/x.c", false}, {"/w/a.c", false}}},
  {"GlobalRulesDoNotReachOutsideTheRoot",
   {{"<global>", "*\n"}},
   "/w",
   {{"/w/x", true}, {"/w2/x", false}, {"/v/x", false}}},
  {"RootWithTrailingSlash",
   {{"/w/.akignore", "*.o\n"}},
   "/w/",
   {{"/w/a.o", true}, {"/w/a.c", false}, {"/w2/a.o", false}}},
  {"FileSystemRootCoversEveryAbsolutePath",
   {{"/.akignore", "*.o\n"}, {"/w/.akignore", "!k.o\n"}},
   "/",
   {{"/a.o", true}, {"/w/a.o", true}, {"/w/k.o", false}, {"a.o", false}}},
  {"CommentsEmptyLinesAndCrlf",
   {{"/w/.akignore", "# *.c\r\n\r\n\n*.tmp\r\n#\n"}},
   "/w",
   {{"/w/a.tmp", true}, {"/w/a.c", false}, {"/w/# *.c", false}, {"/w/a.tmp\r", false}}},
  {"LinesAreNotTrimmed",
   {{"/w/.akignore", " *.c\n*.h \n"}},
   "/w",
   {{"/w/a.c", false}, {"/w/ a.c", true}, {"/w/a.h", false}, {"/w/a.h ", true}}},
  {"LastLineWithoutTerminator", {{"/w/.akignore", "*.a\n*.b"}}, "/w", {{"/w/x.a", true}, {"/w/x.b", true}}},
  {"NoRuleFilesIgnoreNothing", {}, "/w", {{"/w/x", false}, {"/w/a/b/", false}}},
};

// Failure messages name the row.
void PrintTo(const ignore_case_t &c, std::ostream *os)
{
  *os << c.name;
}

class IgnoreRules : public testing::TestWithParam<ignore_case_t>
{
};

TEST_P(IgnoreRules, JudgesEachPath)
{
  const ignore_case_t &c = GetParam();
  locked_fs_t fs;
  // A fresh in-memory file system per row keeps one row's rule files from reaching the next.
  for ( const rule_file_t &file : c.files )
    put(&fs, file.path == "<global>" ? global_rule_path() : file.path, file.text);
  // The rule set is built after every file is in place, since it reads each rule file only once.
  ignore_rules_t rules(&fs, c.root);
  for ( const auto &[path, ignored] : c.paths )
    EXPECT_EQ(rules.is_ignored(path), ignored) << path;
}

INSTANTIATE_TEST_SUITE_P(RuleFiles, IgnoreRules, testing::ValuesIn(ignore_cases),
                         [](const testing::TestParamInfo<ignore_case_t> &info) {
                           return std::string(info.param.name);
                         });

TEST(IgnoreRuleNodes, ListsTheFilesWithRulesOutermostFirst)
{
  locked_fs_t fs;
  put(&fs, global_rule_path(), "g\n");
  put(&fs, "/w/.akignore", "r\n");
  put(&fs, "/w/a/b/.akignore", "b\n");
  ignore_rules_t rules(&fs, "/w");
  std::vector<const ignore_dir_node_t *> nodes;
  // Outermost first: the global rules, then /w, then /w/a/b; /w/a has no rule file and so no node.
  ASSERT_TRUE(rules.collect_nodes("/w/a/b/c/file", &nodes));
  std::vector<std::string> first_rules;
  std::vector<size_t> prefixes;
  for ( const ignore_dir_node_t *node : nodes )
  {
    first_rules.emplace_back(node->rules[0].c_str());
    prefixes.push_back(node->prefix_length);
  }
  EXPECT_EQ(first_rules, (std::vector<std::string> {"g", "r", "b"}));
  // Prefix lengths: the global node takes the root's, 2 for "/w", and "/w/a/b" gives 6.
  EXPECT_EQ(prefixes, (std::vector<size_t> {2, 2, 6}));

  // A path outside the root answers false and leaves the vector empty; the root itself also
  // answers false.
  EXPECT_FALSE(rules.collect_nodes("/w2/file", &nodes));
  EXPECT_TRUE(nodes.empty());
  EXPECT_FALSE(rules.collect_nodes("/w", &nodes));
}

TEST(IgnoreRuleNodes, EachRuleFileIsReadOnce)
{
  locked_fs_t fs;
  put(&fs, "/w/a/.akignore", "*.c\n");
  ignore_rules_t rules(&fs, "/w");
  EXPECT_TRUE(rules.is_ignored("/w/a/x.c"));
  // These first judgements read a's file and find none in b, and that outcome is kept too: b stays
  // unignored below after its file appears.
  EXPECT_FALSE(rules.is_ignored("/w/b/x.c"));
  // Changes after the first read are not seen by the same rule set; a new one sees them.
  put(&fs, "/w/a/.akignore", "!*.c\n");
  put(&fs, "/w/b/.akignore", "*.c\n");
  EXPECT_TRUE(rules.is_ignored("/w/a/y.c"));
  EXPECT_FALSE(rules.is_ignored("/w/b/y.c"));
  // A new rule set reads both files anew and sees the changed rules.
  ignore_rules_t fresh(&fs, "/w");
  EXPECT_FALSE(fresh.is_ignored("/w/a/y.c"));
  EXPECT_TRUE(fresh.is_ignored("/w/b/y.c"));
}

TEST(IgnoreRuleNodes, MissingRuleFilesLeaveTheErrorTextAlone)
{
  locked_fs_t fs;
  // A detail set before the judging must survive the failed lookups of rule files under /w/a/b.
  error_arg_text(0, "earlier detail");
  ignore_rules_t rules(&fs, "/w");
  EXPECT_FALSE(rules.is_ignored("/w/a/b/c"));
  ASSERT_NE(get_error_arg_text(0), nullptr);
  EXPECT_STREQ(get_error_arg_text(0), "earlier detail");

  // Likewise an empty detail stays empty.
  error_arg_text(0, nullptr);
  EXPECT_FALSE(rules.is_ignored("/w/d/e"));
  EXPECT_EQ(get_error_arg_text(0), nullptr);
}

// A rule file that is a pipe or an endless device is refused at once and counts as missing; the others still apply.
TEST(IgnoreRuleFiles, ARuleFileThatIsNoRegularFileCountsAsMissing)
{
  const scratch_dir_t dir;
  // The root's rule applies in both sub-folders, so x.o is ignored there even though their own
  // rule files are refused.
  dir.write(".akignore", "*.o\n");
  std::filesystem::create_directories(dir.at("pipe"));
  // Opening a FIFO for reading with no writer blocks, and /dev/zero never ends; the watchdog
  // bounds the run to 5 seconds should a rule file be read that way.
  ASSERT_EQ(mkfifo(dir.at("pipe/.akignore").c_str(), 0600), 0);
  std::filesystem::create_directories(dir.at("endless"));
  std::filesystem::create_symlink("/dev/zero", dir.at("endless/.akignore"));
  process_fs_t fs;
  // Filled inside the watched lambda and checked outside it.
  bool judged[4] = {};
  run_with_watchdog("rule files", std::chrono::milliseconds(5000), [&] {
    ignore_rules_t rules(&fs, dir.path().c_str());
    judged[0] = rules.is_ignored(dir.at("pipe/x.o").c_str());
    judged[1] = rules.is_ignored(dir.at("pipe/x.c").c_str());
    judged[2] = rules.is_ignored(dir.at("endless/x.o").c_str());
    judged[3] = rules.is_ignored(dir.at("endless/x.c").c_str());
  });
  EXPECT_TRUE(judged[0]);
  EXPECT_FALSE(judged[1]);
  EXPECT_TRUE(judged[2]);
  EXPECT_FALSE(judged[3]);
}

TEST(IgnoreRuleExport, RulesBecomeRelativeToTheRoot)
{
  locked_fs_t fs;
  put(&fs, global_rule_path(), "*.obj\n!g/\n");
  put(&fs, "/w/.akignore", "!keep.obj\n/top\ndir/\n");
  put(&fs, "/w/a/.akignore", "/x\ny/\n!a/b\n");
  put(&fs, "/w/a/b/.akignore", "z/w\n");
  put(&fs, "/w/c/.akignore", "*\n");
  put(&fs, "/w/unread/.akignore", "never\n");
  // Only rule files that were read get exported: judging /w/c/q and /w/a/b/q reads the global file
  // and those of /w, /w/a, /w/a/b and /w/c, never /w/unread.
  ignore_rules_t rules(&fs, "/w");
  rules.is_ignored("/w/c/q");
  rules.is_ignored("/w/a/b/q");
  qvector<qstring> out;
  rules.export_rules(&out);
  std::vector<std::string> texts;
  for ( const qstring &t : out )
    texts.emplace_back(t.c_str());
  const std::vector<std::string> expected = {
    "*.obj",        "!g/",                // global rules as written
    "!**/keep.obj", "/top",    "**/dir/", // the root's
    "a//x",         "a/**/y/", "!a/a/b",  // a's
    "a/b/z/w",                            // a/b's
    "c/**/*",                             // c's
  };
  EXPECT_EQ(texts, expected);
}

TEST(GlobalIgnoreFile, TheLocalFilesViewAndTheFileCommandsAgree)
{
  // The view's file system is confined to the work root, the file commands' is not; both must apply the
  // installation's global rules (tests/repo/helpers/ignore_views.cpp).
  const std::filesystem::path global = bare_install_dir() / "akignore";
  // Written beside the bare installation, where both views look for the global rules.
  std::ofstream(global) << "*.obj\n";
  scratch_dir_t dir;
  dir.write("w/a.c", "");
  dir.write("w/b.obj", "");
  int exit_code = -1;
  const std::string output = run_bare_install_program("ignore_views " + dir.at("w"), &exit_code);
  // Removed before the checks, which do not return early, so no later test finds it.
  std::filesystem::remove(global);
  EXPECT_EQ(exit_code, 0);
  // A single line: a.c is added, and b.obj yields neither an added line nor a message, whichever
  // of the two views leaves it out.
  EXPECT_EQ(output, "added " + dir.at("w/a.c") + "\n");
}

TEST(IgnoreRuleExport, JoinRulePath)
{
  // A leading "/" of the rule is kept after the joining slash, as in "a//x"; with an empty folder
  // the rule comes back unchanged.
  const std::pair<std::pair<const char *, const char *>, const char *> cases[] = {
    {{"", "x"}, "x"}, {{"a", "x"}, "a/x"}, {{"a/", "x"}, "a/x"}, {{"a", "/x"}, "a//x"}, {{"", "/x"}, "/x"},
  };
  for ( const auto &[args, expected] : cases )
    EXPECT_EQ(join_rule_path(args.first, args.second), expected) << args.first << " + " << args.second;
}

} // namespace
