#include "platform/desktop.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace vl {

namespace {

// Question number k of the process takes entry k of VL_TEST_DIALOG ("0,1,..."), or the last one.
int test_answer() {
    static int k = 0;
    const char* script = std::getenv("VL_TEST_DIALOG");
    if (!script || !*script) return -1;
    std::vector<int> answers;
    const char* p = script;
    while (true) {
        answers.push_back(std::atoi(p));
        const char* comma = std::strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
    const int index = k++;
    return answers[static_cast<size_t>(index) < answers.size() ? static_cast<size_t>(index) : answers.size() - 1];
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

}  // namespace

int ask(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
        const std::string& detail) {
    std::fprintf(stderr, "vorlyn: dialog: %s: %s [%s]%s%s\n", title.c_str(), message.c_str(),
                 joined(buttons, " / ").c_str(), detail.empty() ? "" : "\n", detail.c_str());
    const int scripted = test_answer();
    std::vector<const char*> titles;
    for (const std::string& b : buttons) titles.push_back(b.c_str());
    const int answer = vl_ask_linux(title.c_str(), message.c_str(), titles.data(), static_cast<int>(titles.size()),
                                    detail.c_str(), scripted);
    std::fprintf(stderr, "vorlyn: dialog: answer %d\n", answer);
    return answer;
}

void show_error(const std::string& title, const std::string& message) { ask(title, message, {"Quit"}, ""); }

void open_file(const std::string& path) { vl_spawn_detached({"xdg-open", path}); }

bool started_from_terminal() { return isatty(0) || isatty(2); }

}  // namespace vl

int vl_ask_linux(const char* title, const char* message, const char* const* buttons, int count,
                 const char* detail, int scripted) {
    if (scripted >= 0) return scripted < count ? scripted : -1;
    std::string text = message;
    if (detail && *detail) text = text + "\n\n" + detail;
    std::vector<SDL_MessageBoxButtonData> data(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) data[static_cast<size_t>(i)] = SDL_MessageBoxButtonData{0, i, buttons[i]};
    if (count > 0) data[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING, nullptr, title, text.c_str(), count, data.data(), nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        std::fprintf(stderr, "vorlyn: dialog: cannot be shown: %s\n", SDL_GetError());
        return -1;
    }
    return pressed >= 0 && pressed < count ? pressed : -1;
}

bool vl_spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "vorlyn: cannot start %s\n", args[0]);
        return false;
    }
    // Reap the child when it ends, so that it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
