// Tests of the TLS stream against TLS servers on loopback: which server certificates it accepts and refuses,
// records in pieces and together, the proxy tunnel under TLS, broken input, time-outs, closing and the error
// texts of each failure. Certificates are made at run time; trusted ones are signed with the build's root key.
#include "repo/tls_stream.h"

#include "core/debug_flags.h"
#include "tests/repo/loopback_peer.h"
#include "tests/repo/test_proxy.h"
#include "tests/support/ctype_locale.h"
#include "tests/support/env_guard.h"
#include "tests/support/recording_ui_callback.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace {
// Receives one whole TLS record (the client hello), so that closing afterwards ends the connection cleanly.
void receive_record(int fd)
{
  // A TLS record starts with a five-byte header whose bytes 3 and 4 hold the body length, high
  // byte first: 0x01 0x00 means 256 bytes. A short header means the client has gone, and the body
  // read is skipped.
  const std::string header = receive_exactly(fd, 5);
  if ( header.size() == 5 )
    receive_exactly(fd, size_t(uint8_t(header[3])) << 8 | uint8_t(header[4]));
}

// Answers each request of n bytes with the same bytes, until the client closes.
void echo(tls_peer_t &peer, size_t n)
{
  // Loops for the life of the connection. The only ways out are a short read, taken as the client
  // having closed, or a failed write.
  for ( ;; )
  {
    const std::string request = peer.read(n);
    if ( request.size() < n || !peer.write(request) )
      return;
  }
}

// Fixture for the tests that need a server certificate the stream trusts: each test object loads
// the build's root and signs leaves with it.
class tls_stream_test : public testing::Test
{
protected:
  void SetUp() override
  {
    // root_ is filled by its member initializer before SetUp runs. Without the private key nothing
    // can be signed, so every fixture test is skipped rather than failed.
    if ( !root_.key )
      GTEST_SKIP() << "the build was given its root CA without the key: no certificate can be signed for it";
  }

  // Default options give a plain leaf. Tests pass changed options for CA, validity, name or usage
  // variants.
  test_identity_t signed_by_root(certificate_options_t options = {}) const
  {
    return make_test_certificate(&root_, options);
  }

  // Opens a stream to the server.
  static testing::AssertionResult open(schannel_stream_t &stream, uint16_t port)
  {
    // Returning an AssertionResult lets ASSERT_TRUE(open(...)) print the stream's error key and
    // text when the connect or handshake fails, instead of a bare false.
    if ( stream.open(loopback_params(port)) )
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << stream.error_key() << ": " << stream.error_text();
  }

  // gtest builds a fresh fixture object for each test, so the root is loaded anew for every test.
  test_identity_t root_ = load_build_root();
};

TEST_F(tls_stream_test, carries_data_for_a_server_of_the_built_in_root)
{
  const test_identity_t leaf = signed_by_root();
  // The server echoes in five-byte requests, the length of each word sent below, so one read
  // answers one write.
  tls_test_server_t server(leaf, {}, [](tls_peer_t &peer) { echo(peer, 5); });
  schannel_stream_t stream;
  ASSERT_TRUE(open(stream, server.port()));
  // A zero-length write must return 0 and send nothing.
  EXPECT_EQ(stream.write("hello", 0), 0) << "writing nothing sends nothing";
  for ( const char *text : {"hello", "again"} )
  {
    EXPECT_EQ(stream_write_all(&stream, text, 5), 5u);
    char reply[5];
    // Reading exactly five bytes back proves the echo crossed the session both ways. On failure
    // the stream's error text is printed.
    ASSERT_EQ(stream_read_exact(&stream, reply, 5, 5000), 5u) << stream.error_text();
    EXPECT_EQ(std::string(reply, 5), text);
  }
  qstring peer;
  // Over loopback the peer is 127.0.0.1. The local port is whatever the kernel chose, so it is
  // only checked to be positive.
  EXPECT_TRUE(stream.peer_address(&peer, false));
  EXPECT_EQ(peer, "127.0.0.1");
  int port = 0;
  EXPECT_TRUE(stream.local_port(&port));
  EXPECT_GT(port, 0);
  stream.close(1);
}

