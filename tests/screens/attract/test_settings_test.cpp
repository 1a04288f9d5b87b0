// The operator's test settings and bookkeeping: the volume curve, reading [test] with its ranges, saving
// only what changed (and keeping the snapshot when a write fails), the counters' file in whole seconds,
// and the counting of frames and races.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/config.h"
#include "fixtures/temp_dir.h"
#include "screens/attract/test_settings.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

// The file's [section] read back as the program reads it.
AppConfig read_back(const std::string& path) {
    // A file that cannot be loaded fails the test but still returns a config, so the checks after
    // it run against an empty or partial one.
    AppConfig config;
    std::string error;
    EXPECT_TRUE(config_load(path, config, error)) << error;
    return config;
}

// Runs the setup with the log captured.
std::string setup(const std::string& config, const std::string& bookkeeping) {
    // The capture is closed before returning, so a caller may open its own afterwards, but must
    // not call this while one is open.
    testing::internal::CaptureStderr();
    test_mode_setup(config, bookkeeping);
    return testing::internal::GetCapturedStderr();
}

// The curve runs from -99 dB at level 0 to 2.5 dB at level 15, and a level above 15 counts as 15.
TEST(TestSoundLevel, VolumeCurveAndGains) {
    EXPECT_FLOAT_EQ(test_volume_db(0), -99.0f);
    EXPECT_NEAR(test_volume_db(1), -17.0f, 0.05f);
    EXPECT_NEAR(test_volume_db(10), -0.414f, 0.001f);
    EXPECT_NEAR(test_volume_db(15), 2.5f, 0.001f);
    EXPECT_EQ(test_volume_db(99), test_volume_db(15));

    TestSettings& s = test_settings();
    // The settings are global and this test runs no setup, so it puts them back itself; only
    // EXPECTs are used, so the last line is always reached.
    const TestSettings saved = s;
    s.game_volume = 10;
    s.attract_volume = 0;
    // The gain is relative to level 10, whose own -0.414 dB is taken off: level 15 gives 10^((2.5
    // + 0.414) / 20) = 1.399, and level 1 gives 10^((-17 + 0.414) / 20) = 0.148.
    EXPECT_EQ(test_sound_level(false), 1.0f) << "level 10 is exactly unity";
    // Level 0 is a very small gain, not zero: 10^((-99 + 0.414) / 20).
    EXPECT_NEAR(test_sound_level(true), 0.0000118f, 0.0000005f);
    s.game_volume = 15;
    EXPECT_NEAR(test_sound_level(false), 1.399f, 0.001f);
    s.game_volume = 1;
    EXPECT_NEAR(test_sound_level(false), 0.148f, 0.001f);
    s = saved;
}

// A number outside its range moves to the nearest end, a fraction is rounded, and text that does
// not parse leaves the default.
TEST(TestSettingsFile, ValuesAreRoundedClampedOrKeptAtTheirDefaults) {
    test::TempDir dir;
    const std::string ini = dir.file("vorlyn.ini");
    test::write_text(ini,
                     "[window]\nwidth = 800\n[test]\ngame_volume = 20\nattract_volume = -3\ncoin_chute = 7.5\n"
                     "card_cost = 4.5\nevent_mode_count = 1\nevent_mode = 9\nfree_play = maybe\n"
                     "wins_and_remains = off\nsteering_power = no\npcb_id = two\n");
    const std::string log = setup(ini, "");
    const TestSettings& s = test_settings();
    EXPECT_EQ(s.game_volume, 15);
    EXPECT_EQ(s.attract_volume, 0);
    // 7.5 becomes 8 under either rule for halves; only the 4.5 of the card cost tells them apart,
    // as rounding to even would give 4.
    EXPECT_EQ(s.coin_chute, 8);
    EXPECT_EQ(s.card_cost, 5) << "halves away from zero";
    // The lowest count is 2, so 1 is raised; the mode 9 is lowered to 4.
    EXPECT_EQ(s.event_mode_count, 2);
    EXPECT_EQ(s.event_mode, 4);
    EXPECT_TRUE(s.free_play) << "not a boolean: the default stays";
    EXPECT_FALSE(s.wins_and_remains);
    EXPECT_FALSE(s.steering_power);
    EXPECT_EQ(s.pcb_id, 0) << "not a number: the default stays";
    // Not in the file, so it has its default.
    EXPECT_EQ(s.game_cost, 2);
    // The log gives the values after clamping, 15 and 0, not the 20 and -3 of the file.
    EXPECT_TRUE(has(log, "test mode: settings " + ini + " (game volume 15 = 2.50 dB, attract 0 = -99.00 dB), "
                         "bookkeeping not saved\n"))
        << log;
    EXPECT_TRUE(test_event_mode_on());
    EXPECT_FALSE(test_event_double_distance());

    // A second setup starts over from the defaults.
    const std::string factory = setup("", "");
    // An empty path means factory values, and nothing of the file read before may remain.
    EXPECT_TRUE(has(factory, "test mode: settings factory (not saved) (game volume 10 = -0.41 dB")) << factory;
    EXPECT_EQ(test_settings().event_mode, 0);
    EXPECT_TRUE(test_settings().wins_and_remains);
    EXPECT_FALSE(test_event_mode_on());
    test_settings().game_volume = 3;
    // Returns true although a value has changed: having no file to write to does not count as a
    // failure.
    EXPECT_TRUE(test_settings_save()) << "no file: nothing to write";
}

