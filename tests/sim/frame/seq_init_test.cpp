// Init's own steps: the race field block, the split-line table, the carry-over, the phantom set-up and the
// objects Init allocates itself, on the synthetic module's tables.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

#include "drive/config_play.h"
#include "fixtures/pe_kit.h"
#include "fixtures/seq_model.h"
#include "fixtures/temp_dir.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/native_sequence.h"
#include "sim/frame/numerics.h"
#include "sim/frame/seq_init.h"

using vl::ConfigPlay;
using vl::sim::NativeSequence;
using vl::sim::Obj;
namespace rva = vl::sim::rva;
namespace irva = vl::sim::init_rva;
namespace fp = vl::sim::fp;
using namespace vl::test;

namespace {

// Fixture for tests that run Init on a synthetic module. GoogleTest builds a new fixture for each
// test, so the kit, the temporary folder and the written module are not shared between tests,
// while the cases looped over inside one test do share them.
class SeqInit : public ::testing::Test {
protected:
    // The tables have to be in the kit before the first init() call, because that call writes the
    // module file. The work directory is set through a free function and not held by the fixture,
    // hence the second call in TearDown.
    void SetUp() override {
        tables_ = add_init_tables(kit_);
        add_sound_tables(kit_);
        vl::sim::set_work_dir(dir_.path());
    }
    void TearDown() override { vl::sim::set_work_dir(""); }

    // Init of a configuration on the kit's module; the sequence is left for the test to look into.
    bool init(NativeSequence& seq, const ConfigPlay& config) {
        // Written once per test and reused by later cases. Changes made to kit_ after the first
        // call would not reach the file, which is why the refusal test builds a kit and a module
        // of its own.
        if (module_.empty()) module_ = kit_.write_to(dir_);
        // False covers both a failed load and a refused Init; callers read seq.error() to tell
        // them apart.
        if (!seq.load(module_, nullptr)) return false;
        return seq.init_state(config.bytes.data());
    }
    // View on the start of the loaded image, so the offsets used with it are the module's own
    // relative addresses.
    static Obj img(const NativeSequence& seq) { return Obj(seq.image()); }
    // Follows the pointer stored in the image, so the tests see the configuration block Init works
    // on and not the ConfigPlay they passed in.
    static Obj cfg(const NativeSequence& seq) { return img(seq).ptr(rva::kConfig); }

