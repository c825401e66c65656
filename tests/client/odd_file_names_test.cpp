// File names the server can hold, through the file commands against the test server: a name is a sequence of
// bytes from the server to the disk and back, a command on one file acts on that file alone, a name this platform
// cannot hold is refused by name and never mapped to another file, and a failure is never followed by a line that
// reports success.
#include "repo/packets_sites.h"
#include "repo/packets_worklists.h"
#include "tests/client/file_command_fixture.h"
#include "tests/support/file_contents.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

using odd_file_names_test_t = file_command_test_t;

constexpr const char latin1_name[] = "//depot/caf\xE9-latin1.txt";
constexpr const char backslash_name[] = "//depot/odd/quote\"and\\back.txt";
constexpr const char dots_name[] = "//depot/w/x...";

// Every path below the folder, relative to it.
std::vector<std::string> files_below(const std::string &folder)
{
  std::vector<std::string> out;
  if ( !fs::exists(folder) )
    return out;
  for ( const auto &entry : fs::recursive_directory_iterator(folder) )
    if ( entry.is_regular_file() && entry.path().filename() != ".arkive_cache" )
      out.push_back(fs::relative(entry.path(), folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(odd_file_names_test_t, a_name_that_is_not_utf8_reaches_the_disk_with_its_bytes)
{
  server.repository().commit_files("bob", "elsewhere", "latin", {{latin1_name, "latin"}});
  test_selection_view_t tree(akui_kind_arkive_files);
  tree.selection = {file_record(latin1_name, SEL_KNOWN)};
  EXPECT_EQ(activate("get_revision", tree), 1);
  EXPECT_EQ(read_file(local(latin1_name)), "latin");
  EXPECT_EQ(log_lines().back(), "ok sync completed\n");

  // Its next revision replaces it, and a revert of an edit brings the server's bytes back to the same name.
  server.repository().commit_files("bob", "elsewhere", "latin 2", {{latin1_name, "latin 2"}});
  EXPECT_EQ(activate("get_revision", tree), 1);
  EXPECT_EQ(read_file(local(latin1_name)), "latin 2");
  EXPECT_EQ(activate("checkout_for_edit", tree), 1);
  write_local(local(latin1_name), "edited");
  tree.selection = {file_record(latin1_name, SEL_KNOWN | SEL_OPENED_FOR_EDIT, 1)};
  ui.script(ui_code_question, 1);
  EXPECT_EQ(activate("revert", tree), 1);
  EXPECT_EQ(read_file(local(latin1_name)), "latin 2");
  EXPECT_EQ(files_below(site_root), std::vector<std::string> {"depot/caf\xE9-latin1.txt"})
    << "under its own bytes alone";
}

TEST_F(odd_file_names_test_t, a_name_holding_a_backslash_is_refused_by_name_and_nothing_lands_elsewhere)
{
  server.repository().commit_files("bob", "elsewhere", "odd",
                                   {{backslash_name, "quote"}, {"//depot/odd/plain.txt", "plain"}});
  const std::vector<std::string> before = files_below(site_root);
  const std::string refusal = std::string(backslash_name)
                              + ": a name holding '\\' cannot be held in a work directory here\n";

  // Selected alone: every command refuses it before anything is sent.
  test_selection_view_t tree(akui_kind_arkive_files);
  for ( const char *action : {"get_revision", "checkout_for_edit", "checkout_for_delete", "revert"} )
  {
    SCOPED_TRACE(action);
    server.clear_received();
    ui.clear();
    tree.selection = {file_record(backslash_name, SEL_KNOWN | SEL_OPENED_FOR_EDIT, 1)};
    ui.script(ui_code_question, 1);
    EXPECT_EQ(activate(action, tree), 0);
    EXPECT_EQ(log_lines(), std::vector<std::string> {refusal});
    EXPECT_EQ(request_types(), std::vector<uint8_t> {}) << "nothing is sent";
  }

  // With another file: the other one goes on alone.
  server.clear_received();
  ui.clear();
  tree.selection = {file_record(backslash_name, SEL_KNOWN), file_record("//depot/odd/plain.txt", SEL_KNOWN)};
  EXPECT_EQ(activate("get_revision", tree), 1);
  auto syncs = requests_of<path_query_packet_t>(SYNC_FILES);
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(strings_of(syncs[0].patterns), std::vector<std::string> {"//depot/odd/plain.txt"});
  EXPECT_EQ(log_lines().front(), refusal);
  EXPECT_EQ(log_lines().back(), "ok sync completed\n");

  // Its folder synced: the server's write of it is refused by name, the other file arrives, and the last line
  // says that a file failed.
  ui.clear();
  tree.selection = {file_record("//depot/odd/", SEL_FOLDER)};
  EXPECT_EQ(activate("get_revision", tree), 1);
  EXPECT_EQ(read_file(local("//depot/odd/plain.txt")), "plain");
  std::vector<std::string> expected = before;
  expected.push_back("depot/odd/plain.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files_below(site_root), expected) << "nothing written under another path";
  const std::vector<std::string> lines = log_lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string &line) {
                            return line.find("quote\"and\\back.txt: a name holding '\\' cannot be held") != line.npos;
                          }))
    << testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), "sync failed for 1 file(s)\n");
}

TEST_F(odd_file_names_test_t, a_name_ending_in_three_dots_is_never_sent_where_it_names_other_files)
{
  server.repository().commit_files("bob", "elsewhere", "dots",
                                   {{dots_name, "dots"}, {"//depot/w/x1.txt", "x1"}, {"//depot/w/xyz.txt", "xyz"}});
  test_selection_view_t tree(akui_kind_arkive_files);
  ui.clear();
  tree.selection = {file_record("//depot/w/", SEL_FOLDER)};
  EXPECT_EQ(activate("get_revision", tree), 1);
  ASSERT_EQ(read_file(local(dots_name)), "dots") << "a folder's sync writes it under its own name";

  // Alone, at revision 0 or any other: refused by name, and the files that its name would match stay.
  for ( const char *action : {"get_revision", "get_revision_with_options", "checkout_for_edit", "revert"} )
  {
    SCOPED_TRACE(action);
    server.clear_received();
    ui.clear();
    tree.selection = {file_record(dots_name, SEL_KNOWN | SEL_OPENED_FOR_EDIT, 1, 1, 1)};
    ui.script(ui_code_question, 1);
    ui.script_form([](const char *, va_list args) -> int64_t {
      va_arg(args, void *);
      *va_arg(args, uint16_t *) = 0;
      va_arg(args, qstring *);
      *va_arg(args, int64_t *) = 0;
      return 1;
    });
    EXPECT_EQ(activate(action, tree), 0);
    EXPECT_EQ(log_lines(), std::vector<std::string> {std::string(dots_name)
                                                     + ": a name ending in \"...\" would name other files as "
                                                       "well\n"});
    EXPECT_EQ(request_types(), std::vector<uint8_t> {}) << "nothing is sent";
  }
  EXPECT_EQ(read_file(local("//depot/w/x1.txt")), "x1");
  EXPECT_EQ(read_file(local("//depot/w/xyz.txt")), "xyz");
  EXPECT_EQ(read_file(local(dots_name)), "dots");
}

} // namespace
