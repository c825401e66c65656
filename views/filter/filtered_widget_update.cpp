// Posted model updates of a filtered view and the synchronisation of its item views after a change.
#include "views/filter/filtered_widget_update.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QWidget>

#include <utility>

// An update may be posted only while the engine is not blocked, and then only when forced or when
// the idle bit says no update is outstanding; being blocked wins over force.
bool filtered_widget_mixin_t::update_pending(bool force) const
{
  return (flags_ & engine_blocked) == 0 && (force || (flags_ & engine_idle) != 0);
}

void filtered_widget_mixin_t::post_model_update(uint32_t reason, bool force)
{
  // Returns before taking a snapshot when no update could be posted anyway.
  if ( !update_pending(force) )
    return;
  view_snapshot_t snapshot;
  // The snapshot records the views as they are before the change, so the update can restore them
  // after the reload.
  take_snapshot(&snapshot, 7);
  post_update_strategy(make_update_strategy(&snapshot, reason), force);
}

void filtered_widget_mixin_t::post_update_strategy(std::unique_ptr<filtered_widget_mixin_update_strategy_t> strategy,
                                                   bool force)
{
  // Forcing drops an update already posted to the widget and marks the engine idle, so the fresh
  // strategy replaces it instead of being refused below; a blocked engine still refuses it.
  if ( force )
  {
    QCoreApplication::removePostedEvents(widget_, update_model_event_type);
    flags_ |= engine_idle;
  }
  // At most one update is outstanding: it needs idle set and blocked clear. A null strategy posts
  // nothing and leaves idle as it was.
  if ( (flags_ & (engine_idle | engine_blocked)) != engine_idle || strategy == nullptr )
    return;
  // While idle is clear, later unforced posts return here and at the guard above.
  flags_ &= ~engine_idle;
  if ( (flags_ & engine_strategy_flag_0x40) != 0 )
    strategy->flags |= strategy_flag_0x40;
  // The engine's no-auto-scroll setting travels as a reason bit, so apply_model_update keeps the
  // item views from scrolling during the reload.
  if ( (flags_ & engine_no_auto_scroll) != 0 )
    strategy->reason |= update_no_auto_scroll;
  // The event takes ownership of the strategy; `nested` is true when it is posted while another
  // update is being applied.
  QCoreApplication::postEvent(widget_,
                              new filtered_widget_update_model_event_t(std::move(strategy), update_nesting_ > 0));
}

bool filtered_widget_mixin_t::handle_engine_event(QWidget * /*widget*/, QEvent *event)
{
  if ( event->type() == update_model_event_type )
  {
    // A delivered update is swallowed without being applied when the engine is idle or blocked.
    if ( (flags_ & (engine_idle | engine_blocked)) != 0 )
      return true;
    auto *update = static_cast<filtered_widget_update_model_event_t *>(event);
    // Raises update_nesting_ while this update is applied, so updates posted from inside it are
    // marked nested; the guard's destructor lowers it again on every way out.
    const int nesting = update->nested ? 1 : 0;
    update_nesting_ += nesting;
    struct nesting_undo_t
    {
      int &counter;
      int by;
      ~nesting_undo_t() { counter -= by; }
    } undo {update_nesting_, nesting};
    return apply_model_update(*update->strategy);
  }
  if ( event->type() == block_updates_event_type )
  {
    // Blocking drops the pending update; afterwards posting refuses and flush_model_update returns
    // false.
    QCoreApplication::removePostedEvents(widget_, update_model_event_type);
    flags_ |= engine_blocked;
    return true;
  }
  return false;
}

bool filtered_widget_mixin_t::apply_model_update(filtered_widget_mixin_update_strategy_t &strategy)
{
  // Runs from the posted event (or a flush): a fault in it must not end the program, nor keep the next
  // update from being posted.
  bool applied = false;
  (void)guarded_step([&] {
    flags_ |= engine_applying_update;
    // Without the no-auto-scroll bit the reload runs with the views as they are.
    if ( (strategy.reason & update_no_auto_scroll) == 0 )
    {
      applied = reload_model(strategy);
      return;
    }
    // Auto-scroll comes back on whatever way the reload ends.
    struct auto_scroll_off_t
    {
      std::vector<QAbstractItemView *> views;
      std::vector<bool> scrolled;
      // Only as many views as have a recorded state are restored, so a failure partway through the
      // loop below undoes just the views already changed.
      ~auto_scroll_off_t()
      {
        for ( size_t i = 0; i < scrolled.size(); ++i )
          views[i]->setAutoScroll(scrolled[i]);
      }
    } off;
    collect_item_views(&off.views);
    for ( QAbstractItemView *view : off.views )
    {
      off.scrolled.push_back(view->hasAutoScroll());
      view->setAutoScroll(false);
    }
    applied = reload_model(strategy);
  });
  flags_ &= ~engine_applying_update;
  // Counts every attempted update, including failed ones; retake_snapshot_if_updated compares
  // against this counter.
  ++applied_updates_;
  // Runs even when the reload failed or faulted.
  on_model_loaded();
  return applied;
}

