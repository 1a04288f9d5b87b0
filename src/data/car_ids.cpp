/*
 * Maps car ids, visual numbers and folder names onto each other, and story positions onto
 * episodes, rivals and their cars. Most answers come from fixed tables. Two kinds are filled at
 * run time: rival rows 1..77, published as a whole table through an atomic pointer, and the
 * episodes' rival cars, read from the game folder on demand and cached. Replaced tables are kept,
 * so the name pointers handed out stay valid for the run. Lookups report a missing answer with
 * null, -1 or 0.
 */
#include "data/car_ids.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <sstream>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/overlay.h"

namespace vl {

namespace {

// Car ids 0..148: the player cars, named as the game's player-car folders.
constexpr const char* kPlayerCars[149] = {
    "PLC_ZR1", "PLC_ZR1T", "PLC_CAMARO", "PLC_CAMARO_MAT", "PLC_C3", "PLC_NCEC", "PLC_FD3S", "PLC_FC3S",
    "PLC_SE3P", "PLC_JCESE", "PLC_GG3P", "PLC_GG3PS", "PLC_SA22", "PLC_L10B", "PLC_CZ4A", "PLC_CT9A9_MR",
    "PLC_CT9A8_GSR", "PLC_CT9A8_RS", "PLC_CP9A6_RS", "PLC_CP9A6_GSR", "PLC_CP9A5_GSR", "PLC_CP9A5_RS",
    "PLC_CE9A_GSR", "PLC_CE9A_RS", "PLC_Z16A", "PLC_A187A", "PLC_V55W", "PLC_BNR35", "PLC_BNR35V", "PLC_BNR34",
    "PLC_BNR34_NUR", "PLC_BCNR33", "PLC_BNR32", "PLC_KPGC10", "PLC_Z34", "PLC_Z33", "PLC_Z32", "PLC_Z31",
    "PLC_Z31ANIV", "PLC_S30", "PLC_S15", "PLC_RPS13", "PLC_CV36", "PLC_Y51", "PLC_R964", "PLC_R997", "PLC_RKC",
    "PLC_GRB", "PLC_GDBF", "PLC_GDB", "PLC_GDB_C", "PLC_GC8_RA", "PLC_GC8", "PLC_BL5", "PLC_CXD", "PLC_RC2",
    "PLC_BM9", "PLC_JZA80", "PLC_JZA70", "PLC_SW20", "PLC_JZX100", "PLC_UCF10", "PLC_UCF10_V1", "PLC_UCF10_V2",
    "PLC_UCF10_V3", "PLC_UCF10_V4", "PLC_UCF10T", "PLC_UCF10T_V1", "PLC_UCF10T_V2", "PLC_UCF10T_V3",
    "PLC_UCF10T_V4", "PLC_JZS161", "PLC_JZS161T", "PLC_NZE121", "PLC_KZH100G", "PLC_KZH100GH", "PLC_GRS204",
    "PLC_AE86", "PLC_MA61", "PLC_MF10", "PLC_MF10_MAT", "PLC_E89", "PLC_E92", "PLC_Z28", "PLC_C2", "PLC_NA6CE",
    "PLC_S124A", "PLC_W124", "PLC_R172", "PLC_E39A", "PLC_Y33", "PLC_R30", "PLC_WC34", "PLC_R991", "PLC_GVB",
    "PLC_ZC6", "PLC_JZZ30", "PLC_ZN6", "PLC_KDH201V", "PLC_MXG", "PLC_E89P", "PLC_E92_MAT", "PLC_CAMAROT",
    "PLC_R172P", "PLC_KDH201VH", "PLC_E26", "PLC_E46", "PLC_C197", "PLC_W201", "PLC_R8", "PLC_RS4",
    "PLC_SRT10", "PLC_SRT8", "PLC_VMG", "PLC_M6", "PLC_2002", "PLC_ND5MS", "PLC_C35", "PLC_BNR35N", "PLC_Z34N",
    "PLC_RCT", "PLC_MARK2", "PLC_R60", "PLC_LP700", "PLC_LP400", "PLC_P400S", "PLC_DIABLO", "PLC_NC1",
    "PLC_NA1", "PLC_NA2", "PLC_JW5", "PLC_AP2", "PLC_BNR35MC", "PLC_PS13", "PLC_NC1_AC", "PLC_NA1_AC",
    "PLC_991TS", "PLC_930TS", "PLC_964T36", "PLC_718CS", "PLC_928GT", "PLC_UF31", "PLC_GS130", "PLC_NDERC",
    "PLC_A90", "PLC_C110", "PLC_S14", "PLC_BNR35I", "PLC_M4",
};

// Car ids 248..253.
constexpr const char* kOtherCars[6] = {"OTH_KZH100G", "OTH_NZE121", "OTH_RC2",
                                       "OTH_TRUCK",   "OTH_V55WO",  "OTH_KDH201V"};

// One row of the rival table; its index plus 149 is the car id. A null name sends the lookup on to
// the rows given from outside.
struct CrcRow {
    const char* name;  // null: a story rival's car the game folder does not name in table order
    int ecartype;
};

// The rival and placeholder cars, car ids 149 + row. Rows 1..77 are the story rivals' cars (unknown here).
constexpr std::array<CrcRow, 99> make_crc_types() {
    // Value initialisation leaves a null name and type 0 in the rows not assigned below, and the
    // lookups rely on that null.
    std::array<CrcRow, 99> rows{};
    rows[0] = {"CRC_LOCAL_DUMMY", 27};
    rows[78] = {"CRC_AIRPORT_BUS", 139};
    rows[79] = {"CRC_SEASIDE_TRUCK", 140};
    constexpr const char* kDummies[19] = {
        "CRC_DUMMY01", "CRC_DUMMY02", "CRC_DUMMY03", "CRC_DUMMY04", "CRC_DUMMY05", "CRC_DUMMY06", "CRC_DUMMY07",
        "CRC_DUMMY08", "CRC_DUMMY09", "CRC_DUMMY10", "CRC_DUMMY11", "CRC_DUMMY12", "CRC_DUMMY13", "CRC_DUMMY14",
        "CRC_DUMMY15", "CRC_DUMMY16", "CRC_DUMMY17", "CRC_DUMMY18", "CRC_DUMMY19"};
    // Fills rows 80..98, car ids 229..247, which end right before the first id of the other cars.
    for (int i = 0; i < 19; ++i) rows[80 + i] = {kDummies[i], 27};
    return rows;
}
constexpr std::array<CrcRow, 99> kCrcType = make_crc_types();

// The three id ranges must join without a gap: 149 + 99 rows = 248. Changing the length of one
// table means moving these bounds too.
constexpr int kFirstCrcId = 149;
constexpr int kFirstOtherId = 248;

// Rows 1..77 given from outside (set_rival_car_rows); index 0 unused. A table once published is never
// freed, so a name handed out stays valid when newer rows replace it.
struct GivenRows {
    std::array<std::string, 78> name;
    std::array<int, 78> ecartype{};
};
// Null until rows are first given. Readers load it without the mutex; the acquire load pairs with
// the release store in set_rival_car_rows, so whoever sees the pointer also sees the filled table.
std::atomic<const GivenRows*> g_given_rows{nullptr};
// Every table ever given stays alive (and reachable) for the run: names handed out keep pointing into it.
std::mutex g_given_mutex;
// Must be used with g_given_mutex held. The list is allocated and not destroyed at exit, so names
// stay readable even while other static objects are being torn down.
std::vector<std::unique_ptr<GivenRows>>& given_tables() {
    static auto* tables = new std::vector<std::unique_ptr<GivenRows>>;
    return *tables;
}

// Null when no table was given, when the row is outside 1..77 or when the table has no name for
// it, so callers need no check of their own.
const char* given_row_name(int row) {
    const GivenRows* given = g_given_rows.load(std::memory_order_acquire);
    return given && row >= 1 && row <= 77 && !given->name[size_t(row)].empty() ? given->name[size_t(row)].c_str()
                                                                               : nullptr;
}

// Indexed by visual - 137. The order is irregular, but the values are car ids 136..148, once each,
// so no two of these visuals share a car.
constexpr short kCarIdOfNewerVisual[13] = {143, 141, 142, 137, 138, 136, 140, 139, 144, 145, 146, 147, 148};

// The episode for each story position. Position 0 has episode 0, meaning none. An episode listed
// twice spans two positions: positions 9 and 10 both give episode 9, and split_episode relies on
// these repeats.
constexpr unsigned char kEpisode[kStoryPositions] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10, 10, 11, 12, 12, 13, 14, 15, 15, 16, 16, 17, 18, 19, 19, 20, 21, 22, 23,
    24, 25, 26, 26, 27, 28, 29, 30, 30, 31, 32, 33, 34, 34, 35, 36, 37, 37, 38, 39, 40, 40, 41, 42, 43, 44, 45, 46,
    47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 56, 57, 58, 59, 60, 60, 61, 62, 63, 64, 65, 65, 66, 67, 68, 69, 70, 71,
    72, 73, 74, 75, 76, 77, 78, 79, 79, 80, 80, 81, 82, 83, 83, 84, 85, 86, 87, 88, 88, 89, 90, 91, 92, 92, 93, 93,
    94, 95, 96, 97, 98, 99, 100, 100,
};

// Indexed by episode - 1. It limits the slots story_episode_rival_car accepts and is the count the
// series file must confirm; the values must stay within 1..3 because the arrays of rivals hold
// three.
constexpr unsigned char kRivalCount[kStoryEpisodes] = {
    3, 2, 1, 2, 3, 3, 3, 3, 3, 3, 2, 2, 3, 2, 3, 2, 3, 1, 3, 3,  // 1-20
    2, 1, 1, 2, 3, 2, 2, 3, 3, 3, 2, 2, 2, 3, 3, 2, 3, 1, 2, 3,  // 21-40
    1, 2, 2, 1, 1, 3, 2, 1, 2, 3, 2, 2, 2, 1, 1, 1, 2, 2, 1, 3,  // 41-60
    2, 2, 2, 2, 3, 1, 2, 2, 3, 3, 3, 2, 1, 1, 2, 1, 1, 2, 2, 3,  // 61-80
    1, 2, 3, 1, 1, 1, 2, 2, 3, 3, 2, 2, 3, 1, 2, 1, 1, 3, 1, 3,  // 81-100
};

// Indexed by episode - 1, then by slot. A null entry has no name id and reaches the caller as
// null; these entries are looked up without regard to kRivalCount.
constexpr const char* kRivalNames[kStoryEpisodes][3] = {
    {"B061_13_0", "B061_5_0", nullptr},
    {"B061_5_4", "B061_5_0", nullptr},
    {"B061_13_1", nullptr, nullptr},
    {"B061_5_2", "B061_5_0", nullptr},
    {"B061_5_5", "B061_5_16", "B061_6_1"},
    {"B061_5_1", "B061_13_2", "B061_5_0"},
    {"B061_13_3", "B061_5_1", "B061_5_0"},
    {"B061_5_3", "B061_6_1", "B061_13_4"},
    {"B061_13_5", "B061_6_1", "B061_5_4"},
    {"B061_13_5", "B061_6_1", "B061_5_4"},
    {"B061_13_6", "B061_5_1", nullptr},
    {"B061_13_7", "B061_6_7", nullptr},
    {"B061_13_8", "B061_6_1", "B061_6_7"},
    {"B061_13_6", nullptr, nullptr},
    {"B061_13_6", "B061_5_0", "B061_13_9"},
    {"B061_13_10", "B061_5_0", nullptr},
    {"B061_13_11", "B061_5_1", "B061_6_1"},
    {"B061_13_12", nullptr, nullptr},
    {"B061_13_12", "B061_13_4", "B061_6_1"},
    {"B061_13_9", "B061_13_4", "B061_13_12"},
    {"B061_6_8", "B061_13_13", nullptr},
    {"B061_13_14", nullptr, nullptr},
    {"B061_13_15", nullptr, nullptr},
    {"B061_13_16", "B061_5_0", nullptr},
    {"B061_13_15", "B061_5_1", "B061_13_16"},
    {"B061_6_1", "B061_13_17", nullptr},
    {"B061_5_15", "B061_6_21", nullptr},
    {"B061_13_18", "B061_6_18", "B061_13_19"},
    {"B061_6_8", "B061_13_4", nullptr},
    {"B061_13_15", "B061_6_1", "B061_5_0"},
    {"B061_6_10", "B061_5_0", nullptr},
    {"B061_5_13", "B061_5_1", nullptr},
    {"B061_6_10", "B061_13_20", nullptr},
    {"B061_13_21", "B061_13_22", "B061_13_23"},
    {"B061_13_24", nullptr, nullptr},
    {"B061_6_1", "B061_6_10", nullptr},
    {"B061_13_25", "B061_5_1", "B061_6_1"},
    {"B061_13_26", nullptr, nullptr},
    {"B061_6_1", "B061_5_0", nullptr},
    {"B061_5_0", "B061_5_1", "B061_6_10"},
    {"B061_13_9", nullptr, nullptr},
    {"B061_6_13", "B061_5_10", nullptr},
    {"B061_13_9", "B061_6_13", nullptr},
    {"B061_13_27", nullptr, nullptr},
    {"B061_6_1", nullptr, nullptr},
    {"B061_6_13", "B061_6_19", "B061_6_18"},
    {"B061_13_28", "B061_5_0", nullptr},
    {"B061_6_13", nullptr, nullptr},
    {"B061_13_28", "B061_13_20", nullptr},
    {"B061_13_28", "B061_5_0", "B061_6_1"},
    {"B061_13_29", "B061_6_22", nullptr},
    {"B061_13_30", "B061_13_31", nullptr},
    {"B061_6_16", "B061_13_4", nullptr},
    {"B061_13_32", nullptr, nullptr},
    {"B061_13_34", nullptr, nullptr},
    {"B061_13_32", nullptr, nullptr},
    {"B061_5_0", "B061_5_12", nullptr},
    {"B061_6_16", "B061_6_1", nullptr},
    {"B061_13_33", nullptr, nullptr},
    {"B061_6_16", "B061_5_0", "B061_6_1"},
    {"B061_13_35", "B061_13_36", nullptr},
    {"B061_13_37", "B061_6_1", nullptr},
    {"B061_13_38", "B061_5_0", nullptr},
    {"B061_5_0", "B061_13_36", nullptr},
    {"B061_13_9", "B061_13_36", nullptr},
    {"B061_13_39", nullptr, nullptr},
    {"B061_13_40", "B061_13_41", nullptr},
    {"B061_13_39", "B061_13_9", nullptr},
    {"B061_13_36", "B061_5_0", nullptr},
    {"B061_13_36", "B061_6_1", "B061_13_4"},
    {"B061_13_44", "B061_13_45", nullptr},
    {"B061_13_46", "B061_5_0", nullptr},
    {"B061_13_41", nullptr, nullptr},
    {"B061_13_45", nullptr, nullptr},
    {"B061_13_43", "B061_5_0", nullptr},
    {"B061_13_47", nullptr, nullptr},
    {"B061_13_50", nullptr, nullptr},
    {"B061_13_42", "B061_13_51", nullptr},
    {"B061_13_49", "B061_5_1", nullptr},
    {"B061_13_43", "B061_6_1", "B061_5_0"},
    {"B061_13_55", nullptr, nullptr},
    {"B061_13_55", "B061_6_1", nullptr},
    {"B061_13_55", "B061_6_1", "B061_5_0"},
    {"B061_13_55", nullptr, nullptr},
    {"B061_13_55", nullptr, nullptr},
    {"B061_13_56", nullptr, nullptr},
    {"B061_13_54", "B061_13_52", nullptr},
    {"B061_13_57", "B061_5_1", nullptr},
    {"B061_13_58", "B061_5_0", "B061_6_1"},
    {"B061_13_58", "B061_5_0", "B061_6_1"},
    {"B061_13_60", "B061_5_13", nullptr},
    {"B061_13_61", "B061_13_9", nullptr},
    {"B061_5_1", "B061_13_59", nullptr},
    {"B061_13_62", nullptr, nullptr},
    {"B061_13_61", "B061_5_0", nullptr},
    {"B061_13_61", nullptr, nullptr},
    {"B061_13_63", nullptr, nullptr},
    {"B061_13_9", nullptr, nullptr},
    {"B061_13_61", nullptr, nullptr},
    {"B061_13_59", "B061_6_1", "B061_5_0"},
};

bool slot_ok(int slot) { return slot >= 0 && slot <= 2; }

// ---- The rival cars of the episodes, read from the game folder ----

struct RivalCars {
    std::string names[kStoryEpisodes][3];
    // Set only once every rival of the episode has been found; until then the names are empty and
    // must not be used.
    bool known[kStoryEpisodes] = {};
};

std::string text_of(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Tests ASCII ranges directly, so the result does not depend on the locale and bytes above 127 are
// accepted as plain char values.
bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool ends_with_nocase(const std::string& s, const std::string& tail) {
    // The length test comes first because the subtraction would wrap around for a tail longer than
    // the text.
    return tail.size() <= s.size() && ascii_equal_nocase(std::string_view(s).substr(s.size() - tail.size()), tail);
}

// The lines of one episode's section of the story series file: every read skips to the end of the current
// line and takes the next one, cut at "//", without carriage returns.
struct SectionReader {
    // A reference, so the text must outlive the reader. `at` starts on the section key, and the
    // first next() therefore returns the line below it.
    const std::string& text;
    size_t at;
    std::string next() {
        const size_t eol = text.find('\n', at);
        if (eol == std::string::npos) {
            // Staying at the end makes further reads return empty lines too; a section that is cut
            // short then fails the count or name checks.
            at = text.size();
            return {};
        }
        const size_t start = eol + 1;
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Points at the line being returned, not past it, because the next call first looks for
        // the end of the current line.
        at = start;
        std::string line = text.substr(start, end - start);
        const size_t cut = line.find("//");
        if (cut != std::string::npos) line.resize(cut);
        std::string out;
        for (char c : line)
            if (c != '\r') out.push_back(c);
        return out;
    }
};

// The section key followed by a byte that cannot continue it ("Series_009" is not "Series_0091").
size_t find_section(const std::string& text, const std::string& key) {
    // A rejected hit is only a prefix of a longer key, so the search goes on one byte further.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t after = at + key.size();
        if (after >= text.size() || !is_alnum(text[after])) return at;
    }
    return std::string::npos;
}

// Blanks, tabs and commas all separate words, so "  ABC, 1" gives "ABC". A line with nothing else
// gives an empty string.
std::string first_word(const std::string& line) {
    size_t b = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    while (b < line.size() && blank(line[b])) ++b;
    size_t e = b;
    while (e < line.size() && !blank(line[e])) ++e;
    return line.substr(b, e - b);
}

// True for an episode that takes up more than one story position, such as 9; its section key then
// carries an "A".
bool split_episode(int episode) {
    int n = 0;
    for (unsigned char e : kEpisode) n += e == episode;
    return n > 1;
}

// The rival cars as the game folder gives them; `why` gets the first reason an episode stays unknown.
RivalCars* read_rival_cars(const std::string& root, std::string& why) {
    // The result is not null even on failure: the early returns hand back a table in which no
    // episode is known. The caller takes it over.
    auto* cars = new RivalCars;
    const std::string series_path = root + "/data/Kova/ytConfigStorySeries.txt";
    const std::string text = text_of(series_path);
    if (text.empty()) {
        why = series_path + " not found";
        return cars;
    }
    std::vector<std::string> folders;
    for (const char* tree : {"/data_jp/car/car_data/charCar", "/data/car/car_data/charCar"})
        for (std::string& name : game_dir_names(root + tree))
            if (name.size() > 4 && std::strncmp(name.c_str(), "CRC_", 4) == 0) folders.push_back(std::move(name));
    if (folders.empty()) {
        why = "no CRC_ folder in car_data/charCar";
        return cars;
    }
    for (int e = 1; e <= kStoryEpisodes; ++e) {
        char key[32];
        // Episode 1 looks for "Series_001" and the split episode 9 for "Series_009A". The letter
        // is needed, since find_section refuses a key followed by a letter or digit.
        std::snprintf(key, sizeof key, "Series_%03d%s", e, split_episode(e) ? "A" : "");
        const size_t at = find_section(text, key);
        auto unknown = [&](const std::string& reason) {
            // Only the first reason is kept; later failures still leave their own episode unknown.
            if (why.empty()) why = std::string(key) + ": " + reason;
        };
        if (at == std::string::npos) {
            unknown("no such section");
            continue;
        }
        SectionReader lines{text, at};
        // These reads step through the section in file order, and the fourth yields the count.
        // Removing one would shift every value after it.
        lines.next();  // the race field's kind
        lines.next();  // the race field
        lines.next();  // label
        const int count = std::atoi(lines.next().c_str());
        // Besides comparing with the table, this keeps the loop below within found[3]. Text that
        // is not a number reads as 0 and matches no episode.
        if (count != kRivalCount[e - 1]) {
            unknown("rival count " + std::to_string(count) + ", the game's episodes have " +
                    std::to_string(kRivalCount[e - 1]));
            continue;
        }
        std::string found[3];
        bool ok = true;
        for (int k = 0; k < count && ok; ++k) {
            const std::string who = first_word(lines.next());
            // A match is a folder ending in "_" and the rival's word, with at least one character
            // between "CRC_" and that ending. For "AB", "CRC_X_AB" fits and "CRC_AB" does not. The
            // pointers stay good because `folders` no longer changes.
            std::vector<const std::string*> matches;
            if (!who.empty())
                for (const std::string& f : folders)
                    if (f.size() > 5 + who.size() && ends_with_nocase(f, "_" + who)) {
                        // The same folder name from the two trees counts once, so it is not taken
                        // for an ambiguity.
                        bool seen = false;
                        for (const std::string* m : matches) seen |= *m == f;
                        if (!seen) matches.push_back(&f);
                    }
            // Two different folders are as bad as none: the episode stays unknown instead of
            // getting an arbitrary car.
            if (matches.size() != 1) {
                unknown("rival " + (who.empty() ? std::string("(none)") : who) + " has " +
                        (matches.empty() ? "no car folder" : std::to_string(matches.size()) + " car folders"));
                ok = false;
                break;
            }
            found[k] = *matches[0];
        }
        if (!ok) continue;
        // Stored only when all rivals were found, so an episode is never half filled. Slots past
        // the count receive empty strings.
        for (int k = 0; k < 3; ++k) cars->names[e - 1][k] = std::move(found[k]);
        cars->known[e - 1] = true;
    }
    return cars;
}

// The current table; replaced tables stay allocated and listed, as callers may still hold their names.
const RivalCars& rival_cars() {
    static std::mutex m;
    static auto* built = new std::vector<const RivalCars*>;
    static uint32_t gen = 0;
    static auto* root = new std::string;
    // Held through the reading as well, so callers arriving together wait for one table instead of
    // each building their own. The reference outlives the lock because a finished table is neither
    // changed nor freed.
    std::lock_guard<std::mutex> lock(m);
    const uint32_t now_gen = game_files_generation();
    std::string now_root = game_root();
    // The cached table serves until the files' generation or the game folder changes. A table with
    // unknown episodes is cached too, so a failed read is not repeated on every call.
    if (!built->empty() && gen == now_gen && *root == now_root) return *built->back();
    std::string why;
    const RivalCars* cars = read_rival_cars(now_root, why);
    int known = 0;
    for (bool k : cars->known) known += k;
    if (known < kStoryEpisodes)
        std::fprintf(stderr, "story: the rival cars of %d of %d episodes are unknown (%s)\n", kStoryEpisodes - known,
                     kStoryEpisodes, why.c_str());
    built->push_back(cars);
    gen = now_gen;
    *root = std::move(now_root);
    return *cars;
}

// Picks the table by id range: 0..148 player cars, 149..247 rival rows, 248 and up the others. Id
// 150 is row 1, which has no built-in name and comes from the given rows or is null.
const char* name_of_car_id(int id) {
    if (id < 0 || id >= kCarIdCount) return nullptr;
    if (id < kFirstCrcId) return kPlayerCars[id];
    if (id < kFirstOtherId) {
        const char* name = kCrcType[id - kFirstCrcId].name;
        return name ? name : given_row_name(id - kFirstCrcId);
    }
    return kOtherCars[id - kFirstOtherId];
}

// Said once, on the first lookup that needs one of the unknown rows.
void note_unknown_rival_rows() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::fprintf(stderr,
                     "cars: rows 1-77 of the rival car table (car ids 150-226, the story rivals' cars, and their "
                     "car types) are unknown: no file of the game lists them in table order\n");
    });
}

