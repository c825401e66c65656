// Conflict resolution against the test server over TLS: when each method applies, its question, the merges
// by a script and by the disassembler's stand-in, and that no outcome leaves a file "resolving".
#include "client/app/akui_main_window.h"
#include "client/app/arkive_with_events.h"
#include "client/views/conflict_resolution.h"
#include "core/event_source.h"
#include "repo/disassembler_commands.h"
#include "repo/packets_users.h"
#include "tests/client/client_session.h"
#include "tests/client/file_command_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/ui/app/event_pump.h"
#include "ui/log_widget.h"
#include "ui/logger.h"

#include <QAction>
#include <QMenu>

#include <cstdarg>
#include <filesystem>
#include <sstream>

namespace {

// Hands a message to the client's logger as the log request does, past the test's recording callback.
void to_logger(const char *format, ...)
{
  va_list va;
  va_start(va, format);
  (void)logger_print_va(format, va);
  va_end(va);
}

// The tests use index plus one as the resolve method number, so this order must match the methods:
// the fourth is the interactive merge, and the last two neither merge nor need a program.
const char *const method_actions[] = {"resolve_auto",        "resolve_prefer_local", "resolve_prefer_remote",
                                      "resolve_interactive", "resolve_use_local",    "resolve_use_remote"};

// Records the code of each finished resolve (the facade's event 10).
class merge_results_t : public event_handler_t
{
public:
  // Reads the int argument only for the merge-finished event, so other events' arguments are never
  // consumed with the wrong type; returning nullptr leaves the event to any other handlers.
  void *handle(uint64_t code, va_list args) override
  {
    if ( code == arkive_event_merge_finished )
      codes.push_back(va_arg(args, int));
    return nullptr;
  }
  // Codes are appended in the order the resolves finish; the external-merge test expects a failed
  // start (1) before a successful exit (0).
  std::vector<int> codes;
};

class conflict_resolution_test_t : public file_command_test_t
{
protected:
  // Both tool scripts write their arguments and the files' contents to the record file; one exits
  // 0 and the other 3. With "%l %r %b", the tool receives the local, remote and base paths in that
  // order, one slot per merging method.
  void SetUp() override
  {
    file_command_test_t::SetUp();
    record = scratch + "/record";
    merge_tool = write_tool_script(scratch, "merge", record, 0);
    failing_tool = write_tool_script(scratch, "failing-merge", record, 3);
    assocs.by_extension["txt"] = {merge_tool, "", "", {"%l %r %b", "%l %r %b", "%l %r %b", "%l %r %b"}};
  }
  void TearDown() override
  {
    // Checked before the list is cleared, so an entry left behind fails this test instead of
    // leaking into the next one.
    EXPECT_TRUE(merges_in_progress().empty()) << "no outcome leaves a file resolving";
    merges_in_progress().clear();
    file_command_test_t::TearDown();
  }

  // Brings the site's files into the work directory, opens the file for edit with a local change and commits
  // a newer revision from elsewhere: the file needs a resolve.
  void make_conflict(const char *path, const char *remote_content)
  {
    // Each step is asserted because a failed sync or edit would leave nothing to conflict, and the
    // later checks would fail for an unrelated reason.
    ASSERT_EQ(app().facade.sync_files({}, -1, 5), 0);
    qvector<qstring> paths;
    paths.push_back(path);
    ASSERT_EQ(app().facade.edit_files(paths, 1), 0);
    write_local(local(path), "local change");
    // A commit from another user and site makes the server's revision newer than the one opened
    // for edit, which is what marks the file as needing a resolve.
    server.repository().commit_files("bob", "elsewhere", "remote change", {{path, remote_content}});
    // Clearing the server's requests and the UI record here means later checks see only what the
    // resolve itself sent or asked.
    server.clear_received();
    ui.clear();
  }

