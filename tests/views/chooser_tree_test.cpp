// The folder forms of a chooser driven by real events: switching between the table, the folders beside it and
// the full tree; the folder navigation; item rows that show their table rows; editing, deleting empty folders,
// dropping table rows onto folders; trees loaded on demand; and the configuration that saves the form.
#include "tests/support/mouse_drag.h"
#include "tests/ui/app/screenshots.h"
#include "tests/views/chooser_tree_support.h"
#include "tests/views/form_request_player.h"
#include "views/chooser/chooser_dialog.h"
#include "views/chooser/chooser_flat_bucket.h"
#include "views/dirtree/dirtree_actions.h"
#include "views/filter/drag_scope.h"
#include "views/filter/quick_filter_widget.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>

namespace {

using ChooserTree = chooser_tree_fixture_t;

TEST_F(ChooserTree, SwitchingFormsKeepsSelectionCurrentRowHeaderAndSort)
{
  test_folder_list_t *list = folder_list("Forms");
  chooser_widget_t *widget = open_docked(list);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->tree_mode(), chooser_widget_t::no_tree);
  EXPECT_EQ(widget->folder_view(), nullptr) << "the tree is made on the first tree form";

  // The user sorts by Size descending, hides Kind, widens Name and selects a2 and a4 (a4 current).
  QHeaderView *header = widget->shown_header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section_point(widget, 1));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section_point(widget, 1));
  settle();
  context_menu(header->viewport(), section_point(widget, 2), "Hide column");
  header->resizeSection(0, 140);
  const std::vector<std::string> table_order = shown(widget);
  const auto position_of = [&](const std::string &name) {
    return int(std::find(table_order.begin(), table_order.end(), name) - table_order.begin());
  };
  click_row(widget, position_of("a2"));
  click_row(widget, position_of("a4"), Qt::ControlModifier);
  const chooser_header_status_t before = widget->capture_header_status();
  ASSERT_EQ(rows_of(selection_of(widget)), (rows_t {2, 4}));
  ASSERT_EQ(selection_of(widget).current, 4);
  ASSERT_EQ(before.sort_section, 1);
  ASSERT_EQ(before.descending, 1);
  const std::vector<int> widths = visible_widths(header);

  // Full tree: the same rows selected, the same current row, header and sorting.
  toggle_tree(widget);
  ASSERT_EQ(widget->tree_mode(), chooser_widget_t::full_tree);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(tree->isVisible());
  EXPECT_FALSE(widget->table()->isVisible());
  EXPECT_EQ(widget->shown_header(), tree->header());
  EXPECT_EQ(rows_of(selection_of(widget)), (rows_t {2, 4}));
  EXPECT_EQ(selection_of(widget).current, 4);
  const chooser_header_status_t in_tree = widget->capture_header_status();
  EXPECT_EQ(in_tree.visible, before.visible);
  EXPECT_EQ(in_tree.sort_section, 1);
  EXPECT_EQ(in_tree.descending, 1);
  EXPECT_EQ(visible_widths(tree->header()), widths);
  EXPECT_EQ(tree->chooser_model()->options() & 0x70, 0x70u) << "a tree made after construction";
  save_screenshot(*widget, "full-tree");

  // And back to the table.
  toggle_tree(widget);
  ASSERT_EQ(widget->tree_mode(), chooser_widget_t::no_tree);
  EXPECT_FALSE(tree->isVisible());
  EXPECT_TRUE(widget->table()->isVisible());
  EXPECT_EQ(rows_of(selection_of(widget)), (rows_t {2, 4}));
  EXPECT_EQ(selection_of(widget).current, 4);
  const chooser_header_status_t back = widget->capture_header_status();
  EXPECT_EQ(back.visible, before.visible);
  EXPECT_EQ(back.sort_section, 1);
  EXPECT_EQ(back.descending, 1);
  EXPECT_EQ(visible_widths(widget->shown_header()), widths);
  EXPECT_EQ(shown(widget), table_order);

  // Through folders_only and back: the table keeps its header; the tree shows one "Folders" column.
  send_config(widget, "tree_mode", "folders_only");
  settle();
  ASSERT_EQ(widget->tree_mode(), chooser_widget_t::folders_only);
  EXPECT_TRUE(tree->isVisible());
  EXPECT_TRUE(widget->table()->isVisible());
  EXPECT_EQ(tree->model()->headerData(0, Qt::Horizontal).toString(), QString("Folders"));
  for ( int i = 1; i < tree->header()->count(); ++i )
    EXPECT_TRUE(tree->header()->isSectionHidden(i)) << i;
  EXPECT_EQ(visible_widths(widget->shown_header()), widths);
  send_config(widget, "tree_mode", "no_tree");
  settle();
  ASSERT_EQ(widget->tree_mode(), chooser_widget_t::no_tree);
  EXPECT_EQ(widget->capture_header_status().sort_section, 1);
  EXPECT_EQ(visible_widths(widget->shown_header()), widths);
}

TEST_F(ChooserTree, FolderTreeWithoutAStoreKeepsItsFoldersWhenItFirstShows)
{
  auto *list = new test_folder_list_t(seven_rows(), "Unstored", chooser_multi_select, seven_links, false, false);
  list->set_header({"Name", "Size", "Kind"});
  ASSERT_EQ(list->tree.store(), nullptr);
  const names_t held = walk_paths(*list->tree);
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(walk_paths(*list->tree), held);
  EXPECT_EQ(tree_rows(widget->folder_view()),
            (names_t {"x/", "  y/", "    a5", "  a0", "  a2", "  a4", "z/", "  a1", "a3"}));
}

