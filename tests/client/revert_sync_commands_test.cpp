// Revert and sync against the test server over TLS: the confirmations, the requests the server recorded, the
// labels of "Get the latest revision" and the files the sync brings into the work directory.
#include "client/commands/revert_sync_commands.h"
#include "repo/packets_sites.h"
#include "repo/packets_worklists.h"
#include "tests/client/file_command_fixture.h"
#include "tests/support/file_contents.h"
#include "ui/ui_action_registry.h"

#include <QAction>

#include <filesystem>

namespace {

using revert_sync_test_t = file_command_test_t;

// Gathers the text of each question the recording UI was asked, in the order it was asked. A test
// can then compare the whole sequence in one expectation, and an empty vector means no question
// was shown.
std::vector<std::string> question_texts(const recording_ui_callback_t &ui)
{
  std::vector<std::string> texts;
  for ( const ui_request_record_t &request : ui.requests_of(ui_code_question) )
    texts.push_back(request.text);
  return texts;
}

// The revert question lists at most thirty paths. With 30 files the list ends after the thirtieth
// path; with 31 a tail line "... + 1 more" follows. Declining returns 0 and sends nothing.
// Accepting sends one REVERT_FILES packet that carries every selected path, not only the listed
// ones.
TEST_F(revert_sync_test_t, revert_lists_thirty_names_then_the_number_of_the_others)
{
  for ( size_t count : {size_t(30), size_t(31)} )
  {
    // Tags any failure with the count, so the 30-file and 31-file passes can be told apart.
    SCOPED_TRACE(count);
    test_selection_view_t view(akui_kind_arkive_files);
    std::string list;
    for ( size_t i = 0; i < count; ++i )
    {
      const std::string path = "//depot/f" + std::to_string(i) + ".txt";
      view.selection.push_back(file_record(path.c_str(), SEL_KNOWN, 1));
      // Only f0 to f29 enter the expected text; with 31 files f30 is left to the "+ 1 more" tail.
      if ( i < 30 )
        list += path + "\n";
    }
    if ( count > 30 )
      list += "... + 1 more\n";
    // Each pass clears the recorded questions and packets, so the size checks below see only this
    // pass.
    ui.clear();
    server.clear_received();
    // A scripted answer of 0 declines the question, so activate returns 0.
    ui.script(ui_code_question, 0);
    EXPECT_EQ(activate("revert", view), 0);
    EXPECT_TRUE(server.received().empty()) << "declined: nothing sent";
    ASSERT_EQ(ui.requests_of(ui_code_question).size(), 1u);
    const ui_request_record_t asked = ui.requests_of(ui_code_question)[0];
    EXPECT_EQ(asked.text, "HIDECANCEL\nDo you really want to revert these files?\n" + list);
    EXPECT_EQ(asked.default_answer, 1);

    ui.script(ui_code_question, 1);
    EXPECT_EQ(activate("revert", view), 1);
    auto reverts = requests_of<path_list_packet_t>(REVERT_FILES);
    ASSERT_EQ(reverts.size(), 1u);
    EXPECT_EQ(reverts[0].paths.size(), count);
    // A plain revert sends number 0, whereas revert_if_unchanged in the next test sends 1.
    EXPECT_EQ(reverts[0].number, 0);
  }
}

TEST_F(revert_sync_test_t, revert_restores_an_edited_file_and_revert_if_unchanged_asks_nothing)
{
  // A second commit moves a.txt from "alpha" to "alpha 2", so get_revision has a newer revision to
  // bring into the work directory.
  server.repository().commit_files("bob", "elsewhere", "second", {{"//depot/a.txt", "alpha 2"}});
  test_selection_view_t view(akui_kind_local_files);
  view.selection = {file_record("//depot/a.txt", SEL_KNOWN | SEL_PRESENT)};
  EXPECT_EQ(activate("get_revision", view), 1);
  EXPECT_EQ(read_file(local("//depot/a.txt")), "alpha 2");
  EXPECT_EQ(activate("checkout_for_edit", view), 1);
  write_local(local("//depot/a.txt"), "changed");

  // The third argument marks the file as opened. Both revert actions give 3 here, the result the
  // selections below contrast with 7 where the action does not apply.
  view.selection = {file_record("//depot/a.txt", SEL_KNOWN | SEL_OPENED_FOR_EDIT, 1)};
  EXPECT_EQ(update("revert", view), 3);
  EXPECT_EQ(update("revert_if_unchanged", view), 3);
  server.clear_received();
  ui.clear();
  // revert_if_unchanged shows no question at all; it goes straight to a REVERT_FILES packet with
  // number 1.
  EXPECT_EQ(activate("revert_if_unchanged", view), 1);
  EXPECT_TRUE(ui.requests_of(ui_code_question).empty());
  auto reverts = requests_of<path_list_packet_t>(REVERT_FILES);
  ASSERT_EQ(reverts.size(), 1u);
  EXPECT_EQ(reverts[0].number, 1);

  // The plain revert needs its question answered; after it, the locally written "changed" is gone.
  ui.script(ui_code_question, 1);
  EXPECT_EQ(activate("revert", view), 1);
  EXPECT_EQ(read_file(local("//depot/a.txt")), "alpha 2") << "the server brought the site's revision back";

  // Applicability: a file that is not opened, and one opened for delete.
  view.selection = {file_record("//depot/b.txt", SEL_KNOWN)};
  // Without the opened argument, neither revert applies.
  EXPECT_EQ(update("revert", view), 7);
  EXPECT_EQ(update("revert_if_unchanged", view), 7);
  view.selection = {file_record("//depot/b.txt", SEL_KNOWN, 1)};
  // Opened, but without SEL_OPENED_FOR_EDIT: plain revert applies and revert_if_unchanged does
  // not.
  EXPECT_EQ(update("revert", view), 3);
  EXPECT_EQ(update("revert_if_unchanged", view), 7);
  // A folder may hold edited files, so revert_if_unchanged applies to it.
  view.selection = {file_record("//depot/", SEL_FOLDER)};
  EXPECT_EQ(update("revert_if_unchanged", view), 3);
}

TEST_F(revert_sync_test_t, get_the_latest_revision_labels_and_applies_by_view)
{
  ui_action_t *action = find_ui_action("get_revision");
  ASSERT_NE(action, nullptr);
  // The label is read after each update call, because update sets the action's text for the view
  // it was asked about.
  const auto label = [action] { return action->qaction()->text().toStdString(); };

  test_selection_view_t commits(akui_kind_commits);
  // In Commits exactly one row is needed: rows {0, 1} give 7 and row {1} alone gives 3.
  EXPECT_EQ(update("get_revision", commits, {0, 1}), 7);
  EXPECT_EQ(label(), "Sync to this commit...");
  EXPECT_EQ(update("get_revision", commits, {1}), 3);

  test_selection_view_t history(akui_kind_file_history);
  // In a file history, no row gives 7 and one row gives 3.
  EXPECT_EQ(update("get_revision", history, {}), 7);
  EXPECT_EQ(label(), "Sync to this revision");
  EXPECT_EQ(update("get_revision", history, {2}), 3);

  test_selection_view_t tree(akui_kind_arkive_files);
  EXPECT_EQ(update("get_revision", tree), 3) << "nothing selected syncs everything";
  EXPECT_EQ(label(), "Get the latest revision");
  // One file at its latest revision and one with no flags: neither needs a sync, so the action
  // does not apply. Adding b.txt, known but not latest, makes it apply.
  tree.selection = {file_record("//depot/a.txt", SEL_KNOWN | SEL_LATEST), file_record("//depot/n.txt", 0)};
  EXPECT_EQ(update("get_revision", tree), 7) << "at its last revision, or unknown";
  tree.selection.push_back(file_record("//depot/b.txt", SEL_KNOWN));
  EXPECT_EQ(update("get_revision", tree), 3);
  tree.selection = {file_record("//depot/", SEL_FOLDER)};
  EXPECT_EQ(update("get_revision", tree), 3);
  // The view was last asked for the known and latest flags, the two the checks above depend on.
  EXPECT_EQ(tree.asked_bits.back(), WANT_KNOWN | WANT_LATEST);

  // A hand-built context for a Users widget is passed straight to get_revision_update, which gives
  // 3 for a view with no selection of its own.
  QWidget users;
  ui_action_update_ctx_t elsewhere;
  elsewhere.widget = &users;
  elsewhere.widget_kind = akui_kind_users;
  elsewhere.action_name = "get_revision";
  EXPECT_EQ(get_revision_update(action, &elsewhere), 3);
}

TEST_F(revert_sync_test_t, get_the_latest_revision_syncs_by_view_and_reaches_the_work_directory)
{
  // Nothing selected in Local files: the question, then every file at its last revision.
  server.repository().commit_files("bob", "elsewhere", "second",
                                   {{"//depot/a.txt", "alpha 2"}, {"//depot/b.txt", "beta 2"}});
  test_selection_view_t tree(akui_kind_local_files);
  // Declining the sync-all question sends nothing, and the question carries the AUTOHIDE REGISTRY
  // and HIDECANCEL prefixes.
  ui.script(ui_code_question, 0);
  EXPECT_EQ(activate("get_revision", tree), 0);
  EXPECT_TRUE(server.received().empty());
  EXPECT_EQ(question_texts(ui),
            std::vector<std::string> {"AUTOHIDE REGISTRY\nHIDECANCEL\nDo you really want to sync all files?"});
  ui.script(ui_code_question, 1);
  EXPECT_EQ(activate("get_revision", tree), 1);
  auto syncs = requests_of<path_query_packet_t>(SYNC_FILES);
  ASSERT_EQ(syncs.size(), 1u);
  // Syncing everything sends no patterns, revision -1 and options 1.
  EXPECT_TRUE(syncs[0].patterns.empty());
  EXPECT_EQ(syncs[0].revision, -1);
  EXPECT_EQ(syncs[0].options, 1);
  EXPECT_EQ(log_lines().back(), "ok sync completed\n");
  EXPECT_EQ(read_file(local("//depot/a.txt")), "alpha 2");
  EXPECT_EQ(read_file(local("//depot/b.txt")), "beta 2");

  // A commit of the Commits view: its own question and a sync by commit number.
  server.clear_received();
  ui.clear();
  test_selection_view_t commits(akui_kind_commits);
  // The commit number the view reports becomes the sync's revision. With options 0, a.txt goes
  // back to its first content, "alpha".
  commits.commit = 1;
  ui.script(ui_code_question, 1);
  EXPECT_EQ(activate("get_revision", commits, {0}), 1);
  EXPECT_EQ(question_texts(ui), std::vector<std::string> {"AUTOHIDE REGISTRY\nSync files to commit 1?"});
  syncs = requests_of<path_query_packet_t>(SYNC_FILES);
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0].revision, 1);
  EXPECT_EQ(syncs[0].options, 0);
  EXPECT_EQ(log_lines().back(), "ok sync to commit 1\n");
  EXPECT_EQ(read_file(local("//depot/a.txt")), "alpha");

  // History rows are synced by the view, with the flags and the code of the latest revision.
  test_selection_view_t history(akui_kind_file_history);
  EXPECT_EQ(activate("get_revision", history, {0, 1}), 1);
  // The history view does its own syncing, and it records one call with this pair.
  EXPECT_EQ(history.synced_with, (std::vector<std::pair<int32_t, int32_t>> {{1, -10}}));

  // A failure is logged, without the ok line.
  app().set_connection(nullptr);
  ui.clear();
  tree.selection = {file_record("//depot/a.txt", SEL_KNOWN)};
  EXPECT_EQ(activate("get_revision", tree), 1);
  ASSERT_EQ(log_lines().size(), 1u);
  EXPECT_EQ(log_lines()[0], "Disconnected from the server\n");
}

