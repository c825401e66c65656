// The shipped menus, toolbars and keys: every name they use is a registered action, the window shows them as
// the file gives them, the toolbars show icons with tooltips, and no key is taken twice or from the widgets (the
// Output window takes its caret keys only while it holds the focus).
#include "client/app/akui_main_window.h"
#include "client/app/client_actions.h"
#include "client/app/client_config.h"
#include "core/directories.h"
#include "tests/client/client_session.h"
#include "ui/log_widget.h"
#include "ui/log_widget_actions.h"
#include "ui/ui_action.h"
#include "ui/ui_action_registry.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The installed configuration's layouts, read as the start-up reads them.
akui_client_config_t shipped_config()
{
  qvector<qstring> files;
  EXPECT_TRUE(find_config_files(&files, "akui.cfg"));
  akui_client_config_t config;
  if ( files.empty() )
    return config;
  const auto table = client_keyword_table(config);
  EXPECT_TRUE(read_config_source(files[0].c_str(), 2, table.data(), table.size(), legacy_key_directive, nullptr, 0,
                                 &config));
  return config;
}

const jarr_t *member_array(const json_value_t &object, const char *key)
{
  const json_value_t *found = object.tag == JSON_OBJECT ? json_object_find(object.u.obj, key, JSON_ARRAY) : nullptr;
  return found != nullptr ? found->u.arr : nullptr;
}

std::string member_text(const json_value_t &object, const char *key)
{
  const json_value_t *found = object.tag == JSON_OBJECT ? json_object_find(object.u.obj, key, JSON_STRING) : nullptr;
  return found != nullptr ? json_get_string(found) : std::string();
}

// Every action name of a menu's or toolbar's items and of its submenus (separators and special items left out).
void collect_action_names(const jarr_t &items, std::vector<std::string> *names)
{
  for ( const json_value_t &item : items )
  {
    if ( item.tag == JSON_STRING )
    {
      const std::string name = json_get_string(&item);
      if ( !name.empty() && name[0] != '-' && name[0] != '@' )
        names->push_back(name);
    }
    else if ( const jarr_t *nested = member_array(item, "actions"); nested != nullptr )
    {
      collect_action_names(*nested, names);
    }
  }
}

// What the window shows for a list of items: the action's name, "-" for a separator, "[title]" for a submenu.
std::vector<std::string> shown_entries(const QList<QAction *> &items)
{
  std::vector<std::string> shown;
  for ( QAction *item : items )
  {
    if ( item->isSeparator() )
      shown.emplace_back("-");
    else if ( item->menu() != nullptr )
      shown.push_back("[" + item->menu()->title().toStdString() + "]");
    else if ( const ui_action_t *action = find_ui_action_of_qaction(item); action != nullptr )
      shown.emplace_back(action->name().c_str());
    else
      shown.emplace_back("?");
  }
  return shown;
}

// The same list as the configuration gives it.
std::vector<std::string> configured_entries(const jarr_t &items)
{
  std::vector<std::string> entries;
  for ( const json_value_t &item : items )
  {
    if ( item.tag == JSON_STRING )
      entries.emplace_back(json_get_string(&item));
    else
      entries.push_back("[" + member_text(item, "label") + "]");
  }
  return entries;
}

std::string key_text(const QKeySequence &key)
{
  return key.toString(QKeySequence::PortableText).toStdString();
}

akui_main_window_t &window()
{
  return *client_session().window;
}

TEST(ShippedLayout, EveryNameIsARegisteredAction)
{
  const akui_client_config_t config = shipped_config();
  ASSERT_EQ(config.menus_layout.tag, uint32_t(JSON_ARRAY));
  ASSERT_EQ(config.toolbars_layout.tag, uint32_t(JSON_ARRAY));
  std::vector<std::string> names;
  for ( const json_value_t *layout : {&config.menus_layout, &config.toolbars_layout} )
    for ( const json_value_t &entry : *layout->u.arr )
      if ( const jarr_t *items = member_array(entry, "actions"); items != nullptr )
        collect_action_names(*items, &names);
  EXPECT_GT(names.size(), 60u);
  for ( const std::string &name : names )
    EXPECT_NE(find_ui_action(name.c_str()), nullptr) << name;
}

