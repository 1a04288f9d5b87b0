// The program's translation folder and its zh-CN files: one JSON object per file whose members map a game
// message key (or "port:" + the program's own English text) to {"src", "text", "src_ja", "text_ja"}, the
// hashes in hexadecimal. The reader is a small tolerant one of its own, not a general JSON parser: what was
// read before a malformed byte stays. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl {

// The folder override (empty: none).
void set_lang_dir(const std::string& path);
// The override; else $VL_LANG_DIR; else lang/ in the install folder, beside the program or in the
// program's Resources folder when it is a folder; else the source tree's lang folder (developer builds).
std::string lang_dir();

// The ".json" files directly in `folder` (exact, case-sensitive extension), sorted by path; none when the
// folder cannot be listed.
std::vector<std::string> lang_json_files(const std::string& folder);

// Reads every ".json" file of the folder (lang_json_files) into the zh-CN table, later files replacing keys
// of earlier ones; the number of files.
size_t lang_read_folder(const std::string& folder);

// Adds the members of one file's text to the zh-CN table (lang_table_add); `path` names it in the one log
// line a text that is no JSON object or is malformed gets.
void lang_read_text(const std::string& path, std::string_view text);

}  // namespace vl
