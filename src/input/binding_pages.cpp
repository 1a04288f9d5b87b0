/*
 * Builds the rows of the two binding pages, turns an activated row into an action, and runs the
 * capture that ties a control to a slot. The row id carries the control flow: bind_activate stores
 * it in the BindCapture, and the two capture functions turn it back into a slot and a choice
 * between the live pad and wheel bindings. bind_activate has to come first, then bind_capture_pad
 * arms on one picture and searches on later ones, while bind_capture_key can end the capture at
 * any point. A return of true tells the caller that the bindings changed.
 */
#include "input/binding_pages.h"

#include <cctype>
#include <cstdio>

#include "config/pad_bindings.h"
#include "config/pad_kinds.h"
#include "data/lang.h"
#include "input/pad_capture.h"
#include "input/pad_map.h"
#include "input/pad_poll.h"
#include "platform/keys.h"

namespace vl {

namespace {

// `fmt` must take exactly one double; text beyond 31 characters is cut off.
std::string format(const char* fmt, double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

BindRow reset_row() { return {tr("Reset to the defaults"), "", kBindRowReset}; }
BindRow back_row() { return {tr("Back"), "", kBindRowBack}; }

// What the rig reads now for a slot, or empty.
std::string live_reading(const std::string& name, const PadState& rig) {
    if (name == "steer") return format("%+4.0f%%", rig.steer * 100.0);
    if (name == "gas") return format("%3.0f%%", rig.gas * 100.0);
    if (name == "brake") return format("%3.0f%%", rig.brake * 100.0);
    if (name == "clutch") return format("%3.0f%%", rig.clutch * 100.0);
    if (name == "gear_r") return rig.gear == -1 ? "[N/R]" : "";
    // rig.gear counts the forward gears from 0, so "gear1" is marked at 0 and "gear6" at 5, with
    // -1 left for reverse. The length test keeps "gear_r" out.
    if (name.size() == 5 && name.compare(0, 4, "gear") == 0 && name[4] >= '1' && name[4] <= '6')
        return rig.gear == name[4] - '1' ? "[*]" : "";
    return "";
}

std::string kind_word(PadKind kind) {
    switch (kind) {
    case PadKind::gamepad: return tr("gamepad");
    case PadKind::wheel: return tr("wheel");
    case PadKind::shifter: return tr("shifter");
    case PadKind::pedals: return tr("pedals");
    case PadKind::handbrake: return tr("handbrake");
    default: return tr("joystick");
    }
}

// The part of the key from '#' on is added to the caption, so two devices with the same ids but
// different suffixes can be told apart in the list. A device outside the rig shows why it is not
// read here instead of its uses.
BindRow device_row(const PadDeviceInfo& d, int index, const PadBindings& wheel) {
    BindRow row;
    row.id = kBindRowDevice + index;
    row.caption = d.name;
    if (!d.vid_pid.empty()) {
        const size_t hash = d.key.find('#');
        row.caption += " [" + d.vid_pid + (hash == std::string::npos ? "" : d.key.substr(hash)) + "]";
    }
    if (d.rig_member) {
        const std::string uses = pad_rig_uses(wheel, d.key);
        row.value = kind_word(d.kind) + ": " + (uses.empty() ? tr("nothing bound yet") : uses);
    } else {
        row.value = d.kind != PadKind::gamepad ? tr("not read (not a wheel)") : tr("gamepad: Controller Bindings");
    }
    if (!d.axes_note.empty()) row.value += "; " + tr("stuck: $1", {d.axes_note});
    return row;
}

// The slot of a capture's row id, or -1.
int capture_slot(int capture) {
    // Subtracts the base of the page the id belongs to: 205 and 305 both give slot 5. The range
    // tests reject -1, the reset and back ids, device rows from 400 up, and ids past the last slot
    // such as 299.
    const int slot = capture - (capture < kBindRowWheel ? kBindRowPad : kBindRowWheel);
    return capture >= kBindRowPad && capture < kBindRowDevice && slot < kPadSlotCount ? slot : -1;
}

// Looks only at which side of 300 the id lies, so the caller has to pass a real capture id; -1
// would pick the pad bindings.
PadBindings& capture_bindings(AppOptions& live, int capture) {
    return capture < kBindRowWheel ? live.pad : live.wheel;
}

}  // namespace

// The lookup in the language table uses the finished English caption, not the slot name, so
// renaming a slot also changes the text that needs a translation. Only a plain a-z first letter is
// raised.
std::string bind_pretty(const std::string& slot_name) {
    std::string out = slot_name;
    for (char& c : out)
        if (c == '_') c = ' ';
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return tr(out);
}

std::vector<BindRow> controller_rows(const PadBindings& pad, int capture) {
    std::vector<BindRow> rows;
    const std::vector<PadSlot>& slots = pad_slot_list();
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].wheel_only) continue;
        // The id uses the index in the full slot list, not the row's position. Skipped wheel-only
        // slots therefore leave gaps in the ids, and capture_slot still finds the right slot.
        const int id = kBindRowPad + static_cast<int>(i);
        rows.push_back({bind_pretty(slots[i].name),
                        capture == id ? tr("press a button or move a stick...")
                                      : pad_slot_text(pad, static_cast<int>(i)),
                        id});
    }
    rows.push_back(reset_row());
    rows.push_back(back_row());
    return rows;
}

