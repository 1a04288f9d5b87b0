// The event entry's routing and rules, and the shut-down order, with recording doubles for the subsystems
// around the shell.
#include <gtest/gtest.h>

#include "audio/sound_device.h"
#include "input/menu_input.h"
#include "shell_doubles.h"

namespace vl {
namespace {

using test::key_event;
using test::mouse_event;

// Feeds made-up window events to event(), and calls open_menu() and cleanup() directly, then
// checks two kinds of result: the global state in G and the text lines the shell double writes to
// shell.calls. Flags on the double, such as menu, launcher or editing, say which subsystem is
// active and so where an event should go. Comparing the whole calls vector also pins the order and
// shows that nothing else was called. State lasts through a test, so later blocks build on earlier
// ones and clear shell.calls before they count again.
constexpr int kEscape = 256, kEnter = 257, kF1 = 290, kF3 = 292, kF11 = 300, kKeyC = 67, kKeyP = 80;
constexpr uint32_t kShift = 1, kCmd = 8;

// GoogleTest builds a new fixture object for each test, so each test gets its own scope and
// recording shell. Loops inside a test do not, and have to reset between rows themselves.
class Events : public ::testing::Test {
protected:
    // Sends only the key_down, so a key that event() marks as held stays in G.keys_down until
    // release() or something that lets go of all keys. An auto-repeat is also a key_down, told
    // apart only by the flag.
    void press(int code, uint32_t mods = 0, bool repeat = false) {
        event(key_event(window::EventType::key_down, code, mods, repeat));
    }
    void release(int code) { event(key_event(window::EventType::key_up, code)); }
    // Only ever turns the flow on. A row that needs it off after one that had it on depends on
    // reset_app().
    void menus_on(const std::string& screen) {
        G.use_flow = true;
        G.flow.screen_name = screen;
    }
    test::ShellScope scope;
    // Must stay below scope: members are initialised in the order of declaration, and this
    // reference points into scope.
    test::RecordingShell& shell = scope.shell;
};

TEST_F(Events, EscapeIsAHeldKeyOnlyWhereTheMenusLeaveItToTheScreen) {
    // The first four flags set up the situation; the last three are what one press of Escape must
    // lead to.
    struct Case {
        const char* what;
        bool play, flow, racing, has_back;
        bool held, menu_opened, quit;
    };
    // Rows one and two differ only in has_back, which decides between holding the key and opening
    // the menu. Row three shows that a race overrides has_back. In row four the key is both held
    // and the quit chord, so the two results do not exclude each other.
    const Case cases[] = {
        {"menus, a screen with a back action", true, true, false, true, true, false, false},
        {"menus, a screen without one", true, true, false, false, false, true, false},
        {"during a race the menu opens and lets go of every key", true, true, true, true, false, true, false},
        {"developer run without the flow: the quit chord", false, false, false, false, true, false, true},
        {"developer run, a screen with a back action", false, true, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        // Row four needs use_flow off after three rows that set it. The double's own state is put
        // back separately, and shell.menu matters most, since an open menu would take the Escape
        // itself.
        test::ShellScope::reset_app();
        shell.calls.clear();
        shell.menu = false;
        G.play = c.play;
        if (c.flow) menus_on("mode_select");
        G.racing = c.racing;
        shell.has_back = c.has_back;
        press(kEscape);
        EXPECT_EQ(G.keys_down[kEscape], c.held) << c.what;
        EXPECT_EQ(shell.called("menu_show 0 0"), c.menu_opened) << c.what;
        EXPECT_EQ(shell.called("quit"), c.quit) << c.what;
        release(kEscape);
        EXPECT_FALSE(G.keys_down[kEscape]) << c.what;
    }
}

TEST_F(Events, ThePauseMenuTakesKeysAndMouseWhileOpen) {
    G.play = true;
    shell.menu = true;
    press(kEscape);
    press(kEnter, kShift, true);
    release(kEnter);
    event(mouse_event(window::EventType::mouse_down, 680, 384, window::kMouseRight));
    event(mouse_event(window::EventType::mouse_down, 340, 192, window::kMouseLeft));
    event(mouse_event(window::EventType::mouse_scroll, 340, 192, window::kMouseNone, 0, 0, -2));
    // A menu_key line holds code, modifiers and repeat, so Shift with a repeated Enter gives "257
    // 1 1". The fourth line comes from the right mouse button, which reaches the menu as a plain
    // Escape; the left button and the wheel arrive as menu_mouse with their position.
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"menu_key 256 0 0", "menu_key 257 1 1", "menu_key_up 257",
                                                     "menu_key 256 0 0", "menu_mouse 1 340 192 0",
                                                     "menu_mouse 2 340 192 -2"}));
    for (bool k : G.keys_down) ASSERT_FALSE(k) << "nothing is held while the menu has the keys";

