// TLS stream throughput and handshakes over loopback, beside a plain OpenSSL client with the same cipher suite
// talking to the same server.
#include "repo/tls_stream.h"

#include "tests/support/test_certificates.h"

#include "bench/bench_runner.h"
#include <arpa/inet.h>

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {
// Bytes moved per timed iteration of each throughput benchmark: 256 << 20 = 268,435,456 bytes, or
// 256 MiB.
constexpr uint64_t transfer_bytes = uint64_t(256) << 20;
// Size of one read or write. transfer_bytes is an exact multiple of it (256 chunks), which the
// stream loops rely on because they advance by whole chunks.
constexpr size_t chunk_bytes = 1 << 20;
// The only suite the server context accepts. The plain client keeps its default list, so a
// successful handshake on either client lands on this suite, and SetLabel reports it.
constexpr char cipher_suite[] = "ECDHE-ECDSA-AES128-GCM-SHA256";

// Turns a failed setup or transfer step into a std::runtime_error carrying `what`, which ends the
// benchmark.
void check(bool ok, const char *what)
{
  if ( !ok )
    throw std::runtime_error(what);
}

// The server certificate, signed by the build's root so that the TLS stream accepts it.
const test_identity_t &server_identity()
{
  // Both statics are built once, on the first call: the root is loaded, and the leaf is signed by
  // it and reused for every server.
  static const test_identity_t root = load_build_root();
  static const test_identity_t leaf = [] {
    // Without the root's private key the leaf cannot be signed, so setup stops here.
    check(root.key != nullptr, "the build's root CA key is missing");
    return make_test_certificate(&root, {});
  }();
  return leaf;
}

// A TLS 1.2 server on 127.0.0.1 that runs `session` for each of `connections` clients, on its own thread.
class bench_server_t
{
public:
  // The context is pinned to exactly TLS 1.2 and to cipher_suite, with the shared leaf identity.
  // Any failing step throws before a socket exists.
  bench_server_t(int connections, std::function<void(SSL *)> session)
  {
    context_ = SSL_CTX_new(TLS_server_method());
    check(context_ != nullptr && SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION) == 1
            && SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION) == 1
            && SSL_CTX_set_cipher_list(context_, cipher_suite) == 1
            && SSL_CTX_use_certificate(context_, server_identity().cert.get()) == 1
            && SSL_CTX_use_PrivateKey(context_, server_identity().key.get()) == 1,
          "server context");
    // Binding with a zeroed address gives port 0, so the kernel picks a free loopback port.
    // getsockname reads it back into `address`, and the next line keeps it in host order.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    check(bind(listener_, reinterpret_cast<sockaddr *>(&address), length) == 0 && listen(listener_, 64) == 0
            && getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) == 0,
          "listen");
    port_ = ntohs(address.sin_port);
    // The thread captures `this`, so the destructor joins it before freeing what it uses. It
    // serves exactly `connections` clients one after another, and stops early if accept fails.
    thread_ = std::thread([this, connections, session] {
      for ( int i = 0; i < connections; ++i )
      {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if ( fd < 0 )
          return;
        const int one = 1;
        // TCP_NODELAY keeps small records, such as handshake messages and the one-byte
        // acknowledgement, from waiting for coalescing. The client sets the same option.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        SSL *ssl = SSL_new(context_);
        SSL_set_fd(ssl, fd);
        // The session runs only after a completed handshake. The SSL object and the socket are
        // freed whether or not it ran.
        if ( SSL_accept(ssl) == 1 )
          session(ssl);
        SSL_free(ssl);
        close(fd);
      }
    });
  }
  // join waits until the accept loop has served its `connections` clients. This is why each
  // benchmark passes the exact number of connections it will open.
  ~bench_server_t()
  {
    thread_.join();
    close(listener_);
    SSL_CTX_free(context_);
  }
  uint16_t port() const { return port_; }

private:
  SSL_CTX *context_ = nullptr;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// Server sessions: send `bytes` to the client, or take them from it and answer one byte.
std::function<void(SSL *)> sender(uint64_t bytes)
{
  // Writes up to one chunk at a time, with the last write cut to the remainder, until `bytes` have
  // gone out. It then sends close_notify. On a write error it returns without it.
  return [bytes](SSL *ssl) {
    std::vector<char> data(chunk_bytes, 's');
    for ( uint64_t sent = 0; sent < bytes; )
    {
      const int n = SSL_write(ssl, data.data(), int(std::min<uint64_t>(data.size(), bytes - sent)));
      if ( n <= 0 )
        return;
      sent += uint64_t(n);
    }
    SSL_shutdown(ssl);
  };
}

// Reads until `bytes` have arrived, then answers "k". The send benchmarks wait for that byte, so
// they do not close before the server has taken everything.
std::function<void(SSL *)> receiver(uint64_t bytes)
{
  return [bytes](SSL *ssl) {
    std::vector<char> data(chunk_bytes);
    for ( uint64_t got = 0; got < bytes; )
    {
      // SSL_read may return fewer bytes than asked, so `got` adds what came back, not chunk_bytes.
      const int n = SSL_read(ssl, data.data(), int(data.size()));
      if ( n <= 0 )
        return;
      got += uint64_t(n);
    }
    SSL_write(ssl, "k", 1);
  };
}

// Waits until the client ends the session.
void until_closed(SSL *ssl)
{
  // Reads and discards until SSL_read returns 0 or less, for example on the client's close_notify
  // or a closed socket. This holds each handshake connection open until the client ends it.
  char c;
  while ( SSL_read(ssl, &c, 1) > 0 )
  {
  }
}

connect_params_t loopback(uint16_t port)
{
  connect_params_t params;
  params.server.host = "127.0.0.1";
  params.server.port = port;
  return params;
}

