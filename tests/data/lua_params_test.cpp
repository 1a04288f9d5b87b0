/*
 * Tests the readers that pull numbers out of Lua parameter files by searching the text, without
 * running it as Lua. The basic step is the number scan of numbers_in; the tests after it cover
 * named values, tables, environment blocks, pivots, car colours and signboard patterns. Several
 * rows fix how loosely names and braces are matched, since the results depend on where in the text
 * a search first hits. The file readers report failure through a flag, an empty list or a count,
 * and write no message.
 */
#include <gtest/gtest.h>

#include "data/lua_params.h"
#include "fixtures/temp_dir.h"

using vl::test::TempDir;

namespace {

class LuaParams : public ::testing::Test {
protected:
    // Writes the text to a fresh file and answers its path.
    std::string file(const std::string& text) {
        // The counter gives each text its own file, so a test can hold several at once and no call
        // overwrites an earlier one.
        const std::string path = dir_.file("p" + std::to_string(n_++) + ".lua");
        vl::test::write_text(path, text);
        return path;
    }
    TempDir dir_;
    int n_ = 0;
};

TEST(NumbersIn, NumberStartsAndConversions) {
    // A minus counts only when a number follows directly: in "--5" the first is passed over and
    // the second gives -5. In "1..2" the first number takes one dot and the second starts at the
    // other, giving 1 and 0.2. A dangling "e" is dropped, and a zero byte ends the scan.
    struct Case {
        std::string text;
        std::vector<float> want;
    } cases[] = {
        {"LIGHT2 = {1.5, -3, .25}", {2, 1.5f, -3, 0.25f}},  // digits inside names count
        {"x2 = -.5, 1e2", {2, -0.5f, 100}},
        {"a-b", {}},
        {"+5", {5}},  // the plus sign is skipped, the digit starts
        {"--5", {-5}},
        {"-.x .e -", {}},
        {"1e 2E-1", {1, 0.2f}},
        {"0x10", {16}},  // the C conversion takes hexadecimal
        {std::string("1 \0 2", 5), {1}},
        {"1..2", {1, 0.2f}},
    };
    for (const Case& c : cases) EXPECT_EQ(vl::numbers_in(c.text), c.want) << c.text;
    // The value 0.1 differs between float and double, so this fails if the conversion goes through
    // float.
    EXPECT_EQ(vl::doubles_in("0.1 -2"), (std::vector<double>{0.1, -2.0}));
    // The conversion stops at the end of the given text, not at the end of the memory behind it.
    const std::string digits = "12345";
    // The view covers "12" but "345" follows directly in memory with no terminator between, so
    // reading on would give 12345.
    EXPECT_EQ(vl::numbers_in(std::string_view(digits).substr(0, 2)), std::vector<float>{12});
}

TEST_F(LuaParams, NumberAssignment) {
    // After the name only white space may come before "=", so SCALE_MAX is passed over and the
    // search goes on to SCALE. Line breaks count as white space on both sides of the sign. A match
    // inside a "--" comment does not count.
    struct Case {
        std::string text;
        bool ok;
        float want;
    } cases[] = {
        {"SCALE_MAX = 4\nSCALE = 2\n", true, 2},
        {"MAX_SCALE = 3\n", true, 3},  // no word boundary on the left
        {"-- SCALE = 5\nX = 1\n", false, 0},
        {"SCALE\t =\n\n   7", true, 7},
        {"SCALE = abc", false, 0},
        {"SCALE = " + std::string(40, ' ') + "9", false, 0},  // only 32 characters after "="
        {"", false, 0},
    };
    for (const Case& c : cases) {
        float v = -1;
        EXPECT_EQ(vl::read_lua_number(file(c.text), "SCALE", v), c.ok) << c.text;
        // The value is compared only on success.
        if (c.ok) {
            EXPECT_EQ(v, c.want) << c.text;
        }
    }
    float v = -1;
    EXPECT_FALSE(vl::read_lua_number(dir_.file("missing.lua"), "SCALE", v));
}

TEST_F(LuaParams, TablesAndBlocks) {
    // The table reader stops at the first closing brace, the block reader at the one matching the
    // first opening brace: "{ {1, 2}, {3} }" gives 1, 2 and 1, 2, 3. Unlike the number reader,
    // both want no letter, dot or underscore before the name. The block reader takes the next
    // opening brace even when it belongs to another name, as with U.
    struct Case {
        std::string text;
        std::vector<float> table, block;
    } cases[] = {
        {"T = { {1, 2}, {3} }", {1, 2}, {1, 2, 3}},
        {"XT = {9}\na.T = {9}\n_T = {9}\nT = {1}", {1}, {1}},
        {"-- T = {5}\nT = {6}", {6}, {6}},
        {"T = 5", {}, {}},
        {"T = 5 }\nU = {7}", {}, {7}},
        {"T\t= {}", {}, {}},
        {"\xE9T = {4}", {4}, {4}},  // a byte outside ASCII is no letter
    };
    for (const Case& c : cases) {
        const std::string path = file(c.text);
        EXPECT_EQ(vl::read_lua_table(path, "T"), c.table) << c.text;
        EXPECT_EQ(vl::read_lua_block(path, "T"), c.block) << c.text;
    }
}

// A car colour file: entries with a name, three RGBA colours and four scalars.
std::string colour_entry(const std::string& name, int base, bool lists = true) {
    std::string s = "{\n\tname = \"" + name + "\",\n";
    if (lists) {
        s += "\tListVec4 = {\n";
        for (int c = 0; c < 3; ++c) {
            s += "\t\t{";
            for (int i = 0; i < 4; ++i) s += std::to_string(base + c * 4 + i) + (i < 3 ? ", " : "");
            s += "},\n";
        }
        s += "\t},\n\tListFloat = { " + std::to_string(base + 100) + ", 0.5, 2, 3 },\n";
    }
    return s + "},\n";
}

// Broken text gives the default without a word: the caller decides on its fallback; nothing is read past
// the text.
TEST_F(LuaParams, BrokenTextGivesDefaultsSilently) {
    const std::string unbalanced = file("T = { {1, 2}, {3}\n");
    // 1e39 is beyond the largest float, about 3.4e38. One such number makes the whole table come
    // back empty, the valid 1 included.
    const std::string huge = file("T = {1, 1e39}\nSCALE = 1e39\n");
    const std::string night = file("night = { environment = {5, 6, 7, 8\n");
    // Type 3 is asked for and neither name matches, so the search has to run into the unclosed
    // quote at the end.
    const std::string open_string = file("{ name = \"type1\", ListVec4 = {1} }\n{ name = \"type2 }\n");
    // Sixty characters end inside the second colour, after "4, 5, 6,", so the name is found but
    // its lists are cut off.
    const std::string open_colour = file(colour_entry("type1", 0).substr(0, 60));
    const std::string huge_pivot = file("{ 1, 1e39, 3 }, -- GATE_A\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(vl::read_lua_block(unbalanced, "T"), std::vector<float>{});
    EXPECT_EQ(vl::read_lua_table(huge, "T"), std::vector<float>{});
    // The outputs start with marks such as 5, 9 and 7, so the checks can see that a refused read
    // left them alone.
    float v = 5;
    EXPECT_FALSE(vl::read_lua_number(huge, "SCALE", v));
    EXPECT_EQ(v, 5);
    float env[4] = {9, 9, 9, 9};
    EXPECT_FALSE(vl::read_env_param(night, true, env));
    EXPECT_EQ(env[0], 9);
    EXPECT_FALSE(vl::read_car_color(open_string, 3).found);
    EXPECT_FALSE(vl::read_car_color(open_colour, 1).found);
    float pivot[3] = {7, 7, 7};
    EXPECT_FALSE(vl::read_pivot(huge_pivot, "GATE_A", pivot));
    EXPECT_EQ(pivot[0], 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LuaParams, EnvironmentBlock) {
    // The name matches as a mere prefix, so "nightly" is taken for night, and the next environment
    // after it is the one of day. Of its five numbers the first four are used. The commented line
    // does not count, or the answer would be zeros.
    const std::string path = file("-- night = { environment = {0, 0, 0, 0} }\n"
                                  "nightly = true\n"
                                  "day = { environment = { 1, 2, 3, 4, 5 } }\n"
                                  "night = { environment = { 5, 6, 7, 8 } }\n");
    float out[4] = {};
    ASSERT_TRUE(vl::read_env_param(path, true, out));
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 2, 3, 4})) << "night first seen in nightly";
    ASSERT_TRUE(vl::read_env_param(path, false, out));
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 2, 3, 4}));
    // Fewer than four numbers is a failure, and so is an environment without day or night before
    // it.
    EXPECT_FALSE(vl::read_env_param(file("day = { environment = {1, 2, 3} }"), false, out));
    EXPECT_FALSE(vl::read_env_param(file("environment = {1, 2, 3, 4}"), false, out));
}

