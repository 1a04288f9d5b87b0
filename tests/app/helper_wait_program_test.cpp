// The program and its logic host program, in interactive runs (one logic step a picture) from the flow's race
// screen on the stand-in module with the card in play: a host whose step or start never answers leaves the
// window going, with the last picture and the wait's sign, until a quit, a close or the pause key ends the wait
// and the card is saved; a host that reports a play state no race has ends its race there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/picture_file.h"
#include "fixtures/standin/standin_layout.h"
#include "fixtures/standin_race.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"

namespace vl {
namespace {

// A card with one car the folder has, written in another key order than the program writes: a card the run
// wrote shows in the program's layout.
const char* const kCard = R"({"cars": [{"player_car": "PLC_CP9A6_GSR"}], "driver": "RYO"})";

struct WaitRun {
    test::RaceRun run;
    std::string card;  // the card file after the run
};

// A story race on the stand-in with the script's flags (the goal out of reach), in a play (--play: Escape is the
// pause key) or a developer run (Escape quits), with the extra switches.
WaitRun story_race(test::RaceFolder& f, uint32_t flags, bool play, const std::vector<std::string>& env) {
    test::StandinRaceOptions o;
    o.flags = flags;
    o.goal_distance = 1e9f;
    const std::string race = f.work.file("story.kova");
    test::write_standin_race(race, o);
    const std::string card = f.work.file("cards/1.json");
    test::write_text(card, kCard);
    std::vector<std::string> args = {"--data", f.game.root(), "--flow-start", "race", "--flow-course", "003",
                                     "--drive", race, "--drive-keys", "0-3000:gas", "--card-file", card};
    if (play) args.push_back("--play");
    std::vector<std::string> e = {"VL_RACE_SAVE=off"};
    e.insert(e.end(), env.begin(), env.end());
    WaitRun w;
    w.run = test::run_vorlyn(args, e, f.work.path());
    w.card = test::read_text(card).value_or("");
    return w;
}

// The lines, in this order, in the log.
void expect_in_order(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << "no \"" << line << "\" in order\n" << log;
    }
}

// The card was written by the run: in the program's layout, with the hand-written card's driver and car.
void expect_card_written(const WaitRun& w) {
    EXPECT_NE(w.card, kCard) << w.run.err;
    FlowCard card;
    ASSERT_TRUE(card_from_json(w.card, card, nullptr)) << w.card;
    EXPECT_EQ(card.driver, "RYO");
    ASSERT_EQ(card.cars.size(), 1u);
    EXPECT_EQ(card.cars[0].player_car, "PLC_CP9A6_GSR");
}

// The wait's sign in the middle of a shot: a dark box with light text. `dark` and `light` count its pixels.
void sign_pixels(const test::PictureFile& p, int& dark, int& light) {
    dark = light = 0;
    for (int y = int(0.475f * p.h); y < int(0.525f * p.h); ++y)
        for (int x = int(0.4f * p.w); x < int(0.6f * p.w); ++x) {
            const int lo = std::min({p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)});
            const int hi = std::max({p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)});
            dark += hi < 70;
            light += lo > 200;
        }
}

void expect_no_faults(const std::string& log) {
    for (const char* fault : {"runtime error", "AddressSanitizer", "answered nothing"})
        EXPECT_EQ(log.find(fault), std::string::npos) << fault << "\n" << log;
}

// Step 100 of the race never returns (its host program is alive and answers nothing). The window goes on: the
// wait's 35th and 40th pictures (past the 30 before its sign) show the race's last picture, standing still, with
// the wait's sign over it (the race's picture before the wait has none). The quit key at its 42nd picture, well
// inside the step's bound, ends the race there as one whose logic stopped, and the card is saved before the
// program ends.
TEST(HelperWaitProgram, AStepThatNeverComesKeepsTheWindowAndTheQuitKeyEndsTheRaceAndSavesTheCard) {
    test::RaceFolder f;
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const std::string before = f.work.file("before.png"), waiting = f.work.file("waiting.png"),
                      later = f.work.file("later.png");
    const WaitRun w = story_race(f, STANDIN_HUD | STANDIN_STUCK, false,
                                 {"VL_WINDOW_SHOT=race+90:" + before + ",wait_step+35:" + waiting + ",wait_step+40:" + later,
                                  "VL_KEY_SCRIPT=wait_step+42:Escape", "VL_QUIT_AFTER_PICTURES=1000"});
    const std::string& e = w.run.err;
    ASSERT_EQ(w.run.status, 0) << e;
    expect_in_order(e, {"race started\n", "wrote " + before, "wrote " + waiting, "wrote " + later,
                        ": wait_step picture 42: the wait on the race logic is left (the quit key)\n",
                        "kova_rire (a step) was left at frame 100: it is stopped\n",
                        ": the race logic stopped at drive frame ", "flow: race over at drive frame ",
                        "written (the window closed while the race logic was awaited)\n"});
    expect_no_faults(e);
    expect_card_written(w);
    const test::PictureFile race = test::read_picture(before), wait = test::read_picture(waiting),
                            wait2 = test::read_picture(later);
    ASSERT_FALSE(race.empty() || wait.empty() || wait2.empty()) << e;
    int dark = 0, light = 0;
    sign_pixels(race, dark, light);
    EXPECT_EQ(dark, 0) << "no sign over the race";
    for (const test::PictureFile* p : {&wait, &wait2}) {
        sign_pixels(*p, dark, light);
        EXPECT_GT(dark, 100) << "the sign's box";
        EXPECT_GT(light, 20) << "the sign's text";
    }
    // Around the sign the one picture, the race's (its sky is no black).
    EXPECT_EQ(test::differing_pixels(wait, wait2, 0, 0, 1, 0.4f), 0);
    EXPECT_EQ(test::differing_pixels(wait, wait2, 0, 0.6f, 1, 1), 0);
    EXPECT_GT(wait.at(wait.w / 2, 2, 2), 100) << "the sky";
}

