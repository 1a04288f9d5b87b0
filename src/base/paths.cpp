#include "base/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>

#include "base/file_replace.h"

namespace vl {

bool is_dir(const std::filesystem::path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool is_file(const std::filesystem::path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

namespace {

int refuse(std::string* why, int code, const char* text) {
    if (why) *why = text ? text : std::generic_category().message(code);
    errno = code;
    return -1;
}

// Refuses what is not a regular file, by its status.
int refuse_kind(std::string* why, mode_t mode) {
    if (S_ISDIR(mode)) return refuse(why, EISDIR, "is a folder");
    return refuse(why, EINVAL, "is not a regular file");
}

template <typename Bytes>
bool read_into(const std::string& path, Bytes& out, std::string* why) {
    const int fd = open_read(path, why);
    if (fd < 0) return false;
    out.clear();
    // Sized once from the file's length (a file that grows meanwhile is still read to its end).
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        try {
            out.reserve(static_cast<size_t>(st.st_size));
        } catch (const std::exception&) {
            ::close(fd);
            refuse(why, ENOMEM, nullptr);
            return false;
        }
    }
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) refuse(why, errno, nullptr);
        if (got <= 0) {
            ::close(fd);
            return got == 0;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
}

}  // namespace

int open_read(const std::string& path, std::string* why) { return open_read(path.c_str(), why); }

int open_read(const char* path, std::string* why) {
    struct stat st;
    // Looked at before opening, so that opening a device cannot act on it; checked again once open, so
    // that a FIFO put in the file's place meanwhile is still refused, and the opening itself cannot wait.
    if (::stat(path, &st) != 0) return refuse(why, errno, nullptr);
    if (!S_ISREG(st.st_mode)) return refuse_kind(why, st.st_mode);
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(why, errno, nullptr);
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return refuse(why, code, nullptr);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse_kind(why, st.st_mode);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::FILE* fopen_read(const std::string& path, std::string* why) {
    const int fd = open_read(path, why);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int code = errno;
        ::close(fd);
        refuse(why, code, nullptr);
    }
    return f;
}

bool read_whole(const std::string& path, std::vector<uint8_t>& out, std::string* why) {
    return read_into(path, out, why);
}
bool read_whole(const std::string& path, std::string& out, std::string* why) { return read_into(path, out, why); }

bool write_whole(const std::string& path, std::string_view bytes, std::string* why) {
    const FileReplace r = replace_file(path, bytes);
    if (r) return true;
    if (why) *why = replace_failure(r);
    // A file renamed into place whose folder could not be synced is not taken: it might not be there after
    // a power cut, and a later run must not find half of what this one was told failed.
    if (r.step == FileReplace::sync) ::unlink(r.file.c_str());
    return false;
}

bool write_in_place(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int code = written ? 0 : errno;
    if (std::fclose(f) != 0 || !written) {
        if (code) errno = code;
        return false;
    }
    return true;
}

namespace {

// rename without replacing: 0, or the error (EEXIST when `to` is taken).
int rename_new(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a file takes its new name by a link, which never replaces; a folder
    // is renamed once nothing is seen at the name.
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from.c_str(), to.c_str()) != 0) return errno;
        if (::unlink(from.c_str()) == 0) return 0;
        const int code = errno;
        ::unlink(to.c_str());
        return code;
    }
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string move_aside(const std::string& path, const std::string& aside, std::string* why) {
    int code = EEXIST;
    for (int n = 1; n <= kAsideNames && code == EEXIST; ++n) {
        const std::string name = n > 1 ? aside + std::to_string(n) : aside;
        code = rename_new(path, name);
        if (code == 0) return name;
    }
    if (why)
        *why = code == EEXIST ? "the names up to " + aside + std::to_string(kAsideNames) + " are taken"
                              : std::generic_category().message(code);
    return {};
}

std::vector<std::string> files_ending_with(const std::string& folder, std::string_view suffix) {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void make_folder_of(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
}

std::string absolute_path(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return (ec ? std::filesystem::path(path) : p).lexically_normal().string();
}

}  // namespace vl
