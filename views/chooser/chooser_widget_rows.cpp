// The chooser widget's rows: selections between the views and the source, refreshes, source actions, inodes
// and the saved selection.
#include "views/chooser/chooser_widget.h"

#include "core/ui_callback.h"
#include "ui/action_context.h"
#include "ui/app_base.h"
#include "views/chooser/chooser_dirtree.h"
#include "views/chooser/chooser_flat_bucket.h"
#include "views/chooser/chooser_table.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace {

// Sorts the rows ascending and drops repeated ones.
void sort_unique(qvector<uint64_t> *rows)
{
  // Sorting first lets std::unique drop every repeat, not only neighbours: {5,2,5,1} becomes
  // {1,2,5,5}, and unique returns the position after {1,2,5}.
  std::sort(rows->begin(), rows->end());
  const uint64_t *end = std::unique(rows->begin(), rows->end());
  // The values past the unique prefix are leftovers, so they are popped one at a time until the
  // vector ends where unique said; {1,2,5,5} loses one element.
  while ( rows->end() != end )
    rows->pop_back();
}

// A linear scan; callers use it to keep a row vector free of repeats while preserving the order
// rows arrive in.
bool contains(const qvector<uint64_t> &rows, uint64_t row)
{
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

} // namespace

// ---- Snapshots and selections ------------------------------------------------------------------------------

void chooser_widget_t::take_snapshot(view_snapshot_t *snapshot, uint32_t flags)
{
  // A tree form with a built tree view records the tree's buckets; full_tree stops there, while
  // folders_only also records the table below. With no tree view yet, only the table is recorded
  // whatever the mode.
  if ( tree_mode_ != no_tree && tree_view_ != nullptr )
  {
    tree_view_->take_tree_snapshot(snapshot, flags);
    if ( tree_mode_ == full_tree )
      return;
  }
  view_bucket_record_t record;
  record.key = flat_root_key;
  record.shown = size_t(model_->rowCount());
  const bucket_data_t *bucket = filtered_bucket(flat_root_key);
  // View positions at or past the filtered bucket's shown count are ignored; without a bucket this
  // is 0, so no selection or current row is recorded and the bucket is never dereferenced.
  const size_t shown = bucket != nullptr ? bucket->shown_count() : 0;
  QItemSelectionModel *selection = table_->selectionModel();
  // Only bits 1 (selected rows) and 2 (current row) of the flags are read here; with flags 4 the
  // table's record carries neither.
  if ( (flags & 1) != 0 && selection != nullptr && bucket != nullptr )
  {
    // Selection ranges may overlap, so positions are sorted and deduplicated: ranges 0-2 and 2-3
    // give {0,1,2,3}. Each position is then turned into a source row through the bucket, so a
    // filtered or sorted view still yields source rows.
    std::vector<size_t> positions;
    for ( const QItemSelectionRange &range : selection->selection() )
      for ( int row = range.top(); row <= range.bottom(); ++row )
        if ( size_t(row) < shown )
          positions.push_back(size_t(row));
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if ( !positions.empty() )
    {
      std::vector<uint64_t> rows;
      rows.reserve(positions.size());
      for ( const size_t position : positions )
        rows.push_back(bucket->row_key(position));
      // When nothing is selected, selected stays null, which later reads as an empty selection.
      record.selected = std::make_unique<chooser_flat_bucket_data_t>(std::move(rows), source_->default_column);
    }
  }
  const QModelIndex current = table_->currentIndex();
  if ( (flags & 2) != 0 && current.isValid() && size_t(current.row()) < shown )
    snapshot->current = std::make_unique<chooser_flat_bucket_data_t>(
      std::vector<uint64_t> {bucket->row_key(size_t(current.row()))}, source_->default_column);
  // The root record is appended even when empty, so selection_to_snapshot finds it instead of
  // making another.
  snapshot->buckets.push_back(std::move(record));
}