TEST_F(revert_sync_test_t, get_revision_with_options_syncs_the_first_file_with_the_form_values)
{
  server.repository().commit_files("bob", "elsewhere", "second", {{"//depot/a.txt", "alpha 2"}});
  test_selection_view_t tree(akui_kind_arkive_files);
  // The first record's extra arguments make 2 the number the form proposes. b.txt and c.txt are
  // selected but never sent.
  tree.selection = {file_record("//depot/a.txt", SEL_KNOWN, -1, 1, 2), file_record("//depot/b.txt", SEL_KNOWN),
                    file_record("//depot/c.txt", SEL_KNOWN)};
  std::string shown;
  // The form's values arrive as varargs in the order of its fields: change callback, mode, label,
  // number, force. Each va_arg must take them in that order, or the pointers are misread.
  ui.script_form([&shown](const char *form, va_list args) -> int64_t {
    shown = form;
    va_arg(args, void *); // the change callback
    auto *mode = va_arg(args, uint16_t *);
    auto *label = va_arg(args, qstring *);
    auto *number = va_arg(args, int64_t *);
    auto *force = va_arg(args, uint16_t *);
    EXPECT_EQ(*mode, 0);
    EXPECT_EQ(str(*label), "Revision");
    EXPECT_EQ(*number, 2) << "the file's last revision is proposed";
    *number = 1;
    *force = 1;
    return 1;
  });
  EXPECT_EQ(activate("get_revision_with_options", tree), 1);
  EXPECT_EQ(shown, "Get revision options\n%/<Revision:R> <Commit:R>1>\n%2q <:D3::6::>\n"
                   "<~F~orce sync of already synced files:c>>\n\n");
  auto syncs = requests_of<path_query_packet_t>(SYNC_FILES);
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(strings_of(syncs[0].patterns), std::vector<std::string> {"//depot/a.txt"});
  EXPECT_EQ(syncs[0].revision, 1);
  EXPECT_EQ(syncs[0].options, SYNC_FORCE | SYNC_BY_REVISION);
  EXPECT_EQ(log_lines().back(), "ok sync to commit 1\n");
  EXPECT_EQ(read_file(local("//depot/a.txt")), "alpha");

  // Nothing selected anywhere: the newest commit in commit mode; Cancel sends nothing.
  server.clear_received();
  // With nothing selected, the form opens in commit mode (1) on the newest commit, 2 after the
  // setup commit and "second". Returning -1 cancels, so activate returns 0.
  test_selection_view_t users(akui_kind_users);
  ui.script_form([](const char *, va_list args) -> int64_t {
    va_arg(args, void *);
    EXPECT_EQ(*va_arg(args, uint16_t *), 1);
    EXPECT_EQ(str(*va_arg(args, qstring *)), "Commit");
    EXPECT_EQ(*va_arg(args, int64_t *), 2);
    return -1;
  });
  EXPECT_EQ(activate("get_revision_with_options", users), 0);
  EXPECT_TRUE(requests_of<path_query_packet_t>(SYNC_FILES).empty());
}

