/*
 * Turns a sampled drive into a run of evenly spaced records, then cuts that run into timed
 * segments. run_from_sampling copies the samples into scratch buffers, drops records that barely
 * advance and asks interp for the points at the 5-metre steps in between. run_build_segments reads
 * the finished records and uses interp again to time section crossings, so the records have to be
 * built first. Sections depend on a record's area and area distance and are looked up after those
 * are set.
 */
#include "sim/phantom_build.h"

#include <cstring>
#include <optional>
#include <vector>

#include "sim/car_params.h"
#include "sim/course_float.h"
#include "sim/globals.h"
#include "sim/numerics.h"
#include "sim/trail_file.h"

namespace vl::sim {

namespace {

namespace rf = run_f;

// A run's span is at most this many 5-metre steps (5000 km); a NaN or infinite distance would otherwise make
// billions of records.
constexpr int64_t kMaxSteps = int64_t{1} << 20;

Mf f32(Obj o, int off) { return o.f32(off); }

// Entry idx of an area's section end list, counting its closing value; none outside the list or the image.
std::optional<float> section_end(Obj image, uint32_t area, int32_t idx) {
    const ModuleView img(image);
    const Obj list = img.target(kSectionEndsRva + 8 * static_cast<int64_t>(area), 4);
    if (!list || idx < 0) return std::nullopt;
    // Number of floats from the start of the list to the end of the image; it bounds the scan when
    // no closing value turns up.
    const uint64_t room = (img.size - (list.addr() - img.base.addr())) / 4;
    for (int64_t i = 0; static_cast<uint64_t>(i) < room; ++i) {
        const float v = list.f32(4 * i);
        // Tested before the closing check, so the closing value itself can be fetched: for 50,
        // 120, 1e9, index 2 gives 1e9 and index 3 gives none.
        if (i == idx) return v;
        if (v >= 1e9f) break;
    }
    return std::nullopt;
}

// Needs the area and area distance in place, and has to run again after either changes.
void set_section(Obj rec, Obj image) {
    rec.set_i32(rf::kSection, area_section(image, static_cast<int32_t>(rec.u32(rf::kArea)), rec.f32(rf::kAreaDistance)));
}

// The smaller of two signed 16-bit fields.
int16_t min16(Obj q, Obj r, int off) { return std::min(q.i16(off), r.i16(off)); }

Mf larger_of(Obj q, Obj r, int off) { return f32(q, off) <= f32(r, off) ? f32(r, off) : f32(q, off); }

}  // namespace

// Fills out with the state h past q on the way to r, taking the acceleration between them as
// constant. M is the share of dt that has elapsed and blends the other fields. With speeds 10000
// and 20000, dt 2, a gap of 30000 and h 15000, v is about 15811 and M about 0.58 rather than 0.5,
// since the slower half takes longer.
void interp(Obj out, Obj q, Obj r, float h_, float f) {
    const Mf h = h_;
    out.set_u32(rf::kAngles, 0);
    out.set_i32(rf::kFour, 4);
    out.set_u16(rf::kAngles + 4, 0);
    const Mf dd = f32(r, rf::kDistance) - f32(q, rf::kDistance);
    const Mf dt = f32(r, rf::kTime) - f32(q, rf::kTime);
    const Mf vq = f32(q, rf::kSpeed), vr = f32(r, rf::kSpeed);
    // The recorded gap need not match speed times time, so F rescales h to the distance the mean
    // speed covers in dt. Very short gaps use 1, which also keeps a zero gap out of the divisor.
    const Mf F = !(dd <= Mf(f) * 2777.7778f) ? (dt * ((vr + vq) * 0.5f)) / dd : Mf(1.0f);
    const Mf Fh = F * h;
    const Mf Z = dt * ((vq * vq) * dt) + Fh * (dt * ((vr - vq) + (vr - vq)));
    const Mf v = msqrt(Z) / dt;
    const Mf tt = (Fh + Fh) / (vq + v);
    const Mf M = tt / dt;
    out.set_f32(rf::kLateral, (f32(q, rf::kLateral) + (f32(r, rf::kLateral) - f32(q, rf::kLateral)) * M).v);
    out.set_f32(rf::kHeight, (f32(q, rf::kHeight) + M * (f32(r, rf::kHeight) - f32(q, rf::kHeight))).v);
    for (int k = 0; k < 3; ++k) {
        const int at = rf::kAngles + 2 * k;
        // Cutting the difference to 16 bits turns the angle the short way: from 32000 to -32000 it
        // is 1536, not -64000.
        const int16_t diff = fp::low16(int64_t{r.i16(at)} - q.i16(at));
        const int32_t step = fp::trunc32_or0((M * static_cast<float>(diff)).v);
        out.set_i16(at, fp::low16(int64_t{q.i16(at)} + step));
    }
    out.set_f32(rf::kOne, (f32(q, rf::kOne) + M * (f32(r, rf::kOne) - f32(q, rf::kOne))).v);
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
        // rest is the distance still to go to r. With q at 1000 and r at 1010, area distance 4, h
        // = 8 leaves rest 2 and puts the point at 2 in r's area; h = 3 leaves rest 7, 4 - 7 is
        // negative, and q's area stays.
        const Mf rest = (r0 - q0) - h;
        if (r32 - rest >= 0.0f) {
            out.set_u32(rf::kArea, r_area);
            out.set_i32(rf::kSection, r_section);
            out.set_f32(rf::kAreaDistance, (r32 - rest).v);
        }
    }
}

