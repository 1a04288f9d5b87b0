#include "service/crash_notes.h"

#include <map>
#include <mutex>

#include "service/crash_record.h"

namespace vl {

namespace {

struct Notes {
    std::mutex mutex;
    std::map<std::string, std::string> values;
    std::string screen;
};

Notes& notes() {
    static Notes* n = new Notes;  // never destroyed: a crash report may read it during exit
    return *n;
}

}  // namespace

void crash_set(const std::string& key, const std::string& value) {
    Notes& n = notes();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.values[key] = value;
}

std::string crash_get(const std::string& key) {
    Notes& n = notes();
    std::lock_guard<std::mutex> lock(n.mutex);
    auto it = n.values.find(key);
    return it == n.values.end() ? std::string() : it->second;
}

void crash_note_screen(const std::string& screen) {
    Notes& n = notes();
    std::lock_guard<std::mutex> lock(n.mutex);
    if (n.screen != screen) n.screen = screen;
}

std::string crash_screen() {
    Notes& n = notes();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.screen;
}

void crash_note_rire(int64_t picture, int64_t frame, int64_t state) {
    g_crash_rire.picture.store(picture, std::memory_order_relaxed);
    g_crash_rire.frame.store(frame, std::memory_order_relaxed);
    g_crash_rire.state.store(state, std::memory_order_relaxed);
}

void updater_started_ok() {}

}  // namespace vl
