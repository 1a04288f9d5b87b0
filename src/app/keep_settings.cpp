#include "app/keep_settings.h"

#include <filesystem>

#include "base/file_replace.h"
#include "config/config_example.h"
#include "config/config_write.h"

namespace fs = std::filesystem;

namespace vl {

bool keep_game_root(const std::string& file, const std::string& folder, std::string* error) {
    std::error_code ec;
    const bool exists = fs::exists(file, ec);
    // Never replaces a file: only a new one starts from the example (through a link, in the folder it
    // points into).
    if (!exists || ec) replace_file(file, config_example(), MissingFolder::made);
    return config_set(file, "game", "data", folder, error);
}

}  // namespace vl
