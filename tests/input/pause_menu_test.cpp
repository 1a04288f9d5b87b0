// The pause menu's pages, rows, dialogs, routing of keys, pad and mouse, and its apply and save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/options.h"
#include "config/pad_raw.h"
#include "fixtures/temp_dir.h"
#include "input/pause_menu.h"
#include "platform/window.h"

namespace vl {
namespace {

// Key codes in the form menu.key() takes them. The letter codes are the uppercase ASCII values, so
// kKeyA is 65.
constexpr int kSpace = 32, kEscape = 256, kEnter = 257, kTab = 258, kBackspace = 259, kRight = 262, kLeft = 263,
              kDown = 264, kUp = 265, kKeyA = 65, kKeyE = 69, kKeyW = 87, kPageUp = 266;

using N = PausePanelNav;

// Every hook the menu calls writes into a vector here, so a test drives the menu and then compares
// what was recorded, and in what order. GoogleTest builds a new fixture for each test, so the
// lists and the temporary folder start out empty.
class PauseMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The menu gets the address of options, so a test makes an unsaved change simply by
        // assigning to a field afterwards.
        menu.setup(&options, dir.file("vorlyn.ini"));
        PauseHooks& h = menu.hooks;
        // The session is read when the hook is called, so a test may change its fields after SetUp
        // and the next rows() follows them.
        h.session = [this] { return session; };
        // The value of shown is recorded at the moment of the call: "shown=0" proves that the menu
        // had already closed when the request went out.
        h.to_title = [this] { calls.push_back(std::string("to_title shown=") + (menu.shown ? "1" : "0")); };
        h.retire = [this] { calls.push_back(std::string("retire shown=") + (menu.shown ? "1" : "0")); };
        h.sound = [this](int k) { sounds.push_back(k); };
        // The seconds are cut to a whole number, so a notice kept for 3 seconds ends in " @3".
        h.notice = [this](const std::string& text, double seconds) {
            notices.push_back(text + " @" + std::to_string(static_cast<int>(seconds)));
        };
        h.apply = [this](const AppOptions& now, const AppOptions& before) {
            // Only the widths are kept, new one first; an equal pair means the hook was told of no
            // change in width.
            applied_sizes.push_back({now.window_size.width, before.window_size.width});
        };
        // Opening and closing share one list with the navigation, as -1 and -2, so a single
        // comparison checks the calls and their order.
        h.panel.open = [this] { navs.push_back(-1); };
        h.panel.close = [this] { navs.push_back(-2); };
        h.panel.nav = [this](N n) {
            navs.push_back(static_cast<int>(n));
            // The result tells the menu whether the panel stays open; with panel_stays false the
            // menu leaves the settings after the next key it passes on.
            return panel_stays;
        };
        // This and the hook below answer from the same flag, so in these tests changes are pending
        // exactly when they can be applied.
        h.panel.can_apply = [this] { return pending; };
        h.panel.pending = [this] { return pending; };
    }
    // The lists the hooks write to are declared after menu and are destroyed before it, so the
    // menu is hidden here while they still exist.
    void TearDown() override { menu.hide(); }

    std::vector<int> ids() const {
        std::vector<int> out;
        for (const PauseMenu::Row& r : menu.rows()) out.push_back(r.id);
        return out;
    }
    // Rows come and go with the session, so a test finds its cursor position by id. With both
    // optional rows offered, id 10 sits at index 5. A missing id marks the test as failed but
    // still returns 0, so the test runs on from the first row.
    int index_of(int id) const {
        const std::vector<int> list = ids();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == id) return static_cast<int>(i);
        ADD_FAILURE() << "no row " << id;
        return 0;
    }
    // Sends each key as a new press without modifiers; tests of held keys or of Shift call
    // menu.key() themselves.
    void press(const std::vector<int>& keys) {
        for (int k : keys) menu.key(k, 0, false);
    }

    test::TempDir dir;
    AppOptions options;
    PauseMenu menu;
    PauseSession session;
    std::vector<std::string> calls, notices;
    std::vector<int> sounds, navs;
    std::vector<std::pair<int, int>> applied_sizes;
    bool panel_stays = true, pending = false;
};

