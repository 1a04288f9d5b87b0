#include <gtest/gtest.h>

#include "fixtures/lmb_writer.h"
#include "ui/display_list.h"

namespace {

using namespace vl::test;
using vl::UiBlend;
using vl::UiDraw;
using vl::UiStencil;

vl::Lmd load(const LmbMovie& m) {
    vl::Lmd lmd;
    std::string error;
    const Bytes b = make_lmb(m);
    EXPECT_TRUE(vl::lmb_parse(b.data(), b.size(), lmd, error)) << error;
    return lmd;
}

std::vector<UiDraw> collect(const vl::Lmd& lmd, int64_t frame, bool exact = true) {
    std::vector<UiDraw> items;
    vl::ui_collect(lmd, frame, exact, items);
    return items;
}

// A unit square; the fill decides textured (nonzero) or solid (0, colour index 0).
LmbGraphic square(uint16_t fill, float size = 1) {
    return {0, fill, {{0, 0, 0, 0}, {size, 0, 1, 0}, {size, size, 1, 1}, {0, size, 0, 1}}, {0, 1, 2, 0, 2, 3}};
}

LmbTags place(uint32_t character, uint16_t depth, uint32_t placement = 1, LmbPlace extra = {}) {
    extra.character = character;
    extra.depth = depth;
    extra.placement_id = placement;
    return lmb_place(extra);
}

TEST(UiCompose, MatricesAndColourProducts) {
    const vl::UiMat inner{2, 0, 0, 3, 5, 7}, outer{0, 1, -1, 0, 10, 20};  // scale, then a quarter turn
    const vl::UiMat m = vl::ui_mat_mul(inner, outer);
    // The point (1, 1): inner gives (7, 10); outer maps (x, y) to (-y + 10, x + 20).
    EXPECT_DOUBLE_EQ(m[0] * 1 + m[2] * 1 + m[4], 0);
    EXPECT_DOUBLE_EQ(m[1] * 1 + m[3] * 1 + m[5], 27);

    const vl::UiCx in{255, 128, 256, 100, 10, -3, 0, 255};
    const vl::UiCx out{255, 256, 512, 1, 1, 2, 3, 4};
    const vl::UiCx exact = vl::ui_cx_mul(in, out, true);
    const vl::UiCx plain = vl::ui_cx_mul(in, out, false);
    EXPECT_EQ(exact[0], 254);  // 254.00390625 truncated
    EXPECT_DOUBLE_EQ(plain[0], 254.00390625);
    EXPECT_EQ(exact[2], 512);
    EXPECT_EQ(exact[3], 0);                     // 100 / 256 truncated
    EXPECT_EQ(exact[4], 1 + 9);                 // 10·255/256 = 9.96 truncated, plus the outer addition
    EXPECT_EQ(exact[5], 2 - 3);                 // -3·256/256
    EXPECT_EQ(exact[7], 4 + 0);                 // 255·1/256 truncated toward zero
    EXPECT_DOUBLE_EQ(plain[7], 4 + 255.0 / 256);
    const vl::UiCx neg = vl::ui_cx_mul({256, 256, 256, 256, -10, 0, 0, 0}, {255, 256, 256, 256, 0, 0, 0, 0}, true);
    EXPECT_EQ(neg[4], -9);  // toward zero, not down
}

// Root sprite 1 places shape 2: frame 0 places it moved by position 0, frame 1 moves it by transform 0,
// frame 2 removes it.
TEST(UiCollect, ReplaysTheTimeline) {
    LmbMovie m;
    m.colors = {{255, 0, 0, 255}};
    m.positions = {{10, 20}};
    m.transforms = {{2, 0, 0, 2, 100, 0}};
    m.props.root = 1;
    m.characters.push_back(lmb_shape(2, {square(0)}));
    m.characters.push_back(lmb_sprite(
        {1, 0,
         {{place(2, 5, 1, {.transform = int32_t(0x80000000u)})},
          {place(2, 5, 1, {.mode = 2, .transform = 0})},
          {{lmb_remove(5)}}},
         {}, {}}));
    const vl::Lmd lmd = load(m);

    auto f0 = collect(lmd, 0);
    ASSERT_EQ(f0.size(), 1u);
    EXPECT_EQ(f0[0].graphic, &lmd.find(2)->graphics[0]);
    EXPECT_EQ(f0[0].matrix, (std::array<float, 6>{1, 0, 0, 1, 10, 20}));
    EXPECT_EQ(f0[0].cxform, (std::array<float, 8>{256, 256, 256, 256, 0, 0, 0, 0}));
    EXPECT_EQ(f0[0].blend, UiBlend::normal);
    EXPECT_EQ(f0[0].texture, nullptr);
    auto f1 = collect(lmd, 1);
    ASSERT_EQ(f1.size(), 1u);
    EXPECT_EQ(f1[0].matrix, (std::array<float, 6>{2, 0, 0, 2, 100, 0}));
    EXPECT_TRUE(collect(lmd, 2).empty());
    EXPECT_TRUE(collect(lmd, 99).empty());  // past the end: the last frame
    EXPECT_TRUE(collect(lmd, -1).empty());
    EXPECT_EQ(collect(lmd, 1, false).size(), 1u);
}

TEST(UiCollect, PlacementModes) {
    LmbMovie m;
    m.colors = {{128, 128, 128, 128}, {1, 2, 3, 4}};
    m.positions = {{5, 6}};
    m.props.root = 1;
    m.characters.push_back(lmb_shape(2, {square(0)}));
    m.characters.push_back(lmb_shape(3, {square(1), square(1)}));
    m.characters.push_back(lmb_sprite(
        {1, 0,
         {{place(2, 1, 7, {.transform = int32_t(0x80000000u), .color_mul = 0, .color_add = 1}),
           place(2, 9, 1, {.mode = 2})},                                   // mode 2 at an empty depth
          {place(3, 1, 8, {.mode = 3})},                                   // replace: keeps matrix and colours
          {place(3, 1, 8, {.transform = 99})},                             // same placement id: kept; bad index
          {place(2, 1, 4)}},                                               // new placement id: a new placement
         {}, {}}));
    const vl::Lmd lmd = load(m);

    auto f0 = collect(lmd, 0);
    ASSERT_EQ(f0.size(), 1u);
    EXPECT_EQ(f0[0].cxform, (std::array<float, 8>{128, 128, 128, 128, 1, 2, 3, 4}));
    auto f1 = collect(lmd, 1);
    ASSERT_EQ(f1.size(), 2u);
    EXPECT_EQ(f1[0].graphic, &lmd.find(3)->graphics[0]);
    EXPECT_EQ(f1[1].matrix[4], 5);
    EXPECT_EQ(f1[1].cxform[0], 128);
    EXPECT_EQ(f1[1].cxform[7], 4);
    auto f2 = collect(lmd, 2);
    ASSERT_EQ(f2.size(), 2u);
    EXPECT_EQ(f2[0].matrix[5], 6);
    auto f3 = collect(lmd, 3);
    ASSERT_EQ(f3.size(), 1u);
    EXPECT_EQ(f3[0].graphic, &lmd.find(2)->graphics[0]);
    EXPECT_EQ(f3[0].matrix, (std::array<float, 6>{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(f3[0].cxform[0], 256);
}

// Masks at depth 1 (clip depth 5) and 2 (clip depth 3) and a shape at depth 4 inside sprite 5; in the root
// after it a shape at depth 2 must be drawn unmasked.
TEST(UiCollect, MasksGiveStencilReferences) {
    LmbMovie m;
    m.colors = {{255, 255, 255, 255}};
    m.props.root = 1;
    m.characters.push_back(lmb_shape(2, {square(1)}));
    m.characters.push_back(lmb_shape(3, {square(0)}));
    m.characters.push_back(lmb_sprite(
        {5, 0, {{place(2, 1, 1, {.clip_depth = 5}), place(2, 2, 2, {.clip_depth = 3}), place(3, 4, 3)}}, {}, {}}));
    m.characters.push_back(lmb_sprite({1, 0, {{place(5, 1, 1), place(3, 2, 2)}}, {}, {}}));
    const vl::Lmd lmd = load(m);

    auto items = collect(lmd, 0);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].blend, UiBlend::mask);
    EXPECT_EQ(items[0].stencil, UiStencil::write);
    EXPECT_EQ(items[0].stencil_ref, 1);
    EXPECT_EQ(items[1].stencil, UiStencil::write);
    EXPECT_EQ(items[1].stencil_ref, 2);
    EXPECT_EQ(items[2].stencil, UiStencil::test);
    EXPECT_EQ(items[2].stencil_ref, 2);
    EXPECT_EQ(items[2].blend, UiBlend::normal);
    EXPECT_EQ(items[3].stencil, UiStencil::off);  // the masks ended with their sprite

    auto plain = collect(lmd, 0, false);
    ASSERT_EQ(plain.size(), 2u);  // masks are left out
    EXPECT_EQ(plain[0].stencil, UiStencil::off);
    EXPECT_EQ(plain[0].graphic, &lmd.find(3)->graphics[0]);
}

TEST(UiCollect, OutermostBlendedSpriteDecides) {
    LmbMovie m;
    m.colors = {{10, 20, 30, 40}};
    m.props.root = 1;
    m.characters.push_back(lmb_shape(2, {square(1), square(0)}));
    m.characters.push_back(lmb_sprite({3, 0, {{place(2, 1)}}, {}, {}}));
    m.characters.push_back(lmb_sprite({4, 0, {{place(3, 1, 1, {.blend = 3})}}, {}, {}}));
    m.characters.push_back(lmb_sprite({6, 0, {{place(2, 1)}}, {}, {}}));
    m.characters.push_back(lmb_sprite({1, 0,
                                       {{place(3, 1, 1, {.blend = 8}), place(4, 2, 2, {.blend = 14}),
                                         place(6, 3, 3, {.blend = 12}), place(2, 4, 4, {.blend = 8})}},
                                       {}, {}}));
    const vl::Lmd lmd = load(m);
    auto items = collect(lmd, 0);
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0].blend, UiBlend::additive);  // textured under blend 8
    EXPECT_EQ(items[1].blend, UiBlend::normal);    // solid under blend 8
    EXPECT_EQ(items[2].blend, UiBlend::opaque);    // the outer 14 wins over the inner 3
    EXPECT_EQ(items[4].blend, UiBlend::normal);    // textured under 12
    EXPECT_EQ(items[5].cxform, (std::array<float, 8>{}));  // solid under 12: nothing visible
    EXPECT_EQ(items[6].blend, UiBlend::normal);    // a blend value on a shape's own placement does nothing
    EXPECT_EQ(items[7].cxform[0], 256);

