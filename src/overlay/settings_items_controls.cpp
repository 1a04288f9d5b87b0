// The CONTROLS tab: the device in use and the controller that drives, the keyboard and stick drive feel,
// the racing wheel's rotation, ranges and dead zones, force feedback and vibration, the binding pages.
// Every row acts at once.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "config/pad_bindings.h"
#include "data/lang.h"
#include "input/ffb.h"
#include "input/menu_input.h"
#include "input/pad_poll.h"
#include "overlay/settings_items.h"

namespace vl::settings_rows {
namespace {

// The number is formatted before translation, so a language can place the unit where it needs to.
std::string deg_text(double degrees) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", degrees);
    return tr("$1 deg", {buf});
}

// Takes a fraction, not a percentage: 0.05 gives \"5%\".
std::string percent_text(double fraction) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f%%", 100.0 * fraction);
    return buf;
}

void device_row(Rows& rows) {
    PadRaw raw;
    // raw.name is used below only when this returned true.
    const bool connected = pad_poll_raw(raw);
    const InputDevice device = input_device();
    std::string value;
    if (device == InputDevice::keyboard) {
        // The keyboard can be the device used last while a controller is plugged in; the
        // controller is then named after it, as in \"Keyboard  (+ name)\".
        value = tr("Keyboard");
        if (connected) value += "  (+ " + raw.name + ")";
    } else {
        // The device used last may have been unplugged since, in which case the general word
        // stands in for its name.
        value = connected ? raw.name : tr("Controller");
        if (device == InputDevice::wheel) value += tr(" (wheel)");
    }
    add_info(rows, "controls.device", "Input Device", std::move(value),
             "The device used last: its keys / buttons are shown in the prompts.");
}

// Builds two parallel lists, the keys to store and the texts to show, and each push to one needs
// its match in the other because a single position indexes both. With one gamepad and a stored
// device that is absent, the positions are 0 auto, 1 the gamepad, 2 the absent device, 3 none.
void controller_row(const SettingsPanel& panel, Rows& rows) {
    const std::vector<PadDeviceInfo> devices = pad_devices();
    std::vector<std::string> values = {"auto"};
    std::vector<std::string> texts = {tr("Auto (the one used last)")};

    // The rig is offered once, named after its wheel (else its first device), at the place of its first device.
    std::string rig_name;
    // The name is found in a pass of its own because the wheel may be listed after the rig's other
    // devices.
    for (const PadDeviceInfo& d : devices)
        if (d.rig_member && d.kind == PadKind::wheel) {
            rig_name = d.name;
            break;
        }
    // Reached when no rig member is a wheel, or when the wheel reports no name.
    if (rig_name.empty())
        for (const PadDeviceInfo& d : devices)
            if (d.rig_member) {
                rig_name = d.name;
                break;
            }
    bool rig_added = false;
    for (const PadDeviceInfo& d : devices) {
        // The entry stores the key of the first member met but shows the name found above. With
        // pedals listed before the wheel, it stands at the pedals' place, holds the pedals' key
        // and reads as the wheel.
        if (d.rig_member) {
            if (rig_added) continue;
            rig_added = true;
            values.push_back(pad_device_key(d));
            texts.push_back(tr("Wheel rig: $1", {rig_name}));
            continue;
        }
        // The id in brackets helps to tell apart two devices that share a name.
        std::string t = d.name;
        if (d.kind == PadKind::other) t += tr(" (not a gamepad: as a wheel)");
        if (!d.vid_pid.empty()) t += "  [" + d.vid_pid + "]";
        values.push_back(pad_device_key(d));
        texts.push_back(std::move(t));
    }
    // An empty setting means the same as \"auto\", here and in the getter below.
    const std::string stored = panel.rire->pad.device.empty() ? "auto" : panel.rire->pad.device;
    // Without this entry the getter would not find the stored key and would return 0, so the row
    // would show Auto although another device is set.
    if (stored != "off" && stored != "auto" && std::find(values.begin(), values.end(), stored) == values.end()) {
        values.push_back(stored);
        texts.push_back(tr("$1 (not connected)", {stored}));
    }
    values.push_back("off");
    texts.push_back(tr("None (keyboard only)"));

    // The keys are captured by value, so the row keeps the list it was built with even if a device
    // is plugged in or pulled out meanwhile; positions and texts stay in step until the next
    // build.
    add_choice(
        rows, "controls.controller", "Controller", {},
        "Which game controller drives. Auto: the gamepad or the wheel rig used last (a racing wheel first). Gamepads "
        "use Controller Bindings; wheels, shifters and pedals are read together through Wheel Bindings. Other "
        "joysticks are not read unless bound.",
        [values](const AppOptions& o) {
            const std::string s = o.pad.device.empty() ? "auto" : o.pad.device;
            const auto it = std::find(values.begin(), values.end(), s);
            return it == values.end() ? 0 : int(it - values.begin());
        },
        [values](AppOptions& o, int i) {
            if (i >= 0 && size_t(i) < values.size()) o.pad.device = values[size_t(i)];
        },
        false);
    // The texts hold device names and pieces that are already translated, so they go in after
    // add_choice.
    rows.back().choices = std::move(texts);
}

