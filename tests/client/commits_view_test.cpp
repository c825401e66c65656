// The Commits view and the commit details form against the test server, driven with real keys and clicks.
#include "client/app/akui_app.h"
#include "client/app/client_actions.h"
#include "client/app/desktop_factories.h"
#include "client/app/options_dialog.h"
#include "client/commands/revert_sync_commands.h"
#include "client/views/commit_details_form.h"
#include "client/views/commits_view.h"
#include "core/registry.h"
#include "forms/form_widget.h"
#include "forms/text/text_area.h"
#include "repo/packets_sites.h"
#include "tests/client/file_history_fixture.h"
#include "tests/client/worklist_fixture.h"
#include "tests/ui/app/event_pump.h"
#include "tests/ui/app/popup_dispatch.h"
#include "tests/ui/app/screenshots.h"
#include "ui/docks/desktop_widgets.h"
#include "ui/docks/dock_area.h"
#include "ui/docks/dock_containers.h"
#include "ui/docks/dock_node.h"
#include "ui/docks/dock_widget.h"
#include "ui/ui_action_registry.h"
#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"

#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The registry key under which the commit count value is kept. SetUp and TearDown both remove the
// value, so each test starts with none stored.
constexpr char config_key[] = "Config";

// Adds a second site for bob and two commits to the worklist fixture, so the server lists three
// commits. Commit 1 is alice's import, then bob_commit, then alice_commit. The helpers drive the
// view and the details forms through real clicks and keys, and find rows by commit number.
class commits_view_test_t : public worklist_test_t
{
protected:
  void SetUp() override
  {
    // The base fixture is set up first, because the repository calls below use its server.
    worklist_test_t::SetUp();
    (void)registry_remove_value(ncommits_value_name, config_key);
    // Commit 1 "import" is alice's; 2 is bob's, 3 alice's again.
    server.repository().add_site("bws", "bob", site_root + "-bob", "bob-pc");
    // The numbers the repository hands out are kept, and the tests find rows by them instead of
    // assuming positions.
    bob_commit = server.repository().commit_files("bob", "bws", "bob's fix", {{"//depot/c.txt", "gamma"}});
    alice_commit = server.repository().commit_files("alice", "ws", "alice's change",
                                                    {{"//depot/a.txt", "alpha 2"}, {"//depot/d.txt", "delta"}});
  }

  void TearDown() override
  {
    // Passing true here and in no_commit_form is how any commit form is found. Lookups for one
    // commit pass its full title with false.
    while ( form_widget_t *form = find_form_widget_by_title("Commit #", true) )
      delete form;
    if ( chooser_widget_t *widget = find_commits_widget() )
      close_view(widget);
    (void)registry_remove_value(ncommits_value_name, config_key);
    // The base tear-down runs last, after the forms and the view that use its connection are gone.
    worklist_test_t::TearDown();
  }

  // True once no commit form is left. A form closed by its own button goes with its dock through deleteLater,
  // which the tests' event pumping runs only when asked (a test's click is not inside an event loop).
  static bool no_commit_form()
  {
    // Runs the deferred deletions now, so a form closed by its own button is really gone before
    // the lookup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return find_form_widget_by_title("Commit #", true) == nullptr;
  }

  // Closes the view's dock and waits until it is gone.
  static void close_view(chooser_widget_t *widget)
  {
    // A closed view's dock stays for its next showing: the widget goes by hand.
    QPointer<QWidget> alive = widget;
    // The short wait lets the close's queued events run first. If they already destroyed the
    // widget, the QPointer is null and the delete does nothing.
    akui_app()->close_hosted_widget(widget, 0);
    QTest::qWait(10);
    delete alive.data();
    EXPECT_EQ(find_commits_widget(), nullptr);
  }

  // Logs the client in again as another user with a site of that user.
  void log_in_as(const char *user, const char *password, const char *site)
  {
    // A new TLS connection is logged in and given the user's site. Any failed ASSERT ends only
    // this helper, so callers check their own results afterwards.
    auto connection = connect(transport_t::tls);
    ASSERT_NE(connection, nullptr);
    qstring error;
    ASSERT_TRUE(connection->login(&error, user, password, "host")) << error.c_str();
    ASSERT_EQ(connection->use_site(nullptr, site, ""), 0) << error_detail();
    // The application takes the connection and then refreshes its server info from it.
    app().set_connection(std::move(connection));
    ASSERT_EQ(app().facade.get_arkive_info(&app().server_info), 0);
    // Earlier requests and UI records are dropped, so checks see only what happens after this
    // login.
    server.clear_received();
    ui.clear();
  }

