// The request operations of the repository connection: one request packet and one expected reply each.
#include "repo/arkive_connection.h"

#include "core/error_state.h"
#include "repo/arkive_errors.h"
#include "repo/packets_login.h"
#include "repo/packets_sites.h"
#include "repo/packets_users.h"
#include "repo/packets_worklists.h"
#include "repo/remote_file.h"

#include <utility>

namespace {

// Packet string fields get an empty string in place of a null argument, so every name, text or
// path parameter of the operations below may be null and is still sent as "".
const char *text_or_empty(const char *text)
{
  return text != nullptr ? text : "";
}

// The want bits of a request with two out-parameters.
uint8_t want_bits(const void *first, const void *second)
{
  // For example, messages given and commits null gives 1, both given gives 3, and both null gives
  // 0. The first pointer always maps to bit 1, the second to bit 2.
  return uint8_t((first != nullptr ? 1 : 0) | (second != nullptr ? 2 : 0));
}

// Hands a list or record of the reply to the caller; the caller's earlier contents go with the reply.
template <class T>
void hand_over(T *out, T &from_reply)
{
  // The swap moves the reply's data to the caller without copying it. When out is null, the data
  // stays in the reply packet and is freed with it.
  if ( out != nullptr )
    std::swap(*out, from_reply);
}

} // namespace

// The type is written as decimal text into error argument 0. For example, a reply of type 7 leaves
// "7" there, and the result is always ARKIVE_BAD_PACKET.
int rpc_arkive_connection_t::unexpected_reply(uint8_t type)
{
  qstring type_text;
  format_to_string(&type_text, "%d", int(type));
  error_arg_text(0, type_text.c_str());
  return ARKIVE_BAD_PACKET;
}

// The checks run in a fixed order: no reply, then the expected type, then RPC_FAIL. Anything else
// ends in unexpected_reply. Because the expected type is tested first, a request whose expected
// type is RPC_OK never reaches the RPC_FAIL branch with an RPC_OK reply.
int rpc_arkive_connection_t::classify_reply_type(const rpc_packet_t *reply, uint8_t expected_type, bool content_needed)
{
  // A null reply means the exchange produced nothing. The connection's last error text becomes
  // error argument 0, so callers can still show a reason.
  if ( reply == nullptr )
  {
    error_arg_text(0, last_error().c_str());
    // The failure handler is told to give up only when one is set and it is not already
    // reconnecting. While it is reconnecting, a lost reply only yields ARKIVE_DISCONNECTED.
    if ( failure_handler_ != nullptr && !failure_handler_->reconnecting )
      failure_handler_->give_up();
    return ARKIVE_DISCONNECTED;
  }
  if ( reply->type == expected_type )
    return ARKIVE_OK;
  if ( reply->type == RPC_FAIL )
  {
    // An RPC_FAIL packet of any other class carries no readable code or text, so it falls through
    // to unexpected_reply and reports ARKIVE_BAD_PACKET.
    if ( const auto *fail = dynamic_cast<const code_text_packet_t *>(reply) )
    {
      error_arg_text(0, fail->text.c_str());
      // A nonzero code is returned as it is. A code of ARKIVE_OK counts as success only when no
      // content is needed. For example, with content_needed true, an RPC_FAIL carrying ARKIVE_OK
      // goes on to unexpected_reply and becomes ARKIVE_BAD_PACKET, though its text stays in
      // argument 0.
      if ( fail->code != ARKIVE_OK || !content_needed )
        return fail->code;
    }
  }
  return unexpected_reply(reply->type);
}

// Every typed request passes through here. Reply is the packet class that accept receives, and
// content_needed is passed on to classification, which decides whether an empty RPC_FAIL counts as
// success.
template <class Reply, class Accept>
int rpc_arkive_connection_t::run_request(const rpc_packet_t &request, uint8_t expected_type, Accept accept,
                                         bool content_needed)
{
  // The lock covers the exchange, the classification and the accept call together. That way the
  // error argument and the reply handling of one request are not mixed with those of another
  // caller on the same connection.
  std::lock_guard guard(lock_);
  // The reply is owned here and freed when this function returns. Accept callbacks must therefore
  // move out whatever they keep, which is why hand_over swaps.
  const std::unique_ptr<rpc_packet_t> reply = exchange(request);
  Reply *accepted = nullptr;
  // classify_reply sets accepted only for a reply it hands on. A failure or a disconnection leaves
  // it null, and accept then never runs.
  const int code = classify_reply(reply.get(), expected_type, content_needed, &accepted);
  if ( accepted != nullptr )
    accept(*accepted);
  return code;
}

