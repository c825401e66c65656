// The Worklists view against the test server: folders and items, two sites with one number, failed fetches,
// other sites' files, show-all, the picker and hostile replies.
#include "client/app/client_config.h"
#include "client/commands/worklist_choice.h"
#include "client/views/commits_view.h"
#include "client/views/worklist_paths.h"
#include "repo/packets_worklists.h"
#include "tests/client/worklists_fixture.h"
#include "tests/ui/app/event_pump.h"
#include "tests/ui/app/screenshots.h"
#include "ui/docks/dock_area.h"
#include "ui/docks/dock_node.h"
#include "ui/docks/dock_options.h"
#include "ui/ui_action_registry.h"
#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"
#include "views/dirtree/dirtree_item_model.h"
#include "views/dirtree/standalone_dirtree_item_model.h"
#include "views/dirtree/standalone_dirtree_widget.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

const std::string sep(1, worklist_path_separator);

TEST(WorklistPaths, FolderAndItemPaths)
{
  EXPECT_EQ(str(worklist_folder_path({"main", 7})), "/7@main");
  EXPECT_EQ(str(worklist_entry_path({"main", 7}, "dir/sub/a.txt")), "/7@main/dir" + sep + "sub" + sep + "a.txt");
  EXPECT_EQ(str(worklist_entry_path({"main", 7}, "")), "/7@main/");
  // A site with '/' stays one folder name and reads back as itself.
  EXPECT_EQ(str(worklist_folder_path({"a/b", 3})), "/3@a" + sep + "b");
  const std::optional<worklist_key_t> back = parse_worklist_path(str(worklist_folder_path({"a/b", 3})));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(str(back->site), "a/b");
  EXPECT_EQ(back->number, 3);
}

TEST(WorklistPaths, ParseTable)
{
  struct case_t
  {
    const char *text;
    bool parses;
    int32_t number;
    const char *site;
  };
  const case_t cases[] = {
    {"/7@main", true, 7, "main"},
    {"/7@main/item", true, 7, "main"},
    {"/-2@x", true, -2, "x"},
    {"/+5@x", true, 5, "x"},
    {"/7@a@b", true, 7, "a@b"},
    {"/2147483647@s", true, 2147483647, "s"},
    {"/-2147483648@s", true, -2147483648, "s"},
    {"/2147483648@s", false, 0, nullptr}, // beyond 32 bits
    {"/99999999999999999999@s", false, 0, nullptr},
    {"/4294967303@s", false, 0, nullptr}, // would wrap to 7
    {"/7@", false, 0, nullptr},
    {"/7@/x", false, 0, nullptr},
    {"/@s", false, 0, nullptr},
    {"/x7@s", false, 0, nullptr},
    {"/7x@s", false, 0, nullptr},
    {"/++7@s", false, 0, nullptr},
    {"7@s", false, 0, nullptr},
    {"/7 s", false, 0, nullptr},
    {"", false, 0, nullptr},
    {"/", false, 0, nullptr},
  };
  for ( const case_t &c : cases )
  {
    const std::optional<worklist_key_t> key = parse_worklist_path(c.text);
    ASSERT_EQ(key.has_value(), c.parses) << c.text;
    if ( key.has_value() )
    {
      EXPECT_EQ(key->number, c.number) << c.text;
      EXPECT_EQ(str(key->site), c.site) << c.text;
    }
  }
}

TEST(WorklistPaths, LookupDoesNotDependOnReplyOrder)
{
  qvector<worklist_file_t> files;
  for ( const char *path : {"//z.txt", "//a.txt", "//m/n.txt", "//a.txt", "//b"} )
  {
    worklist_file_t file;
    file.path = path;
    file.site_revision = int32_t(files.size());
    files.push_back(file);
  }
  worklist_files_t entry;
  entry.set_files(files);
  // Display order stays the reply's.
  EXPECT_EQ(str(entry.files[0].path), "//z.txt");
  for ( const char *path : {"//z.txt", "//a.txt", "//m/n.txt", "//b"} )
  {
    const worklist_file_t *found = entry.find(path);
    ASSERT_NE(found, nullptr) << path;
    EXPECT_EQ(str(found->path), path);
  }
  // Equal paths: the first of the reply.
  EXPECT_EQ(entry.find("//a.txt")->site_revision, 1);
  EXPECT_EQ(entry.find("//a"), nullptr);
  EXPECT_EQ(entry.find("//m"), nullptr);
  EXPECT_EQ(entry.find(""), nullptr);
}

class WorklistsView : public worklists_test_t
{
protected:
  // The server answers the next request of the type with the frame instead of its reply.
  void reply_instead(uint8_t on_type, frame_bytes_t frame)
  {
    server.add_fault({server_fault_t::raw_reply, on_type, 0, RPC_OK, {std::move(frame)}});
  }

