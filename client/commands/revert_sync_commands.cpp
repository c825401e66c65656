// Revert and sync commands.
#include "client/commands/revert_sync_commands.h"

#include "client/app/akui_app.h"
#include "client/app/arkive_with_events.h"
#include "client/commands/worklist_commands.h"
#include "core/form_actions.h"
#include "core/ui_callback.h"

namespace {

// The Worklists view reverts whole worklists with its own command; these handlers leave it alone.
bool is_worklists_view(const action_ctx_base_t &context)
{
  // The kind comes from the selection source when one is found, else from the context's own widget
  // kind.
  return selection_kind_of(context) == akui_kind_worklists;
}

// Only these two kinds collect a file selection in sync_to_commit and get_revision_update; each
// other kind takes its own branch there or falls through without a selection.
bool is_file_tree(int kind)
{
  return kind == akui_kind_arkive_files || kind == akui_kind_local_files;
}

// The number's label in each mode of the Get revision options form (0 revision, 1 commit).
const char *number_label(uint16_t mode)
{
  // Any nonzero mode counts as commit; the label also names the field in the range warning of
  // typed_number_fits.
  return mode != 0 ? "Commit" : "Revision";
}

// Get revision options: on a change of the mode group the number's label follows it; OK with a number the
// protocol cannot carry keeps the form open.
int get_revision_form_callback(int field_id, form_actions_t &actions)
{
  uint16_t mode = 0;
  // Field 1 is the mode group and field 2 the label: a change of the group rewrites the label, so
  // switching to commit mode shows "Commit" at once.
  if ( field_id == 1 && actions.read_field_value(1, &mode) )
  {
    const qstring label = number_label(mode);
    actions.write_field_value(2, &label);
  }
  int64_t number = 0;
  // On OK the number in field 3 is checked under the label of the mode read now; for example
  // 3000000000 in commit mode warns "Commit: 3000000000 is out of range..." and returns 0. When a
  // field cannot be read the form closes and the caller checks again.
  if ( field_id == form_code_yes && actions.read_field_value(1, &mode) && actions.read_field_value(3, &number) )
    return typed_number_fits(number, number_label(mode)) ? 1 : 0;
  return 1;
}

// The last line of a sync: its "ok" line only when no file of it failed; else how many did, so that the line a
// user reads last never reports a success that did not happen.
void log_sync_end(const qstring &ok_line)
{
  // The count comes from the facade's last reply; each caller calls this right after its
  // sync_files call returned 0.
  if ( const size_t failed = akui_app()->facade.failed_files_of_last_reply(); failed != 0 )
    log_printf("sync failed for %zu file(s)\n", failed);
  else
    log_printf("%s\n", ok_line.c_str());
}

} // namespace

bool revert_selected_files(const selected_files_t &files, bool unchanged_only)
{
  // unchanged_only is sent as 1 or 0; any nonzero code is shown as a server error and gives false.
  // The worklist commands revert files through here as well.
  if ( const int code = akui_app()->facade.revert_files(paths_of(files), unchanged_only ? 1 : 0); code != 0 )
  {
    show_server_error(code, "Failed to revert files");
    return false;
  }
  return true;
}

bool revert_action_t::perform(selected_files_t &files)
{
  // At most 30 paths are listed, then a count of the rest, so a large selection keeps the question
  // short.
  const qstring list = confirmation_list(paths_of(files));
  // Only answer 1 reverts; any other answer ends the command before a request is sent.
  if ( question_printf(1, "HIDECANCEL\nDo you really want to revert these files?\n%s", list.c_str()) != 1 )
    return false;
  return revert_selected_files(files, false);
}

bool revert_action_t::applicable(const selected_files_t &files, action_ctx_base_t &)
{
  // One opened file or any folder in the selection enables the command; perform then sends every
  // selected path.
  for ( const selected_file_t &file : files )
    if ( file.is_opened() || file.is_folder() )
      return true;
  return false;
}

bool revert_if_unchanged_action_t::perform(selected_files_t &files)
{
  return revert_selected_files(files, true);
}

