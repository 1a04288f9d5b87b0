/*
 * Builds the flashing glows of one car model's strobe lamps for the main view and, if there is
 * one, the mirror. Loading reads the halo parameters and the on/off spans; each update then works
 * out which side is lit for every matching car and adds quads to one list per view. The draw calls
 * only submit those lists, so they show the state of the last update. The `roof` flag picks files,
 * lamp points and texture, and must be set before loading, which happens only once.
 */
#include "fx/strobe_halos.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/switches.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "fx/fx_space.h"
#include "stage/lamp_points.h"
#include "data/car_path.h"

namespace vl {

namespace {

using namespace fx_space;

constexpr const char* kPolice = "PLC_E89P";

bool strobe_log() {
    static const bool on = switch_set("VL_STROBO_LOG");
    return on;
}


// A span length from the file; values beyond the 32-bit range are cut instead of overflowing.
int32_t span_frames(float v) {
    // Only NaN differs from itself; it would pass through the clamp and make the cast undefined.
    if (!(v == v)) return 0;
    // The clamp works in double because float cannot hold 2147483647 exactly.
    return int32_t(std::clamp(double(v), -2147483648.0, 2147483647.0));
}

// The answer of the walk through the spans for h: whether the first span whose running sum reaches h is lit.
bool walk_lit(const std::vector<StroboHalos::Span>& rhythm, int64_t h) {
    // Summed in 64 bits so that long spans cannot overflow. With 3 frames on and 2 off, h from 1
    // to 3 is lit, 4 and 5 are dark.
    int64_t sum = 0;
    for (const StroboHalos::Span& s : rhythm) {
        sum += s.frames;
        if (sum >= h) return s.on != 0;
    }
    return false;
}

void read_first(const std::string& path, const char* key, float& out) {
    const std::vector<float> v = read_lua_block(path, key);
    // A missing or empty entry leaves the value the member already had.
    if (!v.empty()) out = v[0];
}

}  // namespace

void StroboHalos::set_rhythm(const std::vector<float>& numbers) {
    rhythm.clear();
    int64_t sum = 0;
    // The numbers are pairs of on and off lengths; an odd one at the end is dropped.
    for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
        rhythm.push_back({span_frames(numbers[i]), 1});
        rhythm.push_back({span_frames(numbers[i + 1]), 0});
        sum += rhythm[rhythm.size() - 2].frames + int64_t(rhythm.back().frames);
    }
    // The sum of two spans can already exceed 32 bits, so it is cut only here.
    cycle = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

void StroboHalos::load() {
    if (loaded) return;
    loaded = true;
    const std::string path = game_root() + "/data/effect/common_effect/parameter/" +
                             (roof ? "StroboRoofLightHaloParam.lua" : "StroboLightHaloParam.lua");
    read_view(path);
    read_first(path, "SCALE_MAX", scale_max);
    read_first(path, "SCALE_DAY_RATE", scale_day_rate);
    read_first(path, "SCALE_MIRROR_RATE", scale_mirror_rate);
    set_rhythm(read_lua_block(car_path("position/StroboLightOnOffParameter.lua"),
                              roof ? "StroboRoofList" : "StroboAeroList"));
    lib.add_file(game_root() + "/data/effect/common_effect/nut/strobo_light.nut");
    batch.init(192);
    mirror_batch.init(192);
}

// Returns 1 or 2 for the lit side and 0 for dark; side 1 runs through the spans first, then side
// 2. With spans of 3 on and 2 off the cycle is 5 and the period 11: frames 1 to 3 light side 1, 5
// to 8 light side 2, and 4 and 9 to 11 are dark. Frame 12 starts over.
int StroboHalos::sides(int32_t frames) const {
    const int64_t g = cycle;
    if (frames <= 0 || g < 1) return 0;
    // The mask changes nothing for cycles below 2^30.
    const int64_t period = 2 * (g & 0x3FFFFFFF) + 1;
    // Shifts the count so that h runs from 1 to the period and never becomes 0.
    const int64_t h = (int64_t(frames) - 1) % period + 1;
    if (h < g) return walk_lit(rhythm, h) ? 1 : 0;
    if (h < 2 * g) return walk_lit(rhythm, h - g) ? 2 : 0;
    return 0;
}

void StroboHalos::update(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night,
                         const HeadLightHalos::Mirror* mirror) {
    if (!loaded) return;
    // Both lists are rebuilt from nothing, so without a mirror the mirror list stays empty and its
    // draw call does nothing.
    main_list.clear();
    mirror_list.clear();
    Camera cameras[2] = {camera_of(view, eye, false)};
    const int camera_count = mirror ? 2 : 1;
    if (mirror) cameras[1] = camera_of(mirror->view, mirror->eye, true);
    const char* kind = roof ? "roof" : "aero";
    for (const CarIn& car : cars) {
        if (car.car != kPolice) continue;
        const std::vector<Vec3>& points = car_lamp_points(car.car, roof ? "StroboRoofPos_" : "StroboPos_", car.variant);
        const int lit = sides(car.frames);
        if (strobe_log())
            std::fprintf(stderr, "strobo %s car %s frames %d lit %d lamps %zu (list %zu, total %d)\n", kind,
                         car.car.c_str(), int(car.frames), lit, points.size(), rhythm.size(), int(cycle));
        if (points.size() < 2) continue;
        // The third column of the pose is the car's forward axis in world space; normalising it
        // lets the dot products below serve as cosines.
        const Vec3 fwd = normalised({car.pose.m[8], car.pose.m[9], car.pose.m[10]});
        // Points are taken in twos, so a single one left over forms no pair.
        for (size_t k = 0; k < points.size() / 2; ++k) {
            // Pair 1 holds the rear-facing lamps 2 (side B) and 3 (side A); every other pair lamps 0 and 1.
            const bool rear = k == 1;
            const Vec3 axis = rear ? Vec3{-fwd.x, -fwd.y, -fwd.z} : fwd;
            const size_t lamp_b = rear ? 2 : 0, lamp_a = lamp_b + 1;
            const Vec3& a = points[2 * k];
            const Vec3& b = points[2 * k + 1];
            // Distance, angle and fade are judged from the middle of the pair, while the quad
            // itself is placed at the lit lamp.
            const Vec3 centre = transform(car.pose, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f});
            for (int c = 0; c < camera_count; ++c) {
                const Camera& cam = cameras[c];
                const Vec3 d{centre.x - cam.eye.x, centre.y - cam.eye.y, centre.z - cam.eye.z};
                const float dist = length(d);
                // Written as a negation so that a NaN distance is skipped as well as zero.
                if (!(dist > 0)) continue;
                const Vec3 dir{d.x / dist, d.y / dist, d.z / dist};
                const float dc = std::max(dist, 0.1f);
                const float cs = dot(axis, dir);
                // The direction runs from the eye to the lamps, so a negative cosine means they
                // face the viewer; -1 is head-on. The pair must also lie in front of the camera,
                // within range and inside the cone set by `cos_angle`.
                if (!(dot(cam.facing, dir) > 0 && dc <= disp_range && cs <= 0 && std::fabs(cs) >= cos_angle)) continue;
                // The mirror has a distance limit of its own on top of the common range.
                if (cam.mirror && dc > switch_mat) continue;
                if (lit != 1 && lit != 2) continue;
                const size_t lamp = lit == 1 ? lamp_a : lamp_b;
                if (lamp >= points.size()) continue;

                const float acs = std::fabs(cs);
                // The glow is largest head-on and shrinks with the cosine: at 60 degrees off the
                // axis it has half of `scale_max`.
                float size = acs * scale_max;
                if (cam.mirror) size *= scale_mirror_rate;
                if (!night) size *= scale_day_rate;
                const float alpha = fade(dc, acs, night);
                const float rotation = roll(dir, axis, dc, cam.mirror);
                const float colour[4] = {1, 1, 1, alpha};

                const Vec3 p = slid(transform(car.pose, points[lamp]), cam);
                fx_quad(cam.mirror ? mirror_list : main_list, p, size, rotation, cam.right, cam.up, colour);
                if (strobe_log())
                    std::fprintf(stderr,
                                 "strobo %s%s lamp %d at %.2f %.2f %.2f size %.3f alpha %.3f rot %.4f d %.1f\n",
                                 roof ? "roof " : "", cam.mirror ? "mirror " : "", int(lamp), p.x, p.y, p.z, size,
                                 alpha, rotation, dc);
            }
        }
    }
}

void StroboHalos::draw(const DMat4& view_proj) {
    if (!loaded || main_list.empty()) return;
    const uint32_t id = roof ? 58 : 56;
    // All quads of the list share one texture, so a single part covers them.
    const FxPart part{lib.get(id), 0, uint32_t(main_list.size()), int32_t(id)};
    batch.draw_parts(main_list, {&part, 1}, FxBlend::Add, view_proj, true);
}

void StroboHalos::draw_mirror(const DMat4& view_proj) {
    // The mirror has its own list and batch, so this call does not depend on whether the main view
    // was drawn.
    if (!loaded || mirror_list.empty()) return;
    const FxPart part{lib.get(roof ? 58 : 56), 0, uint32_t(mirror_list.size()), -1};
    mirror_batch.draw_parts(mirror_list, {&part, 1}, FxBlend::AddAccumulate, view_proj, false);
}

}  // namespace vl
