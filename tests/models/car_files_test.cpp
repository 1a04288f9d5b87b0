/*
 * Checks how car names and part choices turn into file paths, table entries and values parsed from
 * Lua text. Tests that need files build a fake game folder, write small files into it and then ask
 * for them. The lookup in car_path underlies this: it chooses between the data_jp/car and data/car
 * trees and keeps its first answer, so a test must write a file before the first lookup of that
 * name. The bonnet switch is likewise read once, which is why its off setting is tried in a
 * separate process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "fixtures/temp_dir.h"
#include "models/car_files.h"
#include "data/car_path.h"

namespace vl {
namespace {

TEST(CarPath, PrefersTheJapaneseTreeAndRemembersTheAnswer) {
    test::FakeGame game;
    game.write("data/car/a/only_data.lua", "x");
    game.write("data_jp/car/a/both.lua", "jp");
    game.write("data/car/a/both.lua", "plain");
    EXPECT_EQ(car_path("a/only_data.lua"), game.path("data/car/a/only_data.lua"));
    EXPECT_EQ(car_path("a/both.lua"), game.path("data_jp/car/a/both.lua"));
    // Not there in either tree: the plain tree's path, for the reader's ordinary failure.
    EXPECT_EQ(car_path("a/none.lua"), game.path("data/car/a/none.lua"));
    // Files added to data_jp while running are not seen.
    game.write("data_jp/car/a/only_data.lua", "late");
    // This depends on the first lookup of the same name above. Without that remembered answer, the
    // new data_jp file would win, as both.lua does.
    EXPECT_EQ(car_path("a/only_data.lua"), game.path("data/car/a/only_data.lua"));
}

TEST(CarPath, NamesNeverLeadOutOfTheCarTree) {
    test::FakeGame game;
    game.write("data/secret.txt", "s");
    game.write("data_jp/car/ok..name.lua", "x");
    const std::string root = game.root();
    // The target exists at data/secret.txt, so a plain join would reach a real file. Each ".."
    // component becomes "__" instead, which keeps the result below data/car.
    EXPECT_EQ(car_path("../secret.txt"), root + "/data/car/__/secret.txt");
    EXPECT_EQ(car_path("car_data/playerCar/../../../secret.txt"), root + "/data/car/car_data/playerCar/__/__/__/secret.txt");
    EXPECT_EQ(car_path("/etc/passwd"), root + "/data/car/etc/passwd");
    EXPECT_EQ(car_path("car_data/playerCar/..") + "/", root + "/data/car/car_data/playerCar/__/");
    // Two dots inside a name are no step up.
    EXPECT_EQ(car_path("ok..name.lua"), root + "/data_jp/car/ok..name.lua");
}

// A car name from a card, a server or the command line with a path separator or ".." names no car: no car
// sheet path is made of it.
TEST(CarPath, ANameWithAPathSeparatorOrTwoDotsNamesNoCar) {
    test::FakeGame game;
    game.write("data/car/specification/PLC_A_Specification.lua", "ModelID = 1\n");
    EXPECT_TRUE(car_name_ok("PLC_A"));
    EXPECT_EQ(car_sheet_path("PLC_A"), game.path("data/car/specification/PLC_A_Specification.lua"));
    // The last name is built with an explicit length of 7 to keep its zero byte and the "x" after
    // it. Built from the bare literal it would end at the zero and become the valid "PLC_A".
    const std::vector<std::string> names = {"../../../../etc/passwd", "..", "PLC_A/..", "sub/PLC_A", "sub\\PLC_A",
                                            "PLC..A", std::string("PLC_A\0x", 7)};
    for (const std::string& name : names) {
        EXPECT_FALSE(car_name_ok(name)) << name;
        EXPECT_EQ(car_sheet_path(name), "") << name;
    }
}

TEST(CarTables, StandInsAndBonnets) {
    ASSERT_NE(car_stand_in("PLC_NA1_AC"), nullptr);
    EXPECT_STREQ(car_stand_in("PLC_NA1_AC")->twin, "PLC_NA1");
    EXPECT_STREQ(car_stand_in("PLC_NC1_AC")->twin, "PLC_NC1");
    ASSERT_NE(car_stand_in("PLC_R964"), nullptr);
    // An entry may have no twin, so a non-null result does not mean that twin can be read as a
    // string.
    EXPECT_EQ(car_stand_in("PLC_R964")->twin, nullptr);
    EXPECT_EQ(car_stand_in("PLC_NA1"), nullptr);
    EXPECT_EQ(car_stand_in("PLC_MXG_"), nullptr);
    EXPECT_EQ(model_car_of("PLC_NA1_AC"), "PLC_NA1");
    EXPECT_EQ(model_car_of("PLC_RKC"), "PLC_RKC");

    // Indexed by bonnet number: bonnet 4 gives 1, while bonnet 1 gives 2. With the default map,
    // group and variant agree for 0 to 8.
    const int variant[9] = {0, 2, 4, 5, 1, 3, 7, 8, 6};
    for (int b = 0; b < 9; ++b) {
        EXPECT_EQ(bonnet_variant(b), variant[b]) << b;
        EXPECT_EQ(bonnet_group(b), variant[b]) << b;
    }
    EXPECT_EQ(bonnet_group(9), 0);
    EXPECT_EQ(bonnet_variant(-1), 0);
}

// The bonnet switch is read once per process: the child runs the test anew in a process of its own.
TEST(CarTables, BonnetMapOffUsesTheOlderGroups) {
    // A merely forked child would inherit a switch value that an earlier test had already caused
    // to be read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed expectation in the child would not reach the parent, so the checks are folded into
    // the exit code.
    EXPECT_EXIT(
        {
            setenv("VL_BONNET_MAP", "off", 1);
            const bool ok = bonnet_group(4) == 2 && bonnet_group(9) == 0 && bonnet_group(8) == 6 &&
                            bonnet_variant(4) == 4 && bonnet_variant(12) == 12;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MufflerPoints, CountAndBlockBoundThePoints) {
    test::FakeGame game;
    test::CarTree tree(game);
    tree.write("position/pos/getTirePos_PLC_M.lua",
               "Muffler_NNum_N = 6\n"
               "XMufflerPos_N_N = { {9, 9, 9} }\n"  // the tail of a longer name does not count
               "MufflerPos_N_N\t= { {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15} }\n"
               "Muffler_ANum_A = 2\n"
               "MufflerPos_A_A = { { 1, 1, 1 }, { 2, 2, 2 }, { 3 } }\n"
               "Muffler_NNum_K = 3\n"
               "MufflerPos_N_K = { {1, 2, 3}, {4, 5 }\n");  // the block never closes
    // The count says six and the block holds five triples, yet four points come back: there is a
    // cap of four besides the two bounds. The z of 12 belongs to the fourth triple.
    const std::vector<Vec3> six = read_muffler_points("PLC_M", 0, 0);
    ASSERT_EQ(six.size(), 4u);
    EXPECT_EQ(six[0].x, 1);
    EXPECT_EQ(six[3].z, 12);
    // The count of 2 ends the list before the incomplete third entry.
    const std::vector<Vec3> two = read_muffler_points("PLC_M", 1, 1);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].y, 2);
    EXPECT_TRUE(read_muffler_points("PLC_M", 0, 11).empty());
    EXPECT_TRUE(read_muffler_points("PLC_M", 0, 12).empty());
    EXPECT_TRUE(read_muffler_points("PLC_M", 0, -1).empty());
    EXPECT_TRUE(read_muffler_points("", 0, 0).empty());
    EXPECT_TRUE(read_muffler_points("PLC_NONE", 0, 0).empty());
}

// A string belongs to the list if its opening quote comes before the first closing brace, even one
// inside a string. In "A}B" that brace ends the block, so the later "C" is left out. An empty key
// takes the first block.
TEST(QuotedList, CollectsStringsOpenedInsideTheBlock) {
    struct Case {
        const char* text;
        const char* key;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"inc_normal = { \"A\", \"B\" }", "inc_normal", {"A", "B"}},
        {"inc_normal = { \"A\" } other = { \"C\" }", "inc_normal", {"A"}},
        {"x = { \"A\", \"B }", "x", {"A", "B }"}},           // a missing closing quote takes the rest
        {"x = { \"A}B\" , \"C\" }", "x", {"A}B"}},           // the closing quote may lie past the brace
        {"x = \"A\"", "x", {}},                               // no brace
        {"y = { \"A\" }", "x", {}},
        {"{ \"A\" }", "", {"A"}},
    };
    for (const Case& c : cases) EXPECT_EQ(quoted_list(c.text, c.key), c.want) << c.text;
}

TEST(WheelFile, AftermarketWheelsNeedTheirModel) {
    test::FakeGame game;
    test::CarTree tree(game);
    tree.write("wheel/SWH_RC3.mdl", test::car_model({{.id = 0, .name = "WH_SWH_RC3_R"}}));
    CarConfig cfg;
    cfg.car = "PLC_NA1_AC";
    std::string owner;
    cfg.wheel = 1;
    // The result is a path without an extension. The passed folder serves only the car's own
    // wheel, whose file name uses the twin's key.
    EXPECT_EQ(wheel_file("F/", cfg, &owner), game.path("data/car/wheel/SWH_RC3"));
    EXPECT_EQ(owner, "SWH_RC3");
    cfg.wheel = 2;  // SWH_TC3 has no model
    EXPECT_EQ(wheel_file("F/", cfg, &owner), "F/PLC_NA1_STD_WHEEL");
    EXPECT_EQ(owner, "PLC_NA1");
    cfg.wheel = 108;
    EXPECT_EQ(wheel_file("F/", cfg, nullptr), "F/PLC_NA1_STD_WHEEL");
    // Wheel numbers start at 1 and the table at 0, so wheel 108 is entry 107.
    EXPECT_STREQ(kWheelNames[107], "SWH_HYGT");
    EXPECT_STREQ(kWheelNames[73], "SWH_TE37");

    tree.write("groups.tex", test::car_texture_groups({{}, {}, {}}));
    tree.write("plain.tex", test::car_textures({{1}}));
    // A count of 0 stands for both a texture file without groups and a missing file, so callers
    // cannot tell these apart by it.
    EXPECT_EQ(xmd_groups(car_path("groups.tex")), 3);
    EXPECT_EQ(xmd_groups(car_path("plain.tex")), 0);
    EXPECT_EQ(xmd_groups(car_path("missing.tex")), 0);
}

}  // namespace
}  // namespace vl
