// The line editor: positions, filtering, undo grouping, keys, clipboard, mouse and drawing.
#include <gtest/gtest.h>

#include <string>

#include "overlay/text_field.h"
#include "platform/keys.h"
#include "ui/ui_font.h"

namespace vl {
namespace {

// Seconds, moved by hand. SetUp puts it back to 100 so that no test inherits another's time.
double g_now = 100;
double fake_clock() { return g_now; }

window::Event key_event(int code, uint32_t mods = 0) {
    window::Event e;
    e.type = window::EventType::key_down;
    e.key_code = code;
    e.modifiers = mods;
    return e;
}

window::Event char_event(uint32_t code, uint32_t mods = 0) {
    window::Event e;
    e.type = window::EventType::char_;
    e.char_code = code;
    e.modifiers = mods;
    return e;
}

// The handlers' results read the same way throughout: 0 leaves the event to the caller, 1 takes it
// without changing the text, and 2 means the text changed.
class Field : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 100;
        f.text = &text;
        f.clock = fake_clock;
        // The hooks go first, or the empty string below would be handed to a writer that an
        // earlier test had installed.
        text_clipboard_hooks(nullptr, nullptr);
        text_clipboard_set("");
    }
    // Returns the result of the last character alone, or 0 for an empty string. Bytes are sent one
    // by one as code points, so this suits ASCII; the cast keeps a negative char from turning into
    // a huge code.
    int type(const std::string& s) {
        int r = 0;
        for (const char c : s) r = f.chr(char_event(uint8_t(c)));
        return r;
    }
    // Writes the string and both positions directly, so no undo step is recorded and nothing
    // checks that the positions are valid.
    void set(const std::string& s, uint64_t cursor, uint64_t anchor) {
        text = s;
        f.cursor = cursor;
        f.anchor = anchor;
    }
    // The field edits this string in place through its pointer, so a test can read the outcome
    // here after each call.
    std::string text;
    TextField f;
};

TEST_F(Field, PositionsStayOnCodePointStarts) {
    set("a\xC3\xA9\xE4\xB8\xAD" "b", 3, 5);  // a é 中 b: offsets 0 1 3 6 7
    f.clamp();
    EXPECT_EQ(f.cursor, 3u);
    EXPECT_EQ(f.anchor, 3u);  // 5 is inside 中
    // A position beyond the end comes back to the length, 7, which is a valid place for the cursor
    // after the last character.
    f.cursor = 99;
    f.clamp();
    EXPECT_EQ(f.cursor, 7u);
    EXPECT_EQ(f.prev_cp(6), 3u);
    EXPECT_EQ(f.prev_cp(3), 1u);
    EXPECT_EQ(f.prev_cp(0), 0u);
    EXPECT_EQ(f.next_cp(1), 3u);
    EXPECT_EQ(f.next_cp(6), 7u);
    EXPECT_EQ(f.next_cp(70), 7u);
    EXPECT_EQ(TextField::chars(text), 4u);
    // Broken bytes move by the continuation rule and never leave the text.
    set("\x80\x80x\xE4", 0, 0);
    // From 0 the step also passes the second continuation byte and stops at the x. From 3, the
    // lead byte announces two more bytes that do not exist, so the step ends at the length, 4.
    EXPECT_EQ(f.next_cp(0), 2u);
    EXPECT_EQ(f.next_cp(2), 3u);
    EXPECT_EQ(f.next_cp(3), 4u);
    EXPECT_EQ(f.word_right(0), 3u);  // the lone lead byte at the end is no letter
}