// State 0 leaves the optional row out, 1 offers it and 2 shows it disabled, with the session's
// note as its help text. Id 10 follows the retire state and id 9 the title state.
TEST_F(PauseMenuTest, MainRowsFollowWhatTheSessionOffers) {
    struct Case {
        int retire, title;
        std::vector<int> ids;
        std::vector<float> tops;  // row boxes
    };
    // Rows are 44 high and start 50 apart, and a new group adds another 16. In the first case 124
    // + 50 = 174, then 174 + 66 = 240, and the last row starts at 340 + 66 = 406. With both
    // optional rows, they take 406 and 456 and push the last one to 522.
    const Case cases[] = {
        {0, 0, {1, 2, 3, 4, 5, 6}, {124, 174, 240, 290, 340, 406}},
        {1, 1, {1, 2, 3, 4, 5, 10, 9, 6}, {124, 174, 240, 290, 340, 406, 456, 522}},
        {0, 1, {1, 2, 3, 4, 5, 9, 6}, {124, 174, 240, 290, 340, 406, 472}},
        {2, 2, {1, 2, 3, 4, 5, 10, 9, 6}, {124, 174, 240, 290, 340, 406, 456, 522}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "retire " << c.retire << ", title " << c.title);
        session.retire_state = c.retire;
        session.title_state = c.title;
        session.retire_note = "no retire now";
        session.title_note = "no title now";
        const std::vector<PauseMenu::Row> rows = menu.rows();
        EXPECT_EQ(ids(), c.ids);
        std::vector<float> tops;
        for (const PauseMenu::Box& b : menu.main_boxes(rows)) {
            EXPECT_EQ(b.x, 150);
            EXPECT_EQ(b.w, 500);
            EXPECT_EQ(b.h, 44);
            tops.push_back(b.y);
        }
        EXPECT_EQ(tops, c.tops);
        for (const PauseMenu::Row& r : rows) {
            // Only state 2 disables a row, so the fixed rows must come out enabled in each case.
            EXPECT_EQ(r.disabled, (r.id == 10 && c.retire == 2) || (r.id == 9 && c.title == 2)) << r.id;
            if (r.id == 10 && c.retire == 2) EXPECT_EQ(r.help, "no retire now");
            if (r.id == 9 && c.title == 2) EXPECT_EQ(r.help, "no title now");
        }
    }
}

// Enter on a disabled row copies its note into status and plays sound 3, without opening the
// confirm dialog.
TEST_F(PauseMenuTest, ARefusedRowShowsWhyAndTheMenuStays) {
    session.retire_state = 2;
    session.retire_note = "A challenger is coming in.";
    menu.show(PauseMenu::Main, false);
    menu.cursor = index_of(PauseMenu::kRetire);
    press({kEnter});
    EXPECT_EQ(menu.status, "A challenger is coming in.");
    EXPECT_EQ(sounds, std::vector<int>{3});
    EXPECT_TRUE(menu.shown);
    EXPECT_EQ(menu.confirm, 0);
    // Moving clears the reason.
    press({kDown});
    EXPECT_TRUE(menu.status.empty());
}

