// The Worklists view's commands against the test server, each checked in the server's record: whole
// worklists against some of their files, revert, delete, add, and moving files by drag and drop and by cut
// and paste.
#include "repo/packets_users.h"
#include "repo/packets_worklists.h"
#include "tests/client/worklist_fixture.h"
#include "tests/client/worklists_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/qt_message_check.h"
#include "views/dirtree/dirtree_item_model.h"

#include "tests/ui/app/screenshots.h"
#include <QAction>
#include <QApplication>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

class WorklistCommands : public worklists_test_t
{
protected:
  // Worklist 2 with a.txt and b.txt opened for edit, worklist 3 empty; the view open.
  void two_worklists()
  {
    ASSERT_EQ(add_ws_worklist("second"), 2);
    ASSERT_EQ(add_ws_worklist("third"), 3);
    edit_files(2, {"//depot/a.txt", "//depot/b.txt"});
    ASSERT_NE(open_view(), nullptr);
    server.clear_received();
    ui.clear();
  }
  std::vector<std::string> question_texts() const
  {
    std::vector<std::string> texts;
    for ( const ui_request_record_t &request : ui.requests_of(ui_code_question) )
      texts.push_back(request.text);
    return texts;
  }
  void reload()
  {
    app().refresh_widgets(uint64_t(1) << akui_kind_worklists, true);
    wait_for_reload();
  }
  // Opens each folder as a user does: a click on it and the Right key.
  void expand(std::initializer_list<const char *> folders)
  {
    for ( const char *folder : folders )
    {
      click(folder);
      press(Qt::Key_Right);
      settle();
    }
  }
};

TEST_F(WorklistCommands, AllFilesOfAWorklistActAsTheWorklist)
{
  two_worklists();
  click("//depot/a.txt#1");
  click("//depot/b.txt#1", Qt::ControlModifier);
  ASSERT_EQ(run_action("revert_if_unchanged"), 1);
  auto reverts = path_requests(REVERT_FILES);
  ASSERT_EQ(reverts.size(), 1u);
  EXPECT_THAT(reverts[0].paths, ElementsAre("@2"));
  EXPECT_EQ(reverts[0].number, 1);
  EXPECT_THAT(request_types(), ElementsAre(REVERT_FILES));
}

TEST_F(WorklistCommands, SomeFilesOfAWorklistActAsFiles)
{
  ASSERT_EQ(add_ws_worklist("second"), 2);
  // Added files are never reverted as unchanged.
  add_files(2, {"//depot/c.txt", "//depot/d.txt"});
  ASSERT_NE(open_view(), nullptr);
  server.clear_received();
  click("//depot/c.txt#0");
  ui.script(ui_code_question, 1);
  ASSERT_EQ(run_action("revert"), 1);
  // The unchanged ones first, then the worklist's own files are looked up (its own site), then the question.
  auto reverts = path_requests(REVERT_FILES);
  ASSERT_EQ(reverts.size(), 2u);
  EXPECT_THAT(reverts[0].paths, ElementsAre("//depot/c.txt"));
  EXPECT_EQ(reverts[0].number, 1);
  EXPECT_THAT(reverts[1].paths, ElementsAre("//depot/c.txt"));
  EXPECT_EQ(reverts[1].number, 0);
  const auto lookups = requests_of<two_names_number_packet_t>(GET_WORKLIST_FILES);
  ASSERT_FALSE(lookups.empty());
  EXPECT_EQ(str(lookups[0].text), "ws");
  EXPECT_EQ(lookups[0].number, 2);
  EXPECT_THAT(question_texts(), ElementsAre("HIDECANCEL\nDo you really want to revert these files?\n//depot/c.txt\n"));
  EXPECT_TRUE(wait_for_rows({"1, alice@ws", "2, alice@ws", "  //depot/d.txt#0"}));
}

TEST_F(WorklistCommands, FolderWithSomeOfItsFilesRevertsByNumberOnce)
{
  two_worklists();
  click("2, alice@ws");
  click("//depot/a.txt#1", Qt::ControlModifier);
  ASSERT_EQ(run_action("revert_if_unchanged"), 1);
  auto reverts = path_requests(REVERT_FILES);
  ASSERT_EQ(reverts.size(), 1u);
  EXPECT_THAT(reverts[0].paths, ElementsAre("@2"));
  EXPECT_EQ(reverts[0].number, 1);
  EXPECT_THAT(request_types(), ElementsAre(REVERT_FILES));
}

TEST_F(WorklistCommands, FileOfAnotherSitesWorklistWithTheSameNumberIsLeftOut)
{
  ASSERT_EQ(add_ws_worklist("second"), 2);
  edit_files(2, {"//depot/a.txt"});
  seed_other_site({"//depot/bob.txt", "//depot/bob2.txt"});
  ASSERT_NE(open_view(), nullptr);
  ASSERT_EQ(run_action("show_all_worklists"), 1);
  ASSERT_TRUE(wait_for_rows({"1, bob@other", "2, bob@other", "1, alice@ws", "2, alice@ws"}));
  expand({"2, bob@other"});
  server.clear_received();
  // Folder 2@ws and a file of 2@other: the file is not part of the selected worklist, and is left out.
  click("2, alice@ws");
  click("//depot/bob.txt#0", Qt::ControlModifier);
  ASSERT_EQ(run_action("revert_if_unchanged"), 1);
  auto reverts = path_requests(REVERT_FILES);
  ASSERT_EQ(reverts.size(), 1u);
  EXPECT_THAT(reverts[0].paths, ElementsAre("@2"));
}

