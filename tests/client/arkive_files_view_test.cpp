// The Arkive files tree against the test server, driven by real mouse and key events: lazy folders, sizes and
// commit times, the records its selection gives the file commands, Enter, select_path, refreshes, the saved view
// state, the delete, find in arkive, and file commands run from its menu (a check-out, a comparison with the
// previous revision).
#include "client/views/arkive_files_view.h"

#include "client/app/akui_app.h"
#include "client/views/arkive_listing_cache.h"
#include "repo/packets_sites.h"
#include "repo/packets_worklists.h"
#include "tests/client/file_tree_fixture.h"
#include "tests/ui/app/event_pump.h"
#include "ui/action_context.h"
#include "ui/ui_action.h"
#include "ui/ui_action_registry.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

// Sets TZ for the scope.
class scoped_tz_t
{
public:
  // Keeps any TZ already set so the destructor can restore it, then calls tzset so the C library
  // rereads the variable and every time conversion made after this point uses the new zone.
  explicit scoped_tz_t(const char *zone)
  {
    if ( const char *old = std::getenv("TZ"); old != nullptr )
      saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // An empty saved_ stands for "TZ was unset", so the variable is removed again; a TZ that was set
  // to an empty string also comes back unset. tzset is needed here too, or later conversions in
  // the same process would keep the scoped zone.
  ~scoped_tz_t()
  {
    if ( saved_.empty() )
      unsetenv("TZ");
    else
      setenv("TZ", saved_.c_str(), 1);
    tzset();
  }

private:
  // The previous TZ value, empty when there was none.
  std::string saved_;
};

// The "%F %T" text of a packed time's seconds shifted by hours, read as UTC.
std::string utc_text(uint64_t packed, int hours)
{
  // Only the upper 32 bits hold the seconds; the lower half is dropped. Example: an upper half of
  // 100 with hours 9 gives 100 + 9 * 3600 = 32500 seconds, which formats as "1970-01-01 09:01:40".
  const time_t seconds = time_t(packed >> 32) + time_t(hours) * 3600;
  tm parts {};
  // gmtime_r ignores TZ, so shifting by the zone's offset by hand gives the text a local-time
  // conversion gives under that zone, as with JST-9 and hours 9 in the first test.
  gmtime_r(&seconds, &parts);
  char text[64];
  // "%F %T" gives "YYYY-MM-DD HH:MM:SS", 19 characters, well inside the buffer.
  std::strftime(text, sizeof(text), "%F %T", &parts);
  return text;
}

// A flat copy of one selected_file_t that gtest can compare and print, so a whole selection is
// checked against a table row in one expectation.
struct record_t
{
  std::string path;
  uint32_t flags;
  int32_t worklist;
  int32_t revision;
  int32_t last_revision;
  // The selected file's state as a plain integer, so the defaulted comparison and PrintTo need
  // nothing from its own type.
  int state;
  // The defaulted comparison checks every field in declaration order, so a record that differs in
  // any one of them fails its table row.
  friend bool operator==(const record_t &, const record_t &) = default;
  // gtest calls this to show a record in a failure message; flags are printed in hex because they
  // are bit sets, and std::dec puts the stream back before the numbers that follow.
  friend void PrintTo(const record_t &r, std::ostream *out)
  {
    *out << r.path << " flags " << std::hex << r.flags << std::dec << " wl " << r.worklist << " rev " << r.revision
         << "/" << r.last_revision << " state " << r.state;
  }
};

// Keeps the selection's order, so the tables below compare order as well as content.
std::vector<record_t> records_of(const selected_files_t &files)
{
  std::vector<record_t> out;
  for ( const selected_file_t &f : files )
    out.push_back({str(f.path), f.flags, f.worklist, f.revision, f.last_revision, int(f.state)});
  return out;
}

// Adds open_view to the shared file tree fixture, which supplies the server, the app and helpers
// such as rows, expand and click.
class arkive_files_test_t : public file_tree_test_t
{
protected:
  // Each call creates another host and keeps it alive in hosts; the reference returned stays valid
  // only until hosts is cleared, which several tests do to close the view.
  arkive_files_dirtree_widget_t &open_view()
  {
    hosts.emplace_back(new_arkive_files_host());
    show(hosts.back().get());
    // The cast is unchecked: it relies on file_tree_of giving the arkive files tree for a host
    // made by new_arkive_files_host.
    return *static_cast<arkive_files_dirtree_widget_t *>(file_tree_of(hosts.back().get()));
  }
};

TEST_F(arkive_files_test_t, folders_load_when_expanded_with_sizes_and_commit_times_in_local_time)
{
  // UTC first, so the commit time text matches utc_text with no shift until the Tokyo block below.
  const scoped_tz_t utc("UTC0");
  arkive_files_dirtree_widget_t &tree = open_view();
  EXPECT_EQ(rows(tree), (std::vector<std::string> {"depot"}));
  EXPECT_EQ(listed_patterns(), (std::vector<std::string> {"//*"}));
  screenshot(*hosts.back(), "1_root");

  expand(tree, "depot");
  // Each nesting level indents a row by two spaces. As this data shows, the suffix is the site
  // revision alone when it equals the last one (a.txt, 1 of 1, shows "#1") and both otherwise
  // (zz.bin, 0 of 1, shows "#0/1").
  EXPECT_EQ(rows(tree), (std::vector<std::string> {"depot", "  sub", "  a.txt#1", "  b.txt#1", "  zz.bin#0/1"}));
  EXPECT_EQ(listed_patterns(), (std::vector<std::string> {"//*", "//depot/*"}));
  // The expected time is taken from the cached record, so the check follows whatever commit time
  // the test server gave a.txt.
  const arkive_file_info_t *a = find_arkive_file_info("//depot/a.txt");
  ASSERT_NE(a, nullptr);
  // Column 1 holds the size and column 2 the commit time.
  EXPECT_EQ(text(tree, "a.txt", 1), "5");
  EXPECT_EQ(text(tree, "zz.bin", 1), "2");
  EXPECT_EQ(text(tree, "a.txt", 2), utc_text(a->commit_time, 0));
  // Folder rows have neither size nor time.
  EXPECT_EQ(text(tree, "sub", 1), "");
  EXPECT_EQ(text(tree, "sub", 2), "");
  // The status bar shows the server path of the current entry.
  click(tree, "b.txt");
  EXPECT_EQ(tree.status_bar()->currentMessage().toStdString(), "//depot/b.txt");
  screenshot(*hosts.back(), "2_depot");

  {
    const scoped_tz_t tokyo("JST-9");
    // The event carries a bit mask of widget kinds; shifting 1 by akui_kind_arkive_files names
    // only this view's kind.
    refresh_dirty_widgets_event_t refresh(uint64_t(1) << akui_kind_arkive_files);
    // sendEvent answers true when the tree accepts the event; the reload it starts completes
    // during settle.
    EXPECT_TRUE(QApplication::sendEvent(&tree, &refresh));
    settle(tree);
    // With TZ at JST-9 the same commit time is shown nine hours later, so the column is converted
    // in local time each time the rows are refreshed.
    EXPECT_EQ(text(tree, "a.txt", 2), utc_text(a->commit_time, 9));
  }
  // Deleted files only with "Show deleted files", in italics.
  EXPECT_FALSE(row(tree, "gone.txt").isValid());
  // The option alone does not change the tree; it takes effect through the dirty widgets refresh
  // run next.
  app().set_show_deleted_files(true);
  app().on_dirty_widgets_refresh_timer();
  settle(tree);
  const QModelIndex gone = row(tree, "gone.txt");
  ASSERT_TRUE(gone.isValid());
  EXPECT_TRUE(gone.data(Qt::FontRole).value<QFont>().italic());
  // The reload keeps depot expanded with its folder row in place.
  EXPECT_TRUE(row(tree, "sub").isValid() && tree.isExpanded(row(tree, "depot")));
  EXPECT_FALSE(row(tree, "c.txt").isValid()) << "sub is still not expanded";
  screenshot(*hosts.back(), "3_deleted_shown");
}

TEST_F(arkive_files_test_t, collect_files_fills_what_each_request_asks_for)
{
  qvector<qstring> edit;
  edit.push_back("//depot/sub/c.txt");
  // c.txt is checked out into worklist 1 before the view opens, so its record carries a worklist,
  // the opened-for-edit flag and a state; mark_opened_files_stale makes the app reread its opened
  // files.
  ASSERT_EQ(app().facade.edit_files(edit, 1), 0);
  app().mark_opened_files_stale();
  // With deleted files shown, "//gone.txt" appears at the root and gives a record with no flags.
  app().set_show_deleted_files(true);
  arkive_files_dirtree_widget_t &tree = open_view();
  ui_action_activation_ctx_t context;
  selected_files_t none;
  // With nothing selected, collect_files still succeeds, even for a request with the low eleven
  // bits set, and leaves the list empty.
  EXPECT_TRUE(tree.collect_files(&none, 0x7FF, context));
  EXPECT_TRUE(none.empty());

  expand(tree, "depot");
  expand(tree, "sub");
  // A plain click on sub, then Control-clicks, builds a selection of five rows; the records below
  // come in this same order.
  click(tree, "sub");
  for ( const char *name : {"c.txt", "a.txt", "zz.bin", "gone.txt"} )
    click(tree, name, Qt::ControlModifier);

  // Every WANT bit but WANT_NO_FOLDERS, so the folder keeps its record in the third table row.
  constexpr uint32_t all = WANT_PATH | WANT_KNOWN | WANT_LATEST | WANT_PRESENT | WANT_WORKLIST | WANT_NEEDS_RESOLVE
                           | WANT_OPENED_FOR_EDIT | WANT_REVISIONS | WANT_STATE;
  // Fields a request does not ask for keep the defaults seen in the first row: worklist -1, both
  // revisions -4, state 0. With all bits the folder's revisions become -3, while the deleted
  // gone.txt keeps -4 and no flags in every row. WANT_NO_FOLDERS drops the folder's record, and
  // zz.bin is known but not present, the site holding revision 0 of it.
  const struct
  {
    uint32_t request;
    std::vector<record_t> records;
  } table[] = {
    {WANT_PATH,
     {{"//depot/sub/", SEL_FOLDER, -1, -4, -4, 0},
      {"//depot/sub/c.txt", 0, -1, -4, -4, 0},
      {"//depot/a.txt", 0, -1, -4, -4, 0},
      {"//depot/zz.bin", 0, -1, -4, -4, 0},
      {"//gone.txt", 0, -1, -4, -4, 0}}},
    {WANT_PATH | WANT_KNOWN | WANT_PRESENT | WANT_NO_FOLDERS,
     {{"//depot/sub/c.txt", SEL_KNOWN | SEL_PRESENT, -1, -4, -4, 0},
      {"//depot/a.txt", SEL_KNOWN | SEL_PRESENT, -1, -4, -4, 0},
      {"//depot/zz.bin", SEL_KNOWN, -1, -4, -4, 0},
      {"//gone.txt", 0, -1, -4, -4, 0}}},
    {all,
     {{"//depot/sub/", SEL_FOLDER, -1, -3, -3, 0},
      {"//depot/sub/c.txt", SEL_KNOWN | SEL_LATEST | SEL_PRESENT | SEL_OPENED_FOR_EDIT, 1, 1, 1, 3},
      {"//depot/a.txt", SEL_KNOWN | SEL_LATEST | SEL_PRESENT, -1, 1, 1, 1},
      {"//depot/zz.bin", SEL_KNOWN, -1, 0, 1, 1},
      {"//gone.txt", 0, -1, -4, -4, 0}}},
    // Without the path bit a file's record has no path; a folder's always has one.
    {WANT_WORKLIST,
     {{"//depot/sub/", SEL_FOLDER, -1, -4, -4, 0},
      {"", 0, 1, -4, -4, 0},
      {"", 0, -1, -4, -4, 0},
      {"", 0, -1, -4, -4, 0},
      {"", 0, -1, -4, -4, 0}}},
  };
  // Each request runs against the same selection, so only the requested bits differ between rows.
  for ( const auto &row : table )
  {
    // The request bits name the failing row in gtest's output.
    SCOPED_TRACE(row.request);
    selected_files_t files;
    EXPECT_TRUE(tree.collect_files(&files, row.request, context));
    EXPECT_EQ(records_of(files), row.records);
  }
}

TEST_F(arkive_files_test_t, enter_opens_files_with_their_view_program_or_warns)
{
  // The finder answers by extension; its "txt" entry points at a script that writes what it was
  // started with into record, read below one "arg:" line per argument.
  test_assoc_finder_t finder;
  const std::string record = scratch + "/viewed";
  finder.by_extension["txt"] = {write_tool_script(scratch, "viewer.sh", record, 0), "", "", {}};
  arkive_files_dirtree_widget_t &tree = open_view();
  expand(tree, "depot");

  click(tree, "a.txt");
  QTest::keyClick(&tree, Qt::Key_Return);
  // The viewer runs as its own process, so the test waits up to five seconds for its record rather
  // than reading it at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(record); }, 5000));
  std::ifstream in(record);
  std::string first;
  std::getline(in, first);
  // The viewer is given the file's local path at the site, not its server path.
  EXPECT_EQ(first, "arg:" + local("//depot/a.txt"));

  // On the server but not at the site.
  click(tree, "zz.bin");
  // zz.bin has no local copy (site revision 0), so Return launches nothing and warns.
  QTest::keyClick(&tree, Qt::Key_Return);
  EXPECT_EQ(warnings(), (std::vector<std::string> {"No openable files have been found"}));

  // ui.clear empties the recorded warnings, and emptying the finder leaves "txt" without a
  // program.
  ui.clear();
  finder.by_extension.clear();
  click(tree, "b.txt");
  // The keypad Enter key opens files just as Return does.
  QTest::keyClick(&tree, Qt::Key_Enter);
  ASSERT_EQ(warnings().size(), 1u);
  // rfind(text, 0) == 0 is a prefix test; the warning goes on after this sentence.
  EXPECT_EQ(warnings()[0].rfind("No application is defined for 'txt' files.", 0), 0u) << warnings()[0];
}

TEST_F(arkive_files_test_t, select_path_expands_the_way_and_refuses_a_missing_component)
{
  arkive_files_dirtree_widget_t &tree = open_view();
  click(tree, "depot");
  // Paths here use one leading slash. A missing component at the first or second level makes
  // select_path answer false and leaves the current row on depot.
  EXPECT_FALSE(tree.select_path("/nothere/c.txt"));
  EXPECT_FALSE(tree.select_path("/depot/nothere"));
  EXPECT_EQ(tree.currentIndex(), row(tree, "depot"));

  // Success expands each folder on the way, so sub is listed and expanded before c.txt can be
  // selected.
  ASSERT_TRUE(tree.select_path("/depot/sub/c.txt"));
  settle(tree);
  EXPECT_EQ(tree.currentIndex(), row(tree, "c.txt"));
  // The earlier selection of depot is replaced: c.txt is the only selected row.
  const QModelIndexList selected = tree.selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0], row(tree, "c.txt"));
  // The status bar shows the server form of the path, with two leading slashes.
  EXPECT_EQ(tree.status_bar()->currentMessage().toStdString(), "//depot/sub/c.txt");
}