TEST_F(Field, WordMovesStopAtWordStartsAndEnds) {
    set("hello, world", 12, 12);
    EXPECT_EQ(f.key(key_event(key::kLeft, kModAlt)), 1);
    EXPECT_EQ(f.cursor, 7u);  // before "world"
    f.key(key_event(key::kLeft, kModCtrl));  // Control without Command moves by words too
    EXPECT_EQ(f.cursor, 0u);
    // Rightward moves stop at the end of a word and leftward ones at its start: from 5 the comma
    // and space are skipped and "world" is crossed to 12, while going left from 12 stopped at 7.
    EXPECT_EQ(f.word_right(0), 5u);
    EXPECT_EQ(f.word_right(5), 12u);
    set("snake_case und\xC3\xA9 x", 0, 0);
    EXPECT_EQ(f.word_right(0), 10u);  // the underscore joins
    EXPECT_EQ(f.word_right(10), 16u);  // é counts as a letter
    // A digits field counts as one single word whatever it holds, so left from 12 goes to 0 and
    // right from 3 to the end at 18.
    f.kind = TextField::kDigits;
    EXPECT_EQ(f.word_left(12), 0u);
    EXPECT_EQ(f.word_right(3), text.size());
}

// Malformed bytes fare differently by kind: free text keeps them, while a digits field drops them
// and still finds the digits around them.
TEST_F(Field, AcceptFiltersByKind) {
    struct Case {
        TextField::Kind kind;
        std::string in, out;
    } cases[] = {
        {TextField::kDigits, "12a3\xEF\xBC\x94\xEF\xBC\x95", "12345"},   // full-width 4 and 5 as ASCII
        {TextField::kDigits, "\xEF\xBC\xA1", ""},                         // full-width A
        {TextField::kAnyText, "a\tb\x7F" "c\xC2\x85" "d", "abcd"},        // controls (C0, DEL, C1)
        {TextField::kAnyText, "x\xE2\x80\xA8y\xEF\x9C\x80z", "xyz"},      // line separator, function-key range
        {TextField::kAnyText, "\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {TextField::kAnyText, "a\xE4\xB8" "b\xC0\xAF" "c\xED\xA0\x80" "d\xFF",
         "a\xE4\xB8" "b\xC0\xAF" "c\xED\xA0\x80" "d\xFF"},  // not UTF-8: kept byte for byte
        {TextField::kDigits, "1\xFF" "2\xC0\xAF", "12"},
    };
    for (const Case& c : cases) {
        f.kind = c.kind;
        EXPECT_EQ(f.accept(c.in), c.out) << c.in;
    }
}

TEST_F(Field, TypingRespectsTheLimitAndModifiers) {
    f.max_chars = 3;
    EXPECT_EQ(type("ab"), 2);
    // The limit counts characters, not bytes: this third one makes the text five bytes long and
    // fills the field, so the x after it is refused.
    EXPECT_EQ(f.chr(char_event(0x4E2D)), 2);
    EXPECT_EQ(f.chr(char_event('x')), 1) << "full";
    EXPECT_EQ(text, "ab\xE4\xB8\xAD");
    // The cursor is still at the end, so this selects the three characters. Their removal is
    // counted before the limit is applied, which makes room for the z.
    f.anchor = 0;  // a selection is replaced even when full
    EXPECT_EQ(f.chr(char_event('z')), 2);
    EXPECT_EQ(text, "z");
    // Characters typed with Control or Command held are consumed without being inserted, as are a
    // control code and a value above the last code point, 0x10FFFF.
    EXPECT_EQ(f.chr(char_event('q', kModCtrl)), 1);
    EXPECT_EQ(f.chr(char_event('q', kModSuper)), 1);
    EXPECT_EQ(f.chr(char_event(7)), 1);
    EXPECT_EQ(f.chr(char_event(0x110000)), 1);
    EXPECT_EQ(text, "z");
    f.kind = TextField::kDigits;
    f.max_chars = 10;
    // Stored as the ASCII 7, so the text grows by one byte and not three.
    EXPECT_EQ(f.chr(char_event(0xFF17)), 2);  // full-width 7
    EXPECT_EQ(f.chr(char_event('k')), 1);
    EXPECT_EQ(text, "z7");
}

