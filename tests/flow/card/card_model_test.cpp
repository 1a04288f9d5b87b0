#include <gtest/gtest.h>

#include <string>

#include "flow/card/card.h"

namespace vl {
namespace {

constexpr uint32_t bits(int from, int to) {
    uint32_t m = 0;
    for (int i = from; i <= to; ++i) m |= 1u << i;
    return m;
}

TEST(CardModel, BuiltInCardHoldsTheTwoStartingCarsAndNewCardEmptiesIt) {
    const FlowCard card;
    EXPECT_EQ(card.driver, "\xE3\x82\xA2");
    EXPECT_EQ(card.confirmed_tutorials, (std::vector<int32_t>{0, 1, 8, 26}));
    ASSERT_EQ(card.cars.size(), 2u);
    EXPECT_EQ(card.cars[0].player_car, "PLC_CP9A6_GSR");
    EXPECT_EQ(card.cars[1].name, "RX-8");
    for (const FlowCar& car : card.cars) {
        EXPECT_EQ(car.items.size(), 247u);
        EXPECT_EQ(car.items[41], (std::pair<int32_t, int32_t>{16, 6})) << "kind 16 follows kind 15's 41 ids";
        EXPECT_TRUE(car.has_item(27, 168));
        EXPECT_FALSE(car.has_item(27, 169));
        EXPECT_EQ(car.titles, std::vector<std::string>{"Tesvar Beginner"});
        EXPECT_EQ(car.story.st_clear_count, 80);
        EXPECT_EQ(car.tune_power, 17);
    }

    const FlowCard fresh = FlowCard::new_card(5, 2);
    EXPECT_TRUE(fresh.driver.empty());
    EXPECT_TRUE(fresh.cars.empty());
    EXPECT_TRUE(fresh.confirmed_tutorials.empty());
    EXPECT_EQ(fresh.tickets, 5);
    EXPECT_EQ(fresh.tickets_600, 2);
}

TEST(CardModel, LookupsTakeTheFirstMatchAndAnswerNullOnEmptyLists) {
    FlowCar car;
    EXPECT_FALSE(car.has_item(14, 1));
    EXPECT_EQ(car.ta_record("C1In"), nullptr);
    EXPECT_EQ(car.ghost_run("C1In_Kandabashi"), nullptr);

    FlowTaRecord a, b;
    a.time = 100;
    b.time = 200;
    car.time_attack = {{"C1In", a}, {"C1In", b}, {"C1in", b}};
    ASSERT_NE(car.ta_record("C1In"), nullptr);
    EXPECT_EQ(car.ta_record("C1In")->time, 100);
    EXPECT_EQ(car.ta_record("c1in"), nullptr) << "keys compare byte for byte";
    car.ghosts = {{"R1", "first.trail"}, {"R1", "second.trail"}};
    EXPECT_EQ(car.ghost_run("R1")->file, "first.trail");
}

TEST(CardModel, SecretEpisodesFollowTheDivisionRules) {
    struct Case {
        const char* what;
        int div;
        bool completed;
        uint32_t cleared;
        uint32_t secret;
    };
    const Case cases[] = {
        {"first division, nothing cleared: 1-4 open", 0, false, 0, bits(4, 19)},
        {"first division, 1-4 cleared: 5 opens", 0, false, bits(0, 3), bits(5, 19)},
        {"first division, 1-5 cleared: 6-9 open", 0, false, bits(0, 4), bits(9, 19)},
        {"first division, 1-9 cleared: 10 opens", 0, false, bits(0, 8), bits(10, 19)},
        {"first division, 1-10 cleared: 11-14 open", 0, false, bits(0, 9), bits(14, 19)},
        {"first division, 1-19 cleared: 20 opens", 0, false, bits(0, 18), 0},
        {"later division, 1-2 cleared", 2, false, bits(0, 1), bits(3, 19)},
        {"later division, nothing cleared", 4, false, 0, bits(1, 19)},
        {"later division, 1-18 cleared", 3, false, bits(0, 17), bits(19, 19)},
        {"later division, 1-19 cleared", 3, false, bits(0, 18), 0},
        {"replay, nothing cleared", 4, true, 0, bits(4, 4) | bits(9, 9) | bits(14, 14) | bits(19, 19)},
        {"replay, 1-4 and 6-9 cleared", 4, true, bits(0, 3) | bits(5, 8), bits(14, 14) | bits(19, 19)},
        {"replay, 1-19 cleared", 4, true, bits(0, 18), 0},
    };
    for (const Case& c : cases) {
        FlowStory s;
        s.st_clear_div_count = c.div;
        s.st_completed_100_episodes = c.completed;
        s.st_clear_bits = c.cleared;
        EXPECT_EQ(s.secret_bits(), c.secret) << c.what;
    }
}

}  // namespace
}  // namespace vl
