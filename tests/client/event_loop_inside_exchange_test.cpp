// Event loops run while a request waits for its reply (a box shown for a server notice, the progress display's
// poll): the views' pending refresh runs only after the exchange, so no second request starts on the
// connection, the open views keep their rows and the server's file requests of a sync or commit are served.
#include "client/app/akui_app.h"
#include "core/error_state.h"
#include "repo/abstract_fs.h"
#include "repo/arkive_errors.h"
#include "repo/arkive_messenger.h"
#include "repo/arkive_progressor.h"
#include "repo/packets_login.h"
#include "repo/packets_sites.h"
#include "repo/packets_users.h"
#include "repo/packets_worklists.h"
#include "tests/client/admin_views_fixture.h"
#include "tests/client/box_player.h"
#include "tests/ui/app/event_pump.h"
#include "ui/message_box.h"
#include "ui/wait_box.h"
#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

frame_bytes_t notice_frame(int32_t kind, const char *text)
{
  code_text_packet_t notice(RPC_NOTIFY);
  notice.code = kind;
  notice.text = text;
  return packet_frame(notice);
}

std::string file_text(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

frame_bytes_t progress_frame(uint8_t kind, uint64_t amount)
{
  progress_packet_t report(UPDATE_PROGRESS);
  report.kind = kind;
  report.amount = amount;
  return packet_frame(report);
}

// The progress sink the program gives its file systems: every report goes to the application's display. It also
// notes whether the wait box was up when a step was reported.
class display_sink_t final : public arkive_progressor_t
{
public:
  explicit display_sink_t(bool *box_seen) : box_seen_(box_seen) {}
  int32_t set_title(const char *text) override { return app().progressor.set_title(text); }
  int32_t progress(uint8_t kind, uint64_t amount) override
  {
    const int32_t answer = app().progressor.progress(kind, amount);
    const QWidget *box = app().wait_dialog();
    *box_seen_ = *box_seen_ || (box != nullptr && box->isVisible());
    return answer;
  }

private:
  bool *box_seen_; // not owned
};

class EventLoopInsideAnExchange : public admin_views_fixture_t
{
protected:
  std::vector<int> received_types() const
  {
    std::vector<int> types;
    for ( const recorded_frame_t &frame : server.received() )
      types.push_back(frame.type);
    return types;
  }
  // The Users view's pending refresh came once, after the request of the type and the client's answers to the
  // server's requests that came with it; the view kept its rows and nothing failed.
  void expect_refresh_after_exchange(chooser_widget_t &list, uint8_t type, size_t answers)
  {
    EXPECT_TRUE(pump_until([this] {
      const std::vector<int> types = received_types();
      return std::find(types.begin(), types.end(), GET_USERS) != types.end();
    }));
    settle();
    const std::vector<int> types = received_types();
    std::vector<int> expected(answers + 1, RPC_OK);
    expected.front() = type;
    EXPECT_EQ(std::vector<int>(types.begin(), std::find(types.begin(), types.end(), GET_USERS)), expected)
      << "the exchange whole before the refresh";
    EXPECT_EQ(std::count(types.begin(), types.end(), GET_USERS), 1);
    EXPECT_EQ(list.table_model()->rowCount(), 2);
    for ( const std::string &line : log_since_mark() )
    {
      EXPECT_EQ(line.find("bad packet"), std::string::npos) << line;
      EXPECT_EQ(line.find("Failed"), std::string::npos) << line;
    }
    EXPECT_EQ(app().pending_refresh_mask(), 0u);
  }
};

TEST_F(EventLoopInsideAnExchange, TheUsersRefreshWaitsForTheExchangeAndTheRequestGetsItsOwnReply)
{
  struct row_t
  {
    const char *name;
    uint8_t type;
    bool notice_first; // before the server's work on the work directory
    std::function<void()> prepare;
    std::function<int()> request;
    std::function<bool()> done;
  };
  const row_t rows[] = {
    {"the sites of alice", GET_SITES, false, [] {},
     [] {
       qvector<site_info_t> sites;
       const int code = app().facade.get_sites(&sites, "alice");
       return code == 0 && (sites.size() != 1 || sites[0].name != "ws") ? -1 : code;
     },
     [] { return true; }},
    {"a sync", SYNC_FILES, true, [] {}, [] { return app().facade.sync_files({"//depot/..."}, -1, 4); },
     [this] { return file_text(site_root + "/depot/b.txt") == "beta"; }},
    {"a commit", COMMIT_WORKLIST, true,
     [this] {
       ASSERT_EQ(app().facade.sync_files({"//depot/..."}, -1, 4), 0) << error_detail();
       ASSERT_EQ(app().facade.edit_files({"//depot/a.txt"}, 1), 0) << error_detail();
       write_local(site_root + "/depot/a.txt", "alpha 2, edited here");
     },
     [] {
       int32_t commit = 0;
       return app().facade.commit_worklist(&commit, "edited here", 1, 0);
     },
     [this] {
       std::string committed;
       return server.repository().revision_content("//depot/a.txt", -1, &committed)
              && committed == "alpha 2, edited here";
     }},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.name);
    chooser_widget_t *list = open_list("open_users_widget", "Users", 2);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->table_model()->rowCount(), 2);
    row.prepare();
    settle();
    mark_log();
    server.clear_received();
    server_fault_t fault;
    fault.action = row.notice_first ? server_fault_t::interpose_first : server_fault_t::interpose;
    fault.on_type = row.type;
    fault.frames = {notice_frame(2, "The server restarts at noon")};
    server.add_fault(std::move(fault));
    // A change elsewhere left the Users view to reload; its refresh falls due while the box is open.
    app().refresh_widgets(uint64_t(1) << akui_kind_users, true);
    int code = -1;
    {
      box_player_t player([](message_box_t &box) {
        QTimer::singleShot(600, &box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
      });
      code = row.request();
      ASSERT_EQ(player.seen.size(), 1u);
      EXPECT_EQ(player.seen[0].text, "The server restarts at noon");
    }
    EXPECT_EQ(code, 0) << error_detail();
    EXPECT_TRUE(row.done());

    // The refresh comes once the exchange is over.
    expect_refresh_after_exchange(*list, row.type, 1);
  }
}

