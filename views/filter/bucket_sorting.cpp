// Sorting strategies of the buckets of a filtered view.
#include "views/filter/bucket_sorting.h"

#include "core/ascii.h"
#include "core/number_format.h"
#include "views/filter/fuzzy_match.h"
#include "views/filter/large_buffers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <numeric>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Orders the positions from `first` on with `before` over cached rows; uncached rows go last.
template <typename Before>
void stable_sort_rows(bucket_rows_t &rows, std::span<uint64_t> positions, size_t first, Before before)
{
  if ( first >= positions.size() )
    return;
  std::stable_sort(positions.begin() + std::ptrdiff_t(first), positions.end(), [&](uint64_t pa, uint64_t pb) {
    item_info_t *a = rows.cached_row(pa);
    item_info_t *b = rows.cached_row(pb);
    if ( a == nullptr || b == nullptr )
      return a != nullptr;
    return before(*a, *b);
  });
}

// Skips a "0x" or "0X" at the front of the text.
void skip_hex_prefix(std::string_view &text)
{
  if ( text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') )
    text.remove_prefix(2);
}

// Hexadecimal text: after an optional "0x", the rest read whole as "%llx" reads it: white space, a sign ("-"
// negates modulo 2^64, as the C library's conversion does), another "0x" when a digit follows it, then
// hexadecimal digits to the end. Right-aligned and signed cells (" ff", "+ff") thus sort by their value. A value
// over 64 bits is refused: the C library leaves the result of such a conversion undefined.
bool parse_hex(std::string_view text, uint64_t *value)
{
  skip_hex_prefix(text);
  const size_t digits_at = text.find_first_not_of(" \t\n\v\f\r");
  text.remove_prefix(digits_at == std::string_view::npos ? text.size() : digits_at);
  const bool negative = !text.empty() && text.front() == '-';
  if ( !text.empty() && (text.front() == '+' || text.front() == '-') )
    text.remove_prefix(1);
  // Without a digit after it, a "0x" is the number 0 followed by a stray "x".
  if ( text.size() > 2 && ascii_isxdigit(text[2]) )
    skip_hex_prefix(text);
  uint64_t v = 0;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, v, 16);
  if ( error != std::errc() || stop != end )
    return false;
  *value = negative ? 0 - v : v;
  return true;
}

// Plain decimal digits, the usual size text: up to 19 of them always fit in 64 bits and read as the size
// parser reads them. False, with nothing read, for any other text.
bool parse_plain_digits(std::string_view text, uint64_t *value)
{
  if ( text.empty() || text.size() > 19 )
    return false;
  uint64_t v = 0;
  for ( const char c : text )
  {
    if ( c < '0' || c > '9' )
      return false;
    v = v * 10 + uint64_t(c - '0');
  }
  *value = v;
  return true;
}

// The value of a text as a sort key of `kind`; 0 and false when it is no number of the kind.
bool parse_sort_key(row_text_t text, int32_t kind, uint32_t column_flags, uint64_t *value)
{
  *value = 0;
  if ( kind == sort_key_decimal && parse_plain_digits(text.view(), value) )
    return true;
  const bool parsed = kind == sort_key_decimal
                        ? parse_byte_size(value, text.c_str()) && strlen(text.c_str()) == text.size()
                        : (column_flags & column_flags_kind_mask) == column_flags_hex && parse_hex(text.view(), value);
  if ( !parsed )
    *value = 0;
  return parsed;
}

// column_sort_key over the keys of the column and the row's place.
bool keep_sort_key(column_sort_keys_t &keys, size_t place, row_text_t text, int32_t kind, uint32_t column_flags)
{
  if ( const int32_t kept = keys.kind(place); kept != sort_key_unparsed )
    return kept == kind;
  uint64_t value;
  const bool parsed = parse_sort_key(text, kind, column_flags, &value);
  keys.keep(place, kind, value);
  return parsed;
}

} // namespace

