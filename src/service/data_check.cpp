/*
 * Compares a game folder with a list of expected files and words the outcome for the player. In
 * the list, a "/folder" line sets the folder for the rows after it, and a row is a name, a tab and
 * the known sizes, the original one first. The list is kept behind a mutex and has to be set
 * before check_game_data runs; the check looks only at sizes on disk, not at contents. The counts
 * and lines it gathers in a DataCheck feed the summary and detail texts. Packs are checked against
 * their own file lists, and a fingerprint of the game's list tells whether a pack was made for the
 * same data.
 */
#include "service/data_check.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include <zlib.h>

#include "base/paths.h"
#include "base/text.h"
#include "data/overlay.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

// Caps each list of lines, not the counts: with 5000 missing files the count says 5000 while the
// list stops at 200.
constexpr size_t kListedLines = 200;

std::optional<DataCheck> g_kept;

// Size of the file (following links); nothing for a folder, a missing file or no access.
int64_t size_of(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    // -1 keeps a missing file apart from an empty one, which gives 0; the check reports the two
    // differently.
    return ec ? -1 : static_cast<int64_t>(n);
}

void add_line(std::vector<std::string>& lines, std::string line) {
    if (lines.size() < kListedLines) lines.push_back(std::move(line));
}

// Calls `row(line)` for every non-empty line of the list (a last line without a line end counts too).
template <typename F>
void for_each_line(std::string_view list, F&& row) {
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find('\n', pos);
        if (end == std::string_view::npos) end = list.size();
        // Skipping empty lines is what lets the callbacks read line[0] without a check.
        if (end > pos) row(list.substr(pos, end - pos));
        pos = end + 1;
    }
}

// "100,120" gives {100, 120}; empty pieces are skipped. The pieces must be plain decimal digits,
// as nothing here checks them.
std::vector<uint64_t> sizes_of(std::string_view text) {
    std::vector<uint64_t> sizes;
    for (const std::string& piece : split_fields(text, ',')) {
        if (piece.empty()) continue;
        uint64_t v = 0;
        for (char c : piece) v = v * 10 + static_cast<uint64_t>(c - '0');
        sizes.push_back(v);
    }
    return sizes;
}

std::string gb(uint64_t bytes) {
    char buf[32];
    if (bytes >= (1ull << 30))
        std::snprintf(buf, sizeof buf, "%.1f GB", double(bytes) / double(1ull << 30));
    else
        std::snprintf(buf, sizeof buf, "%.0f MB", double(bytes) / double(1ull << 20) + 0.5);
    return buf;
}

}  // namespace

namespace {

// The list in use and its fingerprint; the fingerprint is worked out once per list.
struct FileList {
    std::mutex mutex;
    std::string text;
    // Unset means not worked out yet; an empty string means that there is no list.
    std::optional<std::string> fingerprint;
};

FileList& file_list() {
    static FileList list;
    return list;
}

// Longer than any list of the game's files could be; a larger file is refused unread.
constexpr uintmax_t kListFileLimit = 64u << 20;

}  // namespace

// The view points into the kept text and outlives the lock, so set_game_file_list must not run
// while a caller, such as a running check_game_data, still uses it.
std::string_view game_file_list() {
    FileList& list = file_list();
    std::lock_guard<std::mutex> lock(list.mutex);
    return list.text;
}

void set_game_file_list(std::string text) {
    FileList& list = file_list();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.text = std::move(text);
    // Dropped under the same lock as the text changes, so no caller gets the old list's
    // fingerprint with the new list.
    list.fingerprint.reset();
}

