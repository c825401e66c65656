// The client suite's application, started the way the program starts itself.
#include "tests/client/client_session.h"

#include "client/app/akui_app.h"
#include "client/app/akui_logger.h"
#include "client/app/akui_main_window.h"
#include "client/app/client_config.h"
#include "client/app/startup.h"
#include "client/app/ui_dispatcher.h"
#include "core/message_catalog.h"
#include "core/registry.h"
#include "tests/ui/app/desktop_views.h"
#include "ui/docks/desktop_widgets.h"
#include "ui/docks/dock_area.h"
#include "ui/docks/dock_node.h"
#include "ui/docks/dock_widget.h"
#include "ui/log_widget.h"

#include <QAction>
#include <QApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

namespace {

client_session_t session {};

// The views of the default desktop that later parts of the client make, stood in by plain views so that the
// desktop can be shown whole.
class stand_in_view_factory_t : public title_desktop_widget_factory_t
{
public:
  explicit stand_in_view_factory_t(const char *name) : title_desktop_widget_factory_t(name, 1) {}
  QWidget *create_widget(const char *name, const json_object_t *) override
  {
    return new desktop_test_view_t(QString::fromUtf8(name));
  }
};

void register_stand_in_views()
{
  static stand_in_view_factory_t factories[] = {stand_in_view_factory_t("Arkive files"),
                                                stand_in_view_factory_t("Local files"),
                                                stand_in_view_factory_t("Worklists"),
                                                stand_in_view_factory_t("Commits")};
  for ( stand_in_view_factory_t &factory : factories )
    register_desktop_widget_factory(&factory);
}

// Every test starts from the client as the session started it, whatever an earlier test did to the parts that
// all tests share: the labels that action updates give the window's actions, the stored settings (a saved login,
// a view's state), the widget refreshes still pending, what the application knows of an earlier test's server, the
// views and the Output window left docked in the main window, the places of closed docks, and its activation.
class between_tests_reset_t : public testing::EmptyTestEventListener
{
public:
  explicit between_tests_reset_t(const akui_main_window_t &window) : closed_docks_(closed_docks())
  {
    for ( QAction *action : window.actions() )
      labels_.push_back({action, action->text(), action->toolTip()});
  }

  void OnTestStart(const testing::TestInfo &) override
  {
    for ( const label_t &label : labels_ )
      if ( label.action != nullptr )
      {
        label.action->setText(label.text);
        label.action->setToolTip(label.tooltip);
      }
    clear_settings();
  }

  void OnTestEnd(const testing::TestInfo &) override
  {
    TopLevelDockArea *area = session.app != nullptr ? session.app->top_level_dock_area() : nullptr;
    if ( area == nullptr )
      return;
    for ( const char *title : {"Arkive files", "Local files", "Worklists", "Commits"} )
      while ( DockWidget *dock = area->find_dock_widget(QString::fromUtf8(title)) )
      {
        QWidget *content = dock_content(dock);
        if ( content == nullptr )
          break;
        delete content;
      }
    // Refreshes an earlier test asked for are its own.
    session.app->refresh_widgets(all_widget_kinds, false);
    // The fixtures put their connections in place without the login's events, which would forget the listings and
    // the opened files of the server before: the next test's server is asked for its own.
    session.app->forget_listings(false);
    session.app->mark_opened_files_stale();
    // The Output window starts undocked too. Closing it would only hide its dock (it is persistent) and keep it
    // inside, in the main window or in a hidden floating window: its dock goes instead, and it outlives the dock.
    if ( log_widget_t *log = session.app->log_widget(); log != nullptr )
      if ( DockWidget *dock = enclosing_dock_widget(log) )
        session.app->close_plain_widget(dock, 0);
    // Windows and docks that went with deleteLater go now, not in the middle of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A view closed in a floating window would open floating again in the next test.
    closed_docks() = closed_docks_;
    // A window hidden while active (the main window closed, a menu closed with Escape) can stay the application's
    // active window, or leave none while the platform keeps the focus on a window shown again, which then never
    // becomes active: the active window is the focused one again, or none.
    if ( QWidget *active = QApplication::activeWindow(); active == nullptr || !active->isVisible() )
    {
      QWidget *focused = nullptr;
      for ( QWidget *window : QApplication::topLevelWidgets() )
        if ( window->windowHandle() != nullptr && window->windowHandle() == QGuiApplication::focusWindow()
             && window->isVisible() )
          focused = window;
      QApplication::setActiveWindow(focused);
    }
  }

private:
  // The session starts with an empty settings store: each test starts with it empty too.
  static void clear_settings()
  {
    qvector<qstring> keys;
    if ( registry_list_names(&keys, nullptr, true) )
      for ( const qstring &key : keys )
        (void)registry_remove_tree(key.c_str());
    qvector<qstring> values;
    if ( registry_list_names(&values, nullptr, false) )
      for ( const qstring &value : values )
        (void)registry_remove_value(value.c_str());
  }

  struct label_t
  {
    QPointer<QAction> action;
    QString text;
    QString tooltip;
  };
  std::vector<label_t> labels_;
  std::vector<closed_dock_t> closed_docks_;
};

} // namespace

const client_session_t &client_session()
{
  return session;
}

int run_client_session(int &argc, char **argv)
{
  install_ui_callback_dispatcher();
  (void)registry_select_app("akui");
  init_help_system("zuk.hlp");
  akui_app_t app(argc, argv);
  akui_logger_t logger {qstring()};
  log_widget_t *log = prepare_application(app);
  int result = 0;
  {
    akui_main_window_t window(client_config());
    prepare_main_window(app, window, log, argc, argv);
    register_stand_in_views();
    session = {&app, &window, log};
    testing::TestEventListeners &listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new between_tests_reset_t(window));
    result = RUN_ALL_TESTS();
    session = {};
    app.delete_wait_dialog();
  }
  // An Output window that no dock took over (a test closed its dock) is still the session's, as in the program.
  if ( log_widget_t *left = app.log_widget(); left != nullptr && left->parent() == nullptr )
    delete left;
  return result;
}