TEST_F(ChooserTree, FoldersOnlyListsTheChosenFoldersItemsInRowOrder)
{
  test_folder_list_t *list = folder_list("Folders beside", chooser_multi_select | chooser_quick_filter_shown);
  chooser_widget_t *widget = open_docked(list);
  ASSERT_NE(widget, nullptr);
  send_config(widget, "tree_mode", "folders_only");
  settle();
  chooser_dirtree_widget_t *tree = widget->folder_view();
  ASSERT_NE(tree, nullptr);
  tree->expandAll();
  settle();
  EXPECT_EQ(tree_rows(tree), (names_t {"x/", "  y/", "z/"})) << "folders only";
  EXPECT_EQ(shown(widget), (names_t {"a3"})) << "nothing chosen: the root's items";

  click_index(tree, tree_index_named(tree, "x"));
  EXPECT_EQ(shown(widget), (names_t {"a0", "a2", "a4"}));
  click_index(tree, tree_index_named(tree, "y"));
  EXPECT_EQ(shown(widget), (names_t {"a5"}));
  click_index(tree, tree_index_named(tree, "z"));
  EXPECT_EQ(shown(widget), (names_t {"a1"}));
  save_screenshot(*widget, "folders-only");

  // The quick filter hides table rows, never folders.
  click_index(tree, tree_index_named(tree, "x"));
  auto *line = widget->quick_filter()->findChild<QLineEdit *>();
  ASSERT_NE(line, nullptr);
  QTest::keyClicks(line, "a2");
  // The filter applies after its typing pause, however late a loaded machine runs it.
  EXPECT_TRUE(QTest::qWaitFor(
    [&] {
      settle();
      return shown(widget) == names_t {"a2"};
    },
    5000))
    << testing::PrintToString(shown(widget));
  EXPECT_EQ(tree_rows(tree), (names_t {"x/", "  y/", "z/"}));
}

// Sorting the table sorts its rows; the folders beside it keep the order of the source's tree.
TEST_F(ChooserTree, SortingTheTableLeavesTheFoldersBesideItInTheirOrder)
{
  auto *list = new test_folder_list_t(seven_rows(), "Unsorted folders", chooser_multi_select, {});
  list->set_header({"Name", "Size", "Kind"});
  list->set_widths({12, column_flags_decimal | 6, 8});
  for ( const char *folder : {"x", "z", "m", "c"} )
    ASSERT_EQ(list->tree->create_folder(folder), 0);
  for ( const char *path : {"x/a0", "z/a1", "m/a2", "c/a3", "a4"} )
    ASSERT_EQ(list->tree->link_or_unlink_path(path, true), 0);
  (void)list->tree->save_dirty_folders();
  chooser_widget_t *widget = open_folders_only(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  const names_t folders = {"x/", "z/", "m/", "c/"};
  ASSERT_EQ(tree_rows(tree), folders);
  QHeaderView *header = widget->shown_header();
  for ( const char *order : {"one way", "the other way"} )
  {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section_point(widget, 0));
    settle();
    EXPECT_EQ(tree_rows(tree), folders) << order;
  }
  click_index(tree, tree_index_named(tree, "m"));
  EXPECT_EQ(shown(widget), (names_t {"a2"}));
}

// Switching to the folders beside the table tells the table's views of the rows it loses, so that no index
// of a row the table no longer has stays current.
TEST_F(ChooserTree, SwitchingToFoldersOnlyTellsTheTableOfTheRowsItLoses)
{
  chooser_widget_t *widget = open_docked(folder_list("Rows told"));
  ASSERT_NE(widget, nullptr);
  click_row(widget, 4);
  ASSERT_EQ(widget->table()->currentIndex().row(), 4);
  std::vector<std::pair<int, int>> removed;
  QObject::connect(widget->table()->model(), &QAbstractItemModel::rowsRemoved, widget,
                   [&removed](const QModelIndex &, int first, int last) { removed.emplace_back(first, last); });
  send_config(widget, "tree_mode", "folders_only");
  settle();
  ASSERT_EQ(widget->tree_mode(), chooser_widget_t::folders_only);
  EXPECT_EQ(removed, (std::vector<std::pair<int, int>> {{1, 6}})) << "the root holds a3 alone";
  const QModelIndex current = widget->table()->currentIndex();
  EXPECT_LT(current.row(), widget->table()->model()->rowCount());
  EXPECT_EQ(shown(widget), (names_t {"a3"}));
  widget->table()->setFocus();
  key(widget, Qt::Key_Up);
  EXPECT_TRUE(widget->table()->currentIndex().isValid());
  EXPECT_EQ(widget->table()->currentIndex().row(), 0);
}

// Every folder tree selects as the trees do (extended), whenever it is made and whatever the table allows.
TEST_F(ChooserTree, TheFolderTreeSelectsExtendedWhenItWasMade)
{
  struct case_t
  {
    const char *why;
    uint32_t flags;
  };
  const case_t cases[] = {
    {"made with the widget", uint32_t(chooser_widget_t::full_tree) << chooser_tree_mode_shift},
    {"made by a switch", 0},
  };
  for ( const case_t &c : cases )
  {
    chooser_widget_t *widget = open_docked(folder_list(c.why, c.flags));
    ASSERT_NE(widget, nullptr) << c.why;
    if ( widget->folder_view() == nullptr )
      toggle_tree(widget);
    ASSERT_NE(widget->folder_view(), nullptr) << c.why;
    EXPECT_EQ(widget->table()->selectionMode(), QAbstractItemView::SingleSelection) << c.why;
    EXPECT_EQ(widget->folder_view()->selectionMode(), QAbstractItemView::ExtendedSelection) << c.why;
    close_docked(widget);
  }
}

