// The story's first episode as a player takes it: a play run (no developer option) on the synthetic folder
// with a card that has not raced yet, Enter pressed every half second from the attract to the first episode
// and the accelerator held through its race. The episode's race cut-ins come in over the race (its rival's
// face in the cut-in layouts' face slots), and the win brings its rear event scene with the rival's message
// before the post-race screens. Pictures of the window are taken along the way.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "fixtures/cutin_files.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/hud_race.h"
#include "fixtures/picture_file.h"
#include "fixtures/standin_race.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"
#include "road_log.h"

namespace vl {
namespace {

using test::after;
using test::FirstEpisode;

// The race: 1.5 km to the goal, so that the range cut-in at 50 m starts while more than 700 m are left and
// before the leader nears the last 700 m (within 450 m of that point no range cut-in starts).
constexpr float kGoal = 15000.0f;

// Pictures of the race's layouts are 340x192: a quarter of the 1360x768 stage.
constexpr float kScale = 0.25f;

// The share of face-coloured pixels in cut-in square k of a picture (its edges left out).
double face_share(const test::PictureFile& p, int k) {
    using Q = test::CutInSquares;
    const int x0 = int((Q::kLeft + Q::kPitch * float(k)) * kScale) + 2, y0 = int(Q::kTop * kScale) + 2;
    const int side = int(Q::kSize * kScale) - 4;
    int face = 0;
    for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x)
            face += p.at(x, y, 0) > 200 && p.at(x, y, 1) < 60 && p.at(x, y, 2) > 200;
    return double(face) / double(side * side);
}

// Face-coloured pixels anywhere in the picture.
int face_pixels(const test::PictureFile& p) {
    int n = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) n += p.at(x, y, 0) > 200 && p.at(x, y, 1) < 60 && p.at(x, y, 2) > 200;
    return n;
}

// The mean brightness of the rows above the cut-in squares.
double sky_brightness(const test::PictureFile& p) {
    const int rows = int(test::CutInSquares::kTop * kScale) - 4;
    double sum = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < p.w; ++x) sum += p.at(x, y, 0) + p.at(x, y, 1) + p.at(x, y, 2);
    return sum / (3.0 * rows * p.w);
}

