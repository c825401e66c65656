// libFuzzer target: the token reader with its preprocessor, macro expander and #if evaluator. The first byte
// picks the options; the rest is split at NUL bytes into the files p0.h to p3.h of a private folder. p0.h is
// read as a file (its #include lines may name the others, or itself), and the first part also as text with the
// macro table that the file left. Reading goes on after errors, as a caller that reports and continues does,
// up to a bound on reads: every single read must end.
#include "core/token_reader.h"
#include "core/ui_callback.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int max_reads = 4096;

int64_t quiet_ui(int32_t, ...)
{
  return 0;
}

// The private folder of this process: made at the first input, removed at exit. A plain array, so that it
// outlives every destructor that runs before the exit handler.
char folder_name[] = "/tmp/fuzz-pp-XXXXXX";

void remove_folder()
{
  for ( int i = 0; i < 4; ++i )
    std::remove((std::string(folder_name) + "/p" + std::to_string(i) + ".h").c_str());
  rmdir(folder_name);
}

std::string folder()
{
  static const bool made = [] {
    if ( mkdtemp(folder_name) == nullptr )
      std::abort();
    std::atexit(remove_folder);
    return true;
  }();
  (void)made;
  return folder_name;
}

void write_file(const std::string &path, const uint8_t *data, size_t size)
{
  FILE *fp = std::fopen(path.c_str(), "wb");
  if ( fp == nullptr )
    std::abort();
  std::fwrite(data, 1, size, fp);
  std::fclose(fp);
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
  const std::string dir = folder();
  size_t start = 0;
  std::string first;
  for ( int i = 0; i < 4; ++i )
  {
    size_t end = start;
    while ( end < size && data[end] != 0 )
      ++end;
    if ( i == 3 )
      end = size;
    write_file(dir + "/p" + std::to_string(i) + ".h", data + start, end - start);
    if ( i == 0 )
      first.assign(reinterpret_cast<const char *>(data), end);
    start = end < size ? end + 1 : size;
  }
  token_reader_t *reader = create_token_reader(nullptr, 0, nullptr, options);
  if ( reader == nullptr )
    return 0;
  if ( reader->open_file((dir + "/p0.h").c_str()) == 0 )
    read_all(reader);
  macro_table_t *macros = reader->detach_macros();
  reader->set_text(first.c_str(), macros);
  read_all(reader);
  destroy_token_reader(reader);
  free_macro_table(macros);
  return 0;
}