    for (const UiDraw& d : collect(lmd, 0, false)) {
        EXPECT_EQ(d.blend, UiBlend::normal);
        EXPECT_NE(d.cxform[0], 0);
    }
}

// Sprite k (k = 10 ... 10 + n - 1) places sprite k + 1; the last places the shape. The root is sprite 10.
vl::Lmd chain(int n) {
    LmbMovie m;
    m.colors = {{1, 1, 1, 1}};
    m.props.root = 10;
    m.characters.push_back(lmb_shape(2, {square(0)}));
    for (int k = 0; k < n; ++k) {
        const uint32_t id = 10 + uint32_t(k);
        m.characters.push_back(lmb_sprite({id, 0, {{place(k + 1 < n ? id + 1 : 2, 1)}}, {}, {}}));
    }
    return load(m);
}

TEST(UiCollect, NestingStopsBelowDepth32) {
    EXPECT_EQ(collect(chain(32), 0).size(), 1u);  // the shape is reached at depth 32
    EXPECT_TRUE(collect(chain(33), 0).empty());   // and at depth 33 it is not
}

TEST(UiCollect, NestedTimelinesPlayFromTheirPlacement) {
    LmbMovie m;
    m.colors = {{1, 1, 1, 1}};
    m.positions = {{0, 0}, {1, 0}, {2, 0}};
    m.props.root = 1;
    m.characters.push_back(lmb_shape(2, {square(0)}));
    auto at = [](int32_t i) { return LmbPlace{.mode = 2, .transform = int32_t(0x80000000u | uint32_t(i))}; };
    m.characters.push_back(lmb_sprite({3, 0, {{place(2, 1)}, {place(2, 1, 1, at(1))}, {place(2, 1, 1, at(2))}}, {}, {}}));
    m.characters.push_back(lmb_sprite({1, 0, {{}, {place(3, 1)}, {}, {}, {}}, {}, {}}));
    const vl::Lmd lmd = load(m);
    EXPECT_TRUE(collect(lmd, 0).empty());
    EXPECT_EQ(collect(lmd, 1).at(0).matrix[4], 0);  // placed at frame 1: its own frame 0
    EXPECT_EQ(collect(lmd, 2).at(0).matrix[4], 1);
    EXPECT_EQ(collect(lmd, 4).at(0).matrix[4], 2);  // clamped to its last frame
}

