// Hostile servers: whole exchanges of the connection against a scripted stream of frames, with the server's file
// requests acting on an in-memory work directory. Every script ends, under a watchdog, with the answers and the
// result a careful client gives, and the process lives on.
#include "tests/repo/work_directory_session.h"

#include "repo/locked_fs.h"
#include "repo/md5_cache.h"
#include "repo/packets_login.h"
#include "repo/packets_users.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Hands out the script as the server's bytes and keeps what the client writes; the script's end is a hang-up.
class scripted_server_t : public socket_stream_t
{
public:
  explicit scripted_server_t(frame_bytes_t script) : script_(std::move(script)) {}

  bool open(const connect_params_t &) override { return false; }
  bool listen(const connect_params_t &) override { return false; }
  bool accept(socket_stream_t *) override { return false; }
  bool server_hook() override { return false; }
  // The script's end shows up here too: once every byte has been handed out, a wait answers the
  // hang-up (-1 with the "recv" error), so a client that waits for more than the script holds gets
  // a failed wait instead of blocking.
  int wait_readable(int) override { return at_ < script_.size() ? 1 : hang_up(); }
  int64_t read(void *buffer, uint64_t size) override
  {
    // A read of zero bytes counts as a hang-up as well.
    if ( at_ == script_.size() || size == 0 )
      return hang_up();
    // Reads can be short: asked for 100 bytes with 7 left, it copies 7 and moves the cursor past
    // them, so the client has to loop for a whole frame.
    const size_t n = size_t(std::min<uint64_t>(size, script_.size() - at_));
    std::memcpy(buffer, script_.data() + at_, n);
    at_ += n;
    return int64_t(n);
  }
  int64_t write(const void *data, uint64_t size) override
  {
    // record_into has to be called before the client's first write, because written_ starts out
    // null.
    written_->insert(written_->end(), static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
    return int64_t(size);
  }
  void close(int) override {}
  int error_code() override { return 0; }
  const char *error_text() override { return "recv: the server hung up"; }
  bool peer_address(qstring *, bool) override { return false; }
  bool local_address(qstring *, bool) override { return false; }
  bool local_port(int *) override { return false; }

  // Where the client's bytes go; it outlives the stream.
  void record_into(frame_bytes_t *written) { written_ = written; }

private:
  // Records the error through the base stream under the key "recv" with code 0, then answers -1 as
  // the failing wait or read.
  int hang_up()
  {
    set_error("recv", 0);
    return -1;
  }

  frame_bytes_t script_;
  size_t at_ = 0;
  frame_bytes_t *written_ = nullptr;
};

// The frames of a byte stream (a cut frame at the end is left out).
std::vector<recorded_frame_t> frames_of(const frame_bytes_t &bytes)
{
  std::vector<recorded_frame_t> frames;
  size_t at = 0;
  // A frame is a 5-byte header, a 4-byte big-endian body length and a type byte, followed by the
  // body; fewer than 5 bytes left ends the walk.
  while ( bytes.size() - at >= 5 )
  {
    // For example, header bytes 00 00 01 02 give a length of 258.
    const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8
                            | uint32_t(bytes[at + 3]);
    // The length is checked against the bytes left after the header by subtraction, so a huge
    // length such as 0xFFFFFFFF can never wrap at + 5 + length; a frame without its whole body
    // stops the walk.
    if ( length > bytes.size() - at - 5 )
      break;
    recorded_frame_t frame;
    frame.type = bytes[at + 4];
    frame.body.assign(bytes.begin() + ptrdiff_t(at + 5), bytes.begin() + ptrdiff_t(at + 5 + length));
    frames.push_back(std::move(frame));
    at += 5 + length;
  }
  return frames;
}

frame_bytes_t joined(std::initializer_list<frame_bytes_t> parts)
{
  frame_bytes_t out;
  for ( const frame_bytes_t &part : parts )
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

frame_bytes_t repeated(const frame_bytes_t &part, size_t count)
{
  frame_bytes_t out;
  for ( size_t i = 0; i < count; ++i )
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// resize cuts the stream to count bytes, which makes a frame end in the middle of its header or
// body.
frame_bytes_t first_bytes(frame_bytes_t bytes, size_t count)
{
  bytes.resize(count);
  return bytes;
}

// A bare header that announces a body the script never sends, so the client waits for bytes that
// don't come.
frame_bytes_t header_only(uint32_t length, uint8_t type)
{
  return {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), type};
}

// The server's answer to LOGIN, an RPC_OK with an empty body; it comes before every case's script.
const frame_bytes_t login_ok = make_frame(RPC_OK, {});

TEST(server_reply_robustness_test, hostile_scripts_end_with_answers_and_a_result)
{
  struct case_t
  {
    const char *name;
    frame_bytes_t script;                             // after the reply to LOGIN
    int result;                                       // of sync_files
    std::vector<std::pair<uint8_t, int32_t>> answers; // type and, for RPC_FAIL, code of each answer
  };
  const std::string file = "/site/a.txt";
  // Each case expects the client to end sync_files with the given result and to answer the
  // server's requests exactly as listed; an empty answer list means the client sends nothing after
  // its SYNC_FILES request.
  const case_t cases[] = {
    {"a read of a file opened for writing",
     joined({open_frame(file, FS_OPEN_WRITE), read_frame(0, 16), close_frame(0, false),
             make_frame(SYNC_FILES_RESULT, {0})}),
     0,
     {{OPEN_FILE_RESULT, 0}, {RPC_FAIL, 33}, {RPC_OK, 0}}},
    {"a write to a file opened for reading",
     joined({open_frame(file, FS_OPEN_WRITE), write_frame(0, "kept"), close_frame(0, true),
             open_frame(file, FS_OPEN_READ), write_frame(0, "planted"), read_frame(0, 100),
             make_frame(SYNC_FILES_RESULT, {0})}),
     0,
     {{OPEN_FILE_RESULT, 0}, {RPC_OK, 0}, {RPC_OK, 0}, {OPEN_FILE_RESULT, 0}, {RPC_FAIL, 33}, {READ_FILE_RESULT, 0}}},
    {"a read of four gigabytes of a small file",
     joined({open_frame(file, FS_OPEN_WRITE), write_frame(0, "small"), close_frame(0, true),
             open_frame(file, FS_OPEN_READ), read_frame(0, 0xFFFFFFFF), make_frame(SYNC_FILES_RESULT, {0})}),
     0,
     {{OPEN_FILE_RESULT, 0}, {RPC_OK, 0}, {RPC_OK, 0}, {OPEN_FILE_RESULT, 0}, {READ_FILE_RESULT, 0}}},
    {"seventeen files open at once",
     joined({open_frame(file, FS_OPEN_WRITE), close_frame(0, true), repeated(open_frame(file, FS_OPEN_READ), 17),
             make_frame(SYNC_FILES_RESULT, {0})}),
     0,
     [] {
       // Expected answers: the open for writing and its close succeed, the first sixteen opens for
       // reading succeed, and the seventeenth fails with code 33.
       std::vector<std::pair<uint8_t, int32_t>> a = {{OPEN_FILE_RESULT, 0}, {RPC_OK, 0}};
       a.insert(a.end(), 16, {OPEN_FILE_RESULT, 0});
       a.push_back({RPC_FAIL, 33});
       return a;
     }()},
    {"ten thousand notices before the reply",
     joined({repeated(notice_frame(1, "again"), 10000), make_frame(SYNC_FILES_RESULT, {0})}), 0,
     std::vector<std::pair<uint8_t, int32_t>>(10000, {RPC_OK, 0})},
    {"a body announced at two gigabytes, then a hang-up", header_only(0x7FFFFFFF, SYNC_FILES_RESULT), 53, {}},
    {"a length with bit 31", header_only(0x80000000, SYNC_FILES_RESULT), 53, {}},
    {"the reply of another request", make_frame(GET_USERS_RESULT, {0}), 47, {}},
    {"a reply cut in the middle", first_bytes(make_frame(SYNC_FILES_RESULT, {3, 0, 0}), 6), 53, {}},
    {"a request whose list claims more entries than it holds",
     joined({make_frame(CALC_CHANGE_STATUS, {0xDF, 0xFF, 0xFF, 0xFF}), make_frame(SYNC_FILES_RESULT, {0})}),
     53,
     {}},
  };
  for ( const case_t &c : cases )
  {
    SCOPED_TRACE(c.name);
    // Each case runs under a 20-second watchdog, so a client that loops or blocks fails the case
    // instead of hanging the whole suite.
    run_with_watchdog(c.name, std::chrono::seconds(20), [&] {
      // A fresh work directory and checksum cache for each case, so files written by one script
      // don't show up in the next.
      locked_fs_t work("/site");
      attach_md5_cache(&work);
      frame_bytes_t written;
      auto *server = new scripted_server_t(joined({login_ok, c.script}));
      server->record_into(&written);
      rpc_arkive_connection_t connection(server);
      connection.set_file_system(&work);
      qstring error;
      // Login reads only the login_ok frame, which leaves the cursor at the start of the case's
      // script.
      ASSERT_TRUE(connection.login(&error, "bob", "builder", "bob-pc")) << error.c_str();
      qvector<server_message_t> messages;
      qvector<qstring> patterns;
      patterns.push_back("//depot/...");
      EXPECT_EQ(connection.sync_files(&messages, patterns, -1, 0), c.result);

      // The client's bytes are split back into frames; the first two are its LOGIN and SYNC_FILES
      // requests and the rest are its answers, in order.
      const std::vector<recorded_frame_t> frames = frames_of(written);
      ASSERT_GE(frames.size(), 2u); // LOGIN and SYNC_FILES
      // Requiring the exact count fails a case on one answer too many as well as one too few.
      ASSERT_EQ(frames.size() - 2, c.answers.size());
      for ( size_t i = 0; i < c.answers.size(); ++i )
      {
        const answer_t answer = decode_answer(frames[i + 2]);
        EXPECT_EQ(int(answer.type), int(c.answers[i].first)) << "answer " << i;
        // The answer's text is printed with the code to help explain a mismatch.
        EXPECT_EQ(answer.code, c.answers[i].second) << "answer " << i << ": " << answer.text;
      }
    });
  }
}

} // namespace
