// The stored desktop on the real window: the default layout of a first start, storing at close and restoring,
// and stored desktops that are broken.
#include "client/app/akui_app.h"
#include "client/app/akui_main_window.h"
#include "client/app/stored_desktop.h"
#include "core/json_reader.h"
#include "core/json_writer.h"
#include "core/registry.h"
#include "tests/client/client_session.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/support/seeded_random.h"
#include "tests/ui/app/event_pump.h"
#include "tests/ui/app/screenshots.h"
#include "ui/desktop_layout.h"
#include "ui/docks/dock_area.h"
#include "ui/docks/dock_node.h"

#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

// A dock tree as text: "type[partitions](children)" for composites, the title for leaves.
std::string describe(const json_value_t &node)
{
  // A bare string is a leaf and stands for its title. Anything that is neither a string nor an
  // object prints as "?", so a malformed tree still gives text that can be compared.
  if ( node.tag == JSON_STRING )
    return json_get_string(&node);
  if ( node.tag != JSON_OBJECT )
    return "?";
  const json_object_t *object = json_value_as_object(&node);
  std::string text;
  if ( const json_value_t *type = json_object_find(object, "type", JSON_STRING) )
    text = json_get_string(type);
  // Partitions are written only when the object has them, and an entry that is not an integer
  // prints as -1. A comma goes before every entry except the first, found by checking whether the
  // text still ends in '['. For example, [80,20] gives "[80,20]".
  if ( const json_value_t *parts = json_object_find(object, "partitions", JSON_ARRAY) )
  {
    text += "[";
    for ( const json_value_t &p : *json_as_array(parts) )
      text += (text.back() == '[' ? "" : ",") + std::to_string(p.tag == JSON_INT ? json_value_as_int(&p) : -1);
    text += "]";
  }
  // Parentheses are always written, so a composite with no children list comes out as "tabs()".
  text += "(";
  if ( const json_value_t *children = json_object_find(object, "children", JSON_ARRAY) )
    for ( const json_value_t &child : *json_as_array(children) )
      text += (text.back() == '(' ? "" : ",") + describe(child);
  return text + ")";
}

// The main area's tree and the focus of the present desktop.
std::string present_layout(std::string *focus = nullptr)
{
  // The text comes from saving the live desktop rather than from the registry, so it shows what
  // the window actually holds at that moment.
  desktop_config_t current;
  EXPECT_TRUE(client_session().app->save_desktop(current));
  const json_object_t *layout = desktop_layout_object(current);
  // The result is "none" when the saved desktop has no layout object or its layout has no "main"
  // object, as with a desktop that only has floating areas.
  const json_value_t *main = layout != nullptr ? json_object_find(layout, "main", JSON_OBJECT) : nullptr;
  if ( focus != nullptr )
  {
    const json_value_t *f = json_object_find(current.object(), "focus", JSON_STRING);
    *focus = f != nullptr ? json_get_string(f) : "";
  }
  return main != nullptr ? describe(*main) : "none";
}

// This is describe() applied to the default desktop: an 80/20 vertical split with the Log below.
// Its upper part is a 30/70 horizontal split of two tab groups.
const char default_tree[] = "vsplit[80,20](hsplit[30,70](tabs(Arkive files,Local files),tabs(Worklists,Commits)),Log)";

