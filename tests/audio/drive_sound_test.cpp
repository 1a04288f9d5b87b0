/*
 * Exercises race sound from the files on disk to the voices in a mixer. Setup reads the engine
 * tables and sound banks; after that each step turns one game frame into a snapshot and queues it.
 * On the audio side device_block takes queued snapshots when their time comes and keys voices on
 * and off, which the tests observe through live_side. With capture on, snapshots are also kept, so
 * that they can be replayed by hand or rendered to a WAV file with a CSV next to it. Setup has to
 * succeed before step has any effect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <memory>

#include "audio/drive_sound.h"
#include "audio/mixer.h"
#include "data/workers.h"
#include "fixtures/emtis_writer.h"
#include "fixtures/race_sound_records.h"
#include "fixtures/temp_dir.h"
#include "sound_root.h"

namespace vl::audio {
namespace {

// A game folder with every race sound file: a small engine, RACE (25 tones, the loop tones looping),
// MISSFIRE (named after the engine's pop samples, in another order), the other cars and config.bin.
class RaceFiles : public ::testing::Test {
protected:
    // The files must be on disk before armed() runs, because setup reads them. Tests that need a
    // file missing remove it between the two.
    void SetUp() override {
        test::write_engine_tables(root.sound(), test::small_engine(), test::small_engmap(), true);
        std::vector<test::NubToneSpec> race;
        for (int i = 0; i < 25; ++i) {
            // Tones the tests hold as continuous effects, such as 2 and 3 for the brake, 16 for
            // the slip and 20 for the wall, must loop, or their voices would end by themselves.
            // The others are one-shots of 9,600 samples.
            const bool loop = i == 2 || i == 3 || i == 4 || i == 5 || i == 7 || i == 16 || i == 20 || i == 24;
            race.push_back(test::dc_tone(loop ? 4800 : 9600, 1, loop, 8192));
            race.back().name = "race" + std::to_string(i);
        }
        root.bank("RACE", race);
        std::vector<test::NubToneSpec> pops = {test::dc_tone(480), test::dc_tone(480), test::dc_tone(480)};
        pops[0].name = "Other";
        pops[1].name = "pop_b";  // names match ignoring case
        pops[2].name = "Pop_A";
        root.bank("MISSFIRE", pops);
        test::write_other_car_files(root.sound());
        config(0, {3});
    }
    // The index picks an entry of the preset list: index 0 with {3} selects reverb preset 3, which
    // the setup test reads back.
    void config(int index, std::vector<int32_t> presets) {
        test::SoundConfigSpec spec;
        spec.layouts = {{0, 0, 0, 0, 0, 0}, {-30, 30, 0, 0, -30, 30}, {}, {}, {-30, 30, 0, 0, -110, 110}};
        spec.preset_index = index;
        spec.presets = std::move(presets);
        root.file("config.bin", test::sound_config_bytes(spec));
    }
    // A failed setup is reported with EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    std::shared_ptr<DriveSound> armed(int rate = 48000) {
        auto d = std::make_shared<DriveSound>();
        std::string error;
        EXPECT_TRUE(d->setup(0, 4, rate, &error)) << error;
        return d;
    }
    test::SoundRoot root;
};

SeMyCar idle_car() {
    SeMyCar car;
    car.se_rpm = 3000;
    car.speed = 20;
    car.has_effects = true;
    return car;
}

// The record must hold at least 56 bytes; a null or shorter one gives -1. Unless the field at byte
// 52 is set, the level is a fixed 4. Otherwise the number at byte 36 is used, held to 0..9: 6
// stays, 12 becomes 9 and -3 becomes 0.
TEST(DriveSoundStatics, TuneLevelFromTheRaceConfiguration) {
    std::vector<uint8_t> rec(56, 0);
    EXPECT_EQ(DriveSound::tune_level_of(nullptr, 56), -1);
    EXPECT_EQ(DriveSound::tune_level_of(rec.data(), 55), -1);
    EXPECT_EQ(DriveSound::tune_level_of(rec.data(), 56), 4) << "not a card play";
    rec[52] = 1;
    const struct {
        int32_t power, level;
    } cases[] = {{0, 0}, {6, 6}, {12, 9}, {-3, 0}};
    for (const auto& c : cases) {
        std::memcpy(rec.data() + 36, &c.power, 4);
        EXPECT_EQ(DriveSound::tune_level_of(rec.data(), 56), c.level) << c.power;
    }
}

TEST(DriveSoundStatics, ReverbPresetOfTheSoundConfiguration) {
    test::TempDir dir;
    const std::string path = dir.path() + "/config.bin";
    // Rewrites the same file for each case and reads it back. Index 1 into {4, 2} gives 2; an
    // unusable index, value or file gives 7.
    auto with = [&](std::optional<int32_t> index, std::vector<int32_t> presets) {
        test::SoundConfigSpec spec;
        spec.preset_index = index;
        spec.presets = std::move(presets);
        const auto b = test::sound_config_bytes(spec);
        test::write_text(path, std::string(b.begin(), b.end()));
        return DriveSound::config_fx_preset(path);
    };
    EXPECT_EQ(with(1, {4, 2}), 2);
    EXPECT_EQ(with(0, {9}), 7) << "9 and above give the default";
    EXPECT_EQ(with(-1, {2}), 7) << "negative index";
    EXPECT_EQ(with(3, {2}), 7) << "index beyond the presets";
    EXPECT_EQ(with(std::nullopt, {}), 7) << "no preset table";
    EXPECT_EQ(DriveSound::config_fx_preset(dir.path() + "/missing.bin"), 7);
    test::write_text(path, std::string(80, 'x'));
    EXPECT_EQ(DriveSound::config_fx_preset(path), 7) << "wrong magic";
}

TEST(DriveSoundStatics, EngineAndValveNumbersFromTheCarSpecification) {
    test::SoundRoot root;
    const std::string car_files_dir = root.sound() + "/../car/specification/";
    test::write_text(car_files_dir + "PLC_DsCarA_Specification.lua",
                     "Car = {\n  EngineSound   =  12,\n  BlowDryOffSound=3,\n}\n");
    // The first line has no number and the second one does not fit an int, so the result must be
    // -1 and not a wrapped value.
    test::write_text(car_files_dir + "PLC_DsCarB_Specification.lua", "EngineSound = x\nEngineSound=99999999999\n");
    EXPECT_EQ(DriveSound::engine_sound_of("DsCarA"), 12);
    EXPECT_EQ(DriveSound::engine_sound_of("PLC_DsCarA"), 12) << "prefix not doubled";
    EXPECT_EQ(DriveSound::valve_type_of("DsCarA"), 3);
    EXPECT_EQ(DriveSound::engine_sound_of("DsCarB"), -1) << "a number beyond range";
    EXPECT_EQ(DriveSound::valve_type_of("DsCarB"), -1);
    EXPECT_EQ(DriveSound::engine_sound_of("DsNoSuchCar"), -1);
}

TEST(DriveSoundSetup, MissingEngineFilesFailWithTheReason) {
    test::SoundRoot root;
    auto d = std::make_shared<DriveSound>();
    std::string error;
    EXPECT_FALSE(d->setup(0, 4, 48000, &error));
    EXPECT_NE(error.find("emtis.tbl"), std::string::npos) << error;
    EXPECT_FALSE(d->running());
    // Step is harmless before a successful setup. The null last argument means a frame without
    // other cars.
    d->step(0, idle_car(), 1, nullptr);
    EXPECT_EQ(d->device_stats().queued, 0u) << "nothing happens unless armed";
}

TEST_F(RaceFiles, SetupTakesEveryFile) {
    DriveSound::prefetch();  // with or without workers, setup finds the same files
    auto d = armed();
    EXPECT_TRUE(d->running());
    EXPECT_TRUE(d->race_loaded());
    EXPECT_TRUE(d->cars_loaded());
    EXPECT_EQ(d->fx_preset.load(), 3);
    // The result is indexed by the engine's pop samples and holds tone numbers of the MISSFIRE
    // bank. The first is found as tone 2 and the second as tone 1; tone 0 matches neither, and the
    // unused entries stay -1.
    EXPECT_EQ(d->misfire_tones(), (std::array<int, 8>{2, 1, -1, -1, -1, -1, -1, -1}));
    EXPECT_GE(d->engine.layer, 0);
}

TEST(DriveSoundSetup, APrefetchedLoadIsWaitedForAndTakenOnce) {
    if (worker_count() == 0) GTEST_SKIP() << "no worker threads: prefetch does nothing";
    test::SoundRoot root;
    DriveSound::prefetch();  // reads a folder without the engine files
    // Without this wait the background read could still find the files written below, and the
    // first setup might succeed.
    DriveSound::await_prefetch();  // the files below are written only once that read is over
    test::write_engine_tables(root.sound(), test::small_engine(), test::small_engmap(), true);
    auto d = std::make_shared<DriveSound>();
    std::string error;
    EXPECT_FALSE(d->setup(0, 4, 48000, &error)) << "the prefetched result is used, not the files written since";
    EXPECT_NE(error.find("emtis.tbl"), std::string::npos) << error;
    // The first setup used up the prefetched result, failure included, so this one goes to the
    // disk.
    EXPECT_TRUE(d->setup(0, 4, 48000, &error)) << "the cache was emptied: read now";
}

// Only the race extras are removed; setup, checked inside armed(), must still succeed on the
// engine files and report which banks are absent.
TEST_F(RaceFiles, OptionalBanksMissingAreSkipped) {
    std::filesystem::remove(root.sound() + "/RACE.nub");
    std::filesystem::remove(root.sound() + "/OTHERCAR.nub");
    std::filesystem::remove(root.sound() + "/MISSFIRE.nub");
    auto d = armed();
    EXPECT_FALSE(d->race_loaded());
    EXPECT_FALSE(d->cars_loaded());
    EXPECT_EQ(d->misfire_tones()[0], -1);
}

TEST_F(RaceFiles, StepsBuildSnapshots) {
    auto d = armed(44100);
    d->capture = true;
    SeMyCar car = idle_car();
    // Staged sounds wait for the next step and go out with its snapshot. They alternate between
    // slots 7 and 8: 11 takes 7, 12 takes 8, 14 takes 7 and 15 takes 8.
    d->stage_se(11, 0.5f);
    d->stage_se(12, 0.25f);
    d->step(0, car, 0, nullptr);
    d->stage_se(14, 1.0f);
    d->tunnel = true;
    car.effects.continuous[4] = {0.5f, 30};  // slip loop
    d->step(1, car, 0.5f, nullptr);
    d->muted = true;
    d->stage_se(15, 1.0f);
    d->step(2, car, 0, nullptr);

    const auto& caps = d->captured();
    ASSERT_EQ(caps.size(), 3u);
    ASSERT_EQ(caps[0].one_shots.size(), 2u);
    EXPECT_EQ(caps[0].one_shots[0].slot, 7);
    EXPECT_EQ(caps[0].one_shots[0].tone, 11);
    EXPECT_EQ(caps[0].one_shots[1].slot, 8);
    // An entry of -1 names no slot to wait for, so a stage sound starts even while others play.
    EXPECT_EQ(caps[0].one_shots[1].busy[0], -1);
    ASSERT_EQ(caps[1].one_shots.size(), 1u);
    EXPECT_EQ(caps[1].one_shots[0].slot, 7) << "the toggle runs on from request to request";
    EXPECT_FALSE(caps[0].reverb);
    EXPECT_TRUE(caps[1].reverb);
    EXPECT_EQ(caps[1].loops[2].tone, 16);
    EXPECT_NEAR(caps[1].loops[2].volume, 0.7f, 1e-6);

    // Muted: silence everywhere but the stage sound; no reverb.
    const auto& m = caps[2];
    for (int mb : m.engine_mb) EXPECT_EQ(mb, -10000);
    EXPECT_EQ(m.loops[2].volume, 0.0f);
    ASSERT_EQ(m.one_shots.size(), 1u);
    EXPECT_EQ(m.one_shots[0].slot, 8);
    EXPECT_FALSE(m.reverb);
    // The tunnel flag is still set in the muted step, but that step runs without reverb and is not
    // counted.
    EXPECT_EQ(d->reverb_steps(), 1u);

    // The CSV: a header and one row per step, 735 samples a frame at 44100 Hz.
    const std::string& csv = d->csv();
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
    EXPECT_EQ(csv.rfind("frame,layer,t,se_rpm,rpm,speed,throttle,exh,mech,g4,g5,sample0,samples,wv0,mb0,ct0,fq0,", 0),
              0u);
    EXPECT_NE(csv.find(",rv1_tone,rv1_gain,rv1_ct,"), std::string::npos);
    EXPECT_NE(csv.find(",reverb,rv1_lpf,rv1_hpf,"), std::string::npos);
    // The newline in the search ties the match to the frame column. Frame 2 starts at sample 2 *
    // 735 = 1470.
    const size_t row3 = csv.find("\n2,");
    ASSERT_NE(row3, std::string::npos);
    EXPECT_NE(csv.find(",1470,735,", row3), std::string::npos) << csv.substr(row3, 120);
}

// Throttle is on or off here: an input of 0.3 already gives 1. After the start the input no longer
// counts, and clearing flag 2 does not bring the throttle back.
TEST_F(RaceFiles, EngineStartsOnTheFlagOrTheFirstThrottle) {
    auto d = armed();
    SeMyCar car = idle_car();
    d->step(0, car, 0, nullptr);
    EXPECT_EQ(d->engine.throttle, 0.0f);
    d->step(1, car, 0.3f, nullptr);
    EXPECT_EQ(d->engine.throttle, 1.0f) << "the input's throttle starts the engine";
    car.flags = 2;
    d->step(2, car, 1, nullptr);
    EXPECT_EQ(d->engine.throttle, 0.0f) << "once started, only the record's flags";
    car.flags = 0;
    d->step(3, car, 1, nullptr);
    EXPECT_EQ(d->engine.throttle, 0.0f) << "stays";
    // Converting a float outside the int range is undefined in C++, so such values must be limited
    // before the conversion.
    car.speed = 1e30f;  // out-of-range values from a damaged record saturate
    car.se_rpm = std::nanf("");
    d->step(4, car, 1, nullptr);
    EXPECT_EQ(d->engine.speed, 2147483647);
}

// Drives the audio side by hand: one block of 256 samples at a time on a private mixer.
struct Device {
    qvox::Mixer mixer;
    // Position of the next block in mixer samples. device_block compares it with the time the next
    // snapshot is due, so it must advance by exactly the samples pulled.
    uint64_t position = 0;
    std::vector<float> out = std::vector<float>(2 * qvox::kBlock);
    void block(DriveSound& d) {
        // Snapshots are applied before the pull, so that voices keyed on here already sound in
        // this block.
        d.device_block(mixer, 1, position);
        mixer.pull(out.data(), qvox::kBlock, 48000);
        position += qvox::kBlock;
    }
};

TEST_F(RaceFiles, LoopsKeyOnAgainOnlyWhenTheirToneChanges) {
    auto d = armed();
    Device dev;
    SeMyCar car = idle_car();
    car.effects.brake_kind = 0;
    car.effects.continuous[3] = {1.0f, 0};  // brake loop, tone 2
    d->step(0, car, 0, nullptr);
    dev.block(*d);
    // A reference into the live object: it shows the state after later blocks without being
    // fetched again.
    const auto& side = d->live_side();
    ASSERT_GE(side.loops[1].id, 0);
    EXPECT_EQ(side.loops[1].tone, 2);
    const int first = side.loops[1].id;
    EXPECT_GE(side.engine[0].id, 0) << "engine voices keyed on";
    EXPECT_TRUE(dev.mixer.playing(first));
    float loud = 0;
    for (int i = 0; i < 3; ++i) {
        dev.block(*d);
        for (float v : dev.out) loud = std::max(loud, std::fabs(v));
    }
    EXPECT_GT(loud, 0.1f) << "the loop and the engine reach the output";

    d->step(1, car, 0, nullptr);
    dev.block(*d);
    EXPECT_EQ(side.loops[1].id, first) << "same tone, same voice";
    car.effects.brake_kind = 1;
    d->step(2, car, 0, nullptr);
    // Four blocks are 1,024 samples, more than the 800 between snapshots, so the queued change is
    // sure to be applied.
    for (int i = 0; i < 4; ++i) dev.block(*d);
    EXPECT_EQ(side.loops[1].tone, 3);
    EXPECT_NE(side.loops[1].id, -1);
    car.effects.continuous[3].level = 0;
    d->step(3, car, 0, nullptr);
    for (int i = 0; i < 4; ++i) dev.block(*d);
    EXPECT_EQ(side.loops[1].id, -1) << "a silent loop releases its voice";
    const auto st = d->device_stats();
    // The 13 blocks start at samples 0 to 3072. Snapshots fall due at 0, 800, 1600 and 2400; the
    // next, at 3200, lies beyond the last block's start and is not counted as missing.
    EXPECT_EQ(st.frames_played, 4u) << "one frame of 800 samples per 3 or 4 blocks of 256";
    EXPECT_EQ(st.frames_without, 0u);

    // Detaching forgets the mixer and resets the voice ids, which would mean nothing on another
    // mixer.
    d->device_detach(dev.mixer, 1);
    EXPECT_EQ(d->live_mixer(), nullptr);
    EXPECT_EQ(side.engine[0].id, -1);
}

TEST_F(RaceFiles, BusyOneShotsAreSkippedForGood) {
    auto d = armed();
    Device dev;
    SeMyCar car = idle_car();
    car.effects.triggered[6] = {true, 1.0f, 0};  // crash, slot 6
    d->step(0, car, 0, nullptr);
    dev.block(*d);
    const auto& side = d->live_side();
    ASSERT_GE(side.ones[6].id, 0);
    car.effects.triggered[5] = {true, 1.0f, 0};  // crash4 waits for slots 5 and 6
    d->step(1, car, 0, nullptr);
    for (int i = 0; i < 4; ++i) dev.block(*d);
    EXPECT_EQ(side.ones[5].id, -1) << "slot 6 plays";
    // 38 steps of 1,024 samples give 38,912, far more than a one-shot's 9,600. Both triggers stay
    // set all the while, yet neither slot may hold a voice at the end.
    for (uint32_t f = 2; f < 40; ++f) {
        d->step(f, car, 0, nullptr);
        for (int i = 0; i < 4; ++i) dev.block(*d);
    }
    EXPECT_EQ(side.ones[6].id, -1) << "finished and forgotten";
    EXPECT_EQ(side.ones[5].id, -1) << "no retry";
}

TEST_F(RaceFiles, NoEffectVolumeMeansNoRaceOrCarSounds) {
    auto d = armed();
    d->se_volume = 0;
    // The first rival gets tone 0 and the other two get none, so slot 0 is the one to watch.
    d->cars.rival_tones = {0, -1, -1};
    Device dev;
    SeMyCar car = idle_car();
    car.effects.continuous[4] = {1.0f, 0};
    car.effects.triggered[2] = {true, 1.0f, 0};
    CarSoundFrame frame;
    frame.listener_valid = true;
    frame.rivals[0].present = true;
    frame.rivals[0].gain = 1;
    frame.rivals[0].position[2] = -5;
    d->step(0, car, 0, &frame);
    dev.block(*d);
    const auto& side = d->live_side();
    EXPECT_EQ(side.loops[2].id, -1);
    EXPECT_EQ(side.ones[2].id, -1);
    EXPECT_EQ(side.cars[0].id, -1);
    // The effect volume does not govern the engine, whose voices key on regardless.
    EXPECT_GE(side.engine[0].id, 0);

    // Raising the volume takes effect with the next snapshot: effects that are still held, and the
    // rival, then get their voices.
    d->se_volume = 1;
    d->step(1, car, 0, &frame);
    for (int i = 0; i < 4; ++i) dev.block(*d);
    EXPECT_GE(side.loops[2].id, 0);
    EXPECT_GE(side.cars[0].id, 0);
    EXPECT_EQ(side.cars[0].tone, 0);
    EXPECT_GE(side.cars[3].id, 0) << "traffic slot 0 keyed on, silent";
}

TEST_F(RaceFiles, SnapshotPaceQueueBoundsAndLateBlocks) {
    {
        auto d = armed(44100);
        Device dev;
        for (uint32_t f = 0; f < 20; ++f) d->step(f, idle_car(), 0, nullptr);
        auto st = d->device_stats();
        // The queue holds 16 snapshots, so 4 of the 20 steps are lost before any block is played.
        EXPECT_EQ(st.queued, 16u);
        EXPECT_EQ(st.dropped, 4u);
        // 44100 Hz: a snapshot every 800 mixer samples, so 25 blocks of 256 (6400 samples) play 8 frames.
        for (int i = 0; i < 25; ++i) dev.block(*d);
        st = d->device_stats();
        EXPECT_EQ(st.dropped, 4u + 12u) << "all but 4 waiting ones dropped at the first block";
        // The blocks start at 0 to 6144, and 8 snapshot times from 0 to 5600 fall in that span.
        // The 4 remaining snapshots serve the first ones; the other 4 times count as played and as
        // without a snapshot.
        EXPECT_EQ(st.frames_played, 8u);
        EXPECT_EQ(st.frames_without, 4u);
    }
    {
        auto d = armed();
        Device dev;
        for (uint32_t f = 0; f < 10; ++f) d->step(f, idle_car(), 0, nullptr);
        d->device_block(dev.mixer, 1, 0);
        // Of 10 waiting, 6 are dropped to get down to 4, and one of those is applied at once.
        EXPECT_EQ(d->device_stats().queued, 3u);
        // Times 800, 1600 and 2400 are all due by now, so the block takes the 3 waiting snapshots
        // together: 1 + 3 = 4 played, with no further drops.
        d->device_block(dev.mixer, 1, 2400);  // three frames late
        const auto st = d->device_stats();
        EXPECT_EQ(st.queued, 0u);
        EXPECT_EQ(st.frames_played, 4u);
        EXPECT_EQ(st.dropped, 6u);
    }
}

TEST_F(RaceFiles, CaptureRendersEveryFrameAndReleasesAtARestart) {
    auto d = armed();
    d->capture = true;
    d->volume = 0.5f;
    SeMyCar car = idle_car();
    car.effects.continuous[5] = {1.0f, 0};  // wall loop, tone 20
    for (uint32_t f = 0; f < 3; ++f) d->step(f, car, 1, nullptr);
    // A restart marks the next snapshot and clears the device queue, but the captured list keeps
    // its three earlier frames.
    d->restart();
    car.effects.continuous[5] = {};
    for (uint32_t f = 0; f < 2; ++f) d->step(f, car, 1, nullptr);
    ASSERT_EQ(d->captured().size(), 5u);
    EXPECT_FALSE(d->captured()[2].restart);
    EXPECT_TRUE(d->captured()[3].restart);
    EXPECT_FALSE(d->captured()[4].restart);
    EXPECT_EQ(d->device_stats().queued, 2u) << "the restart emptied the queue";

    // Replayed by hand: the restart snapshot releases the loop and the engine voices before it applies.
    qvox::Mixer mixer;
    // Replay needs cap_begin first and then the snapshots in order, since each one acts on the
    // voices left by those before it. This state is kept in capture_side, apart from the live one.
    d->cap_begin(mixer);
    for (int i = 0; i < 3; ++i) d->cap_apply(i);
    ASSERT_GE(d->capture_side().loops[3].id, 0);
    const int engine_voice = d->capture_side().engine[0].id;
    d->cap_apply(3);
    EXPECT_EQ(d->capture_side().loops[3].id, -1);
    EXPECT_NE(d->capture_side().engine[0].id, engine_voice) << "keyed on afresh";
    d->cap_apply(99);  // out of range: nothing

    test::TempDir dir;
    std::string text = "race";
    ASSERT_TRUE(d->write_capture(dir.path() + "/race.wav", &text));
    const std::string wav = test::read_text(dir.path() + "/race.wav").value_or("");
    // A 44-byte header, then 5 frames of 800 samples with 2 channels of 2 bytes: 16,044 bytes in
    // all.
    EXPECT_EQ(wav.size(), 44u + 5 * 800 * 2 * 2);
    const std::string csv = test::read_text(dir.path() + "/race.csv").value_or("");
    EXPECT_EQ(csv, d->csv());
    // The summary is appended to the text passed in. It counts 3 wall steps because the loop was
    // cleared after the restart.
    EXPECT_EQ(text.rfind("race; effects x1.00: loop steps rev 0 brake 0 slip 0 wall 3, one-shots valve 0", 0), 0u)
        << text;
    EXPECT_NE(text.find("; reverb (tunnel) steps 0; other cars: rivals 0/0/0 steps"), std::string::npos) << text;
}

// The log level is read once per process: every case runs in a freshly started process of its own.
using RaceSoundLogDeathTest = RaceFiles;
TEST_F(RaceSoundLogDeathTest, LinesFollowTheLevel) {
    // This style starts the test program afresh for each EXPECT_EXIT, so the log level set in the
    // child is the first one its process reads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [this](const char* level) {
        if (level)
            setenv("VL_SOUND_LOG", level, 1);
        else
            unsetenv("VL_SOUND_LOG");
        {
            // The inner scope ends before std::exit, which does not destroy local objects.
            auto d = armed();
            d->tunnel = true;
            SeMyCar car = idle_car();
            car.effects.continuous[4] = {0.5f, 30};
            car.effects.triggered[2] = {true, 1.0f, 0};
            d->step(0, car, 0, nullptr);
            car.effects.continuous[4] = {};
            d->tunnel = false;
            d->step(1, car, 0, nullptr);
        }
        std::exit(0);
    };
    using ::testing::AllOf;
    using ::testing::HasSubstr;
    using ::testing::Not;
    // The second step clears the tunnel and the slip loop, which produces the two off lines. Level
    // 1 reports such switches, level 2 adds the values of each effect, and without the variable
    // nothing is logged.
    const auto switches = AllOf(HasSubstr("sound: race 0 reverb on\n"), HasSubstr("sound: race 1 reverb off\n"),
                                HasSubstr("sound: race 0 loop 2 RACE 16 on\n"),
                                HasSubstr("sound: race 1 loop 2 RACE 16 off\n"),
                                HasSubstr("sound: race 0 one RACE 13 vol 1 pitch 0\n"));
    EXPECT_EXIT(run("1"), ::testing::ExitedWithCode(0), AllOf(switches, Not(HasSubstr("vpp"))));
    EXPECT_EXIT(run("2"), ::testing::ExitedWithCode(0),
                AllOf(switches, HasSubstr("sound: race 0 vpp 2 vol 0.7 pitch 30\n")));
    EXPECT_EXIT(run(nullptr), ::testing::ExitedWithCode(0), Not(HasSubstr("sound: ")));
}

}  // namespace
}  // namespace vl::audio
