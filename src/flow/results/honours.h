// Honours: the titles a player earns, numbered bank x 10000 + index. Their Japanese names come from the
// game's data_jp/honor/honor.bin; which honours a race earns is decided by pure functions over small
// records that title judging fills from the menu session and the race summary.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vl {

struct HonorVs;  // flow/versus_honours.h

// The names of an honor.bin image by honour id; logs one line and answers none for a foreign or short file.
std::map<int, std::string> honor_names_from(const std::vector<uint8_t>& bytes);
// The stored (Japanese) name of an honour; empty when the honour file has no such id.
std::string honor_name_jp(int id);
// The lines shown for an honour: the translated name, then outside the Japanese edition the message that
// follows the name among the "A061_" messages (when there is one). Empty for an unnamed id.
std::vector<std::string> honor_lines(int id);
// honor_lines joined with "\n".
std::string honor_title(int id);

// A ghost battle's record for the ghost honours.
struct HonorGhost {
    bool won = false;
    int rank = 0;
    int continues = 0;
    int mode_value = 0;
    int defeat_gain = 0, defeat_total = 0;
    int level = 0, level_gain = 0;
    int area = 0;
};

// One race, as title judging sees it.
struct HonorPlay {
    bool story = false;
    const HonorVs* vs = nullptr;
    const HonorGhost* ghost = nullptr;
    int sets = 0;
    int episode = 0;
    int clear_bits = 0;
    int wins = 0;
    bool completed_100 = false;
    bool first_clear = false;
    bool episode_bonus = false;
    bool leveled = false;
    int tune_power = 0, tune_handling = 0;
    int defeated_total = 0;
    int place = 0;
    bool retired = false;
    bool time_up = false;
    uint8_t log[32] = {};
    int odometer = 0;
    int distance = 0;
    int continues = 0;
    int night = 0;
    int maker = -1;
    bool ta = false;
    int ta_course_id = -1;
    bool ta_first = false;
    int zoziv = 0;
    bool ta_king = false;
    int ta_values[4] = {};
    int ta_streak = 0;
    int data_check_cycles = 0;
    int year = 0, month = 0, day = 0;
};

// The honour ids of a race, in rule order, without zeros and repeats.
std::vector<int> honor_judge(const HonorPlay& play);
std::vector<int> honor_judge_ghost(const HonorGhost& ghost);

// Whether a versus star gain crosses a level threshold.
bool level_up_vs(unsigned stars, int gain);
// Whether a ghost-battle win gain crosses a level threshold.
bool level_up_ghost(int wins, int gain);
// The number of versus rank thresholds the weighted medal score reaches (0..45).
int vs_rank_level(const int32_t medals[4]);
// A ghost battle's score: a + h + (flag ? g : 0) + 3 r.
int ghost_now_defeat_count(int a, int g, bool flag, int h, int r);

// Drops zeros and repeated ids, keeping first occurrences.
std::vector<int> honor_unique(const std::vector<int>& ids);

namespace honor_tables {

// A retire-position honour: given when the car retired inside either position range.
struct RetireRow {
    int32_t honour;
    int32_t time;  // 0 any time, 1 day only, 2 night only
    int32_t area_a;
    float from_a, to_a;
    int32_t area_b;
    float from_b, to_b;
};
static_assert(sizeof(RetireRow) == 32);

// The retire-position rows in search order. Their places on the courses are game data that this program
// does not ship: the list is empty, so no retire-position honour is given.
const std::vector<RetireRow>& retire_rows();

}  // namespace honor_tables

// The first retire row (of `rows`) matching the area, distance and night, as honour 800000 + its number;
// 0 when none matches or when the row's honour 88 is not earned (it needs maker 5).
int honor_retire(const std::vector<honor_tables::RetireRow>& rows, int area, float distance, int night,
                 int maker);

}  // namespace vl