// In the dialog, focus 0 is the action button and focus 1 is Cancel. It opens on Cancel, so a
// second Enter pressed too quickly does not retire. A and Space work like Left and Enter here.
TEST_F(PauseMenuTest, TheConfirmDialogOpensOnCancel) {
    struct Case {
        const char* what;
        std::vector<int> keys;  // after Enter on the row
        bool shown;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"Enter at once cancels", {kEnter}, true, {}},
        {"Escape cancels", {kEscape}, true, {}},
        {"Left then Enter retires after the menu closed", {kLeft, kEnter}, false, {"retire shown=0"}},
        {"A then Space retires", {kKeyA, kSpace}, false, {"retire shown=0"}},
        {"Left, Right, Enter cancels", {kLeft, kRight, kEnter}, true, {}},
        {"repeats do nothing", {}, true, {}},
    };
    session.retire_state = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        menu.show(PauseMenu::Main, false);
        options.volume = 33;  // a change for the close to save
        menu.cursor = index_of(PauseMenu::kRetire);
        press({kEnter});
        // The value of confirm names the question: 2 is retire, 1 is the return to the title, and
        // 0 means that no dialog is open.
        ASSERT_EQ(menu.confirm, 2);
        EXPECT_EQ(menu.confirm_focus, 1);
        // This is the Enter that opened the dialog, still held down. If repeats counted, holding
        // the key would answer the question at once.
        menu.key(kEnter, 0, true);
        EXPECT_EQ(menu.confirm, 2) << "a repeat";
        press(c.keys);
        // The case without keys ends with its dialog open and skips the cleanup below. It is the
        // last in the table, so no other case starts from that state.
        if (c.keys.empty()) continue;
        EXPECT_EQ(menu.confirm, 0);
        EXPECT_EQ(menu.shown, c.shown);
        EXPECT_EQ(calls, c.calls);
        if (!c.shown)
            EXPECT_NE(test::read_text(dir.file("vorlyn.ini")).value_or("").find("volume = 33"), std::string::npos)
                << "saved before the request";
        menu.hide();
        menu.confirm = 0;
    }
}

TEST_F(PauseMenuTest, TheDialogTakesThePadAndTheMouse) {
    session.title_state = 1;
    session.in_race = true;
    auto pad = [](int button) {
        PadRaw p;
        p.connected = p.gamepad = true;
        if (button >= 0) p.pad_buttons[static_cast<size_t>(button)] = 1;
        return p;
    };
    menu.show(PauseMenu::Main, false);
    // A poll with nothing held comes first, because buttons already down at the first poll after
    // opening do not count as presses.
    menu.pad(pad(-1), 0);
    menu.ask(1);
    menu.pad(pad(0), 0.1);  // A on Cancel
    EXPECT_EQ(menu.confirm, 0);
    EXPECT_TRUE(menu.shown);
    menu.ask(1);
    // Button 0 is released and 12 goes down in the same poll; that is still a new press of 12 and
    // moves the focus from 1 to 0.
    menu.pad(pad(12), 0.2);  // d-pad left: the action button
    EXPECT_EQ(menu.confirm_focus, 0);
    // A has to be seen as new for the next poll, so this one reports no buttons.
    menu.pad(pad(-1), 0.3);
    menu.pad(pad(0), 0.4);
    EXPECT_FALSE(menu.shown);
    EXPECT_EQ(calls, std::vector<std::string>{"to_title shown=0"});

    // The mouse: hovering focuses, a press inside the action button presses it.
    calls.clear();
    menu.show(PauseMenu::Main, false);
    menu.ask(1);
    const PauseMenu::Box b = PauseMenu::confirm_button(0);
    // A box holds its left edge but not its right one: x + w misses and the focus stays on Cancel,
    // while x + 1 below hits. The first argument is the kind of event: 0 a move, 1 a press, 2 the
    // scroll wheel.
    menu.mouse(0, b.x + b.w, b.y + 1, 0);  // the right edge is outside
    EXPECT_EQ(menu.confirm_focus, 1);
    menu.mouse(0, b.x + 1, b.y + 1, 0);
    EXPECT_EQ(menu.confirm_focus, 0);
    menu.mouse(1, b.x + 1, b.y + 1, 0);
    EXPECT_FALSE(menu.shown);
    EXPECT_EQ(calls, std::vector<std::string>{"to_title shown=0"});
}

