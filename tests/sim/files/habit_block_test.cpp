#include "sim/files/habit_block.h"

#include <gtest/gtest.h>

#include "race_files_harness.h"
#include "sim/frame/globals.h"

namespace {

using race_files_test::Obj;
using race_files_test::RaceImage;
namespace hf = vl::sim::habit_f;
namespace of = vl::sim::observe_f;
namespace cf = vl::sim::contact_f;

Obj block(RaceImage& r) { return r.alloc(vl::sim::kHabitSize); }

// The observation object as Init makes it.
Obj observation(RaceImage& r) {
    const Obj H = r.alloc(of::kSize);
    H.set_f32(of::kLeast, -1.0e8f);
    H.set_f32(of::kMost, -1.0e8f);
    H.set_i32(of::kContact + cf::kLevel, 0x7FFF);
    r.img.set_ptr(vl::sim::kHabitObservationRva, H);
    return H;
}

TEST(HabitBlock, DefaultAndGeneratedBlocks) {
    RaceImage r;
    const Obj B = block(r);
    vl::sim::habit_default(B);
    EXPECT_EQ(B.u32(hf::kMagic), vl::sim::kHabitMagic);
    EXPECT_EQ(B.u32(hf::kCheck), 1726u);
    EXPECT_EQ(B.f32(hf::kBase), 0.75f);
    EXPECT_EQ(B.f32(hf::kContactNear), 0.5f);
    EXPECT_EQ(B.f32(hf::kContactEarly), 0.1f);
    EXPECT_EQ(B.f32(hf::kPreferred), 1150.0f);
    vl::sim::habit_generated(B);
    EXPECT_EQ(B.u32(hf::kCheck), 2655u);
    EXPECT_EQ(B.f32(hf::kBase), 0.7f);
    EXPECT_EQ(B.f32(hf::kContactCopies + 4), 0.35f);
}

TEST(HabitBlock, MergeWeighsYoungBlocksMore) {
    RaceImage r;
    const Obj B = block(r), H = observation(r);
    vl::sim::habit_default(B);
    B.set_f32(hf::kWeight + 4 * 2, 1.0f);
    B.set_f32(hf::kShare + 4 * 2, 0.25f);
    // One fast pass at slot 6; four one-lane passes with one hit.
    H.set_i32(of::kFastBySlot + 4 * 6, 1);
    H.set_i32(of::kPassesOneLane, 4);
    H.set_i32(of::kHitsOneLane, 1);

    vl::sim::habit_merge(B, H);
    EXPECT_EQ(B.i32(hf::kRaces), 1);
    // Nothing near phantoms: goal 0.15 with weight C x 0.4 = 0.4 on the first merge.
    EXPECT_FLOAT_EQ(B.f32(hf::kContactNear), 0.36f);
    EXPECT_FLOAT_EQ(B.f32(hf::kContactCopies), 0.36f);
    // No early contact: goal 0, weight C x 0.6 + 0.4 = 1.
    EXPECT_FLOAT_EQ(B.f32(hf::kContactEarly), 0.0f);
    // Hits per pass: ratio 0.25 above the old 0, weight N x 0.6 + 0.4 with N = 12 / 37.
    EXPECT_NEAR(B.f32(hf::kHitsOneLane), 0.25 * (12.0 / 37.0 * 0.6 + 0.4), 1e-6);
    EXPECT_EQ(B.f32(hf::kHitsMoreLanes), 0.0f);  // no passes there: untouched
    // The passed slot learns fully; a slot never passed keeps its share and its weight decays.
    EXPECT_FLOAT_EQ(B.f32(hf::kShare + 4 * 6), 1.0f);
    EXPECT_EQ(B.f32(hf::kWeight + 4 * 6), 1.0f);
    EXPECT_EQ(B.f32(hf::kShare + 4 * 2), 0.25f);
    EXPECT_FLOAT_EQ(B.f32(hf::kWeight + 4 * 2), 0.88f);
    EXPECT_EQ(B.f32(hf::kPreferred), 600.0f);
    EXPECT_EQ(B.u32(hf::kCheck), vl::sim::habit_check(B));

    // Second merge (C = 0.5), then third (C = 0): an empty race moves the near rate less and then not at all.
    const Obj E = observation(r);
    vl::sim::habit_merge(B, E);
    EXPECT_FLOAT_EQ(B.f32(hf::kContactNear), 0.36f + 0.2f * (0.15f - 0.36f));
    const float before = B.f32(hf::kContactNear);
    vl::sim::habit_merge(B, E);
    EXPECT_EQ(B.i32(hf::kRaces), 3);
    EXPECT_EQ(B.f32(hf::kContactNear), before);
    EXPECT_FLOAT_EQ(B.f32(hf::kWeight + 4 * 6), 0.88f * 0.88f);
    EXPECT_EQ(B.f32(hf::kPreferred), 600.0f);

    // No slot meeting both thresholds: slot 15, written as 14 x 100.
    const Obj D = block(r);
    vl::sim::habit_default(D);
    vl::sim::habit_merge(D, observation(r));
    EXPECT_EQ(D.f32(hf::kPreferred), 1400.0f);
}

TEST(HabitBlock, ContactTakesCarHitsAtOrBelowTheLastLevel) {
    RaceImage r;
    const Obj car = r.player();
    alignas(8) uint8_t k[24] = {};
    const Obj K(static_cast<void*>(k));
    K.set_i32(cf::kLevel, 0x7FFF);
    // A head-on hit at 20000 mm/s against the impulse direction; its axis factor gives m = 0.5.
    car.set_u8(0xC0, 1);
    car.set_i32(0xC4, 1);
    car.set_f32(0xAAC, 20000.0f);
    car.set_f32(0xF0, -2000.0f);
    car.set_f32(0xFC, 2000.0f);
    car.set_f32(0xA04, 0.5f);
    vl::sim::habit_contact(K, car);
    EXPECT_EQ(K.i32(cf::kFrames), 1);
    EXPECT_EQ(K.i32(cf::kLast), 1);
    EXPECT_EQ(K.i32(cf::kLevel), 1);
    EXPECT_EQ(K.f32(cf::kImpulse), 1200.0f);  // 2000 x (0.5 x 0.8 + 0.2)
    EXPECT_EQ(K.f32(cf::kSum), 1200.0f);
    // A car of a higher slot number than the last contact's is not taken while that level holds.
    car.set_i32(0xC4, 2);
    vl::sim::habit_contact(K, car);
    EXPECT_EQ(K.f32(cf::kImpulse), 0.0f);
    EXPECT_EQ(K.f32(cf::kSum), 1200.0f);
    // Ten frames after the last contact the level is released.
    car.set_u8(0xC0, 0);
    for (int i = 0; i < 9; ++i) vl::sim::habit_contact(K, car);
    EXPECT_EQ(K.i32(cf::kLevel), 0x7FFF);
    // A hard hit is capped at 8000; slow contact (|v| <= 16666.666) gives no closing speed.
    car.set_u8(0xC0, 1);
    car.set_f32(0xAAC, 200000.0f);
    car.set_f32(0xA04, 5.0f);
    vl::sim::habit_contact(K, car);
    EXPECT_EQ(K.f32(cf::kImpulse), 8000.0f);
    EXPECT_EQ(K.f32(cf::kMax), 8000.0f);
    car.set_f32(0xAAC, 16000.0f);
    vl::sim::habit_contact(K, car);
    EXPECT_EQ(K.f32(cf::kImpulse), 0.0f);
    // Traffic (slot 4 and above) never counts.
    car.set_i32(0xC4, 4);
    car.set_f32(0xAAC, 20000.0f);
    const int32_t last = K.i32(cf::kLast);
    vl::sim::habit_contact(K, car);
    EXPECT_EQ(K.i32(cf::kLast), last);
}

// A player car and one traffic car side by side, each with an outline reaching 2000 ahead and behind and 900
// to the side; the player's area has a lane table with the given lanes.
struct Street {
    RaceImage r;
    Obj car, H, traffic, t;
    explicit Street(int lanes) {
        car = r.player();
        H = observation(r);
        const Obj A = r.alloc(0x48);
        A.set_f32(0x08, 2000.0f);
        A.set_f32(0x28, -2000.0f);
        A.set_f32(0x1C, 900.0f);
        car.set_ptr(0x168, A);
        // The other direction's bounds (+0x24, +0x28) lie past the 32-byte entry, in the module's data.
        const Obj area = r.alloc(0x100), table = r.alloc(64);
        table.set_i32(8, lanes);
        table.set_i32(0x28, lanes);
        area.set_ptr(0xE0, table);
        area.set_i32(0xE8, 1);
        car.set_ptr(0x918, area);
        car.set_f32(0x958, 10000.0f);
        car.set_f32(0x98C, 10000.0f);
        car.set_f32(0x964, -1000.0f);
        car.set_f32(0x968, 9000.0f);
        traffic = r.alloc(0x5000);
        traffic.set_i32(0xE8, 1);
        traffic.set_u8(0x4F80, 1);
        r.img.set_ptr(vl::sim::rva::kTraffic, traffic);
        t = traffic.at(0xF0);
        t.set_ptr(0xD0, A);
        t.set_f32(0x404, 3000.0f);
        t.set_f32(0x408, 10000.0f);
        t.set_f32(0x43C, 10000.0f);
    }
    void frame() { vl::sim::habit_observe(r.world); }
};

TEST(HabitBlock, ObserveCountsPassesByLaneAndSlot) {
    Street s(1);
    // The player overtakes fast: last frame its front was behind the traffic car's tail, now its tail is past.
    s.car.set_f32(0x98C, 9000.0f);
    s.car.set_f32(0x958, 14100.0f);
    s.t.set_f32(0x408, 10050.0f);
    s.frame();
    EXPECT_EQ(s.H.i32(of::kFrames), 1);
    EXPECT_EQ(s.H.i32(of::kPasses), 1);
    EXPECT_EQ(s.H.i32(of::kPassesOneLane), 1);
    EXPECT_EQ(s.H.i32(of::kFastPasses), 1);
    // gap 4000 to the left edge: ((4000 - 1800) - 900 - 210) x 0.01 = 10.9, slot 10.
    EXPECT_EQ(s.H.i32(of::kFastBySlot + 4 * 10), 1);
    EXPECT_EQ(s.H.f32(of::kMost), 14100.0f);
    EXPECT_EQ(s.H.f32(of::kLeast), -1.0e8f);

    Street m(2);
    m.car.set_f32(0x98C, 9000.0f);
    m.car.set_f32(0x958, 14100.0f);
    m.t.set_f32(0x408, 10050.0f);
    m.t.set_f32(0x43C, 10050.0f);  // the traffic car crawls: no fast pass margin is lost, still fast
    m.frame();
    EXPECT_EQ(m.H.i32(of::kPassesMoreLanes), 1);
    EXPECT_EQ(m.H.i32(of::kPassesOneLane), 0);
    // A slow pass is counted but not as fast.
    Street slow(1);
    slow.car.set_f32(0x98C, 13900.0f);
    slow.car.set_f32(0x958, 14100.0f);
    slow.t.set_f32(0x408, 10050.0f);
    slow.frame();
    EXPECT_EQ(slow.H.i32(of::kPasses), 1);
    EXPECT_EQ(slow.H.i32(of::kFastPasses), 0);
}

TEST(HabitBlock, EventsKeepTheirSpacing) {
    Street s(1);
    // Every frame brings a new hard hit with traffic and with a wall, beside a traffic car.
    s.car.set_u8(0xC0, 1);
    s.car.set_i32(0xC4, 5);
    s.car.set_f32(0xFC, 5000.0f);
    s.car.set_u8(0x114, 1);
    s.car.set_f32(0x150, 5000.0f);
    // A phantom car alongside as well.
    const Obj ph = s.r.alloc(0x1000), R = s.r.alloc(0x48);
    R.set_f32(0x08, 2000.0f);
    R.set_f32(0x28, -2000.0f);
    ph.set_ptr(0x170, R);
    ph.set_f32(0x960, 10000.0f);
    ph.set_f32(0x95C, 500.0f);
    s.r.img.set_ptr(0x29B428, ph);
    for (int n = 1; n <= 300; ++n) s.frame();
    EXPECT_EQ(s.H.i32(of::kHits), 3);  // frames 81, 162, 243
    EXPECT_EQ(s.H.i32(of::kHitsOneLane), 3);
    EXPECT_EQ(s.H.i32(of::kLastHit), 243);
    EXPECT_EQ(s.H.i32(of::kWalls), 4);  // frames 61, 122, 183, 244
    EXPECT_EQ(s.H.i32(of::kLastWall), 244);
    // Alongside at events at least 91 frames apart: 122, 243.
    EXPECT_EQ(s.H.i32(of::kAlongs), 2);
    EXPECT_EQ(s.H.i32(of::kLastAlong), 243);
    EXPECT_EQ(s.H.i32(of::kAlongBySlot + 4 * 10), 2);
    // Near the phantom from 4.5 s on (frames 270 to 300).
    EXPECT_NEAR(s.H.f32(of::kNearTime), 31.0 / 60.0, 1e-5);
}

}  // namespace
