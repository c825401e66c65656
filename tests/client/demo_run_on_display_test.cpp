// The demo as a new user starts it: scripts/run itself (its programs taken from this build, its private folder the
// test's), twice. Each first window lists the seeded files in Local files, and the sites' work directories hold
// what the seed says each site holds, whatever the run before left there.
#include "tests/support/test_paths.h"

#include "core/directories.h"
#include "tests/client/child_program.h"
#include "tests/client/x_user.h"
#include "tests/e2e/window_reader.h"
#include "tests/server/seed_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/test_process.h"
#include "tests/ui/app/screenshots.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto show_wait = 60s; // the first start of a sanitized build is slow
constexpr auto exit_wait = 20s;
const QString local_files_class = QStringLiteral("local_files_dirtree_widget_t");

// The files under a folder by their path relative to it, with their contents; akui's checksum caches left out.
std::map<std::string, std::string> files_under(const fs::path &folder)
{
  std::map<std::string, std::string> files;
  for ( const fs::directory_entry &entry : fs::recursive_directory_iterator(folder) )
    if ( entry.is_regular_file() && entry.path().filename() != ".arkive_cache" )
      files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
  return files;
}

// The child processes of a process.
std::vector<pid_t> children_of(pid_t pid)
{
  std::vector<pid_t> children;
  std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  for ( pid_t child = 0; in >> child; )
    children.push_back(child);
  return children;
}

