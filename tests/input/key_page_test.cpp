// The keyboard binding page: moving over its lines, capturing chords (a lone modifier bound on release),
// the key-binding rules' refusals and moves as the page reports them, clearing, defaults, the armed reset,
// conflict notes, the pad and the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/keys.h"
#include "config/pad_raw.h"
#include "input/key_page.h"
#include "platform/keys.h"

namespace vl {
namespace {

// clashes() and the line table hold actions as plain ints, hence the casts.
constexpr int kGas = static_cast<int>(KeyAction::gas);
constexpr int kBrake = static_cast<int>(KeyAction::brake);
constexpr int kMenu = static_cast<int>(KeyAction::menu);
constexpr int kCard = static_cast<int>(KeyAction::card);
constexpr int kShiftUp = static_cast<int>(KeyAction::shift_up);
// Indices into KeyPage::lines() with the headings counted, so an entry added to the table above
// one of these shifts it.
constexpr int kLineGas = 3, kLineBrake = 4, kLineMenu = 22, kLineCard = 18;

// Pad layout buttons: a b x y ... up down left right.
constexpr int kA = 0, kB = 1, kX = 2, kY = 3, kPadUp = 10, kPadDown = 11;

// A connected gamepad with just the given buttons down. The result is a whole snapshot, so a
// button left out of the next one counts as released.
PadRaw pad(std::initializer_list<int> held = {}) {
    PadRaw p;
    p.connected = true;
    p.gamepad = true;
    for (int b : held) p.pad_buttons[static_cast<size_t>(b)] = 1;
    return p;
}

KeyChord chord(int key, int mods = 0) { return {key, mods}; }

// Runs a page on a small set of bindings and records what it does: the ids it plays, the number of
// changes it reports and its log lines. The page edits keys through a pointer, so keys is declared
// before page and outlives it.
class KeyPageTest : public testing::Test {
protected:
    void SetUp() override {
        // A small set: the menu's only key is Escape (quit shares it), gas Up and W, brake Down.
        for (auto& list : keys.lists) list.clear();
        keys.of(KeyAction::menu) = {chord(key::kEscape)};
        keys.of(KeyAction::quit) = {chord(key::kEscape)};
        keys.of(KeyAction::gas) = {chord(key::kUp), chord('W')};
        keys.of(KeyAction::brake) = {chord(key::kDown)};
        page.sound = [this](int id) { sounds.push_back(id); };
        // The page logs to stderr, so the capture has to start before open() for the opening line
        // to reach the log. Google Test allows one stderr capture at a time, so press() and
        // release() can't be called inside another one.
        testing::internal::CaptureStderr();
        page.open(&keys, [this] { ++changes; });
        log = testing::internal::GetCapturedStderr();
        // Drops whatever opening played, so that a test sees its own sounds alone.
        sounds.clear();
    }
    // Presses (and releases) keys with the log kept.
    void press(int code, int mods = 0, bool repeat = false) {
        testing::internal::CaptureStderr();
        // False tells the caller that the page is to be closed, or is closed already.
        last_answer = page.key(code, mods, repeat);
        log += testing::internal::GetCapturedStderr();
    }
    void release(int code) {
        testing::internal::CaptureStderr();
        page.key_up(code);
        log += testing::internal::GetCapturedStderr();
    }
    // Selects a line without a key press, so no sound is recorded and an old status is gone. The
    // column stays as it was; a test that needs the other one sets it.
    void go(int line) {
        page.row = line;
        page.status.clear();
    }

