// A cached row's column texts and their letter sets.
#include "views/filter/row_texts.h"

#include "views/filter/letter_set.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// The block: the column count, a letter set per column, the end of each text (past its NUL) counted from the
// first text byte, then the texts one after another, each followed by a NUL.
namespace {

// These are views into a block's sections, located from its column count, so the block must not be
// null.
struct block_layout_t
{
  explicit block_layout_t(const char *block)
    : count(*reinterpret_cast<const size_t *>(block)), sets(reinterpret_cast<const uint64_t *>(block + sizeof(size_t))),
      ends(reinterpret_cast<const size_t *>(block + sizeof(size_t) + count * sizeof(uint64_t))),
      bytes(block + head_bytes(count))
  {
  }
  // For example, 2 columns with an 8-byte size_t give 8 + 2 × 16 = 40 head bytes.
  static size_t head_bytes(size_t count) { return sizeof(size_t) + count * (sizeof(uint64_t) + sizeof(size_t)); }

  size_t count;
  const uint64_t *sets;
  const size_t *ends;
  const char *bytes;
};

size_t block_bytes(const char *block)
{
  const block_layout_t layout(block);
  // The last end counts every text byte with its NUL. Texts "ab" and "" give ends 3 and 4, so the
  // block takes 40 + 4 = 44 bytes.
  return block_layout_t::head_bytes(layout.count) + (layout.count != 0 ? layout.ends[layout.count - 1] : 0);
}

} // namespace

template <typename TextOf>
void row_texts_t::rebuild(size_t columns, TextOf text_of)
{
  // With zero columns the block stays null, so the old block is freed and the row holds none.
  char *block = nullptr;
  if ( columns != 0 )
  {
    size_t text_bytes = 0;
    // text_of is called twice per column, once to size and once to copy, so it must answer the
    // same text both times.
    for ( size_t i = 0; i < columns; ++i )
      text_bytes += text_of(i).size() + 1;
    const size_t head = block_layout_t::head_bytes(columns);
    block = static_cast<char *>(std::malloc(head + text_bytes));
    // Throwing before block_ changes leaves the old texts in place.
    if ( block == nullptr )
      throw std::bad_alloc();
    *reinterpret_cast<size_t *>(block) = columns;
    auto *sets = reinterpret_cast<uint64_t *>(block + sizeof(size_t));
    auto *ends = reinterpret_cast<size_t *>(block + sizeof(size_t) + columns * sizeof(uint64_t));
    char *bytes = block + head;
    size_t at = 0;
    for ( size_t i = 0; i < columns; ++i )
    {
      const std::string_view text = text_of(i);
      if ( !text.empty() ) // an empty view may have no data at all
        memcpy(bytes + at, text.data(), text.size());
      at += text.size();
      // Every text is followed by a NUL, and ends[i] lies past it.
      bytes[at++] = '\0';
      ends[i] = at;
      sets[i] = ::letter_set(text);
    }
  }
  // The old block is freed only after the new one is filled, because set and resize read their
  // texts from it through text_of.
  std::free(std::exchange(block_, block));
}

row_texts_t::row_texts_t(const row_texts_t &other)
{
  *this = other;
}

row_texts_t::row_texts_t(row_texts_t &&other) noexcept : block_(std::exchange(other.block_, nullptr)) {}

row_texts_t &row_texts_t::operator=(const row_texts_t &other)
{
  if ( this == &other )
    return *this;
  char *block = nullptr;
  if ( other.block_ != nullptr )
  {
    // The whole block is copied byte for byte, letter sets and ends included; the ends count from
    // the block's own text bytes, so they stay right.
    const size_t bytes = block_bytes(other.block_);
    block = static_cast<char *>(std::malloc(bytes));
    if ( block == nullptr )
      throw std::bad_alloc();
    memcpy(block, other.block_, bytes);
  }
  std::free(std::exchange(block_, block));
  return *this;
}

row_texts_t &row_texts_t::operator=(row_texts_t &&other) noexcept
{
  if ( this != &other )
    std::free(std::exchange(block_, std::exchange(other.block_, nullptr)));
  return *this;
}

row_texts_t::~row_texts_t()
{
  std::free(block_);
}

row_text_t row_texts_t::operator[](size_t column) const
{
  const block_layout_t layout(block_);
  const size_t start = column != 0 ? layout.ends[column - 1] : 0;
  // The length leaves out the NUL: for column 1 of "ab" and "", start 3 and end 4 give length 0.
  return {layout.bytes + start, layout.ends[column] - start - 1};
}

void row_texts_t::assign(std::span<const qstring> texts)
{
  rebuild(texts.size(), [&](size_t i) { return texts[i].view(); });
}

void row_texts_t::set(size_t column, std::string_view text)
{
  // Setting a column past the end grows the row, and any new columns in between are empty.
  const size_t columns = std::max(size(), column + 1);
  // The count is read before rebuilding, since the lambda reads the old block while the new one is
  // filled.
  const size_t held = size();
  rebuild(columns, [&](size_t i) { return i == column ? text : i < held ? (*this)[i].view() : std::string_view(); });
}

void row_texts_t::resize(size_t columns)
{
  // When the count is unchanged, nothing is rebuilt and the texts and letter sets stay as they
  // are.
  if ( columns == size() )
    return;
  const size_t held = size();
  // Shrinking drops the trailing columns, and growing appends empty ones.
  rebuild(columns, [&](size_t i) { return i < held ? (*this)[i].view() : std::string_view(); });
}