TEST_F(tls_stream_test, traces_the_certificate_check)
{
  const test_identity_t leaf = signed_by_root();
  // This server only waits for close notify, since the streams below send nothing. It must take
  // both streams the loop opens.
  tls_test_server_t server(
    leaf, {}, [](tls_peer_t &peer) { peer.read_close_notify(); }, 2);
  recording_ui_callback_t ui;
  // The same open runs once with debug_flags clear and once with 0x100000 set. The single log
  // entry expected below shows that only one of the two runs traces the check.
  for ( const uint32_t flags : {0u, 0x100000u} )
  {
    debug_flags = flags;
    schannel_stream_t stream;
    EXPECT_TRUE(open(stream, server.port()));
    stream.close(-1);
  }
  // debug_flags is global: it is cleared again so later tests don't run with it set.
  debug_flags = 0;
  const std::vector<ui_request_record_t> logged = ui.requests_of(ui_code_log);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].text, "TLS: certificate verified\n");
}

TEST_F(tls_stream_test, carries_large_transfers_both_ways)
{
  // 1 << 20 is 1,048,576 bytes, far more than one TLS record carries, so both directions span many
  // records.
  const size_t size = 1 << 20;
  std::string data(size, '\0');
  // Byte i is i * 7 plus one for each whole 64 KiB before it, truncated to char. Byte 65536 is
  // 0x70000 + 1, which keeps 0x01, so a 64 KiB block delivered in the wrong place would not
  // compare equal.
  for ( size_t i = 0; i < size; ++i )
    data[i] = char(i * 7 + i / 65536);
  const test_identity_t leaf = signed_by_root();
  // The echo takes the whole megabyte as one request before it writes anything back.
  tls_test_server_t server(leaf, {}, [&](tls_peer_t &peer) { echo(peer, size); });
  schannel_stream_t stream;
  ASSERT_TRUE(open(stream, server.port()));
  EXPECT_EQ(stream.write(data.data(), data.size()), int64_t(size)) << "one write, many records";
  std::string reply(size, '\0');
  ASSERT_EQ(stream_read_exact(&stream, reply.data(), size, 10000), size) << stream.error_text();
  // Compared as a bool so that a mismatch does not print two megabyte-long strings.
  EXPECT_TRUE(reply == data);
  stream.close(-1);
}

TEST_F(tls_stream_test, accepts_a_chain_through_an_intermediate)
{
  certificate_options_t ca;
  // A CA certificate signed by the root, which then signs the leaf, gives a three-level chain.
  ca.ca = true;
  ca.common_name = "akui test intermediate";
  const test_identity_t intermediate = signed_by_root(ca);
  const test_identity_t leaf = make_test_certificate(&intermediate, {});
  // The server sends the intermediate after its leaf. Without it the stream could not link the
  // leaf to the root, as the "intermediate not sent" refusal case shows.
  tls_test_server_t server(leaf, {intermediate.cert.get()}, [](tls_peer_t &peer) { echo(peer, 2); });
  schannel_stream_t stream;
  ASSERT_TRUE(open(stream, server.port()));
  EXPECT_EQ(stream_write_all(&stream, "ok", 2), 2u);
  char reply[2];
  EXPECT_EQ(stream_read_exact(&stream, reply, 2, 5000), 2u);
  stream.close(-1);
}

