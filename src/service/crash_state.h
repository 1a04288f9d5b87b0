// The crash reporter's process-wide state, shared by its sources (notes, handlers, report writer). What a
// signal handler reads lives in fixed buffers: texts are double-buffered, so the main thread fills the
// spare buffer and publishes its index with a release store, and a handler always reads a whole text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vl::crash {

// A text that a handler may read at any moment while one thread (the main thread) replaces it.
template <size_t N>
struct DoubleText {
    char buf[2][N] = {};
    std::atomic<int> cur{0};

    void publish(const char* text, size_t len) {
        const int next = 1 - cur.load(std::memory_order_relaxed);
        if (len > N - 1) len = N - 1;
        std::memcpy(buf[next], text, len);
        buf[next][len] = 0;
        cur.store(next, std::memory_order_release);
    }
    void publish(const std::string& text) { publish(text.data(), text.size()); }
    const char* read() const { return buf[cur.load(std::memory_order_acquire)]; }
};

struct State {
    char dir[1024] = {};  // the crash folder; not empty once installed
    int64_t start = 0;    // seconds since 1970 at installation
    DoubleText<8192> head;      // the notes as "key: value" lines
    DoubleText<64> screen;      // the current screen
    DoubleText<8192> settings;  // vorlyn.ini as read at start
    char marker[1100] = {};     // this run's marker file; empty while the run has none
    char log[1100] = {};        // the log file; empty when standard error is a terminal
    char test_at[64] = {};      // screen of the timed crash test
    char test_at_kind[16] = {};
    int64_t test_at_after = 0;
    std::atomic<int64_t> test_at_picture{-1};  // picture at which the timed test fires; -1: not armed
    std::atomic<bool> test_exit{false};        // handlers end with _exit instead of re-raising
    uint64_t main_pref = 0;  // link-time address of the executable's headers
    char exe_name[128] = {};
};

extern State g_state;

// Main-thread state that no handler reads.
int64_t marker_written();
void set_marker_written(int64_t t);
std::string& marker_screen();
std::string& rotated_from();

bool installed();
int64_t now_seconds();
// Writes this run's marker file (nothing while the run has none).
void write_marker();
// Removes the marker file; signal-safe.
void remove_marker();

}  // namespace vl::crash
