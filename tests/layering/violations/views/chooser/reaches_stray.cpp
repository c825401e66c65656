#include "views/dirtree/allowed.h"
#include "views/filter/row_filter.h"
#include "views/stray/unplaced.h"
