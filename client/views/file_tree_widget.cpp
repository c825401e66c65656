// The file trees' common widget family.
#include "client/views/file_tree_widget.h"

#include "client/app/akui_app.h"
#include "client/commands/external_tools.h"
#include "client/commands/file_assoc_lookup.h"
#include "client/views/arkive_listing_cache.h"
#include "client/views/file_assocs.h"
#include "client/views/file_row_state.h"
#include "core/ui_callback.h"
#include "ui/docks/dock_options.h"
#include "ui/popup_menu.h"
#include "ui/ui_action.h"
#include "ui/ui_action_registry.h"
#include "views/dirtree/directory_tree.h"
#include "views/dirtree/dirtree_view_state.h"
#include "views/filter/filtered_widget_update.h"
#include "views/filter/item_info.h"

#include <QApplication>
#include <QStatusBar>

#include <cstring>

namespace {

// Reason of the reload a refresh event asks for: keep the tree state, no auto-scroll, a full update.
constexpr uint32_t refresh_update_reason = update_tree_state | update_no_auto_scroll | update_flush_reason;
// Tree change events that reach the views.
constexpr uint64_t first_tree_event = 65;
// Codes 65 through 71 inclusive are passed on to refresh_views_of_dirtree; all other codes are
// ignored.
constexpr uint64_t last_tree_event = 71;
// The parts of the view state a file tree keeps.
constexpr uint32_t file_tree_state_parts = tree_state_folders | tree_state_folder_paths;
// The presentation flags of the open actions.
constexpr uint32_t present_view_flags = 0x400004;
// The requests that need the records of the server or of the opened files.
constexpr uint32_t needs_server_record = ~(WANT_PATH | WANT_NO_FOLDERS);
// These are the bits an opened-file record can answer; they are a subset of needs_server_record.
constexpr uint32_t needs_opened_record = WANT_LATEST | WANT_PRESENT | WANT_WORKLIST | WANT_NEEDS_RESOLVE
                                         | WANT_OPENED_FOR_EDIT;
constexpr uint8_t action_code_delete = 2;
constexpr uint8_t action_code_edit = 3;

// The file part of a path (after its last slash). A server name is text: a backslash in it is one of its characters.
std::string_view file_part(std::string_view path)
{
  // When there is no slash, rfind returns npos and npos + 1 wraps to 0, so the whole path is the
  // name. Example: "docs/a.txt" gives "a.txt", and "a.txt" stays "a.txt".
  return path.substr(path.rfind('/') + 1);
}

void set_flag(selected_file_t *record, uint32_t flag, bool on)
{
  record->flags = on ? record->flags | flag : record->flags & ~flag;
}

// Fills a record from an opened-file record under the request.
void fill_from_opened(selected_file_t *record, const worklist_file_t &opened, uint32_t request)
{
  // An opened file counts as known and, when asked, as latest; the other flags come from its
  // action and revisions.
  if ( (request & WANT_PATH) != 0 )
    record->path = opened.path;
  if ( (request & WANT_KNOWN) != 0 )
    record->flags |= SEL_KNOWN;
  if ( (request & WANT_LATEST) != 0 )
    record->flags |= SEL_LATEST;
  if ( (request & WANT_WORKLIST) != 0 )
    record->worklist = opened.worklist;
  // An opened file is present unless it is opened for delete (action 2).
  if ( (request & WANT_PRESENT) != 0 )
    set_flag(record, SEL_PRESENT, opened.action != action_code_delete);
  // A resolve is needed when the opened copy has a site revision and it differs from the last
  // revision, for example 4 against 6.
  if ( (request & WANT_NEEDS_RESOLVE) != 0 )
    set_flag(record, SEL_NEEDS_RESOLVE, opened.site_revision != 0 && opened.site_revision != opened.last_revision);
  if ( (request & WANT_OPENED_FOR_EDIT) != 0 )
    set_flag(record, SEL_OPENED_FOR_EDIT, opened.action == action_code_edit);
  if ( (request & WANT_REVISIONS) != 0 )
  {
    record->revision = opened.site_revision;
    record->last_revision = opened.last_revision;
  }
  if ( (request & WANT_STATE) != 0 )
    record->state = opened.action;
}

// Fills a record from a server record under the request.
void fill_from_server(selected_file_t *record, const arkive_file_info_t &server, uint32_t request)
{
  if ( (request & WANT_PATH) != 0 )
    record->path = server.path;
  if ( (request & WANT_KNOWN) != 0 )
    record->flags |= SEL_KNOWN;
  // A server file is present only if the site holds some revision of it and it is not deleted on
  // the server.
  if ( (request & WANT_PRESENT) != 0 )
    set_flag(record, SEL_PRESENT, server.site_revision != 0 && server.action != server_state_deleted);
  if ( (request & WANT_LATEST) != 0 )
    set_flag(record, SEL_LATEST, server.last_revision == server.site_revision);
  if ( (request & WANT_REVISIONS) != 0 )
  {
    record->revision = server.site_revision;
    record->last_revision = server.last_revision;
  }
  if ( (request & WANT_STATE) != 0 )
    record->state = server.action;
}

} // namespace

