// The rows of one bucket of a filtered view and the snapshot of a view.
#include "views/filter/filtered_bucket.h"

#include <QAbstractItemView>

#include <algorithm>
#include <unordered_map>
#include <utility>

// Looks the shown row up in the row cache by its row key, so each call costs one cache search.
item_info_t *bucket_data_t::cached_row(row_cache_t &cache, size_t shown) const
{
  const auto found = cache.find(row_key(shown));
  return found != cache.end() ? &found->second : nullptr;
}

// The default walk: one cache search per shown row, in shown order, so the result always has
// shown_count() entries.
std::vector<item_info_t *> bucket_data_t::cached_rows(row_cache_t &cache) const
{
  std::vector<item_info_t *> rows(shown_count());
  for ( size_t i = 0; i < rows.size(); ++i )
    rows[i] = cached_row(cache, i);
  return rows;
}

// The view is ignored here, so every shown row is counted.
size_t bucket_data_t::rows_in_view(QAbstractItemView * /*view*/) const
{
  return shown_count();
}

// A linear scan that returns the first shown position holding the key; an empty bucket always
// gives -1.
ptrdiff_t bucket_data_t::shown_position_of(uint64_t key) const
{
  for ( size_t i = 0, n = shown_count(); i < n; ++i )
    if ( row_key(i) == key )
      return ptrdiff_t(i);
  return -1;
}

// Rows are matched by row key rather than by position, because the records' rows may sit at other
// places after filtering. Rows of `selected` that are not shown here are skipped.
void bucket_data_t::select_in_view(QAbstractItemView *view, const QModelIndex &parent, const bucket_data_t *selected,
                                   const bucket_data_t *current, QItemSelection *selection,
                                   QModelIndex *current_index) const
{
  const QAbstractItemModel *model = view->model();
  if ( selected != nullptr && selected->shown_count() > 0 )
  {
    // A key-to-position map of this bucket's shown rows, so each selected row costs one lookup
    // instead of a scan. With a repeated key, emplace keeps the first position.
    std::unordered_map<uint64_t, int> rows;
    rows.reserve(shown_count());
    for ( size_t i = 0, n = shown_count(); i < n; ++i )
      rows.emplace(row_key(i), int(i));
    for ( size_t i = 0, n = selected->shown_count(); i < n; ++i )
      if ( const auto found = rows.find(selected->row_key(i)); found != rows.end() )
      {
        const QModelIndex index = model->index(found->second, 0, parent);
        selection->select(index, index);
      }
  }
  // Only the first row of `current` counts; when it is not shown here, *current_index is left as
  // it was.
  if ( current != nullptr && current->shown_count() > 0 )
    if ( const ptrdiff_t at = shown_position_of(current->row_key(0)); at >= 0 )
      *current_index = model->index(int(at), 0, parent);
}

namespace {

// The strategy's view of a bucket: the cached rows of the shown positions, looked up once, at the first
// question (a comparison must not search the row cache).
class shown_rows_t final : public bucket_rows_t
{
public:
  shown_rows_t(const bucket_data_t &bucket, row_cache_t &cache) : bucket_(bucket), cache_(cache) {}
  // The first call looks every shown row up at once and keeps the result. Later calls only index
  // it, and positions past the shown count give null.
  item_info_t *cached_row(uint64_t position) override
  {
    if ( !looked_up_ )
    {
      rows_ = bucket_.cached_rows(cache_);
      looked_up_ = true;
    }
    return position < rows_.size() ? rows_[position] : nullptr;
  }
  std::vector<item_info_t *> cached_rows(std::span<const uint64_t> positions) override
  {
    // Every position once and in order (a bucket before its sort): the bucket's own lookup answers, and no
    // second list is made.
    bool all_in_order = !looked_up_ && positions.size() == bucket_.shown_count();
    for ( size_t i = 0; all_in_order && i < positions.size(); ++i )
      all_in_order = positions[i] == i;
    // For example, positions {0, 1, 2} on a bucket showing three rows, asked before any single
    // lookup.
    if ( all_in_order )
      return bucket_.cached_rows(cache_);
    // Otherwise each position goes through cached_row, so the full lookup is done at most once and
    // reused.
    std::vector<item_info_t *> rows(positions.size());
    for ( size_t i = 0; i < positions.size(); ++i )
      rows[i] = cached_row(positions[i]);
    return rows;
  }
  row_cache_t *row_cache() override { return &cache_; }

private:
  const bucket_data_t &bucket_;
  row_cache_t &cache_;
  std::vector<item_info_t *> rows_;
  bool looked_up_ = false;
};

} // namespace

