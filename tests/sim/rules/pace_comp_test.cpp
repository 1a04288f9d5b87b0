#include <gtest/gtest.h>

#include <vector>

#include "rules_harness.h"
#include "sim/frame/globals.h"
#include "sim/frame/seq_missing.h"
#include "sim/rules/pace_comp.h"

using namespace vl::sim;
using namespace rules_test;

namespace {

// A gap curve {lo, hi, base, centre, slope}: (base + 1) - (d - centre) x slope, limited to [lo, hi].
struct Curve {
    float lo = -1.0e9f, hi = 1.0e9f, base = 0.0f, centre = 0.0f, slope = 0.0f;
};
// A curve that answers the gap itself.
constexpr Curve kGap{-1.0e9f, 1.0e9f, -1.0f, 0.0f, -1.0f};
Curve flat(float v) { return Curve{-1.0e9f, 1.0e9f, v - 1.0f, 0.0f, 0.0f}; }

struct Row {
    float hold = 0.5f, fade = 1.0f;
    Curve A = flat(1.0f), B = flat(1.0f), C = flat(2.0f), D = flat(0.0f);
};

// A handicap record: rows, then the progress and time terms. The defaults make every term neutral except the
// progress curve x -> x^2 (f3 = 0, f4 = 1) inside the window [0, 1], so that the pace factor is 1 + x^3.
struct Record {
    float ratio = 1.0f;
    std::vector<Row> rows;
    float f[5] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float bump = 0.0f, corners[4] = {2.0f, 3.0f, 4.0f, 5.0f};
    float floor = 0.0f, rate = 0.0f, origin = 0.0f, a = 0.0f, b = 1.0f;
};

struct Pace : Bench {
    float dt = 0.25f;
    Pace() : Bench(5) { img.set_f32(rva::kFrameStep, dt); }

