// Tests of the connection factory against the test server: settings from the environment, connecting and
// logging in over TLS, plain TCP and a proxy, refused logins, testing a user and password, and the
// reconnection of a connection whose stream was lost in the middle of a request.
#include "repo/connection_factory.h"

#include "core/base64.h"
#include "core/debug_flags.h"
#include "core/error_state.h"
#include "core/registry.h"
#include "repo/abstract_fs.h"
#include "repo/arkive_errors.h"
#include "repo/credential_store.h"
#include "repo/packets_login.h"
#include "tests/repo/test_proxy.h"
#include "tests/repo/test_server_client.h"
#include "tests/repo/work_dir_helpers.h"
#include "tests/support/env_guard.h"
#include "tests/support/recording_ui_callback.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Exercises the shared connection factory and the connections it makes against a test server whose
// queued faults drop a stream, interpose notices or replace the reply to a chosen packet type. The
// small helpers build those faults, notice frames and stored secrets. recording_handler_t stands
// in for the application during a reconnection and records each begin_reconnect, end_reconnect and
// give_up call, and outstanding_messenger_t samples the awaited request type whenever a notice is
// printed. Because arkive_connection_factory_t::instance() is one object for every test and
// thread, each connect first resets and then configures it, so no setting carries over from
// earlier rows. Results are checked against the frames the server recorded, grouped by the
// connection number it assigned.
std::string factory_str(const qstring &s)
{
  return std::string(s.view());
}

// The connection settings of the environment, unset for a test and put back after it.
class connection_environment_t : public env_guard_t
{
public:
  // The guard is given the same three names that clear() unsets, so a variable changed by a test
  // is covered by the guard.
  connection_environment_t() : env_guard_t({"ARKIVE_HOST", "ARKIVE_PORT", "ARKIVE_PROXY_CONN"}) { clear(); }
  // Static so that rows inside one test can start from an empty environment without building
  // another guard.
  static void clear()
  {
    for ( const char *name : {"ARKIVE_HOST", "ARKIVE_PORT", "ARKIVE_PROXY_CONN"} )
      unsetenv(name);
  }
};

// Code 1 and the text are framed as a notice; when a fault interposes it, the connection prints it
// through its messenger while a reply is still awaited.
frame_bytes_t notice_frame(const char *text)
{
  code_text_packet_t notice(RPC_NOTIFY);
  notice.code = 1;
  notice.text = text;
  return packet_frame(notice);
}

// Frames is left empty for actions that only drop the stream; raw_reply and the interpose actions
// send the given frames.
server_fault_t fault(server_fault_t::action_t action, uint8_t on_type, std::vector<frame_bytes_t> frames = {})
{
  server_fault_t f;
  f.action = action;
  f.on_type = on_type;
  f.frames = std::move(frames);
  return f;
}

// Stores a password the way a saved login does: its bytes and a zero byte.
void store_password(const char *user, const char *target, const char *service, const std::string &password)
{
  // ASSERT_TRUE in a void helper returns only from the helper, so a failed write marks the test
  // failed while the caller keeps running.
  byte_buffer_t secret;
  for ( const char c : password )
    secret.push_back(uint8_t(c));
  secret.push_back(0);
  ASSERT_TRUE(credential_store_instance()->write_secret(user, target, service, secret, nullptr));
}

// The application's side of a lost stream: logs in again with the credentials it was given, and records
// every call.
class recording_handler_t : public network_failure_handler_t
{
public:
  struct ending_t
  {
    bool success;
    std::string error;
  };

  // The reason is recorded before the refuse check, so reasons also counts refused calls.
  // Short-circuiting means the base class is never asked when refuse is set. Only accepted
  // attempts get login's credentials and the client name "alice-pc".
  bool begin_reconnect(arkive_credentials_t *credentials, qstring *client, const char *reason) override
  {
    reasons.emplace_back(reason != nullptr ? reason : "(null)");
    if ( refuse || !network_failure_handler_t::begin_reconnect(credentials, client, reason) )
      return false;
    ++accepted;
    *credentials = login;
    *client = "alice-pc";
    return true;
  }
  // The ending is recorded and while_ending runs before the base end_reconnect, so a request made
  // from while_ending is sent while the attempt has not yet been ended in the base class.
  void end_reconnect(bool success, const char *error) override
  {
    endings.push_back({success, error != nullptr ? error : "(null)"});
    if ( while_ending )
      while_ending();
    network_failure_handler_t::end_reconnect(success, error);
  }
  // Only counts; the base give_up is not called.
  void give_up() override { ++give_ups; }

  // Tests change this after connecting to steer the reconnection: a cleared password, another
  // port, site or user.
  arkive_credentials_t login;
  std::function<void()> while_ending; // runs inside end_reconnect, as the application's log line does
  bool refuse = false;
  std::vector<std::string> reasons; // of every call, refused ones included
  int accepted = 0;
  std::vector<ending_t> endings;
  int give_ups = 0;
};

