/*
 * Decides which of a course's side items a pass leaves out. load_clip reads a stage's Lua text
 * into g_clip: default distances, ground triangles with their own distances, and lists of related
 * sections. clip_at finds the triangle under a point, and side_clipped tests one item against that
 * result, unless the course answers through its own callbacks. A ClipState points into g_clip, so
 * it is good only until other tables are loaded. The frustum test is separate and needs no tables.
 */
#include "gpu/side_clip.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "data/files.h"
#include "data/folders.h"
#include "data/lua_params.h"

namespace vl {

Frustum::Frustum(const DMat4& view_proj) {
    const double* m = view_proj.m;
    // The matrix is stored column by column, so the elements of one row lie four apart.
    auto row = [&](int r, double out[4]) {
        out[0] = m[r];
        out[1] = m[4 + r];
        out[2] = m[8 + r];
        out[3] = m[12 + r];
    };
    double r0[4], r1[4], r2[4], r3[4];
    row(0, r0);
    row(1, r1);
    row(2, r2);
    row(3, r3);
    for (int k = 0; k < 4; ++k) {
        // Clip space keeps 0 <= z <= w and -w <= x, y <= w. Each inequality is a sum or difference
        // of rows: z >= 0 is row 2 alone, and x >= -w is row 3 plus row 0.
        planes[0][k] = r2[k];
        planes[1][k] = r3[k] - r2[k];
        planes[2][k] = r3[k] + r0[k];
        planes[3][k] = r3[k] - r0[k];
        planes[4][k] = r3[k] + r1[k];
        planes[5][k] = r3[k] - r1[k];
    }
    for (double* p : planes) {
        const double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // A plane without a normal (a degenerate matrix) cannot be normalised: it is left as it is.
        if (len > 0)
            for (int k = 0; k < 4; ++k) p[k] /= len;
    }
}

bool Frustum::sphere_outside(const Vec3& c, float radius) const {
    // Testing one plane at a time is conservative: a large sphere near a corner can pass all six
    // and still miss the frustum.
    for (const double* p : planes)
        if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -double(radius)) return true;
    return false;
}

bool sphere_visible(const DMat4& view_proj, const Vec3& centre, float radius) {
    return !Frustum(view_proj).sphere_outside(centre, radius);
}

namespace clip {

ClipData g_clip;

std::string read_text(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

float table_value(const std::string& text, const std::string& name, float fallback) {
    size_t at = text.find("\t" + name);
    if (at == std::string::npos) at = text.find(" " + name);
    if (at == std::string::npos) return fallback;
    const std::vector<float> n = numbers_in(std::string_view(text).substr(at, 40));
    return n.empty() || !std::isfinite(n[0]) ? fallback : n[0];
}

void scan_regions(const std::string& text, std::vector<ClipRegion>& out) {
    int32_t id = 0;
    std::string name;
    std::vector<size_t> open;  // positions of the "{" not closed yet
    std::vector<bool> nested;  // whether the group at that depth holds a "{"
    const std::string_view t(text);
    for (size_t i = 0; i < t.size(); ++i) {
        if (t.compare(i, 2, "--") == 0) {
            const size_t lf = t.find('\n', i);
            if (lf == std::string_view::npos) break;
            i = lf;
        } else if (t.compare(i, 7, "SECT_ID") == 0) {
            const std::vector<float> n = numbers_in(t.substr(i + 7, 32));
            if (!n.empty() && std::isfinite(n[0]) && std::fabs(n[0]) < 2.1e9f) id = static_cast<int32_t>(n[0]);
            i += 6;
        } else if (t.compare(i, 11, "PARAM_FNAME") == 0) {
            const size_t q1 = t.find('"', i + 11);
            const size_t q2 = q1 == std::string_view::npos ? q1 : t.find('"', q1 + 1);
            if (q2 != std::string_view::npos) {
                name = std::string(t.substr(q1 + 1, q2 - q1 - 1));
                i = q2;
            } else {
                i += 10;
            }
        } else if (t[i] == '{') {
            if (!nested.empty()) nested.back() = true;
            open.push_back(i);
            nested.push_back(false);
        } else if (t[i] == '}' && !open.empty()) {
            const size_t from = open.back();
            const bool inner = !nested.back();
            open.pop_back();
            nested.pop_back();
            if (!inner) continue;
            const std::vector<float> n = numbers_in(t.substr(from + 1, i - from - 1));
            // Only an innermost group of exactly 18 numbers is a region: three points of six
            // numbers each, of which the first and third serve as x and z. Hence the indexes 0 and
            // 2, 6 and 8, 12 and 14.
            if (n.size() != 18) continue;
            ClipRegion r;
            r.id = id;
            r.name = name;
            r.x0 = n[0];
            r.z0 = n[2];
            r.x1 = n[6];
            r.z1 = n[8];
            r.x2 = n[12];
            r.z2 = n[14];
            out.push_back(std::move(r));
        }
    }
}

std::map<int32_t, std::vector<int32_t>> related_of(const std::string& text) {
    std::map<int32_t, std::vector<int32_t>> out;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        const size_t comment = line.find("--");
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        const std::vector<float> n = numbers_in(line);
        auto id_of = [](float v) { return std::isfinite(v) && v < 2.1e9f ? static_cast<int32_t>(v) : 0; };
        // A row needs twelve numbers: the first is the section id, and the last six are related
        // ids, where zero or less marks an empty place. Writing !(n[0] > 0) also turns away NaN.
        // For a repeated id the first row counts.
        if (n.size() != 12 || !(n[0] > 0)) continue;
        const int32_t id = id_of(n[0]);
        if (out.count(id)) continue;
        std::vector<int32_t>& list = out[id];
        for (int i = 6; i < 12; ++i)
            if (n[i] > 0) list.push_back(id_of(n[i]));
    }
    return out;
}

void load_clip(const std::string& stage) {
    ClipData& c = g_clip;
    const std::string root = game_root();
    if (c.stage == stage && c.root == root) return;
    c.regions.clear();
    c.params.clear();
    c.related.clear();
    c.refc = c.refr = 500;
    // Stage and root are recorded before the files are read, so a stage whose files are missing is
    // not searched again on each call.
    c.stage = stage;
    c.root = root;

    const std::string d = root + "/data/course/stage/" + stage + "/";
    const std::string defaults = read_text(d + "COMMON/clip/DISTCLIP_" + stage + ".lua");
    c.refc = table_value(defaults, "REFC", 500);
    c.refr = table_value(defaults, "REFR", 500);

    std::vector<std::string> areas;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code dir_ec;
        const std::string n = it->path().filename().string();
        if (n != "COMMON" && std::filesystem::is_directory(it->path(), dir_ec)) areas.push_back(n);
    }
    // Directory order is unspecified, and clip_at takes the first region that holds a point, so
    // sorting makes overlaps resolve the same way on each run.
    std::sort(areas.begin(), areas.end());

