/*
 * Combines two runs of the course segment by segment and produces what a race end hands back.
 * phantom_end builds the race's run from the sampling block, reads the stored run and passes both
 * to run_merge, which works on copies whose times are turned into steps, so that segments of
 * either run can be strung together. merge_same or merge_different picks the segments through the
 * shared Merge state; then the times are summed up again, the joins eased and the segments
 * rebuilt, in that order. Both runs need their segments built before they are merged.
 */
#include "sim/files/phantom_merge.h"

#include <cstdio>
#include <cstring>

#include "sim/car/car_params.h"
#include "sim/course/course_float.h"
#include "sim/files/habit_block.h"
#include "sim/files/phantom_build.h"
#include "sim/files/trail_file.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/obj_float.h"

namespace vl::sim {

namespace {

namespace rf = run_f;

// 360 / 65536: angles are handled as 16-bit units, 65536 to the full turn.
constexpr float kDegPerUnit = 0.0054931640625f;

using objf::f32;
Mf mmin(Mf a, Mf b) { return a < b ? a : b; }
Mf mmax(Mf a, Mf b) { return a > b ? a : b; }

V2 point(const PhantomRun& r, int32_t i) { return {f32(r.record(i), rf::kDistance), f32(r.record(i), rf::kLateral)}; }
Mf dist(const PhantomRun& r, int32_t i) { return f32(r.record(i), rf::kDistance); }

bool same_place(const RunSeg& a, const RunSeg& b) { return a.area == b.area && a.section == b.section; }

// The merge under way: the out run, the stored run's copy (to tell where a segment comes from) and the counts.
struct Merge {
    PhantomRun& out;
    const PhantomRun* stored;
    MergeStats& stats;

