/*
 * Sorts devices into kinds and supplies the bindings that apply to them. pad_classify has to run
 * on a snapshot first, because default_wheel_bindings and pad_profile choose by the kind and wheel
 * flag it sets. The two sets in force are shared, changeable objects; pad_profile copies one of
 * them and fills its auto slots from the built-in layout. Classification in turn reads the wheel
 * set's device list, so a change to that list matters only to snapshots classified afterwards.
 */
#include "config/pad_kinds.h"

#include <cctype>
#include <cstring>
#include <iterator>

#include "base/text.h"
#include "config/config_values.h"

namespace vl {

namespace {

// vendor:product ids of racing wheels that do not call themselves wheels.
constexpr const char* kWheelIds[] = {
    "046d:c24f", "046d:c260", "046d:c261", "046d:c262", "046d:c266", "046d:c267", "046d:c268", "046d:c269",
    "046d:c26d", "046d:c26e", "046d:c272", "046d:c294", "046d:c295", "046d:c298", "046d:c299", "046d:c29a",
    "046d:c29b", "046d:ca03", "044f:b65d", "044f:b65e", "044f:b664", "044f:b669", "044f:b66d", "044f:b66e",
    "044f:b66f", "044f:b677", "044f:b67f", "044f:b691", "044f:b692", "044f:b696", "0eb7:0001", "0eb7:0004",
    "0eb7:0005", "0eb7:0006", "0eb7:0007", "0eb7:0011", "0eb7:0020", "0eb7:0197", "0eb7:038e", "0eb7:0e03",
    "346e:0000", "346e:0002", "346e:0004", "346e:0005", "346e:0006", "0483:0522", "0483:a355", "16d0:0d5a",
    "16d0:0d5f", "16d0:0d60", "16d0:0d61", "2433:f300", "2433:f301", "2433:f303", "2433:f306", "3416:0301",
    "3416:0302", "1209:ffb0", "0079:1864", "11ff:0511", "36e6:400f", "0583:a132", "0583:a133", "0583:a202",
    "0583:b002", "0583:b005", "0583:b008", "0583:b009", "0583:b018",
};
// Adding or removing an id must change this count too, so an accidental edit fails to compile.
static_assert(std::size(kWheelIds) == 69);

// Wheels whose raw controls have a known layout (pedals on axes 1..3, an H-shifter on buttons 12..18).
bool known_wheel_layout(const std::string& vid_pid) { return vid_pid == "046d:c24f" || vid_pid == "046d:c260"; }

// The words must be lower case, since they are looked for in a lowered name, and they match
// anywhere in it. A kind without its own case gets the pedal words.
const std::vector<std::string>& words(PadKind kind) {
    static const std::vector<std::string> wheel = {"racing wheel", "wheel base", "wheelbase", "steering wheel",
                                                   "driving force"};
    static const std::vector<std::string> shifter = {"shifter", "shift", "gearbox", "th8", "hgp", "sgp",
                                                     "sequential", "tss "};
    static const std::vector<std::string> handbrake = {"handbrake", "hand brake", "hbp", "e-brake", "ebrake"};
    static const std::vector<std::string> pedals = {"pedal", "t-lcm", "t3pa", "heusinkveld", "srp", "crp"};
    switch (kind) {
        case PadKind::wheel: return wheel;
        case PadKind::shifter: return shifter;
        case PadKind::handbrake: return handbrake;
        default: return pedals;
    }
}

std::vector<PadSource> sources(std::initializer_list<const char*> texts) {
    std::vector<PadSource> out;
    for (const char* t : texts) {
        PadSource s;
        pad_source_parse(t, s);  // fixed texts of this file; a test holds them to parsing
        out.push_back(s);
    }
    return out;
}

// Replaces the slot's list and leaves auto_mask alone. The slot name must be in the slot table: an
// unknown one gives -1, which is used as an index unchecked.
void bind(PadBindings& b, const char* slot, std::initializer_list<const char*> texts) {
    pad_slot_sources(b, pad_slot_index(slot)) = sources(texts);
}

// Everything of the [wheel] defaults except the slots.
PadBindings wheel_settings() {
    PadBindings b;
    b.deadzone = 0;
    return b;
}

}  // namespace

const char* pad_kind_name(PadKind kind) {
    switch (kind) {
        case PadKind::gamepad: return "gamepad";
        case PadKind::wheel: return "wheel";
        case PadKind::shifter: return "shifter";
        case PadKind::pedals: return "pedals";
        case PadKind::handbrake: return "handbrake";
        default: return "other";
    }
}

bool contains_any(const std::string& text, const std::vector<std::string>& list) {
    for (const std::string& w : list)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

void pad_classify(PadRaw& device) {
    const std::string id = ascii_lower(device.vid_pid);
    const std::string name = ascii_lower(device.name);
    // The flag is input as well as output: a snapshot once marked as a wheel stays one when
    // classified again, even if the list no longer names it.
    bool wheel = device.wheel;
    // Without an id only the flag and the name can make the device a wheel.
    if (!wheel && !id.empty()) {
        for (const std::string& extra : config_split(wheel_bindings().devices))
            wheel = wheel || ascii_lower(extra) == id;
        for (const char* known : kWheelIds) wheel = wheel || id == known;
    }
    wheel = wheel || contains_any(name, words(PadKind::wheel));
    // The order decides between overlapping signs: a wheel opened with the gamepad layout is still
    // a wheel, and a name with both "shifter" and "pedal" is a shifter.
    if (wheel) device.kind = PadKind::wheel;
    else if (device.gamepad) device.kind = PadKind::gamepad;
    else if (contains_any(name, words(PadKind::shifter))) device.kind = PadKind::shifter;
    else if (contains_any(name, words(PadKind::handbrake))) device.kind = PadKind::handbrake;
    else if (contains_any(name, words(PadKind::pedals))) device.kind = PadKind::pedals;
    else device.kind = PadKind::other;
    device.wheel = device.kind == PadKind::wheel;
}

// Slots not bound here, such as clutch, test and the gears, have empty lists and read back as
// "none", not "auto".
PadBindings default_pad_bindings() {
    PadBindings b;  // its scalar defaults are the [pad] ones
    bind(b, "steer", {"left_x"});
    bind(b, "gas", {"rt"});
    bind(b, "brake", {"lt"});
    bind(b, "left", {"left"});
    bind(b, "right", {"right"});
    bind(b, "shift_up", {"rb", "b"});
    bind(b, "shift_down", {"lb", "x"});
    bind(b, "camera", {"y"});
    bind(b, "restart", {"start"});
    bind(b, "card", {"back"});
    bind(b, "view", {"y"});
    bind(b, "intrude", {"r3"});
    bind(b, "menu", {"start"});
    return b;
}

PadBindings default_wheel_bindings() {
    PadBindings b = wheel_settings();
    // Sets one bit per slot: (1 << 22) - 1 has bits 0 to 21 set. The mask has 32 bits, which
    // limits how far the slot count can grow.
    b.auto_mask = (1u << kPadSlotCount) - 1;
    return b;
}

PadBindings default_wheel_bindings(const PadRaw& device) {
    PadBindings b = wheel_settings();
    // A shifter's first seven buttons are its gears: button0 is gear1 and button6 is gear_r.
    // Nothing else is bound.
    if (device.kind == PadKind::shifter) {
        const char* gears[] = {"gear1", "gear2", "gear3", "gear4", "gear5", "gear6", "gear_r"};
        for (int i = 0; i < 7; ++i) {
            const std::string button = "button" + std::to_string(i);
            bind(b, gears[i], {button.c_str()});
        }
        return b;
    }
    // Pedals, handbrakes and other devices have no built-in layout and get empty lists.
    if (device.kind != PadKind::gamepad && !device.wheel) return b;
    bind(b, "camera", {"y"});
    bind(b, "view", {"y"});
    bind(b, "card", {"back"});
    bind(b, "restart", {"start"});
    bind(b, "menu", {"start"});
    bind(b, "intrude", {"r3"});
    // This tests the flag, not the kind, so a wheel opened with the gamepad layout takes these
    // names even if its raw layout is known.
    if (device.gamepad) {
        bind(b, "steer", {"left_x"});
        bind(b, "gas", {"rt"});
        bind(b, "brake", {"lt"});
        bind(b, "shift_up", {"rb"});
        bind(b, "shift_down", {"lb"});
    } else if (known_wheel_layout(device.vid_pid)) {
        bind(b, "steer", {"axis0"});
        // The pedal rests at +1 and is fully pressed at -1, so the reversed range reads 0 at rest,
        // 0.5 at the middle and 1 at the end.
        bind(b, "clutch", {"axis1(+1..-1)"});
        bind(b, "gas", {"axis2(+1..-1)"});
        bind(b, "brake", {"axis3(+1..-1)"});
        bind(b, "shift_up", {"button4"});
        bind(b, "shift_down", {"button5"});
        const char* gears[] = {"gear1", "gear2", "gear3", "gear4", "gear5", "gear6", "gear_r"};
        for (int i = 0; i < 7; ++i) {
            // Gears run from button12 for gear1 to button18 for gear_r.
            const std::string button = "button" + std::to_string(12 + i);
            bind(b, gears[i], {button.c_str()});
        }
    } else {
        // For a wheel of unknown layout only the steering axis is assumed; pedals and shifting
        // stay unbound until they are bound by hand.
        bind(b, "steer", {"axis0"});
    }
    return b;
}

// Callers get the live set, so a change made through the reference is seen by all later readers.
PadBindings& pad_bindings() {
    static PadBindings b = default_pad_bindings();
    return b;
}

PadBindings& wheel_bindings() {
    static PadBindings b = default_wheel_bindings();
    return b;
}

PadBindings pad_profile(const PadRaw& device) {
    // This is a copy, so filling the slots below leaves the shared set with its auto bits intact.
    PadBindings out = device.wheel ? wheel_bindings() : pad_bindings();
    // The lock comes from the [pad] set even for a wheel; the wheel set's own value is not used
    // here.
    out.wheel_lock = pad_bindings().wheel_lock;
    if (out.auto_mask != 0) {
        const PadBindings defaults = device.wheel ? default_wheel_bindings(device) : default_pad_bindings();
        for (int slot = 0; slot < kPadSlotCount; ++slot)
            if (out.auto_mask & (1u << slot)) pad_slot_sources(out, slot) = pad_slot_sources(defaults, slot);
    }
    // The slots now hold real sources; with the bits left set, pad_slot_text would still show
    // "auto".
    out.auto_mask = 0;
    return out;
}

}  // namespace vl
