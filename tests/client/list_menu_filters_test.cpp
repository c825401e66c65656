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
#include "views/filter/quick_filter_input.h"
#include "views/filter/quick_filter_widget.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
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
  void TearDown() override
  {
    // The Options dialog's list starts from the application's associations: none are left to the next test. Nor
    // is the history window: it would fetch the opened files at the next test's login.
    app().file_assocs.clear();
    while ( close_chooser_by_title("History of //depot/a.txt") )
      ;
    admin_views_fixture_t::TearDown();
  }

  // Right-clicks the list's first row and chooses Modify filters..., whose form the user cancels; true when the
  // form showed.
  static bool modify_filters_and_cancel(chooser_widget_t &list, std::vector<std::string> *entries = nullptr)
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
    EXPECT_TRUE(choose_from_menu(list, 0, "Modify filters...", entries));
    (void)pump_until([&] { return form_shown; }, 2s);
    return form_shown;
  }

  // Plays both entries: Modify filters... shows the column filters' form, and Quick filter the list's empty
  // filter line, which hides none of the rows.
  static void check_filter_entries(chooser_widget_t &list)
  {
    const std::vector<std::string> rows = column(list, 0);
    ASSERT_FALSE(rows.empty());
    std::vector<std::string> entries;
    EXPECT_TRUE(modify_filters_and_cancel(list, &entries));
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Quick filter"), entries.end());

    ASSERT_TRUE(choose_from_menu(list, 0, "Quick filter"));
    ASSERT_NE(list.quick_filter(), nullptr);
    EXPECT_TRUE(list.quick_filter()->isVisible());
    EXPECT_EQ(list.quick_filter()->text().toStdString(), "");
    settle();
    EXPECT_EQ(column(list, 0), rows);
  }

  // Shows the Options dialog, brings its associations' page forward by its tab as the user does, plays the
  // steps in the list, and cancels the dialog; false when the list never showed.
  static bool play_associations(const std::function<void(chooser_widget_t &)> &steps)
  {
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
        for ( QWidget *page = list; page != nullptr; page = page->parentWidget() )
          if ( auto *tabs = qobject_cast<QTabWidget *>(
                 page->parentWidget() != nullptr ? page->parentWidget()->parentWidget() : nullptr);
               tabs != nullptr && tabs->indexOf(page) >= 0 )
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                              tabs->tabBar()->tabRect(tabs->indexOf(page)).center());
        return;
      }
      poll.stop();
      // Played from a call of its own: the menus and forms open loops of their own.
      QTimer::singleShot(0, list, [&played, &steps, list] {
        played = true;
        steps(*list);
        if ( auto *dialog = qobject_cast<QDialog *>(list->window()) )
          dialog->reject();
      });
    });
    poll.start();
    (void)show_options_dialog();
    return played;
  }

  // Types the keys ('\b': Backspace) into the list's quick filter line and waits until the line has filtered (it
  // does after a pause in the typing).
  static void type_filter(chooser_widget_t &list, const char *keys)
  {
    quick_filter_input_t *input = list.quick_filter()->input();
    for ( const char *key = keys; *key != '\0'; ++key )
      if ( *key == '\b' )
        QTest::keyClick(input, Qt::Key_Backspace);
      else
        QTest::keyClick(input, *key);
    EXPECT_TRUE(pump_until([input] { return !input->typing_pending(); }, 2s));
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

  // The associations list of the Options dialog, with the associations the program stores at its first login.
  SCOPED_TRACE("associations");
  set_default_file_assocs(&app().file_assocs);
  EXPECT_TRUE(play_associations([](chooser_widget_t &list) { check_filter_entries(list); }));
}

// The user opens the quick filter of the associations list from its context menu, then types, clears, uses
// Modify filters... or the dialog's Reset button: the list shows what the typed text lets through, and every
// association once nothing is typed.
TEST_F(list_menu_filters_test_t, associations_quick_filter_shows_what_the_text_lets_through)
{
  const std::vector<std::string> all = {"zdb", "z64", "*"};
  struct step_t
  {
    const char *keys; // typed into the filter line; null: the entry or button named by `press`
    const char *press;
    std::vector<std::string> shown;
  };
  const struct
  {
    const char *name;
    bool stored; // the application has its default associations; else none
    std::vector<step_t> steps;
  } cases[] = {
    {"typed and cleared, then Modify filters...",
     true,
     {{"zd", nullptr, {"zdb"}}, {"\b\b", nullptr, all}, {nullptr, "Modify filters...", all}}},
    {"Modify filters... first, then typed",
     true,
     {{nullptr, "Modify filters...", all}, {"64", nullptr, {"z64"}}, {"\b\b", nullptr, all}}},
    {"opened on the empty list, which Reset then fills",
     false,
     {{"z", nullptr, {}}, {nullptr, "Reset", {"zdb", "z64"}}, {"\b", nullptr, all}}},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.name);
    app().file_assocs.clear();
    if ( c.stored )
      set_default_file_assocs(&app().file_assocs);
    const std::vector<std::string> first = c.stored ? all : std::vector<std::string> {};
    EXPECT_TRUE(play_associations([&](chooser_widget_t &list) {
      ASSERT_TRUE(pump_until([&] { return column(list, 0) == first; }, 2s));
      ASSERT_TRUE(choose_from_menu(list, 0, "Quick filter"));
      ASSERT_NE(list.quick_filter(), nullptr);
      ASSERT_TRUE(list.quick_filter()->isVisible());
      settle();
      EXPECT_EQ(column(list, 0), first);
      for ( const step_t &step : c.steps )
      {
        SCOPED_TRACE(step.keys != nullptr ? step.keys : step.press);
        if ( step.keys != nullptr )
          type_filter(list, step.keys);
        else if ( std::string(step.press) == "Reset" )
          click(dialog_button(*list.window(), step.press));
        else
          EXPECT_TRUE(modify_filters_and_cancel(list));
        (void)pump_until([&] { return column(list, 0) == step.shown; }, 2s);
        EXPECT_EQ(column(list, 0), step.shown);
      }
    }));
  }
}

} // namespace
