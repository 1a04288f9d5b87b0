/*
 * Checks the time attack ranking kept on a card: how rows are put in, sorted and cut, and how a
 * car's rank is read back. The helpers build a card from model names and reduce a course's ranking
 * to its car indexes, so order can be compared as a plain list. Ranks come from these local rows
 * until the card is marked as a server card; from then on only the server's entries count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/server/ta_ranking.h"

namespace vl {
namespace {

FlowCard card_of(const std::vector<std::string>& models) {
    FlowCard card = FlowCard::new_card(3, 0);
    card.driver = "CARD";
    for (const std::string& m : models) {
        FlowCar& car = card.cars.emplace_back();
        car.player_car = m;
    }
    return card;
}

// A fixed power of 10 lets a test see that more than the time is copied into the row.
FlowTaRecord rec(int time) {
    FlowTaRecord r;
    r.time = time;
    r.tune_power = 10;
    return r;
}

// The course must already have a ranking, since a null pointer is dereferenced otherwise.
std::vector<int> cars_of(const FlowCard& card, const std::string& course) {
    std::vector<int> cars;
    for (const FlowTaRankEntry& r : *card.ranking(course)) cars.push_back(r.car);
    return cars;
}

TEST(TaRanking, PutKeepsOneRowPerCarSortedStably) {
    FlowCard card = card_of({"PLC_A", "PLC_B", "PLC_C"});
    card.cars[1].driver = "OWN";
    ranking_put(card, "C1In", 0, rec(60000));
    ranking_put(card, "C1In", 1, rec(55000));
    ranking_put(card, "C1In", 2, rec(60000));
    EXPECT_EQ(cars_of(card, "C1In"), (std::vector<int>{1, 0, 2})) << "equal times keep their order";
    const FlowTaRankEntry& first = card.ranking("C1In")->front();
    EXPECT_EQ(first.driver, "OWN");
    EXPECT_EQ(first.player_car, "PLC_B");
    EXPECT_EQ(card.ranking("C1In")->at(1).driver, "CARD") << "a car without a driver takes the card's";
    EXPECT_EQ(first.tune_power, 10);

    ranking_put(card, "C1In", 1, rec(70000));
    EXPECT_EQ(cars_of(card, "C1In"), (std::vector<int>{0, 2, 1})) << "a slower time still replaces the row";
    EXPECT_EQ(card.ranking("C1In")->size(), 3u);
    EXPECT_EQ(card.ranking("Other"), nullptr);
    // Asking through this function creates the missing course at the end of the list, unlike the
    // lookup above, which gives null.
    ranking_of(card, "Other");
    EXPECT_EQ(card.ta_ranking.back().first, "Other");
}

TEST(TaRanking, SortCutsToAHundredRows) {
    std::vector<FlowTaRankEntry> rows(100);
    // Car i has time 1000 + i, so the rows start sorted and car 99 is the slowest.
    for (int i = 0; i < 100; ++i) rows[size_t(i)] = {1000 + i, i, "", "", 0, 0};
    auto slow = rows;
    slow.push_back({5000, 100, "", "", 0, 0});
    ranking_sort(slow);
    ASSERT_EQ(slow.size(), 100u);
    EXPECT_EQ(slow.back().car, 99) << "the slowest newcomer is cut";

    rows.push_back({1, 100, "", "", 0, 0});
    ranking_sort(rows);
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front().car, 100);
    EXPECT_EQ(rows.back().car, 98) << "the fastest newcomer pushes the old 100th out";
}

TEST(TaRanking, RankOfCountsPlacesPerModelAndServerCardsAnswerFromTheServer) {
    FlowCard card = card_of({"PLC_A", "PLC_B", "PLC_A", "PLC_A"});
    ranking_put(card, "C1In", 0, rec(100));
    ranking_put(card, "C1In", 1, rec(200));
    ranking_put(card, "C1In", 2, rec(300));
    // Car 2 is third of three rows, but only cars 0 and 2 share its model, which makes it second
    // of two there.
    const FlowTaRank r = card.rank_of("C1In", 2);
    EXPECT_EQ(r.rank, 3);
    EXPECT_EQ(r.rank_count, 3);
    EXPECT_EQ(r.model_rank, 2);
    EXPECT_EQ(r.model_count, 2);

    // Car 3 exists without a row: its ranks are 0 while the counts still describe the course.
    const FlowTaRank none = card.rank_of("C1In", 3);
    EXPECT_EQ(none.rank, 0);
    EXPECT_EQ(none.model_rank, 0);
    EXPECT_EQ(none.rank_count, 3);
    EXPECT_EQ(none.model_count, 2);
    for (const FlowTaRank z : {card.rank_of("Other", 0), card.rank_of("C1In", 4), card.rank_of("C1In", -1)})
        EXPECT_EQ(z.rank + z.rank_count + z.model_rank + z.model_count, 0);

    card.server_card = true;
    EXPECT_EQ(card.rank_of("C1In", 0).rank_count, 0) << "no server ranks: zeros, the local rows are not used";
    // After the car and course come rank, count, model rank and model count. The last entry
    // belongs to car 1 and must be passed over.
    card.server_ranks = {{0, "C1In", 5, 50, 2, 9}, {0, "C1In", 4, 40, 1, 8}, {1, "C1In", 9, 9, 9, 9}};
    const FlowTaRank s = card.rank_of("C1In", 0);
    EXPECT_EQ(s.rank, 4) << "a later matching entry wins";
    EXPECT_EQ(s.model_count, 8);
}

}  // namespace
}  // namespace vl