TEST(StoryScenesProgram, TheFirstEpisodeShowsItsCutInsOverTheRaceAndItsRearEventAfterTheWin) {
    test::FakeGame game;
    test::GameFolderOptions options;
    options.standin_module = test::standin_module_path();
    options.race_hud = true;
    if (!test::write_game_folder(game, options).standin)
        GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::TempDir home, out;
    const std::string race = home.file("race.kova");
    test::write_hud_race_template(race, test::HudRaceKind::story, kGoal);
    // A card of one car that has not raced: its story begins at episode 001.
    FlowCard card = FlowCard::new_card(0, 0);
    card.driver = "RYO";
    card.cars.emplace_back();
    card.cars[0].player_car = test::GameFolderLayout::kPlayerCar;
    card.cars[0].story.st_clear_div_count = 0;
    test::write_text(home.file(".vorlyn/card.json"), card_to_json(card));

    std::string script;
    for (int p = 30; p <= 3500; p += 30) script += std::to_string(p) + ":Enter,";
    script += "race+20-1300:W";
    const std::string before = out.file("before.png"), range = out.file("range.png"), goal = out.file("goal.png"),
                      rear = out.file("rear.png");
    const std::string shots = "race+100:" + before + ",race+300:" + range + ",race+1150:" + goal + ",event+115:" + rear;
    const test::RaceRun r = test::run_vorlyn(
        {"--data", game.root(), "--drive-template", race},
        {"VL_KEY_SCRIPT=" + script, "VL_WINDOW_SHOT=" + shots, "VL_QUIT_AFTER_PICTURES=3500", "VL_RACE_SAVE=off"},
        home.path(), "340x192", nullptr, test::kHungPlayRun);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const test::LogOnFailure show{e};

    size_t at = after(e, ": episode 001\n", 0);
    at = after(e, ": story episode 001, the race\n", at);
    at = after(e, "cutin: episode 001: 3 range seeds (3 drawn), 1 hit seeds, 4 messages, 3 layouts\n", at);
    at = after(e, ": race started\n", at);
    const std::string face = FirstEpisode::kFace;
    // The message with the player car's name and each of its CR and LF shown as "|".
    const std::regex range_cutin(R"(cutin: frame \d+: range 50000 mm \(at \d+\) cut-in on layout 0 \(drawn\), face )" +
                                 face + R"(, message 0 "So you are the new one\|\|in the LANCER Evolution VI GSR\.")");
    EXPECT_TRUE(std::regex_search(e.substr(at), range_cutin));
    at = after(e, "cutin: frame ", at);
    const std::string goal_line = ": goal (won) cut-in on layout 7 (drawn), face " + face + ", message 2 \"Not bad";
    at = after(e, goal_line, at);
    test::won_at_the_goal(e, at);
    const std::string folder = game.root() + "/data_jp/scene/ESeries_001/RearEvent";
    at = after(e, "--replay " + folder + "/CarData0.EES --replay-stream --replay-actors --replay-frame 0", at);
    // The first episode's rear scene lies in event area 10, by day.
    at = after(e, " --replay-area 10\n", at);
    at = after(e, ": rear event " + folder + "\n", at);
    at = after(e, ": message 0 on EVENT_CUTIN01, face " + face + " \"The ", at);
    at = after(e, "...||I will remember it.\"\n", at);
    at = after(e, ": rear event over at scene frame ", at);
    after(e, ": screen post_race\n", at);
    EXPECT_EQ(e.find("VL_FLOW_RACE_RESULT"), std::string::npos);

    // No face before the range cut-in; the face in the first square of the range cut-in's layout, in both
    // slots of the goal cut-in's layout and in the first square of the rear event's message cut-in.
    const test::PictureFile b = test::read_picture(before), g = test::read_picture(range),
                            w = test::read_picture(goal), s = test::read_picture(rear);
    ASSERT_FALSE(b.empty() || g.empty() || w.empty() || s.empty()) << "a window shot is missing";
    EXPECT_EQ(face_pixels(b), 0);
    EXPECT_GT(face_share(g, 0), 0.9) << "the range cut-in's face";
    EXPECT_LT(face_share(g, 1), 0.01);
    EXPECT_GT(face_share(w, 0), 0.9) << "the goal cut-in's left face";
    EXPECT_GT(face_share(w, 1), 0.9) << "the goal cut-in's right face";
    EXPECT_GT(face_share(s, 0), 0.9) << "the rear event's message face";
    EXPECT_GT(sky_brightness(s), 20) << "the rear event's scene is drawn";
}

// A story race ended by the time limit plays no rear event: the post-race screens follow the race.
TEST(StoryScenesProgram, ARaceLostToTheTimeLimitPlaysNoRearEvent) {
    test::RaceFolder f;
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::write_folder_race_hud(f.game);
    const std::string race = f.work.file("timeup.kova");
    test::HudRaceEvents events;
    events.time_limit = 2.0f;
    test::write_hud_race_template(race, test::HudRaceKind::story, kGoal, events);
    test::TempDir home;
    const test::RaceRun r = test::run_vorlyn(
        {"--data", f.game.root(), "--flow-start", "race", "--flow-course", FirstEpisode::kSeries, "--flow-frames",
         "1500", "--flow-until", "post_race", "--drive", race, "--drive-keys", "0-1500:gas"},
        {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const test::LogOnFailure show{r.err};
    size_t at = after(r.err, "flow: race over at drive frame ", 0);
    EXPECT_NE(r.err.find(", time up, ", at), std::string::npos);
    after(r.err, "reached post_race (--flow-until)", at);
    EXPECT_EQ(r.err.find("rear event"), std::string::npos);
}

}  // namespace
}  // namespace vl
