// One controller's raw state as the device layer reports it, and the list of connected devices. Bindings
// read their inputs from here; the polling that fills it is separate.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vl {

enum class PadKind : uint8_t { gamepad = 0, wheel = 1, shifter = 2, pedals = 3, handbrake = 4, other = 5 };

constexpr int kPadRawAxes = 16;
constexpr int kPadRawButtons = 64;
constexpr int kPadRawHats = 4;
constexpr int kPadLayoutAxes = 6;      // left x, left y (up positive), right x, right y, left and right trigger
constexpr int kPadLayoutButtons = 14;  // a b x y lb rb back start l3 r3 up down left right

// Hat direction bits.
constexpr uint8_t kHatUp = 1, kHatRight = 2, kHatDown = 4, kHatLeft = 8;

struct PadRaw {
    bool connected = false;
    bool wheel = false;    // counts as a racing wheel
    bool gamepad = false;  // opened with the gamepad layout: pad_axes and pad_buttons are filled
    PadKind kind = PadKind::gamepad;
    std::string name;
    std::string vid_pid;   // "vvvv:pppp" in lower-case hex; empty when both ids are 0
    std::string guid;      // empty when all zeros
    int32_t ordinal = 1;   // 1 for the first connected device with this base key, 2 for the second ...
    uint32_t id = 0;       // the device layer's instance id
    uint32_t moved = 0xFFFFFFFFu;  // bit i: raw axis i has moved since the device settled
    std::array<float, kPadRawAxes> rest{};
    bool rig = false;      // the main device of the wheel rig
    std::string family;    // gamepad family word, or empty
    std::array<float, kPadLayoutAxes> pad_axes{};
    std::array<uint8_t, kPadLayoutButtons> pad_buttons{};
    int32_t axis_count = 0, button_count = 0, hat_count = 0;
    std::array<float, kPadRawAxes> axes{};         // -1..1
    std::array<uint8_t, kPadRawButtons> buttons{};
    std::array<uint8_t, kPadRawHats> hats{};       // direction bits
    float rig_steer = 0, rig_gas = 0, rig_brake = 0;
};

// One connected device as the settings pages list it.
struct PadDeviceInfo {
    std::string vid_pid, name, key;
    PadKind kind = PadKind::gamepad;
    uint8_t wheel = 0;
    uint8_t in_use = 0;      // read now (or a member of the rig while the rig is read)
    uint8_t rig_member = 0;
    std::string axes_note;   // axes resting far from the centre that no binding explains
};

// The key script's virtual pad, laid over the snapshot of a device that is not a wheel; its steering turns a
// connected wheel instead.
struct PadScript {
    bool active = false;
    std::array<uint8_t, kPadLayoutButtons> buttons{};  // in the order of PadRaw::pad_buttons
    float stick_x = 0, stick_y = 0;                    // laid over the right stick when not 0
    float steer = 0;                                   // laid over a wheel's steering when not 0
};

// Every connected device of the last poll, in the device layer's order.
std::vector<PadRaw>& pad_all();
// The one virtual pad of the key script; all zero at start.
PadScript& pad_script();

}  // namespace vl
