// The target car's set-up: its configuration object, the car object, the trail it drives (read, checked,
// smoothed when long, copied) and its placement at the trail's start.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/car/car_float.h"
#include "sim/car/car_handicap.h"
#include "sim/car/car_library.h"
#include "sim/car/car_object.h"
#include "sim/car/car_params.h"
#include "sim/car/car_shapes.h"
#include "sim/car/car_sound.h"
#include "sim/course/course_areas.h"
#include "sim/course/course_geometry.h"
#include "sim/course/course_ops.h"
#include "sim/course/course_tracker.h"
#include "sim/files/trail_check.h"
#include "sim/files/trail_file.h"
#include "sim/frame/globals.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/seq_init.h"
#include "sim/others/target_car.h"

namespace vl::sim {

namespace {

using namespace carf;

// Read in target_car_load, so a change has no effect on a trail already loaded.
bool g_trail_unsmoothed = false;

constexpr uint32_t kStraightTable = 0x27F678;  // the table word of a straight area list
constexpr int kListPointer = 0x08;             // a straight area list's entries
constexpr uint32_t kGearThresholds = 0x58F18;
constexpr uint32_t kEngineLevelCurve = 0x596B0;
constexpr int kTrackerBytes = 0x200;
constexpr int kCarTypes = 147;  // car records by ECarType at 0x28C900
constexpr int32_t kKind = 1;    // the kind Init passes

// At least one byte is asked for, so an empty list still gets a block of its own; a null block is
// passed back with nothing copied.
Obj heap_copy(World& w, const void* p, size_t n) {
    const Obj o = w.allocate(std::max<size_t>(n, 1));
    if (o && n) std::memcpy(o.data(), p, n);
    return o;
}

// The car itself can be passed as the trail, because trail A's fields start at its first byte. The
// index is not checked.
Obj sample(Obj trail, int i) { return trail.ptr(0x10).at(52 * static_cast<std::ptrdiff_t>(i)); }

// The area record of sample 0 (its id was bounded when the trail loaded).
Obj first_area(Obj image, Obj trail) { return image.ptr(kAreaTableRva + 8 * sample(trail, 0).i32(0x1C)); }

// Puts a tracker on the road at sample 0 of trail A.
void place_at_first_sample(World& w, Obj tracker, Obj car, bool with_lateral) {
    alignas(8) uint8_t rec[32] = {};
    const Obj r(static_cast<void*>(rec));
    const Obj s0 = sample(car, 0);
    r.set_ptr(0x08, first_area(w.image, car));
    r.set_f32(0x10, s0.f32(0x00));
    if (with_lateral) r.set_f32(0x18, s0.f32(0x04));
    // The tracker needs its area list at +0x188 before this. The distance from locate lacks the
    // tracker's base at +0x180, which is added for advance; target_build subtracts the same base
    // in its start check.
    const Mf d = w.traffic.locate(w.traffic.user, tracker, r);
    w.traffic.advance(w.traffic.user, tracker, (d + f32(tracker, 0x180)).v, s0.f32(0x04));
}

// 32-bit wrapping sums, as the module forms its sample indices.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Sample numbers of a stretch: first, middle and last, both ends included.
struct Triple {
    int32_t a, m, b;
};

// Smoothing of trail A: bends through the sharp samples of each stretch and heading turns around the lane
// changes, in two passes (lane-change classes up to 3, then 4 and above).
void smooth_trail(World& w, Obj car) {
    const int32_t m = car.i32(0x1C), s = car.i32(0x38);
    auto v28 = [&](int i) { return Mf(sample(car, i).f32(0x28)); };
    auto v2c = [&](int i) { return Mf(sample(car, i).f32(0x2C)); };
    auto cls = [&](int i) { return sample(car, i).i16(0x30); };
    // 1. Road points of every sample, from a temporary tracker on the trail's areas.
    alignas(8) uint8_t head_bytes[24] = {};
    std::vector<uint8_t> list_bytes(0x300), tracker_bytes(kTrackerBytes);
    const Obj head(static_cast<void*>(head_bytes)), tracker(static_cast<void*>(tracker_bytes.data()));
    const Obj list(static_cast<void*>(list_bytes.data()));
    const ScratchObject own_head(head_bytes, sizeof head_bytes), own_list(list_bytes.data(), list_bytes.size()),
        own_tracker(tracker_bytes.data(), tracker_bytes.size());
    // The same set-up as the car's own list in target_car_load: table word, entry pointer, then
    // the entries. The car's trackers cannot be used yet, as they get their list only after
    // smoothing.
    head.set_ptr(0, w.image.at(kStraightTable));
    head.set_ptr(kListPointer, list);
    straight_list(head, list, car.ptr(0x20), 0);
    tracker_construct(tracker);
    tracker.set_ptr(0x188, head);
    place_at_first_sample(w, tracker, car, false);
    std::vector<float> P(2 * static_cast<size_t>(m));
    std::vector<int16_t> Y(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        // P keeps the z, x pair of each sample's road point and Y its heading, both taken before
        // any bend or turn is applied.
        w.traffic.advance(w.traffic.user, tracker, sample(car, i).f32(0x00), sample(car, i).f32(0x04));
        P[2 * i] = tracker.f32(0x1C0);
        P[2 * i + 1] = tracker.f32(0x1C4);
        Y[i] = sample(car, i).i16(0x12);
    }
    // 2. Segments between samples that close one (or the end).
    std::vector<Triple> segs;
    for (int i = 0, start = 0, prev = 0; i < m; ++i) {
        // A sample closes a stretch when its +0x28 exceeds 4000 or is not a number; the last
        // sample does so too.
        const bool brk = !(v28(i) <= 4000.0f) || i >= m - 1;
        if (!brk) continue;
        // A stretch is cut only when the previous break lies more than 40 clock units back. At
        // spacing 3 that is 13 samples: breaks at 50, 55 and 90 give 0..50 and 50..90. prev moves
        // at each break but start only at a cut, so a cluster of breaks is passed over, and a tail
        // that ends too near a break gets no stretch.
        if (i - prev > 40 / s) {
            segs.push_back({start, (start + i) >> 1, i});
            start = i;
        }
        prev = i;
    }
    // 3. Sub-segments at the sharp bends with a wide lane change.
    std::vector<Triple> subs;
    for (const Triple& g : segs) {
        if (g.a > g.b) continue;
        for (int j = g.a, start = g.a; j <= g.b; ++j) {
            // Class 4 and above with +0x2C over 3000 cuts here, and neighbouring pieces share the
            // cutting sample. If the first sample itself qualifies, the one-sample piece has no
            // interior and the passes find nothing to do in it.
            if (j >= g.b || (!(v2c(j) <= 3000.0f) && cls(j) >= 4)) {
                subs.push_back({start, (start + j) >> 1, j});
                start = j;
            }
        }
    }
    // 4. Two passes.
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass starts from the headings the first one left in the samples; P stays as
        // it was, since the road points are not taken again.
        if (pass == 1)
            for (int i = 0; i < m; ++i) Y[i] = sample(car, i).i16(0x12);
        auto lane_test = [&](int k) { return pass == 0 ? cls(k) <= 3 : cls(k) >= 4; };
        const int32_t gap = 20 / s;
        for (const Triple& sub : subs) {
            const int32_t a = sub.a, b = sub.b;
            // points gets the first and last sample of each run of lane changes, marks one range
            // per run, both framed by the piece's ends. With a gap of 6, hits at 30, 33, 36 and 60
            // give points a, 30, 36, 60, b and, between the ends, marks 30..36 and 60..60.
            std::vector<int32_t> points{a};
            std::vector<Triple> marks{{a, a, a}};
            // Far enough below the sample numbers that the first hit opens a run.
            int32_t last = -20000;
            bool pending = false;
            if (a < b - 1) {
                for (int32_t k = a + 1; k <= b - 1; ++k) {
                    if (v2c(k) > 400.0f && lane_test(k)) {
                        if (wrap(int64_t{k} - last) > gap) {
                            if (pending) {
                                points.push_back(last);
                                marks.back().b = last;
                            }
                            points.push_back(k);
                            marks.push_back({k, k, k});
                            pending = false;
                        } else {
                            pending = true;
                        }
                        last = k;
                    }
                    // No later hit can close a run still open at the last interior sample, so it
                    // is closed here.
                    if (k >= b - 1 && pending) {
                        points.push_back(last);
                        marks.back().b = last;
                    }
                }
            }
            points.push_back(b);
            marks.push_back({b, b, b});
            const int c = static_cast<int>(points.size());
            if (c >= 4) {
                for (int idx = 1; idx <= c - 3; ++idx) {
                    const int32_t q = points[idx];
                    const Mf v = v2c(q);
                    if (v < 3000.0f) continue;
                    // Half-width of the bend in samples: 2 at 3000, 6 at 12000, 16 from 30000 on.
                    Mf x = (v + -3000.0f) * 5.185185e-4f + 2.0f;
                    x = x > 16.0f ? Mf(16.0f) : (x < 2.0f ? Mf(2.0f) : x);
                    const int32_t n = trunc32(x);
                    // Clipped to the neighbouring points, so that a bend does not run over the
                    // next lane change.
                    trail_bend(car, std::max(points[idx - 1], wrap(int64_t{q} - n)), q,
                               std::min(wrap(int64_t{q} + n), points[idx + 1]));
                }
            }
            const int cm = static_cast<int>(marks.size());
            if (cm >= 3) {
                // Reach of a heading turn in samples: 1 up to 3000, 4 at 12000, 11 from 30000 on.
                auto reach = [&](int32_t at) {
                    Mf x = (v2c(at) + -3000.0f) * 3.7037037e-4f + 1.0f;
                    x = x > 11.0f ? Mf(11.0f) : (x < 1.0f ? Mf(1.0f) : x);
                    return trunc32(x);
                };
                for (int i = 1; i <= cm - 2; ++i) {
                    const int32_t s0 = marks[i].a, e0 = marks[i].b;
                    // A turn goes no further than the midpoint to the neighbouring run, so two
                    // turns do not run into each other. For a run starting at 60, a reach of 11
                    // and a previous end at 50, lo is 55 and not 49.
                    const int32_t lo = std::max(wrap(int64_t{s0} - reach(s0)), wrap(int64_t{s0} + marks[i - 1].b) / 2);
                    const int32_t hi = std::min(wrap(int64_t{e0} + reach(e0)), wrap(int64_t{e0} + marks[i + 1].a) / 2);
                    trail_turn(car, P, Y, lo, hi);
                }
            }
        }
    }
}

// Clears what a failed load leaves, as the reader does.
int load_failed(Obj car, const char* why) {
    // Pointers and counts are cleared so that the car no longer refers to the refused samples; the
    // 0 is passed on as target_car_load's answer.
    std::fprintf(stderr, "target: the trail is refused: %s\n", why);
    car.set_ptr(0x010, Obj());
    car.set_i32(0x018, 0);
    car.set_i32(0x01C, 0);
    car.set_ptr(0x020, Obj());
    car.set_i32(0x028, 0);
    return 0;
}

// What the reader accepts but the car cannot drive: the trail's values index module tables and divide.
const char* trail_fault(Obj car) {
    if (car.i32(0x38) == 0) return "sample spacing 0";
    // The clock's blends read samples k - 1 .. k + 1 with k from 1 to m - 2.
    if (car.i32(0x1C) < 3) return "fewer than three samples";
    // A number the logic cannot drive (not finite, far off the course) would overflow its conversions.
    for (int32_t i = 0; i < car.i32(0x1C); ++i)
        if (const char* why = trail_sample_fault(sample(car, i).data())) return why;
    return nullptr;
}

}  // namespace

