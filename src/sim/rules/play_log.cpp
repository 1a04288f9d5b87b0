/*
 * Gathers what happens to the player's car during a race into running records, and condenses one
 * of them into a block of flags for a caller. The play log grows only in race state 2; states 3, 6
 * and 8 mark it ended and leave its totals alone. Range lists searched by distance tell which zone
 * or stretch the car is in. Wall totals and collected impacts go to records of their own, which
 * the play log does not read.
 */
#include "sim/rules/play_log.h"

#include "sim/course/course_areas.h"
#include "sim/frame/obj_float.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/seq_missing.h"
#include "sim/rules/rules_view.h"

namespace vl::sim {

namespace {

using namespace view_rva;
using namespace view;

constexpr uint32_t kRouteEntry = 24;
constexpr uint32_t kLastRoute = 304;

using objf::f32;
using objf::put;

// The list ends at a null pointer. The room left in its table bounds the walk, so a list without
// that end throws instead of reading on.
bool lists_area(Obj list, int32_t number) {
    const int64_t room = table_room(list.addr(), 8);
    for (int i = 0;; ++i) {
        if (i >= room) throw SeqMissing("route area list without an end");
        const Obj a = list.ptr(8 * i);
        if (!a) return false;
        if (a.i32(area_f::kNumber) == number) return true;
    }
}

// The number is checked before indexing, but the table slot itself may be null, which same_group
// treats as no match.
Obj area_entry(Obj img, int32_t n) {
    if (n < 0 || n >= course_rva::kAreaCount) throw SeqMissing("play log start area " + std::to_string(n));
    return img.ptr(course_rva::kAreaTable + 8 * n);
}

bool same_group(Obj a, Obj b) { return a && b && a.i32(area_f::kGroup) == b.i32(area_f::kGroup); }

}  // namespace

// Entries are 12 bytes: two floats bounding a range, then a word. They must ascend by the first
// float for the halving to work.
Obj sorted_entry(Obj list, int32_t count, float g) {
    if (!list || count < 1) return Obj();  // an empty list (the module's data has none) holds nothing
    need_table(list.addr(), count, 12, "course area range list");
    uint32_t lo = 0, hi = static_cast<uint32_t>(count) - 1;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) >> 1;
        // Reading entry mid + 1 stays in bounds because mid is below hi. With ranges 0-100,
        // 100-200 and 300-400, g = 150 ends at the second; g = 250 ends there too, but the final
        // range check turns it into an empty result.
        if (Mf(g) > list.f32(12 * (mid + 1))) lo = mid + 1;
        else hi = mid;
    }
    const Obj e = list.at(12 * lo);
    return f32(e, 0) <= g && Mf(g) < f32(e, 4) ? e : Obj();
}

// Builds the zone bits a route asks for: 3 on account of area 64, 0xC on account of area 63. Kinds
// 1 and 2 look for those areas in the route's own list, kinds 3 to 7 compare their group with the
// start area's.
int32_t course_bits(Obj img, uint32_t c, int32_t start_area) {
    if (c > kLastRoute) return -1;
    const Obj route = img.at(course_rva::kRouteTable + kRouteEntry * c);
    const int32_t kind = route.i32(8);
    int32_t b;
    if (kind == 1 || kind == 2) {
        const Obj list = route.ptr(0);
        b = 0;
        if (list && list.ptr(0)) {
            b = lists_area(list, 64) ? 3 : 0;
            if (lists_area(list, 63)) b |= 0xC;
        }
    } else if (kind >= 3 && kind <= 7) {
        const Obj A = area_entry(img, start_area);
        b = same_group(A, area_entry(img, 64)) ? 3 : 0;
        if (same_group(A, area_entry(img, 63))) b |= 0xC;
    } else {
        b = -1;
    }
    // No bits becomes -1, since a mask of 0 would count as fulfilled in get_play_log without any
    // zone having been hit.
    return b == 0 ? -1 : b;
}

