// TLS stream: handshake, certificate check, records and close notify over the inner TCP stream.
#include "repo/tls_stream.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "core/debug_flags.h"
#include "core/environment.h"
#include "core/internal_error.h"
#include "core/ui_callback.h"
#include "platform/tls_session.h"
#include "repo/root_ca_certificate.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
// Ciphertext asked of the inner stream per read unless the record in progress needs more: two full records,
// so a bulk transfer takes few system calls.
constexpr size_t receive_chunk = 32 * 1024;

} // namespace

// The handshake waits as long as LOGIN's reply: 60000 ms, unless the environment setting parses. A
// parsed -1 gives -1, which means no limit.
int tls_handshake_timeout_ms()
{
  int32_t timeout_ms = login_reply_timeout_ms;
  if ( !read_recv_timeout_setting(&timeout_ms) )
    return login_reply_timeout_ms;
  return timeout_ms;
}

// plaintext_ holds one decrypted record, so it is sized to the largest plaintext a record can
// carry.
schannel_stream_t::schannel_stream_t() : plaintext_(tls_client_session_t::max_record_plaintext) {}

schannel_stream_t::~schannel_stream_t()
{
  close(-1);
}

// Decodes the built-in root certificate and starts a session with it before any connection is
// made, so a bad anchor fails without network traffic. It then connects over TCP (through the
// proxy tunnel when one is set), runs the handshake and checks the server chain.
bool schannel_stream_t::open(const connect_params_t &params)
{
  byte_buffer_t root;
  // A decode that yields no bytes also counts as failure, since there would be no anchor.
  if ( !decode_base64(&root, root_ca_certificate_base64, int64_t(std::strlen(root_ca_certificate_base64)))
       || root.empty() )
  {
    error_key_ = "load_root_ca_certificate";
    return false;
  }
  session_ = std::make_unique<tls_client_session_t>();
  switch ( session_->start(root.begin(), root.size()) )
  {
    case tls_start_t::ok:
      break;
    case tls_start_t::bad_anchor:
      error_key_ = "load_root_ca_certificate";
      return false;
    case tls_start_t::no_tls12:
      error_key_ = "unsupported_tls12";
      return false;
    case tls_start_t::failed:
      set_error("AcquireCredentialsHandle", session_->error_code());
      return false;
  }

  // The inner stream is plain TCP and also carries any proxy tunnel, so TLS runs end to end
  // through it.
  inner_ = make_socket_stream(false);
  if ( !inner_->open(params) )
  {
    // The key "irs" defers to the inner stream's record; error_code and error_text forward to it.
    error_key_ = "irs";
    return false;
  }
  // A failed handshake leaves the inner stream open until the stream is closed.
  if ( !tls_handshake(tls_handshake_timeout_ms()) )
    return false;
  if ( !tls_verify_server_certificate() )
  {
    // established_ is true here, so close sends close notify first; tls_send_close_notify keeps
    // this certificate failure as the error record.
    close(-1);
    return false;
  }
  if ( (debug_flags & debug_trace_connect) != 0 )
    log_printf("TLS: certificate verified\n");
  return true;
}

bool schannel_stream_t::listen(const connect_params_t &)
{
  error_key_ = "server_unimplemented";
  return false;
}

bool schannel_stream_t::accept(socket_stream_t *)
{
  error_key_ = "server_unimplemented";
  return false;
}

bool schannel_stream_t::server_hook()
{
  error_key_ = "server_unimplemented";
  return false;
}

// Sends everything the session has queued in a single write; an empty queue counts as success.
// short_key names the failure when only part of it went out.
bool schannel_stream_t::send_output(const char *short_key)
{
  const std::span<const uint8_t> out = session_->output();
  if ( out.empty() )
    return true;
  // A result of 0 or less is the inner stream's failure, which "irs" then shows.
  const int64_t r = inner_->write(out.data(), out.size());
  if ( r <= 0 )
  {
    error_key_ = "irs";
    return false;
  }
  if ( uint64_t(r) < out.size() )
  {
    // Half a record on the wire leaves the peer waiting for the rest.
    error_key_ = short_key;
    return false;
  }
  return true;
}

