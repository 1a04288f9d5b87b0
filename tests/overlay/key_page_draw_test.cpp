// The keyboard binding page's picture as the overlay records it: conflicting keys in red in both cells,
// the capture's prompt in the selected cell only, the clear button's cross, and a help line kept inside
// its box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/keys.h"
#include "input/key_page.h"
#include "overlay/overlay.h"
#include "platform/keys.h"
#include "ui/ui_font.h"

namespace vl {
namespace {

// Fonts 5 (20 px) and 2 (28 px) with every printable ASCII glyph: a 6x10 picture advancing 10 pixels;
// the blank draws nothing.
struct AsciiFonts {
    UiFont small, large;
    GpuTexture page;
    AsciiFonts() {
        page.width = page.height = 64;
        small.size = 20;
        large.size = 28;
        for (uint32_t c = 32; c < 127; ++c) {
            UiGlyph g;
            g.width = c == ' ' ? 0 : 6;
            g.height = 10;
            g.y_offset = 12;
            g.advance = 10;
            g.texture = &page;
            small.glyphs[c] = g;
            large.glyphs[c] = g;
        }
    }
};
AsciiFonts* g_fonts = nullptr;
UiFont* ascii_font(int index) {
    return index == 5 ? &g_fonts->small : index == 2 ? &g_fonts->large : nullptr;
}

bool same(const OverlayColor& a, const OverlayColor& b) {
    return std::abs(a.r - b.r) < 1e-4 && std::abs(a.g - b.g) < 1e-4 && std::abs(a.b - b.b) < 1e-4 &&
           std::abs(a.a - b.a) < 1e-4;
}

const OverlayColor kRed{1, 0.36f, 0.3f, 1};
const OverlayColor kWhite{1, 1, 1, 1};

class KeyPageDraw : public testing::Test {
protected:
    void SetUp() override {
        g_fonts = &fonts;
        o.font_source = ascii_font;
        for (auto& list : keys.lists) list.clear();
        keys.of(KeyAction::menu) = {{key::kEscape, 0}};
        keys.of(KeyAction::gas) = {{key::kUp, 0}, {'W', 0}};
        keys.of(KeyAction::brake) = {{key::kDown, 0}};
        page.sound = [](int) {};
        testing::internal::CaptureStderr();
        page.open(&keys, {});
        testing::internal::GetCapturedStderr();
    }
    void TearDown() override { g_fonts = nullptr; }

    // The glyph quads inside a box, and the untextured ones.
    std::vector<const Overlay::Quad*> glyphs_in(float x, float y, float w, float h) const {
        std::vector<const Overlay::Quad*> out;
        for (const Overlay::Quad& q : o.quads)
            if (q.tex == &fonts.page && q.x0 >= x && q.x1 <= x + w && q.y0 >= y && q.y1 <= y + h) out.push_back(&q);
        return out;
    }
    int shapes_in(float x, float y, float w, float h) const {
        int n = 0;
        for (const Overlay::Quad& q : o.quads) {
            if (!q.is_quad) continue;
            bool inside = true;
            for (int k = 0; k < 4; ++k) inside = inside && q.qx[k] >= x && q.qx[k] <= x + w && q.qy[k] >= y && q.qy[k] <= y + h;
            n += inside;
        }
        return n;
    }
    static float line_y(int line) { return 140.0f + 40.0f * static_cast<float>(line); }

    AsciiFonts fonts;
    Overlay o;
    KeyBindings keys;
    KeyPage page;
};

TEST_F(KeyPageDraw, AClosedPageDrawsNothing) {
    page.close();
    page.draw(o);
    EXPECT_TRUE(o.quads.empty());
}

TEST_F(KeyPageDraw, AKeyTwoClashingActionsShareIsRedInBothCells) {
    keys.of(KeyAction::brake).push_back({'W', 0});  // as a configuration file may hold it
    page.draw(o);
    const auto red_in = [&](float x, int line) {
        const auto quads = glyphs_in(x, line_y(line), 280, 36);
        int red = 0;
        for (const Overlay::Quad* q : quads) red += same(q->color, kRed);
        return std::make_pair(red, static_cast<int>(quads.size()));
    };
    const auto gas_second = red_in(910, 3), brake_second = red_in(910, 4);
    const auto gas_first = red_in(620, 3), brake_first = red_in(620, 4);
    EXPECT_EQ(gas_second.first, 1) << "W";
    EXPECT_EQ(brake_second.first, 1);
    EXPECT_EQ(gas_first.first, 0) << "Up is not shared";
    EXPECT_EQ(gas_first.second, 2);
    EXPECT_EQ(brake_first.first, 0);
    // Without the shared key nothing is red above the help line.
    keys.of(KeyAction::brake).pop_back();
    o.quads.clear();
    page.draw(o);
    int red = 0;
    for (const Overlay::Quad* q : glyphs_in(0, 0, 1360, 584)) red += same(q->color, kRed);
    EXPECT_EQ(red, 0);
}

TEST_F(KeyPageDraw, ACaptureShowsItsPromptInTheSelectedCellOnly) {
    page.row = 3;
    page.column = 1;
    page.key(key::kEnter, 0, false);
    ASSERT_TRUE(page.capturing);
    page.draw(o);
    const auto cell = glyphs_in(910, line_y(3), 280, 36);
    EXPECT_EQ(cell.size(), std::string("Press a key...").size() - 2) << "its text alone, without the key";
    for (const Overlay::Quad* q : cell) EXPECT_TRUE(same(q->color, kWhite));
    EXPECT_EQ(glyphs_in(620, line_y(3), 280, 36).size(), 2u) << "the other cell still shows Up";
}

TEST_F(KeyPageDraw, AHoveredCellWithAKeyShowsItsClearCross) {
    const float y = line_y(3) + 18;
    page.mouse(0, 880, y, 0);  // on the first cell's clear button
    ASSERT_TRUE(page.hover_clear);
    page.draw(o);
    EXPECT_GT(shapes_in(866, line_y(3), 34, 36), 0);
    o.quads.clear();
    page.mouse(0, 880, line_y(4) + 18, 0);  // brake's first cell: hovered, not on the button
    page.draw(o);
    EXPECT_GT(shapes_in(866, line_y(4), 34, 36), 0);
    o.quads.clear();
    page.mouse(0, 1180, line_y(4) + 18, 0);  // brake's empty alternate cell: no cross
    page.draw(o);
    EXPECT_EQ(shapes_in(1156, line_y(4), 34, 36), 0);
}

TEST_F(KeyPageDraw, ALongHelpLineIsShortenedToItsBox) {
    page.status = std::string(400, 'M');
    page.draw(o);
    const auto help = glyphs_in(0, 584, 1360, 56);
    ASSERT_FALSE(help.empty());
    float right = 0;
    for (const Overlay::Quad* q : help) right = std::max(right, q->x1);
    EXPECT_LE(right, 174 + 1004);
    EXPECT_GT(right, 174 + 900) << "it still fills the box";
}

}  // namespace
}  // namespace vl
