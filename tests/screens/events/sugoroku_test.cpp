#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "screens/events/sugoroku.h"

namespace vl::sugoroku {
namespace {

// Four stages; stage 3 is the last and repeats. Points: stage 0 is 0..2, stage 1 3..5, stage 2 6..8, then
// the last stage's round 0 is 9..13 and every later round counts 4 squares (its START is left out).
const char* const kBoard = R"(-- the expedition board
ItemTable = {
  [CAT_STAMP] = { {11, 12, 13}, {21, 22} },
  [CAT_METER] = { {101, 102, 103} },
  [CAT_STAMP] = { {31} },
  [CAT_NAME_PLATE_FOREIGN] = { {501}, {502}, {503}, {504}, {505}, {506}, {507} },
  [CAT_CONSUMPTION_ITEM] = { {1, 2} },
  [CAT_UNKNOWN] = { {9} },
}
SquareTable = {
  { { START, NORMAL CAT_CONSUMPTION_ITEM 2, GOAL CAT_STAMP 1 } },
  { { START NORMAL CAT_NAME_PLATE_FOREIGN 1,, GOAL CAT_METER 1 } },
  { { START, NORMAL CAT_CONSUMPTION_ITEM 2, GOAL CAT_METER 2 } },
  { { START, TREASURE_BOX CAT_METER 3, ROULETTE }, { STAMP, GOAL CAT_STAMP } },
}
)";

TEST(Sugoroku, RoundsOfTheLastStageLeaveOutItsStartAndPointsRoundTrip) {
    load_board_text(kBoard);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(stage_count(), 4);
    EXPECT_EQ(square_count(3, 0, 0), 3);
    EXPECT_EQ(square_count(3, 0, 1), 2);
    EXPECT_EQ(square_count(3, 1, 7), 2);
    EXPECT_EQ(square_count(0, 0, 1), 0);  // earlier stages have one round
    // The page ends in "GOAL CAT_STAMP" without a number: the GOAL has no item, CAT_STAMP is no square.
    EXPECT_EQ(square_type({3, 1, 1, 0}), kGoal);
    EXPECT_EQ(item_at({3, 1, 1, 0}, 1, 1).category, 0);
    EXPECT_EQ(points_of({3, 1, 1, 0}), 13);
    // The point after round 0's GOAL is the square after the START in round 1, numbered 0 there.
    EXPECT_EQ(pos_of_points(14), (Pos{3, 0, 0, 1}));
    EXPECT_EQ(square_type(pos_of_points(14)), kTreasureBox);
    EXPECT_EQ(pos_of_points(0), Pos{});
    EXPECT_EQ(pos_of_points(-5), Pos{});
    EXPECT_EQ(points_of(Pos{}), 0);
    EXPECT_EQ(points_of({3, 0, 2, 1}), -1);  // round 1 has only two squares on page 0
    EXPECT_EQ(points_of({4, 0, 0, 0}), -1);
    for (int p = 0; p < 60; ++p) EXPECT_EQ(points_of(pos_of_points(p)), p) << p;
    // A point far beyond the earlier stages stays in the last stage's rounds.
    const Pos far = pos_of_points(1048576);
    EXPECT_EQ(far.stage, 3);
    EXPECT_EQ(points_of(far), 1048576);
}

TEST(Sugoroku, ItemsComeFromTheExpeditionsOrTheCountrysRow) {
    load_board_text(kBoard);
    struct Case {
        Pos pos;
        int expedition, country;
        int category, id;
        bool by_country;
    } const cases[] = {
        {{3, 0, 1, 0}, 1, 1, 15, 103, false},  // TREASURE_BOX CAT_METER 3: the third id of row 1
        {{3, 0, 1, 0}, 0, 1, 0, 0, false},     // expedition 0 has no row
        {{3, 0, 1, 0}, 2, 1, 0, 0, false},     // no second row of meters
        {{0, 0, 2, 0}, 2, 1, 27, 21, false},
        {{0, 0, 2, 0}, 3, 1, 27, 31, false},   // the second [CAT_STAMP] entry's rows follow the first's
        {{1, 0, 1, 0}, 1, 5, 17, 505, true},   // a foreign plate reads the country's row as a plate
        {{1, 0, 1, 0}, 1, 8, 0, 0, true},      // country 8 with seven rows
        {{0, 0, 0, 0}, 1, 1, 0, 0, false},     // START without an item
    };
    for (const Case& c : cases) {
        const Item item = item_at(c.pos, c.expedition, c.country);
        EXPECT_EQ(item.category, c.category) << c.pos.stage << "/" << c.pos.square << " exp " << c.expedition;
        EXPECT_EQ(item.id, c.id);
        EXPECT_EQ(item.by_country, c.by_country);
    }
    EXPECT_EQ(prize_type({15, 1, false}), 7);
    EXPECT_EQ(prize_type({17, 1, true}), 6);
    EXPECT_EQ(prize_type({27, 1, false}), 5);
    EXPECT_EQ(prize_type({99, 1, true}), 4);
    EXPECT_EQ(prize_type({202, 1, false}), 1);
    EXPECT_EQ(prize_type({202, 2, false}), 2);
    EXPECT_EQ(prize_type({202, 3, false}), 0);
    EXPECT_EQ(prize_type({203, 1, false}), 0);
}

TEST(Sugoroku, InheritWalksTheOwnedGoalsAndHandsOutPassedPiecesAndForeignPlates) {
    load_board_text(kBoard);
    std::set<std::pair<int, int>> owned = {{27, 11}, {15, 101}};
    auto owns = [&](int c, int id) { return owned.count({c, id}) != 0; };
    InheritResult r = inherit(owns, 1, 5);
    EXPECT_EQ(r.points, 5);  // stage 1's goal; stage 2's is not owned
    EXPECT_EQ(r.goal.category, 15);
    EXPECT_EQ(r.goal.id, 101);
    EXPECT_EQ(r.ticket_pieces, 1);
    ASSERT_EQ(r.name_plates.size(), 1u);
    EXPECT_EQ(r.name_plates[0].id, 505);
    // A plate the car owns is not handed out again.
    owned.insert({17, 505});
    EXPECT_TRUE(inherit(owns, 1, 5).name_plates.empty());
    // Nothing owned: nothing to inherit.
    owned.clear();
    r = inherit(owns, 1, 5);
    EXPECT_EQ(r.points, 0);
    EXPECT_EQ(r.ticket_pieces, 0);

    // Stage 1's goal a foreign plate the car lacks: the walk goes past it to stage 2's owned goal.
    load_board_text(R"(ItemTable = {
  [CAT_STAMP] = { {11} }, [CAT_METER] = { {101, 102} },
  [CAT_NAME_PLATE_FOREIGN] = { {501}, {502}, {503}, {504}, {505} },
  [CAT_CONSUMPTION_ITEM] = { {1, 2} },
}
SquareTable = {
  { { START, NORMAL CAT_CONSUMPTION_ITEM 2, GOAL CAT_STAMP 1 } },
  { { START, GOAL CAT_NAME_PLATE_FOREIGN 1 } },
  { { START, NORMAL CAT_CONSUMPTION_ITEM 2, GOAL CAT_METER 2 } },
  { { START, NORMAL, GOAL CAT_METER 1 } },
})");
    owned = {{27, 11}, {15, 102}, {15, 101}};
    r = inherit(owns, 1, 5);
    EXPECT_EQ(r.points, points_of({2, 0, 2, 0}));
    EXPECT_EQ(r.ticket_pieces, 2);
    ASSERT_EQ(r.name_plates.size(), 1u);
    EXPECT_EQ(r.name_plates[0].id, 505);

