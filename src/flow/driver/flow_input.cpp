/*
 * Looks up a key's lower-case name in a table whose order has to match FlowKey, because the key's
 * value is the index.
 */
#include "flow/driver/flow_input.h"

namespace vl {

const char* flow_key_name(FlowKey key) {
    static const char* const kNames[kFlowKeyCount] = {
        "left", "right", "gas",      "brake",     "card",  "test",  "view",  "intrude", "up",    "down",  "confirm",
        "back", "tab_left", "tab_right", "apply", "gear1", "gear2", "gear3", "gear4",   "gear5", "gear6",
    };
    const int i = static_cast<int>(key);
    return i < kFlowKeyCount ? kNames[i] : "?";
}

}  // namespace vl