  // Opens the view through its action and waits for its rows.
  chooser_widget_t *open_view(size_t rows)
  {
    // The view exists as soon as the action returns 1, but its rows arrive later, hence the pump
    // until rowCount matches.
    EXPECT_EQ(find_ui_action("open_commits_widget")->run_from_ui(), 1);
    chooser_widget_t *widget = find_commits_widget();
    EXPECT_NE(widget, nullptr);
    // Returns null after recording the failure, and each caller's ASSERT_NE stops its test.
    if ( widget == nullptr )
      return nullptr;
    EXPECT_TRUE(pump_until([&] { return size_t(widget->table_model()->rowCount()) == rows; }))
      << widget->table_model()->rowCount();
    return widget;
  }

  static commits_chooser_t &source_of(chooser_widget_t *widget)
  {
    // The view's source as the commits chooser. Its commits() list is indexed by the row numbers
    // that get_selected_indexes returns.
    return *dynamic_cast<commits_chooser_t *>(widget->source());
  }

  // The view row that shows the commit number.
  static int view_row_of(chooser_widget_t *widget, int32_t number)
  {
    // Compares the text of column 0 with the number. When no row matches, the failure is recorded
    // and row 0 is returned, so the caller goes on.
    const QAbstractItemModel *model = widget->table_model();
    for ( int row = 0; row < model->rowCount(); ++row )
      if ( model->index(row, 0).data().toString() == QString::number(number) )
        return row;
    ADD_FAILURE() << "no row of commit " << number;
    return 0;
  }

  // Clicks the commit's row (with Ctrl: adds it to the selection).
  static void click_commit(chooser_widget_t *widget, int32_t number, Qt::KeyboardModifiers modifiers = {})
  {
    const QAbstractItemModel *model = widget->table_model();
    QTest::mouseClick(widget->table()->viewport(), Qt::LeftButton, modifiers,
                      widget->table()->visualRect(model->index(view_row_of(widget, number), 0)).center());
  }

  // The numbers of the selected commits, ascending.
  static std::vector<int32_t> selected_numbers(chooser_widget_t *widget)
  {
    // Turns the selected source rows into commit numbers and sorts them. The comparison then
    // ignores click order and where rows moved after a reload.
    qvector<uint64_t> rows;
    (void)widget->get_selected_indexes(&rows);
    std::vector<int32_t> numbers;
    for ( uint64_t row : rows )
      numbers.push_back(source_of(widget).commits().at(size_t(row)).number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }

  // Selects the commit and presses Enter: its details open.
  form_widget_t *open_details(chooser_widget_t *widget, int32_t number)
  {
    // Activating the window and focusing the table lets Return reach the table. The form opens
    // later, so the helper pumps until one titled, for example, "Commit #3" exists.
    QApplication::setActiveWindow(widget->window());
    widget->table()->setFocus();
    click_commit(widget, number);
    QTest::keyClick(widget->table(), Qt::Key_Return);
    const std::string title = "Commit #" + std::to_string(number);
    EXPECT_TRUE(pump_until([&] { return find_form_widget_by_title(title.c_str(), false) != nullptr; }));
    return find_form_widget_by_title(title.c_str(), false);
  }

  // Opens the view with the three commits and the details of one of them.
  form_widget_t *open_view_and_details(chooser_widget_t **widget, int32_t number)
  {
    *widget = open_view(3);
    return *widget != nullptr ? open_details(*widget, number) : nullptr;
  }

  static QPushButton *form_button(form_widget_t *form, const char *text)
  {
    // Mnemonic ampersands are removed before comparing, so "&Save" matches "Save". isVisibleTo
    // skips hidden buttons, which makes a missing Save come back as null on read-only forms.
    for ( QPushButton *button : form->findChildren<QPushButton *>() )
      if ( button->isVisibleTo(form) && button->text().remove(QLatin1Char('&')) == QString::fromUtf8(text) )
        return button;
    return nullptr;
  }

  static text_area_t *description_area(form_widget_t *form)
  {
    const QList<text_area_t *> areas = form->findChildren<text_area_t *>();
    return areas.isEmpty() ? nullptr : areas.front();
  }

  // The details' file list.
  static chooser_widget_t *files_list(form_widget_t *form) { return form->findChild<chooser_widget_t *>(); }

  std::string server_description(int32_t number)
  {
    commit_filter_t filter;
    filter.first_commit = number;
    filter.last_commit = number;
    qvector<commit_info_t> commits;
    EXPECT_EQ(app().facade.get_commits(&commits, {}, filter, -1), 0);
    return commits.size() == 1 ? str(commits[0].description) : "<none>";
  }

  // Set by SetUp from the repository's commit calls.
  int32_t bob_commit = 0;
  int32_t alice_commit = 0;
};

TEST_F(commits_view_test_t, NCommitsSetsTheCountOfTheQueryAndTheRowsShowTheCommits)
{
  // With nothing stored, the query sends max_count -1 and all three rows show. With 2 stored, it
  // sends 2 and only two rows show.
  const struct
  {
    const char *name;
    int32_t stored; // 0: none stored
    int32_t sent;
    size_t rows;
  } cases[] = {{"absent", 0, -1, 3}, {"two", 2, 2, 2}};
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.name);
    // The count is written under the Config key only for rows that store one.
    if ( c.stored != 0 )
      (void)registry_int(ncommits_value_name, true, c.stored, config_key);
    server.clear_received();
    chooser_widget_t *widget = open_view(c.rows);
    ASSERT_NE(widget, nullptr);
    // Each opening sends exactly one GET_COMMITS. Its range runs from 0 to 0x7FFFFFFF, the largest
    // int32, so it covers every number, with no paths and revision -1.
    const auto queries = requests_of<commit_query_packet_t>(GET_COMMITS);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].filter.max_count, c.sent);
    EXPECT_EQ(queries[0].filter.first_commit, 0);
    EXPECT_EQ(queries[0].filter.last_commit, 0x7FFFFFFF);
    EXPECT_TRUE(queries[0].paths.empty());
    EXPECT_EQ(queries[0].revision, -1);
    const QAbstractItemModel *model = widget->table_model();
    ASSERT_EQ(model->columnCount(), 5);
    EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Description"));
    const int row = view_row_of(widget, alice_commit);
    EXPECT_EQ(model->index(row, 2).data().toString(), QStringLiteral("alice"));
    EXPECT_EQ(model->index(row, 3).data().toString(), QStringLiteral("ws"));
    EXPECT_EQ(model->index(row, 4).data().toString(), QStringLiteral("alice's change"));
    // Ten characters for the %F date, one space and eight for the %T time make 19.
    EXPECT_EQ(model->index(row, 1).data().toString().size(), 19); // "%F %T"
    save_screenshot(*widget, QString::fromUtf8(c.name));
    // The view is closed between rows, so the next opening builds a new view and sends a new
    // query.
    close_view(widget);
  }
  // The action presents the open view instead of making a second one.
  chooser_widget_t *widget = open_view(2);
  // A second run of the action returns 1 again and leaves the same widget, not a second view.
  EXPECT_EQ(find_ui_action("open_commits_widget")->run_from_ui(), 1);
  EXPECT_EQ(find_commits_widget(), widget);
  // The desktop factory finds it too.
  int factories = 0;
  // Exactly one singleton factory must match the Commits title, and its create_widget returns the
  // view already open.
  for ( desktop_widget_factory_t *factory : desktop_widget_factories() )
    if ( dynamic_cast<akui_singleton_desktop_widget_factory_t *>(factory) != nullptr
         && factory->matches(commits_title, nullptr) )
    {
      ++factories;
      EXPECT_EQ(factory->create_widget(commits_title, nullptr), widget);
    }
  EXPECT_EQ(factories, 1);
}

