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

}  // namespace vl
