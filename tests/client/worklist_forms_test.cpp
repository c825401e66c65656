// The worklist form and "Commit files to new worklist", driven with real keys and clicks against the test server.
#include "client/views/opened_files_chooser.h"
#include "client/views/worklist_forms.h"
#include "forms/inputs/text_area_container.h"
#include "forms/text/text_area.h"
#include "tests/client/worklist_fixture.h"
#include "tests/ui/app/event_pump.h"
#include "tests/ui/app/screenshots.h"
#include "ui/shortcut_table.h"
#include "views/chooser/chooser_actions.h"
#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"

#include <QCheckBox>
#include <QLabel>
#include <QTableView>
#include <QTest>

#include <functional>

namespace {

using WorklistForm = worklist_test_t;

// Binds a key to an action for the scope, as a configuration's SHORTCUTS does (the test session reads none).
class scoped_shortcut_t
{
public:
  // Binds the one key while the object lives; the destructor sets an empty list, so the binding
  // does not reach later tests. The action string is kept by pointer and must outlive the object.
  scoped_shortcut_t(const char *action, const char *key) : action_(action)
  {
    set_action_shortcuts(action_, qvector<qstring> {qstring(key)}, false);
  }
  ~scoped_shortcut_t() { set_action_shortcuts(action_, {}, false); }
  scoped_shortcut_t(const scoped_shortcut_t &) = delete;
  scoped_shortcut_t &operator=(const scoped_shortcut_t &) = delete;

private:
  const char *action_;
};

// The result follows this fixed order, not the buttons' layout; edit mode, for example, gives
// {"Save", "Close"}.
std::vector<std::string> visible_buttons(QDialog &dialog)
{
  std::vector<std::string> out;
  for ( const char *text : {"Commit", "Save", "Close", "Ok"} )
    if ( worklist_button(dialog, text) != nullptr )
      out.emplace_back(text);
  return out;
}

TEST_F(WorklistForm, CommitSendsTheTrimmedDescriptionAndTheForceFlag)
{
  const int32_t number = open_in_new_worklist("fix", {"//depot/a.txt"});
  const worklist_info_t record = worklist_record(number);
  bool result = false;
  {
    // The single step runs inside show_worklist_form's modal run; the ASSERTs in it return only
    // from the lambda.
    dialog_player_t player({[&](QDialog &dialog) {
      EXPECT_EQ(dialog.windowTitle().toStdString(), "Worklist #" + std::to_string(number));
      EXPECT_EQ(visible_buttons(dialog), (std::vector<std::string> {"Commit", "Save", "Close"}));
      ASSERT_EQ(text_areas(dialog).size(), 1u);
      text_area_t *area = text_areas(dialog)[0];
      EXPECT_EQ(area->toPlainText().toStdString(), "fix");
      EXPECT_FALSE(area->isReadOnly());
      save_screenshot(dialog, "commit-mode");
      // Blanks alone count as no description, so Commit and Save go disabled.
      type_text(area, "   ");
      EXPECT_FALSE(worklist_button(dialog, "Commit")->isEnabled());
      EXPECT_FALSE(worklist_button(dialog, "Save")->isEnabled());
      save_screenshot(dialog, "blank-description");
      // The text ends in a Return and one space, so the cursor stands on block 1 at position 1,
      // and the status label must read "Line:2\tColumn:2".
      type_text(area, "fixed the alpha  \n ");
      EXPECT_TRUE(worklist_button(dialog, "Commit")->isEnabled());
      // Below the description: where the typing left the cursor, on the second line.
      auto *container = dialog.findChild<text_area_container_t *>();
      ASSERT_NE(container, nullptr);
      const QTextCursor cursor = area->textCursor();
      EXPECT_EQ(cursor.blockNumber(), 1);
      EXPECT_EQ(container->status_label()->text(),
                QStringLiteral("Line:%1\tColumn:%2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
      save_screenshot(dialog, "commit-form-status-line");
      QCheckBox *force = check_box_of(dialog, "Force committing");
      ASSERT_NE(force, nullptr);
      // Clicks 4 pixels from the left edge, on the box itself rather than the middle of its label.
      QTest::mouseClick(force, Qt::LeftButton, {}, QPoint(4, force->height() / 2));
      EXPECT_TRUE(force->isChecked());
      click_button(dialog, "Commit");
    }});
    result = show_worklist_form(record, worklist_form_commit);
  }
  EXPECT_TRUE(result);
  const auto commits = commit_requests();
  ASSERT_EQ(commits.size(), 1u);
  // The typed "fixed the alpha  \n " is sent with its trailing blanks and line feed trimmed.
  EXPECT_EQ(commits[0].description, "fixed the alpha");
  EXPECT_EQ(commits[0].worklist, number);
  EXPECT_EQ(commits[0].force, 1);
  EXPECT_TRUE(edit_worklist_requests().empty()) << "Commit does not save the description separately";
}

TEST_F(WorklistForm, CloseAsksOnlyAfterAChange)
{
  const int32_t number = open_in_new_worklist("fix", {"//depot/a.txt"});
  const worklist_info_t record = worklist_record(number);
  // The scripted 0 answers the first question; the step then types the stored text back, and the
  // second Close must close without asking.
  ui.script(ui_code_question, 0); // the first question: No, keep the form
  bool result = true;
  {
    dialog_player_t player({[&](QDialog &dialog) {
      text_area_t *area = text_areas(dialog)[0];
      type_text(area, "something else");
      click_button(dialog, "Close");
      EXPECT_EQ(ui.requests_of(ui_code_question).size(), 1u);
      EXPECT_TRUE(dialog.isVisible()) << "No keeps the form";
      type_text(area, "fix");
      click_button(dialog, "Close");
      EXPECT_EQ(ui.requests_of(ui_code_question).size(), 1u) << "the saved text again: nothing to ask";
    }});
    result = show_worklist_form(record, worklist_form_edit);
  }
  // Close ends the form with false and sends neither an edit nor a commit.
  EXPECT_FALSE(result);
  const auto questions = ui.requests_of(ui_code_question);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].text.find("All changes will be lost."), std::string::npos);
  EXPECT_TRUE(edit_worklist_requests().empty());
  EXPECT_TRUE(commit_requests().empty());
}

// A stored description that ends in white space, left as it was, is unchanged: no way of closing the form asks,
// and nothing is sent.
TEST_F(WorklistForm, AnUntouchedDescriptionEndingInBlanksClosesWithoutAQuestion)
{
  const int32_t number = open_in_new_worklist("fix\n", {"//depot/a.txt"});
  ASSERT_EQ(std::string(worklist_record(number).description.c_str()), "fix\n");
  struct row_t
  {
    const char *what;
    int mode;
    std::function<void(QDialog &)> close;
  };
  // Each row closes the same unchanged form in a different way; the mode matters because Escape is
  // tried in commit mode.
  const row_t rows[] = {
    {"Close in edit mode", worklist_form_edit, [](QDialog &dialog) { click_button(dialog, "Close"); }},
    {"Escape in commit mode", worklist_form_commit,
     [](QDialog &dialog) { QTest::keyClick(text_areas(dialog)[0], Qt::Key_Escape); }},
    {"the window's close button", worklist_form_edit, [](QDialog &dialog) { EXPECT_TRUE(dialog.close()); }},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    {
      dialog_player_t player({[&](QDialog &dialog) {
        EXPECT_EQ(text_areas(dialog)[0]->toPlainText(), QStringLiteral("fix\n"));
        row.close(dialog);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); })) << "Escape clicks Close after 100 ms";
      }});
      // The record is read again on each row; that request is not among the ones checked below.
      EXPECT_FALSE(show_worklist_form(worklist_record(number), row.mode));
      EXPECT_EQ(player.played(), 1u);
    }
    // The ui and server records are not cleared between rows, so each check also covers the rows
    // before it.
    EXPECT_TRUE(ui.requests_of(ui_code_question).empty());
    EXPECT_TRUE(edit_worklist_requests().empty());
    EXPECT_TRUE(commit_requests().empty());
  }
}