// A path names the current site's file on the server: alice's own added file of the path of bob's file would be
// committed or reverted in its place.
TEST_F(WorklistCommands, AnotherSitesFileIsLeftOutOfCommitAndRevert)
{
  ASSERT_EQ(add_ws_worklist("second"), 2);
  edit_files(2, {"//depot/a.txt"});
  add_files(1, {"//depot/bob.txt"});
  // Two files: one of them alone is not bob's whole worklist.
  seed_other_site({"//depot/bob.txt", "//depot/bob2.txt"});
  ASSERT_NE(open_view(), nullptr);
  ASSERT_EQ(run_action("show_all_worklists"), 1);
  ASSERT_TRUE(wait_for_rows({"1, bob@other", "2, bob@other", "1, alice@ws", "2, alice@ws"}));
  // Only bob's worklist 2 is expanded: its file is the one row of that name.
  expand({"2, bob@other"});
  const auto names_bob_txt = [](const std::vector<path_request_t> &requests) {
    for ( const path_request_t &request : requests )
      for ( const std::string &path : request.paths )
        if ( path == "//depot/bob.txt" )
          return true;
    return false;
  };
  for ( const char *action : {"commit", "revert"} )
  {
    SCOPED_TRACE(action);
    click("2, alice@ws");
    click("//depot/bob.txt#0", Qt::ControlModifier);
    server.clear_received();
    ui.clear();
    ui.script(ui_code_question, 1);
    // The worklist's own form is closed; no form for the files comes.
    std::vector<dialog_player_t::step_t> steps;
    if ( std::string(action) == "commit" )
      steps.emplace_back([](QDialog &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    dialog_player_t player(steps);
    (void)run_action(action);
    EXPECT_EQ(player.unexpected(), 0);
    EXPECT_FALSE(names_bob_txt(path_requests(MIGRATE_FILES)));
    EXPECT_FALSE(names_bob_txt(path_requests(REVERT_FILES)));
    EXPECT_TRUE(requests_of<commit_worklist_packet_t>(COMMIT_WORKLIST).empty());
    const qvector<worklist_file_t> first = worklist_files(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(str(first[0].path), "//depot/bob.txt");
    settle();
  }
}

TEST_F(WorklistCommands, OpeningAFileFollowsTheFileTreesRule)
{
  ASSERT_EQ(add_ws_worklist("second"), 2);
  edit_files(2, {"//depot/a.txt"});
  write_local(local("//depot/a.txt"), "alpha edited");
  seed_other_site({"//depot/bob.txt"});
  // This site has a file of its own at the path of bob's: it is not the file of bob's worklist.
  write_local(local("//depot/bob.txt"), "not bob's");
  test_assoc_finder_t finder;
  const std::string record = scratch + "/viewed";
  finder.by_extension["txt"] = {write_tool_script(scratch, "viewer.sh", record, 0), "", "", {}};
  ASSERT_NE(open_view(), nullptr);
  ASSERT_EQ(run_action("show_all_worklists"), 1);
  ASSERT_TRUE(wait_for_rows({"1, bob@other", "2, bob@other", "1, alice@ws", "2, alice@ws"}));
  expand({"2, bob@other", "2, alice@ws"});
  ui.clear();

  // Another site's file: absent here, nothing opens.
  double_click("//depot/bob.txt#0");
  settle();
  EXPECT_EQ(warnings(), std::vector<std::string> {"No openable files have been found"});
  click("//depot/bob.txt#0");
  press(Qt::Key_Return);
  settle();
  EXPECT_EQ(warnings().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(record));

  // This site's opened file opens with its viewer.
  ui.clear();
  click("//depot/a.txt#1");
  press(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(record); }, 5000));
  std::ifstream in(record);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "arg:" + local("//depot/a.txt"));
  EXPECT_TRUE(warnings().empty());
}

TEST_F(WorklistCommands, DeleteAsksOnlyForAWorklistWithFiles)
{
  two_worklists();
  // No: nothing happens to worklist 2.
  click("2, alice@ws");
  ui.script(ui_code_question, 0);
  ASSERT_EQ(run_action("DirTreeDelete"), 1);
  EXPECT_THAT(question_texts(),
              ElementsAre("HIDECANCEL\nDo you really want to delete worklist '2, alice@ws'?\nAll files in the worklist "
                          "will be reverted"));
  EXPECT_TRUE(path_requests(REVERT_FILES).empty());
  EXPECT_TRUE(requests_of<number_packet_t>(DEL_WORKLIST).empty());
  settle();
  // Yes: reverted by number, then deleted; the empty worklist 3 goes without a question.
  server.clear_received();
  ui.clear();
  click("2, alice@ws");
  click("3, alice@ws", Qt::ControlModifier);
  ui.script(ui_code_question, 1);
  ASSERT_EQ(run_action("DirTreeDelete"), 1);
  EXPECT_EQ(question_texts().size(), 1u);
  auto reverts = path_requests(REVERT_FILES);
  ASSERT_EQ(reverts.size(), 1u);
  EXPECT_THAT(reverts[0].paths, ElementsAre("@2"));
  const auto deletes = requests_of<number_packet_t>(DEL_WORKLIST);
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_EQ(deletes[0].number, 2);
  EXPECT_EQ(deletes[1].number, 3);
  EXPECT_TRUE(wait_for_rows({"1, alice@ws"}));
  shoot("after_delete");
}

