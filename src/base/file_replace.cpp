#include "base/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "base/paths.h"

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

}  // namespace

bool link_target(const std::string& path, std::string& target) {
    target = path;
    for (int links = 0; links < 40; ++links) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string to(std::max<size_t>(static_cast<size_t>(st.st_size), 4096) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
        if (n < 0) return true;  // gone meanwhile: the path as it stands
        to.resize(static_cast<size_t>(n));
        if (to.empty()) return true;
        const size_t slash = target.rfind('/');
        target = to[0] == '/' || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
    }
    errno = ELOOP;
    return false;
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

bool ReplacingFile::open(const std::string& path, MissingFolder folder) {
    abandon();
    result_ = FileReplace{};
    // The path's own folder first: only there can a link be found.
    if (folder == MissingFolder::made) make_folder_of(path);
    const bool resolved = link_target(path, path_);
    if (resolved && folder == MissingFolder::made && path_ != path) make_folder_of(path_);
    result_.file = path_;
    if (!resolved) {
        result_.step = FileReplace::create;
        result_.error = errno;
        return false;
    }
    // Created with 0666 so that the umask applies as to any new file; O_EXCL: never another's file.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        result_.temp = temp_name(path_);
        fd_ = ::open(result_.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        result_.step = FileReplace::create;
        result_.error = errno;
        result_.temp.clear();
        return false;
    }
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
    return true;
}

void ReplacingFile::write(const void* data, size_t size) {
    if (!ok() || size == 0) return;
    if (!write_all(fd_, std::string_view(static_cast<const char*>(data), size))) {
        result_.step = FileReplace::write;
        result_.error = errno;
    }
}

FileReplace ReplacingFile::commit() {
    if (fd_ < 0) {
        if (result_.step == FileReplace::done) result_.step = FileReplace::create;
        return result_;
    }
    if (result_.step == FileReplace::done && ::fsync(fd_) != 0) {
        result_.step = FileReplace::write;
        result_.error = errno;
    }
    if (::close(fd_) != 0 && result_.step == FileReplace::done) {
        result_.step = FileReplace::write;
        result_.error = errno;
    }
    fd_ = -1;
    if (result_.step == FileReplace::done && ::rename(result_.temp.c_str(), path_.c_str()) != 0) {
        result_.step = FileReplace::rename;
        result_.error = errno;
    }
    if (result_.step != FileReplace::done) ::unlink(result_.temp.c_str());
    FileReplace r = result_;
    result_ = FileReplace{};
    return r;
}

void ReplacingFile::abandon() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(result_.temp.c_str());
    fd_ = -1;
    result_ = FileReplace{};
}

FileReplace replace_file(const std::string& path, std::string_view bytes, MissingFolder folder) {
    ReplacingFile f;
    if (!f.open(path, folder)) return f.result();
    f.write(bytes.data(), bytes.size());
    return f.commit();
}

FileReplace replace_file(const std::string& path, const uint8_t* data, size_t size, MissingFolder folder) {
    return replace_file(path, std::string_view(reinterpret_cast<const char*>(data), size), folder);
}

}  // namespace vl
