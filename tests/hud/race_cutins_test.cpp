// The story race's cut-ins: the episode's lists and layouts, and the per-frame rules for range, hit and goal
// cut-ins, on the GPU layer's dummy backend with layouts that follow the in/out protocol.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/cutin_files.h"
#include "fixtures/fake_game.h"
#include "drive/drive_lookup.h"
#include "hud/race_cutins.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// The layer's own lines of a log (the sound service and the movies log too).
std::string own_lines(const std::string& log) {
    std::string out;
    // The length of the log bounds the walk: a last line without a line break gives npos, which
    // becomes the log's size, so at reaches the end and the loop stops. The rfind at position 0 is
    // a prefix test, so a line that merely contains "cutin: " further in is left out.
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        const std::string line = log.substr(at, end - at);
        if (line.rfind("cutin: ", 0) == 0 || line.rfind("scene: ", 0) == 0) out += line;
        at = end;
    }
    return out;
}

const char* const kFolder = "data_jp/scene/ESeries_T01/Race/";

// One seed of a range list: the distance in millimetres, the message index, the face texture and
// the EX_DATA_0 number that comes back as the seed's selif. The layout is not in the seed; it
// comes from the number that ends the list's name.
test::XmltSeed range(int mm, int mes, const std::string& face = "", int selif = 0) {
    return {{"RANGE", std::to_string(mm)}, {"MES_ID", std::to_string(mes)}, {"TEX_NAME_0", face},
            {"EX_DATA_0", std::to_string(selif)}};
}

class RaceCutIns : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        // These three files are layouts 0, 1 and 7. Layouts 0 and 1 serve the common lists, and
        // the SP2 file is what a CUT_IN_RANGE_7 list draws on. A seed for another layout number is
        // therefore kept but not drawn.
        for (const char* n : {"RACE_CUTIN00", "RACE_CUTIN01", "RACE_CUTIN_SP2_00"}) test::write_cutin_layout(game, std::string("EVENT/") + n);
        // Message 1 holds a CR LF on purpose: the movie must get it unchanged, while the log shows
        // it as "||" so that the entry stays on one line.
        game.write(std::string(kFolder) + "Message.xmlt", test::message_xmlt({"zero", "one\r\nline", "two"}));
    }
    // The fixture's members are destroyed only after TearDown, so the layouts are dropped by hand
    // here, while the GPU layer is still up.
    void TearDown() override {
        c.reset();
        c.layouts.clear();
        gfx::shutdown();
    }
    // Loads the episode written from these lists; the init log line is returned.
    std::string load(const std::string& event, bool expect = true) {
        // The list file must be written before init_folder reads the folder. Message.xmlt is there
        // already from SetUp. The result is checked here, so a test that wants a failing load
        // passes false.
        game.write(std::string(kFolder) + "Event.xmlt", event);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.init_folder("T01", game.path(kFolder), "GSR"), expect);
        return own_lines(testing::internal::GetCapturedStderr());
    }
    // Runs frames with the input, numbering them from `frame` + 1; the log of those frames.
    std::string run(int frames, const CutInFrame& in) {
        testing::internal::CaptureStderr();
        for (int k = 0; k < frames; ++k) {
            // The counter moves before the tick, so the first tick after a load logs as frame 1,
            // and a later run goes on from where the last one stopped.
            ++c.frame;
            c.tick(in);
        }
        return own_lines(testing::internal::GetCapturedStderr());
    }
    // An input with the cut-ins switched on, and both distances in millimetres. What a test does
    // not set, such as the goal or a hit, keeps the default of CutInFrame.
    static CutInFrame at(float dist, float leader = 0) {
        CutInFrame f;
        f.on = true;
        f.dist = dist;
        f.leader = leader;
        return f;
    }
    test::FakeGame game;
    RaceCutIn c;
};

