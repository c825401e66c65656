// Framing of typed packets over a socket stream: reply time-outs, the frame engine and the stream session.
#include "repo/rpc_engine.h"

#include "core/internal_error.h"
#include "core/ui_callback.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>

// Only LOGIN has its own reply time-out here; every other type falls back to
// default_reply_timeout_ms in reply_timeout.
reply_timeout_t reply_timeout_table[1] = {{LOGIN, login_reply_timeout_ms}};

void apply_recv_timeout_setting(std::span<reply_timeout_t> table)
{
  int32_t timeout_ms = 0;
  // Without a setting the table is untouched; with one, every entry, LOGIN included, takes the
  // same value, stored atomically because reply_timeout loads it.
  if ( !read_recv_timeout_setting(&timeout_ms) )
    return;
  for ( reply_timeout_t &entry : table )
    entry.timeout_ms.store(timeout_ms, std::memory_order_relaxed);
}

byte_buffer_t make_frame_buffer(uint8_t type)
{
  byte_buffer_t frame;
  frame.reserve(64);
  frame.resize(frame_header_size, 0);
  // Bytes 0 to 3 stay zero until send_frame writes the body length there; serializers append the
  // body after the header.
  frame[4] = type;
  return frame;
}

//--------------------------------------------------------------------------
rpc_engine_t::rpc_engine_t(std::span<reply_timeout_t> timeouts) : timeouts_(timeouts) {}

void rpc_engine_t::peer_message(int, const char *, va_list)
{
  interr(1621);
}

void rpc_engine_t::register_packet_types(std::span<const packet_type_row_t> rows)
{
  // All rows are checked before any is added; types are compared as bytes.
  for ( size_t i = 0; i < rows.size(); ++i )
  {
    if ( rows[i].name == nullptr )
      interr(1619);
    for ( size_t j = 0; j < i; ++j )
      if ( uint8_t(rows[j].type) == uint8_t(rows[i].type) )
        interr(1620);
  }
  for ( const packet_type_row_t &row : rows )
    packet_types_.push_back(row);
}

int32_t rpc_engine_t::reply_timeout(uint8_t type) const
{
  // The first entry matching the type wins.
  for ( const reply_timeout_t &entry : timeouts_ )
    if ( entry.type == type )
      return entry.timeout_ms.load(std::memory_order_relaxed);
  return default_reply_timeout_ms;
}

void rpc_engine_t::record_stream_failure(socket_stream_t *s)
{
  on_stream_failure();
  broken_ = true;
  // A cancelled stream is still marked broken, but last_error_ keeps its earlier text.
  if ( s->error_code() != stream_cancelled_code )
  {
    const char *text = s->error_text();
    last_error_ = text != nullptr ? text : "";
  }
}

int rpc_engine_t::send_frame(byte_buffer_t &frame)
{
  socket_stream_t *s = stream();
  if ( s == nullptr || broken_ )
    return -1;
  const uint64_t body = frame.size() - frame_header_size;
  // The body length is written big-endian: a 300-byte body gives 00 00 01 2C.
  frame[0] = uint8_t(body >> 24);
  frame[1] = uint8_t(body >> 16);
  frame[2] = uint8_t(body >> 8);
  frame[3] = uint8_t(body);

  progress_scope_t progress(s, 0, frame.size());
  size_t done = 0;
  // Short writes are resumed from where they stopped; any write of zero or less breaks the stream.
  while ( done < frame.size() )
  {
    const int64_t written = s->write(frame.data() + done, frame.size() - done);
    if ( written <= 0 )
    {
      record_stream_failure(s);
      return -1;
    }
    progress.add(uint64_t(written));
    done += size_t(written);
  }
  return 0;
}

int rpc_engine_t::read_exact(void *destination, size_t n, int timeout_ms)
{
  progress_scope_t progress(stream(), 1, n);
  return read_into(static_cast<uint8_t *>(destination), n, timeout_ms, progress);
}

int rpc_engine_t::read_into(uint8_t *out, size_t n, int timeout_ms, progress_scope_t &progress)
{
  socket_stream_t *s = stream();
  size_t done = 0;
  while ( done < n )
  {
    // A wait that times out and a read of zero bytes both fall through to the failure checks
    // below.
    if ( s->wait_readable(timeout_ms) > 0 )
    {
      const int64_t got = s->read(out + done, n - done);
      if ( got > 0 )
      {
        progress.add(uint64_t(got));
        done += size_t(got);
        continue;
      }
    }
    // A progress callback that asked to skip only wants the wait repeated.
    if ( s->error_code() == stream_skip_code )
      continue;
    // Whatever the stream answered, part of a frame may be gone: the stream is out of step for good.
    record_stream_failure(s);
    return -1;
  }
  return 0;
}

raw_frame_ptr rpc_engine_t::receive_frame(uint8_t expected_type)
{
  if ( stream() == nullptr || broken_ )
    return nullptr;
  // The one time-out, chosen by the expected type, applies to each wait for the header and for the
  // body.
  const int32_t timeout = reply_timeout(expected_type);
  uint8_t header[frame_header_size];
  if ( read_exact(header, sizeof(header), timeout) != 0 )
    return nullptr;

  const uint32_t length = uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8
                          | uint32_t(header[3]);
  // The body of a refused frame is still on the stream, so nothing read later would be a frame boundary.
  if ( (length & 0x80000000u) != 0 || (!large_packets_ && length > small_frame_limit) )
  {
    // refuse_stream marks the engine broken, so every later send_frame and receive_frame fails
    // until reopen_stream.
    refuse_stream("%s rpc: bad packet length", "bad packet length");
    return nullptr;
  }
  return receive_body(header[4], length, timeout);
}

