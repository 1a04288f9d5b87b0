// Settings the start-up and the launcher keep in the configuration file.
#pragma once

#include <string>

namespace vl {

// Stores the game folder as [game] data of the file, first writing the commented example when the file
// does not exist yet. True when the folder was written; otherwise `error` (when given) says why (a folder
// the file cannot hold whole, such as one with " #" in its name, is refused rather than cut).
bool keep_game_root(const std::string& file, const std::string& folder, std::string* error = nullptr);

}  // namespace vl
