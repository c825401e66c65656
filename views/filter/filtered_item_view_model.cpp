// The item model of a filtered view over the engine's filtered buckets.
#include "views/filter/filtered_item_view_model.h"

#include "ui/app_base.h"
#include "ui/layout_helpers.h"
#include "views/filter/bgr_color.h"
#include "views/filter/filtered_widget_mixin.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QWidget>

#include <algorithm>

QModelIndex filtered_item_view_model_t::index(int row, int column, const QModelIndex &parent) const
{
  // A parent without a bucket has no children, so its index is invalid.
  const uint64_t key = bucket_key_of_index(parent);
  bucket_data_t *bucket = key != no_key ? engine_->filtered_bucket(key) : nullptr;
  // Bounded by rowCount, which inside sync_bucket_rows still answers the count the views know.
  if ( bucket == nullptr || row < 0 || column < 0 || column >= columnCount(parent) || row >= rowCount(parent) )
    return {};
  return index_in_bucket(*bucket, key, row, column);
}

void filtered_item_view_model_t::append_row_indexes(std::vector<QModelIndex> *out, const QModelIndex &parent, int first,
                                                    int last) const
{
  // The parent's bucket is looked up once here, instead of once per row as index() would do.
  const uint64_t key = bucket_key_of_index(parent);
  bucket_data_t *bucket = key != no_key ? engine_->filtered_bucket(key) : nullptr;
  if ( bucket == nullptr || columnCount(parent) <= 0 )
    return;
  const int count = rowCount(parent);
  const int end = last < count ? last + 1 : count; // last + 1 would overflow for INT_MAX
  // For example, with five rows, first -3 and last 10 give rows 0 to 4; with last below first
  // nothing is added.
  first = std::max(first, 0);
  if ( end <= first )
    return;
  out->reserve(out->size() + size_t(end - first));
  // Rows whose index comes back invalid are skipped, not added as empty indexes.
  for ( int row = first; row < end; ++row )
    if ( QModelIndex index = index_in_bucket(*bucket, key, row, 0); index.isValid() )
      out->push_back(index);
}

int filtered_item_view_model_t::rowCount(const QModelIndex &parent) const
{
  // Only column-0 indexes have children.
  if ( parent.column() > 0 )
    return 0;
  const uint64_t key = bucket_key_of_index(parent);
  if ( key == no_key )
    return 0;
  // While tell_row_count is between begin and end for this bucket, the count the views know is
  // answered, not the bucket's new one.
  if ( key == told_key_ )
    return told_count_;
  const bucket_data_t *bucket = engine_->filtered_bucket(key);
  return bucket != nullptr ? bucket_row_count(*bucket) : 0;
}

QVariant filtered_item_view_model_t::data(const QModelIndex &index, int role) const
{
  if ( !index.isValid() )
    return {};
  // Checked against the bucket's current count, not rowCount, so a row known to the views but
  // already gone yields no data.
  const uint64_t key = bucket_key_of_index(index.parent());
  bucket_data_t *bucket = key != no_key ? engine_->filtered_bucket(key) : nullptr;
  // A row the views still know while its removal is being told has no data any more.
  if ( bucket == nullptr || index.row() >= bucket_row_count(*bucket) )
    return {};
  return bucket_item_data(*bucket, index, role);
}

QVariant filtered_item_view_model_t::styled_data(int role, uint64_t key, const QModelIndex &index) const
{
  const item_info_t &row = engine_->row_texts(key);
  switch ( role )
  {
    case Qt::DecorationRole:
    {
      // An icon is given only in column 0, for a non-negative icon id, and when an application
      // object exists.
      app_t *app = current_app();
      if ( index.column() != 0 || row.icon < 0 || app == nullptr )
        return {};
      return app->icon_by_id(row.icon);
    }
    case Qt::FontRole:
    {
      // With no row attributes and no engine-wide italics, no font is returned, so the view's own
      // font applies.
      const bool all_italic = (engine_->engine_flags() & engine_rows_italic) != 0;
      if ( row.attributes == 0 && !all_italic )
        return {};
      // The font starts from the model's QObject parent when that parent is a widget, and from a
      // default QFont otherwise.
      const auto *owner = qobject_cast<const QWidget *>(QObject::parent());
      QFont font = owner != nullptr ? owner->font() : QFont();
      if ( (row.attributes & row_bold) != 0 )
        font.setWeight(QFont::Bold);
      if ( (row.attributes & row_italic) != 0 || all_italic )
        font.setItalic(true);
      if ( (row.attributes & row_underline) != 0 )
        font.setUnderline(true);
      if ( (row.attributes & row_strike_out) != 0 )
        font.setStrikeOut(true);
      return font;
    }
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
    {
      // Grey rows take dark grey text before any background is consulted. Their background role
      // still gets the colour below.
      if ( role == Qt::ForegroundRole && (row.attributes & row_grey) != 0 )
        return QColor(Qt::darkGray);
      // The row's own background goes in, and a colour from a matching highlight condition may
      // come out. For example, no_bgr_color means no value for either role.
      const uint32_t background = engine_->row_filter_result_cached(key, uint32_t(row.background));
      if ( background == no_bgr_color )
        return {};
      const QColor colour = color_of_bgr(background);
      // The text colour is derived from the background, so highlighted rows stay legible.
      if ( role == Qt::ForegroundRole )
        return contrasting_text_color(colour);
      return QBrush(colour);
    }
    default:
      return {};
  }
}

// For example, a known count of 3 and a new count of 5 become beginInsertRows(parent, 3, 4). A
// known count of 5 and a new count of 2 become beginRemoveRows(parent, 2, 4). Equal counts tell
// nothing.
void filtered_item_view_model_t::tell_row_count(const QModelIndex &parent, uint64_t bucket_key, int known_count,
                                                int new_count)
{
  // Until the change is told, the views still see the count they know.
  told_key_ = bucket_key;
  told_count_ = known_count;
  if ( new_count > known_count )
  {
    beginInsertRows(parent, known_count, new_count - 1);
    // told_key_ is cleared before the end call, so views that re-read rowCount after the change
    // see the new count.
    told_key_ = no_key;
    endInsertRows();
  }
  else if ( new_count < known_count )
  {
    beginRemoveRows(parent, new_count, known_count - 1);
    told_key_ = no_key;
    endRemoveRows();
  }
  // Also clears the override when the counts were equal and nothing was told.
  told_key_ = no_key;
}

void filtered_item_view_model_t::sync_bucket_rows(view_selection_records_t *records, const QModelIndex &parent,
                                                  const view_bucket_record_t &record, const bucket_data_t *current,
                                                  QAbstractItemView *view)
{
  // A bucket the engine no longer holds is neither counted nor selected.
  const bucket_data_t *bucket = engine_->filtered_bucket(record.key);
  if ( bucket == nullptr )
    return;
  // record.shown is what the view showed when the snapshot was taken; rows_in_view is what it must
  // show now.
  tell_row_count(parent, record.key, int(record.shown), int(bucket->rows_in_view(view)));

  QItemSelection selection;
  QModelIndex current_index;
  bucket->select_in_view(view, parent, record.selected.get(), current, &selection, &current_index);
  add_view_selection(records, view, selection, current_index);
}
