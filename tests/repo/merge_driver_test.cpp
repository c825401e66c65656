// The diff and merge driver against the test server and the disassembler's stand-in: revisions fetched
// into private copies, diffs, merges by every method, their completion and clean-up.
#include "repo/merge_driver.h"

#include "core/error_state.h"
#include "core/md5.h"
#include "core/ui_callback.h"
#include "repo/arkive_connection.h"
#include "repo/disassembler_commands.h"
#include "repo/local_site.h"
#include "repo/packets_sites.h"
#include "repo/packets_users.h"
#include "repo/packets_worklists.h"
#include "repo/plain_fs.h"
#include "repo/revision_copies.h"
#include "tests/repo/disassembler_standin.h"
#include "tests/repo/test_server_client.h"
#include "tests/repo/work_dir_helpers.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/support/string_lists.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using strings_t = std::vector<std::string>;

// What the post-merge handlers of a test saw: every call with its result, the detail text and the calling
// thread, and how many of the handlers were destroyed. Shared with the handlers, which a watcher thread may
// destroy after the test stopped looking.
class merge_record_t
{
public:
  // One handler call: its result, the error detail at the time of the call, and the thread that
  // ran it. The thread lets tests tell a synchronous completion from the watcher's.
  struct call_t
  {
    int result;
    std::string detail;
    std::thread::id thread;
  };

  // Records under the lock and wakes every waiter. error_detail() is read here, inside the
  // handler's call, so it is the detail in force when the merge finished.
  void record_call(int result)
  {
    std::lock_guard lock(mutex_);
    calls_.push_back({result, error_detail(), std::this_thread::get_id()});
    changed_.notify_all();
  }
  // Counted apart from calls, because a refused merge destroys its handler without calling it.
  void record_destruction()
  {
    std::lock_guard lock(mutex_);
    ++destroyed_;
    changed_.notify_all();
  }
  // The calls once there is at least one (a test failure after 30 seconds without).
  std::vector<call_t> wait()
  {
    // wait_for with a predicate rechecks after spurious wakeups and gives false only on timeout.
    // The copy is returned either way, possibly empty, so callers still check its size.
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(30), [this] { return !calls_.empty(); }))
      << "the merge did not finish";
    return calls_;
  }
  std::vector<call_t> calls()
  {
    // A snapshot taken without waiting, for merges that complete synchronously or must not have
    // completed yet.
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The count of destroyed handlers once it has reached at least `count` (or 30 seconds have passed).
  int wait_destroyed(int count)
  {
    std::unique_lock lock(mutex_);
    // Unlike wait, a timeout is no failure here. The caller compares the count, which may also
    // exceed the one asked for.
    changed_.wait_for(lock, std::chrono::seconds(30), [this, count] { return destroyed_ >= count; });
    return destroyed_;
  }

private:
  // Guards calls_ and destroyed_, which handler threads and the test thread touch concurrently.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<call_t> calls_;
  int destroyed_ = 0;
};

// The handler merge_file takes over: it reports its call and its destruction to the record.
class recording_handler_t : public post_merge_handler_t
{
public:
  // Shares the record, so it stays valid however late a watcher destroys the handler.
  explicit recording_handler_t(std::shared_ptr<merge_record_t> record) : record_(std::move(record)) {}
  ~recording_handler_t() override { record_->record_destruction(); }
  // Copies are deleted, so each handler object is destroyed, and counted, once.
  recording_handler_t(const recording_handler_t &) = delete;
  recording_handler_t &operator=(const recording_handler_t &) = delete;
  void on_merge_finished(int result) override { record_->record_call(result); }

private:
  std::shared_ptr<merge_record_t> record_;
};

// Hands merge_file a fresh owning handler as the base type; the caller keeps only the shared
// record.
std::unique_ptr<post_merge_handler_t> reporting_to(const std::shared_ptr<merge_record_t> &record)
{
  return std::make_unique<recording_handler_t>(record);
}

