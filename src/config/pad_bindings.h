// Controller bindings: the 22 input slots, the sources bound to each, and their text form (the values under
// [pad] and [wheel]): "auto", "none", or sources joined by ", ". A source is an input ("axis2", "button3",
// "hat0_up", or a gamepad-layout name such as "left_x" or "a") with an optional leading "-" (a reversed
// axis), for a raw axis an optional range "(released..pressed)", and an optional "@device".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/pad_raw.h"

namespace vl {

struct PadSource {
    bool is_axis = false;  // gives an axis value; false: pressed or not
    int32_t index = 0;     // raw axis 0..15, button 0..63, hat 0..3, or gamepad-layout axis 0..5 / button 0..13
    bool negate = false;   // the axis is read reversed
    bool raw = false;      // one of the device's own numbered controls; false: a gamepad-layout name
    uint32_t hat_bit = 0;  // a hat direction: 1 up, 2 right, 4 down, 8 left
    float lo = 0;          // the end of the range that reads 0 (released)
    float hi = 0;          // the end that reads 1 (pressed); lo == hi: no range
    std::string device;    // the text after "@"; empty: any device
};

constexpr int kPadSlotCount = 22;

struct PadBindings {
    // The source lists; every access by slot number goes through the slot list's `member`.
    std::vector<PadSource> steer, gas, brake, clutch, left, right, shift_up, shift_down, camera, restart, card,
        test, view, intrude, menu, gear1, gear2, gear3, gear4, gear5, gear6, gear_r;
    uint32_t auto_mask = 0;        // bit n: slot n takes the device's built-in layout ("auto")
    float deadzone = 0.08f;        // a gamepad's stick dead zone, or a wheel's centre dead zone
    float gas_deadzone = 0.02f;    // the pedals' first travel that still counts as released
    float brake_deadzone = 0.02f;
    float clutch_deadzone = 0.05f;
    float wheel_lock = 135;        // the game's full steering lock, degrees each way
    float rotation = 900;          // the wheel's own turn, degrees lock to lock
    bool shifter_clutch = false;   // an H-shifter's gear engages only with the clutch past half way
    std::string device = "auto";   // [pad] device: "auto", "off" or a device text
    std::string devices;           // [wheel] devices: more racing wheels, "vvvv:pppp" joined by ", "
};

struct PadSlot {
    const char* name;  // the configuration key
    std::vector<PadSource> PadBindings::*member;
    bool wheel_only;   // exists only under [wheel]
    bool analog;       // takes a value; capture takes axes for it
};

// The 22 slots in slot-number order: steer, gas, brake, clutch, left, right, shift_up, shift_down,
// gear1..gear6, gear_r, camera, restart, card, test, view, intrude, menu.
const std::vector<PadSlot>& pad_slot_list();
// The slot number of a name (exact, case-sensitive), or -1.
int pad_slot_index(const char* name);
int pad_slot_index(const std::string& name);
// The source list of a slot; the slot must be valid.
std::vector<PadSource>& pad_slot_sources(PadBindings& b, int slot);
const std::vector<PadSource>& pad_slot_sources(const PadBindings& b, int slot);

// "auto", "none" or the sources joined by ", "; empty for a slot out of range.
std::string pad_slot_text(const PadBindings& b, int slot);
// Replaces one slot from text. False when a piece is no source (the first such piece goes to `error`; the
// good pieces are kept) or the slot is out of range (nothing changes then).
bool pad_slot_parse(PadBindings& b, int slot, const std::string& text, std::string* error);

// One source, and its input part (without "@device"). On failure the source is left unspecified.
bool pad_source_parse(const std::string& text, PadSource& source);
bool pad_source_parse_input(const std::string& text, PadSource& source);
std::string pad_source_name(const PadSource& source);
std::string pad_source_input_name(const PadSource& source);

// The source's value in a snapshot: 0..1 for buttons, hats and ranges, -1..1 for axes.
float pad_source_value(const PadRaw& raw, const PadSource& source, float deadzone);

// A device's key: vendor:product, else GUID, else name; "#" and the ordinal from the second alike on.
std::string pad_device_spec(const PadRaw& raw);
// A device text (vendor:product or GUID, optionally "#N", or a part of the name) names this device.
bool pad_device_match(const PadRaw& raw, const std::string& text);
std::string pad_device_key(const PadDeviceInfo& info);
// The name of the first device of the last poll that the text names, else the text itself.
std::string pad_device_label(const std::string& text);

}  // namespace vl