TEST_F(ChooserTree, ChoosingAFolderRewritesTheTablesStatusLineAtOnce)
{
  // z holds a1 alone, x holds a0, a2 and a4: the table's current line stays the first while its total changes.
  test_folder_list_t *list = folder_list("Folder lines");
  chooser_widget_t *widget = open_folders_only(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  click_index(tree, tree_index_named(tree, "z"));
  click_row(widget, 0);
  ASSERT_EQ(widget->status_bar()->currentMessage().toStdString(), "Line 1 of 1");
  // Up from z is y (a5), then x; the line is right as soon as the folder is chosen.
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Up);
  QTest::keyClick(tree, Qt::Key_Up);
  ASSERT_EQ(shown(widget), (names_t {"a0", "a2", "a4"}));
  EXPECT_EQ(widget->status_bar()->currentMessage().toStdString(), "Line 1 of 3");
}

TEST_F(ChooserTree, FullTreeItemsShowTheirTableRowsAndFoldersOnlyTheirNames)
{
  test_folder_list_t *list = folder_list("Full tree");
  list->bold_row = 2;
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  EXPECT_EQ(tree_rows(tree), (names_t {"x/", "  y/", "    a5", "  a0", "  a2", "  a4", "z/", "  a1", "a3"}));
  const QModelIndex folder = tree_index_named(tree, "x");
  EXPECT_EQ(folder.siblingAtColumn(1).data().toString(), QString());
  EXPECT_FALSE(folder.siblingAtColumn(2).data(Qt::BackgroundRole).isValid());
  for ( const std::string name : {"a2", "a5"} )
  {
    const QModelIndex item = tree_index_named(tree, name);
    ASSERT_TRUE(item.isValid()) << name;
    const QModelIndex row = tree->chooser_model()->table_index_of(item);
    ASSERT_TRUE(row.isValid()) << name;
    for ( int column = 0; column < 3; ++column )
      for ( const int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::FontRole), int(Qt::BackgroundRole),
                              int(Qt::ForegroundRole)} )
        EXPECT_EQ(item.siblingAtColumn(column).data(role), row.siblingAtColumn(column).data(role))
          << name << " column " << column << " role " << role;
  }
  EXPECT_TRUE(tree_index_named(tree, "a2").data(Qt::FontRole).value<QFont>().bold());

  // Sorting by Size descending from the tree's header orders each folder's items, its folders staying first.
  QTest::mouseClick(tree->header()->viewport(), Qt::LeftButton, {}, section_point(widget, 1));
  QTest::mouseClick(tree->header()->viewport(), Qt::LeftButton, {}, section_point(widget, 1));
  settle();
  EXPECT_EQ(tree_rows(tree), (names_t {"x/", "  y/", "    a5", "  a4", "  a2", "  a0", "z/", "  a1", "a3"}));
  EXPECT_EQ(widget->capture_header_status().sort_section, 1);
  EXPECT_EQ(widget->capture_header_status().descending, 1);

  // A double click on an item of a source that does not edit from the tree activates it, as Enter does.
  const QModelIndex a4 = tree_index_named(tree, "a4");
  click_index(tree, a4);
  list->calls.clear();
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(a4).center());
  settle();
  EXPECT_EQ(list->calls, (std::vector<std::string> {"activate 4"}));
  EXPECT_EQ(widget->status_bar()->currentMessage(), QString(", /x/a4")) << "the tree's line is the entry's path";

  // A frozen tree shows a copy: changes of the live tree wait until it thaws.
  tree->set_frozen(true);
  ASSERT_EQ(list->tree->create_folder("late"), 0);
  EXPECT_TRUE(tree->chooser_model()->current_tree()->entry_of_path("/late").is_none());
  tree->set_frozen(false);
  EXPECT_FALSE(tree->chooser_model()->current_tree()->entry_of_path("/late").is_none());
}

TEST_F(ChooserTree, EditableTreeEditsItemsThroughTheSourceAndRenamesFoldersInPlace)
{
  test_folder_list_t *list = folder_list("Editable tree", chooser_multi_select | chooser_can_edit
                                                            | chooser_tree_editable | chooser_can_delete);
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();

  const QModelIndex item = tree_index_named(tree, "a2");
  click_index(tree, item);
  list->calls.clear();
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(item).center());
  settle();
  EXPECT_EQ(list->calls, (std::vector<std::string> {"edit 2"}));
  EXPECT_EQ(tree->findChild<QLineEdit *>(), nullptr) << "no editor opens on an item";

  const QModelIndex folder = tree_index_named(tree, "z");
  click_index(tree, folder);
  list->calls.clear();
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(folder).center());
  settle();
  EXPECT_TRUE(list->calls.empty());
  auto *editor = tree->findChild<QLineEdit *>();
  ASSERT_NE(editor, nullptr) << "the folder's name is edited in place";
  editor->selectAll();
  QTest::keyClicks(editor, "w");
  QTest::keyClick(editor, Qt::Key_Return);
  settle();
  EXPECT_FALSE(list->tree->entry_of_path("/w").is_none());
}

