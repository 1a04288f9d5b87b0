// The pause menu's picture: text fitting, the binding pages' scrolling, the main page's rows, help and
// prompts, and the confirm dialog, read back from the overlay's queued quads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "input/pad_poll.h"
#include "input/pause_menu.h"
#include "input/prompt_icons.h"
#include "overlay/overlay.h"
#include "overlay/pause_draw.h"
#include "ui/ui_font.h"

namespace vl {
namespace {

// A font whose every printable ASCII glyph is `advance` font pixels wide and one texel big at texel x = its
// code, so that the queued quads tell which text was drawn where.
GpuTexture g_page;
UiFont g_font;

// The index is ignored, so text in any font the menu asks for goes through g_font and texts() can
// read all of it back. The pointer stays the same when make_font() refills the object, which lets
// a test change the letter width between two draws.
UiFont* test_font(int) { return &g_font; }

void make_font(float advance) {
    g_page.width = 256;
    g_page.height = 1;
    g_font = UiFont{};
    g_font.size = 10;
    for (uint32_t c = 32; c < 127; ++c) {
        UiGlyph g;
        g.x = c;
        // The blank gets a picture as well: without a quad of its own it would be missing from the
        // strings texts() rebuilds, and "Back to the game." would not be found.
        g.width = g.height = 1;
        g.advance = advance;
        g.texture = &g_page;
        g_font.glyphs[c] = g;
    }
}

struct Text {
    std::string s;
    float x, y;  // the first glyph's top-left corner: (x, y + size) of the drawn text
    OverlayColor c;
};

// Consecutive glyph quads on one line in one colour make one text.
std::vector<Text> texts(const Overlay& o) {
    // A text ends at a non-glyph quad or where the top edge, red or alpha changes. Green, blue and
    // horizontal gaps are not compared, so neighbouring texts on one line that differ only in
    // those come back as one string.
    std::vector<Text> out;
    bool open = false;
    for (const Overlay::Quad& q : o.quads) {
        if (!q.is_glyph) {
            open = false;
            continue;
        }
        // Undoes the division by the page width of 256: 'A' sits at texel 65, so its left edge is
        // 65/256 and rounds back to 65.
        const char ch = static_cast<char>(std::lround(q.tu0 * 256));
        if (open && out.back().y == q.y0 && out.back().c.r == q.color.r && out.back().c.a == q.color.a) {
            out.back().s += ch;
        } else {
            out.push_back({std::string(1, ch), q.x0, q.y0, q.color});
            open = true;
        }
    }
    return out;
}

bool has_text(const std::vector<Text>& list, const std::string& s) {
    for (const Text& t : list)
        if (t.s == s) return true;
    return false;
}

TEST(PauseDraw, FitTextCutsWholeCharactersOnly) {
    // One unit a byte makes the limits below byte counts. At 20, five Japanese characters and the
    // dots take 15 + 3 = 18, while a sixth would make 21.
    const TextWidth bytes = [](const std::string& s) { return static_cast<float>(s.size()); };
    struct Case {
        std::string text;
        float limit;
        std::string want;
    };
    const Case cases[] = {
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghij", 7, "abcd..."},
        {"abcd", 1, "abcd"},  // under 5 bytes it stays
        // 24 bytes of Japanese: each cut moves back to a character's first byte.
        {"日本語のテキスト", 20, "日本語のテ..."},
        {"日本語のテキスト", 1, "..."},
    };
    for (const Case& c : cases) EXPECT_EQ(fit_text(c.text, c.limit, bytes), c.want) << c.text << " " << c.limit;
}

TEST(PauseDraw, TheSelectionStaysOnTheNinthLineWhileTheListScrolls) {
    // Each case is cursor, row count and expected first row, with 17 rows in view. Cursor 20 of 40
    // gives 20 - 8 = 12; cursor 39 would give 31 but stops at 40 - 17 = 23, so that the last page
    // stays full.
    const int cases[][3] = {{0, 40, 0}, {8, 40, 0}, {9, 40, 1}, {20, 40, 12}, {39, 40, 23}, {20, 25, 8}, {4, 5, 0}};
    for (const auto& c : cases) EXPECT_EQ(pause_first_row(c[0], c[1]), c[2]) << c[0] << " of " << c[1];
}

class PauseDrawMenu : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VL_PROMPT_DIR", dir.file("no-prompts").c_str(), 1);  // no glyph pictures: labels only
        prompt_sheets_reset();
        pad_poll_reset();
        // The fake backend adds no pads, so the result does not depend on what is plugged into the
        // machine running the test.
        pad_backend_fake([](std::vector<PadRaw>&) {});
        make_font(10);
        o.font_source = test_font;
        menu.setup(&options, dir.file("vorlyn.ini"));
        // The session is read at each call, so a test may still change it after SetUp.
        menu.hooks.session = [this] { return session; };
        menu.show(PauseMenu::Main, false);
    }
    void TearDown() override {
        menu.shown = false;
        pad_backend_fake(nullptr);
        pad_poll_reset();
        unsetenv("VL_PROMPT_DIR");
    }
    std::vector<Text> draw() {
        // Nothing here flushes the overlay, so quads of an earlier draw would otherwise be counted
        // again.
        o.quads.clear();
        menu.draw(o);
        return texts(o);
    }
    // Prompt labels (white) along the bottom bar.
    std::vector<std::string> prompts(const std::vector<Text>& list) {
        std::vector<std::string> out;
        for (const Text& t : list)
            if (t.y > 688 && t.c.r == 1 && t.c.g == 1) out.push_back(t.s);
        return out;
    }
    // Counts in the quads of the latest draw() only; alpha is not compared.
    int quads_coloured(float r, float g, float b) const {
        int n = 0;
        for (const Overlay::Quad& q : o.quads)
            if (!q.is_glyph && q.color.r == r && q.color.g == g && q.color.b == b) ++n;
        return n;
    }