// The first flight is produced without input. Each later step offers the received bytes to the
// session and sends what it produces, refilling the buffer whenever a record is not complete yet.
bool schannel_stream_t::tls_handshake(int timeout_ms)
{
  // One deadline covers the whole handshake, not each read.
  const packed_time_t deadline = timeout_ms >= 0 ? packed_time_add_ms(current_packed_time(), uint32_t(timeout_ms)) : 0;
  if ( session_->begin_handshake() != tls_status_t::continue_needed )
  {
    set_error("InitializeSecurityContext[1]", session_->error_code());
    return false;
  }
  if ( !send_output("short_send") )
    return false;
  // Records already received are worked off before the inner stream is asked for more.
  for ( ;; )
  {
    size_t used = 0;
    // The session is offered the received_ bytes at the start of the buffer; used tells how many
    // it consumed.
    const tls_status_t status = session_->continue_handshake(receive_.data(), received_, used);
    if ( status == tls_status_t::incomplete )
    {
      // The remaining time shrinks with each fill, so a slow server cannot stretch the handshake
      // past the deadline. -1 waits without limit.
      if ( !tls_fill_receive_buffer(deadline != 0 ? remaining_ms(deadline) : -1) )
        return false;
      continue;
    }
    // Bytes after the consumed ones may already be the next record. They are moved to the front
    // for the next step or for the first read.
    tls_keep_extra_bytes(used);
    switch ( status )
    {
      case tls_status_t::ok:
        if ( !send_output("short_send") )
          return false;
        // Data may flow only after the final flight is sent; connected() checks this flag.
        established_ = true;
        return true;
      case tls_status_t::continue_needed:
        if ( !send_output("short_send") )
          return false;
        break;
      default:
        set_error("InitializeSecurityContext[2]", session_->error_code());
        return false;
    }
  }
}

// The chain must be trusted and currently valid. The common name must be non-empty and must
// differ, ignoring ASCII case, from tls_internal_host_name.
bool schannel_stream_t::tls_verify_server_certificate()
{
  switch ( session_->check_server_chain() )
  {
    case tls_chain_check_t::no_certificate:
      // Code 0 makes the error text the key alone.
      set_error("QueryContextAttributes(SECPKG_ATTR_REMOTE_CERT_CONTEXT)", 0);
      return false;
    case tls_chain_check_t::failed:
      set_error("CertGetCertificateChain[1]", session_->error_code());
      return false;
    case tls_chain_check_t::not_time_valid:
      error_key_ = "expired_remote_certificate";
      return false;
    case tls_chain_check_t::untrusted:
      error_key_ = "invalid_remote_certificate";
      return false;
    case tls_chain_check_t::trusted:
      break;
  }
  const std::string name = session_->server_common_name();
  if ( name.empty() || ascii_iequal(name, tls_internal_host_name) )
  {
    error_key_ = "invalid_remote_certificate";
    return false;
  }
  return true;
}

// Drops the first used bytes and slides the rest to the front. Example: with 100 bytes received
// and 60 used, 40 bytes move to offset 0 and received_ becomes 40.
void schannel_stream_t::tls_keep_extra_bytes(size_t used)
{
  if ( used < received_ )
    std::memmove(receive_.data(), receive_.data() + used, received_ - used);
  received_ -= used;
}

bool schannel_stream_t::tls_fill_receive_buffer(int timeout_ms)
{
  // missing_ is how many more bytes the session said the incomplete record needs. It wins only
  // when larger: 40000 missing asks for 40000 bytes instead of 32768.
  const size_t chunk = missing_ > receive_chunk ? size_t(missing_) : receive_chunk;
  // The buffer only grows, so its bytes are cleared once rather than on every read.
  if ( receive_.size() < received_ + chunk )
    receive_.resize(received_ + chunk);
  // While data streams in, bytes that have already arrived are taken without a wait; the tick still runs, so
  // a transfer that never waits can be cancelled. Once a receive has emptied the socket (a request and its
  // answer), the next one is about to wait anyway and waits first instead of asking in vain.
  int64_t r = 0;
  // A cancelling tick gives -1, which fails below as "irs"; the cancellation code stays in the
  // inner stream.
  if ( !drained_ )
    r = inner_->progress_tick() ? -1 : inner_->read_waiting(receive_.data() + received_, chunk);
  // When nothing is waiting, or the socket was already drained, this falls back to a wait followed
  // by a blocking read.
  if ( r == 0 )
  {
    if ( inner_->wait_readable(timeout_ms) <= 0 )
    {
      error_key_ = "irs";
      return false;
    }
    r = inner_->read(receive_.data() + received_, chunk);
  }
  if ( r <= 0 )
  {
    error_key_ = "irs";
    return false;
  }
  // The shortfall is cleared once new bytes arrive. The next decrypt sets it again if the record
  // is still short.
  missing_ = 0;
  // A read shorter than the chunk means the socket was emptied, so the next fill waits first.
  drained_ = size_t(r) < chunk;
  received_ += size_t(r);
  return true;
}