TEST(UiCollect, WorkIsBounded) {
    // Sprite 1 places itself twice: without a bound the tree has 2^33 nodes.
    LmbMovie m;
    m.colors = {{1, 1, 1, 1}};
    m.props.root = 1;
    m.characters.push_back(lmb_shape(2, {square(0)}));
    m.characters.push_back(lmb_sprite({1, 0, {{place(2, 1), place(1, 2, 2), place(1, 3, 3)}}, {}, {}}));
    const vl::Lmd lmd = load(m);
    std::vector<UiDraw> items;
    vl::ui_collect(lmd, 0, true, items, 20000);
    EXPECT_GT(items.size(), 1000u);
    EXPECT_LT(items.size(), 20000u);
    // A movie within the budget collects the same with any larger budget.
    std::vector<UiDraw> small, large;
    vl::ui_collect(chain(5), 0, true, small, 100);
    vl::ui_collect(chain(5), 0, true, large);
    EXPECT_EQ(small.size(), large.size());
}

TEST(UiCollect, DrawBox) {
    const vl::LmdGraphic g{0, 0, {{-1, 2, 0, 0}, {3, -4, 0, 0}, {0, 0, 0, 0}}, {0, 1, 2}};
    UiDraw d;
    d.graphic = &g;
    d.matrix = {2, 0, 0, 1, 10, 0};
    std::array<float, 4> box;
    ASSERT_TRUE(vl::ui_draw_box(d, box));
    EXPECT_EQ(box, (std::array<float, 4>{8, -4, 16, 2}));

    UiDraw quad;
    quad.matrix = {1, 0, 0, 1, 0, 0};
    quad.corners = {{{0, 0, 0, 0}, {4, 0, 1, 0}, {4, 3, 1, 1}, {0, 3, 0, 1}}};
    ASSERT_TRUE(vl::ui_draw_box(quad, box));
    EXPECT_EQ(box, (std::array<float, 4>{0, 0, 4, 3}));

    const vl::LmdGraphic none{};
    d.graphic = &none;
    EXPECT_FALSE(vl::ui_draw_box(d, box));
}

}  // namespace
