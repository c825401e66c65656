// Generic credentials in the desktop keyring: items of the Secret Service on the session bus.
#pragma once

#include "platform/generic_credentials.h"

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

// The schema of the program's items in the keyring.
inline constexpr char keyring_schema_name[] = "Quorvin.akui.GenericCredential";

// How long the keyring may take to answer one call before the call is cancelled.
inline constexpr std::chrono::milliseconds keyring_answer_timeout {5000};
// How long a keyring that asks the user to unlock it may wait for the user's answer.
inline constexpr std::chrono::milliseconds keyring_unlock_timeout {120000};

// How often, at most, a keyring call that waits runs the wait hook.
inline constexpr std::chrono::milliseconds keyring_wait_hook_interval {20};

// How long a keyring's calls may take.
struct keyring_timeouts_t
{
  std::chrono::milliseconds answer = keyring_answer_timeout;
  std::chrono::milliseconds unlock = keyring_unlock_timeout;
};

// Where the session bus is, as the caller's environment says: the values of DBUS_SESSION_BUS_ADDRESS and
// XDG_RUNTIME_DIR, empty when unset.
struct session_bus_env_t
{
  std::string bus_address;
  std::string runtime_dir;
};

// Run on the waiting thread about every keyring_wait_hook_interval while a keyring call waits for its answer,
// which can be the user's answer to the keyring's unlock prompt (up to keyring_unlock_timeout): the program
// installs one that keeps its window painted meanwhile. It runs on whichever thread waits, so it must check
// that it may do its work there. Null (the start): none.
using keyring_wait_hook_t = void (*)();
// Installs the hook for the whole process, replacing the one before; null removes it.
void set_keyring_wait_hook(keyring_wait_hook_t hook);

// The credentials of the user kept by the Secret Service of the session bus, one item per target in the default
// collection, under the schema keyring_schema_name with the attributes "target" and "user". There is a bus when
// the caller's values name one (an address, else the socket "bus" of the runtime folder); none is ever started.
// The connection itself is the process's shared one to the session bus, which the bus library finds from the
// same environment: the caller's values must be that environment's.
//
// Promises: the same operations and errors as generic_credential_file_t (a missing credential is ENOKEY, an empty
// target given to `write` EINVAL, texts that are not UTF-8 EINVAL); a target names at most one item after a write
// (unless another write of the target under another user overlaps it). A keyring that must be unlocked asks the
// user through the service's own prompt; one the user leaves locked is EACCES. Every call to the service is
// cancelled when its time runs out (ETIMEDOUT), so no operation blocks much longer than a few of those times. No
// bus or no service on it is ENOTCONN; any other failure of the service is EIO. Where a `why` is given, a failure
// leaves there the reason in words (the service's own message, never a secret). Secrets go nowhere but to the
// service. Any thread may use any object: each operation runs its calls on a main context of its own, and the
// bus that goes away never ends the process.
class keyring_credentials_t
{
public:
  using timeouts_t = keyring_timeouts_t;

  explicit keyring_credentials_t(session_bus_env_t bus, timeouts_t timeouts = {})
    : bus_(std::move(bus)), timeouts_(timeouts)
  {
  }

  // Whether a Secret Service answers on the session bus within the answer time (a service the bus can start on
  // demand is started).
  [[nodiscard]] bool answers(std::string *why = nullptr) const;

  // Fills *out with the credential of the target: 0, ENOKEY when there is none, or the error.
  [[nodiscard]] int read(std::string_view target, generic_credential_t *out, std::string *why = nullptr) const;
  // Creates the credential or replaces the one of the same target: 0 or the error.
  [[nodiscard]] int write(const generic_credential_t &credential, std::string *why = nullptr) const;
  // Deletes the credential of the target: 0, ENOKEY when there is none, or the error.
  [[nodiscard]] int remove(std::string_view target, std::string *why = nullptr) const;

private:
  session_bus_env_t bus_;
  timeouts_t timeouts_;
};
