// The test server's work on a client's work directory (bringing files in and out, reading what a commit sends)
// and the server files a client reads by handle.
#include "tests/server/server_repository.h"

#include "tests/server/client_work_directory.h"

#include "repo/packets_login.h"
#include "repo/packets_worklists.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace fs = std::filesystem;

// For example, root "/w" and path "//a/b.c" give "/w/a/b.c". A path without the leading "//" is
// appended as it stands, so "x" gives "/w/x".
std::string server_repository_t::local_path(const site_t &site, const std::string &path)
{
  const std::string_view relative = std::string_view(path).starts_with("//") ? std::string_view(path).substr(2)
                                                                             : std::string_view(path);
  return std::string(site.info.root_dir.view()) + "/" + std::string(relative);
}

// The mutex is held for the whole walk: sites in name order, then paths in order. Files written
// before a failure stay written.
bool server_repository_t::write_held_files(std::string *error) const
{
  std::lock_guard lock(mutex_);
  for ( const auto &[name, site] : sites_ )
    for ( const auto &[path, revision] : site.held )
    {
      const std::string local = local_path(site, path);
      const std::string *content = revision_text_locked(path, revision);
      std::error_code failure;
      // With an error_code this overload does not throw, and a folder that already exists is not a
      // failure.
      fs::create_directories(fs::path(local).parent_path(), failure);
      if ( failure )
      {
        *error = local + ": " + failure.message();
        return false;
      }
      // Opening with trunc replaces any earlier file. The stream state is checked only after
      // close, so a failed open, write or close all end up at the check.
      std::ofstream out(local, std::ios::binary | std::ios::trunc);
      out.write(content->data(), std::streamsize(content->size()));
      out.close();
      if ( !out )
      {
        *error = local + ": cannot write: " + std::strerror(errno);
        return false;
      }
    }
  return true;
}

int server_repository_t::bring_to_client(server_session_t &session, const site_t &site, const std::string &path,
                                         const std::string *content, std::string *error)
{
  client_work_directory_t *client = session.work_directory;
  if ( client == nullptr )
    return 0;
  const std::string local = local_path(site, path);
  int code = content != nullptr ? client->write_file(local, *content) : client->delete_file(local);
  // Only deletions get this pass: code 3 from a delete becomes success, while a write keeps every
  // code it returns.
  if ( content == nullptr && code == 3 )
    code = 0;
  *error = client->last_text();
  return code;
}

bool server_repository_t::edited_locally(server_session_t &session, const site_t &site, const std::string &path,
                                         const std::string &content)
{
  client_work_directory_t *client = session.work_directory;
  std::string local;
  // A file that cannot be read counts as not edited, the same as having no work directory.
  return client != nullptr && client->read_file(local_path(site, path), &local) == 0 && local != content;
}

void server_repository_t::end_of_file_work(server_session_t &session)
{
  if ( session.work_directory != nullptr )
    session.work_directory->progress(0, 0);
}

