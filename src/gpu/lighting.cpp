/*
 * Supplies the numbers the scene is lit with: fixed day and night sets, a fog read from the
 * stage's table, the kinds and constants for course materials, and matrices for the headlights.
 * day_lighting builds a complete record, while the night and fog functions overwrite parts of one
 * that already exists. fog_at and kGlslFog compute the same fog, one on the processor and one in
 * shaders, so a change to one belongs in the other. headlights_from_car builds its two matrices
 * with lamp_matrix.
 */
#include "gpu/lighting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string_view>

#include "data/files.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "gpu/pass_kit.h"
#include "stage/lamp_points.h"

namespace vl {

namespace {

bool finite_all(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

// The first number in the 40 characters after the name's first occurrence.
bool number_after(std::string_view text, std::string_view name, float& out) {
    const size_t at = text.find(name);
    if (at == std::string_view::npos) return false;
    const std::vector<float> n = numbers_in(text.substr(at + name.size(), 40));
    if (n.empty() || !std::isfinite(n[0])) return false;
    out = n[0];
    return true;
}

constexpr double kPi = 3.14159265358979323846;

struct D3 {
    double x, y, z;
};
D3 sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
D3 apply(const Mat4& m, D3 p) {
    auto e = [&](int i) { return double(m.m[i]); };
    return {e(0) * p.x + e(4) * p.y + e(8) * p.z + e(12), e(1) * p.x + e(5) * p.y + e(9) * p.z + e(13),
            e(2) * p.x + e(6) * p.y + e(10) * p.z + e(14)};
}

// One lamp's world-to-texture matrix (view, projection and texture bias as one product); false when the
// lamp's aim has no horizontal part (or is not a number).
bool lamp_matrix(const Mat4& car, int g, double s, Mat4& out) {
    static constexpr int kPitchG[4] = {-22, -21, -20, -20};
    static constexpr int kFovG[4] = {95, 88, 105, 108};
    static constexpr int kCorrG[4] = {-2, 8, 0, 0};
    // g must be 0..3. The lamp sits 21, 31, 8 or 8 units along the car's z axis for the four
    // groups.
    const double d = (g < 2 ? 23.0 : 8.0) + kCorrG[g];
    const double p = kPitchG[g] * kPi / 180.0;
    const double f = kFovG[g] * kPi / 180.0;
    const D3 e = apply(car, {6 * s, 3, d});
    // A point one unit ahead of the lamp, tilted by the pitch. Taking it through the car's matrix
    // as well makes the difference follow the car's turn, while the car's position cancels out.
    const D3 a = apply(car, {6 * s, 3 + std::sin(p), d + std::cos(p)});
    D3 F = sub(a, e);
    const double fl = std::sqrt(dot(F, F));
    if (!(fl > 0) || !std::isfinite(fl)) return false;
    F = {F.x / fl, F.y / fl, F.z / fl};
    D3 S = {F.z, 0, -F.x};  // cross((0, 1, 0), F)
    const double sl = std::sqrt(dot(S, S));
    if (!(sl > 1e-12)) return false;
    S = {S.x / sl, S.y / sl, S.z / sl};
    const D3 U = cross(F, S);

    const double c = 1.0 / std::tan(f / 2);
    // With w the distance along the aim, depth is k * (w - 1) / w: 0 at one unit from the lamp and
    // 1 at 1000.
    const double k = 1000.0 / 999.0;
    // Rows of the product, each (a, b, c, translation) acting on the world point.
    const D3 rx = {-0.5 * s * c * S.x + 0.5 * F.x, -0.5 * s * c * S.y + 0.5 * F.y, -0.5 * s * c * S.z + 0.5 * F.z};
    // Half of F adds half of w, so after the divide by w a point on the aim lands at 0.5 and the
    // lamp's field of view fills 0..1. In the row above, s mirrors the picture between the left
    // and right lamp.
    const D3 ry = {-0.5 * c * U.x + 0.5 * F.x, -0.5 * c * U.y + 0.5 * F.y, -0.5 * c * U.z + 0.5 * F.z};
    const D3 rz = {k * F.x, k * F.y, k * F.z};
    const D3 rows[4] = {rx, ry, rz, F};
    // Moves the origin to the lamp: at e the rows give 0, except the depth row, which gives -k.
    const double shift[4] = {-dot(rx, e), -dot(ry, e), -dot(rz, e) - k, -dot(F, e)};
    for (int i = 0; i < 4; ++i) {
        out.m[0 + i] = float(rows[i].x);
        out.m[4 + i] = float(rows[i].y);
        out.m[8 + i] = float(rows[i].z);
        out.m[12 + i] = float(shift[i]);
    }
    return true;
}

}  // namespace

Lighting day_lighting() {
    Lighting l;
    set4(l.light_dir, 0.57866f, 0.57866f, 0.0f, 0.57473f);
    set4(l.light_col, 0.61f, 0.61f, 0.55f, 1.0f);
    set4(l.light_amb, 0.38f, 0.38f, 0.38f, 1.0f);
    set4(l.light_dir1, 0.81838f, 0.53558f, -0.20834f, 0.0f);
    set4(l.light_col1, 0.14073f, 0.14073f, 0.14073f, 0.08485f);
    set4(l.light_dir2, -0.33041f, 0.38071f, 0.86365f, 0.0f);
    set4(l.light_col2, 0.0709f, 0.0709f, 0.0709f, 0.06184f);
    set4(l.fog_near, 0.54f, 0.61f, 0.73f, 0.0f);
    set4(l.fog_far, 0.54f, 0.61f, 0.73f, 0.0f);
    set4(l.fog_param, 1000.0f, 8000.0f, 0.1f, 0.6f);
    std::copy(l.light_col, l.light_col + 4, l.sun_col);
    std::copy(l.light_amb, l.light_amb + 4, l.sun_amb);
    return l;
}

float fog_at(const Lighting& l, float w, float rgb[3]) {
    const float* p = l.fog_param;
    const float range = p[1] - p[0];
    float t = std::fabs(range) > 1e-6f ? (w - p[0]) / range : (w >= p[0] ? 1.0f : 0.0f);
    t = std::clamp(t, 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) rgb[i] = l.fog_near[i] + (l.fog_far[i] - l.fog_near[i]) * t;
    // With the day values and w = 4500, t is 3500 / 7000 = 0.5 and the amount 0.5 * 0.6 + 0.1 =
    // 0.4.
    return std::clamp(t * p[3] + p[2], 0.0f, 1.0f);
}

const char* const kGlslFog =
    "vec4 vl_fog(vec4 fog_near, vec4 fog_far, vec4 fog_param, float w) {\n"
    "    float range = fog_param.y - fog_param.x;\n"
    "    float t = abs(range) > 1e-6 ? (w - fog_param.x) / range : step(fog_param.x, w);\n"
    "    t = clamp(t, 0.0, 1.0);\n"
    "    return vec4(mix(fog_near.rgb, fog_far.rgb, t), clamp(t * fog_param.w + fog_param.z, 0.0, 1.0));\n"
    "}\n";

void night_car_lighting(Lighting& l) {
    set4(l.light_dir, 0.0f, 0.81834f, 0.0f, 0.57473f);
    set4(l.light_col, 0.8f, 0.8f, 0.8f, 1.0f);
    set4(l.light_amb, 0.34f, 0.34f, 0.34f, 1.0f);
    set4(l.light_dir1, -0.24514f, 0.85736f, -0.4526f, 0.0f);
    set4(l.light_col1, 0.50252f, 0.50252f, 0.17086f, 0.1005f);
    set4(l.light_dir2, -0.88037f, 0.31248f, 0.35679f, 0.0f);
    set4(l.light_col2, 0.43362f, 0.43362f, 0.14743f, 0.08849f);
    night_sun(l);
}

void night_sun(Lighting& l) {
    set4(l.sun_col, 0.8f, 0.8f, 0.8f, 1.0f);
    set4(l.sun_amb, 0.34f, 0.34f, 0.34f, 1.0f);
}

bool stage_fog_from_text(const std::string& text, Lighting& l) {
    // Read into locals, so a table that fails later leaves the record unchanged.
    float near = 0, far = 0;
    if (text.empty() || !number_after(text, "FOG_NEAR", near) || !number_after(text, "FOG_FAR", far)) return false;
    // The key is the colour and both amounts. NaN has no place in the map's order, which is one
    // more reason to test the numbers first.
    std::map<std::array<float, 5>, int> counts;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::vector<float> n = numbers_in(std::string_view(text).substr(start, end - start));
        // A row with a number out of float range would make every fogged pixel a non-number.
        if (n.size() == 11 && finite_all(n)) ++counts[{n[6], n[7], n[8], n[9], n[10]}];
        start = end + 1;
    }
    if (counts.empty()) return false;
    auto best = counts.begin();
    // Keys run in ascending order and a strictly larger count is needed to replace the best, so of
    // two rows seen five times the smaller stays.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second) best = it;
    const std::array<float, 5>& k = best->first;
    // Both ends get one colour, so depth changes the amount of fog but not its colour.
    set4(l.fog_near, k[0], k[1], k[2], 0.0f);
    set4(l.fog_far, k[0], k[1], k[2], 0.0f);
    set4(l.fog_param, near, far, k[3], k[4]);
    return true;
}

bool read_stage_fog(const std::string& stage, Lighting& l) {
    const std::vector<uint8_t> bytes =
        read_file(game_root() + "/data/course/stage/" + stage + "/COMMON/env_param/FOG_" + stage + "_COMMON.lua");
    return stage_fog_from_text(std::string(bytes.begin(), bytes.end()), l);
}

int night_kind_for(uint32_t flags) {
    if (flags < 0x10000000u || flags > 0x2FFFFFFFu) return 0;
    // Within that range the low 12 bits pick the kind: 0x10000271 has 0x271 = 625 and gives 1.
    // Bits 12 to 27 are ignored.
    switch (flags & 0xFFFu) {
        case 625: return 1;
        case 641: return 2;
        case 626: return 3;
        case 738: return 4;
        case 538: return 5;
        case 554: return 6;
        case 754: return 7;
        case 515: return 8;
        case 547: return 9;
        case 563: return 10;
        case 544: return 11;
        default: return 0;
    }
}

const float* course_time_consts(bool night) {
    static constexpr float kDay[6] = {1, 0, 1, 0, 2000, 1};
    static constexpr float kNight[6] = {15, 0.3f, 0.88f, 100, 2000, 25};
    return night ? kNight : kDay;
}

bool stage_is_night(const std::string& stage) { return stage.find("_NGT_") != std::string::npos; }

Headlights headlights_from_car(const Mat4& car, int group, int lamps) {
    Headlights h;
    h.on = true;
    const int g = group >= 0 && group <= 3 ? group : 0;
    // lamp_matrix puts the left lamp at x = -6 and the right at +6. The on flag is true even when
    // both lamps are dark.
    if ((lamps & 1) && !lamp_matrix(car, g, -1.0, h.left)) h.left = Mat4{};
    if ((lamps & 2) && !lamp_matrix(car, g, 1.0, h.right)) h.right = Mat4{};
    return h;
}

int headlight_lamps_of(const std::vector<Vec3>& points) {
    if (points.size() != 2) return 3;
    // Bit 1 is the lamp at positive x, matching headlights_from_car; a point at exactly 0 counts
    // as left.
    return points[0].x > 0 ? 2 : 1;
}

int headlight_lamps(const std::string& car, int variant) {
    return headlight_lamps_of(car_lamp_points(car, "HeadLightPos_", variant));
}

}  // namespace vl
