// Tests of the TLS client session against an in-memory OpenSSL server: handshake, record framing, records both
// ways, close notify, and refusal of broken input.
#include "platform/tls_session.h"

#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <functional>
#include <string>
#include <vector>

namespace {
using bytes_t = std::vector<uint8_t>;

// A TLS 1.2 server over memory buffers, driven by the test.
class memory_server_t
{
public:
  // Pins both the minimum and the maximum protocol version at TLS 1.2, so any handshake these
  // tests run is a TLS 1.2 handshake.
  explicit memory_server_t(const test_identity_t &identity)
  {
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_use_certificate(context_, identity.cert.get());
    SSL_CTX_use_PrivateKey(context_, identity.key.get());
    ssl_ = SSL_new(context_);
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    // With an eof return of -1, an empty input BIO reads as "retry" instead of end of file. A
    // handshake step or SSL_read that runs out of fed bytes then waits for more rather than
    // treating the peer as gone.
    BIO_set_mem_eof_return(in_, -1);
    // SSL_set_bio hands both BIOs to the SSL object, which frees them together with itself; that
    // is why the destructor frees only ssl_ and context_.
    SSL_set_bio(ssl_, in_, out_);
    // Server role: the first step() reads the client hello that was fed into in_.
    SSL_set_accept_state(ssl_);
  }
  ~memory_server_t()
  {
    SSL_free(ssl_);
    SSL_CTX_free(context_);
  }
  memory_server_t(const memory_server_t &) = delete;
  memory_server_t &operator=(const memory_server_t &) = delete;

  // Appends to the input BIO only; nothing is processed until step(), read() or another SSL call
  // runs.
  void feed(std::span<const uint8_t> data) { BIO_write(in_, data.data(), int(data.size())); }
  // One handshake call processes everything fed so far and queues the server's answer in out_. Its
  // return value is ignored, and progress is checked through done().
  void step() { SSL_do_handshake(ssl_); }
  bool done() const { return SSL_is_init_finished(ssl_) != 0; }
  // Drains every byte the server has queued, and returns an empty vector when nothing is pending.
  bytes_t take()
  {
    bytes_t data(size_t(BIO_ctrl_pending(out_)));
    if ( !data.empty() )
      BIO_read(out_, data.data(), int(data.size()));
    return data;
  }
  // Encrypts the text into record bytes and returns them at once, so the caller holds exactly this
  // write's records.
  bytes_t write(const std::string &text)
  {
    SSL_write(ssl_, text.data(), int(text.size()));
    return take();
  }
  // Reads until SSL_read returns zero or less. With the -1 eof setting, that happens when the fed
  // bytes run out or the peer has closed. No error is reported, only the text gathered so far.
  std::string read()
  {
    std::string text;
    char chunk[4096];
    int n;
    while ( (n = SSL_read(ssl_, chunk, sizeof(chunk))) > 0 )
      text.append(chunk, size_t(n));
    return text;
  }
  // Makes one read attempt and returns how SSL_get_error classifies it; after the client's close
  // notify the tests expect SSL_ERROR_ZERO_RETURN.
  int read_error()
  {
    char chunk[16];
    return SSL_get_error(ssl_, SSL_read(ssl_, chunk, sizeof(chunk)));
  }
  // Queues the server's close notify alert and returns its bytes.
  bytes_t shutdown()
  {
    SSL_shutdown(ssl_);
    return take();
  }
  // A hello request: the server asks for a new handshake.
  bytes_t renegotiation_request()
  {
    SSL_renegotiate(ssl_);
    SSL_do_handshake(ssl_);
    return take();
  }

private:
  SSL_CTX *context_ = nullptr;
  SSL *ssl_ = nullptr;
  BIO *in_ = nullptr;
  BIO *out_ = nullptr;
};

// A record that says it is a handshake message, 40 bytes that are no ciphertext of the session.
bytes_t corrupt_handshake_record()
{
  // The header's last byte, 40, matches the 40 filler bytes appended below, so the record is
  // complete and reaches decryption.
  bytes_t record = {22, 3, 3, 0, 40};
  record.resize(record.size() + 40, 0xAB);
  return record;
}

void append(bytes_t &to, std::span<const uint8_t> data)
{
  to.insert(to.end(), data.begin(), data.end());
}

// Runs the handshake between the two; the bytes the client received but did not use are left in `extra`.
testing::AssertionResult handshake(tls_client_session_t &client, memory_server_t &server, bytes_t &extra)
{
  // The client speaks first: begin_handshake must leave its hello in output() and ask to continue.
  if ( client.begin_handshake() != tls_status_t::continue_needed )
    return testing::AssertionFailure() << "client hello";
  bytes_t to_server(client.output().begin(), client.output().end());
  // Ten rounds bound the loop, so a client that never finishes fails the assertion instead of
  // hanging.
  for ( int round = 0; round < 10; ++round )
  {
    server.feed(to_server);
    to_server.clear();
    server.step();
    // Server bytes pile up in extra, so bytes the client left unused in one round stay in front of
    // the next round's bytes.
    append(extra, server.take());
    while ( !extra.empty() )
    {
      size_t used = 0;
      const tls_status_t status = client.continue_handshake(extra.data(), extra.size(), used);
      // Only the bytes the client used are removed. The rest go to the next call or, after the
      // last step, are left to the caller.
      extra.erase(extra.begin(), extra.begin() + long(used));
      append(to_server, client.output());
      // Once the client reports ok, its last output is fed to the server and the server's finished
      // state decides the result; no further step() is run.
      if ( status == tls_status_t::ok )
      {
        server.feed(to_server);
        return server.done() ? testing::AssertionSuccess() : testing::AssertionFailure() << "server not done";
      }
      // The client needs more server bytes: leave the inner loop and let the server take another
      // step.
      if ( status == tls_status_t::incomplete )
        break;
      if ( status != tls_status_t::continue_needed )
        return testing::AssertionFailure()
               << "client step failed: " << tls_client_session_t::error_text(client.error_code());
    }
  }
  return testing::AssertionFailure() << "handshake did not end";
}

class tls_session_test : public testing::Test
{
protected:
  // The trust anchor is the root's DER form, and the leaf the server presents is signed by that
  // root. The handshake must leave no unused bytes, so each test starts with client and server in
  // step.
  void SetUp() override
  {
    const std::vector<unsigned char> anchor = certificate_der(root_.cert.get());
    ASSERT_EQ(client_.start(anchor.data(), anchor.size()), tls_start_t::ok);
    bytes_t extra;
    ASSERT_TRUE(handshake(client_, server_, extra));
    ASSERT_TRUE(extra.empty());
  }

