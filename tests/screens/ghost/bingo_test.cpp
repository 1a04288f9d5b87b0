// The bingo card movie's squares and lines from the acquired numbers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "flow/card/menu_session.h"
#include "screens/ghost/bingo.h"

namespace vl {
namespace {

// Numbers 1..25 in reading order with the centre square free.
FlowContext card() {
    FlowContext ctx;
    for (int s = 0; s < 25; ++s) ctx.bingo_card.push_back(s == 12 ? 0 : s + 1);
    return ctx;
}

std::vector<std::string> squares(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) out.push_back(item);
    return out;
}

std::vector<int> lines(std::initializer_list<int> complete) {
    std::vector<int> out(complete);
    out.resize(12, -1);
    return out;
}

TEST(BingoCard, ARowOfTheFreeCentreAndFourNumbers) {
    const FlowContext ctx = card();
    const std::vector<int> numbers = {11, 12, 14, 15};
    EXPECT_EQ(bingo_line_states(ctx, numbers), lines({2}));
    const std::vector<std::string> s = squares(bingo_square_states(ctx, numbers));
    ASSERT_EQ(s.size(), 25u);
    for (int i = 10; i < 15; ++i) EXPECT_EQ(s[size_t(i)], std::to_string(i) + ":2:4:0:0:100:0") << i;
    EXPECT_EQ(s[0], "0:1:1:1:0:100:0");   // closed on the border
    EXPECT_EQ(s[6], "6:4:1:7:0:100:0");   // closed inside
    EXPECT_EQ(s[24], "24:1:1:25:0:100:0");
}

TEST(BingoCard, WhichLineAnOpenSquareReports) {
    const FlowContext ctx = card();
    // Row 2 and the diagonal from the top-left: the centre reports the diagonal (7).
    std::vector<std::string> s = squares(bingo_square_states(ctx, {11, 12, 14, 15, 1, 7, 19, 25}));
    EXPECT_EQ(s[12], "12:2:4:0:7:100:0");
    EXPECT_EQ(s[10], "10:2:4:0:0:100:0");
    EXPECT_EQ(s[0], "0:2:4:0:7:100:0");
    EXPECT_EQ(bingo_line_states(ctx, {11, 12, 14, 15, 1, 7, 19, 25}), lines({2, 10}));
    // The diagonal from the top-right (5) and column 0 (6).
    s = squares(bingo_square_states(ctx, {5, 9, 17, 21, 1, 6, 11, 16}));
    EXPECT_EQ(s[4], "4:2:4:0:5:100:0");
    EXPECT_EQ(s[20], "20:2:4:0:5:100:0");
    EXPECT_EQ(s[5], "5:2:4:0:6:100:0");
    // Open on no complete line: acquired state 0, free state 2.
    s = squares(bingo_square_states(ctx, {1}));
    EXPECT_EQ(s[0], "0:0:0:0:0:100:0");
    EXPECT_EQ(s[12], "12:0:2:0:0:100:0");
}

TEST(BingoCard, AllOpenAndTooShort) {
    const FlowContext ctx = card();
    std::vector<int> all;
    for (int n = 1; n <= 25; ++n) all.push_back(n);
    EXPECT_EQ(bingo_line_states(ctx, all), lines({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    FlowContext short_card;
    short_card.bingo_card = {1, 2, 3};
    EXPECT_EQ(bingo_square_states(short_card, all), "");
    EXPECT_EQ(bingo_line_states(short_card, all), lines({}));
}

}  // namespace
}  // namespace vl
