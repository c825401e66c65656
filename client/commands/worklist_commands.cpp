// The commands of the Worklists view.
#include "client/commands/worklist_commands.h"

#include "client/app/akui_app.h"
#include "client/app/arkive_with_events.h"
#include "client/app/client_actions.h"
#include "client/app/progress_display.h"
#include "client/commands/external_tools.h"
#include "client/commands/revert_sync_commands.h"
#include "client/commands/scan_and_commit.h"
#include "client/views/file_tree_widget.h"
#include "client/views/worklist_forms.h"
#include "client/views/worklists_view.h"
#include "core/ui_callback.h"
#include "ui/ui_action_registry.h"
#include "views/dirtree/dirtree_drag_payload.h"
#include "views/dirtree/dirtree_paths.h"
#include "views/dirtree/standalone_dirtree_widget_host.h"
#include "views/filter/filtered_widget_update.h"

#include <optional>
#include <set>

namespace {

constexpr uint64_t kind_bit(int kind)
{
  // One bit per widget kind in the masks below; the kind must be below 64.
  return uint64_t(1) << kind;
}

bool is_current_site(const qstring &site)
{
  // Each key's site is checked against this before a request names a file by path or a worklist by
  // "@N".
  return site == akui_app()->current_site_name();
}

bool local_site_usable()
{
  akui_app_t *app = akui_app();
  // Both a usable connection and a current site name are needed; an empty name counts as no local
  // site.
  return app->has_usable_connection() && !app->current_site_name().empty();
}

bool user_may_edit(const worklist_info_t &worklist)
{
  const session_info_t &session = akui_app()->server_info.session;
  // Administrators may edit any worklist; other users only their own.
  return session.admin || session.user == worklist.user;
}

selected_files_t as_selected_files(const std::vector<worklist_file_t> &files)
{
  selected_files_t records;
  for ( const worklist_file_t &file : files )
  {
    selected_file_t record;
    // Only the path is filled, since revert_selected_files reads nothing else of the records.
    record.path = file.path;
    records.push_back(std::move(record));
  }
  return records;
}

} // namespace

// ---- The selection split ------------------------------------------------------------------------------------

bool worklists_action_helper_t::run(const dirtree_selection_t &selection)
{
  worklists_item_model_t *model = view_->worklists_model();
  // Without a model nothing is read and nothing is acted on.
  if ( model == nullptr )
    return false;
  // The whole selection is read before the first act: an act's form runs an event loop in which the view may
  // reload, and the cursors would then name other entries.
  std::vector<worklist_info_t> worklists;
  // Worklists are told apart by site and number: file 7@B is not part of a selected folder 7@A.
  std::set<worklist_key_t> selected;
  // First pass: the selected worklist folders, each remembered by its key.
  for ( const dirtree_cursor_t &cursor : selection )
    if ( const worklist_info_t *worklist = view_->worklist_at_cursor(cursor); worklist != nullptr )
    {
      worklists.push_back(*worklist);
      selected.insert(worklist_key_t {worklist->site, worklist->number});
    }
  std::vector<worklist_file_t> files;
  std::vector<worklist_key_t> keys; // the worklist of each file, from its folder
  for ( const dirtree_cursor_t &cursor : selection )
  {
    const worklist_file_t *file = view_->worklist_file_at_cursor(cursor);
    worklist_key_t key;
    // A file whose own worklist is also selected is left to that worklist's act, so it is not
    // handled twice.
    if ( file == nullptr || !view_->worklist_key_of_entry(cursor, &key) || selected.count(key) != 0 )
      continue;
    // A request names a file by its path, which the server reads on the current site: another site's file is left
    // out, as another site's worklist is.
    if ( !is_current_site(key.site) )
      continue;
    files.push_back(*file);
    keys.push_back(std::move(key));
  }
  std::optional<worklist_info_t> whole; // the worklist that the files make up, when they are all of it
  if ( !files.empty() )
  {
    // The files make up a whole worklist when they all share one key and their count equals the
    // cached file count: 3 selected files of a worklist that caches 3 go to act_on_worklist
    // instead of act_on_files.
    const bool one_worklist = std::all_of(keys.begin(), keys.end(),
                                          [&](const worklist_key_t &k) { return k == keys[0]; });
    const worklist_files_t *cached = one_worklist ? model->cached_files(keys[0]) : nullptr;
    if ( cached != nullptr && cached->files.size() == files.size() )
      if ( const worklist_info_t *record = model->worklist_of_key(keys[0]); record != nullptr )
        whole = *record;
  }

  bool result = false;
  // Worklists are acted on one by one; any success makes the result true.
  for ( const worklist_info_t &worklist : worklists )
    result |= act_on_worklist(worklist);
  // The act is written before result so that it still runs when result is already true.
  if ( whole.has_value() )
    return act_on_worklist(*whole) || result;
  return act_on_files(files) || result;
}

