/*
 * Builds additive glow quads at car head lamps for the main camera and, when one is given, the
 * rear mirror. On each step update saves the animation state of the slots, advances it and, if
 * asked to build, sorts the quads into vertex groups, which draw and draw_mirror later submit as
 * batch parts. rebuild goes back to the saved state, so the same step can be built again for other
 * cameras. load has to come first: until then update and both draws return at once. Range, fade,
 * roll and slide come from the base class.
 */
#include "fx/head_light_halos.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/switches.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "fx/fx_space.h"
#include "stage/lamp_points.h"

namespace vl {

namespace {

using namespace fx_space;

constexpr uint32_t kTexture = 11;
constexpr float kTwoPi = 6.2831855f;

bool halo_log() {
    static const bool on = switch_set("VL_HALO_LOG");
    return on;
}

Vec3 midpoint(const Vec3& a, const Vec3& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f}; }

// Replaces the first `need` values of `out` only when the table holds at least that many. A
// shorter table leaves the defaults whole instead of half replaced, and extra values are ignored.
void read_table(const std::string& path, const char* key, float* out, size_t need) {
    const std::vector<float> t = read_lua_table(path, key);
    if (t.size() >= need) std::copy(t.begin(), t.begin() + need, out);
}

// The part starts at the size `joined` has before the group goes in, so the push must come before
// the insert. With 12 vertices already joined, a group of 6 becomes the part that starts at 12
// with count 6.
void append_part(std::vector<FxVertex>& joined, std::vector<FxPart>& parts, const std::vector<FxVertex>& group,
                 const GpuTexture* texture, int32_t layer) {
    if (group.empty()) return;
    parts.push_back({texture, uint32_t(joined.size()), uint32_t(group.size()), layer});
    joined.insert(joined.end(), group.begin(), group.end());
}

}  // namespace

// The result depends on the two inputs alone, and unsigned overflow wraps by definition, so the
// same frame and index repeat the same value. rebuild relies on this to show the flicker of the
// step it redraws.
uint32_t HeadLightHalos::flicker_hash(uint32_t frame, uint32_t i) {
    uint32_t x = (frame * 0x9E3779B1u) ^ (i * 0x85EBCA77u + 0x5C9A1967u);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    return x;
}

void HeadLightHalos::load() {
    if (loaded) return;
    loaded = true;
    const std::string path = game_root() + "/data/effect/common_effect/parameter/HeadLightHaloParam.lua";
    read_view(path);
    read_param(path, "DISP_CENTER_RANGE", center_range);
    read_param(path, "DISP_CROSS_RANGE", cross_range);
    read_table(path, "SCALE_MAX", scale_max, 2);
    read_table(path, "SCALE_DAY_RATE", scale_day_rate, 2);
    read_table(path, "SCALE_MIRROR_RATE", scale_mirror_rate, 2);
    read_table(path, "COLOR_OTHER_CAR", color_other_car, 3);
    read_param(path, "FLUC_RANGE", fluc_range);
    read_param(path, "FLUC_RATE", fluc_rate);
    // The file gives the largest phase step as a multiple of pi while the member holds radians:
    // 0.45 becomes about 1.41.
    if (float v = 0; read_lua_number(path, "FLUC_VARIANCE", v)) fluc_variance = v * 3.1415927f;
    read_param(path, "DISP_PASSING", passing);
    lib.add_file(game_root() + "/data/effect/common_effect/nut/car_light.nut");
    batch.init(288);
    mirror_batch.init(288);
    mirror_tested_batch.init(288);
}

void HeadLightHalos::reset() {
    for (int s = 0; s < 4; ++s) passing_left[s] = phase[s] = 0;
    for (auto& g : groups) g.clear();
}