TEST_F(Field, PastingIntoADigitsFieldAtItsLengthReplacesEverything) {
    f.kind = TextField::kDigits;
    f.max_chars = 20;
    set("999", 1, 1);
    // Filtering comes before counting: without its spaces the input has exactly 20 digits, the
    // field's limit, so the old 999 goes although the cursor stood inside it and nothing was
    // selected.
    EXPECT_EQ(f.paste("1234 5678 9012 3456 7890"), 2);
    EXPECT_EQ(text, "12345678901234567890");
    EXPECT_EQ(f.cursor, 20u);
    // 19 digits take the normal road: inserted at the cursor, cut to the room left.
    set("999", 1, 1);
    // Three of the 20 places are taken, leaving 17: the first 17 digits go in after the leading 9
    // and the last two are dropped.
    EXPECT_EQ(f.paste("1234567890123456789"), 2);
    EXPECT_EQ(text, "9" "12345678901234567" "99");
    EXPECT_EQ(TextField::chars(text), 20u);
    // Nothing is left after filtering, so the text stays as it is and the result is 1.
    EXPECT_EQ(f.paste("abc"), 1);
    f.kind = TextField::kAnyText;
    set("ab", 2, 2);
    // Outer spaces are trimmed and the inner one kept. Input made of spaces alone trims to nothing
    // and changes nothing.
    EXPECT_EQ(f.paste("  x y  "), 2);
    EXPECT_EQ(text, "abx y");
    EXPECT_EQ(f.paste("   "), 1);
}

// The undo list holds the text as it was before each step, so its size is the number of steps that
// can be taken back.
TEST_F(Field, QuickTypingIsOneUndoStepAndPausesMovesOrDeletesStartNewOnes) {
    type("abc");
    EXPECT_EQ(f.undo.size(), 1u);
    g_now += 0.5;
    type("d");
    EXPECT_EQ(f.undo.size(), 1u);
    // The gap is measured from the last typed character: d came 0.5 s after abc and joined them, e
    // comes 1.0 s after d and does not.
    g_now += 1.0;  // a pause of a second
    type("e");
    EXPECT_EQ(f.undo.size(), 2u);
    f.key(key_event(key::kLeft));
    f.key(key_event(key::kRight));  // back at the end, but a move has happened ...
    type("f");
    EXPECT_EQ(f.undo.size(), 2u) << "... the cursor is where typing left it, so it joins";
    f.key(key_event(key::kLeft));
    type("g");  // typed elsewhere: a new step
    EXPECT_EQ(f.undo.size(), 3u);
    f.key(key_event(key::kBackspace));
    type("h");
    EXPECT_EQ(f.undo.size(), 5u) << "Backspace is its own step and the typing after it another";
    EXPECT_EQ(text, "abcdehf");

    // The five snapshots are "", "abcd", "abcdef", "abcdegf" and "abcdef", taken back from the
    // last to the first. Command and Control both undo, and once the list is empty the key is
    // still taken but reports 1.
    EXPECT_EQ(f.key(key_event('Z', kModCtrl)), 2);
    EXPECT_EQ(text, "abcdef");
    EXPECT_EQ(f.key(key_event('Z', kModCtrl)), 2);
    EXPECT_EQ(text, "abcdegf");
    f.key(key_event('Z', kModSuper));
    f.key(key_event('Z', kModCtrl));
    f.key(key_event('Z', kModCtrl));
    EXPECT_EQ(text, "");
    EXPECT_EQ(f.key(key_event('Z', kModCtrl)), 1);
}

TEST_F(Field, SixtyFiveEditsKeepSixtyFourSnapshots) {
    // The clock stands still here, yet every paste is a step of its own: joining is for typing.
    // The snapshots have 0 to 64 characters, and dropping the first leaves "a" in front.
    for (int i = 0; i < 65; ++i) f.paste(std::string(1, char('a' + i % 26)));
    EXPECT_EQ(f.undo.size(), 64u);
    EXPECT_EQ(f.undo.front().text, "a") << "the oldest (the empty text) went";
}