bool revert_if_unchanged_action_t::applicable(const selected_files_t &files, action_ctx_base_t &)
{
  // Tested on the flag bits rather than is_opened(): an entry counts when it is a folder or is
  // flagged as opened for edit.
  for ( const selected_file_t &file : files )
    if ( (file.flags & (SEL_FOLDER | SEL_OPENED_FOR_EDIT)) != 0 )
      return true;
  return false;
}

bool sync_to_commit(action_ctx_base_t &context, int32_t flags, int32_t revision_code)
{
  arkive_with_events_t &facade = akui_app()->facade;
  file_selection_source_t *source = selection_source_of(context);
  const int kind = selection_kind_of(context);
  int32_t commit = 0;
  // Commits view: the number is a commit, so SYNC_BY_REVISION is cleared from the flags, and the
  // sync names no paths.
  if ( kind == akui_kind_commits && source != nullptr && source->selected_commit(&commit) )
  {
    // A declined question returns true, since no request failed.
    if ( question_printf(1, "AUTOHIDE REGISTRY\nSync files to commit %d?", commit) != 1 )
      return true;
    if ( const int code = facade.sync_files({}, commit, flags & ~SYNC_BY_REVISION); code != 0 )
    {
      show_server_error(code, "Failed to get revision");
      return false;
    }
    qstring ok_line;
    log_sync_end(format_to_string(&ok_line, "ok sync to commit %d", commit));
    return true;
  }
  // File history and Commit files hand their selected rows to the source, which syncs each one
  // itself.
  if ( (kind == akui_kind_file_history || kind == akui_kind_commit_files) && source != nullptr
       && !context.chooser_selection.empty() )
    return source->sync_selected_revisions(context, flags, revision_code);

  selected_files_t files;
  // Only a file tree collects; in any other view files stays empty and the command goes on to the
  // sync-all question.
  if ( is_file_tree(kind) && !collect_files_to_act_on(&files, context, WANT_PATH) )
    return false;
  const qvector<qstring> paths = paths_of(files);
  // An empty path list syncs every file, so it goes ahead only after a yes.
  if ( paths.empty()
       && question_printf(0, "AUTOHIDE REGISTRY\nHIDECANCEL\nDo you really want to sync all files?") != 1 )
    return false;
  // Every path goes to its latest revision: REVISION_LAST together with SYNC_BY_REVISION.
  if ( const int code = facade.sync_files(paths, REVISION_LAST, SYNC_BY_REVISION); code != 0 )
    show_server_error(code, "Failed to get latest revision");
  else
    log_sync_end(qstring("ok sync completed"));
  return true;
}

int revert_activate(ui_action_activation_ctx_t *context)
{
  // The Worklists view reverts the selected worklists or their files instead of file paths.
  if ( is_worklists_view(*context) )
    return revert_in_worklists(context, false);
  revert_action_t helper;
  return activate_files_action(helper, *context, WANT_PATH);
}

int revert_if_unchanged_activate(ui_action_activation_ctx_t *context)
{
  if ( is_worklists_view(*context) )
    return revert_in_worklists(context, true);
  revert_if_unchanged_action_t helper;
  return activate_files_action(helper, *context, WANT_PATH);
}

int get_revision_activate(ui_action_activation_ctx_t *context)
{
  // The latest revision, with the same flags and revision code that a File history or Commit files
  // source receives for its rows.
  return sync_to_commit(*context, SYNC_BY_REVISION, SYNC_LATEST_CODE) ? 1 : 0;
}

