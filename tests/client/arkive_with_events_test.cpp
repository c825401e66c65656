// The repository facade against the test server: 53 without a usable connection, server messages in the log,
// change events with their arguments, the error reports and the discard question.
#include "client/app/arkive_with_events.h"

#include "core/error_state.h"
#include "repo/abstract_fs.h"
#include "repo/arkive_errors.h"
#include "repo/arkive_progressor.h"
#include "repo/packets_login.h"
#include "tests/repo/test_server_client.h"
#include "tests/support/recording_ui_callback.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

namespace {

// Turns string literals into the path list type the facade's calls take.
qvector<qstring> paths_of(std::initializer_list<const char *> paths)
{
  qvector<qstring> out;
  for ( const char *path : paths )
    out.push_back(path);
  return out;
}

// One notification as a listener saw it: the code, and for operation events the result and the first input
// (a text, or the first path of a list).
struct heard_event_t
{
  // The event code; 0 only until handle fills it.
  uint64_t code = 0;
  // The operation's result code; stays 0 for codes that carry no arguments here.
  int result = 0;
  // A site name, a text or the first path; "" for an empty list or a code that carries no
  // arguments here.
  std::string first;
};

// Records every event; answers null so that later handlers run too.
class event_recorder_t : public event_handler_t
{
public:
  // va_arg must read the arguments in the exact types and order the facade passes for each code:
  // an int result, then a site record, a text or a path list pointer. Codes not listed are
  // recorded with their code only.
  void *handle(uint64_t code, va_list va) override
  {
    heard_event_t event;
    event.code = code;
    switch ( code )
    {
      case arkive_event_site_switched:
        event.result = va_arg(va, int);
        // The site name is copied, so the event keeps it after the call returns.
        event.first = va_arg(va, const site_info_t *)->name.c_str();
        break;
      case arkive_event_worklist_committed:
      case arkive_event_files_copied:
      case arkive_event_files_moved:
        event.result = va_arg(va, int);
        event.first = va_arg(va, const char *);
        break;
      case arkive_event_files_synced:
      case arkive_event_files_migrated:
      case arkive_event_files_added:
      case arkive_event_files_edited:
      case arkive_event_files_deleted:
      case arkive_event_files_reverted:
      case arkive_event_filters_set:
      {
        event.result = va_arg(va, int);
        const auto *paths = va_arg(va, const qvector<qstring> *);
        // An empty list records "" instead of reading an element it does not have.
        event.first = paths->empty() ? "" : (*paths)[0].c_str();
        break;
      }
      default:
        break;
    }
    events.push_back(event);
    return nullptr;
  }

