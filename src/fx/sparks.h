// Sparks where a car scrapes a wall, the road or another car: an animated glow at each contact point and
// streaks thrown off while the contact is hard. Every logic frame since the last picture is stepped again
// from the replay and the streaks' randomness is a hash of frame, kind and index, so the picture is the same
// live, replayed or after a seek.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "drive/replay.h"
#include "fx/after_fire.h"
#include "fx/car_effect_values.h"
#include "fx/fx_layer.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

class Sparks {
public:
    struct Kind {
        float size = 16;       // glow size
        float threshold = 0;   // accumulated intensity per streak; 0 throws none
        bool flat = false;     // the glow lies in the view plane
    };
    struct Params {
        float disp_range = 600;
        float alpha_range = 500;
        float identical = 2.2f;
        float anim_min = 9;
        float touch_u = 0.94f;
        float touch_v = 0.5f;
        float basic_vel = 900;
        float scale_far = 65;
        float scale_near = 26;
        float scale_rate = 0.63f;
        Kind kinds[3] = {{16, 0.23f, false}, {18, 0, true}, {16, 0, false}};  // wall, road, car
        float width = 1.4f;
        float alpha = 1;
        float life = 14;
        float slide = 1.7f;
        float launch = 35;
        float follow = 0.65f;
        float spread = 18;
        float length = 2;
        float gravity = 0.0272407f;  // per frame squared
    };
    struct Slot {
        bool active = false;
        float anim = 0;  // frames since this contact began
        Vec3 local;      // car-local contact point
        Vec3 direction;  // unit contact direction
    };
    struct Streak {
        float age = 0, life = 0;
        Vec3 start, local_start, velocity;
    };

    static constexpr uint32_t kBatch = 1554;
    static constexpr int kStreakLayer = 32;

    bool loaded = false;
    Params p;
    TextureLib lib;
    FxBatch batch;
    int32_t slot = 0;
    Slot slots[3];
    float accum[3] = {};
    int32_t counters[3] = {};
    std::deque<Streak> streaks;
    int32_t last_frame = -1;
    std::vector<FxVertex> out, display_out;
    std::vector<FxPart> parts;
    Vec3 anchor_local, anchor_world, anchor_display;
    bool anchor_set = false;

    void load();
    void reset();
    float scale(float distance) const;
    void step(const Replay& replay, int frame, const Vec3& eye, const DMat4* view, std::vector<FxVertex>* vertices,
              std::vector<FxPart>* out_parts);
    void draw(const Replay& replay, int frame, const DMat4& view_projection, const DMat4& view, const EyeAt& eye_at,
              const Mat4* display);

    // The signed (-1..1) and unsigned (0..1) draws of streak n of a frame for kind i.
    static float signed_draw(uint32_t frame, uint32_t kind, uint32_t n, uint32_t m);
    static float unsigned_draw(uint32_t frame, uint32_t kind, uint32_t n, uint32_t m);

private:
    void emit(int kind, int frame, int n, const EffectContact& c, float q, const Vec3& car, const Vec3& eye);
    void glows(const Mat4& pose, const Vec3& car, const Vec3& eye, const DMat4* view, std::vector<FxVertex>& v,
               std::vector<FxPart>& parts_out);
    void streak_quads(const Mat4& pose, const Vec3& car, const Vec3& eye, std::vector<FxVertex>& v,
                      std::vector<FxPart>& parts_out) const;
};

}  // namespace vl