// The window's own close button throws the edits away as Close does: it asks first, and No keeps the form.
TEST_F(WorklistForm, ClosingTheWindowWithEditsAsksFirst)
{
  const int32_t number = open_in_new_worklist("fix", {"//depot/a.txt"});
  // Answers are used in the order they are scripted: the first close gets 0, the second 1.
  ui.script(ui_code_question, 0); // No: keep the form
  ui.script(ui_code_question, 1); // Yes: throw the edits away
  {
    dialog_player_t player({[&](QDialog &dialog) {
      type_text(text_areas(dialog)[0], "half done");
      // close() returns false when the question's No refuses it, and the typed text must still be
      // there.
      EXPECT_FALSE(dialog.close());
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(text_areas(dialog)[0]->toPlainText(), QStringLiteral("half done"));
      EXPECT_TRUE(dialog.close());
    }});
    EXPECT_FALSE(show_worklist_form(worklist_record(number), worklist_form_commit));
  }
  EXPECT_EQ(ui.requests_of(ui_code_question).size(), 2u);
  EXPECT_TRUE(edit_worklist_requests().empty());
  EXPECT_TRUE(commit_requests().empty());
}

// In edit mode the form has no Commit button: the description's accept keys commit nothing.
TEST_F(WorklistForm, TheAcceptKeysOfTheDescriptionCommitNothingInEditMode)
{
  const int32_t number = open_in_new_worklist("fix", {"//depot/a.txt"});
  // The scripted 1 answers the question that Close asks about the changed text, so the form ends
  // without saving.
  ui.script(ui_code_question, 1);
  {
    dialog_player_t player({[&](QDialog &dialog) {
      text_area_t *area = text_areas(dialog)[0];
      type_text(area, "fixed");
      // Ctrl+Return, keypad Ctrl+Enter and Alt+K are tried in turn; none may end the form in edit
      // mode.
      QTest::keyClick(area, Qt::Key_Return, Qt::ControlModifier);
      QTest::keyClick(area, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
      QTest::keyClick(area, Qt::Key_K, Qt::AltModifier);
      EXPECT_TRUE(dialog.isVisible());
      click_button(dialog, "Close");
    }});
    EXPECT_FALSE(show_worklist_form(worklist_record(number), worklist_form_edit));
  }
  EXPECT_TRUE(commit_requests().empty());
  EXPECT_TRUE(edit_worklist_requests().empty());
}

TEST_F(WorklistForm, SaveWritesTheDescriptionAndEndsTheForm)
{
  const int32_t number = open_in_new_worklist("fix", {"//depot/a.txt"});
  bool result = false;
  {
    dialog_player_t player({[&](QDialog &dialog) {
      EXPECT_EQ(visible_buttons(dialog), (std::vector<std::string> {"Save", "Close"}));
      EXPECT_EQ(check_box_of(dialog, "Force committing"), nullptr);
      type_text(text_areas(dialog)[0], "better words \n");
      save_screenshot(dialog, "edit-mode");
      click_button(dialog, "Save");
    }});
    result = show_worklist_form(worklist_record(number), worklist_form_edit);
  }
  EXPECT_TRUE(result);
  // The typed "better words \n" is sent trimmed to "better words", and the server's record then
  // holds that same text.
  EXPECT_EQ(edit_worklist_requests(), (std::vector<std::pair<int32_t, std::string>> {{number, "better words"}}));
  EXPECT_EQ(std::string(worklist_record(number).description.c_str()), "better words");
}

TEST_F(WorklistForm, ViewModeIsReadOnlyAndSendsNothing)
{
  const int32_t number = open_in_new_worklist("look only", {"//depot/a.txt"});
  const worklist_info_t record = worklist_record(number);
  // Cleared again because worklist_record itself sends a request; request_types() can then prove
  // view mode sent nothing.
  server.clear_received();
  bool result = true;
  {
    dialog_player_t player({[&](QDialog &dialog) {
      EXPECT_EQ(visible_buttons(dialog), (std::vector<std::string> {"Ok"}));
      EXPECT_TRUE(text_areas(dialog)[0]->isReadOnly());
      // Typing into the read-only area must leave the stored text as it was.
      QTest::keyClicks(text_areas(dialog)[0], "typed");
      EXPECT_EQ(text_areas(dialog)[0]->toPlainText().toStdString(), "look only");
      save_screenshot(dialog, "view-mode");
      click_button(dialog, "Ok");
    }});
    result = show_worklist_form(record, worklist_form_view);
  }
  EXPECT_FALSE(result);
  EXPECT_TRUE(request_types().empty());
}

TEST_F(WorklistForm, AnEmptyWorklistClosesTheFormWithCommitAndCounts)
{
  int32_t number = -1;
  // A worklist with no files, made directly so no file is opened in it.
  ASSERT_EQ(app().facade.add_worklist(&number, "empty"), 0);
  server.clear_received();
  bool result = false;
  {
    dialog_player_t player({[&](QDialog &dialog) { click_button(dialog, "Commit"); }});
    result = show_worklist_form(worklist_record(number), worklist_form_commit);
  }
  // The form closed with Commit: the caller refreshes as after any commit.
  EXPECT_TRUE(result);
  EXPECT_EQ(commit_requests().size(), 1u);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_NE(warnings()[0].find("Failed to commit worklist"), std::string::npos);
}

TEST_F(WorklistForm, AFailedCommitKeepsTheFormOpen)
{
  const int32_t number = open_in_new_worklist("fix", {"//depot/a.txt"});
  const worklist_info_t record = worklist_record(number);
  // The commit's reply is replaced by a raw failure frame; its numbers are passed as they are.
  server.add_fault({server_fault_t::raw_reply, COMMIT_WORKLIST, 0, RPC_OK, {fail_frame(48, "//depot/a.txt")}});
  bool result = true;
  {
    dialog_player_t player({[&](QDialog &dialog) {
      click_button(dialog, "Commit");
      // A failed commit leaves the form open with one warning, and only Close ends it, with false.
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(warnings().size(), 1u);
      click_button(dialog, "Close");
    }});
    result = show_worklist_form(record, worklist_form_commit);
  }
  EXPECT_FALSE(result);
  EXPECT_EQ(commit_requests().size(), 1u);
}

TEST_F(WorklistForm, CommitWithFilesListsThemAndCommits)
{
  // Delete is bound so the key would reach the list's delete action if this list allowed one.
  const scoped_shortcut_t delete_key(chooser_delete_action, "Del");
  const int32_t number = open_in_new_worklist("both", {"//depot/a.txt", "//depot/b.txt"});
  bool result = false;
  {
    dialog_player_t player({[&](QDialog &dialog) {
      auto *list = dialog.findChild<chooser_widget_t *>();
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->widget_kind(), akui_kind_worklist_files);
      EXPECT_EQ(list->source()->item_count(), 2u);
      // This list only shows the worklist: the Delete key removes nothing from it.
      QTableView *table = list->table();
      // Selects row 0 with a click before pressing Delete, so the key has a row to act on.
      QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
      QTest::keyClick(table, Qt::Key_Delete);
      QCoreApplication::processEvents();
      EXPECT_EQ(list->source()->item_count(), 2u);
      EXPECT_EQ(table->model()->rowCount(), 2);
      EXPECT_NE(check_box_of(dialog, "Force committing"), nullptr);
      save_screenshot(dialog, "commit-with-files");
      click_button(dialog, "Commit");
    }});
    result = show_worklist_form(worklist_record(number), worklist_form_commit_with_files);
  }
  EXPECT_TRUE(result);
  ASSERT_EQ(commit_requests().size(), 1u);
  // The Force box was never clicked, so force is 0.
  EXPECT_EQ(commit_requests()[0].force, 0);
}