  std::vector<heard_event_t> events;
};

// One forwarding operation and the event it raises (-1: none).
struct operation_case_t
{
  const char *name;
  // Runs the operation on the facade and returns its code.
  std::function<int(arkive_with_events_t &)> call;
  // The event code the call is expected to raise, or -1 when the operation announces nothing.
  int event;
};

// One case per forwarding operation, in a fixed order; the fixed arguments only matter when a
// server answers.
std::vector<operation_case_t> forwarding_operations()
{
  // The lambdas capture paths and none by value, so their copies outlive this function's locals.
  const qvector<qstring> paths = paths_of({"//depot/a.txt"});
  const qvector<qstring> none;
  return {
    {"edit_user", [](arkive_with_events_t &f) { return f.edit_user(user_info_t(), 0); }, -1},
    {"delete_user", [](arkive_with_events_t &f) { return f.delete_user("bob", 0); }, -1},
    {"add_group", [](arkive_with_events_t &f) { return f.add_group("g"); }, -1},
    {"edit_group", [](arkive_with_events_t &f) { return f.edit_group("g", "t", 0); }, -1},
    {"delete_group", [](arkive_with_events_t &f) { return f.delete_group("g"); }, -1},
    {"set_permissions", [](arkive_with_events_t &f) { return f.set_permissions({}); }, -1},
    {"get_permissions", [](arkive_with_events_t &f) { return f.get_permissions(nullptr); }, -1},
    {"check_permissions", [](arkive_with_events_t &f) { return f.check_permissions("alice", "//depot"); }, -1},
    {"get_sessions", [](arkive_with_events_t &f) { return f.get_sessions(nullptr); }, -1},
    {"set_password", [](arkive_with_events_t &f) { return f.set_password("bob", "x"); }, -1},
    {"get_users", [](arkive_with_events_t &f) { return f.get_users(nullptr); }, -1},
    {"get_user", [](arkive_with_events_t &f) { return f.get_user(nullptr, "bob"); }, -1},
    {"get_groups", [](arkive_with_events_t &f) { return f.get_groups(nullptr); }, -1},
    {"get_group", [](arkive_with_events_t &f) { return f.get_group(nullptr, "devs"); }, -1},
    {"edit_site", [](arkive_with_events_t &f) { return f.edit_site(site_info_t(), 0); }, -1},
    {"delete_site", [](arkive_with_events_t &f) { return f.delete_site("ws", 0); }, -1},
    {"get_sites", [](arkive_with_events_t &f) { return f.get_sites(nullptr, "alice"); }, -1},
    {"get_site", [](arkive_with_events_t &f) { return f.get_site(nullptr, "ws"); }, -1},
    {"use_site", [](arkive_with_events_t &f) { return f.use_site(nullptr, "ws", nullptr); }, -1},
    {"set_site_filters", [paths](arkive_with_events_t &f) { return f.set_site_filters(paths, "ws"); },
     arkive_event_filters_set},
    {"get_site_filters", [](arkive_with_events_t &f) { return f.get_site_filters(nullptr, "ws"); }, -1},
    {"get_commits", [none](arkive_with_events_t &f) { return f.get_commits(nullptr, none, commit_filter_t(), -1); },
     -1},
    {"edit_commit", [](arkive_with_events_t &f) { return f.edit_commit(1, "d"); }, -1},
    {"get_commit_files", [](arkive_with_events_t &f) { return f.get_commit_files(nullptr, 1); }, -1},
    {"get_arkive_files", [paths](arkive_with_events_t &f) { return f.get_arkive_files(nullptr, paths, -2, 0); }, -1},
    {"open_submitted_file", [](arkive_with_events_t &f) { return f.open_submitted_file(nullptr, "//depot/a.txt", 1); },
     -1},
    {"add_worklist", [](arkive_with_events_t &f) { return f.add_worklist(nullptr, "d"); }, -1},
    {"delete_worklist", [](arkive_with_events_t &f) { return f.delete_worklist(2); }, -1},
    {"edit_worklist", [](arkive_with_events_t &f) { return f.edit_worklist(1, "d"); }, -1},
    {"commit_worklist", [](arkive_with_events_t &f) { return f.commit_worklist(nullptr, "d", 1, 0); },
     arkive_event_worklist_committed},
    {"migrate_files", [paths](arkive_with_events_t &f) { return f.migrate_files(paths, 1); },
     arkive_event_files_migrated},
    {"get_worklists", [](arkive_with_events_t &f) { return f.get_worklists(nullptr, "*", "*", -1); }, -1},
    {"get_worklist_files", [](arkive_with_events_t &f) { return f.get_worklist_files(nullptr, nullptr, nullptr, -1); },
     -1},
    {"add_files", [paths](arkive_with_events_t &f) { return f.add_files(nullptr, paths, 1); },
     arkive_event_files_added},
    {"edit_files", [paths](arkive_with_events_t &f) { return f.edit_files(paths, 1); }, arkive_event_files_edited},
    {"delete_files", [paths](arkive_with_events_t &f) { return f.delete_files(paths, 1); }, arkive_event_files_deleted},
    {"copy_files", [](arkive_with_events_t &f) { return f.copy_files("//depot/a.txt", "//depot/c.txt", -1, 1); },
     arkive_event_files_copied},
    {"move_files", [](arkive_with_events_t &f) { return f.move_files("//depot/a.txt", "//depot/c.txt", 1); },
     arkive_event_files_moved},
    {"revert_files", [paths](arkive_with_events_t &f) { return f.revert_files(paths, 0); },
     arkive_event_files_reverted},
    {"resolve_file", [](arkive_with_events_t &f) { return f.resolve_file("//depot/a.txt"); }, -1},
    {"sync_files", [paths](arkive_with_events_t &f) { return f.sync_files(paths, -1, 1); }, arkive_event_files_synced},
    {"sync_one_file", [](arkive_with_events_t &f) { return f.sync_one_file("//depot/a.txt", -1, nullptr); }, -1},
    {"get_arkive_info", [](arkive_with_events_t &f) { return f.get_arkive_info(nullptr); }, -1},
    {"scan_files", [none](arkive_with_events_t &f) { return f.scan_files(1, none, none, none, 0); }, -1},
    {"purge_files", [paths](arkive_with_events_t &f) { return f.purge_files(paths, 0); }, -1},
    {"set_verifying_site", [](arkive_with_events_t &f) { return f.set_verifying_site(1); }, -1},
  };
}

// Every forwarding operation answers 53 at once; an evented one still notifies its event with 53.
void expect_all_disconnected(arkive_with_events_t &facade, const char *state)
{
  for ( const operation_case_t &operation : forwarding_operations() )
  {
    SCOPED_TRACE(std::string(state) + ": " + operation.name);
    event_recorder_t recorder;
    facade.add_handler(&recorder);
    // With no usable connection, every call answers ARKIVE_DISCONNECTED without a request.
    EXPECT_EQ(operation.call(facade), ARKIVE_DISCONNECTED);
    // An operation without an event must leave its recorder empty; an evented one notifies exactly
    // once, carrying the same 53.
    if ( operation.event < 0 )
    {
      EXPECT_TRUE(recorder.events.empty());
    }
    else
    {
      ASSERT_EQ(recorder.events.size(), 1u);
      EXPECT_EQ(recorder.events[0].code, uint64_t(operation.event));
      EXPECT_EQ(recorder.events[0].result, ARKIVE_DISCONNECTED);
    }
  }
  // zero_query also answers 0 in this state.
  EXPECT_EQ(facade.zero_query(), 0);
}

class facade_test_t : public test_server_fixture_t
{
protected:
  // A facade holding alice's connection over TLS with site ws in use.
  void connect_facade()
  {
    // An ASSERT inside a void helper returns only from the helper, so a failed connection does not
    // by itself stop the calling test.
    facade.set_connection(connect_alice(transport_t::tls));
    ASSERT_TRUE(facade.is_usable());
  }

