// Logins: endpoint texts, command-line options, saved logins in the registry and passwords in the store.
#include "repo/login_credentials.h"

#include "core/environment.h"
#include "core/internal_error.h"
#include "core/qvector.h"
#include "core/registry.h"
#include "repo/credential_store.h"
#include "repo/login_registry_p.h"

#include <cstring>
#include <string_view>
#include <vector>

// Host that arkive_credentials_t's constructor sets, together with default_arkive_port.
const char default_arkive_host[] = "arkive";

namespace {

// Registry key that holds one subkey per saved login, named by its login text, and also the value
// "Default".
constexpr const char credentials_key[] = "ArkiveCredentials";
// Value under credentials_key that holds the login text of the last saved login;
// read_default_login reads it and forget_saved_credentials removes it when it names the forgotten
// login.
constexpr const char default_value[] = "Default";
constexpr const char store_flag_value[] = "ArkiveStoreCredentials";

// Splits at every separator; a text that ends with the separator gives no empty last piece.
std::vector<std::string_view> split_pieces(std::string_view text, char separator)
{
  // Traces: "a@b" gives "a" and "b"; "a@" gives only "a"; "a@b@" gives "a" and "b".
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for ( ;; )
  {
    const size_t at = text.find(separator, start);
    if ( at == std::string_view::npos )
    {
      // The pieces.empty() test means an empty text still yields one empty piece, so callers can
      // always read pieces[0].
      if ( start < text.size() || pieces.empty() )
        pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// A port text: empty (port 0) or 1 to 65535 in decimal, with one "/" allowed behind it.
bool parse_port(std::string_view text, uint16_t *port)
{
  // Example: "8080/" parses as 8080, the form a proxy URL leaves behind.
  if ( !text.empty() && text.back() == '/' )
    text.remove_suffix(1);
  uint32_t value = 0;
  for ( const char c : text )
  {
    if ( c < '0' || c > '9' )
      return false;
    value = value * 10 + uint32_t(c - '0');
    // Checking after every digit keeps value at most 65535*10+9, so it never wraps in 32 bits;
    // "65536" is refused at its last digit.
    if ( value > 65535 )
      return false;
  }
  // Only an empty text stays port 0; a written "0" or "00" is refused.
  if ( !text.empty() && value == 0 )
    return false;
  *port = uint16_t(value);
  return true;
}

// The host part: "host", "host:port", "[v6]", "[v6]:port", or a bare IPv6 address (two or more ':').
bool parse_host_part(std::string_view part, qstring *host, bool *has_port, uint16_t *port)
{
  std::string_view port_text;
  *has_port = false;
  if ( !part.empty() && part.front() == '[' )
  {
    const size_t close = part.find(']');
    // close == 1 is "[]", a bracketed empty host.
    if ( close == std::string_view::npos || close == 1 )
      return false;
    const std::string_view rest = part.substr(close + 1);
    if ( !rest.empty() )
    {
      // Whatever follows ']' must begin with ':'.
      if ( rest.front() != ':' )
        return false;
      *has_port = true;
      port_text = rest.substr(1);
    }
    // Example "[::1]:8080": close is 4, port_text is "8080" and the host becomes "::1".
    part = part.substr(1, close - 1);
  }
  else
  {
    const size_t colon = part.find(':');
    // Only a single ':' splits off a port, so "::1" stays a whole host without a port; "host:"
    // sets has_port with an empty port text, which gives port 0.
    if ( colon != std::string_view::npos && part.find(':', colon + 1) == std::string_view::npos )
    {
      *has_port = true;
      port_text = part.substr(colon + 1);
      part = part.substr(0, colon);
    }
  }
  if ( *has_port && !parse_port(port_text, port) )
    return false;
  // The host is assigned only after the port parsed, so on failure *host is left as it was.
  host->assign(part.data(), part.size());
  return true;
}

bool parse_endpoint_text(endpoint_credentials_t *endpoint, std::string_view text)
{
  // A leading "@" is an empty user part, also in "@" alone, which the split below would take for a host.
  if ( text.empty() || text.front() == '@' )
    return false;
  const std::vector<std::string_view> pieces = split_pieces(text, '@');
  // "a@b@c" has three pieces and is refused.
  if ( pieces.size() > 2 )
    return false;
  std::string_view host_part = pieces[0];
  if ( pieces.size() == 2 )
  {
    if ( pieces[0].empty() )
      return false;
    // "ann:pw" splits into user and password; "ann:" gives only the user, since the empty last
    // piece is dropped and the password keeps its earlier value.
    const std::vector<std::string_view> user_pieces = split_pieces(pieces[0], ':');
    if ( user_pieces.size() > 2 )
      return false;
    // User and password are written before the host part is checked, so with keep a later failure
    // leaves them changed.
    endpoint->user.assign(user_pieces[0].data(), user_pieces[0].size());
    if ( user_pieces.size() == 2 )
      endpoint->password.assign(user_pieces[1].data(), user_pieces[1].size());
    host_part = pieces[1];
  }
  qstring host;
  bool has_port = false;
  uint16_t port = 0;
  if ( !parse_host_part(host_part, &host, &has_port, &port) )
    return false;
  // The port is written only when the text gave one, so with keep "srv" alone keeps the earlier
  // port.
  endpoint->host = std::move(host);
  if ( has_port )
    endpoint->port = port;
  return true;
}

// The option's text, after "-" and the letter; the letter itself in *letter.
const char *option_text(const char *argument, char *letter)
{
  *letter = argument[1];
  // For "-hsrv" the letter is 'h' and the text "srv"; for a bare "-" the letter is '\0' and the
  // text is the empty string at its end.
  return *letter != '\0' ? argument + 2 : argument + 1;
}

// The text up to the first zero byte of a secret (all of it when it holds none).
void secret_text(qstring *out, const byte_buffer_t &secret)
{
  const char *bytes = reinterpret_cast<const char *>(secret.data());
  // memchr is skipped for an empty buffer, whose data() may be null.
  const void *zero = secret.empty() ? nullptr : std::memchr(bytes, 0, secret.size());
  // Example: the bytes 'p', 'w', 0 give "pw".
  out->assign(bytes, zero != nullptr ? size_t(static_cast<const char *>(zero) - bytes) : secret.size());
}

// A password as a secret: its bytes and one zero byte.
byte_buffer_t password_secret(const qstring &password)
{
  byte_buffer_t secret;
  secret.reserve(password.size() + 1);
  for ( const char c : password.view() )
    secret.push_back(uint8_t(c));
  // The trailing zero is stored with the secret; secret_text stops at it on reading.
  secret.push_back(0);
  return secret;
}

// Wipes a buffer that held a password before it is released.
void wipe(byte_buffer_t *secret)
{
  // Zeroes the whole buffer, trailing zero included; an empty buffer is left alone because its
  // data() may be null.
  if ( !secret->empty() )
    std::memset(secret->data(), 0, secret->size());
}

void target_text(const endpoint_credentials_t &endpoint, qstring *out)
{
  // Cleared first because endpoint_to_string leaves *out unchanged for an empty host or port 0, so
  // the target is then empty, not stale.
  out->clear();
  // Without the user the target is "host:port"; the user is passed to the store as its own key
  // part.
  endpoint_to_string(endpoint, out, false);
}

bool write_password(const login_credentials_t &credentials, const char *service, const qstring &password,
                    qstring *error)
{
  qstring target;
  target_text(credentials, &target);
  byte_buffer_t secret = password_secret(password);
  // Store entries are keyed by user, target and service, so a login's server and proxy passwords
  // are separate entries.
  const bool ok = credential_store_instance()->write_secret(credentials.user.c_str(), target.c_str(), service, secret,
                                                            error);
  wipe(&secret);
  return ok;
}

// The registry key of a login that has a login text. A login without one (no host or port 0) has no key of
// its own: the bare "ArkiveCredentials\" would name every saved login.
bool own_registry_key(const login_credentials_t &credentials, qstring *key)
{
  qstring login;
  // login starts empty and stays empty when the host is empty or the port is 0.
  endpoint_to_string(credentials, &login, true);
  if ( login.empty() )
    return false;
  // Example: user "ann", host "srv", port 65433 give "ArkiveCredentials\ann@srv:65433".
  format_to_string(key, "%s\\%s", credentials_key, login.c_str());
  return true;
}

// "Default" under "ArkiveCredentials", parsed; false when missing or unparsable.
bool read_default_login(endpoint_credentials_t *login)
{
  qstring text;
  // Parsed without keep, so on a bad text *login ends up cleared.
  return registry_read_text(&text, default_value, credentials_key) && parse_endpoint_string(login, text.c_str(), false);
}

} // namespace

//--------------------------------------------------------------------------
// Endpoints.

bool parse_endpoint_string(endpoint_credentials_t *endpoint, const char *text, bool keep)
{
  // Clearing before and after a failure means that without keep the endpoint is either fully
  // parsed or empty.
  if ( !keep )
    endpoint_clear(endpoint);
  // A null text counts as a failed parse.
  if ( text != nullptr && parse_endpoint_text(endpoint, text) )
    return true;
  if ( !keep )
    endpoint_clear(endpoint);
  return false;
}

void endpoint_to_string(const endpoint_credentials_t &endpoint, qstring *out, bool with_user)
{
  if ( endpoint.host.empty() || endpoint.port == 0 )
    return;
  qstring text;
  if ( with_user && !endpoint.user.empty() )
  {
    text += endpoint.user;
    text += '@';
  }
  // Any ':' marks an IPv6 host, bracketed so the port's colon stays separable: "::1" with port
  // 8080 gives "[::1]:8080", which parse_host_part reads back.
  const bool v6 = std::strchr(endpoint.host.c_str(), ':') != nullptr;
  append_format_to_string(&text, v6 ? "[%s]:%u" : "%s:%u", endpoint.host.c_str(), unsigned(endpoint.port));
  *out = std::move(text);
}

void endpoint_clear(endpoint_credentials_t *endpoint)
{
  endpoint->host.clear();
  endpoint->port = 0;
  endpoint->user.clear();
  endpoint->password.clear();
}

void endpoint_assign(endpoint_credentials_t *dst, const endpoint_credentials_t &src)
{
  dst->host = src.host;
  dst->port = src.port;
  dst->user = src.user;
  dst->password = src.password;
}

void free_endpoint_strings(endpoint_credentials_t *endpoint)
{
  endpoint->host.release();
  endpoint->user.release();
  endpoint->password.release();
}

//--------------------------------------------------------------------------
// login_credentials_t

login_credentials_t::~login_credentials_t()
{
  free_endpoint_strings(this);
  free_endpoint_strings(&proxy);
}

bool login_credentials_t::parse_option(const char *argument)
{
  if ( argument == nullptr || argument[0] != '-' )
    interr(2756);
  char letter;
  const char *text = option_text(argument, &letter);
  switch ( letter )
  {
    case 'h':
      // The parse result is ignored: -h with a bad text still counts as a recognised option.
      parse_endpoint_string(this, text, true);
      return true;
    case 'u':
      user = text;
      return true;
    case 'p':
      password = text;
      return true;
    case 'P':
      // The proxy flag is set even when the proxy text does not parse.
      flags |= credentials_use_proxy;
      parse_endpoint_string(&proxy, text, true);
      return true;
    default:
      return false;
  }
}

void login_credentials_t::clear()
{
  endpoint_clear(this);
  endpoint_clear(&proxy);
  flags = 0;
}

bool login_credentials_t::read_password(qstring *, qstring *)
{
  return false;
}

bool login_credentials_t::read_proxy_password(qstring *, qstring *)
{
  return false;
}

bool login_credentials_t::save(qstring *)
{
  return false;
}

//--------------------------------------------------------------------------
// arkive_credentials_t

arkive_credentials_t::arkive_credentials_t()
{
  host = default_arkive_host;
  port = default_arkive_port;
}

bool arkive_credentials_t::parse_option(const char *argument)
{
  if ( argument == nullptr || argument[0] != '-' )
    interr(2695);
  char letter;
  const char *text = option_text(argument, &letter);
  // Every other letter, a missing one included, goes to the base class, which checks the argument
  // again.
  if ( letter != 's' )
    return login_credentials_t::parse_option(argument);
  site = text;
  return true;
}

void arkive_credentials_t::clear()
{
  login_credentials_t::clear();
  site.clear();
}

bool arkive_credentials_t::read_password(qstring *out, qstring *error)
{
  // The registry is scanned for legacy passwords only when this first read fails; after that the
  // second read's result and error are what the caller gets.
  if ( read_store_password(*this, out, error, arkstore_service) )
    return true;
  migrate_legacy_passwords();
  return read_store_password(*this, out, error, arkstore_service);
}

bool arkive_credentials_t::read_proxy_password(qstring *out, qstring *error)
{
  return read_store_password(*this, out, error, arkstore_proxy_service);
}

bool arkive_credentials_t::save(qstring *error)
{
  // A host without a port names no login that could be found again: it counts as an invalid host.
  qstring key;
  // The user is tested first, so with both user and host missing the message names the user.
  if ( user.empty() || !own_registry_key(*this, &key) )
  {
    if ( error != nullptr )
      *error = user.empty() ? "Invalid user name" : "Invalid host name";
    return false;
  }
  // The scope spans every registry write below, so all of them land under "akui".
  akui_registry_scope_t scope;
  qstring login;
  endpoint_to_string(*this, &login, true);
  // Writing "Default" makes this the login load_saved_credentials picks up next time.
  registry_write_text(default_value, credentials_key, login.c_str());
  registry_write_text("DefaultSite", key.c_str(), site.c_str());
  // Passing true writes the value; the reads pass false with a default of 0.
  registry_int("UseProxy", true, (flags & credentials_use_proxy) != 0 ? 1 : 0, key.c_str());
  qstring proxy_login;
  // A proxy with a host but port 0 also yields an empty proxy_login, so its saved value is removed
  // too.
  if ( !proxy.host.empty() )
    endpoint_to_string(proxy, &proxy_login, true);
  // A proxy saved earlier must not come back at the next load.
  if ( proxy_login.empty() )
    registry_remove_value("Proxy", key.c_str());
  else
    registry_write_text("Proxy", key.c_str(), proxy_login.c_str());

  // The server password goes first; if it fails, the proxy password is not written.
  if ( !password.empty() && !write_password(*this, arkstore_service, password, error) )
    return false;
  if ( !proxy.password.empty() )
    return write_password(*this, arkstore_proxy_service, proxy.password, error);
  return true;
}

bool arkive_credentials_t::load_default_site()
{
  qstring key;
  // Without a host or port, false is returned and site is not touched.
  if ( !own_registry_key(*this, &key) )
    return false;
  akui_registry_scope_t scope;
  return registry_read_text(&site, "DefaultSite", key.c_str());
}

void arkive_credentials_t::save_default_site(const char *site_name)
{
  qstring key;
  if ( user.empty() || host.empty() || !own_registry_key(*this, &key) )
    return;
  akui_registry_scope_t scope;
  // A null site name removes the saved site.
  if ( site_name != nullptr )
    registry_write_text("DefaultSite", key.c_str(), site_name);
  else
    registry_remove_value("DefaultSite", key.c_str());
}

//--------------------------------------------------------------------------
// Saved logins.

void credentials_registry_key(const login_credentials_t &credentials, qstring *out)
{
  qstring login;
  // For a login without host or port the login text is empty, and the result is the bare
  // "ArkiveCredentials\".
  endpoint_to_string(credentials, &login, true);
  *out = credentials_key;
  *out += '\\';
  *out += login;
}

void load_saved_credentials(arkive_credentials_t *credentials)
{
  akui_registry_scope_t scope;
  endpoint_credentials_t saved;
  // Only user, host and port come from "Default"; passwords live in the store and are read
  // separately.
  if ( read_default_login(&saved) )
  {
    credentials->user = saved.user;
    credentials->host = saved.host;
    credentials->port = saved.port;
    qstring key;
    const bool has_key = own_registry_key(*credentials, &key);
    if ( has_key )
      registry_read_text(&credentials->site, "DefaultSite", key.c_str());
    // The flag is cleared when there is no key or UseProxy is missing or 0, so an earlier flag
    // does not survive the load.
    if ( has_key && registry_int("UseProxy", false, 0, key.c_str()) != 0 )
      credentials->flags |= credentials_use_proxy;
    else
      credentials->flags &= ~credentials_use_proxy;
    qstring proxy_login;
    if ( has_key && registry_read_text(&proxy_login, "Proxy", key.c_str()) )
      parse_endpoint_string(&credentials->proxy, proxy_login.c_str(), false);
  }
  else
  {
    // http_proxy is consulted only when no valid "Default" login exists.
    qstring http_proxy;
    if ( read_env_var("http_proxy", &http_proxy) )
    {
      if ( !qstring_replace_all(&http_proxy, "http://", nullptr) )
        qstring_replace_all(&http_proxy, "https://", nullptr);
      // The proxy flag is set only when the text parses.
      if ( parse_endpoint_string(&credentials->proxy, http_proxy.c_str(), false) )
        credentials->flags |= credentials_use_proxy;
    }
  }
  if ( get_store_credentials_flag() )
    credentials->flags |= credentials_save;
  else
    credentials->flags &= ~credentials_save;

  // Read last, so each set variable overrides the saved values.
  read_env_var("ARKIVE_HOST", &credentials->host);
  read_env_var("ARKIVE_USER", &credentials->user);
  read_env_var("ARKIVE_PASS", &credentials->password);
  read_env_var("ARKIVE_SITE", &credentials->site);
  qstring proxy_text;
  if ( read_env_var("ARKIVE_PROXY", &proxy_text) )
  {
    // The flag is set before parsing, so it stays set even when the text fails and the proxy is
    // left empty.
    credentials->flags |= credentials_use_proxy;
    parse_endpoint_string(&credentials->proxy, proxy_text.c_str(), false);
  }
}

void set_store_credentials_flag(bool store)
{
  akui_registry_scope_t scope;
  registry_int(store_flag_value, true, store ? 1 : 0);
}

bool get_store_credentials_flag()
{
  akui_registry_scope_t scope;
  return registry_int(store_flag_value, false, 0) != 0;
}

bool forget_saved_credentials(const login_credentials_t &credentials, qstring *error)
{
  akui_registry_scope_t scope;
  qstring key;
  // Removes the login's whole subkey; a login without its own key touches no registry key here.
  if ( own_registry_key(credentials, &key) )
    (void)registry_remove_tree(key.c_str());

  qstring target;
  target_text(credentials, &target);
  credential_store_t *store = credential_store_instance();
  // Both store entries are deleted whatever the outcome of the other.
  bool ok = store->delete_secret(credentials.user.c_str(), target.c_str(), arkstore_service, error);
  qstring proxy_error;
  if ( !store->delete_secret(credentials.user.c_str(), target.c_str(), arkstore_proxy_service, &proxy_error) )
  {
    // The first failure's text is kept: the proxy error reaches *error only when the server entry
    // was deleted.
    if ( ok && error != nullptr )
      *error = proxy_error;
    ok = false;
  }

  endpoint_credentials_t saved;
  // "Default" is removed only when it names this login by user, host and port; a failed removal
  // makes the result false, and a missing or unparsable "Default" is left alone.
  if ( read_default_login(&saved) && saved.user == credentials.user && saved.host == credentials.host
       && saved.port == credentials.port && !registry_remove_value(default_value, credentials_key) )
    ok = false;
  return ok;
}

bool read_store_password(const login_credentials_t &credentials, qstring *out, qstring *error, const char *service)
{
  qstring target;
  target_text(credentials, &target);
  byte_buffer_t secret;
  // On failure *out is not touched.
  if ( !credential_store_instance()->read_secret(&secret, credentials.user.c_str(), target.c_str(), service, error) )
    return false;
  secret_text(out, secret);
  // The text in *out is a copy; the secret's buffer is zeroed before it is released.
  wipe(&secret);
  return true;
}

void migrate_legacy_passwords()
{
  akui_registry_scope_t scope;
  qvector<qstring> names;
  // When the names cannot be listed, there is nothing to move.
  if ( !registry_list_names(&names, credentials_key, true) )
    return;
  for ( const qstring &name : names )
  {
    qstring key;
    format_to_string(&key, "%s\\%s", credentials_key, name.c_str());
    qstring password;
    if ( !registry_read_text(&password, "Password", key.c_str()) )
      continue;
    const std::vector<std::string_view> pieces = split_pieces(name.view(), '@');
    // The name must be exactly "user@target"; the back() test catches "a@b@", which splits into
    // two pieces.
    if ( pieces.size() != 2 || name.view().back() == '@' )
      continue;
    qstring user(pieces[0]);
    qstring target(pieces[1]);
    // Names in the registry have ':' replaced by '_': the last one stood between host and port.
    if ( const size_t underscore = target.view().rfind('_'); underscore != std::string_view::npos )
      target[underscore] = ':';
    byte_buffer_t secret = password_secret(password);
    // A null error: store failures are dropped and the next name is tried.
    const bool stored = credential_store_instance()->write_secret(user.c_str(), target.c_str(), arkstore_service,
                                                                  secret, nullptr);
    wipe(&secret);
    // "Password" is removed only after the store accepted it, so a failed write leaves it in place
    // for a later attempt.
    if ( stored )
      registry_remove_value("Password", key.c_str());
  }
}