void target_trail_unsmoothed(bool on) { g_trail_unsmoothed = on; }

// Writes defaults first, then the values that depend on the car; fields of the 56-byte block at
// +0x160 that are not set from dims keep what the image holds. dims must have six entries and
// given four, the latter read only with use_given.
void target_config(Obj config, int32_t number, const float* dims, int32_t count, bool use_given, uint8_t level,
                   const uint32_t* given, Obj image) {
    const ModuleView img(image);
    config.set_i32(0x000, 0);
    config.set_i32(0x004, 60);
    config.set_f32(0x008, 1.0f / 60.0f);
    config.set_f32(0x00C, 9800.0f);
    config.set_f32(0x010, 1500.0f);
    handicap_default(config.at(0x014), image);
    img.copy(config.at(0x160), 0x5ABE8, 56);
    const auto record = [&](int32_t k) {
        // Car records by ECarType: a number outside the table reads as no record (zeros).
        const Obj r = k >= 0 && k < kCarTypes ? img.target(0x28C900 + 8 * static_cast<int64_t>(k), 80) : Obj();
        if (r) std::memcpy(config.at(0x198).data(), r.data(), 80);
        else config.clear(0x198, 80);
    };
    record(0);
    config.set_f32(0x1E8, 2800.0f);
    config.set_f32(0x1EC, 7.5f);
    config.set_f32(0x1F0, 0.86f);
    config.set_f32(0x1F4, 0.1f);
    config.set_i32(0x000, number);
    // Entries 0 and 3 are stored doubled and entry 5 negated. Entry 1 goes to three places; the
    // one at +0x18C is the radius by which target_finish divides the wheels' travel.
    put(config, 0x160, Mf(dims[0]) + dims[0]);
    put(config, 0x164, Mf(dims[3]) + dims[3]);
    config.set_f32(0x168, dims[2]);
    put(config, 0x16C, -Mf(dims[5]));
    config.set_f32(0x170, dims[1]);
    config.set_f32(0x18C, dims[1]);
    config.set_f32(0x190, dims[1]);
    config.set_i32(0x194, count > 1 ? count : 1);
    record(number);
    if (use_given) {
        // The four words are copied as bits, without the range limits applied below.
        for (int k = 0; k < 4; ++k) config.set_u32(0x1E8 + 4 * k, given[k]);
        return;
    }
    // 25 more for each level above 5: level 10 gives 2925, level 5 or lower 2800, level 33 or
    // higher 3500. sway_step divides by this, so a higher level means a softer spring.
    const Mf x = (itof(level) + -5.0f) * 25.0f + 2800.0f;
    put(config, 0x1E8, x > 3500.0f ? Mf(3500.0f) : mmax(x, 2800.0f));
    config.set_f32(0x1EC, 7.5f);
    config.set_f32(0x1F0, 0.86f);
    config.set_f32(0x1F4, 0.1f);
}

