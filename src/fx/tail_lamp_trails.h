// Thin ribbons of light behind the tail lamps of the first four cars. Nodes are kept in the view space of
// the frame that recorded them and turned back into the world through the view being built, so a trail
// holds its place against the camera while it fades.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fx/fx_layer.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

// The inverse of the 3x3 part with the translation carried through; all zeros for a singular matrix.
DMat4 affine_inverse(const DMat4& m);
// m applied to the point p, in doubles.
void dmat_point(const DMat4& m, const double p[3], double out[3]);

class TailLampTrails {
public:
    struct CarIn {
        Mat4 pose;
        std::string model;
        int32_t variant = 0;
    };
    struct Node {
        double pos[3] = {};  // view space of the frame that recorded it
        float length = 0;    // path length back from the head
        float life = 0;
        float facing = 0;
        float distance = 0;
    };
    using Deque = std::deque<Node>;

    struct Params {
        float disp_range = 960;
        float disp_range_near = 10;
        float alpha_range_far = 550;
        float alpha_range_near = 35;
        float cos_angle = 0.10452846f;
        float length_min = 1.8f;
        float life_span = 11;
        float life_range = 100;
        float jump_range = 60;
        float jump_range_p = 20;
        float half_gauge = 2.5f;
        float trail_length_min = 0.85f;
        float start_alpha = 0;
        float alpha_max_start = 2.5f;
        float alpha_max_end = 46;
        float day_rate = 0.16f;
        float night_rate = 0.25f;
    };

    bool loaded = false;
    Params p;
    TextureLib lib;
    FxBatch batch;
    Deque deques[8];  // slot = car * 2 + lamp, newest first
    std::vector<FxVertex> step_list, view_list;
    bool view_current = false;
    Vec3 head_pos[8];
    uint8_t head_built[8] = {};

    void load();
    void reset();
    void lamp_at(const CarIn& car, int lamp, const DMat4& view, const Vec3& eye, double out[3], float& facing,
                 float& distance) const;
    bool update(Deque& d, const CarIn& car, bool first, int lamp, const DMat4& view, const Vec3& eye) const;
    void decay(Deque& d) const;
    float node_alpha(float length, float ramp, float fade_start, float total, float peak, float distance) const;
    void build(const Deque& d, int slot, const DMat4& view, const Vec3& eye, bool night, bool log,
               std::vector<FxVertex>& out);
    void step(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night, bool build_now,
              bool log);
    void build_view(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night);
    bool run_history(const std::string& path, const std::vector<CarIn>& cars, bool night);
    void draw(const DMat4& view_projection);
    // The list draw() would use.
    const std::vector<FxVertex>& current() const { return view_current ? view_list : step_list; }
};

}  // namespace vl