void feel_rows(Rows& rows) {
    // Reversed, because a shorter time should fill the bar more: position 19 is 0.05 s and
    // position 0 is 1 s.
    add_float_steps(rows, "controls.steer_rise", "Keyboard Steering", steps_of(0.05, 1, 0.05), true,
                    "Seconds from the centre to full lock while a steering key is held. Fuller = quicker.",
                    [](AppOptions& o) -> float& { return o.feel.steer_rise; }, "%.2f s", 1);
    add_float_steps(rows, "controls.steer_return", "Keyboard Centering", steps_of(0, 1, 0.05), true,
                    "Seconds from full lock back to the centre after the key is released. Fuller = quicker.",
                    [](AppOptions& o) -> float& { return o.feel.steer_return; }, "%.2f s", 1);
    // Stored as a fraction and shown times 100, so the steps 0.05..1 read as 5%..100%.
    add_float_steps(rows, "controls.speed_lock", "Keyboard Lock At Speed", steps_of(0.05, 1, 0.05), false,
                    "How far a held key turns at high speed (100% = full lock at any speed).",
                    [](AppOptions& o) -> float& { return o.feel.speed_lock; }, "%.0f%%", 100);

    // 26 steps from 0 to 0.5 s, so last is 25 and a position p stands for step last - p: 0.1 s is
    // step 5 and shows at position 20.
    const std::vector<double> pedal = steps_of(0, 0.5, 0.02);
    const int last = int(pedal.size()) - 1;
    // Built by hand rather than with add_float_steps because one position writes two fields. The
    // row reads gas_rise only, so a different brake_rise in the settings is not shown, and it is
    // overwritten by the next change.
    add_range(
        rows, "controls.pedals", "Keyboard Pedals", int(pedal.size()), 20,
        "Seconds for the gas / brake keys to press the pedal fully down. Fuller = quicker.",
        [pedal, last](const AppOptions& o) { return last - nearest_step(pedal, o.feel.gas_rise); },
        [pedal, last](AppOptions& o, int p) {
            if (p < 0 || p > last) return;
            o.feel.gas_rise = o.feel.brake_rise = float(pedal[size_t(last - p)]);
        },
        [](const AppOptions& o) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.2f s", double(o.feel.gas_rise));
            return std::string(buf);
        });

    add_float_steps(rows, "controls.deadzone", "Stick Deadzone", steps_of(0, 0.4, 0.02), false,
                    "The stick's centre that counts as nothing (controller steering and menus).",
                    [](AppOptions& o) -> float& { return o.pad.deadzone; }, "%.0f%%", 100);
    // Here the bar and the number run opposite ways: position 0 is 100% deflection and position
    // 10, the fullest, is 50%.
    add_float_steps(rows, "controls.pad_outer", "Stick Sensitivity", steps_of(0.5, 1, 0.05), true,
                    "The stick deflection that is full lock: fuller = full lock sooner.",
                    [](AppOptions& o) -> float& { return o.feel.pad_outer; }, "%.0f%%", 100);
    add_float_steps(rows, "controls.pad_curve", "Stick Response Curve", steps_of(1, 3, 0.1), false,
                    "1.0 = linear; higher = finer steering near the centre, quicker at the edge.",
                    [](AppOptions& o) -> float& { return o.feel.pad_curve; }, "%.1f", 1);
}

