// One cached row of a filtered view.
#include "views/filter/item_info.h"

void item_info_t::set_text(size_t column, std::string_view text)
{
  texts.set(column, text);
  if ( sort_key.column >= 0 && size_t(sort_key.column) == column )
    forget_sort_keys();
}