// Remembers the request under way whenever the connection prints a notice.
class outstanding_messenger_t : public arkive_messenger_t
{
public:
  outstanding_messenger_t(const rpc_arkive_connection_t *connection, std::vector<int> *seen)
    : connection_(connection), seen_(seen)
  {
  }
  // The format and arguments are ignored; only the awaited request type at the moment of the
  // notice is kept.
  void print(const char *, va_list) override { seen_->push_back(connection_->outstanding_type()); }

private:
  const rpc_arkive_connection_t *connection_;
  std::vector<int> *seen_;
};

//--------------------------------------------------------------------------
// Settings.

class FactorySettings : public testing::Test
{
protected:
  // Built before every test, so each test starts with the three variables unset.
  connection_environment_t environment_;
};

TEST_F(FactorySettings, ConfigureAppliesTheEnvironmentAndTheDefaults)
{
  struct row
  {
    const char *label;
    std::vector<std::pair<const char *, const char *>> environment;
    const char *host;
    uint16_t port;
    const char *expected_host;
    uint16_t expected_port;
  };
  // Example: "65536" does not fit in 16 bits, so the port becomes 65433 and not the caller's 8080.
  // The same holds for "abc" and for an empty value. An empty ARKIVE_HOST gives
  // default_arkive_host, not "srv", and with no host and port 0 both defaults apply.
  const row rows[] = {
    {"nothing set", {}, "srv", 8080, "srv", 8080},
    {"ARKIVE_PORT number", {{"ARKIVE_PORT", "9090"}}, "srv", 8080, "srv", 9090},
    {"ARKIVE_PORT not a number", {{"ARKIVE_PORT", "abc"}}, "srv", 8080, "srv", 65433},
    {"ARKIVE_PORT above 16 bits", {{"ARKIVE_PORT", "65536"}}, "srv", 8080, "srv", 65433},
    {"ARKIVE_PORT empty", {{"ARKIVE_PORT", ""}}, "srv", 8080, "srv", 65433},
    {"ARKIVE_HOST", {{"ARKIVE_HOST", "other"}}, "srv", 8080, "other", 8080},
    {"ARKIVE_HOST empty", {{"ARKIVE_HOST", ""}}, "srv", 8080, default_arkive_host, 8080},
    {"no host and no port", {}, "", 0, default_arkive_host, 65433},
  };
  for ( const row &r : rows )
  {
    // Needed because setenv from the previous row would still be in force.
    connection_environment_t::clear();
    for ( const auto &[name, value] : r.environment )
      setenv(name, value, 1);
    arkive_credentials_t c;
    c.host = r.host;
    c.port = r.port;
    c.user = "alice";
    c.site = "ws";
    c.flags = credentials_no_tls;
    arkive_connection_factory_t *factory = arkive_connection_factory_t::instance();
    // "untouched" shows that a successful configure never writes to the error text.
    qstring error = "untouched";
    EXPECT_TRUE(factory->configure(&error, c)) << r.label;
    EXPECT_EQ(factory_str(error), "untouched") << r.label;
    EXPECT_EQ(factory_str(factory->credentials().host), r.expected_host) << r.label;
    EXPECT_EQ(factory->credentials().port, r.expected_port) << r.label;
    EXPECT_EQ(factory_str(factory->credentials().user), "alice") << r.label;
    EXPECT_EQ(factory_str(factory->credentials().site), "ws") << r.label;
    EXPECT_EQ(factory->credentials().flags, credentials_no_tls) << r.label;
  }
}

// The variable has the form user:password@host:port, and each part replaces the proxy fields given
// in the credentials.
TEST_F(FactorySettings, ProxyConnectionVariableReplacesTheProxy)
{
  setenv("ARKIVE_PROXY_CONN", "pu:pp@px:3128", 1);
  arkive_credentials_t c;
  c.proxy.host = "old";
  c.proxy.port = 1;
  arkive_connection_factory_t *factory = arkive_connection_factory_t::instance();
  // A null error pointer is accepted here.
  factory->configure(nullptr, c);
  const endpoint_credentials_t &proxy = factory->credentials().proxy;
  EXPECT_EQ(factory_str(proxy.host), "px");
  EXPECT_EQ(proxy.port, 3128);
  EXPECT_EQ(factory_str(proxy.user), "pu");
  EXPECT_EQ(factory_str(proxy.password), "pp");
}

