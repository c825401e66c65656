// libFuzzer target: the cfg reader with its includes and macros. The input is split at NUL bytes into the files
// f0.cfg to f3.cfg of a private folder; f0.cfg is read as a configuration file (its #include lines may name the
// others, or itself), and the first part is also read as directive text.
#include "core/cfg_reader.h"
#include "core/ui_callback.h"
#include "tests/fuzz/fuzz_scratch.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct settings_t
{
  char text[32] = "";
  qstring qtext;
  qstring raw;
  int32_t number = 0;
  uint8_t small = 0;
  uint32_t flags = 0;
  int64_t wide = 0;
  json_value_t json;
};

intptr_t handler(token_reader_t *reader, const lexer_token_t *name, const lexer_token_t *)
{
  // "READ = ..." reads two more tokens itself, as handlers of lists do.
  if ( name->text == "READ" )
  {
    lexer_token_t token;
    for ( int i = 0; i < 2 && next_config_token(reader, &token) == 0; ++i )
    {
    }
  }
  return name->text == "OK" ? CFG_RESULT_OK : CFG_RESULT_UNRECOGNISED;
}

const config_keyword_t table[] = {
  {"TEXT", offsetof(settings_t, text), CFG_STRING | CFG_OFFSET, sizeof(settings_t::text), 0},
  {"QTEXT", offsetof(settings_t, qtext), CFG_STRING | CFG_STRING_QSTRING | CFG_OFFSET, 0, 0},
  {"RAW", offsetof(settings_t, raw), CFG_STRING | CFG_STRING_QSTRING | CFG_STRING_RAW | CFG_OFFSET, 0, 0},
  {"NUMBER", offsetof(settings_t, number), CFG_INTEGER | CFG_OFFSET, 0, 0},
  {"SMALL", offsetof(settings_t, small), CFG_INTEGER | CFG_INT_8 | CFG_INT_UNSIGNED | CFG_INT_BOUNDS | CFG_OFFSET, 1,
   200},
  {"FLAG", offsetof(settings_t, flags), CFG_BOOLEAN | CFG_OFFSET, 4, 0},
  {"WIDE", offsetof(settings_t, wide), CFG_INT64 | CFG_OFFSET, 0, 0},
  {"HANDLED", uint64_t(reinterpret_cast<uintptr_t>(&handler)), CFG_HANDLER, 0, 0},
  {"LAYOUT", offsetof(settings_t, json), CFG_JSON | CFG_OFFSET, 0, 0},
};
constexpr size_t table_size = sizeof(table) / sizeof(*table);
const char *const macro_names[] = {"gui", "Akui"};

int64_t quiet_ui(int32_t, ...)
{
  return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  ui_callback = quiet_ui;
  const std::filesystem::path &dir = fuzz_scratch_folder("cfg");
  const std::vector<std::string_view> parts = split_fuzz_input(data, size, 4);
  for ( size_t i = 0; i < parts.size(); ++i )
    write_fuzz_file(dir / ("f" + std::to_string(i) + ".cfg"), parts[i]);
  const std::string first(parts[0]);
  settings_t settings;
  (void)read_config_source((dir / "f0.cfg").c_str(), 2, table, table_size, handler, macro_names, 2, &settings);
  settings_t from_text;
  (void)read_config_source(first.c_str(), 0, table, table_size, handler, macro_names, 2, &from_text);
  return 0;
}
