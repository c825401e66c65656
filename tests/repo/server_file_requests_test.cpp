// The server's own requests on the work directory: one reply each, handles, refusals, capped reads, progress,
// notices, requests outside the ones that allow them, and the notice that ends the program.
#include "tests/repo/work_directory_session.h"

#include "core/error_state.h"
#include "repo/abstract_fs.h"
#include "repo/packets_login.h"
#include "tests/server/client_work_directory.h"
#include "tests/support/string_lists.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// The sibling of the work directory that "../outside.txt" names.
std::string fs_outside(const std::string &root)
{
  // The sibling of the root, found through parent_path: a root of "/tmp/w" gives
  // "/tmp/outside.txt". This relies on the root having no trailing slash, because parent_path of
  // "/tmp/w/" is "/tmp/w".
  return std::filesystem::path(root).parent_path().string() + "/outside.txt";
}

// A SYNC_FILES that changes nothing on its own: the server's requests are the interposed ones.
int idle_sync(rpc_arkive_connection_t &c)
{
  qvector<server_message_t> messages;
  // The sync's status is returned so callers can require 0; the interposed frames are served while
  // this request waits for its reply.
  return c.sync_files(&messages, paths({"//nothing/..."}), -1, 0);
}

// One reply the test expects. With the default code 0 and empty text, a bare {RPC_OK} stands for a
// plain success.
struct expected_answer_t
{
  uint8_t type;
  int32_t code = 0;
  std::string text = "";
};

// The count is checked first. An ASSERT inside a void helper returns only from the helper, so
// unequal counts end the comparison without indexing past either vector.
void expect_answers(const std::vector<recorded_frame_t> &frames, const std::vector<expected_answer_t> &expected)
{
  ASSERT_EQ(frames.size(), expected.size());
  for ( size_t i = 0; i < frames.size(); ++i )
  {
    // Both types are cast to int so that gtest prints uint8_t values as numbers instead of as
    // characters.
    SCOPED_TRACE("answer " + std::to_string(i));
    const answer_t got = decode_answer(frames[i]);
    EXPECT_EQ(int(got.type), int(expected[i].type));
    EXPECT_EQ(got.code, expected[i].code);
    EXPECT_EQ(got.text, expected[i].text);
  }
}

using server_file_requests_test_t = work_directory_test_t;

