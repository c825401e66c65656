// TCP stream and HTTP proxy tunnel over the socket layer.
#include "repo/tcp_socket_stream.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "core/debug_flags.h"
#include "core/environment.h"
#include "core/error_state.h"
#include "core/printf_format.h"
#include "core/ui_callback.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {
// Each byte of the proxy's reply must come within this time.
constexpr int proxy_byte_timeout_ms = 10000;
// The reply is read into a buffer of this size. The read loop stops at 1023 bytes, so the zeroed
// last byte always ends the text for tracing and for proxy_status.
constexpr size_t proxy_reply_size = 1024;

// Connection tracing is on when debug_flags has the debug_trace_connect bit. It controls the
// traces of option failures and of the proxy exchange.
bool tracing()
{
  return (debug_flags & debug_trace_connect) != 0;
}

// Reads a decimal int at *text after blanks, as "%d" does, moving *text past it; false when there is none or it
// does not fit in an int (which "%d" would wrap: 4294967496 would read as 200).
bool read_int(std::string_view *text, int *value)
{
  // from_chars does not skip leading whitespace the way "%d" does, so blanks are dropped first. An
  // all-blank text ends up empty, and from_chars then reports an error.
  while ( !text->empty() && ascii_isspace(text->front()) )
    text->remove_prefix(1);
  // from_chars accepts a leading minus but no plus sign. It reports result_out_of_range instead of
  // wrapping, so a missing number and an overflow both return false.
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), *value);
  if ( error != std::errc() )
    return false;
  // Only the parsed digits are consumed, so the next read_int starts at the blank that follows
  // them.
  text->remove_prefix(size_t(end - text->data()));
  return true;
}

// The status of a proxy's reply that begins "HTTP/1.<minor> <status>", any minor version; 0 when the reply does
// not begin so or a number is out of range.
int proxy_status(const char *reply)
{
  // Example: for "HTTP/1.1 200 Connection established", minor reads 1 after the prefix, the blank
  // is skipped, and status reads 200. "HTTP/1.0 407 ..." gives 407.
  std::string_view text(reply);
  int minor = 0;
  int status = 0;
  if ( !text.starts_with("HTTP/1.") )
    return 0;
  // The seven characters of "HTTP/1." are dropped so that the minor version comes next.
  text.remove_prefix(7);
  // The minor version is read only to step past it; its value is never checked.
  return read_int(&text, &minor) && read_int(&text, &status) ? status : 0;
}
} // namespace

tcp_socket_stream_t::~tcp_socket_stream_t()
{
  // Streams are closed before they are destroyed; this only keeps a forgotten socket from leaking.
  close(-1);
}

// If the socket cannot be created, the system error is recorded under "socket", false is returned
// and socket_ stays invalid. Otherwise reuse, keepalive and no-delay are each set to 1.
bool tcp_socket_stream_t::create_socket(int family, int type, int protocol)
{
  socket_ = os_socket_create(family, type, protocol);
  if ( socket_ == invalid_os_socket )
  {
    set_error("socket", os_socket_error());
    return false;
  }
  // A failing option is noted but does not stop the connection.
  static const struct
  {
    int level;
    int name;
    const char *key;
  } options[] = {
    {SOL_SOCKET, SO_REUSEADDR, "setsockopt(SO_REUSEADDR)"},
    {SOL_SOCKET, SO_KEEPALIVE, "setsockopt(SO_KEEPALIVE)"},
    {IPPROTO_TCP, TCP_NODELAY, "setsockopt(TCP_NODELAY)"},
  };
  // Each failed option overwrites the error record, so after several failures only the last key
  // and code remain. The result is still true.
  for ( const auto &option : options )
  {
    if ( os_socket_set_int_option(socket_, option.level, option.name, 1) )
      continue;
    set_error(option.key, os_socket_error());
    if ( tracing() )
      log_printf("%s", error_text());
  }
  return true;
}