// Overwrites plaintext_, so it is used only after the previous record's plaintext has all been
// read out. The first check holds that precondition.
schannel_stream_t::decrypted_t schannel_stream_t::tls_decrypt_record()
{
  if ( plain_begin_ != plain_end_ )
    interr(1631);
  size_t used = 0;
  size_t produced = 0;
  const tls_status_t status = session_->decrypt_record(receive_.data(), received_, used, plaintext_.data(), produced);
  if ( status == tls_status_t::incomplete )
  {
    // The partial record stays in the buffer, and missing_ sizes the next fill.
    missing_ = session_->missing();
    return decrypted_t::incomplete;
  }
  switch ( status )
  {
    case tls_status_t::ok:
      tls_keep_extra_bytes(used);
      plain_begin_ = 0;
      plain_end_ = produced;
      // A record without plaintext is reported as empty, so callers go on decrypting.
      return produced != 0 ? decrypted_t::plaintext : decrypted_t::empty;
    case tls_status_t::closed:
      error_key_ = "connection_closed_by_peer";
      break;
    case tls_status_t::renegotiate:
      error_key_ = "renegotiation";
      break;
    default:
      set_error("DecryptMessage", session_->error_code());
      break;
  }
  // Every failure drops the buffered ciphertext.
  received_ = 0;
  return decrypted_t::failed;
}

// established_ is set only at the end of a successful handshake and cleared by close.
bool schannel_stream_t::connected()
{
  if ( established_ )
    return true;
  // Not opened, failed, closed, or ended by the peer: there is no session to carry data.
  error_key_ = "connection_closed_by_peer";
  return false;
}

// Plaintext left over answers at once. Otherwise it decrypts buffered records until one yields
// plaintext, and refills from the inner stream when the buffer is empty or holds only part of a
// record.
int schannel_stream_t::wait_readable(int timeout_ms)
{
  if ( plain_begin_ != plain_end_ )
    return 1;
  if ( !connected() )
    return -1;
  const packed_time_t deadline = timeout_ms >= 0 ? packed_time_add_ms(current_packed_time(), uint32_t(timeout_ms)) : 0;
  for ( ;; )
  {
    while ( received_ != 0 )
    {
      const decrypted_t d = tls_decrypt_record();
      if ( d == decrypted_t::failed )
        return -1;
      if ( d == decrypted_t::plaintext )
        return 1;
      // Empty records loop on to the next one; an incomplete record needs more ciphertext.
      if ( d == decrypted_t::incomplete )
        break;
    }
    if ( !tls_fill_receive_buffer(deadline != 0 ? remaining_ms(deadline) : -1) )
      return -1;
  }
}

// Returns at most what is left of the current record, even when size is larger; callers such as
// stream_read_exact loop for the rest.
int64_t schannel_stream_t::read(void *buffer, uint64_t size)
{
  if ( !connected() )
    return -1;
  if ( inner_->progress_tick() )
  {
    error_key_ = "irs"; // the inner stream holds the cancellation code
    return -1;
  }
  // With nothing decrypted yet, it decrypts records already buffered, or waits with a zero
  // time-out for more.
  if ( plain_begin_ == plain_end_ && wait_readable(0) <= 0 )
    return -1;
  const size_t n = size_t(std::min<uint64_t>(size, plain_end_ - plain_begin_));
  std::memcpy(buffer, plaintext_.data() + plain_begin_, n);
  plain_begin_ += n;
  return int64_t(n);
}

// Splits the data into records of at most max_record_plaintext bytes and encrypts and sends each
// before the next. The tick before each record lets a long send be cancelled.
int64_t schannel_stream_t::write(const void *data, uint64_t size)
{
  if ( size == 0 )
    return 0;
  if ( !connected() )
    return -1;
  const auto *bytes = static_cast<const uint8_t *>(data);
  for ( uint64_t done = 0; done < size; )
  {
    if ( inner_->progress_tick() )
    {
      error_key_ = "irs";
      return -1;
    }
    const size_t chunk = size_t(std::min<uint64_t>(size - done, tls_client_session_t::max_record_plaintext));
    if ( !session_->encrypt_record(bytes + done, chunk) )
    {
      set_error("EncryptMessage", session_->error_code());
      return -1;
    }
    if ( !send_output("short_send") )
      return -1;
    done += chunk;
  }
  // The full size is returned only when every record went out. Any failure returns -1, even if
  // earlier records were sent.
  return int64_t(size);
}