// A range over a float field with one position per step and its own value text.
void stepped_range(Rows& rows, const char* id, const char* label_tr, const char* help_tr, std::vector<double> steps,
                   std::function<float&(AppOptions&)> field, std::function<std::string(double)> text) {
    // Does the work of add_float_steps without the reversed order, but takes a function for the
    // value text, which a printf format could not supply where the unit has to be translated. That
    // function receives the field's own value, not the nearest step.
    const int count = int(steps.size());
    add_range(
        rows, id, label_tr, count, 20, help_tr,
        [steps, field](const AppOptions& o) { return nearest_step(steps, field(const_cast<AppOptions&>(o))); },
        [steps, field, count](AppOptions& o, int p) {
            // A position outside the steps leaves the field as it was.
            if (p >= 0 && p < count) field(o) = float(steps[size_t(p)]);
        },
        [field, text](const AppOptions& o) { return text(field(const_cast<AppOptions&>(o))); });
}

// The steps of the first row are half turns and its text doubles them, so 90..540 by 15 reads as
// 180..1080 by 30. The cabinet's 270 is stored as 135, at position 3.
void wheel_rows(Rows& rows) {
    // [pad] wheel_lock is half the lock-to-lock turn.
    stepped_range(rows, "controls.wheel_lock", "Wheel Rotation",
                  "A racing wheel's turn from lock to lock that the game uses (the cabinet: 270).",
                  steps_of(90, 540, 15), [](AppOptions& o) -> float& { return o.pad.wheel_lock; },
                  [](double v) { return deg_text(2 * v); });
    // This field holds the full turn, so its text is not doubled: 900 is stored as 900, at
    // position 24. The steps are chosen so that equal positions of this row and the one above show
    // equal degrees.
    stepped_range(rows, "controls.wheel_range", "Wheel Hardware Range",
                  "The racing wheel's own turn from lock to lock, as its driver sets it (Logitech G29 / G923: 900).",
                  steps_of(180, 1080, 30), [](AppOptions& o) -> float& { return o.wheel.rotation; },
                  [](double v) { return deg_text(v); });

    // One row for the three pedal dead zones: it shows the gas one and writes all three.
    const std::vector<double> dz = steps_of(0, 0.3, 0.01);
    const int count = int(dz.size());
    // Brake and clutch values that differ from the gas one stay untouched until this row is moved;
    // the first move makes all three equal. Position 5 stores 0.05 and reads as 5%.
    add_range(
        rows, "controls.pedal_deadzone", "Pedal Deadzone", count, 20,
        "The pedals' first travel that still counts as released (all three; the settings file has one for each).",
        [dz](const AppOptions& o) { return nearest_step(dz, o.wheel.gas_deadzone); },
        [dz, count](AppOptions& o, int p) {
            if (p < 0 || p >= count) return;
            const float v = float(dz[size_t(p)]);
            o.wheel.gas_deadzone = o.wheel.brake_deadzone = o.wheel.clutch_deadzone = v;
        },
        [](const AppOptions& o) { return percent_text(o.wheel.gas_deadzone); });

    // Written out because the flag lies inside o.wheel, and the bool AppOptions::* that switch_row
    // takes can only point at a direct member.
    add_choice(
        rows, "controls.shifter_clutch", "H-Shifter Needs Clutch", {"Off", "On"},
        "On: an H-shifter's new gear engages only with the clutch pedal pressed past half way.",
        [](const AppOptions& o) { return o.wheel.shifter_clutch ? 1 : 0; },
        [](AppOptions& o, int i) { o.wheel.shifter_clutch = i != 0; }, false);
}

// The caller names the two states, and their order carries the meaning: the first choice is false
// and the second true, so \"Reversed\" has to come second for ffb_reverse.
void switch_row(Rows& rows, const char* id, const char* label_tr, std::vector<std::string> choices_tr,
                const char* help_tr, bool AppOptions::*field) {
    add_choice(
        rows, id, label_tr, choices_tr, help_tr, [field](const AppOptions& o) { return o.*field ? 1 : 0; },
        [field](AppOptions& o, int i) { o.*field = i != 0; }, false);
}

