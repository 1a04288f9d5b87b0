// Small path helpers every layer shares; none throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// Whether a path names a folder or a regular file (links followed); false for an empty path and on any
// error.
bool is_dir(const std::filesystem::path& path);
bool is_file(const std::filesystem::path& path);

// Opens a file for reading only when it is a regular file (links followed): a folder, a FIFO, a device or a
// socket is refused before anything could wait on it or be woken by the opening. The descriptor is
// close-on-exec with blocking reads (a regular file never blocks); -1 on refusal, with the reason in `why`
// (when not null) and errno: "is a folder" (EISDIR), "is not a regular file" (EINVAL), or the system's.
int open_read(const std::string& path, std::string* why = nullptr);
// The same for a C text; without `why` it allocates nothing and is safe in a signal handler.
int open_read(const char* path, std::string* why);
// The same as a stdio stream opened "rb"; null on refusal.
std::FILE* fopen_read(const std::string& path, std::string* why = nullptr);

// A plain file's whole contents (not a game file: those go through the data layer's overlay). False when it
// cannot be opened (open_read) or read, with the reason in `why`; `out` is then unspecified.
bool read_whole(const std::string& path, std::vector<uint8_t>& out, std::string* why = nullptr);
bool read_whole(const std::string& path, std::string& out, std::string* why = nullptr);
// Writes the bytes as the file's whole contents, replacing what was there, whole or not at all (replace_file:
// synced, folder and all). False when that failed, with the reason in `why` (when not null); the file is then
// what it was before, or gone when it was already renamed into place but cannot be known to be on the disk.
bool write_whole(const std::string& path, std::string_view bytes, std::string* why = nullptr);

// Writes the bytes to `path` in place, as a developer output is written: a device, a pipe or /dev/stdout
// take them as they come, and nothing is renamed over them. False (errno set) when not every byte reached
// the file and its close.
bool write_in_place(const std::string& path, std::string_view bytes);

// Moves a file (or a folder) aside to `aside`, or when that name is taken to the first free one of `aside`
// followed by 2, 3, ... (up to kAsideNames names), never replacing anything already there. The name it now
// has, or empty when it could not be moved (with the reason in `why` when not null).
constexpr int kAsideNames = 100;
std::string move_aside(const std::string& path, const std::string& aside, std::string* why = nullptr);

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
