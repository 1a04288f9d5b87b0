#include "base/file_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_replace.h"
#include "base/paths.h"

namespace vl {

namespace {

// The holder a lock file names: its process number, when it has written one yet.
std::string holder_of(int fd, const std::string& lock) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string pid;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pid += text[i];
    return (pid.empty() ? std::string("another program") : "process " + pid) + " holds " + lock;
}

}  // namespace

FileHold::Take FileHold::take(const std::string& path, std::string* why) {
    if (held() && path == path_) return Take::held;
    release();
    std::string file;
    if (!link_target(path, file)) {
        if (why) *why = std::strerror(errno);
        return Take::failed;
    }
    const std::string lock = file + ".lock";
    make_folder_of(lock);
    // Never through a link put in its place, never blocked by a pipe there.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
        if (why) *why = "cannot open " + lock + ": " + std::strerror(errno);
        return Take::failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why) *why = lock + " is not a file";
        return Take::failed;
    }
    int locked;
    do locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int code = errno;
        if (why) *why = code == EWOULDBLOCK ? holder_of(fd, lock) : "cannot lock " + lock + ": " + std::strerror(code);
        ::close(fd);
        return code == EWOULDBLOCK ? Take::other : Take::failed;
    }
    // The name is only for the line of a program that is refused: a failure to write it changes nothing.
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    [[maybe_unused]] const bool named =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
    fd_ = fd;
    path_ = path;
    return Take::held;
}

void FileHold::release() {
    if (fd_ < 0) return;
    // Emptied while still held, so that it never names a process that let go (nor wipes the next one's).
    [[maybe_unused]] const int emptied = ::ftruncate(fd_, 0);
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace vl
