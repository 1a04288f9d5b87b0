// The key script: its grammar, and its inputs driven through the real event entry picture by picture, at
// absolute times and relative to screen entries.
#include <gtest/gtest.h>

#include "app/key_script.h"
#include "launcher/launcher.h"
#include "shell_doubles.h"

namespace vl {
namespace {

class KeyScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Screens are recorded once per picture number: mark a number no test uses as the last one handled.
        G.use_flow = true;
        G.pictures = -1;
        script_track_screens();
        test::ShellScope::reset_app();
    }
    // Runs the script for pictures from .. to.
    void run(KeyScript& script, int64_t from, int64_t to) {
        // Both ends are included, and the script is called once for each picture, as a running
        // program would do it.
        for (int64_t p = from; p <= to; ++p) {
            G.pictures = p;
            script.run();
        }
    }
    // The flow shows `screen` from picture `at` on.
    void show(KeyScript& script, const std::string& screen, int64_t at) {
        // The name stays set after the call, so later run() calls continue the same visit until
        // another show().
        G.flow.screen_name = screen;
        run(script, at, at);
    }
    // Must stay above shell, which is bound to a member of it; members are initialised in the
    // order they are declared.
    test::ShellScope scope;
    test::RecordingShell& shell = scope.shell;
};

TEST_F(KeyScriptTest, Grammar) {
    testing::internal::CaptureStderr();
    // Sixteen pieces between the commas: one is empty, four cannot be read and eleven become keys,
    // so the indexes below skip the bad ones.
    const std::vector<ScriptKey> keys = parse_key_script(
        "120:Enter,mode_select#2+30-90:PadA,,10:Type=a%2Cb%zz%4,5:Click@680/384,5:Wheel@680/384/-3,7-3:X,"
        "+5:F1,s#0+1:PadStick3,3:Shift+Ctrl+A,4:MClick@1.5/2,noColon,5:Bogus@1/2,5:Move@7,5:PadStick7,9-99999999999999999999:Y");
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* bad : {"noColon", "5:Bogus@1/2", "5:Move@7", "5:PadStick7"})
        EXPECT_NE(log.find(std::string("vorlyn: VL_KEY_SCRIPT: cannot read \"") + bad + "\"\n"), std::string::npos)
            << bad << "\n" << log;
    ASSERT_EQ(keys.size(), 11u) << log;

    EXPECT_EQ(keys[0].start, 120);
    // The end is the first picture on which the key is up again, so a lone 120 becomes 120 to 121.
    EXPECT_EQ(keys[0].end, 121);
    EXPECT_EQ(keys[0].chord.key, 257);
    EXPECT_EQ(keys[0].name, "Enter");

    EXPECT_EQ(keys[1].screen, "mode_select");
    EXPECT_EQ(keys[1].visit, 2);
    // With a screen named, start and end are offsets from the picture on which that visit began,
    // not absolute pictures.
    EXPECT_EQ(keys[1].start, 30);
    EXPECT_EQ(keys[1].end, 90);
    EXPECT_EQ(keys[1].pad_button, 0);

    EXPECT_TRUE(keys[2].typing);
    // A comma inside text has to be written %2C, since a bare one ends the piece. A % without two
    // hex digits after it stays as written.
    EXPECT_EQ(keys[2].text, "a,b%zz%4");

    EXPECT_EQ(keys[3].mouse, 2);
    EXPECT_FLOAT_EQ(keys[3].mouse_x, 680);
    EXPECT_FLOAT_EQ(keys[3].mouse_y, 384);
    EXPECT_EQ(keys[4].mouse, 5);
    EXPECT_FLOAT_EQ(keys[4].wheel, -3);

    EXPECT_EQ(keys[5].start, 7);
    EXPECT_EQ(keys[5].end, 8) << "an end not after the start holds for one picture";
    EXPECT_EQ(keys[6].screen, "") << "a + in the first place names no screen";
    EXPECT_EQ(keys[6].start, 5);
    // A visit number of 0 is raised to 1, the first visit.
    EXPECT_EQ(keys[7].visit, 1);
    EXPECT_EQ(keys[7].pad_stick, 3);
    EXPECT_EQ(keys[8].chord.key, 65);
    // After the colon a + joins modifiers to the key; before it, a + separates the screen from the
    // offset.
    EXPECT_EQ(keys[8].chord.mods, kModShift | kModCtrl);
    EXPECT_EQ(keys[9].mouse, 4);
    EXPECT_FLOAT_EQ(keys[9].mouse_x, 1.5f);
    EXPECT_EQ(keys[10].end, INT64_MAX) << "a huge number saturates";
    EXPECT_TRUE(pad_script().active) << "a script with pad actions switches the scripted pad on";
}