void HeadLightHalos::update(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night,
                            bool build, const Mirror* mirror, uint32_t frame) {
    if (!loaded) return;
    // Saved before anything advances, and also without `build`, because a later rebuild may be the
    // first to make sprites for this step.
    std::copy(passing_left, passing_left + 4, saved_passing_left);
    std::copy(phase, phase + 4, saved_phase);
    if (build) {
        for (auto& g : groups) g.clear();
        for (bool& seen : lamp_seen) seen = false;
    }
    Camera cameras[2] = {camera_of(view, eye, false)};
    const int camera_count = mirror ? 2 : 1;
    if (mirror) cameras[1] = camera_of(mirror->view, mirror->eye, true);
    uint32_t i = 0;
    for (const CarIn& car : cars) {
        const bool racing = car.kind == 0;
        const int k = racing ? 0 : 1;  // unknown kinds use the traffic entries
        const std::vector<Vec3>& points = car_lamp_points(car.car, "HeadLightPos_", racing ? car.variant : 0);
        if (points.size() < 2) continue;
        const bool two = points.size() == 2;
        const Vec3 centre = transform(car.pose, midpoint(points[0], points[1]));
        const Vec3 fwd = normalised({car.pose.m[8], car.pose.m[9], car.pose.m[10]});
        // The mask keeps the index inside the four entries; slots 0 and 4 would share one state.
        const uint32_t s = car.slot & 3;
        for (int c = 0; c < camera_count; ++c) {
            const Camera& cam = cameras[c];
            const Vec3 d{centre.x - cam.eye.x, centre.y - cam.eye.y, centre.z - cam.eye.z};
            const float dist = length(d);
            if (dist == 0) continue;
            const Vec3 dir{d.x / dist, d.y / dist, d.z / dist};
            // The negated test also rejects NaN. A car beside or behind this camera is left out
            // before its animation advances.
            if (!(dot(cam.facing, dir) > 0)) continue;
            // The floored distance serves the group choice, flicker, merging and roll, while the
            // range test and fade use the plain one.
            const float dc = std::max(dist, 0.1f);

            int count = 2;
            int group = cam.mirror ? 3 : 1;
            uint32_t camera_index = 0;
            if (racing) {
                group = !cam.mirror ? 0 : dc > switch_mat ? 4 : 2;
                // This comes before the range test, so a distant car keeps its animation running.
                // While the lamps are off the counter runs down and is reloaded with `passing` at
                // zero. Once they are on, whatever is left plays out as the flash with twice the
                // lamps, and then the counter stays at zero.
                if (passing_left[s] > 0) {
                    passing_left[s] = std::max(passing_left[s] - 1, 0.0f);
                    count = car.lit ? 4 : 0;
                } else {
                    count = car.lit ? 2 : 0;
                    if (!car.lit) passing_left[s] = passing;
                }
                // A model with two points has one main lamp and one passing lamp, so 4 becomes 2
                // and 2 becomes 1.
                if (two) count /= 2;
                // Counted before the range test, so a car's hash index does not change when an
                // earlier car moves in or out of range.
                camera_index = i++;
            }

            const float cs = dot(fwd, dir);
            const float acs = std::fabs(cs);
            // `dir` runs from the eye to the car, so a car that faces the eye has a negative
            // cosine. These limits also keep the result of fade from going below zero.
            if (!(dist <= disp_range && cs <= 0 && acs >= cos_angle)) continue;

            float flicker = 1;
            if (racing) {
                const uint32_t h = flicker_hash(frame, camera_index);
                // The remainder is 0 to 100, so the phase moves on by 0 to fluc_variance radians.
                phase[s] += float(h % 101) / 100 * fluc_variance;
                while (phase[s] > kTwoPi) phase[s] -= kTwoPi;
                // With fluc_rate 0.79, r swings between 0.58 and 1. Inside fluc_range the flicker
                // weakens towards the camera: r 0.58 at distance 75 of 150 gives 0.5 * 0.42 + 0.58
                // = 0.79.
                const float r = fluc_rate + (1 - fluc_rate) * std::sin(phase[s]);
                flicker = dc < fluc_range ? (1 - dc / fluc_range) * (1 - r) + r : r;
            }
            // The animation has to advance on steps without sprites too, so the exit stands here
            // and not earlier.
            if (!build) continue;

            // With the default rates a racing car seen head-on gets 14.5 at night, 14.5 * 2.4 =
            // 34.8 in the mirror at night and half of that, 17.4, in the mirror by day.
            float size = acs * scale_max[k];
            if (cam.mirror) size *= scale_mirror_rate[k];
            if (!night) size *= scale_day_rate[k];
            const float alpha = fade(dist, acs, night);
            const float rotation = roll(dir, fwd, dc, racing && cam.mirror);

            // A model may have fewer points than `count` asks for, and `lamps` has room for 8.
            const size_t used = std::min<size_t>({size_t(count), points.size(), 8});
            Vec3 lamps[8];
            std::copy(points.begin(), points.begin() + used, lamps);
            if (racing && cam.mirror && night) {
                // Far away in the mirror the lamps melt into one.
                const Vec3 mid = midpoint(points[0], points[1]);
                float t = 0;
                // With the defaults 370 and 470, a distance of 420 gives t 0.5 and moves each lamp
                // half way to the midpoint; at t 1 they coincide. The blend is done in model
                // space, before the pose is applied.
                if (dc > cross_range) t = 1;
                else if (dc > center_range) t = (dc - center_range) / (cross_range - center_range);
                for (size_t n = 0; n < used && t > 0; ++n)
                    lamps[n] = {lamps[n].x + (mid.x - lamps[n].x) * t, lamps[n].y + (mid.y - lamps[n].y) * t,
                                lamps[n].z + (mid.z - lamps[n].z) * t};
            }
            // A zero passing length would fade the passing lamps by 0 / 0.
            const float passing_rate = passing > 0 ? passing_left[s] / passing : 0;
            for (size_t n = 0; n < used; ++n) {
                float colour[4] = {1, 1, 1, alpha};
                if (!racing) {
                    // Copies three values only, so the faded alpha in colour[3] stays.
                    std::copy(color_other_car, color_other_car + 3, colour);
                } else if (n >= 2 || (n == 1 && two)) {
                    colour[3] = alpha * passing_rate;
                }
                if (cam.mirror) colour[3] *= flicker;
                const Vec3 lamp = transform(car.pose, lamps[n]);
                // Stored before the slide, so this is the lamp's own place and not the sprite's.
                // An unlit car has no lamps in this loop, so its slot stays unseen.
                if (!cam.mirror && racing && n == 0) {
                    lamp_pos[s] = lamp;
                    lamp_seen[s] = true;
                }
                const Vec3 p = slid(lamp, cam);
                fx_quad(groups[group], p, size, rotation, cam.right, cam.up, colour);
                if (halo_log())
                    std::fprintf(stderr,
                                 "head halo %s%s slot %d lamp %d group %d at %.2f %.2f %.2f size %.3f alpha %.3f "
                                 "rot %.4f cos %.4f d %.1f\n",
                                 cam.mirror ? "mirror " : "", car.car.c_str(), racing ? int(s) : -1, int(n), group,
                                 p.x, p.y, p.z, size, alpha, rotation, cs, dist);
            }
        }
    }
}

