// The check-out commands and the deletion of local files.
#include "client/commands/checkout_commands.h"

#include "client/app/akui_app.h"
#include "client/app/arkive_paths.h"
#include "client/app/arkive_with_events.h"
#include "client/commands/command_site.h"
#include "client/commands/worklist_choice.h"
#include "core/error_state.h"
#include "core/ui_callback.h"
#include "repo/abstract_fs.h"
#include "ui/ui_action_registry.h"

#include <QApplication>
#include <QWidget>

namespace {

// The check-out requests of the client always carry the number 1.
constexpr int32_t checkout_request_number = 1;

// Edit and delete: a folder applies; the first present record that is not opened decides, in the File
// history by the rule `history_row` (whether that history row applies).
template <class Rule>
bool first_free_record_applies(const selected_files_t &files, const action_ctx_base_t &context, Rule history_row)
{
  // In the File history view, each record is judged by `history_row` instead of simply by being
  // free.
  const bool history = selection_kind_of(context) == akui_kind_file_history;
  // The first folder or free record decides; opened or absent records before it are skipped. For
  // example, [opened file, folder] gives true because of the folder.
  for ( const selected_file_t &file : files )
  {
    if ( file.is_folder() )
      return true;
    if ( file.is_present() && !file.is_opened() )
      return !history || history_row(file);
  }
  // Also false for an empty selection.
  return false;
}

// The stop check of the local-file expansion: the wait box's Cancel.
bool collection_cancelled()
{
  // Polled by the expansion so that the wait box's Cancel can stop it.
  return _base_app_mixin_t::is_long_op_cancelled();
}

// Forwards the variadic arguments as a va_list to the application's wait dialog.
void show_wait_box(const char *format, ...)
{
  va_list va;
  va_start(va, format);
  (void)akui_app()->push_wait_dialog_request(format, va, true);
  va_end(va);
}

// The open view of the kind (a visible one first); null when none is open.
file_selection_source_t *find_file_view(int kind)
{
  // The first hidden match is kept as a fallback while the search continues for a visible one.
  file_selection_source_t *hidden = nullptr;
  for ( QWidget *widget : QApplication::allWidgets() )
  {
    // Views are found through their file_selection_source_t base; other widgets fail the cast and
    // are skipped.
    auto *source = dynamic_cast<file_selection_source_t *>(widget);
    if ( source == nullptr || source->selection_widget_kind() != kind )
      continue;
    if ( widget->isVisible() )
      return source;
    hidden = hidden != nullptr ? hidden : source;
  }
  return hidden;
}

} // namespace

// Returns true even when the server refuses; the failure is only shown to the user.
bool checkout_for_edit_action_t::perform(selected_files_t &files)
{
  // The records are not read after the request: their paths move into it instead of being copied.
  if ( const int code = akui_app()->facade.edit_files(take_paths(files), checkout_request_number); code != 0 )
    show_server_error(code, "Failed checkout for edit");
  return true;
}

bool checkout_for_edit_action_t::applicable(const selected_files_t &files, action_ctx_base_t &context)
{
  const file_selection_source_t *source = selection_source_of(context);
  // With no selection source, REVISION_LOCAL_FILE is used. In the history view, edit then applies
  // only to the row whose revision equals the view's current one.
  const int32_t current = source != nullptr ? source->current_history_revision() : REVISION_LOCAL_FILE;
  return first_free_record_applies(files, context,
                                   [current](const selected_file_t &file) { return file.revision == current; });
}

bool checkout_files_for_delete(const selected_files_t &files)
{
  // Returns true whatever the server answers, with any error shown.
  if ( const int code = akui_app()->facade.delete_files(paths_of(files), checkout_request_number); code != 0 )
    show_server_error(code, "Failed to delete file");
  return true;
}

bool checkout_for_delete_action_t::perform(selected_files_t &files)
{
  return checkout_files_for_delete(files);
}

bool checkout_for_delete_action_t::applicable(const selected_files_t &files, action_ctx_base_t &context)
{
  // In the history view, delete applies only to the row at the file's last revision.
  return first_free_record_applies(files, context,
                                   [](const selected_file_t &file) { return file.revision == file.last_revision; });
}

// Records whose local path cannot be found are reported and skipped. Returns false only when the
// expansion did not finish, for example after Cancel.
bool collect_local_files(const selected_files_t &files, qvector<qstring> *paths, bool existing_only,
                         qvector<qstring> *ignore_rules)
{
  qvector<qstring> patterns;
  for ( const selected_file_t &file : files )
  {
    qstring local;
    if ( local_path_or_report(&local, file.path.c_str()) )
      patterns.push_back(std::move(local));
  }
  // With nothing mapped, it returns true at once: no wait box, and `paths` is left as it was.
  if ( patterns.empty() )
    return true;
  // The box goes up before the expansion so that collection_cancelled can see its Cancel.
  show_wait_box("Collecting local files");
  const local_site_t site = current_local_site();
  qvector<qstring> messages;
  const bool finished = site.expand_local_patterns(paths, &messages, patterns, existing_only, collection_cancelled,
                                                   ignore_rules);
  // Messages gathered during the expansion are logged only after it ends.
  for ( const qstring &message : messages )
    log_printf("%s\n", message.c_str());
  // The box is hidden whether the expansion finished or was cancelled.
  akui_app()->hide_wait_dialog();
  return finished;
}

