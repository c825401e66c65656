// The chooser's tree forms under the user's keys and mouse: the quick filter driving the shown view, sorting
// and unsorting across forms, match highlights, selections the source rewrites or the widget applies, source
// actions that change the folder tree, rows without an inode, editing from the tree and the current column.
#include "tests/views/chooser_tree_support.h"
#include "views/chooser/chooser_flat_bucket.h"
#include "views/chooser/chooser_selection.h"
#include "views/filter/quick_filter_widget.h"

#include <QLineEdit>

namespace {

using ChooserTreeForms = chooser_tree_fixture_t;

// The quick filter's input line of a widget.
QLineEdit *filter_line(chooser_widget_t *widget)
{
  // If the widget has no quick filter, this gives null, and type_filter then reports failure.
  // Otherwise it takes the first line edit found among the filter's children.
  return widget->quick_filter() != nullptr ? widget->quick_filter()->findChild<QLineEdit *>() : nullptr;
}

// Types the text into the widget's quick filter and waits until the engine filters by it.
bool type_filter(chooser_widget_t *widget, const char *text)
{
  QLineEdit *line = filter_line(widget);
  if ( line == nullptr )
    return false;
  line->setFocus();
  QTest::keyClicks(line, text);
  // The condition is polled for up to 5000 ms, with three rounds of event processing per poll. It
  // gives false on a timeout, so callers can ASSERT on the result.
  return QTest::qWaitFor(
    [&] {
      for ( int i = 0; i < 3; ++i )
        QCoreApplication::processEvents();
      return widget->is_filtering();
    },
    5000);
}

// The texts the log received.
std::vector<std::string> logged_lines(const recording_ui_callback_t &ui)
{
  std::vector<std::string> lines;
  // Only requests with ui_code_log are kept, in the order the callback received them.
  for ( const auto &request : ui.requests_of(ui_code_log) )
    lines.push_back(request.text);
  return lines;
}

TEST_F(ChooserTreeForms, KeysTypedInTheQuickFilterMoveTheShownView)
{
  test_folder_list_t *list = folder_list("Filter keys", chooser_multi_select | chooser_quick_filter_shown);
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  // Row "x" is made current in the tree first. Down typed into the filter line should then step
  // the tree to the next row, "y", the first child of x.
  click_index(tree, tree_index_named(tree, "x"));
  const int64_t table_current = current_row(widget);
  QLineEdit *line = filter_line(widget);
  ASSERT_NE(line, nullptr);
  line->setFocus();
  QTest::keyClick(line, Qt::Key_Down);
  settle();
  EXPECT_EQ(tree->currentIndex().siblingAtColumn(0).data().toString(), QString("y")) << "the tree moved";
  // In the full tree the table is hidden, so its current row must not follow the key.
  EXPECT_EQ(current_row(widget), table_current) << "the hidden table stays";
}

TEST_F(ChooserTreeForms, AFilterOpensTheFoldersOfTheFullTree)
{
  test_folder_list_t *list = folder_list("Filter opens", chooser_multi_select | chooser_quick_filter_shown);
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  // Everything is collapsed first, so a visible "a5" can only come from the filter opening its
  // folders.
  tree->collapseAll();
  settle();
  ASSERT_TRUE(type_filter(widget, "a5"));
  settle();
  const names_t rows = tree_rows(tree);
  // tree_rows indents two spaces per level, so "    a5" is a row two folders deep.
  EXPECT_NE(std::find(rows.begin(), rows.end(), "    a5"), rows.end()) << testing::PrintToString(rows);
}

TEST_F(ChooserTreeForms, UnsortInTheFullTreeLeavesNoArrowInEitherView)
{
  chooser_widget_t *widget = open_full_tree(folder_list("Unsort tree"));
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  // A click on header section 1 sorts the tree, which is checked through the shared header status.
  QTest::mouseClick(tree->header()->viewport(), Qt::LeftButton, {}, section_point(widget, 1));
  settle();
  ASSERT_EQ(widget->capture_header_status().sort_section, 1);
  click_index(tree, tree_index_named(tree, "a3"));
  // context_menu triggers "Unsort" and returns the menu's item texts, so the assertion below
  // proves that the entry was offered.
  const names_t items = context_menu(tree->viewport(), tree->visualRect(tree_index_named(tree, "a3")).center(),
                                     "Unsort");
  ASSERT_NE(std::find(items.begin(), items.end(), "Unsort"), items.end()) << testing::PrintToString(items);
  QApplication::setActiveWindow(test_app().main_window());
  settle();
  EXPECT_EQ(widget->capture_header_status().sort_section, -1) << "the tree's arrow went";
  // Switching back to the table shows whether the cleared sort carried over to the hidden view.
  toggle_tree(widget);
  ASSERT_EQ(widget->tree_mode(), chooser_widget_t::no_tree);
  EXPECT_EQ(widget->capture_header_status().sort_section, -1) << "the table got no arrow";
  EXPECT_FALSE(widget->table()->horizontalHeader()->isSortIndicatorShown());
}

TEST_F(ChooserTreeForms, MatchHighlightsOfTreeCellsAreTheirOwnRows)
{
  test_folder_list_t *list = folder_list("Tree highlights", chooser_multi_select | chooser_quick_filter_shown);
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  ASSERT_TRUE(type_filter(widget, "a"));
  tree->expandAll();
  settle();
  chooser_dirtree_item_model_t *model = tree->chooser_model();
  // Both forms run through the same checks. In folders_only the tree is re-expanded after the mode
  // change because the tree is rebuilt.
  for ( const char *mode : {"full_tree", "folders_only"} )
  {
    if ( std::string(mode) == "folders_only" )
    {
      send_config(widget, "tree_mode", mode);
      settle();
      tree->expandAll();
      settle();
    }
    const QModelIndex folder = tree_index_named(tree, "x");
    ASSERT_TRUE(folder.isValid()) << mode;
    // A folder cell stands for no chooser row, so no highlight row may be derived from it.
    EXPECT_EQ(widget->row_for_index(folder), nullptr) << mode << ": a folder name matches nothing";
    const QModelIndex item = tree_index_named(tree, "a3");
    if ( !item.isValid() )
      continue; // folders_only lists no items in the tree
    // The tree item is mapped to its table index; both indexes must resolve to the same row
    // object.
    const QModelIndex row = model->table_index_of(item);
    ASSERT_TRUE(row.isValid()) << mode;
    EXPECT_EQ(widget->row_for_index(item), widget->row_for_index(row)) << mode;
  }
}

TEST_F(ChooserTreeForms, AnEmptyDefaultClearsTheTreesCurrentRow)
{
  chooser_widget_t *widget = open_full_tree(folder_list("Empty default"));
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  click_index(tree, tree_index_named(tree, "a4"));
  ASSERT_EQ(widget->chosen_row(), 4);
  const qvector<uint64_t> none;
  chooser_default_t empty;
  empty.rows = &none;
  // An empty rows vector as the default must clear the chosen row that the click on a4 set.
  widget->select_default(&empty, false);
  EXPECT_EQ(widget->chosen_row(), chooser_nothing_chosen);
}

TEST_F(ChooserTreeForms, AnEmptySelectionOrACurrentRowWithoutAnInodeClearsTheCurrentEntry)
{
  test_folder_list_t *list = folder_list("Current entry");
  // Row 6 gets no inode, for the second case below.
  list->inodes[6] = no_inode;
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  struct case_t
  {
    const char *why;
    chooser_selection_t selection;
    uint32_t flags;
  };
  // The first case selects nothing. The second selects and makes current row 6, which has no
  // inode. Both must leave the snapshot without a current entry.
  const case_t cases[] = {
    {"no rows", {}, apply_rows | apply_current},
    {"a current row without an inode", {{6}, 6}, apply_rows | apply_current | map_inserted_inodes},
  };
  for ( const case_t &c : cases )
  {
    // Each case starts from a4 being current, so the snapshot has a current entry before the
    // selection is applied.
    click_index(tree, tree_index_named(tree, "a4"));
    view_snapshot_t snapshot;
    widget->take_snapshot(&snapshot, 7);
    ASSERT_NE(snapshot.current, nullptr) << c.why;
    widget->selection_to_snapshot(&snapshot, c.selection, c.flags);
    EXPECT_EQ(snapshot.current, nullptr) << c.why;
  }
}

TEST_F(ChooserTreeForms, ASelectionTheSourceRewritesReplacesTheOldItems)
{
  test_folder_list_t *list = folder_list("Rewritten", chooser_multi_select | chooser_can_edit);
  // The edit handler replaces the passed rows with {1} and asks for a rebuild. The reload then
  // reports row 1, and the widget must select only that row.
  list->on_edit = [](qvector<uint64_t> *rows) {
    *rows = qvector<uint64_t> {1};
    return chooser_rebuild;
  };
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  click_index(tree, tree_index_named(tree, "a2"));
  click_index(tree, tree_index_named(tree, "a4"), Qt::ControlModifier);
  ASSERT_EQ(rows_of(selection_of(widget)), (rows_t {2, 4}));
  list->calls.clear();
  // Ctrl+E in the tree triggers the source's edit with the two selected rows.
  QTest::keyClick(tree, Qt::Key_E, Qt::ControlModifier);
  settle();
  EXPECT_EQ(list->calls, (std::vector<std::string> {"edit 2 4", "reload 1"}));
  EXPECT_EQ(rows_of(selection_of(widget)), (rows_t {1}));
}

TEST_F(ChooserTreeForms, AnInsertedRowIsSelectedInTheFullTree)
{
  test_folder_list_t *list = folder_list("Inserted", chooser_multi_select | chooser_can_insert);
  // The handler adds row 7 under folder z and names it as the row to select. After the rebuild the
  // tree must select it and make it current.
  list->on_insert = [list](qvector<uint64_t> *rows) {
    list->append_linked_row({"a7", "7", "odd"}, "/z/a7");
    *rows = qvector<uint64_t> {7};
    return chooser_rebuild;
  };
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  click_index(tree, tree_index_named(tree, "a1"));
  list->calls.clear();
  QTest::keyClick(tree, Qt::Key_Insert);
  settle();
  EXPECT_EQ(list->calls, (std::vector<std::string> {"insert 1", "reload 7"}));
  EXPECT_EQ(rows_of(selection_of(widget)), (rows_t {7}));
  EXPECT_EQ(tree->currentIndex().data().toString(), QString("a7"));
}

TEST_F(ChooserTreeForms, AnActionAnsweringNothingChangedBringsNoReload)
{
  test_folder_list_t *list = folder_list("Unchanged", chooser_multi_select | chooser_can_edit);
  // The handler changes the folder tree but answers chooser_unchanged. The call log must therefore
  // show no reload, while the new folder still exists in the source tree.
  list->on_edit = [list](qvector<uint64_t> *) {
    (void)list->tree->create_folder("made");
    return chooser_unchanged;
  };
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  click_index(tree, tree_index_named(tree, "a3"));
  list->calls.clear();
  QTest::keyClick(tree, Qt::Key_E, Qt::ControlModifier);
  settle();
  EXPECT_EQ(list->calls, (std::vector<std::string> {"edit 3"}));
  EXPECT_FALSE(list->tree->entry_of_path("/made").is_none());
}

TEST_F(ChooserTreeForms, ARowWithoutAnInodeIsLoggedOnceInTheFullTree)
{
  test_folder_list_t *list = folder_list("No inode");
  list->inodes[1] = no_inode;
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  ui.clear();
  // The same row without an inode is selected twice; the log line must still appear only once.
  widget->set_selection({1}, 1);
  widget->set_selection({1}, 1);
  const std::vector<std::string> lines = logged_lines(ui);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Impossible to map index 1 to an inode_t. Some features (e.g., drag & drop) will not work.\n"),
            1)
    << testing::PrintToString(lines);
}

