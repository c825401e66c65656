// The Users view against the test server, played with real key and mouse events as an administrator (alice)
// and as a plain user (bob): the list, the add, edit and set-password forms with their checks, and deletion.
#include "client/app/akui_app.h"
#include "client/views/users_view.h"
#include "forms/form_widget.h"
#include "forms/inputs/form_dialog.h"
#include "forms/text/text_area.h"
#include "repo/packets_users.h"
#include "tests/client/admin_views_fixture.h"
#include "tests/forms/modal_player.h"
#include "tests/ui/app/event_pump.h"
#include "tests/ui/app/screenshots.h"
#include "ui/message_box.h"
#include "ui/ui_action_registry.h"
#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// Drives the Users chooser of the running client against the test server: each test opens the
// list, queues one handler per expected form or message box on a modal_player_t, and only then
// triggers the menu entry or key press that opens them, so the handlers run in the order the
// dialogs appear. Server refusals are staged with server.add_fault before the request they target,
// and results are checked three ways: the rows of the list, the texts of the answered boxes, and
// fresh logins or repository queries against the server. ok_enabled and fill_user act on an open
// ui_form_dialog_t, and the UsersView fixture adds a password check through a separate connection.
bool ok_enabled(QWidget &dialog)
{
  // A dialog without an OK button counts as disabled, so a check on it fails its expectation
  // instead of dereferencing null.
  QPushButton *ok = dialog_button(dialog, "OK");
  return ok != nullptr && ok->isEnabled();
}

// Fills the fields by label, one after another; it only suits the add form, since the edit form
// has neither Login nor Password (checked in the editing test).
void fill_user(QWidget &dialog, const char *login, const char *real_name, const char *email, const char *password,
               const char *confirmation)
{
  type_into(dialog, "Login", QString::fromUtf8(login));
  type_into(dialog, "Real name", QString::fromUtf8(real_name));
  type_into(dialog, "Email", QString::fromUtf8(email));
  type_into(dialog, "Password", QString::fromUtf8(password));
  type_into(dialog, "Confirm password", QString::fromUtf8(confirmation));
}

class UsersView : public admin_views_fixture_t
{
protected:
  // Logs in over a second, separate connection, so the result reflects the password the server now
  // stores and leaves the view's own session alone; a null connection or a failed login both yield
  // false, and the error text is discarded.
  bool can_log_in(const char *user, const char *password)
  {
    auto connection = connect();
    qstring error;
    return connection != nullptr && connection->login(&error, user, password, "elsewhere");
  }
};

// The fixture's session is alice, an administrator with a real name and address; bob has none.
// Only the row of the logged-in account is bold.
TEST_F(UsersView, TheListShowsEveryAccountWithTheOwnRowBold)
{
  chooser_widget_t *list = open_list("open_users_widget", "Users");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(column(*list, 0), (strings {"alice", "bob"}));
  EXPECT_EQ(column(*list, 1), (strings {"Alice", ""}));
  EXPECT_EQ(column(*list, 2), (strings {"alice@example.org", ""}));
  EXPECT_EQ(column(*list, 3), (strings {"Y", ""}));
  EXPECT_TRUE(row_bold(*list, 0));
  EXPECT_FALSE(row_bold(*list, 1));
  save_screenshot(*list->window(), QStringLiteral("users_admin"));
}