  // The texts of the log requests the ui recorded, in order.
  std::vector<std::string> log_lines() const
  {
    std::vector<std::string> lines;
    for ( const ui_request_record_t &request : ui.requests_of(ui_code_log) )
      lines.push_back(request.text);
    return lines;
  }

  // Declared before facade, so it is constructed first and destroyed last.
  recording_ui_callback_t ui;
  arkive_with_events_t facade;
};

TEST_F(facade_test_t, answers_53_without_a_request_while_disconnected_or_broken)
{
  expect_all_disconnected(facade, "no connection");
  facade.noop_hook(); // nothing to forward to: does nothing
  // No connection was ever opened to the server.
  EXPECT_EQ(server.connections(), 0);

  // A connection whose stream failed stays broken; the facade sends nothing more on it.
  connect_facade();
  // A fault matching GET_USERS with nothing else set breaks the stream during that call, as the
  // checks below confirm.
  server_fault_t drop;
  drop.on_type = GET_USERS;
  server.add_fault(drop);
  EXPECT_EQ(facade.get_users(nullptr), ARKIVE_DISCONNECTED);
  // The facade keeps the broken connection rather than dropping it, but no longer counts it as
  // usable.
  ASSERT_NE(facade.connection(), nullptr);
  EXPECT_TRUE(facade.connection()->is_broken());
  EXPECT_FALSE(facade.is_usable());
  // The server's record is cleared so the check below catches any request the broken connection
  // still sends.
  server.clear_received();
  expect_all_disconnected(facade, "broken");
  EXPECT_TRUE(server.received().empty()) << "a broken connection is not asked";
}

TEST_F(facade_test_t, a_53_without_a_connection_has_no_detail_and_a_broken_one_gives_its_own)
{
  // Fills error argument 0 with stale text first, so each case shows whether a report uses it;
  // returns the single log line, or the whole list printed when there is not exactly one.
  const auto reported = [this](const char *stale) {
    ui.clear();
    error_arg_text(0, stale);
    show_server_error(facade.get_users(nullptr), "Failed to retrieve users");
    const std::vector<std::string> lines = log_lines();
    return lines.size() == 1 ? lines[0] : testing::PrintToString(lines);
  };
  // Never connected: the stale argument is ignored and the line has no detail.
  EXPECT_EQ(reported("an earlier failure"), "Disconnected from the server\n") << "never connected";

  connect_facade();
  server_fault_t drop;
  drop.on_type = GET_USERS;
  server.add_fault(drop);
  EXPECT_EQ(facade.get_users(nullptr), ARKIVE_DISCONNECTED);
  // The broken connection's own last error is read through rpc_session_t; it must not be empty for
  // the next check to mean anything.
  const auto *broken = dynamic_cast<const rpc_session_t *>(facade.connection());
  ASSERT_NE(broken, nullptr);
  ASSERT_FALSE(broken->last_error().empty());
  // The detail follows ": " and is the session's error, not the stale argument.
  EXPECT_EQ(reported("an earlier failure"),
            "Disconnected from the server: " + std::string(broken->last_error().c_str()) + "\n");

  // Dropping the broken connection deletes it, and the report has no detail again.
  facade.set_connection(nullptr);
  EXPECT_EQ(reported("an earlier failure"), "Disconnected from the server\n") << "the broken connection deleted";
}

TEST_F(facade_test_t, evented_operations_notify_their_result_and_first_input)
{
  connect_facade();
  event_recorder_t first;
  event_recorder_t second;
  // add_handler answers true for each new handler.
  ASSERT_TRUE(facade.add_handler(&first));
  ASSERT_TRUE(facade.add_handler(&second));

  EXPECT_EQ(facade.edit_files(paths_of({"//depot/a.txt"}), 1), 0);
  // There is no worklist 99, so the commit fails with 37 and its event carries 37: failures are
  // announced too.
  EXPECT_EQ(facade.commit_worklist(nullptr, "change a", 99, 0), 37) << "no worklist 99";
  EXPECT_EQ(facade.sync_files(paths_of({"//depot/b.txt"}), -1, 1), 0);

  const std::vector<std::pair<uint64_t, int>> expected = {{arkive_event_files_edited, 0},
                                                          {arkive_event_worklist_committed, 37},
                                                          {arkive_event_files_synced, 0}};
  // Both handlers must hear all three events, in call order.
  for ( const event_recorder_t *recorder : {&first, &second} )
  {
    ASSERT_EQ(recorder->events.size(), expected.size()) << "every handler hears every event, in order";
    for ( size_t i = 0; i < expected.size(); ++i )
    {
      EXPECT_EQ(recorder->events[i].code, expected[i].first);
      EXPECT_EQ(recorder->events[i].result, expected[i].second);
    }
    EXPECT_EQ(recorder->events[0].first, "//depot/a.txt");
    // The commit's first input is its description text.
    EXPECT_EQ(recorder->events[1].first, "change a");
    EXPECT_EQ(recorder->events[2].first, "//depot/b.txt");
  }
}

// A handler that answers ends the dispatch; one linked after it is not called.
TEST_F(facade_test_t, an_answering_handler_ends_the_dispatch)
{
  // Answering with itself, a non-null value, ends the dispatch.
  struct answering_t : event_handler_t
  {
    void *handle(uint64_t, va_list) override { return this; }
  } answering;
  event_recorder_t later;
  facade.add_handler(&answering);
  facade.add_handler(&later);
  // Disconnected, edit_files of an empty list still raises its event with 53, which the answering
  // handler stops.
  EXPECT_EQ(facade.edit_files({}, 1), ARKIVE_DISCONNECTED);
  EXPECT_TRUE(later.events.empty());
}

TEST_F(facade_test_t, use_site_notifies_and_fills_only_on_success)
{
  connect_facade();
  event_recorder_t recorder;
  facade.add_handler(&recorder);

  // Filled with markers so the failing call below can be seen to leave the record alone.
  site_info_t out;
  out.name = "untouched";
  out.last_used = 77;
  // An unknown site answers 5, announces nothing and leaves out untouched.
  EXPECT_EQ(facade.use_site(&out, "nowhere", nullptr), 5);
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(out.name, "untouched");
  EXPECT_EQ(out.last_used, 77u);

  // On success the record is filled from the server: owner, root, client host and a new last used
  // value.
  EXPECT_EQ(facade.use_site(&out, "ws", nullptr), 0);
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].code, uint64_t(arkive_event_site_switched));
  EXPECT_EQ(recorder.events[0].result, 0);
  EXPECT_EQ(recorder.events[0].first, "ws");
  EXPECT_EQ(out.name, "ws");
  EXPECT_EQ(out.user, "alice");
  EXPECT_EQ(out.root_dir, site_root.c_str());
  EXPECT_EQ(out.client_host, "alice-pc");
  EXPECT_NE(out.last_used, 77u);

  // Without an out record the event still carries the record.
  EXPECT_EQ(facade.use_site(nullptr, "ws", nullptr), 0);
  ASSERT_EQ(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events[1].first, "ws");
}

