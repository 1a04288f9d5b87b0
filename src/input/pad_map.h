// The controller state the game reads (PadState): raw snapshots mapped through the per-slot bindings. Several
// devices can make one driving rig (a wheel's steering, a separate pedal set, a shifter, a handbrake); each
// slot's sources are resolved to (device, source) pairs and combined.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/pad_bindings.h"
#include "config/pad_raw.h"

namespace vl {

struct PadState {
    bool connected = false;
    std::string name;      // the read device, or the rig's main device
    float steer = 0;       // -1..1
    float gas = 0, brake = 0, clutch = 0;  // 0..1 after their dead zones
    bool shift_up = false, shift_down = false, camera = false, restart = false, card = false, test = false,
         view = false, intrude = false, left = false, right = false, menu = false;
    bool wheel = false;       // mapped in wheel mode (a wheel, or the rig)
    bool steer_rire = false;  // false while every steering source is a raw axis that has not moved yet
    uint32_t steer_device = 0;   // backend id of the wheel whose axis steers; 0 for none
    float steer_position = 0;    // that axis times the wheel scale, before the dead zone
    float steer_sign = 1;        // -1 when that source is reversed
    uint32_t bound = 0;          // bit n: slot n has a source
    int32_t gear = -2;           // -2 no gear slot bound, -1 neutral, 0..5 gear1..gear6
    bool clutch_gate = false;    // a new gear needs the clutch past half way
};

// Polls (pad_poll_raw) and maps the chosen device; answers whether it is connected.
bool pad_poll(PadState& out);
// A snapshot: the rig through the [wheel] bindings when it is the rig's snapshot of the last poll, else the
// device on its own through pad_profile; the default state when not connected.
PadState pad_map(const PadRaw& raw);
// A snapshot on its own through the given bindings.
PadState pad_map(const PadRaw& raw, const PadBindings& b);
// The rig of the last poll's devices through the given bindings.
PadState pad_rig_map(const PadBindings& b);
// For the settings pages: which sources feed a slot ("button3 @ Pedals, ..."), and which slots a device
// (by its key) serves ("gas, brake, gears 1-6").
std::string pad_rig_sources(const PadBindings& b, int slot);
std::string pad_rig_uses(const PadBindings& b, const std::string& key);

// The rig's building blocks, shared with the poll.
struct PadEval {
    const PadRaw* device;
    PadSource source;
};
// Wheels, shifters, pedals and handbrakes, and any device a source of the bindings names.
bool pad_rig_member(const PadBindings& b, const PadRaw& raw);
// One slot's (device, source) pairs; "auto" slots take each device's built-in layout.
std::vector<PadEval> pad_resolve(std::span<const PadRaw> devices, const PadBindings& b, int slot, bool rig);
// The rig mapped with `main` as its main device; the default state when `main` is not a device.
PadState pad_rig_map_of(std::span<const PadRaw> devices, const PadBindings& b, int main);
// All slots over the devices; `main` names the state (null or no device: the default state).
PadState pad_map_devs(std::span<const PadRaw> devices, const PadBindings& b, bool rig, bool wheel,
                      const PadRaw* main);

}  // namespace vl