    TempDir dir_;
    ModuleKit kit_;
    InitTables tables_;
    std::string module_;
    // Puts the model parts in place before SetUp runs. Tests that need other parts open a second
    // ScopedSeqParts inside their own body, which ends before this member is destroyed.
    ScopedSeqParts parts_{model_parts()};
};

// Expected contents of the five consecutive 4-byte fields at +0x450 to +0x460 of the
// configuration, in that order.
struct FieldBlock {
    int32_t stage, area;
    float start, end;
    int32_t last;
};

// Runs Init once per game mode variant (+0x70: 4 battle, 5 time attack, 6 target, 7 phantom) and
// compares the block exactly, without a tolerance. The expected sums therefore go through the fp
// helpers with a fixed grouping: adding the same floats in another order can change the last bit.
TEST_F(SeqInit, RaceFieldBlockFollowsTheGameMode) {
    const ConfigPlay base = ConfigPlay::builtin();  // 83, 43, 0.0, 1e8, 0
    const InitTables& t = tables_;
    // Goal is the ramp's start plus the race length, both single precision. The stage is left 0
    // here, so a case that uses this helper has to supply its own race field number.
    const auto ramp = [&](int r, float length) {
        return FieldBlock{0, t.ramp_area[r], t.ramp_start[r], fp::add(length, t.ramp_start[r]), 0};
    };
    // Time attack stages count from 123 in the module's table, so stage 125 is row 2; the refusal
    // test patches stage 127 at row 4 in the same way.
    const int ta = t.ta_ramp[2];
    // The two areas expected for race field 40, the second taken 17 numbers further on. The
    // leading 1 + keeps area 0 out of the result. Their lengths are summed and multiplied by 3 for
    // the goal, and unlike in the ramp cases the start of 50000 is not added to it.
    const int a1 = 1 + 40 % (InitTables::kAreas - 1), a2 = 1 + (40 + 17) % (InitTables::kAreas - 1);
    // A non-null refused means Init has to fail with exactly this text; the block is compared all
    // the same.
    struct Case {
        const char* name;
        std::function<void(ConfigPlay&)> set;
        FieldBlock want;
        const char* refused = nullptr;
    };
    // Battle takes its race field, ramp and distance from +0xF0, +0xF4 and +0xF8. A distance of 0
    // stands for 6000000, while 2e8 and a NaN both end at the limit of 100000000, so the NaN must
    // not be treated like the zero. Target and phantom lengths are fixed: ramp 32 gives 8450000,
    // or 2800000 for the short race, and phantom ramp 64 gives 12755000 where ramp 3 gives
    // 12000000.
    const Case cases[] = {
        {"battle, no distance", [](ConfigPlay& c) { c.set_i32(0x70, 4), c.set_i32(0xF0, 77), c.set_i32(0xF4, 5), c.set_f32(0xF8, 0.0f); },
         {77, ramp(5, 6000000.0f).area, ramp(5, 0).start, fp::add(t.ramp_start[5], 6000000.0f), 0}},
        {"battle, distance not a number", [](ConfigPlay& c) { c.set_i32(0x70, 4), c.set_i32(0xF0, 77), c.set_i32(0xF4, 5), c.set_f32(0xF8, NAN); },
         {77, t.ramp_area[5], t.ramp_start[5], fp::add(t.ramp_start[5], 100000000.0f), 0}},
        {"battle, distance above the limit", [](ConfigPlay& c) { c.set_i32(0x70, 4), c.set_i32(0xF0, 77), c.set_i32(0xF4, 5), c.set_f32(0xF8, 2e8f); },
         {77, t.ramp_area[5], t.ramp_start[5], fp::add(t.ramp_start[5], 100000000.0f), 0}},
        // The block is kept; the player's start place would read past the ramp table, so Init then refuses.
        {"battle, ramp 76 keeps the block", [](ConfigPlay& c) { c.set_i32(0x70, 4), c.set_i32(0xF0, 77), c.set_i32(0xF4, 76); },
         {83, 43, 0.0f, 100000000.0f, 0}, "Init: battle start ramp 76 is outside the module's start table (not native)"},
        {"time attack stage", [](ConfigPlay& c) { c.set_i32(0x70, 5), c.set_i32(0x1A8, 125); },
         {125, t.ramp_area[ta], t.ramp_start[ta], fp::add(t.ta_length[2], t.ramp_start[ta]), 0}},
        {"time attack on a race field", [](ConfigPlay& c) { c.set_i32(0x70, 5), c.set_i32(0x1A8, 40); },
         {40, a1, 50000.0f, fp::mul(3.0f, fp::add(fp::add(0.0f, t.area_length[a1]), t.area_length[a2])), 0}},
        {"target, ramp 32", [](ConfigPlay& c) { c.set_i32(0x70, 6), c.set_i32(0x1B0, 9), c.set_i32(0x1B4, 32); },
         {9, t.ramp_area[32], t.ramp_start[32], fp::add(8450000.0f, t.ramp_start[32]), 0}},
        {"target, short race", [](ConfigPlay& c) { c.set_i32(0x70, 6), c.set_i32(0x1B0, 9), c.set_i32(0x1B4, 32), c.set_u8(0x1B8, 1); },
         {9, t.ramp_area[32], t.ramp_start[32], fp::add(2800000.0f, t.ramp_start[32]), 0}},
        {"phantom, ramp 64", [](ConfigPlay& c) { c.set_i32(0x70, 7), c.set_i32(0x308, 11), c.set_i32(0x30C, 64); },
         {11, t.ramp_area[64], t.ramp_start[64], fp::add(12755000.0f, t.ramp_start[64]), 0}},
        {"phantom, other ramp", [](ConfigPlay& c) { c.set_i32(0x70, 7), c.set_i32(0x308, 11), c.set_i32(0x30C, 3); },
         {11, t.ramp_area[3], t.ramp_start[3], fp::add(12000000.0f, t.ramp_start[3]), 0}},
        {"phantom, no ramp keeps the block", [](ConfigPlay& c) { c.set_i32(0x70, 7), c.set_i32(0x308, 11); },
         {83, 43, 0.0f, 100000000.0f, 0}},
    };
    // Configuration and sequence are new for each case, so a field set by one mode cannot leak
    // into the next.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ConfigPlay config = base;
        k.set(config);
        NativeSequence seq;
        if (k.refused) {
            ASSERT_FALSE(init(seq, config));
            EXPECT_EQ(seq.error(), k.refused);
        } else {
            ASSERT_TRUE(init(seq, config)) << seq.error();
        }
        // Also read after a refusal: the ramp 76 case relies on the block, the start and the split
        // lines being set up before Init gives up.
        const Obj c = cfg(seq);
        EXPECT_EQ(c.i32(0x450), k.want.stage);
        EXPECT_EQ(c.i32(0x454), k.want.area);
        EXPECT_EQ(c.f32(0x458), k.want.start);
        EXPECT_EQ(c.f32(0x45C), k.want.end);
        EXPECT_EQ(c.i32(0x460), k.want.last);
        // The start is the block's; the goal too, in the modes above 2.
        EXPECT_EQ(img(seq).f32(irva::kPlayerStart), k.want.start);
        EXPECT_EQ(img(seq).f32(irva::kStoryBase), k.want.start);
        // The goal is the last entry of the distance array at +8, whose length is the count at +0.
        // With a count of 2 it sits at byte 4 * (2 - 1) = 4.
        EXPECT_EQ(img(seq).ptr(rva::kSplitLines).ptr(8).f32(4 * (img(seq).ptr(rva::kSplitLines).i32(0) - 1)), k.want.end);
    }
}