// A plain OpenSSL client over a socket: TLS 1.2, no certificate check (the suite is the only thing compared).
class plain_client_t
{
public:
  // The constructor throws if connect or the handshake fails. The destructor sends close_notify
  // before freeing, which is what until_closed waits for.
  explicit plain_client_t(uint16_t port)
  {
    context_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION);
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    check(connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0, "connect");
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, fd_);
    check(SSL_connect(ssl_) == 1, "handshake");
  }
  ~plain_client_t()
  {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
    close(fd_);
    SSL_CTX_free(context_);
  }
  SSL *ssl() const { return ssl_; }

private:
  SSL_CTX *context_ = nullptr;
  SSL *ssl_ = nullptr;
  int fd_ = -1;
};

void bm_tls_stream_receive(benchmark::State &state)
{
  // The server is sized for every iteration at once, so one connection carries them all: with
  // Iterations(4) that is 4 × 256 MiB = 1 GiB.
  bench_server_t server(1, sender(transfer_bytes * state.max_iterations));
  schannel_stream_t stream;
  check(stream.open(loopback(server.port())), stream.error_text());
  std::vector<char> buffer(chunk_bytes);
  for ( auto _ : state )
  {
    for ( uint64_t got = 0; got < transfer_bytes; got += chunk_bytes )
      check(stream_read_exact(&stream, buffer.data(), chunk_bytes, -1) == chunk_bytes, stream.error_text());
  }
  state.SetBytesProcessed(int64_t(transfer_bytes * state.iterations()));
  stream.close(-1);
}

void bm_openssl_receive(benchmark::State &state)
{
  bench_server_t server(1, sender(transfer_bytes * state.max_iterations));
  plain_client_t client(server.port());
  std::vector<char> buffer(chunk_bytes);
  for ( auto _ : state )
  {
    for ( uint64_t got = 0; got < transfer_bytes; )
    {
      // Unlike stream_read_exact, which fills a whole chunk, SSL_read can return short, so the
      // loop counts actual bytes.
      const int n = SSL_read(client.ssl(), buffer.data(), int(buffer.size()));
      check(n > 0, "read");
      got += uint64_t(n);
    }
  }
  state.SetBytesProcessed(int64_t(transfer_bytes * state.iterations()));
  // The negotiated suite's name is shown beside the result to confirm both clients used the same
  // one.
  state.SetLabel(SSL_get_cipher(client.ssl()));
}

void bm_tls_stream_send(benchmark::State &state)
{
  // The receiver expects every byte of all iterations before it answers, mirroring the receive
  // benchmark.
  bench_server_t server(1, receiver(transfer_bytes * state.max_iterations));
  schannel_stream_t stream;
  check(stream.open(loopback(server.port())), stream.error_text());
  const std::vector<char> data(chunk_bytes, 'c');
  for ( auto _ : state )
  {
    for ( uint64_t sent = 0; sent < transfer_bytes; sent += chunk_bytes )
      check(stream_write_all(&stream, data.data(), chunk_bytes) == chunk_bytes, stream.error_text());
  }
  // The acknowledgement is read after the timed loop, so waiting for the server's last reads is
  // not measured.
  char ack;
  check(stream_read_exact(&stream, &ack, 1, -1) == 1, "acknowledgement");
  state.SetBytesProcessed(int64_t(transfer_bytes * state.iterations()));
  stream.close(-1);
}

void bm_openssl_send(benchmark::State &state)
{
  bench_server_t server(1, receiver(transfer_bytes * state.max_iterations));
  plain_client_t client(server.port());
  const std::vector<char> data(chunk_bytes, 'c');
  for ( auto _ : state )
  {
    for ( uint64_t sent = 0; sent < transfer_bytes; sent += chunk_bytes )
      check(SSL_write(client.ssl(), data.data(), int(data.size())) == int(data.size()), "write");
  }
  char ack;
  check(SSL_read(client.ssl(), &ack, 1) == 1, "acknowledgement");
  state.SetBytesProcessed(int64_t(transfer_bytes * state.iterations()));
  state.SetLabel(SSL_get_cipher(client.ssl()));
}

void bm_tls_stream_handshake(benchmark::State &state)
{
  // One server connection per iteration. The count is known up front only because registration
  // fixes Iterations(500).
  bench_server_t server(int(state.max_iterations), until_closed);
  for ( auto _ : state )
  {
    // A fresh stream each iteration, so every iteration pays for a connect, a full handshake and a
    // close.
    schannel_stream_t stream;
    check(stream.open(loopback(server.port())), stream.error_text());
    stream.close(-1);
  }
  // kIsRate divides the iteration count by elapsed time, giving handshakes per second.
  state.counters["handshakes"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void bm_openssl_handshake(benchmark::State &state)
{
  bench_server_t server(int(state.max_iterations), until_closed);
  for ( auto _ : state )
  {
    // Construction connects and handshakes; destruction at the end of the iteration shuts down and
    // closes.
    plain_client_t client(server.port());
  }
  state.counters["handshakes"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

// Fixed iteration counts are required, because each server is sized from max_iterations before the
// loop starts.
BENCHMARK(bm_tls_stream_receive)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bm_openssl_receive)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bm_tls_stream_send)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bm_openssl_send)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bm_tls_stream_handshake)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bm_openssl_handshake)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
  // Each pair puts a tls stream benchmark beside its plain OpenSSL counterpart on the same
  // workload.
  return bench_runner_t(argc, argv)
    .run({{"bm_tls_stream_receive", "bm_openssl_receive"},
          {"bm_tls_stream_send", "bm_openssl_send"},
          {"bm_tls_stream_handshake", "bm_openssl_handshake"}});
}
