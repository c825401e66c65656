// The command line: the options the start-up consumes, the credentials' options and where the login data comes from.
#include "client/app/client_config.h"
#include "core/registry.h"
#include "tests/support/env_guard.h"
#include "tests/support/recording_ui_callback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An argument vector the scan may rewrite: owned texts and a null-terminated pointer array.
struct arguments_t
{
  // Moves the texts into storage first and only then takes a pointer into each string's buffer.
  // Nothing may be added to storage afterwards, because a reallocation would move the strings and
  // leave every pointer dangling. argc counts the texts only, not the null pointer that follows
  // them.
  explicit arguments_t(std::vector<std::string> texts) : storage(std::move(texts))
  {
    for ( std::string &text : storage )
      pointers.push_back(text.data());
    // The closing null pointer follows main's argv convention: argv[argc] is null. The scan test
    // checks that this still holds at the smaller argc once options have been removed.
    pointers.push_back(nullptr);
    argc = int(storage.size());
  }
  // Turns only the first argc pointers back into strings, so the result is what the scan kept. For
  // example, {"akui", "-L", "-zFF", "file"} leaves argc at 2, and left() gives {"akui", "file"}.
  [[nodiscard]] std::vector<std::string> left() const { return {pointers.begin(), pointers.begin() + argc}; }

  std::vector<std::string> storage;
  std::vector<char *> pointers;
  int argc;
};

// One row of the scan table: the input argv, the arguments that should remain, the log path
// expected, and whether debug flags were given. flags is compared only when flags_given is true.
struct option_scan_case_t
{
  const char *name;
  std::vector<std::string> argv;
  std::vector<std::string> left;
  const char *log_path;
  bool flags_given;
  uint32_t flags;
};

TEST(CommandLine, LeadingOptionsAreConsumedUntilTheFirstArgumentThatIsNoOption)
{
  // "-L" with no text gives an empty path. A "-z" value that is not wholly hexadecimal, has no
  // digits or ends in a blank yields 0xFFFFFFFF, yet still counts as given. -D, -h and -s options
  // stay in their order while -L and -z are taken out. The first argument that is not an option
  // ends the scan, so any -L or -z after it stays in place.
  const option_scan_case_t cases[] = {
    {"empty log path and flags", {"akui", "-L", "-zFF", "file"}, {"akui", "file"}, "", true, 0xFF},
    {"log path after flags", {"akui", "-zFF", "-L/tmp/akui.log"}, {"akui"}, "/tmp/akui.log", true, 0xFF},
    {"the later log path wins", {"akui", "-Lfirst", "-Lsecond"}, {"akui"}, "second", false, 0},
    {"a non-option stops the scan", {"akui", "file", "-Lx", "-z1"}, {"akui", "file", "-Lx", "-z1"}, "", false, 0},
    {"not wholly hexadecimal", {"akui", "-z1G"}, {"akui"}, "", true, 0xFFFFFFFF},
    {"no digits", {"akui", "-z"}, {"akui"}, "", true, 0xFFFFFFFF},
    {"trailing blank", {"akui", "-z10 "}, {"akui"}, "", true, 0xFFFFFFFF},
    {"lower-case digits", {"akui", "-zdeadbeef"}, {"akui"}, "", true, 0xDEADBEEF},
    {"directives and logins stay in order",
     {"akui", "-DTOOL_CLOSED_BY_ESC=1", "-hhost", "-Llog", "-sdemo", "rest"},
     {"akui", "-DTOOL_CLOSED_BY_ESC=1", "-hhost", "-sdemo", "rest"},
     "log",
     false,
     0},
    {"program name only", {"akui"}, {"akui"}, "", false, 0},
  };
  for ( const option_scan_case_t &c : cases )
  {
    SCOPED_TRACE(c.name);
    arguments_t args(c.argv);
    leading_options_t options;
    // The scan rewrites the count and the pointer array in place, which is why arguments_t hands
    // out its own argc and pointer storage.
    consume_leading_options(&args.argc, args.pointers.data(), &options);
    EXPECT_EQ(args.left(), c.left);
    EXPECT_EQ(args.pointers[size_t(args.argc)], nullptr);
    EXPECT_STREQ(options.log_path.c_str(), c.log_path);
    EXPECT_EQ(options.debug_flags_given, c.flags_given);
    // debug_flags is checked only when the scan reports flags; in the other rows its value is not
    // part of what this table states.
    if ( c.flags_given )
    {
      EXPECT_EQ(options.debug_flags, c.flags);
    }
  }
}

