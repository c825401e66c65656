// The operations the kind table (form_field_kinds.cpp) names, grouped by the file that defines them. Only the
// table uses them; everyone else goes through the records.
#pragma once

#include "forms/form_field_kinds.h"

namespace form_kinds {

// ---- Text forms (form_values.cpp) ------------------------------------------------------------------------
QString buffer_text(const void *value, int radix);        // A F T X f h: a NUL-terminated UTF-8 buffer
QString string_text(const void *value, int radix);        // p q y I i: a qstring
QString address_text(const void *value, int radix);       // $: hexadecimal, empty for all ones
QString decimal_text(const void *value, int radix);       // D
QString unsigned_text(const void *value, int radix);      // u
QString hex_digits_text(const void *value, int radix);    // M m: hexadecimal without prefix
QString hex_text(const void *value, int radix);           // N: "0x"
QString signed_hex_text(const void *value, int radix);    // n: "0x" or "-0x"
QString octal_text(const void *value, int radix);         // O: "0"
QString signed_octal_text(const void *value, int radix);  // o: "0" or "-0"
QString radix_text(const void *value, int radix);         // L: the form's radix with its prefix
QString signed_radix_text(const void *value, int radix);  // l
QString binary_text(const void *value, int radix);        // Y: low 32 bits, "0b"
QString signed_binary_text(const void *value, int radix); // s: 32-bit, "0b" or "-0b"
QString literal_text(const void *value, int radix);       // H: a number literal

bool address_from_text(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                       bool silent);
// D u: as "%d" reads; D H N O Y n o s u take a relative input when the field allows it.
bool decimal_from_text(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                       bool silent);
bool literal_from_text(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                       bool silent);
bool hex_from_text(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                   bool silent);
bool octal_from_text(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                     bool silent);
bool binary_from_text(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                      bool silent);
// L l: decimal, or hexadecimal after "0x", or octal after "0"; l also takes a minus sign.
bool radix_from_text(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                     bool silent);
bool signed_radix_from_text(void *value, size_t size, const std::string &text, char type,
                            const form_field_info_t &field, bool silent);
// M: hexadecimal, or else a decimal that must not be negative.
bool hex_or_decimal_from_text(void *value, size_t size, const std::string &text, char type,
                              const form_field_info_t &field, bool silent);
// m: hexadecimal; a relative input is decimal.
bool hex_input_from_text(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                         bool silent);
// A T X: cut to the buffer; F f: a path longer than its buffer is refused.
bool buffer_from_text(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                      bool silent);
bool path_from_text(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                    bool silent);
// p q y I i: cut to the field's maximum length less one.
bool string_from_text(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                      bool silent);

// ---- Reading and writing controls (form_control_values.cpp) ---------------------------------------------
bool read_label(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
                QString *text_out);
bool read_tab(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
              QString *text_out);
bool read_check(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
                QString *text_out);
bool read_check_group(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
                      QString *text_out);
bool read_radio_group(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
                      QString *text_out);
bool read_chooser(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
                  QString *text_out);
bool read_colour(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
                 QString *text_out);
bool read_list(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
               QString *text_out);
bool read_password(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
                   QString *text_out);
bool read_text_area(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
                    QString *text_out);
bool read_type_editor(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
                      QString *text_out);
// The input combo kinds: the line edit's text, also handed to text_out, read by the kind's text form.
bool read_input_text(form_widget_t &form, const form_control_t &control, void *buffer, size_t size, bool silent,
                     QString *text_out);

bool write_label(form_widget_t &form, form_control_t &control, const void *value);
bool write_tab(form_widget_t &form, form_control_t &control, const void *value);
bool write_button_caption(form_widget_t &form, form_control_t &control, const void *value);
bool write_check(form_widget_t &form, form_control_t &control, const void *value);
bool write_check_group(form_widget_t &form, form_control_t &control, const void *value);
bool write_radio_group(form_widget_t &form, form_control_t &control, const void *value);
bool write_chooser(form_widget_t &form, form_control_t &control, const void *value);
bool write_colour(form_widget_t &form, form_control_t &control, const void *value);
bool write_list(form_widget_t &form, form_control_t &control, const void *value);
bool write_password(form_widget_t &form, form_control_t &control, const void *value);
bool write_text_area(form_widget_t &form, form_control_t &control, const void *value);
bool write_type_editor(form_widget_t &form, form_control_t &control, const void *value);
bool write_input_text(form_widget_t &form, form_control_t &control, const void *value);

// ---- Change signals (form_widget.cpp) ----------------------------------------------------------------------
QMetaObject::Connection connect_tab(form_widget_t &form, const form_control_t &control);
// A check box or radio button that has no variable of its own (its group has).
QMetaObject::Connection connect_member_toggle(form_widget_t &form, const form_control_t &control);
QMetaObject::Connection connect_chooser(form_widget_t &form, const form_control_t &control);
QMetaObject::Connection connect_password(form_widget_t &form, const form_control_t &control);
QMetaObject::Connection connect_text_area(form_widget_t &form, const form_control_t &control);
// Any control whose widget is a combo box: its edit text when editable, else its current index.
QMetaObject::Connection connect_combo(form_widget_t &form, const form_control_t &control);

} // namespace form_kinds