// Rows of the root record keep their first-seen order here; the tree's rows are added after them,
// and the current row is the first key of the snapshot's current bucket.
chooser_selection_t chooser_widget_t::snapshot_to_selection(const view_snapshot_t &snapshot, uint32_t flags)
{
  chooser_selection_t selection;
  if ( const view_bucket_record_t *root = snapshot.record_of(flat_root_key) )
    for ( const uint64_t row : rows_of_bucket(root->selected.get()) )
      if ( !contains(selection.rows, row) )
        selection.rows.push_back(row);
  if ( tree_mode_ == full_tree && tree_view_ != nullptr )
    add_tree_selection(snapshot, flags, &selection);
  if ( snapshot.current != nullptr && snapshot.current->shown_count() > 0 )
    selection.current = int64_t(snapshot.current->row_key(0));

  // When the row cache is outdated, each old row is mapped through row_inodes_ (its inode when it
  // was last described) to the row that inode has now. For example, old row 4 described with inode
  // 77, now listed at row 6, becomes 6. Rows whose inode is unknown or gone are dropped; emplace
  // keeps the first row of an inode that appears twice.
  if ( (flags & refind_outdated) != 0 && outdated() )
  {
    // The rows no longer match the source: each is found again by the inode it had when it was described.
    std::unordered_map<uint64_t, uint64_t> rows_by_inode;
    for ( uint64_t row = 0, count = source_->item_count(); row < count; ++row )
      if ( const uint64_t inode = source_->item_inode(row); inode != no_inode )
        rows_by_inode.emplace(inode, row);
    const auto refind = [&](uint64_t old_row) -> int64_t {
      const auto inode = row_inodes_.find(old_row);
      if ( inode == row_inodes_.end() )
        return -1;
      const auto found = rows_by_inode.find(inode->second);
      return found != rows_by_inode.end() ? int64_t(found->second) : -1;
    };
    qvector<uint64_t> found;
    for ( const uint64_t row : selection.rows )
      if ( const int64_t now = refind(row); now >= 0 )
        found.push_back(uint64_t(now));
    // The refound rows are always sorted, so keep_view_order cannot keep view order for an
    // outdated list.
    sort_unique(&found);
    selection.rows = std::move(found);
    // A current row that cannot be found again becomes -1.
    selection.current = selection.current >= 0 ? refind(uint64_t(selection.current)) : -1;
  }
  if ( (flags & keep_view_order) == 0 )
    sort_unique(&selection.rows);
  return selection;
}

// Without keep_current, a current row that is negative or not among the rows falls back to the
// last row: rows {3,8} with current 5 give current 8; no rows give -1.
void chooser_widget_t::selection_to_snapshot(view_snapshot_t *snapshot, const chooser_selection_t &selection,
                                             uint32_t flags)
{
  int64_t current = selection.current;
  if ( (flags & keep_current) == 0 && (current < 0 || !contains(selection.rows, uint64_t(current))) )
    current = selection.rows.empty() ? -1 : int64_t(selection.rows.back());

  // Inodes are mapped only in the tree forms, where the tree places rows by inode.
  if ( (flags & map_inserted_inodes) != 0 && tree_mode_ != no_tree )
    map_selection_inodes(selection, current);
  // In the full tree the tree records carry the whole selection, so the flat root record is left
  // untouched.
  if ( tree_mode_ == full_tree && tree_view_ != nullptr )
  {
    tree_selection_to_snapshot(snapshot, selection, current, flags);
    return;
  }
  // The loop keeps the last root record if there are several. A missing one is made with the
  // model's row count as its shown count.
  view_bucket_record_t *root = nullptr;
  for ( view_bucket_record_t &record : snapshot->buckets )
    if ( record.key == flat_root_key )
      root = &record;
  if ( root == nullptr )
  {
    snapshot->buckets.push_back(view_bucket_record_t {flat_root_key, size_t(model_->rowCount()), false, nullptr});
    root = &snapshot->buckets.back();
  }
  // With apply_rows the old selection is dropped even when the new one is empty, which leaves
  // nothing selected.
  if ( (flags & apply_rows) != 0 )
  {
    root->selected.reset();
    if ( !selection.rows.empty() )
      root->selected = std::make_unique<chooser_flat_bucket_data_t>(
        std::vector<uint64_t>(selection.rows.begin(), selection.rows.end()), source_->default_column);
  }
  // A current row is set only with apply_current. A negative current clears the snapshot's current
  // unless keep_folder_entries is given; a non-negative one without apply_current leaves it as
  // taken.
  if ( (flags & apply_current) != 0 && current >= 0 )
    snapshot->current = std::make_unique<chooser_flat_bucket_data_t>(std::vector<uint64_t> {uint64_t(current)},
                                                                     source_->default_column);
  else if ( current < 0 && (flags & keep_folder_entries) == 0 )
    snapshot->current.reset();
}

