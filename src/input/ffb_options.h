// The process-wide force-feedback and rumble settings, copied whole from the options at start and by the
// pause menu. The forces themselves come with the rest of the controller subsystem.
#pragma once

#include <cstdint>

namespace vl {

struct FfbOptions {
    bool ffb = true;
    int32_t ffb_strength = 70;   // percent of the cabinet's high level, used clamped to 0..100
    int32_t ffb_spring = 100;    // percent, used clamped to 0..200
    int32_t ffb_damper = 100;    // percent, used clamped to 0..200
    bool ffb_reverse = false;
    bool rumble = true;
    int32_t rumble_strength = 70;  // percent, used clamped to 0..100
    bool rumble_triggers = true;
};

FfbOptions& ffb_options();

}  // namespace vl
