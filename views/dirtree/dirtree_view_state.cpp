// The state of a tree view: its stored blob, the walk over the view's indexes and its uses (collecting,
// restoring, snapshots, synchronisation, copying), and saving and restoring through the persistence helper.
#include "views/dirtree/dirtree_view_state.h"

#include "core/byte_cursor.h"
#include "core/compact_codec.h"
#include "core/internal_error.h"
#include "core/ui_callback.h"
#include "views/dirtree/base_dirtree_widget.h"
#include "views/filter/view_rows_copy.h"

#include <QHeaderView>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t state_version = 2;
constexpr uint8_t state_version_mask = 0x0F;
constexpr uint8_t state_flags_mask = 0xF0;
// A view's storage id: this prefix and the view's title, at most this many bytes.
constexpr const char *storage_id_prefix = "$ dirtree/";
constexpr size_t storage_id_limit = 1023;
// Room reserved for a blob before it is written.
constexpr size_t blob_reserve = 4096;

void append_text(byte_buffer_t *out, const qstring &text)
{
  bytevec_append(out, text.c_str(), text.size() + 1);
}

// A NUL-terminated text that must end before the end of the bytes.
bool read_text(qstring *out, const uint8_t **cursor, const uint8_t *end)
{
  out->clear();
  return unpack_zstring(out, cursor, end);
}

} // namespace

// Packs the value into a stack buffer sized for the longest compact form, then appends only the
// bytes the packer reports it used.
void append_compact_u32(byte_buffer_t *bytes, uint32_t value)
{
  uint8_t packed[compact_u32_max_size];
  const uint8_t *end = pack_u32_compact(packed, packed + sizeof(packed), value);
  bytevec_append(bytes, packed, size_t(end - packed));
}

// The blob is built in a local buffer and moved into out at the end, so out is only replaced once
// the whole blob has been written.
void write_tree_state_blob(const dirtree_widget_state_t &state, byte_buffer_t *out)
{
  byte_buffer_t bytes;
  bytes.reserve(blob_reserve);
  // The head byte is the state's flags with the version in the low nibble: folders with paths,
  // 0x10 | 0x20, gives 0x30 | 2 = 0x32.
  bytes.push_back(uint8_t((state.flags & 0xFF) | state_version));
  if ( (state.flags & tree_state_folders) != 0 )
  {
    const bool paths = (state.flags & tree_state_folder_paths) != 0;
    append_compact_u32(&bytes, uint32_t(state.folders.size()));
    for ( const dirtree_folder_state_t &folder : state.folders )
    {
      // The expanded bit takes the lowest bit and the key is shifted above it: key 5 expanded
      // gives 11, and collapsed gives 10.
      append_compact_u32(&bytes, uint32_t(folder.key << 1) | (folder.expanded ? 1 : 0));
      if ( paths )
        append_text(&bytes, folder.path);
    }
  }
  if ( (state.flags & tree_state_selection) != 0 )
  {
    append_compact_u32(&bytes, uint32_t(state.selection.selected_paths.size()));
    for ( const qstring &path : state.selection.selected_paths )
      append_text(&bytes, path);
    // The current path is always written after the selected paths, even when it is empty, because
    // the reader requires it.
    append_text(&bytes, state.selection.current_path);
  }
  *out = std::move(bytes);
}

