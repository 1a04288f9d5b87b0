/*
 * Turns the course and car names or numbers a user types into the indices, type numbers and wheel
 * dimensions a configuration record needs. Course look-ups strip an optional prefix, then try
 * digits or a name table in which the position is the value, and answer -1 for no match. For cars,
 * resolve_car finds the type through ecartype_of, which may read a ModelID from the car's Lua
 * specification, and then takes the dimensions from the tyre files. Data files are read again on
 * each look-up; the exception is the table of player cars by type, which is kept behind a mutex
 * until the game root changes.
 */
#include "drive/drive_lookup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "base/text.h"
#include "data/car_ids.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "drive/c_scan.h"
#include "data/car_path.h"

namespace fs = std::filesystem;

namespace vl {

// The position is the ramp number that goes into the record, so entries may not be moved or
// removed: KgUp_Shibaura is 20 because it stands at index 20. Placeholder names hold their places
// for the same reason. Index 0 is NONE, and the ramp look-ups treat it as no match.
const char* const kRamps[kRampCount] = {
    "NONE", "Os_Tonbori", "Os_Dummy01", "Os_Dummy02", "C1In_Kandabashi", "C1Out_Kandabashi", "C1In_Shiodome",
    "C1Out_Shiodome", "C1In_Shibakouen", "C1Out_Shibakouen", "N9In_Ariake", "N9Out_Ariake", "N9In_Kiba",
    "N9Out_Kiba", "JzIn_13", "JzOut_13", "JzIn_Daikoku", "JzOut_Daikoku", "JzIn_Airport", "JzOut_Airport",
    "KgUp_Shibaura", "KgDown_Shibaura", "KgUp_Shioiri", "KgDown_Shioiri", "KgUp_Haneda", "KgDown_Haneda",
    "KgUp_Minatomirai", "KgDown_Minatomirai", "KgUp_Shinyamashita", "KgDown_Shinyamashita",
    "KgUp_Higashikanagawa", "KgDown_Higashikanagawa", "HkFor", "HkBack", "NgR_Marunouchi", "NgR_Dummy01",
    "NgR_Dummy02", "Fk_Meinohama", "Fk_Nishikouen", "Fk_Hakata", "Fk_Hanmichibashi", "C1In_Kasumigaseki",
    "C1Out_Kasumigaseki", "C1In_Ginza", "C1Out_Ginza", "C1In_Daikanchou", "C1Out_Kyoubashi", "N9In_Hakozaki",
    "N9Out_Shiohama", "N9Out_Fukuzumi", "YsOut_Kandabashi", "YsIn_Shiodome", "YsOut_Kyobashi",
    "WtEast_Takagichou", "WtEast_Shibuya", "WtWest_Shibuya", "WtUp_Shinjyuku", "WtDown_Shinjyuku",
    "WtUp_NishiIkebukuro", "WtEast_KitaIkebukuro", "WtUp_Daikanchou", "WtWest_Gaien", "Wt_Dummy01",
    "Wt_Dummy02", "Tp_Top", "Tp_Bottom", "Tp_Dummy03", "Tp_Dummy04", "Kb_Shinkouchou", "Kb_Nada",
    "Kb_Dummy03", "Kb_Dummy04", "Hs_Shinonome", "Hs_Ujina", "Hs_Dummy03", "Hs_Dummy04",
};

// The stage number is the position plus kTaFirstStage, so the order matters here too. There is no
// NONE entry: index 0 is the real course C1In, and failure has to be tested as a negative value.
const char* const kTaCourses[kTaCourseCount] = {
    "C1In", "C1Out", "RingLeft", "RingRight", "TesvarEast", "TesvarWest", "K1_Down", "K1_Up", "Osaka",
    "HakoneFor", "HakoneBack", "TokyoAll", "KanagawaAll", "Nagoya", "Fukuoka", "YokohamaIn", "YokohamaOut",
    "YaesuIn", "YaesuOut", "L3L4In", "L3L4Out", "L4L5In", "L4L5Out", "L5L3In", "L5L3Out", "WesternAll",
    "TurnPikeUp", "TurnPikeDown", "Kobe", "Hiroshima",
};

// ---- Text helpers ----

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool starts_nocase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && ascii_equal_nocase(std::string_view(text).substr(0, prefix.size()), prefix);
}

