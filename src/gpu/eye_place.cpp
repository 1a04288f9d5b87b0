/*
 * Puts a free eye over the road of a loaded course in three steps. place_course_eye first walks
 * the items, collecting the road's ground range, the boxes of wide flat pieces and the best
 * scoring piece, and leaves at once when the eye already hovers over them. It then looks through
 * the recorded path files for the road point nearest that piece. If none fits, the eye goes above
 * the piece itself or the middle of the range.
 */
#include "gpu/eye_place.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/text.h"
#include "data/files.h"
#include "data/folders.h"
#include "stage/stage_areas.h"
#include "gpu/model_report.h"

namespace vl {

namespace {

struct Box {
    float lo[3], hi[3];
};

Vec3 apply(const Mat4& m, const std::array<float, 3>& p) {
    return {m.m[0] * p[0] + m.m[4] * p[1] + m.m[8] * p[2] + m.m[12],
            m.m[1] * p[0] + m.m[5] * p[1] + m.m[9] * p[2] + m.m[13],
            m.m[2] * p[0] + m.m[6] * p[1] + m.m[10] * p[2] + m.m[14]};
}

// Road names weigh four: "romen" or "road" in the lower-cased name from its first "_pice_" on.
int weight_of(const std::string& name) {
    std::string s = ascii_lower(name);
    const size_t pice = s.find("_pice_");
    // Text before the marker is cut off, so "road_pice_wall" weighs 1 and "x_pice_road1" weighs 4.
    if (pice != std::string::npos) s = s.substr(pice);
    return s.find("romen") != std::string::npos || s.find("road") != std::string::npos ? 4 : 1;
}

// Height has 50 units of slack on both sides, the ground plan none. A NaN coordinate fails the
// comparisons and counts as outside.
bool over_box(const Box& b, float x, float y, float z) {
    return x >= b.lo[0] && x <= b.hi[0] && z >= b.lo[2] && z <= b.hi[2] && y >= b.lo[1] - 50 && y <= b.hi[1] + 50;
}

}  // namespace

bool place_course_eye(const CourseEye& course, Vec3& eye, float& yaw) {
    bool road_mode = false;
    for (const EyeItem& e : course.items)
        if (e.item && model_class(e.item->name) == "ROAD") road_mode = true;

    float rlo[2] = {1e30f, 1e30f}, rhi[2] = {-1e30f, -1e30f};  // road range in x and z
    std::vector<Box> boxes;
    const EyeItem* best = nullptr;
    double best_score = 0;
    bool any = false;
    for (const EyeItem& e : course.items) {
        if (!e.item || e.sky) continue;
        const std::string cls = model_class(e.item->name);
        // With a ROAD item on the course nothing else is a candidate; without one, all but the
        // EVER class are.
        if (road_mode ? cls != "ROAD" : cls == "EVER") continue;
        any = true;
        const Vec3 a = apply(e.world, e.item->box_min), b = apply(e.world, e.item->box_max);
        for (const Vec3& p : {a, b}) {
            rlo[0] = std::min(rlo[0], p.x), rhi[0] = std::max(rhi[0], p.x);
            rlo[1] = std::min(rlo[1], p.z), rhi[1] = std::max(rhi[1], p.z);
        }
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const float w = std::hypot(dx, dz);
        // The negated test also drops a NaN size. A piece 200 across may differ by at most 50 in
        // height.
        if (!(w >= 100 && std::fabs(dy) <= 0.25f * w)) continue;
        boxes.push_back({{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
                         {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}});
        // A road name 150 across scores 600 and beats a plain piece of 500; equal scores keep the
        // earlier item.
        const double score = double(w) * weight_of(e.item->name);
        if (!best || score > best_score) {
            best = &e;
            best_score = score;
        }
    }
    if (!any) return false;

    auto over_road = [&](float x, float y, float z) {
        if (boxes.empty()) return x >= rlo[0] && x <= rhi[0] && z >= rlo[1] && z <= rhi[1];
        return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return over_box(b, x, y, z); });
    };
    if (over_road(eye.x, eye.y, eye.z)) return false;

    const float cx = (rlo[0] + rhi[0]) / 2, cz = (rlo[1] + rhi[1]) / 2;
    const Vec3 target = best ? apply(best->world, best->item->centroid) : Vec3{cx, 0, cz};

    // The stage's recorded camera paths: plain lists of (x, y, z) floats.
    bool kept = false;
    Vec3 p{}, q{};
    double nearest = 0;
    const std::string folder = game_root() + "/data/course/path/" + stage_region(course.stage);
    std::error_code ec;
    // With the error code, a folder that can't be opened ends the loop instead of throwing, and
    // the fallback below takes over.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".bin") continue;
        const std::vector<uint8_t> bytes = read_file(it->path().string());
        // A usable path needs two points of 12 bytes, because the view direction comes from the
        // point after the chosen one.
        if (bytes.size() < 24) continue;
        const size_t n = bytes.size() / 12;
        auto point = [&](size_t i) {
            float v[3];
            std::memcpy(v, bytes.data() + 12 * i, 12);
            return Vec3{v[0], v[1], v[2]};
        };
        for (size_t i = 0; i + 1 < n; ++i) {
            const Vec3 a = point(i);
            if (!(a.x >= rlo[0] && a.x <= rhi[0] && a.z >= rlo[1] && a.z <= rhi[1])) continue;
            if (!boxes.empty() && !over_road(a.x, a.y, a.z)) continue;
            // Without a best piece the ground distance to the range's middle counts alone, since
            // no target height is known.
            const double dx = double(a.x) - (best ? target.x : cx), dz = double(a.z) - (best ? target.z : cz);
            const double dy = best ? double(a.y) - target.y : 0.0;
            const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (!kept || d < nearest) {
                kept = true;
                nearest = d;
                p = a;
                q = point(i + 1);
            }
        }
    }
    if (kept) {
        eye = {p.x, p.y + 15, p.z};
        const float dx = q.x - p.x, dz = q.z - p.z;
        // Yaw 0 looks along +z and a step along +x gives a quarter turn; coinciding points have no
        // direction and get 0.
        yaw = dx * dx + dz * dz > 1e-6f ? std::atan2(dx, dz) : 0.0f;
        return true;
    }
    eye = best ? Vec3{target.x, target.y + 20, target.z} : Vec3{cx, course.centre.y + 50, cz};
    const float dx = cx - eye.x, dz = cz - eye.z;
    yaw = dx * dx + dz * dz > 1 ? std::atan2(dx, dz) : 0.0f;
    return true;
}

std::string eye_placed_line(const Vec3& eye, float yaw, const std::string& stage) {
    char line[512];
    std::snprintf(line, sizeof line, "eye %.1f,%.1f,%.1f yaw %.1f (above the road of %s; --eye to choose)\n", eye.x,
                  eye.y, eye.z, yaw * 180 / 3.14159265, stage.c_str());
    return line;
}

}  // namespace vl