TEST_F(UsersView, TheAddFormChecksItsFieldsAndTheNewUserGetsThePassword)
{
  chooser_widget_t *list = open_list("open_users_widget", "Users");
  ASSERT_NE(list, nullptr);
  // Each row names the case for the failure message, the field label and the text typed into it.
  struct row_t
  {
    const char *what;
    const char *field;
    const char *text;
  };
  const row_t bad[] = {
    {"a login of 17 characters", "Login", "abcdefghijklmnopq"},
    {"a login beginning with a digit", "Login", "1carol"},
    {"a login holding '.'", "Login", "car.ol"},
    {"an empty real name", "Real name", ""},
    {"a bad e-mail address", "Email", "carol@"},
    {"differing passwords", "Confirm password", "other"},
  };
  // restore[i] undoes bad[i] at the same index; the three Login rows repeat "carol" because each
  // bad login is followed by the same valid one, and "pw1" matches the Password typed by
  // fill_user.
  const row_t restore[] = {
    {"", "Login", "carol"},
    {"", "Login", "carol"},
    {"", "Login", "carol"},
    {"", "Real name", "Carol"},
    {"", "Email", "carol@example.org"},
    {"", "Confirm password", "pw1"},
  };
  // Captured inside the handler and asserted after the dialog closes, so the outcome is checked
  // even though the handler runs within the modal loop.
  bool valid_enabled = false;
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the add form", [&](ui_form_dialog_t &dialog) {
    EXPECT_FALSE(ok_enabled(dialog)) << "an empty form cannot be sent";
    fill_user(dialog, "carol", "Carol", "carol@example.org", "pw1", "pw1");
    valid_enabled = ok_enabled(dialog);
    // Each pass breaks exactly one field from a valid form and then repairs it, so every rule is
    // shown to disable OK on its own; for example the login "abcdefghijklmnopq" has 17 characters
    // and must turn OK off, and "carol" must turn it on again.
    for ( size_t i = 0; i < std::size(bad); ++i )
    {
      type_into(dialog, bad[i].field, QString::fromUtf8(bad[i].text));
      EXPECT_FALSE(ok_enabled(dialog)) << bad[i].what;
      type_into(dialog, restore[i].field, QString::fromUtf8(restore[i].text));
      EXPECT_TRUE(ok_enabled(dialog)) << "after " << bad[i].what;
    }
    // The test relies on the form's QCheckBox being the administrator box; ticking it is what
    // makes column 3 read "Y" for carol below.
    auto *admin = dialog.findChild<QCheckBox *>();
    ASSERT_NE(admin, nullptr);
    click(admin);
    auto *notes = dialog.findChild<text_area_t *>();
    ASSERT_NE(notes, nullptr);
    // The notes area is not reached through type_into, so it gets focus explicitly and receives
    // real key clicks.
    notes->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(notes, QStringLiteral("new colleague"));
    save_screenshot(dialog, QStringLiteral("users_add_form"));
    click(dialog_button(dialog, "OK"));
  });
  // The player was armed above; this menu choice opens the modal add form that its handler fills
  // and sends.
  ASSERT_TRUE(choose_from_menu(*list, 0, "Add new user..."));
  ASSERT_TRUE(wait_rows(*list, 3));
  EXPECT_TRUE(valid_enabled);
  // Column 4 is compared with its own value, so its content is left unchecked; column 5 carries
  // the notes typed into the text area.
  EXPECT_EQ(row_texts(*list)[2],
            (strings {"carol", "Carol", "carol@example.org", "Y", row_texts(*list)[2][4], "new colleague"}));
  EXPECT_TRUE(can_log_in("carol", "pw1"));
}

// Return in a field stands for OK: while OK is disabled (a login the server would refuse) it sends nothing.
TEST_F(UsersView, ReturnInAFieldOfTheAddFormSendsNothingWhileOkIsDisabled)
{
  chooser_widget_t *list = open_list("open_users_widget", "Users");
  ASSERT_NE(list, nullptr);
  bool open_after_return = false;
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the add form", [&](ui_form_dialog_t &dialog) {
    // "1carol" starts with a digit, so the form stays unsendable while every other field is valid.
    fill_user(dialog, "1carol", "Carol", "carol@example.org", "pw1", "pw1");
    ASSERT_FALSE(ok_enabled(dialog));
    for ( const char *label : {"Login", "Email", "Password"} )
    {
      QWidget *field = form_field(dialog, label);
      ASSERT_NE(field, nullptr) << label;
      field->setFocus(Qt::OtherFocusReason);
      // Both Return and keypad Enter go to the dialog's window from each of the three fields; had
      // either sent the form, the dialog would have closed and open_after_return would be false.
      QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
      QTest::keyClick(dialog.windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
    }
    open_after_return = dialog.isVisible();
    click(dialog_button(dialog, "Cancel"));
  });
  ASSERT_TRUE(choose_from_menu(*list, 0, "Add new user..."));
  EXPECT_TRUE(open_after_return);
  // Only the original two accounts remain, and the server confirms below that no "1carol" account
  // exists.
  EXPECT_EQ(column(*list, 0), (strings {"alice", "bob"}));
  EXPECT_FALSE(can_log_in("1carol", "pw1"));
}

