// The data-source interface and its services: open_chooser's results, titles, header texts, the lookups of
// live widgets and the selection helpers.
#include "forms/batch_mode.h"
#include "tests/views/chooser_test_support.h"

#include <QStatusBar>

namespace {

class ChooserSource : public chooser_fixture_t
{
protected:
  void TearDown() override
  {
    // Cleared before the base teardown so that the global batch-mode flag, which one test sets,
    // does not leak into the tests that run after it.
    batch_mode_flag = false;
    chooser_fixture_t::TearDown();
  }

  // Opens the list, shows it and clicks its row as a user does; its widget, null when it did not open or show.
  static chooser_widget_t *open_and_click_row(test_multi_list_t *list, int row)
  {
    // Only 0 means a widget was opened; a brought-forward or failed open leaves no new widget to
    // click.
    if ( list->open_chooser() != 0 )
      return nullptr;
    chooser_widget_t *widget = find_chooser_widget_by_object(list);
    if ( widget == nullptr || !show(widget) )
      return nullptr;
    settle();
    QTableView *table = widget->table();
    // The click lands at the centre of the row's first cell in the viewport. The selection then
    // changes through the view's own mouse handling, as it does for a user, and not through
    // set_selection.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
    return widget;
  }
};

TEST_F(ChooserSource, BatchModeAnswersTheDefaultSelectionWithoutShowingAnything)
{
  struct case_t
  {
    const char *name;
    size_t rows;
    std::vector<uint64_t> default_rows;
    int64_t expected;
  };
  // The answer is the first default row clamped to the last row: {9} with 5 rows gives 4. An empty
  // default, or a list with no rows, answers -1.
  const case_t cases[] = {
    {"empty default", 5, {}, -1},
    {"first of the default", 5, {3, 1}, 3},
    {"default beyond the count", 5, {9}, 4},
    {"no rows", 0, {0}, -1},
  };
  batch_mode_flag = true;
  for ( const case_t &c : cases )
  {
    bool alive = true;
    // The kind field is stored shifted and offset by one, as open_docked in the support header
    // sets it too.
    auto *list = new test_multi_list_t(numbered_rows(c.rows), "Batch", chooser_modal | (4 + 1) << chooser_kind_shift);
    list->alive = &alive;
    // Emptied per case, so the check below sees only the refreshes of this open.
    test_app().refreshes.clear();
    qvector<uint64_t> default_rows;
    for ( const uint64_t row : c.default_rows )
      default_rows.push_back(row);
    EXPECT_EQ(list->open_chooser(&default_rows), c.expected) << c.name;
    // Without the keep flag, answering in batch mode deletes the source; its destructor clears the
    // flag.
    EXPECT_FALSE(alive) << c.name << ": the list is deleted";
    EXPECT_TRUE(live_chooser_widgets().empty()) << c.name;
    // Exactly one refresh request is expected, with the mask 1 << 4 and false, even though no
    // widget is ever built.
    EXPECT_EQ(test_app().refreshes, (std::vector<std::pair<uint64_t, bool>> {{uint64_t(1) << 4, false}})) << c.name;
  }

  // A single-selection list answers its index, clamped the same way; a kept list survives.
  auto *single = new test_single_list_t(numbered_rows(3), "Single", chooser_modal | chooser_keep);
  const int64_t seven = 7;
  // The single list takes a pointer to one index: 7 with 3 rows is clamped to 2.
  EXPECT_EQ(single->open_chooser(&seven), 2);
  // on_closed runs once even though the keep flag spares the list itself.
  EXPECT_EQ(single->closings, 1);
  single->prepare_result = false;
  // With prepare failing, batch mode answers the prepare error although the reopen flag is not
  // set.
  EXPECT_EQ(single->open_chooser(&seven), chooser_prepare_failed);
  // A kept list is never deleted by open_chooser, so the test owns it.
  delete single;
}

TEST_F(ChooserSource, ModalListGoesToTheFactorysDialogRun)
{
  // The factory runs the widget, with the default selection applied, and its answer is open_chooser's; the
  // widget goes with its source, and a modal list is never presented as a dock.
  bool alive = true;
  auto *list = new test_multi_list_t(numbered_rows(3), "Modal", chooser_modal);
  list->alive = &alive;
  // A value of -1 or more makes the factory record the selection and delete the widget instead of
  // running the dialog.
  factory.modal_answer = 2;
  const qvector<uint64_t> second {1};
  EXPECT_EQ(list->open_chooser(&second), 2);
  // Deleting the widget deleted its source.
  EXPECT_FALSE(alive);
  EXPECT_TRUE(live_chooser_widgets().empty());
  EXPECT_TRUE(factory.presented.empty());
  ASSERT_EQ(factory.modal_selections.size(), 1u);
  EXPECT_EQ(factory.modal_selections[0], std::vector<uint64_t> {1});
}

TEST_F(ChooserSource, SameListOpenedTwiceBringsTheFirstForward)
{
  bool first_alive = true;
  auto *first = new test_multi_list_t(numbered_rows(4), "Sites");
  first->identity = "site-list";
  first->alive = &first_alive;
  EXPECT_EQ(first->open_chooser(), 0);
  ASSERT_EQ(factory.presented.size(), 1u);
  EXPECT_EQ(factory.placements, (std::vector<uint32_t> {0x400000}));

  bool second_alive = true;
  auto *second = new test_multi_list_t(numbered_rows(4), "Sites");
  second->identity = "site-list";
  second->alive = &second_alive;
  // The same identity finds the open widget; the newcomer is not shown and, lacking the keep flag,
  // is deleted.
  EXPECT_EQ(second->open_chooser(), chooser_brought_forward);
  EXPECT_FALSE(second_alive) << "the second source is deleted";
  EXPECT_TRUE(first_alive);
  EXPECT_EQ(live_chooser_widgets().size(), 1u);

  // A kept second source survives; with the reopen flag the first list is prepared again.
  auto kept = std::make_unique<test_multi_list_t>(numbered_rows(4), "Sites", chooser_keep | chooser_reopen);
  kept->identity = "site-list";
  // Taken before the reopen so the check counts only the prepare it triggers.
  const int prepares = first->prepares;
  EXPECT_EQ(kept->open_chooser(), chooser_brought_forward);
  EXPECT_EQ(first->prepares, prepares + 1);
  EXPECT_EQ(kept->prepares, 0) << "the new source is never shown";

  // The reopen flag makes a failing prepare of the open list an error.
  first->prepare_result = false;
  auto failing = std::make_unique<test_multi_list_t>(numbered_rows(4), "Sites", chooser_keep | chooser_reopen);
  failing->identity = "site-list";
  // The error comes back, but the open list and its widget stay.
  EXPECT_EQ(failing->open_chooser(), chooser_prepare_failed);
  EXPECT_TRUE(first_alive);
}

// A title that is not UTF-8 (a server file named in another encoding): the window shows it converted, and the
// lookups convert the title they are given the same way, so the list is found, brought forward and closed.
TEST_F(ChooserSource, AListWhoseTitleIsNotUtf8IsFoundAgain)
{
  // The byte after "caf" is not valid UTF-8 on its own, so opening and every lookup must convert
  // the raw title the same way for it to match.
  const char *title = "History of //a/caf\xe9.txt";
  auto *first = new test_multi_list_t(numbered_rows(2), title);
  first->identity = "history";
  EXPECT_EQ(first->open_chooser(), 0);
  chooser_widget_t *widget = find_chooser_widget_by_object(first);
  ASSERT_NE(widget, nullptr);
  auto *second = new test_multi_list_t(numbered_rows(2), title);
  second->identity = "history";
  EXPECT_EQ(second->open_chooser(), chooser_brought_forward);
  EXPECT_EQ(live_chooser_widgets().size(), 1u);
  // Looked up with the raw bytes, not with the converted window title.
  EXPECT_EQ(find_chooser_widget_by_title(title), widget);
  EXPECT_TRUE(close_chooser_by_title(title));
  settle();
  EXPECT_FALSE(is_live_chooser_widget(widget));
}

// A reopen whose prepare fails still applies the default selection it was given.
TEST_F(ChooserSource, AFailedReopenStillSelectsTheDefault)
{
  auto *open = new test_multi_list_t(numbered_rows(5), "Reopened", chooser_reopen);
  open->identity = "reopened";
  // Row 1 is clicked, so the later check can tell the default apart from the previous selection.
  chooser_widget_t *widget = open_and_click_row(open, 1);
  ASSERT_NE(widget, nullptr);
  ASSERT_EQ(selected_rows(widget), (std::vector<uint64_t> {1}));
  open->prepare_result = false;
  auto again = std::make_unique<test_multi_list_t>(numbered_rows(5), "Reopened", chooser_keep | chooser_reopen);
  again->identity = "reopened";
  const qvector<uint64_t> default_rows {3};
  EXPECT_EQ(again->open_chooser(&default_rows), chooser_prepare_failed);
  settle();
  // The default {3} replaces the clicked row {1} and also becomes the current row.
  EXPECT_EQ(selected_rows(widget), (std::vector<uint64_t> {3}));
  EXPECT_EQ(current_row(widget), 3);
}

// A list whose prepare runs a script first (the history's load empties its rows, or closes its view).
class scripted_prepare_list_t : public test_multi_list_t
{
public:
  using test_multi_list_t::test_multi_list_t;
  bool prepare() override
  {
    // A script that closes the view deletes this list with it: the load then fails without touching it.
    if ( before_prepare && !before_prepare() )
      return false;
    // Reached only when the script left the list alive; the base counts the call and answers
    // prepare_result.
    return test_multi_list_t::prepare();
  }
  // False when it closed the view.
  std::function<bool()> before_prepare;
};

TEST_F(ChooserSource, AFailedReopenShowsWhatTheSourceHoldsAfterIt)
{
  struct case_t
  {
    const char *why;
    bool empties;
    bool closes;
    std::vector<std::string> shown;
  };
  // Each case runs a fresh list, and its title doubles as the label of the failure messages.
  const case_t cases[] = {
    {"the source emptied its rows", true, false, {}},
    {"the source kept its rows", false, false, {"row 0", "row 1", "row 2"}},
    {"the source closed its view", true, true, {}},
  };
  for ( const case_t &c : cases )
  {
    auto *open = new scripted_prepare_list_t(numbered_rows(3), c.why, chooser_reopen);
    open->identity = "history";
    ASSERT_EQ(open->open_chooser(), 0) << c.why;
    chooser_widget_t *widget = find_chooser_widget_by_object(open);
    ASSERT_NE(widget, nullptr) << c.why;
    settle();
    ASSERT_EQ(shown(widget).size(), 3u) << c.why;
    open->prepare_result = false;
    // Captures by reference: the case and the list outlive the script, except when the script
    // closes the view, which deletes the list.
    open->before_prepare = [&] {
      if ( c.empties )
        open->rows.clear();
      if ( !c.closes )
        return true;
      (void)close_chooser_by_title(c.why);
      // False tells prepare that the list is gone, so it returns before touching its members.
      return false;
    };
    auto again = std::make_unique<test_multi_list_t>(numbered_rows(3), c.why, chooser_keep | chooser_reopen);
    again->identity = "history";
    // The error is answered in every case, whether or not the open view survives.
    EXPECT_EQ(again->open_chooser(), chooser_prepare_failed) << c.why;
    settle();
    if ( c.closes )
    {
      EXPECT_FALSE(is_live_chooser_widget(widget)) << c.why;
      continue;
    }
    // The view is checked against the rows the source holds after the load: none when they were
    // emptied, the three rows when they were kept.
    EXPECT_EQ(shown(widget), c.shown) << c.why;
    // Deleted before the next case opens another list with the same identity.
    delete widget;
  }
}

// A reopen whose load lets an update of the list through (the message it shows about a failure runs a loop),
// which reads the list again with a new first row; the load then leaves two rows. The view shows what the source
// holds, the rows it was told of being those of the update, not those shown before the reopen.
TEST_F(ChooserSource, AReopenAfterAReloadUnderItsLoadShowsWhatTheSourceHolds)
{
  auto *open = new scripted_prepare_list_t(numbered_rows(5), "Reloaded reopen", chooser_reopen);
  open->identity = "history";
  // Row 4 is clicked, so the selection the update shifts is {4}.
  chooser_widget_t *widget = open_and_click_row(open, 4);
  ASSERT_NE(widget, nullptr);
  // The update keeps the chosen row selected, as a source that finds it by name does.
  bool shifted = false;
  // std::exchange flips the flag on the first reload only. That reload moves {4} to {5}, following
  // "row 4" below the inserted "new"; later reloads leave the selection as it is.
  open->on_reload = [&shifted](qvector<uint64_t> *s) {
    if ( !std::exchange(shifted, true) )
      for ( uint64_t &row : *s )
        ++row;
    return chooser_rebuild;
  };
  std::vector<std::string> shown_under_load;
  open->before_prepare = [&] {
    // Six rows now: "new" followed by "row 0" to "row 4".
    open->rows.insert(open->rows.begin(), texts_t {"new"});
    // Asks the widget to read the list again while prepare is still running.
    widget->refresh_items(nullptr, refresh_reason, false);
    settle();
    shown_under_load = shown(widget);
    // Cuts the list to "new" and "row 0"; this is what the view must end up showing.
    open->rows.resize(2);
    return true;
  };
  auto again = std::make_unique<test_multi_list_t>(numbered_rows(5), "Reloaded reopen", chooser_keep | chooser_reopen);
  again->identity = "history";
  // prepare succeeds here, so the open view is brought forward.
  EXPECT_EQ(again->open_chooser(), chooser_brought_forward);
  settle();
  EXPECT_EQ(shown_under_load.size(), 6u) << "the update was applied under the load";
  EXPECT_EQ(shown(widget), (std::vector<std::string> {"new", "row 0"}));
  delete widget;
}

TEST_F(ChooserSource, OtherIdentityReplacesTheOpenList)
{
  struct case_t
  {
    const char *name;
    std::string first_identity;
    std::string second_identity;
  };
  // Two empty identities count as different: identity_bytes answers null for an empty one, and the
  // second list replaces the first instead of being deleted.
  const case_t cases[] = {
    {"empty identities", "", ""},
    {"different identities", "a", "b"},
  };
  for ( const case_t &c : cases )
  {
    bool first_alive = true;
    auto *first = new test_multi_list_t(numbered_rows(2), "History");
    first->identity = c.first_identity;
    first->alive = &first_alive;
    EXPECT_EQ(first->open_chooser(), 0) << c.name;
    auto *second = new test_multi_list_t(numbered_rows(3), "History");
    second->identity = c.second_identity;
    EXPECT_EQ(second->open_chooser(), 0) << c.name;
    EXPECT_FALSE(first_alive) << c.name << ": the first widget was closed with its source";
    ASSERT_EQ(live_chooser_widgets().size(), 1u) << c.name;
    EXPECT_EQ(live_chooser_widgets().front()->source(), second) << c.name;
    // Removed so that the next case starts with no live widget.
    delete live_chooser_widgets().front();
  }
}

TEST_F(ChooserSource, FailingPrepareIsAnErrorOnlyWithTheReopenFlag)
{
  auto *shown = new test_multi_list_t(numbered_rows(2), "Shown anyway");
  shown->prepare_result = false;
  // Without the reopen flag the failed prepare is ignored and the widget is still built.
  EXPECT_EQ(shown->open_chooser(), 0);
  EXPECT_NE(find_chooser_widget_by_object(shown), nullptr);

  bool alive = true;
  auto *refused = new test_multi_list_t(numbered_rows(2), "Refused", chooser_reopen);
  refused->prepare_result = false;
  refused->alive = &alive;
  EXPECT_EQ(refused->open_chooser(), chooser_prepare_failed);
  // The refused source is deleted and no widget with its title remains.
  EXPECT_FALSE(alive);
  EXPECT_EQ(find_chooser_widget_by_title("Refused"), nullptr);
}

TEST_F(ChooserSource, TitlesLoseTheirHelpMarkerAndPrefixes)
{
  struct case_t
  {
    const char *title;
    const char *window_title;
    int32_t help_id;
    bool status_bar;
  };
  // "@0:N[]\n" sets help id N, even when it follows text ("Users " keeps its trailing space).
  // NOSTATUSBAR and NOMAINMENU lines may come in either order. NOMAINMENU alone leaves an empty
  // title with the status bar shown.
  const case_t cases[] = {
    {"Plain", "Plain", chooser_default_help, true},
    {"@0:812[]\nWith help", "With help", 812, true},
    {"NOSTATUSBAR\nQuiet", "Quiet", chooser_default_help, false},
    {"NOMAINMENU\nNOSTATUSBAR\nBoth", "Both", chooser_default_help, false},
    {"NOSTATUSBAR\nNOMAINMENU\nOther order", "Other order", chooser_default_help, false},
    {"Users @0:9[]\n", "Users ", 9, true},
    {"@0:0[]\nTopic zero", "Topic zero", 0, true},
    {"NOMAINMENU\n", "", chooser_default_help, true},
  };
  for ( const case_t &c : cases )
  {
    auto *list = new test_multi_list_t(numbered_rows(1), c.title);
    chooser_widget_t *widget = make_widget(list);
    EXPECT_EQ(widget->windowTitle().toStdString(), c.window_title) << c.title;
    EXPECT_EQ(widget->help_id(), c.help_id) << c.title;
    EXPECT_EQ(widget->form_help(), c.help_id) << c.title;
    EXPECT_EQ(!widget->status_bar()->isHidden(), c.status_bar) << c.title;
    // The lookup takes the raw title, markers included, and still finds the widget.
    EXPECT_EQ(find_chooser_widget_by_title(c.title), widget) << c.title;
    delete widget;
  }
  // The flag hides the status bar as the prefix does.
  chooser_widget_t *flagged = make_widget(new test_multi_list_t(numbered_rows(1), "Flagged", chooser_no_status_bar));
  EXPECT_TRUE(flagged->status_bar()->isHidden());
}

TEST_F(ChooserSource, HeaderTextsGiveTitlesAndTooltips)
{
  auto *list = new test_multi_list_t({{"a", "b", "c", "d", "e"}}, "Header");
  // A title with two or more '#' is split at its last '#': "#tip##Two marks" gives the tooltip
  // "tip#" and the title "Two marks". A single leading '#' stays in the title.
  list->set_header({"#Full path of the file#Path", "#Size", "Plain", "#tip##Two marks", ""});
  chooser_widget_t *widget = make_widget(list);
  const QAbstractItemModel *model = widget->table()->model();
  const auto header = [&](int section, int role) { return model->headerData(section, Qt::Horizontal, role); };
  EXPECT_EQ(header(0, Qt::DisplayRole).toString(), "Path");
  EXPECT_EQ(header(0, Qt::ToolTipRole).toString(), "Full path of the file");
  EXPECT_EQ(header(1, Qt::DisplayRole).toString(), "#Size") << "a lone leading '#' is part of the title";
  EXPECT_EQ(header(1, Qt::ToolTipRole).toString(), "");
  EXPECT_EQ(header(2, Qt::DisplayRole).toString(), "Plain");
  EXPECT_EQ(header(3, Qt::DisplayRole).toString(), "Two marks");
  EXPECT_EQ(header(3, Qt::ToolTipRole).toString(), "tip#");
  EXPECT_EQ(header(4, Qt::EditRole).toString(), "");
  // Only sections 0 to 4 exist for these five columns.
  EXPECT_FALSE(header(5, Qt::DisplayRole).isValid()) << "beyond the columns";
  EXPECT_FALSE(header(0, Qt::DecorationRole).isValid());
  EXPECT_FALSE(model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());

  // Without header texts every title is empty.
  chooser_widget_t *bare = make_widget(new test_multi_list_t({{"x", "y"}}, "Bare"));
  EXPECT_EQ(bare->table()->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "");
}

TEST_F(ChooserSource, LookupsFindLiveWidgetsAndEmbeddedTitles)
{
  auto *docked = new test_multi_list_t(numbered_rows(1), "Worklists");
  chooser_widget_t *plain = make_widget(docked);
  auto *in_form = new test_multi_list_t(numbered_rows(1), "ignored");
  // The embedded widget's title joins the given title and the number with ':', as the check below
  // shows.
  QWidget *embedded_widget = in_form->embedded_list()->create_embedded_widget("Commit", 12);
  chooser_widget_t *embedded = as_chooser_widget(embedded_widget);
  ASSERT_NE(embedded, nullptr);
  EXPECT_EQ(embedded->source(), in_form);
  EXPECT_EQ(embedded->windowTitle(), "Commit:12");

  struct case_t
  {
    const char *title;
    chooser_widget_t *found;
  };
  // A title matches in full, or as the part before ":12" of an embedded one. Help markers are
  // stripped before comparing. Prefixes such as "Comm", "Work" or "Commit:" find nothing, and
  // neither does null.
  const case_t cases[] = {
    {"Worklists", plain}, {"@0:5[]\nWorklists", plain}, {"Commit", embedded}, {"Commit:12", embedded},
    {"Work", nullptr},    {"Commit:", nullptr},         {"Comm", nullptr},    {nullptr, nullptr},
  };
  for ( const case_t &c : cases )
    EXPECT_EQ(find_chooser_widget_by_title(c.title), c.found) << (c.title != nullptr ? c.title : "(null)");
  EXPECT_EQ(find_chooser_widget_by_object(docked), plain);
  EXPECT_EQ(find_chooser_widget_by_object(nullptr), nullptr);
  EXPECT_TRUE(is_live_chooser_widget(plain));

  // close_chooser_by_title answers true for a found embedded list but leaves it open.
  EXPECT_TRUE(close_chooser_by_title("Commit")) << "found, though an embedded list stays open";
  EXPECT_TRUE(is_live_chooser_widget(embedded));
  EXPECT_FALSE(close_chooser_by_title("Nothing"));
  // Only destroying the embedded widget takes it out of the live set.
  delete embedded_widget;
  EXPECT_FALSE(is_live_chooser_widget(embedded));
}

TEST_F(ChooserSource, SelectionHelpers)
{
  test_multi_list_t list(numbered_rows(5), "Helpers");
  qvector<uint64_t> selection {1, 2};
  // The selection becomes one row, clamped to the last index: 9 with 5 rows gives {4}. With no
  // rows it becomes empty.
  list.make_single_selection(&selection, 9);
  EXPECT_EQ(selection, (qvector<uint64_t> {4}));
  list.make_single_selection(&selection, 2);
  EXPECT_EQ(selection, (qvector<uint64_t> {2}));
  list.rows.clear();
  list.make_single_selection(&selection, 0);
  EXPECT_TRUE(selection.empty());

  qvector<uint64_t> many {3, 4, 7};
  // Pops the last index only while more than one remains: {3, 4, 7} shrinks to {3}, and the third
  // call answers false.
  EXPECT_TRUE(selection_pop_back(&many));
  EXPECT_TRUE(selection_pop_back(&many));
  EXPECT_FALSE(selection_pop_back(&many)) << "the last index stays";
  EXPECT_EQ(many, (qvector<uint64_t> {3}));
}

TEST_F(ChooserSource, SingleSelectionOperationsGiveOneRowBack)
{
  struct case_t
  {
    const char *name;
    chooser_single_result_t answer;
    int code;
    qvector<uint64_t> rows;
  };
  // The row of the answer rewrites the selection whatever the code, except chooser_unchanged,
  // which keeps {2, 3}. A row of -1 leaves the selection empty.
  const case_t cases[] = {
    {"rebuild with a row", {7, chooser_rebuild}, chooser_rebuild, {7}},
    {"rebuild with nothing", {-1, chooser_rebuild}, chooser_rebuild, {}},
    {"unchanged keeps the rows", {5, chooser_unchanged}, chooser_unchanged, {2, 3}},
    {"another code rewrites them too", {1, 2}, 2, {1}},
  };
  for ( const case_t &c : cases )
  {
    test_single_list_t list(numbered_rows(9), "Single");
    list.on_edit = [&](int64_t) { return c.answer; };
    qvector<uint64_t> rows {2, 3};
    EXPECT_EQ(list.run_row_operation(chooser_row_op_t::edit, &rows), c.code) << c.name;
    EXPECT_EQ(rows, c.rows) << c.name;
    EXPECT_EQ(list.calls, (std::vector<std::string> {"edit 2"})) << c.name << ": the first row is passed";
  }
  test_single_list_t list(numbered_rows(2), "Single");
  qvector<uint64_t> none;
  // An empty selection passes -1 as the row.
  EXPECT_EQ(list.run_row_operation(chooser_row_op_t::reload, &none), chooser_rebuild);
  EXPECT_EQ(list.calls, (std::vector<std::string> {"reload -1"}));
}

TEST_F(ChooserSource, EmbeddedListBorrowsAndReturnsItsTitle)
{
  // The embedded list reads and writes the source's title pointer directly.
  test_multi_list_t list(numbered_rows(2), "");
  list.title = nullptr;
  form_chooser_t *embedded = list.embedded_list();
  EXPECT_TRUE(embedded->title().isEmpty());
  embedded->set_title("Rows");
  EXPECT_EQ(embedded->title(), "Rows");
  EXPECT_STREQ(list.title, "Rows");
  // An empty QString turns the source's title into null, not into an empty string.
  embedded->set_title(QString());
  EXPECT_EQ(list.title, nullptr);
  // The state word mirrors the source's flags.
  EXPECT_EQ(embedded->state_word(), 0u);
  list.flags = chooser_reopen;
  EXPECT_EQ(embedded->state_word(), chooser_reopen);

  list.set_widths({10, 2000 | column_hidden, 0});
  // Traced: 10 gives 11; 2000 with the hidden bit is capped at 1000 and gives 1001; 0 gives 1;
  // then 2 are added. The hidden column still counts.
  EXPECT_EQ(embedded->natural_width(), 11 + 1001 + 1 + 2) << "widths in glyphs, at most 1000 each";
  list.columns = 0;
  // With no columns the width is 0, with no fixed extra added.
  EXPECT_EQ(embedded->natural_width(), 0);
}

} // namespace