// A plain arrow is handed on, with both positions untouched, when the cursor has no room that way
// or the whole text is selected. With Shift the field keeps the key even at the edge, so extending
// a selection does not lose the focus. A partial selection collapses to the side the arrow points
// to.
TEST_F(Field, ArrowKeysHandTheFocusOnAtTheEdges) {
    struct Case {
        std::string text;
        uint64_t cursor, anchor;
        int key;
        uint32_t mods;
        int result;
        uint64_t cursor_after, anchor_after;
    } cases[] = {
        {"", 0, 0, key::kLeft, 0, 0, 0, 0},
        {"abc", 0, 0, key::kLeft, 0, 0, 0, 0},
        {"abc", 0, 0, key::kLeft, kModShift, 1, 0, 0},
        {"abc", 3, 3, key::kRight, 0, 0, 3, 3},
        {"abc", 3, 0, key::kLeft, 0, 0, 3, 0},  // everything selected
        {"abcd", 3, 1, key::kLeft, 0, 1, 1, 1},  // to the selection's start
        {"abcd", 1, 3, key::kRight, 0, 1, 3, 3},
        {"abcd", 2, 2, key::kRight, kModShift, 1, 3, 2},
        {"abcd", 2, 2, key::kLeft, kModSuper, 1, 0, 0},
        {"abcd", 2, 2, key::kRight, kModSuper | kModShift, 1, 4, 2},
        {"abcd", 2, 2, key::kEnd, kModShift, 1, 4, 2},
        {"abcd", 2, 2, key::kHome, 0, 1, 0, 0},
        {"abcd", 2, 2, key::kSpace, 0, 1, 2, 2},
        {"abcd", 2, 2, key::kUp, 0, 0, 2, 2},
        {"abcd", 2, 2, key::kF1, kModCtrl, 1, 2, 2},
    };
    for (const Case& c : cases) {
        set(c.text, c.cursor, c.anchor);
        EXPECT_EQ(f.key(key_event(c.key, c.mods)), c.result) << c.text << " key " << c.key;
        EXPECT_EQ(f.cursor, c.cursor_after) << c.text << " key " << c.key;
        EXPECT_EQ(f.anchor, c.anchor_after) << c.text << " key " << c.key;
    }
}

// Without a selection the modifier picks the range: Alt or Control reaches to the word boundary,
// Command to the start or end of the text. With one, just the selection goes: removing 1 to 5 from
// "one two" leaves "owo". A key with nothing to delete is taken and answers 1.
TEST_F(Field, DeletingByCharacterWordSelectionAndLine) {
    struct Case {
        std::string text;
        uint64_t cursor, anchor;
        int key;
        uint32_t mods;
        std::string after;
        int result;
    } cases[] = {
        {"ab\xE4\xB8\xAD", 5, 5, key::kBackspace, 0, "ab", 2},
        {"abc", 0, 0, key::kBackspace, 0, "abc", 1},
        {"abc", 3, 3, key::kDelete, 0, "abc", 1},
        {"abc", 1, 1, key::kDelete, 0, "ac", 2},
        {"one two", 7, 7, key::kBackspace, kModAlt, "one ", 2},
        {"one two", 0, 0, key::kDelete, kModCtrl, " two", 2},
        {"one two", 4, 4, key::kBackspace, kModSuper, "two", 2},
        {"one two", 3, 3, key::kDelete, kModSuper, "one", 2},
        {"one two", 1, 5, key::kBackspace, kModSuper, "owo", 2},  // a selection goes first
    };
    for (const Case& c : cases) {
        set(c.text, c.cursor, c.anchor);
        EXPECT_EQ(f.key(key_event(c.key, c.mods)), c.result) << c.text;
        EXPECT_EQ(text, c.after) << c.text;
    }
}

