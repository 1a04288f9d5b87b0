// Installed game packs: folders (or zips of them) under the pack folders that carry replacement and extra
// files for the game's data and data_jp folders, each described by its pack.json. Zipped packs are
// unpacked once into a folder beside the zip (or under the user's pack folder) and again only when the
// zip changes. Activation is the overlay's business (overlay.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl {

struct GamePackFile {
    std::string path;        // relative to the pack folder, as the manifest writes it
    int64_t size = -1;       // expected size of the pack's file; -1 when not given
    int64_t game_size = -1;  // size of the game's own file when the pack was made; -1 when not given
};

struct GamePack {
    std::string id;
    std::string name;
    std::string language;  // UI language provided (such as "en" or "zh-CN"); may be empty
    std::string version;
    std::string base;  // fingerprint of the game data the pack was made from
    std::string description;
    std::string dir;     // the folder holding the files and pack.json (for a zip: where it was unpacked)
    std::string source;  // the folder itself, or the zip
    std::vector<GamePackFile> files;
    std::string error;  // empty when usable
};

// Replaces the pack folders searched (after VL_PACKS_DIR); the next installed_game_packs scans again.
void set_game_pack_dirs(const std::vector<std::string>& dirs);

// VL_PACKS_DIR when set, then the folders set, else <user folder>/packs and <program folder>/packs.
std::vector<std::string> game_pack_dirs();

// The installed packs (at most one per id; the first found wins), scanning first when asked or when no
// scan was made yet. A rescan publishes a new list; lists and packs handed out earlier stay valid.
const std::vector<GamePack>& installed_game_packs(bool rescan);

// The usable installed pack with exactly this id; null when none.
const GamePack* find_game_pack(const std::string& id);

// The first usable installed pack whose language equals this one, ignoring ASCII case; null when none.
const GamePack* game_pack_for_language(const std::string& language);

// The pack described by <folder>/pack.json (dir and source both the folder).
GamePack read_game_pack(const std::string& folder);

// The pack parsed from manifest text; fallback_id stands in for a missing id (dir and source empty).
GamePack parse_game_pack(const std::string& text, const std::string& fallback_id);

// The folder the zip is (or already was) unpacked into; empty with the reason in error on failure.
std::string unpack_game_pack(const std::string& zip, std::string& error);

}  // namespace vl
