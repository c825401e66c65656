// Login, site switch, connection information, the "logon"/"logoff" actions, the application's answer to the
// facade's events, and reconnection, in the started client against the test server over TLS.
#include "client/app/login.h"

#include "client/app/akui_app.h"
#include "client/app/akui_main_window.h"
#include "client/app/client_actions.h"
#include "client/app/client_config.h"
#include "core/registry.h"
#include "repo/arkive_errors.h"
#include "repo/connection_factory.h"
#include "repo/credential_store.h"
#include "repo/login_credentials.h"
#include "repo/packets_login.h"
#include "tests/client/client_session.h"
#include "tests/repo/test_server_client.h"
#include "tests/support/ctype_locale.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/support/string_lists.h"
#include "tests/ui/app/event_pump.h"
#include "ui/ui_action.h"
#include "ui/ui_action_registry.h"

#include <QAction>
#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Returns the client configuration's default credentials by reference, so the tests write the
// login data in place; SetUp and TearDown reset it so one test's host, user or site does not reach
// the next.
arkive_credentials_t &login_defaults()
{
  return client_config().default_credentials;
}

// Copies the qstring's view into a std::string so gtest can compare and print it.
std::string login_str(const qstring &text)
{
  return std::string(text.view());
}

// Reads every status label of the session window in index order; the first test's expectation
// fixes the order as server, client, user, local site, root directory, which the other tests rely
// on when they index the result.
std::vector<std::string> status_texts()
{
  std::vector<std::string> texts;
  for ( int i = 0; i < akui_main_window_t::status_label_count; ++i )
    texts.push_back(client_session().window->status_label(i)->text().toStdString());
  return texts;
}

// What the user does with one Connect form: the fields typed (null: left as shown) and the answer.
struct connect_answer_t
{
  // Each field that is null leaves the form's value as it was filled in; otherwise the text
  // replaces it.
  const char *server = nullptr;
  const char *user = nullptr;
  const char *password = nullptr;
  // Checked: the form's checkbox word becomes 2; unchecked: it becomes 0.
  bool save = false;
  // Returned as the form's result; the tests pass 1 to submit the form and 0 to cancel it, as the
  // cancelling test shows.
  int64_t result = 1;
};

// Plays one Connect form: records the server and user it showed and types the answer's fields.
recording_ui_callback_t::form_player_t play_connect(connect_answer_t answer, std::vector<std::string> *shown)
{
  // Captures the answer by value and the record pointer as is, so the vector behind the pointer
  // must outlive every form the player answers.
  return [answer, shown](const char *, va_list args) -> int64_t {
    // The va_arg reads must follow the form's argument order exactly (callback, caller data,
    // server, user, password, checkbox word); reading one out of order would treat one pointer as
    // another.
    va_arg(args, void *); // the form's callback
    va_arg(args, void *); // caller data
    qstring *server = va_arg(args, qstring *);
    qstring *user = va_arg(args, qstring *);
    qstring *password = va_arg(args, qstring *);
    // The whole checkbox word is overwritten, so any box other than the save box is cleared too.
    auto *boxes = va_arg(args, uint16_t *);
    // Recorded before the answer overwrites the fields, so each entry is what the form showed,
    // such as the target followed by " alice".
    if ( shown != nullptr )
      shown->push_back(login_str(*server) + " " + login_str(*user));
    if ( answer.server != nullptr )
      *server = answer.server;
    if ( answer.user != nullptr )
      *user = answer.user;
    if ( answer.password != nullptr )
      *password = answer.password;
    *boxes = uint16_t(answer.save ? 2 : 0);
    return answer.result;
  };
}

// Records the events the facade sends to the handlers linked after the application.
class event_log_t : public event_handler_t
{
public:
  // Records every code in the order it arrives and returns nullptr; a code shows up here only if
  // the facade passes the event on past the application.
  void *handle(uint64_t code, va_list) override
  {
    codes.push_back(code);
    return nullptr;
  }
  std::vector<uint64_t> codes;
};

class login_test_t : public test_server_fixture_t
{
protected:
  // Each test starts with no connection, no find results, and defaults pointing at the test
  // server's TLS port as alice with storing of credentials off; ui.clear comes last so setup's own
  // requests are not counted.
  void SetUp() override
  {
    test_server_fixture_t::SetUp();
    // The client session is shared by all tests, so a connection left by an earlier test is
    // dropped here.
    app().set_connection(nullptr);
    app().find_results.clear();
    login_defaults() = arkive_credentials_t();
    login_defaults().host = "127.0.0.1";
    login_defaults().port = server.tls_port();
    login_defaults().user = "alice";
    set_store_credentials_flag(false);
    // Links this fixture's log after the application so tests can see which events reach later
    // handlers.
    ASSERT_TRUE(app().facade.add_handler(&later));
    // The credential store logs once where it keeps passwords; made now, the logs below hold the logins' lines.
    (void)credential_store_instance();
    ui.clear();
  }
  void TearDown() override
  {
    // Queued calls of this test (a lost connection) run while its callback still answers.
    pump_for(20ms);
    // Drops the connection only after the pump, so queued calls still see the connection they were
    // queued for.
    app().set_connection(nullptr);
    login_defaults() = arkive_credentials_t();
  }