TEST_F(LuaParams, PivotByComment) {
    // The object name is the comment text with blanks, tabs and the carriage return trimmed, and
    // it must match whole: GATE finds nothing, and GATE_AB is not taken for GATE_A.
    const std::string path = file("{ 9, 9, 9 },\n"
                                  "{ 1.0, 2.0, 3.0 }, -- GATE_A \r\n"
                                  "{ 4, 5, 6 }, --\tGATE_B\n"
                                  "{ 4, 5 }, -- GATE_C\n"
                                  "{ 7, 8, 9 }, -- GATE_C\n"
                                  "{ 1, 1, 1 }, -- GATE_AB\n");
    struct Case {
        const char* object;
        bool ok;
        std::vector<float> want;
    } cases[] = {
        {"GATE_A", true, {1, 2, 3}},
        {"GATE_B", true, {4, 5, 6}},
        {"GATE_C", false, {}},  // only the first line of that name counts
        {"GATE", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        float out[3] = {};
        EXPECT_EQ(vl::read_pivot(path, c.object, out), c.ok) << c.object;
        if (c.ok) {
            EXPECT_EQ(std::vector<float>(out, out + 3), c.want) << c.object;
        }
    }
    float out[3];
    EXPECT_FALSE(vl::read_pivot(dir_.file("none.lua"), "GATE_A", out));
}

TEST_F(LuaParams, CarColourEntries) {
    // type22 stands before type2 on purpose: a search that took type2 as a prefix would return 200
    // instead of 20.
    const std::string path = file("Colors = {\n" + colour_entry("type22", 200) + colour_entry("type2", 20) +
                                  colour_entry("type3", 0, false) + colour_entry("type4", 40) + "}\n");
    const vl::CarColor two = vl::read_car_color(path, 2);
    ASSERT_TRUE(two.found);
    EXPECT_EQ(two.colours[0], 20);
    // Index 11 is the fourth component of the third colour: 20 + 2 * 4 + 3 = 31.
    EXPECT_EQ(two.colours[11], 31);
    EXPECT_EQ(two.scalars[0], 120);
    EXPECT_EQ(two.scalars[3], 3);
    EXPECT_EQ(vl::read_car_color(path, 22).colours[0], 200);
    const vl::CarColor three = vl::read_car_color(path, 3);
    EXPECT_TRUE(three.found);
    EXPECT_EQ(three.colours[0], 40) << "an entry without lists takes the next entry's";

    const vl::CarColor none = vl::read_car_color(path, 5);
    // A failed look-up must equal a default-built CarColor, so callers may use the result without
    // testing found. The two literal checks below pin the defaults themselves.
    const vl::CarColor defaults;
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.colours, defaults.colours);
    EXPECT_EQ(none.scalars, defaults.scalars);
    EXPECT_EQ(defaults.colours[8], 1.0f);
    EXPECT_EQ(defaults.scalars[2], 10.0f);
}