TEST_F(arkive_files_test_t, a_refresh_reloads_only_for_its_kind_and_keeps_the_expanded_folders)
{
  arkive_files_dirtree_widget_t &tree = open_view();
  expand(tree, "depot");
  // The new file is committed on the server and the listing cache emptied, so only a reload that
  // asks the server again can show it.
  server.repository().commit_files("alice", "ws", "new", {{"//depot/new.txt", "n"}});
  app().listing_cache().clear();

  // A mask naming only the local files and commits kinds; the tree does not reload for it, so
  // new.txt stays unlisted.
  refresh_dirty_widgets_event_t other(uint64_t(1) << akui_kind_local_files | uint64_t(1) << akui_kind_commits);
  QApplication::sendEvent(&tree, &other);
  settle(tree);
  EXPECT_FALSE(row(tree, "new.txt").isValid());

  refresh_dirty_widgets_event_t mine(uint64_t(1) << akui_kind_arkive_files);
  // The arkive files bit makes it reload from the server while depot stays expanded.
  EXPECT_TRUE(QApplication::sendEvent(&tree, &mine));
  settle(tree);
  EXPECT_TRUE(row(tree, "new.txt").isValid());
  EXPECT_TRUE(tree.isExpanded(row(tree, "depot")));
}

// The persistent indexes a model holds now, read as the model's own subclasses may.
struct persistent_indexes_t : QAbstractItemModel
{
  // persistentIndexList is protected in QAbstractItemModel; a pointer to it taken inside a
  // subclass can be applied to any model, so the test reads the view's model without subclassing
  // it.
  static QModelIndexList of(const QAbstractItemModel &model)
  {
    return (model.*(&persistent_indexes_t::persistentIndexList))();
  }
};

