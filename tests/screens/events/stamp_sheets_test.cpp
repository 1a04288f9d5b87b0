// The stamp sheet rules from their own values: pressing and rolling over into completed sheets, the cell
// states of a new sheet, the movie's row texts, which designs a pressing wins, and the picture cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/folders.h"
#include "flow/card/card.h"
#include "gpu/texture.h"
#include "screens/events/stamp_sheets.h"

namespace vl::stamps {
namespace {

std::vector<Pending> pending_of(const std::vector<int>& kinds, int design = 9) {
    std::vector<Pending> out;
    for (int k : kinds) out.push_back({0, design, k});
    return out;
}

TEST(StampSheets, SettleCountsFullSheetsAndKeepsTheRemainder) {
    struct Case {
        const char* what;
        int stamped, pending, count;
        int count_after;
        size_t left;
    };
    const Case cases[] = {
        {"24 and 1 fill one sheet", 24, 1, 0, 1, 0},
        {"24 and 27 fill two with one over", 24, 27, 3, 5, 1},
        {"the count stops at 9999", 50, 25, 9998, 9999, 0},
        {"nothing pending", 3, 0, 7, 7, 3},
    };
    for (const Case& c : cases) {
        std::vector<int> stamped(size_t(c.stamped), 4);
        int count = c.count;
        settle(stamped, count, pending_of(std::vector<int>(size_t(c.pending), 0)));
        EXPECT_EQ(count, c.count_after) << c.what;
        EXPECT_EQ(stamped.size(), c.left) << c.what;
    }
    // The list keeps the last stamps in pressing order.
    std::vector<int> stamped(24, 4);
    int count = 0;
    settle(stamped, count, {{0, 7, 0}, {0, 8, 0}});
    EXPECT_EQ(stamped, std::vector<int>({8}));
}

TEST(StampSheets, NewStampsTakeTheirPressingStates) {
    Sheet s = make_sheet({1, 1, 1}, 0, pending_of({0, 0, 1}));
    EXPECT_EQ(s.states, std::vector<int>({1, 1, 1, 3, 2, 3}));
    EXPECT_EQ(s.received, std::vector<int>({0, 0, 0, 1, 1, 0}));
    s = make_sheet({}, 2, pending_of({3, 3, 3}));
    EXPECT_EQ(s.states, std::vector<int>({3, 2, 2}));
    EXPECT_EQ(s.received, std::vector<int>({1, 1, 1}));
    EXPECT_EQ(s.number, 2);
    s = make_sheet({}, 0, pending_of({2, 1, 0}));
    EXPECT_EQ(s.states, std::vector<int>({2, 3, 3})) << "kinds 1 and 2 do not take the first received state";
    EXPECT_EQ(s.received, std::vector<int>({0, 0, 1}));
    EXPECT_EQ(s.stamps.size(), s.states.size());
}

TEST(StampSheets, CellKindsOfTheFirstAndLaterSheets) {
    Sheet first, later;
    later.number = 3;
    EXPECT_EQ(cell_state(first, 1, 0, false), 1);   // bonus cell 1
    EXPECT_EQ(cell_state(first, 2, 1, false), 1);   // bonus cell 7
    EXPECT_EQ(cell_state(first, 3, 2, false), 1);   // bonus cell 13
    EXPECT_EQ(cell_state(first, 2, 3, false), 1);   // bonus cell 17
    EXPECT_EQ(cell_state(first, 1, 0, true), 3);
    EXPECT_EQ(cell_state(later, 1, 0, false), 3);
    EXPECT_EQ(cell_state(first, 4, 4, false), 0);   // final cell 24
    EXPECT_EQ(cell_state(first, 4, 9, false), 0);   // the next sheet's final cell 49
    EXPECT_EQ(cell_state(first, 4, 4, true), 2);
    EXPECT_EQ(cell_state(first, 0, 0, false), 3);
    EXPECT_EQ(cell_state(first, 1, 5, false), 3) << "no bonus cells on the next sheet";
}

TEST(StampSheets, MovieRowsNameEachCell) {
    const Sheet s = make_sheet({1, 1, 1}, 0, {{0, 0, 1}});
    const auto rows = mass_states(s, false, false, false);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].first, "mass_states00_00");
    EXPECT_EQ(rows[0].second, "0:1:1:0:3:0,1:1:1:1:1:0,2:1:1:0:3:0,3:3:0:0:3:0,4:0:0:0:3:0");
    EXPECT_EQ(rows[4].first, "mass_states00_04");
    EXPECT_EQ(rows[4].second, "0:0:0:0:3:0,1:0:0:0:3:0,2:0:0:0:3:0,3:0:0:0:3:0,4:0:0:1:0:0");
    EXPECT_EQ(rows[5].first, "mass_states01_00");
    EXPECT_EQ(rows[9].first, "mass_states01_04");
    EXPECT_EQ(rows[9].second, "0:0:0:0:3:0,1:0:0:0:3:0,2:0:0:0:3:0,3:0:0:0:3:0,4:0:0:1:0:0");

