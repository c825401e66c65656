// Reading a control's widget into the caller's variable and writing a value into the widget.
#include "forms/form_widget.h"

#include "core/ui_callback.h"
#include "forms/form_builder.h"
#include "forms/form_chooser.h"
#include "forms/form_field_kind_ops_p.h"
#include "forms/form_field_kinds.h"
#include "forms/inputs/buddy_label.h"
#include "forms/inputs/color_button.h"
#include "forms/inputs/field_widgets.h"
#include "forms/inputs/text_area_container.h"
#include "forms/inputs/type_editor_container.h"
#include "forms/text_control_value.h"
#include "forms/type_control_value.h"
#include "ui/layout_helpers.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cstring>

namespace {

// Writes through memcpy, so the caller's buffer need not be aligned for a uint16_t.
void store_u16(void *buffer, uint16_t value)
{
  std::memcpy(buffer, &value, sizeof(value));
}

// Reads through memcpy for the same reason as store_u16: the value's address may have any
// alignment.
uint16_t load_u16(const void *value)
{
  uint16_t v;
  std::memcpy(&v, value, sizeof(v));
  return v;
}

// The line edit of an input field: the widget itself, or an editable combo box's.
QLineEdit *line_edit_of(QObject *widget)
{
  // A plain line edit is returned as it is; a combo box gives its own line edit, which Qt leaves
  // null when the combo is not editable, so a fixed list yields nullptr too.
  if ( auto *edit = qobject_cast<QLineEdit *>(widget) )
    return edit;
  auto *combo = qobject_cast<QComboBox *>(widget);
  return combo != nullptr ? combo->lineEdit() : nullptr;
}

// A field whose value is a text the caller's bytes stand for: a string, or a path (a file name need not be UTF-8).
bool is_string_field(const form_control_t &control)
{
  // Both the kind's value argument and its browse setting are checked, so a path field counts even
  // though its value is not a qstring; synced() must also hold.
  const form_field_kind_t &kind = form_item_kind(control.type);
  return (kind.value_arg == form_arg_kind::string || kind.browse != form_browse_kind::none) && kind.synced();
}

// The value the program last put in an untouched string or path field, exactly; a path that does not fit the
// caller's buffer is refused, never cut.
bool read_written_value(const form_control_t &control, void *buffer, size_t size, bool silent)
{
  // A string field copies its stored qstring whole; a path field goes back through path_from_text
  // with a field info that carries only the control's id, so the size and the silent flag still
  // apply to it.
  if ( form_item_kind(control.type).value_arg == form_arg_kind::string )
  {
    *static_cast<qstring *>(buffer) = control.written_value;
    return true;
  }
  form_field_info_t field;
  field.id = control.id;
  return form_kinds::path_from_text(buffer, size, std::string(control.written_value.view()), control.type, field,
                                    silent);
}

// The UTF-8 bytes are assigned with their length rather than up to a terminator; an empty text
// clears the qstring instead of assigning zero bytes.
void assign_qstring(qstring *out, const QString &text)
{
  const QByteArray bytes = text.toUtf8();
  if ( bytes.isEmpty() )
    out->clear();
  else
    out->assign(bytes.constData(), size_t(bytes.size()));
}

} // namespace

// Remembers both the text shown and the caller's exact value, so a later read of an unchanged
// field gives back the value rather than a reconversion of its text. Widgets without a line edit
// and non-string fields are left as they are.
void show_string_field_value(form_control_t &control, const qstring &value, const QString &text)
{
  QLineEdit *edit = line_edit_of(control.widget);
  if ( edit == nullptr || !is_string_field(control) )
    return;
  // Example: an edit limited to 10 characters that is given a 15-character text gets a limit of
  // 15, and a control max_length of 10 becomes 16, so neither the edit nor the later read cuts the
  // shown value.
  if ( text.size() > edit->maxLength() )
  {
    edit->setMaxLength(int(text.size()));
    // The value read from an edited text is cut to the same limit.
    if ( control.max_length != 0 && uint64_t(text.size()) >= control.max_length )
      control.max_length = uint64_t(text.size()) + 1;
  }
  edit->setText(text);
  // The text is read back from the edit after setText, so string_field_untouched compares against
  // what the edit really holds.
  control.written_text = edit->text();
  control.written_value = value;
}

// A null written_text means no string value has been shown yet, so the field counts as touched; an
// empty but non-null text can still match.
bool string_field_untouched(const form_control_t &control, const QString &text)
{
  return is_string_field(control) && !control.written_text.isNull() && text == control.written_text;
}