void HeadLightHalos::rebuild(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night,
                             const Mirror* mirror, uint32_t frame) {
    // update overwrites the live animation, so it is set aside here and put back at the end.
    // update also saves its starting state again, which is the one just restored, so rebuild can
    // be called repeatedly for one step. The flicker matches only if `frame` is the same as in
    // that step.
    float now_left[4], now_phase[4];
    std::copy(passing_left, passing_left + 4, now_left);
    std::copy(phase, phase + 4, now_phase);
    std::copy(saved_passing_left, saved_passing_left + 4, passing_left);
    std::copy(saved_phase, saved_phase + 4, phase);
    update(cars, view, eye, night, true, mirror, frame);
    std::copy(now_left, now_left + 4, passing_left);
    std::copy(now_phase, now_phase + 4, phase);
}

void HeadLightHalos::draw(const DMat4& view_proj) {
    if (!loaded) return;
    const GpuTexture* texture = lib.get(kTexture);
    joined_.clear();
    std::vector<FxPart> parts;
    append_part(joined_, parts, groups[0], texture, int32_t(kTexture));
    append_part(joined_, parts, groups[1], texture, int32_t(kTexture));
    if (!joined_.empty()) batch.draw_parts(joined_, parts, FxBlend::Add, view_proj, true);
}

void HeadLightHalos::draw_mirror(const DMat4& view_proj) {
    if (!loaded) return;
    const GpuTexture* texture = lib.get(kTexture);
    // Each batch gets a list of its own so neither is cut by the other's vertices.
    if (!groups[2].empty()) {
        const FxPart part{texture, 0, uint32_t(groups[2].size()), -1};
        mirror_batch.draw_parts(groups[2], {&part, 1}, FxBlend::AddAccumulate, view_proj, false);
    }
    // The last flag of draw_parts covers a whole call, so group 2, drawn with false, cannot share
    // a list with groups 3 and 4, drawn with true.
    tested_.clear();
    std::vector<FxPart> parts;
    append_part(tested_, parts, groups[3], texture, -1);
    append_part(tested_, parts, groups[4], texture, -1);
    if (!tested_.empty()) mirror_tested_batch.draw_parts(tested_, parts, FxBlend::AddAccumulate, view_proj, true);
}

}  // namespace vl