// ---- Commit, edit and view -------------------------------------------------------------------------------------

bool worklists_commit_action_t::act_on_worklist(const worklist_info_t &worklist)
{
  // Another site's worklist is never committed from here.
  return is_current_site(worklist.site) && show_worklist_form(worklist, worklist_form_commit);
}

bool worklists_commit_action_t::act_on_files(std::vector<worklist_file_t> &files)
{
  // With no files there is nothing to commit, so the result is false without a question.
  if ( files.empty() )
    return false;
  qvector<worklist_file_t> rows;
  for ( const worklist_file_t &file : files )
    rows.push_back(file);
  qstring description;
  uint16_t force = 0;
  // The question receives the description, the rows and force by pointer, and its answer tells
  // whether to cancel, commit, or only move the files.
  const int answer = ask_commit_files(&description, &rows, &force);
  if ( answer == commit_files_cancelled )
    return false;
  // -1 ends the command here.
  const int32_t number = add_worklist_or_report(description.c_str());
  if ( number == -1 )
    return false;
  arkive_with_events_t &facade = akui_app()->facade;
  qvector<qstring> paths;
  for ( const worklist_file_t &row : rows )
    paths.push_back(row.path);
  // The files move into the new worklist before any commit; once the worklist exists the result is
  // true even when a later step fails.
  if ( const int code = facade.migrate_files(paths, number); code != 0 )
  {
    show_server_error(code, "Failed to migrate files");
    return true;
  }
  // Any other answer leaves the moved files uncommitted in the new worklist.
  if ( answer == commit_files_commit )
  {
    int32_t commit = 0;
    if ( const int code = facade.commit_worklist(&commit, description.c_str(), number, force); code != 0 )
      show_server_warning(code, "Failed to commit worklist");
  }
  return true;
}

bool worklists_commit_action_t::applicable(const dirtree_selection_t &selection)
{
  // Cached data only, so an update check sends no request.
  for ( const dirtree_cursor_t &cursor : selection )
    if ( worklist_is_committable(view_, cursor, true) )
      return true;
  return false;
}

bool worklists_edit_view_action_t::act_on_worklist(const worklist_info_t &worklist)
{
  // One helper serves both actions: the form follows the user's right, not which action ran.
  return show_worklist_form(worklist, user_may_edit(worklist) ? worklist_form_edit : worklist_form_view);
}

bool worklists_edit_view_action_t::applicable(const dirtree_selection_t &selection)
{
  // With edit_, the first editable worklist enables the action; without it, an editable worklist
  // disables it. Only one's own worklists selected: Edit enabled, View disabled; only other users'
  // worklists: the reverse.
  bool any = false;
  for ( const dirtree_cursor_t &cursor : selection )
    if ( const worklist_info_t *worklist = view_->worklist_at_cursor(cursor); worklist != nullptr )
    {
      if ( user_may_edit(*worklist) )
        return edit_;
      any = true;
    }
  return !edit_ && any;
}

// ---- Revert --------------------------------------------------------------------------------------------------

bool revert_worklist_files(const std::vector<worklist_file_t> &files, bool unchanged_only)
{
  return revert_selected_files(as_selected_files(files), unchanged_only);
}

