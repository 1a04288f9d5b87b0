/*
 * Reads a stage's lamp records and turns the nearest ones into glow sprites around the eye or into
 * light sources for a car. Both uses share one distance search and differ in the flag they ask
 * for, the height limit and the centre point. Loading must come before drawing, since it fills the
 * lamps and sets up the halo parameters, the texture and the batch size. The car lighting needs
 * only the lamp list and writes its result straight into the caller's lighting block.
 */
#include "fx/street_lamps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/paths.h"
#include "base/switches.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "fx/fx_space.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

using namespace fx_space;

constexpr uint32_t kHaloTexture = 24;
constexpr float kRangeSq = 1000000.0f;  // 1000 units around the eye or the car

float dist_sq(const StreetLampHalos::Lamp& l, const Vec3& p) {
    const float dx = l.x - p.x, dy = l.y - p.y, dz = l.z - p.z;
    return dx * dx + dy * dy + dz * dz;
}

// Indices of the lamps that pass, nearest first (equal distances keep file order).
template <class Keep>
std::vector<std::pair<float, size_t>> nearest(const std::vector<StreetLampHalos::Lamp>& lamps, const Vec3& p,
                                              Keep keep) {
    std::vector<std::pair<float, size_t>> out;
    for (size_t i = 0; i < lamps.size(); ++i) {
        // The filter runs before the callers cut the list, so lamps of the wrong kind or height
        // never use up a place among the nearest.
        if (!keep(lamps[i])) continue;
        const float d2 = dist_sq(lamps[i], p);
        if (d2 <= kRangeSq) out.emplace_back(d2, i);
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

bool fixed_halo_colour() {
    // The switch is read once; changing it later in the run has no effect.
    static const bool fixed = [] {
        return switch_is("VL_LAMP_HALO_RGB", "fixed");
    }();
    return fixed;
}

// Day colour factors, then the night ones.
const float* street_lamp_rate() {
    static const std::array<float, 6> rate = [] {
        std::array<float, 6> r{0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
        const std::vector<float> t =
            read_lua_table(game_root() + "/data/course/parameter/shader_param/CarAmbient.lua", "CAR_STREET_LAMP_RATE");
        // A table with fewer than six numbers is ignored as a whole, which leaves half strength by
        // day and full strength by night.
        if (t.size() >= 6) std::copy(t.begin(), t.begin() + 6, r.begin());
        return r;
    }();
    return rate.data();
}

void set_light(float dir[4], float col[4], const StreetLampHalos::CarLamp* lamp, const Vec3& car,
               const float* rate) {
    // Without a lamp only the colour is cleared; the direction keeps its former value, which a
    // black light makes harmless.
    if (!lamp) {
        std::fill(col, col + 4, 0.0f);
        return;
    }
    const float d = lamp->distance;
    // The strength is 5 up to a distance of 200, 1 at 440 and 0 from 500 on, so a lamp found
    // between 500 and 1000 gives a black light. At 200, u is 1 / 11, and the two together scale
    // the colour by about 0.45.
    const float h = std::clamp((500.0f - d) / 60.0f, 0.0f, 5.0f);
    const float u = 1.0f / (1.0f + 0.05f * d);
    if (d > 0) {
        dir[0] = (lamp->pos[0] - car.x) / d;
        dir[1] = (lamp->pos[1] - car.y) / d;
        dir[2] = (lamp->pos[2] - car.z) / d;
    } else {
        // At distance 0 there is no direction to normalise, so the light comes from straight
        // above.
        dir[0] = 0;
        dir[1] = 1;
        dir[2] = 0;
    }
    dir[3] = 0;
    for (int i = 0; i < 3; ++i) col[i] = lamp->color[i] * rate[i] * h * u;
    // The fourth component carries the distance factor alone, without the cut-off at 500.
    col[3] = u;
}

}  // namespace

void StreetLampHalos::load(const std::string& stage) {
    // Cleared before the stage name is examined, so a stage without lamps does not keep those of
    // the stage before.
    lamps.clear();
    night = false;
    std::string key;
    if (const size_t n = stage.find("_NGT"); n != std::string::npos) {
        night = true;
        // The tag itself belongs to the key: "ABC_NGT_2" gives "ABC_NGT". Night is tested first
        // and wins if both tags occur.
        key = stage.substr(0, n + 4);
    } else if (const size_t d = stage.find("_DAY"); d != std::string::npos) {
        key = stage.substr(0, d + 4);
    } else {
        return;
    }
    for (const std::string& f : files_ending_with(game_root() + "/data/course/street_lamp/" + key, ".bin")) {
        const std::vector<uint8_t> bytes = vl::load(f);
        // Six floats and a 32-bit flag word make 28 bytes. An incomplete record at the end is left
        // out, so 60 bytes give two lamps.
        for (size_t at = 0; at + 28 <= bytes.size(); at += 28) {
            float v[6];
            // Copied because the byte buffer gives no promise of float alignment.
            std::memcpy(v, &bytes[at], sizeof v);
            Lamp l{v[0], v[1], v[2], v[3], v[4], v[5], 0};
            std::memcpy(&l.flags, &bytes[at + 24], 4);
            if ((l.x == 0 && l.y == 0 && l.z == 0) || (l.flags & 3) == 0) continue;
            lamps.push_back(l);
        }
    }

    const std::string param = game_root() + "/data/effect/common_effect/parameter/StreetLampHaloParam.lua";
    float max = 0;
    // Converting a non-finite or too large float to an integer is undefined, hence the check and
    // the clamp before the cast.
    if (read_lua_number(param, "DISP_MAX", max) && std::isfinite(max))
        disp_max = static_cast<int32_t>(std::clamp(max, -1.0e9f, 1.0e9f));
    read_param(param, "DISP_SLIDE", slide);
    read_param(param, "ALPHA_DEFAULT", alpha_default);
    read_param(param, "ALPHA_NEAR", alpha_near);
    read_param(param, "ALPHA_FAR", alpha_far);
    read_param(param, "ALPHA_DAMP_NEAR", alpha_damp_near);
    read_param(param, "ALPHA_DAMP_FAR", alpha_damp_far);
    read_param(param, "SCALE_DEFAULT", scale_default);
    read_param(param, "SCALE_MAX", scale_max);
    read_param(param, "SCALE_NEAR", scale_near);
    read_param(param, "SCALE_RATE_NEAR", scale_rate_near);

    // Fresh textures each load: those of an earlier stage went with that race's GPU objects.
    lib = TextureLib{};
    lib.add_file(game_root() + "/data/effect/common_effect/nut/course.nut");
    // A negative count shows no halo, like 0.
    batch.init(uint64_t(std::max(disp_max, 1)) * 6);
}

void StreetLampHalos::init_pipeline(gfx::PixelFormat colour, int samples) { fx_init_pipelines(colour, samples); }

void StreetLampHalos::draw(const DMat4& view_proj, const DMat4& view, const Vec3& eye) {
    const GpuTexture* tex = lib.get(kHaloTexture);
    if (lamps.empty() || !night || !tex) return;
    halo_vertices(view, eye, vertices);
    batch.draw(vertices, tex, FxBlend::Add, view_proj, int(kHaloTexture));
}

void StreetLampHalos::halo_vertices(const DMat4& view, const Vec3& eye, std::vector<FxVertex>& out) const {
    out.clear();
    // Lamps more than 50 below the eye get no halo: with the eye at height 120, a lamp must stand
    // at 70 or higher.
    auto kept = nearest(lamps, eye, [&](const Lamp& l) { return (l.flags & 2) && l.y >= eye.y - 50.0f; });
    if (kept.size() > size_t(std::max(disp_max, 0))) kept.resize(size_t(std::max(disp_max, 0)));

    // These elements are the camera's right and up axes in world space; quads built on them lie
    // parallel to the screen.
    const Vec3 right{float(view.m[0]), float(view.m[4]), float(view.m[8])};
    const Vec3 up{float(view.m[1]), float(view.m[5]), float(view.m[9])};
    for (const auto& [d2, i] : kept) {
        const Lamp& l = lamps[i];
        const float d = std::sqrt(d2);
        Vec3 p{l.x, l.y, l.z};
        if (d > 0) {
            // Moves the sprite `slide` units along the line towards the eye. Size and alpha below
            // still use the lamp's own distance.
            const float k = slide / d;
            p = {p.x + (eye.x - p.x) * k, p.y + (eye.y - p.y) * k, p.z + (eye.z - p.z) * k};
        }
        float size = scale_default;
        // With the default values a lamp at 330 gets 20 + 100 * 0.16 = 36, and the cap of 50 is
        // reached at 242.5 and nearer.
        if (d < scale_near) size = std::min(scale_max, scale_default + (scale_near - d) * scale_rate_near);
        float alpha = alpha_default;
        // The alpha drops on both sides of the near-to-far range. With the defaults it is 0.6 at a
        // distance of 800 and 0.5 at 50.
        if (d > alpha_far)
            alpha -= alpha_damp_far * (d - alpha_far);
        else if (d < alpha_near)
            alpha -= alpha_damp_near * (alpha_near - d);
        alpha = std::clamp(alpha, 0.0f, 1.0f);
        // A fully faded lamp adds no quad but has already taken one of the `disp_max` places.
        if (alpha <= 0) continue;
        // The roll follows the horizontal bearing from the eye to the lamp, so the glow turns as
        // the view moves past it.
        const float angle = std::atan2(p.z - eye.z, p.x - eye.x);
        const bool fixed = fixed_halo_colour();
        const float colour[4] = {fixed ? 1.0f : l.r, fixed ? 1.0f : l.g, fixed ? 0.34f : l.b, alpha};
        fx_quad(out, p, size, -angle, right, up, colour);
    }
}

int StreetLampHalos::car_lamps(const Vec3& position, int max, CarLamp* out) const {
    if (max <= 0 || !out) return 0;
    // Only lamps level with the car or higher count, which keeps lamps on a road below from
    // lighting it.
    const auto kept = nearest(lamps, position, [&](const Lamp& l) { return (l.flags & 1) && l.y >= position.y; });
    const int n = int(std::min<size_t>(kept.size(), size_t(max)));
    for (int k = 0; k < n; ++k) {
        const Lamp& l = lamps[kept[size_t(k)].second];
        // The search works with squared distances; the root is taken only for the lamps handed
        // out.
        out[k] = CarLamp{{l.x, l.y, l.z}, {l.r, l.g, l.b}, std::sqrt(kept[size_t(k)].first)};
    }
    return n;
}

CarLampLighting car_lamp_lighting(const StreetLampHalos& lamps, const Vec3& car_position, bool night,
                                  Lighting& lighting) {
    // The table holds three day factors followed by three night factors, so the offset of 3
    // selects the night row.
    const float* rate = street_lamp_rate() + (night ? 3 : 0);
    StreetLampHalos::CarLamp near[2];
    CarLampLighting result;
    result.count = lamps.car_lamps(car_position, 2, near);
    for (int i = 0; i < result.count; ++i) result.pos[i] = {near[i].pos[0], near[i].pos[1], near[i].pos[2]};
    // Both lights are written on every call, so a lamp that has dropped out of range does not stay
    // in the lighting block.
    set_light(lighting.light_dir1, lighting.light_col1, result.count > 0 ? &near[0] : nullptr, car_position, rate);
    set_light(lighting.light_dir2, lighting.light_col2, result.count > 1 ? &near[1] : nullptr, car_position, rate);
    return result;
}

}  // namespace vl
