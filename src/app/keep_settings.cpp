#include "app/keep_settings.h"

#include <filesystem>
#include <fstream>

#include "config/config_example.h"
#include "config/config_write.h"

namespace fs = std::filesystem;

namespace vl {

bool keep_game_root(const std::string& file, const std::string& folder, std::string* error) {
    std::error_code ec;
    const bool exists = fs::exists(file, ec);
    if (!exists || ec) {
        fs::create_directories(fs::absolute(file, ec).parent_path(), ec);
        // Never replaces a file: only a new one starts from the example.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (out) out << config_example();
    }
    return config_set(file, "game", "data", folder, error);
}

}  // namespace vl