TEST_F(WorklistForm, AFailedFileFetchShowsTheFormWithoutAList)
{
  const int32_t number = open_in_new_worklist("both", {"//depot/a.txt"});
  const worklist_info_t record = worklist_record(number);
  // The file list's fetch fails; the form must still show, without a list but with the Force box.
  server.add_fault({server_fault_t::raw_reply, GET_WORKLIST_FILES, 0, RPC_OK, {fail_frame(37, "gone")}});
  {
    dialog_player_t player({[&](QDialog &dialog) {
      EXPECT_EQ(dialog.findChild<chooser_widget_t *>(), nullptr);
      EXPECT_NE(check_box_of(dialog, "Force committing"), nullptr);
      click_button(dialog, "Close");
    }});
    EXPECT_FALSE(show_worklist_form(record, worklist_form_commit_with_files));
  }
  bool logged = false;
  for ( const std::string &line : log_lines() )
    logged = logged || line.find("Failed to retrieve worklist files") != std::string::npos;
  EXPECT_TRUE(logged);
}

// Six opened files, with hostile paths among them.
qvector<worklist_file_t> six_rows()
{
  qvector<worklist_file_t> rows;
  const char *paths[] = {"//depot/a.txt", "", "//depot/x\x02y.txt", "//depot/d.txt", "//depot/e.txt", "//depot/f.txt"};
  int32_t revision = 1;
  for ( const char *path : paths )
  {
    worklist_file_t file;
    file.path = path;
    file.site_revision = revision;
    file.last_revision = revision + 1;
    file.worklist = 7;
    file.action = uint8_t(revision % 8);
    rows.push_back(file);
    ++revision;
  }
  return rows;
}