TEST_F(Field, ClipboardThroughHooksOrMemory) {
    set("hello world", 6, 11);
    EXPECT_EQ(f.key(key_event('C', kModCtrl)), 1);
    EXPECT_EQ(text_clipboard_get(), "world");
    // Collapsing the selection makes copy take the whole text. Cut does not share that fallback,
    // so a stray Control-X cannot empty the field.
    f.anchor = f.cursor;
    f.key(key_event('C', kModSuper));  // nothing selected: all of it
    EXPECT_EQ(text_clipboard_get(), "hello world");
    EXPECT_EQ(f.key(key_event('X', kModCtrl)), 1) << "no selection: nothing cut";
    EXPECT_EQ(text, "hello world");
    f.anchor = 0;
    f.cursor = 6;
    EXPECT_EQ(f.key(key_event('X', kModCtrl)), 2);
    EXPECT_EQ(text, "world");
    EXPECT_EQ(text_clipboard_get(), "hello ");
    f.key(key_event(key::kEnd));
    // The clipboard still holds "hello " with its space; the trimming happens on paste, not on
    // copy.
    EXPECT_EQ(f.key(key_event('V', kModCtrl)), 2);
    EXPECT_EQ(text, "worldhello");  // pasted text loses its outer spaces
    EXPECT_EQ(f.key(key_event('A', kModCtrl)), 1);
    EXPECT_EQ(f.selection(), "worldhello");

    std::string system = "from the system";
    std::string written;
    // Both closures refer to locals of this test, so the hooks must be removed before it returns.
    text_clipboard_hooks([&] { return system; }, [&](const std::string& s) { written = s; });
    f.key(key_event('C', kModCtrl));
    EXPECT_EQ(written, "worldhello");
    // Copying left everything selected, so the paste replaces the whole text. It takes what the
    // reading hook returns, not what was just copied.
    f.key(key_event('V', kModCtrl));
    EXPECT_EQ(text, "from the system");
    text_clipboard_hooks(nullptr, nullptr);
}

// A field with no string attached must be harmless to call: events are left to the caller, and
// drawing adds nothing even when it has the focus.
TEST_F(Field, WithoutAStringNothingHappens) {
    TextField none;
    EXPECT_EQ(none.key(key_event(key::kLeft)), 0);
    EXPECT_EQ(none.chr(char_event('a')), 0);
    EXPECT_EQ(none.paste("x"), 0);
    EXPECT_FALSE(none.press(0, 0, false, false, 1));
    Overlay o;
    none.draw(o, 0, 0, 100, 30, 4, 20, true, 1, {});
    EXPECT_TRUE(o.quads.empty());
}

// ---------------------------------------------------------------------------------------------------------
// Mouse and drawing, with a font whose every glyph is 10 wide.

UiFont* fixed_font(int index) {
    // Built on the first call and shared by the tests that follow, so the returned pointer stays
    // valid. With one advance for the printable ASCII range, boundary positions can be worked out
    // by hand.
    static UiFont f = [] {
        UiFont u;
        u.size = 20;
        UiGlyph g;
        g.advance = 10;
        for (uint32_t c = 32; c < 127; ++c) u.glyphs[c] = g;
        u.glyphs[0x4E2D] = g;
        return u;
    }();
    // Other font indexes have no font here, so code that asks for one gets null.
    return index == 5 || index == 2 ? &f : nullptr;
}

class DrawnField : public Field {
protected:
    void SetUp() override {
        // The base set-up attaches the string and the clock; without it the field would ignore
        // presses and draw nothing.
        Field::SetUp();
        o.font_source = fixed_font;
    }
    Overlay o;
};

