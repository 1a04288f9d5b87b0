/*
 * Draws a chain of flare sprites along the line from the light through the middle of the screen.
 * load reads the flares and the light for a stage, update projects the light and builds quads and
 * parts, and draw submits what the last update left. Since update clears the sprites first, each
 * of its early exits leaves draw with nothing to do.
 */
#include "fx/lens_flare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/switches.h"
#include "data/folders.h"
#include "data/lua_params.h"

namespace vl {

namespace {

// The order matters: the index picks a group of four values in LIGHT_POSITION_DAY, so a name
// inserted in the middle would shift the light of those after it.
constexpr const char* kLightAreas[11] = {"A_TOKYO_",     "A_HAKONE_", "A_NAGOYA_",   "A_OSAKA_",
                                         "A_FUKUOKA_",   "A_SHIBUYA_", "A_IKEBUKURO_", "A_TURNPIKE_",
                                         "A_KOBE_",      "A_HIROSHIMA_", "A_STORY_"};
constexpr size_t kBatch = 384;

bool front_only() {
    static const bool on = switch_set("VL_LENS_FLARE_FRONT");
    return on;
}

}  // namespace

// The name must begin with the prefix. An unknown stage gets 0 and so shares the light of the
// first entry.
int light_area_of(const std::string& stage) {
    for (int i = 0; i < 11; ++i)
        if (stage.rfind(kLightAreas[i], 0) == 0) return i;
    return 0;
}

void LensFlare::read_params(const std::string& stage_name) {
    stage = stage_name;
    flares.clear();
    const std::string path = game_root() + "/data/effect/common_effect/parameter/LensFlareParam.lua";
    const std::vector<float> groups = read_lua_block(path, "DEFAULT_PARAM");
    // Four values make one flare and an incomplete rest is dropped. A texture number of 3 becomes
    // id 28, and a second value of 50 becomes 0.5.
    for (size_t i = 0; i + 4 <= groups.size(); i += 4) {
        // A texture number beyond any id the library can hold would not convert: such a flare is left out.
        if (!std::isfinite(groups[i]) || std::fabs(groups[i]) > 1e6f) continue;
        flares.push_back({int32_t(groups[i]) + 25, groups[i + 1] * 0.01f, groups[i + 2] * 1000, groups[i + 3]});
    }
    float v = 0;
    // One is taken off because update scales by 1 + r * scale_rate: a file value of 5 is stored as
    // 4 and makes a flare five times its size in a screen corner, but leaves it as it is in the
    // centre.
    if (read_lua_number(path, "SCALE_RATE_MAX", v)) scale_rate = v - 1;
    else scale_rate = 4;
    if (read_lua_number(path, "ALPHA_MAX", v)) alpha_max = v;
    if (read_lua_number(path, "ALPHA_MIN", v)) alpha_min = v;
    // Night stages get a light straight above the eye and return before the day table is read.
    if (stage_name.find("_NGT_") != std::string::npos) {
        light = {0, 1, 0};
        return;
    }
    const size_t area = size_t(light_area_of(stage_name));
    const std::vector<float> day =
        read_lua_block(game_root() + "/data/course/parameter/shader_param/GlobalLight.lua", "LIGHT_POSITION_DAY");
    // Area 3 uses values 12 to 14, so the block needs at least 15. A shorter block leaves the
    // light as it was.
    if (day.size() >= area * 4 + 3) light = {day[area * 4], day[area * 4 + 1], day[area * 4 + 2]};
}

void LensFlare::load(const std::string& stage_name) {
    // The name alone is not enough, because read_params sets `stage` without making textures or
    // zones.
    if (loaded && stage == stage_name) return;
    read_params(stage_name);
    // Textures and batch do not depend on the stage, so they are made once, while flares and zones
    // are read again for each new stage.
    if (!textures_made) {
        textures_made = true;
        lib.add_file(game_root() + "/data/effect/common_effect/nut/lens_flare.nut");
        batch.init(kBatch);
    }
    zones.init(stage_name, "EFFECT", "EF_Lens");
    missing = 0;
    for (const Flare& f : flares)
        if (!lib.get(uint32_t(f.texture))) ++missing;
    std::fprintf(stderr, "lens flare: %zu flares (%d textures missing), light %.0f,%.0f,%.0f, %zu EF_Lens triangles\n",
                 flares.size(), missing, double(light.x), double(light.y), double(light.z), size_t(zones.triangles));
    loaded = true;
}

bool LensFlare::zone_on(const Vec3& position, int section) const {
    return section != 0 && zones.triangles > 0 && zones.find(position, section) != nullptr;
}

void LensFlare::update(bool enabled, float fade, const DMat4& view, const DMat4& proj, const Vec3& eye, bool front) {
    sprites.clear();
    parts.clear();
    screen[0] = screen[1] = -1;
    if (!enabled || flares.empty()) return;
    const double* m = view.m;
    // The light is an offset from the eye, so it travels with the camera and only turning the
    // camera moves it on the screen.
    const double sx = double(eye.x) + light.x, sy = double(eye.y) + light.y, sz = double(eye.z) + light.z;
    const double z = m[2] * sx + m[6] * sy + m[10] * sz + m[14];
    // The camera looks along negative z, so a positive z is a light behind it, dropped here only
    // with the switch on. Zero would divide by zero below.
    if (z == 0 || (z > 0 && front_only())) return;
    const double x = m[0] * sx + m[4] * sy + m[8] * sz + m[12];
    const double y = m[1] * sx + m[5] * sy + m[9] * sz + m[13];
    const double u = 0.5 + 0.5 * proj.m[0] * x / -z, v = 0.5 + 0.5 * -proj.m[5] * y / -z;
    // The negated test also drops NaN. `screen` is set only after these checks and keeps -1 when
    // one of them fails.
    if (!(u > 0 && u < 1 && v > 0 && v < 1)) return;
    if (!((proj.m[10] * z + proj.m[14]) / -z > 0)) return;
    screen[0] = float(u);
    screen[1] = float(v);
    std::vector<Flare> order = flares;
    // Sorting brings equal textures together, so their quads merge into one part below. It works
    // on a copy, and the stable sort keeps the file's order within a texture.
    std::stable_sort(order.begin(), order.end(), [](const Flare& a, const Flare& b) { return a.texture > b.texture; });
    const Vec3 right{float(m[0]), float(m[4]), float(m[8])}, up{float(m[1]), float(m[5]), float(m[9])};
    const Vec3 back{float(m[2]), float(m[6]), float(m[10])};
    for (const Flare& f : order) {
        // pos 0 lies on the light, 0.5 in the middle of the view and 1 opposite the light; 0.25
        // gives t 0.5. All quads share the light's depth, so scaling x and y scales the distance
        // from the screen centre alike.
        const float t = 1 - 2 * f.pos;
        const float cx = t * float(x), cy = t * float(y), cz = float(z);
        const Vec3 centre{eye.x + right.x * cx + up.x * cy + back.x * cz, eye.y + right.y * cx + up.y * cy + back.y * cz,
                          eye.z + right.z * cx + up.z * cy + back.z * cz};
        const GpuTexture* texture = lib.get(uint32_t(f.texture));
        if (!texture) continue;
        // The same point in screen units, measured from the centre: u 0.9 and pos 0.25 give 0.9 -
        // 0.2 - 0.5 = 0.2. Dividing by half the diagonal makes r 1 in a corner, where alpha_min
        // applies.
        const float du = float(u) + f.pos * (1 - 2 * float(u)) - 0.5f;
        const float dv = float(v) + f.pos * (1 - 2 * float(v)) - 0.5f;
        const float r = std::min(1.0f, std::sqrt(du * du + dv * dv) / 0.70710677f);
        float alpha = std::clamp(f.alpha * (alpha_min + (alpha_max - alpha_min) * (1 - r)), 0.0f, 1.0f);
        // Dims flares near the middle column: the factor is 0.1 at du 0 and 1 at the left or right
        // edge, where du is 0.5.
        if (front) alpha *= std::fabs(du) * 1.8f + 0.1f;
        alpha *= fade;
        const float size = (1 + r * scale_rate) * f.size;
        const float colour[4] = {1, 1, 1, alpha};
        const uint32_t first = uint32_t(sprites.size());
        fx_quad(sprites, centre, size, 0, right, up, colour);
        if (!parts.empty() && parts.back().layer == f.texture) parts.back().count += 6;
        else parts.push_back({texture, first, 6, f.texture});
    }
}

void LensFlare::draw(const DMat4& view_proj) {
    if (sprites.empty()) return;
    batch.draw_parts(sprites, parts, FxBlend::Add, view_proj, false);
}

std::string LensFlare::describe() const {
    char line[160];
    std::snprintf(line, sizeof line, "lens flare: light at screen %.3f,%.3f, %zu sprites", double(screen[0]),
                  double(screen[1]), sprites.size() / 6);
    std::string s = line;
    for (size_t i = 0; i + 6 <= sprites.size(); i += 6) {
        float c[3] = {};
        // Takes vertices 0 and 3 of each six as opposite corners, so their midpoint is the
        // sprite's centre.
        for (int k = 0; k < 3; ++k) c[k] = (sprites[i].pos[k] + sprites[i + 3].pos[k]) / 2;
        std::snprintf(line, sizeof line, " | %.0f,%.0f,%.0f a %.3f", double(c[0]), double(c[1]), double(c[2]),
                      double(sprites[i].color[3]));
        s += line;
    }
    return s;
}

}  // namespace vl
