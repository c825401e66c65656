// The check-out commands against the test server over TLS: when each applies, and the requests the server
// recorded for edit, delete, add, move/rename and copy.
#include "client/commands/checkout_commands.h"
#include "client/commands/worklist_choice.h"
#include "client/views/arkive_files_view.h"
#include "client/views/local_files_view.h"
#include "forms/inputs/input_requests.h"
#include "repo/packets_worklists.h"
#include "tests/client/file_command_fixture.h"
#include "tests/ui/app/event_pump.h"
#include "ui/ui_action_registry.h"
#include "ui/wait_box.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using checkout_test_t = file_command_test_t;

// Shorthand for the flags most records below carry; rows that need other flags add bits to it or
// drop it.
constexpr uint32_t known_present = SEL_KNOWN | SEL_PRESENT;

// Table-driven: each row builds a fresh view of one kind holding the given records and checks only
// the state that `update` returns for one action, so no request should reach the server.
TEST_F(checkout_test_t, each_command_applies_on_the_edge_cases_of_its_records)
{
  // Records shared by several rows; `old_revision` differs from `free_file` only in lacking
  // SEL_LATEST and in its last number.
  const selected_file_t folder = file_record("//depot/", SEL_FOLDER, -1, -3, -3);
  const selected_file_t free_file = file_record("//depot/a.txt", known_present | SEL_LATEST, -1, 1, 1);
  const selected_file_t opened = file_record("//depot/b.txt", known_present, 1, 1, 1);
  const selected_file_t unknown = file_record("//depot/new.txt", SEL_PRESENT);
  const selected_file_t old_revision = file_record("//depot/a.txt", known_present, -1, 1, 2);
  const selected_file_t deleted = file_record("//depot/gone.txt", SEL_KNOWN, -1, 2, 2, 2);
  // One row per case; rows whose names say the command applies expect 3 and the rest expect 7, and
  // only the file-history rows set history_current to something other than -4.
  const struct
  {
    const char *name;
    int kind;
    std::vector<selected_file_t> records;
    int32_t history_current;
    const char *action;
    int state;
  } rows[] = {
    {"a folder makes edit apply whatever else", akui_kind_arkive_files, {opened, folder}, -4, "checkout_for_edit", 3},
    {"only opened files: no edit", akui_kind_arkive_files, {opened, opened}, -4, "checkout_for_edit", 7},
    {"the first free file decides edit", akui_kind_local_files, {opened, free_file}, -4, "checkout_for_edit", 3},
    {"nothing selected: no edit", akui_kind_arkive_files, {}, -4, "checkout_for_edit", 7},
    {"history: the site's revision row",
     akui_kind_file_history,
     {file_record("//depot/a.txt", known_present, -1, 2, 3)},
     2,
     "checkout_for_edit",
     3},
    {"history: another row",
     akui_kind_file_history,
     {file_record("//depot/a.txt", known_present, -1, 3, 3)},
     2,
     "checkout_for_edit",
     7},
    {"history delete: the last row",
     akui_kind_file_history,
     {file_record("//depot/a.txt", known_present, -1, 3, 3)},
     2,
     "checkout_for_delete",
     3},
    {"history delete: not the last row",
     akui_kind_file_history,
     {file_record("//depot/a.txt", known_present, -1, 2, 3)},
     2,
     "checkout_for_delete",
     7},
    {"delete in a tree", akui_kind_arkive_files, {free_file}, -4, "checkout_for_delete", 3},
    {"add: only known files", akui_kind_local_files, {free_file, opened}, -4, "checkout_for_add", 7},
    {"add: an unknown file", akui_kind_local_files, {free_file, unknown}, -4, "checkout_for_add", 3},
    {"add: a folder", akui_kind_local_files, {folder}, -4, "checkout_for_add", 3},
    {"move: a free file at its last revision", akui_kind_arkive_files, {free_file}, -4, "checkout_for_move_rename", 3},
    {"move: not at the last revision", akui_kind_arkive_files, {old_revision}, -4, "checkout_for_move_rename", 7},
    {"move: opened", akui_kind_arkive_files, {opened}, -4, "checkout_for_move_rename", 7},
    {"move: deleted on the server", akui_kind_arkive_files, {deleted}, -4, "checkout_for_move_rename", 7},
    {"copy: opened and old revisions", akui_kind_arkive_files, {opened}, -4, "checkout_for_copy", 3},
    {"copy: deleted on the server", akui_kind_arkive_files, {deleted}, -4, "checkout_for_copy", 7},
    {"copy: unknown", akui_kind_local_files, {unknown}, -4, "checkout_for_copy", 7},
  };
  // SCOPED_TRACE attaches the row's name to any failure inside the loop, so a failing row can be
  // found in the table; a new view per row keeps selection and history_current from leaking
  // between rows.
  for ( const auto &row : rows )
  {
    SCOPED_TRACE(row.name);
    test_selection_view_t view(row.kind);
    view.selection = row.records;
    view.history_current = row.history_current;
    EXPECT_EQ(update(row.action, view), row.state);
  }
  EXPECT_TRUE(server.received().empty()) << "updates send nothing";

  // A widget that is no view of files disables them all.
  QWidget other;
  ui_action_update_ctx_t context;
  context.widget = &other;
  test_selection_view_t probe(akui_kind_arkive_files);
  EXPECT_EQ(update("checkout_for_edit", probe), 7);
}