TEST_F(ChooserTree, WithoutTreeEditingNoItemIsRenamedInPlaceWhileFoldersStillAre)
{
  ui_action_registry_t &registry = *test_app().get_action_registry();
  for ( const action_desc_t &desc : dirtree_action_descs() )
    if ( registry.find_action(desc.name) == nullptr )
      (void)registry.register_core_action(desc);
  test_folder_list_t *list = folder_list("Edit without tree editing", chooser_multi_select | chooser_can_edit);
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();

  // No column names items, so no cell of an item is editable: F2 opens nothing and the tree stays.
  const QModelIndex item = tree_index_named(tree, "a2");
  click_index(tree, item);
  for ( int column = 0; column < tree->model()->columnCount(); ++column )
    EXPECT_FALSE(tree->model()->flags(item.siblingAtColumn(column)) & Qt::ItemIsEditable) << column;
  QTest::keyClick(tree, Qt::Key_F2);
  settle();
  EXPECT_EQ(tree->findChild<QLineEdit *>(), nullptr) << "no editor opens on an item";
  EXPECT_FALSE(list->tree->entry_of_path("/x/a2").is_none());

  // A folder: F2 renames it in place, and so does "Re&name" from its context menu.
  const auto rename_in_editor = [&](const char *name) {
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << name;
    ASSERT_TRUE(tree->isAncestorOf(editor)) << name;
    editor->selectAll();
    QTest::keyClicks(editor, name);
    QTest::keyClick(editor, Qt::Key_Return);
  };
  click_index(tree, tree_index_named(tree, "z"));
  QTest::keyClick(tree, Qt::Key_F2);
  rename_in_editor("w");
  settle();
  EXPECT_FALSE(list->tree->entry_of_path("/w").is_none());

  const QModelIndex x = tree_index_named(tree, "x");
  click_index(tree, x);
  // The name is typed as soon as the editor opens: on a display without a window manager the window loses
  // its activation once the menu has closed, which would close the editor unchanged.
  QAction *rename = find_ui_action("DirTreeRename")->qaction();
  bool offered = false;
  const QMetaObject::Connection typing = QObject::connect(rename, &QAction::triggered, [&] {
    offered = true;
    rename_in_editor("v");
  });
  const std::vector<std::string> items = context_menu(tree->viewport(), tree->visualRect(x).center(), "Re&name");
  QObject::disconnect(typing);
  EXPECT_NE(std::find(items.begin(), items.end(), "Re&name"), items.end());
  EXPECT_TRUE(offered) << "enabled on a folder";
  EXPECT_FALSE(list->tree->entry_of_path("/v/a2").is_none());
}

TEST_F(ChooserTree, InsertRunsInTheSelectedFolder)
{
  test_folder_list_t *list = folder_list("Insert into folders", chooser_multi_select | chooser_can_insert);
  std::vector<std::string> folders_seen;
  list->on_insert = [&](qvector<uint64_t> *) {
    folders_seen.emplace_back(list->tree->current_folder_path().c_str());
    return chooser_unchanged;
  };
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  click_index(tree, tree_index_named(tree, "a5"));
  QTest::keyClick(tree, Qt::Key_Insert);
  settle();
  click_index(tree, tree_index_named(tree, "z"));
  QTest::keyClick(tree, Qt::Key_Insert);
  settle();
  EXPECT_EQ(folders_seen, (std::vector<std::string> {"/x/y", "/z"}));
  EXPECT_EQ(std::string(list->tree->current_folder_path().c_str()), "/") << "the current folder comes back";
}

TEST_F(ChooserTree, InsertExpandsTheFoldersThatGainEntries)
{
  test_folder_list_t *list = folder_list("Insert expands", chooser_multi_select | chooser_can_insert);
  list->on_insert = [list](qvector<uint64_t> *) {
    list->append_linked_row({"a7", "7", "odd"}, "/z/a7");
    return chooser_rebuild;
  };
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  tree->collapseAll();
  click_index(tree, tree_index_named(tree, "a3"));
  EXPECT_EQ(tree_rows(tree), (names_t {"x/", "z/", "a3"}));
  QTest::keyClick(tree, Qt::Key_Insert);
  settle();
  EXPECT_EQ(tree_rows(tree), (names_t {"x/", "z/", "  a1", "  a7", "a3"})) << "the folder that gained a row opened";
  EXPECT_EQ(widget->sync_counter, 0) << "the counter falls back once the insert is over";
  // A later change outside an insert leaves folders as they are.
  tree->collapseAll();
  list->append_linked_row({"a8", "8", "even"}, "/x/a8");
  widget->refresh_items(nullptr, 7, false);
  settle();
  EXPECT_EQ(tree_rows(tree), (names_t {"x/", "z/", "a3"}));
}

TEST_F(ChooserTree, ContextMenuOfTheFolderTreeStartsWithTheTreesOwnEntries)
{
  ui_action_registry_t &registry = *test_app().get_action_registry();
  for ( const action_desc_t &desc : dirtree_action_descs() )
    if ( registry.find_action(desc.name) == nullptr )
      (void)registry.register_core_action(desc);
  chooser_widget_t *widget = open_full_tree(folder_list("Tree menu"));
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  click_index(tree, tree_index_named(tree, "a3"));
  ASSERT_EQ(QApplication::focusWidget(), tree);
  const names_t in_tree = context_menu(tree->viewport(), tree->visualRect(tree_index_named(tree, "a3")).center());
  save_screenshot(*widget, "tree-focused-for-menu");
  // The tree's entries first (its own copies among them), then the chooser's without the table's copies.
  EXPECT_EQ(in_tree,
            (names_t {"Create folder with items...", "-", "Copy", "Copy all", "-", "Cut", "-", "Quick filter",
                      "Modify filters...", "-", "Search...", "Search again", "-", "Columns...", "-", "Show folders"}));

  // The table of "folders_only" has the focus: the chooser's entries alone, its copies among them.
  send_config(widget, "tree_mode", "folders_only");
  settle();
  widget->table()->setFocus();
  click_row(widget, 0);
  const names_t in_table = context_menu(widget->table()->viewport(), row_point(widget, 0));
  EXPECT_EQ(in_table, (names_t {"Copy", "Copy all", "-", "Quick filter", "Modify filters...", "-", "Search...",
                                "Search again", "-", "Columns...", "-", "Show folders"}));
}