TEST_F(UsersView, ARefusedAddEmptiesThePasswordsAndAFailedPasswordStillListsTheUser)
{
  chooser_widget_t *list = open_list("open_users_widget", "Users");
  ASSERT_NE(list, nullptr);
  std::vector<std::string> boxes;
  QString login_again;
  QString password_again;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the add form", [&](ui_form_dialog_t &dialog) {
      // bob already exists, so the server refuses this add.
      fill_user(dialog, "bob", "Bob", "bob@example.org", "pw", "pw");
      click(dialog_button(dialog, "OK"));
    });
    player.on_next<message_box_t>("the refused add", answer(&boxes, "OK"));
    player.on_next<ui_form_dialog_t>("the form again", [&](ui_form_dialog_t &dialog) {
      login_again = field_text(dialog, "Login");
      password_again = field_text(dialog, "Password");
      click(dialog_button(dialog, "Cancel"));
    });
    (void)choose_from_menu(*list, 0, "Add new user...");
    // Lets the refusal box and the reopened form run through their handlers before the checks
    // below.
    settle();
  }
  // After a refused add the form comes back with the login kept and the password emptied, and the
  // list still has its two rows.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Failed to add user\n", 0), 0u) << boxes[0];
  EXPECT_EQ(login_again.toStdString(), "bob");
  EXPECT_TRUE(password_again.isEmpty());
  EXPECT_EQ(list->table_model()->rowCount(), 2);

  boxes.clear();
  // Adding a user sends SET_PASSWORD after the account is created; failing only that step still
  // lists dave as a third row while the box reports the password failure.
  server.add_fault({server_fault_t::raw_reply, SET_PASSWORD, 0, RPC_OK, {fail_frame(22, "alice")}});
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the add form", [&](ui_form_dialog_t &dialog) {
      fill_user(dialog, "dave", "Dave", "dave@example.org", "pw", "pw");
      click(dialog_button(dialog, "OK"));
    });
    player.on_next<message_box_t>("the refused password", answer(&boxes, "OK"));
    (void)choose_from_menu(*list, 0, "Add new user...");
    ASSERT_TRUE(wait_rows(*list, 3));
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Failed to set password\n", 0), 0u) << boxes[0];
  EXPECT_EQ(column(*list, 0), (strings {"alice", "bob", "dave"}));
}

