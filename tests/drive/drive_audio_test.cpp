// The race sound session: its options, the records it keeps, the music it chooses, the engine sound of a
// story rival, a start that runs once, and the failures of the engine set-up and the capture.
#include "drive/drive_audio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>

#include "audio/drive_sound.h"
#include "audio/sound_tables.h"
#include "audio/sys_sound.h"
#include "fixtures/emtis_writer.h"
#include "fixtures/fake_game.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

// Makes the value source that parse_arg calls when an option needs its argument. It holds the list
// by reference, so the list must outlive it, and a test can see afterwards how many values were
// taken. An empty list yields an empty string.
std::function<std::string()> values(std::deque<std::string>& list) {
    return [&list] {
        if (list.empty()) return std::string();
        std::string v = list.front();
        list.pop_front();
        return v;
    };
}

// The sound service is process-wide: every test puts back what it changes.
struct ServiceScope {
    // Members are initialised in the order they are declared, so `s` has to come first: the saved
    // values below are read through it.
    audio::SysSound& s = audio::sys_sound();
    float master = s.master_gain, ui = s.se_gain, music = s.bgm_gain;
    bool enabled = s.enabled, recording = s.recording, arcade = s.arcade_layout;
    ~ServiceScope() {
        s.master_gain = master;
        s.se_gain = ui;
        s.bgm_gain = music;
        s.enabled = enabled;
        s.recording = recording;
        s.arcade_layout = arcade;
    }
};

// A zeroed configuration with only the mode at byte 112 (0x70) and the story series at byte 124
// (0x7C) set, which is what the music choice is tested with.
std::vector<uint8_t> config_of(int mode, int series) {
    std::vector<uint8_t> c(kConfigPlayBytes, 0);
    std::memcpy(c.data() + 112, &mode, 4);
    std::memcpy(c.data() + 124, &series, 4);
    return c;
}

TEST(DriveAudio, OptionsTakeTheirValuesAndLeaveOthers) {
    ServiceScope scope;
    DriveAudio a;
    // Seven options take one value each, in this order, and "rest" must be left over. An option
    // that took too many or too few would shift the values of those after it.
    std::deque<std::string> list = {"0.5", "7", "off", "stereo", "3", "x.wav", "-1", "rest"};
    auto next = values(list);
    EXPECT_TRUE(a.parse_arg("--volume", next));
    EXPECT_TRUE(a.parse_arg("--race-bgm", next));
    EXPECT_TRUE(a.parse_arg("--doppler", next));
    EXPECT_TRUE(a.parse_arg("--sound-layout", next));
    EXPECT_TRUE(a.parse_arg("--sound-tune", next));
    EXPECT_TRUE(a.parse_arg("--sound-out", next));
    EXPECT_TRUE(a.parse_arg("--flow-race-bgm", next));
    EXPECT_TRUE(a.parse_arg("--sound-device", next)) << "takes no value";
    EXPECT_FALSE(a.parse_arg("--sound-loud", next));
    EXPECT_EQ(list, std::deque<std::string>{"rest"}) << "each value taken once, none by the flags";

    EXPECT_FLOAT_EQ(a.volume, 0.5f);
    // The volume goes to the process-wide service as well as to the session, which is why the test
    // needs a ServiceScope.
    EXPECT_FLOAT_EQ(scope.s.master_gain, 0.5f);
    EXPECT_EQ(a.race_bgm, 7);
    EXPECT_EQ(a.doppler, 0);
    // "stereo" is one value with two effects: panning on and the arcade layout off.
    EXPECT_EQ(a.pan, 1);
    EXPECT_EQ(a.arcade_layout, 0);
    EXPECT_FALSE(scope.s.arcade_layout);
    EXPECT_EQ(a.tune_override, 3);
    EXPECT_EQ(a.capture_path, "x.wav");
    EXPECT_TRUE(scope.s.recording);
    EXPECT_EQ(a.flow_race_bgm, -1);
    EXPECT_EQ(a.device_wanted, 1);

    std::deque<std::string> bgm = {"2"};
    auto next_bgm = values(bgm);
    ASSERT_TRUE(a.parse_arg("--bgm-volume", next_bgm));
    // The music gain is scaled, not stored as given: 2 becomes 1.201.
    EXPECT_FLOAT_EQ(scope.s.bgm_gain, 2 * 0.6005f);
    a.capture_path.clear();  // nothing to write at destruction
}