TEST_F(tls_stream_test, refuses_servers_it_must_not_trust)
{
  // A root of its own, not the build's, so anything it signs must be refused.
  const test_identity_t other_root = make_test_root("some other root");
  certificate_options_t ca;
  ca.ca = true;
  ca.common_name = "akui test intermediate";
  const test_identity_t intermediate = signed_by_root(ca);
  certificate_options_t expired_ca = ca;
  // This intermediate was valid from thirty days ago until two days ago. A leaf under it is
  // current, but its chain has expired.
  expired_ca.valid_from_days = -30;
  expired_ca.valid_until_days = -2;
  const test_identity_t expired_intermediate = signed_by_root(expired_ca);
  const test_identity_t plain_leaf = signed_by_root();

  // Builds certificate options from the defaults by running one change on them, keeping each case
  // below to one difference.
  const auto with = [](auto change) {
    certificate_options_t options;
    change(options);
    return options;
  };
  const std::string invalid = "Certificate verification failed: certificate is not trusted";
  const std::string expired = "Certificate verification failed: certificate has expired";
  struct case_t
  {
    const char *name;
    test_identity_t leaf;
    std::vector<X509 *> chain;
    const char *key;
    std::string text;
  };
  // Each case gives the leaf the server presents, the extra certificates it sends after it, and
  // the error key and text the refused open must leave.
  case_t cases[] = {
    {"another root",
     make_test_certificate(&other_root, {}),
     {other_root.cert.get()},
     "invalid_remote_certificate",
     invalid},
    {"self-signed", make_test_certificate(nullptr, {}), {}, "invalid_remote_certificate", invalid},
    {"expired",
     signed_by_root(with([](auto &o) {
       // Validity ended a day ago.
       o.valid_from_days = -30;
       o.valid_until_days = -1;
     })),
     {},
     "expired_remote_certificate",
     expired},
    {"not yet valid",
     signed_by_root(with([](auto &o) {
       // Validity starts two days from now. A not-yet-valid certificate is reported with the same
       // key and text as an expired one.
       o.valid_from_days = 2;
       o.valid_until_days = 30;
     })),
     {},
     "expired_remote_certificate",
     expired},
    {"expired and of another root",
     make_test_certificate(&other_root, with([](auto &o) {
       // Both expired and under an untrusted root: the expected key shows that expiry is the
       // reason given.
       o.valid_from_days = -30;
       o.valid_until_days = -1;
     })),
     {},
     "expired_remote_certificate",
     expired},
    {"no common name",
     signed_by_root(with([](auto &o) { o.common_name = ""; })),
     {},
     "invalid_remote_certificate",
     invalid},
    {"the internal host name",
     signed_by_root(with([](auto &o) { o.common_name = tls_internal_host_name; })),
     {},
     "invalid_remote_certificate",
     invalid},
    {"the internal host name in capitals",
     signed_by_root(with([](auto &o) { o.common_name = "ARKIVE.Internal"; })),
     {},
     "invalid_remote_certificate",
     invalid},
    {"broken signature",
     signed_by_root(with([](auto &o) { o.broken_signature = true; })),
     {},
     "invalid_remote_certificate",
     invalid},
    {"issued for clients only",
     signed_by_root(with([](auto &o) { o.extended_key_usage = "clientAuth"; })),
     {},
     "invalid_remote_certificate",
     invalid},
    {"issued by a server certificate",
     make_test_certificate(&plain_leaf, {}),
     {plain_leaf.cert.get()},
     "invalid_remote_certificate",
     invalid},
    {"intermediate not sent", make_test_certificate(&intermediate, {}), {}, "invalid_remote_certificate", invalid},
    {"expired intermediate",
     make_test_certificate(&expired_intermediate, {}),
     {expired_intermediate.cert.get()},
     "expired_remote_certificate",
     expired},
  };
  for ( const case_t &c : cases )
  {
    SCOPED_TRACE(c.name);
    // Set on the server's side when it receives close notify from the refusing client.
    bool notified = false;
    {
      // The server lives in the inner block so that it is gone before notified is checked below.
      tls_test_server_t server(c.leaf, c.chain, [&](tls_peer_t &peer) { notified = peer.read_close_notify(); });
      schannel_stream_t stream;
      EXPECT_FALSE(stream.open(loopback_params(server.port())));
      EXPECT_STREQ(stream.error_key(), c.key);
      EXPECT_EQ(stream.error_text(), c.text);
      char c1;
      EXPECT_EQ(stream.read(&c1, 1), -1) << "a refused stream carries nothing";
    }
    EXPECT_TRUE(notified) << "the refused session was closed with close notify";
  }
}