// Must run before target_car_load. The whole car is zeroed first, since the parts constructed
// afterwards write into it.
void target_car_ctor(Obj car, Obj image) {
    car.clear(0, kTargetCarBytes);
    car.set_u32(0x05C, 4);
    car.set_u32(0x0D4, 4);
    // Only the table word of the list head is set here; target_car_load gives it its entries.
    car.set_ptr(0x100, image.at(kStraightTable));
    tracker_construct(car.at(0x118));
    tracker_construct(car.at(0x318));
    shape_construct(car.at(0x540));
    attitude_base_construct(car.at(0x798));
    car.set_f32(0x9F0, 0.0f);
    car.set_f32(0x9F4, 1.0f);
    car.set_i32(0xA78, 4);
    car.set_f32(0xA7C, 1.0f / 60.0f);
    car.set_f32(0xA80, 1.0f);
    car.set_f32(0xA84, 1.0f);
    car.set_f32(0xA88, 1.0f);
    car.set_f32(0xAC4, 1.0f / 60.0f);
    car.set_f32(0xAC8, 1.0f);
    car.set_f32(0xACC, 1.0f);
    car.set_f32(0xAD0, 1.0f);
}

// Needs a constructed car. Trail A is read, checked and, when long, smoothed, and only then copied
// to B, so both begin alike. After a 0 the car is only partly filled and must not be placed.
int target_car_load(World& w, Obj car, int32_t kind, Obj config, const char* name, float time_scale) {
    // 1. The trail object's own fields.
    car.set_u32(0x0FC, 0);
    car.set_ptr(0x000, heap_copy(w, name, std::strlen(name) + 1));
    car.set_u8(0x040, 0);
    car.set_i32(0x03C, 0);
    car.set_i32(0x034, 3);
    car.set_i32(0x038, 3);
    car.clear(0x044, 0x16);
    car.set_u32(0x05C, 4);
    car.set_u32(0x060, 0);
    car.set_u32(0x064, 0);
    car.set_f32(0x068, 1.0f);
    car.set_u32(0x06C, 0);
    car.set_u64(0x070, 0);
    car.set_i32(0x0F0, kind);
    car.set_i32(0x0F4, config.i32(0x000));
    // 2 to 8. The file.
    if (!trail_read(w, car, name)) return 0;
    // This has to come before smoothing, which divides by the spacing and converts values from the
    // samples to integers.
    if (const char* why = trail_fault(car)) return load_failed(car, why);
    const int32_t m = car.i32(0x1C), n = car.i32(0x28);
    // 9. Smoothing of long trails.
    if (m >= 100 && !g_trail_unsmoothed) smooth_trail(w, car);
    // 10. Trail B.
    car.set_ptr(0x078, heap_copy(w, name, std::strlen(name) + 1));
    car.set_u32(0x080, car.u32(0x008));
    car.set_u64(0x090, car.u64(0x018));
    // B gets its own samples and, below, its own areas, so a change to one trail leaves the other
    // alone.
    car.set_ptr(0x088, heap_copy(w, car.ptr(0x010).data(), 52 * static_cast<size_t>(m)));
    car.set_i32(0x0A0, n);
    car.set_ptr(0x098, heap_copy(w, car.ptr(0x020).data(), 8 * static_cast<size_t>(n)));
    // These 16 bytes include the sample spacing, at +0x38 in A and +0xB0 in B.
    std::memcpy(car.at(0x0A4).data(), car.at(0x02C).data(), 16);
    car.set_i32(0x0B4, car.i32(0x03C));
    car.set_u8(0x0B8, car.u8(0x040));
    // 11. The straight list of the trail's areas, shared by both trackers.
    // The list object points at its entries (straight_list fills the entries and the count only).
    const Obj list = w.allocate(0x300);
    car.set_ptr(0x100 + kListPointer, list);
    straight_list(car.at(0x100), list, car.ptr(0x020), 0);
    // This is +0x188 of tracker A, and the next line that of tracker B; target_car_place needs
    // both set before it places them.
    car.set_ptr(0x2A0, car.at(0x100));
    car.set_ptr(0x4A0, car.at(0x100));
    // 12. Configuration values.
    std::memcpy(car.at(0x530).data(), config.at(0x004).data(), 16);
    // The car keeps pointers into the configuration object, here and at +0x5E8 and +0x798, so that
    // object must live as long as the car.
    car.set_ptr(0x790, config.at(0x160));
    car.set_u64(0x5F0, car.u64(0x0F0));
    car.set_ptr(0x5E8, config.at(0x198));
    handicap_block_init(car.at(0x720), config.at(0x014), 1);
    // 13. Sway, slow-down and collision factors.
    car.set_f32(0xA88, 1.0f);
    car.set_f32(0xA8C, 0.0f);
    car.set_f32(0xA7C, time_scale);
    car.clear(0xA90, 16);
    car.set_f32(0xA80, 1.0f);
    car.set_f32(0xA84, 1.0f);
    const Mf x0 = Mf(time_scale) * 0.0f;
    put(car, 0xAA0, x0);
    put(car, 0xAA4, x0);
    car.set_u64(0xAA8, 0);
    car.set_f32(0xAB0, 0.86f);
    car.set_f32(0xAB4, 7.5f);
    car.set_f32(0xAB8, 1.0f);
    car.set_f32(0xABC, 1.0f);
    // Held above zero because target_finish divides by it.
    put(car, 0xAB4, mmax(f32(config, 0x1EC), 0.01f));
    const Mf low = f32(config, 0x1F0);
    // Floor of the slow-down, kept in 0.05..1 so that repeated hits cannot bring the factor down
    // to zero.
    put(car, 0xAB0, low > 1.0f ? Mf(1.0f) : (low >= 0.05f ? low : Mf(0.05f)));
    car.set_f32(0xAC0, 7.5f);
    car.set_f32(0xA40, config.f32(0x1E8));
    car.set_f32(0xA44, config.f32(0x1F4));
    // 14. Attitude block.
    car.set_ptr(0x798, config.at(0x160));
    car.set_f32(0x7A0, -90.0f);
    car.set_f32(0x7A8, config.f32(0x18C));
    car.set_f32(0x7A4, 120.0f);
    // 15. Engine sound and the highest speed of the trail.
    Mf U = 0.0f;
    for (int i = 0; i < m; ++i) {
        const Mf v = sample(car, i).f32(0x0C);
        if (v > U) U = v;
    }
    car.clear(0xA10, 0x20);
    car.set_f32(0xA2C, curve129(w.image.at(kEngineLevelCurve), 0.73f));
    put(car, 0xA30, U);
    car.set_i32(0xA38, 1);
    car.set_i32(0xA3C, 1);
    // target_car_place multiplies by this to get speed as a share of the trail's top speed; a
    // trail without a positive speed gives 0.
    put(car, 0xA34, U > 0.0f ? Mf(1.0f) / U : Mf(0.0f));
    return 1;
}

