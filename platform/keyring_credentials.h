// Generic credentials in the desktop keyring: items of the Secret Service on the session bus.
#pragma once

#include "platform/generic_credentials.h"

#include <chrono>
#include <string>
#include <string_view>

// The schema of the program's items in the keyring.
inline constexpr char keyring_schema_name[] = "Quorvin.akui.GenericCredential";

// How long the keyring may take to answer one call before the call is cancelled.
inline constexpr std::chrono::milliseconds keyring_answer_timeout {5000};
// How long a keyring that asks the user to unlock it may wait for the user's answer.
inline constexpr std::chrono::milliseconds keyring_unlock_timeout {120000};

// The credentials of the user kept by the Secret Service of the session bus (the bus named by
// DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus; none is ever started), one item per target in the
// default collection, under the schema keyring_schema_name with the attributes "target" and "user".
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
  struct timeouts_t
  {
    std::chrono::milliseconds answer = keyring_answer_timeout;
    std::chrono::milliseconds unlock = keyring_unlock_timeout;
  };

  keyring_credentials_t() = default;
  explicit keyring_credentials_t(timeouts_t timeouts) : timeouts_(timeouts) {}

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
  timeouts_t timeouts_;
};