void chooser_widget_t::map_selection_inodes(const chooser_selection_t &selection, int64_t current)
{
  // A map not built yet finds every row when it is; a built one may not know rows the source just inserted.
  if ( (map_flags_ & inode_map_valid) == 0 )
    return;
  // The current row is looked up along with the rows, so it joins the map even when it is not
  // selected.
  qvector<uint64_t> rows = selection.rows;
  if ( current >= 0 )
    rows.push_back(uint64_t(current));
  // The lookup is not silent, so the widget's first row without an inode is logged.
  for ( const uint64_t row : rows )
    if ( const uint64_t inode = inode_of_row(row, false); inode != no_inode )
      (void)inode_rows_.emplace(inode, int64_t(row)); // an inode mapped already keeps its first row
}

// A pending model update is applied first so the selection read matches the rows now shown. Mode
// bits 1 and 2 choose what the snapshot takes, and bit 4 keeps view order. The count is returned
// even when out is null.
size_t chooser_widget_t::get_selection(chooser_selection_t *out, int mode)
{
  (void)flush_model_update();
  view_snapshot_t snapshot;
  take_snapshot(&snapshot, uint32_t(mode) & 3);
  chooser_selection_t selection = snapshot_to_selection(snapshot, (mode & 4) != 0 ? whole_folders | keep_view_order
                                                                                  : whole_folders);
  const size_t count = selection.rows.size();
  if ( out != nullptr )
    *out = std::move(selection);
  return count;
}

// Mode 1 reads only the rows; the current row is neither read nor returned.
size_t chooser_widget_t::get_selected_indexes(qvector<uint64_t> *out)
{
  chooser_selection_t selection;
  const size_t count = get_selection(&selection, 1);
  *out = std::move(selection.rows);
  return count;
}

int64_t chooser_widget_t::chosen_row()
{
  // Beside the table the tree holds folders only: the table's row is the one chosen.
  if ( tree_mode_ == full_tree && tree_view_ != nullptr )
  {
    // The entry at the tree's current position: an item gives the first row of its inode.
    const dirtree_entry_t entry = tree_model_->current_tree()->entry_at_cursor(
      dirtree_item_model_base_t::index_to_cursor(tree_view_->currentIndex()));
    // No entry, or a folder, answers chooser_nothing_chosen.
    if ( entry.is_none() || entry.is_folder )
      return chooser_nothing_chosen;
    // The first row whose inode matches the item is taken, found by scanning every row.
    for ( uint64_t row = 0, count = row_count(); row < count; ++row )
      if ( source_->item_inode(row) == entry.id )
        return int64_t(row);
    return chooser_nothing_chosen;
  }
  chooser_selection_t selection;
  // Mode 1|4 keeps view order, so the front row is the first selected one as the view shows them.
  return get_selection(&selection, 1 | 4) != 0 ? int64_t(selection.rows.front()) : chooser_nothing_chosen;
}

// A given default is resolved by the source. For a single-select source only the first row is
// clamped: with 10 rows, row 15 becomes 9, and with no rows the selection is emptied. Without a
// default, the view's current selection is applied again.
void chooser_widget_t::select_default(const chooser_default_t *default_selection, bool as_dialog)
{
  chooser_selection_t selection;
  if ( default_selection != nullptr && (default_selection->rows != nullptr || default_selection->index != nullptr) )
  {
    source_->resolve_default(*default_selection, &selection.rows);
    if ( !source_->is_multi() && !selection.rows.empty() )
    {
      const uint64_t count = row_count();
      if ( count == 0 )
        selection.rows.clear();
      else
        selection.rows[0] = std::min(selection.rows[0], count - 1);
    }
  }
  else
    (void)get_selection(&selection, 1);
  view_snapshot_t snapshot;
  // The snapshot takes the views' state in full; the selection then replaces both its rows and its
  // current row.
  take_snapshot(&snapshot, 7);
  selection_to_snapshot(&snapshot, selection, apply_rows | apply_current);
  resync_view(snapshot, as_dialog ? 0 : 2);
  // With nothing to select, both views also lose their current index, so no row stays current.
  if ( selection.rows.empty() )
  {
    table_->selectionModel()->clearCurrentIndex();
    if ( tree_view_ != nullptr && tree_view_->selectionModel() != nullptr )
      tree_view_->selectionModel()->clearCurrentIndex();
  }
}

