/*
 * Runs one poll of the controllers and keeps its result for the rest of the program. The device
 * list is filled from a fake source or the backend, cleaned and classified, compared with what is
 * remembered of each device, and then one gamepad or the wheel rig is chosen as the input. The
 * list, the main index, the settings-page notes and the last snapshot are shared state without a
 * lock, so callers must stay on one thread. Polls less than a millisecond apart share one result,
 * and scripted input is laid only on the copy handed out.
 */
#include "base/switches.h"
#include "input/pad_poll.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/text.h"
#include "config/config.h"
#include "config/config_values.h"
#include "input/pad_backend.h"
#include "config/pad_kinds.h"

namespace vl {

namespace {

// What is remembered of one device between polls, found by its key. The two snapshots serve
// different ends: `base` keeps moving with the device, while `rest` is fixed once the settling
// time is over.
struct Track {
    std::string key;
    PadRaw base;  // what the activity test compares with
    PadRaw rest;  // rest values of the axes
    double since = 0;
    uint32_t moved = 0;
    // Cleared before each pass over the devices and set for those still present; entries left
    // clear are removed.
    bool seen = false;
};

std::vector<Track> g_track;
std::vector<PadDeviceInfo> g_info;
std::string g_active;  // key of the device used last; "rig" for the wheel rig
int g_main = -1;
bool g_rig_active = false;
PadRaw g_last;
// Negative means that no earlier poll may be reused, so the next call reads the devices.
double g_last_t = -1;
double g_settle = 0.25;
PadFakeBackend g_fake;
double (*g_clock)() = nullptr;
bool g_env_read = false;
std::optional<std::string> g_env_fake;

double steady_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The switch is read once and its absence is remembered too; pad_poll_reset makes the next call
// read it again.
const std::optional<std::string>& env_fake() {
    if (!g_env_read) {
        g_env_read = true;
        g_env_fake = switch_value("VL_PAD_FAKE");
    }
    return g_env_fake;
}

// The first of these texts that is not empty identifies the model, so two devices without ids
// still count as alike when their names agree.
std::string base_key(const PadRaw& d) { return !d.vid_pid.empty() ? d.vid_pid : !d.guid.empty() ? d.guid : d.name; }

// A device that reports something outside its arrays or no number at all is read within bounds.
void sanitize(PadRaw& d) {
    // The counts are used as loop limits over fixed arrays, in later steps without another check,
    // so this has to run before anything else reads the device.
    d.axis_count = std::clamp(d.axis_count, 0, kPadRawAxes);
    d.button_count = std::clamp(d.button_count, 0, kPadRawButtons);
    d.hat_count = std::clamp(d.hat_count, 0, kPadRawHats);
    const auto fix = [](float& v) { v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; };
    for (float& v : d.axes) fix(v);
    for (float& v : d.pad_axes) fix(v);
}

// The preference names a device: its key, a device text that matches it, or a part of its name.
bool names(const PadRaw& d, const std::string& pref, const std::string& key) {
    return ascii_lower(key) == pref || pad_device_match(d, pref) ||
           ascii_lower(d.name).find(pref) != std::string::npos;
}

// A wheel without the gamepad layout gets its hat and face buttons as gamepad-layout buttons, so that the
// menus and the gamepad-layout names of its built-in bindings read it.
void wheel_face_buttons(PadRaw& d) {
    // A button the device does not have reads as up, so a wheel with few buttons is not read past
    // its count.
    const auto button = [&](int i) -> uint8_t { return i < d.button_count && d.buttons[i] ? 1 : 0; };
    d.pad_buttons.fill(0);
    if (d.hat_count > 0) {
        const uint8_t h = d.hats[0];
        d.pad_buttons[10] = (h & kHatUp) ? 1 : 0;
        d.pad_buttons[11] = (h & kHatDown) ? 1 : 0;
        d.pad_buttons[12] = (h & kHatLeft) ? 1 : 0;
        d.pad_buttons[13] = (h & kHatRight) ? 1 : 0;
    }
    if (d.vid_pid == "046d:c24f" || d.vid_pid == "046d:c260") {
        // a, b, x, y, lb, rb, back, start, l3, r3
        const int from[] = {0, 2, 1, 3, 5, 4, 8, 9, 11, 10};
        for (int i = 0; i < 10; ++i) d.pad_buttons[i] = button(from[i]);
    } else {
        for (int i = 0; i < 4; ++i) d.pad_buttons[i] = button(i);
    }
}

// The device was used since its base: a new press, or an axis well away from where it was.
bool active(const PadRaw& d, const PadRaw& base) {
    for (int i = 0; i < kPadLayoutButtons; ++i)
        if (d.pad_buttons[i] && !base.pad_buttons[i]) return true;
    for (int i = 0; i < kPadLayoutAxes; ++i)
        if (std::fabs(d.pad_axes[i] - base.pad_axes[i]) > 0.5f) return true;
    for (int i = 0; i < d.button_count; ++i)
        if (d.buttons[i] && !base.buttons[i]) return true;
    // Only a direction that the base did not hold counts, so letting go of the hat is not a use of
    // the device.
    for (int i = 0; i < d.hat_count; ++i)
        if (d.hats[i] & ~base.hats[i] & 0x0F) return true;
    for (int i = 0; i < d.axis_count; ++i) {
        const float limit = i == 0 && d.wheel ? 0.25f : 0.5f;  // a wheel turned a quarter of its travel
        if (std::fabs(d.axes[i] - base.axes[i]) > limit) return true;
    }
    return false;
}

// The base follows slow drift but keeps its place under a quick move, so a held stick keeps counting.
void follow(PadRaw& base, const PadRaw& d) {
    // Buttons and hats are copied at once, so a held button counts as activity in one poll only.
    // An axis thrown from 0 to 0.8 leaves its base at 0 and counts in each poll until it comes
    // back.
    base.pad_buttons = d.pad_buttons;
    base.buttons = d.buttons;
    base.hats = d.hats;
    for (int i = 0; i < kPadLayoutAxes; ++i)
        if (std::fabs(d.pad_axes[i] - base.pad_axes[i]) < 0.1f) base.pad_axes[i] = d.pad_axes[i];
    for (int i = 0; i < kPadRawAxes; ++i)
        if (std::fabs(d.axes[i] - base.axes[i]) < 0.1f) base.axes[i] = d.axes[i];
}

void fill_devices(std::vector<PadRaw>& devs) {
    // The first source that is set supplies the whole list: a given function, then the switch,
    // then the real devices. Fake and real devices are never mixed.
    if (g_fake) g_fake(devs);
    else if (env_fake()) pad_fake_devices(*env_fake(), devs);
    else pad_backend_poll(devs);
}

// Classifies, numbers alike devices and fills the wheels' gamepad-layout buttons.
void prepare(std::vector<PadRaw>& devs, const std::string& pref) {
    const bool named = !pref.empty() && pref != "auto";
    for (size_t i = 0; i < devs.size(); ++i) {
        PadRaw& d = devs[i];
        sanitize(d);
        pad_classify(d);
        const std::string base = base_key(d);
        d.ordinal = 1;
        // Earlier devices with the same base key are counted, so two of the same model get 1 and 2
        // in list order.
        for (size_t j = 0; j < i; ++j) d.ordinal += base_key(devs[j]) == base ? 1 : 0;
        // Naming an unrecognised device in the settings makes it a wheel, which brings it into the
        // rig. A gamepad keeps its kind.
        if (named && d.kind == PadKind::other && !d.gamepad && names(d, pref, pad_device_spec(d))) {
            d.kind = PadKind::wheel;
            d.wheel = true;
        }
    }
    for (PadRaw& d : devs)
        if (d.kind == PadKind::wheel && !d.gamepad) wheel_face_buttons(d);
}

// Tracks every device; answers the activity key of the first device used in this poll, or empty.
std::string track(std::vector<PadRaw>& devs, double now) {
    for (Track& t : g_track) t.seen = false;
    std::string activity;
    const PadBindings& wheel = wheel_bindings();
    for (PadRaw& d : devs) {
        const std::string key = pad_device_spec(d);
        Track* t = nullptr;
        for (Track& x : g_track)
            if (x.key == key) t = &x;
        if (!t) {
            // A new device serves as its own base, so a button held while it connects does not
            // make it the active one. The pointer is taken after the insertion because growing the
            // vector can move its entries.
            g_track.push_back(Track{key, d, d, now, 0, true});
            t = &g_track.back();
            const char* note = d.kind == PadKind::gamepad ? " ([pad])"
                               : d.kind == PadKind::other
                                   ? " (not read: not a wheel, shifter, pedals or gamepad; a [wheel] binding naming it "
                                     "would read it)"
                                   : " ([wheel])";
            std::fprintf(stderr, "vorlyn: controller connected: %s [%s] %s%s\n", d.name.c_str(),
                         d.vid_pid.empty() ? "?" : d.vid_pid.c_str(), pad_kind_name(d.kind), note);
        } else {
            t->seen = true;
            // All rig members share the activity key "rig", so using the pedals selects the wheel
            // as well. A device that is neither a member nor a gamepad cannot take over.
            const std::string act = pad_rig_member(wheel, d) ? "rig" : d.kind == PadKind::gamepad ? key : "";
            // The test must come before follow, which would copy a new press into the base and
            // hide it. The device already in use is skipped, so it cannot mask another one used in
            // the same poll.
            if (!act.empty() && act != g_active && activity.empty() && active(d, t->base)) activity = act;
            follow(t->base, d);
        }
        // Until the settling time has passed, rest values are taken afresh at each poll. After
        // that they stay, and an axis more than 0.04 away from its rest sets a bit that holds
        // until the device goes.
        if (now - t->since < g_settle) {
            t->rest = d;
            t->moved = 0;
        } else {
            for (int i = 0; i < d.axis_count; ++i)
                if (std::fabs(d.axes[i] - t->rest.axes[i]) > 0.04f) t->moved |= 1u << i;
        }
        d.moved = t->moved;
        d.rest = t->rest.axes;
    }
    for (auto it = g_track.begin(); it != g_track.end();) {
        if (it->seen) {
            ++it;
            continue;
        }
        std::fprintf(stderr, "vorlyn: controller gone: %s\n", it->key.c_str());
        // When the device returns it starts a new entry, with fresh rest values and no axis marked
        // as moved.
        it = g_track.erase(it);
    }
    return activity;
}

std::string choose(const std::vector<PadRaw>& devs, const std::string& pref, const std::string& activity,
                   int rig_main) {
    const PadBindings& wheel = wheel_bindings();
    // A preference that no usable device matches does not block input: the search goes on as if it
    // were "auto".
    if (!pref.empty() && pref != "auto") {
        for (const PadRaw& d : devs) {
            const std::string key = pad_device_spec(d);
            if (!names(d, pref, key)) continue;
            if (pad_rig_member(wheel, d)) return "rig";
            if (d.kind == PadKind::gamepad) return key;
        }
    }
    if (!activity.empty()) g_active = activity;
    // The last choice holds while its device is there, so an idle wheel does not take over from a
    // pad in use. If it went away, the steps below find another.
    if (g_active == "rig" && rig_main >= 0) return "rig";
    for (const PadRaw& d : devs)
        if (d.kind == PadKind::gamepad && pad_device_spec(d) == g_active) return g_active;
    // A rig with a real wheel comes before the gamepads, while one made only of pedals, a shifter
    // or the like comes after them.
    if (rig_main >= 0 && devs[static_cast<size_t>(rig_main)].kind == PadKind::wheel) return "rig";
    for (const PadRaw& d : devs)
        if (d.kind == PadKind::gamepad) return pad_device_spec(d);
    return rig_main >= 0 ? "rig" : "";
}

void describe(const std::vector<PadRaw>& devs, double now) {
    // Axes that rest at an end because a binding's released end says so need no note.
    std::vector<uint32_t> explained(devs.size(), 0);
    const PadBindings& wheel = wheel_bindings();
    for (int slot = 0; slot < kPadSlotCount; ++slot)
        for (const PadEval& e : pad_resolve(devs, wheel, slot, true)) {
            const PadSource& s = e.source;
            if (!s.raw || !s.is_axis || s.lo == s.hi || s.index < 0 || s.index >= kPadRawAxes) continue;
            // A pedal bound with lo at -1 that rests at -0.95 differs by 0.05, so its axis is
            // marked as explained.
            if (std::fabs(s.lo - e.device->rest[static_cast<size_t>(s.index)]) <= 0.2f)
                explained[static_cast<size_t>(e.device - devs.data())] |= 1u << s.index;
        }
    g_info.clear();
    for (size_t i = 0; i < devs.size(); ++i) {
        const PadRaw& d = devs[i];
        PadDeviceInfo info;
        info.vid_pid = d.vid_pid;
        info.name = d.name;
        info.key = pad_device_spec(d);
        info.kind = d.kind;
        info.wheel = d.wheel ? 1 : 0;
        info.rig_member = pad_rig_member(wheel, d) ? 1 : 0;
        // With the rig in use its members are all marked, otherwise only the main device. This
        // needs the main index and the rig flag of the current poll, so the choice must be made
        // before.
        info.in_use = g_rig_active ? info.rig_member : static_cast<uint8_t>(static_cast<int>(i) == g_main);
        bool settled = false;
        for (const Track& t : g_track) settled = settled || (t.key == info.key && now - t.since >= g_settle);
        if (settled) {
            char item[48];
            for (int a = 0; a < d.axis_count; ++a) {
                const float r = d.rest[static_cast<size_t>(a)];
                // A note is made only for an axis that never moved, rests beyond 0.9 and has no
                // binding that accounts for it. Axis 0 resting at -1 gives "axis0 -100%".
                if ((d.moved >> a) & 1u || std::fabs(r) <= 0.9f || (explained[i] >> a) & 1u) continue;
                std::snprintf(item, sizeof item, "%saxis%d %+.0f%%", info.axes_note.empty() ? "" : ", ", a, r * 100);
                info.axes_note += item;
            }
        }
        g_info.push_back(std::move(info));
    }
}

void poll(PadRaw& out, double now) {
    g_last_t = now;
    out = PadRaw{};
    // This is the shared list itself, not a copy, so refilling it ends the use of pointers and
    // indices taken from the poll before.
    std::vector<PadRaw>& devs = pad_all();
    devs.clear();
    g_main = -1;
    g_rig_active = false;
    const std::string pref = ascii_lower(config_trim(pad_bindings().device));
    // With "off" the devices are not read at all. The tracking entries stay, so turning input on
    // again does not announce the same devices anew.
    if (pref == "off") {
        g_info.clear();
        g_last = out;
        return;
    }
    fill_devices(devs);
    prepare(devs, pref);
    const std::string activity = track(devs, now);

    const PadBindings& wheel = wheel_bindings();
    int rig_main = -1;
    for (size_t i = 0; i < devs.size() && rig_main < 0; ++i)
        if (devs[i].kind == PadKind::wheel) rig_main = static_cast<int>(i);
    for (size_t i = 0; i < devs.size() && rig_main < 0; ++i)
        if (pad_rig_member(wheel, devs[i])) rig_main = static_cast<int>(i);

    const std::string choice = choose(devs, pref, activity, rig_main);
    // Storing the result makes it the choice to hold on to next time, also when it came from the
    // preference or a fallback. An empty result forgets the old one.
    g_active = choice;
    if (choice == "rig") {
        g_rig_active = true;
        g_main = rig_main;
    } else {
        for (size_t i = 0; i < devs.size() && g_main < 0; ++i)
            if (pad_device_spec(devs[i]) == choice) g_main = static_cast<int>(i);
    }
    describe(devs, now);

    if (g_main >= 0) {
        out = devs[static_cast<size_t>(g_main)];
        out.rig = g_rig_active;
    }
    if (out.connected && out.rig) {
        // The rig is mapped once here so that its combined steering, gas and brake travel with the
        // snapshot, although they may come from several devices.
        const PadState st = pad_rig_map_of(devs, wheel, g_main);
        out.rig_steer = st.steer;
        out.rig_gas = st.gas;
        out.rig_brake = st.brake;
    }
    // Kept before any script is laid on, so pad_last answers with what the devices gave.
    g_last = out;
}

// The key script's virtual pad never overrides a wheel; its steering turns one.
void lay_script(PadRaw& out) {
    const PadScript& s = pad_script();
    if (!s.active) return;
    if (out.wheel || out.rig) {
        // A scripted value of 0 leaves the wheel's own steering in place, and the script's buttons
        // and stick are not used with a wheel.
        if (s.steer != 0) out.rig_steer = s.steer;
        return;
    }
    if (!out.connected) {
        out.connected = true;
        out.name = "Script Pad";
        out.gamepad = true;
    }
    // A button is down when either the device or the script holds it, so the script can press but
    // never release one. The stick below replaces the real right stick only while it is off
    // centre.
    for (int i = 0; i < kPadLayoutButtons; ++i) out.pad_buttons[i] = out.pad_buttons[i] || s.buttons[i] ? 1 : 0;
    if (s.stick_x != 0 || s.stick_y != 0) {
        out.pad_axes[2] = s.stick_x;
        out.pad_axes[3] = s.stick_y;
    }
}

PadRaw fake(const char* name, const char* vid_pid, int axes, int buttons, int hats) {
    PadRaw d;
    d.connected = true;
    d.name = name;
    d.vid_pid = vid_pid;
    d.axis_count = axes;
    d.button_count = buttons;
    d.hat_count = hats;
    return d;
}

}  // namespace

double pad_clock_now() { return g_clock ? g_clock() : steady_now(); }

bool pad_poll_raw(PadRaw& out) {
    const double now = pad_clock_now();
    // Several readers within one frame thus see the same state and the devices are not polled
    // again. The script is still laid on each copy, so a change in it shows at once.
    if (g_last_t >= 0 && now - g_last_t < 0.001) out = g_last;
    else poll(out, now);
    lay_script(out);
    return out.connected;
}

bool pad_last(PadRaw& out) {
    out = g_last;
    return out.connected;
}

std::vector<PadDeviceInfo> pad_devices() { return g_info; }

int pad_main() { return g_main; }

void pad_backend_fake(PadFakeBackend fn) {
    g_fake = std::move(fn);
    // Drops the recent result, so the new source is read at the next call even within the same
    // millisecond.
    g_last_t = -1;
}

void pad_backend_settle(double seconds) { g_settle = seconds; }

void pad_backend_clock(double (*now)()) { g_clock = now; }

// Forgets devices, choice and results, so connected devices are announced and settle again. The
// fake source, the clock and the settling time stay as set.
void pad_poll_reset() {
    g_track.clear();
    g_info.clear();
    g_active.clear();
    g_main = -1;
    g_rig_active = false;
    g_last = PadRaw{};
    g_last_t = -1;
    g_env_read = false;
    pad_all().clear();
}

void pad_fake_devices(const std::string& text, std::vector<PadRaw>& out) {
    // Devices are appended in the order of the words and unknown words are skipped. They pass
    // through the same cleaning and classifying as real ones, so the same word given twice yields
    // two alike devices numbered 1 and 2.
    for (const std::string& piece : config_split(text)) {
        const std::string word = ascii_lower(config_trim(piece));
        if (word == "g29") {
            PadRaw d = fake("Logitech G29 Driving Force Racing Wheel", "046d:c24f", 4, 25, 1);
            d.wheel = true;
            // These axes start at an end rather than at the centre, so rest values and range
            // bindings can be tried without hardware.
            d.axes[1] = d.axes[2] = d.axes[3] = 1;
            out.push_back(d);
        } else if (word == "hgp") {
            out.push_back(fake("MOZA HGP Shifter", "346e:1000", 0, 8, 0));
        } else if (word == "mad68") {
            PadRaw d = fake("MAD68 System Control", "373b:105c", 6, 8, 0);
            d.axes[0] = -1;
            out.push_back(d);
        } else if (word == "dualsense") {
            PadRaw d = fake("DualSense Wireless Controller", "054c:0ce6", 6, 15, 0);
            d.gamepad = true;
            d.family = "playstation";
            out.push_back(d);
        }
    }
}

}  // namespace vl
