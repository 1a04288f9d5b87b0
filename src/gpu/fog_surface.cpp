/*
 * Turns a stage's fog table into triangles and answers the fog at a ground point by weighing the
 * three corners. A successful load fills the triangle list and sets both samples to white; after
 * that update takes new samples ahead of the camera and apply copies them into the scene's light
 * record. A sample that finds no triangle leaves the former value standing, so the fog holds
 * outside the table's area. With an empty list update and apply do nothing.
 */
#include "gpu/fog_surface.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "data/files.h"
#include "data/folders.h"
#include "data/lua_params.h"

namespace vl {

namespace {

// The first number in the 40 characters after the first "=" at or after the name's first occurrence.
bool value_of(std::string_view text, std::string_view name, float& out) {
    const size_t at = text.find(name);
    if (at == std::string_view::npos) return false;
    const size_t eq = text.find('=', at);
    if (eq == std::string_view::npos) return false;
    const std::vector<float> n = numbers_in(text.substr(eq + 1, 40));
    if (n.empty() || !std::isfinite(n[0])) return false;
    out = n[0];
    return true;
}

// Regroups the numbers by kind: each corner's row of 11 (position, direction, then colour and
// amounts) is spread over v[0..8], v[9..17] and v[18..32]. The second corner's red, n[17], lands
// in v[23]. The caller must pass 33 numbers.
FogSurface::Tri tri_of(const std::vector<float>& n) {
    FogSurface::Tri t;
    for (int c = 0; c < 3; ++c) {
        const float* s = n.data() + 11 * c;
        t.v[3 * c + 0] = s[0];
        t.v[3 * c + 2] = s[2];
        const float len = std::sqrt(s[3] * s[3] + s[5] * s[5]);
        if (len > 0) {
            t.v[9 + 3 * c + 0] = s[3] / len;
            t.v[9 + 3 * c + 2] = s[5] / len;
        }
        for (int k = 0; k < 5; ++k) t.v[18 + 5 * c + k] = s[6 + k];
    }
    return t;
}

float ground_len(float x, float z) { return std::sqrt(x * x + z * z); }

}  // namespace

bool FogSurface::load(const std::string& stage) {
    const std::vector<uint8_t> bytes =
        read_file(game_root() + "/data/course/stage/" + stage + "/COMMON/env_param/FOG_" + stage + "_COMMON.lua");
    return load_text(std::string(bytes.begin(), bytes.end()));
}

bool FogSurface::load_text(const std::string& text) {
    // Cleared first, so a failed load leaves no triangles of an earlier stage.
    tris.clear();
    if (text.empty()) return false;
    if (!value_of(text, "FOG_NEAR", near_dist) || !value_of(text, "FOG_FAR", far_dist)) return false;
    const size_t geo = text.find("GEO");
    if (geo == std::string::npos) return false;

    size_t open = std::string::npos;
    for (size_t i = geo; i < text.size(); ++i) {
        const char c = text[i];
        // A Lua line comment is skipped, so a brace inside it neither opens nor closes a group.
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            const size_t lf = text.find('\n', i);
            if (lf == std::string::npos) break;
            i = lf;  // the loop's step moves past the line feed
        } else if (c == '{') {
            // A later opening brace replaces the earlier one, so the innermost groups are read:
            // "{{1,2},{3,4}}" yields "1,2" and "3,4", and the last closing brace finds nothing
            // open.
            open = i;
        } else if (c == '}' && open != std::string::npos) {
            const std::vector<float> n = numbers_in(std::string_view(text).substr(open + 1, i - open - 1));
            open = std::string::npos;
            if (n.size() == 33) tris.push_back(tri_of(n));
        }
    }
    reset(3);
    return !tris.empty();
}

void FogSurface::reset(int flags) {
    for (int k = 0; k < 4; ++k) {
        if (flags & 1) near[k] = 1;
        if (flags & 2) far[k] = 1;
    }
}