int get_revision_update(ui_action_t *, ui_action_update_ctx_t *context)
{
  // Set first so that each kind without its own label below shows this one.
  relabel_action(*context, "Get the latest revision");
  const int kind = selection_kind_of(*context);
  if ( kind == akui_kind_commits )
  {
    relabel_action(*context, "Sync to this commit...");
    // A commit sync needs exactly one row; two selected commits disable the command.
    return context->chooser_selection.size() == 1 ? FILES_ACTION_ENABLED : FILES_ACTION_DISABLED;
  }
  if ( kind == akui_kind_file_history || kind == akui_kind_commit_files )
  {
    relabel_action(*context, "Sync to this revision");
    return !context->chooser_selection.empty() ? FILES_ACTION_ENABLED : FILES_ACTION_DISABLED;
  }
  // Views other than the file trees keep the command enabled: there it syncs all files after the
  // question.
  if ( !is_file_tree(kind) )
    return FILES_ACTION_ENABLED;
  selected_files_t files;
  if ( !collect_selected_files(&files, *context, WANT_KNOWN | WANT_LATEST) )
    return FILES_ACTION_DISABLED;
  // An empty selection stands for all files.
  if ( files.empty() )
    return FILES_ACTION_ENABLED;
  // Enabled while some entry may be behind: a folder, or a known file without SEL_LATEST. A
  // selection of known files that are all at the latest revision disables it.
  for ( const selected_file_t &file : files )
    if ( file.is_folder() || (file.is_known() && (file.flags & SEL_LATEST) == 0) )
      return FILES_ACTION_ENABLED;
  return FILES_ACTION_DISABLED;
}

int get_revision_with_options_activate(ui_action_activation_ctx_t *context)
{
  arkive_with_events_t &facade = akui_app()->facade;
  selected_files_t files;
  // With a selection source, a failed or fully refused collection ends the command; without one
  // the form starts from the defaults below.
  if ( selection_source_of(*context) != nullptr
       && !collect_files_to_act_on(&files, *context, WANT_PATH | WANT_KNOWN | WANT_REVISIONS) )
    return 0;
  qvector<qstring> paths;
  int64_t number = 1;
  uint16_t mode = 0; // 0 revision, 1 commit
  int32_t commit = 0;
  const file_selection_source_t *source = selection_source_of(*context);
  if ( !files.empty() )
  {
    // Only the first selected file is synced, and its last revision as the server reports it is
    // the proposed number.
    paths.push_back(files[0].path);
    qvector<arkive_file_info_t> records;
    if ( facade.get_arkive_files(&records, paths, files[0].revision, 0) == 0 && !records.empty() )
      number = records[0].last_revision;
  }
  else if ( selection_kind_of(*context) == akui_kind_commits && source != nullptr && source->selected_commit(&commit) )
  {
    // A selected commit proposes itself in commit mode; paths stays empty, so the sync names no
    // files.
    number = commit;
    mode = 1;
  }
  else
  {
    commit_filter_t filter;
    // At most one commit, up to the largest int32_t number; its number is proposed in commit mode.
    // When the request fails the number stays 1 in revision mode.
    filter.last_commit = 0x7FFFFFFF;
    filter.max_count = 1;
    qvector<commit_info_t> commits;
    if ( facade.get_commits(&commits, {}, filter, REVISION_LAST) == 0 && !commits.empty() )
    {
      number = commits[0].number;
      mode = 1;
    }
  }
  qstring label = number_label(mode);
  uint16_t force = 0;
  // Fields in order: mode group, label, number and force checkbox, kept consistent by the
  // callback. Any result of 0 or less ends the command.
  if ( form_dialog_printf("Get revision options\n%/<Revision:R> <Commit:R>1>\n%2q <:D3::6::>\n"
                          "<~F~orce sync of already synced files:c>>\n\n",
                          get_revision_form_callback, &mode, &label, &number, &force)
       <= 0 )
    return 0;
  // Checked again because the callback lets OK through when it cannot read a field, and
  // int32_t(number) below must not narrow.
  if ( !typed_number_fits(number, number_label(mode)) )
    return 0;
  // Force adds SYNC_FORCE; revision mode adds SYNC_BY_REVISION, while commit mode leaves it out.
  const int32_t flags = (force != 0 ? SYNC_FORCE : 0) | (mode == 0 ? SYNC_BY_REVISION : 0);
  if ( const int code = facade.sync_files(paths, int32_t(number), flags); code != 0 )
  {
    show_server_error(code, "Failed to get revision");
    return 0;
  }
  qstring ok_line;
  log_sync_end(format_to_string(&ok_line, "ok sync to commit %d", int32_t(number)));
  return 1;
}
