#include "base/output_files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/paths.h"

namespace vl {

namespace {

std::atomic<bool> g_failed{false};

struct Stream {
    std::FILE* file;
    std::string path, what;
};

// Both outlive the exit handlers, which may still close streams.
std::mutex& streams_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::vector<Stream>& streams() {
    static std::vector<Stream>* s = new std::vector<Stream>;
    return *s;
}

// `error` 0: the reason is not known (an earlier write of a stream failed).
void say(const std::string& what, const std::string& path, int error) {
    std::fprintf(stderr, "%s%scould not write %s (%s)\n", what.c_str(), what.empty() ? "" : ": ", path.c_str(),
                 error ? std::strerror(error) : "some of it was lost");
}

// Flushes the stream: 0 when all it held, now and earlier, reached its file; else the flush's errno, or -1
// when an earlier write had failed.
int flush_error(std::FILE* f) {
    errno = 0;
    if (std::fflush(f) != 0) return errno ? errno : -1;
    return std::ferror(f) ? -1 : 0;
}

}  // namespace

void output_failed() { g_failed = true; }

bool output_failures() {
    std::lock_guard<std::mutex> lock(streams_mutex());
    for (Stream& s : streams()) {
        const int error = s.file ? flush_error(s.file) : 0;
        if (error == 0) continue;
        say(s.what, s.path, error > 0 ? error : 0);
        std::clearerr(s.file);  // said once; a later loss is said again
        g_failed = true;
    }
    return g_failed;
}

bool output_write(const std::string& path, std::string_view bytes, const char* what) {
    errno = 0;
    if (write_in_place(path, bytes)) return true;
    say(what, path, errno);
    g_failed = true;
    return false;
}

std::FILE* output_open(const std::string& path, const char* mode, const char* what) {
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (!f) {
        say(what, path, errno);
        g_failed = true;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(streams_mutex());
    streams().push_back({f, path, what});
    return f;
}

bool output_close(std::FILE* f) {
    if (!f) return true;
    Stream s{f, "", ""};
    {
        std::lock_guard<std::mutex> lock(streams_mutex());
        std::vector<Stream>& all = streams();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].file == f) {
                s = all[i];
                all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    int error = flush_error(f);
    errno = 0;
    if (std::fclose(f) != 0 && error == 0) error = errno ? errno : -1;
    if (error == 0) return true;
    say(s.what, s.path, error > 0 ? error : 0);
    g_failed = true;
    return false;
}

}  // namespace vl