// A worklist and a file of another worklist: the worklist is deleted, the file is left where it is, nothing is asked.
TEST_F(WorklistCommands, DeleteOfAWorklistWithAFileOfAnotherLeavesTheFile)
{
  two_worklists();
  click("3, alice@ws");
  click("//depot/a.txt#1", Qt::ControlModifier);
  ASSERT_EQ(run_action("DirTreeDelete"), 1);
  const auto deletes = requests_of<number_packet_t>(DEL_WORKLIST);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].number, 3);
  EXPECT_TRUE(path_requests(REVERT_FILES).empty());
  EXPECT_TRUE(question_texts().empty());
  EXPECT_EQ(worklist_files(2).size(), 2u);
}

// Delete on two worklists; while the first question is open the view reloads with a new first row (a worklist of
// a site listed before ws): the second worklist deleted is the one chosen.
TEST_F(WorklistCommands, DeleteOfTwoWorklistsDeletesTheChosenOnesAfterAReloadMovedTheRows)
{
  ASSERT_EQ(add_ws_worklist("second"), 2);
  ASSERT_EQ(add_ws_worklist("third"), 3);
  edit_files(2, {"//depot/a.txt"});
  edit_files(3, {"//depot/b.txt"});
  ASSERT_NE(open_view(), nullptr);
  ASSERT_EQ(run_action("show_all_worklists"), 1);
  ASSERT_TRUE(wait_for_rows({"1, alice@ws", "2, alice@ws", "3, alice@ws"}));
  click("2, alice@ws");
  click("3, alice@ws", Qt::ControlModifier);
  server.clear_received();
  bool reloaded = false;
  ui.handle_code(ui_code_question, [&](va_list) -> int64_t {
    if ( !reloaded )
    {
      reloaded = true;
      server.repository().add_site("aaa", "bob", site_root + "-aaa", "bob-pc");
      reload();
    }
    return 1;
  });
  ASSERT_EQ(run_action("DirTreeDelete"), 1);
  ui.handle_code(ui_code_question, {});
  ASSERT_TRUE(reloaded);
  const auto deletes = requests_of<number_packet_t>(DEL_WORKLIST);
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_EQ(deletes[0].number, 2);
  EXPECT_EQ(deletes[1].number, 3);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(WorklistCommands, DeletingFilesListsThirtyOfThirtyFive)
{
  ASSERT_EQ(add_ws_worklist("many"), 2);
  std::vector<std::string> paths;
  for ( int i = 0; i < 35; ++i )
    paths.push_back("//depot/new/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt");
  add_files(2, paths);
  ASSERT_NE(open_view(), nullptr);
  server.clear_received();
  click(paths.front() + "#0");
  click(paths.back() + "#0", Qt::ShiftModifier);
  // The unchanged-only revert reverts none of them (added files): all 35 are asked about.
  ui.script(ui_code_question, 1);
  ASSERT_EQ(run_action("DirTreeDelete"), 1);
  const std::vector<std::string> questions = question_texts();
  ASSERT_EQ(questions.size(), 1u);
  std::string expected = "HIDECANCEL\nDo you really want to revert these files?\n";
  for ( size_t i = 0; i < 30; ++i )
    expected += paths[i] + "\n";
  expected += "... + 5 more\n";
  EXPECT_EQ(questions[0], expected);
  auto reverts = path_requests(REVERT_FILES);
  ASSERT_EQ(reverts.size(), 2u);
  EXPECT_EQ(reverts[0].number, 1);
  EXPECT_EQ(reverts[1].number, 0);
  EXPECT_EQ(reverts[1].paths, paths);
  EXPECT_TRUE(requests_of<number_packet_t>(DEL_WORKLIST).empty());
}

TEST_F(WorklistCommands, DeleteLabelFollowsTheSelection)
{
  two_worklists();
  ui_action_t *remove = find_ui_action("DirTreeDelete");
  ASSERT_NE(remove, nullptr);
  click("2, alice@ws");
  view->form_activate();
  app().refresh_actions(UPDACT_ACTION_RAN, nullptr, nullptr);
  EXPECT_EQ(remove->qaction()->text(), "Delete worklist...");
  EXPECT_TRUE(remove->qaction()->isEnabled());
  click("//depot/a.txt#1", Qt::ControlModifier);
  app().refresh_actions(UPDACT_ACTION_RAN, nullptr, nullptr);
  EXPECT_EQ(remove->qaction()->text(), "Delete worklist(s) / file(s)");
  // Only file items: no new worklist from them.
  click("//depot/a.txt#1");
  app().refresh_actions(UPDACT_ACTION_RAN, nullptr, nullptr);
  ui_action_t *insert = find_ui_action("DirTreeInsert");
  ASSERT_NE(insert, nullptr);
  EXPECT_FALSE(insert->qaction()->isEnabled());
}

TEST_F(WorklistCommands, CommitEditAndViewStatesFollowTheSelection)
{
  two_worklists();
  view->form_activate();
  struct case_t
  {
    const char *name;
    std::vector<std::string> rows;
    bool commit, edit, view;
  };
  const case_t cases[] = {
    {"own worklist with unchanged files", {"2, alice@ws"}, true, true, false},
    {"own empty worklist", {"3, alice@ws"}, false, true, false},
    {"a file of a committable worklist", {"//depot/a.txt#1"}, true, false, false},
    {"the empty worklist first, then the committable one", {"3, alice@ws", "2, alice@ws"}, true, true, false},
  };
  for ( const case_t &c : cases )
  {
    SCOPED_TRACE(c.name);
    for ( size_t i = 0; i < c.rows.size(); ++i )
      click(c.rows[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    app().refresh_actions(UPDACT_ACTION_RAN, nullptr, nullptr);
    EXPECT_EQ(find_ui_action("commit")->qaction()->isEnabled(), c.commit);
    EXPECT_EQ(find_ui_action("edit_worklist")->qaction()->isEnabled(), c.edit);
    EXPECT_EQ(find_ui_action("view_worklist")->qaction()->isEnabled(), c.view);
  }
  // The commit test asks the server nothing.
  EXPECT_TRUE(requests_of<two_names_number_packet_t>(GET_WORKLIST_FILES).empty());
}

TEST_F(WorklistCommands, AddWorklistSelectsItAndAnEmptyReplyStops)
{
  two_worklists();
  ui.script_value("fresh");
  ASSERT_EQ(run_action("DirTreeInsert"), 1);
  EXPECT_TRUE(wait_for_rows({"1, alice@ws", "2, alice@ws", "  //depot/a.txt#1", "  //depot/b.txt#1", "3, alice@ws",
                             "4, alice@ws"}));
  const auto lists = requests_of<two_names_number_packet_t>(GET_WORKLISTS);
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(lists[0].number, 4);
  const QModelIndexList selected = view->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].data().toString(), "4, alice@ws");
  shoot("added");

  // The server lists nothing for the new worklist: reported, nothing shown for it.
  ui.clear();
  server_fault_t fault;
  fault.action = server_fault_t::raw_reply;
  fault.on_type = GET_WORKLISTS;
  fault.frames = {packet_frame(worklist_list_packet_t(GET_WORKLISTS_RESULT))};
  server.add_fault(fault);
  ui.script_value("lost");
  (void)run_action("DirTreeInsert");
  EXPECT_FALSE(row("5, alice@ws").isValid());
  const auto boxes = ui.requests_of(ui_code_message);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(boxes[0].text, HasSubstr("Failed to retrieve worklists"));
  // A cancelled description sends nothing.
  server.clear_received();
  (void)run_action("DirTreeInsert");
  EXPECT_TRUE(request_types().empty());
}

TEST_F(WorklistCommands, AddAndDeleteKeepTheirSelectionByPathWhenAnotherSiteSortsAfter)
{
  // The server lists site "zed" after ws: a new worklist of ws comes before zed's folders once reloaded.
  seed_other_site({"//depot/bob.txt"}, "zed");
  ASSERT_NE(open_view(), nullptr);
  ASSERT_EQ(run_action("show_all_worklists"), 1);
  ASSERT_TRUE(wait_for_rows({"1, alice@ws", "1, bob@zed", "2, bob@zed"}));
  const auto selected = [&] {
    std::vector<std::string> texts;
    for ( const QModelIndex &index : view->selectionModel()->selectedRows() )
      texts.push_back(index.data().toString().toStdString());
    return texts;
  };
  click("1, alice@ws");
  ui.script_value("fresh");
  ASSERT_EQ(run_action("DirTreeInsert"), 1);
  ASSERT_TRUE(wait_for_rows({"1, alice@ws", "2, alice@ws", "1, bob@zed", "2, bob@zed"}));
  EXPECT_THAT(selected(), ElementsAre("2, alice@ws"));
  EXPECT_EQ(view->currentIndex().data().toString(), "2, alice@ws");

  // The new, empty worklist goes; bob's worklist, the last one selected, is skipped and stays selected.
  click("2, alice@ws");
  click("1, bob@zed", Qt::ControlModifier);
  server.clear_received();
  ASSERT_EQ(run_action("DirTreeDelete"), 1);
  ASSERT_TRUE(wait_for_rows({"1, alice@ws", "1, bob@zed", "2, bob@zed"}));
  const auto deletes = requests_of<number_packet_t>(DEL_WORKLIST);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].number, 2);
  EXPECT_THAT(selected(), ElementsAre("1, bob@zed"));
  EXPECT_EQ(view->currentIndex().data().toString(), "1, bob@zed");
}

