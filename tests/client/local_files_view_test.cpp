// The Local files tree over a real work directory and the test server, driven by real mouse and key events: lazy
// folders with sizes, the status bar path, ignored files, entries that cannot be read, the delete with its
// confirmation, and mapping a file between the two file views.
#include "client/views/local_files_view.h"

#include "client/app/akui_app.h"
#include "client/views/arkive_files_view.h"
#include "client/views/view_state_persistence.h"
#include "core/registry.h"
#include "repo/packets_worklists.h"
#include "tests/client/file_tree_fixture.h"
#include "ui/action_context.h"
#include "ui/docks/desktop_widgets.h"
#include "ui/ui_action.h"
#include "ui/ui_action_registry.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Each opened view's host goes into `hosts`, where the test keeps it; clearing `hosts` drops the
// views, as the column test does to stand in for a restart.
class local_files_test_t : public file_tree_test_t
{
protected:
  local_files_dirtree_widget_t &open_view()
  {
    hosts.emplace_back(new_local_files_host());
    show(hosts.back().get());
    // The static_cast relies on a local files host holding a local_files_dirtree_widget_t as its
    // file tree.
    return *static_cast<local_files_dirtree_widget_t *>(file_tree_of(hosts.back().get()));
  }
  // Runs the tree's delete as the Delete file... action does.
  void run_delete(files_dirtree_widget_t &tree)
  {
    // The actions are refreshed first, so that DirTreeDelete's enabled state and target follow the
    // current selection before it runs.
    refresh_actions_for(UPDACT_ACTIVATED, nullptr, nullptr);
    ui_action_t *remove = find_ui_action("DirTreeDelete");
    ASSERT_NE(remove, nullptr);
    (void)remove->run_from_ui();
    settle(tree);
  }
  std::vector<std::string> questions() const
  {
    // Collects the text of every question recorded so far, in the order the questions were asked.
    std::vector<std::string> texts;
    for ( const ui_request_record_t &request : ui.requests_of(ui_code_question) )
      texts.push_back(request.text);
    return texts;
  }
};

TEST_F(local_files_test_t, folders_list_the_disk_lazily_with_sizes_states_and_the_status_bar_path)
{
  write_local(local("//depot/local.txt"), "only here");
  write_local(local("//depot/sub/deeper/d.txt"), "d");
  local_files_dirtree_widget_t &tree = open_view();
  EXPECT_EQ(rows(tree), (std::vector<std::string> {"depot"}));
  EXPECT_EQ(listed_patterns(), (std::vector<std::string> {"//*"}));

  expand(tree, "depot");
  // The folder sub comes before the files; files the server knows carry "#1", and local.txt,
  // unknown there, has no revision.
  EXPECT_EQ(rows(tree), (std::vector<std::string> {"depot", "  sub", "  a.txt#1", "  b.txt#1", "  local.txt"}))
    << "zz.bin is on the server only";
  EXPECT_EQ(text(tree, "a.txt", 1), "5");
  // "only here" is 9 bytes, so the Size column shows 9; a folder shows no size.
  EXPECT_EQ(text(tree, "local.txt", 1), "9");
  EXPECT_EQ(text(tree, "sub", 1), "");
  // Not on the server: grey.
  EXPECT_TRUE(row(tree, "local.txt").data(Qt::ForegroundRole).isValid());
  EXPECT_FALSE(row(tree, "a.txt").data(Qt::ForegroundRole).isValid());
  click(tree, "local.txt");
  // The status bar shows the path relative to the work directory with a single leading slash, not
  // the server's //depot form.
  EXPECT_EQ(tree.status_bar()->currentMessage().toStdString(), "/depot/local.txt");
  EXPECT_FALSE(row(tree, "deeper").isValid()) << "sub is read when it is expanded";
  expand(tree, "sub");
  EXPECT_TRUE(row(tree, "deeper").isValid());
  screenshot(*hosts.back(), "depot");
}

TEST_F(local_files_test_t, a_folder_lists_its_own_entries_also_beside_a_subfolder_named_like_a_pattern)
{
  write_local(local("//depot/star/a.txt"), "a");
  write_local(local("//depot/star/*/inner.txt"), "inner");
  write_local(local("//depot/star/?/q.txt"), "q");
  local_files_dirtree_widget_t &tree = open_view();
  expand(tree, "depot");
  expand(tree, "star");
  const std::vector<std::string> shown = rows(tree);
  const auto star = std::find(shown.begin(), shown.end(), "  star");
  ASSERT_NE(star, shown.end());
  // The folders named * and ? are listed as entries of star, ahead of a.txt, and their contents
  // are not shown until they are expanded.
  EXPECT_EQ(std::vector<std::string>(star + 1, star + 4), (std::vector<std::string> {"    *", "    ?", "    a.txt"}));
  EXPECT_FALSE(row(tree, "inner.txt").isValid());
  EXPECT_FALSE(row(tree, "q.txt").isValid());
  expand(tree, "*");
  EXPECT_TRUE(row(tree, "inner.txt").isValid());
  // Expanding the * folder shows only its own inner.txt; the name is not treated as a pattern that
  // would also take in ?'s q.txt.
  EXPECT_FALSE(row(tree, "q.txt").isValid());
}