TEST_F(ChooserTree, DeletingOnlyAnEmptyFolderRemovesItWithoutTheSource)
{
  for ( const bool full_tree : {true, false} )
  {
    SCOPED_TRACE(full_tree ? "in the full tree" : "beside the table");
    test_folder_list_t *list = folder_list(full_tree ? "Empty folders" : "Empty folders beside",
                                           chooser_multi_select | chooser_can_delete);
    ASSERT_EQ(list->tree->create_folder("empty"), 0);
    (void)list->tree->save_dirty_folders();
    chooser_widget_t *widget = full_tree ? open_full_tree(list) : open_folders_only(list);
    ASSERT_NE(widget, nullptr);
    chooser_dirtree_widget_t *tree = widget->folder_view();
    const QModelIndex empty = tree_index_named(tree, "empty");
    ASSERT_TRUE(empty.isValid());
    click_index(tree, empty);
    list->calls.clear();
    QTest::keyClick(tree, Qt::Key_Delete);
    settle();
    EXPECT_TRUE(list->tree->entry_of_path("/empty").is_none());
    EXPECT_EQ(std::count_if(list->calls.begin(), list->calls.end(),
                            [](const std::string &call) { return call.rfind("delete", 0) == 0; }),
              0)
      << ::testing::PrintToString(list->calls);
    EXPECT_FALSE(list->tree->entry_of_path("/x").is_none()) << "other folders stay";
    close_docked(widget);
  }
}

TEST_F(ChooserTree, TheFullTreeMarksItsRowsTakesTypedLineNumbersAndPaintsCutEntries)
{
  ui_action_registry_t &registry = *test_app().get_action_registry();
  for ( const action_desc_t &desc : dirtree_action_descs() )
    if ( registry.find_action(desc.name) == nullptr )
      (void)registry.register_core_action(desc);
  test_folder_list_t *list = folder_list("Full tree rows");
  chooser_widget_t *widget = open_docked(list);
  ASSERT_NE(widget, nullptr);
  // The table's rows are described without the full-tree bit, the full tree's with it.
  const auto full_tree_bits = [&] {
    std::vector<bool> bits;
    for ( const auto &[row, style] : list->styles )
      bits.push_back((style & row_style_in_full_tree) != 0);
    return bits;
  };
  ASSERT_FALSE(list->styles.empty());
  EXPECT_EQ(full_tree_bits(), std::vector<bool>(list->styles.size(), false));
  list->styles.clear();
  toggle_tree(widget);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  ASSERT_NE(tree, nullptr);
  tree->expandAll();
  settle();
  ASSERT_EQ(widget->tree_mode(), chooser_widget_t::full_tree);
  ASSERT_FALSE(list->styles.empty());
  EXPECT_EQ(full_tree_bits(), std::vector<bool>(list->styles.size(), true));

  // A typed line number moves the tree's current row, and the hidden table stays as it was.
  const int64_t table_current = current_row(widget);
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_3);
  const names_t shown_rows = tree_rows(tree);
  ASSERT_GE(shown_rows.size(), 3u);
  const std::string third = shown_rows[2].substr(shown_rows[2].find_first_not_of(' '));
  const QModelIndex current = tree->currentIndex();
  EXPECT_EQ(current.data().toString().toStdString() + (tree->model()->hasChildren(current) ? "/" : ""), third);
  EXPECT_EQ(current_row(widget), table_current);

  // An entry cut through the tree's menu is painted in the cut colours, selected or not; the table's
  // indexes never are.
  widget->set_cut_text_color_default(QColor(0x12, 0x34, 0x56));
  widget->set_cut_text_color_selected(QColor(0x65, 0x43, 0x21));
  const QModelIndex a3 = tree_index_named(tree, "a3");
  click_index(tree, a3);
  QColor colour;
  EXPECT_FALSE(widget->cut_text_color(&colour, a3));
  (void)context_menu(tree->viewport(), tree->visualRect(a3).center(), "Cut");
  settle();
  ASSERT_TRUE(widget->cut_text_color(&colour, tree_index_named(tree, "a3")));
  EXPECT_EQ(colour, QColor(0x65, 0x43, 0x21)) << "selected";
  click_index(tree, tree_index_named(tree, "a1"));
  ASSERT_TRUE(widget->cut_text_color(&colour, tree_index_named(tree, "a3")));
  EXPECT_EQ(colour, QColor(0x12, 0x34, 0x56));
  EXPECT_FALSE(widget->cut_text_color(&colour, tree_index_named(tree, "a1")));
  EXPECT_FALSE(widget->cut_text_color(&colour, widget->table()->model()->index(3, 0)));
  save_screenshot(*widget, "full-tree-cut-entry");
}

