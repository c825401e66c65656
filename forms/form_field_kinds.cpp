// The form field kinds: the table of records, one per kind letter.
#include "forms/form_field_kinds.h"

#include "core/qstring.h"
#include "core/qvector.h"
#include "forms/form_builder.h"
#include "forms/form_field_kind_ops_p.h"
#include "forms/form_parser.h"
#include "forms/form_values.h"

#include <array>
#include <cstdint>
#include <iterator>

namespace {

using namespace form_kinds;

// ---- Arguments --------------------------------------------------------------------------------------------

bool take_value(const form_field_kind_t &kind, form_args_t &args, form_item_t &item)
{
  return args.take(kind.value_arg, &item.arg);
}

bool take_sized_buffer(const form_field_kind_t &, form_args_t &args, form_item_t &item)
{
  return args.take(form_arg_kind::buffer, &item.arg, item.max_length);
}

bool take_text_buffer(const form_field_kind_t &, form_args_t &args, form_item_t &item)
{
  return args.take(form_arg_kind::buffer, &item.arg, form_text_buffer_size);
}

bool take_path(const form_field_kind_t &, form_args_t &args, form_item_t &item)
{
  return args.take(form_arg_kind::buffer, &item.arg, form_path_size);
}

bool take_handler(const form_field_kind_t &, form_args_t &args, form_item_t &item)
{
  return args.take(form_arg_kind::button_handler, &item.arg);
}

// The items first, then the value: an index, or a string when the list is editable.
bool take_list_and_value(const form_field_kind_t &, form_args_t &args, form_item_t &item)
{
  return args.take(form_arg_kind::string_list, &item.arg2)
         && args.take(item.flags != 0 ? form_arg_kind::string : form_arg_kind::int32, &item.arg);
}

bool take_chooser_and_selection(const form_field_kind_t &, form_args_t &args, form_item_t &item)
{
  return args.take(form_arg_kind::chooser, &item.arg2) && args.take(form_arg_kind::selection, &item.arg);
}

bool take_type_record(const form_field_kind_t &, form_args_t &args, form_item_t &item)
{
  return args.take(form_arg_kind::type_record, &item.arg);
}

bool take_text_record(const form_field_kind_t &, form_args_t &args, form_item_t &item)
{
  return args.take(form_arg_kind::text_record, &item.arg);
}

bool take_nothing(const form_field_kind_t &, form_args_t &, form_item_t &)
{
  return true;
}

// ---- Sizes ------------------------------------------------------------------------------------------------

template <size_t N>
size_t fixed_size(size_t, int)
{
  return N;
}

size_t width_size(size_t max_length, int)
{
  return max_length;
}

// An editable list holds the typed text, any other list the index of its item.
size_t list_value_size(size_t, int flags)
{
  return flags != 0 ? sizeof(qstring) : sizeof(int32_t);
}

// ---- Families ---------------------------------------------------------------------------------------------

// A field typed into an editable combo box with its input history; its text form says what it shows and reads.
constexpr form_field_kind_t input_kind(form_field_kind_t kind)
{
  kind.make = &form_builder_t::make_input_combo;
  kind.read = read_input_text;
  kind.write = write_input_text;
  kind.connect = connect_combo;
  return kind;
}

// A 64-bit number typed into an input combo.
constexpr form_field_kind_t number_kind(form_field_kind_t kind)
{
  kind.value_arg = form_arg_kind::number;
  kind.take_args = take_value;
  kind.value_size = fixed_size<8>;
  return input_kind(kind);
}

// A text typed into an input combo, held in a qstring.
constexpr form_field_kind_t string_kind(form_field_kind_t kind)
{
  kind.value_arg = form_arg_kind::string;
  kind.take_args = take_value;
  kind.value_size = fixed_size<sizeof(qstring)>;
  kind.to_text = string_text;
  kind.from_text = string_from_text;
  return input_kind(kind);
}

// A text typed into an input combo, held in a character buffer of the caller (the row says how it is taken).
constexpr form_field_kind_t buffer_kind(form_field_kind_t kind)
{
  kind.value_arg = form_arg_kind::buffer;
  kind.text_kind = true;
  kind.to_text = buffer_text;
  kind.from_text = buffer_from_text;
  return input_kind(kind);
}

// A path with a browse button beside its input combo.
constexpr form_field_kind_t path_kind(form_field_kind_t kind)
{
  kind = buffer_kind(kind);
  kind.width_is_flags = true;
  kind.take_args = take_path;
  kind.value_size = fixed_size<form_path_size>;
  kind.fixed_length = unsigned(form_path_size);
  kind.from_text = path_from_text;
  kind.make = &form_builder_t::make_path_field;
  return kind;
}

// A check box or radio button of a group; the group holds the value.
constexpr form_field_kind_t member_kind(form_field_kind_t kind)
{
  kind.group_member = true;
  kind.value_size = fixed_size<2>;
  kind.make = &form_builder_t::make_group_member;
  kind.read = read_check;
  kind.write = write_check;
  kind.connect = connect_member_toggle;
  return kind;
}

// A push button; its caption can be written, its value never read.
constexpr form_field_kind_t button_kind(form_field_kind_t kind)
{
  kind.name = "button";
  kind.width_is_flags = true;
  kind.is_button = true;
  kind.natural_width = form_natural_width::label;
  kind.take_args = take_handler;
  kind.value_size = fixed_size<0>;
  kind.write = write_button_caption;
  return kind;
}

// A label: the text of a dynamic label's value, or rich text for 'h'.
constexpr form_field_kind_t label_kind(form_field_kind_t kind)
{
  kind.name = "label";
  kind.is_label = true;
  kind.text_kind = true;
  kind.read = read_label;
  kind.write = write_label;
  return kind;
}

// ---- The table --------------------------------------------------------------------------------------------

// A new kind is a new row. When it needs a widget, text form or control access that no kind has yet, its
// operation goes beside the others of its concern (form_field_kind_ops_p.h says where).
constexpr form_field_kind_t kinds[] = {
  // Texts.
  buffer_kind({.letter = 'A',
               .take_args = take_sized_buffer,
               .value_size = width_size,
               .default_length = 1023,
               .width_limits_length = true}),
  buffer_kind({.letter = 'T',
               .take_args = take_sized_buffer,
               .value_size = width_size,
               .default_length = 1023,
               .width_limits_length = true,
               .trims_text = true}),
  buffer_kind({.letter = 'X',
               .name = "string",
               .take_args = take_text_buffer,
               .value_size = fixed_size<form_text_buffer_size>,
               .default_length = 1023,
               .width_limits_length = true}),
  string_kind({.letter = 'q', .name = "qstring", .default_length = INT_MAX - 1, .width_limits_length = true}),
  string_kind({.letter = 'y', .name = "qstring", .trims_text = true}),
  string_kind({.letter = 'I', .name = "ident2", .default_length = 32767, .width_limits_length = true}),
  string_kind({.letter = 'i', .name = "ident", .default_length = 32767, .width_limits_length = true}),
  path_kind({.letter = 'F', .name = "path", .browse = form_browse_kind::folder}),
  path_kind({.letter = 'f', .name = "path", .browse = form_browse_kind::file}),
  {.letter = 'p',
   .name = "qstring",
   .value_arg = form_arg_kind::string,
   .take_args = take_value,
   .value_size = fixed_size<sizeof(qstring)>,
   .default_length = INT_MAX - 1,
   .width_limits_length = true,
   .to_text = string_text,
   .from_text = string_from_text,
   .make = &form_builder_t::make_password,
   .read = read_password,
   .write = write_password,
   .connect = connect_password},
  // Numbers.
  number_kind({.letter = '$', .name = "ea", .to_text = address_text, .from_text = address_from_text}),
  number_kind({.letter = 'S', .name = "segment"}),
  number_kind(
    {.letter = 'D', .name = "signed", .relative_input = true, .to_text = decimal_text, .from_text = decimal_from_text}),
  number_kind({.letter = 'u', .name = "unsigned", .to_text = unsigned_text, .from_text = decimal_from_text}),
  number_kind(
    {.letter = 'N', .name = "unsigned", .relative_input = true, .to_text = hex_text, .from_text = hex_from_text}),
  number_kind(
    {.letter = 'n', .name = "signed", .relative_input = true, .to_text = signed_hex_text, .from_text = hex_from_text}),
  number_kind({.letter = 'M',
               .name = "unsigned",
               .relative_input = true,
               .to_text = hex_digits_text,
               .from_text = hex_or_decimal_from_text}),
  number_kind({.letter = 'm',
               .name = "uint64",
               .relative_input = true,
               .to_text = hex_digits_text,
               .from_text = hex_input_from_text}),
  number_kind(
    {.letter = 'O', .name = "signed", .relative_input = true, .to_text = octal_text, .from_text = octal_from_text}),
  number_kind({.letter = 'o', .name = "signed", .to_text = signed_octal_text, .from_text = octal_from_text}),
  number_kind({.letter = 'L', .name = "uint64", .to_text = radix_text, .from_text = radix_from_text}),
  number_kind({.letter = 'l', .name = "int64", .to_text = signed_radix_text, .from_text = signed_radix_from_text}),
  number_kind(
    {.letter = 'Y', .name = "signed", .relative_input = true, .to_text = binary_text, .from_text = binary_from_text}),
  number_kind({.letter = 's', .name = "signed", .to_text = signed_binary_text, .from_text = binary_from_text}),
  number_kind(
    {.letter = 'H', .name = "signed", .relative_input = true, .to_text = literal_text, .from_text = literal_from_text}),
  // Other inputs.
  {.letter = 'K',
   .name = "color",
   .width_is_flags = true,
   .natural_width = form_natural_width::colour,
   .value_arg = form_arg_kind::int32,
   .take_args = take_value,
   .value_size = fixed_size<4>,
   .make = &form_builder_t::make_colour,
   .read = read_colour,
   .write = write_colour},
  {.letter = 'b',
   .name = "combobox",
   .width_is_flags = true,
   .take_args = take_list_and_value,
   .value_size = list_value_size,
   .has_item_list = true,
   .make = &form_builder_t::make_list,
   .read = read_list,
   .write = write_list,
   .connect = connect_combo},
  {.letter = 'E',
   .name = "chooser",
   .width_is_flags = true,
   .container = true,
   .natural_width = form_natural_width::chooser,
   .take_args = take_chooser_and_selection,
   .value_size = fixed_size<sizeof(qvector<uint64_t>)>,
   .make = &form_builder_t::make_chooser,
   .read = read_chooser,
   .write = write_chooser,
   .connect = connect_chooser},
  {.letter = 'e',
   .name = "type",
   .container = true,
   .take_args = take_type_record,
   .value_size = fixed_size<104>,
   .make = &form_builder_t::make_type_editor,
   .read = read_type_editor,
   .write = write_type_editor,
   .connect = connect_text_area},
  {.letter = 't',
   .name = "text",
   .container = true,
   .take_args = take_text_record,
   .value_size = fixed_size<40>,
   .make = &form_builder_t::make_text_area,
   .read = read_text_area,
   .write = write_text_area,
   .connect = connect_text_area},
  // Buttons.
  button_kind({.letter = 'B', .row_button = true, .make = &form_builder_t::make_button}),
  button_kind({.letter = 'k', .make = &form_builder_t::make_link_button}),
  // Check boxes and radio buttons, and the groups that hold their values.
  member_kind({.letter = 'C', .name = "checkbox"}),
  member_kind({.letter = 'c', .name = "checkbox"}),
  member_kind({.letter = 'R', .name = "radiobutton"}),
  member_kind({.letter = 'r', .name = "radiobutton"}),
  {.letter = 'G',
   .name = "cbgroup",
   .written = false,
   .value_size = fixed_size<2>,
   .read = read_check_group,
   .write = write_check_group},
  {.letter = 'g',
   .name = "rbgroup",
   .written = false,
   .value_size = fixed_size<2>,
   .read = read_radio_group,
   .write = write_radio_group},
  // Labels: 'h' written as a field or a dynamic label, ' ' a dynamic label of any other letter.
  label_kind({.letter = 'h',
              .value_arg = form_arg_kind::buffer,
              .take_args = take_nothing,
              .to_text = buffer_text,
              .make = &form_builder_t::make_rich_label}),
  label_kind({.letter = ' ', .written = false, .make = &form_builder_t::make_dynamic_label}),
  // The tab widget of a form with tab pages.
  {.letter = '=',
   .written = false,
   .value_size = fixed_size<4>,
   .read = read_tab,
   .write = write_tab,
   .connect = connect_tab},
};

constexpr auto kind_index = [] {
  std::array<int8_t, 256> index {};
  index.fill(-1);
  for ( size_t i = 0; i < std::size(kinds); ++i )
    index[static_cast<unsigned char>(kinds[i].letter)] = int8_t(i);
  return index;
}();

} // namespace

const form_field_kind_t *form_field_kind(char letter)
{
  const int8_t at = kind_index[static_cast<unsigned char>(letter)];
  return at >= 0 ? &kinds[size_t(at)] : nullptr;
}

const form_field_kind_t &form_item_kind(char type)
{
  static constexpr form_field_kind_t layout_item {};
  const form_field_kind_t *kind = form_field_kind(type);
  return kind != nullptr ? *kind : layout_item;
}