  // The predicate is never true, so pump_until always runs for the whole span, processing queued
  // events meanwhile.
  static void pump_for(std::chrono::milliseconds span)
  {
    (void)pump_until([] { return false; }, span);
  }

  std::string target() const { return "127.0.0.1:" + std::to_string(server.tls_port()); }

  // Saves alice's login with the password in the store and the site as her default site.
  void save_login(const char *password, const char *site)
  {
    // Works on a copy, so the saved password and site never land in the login defaults themselves;
    // only the store flag is switched on afterwards.
    arkive_credentials_t saved = login_defaults();
    saved.password = password;
    saved.site = site;
    qstring error;
    ASSERT_TRUE(saved.save(&error)) << error.c_str();
    set_store_credentials_flag(true);
  }

  // Returns nullopt when load_default_site fails and the loaded name otherwise; the tests show it
  // fails while storing of credentials is off.
  std::optional<std::string> stored_default_site()
  {
    arkive_credentials_t stored = login_defaults();
    stored.site = "?";
    if ( !stored.load_default_site() )
      return std::nullopt;
    return login_str(stored.site);
  }

  // Logs alice in without a dialog, with site ws in use.
  void log_in()
  {
    // Saving, then reloading into fresh defaults, gives perform_login a stored password, so it
    // connects without a form, as the first test proves; ui.clear lets the caller see only its own
    // requests.
    save_login("secret", "ws");
    login_defaults() = arkive_credentials_t();
    load_saved_credentials(&login_defaults());
    ASSERT_TRUE(app().perform_login(true));
    ASSERT_TRUE(app().facade.is_usable());
    ui.clear();
  }

  // Collects the text of each recorded request with that code, in recording order.
  std::vector<std::string> texts_of(int32_t code) const
  {
    std::vector<std::string> texts;
    for ( const ui_request_record_t &request : ui.requests_of(code) )
      texts.push_back(request.text);
    return texts;
  }

  // No request to the user interface, no status label, shows a text containing the password.
  void expect_never_shown(const char *password) const
  {
    // Checks both every request sent to the user interface and the labels as they read now.
    for ( const ui_request_record_t &request : ui.requests() )
      EXPECT_EQ(request.text.find(password), std::string::npos) << request.text;
    for ( const std::string &label : status_texts() )
      EXPECT_EQ(label.find(password), std::string::npos) << label;
  }

  recording_ui_callback_t ui;
  event_log_t later;
};

TEST_F(login_test_t, a_first_start_with_a_stored_password_logs_in_without_a_dialog)
{
  save_login("secret", "ws");
  // The start's login data: the saved login (with its default site) and the environment.
  login_defaults() = arkive_credentials_t();
  load_saved_credentials(&login_defaults());
  ASSERT_EQ(login_str(login_defaults().site), "ws");

  // The true argument is the start's automatic attempt; with a stored password no form is scripted
  // or needed.
  EXPECT_TRUE(app().perform_login(true));
  EXPECT_TRUE(ui.requests_of(ui_code_form_dialog).empty()) << "no Connect dialog";
  EXPECT_TRUE(ui.requests_of(ui_code_message).empty());
  // Exactly two log lines, in this order: the connection, then the site taken from the saved
  // default.
  EXPECT_EQ(texts_of(ui_code_log),
            (std::vector<std::string> {"Connected to " + target() + "\n", "Using local site ws\n"}));
  EXPECT_TRUE(app().facade.is_usable());
  EXPECT_EQ(login_str(app().server_text), target());
  EXPECT_EQ(status_texts(),
            (std::vector<std::string> {"Server: " + target(), "Client: " + login_str(app().computer_name_text()),
                                       "User: alice", "Local site: ws", "Root directory: " + site_root}));
  EXPECT_EQ(login_str(app().current_site_name()), "ws");
  // The handler after the application sees both events, connected first, then the site switch.
  EXPECT_EQ(later.codes, (std::vector<uint64_t> {arkive_event_connected, arkive_event_site_switched}));
  expect_never_shown("secret");
}