// A folder now listed before the expanded ones moves them in the reload: their persistent indexes follow them, one
// per row. Two on one row make Qt forget both when either goes, and the one left then outlives the model (the
// program crashed on exit, reading the freed model). The sanitizers' build checks the close at the end.
TEST_F(arkive_files_test_t, a_reload_that_moves_expanded_folders_keeps_one_persistent_index_per_row)
{
  // c.txt is selected inside the two expanded folders, so its selection must survive the moves
  // below.
  arkive_files_dirtree_widget_t &tree = open_view();
  expand(tree, "depot");
  expand(tree, "sub");
  click(tree, "c.txt");
  // The new folder aaa sorts before sub, so each reload moves sub, and everything under it, one
  // row down.
  server.repository().commit_files("alice", "ws", "new", {{"//depot/aaa/n.txt", "n"}});
  // Two reloads, so the second starts from the indexes the first one left.
  for ( int refresh = 1; refresh <= 2; ++refresh )
  {
    SCOPED_TRACE(refresh);
    // Emptying the cache each time makes the reload fetch the listings again.
    app().listing_cache().clear();
    refresh_dirty_widgets_event_t mine(uint64_t(1) << akui_kind_arkive_files);
    QApplication::sendEvent(&tree, &mine);
    settle(tree);
    EXPECT_EQ(rows(tree), (std::vector<std::string> {"depot", "  aaa", "  sub", "    c.txt#1", "  a.txt#1", "  b.txt#1",
                                                     "  zz.bin#0/1"}));
    const QModelIndexList held = persistent_indexes_t::of(*tree.model());
    // A QSet keeps one copy of equal indexes, so the sizes match only when no two persistent
    // indexes point at the same place.
    EXPECT_EQ(QSet<QModelIndex>(held.begin(), held.end()).size(), held.size());
  }
  EXPECT_TRUE(tree.selectionModel()->isSelected(row(tree, "c.txt")));
  click(tree, "sub");
  // Left on the current folder collapses it, removing c.txt from the rows while the moved indexes
  // are still held.
  QTest::keyClick(&tree, Qt::Key_Left);
  settle(tree);
  EXPECT_EQ(rows(tree),
            (std::vector<std::string> {"depot", "  aaa", "  sub", "  a.txt#1", "  b.txt#1", "  zz.bin#0/1"}));
  // Clearing hosts destroys the view and its model before the fixture ends.
  hosts.clear();
}