// Resolves the proxy when one is named, otherwise the server. It tries each returned address in
// order until one connects, then opens the tunnel over that connection when a proxy is used.
bool tcp_socket_stream_t::open(const connect_params_t &params)
{
  // The cast selects the host_port_t base of the server, so both arms of the conditional have the
  // same type.
  const host_port_t &target = params.proxy.host.empty() ? static_cast<const host_port_t &>(params.server)
                                                        : params.proxy;
  char service[16];
  // getaddrinfo takes the port as a decimal service string. A uint16_t needs at most five digits.
  buf_printf(service, sizeof(service), "%d", int(target.port));
  addrinfo hints {};
  hints.ai_flags = AI_CANONNAME;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *addresses = nullptr;
  const int rc = getaddrinfo(target.host.c_str(), service, &hints, &addresses);
  // The resolver's code is stored as it is, not as a system error. error_text then formats it
  // under "gai_strerror" using the resolver's own text.
  error_code_ = rc;
  if ( rc != 0 )
  {
    error_key_ = "gai_strerror";
    return false;
  }
  bool connected = false;
  // A create_socket failure moves on to the next address. A failed connect records "connect" and
  // closes its socket before the next try, so if no attempt connects, no socket is left open.
  for ( const addrinfo *a = addresses; a != nullptr && !connected; a = a->ai_next )
  {
    if ( !create_socket(a->ai_family, a->ai_socktype, a->ai_protocol) )
      continue;
    connected = os_socket_connect(socket_, a->ai_addr, a->ai_addrlen);
    if ( !connected )
    {
      set_error("connect", os_socket_error());
      close(-1);
    }
  }
  // If every address fails, the error record holds the failure of the last attempt.
  freeaddrinfo(addresses);
  if ( !connected )
    return false;
  // With no proxy, the connection is the stream. With a proxy, the CONNECT exchange must also
  // succeed.
  return params.proxy.host.empty() || open_tunnel(params);
}

// Sends an HTTP CONNECT request for the server to the proxy. It then reads the reply headers one
// byte at a time, so no byte after the blank line is taken off the socket; those bytes belong to
// the tunnelled protocol.
bool tcp_socket_stream_t::open_tunnel(const connect_params_t &params)
{
  const endpoint_credentials_t &proxy = params.proxy;
  qstring request;
  // An IPv6 address goes in brackets, or its last group would read as the port.
  const char *host_format = std::strchr(params.server.host.c_str(), ':') != nullptr ? "CONNECT [%s]:%d HTTP/1.1\r\n"
                                                                                    : "CONNECT %s:%d HTTP/1.1\r\n";
  // Example: host "srv" and port 8080 give "CONNECT srv:8080 HTTP/1.1\r\n"; host "::1" and port
  // 443 give "CONNECT [::1]:443 HTTP/1.1\r\n".
  format_to_string(&request, host_format, params.server.host.c_str(), int(params.server.port));
  // The trace shows the request with the credentials masked: they never reach a log.
  qstring shown(request);
  if ( !proxy.user.empty() )
  {
    qstring credentials(proxy.user);
    credentials += ':';
    credentials += proxy.password;
    qstring encoded;
    // Basic credentials are the base64 of "user:password".
    encode_base64(&encoded, credentials.c_str(), int64_t(credentials.size()));
    append_format_to_string(&request, "Proxy-Authorization: Basic %s\r\n", encoded.c_str());
    shown += "Proxy-Authorization: Basic ***\r\n";
  }
  // The empty line ends the request headers.
  request += "\r\n";
  shown += "\r\n";
  if ( tracing() )
    log_printf("Attempting HTTP CONNECT through proxy (%s:%d), by sending:\n---\n%s\n---\n", proxy.host.c_str(),
               int(proxy.port), shown.c_str());

  int status = 0;
  char reply[proxy_reply_size] = {};
  // A short write sets failed and skips the read loop. The error record then holds the reason the
  // write gave.
  bool failed = stream_write_all(this, request.c_str(), request.size()) != request.size();
  size_t n = 0;
  // A header block longer than 1023 bytes stops the loop without failing, and the bytes read so
  // far are parsed.
  while ( !failed && n < proxy_reply_size - 1 )
  {
    // Each byte has its own 10-second limit, so a proxy that trickles bytes can take longer than
    // that in total.
    if ( stream_read_exact(this, reply + n, 1, proxy_byte_timeout_ms) != 1 )
    {
      failed = true;
      break;
    }
    ++n;
    // The headers end at the first CRLF CRLF, which can only be checked once at least four bytes
    // are in.
    if ( n >= 4 && std::memcmp(reply + n - 4, "\r\n\r\n", 4) == 0 )
      break;
  }
  if ( !failed )
  {
    if ( tracing() )
      log_printf("Received:\n---\n%s\n---\n", reply);
    // Only status 200 opens the tunnel.
    status = proxy_status(reply);
    failed = status != 200;
    // A refusal is an answer, not a socket failure.
    if ( failed )
      error_code_ = 0;
  }
  // On failure, status 401 and 407 get their own keys. Any other status, or a failed write or
  // read, gets "connecting to proxy". A socket failure keeps its code, so the text still shows the
  // system's reason.
  if ( !failed )
    return true;
  // The socket stays open; the caller destroys the stream.
  error_key_ = status == 401   ? "connecting to proxy (unauthorized)"
               : status == 407 ? "connecting to proxy (authentication required)"
                               : "connecting to proxy";
  return false;
}

