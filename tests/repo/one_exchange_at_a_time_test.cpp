// One exchange at a time on a connection: a request made from inside an exchange that waits for its reply (here
// from the message sink that prints a server notice, as a box shown for one would) is refused before anything
// goes out, and the waiting exchange goes on untouched, its later file requests included; a server file whose close
// was refused stays open until closed again.
#include "tests/repo/work_directory_session.h"

#include "core/error_state.h"
#include "repo/arkive_errors.h"
#include "repo/arkive_progressor.h"
#include "repo/packets_login.h"
#include "repo/remote_file.h"
#include "tests/support/string_lists.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char *notice_text = "maintenance at noon";

// What a request made inside the exchange saw.
struct attempt_t
{
  int code = -1;
  std::string detail;
  int outstanding_before = 0;
  int outstanding_after = 0;
};

// On each printed line that holds the notice text (the server's own notices of a commit come through here too),
// runs each request on the connection and records what it answered.
class requesting_messenger_t : public arkive_messenger_t
{
public:
  requesting_messenger_t(const rpc_arkive_connection_t *connection, std::vector<std::function<int()>> requests,
                         std::vector<attempt_t> *attempts)
    : connection_(connection), requests_(std::move(requests)), attempts_(attempts)
  {
  }
  void print(const char *format, va_list va) override
  {
    qstring line;
    vformat_to_string(&line, format, va);
    if ( line.view().find(notice_text) == std::string_view::npos )
      return;
    for ( const std::function<int()> &request : requests_ )
    {
      attempt_t attempt;
      attempt.outstanding_before = connection_->outstanding_type();
      attempt.code = request();
      attempt.detail = error_detail();
      attempt.outstanding_after = connection_->outstanding_type();
      attempts_->push_back(attempt);
    }
  }

private:
  const rpc_arkive_connection_t *connection_; // not owned
  std::vector<std::function<int()>> requests_;
  std::vector<attempt_t> *attempts_; // not owned
};

class one_exchange_test_t : public work_directory_test_t
{
protected:
  void SetUp() override
  {
    work_directory_test_t::SetUp();
    // Commit 2 from another site: a.txt at revision 2, which a sync of ws brings.
    server.repository().commit_files("bob", "elsewhere", "more", {{"//depot/a.txt", "alpha 2"}});
  }
  // The server sends the notice while the request of the type waits: before its work on the work directory
  // (first) or after it.
  void notice_during(uint8_t type, bool first)
  {
    server_fault_t fault;
    fault.action = first ? server_fault_t::interpose_first : server_fault_t::interpose;
    fault.on_type = type;
    fault.frames = {notice_frame(1, notice_text)};
    server.add_fault(std::move(fault));
  }
  std::vector<int> received_types() const
  {
    std::vector<int> types;
    for ( const recorded_frame_t &frame : server.received() )
      types.push_back(frame.type);
    return types;
  }
};

