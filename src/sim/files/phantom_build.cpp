/*
 * Builds phantom runs, lists of records set about 5 metres apart along the course, from one of two
 * sources. run_from_sampling turns a recorded drive into run records, drops those that hardly
 * advance and resamples the rest through interp. run_generate instead derives speeds from the
 * course's profile tables and two tuning values, and moves the image's shared random state
 * forward; phantom_player_run writes such a run to disk. run_build_segments times the stretch
 * spent in each course section, and needs records that already carry their times, areas and
 * sections in order of distance.
 */
#include "sim/files/phantom_build.h"

#include <cstring>
#include <optional>
#include <vector>

#include "sim/car/car_object.h"
#include "sim/car/car_params.h"
#include "sim/course/course_float.h"
#include "sim/course/course_ops.h"
#include "sim/course/course_tracker.h"
#include "sim/files/trail_file.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/obj_float.h"
#include "sim/frame/race_memory.h"

namespace vl::sim {

namespace {

namespace rf = run_f;

// A run's span is at most this many 5-metre steps (5000 km); a NaN or infinite distance would otherwise make
// billions of records.
constexpr int64_t kMaxSteps = int64_t{1} << 20;

using objf::f32;

// Entry idx of an area's section end list, counting its closing value; none outside the list or the image.
std::optional<float> section_end(Obj image, uint32_t area, int32_t idx) {
    // The list stores no length, so it is walked from its start until idx, a closing value of at
    // least 1e9 or the end of the image, whichever comes first. Testing idx before the closing
    // value is what lets that value itself be returned.
    const ModuleView img(image);
    const Obj list = img.target(kSectionEndsRva + 8 * static_cast<int64_t>(area), 4);
    if (!list || idx < 0) return std::nullopt;
    const uint64_t room = (img.size - (list.addr() - img.base.addr())) / 4;
    for (int64_t i = 0; static_cast<uint64_t>(i) < room; ++i) {
        const float v = list.f32(4 * i);
        if (i == idx) return v;
        if (v >= 1e9f) break;
    }
    return std::nullopt;
}

void set_section(Obj rec, Obj image) {
    rec.set_i32(rf::kSection, area_section(image, static_cast<int32_t>(rec.u32(rf::kArea)), rec.f32(rf::kAreaDistance)));
}

// The smaller of two signed 16-bit fields.
int16_t min16(Obj q, Obj r, int off) { return std::min(q.i16(off), r.i16(off)); }

Mf larger_of(Obj q, Obj r, int off) { return f32(q, off) <= f32(r, off) ? f32(r, off) : f32(q, off); }

}  // namespace

// Makes the record at distance h after q, with speed changing evenly over time between q and r.
// out must be a separate record, because its angles are cleared before those of q and r are read.
void interp(Obj out, Obj q, Obj r, float h_, float f) {
    const Mf h = h_;
    out.set_u32(rf::kAngles, 0);
    out.set_i32(rf::kFour, 4);
    out.set_u16(rf::kAngles + 4, 0);
    const Mf dd = f32(r, rf::kDistance) - f32(q, rf::kDistance);
    const Mf dt = f32(r, rf::kTime) - f32(q, rf::kTime);
    const Mf vq = f32(q, rf::kSpeed), vr = f32(r, rf::kSpeed);
    // F stretches h until the distance implied by the two speeds agrees with the measured one, so
    // that h = dd arrives exactly at r's speed and time. For records too close together to divide
    // by dd, it is 1.
    const Mf F = !(dd <= Mf(f) * 2777.7778f) ? (dt * ((vr + vq) * 0.5f)) / dd : Mf(1.0f);
    const Mf Fh = F * h;
    const Mf Z = dt * ((vq * vq) * dt) + Fh * (dt * ((vr - vq) + (vr - vq)));
    // The rule v² = vq² + 2as with a = (vr - vq) / dt. For vq = 10000, vr = 20000, dt = 1 and Fh =
    // 5000, v is 14142 and tt is 10000 / 24142 = 0.414.
    const Mf v = msqrt(Z) / dt;
    const Mf tt = (Fh + Fh) / (vq + v);
    // Share of the time, not of the distance: in that example M is 0.414 although the point lies a
    // third of the way along. All blended fields use it.
    const Mf M = tt / dt;
    out.set_f32(rf::kLateral, (f32(q, rf::kLateral) + (f32(r, rf::kLateral) - f32(q, rf::kLateral)) * M).v);
    out.set_f32(rf::kHeight, (f32(q, rf::kHeight) + M * (f32(r, rf::kHeight) - f32(q, rf::kHeight))).v);
    for (int k = 0; k < 3; ++k) {
        const int at = rf::kAngles + 2 * k;
        // Keeping 16 bits of the difference turns the short way round: from 32000 to -32000 it is
        // 1536, not -64000.
        const int16_t diff = fp::low16(int64_t{r.i16(at)} - q.i16(at));
        const int32_t step = fp::trunc32_or0((M * static_cast<float>(diff)).v);
        out.set_i16(at, fp::low16(int64_t{q.i16(at)} + step));
    }
    out.set_f32(rf::kOne, (f32(q, rf::kOne) + M * (f32(r, rf::kOne) - f32(q, rf::kOne))).v);
    // Contact values are not blended. The record takes the larger speeds and the lower slot and
    // level of its two neighbours.
    const Mf wall = larger_of(q, r, rf::kWallSpeed), closing = larger_of(q, r, rf::kClosing);
    const int16_t slot = min16(q, r, rf::kHitSlot), level = min16(q, r, rf::kHitLevel);
    const uint32_t q_area = q.u32(rf::kArea);
    const int32_t q_section = q.i32(rf::kSection);
    const Mf q0 = f32(q, rf::kDistance), q32 = f32(q, rf::kAreaDistance), q56 = f32(q, rf::kTime);
    const Mf r0 = f32(r, rf::kDistance), r32 = f32(r, rf::kAreaDistance);
    const uint32_t r_area = r.u32(rf::kArea);
    const int32_t r_section = r.i32(rf::kSection);
    out.set_f32(rf::kWallSpeed, wall.v);
    out.set_f32(rf::kClosing, closing.v);
    out.set_i16(rf::kHitSlot, slot);
    out.set_i16(rf::kHitLevel, level);
    out.set_f32(rf::kSpeed, v.v);
    out.set_f32(rf::kTime, (tt + q56).v);
    out.set_f32(rf::kDistance, (q0 + h).v);
    out.set_f32(rf::kAreaDistance, (q32 + h).v);
    out.set_u32(rf::kArea, q_area);
    out.set_i32(rf::kSection, q_section);
    // r in a later area whose distances restart: past r's area start the point belongs to r's area.
    if (!(q32 < r32)) {
        // rest is the way still to go to r. With r 3000 into its area and 5000 after q, h = 3000
        // leaves rest = 2000 and puts the point 1000 into r's area; h = 1000 gives -1000, so it
        // stays in q's.
        const Mf rest = (r0 - q0) - h;
        if (r32 - rest >= 0.0f) {
            out.set_u32(rf::kArea, r_area);
            out.set_i32(rf::kSection, r_section);
            out.set_f32(rf::kAreaDistance, (r32 - rest).v);
        }
    }
}

void run_from_sampling(PhantomRun& run, Obj B, Obj image) {
    namespace sf = sample_f;
    // Without a sampling object the count is 0, and the run comes back with its lists emptied.
    const int32_t count = B ? B.i32(sampling_f::kCount) : 0;
    const Obj samples = B ? B.ptr(sampling_f::kRecords) : Obj();
    const Mf interval = static_cast<float>(B ? B.i32(sampling_f::kFileInterval) : 0);
    const Mf dt60 = f32(image, rva::kFrameTime), ts = f32(image, rva::kTimeScale);
    // 1. One run record per sample, with its time and its speed freed from the time scale.
    std::vector<uint8_t> all(static_cast<size_t>(std::max(count, 0)) * rf::kSize);
    Mf T = 0.0f, g = 0.0f;
    for (int32_t i = 0; samples && i < count; ++i) {
        const Obj s = samples.at(static_cast<std::ptrdiff_t>(sf::kSize) * i);
        const Obj r(static_cast<void*>(all.data() + static_cast<size_t>(i) * rf::kSize));
        // Relies on a run record beginning with the sample's layout; the bytes after it are zero
        // from the vector until they are set below.
        std::memcpy(r.data(), s.data(), sf::kSize);
        // A sample taken at twice the current time scale has its speed halved.
        r.set_f32(rf::kSpeed, (f32(s, sf::kSpeed) / (f32(s, sf::kTimeScale) / ts)).v);
        if (i > 0) T = g + T;
        r.set_f32(rf::kTime, T.v);
        // The time from this sample to the next, added on the following turn, so the first record
        // stands at time 0.
        g = f32(s, sf::kTimeScale) * (dt60 * interval);
        set_section(r, image);
    }
    for (size_t i = 0; i < all.size(); i += rf::kSize) Obj(static_cast<void*>(all.data() + i)).set_f32(rf::kOne, 1.0f);
    // 2. Thinning: a record within one frame's travel at 10 km/h of the last kept one is dropped.
    std::vector<uint8_t> kept;
    // Starts at the lowest float so that the first record is kept. Distances in kept then rise
    // strictly, which the search and interp below depend on; time spent standing still survives as
    // a larger gap between two kept times.
    Mf last = -3.4028235e38f;
    for (size_t i = 0; i < all.size(); i += rf::kSize) {
        const Mf d = Obj(static_cast<void*>(all.data() + i)).f32(rf::kDistance);
        if (d <= dt60 * 2777.7778f + last) continue;
        kept.insert(kept.end(), all.begin() + static_cast<std::ptrdiff_t>(i),
                    all.begin() + static_cast<std::ptrdiff_t>(i + rf::kSize));
        last = d;
    }
    // 3.
    run.records.clear();
    run.segments.clear();
    run.stamps.clear();
    const int32_t c = static_cast<int32_t>(kept.size() / rf::kSize);
    if (c == 0) return;
    auto K = [&](int32_t i) { return Obj(static_cast<void*>(kept.data() + static_cast<size_t>(i) * rf::kSize)); };
    // The returned record lies inside run.records, so it must be used before the next append,
    // which may move the storage.
    auto append = [&](Obj rec) {
        run.records.insert(run.records.end(), rec.data(), rec.data() + rf::kSize);
        return run.record(run.count() - 1);
    };
    // 4, 5. The first record moved back to its 5-metre step.
    const int32_t s = fp::trunc32((f32(K(0), rf::kDistance) / kRunStep).v);
    const int32_t e = fp::trunc32((f32(K(c - 1), rf::kDistance) / kRunStep).v);
    {
        const Obj first = append(K(0));
        const Mf d = Mf(static_cast<float>(s)) * kRunStep;
        first.set_f32(rf::kDistance, d.v);
        // Shifted by the same amount as the distance, so that both keep naming the same place.
        first.set_f32(rf::kAreaDistance, (f32(K(0), rf::kAreaDistance) - (f32(K(0), rf::kDistance) - d)).v);
    }
    // 6. A record at every step between.
    const int64_t last_step = std::min(int64_t{e}, int64_t{s} + kMaxSteps);
    // With a single kept record s equals e and the loop is skipped, so K(i + 1) is not read past
    // the end.
    for (int64_t j = int64_t{s} + 1; j <= last_step; ++j) {
        const Mf D = Mf(static_cast<float>(j)) * kRunStep;
        int32_t i = 0;
        if (c >= 3) {
            // hi stops at c - 2 so that record i + 1 exists. The search takes the first interval
            // whose end lies beyond D; a D exactly on a record selects the interval starting
            // there.
            int32_t lo = 0, hi = c - 2;
            while (lo < hi) {
                const int32_t mid = (lo + hi) >> 1;
                if (D < f32(K(mid + 1), rf::kDistance)) hi = mid;
                else lo = mid + 1;
            }
            i = lo;
        }
        alignas(8) uint8_t out[rf::kSize] = {};
        const Obj o(static_cast<void*>(out));
        interp(o, K(i), K(i + 1), (D - f32(K(i), rf::kDistance)).v, dt60.v);
        append(o);
    }
    // 7. The last record moved forward to the step after its own.
    {
        const Obj end = append(K(c - 1));
        const Mf d = Mf(static_cast<float>(e)) * kRunStep + kRunStep;
        end.set_f32(rf::kDistance, d.v);
        end.set_f32(rf::kAreaDistance, ((d - f32(K(c - 1), rf::kDistance)) + f32(K(c - 1), rf::kAreaDistance)).v);
    }
    // 8.
    for (size_t i = 0; i < run.count(); ++i) set_section(run.record(i), image);
}

void run_build_segments(PhantomRun& run, Obj image) {
    const int32_t n = static_cast<int32_t>(run.count());
    run.segments.clear();
    // Fewer than two records hold no segment (the boundaries would name records before the first).
    if (n < 2) {
        run.segment_count = 0;
        return;
    }
    std::vector<int32_t> B{0};
    if (n >= 4) {
        // A boundary is the last record before a change of area or section. With 10 records and a
        // change between 4 and 5, B becomes 0, 4, 8 and gives the segments 0 to 4 and 4 to 8.
        for (int32_t m = 1; m <= n - 3; ++m) {
            const Obj a = run.record(m), b = run.record(m + 1);
            if (a.u32(rf::kArea) != b.u32(rf::kArea) || a.i32(rf::kSection) != b.i32(rf::kSection)) B.push_back(m);
        }
    }
    B.push_back(n - 2);
    const float f = image.f32(rva::kFrameTime);
    for (size_t i = 0; i + 1 < B.size(); ++i) {
        RunSeg seg;
        seg.first = B[i];
        seg.last = B[i + 1];
        // Area and section come from the last record, since the first one of a later segment still
        // belongs to the section before it.
        const Obj end = run.record(seg.last);
        seg.area = end.i32(rf::kArea);
        seg.section = end.i32(rf::kSection);
        const uint32_t area = end.u32(rf::kArea);
        alignas(8) uint8_t out[rf::kSize] = {};
        const Obj o(static_cast<void*>(out));
        // Start: where the run crossed into the section; end: where it left it. An end that the area's list
        // does not hold is taken at the segment's own record.
        Mf T0 = run.record(0).f32(rf::kTime);
        if (seg.first >= 1) {
            // A section starts where the one before it ends, and section 0 starts at the area's
            // own zero.
            const std::optional<float> C = seg.section != 0 ? section_end(image, area, seg.section - 1) : 0.0f;
            const Obj q = run.record(seg.first), r = run.record(seg.first + 1);
            if (C) {
                // Measured back from r, because q may lie in the previous area: with r 5000 after
                // q and 3000 into its area, a start at 0 gives h = 2000.
                interp(o, q, r, ((f32(r, rf::kDistance) - f32(q, rf::kDistance)) - (f32(r, rf::kAreaDistance) - *C)).v, f);
                T0 = o.f32(rf::kTime);
            } else {
                T0 = q.f32(rf::kTime);
            }
        }
        // The final segment runs to the time of the very last record, just as the first one starts
        // at record 0.
        Mf T1 = run.record(n - 1).f32(rf::kTime);
        if (seg.last < n - 2) {
            const Obj q = run.record(seg.last), r = run.record(seg.last + 1);
            if (const std::optional<float> end_at = section_end(image, area, seg.section)) {
                // Here q lies in the section being timed, so its area distance can be subtracted
                // directly.
                interp(o, q, r, (Mf(*end_at) - f32(q, rf::kAreaDistance)).v, f);
                T1 = o.f32(rf::kTime);
            } else {
                T1 = q.f32(rf::kTime);
            }
        }
        seg.duration = (T1 - T0).v;
        run.segments.push_back(seg);
    }
    run.segment_count = static_cast<int32_t>(run.segments.size());
}

namespace {

// The speed-profile entries (32 bytes) of a course area around in-area distance d: entry i, the one after it
// and the fraction t between them. Past the last entry (or with one entry) the last entry stands alone.
struct ProfileAt {
    Obj e0, e1;
    Mf t = 0.0f;
};

ProfileAt profile_at(Obj area, Mf d) {
    ProfileAt p;
    const Obj entries = area ? area.ptr(0xD0) : Obj();
    const int32_t k = area ? area.i32(0xD8) : 0;
    // An empty result has no e0, which profile_lane turns into 0.
    if (!entries || k < 1) return p;
    need_table(entries.addr(), k, 32, "course area range list");
    int32_t i = 0;
    if (k >= 2) {
        int32_t lo = 0, hi = k - 1;
        // Same strict search as for the lanes of the course: a distance equal to an entry's start
        // still belongs to the entry before.
        while (lo < hi) {
            const int32_t mid = (lo + hi) >> 1;
            if (d > f32(entries, 32 * (mid + 1))) lo = mid + 1;
            else hi = mid;
        }
        i = lo;
    }
    p.e0 = entries.at(32 * static_cast<std::ptrdiff_t>(i));
    if (i + 1 >= k) {
        // Both ends are the same entry and t stays 0, so the blend returns that entry's values
        // unchanged.
        p.e1 = p.e0;
        return p;
    }
    p.e1 = entries.at(32 * static_cast<std::ptrdiff_t>(i + 1));
    // Entries at 1000 and 3000 with d = 1500 give t = 0.25, so lane values of 40 and 60 blend to
    // 45. The limits keep a distance before the first entry from extrapolating.
    Mf t = (d - f32(p.e0, 0)) / (f32(p.e1, 0) - f32(p.e0, 0));
    if (t > 1.0f) t = 1.0f;
    else if (t < 0.0f) t = 0.0f;
    p.t = t;
    return p;
}

// Lane `lane` of the profile at entry offset `at` (C +8, B +16, A +24), between the two entries.
Mf profile_lane(const ProfileAt& p, int at, int lane) {
    if (!p.e0) return 0.0f;
    const Mf a = f32(p.e0, at + 4 * lane), b = f32(p.e1, at + 4 * lane);
    return a + (b - a) * p.t;
}

Mf clamp01m(Mf x) { return fp::clamp01(x.v); }

// Uses the upper 24 bits, which a float holds exactly, so the result is at least 0 and always
// below 1: 0x80000000 gives 0.5.
float draw(uint32_t x) { return static_cast<float>(x >> 8) * 0x1p-24f; }

}  // namespace

void run_generate(PhantomRun& run, bool varied, int32_t P, int32_t H, Obj route, Obj start, float limit_, Obj image) {
    const Mf limit = limit_;
    // 1.
    run.magic = kRunMagic;
    run.merges = 0;
    run.power = P;
    run.handling = H;
    run.records.clear();
    // 2. A tracker on the route at the start placement.
    alignas(16) uint8_t tracker[trk::kSize] = {};
    const Obj T(static_cast<void*>(tracker));
    tracker_construct(T);
    T.set_ptr(trk::kProcessor, route);
    const float placed = course_place_start(T, start, image);
    course_set_road(T, (Mf(placed) + f32(T, trk::kBase)).v, start.f32(0x18), image);
    // 3. Profile weights from the tune points: (WA, WB, WC), two lanes each.
    Mf WA[2] = {0.0f, 0.0f}, WB[2] = {0.0f, 0.0f}, WC[2] = {0.0f, 0.0f};
    // In each branch the six weights add up to 1, although single ones can be negative. The sum is
    // taken in 64 bits so that it cannot overflow.
    if (int64_t{P} + H > 20) {
        const Mf cH = clamp01m(Mf(static_cast<float>(H - 10)) * 0.071428575f);
        const Mf cP = clamp01m(Mf(static_cast<float>(P - 10)) * 0.071428575f);
        WA[0] = cH;
        WA[1] = cP;
        // P = 17 and H = 10 give cP = 0.5 and cH = 0, thus half of A lane 1 and half of B lane 1.
        WB[1] = (Mf(1.0f) - cP) - cH;
    } else {
        const Mf cP = clamp01m(Mf(static_cast<float>(P)) * 0.1f), cH = clamp01m(Mf(static_cast<float>(H)) * 0.1f);
        if (cP > cH) {
            // P = 8 and H = 4 give 0.8 for B lane 1, 0.6 for C lane 0 and -0.4 for C lane 1. At 10
            // and 10 both formulas meet on B lane 1 alone.
            WB[1] = cP;
            WC[0] = Mf(1.0f) - cH;
            WC[1] = cH - cP;
        } else {
            WB[0] = cP - cH;
            WB[1] = cH;
            WC[0] = Mf(1.0f) - cP;
        }
    }
    // 4. Draws from the race's generator.
    uint32_t x = image.u32(rva::kRandomState);
    // The order and number of draws decide every later value of the shared generator: three here,
    // and a fourth for a varied run.
    const uint32_t x1 = x = lcg_next(x), x2 = x = lcg_next(x), x3 = x = lcg_next(x);
    const Mf U = msqrt(draw(x1));
    const Mf lateral = (U * 0.6f) * 1000.0f;
    Mf phase = draw(x2);
    // Phase gained per record, 0.000625 up to 0.00125 of a turn, so one wave takes 800 to 1600
    // records, or 4 to 8 km.
    const Mf step = Mf(draw(x3)) * 0.000625f + 0.000625f;
    Mf gain = 0.88f, wave = 0.0f;
    if (varied) {
        const uint32_t x4 = x = lcg_next(x);
        // The lower bound rises with P + H from 0.89 to 0.945, reached at a sum of 34; the draw
        // then places gain between that bound and 0.98.
        const Mf b = clamp01m(Mf(static_cast<float>(int64_t{P} + H)) * 0.029411765f) * 0.055000007f + 0.89f;
        gain = b + Mf(draw(x4)) * (Mf(0.98f) - b);
        wave = 1388.8889f;
    }
    // Stored back so that the next user of the generator continues after these draws.
    image.set_u32(rva::kRandomState, x);
    // 5. Steps from the start to 400 m past the limit (at most kMaxSteps of them).
    const int32_t S = fp::trunc32((f32(T, trk::kDistance) / kRunStep).v);
    const int32_t E = static_cast<int32_t>(
        static_cast<uint32_t>(fp::trunc32(((limit + 400000.0f) / kRunStep).v)) + 1u);
    const int64_t last_step = std::min(int64_t{E}, int64_t{S} + kMaxSteps - 1);
    for (int64_t j = S; j <= last_step; ++j) {
        const Mf Y = Mf(static_cast<float>(j)) * kRunStep;
        course_seek(T, Y.v, 0.0f, image);
        const Mf Z = f32(T, trk::kDistance);
        const Obj area = T.ptr(trk::kCursor);
        const ProfileAt p = profile_at(area, Z - f32(T, trk::kBase));
        // Advances on each record even when wave is 0, in which case the cosine has no effect on
        // the speed.
        phase = step + phase;
        const Mf w = fp::cosf_(fp::q16(((phase * 6.2831855f) * fp::kRadToUnits).v));
        const Mf A0 = WA[0] * profile_lane(p, 24, 0), A1 = WA[1] * profile_lane(p, 24, 1);
        const Mf B0 = WB[0] * profile_lane(p, 16, 0), B1 = WB[1] * profile_lane(p, 16, 1);
        const Mf C0 = WC[0] * profile_lane(p, 8, 0), C1 = WC[1] * profile_lane(p, 8, 1);
        const Mf base = ((((A0 + A1) + B1) + B0) + C1) + C0;
        Mf speed = wave * w + gain * base;
        // Past the limit the profile no longer counts and the run rolls on at a steady 122 km/h.
        if (Z > limit) speed = 33888.887f;
        // Look-ahead in metres for the heading. The factor 0.0036 turns mm/s into km/h, so 200
        // km/h gives (200 - 30) * 0.2 = 34 m; the result is kept between 10 and 150.
        Mf look = (speed * 0.0036f - 30.0f) * 0.2f;
        if (look > 150.0f) look = 150.0f;
        if (look < 10.0f) look = 10.0f;
        course_seek(T, Y.v, 0.0f, image);
        const Mf p0x = f32(T, trk::kPosition), p0z = f32(T, trk::kPosition + 4);
        course_seek(T, (Y + look * 1000.0f).v, 0.0f, image);
        const Mf p1x = f32(T, trk::kPosition), p1z = f32(T, trk::kPosition + 4);
        // Brings the tracker back from the look-ahead point; otherwise the lateral offset, area
        // and area distance below would be those of a place further on.
        course_seek(T, Y.v, 0.0f, image);
        alignas(8) uint8_t rec[rf::kSize] = {};
        const Obj r(static_cast<void*>(rec));
        r.set_f32(rf::kDistance, Z.v);
        r.set_f32(rf::kLateral, (lateral + f32(T, 0x1EC)).v);
        r.set_f32(rf::kSpeed, speed.v);
        const int32_t heading = fp::trunc32((Mf(fp::atan2f_((p1z - p0z).v, (p1x - p0x).v)) * fp::kRadToUnits).v);
        // Flipping the top bit of a 16-bit angle turns it by half a circle.
        r.set_u16(rf::kYaw, static_cast<uint16_t>(static_cast<uint32_t>(heading) ^ 0x8000u));
        r.set_i32(rf::kFour, 4);
        const Obj at = T.ptr(trk::kCursor);
        r.set_u32(rf::kArea, at ? at.u32(0) : 0);
        r.set_f32(rf::kAreaDistance, (f32(T, trk::kDistance) - f32(T, trk::kBase)).v);
        r.set_f32(rf::kOne, 1.0f);
        run.records.insert(run.records.end(), rec, rec + rf::kSize);
    }
    // 7. Sections and times at the mean speed between records.
    for (size_t k = 0; k < run.count(); ++k) {
        const Obj r = run.record(k);
        set_section(r, image);
        if (k == 0) {
            r.set_f32(rf::kTime, 0.0f);
            continue;
        }
        const Obj q = run.record(k - 1);
        const Mf dd = f32(r, rf::kDistance) - f32(q, rf::kDistance);
        // Distance over mean speed: 5000 between records at 40000 and 60000 adds 10000 / 100000 =
        // 0.1 s.
        r.set_f32(rf::kTime, (f32(q, rf::kTime) + (dd + dd) / (f32(q, rf::kSpeed) + f32(r, rf::kSpeed))).v);
    }
    // 8.
    run.segment_count = run_segments(run);
}

void phantom_player_run(InitCtx& ctx, Obj location, float goal) {
    PhantomRun run;
    // Not varied, so gain stays at 0.88 without a wave, but the call still takes three draws from
    // the race's generator.
    run_generate(run, false, ctx.config.i32(0x24), ctx.config.i32(0x28), ctx.image.ptr(init_rva::kProcessor), location, goal,
                 ctx.image);
    // A run that cannot be written leaves no file: the race end then has no player run to merge.
    run_write(run, "data/Kova/ytPhantomPlayerRun.bin");
}

}  // namespace vl::sim
