#include "service/crash_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "app/crumb.h"
#include "data/folders.h"
#include "service/crash_notes.h"

namespace vl {

namespace {

struct RunState {
    std::mutex mutex;
    bool installed = false;
    std::string dir;
    std::string log;
    AppConfig settings;
    std::string marker;
};

RunState& state() {
    static RunState* s = new RunState;  // never destroyed: read while the process ends
    return *s;
}

void remove_marker() {
    RunState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.marker.empty()) return;
    std::remove(s.marker.c_str());
    s.marker.clear();
}

volatile int g_never = -1;  // a depth never reached; read at run time so the recursion is not folded away

// A recursion that does not end before the stack does; the volatile buffer keeps every frame on the stack.
int deep(int n) {
    if (n == g_never) return n;
    volatile char pad[256];
    pad[n % 256] = static_cast<char>(n);
    return deep(n + 1) + pad[0];
}

}  // namespace

void crash_install() {
    RunState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.installed) return;
        s.installed = true;
        s.dir = user_dir();
    }
    crash_set("platform", "linux");
    crash_set("run", "test");
}

void crash_log_file(const std::string& path) {
    RunState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.log = path;
}

std::string crash_log_path() {
    RunState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.log;
}

void crash_note_config(const AppConfig& config) {
    RunState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.settings = config;
}

AppConfig crash_noted_config() {
    RunState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.settings;
}

void crash_test(const std::string& kind) {
    crash_set("run", "crash-test");
    crumb("crash test: %s", kind.c_str());
    std::fprintf(stderr, "vorlyn: --crash-test %s\n", kind.c_str());
    if (kind == "abort") std::abort();
    if (kind == "throw") throw std::runtime_error("--crash-test throw");
    if (kind == "stack") std::fprintf(stderr, "%d\n", deep(0));
    volatile int* null = nullptr;
    *null = 1;
    std::abort();
}

void crash_reports_at_start(const AppConfig&, bool, const std::string&, bool) {}

void crash_run_begin() {
    RunState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.installed || !s.marker.empty()) return;
        s.marker = s.dir + "/running-" + std::to_string(static_cast<long long>(getpid())) + ".txt";
        std::error_code ec;
        std::filesystem::create_directories(s.dir, ec);
        FILE* f = std::fopen(s.marker.c_str(), "w");
        if (!f) {
            s.marker.clear();
            return;
        }
        std::fprintf(f, "pid %lld\nstarted %lld\n", static_cast<long long>(getpid()),
                     static_cast<long long>(std::time(nullptr)));
        std::fclose(f);
    }
    std::atexit(remove_marker);
}

void crash_run_end() { remove_marker(); }

std::string crash_run_marker() {
    RunState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.marker;
}

}  // namespace vl
