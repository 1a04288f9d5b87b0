// Settings the start-up and the launcher keep in the configuration file.
#pragma once

#include <string>

namespace vl {

// Stores the game folder as [game] data of the file, first writing the commented example when the file
// does not exist yet. True when the folder was written.
bool keep_game_root(const std::string& file, const std::string& folder);

}  // namespace vl
