/*
 * Drives the voices of the other cars with hand-built sound frames and checks the entries each
 * step returns: 0 to 2 belong to the rivals, 3 to 5 to ordinary traffic and 6 and 7 to large
 * traffic. Cars are written as record bytes and parsed back before they enter a frame. Chosen
 * tones, step and drop counters and the last Doppler ratio carry over from step to step, so the
 * order of the step calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/other_voices.h"
#include "fixtures/race_sound_records.h"
#include "fixtures/temp_dir.h"

namespace vl::audio {
namespace {

// Cars made here lie on the z axis, with negative z in front of the listener. The check is EXPECT
// because gtest's ASSERT macros return void and don't compile in a function that returns a value.
CarSoundInfo car(float z, float gain, int kind = 0, int pitch = 0, float vz = 0) {
    test::CarSoundSpec spec;
    spec.position = {0, 0, z};
    spec.velocity = {0, 0, vz};
    spec.gain = gain;
    spec.kind = kind;
    spec.pitch = pitch;
    const auto bytes = test::car_sound_record(spec);
    CarSoundInfo info;
    EXPECT_TRUE(CarSoundInfo::parse(bytes.data(), bytes.size(), info));
    return info;
}

CarSoundFrame listening() {
    CarSoundFrame f;
    f.listener_valid = true;  // at the origin, facing -z
    return f;
}

// gtest builds a new fixture for each test, so tones, counters and switches changed on v don't
// leak into the next one.
class OtherCars : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_other_car_files(dir.path());
        std::string error;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on voices that
        // didn't load.
        ASSERT_TRUE(v.load(dir.path(), &error)) << error;
    }
    test::TempDir dir;
    CarVoices v;
};

TEST(CarSoundRecord, ParsesWithAndWithoutKindAndRejectsShortOnes) {
    // As the logic writes it: the velocity first, then the position (the emitter's and the traffic car's
    // sound object's order).
    const float raw[8] = {1, 2, 3, 4, 5, 6, 0.5f, 0};
    CarSoundInfo written;
    ASSERT_TRUE(CarSoundInfo::parse(reinterpret_cast<const uint8_t*>(raw), 32, written));
    EXPECT_EQ(written.velocity[0], 1.0f);
    EXPECT_EQ(written.velocity[2], 3.0f);
    EXPECT_EQ(written.position[0], 4.0f);
    EXPECT_EQ(written.position[2], 6.0f);

    test::CarSoundSpec spec;
    spec.velocity = {1, 2, 3};
    spec.position = {4, 5, 6};
    spec.gain = 0.5f;
    spec.pitch = -120;
    spec.kind = 146;
    auto bytes = test::car_sound_record(spec);
    CarSoundInfo info;
    ASSERT_TRUE(CarSoundInfo::parse(bytes.data(), bytes.size(), info));
    EXPECT_TRUE(info.present);
    EXPECT_EQ(info.velocity[2], 3.0f);
    EXPECT_EQ(info.position[0], 4.0f);
    EXPECT_EQ(info.gain, 0.5f);
    EXPECT_EQ(info.pitch, -120);
    EXPECT_EQ(info.kind, 146);
    // info still holds kind 146 from the parse above, so the 0 expected below shows that a 32-byte
    // record resets the field instead of leaving the old value.
    spec.length = 32;
    bytes = test::car_sound_record(spec);
    ASSERT_TRUE(CarSoundInfo::parse(bytes.data(), bytes.size(), info));
    EXPECT_EQ(info.kind, 0) << "no kind in a 32-byte record";
    CarSoundInfo old;
    old.gain = 7;
    // One byte under the accepted 32: the call fails and must leave the output alone, which the
    // marker gain of 7 reveals.
    EXPECT_FALSE(CarSoundInfo::parse(bytes.data(), 31, old));
    EXPECT_FALSE(old.present);
    EXPECT_EQ(old.gain, 7.0f);
}

TEST(CarVoicesLoad, MissingFilesLeaveItUnloadedAndSilent) {
    test::TempDir empty;
    CarVoices v;
    std::string error;
    EXPECT_FALSE(v.load(empty.path(), &error));
    EXPECT_EQ(error, "cannot read RIVALCAR.nub, OTHERCAR.nub or config_3d.bin in " + empty.path());
    // All rivals get a tone, so the silence below comes from the failed load and not from a
    // missing tone.
    v.rival_tones = {0, 0, 0};
    CarSoundFrame f = listening();
    f.rivals[0] = car(-5, 1);
    for (const auto& e : v.step(f)) {
        EXPECT_EQ(e.tone, -1);
        EXPECT_EQ(e.volume, 0.0f);
    }
}

TEST_F(OtherCars, SourceTypesComeFromTheBanks) {
    EXPECT_EQ(v.rival_type, 0);
    EXPECT_EQ(v.traffic_types, (std::array<int, 4>{0, 0, 0, 1}));
}

TEST_F(OtherCars, RivalsArePlacedFilteredAndSilentWhenAbsent) {
    // Rival 1 is present but has no tone; rival 2 has a tone but is absent. The first reports tone
    // -1, the second keeps its tone at volume 0.
    v.rival_tones = {2, -1, 0};
    CarSoundFrame f = listening();
    f.rivals[0] = car(-5, 0.5f, 0, 300);
    f.rivals[1] = car(-5, 1);
    auto e = v.step(f);
    EXPECT_EQ(e[0].tone, 2);
    EXPECT_NEAR(e[0].volume, 0.91f * 0.5f, 1e-6) << "0 dB at this distance";
    EXPECT_EQ(e[0].pitch, 300);
    EXPECT_FLOAT_EQ(e[0].lpf, 0.5f);
    EXPECT_FLOAT_EQ(e[0].hpf, 1.0f) << "high-pass at most 1";
    EXPECT_FLOAT_EQ(e[0].fx_db, -12.0f);
    EXPECT_TRUE(e[0].has_gains);
    EXPECT_NEAR(e[0].gains[0], e[0].gains[1], 1e-6) << "straight ahead";
    EXPECT_GT(e[0].gains[0], 0.0f);
    EXPECT_EQ(e[1].tone, -1) << "a rival without a tone is silent";
    EXPECT_EQ(e[2].tone, 0);
    EXPECT_EQ(e[2].volume, 0.0f) << "not in the frame";

    v.filters = false;
    f.rivals[0] = CarSoundInfo{};
    e = v.step(f);
    EXPECT_EQ(e[0].volume, 0.0f) << "gone this frame";
    EXPECT_EQ(e[0].lpf, 1.0f);
    EXPECT_EQ(e[0].hpf, 1.0f);
    EXPECT_EQ(e[0].fx_db, -100.0f);
    // Only sounding steps count: rival 0 sounded in the first of the two steps, the others in
    // neither.
    EXPECT_EQ(v.rival_steps, (std::array<uint64_t, 3>{1, 0, 0}));
}

TEST_F(OtherCars, TrafficFillsSlotsInRecordOrderAndDropsTheRest) {
    CarSoundFrame f = listening();
    // Four ordinary cars and three large ones, mixed, with gaps.
    f.traffic[0] = car(-5, 1.0f, 0, 10);
    f.traffic[1] = car(-6, 0.5f, 146, 11);
    f.traffic[3] = car(-7, 0.8f, 0, 12);
    f.traffic[4] = car(-8, 1.0f, 146, 13);
    f.traffic[5] = car(-9, 1.0f, 146, 14);
    f.traffic[8] = car(-5, 0.4f, 0, 15);
    f.traffic[11] = car(-5, 1.0f, 0, 16);
    auto e = v.step(f);
    // Ordinary records 0, 3 and 8 take slots 0 to 2 and record 11 is dropped; large records 1 and
    // 4 take slots 3 and 4 and record 5 is dropped. The pitches 10 to 16 tell which car landed
    // where.
    const int tones[5] = {0, 0, 0, 3, 3};
    const int pitches[5] = {10, 12, 15, 11, 13};
    const float gains[5] = {1.0f, 0.8f, 0.4f, 0.5f * 0.5f, 0.5f};  // tone 3 plays at -6 dB
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e[3 + i].tone, tones[i]) << i;
        EXPECT_EQ(e[3 + i].pitch, pitches[i]) << i;
        EXPECT_NEAR(e[3 + i].volume, 0.91f * gains[i], 1e-4) << i;
    }
    EXPECT_EQ(v.dropped, 1u);
    EXPECT_EQ(v.dropped_large, 1u);

    // Only the first ordinary car is left: slots 1 and 2 are silent with their tones; then slot 1 sounds
    // again when a car comes back.
    f.traffic[3] = CarSoundInfo{};
    f.traffic[8] = CarSoundInfo{};
    f.traffic[11] = CarSoundInfo{};
    e = v.step(f);
    EXPECT_EQ(e[4].tone, 0);
    EXPECT_EQ(e[4].volume, 0.0f);
    EXPECT_EQ(e[5].volume, 0.0f);
    // Record 8 sounded in slot 2 in the first step and now gets slot 1: slots are filled from the
    // front in each step and aren't tied to a record.
    f.traffic[8] = car(-5, 1.0f);
    e = v.step(f);
    EXPECT_EQ(e[4].tone, 0);
    EXPECT_GT(e[4].volume, 0.0f);
    // Slot 0 sounded in all three steps, slot 1 in the first and third, slot 2 in the first. The
    // large cars never changed, so record 5 was dropped three times, the ordinary overflow just
    // once.
    EXPECT_EQ(v.traffic_steps, (std::array<uint64_t, 5>{3, 2, 1, 3, 3}));
    EXPECT_EQ(v.summary(), "rivals 0/0/0 steps, traffic slots 3/2/1/3/3 steps (1 + 3 dropped)");
}

TEST_F(OtherCars, AnEmptySlotAtItsFirstStepKeepsTheOrdinaryToneUntilRestart) {
    CarSoundFrame f = listening();
    // This step without traffic already makes the slots choose their tones.
    v.step(f);
    f.traffic[0] = car(-5, 1.0f, 146);
    auto e = v.step(f);
    EXPECT_EQ(e[6].tone, 0) << "slot 3 chose its tone while empty";
    EXPECT_GT(e[6].volume, 0.0f);
    v.restart();
    e = v.step(f);
    EXPECT_EQ(e[6].tone, 3) << "after a restart the large car picks the large tone";
    EXPECT_EQ(e[7].tone, 0);
}

TEST_F(OtherCars, DopplerPanningAndAnInvalidListener) {
    v.rival_tones = {0, -1, -1};
    CarSoundFrame f = listening();
    f.rivals[0] = car(-20, 1.0f, 0, 0, 5.0f);  // coming closer fast
    auto e = v.step(f);
    EXPECT_GT(e[0].ratio, 1.0f);
    v.doppler = false;
    EXPECT_EQ(v.step(f)[0].ratio, 1.0f);
    v.doppler = true;
    e = v.step(f);
    // Kept for the end of the test, where a step with an invalid listener must not change it.
    const float ratio = e[0].ratio;

    f.rivals[0] = car(-5, 1.0f);  // ahead, to the right
    f.rivals[0].position[0] = 2;
    e = v.step(f);
    EXPECT_LT(e[0].gains[0], e[0].gains[1]) << "to the right";
    EXPECT_EQ(e[0].gains[4], 0.0f) << "stereo pair only";
    v.arcade = true;
    e = v.step(f);
    EXPECT_EQ(e[0].gains[3], 0.0f) << "no low-frequency share";
    EXPECT_LT(e[0].gains[0], e[0].gains[1]);
    v.pan = false;
    e = v.step(f);
    EXPECT_EQ(e[0].gains[0], 1.0f);
    EXPECT_EQ(e[0].gains[1], 1.0f);

    v.pan = true;
    // The approaching car again, stepped once with a valid listener, because the standing car in
    // between had no Doppler shift to keep.
    f.rivals[0] = car(-20, 1.0f, 0, 0, 5.0f);
    v.step(f);
    // With front along up there is no sideways axis to tell left from right, so even the cars
    // present in the frame must fall silent.
    f.listener.front[0] = 0, f.listener.front[1] = 1, f.listener.front[2] = 0;  // front equal to up
    f.traffic[0] = car(-5, 1.0f);
    e = v.step(f);
    for (const auto& entry : e) EXPECT_EQ(entry.volume, 0.0f);
    EXPECT_EQ(e[0].ratio, ratio) << "the last ratio stays";
    EXPECT_FALSE(v.last_param[0].valid);
}

}  // namespace
}  // namespace vl::audio
