// The command line of arkive-test-server: its options, their checks and the usage text.
#include "tests/server/server_command_line.h"

#include <charconv>

const char server_usage[] =
  "usage: arkive-test-server [--port N] [--tls-port N] [--no-tls] [--seed FILE] [--site-root-base DIR]\n"
  "                          [--write-held-files]\n"
  "Serves a repository kept in memory on 127.0.0.1 until interrupted, and prints the ports it listens on.\n"
  "  --port N             the plain TCP port (default: any free port)\n"
  "  --tls-port N         the TLS port (default: any free port)\n"
  "  --no-tls             serve plain TCP alone\n"
  "  --seed FILE          load users, groups, sites, commits and worklists from FILE\n"
  "  --site-root-base DIR place the seed's relative site roots under DIR (default: the current folder)\n"
  "  --write-held-files   write the files each site holds, at the revision it holds, into the site's folder\n"
  "                       before serving, so that its work directory agrees with the repository\n"
  "  --help               print this text\n";

namespace {

// Parses the whole text as a decimal number with std::from_chars. The text is refused when it is
// empty, when from_chars fails (a sign, a blank or a value too large for unsigned), when anything
// follows the digits ("80x" stops at 'x'), or when the value is above 65535. *port is written only
// on success, so a refused value leaves the previous port in place.
bool parse_port(const std::string &text, uint16_t *port)
{
  unsigned value = 0;
  const char *end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  if ( text.empty() || failure != std::errc() || stop != end || value > 65535 )
    return false;
  *port = uint16_t(value);
  return true;
}

} // namespace

// The fields of *line start from the caller's values and change only for the options given; a
// repeated option takes its last value. Flags take no value, and the four value options consume
// the next argument. On failure *line may already hold the options read before the refused one.
bool parse_server_command_line(const std::vector<std::string> &args, server_command_line_t *line, std::string *error)
{
  bool tls_port_given = false;
  for ( size_t i = 0; i < args.size(); ++i )
  {
    const std::string &option = args[i];
    if ( option == "--help" )
    {
      line->help = true;
      continue;
    }
    if ( option == "--no-tls" )
    {
      line->tls = false;
      continue;
    }
    if ( option == "--write-held-files" )
    {
      line->write_held_files = true;
      continue;
    }
    if ( option != "--port" && option != "--tls-port" && option != "--seed" && option != "--site-root-base" )
    {
      *error = "unknown option " + option;
      return false;
    }
    if ( i + 1 == args.size() )
    {
      *error = option + " needs a value";
      return false;
    }
    // The pre-increment makes the loop skip the value, so it is never read as an option; a value
    // that itself starts with "--" is accepted as the value.
    const std::string &value = args[++i];
    if ( option == "--seed" || option == "--site-root-base" )
    {
      if ( value.empty() )
      {
        *error = option + " needs a value";
        return false;
      }
      (option == "--seed" ? line->seed : line->site_root_base) = value;
    }
    else if ( !parse_port(value, option == "--port" ? &line->tcp_port : &line->tls_port) )
    {
      *error = option + " " + value + ": not a port number (0 to 65535)";
      return false;
    }
    // Only value options reach this point. The conflict check runs after the loop, so "--tls-port
    // 1 --no-tls" and "--no-tls --tls-port 1" are both refused.
    tls_port_given |= option == "--tls-port";
  }
  if ( tls_port_given && !line->tls )
  {
    *error = "--tls-port cannot be used with --no-tls";
    return false;
  }
  return true;
}
