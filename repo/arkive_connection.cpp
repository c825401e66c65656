// The repository connection: exchanges, the receive loop and the answers to the server's own requests.
#include "repo/arkive_connection.h"

#include "core/error_state.h"
#include "core/ui_callback.h"
#include "repo/arkive_errors.h"
#include "repo/connection_factory.h"
#include "repo/packet_type_table.h"
#include "repo/packets_worklists.h"

#include <cstring>
#include <new>
#include <utility>

bool network_failure_handler_t::begin_reconnect(arkive_credentials_t *, qstring *, const char *)
{
  if ( reconnecting )
    return false;
  reconnecting = true;
  return true;
}

void network_failure_handler_t::end_reconnect(bool, const char *)
{
  reconnecting = false;
}

arkive_connection_t::~arkive_connection_t()
{
  retire();
}

void arkive_connection_t::retire()
{
  std::lock_guard held(liveness_->lock);
  liveness_->alive = false;
}

void arkive_connection_t::set_messenger(arkive_messenger_t *messenger)
{
  messenger_.reset(messenger);
}

bool is_server_file_request(uint8_t type)
{
  switch ( type )
  {
    case RPC_NOTIFY:
    case DEL_FILE:
    case OPEN_FILE:
    case CLOSE_FILE:
    case READ_FILE:
    case WRITE_FILE:
    case CALC_CHANGE_STATUS:
    case FLUSH_PENDING_MD5S:
    case UPDATE_PROGRESS:
      return true;
    default:
      return false;
  }
}

bool is_exchange_refusal(int code)
{
  const char *detail = get_error_arg_text(0);
  return code == ARKIVE_MESSAGE && detail != nullptr
         && std::strcmp(detail, rpc_arkive_connection_t::exchange_refusal_text) == 0;
}

//--------------------------------------------------------------------------
rpc_arkive_connection_t::rpc_arkive_connection_t(socket_stream_ptr opened_stream)
  : rpc_session_t(std::move(opened_stream))
{
  register_packet_types(packet_type_table);
}

rpc_arkive_connection_t::~rpc_arkive_connection_t()
{
  retire();
  close_open_files();
}

rpc_arkive_connection_t::exchange_claim_t::exchange_claim_t(rpc_arkive_connection_t &connection)
  : connection_(connection), guard_(connection.lock_)
{
  // With the lock held, a waiting exchange can only be this thread's own, run further up its stack: a request
  // sent now would take that exchange's reply and leave it with another's.
  previous_ = connection_.exchange_waiting_.load();
  refused_ = previous_ && !std::exchange(connection_.nested_admitted_, false);
  if ( refused_ )
    return;
  connection_.exchange_waiting_.store(true);
  previous_state_ = connection_.exchange_state_;
}

rpc_arkive_connection_t::exchange_claim_t::~exchange_claim_t()
{
  if ( refused_ )
    return;
  connection_.exchange_state_ = std::move(previous_state_);
  connection_.exchange_waiting_.store(previous_);
}

std::unique_ptr<rpc_packet_t> rpc_arkive_connection_t::exchange_claim_t::refusal()
{
  auto fail = std::make_unique<code_text_packet_t>(RPC_FAIL);
  fail->code = ARKIVE_MESSAGE;
  fail->text = exchange_refusal_text;
  return fail;
}

std::unique_ptr<rpc_packet_t> rpc_arkive_connection_t::exchange(const rpc_packet_t &request)
{
  const exchange_claim_t claim(*this);
  if ( claim.refused() )
    return exchange_claim_t::refusal();
  exchange_state_.outstanding_type = request.type;
  const auto *sync_one = dynamic_cast<const sync_one_file_packet_t *>(&request);
  exchange_state_.sync_target = sync_one != nullptr ? sync_one->target : qstring();
  std::unique_ptr<rpc_packet_t> reply;
  try
  {
    byte_buffer_t frame = make_frame_buffer(request.type);
    request.serialize(frame, protocol_version());
    if ( raw_frame_ptr raw = send_and_receive(request.type, frame) )
      reply = decode_packet(raw.get());
    // Files of a batch whose end the server never announced are made durable before the caller hears of
    // them; a failure there fails the request, whatever the server answered. A request that got no answer
    // stays lost (53, and the handler gives up), whatever the disk said.
    if ( const int code = sync_written_files(); code != ARKIVE_OK && reply != nullptr )
    {
      auto fail = std::make_unique<code_text_packet_t>(RPC_FAIL);
      fail->code = code;
      if ( const char *text = get_error_arg_text(0) )
        fail->text = text;
      reply = std::move(fail);
    }
  }
  catch ( const std::bad_alloc & )
  {
    // Wherever memory ran out (a frame, a packet, a block served to the server), the stream is out of step.
    refuse_stream("%s rpc: no local memory", "no local memory");
    reply.reset();
  }
  return reply;
}