// Returns an empty string when a list is in place, otherwise the warning to show. If the named
// file cannot be read, a list set earlier stays as it was.
std::string prepare_game_file_list(const std::string& list_file) {
    if (!list_file.empty()) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(list_file, ec);
        std::string text;
        // The size is tested before reading, so a huge file is not loaded, and again afterwards in
        // case the file grew in between. On an error file_size returns the largest value, which is
        // why the message below also asks for !ec before it says "too large".
        if (ec || size > kListFileLimit || !read_whole(list_file, text) || text.size() > kListFileLimit) {
            return "data check: the list of the game's files " + list_file + " cannot be read" +
                   (size > kListFileLimit && !ec ? " (too large)" : "") + ": the game folder is not checked";
        }
        set_game_file_list(std::move(text));
    }
    if (!game_file_list().empty()) return {};
    return "data check: this build carries no list of the game's files and [game] data_list names none: the "
           "game folder is not checked for missing or damaged files";
}

bool inflate_game_file_list(const unsigned char* z, size_t z_size, size_t text_size, std::string& text) {
    text.assign(text_size + 2, '\0');
    // zlib may write at most text_size bytes: a longer stream makes uncompress fail, and a shorter
    // one is caught by comparing out. Either way the text ends up empty, never half filled.
    uLongf out = static_cast<uLongf>(text_size);
    const int r = uncompress(reinterpret_cast<Bytef*>(text.data()), &out, z, static_cast<uLong>(z_size));
    if (r != Z_OK || out != text_size) {
        text.clear();
        return false;
    }
    text.resize(text_size);
    return true;
}

DataCheck check_game_data_packed(const std::string& root, const unsigned char* z, size_t z_size, size_t text_size) {
    std::string text;
    if (!inflate_game_file_list(z, z_size, text_size, text)) {
        DataCheck damaged;
        // With no files counted, a missing count of zero would make data_check_summary say that
        // the data was not checked.
        damaged.missing = 1;
        damaged.problems.push_back("(the program's file list is damaged)");
        return damaged;
    }
    return check_game_data_list(root, text);
}

std::string packed_list_fingerprint(const unsigned char* z, size_t z_size, size_t text_size) {
    std::string text;
    inflate_game_file_list(z, z_size, text_size, text);  // a damaged list has no rows
    return list_fingerprint(text);
}

DataCheck check_game_data(const std::string& root) { return check_game_data_list(root, game_file_list()); }

DataCheck check_game_data_list(const std::string& root, std::string_view list) {
    const auto start = std::chrono::steady_clock::now();
    DataCheck c;
    std::string folder;
    bool folder_exists = true;
    std::set<std::string, std::less<>> missing_set;
    for_each_line(list, [&](std::string_view line) {
        if (line[0] == '/') {
            folder = std::string(line.substr(1));
            bool below_missing = false;
            // Tries each parent from the nearest up: for "a/b/c" first "a/b", then "a". Below a
            // missing folder the disk is not asked and no line is added, so a lost tree is
            // reported once, by its top folder. This relies on parents having their own line
            // before their children.
            for (size_t cut = folder.rfind('/'); cut != std::string::npos && cut > 0; cut = folder.rfind('/', cut - 1)) {
                if (missing_set.count(std::string_view(folder).substr(0, cut))) {
                    below_missing = true;
                    break;
                }
            }
            if (below_missing) {
                folder_exists = false;
                missing_set.insert(folder);
                return;
            }
            // A lone "/" gives an empty name, the game folder itself, which counts as present
            // without a look at the disk.
            folder_exists = folder.empty() || is_dir(root + "/" + folder);
            if (!folder_exists) {
                missing_set.insert(folder);
                c.missing_dirs.push_back(folder);
            }
            return;
        }
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return;
        const std::vector<uint64_t> sizes = sizes_of(line.substr(tab + 1));
        if (sizes.empty()) return;
        const uint64_t first = sizes[0];
        const std::string name(line.substr(0, tab));
        const std::string rel = folder.empty() ? name : folder + "/" + name;
        ++c.files;
        c.total_bytes += first;
        // Files of a missing folder are counted but get no line of their own; the folder's entry
        // in missing_dirs stands for them.
        if (!folder_exists) {
            ++c.missing;
            c.missing_bytes += first;
            return;
        }
        const int64_t size = size_of(root + "/" + rel);
        if (size < 0) {
            ++c.missing;
            c.missing_bytes += first;
            add_line(c.problems, "missing  " + rel);
            return;
        }
        const uint64_t have = static_cast<uint64_t>(size);
        // changed means any difference from the first size, so it overlaps the counts below. With
        // known sizes 100 and 120, a file of 120 bytes is only changed, one of 90 is changed and
        // odd, and one of 0 is changed and empty.
        if (have != first) ++c.changed;
        if (have == 0 && first != 0) {
            ++c.empty;
            add_line(c.problems, "empty    " + rel + " (needs " + std::to_string(first) + " bytes)");
        } else if (std::find(sizes.begin(), sizes.end(), have) == sizes.end()) {
            ++c.odd_size;
            std::string known;
            for (uint64_t s : sizes) known += (known.empty() ? "" : " or ") + std::to_string(s);
            add_line(c.odd_sizes, "size     " + rel + ": " + std::to_string(have) + " bytes, known " + known);
        }
    });
    c.check_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return c;
}