TEST_F(commits_view_test_t, ACommitReloadsTheViewKeepingTheSelectedCommitsByNumber)
{
  chooser_widget_t *widget = open_view(3);
  ASSERT_NE(widget, nullptr);
  // The first click selects commit 1 alone, and the Ctrl click adds alice_commit.
  click_commit(widget, 1);
  click_commit(widget, alice_commit, Qt::ControlModifier);
  ASSERT_EQ(selected_numbers(widget), (std::vector<int32_t> {1, alice_commit}));

  // A commit through the client: event 1 reloads the view; the new commit comes first and the rows move.
  const int32_t worklist = open_in_new_worklist("more", {"//depot/b.txt"});
  int32_t made = 0;
  ASSERT_EQ(app().facade.commit_worklist(&made, "more", worklist, 0), 0) << error_detail();
  // The server's event after the commit makes the view reload; the pump waits until the fourth row
  // is there.
  ASSERT_TRUE(pump_until([&] { return widget->table_model()->rowCount() == 4; }));
  // The newest commit comes first, so every earlier row moves down by one.
  EXPECT_EQ(source_of(widget).commits().front().number, made);
  // After the move the same two numbers are still selected: the selection followed the commits,
  // not the row indexes.
  EXPECT_EQ(selected_numbers(widget), (std::vector<int32_t> {1, alice_commit}));
  save_screenshot(*widget, QStringLiteral("after-commit"));
}

