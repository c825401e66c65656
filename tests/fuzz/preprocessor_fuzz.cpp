// libFuzzer target: the token reader with its preprocessor, macro expander and #if evaluator. The first byte
// picks the options; the rest is split at NUL bytes into the files p0.h to p3.h of a private folder. p0.h is
// read as a file (its #include lines may name the others, or itself), and the first part also as text with the
// macro table that the file left. Reading goes on after errors, as a caller that reports and continues does,
// up to a bound on reads: every single read must end.
#include "core/token_reader.h"
#include "core/ui_callback.h"
#include "tests/fuzz/fuzz_scratch.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr int max_reads = 4096;

int64_t quiet_ui(int32_t, ...)
{
  return 0;
}

// Reads tokens (and renders each) until the end, the same error twice in a row, or the bound.
void read_all(token_reader_t *reader)
{
  lexer_token_t token;
  qstring text;
  int last_error = 0;
  for ( int i = 0; i < max_reads; ++i )
  {
    const int code = read_token(reader, &token);
    if ( code != 0 )
    {
      if ( code == last_error )
        return;
      last_error = code;
      continue;
    }
    last_error = 0;
    if ( token.kind == TOKEN_END )
      return;
    token_to_text(token, &text);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if ( size == 0 )
    return 0;
  ui_callback = quiet_ui;
  const uint32_t options = data[0] & TOKEN_READER_SYSTEM_MACROS;
  ++data;
  --size;
  const std::filesystem::path &dir = fuzz_scratch_folder("preprocessor");
  const std::vector<std::string_view> parts = split_fuzz_input(data, size, 4);
  for ( size_t i = 0; i < parts.size(); ++i )
    write_fuzz_file(dir / ("p" + std::to_string(i) + ".h"), parts[i]);
  const std::string first(parts[0]);
  token_reader_t *reader = create_token_reader(nullptr, 0, nullptr, options);
  if ( reader == nullptr )
    return 0;
  if ( reader->open_file((dir / "p0.h").c_str()) == 0 )
    read_all(reader);
  macro_table_t *macros = reader->detach_macros();
  reader->set_text(first.c_str(), macros);
  read_all(reader);
  destroy_token_reader(reader);
  free_macro_table(macros);
  return 0;
}
