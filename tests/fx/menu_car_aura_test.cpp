// The menus' car aura: its tables and assets from the game folder, which values show an aura and in which
// colour, the entry limit, the particle stream and the phases.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "fixtures/menu_car_files.h"
#include "fx/menu_car_aura.h"

namespace vl {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// An aura with tables (period per level as given) and marked ready, without GPU assets.
MenuAura ready_aura(float period, float life = 40) {
    // Builds the state that load() would otherwise leave. The tables must have exactly these
    // lengths filled in before set_tables(), and the eight levels share one emission period. The
    // check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    MenuAura a;
    std::vector<float> model(51, 0), particle(20, 0), colour(243, 0.5f);
    model[0] = 40, model[1] = 20, model[4] = 600, model[5] = 30;
    for (int l = 0; l < 8; ++l) model[22 + size_t(l)] = 1, particle[12 + size_t(l)] = period;
    particle[3] = life;
    EXPECT_TRUE(a.set_tables(model, particle, colour, colour));
    a.assets_ready = true;
    return a;
}

// The low three bits are the level, and the fields from bit 3 and bit 7 are rough and wild, each
// less 4. For 0x445 that gives level 5 and 8 - 4 = 4 twice. A level of 0 makes no entry, even when
// another field is set, as with 8.
TEST(MenuAura, ValuesPickLevelAndColourFields) {
    struct Case {
        int value;
        size_t entries;
        int level, rough, wild;
        const char* log;
    } cases[] = {
        {0, 0, 0, 0, 0, ""},
        {8, 0, 0, 0, 0, ""},
        {0x440 + 5, 1, 5, 4, 4, "level 5 rough 4 wild 4"},
        {7, 1, 7, 0, 0, "level 7 rough -4 wild -4"},
        {(15 << 3) | (15 << 7) | 1, 1, 1, 8, 8, "rough 11 wild 11"},
    };
    for (const Case& c : cases) {
        MenuAura a = ready_aura(2);
        CaptureStderr();
        a.disp(2, c.value, "PLC_TEST1");
        const std::string log = GetCapturedStderr();
        ASSERT_EQ(a.entries.size(), c.entries) << c.value;
        if (!c.entries) continue;
        EXPECT_EQ(a.entries[0].level, c.level);
        // The entry holds the value clamped to 0..8 while the log shows it unclamped: a field of 0
        // is logged as -4 and stored as 0, a field of 15 is logged as 11 and stored as 8.
        EXPECT_EQ(a.entries[0].rough, c.rough) << c.value;
        EXPECT_EQ(a.entries[0].wild, c.wild) << c.value;
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        // The seed follows from the slot, here 2, and is the same for each of these values.
        EXPECT_EQ(a.entries[0].seed, (2u * 7919u + 1u) ^ 0x9e3779b9u);
    }
}

TEST(MenuAura, OneEntryPerSlotAndAtMostFour) {
    MenuAura a = ready_aura(2);
    a.disp(0, 3, "A");
    // A second call for the same slot replaces its entry rather than adding one.
    a.disp(0, 4, "B");
    ASSERT_EQ(a.entries.size(), 1u);
    EXPECT_EQ(a.entries[0].level, 4);
    EXPECT_EQ(a.entries[0].name, "B");
    for (int s = 1; s < 4; ++s) a.disp(s, 3, "A");
    // Moved off its starting value so that a restart, which puts it back to 200, can be seen.
    a.phase_a[0] = 5;
    CaptureStderr();
    a.disp(9, 3, "A");
    EXPECT_NE(GetCapturedStderr().find("aura: DispAura: Failed!"), std::string::npos);
    EXPECT_EQ(a.entries.size(), 4u);
    EXPECT_FLOAT_EQ(a.phase_a[0], 200.0f) << "a refused fifth slot still restarts the phases";
}

TEST(MenuAura, ParticlesFollowThePeriodAndLeaveAfterTheirLife) {
    struct Case {
        float period;
        std::vector<size_t> emitted;  // particles alive after each frame (life long enough to keep all)
    } cases[] = {{0.5f, {1, 3, 5, 7}}, {3, {0, 0, 0, 1, 1, 1, 2}}};
    for (const Case& c : cases) {
        MenuAura a = ready_aura(c.period, 1000);
        a.disp(0, 1, "PLC_NONE");
        for (size_t f = 0; f < c.emitted.size(); ++f) {
            a.step();
            EXPECT_EQ(a.particles.size(), c.emitted[f]) << "period " << c.period << " frame " << f;
        }
    }
    // A period of 100 keeps the stream from adding particles during these four frames, so the one
    // pushed by hand is the only one counted.
    MenuAura a = ready_aura(100, 3);
    a.disp(0, 1, "PLC_NONE");
    a.particles.push_back({0, 0, 0, 0, 0, 0, 0});
    for (int f = 0; f < 3; ++f) a.step();
    EXPECT_EQ(a.particles.size(), 1u) << "age 3 does not exceed a life of 3";
    a.step();
    EXPECT_TRUE(a.particles.empty());
}

TEST(MenuAura, PhasesAdvanceAndWrap) {
    MenuAura a = ready_aura(0);
    a.disp(0, 1, "PLC_NONE");
    EXPECT_FLOAT_EQ(a.phase_a[0], 200.0f);
    a.phase_a[0] = 630;  // wrap 600 + fade 30
    a.step();
    // One step on from 630 would be 631. The wrap takes off 600 and not the full 630, so the phase
    // continues at 31, past the fade, instead of starting again at 0.
    EXPECT_FLOAT_EQ(a.phase_a[0], 31.0f);
    EXPECT_FLOAT_EQ(a.phase_b[0], 1.0f);
    EXPECT_TRUE(a.entries[0].ready);
    EXPECT_FLOAT_EQ(a.entries[0].front, 0.0f) << "no CenterPos table";
}

TEST(MenuAura, LoadsTheGameFoldersTablesAndAssetsAndRefusesShortTables) {
    test::DummyGpu gpu;
    ASSERT_TRUE(gpu.ok());
    test::FakeGame game;
    test::write_menu_car_files(game);
    MenuAura a;
    EXPECT_TRUE(a.load());
    EXPECT_FALSE(a.cw_models.empty());
    EXPECT_NE(a.texture, nullptr);
    EXPECT_FLOAT_EQ(a.ref_length, 40.0f);

    // Without its textures the aura is not ready, and says so; the next load tries again.
    for (const char* nut : {"aura02_ccw.nut", "aura.nut"})
        std::filesystem::remove(game.path(std::string("data/effect/common_effect/nut/") + nut));
    MenuAura bare;
    CaptureStderr();
    EXPECT_FALSE(bare.load());
    const std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("aura: the models or textures did not load ("), std::string::npos) << log;
    // The last number of the message reports the texture, and 0 means there is none.
    EXPECT_NE(log.find(" 0)\n"), std::string::npos) << "no texture\n" << log;
    EXPECT_FALSE(bare.assets_ready);

    // This overwrites the whole parameter file, so the first table has 2 numbers and the other
    // three have none, which is the "2 0 0 0" in the message.
    game.write("data/effect/common_effect/parameter/AuraParam.lua", "MODEL = { 1, 2 }\n");
    MenuAura b;
    CaptureStderr();
    EXPECT_FALSE(b.load());
    EXPECT_NE(GetCapturedStderr().find("unexpected tables (2 0 0 0 numbers)"), std::string::npos);
    // Level 3 makes an entry on a ready aura; after a failed load disp() must add nothing.
    b.disp(0, 3, "A");
    EXPECT_TRUE(b.entries.empty());
}

TEST(MenuAura, GeneratorIsTheEntrysXorshift) {
    uint32_t seed = 1;
    // The seed is passed by reference and moves on with each call. From 1 it becomes 270369, and
    // the result is its upper 31 bits over 2^31, about 0.000063. A seed of 0 would stay 0, since
    // shifts and xors of 0 give 0.
    const float r = aura_random(seed);
    uint32_t s = 1;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    EXPECT_EQ(seed, s);
    EXPECT_FLOAT_EQ(r, float(double(s >> 1) / 2147483648.0));
}

}  // namespace
}  // namespace vl