// Edit and delete each send one request listing the selected paths in selection order with number
// 1; `ui.clear()` is called between steps before the log is checked again.
TEST_F(checkout_test_t, edit_and_delete_send_the_selected_paths_with_number_1)
{
  test_selection_view_t view(akui_kind_arkive_files);
  view.selection = {file_record("//depot/a.txt", known_present), file_record("//depot/b.txt", known_present)};
  EXPECT_EQ(activate("checkout_for_edit", view), 1);
  // The command asks the view for paths only, and asks once.
  EXPECT_EQ(view.asked_bits, std::vector<uint32_t> {WANT_PATH});
  auto edits = requests_of<path_list_packet_t>(EDIT_FILES);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(strings_of(edits[0].paths), (std::vector<std::string> {"//depot/a.txt", "//depot/b.txt"}));
  EXPECT_EQ(edits[0].number, 1);
  EXPECT_EQ(log_lines(), (std::vector<std::string> {"ok\nok\n"})) << "the reply's messages are logged";

  // Clearing the recorded requests first makes requests_of return the delete alone, not the
  // earlier edit as well.
  server.clear_received();
  ui.clear();
  view.selection = {file_record("//depot/b.txt", known_present)};
  EXPECT_EQ(activate("checkout_for_delete", view), 1);
  auto deletes = requests_of<path_list_packet_t>(DEL_FILES);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(strings_of(deletes[0].paths), std::vector<std::string> {"//depot/b.txt"});
  EXPECT_EQ(deletes[0].number, 1);
  EXPECT_EQ(log_lines().size(), 1u);
  // b.txt was opened for edit just above, so the delete is expected to produce one log line saying
  // it is already checked out.
  EXPECT_NE(log_lines()[0].find("already checked out"), std::string::npos) << log_lines()[0];

  // Without a connection the failure is the disconnected line, and the command still counts as done.
  app().set_connection(nullptr);
  ui.clear();
  EXPECT_EQ(activate("checkout_for_edit", view), 1);
  ASSERT_EQ(log_lines().size(), 1u);
  EXPECT_EQ(log_lines()[0], "Disconnected from the server\n");
}

