#include "app/log_bound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/file_replace.h"
#include "base/switches.h"

namespace vl {

namespace {

int64_t size_of(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

// Copies bytes [at, end) of `in` to the end of `out`; false (errno set) when they cannot all be.
bool copy_range(int in, int out, int64_t at, int64_t end) {
    off_t from = static_cast<off_t>(at);
    while (from < end) {
        const ssize_t n = ::copy_file_range(in, &from, out, nullptr, static_cast<size_t>(end - from), 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return true;  // the file is shorter than it was
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return false;
        // A copy the kernel will not do between these files: through a buffer.
        char buf[65536];
        while (from < end) {
            const ssize_t r = ::pread(in, buf, static_cast<size_t>(std::min<int64_t>(sizeof buf, end - from)), from);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return r == 0;
            if (!write_all(out, std::string_view(buf, static_cast<size_t>(r)))) return false;
            from += r;
        }
    }
    return true;
}

std::string mib(int64_t bytes) {
    char text[32];
    if (bytes >= (1 << 20)) std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    else std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
    return text;
}

std::unique_ptr<LogBound>& run_log() {
    static std::unique_ptr<LogBound> log;
    return log;
}

}  // namespace

LogBound::LogBound(int fd, std::string path, int64_t bound)
    : fd_(fd), path_(std::move(path)), bound_(std::max(bound, kLeastLogBound)) {}

bool LogBound::cut(int64_t& copied, int& error) {
    // The log is read through its own descriptor's file: the one every writer shares, whatever its name is now.
    int in = ::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) in = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = in < 0 ? -1 : ::open((path_ + ".1").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    error = ok ? 0 : errno;
    // What the writers add meanwhile is copied too, a few rounds at most; the cut follows the last round at
    // once, so that little or nothing written in between is lost.
    copied = 0;
    for (int round = 0; ok && round < 4; ++round) {
        const int64_t end = size_of(fd_);
        if (end <= copied) break;
        if (!copy_range(in, out, copied, end)) {
            ok = false;
            error = errno;
        }
        copied = end;
    }
    ::ftruncate(fd_, 0);
    if (in >= 0) ::close(in);
    if (out >= 0 && ::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok;
}

bool LogBound::check() {
    const int64_t size = size_of(fd_);
    if (size < bound_ / 2) return false;
    int64_t copied = 0;
    int error = 0;
    const bool kept = cut(copied, error);
    ++cuts_;
    std::string line = "vorlyn: the log reached " + mib(std::max(copied, size)) + " (cut " + std::to_string(cuts_) +
                       " of this run): ";
    if (kept)
        line += "its older part is kept as " + path_ + ".1; the two stay within " + mib(bound_) + "\n";
    else
        line += "its older part could not be kept as " + path_ + ".1 (" + std::strerror(error) +
                ") and is dropped; the log stays within " + mib(bound_ / 2) + "\n";
    write_all(fd_, line);
    return true;
}

void log_bound_start(const std::string& path) {
    const int32_t asked = switch_int("VL_LOG_LIMIT").value_or(0);
    run_log() = std::make_unique<LogBound>(STDERR_FILENO, path, asked > 0 ? asked : kLogBound);
}

void log_bound_check() {
    if (run_log()) run_log()->check();
}

}  // namespace vl