    // Exhausted: no prize anywhere, bonus cells plain and final cells kind 2.
    for (const auto& [name, text] : mass_states(s, true, true, false)) {
        size_t start = 0;
        for (int i = 0; i < 5; ++i) {
            const size_t end = text.find(',', start);
            const std::string cell = text.substr(start, end - start);
            int column, state, stamp, prize, kind, recv;
            ASSERT_EQ(std::sscanf(cell.c_str(), "%d:%d:%d:%d:%d:%d", &column, &state, &stamp, &prize, &kind, &recv), 6)
                << cell;
            EXPECT_EQ(prize, 0) << name << " " << cell;
            EXPECT_TRUE(kind == 2 || kind == 3) << name << " " << cell;
            start = end + 1;
        }
    }
    // Only the next sheet exhausted: the sheet keeps its prizes.
    const auto next = mass_states(s, false, true, false);
    EXPECT_EQ(next[0].second, rows[0].second);
    EXPECT_EQ(next[4].second.substr(next[4].second.rfind(',') + 1), "4:0:0:1:0:0");
    EXPECT_EQ(next[9].second.substr(next[9].second.rfind(',') + 1), "4:0:0:0:0:0");
    // The final-only form shows prize cells as kind 1.
    const std::string final_row = mass_states(s, false, false, true)[4].second;
    EXPECT_EQ(final_row.substr(final_row.rfind(',') + 1), "4:0:0:1:1:0");
}

FlowCar car_owning(std::initializer_list<int> designs) {
    FlowCar car;
    for (int d : designs) car.items.emplace_back(kStampCategory, d);
    return car;
}

TEST(StampSheets, DesignsWon) {
    FlowCar none;
    // First sheet: stamp 2 lies between the one stamped before and the two after.
    EXPECT_EQ(awards(&none, nullptr, 0, 1, 0, 2).designs, std::vector<int>({2}));
    FlowCar two = car_owning({2});
    EXPECT_TRUE(awards(&two, nullptr, 0, 2, 0, 3).designs.empty());
    // 17 stamped, two more: the 18th stamp wins design 5.
    EXPECT_EQ(awards(&none, nullptr, 0, 17, 0, 19).designs, std::vector<int>({5}));
    // Completing the first sheet wins the bonus designs not yet passed, then one for the sheet.
    EXPECT_EQ(awards(&none, nullptr, 0, 10, 1, 0).designs, std::vector<int>({4, 5, 6}));
    // A later sheet: the lowest free design, past the reserved ones.
    FlowCar six_to_fifteen = car_owning({6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    EXPECT_EQ(awards(&six_to_fifteen, nullptr, 2, 20, 3, 0).designs, std::vector<int>({21}));
    // Two sheets at once win two designs.
    EXPECT_EQ(awards(&six_to_fifteen, nullptr, 2, 20, 4, 0).designs, std::vector<int>({21, 22}));
    // Designs already in the prize list count as held.
    const std::vector<std::pair<int, int>> prizes = {{kStampCategory, 6}, {15, 7}};
    EXPECT_EQ(awards(nullptr, &prizes, 1, 0, 2, 0).designs, std::vector<int>({7}));
    // Everything owned: nothing, and the prizes are exhausted.
    FlowCar all;
    for (int d = 1; d <= kLastDesign; ++d) all.items.emplace_back(kStampCategory, d);
    const Awards full = awards(&all, nullptr, 5, 24, 6, 0);
    EXPECT_TRUE(full.designs.empty());
    EXPECT_TRUE(full.exhausted);
    // Winning 126 exhausts the next sheet only.
    FlowCar almost = all;
    almost.items.pop_back();
    const Awards last = awards(&almost, nullptr, 5, 24, 6, 0);
    EXPECT_EQ(last.designs, std::vector<int>({126}));
    EXPECT_FALSE(last.exhausted);
    EXPECT_TRUE(last.next_exhausted);
    // No car: nothing is owned.
    EXPECT_EQ(awards(nullptr, nullptr, 0, 0, 0, 2).designs, std::vector<int>({2}));
}

TEST(StampSheets, PicturePathsAndTheCacheOfMissingFiles) {
    set_game_root("/nonexistent-stamp-root");
    EXPECT_EQ(picture_path(7), "/nonexistent-stamp-root/data_jp/menu/menuTex/stamp/cmn_dressup_st_l07.nut");
    EXPECT_EQ(picture_path(126), "/nonexistent-stamp-root/data_jp/menu/menuTex/stamp/cmn_dressup_st_l126.nut");
    EXPECT_EQ(picture_path(-5), picture_path(0));
    const GpuTexture& missing = picture(-5);
    EXPECT_EQ(missing.width, 0);
    EXPECT_EQ(&picture(-5), &missing) << "a missing file is cached, not retried";
    set_game_root("");
}

}  // namespace
}  // namespace vl::stamps
