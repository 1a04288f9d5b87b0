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

}  // namespace vl