// Listens on IPv4 only. It binds to the server host when that resolves to an IPv4 address,
// otherwise to every interface on the server port.
bool tcp_socket_stream_t::listen(const connect_params_t &params)
{
  if ( !create_socket(AF_INET, SOCK_STREAM, 0) )
    return false;
  sockaddr_storage address {};
  // An empty host skips the resolver and falls back silently. Only a non-empty host that fails to
  // resolve prints the notice.
  const bool resolved = !params.server.host.empty()
                        && resolve_host_address(&address, params.server.host.c_str(), AF_INET, params.server.port);
  if ( !resolved )
  {
    if ( !params.server.host.empty() )
      console_printf("Cannot parse IPv4 address \"%s\", falling back to INADDR_ANY\n", params.server.host.c_str());
    // Clears anything the failed resolve may have written before the wildcard address is filled
    // in.
    address = {};
    auto *ipv4 = reinterpret_cast<sockaddr_in *>(&address);
    ipv4->sin_family = AF_INET;
    // htons and htonl put the port and address in network byte order. Port 0 lets the system pick
    // a port, which local_port then reports.
    ipv4->sin_port = htons(params.server.port);
    ipv4->sin_addr.s_addr = htonl(INADDR_ANY);
  }
  const auto *addr = reinterpret_cast<const sockaddr *>(&address);
  if ( !os_socket_bind(socket_, addr, sizeof(sockaddr_in)) )
    set_error("bind", os_socket_error());
  else if ( !os_socket_listen(socket_) )
    set_error("listen", os_socket_error());
  else
    return true;
  // When bind or listen fails, the socket is closed so the stream holds none.
  close(-1);
  return false;
}

// Only a TCP listener can hand over a connection. Any other stream kind returns false and leaves
// the error record unchanged.
bool tcp_socket_stream_t::accept(socket_stream_t *listener)
{
  auto *tcp = dynamic_cast<tcp_socket_stream_t *>(listener);
  if ( tcp == nullptr )
    return false;
  // A stream that already holds a socket keeps it and reports success without accepting.
  if ( socket_ == invalid_os_socket )
  {
    socket_ = os_socket_accept(tcp->socket_);
    if ( socket_ == invalid_os_socket )
    {
      set_error("accept", os_socket_error());
      return false;
    }
  }
  return true;
}

int tcp_socket_stream_t::wait_readable(int timeout_ms)
{
  // The callback is ticked before any poll, so a cancel is seen even when data is already waiting.
  if ( progress_tick() )
  {
    error_key_ = "select"; // the code stays the cancellation code
    return -1;
  }
  if ( socket_ == invalid_os_socket )
  {
    // Polling nothing would wait for ever.
    set_error("select", EBADF);
    return -1;
  }
  // The time-out bounds the whole wait, however often the progress callback is ticked meanwhile.
  const packed_time_t end = timeout_ms >= 0 ? packed_time_add_ms(current_packed_time(), uint32_t(timeout_ms)) : 0;
  for ( ;; )
  {
    // Each poll waits until whichever comes first: the next tick or the overall end. With neither,
    // it waits without limit. Example: with a 5000 ms time-out and a tick due in 1000 ms, it polls
    // about 1000 ms, ticks, then polls again.
    packed_time_t until = next_tick();
    if ( end != 0 && (until == 0 || packed_time_flat_us(end) < packed_time_flat_us(until)) )
      until = end;
    // A result of 0 means this poll expired with nothing readable.
    const int r = os_socket_poll_readable(socket_, until != 0 ? remaining_ms(until) : -1);
    if ( r > 0 )
      return r;
    if ( r < 0 )
    {
      set_error("select", os_socket_error());
      return -1;
    }
    // Only reaching the overall end reports stream_timeout_code. An expired tick wait goes on to
    // the tick.
    if ( end != 0 && packed_time_flat_us(current_packed_time()) >= packed_time_flat_us(end) )
    {
      set_error("select", stream_timeout_code);
      return -1;
    }
    // A cancelling tick leaves its own code in the record. The key becomes "select", so the text
    // reads as a failed wait.
    if ( progress_tick() )
    {
      error_key_ = "select";
      return -1;
    }
  }
}