TEST_F(ChooserTree, RowsDraggedOntoAFolderAreLinkedThere)
{
  test_folder_list_t *list = folder_list("Drops");
  chooser_widget_t *widget = open_docked(list);
  ASSERT_NE(widget, nullptr);
  EXPECT_FALSE(widget->table()->dragEnabled()) << "only beside the folders";
  toggle_tree(widget);
  EXPECT_FALSE(widget->table()->dragEnabled());
  send_config(widget, "tree_mode", "folders_only");
  settle();
  EXPECT_TRUE(widget->table()->dragEnabled());
  chooser_dirtree_widget_t *tree = widget->folder_view();
  ASSERT_NE(tree, nullptr);
  tree->expandAll();
  click_index(tree, tree_index_named(tree, "x"));
  ASSERT_EQ(shown(widget), (names_t {"a0", "a2", "a4"}));
  click_row(widget, 0);
  click_row(widget, 2, Qt::ControlModifier);

  // What a drag of the selected rows carries, dropped on z by the events a drag brings.
  const QModelIndexList dragged = widget->table()->selectionModel()->selectedRows();
  std::unique_ptr<QMimeData> data(widget->table()->model()->mimeData(dragged));
  ASSERT_NE(data, nullptr);
  const QPoint at = tree->visualRect(tree_index_named(tree, "z")).center();
  const auto drop_on_z = [&] {
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &drop);
    settle();
  };
  drop_on_z();
  EXPECT_FALSE(list->tree->entry_of_path("/z/a0").is_none());
  EXPECT_FALSE(list->tree->entry_of_path("/z/a4").is_none());
  EXPECT_FALSE(list->tree->entry_of_path("/x/a0").is_none()) << "a link: the item stays where it was";

  // Dropping a0 on z again: already there, logged and skipped.
  ui.clear();
  drop_on_z();
  std::vector<std::string> logged;
  for ( const auto &request : ui.requests_of(ui_code_log) )
    logged.push_back(request.text);
  EXPECT_NE(std::find(logged.begin(), logged.end(), "Couldn't link \"/x/a0\" into \"/z\": already exists\n"),
            logged.end())
    << ::testing::PrintToString(logged);
  click_index(tree, tree_index_named(tree, "z"));
  EXPECT_EQ(shown(widget), (names_t {"a0", "a1", "a4"}));
}

// Items of the full tree dragged onto another folder; while the drag runs the list is read again and its tree shows
// a new folder above the dragged items (an update arrives and the drag's loop applies it). The dragged items move,
// and the drop tells the views of the rows from what that update told them, not from what they showed when the
// drag began.
TEST_F(ChooserTree, ItemsDroppedAfterAReloadDuringTheDragMoveAndTheViewsCountTheRowsTheyWereTold)
{
  test_folder_list_t *list = folder_list("Drop after a reload");
  chooser_widget_t *widget = open_full_tree(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  click_index(tree, tree_index_named(tree, "a0"));
  click_index(tree, tree_index_named(tree, "a4"), Qt::ControlModifier);
  settle();
  // The drop comes once the drag's payload is made (startDrag makes the QDrag after it).
  struct drop_during_drag_t final : QObject
  {
    drop_during_drag_t(chooser_widget_t *widget, test_folder_list_t *list) : widget(widget), list(list) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
      const auto *added = event->type() == QEvent::ChildAdded ? static_cast<QChildEvent *>(event) : nullptr;
      if ( added == nullptr || added->child()->isWidgetType() || widget->drag_counter == 0 || dropped )
        return false;
      chooser_dirtree_widget_t *tree = widget->folder_view();
      const std::unique_ptr<QMimeData> data(tree->model()->mimeData(tree->selectionModel()->selectedRows(0)));
      EXPECT_EQ(list->tree->create_folder("x/w"), 0);
      widget->refresh_items(nullptr, refresh_reason, false);
      QCoreApplication::sendPostedEvents();
      reloaded = tree_rows(tree);
      const QPoint at = tree->visualRect(tree_index_named(tree, "z")).center();
      QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
      QApplication::sendEvent(tree->viewport(), &enter);
      QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
      QApplication::sendEvent(tree->viewport(), &move);
      QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
      QApplication::sendEvent(tree->viewport(), &drop);
      dropped = drop.isAccepted();
      return false;
    }
    chooser_widget_t *widget;
    test_folder_list_t *list;
    names_t reloaded;
    bool dropped = false;
  } dropper(widget, list);
  tree->installEventFilter(&dropper);
  drag_down_with_mouse(tree->viewport(), tree->visualRect(tree_index_named(tree, "a4")).center());
  tree->removeEventFilter(&dropper);
  ASSERT_TRUE(dropper.dropped);
  EXPECT_EQ(dropper.reloaded, (names_t {"x/", "  y/", "    a5", "  w/", "  a0", "  a2", "  a4", "z/", "  a1", "a3"}))
    << "the update was applied while the drag ran";
  settle();
  const names_t rows = {"x/", "  y/", "    a5", "  w/", "  a2", "z/", "  a1", "  a0", "  a4", "a3"};
  EXPECT_EQ(tree_rows(tree), rows);
  EXPECT_EQ(rows_of(selection_of(widget)), (rows_t {0, 4}));
}

// Notes, when a row's inode is first asked while a drag of its widget runs (the table's data for the drag asks
// it), what the engine holds: the hand-over's table rows and the label they give.
class drag_watching_list_t : public test_folder_list_t
{
public:
  using test_folder_list_t::test_folder_list_t;
  uint64_t item_inode(uint64_t row) override
  {
    chooser_widget_t *widget = find_chooser_widget_by_object(this);
    if ( widget != nullptr && widget->drag_counter > 0 && label.empty() )
    {
      label = drag_label_text(*widget, widget->drag_handover).c_str();
      for ( const view_bucket_record_t &record : widget->drag_handover.buckets )
        if ( record.key == flat_root_key && record.selected != nullptr )
          for ( size_t i = 0; i < record.selected->shown_count(); ++i )
            handed_rows.push_back(record.selected->row_key(i));
    }
    return test_folder_list_t::item_inode(row);
  }
  std::string label;
  std::vector<uint64_t> handed_rows;
};

