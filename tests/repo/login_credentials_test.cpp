// Tests of logins: endpoint texts, command-line options, saving, loading, forgetting and migrating logins in
// a test registry with their passwords in the credential store.
#include "repo/login_credentials.h"

#include "core/qvector.h"
#include "core/registry.h"
#include "repo/credential_store.h"
#include "tests/support/env_guard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Copies the view into a std::string so EXPECT_EQ can compare it with literals and print it on
// failure.
std::string login_str(const qstring &s)
{
  return std::string(s.view());
}

// Builds an endpoint with all four fields set; user and password default to empty text.
endpoint_credentials_t endpoint(const char *host, uint16_t port, const char *user = "", const char *password = "")
{
  endpoint_credentials_t e;
  e.host = host;
  e.port = port;
  e.user = user;
  e.password = password;
  return e;
}

// nullopt means registry_read_text found no value, which tests keep apart from an empty value.
std::optional<std::string> stored_registry_text(const char *name, const char *subkey)
{
  qstring out;
  if ( !registry_read_text(&out, name, subkey) )
    return std::nullopt;
  return login_str(out);
}

// Returns the raw secret bytes, any trailing zero included, stored for a user, a "host:port"
// target and a service name.
std::optional<std::string> stored_secret(const char *user, const char *target, const char *service)
{
  byte_buffer_t secret;
  if ( !credential_store_instance()->read_secret(&secret, user, target, service, nullptr) )
    return std::nullopt;
  return std::string(secret.begin(), secret.end());
}

// Every test starts under the application "akui" without saved logins, stored passwords or login variables.
class Logins : public testing::Test
{
protected:
  // Unsets every login variable, selects the application, removes the saved logins and the store
  // flag, and deletes the credential file so that each test starts empty.
  void SetUp() override
  {
    for ( const char *name :
          {"ARKIVE_HOST", "ARKIVE_USER", "ARKIVE_PASS", "ARKIVE_SITE", "ARKIVE_PROXY", "http_proxy"} )
      unsetenv(name);
    ASSERT_TRUE(registry_select_app("akui"));
    (void)registry_remove_tree("ArkiveCredentials"); // absent in a fresh test
    registry_remove_value("ArkiveStoreCredentials");
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::remove(std::filesystem::path(config) / "Quorvin" / "credentials");
  }

  // Covers the same six variable names that SetUp unsets.
  const env_guard_t environment_ {"ARKIVE_HOST", "ARKIVE_USER",  "ARKIVE_PASS",
                                  "ARKIVE_SITE", "ARKIVE_PROXY", "http_proxy"};
  // Sets only user, host and port; password, site, flags and proxy keep the defaults of
  // arkive_credentials_t.
  static arkive_credentials_t login(const char *user, const char *host, uint16_t port)
  {
    arkive_credentials_t c;
    c.user = user;
    c.host = host;
    c.port = port;
    return c;
  }
};

//--------------------------------------------------------------------------
// Endpoint texts.