TEST_F(FactorySettings, ResetLeavesNoHostAndOneFactoryServesEveryThread)
{
  arkive_credentials_t c;
  c.user = "alice";
  c.site = "ws";
  arkive_connection_factory_t *factory = arkive_connection_factory_t::instance();
  factory->configure(nullptr, c);
  // Although reset is given credentials for alice at site ws, the factory afterwards has no host,
  // port, user or site.
  EXPECT_TRUE(factory->reset(nullptr, c));
  EXPECT_TRUE(factory->credentials().host.empty());
  EXPECT_EQ(factory->credentials().port, 0);
  EXPECT_TRUE(factory->credentials().user.empty());
  EXPECT_TRUE(factory->credentials().site.empty());

  std::vector<arkive_connection_factory_t *> seen(4, nullptr);
  std::vector<std::thread> threads;
  for ( size_t i = 0; i < seen.size(); ++i )
    threads.emplace_back([&seen, i] { seen[i] = arkive_connection_factory_t::instance(); });
  for ( std::thread &t : threads )
    t.join();
  for ( arkive_connection_factory_t *f : seen )
    EXPECT_EQ(f, factory);
}

TEST(ConnectParams, ProxyOnlyWhenAskedWithItsStoredPassword)
{
  // The credential file is removed so that no secret stored by another test can fill the proxy
  // password; a file that is not there is not an error for remove.
  const char *config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::remove(std::filesystem::path(config) / "Quorvin" / "credentials");
  arkive_credentials_t c;
  c.host = "srv";
  c.port = 1;
  c.user = "alice";
  c.password = "pw";
  c.proxy.host = "px";
  c.proxy.port = 3128;
  c.proxy.user = "pu";

  // Without credentials_use_proxy the proxy fields are left empty even though c names a proxy.
  connect_params_t params = connect_params_of(c);
  EXPECT_EQ(factory_str(params.server.host), "srv");
  EXPECT_EQ(factory_str(params.server.password), "pw");
  EXPECT_TRUE(params.proxy.host.empty()) << "the proxy is used only with its flag";

  c.flags = credentials_use_proxy;
  params = connect_params_of(c);
  EXPECT_EQ(factory_str(params.proxy.host), "px");
  EXPECT_TRUE(params.proxy.password.empty()) << "nothing stored";

  // The secret is keyed by the user, the server's "host:port" ("srv:1" here) and the service
  // "arkstore_proxy", and is used only when the credentials carry no proxy password.
  store_password("alice", "srv:1", "arkstore_proxy", "stored");
  params = connect_params_of(c);
  EXPECT_EQ(factory_str(params.proxy.password), "stored");
  c.proxy.password = "held";
  params = connect_params_of(c);
  EXPECT_EQ(factory_str(params.proxy.password), "held") << "a password in memory wins";
}

//--------------------------------------------------------------------------
// Against the test server.

class FactoryOnServer : public test_server_fixture_t
{
protected:
  void SetUp() override
  {
    // Run before the base SetUp, so the application is selected and the stored credentials are
    // gone before the server fixture starts.
    ASSERT_TRUE(registry_select_app("akui"));
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::remove(std::filesystem::path(config) / "Quorvin" / "credentials");
    test_server_fixture_t::SetUp();
  }
  // Puts debug_flags back to 0 because the trace test sets it and it would stay set for later
  // tests.
  void TearDown() override { debug_flags = 0; }

  connection_environment_t environment_;

  // Alice's login to the server over the transport, with site ws.
  arkive_credentials_t alice(transport_t transport)
  {
    arkive_credentials_t c;
    c.host = "127.0.0.1";
    // TLS credentials carry no flags; the plain TCP port needs credentials_no_tls.
    c.port = transport == transport_t::tls ? server.tls_port() : server.tcp_port();
    c.flags = transport == transport_t::tls ? 0 : credentials_no_tls;
    c.user = "alice";
    c.password = "secret";
    c.site = "ws";
    return c;
  }

  arkive_connection_factory_t *factory(const arkive_credentials_t &c)
  {
    arkive_connection_factory_t *f = arkive_connection_factory_t::instance();
    // EXPECT rather than ASSERT, so the factory is returned and the caller goes on even after a
    // failed reset or configure.
    EXPECT_TRUE(f->reset(nullptr, c));
    EXPECT_TRUE(f->configure(nullptr, c));
    return f;
  }

  // Alice logged in through the factory with site ws in use and the handler installed; the server's record
  // is cleared.
  std::unique_ptr<rpc_arkive_connection_t> alice_with_handler(transport_t transport, recording_handler_t *handler)
  {
    handler->login = alice(transport);
    qstring error;
    // Null file system; the client name must match the one begin_reconnect gives, so replayed
    // logins send the same body.
    auto c = factory(handler->login)->connect_and_login(&error, "alice", "secret", nullptr, "alice-pc");
    EXPECT_NE(c, nullptr) << error.c_str();
    if ( c == nullptr )
      return nullptr;
    // After the site switch a reconnection has to send USE_SITE again, which the reconnection
    // tests check.
    EXPECT_EQ(c->use_site(nullptr, "ws", "alice-pc"), 0) << error_detail();
    c->set_network_failure_handler(handler);
    // Only the recorded frames are cleared; the connection count keeps rising, so the next new
    // connection is numbered server.connections() + 1.
    server.clear_received();
    return c;
  }