void target_car_place(World& w, Obj car) {
    const Obj A = car.at(0x118), B = car.at(0x318);
    // 1.
    car.set_f32(0xA48, 1.0f);
    alignas(8) uint8_t q_bytes[52] = {};
    const Obj q(static_cast<void*>(q_bytes));
    // Clock 0 answers sample 1, not sample 0, because clock_at starts at 1. The trackers are first
    // put on sample 0, then A is moved on to q.
    trail_point(car, q, 0.0f, 1.0f);
    // 2 and 3.
    place_at_first_sample(w, A, car, true);
    place_at_first_sample(w, B, car, true);
    car.set_f32(0x518, B.f32(0x1CC));
    car.set_f32(0x51C, B.f32(0x1D0));
    car.set_f32(0x520, B.f32(0x1D0));
    car.set_f32(0x524, B.f32(0x1D0));
    car.set_f32(0x528, B.f32(0x1EC));
    car.set_f32(0x52C, B.f32(0x1EC));
    // 4. The trail point.
    w.traffic.advance(w.traffic.user, A, q.f32(0x00), q.f32(0x04));
    car.set_f32(0xA4C, A.f32(0x1C4));
    car.set_f32(0xA50, A.f32(0x1E4));
    car.set_f32(0xA54, A.f32(0x1C0));
    car.set_f32(0xA58, A.f32(0x1C4));
    car.set_f32(0xA5C, B.f32(0x1EC));
    car.set_f32(0xA60, A.f32(0x1C0));
    car.clear(0xA64, 12);
    std::memcpy(car.at(0xA70).data(), q.at(0x10).data(), 8);
    car.set_i32(0xA78, q.i32(0x18));
    // 5. Sway, slow-down, lateral motion.
    car.clear(0xA90, 16);
    const Mf h = ((f32(car, 0xA80) * f32(car, 0xA7C)) * f32(car, 0xA84)) * 0.0f;
    put(car, 0xAA0, h);
    put(car, 0xAA4, h);
    car.set_u64(0xAA8, 0);
    car.set_f32(0xA8C, 0.0f);
    // A timer already at its full time means that no slow-down is in force.
    car.set_f32(0xAC0, car.f32(0xAB4));
    car.set_f32(0xAB8, 1.0f);
    car.set_f32(0xABC, 1.0f);
    const Mf frame_time = w.image.f32(rva::kFrameTime);
    put(car, 0xAC4, frame_time);
    car.set_f32(0xAC8, 1.0f);
    car.set_f32(0xACC, 1.4f);
    car.set_f32(0xAD0, 1.0f);
    car.set_f32(0xAD4, 0.0f);
    put(car, 0xAD8, (frame_time * -1.4f) * 0.0f + 0.0f);
    car.set_f32(0xADC, 0.0f);
    car.set_f32(0xAE0, 0.0f);
    car.set_f32(0xAE4, 0.0f);
    // 6. Position and the previous frame's tracker values.
    car.set_f32(0xAE8, A.f32(0x1C4));
    car.set_f32(0xAEC, B.f32(0x1EC));
    car.set_f32(0xAF0, A.f32(0x1C0));
    car.set_f32(0x518, B.f32(0x1CC));
    car.set_f32(0x51C, B.f32(0x1D0));
    car.set_f32(0x524, car.f32(0x520));
    car.set_f32(0x52C, car.f32(0x528));
    car.set_f32(0x528, B.f32(0x1EC));
    // 7. Tracker B follows; the height from its bank.
    const float zx[2] = {A.f32(0x1C0), A.f32(0x1C4)};
    // B still stands at sample 0; now it moves to A's road point, given as z before x.
    w.exec.track(w.exec.user, B, zx);
    put(car, 0x520, mmax(f32(B, 0x1D0), f32(car, 0x520)));
    // Set after B has moved, replacing the height taken at sample 0.
    put(car, 0xAEC, Mf(course_bank(B)) + q.f32(0x08));
    std::memcpy(car.at(0xAF4).data(), car.at(0xAE8).data(), 12);
    car.clear(0xB00, 12);
    // 8. Matrix, shape, attitude.
    const float zero[3] = {};
    angles_to_matrix(car.as<float>(0xB0C), car.as<int16_t>(0xA70), car.i32(0xA78), zero);
    shape_init(car.at(0x540), car.at(0xB0C), car.at(0xAE8));
    car.set_f32(0x774, 0.0f);
    car.set_f32(0x778, 1.0f);
    car.set_f32(0x77C, 1.0f);
    car.set_f32(0x780, 1.0f);
    // A factor on the clock's advance in target_finish; 1 leaves the pace to the samples and the
    // slow-down.
    car.set_f32(0x784, 1.0f);
    car.set_u64(0x788, 0);
    attitude_place(car.at(0x798), car.at(0xB0C), car.at(0xAE8));
    // 9. Wheel contact record.
    std::memcpy(car.at(0x9F0).data(), car.at(0xB0C + 0x10).data(), 8);
    car.set_f32(0x9F8, car.f32(0xB0C + 0x18));
    car.set_f32(0x9FC, B.f32(0x1C4));
    car.set_f32(0xA00, B.f32(0x1E4));
    car.set_f32(0xA04, B.f32(0x1C0));
    car.set_f32(0xA08, 0.0f);
    w.exec.road_to_world(nullptr, car.at(0x9A8), car.as<float>(0xB0C), car.as<float>(0xAE8),
                         car.ptr(0x790).as<float>(), B);
    car.set_u16(0xA0C, 0);
    // 10. Gear at rest.
    const Mf vx = f32(car, 0xB00), vy = f32(car, 0xB04), vz = f32(car, 0xB08);
    // The velocity was cleared above, so v is 0 here and the first threshold above 0 picks the
    // gear; 4 stands if there is none.
    const Mf v = msqrt(vx * vx + vy * vy + vz * vz) * f32(car, 0xA34);
    const ModuleView img(w.image);
    int32_t gear = 4;
    for (int k = 0; k < 4; ++k)
        if (Mf(img.f32(kGearThresholds + 4 * k)) > v) {
            gear = k;
            break;
        }
    car.set_i32(0xA38, gear);
    car.set_i32(0xA3C, gear);
}

