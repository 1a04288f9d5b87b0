/*
 * Exercises the retry bookkeeping of PadUpkeep with hand-fed times, then the SDL backend against
 * virtual joysticks. The SDL tests attach a device, move its controls through a handle of their
 * own and read the result back with pad_backend_poll, which also opens newly listed devices and
 * closes those that went. SDL's state is shared by the whole process, so the fixture detaches what
 * a test attached and polls once more. Text on stderr is captured around the polls because the log
 * lines are part of what is checked.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>

#include "input/pad_backend.h"

namespace vl {
namespace {

TEST(PadUpkeep, ADeviceThatWillNotOpenIsTriedAgainAfterAGrowingPause) {
    PadUpkeep u;
    double t = 10;
    // The pause doubles from 0.5 s to 1, 2 and 4 s and then stays at 4: the failure at 10 allows a
    // try at 10.5, the one at 10.5 allows one at 11.5, and the sixth, at 21.5, allows one at 25.5.
    const double next[] = {10.5, 11.5, 13.5, 17.5, 21.5, 25.5};
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(u.may_open(7, t));
        // open_failed returns how many times in a row this device has failed, which sets the
        // length of the pause.
        EXPECT_EQ(u.open_failed(7, t), i + 1);
        EXPECT_FALSE(u.may_open(7, next[i] - 0.01)) << i;
        t = next[i];
    }
    EXPECT_TRUE(u.may_open(8, 10)) << "another device is not held back";
    u.open_failed(8, 10);
    u.opened(7);
    // Time 10 lies well before 25.5, so device 7 may be opened here just because opened() dropped
    // its failures. Device 8 failed at 10 and still waits.
    EXPECT_TRUE(u.may_open(7, 10));
    EXPECT_FALSE(u.may_open(8, 10));
    u.listed({7});
    EXPECT_TRUE(u.may_open(8, 10)) << "a device that left the list starts over";
}

TEST(PadUpkeep, LostDevicesPassMilestonesAndAChangeNoticeLetsEveryDeviceBeTriedAgain) {
    PadUpkeep u;
    EXPECT_EQ(u.step({"Wheel", "Pad"}, 0), 0);
    EXPECT_EQ(u.step({"Wheel"}, 1), 0);
    EXPECT_EQ(u.lost_text(), "Pad");
    u.open_failed(3, 1);
    // Pad was missed at 1, so its three seconds end at 4 and not at 3.9.
    EXPECT_EQ(u.step({"Wheel"}, 3.9), 0);
    EXPECT_EQ(u.step({"Wheel"}, 4), 2) << "3 seconds";
    EXPECT_TRUE(u.may_open(3, 1)) << "failures forgotten";
    EXPECT_EQ(u.step({}, 5), 0);
    EXPECT_EQ(u.lost_text(), "Pad, Wheel");
    // Pad has been gone for 39 seconds and Wheel for 35, and the several milestones passed since
    // the last step give a single 2.
    EXPECT_EQ(u.step({}, 40), 2) << "past 10 and 30 seconds at once";
    // Tries counts milestones, not steps: 3, 10 and 30 seconds make three, even when two of them
    // fall into one step.
    EXPECT_EQ(u.lost[0].tries, 3);
    EXPECT_EQ(u.step({}, 100), 0) << "no milestone after 30 seconds";
    EXPECT_EQ(u.step({"Pad"}, 101), 0);
    EXPECT_EQ(u.lost_text(), "Wheel");

    // A notice takes effect 2.5 seconds after it came, and step then answers 1 and forgets the
    // failures. Wheel is still lost here but is past its last milestone, so no 2 gets in the way.
    u.device_change(200);
    u.open_failed(3, 200);
    EXPECT_EQ(u.step({"Pad"}, 202.4), 0);
    EXPECT_EQ(u.step({"Pad"}, 202.5), 1);
    EXPECT_TRUE(u.may_open(3, 200));
    EXPECT_EQ(u.step({"Pad"}, 210), 0) << "the notice is used once";
}

// SDL's virtual devices stand in for real controllers.
struct Rumble {
    int calls = 0;
    // Last strengths handed to the device's callbacks, on SDL's scale of 0 to 65535.
    Uint16 low = 0, high = 0, left = 0, right = 0;
};

// SDL's subsystems are started once for the suite, while the handles, ids and log are fresh for
// each test. The handles in `opened` belong to the fixture, apart from those the backend opens for
// itself.
class PadBackendSdl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<PadRaw> out;
        testing::internal::CaptureStderr();
        pad_backend_poll(out);  // starts SDL's controller subsystems
        start_log = testing::internal::GetCapturedStderr();
    }

    void TearDown() override {
        // Our handles are closed before the devices go, and the last poll lets the backend notice
        // the loss and close its own. Without that poll the next test would find the closing lines
        // in its log.
        for (SDL_Joystick* js : opened) SDL_JoystickClose(js);
        for (SDL_JoystickID id : attached) detach(id);
        poll();
    }

    SDL_JoystickID attach(SDL_VirtualJoystickDesc desc) {
        // SDL refuses a descriptor whose version does not match, so it is filled in here on the
        // copy.
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        // The index is a place in SDL's current list and shifts when a device goes. The instance
        // id stays the same, so that is what the tests keep.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        attached.push_back(id);
        opened.push_back(SDL_JoystickOpen(index));  // our own handle, to move its controls
        return id;
    }

    static void detach(SDL_JoystickID id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

    std::vector<PadRaw> poll() {
        std::vector<PadRaw> out;
        // The text is appended, so a test that wants to see the lines of one poll clears `log`
        // first.
        testing::internal::CaptureStderr();
        pad_backend_poll(out);
        log += testing::internal::GetCapturedStderr();
        return out;
    }

    // Looks up by id because other devices may be listed too. The pointer leads into `list`, which
    // must outlive it.
    static const PadRaw* find(const std::vector<PadRaw>& list, SDL_JoystickID id) {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const PadRaw& d) { return d.id == static_cast<uint32_t>(id); });
        return it == list.end() ? nullptr : &*it;
    }

    static inline std::string start_log;
    std::vector<SDL_JoystickID> attached;
    std::vector<SDL_Joystick*> opened;
    std::string log;
};

TEST_F(PadBackendSdl, StartsOnceAndSaysWhichSdl) {
    EXPECT_NE(start_log.find("vorlyn: controllers: SDL 2."), std::string::npos) << start_log;
    EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    EXPECT_EQ(SDL_JoystickEventState(SDL_QUERY), SDL_IGNORE) << "devices are polled, not sent as events";
}

TEST_F(PadBackendSdl, AJoystickIsOpenedReadAndClosedWhenItGoes) {
    SDL_VirtualJoystickDesc desc{};
    desc.type = SDL_JOYSTICK_TYPE_WHEEL;
    desc.naxes = 3;
    desc.nbuttons = 70;  // more than a snapshot holds
    desc.nhats = 1;
    desc.vendor_id = 0x046d;
    desc.product_id = 0xc24f;
    desc.name = "Virtual Wheel";
    const SDL_JoystickID id = attach(desc);
    SDL_Joystick* js = opened.back();
    SDL_JoystickSetVirtualAxis(js, 0, -32768);
    SDL_JoystickSetVirtualAxis(js, 1, 32767);
    SDL_JoystickSetVirtualAxis(js, 2, 16384);
    // The last button a snapshot has room for: 70 are declared, 64 are kept, and 64 to 69 are left
    // out.
    SDL_JoystickSetVirtualButton(js, 63, 1);
    SDL_JoystickSetVirtualHat(js, 0, SDL_HAT_RIGHTUP);

    const std::vector<PadRaw> list = poll();
    const PadRaw* d = find(list, id);
    ASSERT_NE(d, nullptr) << log;
    EXPECT_TRUE(d->connected);
    EXPECT_TRUE(d->wheel);
    EXPECT_FALSE(d->gamepad);
    EXPECT_EQ(d->name, "Virtual Wheel");
    EXPECT_EQ(d->vid_pid, "046d:c24f");
    EXPECT_EQ(d->guid.size(), 32u);
    EXPECT_EQ(d->axis_count, 3);
    EXPECT_EQ(d->button_count, 64);
    EXPECT_EQ(d->hat_count, 1);
    // Axes are divided by 32767, under which -32768 would come to about -1.00003, so the exact -1
    // also checks the lower limit.
    EXPECT_EQ(d->axes[0], -1.0f);
    EXPECT_EQ(d->axes[1], 1.0f);
    EXPECT_FLOAT_EQ(d->axes[2], 16384.0f / 32767.0f);
    EXPECT_EQ(d->buttons[63], 1);
    // SDL's diagonal is two direction bits in one value, and both must arrive.
    EXPECT_EQ(d->hats[0], kHatUp | kHatRight);
    EXPECT_NE(log.find("vorlyn: controller opened: Virtual Wheel [046d:c24f] joystick, SDL: a racing wheel, 3 axes, "
                       "64 buttons, 1 hats (GUID "),
              std::string::npos)
        << log;

    log.clear();
    detach(id);
    EXPECT_EQ(find(poll(), id), nullptr);
    EXPECT_NE(log.find("vorlyn: controller closed: Virtual Wheel\n"), std::string::npos) << log;
    EXPECT_FALSE(pad_backend_rumble(static_cast<unsigned>(id), 1, 1, 0, 0, 100)) << "no device, no rumble";
}

TEST_F(PadBackendSdl, AGameControllerFillsTheGamepadLayoutAndTakesRumble) {
    // SDL takes plain function pointers, so the lambdas below cannot capture and reach this object
    // as a static. It is reset because a static keeps its values when the test is repeated in one
    // run.
    static Rumble rumble;
    rumble = Rumble{};
    SDL_VirtualJoystickDesc desc{};
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = 15;
    // The masks tell SDL which controller buttons and axes the device has. As neither has a gap, a
    // control's index equals its SDL_CONTROLLER constant, and the calls that move controls below
    // rely on that.
    desc.button_mask = (1u << 15) - 1;  // a .. d-pad right
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Virtual Pad";
    desc.Rumble = [](void*, Uint16 low, Uint16 high) {
        ++rumble.calls;
        rumble.low = low;
        rumble.high = high;
        return 0;
    };
    desc.RumbleTriggers = [](void*, Uint16 left, Uint16 right) {
        rumble.left = left;
        rumble.right = right;
        return 0;
    };
    const SDL_JoystickID id = attach(desc);
    SDL_Joystick* js = opened.back();
    poll();  // opened; then used
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1);
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_B, 1);
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);

    const std::vector<PadRaw> list = poll();
    const PadRaw* d = find(list, id);
    ASSERT_NE(d, nullptr) << log;
    ASSERT_TRUE(d->gamepad) << log;
    EXPECT_FALSE(d->wheel);
    EXPECT_EQ(d->vid_pid, "") << "no vendor and product";
    // The layout has its own order: b is 1, the left shoulder 4 and d-pad left 12, while SDL
    // numbers the last two 9 and 13.
    const uint8_t expected[kPadLayoutButtons] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < kPadLayoutButtons; ++i) EXPECT_EQ(d->pad_buttons[i], expected[i]) << i;
    EXPECT_EQ(d->pad_axes[1], 1.0f) << "up positive";
    EXPECT_EQ(d->pad_axes[2], 1.0f);
    EXPECT_EQ(d->pad_axes[5], 1.0f);
    // The left trigger was never set, so no exact value is expected, just that a trigger does not
    // go below 0.
    EXPECT_GE(d->pad_axes[4], 0.0f);

    // Strengths are limited to 0..1, then scaled to 65535 and rounded: 0.5 gives 32767.5 and so
    // 32768, 2.0 counts as 1, 0.25 gives 16384 and -1 gives 0.
    EXPECT_TRUE(pad_backend_rumble(static_cast<unsigned>(id), 0.5f, 2.0f, 0.25f, -1, 150));
    EXPECT_EQ(rumble.low, 32768);
    EXPECT_EQ(rumble.high, 65535);
    EXPECT_EQ(rumble.left, 16384);
    EXPECT_EQ(rumble.right, 0);
    const PadHapticInfo info = pad_backend_haptic_info(static_cast<unsigned>(id));
    EXPECT_TRUE(info.rumble);
    EXPECT_TRUE(info.trigger_rumble);
    EXPECT_FALSE(info.opened);

    // Stopping must reach the trigger motors as well as the two in the body, which SDL drives
    // through separate callbacks.
    pad_backend_rumble_stop();
    EXPECT_EQ(rumble.low, 0);
    EXPECT_EQ(rumble.high, 0);
    EXPECT_EQ(rumble.left, 0);
}

TEST_F(PadBackendSdl, AWheelWithoutHapticsHasNoForcesAndIsNotAskedAgain) {
    SDL_VirtualJoystickDesc desc{};
    desc.type = SDL_JOYSTICK_TYPE_WHEEL;
    desc.naxes = 1;
    desc.name = "Plain Wheel";
    const SDL_JoystickID id = attach(desc);
    poll();
    log.clear();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pad_backend_wheel_force(static_cast<unsigned>(id), PadWheelForce{0.5f, 0.1f}));
    // The second call must answer from what the first one found. The text is compared as a whole
    // below, so a repeated line would fail the test.
    EXPECT_FALSE(pad_backend_wheel_force(static_cast<unsigned>(id), PadWheelForce{0.5f, 0.1f}));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "vorlyn: Plain Wheel: no force feedback (no wheel forces)\n");
    EXPECT_EQ(pad_backend_haptic_info(static_cast<unsigned>(id)).note, "no force feedback");
    pad_backend_wheel_stop();  // nothing runs: nothing to stop
    // An id that no device has is answered with false.
    EXPECT_FALSE(pad_backend_wheel_force(0xFFFFFFu, PadWheelForce{}));
}

}  // namespace
}  // namespace vl