  // The types of the frames the server received on one connection.
  std::vector<int> types_on(int connection)
  {
    std::vector<int> types;
    for ( const recorded_frame_t &f : server.received() )
      if ( f.connection == connection )
        types.push_back(f.type);
    return types;
  }
};

TEST_F(FactoryOnServer, ConnectsAndLogsInOverTlsAndTcp)
{
  for ( const transport_t transport : {transport_t::tls, transport_t::tcp} )
  {
    SCOPED_TRACE(transport == transport_t::tls ? "TLS" : "TCP");
    server.clear_received();
    abstract_fs_t *const fs = get_file_system("", nullptr, 0);
    qstring error;
    // Unlike the other calls, this one passes a file system and an explicit trailing 0.
    auto c = factory(alice(transport))->connect_and_login(&error, "alice", "secret", fs, "alice-pc", 0);
    ASSERT_NE(c, nullptr) << error.c_str();
    EXPECT_EQ(c->file_system(), fs);
    EXPECT_TRUE(c->large_packets());
    EXPECT_EQ(c->outstanding_type(), RPC_OK);
    const std::vector<recorded_frame_t> frames = server.received();
    // A single LOGIN frame shows that connect_and_login sends nothing else on a new connection.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, LOGIN);
    EXPECT_EQ(frames[0].body, wire({"alice", 0, "secret", 0, 5, "alice-pc", 0, 0}));
    qvector<user_info_t> users;
    EXPECT_EQ(c->get_users(&users), 0) << error_detail();
    // The test server's user list has two entries, and get_users returns 0 on success.
    EXPECT_EQ(users.size(), 2u);
  }
}

TEST_F(FactoryOnServer, StreamOfTheWrongKindOrNoServerGivesNoConnection)
{
  struct row
  {
    const char *label;
    uint32_t flags;
    uint16_t port;
  };
  // A port nobody listens on: the test server's TCP port after a server on it stopped.
  arkive_test_server_t gone;
  std::string start_error;
  // The server is started only to obtain a port, then stopped, so nothing is listening on that
  // port for the second row.
  ASSERT_TRUE(gone.start(&start_error, 0, 0, false)) << start_error;
  const uint16_t closed_port = gone.tcp_port();
  gone.stop();
  const row rows[] = {
    {"TLS to the plain port", 0, server.tcp_port()},
    {"nobody listening", credentials_no_tls, closed_port},
  };
  for ( const row &r : rows )
  {
    arkive_credentials_t c = alice(transport_t::tcp);
    c.flags = r.flags;
    c.port = r.port;
    qstring error;
    // Both rows must return no connection and leave a non-empty error: a TLS handshake to the
    // plain port fails, and a closed port refuses the stream.
    EXPECT_EQ(factory(c)->connect_and_login(&error, "alice", "secret", nullptr, "alice-pc"), nullptr) << r.label;
    EXPECT_FALSE(error.empty()) << r.label;
    if ( r.flags == credentials_no_tls )
    {
      user_info_t user;
      error.clear();
      // Checked only for the closed port: check_credentials returns 33 when it cannot reach the
      // server, together with an error text.
      EXPECT_EQ(factory(c)->check_credentials(&error, &user, "alice", "secret"), 33) << r.label;
      EXPECT_FALSE(error.empty()) << r.label;
    }
  }
}

TEST_F(FactoryOnServer, RefusedLoginsGiveNoConnectionWithTheServersText)
{
  struct row
  {
    const char *label;
    const char *user;
    const char *password;
    std::vector<frame_bytes_t> reply; // scripted answer to LOGIN; empty: the server's own
    const char *error;
  };
  // Server refusals without a scripted text give an empty error. A scripted RPC_FAIL passes its
  // text through, and a notice in place of the login answer gives the text "12".
  const row rows[] = {
    {"wrong password", "alice", "wrong", {}, ""},
    {"unknown user", "mallory", "secret", {}, ""},
    {"server text passes through",
     "alice",
     "secret",
     {fail_frame(62, "Invalid user or password")},
     "Invalid user or password"},
    {"unexpected reply type", "alice", "secret", {make_frame(RPC_NOTIFY, {0, 0})}, "12"},
  };
  for ( const row &r : rows )
  {
    // The fault is queued for this row's LOGIN only; rows without a reply get the server's own
    // answer.
    if ( !r.reply.empty() )
      server.add_fault(fault(server_fault_t::raw_reply, LOGIN, r.reply));
    // "stale" shows that the error is overwritten on every failure, even with an empty text.
    qstring error = "stale";
    EXPECT_EQ(factory(alice(transport_t::tls))->connect_and_login(&error, r.user, r.password, nullptr, "pc"), nullptr)
      << r.label;
    EXPECT_EQ(factory_str(error), r.error) << r.label;
  }
}