// ---- Registry and dirspec ----------------------------------------------------------------------------------------

uint64_t files_item_registry_t::register_item(const std::string &path, bool keep, const files_item_record_t &record)
{
  // A new path gets the next dense id, the current size of paths_, so the third new path gets id
  // 2. paths_ stores the address of the key inside by_path_, so entries there must stay in place.
  const auto [node, inserted] = by_path_.try_emplace(path, entry_t {record.size, record.time, paths_.size()});
  if ( inserted )
    paths_.push_back(&node->first);
  else if ( !keep )
  {
    node->second.size = record.size;
    node->second.time = record.time;
  }
  return node->second.inode;
}

const std::string *files_item_registry_t::path_of(uint64_t inode) const
{
  // Ids at or past the end, including every id after clear, resolve to null.
  return inode < paths_.size() ? paths_[inode] : nullptr;
}

const files_item_registry_t::entry_t *files_item_registry_t::find(const std::string &path) const
{
  const auto found = by_path_.find(path);
  return found != by_path_.end() ? &found->second : nullptr;
}

void files_item_registry_t::clear()
{
  // The two containers are cleared together, because paths_ points at keys that live inside
  // by_path_.
  paths_.clear();
  by_path_.clear();
}

bool files_dirspec_t::item_name(qstring *out, uint64_t inode, uint32_t)
{
  const std::string *path = model != nullptr ? model->item_registry.path_of(inode) : nullptr;
  if ( path == nullptr )
    return false;
  // With out null, the call only tests that the id names a registered path.
  if ( out != nullptr )
  {
    const std::string_view name = file_part(*path);
    out->assign(name.data(), name.size());
  }
  return true;
}

uint64_t files_dirspec_t::item_of_path(const char *folder_path, const char *name)
{
  if ( model == nullptr )
    return dirtree_none;
  // The lookup key is folder_path and name joined with nothing between them, so it must match the
  // form prepare_new_item registered.
  const files_item_registry_t::entry_t *entry = model->item_registry.find(std::string(folder_path) + name);
  return entry != nullptr ? entry->inode : dirtree_none;
}

// ---- Model -------------------------------------------------------------------------------------------------------

files_dirtree_item_model_t::files_dirtree_item_model_t(std::unique_ptr<directory_tree_t> tree, files_dirspec_t *dirspec,
                                                       dirtree_columns_t columns, files_dirtree_widget_t *owner)
  : standalone_dirtree_item_model_t(tree.release(), std::move(columns), owner, owner), owner_(owner)
{
  // The back-pointer lets item_name and item_of_path read this model's registry.
  dirspec->model = this;
}