TEST_F(commits_view_test_t, AReloadWithoutTheSelectedCommitsSelectsTheOldFirstRowClamped)
{
  // A chooser with no view around it. prepare loads the server's three commits, so the rows are 3,
  // 2, 1.
  commits_chooser_t chooser;
  ASSERT_TRUE(chooser.prepare());
  ASSERT_EQ(chooser.commits().size(), 3u);
  // Hostile and shrinking replies: duplicates, other numbers, nothing at all.
  const auto reply_of = [](std::vector<int32_t> numbers) {
    // A reply that carries only numbers; every other field keeps its default.
    commit_list_packet_t reply(GET_COMMITS_RESULT);
    for ( int32_t number : numbers )
    {
      commit_info_t info;
      info.number = number;
      reply.commits.push_back(info);
    }
    return reply;
  };
  // In the first row, selected rows {2, 0} are commits 1 and 3. In the reply 7, 1, 3, 3, 1, commit
  // 1 first appears at row 1 and commit 3 at row 2, giving {1, 2}. When no selected number
  // survives, the old first index is kept, clamped to the last row: {2} over a two-row reply
  // becomes {1}, and so does {9}.
  const struct
  {
    const char *name;
    qvector<uint64_t> selection;
    std::vector<int32_t> reply;
    qvector<uint64_t> expected;
  } cases[] = {
    {"kept by number, duplicates take the first row", {2, 0}, {7, 1, 3, 3, 1}, {1, 2}},
    {"gone: the old first index", {1}, {7, 8, 9}, {1}},
    {"gone and shorter: the last row", {2}, {7, 8}, {1}},
    {"rows beyond the list are not remembered", {9}, {7, 8}, {1}},
    {"nothing left", {0}, {}, {}},
    {"nothing selected stays so", {}, {7, 8}, {}},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.name);
    // Start from the server's three commits 3, 2, 1.
    ASSERT_TRUE(chooser.prepare());
    // The server answers GET_COMMITS with this packet instead of its own list.
    server.add_fault({server_fault_t::raw_reply, GET_COMMITS, 0, RPC_OK, {packet_frame(reply_of(c.reply))}});
    qvector<uint64_t> selection = c.selection;
    // The selection is rewritten in place, and the result asks for a rebuild of the rows.
    EXPECT_EQ(chooser.reload_items(&selection), chooser_rebuild);
    EXPECT_EQ(selection, c.expected);
  }
}

TEST_F(commits_view_test_t, TheAuthorSavesTheDescriptionAndTheViewShowsIt)
{
  // Logged in as bob, so bob_commit is the user's own commit and can be edited.
  log_in_as("bob", "builder", "bws");
  chooser_widget_t *widget = open_view(3);
  ASSERT_NE(widget, nullptr);
  form_widget_t *form = open_details(widget, bob_commit);
  ASSERT_NE(form, nullptr);
  QPushButton *save = form_button(form, "Save");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->isEnabled()); // unchanged
  ASSERT_NE(form_button(form, "Close"), nullptr);
  chooser_widget_t *files = files_list(form);
  ASSERT_NE(files, nullptr);
  // The file list loads after the form opens. Bob's commit touched one file, which shows as
  // path#revision.
  ASSERT_TRUE(pump_until([&] { return files->table_model()->rowCount() == 1; }));
  EXPECT_EQ(files->table_model()->index(0, 0).data().toString(), QStringLiteral("//depot/c.txt#1"));
  save_screenshot(*form, QStringLiteral("details"));

  text_area_t *area = description_area(form);
  ASSERT_NE(area, nullptr);
  EXPECT_FALSE(area->isReadOnly());
  // Emptying the text is not a change that can be saved: Save stays disabled.
  type_text(area, "");
  EXPECT_FALSE(save->isEnabled()); // empty
  type_text(area, "bob's better fix");
  EXPECT_TRUE(save->isEnabled());
  save_screenshot(*form, QStringLiteral("edited"));
  // Save sends one EDIT_COMMIT carrying the commit number. The saved text then becomes the
  // unchanged state, so Save is disabled again.
  QTest::mouseClick(save, Qt::LeftButton);
  const auto edits = requests_of<code_text_packet_t>(EDIT_COMMIT);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].code, bob_commit);
  EXPECT_EQ(server_description(bob_commit), "bob's better fix");
  EXPECT_FALSE(save->isEnabled());                                                             // saved
  EXPECT_EQ(find_form_widget_by_title(form->windowTitle().toUtf8().constData(), false), form); // stays open
  // The view's description column updates later, through a reload, hence the pump.
  ASSERT_TRUE(pump_until([&] {
    return widget->table_model()->index(view_row_of(widget, bob_commit), 4).data().toString()
           == QStringLiteral("bob's better fix");
  }));

  // Close without further change asks nothing; the form and its file list go.
  QPointer<chooser_widget_t> list = files;
  // Closing with nothing changed asks no question. The form and its file list go with the deferred
  // deletes that no_commit_form runs.
  QTest::mouseClick(form_button(form, "Close"), Qt::LeftButton);
  ASSERT_TRUE(pump_until([&] { return no_commit_form() && list == nullptr; }));
  EXPECT_TRUE(ui.requests_of(ui_code_question).empty());
}