TEST_F(arkive_files_test_t, the_expanded_folders_are_saved_and_restored_through_the_registry)
{
  {
    arkive_files_dirtree_widget_t &tree = open_view();
    expand(tree, "depot");
    expand(tree, "sub");
    // Closing the view is what stores depot and sub as expanded.
    hosts.clear();
  }
  // Cached listings and the server's record of requests are dropped, so the pattern check below
  // sees only what the restored view asks for.
  app().forget_listings(false);
  server.clear_received();
  arkive_files_dirtree_widget_t &tree = open_view();
  EXPECT_EQ(rows(tree),
            (std::vector<std::string> {"depot", "  sub", "    c.txt#1", "  a.txt#1", "  b.txt#1", "  zz.bin#0/1"}));
  // The restore lists each saved folder, the outer one first, before the rows are shown.
  EXPECT_EQ(listed_patterns(), (std::vector<std::string> {"//*", "//depot/*", "//depot/sub/*"}));
  // Collapsed again, it stays collapsed the next time.
  click(tree, "depot");
  // Left on the current depot row collapses it, and that collapsed state is what the next view
  // restores.
  QTest::keyClick(&tree, Qt::Key_Left);
  hosts.clear();
  arkive_files_dirtree_widget_t &again = open_view();
  EXPECT_EQ(rows(again), (std::vector<std::string> {"depot"}));
}