int files_dirtree_item_model_t::add_entry(const char *folder_path, const char *name, bool is_folder,
                                          const files_item_record_t &record)
{
  // The record travels as the untyped argument to prepare_new_item, which reads it only through a
  // const pointer.
  return create_entry(folder_path, name, is_folder, const_cast<files_item_record_t *>(&record));
}

void files_dirtree_item_model_t::prepare_new_item(const char *path, int, void *arg)
{
  const files_item_record_t *record = static_cast<const files_item_record_t *>(arg);
  (void)item_registry.register_item(path, false, record != nullptr ? *record : files_item_record_t {});
}

void files_dirtree_item_model_t::preload_expanded_folders(view_snapshot_t *snapshot,
                                                          const dirtree_widget_state_t &state)
{
  // The tree and the registry are emptied together, so ids restart from 0 alongside the tree's new
  // entries.
  tree()->reset_contents();
  item_registry.clear();
  // The root is read first, whether or not the state names it.
  dirtree_widget_state_t with_root;
  with_root.folders.push_back({qstring("/"), 0, true});
  // Saved folders whose key is 0 are dropped, so the root entry added above is the only one with
  // key 0.
  for ( const dirtree_folder_state_t &folder : state.folders )
    if ( folder.key != 0 )
      with_root.folders.push_back(folder);
  standalone_dirtree_item_model_t::preload_expanded_folders(snapshot, with_root);
}

bool files_dirtree_item_model_t::load_folder(const char *path, int)
{
  return owner_->load_folder(path);
}

bool files_dirtree_item_model_t::supports(int kind, const QModelIndex &index) const
{
  switch ( kind )
  {
    // Renaming is never offered; drag and drop, cut and paste and folder creation follow the
    // model's options.
    case dirtree_feature_rename_folders:
    case dirtree_feature_rename_items:
      return false;
    case dirtree_feature_drag_drop:
      return (options() & dirtree_model_drag_drop) != 0;
    case dirtree_feature_cut_paste:
      return (options() & dirtree_model_cut_paste) != 0;
    case dirtree_feature_create_folders:
      return (options() & dirtree_model_create_folders) != 0;
    default:
      return standalone_dirtree_item_model_t::supports(kind, index);
  }
}

// ---- Widget ------------------------------------------------------------------------------------------------------

files_dirtree_widget_t::files_dirtree_widget_t(const char *title, int widget_kind, const char *icon_path,
                                               uint32_t view_options,
                                               const standalone_dirtree_widget_options_t &options, QWidget *parent)
  : standalone_dirtree_widget_t(title, view_options, options, parent), widget_kind_(widget_kind)
{
  if ( akui_app_t *app = akui_app(); app != nullptr )
    setWindowIcon(app->icon_by_name(icon_path));
  // The row icon size matches the 28 by 16 composed state icons.
  setIconSize(QSize(28, 16));
  connect(this, &base_dirtree_widget_t::current_changed, this, &files_dirtree_widget_t::on_current_changed);
}

files_dirtree_widget_t::~files_dirtree_widget_t()
{
  (void)save_tree_state();
  // After unlinking, the tree no longer calls handle on this widget once it is gone.
  unlink_event_peers(static_cast<event_handler_t *>(this));
}

files_dirtree_item_model_t *files_dirtree_widget_t::files_model() const
{
  return static_cast<files_dirtree_item_model_t *>(tree_model());
}

directory_tree_t *files_dirtree_widget_t::tree() const
{
  const files_dirtree_item_model_t *model = files_model();
  return model != nullptr ? model->tree() : nullptr;
}

void files_dirtree_widget_t::attach_model(files_dirspec_t *dirspec, files_dirtree_item_model_t *model)
{
  dirspec_ = dirspec;
  (void)model->tree()->add_event_handler(this);
  // The row cache is sized to the column count before setModel, so the first rows drawn already
  // have a slot for each column.
  reset_row_cache(model->columns().titles.size());
  setModel(model);
}

