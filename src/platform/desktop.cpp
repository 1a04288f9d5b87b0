/*
 * Gives the program its dialogs, file choosers, program launching and screen facts on a Linux
 * desktop. Message boxes come from SDL, while choosers are zenity or kdialog run as child
 * processes that print the chosen path to a pipe. The folder chooser blocks until it is answered;
 * the file chooser is started once and then polled, its progress held in g_file_dialog and
 * g_chooser until the poll hands the result over. VL_TEST_ variables can supply answers in place
 * of the user.
 */
#include "platform/desktop.h"
#include "platform/session_lock.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/switches.h"
#include "platform/gfx.h"
#include "platform/window.h"

// Handed to each child, so that choosers and xdg-open see the same display and session settings as
// the program.
extern char** environ;

namespace {

// Counts the final zero, so the longest path that fits has 4095 bytes.
constexpr int kPathBuffer = 4096;

std::string joined(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// Question number k of the process takes entry k of VL_TEST_DIALOG ("0,1,..."), or the last one.
int test_answer() {
    static int k = 0;
    const std::string script = vl::env_text("VL_TEST_DIALOG");
    // -1 says that no script is set, and the question goes to the user.
    if (script.empty()) return -1;
    std::vector<int> answers;
    size_t pos = 0;
    while (true) {
        // atoi stops at the comma, so the entry need not be cut out first; an entry that is not a
        // number counts as 0.
        answers.push_back(std::atoi(script.c_str() + pos));
        const size_t comma = script.find(',', pos);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    const size_t index = static_cast<size_t>(k++);
    return answers[index < answers.size() ? index : answers.size() - 1];
}

// Starts argv with its standard output on a pipe; the read end is returned in `out_fd`. A program that
// cannot be started is said on stderr.
bool spawn_reading(const std::vector<std::string>& argv, pid_t& pid, int& out_fd) {
    int fds[2];
    // Both ends close on exec. The copy made as descriptor 1 below does not inherit that flag, so
    // standard output is the one end the child keeps.
    if (pipe2(fds, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // Does not search PATH: argv[0] has to be a path, as vl_find_program returns it.
        const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent's write end is closed by now; while it stayed open, read() would never report
        // the end of the output.
        if (rc == 0) {
            // From here the caller owns both: it must close the descriptor and wait for the child.
            out_fd = fds[0];
            return true;
        }
        ::close(fds[0]);
    }
    std::fprintf(stderr, "vorlyn: cannot start %s\n", argv[0].c_str());
    return false;
}

// Tries again when a signal interrupts the wait. On any other failure `status` keeps the value the
// caller gave it.
void wait_child(pid_t pid, int& status) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The chooser's answer: its output without the final line end, when it ended with status 0.
bool chooser_answer(int status, std::string output, char* out, int size) {
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    // Both choosers exit with a nonzero status when cancelled, and one ended by a signal fails
    // WIFEXITED.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty()) return false;
    if (output.size() >= static_cast<size_t>(size)) return false;  // too long counts as no choice
    std::memcpy(out, output.c_str(), output.size() + 1);
    return true;
}

// The argument vector of the installed chooser, or empty when there is none.
std::vector<std::string> chooser_argv(const std::string& title, bool folder, const std::string& label,
                                      const std::string& extension) {
    // The folder in which kdialog starts.
    const std::string home = vl::env_text("HOME").empty() ? "." : vl::env_text("HOME");
    const std::string zenity = vl_find_program("zenity");
    if (!zenity.empty()) {
        std::vector<std::string> a = {zenity, "--file-selection", "--title=" + title};
        if (folder) a.push_back("--directory");
        // The label "Pack" and extension "zip" give "Pack | *.zip" here and "*.zip|Pack" for
        // kdialog. The arguments reach the program without a shell, so spaces and quotes need no
        // escaping.
        if (!folder && !extension.empty()) a.push_back("--file-filter=" + label + " | *." + extension);
        return a;
    }
    const std::string kdialog = vl_find_program("kdialog");
    if (!kdialog.empty()) {
        if (folder) return {kdialog, "--title", title, "--getexistingdirectory", home};
        return {kdialog, "--title", title, "--getopenfilename", home,
                extension.empty() ? "*" : "*." + extension + "|" + label};
    }
    return {};
}

// The non-blocking chooser: 0 none, 1 open, 2 chosen, 3 cancelled (main thread only).
int g_file_dialog = 0;
// Holds a path only in state 2; after a cancel its content means nothing.
char g_file_dialog_path[kPathBuffer];
// The running chooser process; meaningful while g_file_dialog is 1 and reset once the process has
// ended.
struct Chooser {
    pid_t pid = -1;
    int fd = -1;
    std::string output;
    bool auto_cancel = false;
    std::chrono::steady_clock::time_point started;
} g_chooser;

// Takes what the pipe holds at the moment. The descriptor is non-blocking, so an empty pipe ends
// the loop with an error just as the end of the output does with 0.
void chooser_drain() {
    char buf[1024];
    while (true) {
        const ssize_t n = ::read(g_chooser.fd, buf, sizeof buf);
        if (n > 0) {
            g_chooser.output.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
}

// The scripted chooser state of VL_TEST_OPEN_FILE.
struct ScriptedFile {
    std::mutex mutex;
    int state = 0;  // 0 none, 2 chosen, 3 cancelled
    std::string path;
};
// Allocated once and not freed, so no destructor runs on it at program exit.
ScriptedFile& file_dialog() {
    static auto* d = new ScriptedFile;
    return *d;
}

// Checked before display queries, which then report nothing instead of failing inside SDL.
bool video_ready() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// The last aspect asked for; zeros mean that none was.
struct AspectLock {
    int width = 0, height = 0;
} g_aspect;

}  // namespace

namespace vl {

// Returns the index of the chosen button, or -1 when the box was closed without one or could not
// be shown.
int ask(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
        const std::string& detail) {
    std::fprintf(stderr, "vorlyn: dialog: %s: %s [%s]%s%s\n", title.c_str(), message.c_str(),
                 joined(buttons, " / ").c_str(), detail.empty() ? "" : "\n", detail.c_str());
    const int scripted = test_answer();
    std::vector<const char*> titles;
    // Points into `buttons`, which outlives the call below.
    for (const std::string& b : buttons) titles.push_back(b.c_str());
    const int answer = vl_ask_linux(title.c_str(), message.c_str(), titles.data(), static_cast<int>(titles.size()),
                                    detail.c_str(), scripted);
    std::fprintf(stderr, "vorlyn: dialog: answer %d\n", answer);
    return answer;
}

// Passes through ask(), so it uses up an entry of VL_TEST_DIALOG like any other question.
void show_error(const std::string& title, const std::string& message) { ask(title, message, {"Quit"}, ""); }

// `path` changes only when a folder was chosen.
bool pick_folder(const std::string& title, const std::string& message, std::string& path) {
    char buf[kPathBuffer];
    if (vl_pick_folder_linux(title.c_str(), message.c_str(), buf, sizeof buf) != 1) return false;
    path = buf;
    return true;
}

bool open_file_dialog(const std::string& title, const std::string& message, const std::string& label,
                      const std::string& extension, void* /*window*/) {
    static int k = 0;
    std::string piece;
    bool scripted = false;
    const std::string script = vl::env_text("VL_TEST_OPEN_FILE");
    if (!script.empty()) {
        std::vector<std::string> pieces;
        size_t pos = 0;
        while (true) {
            const size_t bar = script.find('|', pos);
            pieces.push_back(script.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
            if (bar == std::string::npos) break;
            pos = bar + 1;
        }
        // With "a.zip|cancel" the first call takes a.zip, and the second and all later ones take
        // cancel.
        const size_t index = static_cast<size_t>(k++);
        piece = pieces[index < pieces.size() ? index : pieces.size() - 1];
        scripted = true;
    }
    std::fprintf(stderr, "vorlyn: file dialog: %s (*.%s)%s%s\n", title.c_str(), extension.c_str(),
                 scripted ? ", VL_TEST_OPEN_FILE " : "", scripted ? piece.c_str() : "");
    // Opens the real chooser and has the poll end it after half a second, which exercises the
    // cancel path with a live process.
    if (piece == "panel-cancel")
        return vl_open_file_dialog_linux(title.c_str(), message.c_str(), label.c_str(), extension.c_str(), true) == 1;
    // An empty piece, from an unset variable or a gap as in "a||b", goes on to the real chooser.
    if (!piece.empty()) {
        ScriptedFile& d = file_dialog();
        std::lock_guard<std::mutex> lock(d.mutex);
        d.state = piece == "cancel" ? 3 : 2;
        d.path = piece;
        // True means that an answer will follow, even a cancel; file_dialog_poll() delivers it.
        return true;
    }
    return vl_open_file_dialog_linux(title.c_str(), message.c_str(), label.c_str(), extension.c_str(), false) == 1;
}

// Returns 0 while the chooser is open, 1 with `path` set, and -1 when it was cancelled or nothing
// was asked.
int file_dialog_poll(std::string& path) {
    char buf[kPathBuffer];
    const int r = vl_file_dialog_poll_linux(buf, sizeof buf);
    // -2 means that no chooser process is pending, so a scripted answer may be waiting instead.
    if (r == -2) {
        ScriptedFile& d = file_dialog();
        std::lock_guard<std::mutex> lock(d.mutex);
        if (d.state == 0) return -1;
        const int result = d.state == 2 ? 1 : -1;
        if (result == 1) path = d.path;
        std::fprintf(stderr, "vorlyn: file dialog: %s\n", result == 1 ? d.path.c_str() : "cancelled");
        // Each answer is handed out once; the next poll finds nothing.
        d.state = 0;
        d.path.clear();
        return result;
    }
    if (r == 1) {
        path = buf;
        std::fprintf(stderr, "vorlyn: file dialog: %s\n", buf);
    } else if (r == -1) {
        std::fprintf(stderr, "vorlyn: file dialog: %s\n", "cancelled");
    }
    return r;
}

void open_file(const std::string& path) { vl_spawn_detached({"xdg-open", path}); }

void open_url(const std::string& address) {
    std::fprintf(stderr, "vorlyn: open %s in the browser\n", address.c_str());
    // xdg-open also accepts file paths and other schemes, so anything but https stops here.
    if (address.rfind("https://", 0) != 0) return;
    // Under either switch the log line above is the whole effect.
    if (switch_set("VL_TEST_OPEN_URL") || switch_set("VL_QUIET_WINDOW")) return;
    vl_spawn_detached({"xdg-open", address});
}

// The rate of the first display; 0 stands for unknown.
int display_hz() {
    if (!video_ready()) return 0;
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    return mode.refresh_rate;
}

bool main_screen_usable(int& width, int& height, double& scale) {
    if (!video_ready()) return false;
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
    // The content of a window with a title bar and borders that fills the usable area.
    const window::Box content =
        window::content_of_frame(window::Box{double(r.x), double(r.y), double(r.w), double(r.h)}, window::decoration());
    // SDL reports X11 screens in pixels: one pixel per point.
    scale = 1.0;
    // The 0.01 absorbs rounding errors: 1079.9999 becomes 1080 and not 1079.
    width = static_cast<int>(std::floor(content.w * scale + 0.01));
    height = static_cast<int>(std::floor(content.h * scale + 0.01));
    return width > 0 && height > 0;
}

void window_lock_aspect(void* window, int width, int height) {
    g_aspect = {width, height};
    window::lock_aspect(width, height);
    // A null handle stands for the program's own window.
    SDL_Window* w = static_cast<SDL_Window*>(window ? window : window::native_window());
    if (w) SDL_RaiseWindow(w);
}

bool window_locked_aspect(int& width, int& height) {
    if (g_aspect.width <= 0 || g_aspect.height <= 0) return false;
    width = g_aspect.width;
    height = g_aspect.height;
    return true;
}

// One of standard input and standard error is enough, so redirecting the output alone does not
// hide the terminal.
bool started_from_terminal() { return isatty(0) || isatty(2); }

bool screen_locked() { return session_locked_hint(std::string(), 250); }

void quiet_app_early() {}

void quiet_window() {
    if (!video_ready()) return;
    // SDL numbers its windows from 1 and returns null for an id without a window, so trying the
    // ids finds them without a list.
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) SDL_HideWindow(w);
}

std::string window_state(void* handle) {
    if (!handle) return "no window";
    SDL_Window* w = static_cast<SDL_Window*>(handle);
    int x = 0, y = 0, cw = 0, ch = 0, pw = 0, ph = 0;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &cw, &ch);
    SDL_GL_GetDrawableSize(w, &pw, &ph);
    const Uint32 flags = SDL_GetWindowFlags(w);
    SDL_Rect screen{}, usable{};
    const int display = SDL_GetWindowDisplayIndex(w);
    // When the display is unknown both rectangles stay zero and are printed as 0x0.
    if (display >= 0) {
        SDL_GetDisplayBounds(display, &screen);
        SDL_GetDisplayUsableBounds(display, &usable);
    }
    char buf[512];
    // SDL has one input focus flag, which serves for both "active" and "key". The backing scale is
    // drawable over window width: 2560 over 1280 prints 2.0, and a window of no width prints 1.0.
    std::snprintf(buf, sizeof buf,
                  "content %dx%d at %d,%d, fullscreen style %d, active %d, key %d, visible %d, screen %dx%d "
                  "(visible %dx%d), backing scale %.1f",
                  cw, ch, x, y, (flags & SDL_WINDOW_FULLSCREEN) ? 1 : 0, (flags & SDL_WINDOW_INPUT_FOCUS) ? 1 : 0,
                  (flags & SDL_WINDOW_INPUT_FOCUS) ? 1 : 0, (flags & SDL_WINDOW_SHOWN) ? 1 : 0, screen.w, screen.h,
                  usable.w, usable.h, cw > 0 ? static_cast<double>(pw) / cw : 1.0);
    return buf;
}

void detach_console() {}

void* window_icon(void* handle) { return handle; }

std::string locale_identifier() {
    // The first of LC_ALL, LC_MESSAGES and LANG that is set, without its encoding and modifier.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string v = vl::env_text(name);
        if (v.empty()) continue;
        // "de_DE.UTF-8" becomes "de_DE"; a value with neither mark stays whole.
        v = v.substr(0, v.find_first_of(".@"));
        return v;
    }
    return {};
}

std::string screens_description() {
    std::string out;
    if (!video_ready()) return out;
    SDL_Window* window = static_cast<SDL_Window*>(window::native_window());
    const int window_display = window ? SDL_GetWindowDisplayIndex(window) : -1;
    // The scale is known just for the display that shows the window; the others are listed with 1.
    const double window_scale = window ? window::dpi_scale() : 1.0;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect r{};
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        const double scale = i == window_display && window_scale > 0 ? window_scale : 1.0;
        int hz = 0;
        // Takes the highest rate among the display's modes, which may be above the one in use.
        for (int m = 0, modes = SDL_GetNumDisplayModes(i); m < modes; ++m) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(i, m, &mode) == 0) hz = std::max(hz, mode.refresh_rate);
        }
        const char* name = SDL_GetDisplayName(i);
        char entry[256];
        // Bounds of 1280x720 at a scale of 2 are printed as "2560x1440 @2x".
        std::snprintf(entry, sizeof entry, "%s %.0fx%.0f @%.0fx %dHz%s", name ? name : "", r.w * scale, r.h * scale,
                      scale, hz, i == 0 ? " (main)" : "");
        if (!out.empty()) out += "; ";
        out += entry;
    }
    return out;
}

}  // namespace vl