// Makes every thread started from now on fail to start (its stack cannot be had), until it ends.
class thread_starts_fail_t
{
public:
  thread_starts_fail_t()
  {
    // Saves the current default thread attributes for the destructor.
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    // A stack of 2^50 bytes cannot be allocated, so starting a thread with the default attributes
    // fails instead.
    pthread_attr_setstacksize(&huge, size_t(1) << 50);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~thread_starts_fail_t()
  {
    // The defaults hold for every thread of the process, so they are restored as soon as the
    // object ends.
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  thread_starts_fail_t(const thread_starts_fail_t &) = delete;
  thread_starts_fail_t &operator=(const thread_starts_fail_t &) = delete;

private:
  pthread_attr_t saved_;
};

template <class Packet>
Packet body_as(const recorded_frame_t &frame, uint8_t type)
{
  // Parses the recorded body from its first byte as a Packet of the given type. A body that fails
  // to parse fails the test, but the packet is still returned.
  Packet packet(type);
  const uint8_t *cursor = frame.body.data();
  size_t remaining = frame.body.size();
  EXPECT_TRUE(packet.deserialize(cursor, remaining, 5));
  return packet;
}

// The requests the server received, one line each: the type's name and the fields that matter here.
strings_t describe_requests(const std::vector<recorded_frame_t> &frames)
{
  strings_t lines;
  for ( const recorded_frame_t &frame : frames )
  {
    switch ( frame.type )
    {
      case SYNC_ONE_FILE:
      {
        const auto p = body_as<sync_one_file_packet_t>(frame, frame.type);
        // The target is empty when the sync goes into the working file, which leaves a trailing
        // blank, as in "SYNC_ONE_FILE //depot/a.txt -1 ".
        lines.push_back("SYNC_ONE_FILE " + std::string(p.path.view()) + " " + std::to_string(p.revision) + " "
                        + std::string(p.target.view()));
        break;
      }
      case RESOLVE_FILE:
        lines.push_back("RESOLVE_FILE " + std::string(body_as<name_packet_t>(frame, frame.type).name.view()));
        break;
      case GET_ARKIVE_FILES:
      {
        const auto p = body_as<path_query_packet_t>(frame, frame.type);
        // Shows only the first pattern, or nothing when there is none, then the revision and the
        // options number.
        lines.push_back("GET_ARKIVE_FILES " + std::string(p.patterns.empty() ? "" : p.patterns[0].view()) + " "
                        + std::to_string(p.revision) + " " + std::to_string(p.options));
        break;
      }
      default:
        // Any other request type is shown as its number, so an unexpected request still breaks the
        // comparisons.
        lines.push_back("type " + std::to_string(frame.type));
        break;
    }
  }
  return lines;
}

// The server holds //depot/m.zdb and //depot/n.z64 at revision 1 on site ws and revision 2 made from
// another site; //depot/m.zdb is opened for edit on ws (so it needs a resolve), //depot/n.z64 is not;
// //depot/o.zdb exists only from the other site. The local site ws has its root in a scratch folder,
// with working files m.zdb, n.z64 and a.txt.
class MergeDriver : public test_server_fixture_t
{
protected:
  void SetUp() override
  {
    // TMPDIR is saved, then pointed at this test's own scratch folder before the server fixture
    // starts. TearDown puts the saved value back.
    saved_tmpdir_ = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", temp.path().c_str(), 1);
    test_server_fixture_t::SetUp();
    server_repository_t &repo = server.repository();
    repo.add_site("other", "bob", "/work/bob", "bob-pc");
    // Revision 1 of both databases, committed from site ws, is what the site holds.
    repo.commit_files("alice", "ws", "databases", {{"//depot/m.zdb", "v1"}, {"//depot/n.z64", "w1"}});
    // The other site made the same edits as the working files hold, so that merging the revisions that the
    // server writes into the copies leaves no conflict.
    repo.commit_files("bob", "other", "changes",
                      {{"//depot/m.zdb", "v1 edited"}, {"//depot/n.z64", "w1 edited"}, {"//depot/o.zdb", "o1"}});
    connection = connect_alice();
    ASSERT_NE(connection, nullptr);
    ASSERT_EQ(connection->edit_files(nullptr, paths({"//depot/m.zdb"}), 1), 0) << error_detail();
    // The edit request is cleared, so each test's list of received requests starts empty.
    server.clear_received();

    work.write("depot/m.zdb", "v1 edited");
    work.write("depot/n.z64", "w1 edited");
    work.write("depot/a.txt", "alpha edited");
    ASSERT_TRUE(private_temp_directory(&copies));
    // The root can only be set once work exists. site was built with an empty root over files.
    site.root = work.path().c_str();
  }

  std::string local(const char *name) const { return work.at(std::string("depot/") + name); }
  // Where a revision copy of that name sits in the private folder, for example copy("m.#2.zdb").
  std::string copy(const std::string &name) const { return std::string(copies.view()) + "/" + name; }
  // The names left in the private folder of revision copies.
  strings_t leftover_copies() const
  {
    strings_t names;
    for ( const fs::directory_entry &entry : fs::directory_iterator(copies.c_str()) )
      names.push_back(entry.path().filename().string());
    return names;
  }
  // Every request the server received since the last clear_received, rendered by
  // describe_requests.
  strings_t received() const { return describe_requests(server.received()); }
  void TearDown() override { setenv("TMPDIR", saved_tmpdir_.c_str(), 1); }

  scratch_dir_t temp; // the temporary directory of this test alone
  disassembler_standin_t standin;
  scratch_dir_t work;
  process_fs_t files;
  // Holds the address of files, which is declared above it and so outlives it.
  local_site_t site {"ws", "", &files};
  // Some tests reset it to drop the connection while a merge still runs.
  std::unique_ptr<rpc_arkive_connection_t> connection;
  // Tests that need no user interface reset it, and ui_callback is then expected to be null.
  std::unique_ptr<recording_ui_callback_t> ui = std::make_unique<recording_ui_callback_t>();
  // Shared with the handlers given to merge_file, which a watcher may still hold after the test
  // body returns.
  const std::shared_ptr<merge_record_t> record = std::make_shared<merge_record_t>();
  // The private folder of revision copies, filled in by private_temp_directory in SetUp.
  qstring copies;

private:
  std::string saved_tmpdir_;
};

//--------------------------------------------------------------------------
// Revisions and digests.

TEST_F(MergeDriver, ResolveRevisionAsksOnlyForLastAndCurrent)
{
  // In these tests -1 is the last revision, -3 the site's current one and -4 the working file, as
  // the fetch titles below show. Positive numbers are literal.
  const struct
  {
    const char *path;
    int32_t revision;
    int32_t expected;
    strings_t requests;
  } cases[] = {
    {"//depot/m.zdb", -1, 2, {"GET_ARKIVE_FILES //depot/m.zdb -1 3"}},
    {"//depot/m.zdb", -3, 1, {"GET_ARKIVE_FILES //depot/m.zdb -3 1"}},
    {"//depot/m.zdb", 7, 7, {}},
    {"//depot/m.zdb", -4, -4, {}},
    {"//depot/missing.zdb", -1, -1, {"GET_ARKIVE_FILES //depot/missing.zdb -1 3"}},
    {"//depot/...", -1, -1, {"GET_ARKIVE_FILES //depot/... -1 3"}}, // more than one file
  };
  // -1 resolves to 2 through one query with options 3, and -3 resolves to the site's 1 through a
  // query with options 1. 7 and -4 come back unchanged without any request. A missing path, or a
  // pattern matching two files, gives -1 after its query.
  for ( const auto &c : cases )
  {
    server.clear_received();
    EXPECT_EQ(connection->resolve_revision(c.path, c.revision), c.expected) << c.path << " " << c.revision;
    EXPECT_EQ(received(), c.requests) << c.path << " " << c.revision;
  }
}

TEST_F(MergeDriver, RevisionDigestFromTheServerOrTheWorkingFile)
{
  // The MD5 of a text, computed with the project's md5 functions, as the 16 bytes revision_digest
  // should fill.
  const auto md5_of = [](const std::string &text) {
    md5_context_t md5;
    md5_init(&md5);
    md5_update(&md5, text.data(), text.size());
    std::vector<uint8_t> digest(16);
    md5_final(digest.data(), &md5);
    return digest;
  };
  const struct
  {
    const char *path;
    int32_t revision;
    int code;
    std::vector<uint8_t> expected;
  } cases[] = {
    {"//depot/m.zdb", -1, 0, md5_of("v1 edited")},
    {"//depot/m.zdb", 1, 0, md5_of("v1")},
    {"//depot/m.zdb", -4, 0, md5_of("v1 edited")},
    {"//depot/missing.zdb", -1, 33, {}},
    {"//depot/m.zdb", 9, 33, {}},
  };
  for ( const auto &c : cases )
  {
    // Prefilled with 0xEE so that an unfilled digest cannot match; it is compared only when the
    // call succeeds.
    std::vector<uint8_t> digest(16, 0xEE);
    const std::string working = local("m.zdb");
    // working is the path used for -4. -1 hashes revision 2 ("v1 edited"), 1 hashes "v1", and -4
    // hashes the working file, whose text equals revision 2. A missing file, or revision 9 beyond
    // the last, gives 33.
    EXPECT_EQ(revision_digest(digest.data(), connection.get(), site, c.path, working.c_str(), c.revision), c.code)
      << c.path << " " << c.revision;
    if ( c.code == 0 )
    {
      EXPECT_EQ(digest, c.expected) << c.path << " " << c.revision;
    }
  }
}

TEST_F(MergeDriver, FetchRevisionGivesTheWorkingFileOrAPrivateCopy)
{
  qstring path, title;
  bool temporary = true;
  // -4 needs no request: the result is the working file itself, not temporary, titled with its own
  // path.
  ASSERT_EQ(connection->fetch_revision(&path, &temporary, &title, site, "//depot/m.zdb", -4), 0);
  EXPECT_EQ(path, local("m.zdb"));
  EXPECT_FALSE(temporary);
  EXPECT_EQ(title, local("m.zdb"));
  EXPECT_TRUE(received().empty());

  const struct
  {
    int32_t revision;
    const char *name;
    const char *title;
  } cases[] = {
    {-1, "m.#last.zdb", "//depot/m.zdb#last"},
    {-3, "m.#current.zdb", "//depot/m.zdb#current"},
    {2, "m.#2.zdb", "//depot/m.zdb#2"},
  };
  // Server revisions are synced into the private folder as name.#tag.ext, where tag is last,
  // current or the number. They are marked temporary and titled depot path#tag.
  for ( const auto &c : cases )
  {
    server.clear_received();
    ASSERT_EQ(connection->fetch_revision(&path, &temporary, &title, site, "//depot/m.zdb", c.revision), 0)
      << error_detail();
    EXPECT_EQ(path, copy(c.name));
    EXPECT_TRUE(temporary);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(received(), strings_t {"SYNC_ONE_FILE //depot/m.zdb " + std::to_string(c.revision) + " " + copy(c.name)});
  }
}

TEST_F(MergeDriver, FailedFetchLeavesNoCopyAndTheOutputsAlone)
{
  const struct
  {
    const char *path;
    int32_t revision;
    int code;
    const char *detail;
    size_t requests;
  } cases[] = {
    {"//depot/m.zdb", 9, 32, "9", 1},
    {"//depot/o.zdb", -3, 29, "//depot/o.zdb", 1},
    {"//depot/../m.zdb", -1, 42, "//depot/../m.zdb", 0},
    {"/depot/m.zdb", -4, 42, "/depot/m.zdb", 0},
  };
  for ( const auto &c : cases )
  {
    server.clear_received();
    // Sentinel outputs and a false temporary flag: a failed fetch must leave all three as they
    // were.
    qstring path("untouched"), title("untouched");
    bool temporary = false;
    // Revision 9 does not exist, and o.zdb was never on the site, so its current revision fails;
    // each of these costs one request. A ".." component or a single leading slash is refused with
    // no request at all.
    EXPECT_EQ(connection->fetch_revision(&path, &temporary, &title, site, c.path, c.revision), c.code) << c.path;
    EXPECT_EQ(error_detail(), c.detail) << c.path;
    EXPECT_EQ(path, "untouched");
    EXPECT_EQ(title, "untouched");
    EXPECT_FALSE(temporary);
    EXPECT_EQ(received().size(), c.requests) << c.path;
  }
  // No case leaves a copy in the private folder.
  EXPECT_EQ(leftover_copies(), strings_t {});
}

//--------------------------------------------------------------------------
// Diffs.

TEST_F(MergeDriver, DiffRefusesToCompareAFileWithItself)
{
  // A null path2 means the first path again. -1 against -1 resolves twice, -1 against 2 and -3
  // against 1 are equal after one resolve, and -4 against -4 is equal without any request.
  const struct
  {
    const char *path2;
    int32_t revision1;
    int32_t revision2;
    strings_t requests;
  } cases[] = {
    {nullptr, -1, -1, {"GET_ARKIVE_FILES //depot/m.zdb -1 3", "GET_ARKIVE_FILES //depot/m.zdb -1 3"}},
    {"//depot/m.zdb", -1, 2, {"GET_ARKIVE_FILES //depot/m.zdb -1 3"}},
    {nullptr, -3, 1, {"GET_ARKIVE_FILES //depot/m.zdb -3 1"}},
    {nullptr, -4, -4, {}},
  };
  for ( const auto &c : cases )
  {
    server.clear_received();
    // The refusal goes to standard output, which is captured around each call, and the call still
    // returns 0.
    testing::internal::CaptureStdout();
    EXPECT_EQ(connection->diff_revisions(site, "//depot/m.zdb", c.revision1, c.path2, c.revision2, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cowardly refusing to compare a file against itself\n");
    EXPECT_EQ(received(), c.requests) << c.revision1 << " " << c.revision2;
  }
  EXPECT_TRUE(standin.runs().empty());
  EXPECT_EQ(leftover_copies(), strings_t {});
}

TEST_F(MergeDriver, DiffOfTheSitesRevisionAgainstTheWorkingFile)
{
  // The site's current revision on the left, the working file on the right.
  ASSERT_EQ(connection->diff_revisions(site, "//depot/m.zdb", -3, nullptr, -4, nullptr), 0) << error_detail();
  const std::string current = copy("m.#current.zdb");
  // -3 is resolved, fetched into the copy, then queried again with options 3.
  EXPECT_EQ(received(), (strings_t {"GET_ARKIVE_FILES //depot/m.zdb -3 1", "SYNC_ONE_FILE //depot/m.zdb -3 " + current,
                                    "GET_ARKIVE_FILES //depot/m.zdb -3 3"}));
  const std::vector<standin_run_t> runs = standin.wait_for_runs(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, "zuk");
  // The left side is a temporary copy and the right side the working file, hence delete_local=on
  // and delete_remote=off. -MTL and -MTR carry the titles, -MR the working file, and the copy ends
  // the list.
  EXPECT_EQ(runs[0].args,
            (strings_t {"-Omerge:policy=diff:delete_local=on:delete_remote=off:batch=off", "-MTL//depot/m.zdb#current",
                        "-MTR" + local("m.zdb"), "-MR" + local("m.zdb"), current}));
  // The disassembler removes the copy it was told is temporary; the working file stays.
  for ( int i = 0; i < 6000 && !leftover_copies().empty(); ++i )
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // After at most 6000 polls of 5 ms, 30 seconds, the copy must be gone.
  EXPECT_EQ(leftover_copies(), strings_t {});
  EXPECT_EQ(work.read("depot/m.zdb"), "v1 edited");
}

TEST_F(MergeDriver, DiffOfTwoServerRevisionsWithATemplate)
{
  // Both sides are server revisions of n.z64, so both are fetched as copies and zuk64 runs. %[ and
  // %] become the titles, %< and %> become on for the two temporary copies, and %l and %r become
  // the copy paths.
  ASSERT_EQ(connection->diff_revisions(site, "//depot/n.z64", 1, "//depot/n.z64", -1, "%[ %] %< %> %l %r"), 0)
    << error_detail();
  const std::vector<standin_run_t> runs = standin.wait_for_runs(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, "zuk64");
  EXPECT_EQ(runs[0].args,
            (strings_t {"//depot/n.z64#1", "//depot/n.z64#2", "on", "on", copy("n.#1.z64"), copy("n.#2.z64")}));
}

TEST_F(MergeDriver, IdenticalRevisionsAreLoggedAndNothingIsLaunched)
{
  // Revision -1, that is 2, holds the same "v1 edited", so the two digests match.
  work.write("depot/m.zdb", "v1 edited");
  ASSERT_EQ(connection->diff_revisions(site, "//depot/m.zdb", -1, nullptr, -4, nullptr), 0) << error_detail();
  const std::vector<ui_request_record_t> logged = ui->requests_of(ui_code_log);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].text, "files //depot/m.zdb#2 and " + local("m.zdb") + " are identical\n");
  EXPECT_TRUE(standin.runs().empty());
  EXPECT_EQ(leftover_copies(), strings_t {}); // no disassembler will remove the copy
}

TEST_F(MergeDriver, DiffRunsEvenWhenADigestCannotBeHad)
{
  // gone.zdb has no working file, so -4 gives no digest. That is logged, and the diff launches
  // anyway.
  ASSERT_EQ(connection->diff_revisions(site, "//depot/m.zdb", -1, "//depot/gone.zdb", -4, nullptr), 0)
    << error_detail();
  const std::vector<ui_request_record_t> logged = ui->requests_of(ui_code_log);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].text, "cannot get md5 for file " + local("gone.zdb") + "\n");
  EXPECT_EQ(standin.wait_for_runs(1).size(), 1u);
}