    test::TempDir dir;
    AppOptions options;
    PauseMenu menu;
    PauseSession session;
    Overlay o;
};

TEST_F(PauseDrawMenu, ADialogTakesTheSelectionAndThePrompts) {
    session.retire_state = 1;
    std::vector<Text> list = draw();
    EXPECT_EQ(quads_coloured(0.95f, 0.38f, 0.12f), 1) << "the selected row";
    EXPECT_EQ(prompts(list), (std::vector<std::string>{"Select", "OK", "Resume"}));
    EXPECT_TRUE(has_text(list, "Paused"));
    EXPECT_TRUE(has_text(list, "Retire"));

    menu.ask(2);
    make_font(40);  // wide letters: the body needs more than three lines
    list = draw();
    EXPECT_EQ(quads_coloured(0.95f, 0.38f, 0.12f), 0) << "no row is selected behind the dialog";
    EXPECT_EQ(prompts(list), (std::vector<std::string>{"Select", "OK", "Cancel"}));
    int body = 0;
    // Each wrapped line has its own top edge and so comes back as a separate text, which makes
    // counting texts the same as counting lines.
    for (const Text& t : list)
        if (t.y >= 352 && t.y < 420 && t.c.r == 0.62f) ++body;
    EXPECT_EQ(body, 3) << "at most three lines of the body";
    EXPECT_EQ(quads_coloured(1, 0.55f, 0.15f), 1) << "the focused button (Cancel)";
    menu.confirm = 0;
}

TEST_F(PauseDrawMenu, TheHelpKeepsSevenLinesAndAStatusTakesItsPlace) {
    std::vector<Text> list = draw();
    EXPECT_TRUE(has_text(list, "Back to the game.")) << "the Resume row's help";
    std::string status;
    // 270 characters in all, so that the wrapped text would run past the seventh line.
    for (int i = 0; i < 40; ++i) status += "word" + std::to_string(i) + " ";
    menu.status = status;
    list = draw();
    int lines = 0;
    for (const Text& t : list)
        if (t.x == 714 && t.y >= 216 && t.c.r == 1 && t.c.g == 0.78f) ++lines;
    EXPECT_EQ(lines, 7);
    EXPECT_FALSE(has_text(list, "Back to the game."));
}

TEST_F(PauseDrawMenu, TheWheelPageScrollsWithMarks) {
    menu.page = PauseMenu::Wheel;
    const int rows = static_cast<int>(menu.rows().size());
    ASSERT_GT(rows, 17);
    ASSERT_LT(rows, 17 + 12);
    struct Case {
        int cursor;
        bool up, down;
    };
    // At cursor 12 the first row is 4 and rows 4 to 20 show, leaving rows hidden at both ends.
    const Case cases[] = {{0, false, true}, {12, true, true}, {rows - 1, true, false}};
    // The panel is centred in the stage's height: 31 * 17 + 162 = 689, so y is 39.5 and top 103.5.
    // Halves are exact in a float, which lets the positions below be compared with ==.
    const float x = 100, y = (768 - (31 * 17 + 162)) / 2.0f, top = y + 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        menu.cursor = c.cursor;
        const std::vector<Text> list = draw();
        bool up = false, down = false;
        for (const Text& t : list) {
            // The last 16 is the mark's text size, since a glyph's top edge lies at the drawn y
            // plus the size.
            up |= t.s == "^" && t.x == x + 1160 - 30 && t.y == y + 42 + 16;
            down |= t.s == "v" && t.x == x + 1160 - 30 && t.y == top + 31 * 17 - 4 + 16;
        }
        EXPECT_EQ(up, c.up);
        EXPECT_EQ(down, c.down);
        const int line = c.cursor - pause_first_row(c.cursor, rows);
        // Pins the ninth line by number, because the highlight's expected place is itself worked
        // out with pause_first_row().
        if (c.cursor == 12) EXPECT_EQ(line, 8);
        bool highlight = false;
        for (const Overlay::Quad& q : o.quads)
            highlight |= !q.is_glyph && q.color.r == 1 && q.color.g == 0.55f && q.color.a == 0.9f &&
                         q.x0 == x + 12 && q.y0 == top + 31.0f * line - 2;
        EXPECT_TRUE(highlight);
    }
    EXPECT_TRUE(has_text(draw(), "no controller connected"));
}

}  // namespace
}  // namespace vl