// The default session gives six rows, so Up from row 0 lands on 5 and Down from there returns to
// 0.
TEST_F(PauseMenuTest, TheCursorWrapsAndPagesComeBackToTheirRow) {
    menu.show(PauseMenu::Main, false);
    press({kUp});
    EXPECT_EQ(menu.cursor, 5);
    EXPECT_EQ(sounds, std::vector<int>{0});
    press({kDown});
    EXPECT_EQ(menu.cursor, 0);
    // W is ignored on the menu's own pages, so five keys move the cursor only four rows, to index
    // 4. The settings panel does take W, as up.
    press({kKeyW, kDown, kDown, kDown, kDown});  // W is no menu key here
    EXPECT_EQ(menu.cursor, 4);
    press({kEnter});
    EXPECT_EQ(menu.page, PauseMenu::Wheel);
    EXPECT_EQ(menu.cursor, 0);
    // Leaving a page puts the cursor back on the main row that opened it, not on the first row.
    press({kBackspace});
    EXPECT_EQ(menu.page, PauseMenu::Main);
    EXPECT_EQ(menu.cursor, 4) << "on the Wheel row";
    EXPECT_TRUE(menu.shown);

    // A page shown alone closes the menu when left.
    menu.show(PauseMenu::Controller, true);
    options.volume = 12;
    // The page was shown with true as the second argument, so Escape closes the menu instead of
    // going to the main page, and closing also saves the changed volume.
    press({kEscape});
    EXPECT_FALSE(menu.shown);
    EXPECT_NE(test::read_text(dir.file("vorlyn.ini")).value_or("").find("volume = 12"), std::string::npos);
}

// Directions are passed on when they repeat, but repeats of Enter and Escape are dropped, so a
// held key confirms or leaves once. Tab with modifier bit 1 goes to the previous tab, without it
// to the next. Key 90 has no meaning and reaches the panel as nothing.
TEST_F(PauseMenuTest, KeysGoToTheSettingsPanelWhileItIsOpen) {
    struct Case {
        int code;
        uint32_t mods;
        bool repeat;
        int nav;  // -9: none
    };
    const Case cases[] = {
        {kKeyW, 0, true, int(N::up)},      {kDown, 0, false, int(N::down)},  {kKeyA, 0, true, int(N::left)},
        {kRight, 0, false, int(N::right)}, {kEnter, 0, false, int(N::confirm)}, {kEnter, 0, true, -9},
        {kSpace, 0, false, int(N::confirm)}, {kEscape, 0, false, int(N::back)}, {kEscape, 0, true, -9},
        {kPageUp, 0, false, int(N::tab_prev)}, {kKeyE, 0, false, int(N::tab_next)},
        {kTab, 1, false, int(N::tab_prev)},  {kTab, 0, false, int(N::tab_next)}, {90, 0, false, -9},
    };
    menu.show_settings();
    ASSERT_TRUE(menu.settings_open);
    EXPECT_EQ(navs, std::vector<int>{-1}) << "opened";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.code << " mods " << c.mods << " repeat " << c.repeat);
        navs.clear();
        menu.key(c.code, c.mods, c.repeat);
        EXPECT_EQ(navs, c.nav == -9 ? std::vector<int>{} : std::vector<int>{c.nav});
    }
    // Space applies pending display changes; a panel that closes itself leaves the main page shown.
    pending = true;
    navs.clear();
    // While changes are pending, Space sends apply in place of the confirm it sent in the table
    // above.
    press({kSpace});
    EXPECT_EQ(navs, std::vector<int>{int(N::apply)});
    panel_stays = false;
    press({kEscape});
    EXPECT_FALSE(menu.settings_open);
    EXPECT_TRUE(menu.shown);
    navs.clear();
    menu.show_settings();
    menu.hide();
    EXPECT_EQ(navs, (std::vector<int>{-1, -2})) << "closing the menu closes the panel";
}

