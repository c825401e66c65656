// The real program on its own display: started against the test server, seen on the screen, driven by a user's
// keys and clicks, ended the ways a user ends it; its exit codes, its stored desktop and the server's record.
#include "core/directories.h"
#include "platform/registry_store.h"
#include "repo/rpc_packet.h"
#include "tests/client/child_program.h"
#include "tests/client/x_user.h"
#include "tests/e2e/window_reader.h"
#include "tests/repo/test_server_client.h"
#include "tests/support/file_contents.h"
#include "tests/support/test_process.h"
#include "tests/ui/app/screenshots.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto window_wait = 20s;
constexpr auto program_exit_wait = 20s;

class ProgramOnDisplay : public test_server_fixture_t
{
protected:
  void SetUp() override
  {
    test_server_fixture_t::SetUp();
    ASSERT_TRUE(x.ready()) << "no X display with the input extension";
    home = fs::temp_directory_path() / "akui-home";
    fs::remove_all(home);
    fs::create_directories(home / "config");
  }

  fs::path program() const { return fs::path(install_directory(nullptr)) / "akui"; }

  std::map<std::string, std::string> environment(bool with_password) const
  {
    std::map<std::string, std::string> env {{"HOME", home.string()},
                                            {"XDG_CONFIG_HOME", (home / "config").string()},
                                            {"QT_QPA_PLATFORM", "xcb"}};
    env["LSAN_OPTIONS"] = child_lsan_options(home);
    if ( with_password )
      env["ARKIVE_PASS"] = "secret";
    return env;
  }

  std::vector<std::string> login_args() const
  {
    return {"-h127.0.0.1:" + std::to_string(server.tls_port()), "-ualice", "-sws"};
  }

  // Lets this process paint nothing and the screen settle, then grabs it.
  static void screenshot(const char *step)
  {
    QTest::qWait(150);
    EXPECT_FALSE(save_screen_screenshot(QString::fromLatin1(step)).isEmpty());
  }

  // The stored desktop of the program's settings under home ("" when there is none).
  std::string stored_desktop() const
  {
    registry_store_t store(registry_store_t::default_dir((home / "config").string(), home.string()));
    if ( store.begin(false) != 0 )
      return {};
    const registry_value_t *value = store.find_value("Software\\Quorvin\\akui\\Desktops", "main_desktop");
    std::string text = value != nullptr ? value->data : std::string();
    store.abandon();
    return text;
  }

  // Crash reports the program left in its working folder or its temporary folder.
  std::vector<fs::path> crash_reports() const
  {
    std::vector<fs::path> found;
    for ( const fs::path &dir : {home, fs::temp_directory_path()} )
      for ( const fs::directory_entry &entry : fs::directory_iterator(dir) )
        if ( entry.path().extension() == ".dmp" )
          found.push_back(entry.path());
    return found;
  }

  // The program's wanted window once it is on the screen and has stayed in one place for a while (windows are
  // placed after they map); window 0 when it did not come.
  x_window_info_t wait_until_placed(const child_program_t &akui,
                                    const std::function<bool(const x_window_info_t &)> &wanted) const
  {
    x_window_info_t shown = x.wait_for_window(akui.pid(), window_wait, wanted);
    const auto end = std::chrono::steady_clock::now() + window_wait;
    auto still_since = std::chrono::steady_clock::now();
    while ( shown.window != 0 && std::chrono::steady_clock::now() - still_since < 300ms )
    {
      if ( std::chrono::steady_clock::now() >= end )
        return {};
      std::this_thread::sleep_for(20ms);
      const x_window_info_t again = x.wait_for_window(akui.pid(), window_wait, wanted);
      if ( again.geometry != shown.geometry )
        still_since = std::chrono::steady_clock::now();
      shown = again;
    }
    return shown;
  }

  static std::function<bool(const x_window_info_t &)> titled(const char *title)
  {
    return [title](const x_window_info_t &info) { return info.title == title; };
  }

