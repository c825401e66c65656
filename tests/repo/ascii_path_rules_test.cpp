// The ASCII rules of local paths (drive letters, root names compared without case) answer the same under any
// LC_CTYPE: a site root with 'I' under Turkish, bytes 0xC4 and 0xE4 under Latin-1.
#include "repo/local_site.h"
#include "repo/locked_fs.h"
#include "repo/server_paths.h"
#include "repo/site_confinement.h"

#include "tests/support/ctype_locale.h"

#include <gtest/gtest.h>

namespace {

// A file system whose current directory is whatever text the test gives, a drive-like "\xC4:" included.
class given_cwd_fs_t : public locked_fs_t
{
public:
  void getcwd(qstring *out) override { *out = cwd; }
  const char *cwd = "/";
};

class ascii_path_rules_t : public under_ctype_locale_t
{
protected:
  given_cwd_fs_t fs_;
};

TEST_P(ascii_path_rules_t, a_site_root_is_matched_by_ascii_case_only)
{
  fs_.cwd = "C:/";
  const local_site_t ida("s", "C:/Work/IDA", &fs_);
  EXPECT_EQ(ida.server_path_of("c:/work/ida/x"), "//x");
  EXPECT_EQ(ida.server_path_of("C:/WORK/IDA"), "//");
  const local_site_t latin("s", "C:/\xC4rger", &fs_);
  EXPECT_EQ(latin.server_path_of("C:/\xE4rger/x"), "C:/\xE4rger/x") << "0xC4 and 0xE4 are two bytes, not one letter";
  EXPECT_EQ(latin.server_path_of("c:/\xC4rger/x"), "//x");
}

TEST_P(ascii_path_rules_t, only_an_ascii_letter_is_a_drive)
{
  EXPECT_TRUE(is_root_path("C:/"));
  EXPECT_TRUE(is_root_path("i:/"));
  EXPECT_FALSE(is_root_path("\xC4:/"));

  // A first segment "\xC4:" is a name like any other: ".." takes it away.
  fs_.cwd = "\xC4:/w";
  const local_site_t site("s", "/r", &fs_);
  EXPECT_EQ(std::string(site.absolute_local_path("../../x").c_str()), "x");

  qstring resolved;
  EXPECT_EQ(confine_text_path(&resolved, "\xC4:/x", "", "\xC4:/../x"), 42);
  EXPECT_EQ(confine_text_path(&resolved, "C:/x", "", "C:/../x"), 0);
  EXPECT_EQ(resolved, "C:/x");
}

INSTANTIATE_TEST_SUITE_P(ctype_locales, ascii_path_rules_t, testing::ValuesIn(ctype_test_locales));

} // namespace