    // A single-stage board never inherits: the last stage's goal is not looked at.
    load_board_text("ItemTable = { [CAT_STAMP] = { {11} } }\nSquareTable = { { { START, GOAL CAT_STAMP 1 } } }");
    EXPECT_EQ(inherit([](int, int) { return true; }, 1, 1).points, 0);
}

TEST(Sugoroku, MassStatesShowOnePageAndTheNextRoundsFirstPage) {
    load_board_text(kBoard);
    const std::string page = mass_states({3, 1, 0, 0}, 0);
    EXPECT_EQ(page.substr(0, 16), "0:0:4,1:0:6,2:2:");
    EXPECT_EQ(page.back(), ',');
    // Offset 1 on the last page: page 0 of round 1, whose first square is the one after the START.
    EXPECT_EQ(mass_states({3, 1, 0, 0}, 1).substr(0, 18), "0:0:3,1:0:2,2:2:0,");
    EXPECT_EQ(mass_states({9, 0, 0, 0}, 0), "");
}

TEST(Sugoroku, TheReaderTakesOnlyWellFormedTopLevelTables) {
    struct Case {
        const char* what;
        std::string text;
        bool loaded;
        int squares;  // of stage 0 page 0
    } const cases[] = {
        {"table at the file start", "ItemTable={}\nSquareTable={{{START GOAL}}}", true, 2},
        {"indented table", " ItemTable={}\n SquareTable={{{START}}}", false, 0},
        {"name prefix of a longer word", "ItemTableX = {}\nItemTable = {}\nSquareTable = {{{START}}}", true, 1},
        {"comments between", "ItemTable --[[ a\nb ]] = {}\nSquareTable -- x\n= { { { START, --[[c]] NORMAL } } }", true, 2},
        {"a comment glued to a word", "ItemTable = {}\nSquareTable = {{{START--x\n NORMAL}}}", true, 1},
        {"a quoted string", "ItemTable = {}\nSquareTable = {{{\"START\"}}}", false, 0},
        {"a record field", "ItemTable = {}\nSquareTable = {{{a = START}}}", false, 0},
        {"no closing brace", "ItemTable = {}\nSquareTable = {{{START}}", false, 0},
        {"nesting deeper than any board", "ItemTable = {}\nSquareTable = " + std::string(5000, '{'), false, 0},
        {"an unknown square is skipped", "ItemTable = {}\nSquareTable = {{{START, BOGUS, GOAL}}}", true, 2},
        {"a square followed by a non-category word", "ItemTable={}\nSquareTable={{{START NORMAL 3 GOAL}}}", true, 3},
    };
    for (const Case& c : cases) {
        load_board_text(c.text);
        EXPECT_EQ(loaded(), c.loaded) << c.what;
        EXPECT_EQ(square_count(0, 0, 0), c.squares) << c.what;
    }
    // A last stage whose first page is empty: later rounds count no squares there, and no walk hangs.
    load_board_text("ItemTable = {}\nSquareTable = { { {}, {NORMAL, GOAL} } }");
    EXPECT_EQ(square_count(0, 0, 1), 0);
    EXPECT_EQ(points_of(pos_of_points(1000)), 1000);
}

TEST(Sugoroku, CountryIndexAndSquareNames) {
    const std::pair<const char*, int> cases[] = {{"AUS", 1}, {"CHN", 2}, {"SGP", 3}, {"IDN", 4}, {"JPN", 5},
                                                 {"HKG", 6}, {"PHL", 7}, {"jpn", 8}, {"", 8},   {"JPNX", 8}};
    for (const auto& [code, index] : cases) EXPECT_EQ(country_index(code), index) << code;
    EXPECT_STREQ(square_name(kBigStamp), "BIG_STAMP");
    EXPECT_STREQ(square_name(7), "?");
}

}  // namespace
}  // namespace vl::sugoroku
