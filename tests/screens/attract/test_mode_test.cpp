// The operator test menu stepped in the test on a folder holding only its messages: the cursor's walk and
// wrap, pages in and out, editing with ranges and wraps, the initialise items' yes/no, the bookkeeping
// sub-pages and their figures, the monitor pattern's scroll, the switch test and the exit that saves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/config.h"
#include "data/msgdb.h"
#include "fixtures/fake_game.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_mode_files.h"
#include "flow/driver/flow.h"
#include "flow/driver/screen_registry.h"
#include "screens/attract/test_mode.h"
#include "screens/attract/test_settings.h"

namespace vl {
namespace {

// Console colours as the assertions use them: red for the cursor's label or the value being
// edited, grey for an item that cannot be entered, green for a value equal to its reference,
// yellow for one that differs from it.
constexpr int kRed = 3, kGrey = 1, kGreen = 4, kYellow = 5;

// Width is counted in cells: control characters take none, a plain or accented letter one, a
// full-width character two.
TEST(TestModeTexts, WidthsTimesPercentagesAndTheClock) {
    EXPECT_EQ(test_mode_text_width("AB"), 2);
    EXPECT_EQ(test_mode_text_width("\t\x7f"), 0);
    EXPECT_EQ(test_mode_text_width("\u00e9"), 1);
    EXPECT_EQ(test_mode_text_width("\u3000\uff1a"), 4);
    // The argument is frames at 60 a second: 90000 / 3 = 30000 frames = 500 seconds = 8 min 20 s.
    EXPECT_EQ(test_mode_hms(90000 / 3), "0:08:20");
    EXPECT_EQ(test_mode_hms(0), "0:00:00");
    // An hour is 216000 frames and hours are not cut at 24. 3600 * 2 frames are two minutes; of
    // the last 61, 60 make a second and the odd one is dropped.
    EXPECT_EQ(test_mode_hms(216000LL * 30 + 3600 * 2 + 61), "30:02:01");
    EXPECT_EQ(test_mode_percent(1, 3), "33%");
    // A total of zero gives 0% rather than a division by zero.
    EXPECT_EQ(test_mode_percent(5, 0), "0%");
    EXPECT_EQ(test_mode_clock("261214093005"), "2026/12/14 09:30:05");
    // A stamp too short for all its two-digit fields gives an empty text, not a partial date.
    EXPECT_EQ(test_mode_clock("2612"), "");
}

// The test menu on a folder with its messages, entered at frame 0 and stepped one key at a time.
class TestMenu : public ::testing::Test {
protected:
    // The messages must be in the folder before the reload that reads them. Empty paths mean
    // factory settings, zero counters and no saving, which also undoes what an earlier test left
    // in the global settings. The capture starts before enter() because enter() already logs the
    // lines for frame 0.
    void SetUp() override {
        test::add_test_mode_messages(game.root());
        msgdb_reload();
        test_mode_setup("", "");
        testing::internal::CaptureStderr();
        screen = make_flow_screen("test_mode");
        screen->enter(flow);
    }
    // Closes a capture the test did not read itself; googletest aborts when a second one is
    // started while the first is open.
    void TearDown() override { log(); }

    // A capture can be fetched only once, so the first call ends it and stores the text, and later
    // calls, TearDown's included, return the stored copy. Anything logged after the first call is
    // not in it.
    std::string log() {
        if (!capturing) return logged;
        capturing = false;
        return logged = testing::internal::GetCapturedStderr();
    }

