// The credential store: secrets of saved logins, addressed by user, target and service.
#pragma once

#include "core/qstring.h"
#include "core/qvector.h"
#include "platform/keyring_credentials.h"

// A secret store. Promises: no operation throws; every failure answers false and, when an error string is
// given, leaves there "Invalid credentionals" (a null text), "Conversion error" (a text that is not UTF-8) or
// the system's message for the failure. A secret never reaches a log or an error text. Any thread may call.
class credential_store_t
{
public:
  virtual ~credential_store_t() = default;

  // Appends the secret stored for (user, target, service) to *out. Reading what does not exist fails with
  // the system's message for a missing key.
  virtual bool read_secret(byte_buffer_t *out, const char *user, const char *target, const char *service,
                           qstring *error) = 0;
  // Creates the credential, or replaces the secret of an existing one.
  virtual bool write_secret(const char *user, const char *target, const char *service, const byte_buffer_t &secret,
                            qstring *error) = 0;
  // Deletes the credential; one that does not exist counts as deleted.
  virtual bool delete_secret(const char *user, const char *target, const char *service, qstring *error) = 0;
};

// Where a store of the operating system keeps its secrets.
enum class secret_place_t
{
  private_file,    // the user's private credential file
  desktop_keyring, // the Secret Service of the session bus
};

// The store of the operating system's user: generic credentials named user + "@" + target + "/" + service.
// In the private file: the user's credential file (folder from XDG_CONFIG_HOME or HOME, read at each call).
// In the desktop keyring: a secret that the private file still holds from an earlier version moves into the
// keyring the first time it is read, and leaves the file once the keyring holds it (when the keyring does not take
// it, the file keeps it and the read still succeeds); writing and deleting remove the file's copy as well. A
// keyring that stays locked, does not answer in time or fails, fails the operation with a text that says so.
class os_credential_store_t : public credential_store_t
{
public:
  explicit os_credential_store_t(secret_place_t place = secret_place_t::private_file) : place_(place) {}

  bool read_secret(byte_buffer_t *out, const char *user, const char *target, const char *service,
                   qstring *error) override;
  bool write_secret(const char *user, const char *target, const char *service, const byte_buffer_t &secret,
                    qstring *error) override;
  bool delete_secret(const char *user, const char *target, const char *service, qstring *error) override;

  secret_place_t place() const { return place_; }

private:
  const secret_place_t place_;
};

// The desktop keyring on the session bus that DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR name now.
keyring_credentials_t desktop_keyring(keyring_credentials_t::timeouts_t timeouts = {});

// Where a new store of the operating system keeps secrets: the desktop keyring when a Secret Service answers on
// the session bus within keyring_answer_timeout, otherwise the private file.
secret_place_t os_secret_place();

// Logs where a store in `place` keeps passwords: "Passwords are kept in the desktop keyring" or "Passwords are
// kept in <file>, readable by you alone" with the user's credential file.
void log_secret_place(secret_place_t place);

// A new store of the operating system in os_secret_place() (owned by the caller).
os_credential_store_t *make_os_credential_store();

// The process-wide store: made on first use (safe from any thread), never destroyed. Where it keeps secrets is
// logged once (log_secret_place).
credential_store_t *credential_store_instance();