// Checks the parallel arrays of the split-line object: the count at +0, distances behind the
// pointer at +8, time values behind the one at +0x10. Outside a time attack stage the table has
// two entries, a time limit and a closing 0.
TEST_F(SeqInit, SplitLineTableByGameMode) {
    const InitTables& t = tables_;
    struct Case {
        const char* name;
        std::function<void(ConfigPlay&)> set;
        std::vector<uint32_t> values;  // as stored
    };
    // Values are compared by their bits, since the array is read as 32-bit words and the closing
    // entry is a plain 0.
    const auto f = [](float v) { return fp::bits(v); };
    const int m = t.ta_sections[2];
    std::vector<uint32_t> ta_values;
    // Row 2 with m sections has m + 1 values, offset by the row number: j = 0 gives 30.5 + 10.25 *
    // 2 = 51.0 and j = 1 gives 61.25.
    for (int j = 0; j <= m; ++j) ta_values.push_back(fp::bits(30.5f + 10.25f * static_cast<float>(j + 2)));
    // The battle distances lie on either side of the 20499000 limit: 6.5e6 expects 360 and 3e7
    // expects 720. The time attack on race field 40 has no stage record and falls back to a single
    // 1000.
    const Case cases[] = {
        {"none", [](ConfigPlay& c) { c.set_i32(0x70, 0); }, {f(999.0f), 0}},
        {"story", [](ConfigPlay&) {}, {f(123.0f), 0}},
        {"battle, short", [](ConfigPlay& c) { c.set_i32(0x70, 4), c.set_i32(0xF0, 7), c.set_i32(0xF4, 5), c.set_f32(0xF8, 6.5e6f); }, {f(360.0f), 0}},
        {"battle, long", [](ConfigPlay& c) { c.set_i32(0x70, 4), c.set_i32(0xF0, 7), c.set_i32(0xF4, 5), c.set_f32(0xF8, 3e7f); }, {f(720.0f), 0}},
        {"time attack stage", [](ConfigPlay& c) { c.set_i32(0x70, 5), c.set_i32(0x1A8, 125); }, ta_values},
        {"time attack elsewhere", [](ConfigPlay& c) { c.set_i32(0x70, 5), c.set_i32(0x1A8, 40); }, {f(1000.0f), 0}},
        {"target", [](ConfigPlay& c) { c.set_i32(0x70, 6); }, {f(300.0f), 0}},
        {"target, short race", [](ConfigPlay& c) { c.set_i32(0x70, 6), c.set_u8(0x1B8, 1); }, {f(90.0f), 0}},
        {"phantom, short race", [](ConfigPlay& c) { c.set_i32(0x70, 7), c.set_i32(0x310, 1); }, {f(90.0f), 0}},
    };
    ASSERT_NE(t.course_kind[t.ramp_area[5]], 1);  // the long limit (20499000) applies to the battle cases
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ConfigPlay config = ConfigPlay::builtin();
        k.set(config);
        NativeSequence seq;
        ASSERT_TRUE(init(seq, config)) << seq.error();
        const Obj s = img(seq).ptr(rva::kSplitLines);
        const int32_t n = s.i32(0);
        // Has to stop the test on a mismatch, because the loop below indexes k.values with the
        // count read from the image.
        ASSERT_EQ(n, static_cast<int32_t>(k.values.size()));
        for (int j = 0; j < n; ++j) EXPECT_EQ(s.ptr(0x10).u32(4 * j), k.values[j]) << j;
        const float base = img(seq).f32(irva::kStoryBase);
        const float goal = config.i32(0x70) > 2 ? cfg(seq).f32(0x45C) : 100000000000.0f;
        EXPECT_EQ(s.ptr(8).f32(0), 0.0f);
        EXPECT_EQ(s.ptr(8).f32(4 * (n - 1)), goal);
        // Covers the entries between the first and the goal, so it does nothing for tables of two.
        // The distance for j = 1 is base + 400000 + 66, where 66 is 33 times row 2.
        for (int j = 1; j < n - 1; ++j)  // time attack: the stage record's distances after the base
            EXPECT_EQ(s.ptr(8).f32(4 * j), fp::add(base, 400000.0f * static_cast<float>(j) + 33.0f * 2)) << j;
        EXPECT_EQ(s.ptr(0x20).f32(0), 0.0f);
        EXPECT_EQ(s.i32(0x28), 1);
        EXPECT_EQ(img(seq).u32(rva::kExecFrame), 0u);
    }
}


// The carry-over record as the player car set-up receives it.
alignas(8) uint8_t g_carried[vl::sim::CarryOver::kBytes];
// Tells whether the last player car set-up got a carry-over. Read it before g_carried, which keeps
// its old bytes when a set-up comes without one.
bool g_had_carry = false;