// When the peer closes in order, recv returns 0. This is turned into a failure with code 0, so
// callers see -1 as for any other error.
int64_t tcp_socket_stream_t::read(void *buffer, uint64_t size)
{
  if ( size == 0 )
    return 0;
  const int64_t r = os_socket_recv(socket_, buffer, size);
  if ( r == 0 )
  {
    set_error("connection_closed_by_peer", 0);
    return -1;
  }
  if ( r < 0 )
    set_error("recv", os_socket_error());
  return r;
}

// The socket layer's -2 counts as nothing waiting and gives 0. A stream without a socket also
// gives 0, so the caller falls back to wait_readable, which then reports EBADF.
int64_t tcp_socket_stream_t::read_waiting(void *buffer, uint64_t size)
{
  if ( size == 0 || socket_ == invalid_os_socket )
    return 0;
  const int64_t r = os_socket_recv_waiting(socket_, buffer, size);
  if ( r == 0 )
  {
    set_error("connection_closed_by_peer", 0);
    return -1;
  }
  if ( r == -2 )
    return 0;
  if ( r < 0 )
    set_error("recv", os_socket_error());
  return r;
}

// Only a negative result is recorded as "send". A short positive count is returned unchanged and
// left to callers such as stream_write_all.
int64_t tcp_socket_stream_t::write(const void *data, uint64_t size)
{
  const int64_t r = os_socket_send(socket_, data, size);
  if ( r < 0 )
    set_error("send", os_socket_error());
  return r;
}

// A stream that is already closed returns at once, so both the destructor and an earlier close may
// call this.
void tcp_socket_stream_t::close(int how)
{
  if ( socket_ == invalid_os_socket )
    return;
  // A shutdown that fails (the peer may have reset the connection already) changes nothing: the socket closes.
  if ( how >= 0 )
    (void)os_socket_shutdown(socket_, how);
  os_socket_close(socket_);
  socket_ = invalid_os_socket;
}

// Resolver codes and the peer's close have texts of their own. Every other key is followed by the
// system's text for its code, or stands alone when the code is 0, as the proxy refusals do.
const char *tcp_socket_stream_t::error_text()
{
  const std::string_view key = error_key_;
  if ( key.empty() )
    error_text_.clear();
  else if ( key == "gai_strerror" )
    format_to_string(&error_text_, "getaddrinfo: %s", os_resolver_error_text(error_code_));
  else if ( key == "connection_closed_by_peer" )
    error_text_ = "recv: Connection closed by peer";
  else
    format_key_and_code([](int32_t code) { return win_error_text(uint32_t(code)); });
  return error_text_.c_str();
}

bool format_socket_address(qstring *out, const sockaddr *address, socklen_t length, bool with_name)
{
  const size_t before = out->size();
  char host[NI_MAXHOST];
  bool named = false;
  // NI_NAMEREQD makes this lookup fail rather than return the numeric form, so the address never
  // appears twice.
  if ( with_name && getnameinfo(address, length, host, sizeof(host), nullptr, 0, NI_NAMEREQD) == 0 )
  {
    *out += host;
    named = true;
  }
  if ( getnameinfo(address, length, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) == 0 )
  {
    if ( named )
      *out += "(";
    *out += host;
    if ( named )
      *out += ")";
  }
  return out->size() > before;
}

// A getpeername failure returns false and leaves the error record unchanged; the local variants
// behave the same way.
bool tcp_socket_stream_t::peer_address(qstring *out, bool with_name)
{
  sockaddr_storage address {};
  socklen_t length = sizeof(address);
  if ( getpeername(socket_, reinterpret_cast<sockaddr *>(&address), &length) != 0 )
    return false;
  return format_socket_address(out, reinterpret_cast<const sockaddr *>(&address), length, with_name);
}

bool tcp_socket_stream_t::local_address(qstring *out, bool with_name)
{
  sockaddr_storage address {};
  socklen_t length = sizeof(address);
  if ( getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length) != 0 )
    return false;
  return format_socket_address(out, reinterpret_cast<const sockaddr *>(&address), length, with_name);
}

// Each address family keeps its port in its own structure, stored in network byte order.
bool tcp_socket_stream_t::local_port(int *out)
{
  sockaddr_storage address {};
  socklen_t length = sizeof(address);
  if ( getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length) != 0 )
    return false;
  if ( address.ss_family == AF_INET6 )
    *out = ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
  else
    *out = ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
  return true;
}