bool confirm_and_revert_files(const std::vector<worklist_file_t> &files)
{
  qvector<qstring> paths;
  for ( const worklist_file_t &file : files )
    paths.push_back(file.path);
  const qstring list = confirmation_list(paths);
  if ( question_printf(1, "HIDECANCEL\nDo you really want to revert these files?\n%s", list.c_str()) != 1 )
    return false;
  return revert_worklist_files(files, false);
}

const worklist_files_t *worklists_revert_action_t::current_files(const worklist_key_t &key)
{
  worklists_item_model_t *model = view_->worklists_model();
  // The picker reads only the cache; other views ask the server, and a failed request gives null.
  if ( view_->is_picker() )
    return model->cached_files(key);
  const worklist_files_t *files = nullptr;
  return model->fetch_worklist_files(key, &files) == 0 ? files : nullptr;
}

bool worklists_revert_action_t::act_on_worklist(const worklist_info_t &worklist)
{
  // "@N" names worklist N of the current site: another site's worklist N is never reverted from here.
  if ( !is_current_site(worklist.site) )
    return false;
  // First the server reverts the unchanged files of the whole worklist (revert_files with 1).
  qstring all_files;
  format_to_string(&all_files, "@%d", worklist.number);
  if ( const int code = akui_app()->facade.revert_files({all_files}, 1); code != 0 )
  {
    show_server_error(code, "Failed to revert files for worklist %d", worklist.number);
    return false;
  }
  // The unchanged-only revert ends here; the full revert goes on with the files still listed.
  if ( unchanged_only_ )
    return true;
  // The worklist's own key: the files of the same number on another site are not this worklist's.
  const worklist_files_t *remaining = current_files(worklist_key_t {worklist.site, worklist.number});
  if ( remaining == nullptr )
    return false;
  // Every file was unchanged, so the revert is done without a question.
  if ( remaining->files.size() == 0 )
    return true;
  const std::vector<worklist_file_t> files(remaining->files.begin(), remaining->files.end());
  // The files still listed were not reverted as unchanged; they are reverted after the question
  // when confirm_ is set.
  return confirm_ ? confirm_and_revert_files(files) : revert_worklist_files(files, false);
}

bool worklists_revert_action_t::revert_unchanged_and_prune(std::vector<worklist_file_t> &files)
{
  // Unchanged files first; the worklists are then read to learn which of these files are gone.
  if ( !files.empty() && !revert_worklist_files(files, true) )
    return false;
  // One look per worklist: the files it still lists were not reverted.
  std::map<worklist_key_t, std::set<std::string>> still_listed;
  for ( const worklist_file_t &file : files )
  {
    const worklist_key_t key {file.site, file.worklist};
    // Each worklist is read once, however many of its files are in the list.
    if ( still_listed.count(key) != 0 )
      continue;
    const worklist_files_t *current = current_files(key);
    // A worklist that cannot be read stops the prune with false, leaving files as it was.
    if ( current == nullptr )
      return false;
    std::set<std::string> &paths = still_listed[key];
    for ( const worklist_file_t &listed : current->files )
      paths.emplace(listed.path.view());
  }
  // Files no longer listed were reverted and drop out: with a and b selected in worklist 7 and
  // only b still listed, files becomes {b}.
  std::erase_if(files, [&](const worklist_file_t &file) {
    return still_listed[worklist_key_t {file.site, file.worklist}].count(std::string(file.path.view())) == 0;
  });
  return true;
}

bool worklists_revert_action_t::act_on_files(std::vector<worklist_file_t> &files)
{
  // The unchanged-only revert needs no prune and no question.
  if ( unchanged_only_ )
    return !files.empty() && revert_worklist_files(files, true);
  const size_t before = files.size();
  if ( !revert_unchanged_and_prune(files) )
    return false;
  if ( files.empty() )
    return true;
  // Files that went in the unchanged pass make the act a success even when the question below is
  // declined: 3 selected, 1 pruned, answer no, result true.
  const bool some_reverted = files.size() < before;
  return confirm_and_revert_files(files) || some_reverted;
}

// ---- Commit test ---------------------------------------------------------------------------------------------