TEST_F(DrawnField, ClicksCountIntoDoubleAndTripleClicks) {
    set("ab cd ef", 0, 0);
    // A press is resolved against the box and boundaries that the last draw stored, so drawing has
    // to come first and again after the text changes.
    f.draw(o, 100, 50, 200, 30, 5, 20, true, g_now, {});
    // Boundary i sits at 105 + 10 i.
    ASSERT_EQ(f.xs.size(), 9u);
    EXPECT_FLOAT_EQ(f.xs[2], 125);
    EXPECT_FALSE(f.press(99, 60, false, false, 1.0)) << "outside the box";
    // The nearest boundary wins: 124 is one short of boundary 2 at 125.
    EXPECT_TRUE(f.press(124, 60, false, false, 1.0));
    EXPECT_EQ(f.cursor, 2u);
    EXPECT_TRUE(f.pressed);
    // Soon enough and near enough to count as a second click. From boundary 2 the word moves give
    // 0 to the left and 5 to the right, so both words beside the space are selected.
    EXPECT_TRUE(f.press(126, 61, false, false, 1.2));  // a double click between "ab" and the space
    EXPECT_EQ(f.anchor, 0u);
    EXPECT_EQ(f.cursor, 5u);
    EXPECT_EQ(f.selection(), "ab cd");
    // Cleared so that moving the mouse before the release cannot drag the new selection apart.
    EXPECT_FALSE(f.pressed);
    f.press(126, 61, false, false, 1.4);
    EXPECT_EQ(f.selection(), "ab cd ef");
    f.press(126, 61, false, false, 1.6);
    EXPECT_EQ(f.clicks, 4);
    EXPECT_EQ(f.selection(), "ab cd ef") << "a fourth quick click still selects all";
    // The gap is 0.6 s, against 0.2 s for the clicks that were counted together. The next press is
    // quick enough but 15 units away, and it also starts again at one.
    f.press(126, 61, false, false, 2.2);  // too late: a single click
    EXPECT_EQ(f.clicks, 1);
    f.press(141, 61, false, false, 2.3);  // too far: a single click
    EXPECT_EQ(f.clicks, 1);
    EXPECT_EQ(f.cursor, 4u);
    f.press(164, 61, true, false, 5);  // shift extends
    EXPECT_EQ(f.anchor, 4u);
    EXPECT_EQ(f.cursor, 6u);
}

TEST_F(DrawnField, APressThatSelectsAllWaitsForARealDrag) {
    set("abcdef", 0, 0);
    f.draw(o, 0, 0, 200, 30, 0, 20, true, g_now, {});
    // The fourth argument asks for select-all. The boundary under the pointer, 2, is needed later,
    // should the press turn into a drag.
    f.press(20, 10, false, true, 1);
    EXPECT_TRUE(f.select_pending);
    EXPECT_EQ(f.selection(), "abcdef");
    f.drag(22, 10);
    EXPECT_EQ(f.selection(), "abcdef") << "moved less than 4";
    // Now 21 units from the press, the drag replaces the full selection with one from the pressed
    // boundary, 2, to the one under the pointer, 4.
    f.drag(41, 10);
    EXPECT_FALSE(f.select_pending);
    EXPECT_EQ(f.anchor, 2u);
    EXPECT_EQ(f.cursor, 4u);
    // Stands for the button's release, after which drags are ignored.
    f.pressed = false;
    f.drag(60, 10);
    EXPECT_EQ(f.cursor, 4u);

    // A select-all press that saw no drag leaves nothing pending for the next press: a shift-click and a
    // drag from there keep the anchor the shift-click kept.
    f.press(20, 10, false, true, 5);
    f.pressed = false;
    f.move_to(1, false);
    f.press(50, 10, true, false, 7);
    EXPECT_EQ(f.cursor, 5u);
    // A pending flag left over from the earlier press would restart the selection at a pressed
    // boundary; instead the anchor stays at 1 and the cursor alone follows to 6.
    f.drag(61, 10);
    EXPECT_EQ(f.anchor, 1u);
    EXPECT_EQ(f.cursor, 6u);
}

TEST_F(DrawnField, DoubleClicksInEmptyOrDigitFieldsSelectEverything) {
    set("", 0, 0);
    f.draw(o, 0, 0, 200, 30, 0, 20, true, g_now, {});
    f.press(5, 5, false, false, 1);
    f.press(5, 5, false, false, 1.1);
    EXPECT_EQ(f.anchor, 0u);
    EXPECT_EQ(f.cursor, 0u);
    f.kind = TextField::kDigits;
    set("12 34", 0, 0);
    f.draw(o, 0, 0, 200, 30, 0, 20, true, g_now, {});
    // The pause since 1.1 starts a new count. The space in the text does not limit the double
    // click, because a digits field is one word.
    f.press(5, 5, false, false, 3);
    f.press(5, 5, false, false, 3.1);
    EXPECT_EQ(f.selection(), "12 34");
}