TEST(ShippedLayout, TheWindowShowsTheMenusAndToolbarsAsTheFileGivesThem)
{
  const akui_client_config_t config = shipped_config();
  ASSERT_EQ(config.menus_layout.tag, uint32_t(JSON_ARRAY));
  for ( const json_value_t &desc : *config.menus_layout.u.arr )
  {
    const std::string name = member_text(desc, "name");
    SCOPED_TRACE(name);
    QMenu *menu = window().find_named_menu(QString::fromStdString(name));
    ASSERT_NE(menu, nullptr);
    const jarr_t *items = member_array(desc, "actions");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(shown_entries(menu->actions()), configured_entries(*items));
  }
  // The Actions menu's Resolve submenu holds the Resolve menu's entries.
  QMenu *actions = window().find_named_menu(QStringLiteral("Actions"));
  QMenu *resolve = window().find_named_menu(QStringLiteral("Resolve"));
  ASSERT_NE(actions, nullptr);
  ASSERT_NE(resolve, nullptr);
  QMenu *submenu = nullptr;
  for ( QAction *item : actions->actions() )
    if ( item->menu() != nullptr )
      submenu = item->menu();
  ASSERT_NE(submenu, nullptr);
  EXPECT_EQ(shown_entries(submenu->actions()), shown_entries(resolve->actions()));
  // The menu bar as a first start shows it.
  std::vector<std::string> bar;
  for ( QAction *item : window().menuBar()->actions() )
    if ( item->menu() != nullptr )
      bar.push_back(item->text().remove(QLatin1Char('&')).toStdString());
  EXPECT_EQ(bar, (std::vector<std::string> {"File", "View", "Actions", "Search", "Help"}));

  ASSERT_EQ(config.toolbars_layout.tag, uint32_t(JSON_ARRAY));
  for ( const json_value_t &desc : *config.toolbars_layout.u.arr )
  {
    const std::string name = member_text(desc, "name");
    SCOPED_TRACE(name);
    QToolBar *toolbar = window().find_toolbar(QString::fromStdString(name));
    ASSERT_NE(toolbar, nullptr);
    const jarr_t *items = member_array(desc, "actions");
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->empty()) << "every shipped toolbar has commands";
    EXPECT_EQ(shown_entries(toolbar->actions()), configured_entries(*items));
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    for ( QAction *item : toolbar->actions() )
      EXPECT_FALSE(item->toolTip().isEmpty()) << item->text().toStdString();
  }
}

TEST(ShippedLayout, TheToolbarsCarryTheEverydayCommands)
{
  std::set<std::string> on_toolbars;
  for ( QToolBar *toolbar : window().findChildren<QToolBar *>() )
    for ( const std::string &name : shown_entries(toolbar->actions()) )
      on_toolbars.insert(name);
  for ( const char *name : {"get_revision", "get_revision_with_options", "commit", "checkout_for_edit", "revert",
                            "diff_arkive_local", "diff_any", "rebuild_tree_structure"} )
    EXPECT_TRUE(on_toolbars.count(name) == 1) << name;
}