TEST_F(commits_view_test_t, AnotherUsersCommitIsReadOnlyAndAnAdministratorMayEditEveryCommit)
{
  // bob is no administrator: alice's commit shows with Close alone.
  log_in_as("bob", "builder", "bws");
  chooser_widget_t *widget = open_view(3);
  ASSERT_NE(widget, nullptr);
  form_widget_t *form = open_details(widget, alice_commit);
  ASSERT_NE(form, nullptr);
  // No Save button is shown for another user's commit, and the description below is read-only.
  EXPECT_EQ(form_button(form, "Save"), nullptr);
  ASSERT_NE(form_button(form, "Close"), nullptr);
  ASSERT_NE(description_area(form), nullptr);
  EXPECT_TRUE(description_area(form)->isReadOnly());
  save_screenshot(*form, QStringLiteral("read-only"));
  QTest::mouseClick(form_button(form, "Close"), Qt::LeftButton);
  ASSERT_TRUE(pump_until(no_commit_form));
  // The view is closed before the next login, so open_view builds a fresh view for the new user.
  close_view(widget);

  // alice is an administrator: bob's commit has Save.
  log_in_as("alice", "secret", "ws");
  widget = open_view(3);
  ASSERT_NE(widget, nullptr);
  form = open_details(widget, bob_commit);
  ASSERT_NE(form, nullptr);
  // As an administrator, alice gets Save even on bob's commit.
  ASSERT_NE(form_button(form, "Save"), nullptr);
  type_text(description_area(form), "reviewed");
  QTest::mouseClick(form_button(form, "Save"), Qt::LeftButton);
  EXPECT_EQ(server_description(bob_commit), "reviewed");
}

TEST_F(commits_view_test_t, OneDetailsFormPerCommitAndCloseAsksOnlyAfterAChange)
{
  chooser_widget_t *widget = nullptr;
  form_widget_t *form = open_view_and_details(&widget, alice_commit);
  ASSERT_NE(form, nullptr);
  // Earlier requests are dropped, so the check below sees only what the second Enter sent.
  server.clear_received();
  // Enter again on the same commit: the open form, no second one and no second file query.
  EXPECT_EQ(open_details(widget, alice_commit), form);
  // Counts every form with that title among all widgets, to show that no second form was made.
  int forms = 0;
  for ( QWidget *top : QApplication::allWidgets() )
    forms += qobject_cast<form_widget_t *>(top) != nullptr && top->windowTitle() == form->windowTitle() ? 1 : 0;
  EXPECT_EQ(forms, 1);
  EXPECT_TRUE(requests_of<number_flag_packet_t>(GET_COMMIT_FILES).empty());

  type_text(description_area(form), "changed");
  ui.script(ui_code_question, 0); // keep the changes
  QTest::mouseClick(form_button(form, "Close"), Qt::LeftButton);
  // The short wait lets the close and its question run. With the answer 0 the form stays.
  QTest::qWait(20);
  EXPECT_EQ(ui.requests_of(ui_code_question).size(), 1u);
  EXPECT_NE(find_form_widget_by_title(form->windowTitle().toUtf8().constData(), false), nullptr);
  // Answering 1 discards the edit: the form closes and the server keeps the original description.
  ui.script(ui_code_question, 1); // discard them
  QTest::mouseClick(form_button(form, "Close"), Qt::LeftButton);
  ASSERT_TRUE(pump_until(no_commit_form));
  EXPECT_EQ(server_description(alice_commit), "alice's change");
}

// A description the author did not touch is unchanged whatever bytes the server keeps: line ends the text area
// shows as its own, bytes that are not UTF-8. Save stays disabled, Close asks nothing and nothing is sent.
TEST_F(commits_view_test_t, AnUntouchedDescriptionIsUnchangedWhateverItsBytes)
{
  for ( const char *const description : {"a\r\nb", "a\rb", "caf\xe9"} )
  {
    SCOPED_TRACE(testing::PrintToString(description));
    // Each loop adds a commit, numbered 4, 5, then 6. Because every commit is listed and the
    // numbers run from 1, the number is also the row count passed to open_view.
    const int32_t number = server.repository().commit_files("alice", "ws", description, {{"//depot/e.txt", "e"}});
    server.clear_received();
    ui.clear();
    chooser_widget_t *widget = open_view(size_t(number));
    ASSERT_NE(widget, nullptr);
    form_widget_t *form = open_details(widget, number);
    ASSERT_NE(form, nullptr);
    QPushButton *save = form_button(form, "Save");
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
    // The description field's keys that stand for Save do nothing either.
    text_area_t *area = description_area(form);
    // Ctrl+Return in the description is one of the keys that stand for Save. It must send nothing
    // when the text is untouched.
    area->setFocus();
    QTest::keyClick(area, Qt::Key_Return, Qt::ControlModifier);
    QTest::mouseClick(form_button(form, "Close"), Qt::LeftButton);
    ASSERT_TRUE(pump_until(no_commit_form));
    EXPECT_TRUE(ui.requests_of(ui_code_question).empty());
    EXPECT_TRUE(requests_of<code_text_packet_t>(EDIT_COMMIT).empty());
    // The server still holds the original bytes, with line ends and non-UTF-8 bytes as they were.
    EXPECT_EQ(server_description(number), description);
    // The view is closed so that the next loop opens it afresh with one more row.
    close_view(widget);
  }
}

