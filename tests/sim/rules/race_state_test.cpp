#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/course/course_harness.h"
#include "sim/frame/seq_missing.h"
#include "sim/frame/seq_parts.h"
#include "sim/rules/race_state.h"

using namespace vl::sim;
using course_test::CourseImage;
using vl::test::CourseKit;
using vl::test::ModuleKit;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kStart = 5000.0f;  // every car's starting distance

// The rules' image state: configuration, player car, split-line table and the own link block.
struct Rules {
    CourseImage w{[](ModuleKit&, CourseKit&) {}};
    Obj img, cfg, player, S, own;
    const RulesEnv& env() { return w.world.rules; }

    Rules(int mode, std::vector<float> ends, std::vector<float> times) {
        img = w.img;
        cfg = w.alloc(1128);
        cfg.set_i32(0x70, mode);
        img.set_ptr(0x29B470, cfg);
        player = car(0x168);
        player.set_f32(0xAE4, 5000.0f);
        img.set_ptr(0x29B3E0, player);
        const int n = static_cast<int>(ends.size());
        S = w.alloc(64);
        S.set_i32(0, n);
        S.set_ptr(8, floats(ends));
        S.set_ptr(0x10, floats(times));
        S.set_ptr(0x20, floats(std::vector<float>(n, 0.0f)));
        S.set_i32(0x28, 1);
        img.set_ptr(0x29B3F8, S);
        own = w.alloc(652);
        img.set_ptr(0x29ADA0, own);
    }
    Obj floats(const std::vector<float>& v) {
        const Obj o = w.alloc(4 * v.size() + 4);
        for (size_t i = 0; i < v.size(); ++i) o.set_f32(4 * static_cast<int>(i), v[i]);
        return o;
    }
    // A car object whose start record hangs at start_at.
    Obj car(int start_at) {
        const Obj c = w.alloc(0xF00);
        const Obj s = w.alloc(0x30);
        s.set_f32(0x28, kStart);
        c.set_ptr(start_at, s);
        return c;
    }
    void progress(float p) { player.set_f32(0x958, kStart + p); }
    void step() { race_state_machine(env()); }
    int state() const { return img.i32(0x29B538); }
    float clock() const { return img.f32(0x29B4F8); }
    int steps_until(int s, int limit) {
        int n = 0;
        while (state() != s && n < limit) {
            step();
            ++n;
        }
        return n;
    }
};

TEST(RaceState, InitCountdownAndClock) {
    Rules r(5, {0.0f, 900000.0f}, {90.0f, 0.0f});
    r.img.clear(0x29B4FC, 0x29B590 - 0x29B4FC);
    for (uint32_t at = 0x29B53C; at < 0x29B54C; ++at) r.img.set_u8(at, 0x5A);
    r.img.set_u8(0x29B14F, 1);
    race_state_init(r.env(), true, 1, 5000000.0f);
    EXPECT_EQ(r.state(), 1);
    EXPECT_EQ(r.img.f32(0x29B540), 4.0f);
    EXPECT_EQ(r.clock(), 90.0f);
    EXPECT_EQ(r.img.f32(0x29B580), 5000000.0f);
    EXPECT_EQ(r.img.u8(0x29B54C), 1);
    EXPECT_EQ(r.img.u8(0x29B14F), 0);
    EXPECT_EQ(r.img.i32(0x29B548), 0);
    // The countdown runs 4 s, the clock waits for it.
    const int n = r.steps_until(2, 1000);
    EXPECT_GE(n, 240);
    EXPECT_LE(n, 241);
    EXPECT_EQ(r.clock(), 90.0f);
    EXPECT_EQ(r.img.i32(0x29B548), 1);
    r.step();
    EXPECT_EQ(r.clock(), 90.0f - kDt);
    // Without a countdown the clock starts at 3.
    Rules q(5, {0.0f, 900000.0f}, {90.0f, 0.0f});
    race_state_init(q.env(), false, 2, 1.0e7f);
    EXPECT_EQ(q.clock(), 3.0f);
    EXPECT_EQ(q.img.f32(0x29B540), 0.0f);
}