TEST_F(MergeDriver, FailedDiffsLeaveNoCopies)
{
  const struct
  {
    const char *name;
    const char *path1;
    int32_t revision1;
    const char *path2;
    int32_t revision2;
    int code;
    std::string detail;
  } cases[] = {
    {"second side invalid", "//depot/m.zdb", -1, "//depot//m.zdb", -4, 42, "//depot//m.zdb"},
    {"second side missing", "//depot/m.zdb", -1, "//depot/gone.zdb", 1, 3, "//depot/gone.zdb"},
    {"first side missing", "//depot/gone.zdb", 1, "//depot/m.zdb", -1, 3, "//depot/gone.zdb"},
    {"not databases", "//depot/a.txt", -1, "//depot/a.txt", -4, 33, "Currently only ZUK databases can be merged"},
  };
  for ( const auto &c : cases )
  {
    // A doubled slash is refused as invalid, and a missing path fails with 3 on either side. Two
    // text files fail the database check with 33. Any copy fetched before the failure must be
    // removed.
    EXPECT_EQ(connection->diff_revisions(site, c.path1, c.revision1, c.path2, c.revision2, nullptr), c.code) << c.name;
    EXPECT_EQ(error_detail(), c.detail) << c.name;
    EXPECT_EQ(leftover_copies(), strings_t {}) << c.name;
  }
  EXPECT_TRUE(standin.runs().empty());
}