bool files_dirtree_widget_t::event(QEvent *event)
{
  if ( event->type() == refresh_dirty_widgets_event_t::event_type )
  {
    const uint64_t mask = static_cast<refresh_dirty_widgets_event_t *>(event)->mask;
    // The kind must lie in 0 to 63 to name a mask bit. Example: kind 3 with mask 0x8 reloads,
    // while mask 0x4 passes the event to the base widget.
    if ( widget_kind_ >= 0 && widget_kind_ < 64 && ((mask >> widget_kind_) & 1) != 0 )
    {
      post_model_update(refresh_update_reason, false);
      return true;
    }
  }
  return standalone_dirtree_widget_t::event(event);
}

void *files_dirtree_widget_t::handle(uint64_t code, va_list va)
{
  if ( code >= first_tree_event && code <= last_tree_event )
  {
    // A new folder or a newly linked item: the folders that take in entries meanwhile are expanded.
    const bool brings_entries = code == dirtree_folder_created || code == dirtree_item_linked;
    // Only the two events that bring in entries open a sync scope on this widget; the others run
    // with a null scope.
    const sync_scope_t syncing(brings_entries ? this : nullptr);
    // refresh_views_of_dirtree reads a copy, so the caller's va_list stays unread and can still be
    // used.
    va_list copy;
    va_copy(copy, va);
    refresh_views_of_dirtree(tree(), code, copy);
    va_end(copy);
  }
  // The return value is always null, whatever the event code.
  return nullptr;
}

void files_dirtree_widget_t::on_model_rows_about_to_be_inserted(const QModelIndex &parent, int first, int last)
{
  // A lazily loaded tree expands only what the user (or the saved state) expands.
  const files_dirtree_item_model_t *model = files_model();
  if ( model != nullptr && (model->options() & dirtree_model_lazy) != 0 )
    return;
  standalone_dirtree_widget_t::on_model_rows_about_to_be_inserted(parent, first, last);
}

void files_dirtree_widget_t::on_current_changed(dirtree_cursor_t cursor)
{
  show_current_path(cursor);
}

// It does nothing here, so a cursor change shows nothing unless a derived widget replaces this.
void files_dirtree_widget_t::show_current_path(const dirtree_cursor_t &) {}

void files_dirtree_widget_t::show_path_in_status_bar(const dirtree_cursor_t &cursor, const char *prefix)
{
  QStatusBar *bar = status_bar();
  if ( bar == nullptr )
    return;
  qstring path;
  // With no tree, or no entry at the cursor, the bar is set to an empty message, which clears any
  // earlier path.
  if ( directory_tree_t *t = tree(); t != nullptr && !t->entry_at_cursor(cursor).is_none() )
  {
    path = prefix;
    qstring tree_path;
    (void)t->cursor_text(&tree_path, cursor, 0);
    path += tree_path;
  }
  bar->showMessage(QString::fromUtf8(path.c_str()));
}

bool files_dirtree_widget_t::save_tree_state()
{
  dirtree_widget_persistence_helper_t *helper = persistence_helper();
  if ( tree_model() == nullptr || helper == nullptr )
    return false;
  dirtree_widget_state_t state;
  if ( !collect_tree_state(&state, file_tree_state_parts, nullptr) )
    return false;
  // Only the folder parts named in file_tree_state_parts are written to the blob.
  byte_buffer_t bytes;
  write_tree_state_blob(state, &bytes);
  // The answer says whether the state was collected, as the base widget's does, whatever the store made of it.
  (void)helper->store_state(bytes);
  return true;
}

