// The start-up checks of the game folder against the program's list of the game's files and sizes, and of
// the active game packs against their own file lists.
//
// The list of the game's files is made from complete copies of the game, which this build does not have:
// it carries no list, so check_game_data looks at nothing and its summary says that the data was not
// checked. check_game_data_list walks a list given as text, in the list's own format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

struct DataCheck {
    uint32_t files = 0;         // file rows looked at
    uint32_t missing = 0;       // missing files, every file of a missing folder included
    uint32_t empty = 0;         // present files of size 0 whose listed size is not 0
    uint32_t odd_size = 0;      // present, not empty, and of none of the listed sizes
    uint32_t changed = 0;       // present with another size than the first listed one
    uint64_t total_bytes = 0;   // first sizes of all file rows
    uint64_t missing_bytes = 0; // first sizes of the missing files
    std::vector<std::string> problems;      // "missing" and "empty" lines, at most 200
    std::vector<std::string> odd_sizes;     // "size" lines, at most 200
    std::vector<std::string> missing_dirs;  // missing folders below no missing folder listed earlier
    double check_ms = 0;
};

// The program's list of the game's files: "/folder" lines, then "name<TAB>size[,size]" lines of that
// folder ("/" alone is the game folder). Empty in this build unless one is given (below).
std::string_view game_file_list();
// Gives the check a list in that format, made from a complete copy of the game. Set it before the first
// check: the fingerprint follows the list given.
void set_game_file_list(std::string text);
// Reads a list file ([game] data_list) when `list_file` is not empty. Returns what the start-up should log
// once: why the list file was not taken, or that there is no list and the game folder goes unchecked;
// empty when a list is there.
std::string prepare_game_file_list(const std::string& list_file);

DataCheck check_game_data(const std::string& root);
DataCheck check_game_data_list(const std::string& root, std::string_view list);
// A list as it is compiled in: a zlib stream with its two lengths. It is sound only when it inflates to
// exactly text_size bytes; a damaged list gives one missing item, "(the program's file list is damaged)".
bool inflate_game_file_list(const unsigned char* z, size_t z_size, size_t text_size, std::string& text);
DataCheck check_game_data_packed(const std::string& root, const unsigned char* z, size_t z_size, size_t text_size);
std::string packed_list_fingerprint(const unsigned char* z, size_t z_size, size_t text_size);
void keep_data_check(const DataCheck& check);
const DataCheck* last_data_check();  // null before keep_data_check
std::string data_check_summary(const DataCheck& check);
// The listed problems, at most `limit` lines, then a line saying that there are more.
std::string data_check_details(const DataCheck& check, size_t limit);
// Eight hex digits naming the data of the list (empty without a list).
std::string original_fingerprint();
std::string list_fingerprint(std::string_view list);

struct PackCheck {
    std::string id, name, folder;
    uint32_t listed = 0;
    uint32_t missing = 0;           // listed files that cannot be found in the pack
    uint32_t wrong_size = 0;        // present in the pack with another size than listed
    uint32_t replaced_changed = 0;  // game files not of the size the pack was made over
    bool base_ok = true;            // the pack was made for the data of the list (or names none)
    std::vector<std::string> problems;  // at most 200
};

// One check per active game pack, in activation order.
std::vector<PackCheck> check_game_packs(const std::string& root);
std::string pack_check_summary(const PackCheck& check);

}  // namespace vl
