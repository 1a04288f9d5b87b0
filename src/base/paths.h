// Small path helpers every layer shares; none throws.
#pragma once

#include <filesystem>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// Whether a path names a folder or a regular file (links followed); false for an empty path and on any
// error.
bool is_dir(const std::filesystem::path& path);
bool is_file(const std::filesystem::path& path);

// A plain file's whole contents (not a game file: those go through the data layer's overlay). False when it
// cannot be opened or read; `out` is then unspecified.
bool read_whole(const std::string& path, std::vector<uint8_t>& out);
bool read_whole(const std::string& path, std::string& out);
// Writes the bytes as the file's whole contents, replacing what was there (in place: for a file readers must
// never see half-written, replace_file). False when it cannot be made or written.
bool write_whole(const std::string& path, std::string_view bytes);

// The files of a folder whose names end with `suffix` and are longer than it (".lua" finds "a.lua", not
// ".lua"), sorted by byte order; empty when the folder is missing or unreadable.
std::vector<std::string> files_ending_with(const std::string& folder, std::string_view suffix);

// Makes the folder that holds `path` and the missing ones above it (nothing for a bare name); a failure
// shows when the file is made there.
void make_folder_of(const std::string& path);

// Absolute and lexically normal (the path as given, normalised, when it cannot be made absolute); empty
// stays empty.
std::string absolute_path(const std::string& path);

}  // namespace vl
