// The lifetime of a model that its item view owns (the model's QObject parent is the view). Qt's item views hold
// persistent indexes of their model (the pressed, current and hovered rows, the expanded folders, the selection)
// until the last step of their own destruction, after their children were deleted: a model deleted among the view's
// children goes first, and a persistent index the model lost track of then reads the freed model.
#pragma once

#include <memory>

class QAbstractItemModel;
class QAbstractItemView;

// Takes the model the view owns out of its hands, for the caller to delete once the view is gone; null when the
// view (null or not) shows no model of its own.
[[nodiscard]] std::unique_ptr<QAbstractItemModel> take_owned_model(QAbstractItemView *view);

// For the destructor of a view that may own its model: the model goes to the view's parent, which deletes it once
// the view is gone (a parent deleting its children deletes the ones added meanwhile after them). A view without a
// parent keeps it: nothing else outlives the view.
void leave_owned_model_to_parent(QAbstractItemView *view);