class DemoRunOnDisplay : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(x.ready()) << "no X display with the input extension";
    home = fs::temp_directory_path() / "akui-demo-run";
    fs::remove_all(home);
    fs::create_directories(home);
    demo = home / "demo";
  }

  void TearDown() override
  {
    // A failed step leaves the script's akui and server behind: they end with the test.
    if ( script != nullptr && script->running() )
      for ( pid_t child : children_of(script->pid()) )
        kill(child, SIGTERM);
    reader.disconnect();
    script.reset();
  }

  // The demo's start-up as a user runs it, with this build's programs and the test's private folder.
  void start_demo(const std::vector<std::string> &args = {})
  {
    const fs::path source = fs::path(test_demo_seed_path).parent_path().parent_path().parent_path();
    const fs::path probe = home / "probe.sock";
    std::error_code ignored;
    fs::remove(probe, ignored);
    const fs::path build = fs::path(install_directory(nullptr)).parent_path();
    std::map<std::string, std::string> env {{"HOME", home.string()},
                                            {"QT_QPA_PLATFORM", "xcb"},
                                            {"AKUI_RUN_BUILD_DIR", build.string()},
                                            {"AKUI_RUN_DEMO_DIR", demo.string()},
                                            {"AKUI_PROBE", probe.string()}};
    env["LSAN_OPTIONS"] = child_lsan_options(home);
    script = std::make_unique<child_program_t>(source / "scripts" / "run", args, env, home);
    const auto end = std::chrono::steady_clock::now() + show_wait;
    while ( !reader.connect_to(probe.string()) )
    {
      ASSERT_TRUE(std::chrono::steady_clock::now() < end && script->running())
        << "akui did not open its probe socket:\n"
        << script->output();
      std::this_thread::sleep_for(20ms);
    }
  }

  // The Local files view as the program shows it now, or null.
  const shown_widget_t *local_files(const shown_screen_t &shown) const
  {
    for ( const shown_window_t &window : shown.windows )
      for ( const shown_widget_t &widget : window.widgets )
        if ( widget.cls == local_files_class )
          return &widget;
    return nullptr;
  }

  // Waits until Local files shows a row in sight whose first column is `text`; that row, or one with no place.
  shown_row_t wait_row(const QString &text)
  {
    const auto end = std::chrono::steady_clock::now() + show_wait;
    shown_screen_t shown;
    while ( std::chrono::steady_clock::now() < end && script->running() )
    {
      shown = reader.snapshot();
      if ( const shown_widget_t *view = local_files(shown) )
        for ( const shown_row_t &row : view->rows )
          if ( !row.texts.isEmpty() && row.texts[0] == text && !row.rect.isEmpty() )
            return row;
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "Local files never showed the row " << text.toStdString() << "; the windows show:\n"
                  << shown.visible_texts();
    return {};
  }

  // Brings Local files forward as a user does (the first desktop shows Arkive files in front of it): a click on
  // the menu bar right of its menus makes the window active, then View > Local files by its keys. A busy program
  // may take the keys before the click made its window active: the user tries again.
  void show_local_files()
  {
    const auto end = std::chrono::steady_clock::now() + show_wait;
    QRect window;
    while ( window.isEmpty() && std::chrono::steady_clock::now() < end && script->running() )
    {
      const shown_screen_t shown = reader.snapshot();
      if ( const shown_window_t *main = shown.window_of_class(QStringLiteral("akui_main_window_t")) )
        window = main->rect;
      else
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(window.isEmpty()) << "the main window did not show:\n" << script->output();
    for ( int attempt = 0; attempt < 5 && local_files(reader.snapshot()) == nullptr; ++attempt )
    {
      x.click_at(QPoint(window.right() - 30, window.top() + 10));
      std::this_thread::sleep_for(100ms);
      x.press({"Alt_L", "v"});
      std::this_thread::sleep_for(100ms);
      x.press({"l"});
      const auto shown_by = std::chrono::steady_clock::now() + 3s;
      while ( std::chrono::steady_clock::now() < shown_by && local_files(reader.snapshot()) == nullptr )
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(local_files(reader.snapshot()), nullptr) << "Local files never came forward";
  }

  // Opens a folder of Local files as a user does: a click on its row until the view holds the focus with the row
  // selected (a window that was just shown may still move), then the Right key.
  void open_folder(const QString &name)
  {
    const auto selected = [&](const shown_screen_t &shown) {
      const shown_widget_t *view = local_files(shown);
      if ( view != nullptr && view->focus )
        for ( const shown_row_t &row : view->rows )
          if ( !row.texts.isEmpty() && row.texts[0] == name && row.selected )
            return true;
      return false;
    };
    for ( int attempt = 0; attempt < 5 && !selected(reader.snapshot()); ++attempt )
    {
      const shown_row_t row = wait_row(name);
      ASSERT_FALSE(row.rect.isEmpty());
      x.click_at(row.rect.center());
      const auto end = std::chrono::steady_clock::now() + 2s;
      while ( std::chrono::steady_clock::now() < end && !selected(reader.snapshot()) )
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(selected(reader.snapshot())) << "the folder " << name.toStdString() << " never showed selected";
    x.press({"Right"});
  }

  // Lets this process paint nothing and the screen settle, then grabs it.
  static void screenshot(const std::string &step)
  {
    QTest::qWait(150);
    EXPECT_FALSE(save_screen_screenshot(QString::fromStdString(step)).isEmpty());
  }

  x_user_t x;
  window_reader_t reader;
  std::unique_ptr<child_program_t> script;
  fs::path home;
  fs::path demo;
};

TEST_F(DemoRunOnDisplay, EveryStartShowsTheSeedAndTheWorkDirectoriesAgreeWithIt)
{
  if ( !program_has_probe_channel )
    GTEST_SKIP() << no_probe_channel_reason;
  // What the sites hold by the seed, written where the test can compare.
  server_repository_t seeded;
  std::string error;
  ASSERT_TRUE(load_seed_file(seeded, test_demo_seed_path, &error, (home / "seeded").string())) << error;
  ASSERT_TRUE(seeded.write_held_files(&error)) << error;
  const std::map<std::string, std::string> expected = files_under(home / "seeded");
  ASSERT_TRUE(expected.contains("alice-ws/depot/src/main.c"));

  for ( int run = 1; run <= 2; ++run )
  {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_NO_FATAL_FAILURE(start_demo());
    ASSERT_NO_FATAL_FAILURE(show_local_files());
    // The first window lists alice's files with their revisions: main.c is one behind.
    ASSERT_NO_FATAL_FAILURE(open_folder("depot"));
    EXPECT_FALSE(wait_row("readme.txt#2").rect.isEmpty());
    ASSERT_NO_FATAL_FAILURE(open_folder("src"));
    EXPECT_FALSE(wait_row("main.c#2/3").rect.isEmpty());
    EXPECT_FALSE(wait_row("greet.c#1").rect.isEmpty());
    screenshot("first-window-run-" + std::to_string(run));
    EXPECT_EQ(files_under(demo / "sites"), expected);

    if ( run == 1 )
    {
      // What a user leaves behind: a changed file and one the server never heard of.
      write_file(demo / "sites" / "alice-ws" / "depot" / "readme.txt", "changed in the first run");
      write_file(demo / "sites" / "alice-ws" / "depot" / "notes.txt", "unknown to the server");
    }
    x.press({"Control_L", "q"});
    EXPECT_EQ(script->wait_exit(exit_wait), 0) << script->output();
    reader.disconnect();
  }
}

} // namespace
