/*
 * Checks what the menus work out from a card's car and from story progress, mostly at the edges
 * where an answer changes. The car tests run against a temporary game folder, because a car is
 * known by its model name and its visual model number comes from the sheet of that name. The
 * fixture fills the folder, points the game root at it and loads the messages before each test,
 * then undoes this. The story tests use no fixture: they pass plain numbers or a car's item list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/folders.h"
#include "data/msgdb.h"
#include "fixtures/msgdb_writer.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/driver/flow_race.h"
#include "screens/modes/car_facts.h"

namespace vl {
namespace {

// A game folder whose car sheets give each "PLC_V<n>" the visual model n, with the status messages.
class CarFacts : public ::testing::Test {
protected:
    void SetUp() override {
        set_game_root(root.path());
        for (int visual : {0, 45, 55, 60, 61, 70, 71, 130})
            test::write_text(root.path() + "/data/car/specification/PLC_V" + std::to_string(visual) +
                                 "_Specification.lua",
                             "Specification = {\n\tVisualModelID = " + std::to_string(visual) + ",\n}\n");
        // The first entry is the pattern of the status line: the horsepower takes the place of $1
        // and the balance word that of $2. The other five are the balance words.
        test::write_msgdb(root.path(), {{"B051_22_13", "$1PS $2"},
                                        {"Brenu_common_1_13", "H++"},
                                        {"Brenu_common_1_14", "H+"},
                                        {"Brenu_common_1_16", "even"},
                                        {"Brenu_common_1_17", "P+"},
                                        {"Brenu_common_1_18", "P++"}});
        // The reload comes last, since the root has to be set and the message file written before
        // the database is read again.
        msgdb_reload();
    }
    void TearDown() override {
        set_game_root("");
        // Reloading after the root is cleared keeps this folder's messages from staying loaded for
        // later tests.
        msgdb_reload();
    }

    static FlowCar car(const std::string& model, int power = 0, int handling = 0) {
        FlowCar c;
        c.player_car = model;
        c.tune_power = power;
        c.tune_handling = handling;
        return c;
    }

    // Each test gets its own fixture object and so its own folder; it is destroyed after TearDown
    // has cleared the root.
    test::TempDir root;
};

// Without power steps the figure comes from the visual model; with steps it follows the tune. Step
// 24 gives 840 and step 25 gives the same, so the figure no longer grows there.
TEST_F(CarFacts, HorsepowerByTuneElseTheModelsStockFigure) {
    struct Case {
        const char* model;
        int power;
        int hp;
    };
    const Case cases[] = {
        {"PLC_V45", 0, 280},      // car id 45 reads id 29's figure
        {"PLC_V55", 0, 54},       // its own row
        {"PLC_V130", 0, 64},
        {"PLC_V0", 0, 300},       // 647 is above 359: 300
        {"PLC_VNONE", 0, 300},    // no car sheet: no model, 300
        {"PLC_V55", 1, 360},
        {"PLC_V55", 20, 800},
        {"PLC_V55", 24, 840},
        {"PLC_V55", 25, 840},
    };
    for (const Case& c : cases) EXPECT_EQ(car_horsepower(car(c.model, c.power)), c.hp) << c.model << " " << c.power;
}

// Both ends of the range are tested with their outer neighbours, and a car without a sheet counts
// as not special.
TEST_F(CarFacts, SpecialTuneCarsAreVisualModels61To70) {
    EXPECT_FALSE(car_special_tune(car("PLC_V60")));
    EXPECT_TRUE(car_special_tune(car("PLC_V61")));
    EXPECT_TRUE(car_special_tune(car("PLC_V70")));
    EXPECT_FALSE(car_special_tune(car("PLC_V71")));
    EXPECT_FALSE(car_special_tune(car("PLC_VNONE")));
}

// The word follows power minus handling: 7 gives P++, 6 gives P+, 2 and -2 are even, -3 and -6
// give H+, and -7 gives H++.
TEST_F(CarFacts, StatusLineShowsFullWidthHorsepowerAndTheBalance) {
    struct Case {
        int power, handling;
        const char* balance;
    };
    const Case cases[] = {{9, 2, "P++"}, {8, 2, "P+"}, {5, 3, "even"}, {2, 4, "even"}, {1, 4, "H+"}, {3, 9, "H+"}, {1, 8, "H++"}};
    for (const Case& c : cases)
        EXPECT_EQ(car_status_text(car("PLC_V55", c.power, c.handling)),
                  full_width(std::to_string(car_horsepower(car("PLC_V55", c.power)))) + "PS " + c.balance)
            << c.power << "/" << c.handling;
    // Below 100 the figure is padded to three places (the pad is a full-width space).
    EXPECT_EQ(car_status_text(car("PLC_V130")), full_width(" 64") + "PS even");
}

// The second argument picks the axis, true for handling. With 10 and 9 steps the sum is 19, so
// each axis stops at 10; the handling step brings the sum to 20, which lets power go on to 11. A
// refused step returns false and leaves the tune as it was.
TEST_F(CarFacts, TuneUpKeepsToTheCapsOfTheStepSum) {
    FlowCar c = car("PLC_V55", 10, 9);
    EXPECT_FALSE(car_tune_up(c, false)) << "power is at its cap of 10 while the sum is below 20";
    EXPECT_EQ(c.tune_power, 10);
    EXPECT_TRUE(car_tune_up(c, true));
    EXPECT_EQ(c.tune_handling, 10);
    EXPECT_EQ(c.status, car_status_text(c)) << "the status line follows the tune";
    EXPECT_TRUE(car_tune_up(c, false)) << "at 20 steps both caps are 20";
    EXPECT_EQ(c.tune_power, 11);

    // 24 and 10 make 34 steps, where neither axis moves; from 33 the last power step is still
    // taken.
    FlowCar full = car("PLC_V55", 24, 10);
    EXPECT_FALSE(car_tune_up(full, false));
    EXPECT_FALSE(car_tune_up(full, true));
    FlowCar last = car("PLC_V55", 23, 10);
    EXPECT_TRUE(car_tune_up(last, false));
    EXPECT_EQ(last.tune_power, 24);
    FlowCar capped = car("PLC_V55", 20, 9);
    EXPECT_FALSE(car_tune_up(capped, false)) << "the cap is 20 while the sum is below 30";
}

// True means handling. 6 against 5 is a lead at 11 steps; a tie is no lead, and 12 against 8 leads
// but has reached 20 steps.
TEST_F(CarFacts, CursorStartsOnHandlingOnlyWhilePowerLeadsBelow20Steps) {
    EXPECT_TRUE(tune_up_cursor_start(car("PLC_V55", 6, 5)));
    EXPECT_FALSE(tune_up_cursor_start(car("PLC_V55", 5, 5)));
    EXPECT_FALSE(tune_up_cursor_start(car("PLC_V55", 12, 8)));
}

// The scene names carry the position plus one: position 9 gives names in 010, position 99 one in
// 100. A position without scenes and a negative one both give an empty list.
TEST(StoryFacts, FinishScenesByPositionModulo100) {
    EXPECT_EQ(story_finish_scenes(9), (std::vector<std::string>{"010_F_011", "010_F_016"}));
    EXPECT_EQ(story_finish_scenes(109), story_finish_scenes(9));
    EXPECT_EQ(story_finish_scenes(29),
              (std::vector<std::string>{"030_F_004", "030_F_005", "030_F_006", "030_F_007"}));
    EXPECT_EQ(story_finish_scenes(99), (std::vector<std::string>{"100_FC_001"}));
    EXPECT_TRUE(story_finish_scenes(-1).empty());
    EXPECT_TRUE(story_finish_scenes(8).empty());
}

// An item is a pair of kind and id, with 16 for a BGM and 15 for a meter. Zero means nothing is
// left to give.
TEST(StoryFacts, RewardsStillToGiveInTheirOrder) {
    FlowCar c;
    EXPECT_EQ(story_bgm_to_get(c), 6);
    c.items = {{16, 6}, {16, 5}};
    EXPECT_EQ(story_bgm_to_get(c), 1);
    for (int id = 1; id <= 4; ++id) c.items.emplace_back(16, id);
    EXPECT_EQ(story_bgm_to_get(c), 0);

    EXPECT_EQ(story_meter_to_get(c), 2);
    c.items.insert(c.items.end(), {{15, 2}, {15, 3}, {15, 5}, {15, 6}, {16, 29}});
    EXPECT_EQ(story_meter_to_get(c), 29) << "a BGM 29 is not meter 29";
    for (int id = 29; id <= 34; ++id) c.items.emplace_back(15, id);
    EXPECT_EQ(story_meter_to_get(c), 0);
}

// A mark has to be hit exactly: 9600 is one and 9601 is not. The spacing is uneven, so 60 and 80
// count while 70 does not.
TEST(StoryFacts, LevelMarks) {
    for (int n : {10, 20, 60, 80, 100, 140, 900, 1100, 8500, 9000, 9600, 10200}) EXPECT_TRUE(story_level_mark(n)) << n;
    for (int n : {0, 9, 70, 120, 800, 8600, 9300, 9601}) EXPECT_FALSE(story_level_mark(n)) << n;
}

}  // namespace
}  // namespace vl
