// The form callback's side of a form: fields by id.
#include "forms/form_widget.h"

#include "core/internal_error.h"
#include "core/ui_callback.h"
#include "forms/form_chooser.h"
#include "forms/form_field_kinds.h"
#include "forms/inputs/field_widgets.h"
#include "ui/app_base.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstring>

namespace {

// The list is added entry by entry as UTF-8 after clearing, so a null list leaves the combo empty
// rather than keeping its old items.
void refill_combo(QComboBox *combo, const qvector<qstring> *list)
{
  combo->clear();
  if ( list != nullptr )
    for ( const qstring &entry : *list )
      combo->addItem(QString::fromUtf8(entry.c_str()));
}

} // namespace

// Scans the records in order and stops at the first whose id is field_id or its negation; the
// negation answers -1, so with records {-5, 5} id 5 is not found. A match whose widget is null
// also answers -1, so no caller ever gets an index to a record without a widget.
int form_actions_impl_t::find_control(int field_id) const
{
  const auto &controls = form_->controls_;
  for ( size_t i = 0; i < controls.size(); ++i )
  {
    if ( controls[i].id == field_id )
      return controls[i].widget != nullptr ? int(i) : -1;
    if ( field_id != 0 && controls[i].id == -field_id )
      return -1;
  }
  return -1;
}

bool form_actions_impl_t::read_value(int field_id, void *out, size_t size, bool typed)
{
  const int index = find_control(field_id);
  if ( index < 0 )
    return false;
  const form_control_t &control = form_->controls_[size_t(index)];
  const form_field_kind_t &kind = form_item_kind(control.type);
  // The getter must match the field: typed readers serve only text kinds and untyped readers only
  // the others. A mismatch warns, naming the getter to use, and fails.
  if ( kind.text_kind != typed )
  {
    const char *name = kind.name;
    if ( name == nullptr )
      interr(2509);
    warning_printf("Bad 'get' method for the field with id %d. You should use the get_%s_value() method", field_id,
                   name);
    return false;
  }
  // Typed reads take the caller's size and refuse 0; untyped reads always use the size the field's
  // kind, length and flags define.
  if ( typed && size == 0 )
    return false;
  if ( !typed )
    size = form_value_size(control.type, control.max_length, control.flags);
  // For a relative input with flags 1 and a stored value, the stored value's first 8 bytes are
  // copied into out before the read.
  if ( control.flags == 1 && control.value != nullptr && kind.relative_input )
    std::memcpy(out, control.value, 8);
  // The last argument is true only while closing is zero.
  return form_->read_control_value(control, out, size, closing == 0);
}

bool form_actions_impl_t::read_field_value(int field_id, void *out)
{
  // Size 0 here is replaced inside read_value by the field's own size.
  return read_value(field_id, out, 0, false);
}

bool form_actions_impl_t::read_field_value_typed(int field_id, void *out, size_t size)
{
  return read_value(field_id, out, size, true);
}

bool form_actions_impl_t::write_field_value(int field_id, const void *value)
{
  const int index = find_control(field_id);
  return index >= 0 && form_->write_control_value(form_->controls_[size_t(index)], value);
}

// Visits a radio or check group's buttons, or else the widget itself, and then every extra widget
// of the record (a buddy label, a browse button or a group box). It answers true once the id is
// found, even when the widget is neither kind.
template <typename Apply>
bool form_actions_impl_t::apply_to_field(int field_id, Apply apply)
{
  const int index = find_control(field_id);
  if ( index < 0 )
    return false;
  const form_control_t &control = form_->controls_[size_t(index)];
  if ( auto *group = qobject_cast<QButtonGroup *>(control.widget) )
  {
    for ( QAbstractButton *button : group->buttons() )
      apply(button);
  }
  else if ( auto *widget = qobject_cast<QWidget *>(control.widget) )
  {
    apply(widget);
  }
  for ( QWidget *extra : control.extra )
    apply(extra);
  return true;
}

bool form_actions_impl_t::enable_field(int field_id, bool enable)
{
  return apply_to_field(field_id, [enable](QWidget *w) { w->setEnabled(enable); });
}

bool form_actions_impl_t::show_field(int field_id, bool show)
{
  // The zero-delay timer runs after the visibility change has been applied. Both the QPointer and
  // the timer's context object drop the call if the dialog is deleted before it fires.
  const bool found = apply_to_field(field_id, [show](QWidget *w) { w->setVisible(show); });
  if ( found && form_->host_ != nullptr )
  {
    QPointer<QDialog> host = form_->host_;
    QTimer::singleShot(0, host, [host] {
      // The form dialog resizes itself there; a plain dialog has no such slot.
      if ( host != nullptr && host->metaObject()->indexOfMethod("on_child_visibility_changed()") >= 0 )
        QMetaObject::invokeMethod(host, "on_child_visibility_changed");
    });
  }
  return found;
}

// While the form is hidden no widget has focus, so the answer is the widget that focus_field chose
// as the start. Button groups fail the QWidget cast and are skipped; their buttons have records of
// their own.
int form_actions_impl_t::focused_field_id()
{
  for ( const form_control_t &control : form_->controls_ )
  {
    auto *widget = qobject_cast<QWidget *>(control.widget);
    if ( widget == nullptr )
      continue;
    if ( form_->isVisible() ? widget->hasFocus() : widget == form_->start_widget_ )
      return control.id;
  }
  return -1;
}

