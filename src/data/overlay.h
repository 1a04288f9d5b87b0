// The game-file overlay: installed game packs replace and add files of the game's data and data_jp
// folders. Every reader of a game file maps its path through game_file; holders of data derived from game
// files keep the generation they saw and rebuild when it moved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/packs.h"

namespace vl {

// Activates the usable installed packs among the ids, in order (later packs win for the same file),
// replacing the previous activation; an empty list switches the overlay off. Returns the ids that could
// not be used. When the file map changes, the file caches are emptied and the generation moves by one.
// Main thread only.
std::vector<std::string> use_game_packs(const std::vector<std::string>& ids);

// A copy of the active packs, in activation order.
std::vector<GamePack> active_game_packs();

// The full path of the pack file that overlays the path, else the path unchanged. Lock-free, no file
// system access; callable from any thread at any time.
std::string game_file(const std::string& path);

// Whether game_file(path) names a regular file (symbolic links followed).
bool game_file_exists(const std::string& path);

// The names of the entries of the folder, then the names of pack files that only packs place in it.
std::vector<std::string> game_dir_names(const std::string& dir);

// Moves by one whenever the overlay's file map changes; 0 at program start.
uint32_t game_files_generation();

}  // namespace vl
