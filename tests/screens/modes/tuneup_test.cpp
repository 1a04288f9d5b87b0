#include <gtest/gtest.h>

#include <string>

#include "data/folders.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "screens/modes/tuneup.h"

namespace vl {
namespace {

// Car sheets giving each "PLC_T<n>" the visual model (and car id) n.
class TuningStep : public ::testing::Test {
protected:
    void SetUp() override {
        set_game_root(root.path());
        for (int id : {20, 27, 45, 55, 130})
            test::write_text(root.path() + "/data/car/specification/PLC_T" + std::to_string(id) + "_Specification.lua",
                             "VisualModelID = " + std::to_string(id) + "\n");
    }
    void TearDown() override { set_game_root(""); }

    static FlowCar car(int id, int power, int handling) {
        FlowCar c;
        c.player_car = "PLC_T" + std::to_string(id);
        c.tune_power = power;
        c.tune_handling = handling;
        return c;
    }

    test::TempDir root;
};

TEST_F(TuningStep, RowsByAxisTuneAndCar) {
    struct Case {
        int id, power, handling;
        bool power_axis, warn;
        int row;
    };
    const Case cases[] = {
        {20, 3, 1, true, true, 34},     // unbalanced towards power below 20 steps
        {20, 1, 3, false, true, 35},
        {20, 3, 1, true, false, 3},     // the same step without the warning: the power row
        {20, 12, 10, true, true, 22},   // from 20 steps on no warning: the sum
        {55, 0, 4, true, false, 37},    // the first power step of the two special stock cars
        {130, 0, 4, true, false, 37},
        {45, 0, 4, true, false, 36},    // a naturally aspirated car
        {20, 0, 4, true, false, 0},
        {27, 1, 3, true, false, 38},    // the turbo-less group's own rows
        {27, 2, 5, false, false, 39},
        {27, 2, 7, false, false, 40},
        {27, 2, 6, false, false, 16},
        {20, 4, 6, false, false, 16},   // handling rows follow the ten power rows
    };
    for (const Case& c : cases)
        EXPECT_EQ(tuning_step(car(c.id, c.power, c.handling), c.power_axis, c.warn), c.row)
            << "car " << c.id << " " << c.power << "/" << c.handling << (c.power_axis ? " power" : " handling")
            << (c.warn ? " warn" : "");
}

TEST(TuningRows, TablesAreClampedAndKeepTheirEmptyLinesLast) {
    EXPECT_STREQ(tuning_row(false, 23).lines[4], "2_72") << "row 23 fills all five lines";
    EXPECT_STREQ(tuning_row(false, 99).title, "1_62") << "clamped to row 40";
    EXPECT_STREQ(tuning_row(false, -5).title, "1_0");
    EXPECT_STREQ(tuning_row(true, 99).parts[0], "3_1") << "clamped to row 37";
    EXPECT_STREQ(tuning_row(true, 11).title, "1_42");
    const TuningRow& thirty = tuning_row(false, 30);
    EXPECT_STREQ(thirty.title, "");
    EXPECT_EQ(thirty.picture, -1);
    for (bool special : {false, true})
        for (int step = 0; step <= 40; ++step) {
            const TuningRow& row = tuning_row(special, step);
            bool ended = false;
            for (const char* line : row.lines) {
                const bool empty = !line || !*line;
                EXPECT_FALSE(ended && !empty) << step;
                ended = ended || empty;
            }
        }
    EXPECT_EQ(tuning_msg(""), "");
}

TEST(TuningRows, PartsIconOfTheCar) {
    EXPECT_EQ(parts_icon_kind(44), 2);
    EXPECT_EQ(parts_icon_kind(138), 2);
    EXPECT_EQ(parts_icon_kind(46), 3);
    EXPECT_EQ(parts_icon_kind(139), 3);
    EXPECT_EQ(parts_icon_kind(20), 0);
    EXPECT_EQ(parts_icon_kind(200), 0);
    EXPECT_EQ(parts_icon_kind(-1), 0);
}

}  // namespace
}  // namespace vl
