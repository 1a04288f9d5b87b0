// Desktop services: questions and choosers outside the game's window, opening files and addresses, and
// queries about the screen and how the program was started. Questions and choosers can be answered by
// test scripts (VL_TEST_DIALOG, VL_TEST_PICK, VL_TEST_OPEN_FILE), so that test runs never wait for a person.
#pragma once

#include <string>
#include <vector>

namespace vl {

// Shows a question with the buttons in order; the index of the chosen button, or -1.
int ask(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
        const std::string& detail = {});
void show_error(const std::string& title, const std::string& message);
// Blocking folder chooser; true with the folder when one was chosen.
bool pick_folder(const std::string& title, const std::string& message, std::string& path);
// Starts a chooser for one file with the extension (without the dot) without blocking; `window` is the
// program's SDL window or null. False when a chooser is already open or none can be shown.
bool open_file_dialog(const std::string& title, const std::string& message, const std::string& label,
                      const std::string& extension, void* window);
// 1 with the path once a file was chosen, 0 while the chooser is open, -1 when it was cancelled or none
// is open. Each choice or cancel is reported once.
int file_dialog_poll(std::string& path);
// Opens the file with the desktop's default application (xdg-open, started without a shell).
void open_file(const std::string& path);
// Opens an https address in the browser; anything else is only logged.
void open_url(const std::string& address);

int display_hz();  // the main screen's refresh rate, 0 when unknown
// The main screen's usable area in pixels and its pixel scale; false when there is no screen.
bool main_screen_usable(int& width, int& height, double& scale);
// Keeps the window's content at width : height when the player resizes it, and brings it to the front.
void window_lock_aspect(void* window, int width, int height);
// The aspect set by window_lock_aspect, as width and height; false when none is set.
bool window_locked_aspect(int& width, int& height);
bool started_from_terminal();  // standard input or standard error is a terminal
bool screen_locked();          // the session's screen is locked (logind's hint; false without an answer)
void quiet_app_early();        // quiet runs: nothing to do before the window exists here
void quiet_window();           // hides every window of the program
std::string window_state(void* window);  // one line describing the window, or "no window"
void detach_console();                   // nothing to do on this platform
void* window_icon(void* handle);         // nothing to do on this platform; returns its argument
// The locale's identifier from LC_ALL, LC_MESSAGES or LANG ("en_US" of "en_US.UTF-8"); empty when unset.
std::string locale_identifier();
// One entry per display, in the desktop's order, joined with "; ": "NAME WxH @Sx RHz" in pixels, the
// first display marked " (main)". Empty before the video system starts.
std::string screens_description();

}  // namespace vl

// Desktop layer under the portable functions (texts are zero-terminated UTF-8).
// A scripted answer (>= 0) answers without showing anything: a message box cannot be closed by the
// program here. The answer is -1 when it names no button.
int vl_ask_linux(const char* title, const char* message, const char* const* buttons, int count,
                 const char* detail, int scripted);
int vl_pick_folder_linux(const char* title, const char* message, char* out, int size);
int vl_open_file_dialog_linux(const char* title, const char* message, const char* label, const char* extension,
                              bool auto_cancel);
int vl_file_dialog_poll_linux(char* out, int size);  // -2 none, 0 open, -1 cancelled, 1 chosen
// Starts the program with the arguments (no shell) without waiting for it; false when it could not start.
bool vl_spawn_detached(const std::vector<std::string>& argv);
// The machine report's three texts, each cut to its buffer: the GPU's name (empty before the GPU layer is
// set up), the screens (screens_description) and the locale (locale_identifier).
void vl_machine_linux(char* gpu, int gpu_size, char* screens, int screens_size, char* locale, int locale_size);
// The full path of a program found on PATH, or empty.
std::string vl_find_program(const std::string& name);