TEST(EndpointText, ParsesUsersPasswordsHostsAndPorts)
{
  // One parse case: the text, whether keep is passed, the expected result and the four expected
  // fields.
  struct row
  {
    const char *label;
    const char *text;
    bool keep;
    bool ok;
    const char *host;
    uint16_t port;
    const char *user;
    const char *password;
  };
  // Every row starts from the endpoint old:7 with user "ou" and password "op".
  const row rows[] = {
    {"all four", "alice:pw@srv:8080", false, true, "srv", 8080, "alice", "pw"},
    {"bare host keeps the port", "srv", true, true, "srv", 7, "ou", "op"},
    {"bare host without keep", "srv", false, true, "srv", 0, "", ""},
    {"user without password keeps it", "bob@srv:1", true, true, "srv", 1, "bob", "op"},
    {"user ending in a colon keeps the password", "bob:@srv", true, true, "srv", 7, "bob", "op"},
    {"empty user before a password", ":pw@srv", true, true, "srv", 7, "", "pw"},
    {"host part ending in a colon", "srv:", true, true, "srv", 0, "ou", "op"},
    {"single word ending in @", "word@", true, true, "word", 7, "ou", "op"},
    {"port with a trailing slash", "proxy:3128/", false, true, "proxy", 3128, "", ""},
    {"highest port", "srv:65535", false, true, "srv", 65535, "", ""},
    {"IPv6 in brackets with a port", "u@[2001:db8::2]:443", false, true, "2001:db8::2", 443, "u", ""},
    {"IPv6 in brackets keeps the port", "[::1]", true, true, "::1", 7, "ou", "op"},
    {"bare IPv6 keeps the port", "fe80::1", true, true, "fe80::1", 7, "ou", "op"},
    {"empty text", "", true, false, "old", 7, "ou", "op"},
    {"empty user part", "@srv", true, false, "old", 7, "ou", "op"},
    {"a lone @ is an empty user part", "@", true, false, "old", 7, "ou", "op"},
    {"two @", "a@b@c", true, false, "old", 7, "ou", "op"},
    {"two colons in the user part", "a:b:c@srv", true, false, "old", 7, "ou", "op"},
    {"port 0", "srv:0", true, false, "old", 7, "ou", "op"},
    {"port above 16 bits", "srv:65536", true, false, "old", 7, "ou", "op"},
    {"port that would wrap", "srv:4295032833", true, false, "old", 7, "ou", "op"},
    {"port with letters", "srv:80a", true, false, "old", 7, "ou", "op"},
    {"negative port", "srv:-1", true, false, "old", 7, "ou", "op"},
    {"two slashes after the port", "srv:80//", true, false, "old", 7, "ou", "op"},
    {"unclosed bracket", "[::1:80", true, false, "old", 7, "ou", "op"},
    {"empty brackets", "[]:80", true, false, "old", 7, "ou", "op"},
    {"text after the bracket", "[::1]80", true, false, "old", 7, "ou", "op"},
    {"bad port after a user with keep", "u:p@srv:99999", true, false, "old", 7, "u", "p"},
    {"bad port without keep clears", "u:p@srv:99999", false, false, "", 0, "", ""},
  };
  // Each row starts from old:7, "ou", "op". With keep, parts absent from the text keep their old
  // values ("srv" keeps port 7) and a failed parse leaves everything as it was; without keep,
  // absent parts are cleared and a failure clears the whole endpoint, as the last row shows.
  // "srv:" gives port 0 even with keep.
  for ( const row &r : rows )
  {
    endpoint_credentials_t e = endpoint("old", 7, "ou", "op");
    EXPECT_EQ(parse_endpoint_string(&e, r.text, r.keep), r.ok) << r.label;
    EXPECT_EQ(login_str(e.host), r.host) << r.label;
    EXPECT_EQ(e.port, r.port) << r.label;
    EXPECT_EQ(login_str(e.user), r.user) << r.label;
    EXPECT_EQ(login_str(e.password), r.password) << r.label;
  }
  // A null text fails and, with keep false, empties the host.
  endpoint_credentials_t e = endpoint("old", 7);
  EXPECT_FALSE(parse_endpoint_string(&e, nullptr, false));
  EXPECT_TRUE(e.host.empty());
}

TEST(EndpointText, PrintsLoginAndTargetTexts)
{
  struct row
  {
    const char *label;
    endpoint_credentials_t endpoint;
    bool with_user;
    const char *expected; // null: the output stays as it was
  };
  // A null expected text means endpoint_to_string refuses port 0 or an empty host and leaves the
  // output untouched; an IPv6 host is printed in brackets, and no password is ever printed.
  const row rows[] = {
    {"login text", endpoint("srv", 65433, "alice", "pw"), true, "alice@srv:65433"},
    {"login text without a user", endpoint("srv", 80), true, "srv:80"},
    {"target text", endpoint("srv", 80, "alice", "pw"), false, "srv:80"},
    {"IPv6 host in brackets", endpoint("::1", 8080, "u"), true, "u@[::1]:8080"},
    {"port 0", endpoint("srv", 0, "u"), true, nullptr},
    {"empty host", endpoint("", 80, "u"), false, nullptr},
  };
  for ( const row &r : rows )
  {
    qstring out = "before";
    endpoint_to_string(r.endpoint, &out, r.with_user);
    EXPECT_EQ(login_str(out), r.expected != nullptr ? r.expected : "before") << r.label;
    if ( r.expected == nullptr )
      continue;
    // What is printed parses back to the same endpoint, less the password.
    endpoint_credentials_t back;
    // Parsing back without keep must give the same host and port; the password comes back empty
    // because it was not printed.
    ASSERT_TRUE(parse_endpoint_string(&back, out.c_str(), false)) << r.label;
    EXPECT_EQ(login_str(back.host), login_str(r.endpoint.host)) << r.label;
    EXPECT_EQ(back.port, r.endpoint.port) << r.label;
    EXPECT_EQ(login_str(back.user), r.with_user ? login_str(r.endpoint.user) : "") << r.label;
    EXPECT_TRUE(back.password.empty()) << r.label;
  }
}

