// The race sound of a live race in the real program: the engine is heard through the sound device (SDL's
// dummy driver) and the capture of "--sound-out" is a WAV that is not silent and follows the accelerator of
// the key script; the brake's tone and the other cars' filters follow the race's mode and the sound options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/game_folder.h"
#include "fixtures/standin/standin_layout.h"
#include "fixtures/standin_race.h"
#include "fixtures/stage_env_files.h"
#include "fixtures/wav_file.h"

namespace vl {
namespace {

// Zero crossings a second of the left channel: the engine's pitch rises with its speed.
double crossings(const test::WavFile& w, double from, double to) {
    const size_t c = static_cast<size_t>(w.channels);
    const size_t a = static_cast<size_t>(from * w.rate), b = std::min(w.samples.size() / c, static_cast<size_t>(to * w.rate));
    int n = 0;
    for (size_t i = a + 1; i < b; ++i) n += (w.samples[(i - 1) * c] < 0) != (w.samples[i * c] < 0);
    return b > a ? n / (double(b - a) / w.rate) : 0.0;
}

TEST(RaceSoundProgram, TheCaptureFollowsTheAccelerator) {
    test::RaceFolder f(1e9f);  // a goal never reached: the race runs as long as the program does
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const std::string wav = f.work.file("race.wav");
    const test::RaceRun r =
        test::run_vorlyn({"--data", f.game.root(), "--drive", f.template_path(), "--sound-out", wav},
                         {"VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=420", "VL_KEY_SCRIPT=60-240:W"}, f.work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("sound: device played "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("sound: device played 0.00 s"), std::string::npos) << "the device played the race\n" << r.err;
    EXPECT_NE(r.err.find(" -> " + wav + " (+ .csv)"), std::string::npos) << r.err;

    const test::WavFile w = test::read_wav(wav);
    ASSERT_EQ(w.channels, 2) << r.err;
    ASSERT_GT(w.rate, 0);
    const double seconds = w.seconds();
    ASSERT_GT(seconds, 6.0) << r.err;
    EXPECT_GT(test::wav_rms(w, 0, seconds), 0.05) << "not silent";
    // The key script holds the accelerator from picture 60 to 240 (1 s to 4 s of race time, which the
    // capture starts with): the engine's pitch rises while it is held and falls once it is let go.
    const double idle = crossings(w, 0.0, 0.5), held = crossings(w, 3.5, 4.0), released = crossings(w, 5.5, 6.0);
    EXPECT_GT(held, 2 * idle) << idle << " " << held;
    EXPECT_LT(released, 0.8 * crossings(w, 4.0, 4.5)) << held << " " << released;
}

// A TUNNEL zone over the road from the start: the race reads it with the stage, finds the player's car in
// it step by step, and the race sound echoes there: the capture holds reverb steps, and it differs from the
// same race on the folder without it (whose own tunnel lies beyond the race).
TEST(RaceSoundProgram, TheTunnelZoneGivesTheRaceSoundItsReverb) {
    using L = test::GameFolderLayout;
    test::RaceFolder f(1e9f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const auto race = [&](const std::string& wav) {
        const test::RaceRun r =
            test::run_vorlyn({"--data", f.game.root(), "--drive", f.template_path(), "--sound-out", wav},
                             {"VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=150", "VL_KEY_SCRIPT=20-150:W",
                              "VL_TUNNEL_LOG=1"},
                             f.work.path());
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    };
    const test::RaceRun open = race(f.work.file("open.wav"));
    std::vector<int> sections;
    for (int s = 0; s < L::kStartSections; ++s) sections.push_back(L::kFirstSection + s);
    test::append_zone_file(f.game, L::kStage, L::kArea, "TUNNEL",
                           test::env_zone_text(test::env_zone_name("TUNNEL_00"), -L::kRoadHalfWidth, L::kRoadStart,
                                               L::kRoadHalfWidth, L::kRoadStart + 2000, sections));
    const test::RaceRun tunnel = race(f.work.file("tunnel.wav"));

    // The folder's own tunnel lies further along than this race drives: the car is never in it.
    const std::regex in_tunnel(R"(\ntunnel: \d+ -?[\d.]+ -?[\d.]+ -?[\d.]+ 1\n)");
    EXPECT_NE(open.err.find("replay: 8 TUNNEL zone triangles\n"), std::string::npos) << open.err;
    EXPECT_FALSE(std::regex_search(open.err, in_tunnel)) << open.err;
    EXPECT_NE(open.err.find("reverb (tunnel) steps 0;"), std::string::npos) << open.err;
    EXPECT_NE(tunnel.err.find("replay: 16 TUNNEL zone triangles\n"), std::string::npos) << tunnel.err;
    EXPECT_TRUE(std::regex_search(tunnel.err, in_tunnel)) << tunnel.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(tunnel.err, m, std::regex(R"(reverb \(tunnel\) steps (\d+);)"))) << tunnel.err;
    EXPECT_GT(std::stoi(m[1]), 60) << tunnel.err;

    const test::WavFile a = test::read_wav(f.work.file("open.wav")), b = test::read_wav(f.work.file("tunnel.wav"));
    ASSERT_GT(a.samples.size(), 0u) << open.err;
    ASSERT_EQ(a.samples.size(), b.samples.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) differing += std::abs(a.samples[i] - b.samples[i]) > 64;
    EXPECT_GT(differing, a.samples.size() / 10) << "the reverb is not heard";
}

// Braking: the logic reports brake kind 2, which a race plays as brake tone 2 + 2, and a story race (game
// mode 3) as its one brake tone 2. "--sound-fx off" takes the other cars' filters and reverb away with the
// player's effects: every voice of the truck beside the car is then open (low- and high-pass 1) and dry.
TEST(RaceSoundProgram, AStoryRaceBrakesWithOneToneAndSoundFxOffOpensTheOtherCars) {
    test::RaceFolder f(1e9f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    struct Case {
        int mode;
        const char* fx;
        const char* brake;
    } cases[] = {{3, "off", "loop 1 RACE 2 on\n"}, {0, "on", "loop 1 RACE 4 on\n"}};
    const std::regex voice(R"(sound: race \d+ 3d \S+ .* lpf (\S+) hpf (\S+) rvb (\S+)\n)");
    for (const Case& c : cases) {
        test::StandinRaceOptions o;
        o.goal_distance = 1e9f;
        o.flags = STANDIN_BRAKE | STANDIN_TRAFFIC;
        o.mode = c.mode;
        const std::string race = f.work.file("brake" + std::to_string(c.mode) + ".kova");
        test::write_standin_race(race, o);
        const test::RaceRun r = test::run_vorlyn(
            {"--data", f.game.root(), "--drive", race, "--drive-keys", "0-20:gas,20-400:brake", "--sound-fx", c.fx},
            {"VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=40", "VL_SOUND_LOG=2"}, f.work.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.brake), std::string::npos) << "mode " << c.mode << "\n" << r.err;
        int voices = 0, open = 0;
        for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), voice); it != std::sregex_iterator(); ++it) {
            ++voices;
            open += (*it)[1] == "1" && (*it)[2] == "1" && (*it)[3] == "-100";
        }
        ASSERT_GT(voices, 0) << r.err;
        if (std::string(c.fx) == "off")
            EXPECT_EQ(open, voices) << r.err;
        else
            EXPECT_EQ(open, 0) << r.err;
    }
}

}  // namespace
}  // namespace vl