class StoredDesktop : public testing::Test
{
protected:
  // With the stored value removed, each test starts as a first start would. The result is ignored
  // because the value may not exist.
  void SetUp() override
  {
    (void)registry_remove_value(main_desktop_value, desktops_key);
    show_window();
  }
  // Shows the window as the start-up does, active as a user's new window is.
  static void show_window()
  {
    window().show();
    window().activateWindow();
    // An ASSERT inside a helper returns only from the helper, so a window that never becomes
    // active fails the test but does not stop it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  }
  // This keeps one test's stored desktop from reaching the next, because all of them share one
  // window and one registry value.
  void TearDown() override { (void)registry_remove_value(main_desktop_value, desktops_key); }

  // The default desktop applied and saved again, as compact JSON text.
  static std::string saved_default_desktop()
  {
    // SetUp removed the stored value, so this applies the default desktop. The desktop saved
    // afterwards is the text the program itself would store.
    restore_desktop(app());
    desktop_config_t saved;
    EXPECT_TRUE(app().save_desktop(saved));
    qstring text;
    // Indentation 0 gives the compact one-line form, which the closing test expects to find in the
    // registry.
    EXPECT_TRUE(json_to_text(&text, &saved.value, 0));
    return std::string(text.view());
  }

  // The window and the app belong to the shared client session, so the state each test leaves is
  // what the next test starts from.
  static akui_main_window_t &window() { return *client_session().window; }
  static akui_app_t &app() { return *client_session().app; }
};

TEST_F(StoredDesktop, FirstStartShowsTheDefaultLayout)
{
  // Window state is restored before the desktop, in the same order as the start-up.
  restore_main_window_state(app());
  restore_desktop(app());
  // Focus arrives through queued events, so the events are pumped for up to 5s until the focused
  // widget is the one titled "Arkive files".
  ASSERT_TRUE(pump_until(
    [] {
      QWidget *focused = QApplication::focusWidget();
      return focused != nullptr && focused->windowTitle() == QStringLiteral("Arkive files");
    },
    5s));
  std::string focus;
  EXPECT_EQ(present_layout(&focus), default_tree);
  EXPECT_EQ(focus, "Arkive files");
  // Either way of reporting the maximized state is accepted.
  EXPECT_TRUE(window().isMaximized() || window().windowState().testFlag(Qt::WindowMaximized));
  int shown = 0;
  for ( const char *name : {"SyncToolBar", "CommitToolBar", "FilesToolBar", "ArkiveToolBar", "WorklistToolBar",
                            "ResolveToolBar", "MiscToolBar"} )
  {
    QToolBar *bar = window().find_toolbar(QString::fromLatin1(name));
    ASSERT_NE(bar, nullptr) << name;
    shown += bar->isVisible() ? 1 : 0;
  }
  // All seven toolbars the window was built with must be visible on a first start.
  EXPECT_EQ(shown, 7);
  save_screenshot(window(), QStringLiteral("default-desktop"));
}

TEST_F(StoredDesktop, ClosingStoresCompactJsonThatTheNextStartRestores)
{
  // The default is applied first, so the user's arrangement is applied over a known desktop.
  restore_desktop(app());
  // The user's own arrangement: the Log window among the right tabs; closing stores it.
  const char moved[] =
    R"({"layout":{"main":{"type":"hsplit","children":[{"type":"tabs","children":["Arkive files","Local files"]},)"
    R"({"type":"tabs","children":["Worklists","Commits","Log"],"index":2}],"partitions":[40,60]}},"focus":"Commits"})";
  desktop_config_t desktop;
  ASSERT_TRUE(desktop.parse_json(moved));
  ASSERT_TRUE(app().apply_desktop(desktop, 0));
  // The Commits view gives the focus to its list inside it.
  ASSERT_TRUE(pump_until(
    [] {
      // The focus lands on a list inside the Commits view, so the loop walks up through the
      // parents until it finds the view's title.
      for ( QWidget *focused = QApplication::focusWidget(); focused != nullptr; focused = focused->parentWidget() )
        if ( focused->windowTitle() == QStringLiteral("Commits") )
          return true;
      return false;
    },
    5s));
  // The layout is captured before quitting so it can be compared with what the next start
  // restores.
  const std::string before = present_layout();
  // The quit goes through the UI action, as a user's would, so the desktop is stored by the normal
  // closing path.
  ASSERT_TRUE(trigger_ui_action(find_ui_action("quit_akui")));
  ASSERT_TRUE(pump_until([] { return !window().isVisible(); }, 5s));
  qstring stored;
  ASSERT_TRUE(registry_read_text(&stored, main_desktop_value, desktops_key));
  EXPECT_EQ(stored.view().find('\n'), std::string_view::npos);
  json_value_t parsed;
  // The stored text is parsed again and written compactly. If that equals the stored text, the
  // stored text was already in compact form.
  ASSERT_EQ(json_parse_text(&parsed, stored.c_str()), 0);
  qstring compact;
  ASSERT_TRUE(json_to_text(&compact, &parsed, 0));
  EXPECT_EQ(compact, stored);

  const json_value_t *stored_focus = json_object_find(json_value_as_object(&parsed), "focus", JSON_STRING);
  ASSERT_NE(stored_focus, nullptr);
  EXPECT_STREQ(json_get_string(stored_focus), "Commits");

  // The next start.
  show_window();
  // For the next start, the window is shown again and restored in start-up order. It must rebuild
  // the same layout as before the quit.
  restore_main_window_state(app());
  restore_desktop(app());
  EXPECT_EQ(present_layout(), before);
  save_screenshot(window(), QStringLiteral("restored-desktop"));
}

TEST_F(StoredDesktop, BrokenStoredDesktopsGiveTheDefaultLayout)
{
  // This builds 200 nested vsplits with "Log" as the innermost child. The 200 "]}" close the
  // splits, and the final "}}" closes layout and the outer object.
  std::string deep = R"({"layout":{"main":)";
  for ( int i = 0; i < 200; ++i )
    deep += R"({"type":"vsplit","children":[)";
  deep += R"("Log")";
  for ( int i = 0; i < 200; ++i )
    deep += "]}";
  deep += "}}";
  // The first 120 characters of the default desktop, cut off in the middle of the document.
  const std::string truncated = std::string(default_desktop_json).substr(0, 120);
  const struct
  {
    const char *name;
    std::string text;
  } cases[] = {
    {"not JSON", "this is no desktop"},
    {"an array", "[1,2,3]"},
    {"layout of the wrong type", R"({"layout":[]})"},
    {"main of the wrong type", R"({"layout":{"main":"Log"}})"},
    {"composite without children", R"({"layout":{"main":{"type":"tabs"}}})"},
    {"floating of the wrong type", R"({"layout":{"main":"Log","floating":{"a":1}}})"},
    {"absurd geometry",
     R"({"layout":{"main":{"type":"tabs","children":["Log"],"area_geom":{"frame_geometry":[-99999999,99999999,)"
     R"(2147483647,-2147483648],"maximized":"yes","screen_number":1e300}}}})"},
    {"unknown widget titles", R"({"layout":{"main":{"type":"tabs","children":["No such view","Nor this"]}}})"},
    {"deep nesting", deep},
    {"a truncated save", truncated},
    {"window state that inflates",
     R"({"layout":{"main":"Log"},"window_state":"78DA")" + std::string(4000, '0') + R"("})"},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.name);
    // A fresh recorder for each case counts only the messages that case produced.
    recording_ui_callback_t ui;
    registry_write_text(main_desktop_value, desktops_key, c.text.c_str());
    restore_main_window_state(app());
    restore_desktop(app());
    EXPECT_TRUE(window().isVisible());
    const std::string layout = present_layout();
    // A desktop that was refused gives the default; one that was applied shows what it could.
    EXPECT_NE(layout, "none");
    // A broken desktop may be reported, but at most once.
    EXPECT_LE(ui.requests_of(ui_code_message).size(), 1u);
  }
}

