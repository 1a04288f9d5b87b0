// Binding capture: "the control that was just pressed or moved", found by comparing the snapshot (or the
// device list) from when the capture began with the current one, turned into a binding source. A pedal-like
// slot asks for pedal mode, which records an axis's travel as a range.
#pragma once

#include <vector>

#include "config/pad_bindings.h"
#include "config/pad_raw.h"

namespace vl {

// One device: gamepad-layout controls, or with `raw_mode` the device's own buttons, hats and axes. On success
// `out` is overwritten (no device text).
bool pad_capture(const PadRaw& before, const PadRaw& now, bool raw_mode, bool pedal, PadSource& out);
// All devices (as pad_all() lists them): the first current device that yields a source wins, and the source
// names it by its key. `out` is left alone when nothing is found.
bool pad_capture_any(const std::vector<PadRaw>& before, const std::vector<PadRaw>& now, bool pedal,
                     PadSource& out);

}  // namespace vl
