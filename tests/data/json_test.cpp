/*
 * Pins down what the JSON reader accepts beyond strict JSON, what it refuses and what it still
 * hands back on failure. The tests go through parse(), which reads one value from the start of the
 * text and returns it with the success flag and the stop position.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/json.h"
#include "fixtures/temp_dir.h"

namespace {

struct Parsed {
    vl::JVal v;
    bool ok;
    uint64_t pos;
};

Parsed parse(const std::string& text) {
    vl::JParse p{text};
    vl::JVal v = p.value(0);
    // Braced initialisers run left to right, and ok and pos mean something only once value() has
    // run.
    return {std::move(v), p.ok, p.pos};
}

TEST(JsonReader, LenientSeparators) {
    Parsed o = parse("{\"a\": 1 \"b\": \"x\",}");
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.v.kind, vl::JVal::kObject);
    ASSERT_EQ(o.v.members.size(), 2u);
    EXPECT_EQ(o.v.members[0].first, "a");
    EXPECT_EQ(o.v.members[0].second.number, 1);
    EXPECT_EQ(o.v.members[1].second.text, "x");

    Parsed a = parse("[1 2]");
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(a.v.items.size(), 2u);
    // The minus ends the first number and starts the second, so no separator is needed.
    Parsed b = parse("[1-2]");
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.v.items.size(), 2u);
    EXPECT_EQ(b.v.items[1].number, -2);

    for (const char* bad : {"[1,,2]", "[,1]", "[1", "{\"a\" 1}", "{1: 2}", "", "  \n\t "})
        EXPECT_FALSE(parse(bad).ok) << bad;
}

TEST(JsonReader, LiteralsAndNumbers) {
    Parsed p = parse("[true, false, null, -0.5e1, 0x10]");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.v.items.size(), 5u);
    // true and false give the same kind as null, so a caller cannot tell them apart.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.v.items[i].kind, vl::JVal::kNull);
    EXPECT_EQ(p.v.items[3].number, -5);
    EXPECT_EQ(p.v.items[4].number, 16) << "whatever strtod takes";
    EXPECT_FALSE(parse("{\"a\": tru}").ok);
    EXPECT_FALSE(parse("{\"a\": nullx}").ok) << "fails at the x, after the literal";
    for (const char* lone : {"-", "[-]", "[1, -, 2]", "{\"a\": -}"}) EXPECT_FALSE(parse(lone).ok) << lone;
}

TEST(JsonReader, Escapes) {
    struct Case {
        const char* json;
        std::string want;
        bool ok;
    };
    // The surrogate pair joins into one four-byte character, while a lone half is written as three
    // bytes. An escape short of four digits keeps its "u" as plain text. Unclosed strings fail but
    // still return what was read.
    const Case cases[] = {
        {R"("\u00e9")", "\xC3\xA9", true},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", true},
        {R"("\ud83d")", "\xED\xA0\xBD", true},
        {R"("\b\x\/\\\"\n\t\r\f")", std::string("\bx/\\\"\n\t\r\f"), true},
        {R"("\u12")", "u12", true},
        {R"("\u0041x")", "Ax", true},
        {"\"a\\", "a\\", false},
        {"\"open", "open", false},
        {"\"raw \x01 \xE6\x97\xA5\"", "raw \x01 \xE6\x97\xA5", true},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.json);
        EXPECT_EQ(p.ok, c.ok) << c.json;
        EXPECT_EQ(p.v.text, c.want) << c.json;
    }
}

TEST(JsonReader, DepthLimitAndTrailingText) {
    const std::string ok32 = std::string(32, '[') + "1" + std::string(32, ']');
    const std::string bad33 = std::string(33, '[') + "1" + std::string(33, ']');
    EXPECT_TRUE(parse(ok32).ok);
    EXPECT_FALSE(parse(bad33).ok);
    Parsed p = parse("{\"id\": \"x\"} and more words");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.v.member("id")->text, "x");
    // The object takes 11 characters, so pos is the first one after its closing brace.
    EXPECT_EQ(p.pos, 11u);
}

TEST(JsonReader, FirstDuplicateMemberWinsAndReadText) {
    Parsed p = parse(R"({"k": 1, "k": 2})");
    ASSERT_EQ(p.v.members.size(), 2u);
    EXPECT_EQ(p.v.member("k")->number, 1);
    EXPECT_EQ(p.v.member("missing"), nullptr);
    vl::test::TempDir dir;
    // The explicit length keeps the zero byte, which would otherwise end the text at "a".
    vl::test::write_text(dir.file("m.json"), std::string("a\0b", 3));
    EXPECT_EQ(vl::read_text(dir.file("m.json")), std::string("a\0b", 3));
    EXPECT_EQ(vl::read_text(dir.file("none.json")), "");
}

}  // namespace
