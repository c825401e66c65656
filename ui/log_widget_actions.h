// The Output window's actions: descriptions for the application's action table.
#pragma once

#include "ui/ui_action.h"

#include <cstdint>
#include <span>

class QWidget;

// The widget kind of the Output window, and the kind mask of its actions.
constexpr int LOG_WIDGET_KIND = 16;
constexpr uint64_t LOG_WIDGET_KIND_MASK = uint64_t(1) << LOG_WIDGET_KIND;

// The nineteen actions ("OutputNavLeft" ... "OutputToggleTimestamps"), in the order the application registers
// them. They have no icon and no built-in shortcut (keys come from the shortcut configuration) and act on the
// Output window of the activation context; without one they do nothing and answer 0. The table is static.
[[nodiscard]] std::span<const action_desc_t> log_widget_action_descs();

// Binds the keys of the twelve caret moves ("OutputNavLeft" ... "OutputNavEnd", the first twelve of the table) to
// the window: they act only while it holds the focus, so lists, trees, fields and menus elsewhere keep their
// arrows, Home, End and page keys. The window calls it whenever it gets the focus (the actions may be registered
// after it was made); moves that are not registered are left out.
void bind_caret_keys_to(QWidget *window);
