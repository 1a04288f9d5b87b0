/*
 * Compares an earlier snapshot with the current one and turns a fresh press or a large axis move
 * into a PadSource. Buttons are tried before axes, with a raw device's hats in between, so a press
 * wins over an axis that moved at the same time. In a device list, each current device is matched
 * to its earlier snapshot by key and read by layout or raw according to its gamepad flag. No state
 * is kept here: the caller holds the starting snapshots.
 */
#include "input/pad_capture.h"

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

// A reading that is no number counts as the centre.
float finite(float v) { return std::isfinite(v) ? v : 0.0f; }

bool capture_layout(const PadRaw& before, const PadRaw& now, PadSource& out) {
    for (int i = 0; i < kPadLayoutButtons; ++i)
        if (now.pad_buttons[i] && !before.pad_buttons[i]) {
            out = PadSource{};
            out.index = i;
            return true;
        }
    for (int i = 0; i < kPadLayoutAxes; ++i) {
        const float v = finite(now.pad_axes[i]);
        // The change must pass 0.6, not the position, so a trigger already held when the capture
        // began is not taken: from 0.9 to 1 is a change of 0.1.
        if (std::fabs(v - finite(before.pad_axes[i])) <= 0.6f) continue;
        out = PadSource{};
        out.is_axis = true;
        out.index = i;
        out.negate = i < 4 && v < 0;  // a stick pushed left or down; never a trigger
        return true;
    }
    return false;
}

bool capture_raw(const PadRaw& before, const PadRaw& now, bool pedal, PadSource& out) {
    const int buttons = std::clamp(now.button_count, 0, kPadRawButtons);
    for (int i = 0; i < buttons; ++i)
        if (now.buttons[i] && !before.buttons[i]) {
            out = PadSource{};
            out.raw = true;
            out.index = i;
            return true;
        }
    const int hats = std::clamp(now.hat_count, 0, kPadRawHats);
    for (int i = 0; i < hats; ++i)
        for (uint32_t bit : {kHatUp, kHatRight, kHatDown, kHatLeft})
            if ((now.hats[i] & bit) && !(before.hats[i] & bit)) {
                out = PadSource{};
                out.raw = true;
                out.index = i;
                out.hat_bit = bit;
                return true;
            }
    const int axes = std::clamp(now.axis_count, 0, kPadRawAxes);
    const float threshold = pedal ? 0.9f : 0.4f;
    int best = -1;
    float change = 0;
    for (int i = 0; i < axes; ++i) {
        const float c = finite(now.axes[i]) - finite(before.axes[i]);
        // The widest change wins, and on a tie the lower index: with 0.5 on axis 0 and 0.8 on axis
        // 2, axis 2 is taken.
        if (std::fabs(c) >= threshold && std::fabs(c) > std::fabs(change)) {
            best = i;
            change = c;
        }
    }
    if (best < 0) return false;
    const float b = finite(before.axes[best]);
    const float s = change > 0 ? 1.0f : -1.0f;
    PadSource src;
    src.is_axis = true;
    src.raw = true;
    src.index = best;
    if (pedal || std::fabs(b) > 0.5f) {
        // An axis at rest at an end (a pedal) is recorded as a range from there to where it went.
        const float lo = pedal ? (b < -0.5f ? -1.0f : b > 0.5f ? 1.0f : 0.0f) : (b < 0 ? -1.0f : 1.0f);
        // An axis near an end that moved further into it gives no range: from -0.55 to -1 both
        // ends would be -1. A pedal going from -1 to 1 gives lo -1 and hi 1.
        if (lo == s) return false;
        src.lo = lo;
        src.hi = s;
    } else {
        src.negate = change < 0;
    }
    out = src;
    return true;
}

}  // namespace

bool pad_capture(const PadRaw& before, const PadRaw& now, bool raw_mode, bool pedal, PadSource& out) {
    return raw_mode ? capture_raw(before, now, pedal, out) : capture_layout(before, now, out);
}

bool pad_capture_any(const std::vector<PadRaw>& before, const std::vector<PadRaw>& now, bool pedal,
                     PadSource& out) {
    for (const PadRaw& d : now) {
        const std::string key = pad_device_spec(d);
        const auto was = std::find_if(before.begin(), before.end(),
                                      [&](const PadRaw& b) { return pad_device_spec(b) == key; });
        // A device that came after the capture began has nothing to be compared with, so what it
        // holds down is not mistaken for a press.
        if (was == before.end()) continue;
        PadSource src;
        if (!pad_capture(*was, d, !d.gamepad, pedal, src)) continue;
        src.device = key;
        out = src;
        return true;
    }
    return false;
}

}  // namespace vl
