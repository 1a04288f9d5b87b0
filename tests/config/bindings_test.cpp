/*
 * Checks how the text of an ini file turns into key, pad and wheel bindings. The helper read()
 * parses a text, applies it over the default bindings and returns the result together with the
 * warnings and whatever was written to standard error. The tests then compare bindings as text, so
 * they also pin the spelling in which bindings are written back. Problems travel by two routes:
 * rejected input becomes a warning in the config, while a gear losing its default key is only
 * noted on standard error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "config/options.h"

namespace {

using vl::KeyAction;
using vl::KeyChord;
using vl::PadBindings;

// The tests supply the text themselves; this path is expected at the start of each warning and
// inside the note about a gear's key.
constexpr const char* kFile = "/c/vorlyn.ini";

// The bindings begin as the defaults because bindings_from_config changes them in place. A setting
// that the text leaves out or gets wrong can thus be seen to keep its default.
struct Read {
    vl::KeyBindings keys = vl::default_key_bindings();
    PadBindings pad = vl::default_pad_bindings();
    PadBindings wheel = vl::default_wheel_bindings();
    std::vector<std::string> warnings;  // without the file's path
    std::string notes;                  // standard error
};

Read read(const std::string& text) {
    vl::AppConfig config;
    vl::config_parse(text, kFile, config);
    Read r;
    // Capturing starts after the parse, so notes holds only what bindings_from_config writes. The
    // capture must be ended before the checks below.
    testing::internal::CaptureStderr();
    vl::bindings_from_config(config, r.keys, r.pad, r.wheel);
    r.notes = testing::internal::GetCapturedStderr();
    for (const std::string& w : config.warnings) {
        // rfind with position 0 tests for a prefix only. The prefix is cut off afterwards so that
        // expected warnings can be written without the path. An ASSERT is not possible here, since
        // the function returns a value.
        EXPECT_EQ(w.rfind(kFile, 0), 0u) << w;
        r.warnings.push_back(w.substr(std::string(kFile).size()));
    }
    return r;
}

// The text form is normalised: "ctrl + g" comes back as "Ctrl+G" and "kp_add" as "Kp_add".
std::string keys_text(const Read& r, KeyAction a) { return vl::key_list_text(r.keys.of(a)); }
std::string slot(const PadBindings& b, const char* name) { return vl::pad_slot_text(b, vl::pad_slot_index(name)); }

TEST(BindingsFromConfig, KeyLines) {
    struct Case {
        const char* ini;
        const char* gas;
        std::vector<std::string> warnings;
    };
    // The list is split at commas, so in "Shift+, kp_add" the first piece is a modifier with no
    // key and is refused, while the second is kept. Order and repeats survive ("W, W"). A "none"
    // beside a valid key has no effect; it unbinds when no valid key is left. The last row shows
    // that a line for another action leaves gas at "W, Up".
    const Case cases[] = {
        {"[keys]\ngas = Up, W\n", "Up, W", {}},
        {"[keys]\ngas = none\n", "none", {}},
        {"[keys]\ngas =\n", "none", {}},
        // Nothing but unknown words: warned, and the keys stay as they were.
        {"[keys]\ngas = Nope, Zilch\n", "W, Up", {": [keys] gas: unknown key Nope", ": [keys] gas: unknown key Zilch"}},
        {"[keys]\ngas = none, Nope\n", "none", {": [keys] gas: unknown key Nope"}},  // "none" still unbinds
        {"[keys]\ngas = W, W, NONE, ctrl + g\n", "W, W, Ctrl+G", {}},
        {"[keys]\ngas = Shift+, kp_add\n", "Kp_add", {": [keys] gas: unknown key Shift+"}},
        {"[keys]\nbrake = X\n", "W, Up", {}},
    };
    for (const Case& c : cases) {
        const Read r = read(c.ini);
        EXPECT_EQ(keys_text(r, KeyAction::gas), c.gas) << c.ini;
        EXPECT_EQ(r.warnings, c.warnings) << c.ini;
    }
}

TEST(BindingsFromConfig, GearsGiveUpDefaultKeysTakenInTheFile) {
    // Key 1 is gear1's default. The file gives it to camera and has no line for gear1, so the gear
    // yields and ends up unbound. That is a note, not a warning.
    Read r = read("[keys]\ncamera = 1\n");
    EXPECT_EQ(keys_text(r, KeyAction::gear1), "none");
    EXPECT_EQ(r.notes, std::string("vorlyn: [keys] gear1: its default key 1 is camera's in ") + kFile +
                           ": not bound to gear1\n");
    EXPECT_TRUE(r.warnings.empty());

    // An explicit gear line wins over this rule: key 1 then belongs to both actions and nothing is
    // said.
    r = read("[keys]\ncamera = 1\ngear1 = 1\n");
    EXPECT_EQ(keys_text(r, KeyAction::gear1), "1") << "a gear with its own line keeps it";
    EXPECT_EQ(r.notes, "");

    r = read("[keys]\ncard = 1\n");
    EXPECT_EQ(keys_text(r, KeyAction::gear1), "1") << "card and the gears do not clash";
    EXPECT_EQ(r.notes, "");

    // Shift+3 takes key 3 from gear3 just as a plain 3 does; the modifier does not count. Both
    // left and shift_up claim that key, and the note names left.
    r = read("[keys]\nleft = 2, Shift+3\nshift_up = 3\n");
    EXPECT_EQ(keys_text(r, KeyAction::gear2), "none");
    EXPECT_EQ(keys_text(r, KeyAction::gear3), "none");
    EXPECT_NE(r.notes.find("gear2: its default key 2 is left's"), std::string::npos) << r.notes;
    EXPECT_NE(r.notes.find("gear3: its default key 3 is left's"), std::string::npos) << "the first owner in order";
}

TEST(BindingsFromConfig, SlotLines) {
    Read r = read("[pad]\nclutch = axis1\ngas = rt, lt\nbrake = bogus, lt\n[wheel]\nclutch = axis1(+1..-1)\n"
                  "steer = -axis0 @ 1234:5678\ngear1 = none\ncard = Auto\n");
    // The file has clutch before brake, yet the brake warning comes first.
    const std::vector<std::string> want = {": [pad] brake: unknown control bogus",
                                           ": [pad] clutch: only in [wheel]"};  // in slot order
    EXPECT_EQ(r.warnings, want);
    EXPECT_EQ(slot(r.pad, "clutch"), "none");
    EXPECT_EQ(slot(r.pad, "gas"), "rt, lt");
    EXPECT_EQ(slot(r.pad, "brake"), "lt") << "the good pieces stay";
    EXPECT_EQ(slot(r.pad, "steer"), "left_x") << "a missing line keeps the default";
    // The range suffix "(+1..-1)" must survive the trip through parsing and back to text.
    EXPECT_EQ(slot(r.wheel, "clutch"), "axis1(+1..-1)");
    // Written back, the blanks around the @ are gone; the sign, axis and device id remain.
    EXPECT_EQ(slot(r.wheel, "steer"), "-axis0@1234:5678") << "a device not connected is kept as written";
    EXPECT_EQ(slot(r.wheel, "gear1"), "none");
    EXPECT_EQ(slot(r.wheel, "card"), "auto");
    EXPECT_EQ(slot(r.wheel, "gas"), "auto");

    // A line of nothing readable (a typo) warns and keeps the binding the slot had.
    r = read("[pad]\ngas = rtt\n[wheel]\ngas = axis99x\n");
    EXPECT_EQ(r.warnings, (std::vector<std::string>{": [pad] gas: unknown control rtt",
                                                    ": [wheel] gas: unknown control axis99x"}));
    // Compared with the defaults rather than a fixed text, so this check still holds if the
    // default control changes.
    EXPECT_EQ(slot(r.pad, "gas"), slot(vl::default_pad_bindings(), "gas"));
    EXPECT_EQ(slot(r.wheel, "gas"), "auto");

    // A "none" beside the typo still unbinds.
    r = read("[pad]\ngas = NONE, rtt\n[wheel]\ngas = rtt, none\n");
    // Both orders and a capital spelling of "none" are tried: the slot is unbound either way, and
    // the unknown word is still reported.
    EXPECT_EQ(r.warnings, (std::vector<std::string>{": [pad] gas: unknown control rtt",
                                                    ": [wheel] gas: unknown control rtt"}));
    EXPECT_EQ(slot(r.pad, "gas"), "none");
    EXPECT_EQ(slot(r.wheel, "gas"), "none");
}

TEST(BindingsFromConfig, PadSettings) {
    struct Case {
        const char* ini;
        float deadzone;
        const char* device;
        bool warned;
    };
    // The accepted range includes 0 and excludes 1. A number outside it, infinity included, is
    // warned about and 0.08 stays. "soft" is no number at all and is passed over silently. An
    // empty device keeps "auto", and the # in "Desk Pad#2" belongs to the name rather than
    // starting a comment.
    const Case cases[] = {
        {"[pad]\ndeadzone = 1\n", 0.08f, "auto", true},
        {"[pad]\ndeadzone = -0.1\n", 0.08f, "auto", true},
        {"[pad]\ndeadzone = inf\n", 0.08f, "auto", true},
        {"[pad]\ndeadzone = 0.99\n", 0.99f, "auto", false},
        {"[pad]\ndeadzone = soft\n", 0.08f, "auto", false},
        {"[pad]\ndevice =\n", 0.08f, "auto", false},
        {"[pad]\ndevice = Desk Pad#2\n", 0.08f, "Desk Pad#2", false},
        {"[pad]\ndevice = off\n", 0.08f, "off", false},
    };
    for (const Case& c : cases) {
        const Read r = read(c.ini);
        EXPECT_FLOAT_EQ(r.pad.deadzone, c.deadzone) << c.ini;
        EXPECT_EQ(r.pad.device, c.device) << c.ini;
        // The number at the end of the warning is the deadzone that stays in force, not the
        // rejected one.
        EXPECT_EQ(r.warnings, c.warned ? std::vector<std::string>{": [pad] deadzone must be 0..<1: 0.08"}
                                       : std::vector<std::string>{})
            << c.ini;
    }
    // wheel_lock takes negative values, but it has to be finite as a float. 1e39 lies beyond the
    // largest float, about 3.4e38, so the default of 135 stays.
    EXPECT_FLOAT_EQ(read("[pad]\nwheel_lock = 450\n").pad.wheel_lock, 450);
    EXPECT_FLOAT_EQ(read("[pad]\nwheel_lock = -90\n").pad.wheel_lock, -90) << "no range of its own";
    EXPECT_FLOAT_EQ(read("[pad]\nwheel_lock = 1e39\n").pad.wheel_lock, 135) << "beyond any float: kept";
    EXPECT_FLOAT_EQ(read("[pad]\nwheel_lock = inf\n").pad.wheel_lock, 135);
    // The same oversized number does bring a warning here, because deadzone has a range to
    // violate.
    const Read big = read("[pad]\ndeadzone = 1e39\n");
    EXPECT_FLOAT_EQ(big.pad.deadzone, 0.08f);
    EXPECT_EQ(big.warnings, std::vector<std::string>{": [pad] deadzone must be 0..<1: 0.08"});
}

TEST(BindingsFromConfig, WheelSettings) {
    // The upper limits are exclusive: 0.5 and 0.9 are refused exactly at the limit, while 0.89
    // passes. nan lies in no range and is refused as well. "maybe" is not understood as on or off
    // and leaves shifter_clutch false without a warning.
    Read r = read("[wheel]\ndeadzone = 0.5\ngas_deadzone = 0.9\nbrake_deadzone = 0.89\nclutch_deadzone = nan\n"
                  "rotation = 80\nshifter_clutch = maybe\n");
    const std::vector<std::string> want = {": [wheel] deadzone must be 0..<0.5", ": [wheel] gas_deadzone must be 0..<0.9",
                                           ": [wheel] clutch_deadzone must be 0..<0.9",
                                           ": [wheel] rotation: degrees lock to lock, 90..3600"};
    EXPECT_EQ(r.warnings, want);
    // Each refused setting keeps its own default, and one bad line does not stop the others from
    // being applied.
    EXPECT_EQ(r.wheel.deadzone, 0.0f);
    EXPECT_FLOAT_EQ(r.wheel.gas_deadzone, 0.02f);
    EXPECT_FLOAT_EQ(r.wheel.brake_deadzone, 0.89f);
    EXPECT_FLOAT_EQ(r.wheel.clutch_deadzone, 0.05f);
    EXPECT_FLOAT_EQ(r.wheel.rotation, 900);
    EXPECT_FALSE(r.wheel.shifter_clutch);

    // Unlike the deadzones, rotation includes both of its limits, 90 and 3600.
    for (const char* rot : {"90", "900", "3600"})
        EXPECT_TRUE(read(std::string("[wheel]\nrotation = ") + rot + "\n").warnings.empty()) << rot;
    EXPECT_FLOAT_EQ(read("[wheel]\nrotation = 3600\n").wheel.rotation, 3600);
    EXPECT_EQ(read("[wheel]\nrotation = 4000\n").warnings.size(), 1u);
    EXPECT_FLOAT_EQ(read("[wheel]\ndeadzone = 0.49\n").wheel.deadzone, 0.49f);
    EXPECT_TRUE(read("[wheel]\nshifter_clutch = on\n").wheel.shifter_clutch);

    // Ids are stored in lower case and joined with ", ". A "none" among real ids is dropped
    // without a warning.
    r = read("[wheel]\ndevices = 046D:C24F, none, 1234:5678\n");
    EXPECT_EQ(r.wheel.devices, "046d:c24f, 1234:5678");
    EXPECT_TRUE(r.warnings.empty());
    // Both halves of an id need four hexadecimal digits: 56789 has five and 567g ends in a letter
    // outside a to f. The valid id after them is still taken.
    r = read("[wheel]\ndevices = 1234:56789, 1234:567g, ABCD:EF01\n");
    EXPECT_EQ(r.wheel.devices, "abcd:ef01");
    const std::vector<std::string> bad = {": [wheel] devices: 1234:56789 is not vendor:product (046d:c24f)",
                                          ": [wheel] devices: 1234:567g is not vendor:product (046d:c24f)"};
    EXPECT_EQ(r.warnings, bad);
    // "none" alone gives an empty list, not the word itself.
    EXPECT_EQ(read("[wheel]\ndevices = none\n").wheel.devices, "");
}

}  // namespace