TEST_F(WorklistCommands, RevertLeavesAnotherSitesWorklistOfTheSameNumberAlone)
{
  // alice's worklist 2: a.txt opened for edit, unchanged; her worklist 1: b.txt opened and edited.
  ASSERT_EQ(add_ws_worklist("mine"), 2);
  edit_files(2, {"//depot/a.txt"});
  edit_files(1, {"//depot/b.txt"});
  write_local(local("//depot/b.txt"), "beta edited");
  seed_other_site({"//depot/bob.txt"});
  ASSERT_NE(open_view(), nullptr);
  ASSERT_EQ(run_action("show_all_worklists"), 1);
  ASSERT_TRUE(wait_for_rows({"1, bob@other", "2, bob@other", "1, alice@ws", "2, alice@ws"}));
  expand({"1, alice@ws"});
  // bob's worklist 2 and the file of alice's worklist 1 selected; alice's worklist 2 is not.
  for ( const char *action : {"revert_if_unchanged", "revert"} )
  {
    SCOPED_TRACE(action);
    click("2, bob@other");
    click("//depot/b.txt#1", Qt::ControlModifier);
    server.clear_received();
    ui.clear();
    ui.script(ui_code_question, 0);
    (void)run_action(action);
    const auto reverts = path_requests(REVERT_FILES);
    // b.txt is all of alice's worklist 1: that worklist is reverted, by number.
    ASSERT_EQ(reverts.size(), 1u);
    EXPECT_THAT(reverts[0].paths, ElementsAre("@1"));
    if ( std::string(action) == "revert" )
    {
      EXPECT_THAT(question_texts(),
                  ElementsAre("HIDECANCEL\nDo you really want to revert these files?\n//depot/b.txt\n"));
    }
    // alice's worklist 2 still holds its file, and her edit is on disk.
    ASSERT_EQ(worklist_files(2).size(), 1u);
    EXPECT_EQ(str(worklist_files(2)[0].path), "//depot/a.txt");
    EXPECT_EQ(read_file(local("//depot/b.txt")), "beta edited");
    settle();
  }
}

