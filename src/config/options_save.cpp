// The options record as file lines, and saving only the lines that changed.
#include <cstdio>

#include "config/options.h"

namespace vl {

namespace {

const char* flag_text(bool b) { return b ? "on" : "off"; }

// %g drops trailing zeros, so 0.25 is written as "0.25" and 900 as "900". Its output is far
// shorter than the 32-byte buffer. The format must take exactly one double.
std::string g_text(const char* format, float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, static_cast<double>(v));
    return buf;
}

// Collects the entries in call order, which is also the order options_save compares them in.
class Lines {
public:
    // An entry with `remove` set still takes its place in the list. Leaving it out would shift the
    // entries behind it and break the comparison by position.
    void add(const char* section, const std::string& key, std::string value, bool remove = false) {
        out.push_back(ConfigEntry{section, key, std::move(value), remove});
    }
    std::vector<ConfigEntry> out;
};

// The pad section leaves out wheel-only slots. That depends on the slot table and the flag, not on
// the bindings, so the number of lines is the same for every record.
void add_slots(Lines& l, const char* section, const PadBindings& b, bool wheel) {
    const std::vector<PadSlot>& slots = pad_slot_list();
    for (int i = 0; i < kPadSlotCount; ++i)
        if (wheel || !slots[i].wheel_only) l.add(section, slots[i].name, pad_slot_text(b, i));
}

}  // namespace

std::string key_list_text(const std::vector<KeyChord>& chords) {
    std::string out;
    for (const KeyChord& c : chords) {
        if (!out.empty()) out += ", ";
        out += key_chord_name(c);
    }
    return out.empty() ? "none" : out;
}

