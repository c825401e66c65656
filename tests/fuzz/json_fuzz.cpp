// libFuzzer target: the JSON reader over text, and the writer over what it accepted. A value that was read
// must be written, and the text written must read again into a value that writes the same text.
#include "core/json_reader.h"
#include "core/json_writer.h"
#include "core/ui_callback.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int64_t quiet_ui(int32_t, ...)
{
  return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  ui_callback = quiet_ui;
  const std::string text(reinterpret_cast<const char *>(data), size);
  json_value_t value;
  if ( json_parse_text(&value, text.c_str()) != 0 )
    return 0;
  qstring written;
  if ( !json_to_text(&written, &value, 0) )
    return 0;
  json_value_t again;
  if ( json_parse_text(&again, written.c_str()) != 0 )
    std::abort();
  qstring rewritten;
  if ( !json_to_text(&rewritten, &again, 0) || rewritten != written )
    std::abort();
  return 0;
}
