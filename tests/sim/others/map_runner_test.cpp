#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../course/course_harness.h"
#include "sim/car/car_camera.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/module_math.h"
#include "sim/frame/numerics.h"
#include "sim/frame/seq_parts.h"
#include "sim/others/map_runner.h"

using namespace vl::sim;
using course_test::CourseImage;
using vl::test::CourseArea;
using vl::test::CourseKit;
using vl::test::ModuleKit;

namespace {

constexpr float kLen = 40960.0f;

// Areas 1..3 straight along c0, rising with the distance.
void straight_course(CourseKit& c) {
    for (int n = 1; n <= 3; ++n) {
        CourseArea a;
        a.number = n;
        a.length = kLen;
        const float start = kLen * static_cast<float>(n - 1);
        a.segments = vl::test::straight_segments(10, 4096.0f, start, 0.0f, 1.0f, 0.0f, -5250.0f, 4750.0f,
                                                 1000.0f + 0.0625f * start, 0.0625f, 0.03125f);
        a.links[0] = n - 1;
        a.links[2] = n < 3 ? n + 1 : 0;
        c.add_area(a);
    }
}

struct Runner {
    CourseImage w{[](ModuleKit&, CourseKit& c) { straight_course(c); }};
    Obj runner;
    Runner() {
        runner = w.alloc(kMapRunnerBytes);
        map_runner_ctor(runner);
        runner.set_ptr(0x190, w.list_proc(CourseKit::kListedTable, {1, 2, 3}));
    }
};

TEST(MapRunner, StartPlacesTheMarkerAndKeepsItsSlots) {
    Runner r;
    const Obj m = r.runner;
    m.set_i32(0x000, 9);
    map_runner_start(m, r.w.area(2), 6000.0f, r.w.img);
    const Obj tr = m.at(0x008);
    EXPECT_EQ(m.i32(0x000), 0);
    EXPECT_EQ(tr.ptr(trk::kCursor), r.w.area(2));
    EXPECT_EQ(m.f32(0x208), tr.f32(trk::kDistance));
    EXPECT_NEAR(m.f32(0x208), 6000.0f, 0.5f);  // counted from the location record's area start (0)
    EXPECT_EQ(m.f32(0x20C), tr.f32(trk::kLateral));
    EXPECT_EQ(m.u16(0x210), tr.u16(trk::kHeading) ^ 0x8000u);
    const float offsets[4] = {-8100.0f, -2700.0f, 2700.0f, 8100.0f};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m.f32(0x214 + 4 * k), offsets[k]);
        // World (x, y, z) of the start: the course plane's second axis, the height, the first axis.
        EXPECT_EQ(m.f32(0x224 + 12 * k), tr.f32(trk::kPosition + 4));
        EXPECT_EQ(m.f32(0x228 + 12 * k), tr.f32(trk::kHeight));
        EXPECT_EQ(m.f32(0x22C + 12 * k), tr.f32(trk::kPosition));
    }
    EXPECT_NEAR(m.f32(0x22C), kLen + 6000.0f, 0.5f);  // area 2 lies one length along c0
    EXPECT_GT(m.f32(0x228), 1000.0f);  // on the rising road, not at 0
}