// Which lines are added must not depend on the values in the record, because options_save pairs
// two results by index. A setting that may be absent is marked for removal instead of being
// skipped.
std::vector<ConfigEntry> options_lines(const AppOptions& o) {
    Lines l;
    l.out.reserve(113);
    l.add("window", "fullscreen", flag_text(o.fullscreen));
    l.add("window", "fullscreen_mode", fullscreen_mode_name(o.fullscreen_mode));
    l.add("window", "filter", scale_filter_name(o.filter));
    l.add("window", "resolution", window_size_name(o.window_size));
    l.add("window", "vsync", o.vsync);
    // A render scale of 0 stands for a fixed size from the older key, which a percentage cannot
    // express, so 100 is written in its place.
    l.add("window", "render_scale", std::to_string(o.render_scale > 0 ? o.render_scale : 100));
    l.add("window", "msaa", std::to_string(o.msaa));
    l.add("sound", "volume", std::to_string(o.volume));
    for (int i = 0; i < kKeyActionCount; ++i) {
        const auto a = static_cast<KeyAction>(i);
        l.add("keys", key_action_name(a), key_list_text(o.keys.of(a)));
    }

    add_slots(l, "pad", o.pad, false);
    l.add("pad", "deadzone", g_text("%g", o.pad.deadzone));
    l.add("pad", "wheel_lock", g_text("%g", o.pad.wheel_lock));
    l.add("pad", "device", o.pad.device);

    add_slots(l, "wheel", o.wheel, true);
    l.add("wheel", "rotation", g_text("%g", o.wheel.rotation));
    l.add("wheel", "deadzone", g_text("%g", o.wheel.deadzone));
    l.add("wheel", "gas_deadzone", g_text("%g", o.wheel.gas_deadzone));
    l.add("wheel", "brake_deadzone", g_text("%g", o.wheel.brake_deadzone));
    l.add("wheel", "clutch_deadzone", g_text("%g", o.wheel.clutch_deadzone));
    l.add("wheel", "shifter_clutch", flag_text(o.wheel.shifter_clutch));
    l.add("wheel", "devices", o.wheel.devices.empty() ? "none" : o.wheel.devices);

    // These values are written with four significant digits. Two settings that print alike, such
    // as 0.12346 and 0.12348 (both 0.1235), count as unchanged when saving.
    l.add("input", "steer_rise", g_text("%.4g", o.feel.steer_rise));
    l.add("input", "steer_return", g_text("%.4g", o.feel.steer_return));
    l.add("input", "speed_lock", g_text("%.4g", o.feel.speed_lock));
    l.add("input", "gas_rise", g_text("%.4g", o.feel.gas_rise));
    l.add("input", "brake_rise", g_text("%.4g", o.feel.brake_rise));
    l.add("input", "pad_outer", g_text("%.4g", o.feel.pad_outer));
    l.add("input", "pad_curve", g_text("%.4g", o.feel.pad_curve));

    l.add("ui", "hints", flag_text(o.hints));
    l.add("ui", "glyphs", o.glyphs);
    l.add("window", "perf_overlay", o.perf_overlay);
    l.add("window", "frame_rate", o.frame_rate);
    l.add("window", "text", o.text);
    l.add("window", "brightness", std::to_string(o.brightness));
    l.add("sound", "bgm", std::to_string(o.bgm));
    l.add("sound", "se", std::to_string(o.se));
    l.add("sound", "engine", std::to_string(o.engine));
    l.add("sound", "car_se", std::to_string(o.car_se));
    l.add("sound", "mute_unfocused", flag_text(o.mute_unfocused));
    l.add("game", "language", o.language);
    l.add("game", "menu_timers", o.menu_timers);
    // Turned round again to match the reader, which sets offline from the opposite of enabled.
    l.add("network", "enabled", flag_text(!o.offline));
    l.add("wheel", "ffb", flag_text(o.ffb));
    l.add("wheel", "ffb_strength", std::to_string(o.ffb_strength));
    l.add("wheel", "ffb_spring", std::to_string(o.ffb_spring));
    l.add("wheel", "ffb_damper", std::to_string(o.ffb_damper));
    l.add("wheel", "ffb_reverse", flag_text(o.ffb_reverse));
    l.add("pad", "rumble", flag_text(o.rumble));
    l.add("pad", "rumble_strength", std::to_string(o.rumble_strength));
    l.add("pad", "rumble_triggers", flag_text(o.rumble_triggers));
    // Without a node the entry is marked for removal, because reading any non-empty node, "0"
    // included, would turn the node on.
    l.add("versus", "node", std::to_string(o.versus_node), !o.versus_node_set);
    l.add("versus", "group", std::to_string(o.versus_group));
    l.add("versus", "peer", o.versus_peer, o.versus_peer.empty());
    l.add("versus", "port", std::to_string(o.versus_port));
    l.add("versus", "multicast", flag_text(o.versus_multicast));
    l.add("versus", "interface", o.versus_interface, o.versus_interface.empty());
    l.add("game", "region", o.region);
    return l.out;
}

// Compares the two records as text, not field by field, and passes on only the entries that
// differ. `before` should describe what the file holds, since a difference between the file and
// that record goes unnoticed here.
int options_save(const std::string& path, const AppOptions& now, const AppOptions& before) {
    const std::vector<ConfigEntry> a = options_lines(now);
    const std::vector<ConfigEntry> b = options_lines(before);
    std::vector<ConfigEntry> changes;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // When both sides are marked for removal their values do not matter: without a node, a
        // different leftover node number is no change.
        if (a[i].remove && b[i].remove) continue;
        // The mark is compared as well as the value. Going from no node to node 0 leaves the text
        // at "0" on both sides, and only the mark shows that the line must be written.
        if (a[i].value == b[i].value && a[i].remove == b[i].remove) continue;
        changes.push_back(a[i]);
    }
    if (changes.empty()) return 0;
    // The changes go over in one call, so a single result covers them all and a failure gives -1
    // rather than a partial count.
    return config_set_many(path, changes) ? static_cast<int>(changes.size()) : -1;
}

}  // namespace vl
