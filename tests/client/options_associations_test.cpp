// The Options dialog's page of file-extension associations, driven with real mouse and key events against a
// connected client (the list's actions need a connection).
#include "client/app/akui_app.h"
#include "client/app/options_dialog.h"
#include "client/views/file_assocs.h"
#include "core/registry.h"
#include "tests/client/client_session.h"
#include "tests/repo/test_server_client.h"
#include "tests/ui/app/event_pump.h"
#include "tests/ui/app/screenshots.h"
#include "ui/ui_action_registry.h"
#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

// Plays the user through the windows that come up one after the other (dialogs, message boxes, popup menus):
// each new window on top gets the next step.
class window_steps_t
{
public:
  using step_t = std::function<void(QWidget &)>;
  // The timer fires every 5 ms from construction on, so steps run inside the modal loop that
  // `trigger_ui_action` enters; each step gets one window that came up after the one before.
  explicit window_steps_t(std::vector<step_t> steps) : steps_(std::move(steps))
  {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }
  // Counts steps started, not finished: `next_` moves on before a step runs, so a step that failed
  // an assertion still counts.
  [[nodiscard]] size_t done() const { return next_; }

private:
  // A popup is looked for before a modal widget: while a context menu is open over the Options
  // dialog, the dialog is still the active modal widget, and the menu must get the step.
  void tick()
  {
    QWidget *top = QApplication::activePopupWidget();
    if ( top == nullptr )
      top = QApplication::activeModalWidget();
    // A step that did not lead on: the windows are closed so that the test ends with its failures.
    if ( top != nullptr && std::chrono::steady_clock::now() - progress_ > std::chrono::seconds(5) )
    {
      // `progress_` only moves when a step starts, so this fires once a window has stayed up 5 s
      // after the last step began; closing it lets the test's blocking call return.
      ADD_FAILURE() << "stuck before step " << next_;
      if ( auto *dialog = qobject_cast<QDialog *>(top) )
        dialog->reject();
      else
        top->close();
      return;
    }
    // A window equal to `last_` already had its step. When the message box closes, the dialog
    // comes back on top; `last_` is then the box, so the dialog counts as new and gets the next
    // step.
    if ( top == nullptr || top == last_ || !top->isVisible() || next_ >= steps_.size() )
      return;
    // A dialog or box waits until it is the active window, so that the clicks and keys of its step
    // reach it; a menu is taken as soon as it shows.
    if ( qobject_cast<QMenu *>(top) == nullptr && !top->isActiveWindow() )
      return;
    last_ = top;
    progress_ = std::chrono::steady_clock::now();
    // Run from a call of its own: a step that opens a nested loop (a popup menu) must not block this timer,
    // which Qt never fires again while its own call runs.
    QPointer<QWidget> target = top;
    // The index is taken and `next_` advanced before the step is queued, so a later tick hands the
    // next window the next step while this one still runs.
    const size_t index = next_++;
    // The call is tied to `top` and checks `target`, so it is dropped when the window is gone
    // before it runs.
    QTimer::singleShot(0, top, [this, target, index] {
      if ( target != nullptr )
        steps_[index](*target);
    });
  }

  std::vector<step_t> steps_;
  size_t next_ = 0;
  // A `QPointer` reads null once its window is deleted, so a new window at the same address is not
  // taken for the old one.
  QPointer<QWidget> last_;
  // Starts at construction, so the 5 s limit also covers the wait for the first window.
  std::chrono::steady_clock::time_point progress_ = std::chrono::steady_clock::now();
  QTimer timer_;
};

// Clicks the tab at index 1, the associations page, then waits up to 2 s for rows; the list is
// returned even when none come. Null when the dialog has no tab widget.
chooser_widget_t *association_list(QWidget &dialog)
{
  QTabWidget *tabs = dialog.findChild<QTabWidget *>();
  if ( tabs == nullptr )
    return nullptr;
  QTabBar *bar = tabs->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  chooser_widget_t *list = dialog.findChild<chooser_widget_t *>();
  if ( list != nullptr )
    (void)pump_until([list] { return list->table_model()->rowCount() > 0; }, std::chrono::seconds(2));
  return list;
}

