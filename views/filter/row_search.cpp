// The row search of filtered views.
#include "views/filter/row_search.h"

#include "ui/app_base.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <utility>

namespace {

// This is the number of rows between cancellation polls. The visit count starts at zero, so the
// first row polls too.
constexpr int cancel_poll_interval = 100;

// A folder the walk goes into: one that has rows now. A folder that only promises rows (a lazily loaded
// one not loaded yet) is passed over like a row without children.
bool has_rows(const QAbstractItemModel *model, const QModelIndex &index)
{
  return model->rowCount(index) > 0;
}

} // namespace

qmodel_rows_scanner_t::qmodel_rows_scanner_t(const QModelIndex &root, const QAbstractItemModel *model, int flags,
                                             QString text, const QModelIndex &start)
  : root_(root), model_(model), flags_(flags), text_(std::move(text)), start_(start)
{
}

int qmodel_rows_scanner_t::test(const QModelIndex &index)
{
  // Returning -1 ends the walk as stopped, which jump_match does not treat as a miss to wrap from.
  if ( visits_++ % cancel_poll_interval == 0 && _base_app_mixin_t::is_long_op_cancelled() )
    return -1;
  // The start row is checked before its texts. The first walk with skip_start passes over it, and
  // the wrapped walk with stop_at_start ends there unfound, so no row is tested twice.
  if ( index == start_ )
  {
    if ( skip_ == skip_start )
      return 0;
    if ( skip_ == stop_at_start )
      return -1;
  }
  const bool backwards = (flags_ & jump_backwards) != 0;
  int first = 0;
  // The column count is taken at the row's own level, since each parent may have its own count.
  int last = model_->columnCount(index.parent()) - 1;
  // With jump_one_column only the column in bits 24-31 is tested; for example,
  // jump_column_flags(3) tests column 3 alone.
  if ( (flags_ & jump_one_column) != 0 )
    first = last = (flags_ >> 24) & 0xFF;
  for ( int i = first; i <= last; ++i )
  {
    // Going backwards, the columns are also tried last to first: first 0 and last 2 give 2, 1, 0.
    const int column = backwards ? last - (i - first) : i;
    const QString cell = model_->index(index.row(), column, index.parent()).data(Qt::DisplayRole).toString();
    const bool hit = (flags_ & jump_prefix) != 0 ? cell.startsWith(text_, Qt::CaseInsensitive)
                                                 : cell.contains(text_, Qt::CaseInsensitive);
    if ( hit )
    {
      // The visited index is kept, which is always column 0, whichever column matched.
      found_ = index;
      return 1;
    }
  }
  return 0;
}

QModelIndex qmodel_rows_scanner_t::next(const QModelIndex &index) const
{
  // This is pre-order: a folder that has rows goes to its first child before its next sibling.
  if ( has_rows(model_, index) )
    return model_->index(0, 0, index);
  // Otherwise the walk climbs until a level has a next sibling. Reaching the root, or an invalid
  // parent, ends the walk with an invalid index.
  for ( QModelIndex at = index; at.isValid() && at != root_; at = at.parent() )
  {
    const QModelIndex parent = at.parent();
    if ( at.row() + 1 < model_->rowCount(parent) )
      return model_->index(at.row() + 1, 0, parent);
  }
  return {};
}

QModelIndex qmodel_rows_scanner_t::previous(const QModelIndex &index) const
{
  const QModelIndex parent = index.parent();
  // The first row of a level steps up to its parent, except directly under the root, where the
  // walk ends.
  if ( index.row() == 0 )
    return parent == root_ ? QModelIndex() : parent;
  QModelIndex at = model_->index(index.row() - 1, 0, parent);
  // A previous sibling with rows is descended to its deepest last row, which is the row shown just
  // above in pre-order.
  while ( has_rows(model_, at) )
    at = model_->index(model_->rowCount(at) - 1, 0, at);
  return at;
}

int qmodel_rows_scanner_t::walk(const QModelIndex &from, skip_state_t skip)
{
  skip_ = skip;
  const bool backwards = (flags_ & jump_backwards) != 0;
  // An invalid index from next or previous ends the walk with 0.
  for ( QModelIndex at = from; at.isValid(); at = backwards ? previous(at) : next(at) )
  {
    const int answer = test(at);
    if ( answer != 0 )
      return answer;
  }
  return 0;
}

QModelIndex first_or_last_index(const QAbstractItemView *view, int flags)
{
  const QAbstractItemModel *model = view->model();
  const QModelIndex root = view->rootIndex();
  if ( model == nullptr || model->rowCount(root) == 0 )
    return {};
  if ( (flags & jump_backwards) == 0 )
    return model->index(0, 0, root);
  QModelIndex at = model->index(model->rowCount(root) - 1, 0, root);
  while ( has_rows(model, at) )
    at = model->index(model->rowCount(at) - 1, 0, at);
  return at;
}

bool jump_match(QAbstractItemView *view, const QString &text, int flags)
{
  QItemSelectionModel *selection = view->selectionModel();
  const QAbstractItemModel *model = view->model();
  if ( selection == nullptr || model == nullptr )
    return false;
  // The current index may sit in any column. The walk visits column-0 indexes only, so the start
  // is moved to column 0 below; otherwise it could never equal a visited row.
  QModelIndex start = selection->currentIndex();
  bool fresh = false;
  if ( !start.isValid() )
  {
    const QModelIndexList selected = selection->selectedRows();
    if ( !selected.isEmpty() )
      start = selected.first();
    else
    {
      start = first_or_last_index(view, flags);
      // A fresh start already sits at one end, so no wrap follows it. With jump_after_current,
      // that first or last row itself is passed over.
      fresh = true;
    }
  }
  if ( start.isValid() && start.column() != 0 )
    start = start.sibling(start.row(), 0);
  // The mark is cleared before any walk, so a cancellation left from an earlier operation does not
  // stop this one at its first poll.
  _base_app_mixin_t::clear_long_op_cancellation();
  if ( !start.isValid() )
    return false;
  qmodel_rows_scanner_t scanner(view->rootIndex(), model, flags, text, start);
  int answer = scanner.walk(start, (flags & jump_after_current) != 0 ? qmodel_rows_scanner_t::skip_start
                                                                     : qmodel_rows_scanner_t::test_start);
  // Only a walk that ran out of rows goes round: a cancelled one ends the search.
  if ( answer == 0 && !fresh && (flags & jump_wrap) != 0 )
    answer = scanner.walk(first_or_last_index(view, flags), qmodel_rows_scanner_t::stop_at_start);
  // Both a stop and a miss give false; -1 from the wrapped walk means it came back round to the
  // start.
  const bool found = answer > 0;
  if ( found )
    selection->setCurrentIndex(scanner.found(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                                  | QItemSelectionModel::Current);
  return found;
}