TEST_F(RaceCutIns, TheEpisodeReadsItsListsAndDropsLayoutsThatAreMissingOrOutOfRange) {
    // Four of these lists yield range seeds: 0, 7, 5 and 12, in file order, so index 1 is the seed
    // of layout 7. OTHER is no cut-in list, and the last one has a line break between its name and
    // its data. Seeds 5 and 12 count among the four but not among the two drawn.
    const std::string err = load(test::xmlt_list("OTHER", {range(1, 0)}) + test::xmlt_list("CUT_IN_RANGE_0", {range(1000, 0)}) +
                                 test::xmlt_list("CUT_IN_RANGE_7", {range(2000, 1, "", 3)}) +
                                 test::xmlt_list("CUT_IN_RANGE_5", {range(3000, 2)}) +
                                 test::xmlt_list("CUT_IN_RANGE_12", {range(4000, 2)}) +
                                 test::xmlt_list("CUT_IN_HIT_0", {{{"CAR_ID", "4"}, {"POS", "1"}, {"MES_ID", "2"}, {"FACE_NAME", "f"}}}) +
                                 "<LIST_TYPE>CUT_IN_RANGE_1</LIST_TYPE>\r\n<DATA><SEED><RANGE>9</RANGE></SEED></DATA>");
    ASSERT_EQ(c.range_seeds.size(), 4u) << "a list whose <DATA> does not follow its name directly is not one";
    EXPECT_EQ(c.range_seeds[1].layout, 7);
    EXPECT_EQ(c.range_seeds[1].selif, 3);
    ASSERT_EQ(c.hit_seeds.size(), 1u);
    EXPECT_EQ(c.hit_seeds[0].car_id, 4);
    EXPECT_EQ(c.hit_seeds[0].layout, 1);
    EXPECT_EQ(c.hit_seeds[0].face, "f");
    EXPECT_EQ(c.messages.size(), 3u);
    EXPECT_EQ(c.layouts.size(), 3u) << "0, 1 and 7; 5 has no file and 12 is no layout";
    EXPECT_NE(err.find("cutin: episode T01: 4 range seeds (2 drawn), 1 hit seeds, 3 messages, 3 layouts\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(c.layout(1)->text_name, "race_cutin_selif_01");
    EXPECT_EQ(c.layout(7)->text_name, "");
}

TEST_F(RaceCutIns, AStorySeriesLoadsItsEpisodeFolder) {
    const std::string name = story_series_name(1);
    ASSERT_FALSE(name.empty());
    // The folder is written under the name the series lookup gives, so init finds it only if it
    // goes from series number to folder by the same lookup.
    test::write_race_cutins(game, name);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(c.init(1, "GSR"));
    const std::string err = own_lines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(err, "cutin: episode " + name + ": 2 range seeds (2 drawn), 1 hit seeds, 3 messages, 3 layouts\n");
    EXPECT_EQ(c.messages[0], "Catch me, GSR!");
    EXPECT_EQ(c.range_seeds[0].face, test::ProbeCutIns::kFace);
    RaceCutIn none;
    EXPECT_FALSE(none.init(0, "GSR")) << "no series";
}

TEST_F(RaceCutIns, WithoutEventFileOrFirstLayoutsNothingIsLoaded) {
    EXPECT_FALSE(c.init_folder("T01", game.path("data_jp/scene/ESeries_NONE/Race/"), "GSR"));
    // The one seed below uses layout 7, whose file is still there, yet the load fails: layout 1 is
    // needed whatever the lists ask for. Layout 0 must not stay behind either, since a leftover
    // layout would let the rules run.
    std::filesystem::remove(game.path("data_jp/flash/DRIVE/Race/EVENT/RACE_CUTIN01.LMD"));
    load(test::xmlt_list("CUT_IN_RANGE_7", {range(1000, 0)}), false);
    EXPECT_TRUE(c.layouts.empty());
    EXPECT_EQ(run(5, at(5000)), "") << "no layouts: no rules";
}

TEST_F(RaceCutIns, TwoDistancesPassedTogetherPlayOneAfterTheOther) {
    // At 3000 mm both marks are passed in the same frame. The seeds are listed with 2000 first, so
    // starting with 1000 shows that the distance decides and not the list order.
    load(test::xmlt_list("CUT_IN_RANGE_0", {range(2000, 0), range(1000, 1)}));
    std::string log = run(1, at(3000));
    EXPECT_NE(log.find("cutin: frame 1: range 1000 mm (at 3000) cut-in on layout 0 (drawn), face , message 1 \"one||line\"\n"),
              std::string::npos)
        << "the one further behind starts first: " << log;
    EXPECT_EQ(c.layout(0)->movie->texts["race_cutin_selif_00"], "one\r\nline");
    EXPECT_EQ(c.play, 1);
    run(1, at(3000));
    EXPECT_EQ(c.play, 2) << "the other distance is passed too: shortened once";
    // Frame 2 leaves 179 on the counter. It runs down through frames 3 to 181, the layout goes out
    // in frame 182, and the 60 frames of cooling down are 183 to 242. The second cut-in can then
    // start in frame 243.
    EXPECT_EQ(c.cnt, 179);
    log = run(179, at(3000));  // frames 3..181
    EXPECT_EQ(log, "");
    log = run(1, at(3000));
    EXPECT_EQ(log, "cutin: frame 182: layout 0 out\n");
    EXPECT_EQ(c.cool, 60);
    run(60, at(3000));
    EXPECT_FALSE(c.range_seeds[0].used) << "cooling down";
    log = run(1, at(3000));
    EXPECT_NE(log.find("cutin: frame 243: range 2000 mm"), std::string::npos) << log;
}

TEST_F(RaceCutIns, TheLeaderNearAMarkHoldsBackACutInAndTheLastMetresSuppressIt) {
    // Positions are in millimetres, but to_goal is in metres. With the goal at 10,000,000 mm the 5
    // km mark lies at 5,000,000, and the leader at 4,800,000 is 200 m short of it. The car has
    // passed the seed's 4,700,000, so the hold alone keeps the cut-in back.
    load(test::xmlt_list("CUT_IN_RANGE_0", {range(4'700'000, 0)}));
    CutInFrame f = at(4'750'000, 4'800'000);
    f.goal = 10'000'000;
    f.to_goal = 6000;  // mark at 5 km before the goal
    run(1, f);
    EXPECT_EQ(c.mark, 5'000'000);
    EXPECT_EQ(c.hold, 269);
    // Moving the leader past the mark does not end the hold. The 269 frames still left are frames
    // 2 to 270, and frame 271 starts the cut-in.
    f.leader = 5'100'000;
    EXPECT_EQ(run(269, f), "") << "held";
    EXPECT_NE(run(1, f).find("cutin: frame 271: range 4700000 mm"), std::string::npos);

    // The reset makes the seed unused again. Without it the silence below would prove nothing, as
    // a range seed that has played does not start a second time.
    c.reset();
    for (const float to_goal : {700.0f, 10.0f}) {
        f.to_goal = to_goal;
        EXPECT_EQ(run(3, f), "") << to_goal << " m left";
    }
    // The rest distance goes back to the value that let the cut-in start before, so it is not the
    // last metres that keep it silent now.
    f.to_goal = 6000;
    f.ending = true;
    EXPECT_EQ(run(3, f), "") << "the race is ending";
}

TEST_F(RaceCutIns, AHitByANamedCarStartsItsCutInAgainOnlyAfterTheCoolDown) {
    // In a hit list POS gives the layout, not the list's name: the seeds ask for layouts 4 and 12.
    // Neither is loaded, so this test follows the timing and the log without a movie.
    load(test::xmlt_list("CUT_IN_HIT_0", {{{"CAR_ID", "4"}, {"POS", "4"}, {"MES_ID", "2"}},
                                          {{"CAR_ID", "5"}, {"POS", "12"}, {"MES_ID", "9"}}}));
    CutInFrame f = at(100);
    f.hit = 3;
    EXPECT_EQ(run(2, f), "") << "no seed names car 3";
    f.hit = 4;
    // The two frames with car 3 have moved the counter, so it is set back to let the frame numbers
    // below count from the hit.
    c.frame = 0;
    std::string log = run(1, f);
    EXPECT_NE(log.find("cutin: frame 1: hit (car 4) cut-in on layout 4 (not drawn), face , message 2 \"two\"\n"),
              std::string::npos)
        << log;
    log = run(121, f);
    EXPECT_EQ(log, "cutin: frame 122: layout 4 out\n");
    // The hit stays set all along, and still nothing starts in frames 123 to 722. That is 600
    // frames of cooling down against 60 after a range cut-in, and unlike a range seed the hit seed
    // may play again afterwards.
    EXPECT_EQ(run(600, f), "");
    EXPECT_NE(run(1, f).find("cutin: frame 723: hit (car 4)"), std::string::npos);

    c.reset();
    f.hit = 5;
    log = run(1, f);
    EXPECT_NE(log.find("hit (car 5) cut-in on layout 12 (not drawn), face , message 9 \"\"\n"), std::string::npos)
        << "an unknown layout and a message out of range: " << log;
}

TEST_F(RaceCutIns, TheGoalCutInWaitsForTheShownOneAndStartsOnce) {
    // The value kGoalWonRange in RANGE marks a seed as the won race's goal cut-in instead of a
    // distance. There is none for a lost race, which the last part of the test relies on.
    load(test::xmlt_list("CUT_IN_RANGE_0", {range(1000, 0)}) +
         test::xmlt_list("CUT_IN_RANGE_7", {range(kGoalWonRange, 1, "", 2)}));
    run(1, at(2000));
    ASSERT_TRUE(c.any_shown());
    testing::internal::CaptureStderr();
    // The result tells the caller what to do: -1 means a shown cut-in was just sent out and the
    // call must be repeated, 1 means the goal cut-in is running, 0 means there is none. Once it
    // runs, further calls return 1 and start nothing, even with the other outcome.
    EXPECT_EQ(c.start_goal(true), -1);
    EXPECT_FALSE(c.any_shown());
    EXPECT_EQ(c.start_goal(true), 1);
    EXPECT_EQ(c.start_goal(true), 1);
    EXPECT_EQ(c.start_goal(false), 1);
    c.end_goal();
    const std::string log = own_lines(testing::internal::GetCapturedStderr());
    EXPECT_NE(log.find("goal: the shown cut-in is sent out first"), std::string::npos);
    EXPECT_EQ(log.find("goal (won)"), log.rfind("goal (won)")) << "started once: " << log;
    EXPECT_NE(log.find("layout 7 set_selif = 2"), std::string::npos);
    EXPECT_EQ(c.layout(7)->get("set_selif"), 2);
    EXPECT_TRUE(c.layout(7)->going_out);

    // A reset must undo the goal state as well as the movie's: no goal layout, seeds unused, and
    // layout 7 back from going out, or the next race would begin with a cut-in half way through
    // its exit.
    c.reset();
    EXPECT_EQ(c.goal_layout, -1);
    EXPECT_FALSE(c.range_seeds[0].used);
    EXPECT_FALSE(c.layout(7)->going_out);
    EXPECT_EQ(c.layout(7)->get("get_scene_inout"), 0);
    EXPECT_EQ(c.start_goal(false), 0) << "no seed for a lost race";
    testing::internal::CaptureStderr();
    // With no goal cut-in started, ending it does nothing and logs nothing, so a caller need not
    // remember whether start_goal found a seed.
    c.end_goal();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vl