TEST(CommandLine, CredentialOptionsSetTheClientsFlags)
{
  // Every row starts from the same login (host "old", port 1, user ann, password secret, site
  // site0), so each row shows only what that one option changed.
  struct case_t
  {
    const char *argument;
    bool known;
    const char *host;
    uint16_t port;
    const char *user;
    const char *password;
    const char *site;
    const char *proxy_host;
    uint32_t flags;
  };
  // A bare "-s" empties the site and a bare "-p" empties the password. "-hbob:pw@newhost:2000"
  // sets user, password, host and port at once. "-x" is reported as unknown and changes nothing.
  // The flag values are compared exactly as listed.
  const case_t cases[] = {
    {"-sdemo", true, "old", 1, "ann", "secret", "demo", "", 0x100},
    {"-s", true, "old", 1, "ann", "secret", "", "", 0x100},
    {"-hnewhost", true, "newhost", 1, "ann", "secret", "site0", "", 0},
    {"-hbob:pw@newhost:2000", true, "newhost", 2000, "bob", "pw", "site0", "", 0},
    {"-Pproxy:8080", true, "old", 1, "ann", "secret", "site0", "proxy", 0x402},
    {"-ucarol", true, "old", 1, "carol", "secret", "site0", "", 0},
    {"-p", true, "old", 1, "ann", "", "site0", "", 0},
    {"-x", false, "old", 1, "ann", "secret", "site0", "", 0},
  };
  for ( const case_t &c : cases )
  {
    SCOPED_TRACE(c.argument);
    // A fresh login for each row, so no row sees what an earlier option wrote.
    arkive_credentials_t login;
    login.host = "old";
    login.port = 1;
    login.user = "ann";
    login.password = "secret";
    login.site = "site0";
    EXPECT_EQ(parse_credentials_option(&login, c.argument), c.known);
    EXPECT_STREQ(login.host.c_str(), c.host);
    EXPECT_EQ(login.port, c.port);
    EXPECT_STREQ(login.user.c_str(), c.user);
    EXPECT_STREQ(login.password.c_str(), c.password);
    EXPECT_STREQ(login.site.c_str(), c.site);
    EXPECT_STREQ(login.proxy.host.c_str(), c.proxy_host);
    EXPECT_EQ(login.flags, c.flags);
  }
}

TEST(CommandLine, LoginDataRisesFromConfigurationToEnvironmentToOptions)
{
  recording_ui_callback_t ui;
  // Each proxy and login variable except USER is set to none, so the machine's environment cannot
  // feed the merge. Only ARKIVE_USER and ARKIVE_SITE are then set, per row.
  env_guard_t env({"ARKIVE_HOST", "ARKIVE_USER", "ARKIVE_PASS", "ARKIVE_SITE", "ARKIVE_PROXY", "http_proxy", "USER"});
  for ( const char *name : {"ARKIVE_HOST", "ARKIVE_USER", "ARKIVE_PASS", "ARKIVE_SITE", "ARKIVE_PROXY", "http_proxy"} )
    set_env(name, nullptr);

  struct case_t
  {
    const char *name;
    const char *env_user;
    const char *env_site;
    std::vector<std::string> argv;
    const char *user;
    const char *site;
  };
  // Values rise in priority from configuration to environment to options. In the last row only the
  // user comes from the environment, so the site falls back to cfgsite. The "-uarguser" after
  // "file" is not read, because the scan stops at the first argument that is not an option.
  const case_t cases[] = {
    {"configuration only", nullptr, nullptr, {"akui"}, "cfguser", "cfgsite"},
    {"environment over configuration", "envuser", "envsite", {"akui"}, "envuser", "envsite"},
    {"options over environment", "envuser", "envsite", {"akui", "-uarguser", "-sargsite"}, "arguser", "argsite"},
    {"options after a non-option are not read",
     "envuser",
     nullptr,
     {"akui", "file", "-uarguser"},
     "envuser",
     "cfgsite"},
  };
  for ( const case_t &c : cases )
  {
    SCOPED_TRACE(c.name);
    set_env("ARKIVE_USER", c.env_user);
    set_env("ARKIVE_SITE", c.env_site);
    // A fresh configuration for each row, so a value read in the previous row cannot leak into
    // this one.
    akui_client_config_t config;
    const auto table = client_keyword_table(config);
    // The two directives are parsed as configuration text and form the lowest layer: cfguser and
    // cfgsite.
    for ( const char *directive : {"ARKIVE_USER = \"cfguser\"", "ARKIVE_SITE = \"cfgsite\""} )
      ASSERT_TRUE(read_config_source(directive, 0, table.data(), table.size(), legacy_key_directive, nullptr, 0,
                                     &config));
    arguments_t args(c.argv);
    // Laid over the configured credentials in place, first the environment and then the leading
    // options.
    merge_start_credentials(&config.default_credentials, args.argc, args.pointers.data());
    EXPECT_STREQ(config.default_credentials.user.c_str(), c.user);
    EXPECT_STREQ(config.default_credentials.site.c_str(), c.site);
  }
}

TEST(CommandLine, WithoutAnyUserTheSystemsUserNameIsTaken)
{
  env_guard_t env({"ARKIVE_USER", "USER"});
  set_env("ARKIVE_USER", nullptr);
  // The expected name comes from the same helper the merge falls back on, so the check holds on
  // any machine. The ASSERT stops the test where that helper finds no name.
  const qstring system_name = system_user_name();
  ASSERT_FALSE(system_name.empty());
  arkive_credentials_t login;
  arguments_t args({"akui"});
  // ARKIVE_USER is unset and there is no -u option, so the user is left empty until the system
  // name fills it.
  merge_start_credentials(&login, args.argc, args.pointers.data());
  EXPECT_EQ(login.user, system_name);
  // A user from any source is kept.
  arkive_credentials_t named;
  arguments_t with_user({"akui", "-udave"});
  merge_start_credentials(&named, with_user.argc, with_user.pointers.data());
  EXPECT_STREQ(named.user.c_str(), "dave");
}

} // namespace
