/*
 * Runs the card's JSON parser over short texts and checks the value, the error text and the byte
 * offset at which it stopped. The tests go through one helper that starts a new parser at nesting
 * depth 0 and copies its state out. The parser reads a single value and leaves what follows it
 * alone, so trailing text is no error. The tables pin down both what is refused and the loose
 * forms that are let through.
 */
#include <gtest/gtest.h>

#include <string>

#include "flow/card/card_parse.h"

namespace vl::card_parse {
namespace {

struct Parsed {
    bool ok = false;
    J value;
    std::string error;
    long offset = 0;
};

// The parser walks pointers into text, so the offset is its position less the start, in bytes. It
// is set after a success as well.
Parsed parse(const std::string& text) {
    Parsed r;
    Parser p(text.data(), text.data() + text.size());
    r.ok = p.value(r.value, 0);
    r.error = p.error;
    r.offset = p.p - text.data();
    return r;
}

TEST(CardParse, ErrorsNameTheFirstFaultAndWhereParsingStopped) {
    struct Case {
        std::string text;
        const char* error;
        long offset;
    };
    const Case cases[] = {
        {"", "value expected", 0},
        {"{", "string expected", 1},
        {"{\"a\": 1,}", "string expected", 8},
        {"[1,]", "unexpected character", 3},
        {"[1 2]", "',' or ']' expected", 3},
        {"{\"a\" 1}", "':' expected", 5},
        {"{\"a\": 1 \"b\"}", "',' or '}' expected", 8},
        {"\"abc", "unterminated string", 4},
        {"\"\\x\"", "bad escape", 2},
        {"\"\\", "bad escape", 2},
        {"\"\\u12", "short \\u escape", 3},
        {"\"\\u12G4\"", "bad \\u escape", 3},
        {std::string(65, '[') + "1" + std::string(65, ']'), "too deep", 65},
    };
    for (const Case& c : cases) {
        const Parsed r = parse(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.offset, c.offset) << c.text;
    }
    EXPECT_TRUE(parse(std::string(64, '[') + "1" + std::string(64, ']')).ok) << "64 levels are allowed";
}

TEST(CardParse, LenientFormsAreAccepted) {
    struct Case {
        const char* text;
        int kind;
        double n;
    };
    const Case cases[] = {
        {"+5", J::kNumber, 5}, {"-", J::kNumber, 0}, {"1e3", J::kNumber, 1000}, {" 12,", J::kNumber, 12},
        {"truex", J::kBool, 1}, {"null", J::kNull, 0}, {"{} trailing", J::kObject, 0},
    };
    for (const Case& c : cases) {
        const Parsed r = parse(c.text);
        ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
        EXPECT_EQ(r.value.kind, c.kind) << c.text;
        // Only numbers compare n; for the other kinds the table's n is a filler.
        if (c.kind == J::kNumber) EXPECT_EQ(r.value.n, c.n) << c.text;
        if (c.kind == J::kBool) EXPECT_TRUE(r.value.b) << c.text;
    }
    EXPECT_FALSE(parse("tru").ok) << "a literal needs all its bytes";
}

TEST(CardParse, StringsKeepRawBytesAndDecodeEscapes) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    // The pair d83d de00 joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8. A
    // high half alone is kept as three bytes instead of being refused. The literal before the A is
    // split because \xA9A would read as one hex escape.
    const Case cases[] = {
        {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
        {"\"\\ud83d\"", "\xED\xA0\xBD"},
        {"\"\\u00e9\\u0041\\u20AC\"", "\xC3\xA9" "A\xE2\x82\xAC"},
        {"\"a\tb\nc\"", "a\tb\nc"},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
    };
    for (const Case& c : cases) {
        const Parsed r = parse(c.text);
        ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
        EXPECT_EQ(r.value.s, c.bytes) << c.text;
    }
}

TEST(CardParse, ObjectsKeepDuplicateKeysInTextOrder) {
    // The two k entries stay at indexes 0 and 2 with x between them, so get finds the 1 and the
    // later 2 is reached by index alone.
    const Parsed r = parse("{\"k\": 1, \"x\": [true, false, null], \"k\": 2}");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.o.size(), 3u);
    EXPECT_EQ(r.value.o[2].key, "k");
    EXPECT_EQ(r.value.o[2].value.n, 2);
    EXPECT_EQ(r.value.get("k")->n, 1) << "lookups take the first";
    EXPECT_EQ(r.value.get("x")->a.size(), 3u);
}

}  // namespace
}  // namespace vl::card_parse