bool read_tree_state_blob(dirtree_widget_state_t *state, const byte_buffer_t &bytes)
{
  // Records are appended, never replaced, so the state must start without folders.
  if ( !state->folders.empty() )
    interr(interr_tree_state_not_empty);
  const uint8_t *cursor = bytes.data();
  const uint8_t *end = cursor + bytes.size();
  // An empty blob gives head 0, whose version 0 falls to the default case and is rejected.
  const uint8_t head = bytes.empty() ? 0 : *cursor++;
  // Only the high nibble is taken as flags, so the version bits never leak into state->flags.
  uint32_t flags = head & state_flags_mask;
  switch ( head & state_version_mask )
  {
    case 2:
      break;
    case 1:
      // A version 1 head such as 0x01 yields flags 0, so the folders bit is added for the folder
      // part to be read.
      flags |= tree_state_folders; // the older form always holds the folder part
      break;
    default:
      return false;
  }
  // Flags are set before the parts are read, so on a false return the state may already hold flags
  // and some records.
  state->flags = flags;
  if ( (flags & tree_state_folders) != 0 )
  {
    uint32_t count = 0;
    if ( !unpack_u32_compact_checked(&cursor, end, &count) )
      return false;
    const bool paths = (flags & tree_state_folder_paths) != 0;
    // Every record takes a byte at least: the count bounds nothing beyond the bytes left.
    state->folders.reserve(std::min<size_t>(count, size_t(end - cursor)));
    for ( uint32_t i = 0; i < count; ++i )
    {
      uint32_t value = 0;
      if ( !unpack_u32_compact_checked(&cursor, end, &value) )
        return false;
      dirtree_folder_state_t folder;
      folder.expanded = (value & 1) != 0;
      // The reverse of the writer's packing: 11 gives key 5, expanded.
      folder.key = value >> 1;
      // Paths are read only when the head says they were written, so the record layout follows the
      // flags.
      if ( paths && !read_text(&folder.path, &cursor, end) )
        return false;
      state->folders.push_back(std::move(folder));
    }
  }
  if ( (flags & tree_state_selection) != 0 )
  {
    uint32_t count = 0;
    if ( !unpack_u32_compact_checked(&cursor, end, &count) )
      return false;
    std::vector<qstring> &selected = state->selection.selected_paths;
    selected.reserve(std::min<size_t>(count, size_t(end - cursor)));
    for ( uint32_t i = 0; i < count; ++i )
    {
      qstring path;
      if ( !read_text(&path, &cursor, end) )
        return false;
      selected.push_back(std::move(path));
    }
    // The result of reading the current path is the result of the whole read; bytes after it are
    // not checked.
    return read_text(&state->selection.current_path, &cursor, end);
  }
  return true;
}

// ---- The walk -------------------------------------------------------------------------------------------------

dirtree_widget_qmodel_visitor_t::dirtree_widget_qmodel_visitor_t(base_dirtree_widget_t *view)
  : view_(view), model_(view->tree_model()), tree_(model_ != nullptr ? model_->current_tree() : nullptr)
{
}

// Returns 0 at once with no model, so no callback runs.
int dirtree_widget_qmodel_visitor_t::walk(const QModelIndex &start)
{
  if ( model_ == nullptr )
    return 0;
  // One frame per entered folder: the next row to visit and the answer of the child visited most
  // recently.
  struct frame_t
  {
    QModelIndex index;
    dirtree_cursor_t cursor;
    dirtree_entry_t entry;
    int row;
    int last; // the answer of the last child's walk
  };
  // Iterative, so that a deep tree cannot exhaust the stack.
  std::vector<frame_t> stack;
  // Visits one index: a folder that is entered is pushed (true); anything else answers at once.
  const auto begin = [&](const QModelIndex &index, int *answer) {
    // The cursor comes from the index alone; an index that maps to no cursor is skipped with
    // answer 0.
    const dirtree_cursor_t cursor = dirtree_item_model_base_t::index_to_cursor(index);
    *answer = 0;
    if ( is_empty_cursor(cursor) )
      return false;
    const dirtree_entry_t entry = tree_->entry_at_cursor(cursor);
    // Anything that is not a folder, including an index whose entry is none, goes to visit_item
    // and never pushes a frame.
    if ( entry.is_none() || !entry.is_folder )
    {
      *answer = visit_item(index, cursor, entry);
      return false;
    }
    *answer = enter_folder(index, cursor, entry.id);
    // A non-zero answer from enter_folder (1 or 2) means the folder's rows are not walked and its
    // leave_folder is not called.
    if ( *answer != 0 )
      return false;
    stack.push_back({index, cursor, entry, 0, 0});
    return true;
  };
  int answer = 0;
  // An invalid start means the view's root index; when the start is not an entered folder, its own
  // answer is the walk's result.
  if ( !begin(start.isValid() ? start : view_->rootIndex(), &answer) )
    return answer;
  while ( !stack.empty() )
  {
    const size_t top = stack.size() - 1;
    // The row count is read again on every pass, so rows that a callback added to or removed from
    // this folder are taken into account.
    if ( stack[top].row < model_->rowCount(stack[top].index) )
    {
      // The row is advanced before the child is visited, so a child pushed on top resumes this
      // frame at the next row.
      const QModelIndex child = model_->index(stack[top].row++, 0, stack[top].index);
      if ( begin(child, &answer) )
        continue;
      // A stop unwinds at once: open folders above are not left, and no leave_folder runs for
      // them.
      if ( answer == 2 )
        return 2;
      // Each child overwrites the frame's answer, so only the last visited child's answer reaches
      // the folder's finish.
      stack[top].last = answer;
      continue;
    }
    // Copied before pop_back, which destroys the frame that the finish still needs.
    const frame_t done = stack.back();
    stack.pop_back();
    // A folder whose last child answered 1 passes that 1 on without calling leave_folder;
    // otherwise leave_folder decides.
    answer = done.last != 0 ? done.last : leave_folder(done.index, done.cursor, done.entry);
    if ( answer == 2 )
      return 2;
    // The finished folder counts as the parent's latest child.
    if ( !stack.empty() )
      stack.back().last = answer;
  }
  return answer;
}

