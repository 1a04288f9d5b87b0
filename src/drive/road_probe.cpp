/*
 * Turns course section models into a triangle index and answers height queries from it. add_road
 * works out each section's file and pivot for add_file, which cuts the wanted objects into
 * triangles. add_triangle stores each one once in `tris` and files its index under the cells its
 * bounds touch. height_below reads just the cell under the point, so the roads must be added
 * before the first query.
 */
#include "drive/road_probe.h"

#include <cmath>
#include <cstring>

#include "data/files.h"
#include "data/folders.h"
#include "data/nud.h"
#include "stage/stage_areas.h"

namespace vl {

namespace {

// The grid cell of a coordinate; false when it lies off any grid a course could use.
bool cell_of(float v, int32_t& cell) {
    // Floor, not truncation, keeps cells equally wide across zero: -50 falls in cell -1 and 50 in
    // cell 0. The negated test below also refuses NaN, and its range keeps the cast to int32
    // defined.
    const float c = std::floor(v / RoadProbe::kCell);
    if (!(c >= -1.0e9f && c <= 1.0e9f)) return false;
    cell = static_cast<int32_t>(c);
    return true;
}

}  // namespace

bool RoadProbe::add_triangle(const Tri& t) {
    float min_x = t.v[0], max_x = t.v[0], min_z = t.v[2], max_z = t.v[2];
    for (int k = 1; k < 3; ++k) {
        min_x = std::fmin(min_x, t.v[3 * k]);
        max_x = std::fmax(max_x, t.v[3 * k]);
        min_z = std::fmin(min_z, t.v[3 * k + 2]);
        max_z = std::fmax(max_z, t.v[3 * k + 2]);
    }
    // fmin and fmax pass over a NaN, so the bounds can look sound while a corner is not; each
    // coordinate is checked, the heights included.
    for (float f : t.v)
        if (!std::isfinite(f)) return false;
    int32_t cx0, cx1, cz0, cz1;
    if (!cell_of(min_x, cx0) || !cell_of(max_x, cx1) || !cell_of(min_z, cz0) || !cell_of(max_z, cz1)) return false;
    // A box of 20 by 20 cells is just kept, one of 20 by 21 is dropped. This comes before the
    // push, so a refused triangle leaves no trace in `tris` or `cells`.
    if ((int64_t{cx1} - cx0 + 1) * (int64_t{cz1} - cz0 + 1) > kMaxCells) return false;
    const uint32_t index = static_cast<uint32_t>(tris.size());
    tris.push_back(t);
    for (int32_t cx = cx0; cx <= cx1; ++cx)
        for (int32_t cz = cz0; cz <= cz1; ++cz) cells[cell_key(cx, cz)].push_back(index);
    return true;
}

void RoadProbe::add_file(const std::string& path, const Vec3& offset, const char* filter) {
    const std::vector<uint8_t> bytes = load(path);
    if (bytes.empty()) return;
    const bool filtered = filter && *filter;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    for (std::vector<uint8_t>& blob : nud_blobs(bytes)) {
        NudModel model;
        // A blob that does not parse is passed over and the rest of the file is still used.
        if (!nud_parse(std::move(blob), model)) continue;
        for (const NudObject& object : model.objects) {
            if (filtered && object.name.find(filter) == std::string::npos) continue;
            for (const NudPoly& poly : object.polys) {
                vertices.clear();
                indices.clear();
                if (!nud_geometry(model, poly, vertices, indices) || indices.size() < 3) continue;
                for (size_t i = 0; i + 2 < indices.size(); i += 3) {
                    Tri t;
                    for (int k = 0; k < 3; ++k) {
                        const Vertex& v = vertices[indices[i + k]];
                        t.v[3 * k] = v.position[0] + offset.x;
                        t.v[3 * k + 1] = v.position[1] + offset.y;
                        t.v[3 * k + 2] = v.position[2] + offset.z;
                    }
                    add_triangle(t);
                }
            }
        }
    }
}

bool RoadProbe::height_below(float x, float y, float z, float reach, float& height) const {
    int32_t cx, cz;
    if (!cell_of(x, cx) || !cell_of(z, cz)) return false;
    const auto it = cells.find(cell_key(cx, cz));
    if (it == cells.end()) return false;
    bool found = false;
    float best = 0.0f;
    for (const uint32_t index : it->second) {
        const float* p = tris[index].v;
        const float x0 = p[0], y0 = p[1], z0 = p[2], x1 = p[3], y1 = p[4], z1 = p[5], x2 = p[6], y2 = p[7], z2 = p[8];
        const float d = (z1 - z2) * (x0 - x2) + (x2 - x1) * (z0 - z2);
        // `d` is twice the signed area seen from above. A wall or a sliver has almost none, and
        // dividing by it would give meaningless weights.
        if (std::fabs(d) < 1e-6f) continue;
        const float b0 = ((z1 - z2) * (x - x2) + (x2 - x1) * (z - z2)) / d;
        const float b1 = ((z2 - z0) * (x - x2) + (x0 - x2) * (z - z2)) / d;
        const float b2 = 1.0f - b0 - b1;
        // Dividing by `d` cancels the winding, so inside or on an edge all weights are at least 0.
        // For corners (0,0), (100,0), (0,100) with heights 0, 10, 20, the point (25,25) gets
        // weights 0.5, 0.25, 0.25 and height 7.5.
        if (b0 < 0.0f || b1 < 0.0f || b2 < 0.0f) continue;
        const float h = b0 * y0 + b1 * y1 + b2 * y2;
        // With y 10 and reach 2, a bridge at 15 is ignored and a road at 11 still counts. The
        // negated form also skips a NaN height.
        if (!(h <= y + reach)) continue;
        if (!found || h > best) {
            best = h;
            found = true;
        }
    }
    if (found) height = best;
    return found;
}

void add_road(RoadProbe& probe, const std::string& stage, const std::vector<int32_t>& sections) {
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    const char* filter = stage.rfind("A_STORY", 0) == 0 ? "_LONG_" : "_ROAD_";
    const std::string root = game_root();
    for (const int32_t s : sections) {
        const std::string area = area_of_section(stage, s);
        if (area.empty()) continue;
        float pivot[3] = {0.0f, 0.0f, 0.0f};
        area_pivot(stage, area, pivot);
        const std::string path = root + "/data/course/stage/" + stage + "/" + area + "/model/bin/" + stage + "_" +
                                 area + "_SECT" + std::to_string(s) + ".bin";
        probe.add_file(path, Vec3{pivot[0], pivot[1], pivot[2]}, filter);
    }
}

}  // namespace vl