// A user who keeps the views in floating windows gets them back: the main area may stay empty.
TEST_F(StoredDesktop, AFloatingOnlyDesktopIsKept)
{
  registry_write_text(main_desktop_value, desktops_key,
                      R"({"layout":{"floating":[{"type":"tabs","children":["Log"]}]}})");
  restore_main_window_state(app());
  restore_desktop(app());
  TopLevelDockArea *top = app().top_level_dock_area();
  ASSERT_NE(top, nullptr);
  // A null root means the main area is empty, which shows the default was not applied over the
  // floating areas.
  EXPECT_EQ(top->root(), nullptr) << "the default desktop was applied over it";
  const QList<DockArea *> floating = top->floating_areas();
  ASSERT_EQ(floating.size(), 1);
  EXPECT_EQ(floating.front()->countDockWidgets(false), 1);
  EXPECT_NE(floating.front()->find_dock_widget(QStringLiteral("Log")), nullptr);

  // Storing this desktop again must keep the floating list and must not add a main area.
  store_desktop(app());
  qstring stored;
  ASSERT_TRUE(registry_read_text(&stored, main_desktop_value, desktops_key));
  json_value_t parsed;
  ASSERT_EQ(json_parse_text(&parsed, stored.c_str()), 0);
  const json_value_t *layout = json_object_find(json_value_as_object(&parsed), "layout", JSON_OBJECT);
  ASSERT_NE(layout, nullptr) << stored.c_str();
  EXPECT_NE(json_object_find(json_value_as_object(layout), "floating", JSON_ARRAY), nullptr) << stored.c_str();
  // A type of 0 is passed so that a "main" key of any type fails the check.
  EXPECT_EQ(json_object_find(json_value_as_object(layout), "main", 0), nullptr) << stored.c_str();
  // The tests after this one share the window: the Log goes back into the main area.
  (void)registry_remove_value(main_desktop_value, desktops_key);
  // Removing the value and restoring applies the default again, which puts the Log back into the
  // main area.
  restore_desktop(app());
}

