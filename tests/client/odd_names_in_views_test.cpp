// File names the server can hold, through the views as a user meets them: a name that is not UTF-8 keeps its
// bytes from the server to the disk and back (the display may show a replacement character), and a '\' inside a
// server name is a character of that name, never a separator.
#include "client/views/arkive_files_view.h"
#include "client/views/local_files_view.h"
#include "core/json_value.h"
#include "repo/packets_worklists.h"
#include "tests/client/file_history_fixture.h"
#include "tests/client/file_tree_fixture.h"
#include "tests/client/worklists_fixture.h"
#include "ui/action_context.h"
#include "ui/docks/desktop_widgets.h"
#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"
#include "views/dirtree/dirtree_item_model.h"

#include <QMimeData>
#include <QStatusBar>
#include <QTest>

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

namespace {

constexpr char latin1_path[] = "//depot/caf\xE9-latin1.txt";
// How a view shows that name: the byte it cannot show is a replacement character.
constexpr char latin1_shown[] = "caf\xEF\xBF\xBD-latin1.txt";
constexpr char backslash_path[] = "//depot/odd/quote\"and\\back.txt";

class odd_names_in_trees_t : public file_tree_test_t
{
};

TEST_F(odd_names_in_trees_t, arkive_files_shows_each_name_whole_and_hands_its_true_path_to_the_commands)
{
  server.repository().commit_files("alice", "ws", "odd", {{latin1_path, "latin"}, {backslash_path, "quote"}});
  write_local(local(latin1_path), "latin");
  hosts.emplace_back(new_arkive_files_host());
  show(hosts.back().get());
  files_dirtree_widget_t &tree = *file_tree_of(hosts.back().get());
  expand(tree, "depot");
  expand(tree, "odd");
  EXPECT_EQ(rows(tree),
            (std::vector<std::string> {"depot", "  odd", "    quote\"and\\back.txt#1", "  sub", "  a.txt#1",
                                       "  b.txt#1", std::string("  ") + latin1_shown + "#1", "  zz.bin#0/1"}))
    << "only '/' separates the segments of a server name";
  screenshot(*hosts.back(), "odd_names");

  // The path bar and the commands get the name as the server holds it.
  click(tree, "quote\"and\\back.txt");
  EXPECT_EQ(tree.status_bar()->currentMessage().toStdString(), backslash_path);
  ui_action_activation_ctx_t context;
  selected_files_t files;
  ASSERT_TRUE(tree.collect_files(&files, WANT_PATH, context));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(str(files[0].path), backslash_path);

  // Enter opens the file that is not UTF-8 with its view program, under its own bytes.
  test_assoc_finder_t finder;
  const std::string record = scratch + "/viewed";
  finder.by_extension["*"] = {write_tool_script(scratch, "viewer.sh", record, 0), "", "", {}};
  click(tree, latin1_shown);
  files.clear();
  ASSERT_TRUE(tree.collect_files(&files, WANT_PATH, context));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(str(files[0].path), latin1_path);
  QTest::keyClick(&tree, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(record); }, 5000))
    << testing::PrintToString(log_lines());
  std::ifstream in(record);
  std::vector<std::string> lines;
  for ( std::string line; std::getline(in, line); )
    lines.push_back(line);
  EXPECT_THAT(lines, ElementsAre("arg:" + local(latin1_path), "content:latin"));
}

class odd_names_in_worklists_t : public worklists_test_t
{
};

TEST_F(odd_names_in_worklists_t, a_file_whose_name_is_not_utf8_is_dragged_to_another_worklist_by_its_own_bytes)
{
  server.repository().commit_files("alice", "ws", "latin", {{latin1_path, "latin"}});
  ASSERT_EQ(app().facade.sync_files({}, REVISION_LAST, 5), 0);
  ASSERT_EQ(add_ws_worklist("second"), 2);
  edit_files(2, {"//depot/a.txt", latin1_path});
  ASSERT_NE(open_view(), nullptr);
  const std::string shown = std::string("//depot/") + latin1_shown + "#1";
  ASSERT_TRUE(row(shown).isValid()) << testing::PrintToString(shown_rows());
  server.clear_received();

  std::unique_ptr<QMimeData> file(view->worklists_model()->mimeData({row(shown)}));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(drop_on(*file, row("1, alice@ws")));
  const auto moves = path_requests(MIGRATE_FILES);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_THAT(moves[0].paths, ElementsAre(latin1_path));
  EXPECT_EQ(moves[0].number, 1);
  bool moved = false;
  for ( const worklist_file_t &opened : worklist_files(1) )
    moved = moved || str(opened.path) == latin1_path;
  EXPECT_TRUE(moved);
}

class odd_names_in_histories_t : public file_history_test_t
{
};

TEST_F(odd_names_in_histories_t, the_history_of_a_name_that_is_not_utf8_comes_back_from_the_stored_desktop)
{
  server.repository().commit_files("alice", "ws", "latin", {{latin1_path, "latin"}});
  server.repository().commit_files("bob", "elsewhere", "latin 2", {{latin1_path, "latin two"}});
  ASSERT_EQ(open_from_tree(latin1_path), 1);
  chooser_widget_t *window = history_window(latin1_path);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(wait_rows(window, [&] { return window->table_model()->rowCount() == 2; }));
  const QString title = window->windowTitle();
  // What the stored desktop keeps of the window: the name it shows and its configuration.
  const QByteArray name = title.toUtf8();
  json_object_t config;
  collect_widget_config(window, &config);
  close_histories();
  ui.clear();

  desktop_widget_factory_t *factory = nullptr;
  for ( desktop_widget_factory_t *candidate : desktop_widget_factories() )
    if ( candidate->matches(name.constData(), &config) )
      factory = candidate;
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<QWidget> restored(factory->create_widget(name.constData(), &config));
  auto *restored_window = qobject_cast<chooser_widget_t *>(restored.get());
  ASSERT_NE(restored_window, nullptr) << testing::PrintToString(log_lines());
  EXPECT_EQ(restored_window->windowTitle(), title);
  ASSERT_TRUE(wait_rows(restored_window, [&] { return restored_window->table_model()->rowCount() == 2; }));
  EXPECT_EQ(str(history_of(restored_window)->path()), latin1_path);
  EXPECT_TRUE(log_lines().empty()) << testing::PrintToString(log_lines());
}

} // namespace