// Nineteen interposed frames must give nineteen answers in the same order. An open answers with
// its handle as text ("0" here), and each write, close, progress, flush, notice and delete gets
// one RPC_OK.
TEST_F(server_file_requests_test_t, every_request_gets_exactly_one_reply_and_acts_on_the_work_directory)
{
  auto c = connect_site();
  ASSERT_NE(c, nullptr);
  // The first and third opens write with a digest; the second open reads back what the first one
  // wrote.
  const uint32_t write = FS_OPEN_WRITE | FS_OPEN_DIGEST;
  interpose({
    open_frame(local("new.txt"), write),
    write_frame(0, "hello "),
    write_frame(0, "world"),
    close_frame(0, true),
    open_frame(local("new.txt"), FS_OPEN_READ),
    read_frame(0, 65536),
    read_frame(0, 65536),
    close_frame(0, true),
    open_frame(local("discarded.txt"), write),
    write_frame(0, "never kept"),
    close_frame(0, false),
    progress_frame(5, 10),
    progress_frame(1, 3),
    make_frame(FLUSH_PENDING_MD5S, {}),
    notice_frame(1, "server says hello"),
    notice_frame(2, "disk almost full"),
    notice_frame(7, ""),
    delete_frame(local("new.txt"), FS_REMOVE_FORGET),
    progress_frame(0, 0),
  });
  EXPECT_EQ(idle_sync(*c), 0) << error_detail();

  // The first read of 65536 bytes gives all 11 bytes of "hello world". The second gives an empty
  // READ_FILE_RESULT because nothing is left.
  expect_answers(answers(), {
                              {OPEN_FILE_RESULT, 0, "0"},
                              {RPC_OK},
                              {RPC_OK},
                              {RPC_OK},
                              {OPEN_FILE_RESULT, 0, "0"},
                              {READ_FILE_RESULT, 0, "hello world"},
                              {READ_FILE_RESULT},
                              {RPC_OK},
                              {OPEN_FILE_RESULT, 0, "0"},
                              {RPC_OK},
                              {RPC_OK},
                              {RPC_OK},
                              {RPC_OK},
                              {RPC_OK},
                              {RPC_OK},
                              {RPC_OK},
                              {RPC_OK},
                              {RPC_OK},
                              {RPC_OK},
                            });
  // new.txt is removed by the interposed delete. discarded.txt was closed with false, so it was
  // never kept.
  EXPECT_FALSE(std::filesystem::exists(local("new.txt")));
  EXPECT_FALSE(std::filesystem::exists(local("discarded.txt")));
  EXPECT_EQ(std::filesystem::directory_iterator(site_root), std::filesystem::directory_iterator())
    << "nothing else may be left in the work directory";

  // Progress reaches the application's sink through the site's file system, titles with the opened paths.
  const std::vector<std::pair<uint8_t, uint64_t>> events = progress->events;
  EXPECT_NE(std::find(events.begin(), events.end(), std::pair<uint8_t, uint64_t> {5, 10}), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), std::pair<uint8_t, uint64_t> {1, 3}), events.end());
  ASSERT_FALSE(events.empty());
  // progress_frame(0, 0) is the last interposed frame, so it must be the last event the sink saw.
  EXPECT_EQ(events.back(), (std::pair<uint8_t, uint64_t> {0, 0}));
  ASSERT_FALSE(progress->titles.empty());
  // The first title belongs to the first open, which was new.txt.
  EXPECT_EQ(progress->titles.front(), local("new.txt"));

  // Notices: kind 1 is a log line of the connection's sink (none installed here), another kind a warning,
  // an empty one nothing.
  std::vector<std::string> warnings;
  // Only ui_code_message requests count as warnings here, so the kind 1 and kind 7 notices must
  // not appear among them.
  for ( const ui_request_record_t &r : ui.requests_of(ui_code_message) )
    warnings.push_back(r.text);
  EXPECT_EQ(warnings, std::vector<std::string> {"disk almost full"});
  EXPECT_EQ(c->outstanding_type(), RPC_OK);
  EXPECT_FALSE(c->is_broken());
}

// Nine entries, some repeated, are each judged on their own. The path that climbs out of the root
// is marked and must not be created.
TEST_F(server_file_requests_test_t, change_status_marks_the_files_that_differ_from_what_the_server_expects)
{
  auto c = connect_site();
  ASSERT_NE(c, nullptr);
  write_local(local("same.txt"), "same");
  write_local(local("edited.txt"), "edited locally");
  write_local(local("resized.txt"), "longer than expected");
  const struct
  {
    std::string path;
    std::string expected; // the content the server expects
    bool marked;
  } items[] = {
    {local("same.txt"), "same", false},           {local("edited.txt"), "edited remotely", true},
    {local("resized.txt"), "short", true},        {local("missing.txt"), "gone", true},
    {local("same.txt"), "same", false},           {local("edited.txt"), "edited locally", false},
    {local("../outside.txt"), "not there", true}, {local("same.txt"), "other", true},
    {local("same.txt"), "same", false},
  };
  // Entries go into the query in the order of items, so bit j of the answer belongs to items[j].
  change_status_query_packet_t query(CALC_CHANGE_STATUS);
  for ( const auto &item : items )
    query.entries.push_back(expected_status(item.path, item.expected));
  interpose({packet_frame(query)});
  // get_users only carries the exchange; the CALC_CHANGE_STATUS query is served while it runs.
  EXPECT_EQ(c->get_users(nullptr), 0);
  const std::vector<recorded_frame_t> frames = answers();
  ASSERT_EQ(frames.size(), 1u);
  const answer_t answer = decode_answer(frames[0]);
  ASSERT_EQ(int(answer.type), int(CALC_CHANGE_STATUS_RESULT));
  // Nine results pack into two bytes, since (9 + 7) / 8 is 2.
  ASSERT_EQ(answer.text.size(), 2u);
  for ( size_t j = 0; j < std::size(items); ++j )
    EXPECT_EQ((uint8_t(answer.text[j / 8]) >> (j % 8) & 1) != 0, items[j].marked) << items[j].path << " " << j;
  // The outside path was examined but never created.
  EXPECT_FALSE(std::filesystem::exists(fs_outside(site_root)));
}