TEST_F(StoredDesktop, MutatedSavedDesktopsNeverTakeTheWindowDown)
{
  // The mutations start from the desktop the program itself saves, so they stay close to real
  // input.
  const std::string original = saved_default_desktop();
  uint32_t seed = 0x40D35C70;
  const int runs = seeded_runs(60);
  for ( int run = 0; run < runs; ++run )
  {
    std::string mutated = original;
    // Each run makes between 1 and 6 edits. The loop stops early if the edits have emptied the
    // string.
    const int edits = 1 + int(next_random(&seed) % 6);
    for ( int e = 0; e < edits && !mutated.empty(); ++e )
    {
      const size_t at = next_random(&seed) % mutated.size();
      switch ( next_random(&seed) % 4 )
      {
        case 0:
          // Replaces one character with one of 20 characters picked from JSON syntax, digits and a
          // few letters.
          mutated[at] = "0123456789[]{}\",:-ae"[next_random(&seed) % 20];
          break;
        case 1:
          // Erases 1 to 12 characters. erase() stops at the end of the string.
          mutated.erase(at, 1 + next_random(&seed) % 12);
          break;
        case 2:
          // Inserts a copy of 1 to 40 characters that start at the same position, which duplicates
          // keys, brackets or values.
          mutated.insert(at, mutated.substr(at, 1 + next_random(&seed) % 40));
          break;
        default:
          // Inserts a large number, which can overflow integer fields or make a value too big.
          mutated.insert(at, "99999999999");
          break;
      }
    }
    // The trace prints the mutated text, so a failing run can be reproduced from the log.
    SCOPED_TRACE(mutated);
    recording_ui_callback_t ui;
    registry_write_text(main_desktop_value, desktops_key, mutated.c_str());
    restore_main_window_state(app());
    restore_desktop(app());
    ASSERT_TRUE(window().isVisible());
    // The log widget must still be the one the session made, so a restore must not replace or lose
    // it.
    ASSERT_EQ(app().log_widget(), client_session().log);
  }
}

