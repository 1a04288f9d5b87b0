// The rival list's arithmetic from the game's own values: the rival slots and their unlocks, the gap text,
// the revenge list's page types, the bingo popup's balls, the screens the back input leads to.
#include <gtest/gtest.h>

#include "screens/ghost/ghost_list.h"

namespace vl {
namespace {

TEST(GhostListSlots, FromTheLockFlagsTheUnlockTutorialsAndTheEntries) {
    struct Case {
        int a, b;
        bool t40, t41;
        int n;
        int slots, open, to_choose;
    };
    const Case cases[] = {
        {-1, -1, false, false, 5, 3, 1, 3},  // offline, nothing unlocked yet: one open, the animation opens more
        {-1, -1, true, false, 5, 3, 2, 3},
        {-1, -1, true, true, 5, 3, 3, 3},
        {0, 0, true, true, 5, 3, 3, 3},
        {0, 1, true, true, 5, 3, 2, 2},      // the third slot locked
        {0, 1, false, true, 5, 3, 1, 2},
        {1, 1, true, true, 5, 2, 1, 1},      // both locked
        {1, 0, true, false, 5, 3, 2, 3},     // the third slot open on its own
        {-1, -1, true, true, 1, 1, 1, 1},    // one entry
        {-1, -1, false, false, 2, 2, 1, 2},
    };
    for (const Case& c : cases) {
        const GhostListSlots s = ghost_list_slots(c.a, c.b, c.t40, c.t41, c.n);
        EXPECT_EQ(s.slots, c.slots) << c.a << "," << c.b << "," << c.t40 << c.t41 << "," << c.n;
        EXPECT_EQ(s.open, c.open) << c.a << "," << c.b << "," << c.t40 << c.t41 << "," << c.n;
        EXPECT_EQ(s.to_choose, c.to_choose) << c.a << "," << c.b << "," << c.t40 << c.t41 << "," << c.n;
    }
}

TEST(GhostListSlots, TwoUnlocksPlayBackToBackOncePerCard) {
    // Both unlocked, neither tutorial confirmed, three slots: 1 -> 2 -> 3.
    EXPECT_TRUE(ghost_list_unlock_due(0, 0, false, false, 3, 1));
    EXPECT_EQ(ghost_list_open(0, 0, true, false), 2);
    EXPECT_TRUE(ghost_list_unlock_due(0, 0, true, false, 3, 2));
    EXPECT_EQ(ghost_list_open(0, 0, true, true), 3);
    EXPECT_FALSE(ghost_list_unlock_due(0, 0, true, true, 3, 3));
    // Tutorial 41 confirmed: no animation, whatever the flags say.
    EXPECT_FALSE(ghost_list_unlock_due(-1, -1, false, true, 3, 1));
    // Fewer slots than would open: nothing to animate.
    EXPECT_FALSE(ghost_list_unlock_due(-1, -1, false, false, 1, 1));
}

TEST(GhostList, GapTexts) {
    EXPECT_EQ(ghost_gap_text(0), "");
    EXPECT_EQ(ghost_gap_text(49999), "+49");
    EXPECT_EQ(ghost_gap_text(-120000), "-50");
    EXPECT_EQ(ghost_gap_text(999), "+0");
    EXPECT_EQ(ghost_gap_text(-999), "-0");
    EXPECT_EQ(ghost_gap_text(50000), "+50");
}

TEST(GhostList, RevengePages) {
    EXPECT_EQ(ghost_revenge_pages(0, 0), "14 / 19");
    EXPECT_EQ(ghost_revenge_pages(10, 1), "14 / 19");
    EXPECT_EQ(ghost_revenge_pages(11, 10), "15 17 / 19");
    EXPECT_EQ(ghost_revenge_pages(12, 25), "15 17 / 20 21 21");
}

TEST(GhostList, BallStatesAlwaysHoldNineItems) {
    EXPECT_EQ(ghost_ball_states({{1, 12}, {2, 40}}), "0:2:12,1:1:40,2:0:0,3:0:0,4:0:0,5:0:0,6:0:0,7:0:0,8:0:0,");
    EXPECT_EQ(ghost_ball_states({}), "0:0:0,1:0:0,2:0:0,3:0:0,4:0:0,5:0:0,6:0:0,7:0:0,8:0:0,");
}

TEST(GhostList, KindNamesAndBackScreens) {
    const char* back[14] = {"ghost_course",  "ghost_battle",     "ghost_battle",     "ghost_level",
                            "ghost_battle",  "ghost_battle",     "ghost_battle",     "ghost_expedition_map",
                            "ghost_battle",  "ghost_battle",     "ghost_search_way", "ghost_search_way",
                            "ghost_search_way", "ghost_search_name"};
    for (int kind = 0; kind < 14; ++kind) EXPECT_EQ(ghost_list_back(kind), back[kind]) << kind;
    EXPECT_STREQ(ghost_list_kind_name(3), "crown");
    EXPECT_STREQ(ghost_list_kind_name(13), "name");
    EXPECT_STREQ(ghost_list_kind_name(15), "recommend");
}

}  // namespace
}  // namespace vl