TEST(DriveAudio, MusicTitlesAndTheAutomaticChoice) {
    // 140 is the last title; numbers on either side of the range give "none" instead of reading
    // outside the table.
    EXPECT_EQ(DriveAudio::bgm_name(140), "NO BGM");
    EXPECT_EQ(DriveAudio::bgm_name(-1), "none");
    EXPECT_EQ(DriveAudio::bgm_name(141), "none");

    DriveAudio a;
    std::string source;
    EXPECT_EQ(a.auto_bgm(source), -1) << "no configuration: mode 0";
    EXPECT_EQ(source, "mode 0: no bgm_id");

    // Series 0 has no episode name, so the source text keeps an empty place before its comma.
    a.configuration = config_of(3, 0);  // a story race whose series has no number
    EXPECT_EQ(a.auto_bgm(source), -1);
    EXPECT_EQ(source, "story episode , sound type 1");
    a.configuration = config_of(3, 1);  // series "001": stage 0's music of the standard source's type
    EXPECT_EQ(a.auto_bgm(source), 9);
    EXPECT_EQ(source, "story episode 001, sound type 1");

    a.configuration = config_of(5, 0);
    // The pick is random, so only its range can be checked; the end of a type's range is
    // exclusive.
    const int id = a.auto_bgm(source);
    EXPECT_EQ(source, "time attack: RANDOM of sound type 1");
    EXPECT_TRUE(id >= audio::bgm_type_start(1) && id < audio::bgm_type_end(1)) << id;
    a.configuration = config_of(6, 0);
    a.auto_bgm(source);
    // rfind with position 0 tests for a prefix; the sound type that follows is left open.
    EXPECT_EQ(source.rfind("ghost: RANDOM of sound type ", 0), 0u) << source;
    a.configuration.resize(100);  // too short to read the mode
    a.auto_bgm(source);
    EXPECT_EQ(source, "mode 0: no bgm_id");
}

TEST(DriveAudio, RecordsKeptForTheNextStep) {
    DriveAudio a;
    std::vector<uint8_t> config(kConfigPlayBytes, 7);
    a.record(kTraceInit, 0, 0, config.data(), kConfigPlayBytes);
    EXPECT_EQ(a.configuration, config);

    std::vector<uint8_t> se(36, 1);
    // The third argument is the frame, kept beside the bytes, and the new flag marks a record that
    // a step has yet to use.
    a.record(kTraceSeMyCar, 0, 12, se.data(), 36);
    EXPECT_EQ(a.player_sound, se);
    EXPECT_EQ(a.player_sound_frame, 12u);
    EXPECT_EQ(a.player_sound_new, 1);

    std::vector<uint8_t> car(36, 0);
    // Rival slots count from 1 and share their numbering with the traffic: slot 2 is rivals[1],
    // and slot 15 is traffic[11], since traffic starts at 4. Slot 4 is therefore refused as a
    // rival.
    a.record(kTraceSeRival, 2, 12, car.data(), 36);
    a.record(kTraceSeRival, 4, 12, car.data(), 36);  // not a rival slot
    a.record(kTraceSeOther, 15, 12, car.data(), 36);
    EXPECT_TRUE(a.cars.rivals[1].present);
    EXPECT_FALSE(a.cars.rivals[0].present);
    EXPECT_TRUE(a.cars.traffic[11].present);

    // Four vectors of three floats in a row: position, velocity, front and up. The values differ
    // enough to show a swapped pair.
    float listener[12] = {1, 2, 3, 4, 5, 6, 0, 0, -1, 0, 1, 0};
    // The size is in bytes, so 8 covers only two floats, not even a whole position.
    a.record(kTraceSeListener, 0, 12, reinterpret_cast<const uint8_t*>(listener), 8);
    EXPECT_FALSE(a.cars.listener_valid) << "shorter than 12 bytes";
    a.record(kTraceSeListener, 0, 12, reinterpret_cast<const uint8_t*>(listener), sizeof listener);
    ASSERT_TRUE(a.cars.listener_valid);
    EXPECT_FLOAT_EQ(a.cars.listener.position[2], 3);
    EXPECT_FLOAT_EQ(a.cars.listener.velocity[0], 4);
    EXPECT_FLOAT_EQ(a.cars.listener.front[2], -1);
    EXPECT_FLOAT_EQ(a.cars.listener.up[1], 1);

    CGameInput in;
    a.step(in);
    EXPECT_EQ(a.player_sound_new, 1) << "no engine: the step leaves the record for later";
    EXPECT_EQ(a.status(), "") << "no device";
}

TEST(DriveAudio, StoryRivalsUseTheirCarsEngineSound) {
    test::FakeGame game;
    // Two car names, one with an underscore inside it, so that the split between car and rival
    // name cannot simply be made at the first underscore.
    game.write("data/car/specification/PLC_SE3P_Specification.lua", "EngineSound = 5\n");
    game.write("data/car/specification/PLC_CP9A6_GSR_Specification.lua", "EngineSound = 2\n");
    EXPECT_EQ(DriveAudio::rival_engine_sound("CRC_SE3P_Kaede"), 5);
    // CP9A6_GSR_Mio must be cut after GSR; the specification found under that longer name gives 2.
    EXPECT_EQ(DriveAudio::rival_engine_sound("CRC_CP9A6_GSR_Mio"), 2) << "the longest car part first";
    EXPECT_EQ(DriveAudio::rival_engine_sound("PLC_SE3P"), 5);
    EXPECT_EQ(DriveAudio::rival_engine_sound("CRC_Nobody"), -1);
    EXPECT_EQ(DriveAudio::rival_engine_sound("SE3P_Kaede"), -1) << "only story names are taken apart";
}

