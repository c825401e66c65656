// The application object: dirty views, widget kinds and titles, the show settings and path texts.
#include "client/app/akui_app.h"
#include "client/app/akui_main_window.h"
#include "client/app/arkive_paths.h"
#include "core/internal_error.h"
#include "core/registry.h"
#include "tests/client/box_player.h"
#include "tests/client/client_session.h"
#include "tests/ui/app/event_pump.h"
#include "ui/docks/desktop_widgets.h"
#include "ui/log_widget.h"
#include "ui/request_queue.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Records the masks of the refresh events a widget receives.
class refresh_recorder_t : public QWidget
{
public:
  // Records the mask of each refresh event in arrival order, then lets QWidget handle the event as
  // usual.
  bool event(QEvent *event) override
  {
    if ( event->type() == refresh_dirty_widgets_event_t::event_type )
      masks.push_back(static_cast<refresh_dirty_widgets_event_t *>(event)->mask);
    return QWidget::event(event);
  }
  std::vector<uint64_t> masks;
};

// Waits at least ms milliseconds while processing events in 5 ms steps, so timers such as the
// dirty-refresh delay can fire meanwhile.
void wait_ms(int ms)
{
  QElapsedTimer clock;
  clock.start();
  while ( clock.elapsed() < ms )
    QTest::qWait(5);
}

TEST(AppObject, DirtyKindsJoinIntoOneRefreshEventAfterTheDelay)
{
  akui_app_t &app = *client_session().app;
  refresh_recorder_t top;
  auto *child = new refresh_recorder_t;
  child->setParent(&top);
  // Two calls with 0x1 and one with 0x8 join by OR into pending mask 0x9, with the duplicate
  // merged.
  app.refresh_widgets(0x1, true);
  app.refresh_widgets(0x1, true);
  app.refresh_widgets(0x8, true);
  EXPECT_EQ(app.pending_refresh_mask(), 0x9u);
  // The same mask is read through the base class reference, so the framework sees what the app
  // answers.
  EXPECT_EQ(static_cast<const _base_app_mixin_t &>(app).pending_refresh_mask(), 0x9u) << "through the framework's base";
  // The half-delay wait shows nothing is sent early. After the full delay, each widget, child
  // included, gets exactly one event with 0x9 and the pending mask is cleared.
  wait_ms(dirty_refresh_delay_ms / 2);
  EXPECT_TRUE(top.masks.empty()) << "the event came before the delay was over";
  wait_ms(dirty_refresh_delay_ms + 100);
  EXPECT_EQ(top.masks, std::vector<uint64_t>({0x9}));
  EXPECT_EQ(child->masks, std::vector<uint64_t>({0x9}));
  EXPECT_EQ(app.pending_refresh_mask(), 0u);
  // Nothing more comes by itself.
  wait_ms(dirty_refresh_delay_ms + 50);
  EXPECT_EQ(top.masks.size(), 1u);
}

// Counts the refresh events it receives; on the first one it deletes its victim, as a view that reloads may
// delete an editor of its rows or close another view.
class deleting_recorder_t : public QWidget
{
public:
  bool event(QEvent *event) override
  {
    if ( event->type() == refresh_dirty_widgets_event_t::event_type )
    {
      ++received;
      // std::exchange empties victim before the delete, so a later refresh event cannot delete it
      // again.
      delete std::exchange(victim, nullptr);
    }
    return QWidget::event(event);
  }
  int received = 0;
  QWidget *victim = nullptr;
};