TEST_F(local_files_test_t, a_size_column_hidden_at_exit_comes_back_usable_from_the_columns_form)
{
  // Removes the saved widths and the saved visibility of the Local files columns, so that the test
  // starts and ends with no saved column state.
  const auto forget_columns = [] {
    (void)registry_remove_value((std::string("Local files") + column_widths_suffix).c_str());
    (void)registry_remove_value((std::string("Local files") + columns_visible_suffix).c_str());
  };
  forget_columns();
  {
    local_files_dirtree_widget_t &tree = open_view();
    expand(tree, "depot");
    // Right-click the row's Size cell, as the user does, and hide that column.
    const QPoint at = tree.visualRect(row(tree, "a.txt").siblingAtColumn(1)).center();
    QCursor::setPos(tree.viewport()->mapToGlobal(at));
    QTest::mouseClick(tree.viewport(), Qt::RightButton, Qt::NoModifier, at);
    // Queued so that it runs inside the loop of the menu that the context menu event below opens;
    // it clicks Hide column and closes the menu if it is still open.
    QTimer::singleShot(0, &tree, [] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      for ( QAction *action : menu->actions() )
        if ( action->text() == "Hide column" )
          QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
      if ( auto *still = qobject_cast<QMenu *>(QApplication::activePopupWidget()) )
        still->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree.viewport(), &event);
    settle(tree);
    ASSERT_TRUE(tree.header()->isSectionHidden(1));
    // Sending the save-state event stores the hidden column; clearing `hosts` then drops the view,
    // standing in for the program's exit.
    ISaveStateEvent save;
    QApplication::sendEvent(&tree, &save);
    hosts.clear();
  }

  // The next start: the column is still hidden, and the Columns form shows it again with a width.
  local_files_dirtree_widget_t &tree = open_view();
  QHeaderView *header = tree.header();
  ASSERT_TRUE(header->isSectionHidden(1));
  // The scripted Columns form ORs 0x2 into the check-box word it is handed and confirms with 1,
  // after which column 1 must be shown again.
  ui.script_form([](const char *, va_list args) -> int64_t {
    uint16_t *boxes = va_arg(args, uint16_t *);
    *boxes |= 0x2;
    return 1;
  });
  ASSERT_TRUE(choose_from_menu(tree, "depot", "Columns..."));
  ASSERT_FALSE(header->isSectionHidden(1));
  // The column comes back with a width above zero, so it can actually be seen and used.
  EXPECT_GT(header->sectionSize(1), 0);
  forget_columns();
}

TEST_F(local_files_test_t, ignored_files_show_only_with_the_setting_and_unreadable_entries_are_skipped)
{
  write_local(site_root + "/.akignore", "*.log\n");
  write_local(local("//depot/trace.log"), "log");
  // Listed by the folder, but nothing can be read of it: skipped.
  std::filesystem::create_symlink(site_root + "/nowhere", local("//depot/dangling"));
  local_files_dirtree_widget_t &tree = open_view();
  expand(tree, "depot");
  EXPECT_FALSE(row(tree, "trace.log").isValid());
  EXPECT_FALSE(row(tree, "dangling").isValid());
  EXPECT_TRUE(row(tree, "a.txt").isValid());

  ASSERT_TRUE(choose_from_menu(tree, "a.txt", "Show ignored files"));
  EXPECT_TRUE(app().show_ignored_files());
  // Runs the pending refresh at once instead of waiting for the timer, so the tree reloads with
  // ignored files shown.
  app().on_dirty_widgets_refresh_timer();
  settle(tree);
  EXPECT_TRUE(row(tree, "trace.log").isValid());
  EXPECT_FALSE(row(tree, "dangling").isValid());
  // The reload keeps the expansion of depot.
  EXPECT_TRUE(tree.isExpanded(row(tree, "depot")));
  screenshot(*hosts.back(), "ignored_shown");
}

