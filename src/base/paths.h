// Whether a path names a folder or a regular file (links followed); false for an empty path and on any
// error, never an exception.
#pragma once

#include <filesystem>

namespace vl {

bool is_dir(const std::filesystem::path& path);
bool is_file(const std::filesystem::path& path);

}  // namespace vl