// The menu button over the settings panel with display changes not applied goes back as Escape does (the
// panel then asks about them); with none pending, or without the panel, it closes the menu.
TEST_F(PauseMenuTest, TheMenuButtonLetsThePanelAskAboutPendingChanges) {
    menu.show_settings();
    pending = true;
    navs.clear();
    menu.menu_button();
    EXPECT_TRUE(menu.shown);
    EXPECT_TRUE(menu.settings_open);
    // Only back was sent: the panel was neither closed nor told to apply, so it can still ask its
    // question.
    EXPECT_EQ(navs, std::vector<int>{int(N::back)});
    pending = false;
    navs.clear();
    menu.menu_button();
    EXPECT_FALSE(menu.shown);
    EXPECT_EQ(navs, std::vector<int>{-2});
    menu.show(0, false);
    // The flag is true again but the panel is not open, so pending changes alone do not keep the
    // menu up.
    pending = true;
    menu.menu_button();
    EXPECT_FALSE(menu.shown) << "no panel open";
}

// The times passed to pad() are the only clock here, so the repeat delays are tested without
// waiting. Button 11 is down, 0 is A and 1 is B; a negative value on stick axis 1 also means down.
TEST_F(PauseMenuTest, ThePadNavigatesWithRepeatsOnHeldDirections) {
    auto pad = [](std::initializer_list<int> buttons, float stick_y = 0, bool wheel = false) {
        PadRaw p;
        p.connected = true;
        p.gamepad = !wheel;
        p.wheel = wheel;
        p.pad_axes[1] = stick_y;
        for (int b : buttons) p.pad_buttons[static_cast<size_t>(b)] = 1;
        return p;
    };
    menu.show(PauseMenu::Main, false);
    menu.pad(pad({11}), 0.0);  // held as the menu opened
    EXPECT_EQ(menu.cursor, 0);
    menu.pad(pad({}), 0.1);
    menu.pad(pad({11}), 1.0);
    EXPECT_EQ(menu.cursor, 1) << "a new press";
    menu.pad(pad({11}), 1.3);
    EXPECT_EQ(menu.cursor, 1) << "held, before 0.4 s";
    menu.pad(pad({11}), 1.4);
    EXPECT_EQ(menu.cursor, 2) << "the first repeat";
    menu.pad(pad({11}), 1.5);
    EXPECT_EQ(menu.cursor, 2);
    menu.pad(pad({11}), 1.52);
    EXPECT_EQ(menu.cursor, 3) << "then every 0.12 s";
    // The last step was at 1.52, so four intervals of 0.12 s have passed, yet the cursor moves
    // only from 3 to 4: one poll gives one step at most.
    menu.pad(pad({}, -0.9f), 2.0);
    EXPECT_EQ(menu.cursor, 4) << "the stick down is the same held direction";
    // The stick returns to the middle first, so that the push up in the next poll is a new press
    // and acts at once.
    menu.pad(pad({}), 2.1);
    menu.pad(pad({}, 0.9f), 2.2);
    EXPECT_EQ(menu.cursor, 3) << "the stick up";
    menu.pad(pad({}), 2.3);
    menu.pad(pad({}, 0.9f, true), 2.4);
    EXPECT_EQ(menu.cursor, 3) << "a wheel's axes are no stick";
    menu.pad(pad({0, 11}), 2.5);  // A and down together: the lowest bit (down) acts alone
    EXPECT_EQ(menu.cursor, 4);
    EXPECT_EQ(menu.page, PauseMenu::Main);
    // A was held in the poll before, where down took precedence. It must be let go here or the
    // next poll would not count as a press.
    menu.pad(pad({}), 2.6);
    menu.pad(pad({0}), 2.7);  // A on Wheel
    EXPECT_EQ(menu.page, PauseMenu::Wheel);
    menu.pad(pad({}), 2.8);
    menu.pad(pad({1}), 2.9);  // B
    EXPECT_EQ(menu.page, PauseMenu::Main);
    EXPECT_EQ(menu.cursor, 4);
}

