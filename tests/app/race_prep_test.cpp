// The race start table, the preparation's read-ahead and its hand-over rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/race_prep.h"
#include "data/folders.h"
#include "data/workers.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fx/shade_zones.h"

namespace vl {
namespace {

// The three mode counts add up to the table's size, 25 + 37 + 100 = 162, so a row with any other
// mode string would break one of the checks. Order is pinned at three places only: the first row,
// row 25 and the last row.
TEST(RaceStartTable, HoldsItsRowsByModeInOrder) {
    const std::vector<RaceStart>& table = race_start_table();
    // ASSERT, because front(), back() and table[25] below are undefined on a table too short to
    // hold them.
    ASSERT_EQ(table.size(), 162u);
    int ta = 0, ghost = 0, story = 0;
    for (const RaceStart& r : table) {
        // Held as a std::string so that each == compares text; its bool result adds 0 or 1 to the
        // count.
        const std::string mode = r.mode;
        ta += mode == "ta";
        ghost += mode == "ghost";
        story += mode == "story";
        EXPECT_GE(r.sections.size(), 3u) << r.area;
        EXPECT_LE(r.sections.size(), 6u) << r.area;
    }
    EXPECT_EQ(ta, 25);
    EXPECT_EQ(ghost, 37);
    EXPECT_EQ(story, 100);
    EXPECT_EQ(std::string(table.front().area), "C1In");
    // With 25 time attack rows at indices 0 to 24, index 25 is where the ghost rows begin.
    EXPECT_EQ(std::string(table[25].area), "C1In_Kandabashi");
    EXPECT_EQ(std::string(table.back().area), "100A");
}

// No table row carries the mode "vs" or "phantom", yet both must find one, so the lookup has to
// map them to rows of another mode. The area alone is not enough: C1In_Kandabashi is found for
// "vs" but gives null for "ta". Story episode 009 must give the same stage and sections with and
// without its A.
TEST(RaceStartTable, LooksUpByModeAndAreaWithTheStoryEpisodesSplitA) {
    struct Case {
        const char* mode;
        const char* area;
        const char* stage;  // null: no row
        std::vector<int> sections;
    };
    const Case cases[] = {
        {"vs", "C1In_Kandabashi", "A_TOKYO", {108, 107, 101, 201, 604}},
        {"phantom", "Tp_Top", "A_TURNPIKE", {101, 102, 103, 110}},
        {"ghost", "Kb_Nada", "A_KOBE", {108, 105, 106, 107, 109}},
        {"story", "009", "A_TOKYO", {105, 104, 106, 207}},
        {"story", "009A", "A_TOKYO", {105, 104, 106, 207}},
        {"story", "057", "A_TOKYO", {104, 103, 207, 105}},
        {"ta", "Hiroshima", "A_HIROSHIMA", {107, 104, 105, 103, 108}},
        {"ta", "NoSuchCourse", nullptr, {}},
        {"", "C1In", nullptr, {}},
        {"ta", "C1In_Kandabashi", nullptr, {}},
    };
    for (const Case& c : cases) {
        const RaceStart* r = race_start_of(c.mode, c.area);
        // A case without a stage expects null, and the continue keeps the code below from
        // dereferencing it.
        if (!c.stage) {
            EXPECT_EQ(r, nullptr) << c.mode << " " << c.area;
            continue;
        }
        ASSERT_NE(r, nullptr) << c.mode << " " << c.area;
        EXPECT_EQ(std::string(r->stage), c.stage) << c.area;
        EXPECT_EQ(r->sections, c.sections) << c.area;
    }
}

TEST(RacePreparation, TheStagesZoneAndGimmickFilesAreReadAhead) {
    if (worker_count() == 0) GTEST_SKIP() << "no worker threads: nothing is read ahead";
    test::FakeGame game;
    test::write_game_folder(game, {});
    set_game_root(game.root());
    // The preparation works on the global G, so the state is copied here and put back at the end
    // for later tests in the same process.
    const RaceOrchestration kept = G.orch;
    const std::string stage = test::GameFolderLayout::kStage;
    testing::internal::CaptureStderr();
    race_preload(G.flow.context, stage, {}, "");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("race preload: stage " + stage), std::string::npos) << log;
    const std::pair<const char*, const char*> sets[] = {
        {"SHADOW", ""}, {"TUNNEL", ""}, {"EFFECT", "SET_CA"}, {"EFFECT", "Tire"}, {"EFFECT", "SET_FA"}, {"EFFECT", "SET_PA"}};
    // The cache is asked by stage, prefix and filter together, so one EFFECT set found says
    // nothing about the other three. EXPECT lets the loop go on after a miss and still reach the
    // restoring lines.
    for (const auto& [prefix, filter] : sets)
        EXPECT_TRUE(zones_cached(stage, prefix, filter)) << prefix << " " << filter;
    G.orch = kept;
    set_game_root("");  // no override: the folder follows ORVT_ROOT again
}

// Given no stage, the preparation guesses it from the race's drive mode and course; a course that no stage
// and no start row names leaves the stage to the race and reads only the cars ahead.
TEST(RacePreparation, WithoutAStageItGuessesOneOrSaysItIsNotKnownYet) {
    if (worker_count() == 0) GTEST_SKIP() << "no worker threads: nothing is read ahead";
    test::FakeGame game;
    test::write_game_folder(game, {});
    set_game_root(game.root());
    struct Case {
        uint8_t mode;  // 1 story, 2 time attack
        const char* course;
        int night;
        const char* line;  // what the preparation logs after "race preload: "
    };
    // Night changes only the stage name, DAY to NGT; the sections of C1In stay the same.
    const Case cases[] = {
        {2, "C1In", 0, "stage A_TOKYO_DAY_NML, sections 108 107 101 201 604, cars "},
        {2, "C1In", 1, "stage A_TOKYO_NGT_NML, sections 108 107 101 201 604, cars "},
        {2, "NoSuchCourse", 0, "stage (not known yet), sections (not known), cars "},
        {1, "999", 0, "stage (not known yet), sections (not known), cars "},
    };
    const RaceOrchestration kept = G.orch;
    const FlowContext context = G.flow.context;
    for (const Case& c : cases) {
        // A reference, so the edits below land in the global context itself.
        FlowContext& ctx = G.flow.context;
        ctx.mode = c.mode;
        (c.mode == 2 ? ctx.ta_course : ctx.story_episode) = c.course;
        ctx.night = c.night;
        testing::internal::CaptureStderr();
        race_preload(ctx, "", {}, "");
        const std::string log = testing::internal::GetCapturedStderr();
        // Read before the context is restored, as ctx would then name the restored car.
        const std::string car = ctx.selected_car()->player_car;
        // The newline closes the match: a further section or a second car in the log line would
        // fail it.
        EXPECT_NE(log.find(std::string("race preload: ") + c.line + car + "\n"), std::string::npos)
            << c.course << "\n" << log;
        // Undone after each case, so that one case's course and mode do not carry over into the
        // next.
        G.flow.context = context;
    }
    G.orch = kept;
    set_game_root("");  // no override: the folder follows ORVT_ROOT again
}

TEST(RacePreparation, TheHandOverWaitsForThePreMakingAtMostSixHundredSteps) {
    const RaceOrchestration kept = G.orch;
    const int32_t frames = G.flow_frames;
    // A negative count makes this an unscripted run, which may wait; the 10 set further down makes
    // it a scripted one.
    G.flow_frames = -1;
    G.orch.preload_pending = G.orch.premake_left = true;
    G.orch.handover_wait = 0;
    testing::internal::CaptureStderr();
    // Counts the calls that answer "not ready": 600 of them, then the 601st answers true and is
    // not counted. The bound of 1000 ends the loop if the limit never takes effect, and the check
    // for 600 then fails.
    int waited = 0;
    while (!race_preload_ready() && waited < 1000) ++waited;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(waited, 600);
    EXPECT_NE(log.find("race preload not done: the hand-over waits"), std::string::npos);
    G.orch.premake_left = false;
    // Back to zero, so that the next answer comes from having nothing left to make and not from a
    // wait already used up.
    G.orch.handover_wait = 0;
    EXPECT_TRUE(race_preload_ready()) << "nothing left to make";
    G.orch.premake_left = true;
    G.flow_frames = 10;
    EXPECT_TRUE(race_preload_ready()) << "a scripted run never waits";
    G.orch = kept;
    G.flow_frames = frames;
}

}  // namespace
}  // namespace vl
