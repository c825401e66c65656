// The chooser's folder tree: its buckets, model, lazy loading and view.
#include "views/chooser/chooser_dirtree.h"

#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"
#include "views/filter/bucket_sorting.h"

#include <QKeyEvent>
#include <QMimeData>

// ---- chooser_folder_data_t ---------------------------------------------------------------------------------

uint64_t chooser_folder_data_t::row_key(size_t shown) const
{
  // A folder maps to no_key. An item maps to its chooser row, and a negative row (no row holds the
  // inode) also becomes no_key.
  const dirtree_entry_t &entry = entries[shown];
  if ( entry.is_folder )
    return no_key;
  const int64_t row = owner_->row_of_inode(entry.id);
  return row < 0 ? no_key : uint64_t(row);
}

void chooser_folder_data_t::sort_rows(row_cache_t &cache, const bucket_sorting_strategy_t &strategy,
                                      std::span<uint64_t> positions, size_t first) const
{
  // Any other tree mode returns and leaves the positions as given.
  switch ( owner_->tree_mode() )
  {
    case chooser_widget_t::folders_only:
      bucket_data_t::sort_rows(cache, strategy, positions, first);
      return;
    case chooser_widget_t::full_tree:
      folder_data_t::sort_rows(cache, strategy, positions, first);
      return;
    default:
      return;
  }
}

std::unique_ptr<bucket_data_t> chooser_folder_data_t::empty_clone() const
{
  // The clone is bound to the same owner and takes the folder fields, but none of the rows.
  auto clone = std::make_unique<chooser_folder_data_t>(owner_);
  copy_folder_fields(clone.get());
  return clone;
}

// ---- chooser_dirtree_item_model_t ----------------------------------------------------------------------------

chooser_dirtree_item_model_t::chooser_dirtree_item_model_t(chooser_widget_t *owner, directory_tree_t *tree,
                                                           dirtree_columns_t columns, int name_column)
  : dirtree_item_model_base_t(tree, std::move(columns), owner), loader_(this), owner_(owner), name_column_(name_column)
{
}

bool chooser_dirtree_item_model_t::lazy() const
{
  const chooser_base_t *source = owner_->source();
  // Both conditions are needed: version 2 with the lazy flag set is not lazy, and neither is
  // version 3 without the flag.
  return source->version >= 3 && (source->flags2 & chooser_lazy_folders) != 0;
}

int chooser_dirtree_item_model_t::columnCount(const QModelIndex & /*parent*/) const
{
  // The tree always has as many columns as the table model, whatever the column description holds.
  return owner_->table_model()->columnCount();
}

bool chooser_dirtree_item_model_t::hasChildren(const QModelIndex &parent) const
{
  // A pending folder claims children so the view draws an expander. Expanding it reaches
  // on_expanded, which loads the folder.
  if ( lazy() && loader_.is_pending(bucket_key_of_index(parent)) )
    return true;
  return dirtree_item_model_base_t::hasChildren(parent);
}

QVariant chooser_dirtree_item_model_t::headerData(int section, Qt::Orientation orientation, int role) const
{
  // In the full tree the header comes from the table, so both views label the columns alike.
  if ( owner_->tree_mode() == chooser_widget_t::full_tree )
    return owner_->table_model()->headerData(section, orientation, role);
  // The description may hold fewer titles than the table has columns.
  if ( section < 0 || size_t(section) >= columns().titles.size() )
    return {};
  return dirtree_item_model_base_t::headerData(section, orientation, role);
}

QVariant chooser_dirtree_item_model_t::bucket_item_data(bucket_data_t &bucket, const QModelIndex &index, int role) const
{
  // In folders_only every row is a folder, and the base answers it unchanged.
  if ( folders_only() )
    return dirtree_item_model_base_t::bucket_item_data(bucket, index, role);
  const auto &folder = static_cast<const folder_data_t &>(bucket);
  // A row past the folder's entries yields no data.
  if ( size_t(index.row()) >= folder.entries.size() )
    return {};
  if ( folder.entries[size_t(index.row())].is_folder )
  {
    // A folder row answers only in column 0, except the foreground role, which every column of the
    // row answers.
    if ( index.column() != 0 && role != Qt::ForegroundRole )
      return {};
    return dirtree_item_model_base_t::bucket_item_data(bucket, index, role);
  }
  // An item shows what its table row shows.
  const uint64_t key = bucket.row_key(size_t(index.row()));
  // An item with no chooser row falls back to the base's data.
  if ( key == no_key )
    return dirtree_item_model_base_t::bucket_item_data(bucket, index, role);
  return owner_->table_model()->row_data(key, index, role);
}

