/*
 * Checks how a car gets its wheels, tyres, rims and GT wing from small model, texture and Lua
 * files written into a fake game tree. A test writes files, sets fields of the shared car's
 * config, calls `load_wheels` or `load_gt_wing`, and compares the car's part lists, texture sets
 * and matrices with worked values. One car is loaded several times within a test, so later checks
 * also show what a reload replaces and what it keeps. A file that has been read once must be
 * changed through `rewrite`, because the file contents are cached.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include <string>
#include <vector>

#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "models/car.h"
#include "data/files.h"
#include "data/car_path.h"

namespace vl {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct CarWheels : testing::Test {
    test::DummyGpu gpu;
    test::FakeGame game;
    // Built from `game`, so `game` has to stay declared before it: members are constructed in
    // declaration order and destroyed in reverse.
    test::CarTree tree{game};
    Car car;
    std::string folder;

    void SetUp() override {
        ASSERT_TRUE(gpu.ok());
        test::write_shared_car_files(tree);
        car.config.car = "PLC_W";
        folder = car_path("car_data/playerCar/PLC_W") + "/";
        // The car's own wheel model has one right and one left rim. Tests that choose no other
        // wheel, or one whose model does not exist, end up with these.
        tree.write(test::CarTree::folder("PLC_W") + "PLC_W_STD_WHEEL.mdl",
                   test::car_model({{.id = 0, .name = "WH_PLC_W_R"}, {.id = 0, .name = "WH_PLC_W_L"}}));
    }
    // Rewrites a file the test read before (the file cache may not see a change within one clock tick).
    void rewrite(const std::string& rel, const std::string& text) {
        tree.write(rel, text);
        drop_file_caches();
    }
    void rewrite(const std::string& rel, const std::vector<uint8_t>& bytes) {
        tree.write(rel, bytes);
        drop_file_caches();
    }
    // Replaces the whole tyre file, so a name list or diameter from an earlier call is gone unless
    // the new text repeats it.
    void types(const std::string& text) { rewrite("tire/model_type/TireModelType_PLC_W.lua", text); }
    // Gives one name per wheel. A wheel without a tyre yields an empty string instead of being
    // skipped, so positions still match wheel numbers.
    std::vector<std::string> tyre_names() const {
        std::vector<std::string> out;
        for (const auto& list : car.tires) out.push_back(list.empty() ? "" : list[0].name);
        return out;
    }
};

TEST_F(CarWheels, TyreNamesRadiusAndCentres) {
    // The numbers of the table that follows must not leak into the wheel centres, which is why
    // they are set to an unmistakable 99.
    tree.write("position/pos/getTirePos_PLC_W.lua",
               "TirePos = {\n {-7, 3, 12}, {7, 3, 12}, {-7, 3.5, -11}, {7, 3.5, -11},\n}\nHeadLight = { 99, 99, 99 }\n");
    // The radius comes from both diameters: (12 + 13) / 2 = 12.5, and half of that is the 6.25
    // expected below.
    types(test::lua_strings("inc_normal", {"TIRE_A_R", "TIRE_A_L"}) + test::lua_value("tire_outside_front", 12) +
          test::lua_value("tire_outside_rear", 13));
    car.load_wheels(folder);
    EXPECT_EQ(tyre_names(), (std::vector<std::string>{"TIRE_A_R", "TIRE_A_L", "TIRE_A_R", "TIRE_A_L"}));
    EXPECT_FLOAT_EQ(car.tire_radius, 6.25f);
    EXPECT_EQ(car.wheel_pos[2].y, 3.5f);
    EXPECT_EQ(car.wheel_pos[3].x, 7);
    EXPECT_EQ(car.rim_generation, 1);

    // Without names the defaults; one outside diameter only: the default radius. A short position list
    // keeps the centres it does not reach.
    rewrite("position/pos/getTirePos_PLC_W.lua", "TirePos = { 1, 2, 3, 4, 5, 6 }\n");
    types(test::lua_value("tire_outside_front", 12));
    car.load_wheels(folder);
    EXPECT_EQ(tyre_names(), (std::vector<std::string>{"TIRE_17G_HI_R", "TIRE_17G_HI_L", "TIRE_17G_HI_R", "TIRE_17G_HI_L"}));
    EXPECT_FLOAT_EQ(car.tire_radius, 3.1715f);
    // Six flat numbers make two triples, so wheel 1 starts at the fourth number. Wheel 2 still has
    // the 3.5 of the first load.
    EXPECT_EQ(car.wheel_pos[1].x, 4);
    EXPECT_EQ(car.wheel_pos[2].y, 3.5f);
    // The generation has gone from 1 to 2 with the second load on the same car.
    EXPECT_EQ(car.rim_generation, 2);
}

TEST_F(CarWheels, ScaleAndWidthLists) {
    // The lists may use names as well as numbers. `WIDE` is defined here, in another file than the
    // list itself; `NARROW` is defined nowhere and comes out as 1.
    tree.write("tire/script/TireDefine.lua", "WIDE = 1.2\n");
    struct Case {
        std::string block;
        float want[4];
    };
    // Two values serve front and rear alike, one value serves all four wheels, and a fifth is
    // ignored. The -1 comes out as 1, an empty list gives 1 everywhere, and numbers behind a Lua
    // comment mark do not count as values.
    const Case cases[] = {
        {"{ 0.9, 0.95 }", {0.9f, 0.95f, 0.9f, 0.95f}},
        {"{ 0.9 }", {0.9f, 0.9f, 0.9f, 0.9f}},
        {"{ -1, 2 }", {1, 2, 1, 2}},
        {"{\n WIDE, -- front\n NARROW,\n 0.5, 0.6, 0.7 }", {1.2f, 1, 0.5f, 0.6f}},
        {"{ 0.8, -- 0.1, 0.2\n 0.7 }", {0.8f, 0.7f, 0.8f, 0.7f}},
        {"{ }", {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        types("wheel_scale = " + c.block + "\ntire_width = { 0.5 }\n");
        car.load_wheels(folder);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(car.wheel_scale[i], c.want[i]) << c.block << " wheel " << i;
        EXPECT_EQ(car.tire_width[3], 0.5f);
    }
}

TEST_F(CarWheels, AftermarketWheelsAndTheirTyres) {
    types(test::lua_strings("inc_normal", {"TIRE_A_R", "TIRE_A_L"}) + test::lua_strings("inc_size_up", {"TIRE_B_R"}));
    // Rims: a running-rim object first, then the rim (two meshes of one name), then another rim-like name.
    tree.write("wheel/SWH_RC3.mdl", test::car_model({{.id = 0, .name = "WH_X_RUN_R"},
                                                      {.id = 0, .name = "WH_OTHER_R"},
                                                      {.id = 0, .name = "WH_OTHER_R"},
                                                      {.id = 0, .name = "WH_ZZ_R"},
                                                      {.id = 0, .name = "WH_SWH_RC3_L"},
                                                      {.id = 27}, {.id = 35}, {.id = 29}, {.id = 30, .name = "P30"},
                                                      {.id = 37}, {.id = 38}, {.id = 25}}));
    // Each group holds one texture with its own id, so the id found after loading tells which
    // group was read: colour 3 gives 53.
    tree.write("wheel/SWH_RC3.tex", test::car_texture_groups({{{50}}, {{51}}, {{52}}, {{53}}}));
    car.config.wheel = 1;
    car.config.wheel_color = 3;
    car.load_wheels(folder);
    EXPECT_TRUE(car.aftermarket_wheel);
    // A one-name "inc_size_up" list is not used.
    EXPECT_EQ(tyre_names(), (std::vector<std::string>{"TIRE_A_R", "TIRE_A_L", "TIRE_A_R", "TIRE_A_L"}));
    // Four right-hand rim-like names are in the model, yet `rims[0]` takes two meshes and
    // `wheel_parts[0]` one, so at least one name is left out.
    ASSERT_EQ(car.rims[0].size(), 2u);
    EXPECT_EQ(car.rims[0][1].name, "WH_OTHER_R");
    ASSERT_EQ(car.rims[1].size(), 1u);
    EXPECT_EQ(car.wheel_parts[0].size(), 1u);
    EXPECT_TRUE(car.wheel_parts[1].empty());
    // The slots follow this order of part ids, not their numeric order. Part 25 of the model lands
    // in none of the six.
    const uint32_t rw[6] = {27, 35, 29, 30, 37, 38};
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(car.rw_parts[i].size(), 1u) << i;
        EXPECT_EQ(car.rw_parts[i][0].index, rw[i]);
    }
    EXPECT_NE(car.rim_textures.get(53), nullptr);  // group 3 of the wheel colour
    EXPECT_EQ(car.rim_textures.get(50), nullptr);

    // Two names: the bigger tyres.
    types(test::lua_strings("inc_normal", {"TIRE_A_R", "TIRE_A_L"}) + test::lua_strings("inc_size_up", {"TIRE_B_R", "TIRE_B_L"}));
    car.load_wheels(folder);
    EXPECT_EQ(tyre_names(), (std::vector<std::string>{"TIRE_B_R", "TIRE_B_L", "TIRE_B_R", "TIRE_B_L"}));

    // A wheel without its model: the car's own, with a log line.
    car.config.wheel = 2;
    CaptureStderr();
    car.load_wheels(folder);
    EXPECT_NE(GetCapturedStderr().find("car: no wheel SWH_TC3.mdl, the car's own"), std::string::npos);
    EXPECT_FALSE(car.aftermarket_wheel);
    // The rims and extra parts of the earlier wheel must be gone: one rim from the car's own
    // model, and no part 27 left over.
    EXPECT_EQ(car.rims[0].size(), 1u);
    EXPECT_TRUE(car.rw_parts[0].empty());
}

// A colour picks a group only if the file has it: 3 works with four groups but gives 0 with two,
// as do 6 and -1 with four. A file without groups returns the colour unchanged.
TEST_F(CarWheels, WheelColourGroups) {
    tree.write("four.tex", test::car_texture_groups({{}, {}, {}, {}}));
    tree.write("two.tex", test::car_texture_groups({{}, {}}));
    tree.write("plain.tex", test::car_textures({{1}}));
    EXPECT_EQ(Car::wheel_group(car_path("four.tex"), 6), 0);
    EXPECT_EQ(Car::wheel_group(car_path("four.tex"), -1), 0);
    EXPECT_EQ(Car::wheel_group(car_path("four.tex"), 3), 3);
    EXPECT_EQ(Car::wheel_group(car_path("two.tex"), 3), 0);
    EXPECT_EQ(Car::wheel_group(car_path("plain.tex"), 3), 3);
}

// The wheel switches are read once per process: the child runs the test anew in a process of its own.
TEST_F(CarWheels, OldRimScaleKeptRunningRimsAndTwoWheelColours) {
    // In this style the child starts the test program afresh instead of continuing a copy of the
    // parent, so no switch value read earlier is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [&] {
        // Set inside the child, so the environment of the parent and of later tests stays as it
        // was.
        setenv("VL_RIM_SCALE", "old", 1);
        setenv("VL_WHEEL_RW", "off", 1);
        setenv("VL_WHEEL_COLOR", "two", 1);
        tree.write("wheel/SWH_RC3.mdl", test::car_model({{.id = 0, .name = "WH_SWH_RC3_R"}, {.id = 27}}));
        tree.write("wheel/SWH_RC3.tex", test::car_texture_groups({{{50}}, {{51}}, {{52}}}));
        types(test::lua_strings("inc_normal", {"TIRE_A_R", "TIRE_A_L"}) +
              test::lua_strings("inc_size_up", {"TIRE_B_R", "TIRE_B_L"}));
        car.config.wheel = 1;
        car.config.wheel_color = 2;
        // Three dummy entries serve as a marker. Part 27 of the model would make the size 1, so a
        // size still 3 shows that loading did not touch the list.
        car.rw_parts[0].resize(3);  // left as they are
        car.load_wheels(folder);
        // With two colours, a positive number means group 1 and anything else group 0, whatever
        // the file. Colour 2 therefore loads texture 51, and the normal tyres stay although two
        // bigger names are given.
        const bool ok = Car::wheel_group("any.tex", 4) == 1 && Car::wheel_group("any.tex", 0) == 0 &&
                        Car::wheel_group("any.tex", -2) == 0 && car.aftermarket_wheel &&
                        tyre_names() == std::vector<std::string>{"TIRE_A_R", "TIRE_A_L", "TIRE_A_R", "TIRE_A_L"} &&
                        car.rw_parts[0].size() == 3 && car.rim_textures.get(51) != nullptr;
        return ok;
    };
    // Results cannot travel back from the child as test failures, so they are folded into its exit
    // code.
    EXPECT_EXIT(std::exit(child() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// The shared wing model, textures per colour, and the placement lists of car PLC_W.
struct GtWing : CarWheels {
    void SetUp() override {
        CarWheels::SetUp();
        std::vector<test::CarMesh> meshes;
        // Each mesh is named after its part id, so a loaded name shows directly which part was
        // chosen.
        for (uint32_t p = 52; p <= 66; ++p) meshes.push_back({.id = p, .name = "W" + std::to_string(p)});
        meshes.push_back({.id = 0x10000u | 54u, .name = "MASKED"});  // never matches a whole id
        tree.write("wing/gt_wing_data.mdl", test::car_model(meshes));
        std::vector<std::vector<test::CarTexture>> groups;
        for (uint32_t g = 0; g < 20; ++g) groups.push_back({{100 + g}});
        tree.write("wing/gt_wing_data.tex", test::car_texture_groups(groups));
        tree.write("position/pos/getTirePos_PLC_W.lua",
                   test::lua_numbers("CustomGTWingPos", {1, 2, 3, 4, 5, 6, 7, 8, 9}));
        std::vector<double> flaps, plates;
        // Triple t of the flap list starts at 1.5 * t and triple t of the end plate list at 3 * t,
        // so an offset found in a matrix identifies its triple.
        for (int i = 0; i < 14 * 3; ++i) flaps.push_back(i * 0.5);
        for (int i = 0; i < 56 * 3; ++i) plates.push_back(i);
        tree.write("position/hightDown/CarHightDown_PLC_V.lua",
                   test::lua_numbers("GTWingScale", {2000}) + test::lua_numbers("GTWingFlapOffsetList", flaps) +
                       test::lua_numbers("GTWingEndPlateOffsetList", plates));
    }
    void wing(int kind, int mount, int flap, int end_plate, int color = 0) {
        car.config.gt_wing = {kind, mount, 0, flap, end_plate, color};
        car.load_gt_wing("PLC_V");
    }
};

TEST_F(GtWing, PartsAndPlacement) {
    // Both end plate triples expected in this test fit (flap - 1) * 8 + (end plate - 1), plus 4
    // for kind 1: 2 * 8 + 1 = 17 here, and 4 for the kind 1 call below.
    wing(2, 1, 3, 2);
    ASSERT_EQ(car.gt_wing_items.size(), 1u);
    EXPECT_EQ(car.gt_wing_items[0].name, "W54");
    ASSERT_EQ(car.gt_wing_end_plates.size(), 1u);
    EXPECT_EQ(car.gt_wing_end_plates[0].name, "W61");
    // Position triple 2 (7, 8, 9) + flap triple 2 (3, 3.5, 4); end plates + triple 17 (51, 52, 53).
    const double* f = car.gt_wing_matrix.m;
    // The scale is 2000 / 1600 = 1.25. It stands on the diagonal and does not multiply the
    // translation: 7 + 3 stays 10.
    EXPECT_DOUBLE_EQ(f[0], 1.25);
    EXPECT_DOUBLE_EQ(f[10], 1.25);
    EXPECT_DOUBLE_EQ(f[15], 1);
    EXPECT_DOUBLE_EQ(f[1], 0);
    EXPECT_DOUBLE_EQ(f[12], 10);
    EXPECT_DOUBLE_EQ(f[13], 11.5);
    EXPECT_DOUBLE_EQ(f[14], 13);
    const double* e = car.gt_end_plate_matrix.m;
    EXPECT_DOUBLE_EQ(e[12], 61);
    EXPECT_DOUBLE_EQ(e[14], 66);
    EXPECT_DOUBLE_EQ(e[5], 1.25);

    // Kind 1 reads the second half of the offset lists; mount 3 the first position.
    wing(1, 3, 1, 1);
    EXPECT_DOUBLE_EQ(car.gt_wing_matrix.m[12], 1 + 7 * 3 * 0.5);
    EXPECT_DOUBLE_EQ(car.gt_end_plate_matrix.m[12], 1 + 10.5 + 4 * 3);

    wing(2, 2, 4, 1);
    // End plate 1 gives W60 with flap 4 and W59 with flap 5, so the part depends on the flap as
    // well as on the plate number.
    EXPECT_EQ(car.gt_wing_end_plates[0].name, "W60");
    wing(2, 2, 5, 1);
    EXPECT_EQ(car.gt_wing_end_plates[0].name, "W59");
    // Numbers just outside the range and the integer extremes drop the end plates but keep the
    // wing. The extremes would overflow if an index were computed before the range check.
    for (int none : {0, 5, INT32_MAX, INT32_MIN}) {
        wing(2, 2, 5, none);
        EXPECT_TRUE(car.gt_wing_end_plates.empty()) << none;
        EXPECT_EQ(car.gt_wing_items.size(), 1u) << none;
    }
    wing(2, 2, 5, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(car.gt_end_plate_matrix.m[i], car.gt_wing_matrix.m[i]) << i;
}

TEST_F(GtWing, ScalesColoursAndMissingPieces) {
    struct Case {
        double code;
        double scale;
    };
    // 1200 / 1600 is 0.75, and 1900.7 / 1600 is about 1.1879, expected rounded to 1.188. A
    // negative code leaves the scale at 1.
    for (const Case c : {Case{1600, 1.0}, Case{1200, 0.75}, Case{1900.7, 1.188}, Case{-5, 1.0}}) {
        rewrite("position/hightDown/CarHightDown_PLC_V.lua", test::lua_numbers("GTWingScale", {c.code}));
        wing(1, 1, 1, 1);
        // The expected value takes the same detour through float, since 1.188 has no exact float
        // and would differ from the plain double.
        EXPECT_DOUBLE_EQ(car.gt_wing_matrix.m[0], double(float(c.scale))) << c.code;
        EXPECT_DOUBLE_EQ(car.gt_wing_matrix.m[12], 7) << "no offsets: the position alone";
    }
    // Colours are clamped to the 20 groups: 25 reads group 19 with texture 119, and -3 reads group
    // 0 with texture 100. The second load also drops the first one's textures.
    wing(1, 1, 1, 1, 25);
    EXPECT_NE(car.gt_wing_textures.get(119), nullptr);
    wing(1, 1, 1, 1, -3);
    EXPECT_NE(car.gt_wing_textures.get(100), nullptr);
    EXPECT_EQ(car.gt_wing_textures.get(119), nullptr);

    // No GT wing: nothing loaded, no log line.
    CaptureStderr();
    // Kind 0, mount 0 and flap 8 each mean no wing. The lists filled by the calls before must be
    // emptied too.
    wing(0, 1, 1, 1);
    wing(1, 0, 1, 1);
    wing(2, 1, 8, 1);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_TRUE(car.gt_wing_items.empty());
    EXPECT_TRUE(car.gt_wing_end_plates.empty());

    // A flap the model does not hold is logged.
    rewrite("wing/gt_wing_data.mdl", test::car_model({{.id = 52}}));
    CaptureStderr();
    wing(1, 1, 2, 1);
    EXPECT_NE(GetCapturedStderr().find("car PLC_W: GT wing flap 2 not loaded"), std::string::npos);
}

}  // namespace
}  // namespace vl