TEST_F(WorklistCommands, DragAndDropMovesFiles)
{
  two_worklists();
  dirtree_item_model_base_t *model = view->worklists_model();
  // A worklist folder dragged onto another worklist: all its files.
  std::unique_ptr<QMimeData> folder(model->mimeData({row("2, alice@ws")}));
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(drop_on(*folder, row("3, alice@ws")));
  auto moves = path_requests(MIGRATE_FILES);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_THAT(moves[0].paths, ElementsAre("//depot/a.txt", "//depot/b.txt"));
  EXPECT_EQ(moves[0].number, 3);
  EXPECT_TRUE(wait_for_rows({"1, alice@ws", "2, alice@ws", "3, alice@ws", "  //depot/a.txt#1", "  //depot/b.txt#1"}));
  shoot("after_drop");
  // One file onto worklist 1.
  server.clear_received();
  std::unique_ptr<QMimeData> file(model->mimeData({row("//depot/a.txt#1")}));
  EXPECT_TRUE(drop_on(*file, row("1, alice@ws")));
  moves = path_requests(MIGRATE_FILES);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_THAT(moves[0].paths, ElementsAre("//depot/a.txt"));
  EXPECT_EQ(moves[0].number, 1);
  wait_for_reload();
  // Onto a file item or the empty area: nothing.
  server.clear_received();
  std::unique_ptr<QMimeData> again(model->mimeData({row("3, alice@ws")}));
  (void)drop_on(*again, row("//depot/b.txt#1"));
  (void)drop_on(*again, QModelIndex());
  EXPECT_TRUE(path_requests(MIGRATE_FILES).empty());
}

TEST_F(WorklistCommands, ForeignDropPayloadsDoNothing)
{
  two_worklists();
  const QStringList formats = view->worklists_model()->mimeTypes();
  ASSERT_FALSE(formats.isEmpty());
  std::unique_ptr<QMimeData> real(view->worklists_model()->mimeData({row("2, alice@ws")}));
  const QByteArray genuine = real->data(formats[0]);
  std::vector<QByteArray> payloads = {QByteArray(), QByteArray("garbage"), QByteArray(64, '\xff'),
                                      genuine.left(genuine.size() / 2), genuine + QByteArray(9, '\x01')};
  // The genuine bytes with every byte flipped in turn: pointers and counts from another program.
  for ( int i = 0; i < genuine.size(); ++i )
  {
    QByteArray flipped = genuine;
    flipped[i] = char(flipped[i] ^ 0x5a);
    payloads.push_back(flipped);
  }
  for ( const QByteArray &bytes : payloads )
  {
    QMimeData data;
    data.setData(formats[0], bytes);
    (void)drop_on(data, row("3, alice@ws"));
  }
  // Nothing but the genuine payload may move files; the view still answers.
  for ( const path_request_t &move : path_requests(MIGRATE_FILES) )
    EXPECT_THAT(move.paths, ElementsAre("//depot/a.txt", "//depot/b.txt"));
  EXPECT_TRUE(row("3, alice@ws").isValid());
}

TEST_F(WorklistCommands, CutAndPasteMovesFiles)
{
  two_worklists();
  click("//depot/b.txt#1");
  ASSERT_EQ(run_action("DirTreeCutSelection"), 1);
  click("3, alice@ws");
  ASSERT_EQ(run_action("DirTreePasteCut"), 1);
  const auto moves = path_requests(MIGRATE_FILES);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_THAT(moves[0].paths, ElementsAre("//depot/b.txt"));
  EXPECT_EQ(moves[0].number, 3);
}