TEST_F(ChooserTreeForms, AnEditableTreeNeverEditsAnItemInPlace)
{
  test_folder_list_t *list = folder_list("No in-place items",
                                         chooser_multi_select | chooser_can_edit | chooser_tree_editable);
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  // Waiting past the double-click interval keeps the next click from merging with the previous one
  // into a double click.
  const auto past_double_click = [] { QTest::qWait(QApplication::doubleClickInterval() + 150); };
  const QModelIndex item = tree_index_named(tree, "a2");
  click_index(tree, item);
  past_double_click();

  list->calls.clear();
  QTest::keyClick(tree, Qt::Key_F2);
  settle();
  // F2 on an item goes to the source's edit, and no inline line edit is opened.
  EXPECT_EQ(list->calls, (std::vector<std::string> {"edit 2"})) << "F2";
  EXPECT_EQ(tree->findChild<QLineEdit *>(), nullptr) << "F2";

  list->calls.clear();
  // A second click on the already selected item also goes to the source's edit, not to an in-place
  // editor.
  click_index(tree, item);
  past_double_click();
  settle();
  EXPECT_EQ(list->calls, (std::vector<std::string> {"edit 2"})) << "a click on the selected item";
  EXPECT_EQ(tree->findChild<QLineEdit *>(), nullptr) << "a click on the selected item";

  past_double_click();
  list->calls.clear();
  // The double click must cause exactly one edit call, not one per click.
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(item).center());
  past_double_click();
  settle();
  EXPECT_EQ(list->calls, (std::vector<std::string> {"edit 2"})) << "a double click edits once";
  EXPECT_EQ(tree->findChild<QLineEdit *>(), nullptr);

  // F2 with the item selected but no current entry: the source edits the selection, nothing opens in place.
  past_double_click();
  // The current index is cleared without touching the selection, and the item is then selected
  // alone. This yields a selection with no current entry.
  tree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  tree->selectionModel()->select(item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_FALSE(tree->currentIndex().isValid());
  list->calls.clear();
  QTest::keyClick(tree, Qt::Key_F2);
  settle();
  EXPECT_EQ(list->calls, (std::vector<std::string> {"edit 2"})) << "F2 without a current entry";
  EXPECT_EQ(tree->findChild<QLineEdit *>(), nullptr);

  // F2 on a folder renames it in place.
  click_index(tree, tree_index_named(tree, "z"));
  // Folders, unlike items, are renamed in the tree itself, so a line edit appears.
  QTest::keyClick(tree, Qt::Key_F2);
  settle();
  EXPECT_NE(tree->findChild<QLineEdit *>(), nullptr) << "a folder";
}

