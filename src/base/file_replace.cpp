#include "base/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace vl {

namespace {

// A name beside `path` that no other writer picks: the process, a counter and the clock.
std::string temp_name(const std::string& path) {
    static std::atomic<uint64_t> counter{0};
    const uint64_t n = counter.fetch_add(1);
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    char tail[64];
    std::snprintf(tail, sizeof tail, ".tmp.%d.%llx.%llx", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(n), static_cast<unsigned long long>(now) & 0xFFFFFF);
    return path + tail;
}

bool write_all(int fd, std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        at += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FileReplace replace_file(const std::string& path, std::string_view bytes) {
    FileReplace r;
    // Created with 0666 so that the umask applies as to any new file; O_EXCL: never another's file.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        r.temp = temp_name(path);
        fd = ::open(r.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        r.step = FileReplace::create;
        r.error = errno;
        r.temp.clear();
        return r;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);

    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(r.temp.c_str(), path.c_str()) != 0) {
        r.step = FileReplace::rename;
        r.error = errno;
    } else if (!ok) {
        r.step = FileReplace::write;
        r.error = error;
    }
    if (r.step != FileReplace::done) ::unlink(r.temp.c_str());
    return r;
}

FileReplace replace_file(const std::string& path, const uint8_t* data, size_t size) {
    return replace_file(path, std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace vl