TEST(AppObject, WidgetsDeletedDuringTheRefreshGetNoEvent)
{
  akui_app_t &app = *client_session().app;
  deleting_recorder_t top;
  auto *first = new deleting_recorder_t;
  first->setParent(&top);
  auto *sibling = new deleting_recorder_t;
  sibling->setParent(&top);
  (new QWidget)->setParent(sibling);
  auto *last = new deleting_recorder_t;
  last->setParent(&top);
  // first deletes sibling (and with it sibling's plain child), and last deletes a top-level widget
  // made after top. The refresh must go on past both deletions and still reach top, first and last
  // once each.
  first->victim = sibling;
  // Top-level widgets come in creation order: this one after the first.
  auto *other_top = new deleting_recorder_t;
  last->victim = other_top;
  app.refresh_widgets(0x1, true);
  // Runs the refresh at once instead of waiting for the delay.
  app.on_dirty_widgets_refresh_timer();
  EXPECT_EQ(top.received, 1);
  EXPECT_EQ(first->received, 1);
  EXPECT_EQ(last->received, 1);
  EXPECT_EQ(app.pending_refresh_mask(), 0u);
}

// A window with a parent (a floating dock area, a dialog over the main window) is a top-level widget and a
// child at once: its views still reload once.
TEST(AppObject, AWindowInsideAnotherGetsOneRefreshEvent)
{
  akui_app_t &app = *client_session().app;
  refresh_recorder_t top;
  auto *floating = new refresh_recorder_t;
  // Qt::Window makes floating a top-level window and a child of top at once. Even so, top,
  // floating and view each get exactly one event with 0x4.
  floating->setParent(&top, Qt::Window);
  auto *view = new refresh_recorder_t;
  view->setParent(floating);
  app.refresh_widgets(0x4, true);
  app.on_dirty_widgets_refresh_timer();
  EXPECT_EQ(top.masks, std::vector<uint64_t>({0x4}));
  EXPECT_EQ(floating->masks, std::vector<uint64_t>({0x4}));
  EXPECT_EQ(view->masks, std::vector<uint64_t>({0x4}));
}

TEST(AppObject, ClearedKindsLeaveThePendingMask)
{
  akui_app_t &app = *client_session().app;
  refresh_recorder_t top;
  app.refresh_widgets(0x7, true);
  // 0x7 marks three kinds and false clears 0x2 again, leaving 0x5 pending; the delayed event
  // carries that 0x5.
  app.refresh_widgets(0x2, false);
  EXPECT_EQ(app.pending_refresh_mask(), 0x5u);
  wait_ms(dirty_refresh_delay_ms + 100);
  EXPECT_EQ(top.masks, std::vector<uint64_t>({0x5}));
}

TEST(AppObject, WidgetKinds)
{
  akui_app_t &app = *client_session().app;
  QWidget plain;
  // Null and a widget with no known kind both answer -1, while the session's log widget answers
  // its kind.
  EXPECT_EQ(app.widget_kind_of(nullptr), -1);
  EXPECT_EQ(app.widget_kind_of(client_session().log), akui_kind_log);
  EXPECT_EQ(app.widget_kind_of(&plain), -1);
  // Over -2 to 17, only kinds 3 to 9 are chooser kinds.
  for ( int kind = -2; kind <= 17; ++kind )
    EXPECT_EQ(app.is_chooser_kind(kind), kind >= 3 && kind <= 9) << kind;
}

// The lists take their context menus from these: the main window's own menus, the same object each time.
TEST(AppObject, TheDesktopFactoriesAreRegisteredInTheirOrder)
{
  // The client's own factories come first (the suite's stand-in views after them), the history windows' last.
  std::vector<std::string> titles;
  // Only the first nine titled factories are counted, so factories registered later do not change
  // the list. "History of " is a title prefix, kept with its trailing space.
  for ( desktop_widget_factory_t *factory : desktop_widget_factories() )
    if ( const auto *titled = dynamic_cast<const title_desktop_widget_factory_t *>(factory);
         titled != nullptr && titles.size() < 9 )
      titles.emplace_back(titled->title.c_str());
  EXPECT_EQ(titles, (std::vector<std::string> {"Log", "Test chooser", "Arkive files", "Local files", "Worklists",
                                               "Commits", "Sites", "Users", "History of "}));
}

