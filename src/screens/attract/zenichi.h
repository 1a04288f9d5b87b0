// The nationwide-first events: the game's ZenichiConfig.lua read once per process into its events (title
// pictures and name-plate numbers) and its name plates, and the picture paths built from them. The file is
// scanned for its key words, braces, quoted strings and digit runs, not run as Lua. Menu thread only.
#pragma once

#include <string>

namespace vl {

struct ZenichiEvent {
    std::string title_text[3];  // title picture file names under title_txt/; missing ones empty
    int name_plate[6] = {};     // missing ones 0
};

// Event n (1-based); false, out unchanged, out of range.
bool zenichi_event(int n, ZenichiEvent& out);
// Name plate n (1-based): its id and picture base name; false out of range.
bool zenichi_name_plate(int n, int& id, std::string& text);
// The plate's layout number; -1 out of range or when the entry has none.
int zenichi_name_plate_layout(int n);
// The title picture's path; empty for an empty name.
std::string zenichi_title_path(const std::string& name);
// The picture of plate n: kind 0 small, 1 large, 2 custom, 3 text; empty when it cannot be named.
std::string zenichi_plate_path(int n, int kind);
std::string zenichi_name_plate_path(int n);

// Replaces the process-wide data by one read from file text (tests; the game's file is read from the game
// folder on first use).
void zenichi_load_text(const std::string& text);

}  // namespace vl
