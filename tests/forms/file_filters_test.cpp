// The name filters of file requests, the prompt's filter line, and the colon splitter of form fields.
#include "forms/inputs/file_filters.h"
#include "forms/inputs/input_requests.h"

#include "core/qstring.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The Qt filter text of the list after the filter texts were added in order.
std::string qt_filter_of(const std::vector<const char *> &specs, file_filter_list_t *list_out = nullptr)
{
  // Each text is added in turn, so later texts merge with or append to the filters of earlier
  // ones; the rows below depend on that order.
  file_filter_list_t list;
  for ( const char *spec : specs )
    list.add_spec(spec);
  qstring text;
  list.to_qt_filter(&text);
  // The list is copied out only on request, so callers can inspect the merged filters beside the
  // Qt text.
  if ( list_out != nullptr )
    *list_out = list;
  return std::string(text.view());
}

TEST(FileFilters, FilterTextsBecomeQtFilters)
{
  struct row_t
  {
    const char *what;
    std::vector<const char *> specs;
    const char *qt;
  };
  // Each row gives the texts added in order and the Qt filter expected. For "Text
  // files|*.txt;*.log|All files|*.*", bars alternate description and patterns, ';' becomes a
  // space, and *.* becomes *, which gives "Text files (*.txt *.log);;All files (*)". Separate
  // filters are joined with ";;".
  const row_t rows[] = {
    {"pairs of description and patterns",
     {"Text files|*.txt;*.log|All files|*.*"},
     "Text files (*.txt *.log);;All files (*)"},
    {"a trailing bar adds nothing", {"All files (*)|*|"}, "All files (*) (*)"},
    {"a last token without partner is ignored", {"Text|*.txt|Orphan"}, "Text (*.txt)"},
    {"empty patterns stay", {"Odd|*.a;;*.b"}, "Odd (*.a  *.b)"},
    {"an empty description writes no blank", {"|*.x"}, "(*.x)"},
    {"a default path gives its extension's filter", {"/home/ann/report.txt"}, "TXT files (*.txt)"},
    {"a mask describes itself by its extension", {"*.cfg"}, "CFG files (*.cfg)"},
    {"a mask without extension has no description", {"*"}, "(*)"},
    {"a name without extension gives All files", {"notes"}, "All files (*)"},
    {"*.* as a mask is every file", {"*.*"}, "(*)"},
    {"*.* among patterns is every file", {"Mixed|*.txt;*.*"}, "Mixed (*.txt *)"},
    {"a caller's *.* and a name without extension give one All files", {"All files|*.*", "notes"}, "All files (*)"},
    {"* and *.* are one pattern", {"Any|*", "*.*", "notes"}, "Any (*)"},
    {"the filter text's description wins for the same pattern", {"Plain text|*.TXT", "a.txt"}, "Plain text (*.TXT)"},
    {"a described filter lends its description to an undescribed one", {"|*.txt", "a.txt"}, "TXT files (*.txt)"},
    {"patterns compare without letter case", {"*.Log", "b.LOG"}, "LOG files (*.Log)"},
    {"a second different pattern is appended", {"Text|*.txt", "/tmp/x.md"}, "Text (*.txt);;MD files (*.md)"},
    {"null counts as empty", {nullptr}, ""},
  };
  for ( const row_t &row : rows )
  {
    // The row's description names any failing expectation, since one loop covers all rows.
    SCOPED_TRACE(row.what);
    EXPECT_EQ(qt_filter_of(row.specs), row.qt);
  }
}

TEST(FileFilters, DefaultPathGivesFolderAndName)
{
  struct row_t
  {
    const char *spec;
    bool is_name;
    const char *folder;
    const char *name;
  };
  // A bare name has "." as its folder, and a path directly under the root has "/".
  const row_t rows[] = {
    {"/home/ann/report.txt", true, "/home/ann", "report.txt"},
    {"report.txt", true, ".", "report.txt"},
    {"/report.txt", true, "/", "report.txt"},
    {"C:\\work\\report.txt", true, "C:\\work", "report.txt"},
    {"/home/ann/re:port.txt", true, "/home/ann", "re_port.txt"}, // a ':' cannot stand in a file name
    {"C:notes", true, "C:", "notes"},                            // a drive's colon is no part of the name
    {"/home/ann/*.txt", false, "", ""},                          // a mask names no file
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.spec);
    file_filter_list_t list;
    list.add_spec(row.spec);
    EXPECT_EQ(list.default_is_name, row.is_name);
    EXPECT_EQ(list.default_folder, row.folder);
    EXPECT_EQ(list.default_name, row.name);
  }
  // The latest single filter text decides whether a name is given.
  file_filter_list_t list;
  // A path with a file name sets default_is_name and default_name.
  list.add_spec("/home/ann/report.txt");
  // A mask added after it clears default_is_name but keeps the earlier default_name.
  list.add_spec("*.log");
  EXPECT_FALSE(list.default_is_name);
  EXPECT_EQ(list.default_name, "report.txt");
}