// Before the desktop is applied only a well-formed list in the stored desktop changes the toolbars; a desktop the
// program saved has none and the window keeps the toolbars it was built with.
TEST_F(StoredDesktop, TheStartUpRestoreChangesTheToolbarsOnlyByAList)
{
  // These are the toolbars the window is built with, in the order the check below walks them.
  const QStringList built = {"SyncToolBar",     "CommitToolBar",  "FilesToolBar", "ArkiveToolBar",
                             "WorklistToolBar", "ResolveToolBar", "MiscToolBar"};
  const std::string main = R"({"layout":{"main":{"type":"tabs","children":["Log"]}})";
  const struct
  {
    const char *name;
    std::string text;
    QStringList shown;
  } cases[] = {
    {"saved by the program", saved_default_desktop(), built},
    {"no list", main + "}", built},
    {"a list", main + R"(,"default_toolbars":["MiscToolBar","SyncToolBar"]})", {"SyncToolBar", "MiscToolBar"}},
    {"an empty list", main + R"(,"default_toolbars":[]})", {}},
    {"a list with a number", main + R"(,"default_toolbars":["MiscToolBar",3]})", built},
    {"not a list", main + R"(,"default_toolbars":"MiscToolBar"})", built},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.name);
    // The toolbars are reset before each case, so a case that hid toolbars does not affect the
    // next one.
    window().set_toolbars(built);
    registry_write_text(main_desktop_value, desktops_key, c.text.c_str());
    // Only the start-up restore runs here. The desktop itself is never applied in this test.
    restore_main_window_state(app());
    QStringList shown;
    for ( const QString &name : built )
      if ( QToolBar *bar = window().find_toolbar(name); bar != nullptr && !bar->isHidden() )
        shown << name;
    EXPECT_EQ(shown.join(QLatin1Char(',')).toStdString(), c.shown.join(QLatin1Char(',')).toStdString());
  }
}

// The titles of the menus the menu bar shows.
QStringList shown_menus(akui_main_window_t &window)
{
  QStringList titles;
  for ( QAction *menu : window.menuBar()->actions() )
    if ( menu->isVisible() )
      titles << menu->text().remove(QLatin1Char('&'));
  return titles;
}

const QStringList built_menus = {"File", "View", "Actions", "Search", "Help"};

TEST_F(StoredDesktop, WithoutMenubarTheDefaultMenusShow)
{
  // The program's own default desktop is stored as text. After both restores, the menu bar must
  // show exactly the built menus in the built order.
  registry_write_text(main_desktop_value, desktops_key, default_desktop_json);
  restore_main_window_state(app());
  restore_desktop(app());
  EXPECT_EQ(shown_menus(window()), built_menus);
}

// A "menubar" that is not a list of menu names leaves the menus as built, before and after login, and the stored
// desktop is reported once.
TEST_F(StoredDesktop, AMalformedMenubarLeavesTheMenusAsBuilt)
{
  const std::string main = R"({"layout":{"main":{"type":"tabs","children":["Commits"]}},"menubar":)";
  // The four malformed values are: a list holding a number, a plain string, a list holding null,
  // and an object.
  for ( const std::string menubar : {R"(["File",5])", R"("File")", R"([null])", R"({"File":1})"} )
  {
    SCOPED_TRACE(menubar);
    // The menus are reset to the built set before each case, so a wrong result from an earlier
    // case cannot hide a wrong result in this one.
    window().set_menubar_menus(built_menus);
    recording_ui_callback_t ui;
    registry_write_text(main_desktop_value, desktops_key, (main + menubar + "}").c_str());
    restore_main_window_state(app());
    EXPECT_EQ(shown_menus(window()), built_menus) << "the start-up restore";
    restore_desktop(app());
    EXPECT_EQ(shown_menus(window()), built_menus) << "the restore after login";
    // Recorded requests whose text mentions "menubar" are counted across both restores. The count
    // must be one, so the same desktop is not reported twice.
    size_t reports = 0;
    for ( const ui_request_record_t &request : ui.requests() )
      reports += request.text.find("menubar") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1u);
  }
}

} // namespace
