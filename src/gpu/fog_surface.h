// A stage's fog along the course: the fog table covers the ground plan with triangles whose corners carry
// a fog colour and two fog amounts. Loaded once per stage; every picture it is sampled at two points ahead
// of the camera (near and far fog colour) and copied into the scene's Lighting. Render thread only.
#pragma once

#include <string>
#include <vector>

#include "gpu/lighting.h"
#include "base/vec.h"

namespace vl {

class FogSurface {
public:
    // One fog triangle, 33 floats: corners A, B, C as (x, 0, z); their edge directions (to the next corner)
    // normalised in the ground plane ((0, 0, 0) for a zero direction); then per corner r, g, b, the amount
    // at the fog start and its growth.
    struct Tri {
        float v[33] = {};
    };

    std::vector<Tri> tris;  // in file order
    float near_dist = 0;    // FOG_NEAR: the near sample's distance ahead and the fog start
    float far_dist = 0;     // FOG_FAR: the far sample's distance ahead and the fog end
    float near[4] = {};     // last near sample: r, g, b, amount at the start
    float far[4] = {};      // last far sample: r, g, b, growth

    // Reads data/course/stage/S/COMMON/env_param/FOG_S_COMMON.lua; true when a triangle was read.
    bool load(const std::string& stage);
    // The same from the table's text.
    bool load_text(const std::string& text);
    // Bit 0 sets `near` to (1, 1, 1, 1), bit 1 `far`.
    void reset(int flags);
    // The fog (r, g, b, amount: the start amount when `near_point`, else the growth) at a ground point
    // (x and z of point[0..2]) from the first triangle that holds it. False, with `out` untouched, outside
    // every triangle, on a point that lies on the line of a corner's opposite edge, and where a degenerate
    // triangle gives no number.
    bool sample(const float* point, bool near_point, float* out) const;
    // Samples the near point (bit 0) into `near` and the far point (bit 1) into `far`, ahead of the eye
    // along the view's third column; the bits of the samples that succeeded (0 without triangles).
    int update(const Vec3& eye, const DMat4& view, int flags);
    // The fog range always, the near fog with bit 0 and the far fog with bit 1; nothing without triangles.
    void apply(Lighting& lighting, int flags) const;
    // "near (r, g, b) far (r, g, b) param (near, far, start amount, growth)".
    std::string describe() const;
};

}  // namespace vl
