// Snapshots of typical devices as the device layer reports them, and a fixture that polls a list of them
// through a fake backend on a clock the test sets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/pad_kinds.h"
#include "input/pad_poll.h"
#include "config/pad_raw.h"

namespace vl::test {

inline PadRaw device(const char* name, const char* vid_pid, int axes, int buttons, int hats, uint32_t id) {
    PadRaw d;
    d.connected = true;
    d.name = name;
    d.vid_pid = vid_pid;
    d.axis_count = axes;
    d.button_count = buttons;
    d.hat_count = hats;
    d.id = id;
    return d;
}

// A Logitech G29 opened as a plain joystick: steering on axis 0, pedals resting at +1 on axes 1 to 3.
inline PadRaw g29(uint32_t id = 10) {
    PadRaw d = device("Logitech G29 Driving Force Racing Wheel", "046d:c24f", 4, 25, 1, id);
    d.axes[1] = d.axes[2] = d.axes[3] = 1;
    return d;
}

inline PadRaw pedal_set(uint32_t id = 20) {
    PadRaw d = device("Sim Pedals", "16c0:0e01", 3, 0, 0, id);
    d.axes[0] = d.axes[1] = d.axes[2] = 1;
    return d;
}

inline PadRaw h_shifter(uint32_t id = 30) { return device("H Shifter", "16c0:0e02", 0, 8, 0, id); }

inline PadRaw gamepad(uint32_t id = 40, const char* name = "Xbox Wireless Controller") {
    PadRaw d = device(name, "045e:0b13", 6, 11, 1, id);
    d.gamepad = true;
    d.family = "xbox";
    return d;
}

inline PadRaw button_box(uint32_t id = 50) { return device("Button Box", "1234:5678", 2, 32, 0, id); }

// Polls `devices` through the fake backend at the time `now` (seconds).
class PadPollFixture : public ::testing::Test {
protected:
    static inline double now = 100;
    static double clock() { return now; }

    std::vector<PadRaw> devices;

    void SetUp() override {
        now = 100;
        pad_poll_reset();
        pad_backend_clock(&PadPollFixture::clock);
        pad_backend_settle(0.25);
        pad_bindings() = default_pad_bindings();
        wheel_bindings() = default_wheel_bindings();
        pad_script() = PadScript{};
        pad_backend_fake([this](std::vector<PadRaw>& out) { out.insert(out.end(), devices.begin(), devices.end()); });
    }
    void TearDown() override {
        pad_backend_fake(nullptr);
        pad_backend_clock(nullptr);
        pad_poll_reset();
        pad_bindings() = default_pad_bindings();
        wheel_bindings() = default_wheel_bindings();
        pad_script() = PadScript{};
    }

    // One poll at `at` seconds (its log lines kept in `log`).
    PadRaw poll(double at) {
        now = at;
        PadRaw out;
        testing::internal::CaptureStderr();
        pad_poll_raw(out);
        log += testing::internal::GetCapturedStderr();
        return out;
    }

    std::string log;
};

}  // namespace vl::test