// Kind 1 notices reach the connection's messenger with "\n" appended, and empty ones are dropped.
// None of them becomes a UI message.
TEST_F(server_file_requests_test_t, kind_one_notices_go_to_the_connections_message_sink)
{
  auto c = connect_site();
  ASSERT_NE(c, nullptr);
  std::vector<std::string> lines;
  c->set_messenger(new recording_lines_t(&lines));
  interpose({notice_frame(1, "50% done"), notice_frame(1, ""), notice_frame(1, "100% done")});
  EXPECT_EQ(c->get_users(nullptr), 0);
  EXPECT_EQ(lines, (std::vector<std::string> {"50% done\n", "100% done\n"}));
  EXPECT_TRUE(ui.requests_of(ui_code_message).empty());
}

// Handle 16 is one past the sixteen the open test below hands out (0 to 15). Handles 0 and 15 lie
// in range but name no open file. All are refused the same way.
TEST_F(server_file_requests_test_t, handles_that_name_no_open_file_are_refused_and_the_exchange_goes_on)
{
  auto c = connect_site();
  ASSERT_NE(c, nullptr);
  write_local(local("a.txt"), "untouched");
  const int32_t bad_handles[] = {-1, 16, 0x7FFFFFFF, 0, 15};
  for ( int32_t handle : bad_handles )
  {
    SCOPED_TRACE("handle " + std::to_string(handle));
    // Clearing what the server received keeps answers() to this round's three replies.
    server.clear_received();
    interpose({close_frame(handle, true), read_frame(handle, 10), write_frame(handle, "x")});
    // Read, write and close are served during any request.
    EXPECT_EQ(c->get_users(nullptr), 0);
    const expected_answer_t refused {RPC_FAIL, 33, "bad abstract file handle"};
    // Each refusal still counts as the one reply to its request, and get_users above still returns
    // 0.
    expect_answers(answers(), {refused, refused, refused});
  }
  // A handle whose file was closed is empty again.
  server.clear_received();
  // The open takes handle 0 and the close frees it, so the read on 0 is refused.
  interpose({open_frame(local("a.txt"), FS_OPEN_READ), close_frame(0, true), read_frame(0, 4)});
  EXPECT_EQ(idle_sync(*c), 0);
  expect_answers(answers(), {{OPEN_FILE_RESULT, 0, "0"}, {RPC_OK}, {RPC_FAIL, 33, "bad abstract file handle"}});
  // The refused writes left the file unchanged.
  EXPECT_EQ(read_file_text(local("a.txt")), "untouched");
}

// The open handle outlives the request it was opened in: SYNC_FILES opens it, and a later
// EDIT_FILES reads and closes it.
TEST_F(server_file_requests_test_t, a_file_opened_during_one_request_is_read_and_closed_during_a_later_one)
{
  auto c = connect_site();
  ASSERT_NE(c, nullptr);
  write_local(local("kept.txt"), "kept open");
  interpose({open_frame(local("kept.txt"), FS_OPEN_READ)});
  EXPECT_EQ(idle_sync(*c), 0);
  expect_answers(answers(), {{OPEN_FILE_RESULT, 0, "0"}});

  // EDIT_FILES lets the server neither open nor delete, yet reads, progress and closes are served.
  server.clear_received();
  // The second argument picks the request during which the frames are interposed.
  interpose({read_frame(0, 4), progress_frame(3, 7), read_frame(0, 100), close_frame(0, false), read_frame(0, 1)},
            EDIT_FILES);
  c->edit_files(nullptr, paths({"//depot/a.txt"}), 1);
  // Reads go on from where the last one stopped. 4 bytes give "kept", and a read of 100 gives only
  // the remaining " open". After the close, handle 0 is refused.
  expect_answers(answers(), {{READ_FILE_RESULT, 0, "kept"},
                             {RPC_OK},
                             {READ_FILE_RESULT, 0, " open"},
                             {RPC_OK},
                             {RPC_FAIL, 33, "bad abstract file handle"}});
  const std::vector<std::pair<uint8_t, uint64_t>> events = progress->events;
  EXPECT_NE(std::find(events.begin(), events.end(), std::pair<uint8_t, uint64_t> {3, 7}), events.end());
  EXPECT_EQ(read_file_text(local("kept.txt")), "kept open");
  EXPECT_FALSE(c->is_broken());
}

