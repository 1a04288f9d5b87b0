// The honours of a linked versus race: stars and streaks, star ladders, rank levels and the combinations of
// cars the racers drove.
#pragma once

#include <vector>

namespace vl {

// One opponent of a versus race.
struct HonorVsCar {
    int model = 0;
    int car_id = 0;
    int maker = -1;
    int kind = 4;
    bool flag = false;
    int stars = 0;
    int color = 0, custom_color = 0;
    int tune_power = 0, tune_handling = 0;
};

// A versus race as title judging fills it from the race summary and the race end's records.
struct HonorVs {
    int place = 0;
    int stars = 0;
    int stars_max = 0;
    int star_change = 0;
    int max_gain = 0;
    int wins_in_row = 0;
    bool log_flag_a = false, log_flag_b = false;
    std::vector<int> rival_wins;
    bool log_flag_c = false, log_flag_d = false;
    bool rank_up = false;
    int rank = 0;
    int model = 0;
    int car_id = -1;
    int maker = -1;
    bool has_item = false;
    int color = 0, custom_color = 0;
    int tune_power = 0, tune_handling = 0;
    std::vector<HonorVsCar> cars;
};

// The honour ids of a versus race, in rule order, without zeros and repeats.
std::vector<int> honor_judge_vs(const HonorVs& vs);

}  // namespace vl