    // Appends segment i of src: its records after the first, its stamp, and the segment itself.
    void take_seg(const PhantomRun& src, size_t i) {
        // The origin is told by address, so src has to be the very object that stored points to,
        // not a copy.
        if (&src == stored) ++stats.from_file;
        else ++stats.from_race;
        const RunSeg& s = src.segments[i];
        RunSeg seg = s;
        // A segment begins on the last record of the one before, so out must already hold a
        // record. With 10 records in out, a source segment 20..25 becomes 9..14 and adds the five
        // records 21..25.
        seg.first = static_cast<int32_t>(out.count()) - 1;
        seg.last = seg.first + (s.last - s.first);
        out.segments.push_back(seg);
        out.records.insert(out.records.end(), src.records.begin() + static_cast<std::ptrdiff_t>(s.first + 1) * rf::kSize,
                           src.records.begin() + static_cast<std::ptrdiff_t>(s.last + 1) * rf::kSize);
        out.stamps.push_back(i < src.stamps.size() ? src.stamps[i] : 0);
    }
    void append_record(const PhantomRun& src, size_t i) {
        out.records.insert(out.records.end(), src.records.begin() + static_cast<std::ptrdiff_t>(i) * rf::kSize,
                           src.records.begin() + static_cast<std::ptrdiff_t>(i + 1) * rf::kSize);
    }
};

uint64_t stamp(const PhantomRun& r, size_t i) { return i < r.stamps.size() ? r.stamps[i] : 0; }

// True when the stored segment wins: not longer than the race's, allowing for its age (12-day units).
bool stored_wins(const PhantomRun& A, size_t ia, const PhantomRun& S, size_t is) {
    Mf f = 1.0f;
    const uint64_t ta = stamp(A, ia), ts = stamp(S, is);
    if (ta != 0 && ts != 0) {
        // The difference is read as signed, so a stored run newer than the race gives a negative
        // age, which becomes 0. An age of one unit gives f = 0.9875, and a stored 10.0 s then
        // counts as about 10.13 s; a great age brings f towards 0.975.
        Mf age = Mf(static_cast<float>(static_cast<int64_t>(ta - ts))) * 9.645062e-7f;
        if (age < 0.0f) age = 0.0f;
        f = (Mf(1.0f) / (age + 1.0f)) * 0.024999976f + 0.975f;
    }
    return Mf(S.segments[is].duration) / f <= Mf(A.segments[ia].duration);
}

void times_to_steps(PhantomRun& r) {
    // Runs backwards because each step needs the previous record's time still unchanged: 0, 2, 5
    // becomes 0, 2, 3. Record 0 keeps its time.
    for (size_t k = r.count(); k-- > 1;)
        r.record(k).set_f32(rf::kTime, (f32(r.record(k), rf::kTime) - f32(r.record(k - 1), rf::kTime)).v);
}

void steps_to_times(PhantomRun& r) {
    // Runs forwards, since each sum builds on the finished time before it.
    for (size_t k = 1; k < r.count(); ++k)
        r.record(k).set_f32(rf::kTime, (f32(r.record(k - 1), rf::kTime) + f32(r.record(k), rf::kTime)).v);
}

// The last section end below 1e9 of an area's list (0 without one); the list is read only inside the image.
Mf last_section_end(Obj image, uint32_t area) {
    const ModuleView img(image);
    const Obj list = img.target(kSectionEndsRva + 8 * static_cast<int64_t>(area), 4);
    if (!list) return 0.0f;
    const uint64_t room = (img.size - (list.addr() - img.base.addr())) / 4;
    Mf last = 0.0f;
    for (uint64_t i = 0; i < room; ++i) {
        const float v = list.f32(static_cast<std::ptrdiff_t>(4 * i));
        if (!(v < 1e9f)) break;
        last = v;
    }
    return last;
}

// Record index of a distance by the merge's binary search (0 with fewer than three records).
int32_t search(const PhantomRun& r, Mf target) {
    const int32_t n = static_cast<int32_t>(r.count());
    if (n < 3) return 0;
    // The result stays within 0..n-2. For distances 0, 5000, 10000, 15000 a target of 7000 gives
    // 1, the last record not past it; a target of 10000 or more gives 2, and one before the first
    // record gives 0.
    int32_t low = 0, high = n - 2;
    while (low < high) {
        const int32_t probe = (low + high) >> 1;
        if (dist(r, probe + 1) > target) high = probe;
        else low = probe + 1;
    }
    return low;
}

// The turn between two vectors in degrees, from the arcsine of their cross product.
Mf turn_degrees(V2 a, V2 b, Mf la, Mf lb) {
    // An arcsine cannot tell a turn beyond 90 degrees from its supplement: 120 reads as 60. A
    // value that does not fit 32 bits counts as no turn.
    const Mf g = Mf(fp::masin(((a.x * b.y - a.y * b.x) / (lb * la)).v)) * fp::kRadToUnits;
    if (!fp::fits32(g.v)) return 0.0f;
    return Mf(static_cast<float>(fp::low16(fp::trunc32(g.v)))) * kDegPerUnit;
}

Mf length(V2 d) { return msqrt(d.x * d.x + d.y * d.y); }

// Eases the lateral line at the join after segment I; false when the join is left as it is.
bool ease_join(PhantomRun& r, size_t I) {
    const int32_t n = static_cast<int32_t>(r.count());
    const RunSeg& s0 = r.segments[I];
    const RunSeg& s1 = r.segments[I + 1];
    const int32_t j = s0.last, k = s1.last;
    // The last join would need the record after the lead-out record: it is not eased.
    if (j < 1 || k + 2 >= n || s0.first + 1 >= n || s1.first + 1 >= n) return false;
    const V2 pj = point(r, j), pj1 = point(r, j - 1), pk1 = point(r, k + 1), pk2 = point(r, k + 2);
    // d1 is the last step before the join, d2 spans from the join to the record past segment I +
    // 1, and d3 is the step after that.
    const V2 d1{pj.x - pj1.x, pj.y - pj1.y}, d2{pk1.x - pj.x, pk1.y - pj.y}, d3{pk2.x - pk1.x, pk2.y - pk1.y};
    const Mf L1 = length(d1), L2 = length(d2), L3 = length(d3);
    // 1, 2.
    const double deg1 = turn_degrees(d1, d2, L1, L2).v, deg2 = turn_degrees(d2, d3, L3, L2).v;
    const double big = (deg1 < 0 ? -deg1 : deg1) > (deg2 < 0 ? -deg2 : deg2) ? (deg1 < 0 ? -deg1 : deg1)
                                                                              : (deg2 < 0 ? -deg2 : deg2);
    // The join stays as it is when neither turn exceeds 0.35 degrees or both bend the same way:
    // 0.5 and 0.4 pass as one curve, 0.5 and -0.4 are eased.
    if (big <= 0.35 || (deg1 > 0.35 && deg2 >= 0.35) || (deg1 < -0.35 && deg2 <= -0.35)) return false;
    // 3.
    const float h1 = fp::atan2f_(d1.y.v, d1.x.v), h3 = fp::atan2f_(d3.y.v, d3.x.v);
    const int32_t t1 = fp::trunc32(fp::mul(h1, fp::kRadToUnits));
    // h3 is converted with its sign reversed, so the sum below is h3 - h1, cut to 16 bits to drop
    // full turns.
    const int32_t t3 = fp::trunc32_or0(fp::mul(h3, -fp::kRadToUnits));
    const Mf turn = Mf(static_cast<float>(fp::low16(-static_cast<int64_t>(t1) - t3))) * kDegPerUnit;
    // 4, 5.
    const Mf A = mmin(mabs(turn) * 5333.3335f, 80000.0f);
    const Mf B = mmin(mabs(d2.y) * 15.0f, 210000.0f);
    // A turn of 3 degrees gives A = 16000 and a sideways offset of 1000 gives B = 15000: with
    // equal signs the half width is the larger, 16000, with opposite signs the sum, 31000.
    const bool same_sign = (turn < 0.0f) == (d2.y < 0.0f);
    Mf R = same_sign ? mmax(A, B) : A + B;
    // Capping the half width at half of the shorter adjoining segment keeps the windows at a
    // segment's two ends from overlapping.
    const Mf half = mmin((dist(r, j) - dist(r, s0.first + 1)) * 0.5f, (dist(r, k) - dist(r, s1.first + 1)) * 0.5f);
    R = mmin(R, half);
    // 6, 7.
    const Mf mid = (dist(r, j) + dist(r, s1.first + 1)) * 0.5f;
    const Mf lo = mid - R, hi = mid + R;
    const int32_t i1 = search(r, lo), i2 = search(r, hi);
    // t runs from 0 at lo over 0.5 at mid to 1 at hi, and the cosine makes the weight rise
    // smoothly. With mid 100000 and R 20000, distance 90000 gives t = 0.25 and a weight of about
    // 0.146.
    const Mf sc = Mf(0.5f) / (mid - lo);
    const Mf off = Mf(0.0f) - lo * sc;
    const auto weight = [&](Mf D) {
        const Mf t = off + sc * D;
        if (t < 0.0f || t > 1.0f) return Mf(0.0f);
        const Mf u = (t * 3.1415927f) * fp::kRadToUnits;
        const Mf a = fp::fits32(u.v) ? Mf(static_cast<float>(fp::low16(fp::trunc32(u.v)))) * fp::kUnitsToRad : Mf(0.0f);
        return (Mf(1.0f) - Mf(fp::cosf_(a.v))) * 0.5f;
    };
    // 8. Before the join the line bends towards the line after it.
    if (i1 < j) {
        const Mf slope = d3.y / d3.x;
        const Mf icpt = pk1.y - pk1.x * slope;
        for (int32_t i = i1 + 1; i <= j; ++i) {
            const Obj rec = r.record(i);
            const Mf D = f32(rec, rf::kDistance), y = f32(rec, rf::kLateral);
            rec.set_f32(rf::kLateral, (y + weight(D) * ((icpt + slope * D) - y)).v);
        }
    }
    // 9. After it the line comes from the line before it.
    if (s1.first < i2) {
        // d1 and pj1 were read before the loop above moved any record, so this line does not
        // depend on its changes. The weights here grow from about one half to 1, which brings the
        // records back to their own line at hi.
        const Mf slope = d1.y / d1.x;
        const Mf icpt = pj1.y - pj1.x * slope;
        for (int32_t i = s1.first + 1; i <= i2; ++i) {
            const Obj rec = r.record(i);
            const Mf D = f32(rec, rf::kDistance), y = f32(rec, rf::kLateral);
            const Mf line = icpt + slope * D;
            rec.set_f32(rf::kLateral, (line + weight(D) * (y - line)).v);
        }
    }
    return true;
}

void clear_body(PhantomRun& r) {
    r.records.clear();
    r.segments.clear();
    r.stamps.clear();
    r.segment_count = 0;
}

// Different layouts: the race's run with the stored sections that it passes too, from the first common one on.
bool merge_different(Merge& m, const PhantomRun& A, const PhantomRun& S, Obj image) {
    const size_t na = A.segments.size(), ns = S.segments.size();
    size_t b = 0;
    bool anchor = false;
    // Only inner segments can be the anchor; the first and last of either run do not count.
    for (size_t a = 1; na >= 3 && a + 2 <= na && !anchor; ++a)
        for (size_t i = 1; i + 2 <= ns; ++i)
            if (same_place(A.segments[a], S.segments[i])) {
                b = i;
                anchor = true;
                break;
            }
    if (!anchor) {
        m.out = A;
        return false;
    }
    m.append_record(A, 0);
    m.take_seg(A, 0);
    size_t c = b;
    for (size_t L = 1; L + 2 <= na; ++L) {
        bool found = false;
        // The search goes round the stored run from the last match, so a section passed several
        // times pairs with the next one from there on. With 6 segments and c = 4 the order is 4,
        // 5, 0, 1, 2, 3, where 5 and 0 are refused as end segments.
        for (size_t W = 0; W < ns && !found; ++W) {
            size_t g = c + W;
            if (g >= ns) g -= ns;
            if (g < 1 || g + 2 > ns || !same_place(S.segments[g], A.segments[L])) continue;
            found = true;
            c = g;
            if (stored_wins(A, L, S, g)) m.take_seg(S, g);
            else m.take_seg(A, L);
        }
        if (!found) m.take_seg(A, L);
    }
    m.take_seg(A, na - 1);
    m.append_record(A, A.count() - 1);
    // Distances continuous across the areas.
    PhantomRun& out = m.out;
    // base is the distance at which the current area begins. Stored segments bring distances of
    // another route, so all are formed anew: from base 0, leaving an area that ends at 2000000
    // puts a record 4000 into the next one at 2004000.
    Mf base = dist(out, 0) - f32(out.record(0), rf::kAreaDistance);
    for (size_t k = 1; k < out.count(); ++k) {
        const Obj rec = out.record(k), prev = out.record(k - 1);
        if (rec.u32(rf::kArea) != prev.u32(rf::kArea)) base = base + last_section_end(image, prev.u32(rf::kArea));
        rec.set_f32(rf::kDistance, (base + f32(rec, rf::kAreaDistance)).v);
    }
    return true;
}

void merge_same(Merge& m, const PhantomRun& A, const PhantomRun& S, size_t count) {
    const size_t na = A.segments.size(), ns = S.segments.size();
    m.append_record(A, 0);
    for (size_t i = 0; i + 1 < count; ++i) {
        if (stored_wins(A, i, S, i)) m.take_seg(S, i);
        else m.take_seg(A, i);
    }
    // With 5 race and 7 stored segments, 0..3 go by time and 4..6 come from the stored run; with 5
    // and 6, segment 4 goes by time too and the result ends there.
    if (na > ns) {
        for (size_t i = count - 1; i < na; ++i) m.take_seg(A, i);
        m.append_record(A, A.count() - 1);
    } else if (ns >= na + 2) {
        for (size_t i = count - 1; i < ns; ++i) m.take_seg(S, i);
        m.append_record(S, S.count() - 1);
    } else {
        const size_t i = count - 1;
        const PhantomRun& from = stored_wins(A, i, S, i) ? S : A;
        m.take_seg(from, i);
        m.append_record(from, static_cast<size_t>(from.segments[i].last) + 1);
    }
}

}  // namespace

bool run_merge(PhantomRun& out, const PhantomRun& a_in, const PhantomRun& s_in, Obj image, MergeStats* stats_in) {
    // 1.
    if (s_in.segments.size() < 2) {
        out = a_in;
        return false;
    }
    if (a_in.segments.size() < 2) {
        out = s_in;
        return false;
    }
    MergeStats local;
    MergeStats& stats = stats_in ? *stats_in : local;
    // 3. (Copies first: out may be the race's run itself.)
    PhantomRun A = a_in, S = s_in;
    // Summed before out is cleared, since out may be a_in.
    const uint32_t merges = a_in.merges + s_in.merges;
    times_to_steps(A);
    times_to_steps(S);
    // 4.
    const size_t count = A.segments.size() < S.segments.size() ? A.segments.size() : S.segments.size();
    bool same = true;
    for (size_t i = 0; i < count; ++i) same = same && same_place(A.segments[i], S.segments[i]);
    Merge m{out, &S, stats};
    clear_body(out);
    bool merged = true;
    if (same) {
        // 5.
        stats.layouts_differ = 0;
        merge_same(m, A, S, count);
    } else {
        // 6.
        stats.layouts_differ = 1;
        merged = merge_different(m, A, S, image);
    }
    // 7.
    steps_to_times(out);
    // 8. A bad step is reported and left as it is.
    for (size_t k = 0; k + 1 < out.count(); ++k) {
        // Up to 30000 is accepted, six regular steps of 5000; the negated test also catches a NaN.
        const Mf dd = dist(out, static_cast<int32_t>(k + 1)) - dist(out, static_cast<int32_t>(k));
        if (!(dd > 0.0f && dd <= 30000.0f)) {
            std::fputs("sim: End: the merged run has a bad step (the DLL writes ytErrorLogMerge*.txt)\n", stderr);
            break;
        }
    }
    // 9.
    for (size_t I = 0; I + 1 < out.segments.size(); ++I)
        if (ease_join(out, I)) ++stats.joins_eased;
    // 10.
    run_build_segments(out, image);
    out.magic = A.magic;
    out.power = A.power;
    out.handling = A.handling;
    out.merges = merged ? merges : 0;
    return merged;
}

PhantomEndOut phantom_end(World& w, const std::string& path) {
    PhantomEndOut res;
    const Obj img = w.image;
    // 1, 2.
    const Obj cfg = img.ptr(rva::kConfig);
    if (!cfg) return res;
    const int32_t mode = cfg.i32(0x70);
    if (mode != 6 && mode != 7) return res;
    const Obj block = img.ptr(kSamplingRva);
    if (!block || block.i32(sampling_f::kCount) < 1) return res;
    // 3. The race's run.
    res.produced = true;
    PhantomRun race;
    race.magic = kRunMagic;
    race.merges = 1;
    race.power = cfg.i32(0x24);
    race.handling = cfg.i32(0x28);
    run_from_sampling(race, block, img);
    run_build_segments(race, img);
    // One stamp per segment, so the segments have to be built first.
    race.stamps.assign(race.segments.size(), cfg.u64(0x40));
    // 4. The stored run.
    if (!path.empty()) {
        // run_read gives true for a missing file too; without this open an absent run would be
        // reported as merged.
        if (FILE* f = work_fopen(path.c_str(), "rb")) {
            std::fclose(f);
            PhantomRun stored;
            if (run_read(stored, path.c_str())) {
                // Reading leaves the segments empty, and run_merge would then hand back the race's
                // run unmerged.
                run_build_segments(stored, img);
                res.merged = true;
                MergeStats stats;
                res.merge_result = run_merge(race, race, stored, img, &stats);
                res.layouts_differ = stats.layouts_differ != 0;
                res.race_segments = stats.from_race;
                res.file_segments = stats.from_file;
                res.joins_eased = stats.joins_eased;
            } else {
                std::fprintf(stderr, "sim: End: %s is broken (not merged)\n", path.c_str());
            }
            std::remove(work_path(path.c_str()).c_str());
        }
    }
    // 5, 6.
    res.run = run_bytes(race);
    res.habit.assign(kHabitSize, 0);
    // This is a view of the vector's own bytes, so res.habit must not be resized while it is in
    // use. The player's block is copied first, and the observations are merged into the copy.
    const Obj habit(static_cast<void*>(res.habit.data()));
    if (const Obj own = img.ptr(init_rva::kPlayerHabit)) std::memcpy(habit.data(), own.data(), kHabitSize);
    else habit_default(habit);
    if (const Obj seen = img.ptr(kHabitObservationRva)) habit_merge(habit, seen);
    return res;
}

}  // namespace vl::sim
