/*
 * Hand-built records go into vl::Replay one at a time, and the per-frame tables they fill are read
 * back and compared. A test usually starts with begin_records, adds records with a kind, a sub
 * number, a frame and a byte payload, and then looks at tracks, hud, effects, traffic or the
 * cameras at that frame number. Order counts: a configuration sets the mode that later display
 * records depend on, and a mirror camera settles when the next frame's record arrives. Payloads
 * are set up at byte offsets, and cutting one short shows what length a kind needs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "drive/replay.h"
#include "fixtures/fake_game.h"
#include "fixtures/pe_kit.h"
#include "fixtures/scene_set_writer.h"
#include "fixtures/temp_dir.h"
#include <cstdio>
#include "gpu/mirror_camera.h"

namespace {

using vl::Replay;
using vl::test::car_at;
using vl::test::disp_record;

void add(Replay& r, uint16_t kind, uint16_t sub, uint32_t frame, const std::vector<uint8_t>& p) {
    r.add_record(kind, sub, frame, p.data(), static_cast<uint32_t>(p.size()));
}

// Lays the words one after another from byte 0 and leaves the rest zero, so size must be at least
// four times the number of words.
std::vector<uint8_t> words(std::initializer_list<int32_t> w, size_t size) {
    std::vector<uint8_t> b(size, 0);
    size_t at = 0;
    for (int32_t v : w) {
        std::memcpy(b.data() + at, &v, 4);
        at += 4;
    }
    return b;
}

void put_i32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
void put_f32(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

TEST(ReplayIntake, ConfigurationFieldsByRecordLength) {
    std::vector<uint8_t> init(1128, 0);
    put_i32(init, 0, 27);
    put_i32(init, 36, 12);
    put_i32(init, 40, 7);
    put_i32(init, 44, 1);
    put_i32(init, 112, 6);
    put_i32(init, 124, 33);
    // The words at 240 and 244 belong to mode 4, as the second half of the test shows. Here mode 6
    // must pass over them: the versus stage stays -1 and the ramp is the 64 from 436, not the 50
    // from 244.
    put_i32(init, 240, 261);
    put_i32(init, 244, 50);
    put_i32(init, 424, 130);
    put_i32(init, 436, 64);
    put_i32(init, 700, -5);
    // The flag bytes stand 48 apart (840, 888, 936) and their words 36 apart (984, 1020, 1056). A
    // word counts when its flag is set, so 11 and 33 are taken and the 22 at 1020 leaves
    // flagged[1] at 0.
    init[840] = 1;
    put_i32(init, 984, 11);
    put_i32(init, 1020, 22);  // its flag at 888 is 0
    init[936] = 1;
    put_i32(init, 1056, 33);
    Replay r;
    add(r, 1, 0, 0, init);
    EXPECT_EQ(r.car_type, 27);
    EXPECT_EQ(r.tune_power, 12);
    EXPECT_EQ(r.tune_handling, 7);
    EXPECT_TRUE(r.has_config);
    EXPECT_EQ(r.gearbox, 1);
    EXPECT_EQ(r.mode, 6);
    EXPECT_EQ(r.story_episode, 33);
    EXPECT_EQ(r.ta_stage, 130);
    EXPECT_EQ(r.ramp, 64) << "mode 6: the ramp at 436";
    EXPECT_EQ(r.vs_stage, -1);
    EXPECT_EQ(r.word_700, -5);
    EXPECT_EQ(r.flagged[0], 11);
    EXPECT_EQ(r.flagged[1], 0);
    EXPECT_EQ(r.flagged[2], 33);
    EXPECT_EQ(r.frame_count(), 0u) << "the configuration touches no per-frame table";

    // Mode 4 reads the versus stage and ramp; a record too short for a field leaves it alone.
    std::vector<uint8_t> vs(248, 0);
    put_i32(vs, 112, 4);
    put_i32(vs, 240, 264);
    put_i32(vs, 244, 54);
    Replay v;
    add(v, 1, 0, 0, vs);
    EXPECT_EQ(v.vs_stage, 264);
    EXPECT_EQ(v.ramp, 54);
    EXPECT_EQ(v.ta_stage, 0);
    // The ramp occupies bytes 244 to 247, so 246 bytes hold just half of it. The same Replay had
    // 54 from the record before; it goes back to -1 instead of keeping a value from an older
    // configuration.
    vs.resize(246);
    add(v, 1, 0, 0, vs);
    EXPECT_EQ(v.ramp, -1) << "the ramp word is cut";
    add(v, 1, 0, 0, words({5}, 40));
    EXPECT_EQ(v.car_type, 5);
    EXPECT_EQ(v.tune_power, 0);
}

TEST(ReplayIntake, CarDisplayRecords) {
    Replay r;
    r.begin_records();
    const std::vector<uint8_t> full = disp_record(car_at(1, 2, 3, 40));
    // The tables grow to hold frame 4 even though the record is refused, which makes five frames.
    // The car needs one byte more: 360 bytes are the shortest record that stores one.
    add(r, 13, 0, 4, std::vector<uint8_t>(full.begin(), full.begin() + 359));
    EXPECT_EQ(r.frame_count(), 5u);
    EXPECT_EQ(r.tracks[0].frames[4].has_car, 0) << "359 bytes are ignored";

    add(r, 13, 0, 4, std::vector<uint8_t>(full.begin(), full.begin() + 360));
    // The reference points into the table, and a later add can grow that table and move its
    // frames. It is read here before the next record goes in.
    const vl::ReplayFrame& f = r.tracks[0].frames[4];
    EXPECT_EQ(f.has_car, 1);
    EXPECT_EQ(f.flag_360, 0);
    EXPECT_EQ(f.flag_362, 1);
    EXPECT_EQ(f.speed, 40.0f);
    EXPECT_EQ(f.pose.m[13], 2.0f);
    EXPECT_FLOAT_EQ(f.wheels[1].m[12], -7.0f) << "wheels relative to the body";
    EXPECT_FLOAT_EQ(f.wheels[1].m[13], 3.0f);
    EXPECT_EQ(r.tracks[0].car_type, 8);
    EXPECT_EQ(r.max_frame, 4u);

    // The player's byte 4 is kept as `shown`; a rival whose byte 4 is 0 has no car.
    vl::test::DispSpec hidden = car_at(0, 0, 0);
    hidden.shown = 0;
    add(r, 13, 0, 5, disp_record(hidden));
    EXPECT_EQ(r.tracks[0].frames[5].shown, 0);
    EXPECT_EQ(r.tracks[0].frames[5].has_car, 1);
    add(r, 17, 2, 5, disp_record(hidden));
    EXPECT_EQ(r.tracks[2].frames[5].has_car, 0);

    // A rival record of car type 0 stores a frame without a car and keeps the track's type.
    vl::test::DispSpec rival = car_at(0, 0, 0);
    rival.type = 30;
    add(r, 17, 1, 6, disp_record(rival));
    rival.type = 0;
    add(r, 17, 1, 7, disp_record(rival));
    EXPECT_EQ(r.tracks[1].frames[6].has_car, 1);
    EXPECT_EQ(r.tracks[1].frames[7].has_car, 0);
    EXPECT_EQ(r.tracks[1].car_type, 30);
    add(r, 17, 4, 7, disp_record(car_at(0, 0, 0)));  // no such track: ignored
    EXPECT_EQ(r.tracks.size(), 4u);

    // Unusable values: a pose that is not rigid, a speed that is not finite, a wheel matrix of zeros.
    struct Case {
        const char* what;
        void (*change)(vl::test::DispSpec&);
        // 0 where the damage costs the frame its car, 1 where the damaged part alone is replaced:
        // a zero wheel matrix gets a first element of 1, a NaN spin becomes 0.
        int has_car;
    };
    const Case cases[] = {
        {"scaled pose", [](vl::test::DispSpec& d) { d.pose[0] = 1.01f; }, 0},
        {"NaN in the pose", [](vl::test::DispSpec& d) { d.pose[6] = NAN; }, 0},
        {"pose element 15", [](vl::test::DispSpec& d) { d.pose[15] = 1.001f; }, 0},
        {"infinite speed", [](vl::test::DispSpec& d) { d.speed = INFINITY; }, 0},
        {"zero wheel", [](vl::test::DispSpec& d) { d.wheels[2] = {}; }, 1},
        {"NaN spin", [](vl::test::DispSpec& d) { d.spin[3] = NAN; }, 1},
    };
    for (const Case& c : cases) {
        vl::test::DispSpec d = car_at(10, 0, 0);
        c.change(d);
        const vl::ReplayFrame got = vl::disp_frame(disp_record(d).data(), false);
        EXPECT_EQ(got.has_car, c.has_car) << c.what;
        if (got.has_car) {
            EXPECT_EQ(got.wheels[2].m[0], 1.0f) << c.what;
            EXPECT_EQ(got.spin[3], 0.0f) << c.what;
        }
    }
    // Integer spin: 16384 is a quarter turn.
    vl::test::DispSpec s = car_at(0, 0, 0);
    s.spin_int = std::array<int32_t, 4>{16384, -32768, 0, 1};
    // A full turn is 65536 units, so 16384 * 2 pi / 65536 = pi / 2. The sign is kept: -32768 gives
    // -pi and not +pi.
    EXPECT_NEAR(vl::disp_frame(disp_record(s).data(), true).spin[0], 1.5707964f, 1e-5);
    EXPECT_NEAR(vl::disp_frame(disp_record(s).data(), true).spin[1], -3.1415927f, 1e-5);
}

// The other cabinet of a linked race (modes 4 and 8) is a link car, whose display carries car number 0: shown,
// it holds the car (the track keeps the type it had); in other modes car number 0 is no car.
TEST(ReplayIntake, ALinkedRacesOtherCabinetHoldsItsCarWithCarNumberZero) {
    struct Case {
        int32_t mode;
        uint8_t shown;
        int has_car;
    };
    for (const Case c : {Case{4, 1, 1}, Case{8, 1, 1}, Case{4, 0, 0}, Case{3, 1, 0}, Case{7, 1, 0}}) {
        Replay r;
        r.begin_records();
        std::vector<uint8_t> init(1128, 0);
        put_i32(init, 112, c.mode);
        add(r, 1, 0, 0, init);
        vl::test::DispSpec other = car_at(5, 0, 20);
        other.type = 0;
        other.shown = c.shown;
        add(r, 17, 1, 3, disp_record(other));
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.tracks[1].frames[3].has_car, c.has_car) << "mode " << c.mode << ", shown " << int(c.shown);
        EXPECT_EQ(r.tracks[1].car_type, 0);
    }
}

TEST(ReplayIntake, TablesGrowByDoublingAndEndAtTheLastFrame) {
    Replay r;
    r.begin_records();
    // The first record sizes the tables exactly, 1000 + 1 = 1001 frames. Frame 1001 then needs
    // 1002, and doubling gives 2 * 1001 = 2002, so frame_count can run past the last frame used
    // until end_records trims it.
    add(r, 10, 0, 1000, words({2}, 8));
    EXPECT_EQ(r.frame_count(), 1001u);
    for (const auto& t : r.tracks) EXPECT_EQ(t.frames.size(), 1001u);
    EXPECT_EQ(r.hud[12].size(), 1001u);
    EXPECT_EQ(r.play_state(999), -1);
    EXPECT_EQ(r.play_state(1000), 2);
    add(r, 10, 0, 1001, words({3}, 8));
    EXPECT_EQ(r.frame_count(), 2002u);
    add(r, 10, 0, 10000001, words({3}, 8));  // beyond every race
    EXPECT_EQ(r.frame_count(), 2002u);
    r.end_records();
    EXPECT_EQ(r.frame_count(), 1002u);
    EXPECT_EQ(r.effects[3].size(), 1002u);
    EXPECT_EQ(r.traffic_frames.size(), 1002u);
}

// A live race that keeps a long wait on its last two frames: each further step folds the last frame onto the
// one before and takes its place, so the tables stay as long as they were however many steps come, the last
// two frames hold the last two steps (the car where each step put it, the play state, the HUD record, the
// traffic drawn, counted afresh), and a frame other than the last one taken is not folded.
TEST(ReplayIntake, FoldingTheLastFrameKeepsTheLastTwoStepsWithoutGrowing) {
    Replay r;
    r.begin_records();
    const auto step = [&](uint32_t frame, int k) {
        add(r, 10, 0, frame, words({k % 2 ? 7 : 8}, 8));
        add(r, 13, 0, frame, disp_record(car_at(float(k), 0, 0)));
        add(r, 37, 0, frame, std::vector<uint8_t>(36, uint8_t(k)));
        vl::test::DispSpec d = car_at(float(k), 0, 0);
        d.type = 142;
        add(r, 18, 4, frame, disp_record(d));
        add(r, 18, 5, frame, disp_record(d));
    };
    for (int k = 0; k <= 600; ++k) step(uint32_t(k), k);
    const size_t frames = r.frame_count();
    EXPECT_FALSE(r.fold_last(599)) << "not the last frame taken";
    for (int k = 601; k <= 5000; ++k) {
        // The fold comes before the step, so frame 600 is free for new data. Without it the step
        // would land on top of the old frame 600, and its two traffic cars would join the two
        // already there.
        ASSERT_TRUE(r.fold_last(600)) << k;
        step(600, k);
    }
    EXPECT_EQ(r.frame_count(), frames);
    EXPECT_EQ(r.max_frame, 600u);
    for (const uint32_t f : {599u, 600u}) {
        // After the last fold frame 599 holds step 4999 and frame 600 holds step 5000, hence +
        // 4400. The HUD byte keeps the low 8 bits: 5000 gives 136.
        const int k = int(f) + 4400;
        SCOPED_TRACE(f);
        EXPECT_EQ(r.play_state(f), k % 2 ? 7 : 8);
        EXPECT_EQ(r.tracks[0].frames[f].pose.m[12], float(k));
        EXPECT_EQ(r.hud[9][f][0], uint8_t(k));
        ASSERT_EQ(r.traffic(int(f)).size(), 2u) << "the frame's own traffic, not the earlier steps' too";
        EXPECT_EQ(r.traffic(int(f))[1].disp, 1);
    }
    EXPECT_EQ(r.tracks[0].frames[598].pose.m[12], 598.0f) << "the frames before the wait stay";
}

TEST(ReplayIntake, BeginRecordsLeavesNothingOfTheLastRun) {
    Replay r;
    r.begin_records();
    add(r, 37, 0, 50, std::vector<uint8_t>(36, 7));
    add(r, 11, 0, 50, std::vector<uint8_t>(32, 1));
    r.begin_records();
    // Frame 30 makes 31 table entries and frame 60 doubles that to 62, so frame 50 exists in the
    // new run though no record wrote it. Anything left from the first run would show up there.
    add(r, 10, 0, 30, words({2}, 4));
    add(r, 10, 0, 60, words({2}, 4));
    ASSERT_GT(r.frame_count(), 50u);
    EXPECT_EQ(r.hud_ok[9][50], 0) << "a junction line of the earlier run must not show in this one";
    EXPECT_EQ(r.meter_ok[50], 0);
    EXPECT_FALSE(r.has_records(37));
}

TEST(ReplayIntake, HudMeterPlaceAndMirrorRecords) {
    Replay r;
    r.begin_records();
    // Each HUD kind keeps its size; one byte less is not kept.
    for (int slot = 0; slot < vl::kHudSlots; ++slot) {
        const uint16_t kind = vl::kHudKind[slot];
        std::vector<uint8_t> p(vl::kHudSize[slot], static_cast<uint8_t>(slot + 1));
        add(r, kind, 0, 3, std::vector<uint8_t>(p.begin(), p.end() - 1));
        EXPECT_FALSE(r.has_hud_records(slot)) << kind;
        p.push_back(0xEE);  // longer than the slot keeps
        add(r, kind, 0, 3, p);
        EXPECT_TRUE(r.has_records(kind)) << kind;
        EXPECT_EQ(r.hud[slot][3][vl::kHudSize[slot] - 1], slot + 1) << kind;
        // A slot as large as kHudBytes has no byte after its record to look at. In the smaller
        // ones that byte must be 0, which shows that the extra 0xEE was cut off.
        if (vl::kHudSize[slot] < vl::kHudBytes) {
            EXPECT_EQ(r.hud[slot][3][vl::kHudSize[slot]], 0) << kind;
        }
    }
    EXPECT_FALSE(r.has_hud_records(13));
    EXPECT_FALSE(r.has_hud_records(-1));

    add(r, 11, 0, 4, std::vector<uint8_t>(31, 1));
    EXPECT_EQ(r.meter_ok[4], 0);
    add(r, 11, 0, 4, std::vector<uint8_t>(32, 1));
    EXPECT_EQ(r.meter_ok[4], 1);
    add(r, 12, 0, 4, std::vector<uint8_t>(36, 2));
    EXPECT_EQ(r.race_info_ok[4], 1);
    add(r, 10, 0, 4, words({255}, 8));
    EXPECT_EQ(r.play_state(4), -1) << "the play state byte is signed";
    add(r, 10, 0, 5, words({0x102}, 8));
    EXPECT_EQ(r.play_state(5), 2) << "the low byte";

    // Kinds 22 and 28 share one place entry: 22 fills the first element from its first word and
    // drops the 99, and 28 fills the other two with 5 and 6 without touching the 17.
    add(r, 22, 0, 4, words({17, 99}, 8));
    EXPECT_EQ(r.place_ok[4], 1);
    EXPECT_FALSE(r.has_records(22)) << "kind 22 is never asked for";
    add(r, 28, 0, 4, words({5, 6}, 8));
    EXPECT_EQ(r.place[4], (std::array<int32_t, 3>{17, 5, 6}));
    EXPECT_TRUE(r.has_records(28));

    EXPECT_FALSE(r.has_records(31));
    add(r, 31, 0, 4, std::vector<uint8_t>(71, 1));
    EXPECT_FALSE(r.has_records(31));
    std::vector<uint8_t> mirror(80);
    for (int i = 0; i < 20; ++i) put_f32(mirror, 4 * i, float(i));
    add(r, 31, 0, 4, mirror);
    EXPECT_EQ(r.mirror_rec[4][19], 19.0f);
    // The flags are bits: 2 marks a recorded camera. The mirror test below sees 1 for a computed
    // camera and 1 + 4 = 5 while that one is provisional.
    EXPECT_EQ(r.mirror_flags[4], 2);

    uint8_t rec[48] = {9};
    r.set_hud_record(6, 2, rec, 48);
    EXPECT_EQ(r.hud_ok[6][2], 1);
    r.set_hud_record(6, 1, rec, 47);
    EXPECT_EQ(r.hud_ok[6][1], 0);
    r.set_hud_record(6, static_cast<int>(r.frame_count()), rec, 48);  // beyond the frames: ignored
    r.set_hud_record(13, 1, rec, 48);
}

TEST(ReplayIntake, EffectRecords) {
    std::vector<uint8_t> e(216, 0);
    // Word w holds the number w, so an expected value names the word it was read from: values[15]
    // is 21 because it comes from word 21, at byte 84.
    for (int w = 0; w < 54; ++w) put_f32(e, 4 * w, float(w));
    put_f32(e, 13 * 4, NAN);
    put_f32(e, 40 * 4, INFINITY);
    e[212] = 1;
    e[60] = 0;  // word 15, not otherwise read
    Replay r;
    r.begin_records();
    add(r, 14, 0, 2, e);
    const vl::ReplayEffect& x = r.effects[0][2];
    EXPECT_EQ(x.values[11], 11.0f);
    EXPECT_EQ(x.values[13], 0.0f) << "sanitised";
    EXPECT_EQ(x.values[15], 21.0f);
    EXPECT_EQ(x.values[18], 22.0f);
    EXPECT_EQ(x.values[19], 17.0f);
    EXPECT_EQ(x.values[22], 18.0f);
    EXPECT_EQ(x.values[23], 32.0f);
    EXPECT_EQ(x.values[31], 0.0f) << "word 40 was infinite";
    EXPECT_EQ(x.values[43], 52.0f);
    EXPECT_EQ(x.flags, (std::array<uint8_t, 3>{1, 0, 1}));

    // A 96-byte record of a rival keeps the tail of what was there.
    add(r, 24, 3, 2, e);
    std::vector<uint8_t> shorter(e.begin(), e.begin() + 96);
    put_f32(shorter, 0, NAN);
    add(r, 24, 3, 2, shorter);
    EXPECT_EQ(r.effects[3][2].values[43], 52.0f);
    // The first flag keeps its 1 since byte 212 lies past the 96 bytes sent. The third drops to 0
    // for the NaN in word 0, though a NaN in word 13 of the full record left it at 1.
    EXPECT_EQ(r.effects[3][2].flags, (std::array<uint8_t, 3>{1, 0, 0}));
    add(r, 24, 0, 2, e);  // sub 0 is no rival
    add(r, 24, 4, 2, e);
    EXPECT_EQ(r.effects[1][2].flags[2], 0);
}

TEST(ReplayIntake, TrafficGetsDisplaySlotsPerFrame) {
    Replay r;
    r.begin_records();
    auto traffic = [&](uint32_t frame, uint16_t sub, int type) {
        vl::test::DispSpec d = car_at(float(sub), 0, 0);
        d.type = type;
        d.spin[0] = NAN;
        add(r, 18, sub, frame, disp_record(d));
    };
    traffic(7, 4, 142);
    traffic(7, 5, 142);
    traffic(7, 6, 141);
    ASSERT_EQ(r.traffic(7).size(), 3u);
    // disp counts up within a type's own band: the two cars of type 142 get 0 and 1, type 141
    // starts at 12, and type 146 further down starts at 24.
    EXPECT_EQ(r.traffic(7)[0].disp, 0);
    EXPECT_EQ(r.traffic(7)[1].disp, 1);
    EXPECT_EQ(r.traffic(7)[2].disp, 12);
    EXPECT_EQ(r.traffic(7)[2].model, 141);
    EXPECT_EQ(r.traffic(7)[2].slot, 2);
    EXPECT_EQ(r.traffic(7)[0].spin, 0.0f);
    traffic(8, 4, 142);
    EXPECT_EQ(r.traffic(8)[0].disp, 0) << "a new frame starts the counters again";
    traffic(8, 5, 144);
    EXPECT_EQ(r.traffic(8)[1].model, 145) << "type 144 draws in the band of 145";
    traffic(8, 6, 150);  // unknown type: no model
    EXPECT_EQ(r.traffic(8).size(), 2u);
    EXPECT_TRUE(r.traffic(-1).empty());
    EXPECT_TRUE(r.traffic(1 << 30).empty());

    // Byte 363 decides only under VL_TRAFFIC_SHOWN=16b; a bent pose is never drawn.
    vl::test::DispSpec d = car_at(0, 0, 0);
    d.type = 146;
    d.byte363 = 0;
    {
        vl::test::ScopedEnv shown("VL_TRAFFIC_SHOWN", "16b");
        vl::test::ScopedEnv log_on("VL_TRAFFIC_LOG", "1");
        // The switches are kept once read, so a changed variable takes effect at this call. The
        // same call follows the block, after both variables have been restored, or the 16b rule
        // would still hold for frame 10.
        vl::reread_replay_switches();
        testing::internal::CaptureStderr();
        // A hidden car still uses up a display number: the three get 24, 25 and 26 although just
        // the second is drawn. 363 is 0x16B, the offset named in the log.
        add(r, 18, 4, 9, disp_record(d));
        d.byte363 = 1;
        add(r, 18, 5, 9, disp_record(d));
        d.pose[1] = 0.5f;
        add(r, 18, 6, 9, disp_record(d));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log,
                  "traffic: frame 9 slot 0 type 146 disp 24 model OTH_TRUCK at 0.0 0.0 0.0 hidden: +0x16B\n"
                  "traffic: frame 9 slot 1 type 146 disp 25 model OTH_TRUCK at 0.0 0.0 0.0 drawn\n"
                  "traffic: frame 9 slot 2 type 146 disp 26 model OTH_TRUCK at 0.0 0.0 0.0 hidden: matrix\n");
    }
    vl::reread_replay_switches();
    EXPECT_EQ(r.traffic(9).size(), 1u);
    d = car_at(0, 0, 0);
    d.type = 146;
    add(r, 18, 4, 10, disp_record(d));
    EXPECT_EQ(r.traffic(10).size(), 1u) << "byte 363 does not count without the switch";
}

TEST(ReplayIntake, RecordedCameras) {
    auto record = [](float fov, float near, float x) {
        std::vector<uint8_t> c(80, 0);
        // The view has no rotation, so its translation is the eye's position negated: -x, -2, -3
        // stands for an eye at (x, 2, 3).
        const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -2, -3, 1};
        std::memcpy(c.data(), view, 64);
        put_f32(c, 64, fov);
        put_f32(c, 68, near);
        return c;
    };
    Replay r;
    r.begin_records();
    add(r, 15, 0, 1, record(1.0f, 2.0f, 10.0f));
    EXPECT_EQ(r.camera_ok[1], 1);
    EXPECT_NEAR(r.cameras[1].fov, 57.29578f, 1e-4);
    EXPECT_EQ(r.cameras[1].near, 2.0f);
    EXPECT_EQ(r.cameras[1].eye.x, 10.0f);
    EXPECT_EQ(r.cameras[1].eye.z, 3.0f);
    // 3.5 radians is about 200 degrees, more than a field of view can be, so 58 degrees is used
    // instead. A negative near distance becomes 5.
    add(r, 15, 0, 2, record(3.5f, -1.0f, 1.0f));
    EXPECT_EQ(r.cameras[2].fov, 58.0f);
    EXPECT_EQ(r.cameras[2].near, 5.0f);
    add(r, 15, 0, 3, record(0.1f, 1.0f, INFINITY));
    EXPECT_EQ(r.camera_ok[3], 0);
    EXPECT_EQ(r.cameras[3].fov, 58.0f) << "0.1 is not strictly inside";
    std::vector<uint8_t> bent = record(1.0f, 1.0f, 1.0f);
    put_f32(bent, 20, NAN);  // the eye's x stays finite, the view does not
    add(r, 15, 0, 4, bent);
    EXPECT_EQ(r.camera_ok[4], 0) << "a view matrix with NaN is no usable camera";
    add(r, 15, 0, 5, std::vector<uint8_t>(71, 0));
    EXPECT_EQ(r.camera_ok[5], 0);
    add(r, 15, 0, 6, std::vector<uint8_t>(80, 0));
    EXPECT_EQ(r.camera_ok[6], 0) << "an all-zero view shows nothing: the chase camera stands in";
}

// A player-car object whose mirror points give a camera; `shift` moves every point along x.
std::vector<uint8_t> car_object(float shift, size_t length = 2800) {
    std::vector<uint8_t> o(2800, 0);
    auto point = [&](int i, float x, float y, float z) {
        put_f32(o, 4 * i, x + shift);
        put_f32(o, 4 * (i + 1), y);
        put_f32(o, 4 * (i + 2), z);
    };
    for (int i : {392, 395, 398, 401}) point(i, 0, 1, 0);
    point(645, 0, 0, 1);   // A
    point(649, 0, 0, 0);   // B
    point(653, 0, 0, -1);  // C
    put_f32(o, 2448, 0.25f + shift);
    put_i32(o, 196, 3);
    // The object is built at full length and cut last, as the writes above need room up to byte
    // 2624.
    o.resize(length);
    return o;
}

std::vector<uint8_t> module_with_shake_table(float value) {
    vl::test::PeKit kit(0x180000000ull, 0);
    // The section must hold the whole table: 1024 floats are 0x1000 bytes, from 0x598E0 to
    // 0x5A8E0, inside 0x59000 to 0x5B000.
    kit.add_section(".rdata", 0x59000, 0x2000);
    kit.put_f32s(0x598E0, std::vector<float>(1024, value));
    return kit.build();
}

TEST(ReplayIntake, MirrorCamerasAreProvisionalUntilTheNextFrame) {
    vl::test::FakeGame game;
    game.write(vl::test::kGameModuleName, module_with_shake_table(0.0f));
    ASSERT_EQ(vl::kova_shake_table()->size(), 1024u);
    Replay r;
    r.begin_records();
    // One record serves two frames: it completes the camera of frame 9 and gives a first one for
    // frame 10. The next record, for frame 11, turns the flags of frame 10 from 5 to 1.
    add(r, 3, 0, 10, car_object(5));
    EXPECT_EQ(r.mirror_flags[9], 1) << "frame 9 final";
    EXPECT_EQ(r.mirror_flags[10], 5) << "frame 10 provisional";
    EXPECT_EQ(r.max_frame, 0u) << "kind 3 does not move the last frame";
    EXPECT_EQ(r.object_word[9], 5.25f);
    EXPECT_EQ(r.contact[10], 3);
    const float provisional = r.mirror_calc[10][12];
    add(r, 3, 0, 11, car_object(7));
    EXPECT_EQ(r.mirror_flags[10], 1);
    EXPECT_NE(r.mirror_calc[10][12], provisional) << "replaced by the final camera";
    const float final_10 = r.mirror_calc[10][12];
    add(r, 3, 0, 10, car_object(9));  // a late record of frame 10 no longer overwrites it
    EXPECT_EQ(r.mirror_calc[10][12], final_10);
    add(r, 3, 0, 0, car_object(1));
    EXPECT_EQ(r.mirror_flags[0], 5);

    // A short record: no camera, but the object words when it holds them.
    add(r, 3, 0, 20, car_object(2, 2799));
    EXPECT_EQ(r.mirror_flags[20], 0);
    EXPECT_EQ(r.object_ok[20], 1);
    add(r, 3, 0, 21, car_object(2, 2451));
    EXPECT_EQ(r.object_ok[21], 0);

    // The check compares the final computed cameras with the recorded ones.
    std::vector<uint8_t> rec(80);
    // Frame 9 gets an exact copy of its computed camera and counts as bit-identical. In frame 10's
    // copy element 13 becomes 100, so the largest difference is the distance of the computed
    // element from 100.
    std::memcpy(rec.data(), r.mirror_calc[9].data(), 80);
    add(r, 31, 0, 9, rec);
    std::memcpy(rec.data(), r.mirror_calc[10].data(), 80);
    put_f32(rec, 4 * 13, 100.0f);
    add(r, 31, 0, 10, rec);
    char want[200];
    std::snprintf(want, sizeof want,
                  "mirror check: 2 frames with both, 1 bit-identical (all 0x50 bytes), largest difference %g (frame 10)\n",
                  std::fabs(double{r.mirror_calc[10][13]} - 100.0));
    add(r, 31, 0, 11, rec);  // frame 11 is still provisional: not compared
    testing::internal::CaptureStderr();
    r.mirror_check();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("mirror check: frame 10 differs, largest at element 13: "), std::string::npos) << log;
    EXPECT_NE(log.find(want), std::string::npos) << log;
}

}  // namespace
