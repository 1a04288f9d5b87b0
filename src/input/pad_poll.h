// Reading the controllers once per picture: the main device's raw snapshot, its mapped state, the list of
// devices and the menu navigation bits. The device layer that polls real controllers comes with the rest of
// the input subsystem; until it exists pad_all() stays empty and nothing is connected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/pad_bindings.h"
#include "input/pad_raw.h"

namespace vl {

// The mapped state of the main device (one device on its own; the merged wheel rig comes with the rest of
// the input subsystem).
struct PadState {
    bool connected = false;
    std::string name;
    bool wheel = false;
    float steer = 0, gas = 0, brake = 0, clutch = 0;
    uint8_t buttons[kPadSlotCount] = {};  // by slot number; 1 while pressed
    uint32_t bound = 0;                   // bit n: slot n has a source
    uint8_t menu() const;                 // the menu slot's byte
};

// The main device: the first connected device of pad_all(), or a disconnected snapshot.
void pad_poll_raw(PadRaw& raw);
// The device through its own bindings (pad_profile); the default state when it is not connected.
PadState pad_map(const PadRaw& raw);
// Every connected device of the last poll.
std::vector<PadDeviceInfo> pad_devices();
// Menu navigation bits: bits 0..13 the gamepad-layout buttons, 14..17 the left stick past 0.5 (up, down,
// left, right), 18..21 the first hat (up, right, down, left); 0 when nothing is pressed.
uint32_t pad_menu_bits(const PadRaw& raw);

}  // namespace vl
