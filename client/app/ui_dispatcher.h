// The client's answer to the core's UI callback: every request code becomes a box, a log line, a wait box, a
// dialog or a GUI-thread request.
#pragma once

#include <cstdint>

// The process's UI callback. Any thread may call it: the log, messages, GUI-thread requests and configuration
// directives are answered on the calling thread (they reach widgets only through GUI-thread requests of their
// own); every other code (questions, file names, forms, text values, docked forms, popups) is answered on the GUI
// thread while the calling thread waits, and answers 0 when no application runs it.
// Error and fatal messages (code 24, kinds 0 and 3) end the process with exit code 1 after their box. Codes it
// does not answer give 0; code 117 (an extra configuration directive) gives 1, unknown.
int64_t ui_callback_dispatcher(int32_t code, ...);

// Makes the dispatcher the process's UI callback.
void install_ui_callback_dispatcher();