std::vector<BindRow> wheel_rows(const PadBindings& wheel, int capture) {
    std::vector<BindRow> rows;
    // The rig is read once, so the readings on the page come from the same moment.
    const PadState rig = pad_rig_map(wheel);
    const bool present = rig.connected;
    const std::vector<PadSlot>& slots = pad_slot_list();
    for (size_t i = 0; i < slots.size(); ++i) {
        const int slot = static_cast<int>(i);
        BindRow row{bind_pretty(slots[i].name), "", kBindRowWheel + slot};
        if (capture == row.id) {
            row.value = slots[i].analog ? tr("move it all the way (a pedal: press it down)...") : tr("press it...");
        } else {
            std::string sources = pad_rig_sources(wheel, slot);
            if (sources.empty()) sources = tr("none");
            // auto_mask holds one bit per slot, slot 5 being 0x20. An automatic slot names its
            // sources only while the rig is connected.
            if (wheel.auto_mask & (1u << slot))
                row.value = present ? "auto (" + sources + ")" : "auto";
            else
                row.value = sources;
            if (present) {
                const std::string reading = live_reading(slots[i].name, rig);
                if (!reading.empty()) row.value += "   " + reading;
            }
        }
        rows.push_back(std::move(row));
    }
    const std::vector<PadDeviceInfo> devices = pad_devices();
    // The id holds the position in this list, which is fetched anew when the row is activated, so
    // it is valid only as long as the devices stay the same.
    for (size_t i = 0; i < devices.size(); ++i) rows.push_back(device_row(devices[i], static_cast<int>(i), wheel));
    // The placeholder takes the id of device 0; activating it finds an empty list in bind_activate
    // and does nothing.
    if (devices.empty()) rows.push_back({tr("no controller connected"), "", kBindRowDevice});
    rows.push_back(reset_row());
    rows.push_back(back_row());
    return rows;
}

std::vector<BindRow> bind_rows(int page, const AppOptions& live, int capture) {
    if (page == kBindPageWheel) return wheel_rows(live.wheel, capture);
    if (page == kBindPageController) return controller_rows(live.pad, capture);
    return {};
}

