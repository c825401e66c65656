#include "forms/form_builder.h"
#include "repo/connection.h"
#include "script/zxl.h"
#include "views/chooser/chooser_widget.h"
