// The modal chooser dialog driven by real keys and clicks: what OK, Escape and the hosted widget hiding answer,
// the chooser's shortcuts inside it, and its Search button.
#include "tests/ui/app/screenshots.h"
#include "tests/views/chooser_test_support.h"
#include "tests/views/form_request_player.h"
#include "views/chooser/chooser_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

using rows_t = std::vector<uint64_t>;

class ChooserDialog : public docked_chooser_fixture_t
{
protected:
  // Runs `play` on the dialog once it shows (it must end it), while the source opens modally with the default
  // rows; answers what open_chooser answered.
  template <typename Source, typename Default>
  int64_t run_modal(Source *source, const Default *default_selection, std::function<void(TChooserDialog *)> play)
  {
    // The modal flag must be set before open_chooser runs, because the source reads its flags when
    // it opens and only then shows a dialog instead of docking.
    source->flags |= chooser_modal;
    // The zero-delay timer is queued before open_chooser blocks. It fires inside the dialog's own
    // event loop, so the active modal widget found there is the chooser dialog.
    QTimer::singleShot(0, [play] {
      auto *dialog = qobject_cast<TChooserDialog *>(QApplication::activeModalWidget());
      if ( dialog == nullptr )
        return;
      (void)QTest::qWaitForWindowExposed(dialog);
      // Settling first lets the pending show and layout events finish, so the player's keys reach
      // a laid-out table.
      settle();
      play(dialog);
      // A player that failed half-way must not leave the test waiting.
      if ( dialog->isVisible() )
        dialog->reject();
    });
    // Returns only after the dialog has closed, with whatever open_chooser answered for the key or
    // click the player sent.
    return source->open_chooser(default_selection);
  }
  static void press(TChooserDialog *dialog, int key, Qt::KeyboardModifiers modifiers = {})
  {
    // Keys go to the table, which holds the focus in the dialog, so its shortcuts and cursor keys
    // behave as a user would see them.
    QTest::keyClick(dialog->chooser_widget()->table(), Qt::Key(key), modifiers);
    settle();
  }
};

TEST_F(ChooserDialog, OkAnswersTheFirstSelectedRowAndEscapeNothing)
{
  struct case_t
  {
    const char *name;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    int64_t answer;
  };
  // The default selection is row 1. Two Downs reach row 3. Down then Shift+Down selects rows 2 and
  // 3, and the answer is the first of them, 2. Escape answers chooser_nothing_chosen whatever is
  // selected.
  const case_t cases[] = {
    {"the default row", {{Qt::Key_Return, {}}}, 1},
    {"moved down twice", {{Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Enter, {}}}, 3},
    {"the first of several", {{Qt::Key_Down, {}}, {Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Return, {}}}, 2},
    {"Escape", {{Qt::Key_Down, {}}, {Qt::Key_Escape, {}}}, chooser_nothing_chosen},
  };
  for ( const case_t &c : cases )
  {
    bool alive = true;
    auto *list = new test_multi_list_t(numbered_rows(6), c.name, chooser_multi_select);
    // The list clears this flag through the pointer when it is destroyed, which shows that closing
    // the dialog deleted the source.
    list->alive = &alive;
    const qvector<uint64_t> second {1};
    bool shown = false;
    // The player checks the title, that there is no help button but a maximize button, and that
    // the hosted widget fills the dialog, before it sends the case's keys.
    const int64_t answer = run_modal(list, &second, [&](TChooserDialog *dialog) {
      shown = dialog->chooser_widget()->isVisible();
      EXPECT_EQ(dialog->windowTitle(), QString(c.name));
      EXPECT_EQ(dialog->windowFlags() & Qt::WindowContextHelpButtonHint, Qt::WindowFlags {});
      EXPECT_NE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint, Qt::WindowFlags {});
      EXPECT_EQ(dialog->chooser_widget()->size(), dialog->size());
      for ( const auto &[key, modifiers] : c.keys )
        press(dialog, key, modifiers);
      // Every key sequence ends with Return, Enter or Escape, so the dialog must already be closed
      // here and the fallback reject is not needed.
      EXPECT_FALSE(dialog->isVisible()) << c.name;
    });
    EXPECT_TRUE(shown) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_FALSE(alive) << c.name << ": the source goes with the dialog";
    EXPECT_TRUE(live_chooser_widgets().empty()) << c.name;
  }

  // A single-selection list answers its row alike; OK clicked with the mouse.
  auto *single = new test_single_list_t(numbered_rows(4), "Single");
  // The single list answers a row index rather than a set. Row 2 is preselected, and a mouse click
  // on OK answers it unchanged.
  const int64_t third = 2;
  EXPECT_EQ(run_modal(single, &third,
                      [](TChooserDialog *dialog) {
                        save_screenshot(*dialog, "modal-chooser");
                        QTest::mouseClick(dialog->chooser_widget()->search_box()->button(QDialogButtonBox::Ok),
                                          Qt::LeftButton);
                      }),
            2);
}