TEST_F(FactoryOnServer, ChecksCredentialsOnAConnectionOfItsOwn)
{
  struct row
  {
    const char *label;
    const char *user;
    const char *password;
    std::vector<frame_bytes_t> reply;
    int code;
    const char *login; // of the user record afterwards
    const char *error;
  };
  // The right password fills the record and leaves the error untouched. Refusals keep "sentinel"
  // and set an empty error. RPC_FAIL with code 0 returns 0 but still leaves the record and gives
  // its text, so a zero result does not mean that user was filled.
  const row rows[] = {
    {"right password", "alice", "secret", {}, 0, "alice", "untouched"},
    {"wrong password", "alice", "nope", {}, 62, "sentinel", ""},
    {"unknown user", "mallory", "x", {}, 62, "sentinel", ""},
    {"RPC_FAIL with code 0 leaves the record, gives its text",
     "alice",
     "secret",
     {fail_frame(0, "fine")},
     0,
     "sentinel",
     "fine"},
    {"server's code and text", "bob", "builder", {fail_frame(7, "locked")}, 7, "sentinel", "locked"},
  };
  for ( const row &r : rows )
  {
    if ( !r.reply.empty() )
      server.add_fault(fault(server_fault_t::raw_reply, AUTHENTICATE, r.reply));
    server.clear_received();
    const int before = server.connections();
    user_info_t user;
    user.login = "sentinel";
    qstring error = "untouched";
    EXPECT_EQ(factory(alice(transport_t::tls))->check_credentials(&error, &user, r.user, r.password), r.code)
      << r.label;
    EXPECT_EQ(factory_str(user.login), r.login) << r.label;
    EXPECT_EQ(factory_str(error), r.error) << r.label;
    // Each check opens exactly one new connection of its own and sends nothing on any other.
    EXPECT_EQ(server.connections(), before + 1) << r.label;
    const std::vector<recorded_frame_t> frames = server.received();
    ASSERT_EQ(frames.size(), 1u) << r.label << ": no other packet, not even on closing";
    EXPECT_EQ(frames[0].type, AUTHENTICATE);
    // Unlike LOGIN, the AUTHENTICATE body carries no client name.
    EXPECT_EQ(frames[0].body, wire({r.user, 0, r.password, 0, 5, 0})) << r.label;
  }
}

TEST_F(FactoryOnServer, ConnectsThroughTheProxyWithItsStoredPassword)
{
  qstring expected_auth;
  // The proxy accepts only the Base64 form of "pu:ppw", all 6 bytes, so it refuses the row with no
  // password.
  encode_base64(&expected_auth, "pu:ppw", 6);
  proxy_behaviour_t behaviour;
  behaviour.required_credentials = factory_str(expected_auth);

  struct row
  {
    const char *label;
    bool stored;
    bool connects;
  };
  const row rows[] = {{"no proxy password anywhere", false, false}, {"proxy password in the store", true, true}};
  for ( const row &r : rows )
  {
    // Built inside the loop because each proxy serves a single client.
    test_proxy_t proxy(behaviour); // serves one client
    arkive_credentials_t c = alice(transport_t::tls);
    c.flags |= credentials_use_proxy;
    c.proxy.host = "127.0.0.1";
    c.proxy.port = proxy.port();
    c.proxy.user = "pu";
    // Must be the same "host:port" under which the factory looks up the stored proxy password and
    // which it names in CONNECT.
    const std::string target = "127.0.0.1:" + std::to_string(c.port);
    if ( r.stored )
      store_password("alice", target.c_str(), "arkstore_proxy", "ppw");
    qstring error;
    auto connection = factory(c)->connect_and_login(&error, "alice", "secret", nullptr, "alice-pc");
    EXPECT_EQ(connection != nullptr, r.connects) << r.label << ": " << error.c_str();
    // Even the refused row must have sent its CONNECT for the server's address.
    EXPECT_NE(proxy.request().find("CONNECT " + target), std::string::npos) << r.label;
  }
}

TEST_F(FactoryOnServer, ConnectTraceNamesTheTargetAndNeverThePassword)
{
  // Records the text that reaches the user interface during the connect.
  recording_ui_callback_t ui;
  // TearDown sets the flags back to 0.
  debug_flags = 0x100000;
  arkive_credentials_t c = alice(transport_t::tcp);
  qstring error;
  ASSERT_NE(factory(c)->connect_and_login(&error, "alice", "secret", nullptr, "alice-pc"), nullptr);
  bool traced = false;
  for ( const ui_request_record_t &r : ui.requests() )
  {
    // The match is exact, trailing newline included, and no recorded line may contain the
    // password.
    traced = traced || r.text == "arkive: trying to connect to 127.0.0.1:" + std::to_string(c.port) + "\n";
    EXPECT_EQ(r.text.find("secret"), std::string::npos) << r.text;
  }
  EXPECT_TRUE(traced);
}

//--------------------------------------------------------------------------
// Reconnection.

