/*
 * Checks how a device gets its kind from flags, id and name, and which bindings follow from that
 * kind. Classification comes first, since it fills the kind and wheel fields that the profile step
 * relies on. pad_profile then combines the process-wide [pad] or [wheel] set with built-in
 * defaults, replacing slots left on auto. The fixture saves and restores both shared sets, so a
 * test may change them freely.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/pad_kinds.h"

namespace {

using vl::PadBindings;
using vl::PadKind;
using vl::PadRaw;

// The process-wide sets, restored after each test.
class PadKinds : public ::testing::Test {
protected:
    // The accessors return references to the shared sets, so these assignments take full copies
    // before the test body changes anything.
    void SetUp() override {
        pad_ = vl::pad_bindings();
        wheel_ = vl::wheel_bindings();
    }
    // GoogleTest runs this even when an ASSERT ends the test body early, so a failed test does not
    // pass its changes on.
    void TearDown() override {
        vl::pad_bindings() = pad_;
        vl::wheel_bindings() = wheel_;
    }
    PadBindings pad_, wheel_;
};

// Builds an unclassified device: kind keeps its default until pad_classify is called. The
// arguments set just what classification is tested on, namely name, id and the two flags.
PadRaw device(const char* name, const char* vid_pid = "", bool gamepad = false, bool wheel = false) {
    PadRaw d;
    d.connected = true;
    d.name = name;
    d.vid_pid = vid_pid;
    d.gamepad = gamepad;
    d.wheel = wheel;
    return d;
}

// Returns the printed text of a slot found by name. A misspelled name gives index -1 and so an
// empty text, which fails a comparison with any expected binding.
std::string slot(const PadBindings& b, const char* name) { return vl::pad_slot_text(b, vl::pad_slot_index(name)); }

TEST_F(PadKinds, Classification) {
    // Two ids separated by a comma and a space, the second in capitals, so the cases below cover
    // splitting, trimming and case. "1234:5679" is one digit off and must fall through to the
    // words in the name.
    vl::wheel_bindings().devices = "1234:5678, ABCD:0001";
    struct Case {
        PadRaw d;
        PadKind kind;
    };
    // The order of the rules matters where a device fits several. A wheel name or a listed id
    // beats the gamepad flag, the gamepad flag beats shifter words, and shifter words beat pedal
    // words.
    const Case cases[] = {
        {device("Floor Pedal Set"), PadKind::pedals},
        {device("Shifter and Pedal Combo"), PadKind::shifter},  // shifter words come first
        {device("TSS Handbrake"), PadKind::shifter},
        {device("Rally Hand Brake"), PadKind::handbrake},
        {device("Shifter Pad", "", true), PadKind::gamepad},    // the gamepad layout wins over words
        {device("Anything", "046D:C24F"), PadKind::wheel},      // the built-in list, any case
        {device("Anything", "0583:b018"), PadKind::wheel},
        {device("Acme Racing Wheel", "", true), PadKind::wheel},
        {device("Plain Stick", "", false, true), PadKind::wheel},  // the device layer said so
        {device("Sim Pedal", "1234:5678"), PadKind::wheel},     // listed in [wheel] devices
        {device("Sim Pedal", "abcd:0001"), PadKind::wheel},
        {device("Sim Pedal", "1234:5679"), PadKind::pedals},
        {device("1234:5678"), PadKind::other},                  // no id: never matched by [wheel] devices
        {device("Mystery Box"), PadKind::other},
    };
    // Copied on purpose, because pad_classify writes into the device and the table is const.
    for (Case c : cases) {
        vl::pad_classify(c.d);
        EXPECT_EQ(c.d.kind, c.kind) << c.d.name << " " << c.d.vid_pid;
        // The wheel flag is both input and result: a flag set beforehand leads to the wheel kind,
        // and afterwards it must agree with the kind.
        EXPECT_EQ(c.d.wheel, c.kind == PadKind::wheel) << c.d.name;
    }
    EXPECT_STREQ(vl::pad_kind_name(PadKind::handbrake), "handbrake");
    // 9 is no declared kind; the name lookup must still return a printable word.
    EXPECT_STREQ(vl::pad_kind_name(static_cast<PadKind>(9)), "other");
    // An empty word is contained in any text, while an empty word list matches nothing.
    EXPECT_TRUE(vl::contains_any("abc", {""}));
    EXPECT_FALSE(vl::contains_any("abc", {}));
}

TEST_F(PadKinds, DefaultSets) {
    const PadBindings pad = vl::default_pad_bindings();
    // Slots may share a button: start serves both restart and menu, and y both camera and view.
    const std::pair<const char*, const char*> want[] = {
        {"steer", "left_x"}, {"gas", "rt"},       {"brake", "lt"},        {"clutch", "none"},
        {"left", "left"},    {"right", "right"},  {"shift_up", "rb, b"},  {"shift_down", "lb, x"},
        {"gear1", "none"},   {"gear_r", "none"},  {"camera", "y"},        {"restart", "start"},
        {"card", "back"},    {"test", "none"},    {"view", "y"},          {"intrude", "r3"},
        {"menu", "start"},
    };
    for (auto [name, text] : want) EXPECT_EQ(slot(pad, name), text) << name;
    // No bit is set, so each [pad] default is an explicit binding and nothing is left to resolve.
    EXPECT_EQ(pad.auto_mask, 0u);
    EXPECT_FLOAT_EQ(pad.deadzone, 0.08f);
    EXPECT_FLOAT_EQ(pad.wheel_lock, 135);
    EXPECT_EQ(pad.device, "auto");

    const PadBindings wheel = vl::default_wheel_bindings();
    // The general wheel set names no buttons or axes, since these depend on the device. The
    // overload taking a PadRaw supplies them.
    for (int i = 0; i < vl::kPadSlotCount; ++i) EXPECT_EQ(vl::pad_slot_text(wheel, i), "auto") << i;
    EXPECT_EQ(wheel.deadzone, 0.0f);
    EXPECT_FLOAT_EQ(wheel.gas_deadzone, 0.02f);
    EXPECT_FLOAT_EQ(wheel.clutch_deadzone, 0.05f);
    EXPECT_FLOAT_EQ(wheel.rotation, 900);
    EXPECT_TRUE(wheel.devices.empty());
}

TEST_F(PadKinds, BuiltInLayouts) {
    struct Case {
        PadRaw d;
        std::vector<std::pair<const char*, const char*>> slots;
    };
    // These three go through pad_classify because their kind comes from the name or id. The other
    // two devices in the table carry a gamepad or wheel flag already.
    PadRaw shifter = device("Seven Speed Shifter");
    vl::pad_classify(shifter);
    PadRaw known = device("Desk Wheel", "046d:c24f");
    vl::pad_classify(known);
    PadRaw pedals = device("Floor Pedal Set");
    vl::pad_classify(pedals);
    // The known wheel's pedals use (+1..-1), so +1 reads as released and -1 as fully pressed. Its
    // gear n sits on button 11 + n, giving 12 for gear1 and 17 for gear6, while on the plain
    // shifter gear n is button n - 1. A wheel without a known id gets steering but no gas axis,
    // and a pedal set gets nothing.
    const Case cases[] = {
        {device("Game Pad", "", true),
         {{"steer", "left_x"}, {"shift_up", "rb"}, {"shift_down", "lb"}, {"camera", "y"}, {"card", "back"},
          {"clutch", "none"}}},
        {known,
         {{"steer", "axis0"}, {"clutch", "axis1(+1..-1)"}, {"gas", "axis2(+1..-1)"}, {"brake", "axis3(+1..-1)"},
          {"shift_up", "button4"}, {"gear1", "button12"}, {"gear6", "button17"}, {"gear_r", "button18"},
          {"menu", "start"}, {"intrude", "r3"}}},
        {device("Other Wheel", "", false, true), {{"steer", "axis0"}, {"gas", "none"}, {"view", "y"}}},
        {shifter, {{"gear1", "button0"}, {"gear6", "button5"}, {"gear_r", "button6"}, {"camera", "none"}}},
        {pedals, {{"gas", "none"}, {"steer", "none"}, {"menu", "none"}}},
    };
    for (const Case& c : cases) {
        const PadBindings b = vl::default_wheel_bindings(c.d);
        // A layout built for a device must be complete: unmapped slots say "none", never "auto".
        EXPECT_EQ(b.auto_mask, 0u);
        EXPECT_EQ(b.deadzone, 0.0f);
        for (auto [name, text] : c.slots) EXPECT_EQ(slot(b, name), text) << c.d.name << ": " << name;
    }
}

TEST_F(PadKinds, ProfilesFillAutoSlotsFromTheDevice) {
    PadRaw known = device("Desk Wheel", "046d:c24f");
    vl::pad_classify(known);
    // The two locks differ, so the value in the profile shows which set it came from.
    vl::pad_bindings().wheel_lock = 200;
    vl::wheel_bindings().wheel_lock = 90;
    // Makes gas the explicit slot, while brake and gear_r stay on auto to be filled from the
    // device's layout.
    ASSERT_TRUE(vl::pad_slot_parse(vl::wheel_bindings(), vl::pad_slot_index("gas"), "axis5(-1..1)", nullptr));
    PadBindings p = vl::pad_profile(known);
    EXPECT_EQ(p.auto_mask, 0u);
    EXPECT_EQ(slot(p, "gas"), "axis5(-1..+1)") << "an explicit slot stays";
    EXPECT_EQ(slot(p, "brake"), "axis3(+1..-1)") << "an auto slot takes the built-in layout";
    EXPECT_EQ(slot(p, "gear_r"), "button18");
    EXPECT_FLOAT_EQ(p.wheel_lock, 200) << "the lock always comes from [pad]";

    PadRaw shifter = device("Seven Speed Shifter");
    vl::pad_classify(shifter);
    p = vl::pad_profile(shifter);
    // The shifter layout has its gears on buttons 0 to 6, yet the profile does not use it here.
    EXPECT_EQ(slot(p, "shift_up"), "rb, b") << "a shifter is no wheel: the [pad] set maps it";

    PadRaw pad = device("Game Pad", "", true);
    vl::pad_classify(pad);
    // Changes slot 0, steer, in the shared set; shift_up keeps its explicit text and must come
    // through unchanged.
    ASSERT_TRUE(vl::pad_slot_parse(vl::pad_bindings(), 0, "auto", nullptr));
    p = vl::pad_profile(pad);
    EXPECT_EQ(slot(p, "steer"), "left_x") << "an auto [pad] slot takes the [pad] defaults";
    EXPECT_EQ(slot(p, "shift_up"), "rb, b");
}

}  // namespace