  // Opens the view with the reply to the first request of the type replaced by a frame the client cannot read:
  // the connection is dropped and the log-on form comes up, which the user cancels. Checks that it was reported.
  void open_view_with_unreadable_reply(uint8_t on_type, frame_bytes_t frame, const char *step)
  {
    reply_instead(on_type, std::move(frame));
    dialog_player_t player({[](QDialog &dialog) {
      EXPECT_EQ(dialog.windowTitle().toStdString(), "Connect to server");
      QTest::keyClick(&dialog, Qt::Key_Escape);
    }});
    ASSERT_NE(open_view(), nullptr);
    settle();
    shoot(step);
    EXPECT_EQ(player.played(), 1u);
    EXPECT_EQ(player.unexpected(), 0);
    EXPECT_THAT(log_lines(), testing::Contains(HasSubstr("Couldn't deserialize packet")));
    EXPECT_THAT(log_lines(), testing::Contains(HasSubstr("Disconnected from the server")));
  }
};

TEST_F(WorklistsView, FoldersAndItemsWithRevisions)
{
  const int32_t second = add_ws_worklist("second");
  ASSERT_EQ(second, 2);
  add_files(second, {"//depot/dir/sub/c.txt"});
  edit_files(second, {"//depot/a.txt"});
  ASSERT_NE(open_view(), nullptr);
  shoot("loaded");
  EXPECT_THAT(shown_rows(),
              ElementsAre("1, alice@ws", "2, alice@ws", "  //depot/a.txt#1", "  //depot/dir/sub/c.txt#0"));
  // The item is a direct child of its worklist folder, named by the path with 0x02 for '/'.
  const QModelIndex item = row("//depot/dir/sub/c.txt#0");
  const dirtree_cursor_t cursor = dirtree_item_model_base_t::index_to_cursor(item);
  qstring path;
  ASSERT_TRUE(view->worklists_model()->tree()->cursor_text(&path, cursor, 0));
  EXPECT_EQ(str(path), "/2@ws/" + sep + sep + "depot" + sep + "dir" + sep + "sub" + sep + "c.txt");
  // Columns: the worklist's row and a file's action.
  EXPECT_EQ(row("2, alice@ws", 2).data().toString(), "2");
  EXPECT_EQ(row("2, alice@ws", 3).data().toString(), "second");
  EXPECT_EQ(row("//depot/a.txt#1", 3).data().toString(), "edit");
  // One list request and one file request per worklist.
  EXPECT_EQ(requests_of<two_names_number_packet_t>(GET_WORKLISTS).size(), 1u);
  const auto file_requests = requests_of<two_names_number_packet_t>(GET_WORKLIST_FILES);
  ASSERT_EQ(file_requests.size(), 2u);
  EXPECT_EQ(str(file_requests[1].name), "*");
  EXPECT_EQ(str(file_requests[1].text), "ws");
  EXPECT_EQ(file_requests[1].number, 2);

  // A newer revision committed elsewhere: the site's revision is behind.
  (void)server.repository().commit_files("bob", "ws", "newer", {{"//depot/a.txt", "alpha 2"}});
  app().refresh_widgets(uint64_t(1) << akui_kind_worklists, true);
  EXPECT_TRUE(wait_for_rows({"1, alice@ws", "2, alice@ws", "  //depot/a.txt#1/2", "  //depot/dir/sub/c.txt#0"}));
  shoot("behind");
}

