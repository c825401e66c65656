#pragma once
#include "client/app/main_window.h"
#include "core/qstring.h"
