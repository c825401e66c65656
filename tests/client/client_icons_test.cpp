// The client's icons: every icon the action table and the views name loads and draws at 16 and 24 pixels, the
// framework's numbered icons keep their numbers, and what a user sees of them in the menus, the toolbars and the
// column filters dialog.
#include "client/app/akui_app.h"
#include "client/app/akui_main_window.h"
#include "client/app/client_actions.h"
#include "tests/client/admin_views_fixture.h"
#include "tests/client/client_session.h"
#include "tests/client/file_history_fixture.h"
#include "tests/ui/app/event_pump.h"
#include "tests/ui/app/screenshots.h"
#include "ui/icon_registry.h"
#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"
#include "views/filter/column_filters_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// The rows of the client's own commands (connection, window, file and view commands).
constexpr size_t first_client_row = 19;
constexpr size_t last_client_row = 68;

// The rows that name their own icon, or none (nullptr); every other client row shows "icons/actions/<name>.svg"
// and the framework's rows show none.
const std::map<std::string, const char *> own_icons = {
  {"about", "/medium.png"},
  {"open_manual", "icons/actions/help.svg"},
  {"commit", "icons/actions/scan_and_commit.svg"},
  {"diff_any", "icons/actions/diff.svg"},
  {"get_revision_with_options", "icons/actions/sync_to_commit.svg"},
  {"options", nullptr},
  {"map_to_other_filesystem", nullptr},
  {"ChooserQuickFilter", "180.svg"},
  {"DirTreeQuickFilter", "180.svg"},
  {"ChooserModifyFilters", "181.svg"},
  {"DirTreeModifyFilters", "181.svg"},
};

std::string expected_icon(size_t row, const char *name)
{
  if ( const auto own = own_icons.find(name); own != own_icons.end() )
    return own->second != nullptr ? own->second : "";
  return row >= first_client_row && row <= last_client_row ? std::string("icons/actions/") + name + ".svg" : "";
}

// Whether the icon draws something at that size: a pixmap of the size with at least one visible pixel.
bool draws(const QIcon &icon, int size)
{
  const QImage image = icon.pixmap(size, size).toImage();
  if ( image.size() != QSize(size, size) )
    return false;
  for ( int y = 0; y < size; ++y )
    for ( int x = 0; x < size; ++x )
      if ( qAlpha(image.pixel(x, y)) != 0 )
        return true;
  return false;
}

void expect_draws(const QIcon &icon, const std::string &what)
{
  EXPECT_FALSE(icon.isNull()) << what << " is not registered";
  for ( const int size : {16, 24} )
    EXPECT_TRUE(draws(icon, size)) << what << " draws nothing at " << size << " pixels";
}

// The views' own icons: their lists' and trees' standard actions and their windows.
const char *const view_action_icons[] = {"add_site",  "delete_site",  "edit_site",       "add_user",   "delete_user",
                                         "edit_user", "add_worklist", "delete_worklist", "delete_file"};
const char *const view_window_icons[] = {"arkive_files_widget", "local_files_widget", "worklists_widget",
                                         "commits_widget",      "sites_widget",       "users_widget",
                                         "file_history_widget", "log_widget"};

TEST(ClientIcons, EveryIconTheActionsAndViewsNameLoads)
{
  akui_app_t &app = *client_session().app;
  const std::span<const action_desc_t> table = client_action_table();
  for ( size_t row = 0; row < table.size(); ++row )
  {
    const action_desc_t &desc = table[row];
    SCOPED_TRACE(desc.name);
    const std::string wanted = expected_icon(row, desc.name);
    EXPECT_EQ(desc.icon != nullptr ? std::string(desc.icon) : std::string(), wanted);
    if ( wanted.empty() )
      continue;
    const QIcon icon = app.icon_by_name(wanted.c_str());
    expect_draws(icon, wanted);
    const ui_action_t *action = find_ui_action(desc.name);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->qaction()->icon().cacheKey(), icon.cacheKey()) << "the menu entry shows another icon";
  }
  for ( const char *name : view_action_icons )
    expect_draws(app.icon_by_id(icon_id_of_file(name, "icons/actions")), name);
  for ( const char *name : view_window_icons )
    expect_draws(app.icon_by_id(icon_id_of_file(name, "icons/widgets")), name);
}

TEST(ClientIcons, TheFrameworksNumberedIconsAnswerToTheirNumbers)
{
  akui_app_t &app = *client_session().app;
  for ( const int32_t id : numbered_icon_ids )
    expect_draws(app.icon_by_id(id), "icon " + std::to_string(id));
  EXPECT_EQ(icon_id_of_file("180.svg", nullptr), 180);
  EXPECT_EQ(icon_id_of_file("181.svg", nullptr), 181);
  EXPECT_EQ(icon_id_of_file("203.svg", nullptr), 203);
}