bool column_sort_key(row_cache_t &cache, const item_info_t &row, int32_t column, int32_t kind, uint32_t column_flags)
{
  if ( column < 0 || size_t(column) >= row.texts.size() )
    return false;
  if ( kind != sort_key_decimal && kind != sort_key_hex )
    return false;
  return keep_sort_key(cache.sort_keys(column), cache.place_of(row), row.texts[size_t(column)], kind, column_flags);
}

std::unique_ptr<bucket_sorting_strategy_t> new_bucket_column_sorting(int32_t column, int order, uint32_t column_flags)
{
  if ( column < 0 )
    return nullptr;
  return std::make_unique<bucket_column_sorting_t>(column, column_flags, order == sort_order_descending);
}

namespace {

// The first 24 bytes of a text as three big-endian numbers, padded with zero bytes: two texts whose
// prefixes differ compare as their prefixes do (unsigned bytes, a shorter text first).
void text_prefix(std::string_view text, uint64_t prefix[3])
{
  uint8_t bytes[24] = {};
  if ( !text.empty() ) // an empty view may have no data at all
    memcpy(bytes, text.data(), std::min(text.size(), sizeof bytes));
  for ( size_t i = 0; i < 3; ++i )
  {
    uint64_t word;
    memcpy(&word, bytes + 8 * i, sizeof word);
    prefix[i] = __builtin_bswap64(word);
  }
}

// A row's sort value and its place among the sorted positions (a bucket's row map holds 32-bit positions).
struct value_record_t
{
  uint64_t value;
  uint32_t index;
};

// Sorts the records by value with a least-significant-digit radix sort, a byte per pass: stable, so equal
// values keep their order. The counts of every byte come from one reading pass, and a pass whose byte is
// the same in every record is skipped (sizes rarely use their high bytes).
void radix_sort_values(std::vector<value_record_t> &records)
{
  if ( records.size() < 2 )
    return;
  std::vector<std::array<size_t, 256>> counts(8, std::array<size_t, 256> {});
  for ( const value_record_t &r : records )
    for ( unsigned b = 0; b < 8; ++b )
      ++counts[b][(r.value >> (8 * b)) & 0xFF];
  std::vector<value_record_t> moved;
  for ( unsigned b = 0; b < 8; ++b )
  {
    std::array<size_t, 256> &at = counts[b];
    if ( at[(records.front().value >> (8 * b)) & 0xFF] == records.size() )
      continue;
    size_t start = 0;
    for ( size_t &c : at )
      start += std::exchange(c, start);
    if ( moved.empty() )
      resize_large(moved, records.size());
    for ( const value_record_t &r : records )
      moved[at[(r.value >> (8 * b)) & 0xFF]++] = r;
    records.swap(moved);
  }
}

// Sorts keys that each hold a value in bits [low, low + width) above the key's place in its low bits, by the
// value alone: a least-significant-digit radix sort of 11 bits per pass, stable, so equal values keep the order
// of their places. One record is 8 bytes (half a value_record_t) and a 32-bit value takes three passes instead
// of four; a pass whose digit is the same in every key is skipped.
void radix_sort_packed(unset_vector_t<uint64_t> &keys, unsigned low, unsigned width)
{
  constexpr unsigned digit_bits = 11;
  constexpr size_t digit_values = size_t(1) << digit_bits;
  if ( keys.size() < 2 || width == 0 )
    return;
  const unsigned passes = (width + digit_bits - 1) / digit_bits;
  const auto digit = [low](uint64_t key, unsigned pass) {
    return size_t((key >> (low + pass * digit_bits)) & (digit_values - 1));
  };
  std::vector<uint32_t> counts(passes * digit_values, 0);
  for ( const uint64_t key : keys )
    for ( unsigned pass = 0; pass < passes; ++pass )
      ++counts[pass * digit_values + digit(key, pass)];
  unset_vector_t<uint64_t> moved;
  for ( unsigned pass = 0; pass < passes; ++pass )
  {
    uint32_t *at = counts.data() + pass * digit_values;
    if ( at[digit(keys.front(), pass)] == keys.size() )
      continue;
    uint32_t start = 0;
    for ( size_t d = 0; d < digit_values; ++d )
      start += std::exchange(at[d], start);
    if ( moved.empty() )
      resize_large(moved, keys.size());
    for ( const uint64_t key : keys )
      moved[at[digit(key, pass)]++] = key;
    keys.swap(moved);
  }
}

// A row's text key: its first 24 bytes as three big-endian numbers (see text_prefix) and its place among the
// sorted positions; the text itself is reached through the place only when two prefixes tie.
struct text_record_t
{
  uint64_t prefix[3];
  uint32_t index;
};

// Sorts text records whose texts agree in their first `offset` bytes (padded with zero bytes), with each
// record's prefix holding the 24 bytes from `offset` on: by those, then each run of equal ones by the next 24
// bytes of its texts, and so on; texts equal but for their zero padding go by length (a shorter text first,
// as unsigned bytes compare); equal texts by index. All but the index order reverse when descending. Most
// comparisons touch only the records; a text is read once per 24 bytes its run has in common.
template <typename TextOf>
void sort_text_records(std::span<text_record_t> all, bool descending, TextOf text_of)
{
  const auto same_key = [](const text_record_t &a, const text_record_t &b) {
    return a.prefix[0] == b.prefix[0] && a.prefix[1] == b.prefix[1] && a.prefix[2] == b.prefix[2];
  };
  const auto before = [descending](const text_record_t &a, const text_record_t &b) {
    for ( size_t i = 0; i < 3; ++i )
      if ( a.prefix[i] != b.prefix[i] )
        return (a.prefix[i] < b.prefix[i]) != descending;
    return a.index < b.index;
  };
  struct pending_t
  {
    std::span<text_record_t> records;
    size_t offset;
  };
  // An explicit stack: long texts that agree over many bytes (megabyte rows) must not nest calls.
  std::vector<pending_t> pending {{all, 0}};
  while ( !pending.empty() )
  {
    const auto [records, offset] = pending.back();
    pending.pop_back();
    std::sort(records.begin(), records.end(), before);
    const size_t next = offset + sizeof records[0].prefix;
    for ( size_t run = 0, end; run < records.size(); run = end )
    {
      for ( end = run + 1; end < records.size() && same_key(records[end], records[run]); )
        ++end;
      if ( end - run < 2 )
        continue;
      const std::span<text_record_t> same = records.subspan(run, end - run);
      bool longer = false;
      for ( text_record_t &r : same )
      {
        const std::string_view text = text_of(r.index);
        longer = longer || text.size() > next;
        text_prefix(text.size() > next ? text.substr(next) : std::string_view(), r.prefix);
      }
      if ( longer )
        pending.push_back({same, next});
      else
      {
        for ( text_record_t &r : same )
          r.prefix[0] = text_of(r.index).size();
        std::sort(same.begin(), same.end(), before);
      }
    }
  }
}

// The places of the rows in nearly the order of their addresses: a counting sort by 64 KB block (a pass each
// way, no comparisons), so that rows met in a random shown order (as after a sort) are read mostly in memory
// order instead of one cache miss each. Places without a row come first. Empty when the rows already lie in
// memory order (a bucket in source order over a row cache filled in that order).
std::vector<uint32_t> memory_order(const std::vector<item_info_t *> &found)
{
  uintptr_t low = UINTPTR_MAX;
  uintptr_t high = 0;
  bool ascending = true; // the rows of a bucket in source order usually are: no reordering needed
  for ( const item_info_t *row : found )
    if ( row != nullptr )
    {
      ascending = ascending && uintptr_t(row) >= high;
      low = std::min(low, uintptr_t(row));
      high = std::max(high, uintptr_t(row));
    }
  if ( ascending )
    return {};
  std::vector<uint32_t> order(found.size());
  // Rows spread over much memory get coarser blocks: the counts stay within a few per row.
  unsigned shift = 16;
  while ( ((high - low) >> shift) > 4 * found.size() + 1024 )
    ++shift;
  const auto block = [&](const item_info_t *row) {
    return row == nullptr ? size_t(0) : size_t(1 + ((uintptr_t(row) - low) >> shift));
  };
  std::vector<uint32_t> starts(((high - low) >> shift) + 3, 0);
  for ( const item_info_t *row : found )
    ++starts[block(row) + 1];
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  for ( size_t i = 0; i < found.size(); ++i )
    order[starts[block(found[i])]++] = uint32_t(i);
  return order;
}

// Drops the records of places whose state is not `has_key`, keeping the others in order; the positions of the
// dropped ones go to *lacking or *uncached, in order.
enum row_state_t : uint8_t
{
  has_key,
  lacks_column,
  not_cached,
};
template <typename Record>
void keep_keyed(std::vector<Record> &records, const std::vector<row_state_t> &state,
                const std::vector<uint64_t> &sorted, std::vector<uint64_t> *lacking, std::vector<uint64_t> *uncached)
{
  size_t kept = 0;
  for ( size_t i = 0; i < records.size(); ++i )
    if ( state[i] == has_key )
      records[kept++] = records[i];
    else
      (state[i] == lacks_column ? lacking : uncached)->push_back(sorted[i]);
  records.resize(kept);
}

} // namespace