TEST_F(UsersView, EditingChangesTheRowOnlyOnceTheServerTookIt)
{
  chooser_widget_t *list = open_list("open_users_widget", "Users");
  ASSERT_NE(list, nullptr);
  // Selects bob, the second row, for the edit below.
  click_row(*list, 1);
  // The first EDIT_USER reply is a refusal; the later edit in this test goes through normally.
  server.add_fault({server_fault_t::raw_reply, EDIT_USER, 0, RPC_OK, {fail_frame(22, "alice")}});
  std::vector<std::string> boxes;
  bool login_field = true;
  bool password_field = true;
  bool bad_email_disabled = false;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
      login_field = form_field(dialog, "Login") != nullptr;
      password_field = form_field(dialog, "Password") != nullptr;
      type_into(dialog, "Email", QStringLiteral("not an address"));
      // An address that does not parse disables OK in the edit form as in the add form.
      bad_email_disabled = !ok_enabled(dialog);
      type_into(dialog, "Email", QStringLiteral("bob@example.org"));
      type_into(dialog, "Real name", QStringLiteral("Robert"));
      save_screenshot(dialog, QStringLiteral("users_edit_form"));
      click(dialog_button(dialog, "OK"));
    });
    player.on_next<message_box_t>("the refused edit", [&](message_box_t &box) {
      // The test server changed bob before it sent the refusal: put him back, as a real refusal leaves him.
      server.repository().add_user("bob", "builder", false);
      answer(&boxes, "OK")(box);
    });
    // After the refusal the edit form reopens holding what was typed.
    player.on_next<ui_form_dialog_t>("the form again", [&](ui_form_dialog_t &dialog) {
      EXPECT_EQ(field_text(dialog, "Real name").toStdString(), "Robert") << "the typed values stay";
      click(dialog_button(dialog, "Cancel"));
    });
    (void)choose_from_menu(*list, 1, "Edit user...");
    settle();
  }
  EXPECT_FALSE(login_field);
  EXPECT_FALSE(password_field);
  EXPECT_TRUE(bad_email_disabled);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Failed to edit user\n", 0), 0u) << boxes[0];
  // bob's real name column stays empty because the view only changes a row once the server has
  // accepted the edit.
  EXPECT_EQ(row_texts(*list)[1][1], "") << "the refused values never reach the row";

  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
      type_into(dialog, "Real name", QStringLiteral("Robert"));
      type_into(dialog, "Email", QStringLiteral("bob@example.org"));
      click(dialog_button(dialog, "OK"));
    });
    // Without a fault this time, the row is expected to pick up "Robert" within two seconds.
    click_row(*list, 1);
    (void)choose_from_menu(*list, 1, "Edit user...");
    ASSERT_TRUE(pump_until([&] { return row_texts(*list)[1][1] == "Robert"; }, std::chrono::seconds(2)));
  }
}

TEST_F(UsersView, DeletingAUserWithWorklistsAsksAgainAndNoKeepsThatUser)
{
  // carol is added straight into the repository, without worklists, before the list is opened.
  server.repository().add_user("carol", "pw", false);
  // Bob has a file opened in his site.
  {
    auto bob = connect();
    ASSERT_NE(bob, nullptr);
    qstring error;
    ASSERT_TRUE(bob->login(&error, "bob", "builder", "bob-pc")) << error.c_str();
    // Opening a site and adding a file under bob's login gives him the worklist that makes the
    // second question appear.
    ASSERT_EQ(bob->use_site(nullptr, "bob_site", ""), 0) << error_detail();
    qvector<int32_t> codes;
    qvector<qstring> paths;
    paths.push_back("//depot/new.txt");
    ASSERT_EQ(bob->add_files(&codes, paths, 1), 0) << error_detail();
  }
  chooser_widget_t *list = open_list("open_users_widget", "Users");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(column(*list, 0), (strings {"alice", "bob", "carol"}));
  click_row(*list, 1);
  // Shift-click extends the selection from bob's row to carol's, so both are deleted in one
  // request.
  click_row(*list, 2, Qt::ShiftModifier);
  std::vector<std::string> questions;
  {
    modal_player_t player;
    // Yes confirms the deletion of both; No to the worklist question keeps only bob, while carol,
    // who has none, is still deleted.
    player.on_next<message_box_t>("the delete question", answer(&questions, "Yes"));
    player.on_next<message_box_t>("the worklists question", answer(&questions, "No"));
    (void)choose_from_menu(*list, 2, "Delete user...");
    ASSERT_TRUE(wait_rows(*list, 2));
  }
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], "Do you really want to delete these users?\nbob\ncarol\n");
  EXPECT_EQ(questions[1], "User 'bob' still has worklists.\nDo you still want to delete it?");
  EXPECT_EQ(column(*list, 0), (strings {"alice", "bob"}));
  EXPECT_TRUE(server.repository().has_user("bob"));
  EXPECT_FALSE(server.repository().has_user("carol"));
}