TEST(EndpointText, ClearAssignAndFree)
{
  // endpoint_assign copies all four fields; endpoint_clear empties the texts and sets port 0;
  // free_endpoint_strings goes further and releases the buffers, so data() becomes null.
  endpoint_credentials_t a = endpoint("h", 1, "u", "p");
  endpoint_credentials_t b;
  endpoint_assign(&b, a);
  EXPECT_EQ(login_str(b.host), "h");
  EXPECT_EQ(b.port, 1);
  EXPECT_EQ(login_str(b.user), "u");
  EXPECT_EQ(login_str(b.password), "p");
  endpoint_clear(&a);
  EXPECT_TRUE(a.host.empty() && a.user.empty() && a.password.empty());
  EXPECT_EQ(a.port, 0);
  free_endpoint_strings(&b);
  EXPECT_EQ(b.host.data(), nullptr);
  EXPECT_EQ(b.password.data(), nullptr);
}

//--------------------------------------------------------------------------
// Records and options.

TEST(Credentials, DefaultsCopiesAndClearing)
{
  // A default record has the default host, port 65433 and nothing else set.
  arkive_credentials_t c;
  EXPECT_EQ(login_str(c.host), default_arkive_host);
  EXPECT_FALSE(c.host.empty());
  EXPECT_EQ(c.port, 65433);
  EXPECT_TRUE(c.user.empty() && c.password.empty() && c.proxy.host.empty() && c.site.empty());
  EXPECT_EQ(c.flags, 0u);

  c.user = "u";
  c.password = "p";
  c.proxy = endpoint("px", 3128, "pu", "pp");
  c.flags = credentials_use_proxy | credentials_save;
  c.site = "site";
  arkive_credentials_t copy;
  // Copy assignment carries the proxy's password and the site too; clear() then empties
  // everything, host and port included, so a cleared record differs from a default one.
  copy = c;
  EXPECT_EQ(login_str(copy.user), "u");
  EXPECT_EQ(login_str(copy.password), "p");
  EXPECT_EQ(login_str(copy.proxy.password), "pp");
  EXPECT_EQ(copy.flags, c.flags);
  EXPECT_EQ(login_str(copy.site), "site");

  copy.clear();
  EXPECT_TRUE(copy.host.empty() && copy.user.empty() && copy.password.empty() && copy.proxy.host.empty()
              && copy.proxy.password.empty() && copy.site.empty());
  EXPECT_EQ(copy.port, 0);
  EXPECT_EQ(copy.flags, 0u);
}

TEST(Credentials, CommandLineOptions)
{
  struct row
  {
    const char *label;
    const char *argument;
    bool handled;
    const char *host;
    uint16_t port;
    const char *user;
    const char *password;
    const char *site;
    uint32_t flags;
    const char *proxy_host;
    uint16_t proxy_port;
  };
  // Every row starts from user "ou", password "op", site "os", host old:7 and no proxy.
  const row rows[] = {
    {"-h with all four parts", "-halice:pw@srv:8080", true, "srv", 8080, "alice", "pw", "os", 0, "", 0},
    {"-h with a bare host keeps the port", "-hsrv", true, "srv", 7, "ou", "op", "os", 0, "", 0},
    {"-h starting with @ changes nothing", "-h@srv", true, "old", 7, "ou", "op", "os", 0, "", 0},
    {"-h with a lone @ changes nothing", "-h@", true, "old", 7, "ou", "op", "os", 0, "", 0},
    {"-u", "-ubob", true, "old", 7, "bob", "op", "os", 0, "", 0},
    {"-u empty", "-u", true, "old", 7, "", "op", "os", 0, "", 0},
    {"-p", "-psecret", true, "old", 7, "ou", "secret", "os", 0, "", 0},
    {"-s", "-smysite", true, "old", 7, "ou", "op", "mysite", 0, "", 0},
    {"-s empty", "-s", true, "old", 7, "ou", "op", "", 0, "", 0},
    {"-P", "-Pproxy:3128", true, "old", 7, "ou", "op", "os", credentials_use_proxy, "proxy", 3128},
    {"-P that does not parse still sets the flag", "-P@x", true, "old", 7, "ou", "op", "os", credentials_use_proxy, "",
     0},
    {"unknown letter", "-xvalue", false, "old", 7, "ou", "op", "os", 0, "", 0},
    {"no letter", "-", false, "old", 7, "ou", "op", "os", 0, "", 0},
  };
  // Each option is '-' and a letter with the value glued on. -h parses as an endpoint with keep,
  // so an unparsable value such as "@srv" changes nothing yet is still handled; -P sets
  // credentials_use_proxy even when its endpoint does not parse; an unknown letter or a bare "-"
  // is not handled.
  for ( const row &r : rows )
  {
    arkive_credentials_t c;
    c.host = "old";
    c.port = 7;
    c.user = "ou";
    c.password = "op";
    c.site = "os";
    EXPECT_EQ(c.parse_option(r.argument), r.handled) << r.label;
    EXPECT_EQ(login_str(c.host), r.host) << r.label;
    EXPECT_EQ(c.port, r.port) << r.label;
    EXPECT_EQ(login_str(c.user), r.user) << r.label;
    EXPECT_EQ(login_str(c.password), r.password) << r.label;
    EXPECT_EQ(login_str(c.site), r.site) << r.label;
    EXPECT_EQ(c.flags, r.flags) << r.label;
    EXPECT_EQ(login_str(c.proxy.host), r.proxy_host) << r.label;
    EXPECT_EQ(c.proxy.port, r.proxy_port) << r.label;
  }
  // login_credentials_t has no site, so it does not handle -s, while -u works as it does for the
  // full record.
  login_credentials_t bare;
  EXPECT_FALSE(bare.parse_option("-ssite")) << "a bare login has no site";
  EXPECT_TRUE(bare.parse_option("-ubob"));
  EXPECT_EQ(login_str(bare.user), "bob");
}

