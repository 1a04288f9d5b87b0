// Text fields of layout movies: keys from markup, coloured pieces, font choice, glyph placement, colour
// styles, masks, and the list of drawn texts, on the shared font folder (FONT_20X20: size 20, printable
// ASCII with advance 17, pictures 15 texels square 2.5 right of the pen and 15 above the baseline).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/lang.h"
#include "font_world.h"
#include "movie_test_kit.h"
#include "ui/text_fields.h"

namespace vl {
namespace {

using test::MovieKit;
using test::Played;

TEST(TextPieces, KeysAndMarkers) {
    EXPECT_EQ(ui_text_key("plain"), "plain");
    EXPECT_EQ(ui_text_key("<p align=\"left\"><font size=\"20\">greet</font></p>"), "greet");
    EXPECT_EQ(ui_text_key("<p>only one"), "");

    struct Case {
        std::string text;
        std::vector<std::pair<std::string, int32_t>> want;
    } cases[] = {
        {"Price &03$5& now", {{"Price ", -1}, {"$5", 3}, {" now", -1}}},
        {"Price &03$5 now", {{"Price &03$5 now", -1}}},    // no closing "&"
        {"&03x&", {{"", -1}, {"x", 3}, {"", -1}}},
        {"ab&", {{"ab&", -1}}},                             // the last "&" among the first three bytes
        {"a&1x& b&", {{"a&1x& b&", -1}}},                   // no two digits
        {"&01a&02b&", {{"&01a", -1}, {"b", 1}, {"", -1}}},  // split at the last marker, styled by the first
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, int32_t>> got;
        for (const UiTextPiece& p : ui_text_pieces(c.text)) got.emplace_back(p.text, p.style);
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(TextPieces, StylesFromPiecesNamesAndColourTransforms) {
    const UiCx id = kUiCxIdentity;
    auto cx = [](std::array<double, 3> mul, std::array<double, 3> add) {
        return UiCx{mul[0], mul[1], mul[2], 256, add[0], add[1], add[2], 0};
    };
    struct Case {
        int32_t piece;
        std::string name;
        UiCx cx;
        int32_t want;
    } cases[] = {
        {5, "_CMV03_x", id, 5},
        {-1, "a_CMV03_x", id, 22},
        {-1, "a_CMV39_x", id, 0},
        {45, "", id, 0},
        {-1, "", cx({256, 256, 256}, {255, 0, 0}), 8},
        {-1, "", cx({256, 256, 256}, {255, 255, 255}), 16},
        {-1, "", cx({256, 256, 256}, {240, 64, 64}), 7},
        {-1, "", cx({256, 256, 256}, {224, 64, 64}), 6},
        {-1, "", cx({256, 256, 0}, {0, 0, 0}), 5},
        {-1, "", cx({256, 256, 256}, {176, 144, 32}), 12},
        {-1, "", cx({253, 256, 3}, {0, 0, 0}), 10},
        {-1, "", cx({253, 256, 0}, {0, 0, 0}), 11},
        {-1, "", cx({252.6, 256, 0.4}, {0, 0, 0}), 11},  // rounded to the nearest
        {-1, "", cx({246, 67, 67}, {0, 0, 0}), 9},
        {-1, "", cx({0, 151, 256}, {0, 0, 0}), 14},
        {-1, "", cx({102, 154, 256}, {0, 0, 0}), 13},
        {-1, "", cx({256, 256, 256}, {32, 176, 0}), 17},
        {-1, "", cx({256, 256, 256}, {0, 96, 240}), 15},
        {-1, "", cx({179, 179, 179}, {0, 0, 0}), 18},
    };
    for (const Case& c : cases) EXPECT_EQ(ui_text_style(c.piece, c.name, c.cx), c.want) << c.name << " " << c.want;

    // Style 3: red body, no edge, the field's alpha applied.
    const UiCx half{256, 256, 256, 128, 0, 0, 0, 0};
    EXPECT_EQ(ui_text_cxform(3, half), (std::array<float, 8>{256, 0, 0, 128, 0, 0, 0, 0}));
    // Style 8 takes the instance's own colours: multipliers as body, additions as edge.
    const UiCx red{128, 256, 256, 256, 255, 0, 0, 0};
    EXPECT_EQ(ui_text_cxform(8, red), (std::array<float, 8>{-127, 256, 256, 256, 255, 0, 0, 0}));
    // Style 16: black body, white edge.
    EXPECT_EQ(ui_text_cxform(16, kUiCxIdentity), (std::array<float, 8>{-256, -256, -256, 256, 256, 256, 256, 0}));
}

// One text field character "t" (key "hello", font size 20) on the root; tests call text_draws with their own
// character settings.
class TextFields : public ::testing::Test {
protected:
    TextFields() {
        test::font_world();
        k.movie.bounds = {{-2, 0, 98, 20}};
        k.movie.characters.push_back({test::lmb_text_field(6, k.str("hello"), 0, 0, 20)});
        k.sprite(1, {{MovieKit::place(6, 1, 1, k.str("t"))}});
        k.root(1);
        p = std::make_unique<Played>(k);
        (*p)->start();
        ch = *p->lmd.find(6);
    }
    std::vector<UiDraw> draw(const std::string& name = "t", const std::string* script = nullptr,
                             const UiCx& cx = kUiCxIdentity, UiCollectState state = {}, bool exact = true) {
        std::vector<UiDraw> out;
        (*p)->text_draws(p->lmd, ch, name, script, kUiMatIdentity, cx, exact, state, out);
        return out;
    }
    MovieKit k;
    std::unique_ptr<Played> p;
    LmdCharacter ch;
};

TEST_F(TextFields, GlyphsArePlacedByAlignmentFromTheFirstBaseline) {
    EXPECT_TRUE(draw().empty()) << "no texts: nothing";
    (*p)->texts["hello"] = "AB";  // 34 wide in a box from -2 to 98
    for (auto [align, start] : {std::pair{0, 0.0f}, {1, 66.0f}, {2, 31.0f}}) {
        ch.alignment = static_cast<uint8_t>(align);
        const std::vector<UiDraw> items = draw();
        ASSERT_EQ(items.size(), 2u) << align;
        const UiDraw& a = items[0];
        EXPECT_EQ(a.text, 1);
        EXPECT_EQ(a.corners[0].x, start + 2.5f) << align;
        EXPECT_EQ(a.corners[0].y, 5.0f);  // baseline 20, picture top 15 above it
        EXPECT_EQ(a.corners[2].x, start + 17.5f);
        EXPECT_EQ(a.corners[2].y, 20.0f);
        EXPECT_EQ(items[1].corners[0].x, start + 17 + 2.5f);
        // 'A' is the kit's 33rd code: its picture is at (0, 40) on a page of 320 x 140 texels.
        EXPECT_EQ(a.corners[0].u, 0.0f);
        EXPECT_FLOAT_EQ(a.corners[0].v, 40.0f / 140);
        EXPECT_FLOAT_EQ(a.corners[2].u, 15.0f / 320);
        EXPECT_FLOAT_EQ(a.corners[2].v, 55.0f / 140);
        EXPECT_NE(a.texture, nullptr);
    }
}

TEST_F(TextFields, LinesGapsAndPiecesMoveThePen) {
    ch.alignment = 2;
    p->lmd.bounds[0] = {0, 0, 38.5f, 20};  // "A" centred starts at 10.75
    (*p)->texts["hello"] = "A\nA\r\nA";
    std::vector<UiDraw> items = draw();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].corners[0].x, 10 + 2.5f) << "a new line starts at the piece's start, truncated";
    EXPECT_EQ(items[1].corners[0].y, 25.0f);
    EXPECT_EQ(items[2].corners[0].y, 45.0f) << "CR LF is one line break";

    ch.alignment = 0;
    (*p)->texts["hello"] = "A\xE3\x80\x93" "A\xC3\xA9" "A";  // U+3013 and a glyph the font lacks: gaps of 20
    items = draw();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].corners[0].x, 17 + 20 + 2.5f);
    EXPECT_EQ(items[2].corners[0].x, 17 + 20 + 17 + 20 + 2.5f);

