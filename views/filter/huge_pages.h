// Huge pages under large blocks that are about to be filled.
#pragma once

#include <cstddef>
#include <vector>

// Asks for huge pages under the whole 2 MB pages of a block that has not been touched yet: filling a block of
// megabytes then takes a few page faults instead of one per 4 KB page (each clears its page on first touch
// anyway). Harmless on a block already in use; nothing where the system offers no such advice.
void advise_huge_pages(const void *block, size_t bytes);

// Makes an empty vector hold `count` value-initialised elements, with huge pages asked for first when they take
// megabytes: a large temporary of a sort then costs no page fault per 4 KB when the allocator hands out fresh memory.
template <typename T>
void resize_large(std::vector<T> &vector, size_t count)
{
  constexpr size_t large_bytes = size_t(4) << 20;
  vector.reserve(count);
  if ( count * sizeof(T) >= large_bytes )
    advise_huge_pages(vector.data(), count * sizeof(T));
  vector.resize(count);
}