// Sixteen write opens take handles 0 to 15. The next three are refused with the text of EMFILE,
// whatever their path.
TEST_F(server_file_requests_test_t, a_seventeenth_open_is_refused_and_leaves_nothing_behind)
{
  auto c = connect_site();
  ASSERT_NE(c, nullptr);
  write_local(local("existing.txt"), "old content");
  std::vector<frame_bytes_t> frames;
  for ( int i = 0; i < 16; ++i )
    frames.push_back(open_frame(local("f" + std::to_string(i) + ".txt"), FS_OPEN_WRITE));
  frames.push_back(open_frame(local("seventeenth.txt"), FS_OPEN_WRITE));
  frames.push_back(open_frame(local("new_folder/deeper/file.txt"), FS_OPEN_WRITE));
  frames.push_back(open_frame(local("existing.txt"), FS_OPEN_WRITE));
  // A freed handle is the lowest one again.
  frames.push_back(close_frame(5, true));
  frames.push_back(open_frame(local("existing.txt"), FS_OPEN_READ));
  frames.push_back(read_frame(5, 100));
  interpose(frames);
  EXPECT_EQ(idle_sync(*c), 0);

  std::vector<expected_answer_t> expected;
  for ( int i = 0; i < 16; ++i )
    expected.push_back({OPEN_FILE_RESULT, 0, std::to_string(i)});
  // strerror is compared at run time, so the expected text matches the platform's own wording.
  const expected_answer_t full {RPC_FAIL, 33, std::strerror(EMFILE)};
  expected.push_back(full);
  expected.push_back(full);
  expected.push_back(full);
  expected.push_back({RPC_OK});
  // After handle 5 is closed, the next open gets 5 rather than 16.
  expected.push_back({OPEN_FILE_RESULT, 0, "5"});
  // The refused write open of existing.txt left its content whole, and the read of 100 returns all
  // 11 bytes.
  expected.push_back({READ_FILE_RESULT, 0, "old content"});
  expect_answers(answers(), expected);
  EXPECT_FALSE(std::filesystem::exists(local("seventeenth.txt")));
  // Nothing is created for an open that has no handle to go to, not even the folders of its path.
  EXPECT_FALSE(std::filesystem::exists(local("new_folder")));
  EXPECT_EQ(read_file_text(local("existing.txt")), "old content");
  // No leftover entry whose name starts with "arkive" may remain in the root.
  for ( const auto &entry : std::filesystem::directory_iterator(site_root) )
    EXPECT_FALSE(entry.path().filename().string().starts_with("arkive")) << entry.path();
}

// Each read returns the smaller of the bytes asked for and the bytes left. With 40, the two reads
// return bytes 0 to 39 and then 40 to 79. With 0, both return nothing. 65536, 0xFFFFFFFF and 100
// return all 100 bytes and then nothing.
TEST_F(server_file_requests_test_t, reads_give_what_the_file_has_never_more_than_asked)
{
  auto c = connect_site();
  ASSERT_NE(c, nullptr);
  const std::string hundred(100, 'h');
  write_local(local("h.txt"), hundred);
  const struct
  {
    uint32_t size;
    std::string first;
    std::string second;
  } cases[] = {
    {65536, hundred, ""},
    {0xFFFFFFFF, hundred, ""},
    {40, hundred.substr(0, 40), hundred.substr(0, 40)},
    {100, hundred, ""},
    {0, "", ""},
  };
  // Every row opens the file anew at offset 0, and its close frees handle 0, so each open again
  // answers "0".
  for ( const auto &row : cases )
  {
    SCOPED_TRACE("size " + std::to_string(row.size));
    server.clear_received();
    interpose({open_frame(local("h.txt"), FS_OPEN_READ), read_frame(0, row.size), read_frame(0, row.size),
               close_frame(0, false)});
    EXPECT_EQ(idle_sync(*c), 0);
    expect_answers(
      answers(),
      {{OPEN_FILE_RESULT, 0, "0"}, {READ_FILE_RESULT, 0, row.first}, {READ_FILE_RESULT, 0, row.second}, {RPC_OK}});
  }
}