// The first column of each row, in the model's row order.
std::vector<std::string> shown_exts(chooser_widget_t &list)
{
  std::vector<std::string> out;
  const QAbstractItemModel *model = list.table_model();
  for ( int row = 0; row < model->rowCount(); ++row )
    out.push_back(model->index(row, 0).data().toString().toStdString());
  return out;
}

// Matches visible buttons only, with '&' removed and spaces trimmed, so "&OK" matches "OK"; null
// when none matches.
QPushButton *button(QWidget &window, const char *text)
{
  for ( QPushButton *candidate : window.findChildren<QPushButton *>() )
    if ( candidate->isVisible() && candidate->text().remove(QLatin1Char('&')).trimmed() == QString::fromLatin1(text) )
      return candidate;
  return nullptr;
}

// A failed `ASSERT_NE` here leaves this helper only; the step that called it goes on.
void click_on(QWidget *widget)
{
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QCheckBox *deleted_files_box(QWidget &dialog)
{
  for ( QCheckBox *box : dialog.findChildren<QCheckBox *>() )
    if ( box->text().remove(QLatin1Char('&')).contains(QStringLiteral("Show deleted arkive files")) )
      return box;
  return nullptr;
}

// The stored list is read by loading it into `app().file_assocs`; the list in memory is put back
// afterwards so the check changes no state. Empty when nothing loads.
std::vector<std::string> stored_exts()
{
  const file_assoc_list_t kept = app().file_assocs;
  std::vector<std::string> out;
  if ( load_file_assocs() )
    for ( const file_assoc_t &record : app().file_assocs )
      out.emplace_back(record.ext.c_str());
  app().file_assocs = kept;
  return out;
}

class OptionsAssociations : public test_server_fixture_t
{
protected:
  void SetUp() override
  {
    test_server_fixture_t::SetUp();
    app().set_connection(connect_alice());
    ASSERT_TRUE(app().has_usable_connection());
    app().set_show_deleted_files(false);
  }
  // The stored associations are removed so that the next test starts without any.
  void TearDown() override
  {
    app().set_connection(nullptr);
    app().file_assocs.clear();
    (void)registry_remove_tree(file_assocs_key);
    app().set_show_deleted_files(false);
  }
};

// A stored list of one entry is shown, Reset replaces it, and OK stores the replacement.
TEST_F(OptionsAssociations, ResetPutsTheDefaultsInAndOkStoresThem)
{
  file_assoc_list_t own(1);
  own[0].ext = "txt";
  own[0].view = "/usr/bin/less";
  save_file_assocs(own);
  std::vector<std::string> before_reset;
  std::vector<std::string> after_reset;
  window_steps_t steps({[&](QWidget &dialog) {
    chooser_widget_t *list = association_list(dialog);
    ASSERT_NE(list, nullptr);
    before_reset = shown_exts(*list);
    save_screenshot(dialog, QStringLiteral("own_list"));
    click_on(button(dialog, "Reset"));
    (void)pump_until([&] { return shown_exts(*list).size() == 3; }, std::chrono::seconds(2));
    after_reset = shown_exts(*list);
    save_screenshot(dialog, QStringLiteral("after_reset"));
    click_on(button(dialog, "OK"));
  }});
  ASSERT_TRUE(trigger_ui_action(find_ui_action("options")));
  // `trigger_ui_action` returns only after the dialog has closed, so every step has run by now.
  ASSERT_EQ(steps.done(), 1u);
  EXPECT_EQ(before_reset, (std::vector<std::string> {"txt"}));
  EXPECT_EQ(after_reset, (std::vector<std::string> {"zdb", "z64", "*"}));
  EXPECT_EQ(stored_exts(), (std::vector<std::string> {"zdb", "z64", "*"}));
  ASSERT_EQ(app().file_assocs.size(), 3u);
  EXPECT_STREQ(app().file_assocs[1].ext.c_str(), "z64");
}

TEST_F(OptionsAssociations, WithoutZ64OkWarnsShowsTheEntriesAgainAndCancelKeepsEverything)
{
  file_assoc_list_t defaults;
  set_default_file_assocs(&defaults);
  save_file_assocs(defaults);
  // The stored setting before the dialog, compared with the one after Cancel.
  const int32_t stored_deleted = registry_int("ShowDeletedFiles", false, -9, "Config");
  std::string warning;
  std::vector<std::string> after_delete;
  std::vector<std::string> shown_again;
  bool box_again = false;
  window_steps_t steps({
    [&](QWidget &dialog) {
      // The box is checked first, so that the last step can see it kept its state across the
      // warning.
      click_on(deleted_files_box(dialog));
      chooser_widget_t *list = association_list(dialog);
      ASSERT_NE(list, nullptr);
      chooser_table_widget_t *table = list->table();
      // Row 1 is "z64" in the default order "zdb", "z64", "*".
      const QRect z64 = table->visualRect(list->table_model()->index(1, 0));
      QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, z64.center());
      // The context menu it opens is a popup, which the next tick hands to the second step.
      QContextMenuEvent menu_request(QContextMenuEvent::Mouse, z64.center(),
                                     table->viewport()->mapToGlobal(z64.center()));
      QApplication::sendEvent(table->viewport(), &menu_request);
    },
    [&](QWidget &popup) {
      auto *menu = qobject_cast<QMenu *>(&popup);
      ASSERT_NE(menu, nullptr);
      save_screenshot(popup, QStringLiteral("popup"));
      for ( QAction *action : menu->actions() )
        if ( action->text().remove(QLatin1Char('&')) == QStringLiteral("Delete association...") )
        {
          ASSERT_TRUE(action->isEnabled());
          // After the click the menu closes and the dialog is on top again, with `last_` now the
          // menu, so it gets the third step.
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
          return;
        }
      ADD_FAILURE() << "no Delete association entry";
      menu->close();
    },
    [&](QWidget &dialog) {
      chooser_widget_t *list = dialog.findChild<chooser_widget_t *>();
      ASSERT_NE(list, nullptr);
      (void)pump_until([&] { return shown_exts(*list).size() == 2; }, std::chrono::seconds(2));
      after_delete = shown_exts(*list);
      save_screenshot(dialog, QStringLiteral("z64_deleted"));
      // With "z64" gone, OK brings up a warning box instead of closing the dialog.
      click_on(button(dialog, "OK"));
    },
    [&](QWidget &box) {
      auto *message = qobject_cast<QMessageBox *>(&box);
      ASSERT_NE(message, nullptr);
      warning = message->text().toStdString();
      save_screenshot(box, QStringLiteral("warning"));
      // Return closes the box; the dialog that reappears gets the fifth step.
      QTest::keyClick(&box, Qt::Key_Return);
    },
    [&](QWidget &dialog) {
      QCheckBox *deleted = deleted_files_box(dialog);
      ASSERT_NE(deleted, nullptr);
      box_again = deleted->isChecked();
      chooser_widget_t *list = association_list(dialog);
      ASSERT_NE(list, nullptr);
      shown_again = shown_exts(*list);
      save_screenshot(dialog, QStringLiteral("shown_again"));
      click_on(button(dialog, "Cancel"));
    },
  });
  ASSERT_TRUE(trigger_ui_action(find_ui_action("options")));
  // Five steps: the dialog, the popup, the dialog, the warning, the dialog again.
  EXPECT_EQ(steps.done(), 5u);
  EXPECT_EQ(after_delete, (std::vector<std::string> {"zdb", "*"}));
  EXPECT_EQ(warning, "No application is defined for 'z64' files.\nPlease add it in View, Options, File associatations");
  EXPECT_TRUE(box_again);
  EXPECT_EQ(shown_again, (std::vector<std::string> {"zdb", "*"}));
  // Cancel: the stored list and every setting as before.
  EXPECT_EQ(stored_exts(), (std::vector<std::string> {"zdb", "z64", "*"}));
  ASSERT_EQ(app().file_assocs.size(), 3u);
  EXPECT_FALSE(app().show_deleted_files());
  EXPECT_EQ(registry_int("ShowDeletedFiles", false, -9, "Config"), stored_deleted);
}

} // namespace
