// The player card's records: what the number plates and a race read of a car. The card file and the rest of
// the card come with the menu flow.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

// One car of the card (the card file's keys "region_id", "country" and "plate").
struct FlowCar {
    // The plate's region: a prefecture 1..47 when `country` is "JPN", else a row of the country table.
    int32_t region_id = 0;
    // Three-letter country code ("JPN" for Japan); may be empty.
    std::string country;
    // The plate's characters; when it begins with "," the place name is left out and supplied by the region.
    std::string plate;

    // What a race reads of the car (the card file's "player_car", "driver", "title" ... keys).
    std::string model;          // "player_car": the model key
    std::string driver;         // may be empty: the card's driver then
    std::string status;         // the stored status text
    std::string title;
    int32_t level = 8;
    int32_t tune_power = 0, tune_handling = 0;
    int32_t color = -1, custom_color = 0;
    int32_t neon = 0, wing = 0, aero = 0, bonnet = 0, mirror = 0, trunk = 0;
    int32_t wheel = 0, wheel_color = 0;
    std::string gt_wing;
    int32_t plate_frame = 0, plate_frame_color = 0;
    std::string window_sticker;
    int32_t dressup_point = 0;
    int32_t star_count = 0, wins = 0;
    int32_t medals[4] = {};
    int32_t volume = 2;         // the car's BGM level setting
};

// The car's region text from the game's messages (see region_text).
std::string region_text(const FlowCar& car);
// The car's full plate text: the place prepended to a plate that begins with ",", the place alone for an
// empty plate, any other plate unchanged.
std::string car_plate(const FlowCar& car);

}  // namespace vl
