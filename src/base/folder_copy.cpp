#include "base/folder_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/file_replace.h"
#include "base/paths.h"

namespace vl {

namespace {

bool fail(int* error, int code) {
    if (error) *error = code ? code : EIO;
    return false;
}

// Entries that are not copied: links to folders and anything that is neither a folder nor a regular file.
bool skipped_entry(const std::string& path, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        return ::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode);
    }
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Copies one regular file. It is opened without blocking and checked again once open, so that a pipe put
// in its place after it was looked at cannot hold the copy up.
bool copy_file(const std::string& source, const std::string& destination, int* error) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return fail(error, errno);
    struct stat st;
    const int examined = ::fstat(in, &st) == 0 ? 0 : errno;
    if (examined || !S_ISREG(st.st_mode)) {
        ::close(in);
        return fail(error, examined ? examined : EINVAL);
    }
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return fail(error, code);
    }
    std::vector<char> chunk(64 * 1024);
    int code = 0;
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) code = errno;
        if (n <= 0) break;
        if (!write_all(out, std::string_view(chunk.data(), static_cast<size_t>(n)))) {
            code = errno;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0 && !code) code = errno;
    return code ? fail(error, code) : true;
}

}  // namespace

bool copy_tree(const std::string& source, const std::string& destination, const char* log_prefix, int* error) {
    if (::mkdir(destination.c_str(), 0777) != 0 && errno != EEXIST) return fail(error, errno);
    DIR* d = ::opendir(source.c_str());
    if (!d) return fail(error, errno);
    bool ok = true;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        const std::string from = source + "/" + e->d_name;
        const std::string to = destination + "/" + e->d_name;
        if (from.size() >= PATH_MAX || to.size() >= PATH_MAX) {
            ok = fail(error, ENAMETOOLONG);
            break;
        }
        struct stat st;
        const bool examined = ::lstat(from.c_str(), &st) == 0;
        if (examined && S_ISDIR(st.st_mode)) {
            ok = copy_tree(from, to, log_prefix, error);
        } else if (examined && skipped_entry(from, st)) {
            std::fprintf(stderr, "%snot copying %s (no regular file)\n", log_prefix, from.c_str());
        } else {
            ok = copy_file(from, to, error);
        }
        if (!ok) break;
    }
    ::closedir(d);
    return ok;
}

void remove_tree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = ::opendir(path.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                remove_tree(path + "/" + e->d_name);
            }
            ::closedir(d);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

bool copy_tree_whole(const std::string& source, const std::string& destination, const char* log_prefix,
                     int* error) {
    const size_t slash = destination.find_last_of('/');
    const std::string beside = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    std::string temp = beside + "." + name + "-partial-XXXXXX";
    if (temp.size() >= PATH_MAX) return fail(error, ENAMETOOLONG);
    if (!::mkdtemp(temp.data())) return fail(error, errno);
    const mode_t mask = ::umask(0);  // the folder gets the mode a plain mkdir would give it
    ::umask(mask);
    ::chmod(temp.c_str(), 0777 & ~mask);
    int code = 0;
    bool ok = copy_tree(source, temp, log_prefix, &code);
    if (ok && ::rename(temp.c_str(), destination.c_str()) != 0) {
        code = errno;
        ok = false;
        // Another process may have put its own whole copy there first: that one is used.
        if ((code == ENOTEMPTY || code == EEXIST) && is_dir(destination)) {
            remove_tree(temp);
            return true;
        }
    }
    if (ok) return true;
    remove_tree(temp);
    return fail(error, code);
}

}  // namespace vl