    for (const std::string& a : areas) {
        std::vector<ClipRegion> found;
        scan_regions(read_text(d + a + "/env_param/DISTCLIP_" + stage + "_" + a + ".lua"), found);
        for (ClipRegion& r : found) {
            // The name alone is the key: the first area to use a name supplies its distances, and
            // a distance its file lacks falls back to the stage's default.
            if (!c.params.count(r.name)) {
                const std::string t = read_text(d + a + "/clip/" + r.name + ".lua");
                c.params[r.name] = {table_value(t, "REFC", c.refc), table_value(t, "REFR", c.refr)};
            }
            c.regions.push_back(std::move(r));
        }
    }
    c.related = related_of(read_text(root + "/data/course/parameter/relation/RelatedSection.lua"));
}

ClipState clip_at(const Vec3& p) {
    const ClipData& c = g_clip;
    ClipState s;
    s.refc = c.refc;
    s.refr = c.refr;
    for (const ClipRegion& r : c.regions) {
        // Each value is the cross product of an edge with the vector from its start to p, and its
        // sign tells the side. Accepting three equal signs of either kind makes the winding
        // irrelevant. For (0, 0), (10, 0), (0, 10) and p = (2, 3) the values are 30, 50 and 20:
        // inside.
        const float e1 = (r.x1 - r.x0) * (p.z - r.z0) - (r.z1 - r.z0) * (p.x - r.x0);
        const float e2 = (r.x2 - r.x1) * (p.z - r.z1) - (r.z2 - r.z1) * (p.x - r.x1);
        const float e3 = (r.x0 - r.x2) * (p.z - r.z2) - (r.z0 - r.z2) * (p.x - r.x2);
        const bool inside = (e1 >= 0 && e2 >= 0 && e3 >= 0) || (e1 <= 0 && e2 <= 0 && e3 <= 0);
        if (!inside) continue;
        const auto param = c.params.find(r.name);
        if (param != c.params.end()) {
            s.refc = param->second.first;
            s.refr = param->second.second;
        }
        const auto rel = c.related.find(r.id);
        s.sections = rel != c.related.end() ? &rel->second : nullptr;
        return s;
    }
    return s;
}

bool side_clipped(const SideCourse& course, const ClipState& state, const SideItem& item, int kind,
                  const Vec3& clip_point, const Vec3& centre, float radius, float distance) {
    // Here the region tables and the distance are not consulted, and an unset callback counts as
    // not hidden.
    if (course.course_clip) {
        if (item.section != 0 && course.section_hidden && course.section_hidden(item.section)) return true;
        return course.clipped && course.clipped(kind, item.model, centre, radius);
    }
    if (state.sections &&
        std::find(state.sections->begin(), state.sections->end(), item.section) != state.sections->end())
        return true;
    // Height is ignored, and the radius extends the reach: with distance 500 and radius 20 an item
    // is kept up to 520 from the clip point.
    const float dx = clip_point.x - centre.x, dz = clip_point.z - centre.z;
    return std::sqrt(dx * dx + dz * dz) > radius + distance;
}

}  // namespace clip

}  // namespace vl
