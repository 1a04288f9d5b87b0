/*
 * Calls the per-picture functions of the frame loop directly, in this process, and checks the
 * heartbeat name, the controller notices, the pause and menu button handling and the flow batch.
 * Those functions take little as arguments: they read and change the application object and the
 * shared pads, pause menu, launcher and overlay. The fixture therefore resets that state before
 * each test, and a test then sets just the fields its case depends on. Inside a test the order of
 * calls matters, since notices, button presses and counters build on what earlier calls left
 * behind.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame_loop.h"
#include "config/options.h"
#include "fixtures/temp_dir.h"
#include "input/pad_poll.h"
#include "input/pause_menu.h"
#include "launcher/launcher.h"
#include "overlay/overlay.h"

namespace vl {
namespace {

// The flow's own lines of a log: each flow step also announces the cabinet on the LAN link ("versus: ...").
std::string flow_lines(const std::string& log) {
    std::string out;
    size_t start = 0;
    while (start < log.size()) {
        const size_t end = log.find('\n', start);
        // The newline is kept with its line, so a dropped line leaves no blank one behind. For
        // "ab\ncd" the first pass takes 3 characters, "ab\n", and the second takes the
        // unterminated rest, "cd".
        const std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
        if (line.rfind("versus: ", 0) != 0) out += line;
        // Must come before the step to the next line: npos + 1 wraps to 0, and the loop would
        // start over at the beginning of the log.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// The frame loop works on the application object G; each test starts from a fresh run state.
class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        G.play = true;
        G.use_flow = true;
        G.racing = G.event_scene_on = G.menu_scene_on = false;
        // Destroyed and rebuilt in place, so the frame counter, screen name, context and requests
        // are those of a new flow while the object keeps its address in G. The destructor has to
        // run first to release what the old members own.
        G.flow.~Flow();
        new (&G.flow) Flow();
        G.replay.source_path.clear();
        // The notice tests count on a run that has seen no pad and named no device yet: the first
        // pad must read as "connected", not "in use".
        G.last_pad_connected = false;
        G.last_pad_name.clear();
        G.warned_devices.clear();
        G.menu_button_down = false;
        G.pictures_paused = G.frames_not_run = 0;
        G.flow_frames = -1;
        G.flow_until.clear();
        G.race_count = 0;
        G.flow_batch_done = false;
        pad_all().clear();
        pause_menu() = PauseMenu{};
        launcher().shown = false;
    }
    void TearDown() override {
        // Tests pass the pause menu the address of an AppOptions local to the test body, which is
        // gone by now; a fresh menu carries nothing of that set-up onward.
        pause_menu() = PauseMenu{};
        pad_all().clear();
    }

    // The notices queued by one call, without their log lines. Earlier notices are shown and let expire
    // first: the overlay merges a repeated text into the one on screen and keeps only the newest few.
    template <typename F>
    std::vector<std::string> notices(F&& f) {
        overlay().draw_notices(0);
        overlay().draw_notices(1e12);
        // GoogleTest allows one stderr capture at a time, so this helper must not be called while
        // a test has its own capture open.
        testing::internal::CaptureStderr();
        f();
        testing::internal::GetCapturedStderr();
        std::vector<std::string> out;
        for (const Overlay::Notice& n : overlay().notices()) out.push_back(n.text);
        return out;
    }
};

// The gamepad flag stays unset here; a test that needs the default gamepad bindings sets it
// itself.
PadRaw pad(const std::string& name, bool wheel = false) {
    PadRaw p;
    p.connected = true;
    p.name = name;
    p.wheel = wheel;
    p.kind = wheel ? PadKind::wheel : PadKind::gamepad;
    return p;
}

TEST_F(FrameLoop, HeartbeatStateFollowsTheScreen) {
    struct Case {
        bool use_flow;
        bool racing;
        const char* screen;
        bool card_in, store_event;
        const char* source;
        const char* name;
        bool card;
    };
    // A race gives "race" whatever the screen is; otherwise no screen or a title screen gives
    // "idle" and other screens "menu". Without the flow, a replay path alone decides between
    // "race" and "menu". The card is reported only with a card in and no store event, in a race or
    // on a menu screen other than "card".
    const Case cases[] = {
        {true, true, "mode_select", true, false, "", "race", true},
        {true, true, "mode_select", false, false, "", "race", false},
        {true, true, "mode_select", true, true, "", "race", false},
        {true, false, "", true, false, "", "idle", false},
        {true, false, "attract", true, false, "", "idle", false},
        {true, false, "event_attract", true, false, "", "idle", false},
        {true, false, "mode_select", true, false, "", "menu", true},
        {true, false, "card", true, false, "", "menu", false},
        {true, false, "mode_select", true, true, "", "menu", false},
        {true, false, "mode_select", false, false, "", "menu", false},
        {false, false, "", true, false, "", "menu", false},
        {false, false, "", true, false, "replay.kova", "race", false},
    };
    for (const Case& c : cases) {
        G.use_flow = c.use_flow;
        G.racing = c.racing;
        G.flow.screen_name = c.screen;
        G.flow.context.card_in = c.card_in;
        G.flow.context.store_event = c.store_event;
        G.replay.source_path = c.source;
        const auto [name, card] = heartbeat_for_picture();
        EXPECT_EQ(name, c.name) << c.screen << " " << c.source;
        EXPECT_EQ(card, c.card) << c.screen;
    }
    // The state left by the last row would give "race", so this also shows that the launcher takes
    // precedence.
    launcher().shown = true;
    EXPECT_EQ(heartbeat_for_picture().first, "launcher");
}

TEST_F(FrameLoop, ControllerNoticesTellConnectedReplacedAndDisconnected) {
    EXPECT_EQ(notices([] { controller_notices(PadRaw{}); }), std::vector<std::string>{});
    EXPECT_EQ(notices([] { controller_notices(pad("Pad A")); }),
              std::vector<std::string>{"controller connected: Pad A"});
    EXPECT_EQ(notices([] { controller_notices(pad("Pad A")); }), std::vector<std::string>{});
    // Another pad with no disconnected picture in between is a replacement, told in one notice
    // instead of a disconnect and a connect.
    EXPECT_EQ(notices([] { controller_notices(pad("Pad B")); }), std::vector<std::string>{"controller in use: Pad B"});
    EXPECT_EQ(notices([] { controller_notices(PadRaw{}); }),
              std::vector<std::string>{"controller disconnected: Pad B"});
    // The disconnect before this makes the same name news again.
    EXPECT_EQ(notices([] { controller_notices(pad("Pad B")); }),
              std::vector<std::string>{"controller connected: Pad B"});
    EXPECT_EQ(notices([] { controller_notices(pad("Wheel", true)); }),
              std::vector<std::string>{"controller in use: Wheel (racing wheel)"});
}

TEST_F(FrameLoop, AWheelRigWithoutPedalsIsToldToBindThem) {
    PadRaw rig = pad("Rig", true);
    rig.rig = true;
    // The default wheel set leaves every slot to the device's own layout, which binds no pedals here.
    const std::vector<std::string> seen = notices([&] { controller_notices(rig); });
    // Stops the test here on a wrong count, because the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "controller connected: Rig (racing wheel)");
    EXPECT_EQ(seen[1], "Rig: bind the pedals in Settings > Controls > Wheel Bindings...");
}

TEST_F(FrameLoop, UnusableDevicesAreReportedOnce) {
    PadDeviceInfo box;
    box.name = "Button Box";
    box.vid_pid = "1234:5678";
    box.key = "1234:5678";
    box.kind = PadKind::other;
    PadDeviceInfo gamepad = box;
    gamepad.kind = PadKind::gamepad;
    gamepad.key = "aaaa:bbbb";
    gamepad.vid_pid = "aaaa:bbbb";
    const std::string text =
        "Button Box: not a wheel or a gamepad: not used (Settings > Controls > Wheel Bindings... can bind it)";
    EXPECT_EQ(notices([&] { unusable_device_notices({box, gamepad}); }), std::vector<std::string>{text});
    EXPECT_EQ(notices([&] { unusable_device_notices({box}); }), std::vector<std::string>{});
    // An empty list is the box being unplugged; its return below must not bring the report back.
    EXPECT_EQ(notices([&] { unusable_device_notices({}); }), std::vector<std::string>{});
    EXPECT_EQ(notices([&] { unusable_device_notices({box}); }), std::vector<std::string>{}) << "once per run";
}

TEST_F(FrameLoop, APausedPictureDropsItsSteps) {
    test::TempDir dir;
    AppOptions options;
    pause_menu().setup(&options, dir.file("vorlyn.ini"));
    pause_menu().show(0, false);
    // The first argument is the number of steps due, the result the number to run. The dropped
    // ones add up: 3 here and 2 below make 5.
    EXPECT_EQ(controller_picture(3, PadRaw{}), 0);
    EXPECT_EQ(G.pictures_paused, 1);
    EXPECT_EQ(G.frames_not_run, 3);
    EXPECT_EQ(controller_picture(2, PadRaw{}), 0);
    EXPECT_EQ(G.pictures_paused, 2);
    EXPECT_EQ(G.frames_not_run, 5);

    pause_menu().shown = false;
    EXPECT_EQ(controller_picture(2, PadRaw{}), 2);
    EXPECT_EQ(G.pictures_paused, 2);
    G.play = false;  // outside play the pause menu does not count
    pause_menu().shown = true;
    EXPECT_EQ(controller_picture(4, PadRaw{}), 4);
}

TEST_F(FrameLoop, TheMenuButtonOpensTheSettingsOnTheTitleScreensAndElseThePauseMenu) {
    test::TempDir dir;
    AppOptions options;
    pause_menu().setup(&options, dir.file("vorlyn.ini"));
    PadRaw p = pad("Pad A");
    p.gamepad = true;
    p.pad_buttons[7] = 1;  // start: the menu slot of the default gamepad set
    pad_all().push_back(p);
    ASSERT_TRUE(pad_map(p).menu) << "the default bindings put the menu on start";

    G.flow.screen_name = "attract";
    testing::internal::CaptureStderr();
    EXPECT_EQ(controller_picture(1, p), 1);
    EXPECT_TRUE(G.flow.settings_requested);
    EXPECT_FALSE(pause_menu().shown);
    EXPECT_EQ(controller_picture(1, p), 1) << "held, not pressed again";

    // A picture with the button up is needed before the next press can count as new.
    PadRaw released = p;
    released.pad_buttons[7] = 0;
    controller_picture(1, released);
    G.flow.screen_name = "car_select";
    G.keys_down[65] = true;
    // The same button on a screen that is not a title screen: both due steps are lost, where the
    // title screen let its step through.
    EXPECT_EQ(controller_picture(2, p), 0) << "the pause menu opens and this picture's steps are dropped";
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(pause_menu().shown);
    EXPECT_FALSE(G.keys_down[65]) << "held keys are let go";
}

TEST_F(FrameLoop, FlowBatchStopsAfterTheUntilScreenOnceARaceHasRun) {
    // The flow has no screens yet; the test moves the flow by hand between batches.
    G.flow_frames = 5;
    G.flow.screen_name = "mode_select";
    testing::internal::CaptureStderr();
    run_flow_batch();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(G.flow.frame, 5) << "before any race the screen does not count";
    EXPECT_EQ(flow_lines(log), "flow: 5 frames, screen mode_select\n");

    // After a race: reached at the first step on the screen, then three more steps.
    G.race_count = 1;
    // The flow's counter goes on from 5: step 6 is the first on the screen with a race counted,
    // and three more end the batch at 9.
    G.flow_until = "mode_select+3";
    G.flow_frames = 10;
    testing::internal::CaptureStderr();
    run_flow_batch();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(G.flow.frame, 9);
    // The closing line repeats the 10 frames asked for, though the batch stopped early.
    EXPECT_EQ(flow_lines(log), "flow: frame 6: reached mode_select+3 (--flow-until)\nflow: 10 frames, screen mode_select\n");
}

}  // namespace
}  // namespace vl
