// Diff, open and the external tools against the test server over TLS: the programs associated with the
// files' extensions get the right copies as one argument each, the copies go when the tool ends or anything
// fails, databases go through the disassembler's stand-in, and every refusal is reported.
#include "client/commands/external_tools.h"
#include "core/directories.h"
#include "core/form_actions.h"
#include "forms/inputs/input_requests.h"
#include "repo/disassembler_commands.h"
#include "repo/packets_sites.h"
#include "tests/client/file_command_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/ui/app/event_pump.h"
#include "tests/ui/app/screenshots.h"
#include "ui/input_history.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <filesystem>

namespace {

using namespace std::chrono_literals;

// Every test starts with a tool script that writes an "arg:" line for each argument and a
// "content:" line for the text of each named file into a record file. Each test also gets a "txt"
// association that runs the script; tests change or replace entries in assocs to pick other
// programs and templates.
class external_tools_test_t : public file_command_test_t
{
protected:
  void SetUp() override
  {
    // The base fixture runs first, so scratch is set before the record path and the script are
    // placed in it.
    file_command_test_t::SetUp();
    record = scratch + "/record";
    tool = write_tool_script(scratch, "tool", record, 0);
    // In the tests below, "-view" is the viewing template: it has no %, so the viewer gets the
    // file's path as a further argument. "%l %r" is the diff template, naming the left and right
    // files.
    assocs.by_extension["txt"] = {tool, "-view", "%l %r", {}};
  }

  // The tool's record once it has ended and the copies are gone (a test failure when that takes too long).
  std::vector<std::string> tool_record()
  {
    // Waiting for both conditions means the tool has finished and its copies are gone, so the
    // record is complete. A false result, where the wait ran out, fails the expectation here.
    EXPECT_TRUE(pump_until([this] { return std::filesystem::exists(record) && leftover_copies().empty(); }));
    std::vector<std::string> lines;
    std::istringstream in(read_file(record));
    for ( std::string line; std::getline(in, line); )
      lines.push_back(line);
    // Deleting the record lets a later call wait for a fresh one. It also lets a test prove that
    // no tool ran by the record's absence.
    std::filesystem::remove(record);
    return lines;
  }

  // Brings the files of the site into the work directory.
  void sync_all()
  {
    // A nonzero result stops the test, since the diff and open tests below read the working files
    // this sync brings down.
    ASSERT_EQ(app().facade.sync_files({}, -1, 5), 0);
    // Clearing the recorded UI traffic keeps the sync's own requests out of the warnings and log
    // the tests compare later.
    ui.clear();
  }

