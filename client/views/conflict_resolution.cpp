// Conflict resolution and merge.
#include "client/views/conflict_resolution.h"

#include "client/app/akui_app.h"
#include "client/app/arkive_with_events.h"
#include "client/commands/command_site.h"
#include "client/commands/external_tools.h"
#include "client/commands/files_action.h"
#include "core/error_state.h"
#include "core/ui_callback.h"
#include "repo/database_files.h"
#include "repo/merge_driver.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// A merge tool that failed.
constexpr int MERGE_TOOL_FAILED = 48;
// The views a finished resolve refreshes: both file trees, the worklists and the file history.
constexpr uint64_t resolve_refresh_kinds = 0x47;

struct resolve_method_row_t
{
  // This is the name of the UI action that selects the method; method_of_action matches against
  // it.
  const char *action;
  const char *confirmation; // null: no question
};
// Methods 1 to 6 in order.
constexpr resolve_method_row_t resolve_methods[] = {
  {"resolve_auto", "SAFE AUTO MERGE"},
  {"resolve_prefer_local", "AUTO MERGE, UPON CONFLICTS USE LOCAL FILE"},
  {"resolve_prefer_remote", "AUTO MERGE, UPON CONFLICTS USE REMOTE FILE"},
  {"resolve_interactive", nullptr},
  {"resolve_use_local", "USE LOCAL FILE, DISCARD REMOTE FILE"},
  {"resolve_use_remote", "DISCARD LOCAL FILE, USE REMOTE FILE"},
};

// The method number is the row's position plus one, so "resolve_use_local", the fifth row, gives
// 5; an unknown name gives 0, which every caller treats as no method.
int method_of_action(const char *name)
{
  for ( size_t i = 0; i < std::size(resolve_methods); ++i )
    if ( std::strcmp(resolve_methods[i].action, name) == 0 )
      return int(i + 1);
  return 0;
}

const char *confirmation_of(int method)
{
  // Method 4 (interactive) has a null text here, which is fine because resolve_files asks no
  // question for it; numbers outside 1-6 give "?".
  return method >= 1 && method <= int(std::size(resolve_methods)) ? resolve_methods[method - 1].confirmation : "?";
}

bool merges_in_method_tool(int method)
{
  // These are the methods that need an associated merge program; the remaining ones (keep local,
  // take remote) need no program.
  return method >= merge_auto_safe && method <= merge_interactive;
}

// Told by the repository core how a resolve ended; the core owns it and destroys it after its one call.
class akui_merge_handler_t : public post_merge_handler_t
{
public:
  // The path is copied, so the handler does not depend on the caller's string after merge_file
  // returns.
  explicit akui_merge_handler_t(const char *file_path) : path(file_path) {}

  void on_merge_finished(int result) override
  {
    // merge_finished runs before the message, so the file leaves the in-progress list even when
    // the error is shown.
    merge_finished(result, path.c_str());
    if ( result != 0 )
      show_server_error(result, "Failed to merge");
    else
      log_printf("Successfully resolved %s\n", path.c_str());
  }

  qstring path;
};

// Run on the GUI thread once the merge program of one file has ended.
struct post_merge_request_t : external_tool_completion_t
{
  explicit post_merge_request_t(const char *file_path) : path(file_path) {}

  int32_t run() override
  {
    // code starts as the tool-failure value, so a non-zero exit of the merge program is both
    // reported and passed to merge_finished with that value.
    int code = MERGE_TOOL_FAILED;
    if ( exit_code != 0 )
    {
      (void)error_arg_text(0, path.c_str());
      show_server_error(code, "Failed to merge");
    }
    else if ( code = akui_app()->facade.resolve_file(path.c_str()); code != 0 )
    {
      show_server_error(code, "Failed to resolve");
    }
    else
    {
      log_printf("Successfully resolved %s\n", path.c_str());
    }
    merge_finished(code, path.c_str());
    // The return value is 0 on every path; the outcome is reported only through the messages and
    // merge_finished.
    return 0;
  }

  qstring path;
};