// Rebuilds run.records from B; a null B or a count of zero leaves them empty. Kept distances from
// 12.3 m to 27 m give records at 10, 15, 20, 25 and 30 m.
void run_from_sampling(PhantomRun& run, Obj B, Obj image) {
    namespace sf = sample_f;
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
        // The run record starts with the sample's layout, so rf::kSize must be at least sf::kSize.
        std::memcpy(r.data(), s.data(), sf::kSize);
        r.set_f32(rf::kSpeed, (f32(s, sf::kSpeed) / (f32(s, sf::kTimeScale) / ts)).v);
        // g still holds the previous sample's span here. With a frame time of 1/60 s, interval 6
        // and scale 1, the times run 0, 0.1, 0.2.
        if (i > 0) T = g + T;
        r.set_f32(rf::kTime, T.v);
        g = f32(s, sf::kTimeScale) * (dt60 * interval);
        set_section(r, image);
    }
    for (size_t i = 0; i < all.size(); i += rf::kSize) Obj(static_cast<void*>(all.data() + i)).set_f32(rf::kOne, 1.0f);
    // 2. Thinning: a record within one frame's travel at 10 km/h of the last kept one is dropped.
    std::vector<uint8_t> kept;
    Mf last = -3.4028235e38f;
    for (size_t i = 0; i < all.size(); i += rf::kSize) {
        const Mf d = Obj(static_cast<void*>(all.data() + i)).f32(rf::kDistance);
        // At 1/60 s the threshold is about 46.3: after a record kept at 100, one at 140 goes and
        // one at 150 stays. Records that move backwards go too, so finite kept distances strictly
        // increase, as the search below needs.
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
    // The returned view is used at once, because a later append may move the storage.
    auto append = [&](Obj rec) {
        run.records.insert(run.records.end(), rec.data(), rec.data() + rf::kSize);
        return run.record(run.count() - 1);
    };
    // 4, 5. The first record moved back to its 5-metre step.
    const int32_t s = fp::trunc32((f32(K(0), rf::kDistance) / kRunStep).v);
    const int32_t e = fp::trunc32((f32(K(c - 1), rf::kDistance) / kRunStep).v);
    {
        const Obj first = append(K(0));
        // Going from 12.3 m back to 10 m takes the same 2.3 m off the area distance. The time
        // stays that of the kept record, so the run's start time is unchanged.
        const Mf d = Mf(static_cast<float>(s)) * kRunStep;
        first.set_f32(rf::kDistance, d.v);
        first.set_f32(rf::kAreaDistance, (f32(K(0), rf::kAreaDistance) - (f32(K(0), rf::kDistance) - d)).v);
    }
    // 6. A record at every step between.
    const int64_t last_step = std::min(int64_t{e}, int64_t{s} + kMaxSteps);
    for (int64_t j = int64_t{s} + 1; j <= last_step; ++j) {
        const Mf D = Mf(static_cast<float>(j)) * kRunStep;
        int32_t i = 0;
        if (c >= 3) {
            int32_t lo = 0, hi = c - 2;
            // Finds the first pair whose later record lies beyond D, else the last pair. For
            // distances 12, 18 and 27, D = 15 gives 0 and D = 20 gives 1.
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

// Splits the run where area or section changes between neighbours. A boundary is the last record
// before a change, so one segment's last is the next one's first: sections 0 0 0 1 1 1 give
// boundaries 0, 2, 4 and two segments.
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
        for (int32_t m = 1; m <= n - 3; ++m) {
            const Obj a = run.record(m), b = run.record(m + 1);
            if (a.u32(rf::kArea) != b.u32(rf::kArea) || a.i32(rf::kSection) != b.i32(rf::kSection)) B.push_back(m);
        }
    }
    // With two records this repeats 0, giving one segment that spans the run's whole time.
    B.push_back(n - 2);
    const float f = image.f32(rva::kFrameTime);
    for (size_t i = 0; i + 1 < B.size(); ++i) {
        RunSeg seg;
        seg.first = B[i];
        seg.last = B[i + 1];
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
            // A section starts where the one before it ends, and section 0 starts at 0.
            const std::optional<float> C = seg.section != 0 ? section_end(image, area, seg.section - 1) : 0.0f;
            const Obj q = run.record(seg.first), r = run.record(seg.first + 1);
            if (C) {
                // Measured back from r, because q may lie in another area. With records 5 apart, r
                // at area distance 52 and C at 50, the crossing is 5 - 2 = 3 past q.
                interp(o, q, r, ((f32(r, rf::kDistance) - f32(q, rf::kDistance)) - (f32(r, rf::kAreaDistance) - *C)).v, f);
                T0 = o.f32(rf::kTime);
            } else {
                T0 = q.f32(rf::kTime);
            }
        }
        Mf T1 = run.record(n - 1).f32(rf::kTime);
        if (seg.last < n - 2) {
            const Obj q = run.record(seg.last), r = run.record(seg.last + 1);
            // q is still inside this section, so its own area distance can be used to measure
            // forward to the end.
            if (const std::optional<float> end_at = section_end(image, area, seg.section)) {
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

}  // namespace vl::sim