// This overload serves requests whose only answer is a bare RPC_OK. The accept callback does
// nothing, so only the status code matters.
int rpc_arkive_connection_t::run_request(const rpc_packet_t &request)
{
  return run_request<empty_packet_t>(request, RPC_OK, [](empty_packet_t &) {});
}

//--------------------------------------------------------------------------
bool rpc_arkive_connection_t::login(qstring *error, const char *user, const char *password, const char *client)
{
  // The lock is held across run_request as well, so large_packets_ is switched in the same locked
  // span as the login exchange itself.
  std::lock_guard guard(lock_);
  login_packet_t request(LOGIN);
  request.user = text_or_empty(user);
  request.password = text_or_empty(password);
  request.version = ARKIVE_PROTOCOL_VERSION;
  request.client = text_or_empty(client);
  request.extra = false;
  // Only a successful login turns large packets on. A failed login leaves the flag as it was.
  if ( run_request(request) == ARKIVE_OK )
  {
    large_packets_ = true;
    return true;
  }
  // Argument 0 was filled by classification: the connection's last error, the server's fail text,
  // or the unexpected type number.
  if ( error != nullptr )
    *error = text_or_empty(get_error_arg_text(0));
  return false;
}

int rpc_arkive_connection_t::authenticate(qstring *error, user_info_t *user, const char *user_name,
                                          const char *password)
{
  two_names_number_packet_t request(AUTHENTICATE);
  request.name = text_or_empty(user_name);
  request.text = text_or_empty(password);
  request.number = int32_t(ARKIVE_PROTOCOL_VERSION);
  request.want_reply = 0;
  bool answered = false;
  // Answered becomes true only when an AUTHENTICATE_RESULT packet was accepted and its user record
  // handed over. A null user still counts as answered.
  const int code = run_request<user_packet_t>(request, AUTHENTICATE_RESULT, [&](user_packet_t &reply) {
    hand_over(user, reply.user);
    answered = true;
  });
  // Any other reply, RPC_FAIL with code 0 included, leaves its text in string argument 0.
  if ( !answered && error != nullptr )
    *error = text_or_empty(get_error_arg_text(0));
  // The status code is returned whether or not the error text was filled. The caller must test the
  // code, not the error string.
  return code;
}

//--------------------------------------------------------------------------
// Users, groups, permissions, sessions.

int rpc_arkive_connection_t::edit_user(const user_info_t &user, int32_t create)
{
  user_edit_packet_t request(EDIT_USER);
  request.user = user;
  // Any nonzero create value is sent as true, and zero as false. The same normalisation is used
  // for the force, flag and create arguments below.
  request.create = create != 0;
  return run_request(request);
}

int rpc_arkive_connection_t::delete_user(const char *login, int32_t force)
{
  name_number_packet_t request(DEL_USER);
  request.name = text_or_empty(login);
  // Force is sent as the raw number, not reduced to 0 or 1.
  request.number = force;
  return run_request(request);
}

int rpc_arkive_connection_t::add_group(const char *name)
{
  name_packet_t request(ADD_GROUP);
  request.name = text_or_empty(name);
  return run_request(request);
}

int rpc_arkive_connection_t::edit_group(const char *name, const char *text, int32_t flag)
{
  group_edit_packet_t request(EDIT_GROUP);
  request.name = text_or_empty(name);
  request.text = text_or_empty(text);
  request.flag = flag != 0;
  return run_request(request);
}

int rpc_arkive_connection_t::delete_group(const char *name)
{
  name_packet_t request(DEL_GROUP);
  request.name = text_or_empty(name);
  return run_request(request);
}