//--------------------------------------------------------------------------
// Merges that never launch the disassembler.

TEST_F(MergeDriver, KeepLocalAndTakeRemoteCallTheHandlerAtOnce)
{
  const struct
  {
    int method;
    const char *path;
    int code;
    std::string detail;
    strings_t requests;
  } cases[] = {
    {merge_keep_local, "//depot/m.zdb", 0, "", {"RESOLVE_FILE //depot/m.zdb"}},
    {merge_keep_local, "//depot/a.txt", 34, "//depot/a.txt", {"RESOLVE_FILE //depot/a.txt"}},
    {merge_take_remote,
     "//depot/a.txt",
     34,
     "//depot/a.txt",
     {"SYNC_ONE_FILE //depot/a.txt -1 ", "RESOLVE_FILE //depot/a.txt"}},
    {merge_take_remote, "//depot/gone.txt", 3, "//depot/gone.txt", {"SYNC_ONE_FILE //depot/gone.txt -1 "}},
  };
  // keep_local only resolves. take_remote syncs revision -1 into the working file (empty target)
  // and then resolves, but stops after a failed sync. a.txt is not opened for edit, so its resolve
  // is refused with 34.
  for ( const auto &c : cases )
  {
    server.clear_received();
    const auto calls = std::make_shared<merge_record_t>();
    error_arg_text(0, nullptr);
    // These methods launch nothing, so the template is not used.
    EXPECT_EQ(connection->merge_file(site, c.path, c.method, reporting_to(calls), "unused"), c.code) << c.path;
    const std::vector<merge_record_t::call_t> seen = calls->calls();
    ASSERT_EQ(seen.size(), 1u) << c.path;
    EXPECT_EQ(seen[0].result, c.code) << c.path;
    // The handler runs synchronously on the calling thread, with the code merge_file returns.
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
    if ( c.code != 0 )
    {
      EXPECT_EQ(seen[0].detail, c.detail) << c.path;
    }
    EXPECT_EQ(received(), c.requests) << c.path;
  }
  // The successful keep_local resolve moved the site's m.zdb to revision 2.
  EXPECT_EQ(server.repository().site_revision("ws", "//depot/m.zdb"), 2);
  EXPECT_TRUE(standin.runs().empty());
  // Nothing was sent to the user interface to run.
  EXPECT_TRUE(ui->requests_of(ui_code_exec_request).empty());
}