  // The associations the commands see in these tests. Each test edits entries in place.
  test_assoc_finder_t assocs;
  std::string record;
  std::string tool;
};

TEST_F(external_tools_test_t, diff_against_the_local_file_compares_a_copy_of_the_sites_revision_with_the_working_file)
{
  // The working file must exist for the action to be allowed: the "not present" row below is
  // refused.
  sync_all();
  test_selection_view_t view(akui_kind_arkive_files);
  view.selection = {file_record("//depot/a.txt", SEL_KNOWN | SEL_PRESENT, 1)};
  // update asks for the action's state without running it; activate, below, runs it.
  EXPECT_EQ(update("diff_arkive_local", view), 3);
  // The edit comes after update and before activate. So the right file shows the working text,
  // while the left copy still holds the site's revision, "alpha".
  write_local(local("//depot/a.txt"), "alpha edited");
  EXPECT_EQ(activate("diff_arkive_local", view), 1);
  const std::vector<std::string> lines = tool_record();
  ASSERT_EQ(lines.size(), 4u);
  // The left argument is a fresh copy inside the copies folder. Only its prefix is checked, since
  // the launcher picks its name.
  EXPECT_EQ(lines[0].rfind("arg:" + copies + "/", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "content:alpha");
  EXPECT_EQ(lines[2], "arg:" + local("//depot/a.txt"));
  EXPECT_EQ(lines[3], "content:alpha edited");
  // Only the left copy is the launcher's own; the right side is the working file itself.
  EXPECT_EQ(read_file(local("//depot/a.txt")), "alpha edited") << "the working file is never removed";

  const struct
  {
    const char *name;
    selected_file_t record;
  } disabled[] = {
    {"not opened", file_record("//depot/a.txt", SEL_KNOWN | SEL_PRESENT)},
    {"not present", file_record("//depot/a.txt", SEL_KNOWN, 1)},
    {"no diff association", file_record("//depot/a.dat", SEL_KNOWN | SEL_PRESENT, 1)},
  };
  // Each row changes one condition of the allowed case. Dropping the third argument makes the file
  // not opened, dropping SEL_PRESENT makes it absent, and ".dat" has no association in assocs.
  for ( const auto &row : disabled )
  {
    SCOPED_TRACE(row.name);
    view.selection = {row.record};
    EXPECT_EQ(update("diff_arkive_local", view), 7);
  }
  // Two files are refused, even though the first alone would be allowed.
  view.selection = {file_record("//depot/a.txt", SEL_KNOWN | SEL_PRESENT, 1), file_record("//depot/b.txt", 0, 1)};
  EXPECT_EQ(update("diff_arkive_local", view), 7) << "exactly one file";
}

TEST_F(external_tools_test_t, a_template_without_percent_gets_the_quoted_left_copy_only)
{
  sync_all();
  // A template with no % is passed as it stands, followed by the left copy's path, and the right
  // side is dropped.
  assocs.by_extension["txt"].diff_args = "--side-by-side";
  test_selection_view_t view(akui_kind_arkive_files);
  view.selection = {file_record("//depot/a.txt", SEL_KNOWN | SEL_PRESENT, 1)};
  EXPECT_EQ(activate("diff_arkive_local", view), 1);
  const std::vector<std::string> lines = tool_record();
  // Three lines: the template, the copy's path (not compared, since its name varies) and the
  // copy's text.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "arg:--side-by-side");
  EXPECT_EQ(lines[2], "content:alpha");
  // The left copy is deleted once the tool ends, even though the template never named it.
  EXPECT_EQ(leftover_copies(), std::vector<std::string> {}) << "the right copy (the working file) stays, the left goes";
}

TEST_F(external_tools_test_t, names_with_blanks_quotes_dollars_backslashes_and_letters_reach_the_tool_whole)
{
  // The folder name holds a blank too, so every path tested here has at least one.
  const std::string folder = scratch + "/odd names";
  std::filesystem::create_directories(folder);
  // The names cover repeated blanks, both quote kinds, shell expansion syntax, backslashes (one
  // name ending in one and having no extension) and non-ASCII bytes. Each must arrive as one
  // unchanged argument.
  for ( const std::string name : {"two  blanks.txt", "it's \"quoted\".txt", "$HOME and $(x).txt", "back\\slash\\\\.txt",
                                  "gr\xC3\xBC\xC3\x9F"
                                  "e \xE2\x82\xAC.txt",
                                  "trailing\\"} )
  {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    write_file(path, "x");
    // A bare launch: a left file only, and nothing marked for deletion.
    external_launch_t launch;
    launch.kind = file_assoc_view;
    launch.left = path.c_str();
    // The wildcard entry is set on each pass; "%l" puts the path in as a single argument.
    assocs.by_extension = {{"*", {tool, "%l", "", {}}}};
    ASSERT_TRUE(launch_external_process(std::move(launch)));
    EXPECT_EQ(tool_record(), (std::vector<std::string> {"arg:" + path, "content:x"}));
    // The file was not a copy made by the launch, so it outlives the tool.
    EXPECT_TRUE(std::filesystem::exists(path)) << "a file the launch was not told to delete stays";
  }
}

TEST_F(external_tools_test_t, diff_against_follows_its_form_and_remembers_the_right_side)
{
  // A second revision of a.txt, so the history row below can name revision 2 while the site
  // revision passed to the form is still 1.
  server.repository().commit_files("bob", "elsewhere", "second", {{"//depot/a.txt", "alpha 2"}});
  test_selection_view_t view(akui_kind_file_history);
  view.selection = {file_record("//depot/a.txt", SEL_KNOWN | SEL_PRESENT, -1, 2, 2)};
  EXPECT_EQ(update("diff_any", view), 3);
  std::vector<std::string> shown;
  // The form's arguments arrive in this order: one pointer not read here, the site's revision,
  // then path, revision and choice for the left side, and the same three for the right.
  ui.script_form([&shown](const char *, va_list args) -> int64_t {
    va_arg(args, void *);
    const int32_t site_revision = *va_arg(args, int32_t *);
    qstring *left_path = va_arg(args, qstring *);
    int64_t *left_revision = va_arg(args, int64_t *);
    uint16_t *left_choice = va_arg(args, uint16_t *);
    va_arg(args, qstring *);
    int64_t *right_revision = va_arg(args, int64_t *);
    uint16_t *right_choice = va_arg(args, uint16_t *);
    // Captures what the form proposes before the player changes it.
    shown.push_back(std::to_string(site_revision) + " " + str(*left_path) + "#" + std::to_string(*left_revision) + " "
                    + std::to_string(*left_choice) + " " + std::to_string(*right_choice));
    *right_choice = 1;
    *right_revision = 1;
    // Answering 1 accepts the form with right choice 1 and revision 1, so the compare is #2
    // against #1.
    return 1;
  });
  EXPECT_EQ(activate("diff_any", view), 1);
  // The left side proposed is the history row's revision 2 with choice 1, and the right side has
  // choice 2. The site's revision, 1, is passed separately.
  EXPECT_EQ(shown, std::vector<std::string> {"1 //depot/a.txt#2 1 2"}) << "left: the row's revision, not the site's";
  EXPECT_EQ(log_lines().back(), "Comparing //depot/a.txt#2 vs. //depot/a.txt#1\n");
  // The left copy holds revision 2, "alpha 2", and the right copy revision 1, "alpha".
  const std::vector<std::string> lines = tool_record();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "content:alpha 2");
  EXPECT_EQ(lines[3], "content:alpha");

  // The next form proposes the remembered right side: found among the file's revisions by the revision each
  // record carries, not by the record's number (which the server may fill as it likes; here it differs).
  file_query_result_packet_t revisions(GET_ARKIVE_FILES_RESULT);
  // The records are numbered 101 and 102 for revisions 1 and 2, so a match by number would find
  // nothing for revision 1.
  for ( int32_t revision = 1; revision <= 2; ++revision )
  {
    arkive_file_info_t record;
    record.path = "//depot/a.txt";
    record.number = 100 + revision;
    record.site_revision = revision;
    record.last_revision = 2;
    revisions.files.push_back(record);
  }
  // The site's record is the server's own; the all-revisions reply is the one above.
  server.add_fault({server_fault_t::delay_reply, GET_ARKIVE_FILES, 0, RPC_OK, {}, 0});
  server.add_fault({server_fault_t::raw_reply, GET_ARKIVE_FILES, 0, RPC_OK, {packet_frame(revisions)}});
  // Six leading arguments are skipped to reach the right revision and choice.
  ui.script_form([&shown](const char *, va_list args) -> int64_t {
    for ( int i = 0; i < 6; ++i )
      va_arg(args, void *);
    const int64_t right_revision = *va_arg(args, int64_t *);
    const uint16_t right_choice = *va_arg(args, uint16_t *);
    shown.push_back("right #" + std::to_string(right_revision) + " " + std::to_string(right_choice));
    // Returning -1 cancels the form, so activate answers 0 and no tool runs.
    return -1;
  });
  EXPECT_EQ(activate("diff_any", view), 0);
  // The right side proposed is revision 1 with choice 1, the values accepted in the first form.
  EXPECT_EQ(shown.back(), "right #1 1");
  EXPECT_FALSE(std::filesystem::exists(record)) << "cancelled: no tool";

  // A file the server has no record of: reported, no form.
  ui.clear();
  // The action looks the path up before showing any form, so a path unknown to the server ends at
  // the warning.
  view.selection = {file_record("//depot/none.txt", SEL_KNOWN, -1, 1, 1)};
  EXPECT_EQ(activate("diff_any", view), 0);
  EXPECT_EQ(warnings(), std::vector<std::string> {"The server has no record of //depot/none.txt."});
  EXPECT_TRUE(ui.requests_of(ui_code_form_dialog).empty());

  // A folder row cannot be compared.
  view.selection = {file_record("//depot/", SEL_FOLDER, -1, -3, -3)};
  EXPECT_EQ(update("diff_any", view), 7);
  view.selection = {file_record("//depot/new.txt", 0)};
  EXPECT_EQ(update("diff_any", view), 7) << "no revision on the server";
}

// A long entry in the shared history of the path fields does not widen them: the real form fits the screen with
// every field on it, and the entry is still offered in the list.
TEST_F(external_tools_test_t, a_long_history_entry_leaves_diff_against_on_the_screen)
{
  // Both path fields share this history. The test adds to it and restores it at the end.
  input_history_t *history = find_input_history(input_history_name_for_type('q').c_str());
  ASSERT_NE(history, nullptr);
  const QStringList kept = history->entries;
  // "//depot/" plus 292 letters makes a 300-character entry.
  const QString long_entry = QStringLiteral("//depot/") + QString(292, QLatin1Char('w'));
  history->entries.prepend(long_entry);
  test_selection_view_t view(akui_kind_file_history);
  view.selection = {file_record("//depot/a.txt", SEL_KNOWN | SEL_PRESENT, -1, 1, 1)};
  QRect screen;
  QRect dialog_rect;
  std::vector<std::string> outside;
  int offered = 0;
  // The handler lets the real form open and inspects it from timers. Copying the va_list gives
  // ask_form_request its own list of the form's arguments after the form name has been read.
  ui.handle_code(ui_code_form_dialog, [&](va_list args) -> int64_t {
    const char *form = va_arg(args, const char *);
    va_list copy;
    va_copy(copy, *va_arg(args, va_list *));
    // The timers are queued before ask_form_request blocks, so they fire inside the modal form's
    // event loop. The inner one fires 20 ms after the outer.
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(20, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // If no modal form is open, nothing is measured, and offered staying at 0 fails the test.
        if ( dialog == nullptr )
          return;
        screen = dialog->screen()->availableGeometry();
        dialog_rect = dialog->frameGeometry();
        for ( QWidget *field : dialog->findChildren<QWidget *>() )
        {
          // Only visible combo boxes and buttons are measured; every other widget is skipped.
          if ( !field->isVisible()
               || (qobject_cast<QComboBox *>(field) == nullptr && qobject_cast<QAbstractButton *>(field) == nullptr) )
            continue;
          // A combo box counts as offering the entry when the entry is among its items.
          if ( auto *combo = qobject_cast<QComboBox *>(field); combo != nullptr && combo->findText(long_entry) >= 0 )
            ++offered;
          // The field's rectangle, mapped into dialog coordinates, must lie wholly inside the
          // dialog's rectangle; otherwise its class name is recorded.
          const QRect on_dialog(field->mapTo(dialog, QPoint(0, 0)), field->size());
          if ( !dialog->rect().contains(on_dialog) )
            outside.push_back(field->metaObject()->className());
        }
        save_screenshot(*dialog, QStringLiteral("long_history_entry"));
        // Rejecting closes the form without accepting it, so activate answers 0 below.
        dialog->reject();
      });
    });
    // Shows the real form with the copied arguments; the timers above close it.
    const int64_t result = ask_form_request(form, copy);
    va_end(copy);
    return result;
  });
  EXPECT_EQ(activate("diff_any", view), 0);
  // Drops the handler so later form requests are no longer intercepted.
  ui.handle_code(ui_code_form_dialog, {});
  // Puts back the history entries saved above.
  history->entries = kept;
  EXPECT_EQ(offered, 2) << "the two path fields offer the entry";
  EXPECT_TRUE(outside.empty()) << testing::PrintToString(outside);
  EXPECT_LE(dialog_rect.width(), screen.width()) << "the dialog fits the screen";
}

