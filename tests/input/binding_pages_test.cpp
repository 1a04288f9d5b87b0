// The pause menu's controller and wheel pages: their rows, resetting to the defaults, device details,
// and capturing the control for a slot from the menu pad or from any device (keys during a capture, the
// 8-second limit, a missing device).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/options.h"
#include "config/pad_bindings.h"
#include "input/binding_pages.h"
#include "input/pad_poll.h"
#include "pad_test_devices.h"
#include "platform/keys.h"

namespace vl {
namespace {

constexpr int kButtonY = 3;  // the gamepad layout's Y

// Looks a slot up by its name. A row's id is this index plus 200 on the controller page, or plus
// 300 on the wheel page.
int slot(const char* name) { return pad_slot_index(name); }

// The result points into rows, so it must not outlive them. Null means that no row has this id.
const BindRow* find(const std::vector<BindRow>& rows, int id) {
    for (const BindRow& r : rows)
        if (r.id == id) return &r;
    return nullptr;
}

// The three members stand in for what the menu owns: the options being edited, the running capture
// and the status line. The bind functions change them through references, so each test can look at
// all three after a call.
class BindingPages : public test::PadPollFixture {
protected:
    // The devices polled at 100 s and settled by 101 s.
    void connect(std::vector<PadRaw> list) {
        // The fixture polls this list, so a test that moves a control writes to devices and polls
        // again, at 102 or later.
        devices = std::move(list);
        poll(100);
        poll(101);
    }

