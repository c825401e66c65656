#pragma once

#include "core/qstring.h"
#include "platform/file_io.h"