TEST_F(one_exchange_test_t, a_request_made_inside_a_waiting_exchange_is_refused_and_the_exchange_goes_on)
{
  struct row_t
  {
    const char *name;
    uint8_t type;
    bool notice_first;
    // Prepares the work directory, then makes the request; its code and whether its effect is there.
    std::function<void(rpc_arkive_connection_t &)> prepare;
    std::function<int(rpc_arkive_connection_t &)> request;
    std::function<bool()> done;
    // Requests of the row's own, made inside the exchange after the two that every row makes: each would change
    // what the waiting exchange reads, were it let through.
    std::vector<std::function<int(rpc_arkive_connection_t &)>> nested = {};
  };
  // Revision copies outside the work directory.
  const std::string copies = fs::path(site_root).parent_path().string() + "/copies-"
                             + fs::path(site_root).filename().string();
  const row_t rows[] = {
    {"a list of sites, the notice after the server's work", GET_SITES, false, [](rpc_arkive_connection_t &) {},
     [](rpc_arkive_connection_t &c) {
       qvector<site_info_t> sites;
       const int code = c.get_sites(&sites, nullptr);
       return code == 0 && sites.size() == 1 && sites[0].name == "ws" ? 0 : code == 0 ? -1 : code;
     },
     [] { return true; }},
    {"a sync, the notice before the files come, beside a switch of site and a new login",
     SYNC_FILES,
     true,
     [](rpc_arkive_connection_t &) {},
     [](rpc_arkive_connection_t &c) { return c.sync_files(nullptr, paths({"//depot/..."}), -1, 4); },
     [this] { return read_file_text(local("depot/a.txt")) == "alpha 2"; },
     {[](rpc_arkive_connection_t &c) { return c.use_site(nullptr, "elsewhere", "alice-pc"); },
      [](rpc_arkive_connection_t &c) {
        qstring error;
        return c.login(&error, "bob", "builder", "bob-pc") ? 0 : ARKIVE_MESSAGE;
      }}},
    {"a commit, the notice before the server reads the files", COMMIT_WORKLIST, true,
     [this](rpc_arkive_connection_t &c) {
       ASSERT_EQ(c.sync_files(nullptr, paths({"//depot/..."}), -1, 4), 0) << error_detail();
       ASSERT_EQ(c.edit_files(nullptr, paths({"//depot/a.txt"}), 1), 0) << error_detail();
       write_local(local("depot/a.txt"), "alpha 3, edited here");
     },
     [](rpc_arkive_connection_t &c) {
       int32_t commit = 0;
       return c.commit_worklist(nullptr, &commit, "local work", 1, 0);
     },
     [this] {
       std::string committed;
       return server.repository().revision_content("//depot/a.txt", -1, &committed)
              && committed == "alpha 3, edited here";
     }},
    {"a revision copy outside the work directory, the notice before the server writes it, beside another copy",
     SYNC_ONE_FILE,
     true,
     [](rpc_arkive_connection_t &) {},
     [&copies](rpc_arkive_connection_t &c) { return c.sync_one_file("//depot/a.txt", 2, (copies + "/a.2").c_str()); },
     [&copies] { return read_file_text(copies + "/a.2") == "alpha 2" && !fs::exists(copies + "/a.1"); },
     {[&copies](rpc_arkive_connection_t &c) {
       return c.sync_one_file("//depot/a.txt", 1, (copies + "/a.1").c_str());
     }}},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.name);
    auto c = connect_site(transport_t::tcp);
    ASSERT_NE(c, nullptr);
    row.prepare(*c);
    // A server file open from before: its requests are requests on the same connection too.
    remote_file_t *file = nullptr;
    ASSERT_EQ(c->open_submitted_file(&file, "//depot/b.txt", -1), 0) << error_detail();
    // A request of its own and a read of the server file, both from inside the waiting exchange.
    std::vector<attempt_t> attempts;
    rpc_arkive_connection_t *connection = c.get();
    const auto get_users = [connection] { return connection->get_users(nullptr); };
    const auto read_byte = [file] {
      char byte = 0;
      uint64_t n = 1;
      return file->read(&n, &byte);
    };
    std::vector<std::function<int()>> nested = {get_users, read_byte};
    for ( const auto &request : row.nested )
      nested.push_back([&request, connection] { return request(*connection); });
    // A refused close sends nothing, so the file must stay open for the close made once the exchange is over.
    nested.push_back([file] { return file->close(false); });
    c->set_messenger(new requesting_messenger_t(connection, nested, &attempts));
    server.clear_received();
    notice_during(row.type, row.notice_first);

    EXPECT_EQ(row.request(*c), 0) << error_detail();
    EXPECT_TRUE(row.done());
    ASSERT_EQ(attempts.size(), nested.size());
    for ( const attempt_t &attempt : attempts )
    {
      EXPECT_EQ(attempt.code, ARKIVE_MESSAGE);
      EXPECT_EQ(attempt.detail, rpc_arkive_connection_t::exchange_refusal_text);
      EXPECT_EQ(attempt.outstanding_before, row.type);
      EXPECT_EQ(attempt.outstanding_after, row.type) << "the waiting exchange keeps its state";
    }
    EXPECT_EQ(received_types(), (std::vector<int> {row.type, RPC_OK})) << "nothing else went out";
    EXPECT_EQ(c->outstanding_type(), RPC_OK);
    EXPECT_FALSE(c->is_broken());

    // Once the exchange is over the connection serves requests again, the file's included.
    c->set_messenger(nullptr);
    EXPECT_EQ(c->get_users(nullptr), 0) << error_detail();
    char bytes[8] = {};
    uint64_t n = sizeof(bytes);
    EXPECT_EQ(file->read(&n, bytes), 0) << error_detail();
    EXPECT_EQ(std::string(bytes, size_t(n)), "beta");
    const int32_t handle = file->handle();
    EXPECT_EQ(file->close(false), 0);
    // The server let the handle go: a file object of it is told the handle is bad.
    remote_file_t *stale = new remote_file_t(connection, handle);
    n = sizeof(bytes);
    EXPECT_EQ(stale->read(&n, bytes), 33);
    EXPECT_EQ(error_detail(), "bad server file handle");
    EXPECT_EQ(stale->close(false), 33);
  }
}

