/*
 * Checks how a control is picked by comparing a snapshot from the start of a capture with one from
 * now. The first test makes small changes to two equal snapshots and compares the source that
 * pad_capture finds as binding text. The second goes through pad_capture_any, which pairs up the
 * devices of two lists before comparing them and puts the device's key into the source.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "config/pad_bindings.h"
#include "input/pad_capture.h"
#include "input/pad_test_devices.h"

namespace vl {
namespace {

// The captured source as binding text, or "-" when nothing was captured.
std::string captured(const PadRaw& before, const PadRaw& now, bool raw_mode, bool pedal) {
    PadSource s;
    // A device left in the source would show up in the text after an @, so the rows that capture
    // something also check that pad_capture clears it.
    s.device = "stale";
    return pad_capture(before, now, raw_mode, pedal, s) ? pad_source_name(s) : "-";
}

TEST(PadCapture, FindsTheControlThatWasJustPressedOrMoved) {
    // `change` edits two snapshots that start out equal, so a row states just the difference that
    // matters.
    struct Case {
        const char* what;
        bool raw_mode, pedal;
        std::function<void(PadRaw& before, PadRaw& now)> change;
        const char* source;
    };
    const Case cases[] = {
        {"nothing", false, false, [](PadRaw&, PadRaw&) {}, "-"},
        {"held since the start", false, false, [](PadRaw& b, PadRaw& n) { b.pad_buttons[2] = n.pad_buttons[2] = 1; },
         "-"},
        {"pressed again", false, false, [](PadRaw&, PadRaw& n) { n.pad_buttons[2] = 1; }, "x"},
        {"first button in order", false, false,
         [](PadRaw&, PadRaw& n) { n.pad_buttons[13] = n.pad_buttons[4] = 1; }, "lb"},
        {"button before axis", false, false,
         [](PadRaw&, PadRaw& n) {
             // The stick travels all the way, yet the button wins: axes are looked at when no
             // button has changed.
             n.pad_axes[0] = 1;
             n.pad_buttons[9] = 1;
         },
         "r3"},
        {"stick left", false, false, [](PadRaw&, PadRaw& n) { n.pad_axes[0] = -0.7f; }, "-left_x"},
        {"stick right", false, false, [](PadRaw&, PadRaw& n) { n.pad_axes[0] = 0.7f; }, "left_x"},
        {"stick barely", false, false, [](PadRaw&, PadRaw& n) { n.pad_axes[2] = 0.6f; }, "-"},
        {"trigger released", false, false,
         [](PadRaw& b, PadRaw&) { b.pad_axes[4] = 1; }, "lt"},  // never reversed
        {"raw button", true, false, [](PadRaw&, PadRaw& n) { n.buttons[17] = 1; }, "button17"},
        {"raw button beyond the count", true, false, [](PadRaw&, PadRaw& n) { n.buttons[40] = 1; }, "-"},
        {"hat diagonal", true, false, [](PadRaw&, PadRaw& n) { n.hats[0] = kHatUp | kHatRight; }, "hat0_up"},
        {"hat held then turned", true, false,
         [](PadRaw& b, PadRaw& n) {
             // Up is held in both snapshots and so does not count. Left is the one new bit.
             b.hats[0] = kHatUp;
             n.hats[0] = kHatUp | kHatLeft;
         },
         "hat0_left"},
        {"pedal fully pressed", true, true,
         [](PadRaw& b, PadRaw& n) {
             // The axis rests at an end, so it is taken as a pedal and bound as a range, from its
             // resting end to the far one.
             b.axes[2] = 1;
             n.axes[2] = -1;
         },
         "axis2(+1..-1)"},
        {"pedal pressed 0.8 in pedal mode", true, true,
         [](PadRaw& b, PadRaw& n) {
             // A change of 0.8 out of the pedal's 2 is too little here, while the next row accepts
             // the same movement outside pedal mode.
             b.axes[2] = 1;
             n.axes[2] = 0.2f;
         },
         "-"},
        {"pedal pressed 0.8 otherwise", true, false,
         [](PadRaw& b, PadRaw& n) {
             b.axes[2] = 1;
             // The range is written to the full end, -1, although the axis has got no further than
             // 0.2.
             n.axes[2] = 0.2f;
         },
         "axis2(+1..-1)"},
        {"centred axis to an end, pedal mode", true, true, [](PadRaw&, PadRaw& n) { n.axes[1] = 1; }, "axis1(0..+1)"},
        {"centred axis to an end", true, false, [](PadRaw&, PadRaw& n) { n.axes[1] = 1; }, "axis1"},
        {"centred axis turned back", true, false, [](PadRaw&, PadRaw& n) { n.axes[0] = -0.5f; }, "-axis0"},
        {"largest change wins", true, false,
         [](PadRaw&, PadRaw& n) {
             // A change of 0.5 is enough by itself, as the row above shows, so this checks that
             // the larger one is preferred over the first in order.
             n.axes[0] = 0.5f;
             n.axes[3] = -0.8f;
         },
         "-axis3"},
        {"counts beyond the arrays", true, false,
         [](PadRaw& b, PadRaw& n) {
             // The counts claim far more than the arrays hold. Button 63 is the last element, so
             // it must still be found without reading past it.
             b.button_count = n.button_count = 1000;
             b.hat_count = n.hat_count = 1000;
             b.axis_count = n.axis_count = 1000;
             n.buttons[63] = 1;
         },
         "button63"},
        {"an axis that reads no number", true, false,
         [](PadRaw&, PadRaw& n) { n.axes[0] = std::numeric_limits<float>::quiet_NaN(); }, "-"},
        {"an axis near an end pushed on to it", true, false,
         [](PadRaw& b, PadRaw& n) {
             b.axes[2] = -0.6f;
             n.axes[2] = -1;  // both ends of the range would be -1
         },
         "-"},
    };
    for (const Case& c : cases) {
        // Six axes, 20 buttons and one hat: button 17 lies within the count, and button 40 does
        // not although the array has room for it.
        PadRaw before = test::device("Device", "aaaa:0001", 6, 20, 1, 1);
        PadRaw now = before;
        c.change(before, now);
        EXPECT_EQ(captured(before, now, c.raw_mode, c.pedal), c.source) << c.what;
    }
}

TEST(PadCapture, TheFirstChangedDeviceOfTheCurrentListWinsAndIsNamedByItsKey) {
    PadRaw a = test::device("Pedals", "16c0:0e01", 3, 0, 0, 1);
    PadRaw b = a;
    // Both pedal sets have the same vendor and product, so the ordinal is what tells them apart,
    // as the #2 in the key below.
    b.ordinal = 2;
    b.id = 2;
    PadRaw pad = test::gamepad(3);
    const std::vector<PadRaw> before = {a, b, pad};
    std::vector<PadRaw> now = before;
    // Two devices change at once, and the pedals come first in the list.
    now[1].axes[0] = 1;
    now[2].pad_buttons[0] = 1;
    PadSource s;
    ASSERT_TRUE(pad_capture_any(before, now, false, s));
    EXPECT_EQ(pad_source_name(s), "axis0@16c0:0e01#2");

    // A gamepad is captured by its layout names; a device new since the start is passed over.
    now[1] = b;
    // Inserting at the front moves the other devices along by one, so this works just when they
    // are paired by identity and not by place. The pad's button is still pressed from above.
    now.insert(now.begin(), test::button_box());
    now[0].buttons[0] = 1;
    ASSERT_TRUE(pad_capture_any(before, now, false, s));
    EXPECT_EQ(pad_source_name(s), "a@045e:0b13");

    s.device = "kept";
    // With equal lists nothing is captured, and the caller's source must stay untouched.
    EXPECT_FALSE(pad_capture_any(before, before, true, s));
    EXPECT_EQ(s.device, "kept");
}

}  // namespace
}  // namespace vl