void play_log_update(const RulesEnv& env) {
    using namespace playlog_f;
    const Obj img = env.image;
    const Obj L = need(img.ptr(rva::kPlayLog), "play log update without the play log");
    const int32_t s = race_state(img);
    // Returning here keeps the last values of state 2, including the two head-on flags, for
    // whoever reads the log after the end.
    if (s == 3 || s == 6 || s == 8) {
        L.set_u8(kEnded, 1);
        if (s == 3) L.set_u8(kAtWall, 1);
        if (s == 6) L.set_u8(kTimeUp, 1);
        return;
    }
    if (s != 2) return;
    const Obj P = player_of(img);
    const Obj A = need(P.ptr(0x918), "play log without the player's area");
    const Mf g = f32(P, 0x958) - f32(P, 0x908);
    // 1. Zone bits where the player is.
    const Obj z = sorted_entry(A.ptr(0x120), A.i32(0x128), g.v);
    const int32_t zone = z ? static_cast<int32_t>(z.u32(8) & 0xF) : 0;
    // 2. Wall contacts.
    if (P.u8(0x114)) {
        const Mf strength = f32(P, 0x150);
        // Counts updates and not separate hits: a contact that lasts three updates above both
        // limits adds three.
        if (strength > 20000.0f && f32(P, 0xAE8) > 47222.223f) L.set_i32(kHardWall, L.i32(kHardWall) + 1);
        const int32_t type = P.i32(0x118);
        if (type == 1) {
            L.set_u8(kWall1, 1);
            // Zone bits are collected only from type 1 contacts above this strength; weaker ones
            // still set the wall flag.
            if (strength > 20000.0f) L.set_i32(kZones, L.i32(kZones) | zone);
        } else if (type == 0) {
            L.set_u8(kWall0, 1);
        }
    }
    // 3. Frames in an area zone at speed.
    if (f32(P, 0xAE4) > 5555.5557f && env.zone(env.user, A, g.v, P.f32(0x954)) != 0)
        L.set_i32(kZoneFrames, L.i32(kZoneFrames) + 1);
    // 4, 5. Car contacts.
    L.set_u8(kHeadOnHigh, 0);
    // Both head-on flags are cleared on each running update and so describe the latest one, while
    // the contact flags below stay set once raised.
    L.set_u8(kHeadOnLow, 0);
    if (P.u8(0xC0)) {
        const Mf w = (f32(P, 0xA28) * f32(P, 0xE8) + f32(P, 0xA24) * f32(P, 0xE4)) + f32(P, 0xA2C) * f32(P, 0xEC);
        if (P.i32(0xC4) >= 4) {
            L.set_u8(kCarHigh, 1);
            if (w > 0.85f) L.set_u8(kHeadOnHigh, 1);
            const int32_t type = P.i32(0xC8);
            // The band overlaps the head-on test: w = 0.87 raises the head-on flag and can also
            // count as glancing.
            if ((type == 141 || type == 142) && Mf(0.4f) < w && w < 0.88f && f32(P, 0xFC) > 3000.0f)
                L.set_i32(kGlancing, L.i32(kGlancing) + 1);
        } else {
            L.set_u8(kCarLow, 1);
            if (w > 0.85f) L.set_u8(kHeadOnLow, 1);
            L.set_i32(kLowFrames, L.i32(kLowFrames) + 1);
        }
    }
    // 6. Stretches of kind 16.
    if (const Obj st = sorted_entry(A.ptr(0x130), A.i32(0x138), g.v); st && st.i32(8) == 16) {
        L.set_u8(kStretch, 1);
        // Stays set once raised, so a single wide moment in such a stretch clears byte 0xA of the
        // result for good.
        if (f32(P, 0x954) > 500.0f) L.set_u8(kStretchWide, 1);
    }
    // 7.
    L.set_i32(kCarWord, P.i32(0x46C));
    L.set_i32(kArea, A.i32(area_f::kNumber));
    put(L, kAreaDistance, g);
    L.set_u32(kRaceClock, img.u32(view_rva::kClock));
}

void exec_wall_stats(const RulesEnv& env) {
    const Obj img = env.image;
    const Obj P = player_of(img);
    // Counts an update only when byte 0x114 is set and 0x115 is clear. The record is fetched after
    // this test, so it is needed only when there is something to add.
    if (!P.u8(0x114) || P.u8(0x115)) return;
    const Obj W = need(img.ptr(kWallStats), "wall statistics without their record");
    W.set_i32(4, W.i32(4) + 1);
    put(W, 0, f32(P, 0x150) + f32(W, 0));
}

