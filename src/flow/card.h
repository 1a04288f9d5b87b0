// The player card's records. So far only what the number plates need of a car; the card file and the rest
// of the card come with the menu flow.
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
};

// The car's region text from the game's messages (see region_text).
std::string region_text(const FlowCar& car);
// The car's full plate text: the place prepended to a plate that begins with ",", the place alone for an
// empty plate, any other plate unchanged.
std::string car_plate(const FlowCar& car);

}  // namespace vl
