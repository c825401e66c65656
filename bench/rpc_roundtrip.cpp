// Small request/reply round trips against the test server over TCP and TLS, beside a bare socket ping-pong of
// the same frame sizes on loopback.
#include "repo/arkive_connection.h"
#include "repo/packets_users.h"
#include "tests/server/arkive_test_server.h"

#include "bench/bench_runner.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The exchange measured: GET_USER of "bob", answered by GET_USER_RESULT.
struct frame_sizes_t
{
  // Byte count of the framed GET_USER request; the bare ping-pong sends exactly this many bytes
  // per exchange.
  size_t request;
  size_t reply;
};

// Frames one request and one reply with the values the repository benchmark exchanges and keeps
// only their sizes, so the bare ping-pong moves the same number of bytes each way.
frame_sizes_t exchange_sizes()
{
  name_flag_packet_t request(GET_USER);
  request.name = "bob";
  request.want_reply = 1;
  user_packet_t reply(GET_USER_RESULT);
  reply.user.login = "bob";
  reply.user.real_name = "Bob Builder";
  return {packet_frame(request).size(), packet_frame(reply).size()};
}

arkive_test_server_t &test_server()
{
  // The server is built on the first call and never deleted, so all four benchmarks share one
  // server and user "bob". A failed start, or one without a TLS port, ends the whole process,
  // because no benchmark can run without it.
  static arkive_test_server_t *server = [] {
    auto *s = new arkive_test_server_t;
    s->repository().add_user("bob", "builder", false, "Bob Builder");
    std::string error;
    if ( !s->start(&error) || s->tls_port() == 0 )
    {
      std::fprintf(stderr, "cannot start the test server: %s\n", error.c_str());
      std::exit(1);
    }
    return s;
  }();
  return *server;
}