TEST_F(login_test_t, a_refused_login_warns_and_shows_the_dialog_again)
{
  struct row_t
  {
    const char *name;
    const char *user;
    const char *password;
    bool server_gone;
  };
  // The last row stops the server, so it must stay last; the rows before it need the server
  // running.
  const row_t rows[] = {
    {"wrong password", "alice", "nope", false},
    {"unknown user", "carol", "secret", false},
    {"unreachable server", "alice", "secret", true},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.name);
    ui.clear();
    // Cleared per row, so each row checks only its own events and requests.
    later.codes.clear();
    login_defaults().user = row.user;
    // Saved with the row's password and no site, so the automatic attempt tries that password and
    // is refused.
    save_login(row.password, "");
    if ( row.server_gone )
      server.stop();
    std::vector<std::string> shown;
    // The first form resubmits the same refused password; the second cancels, so perform_login
    // returns false.
    ui.script_form(play_connect({nullptr, nullptr, row.password, true, 1}, &shown));
    ui.script_form(play_connect({nullptr, nullptr, nullptr, false, 0}, &shown));

    EXPECT_FALSE(app().perform_login(true));
    // Traced: automatic attempt fails silently, form one submits and fails, the warning shows,
    // form two is shown with the same server and user and cancelled.
    EXPECT_EQ(shown, (std::vector<std::string>(2, target() + " " + row.user))) << "shown again after the warning";
    const auto warnings = ui.requests_of(ui_code_message);
    // Exactly one warning, from the form's failed submit; the automatic attempt adds none.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].kind, msg_kind_warning);
    const std::string head = "Login to " + target() + " failed:\n";
    EXPECT_EQ(warnings[0].text.substr(0, head.size()), head);
    // The reason is the server's text of its refusal (this server gives none), or the stream's.
    if ( row.server_gone )
    {
      EXPECT_GT(warnings[0].text.size(), head.size()) << "with the reason";
    }
    EXPECT_TRUE(texts_of(ui_code_log).empty()) << "the failed automatic attempt says nothing of its own";
    EXPECT_EQ(app().facade.connection(), nullptr);
    EXPECT_TRUE(later.codes.empty());
    expect_never_shown(row.password);
  }
}

TEST_F(login_test_t, cancelling_the_dialog_keeps_the_previous_connection)
{
  log_in();
  const arkive_connection_t *before = app().facade.connection();
  const std::vector<std::string> labels = status_texts();
  // The typed user and password are dropped with the cancel; the earlier connection, labels and
  // defaults stay as they were.
  ui.script_form(play_connect({nullptr, "bob", "builder", false, 0}, nullptr));
  EXPECT_FALSE(app().perform_login(false));
  EXPECT_EQ(app().facade.connection(), before);
  EXPECT_TRUE(app().facade.is_usable());
  EXPECT_EQ(status_texts(), labels);
  EXPECT_EQ(login_str(login_defaults().user), "alice");
  EXPECT_EQ(login_str(login_defaults().site), "ws");
}

TEST_F(login_test_t, the_dialog_login_takes_the_entered_credentials_and_the_remembered_site)
{
  // No password anywhere: the first login asks, and says why it could not do without.
  login_defaults().save_default_site("ws");
  std::vector<std::string> shown;
  // The typed password is submitted with the save box checked.
  ui.script_form(play_connect({nullptr, nullptr, "secret", true, 1}, &shown));
  EXPECT_TRUE(app().perform_login(true));
  ASSERT_EQ(shown.size(), 1u);
  const std::vector<std::string> logs = texts_of(ui_code_log);
  ASSERT_EQ(logs.size(), 3u);
  // 28 is the length of "Failed to retrieve password:", so only the fixed head of the line is
  // compared.
  EXPECT_EQ(logs[0].substr(0, 28), "Failed to retrieve password:");
  EXPECT_EQ(logs[1], "Connected to " + target() + "\n");
  EXPECT_EQ(logs[2], "Using local site ws\n");
  EXPECT_EQ(login_str(login_defaults().site), "ws");
  // Set because the form's save box was checked.
  EXPECT_NE(login_defaults().flags & credentials_save, 0u);
  EXPECT_EQ(stored_default_site(), "ws") << "remembered while credentials are saved";
  EXPECT_TRUE(login_defaults().password.empty()) << "the typed password is not kept";
  expect_never_shown("secret");

  // Another user through "logon": no remembered site, and none of the guessed name on the server.
  ui.clear();
  // Bob's form is submitted without saving.
  ui.script_form(play_connect({nullptr, "bob", "builder", false, 1}, &shown));
  EXPECT_TRUE(app().perform_login(false));
  EXPECT_EQ(login_str(login_defaults().user), "bob");
  // Another user gets no remembered site, and the site guessed from his name does not exist on
  // this server, so none is in use.
  EXPECT_TRUE(login_defaults().site.empty());
  EXPECT_EQ(texts_of(ui_code_log), std::vector<std::string> {"Connected to " + target() + "\n"});
  EXPECT_TRUE(ui.requests_of(ui_code_message).empty()) << "the guessed site fails quietly";
  EXPECT_EQ(status_texts()[2], "User: bob");
  EXPECT_EQ(status_texts()[3], "Local site: ");
}

