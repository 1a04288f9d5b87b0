// [keys], [pad] and [wheel] read into the key and controller binding sets.
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/text.h"
#include "config/config.h"
#include "config/config_values.h"
#include "config/options.h"

namespace vl {

namespace {

// Each text begins with ": ", so a message reads as the file's path followed by ": [keys] ...".
// Unlike the warnings of config_parse, it carries no line number.
void warn(AppConfig& config, const std::string& text) { config.warnings.push_back(config.file + text); }

// Only actions that have a line in the file are touched; the others keep the chords the caller put
// in keys. A value may mix good and bad pieces: the good ones are bound and each bad one gets a
// warning of its own.
void read_keys(AppConfig& config, KeyBindings& keys) {
    for (int i = 0; i < kKeyActionCount; ++i) {
        const auto action = static_cast<KeyAction>(i);
        const char* name = key_action_name(action);
        if (!config.has("keys", name)) continue;
        std::vector<KeyChord> list;
        bool rejected = false, none = false;
        for (const std::string& piece : config_split(config.get("keys", name))) {
            // "none" does not clear chords read from the same line: "A, none" still binds A. Its
            // effect is to let an empty list through below, even when other pieces were rejected.
            if (ascii_lower(piece) == "none") {
                none = true;
                continue;
            }
            KeyChord chord;
            if (key_chord_parse(piece, chord)) {
                list.push_back(chord);
            } else {
                rejected = true;
                warn(config, std::string(": [keys] ") + name + ": unknown key " + piece);
            }
        }
        // An empty value or "none" unbinds the action; a line of nothing but typos keeps the keys it had,
        // so that one mistyped word does not leave the car without, say, its accelerator.
        if (list.empty() && rejected && !none) continue;
        keys.of(action) = std::move(list);
    }
}

// A gear keeps its default digit key only while no clashing action has taken that key in the file.
void drop_taken_gear_keys(AppConfig& config, KeyBindings& keys) {
    // Walks the enum by number, so gear1 to gear_n must stay consecutive in KeyAction.
    for (int g = static_cast<int>(KeyAction::gear1); g <= static_cast<int>(KeyAction::gear_n); ++g) {
        const auto gear = static_cast<KeyAction>(g);
        // A gear with a line of its own is left alone, whatever that line says; only keys that
        // came from the defaults are taken away.
        if (config.has("keys", key_action_name(gear))) continue;
        std::vector<KeyChord>& list = keys.of(gear);
        // j moves on only when a chord is kept. After an erase the next chord has slid into
        // position j, so advancing there would skip it.
        for (size_t j = 0; j < list.size();) {
            int owner = -1;
            for (int i = 0; i < kKeyActionCount && owner < 0; ++i) {
                const auto other = static_cast<KeyAction>(i);
                if (i == g || !key_actions_clash(gear, other)) continue;
                for (const KeyChord& c : keys.of(other))
                    if (key_chords_overlap(c, list[j])) owner = i;
            }
            // owner is the lowest-numbered clashing action with an overlapping chord, or -1 when
            // the key is free. The lists are compared as they stand now, so keys already dropped
            // from an earlier gear no longer count.
            if (owner < 0) {
                ++j;
                continue;
            }
            std::fprintf(stderr, "vorlyn: [keys] %s: its default key %s is %s's in %s: not bound to %s\n",
                         key_action_name(gear), key_chord_name(list[j]).c_str(),
                         key_action_name(static_cast<KeyAction>(owner)), config.file.c_str(), key_action_name(gear));
            list.erase(list.begin() + static_cast<long>(j));
        }
    }
}

// The value holds a piece that reads "none", in any case.
bool has_none(const std::string& value) {
    for (const std::string& piece : config_split(value))
        if (ascii_lower(piece) == "none") return true;
    return false;
}

// The index i picks both the name in pad_slot_list() and the slot in set, so the two must keep the
// same order.
void read_slots(AppConfig& config, const char* section, PadBindings& set, bool wheel_section) {
    const std::vector<PadSlot>& slots = pad_slot_list();
    for (int i = 0; i < kPadSlotCount; ++i) {
        const char* name = slots[i].name;
        if (!config.has(section, name)) continue;
        if (!wheel_section && slots[i].wheel_only) {
            warn(config, std::string(": [pad] ") + name + ": only in [wheel]");
            continue;
        }
        std::string error;
        const std::string value = config.get(section, name);
        // A copy taken before parsing, because pad_slot_parse works directly on set and a failed
        // line may already have replaced the slot's sources.
        const std::vector<PadSource> before = pad_slot_sources(set, i);
        const uint32_t auto_before = set.auto_mask;
        if (!pad_slot_parse(set, i, value, &error)) {
            warn(config, std::string(": [") + section + "] " + name + ": unknown control " + error);
            // Nothing readable in the line: keep the binding it had rather than leave the slot empty. A
            // "none" in the line still means what it says.
            if (pad_slot_sources(set, i).empty() && !has_none(value)) {
                // The sources and the mask go back together. The mask covers the whole set, but
                // only this slot was parsed since it was saved, so other slots lose nothing.
                pad_slot_sources(set, i) = before;
                set.auto_mask = auto_before;
            }
        }
    }
}

void read_pad_settings(AppConfig& config, PadBindings& pad) {
    bool bad_deadzone = false;
    if (config.has("pad", "deadzone")) {
        bool non_finite = false;
        const double v = config_number_checked(config, "pad", "deadzone", pad.deadzone, non_finite);
        // Phrased as "not inside the range" so that a NaN, which fails every comparison, counts as
        // bad too. 0 is accepted, 1 is not.
        bad_deadzone = non_finite || !(v >= 0 && v < 1);
        if (!bad_deadzone) pad.deadzone = static_cast<float>(v);
    }
    if (config.has("pad", "wheel_lock")) {
        // No range of its own, but a number no float can hold would leave the steering without a lock.
        const double v = config.number("pad", "wheel_lock", pad.wheel_lock);
        // 1e39 is finite as a double but beyond the largest float, so the lock stays as it was.
        // Zero and negative values pass.
        if (std::fabs(v) <= std::numeric_limits<float>::max()) pad.wheel_lock = static_cast<float>(v);
    }
    if (config.has("pad", "device")) pad.device = config.get("pad", "device", "auto");
    // A "device =" line with nothing after it yields an empty string and not the default given to
    // get(), so "auto" is filled in here.
    if (pad.device.empty()) pad.device = "auto";
    // The second test looks at the stored float: 0.99999999 is below 1 as a double but rounds to
    // 1.0f. It also catches a bad value that was in pad before the file was read.
    if (bad_deadzone || !(pad.deadzone >= 0 && pad.deadzone < 1)) {
        warn(config, ": [pad] deadzone must be 0..<1: 0.08");
        pad.deadzone = 0.08f;
    }
}

// A vendor:product id as [wheel] devices takes it: nine characters, ':' fifth, hex digits or ':' elsewhere.
bool is_vid_pid(const std::string& s) {
    // The length is tested first so that s[4] exists. Only lower-case hex digits match, so callers
    // lower the text beforehand.
    if (s.size() != 9 || s[4] != ':') return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':')) return false;
    return true;
}