// Empty text does not count as a number, so callers go on to their name look-up with it and find
// nothing there.
bool all_digits(const std::string& s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// A text of decimal digits as a number; leading zeros count for nothing, and anything past nine digits
// saturates, far above every table's range.
long digits_value(const std::string& digits) {
    // For a text of zeros only, find_first_not_of answers npos; the min turns that into the text's
    // length, so atol reads an empty string and gives 0. A text such as 007 is read from its last
    // digit. Nine digits also fit a 32-bit long.
    const size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    if (digits.size() - first > 9) return 1000000000L;
    return std::atol(digits.c_str() + first);
}

// A decimal text's value when it fits in 1..limit, else -1.
int small_number(const std::string& digits, int limit) {
    // Zero is refused together with values above the limit, which matches the tables that keep
    // NONE at index 0.
    const long v = digits_value(digits);
    return v >= 1 && v <= limit ? static_cast<int>(v) : -1;
}

// The next line of a text read line by line: the line after the first line feed at or after `pos`, cut at
// "//", without carriage returns; empty (and `pos` unchanged) when no line feed follows.
std::string next_line(const std::string& text, size_t& pos) {
    if (pos >= text.size()) return {};
    const size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) return {};
    const size_t start = eol + 1;
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // `pos` moves to the start of the returned line, not to its end. The next call then finds the
    // line feed that closes this line and returns the following one.
    pos = start;
    std::string line = text.substr(start, end - start);
    const size_t cut = line.find("//");
    if (cut != std::string::npos) line.resize(cut);
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    return line;
}

