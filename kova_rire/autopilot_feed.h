// The autopilot of the logic host: configured from KOVA_RIRE_AUTOPILOT at start-up, fed by the getters of
// each frame (play state, the player's display, the other cars' displays) and applied to each frame's input
// before it is traced and executed. The same autopilot as the program's native engine.
#pragma once

#include <cstdint>

namespace vl::kova {

// Reads KOVA_RIRE_AUTOPILOT; unset, empty or "0" leaves the autopilot off.
void autopilot_configure();
bool autopilot_on();

// What the getters told: the play state, the player's display when shown, car `slot` (1 to 15) shown or not.
void autopilot_play_state(uint32_t state);
void autopilot_my_display(const uint8_t* display);
void autopilot_car(int slot, bool shown, const uint8_t* display);

// Rewrites the 24-byte input from the player car (the module's pointer at `car_slot`, null without one) and
// the module's GetInfoLine.
void autopilot_apply(uint8_t* input, const uint8_t* car_slot);

}  // namespace vl::kova