raw_frame_ptr rpc_arkive_connection_t::send_and_receive(uint8_t expected_type, byte_buffer_t &frame)
{
  bool reconnected = false;
  for ( ;; )
  {
    raw_frame_ptr raw = rpc_session_t::send_and_receive(expected_type, frame);
    if ( raw == nullptr )
    {
      // Only a request the server never took may go again, and only once: a server that keeps dropping the
      // stream must not hold the caller in a loop.
      if ( frame.empty() || failure_handler_ == nullptr || reconnected || !reconnect() )
        return nullptr;
      reconnected = true;
      continue;
    }
    // Before LOGIN has succeeded on this stream the server sends no requests of its own.
    if ( !large_packets() || !is_server_file_request(raw->type) )
      return raw;
    std::unique_ptr<rpc_packet_t> request = decode_packet(raw.get());
    // The exchange decodes the frame again and ends without a reply.
    if ( request == nullptr )
      return raw;
    raw.reset();
    serve_file_request(std::move(request));
    // The server has taken the request: it must never be sent a second time.
    frame.clear();
  }
}

bool rpc_arkive_connection_t::reconnect()
{
  arkive_credentials_t credentials;
  qstring client;
  if ( !failure_handler_->begin_reconnect(&credentials, &client, last_error().c_str()) )
    return false;
  // The new stream goes where the first one went: the same environment, port and proxy. The stored password
  // belongs to the login as the handler gave it, so it is looked up under that login's own host and port.
  arkive_credentials_t target = credentials;
  apply_connection_environment(&target);
  qstring error;
  bool ok = reopen_stream(&error, (target.flags & credentials_no_tls) == 0, connect_params_of(target));
  if ( ok )
  {
    qstring password = credentials.password;
    if ( password.empty() && !credentials.read_password(&password, nullptr) )
    {
      error = "No connection password found";
      ok = false;
    }
    // The interrupted exchange still waits: only these two requests may run inside it, each let through on
    // its own, so that nothing else (a reload from the keyring's wait loop, say) reaches the new stream.
    if ( ok )
    {
      nested_admitted_ = true;
      ok = login(&error, credentials.user.c_str(), password.c_str(), client.c_str());
      nested_admitted_ = false;
    }
    if ( ok && !credentials.site.empty() )
    {
      nested_admitted_ = true;
      const int code = use_site(nullptr, credentials.site.c_str(), client.c_str());
      nested_admitted_ = false;
      if ( code != ARKIVE_OK )
      {
        error = arkive_error_text(code);
        ok = false;
      }
    }
    // A stream that is not logged in with the site, or not at all, must not carry the caller's later
    // requests: the connection stays broken until its owner drops it.
    if ( !ok )
      broken_ = true;
  }
  failure_handler_->end_reconnect(ok, error.c_str());
  return ok;
}

void rpc_arkive_connection_t::notify_message(const char *text)
{
  if ( arkive_messenger_t *sink = messenger() )
  {
    const auto print = [sink](const char *format, ...) {
      va_list va;
      va_start(va, format);
      sink->print(format, va);
      va_end(va);
    };
    // A notice is one line of the log: a text without its own line break gets one, or the next message would
    // run on after it.
    const size_t length = std::strlen(text);
    print(length > 0 && text[length - 1] == '\n' ? "%s" : "%s\n", text);
  }
}
