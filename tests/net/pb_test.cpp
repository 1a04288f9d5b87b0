/*
 * Checks the protobuf wire format in both directions: what Writer appends is compared with
 * hand-written bytes, and Message parses such bytes or a Writer's output and is read back by field
 * number. Writer calls chain and collect in its bytes member, so a nested message is an inner
 * writer's bytes appended as a string. The result of parse and the fields it leaves are checked
 * apart, because a failed parse keeps what it read before the fault. Number reads take a fallback
 * for a field that is missing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/pb.h"

namespace vl::pb {
namespace {

// Appending one char at a time keeps zero bytes, which a plain string literal would end at.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += char(b);
    return out;
}

TEST(PbWriter, EncodesEachAppender) {
    struct Case {
        const char* what;
        Writer w;
        std::string expected;
    };
    std::vector<Case> cases;
    // The tag is field 1 << 3 | wire type 0 = 0x08. The low seven bits of 150 are 0x16, sent as
    // 0x96 with the continuation bit, and 150 >> 7 = 1 follows.
    cases.push_back({"varint 150", Writer().u(1, 150), bytes({0x08, 0x96, 0x01})});
    // Sign extension sets all 64 bits: nine groups of seven and one last bit make ten bytes.
    cases.push_back({"u of -1 is ten value bytes", Writer().u(1, uint64_t(int64_t(-1))),
                     bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})});
    cases.push_back({"zigzag -1", Writer().si(2, -1), bytes({0x10, 0x01})});
    cases.push_back({"zigzag 1", Writer().si(2, 1), bytes({0x10, 0x02})});
    // Zigzag maps INT64_MIN to UINT64_MAX, hence the same value bytes as for the plain -1 above.
    cases.push_back({"zigzag min", Writer().si(1, INT64_MIN),
                     bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})});
    cases.push_back({"length-delimited", Writer().s(3, "ab"), bytes({0x1A, 0x02, 'a', 'b'})});
    // Tag 4 << 3 | 5 = 0x25, then 0x3F800000 with the lowest byte first.
    cases.push_back({"float 1.0", Writer().f(4, 1.0f), bytes({0x25, 0x00, 0x00, 0x80, 0x3F})});
    // 16 << 3 = 128 no longer fits in seven bits. The value 0 is still written, not dropped as a
    // default.
    cases.push_back({"field 16 has a two-byte tag", Writer().u(16, 0), bytes({0x80, 0x01, 0x00})});
    cases.push_back({"nested writer", Writer().s(1, Writer().u(2, 3).bytes), bytes({0x0A, 0x02, 0x10, 0x03})});
    for (const Case& c : cases) EXPECT_EQ(c.w.bytes, c.expected) << c.what;
    EXPECT_TRUE(Writer().bytes.empty());
}

TEST(PbMessage, ParsesFieldsAndKeepsTheLastScalar) {
    Message m;
    ASSERT_TRUE(m.parse(bytes({0x08, 0x96, 0x01})));
    ASSERT_EQ(m.fields.size(), 1u);
    EXPECT_EQ(m.fields[0].number, 1);
    EXPECT_EQ(m.fields[0].wire, 0);
    EXPECT_EQ(m.fields[0].value, 150u);

    Writer w;
    // The explicit length 3 carries the zero byte into the string, and the signed value needs more
    // than 32 bits.
    w.u(4, 7).s(5, std::string("x\0y", 3)).u(4, 9).f(6, -2.5f).si(7, -1234567890123LL);
    ASSERT_TRUE(m.parse(w.bytes));
    EXPECT_EQ(m.u(4, 0), 9u) << "last occurrence wins";
    EXPECT_EQ(m.us(4), (std::vector<uint64_t>{7, 9}));
    EXPECT_EQ(m.s(5), std::string("x\0y", 3));
    EXPECT_EQ(m.f(6, 0), -2.5f);
    EXPECT_EQ(m.si(7, 0), -1234567890123LL);
    EXPECT_TRUE(m.has(5));
    EXPECT_FALSE(m.has(8));
    EXPECT_EQ(m.u(8, 42), 42u);
    EXPECT_EQ(m.s(8, "none"), "none");
    EXPECT_EQ(m.f(8, 1.5f), 1.5f);

    // Empty input is a valid message, and parsing it must clear the fields left by the parse
    // before.
    ASSERT_TRUE(m.parse(std::string()));
    EXPECT_TRUE(m.fields.empty());
}

TEST(PbMessage, SignedReadsFollowTheWireType) {
    Message m;
    ASSERT_TRUE(m.parse(Writer().si(2, -1).bytes));
    EXPECT_EQ(m.si(2, 0), -1);
    // The unsigned read gives the raw varint, the zigzag form 1 of -1; the reader has to know
    // which encoding the field uses.
    EXPECT_EQ(m.u(2, 0), 1u);
    ASSERT_TRUE(m.parse(Writer().s(3, "zz").bytes));
    // A field of the wrong wire type is treated differently by the two reads: si gives 0 and not
    // its fallback -1, while u gives its fallback 7.
    EXPECT_EQ(m.si(3, -1), 0) << "present only as bytes: zigzag of 0";
    EXPECT_EQ(m.u(3, 7), 7u);
    EXPECT_EQ(m.si(4, -5), -5);
}

TEST(PbMessage, VarintsAtTheirLimits) {
    struct Case {
        std::string input;
        bool ok;
        uint64_t value;
    };
    const Case cases[] = {
        {bytes({0x08, 0x00}), true, 0},
        {bytes({0x08, 0x7F}), true, 127},
        {bytes({0x08, 0x80, 0x01}), true, 128},
        // Ten bytes: of the last only bit 0 counts.
        {bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), true, UINT64_MAX},
        {bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), true, UINT64_MAX},
        {bytes({0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), true, 0},
        // A 10th byte that continues, or an input ending inside the varint.
        {bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x00}), false, 0},
        {bytes({0x08, 0x96}), false, 0},
        {bytes({0x88}), false, 0},
    };
    for (const Case& c : cases) {
        Message m;
        EXPECT_EQ(m.parse(c.input), c.ok) << testing::PrintToString(c.input);
        if (c.ok) {
            // The fallback 5 is none of the expected values, so a parse that succeeds but loses
            // the field still fails here.
            EXPECT_EQ(m.u(1, 5), c.value);
        }
    }
}

TEST(PbMessage, RefusesMalformedInputKeepingEarlierFields) {
    struct Case {
        const char* what;
        std::string input;
        bool ok;
        size_t kept;
    };
    // The skipped fixed64 leaves no entry, so three fields on the wire keep two. The huge length
    // is UINT64_MAX, which would wrap if added to a position. The negative field number comes from
    // the tag 0x40 << 28 = 2^34, and 2^34 >> 3 = 2^31 is the sign bit of an int32_t.
    const Case cases[] = {
        {"fixed64 between two varints is skipped", bytes({0x08, 0x01, 0x11, 1, 2, 3, 4, 5, 6, 7, 8, 0x18, 0x03}), true,
         2},
        {"fixed64 cut short", bytes({0x08, 0x01, 0x11, 1, 2, 3}), false, 1},
        {"length past the end", bytes({0x08, 0x01, 0x12, 0x05, 'a', 'b'}), false, 1},
        {"huge length", bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), false, 0},
        {"fixed32 cut short", bytes({0x08, 0x01, 0x15, 1, 2}), false, 1},
        {"field number 0", bytes({0x08, 0x01, 0x00, 0x01}), false, 1},
        {"field number negative as 32 bits", bytes({0x80, 0x80, 0x80, 0x80, 0x40, 0x00}), false, 0},
        {"start group", bytes({0x0B}), false, 0},
        {"end group", bytes({0x08, 0x01, 0x0C}), false, 1},
        {"reserved wire type 6", bytes({0x0E}), false, 0},
        {"reserved wire type 7", bytes({0x0F}), false, 0},
    };
    for (const Case& c : cases) {
        Message m;
        EXPECT_EQ(m.parse(c.input), c.ok) << c.what;
        EXPECT_EQ(m.fields.size(), c.kept) << c.what;
    }
}

TEST(PbMessage, PackedListsAndNestedMessages) {
    Message m;
    // 0x22 is field 4 as length-delimited, 0x20 the same field as a varint; 0x8E 0x02 is 14 + 2 *
    // 128 = 270. Both forms join one list in wire order.
    std::string input = bytes({0x22, 0x03, 0x03, 0x8E, 0x02, 0x20, 0x05});  // packed 3, 270, then a varint 5
    ASSERT_TRUE(m.parse(input));
    EXPECT_EQ(m.us(4), (std::vector<uint64_t>{3, 270, 5}));

    // A packed run that ends inside a varint stops there silently; fixed32 fields of the number are skipped.
    ASSERT_TRUE(m.parse(bytes({0x22, 0x03, 0x01, 0x02, 0x80, 0x25, 0, 0, 0, 0, 0x20, 0x07})));
    EXPECT_EQ(m.us(4), (std::vector<uint64_t>{1, 2, 7}));

    Writer inner1, inner2;
    inner1.u(1, 10);
    inner2.u(1, 20).s(2, "n");
    Writer outer;
    // Field 5 holds a good field 1, then a field 2 that claims nine bytes with none left. The
    // outer parse still succeeds, as the fault lies inside the payload.
    outer.s(3, inner1.bytes).u(1, 1).s(3, inner2.bytes).s(5, bytes({0x08, 0x01, 0x12, 0x09}));
    ASSERT_TRUE(m.parse(outer.bytes));
    EXPECT_EQ(m.m(3).u(1, 0), 20u);
    EXPECT_EQ(m.m(3).s(2), "n");
    const std::vector<Message> all = m.ms(3);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].u(1, 0), 10u);
    EXPECT_EQ(all[1].u(1, 0), 20u);
    EXPECT_EQ(m.ss(3), (std::vector<std::string>{inner1.bytes, inner2.bytes}));
    EXPECT_EQ(m.m(5).u(1, 0), 1u) << "a malformed nested message gives what was read before the fault";

    // A missing nested message reads as an empty one, so lookups can be chained without a check
    // and end at the fallback.
    const Message missing = m.m(9);
    EXPECT_TRUE(missing.fields.empty());
    EXPECT_EQ(missing.u(1, 3), 3u);
    EXPECT_EQ(missing.si(1, -3), -3);
    EXPECT_TRUE(m.ms(9).empty());
}

}  // namespace
}  // namespace vl::pb