bool worklist_is_committable(worklists_dirtree_widget_t *view, const dirtree_cursor_t &cursor, bool cached_only)
{
  worklists_item_model_t *model = view->worklists_model();
  worklist_key_t key;
  // Ended worklists, other sites' worklists and entries without a worklist key are never
  // committable.
  if ( model == nullptr || !view->worklist_key_of_entry(cursor, &key) || !is_current_site(key.site)
       || model->has_ended(key) )
    return false;
  const worklist_files_t *files = model->cached_files(key);
  // cached_only asks nothing of the server and needs a non-empty cache; otherwise the files are
  // fetched, and each failure code except 37 is shown.
  if ( cached_only )
  {
    if ( files == nullptr || files->files.size() == 0 )
      return false;
  }
  else if ( const int code = model->fetch_worklist_files(key, &files); code != 0 )
  {
    if ( code != 37 )
      show_server_error(code, "Failed to retrieve worklist files for %s", worklist_folder_name(key).c_str());
    return false;
  }
  // A file that the site has at a revision other than the last blocks the commit: site revision 2
  // with last revision 3 fails, while site revision 0 passes.
  for ( const worklist_file_t &file : files->files )
    if ( file.site_revision != 0 && file.site_revision != file.last_revision )
      return false;
  return true;
}

// ---- Moving files between worklists ----------------------------------------------------------------------------

bool migrate_entries_to_worklist(worklists_item_model_t &model, const std::vector<dirtree_path_entry_t> &entries,
                                 const worklist_key_t &key)
{
  // A target that takes no files ends the move before any entry is read.
  if ( !model.takes_files(key) )
    return false;
  // A path names the current site's file: another site's files never move by it, nor do an ended worklist's.
  const auto is_movable_from = [&](const worklist_key_t &from) {
    return is_current_site(from.site) && !model.has_ended(from);
  };
  qvector<qstring> paths;
  for ( const dirtree_path_entry_t &moved : entries )
  {
    // Each entry is looked up again by path in the current tree; a path that no longer names an
    // entry is skipped.
    const dirtree_entry_t entry = model.current_tree()->entry_of_path(moved.path.c_str());
    if ( entry.is_none() )
      continue;
    if ( entry.is_folder )
    {
      qstring folder;
      // Only a folder directly under the root is a worklist.
      if ( !split_dirtree_path(&folder, nullptr, moved.path.view()) || folder != "/" )
        continue;
      const std::optional<worklist_key_t> from = parse_worklist_path(moved.path.view());
      // A dropped worklist folder moves all its cached files, unless it is the target itself or
      // its worklist cannot be moved from.
      const worklist_files_t *files = from.has_value() && is_movable_from(*from) ? model.cached_files(*from) : nullptr;
      if ( files != nullptr && !(*from == key) )
        for ( const worklist_file_t &file : files->files )
          paths.push_back(file.path);
    }
    else if ( worklist_key_t from; const worklist_file_t *file = model.worklist_file_of_path(moved.path.view(), &from) )
    {
      // A dropped file's worklist comes back through from and is checked in the same way as a
      // folder's.
      if ( is_movable_from(from) )
        paths.push_back(file->path);
    }
  }
  // With nothing movable the result is false, and no request is sent.
  if ( paths.empty() )
    return false;
  if ( const int code = akui_app()->facade.migrate_files(paths, key.number); code != 0 )
  {
    show_server_error(code, "Failed to migrate files");
    return false;
  }
  // After the move all three kinds reload.
  akui_app()->refresh_widgets(
    kind_bit(akui_kind_arkive_files) | kind_bit(akui_kind_local_files) | kind_bit(akui_kind_worklists), true);
  return true;
}

// ---- The tree widget's operations ------------------------------------------------------------------------------

