// "Arkive files" and find in arkive.
#include "client/views/arkive_files_view.h"

#include "client/app/akui_app.h"
#include "client/commands/checkout_commands.h"
#include "client/views/arkive_listing_cache.h"
#include "core/clock_time.h"
#include "core/number_format.h"
#include "core/ui_callback.h"
#include "ui/action_context.h"
#include "ui/popup_menu.h"
#include "ui/ui_action.h"
#include "ui/ui_action_registry.h"
#include "views/dirtree/directory_tree.h"
#include "views/dirtree/dirtree_item_model.h"
#include "views/dirtree/standalone_dirtree_widget.h"
#include "views/filter/item_info.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace {

// Used both to build the widget and to look up its docked host, so the two uses must stay the same
// text.
constexpr char arkive_files_title[] = "Arkive files";
constexpr char arkive_files_icon[] = "icons/widgets/arkive_files_widget.svg";
// Path, present, worklist.
constexpr uint32_t arkive_delete_request = WANT_PATH | WANT_PRESENT | WANT_WORKLIST;
// What a delete here refreshes besides itself: Local files and Worklists.
constexpr uint64_t arkive_delete_refresh = (uint64_t(1) << akui_kind_local_files)
                                           | (uint64_t(1) << akui_kind_worklists);
// Search options: the site's revisions of the files whose path holds the text (deleted ones too).
constexpr int32_t search_options = 10;
// Chosen over the plain options only when the application is set to show deleted files.
constexpr int32_t search_options_with_deleted = 11;

} // namespace

// The tree moves into the base model, while dirspec stays a plain pointer into that same tree.
arkive_files_item_model_t::arkive_files_item_model_t(std::unique_ptr<directory_tree_t> tree, files_dirspec_t *dirspec,
                                                     arkive_files_dirtree_widget_t *owner)
  : files_dirtree_item_model_t(std::move(tree), dirspec, file_tree_columns({"Commited"}), owner)
{
}

arkive_files_dirtree_widget_t::arkive_files_dirtree_widget_t()
  : filesystem_dirtree_widget_t(arkive_files_title, akui_kind_arkive_files, arkive_files_icon, file_tree_view_options,
                                arkive_delete_request, file_tree_widget_options())
{
  // The dirspec pointer is read before the tree moves into the model, because after the move the
  // local unique_ptr is empty.
  auto tree = std::make_unique<directory_tree_t>(std::make_unique<arkive_files_dirspec_t>());
  auto *dirspec = static_cast<files_dirspec_t *>(tree->impl()->dirspec());
  auto *model = new arkive_files_item_model_t(std::move(tree), dirspec, this);
  attach_model(dirspec, model);
}

// The server path gets a leading "/", while the model keeps folder_path as given. A failed fetch
// is not quiet, so it shows an error, adds nothing and returns false. Records whose path yields no
// entry name are skipped.
bool arkive_files_dirtree_widget_t::load_folder(const char *folder_path)
{
  qstring folder("/");
  folder += folder_path;
  qvector<arkive_file_info_t> records;
  if ( !fetch_folder_listing(&records, folder.c_str(), false) )
    return false;
  files_dirtree_item_model_t *model = files_model();
  for ( const arkive_file_info_t &record : records )
  {
    const std::string name = entry_name_of(record.path.view());
    if ( name.empty() )
      continue;
    (void)model->add_entry(folder_path, name.c_str(), record.last_revision == 0,
                           files_item_record_t {record.size, record.commit_time});
  }
  return true;
}

bool arkive_files_dirtree_widget_t::describe_file_row(item_info_t *row, uint64_t key, const qstring &tree_path,
                                                      const qstring &server_path,
                                                      const arkive_file_info_t *server_record)
{
  // The base fills the state first. Without a server record the row is refused, even if the base
  // accepted it.
  if ( !filesystem_dirtree_widget_t::describe_file_row(row, key, tree_path, server_path, server_record) )
    return false;
  if ( server_record == nullptr )
    return false;
  // Columns 1 and 2 are set by index, so the text list first grows to three; a longer list is kept
  // as it is.
  if ( row->texts.size() < 3 )
    row->texts.resize(3);
  char size[file_size_text_bytes];
  (void)format_byte_size(size, sizeof(size), server_record->size);
  row->set_text(1, size);
  // Folders (last revision 0) keep an empty time column; files show the commit time as date and
  // time.
  char time[64] = "";
  if ( server_record->last_revision != 0 )
    (void)format_packed_time(time, sizeof(time), "%F %T", server_record->commit_time);
  row->set_text(2, time);
  return true;
}

