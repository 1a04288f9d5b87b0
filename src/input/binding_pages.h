// The controller and wheel pages of the pause menu: their rows (one per input slot; on the wheel page with
// what the rig reads now, then the connected devices), what activating a row does, and capturing the
// control that should drive a slot. The controller page edits the live [pad] bindings through the menu
// pad's gamepad layout, the wheel page the live [wheel] bindings through any device's own controls. The
// pause menu holds the capture state and calls these; each answers whether the bindings changed, after
// which the menu applies them. Main thread only.
//
// Row ids: 200 + slot on the controller page, 300 + slot on the wheel page, 400 + device index, 7 reset to
// the defaults, 8 back.
#pragma once

#include <string>
#include <vector>

#include "config/options.h"
#include "config/pad_raw.h"

namespace vl {

constexpr int kBindPageController = 2;  // the pause menu's page numbers
constexpr int kBindPageWheel = 3;
constexpr int kBindRowReset = 7, kBindRowBack = 8;
constexpr int kBindRowPad = 200, kBindRowWheel = 300, kBindRowDevice = 400;
constexpr double kBindCaptureSeconds = 8;

struct BindRow {
    std::string caption;
    std::string value;  // empty for reset and back
    int id = 0;
};

// A capture of a controller or wheel row; `capture` -1 when none runs.
struct BindCapture {
    int capture = -1;
    double capture_deadline = 0;
    PadRaw capture_base;                 // the menu pad when a controller capture armed
    std::vector<PadRaw> capture_bases;   // every device when a wheel capture armed
    bool capture_armed = false;
    bool active() const { return capture >= kBindRowPad; }
};

// "shift_up" -> "Shift up", translated.
std::string bind_pretty(const std::string& slot_name);

// The rows of the controller page (the 14 slots that are not wheel-only) and of the wheel page (all 22,
// the devices or "no controller connected"), each followed by reset and back. `capture` is the row id
// being captured, or -1.
std::vector<BindRow> controller_rows(const PadBindings& pad, int capture);
std::vector<BindRow> wheel_rows(const PadBindings& wheel, int capture);
std::vector<BindRow> bind_rows(int page, const AppOptions& live, int capture);

// Activating a row of a binding page (id 7, 200 and above): reset to the defaults (keeping the device
// texts), show a device's details in `status`, or start a capture. True when the bindings changed.
bool bind_activate(int page, int id, AppOptions& live, BindCapture& cap, std::string& status);
// A key while a capture runs: Escape cancels, Backspace (and Delete on the controller page) binds "none",
// Delete on the wheel page "auto"; other keys and repeats are ignored. True when the bindings changed.
bool bind_capture_key(int code, bool repeat, AppOptions& live, BindCapture& cap, std::string& status);
// One picture of a capture with the menu pad's state `raw` at `now` seconds: arms on the first call, then
// looks for a new control until the 8 seconds run out. True when a control was bound (the caller then
// takes the pad's current buttons as already seen, so the press does not also act in the menu).
bool bind_capture_pad(const PadRaw& raw, double now, AppOptions& live, BindCapture& cap, std::string& status);

}  // namespace vl