bool worklists_crud_action_state(worklists_dirtree_widget_t *view, const dirtree_selection_t *entries, uint32_t kind)
{
  const dirtree_selection_t none;
  // A missing selection is treated as an empty one.
  const dirtree_selection_t &selection = entries != nullptr ? *entries : none;
  if ( kind == standalone_dirtree_insert )
  {
    // Insert is allowed with nothing selected, or while some selected entry is not a file; a
    // selection made only of files disables it.
    if ( selection.empty() )
      return true;
    return !std::all_of(selection.begin(), selection.end(), [&](const dirtree_cursor_t &cursor) {
      return view->worklist_file_at_cursor(cursor) != nullptr;
    });
  }
  // Only insert and delete are checked; every other operation is allowed.
  if ( kind != standalone_dirtree_delete )
    return true;
  ui_action_t *action = find_ui_action("DirTreeDelete");
  bool worklist_selected = false;
  for ( const dirtree_cursor_t &cursor : selection )
  {
    worklist_key_t key;
    // A current-site file makes delete available and relabels it to cover both worklists and
    // files; this ends the check at once.
    if ( view->worklist_file_at_cursor(cursor) != nullptr && view->worklist_key_of_entry(cursor, &key)
         && is_current_site(key.site) )
    {
      if ( action != nullptr )
        (void)action->apply_property(ACTION_PROP_LABEL, "Delete worklist(s) / file(s)");
      return true;
    }
    if ( const worklist_info_t *worklist = view->worklist_at_cursor(cursor);
         worklist != nullptr && is_current_site(worklist->site) )
      worklist_selected = true;
  }
  // With only current-site worklists the label comes from the widget options; with neither files
  // nor such worklists, delete is disabled.
  if ( worklist_selected && action != nullptr )
    (void)action->apply_property(ACTION_PROP_LABEL, view->widget_options().delete_look.label);
  return worklist_selected;
}

bool create_worklist_in_view(worklists_dirtree_widget_t *view, filtered_widget_mixin_update_strategy_t *strategy)
{
  // -1 from the question ends here with nothing made.
  const int32_t number = ask_new_worklist();
  if ( number == -1 )
    return false;
  arkive_with_events_t &facade = akui_app()->facade;
  qvector<worklist_info_t> records;
  // The worklists are read back with the new number as filter, to learn the site of the new
  // worklist.
  if ( const int code = facade.get_worklists(&records, nullptr, nullptr, number); code != 0 )
  {
    show_server_warning(code, "Failed to retrieve worklists");
    return false;
  }
  // The reply must hold the new worklist; a reply without it names no site to show it under.
  const worklist_info_t *made = nullptr;
  for ( const worklist_info_t &record : records )
    if ( record.number == number )
    {
      made = &record;
      break;
    }
  if ( made == nullptr )
  {
    warning_printf("Failed to retrieve worklists\nThe server did not list the new worklist %d", number);
    return false;
  }
  const worklist_key_t key {made->site, number};
  // A key the view cannot show returns false; the worklist itself stays on the server.
  if ( !is_showable_worklist_key(key) )
    return false;
  const qstring folder = worklist_folder_path(key);
  directory_tree_t *tree = view->worklists_model()->tree();
  (void)tree->create_folder(folder.c_str());
  // The folder is added at once and the tree state reloads; the reload then restores the selection
  // by folder path.
  strategy->reason |= update_tree_state;
  // By path: the reload rebuilds the tree in the server's order, where the new folder may sit elsewhere.
  dirtree_cursor_t cursor = dirtree_no_cursor;
  // The new folder is selected only when it was found and is not the root "/".
  if ( tree->cursor_of_entry(&cursor, tree->entry_of_path(folder.c_str())) == 0 && folder.size() > 1 )
  {
    strategy->paths = {folder};
    strategy->current_path = folder;
    strategy->flags |= strategy_restore_own_selection;
  }
  return true;
}