// A worklist number names the current site's worklist on the server: a drop or paste onto bob's worklist 2 would
// move alice's file into her own worklist 2. Nor does a file of bob's move by its path into alice's worklist.
TEST_F(WorklistCommands, DropOrPasteAcrossSitesMovesNothing)
{
  ASSERT_EQ(add_ws_worklist("second"), 2);
  edit_files(1, {"//depot/a.txt"});
  seed_other_site({"//depot/bob.txt"}, "bob-ws");
  ASSERT_NE(open_view(), nullptr);
  ASSERT_EQ(run_action("show_all_worklists"), 1);
  ASSERT_TRUE(wait_for_rows({"1, bob@bob-ws", "2, bob@bob-ws", "1, alice@ws", "2, alice@ws"}));
  expand({"1, alice@ws", "2, bob@bob-ws"});
  server.clear_received();
  ui.clear();
  dirtree_item_model_base_t *model = view->worklists_model();
  std::unique_ptr<QMimeData> mine(model->mimeData({row("//depot/a.txt#1")}));
  ASSERT_NE(mine, nullptr);
  EXPECT_FALSE(drop_on(*mine, row("2, bob@bob-ws")));
  std::unique_ptr<QMimeData> bobs(model->mimeData({row("//depot/bob.txt#0")}));
  ASSERT_NE(bobs, nullptr);
  (void)drop_on(*bobs, row("2, alice@ws"));
  click("//depot/a.txt#1");
  (void)run_action("DirTreeCutSelection");
  click("2, bob@bob-ws");
  (void)run_action("DirTreePasteCut");
  EXPECT_TRUE(path_requests(MIGRATE_FILES).empty());
  ASSERT_EQ(worklist_files(1).size(), 1u);
  EXPECT_EQ(str(worklist_files(1)[0].path), "//depot/a.txt");
  EXPECT_TRUE(worklist_files(2).empty());
  for ( const std::string &line : log_lines() )
    EXPECT_NE(line.rfind("ok", 0), 0u) << line;
}

// "Migrate to another worklist..." over alice's file and a file of bob's worklist: only hers moves; bob's path would
// move her own file of that path.
TEST_F(WorklistCommands, MigrateLeavesAnotherSitesFileOut)
{
  ASSERT_EQ(add_ws_worklist("second"), 2);
  ASSERT_EQ(add_ws_worklist("third"), 3);
  edit_files(2, {"//depot/a.txt"});
  add_files(1, {"//depot/bob.txt"});
  seed_other_site({"//depot/bob.txt", "//depot/bob2.txt"});
  ASSERT_NE(open_view(), nullptr);
  ASSERT_EQ(run_action("show_all_worklists"), 1);
  ASSERT_TRUE(wait_for_rows({"1, bob@other", "2, bob@other", "1, alice@ws", "2, alice@ws", "3, alice@ws"}));
  expand({"2, bob@other", "2, alice@ws"});
  click("//depot/a.txt#1");
  click("//depot/bob.txt#0", Qt::ControlModifier);
  server.clear_received();
  // The "Choose worklist" dialog, once it runs: worklist 3.
  bool chosen = false;
  std::function<void()> choose = [&] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    auto *picker = dialog != nullptr ? dialog->findChild<worklists_dirtree_widget_t *>() : nullptr;
    if ( picker == nullptr )
    {
      QTimer::singleShot(20, choose);
      return;
    }
    for ( int r = 0; r < picker->model()->rowCount(picker->rootIndex()); ++r )
    {
      const QModelIndex index = picker->model()->index(r, 0, picker->rootIndex());
      if ( index.data().toString() == "3, alice@ws" )
      {
        chosen = true;
        const QPoint at = picker->visualRect(index).center();
        QTest::mouseClick(picker->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(picker->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return;
      }
    }
    dialog->reject();
  };
  QTimer::singleShot(20, choose);
  (void)run_action("migrate_file_to_worklist");
  ASSERT_TRUE(chosen);
  const auto moves = path_requests(MIGRATE_FILES);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_THAT(moves[0].paths, ElementsAre("//depot/a.txt"));
  EXPECT_EQ(moves[0].number, 3);
  ASSERT_EQ(worklist_files(1).size(), 1u);
  EXPECT_EQ(str(worklist_files(1)[0].path), "//depot/bob.txt");
}

// Acted on again before the view reloaded. The reload that a command asks for through the refresh of its widget
// kinds is held back, as when the user is quicker than it.
//
// Delete: the view reloads from its own operation before any next command (the next update pass applies it), and
// selects the deleted worklist's neighbour by its row; a second Delete acts on that one, after its question.
TEST_F(WorklistCommands, DeleteTwiceDeletesOnceThenAsksAboutTheNextSelectedWorklist)
{
  two_worklists();
  click("3, alice@ws");
  app().refresh_actions(UPDACT_ACTION_RAN, nullptr, nullptr);
  ui_action_t *remove = find_ui_action("DirTreeDelete");
  ASSERT_NE(remove, nullptr);
  ASSERT_TRUE(trigger_ui_action(remove));
  app().refresh_actions(UPDACT_ACTION_RAN, nullptr, nullptr);
  ui.script(ui_code_question, 0);
  (void)trigger_ui_action(remove);
  const auto deletes = requests_of<number_packet_t>(DEL_WORKLIST);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].number, 3);
  EXPECT_THAT(question_texts(),
              ElementsAre("HIDECANCEL\nDo you really want to delete worklist '2, alice@ws'?\nAll files in the worklist "
                          "will be reverted"));
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(worklist_files(2).size(), 2u);
}

TEST_F(WorklistCommands, RevertTwiceBeforeTheReloadAsksOnce)
{
  two_worklists();
  write_local(local("//depot/a.txt"), "alpha edited");
  write_local(local("//depot/b.txt"), "beta");
  click("2, alice@ws");
  for ( int run = 0; run < 2; ++run )
  {
    ui.script(ui_code_question, 1);
    ASSERT_EQ(run_action("revert"), 1);
    app().refresh_widgets(~uint64_t(0), false);
    settle();
  }
  // The second run finds nothing left to revert: the unchanged-only revert by number and a look at the files.
  EXPECT_EQ(question_texts().size(), 1u);
  const auto reverts = path_requests(REVERT_FILES);
  ASSERT_EQ(reverts.size(), 3u);
  EXPECT_THAT(reverts[1].paths, ElementsAre("//depot/a.txt"));
  EXPECT_THAT(reverts[2].paths, ElementsAre("@2"));
  EXPECT_TRUE(worklist_files(2).empty());
  EXPECT_EQ(read_file(local("//depot/a.txt")), "alpha");
}