TEST(MapRunner, DisplayScaleFollowsTheCounterAndTheHighlightedSlot) {
    Runner r;
    const Obj m = r.runner;
    map_runner_start(m, r.w.area(1), 12000.0f, r.w.img);
    for (int k = 0; k < 4; ++k) m.set_f32(0x224 + 12 * k, 1000.0f * static_cast<float>(k + 1));  // slots apart
    m.set_i16(0x200, 0x2000);  // an eighth of a turn
    const float a = static_cast<float>(static_cast<int16_t>(0x2000)) * fp::kUnitsToRad;
    const float c = fp::cosf_(a), s = fp::sinf_(a);
    struct Case {
        int32_t n, g;
        float scale;
    };
    const Case cases[] = {
        {0, 0, 0.33f},  {1, 1, 0.33f},  {2, 1, 0.15f},   // slot and counter agree only at the highlighted slot
        {5, 1, 0.15f},                                   // 5 / 4 = 1, but (5 / 12) x 3 = 0
        {12, 0, 0.33f}, {13, 1, 0.33f}, {16, 0, 0.15f},  // the next round of twelve
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.n);
        m.set_i32(0x000, k.n);
        m.set_i32(0x004, k.g);
        std::vector<uint8_t> disp(364, 0xAB);
        map_runner_disp(m, disp.data());
        const Obj o(disp.data());
        EXPECT_EQ(o.u8(0x004), 1);
        EXPECT_EQ(o.u8(0x000), 0xAB);  // bytes the record does not own keep the fill
        for (int b = 0; b < 5; ++b) {
            const Obj blk = o.at(0x08 + 0x40 * b);
            EXPECT_EQ(blk.f32(0), fp::mul(c, k.scale));
            EXPECT_EQ(blk.f32(8), fp::mul(-s, k.scale));
            EXPECT_EQ(blk.f32(20), k.scale);
            EXPECT_EQ(blk.f32(32), fp::mul(s, k.scale));
            for (int i : {12, 28, 44}) EXPECT_EQ(blk.f32(i), 0.0f);
            const int slot = k.n % 4;
            EXPECT_EQ(blk.f32(48), fp::mul(1000.0f * static_cast<float>(slot + 1), 0.01f));
            EXPECT_EQ(blk.f32(52), fp::mul(m.f32(0x228 + 12 * slot), 0.01f));
            EXPECT_EQ(blk.f32(60), 1.0f);
        }
        for (int i = 0x148; i < 0x16A; ++i) EXPECT_EQ(o.u8(i), 0) << i;
    }
}

// The camera record is the inverse of the pose that looks at the start place from 80 m behind and 21 m up.
TEST(MapRunner, CameraLooksAtTheStartPlace) {
    Runner r;
    const Obj m = r.runner;
    map_runner_start(m, r.w.area(1), 12000.0f, r.w.img);
    m.set_u16(0x210, 0x1800);
    uint8_t out[80];
    std::memset(out, 0xAB, sizeof out);
    map_runner_camera(m, out);
    const float a = static_cast<float>(0x1800) * fp::kUnitsToRad;
    const float s = fp::sinf_(a), c = fp::cosf_(a);
    const float x = (m.f32(0x1CC) + s * 8000.0f) * 0.01f, y = (m.f32(0x1EC) + 2100.0f) * 0.01f,
                z = (c * 8000.0f + m.f32(0x1C8)) * 0.01f;
    const float pose[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, x, y, z, 1};
    float view[16];
    std::memcpy(view, out, 64);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += view[4 * i + k] * pose[4 * k + j];
            EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-3f) << i << "," << j;
        }
    const float tail[4] = {1.2740903f, 5.0f, 0.0f, 0.0f};
    EXPECT_EQ(std::memcmp(out + 64, tail, 16), 0);
}

// With a map runner in the image the native getters answer from it; without one they use the player car.
TEST(MapRunner, GettersAnswerFromTheRunner) {
    Runner r;
    const Obj m = r.runner;
    map_runner_start(m, r.w.area(1), 12000.0f, r.w.img);
    r.w.img.set_ptr(kMapRunnerRva, m);
    const SeqParts& parts = native_seq_parts();
    uint8_t got[364], want[364], effect[0x100];
    std::memset(got, 0, sizeof got);
    std::memset(want, 0, sizeof want);
    ASSERT_TRUE(parts.get_my_car_disp(r.w.world, got, effect));
    map_runner_disp(m, want);
    EXPECT_EQ(std::memcmp(got, want, sizeof got), 0);
    uint8_t cam[80], cam_want[80];
    ASSERT_TRUE(parts.get_car_camera(r.w.world, cam));
    map_runner_camera(m, cam_want);
    EXPECT_EQ(std::memcmp(cam, cam_want, sizeof cam), 0);
    // Without the runner and without a player car there is nothing to show.
    r.w.img.set_ptr(kMapRunnerRva, Obj());
    EXPECT_FALSE(parts.get_my_car_disp(r.w.world, got, effect));
    EXPECT_FALSE(parts.get_car_camera(r.w.world, cam));
}

}  // namespace