TEST(CredentialsDeathTest, ArgumentWithoutDashIsAnInternalError)
{
  arkive_credentials_t c;
  // An argument without a leading '-' is an internal error for both record kinds and ends the
  // process with exit code 1.
  EXPECT_EXIT(c.parse_option("hsrv"), testing::ExitedWithCode(1), "internal error 2695");
  login_credentials_t bare;
  EXPECT_EXIT(bare.parse_option("hsrv"), testing::ExitedWithCode(1), "internal error 2756");
}

TEST(Credentials, BareLoginHasNoStoredPasswordsAndCannotBeSaved)
{
  // The bare login has no store or registry behind it: each call returns false and leaves both
  // output and error text as they were.
  login_credentials_t bare;
  bare.user = "u";
  bare.host = "h";
  bare.port = 1;
  qstring out = "x";
  qstring error = "y";
  EXPECT_FALSE(bare.read_password(&out, &error));
  EXPECT_FALSE(bare.read_proxy_password(&out, &error));
  EXPECT_FALSE(bare.save(&error));
  EXPECT_EQ(login_str(out), "x");
  EXPECT_EQ(login_str(error), "y");
}

//--------------------------------------------------------------------------
// Saving and loading.

TEST_F(Logins, SavingWritesTheRegistryAndTheStore)
{
  // save writes "Default" under ArkiveCredentials as "user@host:port", a subkey of that name
  // holding DefaultSite, UseProxy and Proxy, and the two passwords in the store under services
  // "arkstore" and "arkstore_proxy", each ending in a zero byte.
  arkive_credentials_t c = login("alice", "srv", 8080);
  c.password = "pw";
  c.site = "work";
  c.flags = credentials_use_proxy;
  c.proxy = endpoint("px", 3128, "pu", "ppw");
  qstring error;
  ASSERT_TRUE(c.save(&error)) << error.c_str();

  EXPECT_EQ(stored_registry_text("Default", "ArkiveCredentials"), "alice@srv:8080");
  qstring key;
  credentials_registry_key(c, &key);
  EXPECT_EQ(login_str(key), "ArkiveCredentials\\alice@srv:8080");
  EXPECT_EQ(stored_registry_text("DefaultSite", key.c_str()), "work");
  EXPECT_EQ(registry_int("UseProxy", false, -1, key.c_str()), 1);
  EXPECT_EQ(stored_registry_text("Proxy", key.c_str()), "pu@px:3128");
  EXPECT_EQ(stored_registry_text("Password", key.c_str()), std::nullopt) << "no password in the registry";
  EXPECT_EQ(stored_secret("alice", "srv:8080", "arkstore"), std::string("pw\0", 3)) << "n + 1 bytes";
  EXPECT_EQ(stored_secret("alice", "srv:8080", "arkstore_proxy"), std::string("ppw\0", 4));

  qstring password;
  ASSERT_TRUE(c.read_password(&password, &error));
  EXPECT_EQ(login_str(password), "pw");
  ASSERT_TRUE(c.read_proxy_password(&password, &error));
  EXPECT_EQ(login_str(password), "ppw");
}

