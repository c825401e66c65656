// A standalone tree widget for the tests, the tree actions' registration, and drops through a viewport.
#include "tests/views/standalone_test_widget.h"

#include "tests/views/view_actions.h"
#include "views/dirtree/dirtree_actions.h"
#include "views/dirtree/standalone_dirtree_operations.h"
#include "views/filter/filtered_widget_update.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QTest>

#include <gtest/gtest.h>

// Default options with only the allowed operation bits set.
standalone_dirtree_widget_options_t allowing(uint32_t allowed)
{
  standalone_dirtree_widget_options_t options;
  options.allowed = allowed;
  return options;
}

// When looks is given, its options are used whole and allowed is ignored; otherwise the options
// come from allowing(allowed). The base always gets 0 as its second argument.
recording_dirtree_widget_t::recording_dirtree_widget_t(const char *title, uint32_t allowed,
                                                       const standalone_dirtree_widget_options_t *looks)
  : standalone_dirtree_widget_t(title, 0, looks != nullptr ? *looks : allowing(allowed))
{
  // Gives the view a known size, so visualRect has room for the rows that click and drop_point aim
  // at.
  resize(360, 280);
}

recording_dirtree_widget_t::~recording_dirtree_widget_t()
{
  // The tester watches the model, which the widget owns: it goes first.
  tester_.reset();
}

// The widget is the model's parent, so the model lives until the widget does. A second call
// replaces tester_, which destroys the tester of the earlier model.
test_tree_model_t *recording_dirtree_widget_t::show_tree(directory_tree_t *tree, uint32_t model_options,
                                                         std::function<bool(const std::string &)> loader)
{
  auto *model = new test_tree_model_t(tree, test_tree_columns(model_options), this);
  model->loader_function = std::move(loader);
  // The tester is attached before setModel, so it checks every signal from the first reset onward;
  // in Fatal mode any inconsistency aborts the test run.
  tester_ = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  setModel(model);
  return model;
}

QModelIndex recording_dirtree_widget_t::row(const std::string &name) const
{
  const QModelIndex index = row_named(name);
  EXPECT_TRUE(index.isValid()) << name;
  return index;
}

void recording_dirtree_widget_t::click(const std::string &name, Qt::KeyboardModifiers modifiers)
{
  // visualRect is in viewport coordinates, which is why the click goes to viewport() rather than
  // to the widget.
  QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, visualRect(row(name)).center());
}

void recording_dirtree_widget_t::settle()
{
  // Posted events are delivered first, so queued update requests have reached the widget before
  // the pending update is flushed; the flush result is discarded.
  QCoreApplication::sendPostedEvents();
  (void)flush_model_update();
}

// The operation is recorded before effect runs, so a refused operation still appears in
// operations. Without an effect the answer is false.
bool recording_dirtree_widget_t::record(uint32_t kind, filtered_widget_mixin_update_strategy_t *strategy,
                                        const std::vector<qstring> &paths)
{
  operation_t operation {kind, {}};
  for ( const qstring &path : paths )
    operation.paths.emplace_back(path.view());
  operations.push_back(std::move(operation));
  return effect != nullptr && effect(kind, strategy);
}

// The selection argument is unused here and in the two overrides below; only the kind and the
// paths are recorded.
bool recording_dirtree_widget_t::create_item(filtered_widget_mixin_update_strategy_t *strategy,
                                             const dirtree_selection_t *, const std::vector<qstring> &paths)
{
  return record(standalone_dirtree_insert, strategy, paths);
}

bool recording_dirtree_widget_t::delete_items(filtered_widget_mixin_update_strategy_t *strategy,
                                              const dirtree_selection_t *, const std::vector<qstring> &paths)
{
  return record(standalone_dirtree_delete, strategy, paths);
}

bool recording_dirtree_widget_t::activate_items(filtered_widget_mixin_update_strategy_t *strategy,
                                                const dirtree_selection_t *, const std::vector<qstring> &paths)
{
  return record(standalone_dirtree_open, strategy, paths);
}

bool recording_dirtree_widget_t::reload_model(filtered_widget_mixin_update_strategy_t &strategy)
{
  // The reason is recorded before the base reload, so it is kept even when the reload itself
  // fails.
  reload_reasons.push_back(strategy.reason);
  return standalone_dirtree_widget_t::reload_model(strategy);
}

void register_tree_actions()
{
  // The filtered view actions come first; for each table entry, a name that is already registered
  // is skipped, so repeated calls across tests register nothing twice.
  register_filtered_view_actions();
  ui_action_registry_t &registry = *test_app().get_action_registry();
  for ( const std::span<const action_desc_t> table : {dirtree_action_descs(), standalone_dirtree_action_descs()} )
    for ( const action_desc_t &desc : table )
      if ( registry.find_action(desc.name) == nullptr )
        (void)registry.register_core_action(desc);
}

bool drop_onto(QAbstractItemView &view, const QMimeData &data, const QPoint &at)
{
  QWidget *viewport = view.viewport();
  // Enter, move and drop are sent in order and synchronously. The move lets the view work out the
  // drop position at the point before the drop event arrives.
  QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  return drop.isAccepted();
}

QPoint drop_point(const QAbstractItemView &view, const QModelIndex &row, drop_place_t place)
{
  // QRect::bottom() is top + height − 1. For example, a rect with top 40 and height 20 gives y 41
  // for above and y 58 for below. Both points stay inside the row, one pixel from its edge.
  const QRect rect = view.visualRect(row);
  switch ( place )
  {
    case drop_place_t::above:
      return {rect.center().x(), rect.top() + 1};
    case drop_place_t::below:
      return {rect.center().x(), rect.bottom() - 1};
    default:
      return rect.center();
  }
}