TEST_F(ChooserTree, DraggingTableRowsHandsTheViewsToTheEngineUnderTheRowsLabel)
{
  auto *list = folder_list<drag_watching_list_t>("Drag label");
  chooser_widget_t *widget = open_folders_only(list);
  ASSERT_NE(widget, nullptr);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  click_index(tree, tree_index_named(tree, "x"));
  ASSERT_EQ(shown(widget), (names_t {"a0", "a2", "a4"}));
  click_row(widget, 0);
  click_row(widget, 2, Qt::ControlModifier);
  settle();

  // The mouse drags the selected rows away; the platform ends the drag at once without a drop.
  QWidget *viewport = widget->table()->viewport();
  const QPoint from = row_point(widget, 0);
  drag_down_with_mouse(viewport, from);
  settle();
  EXPECT_EQ(list->label, "Drag 'a0, a4'");
  EXPECT_EQ(list->handed_rows, (rows_t {0, 4}));
  EXPECT_EQ(widget->drag_counter, 0) << "the drag is over";
  EXPECT_TRUE(widget->drag_handover.buckets.empty());
  EXPECT_EQ(rows_of(selection_of(widget)), (rows_t {0, 4})) << "the selection survives the drag";

  // Outside folders_only the table offers no rows, even once a tree exists.
  const QModelIndexList rows = widget->table()->selectionModel()->selectedRows();
  EXPECT_NE(std::unique_ptr<QMimeData>(widget->table()->model()->mimeData(rows)), nullptr);
  for ( const char *mode : {"full_tree", "no_tree"} )
  {
    send_config(widget, "tree_mode", mode);
    settle();
    const QModelIndexList all = {widget->table()->model()->index(0, 0), widget->table()->model()->index(1, 0)};
    EXPECT_EQ(std::unique_ptr<QMimeData>(widget->table()->model()->mimeData(all)), nullptr) << mode;
  }
}

TEST_F(ChooserTree, LazyTreeLoadsEachExpandedFolderOnceAndRetriesAFailedLoad)
{
  test_folder_list_t *list = folder_list("Lazy", chooser_multi_select, true);
  list->failing_loads = 1;
  chooser_widget_t *widget = open_docked(list);
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(list->loads.empty()) << "nothing loads before a tree form shows";
  toggle_tree(widget);
  chooser_dirtree_widget_t *tree = widget->folder_view();
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(tree->model()->hasChildren(tree->rootIndex())) << "the root's expander before anything loads";
  settle();
  // The failed load of the root is tried again when it is asked again.
  tree->chooser_model()->lazy_loader()->on_folder_expanded(tree->rootIndex());
  settle();
  ASSERT_FALSE(list->loads.empty());
  EXPECT_EQ(list->loads.back(), "/");
  const size_t root_loads = list->loads.size();
  EXPECT_EQ(tree_rows(tree), (names_t {"x/", "z/", "a3"}));

  // x loads when the user expands it (Right), a failed load is tried at the next expansion, and a loaded
  // folder never loads again.
  const QModelIndex x = tree_index_named(tree, "x");
  EXPECT_TRUE(tree->model()->hasChildren(x)) << "an expander before it loads";
  click_index(tree, x);
  list->failing_loads = 1;
  const auto press = [&](Qt::Key key) {
    QTest::keyClick(tree, key);
    settle();
  };
  press(Qt::Key_Right);
  EXPECT_EQ(std::count(list->loads.begin(), list->loads.end(), "/x"), 1);
  press(Qt::Key_Left);
  press(Qt::Key_Right);
  EXPECT_EQ(std::count(list->loads.begin(), list->loads.end(), "/x"), 2) << "tried again";
  press(Qt::Key_Left);
  press(Qt::Key_Right);
  EXPECT_EQ(std::count(list->loads.begin(), list->loads.end(), "/x"), 2) << "loaded once";
  EXPECT_EQ(list->loads.size(), root_loads + 2);
  EXPECT_EQ(tree_rows(tree), (names_t {"x/", "  y/", "  a0", "  a2", "  a4", "z/", "a3"}));
}

TEST_F(ChooserTree, ConfigurationCarriesTheIdAndTheMode)
{
  test_folder_list_t *list = folder_list("Config");
  list->identity = std::string("\x0A\xFF", 2);
  chooser_widget_t *widget = open_docked(list);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget_config(widget), (std::map<std::string, std::string> {{"id", "0AFF"}, {"tree_mode", "no_tree"}}));
  struct case_t
  {
    const char *why;
    const char *text;
    bool as_int;
    int32_t mode;
  };
  const case_t cases[] = {
    {"full tree", "full_tree", false, chooser_widget_t::full_tree},
    {"unknown text", "sideways", false, chooser_widget_t::full_tree},
    {"an integer", nullptr, true, chooser_widget_t::full_tree},
    {"folders only", "folders_only", false, chooser_widget_t::folders_only},
    {"back", "no_tree", false, chooser_widget_t::no_tree},
  };
  for ( const case_t &c : cases )
  {
    send_config(widget, "tree_mode", c.text, c.as_int);
    settle();
    EXPECT_EQ(widget->tree_mode(), c.mode) << c.why;
    EXPECT_EQ(widget_config(widget)["tree_mode"], std::string(chooser_tree_mode_name(c.mode))) << c.why;
  }
  send_config(widget, "other", "full_tree");
  EXPECT_EQ(widget->tree_mode(), chooser_widget_t::no_tree) << "an absent member";

  // A source without folders stays a table; an identity of one zero byte gives no "id".
  auto *flat = new test_multi_list_t(numbered_rows(3), "Flat config");
  flat->identity = std::string(1, '\0');
  chooser_widget_t *flat_widget = open_docked(flat);
  ASSERT_NE(flat_widget, nullptr);
  send_config(flat_widget, "tree_mode", "full_tree");
  EXPECT_EQ(flat_widget->tree_mode(), chooser_widget_t::no_tree);
  EXPECT_EQ(widget_config(flat_widget), (std::map<std::string, std::string> {{"tree_mode", "no_tree"}}));
}