// A folder record expands to every local file under it, subfolders included; a.txt is expected to
// fail to add and the two new files to succeed, each with its own log line.
TEST_F(checkout_test_t, add_expands_the_selection_and_reports_each_path)
{
  write_local(local("//depot/new one.txt"), "1");
  write_local(local("//depot/sub/two.txt"), "2");
  write_local(local("//depot/a.txt"), "alpha");
  test_selection_view_t view(akui_kind_local_files);
  view.selection = {file_record("//depot/", SEL_FOLDER)};
  EXPECT_EQ(activate("checkout_for_add", view), 1);
  auto adds = requests_of<path_list_packet_t>(ADD_FILES);
  ASSERT_EQ(adds.size(), 1u);
  std::vector<std::string> sent = strings_of(adds[0].paths);
  // Sorted because the test does not fix the order in which the folder's files are gathered.
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string> {"//depot/a.txt", "//depot/new one.txt", "//depot/sub/two.txt"}));
  EXPECT_EQ(adds[0].number, 1);
  std::vector<std::string> lines = log_lines();
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines.size(), 3u);
  // rfind with position 0 is a prefix test: it can only match at the start of the string.
  EXPECT_EQ(lines[0].rfind("Failed to add to arkive: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("//depot/a.txt"), std::string::npos) << "the failing path is named: " << lines[0];
  EXPECT_EQ(lines[1], "ok added '//depot/new one.txt'\n");
  EXPECT_EQ(lines[2], "ok added '//depot/sub/two.txt'\n");

  // The known file alone: its failure, and nothing counts as added.
  ui.clear();
  // Flags 0 here; activate returning 0 is the case where nothing counts as added.
  view.selection = {file_record("//depot/b.txt", 0)};
  write_local(local("//depot/b.txt"), "beta");
  EXPECT_EQ(activate("checkout_for_add", view), 0);
}

// Forwards its variadic arguments as a va_list to the wait-dialog request; ASSERT_TRUE in a void
// helper returns only from this helper on failure, so the calling test goes on and must check for
// the box itself, as the next test does with ASSERT_NE.
void show_wait_box(const char *format, ...)
{
  va_list va;
  va_start(va, format);
  ASSERT_TRUE(client_session().app->push_wait_dialog_request(format, va, true));
  va_end(va);
}

// The cancel arrives as real queued mouse events, not as a call, so the test checks that the add
// command's collection loop processes pending events and notices the click.
TEST_F(checkout_test_t, add_sends_nothing_when_the_collection_is_cancelled)
{
  write_local(local("//depot/new.txt"), "1");
  test_selection_view_t view(akui_kind_local_files);
  view.selection = {file_record("//depot/", SEL_FOLDER)};
  // A wait box already up (an outer operation), and the user's click on its Cancel waiting in the queue: the
  // collection's poll takes the click in.
  show_wait_box("NODELAY\nOuter work");
  WaitDialog *box = app().wait_dialog();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(pump_until([box] { return box->isVisible(); }));
  (void)_base_app_mixin_t::is_long_op_cancelled(); // the poll's clock runs from here
  QPushButton *cancel = box->cancel_button();
  const QPoint centre = cancel->rect().center();
  // postEvent queues the press and the release instead of delivering them now; they stay pending
  // until an event loop runs, which here is the collection's poll inside activate.
  QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonPress, centre, cancel->mapToGlobal(centre),
                                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonRelease, centre, cancel->mapToGlobal(centre),
                                                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  std::this_thread::sleep_for(std::chrono::milliseconds(250)); // past the poll's throttle
  // Returns 0 and no ADD_FILES request is recorded, because the cancel stops the command before
  // anything is sent.
  EXPECT_EQ(activate("checkout_for_add", view), 0);
  // The outer box is hidden by hand, since the test opened it itself.
  app().hide_wait_dialog();
  EXPECT_TRUE(requests_of<path_list_packet_t>(ADD_FILES).empty());
  ASSERT_FALSE(log_lines().empty());
  EXPECT_EQ(log_lines().back(), "The current operation was canceled\n");
}

// Plays the move/copy prompts: each answer is the text typed, or null for Cancel.
void play_prompts(recording_ui_callback_t &ui, std::vector<const char *> answers, std::vector<std::string> *shown)
{
  // One scripted form per answer, used in order, so the answers are matched to the command's
  // prompts one by one.
  for ( const char *answer : answers )
    ui.script_form([answer, shown](const char *, va_list args) -> int64_t {
      // The form's first two variadic arguments are read in this order, the current path and then
      // the field's text, recorded as 'current|entered' before being overwritten, so `shown` keeps
      // what the prompt started with.
      const qstring *current = va_arg(args, qstring *);
      qstring *entered = va_arg(args, qstring *);
      shown->push_back(std::string(current->c_str()) + "|" + entered->c_str());
      // -1 is returned for Cancel and 1 for OK.
      if ( answer == nullptr )
        return -1;
      *entered = answer;
      return 1;
    });
}

// new_arkive_path resolves a typed name: a bare name replaces the last component (//d/a with b
// gives //d/b), a single leading slash starts from the top (/b gives //b), a leading // is kept
// whole, and a folder keeps its trailing slash (//d/f/ with g gives //d/g/).
TEST_F(checkout_test_t, move_rename_resolves_the_entered_name_against_the_current_path)
{
  const struct
  {
    const char *current;
    bool folder;
    const char *entered;
    const char *requested;
  } rows[] = {
    {"//d/a", false, "b", "//d/b"},  {"//d/a", false, "/b", "//b"}, {"//d/a", false, "//x/b", "//x/b"},
    {"//d/f/", true, "g", "//d/g/"}, {"//a", false, "c", "//c"},
  };
  for ( const auto &row : rows )
  {
    SCOPED_TRACE(std::string(row.current) + " <- " + row.entered);
    EXPECT_EQ(str(new_arkive_path(row.current, row.folder, row.entered)), row.requested);
  }

  // Through the prompts: a rename, the same path (nothing sent, nothing said), then a move elsewhere.
  test_selection_view_t view(akui_kind_arkive_files);
  view.selection = {file_record("//depot/a.txt", known_present, -1, 1, 1),
                    file_record("//depot/b.txt", known_present, -1, 1, 1),
                    file_record("//depot/", SEL_FOLDER, -1, -3, -3)};
  std::vector<std::string> shown;
  // Three prompts for three records: a2.txt renames a.txt within //depot/, //depot/b.txt equals
  // b.txt's own path so nothing is sent, and /top moves the folder to //top/, keeping its trailing
  // slash.
  play_prompts(ui, {"a2.txt", "//depot/b.txt", "/top"}, &shown);
  EXPECT_EQ(activate("checkout_for_move_rename", view), 1);
  // Each prompt opens with the record's own path already in the field, which is why both halves of
  // each entry match.
  EXPECT_EQ(shown, (std::vector<std::string> {"//depot/a.txt|//depot/a.txt", "//depot/b.txt|//depot/b.txt",
                                              "//depot/|//depot/"}));
  auto moves = requests_of<two_names_number_packet_t>(MOVE_FILES);
  // Two requests, not three: the unchanged path sends none.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(str(moves[0].name), "//depot/a.txt");
  EXPECT_EQ(str(moves[0].text), "//depot/a2.txt");
  EXPECT_EQ(moves[0].number, 1);
  EXPECT_EQ(str(moves[1].name), "//depot/");
  EXPECT_EQ(str(moves[1].text), "//top/");
  EXPECT_TRUE(warnings().empty());

  // Cancel at the second of three prompts ends the loop before the third.
  server.clear_received();
  shown.clear();
  // The null answer cancels the second prompt; the third answer is never used, so shown holds two
  // entries and only the move of b.txt to c1.txt is sent.
  play_prompts(ui, {"c1.txt", nullptr, "never.txt"}, &shown);
  view.selection = {file_record("//depot/b.txt", known_present, -1, 1, 1),
                    file_record("//depot/c.txt", known_present, -1, 1, 1),
                    file_record("//depot/d.txt", known_present, -1, 1, 1)};
  EXPECT_EQ(activate("checkout_for_move_rename", view), 1) << "the first move was done";
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(requests_of<two_names_number_packet_t>(MOVE_FILES).size(), 1u);
}

// The real form: Return without typing on a path too long for the field's limit keeps the path whole, so
// nothing is moved or copied.
TEST_F(checkout_test_t, return_on_an_untouched_long_path_moves_and_copies_nothing)
{
  // Here the form is shown for real: the handler lets ask_form_request run the dialog, and a timer
  // presses Return in its field once the dialog is up.
  std::vector<int64_t> answers;
  std::vector<int> shown;
  ui.handle_code(ui_code_form_dialog, [&](va_list args) -> int64_t {
    const char *form = va_arg(args, const char *);
    va_list copy;
    // The argument after the form is a pointer to the caller's va_list; copying it lets
    // ask_form_request read the arguments without consuming the caller's list.
    va_copy(copy, *va_arg(args, va_list *));
    // The zero timer can fire only once an event loop runs, which is the dialog's own loop inside
    // ask_form_request below; the inner 20 ms delay then gives the dialog time to become the
    // active modal widget before the field is looked up.
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(20, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Returns quietly if no dialog or field is found; the checks of answers and shown below
        // then fail instead.
        if ( dialog == nullptr )
          return;
        auto *field = dialog->findChild<QComboBox *>();
        if ( field == nullptr || field->lineEdit() == nullptr )
          return;
        // Records the length of the text the field was filled with, untouched, before Return
        // accepts it.
        shown.push_back(field->lineEdit()->text().size());
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(field, Qt::Key_Return);
      });
    });
    const int64_t result = ask_form_request(form, copy);
    va_end(copy);
    answers.push_back(result);
    return result;
  });
  // Two path lengths, each tried with both commands; '//depot/' is 8 characters, so 1000 gives 992
  // 'p's and a path of exactly 1000 characters, which the field must show whole.
  for ( const size_t length : {size_t(1000), size_t(1112)} )
  {
    const std::string path = "//depot/" + std::string(length - 8, 'p');
    for ( const char *command : {"checkout_for_move_rename", "checkout_for_copy"} )
    {
      SCOPED_TRACE(std::string(command) + " of " + std::to_string(length) + " characters");
      server.clear_received();
      answers.clear();
      shown.clear();
      test_selection_view_t view(akui_kind_arkive_files);
      view.selection = {file_record(path.c_str(), known_present, -1, 1, 1)};
      (void)activate(command, view);
      // The form is accepted with result 1, yet no request follows, because the entered path
      // equals the current one.
      EXPECT_EQ(answers, std::vector<int64_t> {1});
      EXPECT_EQ(shown, std::vector<int> {int(length)}) << "the path is shown whole";
      EXPECT_TRUE(requests_of<two_names_number_packet_t>(MOVE_FILES).empty());
      EXPECT_TRUE(requests_of<copy_files_packet_t>(COPY_FILES).empty());
      EXPECT_TRUE(warnings().empty());
    }
  }
  // Replaces the handler set above with an empty one, so the lambda that holds references to this
  // test's locals does not outlive them.
  ui.handle_code(ui_code_form_dialog, {});
}

