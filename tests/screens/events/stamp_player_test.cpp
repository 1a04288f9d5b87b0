// The stamp-sheet player's pressing: everything reaches the car (or the prize list) in `start`, before and
// whether or not the movie shows; without its movie the player is done at once.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "data/folders.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/driver/flow.h"
#include "screens/events/stamp_player.h"

namespace vl::stamps {
namespace {

class StampPlayer : public ::testing::Test {
protected:
    void SetUp() override { set_game_root(empty_root.path()); }  // no movie: start answers false
    void TearDown() override { set_game_root(""); }

    test::TempDir empty_root;
};

TEST_F(StampPlayer, PressesOntoTheCarWithoutItsMovie) {
    FlowCar car;
    car.stamp_sheet.assign(17, 3);
    int added = 4;
    Player player;
    EXPECT_FALSE(player.start(&car, {{77, 8, 0}, {0, 0, 1}}, nullptr, added));
    EXPECT_EQ(player.items, std::vector<int>({5}));
    EXPECT_TRUE(car.has_item(kStampCategory, 5));
    EXPECT_EQ(car.stamp_sheet.size(), 19u);
    EXPECT_EQ(car.stamp_sheet[17], 8);
    EXPECT_EQ(car.stamp_sheet_count, 0);
    EXPECT_EQ(added, 6);
    EXPECT_EQ(player.layer(), nullptr);
    Flow flow;
    EXPECT_TRUE(player.tick(flow, FlowInput{}));
}

TEST_F(StampPlayer, TwoSheetsCompletedAtOnce) {
    FlowCar car;
    car.stamp_sheet_count = 4;
    car.stamp_sheet.assign(20, 9);
    std::vector<Pending> pending(31, Pending{0, 11, 3});
    int added = 0;
    Player player;
    player.start(&car, pending, nullptr, added);
    EXPECT_EQ(player.items, std::vector<int>({6, 7}));
    EXPECT_EQ(car.stamp_sheet_count, 6);
    EXPECT_EQ(car.stamp_sheet.size(), 1u);
    EXPECT_EQ(added, 31);
}

// The board's prize list takes the designs instead of the car, and counts as held.
TEST_F(StampPlayer, APrizeListTakesTheDesigns) {
    FlowCar car;
    car.stamp_sheet_count = 1;
    car.stamp_sheet.assign(24, 9);
    std::vector<std::pair<int, int>> prizes = {{kStampCategory, 6}};
    int added = 0;
    Player player;
    player.start(&car, {{0, 2, 3}}, &prizes, added);
    EXPECT_EQ(player.items, std::vector<int>({7}));
    EXPECT_EQ(prizes, (std::vector<std::pair<int, int>>{{kStampCategory, 6}, {kStampCategory, 7}}));
    EXPECT_FALSE(car.has_item(kStampCategory, 7));
    EXPECT_EQ(car.stamp_sheet_count, 2);
    EXPECT_TRUE(car.stamp_sheet.empty());
}

TEST_F(StampPlayer, WithoutACarTheDesignsGoToNobody) {
    int added = 0;
    Player player;
    player.start(nullptr, {{0, 1, 0}, {0, 1, 0}}, nullptr, added);
    EXPECT_EQ(player.items, std::vector<int>({2})) << "shown, though nobody receives it";
    EXPECT_EQ(added, 2);
}

}  // namespace
}  // namespace vl::stamps