TEST_F(MergeDriver, TakeRemoteWithoutAHandler)
{
  // Handler and template may both be null. m.zdb is opened for edit, so the sync and the resolve
  // both succeed.
  EXPECT_EQ(connection->merge_file(site, "//depot/m.zdb", merge_take_remote, nullptr, nullptr), 0) << error_detail();
  EXPECT_EQ(received(), (strings_t {"SYNC_ONE_FILE //depot/m.zdb -1 ", "RESOLVE_FILE //depot/m.zdb"}));
}

TEST_F(MergeDriver, InvalidPathsAreRefusedBeforeAnything)
{
  // For each method from 1 to 6, the "./" component is refused before any request or handler call.
  for ( int method = 1; method <= 6; ++method )
  {
    EXPECT_EQ(connection->merge_file(site, "//depot/./m.zdb", method, reporting_to(record), nullptr), 42);
    EXPECT_EQ(error_detail(), "//depot/./m.zdb");
  }
  EXPECT_TRUE(record->calls().empty());
  EXPECT_TRUE(received().empty());
}

TEST_F(MergeDriver, FailedFetchOfACopyReturnsItsCodeWithoutTheHandler)
{
  // A disassembler merge first fetches the base, the site's current revision -3, as name.base.ext,
  // but o.zdb has none on ws.
  EXPECT_EQ(connection->merge_file(site, "//depot/o.zdb", merge_auto_safe, reporting_to(record), nullptr), 29);
  EXPECT_EQ(error_detail(), "//depot/o.zdb");
  EXPECT_EQ(received(), strings_t {"SYNC_ONE_FILE //depot/o.zdb -3 " + copy("o.base.zdb")});
  EXPECT_TRUE(record->calls().empty());
  EXPECT_EQ(leftover_copies(), strings_t {});
  EXPECT_TRUE(standin.runs().empty());
}

TEST_F(MergeDriver, AFailedLaunchCompletesTheMergeOnceWith33)
{
  // a.txt gets its base and remote copies, then the launch is refused because a.txt is not a
  // database. The handler runs once, synchronously, with 33 and the same detail merge_file leaves.
  EXPECT_EQ(connection->merge_file(site, "//depot/a.txt", merge_auto_safe, reporting_to(record), nullptr), 33);
  const std::vector<merge_record_t::call_t> calls = record->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].result, 33);
  EXPECT_EQ(calls[0].detail, "Currently only ZUK databases can be merged");
  EXPECT_EQ(error_detail(), "Currently only ZUK databases can be merged");
  EXPECT_EQ(received(), (strings_t {"SYNC_ONE_FILE //depot/a.txt -3 " + copy("a.base.txt"),
                                    "SYNC_ONE_FILE //depot/a.txt -1 " + copy("a.remote.txt")}));
  // Both copies are removed after the failed launch.
  EXPECT_EQ(leftover_copies(), strings_t {});
  EXPECT_TRUE(standin.runs().empty());
}

//--------------------------------------------------------------------------
// Merges by the disassembler.

TEST_F(MergeDriver, EveryDisassemblerMethodWithItsDefaultArguments)
{
  const struct
  {
    int method;
    strings_t options;
  } cases[] = {
    {merge_auto_safe, {"-A", "-Omerge:save:policy=postpone:batch=on"}},
    {merge_auto_local, {"-A", "-Omerge:save:policy=local:batch=on"}},
    {merge_auto_remote, {"-A", "-Omerge:save:policy=remote:batch=on"}},
    {merge_interactive, {"-Omerge:save:policy=postpone:batch=off"}},
  };
  standin.unpack();
  size_t runs = 0;
  for ( const auto &c : cases )
  {
    SCOPED_TRACE("method " + std::to_string(c.method));
    // Each round reopens m.zdb for edit and has the other site commit a new revision, so every
    // merge has a fresh remote side and a file to resolve.
    ASSERT_EQ(connection->edit_files(nullptr, paths({"//depot/m.zdb"}), 1), 0);
    server.repository().commit_files("bob", "other", "again", {{"//depot/m.zdb", "v" + std::to_string(c.method)}});
    server.clear_received();
    ui->clear();
    const auto calls = std::make_shared<merge_record_t>();

    ASSERT_EQ(connection->merge_file(site, "//depot/m.zdb", c.method, reporting_to(calls), nullptr), 0)
      << error_detail();
    const std::vector<merge_record_t::call_t> seen = calls->wait();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].result, 0) << seen[0].detail;
    EXPECT_NE(seen[0].thread, std::this_thread::get_id()); // the watcher completed it

    const std::vector<standin_run_t> recorded = standin.runs();
    ASSERT_EQ(recorded.size(), ++runs);
    strings_t expected = c.options;
    // The default arguments: the method's options, then base, remote and the working file as the
    // target.
    expected.insert(expected.end(), {"-MB" + copy("m.base.zdb"), "-MR" + copy("m.remote.zdb"), local("m.zdb")});
    EXPECT_EQ(recorded.back().program, "zuk");
    EXPECT_EQ(recorded.back().args, expected);

    // The base fetch, the remote fetch, then the resolve once the merge has succeeded.
    EXPECT_EQ(received(),
              (strings_t {"SYNC_ONE_FILE //depot/m.zdb -3 " + copy("m.base.zdb"),
                          "SYNC_ONE_FILE //depot/m.zdb -1 " + copy("m.remote.zdb"), "RESOLVE_FILE //depot/m.zdb"}));
    const std::vector<ui_request_record_t> completions = ui->requests_of(ui_code_exec_request);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].kind, 0); // the watcher waits for the GUI thread
    // The completion marker is gone after completion.
    EXPECT_FALSE(work.exists("depot/m.zdb_ok"));
    EXPECT_EQ(leftover_copies(), strings_t {}); // both copies and every component file
  }
  // Four rounds each add a revision on top of 2 and resolve to it, leaving the site at 6.
  EXPECT_EQ(server.repository().site_revision("ws", "//depot/m.zdb"), 6);
}