TEST(RaceState, TimeUpRollsOutThenStopsAndFreezes) {
    Rules r(5, {0.0f, 900000.0f}, {90.0f, 0.0f});
    race_state_init(r.env(), false, 2, 1.0e9f);
    r.img.set_f32(0x29B4F8, 2.5f * kDt);
    r.progress(1234.5f);
    EXPECT_EQ(r.steps_until(4, 10), 3);
    EXPECT_EQ(r.clock(), 0.0f);
    // Still rolling: 3.5 s in state 4.
    const int n = r.steps_until(5, 1000);
    EXPECT_GE(n, 210);
    EXPECT_LE(n, 211);
    EXPECT_EQ(r.img.u8(0x29B14F), 0);
    r.step();
    EXPECT_EQ(r.state(), 6);
    EXPECT_EQ(r.img.u8(0x29B14F), 1);
    EXPECT_EQ(r.img.f32(0x29B508), 1234.5f);
    EXPECT_EQ(r.img.f32(0x29B508), r.img.f32(0x29B550));
    EXPECT_EQ(r.own.f32(0x64), 1234.5f);  // frozen progress by link slot
    EXPECT_EQ(r.own.u8(0x74), 1);
    r.step();
    EXPECT_EQ(r.state(), 6);  // final
    // Slower than 1 km/h ends the roll at once.
    Rules s(5, {0.0f, 900000.0f}, {90.0f, 0.0f});
    race_state_init(s.env(), false, 2, 1.0e9f);
    s.img.set_f32(0x29B4F8, 0.0f);
    s.player.set_f32(0xAE4, 277.0f);
    s.step();
    EXPECT_EQ(s.state(), 4);
    s.step();
    EXPECT_EQ(s.state(), 5);
}

TEST(RaceState, SectionsSplitAndGrantTime) {
    Rules r(5, {0.0f, 1000.0f, 2000.0f}, {60.0f, 15.0f, 0.0f});
    race_state_init(r.env(), false, 2, 1.0e9f);
    const Obj S = r.S;
    r.progress(900.0f);
    exec_sections(r.env(), 1u << 2);
    EXPECT_EQ(S.i32(0x28), 1);
    // Equal to the section end is not past it.
    r.progress(1000.0f);
    exec_sections(r.env(), 1u << 2);
    EXPECT_EQ(S.i32(0x28), 1);
    const float elapsed = S.f32(0x18);
    r.progress(1100.0f);
    exec_sections(r.env(), 1u << 2);
    EXPECT_EQ(S.i32(0x28), 2);
    EXPECT_EQ(S.ptr(0x20).f32(4), kDt * 0.0f + elapsed);  // passed right at the previous frame's progress
    EXPECT_EQ(S.f32(0x30), 15.0f);
    EXPECT_EQ(S.f32(0x2C), 1100.0f);
    // Interpolated between two frames: 1900 -> 2100 passes 2000 half way.
    r.progress(1900.0f);
    exec_sections(r.env(), 1u << 2);
    const float before = S.f32(0x18);
    r.progress(2100.0f);
    exec_sections(r.env(), 1u << 2);
    EXPECT_EQ(S.ptr(0x20).f32(8), kDt * 0.5f + before);
    // All passed: the elapsed time stays at the last split.
    exec_sections(r.env(), 1u << 2);
    EXPECT_EQ(S.f32(0x18), S.ptr(0x20).f32(8));
    // Nothing in state 1.
    S.set_i32(0x28, 1);
    exec_sections(r.env(), 1u << 1);
    EXPECT_EQ(S.i32(0x28), 1);

    // The bonus reaches the clock on the next step in state 2, but stays pending in state 4.
    Rules q(5, {0.0f, 1000.0f, 2000.0f}, {60.0f, 15.0f, 0.0f});
    race_state_init(q.env(), false, 2, 1.0e9f);
    q.S.set_f32(0x30, 15.0f);
    q.step();
    EXPECT_EQ(q.clock(), (3.0f - kDt) + 15.0f);
    EXPECT_EQ(q.S.f32(0x30), 0.0f);
    q.img.set_i32(0x29B538, 4);
    q.S.set_f32(0x30, 15.0f);
    q.img.set_f32(0x29B4F8, 0.0f);
    q.step();
    EXPECT_EQ(q.S.f32(0x30), 15.0f);
    EXPECT_EQ(q.clock(), 0.0f);
}

