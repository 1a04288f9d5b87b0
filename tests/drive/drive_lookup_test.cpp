/*
 * Checks the lookups that turn text and numbers into ramps, stages, story series and car types,
 * and the reading of cars and story sections from game files. The first tests create no fake game
 * and compare functions with fixed tables. CarData writes a small game tree in its constructor,
 * with sound cars beside damaged ones, and the story test builds a FakeGame of its own. The
 * lookups take no game argument, so the FakeGame has to exist before they are called and stay
 * alive while they run.
 */
#include <gtest/gtest.h>

#include "car_files.h"
#include "drive/drive_lookup.h"

using vl::test::FakeGame;
using vl::test::TestCar;

namespace {

TEST(DriveLookup, RampsStagesAndSeriesByName) {
    // A ramp answers to its name in any letter case, with or without the ERamp_ prefix, and to its
    // number, which may carry the prefix too.
    EXPECT_EQ(vl::drive_ramp_id("erAMP_c1in_kandabashi"), 4);
    EXPECT_EQ(vl::drive_ramp_id("KgUp_Shibaura"), 20);
    EXPECT_EQ(vl::drive_ramp_id("75"), 75);
    EXPECT_EQ(vl::drive_ramp_id("ERamp_75"), 75);
    EXPECT_EQ(vl::drive_ramp_id("0000000000075"), 75) << "leading zeros count for nothing";
    // Refused input gives -1, not 0: a number past the last ramp 75, the empty entry 0 under its
    // number or as NONE, a prefix with nothing after it, a number too large for an int, and only a
    // part of a ramp's name.
    for (const char* bad : {"76", "0", "NONE", "ERamp_NONE", "ERamp_", "", "99999999999999", "Kandabashi"})
        EXPECT_EQ(vl::drive_ramp_id(bad), -1) << bad;
    EXPECT_EQ(vl::drive_ramp_name(0), "");
    EXPECT_EQ(vl::drive_ramp_name(76), "");
    EXPECT_EQ(vl::drive_ramp_name(75), "Hs_Dummy04");

    // EStage_ and TA_ may each be left out or stand together, and case does not count. Unlike a
    // ramp, a stage is not found by its number here: "124" gives -1.
    for (const char* c1 : {"TA_C1In", "EStage_C1In", "c1in", "EStage_TA_c1in"}) EXPECT_EQ(vl::drive_ta_stage(c1), 123) << c1;
    EXPECT_EQ(vl::drive_ta_stage("Hiroshima"), 152);
    EXPECT_EQ(vl::drive_ta_stage("TA_"), -1);
    EXPECT_EQ(vl::drive_ta_stage("124"), -1);

    // Pairs of input and expected stage. 54 and 61 share 264, 57 and 60 share 266, and the other
    // inputs, -1 among them, get 261, so the caller receives a stage even when it has no valid
    // input.
    const int battle[][2] = {{54, 264}, {55, 261}, {57, 266}, {60, 266}, {61, 264}, {62, 261}, {4, 261}, {-1, 261}};
    for (const auto& b : battle) EXPECT_EQ(vl::vs_battle_stage(b[0]), b[1]) << b[0];

    const auto series = vl::series_names();
    ASSERT_EQ(series.size(), 122u);
    // Index 0 is an empty entry, so 122 entries hold 121 series. An episode split into halves
    // takes two indices, which moves the later ones: 009A is 9, 009B is 10, 010A and 010B follow,
    // and 011 is therefore 13.
    EXPECT_EQ(vl::story_series_name(121), "100B");
    EXPECT_EQ(vl::story_series_name(9), "009A");
    EXPECT_EQ(vl::story_series_name(10), "009B");
    EXPECT_EQ(vl::story_series_name(13), "011");
    EXPECT_EQ(vl::story_series_name(0), "");
    EXPECT_EQ(vl::story_series_name(122), "");
}

TEST(DriveLookup, CourseNamesReadByMode) {
    const auto series = vl::series_names();
    // The text is an episode, not an index: "12" means episode 012, which sits at index 14. A bare
    // "9" takes the A half. Zeros may pad an episode to three digits, but "0009" is refused, in
    // contrast to ramp numbers.
    const std::pair<const char*, int> by_series[] = {{"ESeries_9a", 9}, {"9", 9},   {"9C", -1}, {"0009", -1},
                                                     {"12", 14},        {"011", 13}, {"101", -1}, {"9b", 10},
                                                     {"ESeries_100B", 121}, {"C1In", -1}, {"", -1}};
    for (const auto& [course, want] : by_series) EXPECT_EQ(vl::series_of_course(course, series), want) << course;

    struct Case {
        const char* course;
        const char* mode;
        int ta, ramp;
    };
    // A bare number has a meaning only through the mode: it is a stage in "ta" and a ramp in
    // "ghost" or "phantom", while with an empty mode only names are understood. The stage index
    // counts from stage 123, so 130 gives 130 - 123 = 7 and 153 lies past the end.
    const Case cases[] = {
        {"EStage_TA_130", "ta", 7, -1}, {"0000000000130", "ta", 7, -1}, {"130", "", -1, -1},      {"TA_153", "ta", -1, -1},   {"c1in", "", 0, -1},
        {"76", "vs", -1, -1},           {"ERamp_12", "ghost", -1, 12}, {"12", "", -1, -1},  {"12", "phantom", -1, 12},
        {"kgup_shibaura", "", -1, 20},  {"ERamp_NONE", "vs", -1, -1},
    };
    for (const Case& c : cases) {
        // Both functions are asked about each course, so a stage must also be refused as a ramp
        // and a ramp as a stage.
        EXPECT_EQ(vl::ta_index_of_course(c.course, c.mode), c.ta) << c.course << " " << c.mode;
        EXPECT_EQ(vl::ramp_of_course(c.course, c.mode), c.ramp) << c.course << " " << c.mode;
    }
}

TEST(DriveLookup, TextHelpers) {
    // A line comment goes but its newline stays, so line structure survives. A block comment goes
    // with the newlines inside it, and one that is never closed takes the rest of the text. A
    // single minus is kept, in a string or outside.
    const std::pair<const char*, const char*> lua[] = {
        {"a = 1 -- note\nb = 2", "a = 1 \nb = 2"},
        {"x --[[ block\n -- ]] y", "x  y"},
        {"x --[[ never closed\n y", "x "},
        {"s = \"a-b\" - 1", "s = \"a-b\" - 1"},
        {"--", ""},
    };
    for (const auto& [in, out] : lua) EXPECT_EQ(vl::lua_code(in), out) << in;
    EXPECT_EQ(vl::strip_prefix("ERamp_12", "eramp_"), "12");
    // A prefix is taken off only when something remains after it, so a bare prefix comes back
    // whole instead of as an empty string.
    EXPECT_EQ(vl::strip_prefix("ERamp_", "ERamp_"), "ERamp_");
    EXPECT_EQ(vl::strip_prefix("TA", "TA_"), "TA");
    const char* const table[] = {"One", "two", "THREE"};
    EXPECT_EQ(vl::index_of("three", table, 3), 2);
    // The last argument is the number of entries to search: with 2, "THREE" at index 2 is out of
    // reach.
    EXPECT_EQ(vl::index_of("three", table, 2), -1);
    EXPECT_EQ(vl::index_of("thre", table, 3), -1);
    EXPECT_EQ(vl::car_text(vl::CarInfo{}), "NONE (0), front (7, 3, 14), rear (7, 3, -14)");
}

TEST(DriveLookup, CarTypeNames) {
    EXPECT_STREQ(vl::ecartype_name(0), "NONE");
    EXPECT_STREQ(vl::ecartype_name(8), "SE3P");
    EXPECT_STREQ(vl::ecartype_name(109), "RESERVED01");
    EXPECT_STREQ(vl::ecartype_name(139), "QUESSABUS");
    EXPECT_STREQ(vl::ecartype_name(146), "TRUCK");
    // Outside 0 to 146 the name is an empty string, not a null pointer; EXPECT_STREQ tells the two
    // apart.
    EXPECT_STREQ(vl::ecartype_name(147), "");
    EXPECT_STREQ(vl::ecartype_name(-1), "");
    EXPECT_EQ(vl::ecartype_by_name("ecartype_se3p"), 8);
    EXPECT_EQ(vl::ecartype_by_name("porsche718"), 108);
    // 0 is the answer both for NONE and for a name that is not found, so the result alone does not
    // tell them apart.
    EXPECT_EQ(vl::ecartype_by_name("NONE"), 0);
    EXPECT_EQ(vl::ecartype_by_name("ECarType_"), 0);

    // Pairs of ModelID and ECarType. Up to 73 they agree; then each run has its own offset: 77 +
    // 62 = 139, 85 - 11 = 74, 113 - 13 = 100. The gaps between the runs and numbers outside them
    // give 0.
    const std::pair<int, int> models[] = {{1, 1},   {73, 73}, {74, 0},  {76, 0},   {77, 139}, {84, 146}, {85, 74},
                                          {110, 99}, {111, 0}, {112, 0}, {113, 100}, {126, 113}, {127, 0}, {-1, 0}};
    for (const auto& [m, t] : models) EXPECT_EQ(vl::ecartype_of_model(m), t) << m;
}

// GoogleTest constructs a new fixture for each test, so no test sees files changed by another. The
// number given to plain_car is the specification's ModelID, not the ECarType, and -1 stands for a
// car without one.
struct CarData : ::testing::Test {
    FakeGame game;
    CarData() {
        vl::test::write_tire_define(game);
        vl::test::write_car(game, vl::test::plain_car("PLC_SE3P", 8));
        TestCar wide = vl::test::plain_car("PLC_WIDE", 9);
        wide.width_entries = "TIRE_WIDTH_SCALE_WIDE , TIRE_WIDTH_SCALE_NARROW,";
        // The resolved car reports half of this width: 5.5 / 2 = 2.75 in front[1].
        wide.outside_front = 5.5f;
        // This car exists only in the second tree, so resolving it shows that data_jp is searched
        // as well.
        wide.tree = "data_jp";
        vl::test::write_car(game, wide);
        vl::test::write_car(game, vl::test::plain_car("PLC_BUS", 80));
        vl::test::write_car(game, vl::test::plain_car("PLC_ODD", 75));
        vl::test::write_car(game, vl::test::plain_car("PLC_NOID", -1));
        TestCar eleven = vl::test::plain_car("PLC_SHORT", 10);
        // One position too few makes the whole file unreadable; the missing value is not filled
        // in.
        eleven.tire_pos.pop_back();
        vl::test::write_car(game, eleven);
        TestCar open = vl::test::plain_car("PLC_OPEN", 11);
        // These entries lack the comma after the last number that the readable cars have, and that
        // alone makes the car fail.
        open.width_entries = "1.0, 1.0";
        vl::test::write_car(game, open);
        TestCar named = vl::test::plain_car("PLC_NAMED", 12);
        named.width_entries = "TIRE_WIDTH_SCALE_MISSING, 1.0,";
        vl::test::write_car(game, named);
        // Two more folders of type 8, one of them in both trees, to order the type's list.
        vl::test::write_car(game, vl::test::plain_car("PLC_AAA", 8));
        TestCar twin = vl::test::plain_car("PLC_AAA", 8);
        twin.tree = "data_jp";
        vl::test::write_car(game, twin);
        game.make_dir("data/car/car_data/playerCar/.hidden");
        // A story rival's car has tyre files under its own name and no player-car folder.
        TestCar rival = vl::test::plain_car("CRC_SE3P_Ryo", -1);
        rival.player_folder = false;
        vl::test::write_car(game, rival);
        // Damaged numbers: a width scale that reads as no number or as infinity, and a finite axle position
        // that no millimetre value can hold; the same in a rival's car.
        TestCar nan = vl::test::plain_car("PLC_NANW", 13);
        nan.width_entries = "nan, 1.0,";
        vl::test::write_car(game, nan);
        TestCar inf = vl::test::plain_car("PLC_INFW", 14);
        inf.width_entries = "1.0, 1e39,";
        vl::test::write_car(game, inf);
        TestCar huge = vl::test::plain_car("PLC_HUGE", 15);
        // Just below the largest float, about 3.403e38: it passes as finite when read and
        // overflows on conversion, so the check has to cover the converted value.
        huge.tire_pos[2] = 3.4e38f;
        vl::test::write_car(game, huge);
        TestCar bad_rival = vl::test::plain_car("CRC_SE3P_Bad", -1);
        bad_rival.player_folder = false;
        bad_rival.width_entries = "1e39, 1.0,";
        vl::test::write_car(game, bad_rival);
    }
};

TEST_F(CarData, CarTypesOfNamesNumbersAndFolders) {
    // A PLC_ name goes through its ModelID (80 gives 142, 75 gives none). In CRC_<id>_<who> the id
    // may be a player car, as WIDE is, or an ECarType name, as FD3S is, and the rest may hold more
    // underscores. An empty id or a name with a slash gives 0.
    const std::pair<const char*, int> cases[] = {
        {"0", 0},           {"8", 8},           {"0000000000008", 8}, {"147", 0},           {"109", 109},     {"PLC_SE3P", 8},
        {"PLC_BUS", 142},   {"PLC_ODD", 0},     {"PLC_NOID", 0},      {"PLC_NONE", 0},  {"CRC_SE3P_Ryo", 8},
        {"CRC_FD3S_a_b", 9}, {"crc_WIDE_x_y", 9}, {"CRC__SE3P", 0},    {"SE3P", 8},      {"ECarType_Diablo", 93},
        {"PLC_../PLC_SE3P", 0},
    };
    for (const auto& [car, t] : cases) EXPECT_EQ(vl::ecartype_of(car), t) << car;
    EXPECT_EQ(vl::model_id_of("PLC_SE3P"), 8);
    EXPECT_EQ(vl::model_id_of("PLC_NOID"), -1);
    // The list is sorted and names a folder once even when it is in both trees.
    EXPECT_EQ(vl::player_cars_of_type(8), (std::vector<std::string>{"PLC_AAA", "PLC_SE3P"}));
    EXPECT_EQ(vl::player_cars_of_type(142), (std::vector<std::string>{"PLC_BUS"}));
    EXPECT_TRUE(vl::player_cars_of_type(50).empty());
    // A dot sorts before P, so .hidden would come first here if it were not left out.
    EXPECT_EQ(vl::car_dir_names("car_data/playerCar").front(), "PLC_AAA");
}

TEST_F(CarData, ResolvedCarsCarryTheirTyreGeometry) {
    vl::CarInfo info;
    std::string name, error;
    ASSERT_TRUE(vl::resolve_car("PLC_SE3P", info, name, error)) << error;
    EXPECT_EQ(name, "PLC_SE3P");
    // N[k] = k + 0.25; widths 1.0 give no correction.
    EXPECT_EQ(info, (vl::CarInfo{8, {3.25f, 3.0f, 2.25f}, {9.25f, 3.25f, 8.25f}, 5, 0}));

    ASSERT_TRUE(vl::resolve_car("PLC_WIDE", info, name, error)) << error;
    // Named scales 1.5 and 0.75: (1 - 1.5) * 2.45 / 2 = -0.6125 and (1 - 0.75) * 2.45 / 2 = 0.30625, in floats.
    EXPECT_EQ(info.front[0], 3.25f + ((1.0f - 1.5f) * 2.45f) * 0.5f);
    // A scale above 1 lowers the value and one below 1 raises it: 3.25 - 0.6125 = 2.6375 in front,
    // 9.25 + 0.30625 = 9.55625 at the rear.
    EXPECT_FLOAT_EQ(info.front[0], 2.6375f);
    EXPECT_FLOAT_EQ(info.rear[0], 9.55625f);
    EXPECT_EQ(info.front[1], 2.75f);

    // An ECarType number or name takes the first player folder of that type.
    ASSERT_TRUE(vl::resolve_car("8", info, name, error)) << error;
    EXPECT_EQ(name, "PLC_AAA");
    ASSERT_TRUE(vl::resolve_car("CRC_SE3P_Ryo", info, name, error)) << error;
    // The call before left PLC_AAA in name, so a rival's car has to clear it.
    EXPECT_EQ(name, "") << "not a player-car folder";
}

TEST_F(CarData, CarsThatCannotBeResolvedSayWhy) {
    struct Case {
        const char* car;
        // The type found before the failure, which stays in the info: 0 if the type itself was not
        // found.
        int type;
        std::string error;
    };
    const Case cases[] = {
        {"PLC_ODD", 0, "PLC_ODD: specification ModelID 75 has no known ECarType (docs/data.md)"},
        {"PLC_NOID", 0,
         "unknown car PLC_NOID (PLC_<id> of data/car/car_data/playerCar, CRC_<id>_<who> whose <id> is a PLC id or "
         "an ECarType name, or an ECarType name / number)"},
        {"Diablo", 93, "no playerCar directory has ECarType Diablo (its dimensions are needed)"},
        {"PLC_SHORT", 10, "cannot read the tyre position / tyre model files of PLC_SHORT"},
        {"PLC_OPEN", 11, "cannot read the tyre position / tyre model files of PLC_OPEN"},
        {"PLC_NAMED", 12, "cannot read the tyre position / tyre model files of PLC_NAMED"},
        {"PLC_NANW", 13, "cannot read the tyre position / tyre model files of PLC_NANW (a number that is not finite)"},
        {"PLC_INFW", 14, "cannot read the tyre position / tyre model files of PLC_INFW (a number that is not finite)"},
        {"PLC_HUGE", 15, "cannot read the tyre position / tyre model files of PLC_HUGE (a number that is not finite)"},
        {"CRC_SE3P_Bad", 8,
         "cannot read the tyre position / tyre model files of CRC_SE3P_Bad (a number that is not finite)"},
    };
    for (const Case& c : cases) {
        vl::CarInfo info;
        // Stale values go in on purpose, so a failure that leaves the caller's old data in place
        // is noticed.
        info.front[0] = 99.0f;
        std::string name = "stale", error;
        EXPECT_FALSE(vl::resolve_car(c.car, info, name, error)) << c.car;
        EXPECT_EQ(error, c.error);
        vl::CarInfo want;
        want.type = c.type;
        EXPECT_EQ(info, want) << c.car << ": the type, and default floats";
        EXPECT_EQ(name, "");
    }
}

TEST(DriveStory, SectionsAndEntryRamps) {
    FakeGame game;
    vl::test::write_story_file(
        game, {{"010A", "RF_010A KgUp_Shibaura 3", 1, {"Other", "", "", "Speed 120", "Limit 0,\ttrue"}},
               {"010B", "RF_010B KgUp_Shibaura 3", 1, {"Other", "", "", "Speed 120", "Limit 0 false"}},
               {"009A", "  RF_009A,\t, KgUp_Haneda   7 // the field", 2, {"Ryo,  1", "\tKei\t2"}},
               {"011", "RF_011 99", 0, {}}});
    const auto s = vl::story_section("009A");
    ASSERT_TRUE(s.found);
    // Commas, tabs and runs of blanks all separate words and come back as one blank; the //
    // comment is dropped.
    EXPECT_EQ(s.race_field, "RF_009A KgUp_Haneda 7");
    EXPECT_EQ(s.rivals, 2);
    EXPECT_EQ(s.rival[0], "Ryo 1");
    EXPECT_EQ(s.rival[1], "Kei 2");
    EXPECT_EQ(s.rival[2], "") << "the blank line after the section";
    EXPECT_FALSE(s.carries) << "no limit line";
    // The last word of the limit line decides: true for 010A, false for 010B, whatever separates
    // it from the number.
    EXPECT_TRUE(vl::story_section("010A").carries);
    EXPECT_FALSE(vl::story_section("010B").carries);
    EXPECT_FALSE(vl::story_section("01").found) << "Series_010A does not answer Series_01";
    EXPECT_FALSE(vl::story_section("012").found);

    // The ramp is the second word of the race field line, by name or by number.
    EXPECT_EQ(vl::drive_story_ramp("009A"), 24);
    EXPECT_EQ(vl::drive_story_ramp("009"), 24) << "an episode ending in a digit tries its A half";
    EXPECT_EQ(vl::drive_story_ramp("010A"), 20);
    EXPECT_EQ(vl::drive_story_ramp("011"), -1) << "99 is no ramp";
    EXPECT_EQ(vl::drive_story_ramp(""), -1);
    EXPECT_EQ(vl::drive_story_ramp("050"), -1);
}

}  // namespace
