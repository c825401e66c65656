// The Worklists view: its items, model, widget, the picker dialog and the view's entry points.
#include "client/views/worklists_view.h"

#include "client/app/akui_app.h"
#include "client/app/arkive_with_events.h"
#include "client/commands/worklist_choice.h"
#include "client/commands/worklist_commands.h"
#include "client/views/file_row_state.h"
#include "core/clock_time.h"
#include "core/internal_error.h"
#include "core/number_format.h"
#include "core/ui_callback.h"
#include "repo/revision_texts.h"
#include "ui/docks/dock_area.h"
#include "ui/docks/dock_widget.h"
#include "ui/icon_registry.h"
#include "ui/layout_helpers.h"
#include "ui/main_window.h"
#include "ui/popup_menu.h"
#include "ui/ui_action.h"
#include "ui/ui_action_registry.h"
#include "views/dirtree/base_dirtree_widget.h"
#include "views/dirtree/dirtree_paths.h"
#include "views/dirtree/dirtree_view_state.h"
#include "views/filter/filtered_widget_update.h"
#include "views/filter/item_info.h"

#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// Also the dock's title: find_worklists_widget looks the dock up by this text.
constexpr const char *worklists_title = "Worklists";
constexpr const char *worklists_icon = "icons/widgets/worklists_widget.svg";
// The registry's size of a file whose local size is not known.
constexpr uint64_t unknown_size = ~uint64_t(0);

// The columns the flags choose, and the kind of each (for a constructor's base: kinds may be null).
dirtree_columns_t worklist_columns(uint32_t column_flags, std::vector<uint32_t> *kinds)
{
  // A null kinds pointer is allowed because the base constructor needs only the columns; the kinds
  // then go into this discarded vector.
  std::vector<uint32_t> ignored;
  if ( kinds == nullptr )
    kinds = &ignored;
  dirtree_columns_t columns;
  // Keeps the four lists parallel, so index i of titles, widths, flags and kinds all describe
  // column i.
  const auto add = [&](uint32_t kind, const char *title, int32_t width, uint32_t flags) {
    columns.titles.emplace_back(title);
    columns.widths.push_back(width);
    columns.flags.push_back(flags);
    kinds->push_back(kind);
  };
  // Bit 0: a width counts glyphs (a default width stays the default).
  constexpr uint32_t in_glyphs = 1;
  // Name is always column 0, whatever the flags; fetch_row_texts relies on this and fills only
  // columns from 1 on.
  add(worklist_column_name, "Name", 32, in_glyphs);
  if ( (column_flags & worklist_column_changed) != 0 )
    add(worklist_column_changed, "Last changed", 20, in_glyphs);
  if ( (column_flags & worklist_column_size) != 0 )
    add(worklist_column_size, "Size", -1, in_glyphs | column_flags_decimal);
  if ( (column_flags & worklist_column_description) != 0 )
    add(worklist_column_description, "Description", -1, 0);
  columns.options = dirtree_model_drag_drop | dirtree_model_cut_paste | dirtree_model_owns_tree;
  return columns;
}

qstring time_text(uint64_t packed)
{
  char buffer[64];
  // A failed format gives an empty text, so the cell stays blank rather than showing an unset
  // buffer.
  if ( format_packed_time(buffer, sizeof(buffer), "%F %T", packed) == 0 )
    return {};
  return qstring(buffer);
}

bool is_current_site(const qstring &site)
{
  return site == akui_app()->current_site_name();
}

// The local size and time of a file of the work directory; false when it is not there or is a folder.
bool stat_local_file(const worklist_file_t &file, uint64_t *size, uint64_t *time)
{
  qstring local;
  // A path that does not map into the work directory has no local size or time.
  if ( !akui_app()->to_local_path(&local, file.path.c_str()) )
    return false;
  struct stat st = {};
  // A failed stat or a directory counts as absent; callers then keep unknown_size and time 0. The
  // time is packed from seconds and microseconds (nanoseconds divided by 1000).
  if ( ::stat(local.c_str(), &st) != 0 || S_ISDIR(st.st_mode) )
    return false;
  *size = uint64_t(st.st_size);
  *time = pack_time(int64_t(st.st_mtim.tv_sec), uint32_t(st.st_mtim.tv_nsec / 1000));
  return true;
}

} // namespace

// ---- Items ----------------------------------------------------------------------------------------------------