  // Decrypts the first record of `records`, removing it.
  tls_status_t decrypt(bytes_t &records, std::string &plaintext)
  {
    // A buffer of max_record_plaintext bytes holds the plaintext of any record the client accepts.
    uint8_t buffer[tls_client_session_t::max_record_plaintext];
    size_t used = 0;
    size_t produced = 0;
    const tls_status_t status = client_.decrypt_record(records.data(), records.size(), used, buffer, produced);
    // Erasing the used bytes lets repeated calls walk through concatenated records one at a time.
    records.erase(records.begin(), records.begin() + long(used));
    plaintext.assign(reinterpret_cast<const char *>(buffer), produced);
    return status;
  }

  // Declaration order matters here: leaf_ is signed by root_ and server_ presents leaf_, so each
  // member must be built after the one it uses.
  test_identity_t root_ = make_test_root("session test root");
  test_identity_t leaf_ = make_test_certificate(&root_, {});
  memory_server_t server_ {leaf_};
  tls_client_session_t client_;
};

TEST_F(tls_session_test, carries_records_both_ways)
{
  // The largest allowed text must cross as one record each way: a single decrypt call returns all
  // of it and leaves no bytes behind.
  const std::string big(tls_client_session_t::max_record_plaintext, 'x');
  for ( const std::string &text : {std::string("hello"), big} )
  {
    ASSERT_TRUE(client_.encrypt_record(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
    server_.feed(client_.output());
    EXPECT_EQ(server_.read(), text);

    bytes_t records = server_.write(text);
    std::string plaintext;
    EXPECT_EQ(decrypt(records, plaintext), tls_status_t::ok);
    EXPECT_EQ(plaintext, text);
    EXPECT_TRUE(records.empty());
    // Decrypting writes nothing to the client's output.
    EXPECT_TRUE(client_.output().empty());
  }
  const std::string too_big(tls_client_session_t::max_record_plaintext + 1, 'x');
  // One byte over the limit is refused.
  EXPECT_FALSE(client_.encrypt_record(reinterpret_cast<const uint8_t *>(too_big.data()), too_big.size()));
}

TEST_F(tls_session_test, takes_one_record_at_a_time)
{
  // The two writes give two records back to back, and each decrypt call uses exactly one of them.
  bytes_t records = server_.write("first");
  append(records, server_.write("second"));
  std::string plaintext;
  ASSERT_EQ(decrypt(records, plaintext), tls_status_t::ok);
  EXPECT_EQ(plaintext, "first");
  ASSERT_FALSE(records.empty());
  ASSERT_EQ(decrypt(records, plaintext), tls_status_t::ok);
  EXPECT_EQ(plaintext, "second");
  EXPECT_TRUE(records.empty());
}

TEST_F(tls_session_test, waits_for_whole_records)
{
  // Worked numbers: with none of the record, missing() is 5, the header size. With 3 header bytes
  // it is 2; with the header alone it is the body length, record.size() - 5; with all but one byte
  // it is 1.
  const bytes_t record = server_.write("a record in pieces");
  const struct
  {
    const char *name;
    size_t have;
    size_t missing;
  } cases[] = {
    {"nothing", 0, 5},
    {"part of the header", 3, 2},
    {"header only", 5, record.size() - 5},
    {"all but one byte", record.size() - 1, 1},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.name);
    bytes_t part(record.begin(), record.begin() + long(c.have));
    std::string plaintext;
    EXPECT_EQ(decrypt(part, plaintext), tls_status_t::incomplete);
    EXPECT_EQ(client_.missing(), c.missing);
    EXPECT_EQ(part.size(), c.have) << "an incomplete record is not used";
  }
  bytes_t whole = record;
  std::string plaintext;
  EXPECT_EQ(decrypt(whole, plaintext), tls_status_t::ok);
  EXPECT_EQ(plaintext, "a record in pieces");
}

TEST(tls_session, refuses_broken_records)
{
  using input_t = std::function<bytes_t(memory_server_t &)>;
  // Wraps fixed bytes into an input that ignores the server; the bytes are captured by copy.
  const auto fixed = [](bytes_t bytes) { return input_t([bytes](memory_server_t &) { return bytes; }); };
  const struct
  {
    const char *name;
    input_t input;
    tls_status_t status;
    const char *text;
  } cases[] = {
    {"not a TLS version", fixed({23, 2, 0, 0, 1, 0}), tls_status_t::failed, "wrong version number"},
    {"unknown record type", fixed({99, 3, 3, 0, 1, 0}), tls_status_t::failed, "unexpected record"},
    {"longer than allowed", fixed({23, 3, 3, 0xFF, 0xFF}), tls_status_t::failed, "encrypted length too long"},
    {"plain text", fixed({'G', 'E', 'T', ' ', '/', ' '}), tls_status_t::failed, "wrong version number"},
    // A record's type is read before it is decrypted: one that does not decrypt is broken, whatever its type says.
    {"a handshake record that does not decrypt", fixed(corrupt_handshake_record()), tls_status_t::failed,
     "decryption failed or bad record mac"},
    {"renegotiation request", [](memory_server_t &server) { return server.renegotiation_request(); },
     tls_status_t::renegotiate, nullptr},
    {"altered ciphertext",
     [](memory_server_t &server) {
       bytes_t record = server.write("genuine");
       // Flipping one bit of the last byte leaves the header intact, so the record is read whole
       // and fails only at the integrity check.
       record.back() ^= 0x40;
       return record;
     },
     tls_status_t::failed, "decryption failed or bad record mac"},
  };
  const test_identity_t root = make_test_root("broken records root");
  const test_identity_t leaf = make_test_certificate(&root, {});
  const std::vector<unsigned char> anchor = certificate_der(root.cert.get());
  // Each case gets its own client and server, so a session that failed never carries into the next
  // case.
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.name);
    tls_client_session_t client;
    memory_server_t server(leaf);
    ASSERT_EQ(client.start(anchor.data(), anchor.size()), tls_start_t::ok);
    bytes_t extra;
    ASSERT_TRUE(handshake(client, server, extra));
    bytes_t input = c.input(server);
    uint8_t buffer[tls_client_session_t::max_record_plaintext];
    size_t used = 0;
    size_t produced = 0;
    EXPECT_EQ(client.decrypt_record(input.data(), input.size(), used, buffer, produced), c.status);
    // No case, the renegotiation request included, yields any plaintext.
    EXPECT_EQ(produced, 0u);
    // The renegotiation case has no error text to check.
    if ( c.text != nullptr )
    {
      EXPECT_EQ(tls_client_session_t::error_text(client.error_code()), c.text);
    }
  }
}