bool checkout_for_add_action_t::perform(selected_files_t &files)
{
  qvector<qstring> paths;
  if ( !collect_local_files(files, &paths, false, nullptr) )
  {
    log_printf("The current operation was canceled\n");
    return false;
  }
  // Nothing found means nothing to add, so the action reports no change.
  if ( paths.empty() )
    return false;
  qvector<int32_t> codes;
  const int code = akui_app()->facade.add_files(&codes, paths, checkout_request_number);
  bool added = false;
  // Bounded by both sizes in case the server returns fewer codes than paths.
  for ( size_t i = 0; i < codes.size() && i < paths.size(); ++i )
  {
    if ( codes[i] == 0 )
    {
      log_printf("ok added '%s'\n", paths[i].c_str());
      added = true;
    }
    else
    {
      (void)error_arg_text(0, paths[i].c_str());
      show_server_error(codes[i], "Failed to add to arkive");
    }
  }
  // The call's overall code is shown after the per-file results.
  if ( code != 0 )
    show_server_error(code, "Failed to add to arkive");
  // True when at least one file was added, even if others failed.
  return added;
}

// Applies when the selection holds any folder or any file not known to the arkive.
bool checkout_for_add_action_t::applicable(const selected_files_t &files, action_ctx_base_t &)
{
  for ( const selected_file_t &file : files )
    if ( file.is_folder() || !file.is_known() )
      return true;
  return false;
}

// A name starting with "//" is taken as a full arkive path. Otherwise it replaces the last element
// of `current`, so "//depot/a/b.txt" with "c.txt" joins the parent of "b.txt" with "c.txt". A
// folder result always ends in '/'.
qstring new_arkive_path(const char *current, bool is_folder, const char *entered)
{
  qstring path;
  if ( std::string_view(entered).substr(0, 2) == "//" )
  {
    path = entered;
  }
  else
  {
    qstring entry = current;
    // The size check keeps the leading "//" from being stripped from a root.
    while ( is_folder && entry.size() > 2 && entry.view().back() == '/' )
      qstring_remove_last_chars(&entry, 1);
    qstring folder;
    split_arkive_path(&folder, nullptr, entry.c_str());
    path = join_arkive_path({folder.c_str(), entered});
  }
  if ( is_folder && (path.empty() || path.view().back() != '/') )
    path += '/';
  return path;
}

// The dialog shows the current path and an editable field that starts with the same path. Closing
// it with a result of 0 or less counts as a cancel.
move_result_t move_or_copy_one_file(bool move, const char *path, bool is_folder, int32_t revision)
{
  qstring current = path;
  qstring entered = path;
  if ( form_dialog_printf("BUTTON YES Ok\nBUTTON NO NONE\nBUTTON CANCEL Cancel\nEnter new path or name\n"
                          "Current name/path: %q\n <New name/path   :q1:1000 : 50:: >",
                          &current, &entered)
       <= 0 )
    return move_cancelled;
  const qstring target = new_arkive_path(path, is_folder, entered.c_str());
  // An unchanged target is not sent to the server.
  if ( target == current )
    return move_failed_or_nothing;
  arkive_with_events_t &facade = akui_app()->facade;
  const int code = move ? facade.move_files(path, target.c_str(), checkout_request_number)
                        : facade.copy_files(path, target.c_str(), revision, checkout_request_number);
  if ( code != 0 )
  {
    // A refusal is shown as a warning, and the caller moves on to the next file.
    show_server_warning(code, "Failed to %s file %s to %s:", move ? "move/rename" : "copy", path, target.c_str());
    return move_failed_or_nothing;
  }
  return move_done;
}

// Cancel stops the remaining files. Failures do not stop them. The result is true when any file
// moved or copied.
bool checkout_for_move_or_copy_action_t::perform(selected_files_t &files)
{
  bool done = false;
  for ( const selected_file_t &file : files )
  {
    const move_result_t result = move_or_copy_one_file(move, file.path.c_str(), file.is_folder(), file.revision);
    if ( result == move_cancelled )
      break;
    done |= result == move_done;
  }
  return done;
}

bool checkout_for_move_or_copy_action_t::applicable(const selected_files_t &files, action_ctx_base_t &)
{
  constexpr uint8_t deleted_state = 2;
  for ( const selected_file_t &file : files )
  {
    if ( file.is_folder() )
      return true;
    // Unknown records and records in `deleted_state` are skipped.
    if ( !file.is_known() || file.state == deleted_state )
      continue;
    // Copy applies to any remaining file. Move needs a file that is not opened and is at its last
    // revision.
    if ( !move || (!file.is_opened() && file.revision == file.last_revision) )
      return true;
  }
  return false;
}

