#include "config/game_root.h"

#include <cstdlib>
#include <filesystem>

#include "base/paths.h"
#include "config/options.h"
#include "data/folders.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

bool try_labelled(const std::string& candidate, const std::string& label, std::string& root, std::string& reason,
                  std::vector<std::string>& tried) {
    tried.push_back(candidate + " (" + label + ")");
    std::string why;
    if (is_game_root(candidate, &why)) {
        root = absolute_normal(candidate);
        return true;
    }
    reason = label + " names " + candidate + ", which is not the game data directory (" + why + ")";
    return false;
}

}  // namespace

std::string absolute_normal(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    return lexically_normal(ec ? path : abs.string());
}

bool is_game_root(const std::string& folder, std::string* reason) {
    std::error_code ec;
    const bool dir = fs::is_directory(folder, ec);
    if (dir && !ec) {
        // A folder can be reported as one while its contents cannot be listed.
        fs::directory_iterator listing(folder, ec);
    }
    if (ec == std::errc::operation_not_permitted || ec == std::errc::permission_denied) {
        if (reason)
            *reason = "the system does not let vorlyn read " + folder +
                      " (check the folder's permissions, or move the game data to a folder of your own)";
        return false;
    }
    if (!dir) {
        if (reason) *reason = folder + " is not a directory";
        return false;
    }
    struct Entry {
        const char* name;
        bool directory;
    };
    constexpr Entry kEntries[] = {{"data/Kova", true}, {"data_jp/flash", true}, {"Jz6Kova_Release_IDL0.dll", false}};
    for (const Entry& e : kEntries) {
        const std::string path = folder + "/" + e.name;
        if (e.directory ? is_dir(path) : is_file(path)) continue;
        if (reason) *reason = std::string("no ") + e.name + " in " + folder;
        return false;
    }
    return true;
}

bool resolve_game_root(const std::string& explicit_folder, const AppConfig& config, std::string& root,
                       std::string& reason, std::vector<std::string>& tried) {
    if (!explicit_folder.empty()) return try_labelled(explicit_folder, "--data", root, reason, tried);
    const char* env = std::getenv("ORVT_ROOT");
    if (env && *env) return try_labelled(env, "ORVT_ROOT", root, reason, tried);
    if (!config.get("game", "data").empty())
        return try_labelled(config.path("game", "data"), "[game] data in " + config.file, root, reason, tried);

    const std::string inst = install_dir();
    if (!inst.empty()) {
        for (const std::string& candidate : {inst + "/K4X20JPA07", lexically_normal(inst + "/../K4X20JPA07")}) {
            tried.push_back(candidate);
            if (is_game_root(candidate, nullptr)) {
                root = absolute_normal(candidate);
                return true;
            }
        }
    }
    reason = "the game data (the K4X20JPA07 folder: data/, data_jp/, Jz6Kova_Release_IDL0.dll) was not found";
    return false;
}

void apply_bindings(AppConfig& config) { bindings_from_config(config, key_bindings(), pad_bindings(), wheel_bindings()); }

}  // namespace vl