int rpc_arkive_connection_t::set_permissions(const qvector<permission_rule_t> &rules)
{
  permission_list_packet_t request(SET_PERMISSIONS);
  request.rules = rules;
  return run_request(request);
}

int rpc_arkive_connection_t::get_permissions(qvector<permission_rule_t> *rules)
{
  flag_packet_t request(GET_PERMISSIONS);
  return run_request<permission_list_packet_t>(request, GET_PERMISSIONS_RESULT,
                                               [&](permission_list_packet_t &reply) { hand_over(rules, reply.rules); });
}

int rpc_arkive_connection_t::check_permissions(qvector<server_message_t> *messages, const char *name, const char *text)
{
  two_names_flag_packet_t request(CHECK_PERMISSIONS);
  request.name = text_or_empty(name);
  request.text = text_or_empty(text);
  // want_reply tells the server whether the message list is wanted. A reply that carries messages
  // anyway is dropped when messages is null.
  request.want_reply = messages != nullptr;
  return run_request<message_list_packet_t>(request, CHECK_PERMISSIONS_RESULT,
                                            [&](message_list_packet_t &reply) { hand_over(messages, reply.messages); });
}

int rpc_arkive_connection_t::get_sessions(qvector<session_info_t> *sessions)
{
  flag_packet_t request(GET_SESSIONS);
  return run_request<session_list_packet_t>(request, GET_SESSIONS_RESULT,
                                            [&](session_list_packet_t &reply) { hand_over(sessions, reply.sessions); });
}

int rpc_arkive_connection_t::set_password(const char *login, const char *password)
{
  two_names_packet_t request(SET_PASSWORD);
  request.name = text_or_empty(login);
  request.text = text_or_empty(password);
  return run_request(request);
}

int rpc_arkive_connection_t::get_users(qvector<user_info_t> *users)
{
  flag_packet_t request(GET_USERS);
  return run_request<user_list_packet_t>(request, GET_USERS_RESULT,
                                         [&](user_list_packet_t &reply) { hand_over(users, reply.users); });
}

int rpc_arkive_connection_t::get_user(user_info_t *user, const char *login)
{
  name_flag_packet_t request(GET_USER);
  request.name = text_or_empty(login);
  // With a null user the server is asked for no record. The status code alone then reports whether
  // the login exists or the request failed.
  request.want_reply = user != nullptr;
  return run_request<user_packet_t>(request, GET_USER_RESULT,
                                    [&](user_packet_t &reply) { hand_over(user, reply.user); });
}

int rpc_arkive_connection_t::get_groups(qvector<group_info_t> *groups)
{
  flag_packet_t request(GET_GROUPS);
  return run_request<group_list_packet_t>(request, GET_GROUPS_RESULT,
                                          [&](group_list_packet_t &reply) { hand_over(groups, reply.groups); });
}

int rpc_arkive_connection_t::get_group(group_info_t *group, const char *name)
{
  name_flag_packet_t request(GET_GROUP);
  request.name = text_or_empty(name);
  request.want_reply = group != nullptr;
  return run_request<group_packet_t>(request, GET_GROUP_RESULT,
                                     [&](group_packet_t &reply) { hand_over(group, reply.group); });
}

//--------------------------------------------------------------------------
// Sites and their filters.

int rpc_arkive_connection_t::edit_site(const site_info_t &site, int32_t create)
{
  site_edit_packet_t request(EDIT_SITE);
  request.site = site;
  request.create = create != 0;
  return run_request(request);
}

int rpc_arkive_connection_t::delete_site(const char *name, int32_t force)
{
  name_bool_packet_t request(DEL_SITE);
  request.name = text_or_empty(name);
  request.force = force != 0;
  return run_request(request);
}

int rpc_arkive_connection_t::get_sites(qvector<site_info_t> *sites, const char *user)
{
  name_flag_packet_t request(GET_SITES);
  request.name = text_or_empty(user);
  request.want_reply = sites != nullptr;
  return run_request<site_list_packet_t>(request, GET_SITES_RESULT,
                                         [&](site_list_packet_t &reply) { hand_over(sites, reply.sites); });
}

