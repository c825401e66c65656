#include "client/app/main_window.h"
#include "forms/form_builder.h"
#include "views/dirtree/dirtree_entry.h"
#include "views/filter/row_filter.h"
