// The menu keys every screen's step reads.
#pragma once

#include <cstdint>

namespace vl {

enum class FlowKey : uint8_t {
    left, right, gas, brake, card, test, view, intrude, up, down, confirm, back, tab_left, tab_right, apply,
    gear1, gear2, gear3, gear4, gear5, gear6,
};
constexpr int kFlowKeyCount = 21;

// The lower-case name of the key ("left", ... "gear6"); "?" beyond the last key.
const char* flow_key_name(FlowKey key);

// The menu input of one flow step: held and newly pressed state of each key (indexed by FlowKey), the
// steering, and the gear lever (0 none, 1..6 for the first held gear key).
struct FlowInput {
    uint8_t held[kFlowKeyCount] = {};
    uint8_t pressed[kFlowKeyCount] = {};
    float steer = 0;
    int32_t lever = 0;
    bool lever_changed = false;
};

}  // namespace vl
