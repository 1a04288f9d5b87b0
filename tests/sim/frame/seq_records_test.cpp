// The payloads the getters' frame assembles itself: the sound records of rivals and other cars (by game
// mode), the other cars' displays (traffic first, then link extra cars), the listener record and the goal
// and split lines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/pe_kit.h"
#include "fixtures/seq_model.h"
#include "fixtures/temp_dir.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/seq_records.h"

using vl::sim::Obj;
namespace rva = vl::sim::rva;
namespace fp = vl::sim::fp;
using namespace vl::test;

namespace {

// Each test loads a small module image, plants objects at the fixed offsets where the getters look
// for them, calls one getter through w_, and compares the output bytes. SetUp has to load the
// image before it binds w_ and stores the zeroed config block, since mode() writes through that
// stored pointer. Display and line tests replace entries of SeqParts with recorders, so they also
// see which object or distance was asked for.
class SeqRecords : public ::testing::Test {
protected:
    void SetUp() override {
        ModuleKit kit;
        ASSERT_TRUE(image_.load(kit.write_to(dir_), nullptr));
        w_.bind(image_.base());
        img_ = image_.base();
        img_.set_ptr(rva::kConfig, block(1128));
    }
    // The returned Obj points into an inner vector's own buffer. Growing blocks_ moves the inner
    // vectors but not their buffers, so earlier blocks stay valid; resizing an inner vector would
    // break them. Contents start at zero, which the tests use as "not shown" and "null".
    Obj block(size_t n) {
        blocks_.emplace_back(n, 0);
        return Obj(static_cast<void*>(blocks_.back().data()));
    }
    void mode(int32_t m) { img_.ptr(rva::kConfig).set_i32(0x70, m); }
    // A sound field group: f32 a..f at +0..+20, words at +24 and +28.
    static void sound_fields(Obj p, float base) {
        // Six different values, so a swapped or shifted field shows: base 20 gives 20, 120, ...
        // 520, and the words 0xAAAA0014 and 0xBBBB0014.
        for (int i = 0; i < 6; ++i) p.set_f32(4 * i, base + 100.0f * static_cast<float>(i));
        p.set_u32(24, 0xAAAA0000u + static_cast<uint32_t>(base));
        p.set_u32(28, 0xBBBB0000u + static_cast<uint32_t>(base));
    }
    static void expect_sound(const uint8_t* out, float base) {
        const Obj o(out);
        // The factor is given as bits and multiplied with fp::mul, so the comparison can be exact
        // instead of within a tolerance.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(o.f32(4 * i), fp::mul(base + 100.0f * static_cast<float>(i), fp::from_bits(0x3C23D70A))) << i;
        EXPECT_EQ(o.u32(24), 0xBBBB0000u + static_cast<uint32_t>(base));  // the two words change places
        EXPECT_EQ(o.u32(28), 0xAAAA0000u + static_cast<uint32_t>(base));
    }

    TempDir dir_;
    vl::sim::DllImage image_;
    vl::sim::World w_;
    Obj img_;
    std::vector<std::vector<uint8_t>> blocks_;
};

TEST_F(SeqRecords, RivalSoundFollowsTheGameMode) {
    struct Case {
        int32_t mode;
        uint32_t slot_rva;   // where rival r's object is (r = 1..3), or 0 for the target mode
        uint32_t fields;     // the sound fields' offset in it
    };
    const Case cases[] = {{2, 0x29B490 + 8, 0x588}, {5, 0x29B490 + 8, 0x588}, {3, rva::kRivalCar1, 0x90C},
                          {4, rva::kLinkCar1, 0x278}, {8, rva::kLinkCar1, 0x278}, {7, rva::kGhostCar1, 0xE8C}};
    uint8_t out[32];
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        mode(k.mode);
        // Modes 2 and 5 share slots, as do 4 and 8. Without this clearing, the car planted for the
        // earlier mode would still be found by the "no object" check.
        for (int r = 1; r <= 3; ++r) img_.set_u64(k.slot_rva + 8 * (r - 1), 0);
        EXPECT_FALSE(seq_se_rival(w_, 2, out));  // no object
        const Obj car = block(0x1000);
        img_.set_ptr(k.slot_rva + 8, car);  // rival 2
        // The base depends on the mode (mode 5 starts at 50), so data left from another case
        // cannot pass.
        sound_fields(car.at(k.fields), 10.0f * k.mode);
        if (k.mode == 4 || k.mode == 8) {
            EXPECT_FALSE(seq_se_rival(w_, 2, out));  // a link car not shown
            car.set_u8(8, 1);
        }
        ASSERT_TRUE(seq_se_rival(w_, 2, out));
        expect_sound(out, 10.0f * k.mode);
        // Rival numbers outside 1..3 are refused.
        EXPECT_FALSE(seq_se_rival(w_, 0, out));
        EXPECT_FALSE(seq_se_rival(w_, 4, out));
    }
    // Target mode: rival 1 only, the target car first, else rival car 1.
    mode(6);
    const Obj rival1 = block(0x1000), rival2 = block(0x1000), target = block(0xB50);
    img_.set_ptr(rva::kRivalCar1, rival1);
    img_.set_ptr(rva::kRivalCar1 + 8, rival2);
    sound_fields(rival1.at(0x90C), 1.0f);
    sound_fields(target.at(0xA10), 2.0f);
    // In mode 6 a filled slot for rival 2 is not enough; only rival 1 is answered.
    EXPECT_FALSE(seq_se_rival(w_, 2, out));  // even with rival car 2 there
    ASSERT_TRUE(seq_se_rival(w_, 1, out));
    expect_sound(out, 1.0f);
    // Rival car 1 stays in its slot, so the change from base 1 to base 2 shows that the target car
    // takes precedence.
    img_.set_ptr(rva::kTargetCar, target);
    ASSERT_TRUE(seq_se_rival(w_, 1, out));
    expect_sound(out, 2.0f);
    // Both the target car and rival car 1 are still set, so these refusals come from the mode
    // alone.
    for (int32_t other : {0, 1, 9, -3}) {
        mode(other);
        EXPECT_FALSE(seq_se_rival(w_, 1, out)) << other;
    }
}