TEST_F(FactoryOnServer, LostStreamReconnectsLogsInSwitchesSiteAndResends)
{
  for ( const transport_t transport : {transport_t::tls, transport_t::tcp} )
  {
    SCOPED_TRACE(transport == transport_t::tls ? "TLS" : "TCP");
    recording_handler_t handler;
    auto c = alice_with_handler(transport, &handler);
    ASSERT_NE(c, nullptr);
    std::vector<int> outstanding;
    c->set_messenger(new outstanding_messenger_t(c.get(), &outstanding));
    const int before = server.connections();
    // Queued in order: the first GET_WORKLISTS loses its stream before the reply, and the resent
    // one gets a notice before its reply.
    server.add_fault(fault(server_fault_t::drop_before_reply, GET_WORKLISTS));
    // After the resend the server sends a notice while the reply is awaited.
    server.add_fault(fault(server_fault_t::interpose, GET_WORKLISTS, {notice_frame("hello again")}));

    qvector<worklist_info_t> lists;
    // The caller sees plain success, and the worklists returned are those of site ws.
    EXPECT_EQ(c->get_worklists(&lists, "", "", -1), 0) << error_detail();
    EXPECT_FALSE(lists.empty()) << "the site's worklists: the new session has site ws";
    EXPECT_EQ(server.connections(), before + 1);
    // On the new connection: the replayed LOGIN, the site switch, the resent request and then
    // RPC_OK from the client.
    EXPECT_EQ(types_on(before + 1), (std::vector<int> {LOGIN, USE_SITE, GET_WORKLISTS, RPC_OK}));
    const std::vector<recorded_frame_t> frames = server.received();
    ASSERT_GE(frames.size(), 2u);
    // frames[0] is the GET_WORKLISTS sent on the lost connection, so frames[1] is the LOGIN of the
    // new one.
    EXPECT_EQ(frames[1].body, wire({"alice", 0, "secret", 0, 5, "alice-pc", 0, 0}));
    ASSERT_EQ(handler.reasons.size(), 1u);
    ASSERT_EQ(handler.endings.size(), 1u);
    EXPECT_TRUE(handler.endings[0].success);
    EXPECT_EQ(handler.endings[0].error, "");
    EXPECT_FALSE(handler.reconnecting);
    EXPECT_EQ(handler.give_ups, 0);
    // A single entry shows that the notice arrived while the resent GET_WORKLISTS was the awaited
    // request.
    EXPECT_EQ(outstanding, (std::vector<int> {GET_WORKLISTS})) << "the interrupted request is under way again";
    EXPECT_EQ(c->outstanding_type(), RPC_OK);
    EXPECT_FALSE(c->is_broken());
    EXPECT_TRUE(c->large_packets());
  }
}

TEST_F(FactoryOnServer, ARequestMadeAsTheReconnectionEndsIsRefusedAndTheResentSyncIsServedWhole)
{
  recording_handler_t handler;
  auto c = alice_with_handler(transport_t::tcp, &handler);
  ASSERT_NE(c, nullptr);
  int nested = -1;
  std::string nested_detail;
  // The nested get_users runs inside end_reconnect; it must be refused with ARKIVE_MESSAGE and the
  // refusal text, and never reach the server.
  handler.while_ending = [&] {
    nested = c->get_users(nullptr);
    nested_detail = error_detail();
  };
  const int before = server.connections();
  // The stream goes before the server's first file request: the sync was never taken and goes again.
  server_fault_t drop = fault(server_fault_t::drop_during_work, SYNC_FILES);
  // 0 drops the stream before the server's first file request, so the whole sync must be sent
  // again.
  drop.work_requests = 0;
  server.add_fault(drop);

  EXPECT_EQ(c->sync_files(nullptr, {"//depot/..."}, -1, 4), 0) << error_detail();
  EXPECT_EQ(nested, ARKIVE_MESSAGE);
  EXPECT_EQ(nested_detail, rpc_arkive_connection_t::exchange_refusal_text);
  // No GET_USERS follows on the new connection, which shows that the nested request sent nothing.
  EXPECT_EQ(types_on(before + 1), (std::vector<int> {LOGIN, USE_SITE, SYNC_FILES}));
  // The file exists only if the resent sync's file requests were served to the end.
  EXPECT_EQ(read_file_text(site_root + "/depot/a.txt"), "alpha") << "the server's file requests were served";
  EXPECT_EQ(c->outstanding_type(), RPC_OK);
}

TEST_F(FactoryOnServer, ReconnectionWithoutASiteSkipsTheSiteSwitch)
{
  recording_handler_t handler;
  auto c = alice_with_handler(transport_t::tcp, &handler);
  ASSERT_NE(c, nullptr);
  // An empty site in the credentials given back makes the reconnection log in and resend without a
  // USE_SITE.
  handler.login.site.clear();
  const int before = server.connections();
  server.add_fault(fault(server_fault_t::drop_before_reply, GET_USERS));
  EXPECT_EQ(c->get_users(nullptr), 0) << error_detail();
  EXPECT_EQ(types_on(before + 1), (std::vector<int> {LOGIN, GET_USERS}));
}

