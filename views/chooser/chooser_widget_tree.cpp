// The chooser widget's folder forms: switching between the table, the folders beside it and the full tree, the
// tree's selection in rows, and the configuration that saves the form.
#include "views/chooser/chooser_widget.h"

#include "core/internal_error.h"
#include "core/json_value.h"
#include "ui/docks/desktop_widgets.h"
#include "ui/header_section_widths.h"
#include "views/chooser/chooser_dirtree.h"
#include "views/chooser/chooser_flat_bucket.h"
#include "views/chooser/chooser_table.h"
#include "views/filter/filtered_item_view_style.h"

#include <QHeaderView>
#include <QSplitter>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

// Internal error: a tree mode other than the three.
constexpr int32_t interr_chooser_tree_mode = 41067;
// Internal error: a header state with fewer sections than the header it is given to.
constexpr int32_t interr_chooser_short_header_state = 41064;

// The array is indexed by mode value in both directions. chooser_tree_mode_name reads the name at
// the mode, and read_config turns a found name's position back into the mode, so the order must
// follow the modes' values.
constexpr const char *mode_names[] = {"no_tree", "folders_only", "full_tree"};

// Clears the selection before hiding, so the hidden view keeps no selected rows. A view without a
// selection model is only hidden.
void hide_view(QAbstractItemView *view)
{
  if ( view->selectionModel() != nullptr )
    view->selectionModel()->clear();
  view->hide();
}

} // namespace

const char *chooser_tree_mode_name(int32_t mode)
{
  // An out-of-range mode raises the internal error before the array is indexed.
  if ( mode < chooser_widget_t::no_tree || mode > chooser_widget_t::full_tree )
    interr(interr_chooser_tree_mode);
  return mode_names[mode];
}

bool chooser_widget_t::tree_editable() const
{
  // Both flags are required: a source with chooser_can_edit but without chooser_tree_editable
  // gives false.
  const uint32_t editable = chooser_can_edit | chooser_tree_editable;
  return (source_->flags & editable) == editable;
}

void chooser_widget_t::edit_selection()
{
  // The rows are gathered only to count them. Nothing happens unless the source can edit and at
  // least one row is selected.
  qvector<uint64_t> rows;
  // whole_folders lets a selected tree folder stand for the items below it, as add_tree_selection
  // collects them.
  if ( (source_->flags & chooser_can_edit) != 0 && get_selected_indexes(&rows) > 0 )
    run_source_action(chooser_row_op_t::edit, whole_folders, refresh_reason);
}

// ---- Switching forms ---------------------------------------------------------------------------------------