TEST_F(tls_stream_test, refuses_the_internal_host_name_in_capitals_whatever_the_users_locale)
{
  // In Turkish 'I' is not the upper case of 'i': the name is compared by ASCII case all the same.
  const ctype_locale_t locale(turkish_ctype_locale);
  // Where the system has no Turkish ctype locale the case cannot be set up, so it is skipped with
  // the reason.
  if ( locale.missing() )
    GTEST_SKIP() << locale.why();
  certificate_options_t options;
  options.common_name = "ARKIVE.INTERNAL";
  tls_test_server_t server(signed_by_root(options), {}, [](tls_peer_t &peer) { peer.read_close_notify(); });
  schannel_stream_t stream;
  EXPECT_FALSE(stream.open(loopback_params(server.port())));
  EXPECT_STREQ(stream.error_key(), "invalid_remote_certificate");
}

TEST_F(tls_stream_test, refuses_a_chain_that_only_the_system_trusts)
{
  // Point the library's default trust locations at another root: the stream must not look there.
  const test_identity_t other_root = make_test_root("a root the system trusts");
  // The other root's PEM goes into the temporary folder, and OpenSSL's default trust file and
  // directory are then pointed there.
  const std::string folder = std::string(std::getenv("TMPDIR")) + "/";
  std::ofstream(folder + "system_roots.pem") << certificate_pem(other_root.cert.get());
  // SSL_CERT_FILE and SSL_CERT_DIR are the environment variables OpenSSL reads for its default
  // trust locations.
  env_guard_t file("SSL_CERT_FILE", (folder + "system_roots.pem").c_str());
  env_guard_t dir("SSL_CERT_DIR", folder.c_str());
  const test_identity_t leaf = make_test_certificate(&other_root, {});
  // The chain sent ends at the other root, so the only path to trust runs through those default
  // locations.
  tls_test_server_t server(leaf, {other_root.cert.get()}, [](tls_peer_t &peer) { peer.read(1); });
  schannel_stream_t stream;
  EXPECT_FALSE(stream.open(loopback_params(server.port())));
  EXPECT_STREQ(stream.error_key(), "invalid_remote_certificate");
}

TEST_F(tls_stream_test, a_refusal_keeps_its_reason_when_the_server_has_reset_the_connection)
{
  // The server resets the connection right after its last handshake message, so the close notify that follows
  // the refusal cannot be sent: that must not replace the reason for the refusal.
  const test_identity_t leaf = make_test_certificate(nullptr, {});
  // The handler sets linger on with a zero time and returns. Closing a socket set this way resets
  // the connection instead of ending it in order.
  tls_test_server_t server(leaf, {}, [](tls_peer_t &peer) {
    const linger abort_on_close {1, 0};
    setsockopt(peer.fd(), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof(abort_on_close));
  });
  schannel_stream_t stream;
  EXPECT_FALSE(stream.open(loopback_params(server.port())));
  EXPECT_STREQ(stream.error_key(), "invalid_remote_certificate");
  EXPECT_STREQ(stream.error_text(), "Certificate verification failed: certificate is not trusted");
}

TEST_F(tls_stream_test, runs_through_a_proxy_tunnel)
{
  const test_identity_t leaf = signed_by_root();
  tls_test_server_t server(leaf, {}, [](tls_peer_t &peer) { echo(peer, 6); });
  test_proxy_t proxy({});
  connect_params_t params = loopback_params(server.port());
  // Setting a proxy host and port makes the stream tunnel through the proxy before the TLS
  // handshake.
  params.proxy.host = "127.0.0.1";
  params.proxy.port = proxy.port();
  schannel_stream_t stream;
  ASSERT_TRUE(stream.open(params)) << stream.error_text();
  // The proxy records the request it got: one CONNECT line naming the server as host:port, with no
  // headers, ended by a blank line.
  EXPECT_EQ(proxy.request(), "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1\r\n\r\n");
  EXPECT_EQ(stream_write_all(&stream, "tunnel", 6), 6u);
  char reply[6];
  ASSERT_EQ(stream_read_exact(&stream, reply, 6, 5000), 6u);
  EXPECT_EQ(std::string(reply, 6), "tunnel");
  stream.close(-1);
}

