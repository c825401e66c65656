#include "repo/connection.h"
#include "ui/app_base.h"
#include "views/filter/row_filter.h"