int rpc_arkive_connection_t::get_site(site_info_t *site, const char *name)
{
  name_flag_packet_t request(GET_SITE);
  request.name = text_or_empty(name);
  request.want_reply = site != nullptr;
  return run_request<site_packet_t>(request, GET_SITE_RESULT,
                                    [&](site_packet_t &reply) { hand_over(site, reply.site); });
}

int rpc_arkive_connection_t::use_site(site_info_t *site, const char *name, const char *host)
{
  two_names_flag_packet_t request(USE_SITE);
  request.name = text_or_empty(name);
  request.text = text_or_empty(host);
  request.want_reply = site != nullptr;
  return run_request<site_packet_t>(request, USE_SITE_RESULT, [&](site_packet_t &reply) {
    // From now on the server's requests act inside this site's work directory.
    use_site_file_system(reply.site.root_dir.c_str());
    // This runs after the work directory is switched, because the swap gives the caller the site
    // and leaves the caller's old record in the reply. The switch also happens when site is null.
    hand_over(site, reply.site);
  });
}

int rpc_arkive_connection_t::set_site_filters(const qvector<qstring> &lines, const char *site)
{
  site_filters_packet_t request(SET_SITE_FILTERS);
  request.lines = lines;
  request.name = text_or_empty(site);
  return run_request(request);
}

int rpc_arkive_connection_t::get_site_filters(qvector<qstring> *lines, const char *site)
{
  name_flag_packet_t request(GET_SITE_FILTERS);
  request.name = text_or_empty(site);
  request.want_reply = lines != nullptr;
  return run_request<string_list_packet_t>(request, GET_SITE_FILTERS_RESULT,
                                           [&](string_list_packet_t &reply) { hand_over(lines, reply.lines); });
}

//--------------------------------------------------------------------------
// Commits and server files.

int rpc_arkive_connection_t::get_commits(qvector<server_message_t> *messages, qvector<commit_info_t> *commits,
                                         const qvector<qstring> &paths, const commit_filter_t &filter, int32_t revision)
{
  commit_query_packet_t request(GET_COMMITS);
  request.paths = paths;
  request.filter = filter;
  request.revision = revision;
  // For example, messages non-null and commits null send want 1, so only the message list is asked
  // for.
  request.want = want_bits(messages, commits);
  return run_request<commit_list_packet_t>(request, GET_COMMITS_RESULT, [&](commit_list_packet_t &reply) {
    hand_over(messages, reply.messages);
    hand_over(commits, reply.commits);
  });
}

int rpc_arkive_connection_t::edit_commit(int32_t commit, const char *description)
{
  code_text_packet_t request(EDIT_COMMIT);
  // The commit number travels in the packet's code field, and the description in its text field.
  request.code = commit;
  request.text = text_or_empty(description);
  return run_request(request);
}

int rpc_arkive_connection_t::get_commit_files(qvector<arkive_file_info_t> *files, int32_t commit)
{
  number_flag_packet_t request(GET_COMMIT_FILES);
  request.number = commit;
  request.want_reply = files != nullptr;
  // With a null files pointer, want_reply is false and the accepted reply's content is discarded.
  return run_request<file_list_packet_t>(request, GET_COMMIT_FILES_RESULT,
                                         [&](file_list_packet_t &reply) { hand_over(files, reply.files); });
}

int rpc_arkive_connection_t::get_arkive_files(qvector<server_message_t> *messages, qvector<arkive_file_info_t> *files,
                                              const qvector<qstring> &patterns, int32_t revision, int32_t options)
{
  path_query_packet_t request(GET_ARKIVE_FILES);
  request.patterns = patterns;
  request.revision = revision;
  request.options = options;
  request.want = want_bits(messages, files);
  return run_request<file_query_result_packet_t>(request, GET_ARKIVE_FILES_RESULT,
                                                 [&](file_query_result_packet_t &reply) {
                                                   hand_over(messages, reply.messages);
                                                   hand_over(files, reply.files);
                                                 });
}