    Obj record(const Record& r) {
        const Obj R = alloc(332);
        R.set_f32(0, r.ratio);
        for (size_t i = 0; i < r.rows.size(); ++i) {
            const Obj row = R.at(4 + 88 * static_cast<int>(i));
            const Row& w = r.rows[i];
            row.set_f32(0, w.hold);
            row.set_f32(4, w.fade);
            const Curve cs[4] = {w.A, w.B, w.C, w.D};
            for (int c = 0; c < 4; ++c) {
                const float v[5] = {cs[c].lo, cs[c].hi, cs[c].base, cs[c].centre, cs[c].slope};
                for (int j = 0; j < 5; ++j) row.set_f32(8 + 20 * c + 4 * j, v[j]);
            }
        }
        R.set_i32(0x10C, static_cast<int>(r.rows.size()));
        for (int i = 0; i < 5; ++i) R.set_f32(0x110 + 4 * i, r.f[i]);
        R.set_f32(0x124, r.bump);
        for (int i = 0; i < 4; ++i) R.set_f32(0x128 + 4 * i, r.corners[i]);
        R.set_f32(0x138, r.floor);
        R.set_f32(0x13C, r.rate);
        R.set_f32(0x140, r.origin);
        R.set_f32(0x144, r.a);
        R.set_f32(0x148, r.b);
        return R;
    }
    // A handicap block as set up for a car: faders off, terms 1.
    Obj block(Obj R, int kind, float distance) {
        const Obj B = alloc(112);
        B.set_ptr(0, R);
        for (int i = 0; i < R.i32(0x10C); ++i) {
            const Obj F = B.at(8 + 24 * i);
            F.set_ptr(0, R.at(4 + 88 * i));
            F.set_i32(0xC, 2);
        }
        B.set_i32(0x50, kind);
        for (int off : {0x58, 0x5C, 0x60, 0x64}) B.set_f32(off, 1.0f);
        B.set_f32(0x6C, distance);
        return B;
    }
    Obj list(const std::vector<Obj>& blocks, float start = 0.0f, float goal = 1000.0f) {
        const Obj L = alloc(32), E = alloc(32), S = alloc(32);
        for (size_t i = 0; i < blocks.size(); ++i) E.set_ptr(8 * static_cast<int>(i), blocks[i]);
        L.set_ptr(0, E);
        L.set_ptr(8, S);
        L.set_i32(0x10, 4);
        L.set_i32(0x14, static_cast<int>(blocks.size()));
        L.set_f32(0x18, start);
        L.set_f32(0x1C, goal);
        img.set_ptr(0x29B3E8, L);
        return L;
    }
};

TEST(PaceComp, SortKeepsTiesInEntryOrderAndSetsPlaces) {
    Pace p;
    const Obj R = p.record({});
    const Obj b0 = p.block(R, 1, 10.0f), b1 = p.block(R, 0, 30.0f), b2 = p.block(R, 0, 30.0f), b3 = p.block(R, 0, 20.0f);
    const Obj L = p.list({b0, b1, b2, b3});
    compensate_update(p.env());
    const Obj S = L.ptr(8);
    EXPECT_EQ(S.ptr(0), b1);
    EXPECT_EQ(S.ptr(8), b2);
    EXPECT_EQ(S.ptr(16), b3);
    EXPECT_EQ(S.ptr(24), b0);
    EXPECT_EQ(b1.i32(0x68), 0);
    EXPECT_EQ(b2.i32(0x68), 1);
    EXPECT_EQ(b3.i32(0x68), 2);
    EXPECT_EQ(b0.i32(0x68), 3);
    // The entry array itself is left as Init made it.
    EXPECT_EQ(L.ptr(0).ptr(0), b0);
}

TEST(PaceComp, ProgressComesFromTheLeadingCarThatIsNotARival) {
    struct Case {
        int player_kind;
        float want;  // 1 + x^3
    };
    // A rival leads at 900 of 1000; the player is at 500. Kinds with bit 0 or 1 are reference cars; with no
    // reference car the first sorted entry (the rival) is used.
    const Case cases[] = {{1, 1.125f}, {2, 1.125f}, {0, 1.729f}, {4, 1.729f}};
    for (const Case& c : cases) {
        Pace p;
        const Obj R = p.record({});
        const Obj player = p.block(R, c.player_kind, 500.0f), rival = p.block(R, 0, 900.0f);
        p.list({player, rival});
        compensate_update(p.env());
        EXPECT_FLOAT_EQ(player.f32(0x64), c.want) << c.player_kind;
        EXPECT_FLOAT_EQ(rival.f32(0x64), c.want) << c.player_kind;
        EXPECT_EQ(player.f32(0x54), 0.25f);  // the compensation time counts frame steps
    }
    // Progress is limited to 0..1: a leader past the goal counts as at the goal, one behind the start as 0.
    for (auto [d, want] : {std::pair{1500.0f, 2.0f}, std::pair{-200.0f, 1.0f}}) {
        Pace p;
        const Obj B = p.block(p.record({}), 1, d);
        p.list({B});
        compensate_update(p.env());
        EXPECT_EQ(B.f32(0x64), want) << d;
    }
    // An empty list changes nothing.
    Pace p;
    const Obj B = p.block(p.record({}), 1, 500.0f);
    p.list({B}).set_i32(0x14, 0);
    compensate_update(p.env());
    EXPECT_EQ(B.f32(0x54), 0.0f);
    EXPECT_EQ(B.f32(0x64), 1.0f);
}

TEST(PaceComp, EachBlockGetsItsGapsToTheOthersInEntryOrder) {
    // Two rows whose curve C answers the gap: G2 is the least of 2 and the two gaps.
    Record r;
    r.rows = {Row{}, Row{}};
    r.rows[0].C = r.rows[1].C = kGap;
    Pace p;
    const Obj R = p.record(r);
    const Obj b0 = p.block(R, 1, 100.0f), b1 = p.block(R, 0, 300.0f), b2 = p.block(R, 0, 50.0f);
    p.list({b0, b1, b2});
    compensate_update(p.env());
    EXPECT_EQ(b0.f32(0x5C), -200.0f);  // gaps 100-300, 100-50
    EXPECT_EQ(b1.f32(0x5C), 2.0f);     // gaps 200, 250
    EXPECT_EQ(b2.f32(0x5C), -250.0f);  // gaps -50, -250
    // With fewer others than rows the rows past them read the buffer as it was (cleared: 0).
    Record r3;
    r3.rows = {Row{}, Row{}, Row{}};
    for (Row& w : r3.rows) w.C = kGap;
    Pace q;
    const Obj Q = q.record(r3);
    const Obj c0 = q.block(Q, 1, 100.0f), c1 = q.block(Q, 0, 40.0f);
    q.list({c0, c1});
    compensate_update(q.env());
    EXPECT_EQ(c0.f32(0x5C), 0.0f);    // gaps 60, 0, 0
    EXPECT_EQ(c1.f32(0x5C), -60.0f);  // gaps -60, 0, 0
}

TEST(PaceComp, FaderPhases) {
    Pace p;
    Record r;
    r.rows = {Row{}};  // hold 0.5, fade 1.0; steps of 0.25
    const Obj B = p.block(p.record(r), 1, 0.0f);
    const Obj F = B.at(8);
    struct Step {
        float gap, value;
        int phase;
    };
    const float nan = bits_f(0x7FC00000u);
    const Step steps[] = {
        {5.0f, 0.0f, 2},                                                        // off, ahead: stays off
        {-1.0f, 0.0f, 3},                                                       // behind once held: fade in
        {-1.0f, 0.25f, 3}, {5.0f, 0.5f, 3}, {5.0f, 0.75f, 3}, {5.0f, 1.0f, 0},  // the fade runs whatever the gap
        {-1.0f, 1.0f, 0},  {0.0f, 1.0f, 1},                                     // a gap of 0 counts as ahead
        {-1.0f, 0.75f, 1}, {-1.0f, 0.5f, 1}, {-1.0f, 0.25f, 1}, {-1.0f, 0.0f, 2},
        {nan, 0.0f, 2},    {nan, 0.0f, 3},                                      // a NaN gap is not ahead
    };
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(comp_term(p.env(), F, s.gap), s.value) << i;
        EXPECT_EQ(F.f32(0x10), s.value) << i;
        EXPECT_EQ(F.i32(0xC), s.phase) << i;
        ++i;
    }
    EXPECT_EQ(F.f32(8), 0.0f);  // a phase change restarts the timer
    // An unknown phase keeps its value and only runs the timer.
    F.set_i32(0xC, 7);
    F.set_f32(0x10, 0.3f);
    EXPECT_EQ(comp_term(p.env(), F, 1.0f), 0.3f);
    EXPECT_EQ(F.f32(8), 0.25f);
}