// Wraps the model's player car set-up: the record is copied out first, then the call is passed on
// unchanged, so Init carries on as with the plain model. The lambda captures nothing; it reaches
// the model's function through the static variable and reports through the two globals.
vl::sim::SeqParts carry_watching_parts() {
    vl::sim::SeqParts p = model_parts();
    static const auto model_player = p.player_car_init;
    p.player_car_init = [](Obj car, Obj block, const vl::sim::CarLibrary& lib, const vl::sim::PlayerCarInit& init,
                           const vl::sim::GridEnv& grid, const vl::sim::StartEnv& start, float* out) {
        g_had_carry = static_cast<bool>(init.carry);
        if (init.carry) std::memcpy(g_carried, init.carry.data(), sizeof g_carried);
        return model_player(car, block, lib, init, grid, start, out);
    };
    return p;
}

// With a matching file the race resumes from the carried numbers, otherwise it starts from the
// series' own values. Reading the image and the copied record together shows which line of the
// file lands where.
TEST_F(SeqInit, StoryCarryOverAppliesOnlyToItsRaceField) {
    ScopedSeqParts watching(carry_watching_parts());
    // The model's series: race field 20 (story position 0), area 5, start 1000, end 6e6, carry-over flag set.
    const std::string file = dir_.file("data/Kova/ytCarryover.txt");
    // The first line, 1.0, is a placeholder that is cut off and replaced by the race field name of
    // the case. The rest mixes line ends and writes the car lines with and without blanks after
    // the commas, so the reader has to accept both forms.
    const std::string body =
        "1.0\n250000.5\n4000000.0\n95.5\n33.25\n1\r\n"
        "{true, 3, AREA_07, 1200.0, 80000.0, -350.5, 27777.7}\n"
        "{false, 0, NOWHERE, 1.0, 2.0, 3.0, 4.0}\n"
        "{true,1,AREA_12,10.0,20.0,30.0,40.0}\n";
    struct Case {
        const char* name;
        const char* first_line;  // null: no file
        bool carried;
    };
    // The file is compared with the race field the configuration brings (83), before the series sets its own.
    const Case cases[] = {{"its race field", "FIELD_083", true},
                          {"another race field", "FIELD_020", false},
                          {"no file", nullptr, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Removed before each case, so that the case without a file does not find the one written
        // before it.
        std::remove(file.c_str());
        if (k.first_line) write_text(file, std::string(k.first_line) + "\n" + body.substr(body.find('\n') + 1));
        NativeSequence seq;
        ASSERT_TRUE(init(seq, ConfigPlay::builtin())) << seq.error();
        const Obj i = img(seq);
        const Obj split = i.ptr(rva::kSplitLines);
        EXPECT_EQ(g_had_carry, k.carried);
        // Leaves before g_carried is looked at, since no record was copied for this case.
        if (!k.carried) {
            EXPECT_EQ(i.i32(rva::kRaceState), 1);
            EXPECT_EQ(i.f32(irva::kPlayerStart), 1000.0f);
            EXPECT_EQ(split.ptr(8).f32(4), 6000000.0f);
            EXPECT_EQ(i.i32(0x29ADB4), ConfigPlay::builtin().i32(0x30));
            EXPECT_EQ(Obj(i.at(kModelGlobals)).f32(4), 5000000.0f);  // the series' distance limit
            continue;
        }
        // The player's place is the sum of two numbers in the first car line: 80000 + 1200 =
        // 81200. The story base lies the second file line's 250000.5 before that, at -168800.5,
        // and the goal is the third line's 4000000 beyond it, at 4081200.
        const float s = fp::add(80000.0f, 1200.0f);
        EXPECT_EQ(i.i32(rva::kRaceState), 2);
        EXPECT_EQ(i.f32(irva::kPlayerStart), s);
        EXPECT_EQ(i.f32(irva::kStoryBase), fp::sub(s, 250000.5f));
        EXPECT_EQ(split.ptr(8).f32(4), fp::add(fp::add(1200.0f, 4000000.0f), 80000.0f));
        EXPECT_EQ(split.f32(0x18), 33.25f);
        EXPECT_EQ(i.f32(0x29B4F8), 95.5f);
        EXPECT_EQ(i.i32(0x29ADB4), 1);
        // Layout of the record: a flag byte per car from +0x18, a 32-byte entry per car from +0x20
        // with the area pointer 8 bytes in, and the last number of each car line from +0xA0 in
        // steps of 4. The third car's area is thus at 0x20 + 2 * 0x20 + 8 = 0x68.
        const Obj c(static_cast<void*>(g_carried));
        EXPECT_EQ(c.i32(0), 83);
        EXPECT_EQ(c.u32(0x14), 1u);
        EXPECT_EQ(c.u8(0x18), 1);
        EXPECT_EQ(c.u8(0x19), 0);
        EXPECT_EQ(c.u8(0x1A), 1);
        EXPECT_EQ(c.i32(0x20), 3);
        // Area names are resolved to entries of the image's area table, AREA_07 to the pointer at
        // index 7. The record holds addresses inside this sequence's image, so it has to be
        // compared while seq is alive.
        EXPECT_EQ(c.ptr(0x28), i.ptr(InitTables::kAreaTable + 8 * 7));
        EXPECT_EQ(c.f32(0x38), -350.5f);
        EXPECT_EQ(c.f32(0xA0), 27777.7f);
        EXPECT_EQ(c.ptr(0x48), i.ptr(InitTables::kAreaTable));  // an unknown name gives area 0's entry
        EXPECT_EQ(c.ptr(0x68), i.ptr(InitTables::kAreaTable + 8 * 12));
        EXPECT_EQ(c.f32(0x70), 10.0f);
        EXPECT_EQ(c.f32(0xA8), 40.0f);
        EXPECT_EQ(c.f32(0xAC), 0.0f);  // no fourth car line
    }
}

// What the bridge asks before a story race: the first line of the carry-over whose carried numbers read as not
// finite, in the player's lines and in each car's.
TEST_F(SeqInit, CarryOverLinesWhoseNumbersAreNotFiniteAreFound) {
    const std::string file = dir_.file(vl::sim::kCarryOverFile);
    const std::string car = "{true, 3, AREA_07, 1200.0, 80000.0, -350.5, 27777.7}\n";
    const std::pair<std::string, std::string> cases[] = {
        {"FIELD_083\n250000.5\n4000000.0\n95.5\n33.25\n1\n" + car + car, ""},
        {"FIELD_083\n250000.5\nnan\n95.5\n33.25\n1\n" + car, "line 3"},
        {"FIELD_083\n1\n2\n3\n1e39\n1\n" + car, "line 5"},
        {"FIELD_083\n1\n2\n3\n4\n1\n" + car + "{false, 0, NOWHERE, 1.0, inf, 3.0, 4.0}\n", "line 8"},
        {"FIELD_083\n1\n2\n3\n4\n1\n{true, 1, AREA_12, 1.0, 2.0, 3.0, nan}\n", "line 7"},
        {"FIELD_083\n1\n", ""},  // cut short: nothing read is not finite
    };
    for (const auto& [text, fault] : cases) {
        SCOPED_TRACE(text);
        write_text(file, text);
        // The name is relative and is found in the work directory that SetUp set, the same folder
        // the text was written to.
        EXPECT_EQ(vl::sim::carryover_fault(vl::sim::kCarryOverFile), fault);
    }
    // A missing file is no fault either and gives the same empty answer as a good one.
    std::remove(file.c_str());
    EXPECT_EQ(vl::sim::carryover_fault(vl::sim::kCarryOverFile), "");
}

// Two of the three phantom sets are present, so the start places come from count row 2. The row
// holds pairs of distance and lateral offset: the player's first, then one pair per phantom.
TEST_F(SeqInit, PhantomBattleStartsThePresentSetsFromTheCountRow) {
    const InitTables& t = tables_;
    ConfigPlay config = ConfigPlay::builtin();
    config.set_i32(0x70, 7);
    config.set_i32(0x308, 11);
    config.set_i32(0x30C, 0);  // ramp 0: the race field block stays, with its +0x460
    // Set flags are 48 bytes apart, so 0x348 + 2 * 48 = 0x3A8 is the third set. The car below is
    // numbered from 0, so phantom 2 is that same set.
    config.set_u8(0x348, 1);  // phantom sets 1 and 3
    config.set_u8(0x3A8, 1);
    config.set_i32(0x3D8 + 36 * 2, 9);  // phantom 2's car
    config.set_f32(0x460, 250.0f);
    // The player's habit blob: longer than a habit block and marked, copied; a short one would not be.
    std::vector<uint8_t> habit(300, 0x33);
    const uint32_t mark = 0x70180402;
    std::memcpy(habit.data(), &mark, 4);

    for (bool with_run : {false, true}) {
        SCOPED_TRACE(with_run ? "player run given" : "player run generated");
        // Old content that both variants have to replace, whether the run is supplied or
        // generated.
        write_text(dir_.file("data/Kova/ytPhantomPlayerRun.bin"), "stale");
        NativeSequence seq;
        // Spelled out instead of calling init(), because the blobs have to be added between load
        // and init_state.
        if (module_.empty()) module_ = kit_.write_to(dir_);
        ASSERT_TRUE(seq.load(module_, nullptr));
        if (with_run) seq.add_config_blob(816, 812, {9, 8, 7, 6, 5});
        seq.add_config_blob(832, 824, habit);
        ASSERT_TRUE(seq.init_state(config.bytes.data())) << seq.error();
        const Obj i = img(seq);

        // Count row 2, the ramp's line, each phantom's car length.
        const float* r = t.ramp_abcd[0];
        // The ramp's edge is a straight line between two end values over a width of 3600, and mid
        // is its value halfway. For ends of 100 and 460 the slope is 0.1 and mid is 280, so a car
        // at lateral 600 gets 280 + 60 = 340. Its row distance, its car length and 2400 are added
        // to that.
        const float base = fp::add(r[0], r[2]);
        const float slope = fp::div(fp::sub(fp::add(r[3], r[1]), base), 3600.0f);
        const float mid = fp::add(base, fp::mul(slope, 1800.0f));
        const int types[3] = {0, 0, 9};
        // All three start records are filled, including that of the absent second set; absence
        // shows in the empty car pointer checked below.
        for (int k = 0; k < 3; ++k) {
            const float o = t.count_rows[2][2 + 2 * k], l = t.count_rows[2][3 + 2 * k];
            const float offset = fp::add(fp::add(t.car_length[types[k]], 2400.0f), fp::add(o, fp::add(mid, fp::mul(slope, l))));
            const Obj start = i.at(irva::kRivalStarts + 12 * k);
            EXPECT_EQ(start.f32(0), offset) << k;
            EXPECT_EQ(start.f32(4), l) << k;
            EXPECT_EQ(start.f32(8), 33333.332f) << k;
        }
        EXPECT_TRUE(i.ptr(rva::kGhostCar1));
        EXPECT_FALSE(i.ptr(rva::kGhostCar1 + 8));
        EXPECT_TRUE(i.ptr(rva::kGhostCar1 + 16));

        const auto run = read_text(dir_.file("data/Kova/ytPhantomPlayerRun.bin"));
        ASSERT_TRUE(run);
        if (with_run) {
            EXPECT_EQ(*run, std::string("\x09\x08\x07\x06\x05", 5));
        } else {
            ASSERT_EQ(run->size(), 32u);  // the model writes the player's location record
            const Obj loc(static_cast<const void*>(run->data()));
            const float o = t.count_rows[2][0], l = t.count_rows[2][1];
            const float offset = fp::add(fp::add(t.car_length[0], 2400.0f), fp::add(o, fp::add(mid, fp::mul(slope, l))));
            // The location holds the place on the course, so the player's start is added, whereas
            // the phantoms' records above hold the bare offset. The 250 in the lateral check comes
            // from the block's +0x460, which ramp 0 leaves alone.
            EXPECT_EQ(loc.f32(0x10), fp::add(offset, i.f32(irva::kPlayerStart)));
            EXPECT_EQ(loc.f32(0x18), fp::add(l, 250.0f));
            EXPECT_EQ(loc.ptr(8), i.ptr(InitTables::kAreaTable + 8 * cfg(seq).i32(0x454)));
        }
        const Obj copy = i.ptr(irva::kPlayerHabit);
        ASSERT_TRUE(copy);
        EXPECT_EQ(std::memcmp(copy.data(), habit.data(), 256), 0);
        // The copy belongs to the sequence's heap and has the size of a habit block, 256 bytes,
        // not the 300 of the blob.
        EXPECT_EQ(seq.heap().blocks().at(copy.addr()), 256u);
    }
    // A marked habit blob shorter than a habit block is not read past its end.
    NativeSequence seq;
    ASSERT_TRUE(seq.load(module_, nullptr));
    // Shrinking keeps the mark in the first four bytes, so the length alone decides that no copy
    // is made.
    habit.resize(100);
    seq.add_config_blob(832, 824, habit);
    ASSERT_TRUE(seq.init_state(config.bytes.data())) << seq.error();
    EXPECT_FALSE(img(seq).ptr(irva::kPlayerHabit));
}

// One story race with a single rival and sampling switched on, enough for Init to create the
// objects checked here. Many expected values are read from other objects of the same image, so the
// checks also pin down that Init links them consistently.
TEST_F(SeqInit, ObjectsInitMakesItself) {
    ConfigPlay config = ConfigPlay::builtin();
    config.set_i32(vl::cfg::kStoryRivals, 1);
    config.set_u8(0x448, 1);  // sampling
    NativeSequence seq;
    ASSERT_TRUE(init(seq, config)) << seq.error();
    const Obj i = img(seq);
    const Obj player = i.ptr(rva::kPlayerCar);
    const Obj rival = i.ptr(rva::kRivalCar1);
    ASSERT_TRUE(player && rival);
    const float base = i.f32(irva::kStoryBase);
    const float goal = cfg(seq).f32(0x45C);

    // Pace compensation list: the player and the story rival, by their handicap blocks.
    const Obj list = i.ptr(irva::kHandicapList);
    // The list points into the cars and does not copy them. The block sits at +0x2A0 in the
    // player's car but at +0x238 in a rival's. Of the four places at +0x10, two are in use at
    // +0x14.
    EXPECT_EQ(list.ptr(0).ptr(0), player.at(0x2A0));
    EXPECT_EQ(list.ptr(0).ptr(8), rival.at(0x238));
    EXPECT_EQ(list.i32(0x10), 4);
    EXPECT_EQ(list.i32(0x14), 2);
    EXPECT_EQ(list.f32(0x18), base);
    EXPECT_EQ(list.f32(0x1C), goal);

    // Collision set, drive statistics, input state.
    const Obj set = i.ptr(rva::kCollisionSet);
    // Room for the 16 entries stated at +8, at 8 bytes each.
    EXPECT_EQ(seq.heap().blocks().at(set.ptr(0).addr()), 128u);
    EXPECT_EQ(set.i32(8), 16);
    EXPECT_EQ(set.u32(0x10), 0x3F19999Au);
    EXPECT_EQ(i.ptr(irva::kDriveStats).i32(0xC), 0x7FFF);
    EXPECT_EQ(i.ptr(rva::kInputState).i32(0xC), 3);
    EXPECT_EQ(i.ptr(rva::kInputState).i32(0x28), 10000);
    EXPECT_EQ(i.ptr(irva::kAutoDrive).f32(0xC), player.f32(model_car::kLateral));

    // Sampling block of a story race: 3601 records, each with +24 = 4.
    const Obj sampling = i.ptr(irva::kSampling);
    ASSERT_TRUE(sampling);
    EXPECT_STREQ(sampling.ptr(0).as<const char>(), "data/Kova/ytSamplingTempFile.trail");
    EXPECT_EQ(sampling.i32(0x18), 3601);
    // Records are 52 bytes, so 3601 of them take 187252 bytes and the last one starts at 52 *
    // 3600. The single record at +0x44 of the block itself has the same field at +24.
    EXPECT_EQ(seq.heap().blocks().at(sampling.ptr(0x10).addr()), 3601u * 52);
    EXPECT_EQ(sampling.ptr(0x10).i32(52 * 3600 + 24), 4);
    EXPECT_EQ(sampling.u32(0x30), config.u32(0x3C));
    EXPECT_EQ(sampling.i32(0x44 + 24), 4);
    EXPECT_EQ(sampling.f32(0x44 + 36), 1.0f);

    // Zone object: six zone entries and the terminator.
    const Obj zones = i.ptr(irva::kZones);
    EXPECT_EQ(zones.i32(0x18), InitTables::kZones + 1);
    EXPECT_EQ(zones.ptr(0x10).i32(4 * InitTables::kZones), -1);
    EXPECT_EQ(zones.f32(0x30), 1.0f);

    // Story progress with the rival brain.
    const Obj progress = i.ptr(irva::kStoryProgress);
    const Obj brain = i.ptr(rva::kRivalBrain1);
    // The float nearest to 0.001, given by its bits. Progress values are distances from the story
    // base scaled by it, so 5000000 becomes about 5000. The subtraction comes before the scaling,
    // and the comparison is exact.
    const float milli = fp::from_bits(0x3A83126F);
    EXPECT_EQ(progress.f32(0), fp::mul(fp::sub(goal, base), milli));
    EXPECT_EQ(progress.f32(0x20), fp::mul(fp::sub(brain.f32(0xC), base), milli));
    EXPECT_EQ(progress.f32(0x30), fp::mul(fp::sub(fp::add(brain.f32(0x14), -150000.0f), base), milli));
    EXPECT_EQ(progress.f32(0x34), FLT_MAX);  // rival 2 absent
    EXPECT_EQ(progress.f32(0x50), FLT_MAX);

    // Frame constants, tune tables, seed.
    EXPECT_EQ(i.u32(rva::kFrameRate), 0x426FFFFFu);
    EXPECT_EQ(i.u32(rva::kFrameStep), 0x3C888889u);
    const InitTables& t = tables_;
    int sum = 0, total = 0;
    // The table stores running shares: entry 10 of row 2 is the sum of the first eleven tune
    // values over the sum of all 25. Both sums are whole numbers, so the division is the one place
    // where rounding occurs.
    for (int h = 0; h < 25; ++h) total += t.tune[1][2][h];
    for (int h = 0; h <= 10; ++h) sum += t.tune[1][2][h];
    EXPECT_EQ(i.f32(irva::kCarTableB + 4 * (25 * 2 + 10)), static_cast<float>(sum) / static_cast<float>(total));
    EXPECT_EQ(i.u32(rva::kRandomState), vl::sim::lcg_next(config.u32(0x3C)));  // seeded, then one draw of the model
    // The processor head (its list in a 768-byte block for route kinds 2 to 4).
    const Obj head = i.ptr(irva::kProcessor);
    EXPECT_EQ(head.ptr(0), i.at(0x27F678));
    EXPECT_EQ(i.u32(0x29B4E8), config.u32(0x3C));
}

// Each case drives Init into a set-up it has to decline and compares the exact message. All cases
// share one kit whose zone table has no end, so a case gets its own text only if its check comes
// before the zone table is read.
TEST_F(SeqInit, RefusesSetUpsItCannotRunNatively) {
    ModuleKit kit;
    add_init_tables(kit);
    kit.put_i32(InitTables::kTaStages + 68 * 4, 9);  // stage 127: nine sections, more than the record holds
    for (int i = 0; i < 14; ++i) kit.put_u32(InitTables::kZoneTable + 12 * i, 100 + i);  // no end before 0x59290
    const std::string module = kit.write_to(dir_, "tables.dll");
    write_text(dir_.file("data/Kova/ytConfigStorySeries.txt"), "");  // the folder the trail goes into
    // An empty parts function means the case runs on the plain model parts.
    struct Case {
        const char* name;
        std::function<void(ConfigPlay&)> set;
        std::function<void(vl::sim::SeqParts&)> parts;
        const char* error;
    };
    // Most cases use values just outside a table, such as -1 for the grid row, and set whatever is
    // needed to get there: the bad type of the second story rival, at 0x84 + 36, needs a rival
    // count of 2.
    const Case cases[] = {
        {"a time attack stage of nine sections", [](ConfigPlay& c) { c.set_i32(0x70, 5), c.set_i32(0x1A8, 127); }, nullptr,
         "Init: time attack stage 127 has 9 sections (not native)"},
        {"a course area outside the table", [](ConfigPlay& c) { c.set_i32(0x70, 0), c.set_i32(0x454, 150); }, nullptr,
         "Init: course area 150 is outside the module's table (not native)"},
        {"a phantom ramp outside the table", [](ConfigPlay& c) { c.set_i32(0x70, 7), c.set_i32(0x30C, 76); }, nullptr,
         "Init: phantom ramp 76 is outside the module's table (not native)"},
        {"a phantom car without a record", [](ConfigPlay& c) { c.set_i32(0x70, 7), c.set_i32(0x3FC, 147); }, nullptr,
         "Init: car type 147 has no car record (not native)"},
        {"five cars for the compensation list",
         [](ConfigPlay& c) { c.set_i32(vl::cfg::kStoryRivals, 1); },
         [](vl::sim::SeqParts& p) {
             // Three link cars on top of the player and one rival make five, one more than the
             // compensation list holds.
             p.link_cars_init = [](vl::sim::World& w, Obj, const vl::sim::DllImage&) {
                 for (int k = 0; k < 3; ++k) w.image.set_ptr(rva::kLinkCar1 + 8 * k, w.allocate(0x400));
             };
         },
         "Init: more than four cars for the pace compensation list (not native)"},
        {"a story rival count beyond the start table", [](ConfigPlay& c) { c.set_i32(vl::cfg::kStoryRivals, 4); }, nullptr,
         "Init: story rival count 4 is outside the module's start table (not native)"},
        {"a battle grid row beyond the start table",
         [](ConfigPlay& c) { c.set_i32(0x70, 4), c.set_i32(0xF0, 77), c.set_i32(0xF4, 5), c.set_i32(0x108, -1); }, nullptr,
         "Init: battle grid row -1 is outside the module's start table (not native)"},
        {"a battle start ramp beyond the ramp table",
         [](ConfigPlay& c) { c.set_i32(0x70, 4), c.set_i32(0xF0, 77), c.set_i32(0xF4, 80); }, nullptr,
         "Init: battle start ramp 80 is outside the module's start table (not native)"},
        {"a story rival's car type beyond the car table",
         [](ConfigPlay& c) { c.set_i32(vl::cfg::kStoryRivals, 2), c.set_i32(0x84 + 36, 147); }, nullptr,
         "Init: rival car type 147 is outside the module's table (not native)"},
        {"a zone table without its end", [](ConfigPlay&) {}, nullptr,
         "Init: the zone table has no end within its 14 entries (not native)"},
        {"the target tutorial with a trail", [](ConfigPlay& c) { c.set_i32(0x70, 6), c.set_u8(0x1B9, 1); }, nullptr,
         "Init: the Target tutorial with a trail (SConfigPlay +0x1B9) is not native"},
        {"a trail that does not load", [](ConfigPlay& c) { c.set_i32(0x70, 6); }, nullptr,
         "Init: the Target car's trail did not load or does not start on its ramp (not native)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Rebuilt for each case, so the link cars added for one do not appear in the next.
        vl::sim::SeqParts parts = model_parts();
        if (k.parts) k.parts(parts);
        ScopedSeqParts scoped(parts);
        ConfigPlay config = ConfigPlay::builtin();
        k.set(config);
        NativeSequence seq;
        ASSERT_TRUE(seq.load(module, nullptr));
        // Attached in every case, but it decides the outcome just for the last one, a Target race
        // without the tutorial flag.
        seq.add_config_blob(760, 768, {'B', 'A', 'D', 1, 2, 3});  // a trail the model refuses
        EXPECT_FALSE(seq.init_state(config.bytes.data()));
        EXPECT_EQ(seq.error(), k.error);
    }
    // The trail was written to the work folder before the target car read it.
    EXPECT_EQ(read_text(dir_.file("data/Kova/ytTrailTempFile.trail")), std::string("BAD\x01\x02\x03", 6));
}

}  // namespace
