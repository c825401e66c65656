// libFuzzer target: form descriptions and the texts typed into their fields. The first byte picks the reader:
//   even  a form description compiled into a form widget built offscreen (never shown, so no dialog runs). The
//         first line lists the caller's arguments, one letter each, in the order the description takes them:
//         h help text, c callback, d caller data, b buffer, s string, n number, i int32, m check-box mask,
//         k button handler, l string list, S selection, y type record, t text record; the rest is the form.
//   odd   a typed text read as the value of a field kind: the second byte is the kind letter, the third its
//         flags (bit 0 relative input) and radix, the rest the text; then the number and address readers.
#include "forms/form_field_kinds.h"
#include "forms/form_values.h"
#include "forms/form_widget.h"
#include "forms/text_control_value.h"
#include "forms/type_control_value.h"
#include "tests/fuzz/fuzz_home.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/ui/app/test_app.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Takes the warnings the readers send, as the program's dispatcher would, without showing a box.
recording_ui_callback_t *requests = nullptr;

int quiet_callback(int, form_actions_t &)
{
  return 1;
}

int quiet_button(int, form_actions_t &)
{
  return 0;
}

// The caller's variables of one form: every argument points into storage that lives as long as the form.
struct arguments_t
{
  std::deque<qstring> strings;
  std::deque<int64_t> numbers;
  std::deque<int32_t> ints;
  std::deque<uint16_t> masks;
  std::deque<std::array<char, 4096>> buffers;
  std::deque<qvector<qstring>> lists;
  std::deque<qvector<uint64_t>> selections;
  std::deque<type_control_value_t> types;
  std::deque<text_control_value_t> texts;
  int caller_data = 0;

  std::vector<form_arg_t> take(std::string_view letters)
  {
    std::vector<form_arg_t> out;
    for ( const char letter : letters.substr(0, 64) )
    {
      switch ( letter )
      {
        case 'h':
          out.push_back({form_arg_kind::help_text, const_cast<char *>("Help of the form")});
          break;
        case 'c':
          out.push_back({form_arg_kind::callback, reinterpret_cast<void *>(&quiet_callback)});
          break;
        case 'd':
          out.push_back({form_arg_kind::caller_data, &caller_data});
          break;
        case 'b':
          buffers.emplace_back();
          std::snprintf(buffers.back().data(), buffers.back().size(), "/tmp");
          out.push_back({form_arg_kind::buffer, buffers.back().data(), buffers.back().size()});
          break;
        case 's':
          out.push_back({form_arg_kind::string, &strings.emplace_back("text")});
          break;
        case 'n':
          out.push_back({form_arg_kind::number, &numbers.emplace_back(0x10)});
          break;
        case 'i':
          out.push_back({form_arg_kind::int32, &ints.emplace_back(1)});
          break;
        case 'm':
          out.push_back({form_arg_kind::mask16, &masks.emplace_back(uint16_t(1))});
          break;
        case 'k':
          out.push_back({form_arg_kind::button_handler, reinterpret_cast<void *>(&quiet_button)});
          break;
        case 'l':
          out.push_back({form_arg_kind::string_list, &lists.emplace_back(qvector<qstring> {"a", "b"})});
          break;
        case 'S':
          out.push_back({form_arg_kind::selection, &selections.emplace_back()});
          break;
        case 'y':
          out.push_back({form_arg_kind::type_record, &types.emplace_back()});
          break;
        case 't':
          texts.emplace_back();
          texts.back().text = "int main;\nreturn 0;";
          out.push_back({form_arg_kind::text_record, &texts.back()});
          break;
        default:
          break;
      }
    }
    return out;
  }
};

void compile_description(std::string_view input)
{
  const size_t end = input.find('\n');
  if ( end == std::string_view::npos )
    return;
  arguments_t arguments;
  form_args_t args(arguments.take(input.substr(0, end)));
  const std::string text(input.substr(end + 1));
  auto form = std::make_unique<form_widget_t>();
  if ( !compile_form(form.get(), text.c_str(), args) )
    return;
  (void)form->call_form_callback(form_code_ready);
  (void)form->sync_all_values();
}

void read_typed_text(std::string_view input)
{
  if ( input.size() < 2 )
    return;
  const form_field_kind_t *kind = form_field_kind(input[0]);
  const uint8_t options = uint8_t(input[1]);
  const std::string text(input.substr(2));
  int64_t number = 0;
  QString error;
  (void)parse_number(&number, &error, text.c_str());
  uint64_t address = 0;
  (void)parse_address(&address, text.c_str());
  if ( kind == nullptr || kind->from_text == nullptr || kind->value_size == nullptr )
    return;
  form_field_info_t field;
  field.flags = options & 1;
  field.max_length = options >> 4;
  field.radix = (options >> 1 & 7) < 4 ? 16 : 10;
  const QString typed = QString::fromUtf8(text.data(), int(text.size()));
  switch ( kind->value_arg )
  {
    case form_arg_kind::string:
    {
      qstring value("before");
      (void)text_to_value(&value, sizeof(value), typed, kind->letter, true, field);
      break;
    }
    case form_arg_kind::buffer:
    {
      std::array<char, 4096> value {};
      const size_t size = std::min(value.size(), kind->value_size(field.max_length, 0));
      (void)text_to_value(value.data(), size, typed, kind->letter, true, field);
      break;
    }
    case form_arg_kind::number:
    case form_arg_kind::int32:
    {
      int64_t value = 0x1234;
      const size_t size = std::min(sizeof(value), kind->value_size(field.max_length, 0));
      if ( text_to_value(&value, size, typed, kind->letter, true, field) && kind->to_text != nullptr )
      {
        // What reads also shows, and what shows reads again.
        QString shown;
        if ( value_to_text(&value, kind->letter, field.radix, &shown) )
          (void)text_to_value(&value, size, shown, kind->letter, true, field);
      }
      break;
    }
    default:
      break;
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
  (void)make_fuzz_home("form");
  // Never destroyed: the platform's screens would be reported as leaks at exit.
  (void)new test_app_t(*argc, *argv);
  requests = new recording_ui_callback_t;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if ( size == 0 )
    return 0;
  const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);
  if ( input.find('\0') != std::string_view::npos )
    return 0;
  requests->clear();
  if ( data[0] % 2 == 0 )
    compile_description(input);
  else
    read_typed_text(input);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