// The wrapper lives only for this call, so its cached row pointers never outlive the sort.
void bucket_data_t::sort_rows(row_cache_t &cache, const bucket_sorting_strategy_t &strategy,
                              std::span<uint64_t> positions, size_t first) const
{
  shown_rows_t rows(*this, cache);
  strategy.sort(rows, positions, first);
}

// The positions count rows shown now, so they are translated through the current map before it is
// replaced, and successive calls compose. For example, map {4, 7, 9} with positions {2, 0} becomes
// {9, 4}. The new map is built aside because source_row reads map_ during the loop.
void keyed_bucket_t::set_shown_rows(std::span<const uint32_t> positions)
{
  std::vector<uint32_t> map;
  map.reserve(positions.size());
  for ( const uint32_t shown : positions )
    map.push_back(uint32_t(source_row(shown)));
  map_ = std::move(map);
  mapped_ = true;
}

std::vector<item_info_t *> keyed_bucket_t::cached_rows(row_cache_t &cache) const
{
  // The shown place of each source row, then one walk of the source rows.
  constexpr uint32_t not_shown = ~uint32_t(0);
  // Indexed by source row; all ones marks a source row that is not shown.
  std::vector<uint32_t> shown_at(keys_.size(), not_shown);
  const size_t n = shown_count();
  size_t placed = 0;
  // For example, with five source rows and map {3, 1}: shown_at becomes {-, 1, -, 0, -}, and
  // placed is 2.
  for ( size_t i = 0; i < n; ++i )
    if ( uint32_t &at = shown_at[source_row(i)]; at == not_shown )
    {
      at = uint32_t(i);
      ++placed;
    }
  if ( placed != n ) // a source row shown twice: one search per shown row
    return bucket_data_t::cached_rows(cache);
  // The walk in source order fills rows[1] and then rows[0] in that example. Rows the cache lacks
  // stay null.
  std::vector<item_info_t *> rows(n, nullptr);
  for ( size_t source = 0; source < keys_.size(); ++source )
    if ( shown_at[source] != not_shown )
      if ( const auto found = cache.find(keys_[source]); found != cache.end() )
        rows[shown_at[source]] = &found->second;
  return rows;
}

// No keys, no leading rows and no map, so rows added with add_row_of are shown in the order they
// are added.
std::unique_ptr<bucket_data_t> keyed_bucket_t::empty_clone() const
{
  return std::make_unique<keyed_bucket_t>(std::vector<uint64_t>(), 0);
}

// Only the key is copied; the cached row is found later through the row cache.
void keyed_bucket_t::add_row_of(const bucket_data_t &from, size_t shown)
{
  keys_.push_back(from.row_key(shown));
}

// A linear search that returns the first record with that key.
const view_bucket_record_t *view_snapshot_t::record_of(uint64_t key) const
{
  for ( const view_bucket_record_t &record : buckets )
    if ( record.key == key )
      return &record;
  return nullptr;
}

void view_snapshot_t::swap(view_snapshot_t &other) noexcept
{
  buckets.swap(other.buckets);
  current.swap(other.current);
  std::swap(words, other.words);
}

// With no selection and no valid current index, no record is made for the view.
void add_view_selection(view_selection_records_t *records, QAbstractItemView *view, const QItemSelection &selection,
                        const QModelIndex &current)
{
  if ( selection.isEmpty() && !current.isValid() )
    return;
  view_selection_record_t *mine = nullptr;
  // The loop does not stop at a hit, so with several records for one view the last one is used.
  for ( view_selection_record_t &record : *records )
    if ( record.view == view )
      mine = &record;
  if ( mine == nullptr )
    mine = &records->emplace_back(view_selection_record_t {view, {}, {}});
  // Select with Rows widens each range to whole rows before merging it into the record.
  mine->selection.merge(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The first valid current index recorded for a view wins; later ones are dropped.
  if ( current.isValid() && !mine->current.isValid() )
    mine->current = current;
}
