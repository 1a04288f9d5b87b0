// The zone cache, car-ambient zones and shade light, and the screen tone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "data/folders.h"
#include "data/lua_params.h"
#include "fixtures/fake_game.h"
#include "fixtures/stage_env_files.h"
#include "fx/car_ambient.h"
#include "fx/screen_tone.h"
#include "fx/shade_zones.h"

namespace vl {
namespace {

// Checks how zone sets are loaded and cached, then how a car's position picks an ambient colour
// and a screen tone. Tests that read zones write Lua text into a temporary game folder and load it
// by stage, kind and name filter; the ambient and tone tests use hand-built squares instead. The
// game root is process-wide, so the fixture sets it before each test and clears it afterwards. The
// tone tests feed one car position per frame and compare the resulting values.
class StageLight : public ::testing::Test {
protected:
    void SetUp() override { set_game_root(game.root()); }
    void TearDown() override { set_game_root(""); }
    void zone_file(const std::string& stage, const std::string& text) {
        game.write("data/course/stage/" + stage + "/A01/env_param/EFFECT_" + stage + "_A01.lua", text);
    }
    test::FakeGame game;
};

// A zone set of one square surface per name, 100 wide, side by side along x from 0.
ShadeZones square_zones(const std::vector<std::string>& names, int section = 0) {
    ShadeZones z;
    for (size_t i = 0; i < names.size(); ++i) {
        ShadeZones::Surface s;
        s.section = section;
        s.name = names[i];
        const float x0 = 100.0f * float(i), x1 = x0 + 100;
        // The two triangles share the diagonal from (x0, 0) to (x1, 100), so together they cover
        // the whole square.
        s.tris.push_back({{Vec3{x0, 0, 0}, Vec3{x1, 0, 0}, Vec3{x1, 0, 100}}});
        s.tris.push_back({{Vec3{x0, 0, 0}, Vec3{x1, 0, 100}, Vec3{x0, 0, 100}}});
        // Nothing is parsed here, so the bounds and the triangle count must be kept in step with
        // the triangles by hand.
        s.min_x = x0, s.max_x = x1, s.min_z = 0, s.max_z = 100;
        z.surfaces.push_back(s);
        z.triangles += 2;
    }
    return z;
}

TEST_F(StageLight, ZoneSetsAreParsedOnceUntilEvicted) {
    const std::string one = test::env_zone_text(test::env_zone_name("SET_CA_A"), 0, 0, 10, 10, {1});
    zone_file("ZC", one);
    ShadeZones a;
    ASSERT_EQ(a.init("ZC", "EFFECT", "SET_CA"), 2u);
    // Doubling the text makes the source of a load visible: 2 triangles mean the cached set, 4
    // mean the file was read again.
    zone_file("ZC", one + one);
    ShadeZones b;
    EXPECT_EQ(b.init("ZC", "EFFECT", "SET_CA"), 2u) << "the second load comes from the cache";
    EXPECT_EQ(b.surfaces.size(), a.surfaces.size());
    EXPECT_EQ(ShadeZones().parse("ZC", "EFFECT", "SET_CA"), 4u);
    EXPECT_EQ(ShadeZones().init("ZC", "EFFECT", "SET_C"), 4u) << "another filter is another entry";

    // 48 newer finished entries push the oldest one out; its next load reads the file again.
    for (int i = 0; i < 47; ++i) ShadeZones().init("EVICT" + std::to_string(i), "EFFECT", "");
    EXPECT_EQ(ShadeZones().init("ZC", "EFFECT", "SET_CA"), 4u);
}

TEST_F(StageLight, AnotherGameFolderIsAnotherCacheEntry) {
    zone_file("ZR", test::env_zone_text(test::env_zone_name("SET_CA_A"), 0, 0, 10, 10, {1}));
    ASSERT_EQ(ShadeZones().init("ZR", "EFFECT", "SET_CA"), 2u);
    test::FakeGame other;
    set_game_root(other.root());
    // A cache keyed by stage and filters alone would return the 2 triangles of the first folder
    // here.
    EXPECT_EQ(ShadeZones().init("ZR", "EFFECT", "SET_CA"), 0u) << "the same stage name in a folder without zones";
}

TEST_F(StageLight, PrefetchedAndDirectLoadsAgree) {
    std::string text;
    // Each zone is one rectangle of two triangles under its own name, so a complete set has 40
    // surfaces and 80 triangles.
    for (int i = 0; i < 40; ++i) text += test::env_zone_text(test::env_zone_name("SET_PE_" + std::to_string(i)), float(i), 0, float(i) + 1, 5, {2});
    zone_file("ZP", text);
    prefetch_zones("ZP", {{"EFFECT", "SET_PE"}, {"EFFECT", "SET_PA"}});
    ShadeZones loaded[4];
    std::vector<std::thread> loaders;
    // Each thread fills its own array element, so the test needs no lock of its own; the joins
    // must come before the results are read.
    for (ShadeZones& z : loaded) loaders.emplace_back([&z] { z.init("ZP", "EFFECT", "SET_PE"); });
    for (std::thread& t : loaders) t.join();
    for (const ShadeZones& z : loaded) {
        EXPECT_EQ(z.triangles, 80u);
        EXPECT_EQ(z.surfaces.size(), 40u);
    }
    EXPECT_EQ(ShadeZones().init("ZP", "EFFECT", "SET_PA"), 0u);
}

TEST_F(StageLight, CarAmbientEntriesMatchZoneNamesInFileOrder) {
    // The commented-out first line must not yield an entry, which is why three are expected and
    // not four. The last entry spreads its colour over two lines.
    const auto entries = car_ambient_entries(lua_code(
        "-- NAME = \"commented\" COLOR = { 9, 9, 9 }\nCAR_AMBIENT = {\n  { NAME = \"TUN\", COLOR = { 0.1, 0.2 } },\n"
        "  { NAME = \"TUNNEL\", COLOR = { 0.3, 0.3, 0.3 } },\n  { NAME = \"\", COLOR = {1,\n 1 ,1} },\n}\n"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "TUN");
    EXPECT_FLOAT_EQ(entries[0].color[1], 0.2f);
    EXPECT_FLOAT_EQ(entries[0].color[2], 0.0f) << "a missing number is 0";
    EXPECT_FLOAT_EQ(entries[2].color[2], 1.0f);

    CarAmbientZones amb;
    amb.entries = entries;
    // The tunnel square spans x 0 to 100 and the open one 100 to 200, so x = 250 lies outside
    // both.
    amb.zones = square_zones({"ZONE_TUNNEL_1", "ZONE_OPEN"});
    struct Case {
        Vec3 at;
        bool hit;
        float red;
    } cases[] = {
        {{50, 0, 50}, true, 0.1f},    // "TUN" comes first and shadows "TUNNEL"
        {{150, 0, 50}, true, 1.0f},   // only the empty name catches it
        {{250, 0, 50}, false, -7.0f}, // outside every zone: untouched
    };
    for (const Case& c : cases) {
        // -7 is no colour of any entry, so finding it afterwards proves that a miss leaves the
        // output alone.
        float out[3] = {-7, -7, -7};
        EXPECT_EQ(amb.target(c.at, -1, out), c.hit);
        EXPECT_FLOAT_EQ(out[0], c.red);
    }
    // Without the empty name, which matches every zone, the car still stands in ZONE_OPEN but gets
    // no colour.
    amb.entries.erase(amb.entries.begin() + 2);
    float out[3] = {-7, -7, -7};
    EXPECT_FALSE(amb.target({150, 0, 50}, -1, out)) << "no entry matches the zone";
}

TEST(ShadeLightTest, EasesTowardsShadeAndTiltsTheLight) {
    ShadeLight s;
    s.step(true);
    // Both values fit an ease from 1 that covers 30% of the remaining way per step: 1 - 0.3 x 0.7
    // = 0.79 towards 0.3, and 1 - 0.3 x 1 = 0.7 towards 0.
    EXPECT_NEAR(s.level, 0.79f, 1e-6);
    EXPECT_NEAR(s.direct, 0.7f, 1e-6);
    for (int i = 0; i < 200; ++i) s.step(true);
    EXPECT_NEAR(s.level, 0.3f, 1e-5);
    EXPECT_NEAR(s.direct, 0.0f, 1e-5);
    EXPECT_GE(s.direct, 0.0f);

    ShadeLight full;
    float d[4] = {0, -2, 0, 99};
    // The direction is brought to length 1, the tilt becomes the fourth number, and all four are
    // divided by n: y goes from -2 to -1 to about -0.818. The old 99 is overwritten.
    full.light_dir(d, 0.70229f, d);  // in place
    const float n = std::sqrt(1 + 0.70229f * 0.70229f);
    EXPECT_NEAR(d[0], 0, 1e-6);
    EXPECT_NEAR(d[1], -1 / n, 1e-6);
    EXPECT_NEAR(d[3], 0.70229f / n, 1e-6);
    float zero[4];
    const float none[3] = {0, 0, 0};
    full.light_dir(none, 1, zero);
    // A zero direction has no length to divide by; only the tilt remains, and 1 / sqrt(0 + 1)
    // gives 1.
    EXPECT_FLOAT_EQ(zero[3], 1.0f);
}

TEST(ScreenToneFiles, FolderNamesAndSets) {
    // The order of the suffixes matters: X_EXT_NML loses _NML and then _EXT, while X_NML_EXT loses
    // only _EXT. A name that is nothing but the suffix stays whole.
    const std::pair<const char*, const char*> names[] = {
        {"X_EXT_NML", "X"}, {"X_NML_EXT", "X_NML"}, {"_NML", "_NML"}, {"A_NML", "A"}, {"A_DAY", "A_DAY"}};
    for (const auto& [stage, folder] : names) EXPECT_EQ(stage_folder_name(stage), folder) << stage;

    const auto sets = screen_tone_sets(
        "a = { name = \"Dark\", speed = 0.3 },\nb = { name = \"NoSpeed\" },\nc = { name = \"Late\", speed=0.9 }\n"
        "xname = \"not a key\"\nd = { name = 5 }\n");
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_FLOAT_EQ(sets[0].speed, 0.3f);
    EXPECT_FLOAT_EQ(sets[1].speed, 0.55f) << "a later set's speed is not this set's";
    EXPECT_EQ(sets[2].name, "Late");
    EXPECT_FLOAT_EQ(sets[2].speed, 0.9f);
}

class ScreenToneRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The number is the tone a zone drives towards from the neutral 0.55: A raises it, B
        // lowers it, and N is only 0.005 away.
        tone.sets = {{"A", 1.0f}, {"B", 0.2f}, {"N", 0.555f}};
        tone.zones = square_zones({"zone_A", "zone_B", "zone_N"});
    }
    // The car stands in the zone given per frame ('A', 'B', 'N', or anything else for none).
    ScreenTone::Locate by(const std::string& path) {
        // The path is captured by value because the callback outlives this call. Frames past its
        // end, and negative ones, repeat the last character, so the path must not be empty.
        return [path](int f, Vec3& at, int& section) {
            const char c = size_t(f) < path.size() ? path[size_t(f)] : path.back();
            at = {c == 'A' ? 50.0f : c == 'B' ? 150.0f : c == 'N' ? 250.0f : 999.0f, 0, 50};
            section = -1;
            return true;
        };
    }
    ScreenTone tone;
};

TEST_F(ScreenToneRun, ReachesTheTargetAfterSixtyOneStepsAndReturnsWhenLeft) {
    float v = 0;
    EXPECT_FALSE(tone.value(v));
    const std::string path = std::string(1, 'A') + std::string(200, '-');
    tone.update(0, 0, by(path));  // the animation is created
    EXPECT_FALSE(tone.value(v)) << "the tone starts with the step after the first animation";
    tone.update(0, 60, by(path));
    ASSERT_TRUE(tone.value(v));
    EXPECT_LT(v, 1.0f);
    tone.update(0, 61, by(path));
    ASSERT_TRUE(tone.value(v));
    EXPECT_GT(v, 1.0f) << "the 61st step overshoots by about 1.7%";
    // The overshoot scales with the distance travelled, 1 - 0.55 = 0.45, giving about 1.0077.
    EXPECT_NEAR(v, 1.0f + 0.45f * 0.017f, 0.002f);
    // The car left at frame 1: the finished animation turns back to neutral and gets there too.
    tone.update(0, 200, by(path));
    ASSERT_TRUE(tone.value(v));
    EXPECT_NEAR(v, 0.55f, 0.01f);
}

TEST_F(ScreenToneRun, FollowsTheLastAnimationAndRestartsWhenTimeGoesBack) {
    // A, then B: the tone follows B's animation, appended last, even once the car is back in A.
    const std::string path = std::string(80, 'A') + std::string(80, 'B') + std::string(80, 'A');
    // A single call plays all the frames up to 239: A for 0 to 79, B for 80 to 159, then A again.
    tone.update(0, 239, by(path));
    float v = 0;
    ASSERT_TRUE(tone.value(v));
    EXPECT_NEAR(v, tone.anims.back().value, 1e-6);
    EXPECT_EQ(tone.anims.back().set, 1);
    EXPECT_NEAR(tone.anims[0].value, 1.0f, 0.02f);

    // The copy keeps the sets and zones; clearing its running state by hand gives the reference
    // for the restart.
    ScreenTone fresh = tone;
    fresh.anims.clear();
    fresh.last_frame = -1000000;
    fresh.active = false;
    fresh.update(0, 100, by(path));
    tone.update(0, 100, by(path));  // back in time: starts over
    ASSERT_EQ(tone.anims.size(), fresh.anims.size());
    for (size_t i = 0; i < tone.anims.size(); ++i) EXPECT_FLOAT_EQ(tone.anims[i].value, fresh.anims[i].value);

    ScreenTone near = tone;
    // Frame -1 lies before the copied frame 100, so this call drops the inherited animations
    // before N is played.
    near.update(0, -1, by("N"));
    near.update(0, 100, by("N"));
    ASSERT_EQ(near.anims.size(), 1u);
    EXPECT_FLOAT_EQ(near.anims[0].t, 1.0f) << "a target within 0.01 of neutral starts finished";
    EXPECT_FLOAT_EQ(near.anims[0].value, 0.55f);
    EXPECT_NE(near.describe().find("N(on) t 1.0000 0.55000 -> 0.55000"), std::string::npos) << near.describe();
}

}  // namespace
}  // namespace vl