TEST_F(EventLoopInsideAnExchange, TheProgressDisplayOfASyncRunsTheUsersRefreshOnlyAfterIt)
{
  chooser_widget_t *list = open_list("open_users_widget", "Users", 2);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->table_model()->rowCount(), 2);
  // The site's work directory reports to the application's display, as the program's own file systems do.
  bool box_seen = false;
  get_file_system(site_root.c_str(), nullptr, 0)->set_reporters(nullptr, new display_sink_t(&box_seen));
  settle();
  mark_log();
  server.clear_received();
  // A count of 2000 items, then steps of 100 with pauses: the display shows and polls, which runs the event loop.
  server_fault_t fault;
  fault.action = server_fault_t::interpose_first;
  fault.on_type = SYNC_FILES;
  fault.delay_ms = 100;
  fault.frames = {progress_frame(progress_items, 2000)};
  for ( int i = 0; i < 8; ++i )
    fault.frames.push_back(progress_frame(progress_add, 100));
  fault.frames.push_back(progress_frame(progress_end, 0));
  server.add_fault(std::move(fault));
  app().refresh_widgets(uint64_t(1) << akui_kind_users, true);

  EXPECT_EQ(app().facade.sync_files({"//depot/..."}, -1, 4), 0) << error_detail();
  EXPECT_TRUE(box_seen);
  EXPECT_EQ(file_text(site_root + "/depot/b.txt"), "beta");
  expect_refresh_after_exchange(*list, SYNC_FILES, 10);
}

TEST_F(EventLoopInsideAnExchange, ARunOfNoticesForTheLogRunsTheUsersRefreshOnlyAfterTheExchange)
{
  chooser_widget_t *list = open_list("open_users_widget", "Users", 2);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->table_model()->rowCount(), 2);
  // The login gives the connection this sink: notices of kind 1 become lines of the Output window.
  app().facade.connection()->set_messenger(new arkive_messenger_t);
  settle();
  mark_log();
  server.clear_received();
  // Lines 20 ms apart for 400 ms: the Output window lets the event loop run during so long a run of messages.
  server_fault_t fault;
  fault.action = server_fault_t::interpose_first;
  fault.on_type = GET_SITES;
  fault.delay_ms = 20;
  for ( int i = 0; i < 20; ++i )
    fault.frames.push_back(notice_frame(1, ("notice " + std::to_string(i)).c_str()));
  server.add_fault(std::move(fault));
  app().refresh_widgets(uint64_t(1) << akui_kind_users, true);

  qvector<site_info_t> sites;
  EXPECT_EQ(app().facade.get_sites(&sites, "alice"), 0) << error_detail();
  EXPECT_EQ(sites.size(), 1u);
  const std::vector<std::string> lines = log_since_mark();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "notice 19"), lines.end());
  expect_refresh_after_exchange(*list, GET_SITES, 20);
}

TEST_F(EventLoopInsideAnExchange, TheBoxOfAStreamRefusedInsideAnExchangeLetsNoOtherRequestOut)
{
  chooser_widget_t *list = open_list("open_users_widget", "Users", 2);
  ASSERT_NE(list, nullptr);
  // The lost connection's Connect dialog is not what this test plays.
  app().facade.connection()->set_network_failure_handler(nullptr);
  settle();
  server.clear_received();
  // A reply whose length has its top bit set: the connection refuses the stream with a warning box, which is
  // shown while the exchange still holds the connection.
  server.add_fault({server_fault_t::raw_reply, GET_SITES, 0, RPC_OK, {{0x80, 0, 0, 0, GET_SITES_RESULT}}});
  app().refresh_widgets(uint64_t(1) << akui_kind_users, true);
  int code = -1;
  {
    box_player_t player([](message_box_t &box) {
      QTimer::singleShot(600, &box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
    });
    qvector<site_info_t> sites;
    code = app().facade.get_sites(&sites, "alice");
    ASSERT_EQ(player.seen.size(), 1u);
    EXPECT_NE(player.seen[0].text.find("bad packet length"), std::string::npos) << player.seen[0].text;
  }
  EXPECT_EQ(code, ARKIVE_DISCONNECTED);
  settle();
  EXPECT_EQ(received_types(), (std::vector<int> {GET_SITES}));
}

} // namespace