bool chooser_dirtree_item_model_t::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                                const QModelIndex &parent)
{
  // An ignore action is reported as handled and changes nothing.
  if ( action == Qt::IgnoreAction )
    return true;
  switch ( owner_->tree_mode() )
  {
    case chooser_widget_t::full_tree:
      return dirtree_item_model_base_t::dropMimeData(data, action, row, column, parent);
    case chooser_widget_t::folders_only:
      // Only a copy onto column 0, or onto no column (-1), is taken, and it links the dropped rows
      // into the parent folder.
      return action == Qt::CopyAction && column <= 0 && drop_rows_into_folder(data, parent);
    default:
      return false;
  }
}

Qt::DropActions chooser_dirtree_item_model_t::supportedDropActions() const
{
  Qt::DropActions actions = dirtree_item_model_base_t::supportedDropActions();
  // Folders only adds copying to the base's actions, matching what dropMimeData accepts in that
  // mode.
  if ( owner_->tree_mode() == chooser_widget_t::folders_only )
    actions |= Qt::CopyAction;
  return actions;
}

Qt::ItemFlags chooser_dirtree_item_model_t::flags(const QModelIndex &index) const
{
  Qt::ItemFlags result = dirtree_item_model_base_t::flags(index);
  const uint32_t editable = chooser_can_edit | chooser_tree_editable;
  // In-place editing needs both the can-edit and tree-editable flags, an index without the folder
  // row flag, and support for renaming folders at that index.
  if ( (owner_->source()->flags & editable) == editable && (result & dirtree_folder_row_flag) == 0
       && supports(dirtree_feature_rename_folders, index) )
    result |= Qt::ItemIsEditable;
  return result;
}

void chooser_dirtree_item_model_t::sort(int column, Qt::SortOrder order)
{
  // The owner receives the sorting, built with the owner's flags for that column, so the tree and
  // the table share one ordering.
  owner_->set_sorting(new_bucket_column_sorting(column, int(order), owner_->column_flags(column)));
}

bool chooser_dirtree_item_model_t::supports(int kind, const QModelIndex &index) const
{
  if ( kind == dirtree_feature_rename_items )
    return (owner_->source()->flags & chooser_can_edit) != 0;
  return dirtree_item_model_base_t::supports(kind, index);
}

std::unique_ptr<folder_data_t> chooser_dirtree_item_model_t::create_bucket(uint64_t folder)
{
  // A non-folder id gets no bucket. The bucket takes the model's folders_only mode before it is
  // filled.
  if ( !current_tree()->impl()->is_folder(folder) )
    return nullptr;
  auto bucket = std::make_unique<chooser_folder_data_t>(owner_);
  bucket->folders_only = folders_only();
  fill_folder_bucket(bucket.get(), folder);
  return bucket;
}

bool chooser_dirtree_item_model_t::filtering_active() const
{
  // The folders beside the table are never filtered: the quick filter hides table rows only.
  return !folders_only() && dirtree_item_model_base_t::filtering_active();
}

int chooser_dirtree_item_model_t::selection_column() const
{
  return owner_->source()->default_column;
}

int64_t chooser_dirtree_item_model_t::chooser_index_of_inode(uint64_t inode) const
{
  // dirtree_none maps to -1 without asking the owner.
  return inode == dirtree_none ? -1 : owner_->row_of_inode(inode);
}

QModelIndex chooser_dirtree_item_model_t::table_index_of(const QModelIndex &tree_index) const
{
  // The entry is read from the tree the model currently shows, which is the frozen copy while one
  // exists.
  const dirtree_entry_t entry = current_tree()->entry_at_cursor(index_to_cursor(tree_index));
  if ( entry.is_none() || entry.is_folder )
    return {};
  const int64_t chooser_index = chooser_index_of_inode(entry.id);
  if ( chooser_index < 0 )
    return {};
  // While a filter or sort is active, table rows differ from chooser indices, so the table maps
  // one to the other. Otherwise they are equal: chooser index 5 is table row 5.
  const int64_t row = owner_->filter_or_sort_active() ? owner_->table()->row_of_index(uint64_t(chooser_index))
                                                      : chooser_index;
  // The table index keeps the tree index's column.
  return row < 0 ? QModelIndex() : owner_->table_model()->index(int(row), tree_index.column());
}