    // The pause key bound to P closes the menu directly (not while capturing a binding); Escape never does.
    key_bindings().of(KeyAction::menu) = {{kKeyP, 0}};
    shell.calls.clear();
    shell.capturing = true;
    press(kKeyP);
    EXPECT_TRUE(shell.menu);
    shell.capturing = false;
    press(kKeyP, 0, true);
    EXPECT_TRUE(shell.menu) << "a repeat does not close it";
    press(kKeyP);
    EXPECT_FALSE(shell.menu);
    // Three presses of P give two menu_key lines: the one while capturing and the repeat are
    // passed to the menu as ordinary keys. The third closes the menu through menu_button and is
    // not passed on as a key as well.
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"menu_key 80 0 0", "menu_key 80 0 1", "menu_button"}));

    // The fullscreen key works in the menu.
    shell.menu = true;
    press(kF11);
    EXPECT_EQ(window_ctl()->wanted, kFullscreenSpace);
}

TEST_F(Events, F1OpensTheSettingsOnlyOnTheTitleAndModeSelection) {
    struct Case {
        const char* screen;
        bool racing, opens;
    };
    // The two mode_select rows differ only in racing, so the screen name alone is not enough to
    // open the settings.
    const Case cases[] = {{"attract", false, true}, {"mode_select", false, true}, {"card", false, false},
                          {"mode_select", true, false}};
    for (const Case& c : cases) {
        test::ShellScope::reset_app();
        shell.calls.clear();
        menus_on(c.screen);
        G.racing = c.racing;
        press(kF1);
        EXPECT_EQ(shell.called("settings"), c.opens) << c.screen << (c.racing ? " racing" : "");
        // F1 counts as held in all four rows, so opening the settings does not swallow the key.
        EXPECT_TRUE(G.keys_down[kF1]) << c.screen;
    }
    shell.calls.clear();
    press(kF1, 0, true);
    EXPECT_FALSE(shell.called("settings")) << "not on a repeat";
}

TEST_F(Events, TypedTextReachesTheScreenWithoutCtrlOrCmd) {
    menus_on("name_entry");
    shell.wants_text = true;
    window::Event c;
    c.type = window::EventType::char_;
    c.char_code = 'c';
    c.modifiers = kCmd;
    event(c);
    c.char_code = 'C';
    c.modifiers = kShift;
    event(c);
    G.flow.context.race_requested = true;
    c.char_code = 'x';
    event(c);
    G.flow.context.race_requested = false;
    G.flow_frames = 10;
    event(c);
    // Four characters go in and one comes out: 67 is the 'C' typed with Shift. The 'c' is dropped
    // for Cmd, the first 'x' because a race is requested, the second because flow_frames marks a
    // batch; race_requested is cleared in between so that the batch alone blocks it.
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"text 67"}));
}

TEST_F(Events, FocusSetsTheSoundLevelAndLetsGoOfKeys) {
    G.options.volume = 80;
    G.options.mute_unfocused = true;
    // A starting level that is neither 0 nor 0.8, so both later checks can only pass if the focus
    // events really set the level. The option is a percentage: 80 becomes 0.8.
    sound_device_volume(0.5f);
    press(kKeyC);
    ASSERT_TRUE(G.keys_down[kKeyC]);
    event(key_event(window::EventType::unfocused, 0));
    EXPECT_EQ(sound_device_volume(), 0.0f);
    EXPECT_FALSE(G.keys_down[kKeyC]);
    event(key_event(window::EventType::focused, 0));
    EXPECT_FLOAT_EQ(sound_device_volume(), 0.8f);
    G.options.mute_unfocused = false;
    event(key_event(window::EventType::unfocused, 0));
    EXPECT_FLOAT_EQ(sound_device_volume(), 0.8f) << "not muted when the option is off";
    G.options.volume = 30;
    event(key_event(window::EventType::focused, 0));
    EXPECT_FLOAT_EQ(sound_device_volume(), 0.3f) << "restored whether or not the option is set";
    // Force feedback hears of each of the four focus changes, including the two made with
    // mute_unfocused off.
    EXPECT_EQ(shell.calls,
              (std::vector<std::string>{"ffb_focus 0", "ffb_focus 1", "ffb_focus 0", "ffb_focus 1"}));
}