TEST(DriveAudio, StartRunsOnceAndNeedsAnEngineSound) {
    ServiceScope scope;
    test::FakeGame game;
    DriveAudio a;
    // Both starts run under one capture, so the log can show that the message came once.
    testing::internal::CaptureStderr();
    a.start("PLC_NOSUCH", "", true);
    a.start("PLC_NOSUCH", "", true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.started, 1);
    EXPECT_EQ(a.engine, nullptr);
    EXPECT_NE(log.find("sound: the car file of PLC_NOSUCH names no EngineSound: no engine sound\n"), std::string::npos)
        << log;
    // Searches again from just after the first hit; finding nothing means the line was printed a
    // single time.
    EXPECT_EQ(log.find("no EngineSound", log.find("no EngineSound") + 1), std::string::npos) << "the second start does nothing";

    DriveAudio off;
    std::deque<std::string> none;
    auto next = values(none);
    ASSERT_TRUE(off.parse_arg("--no-sound", next));
    EXPECT_FALSE(scope.s.enabled);
    off.start("PLC_NOSUCH", "", true);
    // started stays 0 because a disabled service makes start return before it counts as run.
    EXPECT_EQ(off.started, 0) << "sound off: start does nothing";
}

// An engine that cannot be set up leaves the race without its sound and the device without the engine; a
// capture that cannot be written is named at the end. Each says why in its own line.
TEST(DriveAudio, EngineAndCaptureFailuresSayWhy) {
    ServiceScope scope;
    // SDL's dummy driver opens without sound hardware, so the case that asks for a device gives
    // the same result on a machine without a sound card. The variable has to be set before start
    // opens the device.
    test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    struct Case {
        const char* what;
        bool engine_files, device;
        std::string capture;
        bool set_up;
        std::vector<std::string> lines, absent;
    };
    test::TempDir dir;
    const std::string lost = dir.file("race.wav");
    // A file cannot be opened for writing where a directory stands, which forces the capture to
    // fail without relying on permissions.
    std::filesystem::create_directories(lost);  // the capture's place is taken by a folder
    const Case cases[] = {
        {"no engine files, the device open", false, true, "", false,
         {"emtis.tbl", ": no engine sound\nsound: device played 0.00 s (0 game frames, 0 repeated, 0 dropped)"},
         {"EngineSound 0, tune level"}},
        {"no engine files, no device", false, false, "", false, {": no engine sound\n"}, {"sound: device played"}},
        {"a capture whose place is a folder", true, false, lost, true,
         {"EngineSound 0, tune level 4 (no SConfigPlay) -> ", "sound: cannot write " + lost + "\n"},
         {"no engine sound"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeGame game;
        game.write("data/car/specification/PLC_SE3P_Specification.lua", "EngineSound = 0\n");
        if (c.engine_files)
            test::write_engine_tables(game.path("data/sound"), test::small_engine(), test::small_engmap(), true);
        testing::internal::CaptureStderr();
        {
            // The inner block ends the session before the captured text is fetched: the "device
            // played" and "cannot write" lines are expected at the end of its life, not from
            // start.
            DriveAudio a;
            // -1 means no music, so the engine sound is the only thing being set up.
            a.race_bgm = -1;
            a.capture_path = c.capture;
            // The last argument is true for a run without a device, hence the negation.
            a.start("PLC_SE3P", "", !c.device);
            EXPECT_EQ(a.engine != nullptr, c.set_up);
            EXPECT_EQ(a.device_open, 0) << "no device held without an engine";
        }
        const std::string log = testing::internal::GetCapturedStderr();
        for (const std::string& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        for (const std::string& line : c.absent) EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

TEST(DriveAudio, StartNamesWhereItsMusicComesFrom) {
    ServiceScope scope;
    test::FakeGame game;
    game.write("data/car/specification/PLC_SE3P_Specification.lua", "EngineSound = 5\n");
    struct Case {
        int race, flow;
        // -2 means "not given", while -1 is a real choice of no music. So 140 and -1 win over the
        // flow's 3, -2 lets the flow's 3 through, and -2 in both falls back to the automatic
        // choice, which finds mode 0 because no configuration was recorded.
        const char* line;
    } cases[] = {
        {140, 3, "sound: race BGM 140 NO BGM (--race-bgm)\n"},
        {-2, 3, "(the flow)\n"},
        {-1, 3, "sound: race BGM -1 none (--race-bgm)\n"},
        {-2, -2, "sound: race BGM -1 none (mode 0: no bgm_id)\n"},
    };
    for (const Case& c : cases) {
        DriveAudio a;
        a.race_bgm = c.race;
        a.flow_race_bgm = c.flow;
        testing::internal::CaptureStderr();
        a.start("", "PLC_SE3P", true);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace vl
