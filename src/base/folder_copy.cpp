#include "base/folder_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    // A copy is put in place only once its bytes are on the disk, so that a power cut never leaves a copy
    // that looks whole with its files cut.
    if (!code) code = sync_file(out, destination);
    if (::close(out) != 0 && !code) code = errno;
    return code ? fail(error, code) : true;
}

// Syncs the folder `dir` itself (the names made in it); 0, or the errno.
int sync_folder(const std::string& dir) { return sync_folder_of(dir + "/."); }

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
    if (ok) {
        const int code = sync_folder(destination);
        if (code) ok = fail(error, code);
    }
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

namespace {

// `destination` split into its folder (with its "/", or empty) and its name.
void split(const std::string& destination, std::string& beside, std::string& name) {
    const size_t slash = destination.find_last_of('/');
    beside = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
    name = slash == std::string::npos ? destination : destination.substr(slash + 1);
}

// The temporary folder a copy is made in: ".NAME-partial-PID-XXXXXX" beside the destination, with a plain
// folder's mode. The process id tells a later run whether its maker is gone.
bool make_partial(const std::string& beside, const std::string& name, std::string& temp, int* error) {
    temp = beside + "." + name + "-partial-" + std::to_string(::getpid()) + "-XXXXXX";
    if (temp.size() >= PATH_MAX) return fail(error, ENAMETOOLONG);
    if (!::mkdtemp(temp.data())) return fail(error, errno);
    const mode_t mask = ::umask(0);  // the folder gets the mode a plain mkdir would give it
    ::umask(mask);
    ::chmod(temp.c_str(), 0777 & ~mask);
    return true;
}

// Removes the temporary copies beside the destination whose process is gone (a crash or a power cut in the
// middle of a copy). One of a process that still runs may still be in the making and stays.
void remove_stray_partials(const std::string& beside, const std::string& name) {
    const std::string head = "." + name + "-partial-";
    DIR* d = ::opendir(beside.empty() ? "." : beside.c_str());
    if (!d) return;
    std::vector<std::string> strays;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view entry = e->d_name;
        if (entry.substr(0, head.size()) != head) continue;
        const std::string_view rest = entry.substr(head.size());
        const size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos || dash > 9) continue;
        long long pid = 0;
        bool digits = true;
        for (const char c : rest.substr(0, dash)) {
            digits = digits && c >= '0' && c <= '9';
            pid = pid * 10 + (c - '0');
        }
        if (!digits || pid <= 0 || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) strays.push_back(beside + std::string(entry));
    }
    ::closedir(d);
    for (const std::string& stray : strays) remove_tree(stray);
}

// Puts the folder `temp` at `destination`: in one step where the file system can, exchanged with what is
// there or renamed to a name that is free. What was there is then gone from `destination` (and, where it
// still needs removing, is what `temp` names). False with errno: EEXIST, ENOTEMPTY or ENOENT when another
// process changed the destination meanwhile.
bool swap_in(const std::string& temp, const std::string& destination, bool there) {
    const unsigned flag = there ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, destination.c_str(), flag) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without either: what is there is moved away first (a link is never followed), then the
    // plain rename, which never replaces a folder that is not empty.
    struct stat st;
    if (there && ::lstat(destination.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            if (::unlink(destination.c_str()) != 0 && errno != ENOENT) return false;
        } else {
            std::string beside, name, aside;
            split(destination, beside, name);
            if (!make_partial(beside, name, aside, nullptr)) return false;
            if (::rename(destination.c_str(), aside.c_str()) != 0) {
                const int code = errno;
                ::rmdir(aside.c_str());
                errno = code;
                return false;
            }
            if (::rename(temp.c_str(), destination.c_str()) != 0) {
                const int code = errno;
                ::rename(aside.c_str(), destination.c_str());
                errno = code;
                return false;
            }
            remove_tree(aside);
            return true;
        }
    }
    return ::rename(temp.c_str(), destination.c_str()) == 0;
}

