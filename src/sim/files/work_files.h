// The race's work folder: the module reads and writes its files by relative names (data/Kova/ytCarryover.txt,
// ...); the native race logic resolves every such name against one process-wide folder, so that a race never
// touches the game's installation. The bridge sets it before each native race; during a race it is only read.
#pragma once

#include <cstdio>
#include <string>

namespace vl::sim {

// The work folder as the bridge gave it (with or without a trailing separator); empty at start-up.
extern std::string g_dir;

void set_work_dir(const std::string& folder);
const std::string& work_dir();

// The name resolved against the work folder: unchanged when the folder is empty or the name is absolute ("/..",
// "\..", or a drive letter "C:..."); else the folder, one "/" unless it already ends in "/" or "\", and the name.
// No other normalisation.
std::string work_path(const char* name);
// The standard open of work_path(name); a read ("r", "rb") opens a regular file only (open_read).
FILE* work_fopen(const char* name, const char* mode);
// Deletes the resolved file when it is a regular file that opens for reading; anything else is left alone,
// silently.
void work_remove_if_exists(const char* name);

}  // namespace vl::sim
