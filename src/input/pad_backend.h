// The controller device layer over SDL's joystick, game controller and haptic subsystems: opens and closes
// devices as they come and go (polled, without events), reads each open device into a snapshot, drives a
// wheel's constant force and damper and a pad's rumble motors. Devices are addressed by SDL's joystick
// instance id (PadRaw::id). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/pad_raw.h"

namespace vl {

// Appends one snapshot per open device (nothing when SDL could not start).
void pad_backend_poll(std::vector<PadRaw>& out);

struct PadWheelForce {
    float force = 0;   // -1..1
    float damper = 0;  // 0..1
};
// True while the device's forces are being driven.
bool pad_backend_wheel_force(unsigned id, const PadWheelForce& f);
// Stops the running effects of every opened wheel.
void pad_backend_wheel_stop();
// Motor levels 0..1 for `ms` milliseconds; true when SDL took the rumble or the trigger rumble.
bool pad_backend_rumble(unsigned id, float low, float high, float left_trigger, float right_trigger, int ms);
// Stops the rumble of every open device.
void pad_backend_rumble_stop();

struct PadHapticInfo {
    bool opened = false, constant = false, damper = false, rumble = false, trigger_rumble = false;
    std::string note;  // why there are no forces
};
PadHapticInfo pad_backend_haptic_info(unsigned id);

// A virtual controller of SDL's own (a gamepad with the standard layout), for unattended runs: it comes and
// is read like a plugged-in pad, so scripted input takes the path of a real device. False (with one log
// line) when SDL cannot give one.
bool pad_backend_attach_virtual();
// Sets a button of the virtual controller, in the snapshot's layout order (a, b, x, y, lb, rb, back, start,
// l3, r3, up, down, left, right); nothing before it is attached.
void pad_backend_virtual_button(int layout_button, bool down);
// Sets its right stick (where the key script's stick lies), -1..1 each, up positive.
void pad_backend_virtual_stick(float x, float y);

// Retry bookkeeping: a device that will not open is tried again after a growing pause; devices that went
// away are remembered for a while so that a notice can say which. Times are steady-clock seconds.
struct PadUpkeep {
    struct Fail {
        uint32_t id = 0;
        int32_t tries = 0;
        double next_try = 0;
    };
    struct Lost {
        std::string name;
        double since = 0;
        int32_t tries = 0;  // milestones passed
    };
    static constexpr double kLostTries[3] = {3, 10, 30};

    std::vector<Fail> failures;
    std::vector<Lost> lost;
    std::vector<std::string> names;  // the device names of the previous step
    double change = -1;              // time of the last device-change notice

    bool may_open(uint32_t id, double now) const;
    // Records a failed open; answers the try number (1 for the first).
    int open_failed(uint32_t id, double now);
    void opened(uint32_t id);
    // Forgets the failures of ids no longer listed.
    void listed(const std::vector<uint32_t>& ids);
    void device_change(double now);
    // 2 when a lost device passed a milestone, 1 when a change notice is 2.5 s old, else 0; either forgets
    // every failure so that devices are tried again at once.
    int step(const std::vector<std::string>& present, double now);
    std::string lost_text() const;
};

}  // namespace vl