TEST_F(local_files_test_t, delete_asks_with_thirty_paths_and_leaves_files_opened_for_delete_alone)
{
  for ( int i = 0; i < 31; ++i )
    write_local(local(("//many/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt").c_str()), "x");
  local_files_dirtree_widget_t &tree = open_view();
  expand(tree, "many");
  click(tree, "f00.txt");
  click(tree, "f30.txt", Qt::ShiftModifier);
  ASSERT_EQ(tree.selectionModel()->selectedRows().size(), 31);

  // No: nothing changes.
  ui.script(ui_code_question, 0);
  run_delete(tree);
  ASSERT_EQ(questions().size(), 1u);
  // The question lists the first 30 paths and sums up the rest: 31 files give "... + 1 more".
  std::string expected = "HIDECANCEL\nDo you really want to delete these files?\n";
  for ( int i = 0; i < 30; ++i )
    expected += "//many/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt\n";
  expected += "... + 1 more\n";
  EXPECT_EQ(questions()[0], expected);
  EXPECT_TRUE(std::filesystem::exists(local("//many/f30.txt")));
  // Answering No deletes nothing and asks for no refresh.
  EXPECT_EQ(app().pending_refresh_mask(), 0u);

  // Yes: the files go, the view reloads and the other views refresh.
  ui.clear();
  ui.script(ui_code_question, 1);
  run_delete(tree);
  EXPECT_FALSE(std::filesystem::exists(local("//many/f00.txt")));
  EXPECT_FALSE(std::filesystem::exists(local("//many/f30.txt")));
  // Both bits of 5 must be set in the pending mask.
  EXPECT_EQ(app().pending_refresh_mask() & 5, 5u) << "Arkive files and Worklists";
  settle(tree);
  EXPECT_FALSE(row(tree, "f00.txt").isValid());

  // A file opened for delete is not deletable even when it is back on the disk; the present one is.
  qvector<qstring> remove;
  remove.push_back("//depot/a.txt");
  // Opens //depot/a.txt for delete on the server; it is then written back to disk and the tree is
  // reloaded, so the row is present again.
  ASSERT_EQ(app().facade.delete_files(remove, 1), 0);
  app().mark_opened_files_stale();
  write_local(local("//depot/a.txt"), "alpha");
  app().forget_listings(false);
  // The refresh event's mask has only the bit of the local files kind set, which makes this tree
  // reload.
  refresh_dirty_widgets_event_t refresh(uint64_t(1) << akui_kind_local_files);
  QApplication::sendEvent(&tree, &refresh);
  settle(tree);
  expand(tree, "depot");
  click(tree, "a.txt");
  click(tree, "b.txt", Qt::ControlModifier);
  ui.clear();
  ui.script(ui_code_question, 1);
  run_delete(tree);
  ASSERT_EQ(questions().size(), 1u);
  // Of the two selected files, only b.txt is offered for deletion, and a.txt remains on disk.
  EXPECT_EQ(questions()[0], "HIDECANCEL\nDo you really want to delete these files?\n//depot/b.txt\n");
  EXPECT_TRUE(std::filesystem::exists(local("//depot/a.txt")));
  EXPECT_FALSE(std::filesystem::exists(local("//depot/b.txt")));
  screenshot(*hosts.back(), "after_delete");
}

TEST_F(local_files_test_t, map_shows_the_file_in_the_other_view_and_back)
{
  local_files_dirtree_widget_t &local_tree = open_view();
  expand(local_tree, "depot");
  expand(local_tree, "sub");
  ASSERT_TRUE(choose_from_menu(local_tree, "c.txt", "Show in Arkive files"));
  arkive_files_dirtree_widget_t *arkive = find_arkive_files_widget();
  ASSERT_NE(arkive, nullptr);
  // The Arkive files host is kept in `hosts` together with the other views the test opened.
  hosts.emplace_back(find_arkive_files_host());
  settle(*arkive);
  EXPECT_EQ(arkive->status_bar()->currentMessage().toStdString(), "//depot/sub/c.txt");
  screenshot(*hosts.back(), "arkive_shows_c");

  // From Arkive files back to Local files: a folder too.
  arkive->setFocus();
  ASSERT_TRUE(choose_from_menu(*arkive, "b.txt", "Show in Local files"));
  settle(local_tree);
  EXPECT_EQ(local_tree.status_bar()->currentMessage().toStdString(), "/depot/b.txt");
  // Mapping between the two views sends no EDIT_FILES request, so nothing gets opened for edit.
  EXPECT_TRUE(requests_of<path_list_packet_t>(EDIT_FILES).empty());
}

