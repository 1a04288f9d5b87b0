#include "base/crumb.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/crash_record.h"

namespace vl {

CrumbRing g_crumbs;

namespace {
int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// Taken during static initialisation, so that it is the start of the process.
[[maybe_unused]] const int64_t g_t0_at_start = crumb_t0_ns();
}  // namespace

int64_t crumb_t0_ns() {
    static const int64_t t0 = now_ns();
    return t0;
}

void crumb(const char* format, ...) {
    char text[kCrumbTextBytes] = {};
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);

    // A record is claimed before it is written: a writer that lapped the ring (or the thread a signal
    // interrupted mid-record) may still be filling it, and two writers in one record would leave a mix of
    // both that still carries a complete sequence. A claimed or newer record sends the writer on to the next
    // number; it never waits, so a signal handler can write too.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const uint64_t n = g_crumbs.counter.fetch_add(1, std::memory_order_relaxed);
        CrumbRecord& r = g_crumbs.records[n % kCrumbCount];
        uint64_t seen = r.sequence.load(std::memory_order_relaxed);
        if (seen == kCrumbWriting || seen > n + 1) continue;
        if (!r.sequence.compare_exchange_strong(seen, kCrumbWriting, std::memory_order_relaxed)) continue;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        r.time.store((now_ns() - crumb_t0_ns()) / 1000000, std::memory_order_relaxed);
        r.picture.store(g_crash_rire.picture.load(std::memory_order_relaxed), std::memory_order_relaxed);
        for (size_t i = 0; i < kCrumbTextBytes / 8; ++i) {
            uint64_t w;
            std::memcpy(&w, text + i * 8, 8);
            r.text[i].store(w, std::memory_order_relaxed);
        }
        r.sequence.store(n + 1, std::memory_order_release);
        return;
    }
}

size_t crumbs_read(CrumbCopy* out, size_t max) {
    const uint64_t count = g_crumbs.counter.load(std::memory_order_acquire);
    const uint64_t first = count > kCrumbCount ? count - kCrumbCount : 0;
    size_t copied = 0;
    for (uint64_t n = first; n < count && copied < max; ++n) {
        const CrumbRecord& r = g_crumbs.records[n % kCrumbCount];
        if (r.sequence.load(std::memory_order_acquire) != n + 1) continue;
        CrumbCopy& c = out[copied];
        c.number = n;
        c.time_ms = r.time.load(std::memory_order_relaxed);
        c.picture = r.picture.load(std::memory_order_relaxed);
        for (size_t i = 0; i < kCrumbTextBytes / 8; ++i) {
            const uint64_t w = r.text[i].load(std::memory_order_relaxed);
            std::memcpy(c.text + i * 8, &w, 8);
        }
        c.text[kCrumbTextBytes - 1] = 0;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (r.sequence.load(std::memory_order_relaxed) != n + 1) continue;  // rewritten while copying
        ++copied;
    }
    return copied;
}

}  // namespace vl
