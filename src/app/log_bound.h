// The log's bound within one run. Once standard error is the log (a start not made from a terminal), the log
// is looked at every picture; when it has reached half the bound its contents go to "<log>.1" (in place of
// the older one) and the log starts afresh with a line that says so, so that a cabinet left running for days
// keeps the two within the bound. The log is one open file shared by every writer of standard error (this
// program's threads and the helpers it starts, which inherit it), written in append mode: cut in place, it
// stays cut for all of them.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

constexpr int64_t kLogBound = 16 << 20;  // bytes, the log and its older half together
constexpr int64_t kLeastLogBound = 4096;

class LogBound {
public:
    // `fd`: the log, opened for appending (kept, not closed); `path`: its name; `bound`: the bound in bytes
    // (at least kLeastLogBound).
    LogBound(int fd, std::string path, int64_t bound);

    // When the log has reached half the bound: its contents become "<path>.1" and the log starts afresh
    // with the line. True when it was cut.
    bool check();
    // How many times the log was cut.
    int cuts() const { return cuts_; }

private:
    // Copies the log, and what its writers add meanwhile, into the older half (`copied`: how much), then cuts
    // the log. False, with the error, when the older half could not be written; the log is cut all the same.
    bool cut(int64_t& copied, int& error);

    int fd_;
    std::string path_;
    int64_t bound_;
    int cuts_ = 0;
};

// The run's log: set up by start-up once standard error is the log at `path`, with the bound VL_LOG_LIMIT
// (bytes) or kLogBound; checked every picture.
void log_bound_start(const std::string& path);
void log_bound_check();

}  // namespace vl