// update_pending decides whether to go on, so a pending update is not doubled unless the call is
// forced.
void chooser_widget_t::refresh_items(const chooser_selection_t *selection, uint32_t flags, bool force)
{
  if ( !update_pending(force) )
    return;
  view_snapshot_t snapshot;
  take_snapshot(&snapshot, 7);
  if ( selection != nullptr )
    selection_to_snapshot(&snapshot, *selection, flags);
  post_update_strategy(make_update_strategy(&snapshot, flags), force);
}

// loading_strategy_ lets on_model_loaded pass this update on. Flags 0 read the snapshot rows as
// they are, sorted, with no folder expansion or refinding.
bool chooser_widget_t::reload_model(filtered_widget_mixin_update_strategy_t &strategy)
{
  set_idle();
  loading_strategy_ = &strategy;
  chooser_selection_t selection = snapshot_to_selection(strategy.snapshot, 0);
  // The source is given the rows it has; rows beyond them (a restored selection) count again when the
  // reloaded list has them, unless the source chose other rows.
  qvector<uint64_t> given;
  // Only rows inside the current list are given to the source; row 40 of a 10-row list is kept
  // back.
  for ( const uint64_t row : selection.rows )
    if ( row < row_count() )
      given.push_back(row);
  // The copy shows afterwards whether the source changed the rows it was given.
  const qvector<uint64_t> asked = given;
  // An unchanged source leaves buckets, views and selection exactly as they were.
  if ( source_->run_row_operation(chooser_row_op_t::reload, &given) == chooser_unchanged )
    return false;
  reset_buckets();
  // If the source chose rows, they win. Otherwise the full selection is kept and checked against
  // the reloaded count: {2,40} stays {2,40} when 50 rows now exist, and becomes {2} with 30.
  if ( given != asked )
    selection.rows = std::move(given);
  else
    selection.rows.truncate(size_t(std::remove_if(selection.rows.begin(), selection.rows.end(),
                                                  [count = row_count()](uint64_t row) { return row >= count; })
                                   - selection.rows.begin()));
  // With skip_selection the snapshot keeps the selection it was taken with.
  if ( (strategy.reason & skip_selection) == 0 )
    selection_to_snapshot(&strategy.snapshot, selection, strategy.reason);
  resync_view(strategy.snapshot, 0);
  chooser_status_line(item_view());
  app_t *app = current_app();
  // Widgets of this widget's kind are refreshed through its bit in the mask; a negative kind
  // refreshes nothing.
  if ( app != nullptr && widget_kind_ >= 0 )
    app->refresh_widgets(uint64_t(1) << widget_kind_, false);
  return true;
}

void chooser_widget_t::set_selection(const qvector<uint64_t> &rows, int64_t current)
{
  chooser_selection_t selection;
  selection.rows = rows;
  selection.current = current;
  // map_inserted_inodes lets rows the source just inserted enter an inode map already built.
  apply_selection(selection, apply_rows | apply_current | map_inserted_inodes);
}

void chooser_widget_t::apply_selection(const chooser_selection_t &selection, uint32_t flags)
{
  // The previous suppression is restored afterwards, so a nested call cannot end an outer quiet
  // apply early; quiet is set only when this call asks for it.
  const bool was_suppressed = notifications_suppressed_;
  notifications_suppressed_ = (flags & quiet_selection) != 0;
  (void)flush_model_update();
  view_snapshot_t snapshot;
  // Flags 4 take neither the table's selection nor its current row, so the table's record holds
  // only what the flags apply.
  take_snapshot(&snapshot, 4);
  selection_to_snapshot(&snapshot, selection, flags);
  resync_view(snapshot, update_early_rows);
  notifications_suppressed_ = was_suppressed;
}

// ---- Source actions ----------------------------------------------------------------------------------------

void chooser_widget_t::run_source_action(chooser_row_op_t op, uint32_t snapshot_bits, uint32_t reason)
{
  view_snapshot_t snapshot;
  take_snapshot(&snapshot, 7);
  // refind_outdated moves rows of an outdated list to where their inodes are now before the source
  // sees them.
  chooser_selection_t selection = snapshot_to_selection(snapshot, snapshot_bits | refind_outdated);
  const int code = run_source_operation(op, &selection.rows, &snapshot);
  // The cached row count is marked invalid whenever the reason asks for it, even when the source
  // asks for no rebuild.
  if ( (reason & forget_row_count) != 0 )
    row_count_valid_ = false;
  // Only chooser_rebuild posts an update; any other answer leaves the views as they are.
  if ( code != chooser_rebuild )
    return;
  // The rows the source left in the selection are applied, and the posted update is forced so it
  // replaces any pending one.
  selection_to_snapshot(&snapshot, selection, reason);
  post_update_strategy(make_update_strategy(&snapshot, reason), true);
}