bool map_to_other_filesystem_t::perform(selected_files_t &files)
{
  // Works only from the arkive or local file views; any other view reports no change.
  const int kind = selection_kind_of(context);
  if ( kind != akui_kind_arkive_files && kind != akui_kind_local_files )
    return false;
  const bool to_arkive = kind == akui_kind_local_files;
  // Opens the other view through its registered action when one exists, so that find_file_view can
  // find it.
  if ( ui_action_t *open = find_ui_action(to_arkive ? "open_arkive_files_widget" : "open_local_files_widget");
       open != nullptr )
    (void)open->run_from_ui();
  file_selection_source_t *other = find_file_view(to_arkive ? akui_kind_arkive_files : akui_kind_local_files);
  if ( other == nullptr )
    return false;
  if ( files.empty() )
    return true;
  (void)other->select_path(files[0].path.c_str() + 1);
  return true;
}

bool map_to_other_filesystem_t::applicable(const selected_files_t &, action_ctx_base_t &action_context)
{
  // The label names the other view; the action always applies.
  relabel_action(action_context, selection_kind_of(action_context) == akui_kind_local_files ? "Show in Arkive files"
                                                                                            : "Show in Local files");
  return true;
}

bool migrate_file_to_worklist_action_t::perform(selected_files_t &files)
{
  // Only a file opened in a worklist can move to another; a record without one (another site's file in the
  // Worklists view) would move the current site's file of its path.
  selected_files_t opened;
  for ( const selected_file_t &file : files )
    if ( file.is_opened() )
      opened.push_back(file);
  // The caller's selection is replaced by the opened records.
  files = std::move(opened);
  worklist_chooser_t *chooser = installed_worklist_chooser();
  if ( chooser == nullptr || files.empty() )
    return false;
  // `common` ends as -1 when the files sit in different worklists. For example, worklists [4, 4,
  // 7] give -1.
  int32_t common = files[0].worklist;
  for ( const selected_file_t &file : files )
    if ( file.worklist != common )
      common = -1;
  int32_t number = chooser->choose_worklist(common);
  if ( number == WORKLIST_CHOICE_NEW )
    number = chooser->ask_new_worklist();
  // A negative number means the user chose none.
  if ( number < 0 )
    return false;
  if ( const int code = akui_app()->facade.migrate_files(paths_of(files), number); code != 0 )
  {
    show_server_error(code, "Failed to migrate files");
    return false;
  }
  return true;
}

bool migrate_file_to_worklist_action_t::applicable(const selected_files_t &files, action_ctx_base_t &)
{
  for ( const selected_file_t &file : files )
    if ( file.is_opened() )
      return true;
  return false;
}

bool delete_local_files(const selected_files_t &files)
{
  // Records without a local path are skipped. Each failure is shown and the loop continues. True
  // when at least one file was removed.
  abstract_fs_t *fs = work_directory_fs();
  bool removed = false;
  for ( const selected_file_t &file : files )
  {
    qstring local;
    if ( !local_path_or_report(&local, file.path.c_str()) )
      continue;
    if ( const int code = fs->remove(local.c_str(), 0); code != 0 )
      show_server_error(code, "Failed to delete file");
    else
      removed = true;
  }
  return removed;
}

int checkout_for_move_rename_activate(ui_action_activation_ctx_t *context)
{
  checkout_for_move_or_copy_action_t helper(true);
  // Activation collects only paths. The update below also collects known, worklist, revision and
  // state data, which applicable reads for the move check.
  return activate_files_action(helper, *context, WANT_PATH);
}

int checkout_for_move_rename_update(ui_action_t *, ui_action_update_ctx_t *context)
{
  checkout_for_move_or_copy_action_t helper(true);
  return update_files_action(helper, *context, WANT_KNOWN | WANT_WORKLIST | WANT_REVISIONS | WANT_STATE);
}

int map_to_other_filesystem_activate(ui_action_activation_ctx_t *context)
{
  map_to_other_filesystem_t helper(*context);
  return activate_files_action(helper, *context, WANT_PATH);
}

int map_to_other_filesystem_update(ui_action_t *, ui_action_update_ctx_t *context)
{
  // The worklist and bit 0x020, which no collector reads.
  constexpr uint32_t map_update_bits = 0x030;
  map_to_other_filesystem_t helper(*context);
  return update_files_action(helper, *context, map_update_bits);
}

int checkout_for_copy_activate(ui_action_activation_ctx_t *context)
{
  checkout_for_move_or_copy_action_t helper(false);
  // Copy needs revisions at activation, because each file's revision goes to copy_files.
  return activate_files_action(helper, *context, WANT_PATH | WANT_REVISIONS);
}

int checkout_for_copy_update(ui_action_t *, ui_action_update_ctx_t *context)
{
  checkout_for_move_or_copy_action_t helper(false);
  // The worklist bit makes the trees look up the opened-files record: its action is the state.
  return update_files_action(helper, *context, WANT_KNOWN | WANT_WORKLIST | WANT_STATE);
}
