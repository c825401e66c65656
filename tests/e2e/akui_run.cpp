// The end-to-end fixture's body: the seeded server, the program's start and end, waits on what it shows.
#include "tests/e2e/akui_run.h"

#include "tests/support/test_paths.h"

#include "client/app/login.h"
#include "core/directories.h"
#include "core/environment.h"
#include "repo/rpc_packet.h"
#include "tests/server/seed_file.h"
#include "tests/support/test_process.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The limit that wait_akui_exit hands to the child's wait before it gives up on the program ending
// by itself.
constexpr auto exit_wait = 20s;

// Where the program's keys land once its window shows: a new window takes focus a moment after it maps.
constexpr auto settle = 150ms;

} // namespace

void akui_run_t::SetUp()
{
  // An ASSERT in SetUp returns from SetUp at once, so without a usable X display no folder is made
  // and no server is started.
  ASSERT_TRUE(x.ready()) << "no X display with the input extension";
  // A fixed folder under the temporary directory, wiped first, so each test starts from an empty
  // home, settings folder and work directory and nothing from an earlier run remains.
  home = fs::temp_directory_path() / "akui-e2e";
  fs::remove_all(home);
  work = home / "work";
  fs::create_directories(home / "config");
  fs::create_directories(work);
  // The probe socket lives in the private home; start_akui removes any old one before each start.
  socket_path_ = home / "probe.sock";
  qstring computer;
  qstring proposal;
  // The seeded site takes the name proposed for alice on this computer, so the site found at login
  // matches the one in the seed.
  ASSERT_TRUE(local_computer_name(&computer));
  ASSERT_TRUE(propose_site_name(&proposal, "alice", computer.c_str())) << computer.c_str();
  site_name = proposal.c_str();
  std::string error;
  // One seed record per line: two users, a site for each (alice's rooted at `work` on this
  // computer), one import commit of three files by alice on her site, and a permission line for
  // everything under //depot.
  ASSERT_TRUE(load_seed_text(server.repository(),
                             "user alice secret admin name=Alice email=alice@example.org\n"
                             "user bob builder name=Bob\n"
                             "site "
                               + site_name + " alice " + work.string() + " " + computer.c_str()
                               + "\n"
                                 "site bob-ws bob "
                               + (home / "bob-ws").string()
                               + " bob-pc\n"
                                 "commit alice "
                               + site_name
                               + " import //depot/readme.txt=\"Hello\" "
                                 "//depot/src/main.c=\"int main(void) { return 0; }\" "
                                 "//depot/db/model.zdb=\"ZDB1 model\"\n"
                                 "permission * //depot/... 3\n",
                             &error))
    << error;
  // The site holds revision 1 of every file: the work directory holds what a sync brought.
  for ( const auto &[path, content] : {std::pair<const char *, const char *> {"depot/readme.txt", "Hello"},
                                       {"depot/src/main.c", "int main(void) { return 0; }"},
                                       {"depot/db/model.zdb", "ZDB1 model"}} )
  {
    // Each file needs its folders first: "depot/src/main.c" makes work/depot/src before the file
    // is written.
    fs::create_directories((work / path).parent_path());
    FILE *file = std::fopen((work / path).c_str(), "w");
    // A file that cannot be opened ends SetUp here with a failure, before the server starts.
    ASSERT_NE(file, nullptr);
    std::fputs(content, file);
    std::fclose(file);
  }
  // The server starts only after the repository is seeded, so the program's first connection
  // already sees the users, sites and commit.
  ASSERT_TRUE(server.start(&error)) << error;
  // Port 0 means no TLS listener; server_endpoint, and so start_logged_in, need a real port.
  ASSERT_NE(server.tls_port(), 0) << "the build's root CA key is needed for the TLS port";
}

void akui_run_t::TearDown()
{
  // The dump runs only for a failed test, and before the reader disconnects, because screen()
  // reads the windows through that connection.
  if ( HasFailure() )
  {
    std::printf("--- what the windows show\n%s", screen().visible_texts().c_str());
    std::printf("--- what the server received\n");
    for ( const recorded_frame_t &frame : server.received() )
      std::printf("connection %d: request %d, %zu bytes\n", frame.connection, int(frame.type), frame.body.size());
    // The test may have failed before any program was started, leaving akui null.
    if ( akui != nullptr )
      std::printf("--- what akui wrote\n%s", akui->output().c_str());
    step("failed");
  }
  // Disconnecting before releasing the child keeps the reader from using a socket whose program is
  // gone.
  reader.disconnect();
  akui.reset();
}