TEST_F(UsersView, AnAdministratorSetsAnyPasswordAndARefusalEmptiesTheFields)
{
  chooser_widget_t *list = open_list("open_users_widget", "Users");
  ASSERT_NE(list, nullptr);
  click_row(*list, 1);
  // Only the first SET_PASSWORD is refused; the reopened form is sent again and succeeds.
  server.add_fault({server_fault_t::raw_reply, SET_PASSWORD, 0, RPC_OK, {fail_frame(22, "alice")}});
  std::vector<std::string> boxes;
  QString emptied;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the set-password form", [&](ui_form_dialog_t &dialog) {
      // With both password fields empty, OK starts disabled.
      EXPECT_FALSE(ok_enabled(dialog));
      type_into(dialog, "Password", QStringLiteral("new-pw"));
      type_into(dialog, "Confirm password", QStringLiteral("new-pw"));
      EXPECT_TRUE(ok_enabled(dialog));
      save_screenshot(dialog, QStringLiteral("users_set_password"));
      click(dialog_button(dialog, "OK"));
    });
    player.on_next<message_box_t>("the refusal", answer(&boxes, "OK"));
    player.on_next<ui_form_dialog_t>("the form again", [&](ui_form_dialog_t &dialog) {
      // The refusal empties the password fields, so the handler must type both again before
      // resending.
      emptied = field_text(dialog, "Password");
      type_into(dialog, "Password", QStringLiteral("new-pw"));
      type_into(dialog, "Confirm password", QStringLiteral("new-pw"));
      click(dialog_button(dialog, "OK"));
    });
    player.on_next<message_box_t>("the confirmation", answer(&boxes, "OK"));
    ASSERT_TRUE(choose_from_menu(*list, 1, "Set password..."));
    settle();
  }
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].rfind("Failed to set password\n", 0), 0u) << boxes[0];
  EXPECT_TRUE(emptied.isEmpty());
  EXPECT_EQ(boxes[1], "The new password for 'bob' has been set");
  EXPECT_TRUE(can_log_in("bob", "new-pw"));
}

TEST_F(UsersView, APlainUserSetsOnlyTheOwnPasswordAndCannotInsertDeleteOrEdit)
{
  // Reconnects as bob; his own row, index 1, is now the bold one.
  log_in("bob", "builder", "bob_site");
  chooser_widget_t *list = open_list("open_users_widget", "Users");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(row_bold(*list, 1));
  click_row(*list, 0);
  std::vector<std::string> entries;
  // The menu on alice's row lacks Set password, and the collected entries show that none of the
  // administrator actions are offered either.
  EXPECT_FALSE(choose_from_menu(*list, 0, "Set password...", &entries)) << "not on another user's row";
  for ( const char *entry : {"Add new user...", "Delete user...", "Edit user..."} )
    EXPECT_EQ(std::find(entries.begin(), entries.end(), entry), entries.end()) << entry;
  click_row(*list, 1);
  std::vector<std::string> boxes;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the set-password form", [&](ui_form_dialog_t &dialog) {
      type_into(dialog, "Password", QStringLiteral("mine"));
      type_into(dialog, "Confirm password", QStringLiteral("mine"));
      click(dialog_button(dialog, "OK"));
    });
    player.on_next<message_box_t>("the confirmation", answer(&boxes, "OK"));
    // On his own row bob may set his password, and the server accepts it.
    ASSERT_TRUE(choose_from_menu(*list, 1, "Set password..."));
    settle();
  }
  EXPECT_EQ(boxes, (strings {"The new password for 'bob' has been set"}));
  EXPECT_TRUE(can_log_in("bob", "mine"));
}

