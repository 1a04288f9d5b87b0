// Traffic set-up: which races have traffic, the configuration block chosen by mode, stage course and partners,
// the object's fields, the schedule and the first placement of the spawn cursor.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/frame/numerics.h"
#include "sim/frame/seq_missing.h"
#include "sim/traffic/traffic_harness.h"

namespace traffic_test {
namespace {

using namespace vl::sim;
using vl::test::TrafficTables;

// They lie above 1 to 3, the areas the harness adds for its own course, so the two sets do not
// collide.
constexpr int kCourse7 = 10, kCourse1 = 11, kCourse6 = 12;  // stage numbers whose area records give these ids

// These areas carry no segments or traffic lists: choosing a block needs just the id found through
// the stage number. They are added after the harness's own course, and the caller's changes come
// last.
TrafficImage stage_image(const std::function<void(ModuleKit&, CourseKit&)>& more = {}) {
    return TrafficImage([&](ModuleKit& k, CourseKit& c) {
        for (auto [stage, id] : {std::pair{kCourse7, 7}, {kCourse1, 1}, {kCourse6, 6}}) {
            CourseArea a;
            a.number = stage;
            a.group = id;
            a.length = 1000.0f;
            c.add_area(a);
        }
        if (more) more(k, c);
    });
}

// In mode 5 the byte at 0x1AC decides; the other modes are tried with both values to show that it
// changes nothing there. The range runs past the wanted modes on both sides, so other numbers give
// no traffic.
TEST(TrafficSetup, WantedInModesThreeFourSixSevenEightAndFiveWithItsFlag) {
    alignas(8) uint8_t bytes[1128] = {};
    const Obj cfg(static_cast<void*>(bytes));
    for (int32_t mode = -1; mode <= 40; ++mode) {
        cfg.set_i32(0x70, mode);
        for (uint8_t flag : {0, 1}) {
            cfg.set_u8(0x1AC, flag);
            const bool want = mode == 3 || mode == 4 || mode == 6 || mode == 7 || mode == 8 || (mode == 5 && flag);
            EXPECT_EQ(traffic_wanted(cfg), want) << "mode " << mode << " flag " << int(flag);
        }
    }
}

// The choice has two steps. The mode, together with a, kind, the flag or the partners' average,
// picks a block, and on course 6 that block stands. Courses 7 and 1 replace it: mode 6 goes from
// block 6 to block 8 on course 7, and mode 7 from block 6 to block 0 on course 1.
TEST(TrafficSetup, ChoosesTheBlockByModeThenByTheStageCourse) {
    TrafficImage t = stage_image();
    struct Case {
        int32_t mode, a, kind;
        bool flag;
        int32_t n, p, h, pp[3], ph[3];
        int stage;
        int block;
    };
    // In modes 4 and 8, p + h is averaged over the player and n partners. With 16 + 17 = 33 for
    // the player, a partner of 16 + 18 = 34 gives 67 / 2 = 33, block 4; one of 17 + 18 = 35 gives
    // 68 / 2 = 34, block 5. With n 0 the partner arrays are ignored: 30 + 40 = 70 gives block 5,
    // while counting their three sums of 2 would give 76 / 4 = 19, block 4.
    const Case cases[] = {
        {3, 1, 0, false, 0, 0, 0, {}, {}, kCourse6, 4},
        {3, 2, 0, false, 0, 0, 0, {}, {}, kCourse6, 5},
        {3, 0, 3, false, 0, 0, 0, {}, {}, kCourse6, 1},
        {3, 0, -9, false, 0, 0, 0, {}, {}, kCourse6, 1},
        {3, 0, 6, false, 0, 0, 0, {}, {}, kCourse6, 1},
        {3, 0, 8, false, 0, 0, 0, {}, {}, kCourse6, 1},
        {3, 0, 7, false, 0, 0, 0, {}, {}, kCourse6, 2},
        {3, 0, 26, false, 0, 0, 0, {}, {}, kCourse6, 2},
        {3, 0, 27, false, 0, 0, 0, {}, {}, kCourse6, 3},
        // Partners' average, truncated: exactly 33 takes the lower block.
        {4, 0, 0, false, 2, 10, 11, {10, 12}, {11, 12}, kCourse6, 4},
        {4, 0, 0, false, 1, 16, 17, {16}, {17}, kCourse6, 4},
        {8, 0, 0, false, 1, 16, 17, {16}, {18}, kCourse6, 4},
        {8, 0, 0, false, 1, 16, 17, {17}, {18}, kCourse6, 5},
        {4, 0, 0, false, 0, 30, 40, {1, 1, 1}, {1, 1, 1}, kCourse6, 5},
        {5, 0, 0, true, 0, 0, 0, {}, {}, kCourse6, 5},
        {5, 0, 0, false, 0, 0, 0, {}, {}, kCourse6, 0},
        {6, 0, 0, false, 0, 0, 0, {}, {}, kCourse6, 6},
        {7, 0, 0, false, 0, 0, 0, {}, {}, kCourse6, 6},
        {0, 0, 0, false, 0, 0, 0, {}, {}, kCourse6, 2},
        // Course 7.
        {3, 0, 3, false, 0, 0, 0, {}, {}, kCourse7, 3},
        {3, 1, 3, false, 0, 0, 0, {}, {}, kCourse7, 8},
        {3, 5, 3, false, 0, 0, 0, {}, {}, kCourse7, 9},
        {6, 0, 0, false, 0, 0, 0, {}, {}, kCourse7, 8},
        {4, 0, 0, false, 1, 16, 17, {16}, {17}, kCourse7, 8},
        {8, 0, 0, false, 1, 16, 17, {17}, {18}, kCourse7, 9},
        {5, 0, 0, true, 0, 0, 0, {}, {}, kCourse7, 0},   // block 5 has no schedule
        {1, 0, 0, false, 0, 0, 0, {}, {}, kCourse7, 9},  // block 2 has one
        // Course 1.
        {4, 0, 0, false, 0, 30, 40, {}, {}, kCourse1, 0},
        {7, 0, 0, false, 0, 0, 0, {}, {}, kCourse1, 0},
        {5, 0, 0, true, 0, 0, 0, {}, {}, kCourse1, 0},
        {2, 0, 0, false, 0, 0, 0, {}, {}, kCourse1, 7},
    };
    for (const Case& c : cases) {
        TrafficArgs g;
        g.mode = c.mode;
        g.a = c.a;
        g.kind = c.kind;
        g.flag = c.flag;
        g.n = c.n;
        g.p = c.p;
        g.h = c.h;
        g.partner_p = Obj(static_cast<const void*>(c.pp));
        g.partner_h = Obj(static_cast<const void*>(c.ph));
        g.stage = c.stage;
        EXPECT_EQ(traffic_select_config(g, t.img), TrafficTables::kBlocks[c.block])
            << "mode " << c.mode << " a " << c.a << " kind " << c.kind << " stage " << c.stage;
    }
}

TEST(TrafficSetup, RefusesAStageOrPartnerCountOutsideItsTable) {
    TrafficImage t = stage_image();
    TrafficArgs g;
    g.mode = 5;
    for (int32_t stage : {-1, 150, 40}) {  // outside the table, and a stage without its record
        g.stage = stage;
        EXPECT_THROW(traffic_select_config(g, t.img), SeqMissing) << stage;
    }
    const int32_t partners[3] = {};
    // A valid stage is set before the partner counts are tried, so the throws below come from the
    // count. The arrays have three entries, which puts both 4 and -1 outside.
    g.stage = kCourse6;
    g.mode = 4;
    g.partner_p = g.partner_h = Obj(static_cast<const void*>(partners));
    g.n = 4;
    EXPECT_THROW(traffic_select_config(g, t.img), SeqMissing);
    g.n = -1;
    EXPECT_THROW(traffic_select_config(g, t.img), SeqMissing);
}

// The number n goes in both as partner count and as node, so several fields follow it. The 72
// bytes of the block land at 0x08 and end where the route pointer at 0x50 begins, and the slot
// count comes from row n of its table.
TEST(TrafficSetup, InitCopiesTheBlockAndTakesTheSlotCountByPartners) {
    TrafficImage t;
    const TrafficTables tables = vl::test::traffic_tables();
    for (int32_t n : {0, 1, 3}) {
        const Obj T = t.traffic(2, 77, n, n);
        EXPECT_EQ(T.u32(0x000), 0x12345678u);
        EXPECT_EQ(std::memcmp(T.data() + 0x08, t.img.data() + TrafficTables::kBlocks[2], 72), 0);
        EXPECT_EQ(T.f32(0x0B8), tables.blocks[2].speed);
        EXPECT_EQ(T.i32(0x058), n);
        EXPECT_EQ(T.i32(0x05C), n);
        EXPECT_EQ(T.i32(0x0E0), n + 100);
        EXPECT_EQ(T.i32(0x0E4), n + 1);
        EXPECT_EQ(T.i32(0x0E8), tables.slot_counts[n]);
        // The object stores absolute addresses in the loaded image, so the image's base is added
        // to the offset.
        EXPECT_EQ(T.u64(0x0C0), t.img.addr() + 0x282048);
        EXPECT_EQ(T.u64(0x0D0), t.img.addr() + 0x282048);
        EXPECT_EQ(T.i32(0x0C8), 0);
        EXPECT_EQ(T.i32(0x0D8), 1);
        // The first and the last of the twelve slots are looked at, as slots beyond the race's
        // slot count are set up too.
        EXPECT_EQ(traffic_slot(T, 0).f32(0x49C), 1.0f);
        EXPECT_EQ(traffic_slot(T, 11).f32(0x598), 1.0f / 60.0f);
    }
}

TEST(TrafficSetup, RefusesASlotCountBeyondTheObjectsTwelveSlots) {
    // Only the one-partner row, 4 bytes into the table, is raised to 13. A race without partners
    // still passes, which shows that the check is on the row in use.
    TrafficImage t([](ModuleKit& k, CourseKit&) { k.put_i32(TrafficTables::kSlotCounts + 4, 13); });
    EXPECT_NO_THROW(t.traffic(2, 77, 0));
    EXPECT_THROW(t.traffic(2, 77, 1), SeqMissing);
    EXPECT_THROW(t.traffic(2, 77, 4), SeqMissing);  // no row for four partners
}

// Mirrors the 24-byte schedule entry. The bytes are copied straight over it, so the order and
// sizes of the fields must not change.
struct Record {
    float position;
    int32_t lane, type, index;
    float spawn, bend;
};

// The count at 0x88 leaves out the terminator, hence the extra entry.
std::vector<Record> schedule(Obj T) {
    std::vector<Record> out(static_cast<size_t>(T.i32(0x88)) + 1);
    std::memcpy(out.data(), T.ptr(0x80).data(), out.size() * 24);
    return out;
}

TEST(TrafficSetup, ScheduleDrawsFiveNumbersPerCandidateAndEndsAtTheLoopLength) {
    TrafficImage t;
    const TrafficTables tables = vl::test::traffic_tables();
    const uint32_t seed = 0x2468ACE1u;
    const Obj T = t.traffic(3, seed);
    const std::vector<Record> s = schedule(T);
    ASSERT_GT(s.size(), 400u);

    // One draw for the count N (443 .. 456), then five per candidate.
    int candidates = -1;
    // Replays the generator to find N. At round n the state has advanced 1 + 5n times, so N = 443
    // means 2216 draws. The state the object keeps at 0x8C must turn up at one of the allowed
    // rounds; if a candidate took more or fewer draws, the rounds would no longer line up.
    uint32_t state = lcg_next(seed);
    for (int n = 0; n <= 456; ++n) {
        if (n >= 443 && state == T.u32(0x8C)) candidates = n;
        for (int k = 0; k < 5; ++k) state = lcg_next(state);
    }
    EXPECT_GE(candidates, 443);

    // The first candidate from draws 2 to 6: r1 spacing, r2 bend, r3 spawn, r4 type, r5 lane.
    uint32_t s0 = seed;
    // Skips the draw that set the count, so that r[0] is draw 2.
    lcg_draw(s0);
    float r[5];
    for (float& x : r) x = lcg_draw(s0);
    const Record& first = s[0];
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(first.bend, r[1]);
    EXPECT_EQ(first.spawn, r[2]);
    // The lane is truncated: a draw of 0.6 gives 0.6 x 0.999 x 4 = 2.3976, lane 2, and even a draw
    // of 1 would give 3.996 and stay in lane 3.
    EXPECT_EQ(first.lane, static_cast<int32_t>(r[4] * 0.999f * 4.0f));
    // The type is the first whose running sum of shares exceeds the draw. With shares of 0.3 and
    // 0.2, say, a draw of 0.4 is above the first sum and below the second, 0.5, so the type is
    // 142. The value 146 means that nothing was found yet, and is also the result when all five
    // shares together do not exceed the draw.
    float sum = 0.0f;
    int32_t type = 146;
    for (int k = 0; k < 5 && type == 146; ++k)
        if ((sum += tables.blocks[3].shares[k]) > r[3]) type = 141 + k;
    EXPECT_EQ(first.type, type);

    // Ascending, within the loop, per lane at least 27000 apart, the terminator last.
    float last[4] = {0, 0, 0, 0};
    // The terminator is left out, since it goes back to lane 0 and index 0. As the last positions
    // start at 0, the first car of each lane must itself be at least 27000 into the loop.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        ASSERT_GE(s[i].lane, 0);
        ASSERT_LE(s[i].lane, 3);
        EXPECT_GE(s[i].position - last[s[i].lane], 27000.0f);
        last[s[i].lane] = s[i].position;
        if (i) {
            // The index is the candidate's number, so it rises but may skip where a candidate was
            // dropped.
            EXPECT_GT(s[i].index, s[i - 1].index);
        }
    }
    // Entry size() - 2 is the last car before the terminator. It must lie in the final 200000 of
    // the loop, so the schedule fills its whole length.
    EXPECT_LE(s[s.size() - 2].position, 18000000.0f);
    EXPECT_GT(s[s.size() - 2].position, 17800000.0f);
    const Record end = s.back();
    EXPECT_EQ(end.position, 18000000.0f);
    EXPECT_EQ(end.lane, 0);
    EXPECT_EQ(end.type, 144);
    EXPECT_EQ(end.index, 0);
    EXPECT_EQ(end.spawn, 0.0f);
    EXPECT_EQ(end.bend, 0.0f);