int chooser_widget_t::run_source_operation(chooser_row_op_t op, qvector<uint64_t> *rows, view_snapshot_t *snapshot)
{
  // What the source changes in the folder tree meanwhile shows with the rebuild its answer asks for, if any.
  const bool running_before = std::exchange(source_action_running_, true);
  // The count of applied updates is taken before the call, so an update reaching the views during
  // the operation can be detected.
  const uint64_t updates_before = applied_updates();
  const int code = source_->run_row_operation(op, rows);
  // Restoring the previous value rather than false keeps a nested operation from ending the outer
  // one's suppression.
  source_action_running_ = running_before;
  // The rebuild counts the rows from what the views were told last.
  if ( code == chooser_rebuild )
    retake_snapshot_if_updated(snapshot, updates_before);
  return code;
}

bool chooser_widget_t::remove()
{
  if ( (source_->flags & chooser_can_delete) == 0 )
    return false;
  view_snapshot_t snapshot;
  take_snapshot(&snapshot, 7);
  chooser_selection_t selection = snapshot_to_selection(snapshot, whole_folders | refind_outdated);
  // The selected folders of the tree go once they are empty (after the source deleted their rows).
  std::vector<qstring> folder_paths;
  if ( tree_mode_ != no_tree && tree_view_ != nullptr )
  {
    dirtree_selection_t cursors;
    // The tree's selected cursors are collected so that each selected folder can be removed after
    // its rows.
    tree_view_->collect_selection(nullptr, &cursors, nullptr, 0, true);
    directory_tree_t *tree = tree_model_->current_tree();
    for ( const dirtree_cursor_t &cursor : cursors )
    {
      qstring path;
      const dirtree_entry_t entry = tree->entry_at_cursor(cursor);
      if ( !entry.is_none() && entry.is_folder && tree->cursor_text(&path, cursor, 0) )
      {
        // The folders below come before the folder itself: a folder empties once those below it went.
        std::vector<uint64_t> inodes;
        std::vector<qstring> below;
        tree_view_->collect_entries_below(&inodes, &below, cursor, 64);
        folder_paths.insert(folder_paths.end(), below.begin(), below.end());
        // The folder itself is added only if the entries below did not already list it, so no path
        // is removed twice.
        if ( std::find(below.begin(), below.end(), path) == below.end() )
          folder_paths.push_back(std::move(path));
      }
    }
  }
  // Nothing selected in either view answers false without asking the source.
  if ( selection.rows.empty() && folder_paths.empty() )
    return false;
  int code = chooser_unchanged;
  // The source is asked only when rows are selected; empty folders are removed afterwards even
  // when the source changed nothing.
  if ( !selection.rows.empty() )
    code = run_source_operation(chooser_row_op_t::remove, &selection.rows, &snapshot);
  if ( !folder_paths.empty() )
    tree_view_->remove_empty_folders(folder_paths);
  if ( code == chooser_rebuild )
  {
    selection_to_snapshot(&snapshot, selection, refresh_reason);
    post_update_strategy(make_update_strategy(&snapshot, refresh_reason), true);
  }
  return true;
}

void chooser_widget_t::activate_selection()
{
  qvector<uint64_t> rows;
  // The check only tells whether something is selected; run_source_action takes its own snapshot
  // again.
  if ( get_selected_indexes(&rows) > 0 )
    run_source_action(chooser_row_op_t::activate, whole_folders, refresh_reason);
}

// ---- Selection and current-row changes -------------------------------------------------------------------

void chooser_widget_t::on_table_selection_changed(const QItemSelection & /*selected*/)
{
  // A slot of selection_state_changed may select other rows: the source hears of them too.
  if ( notifications_suppressed_ || (engine_flags() & engine_syncing_rows) != 0
       || (widget_flags & switching_mode) != 0 )
    return;
  // The source hears of the selection only when it is not empty, but the notification goes out
  // either way.
  chooser_selection_t selection;
  if ( get_selection(&selection, 1) > 0 )
    source_->selection_changed(selection.rows);
  notify_selection_state(true);
}

