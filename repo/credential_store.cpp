// The credential store over the desktop keyring or the user's generic credential file.
#include "repo/credential_store.h"

#include "core/environment.h"
#include "core/error_state.h"
#include "core/file_ops.h"
#include "core/ui_callback.h"
#include "core/unicode.h"
#include "platform/generic_credentials.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

namespace {

void set_error(qstring *error, const char *text)
{
  if ( error != nullptr )
    *error = text;
}

// The credential's name from its three parts. False with the error text when a part is missing or is not
// valid UTF-8 (the parts must convert to UTF-16, the form the name has for the system).
bool credential_name(std::string *name, const char *user, const char *target, const char *service, qstring *error)
{
  if ( user == nullptr || target == nullptr || service == nullptr )
  {
    set_error(error, "Invalid credentionals");
    return false;
  }
  wide_string_t wide;
  for ( const char *part : {user, target, service} )
  {
    if ( !utf8_to_utf16(&wide, part, -1) )
    {
      set_error(error, "Conversion error");
      return false;
    }
  }
  name->assign(user);
  name->append("@").append(target).append("/").append(service);
  return true;
}

// The user's credential file, where XDG_CONFIG_HOME and HOME say now.
generic_credential_file_t user_credential_file()
{
  qstring config;
  qstring home;
  read_env_var("XDG_CONFIG_HOME", &config);
  read_env_var("HOME", &home);
  return generic_credential_file_t(generic_credential_file_t::default_dir(config.view(), home.view()));
}

bool system_failure(qstring *error, int code)
{
  set_error(error, win_error_text(uint32_t(code)));
  return false;
}

// A failure of the user's credential file. A file or lock that is no regular file (a pipe, a device, a folder)
// is refused at once, and named, as every file the program reads by name is.
bool file_failure(qstring *error, int code, const generic_credential_file_t &file)
{
  if ( code == ENXIO || code == EISDIR )
    for ( const std::string *path : {&file.file_path(), &file.lock_path()} )
      if ( struct stat st; lstat(path->c_str(), &st) == 0 && !S_ISREG(st.st_mode) )
      {
        qstring text;
        set_error(error, format_to_string(&text, "%s: %s", path->c_str(), win_error_text(uint32_t(code))).c_str());
        return false;
      }
  return system_failure(error, code);
}

// A failure of the keyring, in words a user can act on.
bool keyring_failure(qstring *error, int code, const std::string &why)
{
  if ( error == nullptr )
    return false;
  switch ( code )
  {
    case EACCES:
      *error = "The desktop keyring is locked";
      break;
    case ETIMEDOUT:
      *error = "The desktop keyring did not answer in time";
      break;
    default:
      format_to_string(error, "The desktop keyring failed: %s",
                       why.empty() ? win_error_text(uint32_t(code)) : why.c_str());
      break;
  }
  return false;
}

// The credential file's copy of a secret the keyring holds now: removed, when there is a file. A copy that stays
// (the file cannot be changed) does no harm: reads ask the keyring first.
void drop_file_copy(const std::string &name)
{
  const generic_credential_file_t file = user_credential_file();
  if ( file_exists(file.file_path().c_str()) )
    (void)file.remove(name);
}

// A credential the keyring does not hold, from the file of an earlier version, moved into the keyring: 0, ENOKEY
// when the file does not hold it either, or the file's error.
int move_from_file(const keyring_credentials_t &keyring, const std::string &name, generic_credential_t *found)
{
  const generic_credential_file_t file = user_credential_file();
  if ( !file_exists(file.file_path().c_str()) )
    return ENOKEY;
  if ( const int rc = file.read(name, found); rc != 0 )
    return rc;
  // Only once the keyring holds the secret may the file let it go; a move that fails is tried again next time.
  if ( keyring.write(*found) == 0 )
    (void)file.remove(name);
  return 0;
}

} // namespace