    // One tick with the key both newly pressed and held. A second key can be held without being
    // pressed; the default, apply, stands for no second key. The frame advances first, so the
    // first press of a test is frame 1. The result is the tick's own: "attract" when the test key
    // leaves the menu.
    std::string press(FlowKey key, FlowKey hold = FlowKey::apply) {
        FlowInput in;
        in.pressed[int(key)] = in.held[int(key)] = 1;
        if (hold != FlowKey::apply) in.held[int(hold)] = 1;
        ++flow.frame;
        return screen->tick(flow, in);
    }
    void presses(FlowKey key, int n) {
        for (int i = 0; i < n; ++i) press(key);
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; on failure the
    // caller gets a default view.
    TestModeView view() const {
        TestModeView v;
        EXPECT_TRUE(test_mode_view(screen.get(), v));
        return v;
    }
    // The text of the first console line in the colour (the cursor's label is the only red one).
    std::string first_in(int colour) const {
        // Binding the loop to the console member keeps the whole temporary view alive until the
        // loop ends.
        for (const TestModeText& t : view().console)
            if (t.colour == colour) return t.text;
        return "(none)";
    }
    // Returns a pointer to a static copy, as the view searched is gone on return. Every successful
    // call overwrites that copy, so read a result before looking up another line; null means no
    // line has exactly this text.
    const TestModeText* line(const std::string& text) const {
        static TestModeText found;
        for (const TestModeText& t : view().console)
            if (t.text == text) return &(found = t);
        return nullptr;
    }

    test::FakeGame game;
    Flow flow;
    // Declared after the game folder and the flow, so it is destroyed before both.
    std::unique_ptr<FlowScreen> screen;
    bool capturing = true;
    std::string logged;
};

// The steps between items follow the menu's order 16, 17, 18, 21, 22 and on to 30; the numbers 19
// and 20 are not stops.
TEST_F(TestMenu, TheCursorWalksTheMainMenuAndOnlyTheTestKeyLeavesIt) {
    EXPECT_EQ(view().page, 15);
    EXPECT_EQ(first_in(kRed), "COIN ASSIGNMENTS");
    const TestModeText* title = line("TEST MENU\uff08TEST MODE\uff09");
    ASSERT_NE(title, nullptr);
    // A column is 10 wide and column 0 starts at 50, so 50 + 4 * 10 = 90, and margin 2 below gives
    // 70. Rows are 25 apart: 77 + 2 * 25 = 127.
    EXPECT_EQ(title->x, 90);  // column 4
    EXPECT_EQ(title->y, 77);
    // From here title points at this line too, which is why its position was checked first.
    const TestModeText* first = line("COIN ASSIGNMENTS");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 70);  // margin 2, row 2
    EXPECT_EQ(first->y, 127);

    press(FlowKey::left);
    EXPECT_EQ(first_in(kRed), "BACKUP DATA") << "wraps to 30, skipping 31";
    press(FlowKey::right);
    presses(FlowKey::right, 3);
    EXPECT_EQ(first_in(kRed), "(none)") << "item 21 takes the cursor, in grey";
    EXPECT_EQ(line("NETWORK TEST")->colour, kGrey);
    press(FlowKey::gas);
    press(FlowKey::brake);
    EXPECT_EQ(view().page, 15) << "21 does nothing and brake does not leave the main menu";

    // From 21 back over 18 to 17.
    presses(FlowKey::left, 2);
    press(FlowKey::gas);
    EXPECT_EQ(view().page, 17);
    EXPECT_EQ(first_in(kRed), "PCB ID");
    press(FlowKey::brake);
    EXPECT_EQ(view().page, 15);
    EXPECT_EQ(first_in(kRed), "GAME ASSIGNMENTS") << "back on the item that opened the page";