TEST_F(ChooserTree, ModalDialogInATreeFormAnswersTheCurrentItem)
{
  // The full tree answers the item at its current position; with the folders beside the table the tree holds
  // only folders, so the row chosen in the table is the answer.
  struct case_t
  {
    const char *why;
    int32_t mode;
    const char *current;
    int table_row; // clicked in the table after the tree entry, -1 none
    int64_t answer;
  };
  const case_t cases[] = {
    {"an item", chooser_widget_t::full_tree, "a4", -1, 4},
    {"a folder", chooser_widget_t::full_tree, "z", -1, chooser_nothing_chosen},
    {"a row of the chosen folder", chooser_widget_t::folders_only, "x", 1, 2},
    {"a folder and no row", chooser_widget_t::folders_only, "x", -1, chooser_nothing_chosen},
  };
  for ( const case_t &c : cases )
  {
    test_folder_list_t *list = folder_list(c.why, chooser_modal | chooser_multi_select);
    list->flags |= uint32_t(c.mode) << chooser_tree_mode_shift;
    QTimer::singleShot(0, [&] {
      auto *dialog = qobject_cast<TChooserDialog *>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      chooser_widget_t *widget = dialog->chooser_widget();
      chooser_dirtree_widget_t *tree = widget->folder_view();
      ASSERT_NE(tree, nullptr);
      tree->expandAll();
      click_index(tree, tree_index_named(tree, c.current));
      if ( c.table_row >= 0 )
        click_index(widget->table(), widget->table()->model()->index(c.table_row, 0));
      QTest::mouseClick(widget->search_box()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(list->open_chooser(static_cast<const qvector<uint64_t> *>(nullptr)), c.answer) << c.why;
  }
}

// The last column hidden at the save: the column before it was stretched over the view then, and what was saved
// for it is the width it had before, so the hidden column shown again after a restart lies inside the view.
TEST_F(ChooserTree, ALastColumnHiddenAtTheSaveComesBackInsideTheViewAfterARestart)
{
  constexpr int view_width = 598;
  // Resizes the main window until the view's viewport is that wide.
  const auto fit = [](QAbstractItemView *view) {
    QWidget *window = view->window();
    for ( int i = 0; i < 4 && view->viewport()->width() != view_width; ++i )
    {
      window->resize(window->width() + view_width - view->viewport()->width(), window->height());
      settle();
    }
    return view->viewport()->width() == view_width;
  };
  for ( const bool full_tree : {false, true} )
  {
    SCOPED_TRACE(full_tree ? "the full tree" : "the table");
    factory.stored.clear();
    const char *title = full_tree ? "Restarted tree" : "Restarted table";
    chooser_widget_t *widget = full_tree ? open_full_tree(folder_list(title)) : open_docked(folder_list(title));
    ASSERT_NE(widget, nullptr);
    QHeaderView *header = widget->shown_header();
    ASSERT_TRUE(fit(widget->item_view()));
    // The user makes the first two columns 175 and 155 wide; the last fills the rest.
    drag_section_edge(header, 0, 175 - header->sectionSize(0));
    drag_section_edge(header, 1, 155 - header->sectionSize(1));
    settle();
    ASSERT_EQ((std::vector<int> {header->sectionSize(0), header->sectionSize(1), header->sectionSize(2)}),
              (std::vector<int> {175, 155, 268}));
    context_menu(header->viewport(), section_point(widget, 2), "Hide column");
    ASSERT_TRUE(header->isSectionHidden(2));
    ISaveStateEvent save;
    QApplication::sendEvent(widget, &save);
    close_docked(widget);
    const std::vector<int32_t> &stored = factory.stored[title].widths;
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], 175);
    EXPECT_EQ(stored[1], 155) << "not the width it was stretched to";

    chooser_widget_t *again = open_docked(folder_list(title));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->tree_mode(), full_tree ? chooser_widget_t::full_tree : chooser_widget_t::no_tree);
    header = again->shown_header();
    ASSERT_TRUE(fit(again->item_view()));
    ASSERT_TRUE(header->isSectionHidden(2));
    ui.script_form(form_dialog_player([](hosted_form_t &form) {
      click_box(form.control<QCheckBox>('C', 1));
      QTest::mouseClick(form.dialog_button(QDialogButtonBox::Yes), Qt::LeftButton);
    }));
    context_menu(header->viewport(), section_point(again, 0), "Columns...");
    settle();
    ASSERT_FALSE(header->isSectionHidden(2));
    EXPECT_LE(header->sectionViewportPosition(2) + header->minimumSectionSize(), view_width);
    EXPECT_EQ(header->sectionSize(1), 155);
    close_docked(again);
  }
}

} // namespace
