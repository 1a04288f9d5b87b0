// What the traffic hands out: voices from the two pools, the sound objects, the link records of the slots,
// the display and effect records of a car, and the words a comparison of traffic objects leaves out.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "fixtures/pe_kit.h"
#include "sim/car/car_sound.h"
#include "sim/frame/numerics.h"
#include "sim/frame/seq_missing.h"
#include "sim/traffic/traffic_harness.h"
#include "sim/traffic/traffic_records.h"
#include "sim/traffic/traffic_sound.h"
#include "sim/traffic/traffic_spawn.h"

namespace traffic_test {
namespace {

using namespace vl::sim;

// The cases sit on the edges of the rule. The twelve slots start at 0x0F0 and are 0x680 bytes
// each, so they end at 0x4EF0. Inside a slot one 4x4 float matrix starts at 0x4F4 and the other at
// 0x5D0, which puts the last word of their rows at 0x500, 0x510, 0x520, 0x530 and at 0x5DC, 0x5EC,
// 0x5FC, 0x60C. Offset 0x510 from the start of the object is not one of them: less 0x0F0 it is
// 0x420 into slot 0.
TEST(TrafficRecords, GarbageWordsAreTheFourthColumnsOfTheTwoSlotMatrices) {
    struct Case {
        uint32_t offset;
        bool garbage;
    } cases[] = {{0x0F0 + 0x500, true},          {0x0F0 + 0x4FF, false},         {0x0F0 + 0x503, true},
                 {0x0F0 + 0x504, false},         {0x0F0 + 0x530, true},          {0x0F0 + 0x5DC, true},
                 {0x0F0 + 0x680 + 0x60F, true},  {0x0F0 + 0x680 + 0x610, false}, {0x0F0 + 11 * 0x680 + 0x5EC, true},
                 {0x4EF0 + 0x500, false},        {0x0EF, false},                 {0x510, false}};
    for (const Case& c : cases) EXPECT_EQ(traffic::garbage_byte(c.offset), c.garbage) << std::hex << c.offset;
}

// A traffic object with `active` slots whose sound objects have the given squared distances and kinds.
struct Voices {
    // Must stay the first member: T and the pools are initialised from it, in the order of
    // declaration.
    TrafficImage t;
    Obj T = t.traffic(2, 9);
    Obj pool_a = t.env().list_a, pool_b = t.env().list_b;
    // A pool is twelve busy flags, one byte per voice, followed by the number of voices at offset
    // 12, so clearing 16 bytes resets both before the counts are set.
    Voices(int voices_a, int voices_b) {
        pool_a.clear(0, 16);
        pool_b.clear(0, 16);
        pool_a.set_i32(12, voices_a);
        pool_b.set_i32(12, voices_b);
    }
    // The sound object fills the last 44 bytes of a slot, 0x654 to 0x67F.
    Obj sound(int i) { return traffic_slot(T, i).at(0x654); }
    // Marks slot i active in the flag bytes behind the slots and takes any voice number out of its
    // sound object, so that a voice seen later was handed out by traffic_sound_slots.
    void car(int i, float distance2, int32_t kind) {
        T.set_u8(0x4F80 + i, 1);
        sound(i).set_i32(0x00, kNoVoice);
        sound(i).set_i32(0x04, kind);
        sound(i).set_f32(0x08, distance2);
    }
};

// The range test is strict: 29999 is in, 30000 is out. Slots are served in ascending order with
// the lowest free voice of their pool, so cars 0 and 3 get voices 0 and 1 of the first pool and
// car 4 finds it used up. Car 2 also gets a voice 0, because each pool numbers its own.
TEST(TrafficRecords, CarsNearerThanThirtyThousandHoldVoicesFromTheirKindsPool) {
    Voices v(2, 1);
    v.car(0, 29999.0f * 29999.0f, 2603);
    v.car(1, 30000.0f * 30000.0f, 2603);
    v.car(2, 100.0f, 146);
    v.car(3, 100.0f, 2617);
    v.car(4, 100.0f, 2629);  // the first pool has two voices only
    traffic_sound_slots(v.T, v.t.env());
    EXPECT_EQ(v.sound(0).i32(0), 0);
    EXPECT_EQ(v.sound(1).i32(0), kNoVoice);
    EXPECT_EQ(v.sound(2).i32(0), 0);  // kind 146: the second pool
    EXPECT_EQ(v.sound(3).i32(0), 1);
    EXPECT_EQ(v.sound(4).i32(0), kNoVoice);
    EXPECT_EQ(v.pool_a.u8(0) + v.pool_a.u8(1) + v.pool_a.u8(2), 2);
    EXPECT_EQ(v.pool_b.u8(0), 1);

    // Car 0 moves out to 30000: its voice goes back in that frame, and the silent car 4 takes it in the next.
    v.sound(0).set_f32(0x08, 30000.0f * 30000.0f);
    // This one call passes voice 0 on: car 0 has given it up and car 4, which went without before,
    // holds it when the call ends.
    traffic_sound_slots(v.T, v.t.env());
    EXPECT_EQ(v.sound(0).i32(0), kNoVoice);
    EXPECT_EQ(v.sound(4).i32(0), 0);
}

// Neither freeing the slot nor initialising its sound object anew returns the voice: the number in
// the object is overwritten with kNoVoice, while the pool's flag stays 1.
TEST(TrafficRecords, ASlotFreedWhileHoldingAVoiceKeepsItsPoolFlagBusy) {
    Voices v(3, 3);
    v.car(5, 100.0f, 2641);
    traffic_sound_slots(v.T, v.t.env());
    ASSERT_EQ(v.sound(5).i32(0), 0);
    traffic_countdown_clear(v.T, 1);
    // An active car this far out would give its voice back, so the flag still being set shows that
    // the pass skips the slot.
    v.sound(5).set_f32(0x08, 1e12f);
    traffic_sound_slots(v.T, v.t.env());  // the freed slot is not looked at
    EXPECT_EQ(v.pool_a.u8(0), 1);
    sound_object_init(v.sound(5), 2641, 0.5f, v.t.env());
    EXPECT_EQ(v.sound(5).i32(0), kNoVoice);
    EXPECT_EQ(v.pool_a.u8(0), 1);
}

// The flags take offsets 0 to 11 and the count sits at 12, so a thirteenth voice would have the
// count's own first byte as its flag. The pass throws instead.
TEST(TrafficRecords, RefusesAPoolOfMoreVoicesThanItHasFlags) {
    Voices v(13, 3);
    v.car(0, 100.0f, 2603);
    EXPECT_THROW(traffic_sound_slots(v.T, v.t.env()), SeqMissing);
}

TEST(TrafficRecords, SoundObjectPitchComesFromTheDrawThroughThePitchTable) {
    TrafficImage t;
    // The tables go into a separate kit just to get their values for the expected results; the
    // object reads the ones in t's image.
    ModuleKit scratch;
    const vl::test::SoundTables tables = vl::test::add_sound_tables(scratch);
    alignas(8) uint8_t bytes[44];
    const Obj O(static_cast<void*>(bytes));
    // For the middle draw, 0.5 x 7500 is 3750, 36000 - 3750 is 32250, and 32250 x 256 / 44100 is
    // about 187.21, so the pitch lies 0.21 of the way from entry 187 to entry 188, truncated. The
    // last draw is the largest float below 1; its product truncates to 7499, hence 28501.
    struct Case {
        float draw;
        float g;  // the sample-rate value's table position: (36000 - trunc(draw x 7500)) x 256 / 44100
    } cases[] = {{0.0f, 36000 * 5.8049886e-3f}, {0.5f, 32250 * 5.8049886e-3f}, {0.99999994f, 28501 * 5.8049886e-3f}};
    for (const Case& c : cases) {
        // Filled with a non-zero pattern, so the zeros expected below must have been written by
        // the call.
        std::memset(bytes, 0xEE, sizeof bytes);
        sound_object_init(O, 2659, c.draw, t.env());
        const int k = static_cast<int>(c.g);
        const float a = tables.pitch[k], b = tables.pitch[k + 1];
        EXPECT_EQ(O.i32(0x24), static_cast<int32_t>(a + (c.g - static_cast<float>(k)) * (b - a))) << c.draw;
        EXPECT_EQ(O.i32(0x00), kNoVoice);
        EXPECT_EQ(O.i32(0x04), 2659);
        EXPECT_EQ(O.f32(0x08), FLT_MAX);
        for (int off = 0x0C; off < 0x24; off += 4) EXPECT_EQ(O.u32(off), 0u);
        EXPECT_EQ(O.f32(0x28), curve129(t.env().engine_curve, 0.91f));
    }
}

// The offset from the listener is (10, 7, 20). The squared distance uses it unstretched: 549. For
// the position it is taken along the two axes, scaled by 2.4 and 4.9 and turned back: x is 100 +
// 24 = 124, z is 98, and the height is lost as neither axis has a y part. The velocity relative to
// the listener is scaled by 0.022 and the listener's added again: x is 50 + 22 = 72, z is -11.
TEST(TrafficRecords, SoundSourceIsStretchedAlongTheListenerAxesAndMovesWithItsVelocity) {
    TrafficImage t;
    const Obj L(t.env().listener);
    L.clear(0, 0xA4);
    L.set_f32(0x00, 100.0f);  // listener position
    L.set_f32(0x58, 1.0f);    // first axis x, second axis z
    L.set_f32(0x80, 1.0f);
    L.set_f32(0x18, 1.0f);    // back: first axis to x, second to z
    L.set_f32(0x40, 1.0f);
    L.set_f32(0x98, 50.0f);   // listener velocity
    alignas(8) uint8_t bytes[44] = {};
    const Obj O(static_cast<void*>(bytes));
    const float p[3] = {110.0f, 7.0f, 20.0f}, v[3] = {1050.0f, 0.0f, -500.0f};
    sound_object_update(O, p, v, t.env());
    EXPECT_EQ(O.f32(0x08), 100.0f + 49.0f + 400.0f);
    EXPECT_EQ(O.f32(0x18), (vl::sim::Mf(10.0f) * 2.4f + 100.0f).v);
    EXPECT_EQ(O.f32(0x1C), 0.0f);
    EXPECT_EQ(O.f32(0x20), (vl::sim::Mf(20.0f) * 4.9f).v);
    EXPECT_EQ(O.f32(0x0C), (vl::sim::Mf(50.0f) + vl::sim::Mf(1000.0f) * 0.022f).v);
    EXPECT_EQ(O.f32(0x14), (vl::sim::Mf(-500.0f) * 0.022f).v);
}

TEST(TrafficRecords, LinkRecordsOfActiveSlotsAndOnlyTheSerialOfFreeOnes) {
    TrafficImage t;
    const Obj T = t.traffic(2, 9);
    // Slot 1 has free slots on both sides, so a write that strays out of its 68-byte record shows
    // up.
    const Obj s = traffic_slot(T, 1);
    T.set_u8(0x4F80 + 1, 1);
    for (int r = 0; r < 3; ++r) s.set_f32(0x5D0 + 20 * r, 1.0f);  // identity display matrix
    s.set_f32(0x5B8, 11.5f);
    s.set_f32(0x5BC, 12.5f);
    s.set_f32(0x5C0, 13.5f);
    s.set_i16(0x640, -1234);
    for (int k = 0; k < 4; ++k) s.set_f32(0x644 + 4 * k, 1.25f * static_cast<float>(k));
    s.set_i32(0x008, 2629);
    s.set_i32(0x004, 777);
    s.set_i32(0x654 + 0x24, 31234);
    s.set_f32(0x564, -3.5f);
    s.set_f32(0x56C, 9.75f);
    std::vector<uint8_t> out(12 * 68 + 8, 0xAB);
    traffic_record(T, Obj(static_cast<void*>(out.data())));
    const Obj r1(static_cast<void*>(out.data() + 68));
    EXPECT_EQ(r1.i32(0x08), 4);  // angle record of the identity
    EXPECT_EQ(r1.f32(0x0C), 11.5f);
    EXPECT_EQ(r1.f32(0x14), 13.5f);
    EXPECT_EQ(r1.i16(0x18), -1234);
    EXPECT_EQ(r1.f32(0x1C + 12), 3.75f);
    EXPECT_EQ(r1.i32(0x2C), 2629);
    EXPECT_EQ(r1.i32(0x30), 777);
    EXPECT_EQ(r1.i32(0x34), 31234);
    EXPECT_EQ(r1.f32(0x38), -3.5f);
    EXPECT_EQ(r1.f32(0x40), 9.75f);
    for (int i : {0, 2, 11}) {
        for (int b = 0; b < 68; ++b) {
            // The record of a free slot gets a zero serial and keeps whatever else the buffer
            // held, so its other fields mean nothing.
            const uint8_t want = (b >= 0x30 && b < 0x34) ? 0 : 0xAB;
            ASSERT_EQ(out[68 * i + b], want) << "slot " << i << " byte " << b;
        }
    }
    EXPECT_EQ(out[12 * 68], 0xAB);  // nothing past the slot count
}

// Two limits apply. With a partner, six slots pass and seven are refused; without one, the
// object's own twelve slots are the limit, so 13 is refused. The slot count at 0xE8 is overwritten
// after traffic_init, which would refuse 13 itself.
TEST(TrafficRecords, RefusesMoreSlotsThanTheLinkBlockHasEntriesWhenPartnersReadIt) {
    TrafficImage t;
    std::vector<uint8_t> out(12 * 68);
    const Obj T = t.traffic(2, 9, 1);
    T.set_i32(0xE8, 7);
    EXPECT_THROW(traffic_record(T, Obj(static_cast<void*>(out.data()))), SeqMissing);
    T.set_i32(0xE8, 6);
    EXPECT_NO_THROW(traffic_record(T, Obj(static_cast<void*>(out.data()))));
    T.set_i32(0xE8, 13);
    T.set_i32(0x58, 0);
    EXPECT_THROW(traffic_record(T, Obj(static_cast<void*>(out.data()))), SeqMissing);
}

TEST(TrafficRecords, DisplayAndEffectRecordsOfACar) {
    TrafficImage t;
    const Obj T = t.traffic(2, 9);
    const Obj s = traffic_slot(T, 0);
    // Entry 4 is the lamp's threshold and entry 11 the wheel radius in the checks below. The slot
    // holds a pointer to this array, so it must outlive the calls.
    alignas(8) float geometry[12] = {1600, 1500, 1300, 1400, 450, 0, 0, 0, 0, 0, 0, 320.0f};
    s.set_ptr(0x20, Obj(static_cast<void*>(geometry)));
    for (int r = 0; r < 3; ++r) s.set_f32(0x5D0 + 20 * r, 1.0f);
    s.set_f32(0x4B4 + 16 + 4, 1.0f);  // frame normal (0, 1, 0)
    s.set_f32(0x5B8, 100.0f);
    for (int k = 0; k < 4; ++k) s.set_f32(0x610 + 12 * k, 1000.0f * static_cast<float>(k + 1));
    s.set_f32(0x610 + 4, 400.0f);
    s.set_f32(0x574, 16000.0f);
    s.set_i16(0x640, 16384);
    s.set_i32(0x008, 2617);
    s.set_f32(0x014, 1000.0f);
    std::vector<uint8_t> disp(364, 0xCD), eff(216, 0xCD);
    const Obj d(static_cast<void*>(disp.data())), e(static_cast<void*>(eff.data()));
    struct Lamp {
        float aF;
        uint8_t lit;
    } lamps[] = {{451.0f, 1}, {450.0f, 0}, {-900.0f, 0}};
    // The lamp lights strictly above 450 and a large negative value leaves it off, so the sign
    // counts. Each round writes the same record, and the checks after the loop read what the last
    // one left.
    for (const Lamp& l : lamps) {
        s.set_f32(0x208 + 0x24, l.aF);
        traffic_disp(s, disp.data());
        EXPECT_EQ(d.u8(0x168), l.lit) << l.aF;
    }
    EXPECT_EQ(d.i32(0x000), 2617);
    EXPECT_EQ(d.u8(0x004), 1);
    EXPECT_EQ(d.f32(0x008), -1.0f);  // turned half about the vertical
    EXPECT_EQ(d.f32(0x008 + 20), 1.0f);
    EXPECT_EQ(d.f32(0x008 + 12), 0.0f);
    EXPECT_EQ(d.f32(0x008 + 48), 1.0f);  // 100 x 0.01
    EXPECT_EQ(d.f32(0x008 + 60), 1.0f);
    EXPECT_EQ(d.f32(0x048 + 64 * 2 + 48), 30.0f);  // wheel 2's centre x 0.01
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(d.f32(0x148 + 4 * k), (vl::sim::Mf(16384.0f) * fp::kUnitsToRad).v);
        EXPECT_EQ(d.f32(0x158 + 4 * k), 50.0f);
    }
    EXPECT_EQ(d.u8(0x169), 0);
    EXPECT_EQ(d.u8(0x16A), 1);
    EXPECT_EQ(d.u8(0x16B), 0xCD);

    traffic_effect(s, eff.data());
    // The wheels come out in the order 1, 0, 3, 2. Each point is the wheel's centre moved one
    // radius against the frame normal, then scaled: for wheel 0 the height is (400 - 320) x 0.01 =
    // 0.8.
    EXPECT_EQ(e.f32(0x00), 20.0f);   // wheel 1 first
    EXPECT_EQ(e.f32(0x0C), 10.0f);   // then wheel 0
    EXPECT_EQ(e.f32(0x0C + 4), (vl::sim::Mf(400.0f) - 320.0f).v * 0.01f);  // less the radius along the normal
    EXPECT_EQ(e.f32(0x18), 40.0f);
    EXPECT_EQ(e.f32(0x24), 30.0f);
    // After the four points the record is zeroed up to byte 212; byte 213 is no longer part of
    // what is written.
    for (int b = 0x30; b < 213; ++b) ASSERT_EQ(eff[b], 0) << b;
    EXPECT_EQ(eff[213], 0xCD);
}

}  // namespace
}  // namespace traffic_test
