#include "sim/files/trail_check.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "sim/files/trail_file.h"

namespace vl::sim {

namespace {

namespace sf = sample_f;

constexpr float kCourseReach = 1.0e9f;   // mm: a course distance (a route of many areas; far from overflow)
constexpr float kRoadReach = 1.0e5f;     // mm: across the road, above it
constexpr float kSpeedReach = 1.0e6f;    // mm/s, and the time scale
constexpr int32_t kAngleOrders = 6;      // the orders angles_to_matrix takes

float f32_at(const uint8_t* record, int off) {
    float v;
    std::memcpy(&v, record + off, 4);
    return v;
}

int32_t i32_at(const uint8_t* record, int off) {
    int32_t v;
    std::memcpy(&v, record + off, 4);
    return v;
}

bool within(float v, float reach) { return std::isfinite(v) && std::fabs(v) <= reach; }

}  // namespace

const char* trail_sample_fault(const uint8_t* r) {
    for (const int off : {sf::kDistance, sf::kAreaDistance})
        if (!within(f32_at(r, off), kCourseReach)) return "a course distance that is not finite or out of range";
    for (const int off : {sf::kLateral, sf::kHeight})
        if (!within(f32_at(r, off), kRoadReach)) return "a road position that is not finite or out of range";
    for (const int off : {sf::kSpeed, sf::kTimeScale, sf::kWallSpeed, sf::kClosing})
        if (!within(f32_at(r, off), kSpeedReach)) return "a speed that is not finite or out of range";
    const uint32_t area = static_cast<uint32_t>(i32_at(r, sf::kArea));
    if (area >= static_cast<uint32_t>(kAreaTableSize)) return "an area id outside the area table";
    const uint32_t order = static_cast<uint32_t>(i32_at(r, sf::kFour));
    if (order >= static_cast<uint32_t>(kAngleOrders)) return "an angle order outside 0..5";
    return nullptr;
}

const char* trail_file_fault(const uint8_t* bytes, size_t size, const std::string& ramp) {
    if (size > kTrailFileMax) return "larger than a race takes";
    TrailCursor c{bytes, size};
    uint32_t magic = 0, n = 0;
    if (!c.u32(magic) || magic != kTrailMagic) return "not a trail file";
    if (!c.u32(n) || n > c.left()) return "its area list is cut short";
    // The trail's trackers walk the course through its areas.
    if (n < 1) return "no course areas";
    std::string name;
    for (uint32_t i = 0; i < n; ++i)
        if (!c.name(name)) return "its area list is cut short";
    if (!c.name(name)) return "its ramp name is cut short";
    if (!ramp.empty() && name != ramp) return "it starts on another ramp";
    uint32_t seed = 0, interval = 0, m = 0;
    if (!c.u32(seed) || !c.u32(interval) || !c.u32(m)) return "its header is cut short";
    const int64_t spacing = static_cast<int32_t>(interval);
    if (spacing < 1) return "a sample spacing below 1";
    // The clock's blends read samples k - 1 .. k + 1 with k from 1 to m - 2.
    if (m < 3) return "fewer than three samples";
    const uint64_t block = static_cast<uint64_t>(m) * sf::kSize;
    if (block > c.left()) return "its samples are cut short";
    // The trail's end, (m - 1) x spacing, is formed in 32-bit integers.
    if ((static_cast<int64_t>(m) - 1) * spacing > std::numeric_limits<int32_t>::max())
        return "a sample spacing out of range";
    const uint8_t* stored = bytes + c.at;
    c.sum += static_cast<int64_t>(byte_sum(stored, block));
    c.at += block;
    const int64_t sum = c.sum;
    uint32_t check = 0;
    if (!c.u32(check) || static_cast<int64_t>(check) != sum) return "its byte sum does not match";
    std::vector<uint8_t> records(block);
    decode_records(stored, m, sf::kSize, records.data());
    for (uint32_t i = 0; i < m; ++i)
        if (const char* why = trail_sample_fault(records.data() + static_cast<size_t>(i) * sf::kSize)) return why;
    return nullptr;
}

}  // namespace vl::sim
