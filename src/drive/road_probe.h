// How high the road surface is under a point, from the course's own section model files: only the road
// meshes are kept, as world-space triangles filed in a sparse grid of 100-unit cells on the ground plane,
// so that a query looks at a handful of triangles. Built once, then only read.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/vec.h"

namespace vl {

class RoadProbe {
public:
    // One road triangle in world space: corners 0, 1, 2, each x, y, z.
    struct Tri {
        float v[9] = {};
    };
    struct CellHash {
        size_t operator()(int64_t key) const { return std::hash<int64_t>()(key); }
    };

    static constexpr float kCell = 100.0f;
    // A triangle filed into more cells than this is dropped (a far-reaching mesh is no road under a car).
    static constexpr int64_t kMaxCells = 400;

    std::vector<Tri> tris;  // in the order added; the index is the triangle's identity
    // Cell (cx, cz), packed as (cx << 32) | (uint32)cz, to the indices of the triangles touching it, in the
    // order added.
    std::unordered_map<int64_t, std::vector<uint32_t>, CellHash> cells;

    static int64_t cell_key(int32_t cx, int32_t cz) {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) |
                                    static_cast<uint32_t>(cz));
    }

    // Adds the triangles of every object of the model file whose name contains `filter` (every object
    // when it is empty), each vertex moved by `offset`. A missing or unreadable file adds nothing.
    void add_file(const std::string& path, const Vec3& offset, const char* filter);

    // Appends one triangle (nine floats) and files it; false when it is dropped (more than 400 cells, or
    // a corner that is not a finite point on the grid).
    bool add_triangle(const Tri& t);

    // The highest road height at (x, z) that is not above y + reach; false, with `height` unchanged, when
    // there is none.
    bool height_below(float x, float y, float z, float reach, float& height) const;
};

// Adds the road of each listed section of the stage: the section's model file in the area that holds it,
// moved by the area's pivot; meshes named "_LONG_" for stages beginning with "A_STORY", else "_ROAD_".
void add_road(RoadProbe& probe, const std::string& stage, const std::vector<int32_t>& sections);

}  // namespace vl