    // The same seed gives the same schedule; it is built once per object.
    const Obj U = t.traffic(3, seed);
    EXPECT_EQ(std::memcmp(T.ptr(0x80).data(), U.ptr(0x80).data(), s.size() * 24), 0);
    const Obj before = T.ptr(0x80);
    traffic_schedule(T, t.img.at(TrafficTables::kBlocks[3]), seed + 1, t.env());
    EXPECT_EQ(T.ptr(0x80), before);
}

TEST(TrafficSetup, ScheduleThinsCandidatesOfOneLaneCloserThanTheSpacing) {
    // Almost no base spacing: the candidates' gaps are the random ones, many closer than 27000.
    TrafficImage t([](ModuleKit& k, CourseKit&) {
        // This runs after the harness has written its tables, so the second write replaces them
        // with the changed copy.
        vl::test::TrafficTables tables = vl::test::traffic_tables();
        tables.blocks[4].spacing = 0.0625f;
        vl::test::add_traffic_module(k, tables);
    });
    const Obj T = t.traffic(4, 99);
    const std::vector<Record> s = schedule(T);
    EXPECT_LT(T.i32(0x88), 443);  // fewer than the fewest candidates drawn
    float last[4] = {0, 0, 0, 0};
    bool gaps_other_lanes = false;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        // Spacing counts within a lane only. After a car at 50000 in lane 1, a candidate at 60000
        // is dropped if it is in lane 1 and kept if it is in lane 2.
        EXPECT_GE(s[i].position - last[s[i].lane], 27000.0f);
        last[s[i].lane] = s[i].position;
        // Compares neighbours in the whole list. Cars of one lane are held apart by the check
        // above, so a gap under 27000 here is between two lanes.
        gaps_other_lanes = gaps_other_lanes || (i && s[i].position - s[i - 1].position < 27000.0f);
    }
    EXPECT_TRUE(gaps_other_lanes);  // lanes never thin each other
}