TEST_F(WorklistCommands, MoveTwiceBeforeTheReloadLeavesTheFileWhereTheFirstPutIt)
{
  two_worklists();
  std::unique_ptr<QMimeData> file(view->worklists_model()->mimeData({row("//depot/a.txt#1")}));
  for ( int run = 0; run < 2; ++run )
  {
    EXPECT_TRUE(drop_on(*file, row("3, alice@ws")));
    app().refresh_widgets(~uint64_t(0), false);
    settle();
  }
  const auto moves = path_requests(MIGRATE_FILES);
  ASSERT_EQ(moves.size(), 2u);
  for ( const path_request_t &move : moves )
  {
    EXPECT_THAT(move.paths, ElementsAre("//depot/a.txt"));
    EXPECT_EQ(move.number, 3);
  }
  ASSERT_EQ(worklist_files(3).size(), 1u);
  EXPECT_EQ(str(worklist_files(3)[0].path), "//depot/a.txt");
  EXPECT_TRUE(warnings().empty());
}

// The worklist 2 with a.txt and b.txt edited and written locally, so that a commit can read them.
class WorklistCommits : public WorklistCommands
{
protected:
  void SetUp() override
  {
    WorklistCommands::SetUp();
    write_local(local("//depot/a.txt"), "alpha 2");
    write_local(local("//depot/b.txt"), "beta 2");
    two_worklists();
  }
  std::vector<std::pair<int32_t, int32_t>> commits() const
  {
    std::vector<std::pair<int32_t, int32_t>> out;
    for ( const commit_worklist_packet_t &packet : requests_of<commit_worklist_packet_t>(COMMIT_WORKLIST) )
      out.emplace_back(packet.worklist, packet.force);
    return out;
  }
};

TEST_F(WorklistCommits, AllFilesOfAWorklistOpenItsFormSomeOpenTheNewWorklistForm)
{
  click("//depot/a.txt#1");
  click("//depot/b.txt#1", Qt::ControlModifier);
  std::string title;
  {
    dialog_player_t player({[&](QDialog &dialog) {
      title = dialog.windowTitle().toStdString();
      (void)save_screenshot(dialog, "worklist_form");
      click_button(dialog, "Commit");
    }});
    ASSERT_EQ(run_action("commit"), 1);
    EXPECT_EQ(player.played(), 1u);
  }
  EXPECT_EQ(title, "Worklist #2");
  EXPECT_THAT(commits(), ElementsAre(std::pair {2, 0}));
}

TEST_F(WorklistCommits, SomeFilesCommitThroughANewWorklist)
{
  click("//depot/a.txt#1");
  std::string title;
  {
    dialog_player_t player({[&](QDialog &dialog) {
      title = dialog.windowTitle().toStdString();
      const std::vector<text_area_t *> areas = text_areas(dialog);
      ASSERT_FALSE(areas.empty());
      type_text(areas[0], "part of it");
      (void)save_screenshot(dialog, "commit_files_form");
      click_button(dialog, "Commmit");
    }});
    ASSERT_EQ(run_action("commit"), 1);
    EXPECT_EQ(player.played(), 1u);
  }
  EXPECT_EQ(title, "Commit files to new worklist");
  const auto moves = path_requests(MIGRATE_FILES);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_THAT(moves[0].paths, ElementsAre("//depot/a.txt"));
  EXPECT_EQ(moves[0].number, 4);
  EXPECT_THAT(commits(), ElementsAre(std::pair {4, 0}));
}

TEST_F(WorklistCommits, SaveLeavesTheFilesInTheNewWorklistUncommitted)
{
  click("//depot/a.txt#1");
  {
    dialog_player_t player({[&](QDialog &dialog) {
      const std::vector<text_area_t *> areas = text_areas(dialog);
      ASSERT_FALSE(areas.empty());
      type_text(areas[0], "later");
      click_button(dialog, "Save");
    }});
    ASSERT_EQ(run_action("commit"), 1);
    EXPECT_EQ(player.played(), 1u);
  }
  const auto moves = path_requests(MIGRATE_FILES);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_THAT(moves[0].paths, ElementsAre("//depot/a.txt"));
  EXPECT_EQ(str(worklist_record(moves[0].number).description), "later");
  EXPECT_TRUE(commits().empty());
  EXPECT_EQ(worklist_files(moves[0].number).size(), 1u);
}

TEST_F(WorklistCommits, ActivationChoosesCommitOrEdit)
{
  // Committable: double click runs "commit" (the form with its Commit button).
  bool has_commit = false;
  {
    dialog_player_t player({[&](QDialog &dialog) {
      has_commit = worklist_button(dialog, "Commit") != nullptr;
      QTest::keyClick(&dialog, Qt::Key_Escape);
    }});
    double_click("2, alice@ws");
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.played() == 1; }));
  }
  EXPECT_TRUE(has_commit);
  EXPECT_TRUE(commits().empty());
  // A file whose site revision is behind: "edit_worklist" for its owner (Save and Close, no Commit).
  (void)server.repository().commit_files("bob", "ws", "newer", {{"//depot/a.txt", "alpha 3"}});
  reload();
  has_commit = true;
  bool has_save = false;
  {
    dialog_player_t player({[&](QDialog &dialog) {
      has_commit = worklist_button(dialog, "Commit") != nullptr;
      has_save = worklist_button(dialog, "Save") != nullptr;
      QTest::keyClick(&dialog, Qt::Key_Escape);
    }});
    click("2, alice@ws");
    press(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.played() == 1; }));
  }
  EXPECT_FALSE(has_commit);
  EXPECT_TRUE(has_save);
}

