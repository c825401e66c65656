#include "core/reaches_ui.h"

#include "platform/file_io.h"
// #include "ui/commented_out.h"
#include "ui/app_base.h"
#include <ui/angle_brackets_are_not_read.h>
