#include "sim/files/trail_check.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "sim/files/trail_file.h"
#include "sim/frame/dll_image.h"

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

constexpr uint32_t kLinkTableRva = 0x28B188;  // pointer to the first link table: {area, before 0, before 1, ...}
constexpr size_t kLinkRow = 20;
constexpr int kAreaRecordId = 0x00, kAreaRecordName = 0x08, kAreaRecordLength = 0x40;
constexpr int kRampName = 0x00, kRampArea = 0x08, kRampStart = 0x0C;
constexpr float kStartReach = 30000.0f;  // Init's reach of a target car's first sample from its ramp's start

// The module image read as plain bytes: every address it holds is checked against the buffer before use.
struct ImageBytes {
    const uint8_t* base;
    size_t size;

    const uint8_t* at(uint64_t offset, size_t n) const {
        return offset <= size && n <= size - offset ? base + offset : nullptr;
    }
    // The object an address field at `offset` points to, as an offset into the image; false for null or an
    // address outside it.
    bool pointee(uint64_t offset, uint64_t& out) const {
        const uint8_t* p = at(offset, 8);
        if (!p) return false;
        uint64_t address;
        std::memcpy(&address, p, 8);
        const uint64_t first = reinterpret_cast<uintptr_t>(base);
        if (address < first || address - first >= size) return false;
        out = address - first;
        return true;
    }
    bool i32(uint64_t offset, int32_t& v) const {
        const uint8_t* p = at(offset, 4);
        if (p) std::memcpy(&v, p, 4);
        return p != nullptr;
    }
    bool f32(uint64_t offset, float& v) const {
        const uint8_t* p = at(offset, 4);
        if (p) std::memcpy(&v, p, 4);
        return p != nullptr;
    }
    // The NUL-terminated text an address field points to; false without one inside the image.
    bool text(uint64_t field, std::string& out) const {
        uint64_t o = 0;
        if (!pointee(field, o)) return false;
        const void* nul = std::memchr(base + o, 0, size - o);
        if (!nul) return false;
        out.assign(reinterpret_cast<const char*>(base + o), static_cast<const uint8_t*>(nul) - (base + o));
        return true;
    }
};

void read_areas(const ImageBytes& img, TrailCourse& c) {
    for (int i = 0; i < kAreaTableSize; ++i) {
        uint64_t rec = 0;
        TrailCourse::Area& a = c.areas[size_t(i)];
        if (!img.pointee(kAreaTableRva + 8u * uint32_t(i), rec)) continue;
        if (!img.i32(rec + kAreaRecordId, a.id) || !img.f32(rec + kAreaRecordLength, a.length)) continue;
        img.text(rec + kAreaRecordName, a.name);
        a.present = true;
    }
    uint64_t row = 0;
    if (!img.pointee(kLinkTableRva, row)) return;
    for (;; row += kLinkRow) {
        int32_t area = 0, before = 0;
        if (!img.i32(row, area) || !img.i32(row + 4, before) || area == 0) return;
        if (area > 0 && area < kAreaTableSize) c.areas[size_t(area)].before = before;
    }
}

void read_ramps(const ImageBytes& img, const std::function<int(const std::string&)>& race_ramp, TrailCourse& c) {
    std::map<std::string, int> first;  // the loader takes the first entry of a name
    for (int k = 0; k < kRampTableSize; ++k) {
        const uint64_t entry = kRampTableRva + 32u * uint32_t(k);
        std::string name;
        if (!img.text(entry + kRampName, name) || first.count(name)) continue;
        first[name] = k;
        TrailCourse::Ramp r;
        // Ramp 0 is none: no race starts on it.
        if (k == 0 || race_ramp(name) != k || !img.i32(entry + kRampArea, r.area) ||
            !img.f32(entry + kRampStart, r.start))
            continue;
        c.ramps[name] = r;
    }
}

// The table index of the area the trail's loader takes for a name: the area number of the first area of
// that name, when the table holds an area under that number; -1 otherwise (the loader's "area 0").
int area_of_name(const TrailCourse& c, const std::string& name) {
    for (const TrailCourse::Area& a : c.areas) {
        if (!a.present || a.name != name) continue;
        const int id = a.id;
        return id > 0 && id < kAreaTableSize && c.areas[size_t(id)].present ? id : -1;
    }
    return -1;
}