TEST_F(revert_sync_test_t, get_revision_with_options_refuses_a_number_the_protocol_cannot_carry)
{
  test_selection_view_t tree(akui_kind_arkive_files);
  tree.selection = {file_record("//depot/a.txt", SEL_KNOWN, -1, 1, 1)};
  const struct
  {
    const char *name;
    uint16_t mode;
    int64_t number;
    const char *warning;
  } rows[] = {
    {"a revision past 32 bits", 0, 4294967297,
     "Revision: 4294967297 is out of range (the server takes numbers from -2147483648 to 2147483647)."},
    {"a commit below the 32-bit range", 1, -2147483649,
     "Commit: -2147483649 is out of range (the server takes numbers from -2147483648 to 2147483647)."},
  };
  for ( const auto &row : rows )
  {
    SCOPED_TRACE(row.name);
    server.clear_received();
    ui.clear();
    // The callback skips the label, sets mode and number and accepts. The refusal must come from
    // the command itself, after the form.
    ui.script_form([&row](const char *, va_list args) -> int64_t {
      va_arg(args, void *);
      *va_arg(args, uint16_t *) = row.mode;
      va_arg(args, qstring *);
      *va_arg(args, int64_t *) = row.number;
      return 1;
    });
    EXPECT_EQ(activate("get_revision_with_options", tree), 0);
    EXPECT_EQ(warnings(), std::vector<std::string> {row.warning});
    EXPECT_TRUE(requests_of<path_query_packet_t>(SYNC_FILES).empty()) << "nothing is sent";
    // No log line may contain "ok sync" for a refused number.
    for ( const std::string &line : log_lines() )
      EXPECT_EQ(line.find("ok sync"), std::string::npos) << line;
  }
}

} // namespace