bool rival_car_text(std::string_view name) { return name.substr(0, 4) == "CRC_"; }

}  // namespace

const char* car_id_name(int id) {
    const char* name = name_of_car_id(id);
    // Covers ids 150..226, that is rows 1..77. Id 149 has a built-in name, and an id out of range
    // gets null without the note.
    if (!name && id > kFirstCrcId && id < kFirstCrcId + 78) note_unknown_rival_rows();
    return name;
}

// Scans in id order, so if a given row repeats a name the lowest id wins. Given rows are included,
// and the answer for a rival's name can change once they are set.
int car_id_of(std::string_view name) {
    for (int id = 0; id < kCarIdCount; ++id) {
        const char* n = name_of_car_id(id);
        if (n && name == n) return id;
    }
    if (rival_car_text(name)) note_unknown_rival_rows();
    return -1;
}

// Visuals up to 135 equal their car id. 136 has no car and gives -1, as does anything above 149;
// 137 gives 143 and 149 gives 148.
int car_id_of_visual(int visual) {
    if (visual >= 0 && visual <= 135) return visual;
    if (visual >= 137 && visual <= 149) return kCarIdOfNewerVisual[visual - 137];
    return -1;
}

// The built-in rows come first, so a given row cannot override the type of a name they already
// hold. 0 means not found, though a given row may carry type 0 itself.
int crc_ecartype(std::string_view name) {
    for (const CrcRow& row : kCrcType)
        if (row.name && name == row.name) return row.ecartype;
    if (const GivenRows* given = g_given_rows.load(std::memory_order_acquire))
        for (size_t row = 1; row <= 77; ++row)
            if (!given->name[row].empty() && name == given->name[row]) return given->ecartype[row];
    if (rival_car_text(name)) note_unknown_rival_rows();
    return 0;
}

