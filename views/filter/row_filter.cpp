// Filter conditions over whole rows.
#include "views/filter/row_filter.h"

#include "core/internal_error.h"
#include "views/filter/fuzzy_match.h"
#include "views/filter/letter_set.h"

namespace {

// Keeps `found` (matched in `column`) as the row's match when none is recorded, or when it is a fuzzy
// match ranking before the recorded one.
void keep_match(filter_match_t *best, filter_match_t &found, int column, const row_texts_t &texts)
{
  // Nothing is kept when the caller asked for no record, or when this column's test passed without
  // recording a match.
  if ( best == nullptr || (found.flags & match_recorded) == 0 )
    return;
  bool take = (best->flags & match_recorded) == 0;
  // A recorded match is replaced only when both matches carry fuzzy scores and the recorded
  // match's column still names a text, so that each can be ranked against its own column text.
  // Otherwise the first recorded match stays.
  if ( !take && (found.flags & match_fuzzy_score) != 0 && (best->flags & match_fuzzy_score) != 0 && best->column >= 0
       && size_t(best->column) < texts.size() )
    take = fuzzy_rank_compare(found, texts[column].view(), *best, texts[best->column].view());
  if ( take )
  {
    *best = std::move(found);
    // The column is set after the move, so the record names the column it was matched in rather
    // than whatever column the found match carried.
    best->column = column;
  }
}

} // namespace

bool match_row_condition(filter_match_t *best_match, const row_texts_t &texts, const filter_condition_t &condition)
{
  // Fuzzy conditions are ranked through the record, so testing one without a record to rank into
  // is an internal error.
  if ( condition.mode() == filter_mode_fuzzy && best_match == nullptr )
    interr(interr_fuzzy_without_record);
  // Most texts of a long list lack a letter of the query: they fail here, before any match is set up.
  const uint64_t needed_letters = filter_needs_query_letters(condition) ? condition.letter_mask : 0;
  filter_match_t found;
  const auto test_column = [&](size_t column) {
    if ( !letter_set_covers(texts.letter_set(column), needed_letters) )
      return false;
    // One match object serves every column, so it is emptied before each column's test.
    found.reset();
    // Without a caller record the text test gets none either and only answers whether the text
    // matches.
    if ( !filter_text_match(condition, best_match != nullptr ? &found : nullptr, texts[column].view(),
                            texts.letter_set(column)) )
      return false;
    keep_match(best_match, found, int(column), texts);
    return true;
  };
  const size_t columns = texts.size();
  // A condition tied to an existing column tests only that column. A negative or out-of-range
  // column falls through to testing every column.
  if ( condition.column >= 0 && size_t(condition.column) < columns )
    return test_column(size_t(condition.column));
  const uint32_t test = condition.test();
  // Negative and exact tests must hold in every column: a row does not contain the text only when
  // no column contains it. The other tests pass on the first column that matches.
  const bool every_column = test == filter_test_not_contains || test == filter_test_is || test == filter_test_is_not;
  for ( size_t column = 0; column < columns; ++column )
  {
    const bool pass = test_column(column);
    if ( every_column && !pass )
      return false;
    if ( !every_column && pass )
      return true;
  }
  // When the loop ends, an every-column test has passed each column (true, also when there are no
  // columns), and an any-column test has found none (false).
  return every_column;
}

bool condition_skipped_for_visibility(const filter_condition_t &condition)
{
  // Highlight conditions only colour rows, so they never decide whether a row is shown.
  return !condition.is_enabled() || condition.action() == filter_action_highlight || condition.lacks_pattern();
}

bool row_passes_filters(const std::vector<filter_condition_t> &conditions, const row_texts_t &texts,
                        filter_match_t *best_match)
{
  bool include_tried = false;
  for ( const filter_condition_t &condition : conditions )
  {
    if ( condition_skipped_for_visibility(condition) )
      continue;
    // The first applicable condition that matches decides. An include lets the row through, an
    // exclude hides it, and later conditions are not tried.
    const bool include = condition.action() == filter_action_include;
    include_tried = include_tried || include;
    filter_match_t found;
    if ( match_row_condition(&found, texts, condition) )
    {
      if ( best_match != nullptr )
        *best_match = std::move(found);
      return include;
    }
  }
  // When no condition matched, the row is shown unless an include condition was tried. With only
  // exclude conditions, for example, a row matching none of them stays visible.
  return !include_tried;
}

bool filter_cached_row(const std::vector<filter_condition_t> &conditions, item_info_t *row)
{
  // The old match is dropped first, so a row that fails keeps no stale match.
  row->match.reset();
  filter_match_t found;
  if ( !row_passes_filters(conditions, row->texts, &found) )
    return false;
  // A pass that recorded no match is still marked, with both match_recorded and
  // match_passed_unrecorded.
  if ( (found.flags & match_recorded) != 0 )
    row->match = std::move(found);
  else
    row->match.flags = match_recorded | match_passed_unrecorded;
  return true;
}

uint32_t row_highlight_color(const std::vector<filter_condition_t> &conditions, const item_info_t &row,
                             uint32_t default_color)
{
  for ( const filter_condition_t &condition : conditions )
  {
    // Only enabled highlight conditions that have a pattern count. The first one that matches
    // gives the colour, so earlier conditions win.
    if ( !condition.is_enabled() || condition.action() != filter_action_highlight || condition.lacks_pattern() )
      continue;
    filter_match_t found;
    if ( match_row_condition(&found, row.texts, condition) )
      return condition.color;
  }
  return default_color;
}
