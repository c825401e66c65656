// "Checkout for copy" on the real file trees: the opened-files record decides, so a file checked out for
// delete is not offered and a file just opened for add is.
#include "client/app/akui_app.h"
#include "client/views/arkive_files_view.h"
#include "client/views/local_files_view.h"
#include "tests/client/file_tree_fixture.h"
#include "ui/action_context.h"
#include "ui/ui_action.h"
#include "ui/ui_action_registry.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

namespace {

using checkout_on_trees_test_t = file_tree_test_t;

TEST_F(checkout_on_trees_test_t, copy_is_offered_by_the_opened_files_record)
{
  qvector<qstring> removed;
  removed.push_back("//depot/a.txt");
  ASSERT_EQ(app().facade.delete_files(removed, 1), 0);
  write_local(local("//depot/added.txt"), "new");
  qvector<qstring> added;
  added.push_back("//depot/added.txt");
  qvector<int32_t> codes;
  ASSERT_EQ(app().facade.add_files(&codes, added, 1), 0);
  app().mark_opened_files_stale();
  // The file opened for delete is back on disk, so that Local files lists it.
  write_local(local("//depot/a.txt"), "alpha");
  app().forget_listings(false);

  ui_action_t *copy = find_ui_action("checkout_for_copy");
  ASSERT_NE(copy, nullptr);
  const auto offered = [&](files_dirtree_widget_t &tree, const char *name) {
    click(tree, name);
    refresh_actions_for(UPDACT_ACTIVATED, nullptr, nullptr);
    return copy->qaction()->isEnabled();
  };

  hosts.emplace_back(new_local_files_host());
  show(hosts.back().get());
  files_dirtree_widget_t &local_files = *file_tree_of(hosts.back().get());
  expand(local_files, "depot");
  EXPECT_FALSE(offered(local_files, "a.txt")) << "checked out for delete";
  EXPECT_TRUE(offered(local_files, "added.txt")) << "opened for add";
  EXPECT_TRUE(offered(local_files, "b.txt")) << "not opened";
  screenshot(*hosts.back(), "local_files");

  hosts.emplace_back(new_arkive_files_host());
  show(hosts.back().get());
  files_dirtree_widget_t &arkive_files = *file_tree_of(hosts.back().get());
  expand(arkive_files, "depot");
  EXPECT_FALSE(offered(arkive_files, "a.txt")) << "checked out for delete";
  EXPECT_TRUE(offered(arkive_files, "b.txt")) << "not opened";
  screenshot(*hosts.back(), "arkive_files");
}

} // namespace