TEST_F(external_tools_test_t, diff_against_a_revision_past_32_bits_compares_nothing)
{
  test_selection_view_t view(akui_kind_file_history);
  view.selection = {file_record("//depot/a.txt", SEL_KNOWN | SEL_PRESENT, -1, 1, 1)};
  ui.script_form([](const char *, va_list args) -> int64_t {
    // Six arguments are skipped to reach the right revision. It is set to 4294967297, one past
    // 2^32, with choice 1 so that the value is read.
    for ( int i = 0; i < 6; ++i )
      va_arg(args, void *);
    *va_arg(args, int64_t *) = 4294967297;
    *va_arg(args, uint16_t *) = 1;
    return 1;
  });
  EXPECT_EQ(activate("diff_any", view), 0);
  // The value is reported against the server's 32-bit range, and the compare never starts.
  EXPECT_EQ(warnings(), std::vector<std::string> {"Specific revision #2: 4294967297 is out of range (the server takes "
                                                  "numbers from -2147483648 to 2147483647)."});
  // No "Comparing" line is logged, so the compare was never announced.
  for ( const std::string &line : log_lines() )
    EXPECT_EQ(line.rfind("Comparing", 0), std::string::npos) << line;
  EXPECT_FALSE(std::filesystem::exists(record)) << "no tool";
}

