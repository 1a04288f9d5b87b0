/*
 * Turns raw device snapshots into the one PadState the game reads. For each slot, resolve_into
 * pairs the bound sources with the devices they read, and pad_map_devs folds those pairs into
 * steering, a pedal, a gear or an action. A lone device goes through its own profile; the rig goes
 * through the device list of the last poll, so a poll must come before a rig is mapped. The pairs
 * point into that list, which has to stay unchanged while they are in use.
 */
#include "input/pad_map.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "config/pad_kinds.h"
#include "input/pad_poll.h"

namespace vl {

namespace {

// Slot numbers of the slot list, looked up once by name.
struct Slots {
    int steer, gas, brake, clutch, gear1, gear_r, menu;
    Slots()
        : steer(pad_slot_index("steer")), gas(pad_slot_index("gas")), brake(pad_slot_index("brake")),
          clutch(pad_slot_index("clutch")), gear1(pad_slot_index("gear1")), gear_r(pad_slot_index("gear_r")),
          menu(pad_slot_index("menu")) {}
};
// Built on the first call and kept from then on, so the lookups by name are not repeated at each
// mapping.
const Slots& slots() {
    static const Slots s;
    return s;
}

// An index outside the tracked axes counts as moved, since no bit could ever be set for it and
// waiting for one would block the source for good.
bool axis_moved(const PadRaw& d, int index) {
    return index < 0 || index >= kPadRawAxes || ((d.moved >> index) & 1u) != 0;
}

bool raw_axis(const PadSource& s) { return s.raw && s.is_axis; }
// Equal ends mean that no range was recorded. The steering code takes a ranged value as 0..1 and
// spreads it over -1..1 with 2 * v - 1, so 0.5 becomes the centre.
bool ranged(const PadSource& s) { return raw_axis(s) && s.lo != s.hi; }

// A source's value; a device that reports no number reads 0.
float value(const PadEval& e, float deadzone) {
    const float v = pad_source_value(*e.device, e.source, deadzone);
    return std::isfinite(v) ? v : 0.0f;
}

// A value past a dead zone, rescaled so that the zone's edge reads 0 and full travel 1.
float past_zone(float v, float zone) {
    const float m = std::fabs(v);
    // Written as a negated test so that a value that is no number also reads 0. With a zone of
    // 0.1, -0.55 becomes -(0.45 / 0.9) = -0.5; the floor of 0.001 below keeps a zone of 1 from
    // dividing by zero.
    if (!(m > zone)) return 0.0f;
    return std::copysign((m - zone) / std::max(1.0f - zone, 0.001f), v);
}

// A device's built-in layout for its "auto" slots. It depends on the device's identity only, so it is made
// once per identity rather than parsed again at every mapping.
const PadBindings& builtin_layout(const PadRaw& d) {
    static std::map<std::string, PadBindings> cache;
    std::string key;
    key.push_back(static_cast<char>('0' + static_cast<int>(d.kind)));
    key.push_back(d.wheel ? 'w' : '-');
    key.push_back(d.gamepad ? 'g' : '-');
    // The line breaks keep neighbouring texts apart: without them, "ab" followed by "c" and "a"
    // followed by "bc" would make the same key. A field that default_wheel_bindings comes to
    // depend on has to join the key too, or devices that differ in it would share one layout.
    key.append(d.vid_pid).append(1, '\n').append(d.guid).append(1, '\n').append(d.name);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    if (cache.size() >= 64) cache.clear();  // devices come and go; the table stays small
    return cache.emplace(std::move(key), default_wheel_bindings(d)).first->second;
}

const PadBindings& default_pad_layout() {
    static const PadBindings b = default_pad_bindings();
    return b;
}

// Each device's built-in layout, looked up once per mapping rather than once per slot.
class Layouts {
public:
    explicit Layouts(std::span<const PadRaw> devices) : got_(devices.size(), nullptr) {}
    // The index counts within the list given to the constructor, so each call must pass that same
    // list.
    const PadBindings& of(std::span<const PadRaw> devices, size_t i) {
        if (!got_[i]) got_[i] = &builtin_layout(devices[i]);
        return *got_[i];
    }

private:
    std::vector<const PadBindings*> got_;
};

void resolve_into(std::span<const PadRaw> devices, const PadBindings& b, int slot, bool rig, Layouts& layouts,
                  std::vector<PadEval>& out) {
    // An "auto" slot ignores the sources in the bindings and takes those of the built-in layouts.
    // In the rig only wheels, shifters, pedals and handbrakes contribute; outside it a device that
    // is no wheel gets the default pad layout.
    if (b.auto_mask & (1u << slot)) {
        for (size_t i = 0; i < devices.size(); ++i) {
            const PadRaw& d = devices[i];
            const PadBindings* layout = nullptr;
            if (rig) {
                const bool rig_kind = d.kind == PadKind::wheel || d.kind == PadKind::shifter ||
                                      d.kind == PadKind::pedals || d.kind == PadKind::handbrake;
                if (rig_kind || d.wheel) layout = &layouts.of(devices, i);
            } else {
                layout = d.wheel ? &layouts.of(devices, i) : &default_pad_layout();
            }
            if (!layout) continue;
            for (const PadSource& s : pad_slot_sources(*layout, slot)) out.push_back({&d, s});
        }
        return;
    }
    // Sources run in the outer loop, so the pairs keep the order of the bindings first and of the
    // devices second. A source whose device is absent yields no pair, which leaves the slot
    // unbound if it was the only one.
    for (const PadSource& s : pad_slot_sources(b, slot))
        for (const PadRaw& d : devices) {
            // Without a device, a control reads every device; in the rig, every racing wheel.
            const bool take = !s.device.empty() ? pad_device_match(d, s.device) : !rig || d.wheel;
            if (take) out.push_back({&d, s});
        }
}

// The case numbers are positions in the slot list, written out rather than looked up as in Slots,
// so a slot inserted or moved in that list needs the same change here. Steering, pedals and gears
// are handled by the caller and never get this far.
void set_action(PadState& st, int slot, bool on) {
    switch (slot) {
        case 4: st.left = on; break;
        case 5: st.right = on; break;
        case 6: st.shift_up = on; break;
        case 7: st.shift_down = on; break;
        case 15: st.camera = on; break;
        case 16: st.restart = on; break;
        case 17: st.card = on; break;
        case 18: st.test = on; break;
        case 19: st.view = on; break;
        case 20: st.intrude = on; break;
        case 21: st.menu = on; break;
        default: break;
    }
}

// Once true it stays true for the rest of the loop: one source that is not a raw axis, or one raw
// axis that has moved, is enough. With raw axes that all still rest, the result stays false.
bool steer_rire_after(bool rire, const PadEval& e) {
    return rire || !raw_axis(e.source) || e.source.index >= kPadRawAxes || axis_moved(*e.device, e.source.index);
}

void map_steer_wheel(PadState& st, const std::vector<PadEval>& evals, const PadBindings& b, float d) {
    // A wheel's own half turn over the game's full lock each way: a 900-degree wheel with the cabinet's 135
    // degrees reads 450 / 135 times its axis.
    const float rotation = b.rotation > 1 ? b.rotation : 900.0f;
    const float lock = b.wheel_lock > 1 ? b.wheel_lock : 135.0f;
    // With 900 and 135 degrees the scale is 3.33, so an axis at 0.15, which is 67.5 degrees,
    // steers 0.5, and full lock comes at 0.3. Settings of 1 or less fall back to the defaults,
    // which also keeps the division from meeting a zero lock.
    const float wheel_scale = (rotation / 2) / lock;
    float best = 0;
    bool have_device = false;
    bool rire = false;
    for (const PadEval& e : evals) {
        const PadSource& s = e.source;
        const PadRaw& dev = *e.device;
        float v = value(e, 0.0f);
        if (ranged(s)) v = 2 * v - 1;
        const float scale = dev.wheel ? wheel_scale : 1.0f;
        // The dead zone acts on the wheel's own travel, before the scale. With a zone of 0.1, an
        // axis at 0.19 gives 0.1 past the zone and then 0.33 of steering.
        const float candidate = past_zone(v, d) * scale;
        const bool wheel_axis = s.is_axis && dev.wheel;
        // Records which wheel steers along with its position before the dead zone, so that
        // position can exceed 1 and also shows small turns that the steering value drops.
        const auto take_device = [&] {
            st.steer_device = dev.id;
            st.steer_position = v * scale;
            st.steer_sign = s.negate ? -1.0f : 1.0f;
            have_device = true;
        };
        // The source pushed furthest wins, whatever its sign, and a tie keeps the earlier one. A
        // wheel axis that wins also becomes the steering device, even if another wheel had claimed
        // that place before.
        if (std::fabs(candidate) > std::fabs(best)) {
            best = candidate;
            if (wheel_axis && !ranged(s)) take_device();
        } else if (!have_device && wheel_axis) {
            if (!s.raw) take_device();
            else if (s.index >= 0 && s.index < kPadRawAxes && !axis_moved(dev, s.index)) {
                // a resting axis does not claim the wheel yet
            } else if (!ranged(s)) {
                take_device();
            }
        }
        rire = steer_rire_after(rire, e);
    }
    st.steer_rire = rire;
    st.steer = std::clamp(best, -1.0f, 1.0f);
}

void map_steer_pad(PadState& st, const std::vector<PadEval>& evals, float d) {
    float best = 0;
    bool rire = false;
    for (const PadEval& e : evals) {
        // Here pad_source_value applies the dead zone itself; the wheel mapping passes 0 and cuts
        // the zone out afterwards, because it needs the untouched position too.
        float v = value(e, d);
        if (ranged(e.source)) v = 2 * v - 1;
        if (std::fabs(v) > std::fabs(best)) best = v;
        rire = steer_rire_after(rire, e);
    }
    st.steer_rire = rire;
    st.steer = std::clamp(best, -1.0f, 1.0f);
}

// Starts from 0, so negative readings never count and an empty list reads as released.
float largest(const std::vector<PadEval>& evals, float deadzone) {
    float best = 0;
    for (const PadEval& e : evals) best = std::max(best, value(e, deadzone));
    return best;
}

// A pedal's first travel reads released; the rest is stretched to full travel.
float pedal(float v, float zone) {
    // With a zone of 0.05, a pedal at 0.525 reads 0.475 / 0.95 = 0.5, and one at 0.05 or below
    // reads 0. A value that is no number also ends here as released.
    if (!(v > zone)) return 0.0f;
    return std::min((v - zone) / std::max(1.0f - zone, 0.001f), 1.0f);
}

bool any_pressed(const std::vector<PadEval>& evals, float deadzone) {
    for (const PadEval& e : evals)
        if (value(e, deadzone) > 0.5f) return true;
    return false;
}

std::string join(const std::vector<std::string>& items, const char* sep) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

}  // namespace

bool pad_rig_member(const PadBindings& b, const PadRaw& raw) {
    if (raw.kind == PadKind::wheel || raw.kind == PadKind::shifter || raw.kind == PadKind::pedals ||
        raw.kind == PadKind::handbrake)
        return true;
    // A binding that names a device brings it into the rig whatever its kind, so even a gamepad
    // joins when a source refers to it.
    for (int slot = 0; slot < kPadSlotCount; ++slot)
        for (const PadSource& s : pad_slot_sources(b, slot))
            if (!s.device.empty() && pad_device_match(raw, s.device)) return true;
    return false;
}

std::vector<PadEval> pad_resolve(std::span<const PadRaw> devices, const PadBindings& b, int slot, bool rig) {
    std::vector<PadEval> out;
    Layouts layouts(devices);
    if (slot >= 0 && slot < kPadSlotCount) resolve_into(devices, b, slot, rig, layouts, out);
    return out;
}

PadState pad_map_devs(std::span<const PadRaw> devices, const PadBindings& b, bool rig, bool wheel,
                      const PadRaw* main) {
    PadState st;
    if (!main || devices.empty()) return st;
    st.connected = true;
    st.name = main->name;
    st.wheel = wheel;
    const Slots& n = slots();
    const float d = b.deadzone;
    std::vector<PadEval> evals;
    Layouts layouts(devices);
    bool gear_bound = false;
    for (int slot = 0; slot < kPadSlotCount; ++slot) {
        evals.clear();
        resolve_into(devices, b, slot, rig, layouts, evals);
        if (evals.empty()) continue;
        // The bit is set only when a connected device feeds the slot, so a binding to an unplugged
        // device leaves it clear.
        st.bound |= 1u << slot;
        if (slot == n.steer) {
            wheel ? map_steer_wheel(st, evals, b, d) : map_steer_pad(st, evals, d);
        } else if (slot == n.gas || slot == n.brake || slot == n.clutch) {
            float v;
            if (wheel) {
                const float zone = slot == n.gas ? b.gas_deadzone : slot == n.brake ? b.brake_deadzone
                                                                                    : b.clutch_deadzone;
                v = pedal(largest(evals, 0.0f), zone);
            } else {
                v = largest(evals, d);  // the dead zone acts on the sticks only
            }
            (slot == n.gas ? st.gas : slot == n.brake ? st.brake : st.clutch) = std::min(v, 1.0f);
        } else if (slot >= n.gear1 && slot <= n.gear_r) {
            gear_bound = true;
            // Slots run upwards and the first pressed gear is kept, so with gear1 and gear2 both
            // closed the gear is 0. Gear values follow from gear1 to gear_r standing next to each
            // other in the slot list.
            if (slot < n.gear_r && st.gear < 0 && any_pressed(evals, d)) st.gear = slot - n.gear1;
        } else {
            set_action(st, slot, any_pressed(evals, d));
        }
    }
    // gear_r only tells that a shifter is bound: no gear value stands for reverse.
    if (gear_bound && st.gear < 0) st.gear = -1;
    // Without a clutch that a connected device feeds, the gate stays open; otherwise a driver
    // whose pedals are unplugged could not change gear.
    st.clutch_gate = b.shifter_clutch && (st.bound & (1u << n.clutch)) != 0;
    return st;
}

PadState pad_rig_map_of(std::span<const PadRaw> devices, const PadBindings& b, int main) {
    if (main < 0 || static_cast<size_t>(main) >= devices.size()) return PadState{};
    PadBindings rig = b;
    // The lock comes from the general pad bindings whatever set is passed in, and is put into a
    // copy so that the caller's bindings stay as they are.
    rig.wheel_lock = pad_bindings().wheel_lock;
    return pad_map_devs(devices, rig, true, true, &devices[static_cast<size_t>(main)]);
}

PadState pad_map(const PadRaw& raw) {
    if (!raw.connected) return PadState{};
    // For the rig, the controls are read from the whole list of the last poll and not from this
    // snapshot, which stands only for the main device. Without a main device it is mapped on its
    // own instead.
    if (raw.rig && pad_main() >= 0) return pad_rig_map_of(pad_all(), wheel_bindings(), pad_main());
    return pad_map_devs(std::span<const PadRaw>(&raw, 1), pad_profile(raw), false, raw.wheel, &raw);
}

PadState pad_map(const PadRaw& raw, const PadBindings& b) {
    if (!raw.connected) return PadState{};
    return pad_map_devs(std::span<const PadRaw>(&raw, 1), b, false, raw.wheel, &raw);
}

bool pad_poll(PadState& out) {
    PadRaw raw;
    pad_poll_raw(raw);
    out = pad_map(raw);
    return out.connected;
}

PadState pad_rig_map(const PadBindings& b) {
    const std::vector<PadRaw>& all = pad_all();
    int main = -1;
    // A wheel is preferred as the main device and the first other member comes next, the same
    // order as in the poll. With neither, the index stays -1 and the default state comes back.
    for (size_t i = 0; i < all.size() && main < 0; ++i)
        if (all[i].kind == PadKind::wheel) main = static_cast<int>(i);
    for (size_t i = 0; i < all.size() && main < 0; ++i)
        if (pad_rig_member(b, all[i])) main = static_cast<int>(i);
    return pad_rig_map_of(all, b, main);
}

std::string pad_rig_sources(const PadBindings& b, int slot) {
    if (slot < 0 || slot >= kPadSlotCount) return {};
    const std::vector<PadRaw>& all = pad_all();
    std::vector<std::string> items;
    if (b.auto_mask & (1u << slot)) {
        // An "auto" slot is listed from the resolved pairs, so only connected devices appear. The
        // written bindings below are listed one by one even when nothing feeds them.
        for (const PadEval& e : pad_resolve(all, b, slot, true))
            items.push_back(pad_source_input_name(e.source) + " @ " + e.device->name);
        return join(items, ", ");
    }
    for (const PadSource& s : pad_slot_sources(b, slot)) {
        std::string item = pad_source_input_name(s);
        if (!s.device.empty()) {
            const auto it = std::find_if(all.begin(), all.end(),
                                         [&](const PadRaw& d) { return pad_device_match(d, s.device); });
            // A device that is not connected is shown by its text from the binding with a question
            // mark, so the page still tells what the slot waits for.
            item += " @ " + (it != all.end() ? it->name : s.device + "?");
        } else {
            std::vector<std::string> wheels;
            for (const PadRaw& d : all)
                if (d.wheel) wheels.push_back(d.name);
            if (!wheels.empty()) item += " @ " + join(wheels, " / ");
        }
        items.push_back(std::move(item));
    }
    return join(items, ", ");
}

std::string pad_rig_uses(const PadBindings& b, const std::string& key) {
    const std::vector<PadRaw>& all = pad_all();
    const Slots& n = slots();
    std::vector<std::string> items;
    std::vector<int> gears;
    bool reverse = false;
    for (int slot = 0; slot < kPadSlotCount; ++slot) {
        bool served = false;
        // Any one pair of the slot that reads this device is enough, so a slot with several
        // sources on it is listed once.
        for (const PadEval& e : pad_resolve(all, b, slot, true)) served = served || pad_device_spec(*e.device) == key;
        if (!served) continue;
        if (slot == n.gear_r) reverse = true;
        else if (slot >= n.gear1 && slot < n.gear_r) gears.push_back(slot - n.gear1 + 1);
        else items.push_back(pad_slot_list()[static_cast<size_t>(slot)].name);
    }
    if (!gears.empty() || reverse) {
        std::string g;
        // All six gears become "gears 1-6"; the first and third alone become "gear 1/3", and a
        // bound reverse adds ", R".
        if (gears.size() == 6) {
            g = "gears 1-6";
        } else if (!gears.empty()) {
            g = "gear ";
            for (size_t i = 0; i < gears.size(); ++i) g += (i ? "/" : "") + std::to_string(gears[i]);
        }
        if (reverse) g += g.empty() ? "R" : ", R";
        items.push_back(g);
    }
    return join(items, ", ");
}

}  // namespace vl