TEST_F(login_test_t, the_remembered_site_follows_each_switch)
{
  struct row_t
  {
    const char *name;
    const char *site;
    bool quiet;
    bool saving;
    // Runs before the switch to set up the failure; an empty function means no preparation.
    std::function<void(arkive_test_server_t &)> prepare;
    bool switched;
    // The stored default site after the switch; the rows show that a server's "not found" answer
    // forgets "old", while no connection or an unexpected reply keeps it.
    std::optional<std::string> remembered;
    const char *warning; // null: none
    const char *log;     // the beginning of the one log line; null: none
  };
  // The server answers USE_SITE with a reply of the wrong type.
  const auto fault_on_use_site = [](arkive_test_server_t &s) {
    server_fault_t wrong;
    wrong.action = server_fault_t::wrong_reply_type;
    wrong.on_type = USE_SITE;
    s.add_fault(wrong);
  };
  const row_t rows[] = {
    {"success while saving", "ws", false, true, {}, true, "ws", nullptr, "Using local site ws\n"},
    {"success without saving", "ws", false, false, {}, true, std::nullopt, nullptr, "Using local site ws\n"},
    {"unknown site, quiet", "nosuch", true, true, {}, false, std::nullopt, nullptr, nullptr},
    {"unknown site",
     "nosuch",
     false,
     true,
     {},
     false,
     std::nullopt,
     "Failed to switch to local site\nsite 'nosuch' not found",
     nullptr},
    {"no connection (53)", "ws", false, true, [](arkive_test_server_t &) { app().set_connection(nullptr); }, false,
     "old", nullptr, "Disconnected from the server\n"},
    {"unexpected reply (47)", "ws", false, true, fault_on_use_site, false, "old",
     "Failed to switch to local site\nbad packet 10", nullptr},
  };
  log_in();
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.name);
    // The no-connection row drops the connection, so the row after it logs in again first.
    if ( !app().facade.is_usable() )
      log_in();
    // Each row starts with "old" remembered, so the row's effect on the stored site is visible.
    login_defaults().save_default_site("old");
    set_store_credentials_flag(row.saving);
    if ( row.prepare )
      row.prepare(server);
    ui.clear();
    EXPECT_EQ(app().use_local_site(row.site, row.quiet), row.switched);
    EXPECT_EQ(stored_default_site(), row.remembered);
    EXPECT_EQ(texts_of(ui_code_message),
              row.warning != nullptr ? std::vector<std::string> {row.warning} : std::vector<std::string> {});
    const std::vector<std::string> logs = texts_of(ui_code_log);
    if ( row.log == nullptr )
    {
      EXPECT_TRUE(logs.empty());
    }
    else
    {
      ASSERT_EQ(logs.size(), 1u);
      EXPECT_EQ(logs[0].substr(0, std::strlen(row.log)), row.log);
    }
    // On success the row's site is in use; otherwise ws from log_in stays.
    EXPECT_EQ(login_str(login_defaults().site), row.switched ? row.site : "ws");
  }
}

// Runs an action on every line printed by the connection's message sink: made while a server notice is printed, a
// request is made inside the waiting exchange, as from a box shown for the notice.
class acting_messenger_t : public arkive_messenger_t
{
public:
  // The action runs once for each printed line, with format and arguments ignored.
  explicit acting_messenger_t(std::function<void()> action) : action_(std::move(action)) {}
  void print(const char *, va_list) override { action_(); }

private:
  std::function<void()> action_;
};

// Requests refused because another exchange waits are no answers of the server: the remembered site stays, and the
// cache of opened files stays due for a fetch.
TEST_F(login_test_t, requests_refused_inside_a_waiting_exchange_leave_what_the_client_remembers)
{
  log_in();
  login_defaults().save_default_site("old");
  set_store_credentials_flag(true);
  // Opens a.txt so the opened-files cache has an entry to look up.
  ASSERT_EQ(app().facade.edit_files(paths({"//depot/a.txt"}), 1), 0);
  // The next lookup has to fetch the list from the server again.
  app().mark_opened_files_stale();
  std::vector<bool> switched;
  std::vector<bool> found_opened;
  app().facade.connection()->set_messenger(new acting_messenger_t([&] {
    switched.push_back(app().use_local_site("other", true));
    found_opened.push_back(app().opened_file("//depot/a.txt") != nullptr);
  }));
  // The server prints a notice before its GET_USERS reply, so the messenger's action runs while
  // that exchange waits.
  server.add_fault(notice_before_reply(GET_USERS, "maintenance at noon"));

  EXPECT_EQ(app().facade.get_users(nullptr), 0);
  // The nested switch is refused, returns false and changes neither the stored nor the current
  // site.
  EXPECT_EQ(switched, std::vector<bool> {false});
  EXPECT_EQ(stored_default_site(), "old");
  EXPECT_EQ(login_str(login_defaults().site), "ws");
  // The nested lookup finds nothing, because no fetch can run inside the waiting exchange.
  EXPECT_EQ(found_opened, std::vector<bool> {false});
  // Once the exchange is over, the still stale cache is fetched and a.txt is found.
  EXPECT_NE(app().opened_file("//depot/a.txt"), nullptr) << "fetched once the exchange is over";
}