// The seed at 0x8C comes out unchanged, so no draw was spent on a count or on candidates. The
// record at 0x90 is filled in all the same, with type 141 at position 0.
TEST(TrafficSetup, BlockWithoutScheduleLeavesNone) {
    TrafficImage t;
    const Obj T = t.traffic(5, 1234);
    EXPECT_FALSE(T.ptr(0x80));
    EXPECT_EQ(T.i32(0x88), 0);
    EXPECT_EQ(T.u32(0x8C), 1234u);
    const Record matched = *T.at(0x90).as<Record>();
    EXPECT_EQ(matched.type, 141);
    EXPECT_EQ(matched.position, 0.0f);
}

// The cursor aims at start + b + 250000 and moves on to the area holding that point. From area 1,
// b 10000 gives 260000, inside its length of 302500.75, while b 100000 gives 350000 and moves it
// to area 2. In the third row 302500.75 + 290000 + 250000 = 842500.75 passes the end of area 2 at
// 607501.75 and reaches area 3.
TEST(TrafficSetup, CursorStartsAQuarterMillionAheadOrAtTheRouteEnd) {
    TrafficImage t;
    struct Case {
        bool listed;
        int area, index;
        float start, b;
        float end;       // window end
        int now;         // area of the cursor afterwards
        float now_start;
    };
    const float l1 = area_length(1), l2 = area_length(2);
    const Case cases[] = {
        {false, 1, 0, 0.0f, 10000.0f, 260000.0f, 1, 0.0f},
        {false, 1, 0, 0.0f, 100000.0f, 350000.0f, 2, l1},
        {false, 2, 1, l1, 290000.0f, (vl::sim::Mf(l1) + 290000.0f + 250000.0f).v, 3, (vl::sim::Mf(l1) + l2).v},
        // The last area of a listed route has no next: the window starts at the player.
        {true, 3, 2, l1 + l2, 200000.0f, (vl::sim::Mf(l1 + l2) + 200000.0f).v, 3, l1 + l2},
    };
    for (const Case& c : cases) {
        const Obj T = t.traffic(2, 5);
        // Replaces the loop route that traffic_init stored. This must come before
        // traffic_cursor_init, which depends on whether the route has a next area.
        if (c.listed) T.set_ptr(0x50, t.list_proc(CourseKit::kListedTable, {1, 2, 3}));
        traffic_cursor_init(T, t.cursor(c.area, c.index), c.start, c.b, t.env());
        EXPECT_EQ(T.f32(0x74), c.end) << c.area << " " << c.b;
        // The marks at 0x74 and 0x78 start out equal.
        EXPECT_EQ(T.f32(0x78), c.end);
        EXPECT_EQ(course_test::CourseImage::number(T.ptr(0x60)), c.now);
        EXPECT_EQ(T.f32(0x70), c.now_start);
        EXPECT_EQ(T.i32(0xAC), 0);
        EXPECT_EQ(T.i32(0xB0), 141);
    }
}

}  // namespace
}  // namespace traffic_test