void chooser_widget_t::set_tree_mode(int32_t mode, const chooser_widget_setup_t *setup)
{
  if ( mode < no_tree || mode > full_tree )
    interr(interr_chooser_tree_mode);
  // Without folders there is no tree to show, so any requested mode falls back to no_tree.
  if ( folders_ == nullptr )
    mode = no_tree;
  // The flag marks the whole switch; it is cleared again at the end of the method.
  widget_flags |= switching_mode;
  // Captured before any view is built, hidden or shown, so the visibility, widths and sorting of
  // the view shown now can be handed to the one shown next.
  const chooser_header_status_t header_status = capture_header_status();
  // The table's rows as its views know them: folders_only lists one folder's items, the other forms every row.
  const int table_rows = model_->rowCount();
  const bool changed = mode != tree_mode_;
  chooser_selection_t selection;
  // The selection is read before tree_mode_ changes, in the terms of the form being left, and
  // reapplied once the new form is in place.
  if ( changed )
    (void)get_selection(&selection, 3);
  // Set before build_tree_view, which reads tree_mode_ to pick the folders_only column option.
  tree_mode_ = mode;

  // A freshly built view has already reset the buckets in build_tree_view, so the reset after this
  // block is skipped for it.
  bool made = false;
  if ( mode != no_tree )
  {
    // The tree view is built on the first switch to a tree form. Later switches only tell the
    // existing model whether it lists folders alone.
    if ( tree_view_ == nullptr )
    {
      build_tree_view(setup);
      made = true;
    }
    else
      tree_model_->set_folders_only(mode == folders_only);
  }
  // no_tree hides the tree, full_tree hides the table, and folders_only shows both. Before any
  // tree exists, the table is left as it is.
  if ( tree_view_ != nullptr )
  {
    if ( mode == no_tree )
      hide_view(tree_view_);
    else
      tree_view_->show();
    if ( mode == full_tree )
      hide_view(table_);
    else
      table_->show();
  }
  // The buckets of one form mean nothing in another (folders_only lists one folder's items in the table).
  if ( !made )
    reset_buckets();
  // Tells the row count before and after the switch. For example, going from no_tree with 120 rows
  // to folders_only on a folder of 5 items reports 120 then 5.
  model_->tell_row_count(QModelIndex(), flat_root_key, table_rows, model_->rowCount());

  // Table rows can be dragged only in folders_only, and then only out of the table.
  table_->setDragEnabled(mode == folders_only);
  table_->setDragDropMode(mode == folders_only ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
  // An empty tree selection brings folders_only back to the root folder and lets full_tree refresh
  // through the table's handler.
  on_tree_selection_changed({});

  if ( tree_view_ != nullptr )
  {
    QHeaderView *tree_header = tree_view_->header();
    // Disconnecting first keeps repeated switches from stacking duplicate connections. The tree
    // header drives sorting and widths only in full_tree, where it is the shown header.
    disconnect(tree_header, &QHeaderView::sectionClicked, this, &chooser_widget_t::on_header_section_clicked);
    disconnect(tree_header, &QHeaderView::sectionResized, this, &chooser_widget_t::on_header_section_resized);
    if ( mode == full_tree )
    {
      connect(tree_header, &QHeaderView::sectionClicked, this, &chooser_widget_t::on_header_section_clicked);
      connect(tree_header, &QHeaderView::sectionResized, this, &chooser_widget_t::on_header_section_resized);
    }
    if ( mode != no_tree )
    {
      reset_buckets();
      emit tree_model_->layoutChanged();
    }
    // Called only here, where tree_view_ exists, because transfer_header_status reads the tree's
    // header unconditionally.
    transfer_header_status(header_status);
  }
  // The setup's widths go to whichever header is shown. Negative widths leave their section alone,
  // and extra widths or sections beyond the shorter list are ignored.
  if ( setup != nullptr )
  {
    QHeaderView *header = shown_header();
    const std::vector<int32_t> &widths = setup->columns_desc.widths;
    for ( int i = 0; i < header->count() && size_t(i) < widths.size(); ++i )
      if ( widths[size_t(i)] >= 0 )
        header->resizeSection(i, widths[size_t(i)]);
  }
  if ( changed )
  {
    item_view()->setFocus();
    // keep_folder_entries keeps folders that were selected in the tree, while the items come from
    // the rows taken before the switch.
    apply_selection(selection, apply_rows | apply_current | keep_folder_entries);
  }
  widget_flags &= ~switching_mode;
  // Focus follows the view the new form shows.
  setFocusProxy(item_view());
}

void chooser_widget_t::build_tree_view(const chooser_widget_setup_t *setup)
{
  chooser_columns_desc_t desc;
  // With a setup, its column description is copied. Without one, a fixed set of options is used.
  if ( setup != nullptr )
    desc = setup->columns_desc;
  else
    desc.options = 0x70;
  // The "Folders" title is appended, and title_words is padded with zeros so it has one entry per
  // title.
  desc.titles.emplace_back("Folders");
  desc.title_words.resize(desc.titles.size(), 0);
  if ( tree_mode_ == folders_only )
    desc.options |= int32_t(dirtree_model_folders_only);

  // name_column is the first source column whose width flags carry column_names_item, or -1 when
  // there are no widths or no such column.
  int name_column = -1;
  if ( source_->widths != nullptr )
    for ( int i = 0; i < source_->columns && name_column < 0; ++i )
      if ( (source_->widths[i] & column_names_item) != 0 )
        name_column = i;

  dirtree_columns_t columns;
  columns.titles = desc.titles;
  columns.widths = desc.widths;
  columns.flags.assign(desc.title_words.begin(), desc.title_words.end());
  columns.options = uint32_t(desc.options);

  const QByteArray name = (windowTitle() + QStringLiteral(":tree")).toUtf8();
  // A source flagged chooser_tree_without_state gets a view with no options; every other case gets
  // the fixed set.
  const uint32_t options = setup != nullptr && (setup->source->flags & chooser_tree_without_state) != 0 ? 0 : 7;
  tree_view_ = new chooser_dirtree_widget_t(this, name.constData(), options, nullptr);
  tree_model_ = new chooser_dirtree_item_model_t(this, folders_, std::move(columns), name_column);
  // Parented to the view, so Qt deletes the model with it.
  tree_model_->setParent(tree_view_);
  reset_buckets();
  tree_view_->setModel(tree_model_);
  keep_header_section_widths(tree_view_->header());
  tree_view_->setStyle(shared_filtered_item_view_style());
  tree_view_->header()->setStretchLastSection(true);

  connect(tree_view_, &base_dirtree_widget_t::current_changed, this, &chooser_widget_t::on_tree_current_changed);
  connect(tree_view_, &base_dirtree_widget_t::selection_changed, this, &chooser_widget_t::on_tree_selection_changed);
  connect(tree_view_, &QAbstractItemView::doubleClicked, this, &chooser_widget_t::on_tree_item_double_clicked);
  // Index 0 places the tree before the table in the splitter.
  splitter_->insertWidget(0, tree_view_);
  tree_view_->installEventFilter(this);
  // Header clicks sort only when the source allows sorting.
  tree_view_->header()->setSectionsClickable(sorting_allowed());
}

void chooser_widget_t::apply_header_status(QHeaderView *header, const chooser_header_status_t &status, int what)
{
  // A header takes as many sections as it has from a longer state; a shorter one cannot come from the other
  // view of the same source.
  if ( status.visible.size() < size_t(header->count()) || status.widths.size() < size_t(header->count()) )
    interr(interr_chooser_short_header_state);
  // The earlier copying_header bit is saved and restored at the end, so a nested call does not
  // clear the flag an outer caller set.
  const uint32_t copying_before = widget_flags & copying_header;
  widget_flags |= copying_header;
  for ( int i = 0; i < header->count(); ++i )
  {
    // Hidden sections are never resized, and a stored width of zero or less leaves its section's
    // width unchanged.
    const bool hidden = status.visible[size_t(i)] == 0;
    if ( (what & header_visibility_changed) != 0 )
      header->setSectionHidden(i, hidden);
    if ( (what & header_widths_changed) != 0 && !hidden && status.widths[size_t(i)] > 0 )
      header->resizeSection(i, status.widths[size_t(i)]);
  }
  if ( (what & header_sorting_changed) != 0 )
  {
    // A negative sort_section means unsorted. The indicator is hidden and set to no section.
    const bool sorted = status.sort_section >= 0;
    header->setSortIndicatorShown(sorted);
    header->setSortIndicator(sorted ? status.sort_section : -1,
                             status.descending != 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    // Enabling sorting sorts by the indicator; the engine skips that sort while copying_header is set.
    auto *view = qobject_cast<QAbstractItemView *>(header->parentWidget());
    if ( sorted && sorting_allowed() )
    {
      // Only the tree's header needs to be made clickable here; the table's header is left as it
      // is.
      if ( view == tree_view_ )
        header->setSectionsClickable(true);
      if ( auto *tree = qobject_cast<QTreeView *>(view); tree != nullptr && !tree->isSortingEnabled() )
        tree->setSortingEnabled(true);
      else if ( auto *table = qobject_cast<QTableView *>(view); table != nullptr && !table->isSortingEnabled() )
        table->setSortingEnabled(true);
    }
  }
  widget_flags = (widget_flags & ~copying_header) | copying_before;
}

void chooser_widget_t::transfer_header_status(const chooser_header_status_t &status)
{
  constexpr int all_but_sorting = header_visibility_changed | header_widths_changed;
  QHeaderView *tree_header = tree_view_->header();
  switch ( tree_mode_ )
  {
    // Without a tree the table takes everything, sorting included.
    case no_tree:
      apply_header_status(table_->horizontalHeader(), status, all_but_sorting | header_sorting_changed);
      break;
    // The tree keeps only its first column and cannot sort. The table takes visibility and widths
    // but keeps its own sorting.
    case folders_only:
      for ( int i = 1; i < tree_header->count(); ++i )
        tree_header->setSectionHidden(i, true);
      tree_view_->setSortingEnabled(false);
      tree_header->setSectionsClickable(false);
      tree_header->setSortIndicatorShown(false);
      apply_header_status(table_->horizontalHeader(), status, all_but_sorting);
      break;
    // The tree's header takes everything, with clicks enabled only when sorting is allowed.
    case full_tree:
      tree_header->setSectionsClickable(sorting_allowed());
      apply_header_status(tree_header, status, all_but_sorting | header_sorting_changed);
      break;
    default:
      interr(interr_chooser_tree_mode);
  }
}

// ---- The tree's selection ----------------------------------------------------------------------------------

void chooser_widget_t::add_tree_selection(const view_snapshot_t &snapshot, uint32_t flags,
                                          chooser_selection_t *selection)
{
  // Maps an item's inode to a table row, skipping inodes without a row (negative) and rows already
  // present, so each row appears once.
  const auto add = [&](uint64_t inode) {
    if ( const int64_t row = row_of_inode(inode);
         row >= 0 && std::find(selection->rows.begin(), selection->rows.end(), uint64_t(row)) == selection->rows.end() )
      selection->rows.push_back(uint64_t(row));
  };
  for ( const view_bucket_record_t &record : snapshot.buckets )
  {
    const auto *folder = dynamic_cast<const folder_data_t *>(record.selected.get());
    // The flat root record and records that hold no folder data add nothing.
    if ( record.key == flat_root_key || folder == nullptr )
      continue;
    for ( const dirtree_entry_t &entry : folder->entries )
    {
      if ( !entry.is_folder )
      {
        add(entry.id);
        continue;
      }
      // Folders count only with whole_folders. A folder not filed under a parent (empty cursor) is
      // skipped.
      if ( (flags & whole_folders) == 0 )
        continue;
      const dirtree_cursor_t cursor = tree_model_->current_tree()->parent_cursor_of_folder(entry.id);
      if ( is_empty_cursor(cursor) )
        continue;
      std::vector<uint64_t> inodes;
      // collect_entries_below reads each folder's cached bucket, so only the rows a folder shows
      // under the current filter are added. A folder whose bucket is not cached adds nothing.
      tree_view_->collect_entries_below(&inodes, nullptr, cursor, 64);
      for ( const uint64_t inode : inodes )
        add(inode);
    }
  }
}

void chooser_widget_t::tree_selection_to_snapshot(view_snapshot_t *snapshot, const chooser_selection_t &selection,
                                                  int64_t current, uint32_t flags)
{
  directory_tree_t *tree = tree_model_->current_tree();
  // Finds the folder's record or appends one, taking the shown count from the cached bucket or 0.
  // Each returned reference is used at once, before the next call can append.
  const auto record_of = [&](uint64_t folder) -> view_bucket_record_t & {
    for ( view_bucket_record_t &record : snapshot->buckets )
      if ( record.key == folder )
        return record;
    const bucket_data_t *shown = cached_bucket(folder);
    snapshot->buckets.push_back(view_bucket_record_t {folder, shown != nullptr ? shown->shown_count() : 0, true,
                                                      nullptr});
    return snapshot->buckets.back();
  };
  // A one-item bucket whose row position is unknown (-1).
  const auto entry_bucket = [&](uint64_t folder, uint64_t inode) {
    auto bucket = std::make_unique<chooser_folder_data_t>(this);
    bucket->folder = int64_t(folder);
    bucket->tree = tree;
    bucket->entries.push_back({inode, false});
    bucket->row_map.push_back(-1);
    return bucket;
  };
  // The folder of a row's item, -1 for a row without an inode (logged once), one the tree does not file, or one
  // the list does not have (yet).
  const auto folder_of_row = [&](uint64_t row, uint64_t *inode) -> int64_t {
    *inode = no_inode;
    if ( row >= row_count() )
      return -1;
    *inode = inode_of_row(row, false);
    dirtree_cursor_t cursor;
    if ( *inode == no_inode || tree->cursor_of_entry(&cursor, {*inode, false}) != dirtree_ok )
      return -1;
    return cursor.folder;
  };
  if ( (flags & apply_rows) != 0 )
  {
    // Folders selected before stay with keep_folder_entries; the items are the rows' alone.
    for ( view_bucket_record_t &record : snapshot->buckets )
    {
      if ( record.key == flat_root_key )
        continue;
      auto *folder = dynamic_cast<folder_data_t *>(record.selected.get());
      // Without keep_folder_entries, or for a record without folder data, the old selection of
      // that record is dropped entirely.
      if ( (flags & keep_folder_entries) == 0 || folder == nullptr )
      {
        record.selected.reset();
        continue;
      }
      // Only folder entries survive, each with its position. For example, entries [item a, folder
      // f, item b] with row_map [0, 1, 2] become [f] with [1]. A missing position becomes -1.
      std::vector<dirtree_entry_t> entries;
      std::vector<int64_t> positions;
      for ( size_t i = 0; i < folder->entries.size(); ++i )
        if ( folder->entries[i].is_folder )
        {
          entries.push_back(folder->entries[i]);
          positions.push_back(i < folder->row_map.size() ? folder->row_map[i] : -1);
        }
      folder->entries = std::move(entries);
      folder->row_map = std::move(positions);
    }
    // Rows beyond the list (a restored selection before the reload that brings them) wait in the flat record,
    // which the reload reads back.
    std::vector<uint64_t> beyond;
    for ( const uint64_t row : selection.rows )
    {
      uint64_t inode = no_inode;
      const int64_t folder = folder_of_row(row, &inode);
      // folder_of_row returns -1 for such rows too, so they go only to the flat record and never
      // into a folder.
      if ( row >= row_count() )
        beyond.push_back(row);
      if ( folder < 0 )
        continue;
      view_bucket_record_t &record = record_of(uint64_t(folder));
      // The first row of a folder creates its bucket; later rows of the same folder are appended
      // to it.
      if ( record.selected == nullptr )
        record.selected = entry_bucket(uint64_t(folder), inode);
      else
      {
        auto &entries = static_cast<folder_data_t &>(*record.selected);
        entries.entries.push_back({inode, false});
        entries.row_map.push_back(-1);
      }
    }
    // The flat record is replaced with a bucket of those rows and the source's default column.
    if ( !beyond.empty() )
      record_of(flat_root_key).selected = std::make_unique<chooser_flat_bucket_data_t>(std::move(beyond),
                                                                                       source_->default_column);
  }
  // Without apply_current, a non-negative current leaves the snapshot's current as it is. A
  // negative current clears it unless keep_folder_entries is set.
  if ( (flags & apply_current) != 0 && current >= 0 )
  {
    // A current row without an item in the tree leaves no current entry.
    uint64_t inode = no_inode;
    const int64_t folder = folder_of_row(uint64_t(current), &inode);
    if ( folder >= 0 )
      snapshot->current = entry_bucket(uint64_t(folder), inode);
    else
      snapshot->current.reset();
  }
  else if ( current < 0 && (flags & keep_folder_entries) == 0 )
    snapshot->current.reset();
}

void chooser_widget_t::on_tree_selection_changed(const dirtree_selection_t &selection)
{
  if ( tree_view_ == nullptr )
    return;
  // In full_tree the tree acts as the item view, so the table's handler does the work.
  if ( tree_mode_ == full_tree )
  {
    on_table_selection_changed({});
    return;
  }
  if ( tree_mode_ != folders_only )
    return;
  // The root is used when nothing is selected, when the first selected entry is not a folder, or
  // when its path is empty. Only the first selected cursor counts.
  qstring path("/");
  directory_tree_t *tree = tree_model_->current_tree();
  if ( !selection.empty() )
  {
    const dirtree_entry_t entry = tree->entry_at_cursor(selection.front());
    qstring text;
    if ( !entry.is_none() && entry.is_folder && tree->cursor_text(&text, selection.front(), 0) && !text.empty() )
      path = std::move(text);
  }
  view_snapshot_t snapshot;
  // Taken before the folder changes, so the resync starts from what the views showed.
  take_snapshot(&snapshot, 3);
  (void)tree->change_folder(path.c_str());
  // The flat buckets described the previous folder's items.
  drop_buckets(flat_root_key);
  // While the engine is syncing, an update is posted instead of resyncing at once.
  if ( (engine_flags() & engine_syncing) != 0 )
    post_model_update(refresh_reason, false);
  else
    resync_view(snapshot, 0);
}

void chooser_widget_t::on_tree_current_changed(const dirtree_cursor_t & /*cursor*/)
{
  // Only in full_tree does the tree's current entry stand for the current row.
  if ( tree_mode_ == full_tree )
    current_row_changed(tree_view_);
}

void chooser_widget_t::on_tree_item_double_clicked(const QModelIndex &index)
{
  // In an editable source the view's editing took the double click.
  if ( tree_mode_ == full_tree && !tree_editable() )
    itemDoubleClicked(index);
}

// ---- Configuration -----------------------------------------------------------------------------------------

void chooser_widget_t::write_config(IGetWidgetConfigEvent *event)
{
  // Overwrites the key's value when the member exists and appends a member otherwise, so each key
  // appears once.
  const auto set = [&](const char *key, const std::string &text) {
    json_value_t *value = json_object_find(&event->members, key, 0);
    if ( value == nullptr )
    {
      json_member_t *member = json_object_append_member(&event->members);
      member->key = key;
      value = &member->value;
    }
    json_set_string(value, new qstring(text.c_str()));
  };
  size_t count = 0;
  const uint8_t *bytes = source_->identity_bytes(&count);
  // The id is skipped for no bytes or a lone zero byte.
  if ( bytes != nullptr && count > 0 && !(count == 1 && bytes[0] == 0) )
  {
    std::string hex;
    char digits[3];
    for ( size_t i = 0; i < count; ++i )
    {
      // Each byte becomes two uppercase digits, e.g. bytes 0x1F, 0xA0 give "1FA0". The buffer
      // holds the two digits and the terminator.
      std::snprintf(digits, sizeof(digits), "%02X", unsigned(bytes[i]));
      hex += digits;
    }
    set("id", hex);
  }
  set("tree_mode", chooser_tree_mode_name(tree_mode_));
}

bool chooser_identity_of_config(const json_object_t *config, qstring *out)
{
  const json_value_t *value = config != nullptr ? json_object_find(config, "id", JSON_STRING) : nullptr;
  if ( value == nullptr )
    return false;
  const std::string_view hex = json_get_string(value);
  // Empty or odd-length text is rejected, and out is left untouched on any failure.
  if ( hex.empty() || hex.size() % 2 != 0 )
    return false;
  const auto digit = [](char c) -> int {
    if ( c >= '0' && c <= '9' )
      return c - '0';
    // Only uppercase letters are accepted, matching write_config, so "1fa0" fails while "1FA0"
    // gives bytes 0x1F, 0xA0.
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string bytes;
  for ( size_t i = 0; i < hex.size(); i += 2 )
  {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if ( high < 0 || low < 0 )
      return false;
    bytes += char(high << 4 | low);
  }
  *out = qstring(bytes.data(), bytes.size());
  return true;
}

void chooser_widget_t::read_config(const ISetWidgetConfigEvent *event)
{
  // Without folders, set_tree_mode would force no_tree anyway, so the saved mode is ignored.
  if ( event->config == nullptr || folders_ == nullptr )
    return;
  const json_value_t *value = json_object_find(event->config, "tree_mode", JSON_STRING);
  if ( value == nullptr )
    return;
  const std::string_view text = json_get_string(value);
  const auto *found = std::find(std::begin(mode_names), std::end(mode_names), text);
  // Unknown names leave the current mode in place.
  if ( found == std::end(mode_names) )
    return;
  const auto mode = int32_t(found - std::begin(mode_names));
  if ( mode == tree_mode_ )
    return;
  // The switch changes what the views list, so the items are refreshed after it.
  set_tree_mode(mode, nullptr);
  refresh_items(nullptr, refresh_reason, false);
}
