// What a new player hears on the first road: a play run on the synthetic folder, Enter pressed every half
// second from the attract through the new card's screens to the story's first race, with the run's sound
// captured ("--sound-out"). The folder's tones are sines of their own frequencies (fixtures/folder_sounds.h),
// so the capture shows which one sounds when: the card screen's music and the story's, changed with a fade;
// every system tone the menus and the race play; and in the race the three rivals and the truck behind the
// player, each on its side.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>

#include "fixtures/fake_game.h"
#include "fixtures/folder_sounds.h"
#include "fixtures/game_folder.h"
#include "fixtures/hud_race.h"
#include "fixtures/standin/standin_layout.h"
#include "fixtures/standin_race.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wav_file.h"
#include "race_runs.h"
#include "road_log.h"

namespace vl {
namespace {

using S = test::FolderSounds;
using test::after;

constexpr int kPictures = 2400;  // the race starts near picture 2030

class MenuSoundProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game = new test::FakeGame;
        home = new test::TempDir;
        test::GameFolderOptions options;
        options.standin_module = test::standin_module_path();
        options.race_hud = true;
        if (!test::write_game_folder(*game, options).standin) return;
        // The story race: its rivals drive off ahead of a player who does not drive, a truck sits behind.
        const std::string race = home->file("race.kova");
        test::HudRaceEvents events;
        events.truck = true;
        test::write_hud_race_template(race, test::HudRaceKind::story, 1000.0f, events);
        std::string keys;
        for (int p = 30; p < 2000; p += 30) keys += std::to_string(p) + ":Enter,";
        keys.pop_back();
        // "--sound-out" is a developer option: "--play" keeps the run a play run.
        const test::RaceRun r = test::run_vorlyn(
            {"--play", "--data", game->root(), "--drive-template", race, "--sound-out", home->file("road.wav")},
            {"VL_KEY_SCRIPT=" + keys, "VL_QUIT_AFTER_PICTURES=" + std::to_string(kPictures), "VL_RACE_SAVE=off",
             "VL_SOUND_LOG=1"},
            home->path(), "340x192", nullptr, test::kHungPlayRun);
        run = new test::RaceRun(r);
        wav = new test::WavFile(test::read_wav(home->file("road.wav")));
    }
    static void TearDownTestSuite() {
        delete wav;
        delete run;
        delete home;
        delete game;
        wav = nullptr;
        run = nullptr;
        home = nullptr;
        game = nullptr;
    }
    void SetUp() override {
        if (!run) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
        ASSERT_EQ(run->status, 0) << run->err;
        ASSERT_EQ(wav->channels, 2) << run->err;
        ASSERT_EQ(wav->rate, 48000) << run->err;
        // The capture holds the whole run: 800 samples a frame from the flow's frame 0.
        ASSERT_NEAR(wav->seconds(), kPictures / 60.0, 0.05) << run->err;
    }

    // The first flow frame the log names after `text` ("sound: frame F ..." or "flow: frame F: ...").
    static int frame_of(const std::string& text) {
        std::smatch m;
        const std::string& log = run->err;
        const size_t at = log.find(text);
        EXPECT_NE(at, std::string::npos) << text;
        if (at == std::string::npos) return -1;
        const size_t line = log.rfind('\n', at) + 1;
        const std::string head = log.substr(line, at - line + text.size());
        return std::regex_search(head, m, std::regex(R"(frame (\d+))")) ? std::stoi(m[1]) : -1;
    }
    // The level of a frequency band (a part either way) on one side from second `from` to `to`.
    static double level(int channel, double from, double to, double hz, double part = 0.02) {
        return test::band_rms(*wav, channel, from, to, hz * (1 - part), hz * (1 + part));
    }

    static test::FakeGame* game;
    static test::TempDir* home;
    static test::RaceRun* run;
    static test::WavFile* wav;
};

test::FakeGame* MenuSoundProgram::game = nullptr;
test::TempDir* MenuSoundProgram::home = nullptr;
test::RaceRun* MenuSoundProgram::run = nullptr;
test::WavFile* MenuSoundProgram::wav = nullptr;

