/*
 * Checks the key bindings: chords as text, matching against key events, and the editing operations
 * that bind, unbind and restore. Two actions clash if they may not hold overlapping chords, and a
 * chord without modifiers overlaps that key with any modifiers. Each edit must leave the bindings
 * free of clashes and must not take the pause menu's last key; the helper clash_free states both
 * rules and is run after many edits. Edits may report what other actions lost or received as a
 * list of moves, which the tests compare in order.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "config/keys.h"

namespace {

using vl::KeyAction;
using vl::KeyBindings;
using vl::KeyBindMove;
using vl::KeyChord;

// The first number is the key and the second its modifier bits, which add up: 1 is Shift, 2 Ctrl,
// 4 Alt and 8 Cmd, so 10 is Ctrl+Cmd.
constexpr KeyChord kA{65, 0}, kC{67, 0}, kK{75, 0}, kW{87, 0}, kUp{265, 0}, kEsc{256, 0}, kEnter{257, 0},
    kF9{298, 0}, kF10{299, 0}, kF11{300, 0};

// Lets a braced list stand inside an EXPECT macro: the preprocessor splits arguments at commas
// within braces, but not at those within a call's parentheses.
std::vector<KeyChord> chords(std::initializer_list<KeyChord> l) { return l; }

// Every pair of clashing actions holds no overlapping chords, and the pause menu has a key.
std::string clash_free(const KeyBindings& b) {
    // Starting j at i + 1 visits each pair once and skips an action paired with itself. The first
    // problem found is returned as text for the failure message; an empty string means there is
    // none.
    for (int i = 0; i < vl::kKeyActionCount; ++i)
        for (int j = i + 1; j < vl::kKeyActionCount; ++j) {
            const auto a = static_cast<KeyAction>(i), c = static_cast<KeyAction>(j);
            if (!vl::key_actions_clash(a, c)) continue;
            for (const KeyChord& x : b.of(a))
                for (const KeyChord& y : b.of(c))
                    if (vl::key_chords_overlap(x, y))
                        return std::string(vl::key_action_name(a)) + " and " + vl::key_action_name(c) +
                               " share " + vl::key_chord_name(x);
        }
    if (b.of(KeyAction::menu).empty()) return "the pause menu has no key";
    return {};
}

void expect_moves(const std::vector<KeyBindMove>& got, const std::vector<KeyBindMove>& want) {
    // A failed ASSERT leaves just this helper, not the test that called it. It is needed because
    // the loop reads `want` by the size of `got`.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].action, want[i].action) << "move " << i;
        EXPECT_EQ(got[i].swapped, want[i].swapped) << "move " << i;
        EXPECT_EQ(got[i].chord, want[i].chord) << "move " << i;
    }
}

TEST(KeyChords, ParseTable) {
    struct Case {
        const char* text;
        bool ok;
        int key, mods;
    };
    // Names are read without regard to case, and spaces around the plus signs are allowed.
    // Modifiers are a set, so Shift twice is still 1, and Win and Command both give Cmd: 8 + 2 + 4
    // = 14. A chord needs exactly one key, which rules out "Shift+" and "A+B". F keys run from 1
    // to 25, and a number too long for an int has to be refused too.
    const Case cases[] = {
        {"ctrl + shift + k", true, 75, 3}, {"Cmd+Option+Left", true, 263, 12}, {"ESC", true, 256, 0},
        {"F12", true, 301, 0},             {"f1", true, 290, 0},              {"F25", true, 314, 0},
        {"kp_add", true, 334, 0},          {"Return", true, 257, 0},          {"7", true, 55, 0},
        {"shift+shift+a", true, 65, 1},    {"Win+Control+Alt+Command+tab", true, 258, 14},
        {"f0", false, 0, 0},               {"f26", false, 0, 0},              {"F1x", false, 0, 0},
        {"Shift+", false, 0, 0},           {"A+B", false, 0, 0},              {"+", false, 0, 0},
        {"none", false, 0, 0},             {"", false, 0, 0},                 {"ctrl++", false, 0, 0},
        {"f99999999999", false, 0, 0},     {"hyper+a", false, 0, 0},
    };
    for (const Case& c : cases) {
        KeyChord k{9, 9};
        EXPECT_EQ(vl::key_chord_parse(c.text, k), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(k.key, c.key) << c.text;
            EXPECT_EQ(k.mods, c.mods) << c.text;
        }
    }
}

TEST(KeyChords, NameTable) {
    // Modifiers are written in the fixed order Shift, Ctrl, Alt, Cmd. A key without a name gives a
    // question mark and its number, which the next test uses to recognise such keys.
    const std::pair<KeyChord, const char*> cases[] = {
        {{263, 0}, "Left"},        {{301, 3}, "Shift+Ctrl+F12"}, {{0, 0}, "?0"},       {{999, 0}, "?999"},
        {{256, 0}, "Escape"},      {{257, 4}, "Alt+Enter"},      {{320, 0}, "Kp_0"},   {{340, 0}, "Left_shift"},
        {{70, 10}, "Ctrl+Cmd+F"},  {{49, 0}, "1"},               {{32, 15}, "Shift+Ctrl+Alt+Cmd+Space"},
    };
    for (const auto& [chord, name] : cases) EXPECT_EQ(vl::key_chord_name(chord), name);
}

TEST(KeyChords, EveryNamedChordReadsBack) {
    int named = 0;
    for (int key = 1; key < 512; ++key)
        for (int mods = 0; mods <= vl::kModMask; ++mods) {
            const KeyChord c{key, mods};
            const std::string name = vl::key_chord_name(c);
            // Keys without a name have no text that could be read back, so they are left out of
            // the count.
            if (name.find('?') != std::string::npos) continue;
            ++named;
            KeyChord back;
            ASSERT_TRUE(vl::key_chord_parse(name, back)) << name;
            EXPECT_EQ(back, c) << name;
        }
    // The count keeps the loop from passing by skipping too much: 109 named keys times 16 modifier
    // sets is 1744.
    EXPECT_EQ(named, (26 + 10 + 25 + 48) * 16) << "letters, digits, F keys and the named keys (two aliases)";
}

TEST(KeyBindings, DefaultsNamesAndScopes) {
    const KeyBindings b = vl::default_key_bindings();
    EXPECT_EQ(b.of(KeyAction::left), chords({kA, {263, 0}}));
    EXPECT_EQ(b.of(KeyAction::fullscreen), chords({kF11, {257, 4}, {70, 10}}));
    EXPECT_EQ(b.of(KeyAction::gear6), chords({{54, 0}}));
    EXPECT_TRUE(b.of(KeyAction::gear_r).empty());
    EXPECT_TRUE(clash_free(b).empty()) << clash_free(b);
    EXPECT_STREQ(vl::key_action_name(KeyAction::gear_n), "gear_n");
    EXPECT_STREQ(vl::key_action_label(KeyAction::camera), "Camera (--drive)");
    // 23 is the first value past the last action, and -1 lies before the first. Both must give a
    // placeholder instead of reading outside the table.
    EXPECT_STREQ(vl::key_action_name(static_cast<KeyAction>(23)), "?");
    EXPECT_STREQ(vl::key_action_label(static_cast<KeyAction>(-1)), "?");
    // The gear selection counts from 0, so gear1 gives 0; -1 marks an action that selects no gear.
    EXPECT_EQ(vl::key_gear_select(KeyAction::gear1), 0);
    EXPECT_EQ(vl::key_gear_select(KeyAction::gear_n), 7);
    EXPECT_EQ(vl::key_gear_select(KeyAction::menu), -1);
    // The card and the camera may share a key, as may the menu and quit, and an action never
    // clashes with itself. The driving controls clash with the card and with each other.
    EXPECT_FALSE(vl::key_actions_clash(KeyAction::card, KeyAction::camera));
    EXPECT_FALSE(vl::key_actions_clash(KeyAction::menu, KeyAction::quit));
    EXPECT_FALSE(vl::key_actions_clash(KeyAction::gas, KeyAction::gas));
    EXPECT_TRUE(vl::key_actions_clash(KeyAction::card, KeyAction::gas));
    EXPECT_TRUE(vl::key_actions_clash(KeyAction::left, KeyAction::shift_up));
}

TEST(KeyBindings, HeldAndKeyEvents) {
    const KeyBindings b = vl::default_key_bindings();
    EXPECT_TRUE(b.is(KeyAction::menu, 256, 2)) << "a chord without modifiers takes any";
    EXPECT_FALSE(b.is(KeyAction::fullscreen, 257, 0)) << "Alt+Enter needs Alt";
    // A chord that names modifiers wants exactly those: Alt+Enter does not answer to
    // Shift+Alt+Enter.
    EXPECT_FALSE(b.is(KeyAction::fullscreen, 257, 4 | 1));
    // 16 lies outside the four known modifier bits, so it is masked off before the comparison.
    EXPECT_TRUE(b.is(KeyAction::fullscreen, 257, 4 + 16)) << "unknown modifier bits are ignored";
    EXPECT_FALSE(b.is(static_cast<KeyAction>(40), 256, 0));
    bool down[512] = {};
    EXPECT_FALSE(b.held(KeyAction::gas, down));
    down[265] = true;
    EXPECT_TRUE(b.held(KeyAction::gas, down));
    EXPECT_FALSE(b.held(KeyAction::brake, down));
    KeyBindings odd;
    odd.of(KeyAction::gas) = {{0, 0}, {600, 0}};  // keys outside 1..511 are never looked up
    // Entry 0 is set so that a lookup of key 0 would wrongly report the action as held. Key 600
    // would be read past the end of the 512 entries.
    down[0] = true;
    EXPECT_FALSE(odd.held(KeyAction::gas, down));
}

TEST(KeyBindings, BindTakesTheChordFromClashingActionsOnly) {
    KeyBindings b = vl::default_key_bindings();
    std::vector<KeyBindMove> moves;
    // C already belongs to the card, but that action does not clash with the camera, so nothing is
    // moved.
    ASSERT_TRUE(vl::key_bind(b, KeyAction::camera, 0, kC, &moves));
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(b.of(KeyAction::card), chords({kC})) << "the card and the camera may share C";

    ASSERT_TRUE(vl::key_bind(b, KeyAction::gas, 0, kC, &moves));
    // Gas gives up its first chord, W, for C. Both actions that held C receive W in exchange,
    // which is allowed because these two may share a key. The second chord of gas, Up, stays.
    expect_moves(moves, {{KeyAction::card, true, kW}, {KeyAction::camera, true, kW}});
    EXPECT_EQ(b.of(KeyAction::gas), chords({kC, kUp}));
    EXPECT_EQ(b.of(KeyAction::card), chords({kW}));
    EXPECT_EQ(b.of(KeyAction::camera), chords({kW}));
    EXPECT_TRUE(clash_free(b).empty()) << clash_free(b);

    // Without a chord to give in exchange the others lose theirs.
    b = vl::default_key_bindings();
    moves.clear();
    b.of(KeyAction::gas) = {kW};
    // Gas has one chord and the new one goes into the free second place. Nothing is displaced, so
    // there is nothing to hand over.
    ASSERT_TRUE(vl::key_bind(b, KeyAction::gas, 1, kC, &moves));
    expect_moves(moves, {{KeyAction::card, false, {}}, {KeyAction::camera, false, {}}});
    EXPECT_EQ(b.of(KeyAction::gas), chords({kW, kC}));
    EXPECT_TRUE(b.of(KeyAction::card).empty());
    EXPECT_TRUE(b.of(KeyAction::camera).empty());
}

TEST(KeyBindings, ThePauseMenuKeepsItsLastKey) {
    KeyBindings b = vl::default_key_bindings();
    const KeyBindings before = b;
    std::vector<KeyBindMove> moves;
    // The card has no second chord to give in exchange, so taking Escape would leave the menu
    // without a key. The whole edit is refused, even though quit could have lost its chord.
    EXPECT_FALSE(vl::key_bind(b, KeyAction::card, 1, kEsc, &moves));
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(b.lists, before.lists) << "a refused bind changes nothing";

    ASSERT_TRUE(vl::key_bind(b, KeyAction::menu, 1, kF10));
    // Now that F10 remains for the menu, Escape may be taken. Quit is not protected in this way
    // and ends up with no key.
    ASSERT_TRUE(vl::key_bind(b, KeyAction::card, 1, kEsc, &moves));
    expect_moves(moves, {{KeyAction::quit, false, {}}, {KeyAction::menu, false, {}}});
    EXPECT_EQ(b.of(KeyAction::card), chords({kC, kEsc}));
    EXPECT_TRUE(b.of(KeyAction::quit).empty());
    EXPECT_EQ(b.of(KeyAction::menu), chords({kF10}));

    // With a chord to give, the menu and quit trade Escape for it.
    b = vl::default_key_bindings();
    moves.clear();
    ASSERT_TRUE(vl::key_bind(b, KeyAction::gas, 0, kEsc, &moves));
    expect_moves(moves, {{KeyAction::quit, true, kW}, {KeyAction::menu, true, kW}});
    EXPECT_EQ(b.of(KeyAction::gas), chords({kEsc, kUp}));
    EXPECT_EQ(b.of(KeyAction::quit), chords({kW}));
    EXPECT_EQ(b.of(KeyAction::menu), chords({kW}));

    b = vl::default_key_bindings();
    EXPECT_FALSE(vl::key_unbind(b, KeyAction::menu, 0));
    EXPECT_EQ(b.of(KeyAction::menu), chords({kEsc}));
    // Removing something that is not there counts as success; false is kept for an edit that was
    // refused.
    EXPECT_TRUE(vl::key_unbind(b, KeyAction::menu, 1)) << "no secondary: nothing to do";
    ASSERT_TRUE(vl::key_bind(b, KeyAction::menu, 1, kF10));
    EXPECT_TRUE(vl::key_unbind(b, KeyAction::menu, 0));
    EXPECT_EQ(b.of(KeyAction::menu), chords({kF10})) << "the secondary becomes the primary";
    EXPECT_FALSE(vl::key_unbind(b, static_cast<KeyAction>(23), 0));
}

TEST(KeyBindings, PlacesWithinTheActionsOwnList) {
    KeyBindings b = vl::default_key_bindings();
    // The default list has three chords. Setting the second place leaves the first and the new
    // one, so Ctrl+Cmd+F is dropped along with Alt+Enter.
    ASSERT_TRUE(vl::key_bind(b, KeyAction::fullscreen, 1, kF9));
    EXPECT_EQ(b.of(KeyAction::fullscreen), chords({kF11, kF9})) << "a secondary keeps only the primary";

    // Putting the first chord into the second place must not store it twice, so Up moves to the
    // front.
    ASSERT_TRUE(vl::key_bind(b, KeyAction::gas, 1, kW));  // W is the primary: the two change places
    EXPECT_EQ(b.of(KeyAction::gas), chords({kUp, kW}));
    ASSERT_TRUE(vl::key_bind(b, KeyAction::gas, 0, {265, vl::kModShift}));  // same key: new modifiers
    EXPECT_EQ(b.of(KeyAction::gas), chords({{265, 1}, kW}));

    b.of(KeyAction::test) = {{84, 0}};
    // The two chords differ in their modifiers but overlap, as plain T takes any modifiers.
    // Keeping both would be redundant, so the list stays at one entry.
    ASSERT_TRUE(vl::key_bind(b, KeyAction::test, 1, {84, vl::kModCtrl}));
    EXPECT_EQ(b.of(KeyAction::test), chords({{84, 2}})) << "a secondary equal to the only chord replaces it";

    ASSERT_TRUE(vl::key_bind(b, KeyAction::gear_r, 1, {82, vl::kModShift}));
    EXPECT_EQ(b.of(KeyAction::gear_r), chords({{82, 1}})) << "an empty list takes a secondary as primary";
    // A chord without a key and an action outside the range are both refused.
    EXPECT_FALSE(vl::key_bind(b, KeyAction::gas, 0, {0, 0}));
    EXPECT_FALSE(vl::key_bind(b, static_cast<KeyAction>(-1), 0, kA));
}

// Cases where the plain swap rule would leave two clashing actions with one key.
TEST(KeyBindings, BindNeverLeavesAClash) {
    {  // an action holding two chords that both overlap the new one loses both
        KeyBindings b = vl::default_key_bindings();
        // Plain C overlaps Shift+C as well as Ctrl+C. The first is exchanged for W; the second is
        // removed without a further exchange, so that W stands in the list once.
        b.of(KeyAction::card) = {{67, vl::kModShift}, {67, vl::kModCtrl}};
        std::vector<KeyBindMove> moves;
        ASSERT_TRUE(vl::key_bind(b, KeyAction::gas, 0, kC, &moves));
        expect_moves(moves, {{KeyAction::card, true, kW}, {KeyAction::card, false, kW},
                             {KeyAction::camera, true, kW}});
        EXPECT_EQ(b.of(KeyAction::card), chords({kW}));
        EXPECT_TRUE(clash_free(b).empty()) << clash_free(b);
    }
    {  // the bound action keeps its old chord elsewhere in its list, so nobody may take it
        KeyBindings b = vl::default_key_bindings();
        // Shift+Up in the second place overlaps the new Up and has to go, and W takes its place.
        // As gas still holds W, handing it to the other action would create a clash, so that one
        // simply loses Ctrl+Up.
        b.of(KeyAction::gas) = {kW, {265, vl::kModShift}};
        b.of(KeyAction::test) = {{265, vl::kModCtrl}};
        ASSERT_TRUE(vl::key_bind(b, KeyAction::gas, 0, kUp));
        EXPECT_EQ(b.of(KeyAction::gas), chords({kUp, kW}));
        EXPECT_TRUE(b.of(KeyAction::test).empty());
        EXPECT_TRUE(clash_free(b).empty()) << clash_free(b);
    }
    {  // two clashing actions cannot both take the old chord
        KeyBindings b = vl::default_key_bindings();
        // Left and right clash with each other, and both overlap the new K. W goes to left, which
        // comes first; right gets nothing.
        b.of(KeyAction::left) = {{75, vl::kModShift}};
        b.of(KeyAction::right) = {{75, vl::kModCtrl}};
        ASSERT_TRUE(vl::key_bind(b, KeyAction::gas, 0, kK));
        EXPECT_EQ(b.of(KeyAction::left), chords({kW}));
        EXPECT_TRUE(b.of(KeyAction::right).empty());
        EXPECT_TRUE(clash_free(b).empty()) << clash_free(b);
    }
}

TEST(KeyBindings, RandomEditsStayClashFree) {
    // The pool is small and full of overlaps, such as Up with Shift+Up and Enter with Alt+Enter,
    // so that random edits collide often.
    const KeyChord pool[] = {kA, kC, kW, kEsc, kUp, {265, 1}, {265, 2}, {49, 0}, kF11, {257, 4}, kEnter,
                             {257, 1}, kF10};
    // The fixed seed lets the same build repeat a failing run step by step.
    std::mt19937 rng(8);
    KeyBindings b = vl::default_key_bindings();
    for (int step = 0; step < 4000; ++step) {
        const auto a = static_cast<KeyAction>(rng() % vl::kKeyActionCount);
        const int op = static_cast<int>(rng() % 10);
        // Out of ten draws, seven bind, two unbind and one restores a default. The results are
        // ignored because a refusal is a valid outcome; what counts is the state after it.
        if (op < 7) vl::key_bind(b, a, static_cast<int>(rng() % 2), pool[rng() % std::size(pool)]);
        else if (op < 9) vl::key_unbind(b, a, static_cast<int>(rng() % 2));
        else vl::key_restore_default(b, a);
        // Checked after each step, so a failure names the edit that broke the rules and not a
        // later one.
        ASSERT_TRUE(clash_free(b).empty()) << "after step " << step << ": " << clash_free(b);
    }
}

TEST(KeyBindings, RestoringDefaultsTakesThemFromOthers) {
    KeyBindings b = vl::default_key_bindings();
    b.of(KeyAction::fullscreen).clear();
    // Plain Enter overlaps the default Alt+Enter, so gas must lose it but may keep W.
    b.of(KeyAction::gas) = {kW, kEnter};
    b.of(KeyAction::test) = {{257, vl::kModShift}};  // Shift+Enter does not overlap Alt+Enter
    b.of(KeyAction::view) = {kF11};
    b.of(KeyAction::camera) = {kF11, {70, vl::kModCtrl | vl::kModCmd}};
    std::vector<KeyBindMove> moves;
    ASSERT_TRUE(vl::key_restore_default(b, KeyAction::fullscreen, &moves));
    // Restoring hands out nothing in exchange, so each move is a loss and carries the chord that
    // was taken. Camera appears twice because it held two of the three defaults.
    expect_moves(moves, {{KeyAction::gas, false, kEnter},
                         {KeyAction::view, false, kF11},
                         {KeyAction::camera, false, kF11},
                         {KeyAction::camera, false, {70, 10}}});
    EXPECT_EQ(b.of(KeyAction::fullscreen), chords({kF11, {257, 4}, {70, 10}}));
    EXPECT_EQ(b.of(KeyAction::gas), chords({kW}));
    EXPECT_EQ(b.of(KeyAction::test), chords({{257, 1}}));
    EXPECT_TRUE(b.of(KeyAction::camera).empty());

    b = vl::default_key_bindings();
    // The menu's sole key overlaps Alt+Enter, one of the defaults to restore, so the whole restore
    // is refused and not even F11 is put back.
    b.of(KeyAction::menu) = {kEnter};
    b.of(KeyAction::fullscreen).clear();
    const KeyBindings before = b;
    moves.clear();
    EXPECT_FALSE(vl::key_restore_default(b, KeyAction::fullscreen, &moves));
    EXPECT_EQ(b.lists, before.lists);
    EXPECT_TRUE(moves.empty());

    // The rule protects the last key from being taken; a menu that had none beforehand does not
    // block edits to other actions. gear_r has no default chord, so restoring it empties its list.
    b.of(KeyAction::menu).clear();  // already without keys (as a configuration may leave it)
    b.of(KeyAction::gear_r) = {kC};
    EXPECT_TRUE(vl::key_restore_default(b, KeyAction::gear_r));
    EXPECT_TRUE(b.of(KeyAction::gear_r).empty());
}

}  // namespace