TEST(OpenedFilesChooser, RemovingRowsOneAndFourOfSixSelectsTheRowThatFollowed)
{
  struct case_t
  {
    const char *name;
    qvector<uint64_t> selection;
    std::vector<std::string> left;
    qvector<uint64_t> selected;
  };
  // Rows 1 and 4 go, and the selection becomes index 1, the row that followed the removed row 1. A
  // repeat and the order change nothing. Out-of-range 9 is ignored and removing row 5 leaves index
  // 4, the last row. Removing all rows leaves both lists empty.
  const case_t cases[] = {
    {"rows 1 and 4", {1, 4}, {"//depot/a.txt", "//depot/x\x02y.txt", "//depot/d.txt", "//depot/f.txt"}, {1}},
    {"unsorted with a repeat",
     {4, 1, 4},
     {"//depot/a.txt", "//depot/x\x02y.txt", "//depot/d.txt", "//depot/f.txt"},
     {1}},
    {"beyond the rows", {9, 5}, {"//depot/a.txt", "", "//depot/x\x02y.txt", "//depot/d.txt", "//depot/e.txt"}, {4}},
    {"every row", {0, 1, 2, 3, 4, 5}, {}, {}},
  };
  for ( const case_t &c : cases )
  {
    qvector<worklist_file_t> rows = six_rows();
    // The chooser edits the caller's rows in place, which is why the test reads rows after
    // delete_items.
    opened_files_chooser_t chooser(&rows, opened_files_removable_flags, true);
    qvector<uint64_t> selection = c.selection;
    EXPECT_EQ(chooser.delete_items(&selection), chooser_rebuild) << c.name;
    std::vector<std::string> left;
    for ( const worklist_file_t &file : rows )
      left.emplace_back(file.path.c_str());
    EXPECT_EQ(left, c.left) << c.name;
    EXPECT_EQ(std::vector<uint64_t>(selection.begin(), selection.end()),
              std::vector<uint64_t>(c.selected.begin(), c.selected.end()))
      << c.name;
  }
}