// The card screen starts its music at once; the story mode asks for its own with a fade of a second: the
// card's music fades out over that second, then the story's plays up to the race, which puts on the episode's
// own music (of the type the car's standard music source belongs to) after a fade of 50 ms.
TEST_F(MenuSoundProgram, TheMenusPlayTheirMusicAndChangeItAfterAFade) {
    const std::string& e = run->err;
    test::LogOnFailure show{e};
    EXPECT_EQ(e.find("sound: BGM "), std::string::npos) << "a music file that did not load";
    const double card = frame_of(" bgm 0 SYS_01B (") / 60.0, fade = frame_of(" bgm fade 1000 ms") / 60.0,
                 story = frame_of(" bgm 1 SYS_02B (") / 60.0, race = frame_of(": race started") / 60.0,
                 episode = frame_of(" bgm 9 K4X_01B (") / 60.0;
    ASSERT_GT(card, 0.5);
    ASSERT_GT(fade, card + 2);
    EXPECT_NEAR(story, fade + 1, 0.05) << "the story's music starts when the fade has ended";
    ASSERT_GT(race, story + 2);
    EXPECT_NEAR(episode, race + 0.05, 0.02) << "episode 001's music follows a fade of 50 ms at the start";
    EXPECT_NE(e.find("sound: race BGM 9  (the flow)\n"), std::string::npos);
    const double a = S::bgm_hz(0), b = S::bgm_hz(1), c9 = S::bgm_hz(9);
    // Stereo music at 0.3 of full scale times the music gain of 0.6005: an RMS of 0.127 on either side.
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_LT(level(c, card - 0.55, card - 0.05, a), 0.002) << "no music before the card screen";
        for (const double at : {card + 0.1, fade - 0.5}) {
            EXPECT_NEAR(level(c, at, at + 0.5, a), 0.127, 0.01) << at;
            EXPECT_LT(level(c, at, at + 0.5, b), 0.002) << at;
        }
        // The fade: the first fifth of the second well above the last fifth, nothing after it.
        const double early = level(c, fade, fade + 0.2, a), late = level(c, fade + 0.8, fade + 1.0, a);
        EXPECT_GT(early, 3 * late) << early << " " << late;
        EXPECT_GT(late, 0.002);
        for (const double at : {story + 0.1, race - 0.5}) {
            EXPECT_LT(level(c, at, at + 0.5, a), 0.002) << at;
            EXPECT_NEAR(level(c, at, at + 0.5, b), 0.127, 0.01) << at;
            EXPECT_LT(level(c, at, at + 0.5, c9), 0.002) << at;
        }
        for (const double at : {episode + 0.1, race + 2}) {
            EXPECT_LT(level(c, at, at + 0.5, b), 0.002) << at;
            EXPECT_NEAR(level(c, at, at + 0.5, c9), 0.127, 0.01) << at << ": the episode's music in the race";
        }
    }
}