void akui_run_t::start_akui(const std::vector<std::string> &args, const std::string &password)
{
  // Drops the connection to an earlier program's probe, so the wait below cannot succeed on the
  // old socket.
  reader.disconnect();
  std::error_code ignored;
  // A stale socket file would make connect_to find a path the new program has not opened yet; the
  // error is ignored when there is no file.
  fs::remove(socket_path_, ignored);
  const fs::path program = fs::path(install_directory(nullptr)) / "akui";
  // HOME and XDG_CONFIG_HOME point the program's settings into the private home; AKUI_PROBE names
  // the socket the program opens for the reader.
  std::map<std::string, std::string> env {{"HOME", home.string()},
                                          {"XDG_CONFIG_HOME", (home / "config").string()},
                                          {"QT_QPA_PLATFORM", "xcb"},
                                          {"AKUI_PROBE", socket_path_.string()}};
  env["LSAN_OPTIONS"] = child_lsan_options(home);
  // With an empty password ARKIVE_PASS stays unset, so the program gets no password from the
  // environment.
  if ( !password.empty() )
    env["ARKIVE_PASS"] = password;
  // Replacing the pointer releases any earlier child object.
  akui = std::make_unique<child_program_t>(program, args, env, home);
  const auto end = std::chrono::steady_clock::now() + 20s;
  while ( !reader.connect_to(socket_path_.string()) )
  {
    // Stops waiting early when the program has already ended, and shows what it wrote.
    if ( std::chrono::steady_clock::now() >= end || !akui->running() )
    {
      ADD_FAILURE() << "akui did not open its probe socket:\n" << akui->output();
      // Only a failure is added: the caller goes on with the reader unconnected, and later waits
      // fail with their own messages.
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
}

void akui_run_t::start_logged_in()
{
  start_akui({"-h" + server_endpoint(), "-ualice", "-s" + site_name}, "secret");
  // The site's actions come with the status line that names the site.
  (void)status_shows("Local site: " + site_name);
}

int akui_run_t::wait_akui_exit()
{
  // -1 also when no program was ever started.
  const int code = akui != nullptr ? akui->wait_exit(exit_wait) : -1;
  reader.disconnect();
  return code;
}

shown_screen_t akui_run_t::screen()
{
  return reader.snapshot();
}

bool akui_run_t::wait_for(const std::string &what, const std::function<bool(const shown_screen_t &)> &holds,
                          std::chrono::milliseconds limit)
{
  // Polls every 20 ms and checks the condition before the deadline, so a condition that already
  // holds returns true even with a zero limit.
  const auto end = std::chrono::steady_clock::now() + limit;
  for ( ;; )
  {
    const shown_screen_t shown = screen();
    if ( holds(shown) )
      return true;
    // Also gives up when the program has ended or was never started, rather than waiting out the
    // full limit for a dead program.
    if ( std::chrono::steady_clock::now() >= end || akui == nullptr || !akui->running() )
    {
      ADD_FAILURE() << "waited in vain for " << what << "; the windows show:\n" << shown.visible_texts();
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
}

std::unique_ptr<shown_window_t> akui_run_t::wait_window(const QString &title)
{
  // A window that was just shown may still be placed and laid out: it counts once it stayed where it is.
  std::unique_ptr<shown_window_t> found;
  // The time the copy in `found` was last taken; the window counts once it stays unchanged for
  // `settle` after that.
  auto still_since = std::chrono::steady_clock::now();
  (void)wait_for("the window \"" + title.toStdString() + "\"", [&](const shown_screen_t &shown) {
    const shown_window_t *window = shown.window(title);
    // A missing or inactive window drops the copy, so settling starts over once the window comes
    // back.
    if ( window == nullptr || !window->active )
    {
      found.reset();
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    // A change is any difference in the window's rectangle, its widget count or the last widget's
    // rectangle; the first sighting always counts as a change.
    const bool moved = found == nullptr || found->rect != window->rect
                       || found->widgets.size() != window->widgets.size()
                       || (!window->widgets.empty() && found->widgets.back().rect != window->widgets.back().rect);
    if ( moved )
    {
      found = std::make_unique<shown_window_t>(*window);
      still_since = now;
      return false;
    }
    // With 20 ms polls and a 150 ms settle, about eight unchanged polls in a row are needed.
    return now - still_since >= settle;
  });
  // The copy taken when the window last changed.
  return found;
}

void akui_run_t::click(const shown_widget_t &widget)
{
  x.click_at(widget.rect.center());
}

void akui_run_t::click_row(const shown_row_t &row)
{
  x.click_at(row.rect.center());
}

void akui_run_t::type_into(const shown_widget_t &field, const std::string &text)
{
  // The widget inside the field's rectangle that shows the text (a combo box's line edit, or the field itself).
  const auto editor = [&field](const shown_screen_t &shown) -> const shown_widget_t * {
    // Takes the first QLineEdit inside the field's rectangle in window order; a plain line edit
    // lies inside its own rectangle.
    for ( const shown_window_t &window : shown.windows )
      for ( const shown_widget_t &widget : window.widgets )
        if ( widget.kind == "QLineEdit" && field.rect.contains(widget.rect) )
          return &widget;
    return nullptr;
  };
  const auto popup_open = [](const shown_screen_t &shown) {
    // An open history list shows as its own top-level window of one of these classes.
    for ( const shown_window_t &window : shown.windows )
      if ( window.cls == "QListView" || window.cls == "QComboBoxPrivateContainer" )
        return true;
    return false;
  };
  // A click near the field's left edge: inside a combo box's text, not on its arrow.
  x.click_at(QPoint(field.rect.left() + 8, field.rect.center().y()));
  // Without the focus nothing is typed; wait_for has already recorded the failure.
  if ( !wait_for("the keyboard focus in the field", [&](const shown_screen_t &shown) {
         const shown_widget_t *edit = editor(shown);
         return edit != nullptr && edit->focus;
       }) )
    return;
  // Control+A selects the old text, so the typed text replaces it.
  x.press({"Control_L", "a"});
  x.type(text);
  (void)wait_for("the typed text \"" + text + "\"", [&](const shown_screen_t &shown) {
    const shown_widget_t *edit = editor(shown);
    return edit != nullptr && edit->text.toStdString() == text;
  });
  // A field with a history pops up its earlier entries under it a moment later; the user closes the list with
  // Escape.
  std::this_thread::sleep_for(settle);
  if ( popup_open(screen()) )
  {
    x.press({"Escape"});
    (void)wait_for("the list of earlier entries to close",
                   [&](const shown_screen_t &shown) { return !popup_open(shown); });
  }
}

void akui_run_t::press(const std::vector<std::string> &keys)
{
  x.press(keys);
}

void akui_run_t::choose_menu(const QString &menu, const QString &entry)
{
  // When open_menu fails its assertion, no entry is clicked.
  ASSERT_NO_FATAL_FAILURE(open_menu(menu));
  click_menu_entry(menu.toStdString(), entry);
}

void akui_run_t::open_menu(const QString &menu)
{
  // An item's "rect" is [x, y, width, height].
  const auto rect_of = [](const QJsonObject &item) {
    const QJsonArray r = item["rect"].toArray();
    return QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
  };
  QRect menu_rect;
  // Scans the menu bar items of the main window for one whose text equals `menu`; a null rectangle
  // means none was found yet.
  ASSERT_TRUE(wait_for("the menu bar", [&](const shown_screen_t &shown) {
    const shown_window_t *main = shown.window_of_class(main_window_class);
    if ( main != nullptr )
      for ( const shown_widget_t *bar : main->all("QMenuBar") )
        for ( const QJsonValue &item : bar->raw["items"].toArray() )
          if ( item.toObject()["text"].toString() == menu )
            menu_rect = rect_of(item.toObject());
    return !menu_rect.isNull();
  }));
  x.click_at(menu_rect.center());
}

std::vector<std::pair<QString, bool>> akui_run_t::menu_entries(const QString &menu)
{
  std::vector<std::pair<QString, bool>> entries;
  // A failure in open_menu only returns from open_menu; the wait below then fails on its own.
  open_menu(menu);
  (void)wait_for("the " + menu.toStdString() + " menu open", [&](const shown_screen_t &shown) {
    for ( const shown_window_t &window : shown.windows )
      for ( const shown_widget_t *popup : window.all("QMenu") )
        for ( const QJsonValue &value : popup->raw["items"].toArray() )
          if ( const QJsonObject item = value.toObject(); !item["separator"].toBool() )
            entries.emplace_back(item["text"].toString(), item["enabled"].toBool());
    return !entries.empty();
  });
  // The screenshot shows the menu still open.
  step("menu-" + menu.toStdString());
  x.press({"Escape"});
  // A click that comes while the menu is still open only closes it.
  (void)wait_for("the " + menu.toStdString() + " menu to close", [](const shown_screen_t &shown) {
    return std::none_of(shown.windows.begin(), shown.windows.end(),
                        [](const shown_window_t &window) { return !window.all("QMenu").empty(); });
  });
  return entries;
}

bool akui_run_t::status_shows(const std::string &text)
{
  // A substring match on any label of the main window, not only the status bar's.
  return wait_for("the status \"" + text + "\"", [&](const shown_screen_t &shown) {
    if ( const shown_window_t *main = shown.window_of_class(main_window_class) )
      for ( const shown_widget_t *label : main->all("QLabel") )
        if ( label->text.toStdString().find(text) != std::string::npos )
          return true;
    return false;
  });
}

const shown_widget_t *akui_run_t::view_of_class(const shown_screen_t &shown, const QString &cls)
{
  // The first widget of the class in window order.
  for ( const shown_window_t &window : shown.windows )
    for ( const shown_widget_t &widget : window.widgets )
      if ( widget.cls == cls )
        return &widget;
  return nullptr;
}

shown_row_t akui_run_t::wait_row(const QString &view_class, const QString &text)
{
  // The class name is what a failure message shows.
  return wait_row(view_class.toStdString(), class_finder(view_class), text);
}

shown_row_t akui_run_t::wait_row(const std::string &view_name, const view_finder_t &view_of, const QString &text)
{
  shown_row_t found;
  // A row counts only with `text` as its exact first column and a non-empty rectangle, meaning it
  // is in sight.
  const auto in_sight = [&](const shown_screen_t &shown) {
    if ( const shown_widget_t *view = view_of(shown) )
      for ( const shown_row_t &row : view->rows )
        if ( !row.texts.isEmpty() && row.texts[0] == text && !row.rect.isEmpty() )
        {
          found = row;
          return true;
        }
    return false;
  };
  (void)wait_for("the row \"" + text.toStdString() + "\" in sight in " + view_name, in_sight);
  // After a timeout this is a default row with an empty rectangle, which select_row checks.
  return found;
}

bool akui_run_t::select_row(const QString &view_class, const QString &text)
{
  return select_row(view_class.toStdString(), class_finder(view_class), text);
}

bool akui_run_t::select_row(const std::string &view_name, const view_finder_t &view_of, const QString &text)
{
  // Keys go to the view only once its window is active and the view holds the focus: a click into a window that
  // a closed dialog left inactive asks for the focus, and the program gets it a moment later. A key pressed before
  // goes to no view.
  const auto ready = [&](const shown_screen_t &shown) {
    const shown_widget_t *view = view_of(shown);
    if ( view == nullptr || !view->focus )
      return false;
    for ( const shown_row_t &row : view->rows )
      if ( !row.texts.isEmpty() && row.texts[0] == text && row.selected )
        return true;
    return false;
  };
  // A row that is already selected in a focused view needs no click.
  if ( ready(screen()) )
    return true;
  // Up to five clicks, each followed by up to 2 s of polling for selection and focus.
  for ( int attempt = 0; attempt < 5; ++attempt )
  {
    const shown_row_t row = wait_row(view_name, view_of, text);
    // The row never came into sight; wait_row has already recorded the failure.
    if ( row.rect.isEmpty() )
      return false;
    click_row(row);
    const auto end = std::chrono::steady_clock::now() + 2s;
    while ( std::chrono::steady_clock::now() < end )
    {
      if ( ready(screen()) )
        return true;
      std::this_thread::sleep_for(20ms);
    }
  }
  ADD_FAILURE() << "the row \"" << text.toStdString() << "\" of " << view_name
                << " never showed selected in the focused view; the windows show:\n"
                << screen().visible_texts();
  return false;
}

akui_run_t::view_finder_t akui_run_t::class_finder(const QString &view_class)
{
  // Captures the class by value, so the finder outlives its argument.
  return [view_class](const shown_screen_t &shown) { return view_of_class(shown, view_class); };
}

void akui_run_t::step(const std::string &name)
{
  // Lets the screen settle after the last input, so the screenshot shows its effect.
  std::this_thread::sleep_for(settle);
  const auto *info = testing::UnitTest::GetInstance()->current_test_info();
  char number[16];
  // Two digits per fixture instance: the third step is "03".
  std::snprintf(number, sizeof(number), "%02d", ++steps_);
  const fs::path dir = fs::path(test_screenshot_dir) / "e2e";
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  // For example "<test>-03-failed.png"; "run" when no test is running.
  const std::string file = std::string(info != nullptr ? info->name() : "run") + "-" + number + "-" + name + ".png";
  QScreen *screen = QGuiApplication::primaryScreen();
  // Window id 0 grabs the whole screen.
  const QPixmap shot = screen != nullptr ? screen->grabWindow(0) : QPixmap();
  // EXPECT, not ASSERT, so a failed screenshot does not end the caller.
  EXPECT_TRUE(!shot.isNull() && shot.save(QString::fromStdString((dir / file).string()), "PNG")) << file;
}

bool akui_run_t::received(uint8_t type) const
{
  // Scans every frame the server has recorded, from any connection.
  for ( const recorded_frame_t &frame : server.received() )
    if ( frame.type == type )
      return true;
  return false;
}

bool akui_run_t::wait_received(uint8_t type, const std::string &what)
{
  // A fixed 20 s with 10 ms polls; unlike wait_for, it goes on waiting after the program has
  // ended.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while ( !received(type) )
  {
    if ( std::chrono::steady_clock::now() >= end )
    {
      ADD_FAILURE() << "the server never received " << what;
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::string akui_run_t::server_endpoint() const
{
  return "127.0.0.1:" + std::to_string(server.tls_port());
}

void akui_run_t::choose_context_entry(const QString &entry)
{
  // The keyboard's menu key opens the context menu of the focused view at its current row. A view that is
  // reloading may let the key pass: the user presses it again.
  const auto menu_open = [this] {
    for ( const shown_window_t &window : screen().windows )
      if ( !window.all("QMenu").empty() && window.cls != main_window_class )
        return true;
    return false;
  };
  // Up to three presses of the menu key, each followed by up to 2 s of waiting; a menu that is
  // already open takes no press.
  for ( int attempt = 0; attempt < 3 && !menu_open(); ++attempt )
  {
    x.press({"Menu"});
    const auto end = std::chrono::steady_clock::now() + 2s;
    while ( !menu_open() && std::chrono::steady_clock::now() < end )
      std::this_thread::sleep_for(20ms);
  }
  // "Version/Revert" first clicks "Version" in the context menu to open its submenu, then "Revert"
  // there, naming that menu "Version"; with no slash, `slash` is -1 and mid(0) is the whole entry.
  const qsizetype slash = entry.indexOf('/');
  if ( slash >= 0 )
  {
    // Stops when the submenu entry could not be clicked.
    ASSERT_NO_FATAL_FAILURE(click_menu_entry("context", entry.left(slash)));
  }
  click_menu_entry(slash >= 0 ? entry.left(slash).toStdString() : "context", entry.mid(slash + 1));
}

void akui_run_t::click_menu_entry(const std::string &menu, const QString &entry)
{
  // The user clicks the entry once the menu stands still: arrow keys would race with the highlight that an entry
  // under the pointer takes a moment after the menu opens.
  const auto rect_of = [](const QJsonObject &item) {
    const QJsonArray r = item["rect"].toArray();
    return QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
  };
  QRect place;
  bool enabled = false;
  // Compares the item's text with the entry stripped of '&' and stops at the first match in any
  // open menu; a match with an empty rectangle counts as not found.
  const auto place_of_entry = [&](const shown_screen_t &shown) {
    for ( const shown_window_t &window : shown.windows )
      for ( const shown_widget_t *popup : window.all("QMenu") )
        for ( const QJsonValue &value : popup->raw["items"].toArray() )
        {
          const QJsonObject item = value.toObject();
          if ( item["text"].toString() == QString(entry).remove('&') )
          {
            place = rect_of(item);
            enabled = item["enabled"].toBool();
            return !place.isEmpty();
          }
        }
    return false;
  };
  const std::string what = "the entry " + entry.toStdString() + " of the " + menu + " menu";
  QRect before;
  // `before` holds the place from the previous poll, so it holds only when two polls in a row find
  // the same rectangle; the first poll compares against a null one and fails.
  ASSERT_TRUE(wait_for(what + " standing still", [&](const shown_screen_t &shown) {
    before = place;
    return place_of_entry(shown) && place == before;
  }));
  // The screenshot shows the menu before the click.
  step("menu-" + menu);
  // A disabled entry fails here and is not clicked.
  ASSERT_TRUE(enabled) << entry.toStdString() << " is disabled";
  x.click_at(place.center());
}