TEST_F(tls_stream_test, gives_the_inner_streams_reason_when_it_cannot_connect)
{
  proxy_behaviour_t refusing;
  // The proxy answers CONNECT with 407, so the tunnel is never made.
  refusing.reply = "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n";
  test_proxy_t proxy(refusing);
  connect_params_t params = loopback_params(443);
  params.proxy.host = "127.0.0.1";
  params.proxy.port = proxy.port();
  schannel_stream_t stream;
  EXPECT_FALSE(stream.open(params));
  // The refusal is reported with the inner stream's key irs and code 0, and the proxy's reason
  // goes in the text.
  EXPECT_STREQ(stream.error_key(), "irs");
  EXPECT_EQ(stream.error_code(), 0);
  EXPECT_STREQ(stream.error_text(), "connecting to proxy (authentication required)");

  // A server opened and at once destroyed leaves a port that nothing listens on afterwards, so
  // connecting there is refused.
  int closed_port = 0;
  {
    loopback_server_t gone([](int) {});
    closed_port = gone.port();
  }
  schannel_stream_t refused;
  EXPECT_FALSE(refused.open(loopback_params(uint16_t(closed_port))));
  EXPECT_STREQ(refused.error_key(), "irs");
  // Here the system's ECONNREFUSED is passed through as the code, and its text is formatted by
  // stream_error_text for connect.
  EXPECT_EQ(refused.error_code(), ECONNREFUSED);
  EXPECT_EQ(refused.error_text(), stream_error_text("connect", ECONNREFUSED));
}

TEST(tls_stream, refuses_the_server_side)
{
  schannel_stream_t stream;
  const connect_params_t params = loopback_params(0);
  // listen fails on a TLS stream, and its text names Secure Channel.
  EXPECT_FALSE(stream.listen(params));
  EXPECT_STREQ(stream.error_text(), "Server functionality not implemented for Secure Channel");
  // accept and server_hook fail too, and the last of them leaves the key server_unimplemented.
  EXPECT_FALSE(stream.accept(&stream));
  EXPECT_FALSE(stream.server_hook());
  EXPECT_STREQ(stream.error_key(), "server_unimplemented");
}

TEST(tls_stream, an_unopened_stream_carries_nothing)
{
  schannel_stream_t stream;
  EXPECT_STREQ(stream.error_text(), "");
  // Registering a progress callback fails while the stream is not open.
  EXPECT_FALSE(stream.set_progress_callback(
    0, [](uint8_t, uint64_t, uint64_t, void *) { return 0; }, nullptr));
  char c;
  // Read, write and wait each return -1 on the unopened stream. Afterwards the text reads as if
  // the peer had closed.
  EXPECT_EQ(stream.read(&c, 1), -1);
  EXPECT_EQ(stream.write("x", 1), -1);
  EXPECT_EQ(stream.wait_readable(0), -1);
  EXPECT_STREQ(stream.error_text(), "TLS: Connection closed by peer");
  qstring address;
  // Asking for the peer address then replaces that with the key irs and a generic text holding the
  // key and code 0.
  EXPECT_FALSE(stream.peer_address(&address, false));
  EXPECT_STREQ(stream.error_key(), "irs");
  EXPECT_STREQ(stream.error_text(), "TLS: Unknown error: irs: 0");
  stream.close(-1);
}

