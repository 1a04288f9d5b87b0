/*
 * Checks ASCII case conversion and the integer reader against fixed inputs, mostly at the edges:
 * neighbours of the letter ranges, bytes above 127, and numbers around the 32-bit limits.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/text.h"

namespace {

TEST(AsciiCase, OnlyTheLettersAToZChange) {
    // The bytes around the letter ranges, and UTF-8 and Latin-1 bytes, stay as they are.
    const std::string mixed = std::string("@AZ[`az{09_-\xC3\x89\xE9", 16);
    // The length 16 takes in the literal's closing NUL, so a zero byte must survive as well.
    EXPECT_EQ(vl::ascii_lower(mixed), std::string("@az[`az{09_-\xC3\x89\xE9", 16));
    EXPECT_EQ(vl::ascii_upper(mixed), std::string("@AZ[`AZ{09_-\xC3\x89\xE9", 16));
    EXPECT_EQ(vl::ascii_lower('Q'), 'q');
    EXPECT_EQ(vl::ascii_upper('q'), 'Q');
    EXPECT_EQ(vl::ascii_lower('\xC9'), '\xC9');
    EXPECT_EQ(vl::ascii_lower(std::string()), "");
}

TEST(SaturatedAtoi, ReadsAsAtoiAndSaturates) {
    // Reading stops at the first character that does not fit: "0x1F" gives 0 from its leading
    // zero, and "+ 3" gives 0 because a sign must touch its digits.
    const std::pair<const char*, int32_t> cases[] = {
        {"42", 42},
        {" \t\n-17x", -17},
        {"+8", 8},
        {"0x1F", 0},
        {"", 0},
        {"-", 0},
        {"+ 3", 0},
        {"abc", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(vl::saturated_atoi(text), want) << text;
        EXPECT_EQ(vl::saturated_atoi(std::string(text)), want) << text;
    }
}

}  // namespace