TEST_F(KeyScriptTest, KeysTextAndTypedCharactersGoThroughTheEventEntry) {
    G.use_flow = true;
    G.flow.screen_name = "name_entry";
    shell.wants_text = true;
    KeyScript script(parse_key_script("2:Enter,3:Type=a%2Cb,4:Shift+C,4:Ctrl+D,5-7:Slash,6:Shift+Slash"));
    run(script, 0, 1);
    EXPECT_FALSE(G.keys_down[257]);
    run(script, 2, 2);
    EXPECT_TRUE(G.keys_down[257]);
    run(script, 3, 3);
    EXPECT_FALSE(G.keys_down[257]);
    // Slash is held over pictures 5 and 6, and Shift+Slash presses the same key again at 6. Both
    // end at 7, so key 47 is checked once inside the overlap and once after it.
    run(script, 4, 6);
    EXPECT_TRUE(G.keys_down[47]);
    run(script, 7, 7);
    EXPECT_FALSE(G.keys_down[47]);
    // The codes spell a , b C / ? in order: Shift picks the upper character of the key, and Enter
    // adds no text call.
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"text 97", "text 44", "text 98", "text 67", "text 47", "text 63"}))
        << "Ctrl+D types nothing";
}

TEST_F(KeyScriptTest, MouseActionsLandOnTheStage) {
    G.use_flow = true;
    G.flow.screen_name = "mode_select";
    // With this offset and scale the stage point 680/384 lies at 440/242 in the window. The calls
    // below still report 680 384, so script positions are stage units whatever the picture's place
    // and size.
    set_picture_rect(PresentRect{100, 50, 680, 384, false});  // the stage at half size
    KeyScript script(parse_key_script("5:Click@680/384,8:Wheel@0/0/-3,9:RClick@1360/768"));
    run(script, 0, 5);
    // A click first moves the pointer to its place, then presses, so the screen sees the hover
    // before the button.
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"flow_mouse 0 680 384 0", "flow_mouse 1 680 384 0"}));
    EXPECT_TRUE(G.mouse_held);
    run(script, 6, 6);
    EXPECT_FALSE(G.mouse_held) << "released a picture later";
    // Drops the calls made so far, so that the next comparison covers the wheel and the right
    // click alone.
    shell.calls.clear();
    run(script, 7, 12);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"flow_mouse 2 0 0 -3", "flow_mouse 0 1360 768 0",
                                                     "flow_mouse 3 1360 768 0"}))
        << "the wheel turns once and sends nothing at its release";
}

TEST_F(KeyScriptTest, PadButtonsAndStick) {
    KeyScript script(parse_key_script("1-3:PadB,2:PadStick3,4:PadStick6"));
    PadScript& pad = pad_script();
    // Picture 2 is the last one of PadB's range 1-3, and the stick joins it there.
    run(script, 1, 2);
    EXPECT_EQ(pad.buttons[1], 1);
    EXPECT_FLOAT_EQ(pad.stick_x, 0.0f);
    EXPECT_FLOAT_EQ(pad.stick_y, 0.9f);
    run(script, 3, 4);
    EXPECT_EQ(pad.buttons[1], 0);
    // PadStick6 pushes both axes to the full 0.9; a diagonal is not scaled down to the length of a
    // straight push.
    EXPECT_FLOAT_EQ(pad.stick_x, 0.9f);
    EXPECT_FLOAT_EQ(pad.stick_y, -0.9f);
    run(script, 5, 5);
    EXPECT_FLOAT_EQ(pad.stick_x, 0.0f);
    EXPECT_FLOAT_EQ(pad.stick_y, 0.0f);
    EXPECT_TRUE(pad.active) << "a finished script leaves the pad on";
}