TEST_F(facade_test_t, server_messages_are_logged_one_line_each_after_success_only)
{
  connect_facade();
  ui.clear();
  // The reply has one message per path: not found, ok, and already checked out for the repeated
  // a.txt; all three go out together as one log message.
  EXPECT_EQ(facade.edit_files(paths_of({"//depot/missing.txt", "//depot/a.txt", "//depot/a.txt"}), 1), 0);
  // The reply's messages go out as one log message of one line each, in reply order.
  EXPECT_EQ(log_lines(), (std::vector<std::string> {"file '//depot/missing.txt' not found\nok\n"
                                                    "file '//depot/a.txt' is already checked out\n"}));

  // A message whose text holds a conversion is logged as it stands.
  ui.clear();
  // The "%s%n" in the path comes back in the message and is logged as literal text, not used as a
  // format.
  EXPECT_EQ(facade.edit_files(paths_of({"//depot/%s%n.txt"}), 1), 0);
  EXPECT_EQ(log_lines(), std::vector<std::string> {"file '//depot/%s%n.txt' not found\n"});

  // A failed operation logs nothing itself: its caller reports the code.
  ui.clear();
  // Worklist 99 does not exist, so the call fails with 37 and the reply's messages are not logged.
  EXPECT_EQ(facade.edit_files(paths_of({"//depot/a.txt"}), 99), 37);
  EXPECT_TRUE(log_lines().empty());
}

