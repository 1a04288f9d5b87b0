#include <gtest/gtest.h>

#include <vector>

#include "rules_harness.h"
#include "sim/frame/seq_missing.h"
#include "sim/rules/play_log.h"

using namespace vl::sim;
using namespace rules_test;

namespace {

constexpr float kAreaStart = 100000.0f;
constexpr float kClockNow = 77.25f;

// Zone-call stub: what the area zone query answers and what it was asked.
struct ZoneCall {
    int answer = 0, calls = 0;
    Obj area;
    float g = 0.0f, lateral = 0.0f;
};
ZoneCall g_zone;
int stub_zone(void*, Obj area, float g, float lateral) {
    ++g_zone.calls;
    g_zone.area = area;
    g_zone.g = g;
    g_zone.lateral = lateral;
    return g_zone.answer;
}

// Areas 5 and 6 for driving, 63 and 64 for the course bits (groups: 5 and 64 share 8, 6 and 63 share 7);
// area 5 has zone entries (bits), stretch entries (kinds) and routes through the areas.
void course(ModuleKit&, CourseKit& c) {
    const auto area = [&](int n, int group, const std::vector<float>& zones, const std::vector<float>& stretches) {
        CourseArea a;
        a.number = n;
        a.group = group;
        a.length = 400000.0f;
        if (!zones.empty()) a.add_range(10, zones);
        if (!stretches.empty()) a.add_range(11, stretches);
        c.add_area(a);
    };
    area(5, 8, {0.0f, 1000.0f, bits_f(0x13), 1000.0f, 5000.0f, bits_f(0x4), 5000.0f, 9000.0f, bits_f(0)},
         {0.0f, 2000.0f, bits_f(16), 2000.0f, 4000.0f, bits_f(7)});
    area(6, 7, {}, {});
    area(9, 1, {}, {});
    area(63, 7, {}, {});
    area(64, 8, {}, {});
    c.add_route(10, 1, {64, 5});
    c.add_route(11, 2, {5, 63, 64});
    c.add_route(12, 1, {5, 6});
    c.add_route(13, 4, {9});
    c.add_route(14, 7, {9});
    c.add_route(15, 9, {64, 63});
    c.add_route(16, 1, {});
}

struct Log : Bench {
    Obj L;
    explicit Log(int mode = 5) : Bench(mode, course) {
        g_zone = ZoneCall{};
        w.world.rules.zone = stub_zone;
        L = alloc(64);
        img.set_ptr(0x29B340, L);
        player.set_ptr(0x918, w.area(5));
        player.set_f32(0x908, kAreaStart);
        img.set_f32(0x29B4F8, kClockNow);
        state(2);
    }
    void at(float g, float lateral, float speed) {
        player.set_f32(0x958, kAreaStart + g);
        player.set_f32(0x954, lateral);
        player.set_f32(0xAE4, speed);
        player.set_f32(0xAE8, speed);
    }
    void wall(uint8_t on, int type, float strength) {
        player.set_u8(0x114, on);
        player.set_i32(0x118, type);
        player.set_f32(0x150, strength);
    }
    // A car contact whose direction against the body axis (0, 1, 0) gives w.
    void contact(uint8_t on, int kind, int other, float w, float strength) {
        player.set_u8(0xC0, on);
        player.set_i32(0xC4, kind);
        player.set_i32(0xC8, other);
        player.set_f32(0xA28, 1.0f);
        player.set_f32(0xE8, w);
        player.set_f32(0xFC, strength);
    }
};

TEST(PlayLog, EndedFlagsByState) {
    struct Case {
        int state;
        uint8_t ended, time_up, at_wall;
    };
    const Case cases[] = {{3, 1, 0, 1}, {6, 1, 1, 0}, {8, 1, 0, 0}, {4, 0, 0, 0}, {7, 0, 0, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        Log g;
        g.state(c.state);
        g.at(500.0f, 0.0f, 50000.0f);
        g.wall(1, 1, 30000.0f);
        play_log_update(g.env());
        EXPECT_EQ(g.L.u8(8), c.ended) << c.state;
        EXPECT_EQ(g.L.u8(9), c.time_up) << c.state;
        EXPECT_EQ(g.L.u8(0xA), c.at_wall) << c.state;
        EXPECT_EQ(g.L.i32(0x14), 0);  // nothing of the racing state is counted
        EXPECT_EQ(g_zone.calls, 0);
    }
}

TEST(PlayLog, RacingRecordsWallsContactsZonesAndStretches) {
    Log g;
    g.player.set_i32(0x46C, 17);
    // Frame 1: a hard type-1 wall at 180 km/h in the zone with bits 0x13 (kept: 3), a head-on contact with a
    // car of kind 4, zone test at speed, a kind-16 stretch driven wide.
    g.at(500.0f, 600.0f, 50000.0f);
    g.wall(1, 1, 25000.0f);
    g.contact(1, 4, 141, 0.9f, 5000.0f);
    g_zone.answer = 1;
    play_log_update(g.env());
    const Obj L = g.L;
    EXPECT_EQ(L.i32(0x14), 1);
    EXPECT_EQ(L.u8(0xC), 1);
    EXPECT_EQ(L.i32(0x10), 3);
    EXPECT_EQ(g_zone.calls, 1);
    EXPECT_EQ(g_zone.area, g.w.area(5));
    EXPECT_EQ(g_zone.g, 500.0f);
    EXPECT_EQ(g_zone.lateral, 600.0f);
    EXPECT_EQ(L.i32(0x28), 1);
    EXPECT_EQ(L.u8(0x18), 1);
    EXPECT_EQ(L.u8(0x24), 1);
    EXPECT_EQ(L.i32(0x1C), 0);  // 0.9 is no glancing contact
    EXPECT_EQ(L.u8(0x2C), 1);
    EXPECT_EQ(L.u8(0x2D), 1);
    EXPECT_EQ(L.i32(0x30), 17);
    EXPECT_EQ(L.i32(0x34), 5);
    EXPECT_EQ(L.f32(0x38), 500.0f);
    EXPECT_EQ(L.f32(0x3C), kClockNow);
    // Frame 2: 20 km/h exactly (no zone test), a low-kind contact, a weak type-1 wall in zone bits 4.
    g.at(3000.0f, 100.0f, 5555.5557f);
    g.wall(1, 1, 15000.0f);
    g.contact(1, 2, 0, 0.86f, 0.0f);
    play_log_update(g.env());
    EXPECT_EQ(g_zone.calls, 1);
    EXPECT_EQ(L.i32(0x10), 3);
    EXPECT_EQ(L.u8(0x24), 0);  // this frame's head-on flags start cleared
    EXPECT_EQ(L.u8(0x25), 1);
    EXPECT_EQ(L.u8(0x19), 1);
    EXPECT_EQ(L.i32(0x20), 1);
    EXPECT_EQ(L.f32(0x38), 3000.0f);
    // Frame 3: glancing contact with a car of type 142; a type-0 wall at exactly 170 km/h is not hard.
    g.at(1500.0f, 0.0f, 47222.223f);
    g.wall(1, 0, 20001.0f);
    g.contact(1, 5, 142, 0.5f, 3001.0f);
    play_log_update(g.env());
    EXPECT_EQ(L.i32(0x1C), 1);
    EXPECT_EQ(L.u8(0xB), 1);
    EXPECT_EQ(L.i32(0x14), 1);
    EXPECT_EQ(L.u8(0x24), 0);
    // Frame 4: the same glancing contact but too weak, then outside the window.
    g.contact(1, 5, 142, 0.5f, 3000.0f);
    play_log_update(g.env());
    g.contact(1, 5, 141, 0.88f, 9000.0f);
    play_log_update(g.env());
    EXPECT_EQ(L.i32(0x1C), 1);
    EXPECT_EQ(L.u8(0x24), 1);  // 0.88 is head-on
    // A stretch that is not kind 16 and the end of the zone list set nothing new.
    Log h;
    h.at(3000.0f, 900.0f, 0.0f);
    play_log_update(h.env());
    EXPECT_EQ(h.L.u8(0x2C), 0);
    EXPECT_EQ(h.L.u8(0x2D), 0);
    EXPECT_EQ(h.L.i32(0x34), 5);
}

TEST(PlayLog, SortedEntryLookup) {
    Bench b(5);
    const Obj list = b.floats({0.0f, 100.0f, bits_f(1), 100.0f, 250.0f, bits_f(2), 300.0f, 400.0f, bits_f(4)});
    struct Case {
        float g;
        int count;
        int want;  // the entry's word, 0 for none
    };
    const Case cases[] = {
        {50.0f, 3, 1},   {101.0f, 3, 2},  {249.0f, 3, 2}, {250.0f, 3, 0},  // to is outside
        {260.0f, 3, 0},  {301.0f, 3, 4},  {399.0f, 3, 4}, {400.0f, 3, 0}, {-5.0f, 3, 0},
        // Exactly at an entry's from the search settles on the entry before it, which ends there: no match.
        {100.0f, 3, 0},  {300.0f, 3, 0},  {0.0f, 3, 1},
        {350.0f, 1, 0},  {50.0f, 1, 1},   // one entry: entry 0 only
        {50.0f, 0, 0},   {50.0f, -3, 0},  // no entries
    };
    for (const Case& c : cases) {
        const Obj e = sorted_entry(list, c.count, c.g);
        EXPECT_EQ(e ? static_cast<int>(e.u32(8)) : 0, c.want) << c.g << " " << c.count;
    }
    EXPECT_FALSE(sorted_entry(Obj(), 3, 50.0f));
}

TEST(PlayLog, CourseBitsOfTheRoute) {
    Log g;
    struct Case {
        uint32_t route;
        int32_t start_area, bits;
    };
    const Case cases[] = {
        {10, 0, 3},     // listed route through area 64
        {11, 0, 0xF},   // and 63
        {12, 0, -1},    // neither: 0 becomes -1
        {16, 0, -1},    // an empty list
        {13, 5, 3},     // route kinds 3..7: the start area's group against areas 64 and 63
        {14, 6, 0xC},
        {13, 9, -1},
        {15, 5, -1},    // other kinds
        {305, 5, -1},   // past the route table
        {0xFFFFFFFFu, 5, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(course_bits(g.img, c.route, c.start_area), c.bits) << c.route;
    EXPECT_THROW(course_bits(g.img, 13, 150), SeqMissing);
}

TEST(PlayLog, RecordOfKindTwenty) {
    Log g;
    const Obj L = g.L;
    Payload p;
    // Without a play log nothing is written.
    g.img.set_ptr(0x29B340, Obj());
    EXPECT_FALSE(get_play_log(g.env(), p.b));
    EXPECT_TRUE(p.filled(0, 32));
    g.img.set_ptr(0x29B340, L);

    // The counters at their thresholds report 0, one above report 1.
    struct Case {
        int field, at, byte;
    };
    const Case cases[] = {{0x1C, 10, 6}, {0x20, 780, 7}, {0x14, 3, 8}, {0x30, 12, 9}, {0x28, 480, 0xC}};
    for (const Case& c : cases) {
        Payload q;
        L.set_i32(c.field, c.at);
        get_play_log(g.env(), q.b);
        EXPECT_EQ(q.b[c.byte], 0) << c.field;
        L.set_i32(c.field, c.at + 1);
        get_play_log(g.env(), q.b);
        EXPECT_EQ(q.b[c.byte], 1) << c.field;
    }
    // Flags, words, and the bytes it does not own.
    L.set_u32(0, 11);  // bits 0xF
    L.set_i32(0x10, 0x1F);
    L.set_u8(0x0C, 1);
    L.set_u8(0x18, 1);
    L.set_u8(0x19, 0);
    L.set_u8(0x24, 1);
    L.set_u8(0x25, 1);
    L.set_u8(0x2C, 1);
    L.set_i32(0x34, 42);
    L.set_f32(0x38, 1234.5f);
    L.set_f32(0x3C, 61.5f);
    L.set_u8(0x09, 1);
    L.set_u8(0x08, 1);
    Payload r;
    EXPECT_TRUE(get_play_log(g.env(), r.b));
    const uint8_t want[13] = {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, kFill, 1};
    for (int k = 0; k < 13; ++k) EXPECT_EQ(r.b[k], want[k]) << k;
    EXPECT_TRUE(r.filled(0xD, 0x10));
    EXPECT_EQ(r.i(0x10), 42);
    EXPECT_EQ(r.f(0x14), 1234.5f);
    EXPECT_EQ(r.f(0x1C), 61.5f);
    EXPECT_EQ(r.b[0x18], 1);
    EXPECT_EQ(r.b[0x19], 0);
    EXPECT_TRUE(r.filled(0x1A, 0x1C));
    EXPECT_TRUE(r.filled(0x20, 0x40));
    // Course bits against the zone bits collected; a stretch driven wide; not ended.
    struct Bits {
        uint32_t route;
        int32_t zones;
        uint8_t all;
    };
    for (const Bits c : {Bits{10, 3, 1}, Bits{10, 1, 0}, Bits{11, 7, 0}, Bits{12, -1, 1}, Bits{12, 0xF, 0}}) {
        Payload s;
        L.set_u32(0, c.route);
        L.set_i32(0x10, c.zones);
        get_play_log(g.env(), s.b);
        EXPECT_EQ(s.b[1], c.all) << c.route << " " << c.zones;
    }
    L.set_u8(0x2D, 1);
    L.set_u8(0x08, 0);
    L.set_u8(0x0B, 0);
    L.set_u8(0x0C, 0);
    Payload t;
    EXPECT_FALSE(get_play_log(g.env(), t.b));
    EXPECT_EQ(t.b[0xA], 0);
    EXPECT_EQ(t.b[0], 0);
}

struct Impact {
    Bench b{5};
    Obj D, C, V, N;
    Impact() {
        D = b.alloc(28);
        D.set_i32(0xC, 0x7FFF);
        C = b.alloc(0x40);
        V = b.alloc(12);
        N = b.alloc(12);
        N.set_f32(8, 1.0f);
        C.set_f32(0x38, -1.0f);  // the contact normal against the motion
        C.set_f32(0x3C, 2.0f);
    }
    // One frame; speed along z, a contact of the kind or none.
    void frame(float speed, int kind = -1) {
        V.set_f32(8, speed);
        C.set_u8(0, kind >= 0 ? 1 : 0);
        C.set_i32(4, kind);
        drive_stats_update(D, C, V, N);
    }
};

TEST(DriveStats, ImpactClosesTenFramesAfterItsLastContact) {
    // Each contact at 16384 mm/s head-on adds 1 x (0.5 x 0.8 + 0.2).
    const float one = 0.5f * 0.8f + 0.2f;
    Impact m;
    m.frame(16384.0f, 2);
    EXPECT_EQ(m.D.i32(4), 1);
    EXPECT_EQ(m.D.i32(0xC), 2);
    EXPECT_EQ(m.D.f32(8), one);
    for (int f = 2; f <= 10; ++f) m.frame(16384.0f);
    EXPECT_EQ(m.D.i32(0x10), 0);
    m.frame(16384.0f);  // frame 11
    EXPECT_EQ(m.D.i32(0x10), 1);
    EXPECT_EQ(m.D.f32(0x14), one);
    EXPECT_EQ(m.D.f32(0x18), one);
    EXPECT_EQ(m.D.f32(8), 0.0f);
    EXPECT_EQ(m.D.i32(0xC), 32767);

    // A second contact within the ten frames moves the close; a higher kind than the first is ignored.
    Impact n;
    n.frame(16384.0f, 2);
    n.frame(16384.0f, 3);  // higher than 2: ignored
    n.frame(16384.0f, 1);  // frame 3: counts, the ceiling drops to 1
    n.frame(16384.0f, 2);  // ignored again
    for (int f = 5; f <= 12; ++f) n.frame(16384.0f);
    EXPECT_EQ(n.D.i32(0x10), 0);
    n.frame(16384.0f);  // frame 13
    EXPECT_EQ(n.D.i32(0x10), 1);
    EXPECT_EQ(n.D.f32(0x14), one + one);

    // Not counted: exactly 10000 mm/s, a kind of 4 or more, no contact flag; a moving-away contact adds 0.
    struct Case {
        float speed;
        int kind;
        float normal_z;
        int32_t last;
        float value;
    };
    const Case cases[] = {{10000.0f, 2, -1.0f, 0, 0.0f}, {16384.0f, 4, -1.0f, 0, 0.0f}, {16384.0f, -1, -1.0f, 0, 0.0f},
                          {16384.0f, 2, 1.0f, 1, 0.0f},  {10001.0f, 2, -1.0f, 1, one}};
    for (const Case& c : cases) {
        Impact k;
        k.C.set_f32(0x38, c.normal_z);
        k.frame(c.speed, c.kind);
        EXPECT_EQ(k.D.i32(4), c.last) << c.speed << " " << c.kind;
        EXPECT_FLOAT_EQ(k.D.f32(8), c.value);
    }
    // A weak contact (strength 0.01 or less) has no direction term: 1 x 0.2.
    Impact s;
    s.C.set_f32(0x3C, 0.01f);
    s.frame(16384.0f, 0);
    EXPECT_FLOAT_EQ(s.D.f32(8), 0.2f);
}

TEST(DriveStats, ClosedValuesAreClampedInTheSumButNotTheLargest) {
    Impact m;
    m.D.set_i32(0, 100);
    m.D.set_i32(4, 91);
    m.D.set_f32(8, 3000.0f);
    m.D.set_f32(0x14, 10.0f);
    m.D.set_f32(0x18, 50.0f);
    m.frame(0.0f);
    EXPECT_EQ(m.D.f32(0x14), 2510.0f);
    EXPECT_EQ(m.D.f32(0x18), 3000.0f);
    // A smaller one keeps the largest.
    m.D.set_i32(4, 92);
    m.D.set_f32(8, 20.0f);
    m.frame(0.0f);
    EXPECT_EQ(m.D.f32(0x14), 2530.0f);
    EXPECT_EQ(m.D.f32(0x18), 3000.0f);
    EXPECT_EQ(m.D.i32(0x10), 2);
    EXPECT_THROW(drive_stats_update(Obj(), m.C, m.V, m.N), SeqMissing);
}

TEST(WallStats, CountsUnsuppressedContacts) {
    Bench b(5);
    const Obj W = b.alloc(8);
    b.img.set_ptr(0x29B418, W);
    struct Case {
        uint8_t on, suppressed;
        int32_t count;
        float sum;
    };
    const Case cases[] = {{1, 0, 1, 1234.5f}, {1, 1, 1, 1234.5f}, {0, 0, 1, 1234.5f}, {1, 0, 2, 2469.0f}};
    for (const Case& c : cases) {
        b.player.set_u8(0x114, c.on);
        b.player.set_u8(0x115, c.suppressed);
        b.player.set_f32(0x150, 1234.5f);
        exec_wall_stats(b.env());
        EXPECT_EQ(W.i32(4), c.count);
        EXPECT_EQ(W.f32(0), c.sum);
    }
}

}  // namespace
