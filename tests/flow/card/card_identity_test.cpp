// The card's identities: generated access codes, chip ids and the grouped display form.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "flow/card/card_identity.h"

namespace vl {
namespace {

TEST(CardIdentity, RandomAccessCodesAreValidAndNeverStartWithZero) {
    std::set<std::string> seen;
    std::set<char> first_digits;
    for (int i = 0; i < 2000; ++i) {
        const std::string code = random_access_code();
        ASSERT_TRUE(valid_access_code(code)) << code;
        ASSERT_NE(code[0], '0') << code;
        first_digits.insert(code[0]);
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 2000u);          // no repeats: each call draws a new seed
    EXPECT_EQ(first_digits.size(), 9u);     // every first digit 1..9 turns up
}

TEST(CardIdentity, ChipIdIsAFixedHashOfTheCode) {
    // Fixed values: chip ids already handed to servers and saved lists must never change.
    EXPECT_EQ(chip_id_for(""), "VL4F524C594E2D31");
    EXPECT_EQ(chip_id_for(default_access_code()), chip_id_for("58316209475831620947"));
    const std::string a = chip_id_for("58316209475831620947");
    const std::string b = chip_id_for("58316209475831620948");
    EXPECT_NE(a, b);
    for (const std::string& id : {a, b, chip_id_for("any text at all")}) {
        ASSERT_EQ(id.size(), 16u);
        EXPECT_EQ(id.substr(0, 2), "VL");
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF", 2), std::string::npos) << id;
    }
}

TEST(CardIdentity, ChipIdMatchesTheHashComputedByHand) {
    // One byte: (start ^ 'A') * prime, low 56 bits.
    const unsigned long long h = (0x564F524C594E2D31ull ^ 'A') * 0x100000001B3ull;
    char expected[24];
    std::snprintf(expected, sizeof expected, "VL%014llX", h & 0x00FFFFFFFFFFFFFFull);
    EXPECT_EQ(chip_id_for("A"), expected);
}

TEST(CardIdentity, GroupedFormPutsABlankBeforeEveryFourthByte) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"1", "1"},
        {"1234", "1234"},
        {"12345", "1234 5"},
        {"58316209475831620947", "5831 6209 4758 3162 0947"},
    };
    for (const auto& c : cases) EXPECT_EQ(group_access_code(c.in), c.out) << c.in;
    EXPECT_EQ(group_access_code(default_access_code()).size(), 24u);
}

}  // namespace
}  // namespace vl