void files_dirtree_widget_t::restore_tree_state()
{
  files_dirtree_item_model_t *model = files_model();
  if ( model == nullptr )
    return;
  dirtree_widget_state_t state;
  byte_buffer_t bytes;
  dirtree_widget_persistence_helper_t *helper = persistence_helper();
  // A missing store or missing state counts as nothing stored; only a stored blob that fails to
  // decode is logged.
  const bool stored = helper != nullptr && helper->load_state(&bytes);
  const bool decoded = stored && read_tree_state_blob(&state, bytes);
  if ( stored && !decoded )
    log_printf("The saved state of \"%s\" cannot be read; its folders keep their default expansion\n",
               windowTitle().toUtf8().constData());
  // Nothing is expanded but what the state names: expanding a lazy tree wholesale would never read its folders.
  set_state_flags(dirtree_view_state_applied);
  // engine_selecting is held during the preload and the bucket restore, and is cleared when they
  // are done.
  set_widget_flags(engine_selecting, true);
  view_snapshot_t snapshot;
  // When nothing is decoded, the preload reads only the root.
  model->preload_expanded_folders(&snapshot, decoded ? state : dirtree_widget_state_t {});
  reset_buckets();
  // Everything is collapsed first, so only the folders named in the state end up expanded.
  collapseAll();
  if ( decoded )
    (void)restore_buckets(state);
  set_widget_flags(engine_selecting, false);
}

bool files_dirtree_widget_t::fetch_row_texts(item_info_t *row, uint64_t key)
{
  if ( !standalone_dirtree_widget_t::fetch_row_texts(row, key) )
    return false;
  const files_dirtree_item_model_t *model = files_model();
  // A key outside the registry fails even after the base widget has filled the row.
  if ( model == nullptr || key >= model->item_registry.size() )
    return false;
  const std::string *registered = model->item_registry.path_of(key);
  const qstring tree_path(registered != nullptr ? std::string_view(*registered) : std::string_view());
  // The server path is "/" followed by the tree path; for example "docs/a.txt" becomes
  // "/docs/a.txt".
  qstring server_path("/");
  server_path += tree_path;
  return describe_file_row(row, key, tree_path, server_path, find_arkive_file_info(server_path.c_str()));
}

// The default ignores the key and the tree path and styles the row from the server path and record
// alone.
bool files_dirtree_widget_t::describe_file_row(item_info_t *row, uint64_t, const qstring &, const qstring &server_path,
                                               const arkive_file_info_t *server_record)
{
  return describe_file_row_state(row, server_path.c_str(), server_record);
}

dirtree_selection_t files_dirtree_widget_t::own_selection() const
{
  dirtree_selection_t selection;
  collect_selection(nullptr, &selection, nullptr, dirtree_view_ordered_selection, true);
  return selection;
}

bool files_dirtree_widget_t::collect_files(selected_files_t *out, uint32_t request_bits,
                                           const action_ctx_base_t &context)
{
  // The context's selection is used only when it belongs to this view; otherwise the view's own
  // ordered selection is read.
  const bool from_context = context.tree_selection != nullptr && context.tree_view == this;
  return collect_tree_files(out, from_context ? *context.tree_selection : own_selection(), request_bits);
}

