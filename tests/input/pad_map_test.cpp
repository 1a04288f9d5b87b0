/*
 * Checks how snapshots and bindings become the game's state: steering, pedals, gear and buttons,
 * for a single device and then for a rig of wheel, pedals and shifter. The single-device tests
 * build a snapshot by hand and hand it to pad_map with a small binding set, so that one slot can
 * be watched alone. The rig tests go through the polling fixture, because pad_rig_map and the
 * functions that describe a slot's sources take no device list and work from the last poll.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/pad_bindings.h"
#include "config/pad_kinds.h"
#include "input/pad_map.h"
#include "input/pad_test_devices.h"

namespace vl {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Bindings with every slot unbound but the given texts.
PadBindings bindings(std::initializer_list<std::pair<const char*, const char*>> slots, float deadzone = 0) {
    PadBindings b = default_wheel_bindings();
    // Clearing the mask is what leaves the default slots unbound. Other settings, such as the
    // wheel's rotation, keep their defaults.
    b.auto_mask = 0;
    b.deadzone = deadzone;
    for (const auto& [slot, text] : slots) {
        std::string error;
        // A text that does not parse fails right here with the parser's message, not later as a
        // slot that reads nothing.
        EXPECT_TRUE(pad_slot_parse(b, pad_slot_index(slot), text, &error)) << text << ": " << error;
    }
    return b;
}

// The last argument of test::device is the id, so 7 is what steer_device must report when this
// wheel steers.
PadRaw wheel_device(float axis0) {
    PadRaw d = test::device("Wheel", "aaaa:0001", 4, 20, 0, 7);
    d.wheel = true;
    d.kind = PadKind::wheel;
    d.axes[0] = axis0;
    return d;
}

TEST(PadMap, ADisconnectedSnapshotMapsToTheDefaultState) {
    // Both forms of pad_map are checked, with and without bindings passed in.
    for (const PadState& s : {pad_map(PadRaw{}), pad_map(PadRaw{}, default_pad_bindings())}) {
        EXPECT_FALSE(s.connected);
        EXPECT_EQ(s.gear, -2);
        EXPECT_EQ(s.steer_sign, 1.0f);
        EXPECT_EQ(s.bound, 0u);
    }
}

TEST(PadMap, AWheelAxisIsScaledFromTheWheelsTurnToTheGamesLock) {
    struct Case {
        // Steering is the axis times half the rotation, divided by the lock: -0.06 of 450 degrees
        // is -27, and over 135 that is -0.2. A dead zone is taken off first and the rest stretched
        // back to the full travel, so 0.3 with 0.1 becomes 0.2 / 0.9 before the scaling.
        float rotation, lock, deadzone, axis, steer;
    };
    const Case cases[] = {
        {900, 135, 0, 0.3f, 1.0f},  // 135 degrees one way is full lock
        {900, 135, 0, 0.15f, 0.5f},
        {900, 135, 0, -0.06f, -0.2f},
        {900, 135, 0.1f, 0.3f, (0.2f / 0.9f) * (450.0f / 135.0f)},
        {900, 135, 0.1f, 0.05f, 0},
        {270, 135, 0, 0.5f, 0.5f},
        {0, 0, 0, 0.15f, 0.5f},  // no rotation and no lock: 900 and 135
        {kNaN, kNaN, 0, 0.15f, 0.5f},
        {900, 135, 1, 0.5f, 0},  // a dead zone as wide as the travel
    };
    for (const Case& c : cases) {
        PadBindings b = bindings({{"steer", "axis0"}}, c.deadzone);
        b.rotation = c.rotation;
        b.wheel_lock = c.lock;
        const PadState s = pad_map(wheel_device(c.axis), b);
        EXPECT_NEAR(s.steer, c.steer, 1e-5) << c.rotation << " " << c.lock << " " << c.deadzone << " " << c.axis;
        EXPECT_TRUE(s.wheel);
        // The wheel is named even in the rows where the dead zone leaves the steering at 0.
        EXPECT_EQ(s.steer_device, 7u);
    }
    const PadState s = pad_map(wheel_device(0.15f), bindings({{"steer", "-axis0"}}, 0.1f));
    // 0.15 of 450 degrees is half of the lock, reversed by the minus sign. The steering itself
    // loses the dead zone first and comes to about -0.19, hence just the check of its sign below.
    EXPECT_NEAR(s.steer_position, -0.5f, 1e-5) << "before the dead zone";
    EXPECT_EQ(s.steer_sign, -1.0f);
    EXPECT_LT(s.steer, 0);

    // An axis bound with a range spans the steering from its released to its pressed end; it steers but
    // does not stand for the wheel's position.
    const PadState ranged = pad_map(wheel_device(-0.1f), bindings({{"steer", "axis0(+1..-1)"}}));
    // Released at +1 and pressed at -1, the axis at -0.1 is 0.55 of the way along. Spread over
    // -1..+1 that is 0.1, which is then scaled like a plain wheel axis.
    EXPECT_NEAR(ranged.steer, 0.1f * 450 / 135, 1e-5);
    EXPECT_EQ(ranged.steer_device, 0u);
    PadRaw stick = test::device("Stick", "aaaa:0002", 2, 0, 0, 3);
    stick.axes[0] = 0.5f;
    // A stick has no rotation to scale by, and the ranged axis skips the dead zone too: with 0.08
    // taken off, 0.5 would read about 0.457.
    EXPECT_NEAR(pad_map(stick, bindings({{"steer", "axis0(-1..+1)"}}, 0.08f)).steer, 0.5f, 1e-6);
}

TEST(PadMap, AWheelAxisThatHasNotMovedSteersNothingUntilTurned) {
    PadRaw d = wheel_device(0.4f);
    // Bit n of `moved` stands for axis n. With bit 0 clear, the 0.4 on axis 0 is ignored and the
    // wheel is not named as the steering device either.
    d.moved = 0;
    const PadBindings b = bindings({{"steer", "axis0"}});
    PadState s = pad_map(d, b);
    EXPECT_EQ(s.steer, 0.0f);
    EXPECT_FALSE(s.steer_rire);
    EXPECT_EQ(s.steer_device, 0u);
    d.moved = 1;
    s = pad_map(d, b);
    EXPECT_GT(s.steer, 0.0f);
    EXPECT_TRUE(s.steer_rire);
    EXPECT_EQ(s.steer_device, 7u);

    // A wheel at the centre still names itself for the forces.
    s = pad_map(wheel_device(0), b);
    EXPECT_EQ(s.steer, 0.0f);
    EXPECT_EQ(s.steer_device, 7u);
}

TEST(PadMap, APedalRangeReadsFromItsReleasedEndPastItsDeadZone) {
    PadBindings b = bindings({{"gas", "axis2(+1..-1)"}});
    b.gas_deadzone = 0.05f;
    // The pedal reads (1 - axis) / 2, so 0.9 gives 0.05, just the dead zone, and 0 gives 0.5,
    // which becomes 0.45 / 0.95 or about 0.47. No number counts as released.
    const struct {
        float axis, gas;
    } cases[] = {{1, 0}, {0.9f, 0}, {0, (0.5f - 0.05f) / 0.95f}, {-1, 1}, {kNaN, 0}};
    for (const auto& c : cases) {
        PadRaw d = wheel_device(0);
        d.axes[2] = c.axis;
        EXPECT_NEAR(pad_map(d, b).gas, c.gas, 1e-5) << c.axis;
    }
    PadRaw resting = wheel_device(0);
    // This value means fully pressed for the range above, so without the check of `moved` the car
    // would be on full gas before the pedal was touched.
    resting.axes[2] = -1;
    resting.moved = 0;
    EXPECT_EQ(pad_map(resting, b).gas, 0.0f) << "an axis that has not moved reads released";
}

TEST(PadMap, TheGearOfAnHShifterAndTheClutchGate) {
    const PadBindings six = bindings({{"gear1", "button0"},
                                      {"gear2", "button1"},
                                      {"gear3", "button2"},
                                      {"gear4", "button3"},
                                      {"gear5", "button4"},
                                      {"gear6", "button5"}});
    const PadBindings reverse_only = bindings({{"gear_r", "button6"}});
    // Gears are counted from 0 in the state: gear2 on button1 reads 1 and gear3 on button2 reads
    // 2. With buttons 4 and 1 both held, the lower gear wins. No gear held gives -1, and button 6
    // is bound to nothing in the first set.
    const struct {
        const PadBindings* b;
        std::vector<int> held;
        int gear;
    } cases[] = {
        {&six, {}, -1}, {&six, {2}, 2}, {&six, {4, 1}, 1}, {&six, {6}, -1},
        {&reverse_only, {6}, -1}, {&reverse_only, {0}, -1},
    };
    for (const auto& c : cases) {
        PadRaw d = test::h_shifter();
        for (int i : c.held) d.buttons[i] = 1;
        EXPECT_EQ(pad_map(d, *c.b).gear, c.gear) << c.held.size();
    }
    // With no gear slot bound the state says -2, so the game can tell a missing shifter from one
    // in no gear.
    EXPECT_EQ(pad_map(test::h_shifter(), bindings({})).gear, -2);

    PadBindings clutch = bindings({{"clutch", "axis1(+1..-1)"}});
    EXPECT_FALSE(pad_map(test::h_shifter(), clutch).clutch_gate);
    // The gate needs both this setting and a bound clutch. Either one alone leaves it off.
    clutch.shifter_clutch = true;
    EXPECT_TRUE(pad_map(test::h_shifter(), clutch).clutch_gate);
    PadBindings unbound = bindings({});
    unbound.shifter_clutch = true;
    EXPECT_FALSE(pad_map(test::h_shifter(), unbound).clutch_gate);
}

TEST(PadMap, AGamepadMapsThroughThePadSetWithTheStickDeadZone) {
    PadRaw d = test::gamepad();
    d.pad_axes[0] = 0.5f;
    d.pad_axes[5] = 0.7f;
    d.pad_buttons[7] = 1;  // start
    d.pad_buttons[1] = 1;  // b
    const PadState s = pad_map(d);
    EXPECT_TRUE(s.connected);
    EXPECT_FALSE(s.wheel);
    // The pad set's default dead zone is 0.08, so half a stick steers about 0.457. The trigger's
    // 0.7 arrives unchanged.
    EXPECT_NEAR(s.steer, (0.5f - 0.08f) / 0.92f, 1e-6);
    EXPECT_FLOAT_EQ(s.gas, 0.7f);
    EXPECT_TRUE(s.menu);
    EXPECT_TRUE(s.menu);
    // Start and b are the buttons held, yet menu, restart and shift_up are all set, so one button
    // can feed several slots.
    EXPECT_TRUE(s.restart);
    EXPECT_TRUE(s.shift_up);
    EXPECT_FALSE(s.shift_down);
    EXPECT_EQ(s.gear, -2);
    // `bound` has one bit for each slot, at the slot's index, and says that the slot has a source,
    // not that it is pressed.
    EXPECT_TRUE(s.bound & (1u << pad_slot_index("intrude")));
    EXPECT_FALSE(s.bound & (1u << pad_slot_index("clutch")));

    // The value of largest magnitude steers; a stick that reports no number reads the centre.
    const PadBindings b = bindings({{"steer", "left_x, -right_x"}}, 0.08f);
    d.pad_axes[2] = 0.9f;
    // After the dead zone the left stick gives about 0.46 and the reversed right one about -0.89.
    // The larger is taken whole; a sum would be near -0.43.
    EXPECT_LT(pad_map(d, b).steer, -0.8f);
    d.pad_axes[0] = kNaN;
    d.pad_axes[2] = 0;
    EXPECT_EQ(pad_map(d, b).steer, 0.0f);
}

// Tests reach the rig through `devices`, where 0 is the wheel, 1 the pedal set and 2 the shifter.
class PadRig : public test::PadPollFixture {
protected:
    // The wheel, pedals and shifter polled, settled and then given `move`.
    template <typename F>
    void rig(F&& move) {
        devices = {test::g29(), test::pedal_set(), test::h_shifter()};
        // This poll records where the axes rest. A change made before it would become the resting
        // value, while one made after it is seen a second later, past settling, and counts as
        // moved.
        poll(100);
        move();
        poll(101);
    }
};

TEST_F(PadRig, ARigTakesSteeringPedalsAndGearsFromItsDevices) {
    std::string error;
    ASSERT_TRUE(pad_slot_parse(wheel_bindings(), pad_slot_index("gas"), "axis1(+1..-1)@16c0:0e01", &error));
    // The wheel and the pedal set both have an axis1, and this text names no device. Pressing the
    // pedal set's must therefore leave the brake alone.
    ASSERT_TRUE(pad_slot_parse(wheel_bindings(), pad_slot_index("brake"), "axis1(+1..-1)", &error));
    rig([&] {
        devices[0].axes[0] = -0.15f;  // the wheel
        devices[1].axes[1] = -1;      // the pedal set's axis1 fully down
        devices[2].buttons[2] = 1;    // third gear
    });
    const PadState s = pad_rig_map(wheel_bindings());
    EXPECT_TRUE(s.connected);
    EXPECT_TRUE(s.wheel);
    EXPECT_EQ(s.name, "Logitech G29 Driving Force Racing Wheel");
    EXPECT_NEAR(s.steer, -0.5f, 1e-5);
    EXPECT_EQ(s.steer_device, 10u);
    EXPECT_FLOAT_EQ(s.gas, 1.0f);
    EXPECT_EQ(s.brake, 0.0f) << "without a device a source reads the wheels only";
    EXPECT_EQ(s.gear, 2);

    // The poll's rig snapshot maps to the same.
    PadRaw raw;
    ASSERT_TRUE(pad_last(raw));
    // The poll has chosen the rig by itself, so mapping its snapshot has to take in the shifter as
    // well as the wheel.
    ASSERT_TRUE(raw.rig);
    EXPECT_EQ(pad_map(raw).gear, 2);
    EXPECT_FLOAT_EQ(raw.rig_gas, 1.0f);
}

TEST_F(PadRig, TheSettingsPagesTellWhichSourcesFeedASlotAndWhatADeviceServes) {
    PadBindings b = default_wheel_bindings();
    std::string error;
    const auto set = [&](const char* slot, const char* text) {
        ASSERT_TRUE(pad_slot_parse(b, pad_slot_index(slot), text, &error)) << error;
    };
    set("gas", "axis0(+1..-1)@16c0:0e01");
    set("brake", "axis1(+1..-1)@16c0:0e01");
    set("clutch", "button3@1234:9999");
    set("shift_up", "button4");
    for (const char* g : {"gear1", "gear2", "gear3", "gear4", "gear5", "gear6"}) set(g, "button0@16c0:0e01");
    set("gear_r", "button7@16c0:0e02");
    rig([] {});

    // A full run of gears is shortened to 1-6. Further down the shifter is left with 1, 3 and
    // reverse, which are listed singly.
    EXPECT_EQ(pad_rig_uses(b, "16c0:0e01"), "gas, brake, gears 1-6");
    // Gas, brake, clutch and the gears name other devices and so drop out of the wheel's list. The
    // shift_up text names none and counts for the wheel.
    EXPECT_EQ(pad_rig_uses(b, "046d:c24f"), "steer, shift_up, shift_down, camera, restart, card, view, intrude, menu");
    set("gear2", "none");
    set("gear4", "none");
    set("gear5", "none");
    set("gear6", "none");
    set("gear3", "button2@16c0:0e02");
    set("gear1", "button0@16c0:0e02");
    EXPECT_EQ(pad_rig_uses(b, "16c0:0e02"), "gear 1/3, R");
    EXPECT_EQ(pad_rig_uses(b, "ffff:ffff"), "");

    EXPECT_EQ(pad_rig_sources(b, pad_slot_index("gas")), "axis0(+1..-1) @ Sim Pedals");
    // No connected device has this key, so the key stands in place of a name and a question mark
    // follows it.
    EXPECT_EQ(pad_rig_sources(b, pad_slot_index("clutch")), "button3 @ 1234:9999?");
    EXPECT_EQ(pad_rig_sources(b, pad_slot_index("shift_up")), "button4 @ Logitech G29 Driving Force Racing Wheel");
    EXPECT_EQ(pad_rig_sources(b, pad_slot_index("steer")), "axis0 @ Logitech G29 Driving Force Racing Wheel");
    EXPECT_EQ(pad_rig_sources(b, pad_slot_index("test")), "");
    EXPECT_EQ(pad_rig_sources(b, 22), "");
    // A negative index is answered with an empty text, not used to look up a slot.
    EXPECT_EQ(pad_rig_sources(b, -1), "");
}

TEST_F(PadRig, MembersAreTheWheelKindsAndDevicesABindingNames) {
    rig([] {});
    PadBindings b = default_wheel_bindings();
    const std::vector<PadRaw>& all = pad_all();
    // The default bindings name neither the pedals nor the shifter, so these two belong by their
    // kind.
    EXPECT_TRUE(pad_rig_member(b, all[1]));
    EXPECT_TRUE(pad_rig_member(b, all[2]));
    const PadRaw pad = test::gamepad();
    EXPECT_FALSE(pad_rig_member(b, pad));
    std::string error;
    // Part of the name is enough, in either case, and a single slot that names the pad makes it a
    // member.
    ASSERT_TRUE(pad_slot_parse(b, pad_slot_index("view"), "a@xbox wireless", &error));
    EXPECT_TRUE(pad_rig_member(b, pad));
    // The list holds devices 0 to 2, so 3 is the first index past it, and -1 below stands for no
    // main device.
    EXPECT_EQ(pad_rig_map_of(all, b, 3).connected, false) << "a main device beyond the list";
    EXPECT_EQ(pad_rig_map_of(all, b, -1).connected, false);
}

}  // namespace
}  // namespace vl