TEST_F(arkive_files_test_t, delete_checks_out_folders_and_present_files_not_opened_ones)
{
  qvector<qstring> edit;
  edit.push_back("//depot/sub/c.txt");
  ASSERT_EQ(app().facade.edit_files(edit, 1), 0);
  app().mark_opened_files_stale();
  arkive_files_dirtree_widget_t &tree = open_view();
  expand(tree, "depot");
  expand(tree, "sub");
  click(tree, "sub");
  // The selection mixes a folder, a file opened for edit (c.txt), a present file (a.txt) and one
  // not at the site (zz.bin).
  for ( const char *name : {"c.txt", "a.txt", "zz.bin"} )
    click(tree, name, Qt::ControlModifier);
  // The server's record is emptied so only the delete's requests are counted, and the widgets
  // refresh so the view knows c.txt is opened.
  server.clear_received();
  app().refresh_widgets(all_widget_kinds, false);

  ui_action_t *remove = find_ui_action("DirTreeDelete");
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(remove->qaction()->text().toStdString(), "Delete file...");
  // Action states are recomputed for the current selection, as an activation would, before the
  // command runs.
  refresh_actions_for(UPDACT_ACTIVATED, nullptr, nullptr);
  // A non-zero answer is taken as the command having run.
  ASSERT_NE(remove->run_from_ui(), 0);
  settle(tree);
  const auto deletes = requests_of<path_list_packet_t>(DEL_FILES);
  ASSERT_EQ(deletes.size(), 1u);
  // One DEL_FILES request carries only the folder and the present, unopened file; c.txt and zz.bin
  // are left out.
  EXPECT_EQ(strings_of(deletes[0].paths), (std::vector<std::string> {"//depot/sub/", "//depot/a.txt"}));
  // Masking with 6 keeps bits 1 and 2, and both must be pending.
  EXPECT_EQ(app().pending_refresh_mask() & 6, 6u) << "Local files and Worklists refresh";
  EXPECT_TRUE(row(tree, "a.txt").isValid());
  screenshot(*hosts.back(), "after_delete");
}

TEST_F(arkive_files_test_t, the_popup_leaves_out_the_delete_and_its_extra_separator)
{
  arkive_files_dirtree_widget_t &tree = open_view();
  expand(tree, "depot");
  click(tree, "a.txt");
  ui_action_t *remove = find_ui_action("DirTreeDelete");
  ASSERT_NE(remove, nullptr);
  const QPoint at = tree.visualRect(row(tree, "a.txt")).center();
  // A right click at the row's centre; the menu itself comes from the context menu event sent
  // below at the same point.
  QTest::mouseClick(tree.viewport(), Qt::RightButton, Qt::NoModifier, at);
  // The popup's entries as it shows them: "-" for a separator. The menu and its separators go when it closes.
  std::vector<std::string> items;
  // Queued with zero delay, this runs at the next turn of the event loop after the popup opens; it
  // records the entries and closes the menu so the event can return.
  QTimer::singleShot(0, &tree, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for ( QAction *action : menu->actions() )
      items.push_back(action->isSeparator()         ? "-"
                      : action == remove->qaction() ? "DirTreeDelete"
                                                    : action->text().toStdString());
    menu->close();
  });
  // Sent to the viewport with both the local and the global point, as a mouse-raised context menu
  // would be.
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
  QApplication::sendEvent(tree.viewport(), &event);
  settle(tree);

  // The delete is enabled for a.txt, so its absence from the popup is a rule of the popup, not of
  // the action's state.
  EXPECT_TRUE(remove->qaction()->isEnabled()) << "a present file that is not opened can be deleted";
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(std::count(items.begin(), items.end(), "DirTreeDelete"), 0);
  // Starting at 1 compares each entry with the one before; two "-" in a row would be a doubled
  // separator.
  for ( size_t i = 1; i < items.size(); ++i )
    EXPECT_FALSE(items[i - 1] == "-" && items[i] == "-") << "two separators at " << i;
}