TEST_F(FactoryOnServer, ReconnectionTakesThePasswordFromTheStoreWhenNoneIsHeld)
{
  struct row
  {
    const char *label;
    bool stored;
    bool port_from_environment; // the login names another port; ARKIVE_PORT sends the stream to the server
    int code;
    const char *error;
  };
  const row rows[] = {
    {"stored password", true, false, 0, ""},
    {"stored password, port from ARKIVE_PORT", true, true, 0, ""},
    {"no password anywhere", false, false, 53, "No connection password found"},
  };
  for ( const row &r : rows )
  {
    // Each row starts again: the second row's ARKIVE_PORT and the first row's stored secret would
    // otherwise leak into the next row.
    connection_environment_t::clear();
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::remove(std::filesystem::path(config) / "Quorvin" / "credentials");
    recording_handler_t handler;
    auto c = alice_with_handler(transport_t::tcp, &handler);
    ASSERT_NE(c, nullptr);
    // With no password held, the reconnection must read it from the store or fail.
    handler.login.password.clear();
    if ( r.port_from_environment )
    {
      setenv("ARKIVE_PORT", std::to_string(handler.login.port).c_str(), 1);
      handler.login.port = 1;
    }
    // The password is stored under the login's own host and port only.
    if ( r.stored )
      store_password("alice", ("127.0.0.1:" + std::to_string(handler.login.port)).c_str(), "arkstore", "secret");
    server.add_fault(fault(server_fault_t::drop_before_reply, GET_USERS));
    // 0 when the stored secret logs in; otherwise 53, with end_reconnect failing with that text
    // and one give_up.
    EXPECT_EQ(c->get_users(nullptr), r.code) << r.label;
    ASSERT_EQ(handler.endings.size(), 1u) << r.label;
    EXPECT_EQ(handler.endings[0].success, r.code == 0) << r.label;
    EXPECT_EQ(handler.endings[0].error, r.error) << r.label;
    EXPECT_EQ(handler.give_ups, r.code == 0 ? 0 : 1) << r.label;
  }
}

TEST_F(FactoryOnServer, FailedReconnectionEndsTheRequestWith53AndGivesUpOnce)
{
  struct row
  {
    const char *label;
    std::function<void(recording_handler_t &, arkive_test_server_t &)> prepare;
    size_t endings;    // end_reconnect calls
    const char *error; // of end_reconnect; null: any non-empty text
  };
  // Each row breaks one stage. A refusing handler gets no end_reconnect; every other row ends once
  // with a failure. Only "LOGIN refused" expects an empty text.
  const row rows[] = {
    {"handler refuses", [](recording_handler_t &h, arkive_test_server_t &) { h.refuse = true; }, 0, nullptr},
    {"LOGIN refused", [](recording_handler_t &h, arkive_test_server_t &) { h.login.password = "wrong"; }, 1, ""},
    {"LOGIN refused with a text",
     [](recording_handler_t &, arkive_test_server_t &s) {
       s.add_fault(fault(server_fault_t::raw_reply, LOGIN, {fail_frame(62, "Invalid password")}));
     },
     1, "Invalid password"},
    {"LOGIN lost",
     [](recording_handler_t &, arkive_test_server_t &s) {
       s.add_fault(fault(server_fault_t::drop_before_reply, LOGIN));
     },
     1, nullptr},
    {"site unknown", [](recording_handler_t &h, arkive_test_server_t &) { h.login.site = "nosuch"; }, 1, nullptr},
    {"site of another user",
     [](recording_handler_t &h, arkive_test_server_t &) {
       h.login.user = "bob";
       h.login.password = "builder";
     },
     1, nullptr},
    {"site switch lost",
     [](recording_handler_t &, arkive_test_server_t &s) {
       s.add_fault(fault(server_fault_t::drop_before_reply, USE_SITE));
     },
     1, nullptr},
    {"server gone", [](recording_handler_t &h, arkive_test_server_t &) { h.login.port = 1; }, 1, nullptr},
  };
  for ( const row &r : rows )
  {
    SCOPED_TRACE(r.label);
    recording_handler_t handler;
    auto c = alice_with_handler(transport_t::tcp, &handler);
    ASSERT_NE(c, nullptr);
    server.add_fault(fault(server_fault_t::drop_before_reply, GET_USERS));
    // Runs after the GET_USERS drop is queued, so LOGIN and USE_SITE faults act on the
    // reconnection that follows.
    r.prepare(handler, server);
    qvector<user_info_t> users;
    EXPECT_EQ(c->get_users(&users), 53);
    EXPECT_TRUE(users.empty());
    // Failures inside the attempt must not start a second begin_reconnect.
    EXPECT_EQ(handler.accepted, r.endings == 0 ? 0 : 1) << "one attempt; nested failures start none";
    ASSERT_EQ(handler.endings.size(), r.endings);
    if ( r.endings != 0 )
    {
      EXPECT_FALSE(handler.endings[0].success);
      if ( r.error != nullptr )
        EXPECT_EQ(handler.endings[0].error, r.error);
      else
        EXPECT_FALSE(handler.endings[0].error.empty());
    }
    EXPECT_EQ(handler.give_ups, 1);
    EXPECT_FALSE(handler.reconnecting);
    // The request that failed is no longer awaited, even though the connection is given up.
    EXPECT_EQ(c->outstanding_type(), RPC_OK);
    // The connection is given up, whatever stream the attempt left behind: its users see it broken.
    EXPECT_TRUE(c->is_broken());
  }
}

