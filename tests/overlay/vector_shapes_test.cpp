// Vector shapes as the quads they queue.
#include <gtest/gtest.h>

#include <cmath>

#include "overlay/vector_shapes.h"

namespace vl {
namespace {

float dist(vd::P a, vd::P b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(VectorShapes, PointCountsOfCirclesAndRoundedRectangles) {
    const struct {
        float r;
        size_t n;
    } circles[] = {{7, 12}, {8.1f, 12}, {8.2f, 13}, {10, 16}, {100, 96}, {1e30f, 96}, {-3, 12}, {NAN, 12}};
    for (const auto& c : circles) EXPECT_EQ(vd::circle_pts(0, 0, c.r).size(), c.n) << c.r;
    const auto ring = vd::circle_pts(10, 20, 100);
    EXPECT_FLOAT_EQ(ring[0].x, 110);  // starts at the right, turns clockwise on screen (y down)
    EXPECT_FLOAT_EQ(ring[0].y, 20);
    EXPECT_GT(ring[1].y, 20);

    EXPECT_EQ(vd::round_rect_pts(0, 0, 40, 20, 0.4f).size(), 4u);
    EXPECT_EQ(vd::round_rect_pts(0, 0, 40, 20, -5).size(), 4u);
    const auto r = vd::round_rect_pts(0, 0, 40, 20, 100);  // radius 10, 8 steps
    ASSERT_EQ(r.size(), 36u);
    EXPECT_NEAR(r[0].x, 30, 1e-4);  // the right end of the top edge
    EXPECT_NEAR(r[0].y, 0, 1e-4);
    EXPECT_NEAR(r[8].x, 40, 1e-4);  // then down the right side
    EXPECT_NEAR(r[8].y, 10, 1e-4);
    EXPECT_EQ(vd::round_rect_pts(0, 0, 400, 400, 200).size(), 4u * 17);  // at most 16 steps
    EXPECT_EQ(vd::round_rect_pts(0, 0, 10, 10, 1).size(), 4u * 4);      // at least 3
}

TEST(VectorShapes, OffsetMovesOutwardForEitherWindingAndLimitsMitres) {
    const std::vector<vd::P> cw = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<vd::P> ccw = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    for (const auto& poly : {cw, ccw}) {
        const auto out = vd::offset(poly, 1);
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(std::fabs(out[i].x - 5), 6, 1e-5);
            EXPECT_NEAR(std::fabs(out[i].y - 5), 6, 1e-5);
        }
        const auto in = vd::offset(poly, -1);
        EXPECT_NEAR(std::fabs(in[0].x - 5), 4, 1e-5);
    }
    // A needle-sharp corner: moved at most 4 d.
    const std::vector<vd::P> spike = {{0, 0}, {100, 1}, {0, 2}};
    const auto s = vd::offset(spike, 2);
    EXPECT_LE(dist(s[1], spike[1]), 8 + 1e-3);
    EXPECT_GT(dist(s[1], spike[1]), 7);
    EXPECT_EQ(vd::offset({{0, 0}, {1, 1}}, 5).size(), 2u);  // fewer than 3 points: unchanged
    EXPECT_EQ(vd::offset({{0, 0}, {1, 1}}, 5)[1].x, 1);
}

TEST(VectorShapes, QuadCountsOfFillsAndStrokes) {
    Overlay o;
    const std::vector<vd::P> hex = vd::circle_pts(50, 50, 7);  // 12 points
    vd::convex(o, hex, vd::solid({1, 1, 1, 1}), 1);
    EXPECT_EQ(o.quads.size(), 2 * 12 - 2u);
    o.quads.clear();
    vd::stroke(o, hex, 1.5f, {1, 1, 1, 1});  // g = 0.25: two fringes
    EXPECT_EQ(o.quads.size(), 24u);
    o.quads.clear();
    vd::stroke(o, hex, 3, {1, 1, 1, 1});  // g = 1: a core band too
    EXPECT_EQ(o.quads.size(), 36u);
    o.quads.clear();
    vd::convex(o, {{0, 0}, {5, 5}}, vd::solid({}), 1);
    vd::line(o, 3, 3, 3, 3, 2, {});
    vd::stroke(o, {{1, 1}}, 2, {});
    EXPECT_TRUE(o.quads.empty());
    vd::line(o, 0, 0, 10, 0, 2, {});
    EXPECT_EQ(o.quads.size(), 6u);
    EXPECT_TRUE(o.quads[0].is_quad);
}

TEST(VectorShapes, AThinStrokeIsOneUnitWideAtReducedAlpha) {
    Overlay o;
    const std::vector<vd::P> sq = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    vd::stroke(o, sq, 0.5f, {1, 0, 0, 0.8f});
    ASSERT_EQ(o.quads.size(), 8u);
    const Overlay::Quad& outer = o.quads[0];  // o1 (clear) to o2 (core)
    EXPECT_EQ(outer.qc[0].a, 0);
    EXPECT_FLOAT_EQ(outer.qc[2].a, 0.4f);
    // The band runs from half a unit inside to half a unit outside the outline.
    EXPECT_NEAR(std::fabs(outer.qy[0] - outer.qy[3]), 1.0f, 1e-5);
}

TEST(VectorShapes, FillsShadeByTheirOwnCornersHeight) {
    const vd::Fill f{{1, 0, 0, 1}, {0, 0, 1, 0}, 100, 200};
    EXPECT_EQ(f.at(50).r, 1);
    EXPECT_EQ(f.at(250).b, 1);
    EXPECT_FLOAT_EQ(f.at(150).r, 0.5f);
    EXPECT_FLOAT_EQ(f.at(150).a, 0.5f);
    EXPECT_EQ(vd::solid({0, 1, 0, 1}).at(1e9f).g, 1);

    Overlay o;
    vd::round_rect(o, 0, 100, 50, 100, 4, f);
    // The fan's corners take the colour of their own y; the fringe's outer corners are clear.
    for (const Overlay::Quad& q : o.quads)
        for (int k = 0; k < 3; ++k) {
            const OverlayColor want = f.at(q.qy[k]);
            EXPECT_NEAR(q.qc[k].r, want.r, 1e-5);
        }
    const Overlay::Quad& fringe = o.quads.back();
    EXPECT_EQ(fringe.qc[2].a, 0);
    EXPECT_EQ(fringe.qc[3].a, 0);
    EXPECT_GT(fringe.qc[0].a + fringe.qc[1].a, 0);
}

TEST(VectorShapes, ShadowFadesAcrossItsBlurAroundTheRectangle) {
    Overlay o;
    vd::shadow(o, 100, 100, 200, 100, 0, 40, 0.5f);
    float x_min = 1e9f, x_max = -1e9f;
    for (const Overlay::Quad& q : o.quads)
        for (int k = 0; k < 4; ++k) {
            x_min = std::min(x_min, q.qx[k]);
            x_max = std::max(x_max, q.qx[k]);
            EXPECT_EQ(q.qc[k].r, 0);
            EXPECT_LE(q.qc[k].a, 0.5f);
        }
    EXPECT_NEAR(x_min, 100 - 30, 0.5);  // 3 blur / 4 outside
    EXPECT_NEAR(x_max, 300 + 30, 0.5);
}

}  // namespace
}  // namespace vl
