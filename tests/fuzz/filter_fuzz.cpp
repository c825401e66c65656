// libFuzzer target: quick-filter and column-filter conditions with their regular expressions, matched against rows.
// Input: a byte n (1 to 4 conditions), then per condition two bytes of flags (mode, case, action, test; the low
// byte's bit 7 marks the quick filter's condition) and a column byte; then text lines: the n queries, then rows
// whose columns are separated by tabs. Every row goes through the visibility rule, the highlight colour and, for
// fuzzy conditions, the ranking of two matches.
#include "views/filter/filter_condition.h"
#include "views/filter/fuzzy_match.h"
#include "views/filter/item_info.h"
#include "views/filter/letter_set.h"
#include "views/filter/row_filter.h"

#include <string_view>
#include <vector>

namespace {

std::string_view next_line(std::string_view *text)
{
  const size_t end = text->find('\n');
  const std::string_view line = text->substr(0, end);
  text->remove_prefix(end == std::string_view::npos ? text->size() : end + 1);
  return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if ( size < 1 )
    return 0;
  const size_t count = 1 + data[0] % 4;
  if ( size < 1 + 3 * count )
    return 0;
  std::vector<filter_condition_t> conditions(count);
  for ( size_t i = 0; i < count; ++i )
  {
    const uint8_t *c = data + 1 + 3 * i;
    conditions[i].flags = (c[0] & 0x63u) | (uint32_t(c[1]) << 8 & 0x7C00u) | (c[0] & 0x80u ? filter_quick_filter : 0);
    conditions[i].column = int8_t(c[2]);
    conditions[i].color = 0x0000FF + i;
  }
  std::string_view text(reinterpret_cast<const char *>(data + 1 + 3 * count), size - 1 - 3 * count);
  for ( filter_condition_t &condition : conditions )
  {
    const std::string_view query = next_line(&text);
    condition.set_text(query);
    if ( condition.needs_pattern() )
      (void)condition.compile_regex();
    (void)filter_needs_query_letters(condition);
  }

  std::vector<item_info_t> rows;
  while ( !text.empty() && rows.size() < 64 )
  {
    std::string_view line = next_line(&text);
    item_info_t row;
    for ( size_t column = 0; column < 16; ++column )
    {
      const size_t tab = line.find('\t');
      row.set_text(column, line.substr(0, tab));
      if ( tab == std::string_view::npos )
        break;
      line.remove_prefix(tab + 1);
    }
    (void)filter_cached_row(conditions, &row);
    (void)row_highlight_color(conditions, row, 0xFFFFFF);
    rows.push_back(std::move(row));
  }
  // Ranks the fuzzy matches of neighbouring rows, as sorting by score does.
  for ( size_t i = 1; i < rows.size(); ++i )
  {
    const filter_match_t &a = rows[i - 1].match;
    const filter_match_t &b = rows[i].match;
    if ( (a.flags & match_fuzzy_score) == 0 || (b.flags & match_fuzzy_score) == 0 || a.column < 0 || b.column < 0 )
      continue;
    (void)fuzzy_rank_compare(a, rows[i - 1].texts[size_t(a.column)].view(), b, rows[i].texts[size_t(b.column)].view());
  }
  return 0;
}