TEST(RaceState, GoalWallAndDistanceLimit) {
    // Goal by the section index: 2 -> 7 (freezing), then 8.
    Rules r(5, {0.0f, 1000.0f}, {60.0f, 0.0f});
    race_state_init(r.env(), false, 2, 1.0e9f);
    r.S.set_i32(0x28, 2);
    r.progress(1000.5f);
    r.step();
    EXPECT_EQ(r.state(), 7);
    EXPECT_EQ(r.img.u8(0x29B14F), 1);
    EXPECT_EQ(r.img.f32(0x29B53C), 0.0f);
    r.step();
    EXPECT_EQ(r.state(), 8);
    EXPECT_EQ(r.img.i32(0x29B584), 2);  // the state before the previous one
    // Wall retirement after 4 s of wall contact, only when enabled.
    for (const bool retire : {true, false}) {
        Rules w(5, {0.0f, 900000.0f}, {60.0f, 0.0f});
        race_state_init(w.env(), retire, 2, 1.0e9f);
        w.img.set_f32(0x29B4F8, 1000.0f);
        w.img.set_u8(0x29B501, 1);
        const int n = w.steps_until(3, 300);
        if (retire) {
            EXPECT_GE(n, 240);
            EXPECT_LE(n, 241);
        } else {
            EXPECT_EQ(w.state(), 2);
        }
    }
    // Past the distance limit.
    Rules d(5, {0.0f, 900000.0f}, {60.0f, 0.0f});
    race_state_init(d.env(), false, 2, 5000.0f);
    d.progress(5000.0f);
    d.step();
    EXPECT_EQ(d.state(), 2);
    d.progress(5000.5f);
    d.step();
    EXPECT_EQ(d.state(), 10);
}

TEST(RaceState, OpponentsPassingTheGoalByMode) {
    struct Case {
        int mode;
        uint32_t slot;  // where the opponent hangs
        int start_at;
        int progress_at;
        int want;
    };
    for (const Case& c : {Case{3, 0x29B438, 0x100, 0x768, 7}, Case{6, 0x29ADB8, 0x5E8, 0x4E8, 2}, Case{7, 0x29B420, 0x170, 0x960, 2}}) {
        SCOPED_TRACE(c.mode);
        Rules r(c.mode, {0.0f, 1000.0f}, {60.0f, 0.0f});
        race_state_init(r.env(), false, 2, 1.0e9f);
        r.img.set_f32(0x29B4F8, 100.0f);
        const Obj opp = r.car(c.start_at);
        opp.set_f32(c.progress_at, kStart + 1000.5f);
        r.img.set_ptr(c.slot, opp);
        r.progress(500.0f);
        r.step();
        EXPECT_EQ(r.state(), c.want);
        EXPECT_EQ(r.img.f32(0x29B554), 1000.5f);
        EXPECT_EQ(r.img.i32(0x29B560), 1);  // the opponent leads
        EXPECT_EQ(r.img.i32(0x29B570), 1);
        // Mode 6 freezes the result when the target passes the goal, without ending the race.
        EXPECT_EQ(r.img.u8(0x29B14F), c.mode == 7 ? 0 : 1);
    }
    // A finished rival (u8 +8) no longer counts, and the player ahead of it sets the goal-pass flag.
    Rules r(3, {0.0f, 1000.0f}, {60.0f, 0.0f});
    race_state_init(r.env(), false, 2, 1.0e9f);
    r.img.set_f32(0x29B4F8, 100.0f);
    const Obj rival = r.car(0x100);
    rival.set_f32(0x768, kStart + 900.0f);
    rival.set_u8(8, 1);
    r.img.set_ptr(0x29B438, rival);
    r.S.set_i32(0x28, 2);
    r.progress(1000.5f);
    r.step();
    EXPECT_EQ(r.state(), 7);
    EXPECT_EQ(r.img.f32(0x29B554), 0.0f);
    EXPECT_EQ(r.img.u8(0x29B503), 1);
}

