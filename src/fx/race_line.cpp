/*
 * Spaces a row of lights along a segment and draws each as two camera-facing sprites, one of fixed
 * size and one that pulses. load reads the parameters and sizes the batch, step picks the segment
 * and leaves positions, sizes and the shown flag behind, and draw works from those. reset clears
 * the pulse and goal state but keeps what load read.
 */
#include "fx/race_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/folders.h"
#include "data/lua_params.h"
#include "fx/fx_space.h"

namespace vl {

namespace {

using namespace fx_space;

constexpr float kTwoPi = 6.2831853f;

}  // namespace

void RaceLine::set_disp_max(float v) {
    if (std::isnan(v)) return;
    // The clamp comes before the cast because a huge or infinite number does not fit an int32_t:
    // 16.9 gives 16, infinity gives 64.
    disp_max = int32_t(std::clamp(std::trunc(double(v)), 1.0, double(kMaxLights)));
}

void RaceLine::load() {
    if (loaded) return;
    loaded = true;
    const std::string root = game_root() + "/data/effect/common_effect/";
    const std::string path = root + "parameter/RaceLineParam.lua";
    read_param(path, "DISP_RANGE", disp_range);
    read_param(path, "DISP_HEIGHT", height);
    read_param(path, "DISP_SPACE", space);
    read_param(path, "ANIM_FRAME", anim_frame);
    read_param(path, "SCALE_BLOOM", scale_bloom);
    read_param(path, "SCALE_GLARE", scale_glare);
    float v = 0;
    if (read_lua_number(path, "DISP_MAX", v)) set_disp_max(v);
    lib.add_file(root + "nut/course.nut");
    // Each light takes two quads of six vertices, so disp_max has to be settled before this.
    batch.init(uint64_t(disp_max) * 12);
}

void RaceLine::reset() {
    goal_seen = false;
    t = 0;
    shown = false;
    goal = false;
    count = 0;
}

void RaceLine::step(const std::optional<Segment>& goal_segment, const std::optional<Segment>& split_segment,
                    bool visible, const Vec3& eye) {
    // A split wins over a goal given in the same frame and clears goal_seen. Without a segment
    // both ends fall on one point, so with a positive space count becomes 0 and nothing is shown.
    if (goal_segment) goal_seen = true;
    Segment seg{};
    if (split_segment) {
        goal_seen = false;
        seg = *split_segment;
        goal = false;
    } else {
        goal = goal_seen;
        if (goal_seen && goal_segment) seg = *goal_segment;
    }
    const Vec3 a{seg[0], seg[1] + height, seg[2]};
    const Vec3 b{seg[3], seg[4] + height, seg[5]};
    const Vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
    const float full = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);

    // Whole spaces fit along the segment, capped by the light count; what is left centres the row.
    float rest = full;
    int32_t n = 1;
    const int32_t cap = std::max(disp_max, 1);
    while (rest > space && n < cap) {
        rest -= space;
        ++n;
    }
    // An odd n loses one light, and the space it frees goes to the margins. Length 100 with space
    // 20 gives n = 5 and rest 20, so four lights stand at 20, 40, 60 and 80; length 70 gives n = 4
    // and rest 10, so they start at 5.
    count = std::min(n - n % 2, int32_t(kMaxLights));
    if (count >= 2) {
        const float h = n % 2 ? (rest + space) / 2 : rest / 2;
        // A zero-length segment (possible only with a space of 0 or less) puts every light on A.
        const Vec3 dir = full > 0 ? Vec3{d.x / full, d.y / full, d.z / full} : Vec3{};
        for (int32_t k = 0; k < count; ++k) {
            const float at = h + float(k) * space;
            pos[k] = {a.x + dir.x * at, a.y + dir.y * at, a.z + dir.z * at};
            bloom[k] = scale_bloom;
        }
    }
    anchor = a;
    const Vec3 e{a.x - eye.x, a.y - eye.y, a.z - eye.z};
    eye_distance = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);

    if (count >= 2 && visible) {
        shown = eye_distance * eye_distance <= disp_range * disp_range;
        if (shown) {
            // A pulse length of 0 or less would give a NaN phase: hold the lights at the phase of t = 0.
            const float s = anim_frame > 0 ? std::sin(t * kTwoPi / anim_frame) : 0.0f;
            // At s = 1 even and odd lights get 1 and 0.5 times scale_bloom, at s = -1 they get 0
            // and 1.5, so neighbours swell in turn. t advances only while the lights are shown, so
            // the pulse pauses out of range.
            for (int32_t k = 0; k < count; ++k)
                bloom[k] = (k % 2 == 0 ? 0.5f + 0.5f * s : 1 - 0.5f * s) * scale_bloom;
            t += 1;
            if (t > anim_frame) t = 0;
        }
    } else {
        shown = false;
    }
}

void RaceLine::draw(const DMat4& view_proj, const DMat4& view) {
    if (!loaded || !shown || count < 2) return;
    const uint32_t glare_id = goal ? 23 : 22, bloom_id = goal ? 21 : 20;
    const GpuTexture* glare_tex = lib.get(glare_id);
    const GpuTexture* bloom_tex = lib.get(bloom_id);
    if (!glare_tex || !bloom_tex) return;
    // The first two rows of the view matrix are the camera's right and up axes in world space,
    // which turns the quads to face it.
    const Vec3 right{float(view.m[0]), float(view.m[4]), float(view.m[8])};
    const Vec3 up{float(view.m[1]), float(view.m[5]), float(view.m[9])};
    static const float kWhite[4] = {1, 1, 1, 1};
    list.clear();
    for (int32_t k = 0; k < count; ++k) fx_quad(list, pos[k], scale_glare, 0, right, up, kWhite);
    for (int32_t k = 0; k < count; ++k) fx_quad(list, pos[k], bloom[k], 0, right, up, kWhite);
    const uint32_t half = uint32_t(count) * 6;
    const FxPart parts[2] = {{glare_tex, 0, half, int32_t(glare_id)}, {bloom_tex, half, half, int32_t(bloom_id)}};
    batch.draw_parts(list, parts, FxBlend::Add, view_proj, true);
}

std::string RaceLine::describe() const {
    char text[256];
    std::snprintf(text, sizeof text, "race line: %s, %d lights, %s, t %.0f, A %.1f %.1f %.1f, %.1f from the eye",
                  shown ? "shown" : "hidden", int(count), goal ? "orange (goal)" : "blue (split)", double(t),
                  double(anchor.x), double(anchor.y), double(anchor.z), double(eye_distance));
    return text;
}

}  // namespace vl