void filtered_widget_mixin_t::retake_snapshot_if_updated(view_snapshot_t *snapshot, uint64_t updates_before)
{
  // The caller passes the counter read before its own work; any update applied since then makes
  // the snapshot stale, and the swap replaces it with a fresh one.
  if ( applied_updates_ == updates_before )
    return;
  view_snapshot_t told;
  take_snapshot(&told, 7);
  snapshot->swap(told);
}

bool filtered_widget_mixin_t::flush_model_update()
{
  if ( (flags_ & engine_blocked) != 0 )
    return false;
  // An outstanding update is delivered now, synchronously, instead of waiting for the event loop.
  if ( (flags_ & engine_idle) == 0 )
    QCoreApplication::sendPostedEvents(widget_, update_model_event_type);
  // When idle is already set here, this returns true without applying anything.
  if ( (flags_ & engine_idle) != 0 )
    return true;
  // The posted update did not run (another one is being applied further up): apply a fresh one now.
  view_snapshot_t snapshot;
  take_snapshot(&snapshot, 7);
  filtered_widget_mixin_update_strategy_t strategy(&snapshot, update_flush_reason);
  return apply_model_update(strategy);
}

void filtered_widget_mixin_t::sync_views(const view_snapshot_t &snapshot, uint32_t reason)
{
  // The rows flag can be cleared early, before sync_view, when the reason carries
  // update_early_rows.
  flags_ |= engine_syncing | engine_syncing_rows;
  const bool visible = widget_->isVisible();
  const bool updates_were_enabled = widget_->updatesEnabled();
  // Painting is suspended only for a visible widget and is later put back to its previous state,
  // not simply re-enabled.
  if ( visible )
    widget_->setUpdatesEnabled(false);
  std::vector<QAbstractItemView *> views;
  collect_item_views(&views);
  // Every view's selection is cleared first, so only what sync_view records gets reselected.
  for ( QAbstractItemView *view : views )
    if ( view->selectionModel() != nullptr )
      view->selectionModel()->clearSelection();
  if ( (reason & update_early_rows) != 0 )
    flags_ &= ~engine_syncing_rows;

  view_selection_records_t fresh;
  // During a drag the records accumulate in the member drag_records and are not restored here;
  // otherwise a local list is filled and restored at once.
  view_selection_records_t &records = drag_counter > 0 ? drag_records : fresh;
  sync_view(snapshot, reason, &records);
  // Each view's model announces a layout change, so the views re-read it after the sync.
  for ( QAbstractItemView *view : views )
    if ( view->model() != nullptr )
      emit view->model()->layoutChanged();
  if ( visible )
    widget_->setUpdatesEnabled(updates_were_enabled);
  if ( drag_counter <= 0 )
  {
    restore_view_selections(records);
    forget_lost_current_row(snapshot, records);
  }
  flags_ &= ~(engine_syncing | engine_syncing_rows);
  on_view_synced();
}

// Clears the current index, with NoUpdate so the selection stays, for each record of the engine's
// view that kept a selection but has no valid current index.
void filtered_widget_mixin_t::forget_lost_current_row(const view_snapshot_t &snapshot,
                                                      const view_selection_records_t &records)
{
  // The snapshot holds the current row of the engine's own view; when the update kept that view's selection
  // but not its current row, the row is gone, and the index left current is whatever row took its place.
  QAbstractItemView *view = item_view();
  if ( snapshot.current == nullptr || view == nullptr || view->selectionModel() == nullptr )
    return;
  for ( const view_selection_record_t &record : records )
    if ( record.view == view && !record.current.isValid() && !record.selection.isEmpty() )
      view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void filtered_widget_mixin_t::restore_view_selections(view_selection_records_t &records)
{
  for ( view_selection_record_t &record : records )
  {
    QItemSelectionModel *selection = record.view->selectionModel();
    if ( selection == nullptr )
      continue;
    // Select adds to the selection, and Rows widens every index to its whole row.
    selection->select(record.selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if ( record.current.isValid() )
    {
      // Setting the current index with a selection mode would change the selection.
      const QAbstractItemView::SelectionMode mode = record.view->selectionMode();
      // The view's own selection mode is switched off while the current index is set and then
      // restored.
      record.view->setSelectionMode(QAbstractItemView::NoSelection);
      record.view->setCurrentIndex(record.current);
      record.view->setSelectionMode(mode);
    }
  }
}