TEST_F(LuaParams, SignboardPatterns) {
    // Pattern 0 ends the list, so the pair 4, 6 behind it is not read. Fractions are cut, not
    // rounded: 2.9 and 7.5 give 2 and 7. A pattern without a frequency is dropped.
    struct Case {
        std::string text;
        int capacity;
        std::vector<std::pair<int, int>> want;
    } cases[] = {
        {"PATTERN = 3, FREQUENCY = 10\nPATTERN = 0, FREQUENCY = 5\nPATTERN = 4, FREQUENCY = 6", 8, {{3, 10}}},
        {"PATTERN = 1 FREQUENCY = 2 PATTERN = 3 FREQUENCY = 4 PATTERN = 5 FREQUENCY = 6", 2, {{1, 2}, {3, 4}}},
        {"PATTERN = 2.9 FREQUENCY = 7.5", 8, {{2, 7}}},
        {"PATTERN = 1 FREQUENCY = 2 PATTERN = 5", 8, {{1, 2}}},
        {"PATTERN = 1 FREQUENCY = 2 PATTERN = 3e9 FREQUENCY = 4", 8, {{1, 2}}},  // beyond an int: the end
        {"PATTERN = 1 FREQUENCY = 2", 0, {}},
        {"FREQUENCY = 2", 8, {}},
    };
    for (const Case& c : cases) {
        // Eight elements match the largest capacity in the rows; a row with more needs larger
        // arrays.
        int patterns[8] = {}, frequencies[8] = {};
        const int n = vl::read_kanban_param(file(c.text), patterns, frequencies, c.capacity);
        // This must stop the test on a mismatch, because n is the bound for indexing want below.
        ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.text;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(patterns[i], c.want[i].first) << c.text;
            EXPECT_EQ(frequencies[i], c.want[i].second) << c.text;
        }
    }
}

}  // namespace