// Here the client logs in and gets a file system but no use_site call. Open, delete and scan are
// then refused with code 42 and the path as text, while progress is still delivered.
TEST_F(server_file_requests_test_t, without_a_site_no_local_file_is_opened_deleted_or_examined)
{
  auto c = connect();
  ASSERT_NE(c, nullptr);
  qstring error;
  ASSERT_TRUE(c->login(&error, "alice", "secret", "alice-pc"));
  c->set_file_system(&login_fs);
  const std::string outside = local("outside.txt");
  write_local(outside, "keep me");
  server.clear_received();
  change_status_query_packet_t scan(CALC_CHANGE_STATUS);
  change_status_item_t item;
  // A hand-built item that carries only the path.
  item.path = qstring(std::string_view(outside));
  scan.entries.push_back(item);
  interpose({open_frame(outside, FS_OPEN_WRITE), delete_frame(outside, 0), packet_frame(scan), progress_frame(3, 7)});
  // The server answers SYNC_FILES without a site with a failure of its own; its requests came first.
  qvector<server_message_t> messages;
  EXPECT_EQ(c->sync_files(&messages, paths({"//depot/..."}), -1, 0), 5);
  const expected_answer_t outside_root {RPC_FAIL, 42, outside};
  // Three refusals, then RPC_OK for the progress frame.
  expect_answers(answers(), {outside_root, outside_root, outside_root, {RPC_OK}});
  EXPECT_EQ(read_file_text(outside), "keep me");
  // Exactly one event arrives, so the refused requests added no progress of their own.
  EXPECT_EQ(progress->events, (std::vector<std::pair<uint8_t, uint64_t>> {{3, 7}}));
}

// The extra flags do not change the result: the open gets handle 0 and the written text lands in
// the file.
TEST_F(server_file_requests_test_t, open_flags_the_server_cannot_hold_are_ignored)
{
  auto c = connect_site();
  ASSERT_NE(c, nullptr);
  // FS_OPEN_LOCK_HELD claims a lock of the local caller; from the server it means nothing.
  interpose({open_frame(local("l.txt"), FS_OPEN_WRITE | FS_OPEN_LOCK_HELD | 0x100), write_frame(0, "locked?"),
             close_frame(0, true)});
  EXPECT_EQ(idle_sync(*c), 0);
  expect_answers(answers(), {{OPEN_FILE_RESULT, 0, "0"}, {RPC_OK}, {RPC_OK}});
  EXPECT_EQ(read_file_text(local("l.txt")), "locked?");
}

// The inner scope destroys the connection while handles 0 and 1 are still open for writing.
TEST_F(server_file_requests_test_t, files_left_open_are_discarded_with_the_connection)
{
  write_local(local("existing.txt"), "old");
  {
    auto c = connect_site();
    ASSERT_NE(c, nullptr);
    interpose({open_frame(local("existing.txt"), FS_OPEN_WRITE), write_frame(0, "half written"),
               open_frame(local("fresh.txt"), FS_OPEN_WRITE), write_frame(1, "partial")});
    EXPECT_EQ(idle_sync(*c), 0);
  }
  // The half-written replacement is dropped and the old content stays. The new file never appears,
  // so only existing.txt is listed.
  EXPECT_EQ(read_file_text(local("existing.txt")), "old");
  EXPECT_FALSE(std::filesystem::exists(local("fresh.txt")));
  std::vector<std::string> names;
  for ( const auto &entry : std::filesystem::directory_iterator(site_root) )
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string> {"existing.txt"});
}