// Returns true and refreshes the tree, Local files and Worklists even when nothing was selected or
// nothing could be collected. The path list is not used.
bool arkive_files_dirtree_widget_t::delete_items(filtered_widget_mixin_update_strategy_t *strategy,
                                                 const dirtree_selection_t *entries, const std::vector<qstring> &)
{
  selected_files_t files;
  if ( entries != nullptr && !entries->empty() && collect_deletable_files(&files, *entries) )
    (void)checkout_files_for_delete(files);
  finish_tree_delete(strategy, arkive_delete_refresh);
  return true;
}

void arkive_files_dirtree_widget_t::show_current_path(const dirtree_cursor_t &cursor)
{
  show_path_in_status_bar(cursor, "/");
}

bool arkive_files_dirtree_widget_t::keep_for_delete(const selected_file_t &file) const
{
  // Folders always pass. A file passes only when it is present on the site and not opened, so
  // opened files stay out of the checkout.
  return file.is_folder() || (file.is_present() && !file.is_opened());
}

void arkive_files_dirtree_widget_t::populate_popup(void *popup)
{
  files_dirtree_widget_t::populate_popup(popup);
  const ui_action_t *remove = find_ui_action("DirTreeDelete");
  auto *context = static_cast<popup_menu_ctx_t *>(popup);
  if ( remove == nullptr || remove->qaction() == nullptr || context->menu == nullptr )
    return;
  // The list is read before the removal, so at - 1 and at + 1 still name the delete entry's old
  // neighbours after it is gone.
  const QList<QAction *> items = context->menu->actions();
  const int at = items.indexOf(remove->qaction());
  if ( at < 0 )
    return;
  context->remove_qaction(remove->qaction());
  // The delete may have stood alone between two separators (no insert here): one of them goes with it, as a
  // popup never holds two separators in a row.
  if ( at > 0 && at + 1 < items.size() && items[at - 1]->isSeparator() && items[at + 1]->isSeparator() )
    context->remove_qaction(items[at + 1]);
}

// ---- Finding the view --------------------------------------------------------------------------------------------

QWidget *find_arkive_files_host()
{
  return find_file_tree_host(arkive_files_title);
}

QWidget *new_arkive_files_host()
{
  return new files_dirtree_widget_host_t(new arkive_files_dirtree_widget_t());
}

arkive_files_dirtree_widget_t *find_arkive_files_widget()
{
  // The dynamic_cast gives null when the host's tree is of another type.
  return dynamic_cast<arkive_files_dirtree_widget_t *>(file_tree_of(find_arkive_files_host()));
}

int open_arkive_files_widget_activate(ui_action_activation_ctx_t *)
{
  open_file_tree_view(find_arkive_files_host, new_arkive_files_host);
  return 1;
}

int show_deleted_files_activate(ui_action_activation_ctx_t *)
{
  (void)akui_app()->toggle_show_deleted_files();
  return 1;
}

// ---- Find in arkive ----------------------------------------------------------------------------------------------

namespace {

// "/" and the tree path of the context's first selected entry in the tree of the context's own view; false when
// the context has no tree selection.
bool context_server_path(qstring *out, const action_ctx_base_t *context)
{
  // Needs a selected entry and a tree model behind the context's view. The cursor text is taken at
  // column 0 and prefixed with "/" so it compares with server paths.
  if ( context == nullptr || context->tree_selection == nullptr || context->tree_selection->empty() )
    return false;
  standalone_dirtree_widget_t *view = as_standalone_dirtree(context->tree_view);
  const auto *model = view != nullptr ? dynamic_cast<const dirtree_item_model_base_t *>(view->model()) : nullptr;
  if ( model == nullptr || model->tree() == nullptr )
    return false;
  qstring tree_path;
  (void)model->tree()->cursor_text(&tree_path, context->tree_selection->front(), 0);
  *out = "/";
  *out += tree_path;
  return true;
}

} // namespace