  // The user quits from the File menu: a click makes the window active, Alt+F opens the menu, "x" is Exit's key.
  // A busy program may take the keys before the click made its window active: the user tries again.
  void quit_from_file_menu(const x_window_info_t &window, child_program_t &akui)
  {
    const auto is_menu = [&window](const x_window_info_t &info) { return info.window != window.window; };
    x_window_info_t menu;
    for ( int attempt = 0; attempt < 3 && menu.window == 0; ++attempt )
    {
      x.click(window, QPoint(window.geometry.width() - 30, 10)); // the menu bar right of its menus
      std::this_thread::sleep_for(100ms);
      x.press({"Alt_L", "f"});
      menu = x.wait_for_window(akui.pid(), 3s, is_menu);
    }
    ASSERT_NE(menu.window, 0u) << "the File menu did not open";
    screenshot("file-menu");
    x.press({"x"});
  }

  static constexpr char main_window_title[] = "ZUK Kollab";
  x_user_t x;
  fs::path home;
};

// Whether the server received a request of this type.
bool received(const arkive_test_server_t &server, uint8_t type)
{
  for ( const recorded_frame_t &frame : server.received() )
    if ( frame.type == type )
      return true;
  return false;
}

// Waits until the program's probe channel answers and the program has chosen its site; true then.
bool connect_once_logged_in(window_reader_t &reader, const fs::path &probe, const arkive_test_server_t &server)
{
  const auto end = std::chrono::steady_clock::now() + window_wait;
  while ( !(reader.connect_to(probe.string()) && received(server, USE_SITE)) )
  {
    if ( std::chrono::steady_clock::now() >= end )
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST_F(ProgramOnDisplay, LogsInShowsTheDesktopAndQuitsFromTheFileMenu)
{
  child_program_t akui(program(), login_args(), environment(true), home);
  const x_window_info_t window = wait_until_placed(akui, titled(main_window_title));
  ASSERT_NE(window.window, 0u) << akui.output();
  const auto end = std::chrono::steady_clock::now() + window_wait;
  while ( !received(server, USE_SITE) && std::chrono::steady_clock::now() < end )
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(received(server, LOGIN));
  EXPECT_TRUE(received(server, USE_SITE));
  screenshot("main-window");

  quit_from_file_menu(window, akui);
  EXPECT_EQ(akui.wait_exit(program_exit_wait), 0) << akui.output();
  screenshot("ended");
  const std::string desktop = stored_desktop();
  EXPECT_NE(desktop.find("\"layout\":"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\"Log\""), std::string::npos) << desktop;
  EXPECT_EQ(desktop.find('\n'), std::string::npos) << "not compact: " << desktop;
  EXPECT_TRUE(crash_reports().empty());
}

TEST_F(ProgramOnDisplay, CancellingTheFirstConnectDialogEndsWith0AndKeepsTheDesktop)
{
  {
    child_program_t akui(program(), login_args(), environment(true), home);
    const x_window_info_t window = wait_until_placed(akui, titled(main_window_title));
    ASSERT_NE(window.window, 0u) << akui.output();
    quit_from_file_menu(window, akui);
    ASSERT_EQ(akui.wait_exit(program_exit_wait), 0) << akui.output();
  }
  const std::string desktop = stored_desktop();
  ASSERT_FALSE(desktop.empty());

  // Without a password the start asks for one; the user cancels.
  child_program_t akui(program(), {"-h127.0.0.1:" + std::to_string(server.tls_port()), "-ubob"}, environment(false),
                       home);
  const x_window_info_t dialog = wait_until_placed(akui, [](const x_window_info_t &info) {
    return info.title != main_window_title;
  });
  ASSERT_NE(dialog.window, 0u) << akui.output();
  screenshot("connect-dialog");
  x.click(dialog, QPoint(dialog.geometry.width() / 2, 5));
  std::this_thread::sleep_for(100ms);
  x.press({"Escape"});
  EXPECT_EQ(akui.wait_exit(program_exit_wait), 0) << akui.output();
  EXPECT_EQ(stored_desktop(), desktop);
  EXPECT_TRUE(crash_reports().empty());
}

// A copy of the program with its catalogue and a configuration that lacks one layout: a fatal box, then exit 1.
TEST_F(ProgramOnDisplay, AMissingLayoutIsAFatalBoxAndExit1)
{
  const fs::path installed(install_directory(nullptr));
  const std::string config = read_file(installed / "cfg" / "akui.cfg");
  for ( const char *layout : {"MENUS_LAYOUT", "TOOLBARS_LAYOUT"} )
  {
    SCOPED_TRACE(layout);
    const fs::path copy = home / "program";
    fs::remove_all(copy);
    fs::create_directories(copy / "cfg");
    fs::copy_file(program(), copy / "akui");
    fs::copy_file(installed / "zuk.hlp", copy / "zuk.hlp");
    // The directive goes, up to the line that closes its array.
    std::string without = config;
    const size_t at = without.find(std::string(layout) + " = [");
    const size_t end = without.find("\n]\n", at);
    ASSERT_NE(end, std::string::npos);
    without.erase(at, end + 3 - at);
    write_file(copy / "cfg" / "akui.cfg", without);

    child_program_t akui(copy / "akui", login_args(), environment(true), home);
    const x_window_info_t box = wait_until_placed(akui, [](const x_window_info_t &info) {
      return info.title != main_window_title;
    });
    ASSERT_NE(box.window, 0u) << akui.output();
    screenshot(layout);
    x.click(box, QPoint(box.geometry.width() / 2, 5));
    std::this_thread::sleep_for(100ms);
    x.press({"Return"});
    EXPECT_EQ(akui.wait_exit(program_exit_wait), 1) << akui.output();
    EXPECT_NE(akui.output().find("Missing \"" + std::string(layout) + "\" directive in configuration file."),
              std::string::npos)
      << akui.output();
    EXPECT_FALSE(received(server, LOGIN));
  }
}

// A copy of the program with its catalogue and no configuration file anywhere: first a warning box names the
// file; without layouts the fatal box of the menus follows, with both layouts given by -D the program starts.
TEST_F(ProgramOnDisplay, NoConfigurationFileIsAWarningThatNamesIt)
{
  const fs::path installed(install_directory(nullptr));
  const std::string config = read_file(installed / "cfg" / "akui.cfg");
  const fs::path copy = home / "program";
  fs::create_directories(copy);
  fs::copy_file(program(), copy / "akui");
  fs::copy_file(installed / "zuk.hlp", copy / "zuk.hlp");
  // Each layout directive of the shipped file as one -D argument, up to the line that closes its array.
  std::vector<std::string> layouts;
  for ( const char *layout : {"MENUS_LAYOUT", "TOOLBARS_LAYOUT"} )
  {
    const size_t at = config.find(std::string(layout) + " = [");
    const size_t end = config.find("\n]\n", at);
    ASSERT_NE(end, std::string::npos) << layout;
    layouts.push_back("-D" + config.substr(at, end + 2 - at));
  }
  const std::string warning = "Errors while processing akui.cfg.";
  // The user makes the box active and presses Return.
  const auto dismiss = [this](const x_window_info_t &box, const char *step) {
    screenshot(step);
    x.click(box, QPoint(box.geometry.width() / 2, 5));
    std::this_thread::sleep_for(100ms);
    x.press({"Return"});
  };

  {
    SCOPED_TRACE("no layouts");
    child_program_t akui(copy / "akui", login_args(), environment(true), home);
    const x_window_info_t box = wait_until_placed(akui, titled("Warning"));
    ASSERT_NE(box.window, 0u) << akui.output();
    dismiss(box, "no-config-warning");
    const x_window_info_t fatal = wait_until_placed(akui, titled("Error"));
    ASSERT_NE(fatal.window, 0u) << akui.output();
    dismiss(fatal, "no-config-missing-menus");
    EXPECT_EQ(akui.wait_exit(program_exit_wait), 1) << akui.output();
    const std::string output = akui.output();
    const size_t warned = output.find(warning);
    ASSERT_NE(warned, std::string::npos) << output;
    EXPECT_LT(warned, output.find("Missing \"MENUS_LAYOUT\" directive in configuration file.")) << output;
    EXPECT_FALSE(received(server, LOGIN));
  }
  {
    SCOPED_TRACE("layouts by -D");
    std::vector<std::string> args = login_args();
    args.insert(args.end(), layouts.begin(), layouts.end());
    child_program_t akui(copy / "akui", args, environment(true), home);
    const x_window_info_t box = wait_until_placed(akui, titled("Warning"));
    ASSERT_NE(box.window, 0u) << akui.output();
    dismiss(box, "no-config-warning-with-layouts");
    const x_window_info_t window = wait_until_placed(akui, titled(main_window_title));
    ASSERT_NE(window.window, 0u) << akui.output();
    quit_from_file_menu(window, akui);
    EXPECT_EQ(akui.wait_exit(program_exit_wait), 0) << akui.output();
    EXPECT_NE(akui.output().find(warning), std::string::npos) << akui.output();
  }
}

// The widget of the class in the main window as the program shows it now, or null.
const shown_widget_t *shown_widget(const shown_screen_t &shown, const QString &cls, const QString &text = {})
{
  for ( const shown_window_t &window : shown.windows )
    for ( const shown_widget_t &widget : window.widgets )
      if ( widget.cls == cls && (text.isNull() || widget.text == text) )
        return &widget;
  return nullptr;
}

// The first column of the current row of a view ("" when none is current).
QString current_row(const shown_widget_t &view)
{
  for ( const QJsonValue &row : view.raw["rows"].toArray() )
    if ( row.toObject()["current"].toBool() )
      return row.toObject()["texts"].toArray().first().toString();
  return {};
}

// The keys of the Output window's caret, as a user presses them in the real window: Ctrl+Home then Shift+Down
// select the first line, which Ctrl+C copies; the arrows still move the current row of Local files.
TEST_F(ProgramOnDisplay, TheOutputWindowsCaretKeysSelectAndTheListsKeepTheirArrows)
{
  if ( !program_has_probe_channel )
    GTEST_SKIP() << no_probe_channel_reason;
  write_local(site_root + "/depot/a.txt", "alpha");
  write_local(site_root + "/docs/b.txt", "beta");
  const fs::path probe = home / "probe.sock";
  std::map<std::string, std::string> env = environment(true);
  env["AKUI_PROBE"] = probe.string();
  child_program_t akui(program(), login_args(), env, home);
  const x_window_info_t window = wait_until_placed(akui, titled(main_window_title));
  ASSERT_NE(window.window, 0u) << akui.output();
  window_reader_t reader;
  ASSERT_TRUE(connect_once_logged_in(reader, probe, server)) << akui.output();
  // A wait until the screen holds what the test looks for; what it shows when it never does.
  const auto wait_for = [&reader](const std::function<bool(const shown_screen_t &)> &wanted) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    shown_screen_t shown = reader.snapshot();
    while ( !wanted(shown) && std::chrono::steady_clock::now() < until )
    {
      std::this_thread::sleep_for(20ms);
      shown = reader.snapshot();
    }
    return wanted(shown) ? std::string() : shown.visible_texts();
  };

  // A click into the Output window, below its title, gives it the focus.
  const shown_screen_t first = reader.snapshot();
  const shown_widget_t *title = shown_widget(first, QStringLiteral("QLabel"), QStringLiteral("Log"));
  ASSERT_NE(title, nullptr) << first.visible_texts();
  x.click_at(QPoint(title->rect.left() + 20, title->rect.bottom() + 30));
  EXPECT_EQ(wait_for([](const shown_screen_t &shown) { return shown.focus == QLatin1String("log_widget_t"); }), "");
  QGuiApplication::clipboard()->clear();
  x.press({"Control_L", "Home"});
  x.press({"Shift_L", "Down"});
  screenshot("output-first-line-selected");
  x.press({"Control_L", "c"});
  const QString expected = QStringLiteral("Connected to 127.0.0.1:%1\n").arg(server.tls_port());
  for ( int waited = 0; waited < 3000 && QGuiApplication::clipboard()->text() != expected; waited += 50 )
    QTest::qWait(50);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected.toStdString());

  // Local files comes forward by its tab; a click makes "depot" its current row, Down and Up move it.
  const QString local_files = QStringLiteral("local_files_dirtree_widget_t");
  for ( const shown_window_t &shown : first.windows )
    for ( const shown_widget_t *tabs : shown.all(QStringLiteral("QTabBar")) )
      for ( const QJsonValue &item : tabs->raw["items"].toArray() )
        if ( item.toObject()["text"].toString() == QLatin1String("Local files") )
        {
          const QJsonArray rect = item.toObject()["rect"].toArray();
          x.click_at(QRect(rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt()).center());
        }
  const auto row_shown = [&local_files](const QString &name) {
    return [&local_files, name](const shown_screen_t &shown) {
      const shown_widget_t *view = shown_widget(shown, local_files);
      return view != nullptr && std::any_of(view->rows.begin(), view->rows.end(), [&name](const shown_row_t &row) {
               return !row.texts.isEmpty() && row.texts[0] == name && !row.rect.isEmpty();
             });
    };
  };
  ASSERT_EQ(wait_for(row_shown(QStringLiteral("docs"))), "");
  const auto current_is = [&local_files](const QString &name) {
    return [&local_files, name](const shown_screen_t &shown) {
      const shown_widget_t *view = shown_widget(shown, local_files);
      return view != nullptr && view->focus && current_row(*view) == name;
    };
  };
  const shown_screen_t listed = reader.snapshot();
  ASSERT_NE(shown_widget(listed, local_files), nullptr);
  for ( const shown_row_t &row : shown_widget(listed, local_files)->rows )
    if ( !row.texts.isEmpty() && row.texts[0] == QLatin1String("depot") )
      x.click_at(row.rect.center());
  ASSERT_EQ(wait_for(current_is(QStringLiteral("depot"))), "");
  x.press({"Down"});
  EXPECT_EQ(wait_for(current_is(QStringLiteral("docs"))), "");
  x.press({"Up"});
  EXPECT_EQ(wait_for(current_is(QStringLiteral("depot"))), "");
  screenshot("local-files-after-arrows");

  quit_from_file_menu(window, akui);
  EXPECT_EQ(akui.wait_exit(program_exit_wait), 0) << akui.output();
}

} // namespace