void bucket_column_sorting_t::sort(bucket_rows_t &rows, std::span<uint64_t> positions, size_t first) const
{
  if ( first >= positions.size() )
    return;
  const size_t col = size_t(column);
  const uint32_t numeric = column_flags & column_flags_kind_mask;
  const int32_t kind = numeric == column_flags_hex       ? sort_key_hex
                       : numeric == column_flags_decimal ? sort_key_decimal
                                                         : 0;
  // Each row's key is taken once into a small contiguous record, so that most comparisons touch no row:
  // values compare as unsigned 64-bit numbers ("infty" and hexadecimal values above 2^63 sort last),
  // texts by their first 24 bytes and, on a tie, as unsigned bytes.
  // The kept keys grow before the temporaries below are made: a block that stays must not split the memory they
  // free, which the next sort's temporaries would otherwise take afresh, page fault by page fault.
  row_cache_t *cache = kind != 0 ? rows.row_cache() : nullptr;
  column_sort_keys_t *keys = cache != nullptr ? &cache->sort_keys(column) : nullptr;
  if ( keys != nullptr )
    keys->grow_to(cache->size());
  const std::span<uint64_t> movable = positions.subspan(first);
  const std::vector<item_info_t *> found = rows.cached_rows(movable);
  // Each key goes to the record of its place. The rows are read in memory order, unless every cached row has its
  // key kept: then no row is read at all, and the kept keys read in the rows' order cost less than ordering them.
  std::vector<row_state_t> state(movable.size()); // has_key
  unset_vector_t<uint64_t> values;                // set at each place with a key
  resize_large(values, kind != 0 ? movable.size() : 0);
  std::vector<text_record_t> texts(kind != 0 ? 0 : movable.size());
  uint64_t value_bits = 0; // every bit some value has
  const bool every_key_kept = keys != nullptr && keys->kept() == cache->size();
  const std::vector<uint32_t> order = every_key_kept ? std::vector<uint32_t>() : memory_order(found);
  for ( size_t k = 0; k < found.size(); ++k )
  {
    const uint32_t i = order.empty() ? uint32_t(k) : order[k];
    item_info_t *row = found[i];
    const size_t place = keys != nullptr && row != nullptr ? cache->place_of(*row) : 0;
    // A key kept for this column says the row has the column: the row itself is not read at all.
    if ( keys != nullptr && row != nullptr && keys->kind(place) == kind )
      value_bits |= values[i] = keys->value(place);
    else if ( row == nullptr || col >= row->texts.size() )
      state[i] = row == nullptr ? not_cached : lacks_column;
    else if ( kind != 0 )
    {
      // Parsed once and kept, so that later sorts by the column read the key alone. A key kept of the other kind
      // (the column's flags changed since) stays; the text is read for this sort only.
      uint64_t value;
      if ( keys != nullptr
           && (keep_sort_key(*keys, place, row->texts[col], kind, column_flags) || keys->kind(place) == kind) )
        value = keys->value(place);
      else
        (void)parse_sort_key(row->texts[col], kind, column_flags, &value);
      value_bits |= values[i] = value;
    }
    else
    {
      texts[i].index = i;
      text_prefix(row->texts[col].view(), texts[i].prefix);
    }
  }
  // After the others, in their order: rows without the column, then rows not cached.
  std::vector<uint64_t> lacking;
  std::vector<uint64_t> uncached;
  size_t at = first;
  const unsigned width = unsigned(std::bit_width(value_bits));
  const unsigned place_bits = unsigned(std::bit_width(uint64_t(movable.size() - 1)));
  if ( kind != 0 && width + place_bits <= 64 )
  {
    // Each value and its place fit one number: the value above the place. Descending values sort by their
    // complement within their width, which keeps equal values in their order.
    const uint64_t flip = descending && width > 0 ? ~uint64_t(0) >> (64 - width) : 0;
    size_t kept = 0;
    for ( size_t i = 0; i < values.size(); ++i )
      if ( state[i] == has_key )
        values[kept++] = ((values[i] ^ flip) << place_bits) | i;
      else
        (state[i] == lacks_column ? lacking : uncached).push_back(movable[i]);
    values.resize(kept);
    radix_sort_packed(values, place_bits, width);
    // Each key becomes its position, all read before any is overwritten. Positions that count up from the first
    // (as the engine hands them over) need no lookup.
    const uint64_t place_mask = (uint64_t(1) << place_bits) - 1;
    bool counting = true;
    for ( size_t i = 1; counting && i < movable.size(); ++i )
      counting = movable[i] == movable[0] + i;
    const uint64_t base = movable[0];
    for ( uint64_t &key : values )
      key = counting ? base + (key & place_mask) : movable[key & place_mask];
    for ( const uint64_t position : values )
      positions[at++] = position;
  }
  else if ( kind != 0 )
  {
    // Descending values sort by their complement, which keeps equal values in their order.
    const std::vector<uint64_t> sorted(movable.begin(), movable.end());
    const uint64_t flip = descending ? ~uint64_t(0) : 0;
    std::vector<value_record_t> records(values.size());
    for ( size_t i = 0; i < values.size(); ++i )
      records[i] = {state[i] == has_key ? values[i] ^ flip : 0, uint32_t(i)};
    keep_keyed(records, state, sorted, &lacking, &uncached);
    radix_sort_values(records);
    for ( const value_record_t &v : records )
      positions[at++] = sorted[v.index];
  }
  else
  {
    const std::vector<uint64_t> sorted(movable.begin(), movable.end());
    keep_keyed(texts, state, sorted, &lacking, &uncached);
    sort_text_records(texts, descending, [&](uint32_t index) { return found[index]->texts[col].view(); });
    for ( const text_record_t &t : texts )
      positions[at++] = sorted[t.index];
  }
  for ( const uint64_t position : lacking )
    positions[at++] = position;
  for ( const uint64_t position : uncached )
    positions[at++] = position;
}

void bucket_fuzzy_sorting_t::sort(bucket_rows_t &rows, std::span<uint64_t> positions, size_t first) const
{
  const auto scored = [](const item_info_t &row) {
    return (row.match.flags & match_fuzzy_score) != 0 && row.match.column >= 0
           && size_t(row.match.column) < row.texts.size();
  };
  stable_sort_rows(rows, positions, first, [&](item_info_t &a, item_info_t &b) {
    const bool has_a = scored(a);
    const bool has_b = scored(b);
    if ( !has_a || !has_b )
      return has_a;
    return fuzzy_rank_compare(a.match, a.texts[size_t(a.match.column)].view(), b.match,
                              b.texts[size_t(b.match.column)].view());
  });
}