void keep_data_check(const DataCheck& check) { g_kept = check; }

// Null until a check has been kept. The pointer leads to the kept object itself, so a later
// keep_data_check changes what its holder sees.
const DataCheck* last_data_check() { return g_kept ? &*g_kept : nullptr; }

std::string data_check_summary(const DataCheck& c) {
    if (c.files == 0 && c.missing == 0)
        return "The game data was not checked: this build of vorlyn carries no list of the game's files.";
    const std::string closing = ". vorlyn needs the whole game folder: data, data_jp and Jz6Kova_Release_IDL0.dll (" +
                                gb(c.total_bytes) + ").";
    std::string odd;
    if (c.odd_size > 0)
        odd = std::to_string(c.odd_size) +
              " have a size no known copy of the game has (a patch or mod, or another revision: vorlyn starts "
              "anyway, those files may not show right)";
    std::string kind;
    // This text is used only when nothing is missing or empty. Then changed minus odd_size is
    // exactly the number of files with another known size: 5 changed and 2 odd leave 3.
    if (c.changed == 0)
        kind = ", the original Japanese data";
    else if (c.changed > c.odd_size)
        kind = ", " + std::to_string(c.changed - c.odd_size) + " of them as in an English-patched copy";
    const std::string empty = std::to_string(c.empty) + " are empty (an unfinished copy)";
    // The worst finding leads: missing files, then empty ones, then odd sizes, which alone still
    // count as a complete folder.
    if (c.missing > 0) {
        std::string s = std::to_string(c.missing) + " of the " + std::to_string(c.files) +
                        " game files vorlyn needs are missing (" + gb(c.missing_bytes) + ")";
        if (c.empty > 0) s += ", " + empty;
        if (!odd.empty()) s += ", and " + odd;
        return s + closing;
    }
    if (c.empty > 0) return empty + (odd.empty() ? "" : ", and " + odd) + closing;
    std::string s = "All " + std::to_string(c.files) + " game files are there (" + gb(c.total_bytes) + kind + ")";
    if (!odd.empty()) s += "; " + odd;
    return s + ".";
}

std::string data_check_details(const DataCheck& c, size_t limit) {
    std::string out;
    size_t n = 0;
    const size_t total = c.missing_dirs.size() + c.problems.size() + c.odd_sizes.size();
    for (const std::string& d : c.missing_dirs) {
        // The limit spans all three lists, folders first. When it is reached here, n ends one
        // above it, and the loops below then add nothing.
        if (n++ >= limit) break;
        out += "missing  " + d + "/ (the whole folder)\n";
    }
    for (const auto* list : {&c.problems, &c.odd_sizes})
        for (const std::string& line : *list) {
            if (n >= limit) break;
            ++n;
            out += line + "\n";
        }
    // total counts the stored lines, which are already capped, so it can be lower than the number
    // of files with problems.
    if (total > limit) out += "... and more (vorlyn --check-data lists up to 200)\n";
    return out;
}