void repository_round_trip(benchmark::State &state, bool tls)
{
  arkive_test_server_t &server = test_server();
  // Only the failed-open path below destroys the stream here; after a successful open it is passed
  // to rpc_arkive_connection_t.
  socket_stream_t *stream = make_socket_stream(tls);
  connect_params_t params;
  params.server.host = "127.0.0.1";
  params.server.port = tls ? server.tls_port() : server.tcp_port();
  if ( !stream->open(params) )
  {
    state.SkipWithError(stream->error_text());
    destroy_socket_stream(stream, -1);
    return;
  }
  rpc_arkive_connection_t connection(stream);
  // A refused login leaves the benchmark with zero iterations and an error.
  if ( !connection.login(nullptr, "bob", "builder", "bench") )
  {
    state.SkipWithError("login refused");
    return;
  }
  user_info_t user;
  for ( auto _ : state )
  {
    // Each iteration is one request and its reply. A nonzero result stops the loop so that later
    // iterations do not time a broken connection.
    if ( connection.get_user(&user, "bob") != 0 )
    {
      state.SkipWithError("request failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

//--------------------------------------------------------------------------
// The bare ping-pong: one loopback connection, a peer thread that reads the request size and writes the reply
// size, plain or through a TLS session on each side.

struct bare_pair_t
{
  int client = -1;
  int server = -1;
};

// The port stays 0 from the zeroed address, so bind takes any free loopback port, and getsockname
// reads it back before connect. connect can finish before accept because the backlog of 1 holds
// the pending connection. The listener is closed once that single connection is accepted.
bare_pair_t connected_pair()
{
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address));
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
  bare_pair_t pair;
  pair.client = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(pair.client, reinterpret_cast<sockaddr *>(&address), sizeof(address));
  pair.server = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  // TCP_NODELAY on both ends sends each small frame at once rather than holding it back to merge
  // with later data, which would add delay to every exchange.
  const int on = 1;
  ::setsockopt(pair.client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  ::setsockopt(pair.server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  return pair;
}

// Whole reads and writes on a socket or a TLS session.
struct bare_end_t
{
  int fd;
  SSL *ssl; // null for plain

  // recv and SSL_read may return fewer bytes than asked, so the loop repeats until all n bytes
  // arrive; 0 (peer closed) or a negative result returns false.
  bool read(void *buffer, size_t n)
  {
    auto *p = static_cast<uint8_t *>(buffer);
    while ( n > 0 )
    {
      const long got = ssl != nullptr ? SSL_read(ssl, p, int(n)) : long(::recv(fd, p, n, 0));
      if ( got <= 0 )
        return false;
      p += got;
      n -= size_t(got);
    }
    return true;
  }
  // Only one call is made, and it succeeds only when every byte went out in it. MSG_NOSIGNAL turns
  // a send on a closed socket into an error result rather than SIGPIPE.
  bool write(const void *data, size_t n)
  {
    const long sent = ssl != nullptr ? SSL_write(ssl, data, int(n)) : long(::send(fd, data, n, MSG_NOSIGNAL));
    return sent == long(n);
  }
};

void bare_ping_pong(benchmark::State &state, bool tls)
{
  const frame_sizes_t sizes = exchange_sizes();
  const bare_pair_t pair = connected_pair();
  std::unique_ptr<server_tls_identity_t> identity;
  SSL_CTX *client_context = nullptr;
  SSL *client_ssl = nullptr;
  SSL *server_ssl = nullptr;
  if ( tls )
  {
    std::string error;
    identity = server_tls_identity_t::create_from_build_root(&error);
    if ( identity == nullptr )
    {
      state.SkipWithError(error.c_str());
      return;
    }
    // Both protocol bounds are TLS 1.2, so the client can negotiate only that version with the
    // server context.
    client_context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(client_context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(client_context, TLS1_2_VERSION);
    client_ssl = SSL_new(client_context);
    SSL_set_fd(client_ssl, pair.client);
    server_ssl = SSL_new(identity->context());
    SSL_set_fd(server_ssl, pair.server);
  }

  // The peer answers every request-sized read with a reply-sized write until a read or write
  // fails. That happens when the client end is shut down, and it is the only way the loop ends.
  std::thread peer([&] {
    bare_end_t end {pair.server, server_ssl};
    if ( server_ssl != nullptr && SSL_accept(server_ssl) != 1 )
      return;
    std::vector<uint8_t> request(sizes.request);
    const std::vector<uint8_t> reply(sizes.reply, 0x42);
    while ( end.read(request.data(), request.size()) && end.write(reply.data(), reply.size()) )
    {
    }
  });

  bare_end_t end {pair.client, client_ssl};
  // Plain mode skips the handshake. In TLS mode SSL_connect here runs against the peer thread's
  // SSL_accept.
  if ( client_ssl == nullptr || SSL_connect(client_ssl) == 1 )
  {
    const std::vector<uint8_t> request(sizes.request, 0x41);
    std::vector<uint8_t> reply(sizes.reply);
    for ( auto _ : state )
    {
      if ( !end.write(request.data(), request.size()) || !end.read(reply.data(), reply.size()) )
      {
        state.SkipWithError("ping-pong failed");
        break;
      }
    }
  }
  else
    state.SkipWithError("TLS handshake failed");
  state.SetItemsProcessed(state.iterations());

  ::shutdown(pair.client, SHUT_RDWR);
  peer.join();
  SSL_free(client_ssl);
  SSL_free(server_ssl);
  SSL_CTX_free(client_context);
  ::close(pair.client);
  ::close(pair.server);
}

void BM_bare_tcp_ping_pong(benchmark::State &state)
{
  bare_ping_pong(state, false);
}
void BM_repository_round_trip_tcp(benchmark::State &state)
{
  repository_round_trip(state, false);
}
void BM_bare_tls_ping_pong(benchmark::State &state)
{
  bare_ping_pong(state, true);
}
void BM_repository_round_trip_tls(benchmark::State &state)
{
  repository_round_trip(state, true);
}

} // namespace

// Real time is measured because most of each exchange is spent waiting on the other side, which
// the main thread's CPU time would leave out.
BENCHMARK(BM_bare_tcp_ping_pong)->UseRealTime();
BENCHMARK(BM_repository_round_trip_tcp)->UseRealTime();
BENCHMARK(BM_bare_tls_ping_pong)->UseRealTime();
BENCHMARK(BM_repository_round_trip_tls)->UseRealTime();
int main(int argc, char **argv)
{
  // Each repository benchmark is paired with the bare ping-pong over the same transport.
  return bench_runner_t(argc, argv)
    .run({{"BM_repository_round_trip_tcp", "BM_bare_tcp_ping_pong"},
          {"BM_repository_round_trip_tls", "BM_bare_tls_ping_pong"}});
}
