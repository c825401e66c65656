// A program installed where no disassembler is: it asks for a diff of the given database and prints the
// detail of the failed launch.
// Usage: lone_merge_launch <database path>
// Exit code: 0 when nothing was launched (the detail is on stdout), 1 when a process started, 2 for bad usage.
#include "core/error_state.h"
#include "repo/disassembler_commands.h"

#include <cstdio>

int main(int argc, char **argv)
{
  if ( argc != 2 )
    return 2;
  const merge_side_t local {argv[1], nullptr, false};
  if ( launch_merge_tool("ARKIVE_DIFF", "%l", local, nullptr, nullptr) != nullptr )
    return 1;
  const char *detail = get_error_arg_text(0);
  std::fputs(detail != nullptr ? detail : "", stdout);
  return 0;
}