// Buttons are refused before before_callback runs; a missing widget is refused after it. Every
// other kind is handed to the read function its kind table entry names, and a kind without one is
// logged and refused.
bool form_widget_t::read_control_value(const form_control_t &control, void *buffer, size_t size, bool silent,
                                       QString *text_out)
{
  const form_field_kind_t &kind = form_item_kind(control.type);
  if ( kind.is_button )
    return false;
  before_callback();
  if ( control.widget == nullptr )
    return false;
  if ( kind.read == nullptr )
  {
    log_printf("warning: unidentified control: %c\n", control.type);
    return false;
  }
  return kind.read(*this, control, buffer, size, silent, text_out);
}

// Unlike reading, buttons are not refused here: their write function sets the caption.
bool form_widget_t::write_control_value(form_control_t &control, const void *value)
{
  before_callback();
  if ( control.widget == nullptr )
    return false;
  const form_field_kind_t &kind = form_item_kind(control.type);
  if ( kind.write == nullptr )
  {
    log_printf("warning: unidentified control: %c\n", control.type);
    return false;
  }
  return kind.write(*this, control, value);
}

namespace form_kinds {

// ---- Reading ------------------------------------------------------------------------------------------------

bool read_label(form_widget_t &, const form_control_t &control, void *buffer, size_t size, bool, QString *)
{
  // The copy is cut to size - 1 bytes and always ends in a zero byte, so size 0 is refused.
  // Example: size 4 and the text "Hello" give "Hel" and a terminator.
  auto *label = qobject_cast<QLabel *>(control.widget);
  if ( label == nullptr || size == 0 )
    return false;
  const QByteArray text = label->text().toUtf8();
  const size_t n = std::min(size - 1, size_t(text.size()));
  std::memcpy(buffer, text.constData(), n);
  static_cast<char *>(buffer)[n] = '\0';
  return true;
}

bool read_tab(form_widget_t &, const form_control_t &control, void *buffer, size_t, bool, QString *)
{
  // Stores the current index as an int; Qt reports -1 when the tab widget has no pages.
  const int index = static_cast<QTabWidget *>(control.widget)->currentIndex();
  std::memcpy(buffer, &index, sizeof(index));
  return true;
}

bool read_check(form_widget_t &, const form_control_t &control, void *buffer, size_t, bool, QString *)
{
  // A checked box is stored as 1 and an unchecked one as 0, in 16 bits.
  store_u16(buffer, static_cast<QAbstractButton *>(control.widget)->isChecked() ? 1 : 0);
  return true;
}

bool read_check_group(form_widget_t &, const form_control_t &control, void *buffer, size_t, bool, QString *)
{
  // Each checked button sets the bit of its position in the group's button list. Example: with the
  // first and third buttons checked the value is 5.
  const QList<QAbstractButton *> buttons = static_cast<QButtonGroup *>(control.widget)->buttons();
  uint16_t value = 0;
  for ( int i = 0; i < buttons.size(); ++i )
    if ( buttons[i]->isChecked() )
      value = uint16_t(value | (1u << (i % 16)));
  store_u16(buffer, value);
  return true;
}

bool read_radio_group(form_widget_t &, const form_control_t &control, void *buffer, size_t, bool, QString *)
{
  const QList<QAbstractButton *> buttons = static_cast<QButtonGroup *>(control.widget)->buttons();
  // 0xFFFF stands for no checked button; otherwise the value is the position of the first checked
  // button.
  uint16_t value = 0xFFFF;
  for ( int i = 0; i < buttons.size(); ++i )
    if ( buttons[i]->isChecked() )
    {
      value = uint16_t(i);
      break;
    }
  store_u16(buffer, value);
  return true;
}

bool read_chooser(form_widget_t &, const form_control_t &control, void *buffer, size_t, bool, QString *)
{
  // The selection is taken from the chooser applied to the group box's content; without the box or
  // the chooser nothing is read.
  auto *container = qobject_cast<labeled_group_box_t *>(control.widget);
  if ( container == nullptr || control.chooser == nullptr )
    return false;
  *static_cast<qvector<uint64_t> *>(buffer) = control.chooser->selection(container->content());
  return true;
}

bool read_colour(form_widget_t &, const form_control_t &control, void *buffer, size_t, bool, QString *)
{
  const QColor color = static_cast<color_selector_t *>(control.widget)->button()->color();
  // Red fills the low byte, green the next and blue the third. Example: red 255, green 128, blue 0
  // give 0x0080FF, which is 33023; an invalid colour is stored as -1.
  const int32_t value = color.isValid() ? int32_t(color.red() | (color.green() << 8) | (color.blue() << 16)) : -1;
  std::memcpy(buffer, &value, sizeof(value));
  return true;
}

bool read_list(form_widget_t &, const form_control_t &control, void *buffer, size_t, bool, QString *)
{
  auto *combo = static_cast<QComboBox *>(control.widget);
  // An editable list yields its typed text as a qstring; a fixed list yields the int index of its
  // selection instead, which is -1 when nothing is selected.
  if ( combo->isEditable() )
  {
    assign_qstring(static_cast<qstring *>(buffer), combo->currentText());
  }
  else
  {
    const int index = combo->currentIndex();
    std::memcpy(buffer, &index, sizeof(index));
  }
  return true;
}

bool read_password(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
                   QString *)
{
  // An unchanged text returns the value last written, exactly; an edited one is converted by
  // text_to_value for the control's type.
  const QString text = static_cast<QLineEdit *>(control.widget)->text();
  if ( string_field_untouched(control, text) )
    return read_written_value(control, buffer, size, silent);
  return form.text_to_value(buffer, size, text, control.type, silent, &control);
}

bool read_text_area(form_widget_t &, const form_control_t &control, void *buffer, size_t, bool, QString *)
{
  // The buffer must be a text_control_value_t; a widget of another class reads nothing.
  auto *container = qobject_cast<text_area_container_t *>(control.widget);
  if ( container == nullptr )
    return false;
  container->read(static_cast<text_control_value_t *>(buffer));
  return true;
}

bool read_type_editor(form_widget_t &, const form_control_t &control, void *buffer, size_t, bool, QString *)
{
  auto *container = qobject_cast<type_editor_container_t *>(control.widget);
  if ( container == nullptr )
    return false;
  container->read(static_cast<type_control_value_t *>(buffer));
  return true;
}

bool read_input_text(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
                     QString *text_out)
{
  // The text comes from the line edit when the combo is editable, else from the current item;
  // text_out gets that raw text before any conversion, so the caller has it even when the
  // conversion fails.
  auto *combo = qobject_cast<QComboBox *>(control.widget);
  if ( combo == nullptr )
  {
    log_printf("warning: unidentified control: %c\n", control.type);
    return false;
  }
  const QString text = combo->lineEdit() != nullptr ? combo->lineEdit()->text() : combo->currentText();
  if ( text_out != nullptr )
    *text_out = text;
  if ( string_field_untouched(control, text) )
    return read_written_value(control, buffer, size, silent);
  return form.text_to_value(buffer, size, text, control.type, silent, &control);
}

// ---- Writing ------------------------------------------------------------------------------------------------

bool write_label(form_widget_t &form, form_control_t &control, const void *value)
{
  // A null value warns (silent only hides an unknown letter) and leaves the label empty.
  QString text;
  (void)form.format_value(value, control.value_type != 0 ? control.value_type : control.type, &text, true);
  // The label is hidden whenever the formatted text is empty, so an empty value takes up no room
  // in the layout.
  auto *label = static_cast<QLabel *>(control.widget);
  label->setText(text);
  label->setVisible(!text.isEmpty());
  return true;
}

bool write_tab(form_widget_t &, form_control_t &control, const void *value)
{
  // The index is taken as an int, matching what read_tab stores.
  int index;
  std::memcpy(&index, value, sizeof(index));
  static_cast<QTabWidget *>(control.widget)->setCurrentIndex(index);
  return true;
}

bool write_button_caption(form_widget_t &form, form_control_t &control, const void *value)
{
  // The hint part of the caption becomes the tooltip and the rest the visible text. The text is
  // set before button_hotkey runs, because the hotkey is found from the new text.
  auto *button = static_cast<QPushButton *>(control.widget);
  const std::string label = static_cast<const qstring *>(value)->c_str();
  const std::string visible = label_text_after_hint(label, true);
  button->setText(hotkey_markup_to_qt(visible.c_str()));
  set_tooltip_from_hint(button, label);
  form.register_hotkey(button_hotkey(button), button);
  return true;
}

bool write_check(form_widget_t &, form_control_t &control, const void *value)
{
  // Any nonzero value checks the box.
  static_cast<QAbstractButton *>(control.widget)->setChecked(load_u16(value) != 0);
  return true;
}

bool write_check_group(form_widget_t &, form_control_t &control, const void *value)
{
  // Bit i decides the i-th button of the group's list, so the value round-trips with
  // read_check_group for up to 16 boxes.
  const uint16_t v = load_u16(value);
  const QList<QAbstractButton *> buttons = static_cast<QButtonGroup *>(control.widget)->buttons();
  // The mask has 16 bits: a box beyond them has none to check it.
  for ( int i = 0; i < buttons.size(); ++i )
    buttons[i]->setChecked(i < 16 && (v & (1u << i)) != 0);
  return true;
}

bool write_radio_group(form_widget_t &, form_control_t &control, const void *value)
{
  const uint16_t v = load_u16(value);
  auto *group = static_cast<QButtonGroup *>(control.widget);
  const QList<QAbstractButton *> buttons = group->buttons();
  // Any value past the last button, such as the 0xFFFF that read_radio_group stores for no choice,
  // leaves every button unchecked.
  if ( v >= buttons.size() )
  {
    // No button of an exclusive group can be unchecked on its own.
    group->setExclusive(false);
    for ( QAbstractButton *button : buttons )
      button->setChecked(false);
    group->setExclusive(true);
    return true;
  }
  // Only button v ends up checked; the others are cleared.
  for ( int i = 0; i < buttons.size(); ++i )
    buttons[i]->setChecked(i == v);
  return true;
}

bool write_chooser(form_widget_t &, form_control_t &control, const void *value)
{
  auto *container = qobject_cast<labeled_group_box_t *>(control.widget);
  // A null value is refused along with a missing box or chooser.
  if ( container == nullptr || control.chooser == nullptr || value == nullptr )
    return false;
  control.chooser->set_selection(container->content(), *static_cast<const qvector<uint64_t> *>(value));
  return true;
}

bool write_colour(form_widget_t &, form_control_t &control, const void *value)
{
  int32_t v;
  // Unpacks the layout read_colour packs: 0x0080FF gives red 255, green 128, blue 0, and -1 gives
  // an invalid QColor, which stands for no colour.
  std::memcpy(&v, value, sizeof(v));
  static_cast<color_selector_t *>(control.widget)
    ->button()
    ->set_color(v == -1 ? QColor() : QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF));
  return true;
}

