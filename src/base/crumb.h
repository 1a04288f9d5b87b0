// Breadcrumbs: a fixed ring of the last 256 events that any thread may write without locks or allocation,
// read by the crash reporter after a crash.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vl {

constexpr size_t kCrumbCount = 256;
constexpr size_t kCrumbTextBytes = 112;  // at most 111 characters and the terminating zero

// One record of the ring (136 bytes). The text is held in words so that a writer 256 calls later can
// overlap a reader without a data race; the sequence tells the reader whether what it copied is whole.
// The sequence word of a record a writer is filling: it also keeps every other writer out of that record.
inline constexpr uint64_t kCrumbWriting = ~uint64_t{0};

struct CrumbRecord {
    std::atomic<uint64_t> sequence{0};  // kCrumbWriting while being written; n + 1 once breadcrumb n is complete
    std::atomic<int64_t> time{0};       // milliseconds since crumb_t0()
    std::atomic<int64_t> picture{0};    // the picture number of the crash record at the time
    std::atomic<uint64_t> text[kCrumbTextBytes / 8];
};
static_assert(sizeof(CrumbRecord) == 136);

struct CrumbRing {
    std::atomic<uint64_t> counter{0};  // breadcrumbs ever written
    CrumbRecord records[kCrumbCount];
};

extern CrumbRing g_crumbs;

// The steady-clock start of the process (taken by the first static initialiser that asks).
int64_t crumb_t0_ns();

// Writes one breadcrumb; callable from any thread and from no-allocation contexts.
void crumb(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A breadcrumb as a reader copied it.
struct CrumbCopy {
    uint64_t number;  // counting from 0
    int64_t time_ms;
    int64_t picture;
    char text[kCrumbTextBytes];
};

// Copies the last min(counter, 256) breadcrumbs, oldest first, skipping records being rewritten.
// Returns how many were copied into out (at most max). Allocates nothing; safe in a signal handler.
size_t crumbs_read(CrumbCopy* out, size_t max);

}  // namespace vl
