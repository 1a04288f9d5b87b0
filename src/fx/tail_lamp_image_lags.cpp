/*
 * Leaves a growing, fading sprite at each lamp point when one of the first four cars switches its
 * lamps on. Each step first updates the per-car counters and spawns, then the shared counter that
 * blocks spawning, and last ages the sprites and, on a building step, writes their quads and
 * records. build_view turns those records into quads for another view without ageing anything, and
 * draw uses whichever list was built last.
 */
#include "fx/tail_lamp_image_lags.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/switches.h"
#include "data/folders.h"
#include "fx/fx_space.h"
#include "fx/tail_lamp_trails.h"
#include "stage/lamp_points.h"

namespace vl {

namespace {

constexpr float kDegToRad = 0.017453292519943295f;
constexpr uint32_t kTexture = 17;
constexpr size_t kBatch = 384;

bool lag_log() {
    static const bool on = switch_set("VL_IMAGELAG_LOG");
    return on;
}

Vec3 right_of(const DMat4& v) { return {float(v.m[0]), float(v.m[4]), float(v.m[8])}; }
Vec3 up_of(const DMat4& v) { return {float(v.m[1]), float(v.m[5]), float(v.m[9])}; }

Vec3 world_of(const DMat4& inv, const double pos[3]) {
    double w[3];
    dmat_point(inv, pos, w);
    return {float(w[0]), float(w[1]), float(w[2])};
}

}  // namespace

void TailLampImageLags::load() {
    if (loaded) return;
    loaded = true;
    const std::string path = game_root() + "/data/effect/common_effect/parameter/TailLampImageLagParam.lua";
    float v = 0;
    fx_space::read_param(path, "DISP_RANGE", p.disp_range);
    if (read_lua_number(path, "DISP_ANGLE", v)) p.cos_angle = std::cos(v * kDegToRad);
    fx_space::read_param(path, "ALPHA_DAY", p.alpha_day);
    fx_space::read_param(path, "ALPHA_NIGHT", p.alpha_night);
    fx_space::read_param(path, "SCALE_MAX", p.scale_max);
    fx_space::read_param(path, "SCALE_MIN", p.scale_min);
    fx_space::read_param(path, "LIFE_SPAN", p.life_span);
    // Converting a float outside the int32_t range is undefined, so such values and non-finite
    // ones keep the default. A fraction is cut off: 300.7 becomes 300.
    if (read_lua_number(path, "STOPPER", v) && std::isfinite(v) && std::fabs(v) < 2e9f) p.stopper = int32_t(v);
    lib.add_file(game_root() + "/data/effect/common_effect/nut/car_light.nut");
    batch.init(kBatch);
}

void TailLampImageLags::reset() {
    sprites.clear();
    counters.fill(0);
    step_list.clear();
}

void TailLampImageLags::spawn(const CarIn& car, const DMat4& view, const Vec3& eye) {
    const std::vector<Vec3>& points = car_lamp_points(car.model, "TailLampPos_", car.variant);
    if (points.size() < 2) return;
    const Vec3 mid{(points[0].x + points[1].x) / 2, (points[0].y + points[1].y) / 2, (points[0].z + points[1].z) / 2};
    const Vec3 c = fx_space::transform(car.pose, mid);
    const Vec3 d{c.x - eye.x, c.y - eye.y, c.z - eye.z};
    const float r = fx_space::length(d);
    if (!(r < p.disp_range)) return;
    const float dot = (d.x * car.pose.m[8] + d.y * car.pose.m[9] + d.z * car.pose.m[10]) / r;
    // An eye exactly at the lamp middle makes r zero and dot NaN, which fails this comparison and
    // spawns nothing.
    if (!(dot > p.cos_angle)) return;
    for (const Vec3& point : points) {
        const Vec3 w = fx_space::transform(car.pose, point);
        const double world[3] = {w.x, w.y, w.z};
        Sprite s;
        // Stored in view space and later placed with the inverse of the then current view, so the
        // glow keeps its place relative to the camera, not to the road.
        dmat_point(view, world, s.pos);
        sprites.push_back(s);
    }
}

void TailLampImageLags::step(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night,
                             bool build_now) {
    if (!loaded) return;
    const size_t n = cars.size();
    const size_t m = std::min<size_t>(n, 4);
    int32_t& shared = counters[4];
    if (n >= 1) {
        for (size_t i = 0; i < m; ++i) {
            const CarIn& car = cars[i];
            if (i == 0 && car.model.rfind("PLC_", 0) == 0) {
                counters[i] = 0;
                continue;
            }
            if (shared != 0) {
                counters[i] = 0;
                continue;
            }
            // The counter is refilled while the flag stays 1, so with a stopper of 2 or more only
            // the step that finds it at 0 spawns. It is refilled even if spawn rejects the car for
            // range or angle, so a lit car that comes into range later gets no glow until its flag
            // has dropped and risen again.
            if (counters[i] == 0 && car.lamp_flag == 1) spawn(car, view, eye);
            counters[i] = car.lamp_flag == 1 ? p.stopper : 0;
        }
        for (size_t i = 0; i < m; ++i)
            if (counters[i] >= 1) --counters[i];
    }
    // More than four live sprites per counted car block spawning: with two cars the ninth sprite
    // sets the shared counter. It is held at the stopper while the excess lasts, then counts down
    // by one a step.
    if (sprites.size() > 4 * m)
        shared = p.stopper;
    else if (shared >= 1)
        --shared;

    step_list.clear();
    if (build_now) {
        records.clear();
        view_current = false;
    }
    const DMat4 inv = affine_inverse(view);
    const float alpha = night ? p.alpha_night : p.alpha_day;
    for (size_t i = 0; i < sprites.size();) {
        Sprite& s = sprites[i];
        if (s.life > p.life_span) {
            // The oldest sprite always dies first: lives only grow in spawn order.
            sprites.pop_front();
            continue;
        }
        if (build_now) {
            // With the defaults, life 7 gives t = 0.5, size 16.5 and alpha 0.15; at life 14 the
            // size is 28 and the alpha 0, and the next step removes the sprite.
            const float t = s.life / p.life_span;
            Record r;
            std::copy(std::begin(s.pos), std::end(s.pos), r.pos);
            r.size = (1 - t) * p.scale_min + t * p.scale_max;
            r.color[0] = r.color[1] = r.color[2] = 1;
            r.color[3] = (1 - t) * alpha;
            const Vec3 w = world_of(inv, s.pos);
            fx_quad(step_list, w, r.size, 0, right_of(view), up_of(view), r.color);
            records.push_back(r);
            if (lag_log())
                std::fprintf(stderr, "image lag at %.2f %.2f %.2f life %.0f size %.3f alpha %.3f\n", double(w.x),
                             double(w.y), double(w.z), double(s.life), double(r.size), double(r.color[3]));
        }
        s.life += 1;
        ++i;
    }
}

// Must follow a building step, whose records it reads; the next building step switches current
// back to step_list.
void TailLampImageLags::build_view(const DMat4& view) {
    view_list.clear();
    view_current = true;
    const DMat4 inv = affine_inverse(view);
    for (const Record& r : records)
        fx_quad(view_list, world_of(inv, r.pos), r.size, 0, right_of(view), up_of(view), r.color);
}

void TailLampImageLags::draw(const DMat4& view_projection) {
    const std::vector<FxVertex>& list = current();
    if (!loaded || list.empty()) return;
    const FxPart part{lib.get(kTexture), 0, uint32_t(std::min<size_t>(list.size(), kBatch)), int32_t(kTexture)};
    batch.draw_parts(list, {&part, 1}, FxBlend::Add, view_projection, false);
}

}  // namespace vl