// Replaces the whole table instead of merging: a row missing from `rows` is unknown afterwards,
// even if an earlier call gave it. Invalid rows are skipped, and of two entries for one row the
// later wins.
void set_rival_car_rows(const std::vector<RivalCarRow>& rows) {
    auto owned = std::make_unique<GivenRows>();
    // Kept as a plain pointer because `owned` is moved into the list before the table is
    // published.
    GivenRows* given = owned.get();
    for (const RivalCarRow& r : rows) {
        if (r.row < 1 || r.row > 77 || r.name.empty()) continue;
        given->name[size_t(r.row)] = r.name;
        given->ecartype[size_t(r.row)] = r.ecartype;
    }
    std::lock_guard<std::mutex> lock(g_given_mutex);
    given_tables().push_back(std::move(owned));
    // Comes last, when the table is complete and owned by the list. Storing it under the mutex
    // keeps the published table the last one in the list.
    g_given_rows.store(given, std::memory_order_release);
}

bool read_rival_car_rows(const std::string& path, std::vector<RivalCarRow>& rows, std::string& error) {
    std::string text;
    if (!read_whole(path, text)) {
        error = path + ": cannot be read";
        return false;
    }
    std::istringstream in(text);
    // Cleared only once the file was read, so an unreadable file leaves the caller's rows alone.
    // After a bad line, `rows` holds those read before it.
    rows.clear();
    std::string line;
    // Counts comments and empty lines too, so the number in an error matches the line in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t tab1 = line.find('\t'), tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        RivalCarRow r;
        char* end = nullptr;
        // Exactly two tabs with a non-empty name between them; a third tab is refused.
        bool ok = tab2 != std::string::npos && tab2 > tab1 + 1 && line.find('\t', tab2 + 1) == std::string::npos;
        if (ok) {
            const long row = std::strtol(line.c_str(), &end, 10);
            // The number must end right at the first tab, so "12x" fails. An empty field reads as
            // 0 and falls to the range check.
            ok = end == line.c_str() + tab1 && row >= 1 && row <= 77;
            r.row = int(row);
        }
        if (ok) {
            const long type = std::strtol(line.c_str() + tab2 + 1, &end, 10);
            // The rest of the line must be the number alone. The length test is needed because an
            // empty field would otherwise pass as type 0.
            ok = tab2 + 1 < line.size() && *end == 0 && type >= 0 && type <= 100000;
            r.ecartype = int(type);
        }
        if (!ok) {
            error = path + ": line " + std::to_string(number) + " is not \"row (1-77)<TAB>identifier<TAB>car type\"";
            return false;
        }
        r.name = line.substr(tab1 + 1, tab2 - tab1 - 1);
        rows.push_back(std::move(r));
    }
    return true;
}

