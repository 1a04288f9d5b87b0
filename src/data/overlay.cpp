#include "data/overlay.h"

#include <atomic>
#include <filesystem>

namespace fs = std::filesystem;

namespace vl {

namespace {
std::atomic<uint32_t> g_gen{0};
}  // namespace

std::string game_file(const std::string& path) { return path; }

bool game_file_exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(game_file(path), ec);
}

std::vector<std::string> game_dir_names(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

uint32_t game_files_generation() { return g_gen.load(); }

}  // namespace vl
