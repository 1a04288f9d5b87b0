#include <gtest/gtest.h>

#include <string>

#include "flow/card/card_json.h"
#include "flow/card/card_strings.h"
#include "flow/server/ta_ranking.h"

namespace vl {
namespace {

FlowCard read_ok(const std::string& text) {
    FlowCard card;
    std::string error;
    EXPECT_TRUE(card_from_json(text, card, &error)) << error;
    return card;
}

// A card with one car whose other keys are `car_keys` (a JSON fragment, may be empty).
FlowCar one_car(const std::string& car_keys, const std::string& top = "") {
    const FlowCard card = read_ok("{" + top + "\"cars\": [{\"player_car\": \"PLC_X\"" +
                                  (car_keys.empty() ? "" : ", " + car_keys) + "}]}");
    EXPECT_EQ(card.cars.size(), 1u);
    return card.cars.empty() ? FlowCar{} : card.cars[0];
}

TEST(CardJson, EmptyObjectReadsAsTheBuiltInCard) {
    const FlowCard card = read_ok("{}");
    const FlowCard builtin;
    EXPECT_EQ(card.driver, builtin.driver);
    EXPECT_EQ(card.tickets, 3);
    EXPECT_EQ(card.confirmed_tutorials, builtin.confirmed_tutorials);
    ASSERT_EQ(card.cars.size(), 2u);
    EXPECT_EQ(card.cars[1].player_car, "PLC_SE3P");
    EXPECT_TRUE(card.ta_ranking.empty());
}

TEST(CardJson, NewCardIsWrittenExactlyAndStaysCarless) {
    const FlowCard card = FlowCard::new_card(1, 0);
    const std::string text = card_to_json(card);
    EXPECT_EQ(text,
              "{\n"
              "  \"version\": 1,\n"
              "  \"driver\": \"\",\n"
              "  \"tickets\": 1,\n"
              "  \"play_count\": 0,\n"
              "  \"confirmed_tutorials\": [],\n"
              "  \"cars\": [],\n"
              "  \"ta_ranking\": {}\n"
              "}\n");
    const FlowCard back = read_ok(text);
    EXPECT_TRUE(back.cars.empty());
    EXPECT_TRUE(back.confirmed_tutorials.empty());
}

TEST(CardJson, CarLayoutFollowsTheFixedOrder) {
    FlowCard card = FlowCard::new_card(3, 2);
    card.driver = "D\"1";
    FlowCar& car = card.cars.emplace_back();
    car.player_car = "PLC_X";
    car.name = "X";
    car.status = "S";
    car.level = 8;
    car.region_id = 13;
    car.story.st_clear_div_count = 0;
    car.story.st_clear_bits = 0x3;
    car.setting.retire = true;
    car.setting.volume = 3;
    car.items = {{14, 2}};
    car.vs.medals[1] = 4;
    FlowTaRecord r;
    r.time = 61234;
    r.sections[0] = 1;
    car.time_attack = {{"C1In", r}};
    ranking_put(card, "C1In", 0, r);
    EXPECT_EQ(card_to_json(card),
              "{\n"
              "  \"version\": 1,\n"
              "  \"driver\": \"D\\\"1\",\n"
              "  \"tickets\": 3,\n"
              "  \"tickets_600\": 2,\n"
              "  \"play_count\": 0,\n"
              "  \"confirmed_tutorials\": [],\n"
              "  \"cars\": [\n"
              "    {\n"
              "      \"player_car\": \"PLC_X\",\n"
              "      \"name\": \"X\",\n"
              "      \"driver\": \"D\\\"1\",\n"
              "      \"color\": -1,\n"
              "      \"region_id\": 13,\n"
              "      \"status\": \"S\",\n"
              "      \"title\": \"Tesvar Beginner\",\n"
              "      \"level\": 8,\n"
              "      \"class\": \"" + car_class_text(8) + "\",\n"
              "      \"titles\": [],\n"
              "      \"tune_power\": 0,\n"
              "      \"tune_handling\": 0,\n"
              "      \"gearbox\": \"at\",\n"
              "      \"odometer\": 0,\n"
              "      \"play_count\": 0,\n"
              "      \"story\": {\n"
              "        \"tuning_point\": 0,\n"
              "        \"st_clear_bits\": 3,\n"
              "        \"st_clear_div_count\": 0,\n"
              "        \"st_clear_count\": 0,\n"
              "        \"st_lose_bits\": 0,\n"
              "        \"st_consecutive_wins\": 0,\n"
              "        \"st_consecutive_wins_max\": 0,\n"
              "        \"st_completed_100_episodes\": false,\n"
              "        \"st_play_count\": 0,\n"
              "        \"cleared_episodes\": [1, 2],\n"
              "        \"open_episodes\": [3, 4]\n"
              "      },\n"
              "      \"setting\": {\"retire\": 1, \"volume\": 3},\n"
              "      \"items\": [[14, 2]],\n"
              "      \"vs\": {\"play_count\": 0, \"star_count\": 0, \"cool_or_wild\": 0, \"smooth_or_rough\": 0, "
              "\"medals\": [0, 4, 0, 0], \"aura_motif\": 0, \"star_count_max\": 0, \"burst_count\": 0, "
              "\"wins_in_row\": 0},\n"
              "      \"time_attack\": {\n"
              "        \"C1In\": {\"time\": 61234, \"sections\": [1, 0, 0, 0, 0, 0, 0], \"tune_power\": 0, "
              "\"tune_handling\": 0, \"morning\": true}\n"
              "      }\n"
              "    }\n"
              "  ],\n"
              "  \"ta_ranking\": {\n"
              "    \"C1In\": [\n"
              "      {\"time\": 61234, \"car\": 0, \"player_car\": \"PLC_X\", \"driver\": \"D\\\"1\", "
              "\"tune_power\": 0, \"tune_handling\": 0}\n"
              "    ]\n"
              "  }\n"
              "}\n");
}

// Everything the writer writes comes back, including the 64-bit field near its top and control bytes.
TEST(CardJson, AFullCardSurvivesARoundTrip) {
    FlowCard card;
    card.driver = "name\twith\rcontrol\x01";
    FlowCar& car = card.cars[0];
    car.driver = "own";
    car.gearbox_mt = true;
    car.custom_color = 7;
    car.earned_custom_color = true;
    car.copied_car_plays = 0;
    car.wing = -1;
    car.gt_wing = "GT,1";
    car.plate_frame_color = 3;
    car.plate = ",1234";
    car.country = "JPN";
    car.special_titles = {"special"};
    car.story.st_lose_bits = 18446744073709551557ull;  // near 2^64: not representable as a double
    car.story.st_clear_bits = 0xFFFFF;
    car.story.insurance = 2;
    car.st_play_count = 9;
    car.setting.navigation_map = false;
    car.rg_play_count = 1;
    car.dressup_point = 5;
    car.ghosts = {{"R1", "g.trail", "", "h.habit", 3, 4, 5000}};
    car.vs.star_count = 9;
    car.vs.star_count_max = 12;
    car.vs.cool_or_wild = -3;
    car.stamp_sheet = {1, 2};
    car.ghost_history.battles = 2;
    car.ghost_history.records = {{"R1", "2026-01-01", "Shop", {{"car", "drv", -1, "", "st", -70}}}};
    car.revenge = {{"a", "b"}};
    FlowTaRecord r;
    r.time = 100;
    r.morning = false;
    car.time_attack = {{"C1In", r}};
    ranking_put(card, "C1In", 0, r);

    const std::string text = card_to_json(card);
    const FlowCard back = read_ok(text);
    EXPECT_EQ(card_to_json(back), text) << "written, read and written again";
    const FlowCar& b = back.cars[0];
    EXPECT_EQ(b.story.st_lose_bits, 18446744073709551557ull);
    EXPECT_EQ(back.driver, card.driver);
    EXPECT_TRUE(b.gearbox_mt);
    EXPECT_FALSE(b.setting.navigation_map);
    EXPECT_EQ(b.ghosts.size(), 1u);
    EXPECT_EQ(b.ghost_history.records[0].users[0].result, -70);
    EXPECT_FALSE(b.ta_record("C1In")->morning);
    EXPECT_NE(text.find("with\\u000dcontrol"), std::string::npos) << "a carriage return is written as \\u000d";
    EXPECT_NE(text.find("\\u0001"), std::string::npos);
}

TEST(CardJson, NumbersAreBoundedAndIllTypedValuesTakeDefaults) {
    struct Case {
        const char* keys;
        int32_t FlowCar::*member;
        int32_t expected;
    };
    const Case cases[] = {
        {"\"tune_power\": 30", &FlowCar::tune_power, 24},
        {"\"tune_power\": -3", &FlowCar::tune_power, 0},
        {"\"tune_handling\": \"7\"", &FlowCar::tune_handling, 0},
        {"\"wing\": -5", &FlowCar::wing, -1},
        {"\"wing\": 12", &FlowCar::wing, 8},
        {"\"custom_color\": 55", &FlowCar::custom_color, 40},
        {"\"level\": 80", &FlowCar::level, 74},
        {"\"level\": 9.9", &FlowCar::level, 9},
        {"\"level\": true", &FlowCar::level, 8},
        {"\"stamp_sheet_count\": 20000", &FlowCar::stamp_sheet_count, 9999},
        {"\"copied_car_plays\": -9", &FlowCar::copied_car_plays, -1},
        {"\"region_id\": -9", &FlowCar::region_id, -1},
        {"\"aero\": 99", &FlowCar::aero, 11},
        {"\"mirror\": -2", &FlowCar::mirror, 0},
        {"\"color\": 1e20", &FlowCar::color, 2147483647},
        {"\"color\": -1e20", &FlowCar::color, -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(one_car(c.keys).*c.member, c.expected) << c.keys;

    EXPECT_EQ(one_car("\"story\": {\"tuning_point\": 200}").story.tuning_point, 119);
    EXPECT_EQ(one_car("\"story\": {\"st_clear_bits\": 2097151}").story.st_clear_bits, 1048575u);
    EXPECT_EQ(one_car("\"story\": {\"st_lose_bits\": -1}").story.st_lose_bits, 0u);
    EXPECT_EQ(one_car("\"story\": {\"st_consecutive_wins\": 6}").story.st_consecutive_wins_max, 6);
    EXPECT_EQ(one_car("\"story\": 5").story.st_clear_div_count, 4);
    EXPECT_FALSE(one_car("\"gearbox\": \"MT\"").gearbox_mt);
    EXPECT_TRUE(one_car("\"gearbox\": \"mt\"").gearbox_mt);
    EXPECT_FALSE(one_car("\"setting\": {\"retire\": true}").setting.retire);
    EXPECT_EQ(one_car("\"setting\": {\"meter\": 50}").setting.meter, 0);
    EXPECT_EQ(one_car("\"setting\": {\"volume\": 7}").setting.volume, 2);
    EXPECT_EQ(one_car("\"vs\": {\"star_count\": 10, \"star_count_max\": 4}").vs.star_count_max, 10);
    EXPECT_EQ(one_car("\"vs\": {\"medals\": [1, -2, \"x\"]}").vs.medals[1], 0);
}

TEST(CardJson, CarsAndListsAreFilteredAndCapped) {
    const FlowCard card = read_ok(
        "{\"driver\": \"ME\", \"cars\": [1, {\"name\": \"none\"}, {\"player_car\": \"\"}, {\"player_car\": \"PLC_A\"}]}");
    ASSERT_EQ(card.cars.size(), 1u);
    EXPECT_EQ(card.cars[0].name, "PLC_A") << "a car without a name is named after its model";
    EXPECT_EQ(card.cars[0].driver, "ME");
    EXPECT_EQ(read_ok("{\"cars\": 5}").cars.size(), 2u) << "not an array: the built-in cars stay";

    std::string sheet, revenge, records;
    for (int i = 0; i < 30; ++i) sheet += std::string(i ? "," : "") + std::to_string(i);
    for (int i = 0; i < 12; ++i) revenge += std::string(i ? "," : "") + "[\"a\",\"" + std::to_string(i) + "\"]";
    for (int i = 0; i < 5; ++i)
        records += std::string(i ? "," : "") + "{\"users\": [{}, {}, {}, {}, {}, {}]}";
    const FlowCar car = one_car("\"stamp_sheet\": [" + sheet + "], \"revenge\": [" + revenge + ", [1, 2]]" +
                                ", \"ghost_history\": {\"records\": [" + records + "]}" +
                                ", \"items\": [[1, 2], [3], [4, \"5\"], [6, 7]]" +
                                ", \"ghosts\": [{\"ramp\": \"R\"}, {\"ramp\": \"R\", \"file\": \"f\"}]");
    EXPECT_EQ(car.stamp_sheet.size(), 25u);
    EXPECT_EQ(car.stamp_sheet.back(), 24);
    EXPECT_EQ(car.revenge.size(), 10u);
    ASSERT_EQ(car.ghost_history.records.size(), 3u);
    EXPECT_EQ(car.ghost_history.records[0].users.size(), 4u);
    EXPECT_EQ(car.ghost_history.records[0].users[0].region_id, -1);
    EXPECT_EQ(car.items, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {6, 7}}));
    EXPECT_EQ(car.ghosts.size(), 1u) << "a ghost needs a ramp and a file";
}

TEST(CardJson, OlderFilesGiveEveryCarTheirTitleAndClass) {
    const FlowCar old = one_car("", "\"class\": \"B3\", \"title\": \"Old\", \"titles\": [\"Old\", 4], ");
    EXPECT_EQ(old.level, 17);
    EXPECT_EQ(old.title, "Old");
    EXPECT_EQ(old.titles, std::vector<std::string>{"Old"});
    EXPECT_EQ(one_car("\"level\": 5", "\"class\": \"B3\", ").level, 5);
    struct Case {
        const char* text;
        int level;
    };
    const Case cases[] = {{"C1", 10}, {"C9", 2}, {"C0", 10}, {"C12", 2}, {"C", 2}, {"N4", 1},
                          {"SSSSSS", 74}, {"SS2", 45}, {"X1", 8}, {"", 8}};
    for (const Case& c : cases) EXPECT_EQ(card_class_level(c.text), c.level) << c.text;
}

TEST(CardJson, RankingIsReadSortedOrRebuiltFromTheCars) {
    const FlowCard rebuilt = read_ok(
        "{\"cars\": [{\"player_car\": \"PLC_A\", \"time_attack\": {\"C1In\": {\"time\": 900}, \"X\": {\"time\": 0}}},"
        " {\"player_car\": \"PLC_B\", \"time_attack\": {\"C1In\": {\"time\": 800}, \"C1In\": {\"time\": 700}}}]}");
    ASSERT_NE(rebuilt.ranking("C1In"), nullptr);
    ASSERT_EQ(rebuilt.ranking("C1In")->size(), 2u) << "one row per car and course";
    EXPECT_EQ(rebuilt.ranking("C1In")->front().time, 700);
    EXPECT_EQ(rebuilt.ranking("X"), nullptr) << "no row for a time of 0";
    EXPECT_EQ(rebuilt.cars[1].time_attack.size(), 2u) << "duplicate records are all kept";

    const FlowCard read = read_ok(
        "{\"ta_ranking\": {\"C\": [{\"time\": 5, \"car\": 9}, {\"time\": 0}, {\"time\": 3}], \"D\": 4,"
        " \"C\": [{\"time\": 4}]}}");
    ASSERT_EQ(read.ta_ranking.size(), 1u);
    ASSERT_EQ(read.ranking("C")->size(), 3u) << "a course twice collects both lists";
    EXPECT_EQ(read.ranking("C")->front().time, 3);
    EXPECT_EQ(read.ranking("C")->front().car, -1);
    EXPECT_EQ(read.ranking("C")->back().car, 9) << "the car index is not checked";
    EXPECT_TRUE(read_ok("{\"ta_ranking\": {}}").ta_ranking.empty());
}

TEST(CardJson, FailuresLeaveTheCardAndNameTheReason) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {{"[1,2]", "not an object"},
                          {"{", "string expected at byte 1"},
                          {"", "value expected at byte 0"},
                          {"{\"driver\": \"x\", }", "string expected at byte 16"}};
    for (const Case& c : cases) {
        FlowCard card = FlowCard::new_card(7, 0);
        std::string error;
        EXPECT_FALSE(card_from_json(c.text, card, &error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(card.tickets, 7) << "the card is untouched";
        EXPECT_TRUE(card.cars.empty());
    }
    FlowCard card;
    EXPECT_TRUE(card_from_json("{\"version\": 2, \"tickets\": 4} trailing", card, nullptr));
    EXPECT_EQ(card.tickets, 4);
}

}  // namespace
}  // namespace vl
