#include "data/xmd.h"

#include <gtest/gtest.h>

#include <random>

#include "fixtures/nud_writer.h"
#include "fixtures/nut_writer.h"
#include "fixtures/xmd_writer.h"
#include "fuzz/container_walk.h"

namespace vl {
namespace {

using test::Bytes;
using test::put32;

// A container of five entries built by hand: P = 8, so the offsets are at 16, the sizes at 48, the ids
// at 80, and the data from 112 on.
Bytes five_entry_container() {
    Bytes b;
    test::put_text(b, 0, std::string("XMD\0", 4));
    put32(b, 8, 3);
    put32(b, 12, 5);
    for (uint32_t i = 0; i < 5; ++i) {
        put32(b, 16 + 4 * i, 112 + 8 * i);
        put32(b, 48 + 4 * i, i + 1);
        put32(b, 80 + 4 * i, test::xmd_id(static_cast<uint16_t>(10 + i), static_cast<uint16_t>(i)));
    }
    b.resize(112 + 40, 0xAB);
    return b;
}

TEST(XmdReader, ReadsTablesPaddedToFourEntries) {
    const Bytes b = five_entry_container();
    ASSERT_TRUE(is_xmd(b));
    const std::vector<XmdEntry> e = xmd_entries(b);
    ASSERT_EQ(e.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(e[i].offset, 112 + 8 * i);
        EXPECT_EQ(e[i].size, i + 1);
        EXPECT_EQ(e[i].id, (i << 16) | (10 + i));
    }
    EXPECT_EQ(xmd_group_mask(e[0].id), 0u);  // id 10: no mask
    EXPECT_EQ(xmd_group_mask(e[3].id), 3u);
}

TEST(XmdReader, WithoutIdTableNumbersEntries) {
    Bytes b = five_entry_container();
    put32(b, 8, 1);
    const std::vector<XmdEntry> e = xmd_entries(b);
    ASSERT_EQ(e.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(e[i].id, i);
}

TEST(XmdReader, RefusesUnusableContainers) {
    struct Case {
        const char* what;
        uint64_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"fourth magic byte not zero", 0, 0x41444D58},  // "XMDA"
        {"flags without bit 0", 8, 2},
        {"entry count above 100,000", 12, 100001},
        {"last entry one byte past the end", 48 + 16, 9},
    };
    for (const Case& c : cases) {
        Bytes b = five_entry_container();
        put32(b, c.at, c.value);
        std::string why;
        EXPECT_TRUE(xmd_entries(b, &why).empty()) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    Bytes fits = five_entry_container();
    put32(fits, 48 + 16, 8);  // the last entry now ends exactly at the end of the file
    EXPECT_EQ(xmd_entries(fits).size(), 5u);

    Bytes xmda = five_entry_container();
    xmda[3] = 'A';
    EXPECT_TRUE(is_xmd(xmda));  // the quick test does not look at the fourth byte
    EXPECT_FALSE(is_xmd(Bytes(xmda.begin(), xmda.begin() + 15)));
    EXPECT_FALSE(is_xmd(test::to_bytes("XMZ\0aaaaaaaaaaaaaaaa")));

    Bytes none = five_entry_container();
    put32(none, 12, 0);
    EXPECT_TRUE(xmd_entries(none).empty());
}

TEST(XmdReader, TableCutShortReadsZeros) {
    // Three entries announced, but the file ends after the first offset: the missing values read as 0,
    // giving empty entries at offset 0.
    Bytes b;
    test::put_text(b, 0, std::string("XMD\0", 4));
    put32(b, 8, 3);
    put32(b, 12, 3);
    put32(b, 16, 12);
    const std::vector<XmdEntry> e = xmd_entries(b);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].offset, 12u);
    EXPECT_EQ(e[0].size, 0u);
    EXPECT_EQ(e[1].offset, 0u);
    EXPECT_EQ(e[2].id, 0u);  // the id table is cut off as well
}

TEST(XmdReader, UnpacksPlainAndGzipEntries) {
    Bytes big(100000);
    std::mt19937 rng(7);
    for (auto& x : big) x = static_cast<uint8_t>(rng());  // incompressible: the gzip entries stay large
    const std::vector<test::XmdItem> items = {
        {test::to_bytes("plain entry"), 1, false},
        {test::to_bytes("squeezed entry"), 2, true},
        {big, 3, true},
        {big, 4, true},
    };
    const Bytes file = test::make_xmd(items);
    const std::vector<XmdEntry> entries = xmd_entries(file);
    ASSERT_EQ(entries.size(), 4u);
    std::vector<std::vector<uint8_t>> out;
    ASSERT_TRUE(xmd_unpack(file, entries, out));
    ASSERT_EQ(out.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], items[i].bytes) << i;

    // A chosen subset comes back in the order asked.
    std::vector<std::vector<uint8_t>> two;
    ASSERT_TRUE(xmd_unpack(file, {entries[3], entries[0]}, two));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], big);
    EXPECT_EQ(two[1], items[0].bytes);

    // A damaged gzip entry leaves its slot empty; the others are unaffected.
    Bytes damaged = file;
    damaged[entries[1].offset + entries[1].size - 2] ^= 0xFF;  // inside the stream's length check
    std::vector<std::vector<uint8_t>> three;
    ASSERT_TRUE(xmd_unpack(damaged, {entries[0], entries[1], entries[2]}, three));
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], items[0].bytes);
    EXPECT_TRUE(three[1].empty());
    EXPECT_EQ(three[2], big);
}

TEST(XmdReader, RefusesEntriesThatOverlapBeyondTheCopyBudget) {
    // 100,000 entries that each cover the whole file would copy it 100,000 times over.
    const uint32_t n = kXmdMaxEntries;
    Bytes b;
    test::put_text(b, 0, std::string("XMD\0", 4));
    put32(b, 8, 1);
    put32(b, 12, n);
    const uint32_t size = static_cast<uint32_t>(test::xmd_sizes_at(n) + 4 * uint64_t{n});
    b.resize(size, 0);
    for (uint32_t i = 0; i < n; ++i) put32(b, test::xmd_sizes_at(n) + 4 * i, size);
    const std::vector<XmdEntry> entries = xmd_entries(b);
    ASSERT_EQ(entries.size(), n);
    std::vector<std::vector<uint8_t>> out;
    std::string why;
    EXPECT_FALSE(xmd_unpack(b, entries, out, &why));
    EXPECT_TRUE(out.empty());
    EXPECT_NE(why.find("overlap"), std::string::npos) << why;
}

TEST(XmdReader, SurvivesTruncationAndCorruption) {
    const Bytes file = test::make_xmd({
        {test::make_nut({false, 2, {test::nut_texture(5, test::kNutBc1, 8, 8, 2)}}), 0x10005, false},
        {test::to_bytes("raw bytes of an entry"), 7, false},
        {test::make_nud({.objects = {{.name = "o", .polys = {{.vertices = {{}, {}, {}}, .indices = {0, 1, 2}}}}}}),
         0x30001, false},
    });
    int refused = 0;
    test::for_each_damaged_copy(file, 3000, 0x6D78, [&](std::vector<uint8_t> b) {
        if (xmd_entries(b).empty()) ++refused;
        const std::string broken = test::walk_xmd_of_nut(b);
        ASSERT_EQ(broken, "") << "size " << b.size();
    });
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace vl