TEST_F(SeqRecords, OtherCarsAreTrafficFirstThenLinkExtraCars) {
    const Obj traffic = block(0x4F90), extra = block(0x1018);
    img_.set_ptr(rva::kTraffic, traffic);
    img_.set_ptr(rva::kLinkExtraCars, extra);
    // With 2 here, extra car 0 is other car 6 and extra car 2 is other car 8. Car 6 is therefore
    // claimed by traffic and by an extra car at once, which tests that traffic wins.
    extra.set_i32(0x1014, 2);  // extra car j is other car j + 2 + 4
    extra.set_i32(0x1010, 3);
    extra.set_u8(0x1008 + 0, 1);
    extra.set_u8(0x1008 + 2, 1);
    traffic.set_u8(0x4F7C + 6, 1);   // traffic slot of car 6
    traffic.set_u8(0x4F7C + 15, 1);  // and of car 15
    // Shown flags are indexed by the car number itself, but the records start at car 4: car 6 is
    // record 2 and car 15 is record 11.
    const Obj car6 = traffic.at(0xF0 + 0x680 * 2), car15 = traffic.at(0xF0 + 0x680 * 11);
    sound_fields(car6.at(0x660), 6.0f);
    car6.set_u32(0x658, 0x66);
    sound_fields(car15.at(0x660), 15.0f);
    car15.set_i32(0x654, 12);  // leaving: no sound from it
    const Obj l8 = extra.at(0x18 + 0x2A8 * 2);
    sound_fields(l8.at(0x20C), 8.0f);
    l8.set_u32(0x204, 0x88);

    // Static, so the lambdas below can reach it without a capture. It outlives each call and must
    // be cleared before every case.
    static std::vector<Obj> shown;
    vl::sim::SeqParts parts = model_parts();
    parts.traffic_disp = [](Obj c, uint8_t* d) { shown.push_back(c), Obj(d).set_u32(0, 1); };
    parts.link_extra_disp = [](Obj c, uint8_t* d) { shown.push_back(c), Obj(d).set_u32(0, 2); };
    ScopedSeqParts scoped(parts);
    uint8_t disp[364], out[36];
    struct Case {
        int car;
        Obj object;  // null: not shown
    };
    // Car 15 is still displayed although its state 12 silences it. Car 7 maps to extra car 1,
    // whose flag is zero; 5 and 3 would give negative extra indices, and 16 has neither a traffic
    // flag nor an extra car set.
    const Case cases[] = {{6, car6}, {15, car15}, {8, l8}, {7, Obj()}, {5, Obj()}, {3, Obj()}, {16, Obj()}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.car);
        shown.clear();
        EXPECT_EQ(seq_other_disp(w_, k.car, disp, nullptr), static_cast<bool>(k.object));
        // Comparing the whole list also proves that one display call was made for a shown car and
        // none for a refused one.
        EXPECT_EQ(shown, k.object ? std::vector<Obj>{k.object} : std::vector<Obj>{});
    }
    ASSERT_TRUE(seq_se_other(w_, 6, out));
    expect_sound(out, 6.0f);
    EXPECT_EQ(Obj(out).u32(32), 0x66u);
    EXPECT_FALSE(seq_se_other(w_, 15, out));  // the traffic car is leaving and no extra car stands behind it
    ASSERT_TRUE(seq_se_other(w_, 8, out));
    expect_sound(out, 8.0f);
    EXPECT_EQ(Obj(out).u32(32), 0x88u);
    // The shown flag stays set, so the state word alone silences the extra car.
    l8.set_i32(0x200, 12);
    EXPECT_FALSE(seq_se_other(w_, 8, out));
}