// A connection whose policy refuses every path that holds "private" with code 25 and its own text.
class refusing_connection_t : public rpc_arkive_connection_t
{
public:
  using rpc_arkive_connection_t::rpc_arkive_connection_t;
  // Paths containing "private" are refused with an error text and code 25; all other paths get the
  // base class decision.
  int file_request_allowed(const char *path) override
  {
    if ( std::strstr(path, "private") == nullptr )
      return rpc_arkive_connection_t::file_request_allowed(path);
    error_arg_text(0, "not for the server");
    return 25;
  }
};

// A refused open takes no handle, so the open of public.txt still gets handle 0. Its close with
// true keeps the file.
TEST_F(server_file_requests_test_t, an_override_that_refuses_a_path_keeps_the_server_from_opening_or_deleting_it)
{
  refusing_connection_t c(open_stream(transport_t::tcp));
  qstring error;
  ASSERT_TRUE(c.login(&error, "alice", "secret", "alice-pc"));
  c.set_file_system(&login_fs);
  ASSERT_EQ(c.use_site(nullptr, "ws", "alice-pc"), 0) << error_detail();
  write_local(local("private.txt"), "mine");
  server.clear_received();
  interpose({open_frame(local("private.txt"), FS_OPEN_WRITE), delete_frame(local("private.txt")),
             open_frame(local("public.txt"), FS_OPEN_WRITE), close_frame(0, true)});
  EXPECT_EQ(idle_sync(c), 0);
  const expected_answer_t refused {RPC_FAIL, 25, "not for the server"};
  expect_answers(answers(), {refused, refused, {OPEN_FILE_RESULT, 0, "0"}, {RPC_OK}});
  EXPECT_EQ(read_file_text(local("private.txt")), "mine");
  EXPECT_TRUE(std::filesystem::exists(local("public.txt")));
}

// A work directory whose written files can never be made durable (while `failing`).
class unsyncable_fs_t : public process_fs_t
{
public:
  using process_fs_t::process_fs_t;
  // While failing is set, the method reports code 33 with its own text instead of making the files
  // durable.
  int sync_written_files() override
  {
    if ( !failing )
      return process_fs_t::sync_written_files();
    error_arg_text(0, "the disk is gone");
    return 33;
  }
  // The flag starts out true, so a file system built without touching it always refuses.
  bool failing = true;
};

// Counts how often the connection calls give_up.
class counting_handler_t : public network_failure_handler_t
{
public:
  void give_up() override { ++give_ups; }
  int give_ups = 0;
};

// The server interposes one write open during SYNC_FILES and then drops the stream. With the file
// system refusing to sync, the request returns 53, the handler gives up once and the connection
// stays broken.
TEST_F(server_file_requests_test_t, a_lost_stream_stays_lost_when_the_written_files_cannot_be_made_durable)
{
  unsyncable_fs_t fs(site_root.c_str());
  auto c = connect();
  ASSERT_NE(c, nullptr);
  qstring error;
  ASSERT_TRUE(c->login(&error, "alice", "secret", "alice-pc")) << error.c_str();
  c->set_file_system(&fs);
  counting_handler_t handler;
  c->set_network_failure_handler(&handler);
  server_fault_t fault;
  fault.action = server_fault_t::interpose_then_drop;
  fault.on_type = SYNC_FILES;
  fault.frames = {open_frame(local("half.txt"), FS_OPEN_WRITE)};
  server.add_fault(std::move(fault));
  EXPECT_EQ(idle_sync(*c), 53);
  EXPECT_EQ(handler.give_ups, 1);
  EXPECT_TRUE(c->is_broken());
}