// A sheet of icons with their names, for a person to judge them side by side: at 16 and 24 pixels, and the 16
// pixels magnified three times to show each pixel.
std::unique_ptr<QWidget> icon_sheet(const std::vector<std::pair<QString, QIcon>> &icons)
{
  auto sheet = std::make_unique<QWidget>();
  auto *grid = new QGridLayout(sheet.get());
  constexpr int per_column = 16;
  for ( size_t i = 0; i < icons.size(); ++i )
  {
    const int row = int(i % per_column);
    const int column = int(i / per_column) * 4;
    const QPixmap small = icons[i].second.pixmap(16, 16);
    const QPixmap pixmaps[] = {small, icons[i].second.pixmap(24, 24),
                               small.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::FastTransformation)};
    for ( int k = 0; k < 3; ++k )
    {
      auto *label = new QLabel;
      label->setPixmap(pixmaps[k]);
      grid->addWidget(label, row, column + k);
    }
    grid->addWidget(new QLabel(icons[i].first), row, column + 3);
  }
  return sheet;
}

TEST(ClientIcons, SheetAtSixteenAndTwentyFourPixels)
{
  akui_app_t &app = *client_session().app;
  std::vector<std::pair<QString, QIcon>> icons;
  for ( const action_desc_t &desc : client_action_table() )
    if ( desc.icon != nullptr )
      icons.emplace_back(QString::fromLatin1(desc.name), app.icon_by_name(desc.icon));
  for ( const char *name : view_action_icons )
    icons.emplace_back(QString::fromLatin1(name), app.icon_by_id(icon_id_of_file(name, "icons/actions")));
  for ( const char *name : view_window_icons )
    icons.emplace_back(QString::fromLatin1(name), app.icon_by_id(icon_id_of_file(name, "icons/widgets")));
  for ( const int32_t id : numbered_icon_ids )
    icons.emplace_back(QString::number(id), app.icon_by_id(id));
  std::unique_ptr<QWidget> sheet = icon_sheet(icons);
  sheet->show();
  EXPECT_FALSE(save_screenshot(*sheet, QStringLiteral("icons")).isEmpty());
}

// Opens a menu of the menu bar with a click on its title, takes its picture and closes it with Escape.
void shoot_menubar_menu(QMenuBar *bar, QMenu *menu)
{
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  ASSERT_TRUE(pump_until([&] { return menu->isVisible(); }, std::chrono::seconds(5)))
    << menu->objectName().toStdString();
  // A file name without the ':' of the chooser's menus.
  const QString step = QStringLiteral("menu-") + menu->objectName().replace(QLatin1Char(':'), QLatin1Char('-'));
  EXPECT_FALSE(save_screenshot(*menu, step).isEmpty());
  QTest::keyClick(menu, Qt::Key_Escape);
  ASSERT_TRUE(pump_until([&] { return !menu->isVisible(); }, std::chrono::seconds(5)));
  if ( QApplication::activePopupWidget() == nullptr && bar->activeAction() != nullptr )
    QTest::keyClick(bar, Qt::Key_Escape);
}

// Pictures of every menu of the layout, each opened with a click on its title, and of the toolbars.
void shoot_menus_and_toolbars(akui_main_window_t &window)
{
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QMenuBar *bar = window.menuBar();
  // The menus of the layout, the ones shown only in some places (Resolve, the chooser's) put on the menu bar for
  // their pictures.
  QStringList names;
  for ( QWidget *widget : QApplication::allWidgets() )
  {
    auto *menu = qobject_cast<QMenu *>(widget);
    if ( menu != nullptr && window.find_named_menu(menu->objectName()) == menu )
      names.append(menu->objectName());
  }
  ASSERT_FALSE(names.isEmpty());
  QStringList shown;
  for ( QAction *action : bar->actions() )
    if ( action->menu() != nullptr )
      shown.append(action->menu()->objectName());
  names.sort();
  window.set_menubar_menus(names);
  for ( const QString &name : names )
  {
    SCOPED_TRACE(name.toStdString());
    QMenu *menu = window.find_named_menu(name);
    if ( menu->menuAction()->isVisible() && !menu->actions().isEmpty() )
      shoot_menubar_menu(bar, menu);
  }
  window.set_menubar_menus(shown);
  for ( QToolBar *toolbar : window.findChildren<QToolBar *>() )
    if ( !toolbar->actions().isEmpty() )
    {
      toolbar->show();
      EXPECT_FALSE(save_screenshot(*toolbar, QStringLiteral("toolbar-") + toolbar->objectName()).isEmpty());
    }
  EXPECT_FALSE(save_screenshot(window, QStringLiteral("window")).isEmpty());
}