void force_rows(Rows& rows) {
    switch_row(rows, "controls.ffb", "Wheel Force Feedback", {"Off", "On"},
               "On: a racing wheel gets the cabinet's forces in a race (the centring spring, the pull of a slide, the "
               "knocks of walls, cars and rumble strips). Stops in the menus and the pause menu.",
               &AppOptions::ffb);
    // 21 positions, one for every 5 percent; a stored 52 shows at the 50 position while its text
    // still reads 52%.
    add_percent_steps(rows, "controls.ffb_strength", "Force Feedback Strength", steps_of(0, 100, 5),
                      "The forces' overall strength (the cabinet's test menu has 50% and 100%).",
                      [](AppOptions& o) -> int32_t& { return o.ffb_strength; });
    // Goes up to 200, so the middle position, 10 of 0..20, is 100%.
    add_percent_steps(rows, "controls.ffb_spring", "Force Feedback Spring", steps_of(0, 200, 10),
                      "The spring that centres the wheel and pulls it into a slide, against the rest.",
                      [](AppOptions& o) -> int32_t& { return o.ffb_spring; });
    add_percent_steps(rows, "controls.ffb_damper", "Force Feedback Damper", steps_of(0, 200, 10),
                      "The wheel's weight when it turns (the device's own damper, where it has one).",
                      [](AppOptions& o) -> int32_t& { return o.ffb_damper; });
    switch_row(rows, "controls.ffb_reverse", "Force Feedback Direction", {"Normal", "Reversed"},
               "Reversed: the forces the other way, for a wheel that pushes away from the centre. Test Force Feedback "
               "turns it right, then left.",
               &AppOptions::ffb_reverse);
    // Captures nothing and keeps no state: each press only passes on the present time.
    add_action(rows, "controls.ffb_test", tr("Test Force Feedback"),
               tr("The wheel turns right, then left (a gamepad in use vibrates). If it goes left first, set Force "
                  "Feedback Direction to Reversed."),
               [] {
                   // The steady clock never goes backwards and does not follow changes to the
                   // system's date, so later times are not smaller ones. The value is handed over
                   // as seconds in a double.
                   const auto now = std::chrono::steady_clock::now().time_since_epoch();
                   ffb_test(std::chrono::duration<double>(now).count());
               });
    switch_row(rows, "controls.rumble", "Controller Vibration", {"Off", "On"},
               "On: the gamepad in use vibrates in a race (hits, scrapes, rumble strips, gear changes, the rev "
               "limiter).",
               &AppOptions::rumble);
    add_percent_steps(rows, "controls.rumble_strength", "Vibration Strength", steps_of(0, 100, 5),
                      "How strongly the gamepad vibrates.", [](AppOptions& o) -> int32_t& { return o.rumble_strength; });
    // A separate flag from the vibration switch above; neither row reads or changes the other's
    // field.
    switch_row(rows, "controls.rumble_triggers", "Trigger Vibration", {"Off", "On"},
               "The triggers' own motors where the gamepad has them (Xbox One / Series): wheel spin on the throttle, "
               "locked wheels on the brake.",
               &AppOptions::rumble_triggers);
}

void binding_rows(const SettingsPanel& panel, Rows& rows) {
    // The hook is copied, so the row stays usable whatever happens to the panel's hooks later.
    const std::function<void(int)> open = panel.hooks_.open_bindings;
    // Makes one action per page, each with its own copy of the hook and its number, so nothing
    // refers to this function's locals after it returns. With no hook set, the action does
    // nothing.
    auto page = [open](int n) {
        return [open, n] {
            if (open) open(n);
        };
    };
    // The three rows from here on must stay together and be the last ones added in this function,
    // because the loop at its end marks the last three by counting back from the end. A fourth
    // page needs that count raised as well.
    add_action(rows, "controls.keys", tr("Keyboard Bindings..."),
               tr("Rebind the keys: Enter on an action, then press the new key."), page(0));
    add_action(rows, "controls.pad", tr("Controller Bindings..."),
               tr("Rebind the controller: confirm on an action, then press the button."), page(1));
    // The numbers 0, 1 and 2 are all that tells the hook which page to open, so they must agree
    // with the numbering it expects.
    add_action(rows, "controls.wheel", tr("Wheel Bindings..."),
               tr("The wheel rig's steering, pedals, paddles and H-shifter gears, from any connected device (a wheel, "
                  "a separate shifter or pedals, a joystick): confirm on an action, then turn the wheel, press the "
                  "pedal or the button. The values and the devices show live."),
               page(2));
    // Each opens a page of the pause menu, which closes the panel there.
    for (size_t i = rows.size() - 3; i < rows.size(); ++i) rows[i].leaves = true;
}

}  // namespace

// The calls set the order of the rows on the tab. Anything added after binding_rows, such as the
// reset row, is not marked as leaving the panel, since that function has already counted its rows
// by then.
void controls_rows(SettingsPanel& panel, Rows& rows) {
    device_row(rows);
    controller_row(panel, rows);
    feel_rows(rows);
    wheel_rows(rows);
    force_rows(rows);
    binding_rows(panel, rows);
    add_reset(rows, "controls.reset", panel);
}

}  // namespace vl::settings_rows
