// Large buffers that are about to be filled: huge pages under them, and no clearing first.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Asks for huge pages under the whole 2 MB pages of a block that has not been touched yet: filling a block of
// megabytes then takes a few page faults instead of one per 4 KB page (each clears its page on first touch
// anyway). Harmless on a block already in use; nothing where the system offers no such advice.
void advise_huge_pages(const void *block, size_t bytes);

// An allocator whose value-initialising construction leaves a trivial element unset: growing a buffer that is
// then written in full does not clear it first.
template <typename T>
struct unset_allocator_t : std::allocator<T>
{
  unset_allocator_t() = default;
  template <typename U>
  unset_allocator_t(const unset_allocator_t<U> & /*other*/) noexcept
  {
  }
  template <typename U>
  void construct(U *at) noexcept(std::is_nothrow_default_constructible_v<U>)
  {
    ::new (static_cast<void *>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U *at, Args &&...args)
  {
    ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
  }
};

// A vector whose growth leaves new trivial elements unset.
template <typename T>
using unset_vector_t = std::vector<T, unset_allocator_t<T>>;

// Makes an empty vector hold `count` elements (unset ones for an unset_vector_t), with huge pages asked for first
// when they take megabytes: a large temporary of a sort then costs no page fault per 4 KB when the allocator hands
// out fresh memory.
template <typename Vector>
void resize_large(Vector &vector, size_t count)
{
  constexpr size_t large_bytes = size_t(4) << 20;
  vector.reserve(count);
  if ( count * sizeof(typename Vector::value_type) >= large_bytes )
    advise_huge_pages(vector.data(), count * sizeof(typename Vector::value_type));
  vector.resize(count);
}