TEST_F(PauseMenuTest, TheMouseHoversSelectsAndActivates) {
    menu.show(PauseMenu::Main, false);
    menu.mouse(0, 200, 250, 0);  // the Keyboard row (240..284)
    EXPECT_EQ(menu.hover, 2);
    EXPECT_EQ(menu.cursor, 2);
    EXPECT_EQ(sounds, std::vector<int>{0});
    menu.mouse(0, 200, 230, 0);  // the gap above it
    // Between two rows nothing is hovered, but the cursor keeps its place for the keyboard and
    // pad.
    EXPECT_EQ(menu.hover, -1);
    EXPECT_EQ(menu.cursor, 2);
    // Scrolling moves the cursor from where it stands, 2 to 1, even though the pointer is over a
    // gap.
    menu.mouse(2, 200, 230, 1);
    EXPECT_EQ(menu.cursor, 1) << "wheel up";
    menu.mouse(1, 200, 130, 0);  // a press on Resume
    EXPECT_FALSE(menu.shown);

    // Quit closes and asks the program to end.
    menu.show(PauseMenu::Main, false);
    // The last of the six rows covers 406 to 450, so y = 410 hits it.
    menu.mouse(1, 200, 410, 0);
    EXPECT_FALSE(menu.shown);
    EXPECT_TRUE(window::quit_requested());
    // The quit request is held by the window layer, not by this fixture, so it is taken back
    // before another test can see it.
    window::cancel_quit();
}

// save() returns the number of lines written, 0 without a notice when nothing changed, and a
// negative number on failure. It compares with the last successful save: volume going from 20 to
// 21 counts again, and with bgm that makes 2.
TEST_F(PauseMenuTest, SaveTellsHowManyLinesItWroteOrThatItCouldNot) {
    EXPECT_EQ(menu.save(), 0);
    EXPECT_TRUE(notices.empty()) << "nothing changed";
    options.volume = 20;
    EXPECT_EQ(menu.save(), 1);
    options.volume = 21;
    options.bgm = 22;
    EXPECT_EQ(menu.save(), 2);
    const std::string path = dir.file("vorlyn.ini");
    EXPECT_EQ(notices, (std::vector<std::string>{"settings saved to " + path + " (1 line) @3",
                                                 "settings saved to " + path + " (2 lines) @3"}));

    // An unwritable file: the notice, and the same lines are tried again on the next save.
    notices.clear();
    menu.config_path = dir.path();  // a folder
    options.se = 23;
    EXPECT_LT(menu.save(), 0);
    EXPECT_EQ(notices, std::vector<std::string>{"could not write the settings to " + dir.path() + " @6"});
    menu.config_path = path;
    // The failed save did not mark se as saved, so this one still finds one line to write.
    EXPECT_EQ(menu.save(), 1);
    EXPECT_NE(test::read_text(path).value_or("").find("se = 23"), std::string::npos);
}

TEST_F(PauseMenuTest, AResizeWhileClosedIsSavedWithoutResizingAgain) {
    // The noted size becomes part of the options without counting as a change to carry out.
    // Showing and hiding the menu afterwards is what writes it to the file.
    menu.note_window_size({1600, 900});
    menu.apply();
    ASSERT_EQ(applied_sizes.size(), 1u);
    EXPECT_EQ(applied_sizes[0].first, applied_sizes[0].second) << "the apply hook sees no size change";
    menu.show(PauseMenu::Main, false);
    menu.hide();
    const std::string ini = test::read_text(dir.file("vorlyn.ini")).value_or("");
    EXPECT_NE(ini.find("1600"), std::string::npos) << ini;
    EXPECT_NE(ini.find("900"), std::string::npos) << ini;
}

// While a row waits for a new binding, bind.capture holds that row, and -1 means that none is
// waiting. Escape is then used up by ending the wait, so leaving the page would take a second one.
TEST_F(PauseMenuTest, ACaptureTakesTheKeysUntilItEnds) {
    menu.show(PauseMenu::Controller, false);
    press({kEnter});  // the first slot row
    ASSERT_EQ(menu.bind.capture, PauseMenu::kPadSlotRow);
    EXPECT_TRUE(menu.capturing());
    press({kEscape});
    EXPECT_EQ(menu.bind.capture, -1);
    EXPECT_EQ(menu.page, PauseMenu::Controller) << "Escape ended the capture, not the page";
    EXPECT_FALSE(menu.capturing());
}

}  // namespace
}  // namespace vl