TEST(TestSettingsFile, ASaveWritesOnlyTheChangedKeysAndKeepsTheRestOfTheFile) {
    test::TempDir dir;
    const std::string ini = dir.file("vorlyn.ini");
    test::write_text(ini, "# operator\n[window]\nwidth = 800\n[test]\ngame_volume = 10\n");
    setup(ini, "");
    // Four values change here, the 4 of the log line below; the game volume keeps the value it was
    // read with.
    test_settings().attract_volume = 12;
    test_settings().event_mode = 2;
    test_settings().event_mode_dist = 1;
    test_settings().free_play = false;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(test_settings_save());
    // The first save renewed the snapshot that changes are measured against, so this one finds no
    // difference.
    EXPECT_TRUE(test_settings_save());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(log, "test mode: 4 setting(s) saved to " + ini + "\n")) << log;
    // Looks for a second "saved" after the first one.
    EXPECT_EQ(log.find("saved", log.find("saved") + 1), std::string::npos) << "the second save wrote nothing\n" << log;
    EXPECT_TRUE(test_event_double_distance());

    const AppConfig c = read_back(ini);
    EXPECT_EQ(c.get("test", "attract_volume"), "12");
    EXPECT_EQ(c.get("test", "event_mode"), "2");
    EXPECT_EQ(c.get("test", "free_play"), "off");
    EXPECT_EQ(c.get("test", "game_volume"), "10");
    EXPECT_FALSE(c.has("test", "coin_chute")) << "unchanged keys are not written";
    EXPECT_EQ(c.get("window", "width"), "800");
    // The operator's own comment line survives the rewrite.
    EXPECT_TRUE(has(test::read_text(ini).value_or(""), "# operator\n"));

    // Read back by the next run.
    setup(ini, "");
    EXPECT_EQ(test_settings().attract_volume, 12);
    EXPECT_FALSE(test_settings().free_play);
}

TEST(TestSettingsFile, AFailedWriteKeepsTheSnapshotSoTheNextSaveTriesAgain) {
    test::TempDir dir;
    test::write_text(dir.file("plain"), "not a folder");
    // A path through a plain file fails whatever the user's permissions are, which a read-only
    // folder would not guarantee.
    const std::string ini = dir.file("plain/vorlyn.ini");  // its folder is a file: it can never be written
    setup(ini, "");
    test_settings().game_volume = 4;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(test_settings_save());
    // Were the snapshot renewed despite the failure, this save would see no change and return
    // true.
    EXPECT_FALSE(test_settings_save());
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "test mode: could not write " + ini + "\n";
    // An ASSERT, because the search below starts one past this match; without a match, npos + 1
    // would wrap to 0.
    ASSERT_TRUE(has(log, line)) << log;
    EXPECT_NE(log.find(line, log.find(line) + 1), std::string::npos) << "the same key is tried again\n" << log;
}

TEST(TestBookkeeping, CountersAreReadAsWholeSecondsAndSavedTruncated) {
    test::TempDir dir;
    const std::string book = dir.file("bookkeeping.ini");
    test::write_text(book, "[other]\nkeep = 1\n[bookkeeping]\npower_seconds = 12.9\nplay_seconds = 2\nplays = -2.7\n"
                           "ghost = lots\n");
    const std::string log = setup("", book);
    EXPECT_TRUE(has(log, "bookkeeping " + book + "\n")) << log;
    TestBookkeeping& b = test_bookkeeping();
    // 12.9 seconds are cut to 12, then 12 * 60 = 720 frames.
    EXPECT_EQ(b.power_frames, 720);
    EXPECT_EQ(b.play_frames, 120);
    EXPECT_EQ(b.plays, -2) << "truncated toward zero";
    // Text that is not a number reads as 0.
    EXPECT_EQ(b.ghost, 0);
    EXPECT_EQ(b.versus, 0) << "a missing key reads as 0";

    // Clears the global counters through the reference, which stays valid for the rest of the
    // test.
    b = {};
    for (int i = 0; i < 59; ++i) test_bookkeeping_frame("attract");
    ASSERT_TRUE(test_bookkeeping_save());
    // 59 frames are 59 / 60 = 0 whole seconds in the file, but the counter in memory keeps them.
    EXPECT_EQ(read_back(book).get("bookkeeping", "power_seconds"), "0");
    // The 60th frame completes the second, which shows that the save in between did not drop the
    // 59.
    test_bookkeeping_frame("test_mode");
    ASSERT_TRUE(test_bookkeeping_save());
    const AppConfig c = read_back(book);
    EXPECT_EQ(c.get("bookkeeping", "power_seconds"), "1");
    EXPECT_EQ(c.get("bookkeeping", "play_seconds"), "0") << "the attract and the test menu count as power-on only";
    EXPECT_EQ(c.get("other", "keep"), "1");
    // Counters at zero are written too, unlike unchanged settings.
    for (const char* key : {"plays", "continues", "plays_without_card", "story", "ta", "ghost", "event", "versus"})
        EXPECT_EQ(c.get("bookkeeping", key), "0") << key;

    for (const char* screen : {"race", "card"}) test_bookkeeping_frame(screen);
    // 60 frames from above and 2 here; only these two screens count as play.
    EXPECT_EQ(b.power_frames, 62);
    EXPECT_EQ(b.play_frames, 2);
}