TEST_F(WorklistsView, TwoSitesWithOneNumberAndOtherSitesFiles)
{
  const int32_t second = add_ws_worklist("mine");
  edit_files(second, {"//depot/a.txt"});
  write_local(local("//depot/a.txt"), "alpha changed");
  seed_other_site({"//depot/bob.txt"});
  ASSERT_NE(open_view(), nullptr);
  EXPECT_THAT(shown_rows(), ElementsAre("1, alice@ws", "2, alice@ws", "  //depot/a.txt#1"));
  click("2, alice@ws");
  ASSERT_EQ(run_action("show_all_worklists"), 1);
  EXPECT_TRUE(view->show_all);
  ui_action_t *show_all = find_ui_action("show_all_worklists");
  ASSERT_NE(show_all, nullptr);
  EXPECT_TRUE(show_all->qaction()->isChecked());
  // Both sites' worklists 1 and 2: four folders, collapsed after show-all, with the filters "*".
  EXPECT_TRUE(wait_for_rows({"1, bob@other", "2, bob@other", "1, alice@ws", "2, alice@ws"}));
  const auto lists = requests_of<two_names_number_packet_t>(GET_WORKLISTS);
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(str(lists.back().name), "*");
  EXPECT_EQ(str(lists.back().text), "*");
  // Two cache entries for the two worklists 2.
  ASSERT_NE(view->worklists_model()->cached_files({"other", 2}), nullptr);
  ASSERT_NE(view->worklists_model()->cached_files({"ws", 2}), nullptr);
  ASSERT_EQ(view->worklists_model()->cached_files({"other", 2})->files.size(), 1u);
  EXPECT_EQ(str(view->worklists_model()->cached_files({"other", 2})->files[0].path), "//depot/bob.txt");
  click("2, bob@other");
  press(Qt::Key_Right);
  click("2, alice@ws");
  press(Qt::Key_Right);
  settle();
  shoot("show_all_expanded");
  EXPECT_THAT(shown_rows(), ElementsAre("1, bob@other", "2, bob@other", "  //depot/bob.txt#0", "1, alice@ws",
                                        "2, alice@ws", "  //depot/a.txt#1"));
  // The other site's file has no local columns; ours has them.
  EXPECT_EQ(row("//depot/bob.txt#0", 1).data().toString(), "");
  EXPECT_EQ(row("//depot/bob.txt#0", 2).data().toString(), "");
  EXPECT_EQ(row("//depot/bob.txt#0", 3).data().toString(), "add");
  EXPECT_NE(row("//depot/a.txt#1", 1).data().toString(), "");
  EXPECT_EQ(row("//depot/a.txt#1", 2).data().toString(), "13");

  // The selection as the file commands collect it.
  click("//depot/bob.txt#0");
  click("//depot/a.txt#1", Qt::ControlModifier);
  ui_action_activation_ctx_t context;
  context.widget = view;
  selected_files_t files;
  ASSERT_TRUE(view->collect_files(&files, 0x1ff, context));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(str(files[0].path), "//depot/bob.txt");
  EXPECT_EQ(files[0].flags, 0x06u);
  EXPECT_EQ(files[0].worklist, -1);
  EXPECT_EQ(str(files[1].path), "//depot/a.txt");
  EXPECT_EQ(files[1].flags, 0x06u | SEL_PRESENT | SEL_OPENED_FOR_EDIT);
  EXPECT_EQ(files[1].worklist, 2);

  // A reload keeps the folders collapsed while show-all is on.
  click("2, bob@other");
  press(Qt::Key_Left);
  app().refresh_widgets(uint64_t(1) << akui_kind_worklists, true);
  wait_for_reload();
  EXPECT_FALSE(view->isExpanded(row("2, bob@other")));
  ASSERT_EQ(run_action("show_all_worklists"), 1);
  EXPECT_FALSE(view->show_all);
}

TEST_F(WorklistsView, EveryReloadExpandsTheFoldersAndAnEmptyWorklistHasAnExpander)
{
  ASSERT_EQ(add_ws_worklist("second"), 2);
  ASSERT_EQ(add_ws_worklist("third"), 3);
  edit_files(2, {"//depot/a.txt"});
  edit_files(3, {"//depot/b.txt"});
  ASSERT_NE(open_view(), nullptr);
  // Worklist 1 holds nothing, yet shows an expander while files are shown.
  const QModelIndex empty = row("1, alice@ws");
  ASSERT_TRUE(empty.isValid());
  EXPECT_TRUE(view->model()->hasChildren(empty));
  // The user collapses worklist 2, then activates worklist 3 and closes its form: the reload after the
  // activation expands worklist 2 again.
  click("2, alice@ws");
  press(Qt::Key_Left);
  settle();
  ASSERT_FALSE(view->isExpanded(row("2, alice@ws")));
  click("3, alice@ws");
  {
    dialog_player_t player({[&](QDialog &dialog) { click_button(dialog, "Close"); }});
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(player.played(), 1u);
  }
  EXPECT_TRUE(QTest::qWaitFor(
    [&] {
      settle();
      return view->isExpanded(row("2, alice@ws"));
    },
    2000));
  EXPECT_THAT(shown_rows(),
              ElementsAre("1, alice@ws", "2, alice@ws", "  //depot/a.txt#1", "3, alice@ws", "  //depot/b.txt#1"));
}

TEST_F(WorklistsView, FailedFileFetchLeavesAnEmptyFolder)
{
  const int32_t second = add_ws_worklist("second");
  edit_files(second, {"//depot/a.txt"});
  edit_files(1, {"//depot/b.txt"});
  reply_instead(GET_WORKLIST_FILES, fail_frame(37, "1"));
  ASSERT_NE(open_view(), nullptr);
  EXPECT_THAT(shown_rows(), ElementsAre("1, alice@ws", "2, alice@ws", "  //depot/a.txt#1"));
  const std::vector<std::string> lines = log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines[0], HasSubstr("Failed to retrieve worklist files for /1@ws"));
  // A failed list fetch is logged and, after a reset, leaves the view empty.
  ui.clear();
  reply_instead(GET_WORKLISTS, fail_frame(5, ""));
  app().refresh_widgets(uint64_t(1) << akui_kind_worklists, true);
  EXPECT_TRUE(wait_for_rows({}));
  ASSERT_FALSE(log_lines().empty());
  EXPECT_THAT(log_lines()[0], HasSubstr("Failed to retrieve worklists"));
}