// Plays the user in the column filters dialog once it is the modal window: one filter of each action, a picture,
// then Cancel.
class filters_dialog_player_t
{
public:
  filters_dialog_player_t()
  {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }
  [[nodiscard]] bool done() const { return done_; }

private:
  void tick()
  {
    auto *dialog = qobject_cast<edit_filters_dialog_t *>(QApplication::activeModalWidget());
    if ( done_ || dialog == nullptr || !dialog->isVisible() )
      return;
    done_ = true;
    timer_.stop();
    // Driven from a call of its own: the dialog's loop must not run inside this timer's call.
    QPointer<edit_filters_dialog_t> target = dialog;
    QTimer::singleShot(0, dialog, [target] {
      if ( target == nullptr )
        return;
      auto *action = target->findChild<QComboBox *>(QStringLiteral("comboAction"));
      QLineEdit *value = target->findChild<QComboBox *>(QStringLiteral("comboText"))->lineEdit();
      auto *add = target->findChild<QPushButton *>(QStringLiteral("btnAdd"));
      const char *values[] = {"alice", "bob", "example"};
      for ( int index = 0; index < 3; ++index )
      {
        action->setFocus();
        QTest::keyClick(action, Qt::Key_Home);
        for ( int i = 0; i < index; ++i )
          QTest::keyClick(action, Qt::Key_Down);
        value->selectAll();
        QTest::keyClicks(value, QString::fromLatin1(values[index]));
        QTest::mouseClick(add, Qt::LeftButton);
      }
      EXPECT_FALSE(save_screenshot(*target, QStringLiteral("column-filters")).isEmpty());
      // The list of actions, opened as the user opens it.
      QWidget *list = action->view()->window();
      QTest::mouseClick(action, Qt::LeftButton);
      EXPECT_TRUE(pump_until([list] { return list->isVisible(); }, std::chrono::seconds(5)));
      EXPECT_FALSE(save_screenshot(*list, QStringLiteral("column-filters-actions")).isEmpty());
      QTest::keyClick(action->view(), Qt::Key_Escape);
      EXPECT_TRUE(pump_until([list] { return !list->isVisible(); }, std::chrono::seconds(5)));
      QTest::mouseClick(target->findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
  }

  QTimer timer_;
  bool done_ = false;
};

// What a user sees connected, as alice: the actions that need a connection are enabled.
class ClientIconsSeen : public admin_views_fixture_t
{
};

TEST_F(ClientIconsSeen, InTheMenusAndToolbars)
{
  shoot_menus_and_toolbars(*client_session().window);
}

TEST_F(ClientIconsSeen, InAListsMenusAndTheColumnFiltersDialog)
{
  chooser_widget_t *list = open_list("open_users_widget", "Users", 2);
  ASSERT_NE(list, nullptr);
  QApplication::setActiveWindow(list->window());
  QWidget *viewport = list->table()->viewport();
  const QPoint at = list->table()->visualRect(list->table_model()->index(0, 0)).center();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, at);

  popup_player_t popup;
  popup.click_next("", "list-menu");
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &request);
  EXPECT_TRUE(pump_until([&] { return popup.done(); }, std::chrono::seconds(5)));

  // The filters are in the lists' Search menu.
  akui_main_window_t &window = *client_session().window;
  QMenu *search = window.find_named_menu(QStringLiteral("Chooser:Search"));
  ASSERT_NE(search, nullptr);
  QMenuBar *bar = window.menuBar();
  // On the menu bar for this test only: the next test finds the bar as the program left it.
  struct bar_entry_t
  {
    QMenuBar *bar;
    QAction *entry;
    ~bar_entry_t()
    {
      if ( entry != nullptr )
        bar->removeAction(entry);
    }
  };
  const bar_entry_t added {bar, bar->actions().contains(search->menuAction()) ? nullptr : bar->addMenu(search)};
  filters_dialog_player_t dialog;
  popup.click_next("Modify filters...", "search-menu");
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(search->menuAction()).center());
  EXPECT_TRUE(pump_until([&] { return popup.done(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(pump_until([&] { return dialog.done(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(pump_until([] { return QApplication::activeModalWidget() == nullptr; }, std::chrono::seconds(5)));
}

} // namespace