namespace {

// The folder records of a state, and each walked folder's path as they keep it: "/" when it has none.
class folder_records_visitor_t : public dirtree_widget_qmodel_visitor_t
{
public:
  folder_records_visitor_t(base_dirtree_widget_t *view, std::vector<dirtree_folder_state_t> *folders, bool paths)
    : dirtree_widget_qmodel_visitor_t(view), folders_(folders), paths_(paths)
  {
  }

protected:
  // Any folder whose path cannot be had, or is empty, shares the path "/".
  [[nodiscard]] qstring path_of(const dirtree_cursor_t &cursor) const
  {
    base_dirtree_widget_t::folder_info_t info;
    // The path is moved out of the local info, which is not used afterwards.
    if ( view_->folder_info_of_cursor(&info, cursor, folder_info_path) && !info.path.empty() )
      return std::move(info.path);
    return "/";
  }
  std::vector<dirtree_folder_state_t> *folders_;
  bool paths_;
};

// Records each folder's number, whether it is expanded and, when asked, its path.
class qtree_state_fetch_t final : public folder_records_visitor_t
{
public:
  using folder_records_visitor_t::folder_records_visitor_t;
  // Always answers 0, so every folder is entered and recorded, collapsed ones included, in walk
  // order.
  int enter_folder(const QModelIndex &index, const dirtree_cursor_t &cursor, uint64_t folder) override
  {
    dirtree_folder_state_t record;
    record.key = folder;
    record.expanded = view_->isExpanded(index);
    if ( paths_ )
      record.path = path_of(cursor);
    folders_->push_back(std::move(record));
    return 0;
  }
};

// Expands or collapses each folder as its record says, taking each record once.
class qtree_bucket_restore_t final : public folder_records_visitor_t
{
public:
  using folder_records_visitor_t::folder_records_visitor_t;
  // Each record that matches is erased, so the caller's record list shrinks as the walk proceeds
  // and a second folder with the same path or key takes the next such record.
  int enter_folder(const QModelIndex &index, const dirtree_cursor_t &cursor, uint64_t folder) override
  {
    const qstring path = paths_ ? path_of(cursor) : qstring();
    const auto match = std::find_if(folders_->begin(), folders_->end(), [&](const dirtree_folder_state_t &record) {
      // With paths the match is by path and an empty record path never matches; without them it is
      // by key and key 0 never matches.
      return paths_ ? !record.path.empty() && record.path == path : record.key != 0 && record.key == folder;
    });
    if ( match != folders_->end() )
    {
      view_->setExpanded(index, match->expanded);
      folders_->erase(match);
    }
    return 0;
  }
};

// Records each folder's shown row count and whether it is expanded.
class buckets_collector_t final : public dirtree_widget_qmodel_visitor_t
{
public:
  buckets_collector_t(base_dirtree_widget_t *view, view_snapshot_t *snapshot)
    : dirtree_widget_qmodel_visitor_t(view), snapshot_(snapshot)
  {
  }
  int enter_folder(const QModelIndex &index, const dirtree_cursor_t & /*cursor*/, uint64_t folder) override
  {
    view_bucket_record_t record;
    record.key = folder;
    // The row count the model shows now, which a later sync compares against.
    record.shown = size_t(model_->rowCount(index));
    record.expanded = view_->isExpanded(index);
    snapshot_->buckets.push_back(std::move(record));
    return 0;
  }

private:
  view_snapshot_t *snapshot_;
};

// Tells the model how each folder's rows changed since the snapshot and collects what to select.
class sync_helper_t final : public dirtree_widget_qmodel_visitor_t
{
public:
  sync_helper_t(base_dirtree_widget_t *view, std::vector<uint64_t> *items, view_selection_records_t *records,
                const view_snapshot_t &snapshot, uint32_t flags, bool discard_current)
    : dirtree_widget_qmodel_visitor_t(view), items_(items), records_(records), snapshot_(snapshot), flags_(flags),
      discard_current_(discard_current)
  {
  }
  int enter_folder(const QModelIndex &index, const dirtree_cursor_t & /*cursor*/, uint64_t folder) override
  {
    // With tree_sync_expanded_only, collapsed folders are neither synced nor, in leave_folder,
    // collected.
    if ( skipped(index) )
      return 0;
    const view_bucket_record_t *record = snapshot_.record_of(folder);
    // A folder that the snapshot never recorded is left as it is.
    if ( record == nullptr )
      return 0;
    // The view's own expanded marks follow rows, not entries: after entries moved, a mark may have passed to
    // the folder that took a row. The snapshot says how each folder was shown; rows inserted next may still
    // expand it.
    if ( !record->expanded )
      view_->collapse(index);
    // With discard_current the snapshot's current row is not passed, so the sync is given no
    // current row to keep.
    model_->sync_bucket_rows(records_, index, *record, discard_current_ ? nullptr : snapshot_.current.get(), view_);
    if ( record->expanded )
      view_->expand(index);
    return 0;
  }
  int leave_folder(const QModelIndex &index, const dirtree_cursor_t & /*cursor*/, const dirtree_entry_t &entry) override
  {
    // Runs after the folder's rows were synced and walked, so the items are taken from the
    // filtered bucket as it is now.
    if ( items_ == nullptr || skipped(index) )
      return 0;
    // Only non-folder rows are collected, as entry ids, in bucket order.
    if ( const auto *bucket = static_cast<const folder_data_t *>(model_->engine()->filtered_bucket(entry.id)) )
      for ( const dirtree_entry_t &row : bucket->entries )
        if ( !row.is_folder )
          items_->push_back(row.id);
    return 0;
  }

private:
  [[nodiscard]] bool skipped(const QModelIndex &index) const
  {
    return (flags_ & tree_sync_expanded_only) != 0 && !view_->isExpanded(index);
  }
  std::vector<uint64_t> *items_;
  view_selection_records_t *records_;
  const view_snapshot_t &snapshot_;
  uint32_t flags_;
  bool discard_current_;
};

// Lists the shown rows in order; a collapsed folder's row is listed, its rows are not.
class copier_t final : public dirtree_widget_qmodel_visitor_t
{
public:
  copier_t(base_dirtree_widget_t *view, QModelIndexList *rows) : dirtree_widget_qmodel_visitor_t(view), rows_(rows) {}
  int enter_folder(const QModelIndex &index, const dirtree_cursor_t & /*cursor*/, uint64_t /*folder*/) override
  {
    // The root folder is the view's root, not a row.
    if ( index == view_->rootIndex() )
      return 0;
    rows_->push_back(index);
    // Answering 1 lists a collapsed folder's row but keeps the walk out of its rows.
    return view_->isExpanded(index) ? 0 : 1;
  }
  int visit_item(const QModelIndex &index, const dirtree_cursor_t & /*cursor*/,
                 const dirtree_entry_t & /*entry*/) override
  {
    // Items are listed as they are reached, which is the view's top-to-bottom order.
    rows_->push_back(index);
    return 0;
  }

private:
  QModelIndexList *rows_;
};

// The cursors of a bucket record's rows: the folder's, at each row's position.
std::vector<dirtree_cursor_t> record_cursors(const bucket_data_t *record)
{
  std::vector<dirtree_cursor_t> cursors;
  // A record that is absent or not a folder's bucket yields no cursors.
  const auto *rows = dynamic_cast<const folder_data_t *>(record);
  if ( rows == nullptr )
    return cursors;
  for ( const int64_t position : rows->row_map )
    if ( const dirtree_cursor_t cursor {rows->folder, position}; !is_empty_cursor(cursor) )
      cursors.push_back(cursor);
  return cursors;
}

} // namespace