TEST(AppObject, StandardMenusAreTheMainWindowsChooserMenus)
{
  akui_app_t &app = *client_session().app;
  akui_main_window_t *window = client_session().window;
  ASSERT_EQ(app.main_window(), window);
  // Over indexes -1 to 7, only the two chooser indexes give a menu: the main window's filled menu
  // of that name, the same object find_named_menu finds. Every other index gives null.
  for ( int index = -1; index <= 7; ++index )
  {
    SCOPED_TRACE(index);
    QMenu *menu = app.standard_menu(index);
    if ( index == standard_menu_chooser_edit || index == standard_menu_chooser_search )
    {
      const QString name = index == standard_menu_chooser_edit ? "Chooser:Edit" : "Chooser:Search";
      ASSERT_NE(menu, nullptr);
      EXPECT_EQ(menu, window->find_named_menu(name));
      EXPECT_EQ(menu->objectName().toStdString(), name.toStdString());
      EXPECT_FALSE(menu->actions().isEmpty()) << "the shipped layout fills it";
    }
    else
    {
      EXPECT_EQ(menu, nullptr);
    }
  }

  // Without a main window (before it is made, after it is gone) there is none.
  struct rewatch_t
  {
    // Restores the watched main window when the test ends, also when an ASSERT returns early, so
    // later tests see it again.
    ~rewatch_t() { client_session().app->watch_main_window(client_session().window); }
  } rewatch;
  app.watch_main_window(nullptr);
  ASSERT_EQ(app.main_window(), nullptr);
  // With no main window, even the chooser indexes give null.
  for ( const int index : {standard_menu_chooser_edit, standard_menu_chooser_search, 0} )
    EXPECT_EQ(app.standard_menu(index), nullptr) << index;
}

// A fault that a guard of the framework catches leaves the program running: the user is told in a box.
TEST(AppObject, CaughtFaultsAreReportedInAnErrorBox)
{
  using namespace std::chrono_literals;
  // A request whose run throws, so a guard around execute_request must catch it.
  struct faulting_request_t final : exec_request_t
  {
    int32_t run() override { throw std::runtime_error("broken request"); }
  } request;
  {
    box_player_t player;
    std::atomic<bool> answered {false};
    // The request runs on a worker thread while pump_until keeps this thread processing events. It
    // stops once the request has returned and a box was seen, waiting at most 5 s.
    std::thread worker([&] {
      (void)execute_request(&request, 0);
      answered = true;
    });
    // The box comes once the GUI thread gets to it; nobody waits for it.
    EXPECT_TRUE(pump_until([&] { return answered && !player.seen.empty(); }, 5s));
    worker.join();
    ASSERT_EQ(player.seen.size(), 1u);
    EXPECT_EQ(player.seen[0].title, "ZUK Kollab");
    EXPECT_EQ(player.seen[0].icon, QMessageBox::Critical);
    const std::string &text = player.seen[0].text;
    const std::string lead = "ZUK Kollab has encountered a problem.\nIt is recommended to save your work and restart.\n"
                             "A mini dump file has been created in '";
    ASSERT_EQ(text.compare(0, lead.size(), lead), 0) << text;
    // The report path sits between the lead's opening quote and the text that follows it.
    const size_t end = text.find("'\nPlease send it to <", lead.size());
    ASSERT_NE(end, std::string::npos) << text;
    const std::string report = text.substr(lead.size(), end - lead.size());
    EXPECT_NE(report.find("akui-"), std::string::npos) << report;
    // Deleting the named file proves it was written, since remove answers 0 only for an existing
    // file, and it leaves nothing behind.
    EXPECT_EQ(std::remove(report.c_str()), 0) << "the report named in the box exists: " << report;
  }

  akui_app_t &app = *client_session().app;
  const std::exception_ptr fault = std::make_exception_ptr(std::runtime_error("fault"));
  // Each case calls a report entry point directly and checks the box that follows. The first names
  // the given dump path; the second says no dump was made.
  const struct
  {
    const char *name;
    std::function<void()> report;
    const char *lead;
  } cases[] = {
    {"internal error", [&] { app.after_dump_message(fault, "/r/akui-interr.dmp", true, true); },
     "A mini dump file has been created in '/r/akui-interr.dmp'\nPlease send it to <"},
    {"no report", [&] { (void)app.no_dump_message(fault); },
     "ZUK Kollab has encountered a problem but could not produce a crash dump file.\nPlease send this information "
     "and, if possible, steps to reproduce the problem to <"},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.name);
    box_player_t player;
    c.report();
    // Events are pumped until the box has been seen, for at most 5 s.
    EXPECT_TRUE(pump_until([&] { return !player.seen.empty(); }, 5s));
    ASSERT_EQ(player.seen.size(), 1u);
    EXPECT_EQ(player.seen[0].title, "ZUK Kollab");
    EXPECT_EQ(player.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(player.seen[0].text.compare(0, strlen(c.lead), c.lead), 0) << player.seen[0].text;
    // The same address as the script engine's internal-error text.
    EXPECT_NE(player.seen[0].text.find(std::string("<") + maker_support_address + ">"), std::string::npos)
      << player.seen[0].text;
  }
}

