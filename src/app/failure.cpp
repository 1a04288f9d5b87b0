/*
 * Reports runs that end before their first picture, on stderr and in a dialog that can open the
 * log. fatal ends the process itself; exit_dialog runs at process exit and stays silent once
 * error_dialog or quit_at_start has set g_fatal_shown.
 */
#include "app/failure.h"

#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "base/paths.h"
#include "base/switches.h"
#include "data/folders.h"
#include "platform/desktop.h"

namespace vl {

bool g_dialogs = false;
bool g_fatal_shown = false;

std::string log_path() { return user_dir() + "/vorlyn.log"; }

void fatal(const std::string& message, bool dialogs) {
    std::fprintf(stderr, "vorlyn: %s\n", message.c_str());
    if (dialogs) error_dialog("vorlyn could not start", message);
    std::exit(1);
}

int error_dialog(const std::string& title, const std::string& text) {
    const size_t eol = text.find('\n');
    const std::string message = text.substr(0, eol);
    std::string detail = eol == std::string::npos ? "" : text.substr(eol + 1);
    if (!started_from_terminal()) {
        if (!detail.empty()) detail += "\n\n";
        detail += "The log: " + log_path();
    }
    // Set before the dialog opens, so that an exit during or after it does not bring up a second
    // one from exit_dialog.
    g_fatal_shown = true;
    const int answer = ask(title, message, {"Quit", "Show Log"}, detail);
    if (answer == 1) {
        if (!env_text("VL_TEST_DIALOG").empty())
            std::fprintf(stderr, "vorlyn: (VL_TEST_DIALOG: the log is not opened)\n");
        else
            open_file(log_path());
    }
    return answer;
}

std::string log_tail(const std::string& log, int lines) {
    if (log.size() < 2) return log;
    int found = 0;
    // Starts before the last character, which leaves a closing line end uncounted: for "a\nb\n"
    // and lines = 1 the scan stops at the first break and returns "b\n".
    for (size_t i = log.size() - 1; i-- > 0;) {
        if (log[i] == '\n' && ++found == lines) return log.substr(i + 1);
    }
    return log;
}

void exit_dialog() {
    if (!g_dialogs || g_fatal_shown || G.pictures != 0) return;
    std::string log;
    if (FILE* f = fopen_read(log_path())) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) log.append(buf, n);
        std::fclose(f);
    }
    std::fflush(stderr);
    error_dialog("vorlyn stopped", "vorlyn stopped while it was starting.\nThe end of the log:\n" + log_tail(log, 16));
}

void quit_at_start() {
    // std::exit runs the atexit handlers, so the flag has to be set first.
    g_fatal_shown = true;
    std::exit(1);
}

}  // namespace vl