bool delete_worklists_in_view(worklists_dirtree_widget_t *view, filtered_widget_mixin_update_strategy_t *strategy,
                              const dirtree_selection_t *entries, const std::vector<qstring> &paths)
{
  if ( entries == nullptr )
    return false;
  arkive_with_events_t &facade = akui_app()->facade;
  // The selection is read before the first question: a question's event loop may reload the view, and the cursors
  // would then name other entries.
  bool worklist_selected = false;
  std::vector<worklist_info_t> worklists;
  std::vector<worklist_file_t> files;
  // Worklists of any site count as selected, but only current-site ones are deleted; files are
  // gathered only from current-site worklists.
  for ( const dirtree_cursor_t &cursor : *entries )
  {
    if ( const worklist_info_t *found = view->worklist_at_cursor(cursor); found != nullptr )
    {
      worklist_selected = true;
      if ( is_current_site(found->site) )
        worklists.push_back(*found);
      continue;
    }
    worklist_key_t key;
    if ( const worklist_file_t *file = view->worklist_file_at_cursor(cursor);
         file != nullptr && view->worklist_key_of_entry(cursor, &key) && is_current_site(key.site) )
      files.push_back(*file);
  }
  for ( const worklist_info_t &worklist : worklists )
  {
    // A worklist with files is deleted only after a yes and a full revert, which asks no second
    // question; an empty worklist is deleted without a question.
    if ( worklist.size != 0 )
    {
      if ( question_printf(1,
                           "HIDECANCEL\nDo you really want to delete worklist '%d, %s@%s'?\nAll files in the "
                           "worklist will be reverted",
                           worklist.number, worklist.user.c_str(), worklist.site.c_str())
           != 1 )
        continue;
      worklists_revert_action_t revert(view, false, false);
      // When the revert returns false the worklist is kept.
      if ( !revert.act_on_worklist(worklist) )
        continue;
    }
    // On success the worklist is marked ended, so has_ended() checks such as
    // worklist_is_committable skip it.
    if ( const int code = facade.delete_worklist(worklist.number); code != 0 )
      show_server_warning(code, "Failed to delete worklist");
    else
      view->worklists_model()->mark_ended(worklist_key_t {worklist.site, worklist.number});
  }
  // Files are reverted only when no worklist was selected: a mixed selection deletes worklists
  // only.
  if ( !worklist_selected && !files.empty() )
  {
    worklists_revert_action_t revert(view, false, false);
    // Unchanged files are reverted without a question; only the rest are listed for confirmation.
    if ( revert.revert_unchanged_and_prune(files) && !files.empty() )
      (void)confirm_and_revert_files(files);
  }
  // The last selected entry by its path, its row when it is gone.
  if ( !entries->empty() )
  {
    strategy->selection = {entries->back()};
    // A path is used only when paths pairs one-to-one with entries; otherwise only the row is
    // restored.
    if ( paths.size() == entries->size() && !paths.back().empty() )
    {
      strategy->paths = {paths.back()};
      strategy->current_path = paths.back();
    }
    strategy->flags |= strategy_restore_own_selection;
  }
  // The view reloads from the server (no rows are removed in place) and the file trees follow.
  finish_tree_delete(strategy, kind_bit(akui_kind_arkive_files) | kind_bit(akui_kind_local_files));
  return true;
}