// Methods 1-4 of a database, and 5 and 6 of any file: the repository core resolves.
void resolve_through_core(const char *path, int method)
{
  // The arguments stay empty for methods 5 and 6, which use no program.
  qstring arguments;
  if ( merges_in_method_tool(method) )
  {
    file_assoc_command_t command;
    // The command is looked up without expansion, so the core gets the raw argument template.
    if ( !find_file_assoc_command(&command, file_assoc_merge, path, nullptr, nullptr, method, false) )
    {
      log_printf("Cannot find a MERGE association for %s\n", path);
      // An association failure ends the resolve here, so the path does not stay in
      // merges_in_progress with no handler to remove it.
      merge_finished(1, path);
      return;
    }
    if ( command.arguments.empty() )
    {
      warning_printf("Cannot merge because there are no arguments.\n\nYou can reset the arguments \n"
                     "in View>Options>File extension associations");
      merge_finished(1, path);
      return;
    }
    arguments = command.arguments;
  }
  // The core reads the site only while merge_file runs (a merge job keeps copies of what it needs).
  local_site_t site = current_local_site();
  // Ownership of the handler passes to the core with the call.
  const int code = akui_app()->facade.merge_file(site, path, method, std::make_unique<akui_merge_handler_t>(path),
                                                 arguments.c_str());
  // A call of the handler takes the file off the list: a failure that leaves it listed is a refusal, and the
  // handler has gone uncalled.
  if ( code != 0 && akui_app()->is_resolving(path) )
  {
    show_server_error(code, "Failed to merge");
    merge_finished(code, path);
  }
}

} // namespace

qvector<qstring> &merges_in_progress()
{
  return akui_app()->merges_in_progress;
}

void merge_finished(int code, const char *path)
{
  // The path is copied first: erasing from the list below could otherwise free the string path
  // points to.
  const qstring finished = path; // path may be an entry of the list
  akui_app_t *app = akui_app();
  app->facade.notify(arkive_event_merge_finished, code, finished.c_str());
  // The refresh comes before the path leaves the list.
  app->refresh_widgets(resolve_refresh_kinds, true);
  qvector<qstring> &paths = merges_in_progress();
  // Every equal entry is removed, and i only advances when nothing was erased, so adjacent
  // duplicates are not skipped.
  for ( size_t i = 0; i < paths.size(); )
  {
    if ( paths[i] == finished )
      paths.erase(i);
    else
      ++i;
  }
}

bool resolve_method_applicable(const selected_file_t &file, int method)
{
  // A file that is not marked as needing a resolve is never applicable, whatever the method.
  if ( (file.flags & SEL_NEEDS_RESOLVE) == 0 )
    return false;
  if ( !merges_in_method_tool(method) )
    return method == merge_keep_local || method == merge_take_remote;
  // Passing a null out only checks that a merge program is set for the file's extension or for
  // "*".
  return find_file_assoc_command(nullptr, file_assoc_merge, file.path.c_str(), nullptr, nullptr, method, false);
}

bool can_resolve_files(int method, const action_ctx_base_t &context)
{
  if ( !has_site_and_connection() )
    return false;
  selected_files_t files;
  // The file list is collected with paths and resolve flags, which resolve_method_applicable
  // needs.
  if ( selection_source_of(context) == nullptr
       || !collect_selected_files(&files, context, WANT_PATH | WANT_NEEDS_RESOLVE) )
    return false;
  // One applicable file is enough to enable the action; resolve_files later drops the others.
  return std::any_of(files.begin(), files.end(),
                     [method](const selected_file_t &file) { return resolve_method_applicable(file, method); });
}

bool resolve_files(int method, const selected_files_t &files)
{
  // Only applicable files are listed in the question and resolved, so the confirmation shows
  // exactly what will change.
  selected_files_t applicable;
  for ( const selected_file_t &file : files )
    if ( resolve_method_applicable(file, method) )
      applicable.push_back(file);
  if ( method != merge_interactive )
  {
    const qstring list = confirmation_list(paths_of(applicable));
    // The default answer is 1 only for the safe auto merge; any answer other than 1 cancels the
    // whole batch.
    if ( question_printf(method == merge_auto_safe ? 1 : 0,
                         "HIDECANCEL\nDo you really want to resolve these files?\nThe resolve method is:\n\n%s\n\n%s",
                         confirmation_of(method), list.c_str())
         != 1 )
      return false;
  }
  resolve_selected_files(applicable, method);
  return false;
}

