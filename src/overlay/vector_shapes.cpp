/*
 * Draws shapes as quads whose soft edges come from strips fading to alpha 0. Point builders make
 * closed outlines, offset() moves copies of them in or out, and convex() and stroke() join the
 * copies point by point into strips. The named shapes further down choose an outline and hand it
 * to one of those two. No state is kept between calls; everything ends in the quad() of the
 * overlay passed in.
 */
#include "overlay/vector_shapes.h"

#include <algorithm>
#include <cmath>

namespace vl::vd {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// The unit normal of the edge from p to q, with s = 1 or -1 choosing the side. For (0,0) to (10,0)
// and s = 1 it is (0,-1), up on screen. Points that coincide have no direction and give (0,0),
// which offset() looks for.
P normal(P p, P q, float s) {
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len < 0.000001f) return {0, 0};
    return {s * dy / len, -s * dx / len};
}

void tri(Overlay& o, P a, P b, P c, const OverlayColor& ca, const OverlayColor& cb, const OverlayColor& cc) {
    // The overlay takes four corners, so the last one is given twice and the quad collapses to a
    // triangle.
    const float xs[4] = {a.x, b.x, c.x, c.x}, ys[4] = {a.y, b.y, c.y, c.y};
    const OverlayColor cs[4] = {ca, cb, cc, cc};
    o.quad(xs, ys, cs);
}

void band(Overlay& o, P a, P b, P c, P d, const OverlayColor& ca, const OverlayColor& cb, const OverlayColor& cc,
          const OverlayColor& cd) {
    const float xs[4] = {a.x, b.x, c.x, d.x}, ys[4] = {a.y, b.y, c.y, d.y};
    const OverlayColor cs[4] = {ca, cb, cc, cd};
    o.quad(xs, ys, cs);
}

}  // namespace

OverlayColor Fill::at(float y) const {
    // Leaving here also keeps the division below from meeting a zero height.
    if (y0 >= y1) return c0;
    // With y0 = 10 and y1 = 30, y = 15 gives t = 0.25. The clamp matters for feathered edges,
    // whose points can lie beyond the gradient's ends.
    const float t = std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f);
    return {c0.r + (c1.r - c0.r) * t, c0.g + (c1.g - c0.g) * t, c0.b + (c1.b - c0.b) * t, c0.a + (c1.a - c0.a) * t};
}

Fill solid(const OverlayColor& c) { return {c, c, 0, 0}; }

OverlayColor with_alpha(OverlayColor c, float k) {
    c.a *= k;
    return c;
}

std::vector<P> circle_pts(float cx, float cy, float r) {
    const float f = r * 1.6f;  // compared before conversion: any radius, NaN included, stays in range
    // A radius of 30 gives 48 points; NaN fails both comparisons and gets 12.
    const int n = f >= 96 ? 96 : f >= 13 ? static_cast<int>(f) : 12;
    std::vector<P> pts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
        pts[size_t(i)] = {cx + r * std::cos(a), cy + r * std::sin(a)};
    }
    return pts;
}

std::vector<P> round_rect_pts(float x, float y, float w, float h, float r) {
    r = r < 0 ? 0 : std::min(r, std::min(w, h) / 2);
    // Written as a negated comparison so that a NaN radius takes the plain rectangle too.
    if (!(r >= 0.5f)) return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    const float f = r * 0.8f;
    const int steps = f >= 16 ? 16 : f >= 3 ? static_cast<int>(f) : 3;
    const P centres[4] = {{x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}, {x + r, y + r}};
    std::vector<P> pts;
    pts.reserve(size_t(4 * (steps + 1)));
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j <= steps; ++j) {
            // Quarter k sweeps from (k - 1) x 90 to k x 90 degrees around its own corner, so k = 0
            // starts straight up at the top right. The straight sides arise between one arc's last
            // point and the next arc's first.
            const float a = (static_cast<float>(j) / static_cast<float>(steps) + static_cast<float>(k)) * kPi / 2 - kPi / 2;
            pts.push_back({centres[k].x + r * std::cos(a), centres[k].y + r * std::sin(a)});
        }
    return pts;
}

