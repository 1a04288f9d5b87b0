/*
 * Answers questions about one car from fixed tables and the car's own fields, and applies single
 * tune-up steps. The functions keep no state between calls; car_tune_up is the one that changes
 * the car, so it also rebuilds the status line. The two reward lookups share first_missing, which
 * walks an ordered id list and stops at the first item the car lacks.
 */
#include "screens/modes/car_facts.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "data/car_ids.h"
#include "flow/card/card.h"
#include "flow/driver/flow_race.h"

namespace vl {
namespace {

struct FinishRow {
    int position;
    const char* names[4];
};
constexpr FinishRow kFinishScenes[] = {
    {9, {"010_F_011", "010_F_016"}},
    {10, {"011_F_001", "011_F_004", "011_F_006"}},
    {12, {"013_F_001", "013_F_005"}},
    {14, {"015_F_001", "015_F_009", "015_F_011"}},
    {19, {"020_F_001", "020_F_010", "020_F_014"}},
    {29, {"030_F_004", "030_F_005", "030_F_006", "030_F_007"}},
    {39, {"040_F_022", "040_F_024"}},
    {49, {"050_F_025", "050_F_026", "050_F_027"}},
    {59, {"060_F_032", "060_F_034"}},
    {69, {"070_FC_001"}},
    {79, {"080_FC_001"}},
    {89, {"090_FC_001"}},
    {99, {"100_FC_001"}},
};

constexpr int kLevelMarks[] = {10,   20,   30,   40,   50,   60,   80,   100,  140,  200,  300,
                               400,  500,  600,  700,  900,  1100, 1500, 2000, 2500, 3000, 3500,
                               4000, 4500, 5000, 5500, 6000, 6500, 7000, 7500, 8000, 8500, 9000};

template <size_t N>
int first_missing(const FlowCar& car, int kind, const int (&ids)[N]) {
    for (int id : ids)
        if (!car.has_item(kind, id)) return id;
    return 0;
}

}  // namespace

bool car_special_tune(const FlowCar& car) {
    // The unsigned cast tests both ends at once: model 60 gives -1, which wraps to a huge value
    // and fails, 61 gives 0 and 70 gives 9.
    return static_cast<unsigned>(car_visual_model_id(car.player_car) - 61) < 10u;
}

bool tune_up_cursor_start(const FlowCar& car) {
    return car.tune_power > car.tune_handling && car.tune_power + car.tune_handling < 20;
}

bool car_tune_up(FlowCar& car, bool handling) {
    const int sum = car.tune_power + car.tune_handling;
    if (sum > 33) return false;
    // The cap follows the sum before the step: at 10 + 9 the second axis may still reach 10, and
    // from sum 20 on either axis may climb to 20.
    const int cap = sum < 20 ? 10 : sum < 30 ? 20 : 24;
    int32_t& axis = handling ? car.tune_handling : car.tune_power;
    if (axis >= cap) return false;
    axis += 1;
    car.status = car_status_text(car);
    return true;
}

std::vector<std::string> story_finish_scenes(int position) {
    std::vector<std::string> scenes;
    if (position < 0) return scenes;
    for (const FinishRow& row : kFinishScenes) {
        // Positions repeat every 100, so 109 shows the scenes of 9.
        if (row.position != position % 100) continue;
        // Slots a row leaves out are null and are skipped.
        for (const char* name : row.names)
            if (name && *name) scenes.emplace_back(name);
    }
    return scenes;
}

int story_bgm_to_get(const FlowCar& car) {
    static const int kOrder[] = {6, 5, 1, 2, 3, 4};
    return first_missing(car, 16, kOrder);
}

int story_meter_to_get(const FlowCar& car) {
    static const int kOrder[] = {2, 3, 5, 6, 29, 30, 31, 32, 33, 34};
    return first_missing(car, 15, kOrder);
}

bool story_level_mark(int clear_count) {
    // From 9000 on the marks are multiples of 600: 9000, 9600, 10200.
    if (clear_count >= 9000) return clear_count % 600 == 0;
    return std::find(std::begin(kLevelMarks), std::end(kLevelMarks), clear_count) != std::end(kLevelMarks);
}

}  // namespace vl