void chooser_widget_t::on_table_current_changed()
{
  current_row_changed(table_);
}

void chooser_widget_t::current_row_changed(QAbstractItemView *view)
{
  // The status line is written even while notifications are suppressed, so it follows every
  // current-row move.
  chooser_status_line(view);
  if ( notifications_suppressed_ || (engine_flags() & engine_syncing_rows) != 0
       || (widget_flags & switching_mode) != 0 )
    return;
  notify_selection_state(false);
}

void chooser_widget_t::notify_selection_state(bool selection)
{
  // Not again from inside a slot of the signal.
  if ( (widget_flags & emitting_selection) != 0 )
    return;
  // emitting_selection blocks a nested emit from a slot; action states are refreshed only when the
  // engine is idle.
  widget_flags |= emitting_selection;
  emit selection_state_changed(selection);
  widget_flags &= ~emitting_selection;
  if ( (engine_flags() & engine_idle) != 0 )
    refresh_action_states(UPDACT_VIEW_CHANGED);
}

void chooser_widget_t::itemDoubleClicked(const QModelIndex & /*index*/)
{
  // An embedded list activates the selection itself instead of sending Enter.
  if ( (widget_flags & embedded) != 0 )
  {
    activate_selection();
    return;
  }
  // A double click is an Enter, so that a dialog accepts as it would.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, QGuiApplication::keyboardModifiers());
  // The synthetic Enter carries the current keyboard modifiers and is handled before sendEvent
  // returns.
  QCoreApplication::sendEvent(this, &enter);
}

// ---- Inodes ------------------------------------------------------------------------------------------------

uint64_t chooser_widget_t::inode_of_row(uint64_t row, bool silent)
{
  // inode_warned makes the log line appear once per widget, however many rows lack an inode.
  const uint64_t inode = source_->item_inode(row);
  if ( inode == no_inode && !silent && (map_flags_ & inode_warned) == 0 )
  {
    map_flags_ |= inode_warned;
    log_printf("Impossible to map index %zu to an inode_t. Some features (e.g., drag & drop) will not work.\n",
               size_t(row));
  }
  return inode;
}

int64_t chooser_widget_t::row_of_inode(uint64_t inode)
{
  // A source of version 3 or later with its own inode index answers directly, and the widget's map
  // is never built.
  if ( source_->version >= 3 && (source_->flags2 & chooser_own_inode_index) != 0 )
    return source_->inode_index(inode);
  // The map is built lazily over all rows, keeping the first row of each inode: inodes {9,9,4} on
  // rows 0 to 2 give 9→0 and 4→2. It stays in use until inode_map_valid is cleared.
  if ( (map_flags_ & inode_map_valid) == 0 )
  {
    inode_rows_.clear();
    for ( uint64_t row = 0, count = row_count(); row < count; ++row )
      if ( const uint64_t of_row = source_->item_inode(row); of_row != no_inode )
        inode_rows_.emplace(of_row, int64_t(row));
    map_flags_ |= inode_map_valid;
  }
  const auto found = inode_rows_.find(inode);
  return found != inode_rows_.end() ? found->second : -1;
}

// ---- The saved selection -----------------------------------------------------------------------------------

void chooser_widget_t::handle_state_event(chooser_state_event_t *event)
{
  // A blocked engine or a null buffer neither saves nor restores.
  if ( (engine_flags() & engine_blocked) != 0 || event->bytes == nullptr )
    return;
  // Saving takes rows and current row (mode 3), rows ascending.
  if ( event->direction != 0 )
  {
    chooser_selection_t selection;
    (void)get_selection(&selection, 3);
    encode_saved_selection(selection, event->bytes);
    return;
  }
  // The rows are checked against the list after the reload the restore asks for, which may bring them.
  chooser_selection_t selection;
  // Any row up to the largest int64 is accepted here, since rows are checked only after the reload
  // the restore posts.
  if ( !decode_saved_selection(event->bytes->data(), event->bytes->size(),
                               uint64_t(std::numeric_limits<int64_t>::max()), &selection) )
    log_printf("The saved selection of \"%s\" is damaged; nothing is selected\n", windowTitle().toUtf8().constData());
  // A forced update replaces any pending one, so the restored selection is the one applied.
  refresh_items(&selection, refresh_reason, true);
}
