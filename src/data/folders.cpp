/*
 * Derives the program's folders anew on each call from three override strings, the environment and
 * the disk. Nothing is cached, so a changed override or a newly created dumps folder shows in the
 * next answer. An override wins while it is not empty. The work folder and the driving template
 * are looked up relative to the game root, so moving the root moves both unless they have
 * overrides of their own.
 */
#include "data/folders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace vl {

namespace {
// Written on the main thread during start-up only, before any other thread reads them.
std::string& root_override() {
    // Allocated once and never freed, so the string stays usable even while static objects are
    // destroyed at exit.
    static auto* s = new std::string;
    return *s;
}
std::string& work_override() {
    static auto* s = new std::string;
    return *s;
}
std::string& template_override() {
    static auto* s = new std::string;
    return *s;
}
}  // namespace

std::string lexically_normal(const std::string& path) {
    if (path.empty()) return path;
    std::string s = fs::path(path).lexically_normal().string();
    // "a/b/" normalises to "a/b/"; drop the trailing separator so that the result names the folder itself.
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

void set_game_root(const std::string& path) { root_override() = path; }
void set_work_dir(const std::string& path) { work_override() = path; }
void set_drive_template(const std::string& path) { template_override() = path; }

std::string game_root() {
    if (!root_override().empty()) return root_override();
    if (const char* env = std::getenv("ORVT_ROOT")) return env;
    return "K4X20JPA07";
}

std::string user_dir() {
    const char* home = std::getenv("HOME");
    std::string base = (home && *home) ? home : ".";
    return base + "/.vorlyn";
}

std::string work_dir() {
    if (!work_override().empty()) return work_override();
    std::error_code ec;
    const std::string root = game_root();
    // With the default root, "K4X20JPA07/../dumps" becomes "dumps", relative to the current
    // directory. The error_code form reports an unreadable folder as absent instead of throwing.
    if (fs::is_directory(lexically_normal(root + "/../dumps"), ec))
        return lexically_normal(root + "/../dumps/port/drive_work");
    return user_dir() + "/work";
}

std::string exe_dir() {
    char buf[4096];
    // readlink writes no terminating zero, so one byte of the buffer is held back for the one
    // stored at buf[n].
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(buf), ec);
    if (ec) p = fs::path(buf);
    return p.parent_path().string();
}

std::string drive_template() {
    if (!template_override().empty()) return template_override();
    std::error_code ec;
    const std::string path = lexically_normal(game_root() + "/../dumps/kova/rx8_drive.bin");
    if (fs::is_regular_file(path, ec)) return path;
    return ":builtin:";
}

}  // namespace vl