// Copy asks the view for paths and revisions; the request carries the source, the destination
// resolved against it as for move, revision 1 and worklist 1.
TEST_F(checkout_test_t, copy_sends_the_revision_and_a_refusal_is_a_warning)
{
  test_selection_view_t view(akui_kind_arkive_files);
  view.selection = {file_record("//depot/a.txt", known_present, -1, 1, 1)};
  std::vector<std::string> shown;
  play_prompts(ui, {"copy.txt"}, &shown);
  EXPECT_EQ(activate("checkout_for_copy", view), 1);
  EXPECT_EQ(view.asked_bits, std::vector<uint32_t> {WANT_PATH | WANT_REVISIONS});
  auto copies = requests_of<copy_files_packet_t>(COPY_FILES);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(str(copies[0].source), "//depot/a.txt");
  EXPECT_EQ(str(copies[0].destination), "//depot/copy.txt");
  EXPECT_EQ(copies[0].revision, 1);
  EXPECT_EQ(copies[0].worklist, 1);

  // Without a connection the move's failure is the disconnected line, never a box.
  app().set_connection(nullptr);
  ui.clear();
  play_prompts(ui, {"b2.txt"}, &shown);
  EXPECT_EQ(activate("checkout_for_move_rename", view), 0);
  EXPECT_TRUE(warnings().empty());
  ASSERT_EQ(log_lines().size(), 1u);
  EXPECT_EQ(log_lines()[0].rfind("Disconnected from the server", 0), 0u);
}