TEST(PaceComp, EntryTermsAndLimits) {
    // One row: A = 1.5, B = 1.0 blended by the fader (off: B), C = 1.25, D = 1.75.
    Record r;
    r.ratio = 2.0f;
    r.rows = {Row{}};
    r.rows[0].A = flat(1.5f);
    r.rows[0].C = flat(1.25f);
    r.rows[0].D = flat(1.75f);
    r.f[0] = r.f[1] = 1.0f;  // P1 = 1
    r.f[4] = 0.0f;           // P2 = 0
    r.rate = 0.5f;           // T = 1 - t x 0.5
    Pace p;
    const Obj R = p.record(r);
    const Obj B = p.block(R, 1, 0.0f);
    const float gaps[4] = {3.0f, 0.0f, 0.0f, 0.0f};
    comp_entry(p.env(), B, gaps, 1.0f);
    EXPECT_EQ(B.f32(0x58), 1.0f);   // G1: vB + (vA - vB) x 0
    EXPECT_EQ(B.f32(0x5C), 1.25f);  // G2
    EXPECT_EQ(B.f32(0x60), 1.75f);  // G3
    // K0 = 1 + 0.25 = 1.25, raised to G3 = 1.75; g = 0.75; K1 = 1.75; T = 1 - 0.25 x 0.5 = 0.875.
    EXPECT_EQ(B.f32(0x64), 2.0f * (1.75f * 0.875f));
    // The fader on: G1 takes curve A.
    B.at(8).set_i32(0xC, 0);
    comp_entry(p.env(), B, gaps, 1.0f);
    EXPECT_EQ(B.f32(0x58), 1.5f);
    // A curve limited by its lo and hi bounds.
    Record c;
    c.rows = {Row{}};
    c.rows[0].C = Curve{0.5f, 1.5f, 0.0f, 10.0f, 1.0f};  // 1 - (d - 10)
    c.rows[0].D = flat(2.0f);
    for (auto [d, want] : {std::pair{0.0f, 1.5f}, std::pair{10.25f, 0.75f}, std::pair{20.0f, 0.5f}}) {
        Pace q;
        const Obj Bq = q.block(q.record(c), 1, 0.0f);
        const float g[4] = {d, 0.0f, 0.0f, 0.0f};
        comp_entry(q.env(), Bq, g, 0.0f);
        EXPECT_EQ(Bq.f32(0x5C), want) << d;
    }
}

