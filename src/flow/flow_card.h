// The player card in memory. So far its counts and cars; the built-in card, the card file and the ranking
// come with the rest of the menu-flow subsystem.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flow/card.h"

namespace vl {

struct FlowCard {
    std::string driver;
    std::vector<FlowCar> cars;
    int32_t tickets = 3;       // full-tune tickets
    int32_t tickets_600 = 0;   // 600 HP tickets
    int32_t play_count = 0;
    std::vector<int32_t> confirmed_tutorials;

    // A card without a driver name, cars or seen tutorials, with the two ticket counts.
    static FlowCard new_card(int tickets, int tickets_600);
};

}  // namespace vl
