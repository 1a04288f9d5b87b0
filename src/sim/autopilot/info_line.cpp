#include "sim/autopilot/info_line.h"

#include "sim/course/course_ops.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/race_memory.h"

namespace vl::sim {

namespace {

constexpr int kCarAreaStart = 0x908, kCarRoute = 0x910, kCarCursor = 0x918;
constexpr int kAreaLength = 0x40, kAreaSegments = 0x48, kAreaSegmentCount = 0x50;
constexpr int kSegmentBytes = 40;

// The edge at lateral offset field `w` (5 or 6) of a segment: (x0 + w dx, y0 + w dy, z0 + w dz).
void edge_point(Obj seg, int w, float* p) {
    const float off = seg.f32(4 * w);
    p[0] = fp::add(seg.f32(8), fp::mul(off, seg.f32(16)));
    p[1] = fp::add(seg.f32(28), fp::mul(off, seg.f32(32)));
    p[2] = fp::add(seg.f32(4), fp::mul(off, seg.f32(12)));
}

// Both edges of an area at local distance t. An area needs one segment at least; the search stays within
// the area's own segment count, so that the pair it interpolates lies inside the list.
bool area_edges(Obj area, float t, float* first, float* second) {
    const Obj segs = area.ptr(kAreaSegments);
    const int32_t count = area.i32(kAreaSegmentCount);
    if (!segs || count < 1) return false;
    need_table(segs.addr(), count, static_cast<uint32_t>(kSegmentBytes), "course area segment list");
    int lo = 0;
    if (count >= 2) {
        int hi = count - 1;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (segs.f32(kSegmentBytes * (mid + 1)) < t) lo = mid + 1;
            else hi = mid;
        }
        if (lo > count - 2) lo = count - 2;
    }
    const Obj a = segs.at(kSegmentBytes * lo);
    const Obj b = count >= 2 ? segs.at(kSegmentBytes * (lo + 1)) : a;
    const float f = count >= 2 ? fp::div(fp::sub(t, a.f32(0)), fp::sub(b.f32(0), a.f32(0))) : 0.0f;
    float* out[2] = {first, second};
    for (int e = 0; e < 2; ++e) {
        float pa[3], pb[3];
        edge_point(a, 5 + e, pa);
        edge_point(b, 5 + e, pb);
        for (int k = 0; k < 3; ++k) out[e][k] = fp::mul(fp::add(pa[k], fp::mul(f, fp::sub(pb[k], pa[k]))), 0.01f);
    }
    return true;
}

}  // namespace

bool info_line(const World& w, float* first, float* second, float d) {
    const Obj car = w.image.ptr(rva::kPlayerCar);
    if (!car) return false;
    const float a = car.f32(kCarAreaStart);
    const Obj route = car.ptr(kCarRoute);
    if (!route) return false;
    const Obj cur(area_call(route, 8, car.at(kCarCursor), w.image));
    const Obj nxt(area_call(route, 24, car.at(kCarCursor), w.image));
    if (!cur || d < a) return false;
    const float e1 = fp::add(a, cur.f32(kAreaLength));
    // Without a next area the current one is the whole road ahead.
    if (d >= (nxt ? fp::add(e1, nxt.f32(kAreaLength)) : e1)) return false;
    // A NaN distance passes every test above and lands on the next area, as in the module; there may be none.
    if (d < e1) return area_edges(cur, fp::sub(d, a), first, second);
    return nxt && area_edges(nxt, fp::sub(d, e1), first, second);
}

}  // namespace vl::sim