// The engine's side of an open "Diff against..." form, with the fields' values.
class diff_form_t : public form_actions_t
{
public:
  // Ids 1 to 3 are the left path, revision and choice, and ids 4 to 6 are the right ones, in the
  // order the real form passes them. Any other id reads nothing.
  bool read_field_value(int id, void *out) override
  {
    switch ( id )
    {
      case 1:
        *static_cast<qstring *>(out) = left_path;
        return true;
      case 2:
        *static_cast<int64_t *>(out) = left_revision;
        return true;
      case 3:
        *static_cast<uint16_t *>(out) = left_choice;
        return true;
      case 4:
        *static_cast<qstring *>(out) = right_path;
        return true;
      case 5:
        *static_cast<int64_t *>(out) = right_revision;
        return true;
      case 6:
        *static_cast<uint16_t *>(out) = right_choice;
        return true;
      default:
        return false;
    }
  }
  bool write_field_value(int, const void *) override { return false; }
  // Records each enable or disable, so a test can compare the map of changes.
  bool enable_field(int id, bool enable) override
  {
    enabled[id] = enable;
    return true;
  }
  bool show_field(int, bool) override { return true; }
  int null_query() override { return 0; }
  int focused_field_id() override { return -1; }
  bool focus_field(int) override { return false; }
  void reload_field(int) override {}
  void close_form(bool) override {}
  // The callback reaches the site's revision through caller_data. Tests change site_revision to
  // stand for a file with no current revision.
  void *caller_data() override { return &site_revision; }
  bool read_field_value_typed(int, void *, size_t) override { return false; }
  bool switch_dialog_button(int, bool) override { return false; }
  bool dialog_button_enabled(int) override { return true; }
  QWidget *field_widget(int, qvector<qstring> *) override { return nullptr; }
  bool set_field_label(int, const qstring &) override { return false; }
  bool set_tab_state(int, int, int, const bool *) override { return false; }
  bool tab_state(bool *, int, int, int) override { return false; }