// The host program's start never answers (its module's Init loops). Pictures go on over the start, the sign over
// them from the wait's 31st; in a play the pause key then ends it, the race does not load and the play ends with
// the card saved at the title. A close while the start is awaited (the run's quit gate opens as the module
// stalls) ends it too, the card saved before the program ends.
TEST(HelperWaitProgram, AStartThatNeverComesKeepsTheWindowAndEndsThePlayWithTheCardSaved) {
    test::RaceFolder f;
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    struct Case {
        const char* what;
        bool play;
        std::vector<std::string> env;
        std::vector<std::string> lines;
        bool shot;
    };
    const std::string waiting = f.work.file("waiting.png");
    const Case cases[] = {
        {"the pause key in a play",
         true,
         {"VL_KEY_SCRIPT=wait_start+40:Escape", "VL_WINDOW_SHOT=wait_start+35:" + waiting},
         {"wrote " + waiting, ": wait_start picture 40: the wait on the race logic is left (the pause key)\n",
          "kova_rire (its start) was left at frame 0: it is stopped\n", "the race did not load: back to the title\n",
          "written (back to title)\n"},
         true},
        {"a close",
         false,
         {"VL_QUIT_GATE=" + f.work.file(".vorlyn/work/standin-stalled.txt")},
         {"vorlyn: VL_QUIT_GATE open: ", ": the wait on the race logic is left (the window closes)\n",
          "kova_rire (its start) was left at frame 0: it is stopped\n", "the race did not load: back to the title\n",
          "written (the window closed while the race logic was awaited)\n"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> env = c.env;
        env.push_back("VL_QUIT_AFTER_PICTURES=150");  // the run's end after the play's
        const WaitRun w = story_race(f, STANDIN_STALL_INIT, c.play, env);
        const std::string& e = w.run.err;
        ASSERT_EQ(w.run.status, 0) << e;
        std::vector<std::string> lines = {"falling back to the helper's Init\n"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        expect_in_order(e, lines);
        expect_no_faults(e);
        expect_card_written(w);
        if (!c.shot) continue;
        const test::PictureFile wait = test::read_picture(waiting);
        ASSERT_FALSE(wait.empty()) << e;
        int dark = 0, light = 0;
        sign_pixels(wait, dark, light);
        EXPECT_GT(light, 20) << "the sign's text";
    }
}

// From frame 100 on the host program reports play state 99, which no race has (its race runs on to the goal
// inside): the race logic has stopped there, the race is over and the flow goes on to the screen after it. The
// pause menu's retire 30 frames later, which the race over already refused, no longer meets the race.
TEST(HelperWaitProgram, APlayStateNoRaceHasEndsTheRace) {
    test::RaceFolder f;
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const WaitRun w = story_race(f, STANDIN_HUD | STANDIN_BAD_STATE, true,
                                 {"VL_KEY_SCRIPT=race+130:Escape,race+132:Up,race+134:Up,race+136:Up,race+138:Enter",
                                  "VL_QUIT_AFTER_PICTURES=200", "VL_SOUND_LOG=1"});
    const std::string& e = w.run.err;
    ASSERT_EQ(w.run.status, 0) << e;
    expect_in_order(e, {"race started\n", "kova_rire gave a play state no race could have at frame 100 (state 99): it is stopped\n",
                        ": the race logic stopped at drive frame ", "flow: race over at drive frame ", "screen post_race\n"});
    EXPECT_EQ(e.find(" se SYSTEM 21\n"), std::string::npos) << "no refused retire\n" << e;
    expect_no_faults(e);
}

}  // namespace
}  // namespace vl
