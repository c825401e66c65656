// The private keyring of a test: dbus-daemon and gnome-keyring-daemon started as children, stopped at the end.
#include "tests/support/private_keyring.h"

#include "platform/keyring_credentials.h"
#include "tests/support/env_guard.h"

#include <gio/gio.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// spawn copies this process's environment from here into each child's, changing only the names
// that its `env` argument lists.
extern char **environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The time each daemon gets to come up: the bus until its socket accepts a connection, the keyring
// until it owns service_name; both are polled every 10 ms.
constexpr auto start_limit = 20s;
// A D-Bus call to a daemon stopped by freeze(true) returns null after this many milliseconds, so
// lock() answers false and count_items() answers -1 rather than hanging.
constexpr int call_timeout_ms = 5000;
constexpr char service_name[] = "org.freedesktop.secrets";

// Starts a program with the environment of this process changed by `env` ("NAME=value" sets, "NAME" removes),
// its standard input from `input_fd` (or /dev/null for -1) and its output appended to `log`. The child's pid,
// or -1.
pid_t spawn(const std::vector<std::string> &args, const std::vector<std::string> &env, int input_fd,
            const std::string &log)
{
  // Each inherited entry is kept unless `env` names it. For example, env {"DISPLAY", "HOME=/x"}
  // drops DISPLAY=:0 and the old HOME, then appends HOME=/x.
  std::vector<std::string> merged;
  for ( char **entry = environ; *entry != nullptr; ++entry )
  {
    const std::string text(*entry);
    // An entry without '=' counts whole as its name, because find gives npos and substr then takes
    // all of it.
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for ( const std::string &change : env )
      replaced = replaced || change.substr(0, change.find('=')) == name;
    if ( !replaced )
      merged.push_back(text);
  }
  // Only changes with a value are appended; a bare name only removes.
  for ( const std::string &change : env )
    if ( change.find('=') != std::string::npos )
      merged.push_back(change);
  // The argument and environment arrays are built before fork, so the child needs no allocation
  // before exec.
  std::vector<char *> argv;
  for ( const std::string &a : args )
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char *> envp;
  for ( const std::string &e : merged )
    envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);

  // The parent gets the child's pid, or -1 when fork fails, and returns it as is.
  const pid_t pid = fork();
  if ( pid != 0 )
    return pid;
  // The child: only async-signal-safe calls until exec.
  const int in = input_fd >= 0 ? input_fd : open("/dev/null", O_RDONLY);
  // Opened for appending, so both daemons, spawned with the same log, write one file.
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Exit code 127 for a failed setup or exec; ended() then sees the child gone and start() reports
  // the log.
  if ( in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 )
    _exit(127);
  setsid(); // signals meant for the test's terminal stay with the test
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Whether a program that was started has ended meanwhile (it is then reaped).
bool ended(pid_t *pid)
{
  // WNOHANG returns at once. Reaping sets the pid to -1, so a later stop() neither signals nor
  // waits on it again.
  if ( *pid > 0 && waitpid(*pid, nullptr, WNOHANG) == *pid )
    *pid = -1;
  // Also true for a pid that never started (-1).
  return *pid <= 0;
}

void stop(pid_t *pid)
{
  if ( *pid <= 0 )
    return;
  // A stopped process keeps SIGTERM pending until it is continued, so without SIGCONT a daemon
  // frozen by freeze(true) would never end and waitpid would block.
  kill(*pid, SIGCONT);
  kill(*pid, SIGTERM);
  waitpid(*pid, nullptr, 0);
  *pid = -1;
}