  // Both paths start at the same file, so a compare needs two different choices or revisions.
  qstring left_path = "//depot/a.txt";
  qstring right_path = "//depot/a.txt";
  int64_t left_revision = 2;
  int64_t right_revision = 2;
  uint16_t left_choice = 0;
  uint16_t right_choice = 0;
  int32_t site_revision = 1;
  // Only ids the callback touched appear, each with its last state.
  std::map<int, bool> enabled;
};

TEST_F(external_tools_test_t, the_diff_against_form_enables_the_revision_fields_and_refuses_what_compares_nothing)
{
  // As the row names below show, choice 0 is the current revision, 1 a specific revision and 2 the
  // local file.
  diff_form_t form;
  form.left_choice = 1;
  form.right_choice = 2;
  // On ready, the left revision field (2) is enabled and the right one (5) disabled. Only a
  // specific choice needs a revision.
  EXPECT_EQ(diff_any_form_callback(form_code_ready, form), 1);
  EXPECT_EQ(form.enabled, (std::map<int, bool> {{2, true}, {5, false}}));
  form.right_choice = 1;
  // Calling the callback with field id 6, the right choice, re-enables the right revision field
  // once that choice turns specific.
  EXPECT_EQ(diff_any_form_callback(6, form), 1);
  EXPECT_TRUE(form.enabled[5]);

  // Each row sets both choices, both revisions and the site's revision, then accepts. An answer of
  // 1 closes the form; 0 keeps it open with the row's warning.
  const struct
  {
    const char *name;
    uint16_t left, right;
    int64_t left_revision, right_revision;
    int32_t site_revision;
    const char *warning; // null: the form closes
  } rows[] = {
    {"both current", 0, 0, 2, 2, 1, "Please choose two different options to compare."},
    {"current against the same specific", 0, 1, 2, 1, 1, "Please choose two different options to compare."},
    {"current against local", 0, 2, 2, 2, 1, nullptr},
    {"local against local", 2, 2, 2, 2, 1, "Please choose two different options to compare."},
    {"two specific revisions", 1, 1, 2, 1, 1, nullptr},
    {"no current revision", 0, 2, 2, 2, 0, "There is no current revision of this file."},
    {"specific revision 0", 1, 2, 0, 2, 1, "There is no current revision of this file."},
    {"a first revision past 32 bits", 1, 2, 4294967297, 2, 1,
     "Specific revision #1: 4294967297 is out of range (the server takes numbers from -2147483648 to 2147483647)."},
    {"a second revision below the 32-bit range", 0, 1, 2, -4294967295, 1,
     "Specific revision #2: -4294967295 is out of range (the server takes numbers from -2147483648 to 2147483647)."},
    {"a revision field not chosen is not read", 0, 2, 4294967297, 4294967297, 1, nullptr},
  };
  for ( const auto &row : rows )
  {
    SCOPED_TRACE(row.name);
    ui.clear();
    form.left_choice = row.left;
    form.right_choice = row.right;
    form.left_revision = row.left_revision;
    form.right_revision = row.right_revision;
    // The current side resolves to site_revision. So "current against the same specific" compares
    // revision 1 with revision 1 and is refused.
    form.site_revision = row.site_revision;
    EXPECT_EQ(diff_any_form_callback(form_code_yes, form), row.warning == nullptr ? 1 : 0);
    EXPECT_EQ(warnings(),
              row.warning == nullptr ? std::vector<std::string> {} : std::vector<std::string> {row.warning});
  }
  // Two different paths may use the same choice, since the files themselves differ.
  form.right_path = "//depot/b.txt";
  form.left_choice = form.right_choice = 0;
  EXPECT_EQ(diff_any_form_callback(form_code_yes, form), 1) << "the same option of two paths";
  // Cancelling closes the form.
  EXPECT_EQ(diff_any_form_callback(form_code_cancel, form), 1);
}

