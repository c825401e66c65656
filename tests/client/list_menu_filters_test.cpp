// Every list's context menu offers Quick filter and Modify filters..., as the manual says, and each opens what it
// names: the list's quick filter line, and the form of its column filters.
#include "client/app/options_dialog.h"
#include "client/views/file_assocs.h"
#include "client/views/file_history_view.h"
#include "tests/client/admin_views_fixture.h"
#include "tests/ui/app/event_pump.h"
#include "views/chooser/chooser_base.h"
#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"
#include "views/filter/column_filters_dialog.h"
#include "views/filter/quick_filter_widget.h"

#include <QApplication>
#include <QDialog>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class list_menu_filters_test_t : public admin_views_fixture_t
{
protected:
  // Right-clicks the list's first row and plays both entries: Modify filters... shows the column filters' form,
  // which the user cancels, and Quick filter the list's filter line.
  static void check_filter_entries(chooser_widget_t &list)
  {
    bool form_shown = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if ( auto *form = qobject_cast<edit_filters_dialog_t *>(QApplication::activeModalWidget()) )
      {
        form_shown = true;
        form->reject();
      }
    });
    poll.start();
    std::vector<std::string> entries;
    EXPECT_TRUE(choose_from_menu(list, 0, "Modify filters...", &entries));
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Quick filter"), entries.end());
    (void)pump_until([&] { return form_shown; }, 2s);
    EXPECT_TRUE(form_shown);

    ASSERT_TRUE(choose_from_menu(list, 0, "Quick filter"));
    ASSERT_NE(list.quick_filter(), nullptr);
    EXPECT_TRUE(list.quick_filter()->isVisible());
  }
};

TEST_F(list_menu_filters_test_t, every_list_offers_quick_filter_and_modify_filters)
{
  const struct
  {
    const char *list;
    std::function<chooser_widget_t *()> open;
  } lists[] = {
    {"File history",
     [] {
       return open_file_history("//depot/a.txt") ? find_chooser_widget_by_title("History of //depot/a.txt") : nullptr;
     }},
    {"Commits", [this] { return open_list("open_commits_widget", "Commits"); }},
    {"Sites", [this] { return open_list("open_sites_widget", "Sites"); }},
    {"Users", [this] { return open_list("open_users_widget", "Users"); }},
  };
  for ( const auto &l : lists )
  {
    SCOPED_TRACE(l.list);
    chooser_widget_t *list = l.open();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(pump_until([list] { return list->table_model()->rowCount() > 0; }, 2s));
    check_filter_entries(*list);
  }

  // The associations list of the Options dialog, which the user then cancels.
  bool played = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    chooser_widget_t *list = nullptr;
    for ( chooser_widget_t *shown : live_chooser_widgets() )
      if ( dynamic_cast<file_assoc_chooser_t *>(shown->source()) != nullptr )
        list = shown;
    if ( list == nullptr || QApplication::activeModalWidget() != list->window() )
      return;
    if ( !list->isVisible() )
    {
      // The user brings the associations' page forward by its tab.
      for ( QWidget *page = list; page != nullptr; page = page->parentWidget() )
        if ( auto *tabs = qobject_cast<QTabWidget *>(
               page->parentWidget() != nullptr ? page->parentWidget()->parentWidget() : nullptr);
             tabs != nullptr && tabs->indexOf(page) >= 0 )
          QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tabs->indexOf(page)).center());
      return;
    }
    poll.stop();
    // Played from a call of its own: the menus and forms open loops of their own.
    QTimer::singleShot(0, list, [&played, list] {
      SCOPED_TRACE("associations");
      played = true;
      check_filter_entries(*list);
      if ( auto *dialog = qobject_cast<QDialog *>(list->window()) )
        dialog->reject();
    });
  });
  poll.start();
  (void)show_options_dialog();
  EXPECT_TRUE(played);
}

} // namespace