  std::vector<std::string> resolved_paths() const
  {
    std::vector<std::string> paths;
    // Only RESOLVE_FILE requests count, in the order the server received them, so an empty result
    // means no resolve reached the server.
    for ( const name_packet_t &packet : requests_of<name_packet_t>(RESOLVE_FILE) )
      paths.push_back(str(packet.name));
    return paths;
  }

  static std::vector<std::string> lines_of(const std::string &text)
  {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for ( std::string line; std::getline(in, line); )
      lines.push_back(line);
    return lines;
  }

  // A file that is known to the depot and flagged as needing a resolve, which is the state the
  // resolve actions look for.
  static selected_file_t conflicted(const char *path) { return file_record(path, SEL_KNOWN | SEL_NEEDS_RESOLVE, 1); }

  test_assoc_finder_t assocs;
  std::string record;
  std::string merge_tool;
  std::string failing_tool;
};

TEST_F(conflict_resolution_test_t, each_method_applies_to_files_that_need_a_resolve)
{
  test_selection_view_t view(akui_kind_arkive_files);
  // Builds one character per action in method_actions order, '+' where update returns 3 and '-'
  // otherwise. For example, "----++" means only the two use-local/use-remote actions are enabled.
  const auto states = [&] {
    std::string out;
    for ( const char *action : method_actions )
      out += update(action, view) == 3 ? '+' : '-';
    return out;
  };
  // One file that needs a resolve is enough for the whole mixed selection, and the view is asked
  // for path and needs-resolve bits only.
  view.selection = {file_record("//depot/a.txt", SEL_KNOWN), conflicted("//depot/b.txt")};
  EXPECT_EQ(states(), "++++++");
  EXPECT_EQ(view.asked_bits.back(), WANT_PATH | WANT_NEEDS_RESOLVE);
  view.selection = {file_record("//depot/a.txt", SEL_KNOWN | SEL_PRESENT, 1)};
  EXPECT_EQ(states(), "------") << "no file needs a resolve";
  view.selection = {conflicted("//depot/a.dat")};
  // A .dat file has no association, so only the two methods that just pick a side stay enabled.
  EXPECT_EQ(states(), "----++") << "no merge program for its extension";
  // Enablement depends only on a program being found; the "*" association's empty argument slots
  // do not disable any method.
  assocs.by_extension["*"] = {merge_tool, "", "", {"%l", "", "", ""}};
  EXPECT_EQ(states(), "++++++") << "the \"*\" association's program serves every method";

  view.selection = {conflicted("//depot/b.txt")};
  // The site is restored before the connection is cut, so each check has exactly one cause.
  app().server_info.session.site = "";
  EXPECT_EQ(states(), "------") << "no local site";
  app().server_info.session.site = "ws";
  app().set_connection(nullptr);
  EXPECT_EQ(states(), "------") << "no connection";
}

TEST_F(conflict_resolution_test_t, every_method_but_the_interactive_merge_asks_first)
{
  test_selection_view_t view(akui_kind_local_files);
  view.selection = {conflicted("//depot/a.txt"), file_record("//depot/b.txt", SEL_KNOWN)};
  const char *const confirmations[] = {
    "SAFE AUTO MERGE", "AUTO MERGE, UPON CONFLICTS USE LOCAL FILE", "AUTO MERGE, UPON CONFLICTS USE REMOTE FILE",
    nullptr,           "USE LOCAL FILE, DISCARD REMOTE FILE",       "DISCARD LOCAL FILE, USE REMOTE FILE"};
  for ( int method = 1; method <= 6; ++method )
  {
    SCOPED_TRACE(method_actions[method - 1]);
    ui.clear();
    // The interactive merge skips the question, so its program points at a missing path and it
    // leaves no resolve running for TearDown to catch.
    if ( method == 4 )
      assocs.by_extension["txt"].program = scratch + "/absent";
    // Answers 0 to the question, which declines it, so no method sends a resolve; the check after
    // the loop relies on this.
    ui.script(ui_code_question, 0);
    EXPECT_EQ(activate(method_actions[method - 1], view), 0);
    const std::vector<ui_request_record_t> asked = ui.requests_of(ui_code_question);
    if ( confirmations[method - 1] == nullptr )
    {
      ui.clear();
      EXPECT_TRUE(asked.empty());
      continue;
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, std::string("HIDECANCEL\nDo you really want to resolve these files?\n"
                                         "The resolve method is:\n\n")
                               + confirmations[method - 1] + "\n\n//depot/a.txt\n");
    // Only the safe auto merge defaults to 1; every other method defaults to 0.
    EXPECT_EQ(asked[0].default_answer, method == 1 ? 1 : 0);
  }
  ui.clear();
  EXPECT_TRUE(resolved_paths().empty());
}

TEST_F(conflict_resolution_test_t, a_plain_file_is_merged_by_its_program_and_resolved_when_it_exits_with_0)
{
  make_conflict("//depot/a.txt", "alpha remote");
  test_selection_view_t view(akui_kind_arkive_files);
  view.selection = {conflicted("//depot/a.txt")};
  EXPECT_EQ(activate("resolve_interactive", view), 0);
  // The interactive merge returns while its program still runs, so the file is reported as
  // resolving until the pump sees the list empty.
  EXPECT_TRUE(akui_app()->is_resolving("//depot/a.txt"));
  ASSERT_TRUE(pump_until([] { return merges_in_progress().empty(); }));
  const std::vector<std::string> lines = lines_of(read_file(record));
  // Two lines per argument, first the path and then the content: the local file ("local change"),
  // a remote copy ("alpha remote") and a base copy ("alpha").
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "arg:" + local("//depot/a.txt"));
  EXPECT_EQ(lines[1], "content:local change");
  EXPECT_EQ(lines[2].rfind("arg:" + copies + "/", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "content:alpha remote");
  EXPECT_EQ(lines[4].rfind("arg:" + copies + "/", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5], "content:alpha");
  EXPECT_EQ(resolved_paths(), std::vector<std::string> {"//depot/a.txt"});
  EXPECT_EQ(log_lines().back(), "Successfully resolved //depot/a.txt\n");
  EXPECT_EQ(leftover_copies(), std::vector<std::string> {});
  // The tool script only records its arguments and never writes the merge result, so the working
  // file keeps the local edit.
  EXPECT_EQ(read_file(local("//depot/a.txt")), "local change") << "the working file stays";
}

TEST_F(conflict_resolution_test_t, a_failing_merge_program_leaves_the_file_unresolved_with_code_48)
{
  make_conflict("//depot/a.txt", "alpha remote");
  assocs.by_extension["txt"].program = failing_tool;
  test_selection_view_t view(akui_kind_arkive_files);
  view.selection = {conflicted("//depot/a.txt")};
  // Answers 1, confirming, so the merge really runs, and the tool's exit code 3 leads to the
  // failure line.
  ui.script(ui_code_question, 1);
  EXPECT_EQ(activate("resolve_prefer_local", view), 0);
  ASSERT_TRUE(pump_until([] { return merges_in_progress().empty(); }));
  EXPECT_TRUE(resolved_paths().empty());
  ASSERT_FALSE(log_lines().empty());
  EXPECT_EQ(log_lines().back(), "Failed to merge: warning: must resolve before committing //depot/a.txt\n");
  EXPECT_EQ(leftover_copies(), std::vector<std::string> {});
}

TEST_F(conflict_resolution_test_t, a_second_resolve_of_a_running_one_is_refused_and_the_others_go_on)
{
  make_conflict("//depot/a.txt", "alpha remote");
  // Marks b as already resolving, so the resolve refuses b, logs it first and still carries on
  // with a.
  merges_in_progress().push_back("//depot/b.txt");
  selected_files_t files;
  files.push_back(conflicted("//depot/b.txt"));
  files.push_back(conflicted("//depot/a.txt"));
  resolve_selected_files(files, 5);
  EXPECT_EQ(log_lines().front(), "//depot/b.txt: already resolving\n");
  EXPECT_EQ(log_lines().back(), "Successfully resolved //depot/a.txt\n");
  EXPECT_EQ(resolved_paths(), std::vector<std::string> {"//depot/a.txt"});
  EXPECT_EQ(strings_of(merges_in_progress()), std::vector<std::string> {"//depot/b.txt"});
  // Finishes b's pretend resolve with code 0, so TearDown finds nothing in progress.
  merge_finished(0, "//depot/b.txt");
}

TEST_F(conflict_resolution_test_t, a_database_is_merged_by_the_disassembler_and_resolved_on_the_server)
{
  const std::unique_ptr<disassembler_standin_t> standin = start_standin();
  server.repository().commit_files("alice", "ws", "db", {{"//depot/m.zdb", "base"}});
  make_conflict("//depot/m.zdb", "remote");
  // The local side is set back to the base content, so only the remote side differs and the auto
  // merge takes "remote".
  write_local(local("//depot/m.zdb"), "base");
  // Only the first argument slot is filled, and that is the one resolve_auto (method 1) uses.
  assocs.by_extension["zdb"] = {"zuk", "", "", {default_merge_arguments(1).c_str(), "", "", ""}};
  test_selection_view_t view(akui_kind_local_files);
  view.selection = {conflicted("//depot/m.zdb")};
  ui.script(ui_code_question, 1);
  EXPECT_EQ(activate("resolve_auto", view), 0);
  ASSERT_TRUE(pump_until([] { return merges_in_progress().empty(); }));
  EXPECT_EQ(standin->runs().size(), 1u);
  EXPECT_EQ(resolved_paths(), std::vector<std::string> {"//depot/m.zdb"});
  EXPECT_EQ(log_lines().back(), "Successfully resolved //depot/m.zdb\n");
  EXPECT_EQ(read_file(local("//depot/m.zdb")), "remote") << "the unchanged local side takes the remote one";
}

TEST_F(conflict_resolution_test_t, every_resolve_that_cannot_run_is_finished_at_once)
{
  make_conflict("//depot/a.txt", "alpha remote");
  selected_files_t database;
  database.push_back(conflicted("//depot/m.zdb"));

  // A database without a merge association, or with no arguments for the method.
  resolve_selected_files(database, 1);
  ASSERT_EQ(log_lines(), std::vector<std::string> {"Cannot find a MERGE association for //depot/m.zdb\n"});
  // Through the client's logger into the Output window, the next message starts a line of its own.
  log_widget_t &output = *client_session().log;
  const size_t before = output.entry_count();
  to_logger("%s", log_lines()[0].c_str());
  to_logger("next message\n");
  ASSERT_EQ(output.entry_count(), before + 2);
  EXPECT_EQ(output.visible_text(before), "Cannot find a MERGE association for //depot/m.zdb");
  EXPECT_EQ(output.visible_text(before + 1), "next message");
  // A program with empty arguments for method 2 leads to a warning and no running merge.
  assocs.by_extension["zdb"] = {"zuk", "", "", {"", "", "", ""}};
  resolve_selected_files(database, 2);
  EXPECT_EQ(warnings(), std::vector<std::string> {"Cannot merge because there are no arguments.\n\nYou can reset the "
                                                  "arguments \nin View>Options>File extension associations"});
  EXPECT_TRUE(merges_in_progress().empty());

  // A merge program that cannot start, and a file the server cannot fetch: reported, finished, no copy left.
  ui.clear();
  // A missing program gives "Unable to launch process", and a path the server cannot fetch gives
  // the base-path warning. Both finish at once and leave no copy behind.
  assocs.by_extension["txt"].program = scratch + "/absent";
  selected_files_t plain;
  plain.push_back(conflicted("//depot/a.txt"));
  resolve_selected_files(plain, 4);
  EXPECT_TRUE(merges_in_progress().empty());
  plain[0].path = "//depot/nothing.txt";
  resolve_selected_files(plain, 4);
  EXPECT_TRUE(merges_in_progress().empty());
  ASSERT_EQ(warnings().size(), 2u);
  EXPECT_EQ(warnings()[0].rfind("Unable to launch process: ", 0), 0u) << warnings()[0];
  EXPECT_EQ(warnings()[1].rfind("Base path (current revision):\n", 0), 0u) << warnings()[1];
  EXPECT_EQ(leftover_copies(), std::vector<std::string> {});

  // The core refuses a path before it calls the handler.
  ui.clear();
  // The double slash makes the core reject the path itself, so the handler never runs and only one
  // "Failed to merge" line is logged.
  plain[0].path = "//depot//bad.txt";
  resolve_selected_files(plain, 5);
  EXPECT_TRUE(merges_in_progress().empty());
  ASSERT_EQ(log_lines().size(), 1u);
  EXPECT_EQ(log_lines()[0].rfind("Failed to merge: ", 0), 0u) << log_lines()[0];
  EXPECT_TRUE(resolved_paths().empty());
}

TEST_F(conflict_resolution_test_t, an_external_merge_answers_whether_its_program_runs)
{
  make_conflict("//depot/a.txt", "alpha remote");
  const auto merge = [this](const char *path) {
    // Returns whether the merge program started; it does not wait for the program or for a
    // resolve.
    return perform_external_merge(&app(), app().facade, path, merge_interactive);
  };

  assocs.by_extension.erase("txt");
  EXPECT_FALSE(merge("//depot/a.txt"));
  EXPECT_EQ(warnings(), std::vector<std::string> {"No application is defined for 'txt' files.\n"
                                                  "Please add it in View, Options, File associatations"});
  ui.clear();
  assocs.by_extension["txt"] = {merge_tool, "", "", {"%l %r %b", "%l %r %b", "%l %r %b", "%l %r %b"}};
  EXPECT_FALSE(merge("//depot/nothing.txt"));
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0].rfind("Base path (current revision):\n", 0), 0u) << warnings()[0];
  EXPECT_EQ(leftover_copies(), std::vector<std::string> {});

  // Through a resolve, a merge that cannot start finishes the file with code 1.
  merge_results_t finished;
  // Registered after the earlier failures, so codes holds only the two resolves below: 1 from the
  // start that cannot happen, then 0.
  ASSERT_TRUE(app().facade.add_handler(&finished));
  selected_files_t plain;
  plain.push_back(conflicted("//depot/nothing.txt"));
  resolve_selected_files(plain, merge_interactive);
  EXPECT_TRUE(merges_in_progress().empty());

  // The program runs: the file is resolved once it exits.
  merges_in_progress().push_back("//depot/a.txt");
  EXPECT_TRUE(merge("//depot/a.txt"));
  ASSERT_TRUE(pump_until([] { return merges_in_progress().empty(); }));
  EXPECT_EQ(resolved_paths(), std::vector<std::string> {"//depot/a.txt"});
  EXPECT_EQ(finished.codes, (std::vector<int> {1, 0}));
}

TEST(ConflictResolutionMenu, TheResolveMenuHoldsTheSixMethods)
{
  QMenu *menu = client_session().window->find_named_menu("Resolve");
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> texts;
  // Separators are recorded as "-", so the expected list checks the gap between the merging
  // methods and the two side-picking ones.
  for ( QAction *action : menu->actions() )
    texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string> {"Auto resolve (if no conflicts)...", "Auto resolve, prefer local...",
                                              "Auto resolve, prefer remote...", "Interactive merge", "-",
                                              "Use local, discard remote...", "Use remote, discard local..."}));
}

} // namespace