void schannel_stream_t::tls_send_close_notify()
{
  // The stream closes anyway: failures here are not reported. The inner stream goes with the close, so a failed
  // send must not replace the record of the failure that led to the close (a refused certificate).
  const char *key = error_key_;
  const int32_t code = error_code_;
  // The saved key and code are restored only when sending fails. When close_notify itself fails,
  // nothing is sent and the record is left as it was.
  if ( session_->close_notify() && !send_output("short_send") )
    set_error(key, code);
}

// Always drops the session and the inner stream. established_ makes close notify go out once, and
// only after a finished handshake. destroy_socket_stream clears inner_, so a later close, such as
// the destructor's, finds nothing to close.
void schannel_stream_t::close(int how)
{
  if ( established_ )
  {
    tls_send_close_notify();
    established_ = false;
  }
  session_.reset();
  destroy_socket_stream(inner_, how);
}

// Under "irs" the code comes from the inner stream, or from error_code_ once the inner stream is
// gone.
int schannel_stream_t::error_code()
{
  if ( std::string_view(error_key_) == "irs" )
    return inner_ != nullptr ? inner_->error_code() : error_code_;
  return error_code_;
}

// Keys that name their own reason get a fixed text, "irs" copies the inner stream's text, and any
// other key gets the key followed by the session's text for its code.
const char *schannel_stream_t::error_text()
{
  static const struct
  {
    const char *key;
    const char *text;
  } fixed_texts[] = {
    {"server_unimplemented", "Server functionality not implemented for Secure Channel"},
    {"unsupported_tls12", "TLS 1.2 is not supported by the client"},
    {"unsupported_attributes", "Schannel does not support the requested security attributes"},
    {"expired_remote_certificate", "Certificate verification failed: certificate has expired"},
    {"invalid_remote_certificate", "Certificate verification failed: certificate is not trusted"},
    {"load_root_ca_certificate", "Failed to load baked-in Root Certificate"},
    {"connection_closed_by_peer", "TLS: Connection closed by peer"},
    {"renegotiation", "TLS: Renegotiation requested"},
    {"short_send", "TLS: Could not send entire message at once"},
  };
  const std::string_view key = error_key_;
  error_text_.clear();
  if ( key.empty() )
    return error_text_.c_str();
  if ( key == "irs" )
  {
    if ( inner_ != nullptr )
      error_text_ = inner_->error_text();
  }
  else
  {
    const auto *fixed = std::find_if(std::begin(fixed_texts), std::end(fixed_texts),
                                     [&](const auto &entry) { return key == entry.key; });
    if ( fixed != std::end(fixed_texts) )
      error_text_ = fixed->text;
    else
      format_key_and_code([](int32_t code) { return tls_client_session_t::error_text(code); });
  }
  // Reached when there is no inner stream or its text is empty; the key and code then appear as
  // they are.
  if ( error_text_.empty() )
    format_to_string(&error_text_, "TLS: Unknown error: %s: %d", error_key_, error_code());
  return error_text_.c_str();
}

// Forwards to the inner stream. A failure sets "irs", so the text comes from the inner stream, or
// from the fallback when there is none.
bool schannel_stream_t::peer_address(qstring *out, bool with_name)
{
  if ( inner_ != nullptr && inner_->peer_address(out, with_name) )
    return true;
  error_key_ = "irs";
  return false;
}

bool schannel_stream_t::local_address(qstring *out, bool with_name)
{
  if ( inner_ != nullptr && inner_->local_address(out, with_name) )
    return true;
  error_key_ = "irs";
  return false;
}

bool schannel_stream_t::local_port(int *out)
{
  if ( inner_ != nullptr && inner_->local_port(out) )
    return true;
  error_key_ = "irs";
  return false;
}

// Progress state lives in the inner stream, where the waits tick. Before open or after close there
// is none, so these calls do nothing or return false.
bool schannel_stream_t::set_progress_callback(int interval_ms, progress_callback_t callback, void *user_data)
{
  return inner_ != nullptr && inner_->set_progress_callback(interval_ms, callback, user_data);
}

void schannel_stream_t::push_progress(uint8_t kind, uint64_t total)
{
  if ( inner_ != nullptr )
    inner_->push_progress(kind, total);
}

void schannel_stream_t::pop_progress()
{
  if ( inner_ != nullptr )
    inner_->pop_progress();
}

void schannel_stream_t::add_progress(uint64_t count)
{
  if ( inner_ != nullptr )
    inner_->add_progress(count);
}

bool schannel_stream_t::progress_tick()
{
  return inner_ != nullptr && inner_->progress_tick();
}
