/*
 * Checks how honours are named and earned. The parsing tests pass bytes built in memory straight
 * to honor_names_from, so they need no game folder; only the language test goes through the shared
 * root and the message database, and it puts both back afterwards. The judging tests fill plain
 * structs and compare the ids that come back, while the remaining ones call the smaller rules
 * directly: camera counts, retire rows and level marks. An id joins the two halves, since the
 * judge returns the same numbers that the name table is keyed by.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/folders.h"
#include "data/msgdb.h"
#include "fixtures/honor_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/xmd_writer.h"
#include "flow/honour_root.h"
#include "flow/results/honours.h"

namespace vl {
namespace {

// Order is ignored here; a test that cares about the order of ids compares whole vectors instead.
bool has(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST(HonorFile, ReadsBanksOfTheFirst24TablesOnly) {
    // Thirty tables are more than the reader takes. Of the 24 it reads, 23 hold three strings and
    // table 15 holds fifteen, so 69 + 15 = 84 names are expected.
    std::vector<std::vector<std::string>> tables(30, {"a", "b", "c"});
    tables[0] = {"zero", "one", "two"};
    tables[15] = std::vector<std::string>(15, "x");
    tables[15][14] = "fourteen";
    const auto names = honor_names_from(test::honor_bin(tables));
    EXPECT_EQ(names.size(), 23u * 3 + 15);
    // An id is the table's bank times 10000 plus the string's index. Table 0 has bank 31, so its
    // string 2 is 310002; table 15 has bank 100, so its string 14 is 1000014.
    EXPECT_EQ(names.at(310002), "two");
    EXPECT_EQ(names.at(1000014), "fourteen");
    EXPECT_EQ(names.count(1700002), 1u);  // table 23, bank 170
    EXPECT_EQ(names.count(310003), 0u);   // beyond the table's strings
    // A foreign, short or missing file gives an empty table and one line each.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(honor_names_from(test::to_bytes("XMX\0 not an honour file")).empty());
    EXPECT_TRUE(honor_names_from(test::to_bytes("XMD\0short")).empty());
    EXPECT_TRUE(honor_names_from({}).empty());
    const std::string line = "honor: data_jp/honor/honor.bin not loaded\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line + line);
}

TEST(HonorFile, DamagedOffsetsEndOnlyTheirTable) {
    std::vector<uint8_t> bin = test::honor_bin({{"keep"}, {"lost", "also lost"}, {"last"}});
    // Table offsets are 32-bit values starting at byte 16, so the second table's is at byte 20 and
    // the third's at 24, which is what the sum two lines below comes to.
    const uint32_t second = test::get32(bin, 20);
    test::put32(bin, second + 16, 0x7FFFFFF0);  // the string offset points past the file
    test::put32(bin, 12 + 4 + 4 * 3 - 4, 0xFFFFFF00);  // third table's offset outside the file
    auto names = honor_names_from(bin);
    EXPECT_EQ(names.at(310000), "keep");
    EXPECT_EQ(names.count(320000), 0u);
    EXPECT_EQ(names.count(330000), 0u);

    // A string count far beyond the file's records stops at the end of the file instead of repeating.
    std::vector<uint8_t> huge = test::honor_bin({{"only"}});
    // The string count sits 8 bytes into a table. With the largest 32-bit value there, a loop
    // trusting the count alone would run far past the buffer.
    test::put32(huge, test::get32(huge, 16) + 8, 0xFFFFFFFF);
    names = honor_names_from(huge);
    EXPECT_EQ(names.at(310000), "only");
    // A string record takes 12 bytes, so a reader that stops at the end of the file can't produce
    // more names than this.
    EXPECT_LE(names.size(), huge.size() / 12);

    // A last string without its zero byte runs to the end of the file.
    std::vector<uint8_t> cut = test::honor_bin({{"tail"}});
    // Drops the zero byte that ends "tail", which is the last byte of the file.
    cut.pop_back();
    EXPECT_EQ(honor_names_from(cut).at(310000), "tail");
}

TEST(HonorFile, LinesFollowTheGameLanguage) {
    // Must come before the first name lookup, because the name table is read once per process and
    // would otherwise keep what another root gave.
    test::honour_game_root();
    {
        // The override has to be in place before msgdb_reload, so that the reload sees it. Under
        // "0" the name comes from honor.bin alone, as a single line.
        test::ScopedEnv locale("VL_LOCALE", "0");
        msgdb_reload();
        EXPECT_EQ(honor_lines(310002), std::vector<std::string>{"名誉"});
        EXPECT_EQ(honor_title(310002), "名誉");
        EXPECT_TRUE(honor_lines(310003).empty());
        EXPECT_EQ(honor_name_jp(999), "");
    }
    {
        // Under "export" the same id takes its lines from messages A061_1 and A061_2, and
        // honor_title joins them with a newline.
        test::ScopedEnv locale("VL_LOCALE", "export");
        msgdb_reload();
        EXPECT_EQ(honor_lines(310002), (std::vector<std::string>{"名誉", "Second line"}));
        EXPECT_EQ(honor_title(310002), "名誉\nSecond line");
    }
    // Reloads once both scoped overrides are gone, so later tests don't inherit the export
    // messages.
    msgdb_reload();
    set_game_root("");
}

// One row of the judge table: set changes only the fields its rule needs on a default HonorPlay.
// The given list need not be complete, so an id that must be absent has to be named in not_given.
struct JudgeCase {
    const char* name;
    std::function<void(HonorPlay&)> set;
    std::vector<int> given;
    std::vector<int> not_given;
};

TEST(HonorJudge, RulesOfStoryTimeAttackAndEveryRace) {
    // Several ids are built from the play's numbers. Episode 171 has index 70, and the odd group
    // adds 100, giving 320170. Dates use six ids per day and count 29 February in every year: 1
    // March is day index 60 even in 2027, so two cycles give 1110000 + 60 * 6 + 1 = 1110361.
    const std::vector<JudgeCase> cases = {
        {"fifth set completed with a first clear and a listed streak",
         [](HonorPlay& p) {
             p.story = true, p.sets = 4, p.episode = 100, p.clear_bits = 0xFFFFF, p.first_clear = true, p.wins = 5;
         },
         {310012, 340000, 360000, 370000},
         {}},
        {"completed-100 loss of index 70 in an odd group of sets",
         [](HonorPlay& p) { p.story = true, p.completed_100 = true, p.sets = 8, p.episode = 171, p.place = 1; },
         {320170},
         {}},
        {"completed-100 win below index 60 in an even group",
         [](HonorPlay& p) { p.story = true, p.completed_100 = true, p.sets = 10, p.episode = 205; },
         {330004},
         {}},
        {"time up is void: no episode honour",
         [](HonorPlay& p) { p.story = true, p.time_up = true, p.clear_bits = 31, p.episode = 5; },
         {350018},
         {310001}},
        {"streak of 250 wins and 1000 wins",
         [](HonorPlay& p) { p.story = true, p.first_clear = true, p.wins = 250, p.episode = 3, p.clear_bits = 1; },
         {370011},
         {}},
        {"time attack course 18 with 5 gates",
         [](HonorPlay& p) { p.ta = true, p.ta_course_id = 18, p.zoziv = 5; },
         {400039},
         {}},
        {"time attack course 22 with 5 gates: its row needs 8",
         [](HonorPlay& p) { p.ta = true, p.ta_course_id = 22, p.zoziv = 5; },
         {},
         {400043}},
        {"course 23 with exactly its least gates",
         [](HonorPlay& p) { p.ta = true, p.ta_course_id = 23, p.zoziv = 3; },
         {400044},
         {}},
        {"a retired run earns no gate honour",
         [](HonorPlay& p) { p.ta = true, p.ta_course_id = 23, p.zoziv = 8, p.retired = true; },
         {},
         {400044}},
        {"first goal on courses 12 and 13 share their honour",
         [](HonorPlay& p) { p.ta = true, p.ta_course_id = 13, p.ta_first = true; },
         {400012},
         {}},
        {"odometer 41 to 2500 crosses two marks but gives the first",
         [](HonorPlay& p) { p.odometer = 2500, p.distance = 2459; },
         {1000007},
         {1000008}},
        {"date honour: odd year, 1 March, two data-check cycles",
         [](HonorPlay& p) { p.data_check_cycles = 2, p.year = 2027, p.month = 3, p.day = 1; },
         {1110361},
         {}},
        {"date honour: even year, 29 February, nine cycles count as six",
         [](HonorPlay& p) { p.data_check_cycles = 9, p.year = 2028, p.month = 2, p.day = 29; },
         {1120000 + 59 * 6 + 5},
         {}},
        {"a card at the limit of its sets: the next set is counted no further",
         [](HonorPlay& p) {
             // Counting one more set from INT32_MAX would overflow a signed int, which is
             // undefined behaviour, so the judge has to stop at the limit.
             p.story = true, p.sets = INT32_MAX, p.episode = INT32_MAX, p.clear_bits = 0xFFFFF, p.first_clear = true;
         },
         {310008},
         {340254}},
        {"continues of 45 and a log flag",
         [](HonorPlay& p) { p.continues = 45, p.log[8] = 1; },
         {1000000, 1000005},
         {}},
    };
    for (const JudgeCase& c : cases) {
        HonorPlay p;
        c.set(p);
        const std::vector<int> ids = honor_judge(p);
        for (int id : c.given) EXPECT_TRUE(has(ids, id)) << c.name << ": " << id;
        for (int id : c.not_given) EXPECT_FALSE(has(ids, id)) << c.name << ": " << id;
        std::vector<int> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        // Sorting a copy brings equal ids together, so this fails if two rules award the same
        // honour in one play.
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << c.name;
        // Zero is what honor_retire returns for no match, so it must not get into the list as an
        // honour.
        EXPECT_FALSE(has(ids, 0)) << c.name;
    }
}

TEST(HonorZoziv, CountsTheCamerasPassedFastEnough) {
    // Course 18's cameras: 6820 m at 233 km/h, 4718 m at 203, 2108 m at 220 before the goal.
    const auto run = [](float speed_at_second) {
        // Distances run down towards the goal, and each pair of frames lies on both sides of one
        // camera. The speeds 240 and 230 clear the first and third limits, so only the second
        // camera depends on the argument: 210 passes its 203, 190 does not.
        std::vector<ZozivSample> frames;
        for (float d : {6830.5f, 6819.5f}) frames.push_back({d, 240});
        for (float d : {4730.4f, 4700.1f}) frames.push_back({d, speed_at_second});
        for (float d : {2120.7f, 2100.2f}) frames.push_back({d, 230});
        return frames;
    };
    struct Case {
        int course, zone;
        float second_speed;
        int passed;
    };
    // Both zones of course 18 give the same count, and the courses 25, -1 and 7 give zero instead
    // of failing.
    const Case cases[] = {{18, 0, 210, 3}, {18, 1, 210, 3}, {18, 0, 190, 2}, {25, 0, 210, 0}, {-1, 0, 210, 0},
                          {7, 0, 210, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(honor_zoziv_count(c.course, c.zone, run(c.second_speed)), c.passed)
            << "course " << c.course << " zone " << c.zone << " at " << c.second_speed;
    // Frames that stop short of a camera count nothing past it.
    EXPECT_EQ(honor_zoziv_count(18, 0, {{6830.5f, 240}, {6825, 240}}), 0);
}

TEST(HonorJudge, InvalidDatesGiveNoDateHonour) {
    for (auto [month, day] : {std::pair{2, 30}, std::pair{13, 1}, std::pair{4, 31}, std::pair{0, 5}}) {
        HonorPlay p;
        // Nothing but the date fields is set, so an empty result shows that a bad date adds no id
        // and that no other rule fires on a default play.
        p.data_check_cycles = 1, p.year = 2027, p.month = month, p.day = day;
        EXPECT_TRUE(honor_judge(p).empty()) << month << "/" << day;
    }
}

TEST(HonorJudge, RetireRowsMatchEitherRangeAndTheirTime) {
    using honor_tables::RetireRow;
    // Row 13 would match place 3 at 1.5 and give 800013. It is there to show that the search ends
    // at row 88 even when the maker is wrong, so the order of rows matters.
    const std::vector<RetireRow> rows = {{12, 2, 3, 1.0f, 2.0f, 4, 5.0f, 6.0f},
                                         {88, 0, 3, 1.0f, 9.0f, 0, 0.0f, 0.0f},
                                         {13, 0, 3, 0.0f, 9.0f, 0, 0.0f, 0.0f}};
    EXPECT_EQ(honor_retire(rows, 4, 6.0f, 1, 0), 800012);  // second range, night row, ends included
    EXPECT_EQ(honor_retire(rows, 3, 1.5f, 0, 5), 800088);  // day: the night row is passed over
    EXPECT_EQ(honor_retire(rows, 3, 1.5f, 0, 4), 0);       // row 88 needs maker 5; the search stops there
    EXPECT_EQ(honor_retire(rows, 7, 1.5f, 0, 5), 0);
}

TEST(HonorJudge, GhostRules) {
    HonorGhost g;
    g.won = true, g.rank = 3, g.defeat_gain = 600, g.defeat_total = 600, g.level = 11, g.level_gain = 2, g.area = 25;
    // Compares the whole vector, so the order of the rules is fixed too. Area 25 gives the last
    // id, 1600000 + 24.
    EXPECT_EQ(honor_judge_ghost(g), (std::vector<int>{500031, 500036, 500226, 500002, 1600024}));
    HonorGhost none;
    // A level gain above the level itself, or a defeat gain of zero, crosses no mark however large
    // the total is.
    none.level = 4, none.level_gain = 10, none.defeat_gain = 0, none.defeat_total = 5000;
    EXPECT_TRUE(honor_judge_ghost(none).empty());
}

TEST(HonorLevels, VersusGhostAndRank) {
    // The arguments are the total after the race and the gain. A mark counts when it lies above
    // total minus gain and at or below the total: 9999 with 5000 starts at 4999 and so passes
    // 7000, while 10001 with 1 starts on 10000 and passes nothing.
    EXPECT_TRUE(level_up_vs(10000, 100));
    EXPECT_TRUE(level_up_vs(9999, 5000));   // 7000 crossed
    EXPECT_TRUE(level_up_vs(20, 1));
    EXPECT_FALSE(level_up_vs(21, 1));
    EXPECT_FALSE(level_up_vs(10001, 1));
    EXPECT_TRUE(level_up_vs(15000, 1));
    EXPECT_FALSE(level_up_vs(5, 10));       // a gain above the stars crosses nothing
    EXPECT_FALSE(level_up_vs(100, 0));
    EXPECT_TRUE(level_up_ghost(4500, 1));
    EXPECT_FALSE(level_up_ghost(4501, 1));
    EXPECT_TRUE(level_up_ghost(30, 1));
    EXPECT_FALSE(level_up_ghost(29, 29));
    EXPECT_TRUE(level_up_ghost(2100, 600));
    const int32_t forty[4] = {40, 0, 0, 0}, none[4] = {}, top[4] = {70000, 0, 0, 0}, mixed[4] = {0, 100, 50, 100};
    EXPECT_EQ(vs_rank_level(forty), 1);
    EXPECT_EQ(vs_rank_level(none), 0);
    EXPECT_EQ(vs_rank_level(top), 45);
    // The second, third and fourth counts weigh 3, 2 and 1, so 100, 50 and 100 make 500.
    EXPECT_EQ(vs_rank_level(mixed), 2);  // 300 + 100 + 100 = 500
    EXPECT_EQ(ghost_now_defeat_count(0, 2, false, 2, 5), 17);
    EXPECT_EQ(ghost_now_defeat_count(1, 2, true, 3, 0), 6);
    // The sum stays at INT32_MAX instead of wrapping to a negative count.
    EXPECT_EQ(ghost_now_defeat_count(0, 1, false, 1, INT32_MAX), INT32_MAX) << "a card's wins at their limit";
}

}  // namespace
}  // namespace vl