TEST_F(arkive_files_test_t, find_in_arkive_steps_through_the_results_with_wrap_around)
{
  arkive_files_dirtree_widget_t &tree = open_view();
  // Two scripted answers: the empty one is refused with the warning checked below, and the prompt
  // then takes ".txt".
  ui.script_value("");
  ui.script_value(".txt");
  ASSERT_TRUE(choose_from_menu(tree, "depot", "Find in arkive..."));
  EXPECT_EQ(warnings(), (std::vector<std::string> {"Please specify a search string"}));
  // Three results, a.txt, b.txt and c.txt, and the first one is selected at once.
  ASSERT_EQ(app().find_results.size(), 3u);
  EXPECT_EQ(tree.status_bar()->currentMessage().toStdString(), "//depot/a.txt");
  screenshot(*hosts.back(), "first_result");

  // Next steps from a.txt to b.txt to c.txt and then wraps back to a.txt.
  const std::vector<std::string> forward {"//depot/b.txt", "//depot/sub/c.txt", "//depot/a.txt"};
  for ( const std::string &expected : forward )
  {
    const std::string current = tree.status_bar()->currentMessage().toStdString();
    // The row to right-click is the current file's name: for "//depot/sub/c.txt" the text after
    // the last '/' is "c.txt".
    ASSERT_TRUE(choose_from_menu(tree, current.substr(current.rfind('/') + 1), "Next search result"));
    EXPECT_EQ(tree.status_bar()->currentMessage().toStdString(), expected);
  }
  // Previous from the first result wraps the other way, to c.txt.
  ASSERT_TRUE(choose_from_menu(tree, "a.txt", "Previous search result"));
  EXPECT_EQ(tree.status_bar()->currentMessage().toStdString(), "//depot/sub/c.txt");

  // Cancelled: the results stay.
  ASSERT_TRUE(choose_from_menu(tree, "c.txt", "Find in arkive..."));
  EXPECT_EQ(app().find_results.size(), 3u);
  // Nothing found: the results are emptied and the selection stays.
  ui.clear();
  ui.script_value("no-such-text");
  ASSERT_TRUE(choose_from_menu(tree, "c.txt", "Find in arkive..."));
  EXPECT_TRUE(app().find_results.empty());
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(tree.status_bar()->currentMessage().toStdString(), "//depot/sub/c.txt");
  // A failed search is shown and empties the results.
  ui.script_value(".txt");
  ASSERT_TRUE(choose_from_menu(tree, "c.txt", "Find in arkive..."));
  ASSERT_EQ(app().find_results.size(), 3u);
  // The next arkive file query gets a failure frame with code 22 instead of a real reply, so the
  // search started below fails.
  server.add_fault({server_fault_t::raw_reply, GET_ARKIVE_FILES, 0, RPC_OK, {fail_frame(22, "alice")}});
  ui.script_value("a");
  ASSERT_TRUE(choose_from_menu(tree, "c.txt", "Find in arkive..."));
  // The failure empties the earlier three results as well as reporting a warning.
  EXPECT_TRUE(app().find_results.empty());
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0].rfind("Failed to search in arkive", 0), 0u) << warnings()[0];
}

TEST_F(arkive_files_test_t, a_search_result_without_a_path_is_not_found)
{
  arkive_files_dirtree_widget_t &tree = open_view();
  expand(tree, "depot");
  click(tree, "a.txt");
  settle(tree);
  ASSERT_EQ(tree.status_bar()->currentMessage().toStdString(), "//depot/a.txt");
  // The server answers the search with a record that has no path, then with one beside a real result.
  file_query_result_packet_t pathless(GET_ARKIVE_FILES_RESULT);
  pathless.files.push_back(arkive_file_info_t {});
  file_query_result_packet_t mixed(GET_ARKIVE_FILES_RESULT);
  mixed.files.push_back(arkive_file_info_t {});
  arkive_file_info_t found;
  found.path = "//depot/sub/c.txt";
  found.site_revision = found.last_revision = 1;
  mixed.files.push_back(found);
  // The fault answers only the next arkive file query with this packet; the second search gets its
  // own fault below.
  server.add_fault({server_fault_t::raw_reply, GET_ARKIVE_FILES, 0, RPC_OK, {packet_frame(pathless)}});
  ui.script_value("a");
  ASSERT_TRUE(choose_from_menu(tree, "a.txt", "Find in arkive..."));
  // A reply whose only record has no path counts as nothing found: no result, no warning,
  // selection kept.
  EXPECT_TRUE(app().find_results.empty());
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(tree.status_bar()->currentMessage().toStdString(), "//depot/a.txt") << "the selection stays";

  server.add_fault({server_fault_t::raw_reply, GET_ARKIVE_FILES, 0, RPC_OK, {packet_frame(mixed)}});
  ui.script_value("c");
  ASSERT_TRUE(choose_from_menu(tree, "a.txt", "Find in arkive..."));
  // Of the mixed reply only the record with a path becomes a result, and it is selected.
  ASSERT_EQ(app().find_results.size(), 1u);
  EXPECT_EQ(tree.status_bar()->currentMessage().toStdString(), "//depot/sub/c.txt");

  // Stepping through results handed over as they came still finds nothing at a pathless one.
  qvector<arkive_file_info_t> as_sent;
  as_sent.push_back(arkive_file_info_t {});
  // Called directly with a null first argument, in both directions, over a list holding only a
  // pathless record.
  navigate_search_result(nullptr, as_sent, true);
  navigate_search_result(nullptr, as_sent, false);
  EXPECT_EQ(tree.status_bar()->currentMessage().toStdString(), "//depot/sub/c.txt");
}