// ---- The view's operations ---------------------------------------------------------------------------------

bool base_dirtree_widget_t::collect_tree_state(dirtree_widget_state_t *state, uint32_t flags,
                                               const view_snapshot_t *snapshot) const
{
  state->flags = flags;
  // The walk calls non-const view members, so the const view is cast for the visitors.
  auto *self = const_cast<base_dirtree_widget_t *>(this);
  const dirtree_item_model_base_t *model = tree_model();
  // Without a model the state carries the flags but no parts, and still counts as collected.
  if ( model == nullptr )
    return true;
  directory_tree_t *tree = model->current_tree();
  if ( (flags & tree_state_folders) != 0 )
    qtree_state_fetch_t(self, &state->folders, (flags & tree_state_folder_paths) != 0).walk();
  // The selection part is filled only from a snapshot; without one the flag stays set and the
  // paths stay empty.
  if ( (flags & tree_state_selection) != 0 && snapshot != nullptr )
  {
    qstring path;
    for ( const view_bucket_record_t &record : snapshot->buckets )
      for ( const dirtree_cursor_t &cursor : record_cursors(record.selected.get()) )
        if ( tree->cursor_text(&path, cursor, 0) )
          state->selection.selected_paths.push_back(path);
    // The first cursor of the current record that yields text becomes the current path.
    for ( const dirtree_cursor_t &cursor : record_cursors(snapshot->current.get()) )
      if ( tree->cursor_text(&path, cursor, 0) )
      {
        state->selection.current_path = path;
        break;
      }
  }
  if ( (flags & tree_state_persistent) != 0 )
    model->collect_persistent_indexes(&state->persistent);
  return true;
}