    // A marked span is drawn after the piece before it, in its own style.
    (*p)->texts["hello"] = "A&03B&A";
    items = draw();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].corners[0].x, 17 + 2.5f);
    EXPECT_EQ(items[2].corners[0].x, 34 + 2.5f);
    EXPECT_EQ(items[0].cxform, (std::array<float, 8>{256, 256, 256, 256, 0, 0, 0, 0}));
    EXPECT_EQ(items[1].cxform, (std::array<float, 8>{256, 0, 0, 256, 0, 0, 0, 0}));
}

TEST_F(TextFields, KeysScriptTextsFontsAndMasks) {
    (*p)->texts["greet"] = "A";
    const std::string markup = "<p><font>greet</font></p>";
    EXPECT_EQ(draw("t", &markup).size(), 1u) << "the script text's key";
    (*p)->texts.erase("greet");
    (*p)->texts["hello"] = "AA";
    EXPECT_EQ(draw("t", &markup).size(), 2u) << "falls back to the stored text's key";

    ch.font_size = 10;  // font type 8 is not drawn
    EXPECT_TRUE(draw().empty());
    ch.font_size = 20;

    UiCollectState writing;
    writing.mask_writing = 1;
    EXPECT_TRUE(draw("t", nullptr, kUiCxIdentity, writing).empty());
    UiCollectState masked;
    masked.masked = 1;
    masked.mask_serial = 258;
    const std::vector<UiDraw> under = draw("t", nullptr, kUiCxIdentity, masked);
    ASSERT_EQ(under.size(), 2u);
    EXPECT_EQ(under[0].stencil, UiStencil::test);
    EXPECT_EQ(under[0].stencil_ref, 2);
    EXPECT_EQ(draw("t", nullptr, kUiCxIdentity, masked, false)[0].stencil, UiStencil::off);

    // The name's font rules, then the overrides.
    struct Case {
        std::string name;
        float size;
        int32_t type;
    } cases[] = {{"_CO_a", 20, 6}, {"_GT_a", 20, 7}, {"_TS", 20, 9}, {"_TSx", 96, 14}, {"_TSL01", 20, 12},
                 {"_TSL07", 20, 9}, {"_TSM", 20, 11}, {"_TSO", 20, 12}, {"x_CO_", 20, 5}};
    (*p)->font_steps = {2, 3};
    (*p)->font_step_m = 0;
    (*p)->font_step_o = 1;
    for (const Case& c : cases) {
        ch.font_size = c.size;
        std::string key;
        const std::string* shown = nullptr;
        int32_t type = -1;
        (*p)->text_font(p->lmd, ch, c.name, nullptr, key, shown, type);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(key, "hello");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(*shown, "AA");
    }
    ch.font_size = 20;
    (*p)->font_overrides[5] = 2;
    std::string key;
    const std::string* shown = nullptr;
    int32_t type = -1;
    EXPECT_EQ((*p)->text_font(p->lmd, ch, "t", nullptr, key, shown, type), ui_font(2));
    EXPECT_EQ(type, 2);
}