TEST(OpenedFilesChooser, RowsAndTheCollectedSelection)
{
  qvector<worklist_file_t> rows = six_rows();
  opened_files_chooser_t three(&rows, opened_files_removable_flags, true);
  EXPECT_EQ(three.widget_kind(), akui_kind_worklist_files);
  EXPECT_STREQ(three.popup_names[1].c_str(), "Remove from commit...");
  qstring texts[3];
  // Row 1's path is empty, so its first column is only "#2/3", the site and last revisions 2 and 3
  // of six_rows.
  three.describe_row(texts, nullptr, nullptr, 1);
  EXPECT_STREQ(texts[0].c_str(), "#2/3");
  EXPECT_STREQ(texts[1].c_str(), "7");
  EXPECT_STREQ(texts[2].c_str(), "del");
  // The listed variant shows two columns and has no "Remove from commit..." entry; its row 2 joins
  // the path with "#3/4".
  opened_files_chooser_t two(&rows, opened_files_listed_flags, false);
  EXPECT_TRUE(two.popup_names[1].empty());
  qstring pair[2];
  two.describe_row(pair, nullptr, nullptr, 2);
  EXPECT_STREQ(pair[0].c_str(), "//depot/x\x02y.txt#3/4");
  EXPECT_STREQ(pair[1].c_str(), "edit");

  selected_files_t out;
  // Indices 99 and -1 are outside the six rows and are skipped, so only rows 2 and 1 are
  // collected, in that order.
  EXPECT_TRUE(collect_opened_files_selection(&out, rows, {2, 1, 99, -1}, WANT_PATH | WANT_WORKLIST | WANT_PRESENT));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_STREQ(out[0].path.c_str(), "//depot/x\x02y.txt");
  EXPECT_EQ(out[0].worklist, 7);
  EXPECT_EQ(out[0].flags, SEL_PRESENT);
  EXPECT_EQ(out[1].flags, 0u) << "a file opened for delete has no local copy";
  selected_files_t bare;
  EXPECT_TRUE(collect_opened_files_selection(&bare, rows, {0}, WANT_PATH));
  // Asked for the path alone, the worklist stays -1 and the flags 0.
  EXPECT_EQ(bare[0].worklist, -1);
  EXPECT_EQ(bare[0].flags, 0u);
}