TEST_F(tls_stream_test, fails_handshakes_with_broken_servers)
{
  // Each server is a bare socket handler, not a TLS peer, so it can send bytes a TLS library would
  // not.
  const struct
  {
    const char *name;
    std::function<void(int fd)> server;
    const char *key;
    std::string text;
  } cases[] = {
    {"answers in plain HTTP",
     [](int fd) {
       // The client hello is taken first, so the reply arrives where the client expects the server
       // hello.
       receive_record(fd);
       send_all(fd, "HTTP/1.1 400 Bad Request\r\n\r\n");
       // Keeping the socket open until the client closes makes the client fail on the reply's
       // content, not on a closed connection.
       receive_until_closed(fd);
     },
     "InitializeSecurityContext[2]", "InitializeSecurityContext[2]: wrong version number"},
    {"announces a record larger than allowed",
     [](int fd) {
       receive_record(fd);
       // A handshake record header whose last two bytes announce 0xFFFF bytes, followed by 1000
       // bytes.
       send_all(fd, std::string("\x16\x03\x03\xFF\xFF", 5) + std::string(1000, 'x'));
       receive_until_closed(fd);
     },
     "InitializeSecurityContext[2]", "InitializeSecurityContext[2]: encrypted length too long"},
    {"closes without answering", receive_record, "irs", "recv: Connection closed by peer"},
    {"closes in the middle of a record",
     [](int fd) {
       receive_record(fd);
       // The header announces 256 bytes, but only 100 follow before the handler returns and the
       // socket closes.
       send_all(fd, std::string("\x16\x03\x03\x01\x00", 5) + std::string(100, 'x'));
     },
     "irs", "recv: Connection closed by peer"},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.name);
    loopback_server_t server(c.server);
    schannel_stream_t stream;
    EXPECT_FALSE(stream.open(loopback_params(server.port())));
    EXPECT_STREQ(stream.error_key(), c.key);
    EXPECT_EQ(stream.error_text(), c.text);
    stream.close(-1);
  }
}

TEST_F(tls_stream_test, bounds_the_handshake_by_the_reply_time_out)
{
  // One second in the variable becomes a 1000 ms handshake bound.
  env_guard_t timeout("ARKIVE_RECV_TIMEOUT_SECS", "1");
  EXPECT_EQ(tls_handshake_timeout_ms(), 1000);
  // The silent server reads whatever comes and never answers, so only the time-out can end the
  // open.
  loopback_server_t silent([](int fd) { receive_until_closed(fd); });
  schannel_stream_t stream;
  EXPECT_FALSE(stream.open(loopback_params(silent.port())));
  EXPECT_STREQ(stream.error_key(), "irs");
  EXPECT_EQ(stream.error_code(), stream_timeout_code);
  EXPECT_STREQ(stream.error_text(), "select: The wait operation timed out.");
  stream.close(-1);
}

TEST(tls_stream, takes_the_handshake_time_out_from_the_environment)
{
  const struct
  {
    const char *value;
    int expected;
  } cases[] = {
    {nullptr, 60000}, {"30", 30000},  {"-1", -1000}, {"0", 60000},
    {"-5", 60000},    {"ten", 60000}, {"", 60000},   {"99999999999", 60000},
  };
  // Positive whole seconds are scaled by 1000, and so is -1, which gives -1000. Unset, zero, other
  // negatives, non-numbers, empty text and 99999999999 all give the 60000 default.
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
    // A null value stands for the variable being unset, as the trace label shows.
    env_guard_t set("ARKIVE_RECV_TIMEOUT_SECS", c.value);
    EXPECT_EQ(tls_handshake_timeout_ms(), c.expected);
  }
}