namespace {

void copy_cut(const std::string& text, char* out, int size) {
    if (!out || size <= 0) return;
    // One byte is kept for the final zero: a buffer of 8 takes at most 7 bytes of text.
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

}  // namespace

void vl_machine_linux(char* gpu, int gpu_size, char* screens, int screens_size, char* locale, int locale_size) {
    // The device name is asked for only while graphics are up; otherwise the text is empty.
    copy_cut(vl::gfx::is_valid() ? vl::gfx::device_name() : std::string(), gpu, gpu_size);
    copy_cut(vl::screens_description(), screens, screens_size);
    copy_cut(vl::locale_identifier(), locale, locale_size);
}

int vl_ask_linux(const char* title, const char* message, const char* const* buttons, int count,
                 const char* detail, int scripted) {
    // A scripted answer shows no box, and one beyond the last button counts as closed.
    if (scripted >= 0) return scripted < count ? scripted : -1;
    std::string text = message;
    if (detail && *detail) text = text + "\n\n" + detail;
    std::vector<SDL_MessageBoxButtonData> data(static_cast<size_t>(count));
    // The button's id is its index, so `pressed` can be returned as it is.
    for (int i = 0; i < count; ++i) data[static_cast<size_t>(i)] = SDL_MessageBoxButtonData{0, i, buttons[i]};
    // Return picks the first button, so callers should list the default answer first.
    if (count > 0) data[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING, nullptr, title, text.c_str(), count, data.data(), nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        std::fprintf(stderr, "vorlyn: dialog: cannot be shown: %s\n", SDL_GetError());
        return -1;
    }
    // SDL reports -1 when the box is closed without a button.
    return pressed >= 0 && pressed < count ? pressed : -1;
}

int vl_pick_folder_linux(const char* title, const char* /*message*/, char* out, int size) {
    const std::string scripted = vl::env_text("VL_TEST_PICK");
    if (!scripted.empty()) {
        // A path that does not fit with its final zero counts as a cancel, as it does for the real
        // chooser.
        if (scripted == "cancel" || scripted.size() >= static_cast<size_t>(size)) return 0;
        std::memcpy(out, scripted.c_str(), scripted.size() + 1);
        return 1;
    }
    const std::vector<std::string> argv = chooser_argv(title, true, "", "");
    if (argv.empty()) {
        std::fprintf(stderr,
                     "vorlyn: no folder chooser is installed (zenity or kdialog); give the game folder with "
                     "--data DIR or [game] data in vorlyn.ini instead\n");
        return 0;
    }
    pid_t pid = -1;
    int fd = -1;
    if (!spawn_reading(argv, pid, fd)) return 0;
    std::string output;
    char buf[1024];
    ssize_t n;
    // Blocks until the chooser closes its output, normally by exiting. Reading to the end before
    // waiting matters: a child stuck on a full pipe would never exit.
    while ((n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        output.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    int status = 0;
    wait_child(pid, status);
    return chooser_answer(status, output, out, size) ? 1 : 0;
}

int vl_open_file_dialog_linux(const char* title, const char* /*message*/, const char* label, const char* extension,
                              bool auto_cancel) {
    // One chooser at a time: a second request is refused while the first is open.
    if (g_file_dialog == 1) return 0;
    const std::vector<std::string> argv = chooser_argv(title, false, label, extension);
    if (argv.empty()) {
        // The only file the program asks for is a pack to import, which can as well be copied by hand.
        std::fprintf(stderr,
                     "vorlyn: file dialog: no file chooser is installed (zenity or kdialog); copy the %s (*.%s) "
                     "into ~/.vorlyn/packs instead\n",
                     label, extension);
        return 0;
    }
    pid_t pid = -1;
    int fd = -1;
    if (!spawn_reading(argv, pid, fd)) return 0;
    // Lets the poll return at once when the user has not answered yet.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The descriptor and process now belong to g_chooser until the poll sees the process end.
    g_chooser = Chooser{pid, fd, {}, auto_cancel, std::chrono::steady_clock::now()};
    g_file_dialog = 1;
    return 1;
}

int vl_file_dialog_poll_linux(char* out, int size) {
    if (g_file_dialog == 0) return -2;
    if (g_file_dialog == 1) {
        // Emptied on every poll, so that the chooser cannot block on a full pipe.
        chooser_drain();
        // The signal may be sent on several polls. The pid stays valid meanwhile, because an ended
        // child keeps it until waitpid collects it below.
        if (g_chooser.auto_cancel &&
            std::chrono::steady_clock::now() - g_chooser.started >= std::chrono::milliseconds(500))
            kill(g_chooser.pid, SIGTERM);
        int status = 0;
        pid_t done;
        while ((done = waitpid(g_chooser.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        // Still running; the state stays 1 for the next poll.
        if (done == 0) return 0;
        // Catches what the chooser wrote between the first drain and its exit.
        chooser_drain();
        ::close(g_chooser.fd);
        g_file_dialog = chooser_answer(status, g_chooser.output, g_file_dialog_path, sizeof g_file_dialog_path) ? 2 : 3;
        g_chooser = Chooser{};
    }
    const int state = g_file_dialog;
    // Cleared before the result is looked at, so a finished chooser is reported once and a new one
    // can open.
    g_file_dialog = 0;
    if (state == 3) return -1;
    // The caller's buffer may be smaller than the one the path was kept in; a path that does not
    // fit is reported as a cancel.
    if (std::strlen(g_file_dialog_path) >= static_cast<size_t>(size)) return -1;
    std::strcpy(out, g_file_dialog_path);
    return 1;
}

bool vl_spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // Unlike spawn_reading(), this searches PATH, so a bare name such as "xdg-open" works.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "vorlyn: cannot start %s\n", args[0]);
        return false;
    }
    // Reap the child when it ends, so that it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        wait_child(pid, status);
    }).detach();
    // Says that the program was started, not that it succeeded; its exit status is dropped.
    return true;
}

std::string vl_find_program(const std::string& name) {
    // A name with a slash is already a path and is returned without a check that it exists.
    if (name.find('/') != std::string::npos) return name;
    const std::string path = vl::env_text("PATH");
    size_t pos = 0;
    // The <= lets an empty PATH, or one that ends in a colon, yield one last empty entry.
    while (pos <= path.size()) {
        const size_t colon = path.find(':', pos);
        const std::string dir = path.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        // An empty entry means the current directory: "/usr/bin::/bin" tries it second.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st {};
        // Directories can carry the execute permission too, hence the test for a regular file.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos) break;
        pos = colon + 1;
    }
    return {};
}