namespace {

// The screen's first row (depth first) of the widget of the class whose first text begins with the text; a row
// with no place when none shows.
shown_row_t shown_row(const shown_screen_t &shown, const QString &cls, const QString &text)
{
  if ( const shown_widget_t *view = shown_widget(shown, cls) )
    for ( const shown_row_t &row : view->rows )
      if ( !row.texts.isEmpty() && row.texts[0].startsWith(text) && !row.rect.isEmpty() )
        return row;
  return {};
}

// The place of an item of a shown menu or tab bar whose text is the text ("&" ignored); empty when none shows.
QRect shown_item(const shown_screen_t &shown, const QString &cls, const QString &text)
{
  for ( const shown_window_t &window : shown.windows )
    for ( const shown_widget_t *widget : window.all(cls) )
      for ( const QJsonValue &item : widget->raw["items"].toArray() )
        if ( item.toObject()["text"].toString().remove(QLatin1Char('&')) == text )
        {
          const QJsonArray rect = item.toObject()["rect"].toArray();
          return QRect(rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt());
        }
  return {};
}

// An hour of Arkive files as the user who saw akui crash on exit spent it: the quick filter typed and cleared, a
// file 30 folders deep found, its history shown, the tree refreshed after the server gained a folder listed before
// the ones open, one of them closed; then File > Exit ends with 0 and (in the sanitizers' build) no report.
TEST_F(ProgramOnDisplay, ArkiveFilesAfterFindHistoryAndRefreshesQuitsCleanly)
{
  if ( !program_has_probe_channel )
    GTEST_SKIP() << no_probe_channel_reason;
  std::string deep = "//depot";
  for ( int level = 1; level <= 30; ++level )
    deep += "/d" + std::to_string(level);
  deep += "/deep.txt";
  server.repository().commit_files("alice", "ws", "deep", {{deep, "deep"}});
  const fs::path probe = home / "probe.sock";
  std::map<std::string, std::string> env = environment(true);
  env["AKUI_PROBE"] = probe.string();
  // Qt's own code is not instrumented by the sanitizers: freed memory is filled at once, so that Qt reading a freed
  // model fails as it does once the memory is used again.
  const char *sanitizer_options = std::getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] = std::string(sanitizer_options != nullptr ? sanitizer_options : "") + ":max_free_fill_size=4096";
  child_program_t akui(program(), login_args(), env, home);
  const x_window_info_t window = wait_until_placed(akui, titled(main_window_title));
  ASSERT_NE(window.window, 0u) << akui.output();
  window_reader_t reader;
  ASSERT_TRUE(connect_once_logged_in(reader, probe, server)) << akui.output();
  const QString arkive = QStringLiteral("arkive_files_dirtree_widget_t");
  // Waits until the screen holds what the test looks for; what it shows when it never does.
  const auto wait_for = [&reader](const std::function<bool(const shown_screen_t &)> &wanted) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    shown_screen_t shown = reader.snapshot();
    while ( !wanted(shown) && std::chrono::steady_clock::now() < until )
    {
      std::this_thread::sleep_for(20ms);
      shown = reader.snapshot();
    }
    return wanted(shown) ? std::string() : shown.visible_texts();
  };
  const auto row_shown = [&](const QString &name) {
    return [&, name](const shown_screen_t &shown) { return !shown_row(shown, arkive, name).rect.isEmpty(); };
  };
  // A row the view lists, in sight or scrolled away.
  const auto row_listed = [&](const QString &name) {
    return [&, name](const shown_screen_t &shown) {
      const shown_widget_t *view = shown_widget(shown, arkive);
      return view != nullptr && std::any_of(view->rows.begin(), view->rows.end(), [&name](const shown_row_t &row) {
               return !row.texts.isEmpty() && row.texts[0].startsWith(name);
             });
    };
  };
  const auto click_row = [&](const QString &name) {
    ASSERT_EQ(wait_for(row_shown(name)), "");
    x.click_at(shown_row(reader.snapshot(), arkive, name).rect.center());
  };
  const auto choose = [&](const QString &entry) {
    ASSERT_EQ(wait_for([&](const shown_screen_t &shown) {
                return !shown_item(shown, QStringLiteral("QMenu"), entry).isEmpty();
              }),
              "");
    x.click_at(shown_item(reader.snapshot(), QStringLiteral("QMenu"), entry).center());
  };

  // The quick filter, typed and cleared three times.
  click_row(QStringLiteral("depot"));
  x.right_click_at(shown_row(reader.snapshot(), arkive, QStringLiteral("depot")).rect.center());
  choose(QStringLiteral("Quick filter"));
  ASSERT_EQ(wait_for([](const shown_screen_t &shown) { return shown.focus == QLatin1String("quick_filter_input_t"); }),
            "");
  for ( int round = 0; round < 3; ++round )
  {
    x.type("dep");
    std::this_thread::sleep_for(200ms);
    for ( int i = 0; i < 3; ++i )
      x.press({"BackSpace"});
    std::this_thread::sleep_for(200ms);
  }
  screenshot("arkive-files-filter-cleared");

  // Find in arkive of the file 30 folders deep: the tree opens every folder on its way.
  click_row(QStringLiteral("depot"));
  x.press({"Control_L", "Shift_L", "f"});
  ASSERT_EQ(wait_for([](const shown_screen_t &shown) {
              return std::any_of(shown.windows.begin(), shown.windows.end(),
                                 [](const shown_window_t &w) { return w.modal && w.active; });
            }),
            "");
  x.type("deep.txt");
  x.press({"Return"});
  ASSERT_EQ(wait_for(row_listed(QStringLiteral("deep.txt"))), "");
  screenshot("arkive-files-found-deep");

  // Its history, then back to Arkive files by its tab.
  x.press({"Control_L", "h"});
  const QString history = QString::fromStdString("History of " + deep);
  ASSERT_EQ(wait_for([&](const shown_screen_t &shown) {
              return !shown_item(shown, QStringLiteral("QTabBar"), history).isEmpty();
            }),
            "");
  const QRect arkive_tab = shown_item(reader.snapshot(), QStringLiteral("QTabBar"), QStringLiteral("Arkive files"));
  if ( !arkive_tab.isEmpty() )
    x.click_at(arkive_tab.center());

  // The server gains a folder listed before the open ones; the user refreshes with F5 and closes d30 (Left moves
  // from the file to its folder, Left again closes it).
  server.repository().commit_files("alice", "ws", "new", {{"//depot/aaa/n.txt", "n"}});
  ASSERT_EQ(wait_for([](const shown_screen_t &shown) {
              return shown.focus == QLatin1String("arkive_files_dirtree_widget_t");
            }),
            "");
  x.press({"F5"});
  ASSERT_EQ(wait_for(row_listed(QStringLiteral("aaa"))), "");
  ASSERT_EQ(wait_for(row_listed(QStringLiteral("deep.txt"))), "");
  x.press({"Left"});
  x.press({"Left"});
  ASSERT_EQ(wait_for([&](const shown_screen_t &shown) { return !row_listed(QStringLiteral("deep.txt"))(shown); }), "");
  screenshot("arkive-files-before-exit");

  quit_from_file_menu(window, akui);
  EXPECT_EQ(akui.wait_exit(program_exit_wait), 0) << akui.output();
  EXPECT_EQ(akui.output().find("Sanitizer"), std::string::npos) << akui.output();
  EXPECT_TRUE(crash_reports().empty());
}

} // namespace
