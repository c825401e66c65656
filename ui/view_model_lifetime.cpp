// The lifetime of a model that its item view owns.
#include "ui/view_model_lifetime.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>

std::unique_ptr<QAbstractItemModel> take_owned_model(QAbstractItemView *view)
{
  QAbstractItemModel *model = view != nullptr ? view->model() : nullptr;
  // Only a model whose QObject parent is the view is taken. A model parented elsewhere, or with no
  // parent, stays where it is and null comes back.
  if ( model == nullptr || model->parent() != view )
    return nullptr;
  model->setParent(nullptr);
  return std::unique_ptr<QAbstractItemModel>(model);
}

void leave_owned_model_to_parent(QAbstractItemView *view)
{
  QObject *parent = view != nullptr ? view->parent() : nullptr;
  if ( parent == nullptr )
    return;
  if ( std::unique_ptr<QAbstractItemModel> model = take_owned_model(view) )
    model.release()->setParent(parent);
}
