// The attract loop's tables and page arithmetic with the values the loop is known by: the routing of a
// loop online and offline, the ranking rows' class marks and times, the promotion pictures' pace and the
// store tournament's pages and round marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/msgdb.h"
#include "screens/attract/attract_pages.h"

namespace vl {
namespace {

// The pages of one loop from the title back to the title.
std::vector<int> loop_of(const AttractRouting& r) {
    // The title is pushed before the walk and again when it comes round, so a complete loop begins
    // and ends with 0.
    std::vector<int> pages{kPageTitle};
    int page = kPageTitle, before = 0;
    // The bound keeps a routing that never returns to the title from hanging the test; the list
    // then ends on another page and the comparison fails.
    for (int guard = 0; guard < 20; ++guard) {
        int came_from = -1;
        page = attract_next_page(page, before, r, &came_from);
        // The show-off page (6) recurs within a loop, so its successor depends on where it was
        // entered. The origin is refreshed on each entry and handed back on the next call: entered
        // from 0 it leads to 1, entered from 4 it leads to 5.
        if (page == kPageShowOff) before = came_from;
        pages.push_back(page);
        if (page == kPageTitle) break;
    }
    return pages;
}

TEST(AttractRouting, TheLoopsOfferedByWhatTheServerAnswered) {
    struct Case {
        const char* what;
        AttractRouting r;
        std::vector<int> loop;
    };
    AttractRouting offline;
    AttractRouting online;
    online.crowns = online.promo_pictures = true;
    // Copying the online case means a changed loop can come only from the fields set below.
    AttractRouting promo_event = online;
    promo_event.expedition = true;
    promo_event.expedition_phase = 2;
    AttractRouting result = online;
    // Without promotion pictures page 7 drops out, and phase 3 shows page 10 where phase 2 shows 9
    // and 8.
    result.promo_pictures = false;
    result.expedition = true;
    result.expedition_phase = 3;
    AttractRouting store = online;
    store.store_tournament = true;
    AttractRouting show_off = offline;
    show_off.show_off_due = true;
    const Case cases[] = {
        {"offline", offline, {0, 1, 2, 4, 5, 0}},
        {"online, no event", online, {0, 1, 2, 3, 4, 7, 5, 0}},
        {"expedition running", promo_event, {0, 1, 2, 3, 4, 7, 9, 8, 5, 0}},
        {"expedition results", result, {0, 1, 2, 3, 4, 10, 5, 0}},
        {"store tournament", store, {0, 1, 2, 3, 4, 7, 11, 5, 0}},
        {"show-off offline", show_off, {0, 6, 1, 2, 4, 6, 5, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(loop_of(c.r), c.loop) << c.what;

    AttractRouting crowned_show_off = online;
    crowned_show_off.show_off_due = true;
    crowned_show_off.promo_pictures = false;
    EXPECT_EQ(loop_of(crowned_show_off), (std::vector<int>{0, 6, 1, 2, 3, 6, 4, 6, 5, 0}))
        << "the show-off page follows the title, the crowns and the logo";
}

TEST(AttractRanking, ClassAndStepOfALevel) {
    struct Case {
        int level, cls, step;
    };
    // Classes span nine levels from level 2, and the step counts down from 8 to 0 within each:
    // level 11 is (11 - 2) / 9 + 1 = class 2, step 8. From 74 the class stays at 9 without a step;
    // below 2 it is 0.
    const Case cases[] = {{2, 1, 8}, {10, 1, 0}, {11, 2, 8}, {73, 8, 0}, {74, 9, -1}, {200, 9, -1}, {1, 0, -1}, {0, 0, -1}};
    for (const Case& c : cases) {
        // No case expects -5, so an output left unwritten fails the check.
        int cls = -5, step = -5;
        attract_level_class(c.level, -1, false, cls, step);
        EXPECT_EQ(cls, c.cls) << c.level;
        EXPECT_EQ(step, c.step) << c.level;
    }
    int cls = -5, step = -5;
    attract_level_class(1, -1, true, cls, step);
    EXPECT_EQ(step, 0) << "the coin and expedition rankings give a low level step 0";
    attract_level_class(80, -1, true, cls, step);
    EXPECT_EQ(step, -1);
}

TEST(AttractRanking, TimesAndGroupedNumbers) {
    // 123456 ms is 2 * 60000 + 3 * 1000 + 456; seconds are padded to two digits and minutes are
    // not.
    EXPECT_EQ(attract_time_text(123456), full_width("2") + "'" + full_width("03") + "\"" + full_width("456"));
    EXPECT_EQ(attract_time_text(59999), full_width("0") + "'" + full_width("59") + "\"" + full_width("999"));
    EXPECT_EQ(attract_time_text(60000), full_width("1") + "'" + full_width("00") + "\"" + full_width("000"));
    // Values above six digits are capped at 999,999, and negative ones become 0.
    EXPECT_EQ(attract_grouped(1234567), "999,999");
    EXPECT_EQ(attract_grouped(1234), "1,234");
    EXPECT_EQ(attract_grouped(999), "999");
    EXPECT_EQ(attract_grouped(-3), "0");
}

TEST(AttractRanking, CourseTables) {
    EXPECT_EQ(attract_ranking_of_place(16), 16);
    // Place 17 takes ranking 24, so the places after it sit one lower.
    EXPECT_EQ(attract_ranking_of_place(17), 24);
    EXPECT_EQ(attract_ranking_of_place(18), 17);
    EXPECT_EQ(attract_ranking_of_place(24), 23);
    EXPECT_STREQ(attract_course_suffix(0), "00_00");
    EXPECT_STREQ(attract_course_suffix(17), "16_00");
    EXPECT_STREQ(attract_course_suffix(24), "14_00");
    EXPECT_EQ(attract_guest_car(0), std::make_pair(30, 34));
    EXPECT_EQ(attract_guest_car(19), std::make_pair(59, 76));
}

TEST(AttractPromotion, FramesPerPicture) {
    // The pace holds at 60 frames up to 15 pictures, then falls to 1 at 16.
    const std::pair<int, int> cases[] = {{1, 900}, {2, 420}, {3, 300}, {4, 180}, {8, 60}, {15, 60}, {16, 1}};
    for (const auto& [count, frames] : cases) EXPECT_EQ(attract_frames_per_picture(count), frames) << count;
}

TEST(AttractStoreTournament, RegionsPagesAndRoundStates) {
    EXPECT_EQ(attract_region_of(1), 1);
    EXPECT_EQ(attract_region_of(14), 2);
    EXPECT_EQ(attract_region_of(24), 4);
    EXPECT_EQ(attract_region_of(47), 7);
    EXPECT_EQ(attract_region_of(0), 0);
    EXPECT_EQ(attract_region_of(48), 0);

    // Round 4: 20 shops in region 2 and 3 in region 5, given mixed: 3 + 1 pages, regions ascending.
    std::vector<int> prefectures;
    // Indices 0, 8 and 16 get prefecture 26 (region 5); the other twenty get 9 (region 2).
    for (int i = 0; i < 23; ++i) prefectures.push_back(i % 8 == 0 && i < 24 ? 26 : 9);
    const auto groups = attract_shop_groups(4, prefectures, 13);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].region, 2);
    EXPECT_EQ(groups[0].shops.size(), 20u);
    EXPECT_EQ(groups[1].region, 5);
    // Groups hold indices into the input list, in input order, not prefecture numbers.
    EXPECT_EQ(groups[1].shops, (std::vector<size_t>{0, 8, 16}));
    EXPECT_EQ(attract_shop_pages(groups), 4);

    // Round 2 keeps only shops whose prefecture equals the last argument, so index 1 drops out.
    const auto own = attract_shop_groups(2, {13, 9, 13}, 13);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].shops, (std::vector<size_t>{0, 2}));
    EXPECT_TRUE(attract_shop_groups(0, {13}, 13).empty());
    // An empty list still counts as one page.
    EXPECT_EQ(attract_shop_pages({}), 1);

    // Each entry is index:state:mark. The state is 1 for rounds before the current one, 2 for the
    // current and 0 for later ones, so round 5 gives all 1 and round 0 all 0.
    EXPECT_EQ(attract_round_states(3, {1, 2}), "0:1:1,1:1:2,2:2:0,3:0:0");
    // The mark depends on position as well as result: a 1 gives mark 1 at index 1 but 3 at index
    // 2.
    EXPECT_EQ(attract_round_states(4, {2, 1, 1}), "0:1:2,1:1:1,2:1:3,3:2:0");
    EXPECT_EQ(attract_round_states(5, {3, 0, 2, 1}), "0:1:0,1:1:0,2:1:0,3:1:0");
    EXPECT_EQ(attract_round_states(0, {}), "0:0:0,1:0:0,2:0:0,3:0:0");
}

}  // namespace
}  // namespace vl
