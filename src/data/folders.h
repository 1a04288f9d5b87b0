// Process-wide folders: the game's installation folder, the user folder, the program's folder, the work
// folder for logic-host and ghost files, and the driving template. Nothing here creates or checks folders.
#pragma once

#include <string>

namespace vl {

// Start-up overrides; an empty text restores the derived value.
void set_game_root(const std::string& path);
void set_work_dir(const std::string& path);
void set_drive_template(const std::string& path);  // a path or ":builtin:"

std::string game_root();       // override, else $ORVT_ROOT (even when empty), else "K4X20JPA07"
std::string user_dir();        // $HOME/.vorlyn ("./.vorlyn" without a home)
std::string work_dir();        // override, else <root>/../dumps/port/drive_work when <root>/../dumps exists,
                               // else user_dir()/work
std::string exe_dir();         // folder of the running program; empty when unknown
std::string drive_template();  // override, else <root>/../dumps/kova/rx8_drive.bin when it is a file, else
                               // ":builtin:"

// "." and ".." resolved without touching the disk; an empty path stays empty.
std::string lexically_normal(const std::string& path);

}  // namespace vl
