#include <gtest/gtest.h>

#include <vector>

#include "course_harness.h"
#include "sim/course/junction.h"
#include "sim/frame/seq_parts.h"

using namespace vl::sim;
using course_test::CourseImage;
using vl::test::CourseArea;
using vl::test::CourseKit;
using vl::test::ModuleKit;

namespace {

constexpr uint32_t kFixedT = CourseKit::kFixedTable;

std::vector<int> areas_of(Obj J) {
    std::vector<int> out;
    for (int i = 0; i < J.i32(16); ++i) out.push_back(CourseImage::number(J.ptr(8).ptr(8 * i)));
    return out;
}

// The fork graph with a fixed route to the fork, the player's tracker on a chosen entry of it and the own link
// block. Area 8 leads back to the fork, so that an extended route ends on an area. The player car's tracker
// fields are set directly (the junction code reads only those).
struct Fork {
    CourseImage w;
    Obj img, J, car, own, cfg;
    explicit Fork(std::function<void(ModuleKit&, CourseKit&)> more = {})
        : w([&](ModuleKit& k, CourseKit& c) {
              course_test::add_graph(c);
              k.put_ptr(CourseKit::area_rva(8) + 0x28, CourseKit::area_rva(4));
              if (more) more(k, c);
          }) {
        img = w.img;
        J = w.list_proc(kFixedT, {9, 1, 2, 3, 4});
        img.set_ptr(jct_rva::kFixedProc, J);
        car = w.alloc(0xB00);
        img.set_ptr(0x29B3E0, car);
        own = w.alloc(652);
        img.set_ptr(0x29ADA0, own);
        cfg = w.alloc(1128);
        img.set_ptr(0x29B470, cfg);
        img.set_i32(jct_rva::kState, 1);
        on(J, 4, 4, 1000000.0f);
    }
    // The player on entry index of processor P, standing on area a whose start is at base.
    void on(Obj P, int a, int index, float base) {
        car.set_ptr(0x910, P);
        car.set_ptr(0x918, w.area(a));
        car.set_i32(0x920, index);
        car.set_f32(0x908, base);
    }
    void at(float distance, float lateral) {
        car.set_f32(0x958, distance);
        car.set_f32(0x954, lateral);
        car.set_f32(0x964, -5000.0f);
        car.set_f32(0x968, 5000.0f);
    }
    float line() const { return 1000000.0f + w.area(4).f32(0x54); }
    const RulesEnv& env() { return w.world.rules; }
};

TEST(Junction, AdvanceFollowsSuccessorsToTheNextFork) {
    Fork f;
    jct_advance(f.J, true);
    EXPECT_EQ(areas_of(f.J), (std::vector<int>{9, 1, 2, 3, 4, 6, 7, 8, 4}));
    jct_advance(f.J, false);
    EXPECT_EQ(areas_of(f.J), (std::vector<int>{9, 1, 2, 3, 4, 6, 7, 8, 4, 5, 7, 8, 4}));
    const Obj ended = f.w.list_proc(kFixedT, {9, 1, 2, 0});
    jct_advance(ended, false);  // a list that ended on no area stays ended
    EXPECT_EQ(ended.i32(16), 4);
    const Obj g = f.w.list_proc(kFixedT, {9, 1, 2, 3, 4});
    jct_advance(g, false);
    EXPECT_EQ(areas_of(g)[5], 5);
    g.set_i32(16, 96);
    jct_advance(g, true);
    EXPECT_EQ(g.i32(16), 96);
}

TEST(Junction, ForkDecidedTheFrameAfterTheLineThenWatchingAgain) {
    for (const float lateral : {1000.0f, -1000.0f}) {
        SCOPED_TRACE(lateral);
        Fork f;
        f.at(f.line() - 10.0f, lateral);
        jct_update(f.env());
        EXPECT_EQ(f.img.i32(jct_rva::kState), 1);
        EXPECT_EQ(f.own.i32(0x60), 1);
        f.at(f.line() + 5.0f, lateral);
        jct_update(f.env());
        EXPECT_EQ(f.img.i32(jct_rva::kState), 2);
        EXPECT_EQ(f.own.i32(0x60), 2);
        EXPECT_EQ(f.own.f32(0x3C), f.line() + 5.0f);
        EXPECT_EQ(f.own.f32(0x5C), f.line());
        EXPECT_EQ(f.J.i32(16), 5);
        jct_update(f.env());
        EXPECT_EQ(f.img.i32(jct_rva::kState), 3);
        EXPECT_EQ(f.own.i32(0x60), 3);
        // Right of the centre (intent 0.2 > the decide value 0 of area 4): successor 1.
        EXPECT_EQ(areas_of(f.J)[5], lateral > 0 ? 6 : 5);
        jct_update(f.env());
        EXPECT_EQ(f.img.i32(jct_rva::kState), 1);
        EXPECT_EQ(f.own.i32(0x60), 1);
    }
}

TEST(Junction, LinkedMachinesAgreeAndATieKeepsTheLowerSlot) {
    Fork f;
    f.img.set_i32(0x29AD98, 2);  // own slot
    f.img.set_i32(0x29ADB0, 1);
    const Obj peer = f.img.at(0x29B670);
    peer.set_i32(0x7B8, 0);
    const Obj link = f.w.alloc(0x300), rec = f.w.alloc(0x50);
    link.set_u8(8, 1);
    link.set_ptr(0x298, rec);
    f.img.set_ptr(0x29B400, link);
    const float p = f.line() + 5.0f;
    rec.set_f32(0x40, p);        // the peer's car, as seen here: level with the player
    f.at(p, 4000.0f);            // far right: intent 0.8
    peer.set_f32(0x55C + 0, p);  // the peer's sample: positions by slot, then intents by slot
    peer.set_f32(0x55C + 8, p);
    peer.set_f32(0x56C + 0, -0.8f);
    jct_update(f.env());
    EXPECT_EQ(f.img.i32(jct_rva::kState), 2);
    // Waits while the peer has not seen the line.
    peer.set_i32(0x580, 1);
    jct_update(f.env());
    EXPECT_EQ(f.own.i32(0x60), 2);
    peer.set_i32(0x580, 2);
    jct_update(f.env());
    EXPECT_EQ(f.own.i32(0x60), 3);
    // Slots 0 and 2 tie; slot 0 leads, whose averaged intent (0 - 0.8) / 2 is left: successor 0.
    EXPECT_EQ(areas_of(f.J)[5], 5);
    // Back to watching only when the peer has moved on too.
    jct_update(f.env());
    EXPECT_EQ(f.own.i32(0x60), 3);
    peer.set_i32(0x580, 1);
    jct_update(f.env());
    EXPECT_EQ(f.own.i32(0x60), 1);
}

TEST(Junction, NearTheGoalTheRouteClosesOnTheEndChoice) {
    for (const int choice : {1, 0}) {
        Fork f;
        const Obj S = f.w.alloc(64), ends = f.w.alloc(8);
        ends.set_f32(4, f.line() + 499000.0f);
        S.set_i32(0, 2);
        S.set_ptr(8, ends);
        f.img.set_ptr(0x29B3F8, S);
        f.img.set_u32(jct_rva::kEndChoice, 0x12340 | choice);
        f.at(f.line() - 100000.0f, 0.0f);
        jct_update(f.env());
        EXPECT_EQ(f.img.u8(jct_rva::kClosed), 1);
        EXPECT_EQ(areas_of(f.J)[5], choice ? 6 : 5);
        alignas(8) uint8_t out[36];
        EXPECT_FALSE(get_info_jct_decide_line(f.env(), out));
    }
    Fork far;
    const Obj S = far.w.alloc(64), ends = far.w.alloc(8);
    ends.set_f32(4, far.line() + 500000.0f);
    S.set_i32(0, 2);
    S.set_ptr(8, ends);
    far.img.set_ptr(0x29B3F8, S);
    far.at(far.line() - 100000.0f, 0.0f);
    jct_update(far.env());
    EXPECT_EQ(far.img.u8(jct_rva::kClosed), 0);
}

TEST(Junction, BranchRouteCursorChoice) {
    Fork f;
    const Obj B = f.w.branch_proc();
    f.img.set_ptr(jct_rva::kBranchProc, B);
    struct Case {
        int area, index;
        float d, lateral;
        int want;
    };
    const float len4 = course_test::graph_length(4);
    for (const Case& c : {Case{4, 0, len4 - 100000.0f, 10.0f, 2}, Case{4, 0, len4 - 100000.0f, -10.0f, 1},
                          Case{4, 1, len4 - 100000.0f, 10.0f, 1}, Case{5, 0, len4 - 100000.0f, 10.0f, 1},
                          Case{7, 0, 100000.0f, 5.0f, 8}, Case{7, 0, 100000.0f, -5.0f, 4}, Case{4, 0, 100000.0f, 5.0f, 4},
                          Case{7, 8, 100000.0f, -5.0f, 8}, Case{4, 2, 200000.0f, 5.0f, 0}}) {
        f.on(B, c.area, c.index, 3000000.0f);
        f.car.set_f32(0x958, 3000000.0f + c.d);
        f.car.set_f32(0x950, c.lateral);
        branch_choice(f.env());
        EXPECT_EQ(f.car.i32(0x920), c.want) << c.area << " " << c.index << " " << c.d;
    }
    // tracker_branch: which successor the route's next area is.
    const Obj T = f.car.at(0x788);
    f.on(f.w.list_proc(kFixedT, {9, 1, 2, 3, 4, 6}), 4, 4, 0.0f);
    EXPECT_EQ(tracker_branch(f.env(), T), 3);
    f.on(f.w.list_proc(kFixedT, {9, 1, 2, 3, 4, 5}), 4, 4, 0.0f);
    EXPECT_EQ(tracker_branch(f.env(), T), 2);
    f.on(f.J, 4, 4, 0.0f);
    EXPECT_EQ(tracker_branch(f.env(), T), 2);
}

TEST(Junction, ForkSelectionRecord) {
    Fork f;
    alignas(8) uint8_t out[16];
    const Obj o(static_cast<void*>(out));
    const float base = 1000000.0f;
    f.at(base + 2500.0f, 0.0f);
    ASSERT_TRUE(get_2d_info_jct_select(f.env(), out));
    EXPECT_EQ(o.i32(4), 5);
    EXPECT_EQ(o.i32(8), 6);
    // No next area yet: the distance to the decide line and whether line B is passed.
    EXPECT_EQ(o.f32(0xC), (base + f.w.area(4).f32(0x54)) - (base + 2500.0f));
    EXPECT_EQ(o.i32(0), 0);
    f.at(base + f.w.area(4).f32(0x5C) + 1.0f, 0.0f);
    get_2d_info_jct_select(f.env(), out);
    EXPECT_EQ(o.i32(0), 1);
    // Decided: which successor comes next, 0 once the route is closed.
    jct_advance(f.J, true);
    get_2d_info_jct_select(f.env(), out);
    EXPECT_EQ(o.i32(0), 3);
    EXPECT_EQ(o.f32(0xC), 0.0f);
    f.img.set_u8(jct_rva::kClosed, 1);
    get_2d_info_jct_select(f.env(), out);
    EXPECT_EQ(o.i32(0), 0);
    // No fork here.
    f.on(f.J, 3, 3, 0.0f);
    get_2d_info_jct_select(f.env(), out);
    EXPECT_EQ(o.i32(0), 0);
    EXPECT_EQ(o.i32(4), 0);
    f.img.set_ptr(jct_rva::kFixedProc, Obj());
    EXPECT_FALSE(get_2d_info_jct_select(f.env(), out));
}

TEST(Junction, BlockRecordFromTheListsOrTheLinks) {
    Fork f([](ModuleKit&, CourseKit& c) {
        c.add_blocks(0, {{3, 0, 0}, {2, 41, 0}});
        c.add_blocks(2, {{2, 0, 42}});
    });
    alignas(8) uint8_t out[8];
    const Obj o(static_cast<void*>(out));
    f.cfg.set_i32(0x38, 2);
    const float half = course_test::graph_length(2) * 0.5f;
    f.on(f.J, 2, 2, 0.0f);
    f.at(half - 1.0f, 0.0f);
    ASSERT_TRUE(get_info_jct_block_disp(f.env(), out));
    EXPECT_EQ(o.i32(0), 41);
    EXPECT_EQ(o.i32(4), 0);
    f.at(half, 0.0f);
    get_info_jct_block_disp(f.env(), out);
    EXPECT_EQ(o.i32(0), 0);
    EXPECT_EQ(o.i32(4), 42);
    // Another variant has no second-half block: the links decide (area 2 has none to show).
    f.cfg.set_i32(0x38, 1);
    get_info_jct_block_disp(f.env(), out);
    EXPECT_EQ(o.i32(4), 0);
    // From the links: entering a merge shows the block of the other predecessor, leaving a fork the block of
    // the successor not taken.
    const Obj route = f.w.list_proc(kFixedT, {9, 1, 2, 3, 4, 6, 7, 8});
    f.on(route, 7, 6, 0.0f);
    get_info_jct_block_disp(f.env(), out);
    EXPECT_EQ(o.i32(0), f.w.area(5).i32(0x3C));
    EXPECT_EQ(o.i32(4), 0);
    f.on(route, 4, 4, 0.0f);
    get_info_jct_block_disp(f.env(), out);
    EXPECT_EQ(o.i32(0), 0);
    EXPECT_EQ(o.i32(4), f.w.area(5).i32(0x38));
    f.img.set_ptr(0x29B3E0, Obj());
    o.set_u32(0, 7);
    EXPECT_FALSE(get_info_jct_block_disp(f.env(), out));
    EXPECT_EQ(o.u32(0), 0u);
}

TEST(Junction, DecideLineRecord) {
    CourseImage w([](ModuleKit&, CourseKit& c) {
        CourseArea a;
        a.number = 1;
        a.length = 40960.0f;
        a.segments = vl::test::straight_segments(10, 4096.0f, 0, 0, 1, 0, -5250.0f, 4750.0f, 1000.0f, 0.0625f, 0.03125f);
        a.line_a = 10240.0f;  // half way from segment 2 to 3
        a.decide = 0.5f;
        c.add_area(a);
    });
    const Obj J = w.list_proc(kFixedT, {1});
    w.img.set_ptr(jct_rva::kFixedProc, J);
    const Obj car = w.alloc(0xB00);
    w.img.set_ptr(0x29B3E0, car);
    car.set_i32(0x920, 0);
    alignas(8) uint8_t out[36];
    const Obj o(static_cast<void*>(out));
    ASSERT_TRUE(get_info_jct_decide_line(w.world.rules, out));
    const float h = 1000.0f + 0.0625f * 10240.0f;
    const float left[3] = {5250.0f, h + 0.03125f * -5250.0f, 10240.0f};
    const float right[3] = {-4750.0f, h + 0.03125f * 4750.0f, 10240.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(o.f32(4 * i), left[i] * 0.01f, 1e-4) << i;
        EXPECT_NEAR(o.f32(12 + 4 * i), right[i] * 0.01f, 1e-4) << i;
        // (a + 1) / 2 = 0.75 of the way from the left point to the right one.
        EXPECT_NEAR(o.f32(24 + 4 * i), (left[i] + (right[i] - left[i]) * 0.75f) * 0.01f, 1e-4) << i;
    }
    car.set_i32(0x920, 1);
    EXPECT_FALSE(get_info_jct_decide_line(w.world.rules, out));
    car.set_i32(0x920, 0);
    w.img.set_u8(jct_rva::kClosed, 1);
    EXPECT_FALSE(get_info_jct_decide_line(w.world.rules, out));
}

TEST(Junction, CallTableCarriesTheJunctionRecords) {
    const SeqParts& p = native_seq_parts();
    EXPECT_EQ(p.get_2d_info_jct_select, &get_2d_info_jct_select);
    EXPECT_EQ(p.get_info_jct_block_disp, &get_info_jct_block_disp);
    EXPECT_EQ(p.get_info_jct_decide_line, &get_info_jct_decide_line);
}

}  // namespace
