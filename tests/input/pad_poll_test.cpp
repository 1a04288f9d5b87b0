/*
 * Runs the poll over made-up device lists at hand-set times and checks which device it picks, the
 * snapshot it answers and what it logs. The fixture serves `devices` as the backend, so a test
 * edits a control there and polls again at a later time. Much is carried from one poll to the
 * next: the cached snapshot, the resting value and moved bits of an axis, and the device used
 * last. Times must therefore step on by more than the cache's millisecond, and past settling where
 * a movement is meant to count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures/temp_dir.h"
#include "config/pad_bindings.h"
#include "input/pad_poll.h"
#include "input/pad_test_devices.h"

namespace vl {
namespace {

using test::PadPollFixture;

class PadPoll : public PadPollFixture {};

TEST_F(PadPoll, PollsWithinAMillisecondAnswerTheCachedSnapshot) {
    devices = {test::gamepad()};
    EXPECT_TRUE(poll(100).connected);
    devices[0].pad_buttons[0] = 1;
    EXPECT_EQ(poll(100.0005).pad_buttons[0], 0) << "within 1 ms: the cached snapshot";
    // The millisecond runs from the last real read, at 100. Counted from the cached answer at
    // 100.0005 just 0.7 ms would have gone by, and the press would still be missing.
    EXPECT_EQ(poll(100.0012).pad_buttons[0], 1);

    devices[0].pad_buttons[0] = 0;
    // The same list is installed again 0.1 ms after a read, so the release can be seen only if
    // installing drops the cache.
    pad_backend_fake([this](std::vector<PadRaw>& out) { out.insert(out.end(), devices.begin(), devices.end()); });
    EXPECT_EQ(poll(100.0013).pad_buttons[0], 0) << "installing a backend polls at once";

    PadRaw last;
    EXPECT_TRUE(pad_last(last));
    EXPECT_EQ(last.name, "Xbox Wireless Controller");
}

TEST_F(PadPoll, AlikeDevicesGetOrdinalsAndKeysAndComeAndGoWithALogLine) {
    devices = {test::g29(1), test::gamepad(2), test::g29(3)};
    poll(100);
    ASSERT_EQ(pad_all().size(), 3u);
    EXPECT_EQ(pad_all()[0].ordinal, 1);
    // Ordinals count among devices with the same vendor and product, in list order. The gamepad in
    // between does not take a number.
    EXPECT_EQ(pad_all()[2].ordinal, 2);
    const std::vector<PadDeviceInfo> info = pad_devices();
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0].key, "046d:c24f");
    // The first of a kind has no suffix, so its key stays the same whether or not a second one is
    // plugged in.
    EXPECT_EQ(info[2].key, "046d:c24f#2");
    EXPECT_EQ(info[0].kind, PadKind::wheel);
    EXPECT_NE(log.find("vorlyn: controller connected: Logitech G29 Driving Force Racing Wheel [046d:c24f] wheel "
                       "([wheel])\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("vorlyn: controller connected: Xbox Wireless Controller [045e:0b13] gamepad ([pad])\n"),
              std::string::npos);

    log.clear();
    devices.pop_back();
    poll(101);
    // Compared as a whole, so the two devices that stayed must not be mentioned.
    EXPECT_EQ(log, "vorlyn: controller gone: 046d:c24f#2\n");
    log.clear();
    poll(102);
    EXPECT_EQ(log, "") << "each device is told once";
}

TEST_F(PadPoll, AxesCountAsMovedOnlyAfterSettlingAndAMoveOfMoreThanFourHundredths) {
    devices = {test::g29()};
    poll(100);
    devices[0].axes[0] = 0.5f;  // moved while settling: the rest value follows
    // The poll 0.1 s after the first is still within settling, so 0.5 becomes the resting value
    // and does not count as a movement.
    EXPECT_EQ(poll(100.1).moved, 0u);
    devices[0].axes[0] = 0.53f;
    EXPECT_EQ(poll(100.3).moved, 0u) << "0.03 from rest";
    devices[0].axes[0] = 0.56f;
    PadRaw raw = poll(100.4);
    // 0.56 is 0.06 from rest and passes the limit, which sets bit 0 for axis 0 and no other bit.
    EXPECT_EQ(raw.moved, 1u);
    EXPECT_FLOAT_EQ(raw.rest[0], 0.5f);
    // This axis is a pedal that rests released at +1, so a resting value need not be near 0.
    EXPECT_FLOAT_EQ(raw.rest[2], 1.0f);
    devices[0].axes[0] = 0.5f;
    // The axis is exactly back at rest here, yet it goes on counting as live. Otherwise a wheel
    // would drop out each time it passed its resting place.
    EXPECT_EQ(poll(100.5).moved, 1u) << "bits are never cleared";
}

TEST_F(PadPoll, TheRigIsChosenUntilAGamepadIsPressedAndTheWheelTurnedBack) {
    devices = {test::g29(), test::gamepad()};
    PadRaw gp_held = test::gamepad();
    EXPECT_TRUE(poll(100).rig) << "nothing used yet: the rig";
    devices[1].pad_buttons[0] = 1;
    PadRaw raw = poll(101);
    EXPECT_FALSE(raw.rig) << "a new press switches in the same poll";
    EXPECT_EQ(raw.name, "Xbox Wireless Controller");
    // Letting go of the button is not what hands control back. The gamepad stays chosen until the
    // wheel is turned far enough.
    devices[1].pad_buttons[0] = 0;
    devices[0].axes[0] = 0.2f;
    EXPECT_FALSE(poll(102).rig) << "a turn of 0.2 is not use";
    devices[0].axes[0] = 0.5f;  // 0.3 from its base, which kept its place
    raw = poll(103);
    EXPECT_TRUE(raw.rig);
    EXPECT_EQ(raw.name, "Logitech G29 Driving Force Racing Wheel");
    EXPECT_EQ(pad_main(), 0);

    // A device first seen with a button held is no activity in that poll.
    gp_held.pad_buttons[1] = 1;
    gp_held.vid_pid = "045e:0000";
    devices.push_back(gp_held);
    // Were the held button taken for a press, this would switch from the rig to the new gamepad.
    EXPECT_TRUE(poll(104).rig);
}

TEST_F(PadPoll, TheRigSnapshotCarriesTheRigsMappedSteeringAndPedals) {
    devices = {test::g29()};
    poll(100);
    devices[0].axes[0] = 0.15f;  // a quarter of the 900-degree wheel's half: half of the game's lock
    devices[0].axes[2] = -1;     // gas fully down
    const PadRaw raw = poll(101);
    ASSERT_TRUE(raw.rig);
    EXPECT_NEAR(raw.rig_steer, 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(raw.rig_gas, 1.0f);
    // The brake's axis has no moved bit yet, so it reads released whatever its value is.
    EXPECT_FLOAT_EQ(raw.rig_brake, 0.0f) << "a pedal at rest has not moved";
}

TEST_F(PadPoll, AWheelsHatAndFaceButtonsBecomeGamepadButtons) {
    PadRaw wheel = test::g29();
    wheel.hats[0] = kHatUp | kHatLeft;
    wheel.buttons[1] = 1;   // x on this wheel
    wheel.buttons[9] = 1;   // start
    // Raw button 1 is set on both wheels but becomes x on the first and b on this one: the face
    // buttons depend on the device.
    PadRaw other = test::device("Racing Wheel Pro", "aaaa:0001", 2, 2, 0, 11);
    other.buttons[1] = 1;   // b
    devices = {wheel, other};
    poll(100);
    const PadRaw& a = pad_all()[0];
    EXPECT_EQ(a.pad_buttons[10], 1);  // up
    EXPECT_EQ(a.pad_buttons[12], 1);  // left
    EXPECT_EQ(a.pad_buttons[2], 1);   // x
    EXPECT_EQ(a.pad_buttons[7], 1);   // start
    EXPECT_EQ(a.pad_buttons[0], 0);
    const PadRaw& b = pad_all()[1];
    EXPECT_EQ(b.kind, PadKind::wheel) << "named a racing wheel";
    EXPECT_EQ(b.pad_buttons[1], 1);
    EXPECT_EQ(b.pad_buttons[10], 0) << "no hat";
}

TEST_F(PadPoll, OffReadsNothingButTheScriptPadStillActs) {
    // The setting is read without regard to case or surrounding spaces.
    pad_bindings().device = " OFF ";
    devices = {test::gamepad()};
    EXPECT_FALSE(poll(100).connected);
    EXPECT_TRUE(pad_devices().empty());
    EXPECT_TRUE(pad_all().empty());

    pad_script().active = true;
    pad_script().buttons[3] = 1;
    pad_script().stick_x = -0.5f;
    // With reading turned off there is no device to join, so the script pad is answered as a
    // connected gamepad of its own.
    const PadRaw raw = poll(100.5);
    EXPECT_TRUE(raw.connected);
    EXPECT_EQ(raw.name, "Script Pad");
    EXPECT_TRUE(raw.gamepad);
    EXPECT_EQ(raw.pad_buttons[3], 1);
    // stick_x goes to the right stick's axis, not to the left one, which steers.
    EXPECT_FLOAT_EQ(raw.pad_axes[2], -0.5f);
    PadRaw last;
    EXPECT_FALSE(pad_last(last)) << "the script pad is not part of the poll";
}

TEST_F(PadPoll, TheScriptPadJoinsAGamepadButNeverAWheelWhichOnlyItsSteeringTurns) {
    pad_script().active = true;
    pad_script().buttons[0] = 1;
    devices = {test::gamepad()};
    devices[0].pad_buttons[1] = 1;
    PadRaw raw = poll(100);
    // The buttons of both pads are merged, and the name stays that of the real device.
    EXPECT_EQ(raw.pad_buttons[0], 1);
    EXPECT_EQ(raw.pad_buttons[1], 1);
    EXPECT_EQ(raw.name, "Xbox Wireless Controller");

    devices = {test::g29()};
    raw = poll(101);
    EXPECT_TRUE(raw.rig);
    // The script still holds button 0, but on a wheel it must not come through, and with no
    // scripted steering the wheel stays at 0.
    EXPECT_EQ(raw.pad_buttons[0], 0);
    EXPECT_FLOAT_EQ(raw.rig_steer, 0);

    pad_script().steer = 0.9f;
    raw = poll(102);
    // The scripted steering replaces the value of the wheel, which stands at 0.
    EXPECT_FLOAT_EQ(raw.rig_steer, 0.9f);
    EXPECT_EQ(raw.pad_buttons[0], 0);
    devices = {test::gamepad()};
    raw = poll(103);
    EXPECT_FLOAT_EQ(raw.rig_steer, 0) << "a gamepad has no steering to turn";
}

TEST_F(PadPoll, ANamedDeviceIsReadAndAnOtherDeviceOnlyWhenNamed) {
    devices = {test::button_box()};
    EXPECT_FALSE(poll(100).connected) << "not a wheel, pedals, shifter or gamepad";
    EXPECT_NE(log.find("(not read: not a wheel, shifter, pedals or gamepad; a [wheel] binding naming it would read "
                       "it)"),
              std::string::npos);

    // Here the setting matches part of a name; further down it is a key. Naming the box makes the
    // poll treat it as a wheel, so it can be the main device of a rig.
    pad_bindings().device = "Button";
    PadRaw raw = poll(101);
    EXPECT_TRUE(raw.connected);
    EXPECT_TRUE(raw.wheel);
    EXPECT_TRUE(raw.rig);
    EXPECT_EQ(raw.kind, PadKind::wheel);

    // Naming the second of two gamepads reads it although the first was used last.
    pad_bindings().device = "auto";
    devices = {test::gamepad(1), test::gamepad(2)};
    devices[1].vid_pid = "054c:0ce6";
    devices[1].name = "DualSense Wireless Controller";
    // Neither gamepad has been pressed, so auto takes the first in the list.
    EXPECT_EQ(poll(102).id, 1u);
    pad_bindings().device = "054c:0ce6";
    EXPECT_EQ(poll(103).id, 2u);
    const std::vector<PadDeviceInfo> info = pad_devices();
    EXPECT_FALSE(info[0].in_use);
    EXPECT_TRUE(info[1].in_use);
}

TEST_F(PadPoll, AxesRestingAtAnEndThatNoBindingExplainsAreNotedAfterSettling) {
    devices = {test::pedal_set()};
    poll(100);
    EXPECT_EQ(pad_devices()[0].axes_note, "") << "still settling";
    poll(100.3);
    // A released pedal rests at +1, noted as +100%. The note has to wait for settling because the
    // resting value can still change until then.
    EXPECT_EQ(pad_devices()[0].axes_note, "axis0 +100%, axis1 +100%, axis2 +100%");

    // A [wheel] binding whose released end is where the axis rests explains it.
    std::string error;
    // The released end of this range is +1, just where axis1 rests, so the axis drops out of the
    // note below.
    ASSERT_TRUE(pad_slot_parse(wheel_bindings(), pad_slot_index("gas"), "axis1(+1..-1)@16c0:0e01", &error));
    poll(100.4);
    EXPECT_EQ(pad_devices()[0].axes_note, "axis0 +100%, axis2 +100%");
    EXPECT_TRUE(pad_devices()[0].rig_member);

    devices[0].axes[2] = 0.5f;  // once moved it needs no note
    poll(100.5);
    EXPECT_EQ(pad_devices()[0].axes_note, "axis0 +100%");
}

TEST_F(PadPoll, ADeviceReportingNoNumbersOrTooManyControlsIsReadWithinBounds) {
    PadRaw odd = test::gamepad();
    // Counts are brought within the arrays before they are used: 1000 axes and 99 hats come down
    // to what a snapshot holds, and -3 buttons become 0.
    odd.axis_count = 1000;
    odd.button_count = -3;
    odd.hat_count = 99;
    odd.axes[0] = std::numeric_limits<float>::quiet_NaN();
    odd.pad_axes[0] = std::numeric_limits<float>::infinity();
    odd.pad_axes[4] = 7;
    devices = {odd};
    const PadRaw raw = poll(100);
    EXPECT_EQ(raw.axis_count, kPadRawAxes);
    EXPECT_EQ(raw.button_count, 0);
    EXPECT_EQ(raw.hat_count, kPadRawHats);
    EXPECT_EQ(raw.axes[0], 0.0f);
    // Infinity reads as 0, the centre, and is not limited to 1, which would steer hard to one
    // side. The finite 7 on the trigger is limited to 1.
    EXPECT_EQ(raw.pad_axes[0], 0.0f);
    EXPECT_EQ(raw.pad_axes[4], 1.0f);
    const PadState st = pad_map(raw);
    EXPECT_EQ(st.steer, 0.0f);
    EXPECT_FLOAT_EQ(st.brake, 1.0f) << "the left trigger, limited to its travel";
}

TEST_F(PadPoll, TheFakeDeviceListFromTheEnvironment) {
    std::vector<PadRaw> list;
    pad_fake_devices(" G29, hgp,, bogus ,MAD68, dualsense", list);
    // Six entries give four devices: the empty one and the unknown name are skipped, and spaces
    // and capitals do not matter.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].vid_pid, "046d:c24f");
    EXPECT_TRUE(list[0].wheel);
    EXPECT_EQ(list[0].button_count, 25);
    EXPECT_FLOAT_EQ(list[0].axes[3], 1.0f);
    EXPECT_EQ(list[1].name, "MOZA HGP Shifter");
    EXPECT_FLOAT_EQ(list[2].axes[0], -1.0f);
    EXPECT_TRUE(list[3].gamepad);
    EXPECT_EQ(list[3].family, "playstation");
    for (const PadRaw& d : list) {
        EXPECT_TRUE(d.connected);
        // With all the bits set, a fake device's axes count as live from the start, even if
        // nothing ever moves them.
        EXPECT_EQ(d.moved, 0xFFFFFFFFu);
    }

    // Without an installed backend the poll reads the list named by VL_PAD_FAKE.
    test::ScopedEnv env("VL_PAD_FAKE", "hgp, g29");
    // Removes the backend the fixture installed. The reset then clears what earlier polls left
    // behind, so the next poll starts afresh from the variable.
    pad_backend_fake(nullptr);
    pad_poll_reset();
    const PadRaw raw = poll(100);
    ASSERT_EQ(pad_all().size(), 2u);
    EXPECT_EQ(pad_all()[0].kind, PadKind::shifter);
    EXPECT_TRUE(raw.rig);
    // The shifter is listed first, so the main device is chosen by its kind and not by its place.
    EXPECT_EQ(pad_main(), 1) << "the wheel is the rig's main device";
}

}  // namespace
}  // namespace vl
