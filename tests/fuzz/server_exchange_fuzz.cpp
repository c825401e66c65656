// libFuzzer target: whole exchanges of the repository connection against a scripted server. The input is
//   [count] [operation]... then the bytes the server sends
// where count % 4 + 1 operations run one after the other on one connection, each chosen by its byte from the
// table below, and every byte after them is what the stream delivers, frames of the server's replies, notices and
// file requests alike, whatever the client writes. The stream ends, as a server that hangs up, when they run out.
//
// The server's file requests act on an in-memory work directory with a site root, so nothing here reaches the
// disk; USE_SITE is left out because its reply names the local root that later requests would act on. A notice
// of kind "fatal" ends the program by design: the script is cut before one.
#include "core/qstring.h"
#include "core/ui_callback.h"
#include "repo/arkive_connection.h"
#include "repo/locked_fs.h"
#include "repo/md5_cache.h"
#include "repo/packet_type_table.h"
#include "repo/packets_login.h"
#include "repo/packets_sites.h"
#include "repo/packets_users.h"
#include "repo/packets_worklists.h"
#include "repo/remote_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The stream of one run: reads hand out the script, writes are taken whole and dropped.
class scripted_server_t : public socket_stream_t
{
public:
  scripted_server_t(const uint8_t *data, size_t size) : data_(data), left_(size) {}

  bool open(const connect_params_t &) override { return false; }
  bool listen(const connect_params_t &) override { return false; }
  bool accept(socket_stream_t *) override { return false; }
  bool server_hook() override { return false; }
  int wait_readable(int) override
  {
    if ( left_ != 0 )
      return 1;
    set_error("recv", 0);
    return -1;
  }
  int64_t read(void *buffer, uint64_t size) override
  {
    if ( left_ == 0 || size == 0 )
    {
      set_error("recv", 0);
      return -1;
    }
    const size_t n = size_t(std::min<uint64_t>(size, left_));
    std::memcpy(buffer, data_, n);
    data_ += n;
    left_ -= n;
    return int64_t(n);
  }
  int64_t write(const void *, uint64_t size) override { return int64_t(size); }
  void close(int) override {}
  int error_code() override { return 0; }
  const char *error_text() override { return "recv"; }
  bool peer_address(qstring *, bool) override { return false; }
  bool local_address(qstring *, bool) override { return false; }
  bool local_port(int *) override { return false; }

private:
  const uint8_t *data_;
  size_t left_;
};

// The script up to the first RPC_NOTIFY of kind fatal (walked frame by frame as the engine reads it).
size_t without_fatal_notice(const uint8_t *data, size_t size)
{
  size_t at = 0;
  while ( size - at >= 5 )
  {
    const uint32_t length = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8
                            | uint32_t(data[at + 3]);
    const uint8_t type = data[at + 4];
    if ( (length & 0x80000000u) != 0 || length > size - at - 5 )
      break;
    if ( type == RPC_NOTIFY )
    {
      code_text_packet_t notice(RPC_NOTIFY);
      const uint8_t *cursor = data + at + 5;
      size_t remaining = length;
      if ( notice.deserialize(cursor, remaining, ARKIVE_PROTOCOL_VERSION) && notice.code == notice_fatal
           && !notice.text.empty() )
        return at;
    }
    at += 5 + length;
  }
  return size;
}

// A failure handler that never reconnects (a new stream would leave the scripted one): a lost reply is given up.
class no_reconnect_t : public network_failure_handler_t
{
public:
  bool begin_reconnect(arkive_credentials_t *, qstring *, const char *) override { return false; }
  void give_up() override {}
};

int64_t quiet_ui(int32_t, ...)
{
  return 0;
}

qvector<qstring> texts(std::initializer_list<const char *> items)
{
  qvector<qstring> out;
  for ( const char *item : items )
    out.push_back(qstring(item));
  return out;
}

using operation_t = std::function<void(rpc_arkive_connection_t &)>;

