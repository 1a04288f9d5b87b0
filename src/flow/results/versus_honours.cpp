/*
 * Judges one versus race into a list of honour ids, most of them 710000 plus a number from the
 * tables, with the best-star ladder in the 720000 range. honor_judge_vs runs a chain of
 * independent checks over the same read-only record, so one race can earn several ids, and the
 * order of the checks is the order in which they are collected. Car combinations go through
 * vs_combo, which tests the player and the opponents against a list and then asks for a mix of
 * models where the row needs one. The collected list passes through honor_unique at the end.
 */
#include "flow/results/versus_honours.h"

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "flow/results/honours.h"

namespace vl {
namespace {

// The honour number has two uses: it is added to 710000 for the id, and vs_combo picks its special
// cases by it.
struct ComboRow {
    int honour;
    std::vector<int> cars;
};

// Car ids that count as one model; -1 for a car of no group.
int car_group(int car_id) {
    // Both ends are included and the ranges do not overlap: 63 falls in group 8, 20 and 21 in
    // group 2. The loop's bound of 10 has to follow the number of ranges.
    static constexpr int kGroups[][2] = {{16, 17}, {18, 19}, {20, 21}, {22, 23}, {29, 30},
                                         {37, 38}, {49, 50}, {51, 52}, {61, 65}, {66, 70}};
    for (int g = 0; g < 10; ++g)
        if (car_id >= kGroups[g][0] && car_id <= kGroups[g][1]) return g;
    return -1;
}

// The test for a real group is needed because two ungrouped cars both give -1 and would otherwise
// count as the same.
bool same_car(int a, int b) { return a == b || (car_group(a) >= 0 && car_group(a) == car_group(b)); }

bool fits_list(int car_id, const std::vector<int>& cars) {
    // Entries after the 32nd are ignored; the longest list in the tables has 31. A listed car also
    // admits the rest of its group, so 20 lets 21 in.
    const size_t looked = std::min<size_t>(cars.size(), 32);
    for (size_t i = 0; i < looked; ++i)
        if (same_car(cars[i], car_id)) return true;
    return false;
}

bool plain_61_to_65(int car_id, int color, int custom_color) {
    return color == 1 && custom_color == 0 && car_id >= 61 && car_id <= 65;
}

// The player and every opponent must fit the list. After that, a one-car list or a kAnyMix row is
// satisfied, row 39 needs two particular cars, and the other rows need at least one opponent in a
// different model from the player's.
bool vs_combo(int row, const std::vector<int>& cars, const HonorVs& vs) {
    if (cars.empty()) return false;
    const bool player_fits =
        row == 42 ? plain_61_to_65(vs.car_id, vs.color, vs.custom_color) : fits_list(vs.car_id, cars);
    if (!player_fits) return false;
    for (const HonorVsCar& car : vs.cars) {
        // Only row 42 has a list starting with 61, so this picks the same row as the player's test
        // above. That row goes by colour as well as car, so fits_list would admit too many.
        const bool fits = cars[0] == 61 ? plain_61_to_65(car.car_id, car.color, car.custom_color)
                                        : fits_list(car.car_id, cars);
        if (!fits) return false;
    }
    // Of these rows only 40 and 45 list several cars; they accept a field of identical cars, which
    // the test at the end would refuse.
    static constexpr int kAnyMix[] = {28, 29, 30, 40, 44, 45, 46, 150};
    if (cars.size() == 1 || std::find(std::begin(kAnyMix), std::end(kAnyMix), row) != std::end(kAnyMix))
        return true;
    // Needs 41 and 40 both in the race, on either side, with 146 counting as 40. Two cars of id 41
    // fit the list but fail here.
    if (row == 39) {
        bool has_41 = vs.car_id == 41, has_40 = vs.car_id == 40 || vs.car_id == 146;
        for (const HonorVsCar& car : vs.cars) {
            has_41 = has_41 || car.car_id == 41;
            has_40 = has_40 || car.car_id == 40 || car.car_id == 146;
        }
        return has_41 && has_40;
    }
    // With no opponents there is nothing to differ from, so a fitting player is enough.
    if (vs.cars.empty()) return true;
    // Grouped cars count as one model: for the list {20, 19}, a player in 20 passes against 19 but
    // not against 21 alone.
    for (const HonorVsCar& car : vs.cars)
        if (!same_car(car.car_id, vs.car_id)) return true;
    return false;
}

// Tested in every race, with the placing decided per row by honor_judge_vs. Built on first use and
// kept from then on.
const std::vector<ComboRow>& rows_table() {
    static const std::vector<ComboRow> rows = {
        {24, {137, 138, 136, 140, 139}},
        {25, {137, 138, 136, 54}},
        {26, {139, 47, 48, 50, 52, 53, 56, 94, 95, 97, 113}},
        {27, {47, 48, 50, 52}},
        {28, {54}},
        {29, {24}},
        {30, {71}},
        {31, {6, 7, 8, 9, 12, 86, 13}},
        {32, {6, 7}},
        {33, {20, 19}},
        {34, {16, 15}},
        {35, {22, 20, 19, 16, 15, 14}},
        {36, {32, 31, 29, 27, 28, 118, 33, 132, 145, 147}},
        {37, {39, 37, 36, 35, 34, 119, 142}},
        {38, {37, 36, 35, 34, 119, 27, 28, 118, 42, 43, 24, 26, 76, 88, 103, 90, 127, 128, 129, 132, 134, 135,
              141, 147}},
        {39, {40, 41, 146}},
        {40, {57, 58, 144}},
        {41, {72, 66}},
        {42, {61}},
        {43, {33, 32, 31, 29, 57, 58, 60, 39, 142, 71, 72, 92, 117, 96, 78, 79, 80, 81, 100, 105, 106, 121, 144,
              145, 148}},
        {44, {11}},
        {45, {75, 104}},
        {46, {77}},
        {47, {95, 97}},
    };
    return rows;
}

// Tested only after a win. Lists may overlap, and each matching row gives its own id: a field
// mixing 123 and 124 earns 169, 173 and 174 from this table.
const std::vector<ComboRow>& win_rows_table() {
    static const std::vector<ComboRow> rows = {
        // Two-car and three-car combinations, then honour 199.
        {137, {82, 101, 0, 1, 2, 3, 102, 83, 4, 84, 87, 61, 66, 107, 110, 112, 114, 140}},
        {138, {85, 5,  10, 11, 22, 20, 19, 16, 15, 14,  25,  89,  40,  41,  91, 55,
               59, 73, 74, 75, 77, 98, 104, 108, 122, 115, 116, 143, 131, 133, 146}},
        {161, {1, 102, 103}},
        {150, {100}},
        {151, {92, 113, 110}},
        {152, {109, 111}},
        {169, {123, 124, 125, 126}},
        {170, {127, 128, 129, 134, 135}},
        {171, {133, 41}},
        {172, {130, 55}},
        {173, {123, 124, 125, 126, 127, 128, 129, 134, 135}},
        {174, {123, 124, 125, 126}},
        {199, {40, 133, 146}},
    };
    return rows;
}

// Pairs of model number and honour number. The first is compared with the model field, not with
// the car id used by the combination lists. Two models may share an honour, as 70 and 75 both give
// 55.
const std::vector<std::pair<int, int>>& type_table() {
    static const std::vector<std::pair<int, int>> types = {
        {70, 55},   {71, 56},   {106, 57},  {105, 58},  {104, 59},  {107, 60},  {66, 61},   {65, 63},
        {67, 65},   {68, 66},   {69, 67},   {9, 68},    {10, 69},   {8, 70},    {12, 71},   {13, 73},
        {11, 74},   {15, 75},   {14, 76},   {17, 77},   {16, 78},   {72, 79},   {73, 80},   {24, 81},
        {22, 82},   {18, 83},   {19, 84},   {23, 85},   {20, 86},   {21, 87},   {25, 88},   {143, 89},
        {26, 90},   {38, 91},   {27, 93},   {28, 94},   {29, 95},   {42, 96},   {37, 97},   {30, 98},
        {31, 99},   {32, 100},  {33, 101},  {34, 102},  {35, 103},  {39, 104},  {40, 105},  {36, 106},
        {43, 107},  {41, 108},  {52, 109},  {49, 110},  {48, 111},  {44, 112},  {45, 113},  {46, 114},
        {50, 114},  {47, 116},  {141, 117}, {51, 118},  {53, 119},  {54, 120},  {55, 121},  {56, 122},
        {58, 123},  {57, 125},  {142, 127}, {144, 128}, {145, 130}, {59, 131},  {60, 132},  {61, 133},
        {62, 134},  {63, 135},  {64, 136},  {74, 153},  {76, 154},  {77, 155},  {82, 156},  {78, 157},
        {79, 158},  {80, 159},  {81, 160},  {75, 55},   {85, 162},  {86, 163},  {87, 164},  {84, 165},
        {88, 166},  {108, 167}, {89, 168},  {99, 175},  {98, 176},  {97, 177},  {96, 178},  {94, 179},
        {95, 180},  {90, 181},  {91, 182},  {93, 183},  {92, 184},  {101, 193}, {103, 194}, {102, 195},
        {111, 196}, {110, 197}, {109, 198}, {113, 202}, {112, 203}};
    return types;
}

// Sorts 15 makers into four groups, with unknown makers in group 3. Maker 11 is the only one in
// group 2, so honour 185 cannot be earned without it.
int maker_group(int maker) {
    static constexpr int kMakerGroup[15] = {1, 0, 3, 1, 3, 3, 1, 3, 3, 1, 0, 2, 3, 0, 1};
    return (maker >= 0 && maker < 15) ? kMakerGroup[maker] : 3;
}

// Which honour a rise of the best star count from `before` to `now` earns (0: none).
int best_star_honour(int before, int now) {
    // A step is crossed when the old count lies below it and the new one reaches it, so starting
    // exactly on a step does not earn it again. The three small steps are tried from the top: 5 to
    // 60 gives 720101 alone.
    const auto crossed = [&](int t) { return before < t && t <= now; };
    if (crossed(50)) return 720101;
    if (crossed(20)) return 720100;
    if (crossed(10)) return 720099;
    // k numbers the steps of all four ranges in one run, from 3 at 100 stars to 132 at 100,000, so
    // a changed range shifts every id after it.
    int k = 3;
    for (auto [from, to, step] : {std::tuple{100, 1000, 100}, std::tuple{1200, 5000, 200},
                                  std::tuple{5500, 10000, 500}, std::tuple{11000, 100000, 1000}}) {
        // The ids jump after k = 97: 65,000 stars give 720196 and 66,000 give 720233, which leaves
        // 720197 for the top count. The lowest step crossed wins here, so 150 to 350 earns the one
        // for 200.
        for (int t = from; t <= to; t += step, ++k)
            if (crossed(t)) return k < 98 ? 720000 + 99 + k : 720000 + 135 + k;
    }
    return now > 9999998 ? 720197 : 0;
}

template <typename Pred>
bool every_opponent(const HonorVs& vs, Pred pred) {
    // True when there are no opponents, so a check that needs some has to test their number
    // itself.
    return std::all_of(vs.cars.begin(), vs.cars.end(), pred);
}

}  // namespace

std::vector<int> honor_judge_vs(const HonorVs& vs) {
    // Places count from 0, so with n opponents the last place is n.
    const bool won = vs.place == 0;
    const int n = int(vs.cars.size());
    std::vector<int> ids;
    if (won) {
        // All the stars held came from this race, so the player had none before it.
        if (vs.stars >= 1 && vs.stars == vs.star_change) ids.push_back(710000);
        // Exact counts only: 10, 20 and 30 wins in a row give 710001, 710002 and 710003, and 11
        // gives nothing.
        if (vs.wins_in_row == 10 || vs.wins_in_row == 20 || vs.wins_in_row == 30)
            ids.push_back(710000 + vs.wins_in_row / 10);
        if (!vs.log_flag_a && !vs.log_flag_b) ids.push_back(710004);
        // Each rival earns the highest tier its count reaches, so two rivals can add the same id.
        for (int v : vs.rival_wins) {
            if (v >= 30) ids.push_back(710008);
            else if (v >= 20) ids.push_back(710007);
            else if (v >= 10) ids.push_back(710006);
            else if (v >= 5) ids.push_back(710005);
        }
    }
    if (vs.log_flag_c) ids.push_back(710009);
    if (vs.log_flag_d) ids.push_back(710010);
    if (vs.star_change > 0) {
        static constexpr int kLadder[] = {500,   1000,  2000,  4000,  7000,  10000, 15000,
                                          20000, 30000, 45000, 50000, 60000, 80000};
        const int before = vs.stars - vs.star_change;
        for (int k = 0; k < 13; ++k) {
            // Only the lowest step crossed is taken: going from 900 to 2100 passes 1000 and 2000
            // but earns 710012, the one for 1000.
            if (before < kLadder[k] && kLadder[k] <= vs.stars) {
                ids.push_back(710011 + k);
                break;
            }
        }
    }
    // The best count before the race is the present best less the gain.
    if (vs.max_gain > 0) ids.push_back(best_star_honour(vs.stars_max - vs.max_gain, vs.stars_max));
    if (vs.rank_up) {
        // Pairs of rank and honour number. The rank after the race must match exactly, so a rise
        // to 4 gives 710140 while a rise to 5 gives nothing.
        static constexpr int kRank[][2] = {{1, 139},  {4, 140},  {7, 141},  {10, 142}, {13, 143}, {16, 144},
                                           {19, 145}, {22, 146}, {25, 147}, {28, 148}, {31, 204}, {34, 205},
                                           {37, 206}, {40, 207}, {43, 208}, {45, 149}};
        for (const auto& r : kRank)
            if (r[0] == vs.rank) ids.push_back(710000 + r[1]);
    }
    for (const ComboRow& row : rows_table()) {
        // Honour 30 goes to the player who comes last; the other rows need a win.
        const bool placed = row.honour == 30 ? vs.place == n : won;
        if (placed && vs_combo(row.honour, row.cars, vs)) ids.push_back(710000 + row.honour);
    }
    if (won) {
        for (const ComboRow& row : win_rows_table())
            if (vs_combo(row.honour, row.cars, vs)) ids.push_back(710000 + row.honour);
    }
    // Compares exact ids without grouping and asks for no win, unlike the combination rows.
    static constexpr int kSame[][2] = {{145, 201}, {146, 200}, {147, 209}};
    for (const auto& same : kSame) {
        if (vs.car_id == same[0] && every_opponent(vs, [&](const HonorVsCar& c) { return c.car_id == same[0]; }))
            ids.push_back(710000 + same[1]);
    }
    if (won) {
        // 211 and 210 have no special case in vs_combo, so with opponents present these lists need
        // at least two different models.
        static const std::vector<int> k211 = {147, 123, 109, 126, 136, 134, 127, 124};
        static const std::vector<int> k210 = {82, 101, 105, 106, 114, 148};
        if (vs_combo(211, k211, vs)) ids.push_back(710211);
        if (vs_combo(210, k210, vs)) ids.push_back(710210);
        // The player must have the item and at least one opponent must have it too.
        if (vs.has_item && std::any_of(vs.cars.begin(), vs.cars.end(), [](const HonorVsCar& c) { return c.flag; }))
            ids.push_back(710048);
        for (const auto& [model, honour] : type_table()) {
            if (model != vs.model) continue;
            if (n >= 1 && every_opponent(vs, [&](const HonorVsCar& c) { return c.model == model; }))
                ids.push_back(710000 + honour);
            // Each model stands in the table once, so the search ends at the player's own.
            break;
        }
    }
    // The player is measured by the stars held before this race.
    const int stars_before = vs.stars - vs.star_change;
    // The top honour needs exactly three opponents. A smaller field at the same counts falls
    // through to the tiers below and earns 710053.
    if (won && n == 3 && stars_before > 9999998 &&
        every_opponent(vs, [](const HonorVsCar& c) { return c.stars > 9999998; })) {
        ids.push_back(710054);
    } else if (won && n >= 1) {
        static constexpr int kStars[][2] = {{45000, 53}, {30000, 52}, {20000, 51}, {10000, 50}, {5000, 49}};
        for (const auto& s : kStars) {
            // The weakest car decides, and the highest tier that everyone reaches is the only one
            // earned: a player at 32,000 against 46,000 and 21,000 gets 710051.
            if (stars_before >= s[0] && every_opponent(vs, [&](const HonorVsCar& c) { return c.stars >= s[0]; })) {
                ids.push_back(710000 + s[1]);
                break;
            }
        }
    }
    if (won && n == 3) {
        // One bit per maker group. Four cars fill all four bits only when each comes from a
        // different group.
        int groups = 1 << maker_group(vs.maker);
        for (const HonorVsCar& c : vs.cars) groups |= 1 << maker_group(c.maker);
        if (groups == 0xF) ids.push_back(710185);
    }
    if (won && n >= 1) {
        static constexpr int kTune[][3] = {{24, 10, 186}, {10, 24, 187}, {17, 17, 188}};
        for (const auto& t : kTune) {
            // Both tune values must match exactly, for the player and every opponent, so no more
            // than one of the three rows can apply.
            if (vs.tune_power == t[0] && vs.tune_handling == t[1] &&
                every_opponent(vs, [&](const HonorVsCar& c) {
                    return c.tune_power == t[0] && c.tune_handling == t[1];
                }))
                ids.push_back(710000 + t[2]);
        }
    }
    // Asking for an opponent keeps a lone player, who is first and last at once, from counting as
    // last.
    if (n >= 1 && vs.place == n) {
        static constexpr int kCars[] = {1,  3,  11, 26, 28, 55,  66,  67,  68,  69,  70,  72,  73,
                                        74, 75, 80, 98, 100, 101, 102, 103, 118, 119, 141, 142, 143};
        const auto listed = [](int id) { return std::find(std::begin(kCars), std::end(kCars), id) != std::end(kCars); };
        if (listed(vs.car_id) && every_opponent(vs, [&](const HonorVsCar& c) { return listed(c.car_id); }))
            ids.push_back(710190);
    }
    return honor_unique(ids);
}

}  // namespace vl