// Returns one point for each input point in the same order; convex() and stroke() rely on that to
// pair copies by index.
std::vector<P> offset(const std::vector<P>& pts, float d) {
    const size_t n = pts.size();
    if (n < 3) return pts;
    float area = 0;
    for (size_t i = 0; i < n; ++i) {
        const P& p = pts[i];
        const P& q = pts[(i + 1) % n];
        area += p.x * q.y - q.x * p.y;
    }
    // The sign of the doubled area tells the winding, so the normals point outward for either
    // direction of travel.
    const float s = area > 0 ? 1.0f : -1.0f;
    std::vector<P> out(n);
    for (size_t i = 0; i < n; ++i) {
        const P& prev = pts[(i + n - 1) % n];
        const P& cur = pts[i];
        const P& next = pts[(i + 1) % n];
        P a = normal(prev, cur, s), b = normal(cur, next, s);
        // A zero-length edge, as between two arcs that meet without a straight side, borrows the
        // normal of its neighbour.
        if (a.x == 0 && a.y == 0) a = b;
        if (b.x == 0 && b.y == 0) b = a;
        P m{a.x + b.x, a.y + b.y};
        const float len = std::sqrt(m.x * m.x + m.y * m.y);
        if (len < 0.000001f) m = b;
        else m = {m.x / len, m.y / len};
        // The dot product is the cosine of half the turn; dividing by it moves both edges by the
        // full d. A square corner has 0.707, so its point moves 1.414 d. The floor of 0.25 stops
        // sharp corners from shooting far out.
        const float k = d / std::max(m.x * b.x + m.y * b.y, 0.25f);
        out[i] = {cur.x + m.x * k, cur.y + m.y * k};
    }
    return out;
}

void convex(Overlay& o, const std::vector<P>& pts, const Fill& fill, float feather) {
    const size_t n = pts.size();
    if (n < 3) return;
    // Half the feather lies on each side of the outline, so the shape keeps its nominal size at
    // half opacity.
    const std::vector<P> in = offset(pts, -feather / 2), out = offset(pts, feather / 2);
    // A fan from point 0 covers the inside correctly only for a convex outline.
    for (size_t k = 1; k + 1 < n; ++k)
        tri(o, in[0], in[k], in[k + 1], fill.at(in[0].y), fill.at(in[k].y), fill.at(in[k + 1].y));
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        band(o, in[i], in[j], out[j], out[i], fill.at(in[i].y), fill.at(in[j].y), with_alpha(fill.at(out[j].y), 0),
             with_alpha(fill.at(out[i].y), 0));
    }
}

void stroke(Overlay& o, const std::vector<P>& pts, float width, const OverlayColor& c) {
    const size_t n = pts.size();
    if (n < 2) return;
    // For a width of 3, g is 1 and the copies lie at -1.5, -0.5, 0.5 and 1.5: full colour in the
    // middle with a ramp of one unit on either side. Up to a width of 2 there is no middle and the
    // ramps touch or overlap.
    const float g = std::max(width / 2 - 0.5f, 0.0f);
    // A line thinner than one unit keeps its ramps and loses opacity instead: a width of 0.5 draws
    // at half alpha.
    const OverlayColor core = with_alpha(c, width < 1 ? width : 1.0f);
    const OverlayColor clear = with_alpha(c, 0);
    const std::vector<P> o1 = offset(pts, -0.5f - g), o2 = offset(pts, 0.5f - g), o3 = offset(pts, g - 0.5f),
                         o4 = offset(pts, g + 0.5f);
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        band(o, o1[i], o1[j], o2[j], o2[i], clear, clear, core, core);
        if (g > 0.5f) band(o, o2[i], o2[j], o3[j], o3[i], c, c, c, c);
        band(o, o3[i], o3[j], o4[j], o4[i], core, core, clear, clear);
    }
}

void circle(Overlay& o, float cx, float cy, float r, const Fill& fill) { convex(o, circle_pts(cx, cy, r), fill, 1); }

void ring(Overlay& o, float cx, float cy, float r, float width, const OverlayColor& c) {
    stroke(o, circle_pts(cx, cy, r), width, c);
}

void round_rect(Overlay& o, float x, float y, float w, float h, float radius, const Fill& fill) {
    convex(o, round_rect_pts(x, y, w, h, radius), fill, 1);
}

void round_rect_stroke(Overlay& o, float x, float y, float w, float h, float radius, float width,
                       const OverlayColor& c) {
    stroke(o, round_rect_pts(x, y, w, h, radius), width, c);
}

void shadow(Overlay& o, float x, float y, float w, float h, float r, float blur, float alpha) {
    // With blur = 8 the outline grows by 2 and the feather reaches 4 to each side of it, so the
    // fade runs from 2 inside the rectangle to 6 outside.
    const float q = blur / 4;
    convex(o, round_rect_pts(x - q, y - q, w + blur / 2, h + blur / 2, r + q), solid({0, 0, 0, alpha}), blur);
}

void line(Overlay& o, float x0, float y0, float x1, float y1, float width, const OverlayColor& c) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Without a length there is no direction to widen in, so nothing is drawn.
    if (len < 0.000001f) return;
    const P n{-dy / len * width / 2, dx / len * width / 2};
    convex(o, {{x0 + n.x, y0 + n.y}, {x1 + n.x, y1 + n.y}, {x1 - n.x, y1 - n.y}, {x0 - n.x, y0 - n.y}}, solid(c), 1);
}

void triangle(Overlay& o, P a, P b, P c, const Fill& fill) { convex(o, {a, b, c}, fill, 1); }

}  // namespace vl::vd