int rpc_arkive_connection_t::open_submitted_file(remote_file_t **file, const char *path, int32_t number)
{
  name_number_flag_packet_t request(OPEN_SUBMITTED_FILE);
  request.name = text_or_empty(path);
  request.number = number;
  // The handle is made with new and passed to the caller through file, so its deletion is then the
  // caller's job. Nothing is created when the request fails.
  request.want_reply = file != nullptr;
  // Success hands the caller a file: an RPC_FAIL with code 0 carries no handle, so it cannot be one.
  return run_request<number_packet_t>(
    request, OPEN_SUBMITTED_FILE_RESULT,
    [&](number_packet_t &reply) {
      // When file is null, content_needed is false, so an RPC_FAIL with code ARKIVE_OK is reported
      // as success without a handle.
      if ( file != nullptr )
        *file = new remote_file_t(this, reply.number);
    },
    file != nullptr);
}

//--------------------------------------------------------------------------
// Worklists and the file operations.

int rpc_arkive_connection_t::add_worklist(int32_t *number, const char *description)
{
  name_flag_packet_t request(ADD_WORKLIST);
  // The description travels in the name field. The new worklist's number is written out only on an
  // accepted reply, so on failure *number keeps its old value.
  request.name = text_or_empty(description);
  request.want_reply = number != nullptr;
  return run_request<number_packet_t>(request, ADD_WORKLIST_RESULT, [&](number_packet_t &reply) {
    if ( number != nullptr )
      *number = reply.number;
  });
}

int rpc_arkive_connection_t::delete_worklist(int32_t worklist)
{
  number_packet_t request(DEL_WORKLIST);
  request.number = worklist;
  return run_request(request);
}

int rpc_arkive_connection_t::edit_worklist(int32_t worklist, const char *description)
{
  code_text_packet_t request(EDIT_WORKLIST);
  request.code = worklist;
  request.text = text_or_empty(description);
  return run_request(request);
}

int rpc_arkive_connection_t::commit_worklist(qvector<server_message_t> *messages, int32_t *commit,
                                             const char *description, int32_t worklist, int32_t force)
{
  commit_worklist_packet_t request(COMMIT_WORKLIST);
  request.description = text_or_empty(description);
  request.worklist = worklist;
  request.force = force;
  // Bit 1 asks for messages and bit 2 for the new commit number. For example, a caller wanting
  // only the number sends 2.
  request.want = want_bits(messages, commit);
  return run_request<commit_result_packet_t>(request, COMMIT_WORKLIST_RESULT, [&](commit_result_packet_t &reply) {
    hand_over(messages, reply.messages);
    // The commit number is copied only from an accepted reply, so on failure *commit is left
    // untouched.
    if ( commit != nullptr )
      *commit = reply.commit;
  });
}

namespace {

// The requests of the file operations that list paths and answer one message per path.
void fill_path_list(path_list_packet_t &request, const qvector<qstring> &paths, int32_t number, const void *want)
{
  // The number means whatever the request defines. It is the worklist for migrate, add, edit and
  // delete, and the unchanged-only flag for revert_files.
  request.paths = paths;
  request.number = number;
  // Only the pointer's presence is used: want_reply is true exactly when the caller passed an
  // out-parameter.
  request.want_reply = want != nullptr;
}

// Lends a path list to a request for the request's life: the list goes back to its owner however it ends.
class lent_paths_t
{
public:
  // The first swap moves the owner's list into the request without copying. The owner's vector is
  // empty until the destructor swaps back.
  lent_paths_t(qvector<qstring> &owner, qvector<qstring> &borrower) : owner_(owner), borrower_(borrower)
  {
    borrower_.swap(owner_);
  }
  // The list returns to its owner on every exit, including an exception from run_request. The
  // borrower is left with its earlier, empty contents.
  ~lent_paths_t() { borrower_.swap(owner_); }
  lent_paths_t(const lent_paths_t &) = delete;
  lent_paths_t &operator=(const lent_paths_t &) = delete;

private:
  qvector<qstring> &owner_;
  qvector<qstring> &borrower_;
};

} // namespace

int rpc_arkive_connection_t::migrate_files(qvector<server_message_t> *messages, const qvector<qstring> &paths,
                                           int32_t worklist)
{
  path_list_packet_t request(MIGRATE_FILES);
  fill_path_list(request, paths, worklist, messages);
  return run_request<message_list_packet_t>(request, MIGRATE_FILES_RESULT,
                                            [&](message_list_packet_t &reply) { hand_over(messages, reply.messages); });
}