    AppOptions live;
    BindCapture cap;
    std::string status;
};

TEST(BindPretty, SlotNamesReadAsWords) {
    // Underscores turn into blanks and the first letter is raised, no other: gear_r gives "Gear
    // r".
    EXPECT_EQ(bind_pretty("shift_up"), "Shift up");
    EXPECT_EQ(bind_pretty("gear_r"), "Gear r");
    EXPECT_EQ(bind_pretty("steer"), "Steer");
    EXPECT_EQ(bind_pretty(""), "");
}

TEST_F(BindingPages, TheControllerPageListsTheSlotsThatAreNotWheelOnly) {
    // With -1 no row is being captured, so each slot row shows its binding.
    const std::vector<BindRow> rows = controller_rows(live.pad, -1);
    const char* names[] = {"steer", "gas", "brake", "left", "right", "shift_up", "shift_down",
                           "camera", "restart", "card", "test", "view", "intrude", "menu"};
    // 14 slots, then the reset row (id 7) and the last row (id 8).
    ASSERT_EQ(rows.size(), 16u);
    for (size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(rows[i].id, 200 + slot(names[i])) << names[i];
        EXPECT_EQ(rows[i].caption, bind_pretty(names[i]));
        EXPECT_EQ(rows[i].value, pad_slot_text(live.pad, slot(names[i])));
    }
    EXPECT_EQ(rows[14].id, 7);
    EXPECT_EQ(rows[14].caption, "Reset to the defaults");
    EXPECT_EQ(rows[15].id, 8);
    EXPECT_TRUE(rows[15].value.empty());
    // Passing the id of the row under capture replaces that row's value with the prompt.
    const std::vector<BindRow> capturing = controller_rows(live.pad, 200 + slot("gas"));
    EXPECT_EQ(find(capturing, 200 + slot("gas"))->value, "press a button or move a stick...");
}

TEST_F(BindingPages, TheWheelPageWithoutDevicesSaysSo) {
    std::string error;
    // "none" is set by hand because an untouched wheel slot reads "auto"; the page has to tell the
    // two apart.
    ASSERT_TRUE(pad_slot_parse(live.wheel, slot("test"), "none", &error));
    const std::vector<BindRow> rows = wheel_rows(live.wheel, 300 + slot("gas"));
    ASSERT_EQ(rows.size(), 22u + 3u);
    EXPECT_EQ(rows[0].caption, "Steer");
    EXPECT_EQ(rows[0].value, "auto") << "an automatic slot without a rig";
    EXPECT_EQ(find(rows, 300 + slot("test"))->value, "none");
    EXPECT_EQ(find(rows, 300 + slot("gas"))->value, "move it all the way (a pedal: press it down)...");
    // The prompt depends on the slot: gas asks for a full movement, view for a press. The
    // temporary rows last until the comparison is done, so the pointer from find is still good
    // here.
    EXPECT_EQ(find(wheel_rows(live.wheel, 300 + slot("view")), 300 + slot("view"))->value, "press it...");
    // Ids from 400 count the devices. With none connected, 400 carries the message, which makes
    // the three rows after the 22 slots.
    EXPECT_EQ(rows[22].id, 400);
    EXPECT_EQ(rows[22].caption, "no controller connected");
    EXPECT_EQ(rows[23].id, 7);
    EXPECT_EQ(rows[24].id, 8);
}

TEST_F(BindingPages, TheWheelPageShowsTheRigsSourcesReadingsAndDevices) {
    PadRaw second = test::g29(11);
    connect({test::g29(), second, test::gamepad()});
    // With the factor 900 / 2 / 135 that the force tests use for this wheel, -0.15 becomes -0.5,
    // shown below as -50%.
    devices[0].axes[0] = -0.15f;  // the wheel turned: half the game's lock
    poll(102);
    std::string error;
    // The binding names its device by key, while the row further down shows the device's name in
    // place of the key.
    ASSERT_TRUE(pad_slot_parse(live.wheel, slot("gear3"), "button2@046d:c24f", &error)) << error;
    const std::vector<BindRow> rows = wheel_rows(live.wheel, -1);
    const std::string steer = rows[static_cast<size_t>(slot("steer"))].value;
    EXPECT_EQ(steer.rfind("auto (axis0 @ Logitech G29", 0), 0u) << steer;
    EXPECT_EQ(steer.substr(steer.size() - 9), ")    -50%") << "the live reading after three blanks";
    EXPECT_EQ(rows[static_cast<size_t>(slot("gear3"))].value, "button2 @ Logitech G29 Driving Force Racing Wheel")
        << "no mark while the gear is not in";

    // Device ids follow the order of the list. Both wheels share the key 046d:c24f, so the second
    // needs #2 to be told apart.
    const BindRow* first = find(rows, 400);
    const BindRow* other = find(rows, 401);
    const BindRow* pad = find(rows, 402);
    ASSERT_TRUE(first && other && pad);
    EXPECT_EQ(first->caption, "Logitech G29 Driving Force Racing Wheel [046d:c24f]");
    EXPECT_EQ(other->caption, "Logitech G29 Driving Force Racing Wheel [046d:c24f#2]") << "the ordinal";
    EXPECT_EQ(first->value.rfind("wheel: ", 0), 0u) << first->value;
    EXPECT_EQ(pad->value, "gamepad: Controller Bindings");
    EXPECT_EQ(rows.back().id, 8);

    // A device row only tells about the device.
    const AppOptions before = live;
    // False means that the options did not change. Choosing a device row writes its key and kind
    // to the status and starts no capture.
    EXPECT_FALSE(bind_activate(kBindPageWheel, 400, live, cap, status));
    EXPECT_EQ(status, "046d:c24f (wheel)");
    EXPECT_FALSE(bind_activate(kBindPageWheel, 409, live, cap, status)) << "past the list: nothing";
    EXPECT_EQ(status, "046d:c24f (wheel)");
    EXPECT_FALSE(cap.active());
    EXPECT_EQ(pad_slot_text(live.wheel, slot("gear3")), pad_slot_text(before.wheel, slot("gear3")));
}

TEST_F(BindingPages, ResetKeepsTheDeviceTexts) {
    std::string error;
    // The device texts are set along with the slots, to show that a reset replaces the slots and
    // leaves these strings standing.
    live.wheel.devices = "1234:5678";
    live.pad.device = "045e:0b13";
    ASSERT_TRUE(pad_slot_parse(live.wheel, slot("gas"), "axis1", &error));
    ASSERT_TRUE(pad_slot_parse(live.pad, slot("gas"), "a", &error));
    EXPECT_TRUE(bind_activate(kBindPageWheel, 7, live, cap, status));
    EXPECT_EQ(status, "the defaults are back");
    EXPECT_EQ(pad_slot_text(live.wheel, slot("gas")), "auto");
    EXPECT_EQ(live.wheel.devices, "1234:5678");
    EXPECT_EQ(pad_slot_text(live.pad, slot("gas")), "a") << "the wheel page leaves the pad alone";
    // Id 7 is the reset row on both pages; the page argument decides which bindings go back.
    EXPECT_TRUE(bind_activate(kBindPageController, 7, live, cap, status));
    EXPECT_EQ(pad_slot_text(live.pad, slot("gas")), pad_slot_text(default_pad_bindings(), slot("gas")));
    EXPECT_EQ(live.pad.device, "045e:0b13");
}

// Delete gives the wheel's steer slot "auto" but the controller's "none", and Backspace gives
// "none" on both. Escape ends the capture and empties the status. A repeated key or any other key
// leaves the capture running with its status as it was.
TEST_F(BindingPages, KeysDuringACaptureCancelClearOrMakeASlotAutomatic) {
    struct Case {
        int row;
        int key;
        bool repeat;
        const char* value;  // the slot's text after the key; null: unchanged
        bool goes_on;
        const char* status;
    } cases[] = {
        {200, key::kDelete, false, "none", false, "Steer = none"},
        {300, key::kDelete, false, "auto", false, "Steer = auto"},
        {300, key::kBackspace, false, "none", false, "Steer = none"},
        {200, key::kBackspace, false, "none", false, "Steer = none"},
        {300, key::kEscape, false, nullptr, false, ""},
        {300, key::kDelete, true, nullptr, true, "waiting"},
        {300, 'A', false, nullptr, true, "waiting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " key " << c.key);
        live = AppOptions{};
        std::string error;
        // Rows 200 and 300 are both slot 0, steer. It starts from a text that none of the keys
        // produces, so an unchanged slot can be told from a rewritten one.
        ASSERT_TRUE(pad_slot_parse(live.wheel, 0, "axis3", &error));
        ASSERT_TRUE(pad_slot_parse(live.pad, 0, "left_x", &error));
        EXPECT_FALSE(bind_activate(c.row < 300 ? kBindPageController : kBindPageWheel, c.row, live, cap, status));
        EXPECT_EQ(cap.capture, c.row);
        // Activation gets no time and no pad reading, so the capture is not armed until the first
        // bind_capture_pad call.
        EXPECT_FALSE(cap.capture_armed);
        // Overwrites the prompt with a marker: if it is still there after the key, the key did not
        // touch the status.
        status = "waiting";
        const bool changed = bind_capture_key(c.key, c.repeat, live, cap, status);
        const PadBindings& b = c.row < 300 ? live.pad : live.wheel;
        const std::string before = c.row < 300 ? "left_x" : "axis3";
        EXPECT_EQ(pad_slot_text(b, 0), c.value ? c.value : before);
        EXPECT_EQ(changed, c.value != nullptr);
        EXPECT_EQ(cap.active(), c.goes_on);
        EXPECT_EQ(status, c.status);
        // The last two cases leave their capture running, which would otherwise carry over into
        // the next round.
        cap = BindCapture{};
    }
}

TEST_F(BindingPages, TheMenuPadBindsAControllerSlot) {
    connect({test::gamepad()});
    PadRaw raw;
    ASSERT_TRUE(pad_poll_raw(raw));
    const int row = 200 + slot("view");
    bind_activate(kBindPageController, row, live, cap, status);
    EXPECT_EQ(status, "the controller: press a button or move a stick or trigger (Escape: cancel)");
    // The first call arms the capture and sets its end 8 seconds on: 5 + 8 = 13. It binds nothing
    // itself.
    EXPECT_FALSE(bind_capture_pad(raw, 5, live, cap, status));
    EXPECT_TRUE(cap.capture_armed);
    EXPECT_DOUBLE_EQ(cap.capture_deadline, 13);
    EXPECT_FALSE(bind_capture_pad(raw, 6, live, cap, status)) << "nothing new yet";
    EXPECT_TRUE(cap.active());
    // The button goes straight into raw without a poll, because the controller page captures from
    // the reading it is handed.
    raw.pad_buttons[kButtonY] = 1;
    // The slot's automatic bit is set by hand, so the check below shows that binding a control
    // clears it.
    live.pad.auto_mask |= 1u << slot("view");
    EXPECT_TRUE(bind_capture_pad(raw, 7, live, cap, status));
    EXPECT_FALSE(cap.active());
    EXPECT_EQ(pad_slot_text(live.pad, slot("view")), "y");
    EXPECT_EQ(live.pad.auto_mask & (1u << slot("view")), 0u) << "no longer automatic";
    EXPECT_EQ(status, "View = y");
}

TEST_F(BindingPages, AnyDeviceBindsAWheelSlotWithItsKey) {
    connect({test::gamepad(), test::pedal_set()});
    PadRaw raw;
    pad_poll_raw(raw);
    const int row = 300 + slot("clutch");
    bind_activate(kBindPageWheel, row, live, cap, status);
    // Arms the capture while the pedals are still at rest; the movement has to come after this
    // call to count as new.
    bind_capture_pad(raw, 0, live, cap, status);
    devices[1].axes[2] = -1;  // the third pedal all the way down
    poll(102);
    // raw is still the old gamepad reading. The wheel page finds the pedal among the polled
    // devices instead.
    EXPECT_TRUE(bind_capture_pad(raw, 1, live, cap, status));
    // The range runs from the resting end, +1, to the pressed end, -1. The slot stores the
    // device's key, while the status shows its name.
    EXPECT_EQ(pad_slot_text(live.wheel, slot("clutch")), "axis2(+1..-1)@16c0:0e01");
    EXPECT_EQ(status, "Clutch = axis2(+1..-1) @ Sim Pedals");
}

TEST_F(BindingPages, ACaptureEndsAfterEightSecondsDespiteSmallMovements) {
    connect({test::g29()});
    PadRaw raw;
    pad_poll_raw(raw);
    const int row = 300 + slot("steer");
    const std::string before = pad_slot_text(live.wheel, slot("steer"));
    bind_activate(kBindPageWheel, row, live, cap, status);
    bind_capture_pad(raw, 10, live, cap, status);
    // Armed at 10, the capture ends at 18. Steps of half a second reach 17.5 at i = 15, still
    // active, and 18 at i = 16. The jitter must neither bind the axis nor push the end back.
    for (int i = 1; i <= 16; ++i) {
        devices[0].axes[0] = (i % 2) ? 0.1f : -0.1f;  // jitter below the capture's threshold
        poll(102 + i);
        EXPECT_FALSE(bind_capture_pad(raw, 10 + 0.5 * i, live, cap, status));
        EXPECT_EQ(cap.active(), i < 16) << i;
    }
    EXPECT_EQ(status, "nothing pressed: unchanged");
    EXPECT_EQ(pad_slot_text(live.wheel, slot("steer")), before);
}

TEST_F(BindingPages, ACaptureWithoutItsDeviceEndsAtOnce) {
    connect({});
    bind_activate(kBindPageController, 200, live, cap, status);
    // An unconnected reading ends a controller capture on its first call, without waiting for the
    // 8 seconds.
    EXPECT_FALSE(bind_capture_pad(PadRaw{}, 0, live, cap, status));
    EXPECT_EQ(status, "no controller connected");
    EXPECT_FALSE(cap.active());
    bind_activate(kBindPageWheel, 300, live, cap, status);
    // Even a connected menu pad does not help here: the wheel page goes by the polled list, which
    // is empty.
    PadRaw connected;
    connected.connected = true;
    EXPECT_FALSE(bind_capture_pad(connected, 0, live, cap, status)) << "the wheel page needs a device";
    EXPECT_EQ(status, "no controller connected");
    EXPECT_FALSE(cap.active());
    // 250 would be slot 50, past the 22 slots there are, so no capture may start.
    EXPECT_FALSE(bind_activate(kBindPageController, 250, live, cap, status)) << "no such slot";
    EXPECT_FALSE(cap.active());
}

}  // namespace
}  // namespace vl