const TrailCourse::Area* area_at(const TrailCourse& c, int32_t id) {
    return id > 0 && id < kAreaTableSize && c.areas[size_t(id)].present ? &c.areas[size_t(id)] : nullptr;
}

// Why a whole trail (its area names, ramp name and decoded samples) cannot be raced on the course.
const char* course_fault(const TrailCourse& c, const std::vector<std::string>& names, const std::string& ramp,
                         const uint8_t* records, uint32_t m) {
    std::vector<int> listed;
    for (const std::string& name : names) {
        const int id = area_of_name(c, name);
        if (id < 0) return "an area the course does not have";
        listed.push_back(id);
    }
    const auto r = c.ramps.find(ramp);
    if (r == c.ramps.end()) return "a ramp no race starts it on";
    // Init places the car at the first sample, on the first listed area, and races it only from its ramp.
    const int32_t first_area = i32_at(records, sf::kArea);
    const float first = f32_at(records, sf::kDistance);
    const TrailCourse::Area* start_area = area_at(c, first_area);
    if (first_area != listed.front() || first_area != r->second.area || !start_area)
        return "it does not start on its ramp's area";
    if (!(first >= 0.0f && first < start_area->length) || !(std::fabs(first - r->second.start) <= kStartReach))
        return "it does not start at its ramp";
    // Its trackers walk the listed areas from the start of the first (and back onto the one before it).
    double reach = 0.0;
    for (const int id : listed) reach += double(c.areas[size_t(id)].length);
    const TrailCourse::Area* before = area_at(c, start_area->before);
    const double back = before ? double(before->length) : 0.0;
    for (uint32_t i = 0; i < m; ++i) {
        const double d = f32_at(records + size_t(i) * sf::kSize, sf::kDistance);
        if (!(d >= -back && d <= reach)) return "a course distance beyond its areas";
    }
    return nullptr;
}

std::mutex g_course_mutex;
std::function<std::shared_ptr<const TrailCourse>()> g_course_source;  // guarded by g_course_mutex
std::shared_ptr<const TrailCourse> g_course;
bool g_course_asked = false;

}  // namespace

bool trail_course_of(const DllImage& image, const std::function<int(const std::string&)>& race_ramp,
                     TrailCourse& out) {
    out = TrailCourse{};
    if (image.empty()) return false;
    const ImageBytes img{image.bytes(), image.size()};
    read_areas(img, out);
    read_ramps(img, race_ramp, out);
    bool any_area = false;
    for (const TrailCourse::Area& a : out.areas) any_area = any_area || a.present;
    return any_area && !out.ramps.empty();
}

void set_trail_course_source(std::function<std::shared_ptr<const TrailCourse>()> source) {
    const std::lock_guard<std::mutex> lock(g_course_mutex);
    g_course_source = std::move(source);
    g_course.reset();
    g_course_asked = false;
}

std::shared_ptr<const TrailCourse> trail_course() {
    const std::lock_guard<std::mutex> lock(g_course_mutex);
    if (!g_course_asked && g_course_source) g_course = g_course_source();
    g_course_asked = true;
    return g_course;
}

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

const char* trail_file_fault(const uint8_t* bytes, size_t size, const std::string& ramp, const TrailCourse* course) {
    if (size > kTrailFileMax) return "larger than a race takes";
    TrailCursor c{bytes, size};
    uint32_t magic = 0, n = 0;
    if (!c.u32(magic) || magic != kTrailMagic) return "not a trail file";
    if (!c.u32(n) || n > c.left()) return "its area list is cut short";
    // The trail's trackers walk the course through its areas.
    if (n < 1) return "no course areas";
    std::shared_ptr<const TrailCourse> installed;
    if (!course) {
        installed = trail_course();
        course = installed.get();
    }
    // The names are kept only for the course's check (each takes a byte at least, so n is bounded).
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; i < n; ++i) {
        if (!c.name(name)) return "its area list is cut short";
        if (course) names.push_back(name);
    }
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
    return course ? course_fault(*course, names, name, records.data(), m) : nullptr;
}

}  // namespace vl::sim