TEST_F(tls_stream_test, reports_broken_input_after_the_handshake)
{
  const struct
  {
    const char *name;
    std::function<void(tls_peer_t &)> server;
    const char *key;
    int32_t code;
    std::string text;
  } cases[] = {
    {"close notify", [](tls_peer_t &peer) { peer.send_raw(peer.close_notify()); }, "connection_closed_by_peer", 0,
     "TLS: Connection closed by peer"},
    {"closes in the middle of a record",
     [](tls_peer_t &peer) {
       // The record is sealed under the session keys. Only its first half is sent before the
       // handler returns.
       peer_bytes_t record = peer.seal("cut short");
       record.resize(record.size() / 2);
       peer.send_raw(record);
     },
     "irs", 0, "recv: Connection closed by peer"},
    {"a record larger than allowed",
     [](tls_peer_t &peer) {
       // An application data record header, type 23, with length 0xFFFF in its last two bytes and
       // no body.
       peer.send_raw({23, 3, 3, 0xFF, 0xFF});
       // Reading one byte holds the connection open, so the client fails on the header rather than
       // on a close.
       peer.read(1);
     },
     "DecryptMessage", -1, "DecryptMessage: encrypted length too long"},
    {"garbage",
     [](tls_peer_t &peer) {
       // Eight plain bytes arrive where a record header should be.
       send_all(peer.fd(), "garbage!");
       peer.read(1);
     },
     "DecryptMessage", -1, "DecryptMessage: wrong version number"},
    {"altered record",
     [](tls_peer_t &peer) {
       peer_bytes_t record = peer.seal("genuine");
       // One bit is flipped three bytes before the end of a sealed record, so its integrity check
       // fails.
       record[record.size() - 3] ^= 0x10;
       peer.send_raw(record);
       peer.read(1);
     },
     "DecryptMessage", -1, "DecryptMessage: decryption failed or bad record mac"},
    {"a handshake record that does not decrypt",
     [](tls_peer_t &peer) {
       // A handshake record header, type 22, announcing 40 bytes, followed by 40 bytes of 0xAB
       // that are not sealed under the session.
       peer_bytes_t record = {22, 3, 3, 0, 40};
       record.resize(record.size() + 40, 0xAB);
       peer.send_raw(record);
       peer.read(1);
     },
     "DecryptMessage", -1, "DecryptMessage: decryption failed or bad record mac"},
    {"renegotiation",
     [](tls_peer_t &peer) {
       peer.send_raw(peer.renegotiation_request());
       peer.read(1);
     },
     "renegotiation", 0, "TLS: Renegotiation requested"},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.name);
    const test_identity_t leaf = signed_by_root();
    tls_test_server_t server(leaf, {}, c.server);
    schannel_stream_t stream;
    ASSERT_TRUE(open(stream, server.port()));
    // Each broken input shows up as -1 from wait_readable, with the reason in the key, code and
    // text.
    EXPECT_EQ(stream.wait_readable(5000), -1);
    EXPECT_STREQ(stream.error_key(), c.key);
    // A code of -1 in the table means the code is not checked.
    if ( c.code >= 0 )
    {
      EXPECT_EQ(stream.error_code(), c.code);
    }
    EXPECT_EQ(stream.error_text(), c.text);
    stream.close(-1);
  }
}

TEST_F(tls_stream_test, times_out_waiting_for_a_record)
{
  const test_identity_t leaf = signed_by_root();
  // The server sends nothing and waits for one byte, so the waits below time out and the client's
  // later write still goes through.
  tls_test_server_t server(leaf, {}, [](tls_peer_t &peer) { peer.read(1); });
  schannel_stream_t stream;
  ASSERT_TRUE(open(stream, server.port()));
  // Both a zero wait and a 150 wait time out with the stream's time-out code.
  for ( const int timeout : {0, 150} )
  {
    SCOPED_TRACE(timeout);
    EXPECT_EQ(stream.wait_readable(timeout), -1);
    EXPECT_STREQ(stream.error_key(), "irs");
    EXPECT_EQ(stream.error_code(), stream_timeout_code);
  }
  EXPECT_EQ(stream.write("x", 1), 1) << "a time-out does not end the session";
  stream.close(-1);
}

TEST_F(tls_stream_test, waits_for_a_record_that_arrives_in_pieces)
{
  const test_identity_t leaf = signed_by_root();
  tls_test_server_t server(leaf, {}, [](tls_peer_t &peer) {
    // A 3000-byte record is sent in two halves with 1200 ms between them.
    const peer_bytes_t record = peer.seal(std::string(3000, 'p'));
    const auto half = long(record.size() / 2);
    peer.send_raw({record.begin(), record.begin() + half});
    pause_ms(1200);
    peer.send_raw({record.begin() + half, record.end()});
    peer.read(1);
  });
  schannel_stream_t stream;
  ASSERT_TRUE(open(stream, server.port()));
  // The wait must keep going after the first half, since that half alone cannot be decrypted.
  ASSERT_GT(stream.wait_readable(5000), 0) << stream.error_text();
  std::string text(3000, '\0');
  // A time-out of 0 is enough, because the record is already decrypted and held.
  EXPECT_EQ(stream_read_exact(&stream, text.data(), text.size(), 0), text.size());
  EXPECT_EQ(text, std::string(3000, 'p'));
  stream.close(-1);
}