TEST_F(login_test_t, status_labels_show_the_connection_no_info_or_disconnected)
{
  log_in();
  EXPECT_EQ(status_texts()[0], "Server: " + target());

  // The server answers GET_ARKIVE_INFO with a reply of the wrong type.
  server_fault_t wrong;
  wrong.action = server_fault_t::wrong_reply_type;
  wrong.on_type = GET_ARKIVE_INFO;
  server.add_fault(wrong);
  app().connection_info();
  // Only the first of the five labels says anything; the others are blanked.
  EXPECT_EQ(status_texts(), (std::vector<std::string> {"No info", "", "", "", ""}));
  EXPECT_TRUE(app().current_site_name().empty()) << "no stale site once the server cannot say";

  // With no connection the first label reads "Disconnected" instead of "No info".
  app().set_connection(nullptr);
  app().connection_info();
  EXPECT_EQ(status_texts(), (std::vector<std::string> {"Disconnected", "", "", "", ""}));
}

TEST_F(login_test_t, logoff_and_logon_change_the_connection_and_their_own_states)
{
  // The actions are found by their registered names; both must exist for the rest to mean
  // anything.
  ui_action_t *logon = find_ui_action("logon");
  ui_action_t *logoff = find_ui_action("logoff");
  ASSERT_NE(logon, nullptr);
  ASSERT_NE(logoff, nullptr);
  log_in();
  EXPECT_FALSE(logon->qaction()->isEnabled());
  EXPECT_TRUE(logoff->qaction()->isEnabled());

  arkive_file_info_t found;
  found.path = "//depot/a.txt";
  // One find result, so its clearing by the logoff is visible.
  app().find_results.push_back(found);
  later.codes.clear();
  EXPECT_TRUE(trigger_ui_action(logoff));
  EXPECT_EQ(later.codes, std::vector<uint64_t> {arkive_event_disconnected}) << "a handler after the application";
  EXPECT_TRUE(app().find_results.empty());
  EXPECT_EQ(app().facade.connection(), nullptr);
  EXPECT_EQ(app().facade.get_users(nullptr), ARKIVE_DISCONNECTED);
  EXPECT_EQ(status_texts()[0], "Disconnected");
  EXPECT_TRUE(logon->qaction()->isEnabled());
  EXPECT_FALSE(logoff->qaction()->isEnabled());
  EXPECT_EQ(logoff->state(), ACTION_STATE_NO_CONNECTION);

  // Logon shows the form; the typed password is submitted, and site ws comes from the default
  // saved by log_in.
  ui.script_form(play_connect({nullptr, nullptr, "secret", false, 1}, nullptr));
  EXPECT_TRUE(trigger_ui_action(logon));
  EXPECT_TRUE(app().facade.is_usable());
  EXPECT_EQ(status_texts()[3], "Local site: ws");
  EXPECT_FALSE(logon->qaction()->isEnabled());
  EXPECT_TRUE(logoff->qaction()->isEnabled());
}