// Returns the line to log, or an empty string when no path is set. A file with an error publishes
// nothing, so a table given earlier stays in use.
std::string load_rival_car_rows(const std::string& path) {
    if (path.empty()) return {};
    std::vector<RivalCarRow> rows;
    std::string error;
    if (!read_rival_car_rows(path, rows, error))
        return "cars: [game] rival_cars " + error + ": rows 1-77 of the rival car table stay unknown";
    set_rival_car_rows(rows);
    int given = 0;
    // Counts the rows now in force, not the lines read, so a row listed twice counts once.
    for (int row = 1; row <= 77; ++row) given += given_row_name(row) != nullptr;
    return "cars: rows of the rival car table from " + path + ": " + std::to_string(given) + " of 77";
}

int story_episode(int position) {
    return position >= 0 && position < kStoryPositions ? kEpisode[position] : 0;
}

int story_rival_count(int episode) {
    return episode >= 1 && episode <= kStoryEpisodes ? kRivalCount[episode - 1] : 0;
}

// The arguments are checked before rival_cars(), so an invalid request does not cause the game
// folder to be read. Null can also mean that this episode's cars could not be determined.
const char* story_episode_rival_car(int episode, int slot) {
    if (episode < 1 || episode > kStoryEpisodes || !slot_ok(slot) || slot >= kRivalCount[episode - 1])
        return nullptr;
    const RivalCars& cars = rival_cars();
    return cars.known[episode - 1] ? cars.names[episode - 1][slot].c_str() : nullptr;
}

const char* story_rival_car(int position, int slot) {
    if (position < 0 || position >= kStoryPositions || !slot_ok(slot)) return nullptr;
    // Position 0 passes the check above but leads to episode 0, which the called function answers
    // with null.
    return story_episode_rival_car(kEpisode[position], slot);
}

const char* story_episode_rival_name_id(int episode, int slot) {
    if (episode < 1 || episode > kStoryEpisodes || !slot_ok(slot)) return nullptr;
    // Comes from the built-in table, so it works without the game folder; the caller must still
    // expect null for an empty slot.
    return kRivalNames[episode - 1][slot];
}

const char* story_rival_name_id(int position, int slot) {
    if (position < 0 || position >= kStoryPositions || !slot_ok(slot)) return nullptr;
    return story_episode_rival_name_id(kEpisode[position], slot);
}

}  // namespace vl