bool files_dirtree_widget_t::collect_tree_files(selected_files_t *out, const dirtree_selection_t &selection,
                                                uint32_t request)
{
  directory_tree_t *t = tree();
  // With no tree the call succeeds and adds nothing.
  if ( t == nullptr )
    return true;
  out->reserve(out->size() + selection.size());
  akui_app_t *app = akui_app();
  const files_dirtree_item_model_t *model = files_model();
  for ( const dirtree_cursor_t &cursor : selection )
  {
    const dirtree_entry_t entry = t->entry_at_cursor(cursor);
    // An entry that cannot be resolved is treated like a folder.
    if ( entry.is_none() || entry.is_folder )
    {
      if ( (request & WANT_NO_FOLDERS) != 0 )
        continue;
      qstring tree_path;
      (void)t->cursor_text(&tree_path, cursor, 0);
      selected_file_t folder;
      folder.path = "/";
      folder.path += tree_path;
      // Folder paths always end with a slash: "docs" becomes "/docs/", and the root's empty tree
      // path stays "/".
      if ( folder.path.view().back() != '/' )
        folder.path += "/";
      folder.flags = SEL_FOLDER;
      if ( (request & WANT_REVISIONS) != 0 )
        folder.revision = folder.last_revision = REVISION_CURRENT;
      out->push_back(std::move(folder));
      continue;
    }
    // A file's tree path is the one it was registered under (its folder's path and its name), read as it is
    // instead of being joined again; one whose path is unknown has none.
    const std::string *tree_path = model != nullptr ? model->item_registry.path_of(entry.id) : nullptr;
    qstring server_path;
    // The reserve covers "/", the path and the terminator, so the appends below do not grow the
    // string again.
    server_path.reserve(2 + (tree_path != nullptr ? tree_path->size() : 0)); // "/", the path and the terminator
    server_path.push_back('/');
    if ( tree_path != nullptr )
      server_path.append(tree_path->data(), tree_path->size());
    const arkive_file_info_t *server = nullptr;
    const worklist_file_t *opened = nullptr;
    if ( (request & needs_server_record) != 0 )
    {
      server = find_arkive_file_info(server_path.c_str());
      // A file deleted on the server is treated as unknown to it.
      if ( server != nullptr && server->action == server_state_deleted )
        server = nullptr;
      // The opened record is looked up even when the server does not know the path, which is how
      // files being added are found.
      if ( (request & needs_opened_record) != 0 && app != nullptr )
        opened = app->opened_file(server_path.c_str());
    }
    selected_file_t record;
    // An opened record takes precedence over the server record, and each fill writes the path
    // again when WANT_PATH is set.
    if ( (request & WANT_PATH) != 0 )
      record.path = std::move(server_path);
    if ( opened != nullptr )
      fill_from_opened(&record, *opened, request);
    else if ( server != nullptr )
      fill_from_server(&record, *server, request);
    // A file found in neither place is still returned, with default fields, so it is not marked
    // known.
    out->push_back(std::move(record));
  }
  return true;
}

bool files_dirtree_widget_t::activate_items(filtered_widget_mixin_update_strategy_t *,
                                            const dirtree_selection_t *entries, const std::vector<qstring> &)
{
  selected_files_t files;
  // With null entries the list stays empty and open_activated_files shows no warning.
  if ( entries != nullptr )
    (void)collect_tree_files(&files, *entries, file_activate_request);
  return open_activated_files(files);
}

bool files_dirtree_widget_t::select_path(const char *tree_path)
{
  files_dirtree_item_model_t *model = files_model();
  if ( model == nullptr || tree_path == nullptr )
    return false;
  const std::string_view path(tree_path);
  std::string prefix;
  QModelIndex last;
  size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  // The condition uses <=, so a trailing slash produces an empty last segment. Example: "/a/b"
  // looks up "/a", expands it and flushes the update, then looks up "/a/b".
  while ( start <= path.size() )
  {
    size_t end = path.find('/', start);
    if ( end == std::string_view::npos )
      end = path.size();
    prefix += '/';
    prefix += path.substr(start, end - start);
    if ( last.isValid() )
    {
      // A lazy folder's children are loaded only once it is expanded, so the parent is expanded
      // before the next segment is looked up.
      expand(last);
      (void)flush_model_update();
    }
    const QModelIndex index = model->index_of_path(prefix.c_str());
    if ( !index.isValid() )
      return false;
    (void)flush_model_update();
    last = index;
    start = end + 1;
  }
  if ( !last.isValid() )
    return false;
  selectionModel()->clearSelection();
  // The found row becomes the single selection and the current row, and it is then scrolled into
  // view.
  selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(last);
  return true;
}