void resolve_selected_files(const selected_files_t &files, int method)
{
  for ( const selected_file_t &file : files )
  {
    const char *path = file.path.c_str();
    // A path already in merges_in_progress is skipped, so a second request for the same file
    // cannot start a second merge.
    if ( akui_app()->is_resolving(path) )
    {
      log_printf("%s: already resolving\n", path);
      continue;
    }
    // The path is listed before the merge starts, so the end of the merge always finds it in the
    // list.
    merges_in_progress().push_back(file.path);
    // Only files that are not databases and need a merge program run it directly; databases and
    // methods 5 and 6 go through the core.
    if ( !is_database_path(path) && merges_in_method_tool(method) )
    {
      // A merge that cannot start is finished here, as the association failures of a database are.
      if ( !perform_external_merge(akui_app(), akui_app()->facade, path, merge_method_t(method)) )
        merge_finished(1, path);
      continue;
    }
    resolve_through_core(path, method);
  }
}

bool perform_external_merge(akui_app_t *app, arkive_redirector_t &facade, const char *path, merge_method_t method)
{
  qstring local;
  // The server path is mapped to the working file on disk, which becomes the left side of the
  // merge.
  if ( !local_path_or_report(&local, path) )
    return false;
  local_site_t site(app->current_site_name().c_str(), app->server_info.root_dir.c_str(), work_directory_fs());
  arkive_connection_t *connection = facade.connection();
  // Without a usable connection, neither revision can be fetched.
  if ( connection == nullptr || !facade.is_usable() )
  {
    show_server_warning(ARKIVE_DISCONNECTED, "Base path (current revision):");
    return false;
  }
  external_launch_t launch;
  launch.kind = file_assoc_merge;
  launch.left = local;
  launch.merge_method = method;
  // The current revision is fetched into the third slot; delete_third records whether that copy
  // must be removed afterwards.
  if ( const int code = connection->fetch_revision(&launch.third, &launch.delete_third, nullptr, site, path,
                                                   REVISION_CURRENT);
       code != 0 )
  {
    show_server_warning(code, "Base path (current revision):");
    return false;
  }
  // The last revision becomes the right side.
  if ( const int code = connection->fetch_revision(&launch.right, &launch.delete_right, nullptr, site, path,
                                                   REVISION_LAST);
       code != 0 )
  {
    show_server_warning(code, "Remote path (last revision):");
    // The base copy fetched just before is removed so a failed launch leaves no temporary file;
    // after the first fetch fails there is nothing to remove.
    remove_temporary_copies(launch);
    return false;
  }
  // The completion runs once the program exits and tells the server the file is resolved only on
  // exit code 0.
  launch.completion = std::make_unique<post_merge_request_t>(path);
  return launch_external_process(std::move(launch));
}

int resolve_activate(ui_action_activation_ctx_t *context)
{
  // The method comes from the action's name, so one handler serves all six resolve rows.
  const int method = method_of_action(context->action_name.c_str());
  selected_files_t files;
  if ( method == 0 || selection_source_of(*context) == nullptr
       || !collect_files_to_act_on(&files, *context, WANT_PATH | WANT_NEEDS_RESOLVE) )
    return 0;
  return resolve_files(method, files) ? 1 : 0;
}

int resolve_update(ui_action_t *, ui_action_update_ctx_t *context)
{
  const int method = method_of_action(context->action_name.c_str());
  // This is the same test as can_resolve_files, so a row is enabled exactly when activating it
  // would find a file to resolve.
  return method != 0 && can_resolve_files(method, *context) ? FILES_ACTION_ENABLED : FILES_ACTION_DISABLED;
}
