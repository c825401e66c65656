// A context menu belongs to the view right-clicked: its entries, their enabled states and what they act on are
// that view's, also when another view was the last to hold the focus and another window holds it now.
#include "client/views/arkive_files_view.h"
#include "client/views/worklists_view.h"
#include "repo/packets_worklists.h"
#include "tests/client/file_tree_fixture.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class context_menu_owner_test_t : public file_tree_test_t
{
protected:
  files_dirtree_widget_t &open(QWidget *(*make_host)())
  {
    hosts.emplace_back(make_host());
    show(hosts.back().get());
    return *file_tree_of(hosts.back().get());
  }

  // The menu a context-menu event on the row opens, as "text" or "text (disabled)" per entry ("-" a separator);
  // the entry of the text `choose` is clicked when given.
  std::vector<std::string> menu_at(files_dirtree_widget_t &tree, const std::string &name,
                                   const std::string &choose = {})
  {
    const QModelIndex index = row(tree, name);
    EXPECT_TRUE(index.isValid()) << name;
    const QPoint at = tree.visualRect(index).center();
    std::vector<std::string> items;
    QTimer::singleShot(0, &tree, [&] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      QAction *chosen = nullptr;
      for ( QAction *action : menu->actions() )
      {
        const std::string text = action->text().remove('&').toStdString();
        items.push_back(action->isSeparator() ? "-" : action->isEnabled() ? text : text + " (disabled)");
        if ( !choose.empty() && text == choose )
          chosen = action;
      }
      if ( chosen != nullptr )
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(chosen).center());
      else
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree.viewport(), &event);
    settle(tree);
    return items;
  }
};

// The user works in Arkive files, then clicks in Worklists; another window takes the keyboard focus, and the user
// right-clicks a file in Arkive files, whose window stays inactive: the menu is the one Arkive files shows with the
// focus, and its Checkout for edit checks out that file.
TEST_F(context_menu_owner_test_t, the_menu_of_a_view_without_the_focus_is_that_views_own)
{
  files_dirtree_widget_t &arkive = open(new_arkive_files_host);
  files_dirtree_widget_t &worklists = open(create_worklists_widget);
  arkive.setFocus();
  expand(arkive, "depot");
  click(arkive, "a.txt");
  const std::vector<std::string> own = menu_at(arkive, "a.txt");
  ASSERT_NE(std::find(own.begin(), own.end(), "Checkout for edit"), own.end());

  const QModelIndex first = worklists.model()->index(0, 0, worklists.rootIndex());
  ASSERT_TRUE(first.isValid());
  QTest::mouseClick(worklists.viewport(), Qt::LeftButton, {}, worklists.visualRect(first).center());
  settle(worklists);
  QWidget other;
  auto *line = new QLineEdit(&other);
  other.show();
  QApplication::setActiveWindow(&other);
  line->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), line);

  EXPECT_EQ(menu_at(arkive, "a.txt"), own);
  server.clear_received();
  const std::vector<std::string> chosen = menu_at(arkive, "a.txt", "Checkout for edit");
  EXPECT_EQ(chosen, own);
  const auto edits = requests_of<path_list_packet_t>(EDIT_FILES);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(strings_of(edits[0].paths), (std::vector<std::string> {"//depot/a.txt"}));
  // Afterwards the actions follow the focus again: the last view the user was in.
  EXPECT_EQ(akui_app()->main_window()->active_core_widget(), &worklists);
}

} // namespace