// A title starting with "History of " or "Commit #" maps to that prefix, and the match is
// case-sensitive ("history of //a" stays whole). Other titles come back unchanged, with true in
// every case.
TEST(AppObject, HistoryAndCommitWindowsShareTheirGenericTitle)
{
  akui_app_t &app = *client_session().app;
  const struct
  {
    const char *title;
    const char *generic;
  } cases[] = {
    {"History of //a/b.zdb", "History of "},
    {"Commit #12", "Commit #"},
    {"history of //a", "history of //a"},
    {"Worklists", "Worklists"},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.title);
    QWidget widget;
    widget.setWindowTitle(QString::fromUtf8(c.title));
    QString generic;
    EXPECT_TRUE(app.query_generic_title(generic, &widget));
    EXPECT_EQ(generic.toStdString(), c.generic);
  }
}

TEST(AppObject, ShowSettingsAreStoredAndRefreshTheirViews)
{
  akui_app_t &app = *client_session().app;
  const bool deleted = app.show_deleted_files();
  const bool ignored = app.show_ignored_files();
  // Each toggle flips its setting and answers the new value. It writes the value as 0 or 1 under
  // Config and marks its kind dirty: 0x1 for deleted files, 0x2 for ignored ones.
  EXPECT_EQ(app.toggle_show_deleted_files(), !deleted);
  EXPECT_EQ(registry_int("ShowDeletedFiles", false, -1, "Config"), deleted ? 0 : 1);
  EXPECT_NE(app.pending_refresh_mask() & 0x1, 0u);
  EXPECT_EQ(app.toggle_show_ignored_files(), !ignored);
  EXPECT_EQ(registry_int("ShowIgnoredFiles", false, -1, "Config"), ignored ? 0 : 1);
  EXPECT_NE(app.pending_refresh_mask() & 0x2, 0u);
  // Setting the same value again changes and refreshes nothing.
  app.refresh_widgets(all_widget_kinds, false);
  app.set_show_deleted_files(!deleted);
  app.set_show_ignored_files(!ignored);
  EXPECT_EQ(app.pending_refresh_mask(), 0u);
  app.set_show_deleted_files(deleted);
  app.set_show_ignored_files(ignored);
  EXPECT_EQ(registry_int("ShowDeletedFiles", false, -1, "Config"), deleted ? 1 : 0);
  // Clears what restoring the settings marked, leaving no pending refresh for later tests.
  app.refresh_widgets(all_widget_kinds, false);
}

TEST(AppObject, OneDefaultDirectoryServesBothKinds)
{
  akui_app_t &app = *client_session().app;
  qstring dir;
  // A directory set for kind 0 is answered for kinds 0 and 1 alike.
  app.set_default_dir(0, "/home/ann/work");
  for ( const int kind : {0, 1} )
  {
    EXPECT_TRUE(app.get_default_dir(&dir, kind));
    EXPECT_STREQ(dir.c_str(), "/home/ann/work");
  }
  for ( const char *empty : {static_cast<const char *>(nullptr), ""} )
  {
    // Kind 1 is set, then kind 0 is cleared with null or an empty text. Kind 1 then reads back
    // empty with false, so both kinds share one directory.
    app.set_default_dir(1, "/x");
    app.set_default_dir(0, empty);
    EXPECT_FALSE(app.get_default_dir(&dir, 1));
    EXPECT_STREQ(dir.c_str(), "");
  }
}