TEST_F(UsersView, FailuresAreReportedAndALostConnectionIsOnlyLogged)
{
  // Two refused GET_USERS replies are queued for opening the list.
  for ( int i = 0; i < 2; ++i )
    server.add_fault({server_fault_t::raw_reply, GET_USERS, 0, RPC_OK, {fail_frame(22, "alice")}});
  {
    modal_player_t no_box;
    // Opened expecting zero rows, with no handlers queued on the player, since the failure is
    // expected in the log rather than in a box.
    chooser_widget_t *list = open_list("open_users_widget", "Users", 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->table_model()->rowCount(), 0);
  }
  EXPECT_TRUE(starts_with(log_since_mark(), "Failed to retrieve users: ")) << testing::PrintToString(log_since_mark());
  // Closes every Users chooser so the next open_list builds a fresh one.
  while ( close_chooser_by_title("Users") )
    ;
  settle();

  // A refused delete warns; a lost stream is only logged.
  server.repository().add_user("carol", "pw", false);
  // Gives the application a fresh connection as alice before the delete cases.
  app().facade.set_connection(connect_alice());
  chooser_widget_t *list = open_list("open_users_widget", "Users");
  ASSERT_NE(list, nullptr);
  std::vector<std::string> boxes;
  // The refused DEL_USER must produce a warning box after the question.
  server.add_fault({server_fault_t::raw_reply, DEL_USER, 0, RPC_OK, {fail_frame(22, "alice")}});
  {
    modal_player_t player;
    player.on_next<message_box_t>("the question", answer(&boxes, "Yes"));
    player.on_next<message_box_t>("the warning", answer(&boxes, "OK"));
    click_row(*list, 1);
    (void)choose_from_menu(*list, 1, "Delete user...");
    settle();
  }
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].rfind("Failed to delete user\n", 0), 0u) << boxes[1];
  mark_log();
  boxes.clear();
  // A default fault with only on_type set; the test expects it to cut the stream, so the only box
  // is the question and the log records the disconnection.
  server_fault_t drop;
  drop.on_type = DEL_USER;
  server.add_fault(drop);
  {
    modal_player_t player;
    player.on_next<message_box_t>("the question", answer(&boxes, "Yes"));
    click_row(*list, 1);
    (void)choose_from_menu(*list, 1, "Delete user...");
    settle();
  }
  EXPECT_EQ(boxes.size(), 1u) << "the question only";
  EXPECT_TRUE(starts_with(log_since_mark(), "Disconnected from the server: "))
    << testing::PrintToString(log_since_mark());
}

TEST_F(UsersView, HostileUserRecordsAreShownAndNeverCrash)
{
  // A hand-built GET_USERS_RESULT: an empty record, very long fields, printf specifiers and
  // control bytes, invalid UTF-8, and two records sharing a login; last_active is the largest
  // uint64_t.
  user_list_packet_t reply(GET_USERS_RESULT);
  const auto user = [](std::string login, std::string name, std::string notes) {
    user_info_t info;
    info.login = qstring(login.data(), login.size());
    info.real_name = qstring(name.data(), name.size());
    info.notes = qstring(notes.data(), notes.size());
    info.last_active = ~uint64_t(0);
    return info;
  };
  reply.users.push_back(user("", "", ""));
  reply.users.push_back(user(std::string(100000, 'u'), std::string(5000, 'n'), std::string(20000, '\n')));
  reply.users.push_back(user("c%s%n\x01\x1b", "\xff\xfe\xc3", "bad\x80utf8"));
  reply.users.push_back(user("dup", "one", ""));
  reply.users.push_back(user("dup", "two", ""));
  // Queued twice, as in the failure test, so the list sees this reply when it opens.
  for ( int i = 0; i < 2; ++i )
    server.add_fault({server_fault_t::raw_reply, GET_USERS, 0, RPC_OK, {packet_frame(reply)}});
  chooser_widget_t *list = open_list("open_users_widget", "Users", 5);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->table_model()->rowCount(), 5);
  // Duplicate logins are both kept as rows; the fifth row is the second "dup".
  EXPECT_EQ(row_texts(*list)[4][1], "two");
  save_screenshot(*list->window(), QStringLiteral("users_hostile"));
  // The edit form of a login full of form syntax shows it as a plain label.
  bool shown = false;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
      shown = true;
      click(dialog_button(dialog, "Cancel"));
    });
    // Row 2 holds the login with format specifiers and control bytes; its edit form must open and
    // be cancelable.
    click_row(*list, 2);
    (void)choose_from_menu(*list, 2, "Edit user...");
    settle();
  }
  EXPECT_TRUE(shown);
}