void files_dirtree_widget_t::populate_popup(void *popup)
{
  // The entry list is built on the first call and shared by every later popup. The null names are
  // separators, and "Resolve/" places those rows in a submenu.
  static const QList<popup_entry_t> file_entries = [] {
    static constexpr popup_entry_desc_t entries[] = {
      {"get_revision", 0, nullptr},
      {"get_revision_with_options", 0, nullptr},
      {"commit", 0, nullptr},
      {"checkout_for_edit", 0, nullptr},
      {"checkout_for_add", 0, nullptr},
      {"checkout_for_delete", 0, nullptr},
      {"checkout_for_move_rename", 0, nullptr},
      {"checkout_for_copy", 0, nullptr},
      {nullptr, 0, nullptr},
      {"revert", 0, nullptr},
      {"revert_if_unchanged", 0, nullptr},
      {nullptr, 0, nullptr},
      {"open_file", 0, nullptr},
      {"open_containing_folder", 0, nullptr},
      {"resolve_auto", 0, "Resolve/"},
      {"resolve_prefer_local", 0, "Resolve/"},
      {"resolve_prefer_remote", 0, "Resolve/"},
      {"resolve_interactive", 0, "Resolve/"},
      {"resolve_use_local", 0, "Resolve/"},
      {"resolve_use_remote", 0, "Resolve/"},
      {"diff_arkive_local", 0, nullptr},
      {"diff_prev", 0, nullptr},
      {"diff_any", 0, nullptr},
      {"file_history", 0, nullptr},
      {"find_in_arkive", 0, nullptr},
      {"find_in_arkive_next", 0, nullptr},
      {"find_in_arkive_prev", 0, nullptr},
      {"rebuild_tree_structure", 0, nullptr},
      {"show_deleted_files", 0, nullptr},
      {"show_ignored_files", 0, nullptr},
      {nullptr, 0, nullptr},
      {"map_to_other_filesystem", 0, nullptr},
    };
    QList<popup_entry_t> list;
    fill_popup_entry_list(&list, entries, std::size(entries));
    return list;
  }();
  // The file entries are attached before the base widget adds its own.
  static_cast<popup_menu_ctx_t *>(popup)->attach_action_list(file_entries);
  standalone_dirtree_widget_t::populate_popup(popup);
}

// ---- File system trees -------------------------------------------------------------------------------------------

filesystem_dirtree_widget_t::filesystem_dirtree_widget_t(const char *title, int widget_kind, const char *icon_path,
                                                         uint32_t view_options, uint32_t delete_request,
                                                         const standalone_dirtree_widget_options_t &options)
  : files_dirtree_widget_t(title, widget_kind, icon_path, view_options, options), delete_request_(delete_request)
{
}

// With out null, the call only tests for a deletable file and returns at the first one.
bool filesystem_dirtree_widget_t::collect_deletable_files(selected_files_t *out, const dirtree_selection_t &selection)
{
  selected_files_t collected;
  (void)collect_tree_files(&collected, selection, delete_request_);
  bool any = false;
  for ( const selected_file_t &file : collected )
  {
    if ( !keep_for_delete(file) )
      continue;
    if ( out == nullptr )
      return true;
    out->push_back(file);
    any = true;
  }
  return any;
}

bool filesystem_dirtree_widget_t::crud_action_state(const dirtree_selection_t *entries, uint32_t kind)
{
  const char *label = widget_options().delete_look.label;
  // The delete row's label is set again on each state query, from the widget options.
  if ( ui_action_t *action = find_ui_action("DirTreeDelete"); action != nullptr && label != nullptr )
    (void)action->apply_property(ACTION_PROP_LABEL, label);
  if ( !files_dirtree_widget_t::crud_action_state(entries, kind) )
    return false;
  // A delete is enabled only if at least one selected file passes keep_for_delete.
  if ( kind == standalone_dirtree_delete && entries != nullptr && !entries->empty() )
    return collect_deletable_files(nullptr, *entries);
  return true;
}

// ---- Free functions ----------------------------------------------------------------------------------------------