bool bind_activate(int page, int id, AppOptions& live, BindCapture& cap, std::string& status) {
    if (id == kBindRowReset) {
        if (page == kBindPageWheel) {
            // The device text is kept across the reset because it says which hardware is used, not
            // which control drives a slot.
            const std::string devices = live.wheel.devices;
            live.wheel = default_wheel_bindings();
            live.wheel.devices = devices;
        } else if (page == kBindPageController) {
            const std::string device = live.pad.device;
            live.pad = default_pad_bindings();
            live.pad.device = device;
        } else {
            return false;
        }
        status = tr("the defaults are back");
        return true;
    }
    if (id >= kBindRowDevice) {
        const std::vector<PadDeviceInfo> devices = pad_devices();
        const size_t index = static_cast<size_t>(id - kBindRowDevice);
        // A device may have been unplugged since the rows were built, so the index is checked
        // against the fresh list.
        if (index >= devices.size()) return false;
        const PadDeviceInfo& d = devices[index];
        status = d.key + " (" + pad_kind_name(d.kind) + ")";
        if (!d.rig_member && d.kind == PadKind::other) status += ": " + tr("not read until an action is bound to it");
        if (!d.axes_note.empty())
            status += "; " + tr("$1 has not moved since it connected: ignored until it does", {d.axes_note});
        return false;
    }
    // Ids that name no slot leave here before `cap` is touched, so a capture already running goes
    // on.
    if (capture_slot(id) < 0) return false;
    cap.capture = id;
    // The baseline is not taken here but on the next bind_capture_pad call, which also sets the
    // deadline.
    cap.capture_armed = false;
    cap.capture_deadline = 0;
    status = id < kBindRowWheel
                 ? tr("the controller: press a button or move a stick or trigger (Escape: cancel)")
                 : tr("any device: press the button, turn the wheel, move the lever or press the pedal (Escape: "
                      "cancel, Backspace: none, Delete: auto)");
    return false;
}

bool bind_capture_key(int code, bool repeat, AppOptions& live, BindCapture& cap, std::string& status) {
    if (!cap.active() || repeat) return false;
    const int slot = capture_slot(cap.capture);
    // An id without a slot is dropped like a cancel, which keeps the slot index below within the
    // list.
    if (code == key::kEscape || slot < 0) {
        cap.capture = -1;
        status.clear();
        return false;
    }
    const bool controller = cap.capture < kBindRowWheel;
    const std::string name = bind_pretty(pad_slot_list()[static_cast<size_t>(slot)].name);
    PadBindings& b = capture_bindings(live, cap.capture);
    if (code == key::kBackspace || (code == key::kDelete && controller)) {
        pad_slot_parse(b, slot, "none", nullptr);
        status = name + " = " + tr("none");
    } else if (code == key::kDelete) {
        pad_slot_parse(b, slot, "auto", nullptr);
        status = name + " = auto";
    } else {
        // Other keys leave the capture running.
        return false;
    }
    cap.capture = -1;
    return true;
}

bool bind_capture_pad(const PadRaw& raw, double now, AppOptions& live, BindCapture& cap, std::string& status) {
    if (!cap.active()) return false;
    const int slot = capture_slot(cap.capture);
    const bool controller = cap.capture < kBindRowWheel;
    if (slot < 0 || (controller && !raw.connected) || (!controller && pad_all().empty())) {
        status = tr("no controller connected");
        cap.capture = -1;
        return false;
    }
    // The first call only records the state to compare with. A button still held from choosing the
    // row is thus part of the baseline. The time limit runs from here: armed at 10 s, the capture
    // gives up at 18 s.
    if (!cap.capture_armed) {
        cap.capture_base = raw;
        cap.capture_bases = pad_all();
        cap.capture_armed = true;
        cap.capture_deadline = now + kBindCaptureSeconds;
        return false;
    }
    const PadSlot& s = pad_slot_list()[static_cast<size_t>(slot)];
    // Analog slots other than steering are captured as pedals.
    const bool pedal = s.analog && std::string(s.name) != "steer";
    PadSource source;
    const bool found = controller ? pad_capture(cap.capture_base, raw, false, pedal, source)
                                  : pad_capture_any(cap.capture_bases, pad_all(), pedal, source);
    // The deadline counts only when nothing was found, so a control moved on the last picture is
    // still bound.
    if (!found) {
        if (now >= cap.capture_deadline) {
            cap.capture = -1;
            status = tr("nothing pressed: unchanged");
        }
        return false;
    }
    cap.capture = -1;
    // `cap.capture` is already -1 here and would select the pad bindings even for a wheel slot, so
    // the row id is rebuilt from the slot.
    PadBindings& b = capture_bindings(live, slot + (controller ? kBindRowPad : kBindRowWheel));
    // The slot leaves automatic mode, and the new control replaces its whole list of sources
    // rather than joining it.
    b.auto_mask &= ~(1u << slot);
    pad_slot_sources(b, slot) = {source};
    status = bind_pretty(s.name) + " = " + pad_source_input_name(source);
    if (!source.device.empty()) status += " @ " + pad_device_label(source.device);
    return true;
}

}  // namespace vl