TEST_F(login_test_t, the_application_answers_each_event_on_its_caches)
{
  struct row_t
  {
    uint64_t code;
    bool clears_find_results;
    bool opened_files_stale;
    bool refreshes_arkive_files;
  };
  // Each row lists, for one event code, which caches the application drops; the last row's code
  // expects none to change.
  const row_t rows[] = {
    {0, true, true, false},    {1, false, true, true},  {2, false, false, true},   {3, false, true, false},
    {4, false, true, false},   {5, false, true, false}, {6, false, true, false},   {7, false, true, false},
    {8, false, true, false},   {9, false, true, false}, {10, false, true, true},   {11, false, false, true},
    {12, false, false, false}, {13, true, true, false}, {14, false, false, false}, {99, false, false, false},
  };
  log_in();
  site_info_t site;
  site.name = "ws";
  const qvector<qstring> paths;
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.code);
    (void)app().opened_file("//depot/a.txt"); // the opened files are known now
    arkive_file_info_t found;
    // One result per row, so a clearing is visible.
    app().find_results.push_back(found);
    // Clears pending refreshes so the mask read after the event holds only this event's bits.
    app().refresh_widgets(all_widget_kinds, false);
    later.codes.clear();
    // Cleared so the frames checked later come from this row alone.
    server.clear_received();

    // Each event gets the arguments its kind takes; every other code gets an empty path list.
    switch ( row.code )
    {
      case arkive_event_site_switched:
        app().facade.notify(row.code, 0, static_cast<const site_info_t *>(&site));
        break;
      case arkive_event_merge_finished:
        app().facade.notify(row.code, 0, "//depot/a.txt");
        break;
      case arkive_event_connected:
        // The server text given here is checked against server_text after the loop.
        app().facade.notify(row.code, "example.org:1");
        break;
      case arkive_event_disconnected:
        app().facade.notify(row.code);
        break;
      default:
        app().facade.notify(row.code, 0, &paths, 1);
        break;
    }
    EXPECT_EQ(later.codes, std::vector<uint64_t> {row.code}) << "a handler linked after the application";
    EXPECT_EQ(app().find_results.empty(), row.clears_find_results);
    // The low bit is read as the row's refreshes_arkive_files.
    EXPECT_EQ((app().pending_refresh_mask() & 1) != 0, row.refreshes_arkive_files);
    // Cleared again, so only frames sent by the next lookup count as a fetch.
    server.clear_received();
    (void)app().opened_file("//depot/a.txt");
    bool fetched = false;
    // A fetch is any GET_WORKLIST_FILES frame the server received.
    for ( const recorded_frame_t &frame : server.received() )
      fetched = fetched || frame.type == GET_WORKLIST_FILES;
    EXPECT_EQ(fetched, row.opened_files_stale);
    app().find_results.clear();
  }
  EXPECT_EQ(login_str(app().server_text), "example.org:1");
  // A connected event with a null text empties server_text.
  app().facade.notify(arkive_event_connected, static_cast<const char *>(nullptr));
  EXPECT_TRUE(app().server_text.empty());
  // Leaves no pending refresh for the tests that follow.
  app().refresh_widgets(all_widget_kinds, false);
}

TEST_F(login_test_t, the_opened_files_are_looked_up_byte_for_byte)
{
  log_in();
  qvector<qstring> paths;
  paths.push_back("//depot/a.txt");
  ASSERT_EQ(app().facade.edit_files(paths, 1), 0);
  const worklist_file_t *opened = app().opened_file("//depot/a.txt");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->action, 3);
  // A path that differs only in case is not found: the lookup compares bytes.
  EXPECT_EQ(app().opened_file("//depot/A.txt"), nullptr);
  EXPECT_EQ(app().opened_file("//depot/b.txt"), nullptr);
}

//--------------------------------------------------------------------------
// Reconnection.

TEST_F(login_test_t, a_dropped_stream_reconnects_once_and_the_request_goes_through)
{
  log_in();
  // The server's connection count before, so exactly one new connection can be checked.
  const int before = server.connections();
  server_fault_t drop;
  // A fault with only its type set, on GET_USERS, drops the stream once.
  drop.on_type = GET_USERS;
  server.add_fault(drop);
  qvector<user_info_t> users;
  EXPECT_EQ(app().facade.get_users(&users), 0);
  EXPECT_FALSE(users.empty());
  EXPECT_EQ(server.connections(), before + 1);
  const std::vector<std::string> logs = texts_of(ui_code_log);
  ASSERT_EQ(logs.size(), 2u);
  // The first line ends with the reconnecting note; its beginning is not fixed here.
  EXPECT_NE(logs[0].find(". Reconnecting...\n"), std::string::npos) << logs[0];
  EXPECT_EQ(logs[1], "Reconnected to " + target() + "; using local site 'ws'\n");
  EXPECT_TRUE(app().facade.is_usable());
  // Gives any queued give-up time to run; none comes, so no form is requested.
  pump_for(50ms);
  EXPECT_TRUE(ui.requests_of(ui_code_form_dialog).empty()) << "nothing given up";
}

