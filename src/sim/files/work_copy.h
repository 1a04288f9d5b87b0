// The race's own copy of the game's data/Kova in its work folder, which the logic reads and writes by
// relative names. It is used only while it is whole: a copy emptied, cut short or damaged, or left stale by
// a game update, is made again before a race. The files the logic writes there itself are its own and are
// never compared with the game's (an earlier race's carry-over and runs stay for the next one).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/folder_copy.h"

namespace vl::sim {

// The logic's own files in data/Kova (written by its Init and its End).
inline constexpr std::string_view kLogicOwnFiles[] = {"ytCarryover.txt", "ytTrailTempFile.trail",
                                                      "ytPhantomTempRun.bin", "ytPhantomPlayerRun.bin"};

// Makes <work>/data/Kova a whole copy of <game>/data/Kova (refresh_tree_copy), <work>/data first when it is
// missing; lines begin with `log_prefix`. Failed with the errno in *error (when given).
inline TreeCopy ensure_work_copy(const std::string& game, const std::string& work, const char* log_prefix,
                                 int* error) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(work) / "data", ec);  // a failure shows below
    return refresh_tree_copy(game + "/data/Kova", work + "/data/Kova", log_prefix, kLogicOwnFiles, error);
}

}  // namespace vl::sim