    EXPECT_EQ(press(FlowKey::test), "attract");
    const std::string err = log();
    EXPECT_NE(err.find("test mode: frame 0: in (TEST)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("test mode: frame 0: TEST MENU\n"), std::string::npos) << err;
    EXPECT_NE(err.find(": GAME ASSIGNMENTS\n"), std::string::npos) << err;
    EXPECT_NE(err.find(": out (TEST): game volume 10, attract volume 10\n"), std::string::npos) << err;
}

// Gas starts and ends an edit, left and right change the value meanwhile, and brake leaves the
// page.
TEST_F(TestMenu, EditsStayInTheirRangesAndWrap) {
    TestSettings& s = test_settings();
    presses(FlowKey::right, 2);
    press(FlowKey::gas);  // EVENT MODE page, on event_mode
    press(FlowKey::gas);
    EXPECT_EQ(line("OFF")->colour, kRed) << "the value being changed";
    // Five values, 0 to 4: right goes from 4 on to 0, and left from 0 back to 4.
    const int modes[5] = {1, 2, 3, 4, 0};
    for (int m : modes) {
        press(FlowKey::right);
        EXPECT_EQ(s.event_mode, m);
    }
    press(FlowKey::left);
    EXPECT_EQ(s.event_mode, 4);
    press(FlowKey::gas);
    EXPECT_EQ(line("GROUP 4")->colour, kYellow) << "away from its reference value";
    EXPECT_EQ(first_in(kRed), "EVENT MODE");
    press(FlowKey::brake);

    // Set directly to the top of its range: unlike the event mode, the chute stops there instead
    // of wrapping.
    s.coin_chute = 9;
    presses(FlowKey::left, 2);
    press(FlowKey::gas);  // COIN ASSIGNMENTS, on the coin chute
    press(FlowKey::gas);
    press(FlowKey::right);
    EXPECT_EQ(s.coin_chute, 9);
    press(FlowKey::left);
    EXPECT_EQ(s.coin_chute, 8);
    press(FlowKey::gas);
    EXPECT_EQ(first_in(kRed), "COIN CHUTE");
    presses(FlowKey::right, 5);  // card, game, continue and extra-lap costs, free play
    EXPECT_EQ(first_in(kRed), "FREE PLAY");
    // The factory value is on while the reference is off, so an untouched setting can be yellow.
    EXPECT_EQ(line("ON")->colour, kYellow) << "free play's reference is off";
    press(FlowKey::gas);
    press(FlowKey::left);
    EXPECT_FALSE(s.free_play);
    press(FlowKey::gas);
    EXPECT_EQ(line("OFF")->colour, kGreen);
    press(FlowKey::brake);

    // The sound test: the volumes stop at their ends and tell which level the shell plays.
    s.game_volume = 0;
    presses(FlowKey::right, 6);  // 17, 18, 21, 22, 23, 24
    press(FlowKey::gas);
    press(FlowKey::gas);
    press(FlowKey::left);
    EXPECT_EQ(s.game_volume, 0);
    press(FlowKey::gas);
    press(FlowKey::right);
    press(FlowKey::gas);
    // Five steps take it from 10 to 15; the other fifteen must change nothing.
    presses(FlowKey::right, 20);
    EXPECT_EQ(s.attract_volume, 15);
    // True after the attract volume was edited, false again once the game volume is edited below.
    EXPECT_TRUE(test_mode_attract_level());
    press(FlowKey::gas);
    press(FlowKey::left);
    press(FlowKey::gas);
    press(FlowKey::right);
    EXPECT_EQ(s.game_volume, 1);
    EXPECT_FALSE(test_mode_attract_level());
}

TEST_F(TestMenu, TheInitialiseItemsActOnlyOnAConfirmedYes) {
    TestSettings& s = test_settings();
    s.game_volume = 3;
    // Both stores get values other than their initial ones, so each reset shows and so does a
    // reset of the wrong store.
    test_bookkeeping().plays = 5;
    press(FlowKey::left);
    press(FlowKey::gas);  // BACKUP DATA
    EXPECT_EQ(first_in(kRed), "INITIALIZE");
    press(FlowKey::gas);
    EXPECT_EQ(first_in(kRed), "BOOKKEEPING INIT");
    press(FlowKey::right);
    EXPECT_EQ(first_in(kRed), "SETTINGS INIT");
    press(FlowKey::gas);
    press(FlowKey::right);
    EXPECT_EQ(line("YES")->colour, kRed);
    press(FlowKey::brake);
    EXPECT_EQ(s.game_volume, 3) << "a yes left with brake initialises nothing";
    EXPECT_EQ(line("YES"), nullptr);

    press(FlowKey::gas);
    EXPECT_NE(line("NO"), nullptr) << "each edit starts on no";
    press(FlowKey::right);
    press(FlowKey::gas);
    EXPECT_EQ(s.game_volume, 10);
    // Initialising the settings leaves the counters alone.
    EXPECT_EQ(test_bookkeeping().plays, 5);

    press(FlowKey::left);
    press(FlowKey::gas);
    press(FlowKey::right);
    press(FlowKey::gas);
    EXPECT_EQ(test_bookkeeping().plays, 0);
    presses(FlowKey::left, 1);  // the exit row, wrapping
    press(FlowKey::gas);
    EXPECT_EQ(view().page, 30);
    EXPECT_EQ(first_in(kRed), "INITIALIZE");
    const std::string err = log();
    EXPECT_NE(err.find("test mode: settings initialized\n"), std::string::npos) << err;
    EXPECT_NE(err.find("test mode: bookkeeping initialized\n"), std::string::npos) << err;
}

// 90000 play frames are 1500 s = 0:25:00, over 3 plays 500 s = 0:08:20, and over 180000 power-on
// frames 50%.
TEST_F(TestMenu, TheBookkeepingPagesShowTheCounters) {
    TestBookkeeping& b = test_bookkeeping();
    b.power_frames = 180000;
    b.play_frames = 90000;
    b.plays = 3;
    b.story = 1;
    b.ta = 3;
    presses(FlowKey::right, 9);
    press(FlowKey::gas);
    ASSERT_EQ(view().page, 28);
    const TestModeText* average = line("0:08:20");
    ASSERT_NE(average, nullptr);
    EXPECT_EQ(average->x, 510);  // margin 10, value column 36
    // Two rows below the first at 127: 127 + 2 * 25 = 177.
    EXPECT_EQ(average->y, 177);  // the sub-page's third row
    EXPECT_NE(line("50%"), nullptr);
    EXPECT_NE(line("0:25:00"), nullptr) << "play time";
    EXPECT_EQ(line("75%"), nullptr);

    press(FlowKey::right);
    EXPECT_EQ(first_in(kRed), "NEXT PAGE");
    press(FlowKey::gas);
    EXPECT_EQ(line("0:08:20"), nullptr);
    // The divisor is the sum of the kinds, 1 story + 3 time attack = 4, giving 25% and 75%; the
    // plays counter of 3 would give 100%.
    ASSERT_NE(line("75%"), nullptr) << "time attack's share of the plays";
    EXPECT_EQ(line("75%")->x, (10 + 40) * 10 + 50);
    EXPECT_NE(line("25%"), nullptr);
    press(FlowKey::brake);
    press(FlowKey::gas);
    EXPECT_NE(line("0:08:20"), nullptr) << "the page opens on its first sub-page again";
}

TEST_F(TestMenu, TheScrollPatternsImagesKeepAbutting) {
    presses(FlowKey::right, 5);
    press(FlowKey::gas);
    ASSERT_EQ(view().page, 23);
    presses(FlowKey::right, 3);
    press(FlowKey::gas);
    TestModeView v = view();
    EXPECT_EQ(v.pattern, 212);
    EXPECT_TRUE(v.console.empty());
    // The two images start 1152 + 144 = 1296 apart, and that distance must hold in every frame.
    EXPECT_EQ(v.scroll_x1, -144);
    EXPECT_EQ(v.scroll_x2, 1152);
    bool wrapped = false;
    for (int i = 0; i < 300; ++i) {
        press(FlowKey::right);  // keys other than gas and brake do nothing
        v = view();
        ASSERT_EQ(std::abs(v.scroll_x2 - v.scroll_x1), 1296) << i;
        ASSERT_LE(std::max(v.scroll_x1, v.scroll_x2), 1360) << i;
        // The second image starts ahead; it is behind only after passing the right end and being
        // put back to the left of the first.
        wrapped |= v.scroll_x2 < v.scroll_x1;
    }
    EXPECT_TRUE(wrapped);
    press(FlowKey::brake);
    v = view();
    EXPECT_EQ(v.pattern, 0);
    EXPECT_EQ(v.page, 23);
    EXPECT_EQ(first_in(kRed), "SCROLL");
}

TEST_F(TestMenu, TheSwitchTestShowsTheHeldKeys) {
    presses(FlowKey::right, 4);
    press(FlowKey::gas);  // I/O TEST
    press(FlowKey::right);
    EXPECT_EQ(first_in(kRed), "SWITCH TEST");
    press(FlowKey::gas);
    EXPECT_EQ(view().page, 216);
    // Left is pressed only because press() needs a key; gas is held without being newly pressed.
    press(FlowKey::left, FlowKey::gas);  // gas held: its lines read on and FFFF
    EXPECT_NE(line("FFFF"), nullptr);
    EXPECT_NE(line("0000"), nullptr) << "brake";
    press(FlowKey::gas);
    EXPECT_EQ(view().page, 216) << "gas alone stays";
    // Leaving takes gas pressed while right is held.
    press(FlowKey::gas, FlowKey::right);
    EXPECT_EQ(view().page, 22);
    EXPECT_EQ(first_in(kRed), "SWITCH TEST");
}

TEST_F(TestMenu, TheTestKeySavesTheSettingsAndTheCounters) {
    test::TempDir dir;
    const std::string ini = dir.file("vorlyn.ini"), book = dir.file("bookkeeping.ini");
    test::write_text(ini, "[test]\ngame_volume = 10\n");
    // Run again after SetUp to name the files. It reloads both stores, so it has to come before
    // the values set below. The counters' file does not exist yet; the save on exit creates it.
    test_mode_setup(ini, book);
    test_settings().attract_volume = 7;
    test_bookkeeping().plays = 4;
    EXPECT_EQ(press(FlowKey::test), "attract");
    AppConfig c;
    std::string error;
    ASSERT_TRUE(config_load(ini, c, error)) << error;
    EXPECT_EQ(c.get("test", "attract_volume"), "7");
    AppConfig k;
    ASSERT_TRUE(config_load(book, k, error)) << error;
    EXPECT_EQ(k.get("bookkeeping", "plays"), "4");
    const std::string err = log();
    EXPECT_NE(err.find("out (TEST): game volume 10, attract volume 7\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace vl