// A request refused because another exchange waits (made here from the sink that prints a server notice, as a box
// shown for one would) sends nothing and changes nothing: it announces no change either, or the listeners would
// drop caches and reload views for a change that never happened.
TEST_F(facade_test_t, a_request_refused_inside_a_waiting_exchange_announces_nothing)
{
  // One nested call: its name, its code, and error argument 0 after it.
  struct attempt_t
  {
    std::string name;
    int code = -1;
    std::string detail;
  };
  class requesting_messenger_t : public arkive_messenger_t
  {
  public:
    // Holds the facade to call and the list to fill.
    requesting_messenger_t(arkive_with_events_t &facade, std::vector<attempt_t> *attempts)
      : facade_(facade), attempts_(attempts)
    {
    }
    // print runs while get_users still waits for its reply, so every operation here is made during
    // that exchange.
    void print(const char *, va_list) override
    {
      for ( const operation_case_t &operation : forwarding_operations() )
      {
        attempt_t attempt;
        attempt.name = operation.name;
        attempt.code = operation.call(facade_);
        // Reads error argument 0 right after each call, with null turned into "".
        attempt.detail = text_or_empty(get_error_arg_text(0));
        attempts_->push_back(attempt);
      }
    }

  private:
    static const char *text_or_empty(const char *text) { return text != nullptr ? text : ""; }
    arkive_with_events_t &facade_;
    std::vector<attempt_t> *attempts_; // not owned
  };

  connect_facade();
  std::vector<attempt_t> attempts;
  // The messenger is installed on the connection, where the server's notice will reach it.
  facade.connection()->set_messenger(new requesting_messenger_t(facade, &attempts));
  event_recorder_t recorder;
  ASSERT_TRUE(facade.add_handler(&recorder));
  // The server sends a notice before answering GET_USERS, which makes the connection call print.
  server.add_fault(notice_before_reply(GET_USERS, "maintenance at noon"));

  qvector<user_info_t> users;
  // The outer call still completes with 0 and fills users despite the nested attempts.
  EXPECT_EQ(facade.get_users(&users), 0) << "the waiting exchange gets its own reply";
  EXPECT_FALSE(users.empty());
  // Every forwarding operation was attempted once.
  ASSERT_EQ(attempts.size(), forwarding_operations().size());
  for ( const attempt_t &attempt : attempts )
  {
    SCOPED_TRACE(attempt.name);
    // Each nested call is refused with ARKIVE_MESSAGE and the connection's refusal text as its
    // detail.
    EXPECT_EQ(attempt.code, ARKIVE_MESSAGE);
    EXPECT_EQ(attempt.detail, rpc_arkive_connection_t::exchange_refusal_text);
  }
  EXPECT_TRUE(recorder.events.empty()) << "a refused request changed nothing to announce";
}