// The state is consumed: the folder walk erases every record it applies.
bool base_dirtree_widget_t::restore_buckets(dirtree_widget_state_t &state)
{
  dirtree_item_model_base_t *model = tree_model();
  if ( model == nullptr )
    return true;
  // Folders are expanded or collapsed first, then persistent indexes and the selection are
  // restored, in that order.
  if ( (state.flags & tree_state_folders) != 0 )
    qtree_bucket_restore_t(this, &state.folders, (state.flags & tree_state_folder_paths) != 0).walk();
  if ( (state.flags & tree_state_persistent) != 0 )
    model->restore_persistent_indexes(state.persistent);
  if ( (state.flags & tree_state_selection) != 0 )
    restore_selection_paths(state.selection);
  return true;
}

void base_dirtree_widget_t::take_tree_snapshot(view_snapshot_t *snapshot, uint32_t flags) const
{
  auto *self = const_cast<base_dirtree_widget_t *>(this);
  filtered_widget_mixin_t *engine = filtered_engine();
  // Without a model or filtered engine the snapshot is left untouched.
  if ( tree_model() == nullptr || engine == nullptr )
    return;
  buckets_collector_t collector(self, snapshot);
  if ( (flags & tree_snapshot_folders) != 0 )
    collector.walk();
  // The rows of a selected or current index: its folder's bucket, when the index lies inside it.
  const auto bucket_of = [&](const QModelIndex &row, uint64_t *key) -> folder_data_t * {
    const dirtree_cursor_t cursor = dirtree_item_model_base_t::index_to_cursor(row);
    if ( is_empty_cursor(cursor) )
      return nullptr;
    *key = cursor.folder < 0 ? no_key : uint64_t(cursor.folder);
    auto *bucket = static_cast<folder_data_t *>(engine->filtered_bucket(*key));
    // A row at or past the bucket's shown count has no row in the bucket, so it is skipped.
    return bucket != nullptr && size_t(row.row()) < bucket->shown_count() ? bucket : nullptr;
  };
  if ( (flags & tree_snapshot_selected) != 0 && selectionModel() != nullptr )
    for ( const QModelIndex &row : selectionModel()->selectedRows(0) )
    {
      uint64_t key = no_key;
      folder_data_t *bucket = bucket_of(row, &key);
      if ( bucket == nullptr )
        continue;
      const auto find_record = [&] {
        return std::find_if(snapshot->buckets.begin(), snapshot->buckets.end(),
                            [key](const view_bucket_record_t &record) { return record.key == key; });
      };
      auto record = find_record();
      if ( record == snapshot->buckets.end() )
      {
        // When the folder walk ran and did not record this folder, the row is dropped rather than
        // recorded now.
        if ( (flags & tree_snapshot_folders) != 0 )
          continue;
        const QModelIndex parent = row.parent();
        const dirtree_cursor_t cursor = dirtree_item_model_base_t::index_to_cursor(parent);
        const dirtree_entry_t entry = tree_model()->current_tree()->entry_at_cursor(cursor);
        if ( !entry.is_folder || entry.is_none() )
          continue;
        // Without the folder walk, the row's parent folder is recorded on demand through the
        // collector, then looked up again.
        collector.enter_folder(parent, cursor, entry.id);
        record = find_record();
        if ( record == snapshot->buckets.end() )
          continue;
      }
      // The selected set starts as an empty clone of the folder's bucket, made on the first
      // selected row of that folder.
      if ( record->selected == nullptr )
        record->selected = bucket->empty_clone();
      record->selected->add_row_of(*bucket, size_t(row.row()));
    }
  if ( (flags & tree_snapshot_current) != 0 )
  {
    uint64_t key = no_key;
    // The current index may sit in any column; its row is taken from column 0, as selectedRows
    // also gives.
    const QModelIndex current = currentIndex().siblingAtColumn(0);
    if ( folder_data_t *bucket = current.isValid() ? bucket_of(current, &key) : nullptr )
    {
      // The current record holds exactly one row and replaces any earlier one.
      std::unique_ptr<bucket_data_t> record = bucket->empty_clone();
      record->add_row_of(*bucket, size_t(current.row()));
      snapshot->current = std::move(record);
    }
  }
}