TEST_F(WorklistsView, NoConnectionGivesAnEmptyViewWithoutMessage)
{
  app().set_connection(nullptr);
  ASSERT_NE(open_view(), nullptr);
  EXPECT_TRUE(shown_rows().empty());
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(WorklistsView, UnderClosedByEsc0x18EscapeClosesCommitsButNotWorklists)
{
  // Bits 3 (Commits) and 4 (Sites): every other view is marked as not closing on Escape.
  struct closed_by_esc_scope_t
  {
    uint32_t saved = client_config().closed_by_esc;
    closed_by_esc_scope_t() { client_config().closed_by_esc = 0x18; }
    ~closed_by_esc_scope_t() { client_config().closed_by_esc = saved; }
  } closed_by_esc;
  ASSERT_NE(open_view(), nullptr);
  QTest::keyClick(view, Qt::Key_Escape);
  settle();
  EXPECT_NE(find_worklists_widget(), nullptr);
  EXPECT_TRUE(view->isVisible()) << "the Worklists view stays";

  ASSERT_EQ(find_ui_action("open_commits_widget")->run_from_ui(), 1);
  QPointer<chooser_widget_t> commits = find_commits_widget();
  ASSERT_NE(commits, nullptr);
  ASSERT_NE(enclosing_dock_widget(commits), nullptr) << "docked through the application";
  commits->table()->setFocus();
  QTest::keyClick(commits->table(), Qt::Key_Escape);
  EXPECT_TRUE(pump_until([&] { return commits.isNull() || !commits->isVisible(); }, std::chrono::seconds(5)));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(find_commits_widget(), nullptr) << "the Commits view closed on Escape";
}

TEST_F(WorklistsView, PresentedByTheApplicationItClosesOnEscapeUnderBit2AndReopensWhereItWasMoved)
{
  struct closed_by_esc_scope_t
  {
    uint32_t saved = client_config().closed_by_esc;
    closed_by_esc_scope_t() { client_config().closed_by_esc = uint32_t(1) << akui_kind_worklists; }
    ~closed_by_esc_scope_t() { client_config().closed_by_esc = saved; }
  } closed_by_esc;
  ASSERT_NE(open_view(), nullptr);
  QPointer<QWidget> first = host;
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_TRUE(pump_until([&] { return first.isNull() || !first->isVisible(); }, std::chrono::seconds(5)));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(find_worklists_widget(), nullptr) << "Escape closed the Worklists view";
  host = nullptr;
  view = nullptr;

  // The user moves the view out into a window of its own and closes it: it comes back there.
  ASSERT_NE(open_view(), nullptr);
  TopLevelDockArea *area = app().top_level_dock_area();
  ASSERT_NE(area, nullptr);
  dock_options_t moved;
  moved.float_pos = QPoint(140, 90);
  moved.float_size = QSize(420, 300);
  DockArea *window = area->float_dock(enclosing_dock_widget(host), &moved, false);
  ASSERT_NE(window, nullptr);
  QCoreApplication::processEvents();
  const QPoint place = window->pos();
  close_view(host);
  host = nullptr;
  view = nullptr;
  ASSERT_EQ(find_worklists_widget(), nullptr);
  ASSERT_NE(open_view(), nullptr);
  DockArea *reopened = enclosing_dock_area(enclosing_dock_widget(host));
  ASSERT_NE(reopened, nullptr);
  EXPECT_TRUE(reopened->is_floating()) << "not docked at the left edge";
  EXPECT_EQ(reopened->pos(), place);
  shoot("reopened_where_moved");
}

// A second view of a tree: notes the watched engine's sync counter each time a change of the tree resyncs it.
class sync_probe_t final : public standalone_dirtree_widget_t
{
public:
  sync_probe_t(directory_tree_t *tree, const filtered_widget_mixin_t *watched)
    : standalone_dirtree_widget_t(nullptr, 0, standalone_dirtree_widget_options_t {}), watched_(watched)
  {
    dirtree_columns_t columns;
    columns.titles = {qstring("Name")};
    columns.widths = {-1};
    columns.flags = {0};
    setModel(new standalone_dirtree_item_model_t(tree, std::move(columns), this));
  }
  void take_snapshot(view_snapshot_t *snapshot, uint32_t flags) override
  {
    counters.push_back(watched_->sync_counter);
    standalone_dirtree_widget_t::take_snapshot(snapshot, flags);
  }
  std::vector<int> counters;

private:
  const filtered_widget_mixin_t *watched_; // not owned
};

TEST_F(WorklistsView, AFolderMadeOrAnItemLinkedRaisesTheSyncCounterWhileTheViewsResync)
{
  const int32_t second = add_ws_worklist("second");
  add_files(second, {"//depot/dir/sub/c.txt"});
  ASSERT_NE(open_view(), nullptr);
  directory_tree_t *tree = view->worklists_model()->tree();
  qstring item_path;
  const dirtree_cursor_t item = dirtree_item_model_base_t::index_to_cursor(row("//depot/dir/sub/c.txt#0"));
  ASSERT_TRUE(tree->cursor_text(&item_path, item, 0));
  sync_probe_t probe(tree, view);
  settle();
  // Each change reaches the probe through the view's handler; the probe's update is applied before the next.
  ASSERT_EQ(tree->create_folder("/spare"), 0);
  (void)probe.flush_model_update();
  ASSERT_EQ(tree->rename_entry("/spare", "/kept"), 0);
  (void)probe.flush_model_update();
  ASSERT_EQ(tree->link_or_unlink_path(item_path.c_str(), false), 0);
  (void)probe.flush_model_update();
  EXPECT_EQ(probe.counters, (std::vector<int> {1, 0, 1})) << "raised for a new folder and a link change only";
  EXPECT_EQ(view->sync_counter, 0);
}

// Plays the user of the "Choose worklist" dialog once it runs: checks its rows and double clicks one.
struct picker_player_t
{
  std::vector<std::string> rows;
  std::string choose;
  bool played = false;

  void arm()
  {
    QTimer::singleShot(50, [this] { play(); });
  }
  void play()
  {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if ( dialog == nullptr )
    {
      arm();
      return;
    }
    played = true;
    auto *picker = dialog->findChild<worklists_dirtree_widget_t *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Choose worklist");
    (void)save_screenshot(*dialog, "picker");
    QModelIndex chosen;
    for ( int r = 0; r < picker->model()->rowCount(picker->rootIndex()); ++r )
    {
      const QModelIndex index = picker->model()->index(r, 0, picker->rootIndex());
      rows.push_back(index.data().toString().toStdString());
      // The picker never shows files.
      EXPECT_FALSE(picker->model()->hasChildren(index)) << rows.back();
      if ( rows.back() == choose )
        chosen = index;
    }
    if ( !chosen.isValid() )
    {
      dialog->reject();
      return;
    }
    const QPoint at = picker->visualRect(chosen).center();
    QTest::mouseClick(picker->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(picker->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
};

TEST_F(WorklistsView, PickerOfMigrate)
{
  const int32_t second = add_ws_worklist("second");
  const int32_t third = add_ws_worklist("third");
  edit_files(second, {"//depot/a.txt", "//depot/b.txt"});
  ASSERT_NE(open_view(), nullptr);
  // Both files of worklist 2 selected: the picker leaves worklist 2 out; "New worklist" comes first.
  click("//depot/a.txt#1");
  click("//depot/b.txt#1", Qt::ShiftModifier);
  picker_player_t player;
  player.choose = "3, alice@ws";
  player.arm();
  ASSERT_EQ(run_action("migrate_file_to_worklist"), 1);
  ASSERT_TRUE(player.played);
  EXPECT_THAT(player.rows, ElementsAre("New worklist", "1, alice@ws", "3, alice@ws"));
  auto moves = path_requests(MIGRATE_FILES);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_THAT(moves[0].paths, ElementsAre("//depot/a.txt", "//depot/b.txt"));
  EXPECT_EQ(moves[0].number, third);

  // "New worklist": -2, then a description makes the worklist the files move to.
  server.clear_received();
  wait_for_reload();
  click("//depot/a.txt#1");
  player = picker_player_t {};
  player.choose = "New worklist";
  player.arm();
  ui.script_value("fresh");
  ASSERT_EQ(run_action("migrate_file_to_worklist"), 1);
  EXPECT_THAT(player.rows, ElementsAre("New worklist", "1, alice@ws", "2, alice@ws"));
  moves = path_requests(MIGRATE_FILES);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_THAT(moves[0].paths, ElementsAre("//depot/a.txt"));
  EXPECT_EQ(moves[0].number, third + 1);
}

TEST_F(WorklistsView, PickerAnswers)
{
  (void)add_ws_worklist("second");
  picker_player_t player;
  player.choose = "New worklist";
  player.arm();
  EXPECT_EQ(choose_worklist(-1), WORKLIST_CHOICE_NEW);
  EXPECT_THAT(player.rows, ElementsAre("New worklist", "1, alice@ws", "2, alice@ws"));
  player = picker_player_t {};
  player.choose = "2, alice@ws";
  player.arm();
  EXPECT_EQ(choose_worklist(1), 2);
  EXPECT_THAT(player.rows, ElementsAre("New worklist", "2, alice@ws"));
  player = picker_player_t {};
  player.arm();
  EXPECT_EQ(choose_worklist(-1), WORKLIST_CHOICE_CANCELLED);
  // A refused new worklist is reported.
  reply_instead(ADD_WORKLIST, fail_frame(36, ""));
  ui.script_value("refused");
  EXPECT_EQ(ask_new_worklist(), -1);
  EXPECT_FALSE(ui.requests_of(ui_code_message).empty());
}

TEST_F(WorklistsView, PickerLeavesTheShowAllCheckMarkAlone)
{
  const int32_t second = add_ws_worklist("second");
  const int32_t third = add_ws_worklist("third");
  edit_files(second, {"//depot/a.txt"});
  ASSERT_NE(open_view(), nullptr);
  ASSERT_EQ(run_action("show_all_worklists"), 1);
  QAction *mark = find_ui_action("show_all_worklists")->qaction();
  ASSERT_TRUE(mark->isChecked());
  ASSERT_TRUE(wait_for_rows({"1, alice@ws", "2, alice@ws", "3, alice@ws"}));
  click("2, alice@ws");
  press(Qt::Key_Right);
  settle();
  click("//depot/a.txt#1");
  picker_player_t player;
  player.choose = "3, alice@ws";
  player.arm();
  ASSERT_EQ(run_action("migrate_file_to_worklist"), 1);
  ASSERT_TRUE(player.played);
  const auto moves = path_requests(MIGRATE_FILES);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].number, third);
  // The view still shows every user's worklists, and says so.
  EXPECT_TRUE(view->show_all);
  EXPECT_TRUE(mark->isChecked());
}

// A site name with '/' is written with the byte 0x02 inside the tree; a message names the worklist as it stands.
TEST_F(WorklistsView, FailedFileFetchNamesTheSiteAsItStands)
{
  seed_other_site({"//depot/bob.txt"}, "a/b");
  ASSERT_NE(open_view(), nullptr);
  ui.clear();
  reply_instead(GET_WORKLIST_FILES, fail_frame(37, "1"));
  ASSERT_EQ(run_action("show_all_worklists"), 1);
  ASSERT_TRUE(wait_for_rows({"1, bob@a/b", "2, bob@a/b", "1, alice@ws"}));
  EXPECT_THAT(log_lines(), testing::Contains(HasSubstr("Failed to retrieve worklist files for /1@a/b")));
  for ( const std::string &line : log_lines() )
    EXPECT_EQ(line.find(worklist_path_separator), std::string::npos) << line;
}

// Hostile replies: a list of worklists and their files that try to pass for other worklists or files.
TEST_F(WorklistsView, HostileRepliesAreNeverMistaken)
{
  worklist_list_packet_t list(GET_WORKLISTS_RESULT);
  const auto worklist = [&](const char *site, int32_t number) {
    worklist_info_t info;
    info.user = "mallory";
    info.site = site;
    info.number = number;
    info.size = 1;
    list.worklists.push_back(info);
  };
  worklist("ws", 7);
  worklist("ws", 7);      // a duplicate
  worklist("a/b", 7);     // a site with '/'
  worklist("x@y", 8);     // a site with '@'
  worklist("", 9);        // no site
  worklist("s\x02t", 10); // the separator byte
  worklist("ws", 2147483647);
  reply_instead(GET_WORKLISTS, packet_frame(list));
  // Files of the first worklist: unsorted, duplicates, empty and 0x02 paths, a path that reads like a folder.
  worklist_file_list_packet_t files(GET_WORKLIST_FILES_RESULT);
  for ( const char *path : {"//z/last.txt", "//a.txt", "",
                            "//a\x02"
                            "b",
                            "//a.txt", "/7@ws", "//m.txt"} )
  {
    worklist_file_t file;
    file.path = path;
    file.worklist = 99; // a number that is not the folder's
    file.site_revision = 1;
    file.last_revision = 1;
    files.files.push_back(file);
  }
  reply_instead(GET_WORKLIST_FILES, packet_frame(files));
  ASSERT_NE(open_view(), nullptr);
  shoot("hostile");
  EXPECT_THAT(shown_rows(), ElementsAre("7, mallory@ws", "  //z/last.txt#1", "  //a.txt#1", "  /7@ws#1", "  //m.txt#1",
                                        "7, mallory@a/b", "8, mallory@x@y", "2147483647, mallory@ws"));
  // Every file item leads back to its own record, by path, whatever the reply order.
  for ( const char *path : {"//z/last.txt", "//a.txt", "/7@ws", "//m.txt"} )
  {
    const QModelIndex index = row(std::string(path) + "#1");
    ASSERT_TRUE(index.isValid()) << path;
    const worklist_file_t *file = view->worklist_file_at_cursor(dirtree_item_model_base_t::index_to_cursor(index));
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(str(file->path), path);
    EXPECT_EQ(str(file->site), "ws");
  }
  // The folder of the site "a/b" reads back as that site and number, not as worklist 7 of "a".
  const worklist_info_t *ab =
    view->worklist_at_cursor(dirtree_item_model_base_t::index_to_cursor(row("7, mallory@a/b")));
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(str(ab->site), "a/b");
  // Selecting everything collects only real files of ws, never the folder-like name as another worklist.
  click("//z/last.txt#1");
  click("//m.txt#1", Qt::ShiftModifier);
  ui_action_activation_ctx_t context;
  context.widget = view;
  selected_files_t collected;
  ASSERT_TRUE(view->collect_files(&collected, WANT_PATH | WANT_NO_FOLDERS, context));
  std::vector<std::string> paths;
  for ( const selected_file_t &file : collected )
    paths.push_back(str(file.path));
  EXPECT_THAT(paths, ElementsAre("//z/last.txt", "//a.txt", "/7@ws", "//m.txt"));
}

TEST_F(WorklistsView, RepliesClaimingHugeCountsAreReportedWithoutACrash)
{
  edit_files(1, {"//depot/a.txt"});
  // A list of worklists that claims four billion records and holds one.
  worklist_list_packet_t list(GET_WORKLISTS_RESULT);
  worklist_info_t info;
  info.user = "mallory";
  info.site = "ws";
  info.number = 1;
  info.size = 2147483647; // a file count no reply could hold
  list.worklists.push_back(info);
  open_view_with_unreadable_reply(GET_WORKLISTS, frame_claiming_count(list, 0xFFFFFFFFu), "huge-worklists-count");
  // Nothing was read from it (its one record is not shown either).
  EXPECT_TRUE(shown_rows().empty()) << testing::PrintToString(shown_rows());
}

TEST_F(WorklistsView, FilesReplyClaimingAHugeCountIsReportedWithoutACrash)
{
  const int32_t second = add_ws_worklist("second");
  edit_files(second, {"//depot/a.txt"});
  edit_files(1, {"//depot/b.txt"});
  // The files of the first worklist: a list that claims four billion records and holds one.
  worklist_file_list_packet_t list(GET_WORKLIST_FILES_RESULT);
  worklist_file_t file;
  file.site = "ws";
  file.path = "//depot/mallory.txt";
  file.worklist = 1;
  file.action = 3;
  list.files.push_back(file);
  open_view_with_unreadable_reply(GET_WORKLIST_FILES, frame_claiming_count(list, 0xFFFFFFFFu), "huge-files-count");
  // Nothing of the reply was taken for a file.
  for ( const std::string &shown : shown_rows() )
    EXPECT_THAT(shown, testing::Not(HasSubstr("mallory"))) << testing::PrintToString(shown_rows());
  // The next load, with a connection again, shows the worklists and their files as they are.
  app().set_connection(connect_alice(transport_t::tls));
  ASSERT_TRUE(app().has_usable_connection());
  app().refresh_widgets(uint64_t(1) << akui_kind_worklists, true);
  EXPECT_TRUE(wait_for_rows({"1, alice@ws", "  " + item_text("//depot/b.txt", "#1"), "2, alice@ws",
                             "  " + item_text("//depot/a.txt", "#1")}));
}

} // namespace

namespace {

// The Enter key in the picker chooses the one selected worklist, as a double click does.
TEST_F(WorklistsView, EnterInThePickerChoosesTheSelectedWorklist)
{
  (void)add_ws_worklist("second");
  bool played = false;
  std::function<void()> play = [&] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if ( dialog == nullptr )
    {
      QTimer::singleShot(50, play);
      return;
    }
    played = true;
    auto *picker = dialog->findChild<worklists_dirtree_widget_t *>();
    ASSERT_NE(picker, nullptr);
    const QModelIndex index = picker->model()->index(2, 0, picker->rootIndex());
    EXPECT_EQ(index.data().toString(), "2, alice@ws");
    QTest::mouseClick(picker->viewport(), Qt::LeftButton, Qt::NoModifier, picker->visualRect(index).center());
    QTest::keyClick(picker, Qt::Key_Return);
    if ( dialog->isVisible() )
    {
      ADD_FAILURE() << "Enter left the picker open";
      dialog->reject();
    }
  };
  QTimer::singleShot(50, play);
  EXPECT_EQ(choose_worklist(-1), 2);
  EXPECT_TRUE(played);
}

} // namespace