// The connection dropped from inside one of its operations (a queued call run by the progress poll) goes
// only when the operation has returned; the facade answers 53 from then on.
TEST_F(facade_test_t, a_connection_dropped_inside_its_own_operation_outlives_it)
{
  // The sinks of the connection's file system: the test's progressor drops the connection at the first report.
  class dropping_progressor_t : public arkive_progressor_t
  {
  public:
    explicit dropping_progressor_t(arkive_with_events_t &facade) : facade_(facade) {}
    // On the first report, while a connection exists, it keeps the connection's liveness, drops
    // the connection, records whether it is still alive and makes a nested call; later reports do
    // nothing, since the facade then has no connection.
    int32_t progress(uint8_t, uint64_t) override
    {
      if ( facade_.connection() != nullptr )
      {
        liveness = facade_.connection()->liveness();
        facade_.set_connection(nullptr);
        alive_after_drop = liveness->alive;
        nested_code = facade_.get_users(nullptr);
      }
      return 0;
    }
    // Shared with the connection, so it can still be read after the connection is gone.
    std::shared_ptr<connection_liveness_t> liveness;
    bool alive_after_drop = false;
    int nested_code = -1;

  private:
    arkive_with_events_t &facade_;
  };

  // The login's file system carries the sinks; the site's file system passes its reports on to them.
  auto *progressor = new dropping_progressor_t(facade);
  // A separate file system for the login, created with a cache, whose progressor becomes the
  // dropping one.
  abstract_fs_t *login_fs = get_file_system((site_root + "-login").c_str(), nullptr, FS_CREATE_WITH_CACHE);
  login_fs->set_reporters(nullptr, progressor);
  auto connection = connect(transport_t::tls);
  ASSERT_NE(connection, nullptr);
  // The connection uses the login file system, so progress during the sync reaches the progressor.
  connection->set_file_system(login_fs);
  qstring error;
  ASSERT_TRUE(connection->login(&error, "alice", "secret", "alice-pc")) << error.c_str();
  ASSERT_EQ(connection->use_site(nullptr, "ws", ""), 0);
  // The facade takes the connection over; from here only the facade drops it.
  facade.set_connection(std::move(connection));

  // The sync still completes with 0 although the facade lost its connection during it.
  EXPECT_EQ(facade.sync_files(paths_of({"//depot/a.txt"}), -1, 5), 0);
  ASSERT_NE(progressor->liveness, nullptr) << "the sync reported progress";
  EXPECT_TRUE(progressor->alive_after_drop) << "not deleted inside its own request";
  EXPECT_EQ(progressor->nested_code, ARKIVE_DISCONNECTED);
  EXPECT_FALSE(progressor->liveness->alive) << "deleted once the request returned";
  EXPECT_EQ(facade.connection(), nullptr);
  // The login file system gets a plain progressor again, so no later report reaches the dropping
  // one and its reference to the facade.
  login_fs->set_reporters(nullptr, new arkive_progressor_t);
}