TEST_F(server_file_requests_test_t, a_file_closed_during_a_later_request_reaches_the_disk_before_that_request_ends)
{
  unsyncable_fs_t fs(site_root.c_str());
  // Syncing works during the first request, so the open can complete.
  fs.failing = false;
  auto c = connect();
  ASSERT_NE(c, nullptr);
  qstring error;
  ASSERT_TRUE(c->login(&error, "alice", "secret", "alice-pc")) << error.c_str();
  c->set_file_system(&fs);
  server.clear_received();
  interpose({open_frame(local("later.txt"), FS_OPEN_WRITE)});
  (void)idle_sync(*c);
  expect_answers(answers(), {{OPEN_FILE_RESULT, 0, "0"}});

  // The file is written and committed while another request waits; the disk then refuses to keep it.
  fs.failing = true;
  server.clear_received();
  interpose({write_frame(0, "late"), close_frame(0, true)});
  // Both frames are answered RPC_OK, yet get_users returns 33 with the file system's text. The
  // sync failure surfaces in the request during which the file was closed.
  EXPECT_EQ(c->get_users(nullptr), 33) << "the written file is not on the disk";
  EXPECT_EQ(error_detail(), "the disk is gone");
  expect_answers(answers(), {{RPC_OK}, {RPC_OK}});
}

// Each row interposes a single open or delete during a request that does not allow it. That frame
// is refused with code 33 and a text naming the request's type number, and the text is logged once
// with "\n".
TEST_F(server_file_requests_test_t, opening_or_deleting_outside_the_requests_that_allow_it_is_refused_and_reported)
{
  const struct
  {
    const char *name;
    bool open;
    uint8_t during;
    int (*run)(rpc_arkive_connection_t &);
  } cases[] = {
    {"DEL_FILE during GET_ARKIVE_FILES", false, GET_ARKIVE_FILES,
     [](rpc_arkive_connection_t &c) { return c.get_arkive_files(nullptr, nullptr, paths({"//depot/..."}), -1, 0); }},
    {"DEL_FILE during EDIT_FILES", false, EDIT_FILES,
     [](rpc_arkive_connection_t &c) { return c.edit_files(nullptr, paths({"//depot/a.txt"}), 1); }},
    {"OPEN_FILE during GET_USERS", true, GET_USERS, [](rpc_arkive_connection_t &c) { return c.get_users(nullptr); }},
  };
  for ( const auto &row : cases )
  {
    SCOPED_TRACE(row.name);
    auto c = connect_site();
    ASSERT_NE(c, nullptr);
    write_local(local("victim.txt"), "stays");
    ui.clear();
    interpose({row.open ? open_frame(local("victim.txt"), FS_OPEN_WRITE) : delete_frame(local("victim.txt"))},
              row.during);
    // 53 is the result the lost-stream test above gets from a broken connection, so any other
    // value means the request ran to its end.
    EXPECT_NE(row.run(*c), 53) << "the request completes";
    // The uint8_t type promotes to an integer overload of to_string, so the number appears in
    // decimal.
    const std::string message = "Wrong file request " + std::to_string(row.during) + " from the arkive server";
    expect_answers(answers(), {{RPC_FAIL, 33, message}});
    EXPECT_EQ(read_file_text(local("victim.txt")), "stays");
    for ( const auto &entry : std::filesystem::directory_iterator(site_root) )
      EXPECT_EQ(entry.path().filename().string(), "victim.txt") << "nothing else is made";
    std::vector<std::string> logged;
    for ( const ui_request_record_t &r : ui.requests_of(ui_code_log) )
      logged.push_back(r.text);
    EXPECT_EQ(logged, std::vector<std::string> {message + "\n"});
    EXPECT_FALSE(c->is_broken());
    EXPECT_EQ(c->get_users(nullptr), 0) << "the connection goes on";
  }
}

using server_file_requests_death_test_t = work_directory_test_t;

TEST_F(server_file_requests_death_test_t, a_notice_of_kind_three_ends_the_program_with_its_text)
{
  // The "threadsafe" style runs the death test in a freshly started copy of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child must exit with code 1 and print the notice's text.
  EXPECT_EXIT(
    {
      auto c = connect_site();
      interpose({notice_frame(3, "the server is going down")});
      c->get_users(nullptr);
    },
    testing::ExitedWithCode(1), "the server is going down");
}

} // namespace