TEST_F(external_tools_test_t, refusals_are_reported_and_leave_no_copy)
{
  // The sync gives a.txt and b.txt working files to copy from.
  sync_all();
  // The second fetch fails: the first copy goes too.
  EXPECT_FALSE(diff_by_association("//depot/a.txt", 1, "//depot/missing.txt", 1));
  // The warning names the side that failed, "Path #2".
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0].rfind("Path #2:\n", 0), 0u) << warnings()[0];
  EXPECT_EQ(leftover_copies(), std::vector<std::string> {});

  // The program cannot be started: the warning, and both copies go.
  ui.clear();
  // A program path that does not exist.
  assocs.by_extension["txt"].program = scratch + "/no such tool";
  EXPECT_FALSE(diff_by_association("//depot/a.txt", 1, "//depot/b.txt", 1));
  ASSERT_EQ(warnings().size(), 1u);
  // The warning starts with the program path and goes on with the arguments. These name temporary
  // copies, so only the prefix is compared.
  EXPECT_EQ(warnings()[0].rfind("Unable to launch process: " + scratch + "/no such tool, with arguments: ", 0), 0u)
    << warnings()[0];
  EXPECT_EQ(leftover_copies(), std::vector<std::string> {});

  // No association: named by the extension, or by the whole path without one.
  ui.clear();
  assocs.by_extension.clear();
  EXPECT_FALSE(diff_by_association("//depot/a.txt", 1, "//depot/b.txt", 1));
  // A name with no dot, opened from the local files, so the warning names the whole path.
  write_local(local("//depot/README"), "r");
  test_selection_view_t view(akui_kind_local_files);
  view.selection = {file_record("//depot/README", 0)};
  EXPECT_EQ(activate("open_file", view), 0);
  EXPECT_EQ(warnings(),
            (std::vector<std::string> {
              "No application is defined for 'txt' files.\nPlease add it in View, Options, File associatations",
              "No application is defined for '" + local("//depot/README")
                + "' files.\nPlease add it in View, Options, File associatations"}));
  EXPECT_EQ(leftover_copies(), std::vector<std::string> {});

  // Databases: one against a text file, and two without a diff association.
  ui.clear();
  // With assocs still empty, each of the two database calls adds one warning, in call order.
  EXPECT_FALSE(diff_by_association("//depot/m.zdb", 1, "//depot/a.txt", 1));
  EXPECT_FALSE(diff_by_association("//depot/m.zdb", 1, "//depot/m.zdb", -4));
  EXPECT_EQ(warnings(), (std::vector<std::string> {"Cannot compare database to non-database",
                                                   "Cannot find a DIFF association for this file extension"}));
}