bool FogSurface::sample(const float* point, bool near_point, float* out) const {
    const float px = point[0], pz = point[2];
    for (const Tri& t : tris) {
        const float* v = t.v;
        const float ax = v[0], az = v[2], bx = v[3], bz = v[5], cx = v[6], cz = v[8];
        const float dax = v[9], daz = v[11], dbx = v[12], dbz = v[14], dcx = v[15], dcz = v[17];
        // The point must lie on the same side of all three edges, borders included, so one winding
        // is accepted. A zero edge direction gives 0 <= 0 and rules nothing out.
        const bool inside = (cx - px) * dcz <= (cz - pz) * dcx && (bx - px) * dbz <= (bz - pz) * dbx &&
                            (ax - px) * daz <= (az - pz) * dax;
        if (!inside) continue;

        // Each of these is zero when the line from that corner through the point runs parallel to
        // the opposite edge, or when the point is the corner itself; weight divides by it.
        const float la = dbx * (pz - az) - (px - ax) * dbz;
        const float lb = dcx * (pz - bz) - (px - bx) * dcz;
        const float lc = dax * (pz - cz) - (px - cx) * daz;
        if (la == 0 || lb == 0 || lc == 0) return false;
        // Corner weight: where the line from the corner through the point meets the opposite edge's line,
        // the share of that span that lies beyond the point.
        auto weight = [&](float ox, float oz, float ex, float ez, float dx, float dz, float l) {
            // f stretches the way from corner to point until it meets the opposite edge. At the
            // triangle's centre of gravity f is 1.5 and the weight 0.5 / 1.5, a third.
            const float f = (dx * (ez - oz) - dz * (ex - ox)) / l;
            const float sx = ox + (px - ox) * f, sz = oz + (pz - oz) * f;
            return ground_len(sx - px, sz - pz) / ground_len(sx - ox, sz - oz);
        };
        float w[3] = {weight(ax, az, bx, bz, dbx, dbz, la), weight(bx, bz, cx, cz, dcx, dcz, lb),
                      weight(cx, cz, ax, az, dax, daz, lc)};
        // Inside a triangle the weights add up to about 1; dividing by the sum takes out the
        // rounding.
        const float sum = w[0] + w[1] + w[2];
        float r[4] = {0, 0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            const float* f = v + 18 + 5 * c;
            const float k = w[c] / sum;
            r[0] += f[0] * k;
            r[1] += f[1] * k;
            r[2] += f[2] * k;
            r[3] += (near_point ? f[3] : f[4]) * k;
        }
        // A triangle whose corners lie on one line weighs by zero over zero.
        for (float x : r)
            if (!std::isfinite(x)) return false;
        for (int k = 0; k < 4; ++k) out[k] = r[k];
        return true;
    }
    return false;
}

int FogSurface::update(const Vec3& eye, const DMat4& view, int flags) {
    if (tris.empty()) return 0;
    float d[3] = {float(view.m[8]), float(view.m[9]), -float(view.m[10])};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& x : d) x = len > 0 ? x / len : 0.0f;
    const float e[3] = {eye.x, eye.y, eye.z};
    float pn[3], pf[3];
    for (int k = 0; k < 3; ++k) {
        pn[k] = e[k] + near_dist * d[k];
        pf[k] = e[k] + far_dist * d[k];
    }
    int got = 0;
    if ((flags & 1) && sample(pn, true, near)) got |= 1;
    if ((flags & 2) && sample(pf, false, far)) got |= 2;
    return got;
}

void FogSurface::apply(Lighting& l, int flags) const {
    if (tris.empty()) return;
    l.fog_param[0] = near_dist;
    l.fog_param[1] = far_dist;
    if (flags & 1) {
        for (int k = 0; k < 3; ++k) l.fog_near[k] = near[k];
        l.fog_near[3] = 0;
        // The fourth number of each sample is an amount: the start amount goes to slot 2, the
        // growth to slot 3, where fog_at reads them.
        l.fog_param[2] = near[3];
    }
    if (flags & 2) {
        for (int k = 0; k < 3; ++k) l.fog_far[k] = far[k];
        l.fog_far[3] = 0;
        l.fog_param[3] = far[3];
    }
}

std::string FogSurface::describe() const {
    char line[200];
    std::snprintf(line, sizeof line, "near (%.5f, %.5f, %.5f) far (%.5f, %.5f, %.5f) param (%g, %g, %.5f, %.5f)",
                  near[0], near[1], near[2], far[0], far[1], far[2], near_dist, far_dist, near[3], far[3]);
    return line;
}

}  // namespace vl