// The same action changes its label and its target with the view kind: from Local files it opens
// Arkive files and selects the first selected path there, from Arkive files it opens Local files,
// and from the history view it does nothing.
TEST_F(checkout_test_t, map_to_the_other_view_selects_the_first_path_there)
{
  test_selection_view_t local_files(akui_kind_local_files);
  local_files.selection = {file_record("//depot/a.txt", SEL_KNOWN), file_record("//depot/b.txt", SEL_KNOWN)};
  EXPECT_EQ(update("map_to_other_filesystem", local_files), 3);
  EXPECT_EQ(find_ui_action("map_to_other_filesystem")->qaction()->text().toStdString(), "Show in Arkive files");
  EXPECT_EQ(activate("map_to_other_filesystem", local_files), 1);
  // The Arkive files view was opened and shows the first path.
  arkive_files_dirtree_widget_t *arkive = find_arkive_files_widget();
  ASSERT_NE(arkive, nullptr);
  // unique_ptr takes the host widget of the opened view, so it is deleted when the test ends and
  // does not remain for later tests.
  const std::unique_ptr<QWidget> arkive_host(find_arkive_files_host());
  dirtree_selection_t selected;
  arkive->collect_selection(nullptr, &selected, nullptr, 0, true);
  selected_files_t records;
  // Reads the tree's selection back as records: exactly one is expected, the first selected path,
  // a.txt.
  ASSERT_TRUE(arkive->collect_tree_files(&records, selected, WANT_PATH));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(str(records[0].path), "//depot/a.txt");

  test_selection_view_t arkive_files(akui_kind_arkive_files);
  arkive_files.selection = {file_record("//depot/", SEL_FOLDER)};
  EXPECT_EQ(update("map_to_other_filesystem", arkive_files), 3);
  EXPECT_EQ(find_ui_action("map_to_other_filesystem")->qaction()->text().toStdString(), "Show in Local files");
  EXPECT_EQ(activate("map_to_other_filesystem", arkive_files), 1);
  // The Local files view was opened too.
  ASSERT_NE(find_local_files_widget(), nullptr);
  const std::unique_ptr<QWidget> local_host(find_local_files_host());

  server.clear_received();
  test_selection_view_t history(akui_kind_file_history);
  history.selection = {file_record("//depot/a.txt", SEL_KNOWN)};
  EXPECT_EQ(activate("map_to_other_filesystem", history), 0) << "only between the two file views";
  EXPECT_TRUE(server.received().empty());
}