TEST_F(ChooserTreeForms, TheCurrentCellFollowsTheDefaultColumn)
{
  test_folder_list_t *list = folder_list("Default column");
  // With default_column 1, selecting a row should put the current cell in column 1 of that row.
  list->default_column = 1;
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  widget->set_selection({2}, 2);
  settle();
  ASSERT_TRUE(tree->currentIndex().isValid());
  EXPECT_EQ(tree->currentIndex().siblingAtColumn(0).data().toString(), QString("a2"));
  EXPECT_EQ(tree->currentIndex().column(), 1);
}

TEST_F(ChooserTreeForms, HeaderChangesReachTheHiddenViewAtOnce)
{
  chooser_widget_t *widget = open_docked(folder_list("Header copies"));
  ASSERT_NE(widget, nullptr);
  // Toggling twice creates the tree view and then returns to the table, leaving the tree existing
  // but hidden.
  toggle_tree(widget);
  toggle_tree(widget);
  ASSERT_EQ(widget->tree_mode(), chooser_widget_t::no_tree);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  ASSERT_NE(tree, nullptr);
  QHeaderView *table_header = widget->table()->horizontalHeader();
  QHeaderView *tree_header = tree->header();

  // A column widened by hand, a sort by a header click and a column hidden through the menu.
  const QPoint edge(table_header->sectionViewportPosition(0) + table_header->sectionSize(0) - 1,
                    table_header->height() / 2);
  QTest::mousePress(table_header->viewport(), Qt::LeftButton, {}, edge);
  // The move is sent as an event with the left button still held, so the header treats it as
  // dragging the section edge 40 pixels to the right.
  QMouseEvent drag(QEvent::MouseMove, edge + QPoint(40, 0), table_header->viewport()->mapToGlobal(edge + QPoint(40, 0)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table_header->viewport(), &drag);
  QTest::mouseRelease(table_header->viewport(), Qt::LeftButton, {}, edge + QPoint(40, 0));
  settle();
  // Section 0 must have grown past 100 pixels, so the width copied to the tree is a real change.
  ASSERT_GT(table_header->sectionSize(0), 100);
  EXPECT_EQ(tree_header->sectionSize(0), table_header->sectionSize(0)) << "the width";

  QTest::mouseClick(table_header->viewport(), Qt::LeftButton, {}, section_point(widget, 1));
  settle();
  ASSERT_EQ(widget->capture_header_status().sort_section, 1);
  EXPECT_TRUE(tree_header->isSortIndicatorShown()) << "the sort";
  EXPECT_EQ(tree_header->sortIndicatorSection(), 1) << "the sort";

  // Hiding column 2 through the header menu must hide the same section in the tree.
  context_menu(table_header->viewport(), section_point(widget, 2), "Hide column");
  ASSERT_TRUE(table_header->isSectionHidden(2));
  EXPECT_TRUE(tree_header->isSectionHidden(2)) << "the hidden column";
}

TEST_F(ChooserTreeForms, OnlyTheShownViewIsAnItemViewOfTheEngine)
{
  test_folder_list_t *list = folder_list("Shown views");
  chooser_widget_t *widget = open_folders_only(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  std::vector<QAbstractItemView *> views;
  // In folders_only only the table counts as an item view of the engine. After the switch to
  // full_tree, only the tree does.
  widget->collect_item_views(&views);
  EXPECT_EQ(views, (std::vector<QAbstractItemView *> {widget->table()}));
  // The chosen folder stays chosen across a reload.
  click_index(tree, tree_index_named(tree, "x"));
  // Choosing folder x limits the table to x's own rows, and the F5 reload must keep that choice.
  ASSERT_EQ(shown(widget), (names_t {"a0", "a2", "a4"}));
  QTest::keyClick(widget->table(), Qt::Key_F5);
  settle();
  EXPECT_EQ(shown(widget), (names_t {"a0", "a2", "a4"}));
  send_config(widget, "tree_mode", "full_tree");
  settle();
  views.clear();
  widget->collect_item_views(&views);
  EXPECT_EQ(views, (std::vector<QAbstractItemView *> {tree}));
}

TEST_F(ChooserTreeForms, ALazyLoadFillsTheFrozenCopyTheTreeShows)
{
  test_folder_list_t *list = folder_list("Lazy frozen", chooser_multi_select, true);
  // The root loads when the test asks, after the view read the tree's store.
  list->failing_loads = 1;
  chooser_widget_t *widget = open_docked(list);
  ASSERT_NE(widget, nullptr);
  toggle_tree(widget);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  ASSERT_NE(tree, nullptr);
  // The root load is started by hand here, since the view did not start it.
  tree->chooser_model()->lazy_loader()->on_folder_expanded(tree->rootIndex());
  settle();
  // Folders end with "/", and the root lists only x, z and the item a3 until x is opened.
  ASSERT_EQ(tree_rows(tree), (names_t {"x/", "z/", "a3"}));
  // While frozen, the tree shows a copy. Opening x must load "/x" once and put its entries into
  // that copy.
  tree->set_frozen(true);
  click_index(tree, tree_index_named(tree, "x"));
  QTest::keyClick(tree, Qt::Key_Right);
  settle();
  EXPECT_EQ(std::count(list->loads.begin(), list->loads.end(), "/x"), 1);
  EXPECT_FALSE(tree->chooser_model()->current_tree()->entry_of_path("/x/a0").is_none()) << "in the copy shown";
  EXPECT_EQ(tree_rows(tree), (names_t {"x/", "  y/", "  a0", "  a2", "  a4", "z/", "a3"}));
}

// A saved selection restored into the full tree: a row the list has only once it reloaded is selected too.
TEST_F(ChooserTreeForms, ASavedSelectionOfRowsTheReloadBringsIsRestoredInTheFullTree)
{
  test_folder_list_t *list = folder_list("Growing tree");
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  // Rows 7 and 8 appear only on reload, so the saved selection names row 8 before the list has it.
  list->on_reload = [list](qvector<uint64_t> *) {
    list->append_linked_row({"a7", "7", "odd"}, "x/a7");
    list->append_linked_row({"a8", "8", "even"}, "z/a8");
    return chooser_rebuild;
  };
  chooser_selection_t saved_selection;
  saved_selection.rows = {2, 8};
  saved_selection.current = 8;
  byte_buffer_t saved;
  // The selection is encoded into a byte buffer and sent as a state event. Restoring it must
  // select rows 2 and 8 and make row 8 current once the reload has added it.
  encode_saved_selection(saved_selection, &saved);
  chooser_state_event_t restore(&saved, 0);
  QApplication::sendEvent(widget, &restore);
  settle();
  EXPECT_EQ(rows_of(selection_of(widget)), (rows_t {2, 8}));
  EXPECT_EQ(selection_of(widget).current, 8);
}

} // namespace