int rpc_arkive_connection_t::get_worklists(qvector<worklist_info_t> *worklists, const char *user, const char *site,
                                           int32_t worklist)
{
  two_names_number_packet_t request(GET_WORKLISTS);
  request.name = text_or_empty(user);
  request.text = text_or_empty(site);
  request.number = worklist;
  request.want_reply = worklists != nullptr;
  return run_request<worklist_list_packet_t>(request, GET_WORKLISTS_RESULT, [&](worklist_list_packet_t &reply) {
    hand_over(worklists, reply.worklists);
  });
}

int rpc_arkive_connection_t::get_worklist_files(qvector<worklist_file_t> *files, const char *user, const char *site,
                                                int32_t worklist)
{
  two_names_number_packet_t request(GET_WORKLIST_FILES);
  request.name = text_or_empty(user);
  request.text = text_or_empty(site);
  request.number = worklist;
  request.want_reply = files != nullptr;
  return run_request<worklist_file_list_packet_t>(
    request, GET_WORKLIST_FILES_RESULT, [&](worklist_file_list_packet_t &reply) { hand_over(files, reply.files); });
}

int rpc_arkive_connection_t::add_files(qvector<int32_t> *codes, const qvector<qstring> &paths, int32_t worklist)
{
  path_list_packet_t request(ADD_FILES);
  fill_path_list(request, paths, worklist, codes);
  return run_request<code_list_packet_t>(request, ADD_FILES_RESULT,
                                         [&](code_list_packet_t &reply) { hand_over(codes, reply.codes); });
}

int rpc_arkive_connection_t::edit_files(qvector<server_message_t> *messages, const qvector<qstring> &paths,
                                        int32_t worklist)
{
  path_list_packet_t request(EDIT_FILES);
  fill_path_list(request, paths, worklist, messages);
  return run_request<message_list_packet_t>(request, EDIT_FILES_RESULT,
                                            [&](message_list_packet_t &reply) { hand_over(messages, reply.messages); });
}

int rpc_arkive_connection_t::edit_files_lent(qvector<server_message_t> *messages, qvector<qstring> &paths,
                                             int32_t worklist)
{
  path_list_packet_t request(EDIT_FILES);
  request.number = worklist;
  request.want_reply = messages != nullptr;
  // lent is declared after request, so it is destroyed first. The caller gets its paths back
  // before the request packet is freed, and the list is never copied into the packet.
  const lent_paths_t lent(paths, request.paths);
  return run_request<message_list_packet_t>(request, EDIT_FILES_RESULT,
                                            [&](message_list_packet_t &reply) { hand_over(messages, reply.messages); });
}

int rpc_arkive_connection_t::delete_files(qvector<server_message_t> *messages, const qvector<qstring> &paths,
                                          int32_t worklist)
{
  path_list_packet_t request(DEL_FILES);
  fill_path_list(request, paths, worklist, messages);
  return run_request<message_list_packet_t>(request, DEL_FILES_RESULT,
                                            [&](message_list_packet_t &reply) { hand_over(messages, reply.messages); });
}

int rpc_arkive_connection_t::copy_files(qvector<server_message_t> *messages, const char *source,
                                        const char *destination, int32_t revision, int32_t worklist)
{
  copy_files_packet_t request(COPY_FILES);
  request.source = text_or_empty(source);
  request.destination = text_or_empty(destination);
  request.revision = revision;
  request.worklist = worklist;
  request.want_reply = messages != nullptr;
  return run_request<message_list_packet_t>(request, COPY_FILES_RESULT,
                                            [&](message_list_packet_t &reply) { hand_over(messages, reply.messages); });
}

int rpc_arkive_connection_t::move_files(qvector<server_message_t> *messages, const char *source,
                                        const char *destination, int32_t worklist)
{
  two_names_number_packet_t request(MOVE_FILES);
  request.name = text_or_empty(source);
  request.text = text_or_empty(destination);
  request.number = worklist;
  request.want_reply = messages != nullptr;
  return run_request<message_list_packet_t>(request, MOVE_FILES_RESULT,
                                            [&](message_list_packet_t &reply) { hand_over(messages, reply.messages); });
}