//--------------------------------------------------------------------------
// Reports and the discard question.

struct report_case_t
{
  const char *name;
  bool box;
  // The code reported; 53 is the disconnection code.
  int code;
  std::string last_error; // string argument 0 of the thread's error state
  std::string log;        // the expected log line, "" for none
  std::string warning;    // the expected warning box, "" for none
};

TEST(facade_reports, give_the_head_and_the_error_table_text_in_a_line_or_a_box)
{
  // For 53 the head is replaced by "Disconnected from the server", with ": " and argument 0 when
  // set, and it goes to the log even when a box was asked for. Other codes keep the head and add
  // the table text with argument 0 in it: after ": " in a log line, on a second line without a
  // newline in a box. Code 70 is beyond the table and gives "?".
  const std::vector<report_case_t> cases = {
    {"53 in the log", false, 53, "Connection reset by peer", "Disconnected from the server: Connection reset by peer\n",
     ""},
    {"53 asked for a box still logs", true, 53, "timed out", "Disconnected from the server: timed out\n", ""},
    {"53 without a last error", false, 53, "", "Disconnected from the server\n", ""},
    {"server code in the log", false, 37, "12", "Failed to sync 3 files: invalid worklist 12\n", ""},
    {"server code in a box", true, 37, "12", "", "Failed to sync 3 files\ninvalid worklist 12"},
    {"unexpected reply", true, 47, "101", "", "Failed to sync 3 files\nbad packet 101"},
    {"code beyond the table", false, 70, "x", "Failed to sync 3 files: ?\n", ""},
    {"conversions in the detail stay text", false, 33, "50%s done", "Failed to sync 3 files: 50%s done\n", ""},
  };
  for ( const report_case_t &c : cases )
  {
    SCOPED_TRACE(c.name);
    recording_ui_callback_t ui;
    // The report reads the thread's string argument 0, so each case sets it first; both reporters
    // then take the same printf-style head and argument, giving "Failed to sync 3 files".
    error_arg_text(0, c.last_error.c_str());
    (c.box ? show_server_warning : show_server_error)(c.code, "Failed to sync %d files", 3);
    const auto logs = ui.requests_of(ui_code_log);
    const auto boxes = ui.requests_of(ui_code_message);
    if ( c.log.empty() )
    {
      EXPECT_TRUE(logs.empty());
    }
    else
    {
      ASSERT_EQ(logs.size(), 1u);
      EXPECT_EQ(logs[0].text, c.log);
    }
    if ( c.warning.empty() )
    {
      EXPECT_TRUE(boxes.empty());
    }
    else
    {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].kind, msg_kind_warning);
      EXPECT_EQ(boxes[0].text, c.warning);
    }
  }
}

TEST(facade_reports, discarding_changes_needs_a_yes)
{
  // Only answer 1 confirms; 0 and -1 both count as no.
  for ( const auto &[answer, expected] : std::vector<std::pair<int, bool>> {{1, true}, {0, false}, {-1, false}} )
  {
    SCOPED_TRACE(answer);
    recording_ui_callback_t ui;
    ui.script(ui_code_question, answer);
    EXPECT_EQ(confirm_discard_changes(), expected);
    const auto questions = ui.requests_of(ui_code_question);
    ASSERT_EQ(questions.size(), 1u);
    // The question asked is the same for every answer, and its default answer is 1.
    EXPECT_EQ(questions[0].text, "HIDECANCEL\nAll changes will be lost.\nAre you sure?");
    EXPECT_EQ(questions[0].default_answer, 1);
  }
}

} // namespace
