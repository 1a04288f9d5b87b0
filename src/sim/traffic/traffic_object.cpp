#include "sim/traffic/traffic_object.h"

#include "sim/course/course_geometry.h"
#include "sim/frame/seq_missing.h"

namespace vl::sim {

void traffic_refuse(const std::string& what) { throw SeqMissing("traffic: " + what); }

int32_t traffic_slot_count(Obj traffic) {
    // The count comes from a module table (or a snapshot); the object has room for twelve slots only.
    const int32_t n = traffic.i32(traffic_f::kSlotCount);
    if (n > traffic_f::kMaxSlots)
        traffic_refuse("slot count " + std::to_string(n) + " beyond the object's twelve slots");
    return n;
}

int32_t traffic_row_search(Obj rows, int32_t count, int stride, float x) { return row_search(rows, count, stride, x); }

Mf traffic_row_lerp(Obj rows, int32_t count, int stride, int32_t i, int col, float x, const char* table,
                    int32_t area) {
    // The row after the last counted one is the list's first row at or past the area's end: Init counted the
    // rows up to it, so it is there. Nothing after it is.
    if (!rows || i < 0 || i + 1 > count || count < 1)
        traffic_refuse(std::string(table) + " of area " + std::to_string(area) + ": row " + std::to_string(i + 1) +
                       " at " + std::to_string(x) + " outside its " + std::to_string(count) + " rows");
    const Obj a = rows.at(static_cast<std::ptrdiff_t>(stride) * i), b = a.at(stride);
    const Mf d0 = a.f32(0), d1 = b.f32(0);
    Mf t = (Mf(x) - d0) / (d1 - d0);
    t = t > 1.0f ? Mf(1.0f) : (t < 0.0f ? Mf(0.0f) : t);
    const Mf v0 = a.f32(col), v1 = b.f32(col);
    return v0 + (v1 - v0) * t;
}

}  // namespace vl::sim