// Keys the widgets handle themselves: moving and editing in lists, trees, fields and forms, accepting and closing
// dialogs, renaming in trees, and the menu bar's mnemonics.
const std::vector<QKeySequence> &widget_keys()
{
  static const std::vector<QKeySequence> keys = [] {
    std::vector<QKeySequence> out;
    for ( const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Backtab,
                           Qt::Key_Backspace, Qt::Key_Space, Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right,
                           Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_F2} )
    {
      out.emplace_back(key);
      out.emplace_back(int(Qt::CTRL) | key);
      out.emplace_back(int(Qt::SHIFT) | key);
    }
    out.emplace_back(int(Qt::ALT) | Qt::Key_K);
    for ( const QKeySequence::StandardKey standard :
          {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Paste,
           QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord} )
      for ( const QKeySequence &binding : QKeySequence::keyBindings(standard) )
        out.push_back(binding);
    for ( QAction *menu : client_session().window->menuBar()->actions() )
    {
      const QString text = menu->text();
      const int amp = text.indexOf(QLatin1Char('&'));
      if ( amp >= 0 && amp + 1 < text.size() )
        out.emplace_back(QKeySequence(QStringLiteral("Alt+") + text.at(amp + 1).toUpper()));
    }
    return out;
  }();
  return keys;
}

// A widget of no known kind that records the keys pressed in it (modifier keys alone left out).
class key_recorder_t : public QWidget
{
public:
  key_recorder_t() { setFocusPolicy(Qt::StrongFocus); }
  std::vector<std::string> received;

protected:
  void keyPressEvent(QKeyEvent *event) override
  {
    if ( event->key() != Qt::Key_Shift && event->key() != Qt::Key_Control )
      received.push_back(key_text(QKeySequence(int(event->modifiers()) | event->key())));
  }
};

// The Output window's own actions: they act on that window alone.
bool is_output_window_action(const action_desc_t &desc)
{
  return desc.widget_kinds == LOG_WIDGET_KIND_MASK;
}

TEST(ShippedLayout, EveryKeyBelongsToOneActionAndToNoWidget)
{
  std::map<std::string, std::vector<std::string>> owners;
  std::vector<std::string> output_window_keys;
  for ( const action_desc_t &desc : client_action_table() )
  {
    const ui_action_t *action = find_ui_action(desc.name);
    ASSERT_NE(action, nullptr) << desc.name;
    if ( action->qaction() == nullptr )
      continue;
    for ( const QKeySequence &key : action->qaction()->shortcuts() )
    {
      owners[key_text(key)].emplace_back(desc.name);
      const bool widget_key = std::find(widget_keys().begin(), widget_keys().end(), key) != widget_keys().end();
      if ( widget_key && is_output_window_action(desc) )
        output_window_keys.push_back(key_text(key));
      else
        EXPECT_FALSE(widget_key) << desc.name << " takes " << key.toString().toStdString() << " from the widgets";
    }
  }
  for ( const auto &[key, names] : owners )
    EXPECT_EQ(names.size(), 1u) << key << " is taken by " << testing::PrintToString(names);
  // The common commands have keys, and so does the Output window's caret.
  for ( const char *name : {"get_revision", "commit", "checkout_for_edit", "revert", "diff_arkive_local",
                            "file_history", "rebuild_tree_structure", "find_in_arkive", "OutputNavLineDown"} )
  {
    const ui_action_t *action = find_ui_action(name);
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->qaction()->shortcuts().isEmpty()) << name;
  }

  // The Output window's moving keys stay with the window: after it held the focus, a widget of no known kind in
  // a window of its own still gets every one of them.
  log_widget_t *output = client_session().log;
  std::vector<QWidget *> hidden;
  for ( QWidget *shown : {static_cast<QWidget *>(&window()), output->window()} )
    if ( !shown->isVisible() )
    {
      hidden.push_back(shown);
      shown->show();
    }
  QApplication::setActiveWindow(output->window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(output->window()));
  output->setFocus();
  QCoreApplication::processEvents();
  ASSERT_TRUE(output->hasFocus());
  key_recorder_t other;
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  other.setFocus();
  for ( const std::string &key : output_window_keys )
    QTest::keySequence(&other, QKeySequence(QString::fromStdString(key), QKeySequence::PortableText));
  EXPECT_EQ(other.received, output_window_keys);
  for ( QWidget *shown : hidden )
    shown->hide();
}

} // namespace