TEST_F(KeyScriptTest, ScreenTimesCountFromTheNamedVisit) {
    G.use_flow = true;
    testing::internal::CaptureStderr();
    KeyScript script(parse_key_script("mode_select#2+30-90:PadA"));
    show(script, "mode_select", 10);
    show(script, "card", 20);
    // The first visit lasted from 10 to 19, so its picture 30 would have been 40. Nothing may be
    // pressed there, as the key names visit 2.
    run(script, 21, 49);
    show(script, "mode_select", 50);
    run(script, 51, 79);
    EXPECT_EQ(pad_script().buttons[0], 0);
    // The second visit began at 50, so the press falls on 50 + 30 = 80 and the release on 50 + 90
    // = 140.
    run(script, 80, 80);
    EXPECT_EQ(pad_script().buttons[0], 1);
    run(script, 81, 139);
    EXPECT_EQ(pad_script().buttons[0], 1);
    run(script, 140, 140);
    EXPECT_EQ(pad_script().buttons[0], 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("vorlyn: picture " + std::to_string(50) + ": screen mode_select (VL_KEY_SCRIPT)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("vorlyn: picture " + std::to_string(80) + ": key PadA down (VL_KEY_SCRIPT)\n"),
              std::string::npos)
        << log;
    // One entry is kept for each visit, holding its first picture; staying on the screen adds
    // none.
    EXPECT_EQ(g_script_entered["mode_select"], (std::vector<int64_t>{10, 50}));
}

TEST_F(KeyScriptTest, AnInputWhoseVisitEndsFirstIsDropped) {
    G.use_flow = true;
    KeyScript script(parse_key_script("mode_select#2+30-90:PadA,card+5:Enter"));
    show(script, "mode_select", 10);
    show(script, "card", 20);
    // No picture between 20 and 50 is run, so the script is not called at 25, when card+5 is due,
    // and finds card gone at its next call.
    show(script, "mode_select", 50);
    show(script, "card", 70);  // left before picture 30 of the second visit
    run(script, 71, 200);
    EXPECT_EQ(pad_script().buttons[0], 0);
    EXPECT_TRUE(script.keys()[0].done);
    EXPECT_FALSE(script.keys()[0].down) << "never pressed";
    // "card+5" counts from the first visit, which had ended by picture 25: dropped as well.
    EXPECT_TRUE(script.keys()[1].done);
    EXPECT_FALSE(G.keys_down[257]);
}

TEST_F(KeyScriptTest, ALateEntryPressesAndReleasesInOneCall) {
    G.use_flow = true;
    G.flow.screen_name = "x";
    g_script_label = "x";
    // Entry and label are set by hand so that the run at 105 continues a visit begun at 100 and
    // records no new one. The key is then due at 101 and over at 102, both already past.
    g_script_entered["x"] = {100};
    testing::internal::CaptureStderr();
    KeyScript script(parse_key_script("x+1-2:Enter"));
    run(script, 105, 105);
    const std::string log = testing::internal::GetCapturedStderr();
    // The log is the only trace of the press, because the key is up again when the call returns.
    EXPECT_NE(log.find("key Enter down (VL_KEY_SCRIPT)\nvorlyn: picture " + std::to_string(105) +
                       ": key Enter up (VL_KEY_SCRIPT)\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(G.keys_down[257]);
    EXPECT_TRUE(script.keys()[0].done);
}

TEST_F(KeyScriptTest, ScreenLabels) {
    G.use_flow = true;
    // A script without keys still records screens on each run.
    KeyScript script(parse_key_script(""));
    show(script, "attract", 1);
    // The flow's screen name remains "attract" from here on, so each new label shows what takes
    // precedence over it: the launcher, a race, and an event scene even while racing is set.
    launcher().shown = true;
    run(script, 2, 2);
    launcher().shown = false;
    G.racing = true;
    run(script, 3, 3);
    G.event_scene_on = true;
    run(script, 4, 4);
    G.racing = G.event_scene_on = false;
    // Coming back counts as a second visit, hence both 1 and 5 for attract.
    run(script, 5, 5);
    run(script, 5, 5);  // once per picture
    EXPECT_EQ(g_script_entered["attract"], (std::vector<int64_t>{1, 5}));
    EXPECT_EQ(g_script_entered["launcher"], (std::vector<int64_t>{2}));
    EXPECT_EQ(g_script_entered["race"], (std::vector<int64_t>{3}));
    EXPECT_EQ(g_script_entered["event"], (std::vector<int64_t>{4}));
    G.use_flow = false;
    run(script, 6, 6);
    EXPECT_EQ(g_script_label, "attract") << "nothing is recorded without the flow";
}

// The script of VL_KEY_SCRIPT, read on the first call; in a child, since it is read once per process.
int script_from_the_environment() {
    // Has to come before the first key_script() call, which reads the variable.
    setenv("VL_KEY_SCRIPT", "3:Enter,bad", 1);
    test::ShellScope scope;
    // The loop leaves G.pictures at 4, so the call after it is the one that releases Enter.
    for (G.pictures = 1; G.pictures <= 3; ++G.pictures) key_script();
    // The exit code tells the failures apart: 3 when Enter was not down at picture 3, 4 when it
    // was still down at picture 4.
    if (!G.keys_down[257]) return 3;
    key_script();  // picture 4
    return G.keys_down[257] ? 4 : 0;
}

TEST(KeyScriptDeathTest, ReadFromTheEnvironmentOnce) {
    // _Exit ends the child without running static destructors or exit handlers. The pattern also
    // fixes the order of the messages, with (.|\n)* spanning the lines between them.
    EXPECT_EXIT(std::_Exit(script_from_the_environment()), testing::ExitedWithCode(0),
                "cannot read \"bad\"\n(.|\n)*picture 3: key Enter down (.|\n)*picture 4: key Enter up");
}

}  // namespace
}  // namespace vl