const std::vector<operation_t> &operations()
{
  static const std::vector<operation_t> table = {
    [](rpc_arkive_connection_t &c) {
      qstring error;
      (void)c.login(&error, "bob", "builder", "bob-pc");
    },
    [](rpc_arkive_connection_t &c) {
      qstring error;
      user_info_t user;
      (void)c.authenticate(&error, &user, "bob", "builder");
    },
    [](rpc_arkive_connection_t &c) {
      qvector<user_info_t> users;
      (void)c.get_users(&users);
    },
    [](rpc_arkive_connection_t &c) {
      user_info_t user;
      (void)c.get_user(&user, "bob");
    },
    [](rpc_arkive_connection_t &c) {
      qvector<group_info_t> groups;
      (void)c.get_groups(&groups);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<permission_rule_t> rules;
      (void)c.get_permissions(&rules);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<server_message_t> messages;
      (void)c.check_permissions(&messages, "bob", "//depot/...");
    },
    [](rpc_arkive_connection_t &c) {
      qvector<session_info_t> sessions;
      (void)c.get_sessions(&sessions);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<site_info_t> sites;
      (void)c.get_sites(&sites, "bob");
    },
    [](rpc_arkive_connection_t &c) {
      site_info_t site;
      (void)c.get_site(&site, "bob-site");
    },
    [](rpc_arkive_connection_t &c) {
      qvector<qstring> lines;
      (void)c.get_site_filters(&lines, "bob-site");
    },
    [](rpc_arkive_connection_t &c) {
      qvector<server_message_t> messages;
      qvector<commit_info_t> commits;
      (void)c.get_commits(&messages, &commits, texts({"//depot/..."}), commit_filter_t(), -1);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<arkive_file_info_t> files;
      (void)c.get_commit_files(&files, 3);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<server_message_t> messages;
      qvector<arkive_file_info_t> files;
      (void)c.get_arkive_files(&messages, &files, texts({"//depot/..."}), -1, 0);
    },
    [](rpc_arkive_connection_t &c) {
      remote_file_t *file = nullptr;
      if ( c.open_submitted_file(&file, "//depot/a.txt", 1) != 0 || file == nullptr )
        return;
      char block[256];
      uint64_t n = sizeof(block);
      (void)file->read(&n, block);
      uint64_t written = 3;
      (void)file->write(&written, "abc");
      (void)file->close(true);
    },
    [](rpc_arkive_connection_t &c) {
      int32_t number = 0;
      (void)c.add_worklist(&number, "work");
    },
    [](rpc_arkive_connection_t &c) {
      qvector<server_message_t> messages;
      int32_t commit = 0;
      (void)c.commit_worklist(&messages, &commit, "done", 2, 0);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<worklist_info_t> worklists;
      (void)c.get_worklists(&worklists, "bob", "bob-site", -1);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<worklist_file_t> files;
      (void)c.get_worklist_files(&files, "bob", "bob-site", 2);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<int32_t> codes;
      (void)c.add_files(&codes, texts({"/site/a.txt", "/site/b.txt"}), 2);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<server_message_t> messages;
      (void)c.edit_files(&messages, texts({"/site/a.txt"}), 2);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<server_message_t> messages;
      (void)c.delete_files(&messages, texts({"/site/a.txt"}), 2);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<server_message_t> messages;
      (void)c.copy_files(&messages, "/site/a.txt", "/site/c.txt", -1, 2);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<server_message_t> messages;
      (void)c.move_files(&messages, "/site/a.txt", "/site/d.txt", 2);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<server_message_t> messages;
      (void)c.revert_files(&messages, texts({"/site/..."}), 0);
    },
    [](rpc_arkive_connection_t &c) { (void)c.resolve_file("/site/a.txt"); },
    [](rpc_arkive_connection_t &c) {
      qvector<server_message_t> messages;
      (void)c.sync_files(&messages, texts({"//depot/..."}), -1, 4);
    },
    [](rpc_arkive_connection_t &c) { (void)c.sync_one_file("//depot/a.txt", 2, "/site/copy.txt"); },
    [](rpc_arkive_connection_t &c) {
      arkive_server_info_t info;
      (void)c.get_arkive_info(&info);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<server_message_t> messages;
      (void)c.scan_files(&messages, 2, texts({"//depot/..."}), texts({"/site/a.txt"}), texts({"*.bak"}), 0);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<server_message_t> messages;
      (void)c.purge_files(&messages, texts({"//depot/old.txt"}), 0);
    },
    [](rpc_arkive_connection_t &c) {
      qvector<server_message_t> messages;
      (void)c.migrate_files(&messages, texts({"/site/a.txt"}), 3);
    },
    [](rpc_arkive_connection_t &c) { (void)c.edit_commit(3, "reworded"); },
    [](rpc_arkive_connection_t &c) { (void)c.set_verifying_site(1); },
  };
  return table;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  ui_callback = quiet_ui;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if ( size == 0 )
    return 0;
  const size_t count = data[0] % 4 + 1;
  if ( size < 1 + count )
    return 0;
  const uint8_t *script = data + 1 + count;
  const size_t script_size = without_fatal_notice(script, size - 1 - count);

  // The work directory: a fresh in-memory tree whose files the server's requests may open, write and delete.
  locked_fs_t work("/site");
  attach_md5_cache(&work);
  no_reconnect_t failures;
  {
    rpc_arkive_connection_t connection(new scripted_server_t(script, script_size));
    connection.set_file_system(&work);
    connection.set_network_failure_handler(&failures);
    for ( size_t i = 0; i < count; ++i )
      operations()[data[1 + i] % operations().size()](connection);
  }
  return 0;
}