bool chooser_dirtree_item_model_t::lazy_loader_t::load(const char *path, int /*flag*/)
{
  chooser_dirtree_widget_t *view = model_->owner_->folder_view();
  // Without a folder view nothing is loaded, and the load reports failure.
  if ( view == nullptr )
    return false;
  // The guard lives until return, so both the source's load and the resync run inside it.
  const scoped_dirtree_chdir_t guard(view, path);
  directory_tree_t *shown = model_->current_tree();
  if ( !model_->owner_->source()->load_folder(shown, path) )
    return false;
  // A frozen copy tells no view of its changes, as the live tree does: the view syncs with it here.
  if ( shown != model_->tree() )
    (void)resync_dirtree_view(view, 0);
  return true;
}

// ---- chooser_dirtree_widget_t --------------------------------------------------------------------------------

chooser_dirtree_widget_t::chooser_dirtree_widget_t(chooser_widget_t *owner, const char *name, uint32_t options,
                                                   QWidget *parent)
  : base_dirtree_widget_t(name, options, parent), owner_(owner)
{
  setObjectName(QString::fromUtf8(name));
  // Expansions drive lazy loading through on_expanded.
  connect(this, &QTreeView::expanded, this, &chooser_dirtree_widget_t::on_expanded);
}

chooser_dirtree_widget_t::~chooser_dirtree_widget_t()
{
  // The view's state is saved on destruction, when saving is enabled.
  save_state_if_enabled();
}

filtered_widget_mixin_t *chooser_dirtree_widget_t::filtered_engine() const
{
  // Type-ahead search and filtering run on the owner's engine.
  return owner_;
}

chooser_dirtree_item_model_t *chooser_dirtree_widget_t::chooser_model() const
{
  // The cast relies on this view's model being a chooser_dirtree_item_model_t.
  return static_cast<chooser_dirtree_item_model_t *>(tree_model());
}

void chooser_dirtree_widget_t::set_frozen(bool on)
{
  chooser_dirtree_item_model_t *model = chooser_model();
  if ( model == nullptr )
    return;
  // Any earlier snapshot is dropped first. Turning freezing on twice therefore replaces the copy
  // with a fresh clone of the live tree.
  model->drop_snapshot_tree();
  if ( on )
    model->set_snapshot_tree(model->tree()->clone());
}

void chooser_dirtree_widget_t::keyPressEvent(QKeyEvent *event)
{
  // The owner sees each key first, and a key it consumes never reaches the tree view.
  if ( owner_->handle_search_key(this, event) )
    return;
  base_dirtree_widget_t::keyPressEvent(event);
}

void chooser_dirtree_widget_t::updateGeometries()
{
  base_dirtree_widget_t::updateGeometries();
  // The status line is refreshed after geometry changes, but only while the view is visible.
  if ( isVisible() )
    owner_->chooser_status_line(this);
}

bool chooser_dirtree_widget_t::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
  // Presses and moves reach edit too (with NoEditTriggers or CurrentChanged): those stay the view's. A double
  // click first goes to the view, which cancels the delayed edit a click on the selected entry started.
  const bool opens_editor = trigger == QAbstractItemView::DoubleClicked || trigger == QAbstractItemView::EditKeyPressed
                            || trigger == QAbstractItemView::AllEditTriggers;
  chooser_dirtree_item_model_t *model = chooser_model();
  // A trigger that opens no editor, a missing model or a tree that is not editable leaves
  // everything to the base view.
  if ( !opens_editor || model == nullptr || !owner_->tree_editable() )
    return base_dirtree_widget_t::edit(index, trigger, event);
  if ( trigger == QAbstractItemView::DoubleClicked )
    (void)base_dirtree_widget_t::edit(index, trigger, event);
  // A folder is renamed in place; an item, or no entry at all (F2 without a current entry), is edited by the
  // source, which edits the selection.
  if ( model->entry_kind_of_index(index) == 1 )
    return base_dirtree_widget_t::edit(
      index, trigger == QAbstractItemView::DoubleClicked ? QAbstractItemView::EditKeyPressed : trigger, event);
  // Returning true reports the trigger as handled even though no editor opened here.
  owner_->edit_selection();
  return true;
}

void chooser_dirtree_widget_t::on_expanded(const QModelIndex &index)
{
  chooser_dirtree_item_model_t *model = chooser_model();
  // Only a lazy model loads a folder when it is expanded.
  if ( model != nullptr && model->lazy() )
    model->lazy_loader()->on_folder_expanded(index);
}