bool open_activated_files(const selected_files_t &files)
{
  selected_files_t openable;
  bool absent = false;
  for ( const selected_file_t &file : files )
  {
    // The scan stops at the first file that is known but absent. Files found openable before it
    // are still opened, and those after it are never checked.
    if ( file.is_known() && !file.is_present() )
    {
      absent = true;
      break;
    }
    // A file is openable when it has a view association.
    if ( find_file_assoc_command(nullptr, file_assoc_view, file.path.c_str(), nullptr, nullptr, 0, false) )
      openable.push_back(file);
  }
  if ( !openable.empty() )
    (void)open_files(openable);
  else if ( absent )
    warning_printf("No openable files have been found");
  else if ( !files.empty() )
    warn_missing_file_assoc(files[0].path.c_str());
  // The result is always false, whether or not files were opened.
  return false;
}

void present_view_widget(QWidget *widget)
{
  dock_options_t options;
  options.options = present_view_flags;
  if ( akui_app_t *app = akui_app(); app != nullptr )
    (void)app->present_widget(widget, &options);
}

void finish_tree_delete(filtered_widget_mixin_update_strategy_t *strategy, uint64_t refresh_kinds)
{
  if ( strategy != nullptr )
  {
    // The rows stay until the reload shows what the delete left.
    strategy->reason |= update_tree_state;
    // Empty folders are kept during this update, so that the reload decides which rows remain.
    strategy->flags &= ~strategy_remove_empty_folders;
  }
  if ( akui_app_t *app = akui_app(); app != nullptr )
    app->refresh_widgets(refresh_kinds, true);
}

void open_file_tree_view(QWidget *(*find)(), QWidget *(*create)())
{
  QWidget *host = find();
  // A new view is created only when find returns none.
  present_view_widget(host != nullptr ? host : create());
}

std::string entry_name_of(std::string_view path)
{
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The name is the part after the last slash, so "a/b" gives "b"; ".", ".." and a path ending in
  // a slash give an empty string.
  return name == "." || name == ".." ? std::string() : std::string(name);
}

files_dirtree_widget_t *file_tree_of(QWidget *widget)
{
  if ( auto *tree = dynamic_cast<files_dirtree_widget_t *>(widget); tree != nullptr )
    return tree;
  // A host resolves to its hosted widget, and to null when that widget is not a file tree.
  if ( auto *host = dynamic_cast<files_dirtree_widget_host_t *>(widget); host != nullptr )
    return dynamic_cast<files_dirtree_widget_t *>(host->hosted_widget());
  return nullptr;
}

files_dirtree_widget_host_t *find_file_tree_host(const char *title)
{
  // The first host with a hosted widget and a matching window title wins.
  for ( QWidget *widget : QApplication::allWidgets() )
    if ( auto *host = dynamic_cast<files_dirtree_widget_host_t *>(widget);
         host != nullptr && host->hosted_widget() != nullptr && host->windowTitle() == QString::fromUtf8(title) )
      return host;
  return nullptr;
}

standalone_dirtree_widget_options_t file_tree_widget_options()
{
  standalone_dirtree_widget_options_t options;
  options.allowed = standalone_dirtree_delete | standalone_dirtree_open | standalone_dirtree_status_bar;
  options.delete_look.label = "Delete file...";
  options.delete_look.icon = icon_id_of_file("delete_file", "icons/actions");
  return options;
}

dirtree_columns_t file_tree_columns(std::initializer_list<const char *> extra)
{
  // Name widths count glyphs (bit 0); the size sorts by the value its text shows.
  constexpr uint32_t name_flags = 1;
  constexpr uint32_t size_flags = 0x30000;
  dirtree_columns_t columns;
  columns.titles = {qstring("Name"), qstring("Size")};
  // The name column starts 32 wide, while the size column and every extra column take -1.
  columns.widths = {32, -1};
  columns.flags = {name_flags, size_flags};
  for ( const char *title : extra )
  {
    columns.titles.emplace_back(title);
    columns.widths.push_back(-1);
    columns.flags.push_back(0);
  }
  // Every file tree is lazily loaded, and its model owns the tree.
  columns.options = dirtree_model_lazy | dirtree_model_owns_tree;
  return columns;
}
