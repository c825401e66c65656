// Loopback TCP and TLS test servers.
#include "tests/repo/loopback_peer.h"

#include "core/error_state.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {
// No peer waits longer than this for its client.
constexpr int peer_timeout_s = 20;

// Sets both the receive and the send time-out to peer_timeout_s seconds. A blocked recv or send
// then fails instead of hanging, and the helpers below treat that failure like a closed
// connection.
void set_receive_timeout(int fd)
{
  timeval tv {peer_timeout_s, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}
} // namespace

bool send_all(int fd, const void *data, size_t n)
{
  const auto *p = static_cast<const char *>(data);
  while ( n > 0 )
  {
    // MSG_NOSIGNAL makes a send to a vanished peer return an error instead of raising SIGPIPE. A
    // send may take fewer bytes than asked, so the loop advances by r until n is zero; a result of
    // 0 or below gives false.
    const ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
    if ( r <= 0 )
      return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

bool send_all(int fd, const std::string &text)
{
  return send_all(fd, text.data(), text.size());
}

std::string receive_exactly(int fd, size_t n)
{
  std::string text;
  char chunk[4096];
  while ( text.size() < n )
  {
    // Never asks for more than is still missing, so bytes past n stay in the socket for a later
    // call. A close (0) or an error or time-out (-1) ends the loop and returns a short string.
    const ssize_t r = recv(fd, chunk, std::min(sizeof(chunk), n - text.size()), 0);
    if ( r <= 0 )
      break;
    text.append(chunk, size_t(r));
  }
  return text;
}

std::string receive_until_closed(int fd)
{
  std::string text;
  char chunk[4096];
  ssize_t r;
  // Stops on an orderly close and also on any error, including the time-out, so the text can be
  // partial.
  while ( (r = recv(fd, chunk, sizeof(chunk), 0)) > 0 )
    text.append(chunk, size_t(r));
  return text;
}

void pause_ms(int ms)
{
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

loopback_server_t::loopback_server_t(std::function<void(int fd)> handler, int connections)
{
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // sin_port is left zero, so bind picks an ephemeral port. getsockname then writes the chosen
  // port back into address.
  if ( listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0
       || ::listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0 )
    throw std::runtime_error("loopback server: cannot listen");
  port_ = ntohs(address.sin_port);
  // The thread reads listener_, stopping_ and accepted_ through this, so the destructor must join
  // it before closing the listener.
  thread_ = std::thread([this, handler, connections] {
    for ( int i = 0; i < connections; ++i )
    {
      // A client that connected before the server was told to stop is still served.
      int waited_ms = 0;
      pollfd waiting {listener_, POLLIN, 0};
      // Polls in 50 ms steps, so stopping_ is seen within about 50 ms. A pending client makes poll
      // return before stopping_ is checked. After 20 × 1000 = 20000 ms without a client, the
      // thread ends.
      while ( poll(&waiting, 1, 50) == 0 )
      {
        waited_ms += 50;
        if ( stopping_ || waited_ms >= peer_timeout_s * 1000 )
          return;
      }
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if ( fd < 0 )
        return;
      ++accepted_;
      set_receive_timeout(fd);
      // The handler runs on the serving thread and the fd is closed when it returns, so a handler
      // must not keep the fd.
      handler(fd);
      close(fd);
    }
  });
}

loopback_server_t::~loopback_server_t()
{
  // Set before join, so a thread still waiting in poll returns, while a handler already running
  // finishes first.
  stopping_ = true;
  thread_.join();
  close(listener_);
}

tls_peer_t::tls_peer_t(SSL_CTX *context, int fd) : ssl_(SSL_new(context)), fd_(fd)
{
  SSL_set_fd(ssl_, fd);
}

tls_peer_t::~tls_peer_t()
{
  SSL_free(ssl_);
}

bool tls_peer_t::handshake()
{
  // The handshake runs directly on the socket. After it, two memory BIOs replace the socket BIO.
  // SSL_set_bio hands both to ssl_, and SSL_free releases them in the destructor.
  if ( SSL_accept(ssl_) != 1 )
    return false;
  // From here on the test moves the ciphertext itself.
  received_ = BIO_new(BIO_s_mem());
  sealed_ = BIO_new(BIO_s_mem());
  // An empty received_ then reads as "retry", so SSL_read reports SSL_ERROR_WANT_READ. read and
  // read_close_notify take that as the cue to recv more ciphertext.
  BIO_set_mem_eof_return(received_, -1);
  SSL_set_bio(ssl_, received_, sealed_);
  return true;
}

peer_bytes_t tls_peer_t::seal(const std::string &text)
{
  for ( size_t done = 0; done < text.size(); )
  {
    // Records land only in sealed_, and a partial write continues from done. Empty text writes
    // nothing, so seal("") just collects what is already pending.
    const int r = SSL_write(ssl_, text.data() + done, int(text.size() - done));
    if ( r <= 0 )
      break;
    done += size_t(r);
  }
  // Drains everything pending, which may be several records, into one vector.
  peer_bytes_t bytes(size_t(BIO_ctrl_pending(sealed_)));
  if ( !bytes.empty() )
    BIO_read(sealed_, bytes.data(), int(bytes.size()));
  return bytes;
}

bool tls_peer_t::send_raw(const peer_bytes_t &bytes)
{
  return send_all(fd_, bytes.data(), bytes.size());
}

bool tls_peer_t::write(const std::string &text)
{
  return send_raw(seal(text));
}

std::string tls_peer_t::read(size_t n)
{
  std::string text;
  char chunk[16384];
  while ( text.size() < n )
  {
    const int r = SSL_read(ssl_, chunk, int(std::min(sizeof(chunk), n - text.size())));
    if ( r > 0 )
    {
      text.append(chunk, size_t(r));
      continue;
    }
    if ( SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ )
      break;
    const ssize_t got = recv(fd_, chunk, sizeof(chunk), 0);
    if ( got <= 0 )
      break;
    BIO_write(received_, chunk, int(got));
  }
  return text;
}

peer_bytes_t tls_peer_t::close_notify()
{
  // Queues the alert in sealed_ without waiting for the client's reply; seal("") then picks it up.
  SSL_shutdown(ssl_);
  return seal("");
}

bool tls_peer_t::read_close_notify()
{
  char chunk[16384];
  for ( ;; )
  {
    // Application data is discarded. Only SSL_ERROR_ZERO_RETURN, meaning the client's close notify
    // was decrypted, yields true.
    const int r = SSL_read(ssl_, chunk, sizeof(chunk));
    if ( r > 0 )
      continue;
    const int error = SSL_get_error(ssl_, r);
    if ( error != SSL_ERROR_WANT_READ )
      return error == SSL_ERROR_ZERO_RETURN;
    const ssize_t got = recv(fd_, chunk, sizeof(chunk), 0);
    if ( got <= 0 )
      return false;
    BIO_write(received_, chunk, int(got));
  }
}

peer_bytes_t tls_peer_t::renegotiation_request()
{
  SSL_renegotiate(ssl_);
  // Writes the request record into sealed_; the handshake cannot go further until client bytes are
  // fed in.
  SSL_do_handshake(ssl_);
  return seal("");
}

SSL_CTX *tls_test_server_t::make_context(const test_identity_t &identity, const std::vector<X509 *> &chain)
{
  SSL_CTX *context = SSL_CTX_new(TLS_server_method());
  // Minimum and maximum are both TLS 1.2, and the cipher list is the single suite from cipher().
  if ( context == nullptr || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1
       || SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION) != 1 || SSL_CTX_set_cipher_list(context, cipher()) != 1
       || SSL_CTX_use_certificate(context, identity.cert.get()) != 1
       || SSL_CTX_use_PrivateKey(context, identity.key.get()) != 1 )
    throw std::runtime_error("TLS test server: cannot set up");
  // add1 takes its own reference to each certificate, so the caller's chain keeps its ownership.
  for ( X509 *cert : chain )
    SSL_CTX_add1_chain_cert(context, cert);
  return context;
}

// context_ is declared before server_, so it exists before the serving thread starts and is freed
// only after server_ has joined that thread.
tls_test_server_t::tls_test_server_t(const test_identity_t &identity, std::vector<X509 *> chain,
                                     std::function<void(tls_peer_t &)> handler, int connections)
  : context_(make_context(identity, chain)), server_(
                                               [this, handler](int fd) {
                                                 tls_peer_t peer(context_.get(), fd);
                                                 // On a failed handshake the handler is skipped and
                                                 // the connection simply closes.
                                                 if ( peer.handshake() )
                                                   handler(peer);
                                               },
                                               connections)
{
}

tls_test_server_t::~tls_test_server_t() = default;

connect_params_t loopback_params(uint16_t port)
{
  connect_params_t params;
  // A numeric address needs no name lookup and matches the loopback address the servers bind.
  params.server.host = "127.0.0.1";
  params.server.port = port;
  return params;
}

std::string stream_error_text(const char *key, int code)
{
  if ( code == 0 )
    return key;
  // For a non-zero code, the code is passed as uint32_t to win_error_text and appended after the
  // key and ": ".
  return std::string(key) + ": " + win_error_text(uint32_t(code));
}