// With the description emptied Save is disabled, and no key of the description field presses it.
TEST_F(commits_view_test_t, AnEmptiedDescriptionIsNeverSavedByAKey)
{
  chooser_widget_t *widget = nullptr;
  form_widget_t *form = open_view_and_details(&widget, alice_commit);
  ASSERT_NE(form, nullptr);
  QApplication::setActiveWindow(form->window());
  text_area_t *area = description_area(form);
  type_text(area, "");
  EXPECT_FALSE(form_button(form, "Save")->isEnabled());
  area->setFocus();
  // Three key combinations are tried in the field with the description emptied. None of them may
  // send an edit.
  QTest::keyClick(area, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(area, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  QTest::keyClick(area, Qt::Key_K, Qt::AltModifier);
  // The wait gives any delayed save time to reach the server before the checks.
  QTest::qWait(150);
  EXPECT_TRUE(requests_of<code_text_packet_t>(EDIT_COMMIT).empty());
  EXPECT_EQ(server_description(alice_commit), "alice's change");
  EXPECT_EQ(find_form_widget_by_title(form->windowTitle().toUtf8().constData(), false), form);
}

// The dock's own close button throws the edits away as Close does: it asks first, and No keeps the form and the
// text.
TEST_F(commits_view_test_t, ClosingTheDetailsDockWithEditsAsksFirst)
{
  chooser_widget_t *widget = nullptr;
  form_widget_t *form = open_view_and_details(&widget, alice_commit);
  ASSERT_NE(form, nullptr);
  type_text(description_area(form), "half done");
  DockWidget *dock = enclosing_dock_widget(form);
  ASSERT_NE(dock, nullptr);
  // The dock's own close button is the title bar button whose tooltip is "Close".
  const QList<QPushButton *> buttons = dock_title_bar(dock)->findChildren<QPushButton *>();
  const auto close_button = std::find_if(buttons.begin(), buttons.end(),
                                         [](QPushButton *button) { return button->toolTip() == "Close"; });
  ASSERT_NE(close_button, buttons.end());

  ui.script(ui_code_question, 0); // No: keep the edits
  QTest::mouseClick(*close_button, Qt::LeftButton);
  QTest::qWait(20);
  EXPECT_EQ(ui.requests_of(ui_code_question).size(), 1u);
  ASSERT_EQ(find_form_widget_by_title(form->windowTitle().toUtf8().constData(), false), form);
  // Answering No leaves the dock shown, not merely alive.
  EXPECT_FALSE(dock->hidden);
  EXPECT_EQ(description_area(form)->toPlainText(), QStringLiteral("half done"));

  ui.script(ui_code_question, 1); // Yes: throw them away
  QTest::mouseClick(*close_button, Qt::LeftButton);
  ASSERT_TRUE(pump_until(no_commit_form));
  const auto questions = ui.requests_of(ui_code_question);
  ASSERT_EQ(questions.size(), 2u);
  // The second question warns that the edits will be lost. Yes then closes the form without
  // sending anything.
  EXPECT_NE(questions[1].text.find("All changes will be lost."), std::string::npos);
  EXPECT_TRUE(requests_of<code_text_packet_t>(EDIT_COMMIT).empty());
  EXPECT_EQ(server_description(alice_commit), "alice's change");
}

// The details tabbed beside Commits: No to the question from the tab's own close button leaves the details the
// current tab, focused and with their text, as before the click.
TEST_F(commits_view_test_t, NoToClosingTheDetailsTabKeepsItInFront)
{
  chooser_widget_t *widget = nullptr;
  form_widget_t *form = open_view_and_details(&widget, alice_commit);
  ASSERT_NE(form, nullptr);
  QWidget *main_window = widget->window();
  main_window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main_window));
  DockWidget *dock = enclosing_dock_widget(form);
  DockWidget *commits_dock = enclosing_dock_widget(widget);
  ASSERT_NE(dock, nullptr);
  ASSERT_NE(commits_dock, nullptr);
  // When the details dock is not already a tab beside Commits, the two are made into one tab
  // group, so the test always has a tab close button to click.
  if ( dock_container_of(dock) != dock_container_of(commits_dock)
       || qobject_cast<DockTab *>(dock_container_of(dock)) == nullptr )
  {
    DockArea *area = enclosing_dock_area(commits_dock);
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->tabify_dock(dock, commits_dock, false, -1), nullptr);
  }
  auto *group = qobject_cast<DockTab *>(dock_container_of(dock));
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(dock_container_of(commits_dock), group);
  // The details tab is raised, and the pump waits until it is the group's current, visible page.
  akui_app()->raise_widget_dock(form, true);
  ASSERT_TRUE(pump_until([&] { return group->stack()->currentWidget() == dock && dock->isVisible(); }));
  type_text(description_area(form), "half done");

  // The tab index comes from the dock's child index. The close button sits on the right or the
  // left side depending on the style, so both are tried.
  const int tab = group->child_to_tab(group->index_of(dock));
  ASSERT_GE(tab, 0);
  QWidget *close_button = group->tab_bar()->tabButton(tab, QTabBar::RightSide);
  if ( close_button == nullptr )
    close_button = group->tab_bar()->tabButton(tab, QTabBar::LeftSide);
  ASSERT_NE(close_button, nullptr);
  ui.script(ui_code_question, 0); // No: keep the edits
  QTest::mouseClick(close_button, Qt::LeftButton);
  QTest::qWait(20);
  ASSERT_EQ(ui.requests_of(ui_code_question).size(), 1u);
  ASSERT_EQ(find_form_widget_by_title(form->windowTitle().toUtf8().constData(), false), form);
  EXPECT_FALSE(dock->hidden);
  EXPECT_EQ(group->stack()->currentWidget(), dock) << "the details are the group's current tab again";
  EXPECT_EQ(group->tab_bar()->currentIndex(), tab);
  EXPECT_TRUE(dock->isVisible());
  // Commits is the other tab of the group, so it is hidden while the details are in front.
  EXPECT_FALSE(commits_dock->isVisible());
  EXPECT_EQ(description_area(form)->toPlainText(), QStringLiteral("half done"));
  save_screenshot(*main_window, QStringLiteral("details_kept_in_front"));
}