namespace {

// The columns of the view and of the picker: headers, widths counted in glyphs where given, the Size column
// a decimal-number column; drag and drop and cut and paste, no folder creation.
TEST_F(WorklistsView, ColumnsOfTheViewAndThePicker)
{
  ASSERT_NE(open_view(), nullptr);
  standalone_dirtree_widget_options_t options;
  worklists_dirtree_widget_t picker(nullptr, false, worklists_view_picker, options, worklist_picker_columns,
                                    worklist_key_t {qstring("ws"), -1});
  struct case_t
  {
    const char *name;
    worklists_dirtree_widget_t *widget;
    std::vector<std::string> headers;
    std::vector<uint32_t> flags;
  };
  const case_t cases[] = {
    {"view", view, {"Name", "Last changed", "Size", "Description"}, {1, 1, 0x30001, 0}},
    {"picker", &picker, {"Name", "Description"}, {1, 0}},
  };
  for ( const case_t &c : cases )
  {
    std::vector<std::string> headers;
    std::vector<uint32_t> flags;
    for ( int column = 0; column < c.widget->model()->columnCount(); ++column )
    {
      headers.push_back(c.widget->model()->headerData(column, Qt::Horizontal).toString().toStdString());
      flags.push_back(c.widget->column_flags(column));
    }
    EXPECT_EQ(headers, c.headers) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
    const uint32_t model_options = c.widget->worklists_model()->columns().options;
    EXPECT_EQ(model_options & (dirtree_model_drag_drop | dirtree_model_cut_paste | dirtree_model_create_folders),
              dirtree_model_drag_drop | dirtree_model_cut_paste)
      << c.name;
  }
}

} // namespace

