// The small JSON reader's leniencies and its exact error texts and offsets, and the string writer.
#include <gtest/gtest.h>

#include <cmath>

#include "service/mj.h"

namespace vl {
namespace {

TEST(SmallJson, ErrorsSayWhatAndWhere) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "value expected at byte 0"},
        {"   ", "value expected at byte 3"},
        {"[1,2,]", "bad value at byte 5"},
        {"{\"a\":1,}", "string expected at byte 7"},
        {"[1 2]", "',' or ']' expected at byte 3"},
        {"{\"a\" 1}", "':' expected at byte 5"},
        {"{\"a\":1 2}", "',' or '}' expected at byte 7"},
        {"[true x]", "',' or ']' expected at byte 6"},
        {"[truex]", "',' or ']' expected at byte 5"},
        {"tru", "bad value at byte 0"},
        {"[" + std::string(70, '7') + "]", "',' or ']' expected at byte 65"},
        {"\"ab\\", "unterminated escape at byte 4"},
        {"\"ab", "unterminated string at byte 3"},
        {"\"\\u12\"", "short \\u escape at byte 3"},
        {"\"\\u12G4\"", "bad \\u escape at byte 5"},
        {std::string(65, '[') + std::string(65, ']'), "nested too deep at byte 64"},
    };
    for (const auto& c : cases) {
        mj::Value v;
        std::string error;
        EXPECT_FALSE(mj::parse(c.text, v, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // The limit from both sides: with 65 brackets the last opening one, at byte 64, is refused,
    // while 64 pass. The null error pointer is allowed too.
    mj::Value deep;
    EXPECT_TRUE(mj::parse(std::string(64, '[') + std::string(64, ']'), deep, nullptr)) << "64 levels are read";
}

TEST(SmallJson, ReadsTheFirstValueLeniently) {
    mj::Value v;
    // At the top level reading stops after the word, so the x does no harm. Inside an array the
    // same text fails, because a comma or bracket must follow.
    ASSERT_TRUE(mj::parse("truex", v, nullptr));
    EXPECT_EQ(v.kind, mj::Value::Bool);
    EXPECT_TRUE(v.boolean);
    ASSERT_TRUE(mj::parse("{\"a\":1} [2]", v, nullptr)) << "what follows the first value is ignored";
    EXPECT_EQ(v.kind, mj::Value::Object);

    // JSON itself forbids these three spellings; the reader takes them as numbers.
    for (const auto& [text, number] : std::vector<std::pair<std::string, double>>{{"+1", 1}, {"0x10", 16}, {".5", 0.5}}) {
        ASSERT_TRUE(mj::parse(text, v, nullptr)) << text;
        EXPECT_EQ(v.kind, mj::Value::Number);
        EXPECT_EQ(v.number, number) << text;
    }
    // NaN is not equal to itself, so this case cannot join the comparison loop above.
    ASSERT_TRUE(mj::parse("nan", v, nullptr));
    EXPECT_TRUE(std::isnan(v.number));

    ASSERT_TRUE(mj::parse("{\"k\":1,\"k\":\"two\"}", v, nullptr));
    ASSERT_EQ(v.members.size(), 2u) << "duplicate names are kept in order";
    // The lookup settles on the first member with the name and then checks its kind; it does not
    // go on to the second "k", which is a string.
    EXPECT_EQ(mj::member(v, "k", mj::Value::Number)->number, 1);
    EXPECT_EQ(mj::member(v, "k", mj::Value::String), nullptr) << "the first member counts, and it is no string";
}

TEST(SmallJson, DecodesEscapesAndSurrogates) {
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
        {"\"\\uD83D\"", "\xED\xA0\xBD"},
        {"\"\\uD83D\\u0041\"", "\xEF\xBF\xBD"},
        {"\"\\q\\/\\b\\f\"", "q/\b\f"},
        {"\"\\u00e9\"", "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        mj::Value v;
        ASSERT_TRUE(mj::parse(c.text, v, nullptr)) << c.text;
        EXPECT_EQ(v.text, c.bytes) << c.text;
    }
}

TEST(SmallJson, QuoteEscapesControlBytesOnly) {
    EXPECT_EQ(mj::quote(std::string("\"\\\t\n\r\x01\x0c/\xC3\xA9", 10)), "\"\\\"\\\\\\t\\n\\r\\u0001\\u000c/\xC3\xA9\"");
    EXPECT_EQ(mj::quote(""), "\"\"");
    mj::Value v;
    // The backslash before the b would come back as a backspace if quote left it single.
    const std::string text = std::string("a\x01\"\\b\n", 6);
    ASSERT_TRUE(mj::parse(mj::quote(text), v, nullptr));
    EXPECT_EQ(v.text, text) << "quote and parse round-trip";
}

}  // namespace
}  // namespace vl
