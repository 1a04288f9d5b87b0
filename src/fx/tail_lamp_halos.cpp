/*
 * Turns the lit cars of one view into additive glow sprites and draws them in one batch. After
 * load has set the limits and the texture library, draw has build sort the sprites into three
 * vertex lists by texture, then joins them into one list with a part for each list in use. Angle,
 * size and fade are worked out once per car from the middle of its first two lamp points, so the
 * sprites of one car differ only in position.
 */
#include "fx/tail_lamp_halos.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/switches.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "fx/fx_space.h"
#include "stage/lamp_points.h"

namespace vl {

namespace {

using namespace fx_space;

constexpr uint32_t kTex[3] = {14, 15, 16};
constexpr float kDegToRad = 0.017453292f;

bool halo_log() {
    static const bool on = switch_set("VL_HALO_LOG");
    return on;
}

// Writes to out only when the table yields two numbers or more, so a shorter result keeps the
// defaults; further entries are ignored.
void read_pair(const std::string& path, const char* key, float out[2]) {
    const std::vector<float> t = read_lua_table(path, key);
    if (t.size() >= 2) {
        out[0] = t[0];
        out[1] = t[1];
    }
}

}  // namespace

void TailLampHalos::load() {
    if (loaded) return;
    loaded = true;
    const std::string path = game_root() + "/data/effect/common_effect/parameter/TailLampHaloParam.lua";
    float v = 0;
    if (read_lua_number(path, "DISP_RANGE", v)) disp_range = v;
    if (read_lua_number(path, "DISP_ALPHA_RANGE", v)) alpha_range = v;
    // The file gives degrees but build compares cosines, which fall as the angle grows: 80 degrees
    // becomes about 0.17, 70 degrees about 0.34.
    if (read_lua_number(path, "DISP_ANGLE", v)) cos_angle = std::cos(v * kDegToRad);
    if (read_lua_number(path, "DISP_ALPHA_ANGLE", v)) cos_alpha_angle = std::cos(v * kDegToRad);
    if (read_lua_number(path, "DISP_SLIDE", v)) slide = v;
    read_pair(path, "SCALE_MAX", scale_max);
    read_pair(path, "DAY_RATE", day_rate);
    lib.add_file(game_root() + "/data/effect/common_effect/nut/car_light.nut");
    batch.init(384);
}

void TailLampHalos::build(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night,
                          std::vector<FxVertex> cells[3]) const {
    for (int i = 0; i < 3; ++i) cells[i].clear();
    const Vec3 right{float(view.m[0]), float(view.m[4]), float(view.m[8])};
    const Vec3 up{float(view.m[1]), float(view.m[5]), float(view.m[9])};
    for (const CarIn& car : cars) {
        if (!car.lit) continue;
        const std::vector<Vec3>& points = car_lamp_points(car.car, "TailLampPos_", car.kind == 0 ? car.variant : 0);
        if (points.empty()) continue;
        // Unknown kinds use the traffic entries of the two-entry tables.
        const int k = car.kind == 0 ? 0 : 1;
        const Vec3& a = points[0];
        const Vec3 b = points.size() > 1 ? points[1] : Vec3{};
        const Vec3 centre = transform(car.pose, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f});
        const Vec3 d{centre.x - eye.x, centre.y - eye.y, centre.z - eye.z};
        const float dist = length(d);
        if (dist == 0) continue;
        const Vec3 dir{d.x / dist, d.y / dist, d.z / dist};
        Vec3 fwd{car.pose.m[8], car.pose.m[9], car.pose.m[10]};
        if (const float l = length(fwd); l > 0) fwd = {fwd.x / l, fwd.y / l, fwd.z / l};
        // The cosine between the car's heading and the line of sight: 1 from straight behind, 0
        // from the side, negative from the front. Because the test below is negated, a NaN skips
        // the car too.
        const float c = fwd.x * dir.x + fwd.y * dir.y + fwd.z * dir.z;
        if (!(c >= 0 && dist <= disp_range && c >= cos_angle)) continue;

        float size = c * scale_max[k];
        if (!night) size *= day_rate[k];
        float alpha = 1;
        // Both fades multiply. With the default ranges a distance of 800 gives (1000 - 800) / 400
        // = 0.5. The test above bounds dist and c, so neither divisor can be zero when its branch
        // runs.
        if (dist > alpha_range) alpha = (disp_range - dist) / (disp_range - alpha_range);
        if (c < cos_alpha_angle) alpha *= (c - cos_angle) / (cos_alpha_angle - cos_angle);
        const float colour[4] = {1, 1, 1, alpha};

        int cell = 0;
        size_t used = points.size();
        if (car.kind != 0) {
            used = std::min<size_t>(used, 2);
            cell = car.car == "OTH_NZE121" || car.car == "OTH_KZH100G" ? 2 : 1;
        }
        // For level vectors the bracket is the sine of the angle between sight line and heading: 0
        // from straight behind, 0.5 at 30 degrees, which gives a rotation of about 1.57.
        const float rotation = (dir.z * fwd.x - fwd.z * dir.x) * 3.1415927f;
        for (size_t i = 0; i < used; ++i) {
            Vec3 p = transform(car.pose, points[i]);
            const Vec3 to_eye{eye.x - p.x, eye.y - p.y, eye.z - p.z};
            if (const float l = length(to_eye); l > 0) {
                const float s = slide / l;
                p = {p.x + to_eye.x * s, p.y + to_eye.y * s, p.z + to_eye.z * s};
            }
            fx_quad(cells[cell], p, size, rotation, right, up, colour);
            if (halo_log())
                std::fprintf(stderr,
                             "halo %s lamp %d at %.2f %.2f %.2f size %.3f alpha %.3f rot %.4f cos %.4f d %.1f\n",
                             car.car.c_str(), int(i), p.x, p.y, p.z, size, alpha, rotation, c, dist);
        }
    }
}

void TailLampHalos::draw(const std::vector<CarIn>& cars, const DMat4& view_proj, const DMat4& view,
                         const Vec3& eye, bool night) {
    if (!loaded) return;
    build(cars, view, eye, night, cells_);
    joined_.clear();
    std::vector<FxPart> parts;
    for (int i = 0; i < 3; ++i) {
        if (cells_[i].empty()) continue;
        // The part has to be recorded before the insert, because its start is the joined length so
        // far: lists of 12, 0 and 6 vertices give parts starting at 0 and 12.
        parts.push_back({lib.get(kTex[i]), uint32_t(joined_.size()), uint32_t(cells_[i].size()), int32_t(kTex[i])});
        joined_.insert(joined_.end(), cells_[i].begin(), cells_[i].end());
    }
    if (!joined_.empty()) batch.draw_parts(joined_, parts, FxBlend::Add, view_proj, true);
}

}  // namespace vl
