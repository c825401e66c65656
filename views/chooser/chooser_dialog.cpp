// The modal chooser dialog.
#include "views/chooser/chooser_dialog.h"

#include "ui/app_base.h"
#include "ui/docks/desktop_widgets.h"
#include "ui/layout_helpers.h"
#include "ui/ui_action.h"
#include "ui/widget_factory.h"
#include "views/chooser/chooser_table.h"
#include "views/chooser/chooser_widget.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QResizeEvent>

#include <cstring>
#include <memory>

namespace {

// The dialog gets the current application's active window as its parent, or no parent when there
// is no application.
QWidget *dialog_parent()
{
  app_t *app = current_app();
  return app != nullptr ? app->active_window() : nullptr;
}

} // namespace

TChooserDialog::TChooserDialog(chooser_widget_t *widget) : ui_dialog_t(dialog_parent()), chooser_widget_(widget)
{
  // The dialog takes the widget's size and holds it as a child at the origin. Its event filter
  // lets the widget's own closing end the dialog, and accepting the dialog closes the widget.
  resize(widget->size());
  widget->setParent(this);
  widget->move(0, 0);
  widget->installEventFilter(this);
  setWindowTitle(widget->windowTitle());
  setWindowIcon(widget->windowIcon());
  // The context help button is removed and a maximize button is added.
  setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);
  import_actions();
  connect(this, &QDialog::accepted, widget, &QWidget::close);
}

bool TChooserDialog::accepts_imported_action(ui_action_t *action) const
{
  // Only actions whose names start with the seven bytes "Chooser" are imported: "ChooserX" passes,
  // "Choose" does not.
  return action != nullptr && std::strncmp(action->name().c_str(), "Chooser", 7) == 0;
}

bool TChooserDialog::eventFilter(QObject *object, QEvent *event)
{
  // The widget closes itself on OK and Cancel: that ends the run; whether it was accepted is the widget's mark.
  if ( object == chooser_widget_ && event->type() == QEvent::HideToParent )
    done(0);
  // The hide event still goes on to the base filter after done(0), so the widget keeps its normal
  // handling.
  return QDialog::eventFilter(object, event);
}

void TChooserDialog::resizeEvent(QResizeEvent *event)
{
  QDialog::resizeEvent(event);
  // The widget keeps filling the dialog, starting from the (0,0) placement the constructor gave
  // it.
  chooser_widget_->resize(event->size());
}

void TChooserDialog::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  if ( (chooser_widget_->source()->flags & chooser_quick_filter_shown) == 0 )
    chooser_widget_->setFocus();
  QTableView *table = chooser_widget_->table();
  const QModelIndexList selected = table->selectionModel()->selectedIndexes();
  // The first selected cell is scrolled into view, so a preselected row is visible when the dialog
  // opens.
  if ( !selected.isEmpty() )
    table->scrollTo(selected.front());
}

int64_t run_chooser_dialog(chooser_widget_t *widget)
{
  auto dialog = std::make_unique<TChooserDialog>(widget);
  {
    app_t *app = current_app();
    ui_widget_factory_t *factory = app != nullptr ? app->get_widget_factory() : nullptr;
    // The application factory's exec control, if there is one, lives only around exec and is
    // released before the result is read.
    std::unique_ptr<ui_dialog_exec_ctl_t> control(factory != nullptr ? factory->new_dialog_exec_ctl(0) : nullptr);
    (void)dialog->exec();
  }
  // exec's return value is ignored because done(0) always ends the run. Only the widget's accepted
  // mark decides between nothing chosen and the chosen row.
  if ( widget->accepted() == 0 )
    return chooser_nothing_chosen;
  // A save-state event is sent through the widget's tree only when the widget was accepted.
  ISaveStateEvent save;
  send_event_to_widget_tree(widget, &save);
  return widget->chosen_row();
}