bool activate_worklists_in_view(worklists_dirtree_widget_t *view, filtered_widget_mixin_update_strategy_t *,
                                const dirtree_selection_t *entries, const std::vector<qstring> &)
{
  if ( entries == nullptr )
    return false;
  // Each worklist is decided before any form shows (a form's event loop may reload the view), and then acted on
  // alone: one form per activated worklist, whatever else is selected.
  struct activated_t
  {
    worklist_info_t worklist;
    bool commit;
  };
  std::vector<activated_t> worklists;
  selected_files_t files;
  bool any_worklist = false;
  for ( const dirtree_cursor_t &cursor : *entries )
  {
    worklist_key_t key;
    // A worklist folder entry; every other entry is tried as a file.
    if ( view->worklists_model()->worklist_key_of_cursor(cursor, &key) )
    {
      any_worklist = true;
      // The worklist commands need a usable local site, as their actions do. An ended worklist, or a folder without
      // its record, has nothing left to show.
      if ( const worklist_info_t *worklist = view->worklist_at_cursor(cursor);
           worklist != nullptr && local_site_usable() )
      {
        const worklist_info_t record = *worklist;
        // The committable test may ask the server here (cached_only false), before any form shows.
        worklists.push_back({record, worklist_is_committable(view, cursor, false)});
      }
    }
    else if ( const worklist_file_t *file = view->worklist_file_at_cursor(cursor); file != nullptr )
    {
      // Each file becomes a record built for activation.
      files.push_back(view->worklist_file_record(*file, file_activate_request));
    }
  }
  // The file items follow the file trees' rule: another site's file is absent here, never the local file at
  // its path.
  const bool opened = !files.empty() && open_activated_files(files);
  uint64_t refresh = 0;
  for ( const activated_t &activated : worklists )
  {
    // "commit", else "edit_worklist" for an administrator or the owner, else "view_worklist"; each acts on this
    // worklist alone and the views of the actions' refresh masks reload once, after the last form.
    const char *name = activated.commit                    ? "commit"
                       : user_may_edit(activated.worklist) ? "edit_worklist"
                                                           : "view_worklist";
    bool done = false;
    if ( activated.commit )
    {
      worklists_commit_action_t commit(view);
      done = commit.act_on_worklist(activated.worklist);
    }
    else
    {
      worklists_edit_view_action_t edit(view, true);
      done = edit.act_on_worklist(activated.worklist);
    }
    // Only a worklist whose form reported done adds its action's mask.
    if ( const ui_action_t *action = find_ui_action(name); done && action != nullptr )
      refresh |= action->refresh_mask;
  }
  // As after an action run: a progress display a request left open goes.
  if ( !worklists.empty() )
    close_progress_display(akui_app()->progressor);
  if ( refresh != 0 )
    akui_app()->refresh_widgets(refresh, true);
  // True when files opened or any worklist entry was activated, even if no form ran.
  return opened || any_worklist;
}

// ---- Action handlers -------------------------------------------------------------------------------------------

worklists_dirtree_widget_t *context_worklists_view(const action_ctx_base_t &context)
{
  // The context's widget and then its ancestors are tried, each as the view itself and then as a
  // host that holds one.
  for ( QWidget *widget = context.widget; widget != nullptr; widget = widget->parentWidget() )
  {
    if ( auto *view = dynamic_cast<worklists_dirtree_widget_t *>(widget); view != nullptr )
      return view;
    if ( worklists_dirtree_widget_t *hosted = worklists_widget_of_host(widget); hosted != nullptr )
      return hosted;
  }
  return nullptr;
}

namespace {

dirtree_selection_t selection_of(worklists_dirtree_widget_t *view, const action_ctx_base_t &context)
{
  // The context's tree selection takes precedence over the view's current selection.
  if ( context.tree_selection != nullptr )
    return *context.tree_selection;
  return view->selected_entries();
}

} // namespace

int revert_in_worklists(ui_action_activation_ctx_t *context, bool unchanged_only)
{
  worklists_dirtree_widget_t *view = context_worklists_view(*context);
  if ( view == nullptr )
    return 0;
  // The full revert from this handler asks before reverting changed files.
  worklists_revert_action_t helper(view, unchanged_only, true);
  return helper.run(selection_of(view, *context)) ? 1 : 0;
}

int commit_in_worklists(ui_action_activation_ctx_t *context)
{
  worklists_dirtree_widget_t *view = context_worklists_view(*context);
  // Outside the Worklists view, the file trees' scan and commit runs instead.
  if ( view == nullptr )
    return commit_activate(context);
  worklists_commit_action_t helper(view);
  return helper.run(selection_of(view, *context)) ? 1 : 0;
}

int commit_state_in_worklists(ui_action_t *action, ui_action_update_ctx_t *context)
{
  worklists_dirtree_widget_t *view = context_worklists_view(*context);
  if ( view == nullptr )
    return commit_update(action, context);
  relabel_action(*context, "Commit...");
  const dirtree_selection_t selection = selection_of(view, *context);
  worklists_commit_action_t helper(view);
  // An empty selection disables the action; applicable reads only cached files, so no request is
  // sent here.
  return !selection.empty() && helper.applicable(selection) ? FILES_ACTION_ENABLED : FILES_ACTION_DISABLED;
}

action_desc_t with_worklists_commit(action_desc_t commit_row)
{
  // Both handlers of the given row are replaced; everything else in it is kept.
  commit_row.activate = commit_in_worklists;
  commit_row.update = commit_state_in_worklists;
  return commit_row;
}