namespace {

// Selected worklist folders give their files in selection order, under the request bits: a file behind the
// last revision needs resolving, one opened for delete is not present, an added one has no revision to resolve;
// a folder whose files are not cached (their fetch failed at the load) is fetched then.
TEST_F(WorklistsView, SelectedWorklistsGiveTheirFilesUnderTheRequestBits)
{
  const int32_t second = add_ws_worklist("second");
  edit_files(second, {"//depot/a.txt"});
  add_files(second, {"//depot/new.txt"});
  qvector<qstring> gone;
  gone.push_back("//depot/b.txt");
  ASSERT_EQ(app().facade.delete_files(gone, 1), 0);
  (void)server.repository().commit_files("bob", "ws", "newer", {{"//depot/a.txt", "alpha 2"}});
  reply_instead(GET_WORKLIST_FILES, fail_frame(37, "1"));
  ASSERT_NE(open_view(), nullptr);
  EXPECT_THAT(shown_rows(), ElementsAre("1, alice@ws", "2, alice@ws", "  //depot/a.txt#1/2", "  //depot/new.txt#0"));
  server.clear_received();
  click("2, alice@ws");
  click("1, alice@ws", Qt::ControlModifier);
  ui_action_activation_ctx_t context;
  context.widget = view;
  struct case_t
  {
    uint32_t bits;
    std::vector<std::tuple<std::string, uint32_t, int32_t>> files; // path, flags, worklist
  };
  const case_t cases[] = {
    {0x17f,
     {{"//depot/a.txt", 0x06 | SEL_PRESENT | SEL_NEEDS_RESOLVE | SEL_OPENED_FOR_EDIT, second},
      {"//depot/new.txt", 0x06 | SEL_PRESENT, second},
      {"//depot/b.txt", 0x06, 1}}},
    {WANT_PATH, {{"//depot/a.txt", 0, -1}, {"//depot/new.txt", 0, -1}, {"//depot/b.txt", 0, -1}}},
    {0x17f | WANT_NO_FOLDERS, {}},
  };
  for ( const case_t &c : cases )
  {
    selected_files_t files;
    ASSERT_TRUE(view->collect_files(&files, c.bits, context));
    std::vector<std::tuple<std::string, uint32_t, int32_t>> got;
    for ( const selected_file_t &file : files )
    {
      got.emplace_back(str(file.path), file.flags, file.worklist);
      EXPECT_EQ(file.revision, REVISION_LOCAL_FILE);
      EXPECT_EQ(file.last_revision, REVISION_LOCAL_FILE);
      EXPECT_EQ(file.state, 0);
    }
    EXPECT_EQ(got, c.files) << std::hex << c.bits;
  }
  // Worklist 1's files were fetched once, by the first collection.
  EXPECT_EQ(requests_of<two_names_number_packet_t>(GET_WORKLIST_FILES).size(), 1u);
}

} // namespace
