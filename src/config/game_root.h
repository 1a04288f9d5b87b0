// Finding the game's installation folder and telling precisely why a folder is not it.
#pragma once

#include <string>
#include <vector>

#include "config/config.h"

namespace vl {

// True when the folder holds data/Kova, data_jp/flash and Jz6Kova_Release_IDL0.dll; otherwise the
// reason (when asked for) says what is missing.
bool is_game_root(const std::string& folder, std::string* reason);

// The game folder from --data, else $ORVT_ROOT, else [game] data, else K4X20JPA07 next to the program or
// one level above it. A named candidate that fails ends the search with its reason; `tried` lists every
// candidate looked at, in order.
bool resolve_game_root(const std::string& explicit_folder, const AppConfig& config, std::string& root,
                       std::string& reason, std::vector<std::string>& tried);

// The path made absolute (against the current folder) and lexically normal.
std::string absolute_normal(const std::string& path);

// Reads the configuration's key, pad and wheel bindings into the process-wide binding sets.
void apply_bindings(AppConfig& config);

}  // namespace vl