bool socket_accepts(const std::string &path)
{
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if ( fd < 0 )
    return false;
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  // address is zeroed and at most sun_path's size minus one bytes are copied, so the path stays
  // NUL-terminated.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

std::string file_text(const fs::path &path)
{
  // A missing or unreadable log gives an empty text.
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct object_unref_t
{
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct variant_unref_t
{
  void operator()(GVariant *v) const { g_variant_unref(v); }
};

// A connection of its own to the bus at `address`, or null.
std::unique_ptr<GDBusConnection, object_unref_t> connect_to(const std::string &address)
{
  GError *error = nullptr;
  // The client authenticates and registers with the bus, so the connection has a name and can call
  // the bus and the keyring.
  const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                          | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection *connection = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr,
                                                                       &error);
  // The error's detail is dropped; callers see only null.
  g_clear_error(&error);
  return std::unique_ptr<GDBusConnection, object_unref_t>(connection);
}

} // namespace

private_keyring_t::private_keyring_t()
{
  const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // The destructor restores the saved value, or passes null when the variable was absent.
  had_address_ = address != nullptr;
  saved_address_ = address != nullptr ? address : "";
  start();
}

private_keyring_t::~private_keyring_t()
{
  // stop() returns at once for a pid that is already -1: after stop_service(), a daemon that
  // ended, or a start that failed early.
  stop(&keyring_);
  stop(&bus_);
  set_env("DBUS_SESSION_BUS_ADDRESS", had_address_ ? saved_address_.c_str() : nullptr);
  // dir_ stays empty when mkdtemp failed. The error_code overload of remove_all does not throw.
  if ( !dir_.empty() )
  {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

void private_keyring_t::start()
{
  // mkdtemp replaces the XXXXXX in place, hence the writable string.
  std::string base = (fs::temp_directory_path() / "keyring-XXXXXX").string();
  if ( mkdtemp(base.data()) == nullptr )
  {
    failure_ = "cannot make a folder for the keyring";
    return;
  }
  dir_ = base;
  const fs::path dir(dir_);
  for ( const char *sub : {"home", "data", "config", "run"} )
    fs::create_directories(dir / sub);
  // The XDG base directory rules want the runtime folder to be the owner's alone (0700).
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
  const fs::path socket = dir / "bus";
  // The one address serves as the bus's listen address, as the keyring daemon's
  // DBUS_SESSION_BUS_ADDRESS and for this process's connections.
  address_ = "unix:path=" + socket.string();
  std::ofstream(dir / "bus.conf")
    << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
       "<busconfig>\n"
       "  <type>session</type>\n"
       "  <listen>"
    << address_
    << "</listen>\n"
       "  <auth>EXTERNAL</auth>\n"
       "  <policy context=\"default\">\n"
       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
       "    <allow eavesdrop=\"true\"/>\n"
       "    <allow own=\"*\"/>\n"
       "  </policy>\n"
       "</busconfig>\n";

  const std::string log = (dir / "daemons.log").string();
  // When fork failed, bus_ is -1, ended() is true at once and the loop below reports the failure.
  bus_ = spawn({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + (dir / "bus.conf").string()}, {}, -1, log);
  const auto end = std::chrono::steady_clock::now() + start_limit;
  while ( !socket_accepts(socket.string()) )
  {
    if ( ended(&bus_) || std::chrono::steady_clock::now() >= end )
    {
      failure_ = "dbus-daemon did not start (scripts/install-deps installs it): " + file_text(log);
      return;
    }
    std::this_thread::sleep_for(10ms);
  }

  // The daemon reads the unlock password from its standard input. O_CLOEXEC keeps both ends out of
  // the children, while dup2 onto descriptor 0 gives the child a copy that stays open across exec.
  int input[2];
  if ( pipe2(input, O_CLOEXEC) != 0 )
  {
    failure_ = "cannot make a pipe";
    return;
  }
  // No display: the daemon must never show a window, whatever display the test has.
  keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                   {"DBUS_SESSION_BUS_ADDRESS=" + address_, "HOME=" + (dir / "home").string(),
                    "XDG_DATA_HOME=" + (dir / "data").string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                    "XDG_RUNTIME_DIR=" + (dir / "run").string(), "DISPLAY", "WAYLAND_DISPLAY"},
                   input[0], log);
  // After the write, closing the write end gives the daemon end of file right after the password.
  close(input[0]);
  const std::string password(private_keyring_password);
  // A short write counts as failure.
  const bool written = write(input[1], password.data(), password.size()) == ssize_t(password.size());
  close(input[1]);
  if ( !written || !wait_for_service() )
  {
    failure_ = "gnome-keyring-daemon did not start (scripts/install-deps installs it): " + file_text(log);
    return;
  }
  // Only once the service is up does this process point at the private bus; after any earlier
  // failure the variable keeps its value.
  set_env("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
}

bool private_keyring_t::wait_for_service()
{
  const auto connection = connect_to(address_);
  if ( connection == nullptr )
    return false;
  const auto end = std::chrono::steady_clock::now() + start_limit;
  // Polling stops early when the daemon exits. A null reply, whether an error or a timeout, leaves
  // owned FALSE and the loop tries again.
  while ( !ended(&keyring_) && std::chrono::steady_clock::now() < end )
  {
    const std::unique_ptr<GVariant, variant_unref_t> reply(
      g_dbus_connection_call_sync(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", service_name),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, nullptr));
    gboolean owned = FALSE;
    if ( reply != nullptr )
      g_variant_get(reply.get(), "(b)", &owned);
    if ( owned )
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

bool private_keyring_t::lock()
{
  const auto connection = connect_to(address_);
  if ( connection == nullptr )
    return false;
  // The object-path array for the ^ao format ends with null.
  const char *const objects[] = {"/org/freedesktop/secrets/aliases/default", nullptr};
  const std::unique_ptr<GVariant, variant_unref_t> reply(
    g_dbus_connection_call_sync(connection.get(), service_name, "/org/freedesktop/secrets",
                                "org.freedesktop.Secret.Service", "Lock", g_variant_new("(^ao)", objects),
                                G_VARIANT_TYPE("(aoo)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, nullptr));
  if ( reply == nullptr )
    return false;
  const std::unique_ptr<GVariant, variant_unref_t> locked(g_variant_get_child_value(reply.get(), 0));
  // Lock answers the paths it locked and a prompt path. True only when the one requested
  // collection is among the locked paths.
  return g_variant_n_children(locked.get()) == 1;
}

int private_keyring_t::count_items(const std::string &target)
{
  const auto connection = connect_to(address_);
  if ( connection == nullptr )
    return -1;
  // Matches the items that the program stores under its schema name for this target.
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&attributes, "{ss}", "xdg:schema", keyring_schema_name);
  g_variant_builder_add(&attributes, "{ss}", "target", target.c_str());
  const std::unique_ptr<GVariant, variant_unref_t> reply(
    g_dbus_connection_call_sync(connection.get(), service_name, "/org/freedesktop/secrets",
                                "org.freedesktop.Secret.Service", "SearchItems", g_variant_new("(a{ss})", &attributes),
                                G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, nullptr));
  if ( reply == nullptr )
    return -1;
  const std::unique_ptr<GVariant, variant_unref_t> unlocked(g_variant_get_child_value(reply.get(), 0));
  const std::unique_ptr<GVariant, variant_unref_t> locked(g_variant_get_child_value(reply.get(), 1));
  // SearchItems lists unlocked and locked items apart, so the count is their sum.
  return int(g_variant_n_children(unlocked.get()) + g_variant_n_children(locked.get()));
}

void private_keyring_t::stop_service()
{
  stop(&keyring_);
}

void private_keyring_t::freeze(bool frozen)
{
  // SIGSTOP cannot be caught, so the daemon stops answering until freeze(false); calls to it time
  // out after call_timeout_ms.
  if ( keyring_ > 0 )
    kill(keyring_, frozen ? SIGSTOP : SIGCONT);
}
