/*
 * Checks the texts that story_card_arg, ta_records_arg and ta_ranking_arg build from a flow
 * context. The two time attack texts come from the record in net_ta() when it is loaded for the
 * context's course, and otherwise from the card. That record is shared by the whole process, so
 * the fixture resets it before and after each test; a leftover would replace the card's data in
 * the next one.
 */
#include <gtest/gtest.h>

#include <string>

#include "flow/driver/hud_args.h"
#include "flow/card/menu_session.h"
#include "net/ta_record.h"

namespace vl {
namespace {

FlowTaRankEntry row(int time, const std::string& model) {
    FlowTaRankEntry e;
    e.time = time;
    e.player_car = model;
    return e;
}

// A card with one car (PLC_A) on the course C1In, offline, with a card file.
class HudArgs : public ::testing::Test {
protected:
    void SetUp() override {
        net_ta() = NetTaRecord{};
        FlowCar car;
        car.player_car = "PLC_A";
        ctx.card.cars.assign(1, car);
        ctx.card_path = "/nowhere/card.json";
        ctx.ta_course = "C1In";
    }
    void TearDown() override { net_ta() = NetTaRecord{}; }
    FlowCar& car() { return ctx.card.cars[0]; }

    FlowContext ctx;
};

TEST_F(HudArgs, StoryCardReadsTheEpisodeBit) {
    car().story.tuning_point = 42;
    car().story.st_consecutive_wins = 3;
    // The last field tells whether the episode's bit is set. Episodes share bits: 001 and 081 both
    // read bit 0. Episode "0" counts as the hundredth, so it reads bit 19 as "100" does.
    car().story.st_clear_bits = 1u;
    const std::pair<const char*, const char*> cases[] = {
        {"081", "42,3,1"},   // e = 80, bit 0
        {"001", "42,3,1"},
        {"002", "42,3,0"},
        {"100", "42,3,0"},   // bit 19
        {"0", "42,3,0"},     // e = 99, bit 19
    };
    for (const auto& [episode, want] : cases) {
        ctx.story_episode = episode;
        EXPECT_EQ(story_card_arg(ctx), want) << episode;
    }
    car().story.st_clear_bits = 1u << 19;
    ctx.story_episode = "0";
    EXPECT_EQ(story_card_arg(ctx), "42,3,1");
}

TEST_F(HudArgs, OfflineRecordsAndRankingFromTheCard) {
    EXPECT_EQ(ta_records_arg(ctx), "none") << "no ranking row and no own record";
    EXPECT_EQ(ta_ranking_arg(ctx), "");

    FlowTaRecord own;
    own.time = 65432;
    for (int i = 0; i < 7; ++i) own.sections[i] = 1000 + i;
    car().time_attack.push_back({"C1In", own});
    // The ten fields are the best time of all, the best of the same model, the own time and its
    // seven sections; a missing time is 0.
    EXPECT_EQ(ta_records_arg(ctx), "0,0,65432,1000,1001,1002,1003,1004,1005,1006");

    // The row with time 0 is no best time, so the records start with 60000, but the ranking text
    // still lists it. After the semicolon come the rows of the card's own model.
    ctx.card.ta_ranking.push_back({"C1In", {row(0, "PLC_B"), row(60000, "PLC_B"), row(61000, "PLC_A")}});
    EXPECT_EQ(ta_records_arg(ctx), "60000,61000,65432,1000,1001,1002,1003,1004,1005,1006");
    EXPECT_EQ(ta_ranking_arg(ctx), "0,60000,61000;61000");
    car().player_car = "PLC_C";
    EXPECT_EQ(ta_ranking_arg(ctx), "0,60000,61000;0") << "no row of the same model";

    ctx.card_in = false;
    EXPECT_EQ(ta_records_arg(ctx), "none");
    EXPECT_EQ(ta_ranking_arg(ctx), "");
    ctx.card_path.clear();
    EXPECT_EQ(ta_records_arg(ctx), "") << "no card file: the option is left out";
}

TEST_F(HudArgs, ServerRecordAppliesOnlyToItsCourse) {
    NetTaRecord& ta = net_ta();
    ta.loaded = true;
    ta.course = "C1Out";
    ta.national = {50000};
    EXPECT_EQ(ta_records_arg(ctx), "none") << "another course: the card's own data";

    ta.course = "C1In";
    EXPECT_EQ(ta_records_arg(ctx), "50000,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(ta_ranking_arg(ctx), "50000;0");
    ta.model = {51000, 52000};
    // The first value is the own best time and the other seven are its sections. Of the two lists
    // only the first entry goes into the records, while the ranking takes them whole.
    for (int i = 0; i < 8; ++i) ta.values[i] = 70000 + i;
    EXPECT_EQ(ta_records_arg(ctx), "50000,51000,70000,70001,70002,70003,70004,70005,70006,70007");
    EXPECT_EQ(ta_ranking_arg(ctx), "50000;51000,52000");

    ta.values[0] = 0;
    EXPECT_EQ(ta_records_arg(ctx), "50000,51000,0,0,0,0,0,0,0,0") << "no best time: no section times";

    // With no best time left either, all ten fields would be 0, and "none" takes their place.
    ta.national.clear();
    ta.model.clear();
    EXPECT_EQ(ta_ranking_arg(ctx), "") << "an empty national list: no ranking option";
    EXPECT_EQ(ta_records_arg(ctx), "none");
}

}  // namespace
}  // namespace vl