TEST_F(MergeDriver, SixtyFourBitDatabaseWhoseResolveFails)
{
  // //depot/n.z64 is not opened on the site: the server refuses the resolve after a complete merge.
  ASSERT_EQ(
    connection->merge_file(site, "//depot/n.z64", merge_auto_local, reporting_to(record), "-O%i -MB%b -MR%r %l"), 0);
  const std::vector<merge_record_t::call_t> calls = record->wait();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].result, 34);
  EXPECT_EQ(calls[0].detail, "//depot/n.z64");
  const std::vector<standin_run_t> runs = standin.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, "zuk64");
  EXPECT_EQ(runs[0].args, (strings_t {"-O", "-MB" + copy("n.base.z64"), "-MR" + copy("n.remote.z64"), local("n.z64")}));
  EXPECT_EQ(received().back(), "RESOLVE_FILE //depot/n.z64");
  EXPECT_EQ(leftover_copies(), strings_t {});
}

TEST_F(MergeDriver, OutcomesJudgedByExitCodeAndMarker)
{
  const std::string m = local("m.zdb");
  const struct
  {
    const char *name;
    int method;
    const char *variable;
    const char *value; // the variable's value; null: the default arguments
    int exit_code;     // -1: the stand-in does its work
    std::string detail;
  } cases[] = {
    {"exit code", merge_auto_safe, nullptr, nullptr, 3, m + ": merge was not finished, exit code 3"},
    {"exit code of an interactive merge", merge_interactive, nullptr, nullptr, 1,
     m + ": merge was not finished, exit code 1"},
    {"empty automatic template", merge_auto_safe, "ARKIVE_AUTO_MERGE", "", -1,
     m + ": some conflicts remain, please resolve manually"},
    {"automatic merge without a marker", merge_auto_remote, "ARKIVE_RMERGE", "-Omerge:policy=remote", -1,
     m + ": some conflicts remain, please resolve manually"},
    {"interactive merge without a marker", merge_interactive, "ARKIVE_MANUAL_MERGE", "-Omerge:policy=postpone", -1,
     m + ": merge has not been completed yet"},
  };
  // Runs accumulate across cases and are counted as in the previous test.
  size_t runs = 0;
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.name);
    // A variable replaces the default arguments of the method it is paired with: ARKIVE_AUTO_MERGE
    // with auto_safe, ARKIVE_RMERGE with auto_remote, ARKIVE_MANUAL_MERGE with interactive.
    if ( c.variable != nullptr )
      setenv(c.variable, c.value, 1);
    // A forced nonzero exit fails the merge with its code, whatever else happened.
    if ( c.exit_code >= 0 )
      standin.exit_with(c.exit_code);
    work.write("depot/m.zdb_ok", ""); // a marker left by an earlier run must not count
    if ( c.exit_code < 0 )
      fs::remove(work.at("depot/m.zdb_ok"));
    server.clear_received();
    const auto calls = std::make_shared<merge_record_t>();

    ASSERT_EQ(connection->merge_file(site, "//depot/m.zdb", c.method, reporting_to(calls), nullptr), 0)
      << error_detail();
    const std::vector<merge_record_t::call_t> seen = calls->wait();
    ASSERT_EQ(seen.size(), 1u);
    // Every case fails with 33. The detail names the exit code, the remaining conflicts of an
    // automatic merge, or an interactive merge left unfinished.
    EXPECT_EQ(seen[0].result, 33);
    EXPECT_EQ(seen[0].detail, c.detail);
    EXPECT_EQ(standin.runs().size(), ++runs);
    EXPECT_EQ(received().size(), 2u); // the two fetches and no resolve
    EXPECT_FALSE(work.exists("depot/m.zdb_ok"));
    EXPECT_EQ(leftover_copies(), strings_t {});
    // The environment is cleaned each round so that no setting leaks into the next case.
    if ( c.variable != nullptr )
      unsetenv(c.variable);
    unsetenv("ZUK_STANDIN_EXIT");
  }
  // No case resolved anything, so the site stays at revision 1.
  EXPECT_EQ(server.repository().site_revision("ws", "//depot/m.zdb"), 1);
}

TEST_F(MergeDriver, AMarkerLeftByAnEarlierRunDoesNotCompleteTheMerge)
{
  // The disassembler ends without merging anything: only a stale marker could make the merge look complete.
  setenv("ARKIVE_MANUAL_MERGE", "-Omerge:policy=postpone", 1);
  work.write("depot/m.zdb_ok", "");
  ASSERT_EQ(connection->merge_file(site, "//depot/m.zdb", merge_interactive, reporting_to(record), nullptr), 0);
  const std::vector<merge_record_t::call_t> calls = record->wait();
  // Unset right after the wait, before a failing assertion could end the test and leave it set.
  unsetenv("ARKIVE_MANUAL_MERGE");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].result, 33);
  EXPECT_EQ(calls[0].detail, local("m.zdb") + ": merge has not been completed yet");
  EXPECT_EQ(standin.runs().size(), 1u);
  EXPECT_EQ(received().size(), 2u); // the two fetches and no resolve
  // The stale marker is removed, even though it did not count.
  EXPECT_FALSE(work.exists("depot/m.zdb_ok"));
  EXPECT_EQ(leftover_copies(), strings_t {});
  EXPECT_EQ(server.repository().site_revision("ws", "//depot/m.zdb"), 1);
}