raw_frame_ptr rpc_engine_t::receive_body(uint8_t type, uint32_t length, int timeout_ms)
{
  // The block grows with the bytes that arrive: a length the peer announces costs nothing until its bytes come.
  size_t room = std::min<size_t>(length, first_body_block);
  raw_frame_ptr frame(static_cast<raw_frame_t *>(std::malloc(sizeof(raw_frame_t) + room)));
  if ( frame == nullptr )
  {
    refuse_stream("%s rpc: no local memory", "no local memory");
    return nullptr;
  }
  frame->length = length;
  frame->type = type;
  // An empty body needs no reads.
  if ( length == 0 )
    return frame;
  progress_scope_t progress(stream(), 1, length);
  size_t done = 0;
  while ( done < length )
  {
    if ( done == room )
    {
      // Room doubles up to the length: with a first block of B and a length of 5B, the block grows
      // to 2B, 4B and then 5B.
      room = std::min<size_t>(length, room * 2);
      void *grown = std::realloc(frame.get(), sizeof(raw_frame_t) + room);
      if ( grown == nullptr )
      {
        refuse_stream("%s rpc: no local memory", "no local memory");
        return nullptr;
      }
      (void)frame.release();
      frame.reset(static_cast<raw_frame_t *>(grown));
    }
    // read_into fills exactly up to room or fails, so done can jump to room.
    if ( read_into(frame->body() + done, room - done, timeout_ms, progress) != 0 )
      return nullptr;
    done = room;
  }
  return frame;
}

void rpc_engine_t::refuse_stream(const char *format, const char *reason)
{
  char stamp[25];
  // When the timestamp cannot be formatted, the warning prints an empty one.
  if ( !format_timestamp(stamp, sizeof(stamp), current_packed_time(), 0) )
    stamp[0] = '\0';
  warning_printf(format, stamp);
  broken_ = true;
  last_error_ = reason;
}

std::unique_ptr<rpc_packet_t> rpc_engine_t::decode_packet(const raw_frame_t *frame)
{
  if ( frame == nullptr )
  {
    log_printf("Expected packet\n");
    return nullptr;
  }
  for ( const packet_type_row_t &row : packet_types_ )
  {
    if ( uint8_t(row.type) != frame->type )
      continue;
    // body() is never null, so an empty body is read as a body (a factory given null builds an empty packet).
    std::unique_ptr<rpc_packet_t> packet;
    try
    {
      // The frame has been read whole by now, yet an allocation failure still breaks the stream; a
      // factory that returns null only drops this packet.
      packet = row.factory(frame->body(), frame->length, protocol_version_);
    }
    catch ( const std::bad_alloc & )
    {
      refuse_stream("%s rpc: no local memory", "no local memory");
      return nullptr;
    }
    if ( packet == nullptr )
    {
      log_printf("Couldn't deserialize packet\n");
      return nullptr;
    }
    // Several types share one packet class.
    packet->type = frame->type;
    return packet;
  }
  // An unknown type drops only this frame: its bytes were all read, so the stream stays in step.
  log_printf("Unknown packet type: %d\n", int(frame->type));
  return nullptr;
}

//--------------------------------------------------------------------------
rpc_session_t::rpc_session_t(socket_stream_ptr opened_stream, std::span<reply_timeout_t> timeouts)
  : rpc_engine_t(timeouts), owned_stream_(std::move(opened_stream)), stream_(owned_stream_.get())
{
}

// A borrowed stream leaves owned_stream_ empty, so reopen_stream never destroys it and the caller
// keeps it.
rpc_session_t::rpc_session_t(socket_stream_t *borrowed_stream, std::span<reply_timeout_t> timeouts)
  : rpc_engine_t(timeouts), stream_(borrowed_stream)
{
}

raw_frame_ptr rpc_session_t::send_and_receive(uint8_t expected_type, byte_buffer_t &frame)
{
  // An empty buffer sends nothing and only waits for the next frame.
  if ( !frame.empty() && send_frame(frame) != 0 )
    return nullptr;
  return receive_frame(expected_type);
}

std::unique_ptr<rpc_packet_t> rpc_session_t::call(const rpc_packet_t &request)
{
  byte_buffer_t frame = make_frame_buffer(request.type);
  request.serialize(frame, protocol_version_);
  // The reply is awaited with the time-out of the request's type, so a LOGIN waits the LOGIN
  // time-out.
  raw_frame_ptr raw = send_and_receive(request.type, frame);
  return decode_packet(raw.get());
}

bool rpc_session_t::reopen_stream(qstring *error, bool use_tls, const char *host, uint16_t port)
{
  connect_params_t params;
  params.server.host = host != nullptr ? host : "";
  params.server.port = port;
  return reopen_stream(error, use_tls, params);
}

bool rpc_session_t::reopen_stream(qstring *error, bool use_tls, const connect_params_t &params)
{
  socket_stream_ptr fresh(make_socket_stream(use_tls));
  // The old stream and the flags are touched only once the new stream is open; a failed open
  // leaves the session as it was.
  if ( !fresh->open(params) )
  {
    const char *text = fresh->error_text();
    *error = text != nullptr ? text : "";
    return false;
  }
  // The new stream starts with the small frame limit and unbroken.
  large_packets_ = false;
  broken_ = false;
  // The old stream is shut down for sending before it goes.
  if ( socket_stream_t *old = owned_stream_.release() )
    destroy_socket_stream(old, 1);
  owned_stream_ = std::move(fresh);
  stream_ = owned_stream_.get();
  return true;
}
