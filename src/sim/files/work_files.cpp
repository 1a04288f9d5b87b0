#include "sim/files/work_files.h"

#include <unistd.h>

#include <cstring>

#include "base/paths.h"

namespace vl::sim {

std::string g_dir;

void set_work_dir(const std::string& folder) {
    if (&folder != &g_dir) g_dir = folder;
}

const std::string& work_dir() { return g_dir; }

std::string work_path(const char* name) {
    const std::string n = name ? name : "";
    if (g_dir.empty()) return n;
    if (!n.empty() && (n[0] == '/' || n[0] == '\\' || (n.size() > 1 && n[1] == ':'))) return n;
    std::string out = g_dir;
    if (out.back() != '/' && out.back() != '\\') out += '/';
    return out + n;
}

FILE* work_fopen(const char* name, const char* mode) {
    const std::string path = work_path(name);
    // A read opens regular files only, so that a FIFO or a folder in the work folder fails the open at once.
    const bool reads = mode && mode[0] == 'r' && !std::strchr(mode, '+');
    return reads ? fopen_read(path) : std::fopen(path.c_str(), mode);
}

void work_remove_if_exists(const char* name) {
    const std::string path = work_path(name);
    const int fd = open_read(path);
    if (fd < 0) return;
    ::close(fd);
    ::unlink(path.c_str());
}

}  // namespace vl::sim