std::string list_fingerprint(std::string_view list) {
    std::vector<std::string> rows;
    std::string folder;
    for_each_line(list, [&](std::string_view line) {
        if (line[0] == '/') {
            folder = std::string(line.substr(1));
            return;
        }
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return;
        std::string_view sizes = line.substr(tab + 1);
        // Only the original size counts, so adding another known size to a row leaves the
        // fingerprint as it is. Without a comma the whole text is kept.
        sizes = sizes.substr(0, sizes.find(','));
        const std::string name(line.substr(0, tab));
        rows.push_back((folder.empty() ? name : folder + "/" + name) + "\t" + std::string(sizes) + "\n");
    });
    // Sorting full paths makes the result independent of the order of folders and rows in the
    // list.
    std::sort(rows.begin(), rows.end());
    // This is 32-bit FNV-1a, which relies on unsigned wraparound. Packs carry a fingerprint to
    // compare with, so a change to the constants or the row format would make their base stop
    // matching.
    uint32_t h = 0x811c9dc5u;
    for (const std::string& r : rows)
        for (unsigned char ch : r) h = (h ^ ch) * 16777619u;
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08x", h);
    return buf;
}

std::string original_fingerprint() {
    FileList& list = file_list();
    std::lock_guard<std::mutex> lock(list.mutex);
    // An empty list gives "" instead of the hash of no rows; check_game_packs takes that as
    // "cannot tell" and accepts the pack's base. The lock is held while hashing, so the work is
    // done once even with several callers.
    if (!list.fingerprint) list.fingerprint = list.text.empty() ? "" : list_fingerprint(list.text);
    return *list.fingerprint;
}

std::vector<PackCheck> check_game_packs(const std::string& root) {
    std::vector<PackCheck> out;
    const std::string fingerprint = original_fingerprint();
    for (const GamePack& pack : active_game_packs()) {
        PackCheck c;
        c.id = pack.id;
        c.name = pack.name;
        c.folder = pack.dir;
        c.listed = static_cast<uint32_t>(pack.files.size());
        // Without a list of its own this build cannot tell which data a pack was made for.
        c.base_ok = pack.base.empty() || fingerprint.empty() || pack.base == fingerprint;
        for (const GamePackFile& f : pack.files) {
            // A negative f.size in the pack's list means that no size is given, and then the file
            // only has to exist.
            const int64_t in_pack = size_of(pack.dir + "/" + f.path);
            if (in_pack < 0) {
                ++c.missing;
                add_line(c.problems, "missing  " + f.path + " (in the pack)");
            } else if (f.size >= 0 && f.size != in_pack) {
                ++c.wrong_size;
                add_line(c.problems, "size     " + f.path + " in the pack: " + std::to_string(in_pack) +
                                         " bytes, should be " + std::to_string(f.size));
            }
            // Looks at the game's own file, whatever the state of the pack's copy. A missing one
            // gives -1, so a game_size of -1 fits a file that the game folder does not have.
            if (size_of(root + "/" + f.path) != f.game_size) ++c.replaced_changed;
        }
        out.push_back(std::move(c));
    }
    return out;
}

std::string pack_check_summary(const PackCheck& c) {
    std::string s = "Pack " + c.id + " (" + c.name + "): ";
    if (c.listed == 0) return s + "no file list in its pack.json (not checked).";
    if (c.missing || c.wrong_size) {
        s += std::to_string(c.missing) + " of its " + std::to_string(c.listed) + " files are missing";
        if (c.wrong_size) s += ", " + std::to_string(c.wrong_size) + " have the wrong size";
        s += " (an unfinished copy: install the pack again)";
    } else {
        s += "all " + std::to_string(c.listed) + " files are there";
    }
    // A wrong base hides the count of changed files, since differences are to be expected then.
    if (!c.base_ok)
        s += "; it was made for another version of the game data than this vorlyn knows";
    else if (c.replaced_changed)
        s += "; " + std::to_string(c.replaced_changed) +
             " of the files it replaces are not as in the original Japanese data it was made for (another or "
             "patched copy: the pack still works, the original is what it was made for)";
    return s + ".";
}

}  // namespace vl