// Every system tone the log shows played (the layouts' opening sound, the decide tone at each gas press, the
// name entry's tones, the race HUD's) sounds from its frame on; the first of each number was silent before.
TEST_F(MenuSoundProgram, EveryToneTheMenusPlayIsHeard) {
    const std::string& e = run->err;
    test::LogOnFailure show{e};
    EXPECT_EQ(e.find("sound: no tone"), std::string::npos);
    EXPECT_EQ(e.find("SYSTEM.nub"), std::string::npos) << "the bank did not load";
    std::map<int, int> first;  // tone -> its first frame
    const std::regex played(R"(sound: frame (\d+) se SYSTEM (\d+)\n)");
    int count = 0;
    for (auto it = std::sregex_iterator(e.begin(), e.end(), played); it != std::sregex_iterator(); ++it) {
        const int frame = std::stoi((*it)[1]), tone = std::stoi((*it)[2]);
        ASSERT_LT(tone, S::kSystemTones);
        first.emplace(tone, frame);
        ++count;
        const double t = frame / 60.0;
        // A mono tone of 0.12 peak (0.085 RMS) on both sides for 50 ms (40 ms from the block it starts in: a
        // bin every 25 Hz, on its frequency).
        for (int c = 0; c < 2; ++c)
            EXPECT_GT(level(c, t + 0.005, t + 0.045, S::system_hz(tone), 0.005), 0.04)
                << "tone " << tone << " at frame " << frame << ", side " << c;
    }
    for (const auto& [tone, frame] : first) {
        const double t = frame / 60.0;
        if (t < 0.1) continue;
        EXPECT_LT(level(0, t - 0.09, t - 0.01, S::system_hz(tone), 0.005), 0.005) << "tone " << tone;
    }
    // The attract's gas, the decide tone, the name entry's added letter and the race HUD's second beep.
    for (const int tone : {25, 47, 33, 50}) EXPECT_TRUE(first.count(tone)) << tone;
    EXPECT_GT(count, 20);
}

// The race's other cars from the menus: the story episode's three rivals (the rival car's EngineSound, its
// RIVALCAR tone, at each rival's own pitch) and the truck (OTHERCAR's large-vehicle tone) are heard from the
// race's first frame, and the rivals where they drive: the first and the third on the left of the road, the
// second on the right (the world's +x is the driver's left).
TEST_F(MenuSoundProgram, TheRivalsAndTheTruckAreHeardWhereTheyDrive) {
    const std::string& e = run->err;
    test::LogOnFailure show{e};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_NE(e.find("sound: rival " + std::to_string(k) + " CRC_SE3P_Kaede: EngineSound 1\n"), std::string::npos);
        EXPECT_NE(e.find("sound: race 1 car rv" + std::to_string(k) + " RIVALCAR 1 on\n"), std::string::npos);
    }
    EXPECT_NE(e.find("sound: race 1 car ot3 OTHERCAR 3 on\n"), std::string::npos);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(e, m, std::regex(R"(other cars: rivals (\d+)/(\d+)/(\d+) steps, traffic slots )"
                                                   R"(0/0/0/(\d+)/0 steps \(0 \+ 0 dropped\))")));
    for (int i = 1; i <= 4; ++i) EXPECT_GT(std::stoi(m[i]), 300) << m[0];
    ASSERT_TRUE(std::regex_search(e, m, std::regex(R"(; engine at sample (\d+) \(frame \d+\))")));
    const double t = std::stod(m[1]) / wav->rate;
    ASSERT_GT(t, 30);
    // The rivals' pitches: STANDIN_SE_RIVAL_PITCH cents apart; the Doppler effect lowers them by up to 8 % as
    // they drive off.
    const double step = std::exp2(STANDIN_SE_RIVAL_PITCH / 1200.0);
    const double rival[3] = {S::rival_hz(1) * 0.96, S::rival_hz(1) * step * 0.96, S::rival_hz(1) * step * step * 0.96};
    const double truck = S::other_hz(3);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k + 1);
        const double left = level(0, t, t + 0.4, rival[k], 0.05), right = level(1, t, t + 0.4, rival[k], 0.05);
        EXPECT_GT(k == 1 ? right : left, 3 * (k == 1 ? left : right)) << left << " " << right;
        EXPECT_LT(level(0, t - 1, t - 0.5, rival[k], 0.05) + level(1, t - 1, t - 0.5, rival[k], 0.05), 0.002);
        // Still heard three seconds on, fainter as they pull away.
        EXPECT_GT(level(0, t + 3, t + 3.5, rival[k], 0.05), 0.003);
    }
    for (int c = 0; c < 2; ++c) {
        // Behind the player, mostly in the rear speakers that the stereo fold halves.
        EXPECT_GT(level(c, t + 1, t + 1.5, truck, 0.02), 0.005) << c;
        EXPECT_LT(level(c, t - 1, t - 0.5, truck, 0.02), 0.002) << c;
    }
}

}  // namespace
}  // namespace vl
