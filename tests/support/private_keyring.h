// A private desktop keyring for a test: a session bus of its own with a keyring daemon on it, never the user's.
#pragma once

#include <string>
#include <sys/types.h>

// Password that unlocks the private keyring.
inline constexpr char private_keyring_password[] = "test keyring password";

// Starts a session bus (dbus-daemon, with no services it could start on demand, so no prompt window either) and
// a GNOME keyring daemon on it, unlocked with private_keyring_password, both under a folder of their own, and
// points this process's DBUS_SESSION_BUS_ADDRESS at that bus; programs started meanwhile inherit it. The
// destructor stops both, puts the variable back and removes the folder. Promises: nothing of the user's session
// is read or written; when anything fails to start, ready() is false and failure() says why.
class private_keyring_t
{
public:
  private_keyring_t();
  ~private_keyring_t();
  private_keyring_t(const private_keyring_t &) = delete;
  private_keyring_t &operator=(const private_keyring_t &) = delete;

  bool ready() const { return failure_.empty(); }
  const std::string &failure() const { return failure_; }

  // Locks the default collection, as a keyring that the login did not unlock: true when it is locked. Its
  // unlock prompt then finds no prompter and counts as declined.
  bool lock();
  // How many items of the program's schema the keyring holds for the target (locked or not), or -1 on failure.
  int count_items(const std::string &target);
  // Ends the keyring daemon, leaving the bus without a Secret Service.
  void stop_service();
  // Stops (true) or resumes (false) the keyring daemon, as a service that hangs.
  void freeze(bool frozen);

private:
  void start();
  // Waits until the keyring daemon owns the Secret Service's name on the bus.
  bool wait_for_service();

  std::string dir_;
  std::string address_;
  std::string saved_address_;
  bool had_address_ = false;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  std::string failure_;
};