TEST_F(ChooserDialog, HidingTheHostedWidgetEndsTheDialogWithZero)
{
  chooser_widget_t *widget = make_widget(new test_multi_list_t(numbered_rows(3), "Hidden"));
  TChooserDialog dialog(widget);
  QTimer::singleShot(0, widget, [widget] { widget->hide(); });
  // The result is preset to 7, so a returned 0 proves that hiding the widget set the result rather
  // than leaving the old value.
  dialog.setResult(7);
  EXPECT_EQ(dialog.exec(), 0);
  EXPECT_EQ(widget->accepted(), 0);

  // Through open_chooser nothing was accepted, so nothing is chosen.
  auto *list = new test_multi_list_t(numbered_rows(3), "Hidden list");
  const qvector<uint64_t> first {0};
  // Hiding the widget accepts nothing, so open_chooser reports that nothing was chosen even though
  // row 0 was preselected.
  EXPECT_EQ(run_modal(list, &first, [](TChooserDialog *d) { d->chooser_widget()->hide(); }), chooser_nothing_chosen);
}

TEST_F(ChooserDialog, TakesTheSizeOfTheHostedWidget)
{
  // The widget's own size, also one below what it would ask for (a size the caller chose).
  chooser_widget_t *widget = make_widget(new test_multi_list_t(numbered_rows(30), "Sized"));
  // At half its size hint the widget is smaller than it asks for, which shows that the dialog
  // copies the widget's actual size and not its hint.
  const QSize small = widget->sizeHint() / 2;
  widget->resize(small);
  ASSERT_EQ(widget->size(), small);
  TChooserDialog dialog(widget);
  EXPECT_EQ(dialog.size(), small);
  EXPECT_EQ(widget->pos(), QPoint(0, 0));
}

TEST_F(ChooserDialog, OnlyTheChoosersShortcutsWorkInside)
{
  // Ctrl+K is bound to an action outside the chooser. The spy counts its triggers to prove that
  // the key does nothing inside the dialog.
  set_action_shortcuts("DirTreeResetFilters", qvector<qstring> {qstring("Ctrl+K")}, false);
  QSignalSpy other(find_ui_action("DirTreeResetFilters")->qaction(), &QAction::triggered);
  auto *list = new test_multi_list_t(numbered_rows(5), "Shortcuts", chooser_can_insert);
  const qvector<uint64_t> second {1};
  std::vector<std::string> calls;
  (void)run_modal(list, &second, [&](TChooserDialog *dialog) {
    const QList<QAction *> actions = dialog->actions();
    EXPECT_TRUE(actions.contains(find_ui_action(chooser_insert_action)->qaction()));
    EXPECT_FALSE(actions.contains(find_ui_action("DirTreeResetFilters")->qaction()));
    press(dialog, Qt::Key_K, Qt::ControlModifier);
    press(dialog, Qt::Key_Insert);
    // The calls are copied before Escape, because closing the dialog deletes the list, and it
    // could not be read after run_modal.
    calls = list->calls;
    press(dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(other.count(), 0);
  // Insert runs on the current row, row 1, which was the default selection.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "insert 1"), calls.end());
}

TEST_F(ChooserDialog, SearchButtonFindsARow)
{
  auto *list = new test_multi_list_t(numbered_rows(8, "item "), "Searching");
  const qvector<uint64_t> first {0};
  // The scripted search form types "item 5" into the combo box 'q' and confirms it with Return.
  ui.script_form(form_dialog_player([](hosted_form_t &form) {
    QLineEdit *line = form.control<QComboBox>('q')->lineEdit();
    QTest::keyClicks(line, "item 5");
    QTest::keyClick(line, Qt::Key_Return);
  }));
  const int64_t answer = run_modal(list, &first, [](TChooserDialog *dialog) {
    QPushButton *search = nullptr;
    // The Search button is found by its text among the search box's buttons.
    for ( QAbstractButton *button : dialog->chooser_widget()->search_box()->buttons() )
      if ( button->text() == "Search" )
        search = qobject_cast<QPushButton *>(button);
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search, Qt::LeftButton);
    settle();
    EXPECT_EQ(current_row(dialog->chooser_widget()), 5);
    press(dialog, Qt::Key_Return);
  });
  // The search moved the current row to row 5, and Return accepts it.
  EXPECT_EQ(answer, 5);
}

TEST_F(ChooserDialog, TabLeavesTheListForTheDialogsButtons)
{
  // In a dialog Tab and Backtab move the focus on and the current cell stays; a docked list keeps Qt's own cell
  // navigation.
  for ( const int key : {int(Qt::Key_Tab), int(Qt::Key_Backtab)} )
  {
    auto *list = new test_multi_list_t(numbered_rows(6, "row ", true), "Tabbing", chooser_multi_select);
    const qvector<uint64_t> second {1};
    run_modal(list, &second, [key](TChooserDialog *dialog) {
      QTableView *table = dialog->chooser_widget()->table();
      // The table holds the focus as soon as the dialog opens, so Tab is sent from inside the
      // list.
      ASSERT_EQ(QApplication::focusWidget(), table);
      const QModelIndex before = table->currentIndex();
      QTest::keyClick(table, Qt::Key(key));
      settle();
      EXPECT_NE(QApplication::focusWidget(), table) << key;
      EXPECT_EQ(table->currentIndex(), before) << key;
    });
  }

  auto *docked = new test_multi_list_t(numbered_rows(6, "row ", true), "Tabbing docked", chooser_multi_select);
  chooser_widget_t *widget = make_widget(docked);
  ASSERT_TRUE(show(widget));
  QTableView *table = widget->table();
  table->setFocus();
  // The current cell is set to row 1, column 0, so the docked table's own Tab navigation moves it
  // to column 1.
  table->setCurrentIndex(table->model()->index(1, 0));
  QTest::keyClick(table, Qt::Key_Tab);
  EXPECT_EQ(table->currentIndex().column(), 1) << "outside a dialog the table moves to the next cell";
}

} // namespace