TEST(RaceState, RankOrderTiesAndSlots) {
    Rules r(7, {0.0f, 1.0e6f}, {60.0f, 0.0f});
    alignas(8) uint8_t block[48] = {};
    const Obj b(static_cast<void*>(block));
    struct Case {
        float p[4];
        int order[4];
    };
    for (const Case& c : {Case{{5, 5, 5, 5}, {0, 1, 2, 3}}, Case{{1, 4, 3, 2}, {1, 2, 3, 0}},
                          Case{{2, 2, 9, 2}, {2, 0, 1, 3}}, Case{{-1, 0, 0, -1}, {1, 2, 0, 3}}}) {
        for (int k = 0; k < 4; ++k) b.set_f32(4 * k, c.p[k]);
        rank_sort(r.env(), block);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(b.i32(0x10 + 4 * k), c.order[k]) << k;
            EXPECT_EQ(b.i32(0x20 + 4 * c.order[k]), k);
        }
    }
    // With link peers, equal progress is ordered by link slot: an entry goes before another whose slot is lower.
    r.img.set_i32(0x29AD98, 2);       // own slot
    r.img.set_i32(0x29ADB0, 2);       // two peers
    peer_block(r.img, 0).set_i32(0x7B8, 3);
    peer_block(r.img, 1).set_i32(0x7B8, 0);
    for (int k = 0; k < 4; ++k) b.set_f32(4 * k, k == 3 ? 1.0f : 7.0f);
    rank_sort(r.env(), block);
    EXPECT_EQ(b.i32(0x10), 1);  // slot 3
    EXPECT_EQ(b.i32(0x14), 0);  // own slot 2
    EXPECT_EQ(b.i32(0x18), 2);  // slot 0
    EXPECT_EQ(b.i32(0x1C), 3);
}

TEST(RaceState, LinkPlayWaitsForPeersAndAveragesTheResult) {
    Rules r(4, {0.0f, 1000.0f}, {60.0f, 0.0f});
    race_state_init(r.env(), false, 2, 1.0e9f);
    r.img.set_i32(0x29AD98, 1);
    r.img.set_i32(0x29ADB0, 1);
    const Obj peer = peer_block(r.img, 0);
    peer.set_i32(0x7B8, 3);
    peer.set_i32(0x558, 2);
    const Obj link = r.car(0xD0);  // the peer's car
    const Obj rec = r.w.alloc(0x50);
    link.set_ptr(0x298, rec);
    link.set_u8(8, 1);
    rec.set_f32(0x40, kStart + 700.0f);
    r.img.set_ptr(0x29B400, link);
    // Time up and stopped: wait in 5 for the peer, but go to 7 on the goal meanwhile.
    r.img.set_i32(0x29B538, 5);
    r.progress(500.0f);
    r.step();
    EXPECT_EQ(r.state(), 5);
    peer.set_i32(0x558, 6);
    r.step();
    EXPECT_EQ(r.state(), 6);
    // Goal: 7 until the peer has finished, then 8 with the progress averaged over the machines' views.
    Rules g(4, {0.0f, 1000.0f}, {60.0f, 0.0f});
    race_state_init(g.env(), false, 2, 1.0e9f);
    g.img.set_i32(0x29AD98, 1);
    g.img.set_i32(0x29ADB0, 1);
    const Obj gp = peer_block(g.img, 0);
    gp.set_i32(0x7B8, 3);
    g.img.set_i32(0x29B538, 5);
    g.S.set_i32(0x28, 2);
    g.progress(1200.0f);
    g.step();
    EXPECT_EQ(g.state(), 7);
    EXPECT_EQ(g.img.f32(0x29B508), 1200.0f);
    g.step();
    EXPECT_EQ(g.state(), 7);
    // The peer saw the player (slot 1) at 1100 and itself (slot 3) at 900.
    gp.set_f32(0x584 + 4 * 1, 1100.0f);
    gp.set_f32(0x584 + 4 * 3, 900.0f);
    gp.set_u8(0x594, 1);
    g.step();
    EXPECT_EQ(g.state(), 8);
    const float half = 1.0f / 2.0f;
    EXPECT_EQ(g.img.f32(0x29B508), (1200.0f + 1100.0f) * half);
    EXPECT_EQ(g.img.f32(0x29B50C), (0.0f + 900.0f) * half);
    // The frozen progress goes out by link slot.
    EXPECT_EQ(g.own.f32(0x64 + 4 * 1), g.img.f32(0x29B508));
    EXPECT_EQ(g.own.f32(0x64 + 4 * 3), g.img.f32(0x29B50C));
    // Slots outside the module's four stop the native race.
    g.img.set_i32(0x29AD98, 4);
    EXPECT_THROW(g.step(), SeqMissing);
}

