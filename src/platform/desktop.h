// Desktop services: questions and notices outside the game's window, opening files, and queries about how
// the program was started. Every question can be answered by a test script (VL_TEST_DIALOG).
#pragma once

#include <string>
#include <vector>

namespace vl {

// Shows a question with the buttons in order; the index of the chosen button, or -1.
int ask(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
        const std::string& detail = {});
void show_error(const std::string& title, const std::string& message);
// Opens the file with the desktop's default application (xdg-open, started without a shell).
void open_file(const std::string& path);
// True when standard input or standard error is a terminal.
bool started_from_terminal();

}  // namespace vl

// Desktop layer under the portable functions. `scripted` >= 0 answers the question without showing it
// (a message box cannot be closed by the program here); the answer is -1 when it names no button.
int vl_ask_linux(const char* title, const char* message, const char* const* buttons, int count,
                 const char* detail, int scripted);
// Starts `program` with the arguments (no shell) without waiting for it; false when it could not start.
bool vl_spawn_detached(const std::vector<std::string>& argv);