TEST_F(FactoryOnServer, FailedSiteSwitchReportsTheErrorTableText)
{
  recording_handler_t handler;
  auto c = alice_with_handler(transport_t::tcp, &handler);
  ASSERT_NE(c, nullptr);
  handler.login.site = "nosuch";
  server.add_fault(fault(server_fault_t::drop_before_reply, GET_USERS));
  EXPECT_EQ(c->get_users(nullptr), 53);
  ASSERT_EQ(handler.endings.size(), 1u);
  // The text comes from the error table's entry 5, filled with the unknown site name.
  EXPECT_EQ(handler.endings[0].error, factory_str(arkive_error_text(5, "nosuch")));
}

TEST_F(FactoryOnServer, OnlyOneReconnectionPerRequest)
{
  recording_handler_t handler;
  auto c = alice_with_handler(transport_t::tcp, &handler);
  ASSERT_NE(c, nullptr);
  const int before = server.connections();
  server.add_fault(fault(server_fault_t::drop_before_reply, GET_USERS));
  // Both the original and the resent GET_USERS lose their stream. The reconnection itself
  // succeeds, but the second loss ends the request with 53 and one give_up instead of a second
  // reconnection.
  server.add_fault(fault(server_fault_t::drop_before_reply, GET_USERS));
  EXPECT_EQ(c->get_users(nullptr), 53);
  EXPECT_EQ(handler.reasons.size(), 1u);
  ASSERT_EQ(handler.endings.size(), 1u);
  EXPECT_TRUE(handler.endings[0].success);
  EXPECT_EQ(handler.give_ups, 1);
  EXPECT_EQ(server.connections(), before + 1);

  // The next request may reconnect again.
  EXPECT_EQ(c->get_users(nullptr), 0) << error_detail();
  // The earlier give_up does not block this: the new request reconnects again after its stream is
  // found lost.
  EXPECT_EQ(handler.reasons.size(), 2u);
}

TEST_F(FactoryOnServer, NoReconnectionOnceTheServerTookTheRequest)
{
  recording_handler_t handler;
  auto c = alice_with_handler(transport_t::tcp, &handler);
  ASSERT_NE(c, nullptr);
  const int before = server.connections();
  // The notice before the drop shows the server had taken the request, so no reconnection starts,
  // no connection opens and the connection is broken.
  server.add_fault(fault(server_fault_t::interpose_then_drop, GET_USERS, {notice_frame("working")}));
  EXPECT_EQ(c->get_users(nullptr), 53);
  EXPECT_TRUE(handler.reasons.empty());
  EXPECT_EQ(handler.give_ups, 1);
  EXPECT_EQ(server.connections(), before);
  EXPECT_TRUE(c->is_broken());
}

TEST_F(FactoryOnServer, ReconnectionKeepsTheConfiguredPortAndProxy)
{
  struct row
  {
    const char *label;
    bool through_proxy;
    bool port_from_environment;
  };
  const row rows[] = {{"through the proxy", true, false}, {"port from ARKIVE_PORT", false, true}};
  for ( const row &r : rows )
  {
    SCOPED_TRACE(r.label);
    connection_environment_t::clear();
    // The default behaviour asks for no proxy credentials; a proxy is built for each row so
    // connections() counts only that row.
    test_proxy_t proxy {proxy_behaviour_t {}}; // serves one client
    recording_handler_t handler;
    auto c = alice_with_handler(transport_t::tls, &handler);
    ASSERT_NE(c, nullptr);
    if ( r.through_proxy )
    {
      handler.login.flags |= credentials_use_proxy;
      handler.login.proxy.host = "127.0.0.1";
      handler.login.proxy.port = proxy.port();
    }
    if ( r.port_from_environment )
    {
      setenv("ARKIVE_PORT", std::to_string(handler.login.port).c_str(), 1);
      handler.login.port = 1;
    }
    server.add_fault(fault(server_fault_t::drop_before_reply, GET_USERS));
    EXPECT_EQ(c->get_users(nullptr), 0) << error_detail();
    ASSERT_EQ(handler.endings.size(), 1u);
    EXPECT_TRUE(handler.endings[0].success) << handler.endings[0].error;
    // Only the proxy row reaches the server through the proxy; the port row gets there through
    // ARKIVE_PORT even though its login names port 1.
    EXPECT_EQ(proxy.connections(), r.through_proxy ? 1 : 0);
  }
}

} // namespace