TEST_F(login_test_t, a_server_that_stays_away_brings_the_connect_dialog_back)
{
  log_in();
  // A dialog left open, to check that giving up closes it.
  QDialog open_dialog(client_session().window);
  open_dialog.show();
  ASSERT_TRUE(open_dialog.isVisible());

  // Lost again after the one reconnection: the request gives up.
  server_fault_t drop;
  drop.on_type = GET_USERS;
  server.add_fault(drop);
  // Two drops: one for the first attempt, one after the reconnection.
  server.add_fault(drop);
  // Scripted for the form the queued call shows later; it cancels.
  ui.script_form(play_connect({nullptr, nullptr, nullptr, false, 0}, nullptr));
  EXPECT_EQ(app().facade.get_users(nullptr), ARKIVE_DISCONNECTED);
  EXPECT_FALSE(open_dialog.isVisible());
  EXPECT_EQ(open_dialog.result(), -1);
  // The failed connection stays set while its own request returns; it is dropped later by the
  // queued call.
  ASSERT_NE(app().facade.connection(), nullptr) << "not deleted inside its own request";
  EXPECT_FALSE(app().facade.is_usable());
  EXPECT_EQ(app().facade.edit_files({}, 1), ARKIVE_DISCONNECTED);
  // No form yet: it waits for the queued call, which needs the event loop.
  EXPECT_TRUE(ui.requests_of(ui_code_form_dialog).empty()) << "the dialog waits for the queued call";
  const std::vector<std::string> logs = texts_of(ui_code_log);
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(logs[1], "Reconnected to " + target() + "; using local site 'ws'\n");

  // Clears pending refreshes before pumping, so the mask checked below is the give-up's own.
  app().refresh_widgets(all_widget_kinds, false);
  // Pumps for up to five seconds until the queued call has shown the form.
  ASSERT_TRUE(pump_until([this] { return !ui.requests_of(ui_code_form_dialog).empty(); }, 5s));
  EXPECT_EQ(app().facade.connection(), nullptr);
  EXPECT_EQ(app().pending_refresh_mask(), all_widget_kinds) << "every view is dirty";
  // Leaves no pending refresh for the tests that follow.
  app().refresh_widgets(all_widget_kinds, false);
}

TEST_F(login_test_t, a_connection_given_up_leaves_the_status_bar_disconnected)
{
  log_in();
  ASSERT_EQ(status_texts()[2], "User: alice");
  const std::vector<std::string> disconnected {"Disconnected", "", "", "", ""};

  server_fault_t drop;
  drop.on_type = GET_USERS;
  server.add_fault(drop);
  server.add_fault(drop);
  // What the status bar reads while the Connect form is up; the user cancels it.
  std::vector<std::string> while_asked;
  const recording_ui_callback_t::form_player_t cancel = play_connect({nullptr, nullptr, nullptr, false, 0}, nullptr);
  // Wraps the cancel to read the labels at the moment the form is shown.
  ui.script_form([&](const char *format, va_list args) {
    while_asked = status_texts();
    return cancel(format, args);
  });
  EXPECT_EQ(app().facade.get_users(nullptr), ARKIVE_DISCONNECTED);
  ASSERT_TRUE(pump_until([this] { return !ui.requests_of(ui_code_form_dialog).empty(); }, 5s));
  EXPECT_EQ(while_asked, disconnected);
  EXPECT_EQ(status_texts(), disconnected);
  EXPECT_TRUE(app().current_site_name().empty()) << "no stale site once the connection is given up";
  app().refresh_widgets(all_widget_kinds, false);
}

TEST_F(login_test_t, a_queued_give_up_acts_only_while_the_connection_that_failed_is_in_use)
{
  log_in();
  // Lost twice in a row: the request gives up.
  const auto give_up = [this] {
    server_fault_t drop;
    drop.on_type = GET_USERS;
    server.add_fault(drop);
    server.add_fault(drop);
    EXPECT_EQ(app().facade.get_users(nullptr), ARKIVE_DISCONNECTED);
  };

  // A connection made after a give-up, before the queued call ran, is kept and no Connect dialog comes.
  give_up();
  // A fresh connection set before the queued call runs.
  app().set_connection(connect_alice());
  // The queued call runs here and leaves the newer connection in use.
  pump_for(100ms);
  EXPECT_TRUE(app().facade.is_usable());
  EXPECT_TRUE(ui.requests_of(ui_code_form_dialog).empty());

  // Two connections that gave up before the queued calls ran: one Connect dialog (cancelled here).
  give_up();
  app().set_connection(connect_alice());
  give_up();
  pump_for(100ms);
  // Both queued calls run, yet only one form is shown; it is cancelled, so no connection remains.
  EXPECT_EQ(ui.requests_of(ui_code_form_dialog).size(), 1u);
  EXPECT_EQ(app().facade.connection(), nullptr);
  app().refresh_widgets(all_widget_kinds, false);
}

//--------------------------------------------------------------------------
// Connections from credentials, and the default site name.

// A factory that refuses its settings; logging in through it never reaches a server.
class refusing_factory_t : public arkive_connection_factory_t
{
public:
  explicit refusing_factory_t(bool refuse_reset) : refuse_reset_(refuse_reset) {}
  // Always refuses, with a fixed error text.
  bool configure(qstring *error, const arkive_credentials_t &) override
  {
    *error = "port 99999 out of range";
    return false;
  }
  // Refuses only when built to, with its own error text.
  bool reset(qstring *error, const arkive_credentials_t &) override
  {
    if ( refuse_reset_ )
      *error = "no settings";
    return !refuse_reset_;
  }
  // Any call fails the test, since settings were refused.
  std::unique_ptr<rpc_arkive_connection_t> connect_and_login(qstring *, const char *, const char *, abstract_fs_t *,
                                                             const char *, int) override
  {
    ADD_FAILURE() << "connected with refused settings";
    return nullptr;
  }
  int check_credentials(qstring *, user_info_t *, const char *, const char *) override { return 33; }
  std::unique_ptr<rpc_arkive_connection_t> open_connection(qstring *) override { return nullptr; }
  // Returns an empty default set of credentials.
  const arkive_credentials_t &credentials() const override { return settings_; }

private:
  bool refuse_reset_;
  arkive_credentials_t settings_;
};