TEST_F(WorklistForm, CommitFilesToNewWorklistRemovesRowsAndAnswersCommit)
{
  // The shipped configuration's key of the lists' Delete, which the form's modal run must pass to its list.
  const scoped_shortcut_t delete_key(chooser_delete_action, "Del");
  qvector<worklist_file_t> rows = six_rows();
  qstring description;
  uint16_t force = 0;
  int answer = -5;
  {
    dialog_player_t player({[&](QDialog &dialog) {
      EXPECT_EQ(dialog.windowTitle().toStdString(), "Commit files to new worklist");
      // The button must exist yet start disabled, since the description is still empty.
      EXPECT_NE(worklist_button(dialog, "Commmit"), nullptr);
      EXPECT_FALSE(worklist_button(dialog, "Commmit")->isEnabled());
      auto *list = dialog.findChild<chooser_widget_t *>();
      ASSERT_NE(list, nullptr);
      QTableView *table = list->table();
      // The rows reach the table asynchronously, so the step waits until all six are shown before
      // clicking.
      ASSERT_TRUE(pump_until([&] { return table->model()->rowCount() == 6; }, std::chrono::seconds(2)));
      const auto click_row = [&](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers,
                          table->visualRect(table->model()->index(row, 0)).center());
      };
      // A plain click on row 1 and a Ctrl+click on row 4 select both rows.
      click_row(1, {});
      click_row(4, Qt::ControlModifier);
      // The Delete key is "Remove from commit..." on the rows the clicks selected.
      QTest::keyClick(table, Qt::Key_Delete);
      // rows is the caller's vector, and removing the two selected rows leaves four in it.
      EXPECT_TRUE(pump_until([&] { return rows.size() == 4; }, std::chrono::seconds(2)));
      EXPECT_TRUE(pump_until([&] { return list->source()->item_count() == 4; }, std::chrono::seconds(2)));
      save_screenshot(dialog, "after-remove");
      type_text(text_areas(dialog)[0], "part of it ");
      QTest::mouseClick(check_box_of(dialog, "Force committing"), Qt::LeftButton, {}, QPoint(4, 8));
      click_button(dialog, "Commmit");
    }});
    // On Commmit the caller's description, rows and force are filled in: "part of it " is trimmed,
    // and the clicked box gives force 1.
    answer = ask_commit_files(&description, &rows, &force);
  }
  EXPECT_EQ(answer, commit_files_commit);
  EXPECT_STREQ(description.c_str(), "part of it");
  EXPECT_EQ(force, 1);
  ASSERT_EQ(rows.size(), 4u);
  // The row that followed the removed empty-path row is now at index 1.
  EXPECT_STREQ(rows[1].path.c_str(), "//depot/x\x02y.txt");
}

