/*
 * Checks the lookups between car ids, identifiers, car types, story positions and the rivals of
 * each episode. The fixed tables are compared with sample rows and then walked in full to prove
 * the two directions agree. The story fixture builds a small game folder, points the process-wide
 * game root at it and lets the first lookup read it. The last test installs rival rows in the same
 * tables the other tests read, so it has to clear them again before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "data/car_ids.h"
#include "data/folders.h"
#include "fixtures/temp_dir.h"

using vl::test::TempDir;

namespace {

// A lookup may return null, and building a std::string from null is undefined. With this a missing
// name fails the comparison with readable text instead.
std::string str(const char* s) { return s ? s : "(null)"; }

TEST(CarIds, NamesAndIds) {
    struct Case {
        int id;
        const char* name;
    } cases[] = {
        {0, "PLC_ZR1"},           {6, "PLC_FD3S"},          {77, "PLC_AE86"},         {148, "PLC_M4"},
        {149, "CRC_LOCAL_DUMMY"}, {227, "CRC_AIRPORT_BUS"}, {228, "CRC_SEASIDE_TRUCK"}, {229, "CRC_DUMMY01"},
        {247, "CRC_DUMMY19"},     {248, "OTH_KZH100G"},     {253, "OTH_KDH201V"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(vl::car_id_name(c.id)), c.name) << c.id;
        EXPECT_EQ(vl::car_id_of(c.name), c.id) << c.name;
    }
    // Ids -1 and 254 lie just outside the table, while 150 and 226 are the ends of the range that
    // has no names until rows are loaded. This holds only while no other test leaves rows
    // installed.
    for (int id : {-1, 254, 150, 226}) EXPECT_EQ(vl::car_id_name(id), nullptr) << id;
    // Matching is exact: other case, a trailing blank, an empty string and a mere prefix all give
    // -1.
    for (const char* name : {"plc_fd3s", "PLC_FD3S ", "", "PLC_FD3"}) EXPECT_EQ(vl::car_id_of(name), -1) << name;

    // Every known name is unique, so that car_id_of finds each id again.
    std::set<std::string> names;
    int known = 0;
    for (int id = 0; id < vl::kCarIdCount; ++id)
        if (const char* n = vl::car_id_name(id)) {
            ++known;
            names.insert(n);
            EXPECT_EQ(vl::car_id_of(n), id) << n;
        }
    // Ids 0 to 253 without the 77 ids 150 to 226 leave 177 names. The set below must reach the
    // same size, which a duplicate name would prevent.
    EXPECT_EQ(known, 254 - 77);
    EXPECT_EQ(names.size(), 254u - 77u);
}

TEST(CarIds, VisualIds) {
    // Each pair is a visual id and the car id expected for it. The two run alike at 0 and 135, but
    // from 136 on the order differs: 136 has no car, 137 gives 143 and 142 gives 136. The last
    // one, 149, gives 148, and ids beyond either end give -1.
    const int cases[][2] = {{0, 0},      {135, 135}, {136, -1},  {137, 143}, {140, 137},
                            {142, 136},  {149, 148}, {150, -1},  {-1, -1}};
    for (const auto& c : cases) EXPECT_EQ(vl::car_id_of_visual(c[0]), c[1]) << c[0];
}

TEST(CarIds, RivalCarTypes) {
    EXPECT_EQ(vl::crc_ecartype("CRC_AIRPORT_BUS"), 139);
    EXPECT_EQ(vl::crc_ecartype("CRC_SEASIDE_TRUCK"), 140);
    // Both kinds of dummy share type 27, whereas 0 is the answer for a name that is not a known
    // rival car, including a player car or the wrong case.
    EXPECT_EQ(vl::crc_ecartype("CRC_LOCAL_DUMMY"), 27);
    EXPECT_EQ(vl::crc_ecartype("CRC_DUMMY07"), 27);
    EXPECT_EQ(vl::crc_ecartype("crc_airport_bus"), 0);
    EXPECT_EQ(vl::crc_ecartype("PLC_FD3S"), 0);
    EXPECT_EQ(vl::crc_ecartype(""), 0);
}

TEST(StoryIds, EpisodesAndRivalNames) {
    // Pairs of story position and episode. A split episode takes two positions, so 9 and 10 both
    // play episode 9 and position 11 is episode 10; 120 and 121 both end at episode 100. Positions
    // outside 1 to 121 give 0.
    const int episodes[][2] = {{0, 0}, {1, 1}, {9, 9}, {10, 9}, {11, 10}, {121, 100}, {120, 100}, {122, 0}, {-1, 0}};
    for (const auto& e : episodes) EXPECT_EQ(vl::story_episode(e[0]), e[1]) << e[0];

    // The first argument here is an episode and the second a rival slot counted from 0. The
    // shorter-named function further down takes a story position instead and maps it to an episode
    // first.
    EXPECT_EQ(str(vl::story_episode_rival_name_id(1, 0)), "B061_13_0");
    EXPECT_EQ(str(vl::story_episode_rival_name_id(100, 2)), "B061_5_0");
    EXPECT_EQ(vl::story_episode_rival_name_id(3, 1), nullptr);
    EXPECT_EQ(vl::story_episode_rival_name_id(101, 0), nullptr);
    EXPECT_EQ(vl::story_episode_rival_name_id(0, 0), nullptr);
    EXPECT_EQ(vl::story_episode_rival_name_id(1, 3), nullptr);
    EXPECT_EQ(str(vl::story_rival_name_id(10, 0)), "B061_13_5");  // position 10 plays episode 9
    EXPECT_EQ(vl::story_rival_name_id(0, 0), nullptr);
    EXPECT_EQ(vl::story_rival_name_id(122, 0), nullptr);

    // The name table's rows are full up to their end; they list another number of rivals than the rival
    // car table exactly in these episodes.
    const std::set<int> differ{1, 14, 29, 35, 65, 69, 71, 93, 98};
    int total = 0;
    for (int e = 1; e <= vl::kStoryEpisodes; ++e) {
        // Counts the filled slots from the front and stops at the first null. The loop after it
        // then proves that no name follows a gap.
        int names = 0;
        while (names < 3 && vl::story_episode_rival_name_id(e, names)) ++names;
        for (int k = names; k < 3; ++k) EXPECT_EQ(vl::story_episode_rival_name_id(e, k), nullptr) << e;
        // Works both ways: a listed episode must differ and an unlisted one must agree, so a
        // change in either table shows up.
        EXPECT_EQ(names != vl::story_rival_count(e), differ.count(e) == 1) << e;
        total += vl::story_rival_count(e);
    }
    EXPECT_EQ(total, 208);
    EXPECT_EQ(vl::story_rival_count(0), 0);
    EXPECT_EQ(vl::story_rival_count(101), 0);
}

// A game folder with the story series file and rival car folders.
class StoryRivalCars : public ::testing::Test {
protected:
    // The game root is process-wide and would otherwise still name this test's folder when the
    // next test runs.
    void TearDown() override { vl::set_game_root(""); }

    // One section of the series file; split episodes are named by their first half.
    static std::string section(const std::string& name, int count, const std::vector<std::string>& rivals) {
        // The count is passed apart from the list so that a test can make them disagree. Rival
        // lines end in a comma and CRLF while the others end in a plain line feed, so the reader
        // has to accept both.
        std::string s = "Series_" + name + "\n\tFIELD\tNormal\n\tC1_IN, C1In_Area, 1000, 5, 0, x\n\tRIVAL\n\t" +
                        std::to_string(count) + " // rivals\n";
        for (const std::string& r : rivals) s += "\t" + r + ",\r\n";
        return s + "\tSPEED 100\n\tLIMIT 0 false\n\tLAST 300\n\n";
    }
    void car_folder(const char* tree, const std::string& name) {
        vl::test::write_text(dir_.path() + tree + "/car/car_data/charCar/" + name + "/body.nud", "x");
    }
    TempDir dir_;
};

TEST_F(StoryRivalCars, ReadFromSeriesFileAndCarFolders) {
    std::string series = "// story series\n";
    series += section("0010", 1, {"Bo"});                    // not episode 1's section
    series += section("001", 3, {"Aki", "Bo", "Chie"});      // all three found
    series += section("002", 2, {"Aki", "Dan"});             // Dan has two cars
    series += section("003", 2, {"Aki"});                    // the game's episode 3 has one rival
    series += section("004", 2, {"Bo", "Eri"});              // Eri has no car
    series += section("009A", 3, {"Chie", "Aki", "Bo"});     // a split episode
    series += section("009B", 3, {"Dan", "Dan", "Dan"});
    series += section("010A", 3, {"aki", "BO", "Chie"});     // names compared without case
    vl::test::write_text(dir_.path() + "/data/Kova/ytConfigStorySeries.txt", series);
    car_folder("/data_jp", "CRC_FD3S_Aki");
    car_folder("/data", "CRC_FD3S_Aki");  // the same car in both trees counts once
    car_folder("/data", "CRC_GDB_Bo");
    car_folder("/data", "CRC_S30_Chie");
    car_folder("/data", "CRC_Z33_Dan");
    car_folder("/data", "CRC_Z34_Dan");
    car_folder("/data", "CRC_R8_Eri_Movie");
    car_folder("/data", "PLC_Eri");
    vl::set_game_root(dir_.path());

    // The first lookup reads the folder and writes the log, so only that call is captured.
    // Episodes 1, 9 and 10 resolve, which leaves 97 of 100 unknown, and the reason quoted is that
    // of episode 2.
    testing::internal::CaptureStderr();
    EXPECT_EQ(str(vl::story_episode_rival_car(1, 0)), "CRC_FD3S_Aki");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "story: the rival cars of 97 of 100 episodes are unknown (Series_002: rival Dan has 2 car "
                   "folders)\n");
    EXPECT_EQ(str(vl::story_episode_rival_car(1, 1)), "CRC_GDB_Bo");
    EXPECT_EQ(str(vl::story_episode_rival_car(1, 2)), "CRC_S30_Chie");
    // Four ways to stay unknown: two folders for one rival, a count that does not fit, a rival
    // with only a movie folder and a player car, and no section at all.
    for (int e : {2, 3, 4, 5}) EXPECT_EQ(vl::story_episode_rival_car(e, 0), nullptr) << e;
    EXPECT_EQ(str(vl::story_rival_car(9, 0)), "CRC_S30_Chie");
    EXPECT_EQ(str(vl::story_rival_car(10, 2)), "CRC_GDB_Bo") << "both halves share their rivals";
    EXPECT_EQ(str(vl::story_rival_car(11, 0)), "CRC_FD3S_Aki");
    EXPECT_EQ(vl::story_rival_car(0, 0), nullptr);
    EXPECT_EQ(vl::story_rival_car(122, 0), nullptr);
    EXPECT_EQ(vl::story_episode_rival_car(1, 3), nullptr);
    EXPECT_EQ(vl::story_episode_rival_car(101, 0), nullptr);
    // Episode 2 has two rivals, so its third slot is empty whatever the game folder says.
    EXPECT_EQ(vl::story_episode_rival_car(2, 2), nullptr);

    // Another game folder is read afresh; no series file leaves every episode unknown.
    TempDir other;
    // Changing the root must discard what was read from the first folder. Two lookups follow, yet
    // the exact text expected below allows one message only.
    vl::set_game_root(other.path());
    testing::internal::CaptureStderr();
    EXPECT_EQ(vl::story_episode_rival_car(1, 0), nullptr);
    EXPECT_EQ(vl::story_episode_rival_car(1, 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "story: the rival cars of 100 of 100 episodes are unknown (" + other.path() +
                  "/data/Kova/ytConfigStorySeries.txt not found)\n");
}

TEST(CarIds, UnknownRivalRowsAreNamedInTheLogAtMostOnce) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(vl::car_id_name(150), nullptr);
    EXPECT_EQ(vl::car_id_name(226), nullptr);
    EXPECT_EQ(vl::crc_ecartype("CRC_S15_SOMEONE"), 0);
    EXPECT_EQ(vl::car_id_of("CRC_S15_SOMEONE"), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string note = "cars: rows 1-77 of the rival car table";
    const size_t first = log.find(note);
    // An earlier test in the same process may already have logged the note, so finding none passes
    // too. If it is found once, the second search starts one character later and must find
    // nothing.
    EXPECT_EQ(first == std::string::npos ? first : log.find(note, first + 1), std::string::npos) << log;
}

}  // namespace

namespace {

// Rows 1-77 given from a file of a player's own: they name car ids 150-226 and give their car types; a
// malformed line refuses the whole file with its line number; giving no rows makes them unknown again.
TEST(CarIds, RivalRowsGivenFromAFileFillTheUnknownRows) {
    TempDir dir;
    const std::string good = dir.file("rows.txt"), bad = dir.file("bad.txt");
    // A comment line and a blank CRLF line are skipped. Row n names car id 149 + n, so row 1
    // becomes 150 and row 77 becomes 226.
    vl::test::write_text(good, "# row, identifier, car type\n1\tCRC_S15_ONE\t41\r\n\n77\tCRC_FD3S_LAST\t60\n");
    EXPECT_EQ(vl::load_rival_car_rows(good), "cars: rows of the rival car table from " + good + ": 2 of 77");
    EXPECT_EQ(str(vl::car_id_name(150)), "CRC_S15_ONE");
    EXPECT_EQ(str(vl::car_id_name(226)), "CRC_FD3S_LAST");
    EXPECT_EQ(vl::car_id_name(151), nullptr);
    EXPECT_EQ(vl::car_id_of("CRC_FD3S_LAST"), 226);
    EXPECT_EQ(vl::crc_ecartype("CRC_S15_ONE"), 41);
    EXPECT_EQ(vl::crc_ecartype("CRC_AIRPORT_BUS"), 139) << "the known rows stay";
    const char* kept = vl::car_id_name(150);

    // In turn: row too high, row too low, empty identifier, missing type, letters after the
    // number, blanks instead of tabs, and a fourth field.
    for (const char* text : {"78\tCRC_X\t1\n", "0\tCRC_X\t1\n", "5\t\t1\n", "5\tCRC_X\n", "5\tCRC_X\t1x\n", "5 CRC_X 1\n",
                             "5\tCRC_X\t1\textra\n"}) {
        // The valid first line shows that the error counts lines from 1 and that one bad line
        // refuses the good ones too.
        vl::test::write_text(bad, std::string("1\tCRC_A\t2\n") + text);
        std::vector<vl::RivalCarRow> rows;
        std::string error;
        EXPECT_FALSE(vl::read_rival_car_rows(bad, rows, error)) << text;
        EXPECT_EQ(error, bad + ": line 2 is not \"row (1-77)<TAB>identifier<TAB>car type\"") << text;
    }
    EXPECT_EQ(vl::load_rival_car_rows(bad),
              "cars: [game] rival_cars " + bad +
                  ": line 2 is not \"row (1-77)<TAB>identifier<TAB>car type\": rows 1-77 of the rival car table stay "
                  "unknown");
    EXPECT_EQ(str(vl::car_id_name(150)), "CRC_S15_ONE") << "a refused file changes nothing";
    EXPECT_EQ(vl::load_rival_car_rows(""), "");

    // Besides testing the reset, this restores the state that the tests expecting id 150 to be
    // unknown depend on.
    vl::set_rival_car_rows({});
    EXPECT_EQ(vl::car_id_name(150), nullptr);
    EXPECT_STREQ(kept, "CRC_S15_ONE") << "a name handed out stays valid";
}

}  // namespace