TEST_F(login_test_t, refused_connection_settings_are_a_failed_login_not_the_end)
{
  // With both steps refusing, the reset's message wins, so connect_to_server resets before it
  // configures and stops at the first refusal.
  const std::pair<bool, std::string> rows[] = {
    {true, "Error during reset of arkive connection parameters: no settings"},
    {false, "Couldn't parse server connection string: port 99999 out of range"},
  };
  for ( const auto &[refuse_reset, message] : rows )
  {
    SCOPED_TRACE(message);
    refusing_factory_t factory(refuse_reset);
    qstring error;
    bool refused = false;
    // No connection and the refused flag set: settings refused count as a failed login.
    EXPECT_EQ(connect_to_server(&error, factory, login_defaults(), &refused), nullptr);
    EXPECT_EQ(login_str(error), message);
    EXPECT_TRUE(refused);

    // As the Connect dialog's validator: the warning, and the dialog asks again.
    ui.clear();
    std::unique_ptr<rpc_arkive_connection_t> made;
    // The validator connects through the refusing factory and would store a connection in made.
    validator_t validator(factory, &made);
    ui.script_form(play_connect({nullptr, nullptr, "secret", false, 1}, nullptr));
    arkive_credentials_t entered = login_defaults();
    EXPECT_EQ(entered.run_connect_dialog(&validator, nullptr, 0), 2);
    // The warning carries the same message as the direct call, after the usual failed-login head.
    EXPECT_EQ(texts_of(ui_code_message), std::vector<std::string> {"Login to " + target() + " failed:\n" + message});
    EXPECT_EQ(made, nullptr);
  }
}

// The proposed name keeps ASCII letters, digits, "_" and "-" (see propose_site_name); anything else is one "_".
void expect_proposed_site_names()
{
  struct row_t
  {
    const char *user;
    const char *host;
    const char *name; // null: no proposal
  };
  // 70 letters plus "_host" would be 75 characters; the proposal is cut to 64, so only u's remain.
  const std::string long_user(70, 'u');
  const std::string cut = std::string(64, 'u');
  // The rows show that only the host's first label is used, that a first character that is no
  // letter becomes "_", that one UTF-8 character gives one "_" while each stray byte gives its
  // own, and that localhost-like or empty hosts give no proposal.
  const row_t rows[] = {
    {"ann", "build7.example.org", "ann_build7"},
    {"ann", "build7", "ann_build7"},
    {"ann", "localhost", nullptr},
    {"ann", "LocalHost7.lan", nullptr},
    {"ann", ".example.org", nullptr},
    {"ann", "", nullptr},
    {"j.doe", "my host", "j_doe_my_host"},
    {"7up", "b-1", "_up_b-1"},
    {"-x", "h", "_x_h"},
    {"\xc3\xa9lise", "caf\xc3\xa9", "_lise_caf_"},
    {"ann", "\xff\xfe", "ann___"},
    {"\xc4nn", "\xe4", "_nn__"},
    {"Ida", "LIMA", "Ida_LIMA"},
    {long_user.c_str(), "host", cut.c_str()},
  };
  for ( const row_t &row : rows )
  {
    // Seeded so a refusal can be seen to leave the output untouched.
    qstring name = "untouched";
    EXPECT_EQ(propose_site_name(&name, row.user, row.host), row.name != nullptr) << row.user << "@" << row.host;
    EXPECT_EQ(login_str(name), row.name != nullptr ? row.name : "untouched") << row.user << "@" << row.host;
  }
}

TEST(propose_site_name, names_the_first_site_after_user_and_host)
{
  // Checks the proposals under the process's current locale.
  expect_proposed_site_names();
}

// The rule is ASCII: the same names whatever the user's LC_CTYPE (a Latin-1 byte is no letter, 'I' stays 'I').
class propose_site_name_under_locale_t : public under_ctype_locale_t
{
};

// Runs the same rows under each locale the fixture sets.
TEST_P(propose_site_name_under_locale_t, gives_the_same_names)
{
  expect_proposed_site_names();
}

// One instance of the test for each locale in ctype_test_locales.
INSTANTIATE_TEST_SUITE_P(ctype_locales, propose_site_name_under_locale_t, testing::ValuesIn(ctype_test_locales));

} // namespace