void base_dirtree_widget_t::sync_view_helper(std::vector<uint64_t> *items, view_selection_records_t *records,
                                             const view_snapshot_t &snapshot, uint32_t flags, bool discard_current)
{
  sync_helper_t(this, items, records, snapshot, flags, discard_current).walk();
}

void base_dirtree_widget_t::copy_all() const
{
  QModelIndexList rows;
  auto *self = const_cast<base_dirtree_widget_t *>(this);
  // The walk lists folders and items in shown order and stops at collapsed folders, and that list
  // is what gets copied.
  copier_t(self, &rows).walk();
  copy_view_rows(self, header(), rows, true);
}

void base_dirtree_widget_t::restore_selection_paths(const dirtree_selection_paths_t &selection)
{
  dirtree_item_model_base_t *model = tree_model();
  if ( model == nullptr || selectionModel() == nullptr )
    return;
  view_selection_record_t record {this, {}, {}};
  // The fallback exists when its folder has entries; its row may still be hidden (an invalid index).
  bool has_fallback = false;
  QModelIndex fallback;
  if ( dirtree_cursor_t cursor = selection.fallback; !is_empty_cursor(cursor) )
  {
    // The fallback needs a non-negative folder with at least one entry.
    const int64_t count = cursor.folder >= 0 ? model->current_tree()->folder_entry_count(uint64_t(cursor.folder)) : 0;
    if ( count >= 1 )
    {
      // Clamped into the folder's entries: position 7 in a folder of 5 becomes 4, and -3 becomes
      // 0.
      cursor.position = std::clamp<int64_t>(cursor.position, 0, count - 1);
      fallback = model->index_of_cursor(cursor);
      has_fallback = true;
    }
  }
  bool notice = false;
  if ( !selection.current_path.empty() )
  {
    // A current path that no longer gives an index takes the fallback; with no fallback the record
    // keeps an invalid current.
    record.current = model->index_of_path(selection.current_path.c_str());
    if ( !record.current.isValid() )
    {
      if ( has_fallback )
        record.current = fallback;
      else
        notice = true;
    }
  }
  for ( const qstring &path : selection.selected_paths )
  {
    // Only a path that is gone takes the fallback: an entry that a filter hides stays unselected.
    QModelIndex row = model->index_of_path(path.c_str());
    dirtree_path_cursor_t found;
    // A path that gives no shown index but still exists in the tree stays unselected; only a gone
    // path takes the fallback, which may itself be invalid.
    if ( !row.isValid() && !model->current_tree()->cursor_of_path(path.c_str(), &found) )
      row = fallback;
    if ( row.isValid() )
      record.selection.select(row, row);
  }
  // The old selection is cleared so that only the restored rows remain selected.
  selectionModel()->clear();
  view_selection_records_t records {record};
  filtered_widget_mixin_t::restore_view_selections(records);
  // With no current row to set, listeners are still told of the current index, with the invalid
  // index on both sides.
  if ( notice )
    emit selectionModel()->currentChanged(record.current, record.current);
}