// merge_file owns the handler: it is destroyed once, after its call, or uncalled when the merge is refused.
TEST_F(MergeDriver, TheHandlerIsDestroyedOnceWhateverTheOutcome)
{
  const struct
  {
    const char *name;
    const char *path;
    int method;
    int code;
    size_t calls;
  } cases[] = {
    {"disassembler merge completed by the watcher", "//depot/m.zdb", merge_auto_safe, 0, 1},
    {"invalid path", "//depot/./m.zdb", merge_auto_safe, 42, 0},
    {"copy that cannot be fetched", "//depot/o.zdb", merge_auto_safe, 29, 0},
    {"disassembler that cannot be launched", "//depot/a.txt", merge_auto_safe, 33, 1},
    {"keep local of a file the server refuses to resolve", "//depot/a.txt", merge_keep_local, 34, 1},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.name);
    const auto seen = std::make_shared<merge_record_t>();
    // The outcomes are completion by the watcher, refusal before any handler call, and failure
    // after a call on this thread.
    EXPECT_EQ(connection->merge_file(site, c.path, c.method, reporting_to(seen), nullptr), c.code) << error_detail();
    // Waits for the call first when one is expected, so the destruction counted comes after it.
    if ( c.calls != 0 )
      (void)seen->wait();
    // One destruction per handler, whether or not it was called.
    EXPECT_EQ(seen->wait_destroyed(1), 1);
    EXPECT_EQ(seen->calls().size(), c.calls);
  }
  EXPECT_EQ(leftover_copies(), strings_t {});
}

TEST_F(MergeDriver, EnvironmentArgumentsReplaceTheTemplate)
{
  setenv("ARKIVE_AUTO_MERGE", "-Omerge:policy=postpone -MB%b -MR%r %l", 1);
  // The variable wins over the template passed in, so "-ignored" never appears.
  ASSERT_EQ(connection->merge_file(site, "//depot/m.zdb", merge_auto_safe, reporting_to(record), "-ignored %l"), 0);
  EXPECT_EQ(record->wait()[0].result, 0);
  const std::vector<standin_run_t> runs = standin.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, (strings_t {"-Omerge:policy=postpone", "-MB" + copy("m.base.zdb"),
                                      "-MR" + copy("m.remote.zdb"), local("m.zdb")}));
}

TEST_F(MergeDriver, AnEmptyTemplateStaysEmpty)
{
  ASSERT_EQ(connection->merge_file(site, "//depot/m.zdb", merge_interactive, reporting_to(record), ""), 0);
  const std::vector<merge_record_t::call_t> calls = record->wait();
  EXPECT_EQ(calls[0].result, 33);
  EXPECT_EQ(calls[0].detail, local("m.zdb") + ": merge has not been completed yet");
  EXPECT_EQ(standin.runs().at(0).args, strings_t {});
}

TEST_F(MergeDriver, MergeReturnsWhileTheDisassemblerRuns)
{
  standin.hold();
  // merge_file returns 0 once the disassembler is started, without waiting for it to end.
  ASSERT_EQ(connection->merge_file(site, "//depot/m.zdb", merge_auto_safe, reporting_to(record), nullptr), 0);
  standin.wait_for_runs(1);
  EXPECT_TRUE(record->calls().empty());
  EXPECT_EQ(leftover_copies().size(), 2u); // the copies stay while the disassembler works on them
  // Only the two fetches so far; the resolve waits for the end of the run.
  EXPECT_EQ(received().size(), 2u);

  standin.release();
  const std::vector<merge_record_t::call_t> calls = record->wait();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].result, 0);
  EXPECT_EQ(received().back(), "RESOLVE_FILE //depot/m.zdb");
  EXPECT_EQ(leftover_copies(), strings_t {});
}

TEST_F(MergeDriver, WithoutAHandlerTheMergeIsWaitedFor)
{
  // With no handler, merge_file blocks until the disassembler ends and the resolve is done, yet
  // the completion still makes one user-interface request.
  EXPECT_EQ(connection->merge_file(site, "//depot/m.zdb", merge_auto_local, nullptr, nullptr), 0) << error_detail();
  EXPECT_EQ(standin.runs().size(), 1u);
  EXPECT_EQ(received().back(), "RESOLVE_FILE //depot/m.zdb");
  EXPECT_EQ(ui->requests_of(ui_code_exec_request).size(), 1u);
  EXPECT_EQ(leftover_copies(), strings_t {});

  // A forced exit code makes the waited merge return 33 directly, with the exit code in the
  // detail.
  standin.exit_with(4);
  EXPECT_EQ(connection->merge_file(site, "//depot/n.z64", merge_auto_local, nullptr, nullptr), 33);
  EXPECT_EQ(error_detail(), local("n.z64") + ": merge was not finished, exit code 4");
}

TEST_F(MergeDriver, NoWatcherThreadMeansTheMergeIsWaitedForHere)
{
  int code = -1;
  {
    // Scoped to the merge_file call, so threads started afterwards start normally.
    thread_starts_fail_t no_threads;
    code = connection->merge_file(site, "//depot/m.zdb", merge_auto_safe, reporting_to(record), nullptr);
  }
  EXPECT_EQ(code, 0) << error_detail();
  const std::vector<merge_record_t::call_t> calls = record->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].result, 0);
  // No watcher could start, so the merge was waited for and completed on the test thread.
  EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
  EXPECT_EQ(received().back(), "RESOLVE_FILE //depot/m.zdb");
  EXPECT_EQ(leftover_copies(), strings_t {});
}

