// A view's model goes only once the view is gone: Qt's item views hold persistent indexes of their model (the
// pressed and current rows, the expanded folders, the selection) until the last step of their destruction, and a
// model deleted before reads as freed memory to any of them it lost track of.
#include "tests/views/chooser_tree_support.h"
#include "tests/views/standalone_test_widget.h"
#include "views/dirtree/standalone_dirtree_widget_host.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Watches a model: whether it was destroyed, and whether its view was already gone then.
struct model_watch_t
{
  model_watch_t(QAbstractItemModel *model, QAbstractItemView *view) : view(view)
  {
    QObject::connect(model, &QObject::destroyed, [this] {
      destroyed = true;
      view_gone_first = this->view.isNull();
    });
  }
  QPointer<QAbstractItemView> view;
  bool destroyed = false;
  bool view_gone_first = false;
};

// The user presses a row's name: Qt keeps it as the pressed and the current row.
void press_row(QAbstractItemView *view, const QModelIndex &row)
{
  ASSERT_TRUE(row.isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
}

using ViewModelLifetime = chooser_tree_fixture_t;

TEST_F(ViewModelLifetime, AChoosersTableAndFolderTreeGoBeforeTheirModels)
{
  chooser_widget_t *widget = open_full_tree(folder_list("Lifetime"));
  ASSERT_NE(widget, nullptr);
  press_row(widget->folder_view(), widget->folder_view()->model()->index(0, 0, widget->folder_view()->rootIndex()));
  send_config(widget, "tree_mode", "no_tree");
  settle();
  click_row(widget, 1);
  const model_watch_t table(widget->table()->model(), widget->table());
  const model_watch_t tree(widget->folder_view()->model(), widget->folder_view());
  close_docked(widget);
  for ( const model_watch_t *watch : {&table, &tree} )
  {
    EXPECT_TRUE(watch->destroyed);
    EXPECT_TRUE(watch->view_gone_first);
  }
}

TEST(ViewModelLifetimeOfTrees, AHostedTreeGoesBeforeItsModel)
{
  test_tree_t t;
  fill_sample_tree(t, {"/a"}, {"/a/x", "/y"});
  auto *widget = new recording_dirtree_widget_t("Hosted");
  (void)widget->show_tree(t.tree.get());
  auto host = std::make_unique<standalone_dirtree_widget_host_t>(widget);
  host->resize(360, 280);
  host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  widget->settle();
  widget->expand(widget->row("a"));
  press_row(widget, widget->row("x"));
  const model_watch_t watch(widget->model(), widget);
  host.reset();
  EXPECT_TRUE(watch.destroyed);
  EXPECT_TRUE(watch.view_gone_first);
}

} // namespace