int rpc_arkive_connection_t::revert_files(qvector<server_message_t> *messages, const qvector<qstring> &paths,
                                          int32_t unchanged_only)
{
  path_list_packet_t request(REVERT_FILES);
  fill_path_list(request, paths, unchanged_only, messages);
  return run_request<message_list_packet_t>(request, REVERT_FILES_RESULT,
                                            [&](message_list_packet_t &reply) { hand_over(messages, reply.messages); });
}

int rpc_arkive_connection_t::resolve_file(const char *path)
{
  name_packet_t request(RESOLVE_FILE);
  request.name = text_or_empty(path);
  return run_request(request);
}

int rpc_arkive_connection_t::sync_files(qvector<server_message_t> *messages, const qvector<qstring> &patterns,
                                        int32_t revision, int32_t options)
{
  path_query_packet_t request(SYNC_FILES);
  request.patterns = patterns;
  request.revision = revision;
  request.options = options;
  // Only bit 1 is set here, from messages, following the same layout as want_bits for a first
  // out-parameter.
  request.want = messages != nullptr;
  return run_request<message_list_packet_t>(request, SYNC_FILES_RESULT,
                                            [&](message_list_packet_t &reply) { hand_over(messages, reply.messages); });
}

int rpc_arkive_connection_t::sync_one_file(const char *path, int32_t revision, const char *target)
{
  sync_one_file_packet_t request(SYNC_ONE_FILE);
  request.path = text_or_empty(path);
  request.revision = revision;
  // The server writes the revision to the path named here, which may lie outside the work directory (a
  // revision copy): the exchange lets that one path, and no other, be opened wherever it is.
  request.target = text_or_empty(target);
  // A null path or target is sent as an empty string. The status code is the only result.
  return run_request(request);
}

//--------------------------------------------------------------------------
// Server information, scans, purges.

int rpc_arkive_connection_t::get_arkive_info(arkive_server_info_t *info)
{
  flag_packet_t request(GET_ARKIVE_INFO);
  // The server information is swapped into info only when a GET_ARKIVE_INFO_RESULT is accepted. A
  // null info discards it.
  return run_request<server_info_packet_t>(request, GET_ARKIVE_INFO_RESULT,
                                           [&](server_info_packet_t &reply) { hand_over(info, reply.info); });
}

int rpc_arkive_connection_t::scan_files(qvector<server_message_t> *messages, int32_t worklist,
                                        const qvector<qstring> &patterns, const qvector<qstring> &local_files,
                                        const qvector<qstring> &ignore_rules, int32_t options)
{
  scan_files_packet_t request(SCAN_FILES);
  request.worklist = worklist;
  request.patterns = patterns;
  request.local_files = local_files;
  request.ignore_rules = ignore_rules;
  request.options = options;
  // All three lists are copied into the request. Only the message list can come back, and only
  // when messages is given.
  request.want_reply = messages != nullptr;
  return run_request<message_list_packet_t>(request, SCAN_FILES_RESULT,
                                            [&](message_list_packet_t &reply) { hand_over(messages, reply.messages); });
}

int rpc_arkive_connection_t::purge_files(qvector<server_message_t> *messages, const qvector<qstring> &paths,
                                         int32_t flag)
{
  purge_files_packet_t request(PURGE_FILES);
  request.paths = paths;
  // Any nonzero flag is sent as true, and its meaning is left to the server.
  request.flag = flag != 0;
  request.want_reply = messages != nullptr;
  return run_request<message_list_packet_t>(request, PURGE_FILES_RESULT,
                                            [&](message_list_packet_t &reply) { hand_over(messages, reply.messages); });
}

int rpc_arkive_connection_t::set_verifying_site(int32_t flag)
{
  bool_packet_t request(SET_VERIFYING_SITE);
  // Zero clears the server's verifying state for the site and any other value sets it. A bare
  // RPC_OK is the expected answer.
  request.flag = flag != 0;
  return run_request(request);
}