TEST_F(MergeDriver, AConnectionGoneBeforeTheMergeEndsIsNotUsed)
{
  standin.hold();
  ASSERT_EQ(connection->merge_file(site, "//depot/m.zdb", merge_auto_safe, reporting_to(record), nullptr), 0);
  standin.wait_for_runs(1);
  // The connection is destroyed while the disassembler still runs, and the earlier requests are
  // then cleared.
  connection.reset();
  server.clear_received();
  standin.release();
  const std::vector<merge_record_t::call_t> calls = record->wait();
  ASSERT_EQ(calls.size(), 1u);
  // The completion reports 53 and sends no resolve, so the site stays at revision 1.
  EXPECT_EQ(calls[0].result, 53);
  EXPECT_TRUE(received().empty());
  EXPECT_EQ(leftover_copies(), strings_t {});
  EXPECT_EQ(server.repository().site_revision("ws", "//depot/m.zdb"), 1);
}

TEST_F(MergeDriver, AConnectionDestroyedWhileTheWatcherResolvesWaitsForTheResolve)
{
  // The completion runs on the watcher, whose RESOLVE_FILE the server answers late; meanwhile the owner
  // destroys the connection.
  ui.reset();
  server_fault_t slow;
  slow.action = server_fault_t::delay_reply;
  slow.on_type = RESOLVE_FILE;
  slow.delay_ms = 300;
  // Only the reply to RESOLVE_FILE is held back, by 300 ms.
  server.add_fault(slow);
  ASSERT_EQ(connection->merge_file(site, "//depot/m.zdb", merge_auto_safe, reporting_to(record), nullptr), 0);
  // Polls up to 3000 times 10 ms until the resolve reaches the server, so the reset below falls
  // while its reply is pending.
  for ( int i = 0; i < 3000 && (received().empty() || received().back() != "RESOLVE_FILE //depot/m.zdb"); ++i )
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(received().back(), "RESOLVE_FILE //depot/m.zdb");
  // The connection's destruction must wait for the watcher's resolve; the completion then sees 0
  // and the site reaches revision 2.
  connection.reset();
  const std::vector<merge_record_t::call_t> calls = record->wait();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].result, 0) << calls[0].detail;
  EXPECT_EQ(leftover_copies(), strings_t {});
  EXPECT_EQ(server.repository().site_revision("ws", "//depot/m.zdb"), 2);
}

TEST_F(MergeDriver, WithoutAUserInterfaceTheCompletionRunsOnTheWatcher)
{
  ui.reset();
  // With no callback installed, no request can go to a GUI thread.
  ASSERT_EQ(ui_callback, nullptr);
  ASSERT_EQ(connection->merge_file(site, "//depot/m.zdb", merge_auto_safe, reporting_to(record), nullptr), 0);
  const std::vector<merge_record_t::call_t> calls = record->wait();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].result, 0);
  // The completion ran on the watcher thread.
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());
  EXPECT_EQ(leftover_copies(), strings_t {});
}

// A user interface whose application object is gone: GUI-thread requests are answered -1 and never run.
int64_t no_application(int32_t code, ...)
{
  // Has the variadic shape of the user-interface callback. Requests to run code are refused with
  // -1, and everything else is answered 0.
  return code == ui_code_exec_request ? -1 : 0;
}

TEST_F(MergeDriver, ARequestTheUserInterfaceCannotRunIsRunByTheWatcher)
{
  ui.reset();
  // Installed after the recording interface is gone, and cleared again once the merge has
  // completed.
  ui_callback = &no_application;
  ASSERT_EQ(connection->merge_file(site, "//depot/m.zdb", merge_auto_safe, reporting_to(record), nullptr), 0);
  const std::vector<merge_record_t::call_t> calls = record->wait();
  ui_callback = nullptr;
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].result, 0);
  EXPECT_EQ(received().back(), "RESOLVE_FILE //depot/m.zdb");
  EXPECT_EQ(leftover_copies(), strings_t {});
}

// A site whose merge jobs are counted, to show that merge_file takes its job from the site.
class counting_site_t : public local_site_t
{
public:
  using local_site_t::local_site_t;
  // Counts each job, then hands out the base class's.
  std::unique_ptr<merge_job_t> new_merge_job() override
  {
    ++jobs;
    return local_site_t::new_merge_job();
  }
  int jobs = 0;
};

TEST_F(MergeDriver, TheJobComesFromTheSite)
{
  // The same site name and root as site, over the same file system.
  counting_site_t counting("ws", work.path().c_str(), &files);
  ASSERT_EQ(connection->merge_file(counting, "//depot/m.zdb", merge_auto_safe, nullptr, nullptr), 0);
  // The second call, a keep_local, returns 35 and asks the site for no job; only the disassembler
  // merge takes one.
  ASSERT_EQ(connection->merge_file(counting, "//depot/m.zdb", merge_keep_local, nullptr, nullptr), 35);
  EXPECT_EQ(counting.jobs, 1);
}

TEST(MergeJob, MethodsOtherThanTheDisassemblersAreAnInternalError)
{
  // 0 and 7 lie outside the methods used in these tests, and keep_local and take_remote are not
  // disassembler methods. start must die with "internal error 2608" for each.
  const int methods[] = {0, merge_keep_local, merge_take_remote, 7};
  for ( int method : methods )
    EXPECT_DEATH(
      {
        auto *job = new merge_job_t;
        job->method = method;
        job->local_path = "/w/a.zdb";
        job->start();
      },
      "internal error 2608")
      << method;
}

TEST(MergeJob, CompletionMarkerPath)
{
  // The extension of the file name is replaced by .zdb_ok, even when it is .z64. A name without an
  // extension gets .zdb_ok appended, and a dot in a directory name does not count as an extension.
  EXPECT_EQ(merge_completion_marker("/w/a.zdb"), "/w/a.zdb_ok");
  EXPECT_EQ(merge_completion_marker("/w/b.z64"), "/w/b.zdb_ok");
  EXPECT_EQ(merge_completion_marker("/w.x/c"), "/w.x/c.zdb_ok");
}

} // namespace
