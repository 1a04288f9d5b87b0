// Reading the controllers: one poll reads every device (through the SDL backend, the VL_PAD_FAKE list or an
// installed fake), classifies and tracks each (rest values, moved axes, activity), chooses the device the
// game reads (a device named in [pad] device, else the device used last: the wheel rig or a gamepad) and
// answers its snapshot, with the key script's virtual pad laid over it. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "input/menu_input.h"
#include "input/pad_map.h"
#include "config/pad_raw.h"

namespace vl {

// Polls (at most once a millisecond; later calls answer the cached snapshot) and fills `out` with the chosen
// device's snapshot; answers whether it is connected.
bool pad_poll_raw(PadRaw& out);
// The last real poll's snapshot, without polling and without the script pad.
bool pad_last(PadRaw& out);
// The connected devices of the last poll, described for the settings pages.
std::vector<PadDeviceInfo> pad_devices();
// The index in pad_all() of the device the last poll chose (the rig's main device for the rig), or -1.
int pad_main();

// A function that fills the device list in place of the backend (null removes it); the next call polls.
using PadFakeBackend = std::function<void(std::vector<PadRaw>&)>;
void pad_backend_fake(PadFakeBackend fn);
// The time after a device appears during which its axes settle (0.25 s by default).
void pad_backend_settle(double seconds);
// The clock of the poll and the backend, in seconds (null: the steady clock).
void pad_backend_clock(double (*now)());
double pad_clock_now();
// Forgets every device, track and choice and reads VL_PAD_FAKE again at the next poll.
void pad_poll_reset();

// The devices of a VL_PAD_FAKE text ("g29, hgp, mad68, dualsense"), appended to `out`.
void pad_fake_devices(const std::string& text, std::vector<PadRaw>& out);

}  // namespace vl