void drive_stats_update(Obj D, Obj C, Obj V, Obj N) {
    using namespace impact_f;
    if (!D) throw SeqMissing("drive statistics without their record");
    // 1.
    const int32_t n = static_cast<int32_t>(D.u32(kFrame) + 1u);
    D.set_i32(kFrame, n);
    // 2. A contact with a car of a low kind adds to the impact being collected.
    const int32_t kind = C.i32(4);
    // The ceiling falls to the kind of each accepted contact. After a kind 2, a kind 3 is ignored
    // until the impact closes, while kinds 2 and below still add.
    if (C.u8(0) && kind <= 3 && kind <= D.i32(kCeiling)) {
        const Mf vX = f32(V, 0), vY = f32(V, 4), vZ = f32(V, 8);
        const Mf L = msqrt((vX * vX + vY * vY) + vZ * vZ);
        if (L > 10000.0f) {
            const Mf i = Mf(1.0f) / L;
            const Mf nX = f32(C, 0x30), nY = f32(C, 0x34), nZ = f32(C, 0x38);
            const Mf dot = ((vY * i) * nY + (vX * i) * nX) + (vZ * i) * nZ;
            // Only motion against the contact vector counts; moving along it or away gives 0.
            const Mf pen = dot > 0.0f ? Mf(0.0f) : -dot;
            const Mf s = f32(C, 0x3C);
            Mf kX = 0.0f, kY = 0.0f, kZ = 0.0f;
            // For a tiny s the direction stays zero, which avoids the division and leaves the
            // weight below at its minimum of 0.2.
            if (s > 0.01f) {
                const Mf r = Mf(1.0f) / s;
                kX = nX * r, kY = nY * r, kZ = nZ * r;
            }
            const Mf q = (f32(N, 4) * kY + f32(N, 0) * kX) + f32(N, 8) * kZ;
            D.set_i32(kLast, n);
            D.set_i32(kCeiling, kind);
            // With pen = 1000 and q = 0.5 the contact adds 1000 x 0.6 = 600.
            put(D, kValue, f32(D, kValue) + pen * (mabs(q) * 0.8f + 0.2f));
        }
    }
    // 3. Ten frames after the last contact the impact is closed.
    if (static_cast<int32_t>(static_cast<uint32_t>(n) - D.u32(kLast)) == 10) {
        const Mf v = f32(D, kValue);
        const Mf c = v < 0.0f ? Mf(0.0f) : (v > 2500.0f ? Mf(2500.0f) : v);
        put(D, kSum, f32(D, kSum) + c);
        const Mf big = f32(D, kLargest);
        // The largest impact is kept unclamped: a value of 3000 adds 2500 to the sum but is
        // recorded here as 3000.
        put(D, kLargest, big > v ? big : v);
        D.set_i32(kCount, D.i32(kCount) + 1);
        put(D, kValue, 0.0f);
        D.set_i32(kCeiling, 32767);
    }
}

// Without a log it returns false and leaves out untouched. Otherwise out needs 32 bytes and is
// filled even while the race runs; the result says whether it has ended. Bytes 0xB, 0xD to 0xF,
// 0x1A and 0x1B are not written.
bool get_play_log(const RulesEnv& env, uint8_t* out) {
    using namespace playlog_f;
    const Obj img = env.image;
    const Obj L = img.ptr(rva::kPlayLog);
    if (!L) return false;
    const Obj o(static_cast<void*>(out));
    const int32_t b = course_bits(img, L.u32(kRoute), L.i32(kStartArea));
    o.set_u8(0, L.u8(kWall0) ? 1 : (L.u8(kWall1) != 0 ? 1 : 0));
    // Set when no required bit is missing: b = 3 with zones 1 leaves 2 and gives 0, with zones 7
    // it gives 1.
    o.set_u8(1, (b & ~L.i32(kZones)) == 0 ? 1 : 0);
    o.set_u8(2, L.u8(kCarHigh));
    o.set_u8(3, L.u8(kCarLow));
    o.set_u8(4, L.u8(kHeadOnHigh));
    o.set_u8(5, L.u8(kHeadOnLow));
    // The limits are exclusive: 10 glancing updates give 0, 11 give 1.
    o.set_u8(6, L.i32(kGlancing) > 10 ? 1 : 0);
    o.set_u8(7, L.i32(kLowFrames) > 780 ? 1 : 0);
    o.set_u8(8, L.i32(kHardWall) > 3 ? 1 : 0);
    o.set_u8(9, L.i32(kCarWord) > 12 ? 1 : 0);
    o.set_u8(0xA, L.u8(kStretch) && !L.u8(kStretchWide) ? 1 : 0);
    o.set_u8(0xC, L.i32(kZoneFrames) > 480 ? 1 : 0);
    o.set_u32(0x10, L.u32(kArea));
    o.set_u32(0x14, L.u32(kAreaDistance));
    o.set_u32(0x1C, L.u32(kRaceClock));
    o.set_u8(0x18, L.u8(kTimeUp));
    o.set_u8(0x19, L.u8(kAtWall));
    return L.u8(kEnded) != 0;
}

}  // namespace vl::sim