TEST_F(Events, MenuKeysLeaveOutTheKeysTheMenusUse) {
    // One slot for each code from 0 to 511. A binding may hold a larger code, such as the 600
    // below, which must be rejected before it is used as an index.
    bool held[512] = {};
    key_bindings().of(KeyAction::gas) = {{87, 0}, {265, 0}};  // W and Up
    held[87] = held[265] = true;
    EXPECT_FALSE(menu_binding_held(KeyAction::gas, held));
    // One held key that the menus do not use is enough, wherever it stands in the list: the result
    // turns true once 328 is down, with W and Up still held.
    key_bindings().of(KeyAction::gas).push_back({328, 0});  // keypad 8
    EXPECT_FALSE(menu_binding_held(KeyAction::gas, held));
    held[328] = true;
    EXPECT_TRUE(menu_binding_held(KeyAction::gas, held));
    key_bindings().of(KeyAction::brake) = {{600, 0}, {0, 0}};  // codes outside 1..511 never count
    EXPECT_FALSE(menu_binding_held(KeyAction::brake, held));
}

TEST_F(Events, MouseGoesToTheFlowInTheMenusAndMovesTheToolCameras) {
    menus_on("mode_select");
    event(mouse_event(window::EventType::mouse_move, 680, 384, window::kMouseNone, 4, 2));
    event(mouse_event(window::EventType::mouse_down, 680, 384, window::kMouseLeft));
    event(mouse_event(window::EventType::mouse_down, 680, 384, window::kMouseRight));
    event(mouse_event(window::EventType::mouse_down, 680, 384, window::kMouseMiddle));
    event(mouse_event(window::EventType::mouse_scroll, 0, 0, window::kMouseNone, 0, 0, 2));
    // The middle button leaves no line here, as the flow is given only the move, left, right and
    // wheel events.
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"flow_mouse 0 680 384 0", "flow_mouse 1 680 384 0",
                                                     "flow_mouse 3 680 384 0", "flow_mouse 2 0 0 2"}));
    // The wheel serves both sides: the same scroll of 2 that went to the flow also brings the
    // turntable from 55 to 49.5.
    EXPECT_FLOAT_EQ(G.orbit_distance, 55.0f * 0.9f);
    EXPECT_EQ(input_device(), InputDevice::mouse) << "a click makes the mouse the device";

    // During a flow batch the flow gets no mouse; the turntable follows a drag, its pitch clamped.
    shell.calls.clear();
    G.flow_frames = 100;
    event(mouse_event(window::EventType::mouse_move, 10, 10, window::kMouseNone, 100, 1000));
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_TRUE(G.mouse_held) << "the middle button is still down";
    // A drag of 100 adds 1.0, so the turntable turns 0.01 per unit. The earlier move of 4 came
    // before any button was down and added nothing. The 1000 downwards runs into the pitch limit
    // of 1.4.
    EXPECT_FLOAT_EQ(G.orbit_yaw, 2.3f + 1.0f);
    EXPECT_FLOAT_EQ(G.orbit_pitch, 1.4f);
    event(mouse_event(window::EventType::mouse_up, 10, 10, window::kMouseMiddle));
    EXPECT_FALSE(G.mouse_held);

    // With a course picture the drag turns the free camera instead.
    G.course = "C1";
    event(mouse_event(window::EventType::mouse_down, 10, 10));
    event(mouse_event(window::EventType::mouse_move, 10, 10, window::kMouseNone, 20, -1000));
    // The free camera turns the other way and at half the rate: 20 units give -0.1. Its pitch
    // limit is 1.5, not the turntable's 1.4.
    EXPECT_FLOAT_EQ(G.yaw, -0.1f);
    EXPECT_FLOAT_EQ(G.pitch, 1.5f);
    // Far more scrolling than needed, so that the distance must end exactly on its upper limit.
    for (int i = 0; i < 60; ++i) event(mouse_event(window::EventType::mouse_scroll, 0, 0, window::kMouseNone, 0, 0, -10));
    EXPECT_FLOAT_EQ(G.orbit_distance, 400.0f);
}