TEST(PaceComp, WithoutRowsOnlyProgressBumpAndTimeCount) {
    struct Case {
        float x, bump;
        float floor, rate, origin;
        float want;
    };
    // 1 + x^3 before the bump; the bump rises over c0..c1 = 0.2..0.4, holds to c2 = 0.6, falls to c3 = 0.8.
    const Case cases[] = {
        {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.125f},
        {0.3f, 0.5f, 0.0f, 0.0f, 0.0f, 1.027f + 0.25f},
        {0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.625f},
        {0.7f, -0.5f, 0.0f, 0.0f, 0.0f, 1.343f - 0.25f},
        {0.9f, 0.5f, 0.0f, 0.0f, 0.0f, 1.729f},
        {0.5f, 5.0f, 0.0f, 0.0f, 0.0f, 2.0f},    // at most 2
        {0.5f, -5.0f, 0.0f, 0.0f, 0.0f, 0.35f},  // at least 0.35
        {0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 1.125f * 0.75f},   // T = 1 - 0.25
        {0.5f, 0.0f, 0.9f, 1.0f, 0.0f, 1.125f * 0.9f},    // the time floor
        {0.5f, 0.0f, 0.0f, 1.0f, 10.0f, 1.125f},          // before the time origin: 1
    };
    for (const Case& c : cases) {
        Record r;
        r.bump = c.bump;
        r.corners[0] = 0.2f;
        r.corners[1] = 0.4f;
        r.corners[2] = 0.6f;
        r.corners[3] = 0.8f;
        r.floor = c.floor;
        r.rate = c.rate;
        r.origin = c.origin;
        Pace p;
        const Obj B = p.block(p.record(r), 1, 0.0f);
        const float gaps[4] = {};
        comp_entry(p.env(), B, gaps, c.x);
        EXPECT_NEAR(B.f32(0x64), c.want, 1e-5f) << c.x << " " << c.bump;
        EXPECT_EQ(B.f32(0x58), 1.0f);
        EXPECT_EQ(B.f32(0x5C), 1.0f);
        EXPECT_EQ(B.f32(0x60), 1.0f);
    }
    // Outside the progress window the progress term has no say.
    Record w;
    w.a = 0.6f;
    w.b = 0.8f;
    Pace p;
    const Obj B = p.block(p.record(w), 1, 0.0f);
    const float gaps[4] = {};
    comp_entry(p.env(), B, gaps, 0.5f);
    EXPECT_EQ(B.f32(0x64), 1.0f);
}

TEST(PaceComp, RecordsThatTheModuleNeverHasStopTheFrame) {
    Pace p;
    Record r;
    r.rows = {Row{}};
    const Obj R = p.record(r);
    const Obj B = p.block(R, 1, 0.0f);
    R.set_i32(0x10C, 4);  // a block has three faders
    const float gaps[4] = {};
    EXPECT_THROW(comp_entry(p.env(), B, gaps, 0.0f), SeqMissing);
    p.list({B}).set_i32(0x14, 5);  // the list holds four blocks
    EXPECT_THROW(compensate_update(p.env()), SeqMissing);
}

// Reactive record as Init leaves it: on, off counter -50.
struct Reactive : Bench {
    Obj Q, r;
    explicit Reactive(int mode) : Bench(mode) {
        Q = alloc(36);
        Q.set_i32(0x0C, -50);
        Q.set_u8(4, mode == 1 || mode == 2 ? 0 : 1);
        img.set_ptr(0x29B338, Q);
        r = player.at(0xDD0);
    }
    void inputs(float r0, float r1, float r2, float r3) {
        r.set_f32(0, r0);
        r.set_f32(4, r1);
        r.set_f32(8, r2);
        r.set_f32(12, r3);
    }
};

