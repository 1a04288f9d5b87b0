/*
 * Turns honor.bin into a map from honour id to Japanese name, and decides from plain records which
 * ids a race earns. honor_judge picks one rule set by the kind of race, adds the rules common to
 * every race, and then drops zeros and repeats, so a rule may push 0 for "nothing". Ids are built
 * as a bank or block base plus an offset, which makes the order of the rows in the constant tables
 * part of the result. The level, rank and score helpers at the end keep no state. The name map is
 * loaded once, on the first lookup.
 */
#include "flow/results/honours.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "data/files.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "flow/results/versus_honours.h"
#include "fx/zoziv_gates.h"

namespace vl {
namespace {

// The bank of each message table of honor.bin, in file order.
constexpr int kBankId[24] = {31, 32, 33, 34, 35, 36, 37, 40, 50, 63, 64, 65,
                             71, 72, 80, 100, 111, 112, 120, 130, 141, 142, 160, 170};

// Reads a little-endian word, or 0 when it would pass the end. The 64-bit position keeps sums of
// 32-bit file offsets from wrapping before the check.
uint32_t word_at(const std::vector<uint8_t>& bytes, uint64_t at) {
    if (at + 4 > bytes.size()) return 0;
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

}  // namespace

std::map<int, std::string> honor_names_from(const std::vector<uint8_t>& bytes) {
    std::map<int, std::string> names;
    if (bytes.size() < 16 || std::memcmp(bytes.data(), "XMD\0", 4) != 0) {
        std::fprintf(stderr, "honor: data_jp/honor/honor.bin not loaded\n");
        return names;
    }
    const uint64_t size = bytes.size();
    // Capped at 24, because i also indexes kBankId.
    const uint32_t entries = std::min<uint32_t>(word_at(bytes, 12), 24);
    for (uint32_t i = 0; i < entries; ++i) {
        // An offset word past the end reads as 0, which points at the file header; that fails the
        // signature test below, so the entry is skipped.
        const uint64_t entry = word_at(bytes, 16 + 4 * uint64_t(i));
        // Skipping a bad table still advances i, so the tables after it keep their own banks.
        if (size < entry + 16 || std::memcmp(bytes.data() + entry, "MSG 1.1L", 8) != 0) continue;
        const uint32_t strings = word_at(bytes, entry + 8);
        for (uint32_t k = 0; k < strings; ++k) {
            // Records are 12 bytes long and follow the 16-byte table header. Only the first word
            // is used: the string's offset, counted from the start of the table.
            const uint64_t record = entry + 16 + 12 * uint64_t(k);
            // A count beyond the file's records would repeat the entry's first bytes billions of times.
            if (record + 4 > size) break;
            const uint64_t at = entry + word_at(bytes, record);
            if (at >= size) break;
            const auto* begin = bytes.data() + at;
            const auto* zero = static_cast<const uint8_t*>(std::memchr(begin, 0, size - at));
            // A string with no terminating zero ends at the end of the file.
            const size_t length = zero ? size_t(zero - begin) : size_t(size - at);
            // String 12 of the fourth table (bank 34) becomes honour 340012.
            names[kBankId[i] * 10000 + int(k)] = std::string(reinterpret_cast<const char*>(begin), length);
        }
    }
    return names;
}

namespace {

const std::map<int, std::string>& honor_file() {
    // Loaded once per run. A failed load is kept as an empty map and is not tried again.
    static const std::map<int, std::string> names =
        honor_names_from(load(game_root() + "/data_jp/honor/honor.bin"));
    return names;
}

// Story: the honours of the first 100 episodes, of the replays, of sets and of win streaks.
void judge_story(const HonorPlay& p, bool void_race, bool won, std::vector<int>& ids) {
    // Only the low 20 bits count. The rules below compare for equality with the lowest 5, 10, 15
    // or 20 bits set, so a pattern with gaps earns nothing.
    const int b = p.clear_bits & 0xFFFFF;
    // The second modulo brings a negative count into 0..4: -1 gives 4.
    const int sets_mod = ((p.sets % 5) + 5) % 5;
    if (p.completed_100) {
        if (!void_race) {
            // The base alternates with every five sets: 3 sets use 330000, 7 sets use 320000.
            const int base = ((p.sets / 5) % 2 != 0) ? 320000 : 330000;
            // Zero-based place within the hundred. The four cases below fill separate blocks:
            // places 0..59 take offsets 0..59 when won and 60..119 when lost, places 60..99 take
            // 120..159 and 160..199. Episode 175 lost with 7 sets gives u = 74 and honour 320174.
            const int u = (((p.episode - 1) % 100) + 100) % 100;
            if (u < 60)
                ids.push_back(won ? base + u : base + u + 60);
            else
                ids.push_back(won ? base + u + 60 : base + u + 100);
        }
    } else if (won && !void_race) {
        if (sets_mod == 0) {
            if (b == 31) ids.push_back(310001);
            if (b == 0x3FF) ids.push_back(310002);
            if (b == 0x7FFF) ids.push_back(310003);
            if (b == 0xFFFFF) ids.push_back(310004);
        } else {
            // Continues the numbering after 310004: a remainder of 1 gives 310005 and 310006, a
            // remainder of 4 gives 310011 and 310012.
            if (b == 0x3FF) ids.push_back(310003 + 2 * sets_mod);
            if (b == 0xFFFFF) ids.push_back(310004 + 2 * sets_mod);
        }
    }
    // Counts the set being finished by this win, in 64 bits so that the largest int does not
    // overflow. Four stored sets make 5 and give 340000; the cap of 255 ends the range at 340254.
    const int64_t sets_after = int64_t(p.sets) + 1;
    if (!void_race && won && b == 0xFFFFF && sets_after % 5 == 0)
        ids.push_back(339999 + int(std::min<int64_t>(sets_after / 5, 255)));
    // Episode 100 gives 360000 and episode 30000 gives 360299.
    if (p.first_clear && p.episode >= 100 && p.episode <= 30000 && p.episode % 100 == 0)
        ids.push_back(359999 + p.episode / 100);
    if (p.first_clear && !void_race && p.wins >= 0) {
        static constexpr int kStreak[] = {5, 10, 20, 30, 50, 80, 100, 120, 150, 180};
        // Streaks match exact counts, not crossings. The ids run on without gaps: the list gives
        // 370000..370009, 200 to 950 wins in steps of 50 give 370010..370025, and from 1000 on
        // steps of 100 start at 370026.
        const int* hit = std::find(std::begin(kStreak), std::end(kStreak), p.wins);
        if (hit != std::end(kStreak))
            ids.push_back(370000 + int(hit - kStreak));
        else if (p.wins >= 200 && p.wins <= 999 && p.wins % 50 == 0)
            ids.push_back(370006 + p.wins / 50);
        else if (p.wins >= 1000 && p.wins <= 25500 && p.wins % 100 == 0)
            ids.push_back(370016 + p.wins / 100);
    }
    if (!void_race && p.episode == 1 && p.episode_bonus) ids.push_back(350014);
    if (p.leveled && p.episode <= 20) {
        if (p.tune_power == 10 && p.tune_handling == 0) ids.push_back(350015);
        if (p.tune_power == 0 && p.tune_handling == 10) ids.push_back(350016);
    }
    if (!void_race && b == 0 && p.tune_power == 10 && p.tune_handling == 10) ids.push_back(350022);
    if (p.time_up) ids.push_back(350018);
    if (p.log[4]) ids.push_back(350019);
    if (!void_race && p.log[6]) ids.push_back(350020);
    // won looks at the place alone, so a race that was retired or timed out in place 0 does not
    // count as lost here.
    if (p.log[5] && !won) ids.push_back(350023);
    if (p.leveled && p.defeated_total >= 1000 && p.tune_power + p.tune_handling >= 34) ids.push_back(500239);
}

void judge_time_attack(const HonorPlay& p, bool void_race, std::vector<int>& ids) {
    static constexpr int kTaFirstGoalRow[25] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                12, 14, 15, 26, 16, 17, 18, 19, 20, 21, 23, 27};
    struct ZozivHonor {
        int course, least, honour;
    };
    // One row per course: the course, the least gate count and the honour. Course 15 with 7 gates
    // gives 400038; courses 7, 12, 13 and 17 have no row.
    static constexpr ZozivHonor kZozivHonor[] = {
        {0, 4, 28},   {1, 3, 29},   {10, 1, 30},  {11, 1, 31},  {2, 2, 32},   {3, 4, 33},  {8, 2, 34},
        {9, 2, 35},   {6, 2, 36},   {14, 2, 37},  {15, 7, 38},  {18, 2, 39},  {19, 2, 40}, {22, 8, 43},
        {23, 3, 44},  {20, 3, 47},  {21, 3, 48},  {4, 3, 52},   {5, 2, 53},   {16, 3, 54}, {24, 3, 55}};
    static constexpr int kTaKingRow[25] = {56, 57, 58, 59, 80, 81, 62, 63, 64, 65, 66, 67, 68,
                                           69, 70, 71, 82, 72, 73, 74, 75, 76, 77, 79, 83};
    const int c = p.ta_course_id;
    // Guards the two 25-entry tables; the default course of -1 is not listed.
    const bool listed = c >= 0 && c <= 24;
    const bool tokyo = c == 22 || c == 23;
    if (!void_race && p.ta_first && listed) ids.push_back(400000 + kTaFirstGoalRow[c]);
    if (!void_race) {
        for (const ZozivHonor& row : kZozivHonor) {
            if (row.course == c && row.least <= p.zoziv) {
                ids.push_back(400000 + row.honour);
                break;
            }
        }
    }
    if (!void_race && p.ta_king && listed) ids.push_back(400000 + kTaKingRow[c]);
    if (!void_race && p.ta_king && tokyo && p.log[0] == 0) ids.push_back(400084);
    // Accepts a first value of 7 to 11 with anything in the next two, or exactly 12, 0, 0: {12, 0,
    // 0, 3} passes and {12, 0, 1, 3} does not.
    if (!void_race && p.ta_king && (c == 18 || c == 19) && p.ta_values[3] >= 1 && p.ta_values[3] <= 5 &&
        ((p.ta_values[0] == 12 && p.ta_values[1] == 0 && p.ta_values[2] == 0) ||
         (p.ta_values[0] >= 7 && p.ta_values[0] <= 11)))
        ids.push_back(400086);
    if (!void_race && p.log[1] && tokyo) ids.push_back(400085);
    // Unlike the rules above, this one also applies to a retired or timed-out race.
    if (p.ta_streak > 3 && p.continues > 2) ids.push_back(400087);
}

// Counts on a calendar that always has February 29, so a date has the same number in each year:
// March 1 is 31 + 29 + 1 = 61. An impossible date gives 0.
int day_of_year(int month, int day) {
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return 0;
    int days = day;
    for (int m = 0; m + 1 < month; ++m) days += kDays[m];
    return days;
}

void judge_every_race(const HonorPlay& p, std::vector<int>& ids) {
    if (p.log[25] == 1) {
        int32_t area = 0;
        float distance = 0;
        // The area is held in log bytes 16..19 and the distance in 20..23. Copying the bytes
        // avoids a misaligned or wrongly typed read of the byte array.
        std::memcpy(&area, p.log + 16, 4);
        std::memcpy(&distance, p.log + 20, 4);
        // May push 0 when no row matches; honor_judge removes it at the end.
        ids.push_back(honor_retire(honor_tables::retire_rows(), area, distance, p.night, p.maker));
    }
    if (p.log[8]) ids.push_back(1000000);
    static constexpr int kContinues[] = {10, 20, 30, 40, 45, 49};
    for (int k = 0; k < 6; ++k)
        if (p.continues == kContinues[k]) ids.push_back(1000001 + k);
    static constexpr int kOdometer[] = {42, 2400, 3755, 6516, 6695, 9297, 12756, 40000, 100000, 380000, 760000};
    // The reading before this race. Only the lowest mark crossed is honoured: from 2390 to 2410
    // crosses 2400 and gives 1000008.
    const int64_t before = int64_t(p.odometer) - p.distance;
    for (int k = 0; k < 11; ++k) {
        if (p.odometer >= kOdometer[k] && before < kOdometer[k]) {
            ids.push_back(1000007 + k);
            break;
        }
    }
    if (p.ta && (p.ta_course_id == 18 || p.ta_course_id == 19)) {
        if (p.log[10]) ids.push_back(800194);
        if (p.log[12]) ids.push_back(800195);
    }
    const int doy = day_of_year(p.month, p.day);
    if (p.data_check_cycles != 0 && doy > 0) {
        const int bank = (p.year % 2 != 0) ? 111 : 112;
        // Cycles outside 1..6, negative ones included, use the sixth slot. Each day takes six
        // consecutive ids: March 1 of an even year with 2 cycles gives 1120000 + 60 * 6 + 1 =
        // 1120361.
        const int s = (p.data_check_cycles >= 1 && p.data_check_cycles <= 6) ? p.data_check_cycles : 6;
        ids.push_back(bank * 10000 + (doy - 1) * 6 + s - 1);
    }
}

}  // namespace

std::string honor_name_jp(int id) {
    const auto& names = honor_file();
    const auto it = names.find(id);
    return it == names.end() ? std::string() : it->second;
}

std::vector<std::string> honor_lines(int id) {
    const std::string name = honor_name_jp(id);
    if (name.empty()) return {};
    std::vector<std::string> lines{msgdb_translate(name)};
    if (game_locale() != 0) {
        // The search uses the untranslated name, since the stored Japanese text is what links an
        // honour to its message.
        const int index = msgdb_index_of_text(name, "A061_");
        if (index >= 0) {
            std::string next = msgdb_at(index + 1);
            if (!next.empty()) lines.push_back(std::move(next));
        }
    }
    return lines;
}

std::string honor_title(int id) {
    std::string text;
    for (const std::string& line : honor_lines(id)) text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::vector<int> honor_unique(const std::vector<int>& ids) {
    std::vector<int> out;
    for (int id : ids)
        if (id != 0 && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    return out;
}

const std::vector<honor_tables::RetireRow>& honor_tables::retire_rows() {
    static const std::vector<RetireRow> rows;
    return rows;
}

int honor_retire(const std::vector<honor_tables::RetireRow>& rows, int area, float distance, int night,
                 int maker) {
    // The first row that fits decides: row honour 88 with another maker answers 0 without trying
    // later rows. Both ends of a distance range are included.
    for (const honor_tables::RetireRow& row : rows) {
        const bool in_a = area == row.area_a && distance >= row.from_a && distance <= row.to_a;
        const bool in_b = area == row.area_b && distance >= row.from_b && distance <= row.to_b;
        const bool time_ok = row.time == 0 || (row.time == 1 && night == 0) || (row.time == 2 && night != 0);
        if (!(in_a || in_b) || !time_ok) continue;
        if (row.honour == 88 && maker != 5) return 0;
        return 800000 + row.honour;
    }
    return 0;
}

std::vector<int> honor_judge(const HonorPlay& p) {
    // Retiring and running out of time both void a race, which blocks most of the story and
    // time-attack rules but none of the common ones.
    const bool void_race = p.retired || p.time_up;
    const bool won = p.place == 0;
    std::vector<int> ids;
    // The kinds are tried in this order and one is used at most; a race with none of them set
    // still gets the common rules.
    if (p.story)
        judge_story(p, void_race, won, ids);
    else if (p.ta)
        judge_time_attack(p, void_race, ids);
    else if (p.vs)
        ids = honor_judge_vs(*p.vs);
    else if (p.ghost)
        ids = honor_judge_ghost(*p.ghost);
    judge_every_race(p, ids);
    return honor_unique(ids);
}

std::vector<int> honor_judge_ghost(const HonorGhost& g) {
    std::vector<int> ids;
    // Gain equal to total means that there were no defeats before this battle.
    if (g.won && g.defeat_gain == g.defeat_total && g.rank > 0) ids.push_back(500031);
    if (g.continues == 5 && g.mode_value == 6) ids.push_back(500035);
    if (g.won && g.rank >= 1 && g.rank <= 2000) ids.push_back(500036);
    if (g.defeat_gain > 0) {
        static constexpr int kDefeats[] = {500,   1000,  2000,  4000,  7000,  10000, 15000,
                                           20000, 30000, 45000, 50000, 60000, 80000};
        const int before = g.defeat_total - g.defeat_gain;
        // Stops at the first mark crossed: from 900 to 2100 passes 1000 and 2000 but gives only
        // 500227.
        for (int k = 0; k < 13; ++k) {
            if (g.defeat_total >= kDefeats[k] && before < kDefeats[k]) {
                ids.push_back(500226 + k);
                break;
            }
        }
    }
    if (g.level_gain > 0) {
        // Pairs of level and honour offset, ascending. A climb from 8 to 16 passes 10 and 15 and
        // earns only the lower one, 500002.
        static constexpr int kLevel[][2] = {{5, 0},   {10, 2},  {15, 3},  {20, 4},  {25, 6},  {30, 9},  {35, 12},
                                            {40, 13}, {45, 15}, {50, 17}, {55, 20}, {60, 25}, {65, 29}, {67, 30}};
        const int from = std::max(0, g.level - g.level_gain);
        for (const auto& row : kLevel) {
            if (from < row[0] && row[0] <= g.level) {
                ids.push_back(500000 + row[1]);
                break;
            }
        }
    }
    if (g.area >= 1 && g.area <= 25) ids.push_back(1599999 + g.area);
    return honor_unique(ids);
}

// gain must not exceed stars, as the difference is unsigned.
bool level_up_vs(unsigned stars, int gain) {
    if (gain < 1) return false;
    const unsigned before = stars - unsigned(gain);
    static constexpr unsigned kLevels[] = {20, 50, 100, 400, 1000, 2000, 3000, 5000, 7000};
    for (unsigned t : kLevels)
        if (before < t && t <= stars) return true;
    // From 10000 on there is a level every 5000 stars. With 15200 stars, a gain of 300 started at
    // 14900 and crosses 15000; a gain of 100 does not.
    return stars >= 10000 && before < stars / 5000 * 5000;
}

bool level_up_ghost(int wins, int gain) {
    if (gain < 1) return false;
    // From 3000 on there is a level every 1500 wins. The remainder is the distance past the last
    // one, so a smaller remainder than the gain means it was crossed: 4510 wins with a gain of 20
    // has remainder 10 and counts.
    if (wins >= 3000) return (wins - 3000) % 1500 < gain;
    static constexpr int kLevels[] = {30, 60, 105, 150, 210, 300, 420, 570, 750, 960, 1200, 1500, 2100};
    const int before = wins - gain;
    for (int t : kLevels)
        if (before < t && t <= wins) return true;
    return false;
}

int vs_rank_level(const int32_t medals[4]) {
    static constexpr int kMark[45] = {200,   400,   600,   900,   1100,  1300,   1600,   1800,   2000,
                                      2450,  2700,  2950,  3400,  3650,  3900,   4500,   4800,   5100,
                                      6000,  6400,  6800,  8400,  9000,  9600,   11900,  12700,  13500,
                                      16500, 17500, 20000, 25000, 30000, 35000,  45000,  55000,  65000,
                                      85000, 105000, 125000, 155000, 185000, 215000, 255000, 295000, 345000};
    // Weights 5, 3, 2 and 1, in 64 bits since the products can exceed an int. Medals {100, 50, 20,
    // 10} score 700, which reaches 200, 400 and 600 and gives level 3; the marks must stay
    // ascending, as counting stops at the first one missed.
    const int64_t score = 5 * int64_t(medals[0]) + 3 * int64_t(medals[1]) + 2 * int64_t(medals[2]) + medals[3];
    int level = 0;
    while (level < 45 && score >= kMark[level]) ++level;
    return level;
}

// Held at the int range: the wins come from the card, which may hold any count.
int ghost_now_defeat_count(int a, int g, bool flag, int h, int r) {
    // Widened before adding and tripling, so that the clamp sees the true sum; in plain int the
    // overflow would come first.
    const int64_t score = int64_t(a) + h + (flag ? g : 0) + 3 * int64_t(r);
    return int(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX));
}

// Replays the samples in the given order through a local gate checker and returns its passed
// count. Courses outside 0..24 give 0 before the checker is set up.
int honor_zoziv_count(int course, int zone, const std::vector<ZozivSample>& samples) {
    if (course < 0 || course > 24) return 0;
    Zoziv gates;
    gates.init(course, zone == 1);
    for (const ZozivSample& s : samples) gates.check(s.distance, s.speed);
    return gates.passed;
}

}  // namespace vl
