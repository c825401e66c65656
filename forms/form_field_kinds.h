// The form field kinds: one record per kind letter that the parser, the value conversions, the builder, the
// form widget and the form actions all consult, so that what a letter means is written once.
#pragma once

#include "forms/form_args.h"

#include <QMetaObject>
#include <QString>

#include <climits>
#include <cstddef>
#include <string>

class form_builder_t;
class form_widget_t;
struct form_control_t;
struct form_field_info_t;
struct form_field_kind_t;
struct form_item_t;
struct form_placement_t;

// The screen width a field of that kind takes when its form gives none.
enum class form_natural_width : char
{
  none,    // 0: the field reaches as far as the layout lets it
  label,   // a button as wide as its visible label
  colour,  // form_colour_field_width cells
  chooser, // its chooser's natural width (and flags 1)
};

// A colour field's width in cells when the form gives none.
constexpr int form_colour_field_width = 12;

// Which dialog the browse button of a path field opens.
enum class form_browse_kind : char
{
  none,
  folder,
  file, // an open dialog, a save dialog when the width subfield is not 0
};

// Takes a field's arguments, in order, into item.arg and item.arg2. False when the list refuses one.
using form_arg_taker_t = bool (*)(const form_field_kind_t &kind, form_args_t &args, form_item_t &item);
// The size in bytes of the kind's variable (max_length: the field's width subfield; flags: the field's flags).
using form_value_sizer_t = size_t (*)(size_t max_length, int flags);
// The text of a non-null value (radix: the form's, for the kinds that follow it).
using form_to_text_t = QString (*)(const void *value, int radix);
// Reads a typed text into the variable, as text_to_value promises (form_values.h).
using form_from_text_t = bool (*)(void *value, size_t size, const std::string &text, char type,
                                  const form_field_info_t &field, bool silent);
// Makes the widget of an item and records its control; what it returns the builder places.
using form_maker_t = form_placement_t (form_builder_t::*)(form_item_t &item);
// Reads a control's widget into the buffer (size bytes), as read_control_value promises (form_widget.h).
using form_reader_t = bool (*)(form_widget_t &form, const form_control_t &control, void *buffer, size_t size,
                               bool silent, QString *text_out);
// Writes a value into a control's widget, as write_control_value promises (form_widget.h).
using form_writer_t = bool (*)(form_widget_t &form, form_control_t &control, const void *value);
// Connects the control's change signal to the form; an invalid connection when there is none to make.
using form_connector_t = QMetaObject::Connection (*)(form_widget_t &form, const form_control_t &control);

// What one kind letter means, from the form text to the widget. Promise: a null operation means the kind has
// no such thing (no text form, no widget, no change signal), never "not decided yet".
struct form_field_kind_t
{
  char letter = 0;
  const char *name = nullptr; // in messages ("ea", "signed", "path", ...); null for a kind without one

  // ---- In a form text
  bool written = true;         // false for the kinds only built controls have (' ', '=', 'G', 'g')
  bool group_member = false;   // a check box or radio button, read as a member of its group
  bool width_is_flags = false; // the width subfield is a number for the flags, not an input length
  bool relative_input = false; // a '+' width subfield lets "+5" and "-5" change the current value
  bool container = false;      // a titled box (chooser, type editor, text area): the label is its title, and
                               // with no screen width it reaches the last grid column
  bool is_button = false;      // a push button: the label is its caption, the argument its handler
  bool row_button = false;     // joins runs of buttons and the form's last button row
  form_natural_width natural_width = form_natural_width::none;
  form_arg_kind value_arg = form_arg_kind::any_value; // what a dynamic label of that letter takes
  form_arg_taker_t take_args = nullptr;

  // ---- Its value
  form_value_sizer_t value_size = nullptr; // null for labels (internal error 2507)
  unsigned fixed_length = 0;               // a path's buffer: its maximum length whatever the width subfield says
  int default_length = INT_MAX;            // the input length when the width subfield gives none
  bool width_limits_length = false;        // a width subfield above 0 limits the input to width - 1
  bool text_kind = false;                  // read through read_field_value_typed, into a buffer of the caller's size
  bool trims_text = false;                 // blanks at both ends of a typed text are dropped
  form_to_text_t to_text = nullptr;        // null: no text form
  form_from_text_t from_text = nullptr;    // null: a typed text does not read (internal error 40344)

  // ---- Its control
  bool is_label = false;      // a label: no input, never focused, not synced back
  bool has_item_list = false; // a list of strings (second argument) fills its combo box
  form_browse_kind browse = form_browse_kind::none;
  form_maker_t make = nullptr;
  form_reader_t read = nullptr; // null: reading gives false without asking the widget (buttons)
  form_writer_t write = nullptr;
  form_connector_t connect = nullptr;

  // The label of a field of this kind belongs to its control (caption or title) instead of standing before it.
  [[nodiscard]] bool label_in_control() const { return is_button || container; }
  // The user edits the value, so it is written back into the caller's variable.
  [[nodiscard]] bool synced() const { return !is_label && !is_button; }
};

// The record of a kind letter; null for a letter of no kind (0 included).
[[nodiscard]] const form_field_kind_t *form_field_kind(char letter);
// The record of a parsed item's type; the layout items (plain labels, markers, caller data) get one that has
// nothing (no flag set, no operation).
[[nodiscard]] const form_field_kind_t &form_item_kind(char type);