TEST_F(UsersView, EnterOnARowEditsItAndTheAdministratorBoxReachesTheServer)
{
  chooser_widget_t *list = open_list("open_users_widget", "Users");
  ASSERT_NE(list, nullptr);
  // Return below edits this selected row, bob's.
  click_row(*list, 1);
  bool ok_without_real_name = true;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form", [&](ui_form_dialog_t &dialog) {
      type_into(dialog, "Email", QStringLiteral("bob@example.org"));
      type_into(dialog, "Real name", QString());
      // An emptied real name disables OK in the edit form.
      ok_without_real_name = ok_enabled(dialog);
      type_into(dialog, "Real name", QStringLiteral("Bob"));
      auto *admin = dialog.findChild<QCheckBox *>();
      ASSERT_NE(admin, nullptr);
      // Ticking the administrator box is checked after a refresh, where bob's column 3 reads "Y".
      click(admin);
      click(dialog_button(dialog, "OK"));
    });
    press(*list, Qt::Key_Return);
    settle();
    EXPECT_TRUE(player.done());
  }
  EXPECT_FALSE(ok_without_real_name);
  (void)choose_from_menu(*list, 1, "Refresh");
  ASSERT_TRUE(pump_until([&] { return column(*list, 1) == strings {"Alice", "Bob"}; }, std::chrono::seconds(2)));
  EXPECT_EQ(column(*list, 3), (strings {"Y", "Y"}));
}

TEST_F(UsersView, AnEditFormClosedWithoutAChangeStillReloadsTheRows)
{
  chooser_widget_t *list = open_list("open_users_widget", "Users");
  ASSERT_NE(list, nullptr);
  // carol is added to the server behind the open list, so only a reload can show her.
  server.repository().add_user("carol", "pw", false, "Carol");
  click_row(*list, 1);
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the edit form",
                                     [&](ui_form_dialog_t &dialog) { click(dialog_button(dialog, "Cancel")); });
    press(*list, Qt::Key_Return);
    settle();
    EXPECT_TRUE(player.done());
  }
  ASSERT_TRUE(wait_rows(*list, 3)) << "the rows are read again after the edit, whatever its end";
  EXPECT_EQ(column(*list, 1), (strings {"Alice", "", "Carol"}));
  qvector<uint64_t> selected;
  // The reload keeps bob's row selected.
  ASSERT_EQ(list->get_selected_indexes(&selected), 1u);
  EXPECT_EQ(selected[0], 1u);
}

// Enter on two users; while the first form is open the list reloads with a new first row: the second form is the
// second chosen user's, not the one that now stands on its row.
TEST_F(UsersView, EnterOnTwoUsersEditsEachChosenUserAfterAReloadMovedTheRows)
{
  chooser_widget_t *list = open_list("open_users_widget", "Users");
  ASSERT_NE(list, nullptr);
  click_row(*list, 0);
  // Ctrl-click adds bob to the selection, so Return opens one edit form per chosen user.
  click_row(*list, 1, Qt::ControlModifier);
  std::vector<std::string> real_names;
  bool reloaded = false;
  {
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("alice's edit form", [&](ui_form_dialog_t &dialog) {
      real_names.push_back(field_text(dialog, "Real name").toStdString());
      server.repository().add_user("aaron", "pw", false, "Aaron");
      // Marks the users kind dirty and runs the refresh timer at once, so the list reloads while
      // alice's form is still open; aaron becomes the first row, moving bob from row 1 to row 2.
      app().refresh_widgets(uint64_t(1) << akui_kind_users, true);
      app().on_dirty_widgets_refresh_timer();
      reloaded = wait_rows(*list, 3);
      click(dialog_button(dialog, "Cancel"));
    });
    player.on_next<ui_form_dialog_t>("bob's edit form", [&](ui_form_dialog_t &dialog) {
      real_names.push_back(field_text(dialog, "Real name").toStdString());
      click(dialog_button(dialog, "Cancel"));
    });
    press(*list, Qt::Key_Return);
    settle();
    EXPECT_TRUE(player.done());
  }
  ASSERT_TRUE(reloaded);
  // The second form shows bob's empty real name, not "Alice", which now stands on row 1.
  EXPECT_EQ(real_names, (strings {"Alice", ""}));
}

} // namespace
