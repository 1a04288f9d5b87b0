// A stage's named zones: flat triangles laid over the course with a height band, read from the per-area
// env_param files of one prefix ("SHADOW", "TUNNEL", "EFFECT") and an optional name filter. Owners ask which
// zones hold a point. Parsing is slow, so every load goes through one process-wide cache keyed by stage, prefix,
// filter and game-pack generation, which the race preparation fills ahead on the worker pool.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/vec.h"

namespace vl {

class ShadeZones {
public:
    struct Tri {
        Vec3 v[3];
    };
    struct Surface {
        int32_t section = 0;
        std::string name;  // the PARAM_FNAME that opened it; empty for one opened by SECT_ID
        float min_x = 1e30f, min_z = 1e30f, max_x = -1e30f, max_z = -1e30f;
        std::vector<Tri> tris;
    };

    std::vector<Surface> surfaces;
    uint64_t triangles = 0;  // 0: no zones loaded
    std::string stage;       // the stage the zones were read for; empty while none are

    // Fills the object for the stage's zone set from the cache (parsing on a miss, or waiting for the worker
    // that parses it); answers the triangle count.
    uint64_t init(const std::string& stage_name, const std::string& prefix, const std::string& filter);
    uint64_t parse(const std::string& stage_name, const std::string& prefix, const std::string& filter);
    // The name of the first zone holding the point, or null; section below 0 matches every section.
    const std::string* find(const Vec3& position, int section) const;
    // Appends the name of every surface holding the point, one entry per surface.
    void find_all(const Vec3& position, int section, std::vector<const std::string*>& out, bool first_only) const;
};

// Whether the stage's (prefix, filter) set is in the cache, read or being read.
bool zones_cached(const std::string& stage, const std::string& prefix, const std::string& filter);
// Queues background parses of the (prefix, filter) sets not cached yet; nothing without worker threads.
void prefetch_zones(const std::string& stage, const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace vl