TEST_F(tls_session_test, reports_close_notify_both_ways)
{
  // The server's close notify decrypts to the closed status rather than to data.
  bytes_t alert = server_.shutdown();
  std::string plaintext;
  EXPECT_EQ(decrypt(alert, plaintext), tls_status_t::closed);

  // The client's own close notify must produce bytes, which the server reads as a clean close.
  ASSERT_TRUE(client_.close_notify());
  ASSERT_FALSE(client_.output().empty());
  server_.feed(client_.output());
  EXPECT_EQ(server_.read_error(), SSL_ERROR_ZERO_RETURN);
}

TEST(tls_session, refuses_an_anchor_that_is_no_certificate)
{
  const uint8_t junk[] = {0x30, 0x03, 0x02, 0x01, 0x05};
  tls_client_session_t client;
  // Both a DER fragment that is no certificate and no anchor at all are refused before any
  // handshake begins.
  EXPECT_EQ(client.start(junk, sizeof(junk)), tls_start_t::bad_anchor);
  tls_client_session_t without;
  EXPECT_EQ(without.start(nullptr, 0), tls_start_t::bad_anchor);
}

TEST(tls_session, fails_a_handshake_answered_with_garbage)
{
  const test_identity_t root = make_test_root("garbage test root");
  const std::vector<unsigned char> anchor = certificate_der(root.cert.get());
  tls_client_session_t client;
  ASSERT_EQ(client.start(anchor.data(), anchor.size()), tls_start_t::ok);
  ASSERT_EQ(client.begin_handshake(), tls_status_t::continue_needed);
  EXPECT_FALSE(client.output().empty());
  // An HTTP reply where the server hello belongs must fail the handshake and leave a nonzero error
  // code.
  const std::string reply = "HTTP/1.1 400 Bad Request\r\n\r\n";
  size_t used = 0;
  EXPECT_EQ(client.continue_handshake(reinterpret_cast<const uint8_t *>(reply.data()), reply.size(), used),
            tls_status_t::failed);
  EXPECT_NE(client.error_code(), 0);
}
} // namespace
