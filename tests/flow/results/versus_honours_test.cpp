/*
 * Runs table-driven checks on honor_judge_vs, which turns one versus race record into a list of
 * honour ids. A case starts from a default HonorVs, lets a small function set the fields its rule
 * needs, and compares the returned ids with those that must and must not appear. A separate test
 * sends such a record through honor_judge, to show when the versus rules take part in judging a
 * whole race.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "flow/results/honours.h"
#include "flow/results/versus_honours.h"

namespace vl {
namespace {

bool has(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

HonorVsCar opponent(int car_id, int model = 0) {
    HonorVsCar c;
    c.car_id = car_id;
    c.model = model;
    return c;
}

// The two id lists are not exhaustive: an id that is in neither goes unchecked, so a case may
// trigger other honours without failing.
struct VsCase {
    const char* name;
    std::function<void(HonorVs&)> set;
    std::vector<int> given;
    std::vector<int> not_given;
};

TEST(VersusHonours, Rules) {
    // Totals are given as they stand after the race, next to their change: stars_max 105 with
    // max_gain 10 means a best of 95 before. Places count from 0, so place 1 against one opponent
    // is last.
    const std::vector<VsCase> cases = {
        {"first stars ever", [](HonorVs& v) { v.stars = 3, v.star_change = 3; }, {710000}, {}},
        {"three opponents and the player in model 70",
         [](HonorVs& v) {
             v.model = 70, v.car_id = 10;
             v.cars = {opponent(10, 70), opponent(11, 70), opponent(12, 70)};
         },
         {710055},
         {}},
        {"one opponent in another model: no model honour",
         [](HonorVs& v) { v.model = 70, v.car_id = 10, v.cars = {opponent(11, 71)}; },
         {},
         {710055, 710056}},
        {"best star count 95 to 105", [](HonorVs& v) { v.stars_max = 105, v.max_gain = 10; }, {720102}, {}},
        {"best star count 1150 to 1250", [](HonorVs& v) { v.stars_max = 1250, v.max_gain = 100; }, {720112}, {}},
        {"best star count past 50 gives that one only",
         [](HonorVs& v) { v.stars_max = 120, v.max_gain = 115; },
         {720101},
         {720100, 720099, 720102}},
        {"last place with everyone in car 71",
         [](HonorVs& v) { v.place = 1, v.car_id = 71, v.cars = {opponent(71)}; },
         {710030},
         {}},
        {"a win with everyone in car 71 is no row-30 honour",
         [](HonorVs& v) { v.car_id = 71, v.cars = {opponent(71)}; },
         {},
         {710030}},
        {"two-player win between star holders",
         [](HonorVs& v) {
             v.stars = 21000, v.star_change = 1, v.maker = 0;
             v.cars = {opponent(5)};
             // By the groups noted in the four-car case, maker 0 is in group 1 and maker 1 in
             // group 0, so these two cars differ in group.
             v.cars[0].stars = 25000, v.cars[0].maker = 1;
         },
         {710051},
         {710054, 710185}},
        {"four-car win of top star holders of four maker groups",
         [](HonorVs& v) {
             v.stars = 10000000, v.star_change = 1, v.maker = 1;  // group 0
             v.cars = {opponent(1), opponent(2), opponent(3)};
             const int makers[3] = {0, 11, 2};  // groups 1, 2, 3
             for (int i = 0; i < 3; ++i) v.cars[i].stars = 10000000, v.cars[i].maker = makers[i];
         },
         {710054, 710185},
         {710053}},
        {"rival wins: each count gives its honour once",
         [](HonorVs& v) { v.rival_wins = {10, 12, 4, 31}; },
         {710006, 710008, 710004},
         {710005}},
        {"a race-log flag takes the clean-win honour away",
         [](HonorVs& v) { v.log_flag_a = true, v.log_flag_c = true; },
         {710009},
         {710004}},
        {"rank up to level 4", [](HonorVs& v) { v.rank_up = true, v.rank = 4; }, {710140}, {}},
        {"grouped cars count as the player's model: no mixed-row honour",
         [](HonorVs& v) { v.car_id = 16, v.cars = {opponent(17)}; },
         {},
         {710034, 710035}},
        {"a car of the row beside the player's model makes it a mix",
         [](HonorVs& v) { v.car_id = 16, v.cars = {opponent(15)}; },
         {710034, 710035},
         {}},
        {"same tune everywhere",
         [](HonorVs& v) {
             v.tune_power = 17, v.tune_handling = 17, v.cars = {opponent(1)};
             v.cars[0].tune_power = 17, v.cars[0].tune_handling = 17;
         },
         {710188},
         {}},
        {"last place, all in listed cars", [](HonorVs& v) { v.place = 1, v.car_id = 3, v.cars = {opponent(11)}; },
         {710190},
         {}},
    };
    for (const VsCase& c : cases) {
        // A new record for each case keeps the fields set by one case out of the next.
        HonorVs v;
        c.set(v);
        const std::vector<int> ids = honor_judge_vs(v);
        for (int id : c.given) EXPECT_TRUE(has(ids, id)) << c.name << ": " << id;
        for (int id : c.not_given) EXPECT_FALSE(has(ids, id)) << c.name << ": " << id;
        // has() would also accept an id listed twice, so the count is checked too: exactly 1 when
        // the id is present, 0 otherwise. The rival-wins case is the one written for this.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 710006), has(ids, 710006) ? 1 : 0) << c.name;
    }
}

TEST(VersusHonours, JudgedThroughTheRaceRecord) {
    HonorVs v;
    v.stars = 3, v.star_change = 3;
    HonorPlay play;
    // The play holds only the address of v, so v has to outlive both calls of honor_judge.
    play.vs = &v;
    EXPECT_TRUE(has(honor_judge(play), 710000));
    play.story = true;  // a story race never reads the versus record
    EXPECT_FALSE(has(honor_judge(play), 710000));
}

}  // namespace
}  // namespace vl
