/*
 * Turns a car's tune into a horsepower figure and a balance message, then puts both into one
 * status line. A power tune of 1 or more decides the horsepower alone; otherwise the model key
 * leads through its visual model number to a car id and a row of stock figures. Both tables are
 * indexed directly, so the range checks before each read must stay.
 */
#include "flow/card/car_status.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "data/car_ids.h"
#include "data/msgdb.h"
#include "flow/card/card.h"
#include "flow/card/car_sheet_ids.h"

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
    // Must come before the table read: id 44 takes row 29 and gives 280, where its own 469 would
    // end as 300.
    if (reads_as_29(id)) id = 29;
    // The unsigned cast makes a negative id huge, so one test rejects both ends of the table.
    if (static_cast<unsigned>(id) > 148u) return 300;
    const int hp = kStockHp[id];
    // Figures of 360 and up are shown as 300: row 0 (647) gives 300, row 34 (336) stays.
    return hp > 359 ? 300 : hp;
}

}  // namespace

int car_horsepower(const FlowCar& car) {
    if (car.tune_power > 24) return 840;
    if (car.tune_power >= 1) return kHpByPower[car.tune_power - 1];
    return stock_horsepower(car);
}

std::string car_status_text(const FlowCar& car) {
    char hp[16];
    std::snprintf(hp, sizeof hp, "%3d", car_horsepower(car));
    // Positive when handling leads. Handling 10 with power 17 gives -7, the first message; equal
    // tunes give 0, the middle one, which covers -2 to 2.
    const int d = car.tune_handling - car.tune_power;
    const char* balance = d < -6  ? "Brenu_common_1_18"
                          : d < -2 ? "Brenu_common_1_17"
                          : d < 3  ? "Brenu_common_1_16"
                          : d < 7  ? "Brenu_common_1_14"
                                   : "Brenu_common_1_13";
    return msgdb("B051_22_13", {full_width(hp), msgdb(balance)});
}

}  // namespace vl
