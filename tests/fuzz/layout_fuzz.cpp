// libFuzzer target: menu, toolbar and shortcut layouts. The first byte picks the reader of the rest:
//   0  a JSON array of menus, built on a fresh main window (templates, submenus, special items);
//   1  a JSON array of toolbars, built the same way;
//   2  configuration text with SHORTCUTS directives and legacy key assignments ("Name" = value);
//   3  shortcut texts, one per line: the list readers, the legacy spelling and the key sequence of each.
#include "core/cfg_reader.h"
#include "core/json_reader.h"
#include "tests/fuzz/fuzz_home.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/ui/app/test_app.h"
#include "ui/shortcut_config.h"
#include "ui/shortcut_text.h"

#include <memory>
#include <string>
#include <string_view>

namespace {

idle_action_handler_t idle_handler;
// Takes the warnings and logs the readers send, as the program's dispatcher would, without showing a box.
recording_ui_callback_t *requests = nullptr;

intptr_t key_assignment_handler(token_reader_t *reader, const lexer_token_t *name, const lexer_token_t *value)
{
  if ( name->kind != TOKEN_STRING )
    return CFG_RESULT_UNRECOGNISED;
  parse_key_assignment(reader, name->text.c_str(), value, false);
  return CFG_RESULT_OK;
}

const config_keyword_t shortcut_keywords[] = {
  {"SHORTCUTS", uint64_t(reinterpret_cast<uintptr_t>(&apply_shortcuts_directive)), CFG_HANDLER, 0, 0},
};

void build_layout(const std::string &text, bool menus)
{
  json_value_t value;
  if ( json_parse_text(&value, text.c_str()) != 0 || value.tag != JSON_ARRAY )
    return;
  test_main_window_t window;
  if ( menus )
    window.create_menus_from_desc(*value.u.arr);
  else
    window.create_toolbars_from_desc(*value.u.arr);
}

void read_shortcut_texts(std::string_view text)
{
  while ( !text.empty() )
  {
    const size_t end = text.find('\n');
    const std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    (void)parse_shortcut_list(line.c_str(), false);
    (void)parse_shortcut_list(line.c_str(), true);
    const qstring portable = legacy_shortcut_to_portable(line.c_str());
    (void)shortcut_sequence(portable.c_str());
    (void)shortcut_text_from_config(line.c_str(), false);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
  (void)make_fuzz_home("layout");
  // Never destroyed: the platform's screens would be reported as leaks at exit.
  (void)new test_app_t(*argc, *argv);
  requests = new recording_ui_callback_t;
  // Names the seed layouts use, so that items reach real actions.
  for ( const char *name : {"open", "save", "find", "quit", "copy", "paste", "quit_akui", "commit", "revert"} )
    (void)register_plain_action(name, name, &idle_handler, &idle_handler);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if ( size == 0 )
    return 0;
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  if ( text.find('\0') != std::string::npos )
    return 0;
  requests->clear();
  switch ( data[0] % 4 )
  {
    case 0:
      build_layout(text, true);
      break;
    case 1:
      build_layout(text, false);
      break;
    case 2:
      (void)read_config_source(text.c_str(), 0, shortcut_keywords, std::size(shortcut_keywords), key_assignment_handler,
                               nullptr, 0, nullptr);
      break;
    default:
      read_shortcut_texts(text);
      break;
  }
  return 0;
}
