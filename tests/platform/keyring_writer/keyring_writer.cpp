// A second process for the keyring's tests: writes and reads back its own credentials while another does too.
//   keyring_writer NAME ROUNDS
// Each round writes "NAME-<round>" (user NAME, secret "NAME secret <round>") and "shared" (user "both", secret
// "NAME"), then reads its own credential back. Exit code 0 when every operation did what it should, else 1.
#include "platform/keyring_credentials.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
  if ( argc != 3 )
  {
    std::fprintf(stderr, "usage: keyring_writer NAME ROUNDS\n");
    return 2;
  }
  const std::string name = argv[1];
  const int rounds = std::atoi(argv[2]);
  const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char *runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  const keyring_credentials_t keyring({address != nullptr ? address : "", runtime_dir != nullptr ? runtime_dir : ""});
  for ( int round = 0; round < rounds; ++round )
  {
    const std::string target = name + "-" + std::to_string(round);
    const std::string secret = name + " secret " + std::to_string(round);
    std::string why;
    if ( const int rc = keyring.write({target, name, {secret.begin(), secret.end()}}, &why); rc != 0 )
    {
      std::fprintf(stderr, "writing %s: %d %s\n", target.c_str(), rc, why.c_str());
      return 1;
    }
    if ( const int rc = keyring.write({"shared", "both", {name.begin(), name.end()}}, &why); rc != 0 )
    {
      std::fprintf(stderr, "writing shared: %d %s\n", rc, why.c_str());
      return 1;
    }
    generic_credential_t got;
    if ( const int rc = keyring.read(target, &got, &why);
         rc != 0 || got.user != name || std::string(got.secret.begin(), got.secret.end()) != secret )
    {
      std::fprintf(stderr, "reading %s back: %d %s\n", target.c_str(), rc, why.c_str());
      return 1;
    }
  }
  return 0;
}