TEST_F(arkive_files_test_t, checkout_for_edit_from_the_tree_menu_reaches_the_server)
{
  arkive_files_dirtree_widget_t &tree = open_view();
  expand(tree, "depot");
  ASSERT_TRUE(choose_from_menu(tree, "a.txt", "Checkout for edit"));
  // The command sends one EDIT_FILES request naming only a.txt.
  const auto edits = requests_of<path_list_packet_t>(EDIT_FILES);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(strings_of(edits[0].paths), (std::vector<std::string> {"//depot/a.txt"}));
  // The app's opened files are marked stale so opened_file asks again and sees the new check-out.
  app().mark_opened_files_stale();
  const worklist_file_t *opened = app().opened_file("//depot/a.txt");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->action, 3);
  // The refresh the command asked for shows the file as opened (bold).
  app().on_dirty_widgets_refresh_timer();
  settle(tree);
  EXPECT_TRUE(row(tree, "a.txt").data(Qt::FontRole).value<QFont>().bold());
  screenshot(*hosts.back(), "edited");
}

TEST_F(arkive_files_test_t, diff_prev_compares_one_file_at_the_sites_revision_with_the_one_before)
{
  // The site holds revision 2 of a.txt (the server has 3) and revision 1 of b.txt.
  server.repository().commit_files("bob", "elsewhere", "change 2", {{"//depot/a.txt", "alpha 2"}});
  qvector<qstring> synced;
  synced.push_back("//depot/a.txt");
  ASSERT_EQ(app().facade.sync_files(synced, -1, 1), 0);
  server.repository().commit_files("bob", "elsewhere", "change 3", {{"//depot/a.txt", "alpha 3"}});
  const std::string record = scratch + "/diff.rec";
  test_assoc_finder_t tools;
  // The "txt" tool writes its record to diff.rec; "%l %r" gives it two file arguments.
  tools.by_extension["txt"].program = write_tool_script(scratch, "diff.sh", record, 0);
  tools.by_extension["txt"].diff_args = "%l %r";
  ui_action_t *diff_prev = find_ui_action("diff_prev");
  ASSERT_NE(diff_prev, nullptr);
  arkive_files_dirtree_widget_t &tree = open_view();
  expand(tree, "depot");
  // Recomputes the action states for the current selection, then reads whether diff_prev is
  // offered.
  const auto offered = [&] {
    refresh_actions_for(UPDACT_ACTIVATED, nullptr, nullptr);
    return diff_prev->qaction()->isEnabled();
  };

  click(tree, "b.txt");
  EXPECT_FALSE(offered()) << "revision 1 has no previous revision";
  click(tree, "a.txt");
  click(tree, "b.txt", Qt::ControlModifier);
  EXPECT_FALSE(offered()) << "two files selected";
  click(tree, "a.txt");
  click(tree, "sub", Qt::ControlModifier);
  // Adding a folder still leaves one file with a revision in the selection, so the comparison is
  // offered.
  EXPECT_TRUE(offered()) << "a folder gives no revision to compare";

  ASSERT_TRUE(choose_from_menu(tree, "a.txt", "Diff against previous revision"));
  std::vector<std::string> contents;
  // The tool runs in its own process, so events are pumped up to five seconds for its record.
  ASSERT_TRUE(pump_until([&] { return std::filesystem::exists(record); }, std::chrono::seconds(5)));
  std::ifstream in(record);
  // Only "content:" lines are kept, with the eight-character prefix cut off.
  for ( std::string line; std::getline(in, line); )
    if ( line.rfind("content:", 0) == 0 )
      contents.push_back(line.substr(8));
  // The two texts are revisions 1 and 2, not the server's latest "alpha 3".
  EXPECT_EQ(contents, (std::vector<std::string> {"alpha", "alpha 2"})) << "the site's revision and the one before";
}