keyring_credentials_t desktop_keyring(keyring_credentials_t::timeouts_t timeouts)
{
  qstring address;
  qstring runtime_dir;
  read_env_var("DBUS_SESSION_BUS_ADDRESS", &address);
  read_env_var("XDG_RUNTIME_DIR", &runtime_dir);
  return keyring_credentials_t({address.c_str(), runtime_dir.c_str()}, timeouts);
}

bool os_credential_store_t::read_secret(byte_buffer_t *out, const char *user, const char *target, const char *service,
                                        qstring *error)
{
  std::string name;
  if ( !credential_name(&name, user, target, service, error) )
    return false;
  generic_credential_t found;
  int rc = 0;
  if ( place_ == secret_place_t::desktop_keyring )
  {
    const keyring_credentials_t keyring = desktop_keyring();
    std::string why;
    rc = keyring.read(name, &found, &why);
    if ( rc != 0 && rc != ENOKEY )
      return keyring_failure(error, rc, why);
    if ( rc == ENOKEY )
      rc = move_from_file(keyring, name, &found);
  }
  else
  {
    const generic_credential_file_t file = user_credential_file();
    if ( rc = file.read(name, &found); rc != 0 )
      return file_failure(error, rc, file);
  }
  if ( rc != 0 ) // no secret, or the failure of the move from an earlier version's file
    return file_failure(error, rc, user_credential_file());
  out->reserve(out->size() + found.secret.size());
  for ( const uint8_t b : found.secret )
    out->push_back(b);
  return true;
}

bool os_credential_store_t::write_secret(const char *user, const char *target, const char *service,
                                         const byte_buffer_t &secret, qstring *error)
{
  std::string name;
  if ( !credential_name(&name, user, target, service, error) )
    return false;
  generic_credential_t credential;
  credential.target = name;
  credential.user = user;
  credential.secret.assign(secret.begin(), secret.end());
  if ( place_ == secret_place_t::desktop_keyring )
  {
    std::string why;
    if ( const int rc = desktop_keyring().write(credential, &why); rc != 0 )
      return keyring_failure(error, rc, why);
    drop_file_copy(name);
    return true;
  }
  const generic_credential_file_t file = user_credential_file();
  if ( const int rc = file.write(credential); rc != 0 )
    return file_failure(error, rc, file);
  return true;
}

bool os_credential_store_t::delete_secret(const char *user, const char *target, const char *service, qstring *error)
{
  std::string name;
  if ( !credential_name(&name, user, target, service, error) )
    return false;
  if ( place_ == secret_place_t::desktop_keyring )
  {
    std::string why;
    if ( const int rc = desktop_keyring().remove(name, &why); rc != 0 && rc != ENOKEY )
      return keyring_failure(error, rc, why);
    const generic_credential_file_t file = user_credential_file();
    if ( !file_exists(file.file_path().c_str()) )
      return true;
  }
  const generic_credential_file_t file = user_credential_file();
  const int rc = file.remove(name);
  if ( rc != 0 && rc != ENOKEY )
    return file_failure(error, rc, file);
  return true;
}

secret_place_t os_secret_place()
{
  return desktop_keyring().answers() ? secret_place_t::desktop_keyring : secret_place_t::private_file;
}

void log_secret_place(secret_place_t place)
{
  if ( place == secret_place_t::desktop_keyring )
    log_printf("Passwords are kept in the desktop keyring\n");
  else
    log_printf("Passwords are kept in %s, readable by you alone\n", user_credential_file().file_path().c_str());
}

os_credential_store_t *make_os_credential_store()
{
  return new os_credential_store_t(os_secret_place());
}

credential_store_t *credential_store_instance()
{
  static os_credential_store_t *const instance = make_os_credential_store();
  // Logged outside the guard of the static: the log may wait for the thread that shows it, which may be waiting
  // for the store.
  static std::atomic<bool> place_logged {false};
  if ( !place_logged.exchange(true) )
    log_secret_place(instance->place());
  return instance;
}
