// What the trial screens read of the other machines on the LAN link: per node its presence, versus sync
// id, trial count and text, car message, activity and event mode, as their status messages tell.
#pragma once

#include <cstdint>
#include <string>

namespace vl::net {

struct TrialNode {
    bool present = false;
    int32_t sync_id = -1;
    int32_t count = 0;
    std::string text;
    std::string car;      // the node's VsCar message
    int32_t activity = 0;  // 3 attract, 4 menus, 5 race
    int32_t event_mode = -1;
};

struct TrialNodes {
    int32_t own_node = -1;
    TrialNode nodes[4];
};

}  // namespace vl::net