TEST_F(tls_stream_test, hands_out_records_that_came_together_one_by_one)
{
  const test_identity_t leaf = signed_by_root();
  tls_test_server_t server(leaf, {}, [](tls_peer_t &peer) {
    peer_bytes_t both = peer.seal(std::string(100, 'a'));
    const peer_bytes_t second = peer.seal("second");
    // Both sealed records go into one buffer and are sent in one call.
    both.insert(both.end(), second.begin(), second.end());
    peer.send_raw(both);
    peer.read(1);
  });
  schannel_stream_t stream;
  ASSERT_TRUE(open(stream, server.port()));
  ASSERT_GT(stream.wait_readable(5000), 0);
  char buffer[200];
  EXPECT_EQ(stream.read(buffer, 10), 10) << "ten of a hundred";
  EXPECT_EQ(stream.read(buffer, sizeof(buffer)), 90) << "the other ninety, without a wait";
  EXPECT_EQ(std::string(buffer, 90), std::string(90, 'a'));
  // The second record came with the first: it is decrypted without waiting for the socket.
  EXPECT_GT(stream.wait_readable(0), 0);
  EXPECT_EQ(stream.read(buffer, sizeof(buffer)), 6);
  EXPECT_EQ(std::string(buffer, 6), "second");
  // After both records are taken nothing is left, so a zero wait times out.
  EXPECT_EQ(stream.wait_readable(0), -1);
  stream.close(-1);
}

TEST_F(tls_stream_test, closes_with_close_notify)
{
  const test_identity_t leaf = signed_by_root();
  bool notified = false;
  {
    tls_test_server_t server(leaf, {}, [&](tls_peer_t &peer) { notified = peer.read_close_notify(); });
    // The factory gives a stream through the socket_stream_t interface. It is opened and then
    // destroyed without a separate close.
    socket_stream_t *stream = make_socket_stream(true);
    ASSERT_TRUE(stream->open(loopback_params(server.port()))) << stream->error_text();
    // destroy_socket_stream takes the pointer by reference and clears it, and close notify must go
    // out on the way.
    destroy_socket_stream(stream, 2);
    EXPECT_EQ(stream, nullptr);
  }
  // The server read close notify, so destroying the stream ended the session in order.
  EXPECT_TRUE(notified);
}

TEST_F(tls_stream_test, forwards_progress_to_the_inner_stream)
{
  const test_identity_t leaf = signed_by_root();
  tls_test_server_t server(leaf, {}, [](tls_peer_t &peer) { peer.read(1); });
  schannel_stream_t stream;
  ASSERT_TRUE(open(stream, server.port()));
  int calls = 0;
  // Counts its calls through user_data and returns progress_cancel on the second call.
  const auto cancel_second = [](uint8_t, uint64_t, uint64_t, void *user_data) {
    return ++*static_cast<int *>(user_data) == 2 ? progress_cancel : 0;
  };
  ASSERT_TRUE(stream.set_progress_callback(5, cancel_second, &calls));
  {
    progress_scope_t scope(&stream, 1, 10);
    // A wait of -1 on a server that sends nothing has no time-out to end it. It returns -1 here
    // only because the callback cancels.
    EXPECT_EQ(stream.wait_readable(-1), -1);
  }
  // Exactly two calls reached the callback, and the cancel shows up as key irs with the cancelled
  // code.
  EXPECT_EQ(calls, 2);
  EXPECT_STREQ(stream.error_key(), "irs");
  EXPECT_EQ(stream.error_code(), stream_cancelled_code);
  stream.close(-1);
}
} // namespace
