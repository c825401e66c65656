// One drag started from a filtered view.
#include "views/filter/drag_scope.h"

#include "ui/app_base.h"
#include "ui/widget_factory.h"
#include "views/filter/code_points.h"
#include "views/filter/filtered_item_view_model.h"
#include "views/filter/filtered_widget_mixin.h"

#include <QAbstractItemView>

namespace {

// The byte length of the first `points` code points of the text.
size_t bytes_of_code_points(std::string_view text, size_t points)
{
  // Steps one code point at a time and stops early at the end of the text. For example, "aé" with
  // points 2 gives 3 bytes, since é takes two bytes in UTF-8.
  const char *p = text.data();
  const char *end = text.data() + text.size();
  for ( size_t n = 0; n < points && p < end; ++n )
    step_code_point(&p, end);
  return size_t(p - text.data());
}

} // namespace

// Joins the non-empty texts of the engine's flagged column for the selected rows with ", ", inside
// "Drag '...'". With no such text the label is "Drag items".
qstring drag_label_text(filtered_widget_mixin_t &engine, const view_snapshot_t &handover)
{
  const int column = engine.flagged_column();
  qstring names;
  for ( const view_bucket_record_t &record : handover.buckets )
  {
    if ( record.selected == nullptr )
      continue;
    for ( size_t i = 0, n = record.selected->shown_count(); i < n; ++i )
    {
      // A row without a key (a folder of a tree) has no texts of its own to add.
      const uint64_t key = record.selected->row_key(i);
      if ( key == no_key )
        continue;
      const item_info_t &row = engine.row_texts(key);
      if ( column < 0 || size_t(column) >= row.texts.size() || row.texts[size_t(column)].empty() )
        continue;
      if ( !names.empty() )
        names += ", ";
      names += row.texts[size_t(column)].view();
      // Counts the code points of the whole label so far, not just the name that was added.
      const size_t points = code_points_before(names.view(), names.size());
      if ( points < drag_label_max_code_points )
        continue;
      // A label exactly at the limit is kept as it is. A longer one is cut to one code point under
      // the limit and a marker is appended.
      if ( points > drag_label_max_code_points )
      {
        names.set_length(bytes_of_code_points(names.view(), drag_label_max_code_points - 1));
        names += "\xE2\x80\xA6";
      }
      break;
    }
  }
  if ( names.empty() )
    return qstring("Drag items");
  qstring label("Drag '");
  label += names;
  label += "'";
  return label;
}

// Swaps the handover into the engine, so the caller's snapshot receives the engine's previous one.
// The counter raised here is lowered in the destructor.
drag_scope_t::drag_scope_t(filtered_widget_mixin_t *engine, QAbstractItemView *view, view_snapshot_t *handover)
  : engine_(engine)
{
  ++engine_->drag_counter;
  engine_->drag_handover.swap(*handover);
  engine_->drag_view = view;
  label_ = drag_label_text(*engine_, engine_->drag_handover);
  if ( app_t *app = current_app() )
    factory_ = app->get_widget_factory();
  // No factory means no control; the destructor checks factory_ before deleting one.
  if ( factory_ != nullptr )
    control_ = factory_->new_reversible_op_ctl("Drag items", label_.c_str());
}

drag_scope_t::~drag_scope_t()
{
  filtered_widget_mixin_t &engine = *engine_;
  QAbstractItemView *view = engine.drag_view;
  auto *model = view != nullptr ? qobject_cast<filtered_item_view_model_t *>(view->model()) : nullptr;
  // Only a drop onto a row key in a view whose model is a filtered model re-selects the rows in
  // their target bucket.
  if ( engine.drop_key != no_key && model != nullptr )
  {
    // The dropped rows now live in the target bucket: select them there.
    if ( const bucket_data_t *target = engine.filtered_bucket(engine.drop_key) )
    {
      const view_snapshot_t &handover = engine.drag_handover;
      QItemSelection selection;
      QModelIndex current;
      for ( const view_bucket_record_t &record : handover.buckets )
        target->select_in_view(view, QModelIndex(engine.drop_index), record.selected.get(), handover.current.get(),
                               &selection, &current);
      add_view_selection(&engine.drag_records, view, selection, current);
    }
  }
  // Restores every recorded selection, including the one just added, before the drag state is
  // reset.
  filtered_widget_mixin_t::restore_view_selections(engine.drag_records);
  engine.drag_records.clear();
  engine.drag_handover = view_snapshot_t();
  engine.drop_key = no_key;
  engine.drop_index = QPersistentModelIndex();
  engine.drag_view = nullptr;
  --engine.drag_counter;
  if ( factory_ != nullptr )
    factory_->delete_owned_object(control_);
}