bool base_dirtree_widget_t::save_tree_state()
{
  dirtree_item_model_base_t *model = tree_model();
  if ( model == nullptr )
    return false;
  // The snapshot tree is dropped before the folders are saved.
  model->drop_snapshot_tree();
  const QByteArray title = windowTitle().toUtf8();
  // Dirty folders are saved first, and when that fails no state is stored.
  if ( !model->tree()->save_dirty_folders() )
  {
    log_printf("Failed to save \"%s\"'s status\n", title.constData());
    return false;
  }
  dirtree_widget_state_t state;
  // Only the folder part is stored, keyed by folder number without paths and without selection.
  collect_tree_state(&state, tree_state_folders, nullptr);
  byte_buffer_t bytes;
  write_tree_state_blob(state, &bytes);
  // Without a helper the state is built but not stored, and the save still reports success.
  if ( helper_ != nullptr )
    helper_->store_state(bytes);
  return true;
}

void base_dirtree_widget_t::restore_tree_state()
{
  dirtree_item_model_base_t *model = tree_model();
  if ( model == nullptr )
    return;
  directory_tree_t *tree = model->current_tree();
  const QByteArray title = windowTitle().toUtf8();
  // The storage id is set only once, from the window title; an empty title is an internal error.
  if ( tree->storage_id().empty() )
  {
    if ( title.isEmpty() )
      interr(interr_dirtree_state_without_title);
    std::string id = std::string(storage_id_prefix) + title.constData();
    // A 2000-byte title gives an id cut to 1023 bytes, the 10-byte prefix included.
    id.resize(std::min(id.size(), storage_id_limit));
    tree->set_storage_id(id.c_str());
  }
  // Buckets are reset whether or not the load succeeded.
  const bool loaded = tree->load_once();
  // Loading may have replaced the folders the engine's buckets were made from.
  if ( filtered_widget_mixin_t *engine = filtered_engine() )
    engine->reset_buckets();
  if ( !loaded )
  {
    log_printf("Failed to load \"%s\"'s status\n", title.constData());
    return;
  }
  // Marked as loaded even when no saved state follows.
  state_flags_ |= dirtree_view_tree_loaded;
  byte_buffer_t bytes;
  if ( helper_ == nullptr || !helper_->load_state(&bytes) )
    return;
  dirtree_widget_state_t state;
  // An unreadable blob leaves the folders as loaded and does not set the applied flag.
  if ( !read_tree_state_blob(&state, bytes) )
  {
    log_printf("The saved state of \"%s\" cannot be read; its folders keep their default expansion\n",
               title.constData());
    return;
  }
  // The flag is set before the state is restored, and stays set whatever the restore does.
  state_flags_ |= dirtree_view_state_applied;
  restore_buckets(state);
}