// With an empty description Commmit and Save are disabled, and no key of the description field presses Commmit:
// the form stays until Cancel.
TEST_F(WorklistForm, CommitFilesToNewWorklistTakesNoAcceptKeyWithoutADescription)
{
  qvector<worklist_file_t> rows = six_rows();
  qstring description;
  uint16_t force = 0;
  int answer = -5;
  {
    dialog_player_t player({[&](QDialog &dialog) {
      text_area_t *area = text_areas(dialog)[0];
      // Two blanks count as an empty description, so the accept keys below must leave the form up.
      type_text(area, "  ");
      ASSERT_FALSE(worklist_button(dialog, "Commmit")->isEnabled());
      QTest::keyClick(area, Qt::Key_Return, Qt::ControlModifier);
      QTest::keyClick(area, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
      QTest::keyClick(area, Qt::Key_K, Qt::AltModifier);
      EXPECT_TRUE(dialog.isVisible());
      click_button(dialog, "Cancel");
    }});
    answer = ask_commit_files(&description, &rows, &force);
  }
  EXPECT_EQ(answer, commit_files_cancelled);
  EXPECT_TRUE(commit_requests().empty());
}

} // namespace

namespace {

// Double click and Enter on a row of the list open its file ("open_file", here reporting the missing local
// file); the form stays open and keeps its rows.
TEST_F(WorklistForm, ActivatingARowOfTheFileListOpensTheFile)
{
  qvector<worklist_file_t> rows = six_rows();
  qstring description;
  uint16_t force = 0;
  // The local copy of //depot/d.txt is never written, so opening row 3 logs this one line.
  const std::string missing = "can't open file: " + local("//depot/d.txt") + " doesn't exist\n";
  int answer = -5;
  {
    dialog_player_t player({[&](QDialog &dialog) {
      auto *list = dialog.findChild<chooser_widget_t *>();
      ASSERT_NE(list, nullptr);
      QTableView *table = list->table();
      ASSERT_TRUE(pump_until([&] { return table->model()->rowCount() == 6; }, std::chrono::seconds(2)));
      const QPoint at = table->visualRect(table->model()->index(3, 0)).center();
      // The first click selects row 3; the double click then activates it.
      QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
      EXPECT_TRUE(pump_until([&] { return log_lines() == std::vector<std::string> {missing}; },
                             std::chrono::seconds(2)));
      // Return on the selected row activates it again, so the same line is logged twice.
      QTest::keyClick(table, Qt::Key_Return);
      EXPECT_TRUE(pump_until(
        [&] {
          return log_lines() == std::vector<std::string> {missing, missing};
        },
        std::chrono::seconds(2)));
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(list->source()->item_count(), 6u);
      click_button(dialog, "Cancel");
    }});
    answer = ask_commit_files(&description, &rows, &force);
  }
  EXPECT_EQ(answer, commit_files_cancelled);
  // Opening files removed no rows from the caller's vector.
  EXPECT_EQ(rows.size(), 6u);
}

} // namespace
