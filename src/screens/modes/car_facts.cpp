#include "screens/modes/car_facts.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "data/car_ids.h"
#include "data/msgdb.h"
#include "flow/card/card.h"
#include "flow/driver/flow_race.h"

namespace vl {
namespace {

constexpr int kHpByPower[24] = {360, 400, 420, 450, 470, 500, 530, 550, 580, 600, 620, 640,
                                660, 680, 700, 720, 740, 760, 780, 800, 815, 830, 835, 840};

constexpr int16_t kStockHp[149] = {
    647, 647, 405, 405, 300, 170, 280, 205, 250, 280,  // 0
    272, 272, 165, 128, 280, 280, 280, 280, 280, 280,  // 10
    280, 280, 270, 270, 280, 175, 280, 480, 485, 280,  // 20
    280, 280, 280, 160, 336, 280, 280, 230, 230, 130,  // 30
    250, 205, 333, 333, 469, 445, 440, 308, 280, 280,  // 40
    280, 280, 280, 280, 240, 54,  285, 280, 280, 245,  // 50
    280, 260, 260, 260, 260, 260, 260, 260, 260, 260,  // 60
    260, 280, 280, 110, 130, 130, 315, 130, 175, 150,  // 70
    150, 340, 420, 294, 253, 120, 120, 330, 306, 240,  // 80
    270, 205, 280, 630, 308, 200, 280, 200, 144, 300,  // 90
    340, 420, 405, 306, 144, 277, 360, 591, 235, 525,  // 100
    450, 600, 425, 300, 560, 170, 131, 280, 600, 355,  // 110
    370, 280, 190, 700, 375, 370, 492, 573, 280, 280,  // 120
    64,  242, 570, 205, 573, 280, 580, 330, 360, 350,  // 130
    330, 185, 155, 158, 340, 160, 220, 720, 510,       // 140
};

// Stock figures that the game reads from another car's row.
bool reads_as_29(int id) {
    constexpr int kIds[] = {44, 45, 46, 93, 99, 120, 134, 135};
    return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

int stock_horsepower(const FlowCar& car) {
    int id = car_id_of_visual(car_visual_model_id(car.player_car));
    if (reads_as_29(id)) id = 29;
    if (static_cast<unsigned>(id) > 148u) return 300;
    const int hp = kStockHp[id];
    return hp > 359 ? 300 : hp;
}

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
    return static_cast<unsigned>(car_visual_model_id(car.player_car) - 61) < 10u;
}

int car_horsepower(const FlowCar& car) {
    if (car.tune_power > 24) return 840;
    if (car.tune_power >= 1) return kHpByPower[car.tune_power - 1];
    return stock_horsepower(car);
}

std::string car_status_text(const FlowCar& car) {
    char hp[16];
    std::snprintf(hp, sizeof hp, "%3d", car_horsepower(car));
    const int d = car.tune_handling - car.tune_power;
    const char* balance = d < -6  ? "Brenu_common_1_18"
                          : d < -2 ? "Brenu_common_1_17"
                          : d < 3  ? "Brenu_common_1_16"
                          : d < 7  ? "Brenu_common_1_14"
                                   : "Brenu_common_1_13";
    return msgdb("B051_22_13", {full_width(hp), msgdb(balance)});
}

bool tune_up_cursor_start(const FlowCar& car) {
    return car.tune_power > car.tune_handling && car.tune_power + car.tune_handling < 20;
}

bool car_tune_up(FlowCar& car, bool handling) {
    const int sum = car.tune_power + car.tune_handling;
    if (sum > 33) return false;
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
        if (row.position != position % 100) continue;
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
    if (clear_count >= 9000) return clear_count % 600 == 0;
    return std::find(std::begin(kLevelMarks), std::end(kLevelMarks), clear_count) != std::end(kLevelMarks);
}

}  // namespace vl
