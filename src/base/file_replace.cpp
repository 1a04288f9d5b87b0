#include "base/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/paths.h"
#include "base/switches.h"
#include "base/text.h"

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

using Hook = std::function<int(ReplaceCall, const std::string&)>;

std::mutex g_hook_lock;
std::shared_ptr<const Hook> g_hook;
bool g_hook_set = false;  // by a test: the switch no longer counts

// VL_FILE_FAIL as a hook: EIO for the call named for a file of the name given.
std::shared_ptr<const Hook> switch_hook() {
    const std::string text = env_text("VL_FILE_FAIL");
    if (text.empty()) return nullptr;
    static const char* const kCalls[] = {"create", "write", "sync_file", "rename", "sync_folder"};
    std::vector<std::pair<ReplaceCall, std::string>> fails;
    for (const std::string& item : split_commas(text)) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        for (size_t c = 0; c < std::size(kCalls); ++c)
            if (item.compare(0, colon, kCalls[c]) == 0)
                fails.emplace_back(static_cast<ReplaceCall>(c), item.substr(colon + 1));
    }
    return std::make_shared<const Hook>([fails](ReplaceCall call, const std::string& file) {
        const size_t slash = file.rfind('/');
        const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
        for (const auto& [c, n] : fails)
            if (c == call && n == name) return EIO;
        return 0;
    });
}

// 0 when the call may go ahead, else the errno it fails with.
int hooked(ReplaceCall call, const std::string& file) {
    std::shared_ptr<const Hook> hook;
    {
        std::lock_guard<std::mutex> hold(g_hook_lock);
        if (!g_hook_set) {
            static const std::shared_ptr<const Hook> from_switch = switch_hook();
            hook = from_switch;
        } else {
            hook = g_hook;
        }
    }
    return hook && *hook ? (*hook)(call, file) : 0;
}

std::string folder_of(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

// Removes what writers that are gone left beside `file` (a crash or a power cut between the temporary
// file's creation and its rename). A temporary file of a writer still running is never touched.
void remove_strays(const std::string& file) {
    const std::string folder = folder_of(file);
    const size_t slash = file.rfind('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> strays;
    while (const dirent* e = ::readdir(d))
        if (stray_temp_name(e->d_name, name)) strays.push_back(folder + "/" + e->d_name);
    ::closedir(d);
    for (const std::string& stray : strays) {
        struct stat st {};
        if (::lstat(stray.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(stray.c_str());
    }
}

}  // namespace

void set_replace_hook(std::function<int(ReplaceCall, const std::string& file)> hook) {
    std::lock_guard<std::mutex> hold(g_hook_lock);
    g_hook_set = static_cast<bool>(hook);
    g_hook = hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
}

bool stray_temp_name(std::string_view name, std::string_view of) {
    // OF.tmp.PID.N.T, as temp_name makes it: the process in decimal, the counter and the clock in hex.
    if (name.size() <= of.size() || name.substr(0, of.size()) != of) return false;
    std::string_view rest = name.substr(of.size());
    if (rest.substr(0, 5) != ".tmp.") return false;
    rest.remove_prefix(5);
    // A field of digits (decimal, or hex) up to `most` long; its value when decimal.
    const auto field = [&rest](bool hex, size_t most, long long* value) {
        size_t n = 0;
        long long v = 0;
        for (; n < rest.size() && n < most; ++n) {
            const auto c = static_cast<unsigned char>(rest[n]);
            if (!(hex ? std::isxdigit(c) : std::isdigit(c))) break;
            if (!hex) v = v * 10 + (c - '0');
        }
        if (n == 0 || (n < rest.size() && rest[n] != '.')) return false;
        rest.remove_prefix(n);
        if (value) *value = v;
        return true;
    };
    long long pid = 0;
    if (!field(false, 10, &pid) || rest.empty()) return false;
    rest.remove_prefix(1);
    if (!field(true, 16, nullptr) || rest.empty()) return false;
    rest.remove_prefix(1);
    if (!field(true, 16, nullptr) || !rest.empty()) return false;
    if (pid <= 0 || pid > INT32_MAX || pid == ::getpid()) return false;
    // Gone: no such process. One that runs (or that this user may not signal) may still be writing.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

int sync_file(int fd, const std::string& file) {
    if (const int code = hooked(ReplaceCall::sync_file, file)) return code;
    return ::fsync(fd) == 0 ? 0 : errno;
}

int sync_folder_of(const std::string& file) {
    if (const int code = hooked(ReplaceCall::sync_folder, file)) return code;
    const int fd = ::open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int code = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (code == EINVAL || code == ENOTSUP) code = 0;  // a file system without folder syncs
    return code;
}

std::string replace_failure(const FileReplace& r) {
    const char* why = std::strerror(r.error);
    switch (r.step) {
        case FileReplace::done: return {};
        case FileReplace::create: return "cannot create a temporary file beside " + r.file + ": " + why;
        case FileReplace::write: return "cannot write " + (r.temp.empty() ? r.file : r.temp) + ": " + why;
        case FileReplace::rename: return "cannot replace " + r.file + ": " + why;
        case FileReplace::sync:
            return "cannot sync the folder of " + r.file + " (the file may not survive a power cut): " + why;
        case FileReplace::not_file: return "cannot replace " + r.file + ": it is a device";
    }
    return {};
}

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
    // A device is never replaced: one in the file's place (a link to /dev/zero, say) would otherwise be
    // taken off its name for good, for every program of the machine.
    if (struct stat there {}; ::lstat(path_.c_str(), &there) == 0 && (S_ISCHR(there.st_mode) || S_ISBLK(there.st_mode))) {
        result_.step = FileReplace::not_file;
        result_.error = ENODEV;
        return false;
    }
    remove_strays(path_);
    // Created with 0666 so that the umask applies as to any new file; O_EXCL: never another's file.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        result_.temp = temp_name(path_);
        if (const int code = hooked(ReplaceCall::create, path_)) {
            errno = code;
            break;
        }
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
    const int code = hooked(ReplaceCall::write, path_);
    if (code || !write_all(fd_, std::string_view(static_cast<const char*>(data), size))) {
        result_.step = FileReplace::write;
        result_.error = code ? code : errno;
    }
}

FileReplace ReplacingFile::commit() {
    if (fd_ < 0) {
        if (result_.step == FileReplace::done) result_.step = FileReplace::create;
        return result_;
    }
    if (result_.step == FileReplace::done) {
        if (const int code = sync_file(fd_, path_)) {
            result_.step = FileReplace::write;
            result_.error = code;
        }
    }
    if (::close(fd_) != 0 && result_.step == FileReplace::done) {
        result_.step = FileReplace::write;
        result_.error = errno;
    }
    fd_ = -1;
    if (result_.step == FileReplace::done) {
        const int code = hooked(ReplaceCall::rename, path_);
        if (code || ::rename(result_.temp.c_str(), path_.c_str()) != 0) {
            result_.step = FileReplace::rename;
            result_.error = code ? code : errno;
        }
    }
    if (result_.step != FileReplace::done) {
        ::unlink(result_.temp.c_str());
    } else if (const int code = sync_folder_of(path_)) {
        // Renamed, but the new name may not be on the disk yet: not saved until it is.
        result_.step = FileReplace::sync;
        result_.error = code;
    }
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
