// Each file tree's model goes only once its view is gone, as the program ends with the view docked: Qt's view holds
// persistent indexes of the model (the pressed and current rows, the expanded folders, the selection) until the last
// step of its destruction.
#include "client/views/arkive_files_view.h"
#include "client/views/local_files_view.h"
#include "client/views/worklists_view.h"
#include "tests/client/file_tree_fixture.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using file_tree_model_lifetime_test_t = file_tree_test_t;

TEST_F(file_tree_model_lifetime_test_t, each_file_tree_goes_before_its_model)
{
  const struct
  {
    const char *view;
    QWidget *(*make_host)();
  } cases[] = {{"Arkive files", new_arkive_files_host},
               {"Local files", new_local_files_host},
               {"Worklists", create_worklists_widget}};
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.view);
    hosts.emplace_back(c.make_host());
    show(hosts.back().get());
    files_dirtree_widget_t *tree = file_tree_of(hosts.back().get());
    ASSERT_NE(tree, nullptr);
    // The user clicks the first row and opens it: Qt keeps the pressed and current row and the expanded folder.
    const QModelIndex first = tree->model()->index(0, 0, tree->rootIndex());
    ASSERT_TRUE(first.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(first).center());
    QTest::keyClick(tree, Qt::Key_Right);
    settle(*tree);
    ASSERT_TRUE(tree->isExpanded(tree->model()->index(0, 0, tree->rootIndex())));

    const QPointer<QAbstractItemView> view(tree);
    bool model_gone = false;
    bool view_gone_first = false;
    QObject::connect(tree->model(), &QObject::destroyed, [&] {
      model_gone = true;
      view_gone_first = view.isNull();
    });
    hosts.pop_back();
    EXPECT_TRUE(model_gone);
    EXPECT_TRUE(view_gone_first);
  }
}

} // namespace