TEST_F(WorklistCommits, EnterOnTwoWorklistsShowsEachFormOnce)
{
  ASSERT_EQ(app().facade.migrate_files({qstring("//depot/b.txt")}, 3), 0);
  reload();
  click("2, alice@ws");
  click("3, alice@ws", Qt::ControlModifier);
  server.clear_received();
  ui.clear();
  std::vector<std::string> titles;
  {
    const auto commit = [&](QDialog &dialog) {
      titles.push_back(dialog.windowTitle().toStdString());
      click_button(dialog, "Commit");
    };
    dialog_player_t player({commit, commit});
    press(Qt::Key_Return);
    EXPECT_EQ(player.played(), 2u);
    EXPECT_EQ(player.unexpected(), 0);
  }
  EXPECT_THAT(titles, ElementsAre("Worklist #2", "Worklist #3"));
  EXPECT_THAT(commits(), ElementsAre(std::pair {2, 0}, std::pair {3, 0}));
  EXPECT_TRUE(warnings().empty());
}

// Each worklist gets the command that its own state asks for, and only that one: the committable worklist its commit
// form, the one whose file is behind its edit form.
TEST_F(WorklistCommits, EnterOnTwoWorklistsActsOnEachWithItsOwnCommand)
{
  ASSERT_EQ(app().facade.migrate_files({qstring("//depot/b.txt")}, 3), 0);
  (void)server.repository().commit_files("bob", "ws", "newer", {{"//depot/b.txt", "beta 3"}});
  reload();
  click("2, alice@ws");
  click("3, alice@ws", Qt::ControlModifier);
  ui.clear();
  struct form_t
  {
    std::string title;
    bool commit;
    bool save;
  };
  std::vector<form_t> forms;
  {
    const auto look = [&](QDialog &dialog) {
      forms.push_back({dialog.windowTitle().toStdString(), worklist_button(dialog, "Commit") != nullptr,
                       worklist_button(dialog, "Save") != nullptr});
      QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    dialog_player_t player({look, look});
    press(Qt::Key_Return);
  }
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[0].title, "Worklist #2");
  EXPECT_TRUE(forms[0].commit);
  EXPECT_EQ(forms[1].title, "Worklist #3");
  EXPECT_FALSE(forms[1].commit);
  EXPECT_TRUE(forms[1].save);
  EXPECT_TRUE(commits().empty());
}

// The view reloads while the first form is open (the worklist it committed is gone): the command still acts on the
// worklists chosen, read before the first form.
TEST_F(WorklistCommits, AReloadWhileAFormIsOpenChangesNothingTheCommitActsOn)
{
  ASSERT_EQ(app().facade.migrate_files({qstring("//depot/b.txt")}, 3), 0);
  reload();
  click("2, alice@ws");
  click("3, alice@ws", Qt::ControlModifier);
  server.clear_received();
  std::vector<std::string> titles;
  {
    dialog_player_t player({[&](QDialog &dialog) {
                              titles.push_back(dialog.windowTitle().toStdString());
                              click_button(dialog, "Commit");
                              reload();
                              EXPECT_FALSE(row("2, alice@ws").isValid());
                            },
                            [&](QDialog &dialog) {
                              titles.push_back(dialog.windowTitle().toStdString());
                              click_button(dialog, "Commit");
                            }});
    ASSERT_EQ(run_action("commit"), 1);
  }
  EXPECT_THAT(titles, ElementsAre("Worklist #2", "Worklist #3"));
  EXPECT_THAT(commits(), ElementsAre(std::pair {2, 0}, std::pair {3, 0}));
  EXPECT_TRUE(warnings().empty());
}

// Commit through Enter, then, before the view reloaded, Enter, a double click and the commit action on the worklist
// still shown: it was committed, nothing is shown or sent for it.
TEST_F(WorklistCommits, AWorklistJustCommittedIsNotActedOnAgainBeforeTheReload)
{
  click("2, alice@ws");
  {
    dialog_player_t player({[](QDialog &dialog) { click_button(dialog, "Commit"); }});
    press(Qt::Key_Return);
    ASSERT_EQ(player.played(), 1u);
  }
  ASSERT_THAT(commits(), ElementsAre(std::pair {2, 0}));
  app().refresh_widgets(~uint64_t(0), false);
  settle();
  ASSERT_TRUE(row("2, alice@ws").isValid());
  server.clear_received();
  ui.clear();
  {
    dialog_player_t player({});
    click("2, alice@ws");
    press(Qt::Key_Return);
    double_click("2, alice@ws");
    (void)run_action("commit");
    (void)run_action("edit_worklist");
    settle();
    EXPECT_EQ(player.unexpected(), 0);
  }
  EXPECT_TRUE(commits().empty());
  EXPECT_TRUE(warnings().empty());
  // The reload takes the committed worklist away.
  reload();
  EXPECT_TRUE(wait_for_rows({"1, alice@ws", "3, alice@ws"}));
}

} // namespace
