/*
 * Checks how the menus decide which input device the player is using, which button glyphs follow
 * from that, and which navigation bits a pad gives. Keys, mouse motion and pad snapshots are fed
 * in by hand. A pad is judged by comparing its snapshot with what was kept from earlier ones, so
 * the order of the calls matters and the first snapshot of a device merely sets the starting
 * point. Device and settings are global state, reset around the fixture's tests.
 */
#include <gtest/gtest.h>

#include <limits>

#include "input/menu_input.h"
#include "input/pad_test_devices.h"

namespace vl {
namespace {

class MenuInput : public ::testing::Test {
protected:
    void SetUp() override {
        input_device_reset();
        menu_input_settings() = MenuInputSettings{};
    }
    // The same reset again, so that tests outside this fixture do not inherit a device or a style.
    void TearDown() override { SetUp(); }
};

TEST_F(MenuInput, TheMouseTakesOverAfterFortyUnitsOrAClick) {
    // The length of the motion counts: the root of 18 * 18 + 24 * 24 is 30, under 40. The keyboard
    // is just the starting value, so no device has been seen yet. The next 15 make 45.
    input_device_mouse(18, 24, false);  // 30
    EXPECT_EQ(input_device(), InputDevice::keyboard);
    EXPECT_FALSE(input_device_seen());
    input_device_mouse(0, 15, false);
    EXPECT_EQ(input_device(), InputDevice::mouse);

    input_device_key();
    EXPECT_EQ(input_device(), InputDevice::keyboard);
    // Together the two motions of 30 would pass 40, but the key between them starts the count
    // again.
    input_device_mouse(30, 0, false);
    input_device_key();  // a key clears the travel
    input_device_mouse(30, 0, false);
    EXPECT_EQ(input_device(), InputDevice::keyboard);
    input_device_mouse(0, 0, true);
    EXPECT_EQ(input_device(), InputDevice::mouse) << "a click at once";

    input_device_mouse(1e30f, 1e30f, false);  // already the mouse: nothing changes
    input_device_key();
    input_device_mouse(std::numeric_limits<float>::quiet_NaN(), 0, false);
    // Just short of 40, so more than 1 left over from the earlier motions would show as the mouse
    // taking over.
    input_device_mouse(39, 0, false);
    EXPECT_EQ(input_device(), InputDevice::keyboard) << "a motion that is no number is no travel";
}

TEST_F(MenuInput, AGamepadCountsOnANewPressOrAStickPushedFromRest) {
    PadRaw pad = test::gamepad();
    pad.pad_buttons[0] = 1;  // held when first seen
    EXPECT_EQ(input_device_pad(pad), InputDevice::keyboard);
    EXPECT_EQ(input_device_pad(pad), InputDevice::keyboard) << "still held";
    // The release has to be seen in a snapshot of its own, since a press is the step from up to
    // down between two of them.
    pad.pad_buttons[0] = 0;
    input_device_pad(pad);
    pad.pad_buttons[0] = 1;
    EXPECT_EQ(input_device_pad(pad), InputDevice::xbox);
    EXPECT_TRUE(input_device_seen());

    input_device_key();
    pad.pad_buttons[0] = 0;
    pad.pad_axes[0] = 0.5f;  // pushed slowly: kept from rest
    input_device_pad(pad);
    EXPECT_EQ(input_device(), InputDevice::keyboard);
    // The step from 0.5 is only 0.2. It counts because the distance is measured from the rest at
    // 0, and 0.7 is far enough where 0.5 was not.
    pad.pad_axes[0] = 0.7f;
    EXPECT_EQ(input_device_pad(pad), InputDevice::xbox);

    // Gone and back: the first snapshot is kept, not counted.
    input_device_key();
    // An empty PadRaw is no connected pad. When the pad returns, button 3 is down and the stick
    // still at 0.7, and neither takes over from the keyboard.
    input_device_pad(PadRaw{});
    pad.pad_buttons[3] = 1;
    EXPECT_EQ(input_device_pad(pad), InputDevice::keyboard);
}

TEST_F(MenuInput, AGamepadsFamilyComesFromTheDeviceLayerElseFromItsName) {
    // A family given with the pad wins over its name, as the DualSense marked xbox shows. With an
    // empty family the name decides, and a name that matches nothing gives xbox.
    const struct {
        const char* family;
        const char* name;
        InputDevice device;
    } cases[] = {
        {"playstation", "Pad", InputDevice::playstation},
        {"switch", "Pad", InputDevice::nintendo},
        {"xbox", "DualSense Wireless Controller", InputDevice::xbox},
        {"", "DUALSHOCK 4", InputDevice::playstation},
        {"", "Wireless Controller", InputDevice::playstation},
        {"", "Pro Controller", InputDevice::nintendo},
        {"", "Joy-Con (L/R)", InputDevice::nintendo},
        {"", "Generic USB Pad", InputDevice::xbox},
    };
    for (const auto& c : cases) {
        // Forgets the pad of the previous case, so the first snapshot below is again the uncounted
        // one and button 1 is a new press.
        input_device_reset();
        PadRaw pad = test::gamepad(1, c.name);
        pad.family = c.family;
        input_device_pad(pad);
        pad.pad_buttons[1] = 1;
        EXPECT_EQ(input_device_pad(pad), c.device) << c.name;
    }
}

TEST_F(MenuInput, AWheelCountsWhenTurnedOrAPedalGoesDown) {
    PadRaw wheel = test::g29();
    wheel.wheel = wheel.rig = true;
    PadRaw pad = test::gamepad();
    input_device_pad(pad);
    pad.pad_buttons[0] = 1;
    ASSERT_EQ(input_device_pad(pad), InputDevice::xbox);

    input_device_pad(wheel);  // the kept snapshot is the gamepad's
    // Measured from the rest at 0, a turn of 0.1 is too small and the 0.2 below is enough.
    wheel.rig_steer = 0.1f;
    EXPECT_EQ(input_device_pad(wheel), InputDevice::xbox) << "drift";
    wheel.rig_steer = 0.2f;
    EXPECT_EQ(input_device_pad(wheel), InputDevice::wheel);
    wheel.rig_steer = 0.5f;  // while it is the device its rest follows
    input_device_pad(wheel);
    input_device_key();
    // The rest has moved to 0.5, so this is a turn of 0.1 and too small again. Measured from 0 it
    // would have taken over from the keyboard.
    wheel.rig_steer = 0.6f;
    EXPECT_EQ(input_device_pad(wheel), InputDevice::keyboard);
    wheel.rig_gas = 0.5f;
    EXPECT_EQ(input_device_pad(wheel), InputDevice::wheel) << "the accelerator pressed";
}

TEST_F(MenuInput, TheGlyphsFollowTheDeviceAndTheStyle) {
    // input says whether a device has been used. Until then a fixed style decides and automatic
    // gives the keyboard. Afterwards keyboard, mouse and wheel show their own glyphs in the cases
    // here, and a fixed style replaces just those of a gamepad.
    struct Case {
        GlyphStyle style;
        bool input;
        InputDevice device, glyphs;
    };
    const Case cases[] = {
        {GlyphStyle::playstation, false, InputDevice::keyboard, InputDevice::playstation},
        {GlyphStyle::playstation, true, InputDevice::keyboard, InputDevice::keyboard},
        {GlyphStyle::playstation, true, InputDevice::xbox, InputDevice::playstation},
        {GlyphStyle::playstation, true, InputDevice::wheel, InputDevice::wheel},
        {GlyphStyle::automatic, false, InputDevice::keyboard, InputDevice::keyboard},
        {GlyphStyle::automatic, true, InputDevice::nintendo, InputDevice::nintendo},
        {GlyphStyle::keyboard, false, InputDevice::keyboard, InputDevice::keyboard},
        {GlyphStyle::keyboard, true, InputDevice::xbox, InputDevice::keyboard},
        {GlyphStyle::keyboard, true, InputDevice::mouse, InputDevice::mouse},
        {GlyphStyle::nintendo, true, InputDevice::mouse, InputDevice::mouse},
    };
    for (const Case& c : cases) {
        input_device_reset();
        menu_input_settings().glyphs = c.style;
        if (c.input) input_device_set(c.device);
        EXPECT_EQ(glyph_device(), c.glyphs) << glyph_style_name(c.style) << " " << input_device_name(c.device);
    }
}

TEST_F(MenuInput, NamesOfStylesAndDevices) {
    const struct {
        const char* text;
        bool ok;
        GlyphStyle style;
    } cases[] = {{"auto", true, GlyphStyle::automatic},   {"XBOX", true, GlyphStyle::xbox},
                 {"ps", true, GlyphStyle::playstation},   {"PlayStation", true, GlyphStyle::playstation},
                 {"nintendo", true, GlyphStyle::nintendo}, {"switch", true, GlyphStyle::nintendo},
                 {"keyboard", true, GlyphStyle::keyboard}, {" xbox", false, GlyphStyle::keyboard},
                 {"", false, GlyphStyle::keyboard}};
    for (const auto& c : cases) {
        // A refused text leaves this value as it was. Upper and lower case are alike, but a
        // leading space is not skipped.
        GlyphStyle s = GlyphStyle::keyboard;
        EXPECT_EQ(parse_glyph_style(c.text, s), c.ok) << c.text;
        EXPECT_EQ(s, c.style) << c.text;
    }
    // Both "nintendo" and "switch" are read, but "switch" is the name written. Values outside the
    // enum get a name too, "auto" for a style and "keyboard" for a device.
    EXPECT_STREQ(glyph_style_name(GlyphStyle::nintendo), "switch");
    EXPECT_STREQ(glyph_style_name(static_cast<GlyphStyle>(9)), "auto");
    EXPECT_STREQ(input_device_name(InputDevice::nintendo), "switch");
    EXPECT_STREQ(input_device_name(InputDevice::mouse), "mouse");
    EXPECT_STREQ(input_device_name(static_cast<InputDevice>(-1)), "keyboard");
}

TEST_F(MenuInput, MenuBitsFromTheDpadFaceButtonsAndTheStickOfAPad) {
    EXPECT_EQ(pad_menu_bits(PadRaw{}), 0u);
    PadRaw pad = test::gamepad();
    pad.pad_buttons[10] = 1;  // up
    pad.pad_buttons[13] = 1;  // right
    pad.pad_buttons[0] = pad.pad_buttons[5] = 1;
    pad.pad_buttons[6] = pad.pad_buttons[7] = 1;  // back, start
    // Up and right give 1 and 8. Button b of the others set here gives 16 << b: 16 for 0, 512 for
    // 5, 1024 for 6 and 2048 for 7.
    EXPECT_EQ(pad_menu_bits(pad), 1u | 8u | 16u | 512u | 1024u | 2048u);

    PadRaw stick = test::gamepad();
    stick.pad_axes[0] = -0.6f;
    stick.pad_axes[1] = -0.6f;
    // A negative x is left, 4, and a negative y is down, 2.
    EXPECT_EQ(pad_menu_bits(stick), 2u | 4u);
    // The stick has to pass 0.5: exactly 0.5 gives no right, while 0.51 on the other axis gives
    // up.
    stick.pad_axes[0] = 0.5f;
    stick.pad_axes[1] = 0.51f;
    EXPECT_EQ(pad_menu_bits(stick), 1u);
    stick.wheel = true;
    EXPECT_EQ(pad_menu_bits(stick), 0u) << "a wheel's stick is no navigation";
    // The direction buttons of a wheel still navigate; button 11 is down.
    stick.pad_buttons[11] = 1;
    EXPECT_EQ(pad_menu_bits(stick), 2u);
}

}  // namespace
}  // namespace vl