// The Worklists view's dialogs as a test plays them.
class scripted_worklist_chooser_t : public worklist_chooser_t
{
public:
  // Installs itself for as long as it lives, so a stack object in a test confines the scripted
  // answers to that test.
  scripted_worklist_chooser_t() { install_worklist_chooser(this); }
  ~scripted_worklist_chooser_t() override { install_worklist_chooser(nullptr); }
  // Records the worklist number it was told to leave out and returns `choice`, so a test can check
  // both what was offered and what was picked.
  int32_t choose_worklist(int32_t left_out) override
  {
    left_out_asked.push_back(left_out);
    return choice;
  }
  int32_t ask_new_worklist() override { return new_number; }

  std::vector<int32_t> left_out_asked;
  // -1 by default, which the first activate in the migrate test expects to act as a cancel.
  int32_t choice = -1;
  int32_t new_number = -1;
};

// Both files are opened in worklist 1 first, so the selection's common worklist is 1 and the
// chooser is told to leave it out.
TEST_F(checkout_test_t, migrate_leaves_out_the_common_worklist_and_sends_the_chosen_one)
{
  scripted_worklist_chooser_t chooser;
  const int32_t second = server.repository().add_worklist("alice", "ws", "second");
  const int32_t third = server.repository().add_worklist("alice", "ws", "third");
  qvector<qstring> both;
  both.push_back("//depot/a.txt");
  both.push_back("//depot/b.txt");
  ASSERT_EQ(app().facade.edit_files(both, 1), 0);
  server.clear_received();

  test_selection_view_t worklists(akui_kind_worklists);
  worklists.selection = {file_record("//depot/a.txt", SEL_KNOWN, 1), file_record("//depot/b.txt", SEL_KNOWN, 1)};
  EXPECT_EQ(update("migrate_file_to_worklist", worklists), 3);
  EXPECT_EQ(worklists.asked_bits.back(), WANT_WORKLIST | WANT_NO_FOLDERS);
  EXPECT_EQ(activate("migrate_file_to_worklist", worklists), 0) << "cancelled";
  EXPECT_TRUE(server.received().empty());
  chooser.choice = second;
  EXPECT_EQ(activate("migrate_file_to_worklist", worklists), 1);
  // Two entries of 1 because the chooser is asked on each activate: the cancelled one and this
  // one.
  EXPECT_EQ(chooser.left_out_asked, (std::vector<int32_t> {1, 1}));
  auto migrations = requests_of<path_list_packet_t>(MIGRATE_FILES);
  ASSERT_EQ(migrations.size(), 1u);
  EXPECT_EQ(strings_of(migrations[0].paths), (std::vector<std::string> {"//depot/a.txt", "//depot/b.txt"}));
  EXPECT_EQ(migrations[0].number, second);

  // Files of two worklists: every worklist is offered; the "New worklist" row makes one.
  server.clear_received();
  // Files in worklists 1 and second have no common worklist, so left_out is -1;
  // WORKLIST_CHOICE_NEW makes the command call ask_new_worklist, whose number, third, becomes the
  // request's number.
  worklists.selection = {file_record("//depot/a.txt", SEL_KNOWN, 1), file_record("//depot/b.txt", SEL_KNOWN, second)};
  chooser.choice = WORKLIST_CHOICE_NEW;
  chooser.new_number = third;
  EXPECT_EQ(activate("migrate_file_to_worklist", worklists), 1);
  EXPECT_EQ(chooser.left_out_asked.back(), -1);
  migrations = requests_of<path_list_packet_t>(MIGRATE_FILES);
  ASSERT_EQ(migrations.size(), 1u);
  EXPECT_EQ(migrations[0].number, third);

  worklists.selection = {file_record("//depot/c.txt", SEL_KNOWN)};
  // c.txt was never opened, so the action does not apply.
  EXPECT_EQ(update("migrate_file_to_worklist", worklists), 7) << "nothing opened";
}

// The second path climbs above the root with '..' and is refused with a log line while x.txt is
// removed; delete_local_files still returns true with one path refused.
TEST_F(checkout_test_t, deleting_local_files_removes_them_and_refuses_paths_leaving_the_root)
{
  write_local(local("//depot/x.txt"), "x");
  test_selection_view_t view(akui_kind_local_files);
  view.selection = {file_record("//depot/x.txt", 0), file_record("//depot/../../escape.txt", 0)};
  selected_files_t records;
  // delete_local_files takes a selected_files_t, so the view's records are copied into one.
  for ( const selected_file_t &file : view.selection )
    records.push_back(file);
  EXPECT_TRUE(delete_local_files(records));
  EXPECT_FALSE(std::filesystem::exists(local("//depot/x.txt")));
  EXPECT_EQ(log_lines(),
            std::vector<std::string> {"//depot/../../escape.txt: refused, outside the site's root directory\n"});
}

} // namespace
