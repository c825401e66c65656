// The parsed number keys of one column of a row cache's rows.
#include "views/filter/sort_keys.h"

#include <algorithm>

void column_sort_keys_t::keep(size_t place, int32_t kind, uint64_t value)
{
  if ( place >= kinds_.size() )
    grow_to(place + 1);
  kept_ += kinds_[place] == sort_key_unparsed ? 1 : 0;
  values_[place] = value;
  kinds_[place] = uint8_t(kind);
}

void column_sort_keys_t::grow_to(size_t places)
{
  if ( places <= kinds_.size() )
    return;
  // Doubling at least: keys kept row by row as rows are added grow in amortised constant time.
  const size_t size = std::max(places, 2 * kinds_.size());
  values_.resize(size, 0);
  kinds_.resize(size, sort_key_unparsed);
}
