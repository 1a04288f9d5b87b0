// Anti-aliased filled and outlined shapes for the program's own interface, as free quads of the overlay
// (untextured, a colour per corner). Edges are smoothed by geometry: an opaque inner shape plus a thin ring
// whose outer edge is transparent. Stage units, y down; main thread only.
#pragma once

#include <vector>

#include "overlay/overlay.h"

namespace vl::vd {

struct P {
    float x = 0, y = 0;
};

// A vertical gradient from c0 at y0 to c1 at y1; solid c0 when y0 >= y1.
struct Fill {
    OverlayColor c0, c1;
    float y0 = 0, y1 = 0;
    OverlayColor at(float y) const;
};
Fill solid(const OverlayColor& c);

OverlayColor with_alpha(OverlayColor c, float k);

// 12 to 96 points: the integer part of r x 1.6, at least 12.
std::vector<P> circle_pts(float cx, float cy, float r);
// The outline clockwise on screen from the right end of the top edge; 4 points below a radius of 0.5,
// else 4 quarter circles of 4 to 17 points.
std::vector<P> round_rect_pts(float x, float y, float w, float h, float radius);
// The polygon moved outward by d (inward for negative d), mitres limited to 4 d.
std::vector<P> offset(const std::vector<P>& pts, float d);

void convex(Overlay& o, const std::vector<P>& pts, const Fill& fill, float feather);
void stroke(Overlay& o, const std::vector<P>& pts, float width, const OverlayColor& c);
void circle(Overlay& o, float cx, float cy, float r, const Fill& fill);
void ring(Overlay& o, float cx, float cy, float r, float width, const OverlayColor& c);
void round_rect(Overlay& o, float x, float y, float w, float h, float radius, const Fill& fill);
void round_rect_stroke(Overlay& o, float x, float y, float w, float h, float radius, float width,
                       const OverlayColor& c);
// A soft black shadow fading from blur / 4 inside the rectangle to 3 blur / 4 outside it.
void shadow(Overlay& o, float x, float y, float w, float h, float radius, float blur, float alpha);
void line(Overlay& o, float x0, float y0, float x1, float y1, float width, const OverlayColor& c);
void triangle(Overlay& o, P a, P b, P c, const Fill& fill);

}  // namespace vl::vd