TEST_F(Events, TheLauncherAndTheLineEditorTakeEventsFirst) {
    shell.launcher = true;
    press(kF11);
    EXPECT_EQ(window_ctl()->wanted, kFullscreenSpace) << "the fullscreen key still works";
    press(kEnter);
    event(mouse_event(window::EventType::mouse_down, 680, 384));
    event(mouse_event(window::EventType::mouse_scroll, 680, 384));
    // F11 has no line, as it is handled before the launcher sees the event. Only the mouse press
    // carries a position; the scroll was sent with 680, 384 but arrives as -1 -1, like a key.
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"launcher 1 -1 -1", "launcher 4 680 384", "launcher 6 -1 -1"}));
    EXPECT_FALSE(G.keys_down[kEnter]);

    shell.launcher = false;
    shell.editing = true;
    shell.calls.clear();
    shell.editor_takes = true;
    press(kEnter);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"editor 1"}));
    EXPECT_FALSE(G.keys_down[kEnter]);
    // The editor's answer decides: when it takes the event, routing stops and the key is not held;
    // when it declines, the same press goes on to G.keys_down.
    shell.editor_takes = false;
    press(kEnter);
    EXPECT_TRUE(G.keys_down[kEnter]) << "an event the editor leaves goes on";
}

TEST_F(Events, HotKeysRaceEventsAndTheSceneLever) {
    press(kF3);
    EXPECT_EQ(G.options.perf_overlay, "fps");
    G.shot = "x.png";
    press(kF3);
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "perf_cycle"), 1) << "not while taking a shot";
    G.shot.clear();

    // Race events: always without the flow, with it only during a race that is not an event scene.
    shell.calls.clear();
    G.replay.source_path = "drive.ini";
    press(kKeyC);
    G.use_flow = true;
    press(kKeyC);
    G.racing = true;
    press(kKeyC);
    G.event_scene_on = true;
    press(kKeyC);
    // Of the four presses, the first (no flow) and the third (flow and racing) reach the replay.
    // The second has the flow without a race, the fourth an event scene.
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "replay 1"), 2);

    // The event scene's gear lever.
    G.scene_lever_keys = true;
    key_bindings().of(KeyAction::shift_up) = {{69, 0}};
    key_bindings().of(KeyAction::shift_down) = {{81, 0}};
    key_bindings().of(KeyAction::gear_r) = {{82, 0}};
    key_bindings().of(KeyAction::gear3) = {{51, 0}};
    // The lever runs from -1, reverse, to 6, and a shift at either end changes nothing. A gear key
    // jumps straight to its place, counted from zero: gear3 goes from 6 to 2.
    G.scene_lever = 5;
    press(69);
    EXPECT_EQ(G.scene_lever, 6);
    press(69);
    EXPECT_EQ(G.scene_lever, 6) << "top gear stays";
    press(51);
    EXPECT_EQ(G.scene_lever, 2);
    press(82);
    EXPECT_EQ(G.scene_lever, -1);
    press(81);
    EXPECT_EQ(G.scene_lever, -1);
}

TEST_F(Events, ShutDownRunsItsStepsInOrderAndSavesOnce) {
    G.play = true;
    G.use_flow = true;
    shell.menu = true;
    cleanup();
    // With the menu open the list has menu_hide and no menu_save. The whole vector is compared, so
    // moving, adding or dropping a step in cleanup() fails here.
    EXPECT_EQ(shell.calls,
              (std::vector<std::string>{"heartbeat_stop", "update_stop", "ffb_shutdown", "menu_hide", "race_leave",
                                        "bookkeeping_save", "sound_report", "sound_close", "gpu_shutdown",
                                        "crash_run_end"}));
    // Menu closed: the settings changed in the run are saved, except in a flow batch or outside play.
    struct Case {
        bool play;
        int flow_frames;
        bool saves;
    };
    // A flow_frames of -1 means no batch. The loop does not close the menu itself but counts on
    // the first cleanup() having done so. With use_flow off, neither the bookkeeping nor the race
    // is touched.
    for (const Case& c : {Case{true, -1, true}, Case{true, 100, false}, Case{false, -1, false}}) {
        shell.calls.clear();
        G.play = c.play;
        G.flow_frames = c.flow_frames;
        G.use_flow = false;
        cleanup();
        EXPECT_EQ(shell.called("menu_save"), c.saves) << c.play << " " << c.flow_frames;
        EXPECT_FALSE(shell.called("bookkeeping_save"));
        EXPECT_FALSE(shell.called("race_leave"));
        EXPECT_EQ(shell.calls.back(), "crash_run_end");
    }
}

TEST_F(Events, OpeningTheMenuLetsGoOfEverything) {
    G.play = true;
    G.replay.source_path = "drive.ini";
    press(kKeyC);
    shell.calls.clear();
    open_menu();
    EXPECT_FALSE(G.keys_down[kKeyC]);
    // The calls were cleared after the key press, so "replay 14" comes from open_menu() itself:
    // the replay is sent an event before the menu shows, and the held key is gone from G as well.
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"replay 14", "menu_show 0 0"}));
}

}  // namespace
}  // namespace vl
