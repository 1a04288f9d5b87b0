// The Koshien round record: a race applied to the shop's record, the places of a car among its shop's
// cars, and the best-lead text.
#include <gtest/gtest.h>

#include "screens/events/koshien_record.h"

namespace vl {
namespace {

constexpr uint32_t kOwn = 70;

// Fills the entries alone, each as car, distance, challenges, updates. The shop's own best and
// counts keep their defaults, so the record has no best even when an entry holds a distance.
FlowKoshienRecord shop_of(std::vector<FlowKoshienRecord::Entry> entries) {
    FlowKoshienRecord r;
    r.entries = std::move(entries);
    return r;
}

TEST(KoshienRecord, AFirstRaceOfTheRoundSetsBestChallengeAndUpdateAndAppendsTheCar) {
    const FlowKoshienRecord before = shop_of({{11, 900, 4, 2}});
    // Car 11 already has 900, yet 800 becomes the shop's best, because the comparison is with the
    // record's own distance and none is set.
    const FlowKoshienRecord after = koshien_record_after(before, true, 800.9f, kOwn);
    EXPECT_TRUE(after.has_distance);
    EXPECT_EQ(after.distance, 800) << "the lead is cut to whole millimetres";
    EXPECT_EQ(after.challenges, 1u);
    EXPECT_EQ(after.updates, 1u);
    ASSERT_EQ(after.entries.size(), 2u);
    EXPECT_EQ(after.entries[1].car_id, kOwn);
    EXPECT_EQ(after.entries[1].distance, 800);
    EXPECT_EQ(after.entries[1].challenges, 1u);
    EXPECT_EQ(after.entries[1].updates, 1u);
    EXPECT_EQ(after.entries[0].distance, 900) << "other cars stay";
}

TEST(KoshienRecord, ASlowerRaceCountsOnlyAChallengeAndANegativeLeadBeatsNoBest) {
    FlowKoshienRecord before = shop_of({{kOwn, 1200, 3, 2}});
    before.has_distance = true;
    before.distance = 1200;
    before.challenges = 3;
    before.updates = 2;
    // A larger distance is better: 500 against 1200 raises challenges from 3 to 4 and leaves
    // updates at 2.
    const FlowKoshienRecord slower = koshien_record_after(before, true, 500.0f, kOwn);
    EXPECT_EQ(slower.distance, 1200);
    EXPECT_EQ(slower.challenges, 4u);
    EXPECT_EQ(slower.updates, 2u);
    ASSERT_EQ(slower.entries.size(), 1u) << "the car's entry is updated in place";
    EXPECT_EQ(slower.entries[0].challenges, 4u);

    // has_distance must decide here: compared with a plain 0, a lead of -250 would lose and no
    // best would be stored.
    const FlowKoshienRecord behind = koshien_record_after(FlowKoshienRecord(), true, -250.5f, kOwn);
    EXPECT_TRUE(behind.has_distance);
    EXPECT_EQ(behind.distance, -250) << "truncated towards zero";
    EXPECT_EQ(behind.updates, 1u);
}

TEST(KoshienRecord, ARetiredRaceChangesNothing) {
    const FlowKoshienRecord before = shop_of({{11, 900, 4, 2}});
    // 3000 would beat the 900 held by car 11, so it is the false flag alone that keeps the race
    // out.
    const FlowKoshienRecord after = koshien_record_after(before, false, 3000.0f, kOwn);
    EXPECT_FALSE(after.has_distance);
    EXPECT_EQ(after.challenges, 0u);
    EXPECT_EQ(after.entries.size(), 1u);
}

TEST(KoshienRecord, PlacesCountOnlyOtherCarsThatAreStrictlyBetter) {
    // By challenges only car 13 (9 against 5) is ahead, as car 11 ties, giving place 2. By updates
    // our 3 is the highest, giving place 1.
    const FlowKoshienRecord r = shop_of({{11, 900, 5, 1}, {kOwn, 800, 5, 3}, {12, 950, 1, 1}, {13, 800, 9, 0}});
    EXPECT_EQ(koshien_place(r, KoshienCount::best, kOwn), 3) << "900 and 950 are ahead; the tie is not";
    EXPECT_EQ(koshien_place(r, KoshienCount::challenges, kOwn), 2);
    EXPECT_EQ(koshien_place(r, KoshienCount::updates, kOwn), 1);
    EXPECT_EQ(koshien_place(r, KoshienCount::best, 99), 0) << "a car without an entry has no place";
    // The last entry of a car counts when the list holds it twice.
    const FlowKoshienRecord twice = shop_of({{kOwn, 100, 0, 0}, {11, 500, 0, 0}, {kOwn, 600, 0, 0}});
    // The last entry's 600 beats 500 and gives place 1; the first entry's 100 would have given 2.
    EXPECT_EQ(koshien_place(twice, KoshienCount::best, kOwn), 1);
}

TEST(KoshienRecord, BestTextsInMetresCutToCentimetres) {
    // 9 mm keeps its plus sign although the digits show zero, and only an exact 0 has no sign. The
    // last case is the lowest int, whose magnitude does not fit an int, so negating it as one
    // would overflow.
    const std::pair<int, const char*> cases[] = {
        {12345, "+12.34m"}, {-500, "-0.50m"}, {0, "0.00m"}, {9, "+0.00m"}, {-2147483647 - 1, "-2147483.64m"}};
    for (const auto& [mm, text] : cases) EXPECT_EQ(koshien_best_text(mm), text) << mm;
}

}  // namespace
}  // namespace vl