TEST_F(Logins, SavedLoginLoadsBackWithoutPasswords)
{
  arkive_credentials_t saved = login("alice", "srv", 8080);
  saved.password = "pw";
  saved.site = "work";
  saved.flags = credentials_use_proxy;
  saved.proxy = endpoint("px", 3128, "pu", "ppw");
  ASSERT_TRUE(saved.save(nullptr));
  // With the store flag set, loading adds credentials_save to the flags; without it that bit would
  // be cleared.
  set_store_credentials_flag(true);

  // Loading restores everything but the passwords, which stay in the store and are fetched on
  // demand through read_password.
  arkive_credentials_t loaded;
  load_saved_credentials(&loaded);
  EXPECT_EQ(login_str(loaded.user), "alice");
  EXPECT_EQ(login_str(loaded.host), "srv");
  EXPECT_EQ(loaded.port, 8080);
  EXPECT_EQ(login_str(loaded.site), "work");
  EXPECT_EQ(loaded.flags, credentials_use_proxy | credentials_save);
  EXPECT_EQ(login_str(loaded.proxy.host), "px");
  EXPECT_EQ(loaded.proxy.port, 3128);
  EXPECT_EQ(login_str(loaded.proxy.user), "pu");
  EXPECT_TRUE(loaded.password.empty());
  EXPECT_TRUE(loaded.proxy.password.empty());
  qstring password;
  ASSERT_TRUE(loaded.read_password(&password, nullptr));
  EXPECT_EQ(login_str(password), "pw");
}

TEST_F(Logins, SavedLoginWithoutUseProxyClearsTheFlagAndAnEmptyUserReplacesTheUser)
{
  // A default with no saved values behind it: the user becomes the empty user part of "srv:1",
  // use_proxy is cleared because there is no UseProxy value, and credentials_save is cleared
  // because the store flag is unset.
  registry_write_text("Default", "ArkiveCredentials", "srv:1");
  arkive_credentials_t c;
  c.user = "earlier";
  c.flags = credentials_use_proxy | credentials_save;
  load_saved_credentials(&c);
  EXPECT_EQ(c.flags, 0u);
  EXPECT_TRUE(c.user.empty());
  EXPECT_EQ(login_str(c.host), "srv");
  EXPECT_EQ(c.port, 1);
}

TEST_F(Logins, UnparsableDefaultIsIgnored)
{
  // "a@b@c" does not parse, so the record keeps its user, host and port.
  registry_write_text("Default", "ArkiveCredentials", "a@b@c");
  arkive_credentials_t c = login("u", "h", 9);
  load_saved_credentials(&c);
  EXPECT_EQ(login_str(c.user), "u");
  EXPECT_EQ(login_str(c.host), "h");
  EXPECT_EQ(c.port, 9);
}

TEST_F(Logins, HttpProxyIsUsedOnlyWithoutASavedLogin)
{
  struct row
  {
    const char *label;
    const char *value;
    bool flag;
    const char *host;
    uint16_t port;
    const char *user;
  };
  // http_proxy may be a URL with scheme, user, password and a trailing slash, or a bare endpoint;
  // a bad port or an empty value leaves use_proxy unset and the proxy empty.
  const row rows[] = {
    {"http URL with a slash after the port", "http://proxy.corp:3128/", true, "proxy.corp", 3128, ""},
    {"https URL with a user", "https://pu:pp@px:8443", true, "px", 8443, "pu"},
    {"bare endpoint", "px:8000", true, "px", 8000, ""},
    {"bad port", "http://px:99999/", false, "", 0, ""},
    {"empty", "", false, "", 0, ""},
  };
  for ( const row &r : rows )
  {
    setenv("http_proxy", r.value, 1);
    arkive_credentials_t c;
    load_saved_credentials(&c);
    EXPECT_EQ((c.flags & credentials_use_proxy) != 0, r.flag) << r.label;
    EXPECT_EQ(login_str(c.proxy.host), r.host) << r.label;
    EXPECT_EQ(c.proxy.port, r.port) << r.label;
    EXPECT_EQ(login_str(c.proxy.user), r.user) << r.label;
  }
  // Once a login is saved, http_proxy is no longer consulted.
  setenv("http_proxy", "http://px:3128/", 1);
  ASSERT_TRUE(login("alice", "srv", 1).save(nullptr));
  arkive_credentials_t c;
  load_saved_credentials(&c);
  EXPECT_EQ(c.flags & credentials_use_proxy, 0u) << "a saved login wins";
  EXPECT_TRUE(c.proxy.host.empty());
}

