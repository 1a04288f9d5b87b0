// The crash reporter's live record: a few words that any thread updates and that a crash report prints.
// The reporter itself (signal handlers, reports, uploads) builds on this record.
#pragma once

#include <atomic>
#include <cstdint>

namespace vl {

struct CrashRire {
    std::atomic<int64_t> picture{0};            // first word: the picture number the frame pacer last reported
    std::atomic<int64_t> frame{0};              // the race frame last reported
    std::atomic<int64_t> state{0};              // the race state last reported
    std::atomic<uint64_t> files_not_opened{0};  // game files that could not be opened
};

extern CrashRire g_crash_rire;

}  // namespace vl