// The binary searches rely on results being ordered by path. With /a, /b and /c and the cursor on
// /b, next takes the first path above it (/c) and previous takes the last one below it (/a). From
// /c, next finds none and falls back to /a; from /a, previous falls back to /c. The tree gets the
// chosen path without its leading "/".
void navigate_search_result(const action_ctx_base_t *context, const qvector<arkive_file_info_t> &results, bool next)
{
  arkive_files_dirtree_widget_t *widget = find_arkive_files_widget();
  if ( widget == nullptr || results.empty() )
    return;
  const arkive_file_info_t *chosen = next ? &results.front() : &results.back();
  if ( qstring current; context_server_path(&current, context) )
  {
    // lower_bound calls its comparator as (element, value) and upper_bound as (value, element),
    // hence the two lambdas with swapped arguments.
    const auto by_path = [](const arkive_file_info_t &record, std::string_view path) {
      return record.path.view() < path;
    };
    if ( next )
    {
      const auto after = std::upper_bound(results.begin(), results.end(), current.view(),
                                          [](std::string_view path, const arkive_file_info_t &record) {
                                            return path < record.path.view();
                                          });
      if ( after != results.end() )
        chosen = &*after;
    }
    else
    {
      const auto at = std::lower_bound(results.begin(), results.end(), current.view(), by_path);
      if ( at != results.begin() )
        chosen = &*(at - 1);
    }
  }
  // A record without a path (a server reply may carry one) names nothing in the tree: not found.
  if ( chosen->path.empty() )
    return;
  (void)widget->select_path(chosen->path.c_str() + 1);
}

// The view is opened first so the navigation below finds the tree. Cancelling the prompt at any
// point returns 0, and an empty answer is refused and asked for again.
int find_in_arkive_activate(ui_action_activation_ctx_t *context)
{
  open_file_tree_view(find_arkive_files_host, new_arkive_files_host);
  qstring answer;
  if ( !input_value_printf(&answer, 0, "Substring of a path to search for in arkive") )
    return 0;
  while ( answer.empty() )
  {
    warning_printf("Please specify a search string");
    if ( !input_value_printf(&answer, 0, "Substring of a path to search for in arkive") )
      return 0;
  }
  akui_app_t *app = akui_app();
  qvector<arkive_file_info_t> results;
  qvector<qstring> patterns;
  patterns.push_back(answer);
  // Searched at the current revision. On a failed search, whatever records came back still replace
  // the stored results before the warning.
  const int code = app->facade.get_arkive_files(
    &results, patterns, REVISION_CURRENT, app->show_deleted_files() ? search_options_with_deleted : search_options);
  if ( code != 0 )
  {
    app->find_results = std::move(results);
    show_server_warning(code, "Failed to search in arkive");
    return 0;
  }
  // A record without a path names no file: it is not a result.
  for ( size_t i = results.size(); i > 0; --i )
    if ( results[i - 1].path.empty() )
      results.erase(i - 1);
  // The pathless records were erased from the end backwards, so each erase left the indices still
  // to visit valid. The cleaned list drives this navigation and is then kept for next and
  // previous.
  navigate_search_result(context, results, true);
  app->find_results = std::move(results);
  return 1;
}

namespace {

// Unlike the search itself, stepping needs a tree selection: without one, or with no stored
// results, nothing moves. The stored results are copied before navigating, and 1 is always
// reported.
int step_search_result(const action_ctx_base_t *context, bool next)
{
  akui_app_t *app = akui_app();
  if ( context != nullptr && context->tree_selection != nullptr && !context->tree_selection->empty()
       && !app->find_results.empty() )
    navigate_search_result(context, qvector<arkive_file_info_t>(app->find_results), next);
  return 1;
}

} // namespace

int find_in_arkive_next_activate(ui_action_activation_ctx_t *context)
{
  return step_search_result(context, true);
}

int find_in_arkive_prev_activate(ui_action_activation_ctx_t *context)
{
  return step_search_result(context, false);
}

int find_in_arkive_step_update(ui_action_t *, ui_action_update_ctx_t *)
{
  // Reports missing context while there are no results, so next and previous stay disabled until a
  // search stores some.
  return akui_app()->find_results.empty() ? ACTION_STATE_MISSING_CONTEXT : ACTION_STATE_INITIAL;
}