TEST_F(Logins, EnvironmentOverridesTheSavedLogin)
{
  arkive_credentials_t saved = login("alice", "srv", 8080);
  saved.site = "work";
  ASSERT_TRUE(saved.save(nullptr));
  // ARKIVE_HOST is taken whole as the host, so the saved port 8080 remains; ARKIVE_SITE set to
  // nothing still counts as set; ARKIVE_PROXY is parsed as an endpoint and turns use_proxy on.
  setenv("ARKIVE_HOST", "other:99", 1);
  setenv("ARKIVE_USER", "bob", 1);
  setenv("ARKIVE_PASS", "envpw", 1);
  setenv("ARKIVE_SITE", "", 1);
  setenv("ARKIVE_PROXY", "pu:pp@px:3128", 1);
  arkive_credentials_t c;
  load_saved_credentials(&c);
  EXPECT_EQ(login_str(c.host), "other:99") << "the host as a whole; no port is taken from it";
  EXPECT_EQ(c.port, 8080);
  EXPECT_EQ(login_str(c.user), "bob");
  EXPECT_EQ(login_str(c.password), "envpw");
  EXPECT_EQ(login_str(c.site), "") << "a variable set to nothing empties the site";
  EXPECT_NE(c.flags & credentials_use_proxy, 0u);
  EXPECT_EQ(login_str(c.proxy.host), "px");
  EXPECT_EQ(login_str(c.proxy.password), "pp");
}

TEST_F(Logins, StoreFlagFollowsTheRegistry)
{
  EXPECT_FALSE(get_store_credentials_flag()) << "missing reads as false";
  arkive_credentials_t c;
  c.flags = credentials_save;
  // Loading copies the registry's store flag into credentials_save, so with no flag saved the bit
  // is removed from a record that had it.
  load_saved_credentials(&c);
  EXPECT_EQ(c.flags & credentials_save, 0u);
  set_store_credentials_flag(true);
  EXPECT_TRUE(get_store_credentials_flag());
  EXPECT_EQ(registry_int("ArkiveStoreCredentials", false, -1), 1);
  load_saved_credentials(&c);
  EXPECT_NE(c.flags & credentials_save, 0u);
  set_store_credentials_flag(false);
  EXPECT_FALSE(get_store_credentials_flag());
}

TEST_F(Logins, IncompleteLoginsAreNotSaved)
{
  struct row
  {
    const char *label;
    const char *user;
    const char *host;
    uint16_t port;
    const char *error;
  };
  // The user is checked before the host, so a login missing both reports the user; port 0 is
  // reported as a bad host. No refused save writes anything, as the registry listing at the end
  // confirms.
  const row rows[] = {
    {"no user", "", "srv", 1, "Invalid user name"},
    {"no user and no host", "", "", 1, "Invalid user name"},
    {"no host", "alice", "", 1, "Invalid host name"},
    {"no port", "alice", "srv", 0, "Invalid host name"},
  };
  for ( const row &r : rows )
  {
    arkive_credentials_t c = login(r.user, r.host, r.port);
    c.password = "pw";
    qstring error;
    EXPECT_FALSE(c.save(&error)) << r.label;
    EXPECT_EQ(login_str(error), r.error) << r.label;
    // Passing no error text must not change the outcome.
    EXPECT_FALSE(c.save(nullptr)) << r.label;
  }
  qvector<qstring> names;
  EXPECT_FALSE(registry_list_names(&names, "ArkiveCredentials", false)) << "nothing written";
}

TEST_F(Logins, LoginWithoutHostOrPortNeverTouchesOtherLogins)
{
  arkive_credentials_t saved = login("bob", "srv", 1);
  saved.site = "work";
  saved.password = "pw";
  ASSERT_TRUE(saved.save(nullptr));
  // Logins with port 0 or no host are incomplete: forgetting one reports success, and saving or
  // loading its default site does nothing, so the complete login saved above keeps its site, its
  // default and its password, and no DefaultSite lands directly under ArkiveCredentials.
  for ( arkive_credentials_t partial : {login("alice", "srv", 0), login("alice", "", 1)} )
  {
    qstring error;
    EXPECT_TRUE(forget_saved_credentials(partial, &error)) << error.c_str();
    partial.save_default_site("elsewhere");
    partial.site = "kept";
    EXPECT_FALSE(partial.load_default_site());
    EXPECT_EQ(login_str(partial.site), "kept");
  }
  EXPECT_EQ(stored_registry_text("DefaultSite", "ArkiveCredentials\\bob@srv:1"), "work");
  EXPECT_EQ(stored_registry_text("Default", "ArkiveCredentials"), "bob@srv:1");
  EXPECT_EQ(stored_registry_text("DefaultSite", "ArkiveCredentials"), std::nullopt);
  EXPECT_EQ(stored_secret("bob", "srv:1", "arkstore"), std::string("pw\0", 3));

  // A saved "Default" without a port gives the login but none of its values.
  registry_write_text("Default", "ArkiveCredentials", "bob@srv");
  // A "Default" without a port gives user and host with port 0, and no saved values are read, so
  // the preset use_proxy flag is cleared and the site stays empty.
  arkive_credentials_t loaded;
  loaded.flags = credentials_use_proxy;
  load_saved_credentials(&loaded);
  EXPECT_EQ(login_str(loaded.user), "bob");
  EXPECT_EQ(loaded.port, 0);
  EXPECT_TRUE(loaded.site.empty());
  EXPECT_EQ(loaded.flags & credentials_use_proxy, 0u);
}