TEST(DrawnTexts, ListsShownFieldsOutsideMasksWithTheirWidths) {
    test::font_world();
    MovieKit k;
    k.movie.bounds = {{0, 0, 100, 20}};
    k.movie.characters.push_back({test::lmb_text_field(6, k.str("one"), 0, 0, 20)});
    k.movie.characters.push_back({test::lmb_text_field(7, k.str("two"), 0, 0, 20)});
    k.sprite(2, {{MovieKit::place(6, 1, 1, k.str("inner"))}});
    k.sprite(3, {});  // no frames
    test::LmbPlace mask;
    mask.clip_depth = 9;
    k.sprite(1, {{MovieKit::place(6, 1, 1, k.str("a")), MovieKit::place(7, 2, 2, k.str("b")),
                  MovieKit::place(2, 3, 3, k.str("s")), MovieKit::place(7, 4, 4, k.str("m"), mask),
                  MovieKit::place(3, 5, 5, k.str("empty"))}});
    k.root(1);
    Played p(k);
    p->start();
    std::vector<std::pair<std::string, int32_t>> out;
    p->drawn_texts(out);
    EXPECT_TRUE(out.empty()) << "no texts: nothing";
    p->texts = {{"one", "ABC"}, {"two", "A"}};  // 51 and 17 pixels: 5.1 and 1.7 cells
    p->drawn_texts(out);
    const std::vector<std::pair<std::string, int32_t>> want = {{"one", 5}, {"two", 1}, {"one", 5}};
    EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace vl