TEST(FileFilters, FindPatternTakesTheFirstFilterIgnoringCase)
{
  file_filter_list_t list;
  // A single text makes two filters, and "*.LOG" also appears in the second one.
  list.add_spec("Logs|*.log|Both|*.txt;*.LOG");
  ASSERT_EQ(list.filters.size(), 2u);
  // Patterns are compared whole and without letter case; the first filter that holds the pattern
  // wins, and a prefix such as "*.lo" matches nothing.
  EXPECT_EQ(list.find_pattern("*.LOG"), &list.filters[0]);
  EXPECT_EQ(list.find_pattern("*.Txt"), &list.filters[1]);
  EXPECT_EQ(list.find_pattern("*.md"), nullptr);
  EXPECT_EQ(list.find_pattern("*.lo"), nullptr);
  // "*" is not found yet, because no filter holds a wildcard pattern.
  EXPECT_EQ(list.find_pattern("*"), nullptr);

  list.add_spec("Every|*.*");
  ASSERT_EQ(list.filters.size(), 3u);
  // Once *.* is added it is stored as *, so both spellings find that filter.
  EXPECT_EQ(list.find_pattern("*"), &list.filters[2]);
  EXPECT_EQ(list.find_pattern("*.*"), &list.filters[2]);
}

// Packs the variadic arguments into a va_list for split_filter_header, and closes it only after
// the call has read them. Returns the help number the split found.
int split_header(qstring *filter, qstring *prompt, const char *format, ...)
{
  va_list va;
  va_start(va, format);
  const int help = split_filter_header(filter, prompt, format, va);
  va_end(va);
  return help;
}

TEST(FileFilters, PromptSplitsIntoFilterTitleAndHelp)
{
  struct row_t
  {
    const char *what;
    const char *text;
    const char *filter;
    const char *prompt;
    int help;
  };
  // The help marker "@0:42[]" is taken out of the prompt and its number is returned; the rows
  // without a marker return 0.
  const row_t rows[] = {
    {"filter line and title", "FILTER Text files|*.txt\nOpen a text", "Text files|*.txt", "Open a text", 0},
    {"no filter line", "Open a text", "", "Open a text", 0},
    {"filter line alone", "FILTER *.md", "*.md", "", 0},
    {"help marker removed", "FILTER *.md\n@0:42[]\nChoose", "*.md", "Choose", 42},
    {"FILTER must open the text", "Open\nFILTER *.md", "", "Open\nFILTER *.md", 0},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    // The filter starts as "stale", so rows without a filter line show that the output is cleared,
    // not left as it was.
    qstring filter = "stale";
    qstring prompt;
    EXPECT_EQ(split_header(&filter, &prompt, "%s", row.text), row.help);
    EXPECT_EQ(filter, row.filter);
    EXPECT_EQ(prompt, row.prompt);
  }
  qstring filter;
  qstring prompt;
  (void)split_header(&filter, &prompt, "FILTER %s|*.%s\nSave %d files", "Images", "png", 3);
  EXPECT_EQ(filter, "Images|*.png");
  EXPECT_EQ(prompt, "Save 3 files");
}

TEST(SplitAtUnescapedColon, CutsAtTheFirstPlainColonAndUnescapesBefore)
{
  struct row_t
  {
    const char *text;
    const char *head;
    const char *rest; // null: no plain colon
  };
  // Each row gives the text, the part before the cut after unescaping, and what follows the cut.
  // For "a\:b:c", the escaped colon becomes ':' in the head "a:b", and the rest starts after the
  // first plain colon: "c".
  const row_t rows[] = {
    {"a\\:b:c", "a:b", "c"},
    {"a\\:b", "a:b", nullptr},
    {"a:b:c", "a", "b:c"},
    {":x", "", "x"},
    {"x:", "x", ""},
    {"a\\:\\:b:\\:c", "a::b", "\\:c"}, // escapes after the cut stay
    {"a\\\\:b", "a\\:b", nullptr},     // a colon after a backslash is escaped, whatever comes before
    {"", "", nullptr},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.text);
    // The split writes into the buffer it is given (it cuts it at the colon and unescapes the
    // head), so each row works on its own copy.
    std::string buffer = row.text;
    const char *rest = split_at_unescaped_colon(buffer.data());
    EXPECT_STREQ(buffer.c_str(), row.head);
    if ( row.rest == nullptr )
      EXPECT_EQ(rest, nullptr);
    else
      EXPECT_STREQ(rest, row.rest);
  }
  // A null text gives null, as a text with no plain colon does.
  EXPECT_EQ(split_at_unescaped_colon(nullptr), nullptr);
}

} // namespace