TEST(RaceState, FrameTailAndStoryRecord) {
    Rules r(3, {0.0f, 50000.0f}, {60.0f, 0.0f});
    race_state_init(r.env(), false, 2, 1.0e9f);
    r.img.set_u8(0x29B500, 1);
    r.img.set_u8(0x29B501, 0);
    r.player.set_u8(0xADD, 1);
    r.player.set_f32(0x958, 4321.0f);
    const Obj rival = r.car(0x100);
    rival.set_f32(0x768, 6000.0f);
    r.img.set_ptr(0x29B438, rival);
    const Obj done = r.car(0x100);
    done.set_f32(0x768, 7000.0f);
    done.set_u8(0x945, 1);
    r.img.set_ptr(0x29B440, done);
    const Obj target = r.car(0x5E8);
    target.set_i32(0x1C, 5);
    target.set_i32(0x38, 3);
    target.set_f32(0xF8, 11.5f);  // below (5 - 1) x 3
    target.set_i32(0x4E8, 0x1234);
    r.img.set_ptr(0x29ADB8, target);
    exec_frame_tail(r.env());
    EXPECT_EQ(r.img.u8(0x29B502), 0);
    EXPECT_EQ(r.img.u8(0x29B501), 1);
    EXPECT_EQ(r.img.u8(0x29B500), 1);
    EXPECT_EQ(r.player.f32(0x30C), 4321.0f);
    EXPECT_EQ(rival.f32(0x2A4), 6000.0f);
    EXPECT_EQ(done.f32(0x2A4), 0.0f);
    EXPECT_EQ(target.i32(0x78C), 0x1234);

    const Obj story = r.w.alloc(84);
    r.img.set_ptr(0x29B350, story);
    r.img.set_f32(0x29B01C, 1000.0f);
    r.player.set_u8(0xC0, 1);
    r.player.set_i32(0xC4, 3);
    exec_story(r.env(), 1u << 2);
    EXPECT_EQ(story.f32(4), (4321.0f - 1000.0f) * 0.001f);
    EXPECT_EQ(story.f32(8), (6000.0f - 1000.0f) * 0.001f);
    EXPECT_EQ(story.i32(0x18), 3);
    EXPECT_EQ(story.u8(0x3C), 0);
    // At the goal, once: the player leads in the frozen order.
    r.img.set_i32(0x29B518, 0);
    r.img.set_i32(0x29B51C, 2);
    r.img.set_u8(0x29B503, 1);
    exec_story(r.env(), 1u << 8);
    EXPECT_EQ(story.u8(0x3C), 1);
    EXPECT_EQ(story.u8(0x3D), 1);
    EXPECT_EQ(story.i32(0x44), 2);
    r.img.set_i32(0x29B51C, 3);
    exec_story(r.env(), 1u << 8);
    EXPECT_EQ(story.i32(0x44), 2);
}

TEST(RaceState, CallTableCarriesTheRules) {
    const SeqParts& p = native_seq_parts();
    EXPECT_EQ(p.race_state_machine, &race_state_machine);
    EXPECT_EQ(p.exec_sections, &exec_sections);
    EXPECT_EQ(p.race_state_init, &race_state_init);
}

}  // namespace