bool write_list(form_widget_t &, form_control_t &control, const void *value)
{
  auto *combo = static_cast<QComboBox *>(control.widget);
  // The value must match the list's kind: a qstring for an editable list, an int index for a fixed
  // one.
  if ( combo->isEditable() )
  {
    combo->setEditText(QString::fromUtf8(static_cast<const qstring *>(value)->c_str()));
  }
  else
  {
    int index;
    std::memcpy(&index, value, sizeof(index));
    combo->setCurrentIndex(index);
  }
  return true;
}

bool write_password(form_widget_t &form, form_control_t &control, const void *value)
{
  // The conversion's result is not checked; the value is then recorded as a qstring, so an
  // unchanged password reads back exactly.
  QString text;
  (void)form.value_to_text(value, control.type, &text);
  static_cast<QLineEdit *>(control.widget)->setText(text);
  show_string_field_value(control, *static_cast<const qstring *>(value), text);
  return true;
}

bool write_text_area(form_widget_t &, form_control_t &control, const void *value)
{
  // A null value or a widget of another class is refused.
  auto *container = qobject_cast<text_area_container_t *>(control.widget);
  if ( container == nullptr || value == nullptr )
    return false;
  container->write(*static_cast<const text_control_value_t *>(value));
  return true;
}

bool write_type_editor(form_widget_t &, form_control_t &control, const void *value)
{
  // A null value or a widget of another class is refused.
  auto *container = qobject_cast<type_editor_container_t *>(control.widget);
  if ( container == nullptr || value == nullptr )
    return false;
  container->write(*static_cast<const type_control_value_t *>(value));
  return true;
}

bool write_input_text(form_widget_t &form, form_control_t &control, const void *value)
{
  // A null value is refused with a warning before any conversion, and a type letter value_to_text
  // cannot convert is refused before the widget is touched.
  if ( value == nullptr )
  {
    warning_printf("form: nullptr is an invalid input field argument");
    return false;
  }
  QString text;
  if ( !form.value_to_text(value, control.type, &text) )
  {
    warning_printf("form: bad input field type %c", control.type);
    return false;
  }
  auto *combo = qobject_cast<QComboBox *>(control.widget);
  if ( combo == nullptr )
  {
    log_printf("warning: unidentified control: %c\n", control.type);
    return false;
  }
  combo->setEditText(text);
  const form_field_kind_t &kind = form_item_kind(control.type);
  // Only string and path fields record what was written: a string from the caller's qstring, a
  // path from its zero-terminated bytes. Other kinds are always converted back from their text.
  if ( kind.value_arg == form_arg_kind::string )
    show_string_field_value(control, *static_cast<const qstring *>(value), text);
  else if ( kind.browse != form_browse_kind::none )
    show_string_field_value(control, qstring(static_cast<const char *>(value)), text);
  return true;
}

} // namespace form_kinds
