#pragma once
#include "views/dirtree/dirtree_entry.h"
#include "views/filter/row_filter.h"
