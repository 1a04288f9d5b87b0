// The game's car and story text files as the drive configuration reads them, written into a fake game
// folder: car specifications, tyre position and tyre model files, the tyre definitions, player-car folders
// and the story series file.
#pragma once

#include <string>
#include <vector>

#include "fixtures/fake_game.h"

namespace vl::test {

struct TestCar {
    std::string folder;            // "PLC_X"
    int model_id = 8;              // -1 writes a specification without a ModelID
    std::vector<float> tire_pos;   // the TirePos table (12 numbers for a readable car)
    std::string width_entries;     // the text inside the tire_width braces, e.g. "0.5, TIRE_WIDTH_SCALE_WIDE,"
    float outside_front = 6.0f;
    float outside_rear = 6.5f;
    bool player_folder = true;     // car_data/playerCar/<folder> exists
    std::string tree = "data";     // "data" or "data_jp"
};

// A car whose tyre numbers are easy to check: TirePos 0..11 -> N[k] = k + 0.25, widths 1.0 and 1.0.
TestCar plain_car(const std::string& folder, int model_id);

void write_car(const FakeGame& game, const TestCar& car);
// TireDefine.lua with TIRE_WIDTH_SCALE_WIDE = 1.5 and TIRE_WIDTH_SCALE_NARROW\t= 0.75.
void write_tire_define(const FakeGame& game);
// A charCar folder of a story rival ("CRC_<model>_<who>"), as the story rival table reads it.
void write_rival_car_folder(const FakeGame& game, const std::string& folder);

// One section of the story series file.
struct TestEpisode {
    std::string name;                // "009A"
    std::string race_field;          // e.g. "RF_009A,\tKgUp_Shibaura  12"
    int rivals = 0;
    std::vector<std::string> who;    // rival lines (first word = the rival's name)
};
void write_story_file(const FakeGame& game, const std::vector<TestEpisode>& episodes);

}  // namespace vl::test