TEST_F(Logins, SavingWithoutAProxyRemovesTheEarlierProxy)
{
  arkive_credentials_t c = login("alice", "srv", 1);
  // Saving again with no proxy host and no use_proxy flag must remove the Proxy value written by
  // the first save, so loading finds no proxy.
  c.proxy = endpoint("px", 3128);
  c.flags = credentials_use_proxy;
  ASSERT_TRUE(c.save(nullptr));
  c.proxy = endpoint("", 0);
  c.flags = 0;
  ASSERT_TRUE(c.save(nullptr));
  arkive_credentials_t loaded;
  load_saved_credentials(&loaded);
  EXPECT_TRUE(loaded.proxy.host.empty());
  EXPECT_EQ(loaded.flags & credentials_use_proxy, 0u);
}

TEST_F(Logins, StoreFailureFailsTheSave)
{
  arkive_credentials_t c = login("alice", "srv", 1);
  c.password = "pw";
  const std::string config = std::getenv("XDG_CONFIG_HOME");
  // A directory where the credential file belongs makes the store write fail; save then returns
  // false with an error text that must not contain the password.
  const std::filesystem::path store = std::filesystem::path(config) / "Quorvin" / "credentials";
  std::filesystem::create_directories(store.parent_path());
  std::filesystem::create_directory(store); // a folder where the file belongs
  qstring error;
  EXPECT_FALSE(c.save(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(login_str(error).find("pw"), std::string::npos) << "the password never reaches an error text";
  std::filesystem::remove(store);
}

TEST_F(Logins, StoredPasswordIsTheTextUpToTheFirstZeroByte)
{
  struct row
  {
    const char *label;
    std::string secret;
    const char *text;
  };
  // read_store_password keeps the bytes up to the first zero byte, or all of them when there is
  // none.
  const row rows[] = {
    {"zero-terminated", std::string("pw\0", 3), "pw"},
    {"no zero byte", "pw", "pw"},
    {"zero in the middle", std::string("ab\0cd", 5), "ab"},
    {"only a zero", std::string("\0", 1), ""},
  };
  for ( const row &r : rows )
  {
    byte_buffer_t secret;
    for ( const char ch : r.secret )
      secret.push_back(uint8_t(ch));
    ASSERT_TRUE(credential_store_instance()->write_secret("u", "h:1", "arkstore", secret, nullptr));
    qstring out = "old";
    ASSERT_TRUE(read_store_password(login("u", "h", 1), &out, nullptr, "arkstore")) << r.label;
    EXPECT_EQ(login_str(out), r.text) << r.label;
  }
  qstring out = "old";
  qstring error;
  // A missing secret fails, leaves the output unchanged and fills the error text.
  EXPECT_FALSE(read_store_password(login("u", "h", 1), &out, &error, "arkstore_proxy"));
  EXPECT_EQ(login_str(out), "old");
  EXPECT_FALSE(error.empty());
}

TEST_F(Logins, LegacyRegistryPasswordsMoveIntoTheStore)
{
  // Older versions kept the password beside the login; the registry keeps ':' in names as '_'.
  registry_write_text("Password", "ArkiveCredentials\\bob@srv:65433", "legacy");
  // One read_password moves every registry Password whose key name holds '@', not only the login
  // asked for; each moved password is written to the store with a zero byte and deleted from the
  // registry, while a name without '@' and a subkey without a Password value are left alone.
  registry_write_text("Password", "ArkiveCredentials\\carol@srv:1", "other");
  registry_write_text("Password", "ArkiveCredentials\\no-at-sign", "skipped");
  registry_write_text("DefaultSite", "ArkiveCredentials\\dave@srv:2", "site"); // no password to move

  arkive_credentials_t c = login("bob", "srv", 65433);
  qstring password;
  qstring error;
  ASSERT_TRUE(c.read_password(&password, &error)) << error.c_str();
  EXPECT_EQ(login_str(password), "legacy");
  EXPECT_EQ(stored_secret("bob", "srv:65433", "arkstore"), std::string("legacy\0", 7));
  EXPECT_EQ(stored_secret("carol", "srv:1", "arkstore"), std::string("other\0", 6));
  EXPECT_EQ(stored_registry_text("Password", "ArkiveCredentials\\bob@srv:65433"), std::nullopt);
  EXPECT_EQ(stored_registry_text("Password", "ArkiveCredentials\\carol@srv:1"), std::nullopt);
  EXPECT_EQ(stored_registry_text("Password", "ArkiveCredentials\\no-at-sign"), "skipped");
  EXPECT_EQ(stored_registry_text("DefaultSite", "ArkiveCredentials\\dave@srv:2"), "site");

  // With nothing in the store or the registry, both reads fail.
  arkive_credentials_t unknown = login("erin", "srv", 3);
  EXPECT_FALSE(unknown.read_password(&password, &error)) << "nothing stored, nothing to migrate";
  EXPECT_FALSE(unknown.read_proxy_password(&password, &error));
}

TEST_F(Logins, ForgettingRemovesTheLoginAndItsPasswords)
{
  // Forgetting deletes the login's DefaultSite and both secrets; "Default" survives while it names
  // the other login saved afterwards, and goes when that login is forgotten. Missing entries count
  // as deleted, so a login without a proxy password, or one forgotten twice, still succeeds.
  arkive_credentials_t c = login("alice", "srv", 1);
  c.password = "pw";
  c.proxy = endpoint("px", 3128, "pu", "ppw");
  c.site = "work";
  ASSERT_TRUE(c.save(nullptr));
  arkive_credentials_t other = login("bob", "srv", 1);
  other.password = "bobpw";
  ASSERT_TRUE(other.save(nullptr)); // "Default" now names bob

  qstring error;
  EXPECT_TRUE(forget_saved_credentials(c, &error)) << error.c_str();
  qstring key;
  credentials_registry_key(c, &key);
  EXPECT_EQ(stored_registry_text("DefaultSite", key.c_str()), std::nullopt);
  EXPECT_EQ(stored_secret("alice", "srv:1", "arkstore"), std::nullopt);
  EXPECT_EQ(stored_secret("alice", "srv:1", "arkstore_proxy"), std::nullopt);
  EXPECT_EQ(stored_registry_text("Default", "ArkiveCredentials"), "bob@srv:1") << "another login stays the default";
  EXPECT_EQ(stored_secret("bob", "srv:1", "arkstore"), std::string("bobpw\0", 6));

  EXPECT_TRUE(forget_saved_credentials(other, &error)) << "no proxy password: missing entries count as deleted";
  EXPECT_EQ(stored_registry_text("Default", "ArkiveCredentials"), std::nullopt);
  EXPECT_TRUE(forget_saved_credentials(other, &error)) << "forgetting twice";
}

TEST_F(Logins, DefaultSiteOfALogin)
{
  // load_default_site fails while nothing is saved and leaves the site alone; saving null removes
  // the value; a login without a user writes nothing.
  arkive_credentials_t c = login("alice", "srv", 1);
  EXPECT_FALSE(c.load_default_site());
  c.save_default_site("work");
  c.site.clear();
  EXPECT_TRUE(c.load_default_site());
  EXPECT_EQ(login_str(c.site), "work");
  c.save_default_site(nullptr);
  c.site = "kept";
  EXPECT_FALSE(c.load_default_site());
  EXPECT_EQ(login_str(c.site), "kept");

  arkive_credentials_t nameless = login("", "srv", 1);
  nameless.save_default_site("x");
  qstring key;
  credentials_registry_key(nameless, &key);
  EXPECT_EQ(stored_registry_text("DefaultSite", key.c_str()), std::nullopt) << "only a login with a user";
}

TEST_F(Logins, LoginsLiveUnderTheApplicationAkuiWhateverIsCurrent)
{
  // Logins are saved to and loaded from the login application's area whatever application is
  // selected, and the selection is put back afterwards: "Default" is absent under the other
  // application and present once the login application is selected.
  ASSERT_TRUE(registry_select_app("otherapp"));
  arkive_credentials_t c = login("alice", "srv", 1);
  c.site = "work";
  ASSERT_TRUE(c.save(nullptr));
  set_store_credentials_flag(true);
  qstring current;
  registry_current_app(&current);
  EXPECT_EQ(login_str(current), "otherapp");
  EXPECT_EQ(stored_registry_text("Default", "ArkiveCredentials"), std::nullopt);

  arkive_credentials_t loaded;
  load_saved_credentials(&loaded);
  EXPECT_EQ(login_str(loaded.site), "work");
  EXPECT_NE(loaded.flags & credentials_save, 0u);
  registry_current_app(&current);
  EXPECT_EQ(login_str(current), "otherapp");

  ASSERT_TRUE(registry_select_app("akui"));
  EXPECT_EQ(stored_registry_text("Default", "ArkiveCredentials"), "alice@srv:1");
}

} // namespace