TEST_F(local_files_test_t, a_saved_tree_state_that_cannot_be_read_is_reported_and_the_tree_opens_as_on_a_first_run)
{
  byte_buffer_t junk;
  // Eight bytes that are not a readable saved state are stored as the tree's saved state.
  for ( const uint8_t byte : {0xde, 0xad, 0xbe, 0xef, 0xff, 0xff, 0xff, 0x7f} )
    junk.push_back(byte);
  ASSERT_TRUE(registry_binary("Local files", true, &junk, 0, widget_state_subkey, registry_binary_buffer));
  local_files_dirtree_widget_t &tree = open_view();
  EXPECT_EQ(rows(tree), (std::vector<std::string> {"depot"}));
  // The failure is logged once, and the tree opens with only its root entry, as on a first run.
  EXPECT_EQ(log_lines(),
            (std::vector<std::string> {
              "The saved state of \"Local files\" cannot be read; its folders keep their default expansion\n"}));
}

TEST_F(local_files_test_t, find_in_arkive_from_here_starts_after_the_entry_selected_here)
{
  local_files_dirtree_widget_t &local_tree = open_view();
  expand(local_tree, "depot");
  // Scripts ".txt" as the text the find prompt gets; three files match it.
  ui.script_value(".txt");
  ASSERT_TRUE(choose_from_menu(local_tree, "b.txt", "Find in arkive..."));
  arkive_files_dirtree_widget_t *arkive = find_arkive_files_widget();
  ASSERT_NE(arkive, nullptr);
  hosts.emplace_back(find_arkive_files_host());
  settle(*arkive);
  ASSERT_EQ(app().find_results.size(), 3u);
  // The search starts after the entry selected in Local files, so it lands on c.txt rather than on
  // a.txt.
  EXPECT_EQ(arkive->status_bar()->currentMessage().toStdString(), "//depot/sub/c.txt") << "the result after b.txt";
}

// A row's size is read from the disk whenever the row is described (here when expanding another folder brings
// the rows in again), not kept from the listing: a grown file shows its new size, a file gone from the disk none.
TEST_F(local_files_test_t, sizes_are_read_from_the_disk_each_time_a_row_is_described)
{
  local_files_dirtree_widget_t &tree = open_view();
  expand(tree, "depot");
  EXPECT_EQ(text(tree, "a.txt", 1), "5");
  EXPECT_EQ(text(tree, "b.txt", 1), "4");
  write_local(local("//depot/a.txt"), "a much longer text");
  std::filesystem::remove(local("//depot/b.txt"));
  expand(tree, "sub");
  // "a much longer text" is 18 bytes, and the deleted b.txt keeps its row but shows no size.
  EXPECT_EQ(text(tree, "a.txt", 1), "18");
  EXPECT_EQ(text(tree, "b.txt", 1), "");
}

// A file the server deleted counts here as one the server does not know: grey rather than italic, and deletable;
// the folder's checksum cache is never listed, and a folder alone cannot be deleted.
TEST_F(local_files_test_t, a_file_deleted_on_the_server_is_unknown_here_and_folders_are_not_deletable)
{
  write_local(local("//gone.txt"), "g");
  write_local(local("//depot/.arkive_cache"), "x");
  app().set_show_deleted_files(true);
  local_files_dirtree_widget_t &tree = open_view();
  expand(tree, "depot");
  const QModelIndex gone = row(tree, "gone.txt");
  ASSERT_TRUE(gone.isValid());
  EXPECT_EQ(gone.data().toString().toStdString(), "gone.txt");
  // The server's deleted //gone.txt gets the same look as a file it never had: not italic, but
  // with a foreground colour set.
  EXPECT_FALSE(gone.data(Qt::FontRole).value<QFont>().italic());
  EXPECT_TRUE(gone.data(Qt::ForegroundRole).isValid());
  // The .arkive_cache file written above is never listed.
  EXPECT_FALSE(row(tree, ".arkive_cache").isValid());

  ui_action_t *remove = find_ui_action("DirTreeDelete");
  ASSERT_NE(remove, nullptr);
  // Refreshes the actions before reading the enabled state, so the state follows the selection
  // made just before.
  const auto delete_enabled = [&] {
    refresh_actions_for(UPDACT_ACTIVATED, nullptr, nullptr);
    return remove->qaction()->isEnabled();
  };
  click(tree, "sub");
  // A selection holding only a folder disables delete, while adding a file enables it, as does
  // selecting gone.txt alone.
  EXPECT_FALSE(delete_enabled());
  click(tree, "a.txt", Qt::ControlModifier);
  EXPECT_TRUE(delete_enabled());
  click(tree, "gone.txt");
  EXPECT_TRUE(delete_enabled());
}

} // namespace