// Commas and tabs become blanks; runs of blanks become one; no blanks at either end.
std::string tidy_fields(const std::string& line) {
    // Empty fields vanish, because neighbouring separators collapse into one: "a,,\tb " becomes "a
    // b". Callers that count fields in the result count only those with content.
    std::string out;
    for (char c : line) {
        if (c == ',' || c == '\t') c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out.push_back(c);
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string lua_text(const std::string& relative) { return lua_code(text_of(car_path(relative))); }

}  // namespace

// A text that consists of nothing but the prefix is returned whole, so stripping cannot turn a
// non-empty text into an empty one. The comparison ignores case, and what follows the prefix keeps
// its own.
std::string strip_prefix(const std::string& text, const std::string& prefix) {
    if (text.size() > prefix.size() && starts_nocase(text, prefix.c_str())) return text.substr(prefix.size());
    return text;
}

int index_of(const std::string& text, const char* const* table, int count) {
    // The first match wins. Null entries are passed over, so a table may have gaps without
    // upsetting the positions of the others.
    for (int i = 0; i < count; ++i)
        if (table[i] && ascii_equal_nocase(text, table[i])) return i;
    return -1;
}

std::string text_of(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> car_dir_names(const std::string& folder) {
    std::vector<std::string> names;
    const std::string root = game_root();
    for (const char* tree : {"/data/car/", "/data_jp/car/"}) {
        // The error code keeps a missing or unreadable tree from throwing; that tree simply adds
        // no further names.
        std::error_code ec;
        for (fs::directory_iterator it(root + tree + folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (!name.empty() && name[0] != '.') names.push_back(std::move(name));
        }
    }
    // unique removes only neighbouring duplicates, so the sort must come first. A folder present
    // in both trees is then listed once, and the order does not depend on the file system.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// ---- Look-ups ----

std::vector<std::string> series_names() {
    // These episodes exist as an A and a B part, and each part takes its own position. From there
    // on the index no longer equals the episode number: 009A is 9, 009B is 10, 010A is 11 and 011
    // is 13. The list has 122 entries, counting NONE.
    static const int kSplit[] = {9, 10, 12, 15, 16, 19, 26, 30, 34, 37, 40, 56, 60, 65, 79, 80, 83, 88, 92, 93, 100};
    std::vector<std::string> names = {"NONE"};
    for (int e = 1; e <= 100; ++e) {
        char n[8];
        std::snprintf(n, sizeof n, "%03d", e);
        if (std::find(std::begin(kSplit), std::end(kSplit), e) == std::end(kSplit)) {
            names.push_back(n);
        } else {
            names.push_back(std::string(n) + "A");
            names.push_back(std::string(n) + "B");
        }
    }
    return names;
}

std::string drive_ramp_name(int ramp) { return ramp >= 1 && ramp < kRampCount ? kRamps[ramp] : ""; }

int drive_ramp_id(const std::string& name) {
    // Digits are taken as a ramp number here without asking for a mode, unlike in ramp_of_course,
    // since a caller of this function can only mean a ramp.
    const std::string rest = strip_prefix(name, "ERamp_");
    if (all_digits(rest)) return small_number(rest, kRampCount - 1);
    const int i = index_of(rest, kRamps, kRampCount);
    return i > 0 ? i : -1;
}

int drive_ta_stage(const std::string& name) {
    // The prefixes are removed in this order, so EStage_TA_C1In, TA_C1In and C1In all find the
    // same course.
    const int i = index_of(strip_prefix(strip_prefix(name, "EStage_"), "TA_"), kTaCourses, kTaCourseCount);
    return i >= 0 ? i + kTaFirstStage : -1;
}

int vs_battle_stage(int ramp) {
    static const int kStages[] = {264, 261, 261, 266, 261, 261, 266, 264};  // ramps 54..61
    // Ramps outside the table use 261. For example, ramp 57 reads entry 3 and gives 266, while
    // ramp 53 gives 261.
    return ramp >= 54 && ramp <= 61 ? kStages[ramp - 54] : 261;
}

std::string story_series_name(int index) {
    static const std::vector<std::string> names = series_names();
    // kSeriesCount may not exceed the number of entries series_names builds, or an index allowed
    // by this test would read past the end of the list.
    return index >= 1 && index < kSeriesCount ? names[index] : "";
}

int ta_index_of_course(const std::string& course, const std::string& mode) {
    const std::string rest = strip_prefix(strip_prefix(course, "EStage_"), "TA_");
    // The number is a stage number and not a table position, so kTaFirstStage is subtracted and
    // anything below it is refused. Without the ta mode, digits fall through to the name table,
    // match nothing there, and are left to the story look-up.
    if (all_digits(rest) && mode == "ta") {
        const int v = small_number(rest, kTaFirstStage + kTaCourseCount - 1);
        return v >= kTaFirstStage ? v - kTaFirstStage : -1;
    }
    return index_of(rest, kTaCourses, kTaCourseCount);
}

int series_of_course(const std::string& course, const std::vector<std::string>& series) {
    const std::string rest = strip_prefix(course, "ESeries_");
    size_t digits = 0;
    while (digits < rest.size() && is_digit(rest[digits])) ++digits;
    // Accepts one to three digits followed by at most one more character. The limit also keeps the
    // formatted number within the small buffer below.
    if (digits < 1 || digits > 3 || rest.size() > digits + 1) return -1;
    char key[8];
    std::snprintf(key, sizeof key, "%03d", std::atoi(rest.substr(0, digits).c_str()));
    std::string name = key;
    // The number is padded and the letter raised before the search, so 9b is looked up as 009B.
    if (rest.size() > digits) name.push_back(ascii_upper(rest[digits]));
    auto find = [&](const std::string& n) {
        // The search starts at 1 to leave out NONE, so a result above 0 is a real episode.
        for (size_t i = 1; i < series.size(); ++i)
            if (series[i] == n) return static_cast<int>(i);
        return -1;
    };
    int i = find(name);
    // A split episode has no entry without a letter, so a bare number picks its first part: 9
    // becomes 009, which is not in the list, and then 009A.
    if (i < 0 && rest.size() == digits) i = find(name + "A");
    return i;
}

int ramp_of_course(const std::string& course, const std::string& mode) {
    const std::string rest = strip_prefix(course, "ERamp_");
    // Digits count as a ramp only when a ramp mode is named. With no mode they return -1, so that
    // a bare number is read as a story episode.
    if (all_digits(rest) && (mode == "phantom" || mode == "ghost" || mode == "vs"))
        return small_number(rest, kRampCount - 1);
    const int i = index_of(rest, kRamps, kRampCount);
    return i > 0 ? i : -1;
}

StorySection story_section(const std::string& episode) {
    StorySection s;
    const std::string text = text_of(game_root() + "/data/Kova/ytConfigStorySeries.txt");
    const std::string key = "Series_" + episode;
    size_t at = text.find(key);
    while (at != std::string::npos && at + key.size() < text.size()) {
        const char after = text[at + key.size()];
        // The key may be only the beginning of a longer name: Series_009 is also found inside
        // Series_009A. A letter or digit right after the match therefore sends the search on to
        // the next one.
        if (!is_letter(after) && !is_digit(after)) break;
        at = text.find(key, at + 1);
    }
    if (at == std::string::npos) return s;
    // From here the values are found purely by their line position after the heading. The
    // discarded next_line calls step over unused lines, so adding or removing one shifts every
    // later field.
    size_t pos = at;
    next_line(text, pos);
    s.race_field = tidy_fields(next_line(text, pos));
    next_line(text, pos);
    s.rivals = c_atoi(next_line(text, pos));
    // One line is read for each name slot, whatever the rival count says, because the speed line
    // follows the full set of names.
    for (std::string& r : s.rival) r = tidy_fields(next_line(text, pos));
    next_line(text, pos);  // the speed
    const std::vector<std::string> limit = split_fields(tidy_fields(next_line(text, pos)), ' ');
    s.carries = limit.size() >= 3 && limit[2].find("true") != std::string::npos;
    // Only a missing heading leaves this false. A section cut short by the end of the file still
    // counts as found, with its remaining texts empty.
    s.found = true;
    return s;
}

int drive_story_ramp(const std::string& episode) {
    if (episode.empty()) return -1;
    StorySection s = story_section(episode);
    // A bare number of a split episode has no section of its own, so its A part is tried. A name
    // that already ends in a letter gets no second try.
    if (!s.found && is_digit(episode.back())) s = story_section(episode + "A");
    if (!s.found) return -1;
    const size_t blank = s.race_field.find(' ');
    // A race field without a second word has no ramp; the empty name matches nothing and gives -1.
    if (blank == std::string::npos) return drive_ramp_id("");
    const size_t end = s.race_field.find(' ', blank + 1);
    // Takes the second word of the race field. tidy_fields has already reduced the separators to
    // single blanks, so "a b c" gives b, and a field of two words runs to the end of the text.
    return drive_ramp_id(s.race_field.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1));
}

// ---- Cars ----

int32_t ecartype_of_model(int m) {
    // Model numbers map to types in blocks with different offsets: 73 stays 73, 77 becomes 139, 85
    // becomes 74, 110 becomes 99 and 113 becomes 100. Numbers in the gaps, such as 74 to 76, give
    // 0 for unknown, and so does the -1 that model_id_of answers on failure.
    if (m >= 1 && m <= 73) return m;
    if (m >= 77 && m <= 84) return m + 62;
    if (m >= 85 && m <= 110) return m - 11;
    if (m >= 113 && m <= 126) return m - 13;
    return 0;
}

int ecartype_by_name(const std::string& name) {
    const std::string rest = strip_prefix(name, "ECarType_");
    // The loop has no count of its own and ends at the first type whose name is empty, so the
    // names must run without a gap for all of them to be found.
    for (int t = 1; *ecartype_name(t); ++t)
        if (ascii_equal_nocase(rest, ecartype_name(t))) return t;
    return 0;
}

int model_id_of(const std::string& car) {
    // The name becomes part of a file path on the next line, so it has to pass this check before
    // anything is opened.
    if (!car_name_ok(car)) return -1;
    const std::string text = lua_text("specification/" + car + "_Specification.lua");
    static const std::string kKey = "ModelID";
    for (size_t at = text.find(kKey); at != std::string::npos; at = text.find(kKey, at + kKey.size())) {
        // A letter in front means the key is the tail of a longer identifier. Together with the
        // test for an equals sign below, this passes over mentions that are not the assignment
        // itself.
        if (at > 0 && is_letter(text[at - 1])) continue;
        size_t p = at + kKey.size();
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
        if (p < text.size() && text[p] == '=') return c_atoi(text.c_str() + p + 1);
    }
    return -1;
}

int ecartype_of(const std::string& car) {
    // Digits are tried first, then the two folder prefixes, and a plain type name last. A number
    // must be inside the table and have a name, otherwise the answer is 0 like any other failure.
    if (all_digits(car)) {
        const long v = digits_value(car);
        return v >= 1 && v < kCarTypeCount && *ecartype_name(static_cast<int>(v)) ? static_cast<int>(v) : 0;
    }
    if (starts_nocase(car, "plc_")) return ecartype_of_model(model_id_of(car));
    if (starts_nocase(car, "crc_")) {
        const std::string rest = car.substr(4);
        // Tries ever shorter beginnings, cutting at the last underscore each time: for CRC_A_B_C
        // it tries A_B and then A, and the longest match wins. The test for u above 0 excludes an
        // empty beginning and keeps u - 1 from wrapping round.
        for (size_t u = rest.rfind('_'); u != std::string::npos && u > 0; u = rest.rfind('_', u - 1)) {
            const std::string prefix = rest.substr(0, u);
            // The beginning is first taken as the id of a player car, whose specification gives
            // the type, and only then as a type name.
            int t = ecartype_of_model(model_id_of("PLC_" + prefix));
            if (!t) t = ecartype_by_name(prefix);
            if (t) return t;
        }
        return 0;
    }
    return ecartype_by_name(car);
}

std::vector<std::string> player_cars_of_type(int type) {
    // Built once per game folder (the tests switch folders; the program sets one at start-up).
    static std::mutex m;
    static std::string root;
    static std::map<int, std::vector<std::string>> table;
    static bool built = false;
    // Held during the build as well, so a second thread waits for the finished table and does not
    // see half of it.
    std::lock_guard<std::mutex> lock(m);
    if (!built || root != game_root()) {
        root = game_root();
        table.clear();
        for (const std::string& name : car_dir_names("car_data/playerCar"))
            if (const int t = ecartype_of_model(model_id_of(name))) table[t].push_back(name);
        for (auto& [t, names] : table) std::sort(names.begin(), names.end());
        built = true;
    }
    auto it = table.find(type);
    // Returns a copy, so the caller's list stays valid when a later call rebuilds the table after
    // the lock is released.
    return it == table.end() ? std::vector<std::string>{} : it->second;
}

namespace {

// The logic takes the block's lengths in millimetres (each times 100): a number that is not finite there,
// read from a damaged file or made by one, is refused where the files are read, for every car alike.
bool finite_lengths(const CarInfo& info) {
    // The product is tested and not the value itself, because a finite number can still overflow:
    // 1e37 times 100 is beyond the range of a float.
    for (const float* v : {info.front, info.rear})
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(v[i] * 100.0f)) return false;
    return true;
}

// The numbers of the tyre position table, the two width scales and the outside widths of a car folder.
bool read_tyre_files(const std::string& d, CarInfo& info) {
    const std::string P = lua_text("position/pos/getTirePos_" + d + ".lua");
    const std::string M = lua_text("tire/model_type/TireModelType_" + d + ".lua");
    const std::string D = lua_text("tire/script/TireDefine.lua");

    const size_t tp = P.find("TirePos");
    if (tp == std::string::npos) return false;
    const size_t brace = P.find('{', tp);
    if (brace == std::string::npos) return false;
    // The search starts 7 characters on, past the word TirePos, because that word contains Pos
    // itself. The next Pos ends the table; without one, the rest of the file is used.
    size_t pos_end = P.find("Pos", tp + 7);
    if (pos_end == std::string::npos) pos_end = P.size();
    // Here the next Pos comes before the brace, so the brace does not belong to this table.
    if (pos_end < brace) return false;
    const std::vector<float> N = numbers_in(P.substr(brace, pos_end - brace));
    if (N.size() < 12 || M.empty()) return false;

    const size_t tw = M.find("tire_width");
    if (tw == std::string::npos) return false;
    const size_t open = M.find('{', tw);
    if (open == std::string::npos) return false;
    const size_t close = M.find('}', open);
    if (close == std::string::npos) return false;
    const std::string entries = M.substr(open + 1, close - open - 1);
    float W[2];
    size_t from = 0;
    // Reads the front width and then the rear one. Each entry is cut at the comma after it, so the
    // second needs one as well or the file is refused.
    for (float& w : W) {
        const size_t comma = entries.find(',', from);
        if (comma == std::string::npos) return false;
        std::string e = entries.substr(from, comma - from);
        from = comma + 1;
        const auto trim = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (!e.empty() && trim(e.back())) e.pop_back();
        size_t b = 0;
        while (b < e.size() && trim(e[b])) ++b;
        e.erase(0, b);
        if (e.empty()) return false;
        // An entry is either a named constant, whose value is looked up in TireDefine.lua, or a
        // number written in place.
        if (e.rfind("TIRE_WIDTH_SCALE_", 0) == 0) {
            // The name is searched together with the character after it, a blank, a tab or an
            // equals sign, so a longer constant with the same beginning is not taken by mistake.
            size_t at = D.find(e + " ");
            if (at == std::string::npos) at = D.find(e + "\t");
            if (at == std::string::npos) at = D.find(e + "=");
            if (at == std::string::npos) return false;
            const size_t eq = D.find('=', at);
            if (eq == std::string::npos) return false;
            w = c_atof(D.c_str() + eq + 1);
        } else {
            char* end = nullptr;
            // strtof leaves `end` at the start when it finds no number, which tells unreadable
            // text apart from a real 0.
            w = std::strtof(e.c_str(), &end);
            if (end == e.c_str()) return false;
        }
    }

    if (M.size() < 18) return false;
    float outside[2];
    const char* keys[2] = {"tire_outside_front", "tire_outside_rear"};
    for (int i = 0; i < 2; ++i) {
        const size_t k = M.find(keys[i]);
        if (k == std::string::npos) return false;
        const size_t eq = M.find('=', k);
        if (eq == std::string::npos) return false;
        outside[i] = c_atof(M.c_str() + eq + 1);
    }

    const float kWidth = 2.45f;
    // The position moves by half of the width difference. A scale of 1 adds nothing, and 0.8 adds
    // 0.2 * 2.45 * 0.5 = 0.245. The rear uses the same formula with values six places further on
    // in the table. `info` is filled only here, after every file has been read, so an early return
    // leaves it unchanged.
    info.front[0] = N[3] + ((1.0f - W[0]) * kWidth) * 0.5f;
    info.front[1] = outside[0] * 0.5f;
    info.front[2] = N[2];
    info.rear[0] = N[9] + ((1.0f - W[1]) * kWidth) * 0.5f;
    info.rear[1] = outside[1] * 0.5f;
    info.rear[2] = N[8];
    return true;
}

}  // namespace

bool resolve_car(const std::string& car, CarInfo& info, std::string& name, std::string& error) {
    // The outputs are cleared first, so nothing from an earlier car remains when this call fails.
    info = CarInfo{};
    name.clear();
    int t = ecartype_of(car);
    if (t == 0 && starts_nocase(car, "crc_")) t = crc_ecartype(car);
    info.type = t;
    if (t == 0) {
        // Asks for the model number again only to choose the message: a specification with an
        // unmapped ModelID is reported differently from a car that cannot be found.
        const int model = starts_nocase(car, "plc_") ? model_id_of(car) : -1;
        if (model >= 0)
            error = car + ": specification ModelID " + std::to_string(model) + " has no known ECarType (docs/data.md)";
        else
            error = "unknown car " + car +
                    " (PLC_<id> of data/car/car_data/playerCar, CRC_<id>_<who> whose <id> is a PLC id or an "
                    "ECarType name, or an ECarType name / number)";
        return false;
    }
    std::string d = car;
    // A type name or number has no folder of its own, so the first player car of that type in
    // sorted order lends its dimensions. PLC_ and CRC_ names are used as their own folder names.
    if (!starts_nocase(car, "plc_") && !starts_nocase(car, "crc_")) {
        const std::vector<std::string> folders = player_cars_of_type(t);
        if (folders.empty()) {
            error = std::string("no playerCar directory has ECarType ") + ecartype_name(t) +
                    " (its dimensions are needed)";
            return false;
        }
        d = folders.front();
    }
    const bool read = car_name_ok(d) && read_tyre_files(d, info);
    if (!read || !finite_lengths(info)) {
        // Drops dimensions that were read but are not finite, while keeping the type, so a failed
        // call leaves no usable-looking lengths behind.
        const int32_t type = info.type;
        info = CarInfo{};
        info.type = type;
        error = "cannot read the tyre position / tyre model files of " + d +
                (read ? " (a number that is not finite)" : "");
        return false;
    }
    std::error_code ec;
    // Only an existing PLC_ folder is reported as the name. A CRC_ car succeeds with an empty
    // name, which callers must accept as a normal result.
    if (starts_nocase(d, "plc_") && fs::is_directory(car_path("car_data/playerCar/" + d), ec)) name = d;
    return true;
}

std::string car_text(const CarInfo& car) {
    char buf[160];
    // Five significant digits are for reading only: 1.23456 appears as 1.2346, while the record
    // receives the full values from CarInfo.
    std::snprintf(buf, sizeof buf, "%s (%d), front (%.5g, %.5g, %.5g), rear (%.5g, %.5g, %.5g)",
                  ecartype_name(car.type), car.type, car.front[0], car.front[1], car.front[2], car.rear[0],
                  car.rear[1], car.rear[2]);
    return buf;
}

}  // namespace vl