int edit_or_view_worklist_activate(ui_action_activation_ctx_t *context)
{
  worklists_dirtree_widget_t *view = context_worklists_view(*context);
  if ( view == nullptr )
    return 0;
  // Edit and view share this handler; the form is chosen per worklist by the user's right.
  worklists_edit_view_action_t helper(view, true);
  return helper.run(selection_of(view, *context)) ? 1 : 0;
}

namespace {

int edit_view_state(ui_action_update_ctx_t *context, bool edit)
{
  worklists_dirtree_widget_t *view = context_worklists_view(*context);
  if ( view == nullptr )
    return FILES_ACTION_DISABLED;
  const dirtree_selection_t selection = selection_of(view, *context);
  // The same helper the action runs, with edit telling which of the two actions is being checked.
  worklists_edit_view_action_t helper(view, edit);
  return !selection.empty() && helper.applicable(selection) ? FILES_ACTION_ENABLED : FILES_ACTION_DISABLED;
}

} // namespace

int edit_worklist_update(ui_action_t *, ui_action_update_ctx_t *context)
{
  return edit_view_state(context, true);
}

int view_worklist_update(ui_action_t *, ui_action_update_ctx_t *context)
{
  return edit_view_state(context, false);
}

int open_worklists_widget_activate(ui_action_activation_ctx_t *)
{
  QWidget *host = find_worklists_widget();
  // An open view reloads its model; without one, a new widget is created. Either way the host is
  // presented.
  if ( worklists_dirtree_widget_t *view = worklists_widget_of_host(host); view != nullptr )
    view->post_model_update(update_tree_state | 7, false);
  else
    host = create_worklists_widget();
  present_view_widget(host);
  return 1;
}

int show_all_worklists_activate(ui_action_activation_ctx_t *context)
{
  worklists_dirtree_widget_t *view = context_worklists_view(*context);
  // Without a view in the context, the open Worklists widget is used.
  if ( view == nullptr )
    view = worklists_widget_of_host(find_worklists_widget());
  if ( view == nullptr )
    return 0;
  // Each call flips show_all.
  set_show_all_worklists(view, !view->show_all);
  return 1;
}

action_desc_t open_worklists_widget_row()
{
  return client_row("open_worklists_widget", open_worklists_widget_activate, nullptr, all_widget_kinds,
                    client_without_connection, ACTION_FLAG_FROM_DESC_2, 0, "&Worklists", "Worklists",
                    "icons/actions/open_worklists_widget.svg");
}

std::span<const action_desc_t> worklist_command_action_descs()
{
  // Built once on first call; the returned span refers to this static vector.
  static const std::vector<action_desc_t> rows = [] {
    std::vector<action_desc_t> out;
    // Both need the tree's selection (context bit 38).
    constexpr uint64_t tree_selection = uint64_t(1) << 6;
    action_desc_t edit = client_row("edit_worklist", edit_or_view_worklist_activate, edit_worklist_update,
                                    kind_bit(akui_kind_worklists), client_needs_local_site, 0,
                                    kind_bit(akui_kind_worklists), "Edit worklist...", nullptr,
                                    "icons/actions/edit_worklist.svg");
    edit.context_word |= tree_selection << 32;
    out.push_back(edit);
    // Unlike edit, the view row passes 0 as its refresh mask.
    action_desc_t view = client_row("view_worklist", edit_or_view_worklist_activate, view_worklist_update,
                                    kind_bit(akui_kind_worklists), client_needs_local_site, 0, 0, "View worklist...",
                                    nullptr, "icons/actions/view_worklist.svg");
    view.context_word |= tree_selection << 32;
    out.push_back(view);
    out.push_back(client_row("show_all_worklists", show_all_worklists_activate, nullptr, kind_bit(akui_kind_worklists),
                             client_needs_local_site, ACTION_FLAG_CHECKABLE, kind_bit(akui_kind_worklists),
                             "Show other users' worklists", nullptr, "icons/actions/show_all_worklists.svg"));
    return out;
  }();
  return rows;
}