int server_repository_t::contents_for_commit(server_session_t &session, const site_t &site,
                                             std::vector<std::pair<std::string, revision_t>> *changes,
                                             std::vector<bool> *unchanged, std::string *error)
{
  // Sized before the early return, so the caller always gets one entry per change, all false
  // without a work directory.
  unchanged->assign(changes->size(), false);
  client_work_directory_t *client = session.work_directory;
  if ( client == nullptr )
    return 0;
  // The edited files whose local copy still matches the revision they were opened at keep that content.
  std::vector<change_status_item_t> items;
  std::vector<size_t> edited;
  for ( size_t i = 0; i < changes->size(); ++i )
    if ( (*changes)[i].second.action == action_edit )
    {
      items.push_back(expected_status(local_path(site, (*changes)[i].first), (*changes)[i].second.content));
      edited.push_back(i);
    }
  std::vector<bool> read(changes->size(), false);
  // Adds are always read. Edits are read only when change_status reports them changed. Deletes,
  // moves and copies are never read and keep the content they came with.
  for ( size_t i = 0; i < changes->size(); ++i )
    read[i] = (*changes)[i].second.action == action_add;
  if ( !items.empty() )
  {
    std::vector<bool> changed;
    if ( int code = client->change_status(items, 0, &changed) )
    {
      *error = client->last_text();
      return code;
    }
    // changed[j] answers items[j], which belongs to change edited[j]. For example, with [add a,
    // edit b, del c] and b matching locally, read becomes [true, false, false], unchanged becomes
    // [false, true, false] and the count is 1.
    for ( size_t j = 0; j < edited.size(); ++j )
    {
      read[edited[j]] = changed[j];
      (*unchanged)[edited[j]] = !changed[j];
    }
  }
  const uint64_t count = uint64_t(std::count(read.begin(), read.end(), true));
  client->progress(5, count);
  for ( size_t i = 0; i < changes->size(); ++i )
  {
    if ( !read[i] )
      continue;
    const std::string local = local_path(site, (*changes)[i].first);
    // The file's bytes replace the change's content in place.
    if ( int code = client->read_file(local, &(*changes)[i].second.content) )
    {
      *error = client->last_text();
      // Progress is ended before returning, so the client is not left in the middle of a batch.
      client->progress(0, 0);
      return code;
    }
    client->progress(1, 1);
  }
  client->progress(0, 0);
  if ( int code = client->flush_checksums() )
  {
    *error = client->last_text();
    return code;
  }
  // A lost link is reported even when every call above returned 0.
  return client->link_failed() ? client_work_directory_t::link_lost : 0;
}

std::unique_ptr<rpc_packet_t> server_repository_t::open_submitted_file(server_session_t &session,
                                                                       const rpc_packet_t &request)
{
  // The reference dynamic_cast throws std::bad_cast if the request is some other packet type.
  const auto &body = dynamic_cast<const name_number_flag_packet_t &>(request);
  const std::string path(body.name.view());
  server_session_t::open_file_t file;
  // A number of -1 asks for the last revision. An unknown path or revision fails with code 3 and
  // the requested name as the text.
  if ( !content_locked(path, body.number, &file.content) )
  {
    auto fail = std::make_unique<code_text_packet_t>(RPC_FAIL);
    fail->code = 3;
    fail->text = body.name;
    return fail;
  }
  auto reply = std::make_unique<number_packet_t>(OPEN_SUBMITTED_FILE_RESULT);
  // Handles count up from 1 within each session and are never reused, even after a close.
  reply->number = session.next_handle++;
  // The handle keeps its own copy of the bytes, so later commits do not change what is read
  // through it.
  session.open_files[reply->number] = std::move(file);
  return reply;
}

std::unique_ptr<rpc_packet_t> server_repository_t::submitted_file_request(server_session_t &session,
                                                                          const rpc_packet_t &request)
{
  const auto refuse = [](int32_t code, const char *text) {
    auto fail = std::make_unique<code_text_packet_t>(RPC_FAIL);
    fail->code = code;
    fail->text = text;
    return fail;
  };
  // Any request type other than READ_FILE or WRITE_FILE is taken as CLOSE_FILE.
  const int32_t handle = request.type == READ_FILE    ? dynamic_cast<const read_file_packet_t &>(request).handle
                         : request.type == WRITE_FILE ? dynamic_cast<const write_file_packet_t &>(request).handle
                                                      : dynamic_cast<const close_file_packet_t &>(request).handle;
  const auto found = session.open_files.find(handle);
  if ( found == session.open_files.end() )
    return refuse(33, "bad server file handle");
  server_session_t::open_file_t &file = found->second;
  switch ( request.type )
  {
    case READ_FILE:
    {
      // The reply holds the lesser of the requested size and what remains. For example, 10 bytes
      // at position 8 with 5 requested returns 2 bytes and moves to 10, and the next read returns
      // an empty blob.
      const size_t n = std::min<size_t>(dynamic_cast<const read_file_packet_t &>(request).size,
                                        file.content.size() - file.position);
      auto reply = std::make_unique<blob_packet_t>(READ_FILE_RESULT);
      reply->data.resize(n);
      std::copy_n(file.content.data() + file.position, n, reply->data.data());
      file.position += n;
      return reply;
    }
    case WRITE_FILE:
      // The handle stays open after a refused write, so reads may go on.
      return refuse(33, "a committed revision cannot be written");
    default:
      session.open_files.erase(found);
      return std::make_unique<empty_packet_t>(RPC_OK);
  }
}
