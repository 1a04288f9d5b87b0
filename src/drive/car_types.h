// The race logic's car types (ECarType) by name.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

inline constexpr int kCarTypeCount = 147;  // ECarType 0..146

// The ECarType names, index 0 ("NONE") to 146.
extern const char* const kCarTypes[kCarTypeCount];

// The ECarType name for 0..146 ("NONE" for 0), the empty text for any other number. Static text.
const char* ecartype_name(int type);

// The player-car model folder of a type: "PLC_" and its name when the game has that folder under
// car_data/playerCar, else the first folder whose car is of that type; empty outside 1..146 or when none is.
std::string player_car_of(int type);

}  // namespace vl