// Books whose counters stand at their limit (or beyond what a frame count holds): another frame and another
// race leave each at its largest value.
TEST(TestBookkeeping, CountersAtTheirLimitStayThere) {
    test::TempDir dir;
    const std::string book = dir.file("bookkeeping.ini");
    test::write_text(book, "[bookkeeping]\npower_seconds = 9000000000000000000\nplay_seconds = 9000000000000000000\n"
                           "plays = 2147483647\ncontinues = 5000000000\nplays_without_card = 2147483647\n"
                           "story = 2147483647\n");
    setup("", book);
    TestBookkeeping& b = test_bookkeeping();
    // 9000000000000000000 * 60 does not fit, so the count stops at the largest whole number of
    // seconds in frames, 7 below INT64_MAX.
    EXPECT_EQ(b.power_frames, INT64_MAX / 60 * 60);
    EXPECT_EQ(b.continues, INT32_MAX);
    // Raised to the very end, where one more frame would overflow.
    b.power_frames = b.play_frames = INT64_MAX;
    test_bookkeeping_frame("race");
    EXPECT_EQ(b.power_frames, INT64_MAX);
    EXPECT_EQ(b.play_frames, INT64_MAX);
    // This race touches four counters at once: the play, the continue, the missing card and the
    // story.
    EXPECT_TRUE(test_bookkeeping_race("continue", 1, false, false));
    for (const int32_t v : {b.plays, b.continues, b.plays_without_card, b.story}) EXPECT_EQ(v, INT32_MAX);
    EXPECT_EQ(read_back(book).get("bookkeeping", "plays"), "2147483647");
}

TEST(TestBookkeeping, EachRaceCountsItsKindAndSavesTheCounters) {
    test::TempDir dir;
    setup("", "");
    // Counted in memory only; the setup on the next line starts from zero again, so the total
    // below is 7 and not 8.
    EXPECT_TRUE(test_bookkeeping_race("card", 1, true, false)) << "no file: nothing to write";
    setup("", dir.file("bookkeeping.ini"));
    struct Race {
        const char* origin;
        int mode;
        bool card_in, event;
    };
    // Modes 1 to 4 are story, time attack, ghost and versus. An event race counts as event in
    // place of its mode's kind, so the second versus race does not raise versus.
    const Race races[] = {{"continue", 2, false, false},  // plays, continues, without card, ta
                          {"continue", 2, false, true},   // the same as an event race: event instead of ta
                          {"story_tips", 1, true, false}, {"ghost_loading", 3, true, false},
                          {"versus", 4, true, false},     {"versus", 4, true, true},
                          {"x", 9, true, false}};  // a mode of none of the kinds counts only the play
    // Each call also saves, which is why the file can be read below without a separate save.
    for (const Race& r : races) EXPECT_TRUE(test_bookkeeping_race(r.origin, r.mode, r.card_in, r.event));
    const TestBookkeeping& b = test_bookkeeping();
    EXPECT_EQ(b.plays, 7);
    EXPECT_EQ(b.continues, 2);
    EXPECT_EQ(b.plays_without_card, 2);
    EXPECT_EQ(b.ta, 1);
    EXPECT_EQ(b.event, 2);
    EXPECT_EQ(b.story, 1);
    EXPECT_EQ(b.ghost, 1);
    EXPECT_EQ(b.versus, 1);
    const AppConfig c = read_back(dir.file("bookkeeping.ini"));
    EXPECT_EQ(c.get("bookkeeping", "plays"), "7");
    EXPECT_EQ(c.get("bookkeeping", "event"), "2");
    EXPECT_EQ(c.get("bookkeeping", "versus"), "1");
}

}  // namespace
}  // namespace vl