TEST_F(external_tools_test_t, databases_are_compared_by_the_disassembler)
{
  const std::unique_ptr<disassembler_standin_t> standin = start_standin();
  // Two commits give revisions 1 and 2 of the database.
  server.repository().commit_files("bob", "elsewhere", "db", {{"//depot/m.zdb", "v1"}});
  server.repository().commit_files("bob", "elsewhere", "db", {{"//depot/m.zdb", "v2"}});
  // The association's template: the default options, so that the disassembler removes the copies.
  assocs.by_extension["zdb"] = {"zuk", "", default_diff_arguments().c_str(), {}};
  EXPECT_TRUE(diff_by_association("//depot/m.zdb", 1, "//depot/m.zdb", 2));
  const std::vector<standin_run_t> runs = standin->wait_for_runs(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, "zuk");
  const std::vector<std::string> &args = runs[0].args;
  // The disassembler gets each side by depot path and revision, after -MTL and -MTR.
  EXPECT_NE(std::find(args.begin(), args.end(), "-MTL//depot/m.zdb#1"), args.end());
  EXPECT_NE(std::find(args.begin(), args.end(), "-MTR//depot/m.zdb#2"), args.end());
  // The copies go after the run, so the check waits for them.
  EXPECT_TRUE(pump_until([this] { return leftover_copies().empty(); })) << testing::PrintToString(leftover_copies());
  EXPECT_TRUE(warnings().empty());
}

TEST_F(external_tools_test_t, open_launches_the_viewer_and_logs_a_missing_file)
{
  sync_all();
  test_selection_view_t view(akui_kind_local_files);
  // One present file and one missing file: update answers as it does for a single valid file, and
  // the missing file is only logged.
  view.selection = {file_record("//depot/a.txt", SEL_KNOWN | SEL_PRESENT), file_record("//depot/gone.txt", 0)};
  EXPECT_EQ(update("open_file", view), 3);
  // activate answers 0 here even though the viewer ran.
  EXPECT_EQ(activate("open_file", view), 0);
  // "-view" has no %, so the viewer gets it followed by the working file's path.
  EXPECT_EQ(tool_record(), (std::vector<std::string> {"arg:-view", "arg:" + local("//depot/a.txt"), "content:alpha"}));
  EXPECT_EQ(log_lines(),
            std::vector<std::string> {"can't open file: " + local("//depot/gone.txt") + " doesn't exist\n"});
  view.selection.clear();
  // An empty selection leaves nothing to open.
  EXPECT_EQ(update("open_file", view), 7);
}

