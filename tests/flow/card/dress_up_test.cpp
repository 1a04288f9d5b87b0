/*
 * Checks which dress-up parts a car receives at its levels, how a part is put on a car and read
 * back, and how parts are named. What a car receives depends on its number, since some parts are
 * left out for some cars and another may step in. Awards build on the level's items and leave out
 * what the car already owns. Equipping writes into the car's own members, and the current-part
 * calls read the same members.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/car_ids.h"
#include "flow/card/dress_up.h"

namespace vl {
namespace {

constexpr int kOrdinary = 0;      // a named car with parts and colours
// Gets a single part at level 25, where the ordinary car gets a full aero set, and keeps its aero
// kit number as it is.
constexpr int kAeroSpecial = 136;
constexpr int kNoParts = 27;

// Keeps order and duplicates, so the comparisons below also fix the order in which items are
// handed out.
std::vector<std::pair<int, int>> parts(const std::vector<DressupItem>& items) {
    std::vector<std::pair<int, int>> out;
    for (const DressupItem& i : items) out.emplace_back(i.category, i.id);
    return out;
}
using P = std::vector<std::pair<int, int>>;

TEST(DressUp, LevelItemsDropAlternatesUnlessAPartIsReplaced) {
    struct Case {
        int car, level;
        P want;
    };
    // An alternate is given only when a regular part is left out for the car. At level 21 car 0
    // gets bonnet 4 and no wheel, while car 114 gets wheel 32 in its place. At level 30 car 82
    // loses just the wheel, so the aero set stays and wheel 36 fills the gap. A level made up of
    // alternates alone gives nothing.
    const Case cases[] = {
        {kOrdinary, 21, {{4, 4}}},             // the wheel 32 row is an alternate
        {114, 21, {{2, 32}}},                  // bonnet 4 cannot go on this car: the alternate wheel instead
        {kOrdinary, 30, {{300, 10}, {2, 57}}},
        {82, 30, {{300, 10}, {2, 36}}},        // wheel 57 excluded: the alternate wheel 36 stays
        {kOrdinary, 25, {{300, 9}}},
        {kAeroSpecial, 25, {{3, 2}}},
        {kOrdinary, 0, {}},                    // the 40 custom colours are alternates among themselves
        {kNoParts, 21, {}},
        {kOrdinary, 65, {{12, 1}}},            // the wheel 9 row is an alternate
        {123, 65, {{2, 9}}},                   // no GT wing for this car: the alternate wheel instead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "car " << c.car << " level " << c.level);
        EXPECT_EQ(parts(dressup_level_items(c.car, c.level)), c.want);
    }
}

TEST(DressUp, AwardsCollectLevelsAndSkipOwnedParts) {
    FlowCar car;
    // The first two parts come from the levels that the 3 adds: with 0, further down, just the
    // last two are left.
    EXPECT_EQ(parts(dressup_awards(car, kOrdinary, 5, 3)), (P{{4, 1}, {2, 28}, {300, 5}, {5, 1}}));
    // Ownership goes by category and id together, so this removes the wheel and nothing else.
    car.items.push_back({2, 28});
    EXPECT_EQ(parts(dressup_awards(car, kOrdinary, 5, 3)), (P{{4, 1}, {300, 5}, {5, 1}}));
    EXPECT_EQ(parts(dressup_awards(car, kOrdinary, 5, 0)), (P{{300, 5}, {5, 1}}));
}

TEST(DressUp, EquipAndReadBack) {
    FlowCar car;
    EXPECT_FALSE(dressup_equip(car, 4, -1, 0)) << "a negative id changes nothing";
    EXPECT_FALSE(dressup_equip(car, 1, 3, 0)) << "custom colours are not a part member";
    // The arguments are category, id and value; for a wheel the value is its colour.
    EXPECT_TRUE(dressup_equip(car, 2, 48, 3));
    EXPECT_EQ(car.wheel, 48);
    EXPECT_EQ(car.wheel_color, 3);
    EXPECT_TRUE(dressup_equip(car, 10, 2, 1));
    EXPECT_EQ(dressup_current(car, 10), 2);
    EXPECT_EQ(car.plate_frame_color, 1);
    // Category 301 is read back as type 1, so the type is the category less 300.
    EXPECT_TRUE(dressup_equip(car, 301, 7, 0));
    EXPECT_EQ(dressup_type_current(car, 1), 7);

    EXPECT_EQ(dressup_current(car, 12), 0);
    // True means the category is one that can be fitted, not that anything changed: wing 2 leaves
    // gt_wing empty.
    EXPECT_TRUE(dressup_equip(car, 12, 2, 0));
    EXPECT_TRUE(car.gt_wing.empty()) << "only GT wing 1 with value 0 is fitted";
    EXPECT_TRUE(dressup_equip(car, 12, 1, 0));
    EXPECT_EQ(car.gt_wing, "1,1,0,1,1,0");
    // Fitting the GT wing takes the ordinary wing off, so the car does not carry both.
    EXPECT_EQ(car.wing, -1);
    EXPECT_EQ(dressup_current(car, 12), 1);
    EXPECT_EQ(dressup_current(car, 7), -1);
    EXPECT_EQ(dressup_type_current(car, 21), 0);
}

TEST(DressUp, AeroKitsNamesAndCategories) {
    // For an ordinary car, numbers 1 to 3 move up by 8 and those from 4 on move down by 3: 3 gives
    // 11 and 11 gives 8. 0 stays 0.
    const std::pair<int, int> kits[] = {{1, 9}, {3, 11}, {4, 1}, {11, 8}, {0, 0}};
    for (const auto& [n, kit] : kits) EXPECT_EQ(dressup_aero_kit(kOrdinary, n), kit) << n;
    EXPECT_EQ(dressup_aero_kit(kAeroSpecial, 4), 4);
    EXPECT_EQ(dressup_part_name(99, 1, kOrdinary), "");
    EXPECT_EQ(dressup_part_name(2, 9, kOrdinary), "") << "bonnets are named 0 to 8";
    EXPECT_STREQ(dressup_category_name(300), "aero (full set)");
    EXPECT_STREQ(dressup_category_name(7), "?");
}

TEST(DressUp, CustomColourCars) {
    // An unknown name counts as a car without custom colours, so a bad id is refused them.
    EXPECT_TRUE(car_without_custom_colour("NOT_A_CAR"));
    EXPECT_TRUE(car_without_custom_colour(car_id_name(27)));
    EXPECT_FALSE(car_without_custom_colour(car_id_name(kOrdinary)));
}

}  // namespace
}  // namespace vl