TEST_F(DrawnField, GroupsShowSpacesAndShiftTheBoundaries) {
    f.kind = TextField::kDigits;
    f.group = 4;
    set("12345678", 8, 8);
    // The argument is how many digits to show. A space appears once a digit follows a full group,
    // so four digits have no trailing space and five do.
    EXPECT_EQ(f.display(8), "1234 5678");
    EXPECT_EQ(f.display(4), "1234");
    EXPECT_EQ(f.display(5), "1234 5");
    f.draw(o, 0, 0, 300, 30, 0, 20, false, g_now, {});
    // Boundary 4 stays left of the space and boundary 5 lies behind five digits and one space, six
    // advances of 10. The text itself holds no spaces, so the cursor still counts digits.
    EXPECT_FLOAT_EQ(f.xs[4], 40);
    EXPECT_FLOAT_EQ(f.xs[5], 60) << "the space before the fifth digit";
    EXPECT_FLOAT_EQ(f.xs[8], 90);
}

TEST_F(DrawnField, LongTextScrollsToKeepTheCaretInView) {
    set("abcdefghijklmnopqrst", 20, 20);  // 200 wide in a field of 100 - 4
    f.draw(o, 0, 0, 100, 30, 0, 20, true, g_now, {});
    // Showing the end takes a scroll of at least 200 - 96 = 104, which moves up to the next letter
    // boundary, 110. The end then lies at 200 - 110 = 90.
    EXPECT_FLOAT_EQ(f.scroll, 110) << "snapped to the boundary at the left edge";
    EXPECT_FLOAT_EQ(f.xs[20], 90);
    // Visible text: "lmnopqrst" drawn from the field's left; the caret right of the last letter.
    ASSERT_GE(o.quads.size(), 1u);
    const Overlay::Quad& caret = o.quads.back();
    EXPECT_FLOAT_EQ(caret.x0, 91);
    EXPECT_FLOAT_EQ(caret.x1 - caret.x0, 2);
    o.quads.clear();
    // Both positions move, so no selection appears, and the scroll has to follow the caret back to
    // the start.
    f.cursor = f.anchor = 0;
    f.draw(o, 0, 0, 100, 30, 0, 20, true, g_now, {});
    EXPECT_FLOAT_EQ(f.scroll, 0);
    // The caret blinks: shown 0.6 s of every second after the last move.
    o.quads.clear();
    // 0.7 s after the last move falls in the hidden part of the second. The caret is recognised by
    // its size, 2 by 23, so these numbers must follow the drawing code.
    f.draw(o, 0, 0, 100, 30, 0, 20, true, f.blink + 0.7, {});
    for (const Overlay::Quad& q : o.quads) EXPECT_FALSE(q.x1 - q.x0 == 2 && q.y1 - q.y0 == 23);
}

TEST_F(DrawnField, TheSelectionIsHighlightedWithinTheVisiblePart) {
    set("abcdef", 1, 4);
    f.draw(o, 10, 0, 200, 30, 5, 20, true, g_now, {});
    ASSERT_FALSE(o.quads.empty());
    // The band is added before anything else, so that the text lies on top of it. Text starts at
    // 10 + 5 = 15, which puts boundaries 1 and 4 at 25 and 55; the band reaches 2 further on both
    // sides, from 23 to 57.
    const Overlay::Quad& band = o.quads.front();
    EXPECT_FLOAT_EQ(band.x0, 15 + 10 - 2);
    EXPECT_FLOAT_EQ(band.x1, 15 + 40 + 2);
    EXPECT_FLOAT_EQ(band.color.b, 0.62f);
    // Drawing appends to the list, so the first band must go before checking that the unfocused
    // field adds none.
    o.quads.clear();
    f.draw(o, 10, 0, 200, 30, 5, 20, false, g_now, {});
    for (const Overlay::Quad& q : o.quads) EXPECT_NE(q.color.b, 0.62f) << "no highlight without the focus";
}

}  // namespace
}  // namespace vl