bool form_actions_impl_t::focus_field(int field_id)
{
  const int index = find_control(field_id);
  if ( index < 0 )
    return false;
  const form_control_t &control = form_->controls_[size_t(index)];
  // Labels never take focus. A group focuses its checked button, or else its first one; an empty
  // group fails.
  if ( form_item_kind(control.type).is_label )
    return false;
  QWidget *widget = qobject_cast<QWidget *>(control.widget);
  if ( widget == nullptr )
  {
    if ( auto *group = qobject_cast<QButtonGroup *>(control.widget) )
      widget = group->checkedButton() != nullptr ? group->checkedButton() : group->buttons().value(0);
    if ( widget == nullptr )
      return false;
  }
  // A hidden form remembers the widget as its start widget instead of focusing it now.
  if ( form_->isVisible() )
    widget->setFocus(Qt::OtherFocusReason);
  else
    form_->start_widget_ = widget;
  return true;
}

void form_actions_impl_t::reload_field(int field_id)
{
  const int index = find_control(field_id);
  if ( index < 0 )
    return;
  form_control_t &control = form_->controls_[size_t(index)];
  // List kinds keep their entries in control.second and rebuild the combo from them; choosers
  // reload into their container's content.
  if ( form_item_kind(control.type).has_item_list )
  {
    refill_combo(static_cast<QComboBox *>(control.widget), static_cast<qvector<qstring> *>(control.second));
  }
  else if ( control.chooser != nullptr )
  {
    if ( auto *container = qobject_cast<labeled_group_box_t *>(control.widget) )
      control.chooser->reload(container->content());
  }
}

void form_actions_impl_t::close_form(bool ok)
{
  if ( form_->host_ != nullptr )
  {
    // In a dialog the result is 1 for ok and -1 otherwise.
    form_->host_->done(ok ? 1 : -1);
    return;
  }
  // A docked form goes with its dock, deleted later: the caller may be the form's own callback.
  if ( app_t *app = current_app() )
    app->close_hosted_widget(form_, close_widget_deferred);
  else
    form_->close();
}

QPushButton *form_actions_impl_t::dialog_button(int which) const
{
  if ( form_->button_box_ == nullptr )
    return nullptr;
  // 0 is Yes, 1 Cancel and 2 No; any other value, or a box without that button, answers null.
  switch ( which )
  {
    case 0:
      return form_->button_box_->button(QDialogButtonBox::Yes);
    case 1:
      return form_->button_box_->button(QDialogButtonBox::Cancel);
    case 2:
      return form_->button_box_->button(QDialogButtonBox::No);
    default:
      return nullptr;
  }
}

bool form_actions_impl_t::switch_dialog_button(int which, bool enable)
{
  QPushButton *button = dialog_button(which);
  if ( button == nullptr )
    return false;
  button->setEnabled(enable);
  return true;
}

bool form_actions_impl_t::dialog_button_enabled(int which)
{
  QPushButton *button = dialog_button(which);
  return button != nullptr && button->isEnabled();
}

QWidget *form_actions_impl_t::field_widget(int field_id, qvector<qstring> *items)
{
  const int index = find_control(field_id);
  if ( index < 0 )
    return nullptr;
  form_control_t &control = form_->controls_[size_t(index)];
  // The caller's items are swapped in, so the caller gets back the old entries, and the combo is
  // refilled from the new ones.
  if ( form_item_kind(control.type).has_item_list && items != nullptr && control.second != nullptr )
  {
    static_cast<qvector<qstring> *>(control.second)->swap(*items);
    refill_combo(static_cast<QComboBox *>(control.widget), static_cast<qvector<qstring> *>(control.second));
  }
  return qobject_cast<QWidget *>(control.widget);
}

bool form_actions_impl_t::set_field_label(int field_id, const qstring &text)
{
  const int index = find_control(field_id);
  if ( index < 0 )
    return false;
  const form_control_t &control = form_->controls_[size_t(index)];
  auto *container = qobject_cast<labeled_group_box_t *>(control.widget);
  // Only container kinds whose widget is a labeled group box take a label.
  if ( container == nullptr || !form_item_kind(control.type).container )
    return false;
  container->set_label(text.c_str(), true);
  return true;
}

QTabWidget *form_actions_impl_t::tab_page(int tab_id, int page) const
{
  const int index = find_control(tab_id);
  // The single tab control carries the id of the latest tab marker, because add_tab_page
  // overwrites it. A page outside 0..count-1 answers null.
  if ( index < 0 || form_->controls_[size_t(index)].type != '=' )
    return nullptr;
  auto *tabs = static_cast<QTabWidget *>(form_->controls_[size_t(index)].widget);
  return page >= 0 && page < tabs->count() ? tabs : nullptr;
}

bool form_actions_impl_t::set_tab_state(int tab_id, int page, int what, const bool *value)
{
  QTabWidget *tabs = tab_page(tab_id, page);
  if ( tabs == nullptr )
    return false;
  // Only 1 (visible) and 2 (enabled) act; any other value changes nothing and still answers true.
  if ( what == 1 )
    tabs->setTabVisible(page, *value);
  else if ( what == 2 )
    tabs->setTabEnabled(page, *value);
  return true;
}

bool form_actions_impl_t::tab_state(bool *out, int tab_id, int page, int what)
{
  QTabWidget *tabs = tab_page(tab_id, page);
  if ( tabs == nullptr )
    return false;
  // out is left untouched for any other value of what.
  if ( what == 1 )
    *out = tabs->isTabVisible(page);
  else if ( what == 2 )
    *out = tabs->isTabEnabled(page);
  return true;
}