// Receives the URLs the desktop would open, each as the path's bytes that the desktop's launcher reads from it.
class url_catcher_t : public QObject
{
  Q_OBJECT

public:
  // With a handler registered for the "file" scheme, QDesktopServices::openUrl calls open() with
  // the URL instead of the desktop. The destructor removes the handler.
  url_catcher_t() { QDesktopServices::setUrlHandler("file", this, "open"); }
  ~url_catcher_t() override { QDesktopServices::unsetUrlHandler("file"); }
  std::vector<std::string> opened;

public slots:
  // The path is taken fully percent-encoded and decoded back to raw bytes. So a folder name that
  // is not UTF-8 comes out as its own bytes.
  void open(const QUrl &url)
  {
    opened.push_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
  }
};

TEST_F(external_tools_test_t, the_containing_folder_and_the_manual_open_through_the_desktop)
{
  // Constructed before anything runs, so every desktop open in this test reaches the catcher.
  url_catcher_t catcher;
  sync_all();
  test_selection_view_t view(akui_kind_local_files);
  // The second file's folder does not exist under the site root.
  view.selection = {file_record("//depot/a.txt", SEL_KNOWN | SEL_PRESENT), file_record("//nowhere/x.txt", 0)};
  EXPECT_EQ(update("open_containing_folder", view), 3);
  EXPECT_EQ(activate("open_containing_folder", view), 0);
  // The folder opened is the file's parent in the site's work directory, opened once.
  EXPECT_EQ(catcher.opened, std::vector<std::string> {site_root + "/depot"});
  EXPECT_EQ(log_lines(), std::vector<std::string> {"Ignoring " + site_root + "/nowhere (not a directory)\n"});
  view.selection = {file_record("//depot/b.txt", SEL_KNOWN)};
  // b.txt is known but not on the site, so there is no folder to open.
  EXPECT_EQ(update("open_containing_folder", view), 7) << "known but not on the site";

  // A folder whose name is not UTF-8 (or holds characters a URL escapes) is opened by its bytes.
  catcher.opened.clear();
  // The byte 0xE9 alone is not valid UTF-8. "%", "#" and "?" would read as an escape, a fragment
  // and a query if left unescaped in a URL.
  for ( const char *folder : {"caf\xE9", "50% #1?"} )
    std::filesystem::create_directories(site_root + "/depot/" + folder);
  // Only the folders exist; the files named in them do not.
  view.selection = {file_record("//depot/caf\xE9/new.txt", 0), file_record("//depot/50% #1?/new.txt", 0)};
  EXPECT_EQ(activate("open_containing_folder", view), 0);
  EXPECT_EQ(catcher.opened, (std::vector<std::string> {site_root + "/depot/caf\xE9", site_root + "/depot/50% #1?"}));

  catcher.opened.clear();
  // open_manual answers 1, unlike the folder action, and opens one PDF through the same handler.
  EXPECT_EQ(activate("open_manual", view), 1);
  ASSERT_EQ(catcher.opened.size(), 1u);
  // Only the file name is compared, since the folder comes from the install directory.
  EXPECT_EQ(std::filesystem::path(catcher.opened[0]).filename(), "akui_user_manual.pdf");
}

TEST_F(external_tools_test_t, without_a_desktop_program_the_folder_and_the_manual_warn_with_their_paths)
{
  // The offscreen platform sets up no program for any file, as a desktop without one for PDF files does.
  sync_all();
  test_selection_view_t view(akui_kind_local_files);
  view.selection = {file_record("//depot/a.txt", SEL_KNOWN | SEL_PRESENT)};
  // The folder action still answers 0 after the failed open, and it adds the warning.
  EXPECT_EQ(activate("open_containing_folder", view), 0);
  EXPECT_EQ(warnings(), std::vector<std::string> {"Cannot open " + site_root
                                                  + "/depot: no program is set up on this desktop to open it."});
  ui.clear();
  EXPECT_EQ(activate("open_manual", view), 1);
  qstring folder;
  // The manual's warning path starts with the install folder and ends with the PDF's name.
  install_dir_string(&folder);
  ASSERT_EQ(warnings().size(), 1u);
  const std::string warning = warnings()[0];
  EXPECT_EQ(warning.rfind("Cannot open " + std::string(folder.c_str()), 0), 0u) << warning;
  EXPECT_TRUE(warning.ends_with("akui_user_manual.pdf: no program is set up on this desktop to open it.")) << warning;
}

} // namespace

#include "external_tools_test.moc"