TEST_F(arkive_files_test_t, hostile_names_from_the_server_never_reach_outside_the_site_root)
{
  // A file beside the site root that no action may touch.
  const std::string outside = site_root + "-outside.txt";
  write_local(outside, "keep");
  // A name of 5000 characters after the two slashes.
  const std::string long_name = "//" + std::string(5000, 'n');
  // Each name is paired with a revision used as both site and last revision. The list mixes empty
  // and dot components, parent steps with either slash, control and non-text bytes, the long name,
  // duplicates, one duplicate with two revisions, and a path two levels down returned by the root
  // listing.
  const std::vector<std::pair<std::string, int32_t>> listed = {
    {"//", 2},
    {"//.", 2},
    {"//..", 0},
    {"//../x", 2},
    {"//h\\..\\..\\up", 2},
    {"//ctl\x01\x1f", 2},
    {"//bad\xc3\x28", 2},
    {long_name, 2},
    {"//dup", 2},
    {"//dup", 2},
    {"//same", 0},
    {"//same", 2},
    {"//other/far.txt", 2},
    {"//-outside.txt", 2},
  };
  file_query_result_packet_t reply(GET_ARKIVE_FILES_RESULT);
  for ( const auto &[path, last] : listed )
  {
    arkive_file_info_t record;
    record.path = qstring(path.data(), path.size());
    record.site_revision = last;
    record.last_revision = last;
    reply.files.push_back(record);
  }
  // The root listing made at open gets this packet instead of the real one.
  server.add_fault({server_fault_t::raw_reply, GET_ARKIVE_FILES, 0, RPC_OK, {packet_frame(reply)}});
  test_assoc_finder_t finder;
  const std::string record = scratch + "/viewed";
  // The "*" entry sends every extension to the recording viewer.
  finder.by_extension["*"] = {write_tool_script(scratch, "viewer.sh", record, 0), "", "", {}};

  arkive_files_dirtree_widget_t &tree = open_view();
  // Neither "." nor ".." becomes a row.
  EXPECT_FALSE(row(tree, "..").isValid());
  EXPECT_FALSE(row(tree, ".").isValid());
  EXPECT_TRUE(row(tree, "far.txt").isValid()) << "filed under the folder that listed it";
  screenshot(*hosts.back(), "hostile");

  // Everything selected, opened and deleted.
  tree.setFocus();
  // Control+A selects every row; more than five are expected, so most of the hostile names are in
  // the selection.
  QTest::keyClick(&tree, Qt::Key_A, Qt::ControlModifier);
  settle(tree);
  ASSERT_GT(tree.selectionModel()->selectedRows().size(), 5);
  QTest::keyClick(&tree, Qt::Key_Return);
  // The open may launch nothing; when it does, every argument it received must start with the site
  // root followed by a slash.
  if ( QTest::qWaitFor([&] { return std::filesystem::exists(record); }, 2000) )
  {
    std::ifstream in(record);
    for ( std::string line; std::getline(in, line); )
    {
      if ( line.rfind("arg:", 0) == 0 )
      {
        EXPECT_EQ(line.rfind("arg:" + site_root + "/", 0), 0u) << line;
      }
    }
  }
  // Action states are recomputed, then the delete runs; its answer is ignored, since only the
  // requests it sends are checked.
  refresh_actions_for(UPDACT_ACTIVATED, nullptr, nullptr);
  (void)find_ui_action("DirTreeDelete")->run_from_ui();
  settle(tree);
  // Every path sent in a delete must keep its two leading slashes.
  for ( const path_list_packet_t &request : requests_of<path_list_packet_t>(DEL_FILES) )
    for ( const qstring &path : request.paths )
      EXPECT_EQ(path.view().rfind("//", 0), 0u) << str(path);
  // The file beside the root must still exist and still hold "keep".
  EXPECT_TRUE(std::filesystem::exists(outside));
  std::ifstream kept(outside);
  std::string content;
  std::getline(kept, content);
  EXPECT_EQ(content, "keep");
}

// A folder whose listing fails stays empty and is asked again when it is next loaded; a row whose server record
// has left the cache since is grey, without size or commit time, and keeps its name.
TEST_F(arkive_files_test_t, a_failed_listing_is_asked_again_and_an_uncached_row_loses_its_texts)
{
  arkive_files_dirtree_widget_t &tree = open_view();
  // The fault answers the next arkive file query, the depot listing, with a failure frame; the
  // root was already listed at open.
  server.add_fault({server_fault_t::raw_reply, GET_ARKIVE_FILES, 0, RPC_OK, {fail_frame(22, "alice")}});
  expand(tree, "depot");
  // The failed listing leaves depot without children.
  EXPECT_EQ(rows(tree), (std::vector<std::string> {"depot"}));
  // The failure goes to the log as one line.
  ASSERT_EQ(log_lines().size(), 1u);
  EXPECT_EQ(log_lines()[0].rfind("Failed to retrieve arkive files", 0), 0u) << log_lines()[0];
  QTest::keyClick(&tree, Qt::Key_Left);
  QTest::keyClick(&tree, Qt::Key_Right);
  settle(tree);
  EXPECT_EQ(rows(tree), (std::vector<std::string> {"depot", "  sub", "  a.txt#1", "  b.txt#1", "  zz.bin#0/1"}));
  EXPECT_EQ(listed_patterns(), (std::vector<std::string> {"//*", "//depot/*", "//depot/*"}));

  // With the cache emptied, expanding sub lists c.txt, but a.txt, b.txt and zz.bin keep their rows
  // without their records, so their revision suffixes go.
  app().listing_cache().clear();
  expand(tree, "sub");
  EXPECT_EQ(rows(tree), (std::vector<std::string> {"depot", "  sub", "    c.txt#1", "  a.txt", "  b.txt", "  zz.bin"}));
  EXPECT_EQ(text(tree, "a.txt", 1), "");
  EXPECT_EQ(text(tree, "a.txt", 2), "");
  // A valid foreground role marks the uncached row with its own colour.
  EXPECT_TRUE(row(tree, "a.txt").data(Qt::ForegroundRole).isValid());
}

} // namespace