// A work directory whose written files never reach the disk.
class unsyncable_fs_t : public process_fs_t
{
public:
  using process_fs_t::process_fs_t;
  int sync_written_files() override
  {
    error_arg_text(0, "the disk is gone");
    return ARKIVE_MESSAGE;
  }
};

// A progress display that makes a request at the end of each batch, as a progress poll running queued calls may.
class requesting_progressor_t : public arkive_progressor_t
{
public:
  requesting_progressor_t(rpc_arkive_connection_t *connection, std::vector<attempt_t> *attempts)
    : connection_(connection), attempts_(attempts)
  {
  }
  int32_t progress(uint8_t kind, uint64_t) override
  {
    if ( kind == 0 )
    {
      attempt_t attempt;
      attempt.code = connection_->get_users(nullptr);
      attempt.detail = error_detail();
      attempts_->push_back(attempt);
    }
    return 0;
  }

private:
  rpc_arkive_connection_t *connection_; // not owned
  std::vector<attempt_t> *attempts_;    // not owned
};

// The end of a batch whose files cannot be made durable is refused with the disk's own text, also when the progress
// display made a request meanwhile: the refusal's text is that request's, not the waiting exchange's.
TEST_F(one_exchange_test_t, a_refused_request_leaves_the_waiting_exchange_its_error_text)
{
  auto c = connect_site(transport_t::tcp);
  ASSERT_NE(c, nullptr);
  unsyncable_fs_t fs(site_root.c_str());
  std::vector<attempt_t> attempts;
  fs.set_reporters(nullptr, new requesting_progressor_t(c.get(), &attempts));
  c->set_file_system(&fs);
  interpose({open_frame(local("new.txt"), FS_OPEN_WRITE), write_frame(0, "new"), close_frame(0, true),
             progress_frame(0, 0)},
            SYNC_FILES);

  qvector<server_message_t> messages;
  (void)c->sync_files(&messages, paths({"//nothing/..."}), -1, 0);
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].code, ARKIVE_MESSAGE);
  EXPECT_EQ(attempts[0].detail, rpc_arkive_connection_t::exchange_refusal_text);
  const std::vector<recorded_frame_t> frames = answers();
  ASSERT_EQ(frames.size(), 4u);
  const answer_t batch_end = decode_answer(frames[3]);
  EXPECT_EQ(batch_end.type, RPC_FAIL);
  EXPECT_EQ(batch_end.code, ARKIVE_MESSAGE);
  EXPECT_EQ(batch_end.text, "the disk is gone") << "the server hears why its batch failed";
}

} // namespace