bool worklists_dirspec_t::item_name(qstring *out, uint64_t inode, uint32_t name_flags)
{
  // The inode is looked up in the model's item registry; with no model, or an unregistered inode,
  // there is no name.
  const std::string *registered = model != nullptr ? model->item_registry.path_of(inode) : nullptr;
  if ( registered == nullptr )
    return false;
  // A null out asks only whether the item exists.
  if ( out == nullptr )
    return true;
  // Only '/' separates: a server path may hold a backslash inside its name.
  const std::string_view path(*registered);
  const size_t slash = path.rfind('/');
  *out = qstring(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // For a file of a worklist whose files are cached, the display name is its full server path
  // followed by the revision pair text, not only its last component.
  if ( (name_flags & dirtree_display_name) != 0 )
    if ( const worklist_file_t *file = static_cast<const worklists_item_model_t *>(model)->worklist_file_of_path(path);
         file != nullptr )
    {
      *out = file->path;
      *out += format_revision_pair(file->site_revision, file->last_revision);
    }
  return true;
}

// ---- The model --------------------------------------------------------------------------------------------------

worklists_item_model_t::worklists_item_model_t(std::unique_ptr<directory_tree_t> tree, worklists_dirspec_t *dirspec,
                                               uint32_t column_flags, bool files_shown,
                                               worklists_dirtree_widget_t *owner)
  : files_dirtree_item_model_t(std::move(tree), dirspec, worklist_columns(column_flags, nullptr), owner),
    dirspec_(dirspec), files_shown_(files_shown), owner_(owner)
{
  (void)worklist_columns(column_flags, &column_kinds_);
  // The listener is registered so that a successful commit marks its worklist ended (see
  // commit_listener_t::handle).
  if ( akui_app_t *app = akui_app(); app != nullptr )
    (void)app->facade.add_handler(&commits_);
}

worklists_item_model_t::~worklists_item_model_t()
{
  // Clears the dirspec's back pointer, so item_name answers false instead of reaching a destroyed
  // model.
  dirspec_->model = nullptr;
}

bool worklists_item_model_t::hasChildren(const QModelIndex &parent) const
{
  worklist_key_t key;
  // A worklist folder has children only when files are shown; the picker passes false, so its
  // folders show no expander.
  if ( parent.isValid() && worklist_key_of_cursor(index_to_cursor(parent), &key) )
    return files_shown_;
  return files_dirtree_item_model_t::hasChildren(parent);
}

QVariant worklists_item_model_t::worklist_row_data(const worklist_info_t &record, uint32_t kind) const
{
  switch ( kind )
  {
    case worklist_column_name:
    {
      qstring text;
      // Number 7, user "dev", site "ws" gives "7, dev@ws".
      format_to_string(&text, "%d, %s@%s", record.number, record.user.c_str(), record.site.c_str());
      return QString::fromUtf8(text.c_str());
    }
    case worklist_column_changed:
      return QString::fromUtf8(time_text(record.changed).c_str());
    case worklist_column_size:
      return QString::number(record.size);
    case worklist_column_description:
      return QString::fromUtf8(record.description.c_str());
    default:
      return {};
  }
}

QVariant worklists_item_model_t::bucket_item_data(bucket_data_t &bucket, const QModelIndex &index, int role) const
{
  // A column beyond the kinds list is an internal error, since both lists come from the same
  // flags.
  if ( size_t(index.column()) >= column_kinds_.size() )
    interr(interr_worklists_column);
  const dirtree_cursor_t cursor = index_to_cursor(index);
  worklist_key_t key;
  if ( worklist_key_of_cursor(cursor, &key) )
  {
    // Worklist folders keep the default font and colour rather than the file tree's styling.
    if ( role == Qt::FontRole || role == Qt::ForegroundRole )
      return {};
    // Only a worklist still listed in worklists_ is described here; otherwise the base text is
    // used.
    if ( role == Qt::DisplayRole || role == Qt::EditRole )
      if ( const worklist_info_t *record = worklist_of_key(key); record != nullptr )
        return worklist_row_data(*record, column_kinds_[size_t(index.column())]);
  }
  return files_dirtree_item_model_t::bucket_item_data(bucket, index, role);
}

bool worklists_item_model_t::drop_entries(const QMimeData *data, int /*row*/, const QModelIndex &parent)
{
  std::vector<dirtree_path_entry_t> entries;
  qstring target_path;
  dirtree_cursor_t target = dirtree_no_cursor;
  worklist_key_t key;
  // The drop is taken only on a worklist folder of the current site that is still listed and not
  // yet committed (takes_files).
  if ( !decode_inodes_drop(&entries, &target_path, &target, data, parent) || !worklist_key_of_cursor(target, &key)
       || !takes_files(key) )
    return false;
  (void)migrate_entries_to_worklist(*this, entries, key);
  return true;
}

void worklists_item_model_t::move_entries_on_drop(const std::vector<dirtree_path_entry_t> &entries,
                                                  const char *target_path, const dirtree_entry_t &target, int,
                                                  std::vector<qstring> *)
{
  // Only a worklist folder directly under the root takes files.
  if ( !target.is_folder || target_path == nullptr )
    return;
  qstring folder;
  if ( !split_dirtree_path(&folder, nullptr, target_path) || folder != "/" )
    return;
  // A folder path that does not parse as a worklist, or a worklist that refuses files, makes the
  // drop do nothing.
  const std::optional<worklist_key_t> key = parse_worklist_path(target_path);
  if ( key.has_value() && takes_files(*key) )
    (void)migrate_entries_to_worklist(*this, entries, *key);
}

void worklists_item_model_t::mark_ended(const worklist_key_t &key)
{
  // An ended worklist stays in the tree until the next reload but takes no more files, and the
  // widget's lookups skip it.
  ended_.insert(key);
}

bool worklists_item_model_t::takes_files(const worklist_key_t &key) const
{
  // Files go only to worklists of the connected site that the last fetch listed and that have not
  // been committed since.
  return is_current_site(key.site) && worklist_of_key(key) != nullptr && !has_ended(key);
}

void *worklists_item_model_t::commit_listener_t::handle(uint64_t code, va_list va)
{
  // Any other event is left alone; returning null lets it go on to other handlers.
  if ( code != arkive_event_worklist_committed )
    return nullptr;
  // The arguments are read in the order the event sends them: result, a string that is skipped,
  // then the number.
  const int result = va_arg(va, int);
  (void)va_arg(va, const char *);
  const int32_t number = va_arg(va, int32_t);
  // The facade commits on the connection's site: the number names that site's worklist.
  if ( result == 0 )
    model_->mark_ended(worklist_key_t {akui_app()->current_site_name(), number});
  return nullptr;
}

void worklists_item_model_t::preload_expanded_folders(view_snapshot_t *snapshot, const dirtree_widget_state_t &state)
{
  // Not the file trees' preload: that one empties the item registry, and the items would change inodes.
  standalone_dirtree_item_model_t::preload_expanded_folders(snapshot, state);
  // The tree is emptied and rebuilt from a fresh fetch, so folders may get new ids.
  reset_items();
  load_worklists();
  // The tree was built anew: each folder the snapshot knows by its old number gets the number of its path.
  std::map<uint64_t, uint64_t> renumbered;
  // Maps each folder's old key to the id its path has in the new tree, or to dirtree_none when the
  // path is gone or is no longer a folder.
  for ( const dirtree_folder_state_t &folder : state.folders )
  {
    const dirtree_entry_t entry = tree()->entry_of_path(folder.path.c_str());
    renumbered[folder.key] = entry.is_folder ? entry.id : dirtree_none;
  }
  // Snapshot buckets recorded under old ids are moved to the new ids, so the saved expansion
  // applies to the rebuilt tree.
  for ( view_bucket_record_t &record : snapshot->buckets )
    if ( const auto found = renumbered.find(record.key); found != renumbered.end() )
      record.key = found->second;
}

bool worklists_item_model_t::worklist_key_of_cursor(const dirtree_cursor_t &cursor, worklist_key_t *out) const
{
  // Only entries directly in the root (folder 0) can be worklist folders.
  if ( is_empty_cursor(cursor) || cursor.folder != 0 )
    return false;
  const dirtree_entry_t entry = current_tree()->entry_at_cursor(cursor);
  if ( entry.is_none() || !entry.is_folder )
    return false;
  qstring path;
  if ( !current_tree()->cursor_text(&path, cursor, 0) )
    return false;
  // A root folder whose name does not parse as a worklist path is not a worklist; the picker
  // handles its "New worklist" folder separately.
  std::optional<worklist_key_t> key = parse_worklist_path(path.view());
  if ( !key.has_value() )
    return false;
  if ( out != nullptr )
    *out = std::move(*key);
  return true;
}

void worklists_item_model_t::fetch_worklists()
{
  akui_app_t *app = akui_app();
  // Without a usable connection nothing is fetched and worklists_ keeps what it held, which is
  // empty after reset_items.
  if ( !app->has_usable_connection() )
    return;
  // With show_all the filters are "*"; otherwise both are null.
  const char *filter = owner_ != nullptr && owner_->show_all ? "*" : nullptr;
  qvector<worklist_info_t> records;
  if ( const int code = app->facade.get_worklists(&records, filter, filter, -1); code != 0 )
  {
    // On failure an error is shown and the previous records are kept.
    show_server_error(code, "Failed to retrieve worklists");
    return;
  }
  // The records are replaced only after a successful fetch.
  worklists_ = std::move(records);
}

void worklists_item_model_t::load_worklists()
{
  fetch_worklists();
  for ( const worklist_info_t &record : worklists_ )
    add_worklist_folder(record);
}

void worklists_item_model_t::add_worklist_folder(const worklist_info_t &record)
{
  worklist_key_t key {record.site, record.number};
  // A site that cannot be written into one folder name would read back as another worklist.
  if ( !is_showable_worklist_key(key) )
    return;
  const qstring folder = worklist_folder_path(key);
  // A folder that could not be created gets no files.
  if ( tree()->create_folder(folder.c_str()) != 0 )
    return;
  const worklist_files_t *files = nullptr;
  // The files are fetched and cached for each folder as it is added; on failure the folder stays
  // empty after the message.
  if ( const int code = fetch_worklist_files(key, &files); code != 0 )
  {
    show_server_error(code, "Failed to retrieve worklist files for %s", worklist_folder_name(key).c_str());
    return;
  }
  for ( const worklist_file_t &file : files->files )
  {
    // A path with the byte 0x02 would read back as another file, and an empty one names none.
    if ( !is_showable_worklist_file_path(file.path.view()) )
      continue;
    const qstring item = worklist_entry_path(key, file.path.view());
    // Stated afresh at each load: the registry outlives reloads and may hold what the disk had before.
    files_item_record_t stat {unknown_size, 0};
    // When the local stat fails the record is reset to unknown_size and time 0, which
    // stat_worklist_file treats as not known and stats again.
    if ( !stat_local_file(file, &stat.size, &stat.time) )
      stat = {unknown_size, 0};
    (void)item_registry.register_item(std::string(item.view()), false, stat);
    (void)tree()->link_or_unlink_path(item.c_str(), true);
  }
}

void worklists_item_model_t::reset_items()
{
  // The records, the files cache, the set of ended worklists and the tree are cleared; the item
  // registry is kept.
  worklists_.clear();
  files_.clear();
  ended_.clear();
  tree()->clear_tree();
}

int worklists_item_model_t::fetch_worklist_files(const worklist_key_t &key, const worklist_files_t **out)
{
  qvector<worklist_file_t> records;
  // Files of any user, for the key's site and number.
  if ( const int code = akui_app()->facade.get_worklist_files(&records, "*", key.site.c_str(), key.number); code != 0 )
    return code;
  // Each record is stamped with the key's site, which worklist_file_record later compares with the
  // current site.
  for ( worklist_file_t &record : records )
    record.site = key.site;
  // Creates the cache entry for the key or replaces its contents.
  worklist_files_t &entry = files_[key];
  entry.set_files(std::move(records));
  if ( out != nullptr )
    *out = &entry;
  return 0;
}

const worklist_files_t *worklists_item_model_t::cached_files(const worklist_key_t &key) const
{
  // Reads the cache only and never fetches; null when the worklist's files were not loaded.
  const auto found = files_.find(key);
  return found != files_.end() ? &found->second : nullptr;
}

const worklist_file_t *worklists_item_model_t::worklist_file_of_path(std::string_view item_path,
                                                                     worklist_key_t *key) const
{
  qstring folder;
  qstring name;
  // The item path is split into folder and name; an item path without a name is refused.
  if ( !split_dirtree_path(&folder, &name, item_path) || name.empty() )
    return nullptr;
  // Only a direct item of a root folder: "/7@ws" alone is a folder path, not an item.
  if ( folder.view().find('/', 1) != std::string_view::npos )
    return nullptr;
  std::optional<worklist_key_t> parsed = parse_worklist_path(folder.view());
  if ( !parsed.has_value() )
    return nullptr;
  const worklist_files_t *files = cached_files(*parsed);
  if ( files == nullptr )
    return nullptr;
  // The item name is decoded back to the server path (0x02 as '/') before the lookup.
  const worklist_file_t *file = files->find(worklist_file_path_of_name(name.view()).view());
  // The key is written only when a file is found.
  if ( file != nullptr && key != nullptr )
    *key = std::move(*parsed);
  return file;
}

const worklist_info_t *worklists_item_model_t::worklist_of_key(const worklist_key_t &key) const
{
  // A linear search for the first record matching both number and site.
  for ( const worklist_info_t &record : worklists_ )
    if ( record.number == key.number && record.site == key.site )
      return &record;
  return nullptr;
}

bool worklists_item_model_t::stat_worklist_file(const worklist_file_t &file, std::string_view item_path, uint64_t *size,
                                                uint64_t *time)
{
  const std::string path(item_path);
  // Registered values are used only when a previous stat filled both size and time.
  if ( const files_item_registry_t::entry_t *known = item_registry.find(path);
       known != nullptr && known->size != unknown_size && known->time != 0 )
  {
    *size = known->size;
    *time = known->time;
    return true;
  }
  if ( !stat_local_file(file, size, time) )
    return false;
  (void)item_registry.register_item(path, false, files_item_record_t {*size, *time});
  return true;
}

// ---- The picker's model -------------------------------------------------------------------------------------

worklist_picker_item_model_t::worklist_picker_item_model_t(std::unique_ptr<directory_tree_t> tree,
                                                           worklists_dirspec_t *dirspec, uint32_t column_flags,
                                                           worklists_dirtree_widget_t *owner, worklist_key_t excluded)
  : worklists_item_model_t(std::move(tree), dirspec, column_flags, false, owner), excluded_(std::move(excluded))
{
}

QVariant worklist_picker_item_model_t::bucket_item_data(bucket_data_t &bucket, const QModelIndex &index, int role) const
{
  if ( size_t(index.column()) >= column_kinds().size() )
    interr(interr_worklist_picker_column);
  const dirtree_cursor_t cursor = index_to_cursor(index);
  worklist_key_t key;
  if ( (role == Qt::DisplayRole || role == Qt::EditRole) && worklist_key_of_cursor(cursor, &key)
       && key.number == new_worklist_row_number && !worklists_.empty() )
  {
    // load_worklists inserts the pseudo record at index 0, so this index always names it while its
    // number is new_worklist_row_number.
    const worklist_info_t &pseudo = worklists_[0];
    switch ( column_kinds()[size_t(index.column())] )
    {
      case worklist_column_name:
        return QString::fromUtf8(pseudo.site.c_str());
      case worklist_column_description:
        return QString::fromUtf8(pseudo.description.c_str());
      default:
        return QString();
    }
  }
  return worklists_item_model_t::bucket_item_data(bucket, index, role);
}

// The pseudo row is recognised by position (root, position 0) because its folder name does not
// parse as a worklist path.
bool worklist_picker_item_model_t::worklist_key_of_cursor(const dirtree_cursor_t &cursor, worklist_key_t *out) const
{
  // The first entry of the root is the "New worklist" folder, whose name is no worklist path.
  if ( cursor.folder == 0 && cursor.position == 0 && !worklists_.empty()
       && worklists_[0].number == new_worklist_row_number )
  {
    if ( out != nullptr )
      *out = worklist_key_t {worklists_[0].site, worklists_[0].number};
    return true;
  }
  return worklists_item_model_t::worklist_key_of_cursor(cursor, out);
}

void worklist_picker_item_model_t::load_worklists()
{
  fetch_worklists();
  worklist_info_t pseudo;
  pseudo.site = "New worklist";
  pseudo.description = "Create new worklist for files";
  pseudo.number = new_worklist_row_number;
  // Put first so that index 0 of worklists_ is the pseudo record, as bucket_item_data and
  // worklist_key_of_cursor expect.
  worklists_.insert(0, std::move(pseudo));
  for ( size_t i = 0; i < worklists_.size(); ++i )
  {
    const worklist_info_t &record = worklists_[i];
    // The pseudo folder is named "New worklist" without a leading '/', so it is created directly
    // and gets no files.
    if ( i == 0 )
    {
      (void)tree()->create_folder("New worklist");
      continue;
    }
    // The excluded worklist gets no folder, but its record stays in worklists_.
    if ( record.number == excluded_.number && record.site == excluded_.site )
      continue;
    add_worklist_folder(record);
  }
}

// ---- The widget ---------------------------------------------------------------------------------------------

worklists_dirtree_widget_t::worklists_dirtree_widget_t(const char *title, bool files_shown, uint32_t view_options,
                                                       const standalone_dirtree_widget_options_t &options,
                                                       uint32_t column_flags, const worklist_key_t &excluded)
  : files_dirtree_widget_t(title, akui_kind_worklists, worklists_icon, view_options & ~worklists_view_picker, options),
    picker_((view_options & worklists_view_picker) != 0)
{
  // The tree takes ownership of the dirspec; items keeps a raw pointer to it for the model.
  auto dirspec = std::make_unique<worklists_dirspec_t>();
  worklists_dirspec_t *items = dirspec.get();
  auto tree = std::make_unique<directory_tree_t>(std::move(dirspec));
  worklists_item_model_t *model = nullptr;
  // The picker model never shows files and adds the "New worklist" row; the plain model honours
  // files_shown.
  if ( picker_ )
    model = new worklist_picker_item_model_t(std::move(tree), items, column_flags, this, excluded);
  else
    model = new worklists_item_model_t(std::move(tree), items, column_flags, files_shown, this);
  attach_model(items, model);
  // The model is loaded, the update flushed, then the worklist folders expanded, in this order, so
  // the rows exist before they are expanded.
  model->load_worklists();
  (void)flush_model_update();
  expand_worklists();
  // The check mark is the view's: a picker, which never fetches every user's worklists, leaves it alone.
  if ( !picker_ )
    set_show_all_worklists(this, false);
}

worklists_dirtree_widget_t::~worklists_dirtree_widget_t() = default;

worklists_item_model_t *worklists_dirtree_widget_t::worklists_model() const
{
  // The static cast holds because the constructor attaches only a worklists_item_model_t or its
  // picker subclass.
  return static_cast<worklists_item_model_t *>(tree_model());
}

const worklist_info_t *worklists_dirtree_widget_t::worklist_at_cursor(const dirtree_cursor_t &cursor) const
{
  const worklists_item_model_t *model = worklists_model();
  worklist_key_t key;
  // A committed worklist answers null, so the picker dialog cannot choose it.
  if ( model == nullptr || !model->worklist_key_of_cursor(cursor, &key) || model->has_ended(key) )
    return nullptr;
  return model->worklist_of_key(key);
}

const worklist_file_t *worklists_dirtree_widget_t::worklist_file_at_cursor(const dirtree_cursor_t &cursor) const
{
  const worklists_item_model_t *model = worklists_model();
  // With files hidden no cursor is a worklist file.
  if ( model == nullptr || !model->files_shown() || is_empty_cursor(cursor) )
    return nullptr;
  const directory_tree_t *tree = model->current_tree();
  const dirtree_entry_t entry = tree->entry_at_cursor(cursor);
  if ( entry.is_none() || entry.is_folder )
    return nullptr;
  qstring path;
  if ( !tree->cursor_text(&path, cursor, 0) )
    return nullptr;
  worklist_key_t key;
  const worklist_file_t *file = model->worklist_file_of_path(path.view(), &key);
  return file != nullptr && !model->has_ended(key) ? file : nullptr;
}

bool worklists_dirtree_widget_t::worklist_key_of_entry(const dirtree_cursor_t &cursor, worklist_key_t *out) const
{
  const worklists_item_model_t *model = worklists_model();
  if ( model == nullptr )
    return false;
  if ( model->worklist_key_of_cursor(cursor, out) )
    return true;
  // For a file item, cursor.folder is the id of its folder; the parent cursor of that folder is
  // the worklist folder's own entry in the root.
  if ( !model->files_shown() || is_empty_cursor(cursor) || cursor.folder < 0 )
    return false;
  const directory_tree_t *tree = model->current_tree();
  const dirtree_entry_t entry = tree->entry_at_cursor(cursor);
  if ( entry.is_none() || entry.is_folder )
    return false;
  const dirtree_cursor_t folder = tree->parent_cursor_of_folder(uint64_t(cursor.folder));
  return model->worklist_key_of_cursor(folder, out);
}

dirtree_selection_t worklists_dirtree_widget_t::selected_entries()
{
  dirtree_selection_t entries;
  collect_current_selection(entries);
  return entries;
}

void worklists_dirtree_widget_t::expand_worklists()
{
  const worklists_item_model_t *model = worklists_model();
  if ( model == nullptr )
    return;
  const QModelIndex root = rootIndex();
  // Expands each top-level row, that is each worklist folder.
  for ( int row = 0; row < model->rowCount(root); ++row )
    expand(model->index(row, 0, root));
}

bool worklists_dirtree_widget_t::fetch_row_texts(item_info_t *row, uint64_t key)
{
  // The name only: a worklist file's row is described from its worklist, not from the server's listing.
  (void)standalone_dirtree_widget_t::fetch_row_texts(row, key);
  worklists_item_model_t *model = worklists_model();
  if ( model == nullptr )
    return true;
  const std::vector<uint32_t> &kinds = model->column_kinds();
  // The texts are grown to one per column before any column is set.
  if ( row->texts.size() < kinds.size() )
    row->texts.resize(kinds.size());
  const std::string *registered = model->item_registry.path_of(key);
  if ( registered == nullptr )
    return true;
  const std::string item_path = *registered; // a copy: the stat may register items
  worklist_key_t worklist;
  const worklist_file_t *file = model->worklist_file_of_path(item_path, &worklist);
  if ( file == nullptr )
    return true;
  // Local sizes and times exist only for the connected site; files of other sites leave those
  // columns blank.
  const bool local = is_current_site(worklist.site);
  uint64_t size = unknown_size;
  uint64_t time = 0;
  const bool stated = local && model->stat_worklist_file(*file, item_path, &size, &time);
  // Column 0 holds the name set by the base; the loop fills the others.
  for ( size_t column = 1; column < kinds.size(); ++column )
  {
    qstring text;
    switch ( kinds[column] )
    {
      case worklist_column_changed:
        if ( stated )
          text = time_text(time);
        break;
      case worklist_column_size:
        if ( stated )
        {
          char buffer[32];
          (void)format_byte_size(buffer, sizeof(buffer), size);
          text = buffer;
        }
        break;
      case worklist_column_description:
        // The description column of a file shows its action name, not the worklist's description.
        text = file_action_name(file->action);
        break;
      default:
        break;
    }
    row->set_text(column, text.view());
  }
  // Italic when the site revision differs from the last revision.
  if ( file->site_revision != file->last_revision )
    row->attributes |= row_italic;
  // Bold while the application is resolving the file.
  if ( akui_app()->is_resolving(file->path.c_str()) )
    row->attributes |= row_bold;
  row->icon = file_state_icon_id(file->action, file->site_revision == file->last_revision, file->path.c_str());
  return true;
}

bool worklists_dirtree_widget_t::reload_model(filtered_widget_mixin_update_strategy_t &strategy)
{
  const bool reloaded = files_dirtree_widget_t::reload_model(strategy);
  // After a reload the folders are expanded again unless all worklists are shown.
  if ( reloaded && !show_all )
    expand_worklists();
  return reloaded;
}

bool worklists_dirtree_widget_t::crud_action_state(const dirtree_selection_t *entries, uint32_t kind)
{
  // An action is enabled only when both the file tree's rule and the worklists' rule allow it.
  if ( !files_dirtree_widget_t::crud_action_state(entries, kind) )
    return false;
  return worklists_crud_action_state(this, entries, kind);
}

bool worklists_dirtree_widget_t::create_item(filtered_widget_mixin_update_strategy_t *strategy,
                                             const dirtree_selection_t *, const std::vector<qstring> &)
{
  return create_worklist_in_view(this, strategy);
}

bool worklists_dirtree_widget_t::delete_items(filtered_widget_mixin_update_strategy_t *strategy,
                                              const dirtree_selection_t *entries, const std::vector<qstring> &paths)
{
  return delete_worklists_in_view(this, strategy, entries, paths);
}

bool worklists_dirtree_widget_t::activate_items(filtered_widget_mixin_update_strategy_t *strategy,
                                                const dirtree_selection_t *entries, const std::vector<qstring> &paths)
{
  // In the picker, activation chooses the single selected entry through the dialog; a multiple
  // selection does nothing, and the activation always counts as handled.
  if ( picker_ )
  {
    if ( dialog != nullptr && entries != nullptr && entries->size() == 1 )
      (void)dialog->choose((*entries)[0]);
    return true;
  }
  return activate_worklists_in_view(this, strategy, entries, paths);
}

selected_file_t worklists_dirtree_widget_t::worklist_file_record(const worklist_file_t &file,
                                                                 uint32_t request_bits) const
{
  selected_file_t record;
  // The path is copied only when asked for.
  if ( (request_bits & WANT_PATH) != 0 )
    record.path = file.path;
  // WANT_KNOWN and WANT_LATEST are copied into the flags as they stand.
  record.flags |= request_bits & (WANT_KNOWN | WANT_LATEST);
  // The worklist number and the state flags are given only for files of the connected site.
  if ( is_current_site(file.site) )
  {
    if ( (request_bits & WANT_WORKLIST) != 0 )
      record.worklist = file.worklist;
    if ( (request_bits & WANT_PRESENT) != 0 && file.action != 2 )
      record.flags |= SEL_PRESENT;
    // A file needs resolving only when its site revision is set and differs from the last
    // revision.
    if ( (request_bits & WANT_NEEDS_RESOLVE) != 0 && file.site_revision != 0
         && file.site_revision != file.last_revision )
      record.flags |= SEL_NEEDS_RESOLVE;
    if ( (request_bits & WANT_OPENED_FOR_EDIT) != 0 && file.action == 3 )
      record.flags |= SEL_OPENED_FOR_EDIT;
  }
  return record;
}

bool worklists_dirtree_widget_t::collect_files(selected_files_t *out, uint32_t request_bits, const action_ctx_base_t &)
{
  worklists_item_model_t *model = worklists_model();
  if ( model == nullptr )
    return true;
  const auto add = [&](const worklist_file_t &file) { out->push_back(worklist_file_record(file, request_bits)); };
  for ( const dirtree_cursor_t &cursor : selected_entries() )
  {
    worklist_key_t key;
    if ( model->worklist_key_of_cursor(cursor, &key) )
    {
      // A selected worklist folder stands for all its files, unless folders are not wanted or the
      // worklist was committed.
      if ( (request_bits & WANT_NO_FOLDERS) != 0 || model->has_ended(key) )
        continue;
      const worklist_files_t *files = model->cached_files(key);
      // Uncached files are fetched in the view but never in the picker; a worklist whose files
      // cannot be had contributes nothing.
      if ( files == nullptr && (picker_ || model->fetch_worklist_files(key, &files) != 0) )
        continue;
      for ( const worklist_file_t &file : files->files )
        add(file);
    }
    else if ( const worklist_file_t *file = worklist_file_at_cursor(cursor); file != nullptr )
    {
      // A selected file item adds just that file.
      add(*file);
    }
  }
  return true;
}

void worklists_dirtree_widget_t::populate_popup(void *popup)
{
  static const popup_entry_desc_t entries[] = {
    {"open_file", 0, nullptr},
    {"commit", 0, nullptr},
    {"DirTreeInsert", 0, nullptr},
    {"edit_worklist", 0, nullptr},
    {"revert", 0, nullptr},
    {"revert_if_unchanged", 0, nullptr},
    {"DirTreeDelete", 0, nullptr},
    {"view_worklist", 0, nullptr},
    {"resolve_auto", 0, "Resolve/"},
    {"resolve_prefer_local", 0, "Resolve/"},
    {"resolve_prefer_remote", 0, "Resolve/"},
    {"resolve_interactive", 0, "Resolve/"},
    {"resolve_use_local", 0, "Resolve/"},
    {"resolve_use_remote", 0, "Resolve/"},
    {"diff_arkive_local", 0, nullptr},
    {"migrate_file_to_worklist", 0, nullptr},
    {"file_history", 0, nullptr},
    {"rebuild_tree_structure", 0, nullptr},
    {"show_all_worklists", 0, nullptr},
  };
  fill_popup_entry_list(&popup_entries_, entries, std::size(entries)); // fills an empty list only
  // The worklist actions are attached before the tree's own entries.
  static_cast<popup_menu_ctx_t *>(popup)->attach_action_list(popup_entries_);
  // Not the file trees' list: the tree's own entries follow the worklist actions.
  standalone_dirtree_widget_t::populate_popup(popup);
}

// ---- The picker dialog ------------------------------------------------------------------------------------------

worklists_dialog_t::worklists_dialog_t(QWidget *parent) : ui_dialog_t(parent) {}

bool worklists_dialog_t::choose(const dirtree_cursor_t &cursor)
{
  // Without a picker, or on an entry that is no listed, uncommitted worklist, nothing is chosen
  // and the dialog stays open.
  const worklist_info_t *record = picker != nullptr ? picker->worklist_at_cursor(cursor) : nullptr;
  if ( record == nullptr )
    return false;
  // The "New worklist" row resolves to its pseudo record, so choosing it yields
  // new_worklist_row_number.
  result = record->number;
  accept();
  return true;
}

// Double-clicking an entry tries to choose it; an entry that is not a worklist is ignored.
bool worklists_dialog_t::on_tree_item_double_clicked(const QModelIndex &index)
{
  (void)choose(dirtree_item_model_base_t::index_to_cursor(index));
  return true;
}

// ---- Entry points -----------------------------------------------------------------------------------------------

QWidget *create_worklists_widget()
{
  standalone_dirtree_widget_options_t options;
  // Insert, delete and open are allowed, with their own labels and icons.
  options.allowed = standalone_dirtree_insert | standalone_dirtree_delete | standalone_dirtree_open;
  options.insert_look.label = "Add new worklist...";
  options.insert_look.icon = icon_id_of_file("add_worklist", "icons/actions");
  options.delete_look.label = "Delete worklist...";
  options.delete_look.icon = icon_id_of_file("delete_worklist", "icons/actions");
  // Only the picker model reads the excluded key; this view's model ignores it.
  auto *widget = new worklists_dirtree_widget_t(worklists_title, true, 0, options, worklists_view_columns,
                                                worklist_key_t {qstring(), -1});
  // The host wraps the tree; find_worklists_widget and worklists_widget_of_host work on this host.
  return new files_dirtree_widget_host_t(widget);
}

QWidget *find_worklists_widget()
{
  akui_app_t *app = akui_app();
  TopLevelDockArea *area = app != nullptr ? app->top_level_dock_area() : nullptr;
  if ( area == nullptr )
    return nullptr;
  DockWidget *dock = area->find_dock_widget(QString::fromUtf8(worklists_title));
  // The host inside the dock titled "Worklists", or null when no such dock or host exists.
  return dock != nullptr ? dock->findChild<files_dirtree_widget_host_t *>() : nullptr;
}

worklists_dirtree_widget_t *worklists_widget_of_host(QWidget *host)
{
  // Null when the host's tree is not a worklists tree.
  return dynamic_cast<worklists_dirtree_widget_t *>(file_tree_of(host));
}

void set_show_all_worklists(worklists_dirtree_widget_t *widget, bool on)
{
  // show_all decides the filters of the next fetch; turning it on also collapses the tree.
  widget->show_all = on;
  if ( on )
    widget->collapseAll();
  // Keeps the action's check mark equal to the flag.
  if ( ui_action_t *action = find_ui_action("show_all_worklists"); action != nullptr )
    (void)action->apply_property(ACTION_PROP_CHECKED, &on);
}

int32_t choose_worklist(int32_t excluded)
{
  akui_app_t *app = akui_app();
  standalone_dirtree_widget_options_t options;
  worklists_dialog_t dialog(app->main_window());
  dialog.setWindowTitle(QStringLiteral("Choose worklist"));
  // The picker excludes the worklist with the given number on the connected site.
  auto *picker = new worklists_dirtree_widget_t(nullptr, false, worklists_view_picker, options, worklist_picker_columns,
                                                worklist_key_t {app->current_site_name(), excluded});
  auto *layout = new QVBoxLayout(&dialog);
  layout->addWidget(picker);
  // Double-clicks go to the dialog, which chooses the entry under the cursor.
  QObject::connect(picker, &QAbstractItemView::doubleClicked, &dialog,
                   &worklists_dialog_t::on_tree_item_double_clicked);
  QSize size = picker->sizeHint();
  // The height comes from the picker's size hint; the width is scaled to the picker's font.
  size.setWidth(scaled_font_height(64, picker));
  dialog.resize(size);
  // Both links are set before exec, since choosing needs the picker and activation needs the
  // dialog.
  dialog.picker = picker;
  picker->dialog = &dialog;
  // Accepted dialogs return the chosen number; any other close returns WORKLIST_CHOICE_CANCELLED.
  return dialog.exec() == QDialog::Accepted ? dialog.result : WORKLIST_CHOICE_CANCELLED;
}

int32_t add_worklist_or_report(const char *description)
{
  int32_t number = -1;
  // A server error is shown as a warning and gives -1.
  if ( const int code = akui_app()->facade.add_worklist(&number, description); code != 0 )
  {
    show_server_warning(code, "Failed to add worklist");
    return -1;
  }
  // A negative number from the server also gives -1, so callers test for -1 only.
  return number < 0 ? -1 : number;
}

int32_t ask_new_worklist()
{
  qstring description;
  // A cancelled input gives -1 without contacting the server.
  if ( !input_value_printf(&description, 0, "Enter a new worklist description") )
    return -1;
  return add_worklist_or_report(description.c_str());
}

namespace {

// Forwards the chooser interface to the view's free functions.
class worklists_view_chooser_t final : public worklist_chooser_t
{
public:
  int32_t choose_worklist(int32_t left_out) override { return ::choose_worklist(left_out); }
  int32_t ask_new_worklist() override { return ::ask_new_worklist(); }
};

} // namespace

void install_worklists_view_chooser()
{
  // Static so that the installed pointer stays valid for the rest of the program.
  static worklists_view_chooser_t chooser;
  install_worklist_chooser(&chooser);
}
