/*
 * Checks how binding texts become slots, how a slot's sources are read from a controller snapshot,
 * and how a device is named and found again. Slots are addressed by a fixed index, so the tests
 * first pin the name order and then parse, print and reparse texts through that index. Value tests
 * parse a source text and apply it to a hand-filled PadRaw. Most tests work on local PadBindings
 * and PadRaw objects; the device test also fills the shared list behind pad_all() and has to empty
 * it again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "config/pad_bindings.h"
#include "config/pad_raw.h"

namespace {

using vl::PadBindings;
using vl::PadRaw;
using vl::PadSource;

// Pins the position of each slot name, because the parse and text calls take an index and
// auto_mask keeps one bit per index. Moving a name would make the numeric indices used in these
// tests address another slot.
TEST(PadSlots, ListOrderFlagsAndMembers) {
    const std::vector<vl::PadSlot>& slots = vl::pad_slot_list();
    ASSERT_EQ(slots.size(), 22u);
    const char* names[] = {"steer",  "gas",   "brake", "clutch", "left",   "right",  "shift_up", "shift_down",
                           "gear1",  "gear2", "gear3", "gear4",  "gear5",  "gear6",  "gear_r",   "camera",
                           "restart", "card", "test",  "view",   "intrude", "menu"};
    for (int i = 0; i < 22; ++i) {
        EXPECT_STREQ(slots[i].name, names[i]);
        EXPECT_EQ(vl::pad_slot_index(names[i]), i);
        // Clutch is index 3 and gear1 to gear_r are 8 to 14; these are the slots flagged for
        // wheels.
        const bool wheel_only = i == 3 || (i >= 8 && i <= 14);
        EXPECT_EQ(slots[i].wheel_only, wheel_only) << names[i];
        // The analog slots are the first four: steer, gas, brake and clutch.
        EXPECT_EQ(slots[i].analog, i <= 3) << names[i];
    }
    // Names match exactly, so a capital letter is enough to miss. Unknown and null names both
    // answer -1, which pad_slot_parse refuses as an index.
    EXPECT_EQ(vl::pad_slot_index("Gas"), -1);
    EXPECT_EQ(vl::pad_slot_index("gear_n"), -1);
    EXPECT_EQ(vl::pad_slot_index(static_cast<const char*>(nullptr)), -1);

    // Every slot reaches its own list, although the lists are declared in another order.
    PadBindings b;
    // Slot i is bound to button i, so the number found in a member shows which slot index reached
    // it: menu must hold button 21. The ASSERT also keeps the at(0) calls below from throwing on
    // an empty list.
    for (int i = 0; i < 22; ++i) ASSERT_TRUE(vl::pad_slot_parse(b, i, "button" + std::to_string(i), nullptr));
    EXPECT_EQ(b.gear1.at(0).index, 8);
    EXPECT_EQ(b.camera.at(0).index, 15);
    EXPECT_EQ(b.menu.at(0).index, 21);
    EXPECT_EQ(b.clutch.at(0).index, 3);
}

TEST(PadSlots, TextsParsePrintAndRefuse) {
    struct Case {
        const char* text;
        bool ok;
        const char* printed;
        const char* error;  // the first bad piece
    };
    // "auto" counts only when it stands alone: in "auto, button1" it is the bad piece, while
    // button1 is still kept. A minus sign is accepted on a plain axis or trigger, but not on
    // buttons, hats or an axis with a range. Index limits show at the edges: axis15 passes and
    // axis16 fails, and button64 and hat4 fail. In "x, Bogus, also_bad, y" the good pieces x and y
    // survive and the error names the first bad one.
    const Case cases[] = {
        {"Auto", true, "auto", ""},
        {" AUTO ", true, "auto", ""},
        {"auto, button1", false, "button1", "auto"},
        {"", true, "none", ""},
        {"none, NONE", true, "none", ""},
        {"-axis0", true, "-axis0", ""},
        {"-lt", true, "-lt", ""},
        {"axis2(1..-1)", true, "axis2(+1..-1)", ""},
        {"axis2( +1 .. -1 )", true, "axis2(+1..-1)", ""},
        {"+axis2(+1..-1)", true, "axis2(+1..-1)", ""},
        {"axis2(0.333..-0.5)", true, "axis2(+0.33..-0.5)", ""},
        {"AXIS15(0..1)", true, "axis15(0..+1)", ""},
        {"-axis2(+1..-1)", false, "none", "-axis2(+1..-1)"},
        {"-button3", false, "none", "-button3"},
        {"-a", false, "none", "-a"},
        {"-hat0_up", false, "none", "-hat0_up"},
        {"axis2(1..1)", false, "none", "axis2(1..1)"},
        {"axis2(0..1.5)", false, "none", "axis2(0..1.5)"},
        {"axis2(1..)", false, "none", "axis2(1..)"},
        {"axis2(+1..-1", false, "none", "axis2(+1..-1"},
        {"axis2 (1..-1)", false, "none", "axis2 (1..-1)"},
        {"axis2(nan..1)", false, "none", "axis2(nan..1)"},
        {"axis16", false, "none", "axis16"},
        {"button64", false, "none", "button64"},
        {"button99999999999999999999", false, "none", "button99999999999999999999"},
        {"hat4_up", false, "none", "hat4_up"},
        {"hat0_upp", false, "none", "hat0_upp"},
        {"axis", false, "none", "axis"},
        {"button3 @ 346e:1000", true, "button3@346e:1000", ""},
        {"button3@", false, "none", "button3@"},
        {"hat3_down@Desk Wheel, hat1_left", true, "hat3_down@Desk Wheel, hat1_left", ""},
        {"Menu, dpad_left, view_button, Select", true, "start, left, back, back", ""},
        {"a, b, a", true, "a, b, a", ""},
        {"x, Bogus, also_bad, y", false, "x, y", "Bogus"},
        {"++a", false, "none", "++a"},
    };
    for (const Case& c : cases) {
        PadBindings b;
        // Starts with no auto bit, so a printed "auto" can come only from the text just parsed.
        b.auto_mask = 0;
        std::string error = "(untouched)";
        EXPECT_EQ(vl::pad_slot_parse(b, 6, c.text, &error), c.ok) << c.text;
        EXPECT_EQ(vl::pad_slot_text(b, 6), c.printed) << c.text;
        // The error string is written only on a refusal; after a success the marker text must
        // still be there.
        EXPECT_EQ(error, c.ok ? "(untouched)" : c.error) << c.text;
        // A refused text has no round trip to check, since its printed form holds just the pieces
        // that were kept.
        if (!c.ok) continue;
        // A fresh object makes sure the second reading depends on the printed text alone.
        PadBindings again;
        ASSERT_TRUE(vl::pad_slot_parse(again, 6, vl::pad_slot_text(b, 6), nullptr)) << c.text;
        EXPECT_EQ(vl::pad_slot_text(again, 6), c.printed) << "the printed text reads back: " << c.text;
    }
}

TEST(PadSlots, ParsingReplacesTheSlotAndRefusesBadSlots) {
    PadBindings b;
    ASSERT_TRUE(vl::pad_slot_parse(b, 0, "auto", nullptr));
    // The auto bit of slot i is 1 << i, so slot 0 gives 1.
    EXPECT_EQ(b.auto_mask, 1u);
    ASSERT_TRUE(vl::pad_slot_parse(b, 0, "left_x", nullptr));
    EXPECT_EQ(b.auto_mask, 0u) << "an explicit text clears the auto bit";
    EXPECT_EQ(b.steer.size(), 1u);
    // Valid indices run from 0 to 21. Outside them parsing fails and the text is empty, which
    // differs from the "none" of a valid slot without sources.
    EXPECT_FALSE(vl::pad_slot_parse(b, 22, "a", nullptr));
    EXPECT_FALSE(vl::pad_slot_parse(b, -1, "a", nullptr));
    EXPECT_EQ(vl::pad_slot_text(b, 22), "");
    EXPECT_EQ(vl::pad_slot_text(b, 0), "left_x");
}

// Range ends that round to the same hundredth would print as an empty range, which is refused on reading.
TEST(PadSlots, CloseRangeEndsStillReadBack) {
    PadBindings b;
    // With two decimals 0.001 and 0.004 would both print as 0, and -0.5 and -0.503 both as -0.5.
    // Such pairs therefore need more digits than the 0.333 that prints as +0.33 elsewhere.
    ASSERT_TRUE(vl::pad_slot_parse(b, 1, "axis2(0.001..0.004), axis3(-0.5..-0.503)", nullptr));
    const std::string text = vl::pad_slot_text(b, 1);
    PadBindings again;
    ASSERT_TRUE(vl::pad_slot_parse(again, 1, text, nullptr)) << text;
    ASSERT_EQ(again.gas.size(), 2u);
    // Compared exactly, not within a tolerance: the printed digits must restore the same float.
    EXPECT_EQ(again.gas[0].lo, b.gas[0].lo);
    EXPECT_EQ(again.gas[0].hi, b.gas[0].hi);
    EXPECT_EQ(again.gas[1].hi, b.gas[1].hi);
    EXPECT_EQ(vl::pad_slot_text(again, 1), text);
}

TEST(PadSources, ValuesFromASnapshot) {
    PadRaw raw;
    raw.axes[0] = 0.5f;
    raw.axes[2] = -1.0f;
    raw.axes[3] = 0.25f;
    // Bit n stands for axis n. An axis whose bit is clear reads as 0 whatever its stored value,
    // which is why axis3 gives 0 although it holds 0.25.
    raw.moved = 0b0101;  // axes 0 and 2 moved; 3 has not
    raw.buttons[63] = 1;
    raw.hats[1] = vl::kHatUp | vl::kHatLeft;
    raw.pad_axes = {0.5f, -0.04f, -1.0f, 0, 0.7f, 0};
    raw.pad_buttons[7] = 1;
    struct Case {
        const char* source;
        float value;
    };
    // A range maps its first end to 0 and its second to 1: axis0 at 0.5 in (+1..-1) gives (0.5 -
    // 1) / (-1 - 1) = 0.25. In (-1..0) it would give 1.5 and is limited to 1. The deadzone of 0.08
    // rescales the stick left_x from 0.5 to 0.42 / 0.92 and silences left_y at -0.04, but leaves
    // raw axes and the trigger value 0.7 as they are.
    const Case cases[] = {
        {"axis0", 0.5f},          {"-axis0", -0.5f},        {"axis3", 0.0f},  // not moved since it settled
        {"axis2(+1..-1)", 1.0f},  {"axis0(+1..-1)", 0.25f}, {"axis0(-1..0)", 1.0f},
        {"button63", 1.0f},       {"button62", 0.0f},       {"hat1_up", 1.0f},
        {"hat1_left", 1.0f},      {"hat1_down", 0.0f},      {"hat0_up", 0.0f},
        {"start", 1.0f},          {"a", 0.0f},              {"left_x", (0.5f - 0.08f) / (1 - 0.08f)},
        {"left_y", 0.0f},         {"-right_x", 1.0f},       {"lt", 0.7f},
        {"-lt", -0.7f},
    };
    for (const Case& c : cases) {
        PadSource s;
        ASSERT_TRUE(vl::pad_source_parse(c.source, s)) << c.source;
        EXPECT_FLOAT_EQ(vl::pad_source_value(raw, s, 0.08f), c.value) << c.source;
    }
    // Built by hand because the parser refuses an axis index above 15. The value function must
    // still check the index itself before it reads the array.
    PadSource odd;
    odd.raw = true;
    odd.is_axis = true;
    odd.index = 40;  // out of range in any snapshot
    EXPECT_EQ(vl::pad_source_value(raw, odd, 0), 0.0f);

    // A device reporting a non-number reads as released, with or without a range.
    raw.axes[2] = std::nanf("");
    for (const char* source : {"axis2", "axis2(+1..-1)"}) {
        PadSource s;
        ASSERT_TRUE(vl::pad_source_parse(source, s));
        EXPECT_EQ(vl::pad_source_value(raw, s, 0.08f), 0.0f) << source;
    }
}

TEST(PadDevices, SpecsAndMatches) {
    PadRaw first, second, nameless, unnamed_id;
    // Both devices share id and name, so the ordinal alone tells them apart. The first keeps its
    // default ordinal, which prints no suffix and also answers to "#1".
    first.vid_pid = second.vid_pid = "1234:5678";
    first.name = second.name = "Desk Wheel GT";
    second.ordinal = 2;
    // The text for a device is taken from vid_pid if set, then from the guid, then from the name.
    // This device has both guid and name, and the guid wins.
    nameless.guid = "030000001234000056780000abcd0000";
    nameless.name = "Pedal Box";
    unnamed_id.name = "Pedal Box";
    unnamed_id.ordinal = 3;
    EXPECT_EQ(vl::pad_device_spec(first), "1234:5678");
    EXPECT_EQ(vl::pad_device_spec(second), "1234:5678#2");
    EXPECT_EQ(vl::pad_device_spec(nameless), "030000001234000056780000abcd0000");
    EXPECT_EQ(vl::pad_device_spec(unnamed_id), "Pedal Box#3");

    struct Case {
        const char* text;
        bool first, second;
    };
    // Without an ordinal, an id matches just the first device, while part of a name in any case
    // matches both. An ordinal narrows a name too: "wheel gt#2" leaves the second. An ordinal with
    // no text before it matches nothing.
    const Case cases[] = {
        {"1234:5678", true, false},     {"1234:5678#2", false, true}, {"1234:5678#1", true, false},
        {" 1234:5678 # 2 ", false, false},                             // "# 2" is no ordinal: matched as text
        {"abcd:5678", false, false},   // another id never falls back to the name
        {"wheel gt", true, true},      {"wheel gt#2", false, true},  {"", false, false},
        {"#2", false, false},          {"desk", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vl::pad_device_match(first, c.text), c.first) << c.text;
        EXPECT_EQ(vl::pad_device_match(second, c.text), c.second) << c.text;
    }
    // A guid is compared in full and without regard to case: a different last digit is a miss. The
    // device can still be found by part of its name.
    EXPECT_TRUE(vl::pad_device_match(nameless, "030000001234000056780000ABCD0000"));
    EXPECT_FALSE(vl::pad_device_match(nameless, "030000001234000056780000abcd0001"));
    EXPECT_TRUE(vl::pad_device_match(nameless, "pedal"));

    vl::PadDeviceInfo info;
    info.vid_pid = "1234:5678";
    info.key = "1234:5678#2";
    info.name = "Desk Wheel GT";
    EXPECT_EQ(vl::pad_device_key(info), "1234:5678#2");
    // With vid_pid empty the key falls back to the name, even though info.key still holds its
    // text.
    info.vid_pid.clear();
    EXPECT_EQ(vl::pad_device_key(info), "Desk Wheel GT");

    // pad_all() hands out the shared list itself, and pad_device_label looks there for the device
    // a text refers to.
    vl::pad_all() = {first, second};
    EXPECT_EQ(vl::pad_device_label("1234:5678#2"), "Desk Wheel GT");
    EXPECT_EQ(vl::pad_device_label("9999:0000"), "9999:0000") << "a device not connected keeps its text";
    // Emptied so that the two made-up devices do not reach later tests in the same process.
    vl::pad_all().clear();
}

}  // namespace
