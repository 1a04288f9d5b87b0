#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/card/card.h"
#include "screens/entry/data_check_pages.h"

namespace vl {
namespace {

TEST(DataCheckPages, NumbersAreGroupedByThousands) {
    EXPECT_EQ(grouped(0), "0");
    EXPECT_EQ(grouped(999), "999");
    EXPECT_EQ(grouped(1000), "1,000");
    EXPECT_EQ(grouped(1000000), "1,000,000");
    EXPECT_EQ(grouped(1234567), "1,234,567");
    EXPECT_EQ(grouped(1002003), "1,002,003");
}

TEST(DataCheckPages, TheVersusGradeFollowsTheMedalScore) {
    struct Case {
        int32_t medals[4];
        int grade;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0},  {{1, 0, 0, 0}, 0},  {{40, 0, 0, 0}, 1},      // score 200 reaches the second grade
        {{39, 1, 0, 1}, 0}, {{0, 0, 0, 345000}, 45}, {{0, 0, 0, 344999}, 44},
        {{-1, 0, 0, 0}, 45},  // a negative score compares as a huge one
        {{INT32_MAX, 0, 0, 0}, 45},  // a card's count at its limit: the score wraps as a 32-bit one
    };
    for (const Case& c : cases) EXPECT_EQ(vs_grade(c.medals), c.grade) << c.medals[0] << " " << c.medals[3];
}

TEST(DataCheckPages, AuraMotifsMapToTheirMessageRows) {
    const std::vector<std::pair<int, int>> cases = {{0, 33}, {1, 4}, {4, 1}, {6, 3},  {7, 7},    {30, 30},
                                                    {31, 34}, {45, 48}, {46, 31}, {47, 32}, {100, 31}, {101, 32},
                                                    {48, -1}, {-1, -1}};
    for (const auto& [motif, row] : cases) EXPECT_EQ(aura_motif_row(motif), row) << motif;
    EXPECT_EQ(aura_motif_name(48), "");
}

TEST(DataCheckPages, PlayedAtTextsAndRanks) {
    EXPECT_EQ(played_at_text("2407011230"), "2024.07.01 12:30");
    EXPECT_EQ(played_at_text("240701123"), "----");
    FlowCar car;
    FlowCar::GhostRecord two;
    two.users.resize(2);
    FlowCar::GhostRecord four;
    four.users.resize(4);
    four.users[0].result = 5;
    four.users[1].result = 0;
    four.users[2].result = 3;
    four.users[3].result = 0;
    car.ghost_history.records = {two, four};
    EXPECT_EQ(ghost_record_rank(car, 0), 1);
    EXPECT_EQ(ghost_record_rank(car, 1), 3);
    EXPECT_EQ(ghost_record_rank(car, 2), 0);
    EXPECT_EQ(advantage_text(0), "----");
}

TEST(DataCheckPages, TheStampSheetRows) {
    FlowCar car;
    car.stamp_sheet_count = 0;
    car.stamp_sheet = {11, 12};
    // Cell 1 stamped (state 3 while the first sheet runs), cell 7 an open special cell (state 1).
    EXPECT_EQ(stamp_row(car, 0), "0:1:11:0:0,1:1:12:0:0,2:0:0:0:0,3:0:0:0:0,4:0:0:0:0");
    EXPECT_EQ(stamp_row(car, 1), "0:0:0:0:0,1:0:0:0:0,2:0:0:1:1,3:0:0:0:0,4:0:0:0:0");
    // The last cell waits for its stamp (state 0) on later sheets; item (27, 126) makes every cell 3.
    car.stamp_sheet_count = 3;
    EXPECT_EQ(stamp_row(car, 4), "0:0:0:0:0,1:0:0:0:0,2:0:0:0:0,3:0:0:0:0,4:0:0:1:0");
    car.items.emplace_back(27, 126);
    EXPECT_EQ(stamp_row(car, 4), "0:0:0:0:0,1:0:0:0:0,2:0:0:0:0,3:0:0:0:0,4:0:0:0:0");
}

TEST(DataCheckPages, GhostRecordStates) {
    FlowCar car;
    FlowCar::GhostRecord r;
    r.ramp = "";  // read as the first ramp: area 0, flash 0
    r.users.resize(3);
    r.users[0].result = 120000;
    r.users[1].result = 0;
    r.users[2].result = -150000;
    car.ghost_history.records = {r};
    EXPECT_EQ(ghost_record_states(car), "0:1:0:2:0:2:1:1:0:1:0:1:0:0:0,");
}

}  // namespace
}  // namespace vl
