// Start-up failures and the report of a run that ended before its first picture.
#pragma once

#include <string>

namespace vl {

extern bool g_dialogs;      // show failures as dialogs: not headless and not started from a terminal
extern bool g_fatal_shown;  // a fatal dialog was shown or a start-up prompt was quit

// Logs "vorlyn: <message>", shows "vorlyn could not start" when dialogs is set, exits with status 1.
[[noreturn]] void fatal(const std::string& message, bool dialogs);
// The failure dialog: the text's first line as the message, the rest (and the log's path) as the detail.
int error_dialog(const std::string& title, const std::string& text);
// Registered with atexit: reports a run that ended before its first picture, with the end of the log.
void exit_dialog();
// "Quit" in a start-up prompt.
[[noreturn]] void quit_at_start();

// The log file: user_dir() + "/vorlyn.log".
std::string log_path();
// The last `lines` lines of the text (a final line end is not counted).
std::string log_tail(const std::string& log, int lines);

}  // namespace vl