// Exit ends the program and so throws the form's edits away: it asks first, and No keeps the program and the text.
TEST_F(commits_view_test_t, ExitWithEditsInTheDetailsAsksFirst)
{
  chooser_widget_t *widget = nullptr;
  form_widget_t *form = open_view_and_details(&widget, alice_commit);
  ASSERT_NE(form, nullptr);
  type_text(description_area(form), "half done");
  QWidget *main_window = widget->window();
  main_window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main_window));

  ui.script(ui_code_question, 0); // No: keep the edits
  // Exit goes through the same question as closing the form. The answer No keeps the main window
  // visible and the text in place.
  ASSERT_TRUE(trigger_ui_action(find_ui_action("quit_akui")));
  QTest::qWait(20);
  const auto questions = ui.requests_of(ui_code_question);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].text.find("All changes will be lost."), std::string::npos);
  EXPECT_TRUE(main_window->isVisible());
  ASSERT_EQ(find_form_widget_by_title(form->windowTitle().toUtf8().constData(), false), form);
  EXPECT_EQ(description_area(form)->toPlainText(), QStringLiteral("half done"));
  EXPECT_TRUE(requests_of<code_text_packet_t>(EDIT_COMMIT).empty());
}

TEST_F(commits_view_test_t, EnterOpensOneFormPerSelectedCommitAndTheMenuOffersDetailsAndSync)
{
  answer_popup_requests(ui);
  chooser_widget_t *widget = open_view(3);
  ASSERT_NE(widget, nullptr);
  QApplication::setActiveWindow(widget->window());
  widget->table()->setFocus();
  click_commit(widget, bob_commit);
  click_commit(widget, alice_commit, Qt::ControlModifier);
  // With two rows selected, one Enter opens a details form for each of them.
  QTest::keyClick(widget->table(), Qt::Key_Return);
  for ( int32_t number : {bob_commit, alice_commit} )
  {
    const std::string title = "Commit #" + std::to_string(number);
    EXPECT_TRUE(pump_until([&] { return find_form_widget_by_title(title.c_str(), false) != nullptr; })) << title;
  }

  // The context menu: the details before Refresh, the sync to the commit after it.
  QApplication::setActiveWindow(widget->window());
  widget->table()->setFocus();
  QWidget *viewport = widget->table()->viewport();
  const QPoint at =
    widget->table()->visualRect(widget->table_model()->index(view_row_of(widget, alice_commit), 0)).center();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
  popup_player_t popup;
  popup.click_next("", "commits_menu");
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &request);
  ASSERT_TRUE(pump_until([&] { return popup.done(); }));
  // The index of the entry, or the entry count when it is missing. The ASSERT on Refresh guards
  // the offsets below.
  const auto place = [&](const char *entry) {
    return std::find(popup.entries.begin(), popup.entries.end(), entry) - popup.entries.begin();
  };
  const auto refresh = place("Refresh");
  ASSERT_LT(size_t(refresh), popup.entries.size()) << testing::PrintToString(popup.entries);
  // Details must sit directly before Refresh and the sync directly after it.
  EXPECT_EQ(place("Details..."), refresh - 1) << testing::PrintToString(popup.entries);
  EXPECT_EQ(place("Sync to this commit..."), refresh + 1) << testing::PrintToString(popup.entries);
}

TEST_F(commits_view_test_t, AFailedSaveWarnsAndKeepsTheEditedText)
{
  chooser_widget_t *widget = nullptr;
  form_widget_t *form = open_view_and_details(&widget, alice_commit);
  ASSERT_NE(form, nullptr);
  type_text(description_area(form), "refused");
  // The server answers the next EDIT_COMMIT with a failure frame instead of storing the text.
  server.add_fault({server_fault_t::raw_reply, EDIT_COMMIT, 0, RPC_OK, {fail_frame(22, "alice")}});
  QTest::mouseClick(form_button(form, "Save"), Qt::LeftButton);
  // Exactly one warning is shown. The edited text and an enabled Save stay, so the save can be
  // tried again.
  const std::vector<std::string> shown = warnings();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Failed to edit worklist"), std::string::npos);
  EXPECT_EQ(description_area(form)->toPlainText(), QStringLiteral("refused"));
  EXPECT_TRUE(form_button(form, "Save")->isEnabled());
}

