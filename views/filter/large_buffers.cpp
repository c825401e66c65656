// Large buffers that are about to be filled.
#include "views/filter/large_buffers.h"

#include <sys/mman.h>

#include <cstdint>

void advise_huge_pages(const void *block, size_t bytes)
{
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t huge_page = uintptr_t(2) << 20;
  // Rounds the start up and the end down to 2 MB pages: a 4 MB block at 0x1F0000 gets advice only
  // for 0x200000 to 0x400000.
  const uintptr_t start = (uintptr_t(block) + huge_page - 1) & ~(huge_page - 1);
  const uintptr_t end = (uintptr_t(block) + bytes) & ~(huge_page - 1);
  if ( end > start )
    (void)madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}