// The path after "//" is joined to the root with doubled and trailing slashes dropped and
// backslashes read as separators. Any "." or ".." part is refused, even "//a/.." which would stay
// inside the root, while "..." and "b.." are plain names.
TEST(AppObject, ServerPathsBecomeLocalPathsInsideTheSiteOnly)
{
  akui_app_t &app = *client_session().app;
  const qstring saved_root = app.server_info.root_dir;
  const struct
  {
    const char *root;
    const char *path;
    const char *local; // null: refused
  } cases[] = {
    {"/work/site", "//a/b.zdb", "/work/site/a/b.zdb"},
    {"/work/site/", "//a/b", "/work/site/a/b"},
    {"/work/site", "//a//b/", "/work/site/a/b"},
    {"/work/site", "//", "/work/site"},
    {"/work/site", "", "/work/site"},
    {"/work/site", "//a/.../b..", "/work/site/a/.../b.."},
    {"/work/site", "//a/../../etc/passwd", nullptr},
    {"/work/site", "//..", nullptr},
    {"/work/site", "//./x", nullptr},
    {"/work/site", "//a/..", nullptr},
    {"/work/site", "//a\\..\\..\\b", nullptr},
    {"/work/site", "//a\\b", "/work/site/a/b"},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.path);
    app.server_info.root_dir = c.root;
    qstring local("untouched");
    EXPECT_EQ(app.to_local_path(&local, c.path), c.local != nullptr);
    // A refused path leaves the output text untouched.
    EXPECT_STREQ(local.c_str(), c.local != nullptr ? c.local : "untouched");
  }
  // Puts back the root the session had so later tests use it.
  app.server_info.root_dir = saved_root;
}

// A part starting with "/" restarts the path ("a", "/b" gives "//b"), a non-empty result starts
// with "//", and no parts give an empty text.
TEST(ArkivePaths, JoinAndSplit)
{
  const struct
  {
    std::initializer_list<const char *> parts;
    const char *joined;
  } joins[] = {
    {{"/a", "b"}, "//a/b"},   {{"//x", "y"}, "//x/y"},        {{"a", "/b"}, "//b"},
    {{"//x/", "y"}, "//x/y"}, {{"//x", "//y", "z"}, "//y/z"}, {{}, ""},
  };
  for ( const auto &c : joins )
    EXPECT_STREQ(join_arkive_path(c.parts).c_str(), c.joined);

  // Splitting keeps "//" as the folder of a root-level file. A trailing slash gives an empty name,
  // and a path with no slash gives an empty folder.
  const struct
  {
    const char *path;
    const char *folder;
    const char *name;
  } splits[] = {
    {"//dir/file", "//dir", "file"}, {"//file", "//", "file"}, {"//a/b/c.zdb", "//a/b", "c.zdb"},
    {"//a/b/", "//a/b", ""},         {"name", "", "name"},
  };
  for ( const auto &c : splits )
  {
    SCOPED_TRACE(c.path);
    qstring folder;
    qstring name;
    split_arkive_path(&folder, &name, c.path);
    EXPECT_STREQ(folder.c_str(), c.folder);
    EXPECT_STREQ(name.c_str(), c.name);
  }
  qvector<qstring> texts;
  // join_texts puts the separator only between texts, so an empty vector gives an empty text.
  EXPECT_STREQ(join_texts(texts, ", ").c_str(), "");
  texts.push_back(qstring("a"));
  texts.push_back(qstring("b"));
  EXPECT_STREQ(join_texts(texts, ", ").c_str(), "a, b");
}

} // namespace
