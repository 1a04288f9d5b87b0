/*
 * Checks how rival and series text files become records with fields at fixed byte offsets, how
 * those values are clamped, and how a rival's setup record and start place are built from them.
 * The fixture loads a module image holding generated tables and points the work directory at a
 * temporary one. A parsing test writes its text there, runs the parser with the image and reads
 * the result back by offset. The order matters: image and work directory must be in place, and the
 * text on disk, before a parse. The setup tests carry the same values further, through the clamps
 * into the final record, and compare copied blocks with the image byte for byte.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/pe_kit.h"
#include "fixtures/rival_kit.h"
#include "fixtures/temp_dir.h"
#include "sim/files/work_files.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/seq_parts.h"
#include "sim/others/rival_config.h"

using namespace vl::sim;
using vl::test::RivalTables;
using vl::test::RivalText;
using vl::test::SeriesText;

namespace {

// Relative path used twice: the test writes the file at this place inside the temporary directory,
// and the parser gets the same string and resolves it against the work directory.
constexpr const char* kSeries = "data/Kova/ytConfigStorySeries.txt";

// Shared state of the tests: the temporary directory, the loaded image and img, which points into
// that image. GoogleTest builds a new fixture object for each test, so neither files nor image
// changes pass from one test to the next.
class RivalConfig : public ::testing::Test {
protected:
    // Builds the module in memory and loads it. The fatal assertion leaves SetUp early when the
    // load fails, and GoogleTest then skips the test body, so no test runs with an unset img.
    void SetUp() override {
        vl::test::ModuleKit k;
        vl::test::add_rival_tables(k);
        std::string err;
        ASSERT_TRUE(dll_.load_bytes(k.build(), "rival module", &err)) << err;
        // Taken only after the load has succeeded. img does not own the memory; it is usable as
        // long as dll_ lives.
        img = dll_.base();
        set_work_dir(dir_.path());
    }
    // Replaces the directory chosen in SetUp, so that the path of this test's temporary directory
    // does not carry over to the next test in the process. It runs before dir_ is destroyed,
    // because members go after TearDown.
    void TearDown() override { set_work_dir(""); }

    // Each call writes the same path, so a test that compares two variants must parse the first
    // one before it writes the second. eol lets a test choose the line ending.
    void rivals(const std::vector<RivalText>& s, const std::string& eol = "\n") {
        vl::test::write_text(dir_.file(kRivalText), vl::test::rival_text(s, eol));
    }
    // Writes the bytes as given, for texts that the section builder would not produce: no section
    // at all, a section cut short, or data after an end-of-text byte.
    void raw_rivals(const std::string& bytes) { vl::test::write_text(dir_.file(kRivalText), bytes); }
    // A parsed character entry.
    std::vector<uint8_t> entry(int32_t c, int32_t second = 0) {
        // Zeroed and 8 bytes longer than an entry, so a field that the parse leaves alone reads as
        // 0 and a small write past the end stays inside the buffer.
        std::vector<uint8_t> e(kRivalEntryBytes + 8, 0);
        rival_parse_text(Obj(e.data()), kRivalText, c, second, img);
        return e;
    }
    // A view of the vector's bytes, not a copy. The vector must outlive the Obj and must not be
    // resized meanwhile; the non-const reference also keeps callers from passing a temporary such
    // as entry(7) directly.
    static Obj at(std::vector<uint8_t>& v) { return Obj(v.data()); }

    vl::test::TempDir dir_;
    DllImage dll_;
    Obj img;
};

// A section with values that mostly differ from each other, so that a field read from the wrong
// position shows up as a wrong number.
RivalText full_entry() {
    RivalText r;
    r.name = RivalTables::character(7);
    r.level = "1.25 3";
    r.ints = "11 22 3 4 -2 5 31 32 33 34";
    r.range = "0.75 5000 5 4 3 2";
    r.behaviour = "1 2 1 2 3 true";
    r.start = "SET";
    r.start_values = "12, -900, 150";
    r.pattern = "Chase";
    r.pattern_value = "640";
    r.failure = "HalfSpin";
    r.failure_value = "800";
    return r;
}

TEST_F(RivalConfig, ACharacterSectionFillsEveryFieldOfTheEntry) {
    // Character 6 stands first with the builder's default values, so the parse has to search past
    // it to reach character 7.
    rivals({RivalText(RivalTables::character(6)), full_entry()});
    auto v = entry(7);
    const Obj e = at(v);
    EXPECT_EQ(e.i32(0x00), 7);
    EXPECT_EQ(e.f32(0x04), 1.25f);
    EXPECT_EQ(e.i32(0x08), 3);  // not clamped by the parse
    const int32_t ints[10] = {11, 22, 3, 4, -2, 5, 31, 32, 33, 34};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(e.i32(0x0C + 4 * i), ints[i]) << i;
    EXPECT_EQ(e.f32(0x34), 0.75f);
    const int32_t range[5] = {5000, 5, 4, 3, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(e.i32(0x38 + 4 * i), range[i]) << i;
    const int32_t behaviour[5] = {1, 2, 1, 2, 3};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(e.i32(0x4C + 4 * i), behaviour[i]) << i;
    EXPECT_EQ(e.u8(0x60), 1);
    EXPECT_EQ(e.u8(0x61), 1);
    // Distances in the text are multiplied by 1000: "12," gives 12000, and the comma after the
    // number does no harm.
    EXPECT_EQ(e.f32(0x64), 12000.0f);
    EXPECT_EQ(e.i32(0x68), -900);  // kept as an integer
    // The third start value is scaled by 277.77777 instead of 1000: 150 becomes about 41666.67.
    EXPECT_EQ(e.f32(0x6C), 150.0f * 277.77777f);
    EXPECT_EQ(e.i32(0x70), 2);
    EXPECT_EQ(e.f32(0x74), 640000.0f);
    EXPECT_EQ(e.i32(0x78), 4);  // "HalfSpin" also holds "Spin"
    EXPECT_EQ(e.f32(0x7C), 800000.0f);
    // Offset 0x80 directly follows the last field checked above; it keeps the zero from the
    // buffer's initialisation.
    EXPECT_EQ(e.i32(0x80), 0);
}

TEST_F(RivalConfig, PatternAndFailureKeywords) {
    struct Case {
        const char* pattern;
        int32_t type;
        const char* failure;
        int32_t failure_type;
    };
    // The keyword is looked for inside the word, so "xWaitx" counts as "Wait". Words without a
    // known keyword, "Sprint" and "Crash" here, give type 0.
    const Case cases[] = {{"Ambush", 1, "Dropout", 1}, {"Chase", 2, "Blow", 2}, {"Wait", 3, "Spin", 3},
                          {"Sprint", 0, "HalfSpin", 4}, {"xWaitx", 3, "Crash", 0}};
    std::vector<RivalText> s;
    for (int i = 0; i < 5; ++i) {
        RivalText r(RivalTables::character(20 + i));
        r.pattern = cases[i].pattern;
        // Each case gets its own distances, 100 to 104 and 900 to 904, so a value taken from a
        // neighbouring section or from the wrong line would be noticed.
        r.pattern_value = std::to_string(100 + i);
        r.failure = cases[i].failure;
        r.failure_value = std::to_string(900 + i);
        s.push_back(r);
    }
    rivals(s);
    for (int i = 0; i < 5; ++i) {
        auto v = entry(20 + i);
        const Obj e = at(v);
        EXPECT_EQ(e.i32(0x70), cases[i].type) << cases[i].pattern;
        // An unknown pattern still takes its distance line, so the failure lines are read in step.
        EXPECT_EQ(e.f32(0x74), static_cast<float>(100 + i) * 1000.0f) << cases[i].pattern;
        EXPECT_EQ(e.i32(0x78), cases[i].failure_type) << cases[i].failure;
        EXPECT_EQ(e.f32(0x7C), static_cast<float>(900 + i) * 1000.0f) << cases[i].failure;
    }
}

TEST_F(RivalConfig, TheSecondSectionOfACharacter) {
    RivalText a(RivalTables::character(9)), b = a;
    a.level = "0.5 1";
    b.level = "-1.5 2";
    // Another character stands between the two sections of character 9. The argument second
    // therefore counts sections of the same character, 0 for the first and 1 for the next, and not
    // sections in the file.
    rivals({a, RivalText(RivalTables::character(10)), b});
    auto first = entry(9, 0);
    EXPECT_EQ(at(first).f32(0x04), 0.5f);
    auto second = entry(9, 1);
    EXPECT_EQ(at(second).f32(0x04), -1.5f);
    EXPECT_EQ(at(second).i32(0x08), 2);
}

TEST_F(RivalConfig, DefaultsWhenTheFileIsMissingOrTheCharacterOutOfRange) {
    // Takes the expected index separately because the callers ask for 7, 208 and -1 but expect 0:
    // in these cases the requested character is not stored in the entry.
    const auto check = [](Obj e, int32_t index, const char* what) {
        EXPECT_EQ(e.i32(0x00), index) << what;
        EXPECT_EQ(e.f32(0x04), 0.0f) << what;
        EXPECT_EQ(e.i32(0x38), 100000) << what;
        EXPECT_EQ(e.i32(0x3C), 101000) << what;
        EXPECT_EQ(e.i32(0x40), 1012000) << what;
        EXPECT_EQ(e.i32(0x44), 1013000) << what;
        EXPECT_EQ(e.i32(0x48), 1014000) << what;
        EXPECT_EQ(e.u8(0x61), 0) << what;
        EXPECT_EQ(e.f32(0x6C), 33333.332f) << what;
        EXPECT_EQ(e.i32(0x70), 0) << what;
        EXPECT_EQ(e.i32(0x78), 0) << what;
        EXPECT_EQ(e.f32(0x7C), FLT_MAX) << what;
    };
    auto none = entry(7);
    check(at(none), 0, "no file");
    RivalText r = full_entry();
    r.name = "";  // a section "ECharacter_" would match any character's search
    // The file does contain a readable section with level 1.25. The 0.0 expected at 0x04 therefore
    // shows that the character's range is checked before any text is used.
    rivals({r});
    auto high = entry(208);
    check(at(high), 0, "character 208");
    auto negative = entry(-1);
    check(at(negative), 0, "character -1");
}

TEST_F(RivalConfig, WithoutItsSectionEveryFieldLineRescansTheLastLine) {
    raw_rivals("-- nothing here\n1.5 2 3\n");
    auto v = entry(5);
    const Obj e = at(v);
    // The requested character is kept here, unlike with a missing file, because the file could be
    // opened and 5 is in range.
    EXPECT_EQ(e.i32(0x00), 5);
    EXPECT_EQ(e.f32(0x04), 1.5f);
    EXPECT_EQ(e.i32(0x08), 2);
    EXPECT_EQ(e.i32(0x0C), 1);  // "%d" stops at ".5"
    // The second "%d" meets ".5" and fails, so this field is not filled from the 2 that comes
    // later on the line.
    EXPECT_EQ(e.i32(0x10), 0);
    // Read as a float, the same line gives 1.5 and then 2 and 3 for the next two integers. The
    // line ends there, so the remaining thresholds keep their defaults.
    EXPECT_EQ(e.f32(0x34), 1.5f);
    EXPECT_EQ(e.i32(0x38), 2);
    EXPECT_EQ(e.i32(0x3C), 3);
    EXPECT_EQ(e.i32(0x40), 1012000);  // not reached by the scan
    EXPECT_EQ(e.u8(0x61), 1);         // "2" is not "DEFAULT"
    // The start distance is scanned as an integer: 1.5 is cut to 1 and then multiplied by 1000. A
    // float scan would give 1500.
    EXPECT_EQ(e.f32(0x64), 1000.0f);
    EXPECT_EQ(e.i32(0x70), 0);
    EXPECT_EQ(e.f32(0x74), 1000.0f);
    EXPECT_EQ(e.f32(0x7C), 1000.0f);
}

// What the bridge asks before a story race: the first entry whose level or +0x34 value reads as a number that
// is not finite, wherever in the text and in whichever section of a character it stands.
TEST_F(RivalConfig, EntriesWhoseFloatsAreNotFiniteAreFound) {
    const std::string a = RivalTables::character(6), b = RivalTables::character(7);
    struct Case {
        const char* what;
        std::string level, range;  // of b's second section
        std::string fault;
    };
    const Case cases[] = {
        {"finite", "1.5 2", "-0.75 5000 5 4 3 2", ""},
        {"a level that is no number", "nan 1", "0.0 100000 101000 1012000 1013000 1014000", "ECharacter_" + b + ": nan"},
        {"a level past the float range", "1e39 1", "0.0 100000 101000 1012000 1013000 1014000",
         "ECharacter_" + b + ": 1e39"},
        {"an infinite +0x34 value", "0.5 1", "-inf 5000 5 4 3 2", "ECharacter_" + b + ": -inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RivalText second(b);
        second.level = c.level;
        second.range = c.range;
        // The bad value sits in the second section of b, behind two sections with default values,
        // so a search that stops at the first section of a character would miss it.
        rivals({RivalText(a), RivalText(b), second});
        // The result names the section and repeats the number as written in the text, for example
        // "1e39", which is above the largest float of about 3.4e38. An empty result means that
        // nothing was found.
        EXPECT_EQ(rival_text_fault(kRivalText), c.fault);
    }
    raw_rivals("ECharacter_" + b + " {\n");  // an entry cut short after its section line
    EXPECT_EQ(rival_text_fault(kRivalText), "");
    EXPECT_EQ(rival_text_fault("data/Kova/no_such_file.txt"), "");
}

TEST_F(RivalConfig, CarriageReturnsAndTheEndOfTextByte) {
    const RivalText r = full_entry();
    rivals({r});
    const auto lf = entry(7);
    rivals({r}, "\r\n");
    // Compares the whole buffers, spare bytes included, so a carriage return that leaked into any
    // field or keyword would make the two parses differ.
    EXPECT_EQ(entry(7), lf);
    // Everything after 0x1A is ignored: the hidden section of character 8 is not found.
    RivalText hidden = full_entry();
    hidden.name = RivalTables::character(8);
    hidden.level = "-0.25 2";
    raw_rivals(vl::test::rival_text({r}) + "\x1A" + vl::test::rival_text({hidden}));
    auto cut = entry(8);
    raw_rivals(vl::test::rival_text({r}));
    // Without the hidden section, character 8 has no section in either text, so both parses must
    // take the same fallback and give equal bytes. The next check makes sure that this shared
    // result is not the hidden level.
    EXPECT_EQ(cut, entry(8));
    EXPECT_NE(at(cut).f32(0x04), -0.25f);
}

TEST_F(RivalConfig, ClampsAndStrictlyIncreasingThresholds) {
    struct Case {
        int off;
        int32_t in, out;
    };
    // Each row pushes one field past one end of its range and expects the bound itself: 9 at 0x14
    // comes back as 4, and -7 at 0x1C as -4.
    const Case ints[] = {{0x08, -3, 0}, {0x14, 9, 4},  {0x18, -1, 0}, {0x1C, -7, -4}, {0x20, 6, 4},
                         {0x5C, 7, 1},  {0x38, 5, 100}, {0x4C, 5, 4},  {0x50, -2, 0},  {0x54, 3, 2}, {0x58, -9, 0}};
    std::vector<uint8_t> v(kRivalEntryBytes, 0);
    const Obj e = at(v);
    for (const Case& c : ints) e.set_i32(c.off, c.in);
    e.set_f32(0x04, 2.5f);
    e.set_f32(0x34, -1.5f);
    e.set_i32(0x3C, 5);
    e.set_i32(0x40, 4);
    e.set_i32(0x44, 3);
    e.set_i32(0x48, 2);
    rival_config_clamp(e);
    for (const Case& c : ints) EXPECT_EQ(e.i32(c.off), c.out) << std::hex << c.off;
    EXPECT_EQ(e.f32(0x04), 2.0f);
    EXPECT_EQ(e.f32(0x34), -1.0f);
    // Not compared with 0x38, which the same call raises to 100. This value starts the chain: each
    // following threshold must be at least one above the one before, so 4, 3 and 2 become 6, 7 and
    // 8.
    EXPECT_EQ(e.i32(0x3C), 5);
    EXPECT_EQ(e.i32(0x40), 6);
    EXPECT_EQ(e.i32(0x44), 7);
    EXPECT_EQ(e.i32(0x48), 8);
    // Large thresholds are capped one below the next cap; the divisor's upper bound.
    e.set_i32(0x38, 5000000);
    // Kept low on purpose: starting from 10, the increasing rule alone would ask for no more than
    // small values, so the results below come from the upper caps.
    e.set_i32(0x3C, 10);
    for (int off : {0x40, 0x44, 0x48}) e.set_i32(off, 2000000);
    e.set_i32(0x5C, 0);
    rival_config_clamp(e);
    EXPECT_EQ(e.i32(0x38), 999998);
    EXPECT_EQ(e.i32(0x40), 999996);
    EXPECT_EQ(e.i32(0x44), 999997);
    EXPECT_EQ(e.i32(0x48), 999998);
    EXPECT_EQ(e.i32(0x5C), 0);
}

TEST_F(RivalConfig, EpisodeSections) {
    SeriesText ramp(RivalTables::episode(12));
    ramp.kind = "ByRamp";
    // Commas and spaces both separate the words; the area section below uses spaces. A ramp line
    // has no start number, since the start comes from the ramp table in the image, while an area
    // line gives start, length and one more number.
    ramp.course = "Field003, Ramp05, 12, 7, end";
    ramp.rivals[1] = RivalTables::character(206);
    SeriesText area(RivalTables::episode(13));
    area.course = "Field004 Area023 4 12 -7 end";
    area.speed = "fast";
    area.limit = "0 false";
    area.last = "none";
    SeriesText unknown(RivalTables::episode(14));
    unknown.course = "FieldXYZ Area020 4 12 7 end";  // slot 20 of the area table is null
    vl::test::write_text(dir_.file(kSeries), vl::test::series_text({ramp, area, unknown}));
    // Filled with 0xEE so that a field the parser fails to write cannot pass as a zero or a
    // default.
    std::vector<uint8_t> v(kSeriesEntryBytes, 0xEE);
    const Obj s = at(v);

    rival_parse_series(s, kSeries, 99, 12, img);
    const float start = RivalTables::ramp_start(5);
    EXPECT_EQ(s.i32(0x00), 3);
    EXPECT_EQ(s.i32(0x04), RivalTables::ramp_area(5));
    EXPECT_EQ(s.f32(0x08), start);
    // The 12 is a length in thousands added to the start, not an end position.
    EXPECT_EQ(s.f32(0x0C), start + 12000.0f);
    EXPECT_EQ(s.f32(0x10), 7.0f);
    EXPECT_EQ(s.i32(0x14), 5);
    EXPECT_EQ(s.i32(0x18), 1);
    EXPECT_EQ(s.i32(0x1C), 206);
    EXPECT_EQ(s.i32(0x20), 0);
    EXPECT_EQ(s.f32(0x24), 120.0f * 277.77777f);
    // The limit is measured from the start of the course as well: 30000 is added to the ramp's
    // start. The area section's "0 false" gives FLT_MAX instead.
    EXPECT_EQ(s.f32(0x28), 30000.0f + start);
    EXPECT_EQ(s.u8(0x2C), 1);
    EXPECT_EQ(s.f32(0x30), 250.0f);

    rival_parse_series(s, kSeries, 0, 13, img);
    EXPECT_EQ(s.i32(0x00), 4);
    EXPECT_EQ(s.i32(0x04), RivalTables::area_id(23));
    EXPECT_EQ(s.f32(0x08), 4000.0f);
    // Start 4 and length 12 give 4000 + 12000 = 16000.
    EXPECT_EQ(s.f32(0x0C), 16000.0f);
    EXPECT_EQ(s.f32(0x10), -7.0f);
    EXPECT_EQ(s.f32(0x24), 33333.332f);  // not a number: unchanged
    EXPECT_EQ(s.f32(0x28), FLT_MAX);
    EXPECT_EQ(s.u8(0x2C), 0);
    EXPECT_EQ(s.f32(0x30), 369.0f);

    rival_parse_series(s, kSeries, 0, 14, img);
    // The record still holds type 4 and an area id from the call before, so these zeros must have
    // been written by this parse.
    EXPECT_EQ(s.i32(0x00), 0);
    EXPECT_EQ(s.i32(0x04), 0);

    // No section for episode 122 was written to the file, so this shows the defaults, again over a
    // record that has been used before.
    rival_parse_series(s, kSeries, 0, 122, img);
    EXPECT_EQ(s.i32(0x00), 0);
    EXPECT_EQ(s.i32(0x18), 0);
    EXPECT_EQ(s.f32(0x0C), 100000000.0f);
    EXPECT_EQ(s.f32(0x28), FLT_MAX);
    EXPECT_EQ(s.f32(0x30), 300.0f);
    // The function table used by the frame code must hold this same function, not merely one that
    // behaves alike.
    EXPECT_EQ(native_seq_parts().rival_parse_series, &rival_parse_series);
}

// Characters 10 (own parameters, a pattern and a failure) and 205 (the alternative driving parameters).
std::vector<RivalText> setup_texts() {
    // The thresholds 5 4 3 2 are out of order on purpose, so the setup test can tell clamped
    // values from the ones written here.
    RivalText a(RivalTables::character(10));
    a.level = "0.5 1";
    a.ints = "10 20 3 4 -4 2 5 6 7 8";
    a.range = "0.4 100 5 4 3 2";
    a.behaviour = "1 4 2 1 0 true";
    a.start = "SET";
    a.start_values = "12 -900 150";
    a.pattern = "Ambush";
    a.pattern_value = "100";
    a.failure = "Blow";
    a.failure_value = "900";
    RivalText b(RivalTables::character(205));
    b.level = "-1 0";
    b.behaviour = "0 0 0 0 1 false";
    b.pattern = "Wait";
    b.pattern_value = "7";
    return {a, b};
}

// Compares raw bytes of the record at off with the image at rva, so a copied table must match bit
// for bit, whatever types it holds.
bool same_bytes(Obj a, int off, Obj img, uint32_t rva, size_t n) { return std::memcmp(a.data() + off, img.data() + rva, n) == 0; }

TEST_F(RivalConfig, TheSetupRecordFromDefaultsDimensionsAndTheEntry) {
    rivals(setup_texts());
    // The 0xAB fill makes unwritten fields visible: a field expected to be 0, such as 0x2EC, has
    // to be stored by the call.
    std::vector<uint8_t> v(kRivalSetupBytes, 0xAB);
    const Obj r = at(v);
    const uint32_t dims[7] = {std::bit_cast<uint32_t>(1.5f), std::bit_cast<uint32_t>(2.5f), std::bit_cast<uint32_t>(3.5f),
                              std::bit_cast<uint32_t>(4.5f), std::bit_cast<uint32_t>(5.5f), std::bit_cast<uint32_t>(6.5f),
                              0};
    // The returned object starts 8 bytes into the record; the two integers in front of it, checked
    // next, are not part of what the caller gets.
    EXPECT_EQ(rival_setup(r, 77, 2, 9, 10, 0, dims, 2, 5.0e6f, 1500.0f, 0, img), r.at(8));
    EXPECT_EQ(r.i32(0x000), 77);
    EXPECT_EQ(r.i32(0x004), 1);
    EXPECT_EQ(r.i32(0x008), 9);
    EXPECT_TRUE(same_bytes(r, 0x00C, img, 0x5B390, 16));
    EXPECT_TRUE(same_bytes(r, 0x0B4, img, 0x5AE50, 556));
    EXPECT_TRUE(same_bytes(r, 0x2F8, img, 0x5B370, 32));
    EXPECT_TRUE(same_bytes(r, 0x374, img, 0x603A0, 80));
    EXPECT_TRUE(same_bytes(r, 0x3CC + 80, img, 0x603F0, 8));
    // The place is found through a table of 8-byte pointers in the image, indexed by the 9 that is
    // also stored at 0x008. The 72 bytes compared end at 0x0AC, where the weights checked further
    // down begin.
    EXPECT_TRUE(same_bytes(r, 0x064, img.ptr(0x28C900 + 8 * 9), 0, 72));  // its last 8 bytes come from the entry
    // Dimensions.
    EXPECT_EQ(r.f32(0x2C), 3.0f);
    EXPECT_EQ(r.f32(0x30), 9.0f);
    EXPECT_EQ(r.f32(0x34), 3.5f);
    EXPECT_EQ(r.f32(0x38), -6.5f);
    for (int off : {0x3C, 0x58, 0x5C}) EXPECT_EQ(r.f32(off), 2.5f);
    // The seventh dimension word is 0 and is stored as 1; the next test passes 4, which is kept.
    EXPECT_EQ(r.i32(0x60), 1);
    // Gains, shifts and profile percentages.
    EXPECT_EQ(r.f32(0x318), 1.0f);
    EXPECT_EQ(r.f32(0x31C), 3.0f);
    // EXPECT_EQ compares floats exactly, so the expected value is computed in the same form, 1 +
    // 20 * 0.01. The same percentage must reach both 0x324 and 0x338.
    EXPECT_EQ(r.f32(0x324), 1.0f + 20.0f * 0.01f);
    EXPECT_EQ(r.f32(0x338), 1.0f + 20.0f * 0.01f);
    EXPECT_EQ(r.f32(0x328), 1.0f + 10.0f * 0.01f);
    EXPECT_EQ(r.f32(0x348), 1.4285714e-6f);
    EXPECT_EQ(r.f32(0x334), 3.3333333e-6f);
    EXPECT_EQ(r.f32(0x344), 0.0f);  // a shift index of -4 gives 0
    EXPECT_EQ(r.f32(0x330), 30000.0f);
    EXPECT_EQ(r.f32(0x320), 5.0f);
    EXPECT_TRUE(same_bytes(r, 0x34C, img, 0x60380, 20));
    EXPECT_TRUE(same_bytes(r, 0x360, img, 0x5AA68, 20));
    EXPECT_EQ(r.i32(0x424), 1);
    EXPECT_EQ(r.f32(0x428), 1.0f);
    EXPECT_EQ(r.f32(0x43C), 0.4f);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.f32(0x440 + 4 * k), static_cast<float>(5 + k) * (1.0f / 100.0f)) << k;
    // Level class 1, level row 2: row 6 of T, whose words lie at these places of the image's blocks.
    const uint32_t t_words[3] = {0x27CAB8, 0x27CABC, 0x27CA90};
    EXPECT_EQ(r.f32(0x42C), 5.0f * 0.01f + 1.0f);
    // The numbers 6, 7 and 8 are the clamped thresholds: the text has 5 4 3 2, and the increasing
    // rule turns the last three into 6, 7 and 8. The entry is thus clamped before the setup uses
    // it.
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(r.f32(0x430 + 4 * j), static_cast<float>(6 + j) * 0.01f + static_cast<float>(img.i32(t_words[j])) * 0.01f) << j;
    EXPECT_TRUE(same_bytes(r, 0x450, img, 0x60370, 12));
    EXPECT_TRUE(same_bytes(r, 0x45C, img, 0x60398, 8));
    // Level 0.5: drive-force curve and level interpolation on the second row (course code 2).
    EXPECT_EQ(r.f32(0x478), 0.5f);
    EXPECT_EQ(r.f32(0x2E0), 6860.0f);
    // At level 0.5 this is 23138888 + 122500000 = 145638888.
    EXPECT_EQ(r.f32(0x2E4), 46277776.0f * 0.5f + 122500000.0f);
    EXPECT_EQ(r.f32(0x2E8), 27777.781f * 0.5f + 66666.664f);
    EXPECT_EQ(r.f32(0x2EC), 0.0f);
    EXPECT_EQ(r.f32(0x2F0), 9800.0f);
    EXPECT_EQ(r.f32(0x464), 1.0f);
    for (int k = 0; k < 4; ++k) {
        // The offset of 20 bytes skips the first row of both tables. With a level of 0.5 the
        // result lies midway between the two values.
        const float lo = img.f32(0x5A8EC + 20 + 4 * k), hi = img.f32(0x5AA34 + 20 + 4 * k);
        EXPECT_EQ(r.f32(0x468 + 4 * k), lo + 0.5f * (hi - lo)) << k;
    }
    // Weights from the image tables, switches, pattern and failure shifted by the start offset.
    EXPECT_EQ(r.u32(0xAC), img.u32(0x5AA84));
    EXPECT_EQ(r.u32(0xB0), img.u32(0x5AA84));
    EXPECT_EQ(r.u32(0x47C), img.u32(0x5AAA8));
    EXPECT_EQ(r.u32(0x480), img.u32(0x5AAB8));
    EXPECT_EQ(r.u32(0x484), img.u32(0x5AAC4));
    // Set from the fifth behaviour number, which is 0 for character 10 and 1 for character 205 in
    // the next test.
    EXPECT_EQ(r.u8(0x488), 0);
    EXPECT_EQ(r.u8(0x489), 1);
    EXPECT_EQ(r.i32(0x48C), 1);
    // 100 from the text becomes 100000, and the start offset of 1500 is added; the failure
    // distance moves by the same amount, from 900000 to 901500.
    EXPECT_EQ(r.f32(0x490), 101500.0f);
    EXPECT_EQ(r.i32(0x494), 2);
    EXPECT_EQ(r.f32(0x498), 901500.0f);
    EXPECT_EQ(r.u8(0x4A0), 1);
    EXPECT_EQ(r.f32(0x4A4), 5.0e6f);
}

TEST_F(RivalConfig, AlternativeCharacterGivesOnlyTheDrivingParameters) {
    rivals(setup_texts());
    std::vector<uint8_t> v(kRivalSetupBytes, 0);
    const Obj r = at(v);
    const uint32_t dims[7] = {0, 0, 0, 0, 0, 0, 4};
    // The 1 before img selects character 205 for the driving parameters, though 10 is still passed
    // as the character. The start offset is 0, so the pattern distance below stays at 100000.
    rival_setup(r, 1, 1, 3, 10, 0, dims, 0, 1.0e6f, 0.0f, 1, img);
    EXPECT_EQ(r.i32(0x004), 0);
    EXPECT_EQ(r.i32(0x060), 4);
    EXPECT_EQ(r.f32(0x478), -1.0f);    // character 205's level
    EXPECT_EQ(r.u8(0x488), 1);         // and its player-as-obstacle switch
    EXPECT_EQ(r.f32(0x324), 1.0f);     // its zero percentages
    EXPECT_EQ(r.i32(0x48C), 1);        // character 10's pattern
    EXPECT_EQ(r.f32(0x490), 100000.0f);
    EXPECT_EQ(r.i32(0x494), 2);
    EXPECT_EQ(r.u8(0x4A0), 1);         // the "true" flag is not among the copied bytes
}

TEST_F(RivalConfig, StartPlaceExplicitOrFromTheImageTable) {
    rivals(setup_texts());
    float out[3] = {};
    rival_start_config(out, 2, 3, 10, 0, kRivalText, img);
    EXPECT_EQ(out[0], 12000.0f);
    // The second start value is an integer stored in a float slot, so its bits have to be read
    // back as an integer; reading it as a float would not give -900.
    EXPECT_EQ(std::bit_cast<int32_t>(out[1]), -900);
    EXPECT_EQ(out[2], 150.0f * 277.77777f);
    rival_start_config(out, 3, 2, 205, 0, kRivalText, img);
    // Character 205 has no explicit start, so the table decides: rows of 32 bytes chosen by the
    // third argument and pairs of 8 bytes by the second. Here that is 0x58320 + 64 + 24 = 0x58378.
    EXPECT_EQ(out[0], img.f32(0x58320 + 32 * 2 + 8 * 3));
    EXPECT_EQ(out[1], img.f32(0x58320 + 32 * 2 + 8 * 3 + 4));
    EXPECT_EQ(out[2], 33333.332f);
}

}  // namespace
