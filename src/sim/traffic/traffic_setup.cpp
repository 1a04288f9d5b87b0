/*
 * Builds the traffic object for a race. The configuration and the stage's course choose one
 * configuration block; the object is then allocated, constructed, filled from that block and given
 * a spawn cursor taken from the player car. A seeded generator draws the schedule of candidates,
 * so the same seed and block give the same schedule. The order matters: construction nulls the
 * schedule pointer that the schedule step tests, and the cursor step calls through the route
 * processor that init stores. Unusable data ends in traffic_refuse, which throws.
 */
#include "sim/traffic/traffic_setup.h"

#include <cstring>
#include <vector>

#include "sim/car/car_object.h"
#include "sim/car/car_shapes.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/traffic/traffic_object.h"

namespace vl::sim {

namespace {

using namespace traffic_f;

constexpr int kMaxPartners = 3;  // the configuration holds three partners' tune points
constexpr float kCursorLead = 250000.0f;
constexpr float kLaneSpacing = 27000.0f;
constexpr float kStep60 = 0.016666668f;

// One schedule entry before it is written out; put_record fixes its 24-byte layout.
struct Candidate {
    float position;
    int32_t lane, type, index;
    float spawn_draw, bend_draw;
};

void put_record(Obj at, const Candidate& c) {
    at.set_f32(0x00, c.position);
    at.set_i32(0x04, c.lane);
    at.set_i32(0x08, c.type);
    at.set_i32(0x0C, c.index);
    at.set_f32(0x10, c.spawn_draw);
    at.set_f32(0x14, c.bend_draw);
}

// The first type whose running sum of shares exceeds r, else 146.
int32_t candidate_type(Obj block, float r) {
    // The shares are a running sum: with shares 0.5 and 0.3 first, a draw of 0.6 passes over 0.5
    // and stops at 0.8, giving type 142. A draw that the full sum doesn't exceed falls through to
    // 146.
    Mf sum = block.f32(0x14);
    for (int t = 0; t < 5; ++t) {
        if (t > 0) sum = sum + block.f32(0x14 + 4 * t);
        if (sum > r) return 141 + t;
    }
    return 146;
}

// Guards two uses of the count: the loop over the partners' three-entry tune arrays and the index
// into the slot count table.
int32_t partner_count(int32_t n) {
    if (n < 0 || n > kMaxPartners) traffic_refuse("link partner count " + std::to_string(n));
    return n;
}

// The course id of the race's stage.
int32_t course_id(Obj image, int32_t stage) {
    if (stage < 0 || stage >= traffic_rva::kStageCount) traffic_refuse("stage number " + std::to_string(stage));
    const Obj record = image.ptr(traffic_rva::kStages + 8 * stage);
    if (!record) traffic_refuse("stage " + std::to_string(stage) + " without its record");
    return record.i32(0x10);
}

// Both oscillators start from the same four words, a 1/60 step and three ones, and the road normal
// gets a y component of 1.
void construct_slot(Obj s) {
    shape_construct(s.at(tslot::kShape));
    motion_construct(s.at(tslot::kMotion));
    tracker_construct(s.at(tslot::kTracker));
    s.set_f32(tslot::kNormal + 4, 1.0f);
    for (const int o : {tslot::kRoll, tslot::kPitch}) {
        s.set_f32(o + 0x0, kStep60);
        s.set_f32(o + 0x4, 1.0f);
        s.set_f32(o + 0x8, 1.0f);
        s.set_f32(o + 0xC, 1.0f);
    }
}

}  // namespace

// Needs the processor and the cursor already stored in the object. The result is an integer that
// callers read as an area address, with 0 meaning none.
uint64_t traffic_area_call(Obj traffic, int slot, const TrafficEnv& env) {
    return env.course(env.user, traffic.ptr(kProcessor), slot, traffic.at(kCursor));
}

Mf traffic_area_length(Obj area) {
    if (!area) traffic_refuse("spawn cursor on a null course area");
    return area.f32(tarea::kLength);
}

bool traffic_wanted(Obj config) {
    const int32_t mode = config.i32(0x70);
    // The mask 0x1D8 has bits 3, 4, 6, 7 and 8 set, so those modes have traffic. The range test
    // comes first because shifting by a negative count or by 32 and more is undefined.
    if (mode >= 0 && mode < 32 && ((0x1D8u >> mode) & 1u)) return true;
    return mode == 5 && config.u8(0x1AC) != 0;
}

TrafficArgs traffic_init_args(Obj config, Obj target) {
    TrafficArgs r;
    r.mode = config.i32(0x70);
    r.stage = config.i32(0x454);
    r.a = config.i32(0x74);
    r.kind = config.i32(0x7C);
    r.flag = config.u8(0x1AC) != 0;
    const bool link = r.mode == 4 || r.mode == 8;
    // Partner count and node stay 0 outside modes 4 and 8, whatever the configuration holds there.
    r.n = link ? config.i32(0x108) : 0;
    r.p = config.i32(0x24);
    r.h = config.i32(0x28);
    r.partner_p = config.at(0x190);
    r.partner_h = config.at(0x19C);
    r.seed = target ? target.i32(0x030) : config.i32(0x3C);
    r.node = link ? config.i32(0x100) : 0;
    return r;
}

uint32_t traffic_select_config(const TrafficArgs& g, Obj image) {
    using traffic_rva::kBlocks;
    const int32_t mode = g.mode;
    const bool link = mode == 4 || mode == 8;
    int32_t avg = 0;
    if (link) {
        const int32_t n = partner_count(g.n);
        // Summed unsigned so that an overflow wraps instead of being undefined. The average covers
        // this player and n partners: 20 + 10 here and 25 + 15 for one partner give 70 / 2 = 35,
        // which is above 33 and picks block 5. The division truncates, so 67 / 2 still counts as
        // 33.
        uint32_t sum = static_cast<uint32_t>(g.p) + static_cast<uint32_t>(g.h);
        for (int32_t j = 0; j < n; ++j)
            sum += static_cast<uint32_t>(g.partner_p.i32(4 * j)) + static_cast<uint32_t>(g.partner_h.i32(4 * j));
        avg = static_cast<int32_t>(sum) / (n + 1);
    }
    uint32_t rva;
    if (mode == 3) {
        if (g.a >= 1) rva = g.a == 1 ? kBlocks[4] : kBlocks[5];
        else if (g.kind <= 3 || g.kind == 6 || g.kind == 8) rva = kBlocks[1];
        else rva = g.kind < 27 ? kBlocks[2] : kBlocks[3];
    } else if (link) {
        rva = avg > 33 ? kBlocks[5] : kBlocks[4];
    } else if (mode == 5) {
        rva = g.flag ? kBlocks[5] : kBlocks[0];
    } else if (mode == 6 || mode == 7) {
        rva = kBlocks[6];
    } else {
        rva = kBlocks[2];
    }
    const int32_t course = course_id(image, g.stage);
    // Read from the block chosen so far, which is why the mode choice runs first even where
    // courses 7 and 1 override it. It is the same byte that traffic_schedule tests.
    const bool scheduled = image.u8(rva) != 0;
    if (course == 7) {
        if (mode == 3) return g.a < 1 ? kBlocks[3] : g.a == 1 ? kBlocks[8] : kBlocks[9];
        if (mode == 6 || mode == 7) return kBlocks[8];
        if (link) return avg > 33 ? kBlocks[9] : kBlocks[8];
        return scheduled ? kBlocks[9] : kBlocks[0];
    }
    if (course == 1) {
        if (link || mode == 6 || mode == 7) return kBlocks[0];
        return scheduled ? kBlocks[7] : kBlocks[0];
    }
    return rva;
}

void traffic_construct(Obj T, const TrafficEnv& env) {
    T.set_u32(kSpawnState, 1234);
    T.set_ptr(kSchedule, Obj());
    T.set_i32(kScheduleCount, 0);
    T.set_u32(kScheduleState, 1234);
    T.set_ptr(kSideA, env.side_table);
    T.set_ptr(kSideB, env.side_table);
    for (int i = 0; i < kMaxSlots; ++i) construct_slot(traffic_slot(T, i));
}

void traffic_init(Obj T, Obj block, int32_t seed, int32_t n, int32_t node, Obj route, const TrafficEnv& env) {
    T.set_u32(kSpawnState, 0x12345678u);
    // The copy lands at object + 8, so block offset 0x14 is read later as kShares, 0x01C.
    std::memcpy(T.data() + kConfig, block.data(), kConfigBytes);
    traffic_schedule(T, block, static_cast<uint32_t>(seed), env);
    T.set_ptr(kProcessor, route);
    T.set_i32(kPartners, n);
    T.set_i32(kNode, node);
    T.set_f32(kSpeed, block.f32(0x38));
    T.set_i32(kSideB + 8, 1);
    T.set_i32(kSideA + 8, 0);
    T.set_i32(kSerial, n + 100);
    T.set_i32(kSerialStep, n + 1);
    T.clear(kActive, kMaxSlots);
    // The table gives a count per number of partners; the object holds twelve slots whatever it says.
    const int32_t count = env.image.i32(traffic_rva::kSlotCounts + 4 * partner_count(n));
    T.set_i32(kSlotCount, count);
    // Called only for its check: a table count above twelve throws here, before any loop runs over
    // the slots.
    traffic_slot_count(T);
}

void traffic_schedule(Obj T, Obj block, uint32_t seed, const TrafficEnv& env) {
    // An existing schedule is kept, so a repeated call neither allocates nor draws again.
    if (T.ptr(kSchedule)) return;
    T.set_i32(kScheduleCount, 0);
    T.set_u32(kScheduleState, seed);
    put_record(T.at(kMatched), Candidate{0.0f, 0, 141, 0, 0.0f, 0.0f});
    // Without a schedule the pointer stays null and the count 0, but the state already holds the
    // seed and kMatched a neutral record.
    if (block.u8(0) == 0) return;

    uint32_t s = seed;
    const Mf d = lcg_draw(s);
    // The count varies by 1.5 % around 450: a draw of 0 gives 443, 0.5 gives 450, and one just
    // below 1 gives 456. INT64_MIN from the conversion counts as no candidates.
    const int64_t wide = fp::trunc64(((((d + d) - 1.0f) * 0.015f + 1.0f) * 450.0f).v);
    const int32_t n = wide == INT64_MIN ? 0 : static_cast<int32_t>(static_cast<uint32_t>(wide));
    std::vector<Candidate> all;
    Mf u = 0.001f;
    for (int32_t k = 0; k < n; ++k) {
        // Five draws per candidate in a fixed order; reordering them or skipping one changes every
        // later candidate for the same seed.
        const float r1 = lcg_draw(s), r2 = lcg_draw(s), r3 = lcg_draw(s), r4 = lcg_draw(s), r5 = lcg_draw(s);
        const int32_t type = candidate_type(block, r4);
        u = u + (Mf(block.f32(0x40)) + r1);
        all.push_back({u.v, fp::trunc32(((Mf(r5) * 0.999f) * 4.0f).v), type, k, r3, r2});
    }
    T.set_u32(kScheduleState, s);
    if (!all.empty()) {
        // Stretches the running positions so that the last candidate lands on kScheduleLoop, up to
        // rounding.
        const Mf scale = Mf(kScheduleLoop) / u;
        for (Candidate& c : all) c.position = (Mf(c.position) * scale).v;
    }
    // Thinning: within one lane a candidate closer than 27000 to the last one kept goes.
    std::vector<Candidate> kept;
    // Starting from 0 also drops candidates in the first 27000 of a lane. Positions 30000, 50000
    // and 58000 in one lane keep the first and third, since 50000 is measured from 30000 and so is
    // 58000.
    Mf last[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (const Candidate& c : all) {
        Mf& l = last[c.lane & 3];  // r5 < 1 keeps every lane within 0..3
        if (Mf(c.position) - l < kLaneSpacing) continue;
        l = c.position;
        kept.push_back(c);
    }
    const int32_t count = static_cast<int32_t>(kept.size());
    const Obj records(env.alloc(env.user, static_cast<uint64_t>(count + 1) * 24));
    if (!records) traffic_refuse("no memory for the schedule");
    for (int32_t i = 0; i < count; ++i) put_record(records.at(24 * i), kept[i]);
    // A closing record at the loop's end sits one past the stored count, hence the count + 1 in
    // the allocation.
    put_record(records.at(24 * count), Candidate{kScheduleLoop, 0, 144, 0, 0.0f, 0.0f});
    T.set_ptr(kSchedule, records);
    T.set_i32(kScheduleCount, count);
}

// True when the window end lies no further than the end of the area after the current one; nothing
// is moved.
bool traffic_cursor_in_reach(Obj T, const TrafficEnv& env) {
    const Mf len = traffic_area_length(T.ptr(kCursor));
    const Mf end = T.f32(kWindowEnd);
    if (len + T.f32(kAreaStart) >= end) return true;
    if (!traffic_area_call(T, 32, env)) return false;
    const Obj next(traffic_area_call(T, 32, env));
    return (len + T.f32(kAreaStart)) + traffic_area_length(next) >= end;
}

bool traffic_cursor_advance(Obj T, const TrafficEnv& env) {
    const Mf len = traffic_area_length(T.ptr(kCursor));
    // Strict, unlike the test in traffic_cursor_in_reach: a window end exactly on the area's end
    // moves on to the next area.
    if (Mf(T.f32(kWindowEnd)) < len + T.f32(kAreaStart)) return true;
    if (!traffic_area_call(T, 32, env)) return false;
    // The start must grow by the old area's length, read before call 48 acts on the cursor.
    T.set_f32(kAreaStart, (Mf(T.f32(kAreaStart)) + len).v);
    traffic_area_call(T, 48, env);
    return true;
}

void traffic_cursor_init(Obj T, Obj cursor, float a, float b, const TrafficEnv& env) {
    std::memcpy(T.data() + kCursor, cursor.data(), 16);
    T.set_f32(kAreaStart, a);
    // With a = 100000 and b = 20000 the window ends at 370000; if that is out of reach, the lead
    // is dropped and it ends at 120000.
    T.set_f32(kWindowEnd, ((Mf(a) + b) + kCursorLead).v);
    if (traffic_cursor_in_reach(T, env)) traffic_cursor_advance(T, env);
    else T.set_f32(kWindowEnd, (Mf(T.f32(kAreaStart)) + b).v);
    T.set_f32(kPrevWindowEnd, T.f32(kWindowEnd));
    const Obj r = T.at(kSpawnRecord);
    r.set_f32(0x0, 0.0f);
    r.set_i32(0x4, 0);
    r.set_i32(0x8, 141);
    r.set_i32(0xC, 0);
}

void traffic_setup(World& w, Obj config, Obj target, Obj player) {
    const TrafficEnv& env = w.traffic;
    const Obj img = w.image;
    const TrafficArgs args = traffic_init_args(config, target);
    const uint32_t rva = traffic_select_config(args, img);
    const Obj T(env.alloc(env.user, kBytes));
    if (!T) traffic_refuse("no memory for the traffic object");
    traffic_construct(T, env);
    img.set_ptr(rva::kTraffic, T);
    const Obj route = img.ptr(traffic_rva::kRouteProcessor);
    if (!route) traffic_refuse("no route processor for the spawn cursor");
    traffic_init(T, img.at(rva), args.seed, args.n, args.node, route, env);
    if (!player) traffic_refuse("no player car to place the spawn cursor by");
    // The second distance is passed relative to the first, so a + b in the callee gives back the
    // value at 0x958, up to rounding.
    traffic_cursor_init(T, player.at(0x918), player.f32(0x908), (Mf(player.f32(0x958)) - player.f32(0x908)).v, env);
}

}  // namespace vl::sim