TEST(PaceComp, ReactiveOutputsFadeInEverySecondUpdate) {
    Reactive q(5);
    q.state(2);
    q.inputs(0.5f, 0.9f, 0.1f, -0.4f);
    exec_reactive(q.env(), 1u << 2);
    // The first update already fades in by 51 updates: u = 0.51.
    EXPECT_EQ(q.Q.i32(0), 1);
    EXPECT_EQ(q.Q.i32(8), 1);
    EXPECT_FLOAT_EQ(q.Q.f32(0x14), 0.51f * 0.5f);
    EXPECT_FLOAT_EQ(q.Q.f32(0x18), 0.51f * 0.6f + 0.3f);
    EXPECT_FLOAT_EQ(q.Q.f32(0x1C), 0.51f * -0.4f + 0.5f);
    EXPECT_FLOAT_EQ(q.Q.f32(0x20), -0.4f * 0.51f);
    EXPECT_EQ(q.Q.f32(0x10), -0.4f);
    // The second update leaves the outputs; the kick input is still remembered.
    q.inputs(0.9f, 0.0f, 0.0f, 0.1f);
    exec_reactive(q.env(), 1u << 2);
    EXPECT_FLOAT_EQ(q.Q.f32(0x14), 0.51f * 0.5f);
    EXPECT_EQ(q.Q.f32(0x10), 0.1f);
    // The third uses the larger kick of this and the previous input (0.1 then -0.05: 0.1), u = 0.53.
    q.inputs(3.0f, 3.0f, -3.0f, -0.05f);
    exec_reactive(q.env(), 1u << 2);
    EXPECT_EQ(q.Q.f32(0x14), 1.0f);   // limited to 1
    EXPECT_EQ(q.Q.f32(0x18), 1.0f);   // 0.53 x 2.7 + 0.3, limited
    EXPECT_EQ(q.Q.f32(0x1C), 0.0f);   // 0.53 x -3.5 + 0.5, limited
    EXPECT_FLOAT_EQ(q.Q.f32(0x20), 0.1f * 0.53f);
    // Fully faded in after 100 updates since the last update with on clear.
    for (int i = 0; i < 60; ++i) exec_reactive(q.env(), 1u << 2);
    EXPECT_FLOAT_EQ(q.Q.f32(0x1C), 0.0f);
    q.inputs(0.25f, 0.5f, 0.75f, 0.0f);
    exec_reactive(q.env(), 1u << 2);
    exec_reactive(q.env(), 1u << 2);
    EXPECT_EQ(q.Q.f32(0x14), 0.25f);
    EXPECT_EQ(q.Q.f32(0x1C), 0.75f);
}

TEST(PaceComp, ReactiveOnFollowsTheRaceStateAndMode) {
    struct Case {
        int mode, state;
        uint8_t before, want;
    };
    const Case cases[] = {
        {5, 1, 0, 1},  {5, 2, 0, 1},  {5, 3, 1, 0}, {5, 6, 1, 0}, {5, 8, 1, 0}, {5, 9, 1, 0}, {5, 10, 1, 0},
        {5, 0, 1, 1},  {5, 4, 0, 0},  {5, 5, 1, 1}, {5, 7, 0, 0},  // unchanged in 0, 4, 5, 7
        {1, 2, 1, 0},  {2, 1, 1, 0},  {0x22, 2, 1, 0},              // modes 1 and 2 by the low five bits
    };
    for (const Case& c : cases) {
        Reactive q(c.mode);
        q.Q.set_u8(4, c.before);
        exec_reactive(q.env(), 1u << c.state);
        EXPECT_EQ(q.Q.u8(4), c.want) << c.mode << " " << c.state;
    }
    // In mode 1 the outputs fade to their rest values and stay there.
    Reactive q(1);
    q.inputs(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < 300; ++i) exec_reactive(q.env(), 1u << 2);
    EXPECT_EQ(q.Q.f32(0x14), 0.0f);
    EXPECT_FLOAT_EQ(q.Q.f32(0x18), 0.3f);
    EXPECT_FLOAT_EQ(q.Q.f32(0x1C), 0.5f);
    EXPECT_EQ(q.Q.f32(0x20), 0.0f);
    // Without the record nothing happens (not even a read of the player car).
    Reactive none(5);
    none.img.set_ptr(0x29B338, Obj());
    none.img.set_ptr(rva::kPlayerCar, Obj());
    EXPECT_NO_THROW(exec_reactive(none.env(), 1u << 2));
}

}  // namespace