    KeyBindings keys;
    KeyPage page;
    int changes = 0;
    std::vector<int> sounds;
    std::string log;
    bool last_answer = true;
};

TEST(KeyPageLines, TheTableHasItsHeadingsActionsAndResetLine) {
    const std::vector<KeyPage::Line>& lines = KeyPage::lines();
    ASSERT_EQ(lines.size(), 28u);
    for (int h : {0, 8, 17, 21}) EXPECT_EQ(lines[static_cast<size_t>(h)].action, -1) << h;
    EXPECT_STREQ(lines[8].heading, "GEARS (MANUAL TRANSMISSION)");
    EXPECT_EQ(lines[27].action, -2);
    EXPECT_EQ(lines[5].action, static_cast<int>(KeyAction::shift_up));
    EXPECT_EQ(lines[16].action, static_cast<int>(KeyAction::gear_n));
    EXPECT_EQ(lines[20].action, static_cast<int>(KeyAction::intrude));
    EXPECT_EQ(lines[26].action, static_cast<int>(KeyAction::restart));
    std::vector<int> seen(kKeyActionCount, 0);
    // The -1 of a heading and the -2 of the reset line must be skipped, since the cast would turn
    // them into huge indices.
    for (const KeyPage::Line& l : lines)
        if (l.action >= 0) ++seen[static_cast<size_t>(l.action)];
    for (int n : seen) EXPECT_EQ(n, 1) << "every action once";
}

TEST(KeyPageLabels, ChordsAndCellsReadAsWords) {
    EXPECT_EQ(KeyPage::chord_label(chord(key::kKp0, kModShift)), "Shift+Num 0");
    EXPECT_EQ(KeyPage::chord_label(chord(key::kLeftShift)), "Left Shift");
    EXPECT_EQ(KeyPage::chord_label(chord(key::kPageDown, kModCtrl)), "Ctrl+Page Down");
    const std::vector<KeyChord> list = {chord('A'), chord('B'), chord(key::kKpAdd)};
    EXPECT_EQ(KeyPage::cell_text(list, 0), "A");
    // The second cell shows the rest of the list, not just the second chord: A is in cell 0, while
    // B and Num add share cell 1.
    EXPECT_EQ(KeyPage::cell_text(list, 1), "B, Num add");
    EXPECT_EQ(KeyPage::cell_text({chord('A')}, 1), "");
    EXPECT_EQ(KeyPage::cell_text({}, 0), "");
}

TEST_F(KeyPageTest, OpeningStartsOnTheFirstActionAndLogs) {
    EXPECT_EQ(page.row, 1);
    EXPECT_EQ(page.column, 0);
    EXPECT_EQ(page.hover_row, -1);
    EXPECT_NE(log.find("keys: binding page open\n"), std::string::npos);
    page.close();
    EXPECT_FALSE(page.key(key::kDown, 0, false)) << "a closed page takes nothing";
    EXPECT_FALSE(page.pad(pad({kPadDown}), 1));
    EXPECT_FALSE(page.mouse(1, 700, 150, 0));
}

TEST_F(KeyPageTest, MovingWrapsOnceSkipsHeadingsAndStopsAtTheEnds) {
    // A page is the 11 visible lines, so Page Down goes from 1 to 12. From 24 the sum would be 35
    // and stops at 27; Page Up from 3 would be negative and stops at 1. Down from 7 would meet the
    // heading at 8 and goes on to 9.
    struct Case {
        int from, key, to;
    } cases[] = {
        {5, key::kHome, 1},      {1, key::kEnd, 27},       {27, key::kHome, 1},   {1, key::kUp, 27},
        {27, key::kDown, 1},     {7, key::kDown, 9},       {9, 'W', 7},           {1, key::kPageDown, 12},
        {12, key::kPageUp, 1},   {3, key::kPageUp, 1},     {24, key::kPageDown, 27}, {20, 'S', 22},
    };
    for (const Case& c : cases) {
        go(c.from);
        press(c.key);
        EXPECT_EQ(page.row, c.to) << c.from << " key " << c.key;
        EXPECT_TRUE(last_answer);
    }
    sounds.clear();
    go(1);
    press(key::kHome);  // wraps to 27 and comes back to 1: no change, no sound
    EXPECT_EQ(page.row, 1);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(KeyPageTest, ColumnsChangeWithSoundButNotOnTheResetLine) {
    press('D');
    EXPECT_EQ(page.column, 1);
    // The column is already 1 and Right does not wrap, so the list still holds just the sound of
    // the D press.
    press(key::kRight);
    EXPECT_EQ(sounds, std::vector<int>({15})) << "only a change sounds";
    // The reset line has no cells to choose between, so Left does nothing here.
    go(27);
    press(key::kLeft);
    EXPECT_EQ(page.column, 1);
}

TEST_F(KeyPageTest, ALoneModifierBindsOnReleaseAndWithAKeyAsItsBit) {
    go(kLineCard);
    press(key::kEnter);
    ASSERT_TRUE(page.capturing);
    EXPECT_DOUBLE_EQ(page.capture_left, 10);
    EXPECT_NE(log.find("keys: waiting for the key of card (first)\n"), std::string::npos);
    // Shift going down is merely kept as pending, since it may turn out to be the modifier of a
    // following key; its release decides. The chord then bound has no modifier bits, because Left
    // Shift is the key itself.
    press(key::kLeftShift, kModShift);
    EXPECT_EQ(page.pending_modifier, key::kLeftShift);
    EXPECT_TRUE(page.capturing);
    release(key::kLeftShift);
    EXPECT_FALSE(page.capturing);
    EXPECT_EQ(keys.of(KeyAction::card), std::vector<KeyChord>({chord(key::kLeftShift)}));
    EXPECT_EQ(page.status, "Card = Left Shift");
    EXPECT_EQ(changes, 1);

    page.column = 1;
    // Space starts a capture as Enter does. This time A arrives before Shift is released, so Shift
    // becomes a bit of the chord and the pending modifier is dropped.
    press(key::kSpace);
    press(key::kLeftShift, kModShift);
    press('A', kModShift | 16);  // bits above Cmd are not kept
    release(key::kLeftShift);
    EXPECT_EQ(keys.of(KeyAction::card), std::vector<KeyChord>({chord(key::kLeftShift), chord('A', kModShift)}));
    EXPECT_EQ(changes, 2) << "the release after the key binds nothing more";
}

TEST_F(KeyPageTest, EscapeCancelsACaptureAndIsNeverBound) {
    go(kLineBrake);
    press(key::kEnter);
    // A held Enter repeats, and without this rule the press that starts a capture would bind Enter
    // itself.
    press(key::kEnter, 0, true);  // a repeat is ignored
    EXPECT_TRUE(page.capturing);
    press(key::kEscape);
    EXPECT_FALSE(page.capturing);
    EXPECT_TRUE(last_answer) << "cancelling keeps the page open";
    EXPECT_EQ(keys.of(KeyAction::brake), std::vector<KeyChord>({chord(key::kDown)}));
    EXPECT_NE(log.find("keys: cancelled\n"), std::string::npos);
    EXPECT_EQ(sounds.back(), 7);
    EXPECT_EQ(changes, 0);
    press(key::kEscape);
    EXPECT_FALSE(last_answer) << "Escape outside a capture closes the page";
    EXPECT_NE(log.find("keys: binding page closed\n"), std::string::npos);
}

TEST_F(KeyPageTest, ThePauseMenusOnlyKeyIsKeptUnlessItCanTakeTheBoundCellsKey) {
    keys.of(KeyAction::quit).clear();
    keys.of(KeyAction::menu) = {chord('P')};
    // Brake's empty second cell: the menu would lose P with nothing in exchange.
    go(kLineBrake);
    page.column = 1;
    press(key::kEnter);
    press('P');
    // The refusal also ends the capture: the Enter further down starts a new one instead of being
    // bound to brake.
    EXPECT_EQ(page.status, "P is the pause menu's only key: give the menu another key first");
    EXPECT_EQ(sounds.back(), 21);
    EXPECT_EQ(keys.of(KeyAction::menu), std::vector<KeyChord>({chord('P')}));
    EXPECT_EQ(changes, 0);
    // Brake's first cell held Down, which the menu takes in exchange.
    page.column = 0;
    press(key::kEnter);
    press('P');
    EXPECT_EQ(keys.of(KeyAction::brake), std::vector<KeyChord>({chord('P')}));
    // The exchange leaves the menu with a key, so the binding is allowed: P goes to brake and
    // brake's old Down goes to the menu.
    EXPECT_EQ(keys.of(KeyAction::menu), std::vector<KeyChord>({chord(key::kDown)}));
    EXPECT_EQ(page.status, "Brake = P   (Pause menu now: Down)");
    EXPECT_EQ(changes, 1);
}

TEST_F(KeyPageTest, TakingAKeyIsReportedAsASwapOrARemoval) {
    // Gas's first cell held Up: brake gets Up for its Down.
    go(kLineGas);
    press(key::kEnter);
    press(key::kDown);
    // The replaced key goes to the action that lost the new one: gas turns from {Up, W} into
    // {Down, W}, and brake from {Down} into {Up}.
    EXPECT_EQ(page.status, "Gas = Down   (Brake now: Up)");
    EXPECT_EQ(keys.of(KeyAction::brake), std::vector<KeyChord>({chord(key::kUp)}));
    EXPECT_NE(log.find("keys: gas = Down (brake -> Up)\n"), std::string::npos);
    // Brake's cell was empty: gas simply loses W.
    go(kLineBrake);
    page.column = 1;
    press(key::kEnter);
    press('W');
    EXPECT_EQ(page.status, "Brake = W   (taken from Gas)");
    EXPECT_EQ(keys.of(KeyAction::gas), std::vector<KeyChord>({chord(key::kDown)}));
    EXPECT_NE(log.find("keys: brake = W (gas cleared)\n"), std::string::npos);
    // A capture reports one change even when it alters two actions, as both of these did.
    EXPECT_EQ(changes, 2);
}

TEST_F(KeyPageTest, KeysOfActionsWhoseScopesDoNotMeetAreShared) {
    keys.of(KeyAction::shift_up) = {chord('Q')};
    go(kLineCard);
    press(key::kEnter);
    press('Q');
    EXPECT_EQ(page.status, "Card = Q");
    EXPECT_EQ(keys.of(KeyAction::shift_up), std::vector<KeyChord>({chord('Q')}));
    // An empty list means that the chord can be shared. Shift up holds Q too, yet it is not named
    // here.
    EXPECT_TRUE(page.clashes(kCard, chord('Q')).empty());
    EXPECT_TRUE(page.clashes(kMenu, chord(key::kEscape)).empty()) << "quit and the menu share Escape";
    // Different modifiers do not keep two chords apart: gas holds the bare Up, and Ctrl+Up for
    // shift up is still reported against it.
    EXPECT_EQ(page.clashes(kShiftUp, chord(key::kUp, kModCtrl)), std::vector<int>({kGas}));
}

TEST_F(KeyPageTest, ClearingACell) {
    go(kLineBrake);
    page.column = 1;
    press(key::kDelete);
    EXPECT_EQ(sounds, std::vector<int>({21})) << "an empty cell: the refusal sound only";
    EXPECT_TRUE(page.status.empty());
    go(kLineGas);
    // Gas holds {Up, W}. The list has no gaps, so once the first chord is gone W is what cell 0
    // shows.
    page.column = 0;
    press(key::kBackspace);
    EXPECT_EQ(keys.of(KeyAction::gas), std::vector<KeyChord>({chord('W')})) << "the alternate moves up";
    EXPECT_EQ(page.status, "Gas: cleared");
    EXPECT_NE(log.find("keys: gas first key cleared\n"), std::string::npos);
    EXPECT_EQ(changes, 1);
    keys.of(KeyAction::quit).clear();
    go(kLineMenu);
    press(key::kDelete);
    EXPECT_EQ(page.status, "the pause menu keeps its key");
    EXPECT_EQ(keys.of(KeyAction::menu).size(), 1u);
    // Still 1, because a refused clear reports no change.
    EXPECT_EQ(changes, 1);
}

TEST_F(KeyPageTest, AnActionsDefaultsAreTakenFromTheOthers) {
    // Read from the table instead of spelled out, so the test holds for whatever defaults brake
    // has, as long as there is at least one.
    const std::vector<KeyChord> defaults = default_key_bindings().of(KeyAction::brake);
    ASSERT_FALSE(defaults.empty());
    keys.of(KeyAction::gas) = defaults;  // gas holds brake's default keys
    keys.of(KeyAction::brake).clear();
    go(kLineBrake);
    // Outside a capture R is a command that restores the selected action, not a key to bind.
    press('R');
    EXPECT_EQ(keys.of(KeyAction::brake), defaults);
    EXPECT_TRUE(keys.of(KeyAction::gas).empty());
    std::string expected = "Brake: default keys (" + KeyPage::cell_text(defaults, 0);
    // Cell 1 joins the second and later chords, so these two parts cover a list of more than two
    // as well.
    if (defaults.size() >= 2) expected += ", " + KeyPage::cell_text(defaults, 1);
    expected += ")";
    for (size_t i = 0; i < defaults.size(); ++i) expected += "   (taken from Gas)";  // one per chord taken
    EXPECT_EQ(page.status, expected);
    EXPECT_NE(log.find("keys: brake = default "), std::string::npos);
    EXPECT_NE(log.find(" (gas lost " + key_chord_name(defaults[0]) + ")"), std::string::npos);
    EXPECT_EQ(changes, 1);
    press('R', 0, true);
    EXPECT_EQ(changes, 1) << "a repeat does nothing";
}

TEST_F(KeyPageTest, ResetAllAsksOnceAndResetsOnASecondPressInTime) {
    press(key::kEnd);
    press(key::kEnter);
    EXPECT_DOUBLE_EQ(page.reset_armed, 4);
    EXPECT_EQ(page.status, "Every key back to the defaults? Press again to reset.");
    EXPECT_EQ(changes, 0);
    // This leaves 0.1 of the 4 seconds, so the next Enter still confirms.
    page.tick(3.9);
    press(key::kEnter);
    EXPECT_EQ(page.status, "all keys are back to the defaults");
    EXPECT_EQ(keys.lists, default_key_bindings().lists);
    EXPECT_EQ(changes, 1);

    // Emptied so that an unwanted reset would show as refilled lists.
    for (auto& list : keys.lists) list.clear();
    press(key::kEnter);
    // Reaching the limit exactly counts as run out: 4 - 4 = 0, and 0 means not armed.
    page.tick(4);  // the time runs out
    EXPECT_EQ(page.reset_armed, 0);
    EXPECT_TRUE(page.status.empty());
    press(key::kEnter);
    EXPECT_GT(page.reset_armed, 0) << "armed again, not reset";
    // Up goes from 27 to 26 and the next key comes back to 27. The selection ends where it was,
    // but the question is dropped, so Enter has to ask again.
    press(key::kUp);
    press(key::kDown);  // moving disarms
    press(key::kEnter);
    EXPECT_GT(page.reset_armed, 0);
    EXPECT_TRUE(keys.of(KeyAction::gas).empty());
    EXPECT_EQ(changes, 1);
}

TEST_F(KeyPageTest, ACaptureGivesUpAfterTenSeconds) {
    go(kLineGas);
    press(key::kEnter);
    // This leaves 0.1 of the 10 seconds, and the 0.2 that follow use it up.
    page.tick(9.9);
    EXPECT_TRUE(page.capturing);
    page.tick(0.2);
    EXPECT_FALSE(page.capturing);
    EXPECT_EQ(page.status, "nothing pressed: unchanged");
    EXPECT_EQ(keys.of(KeyAction::gas).size(), 2u);
    EXPECT_EQ(changes, 0);
}

TEST_F(KeyPageTest, TheHelpLineExplainsCapturesStatusConflictsAndActions) {
    // Receives the sort of text returned: 0 for a plain explanation, 1 for a status or a running
    // capture, 2 for a conflict. It starts at -1, which is none of them, so a call that leaves it
    // unset shows.
    int kind = -1;
    go(kLineBrake);
    EXPECT_EQ(page.help(&kind), "The pedals; in the menus the gas decides and the brake goes back.");
    EXPECT_EQ(kind, 0);
    go(10);
    EXPECT_EQ(page.help(&kind).rfind("Puts the gear lever straight into this gear", 0), 0u);
    go(8);
    EXPECT_EQ(page.help(&kind), "") << "a heading";
    go(27);
    EXPECT_EQ(page.help(&kind), "Every key back to the port's defaults.");
    // A conflict as read from a file: brake also holds gas's W.
    keys.of(KeyAction::brake).push_back(chord('W'));
    go(kLineBrake);
    // The conflict is looked up for the selected cell. Brake holds {Down, W}, so W is in column 1.
    page.column = 1;
    EXPECT_EQ(page.help(&kind), "W is also bound to Gas: both act on it.");
    EXPECT_EQ(kind, 2);
    page.column = 0;
    page.help(&kind);
    EXPECT_EQ(kind, 0) << "the first cell holds no conflict";
    page.status = "something";
    EXPECT_EQ(page.help(&kind), "something");
    EXPECT_EQ(kind, 1);
    press(key::kEnter);
    EXPECT_EQ(page.help(&kind).rfind("Press the new key for Brake", 0), 0u);
    EXPECT_EQ(kind, 1);
}

TEST_F(KeyPageTest, TopKeepsTheSelectionAndItsHeadingInView) {
    // With 11 of 28 lines visible, top is at most 28 - 11 = 17. A row below the view comes to its
    // bottom: 12 - 10 = 2. A row above it comes to its top together with a heading directly over
    // it, so 9 gives 8 and 1 gives 0.
    struct Case {
        int row, top, expected;
    } cases[] = {
        {1, 5, 0},    // above the view; its heading too
        {9, 12, 8},   // Gear 1 brings the gears heading
        {27, 0, 17},  // the last line at the bottom
        {12, 0, 2},
        {12, 5, 5},   // in view: unchanged
        {18, 18, 17},
    };
    for (const Case& c : cases) {
        page.row = c.row;
        page.top = c.top;
        // It is layout() that corrects page.top, so it has to run after the row changes and before
        // top is read.
        const KeyPage::Layout lay = page.layout();
        EXPECT_EQ(page.top, c.expected) << c.row << " from " << c.top;
        ASSERT_EQ(lay.lines.size(), 11u);
        EXPECT_EQ(lay.lines.front(), c.expected);
        EXPECT_FLOAT_EQ(lay.rows[1].y, 180);
        EXPECT_FLOAT_EQ(lay.clear_second[0].x, 1156);
    }
}

TEST_F(KeyPageTest, ThePadNavigatesBindsAndLeaves) {
    // Opened with A still held (the press that entered the page): nothing until it is pressed anew.
    EXPECT_TRUE(page.pad(pad({kA}), 0));
    EXPECT_FALSE(page.capturing);
    // The second argument is a running time in seconds, not a step. A has been down since the
    // first snapshot and starts nothing, while Down is new and moves from 1 to 2.
    EXPECT_TRUE(page.pad(pad({kA, kPadDown}), 0.1));
    EXPECT_EQ(page.row, 2);
    page.pad(pad({kPadDown}), 0.3);
    EXPECT_EQ(page.row, 2) << "held: no repeat before 0.4 s";
    // This is 0.45 s after the press at 0.1, past the first delay. The snapshot at 0.6 comes 0.05
    // s after this step, too soon, and the one at 0.7 comes 0.15 s after it.
    page.pad(pad({kPadDown}), 0.55);
    EXPECT_EQ(page.row, 3);
    page.pad(pad({kPadDown}), 0.6);
    EXPECT_EQ(page.row, 3);
    page.pad(pad({kPadDown}), 0.7);
    EXPECT_EQ(page.row, 4) << "then every 0.1 s";
    // A snapshot with nothing held ends the repeat and lets the next press count as new. The empty
    // ones further down do the same between buttons.
    page.pad(pad(), 0.75);
    page.pad(pad({kPadUp}), 0.8);
    EXPECT_EQ(page.row, kLineGas);
    page.pad(pad(), 0.9);
    page.pad(pad({kA}), 1.0);
    EXPECT_TRUE(page.capturing);
    page.pad(pad({kA, kX}), 1.1);
    EXPECT_TRUE(page.capturing) << "pad buttons are never bound";
    page.pad(pad({kB}), 1.2);
    EXPECT_FALSE(page.capturing) << "back cancels the capture";
    page.pad(pad(), 1.3);
    // Works on the selected cell, as Delete does: column 0 held Up, so {Up, W} becomes {W}.
    page.pad(pad({kX}), 1.4);
    EXPECT_EQ(keys.of(KeyAction::gas), std::vector<KeyChord>({chord('W')})) << "X clears";
    page.pad(pad(), 1.5);
    page.pad(pad({kY}), 1.6);
    EXPECT_EQ(keys.of(KeyAction::gas), default_key_bindings().of(KeyAction::gas)) << "Y restores";
    page.pad(pad(), 1.7);
    // Keeps whatever the page logs on leaving out of the test's output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(page.pad(pad({kB}), 1.8));
    testing::internal::GetCapturedStderr();
}

TEST_F(KeyPageTest, TheMouseHoversClicksCellsAndClearButtonsAndScrolls) {
    // Lines 0..10 are visible: line k at y = 140 + 40 k.
    const float gas_y = 140 + 40 * kLineGas + 18;
    // The first argument is the event: 0 for a motion, 1 for a click, 2 for the scroll wheel,
    // whose turn is the last argument.
    page.mouse(0, 700, gas_y, 0);
    EXPECT_EQ(page.hover_row, kLineGas);
    EXPECT_EQ(page.hover_column, 0);
    EXPECT_FALSE(page.hover_clear);
    // The alternate cell's clear button starts at x = 1156, so 1170 is inside it. It is there
    // because gas has an alternate, W; the second click below finds the cell empty and no button.
    page.mouse(0, 1170, gas_y, 0);
    EXPECT_EQ(page.hover_column, 1);
    EXPECT_TRUE(page.hover_clear);
    page.mouse(0, 300, 140 + 18, 0);
    EXPECT_EQ(page.hover_row, -1) << "a heading is never hovered";
    page.mouse(0, 1194, gas_y, 0);
    EXPECT_EQ(page.hover_row, -1) << "right edges are outside";

    page.mouse(1, 1170, gas_y, 0);  // the alternate cell's clear button
    EXPECT_EQ(page.row, kLineGas);
    EXPECT_EQ(keys.of(KeyAction::gas), std::vector<KeyChord>({chord(key::kUp)}));
    page.mouse(1, 1170, gas_y, 0);  // now empty: no clear button, a capture
    EXPECT_TRUE(page.capturing);
    EXPECT_EQ(page.column, 1);
    page.mouse(1, 1000, gas_y, 0);  // the same cell: the capture goes on
    EXPECT_TRUE(page.capturing);
    testing::internal::CaptureStderr();
    page.mouse(1, 700, gas_y, 0);  // another cell: cancelled
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(page.capturing);
    EXPECT_EQ(page.column, 1) << "cancelling does not select";

    // A negative turn goes down the list. The turn of 2 that follows goes up by one line, not two,
    // from 4 back to 3.
    page.mouse(2, 0, 0, -1);
    EXPECT_EQ(page.row, kLineBrake);
    page.mouse(2, 0, 0, 2);
    EXPECT_EQ(page.row, kLineGas);
}

}  // namespace
}  // namespace vl
