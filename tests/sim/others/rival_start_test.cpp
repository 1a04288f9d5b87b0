/*
 * These tests place story rivals on the course and build their setup record, brain and car object,
 * then read the results back by byte offset. The fixture loads a synthetic module image, binds a
 * world to it and writes a rival text into a temporary work directory, so a result can come from
 * the carry-over record, the text or the image tables. Placement results are checked twice, in the
 * returned RivalStart and in the image's start records. The setup record feeds both later stages:
 * the brain and the car receive a pointer 8 bytes into it, and the car keeps pointers to its
 * sub-blocks, so the record must outlive the car.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/pe_kit.h"
#include "fixtures/rival_kit.h"
#include "fixtures/temp_dir.h"
#include "sim/car/car_sound.h"
#include "sim/files/work_files.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/globals.h"
#include "sim/frame/sim_heap.h"
#include "sim/frame/world.h"
#include "sim/others/rival_brain.h"
#include "sim/others/rival_config.h"
#include "sim/others/rival_start.h"

using namespace vl::sim;
using vl::test::RivalTables;
using vl::test::RivalText;

namespace {

// Records the last request made to the fake locator. The count accumulates when one instance
// serves several placements, so a second call is expected to read 2.
struct Located {
    int calls = 0;
    float distance = 0.0f, lateral = 0.0f;
};

void fake_locate(void* user, Obj out, float distance, float lateral) {
    auto* l = static_cast<Located*>(user);
    ++l->calls;
    l->distance = distance;
    l->lateral = lateral;
    // The marker shows that the location buffer in RivalStart is the one handed to the locator.
    // The other bytes of the buffer are left untouched.
    out.set_u32(0, 0xA11CE);
}

// Owns the image, heap and byte buffers behind the Obj views. The buffers are zeroed for each
// test, so a flag or pattern that a test does not set reads as 0.
class RivalStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        vl::test::ModuleKit k;
        vl::test::add_rival_tables(k);
        vl::test::add_sound_tables(k);
        // Planted values that the tests expect back: the story base added to course offsets, the
        // frame step, and eight bytes the car must copy unchanged to +0x720.
        k.put_f32(0x29B01C, 70000.0f);
        k.put_f32(0x29AD50, 1.0f / 60.0f);
        k.put_u64(0x29B4E0, 0x1122334455667788ull);
        std::string err;
        // A fatal failure here ends SetUp and skips the test body, so no test runs on an image
        // that did not load.
        ASSERT_TRUE(dll_.load_bytes(k.build(), "rival module", &err)) << err;
        img = dll_.base();
        world.alloc = SimHeap::alloc_fn;
        world.alloc_user = &heap_;
        world.bind(img);
        set_work_dir(dir_.path());
        // Character 12 gets explicit start values, while 13 keeps the kit's defaults, so one file
        // serves both the text path and the image table path.
        RivalText r(RivalTables::character(12));
        r.start = "SET";
        r.start_values = "15 700 90";
        vl::test::write_text(dir_.file(kRivalText), vl::test::rival_text({r, RivalText(RivalTables::character(13))}));
        config.assign(1128, 0);
        cfg().set_i32(0x80, 2);
        carry.assign(0xB0, 0);
        setup.assign(kRivalSetupBytes, 0);
    }
    // The work directory is set through a free function, not held by the fixture, so it is
    // replaced before dir_ is destroyed.
    void TearDown() override { set_work_dir(""); }
    Obj cfg() { return Obj(config.data()); }
    Obj carry_obj() { return Obj(carry.data()); }
    Obj setup_obj() { return Obj(setup.data()); }
    // Start records are three floats, 12 bytes per rival slot, in the order of RivalStart::start:
    // offset, lateral, speed.
    float start_record(int k, int i) { return img.f32(rival_start_rva::kStarts + 12 * k + 4 * i); }

    vl::test::TempDir dir_;
    DllImage dll_;
    SimHeap heap_;
    World world;
    Obj img;
    std::vector<uint8_t> config, carry, setup;
};

// With its carry flag set, slot 1 resumes from the stored location, so the locator must not be
// called and the offset is 0.
TEST_F(RivalStartTest, CarriedRivalKeepsItsPlace) {
    const Obj co = carry_obj();
    co.set_u8(0x19 + 1, 1);
    for (int i = 0; i < 32; ++i) co.set_u8(0x60 + i, static_cast<uint8_t>(i + 1));  // slot 1's location record
    // Must follow the byte ramp, because 0x78 lies inside the 32 bytes from 0x60 and the ramp
    // would overwrite it.
    co.set_f32(0x78, -1234.5f);  // its lateral (record +0x18)
    co.set_f32(0xA8, 27000.0f);
    RivalStart s;
    Located l;
    story_rival_place(s, img, cfg(), co, 1, 12, setup_obj(), 80000.0f, fake_locate, &l);
    EXPECT_EQ(l.calls, 0);
    EXPECT_EQ(s.start[0], 0.0f);
    EXPECT_EQ(s.start[1], -1234.5f);
    EXPECT_EQ(s.start[2], 27000.0f);
    EXPECT_EQ(std::memcmp(s.location, carry.data() + 0x60, 32), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(start_record(1, i), s.start[i]) << i;
}

TEST_F(RivalStartTest, JoiningACarriedRaceAheadOfThePlayer) {
    struct Case {
        float player_lateral, lateral;
    };
    // Slot 2 has no carry flag and no pattern, so it joins 9000 ahead of the player: 80000 + 9000
    // = 89000. It sits 2500 further out on the player's side, so 400 gives 2900 and -300 gives
    // -2800; a lateral of exactly 0 counts as the negative side.
    for (const Case& c : {Case{-300.0f, -2800.0f}, Case{0.0f, -2500.0f}, Case{400.0f, 2900.0f}}) {
        const Obj co = carry_obj();
        co.set_f32(0x38, c.player_lateral);
        co.set_f32(0xA0, 31000.0f);
        RivalStart s;
        Located l;
        story_rival_place(s, img, cfg(), co, 2, 12, setup_obj(), 80000.0f, fake_locate, &l);
        EXPECT_EQ(s.start[0], 9000.0f);
        EXPECT_EQ(s.start[1], c.lateral) << c.player_lateral;
        EXPECT_EQ(s.start[2], 31000.0f);
        ASSERT_EQ(l.calls, 1);
        EXPECT_EQ(l.distance, 89000.0f);
        EXPECT_EQ(l.lateral, c.lateral);
        EXPECT_EQ(Obj(static_cast<void*>(s.location)).u32(0), 0xA11CEu);
        EXPECT_EQ(start_record(2, 1), c.lateral);
    }
}

TEST_F(RivalStartTest, FromTheRivalTextOrTheImageTable) {
    // A rival with a pattern does not join ahead of a carried player: its place comes from the text.
    setup_obj().set_i32(0x48C, 1);
    RivalStart s;
    Located l;
    story_rival_place(s, img, cfg(), carry_obj(), 0, 12, setup_obj(), 80000.0f, fake_locate, &l);
    // The text's 15 becomes 15000, and its 90 becomes about 25000 through the km/h to mm/s factor.
    EXPECT_EQ(s.start[0], 15000.0f);
    EXPECT_EQ(s.start[2], 90.0f * 277.77777f);
    ASSERT_EQ(l.calls, 1);
    EXPECT_EQ(l.distance, 85000.0f);  // the story base + the offset
    // Without carry-over: character 13 has "DEFAULT", so the image's row for two rivals, slot 1.
    RivalStart d;
    // The null carry object selects the path without carry-over. The base is then the image's
    // 70000, and the 80000 argument plays no part in the distance.
    story_rival_place(d, img, cfg(), Obj(), 0, 13, setup_obj(), 80000.0f, fake_locate, &l);
    EXPECT_EQ(d.start[0], img.f32(0x58320 + 32 * 2 + 8));
    EXPECT_EQ(d.start[1], img.f32(0x58320 + 32 * 2 + 12));
    EXPECT_EQ(d.start[2], 33333.332f);
    EXPECT_EQ(l.calls, 2);
    EXPECT_EQ(l.distance, 70000.0f + d.start[0]);
    EXPECT_EQ(l.lateral, d.start[1]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(start_record(0, i), d.start[i]) << i;
}

TEST_F(RivalStartTest, BrainAndCarObjects) {
    const Obj st = setup_obj();
    st.set_i32(0x48C, 2);  // "Chase"
    st.set_f32(0x478, 0.5f);
    st.set_f32(0x4A4, 7.0e6f);
    const Obj b = rival_brain_create(world, 2, st.at(8));
    // Brain pointers are 8 bytes apart, so slot 2 lands at +16 and slot 0 must stay null.
    EXPECT_EQ(img.ptr(rva::kRivalBrain1 + 16), b);
    EXPECT_EQ(b.i32(0x00), 3);
    EXPECT_EQ(b.f32(0x48), 0.3f);
    EXPECT_EQ(b.f32(0x88), 1.0f);
    EXPECT_EQ(b.f32(0x90), 1.0f);
    EXPECT_EQ(b.f32(0x7C), 7.0e6f);
    EXPECT_EQ(img.ptr(rva::kRivalBrain1), Obj());

    // The non-zero fill proves that the constructor itself writes the zeros checked below.
    std::vector<uint8_t> car_b(kRivalCarBytes, 0xCD);
    const Obj car(car_b.data());
    rival_car_ctor(car);
    EXPECT_EQ(car.f32(0x550), 0.016666668f);
    for (int off : {0x554, 0x558, 0x55C, 0x7FC, 0x898}) EXPECT_EQ(car.f32(off), 1.0f) << std::hex << off;
    EXPECT_EQ(car.f32(0x598), -1.0f);  // the tracker's first row
    for (int off : {0x000, 0x004, 0x29C, 0x4E0, 0x8B8, 0x900, 0x934, 0x944})
        EXPECT_EQ(car.u32(off), 0u) << std::hex << off;
}

TEST_F(RivalStartTest, SetupFromTheRivalsCarBlock) {
    // Each rival has a 36-byte car block: an integer, six floats, then another integer at +28.
    // This one belongs to slot 1.
    const Obj block = cfg().at(0x84 + 36 * 1);
    block.set_i32(0, 17);
    const float dims[6] = {18.0f, 7.5f, 20.0f, 16.0f, 13.0f, -22.0f};
    for (int i = 0; i < 6; ++i) block.set_f32(4 + 4 * i, dims[i]);
    block.set_i32(28, 4);
    cfg().set_i32(0x450, 33);
    RivalText r(RivalTables::character(14));
    r.pattern = "Wait";
    r.pattern_value = "5";
    // Replaces the file from SetUp, so it has to be written before the setup call reads it.
    vl::test::write_text(dir_.file(kRivalText), vl::test::rival_text({r}));
    const Obj s8 = story_rival_setup(world, cfg(), 1, 14, 1, 0, 0, 6.0e6f);
    // The returned pointer is 8 bytes into the record, while the image's table holds the record's
    // start.
    const Obj st = s8.at(-8);
    EXPECT_EQ(img.ptr(rival_start_rva::kSetups + 8), st);
    EXPECT_EQ(img.ptr(rival_start_rva::kSetups), Obj());
    EXPECT_EQ(st.i32(0x000), 33);
    EXPECT_EQ(st.i32(0x004), 0);  // course code 1
    EXPECT_EQ(st.i32(0x008), 17);
    // Dimensions are scaled by 100, and these two are also doubled: 18 gives 3600 and 16 gives
    // 3200. The -22 is stored as a positive 2200.
    EXPECT_EQ(st.f32(0x02C), 2.0f * 1800.0f);
    EXPECT_EQ(st.f32(0x030), 2.0f * 1600.0f);
    EXPECT_EQ(st.f32(0x038), 2200.0f);
    EXPECT_EQ(st.f32(0x03C), 750.0f);
    EXPECT_EQ(st.i32(0x060), 4);
    EXPECT_EQ(st.i32(0x48C), 3);
    EXPECT_EQ(st.f32(0x490), 5000.0f + 70000.0f);  // shifted by the story base
    EXPECT_EQ(st.f32(0x4A4), 6.0e6f);
}

TEST_F(RivalStartTest, TheCarTakesItsSetupRecord) {
    const uint32_t dims[7] = {0x3FC00000u, 0x40200000u, 0x40600000u, 0x40900000u, 0x40B00000u, 0x40D00000u, 4};
    const Obj st = setup_obj();
    const Obj s8 = rival_setup(st, 5, 2, 9, 12, 0, dims, 1, 4.0e6f, 0.0f, 0, img);
    // Set after rival_setup has filled the record and before the car reads it, so that +0x55C has
    // a known reciprocal, 1/250.
    st.set_f32(0x40, 250.0f);  // dimension block +0x14
    std::vector<uint8_t> car_b(kRivalCarBytes, 0);
    const Obj car(car_b.data());
    rival_car_ctor(car);
    rival_car_init(car, 2, s8, world.rival_env());
    EXPECT_EQ(car.i32(0x000), 2);
    EXPECT_EQ(car.i32(0x004), 9);
    EXPECT_EQ(car.u8(0x008), st.u8(0x4A0));
    EXPECT_EQ(std::memcmp(car.data() + 0x0C, st.data() + 0x0C, 16), 0);
    EXPECT_EQ(car.u64(0x108), car.u64(0x000));
    // Pointers into the record.
    const std::pair<int, int> ptrs[] = {{0x020, 0x01C}, {0x028, 0x02C}, {0x100, 0x064}, {0x2A8, 0x0C8}, {0x2B0, 0x1D4},
                                        {0x2B8, 0x0B4}, {0x2C8, 0x2E0}, {0x2D0, 0x02C}, {0x4E0, 0x2F8}, {0x518, 0x2F8}};
    for (const auto& [at, off] : ptrs) EXPECT_EQ(car.ptr(at), st.at(off)) << std::hex << at;
    EXPECT_EQ(car.ptr(0x238), st.at(0x318));  // the handicap block's record
    EXPECT_EQ(car.f32(0x29C), 1.0f);          // its pace factor
    EXPECT_EQ(car.u64(0x2D8), st.u64(0x0C0));
    EXPECT_EQ(car.u32(0x2E0), st.u32(0x058));
    // Two blocks 0x38 bytes apart share one record and take the same frame step.
    for (int w : {0x4E0, 0x518}) {
        EXPECT_EQ(car.u64(w + 8), st.u64(0x300));
        EXPECT_EQ(car.f32(w + 0x10), 1.0f / 60.0f);
        EXPECT_EQ(car.f32(w + 0x14), 1.0f);
    }
    EXPECT_EQ(car.f32(0x550), 1.0f / 60.0f);
    EXPECT_EQ(car.f32(0x554), st.f32(0x28));
    EXPECT_EQ(car.f32(0x558), st.f32(0x24));
    EXPECT_EQ(car.f32(0x55C), 1.0f / 250.0f);
    EXPECT_EQ(car.f32(0x56C), 1.0f / 60.0f);
    EXPECT_EQ(car.f32(0x570), st.f32(0x20));
    EXPECT_EQ(car.f32(0x574), st.f32(0x1C));
    EXPECT_EQ(car.u64(0x720), 0x1122334455667788ull);
    EXPECT_EQ(car.f32(0x928), curve129(img.at(0x596B0), 0.73f));
    EXPECT_EQ(car.f32(0x92C), st.f32(0x2E8));
    EXPECT_EQ(car.f32(0x930), 1.0f / st.f32(0x2E8));
    EXPECT_EQ(car.i32(0x934), 1);
    EXPECT_EQ(car.i32(0x938), 1);
    EXPECT_EQ(car.f32(0x598), -1.0f);  // the tracker stays as constructed
    // Without a top speed the inverse is 0.
    st.set_f32(0x2E8, 0.0f);
    // Initialising the same car again must replace the earlier reciprocal with 0, neither keeping
    // it nor dividing by zero.
    rival_car_init(car, 1, s8, world.rival_env());
    EXPECT_EQ(car.f32(0x930), 0.0f);
}

}  // namespace