TEST_F(SeqRecords, ListenerRecordScalesPositionAndVelocityAndFlipsTheForwardRow) {
    for (int j = 0; j < 3; ++j) {
        img_.set_f32(0x29B598 + 4 * j, 1000.0f * static_cast<float>(j + 1));
        img_.set_f32(0x29B630 + 4 * j, -50.0f * static_cast<float>(j + 1));
        img_.set_f32(0x29B5D0 + 4 * j, j == 1 ? 0.0f : 0.5f * static_cast<float>(j + 1));
        // The row is later compared as integers, because a NaN never equals itself as a float.
        img_.set_u32(0x29B5C0 + 4 * j, 0x7FC00000u + static_cast<uint32_t>(j));  // copied as bits, NaN or not
    }
    uint8_t out[48];
    ASSERT_TRUE(seq_se_listener(w_, out));
    const Obj o(out);
    const float scale = fp::from_bits(0x3C23D70A);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(o.f32(4 * j), fp::mul(1000.0f * static_cast<float>(j + 1), scale));
        EXPECT_EQ(o.f32(12 + 4 * j), fp::mul(-50.0f * static_cast<float>(j + 1), scale));
        // Compared as bits because 0.0 == -0.0 as floats, which would hide a missing sign flip.
        // For j = 0, 0x3F000000 must become 0xBF000000.
        EXPECT_EQ(o.u32(24 + 4 * j), img_.u32(0x29B5D0 + 4 * j) ^ 0x80000000u);  // 0.0 becomes -0.0
        EXPECT_EQ(o.u32(36 + 4 * j), 0x7FC00000u + static_cast<uint32_t>(j));
    }
}

TEST_F(SeqRecords, GoalAndSplitLinesComeFromTheSplitTable) {
    static std::vector<float> asked;
    vl::sim::SeqParts parts = model_parts();
    parts.info_line = [](const vl::sim::World&, float* a, float* b, float d) {
        asked.push_back(d);
        // The two end points differ in sign and by component, so the output shows where each
        // lands: for d = 3000, a[2] = 3002 is expected at byte 8 and b[0] = -3000 at byte 12.
        for (int i = 0; i < 3; ++i) a[i] = d + static_cast<float>(i), b[i] = -d - static_cast<float>(i);
        return true;
    };
    ScopedSeqParts scoped(parts);
    uint8_t out[24];
    EXPECT_FALSE(seq_goal_line(w_, out));  // no table
    const Obj table = block(64), dist = block(16);
    for (int i = 0; i < 4; ++i) dist.set_f32(4 * i, 1000.0f * static_cast<float>(i));
    table.set_ptr(8, dist);
    img_.set_ptr(rva::kSplitLines, table);
    struct Case {
        int32_t count, index;
        float goal;   // < 0: no goal line
        float split;  // < 0: no split line
    };
    // The goal is the last entry, count - 1, so four entries give 3000. The split is the entry at
    // index, but index 3 of 4 is the goal itself and yields no split, as does -1. A single entry
    // gives a goal at 0.0, a valid distance, which is why "none" is marked by a negative value.
    const Case cases[] = {{4, 1, 3000.0f, 1000.0f}, {4, 3, 3000.0f, -1}, {4, 2, 3000.0f, 2000.0f},
                          {0, 0, -1, -1},          {1, 0, 0.0f, -1},     {4, -1, 3000.0f, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.count << "/" << k.index);
        table.set_i32(0, k.count);
        table.set_i32(0x28, k.index);
        asked.clear();
        EXPECT_EQ(seq_goal_line(w_, out), k.goal >= 0);
        if (k.goal >= 0) {
            EXPECT_EQ(asked.back(), k.goal);
            EXPECT_EQ(Obj(out).f32(8), k.goal + 2.0f);
            EXPECT_EQ(Obj(out).f32(12), -k.goal);
        }
        asked.clear();
        EXPECT_EQ(seq_split_line(w_, out), k.split >= 0);
        if (k.split >= 0) {
            // The full list is compared, so the split line must ask for exactly one distance.
            EXPECT_EQ(asked, std::vector<float>{k.split});
        }
    }
}

}  // namespace