TEST_F(commits_view_test_t, TheFileListCollectsItsRowsAndSyncsEachToItsRevision)
{
  commit_files_chooser_t files(alice_commit);
  ASSERT_TRUE(files.prepare());
  ASSERT_EQ(files.files().size(), 2u);
  ui_action_activation_ctx_t context;
  context.chooser = &files;
  context.widget_kind = akui_kind_commit_files;
  // Selection {1, 5, 0} over two files: row 5 is beyond the list and yields no record. The records
  // follow the selection's order, so records[0] is file 1.
  context.chooser_selection = {1, 5, 0};
  selected_files_t records;
  ASSERT_TRUE(files.collect_files(&records, WANT_PATH | WANT_REVISIONS | WANT_STATE | WANT_KNOWN, context));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(str(records[0].path), str(files.files()[1].path));
  EXPECT_EQ(records[0].revision, files.files()[1].site_revision);
  EXPECT_EQ(records[0].last_revision, files.files()[1].last_revision);
  EXPECT_EQ(records[0].state, files.files()[1].action);
  EXPECT_EQ(records[0].flags, SEL_KNOWN);
  EXPECT_EQ(selection_kind_of(context), akui_kind_commit_files);

  // "Get the latest revision" in the list: one sync per file, each to its listed revision.
  context.chooser_selection = {0, 1};
  server.clear_received();
  // Selection {0, 1}: one SYNC_FILES per file, each with a single pattern and that file's listed
  // site revision.
  EXPECT_TRUE(sync_to_commit(context, SYNC_BY_REVISION, SYNC_LATEST_CODE));
  const auto syncs = requests_of<path_query_packet_t>(SYNC_FILES);
  ASSERT_EQ(syncs.size(), 2u);
  for ( size_t i = 0; i < syncs.size(); ++i )
  {
    ASSERT_EQ(syncs[i].patterns.size(), 1u);
    EXPECT_EQ(str(syncs[i].patterns[0]), str(files.files()[i].path));
    EXPECT_EQ(syncs[i].revision, files.files()[i].site_revision);
  }
  EXPECT_EQ(server.repository().site_revision("ws", "//depot/d.txt"), 1);
}

TEST_F(commits_view_test_t, HostileRepliesShowWithoutMarkupOrCrash)
{
  // Three users, each sent twice under the same number, give numbers 5, 5, 4, 4, 3, 3 and so six
  // rows. Each time is the largest uint64.
  commit_list_packet_t reply(GET_COMMITS_RESULT);
  const char *users[] = {"", "<%q\n@0:12[]\n>", "\x01\x02\x7f"};
  int32_t number = 5;
  for ( const char *user : users )
  {
    commit_info_t info;
    info.number = number;
    info.user = user;
    info.site = user;
    info.description = user;
    info.time = ~uint64_t(0);
    reply.commits.push_back(info);
    reply.commits.push_back(info); // duplicate numbers
    --number;
  }
  server.add_fault({server_fault_t::raw_reply, GET_COMMITS, 0, RPC_OK, {packet_frame(reply)}});
  chooser_widget_t *widget = open_view(6);
  ASSERT_NE(widget, nullptr);
  // Reads every cell's data so that each column's formatting runs over the crafted values.
  for ( int row = 0; row < 6; ++row )
    for ( int column = 0; column < 5; ++column )
      (void)widget->table_model()->index(row, column).data();
  save_screenshot(*widget, QStringLiteral("hostile"));

  // The user with form markup opens as plain text (alice is an administrator: editable).
  form_widget_t *form = open_details(widget, 4);
  ASSERT_NE(form, nullptr);
  bool shown = false;
  // A label with exactly the raw text shows that it was displayed as plain text, not read as
  // markup.
  for ( QLabel *label : form->findChildren<QLabel *>() )
    shown = shown || label->text() == QString::fromUtf8("<%q\n@0:12[]\n>");
  EXPECT_TRUE(shown);
  ASSERT_NE(files_list(form), nullptr);
  save_screenshot(*form, QStringLiteral("hostile-details"));
}

TEST_F(commits_view_test_t, WithoutAConnectionTheListIsEmptyWithoutAMessage)
{
  // With no connection, prepare still succeeds, the list is empty, and nothing is logged or shown
  // as a warning.
  app().set_connection(nullptr);
  ui.clear();
  commits_chooser_t chooser;
  EXPECT_TRUE(chooser.prepare());
  EXPECT_TRUE(chooser.commits().empty());
  EXPECT_TRUE(log_lines().empty());
  EXPECT_TRUE(warnings().empty());
}

} // namespace