// The first fault of the copy below `rel` (a path from the top; empty for the top).
std::string fault_below(const std::string& from_dir, const std::string& to_dir, const std::string& rel,
                        std::span<const std::string_view> own) {
    DIR* d = ::opendir(from_dir.c_str());
    if (!d) return (rel.empty() ? from_dir : rel) + ": cannot be listed (" + std::strerror(errno) + ")";
    std::string found;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        const std::string r = rel.empty() ? std::string(e->d_name) : rel + "/" + e->d_name;
        if (std::find(own.begin(), own.end(), std::string_view(r)) != own.end()) continue;
        const std::string from = from_dir + "/" + e->d_name, to = to_dir + "/" + e->d_name;
        if (from.size() >= PATH_MAX || to.size() >= PATH_MAX) {
            found = r + ": " + std::strerror(ENAMETOOLONG);
            break;
        }
        struct stat src, dst;
        // Gone meanwhile, never copied (a pipe, a link to a folder), or a link to nowhere: nothing to compare.
        if (::lstat(from.c_str(), &src) != 0 || (!S_ISDIR(src.st_mode) && skipped_entry(from, src))) continue;
        if (!S_ISDIR(src.st_mode) && ::stat(from.c_str(), &src) != 0) continue;
        if (::lstat(to.c_str(), &dst) != 0)
            found = r + ": missing";
        else if (S_ISDIR(src.st_mode))
            found = S_ISDIR(dst.st_mode) ? fault_below(from, to, r, own) : r + ": not a folder";
        else if (!S_ISREG(dst.st_mode))
            found = r + ": not a regular file";
        else if (dst.st_size != src.st_size)
            found = r + ": " + std::to_string(dst.st_size) + " bytes, the original " + std::to_string(src.st_size);
        if (!found.empty()) break;
    }
    ::closedir(d);
    return found;
}

}  // namespace

bool copy_tree_whole(const std::string& source, const std::string& destination, const char* log_prefix,
                     int* error) {
    std::string beside, name, temp;
    split(destination, beside, name);
    if (!make_partial(beside, name, temp, error)) return false;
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
    if (ok) {
        sync_folder_of(destination);  // the copy is whole either way: a rename lost to a power cut is made again
        return true;
    }
    remove_tree(temp);
    return fail(error, code);
}

std::string tree_copy_fault(const std::string& source, const std::string& copy, std::span<const std::string_view> own) {
    struct stat st;
    if (::lstat(copy.c_str(), &st) != 0) return "missing";
    if (!S_ISDIR(st.st_mode)) return S_ISLNK(st.st_mode) ? "a link, not a folder" : "not a folder";
    return fault_below(source, copy, "", own);
}

TreeCopy refresh_tree_copy(const std::string& source, const std::string& destination, const char* log_prefix,
                           std::span<const std::string_view> own, int* error) {
    std::string beside, name;
    split(destination, beside, name);
    remove_stray_partials(beside, name);
    struct stat st;
    bool there = ::lstat(destination.c_str(), &st) == 0;
    if (there) {
        const std::string fault = tree_copy_fault(source, destination, own);
        if (fault.empty()) return TreeCopy::kept;
        std::fprintf(stderr, "%sthe copy %s is not whole (%s): copying it again\n", log_prefix, destination.c_str(),
                     fault.c_str());
    }
    std::string temp;
    if (!make_partial(beside, name, temp, error)) return TreeCopy::failed;
    int code = 0;
    if (copy_tree(source, temp, log_prefix, &code)) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (swap_in(temp, destination, there)) {
                remove_tree(temp);  // what was there before, if anything
                sync_folder_of(destination);  // a copy lost to a power cut is only made again
                return TreeCopy::copied;
            }
            code = errno;
            if (code != EEXIST && code != ENOTEMPTY && code != ENOENT) break;
            // Another process changed the destination meanwhile: its whole copy is used, anything else replaced.
            there = ::lstat(destination.c_str(), &st) == 0;
            if (there && tree_copy_fault(source, destination, own).empty()) {
                remove_tree(temp);
                return TreeCopy::kept;
            }
        }
    }
    remove_tree(temp);
    fail(error, code);
    return TreeCopy::failed;
}

}  // namespace vl
