// The flat root bucket of a chooser's table.
#include "views/chooser/chooser_flat_bucket.h"

#include <QAbstractItemView>

#include <algorithm>

// Makes a bucket that is listed from the start, so shown_count and row_key read rows_ directly and
// count_ stays 0.
chooser_flat_bucket_data_t::chooser_flat_bucket_data_t(std::vector<uint64_t> rows, int column)
  : rows_(std::move(rows)), listed_(true), column_(column)
{
}

void chooser_flat_bucket_data_t::set_shown_rows(std::span<const uint32_t> positions)
{
  // The new list is built on the side because row_key must still read the old order (or the
  // implicit range 0 .. count - 1) while positions are translated. Example: unlisted with count 5
  // and positions {4, 1} gives rows {4, 1}. Afterwards the bucket is always listed.
  std::vector<uint64_t> rows;
  rows.reserve(positions.size());
  for ( const uint32_t shown : positions )
    rows.push_back(row_key(shown));
  rows_ = std::move(rows);
  listed_ = true;
}

std::vector<item_info_t *> chooser_flat_bucket_data_t::cached_rows(row_cache_t &cache) const
{
  // Filled in order, not cleared first: a million rows make an 8 MB list.
  const size_t count = shown_count();
  std::vector<item_info_t *> rows;
  rows.reserve(count);
  for ( size_t i = 0; i < count; ++i )
  {
    // While unlisted, position i is its own chooser index, so i is the key. A row with no cache
    // entry gives a null slot, which keeps the result aligned with shown positions.
    const auto found = cache.find(listed_ ? rows_[i] : uint64_t(i));
    rows.push_back(found != cache.end() ? &found->second : nullptr);
  }
  return rows;
}

int64_t chooser_flat_bucket_data_t::position_of(uint64_t row) const
{
  // An unlisted row is its own position whenever it is below the count. A listed bucket needs a
  // linear search, one pass per call.
  if ( !listed_ )
    return row < count_ ? int64_t(row) : -1;
  const auto found = std::find(rows_.begin(), rows_.end(), row);
  return found != rows_.end() ? int64_t(found - rows_.begin()) : -1;
}

void chooser_flat_bucket_data_t::select_in_view(QAbstractItemView *view, const QModelIndex &parent,
                                                const bucket_data_t *selected, const bucket_data_t *current,
                                                QItemSelection *selection, QModelIndex *current_index) const
{
  const QAbstractItemModel *model = view->model();
  const int last_column = model->columnCount(parent) - 1;
  // The column is clamped to the model's range: a column_ of 7 in a 3-column model places
  // selections in column 2, and a model with no columns uses 0.
  const int column = std::clamp(column_, 0, std::max(last_column, 0));
  std::vector<uint64_t> wanted = rows_of_bucket(selected);
  if ( !wanted.empty() )
  {
    // Sorting the wanted rows serves both branches. The listed branch can binary-search each shown
    // row. The unlisted branch gets ascending positions, so a duplicate is always next to its
    // twin.
    std::sort(wanted.begin(), wanted.end());
    // The selected positions in display order: directly while the rows are in order, else by walking them.
    std::vector<size_t> positions;
    if ( !listed_ )
    {
      for ( const uint64_t row : wanted )
        if ( row < count_ && (positions.empty() || positions.back() != row) )
          positions.push_back(size_t(row));
    }
    else
    {
      for ( size_t i = 0; i < rows_.size(); ++i )
        if ( std::binary_search(wanted.begin(), wanted.end(), rows_[i]) )
          positions.push_back(i);
    }
    // Consecutive positions are merged into one range each. Example: positions {2, 3, 4, 7} give
    // the ranges 2..4 and 7..7, both in the chosen column.
    for ( size_t i = 0; i < positions.size(); )
    {
      size_t end = i + 1;
      while ( end < positions.size() && positions[end] == positions[end - 1] + 1 )
        ++end;
      selection->append(QItemSelectionRange(model->index(int(positions[i]), column, parent),
                                            model->index(int(positions[end - 1]), column, parent)));
      i = end;
    }
  }
  // The current record's first row names the current row. current_index is set only when that row
  // is shown here; otherwise it is left as the caller passed it.
  if ( current != nullptr && current->shown_count() > 0 )
    if ( const int64_t at = position_of(current->row_key(0)); at >= 0 )
      *current_index = model->index(int(at), column, parent);
}

std::unique_ptr<bucket_data_t> chooser_flat_bucket_data_t::empty_clone() const
{
  // The clone starts listed and empty, so add_row_of appends straight to it and keeps the column.
  return std::make_unique<chooser_flat_bucket_data_t>(std::vector<uint64_t>(), column_);
}

void chooser_flat_bucket_data_t::add_row_of(const bucket_data_t &from, size_t shown)
{
  // An unlisted bucket first spells out its implicit rows so the new key follows them. Example:
  // count 3, then adding key 9, gives {0, 1, 2, 9}.
  if ( !listed_ )
  {
    rows_.clear();
    for ( uint64_t row = 0; row < count_; ++row )
      rows_.push_back(row);
    listed_ = true;
  }
  rows_.push_back(from.row_key(shown));
}

std::vector<uint64_t> rows_of_bucket(const bucket_data_t *bucket)
{
  std::vector<uint64_t> rows;
  if ( bucket == nullptr )
    return rows;
  rows.reserve(bucket->shown_count());
  for ( size_t i = 0, n = bucket->shown_count(); i < n; ++i )
    rows.push_back(bucket->row_key(i));
  return rows;
}
