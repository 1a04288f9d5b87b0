// The crash reporter's live record: words the frame loop, the race, the game-file reader and the server
// client keep up to date, and that a crash report prints. Every field is atomic, so a crash handler or a
// breadcrumb on another thread reads it without a data race.
#pragma once

#include <atomic>
#include <cstdint>

namespace vl {

struct CrashRire {
    std::atomic<int64_t> picture{0};           // the picture being made (first field: breadcrumbs read it)
    std::atomic<int64_t> race_frame{-1};       // drive frame of the running race; kept after it ends
    std::atomic<int32_t> play_state{-1};       // play state of the race at that frame
    std::atomic<uint32_t> races{0};            // races started in this run
    std::atomic<uint32_t> race_open{0};        // 1 while a race runs
    std::atomic<uint64_t> files_missed{0};     // game files that could not be opened
    std::atomic<uint64_t> server_calls{0};     // game-server calls made
    std::atomic<uint64_t> server_failures{0};  // game-server calls that failed

    // Earlier names of three fields, still used by some callers.
    std::atomic<int64_t>& frame = race_frame;
    std::atomic<int32_t>& state = play_state;
    std::atomic<uint64_t>& files_not_opened = files_missed;
};

extern CrashRire g_crash_rire;

}  // namespace vl