// The configuration is built before the car that points into it. Both pointers are stored in the
// image before the trail is read, so they stay set after a refused trail, and the caller must go
// by the answer.
bool target_build(InitCtx& ctx, const char* trail_name) {
    World& w = ctx.w;
    const Obj cfg = ctx.config, img = ctx.image;
    const int32_t number = cfg.i32(0x2BC);
    if (number < 0 || number >= kCarTypes || !img.ptr(0x28C900 + 8 * number)) {
        std::fprintf(stderr, "target: car type %d has no car record\n", number);
        return false;
    }
    const Obj config = w.allocate(kTargetConfigBytes);
    img.set_ptr(init_rva::kTargetConfig, config);
    float dims[6];
    for (int k = 0; k < 6; ++k) dims[k] = fp::mul(cfg.f32(0x2C0 + 4 * k), 100.0f);
    const uint32_t given[4] = {};
    target_config(config, number, dims, cfg.i32(0x2D8), false, cfg.u8(0x2F0), given, img);
    alignas(8) uint8_t record[kHandicapRecordBytes];
    handicap_target_car(Obj(static_cast<void*>(record)), img, CarLibrary::area_course(img, cfg.i32(0x454)),
                        cfg.i32(0x24), cfg.i32(0x28), cfg.i32(0x2E0), cfg.i32(0x2E4), cfg.i32(0x2E8),
                        cfg.u8(0x2F0) != 0, cfg.u8(0x1B8) != 0);
    // Replaces the default block from target_config, and must do so before target_car_load sets up
    // the car's handicap from it.
    std::memcpy(config.at(0x014).data(), record, kHandicapRecordBytes);
    const Obj car = w.allocate(kTargetCarBytes);
    img.set_ptr(rva::kTargetCar, car);
    target_car_ctor(car, img);
    if (!target_car_load(w, car, kKind, config, trail_name, img.f32(rva::kFrameTime))) return false;
    // A trail that does not start on the race's ramp would leave the car off the road (its trackers never
    // placed): not driven natively.
    const int32_t ramp = cfg.i32(0x1B4);
    if (car.i32(0x2C) != ramp) {
        std::fprintf(stderr, "target: the trail starts on ramp %d, the race on ramp %d\n", car.i32(0x2C), ramp);
        return false;
    }
    target_car_place(w, car);
    // The start check: tracker B on the ramp's area, within 30000 of its start distance.
    const bool listed = ramp >= 1 && ramp < kRampTableSize;
    const int32_t area = listed ? img.i32(kRampTableRva + 32 * ramp + 8) : 0;
    const Mf start = listed ? Mf(img.f32(kRampTableRva + 32 * ramp + 0xC)) : Mf(0.0f);
    const Obj B = car.at(0x318), on = B.ptr(0x190);
    // Distance from the ramp's start with the tracker's base taken off: base 50000, position 62000
    // and start 10000 give 2000.
    const Mf off = mabs((f32(B, 0x1D0) - f32(B, 0x180)) - start);
    // The distance test is written as a negation so that a value that is not a number is refused
    // too.
    if (!on || on.i32(0) != area || !(off <= 30000.0f)) {
        std::fprintf(stderr, "target: the trail's start is not on its ramp\n");
        return false;
    }
    return true;
}

}  // namespace vl::sim