// A rejected number here leaves the field at its earlier value, whereas a bad [pad] deadzone is
// reset to 0.08.
void read_wheel_settings(AppConfig& config, PadBindings& wheel) {
    struct Fraction {
        const char* key;
        float PadBindings::*field;
        double bound;  // excluded
    };
    for (const Fraction& f : {Fraction{"deadzone", &PadBindings::deadzone, 0.5},
                              Fraction{"gas_deadzone", &PadBindings::gas_deadzone, 0.9},
                              Fraction{"brake_deadzone", &PadBindings::brake_deadzone, 0.9},
                              Fraction{"clutch_deadzone", &PadBindings::clutch_deadzone, 0.9}}) {
        if (!config.has("wheel", f.key)) continue;
        bool non_finite = false;
        const double v = config_number_checked(config, "wheel", f.key, wheel.*f.field, non_finite);
        // The bound itself is refused: a deadzone of 0.5 gives the warning "must be 0..<0.5",
        // while 0.49 is stored.
        if (!non_finite && v >= 0 && v < f.bound) {
            wheel.*f.field = static_cast<float>(v);
            continue;
        }
        char bound[32];
        std::snprintf(bound, sizeof bound, "%g", f.bound);
        warn(config, std::string(": [wheel] ") + f.key + " must be 0..<" + bound);
    }
    if (config.has("wheel", "rotation")) {
        bool non_finite = false;
        const double v = config_number_checked(config, "wheel", "rotation", wheel.rotation, non_finite);
        if (!non_finite && v >= 90 && v <= 3600) wheel.rotation = static_cast<float>(v);
        else warn(config, ": [wheel] rotation: degrees lock to lock, 90..3600");
    }
    if (config.has("wheel", "shifter_clutch")) wheel.shifter_clutch = config.flag("wheel", "shifter_clutch", false);
    if (config.has("wheel", "devices")) {
        // A devices line replaces the whole list, so an empty value or "none" leaves no extra
        // devices.
        wheel.devices.clear();
        for (const std::string& raw_piece : config_split(config.get("wheel", "devices"))) {
            const std::string piece = ascii_lower(raw_piece);
            if (piece == "none") continue;
            if (!is_vid_pid(piece)) {
                warn(config, ": [wheel] devices: " + piece + " is not vendor:product (046d:c24f)");
                continue;
            }
            if (!wheel.devices.empty()) wheel.devices += ", ";
            wheel.devices += piece;
        }
    }
}

}  // namespace

// The gear keys are pruned after read_keys because the check needs the final lists of all the
// other actions. The pad and wheel sets are filled independently and share just config.warnings.
void bindings_from_config(AppConfig& config, KeyBindings& keys, PadBindings& pad, PadBindings& wheel) {
    read_keys(config, keys);
    drop_taken_gear_keys(config, keys);
    read_slots(config, "pad", pad, false);
    read_slots(config, "wheel", wheel, true);
    read_pad_settings(config, pad);
    read_wheel_settings(config, wheel);
}

}  // namespace vl
